#include "XlsxReader.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QXmlStreamReader>

namespace kovra::sheet {

namespace {

// No part of a workbook the program reads is near this size.
constexpr qint64 kMaxPart = 64ll * 1024 * 1024;
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;
// Cells kept per sheet, the empty ones a row is padded with up to a cell of
// value included: a few far-right cells in many rows must not take gigabytes.
constexpr qint64 kMaxCells = 2000000;

bool readPart(QuaZip &zip, const QString &name, QByteArray *out)
{
    if (!zip.setCurrentFile(name, QuaZip::csInsensitive))
        return false;
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    if (f.usize() > kMaxPart)
        return false;
    // Read in pieces: one read of the limit would take the whole limit's
    // memory for every part, however small; and the size the archive
    // states is not trusted, so the limit is kept while reading.
    out->clear();
    char piece[64 * 1024];
    for (;;) {
        const qint64 n = f.read(piece, qint64(sizeof piece));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        out->append(piece, qsizetype(n));
        if (out->size() > kMaxPart)
            return false;
    }
    f.close();
    return true;
}

// "BC12" -> column index 54 (0-based); -1 when not a reference.
int columnOf(QStringView ref)
{
    int col = 0, letters = 0;
    for (QChar ch : ref) {
        const char16_t c = ch.toUpper().unicode();
        if (c < u'A' || c > u'Z')
            break;
        col = col * 26 + (c - u'A' + 1);
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : col - 1;
}

// The text of an <si> or <is> element: every <t> inside it, rich runs included.
QString elementText(QXmlStreamReader &x)
{
    QString text;
    const QString end = x.name().toString();
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"t")
            text += x.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (x.isStartElement() && (x.name() == u"rPh"))
            x.skipCurrentElement();   // phonetic hints are not part of the text
        else if (x.isEndElement() && x.name() == end)
            break;
    }
    return text;
}

QString resolveTarget(const QString &target)
{
    QString t = target;
    if (t.startsWith(QLatin1Char('/')))
        return t.mid(1);
    if (!t.startsWith(QLatin1String("xl/")))
        t = QStringLiteral("xl/") + t;
    return t;
}

} // namespace

XlsxSheet readXlsxSheet(const QString &path, const QString &sheetName)
{
    XlsxSheet out;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) {
        out.error = QStringLiteral("Fajl %1 nije Excel radna sveska (.xlsx)").arg(path);
        return out;
    }
    QByteArray workbook, rels;
    if (!readPart(zip, QStringLiteral("xl/workbook.xml"), &workbook)
        || !readPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), &rels)) {
        out.error = QStringLiteral("Fajl %1 nije ispravna Excel radna sveska").arg(path);
        return out;
    }
    QString relId;
    {
        QXmlStreamReader x(workbook);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"sheet"
                && x.attributes().value(QStringLiteral("name")).compare(sheetName, Qt::CaseInsensitive) == 0) {
                for (const auto &a : x.attributes())
                    if (a.name() == u"id")
                        relId = a.value().toString();
                break;
            }
        }
    }
    if (relId.isEmpty()) {
        out.error = QStringLiteral("U fajlu %1 ne postoji list %2").arg(path, sheetName);
        return out;
    }
    QString target;
    {
        QXmlStreamReader x(rels);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"Relationship"
                && x.attributes().value(QStringLiteral("Id")) == relId) {
                target = resolveTarget(x.attributes().value(QStringLiteral("Target")).toString());
                break;
            }
        }
    }
    QStringList shared;
    QByteArray sst;
    // Texts that cannot be read would turn text cells empty and rows of
    // text into nothing: a damaged table of texts refuses the file.
    const bool imaTekstove = zip.setCurrentFile(QStringLiteral("xl/sharedStrings.xml"), QuaZip::csInsensitive);
    if (imaTekstove) {
        bool dobar = readPart(zip, QStringLiteral("xl/sharedStrings.xml"), &sst);
        if (dobar) {
            QXmlStreamReader x(sst);
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == u"si")
                    shared << elementText(x);
            }
            dobar = !x.hasError();
        }
        if (!dobar) {
            out.error = QStringLiteral("Tekstovi fajla %1 su oštećeni").arg(path);
            return out;
        }
    }
    QByteArray sheet;
    if (target.isEmpty() || !readPart(zip, target, &sheet)) {
        out.error = QStringLiteral("List %1 fajla %2 se ne može pročitati").arg(sheetName, path);
        return out;
    }
    QXmlStreamReader x(sheet);
    int rowIndex = -1;
    qint64 celija = 0;
    int sledecaKolona = 0;   // of a cell without a reference
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"row") {
            bool okR = false;
            const int r = x.attributes().value(QStringLiteral("r")).toInt(&okR);
            rowIndex = okR ? r - 1 : rowIndex + 1;
            if (rowIndex < 0 || rowIndex >= kMaxRows) {
                out.error = QStringLiteral("List %1 fajla %2 nije ispravan").arg(sheetName, path);
                return out;
            }
            while (out.rows.size() <= rowIndex)
                out.rows.append(QStringList());
            sledecaKolona = 0;
        } else if (x.isStartElement() && x.name() == u"c" && rowIndex >= 0) {
            QStringList &row = out.rows[rowIndex];
            const QString ref = x.attributes().value(QStringLiteral("r")).toString();
            const QString type = x.attributes().value(QStringLiteral("t")).toString();
            int col = ref.isEmpty() ? sledecaKolona : columnOf(ref);
            if (col < 0 || col >= kMaxColumns) {
                out.error = QStringLiteral("List %1 fajla %2 nije ispravan").arg(sheetName, path);
                return out;
            }
            sledecaKolona = col + 1;
            QString value;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == u"v") {
                    value = x.readElementText();
                } else if (x.isStartElement() && x.name() == u"is") {
                    value = elementText(x);
                } else if (x.isStartElement()) {
                    x.skipCurrentElement();
                } else if (x.isEndElement() && x.name() == u"c") {
                    break;
                }
            }
            if (type == QLatin1String("s") && !value.isEmpty()) {
                bool ok = false;
                const int i = value.toInt(&ok);
                if (!ok || i < 0 || i >= shared.size()) {
                    out.error = QStringLiteral("Ćelija %1 lista %2 fajla %3 upućuje na tekst koji ne postoji")
                                    .arg(ref.left(12), sheetName, path);
                    out.rows.clear();
                    return out;
                }
                value = shared.at(i);
            }
            // An empty cell is kept as no cell: rows stay as long as their
            // last value, never padded for formatting alone.
            if (value.isEmpty())
                continue;
            celija += qMax(0, col + 1 - int(row.size()));
            if (celija > kMaxCells) {
                out.error = QStringLiteral("List %1 fajla %2 ima više od %3 ćelija").arg(sheetName, path).arg(kMaxCells);
                out.rows.clear();
                return out;
            }
            while (row.size() <= col)
                row.append(QString());
            row[col] = value;
        }
    }
    if (x.hasError()) {
        out.error = QStringLiteral("List %1 fajla %2 nije ispravan: %3").arg(sheetName, path, x.errorString());
        out.rows.clear();
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace kovra::sheet
