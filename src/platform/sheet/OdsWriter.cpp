// .ods: a zip package with the OpenDocument spreadsheet XML.
#include "SafeFile.h"
#include "Sheet.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QXmlStreamWriter>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

namespace kovra::sheet {

namespace {

// Turns one Sheet into a zip package of OpenDocument XML. The small builders each return one XML
// part as bytes, contentXml carries the sheet's styles and cells, and writeOds stores the parts in
// order and commits the file. Number formats pass through describe first, and its result decides
// both the data style written and the style name a cell refers to. The namespace URIs here
// identify the elements and attributes to a reader, so their text must stay exact; the prefixes
// are only shorthand.
const char *NS_OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
const char *NS_STYLE = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
const char *NS_TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
const char *NS_TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
const char *NS_FO = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0";
const char *NS_NUMBER = "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0";
const char *NS_MANIFEST = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";
const char *NS_META = "urn:oasis:names:tc:opendocument:xmlns:meta:1.0";

// Bool is left out on purpose of the list: it falls to the default, and contentXml then writes it
// as a boolean instead of a float.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Must run before the root element is started. The stream writer attaches namespaces declared at
// that point to the next start element, so the whole document uses these prefixes; declared later,
// the root would get generated ones.
void nsAll(QXmlStreamWriter &w)
{
    w.writeNamespace(QString::fromLatin1(NS_OFFICE), QStringLiteral("office"));
    w.writeNamespace(QString::fromLatin1(NS_STYLE), QStringLiteral("style"));
    w.writeNamespace(QString::fromLatin1(NS_TEXT), QStringLiteral("text"));
    w.writeNamespace(QString::fromLatin1(NS_TABLE), QStringLiteral("table"));
    w.writeNamespace(QString::fromLatin1(NS_FO), QStringLiteral("fo"));
    w.writeNamespace(QString::fromLatin1(NS_NUMBER), QStringLiteral("number"));
}

QString ns(const char *n) { return QString::fromLatin1(n); }

// None means that no data style is written for the format, so nothing may refer to one.
enum class DataKind { None, Number, Text, Date };

// The parts of a number format that the writer can express. The last three fields have meaning
// only when kind is Number: describe may have filled some of them before it gave up on a format.
struct NumberStyleInfo {
    DataKind kind = DataKind::None;
    int decimals = 0;
    int minInt = 1;
    bool grouping = false;
};

// Reduces a format string to a kind, testing text, then date, then a plain digit pattern.
// "#,##0.00" gives Number with grouping, 2 decimals and 1 integer digit. "0.00%" stops at the
// percent sign and stays None, and an empty format is None as well.
NumberStyleInfo describe(const QString &fmtIn)
{
    NumberStyleInfo n;
    const QString fmt = fmtIn.trimmed();
    if (fmt.isEmpty())
        return n;
    if (fmt == QLatin1String("@")) {
        n.kind = DataKind::Text;
        return n;
    }
    const QString l = fmt.toLower();
    // The test runs on the lower-cased copy, so "DD.MM.YYYY" counts too. Two letters together are
    // needed: "d.m.yy" is a date by its "yy", while "hh:mm" matches neither and ends as None.
    if (l.contains(QLatin1String("yy")) || l.contains(QLatin1String("dd"))) {
        n.kind = DataKind::Date;
        return n;
    }
    // Reads the integer part. Each 0 is a digit that must be shown, a comma anywhere in this part
    // turns grouping on, and # adds nothing; the first other character ends the part.
    int i = 0, zeros = 0;
    for (; i < fmt.size(); ++i) {
        const QChar ch = fmt.at(i);
        if (ch == QLatin1Char('0'))
            ++zeros;
        else if (ch == QLatin1Char(','))
            n.grouping = true;
        else if (ch != QLatin1Char('#'))
            break;
    }
    if (i < fmt.size() && fmt.at(i) == QLatin1Char('.')) {
        ++i;
        for (; i < fmt.size() && fmt.at(i) == QLatin1Char('0'); ++i)
            ++n.decimals;
    }
    // Characters left over mean that the format holds something this scan does not model, so kind
    // stays None instead of describing half of it. "0.0#" ends here, with the # unread.
    if (i != fmt.size())
        return n;
    n.kind = DataKind::Number;
    // At least one integer digit is kept, so "#.00" shows a half as 0.50; "000" gives 3.
    n.minInt = qMax(1, zeros);
    return n;
}

// Adds one file to the open archive and returns false on a failed open, a short write or a zip
// error. With `stored`, method and level are both 0, which keeps the bytes uncompressed.
bool writeEntry(QuaZip &zip, const QString &name, const QByteArray &data, bool stored)
{
    QuaZipFile f(&zip);
    QuaZipNewInfo info(name);
    info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!f.open(QIODevice::WriteOnly, info, nullptr, 0, stored ? 0 : Z_DEFLATED, stored ? 0 : Z_DEFAULT_COMPRESSION))
        return false;
    const bool ok = f.write(data) == data.size();
    f.close();
    // The error is read after close because closing finishes the entry and can itself fail.
    return ok && f.getZipError() == UNZ_OK;
}

// Lists the package's parts for the reader. The paths must match the entry names writeOds uses, so
// a part added there needs an entry here. The mimetype entry and the manifest itself are not
// listed.
QByteArray manifestXml()
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(ns(NS_MANIFEST), QStringLiteral("manifest"));
    w.writeStartElement(ns(NS_MANIFEST), QStringLiteral("manifest"));
    w.writeAttribute(ns(NS_MANIFEST), QStringLiteral("version"), QStringLiteral("1.2"));
    auto entry = [&](const QString &path, const QString &type) {
        w.writeStartElement(ns(NS_MANIFEST), QStringLiteral("file-entry"));
        w.writeAttribute(ns(NS_MANIFEST), QStringLiteral("full-path"), path);
        w.writeAttribute(ns(NS_MANIFEST), QStringLiteral("media-type"), type);
        // The "/" entry stands for the document as a whole, so it alone carries the format
        // version.
        if (path == QLatin1String("/"))
            w.writeAttribute(ns(NS_MANIFEST), QStringLiteral("version"), QStringLiteral("1.2"));
        w.writeEndElement();
    };
    entry(QStringLiteral("/"), QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"));
    entry(QStringLiteral("content.xml"), QStringLiteral("text/xml"));
    entry(QStringLiteral("styles.xml"), QStringLiteral("text/xml"));
    entry(QStringLiteral("meta.xml"), QStringLiteral("text/xml"));
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Defines only the "Default" cell style. contentXml names it as the parent of its cell styles and
// gives it to cells that should look plain, so the name must be the same in both.
QByteArray stylesXml()
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    nsAll(w);
    w.writeStartElement(ns(NS_OFFICE), QStringLiteral("document-styles"));
    w.writeAttribute(ns(NS_OFFICE), QStringLiteral("version"), QStringLiteral("1.2"));
    w.writeStartElement(ns(NS_OFFICE), QStringLiteral("styles"));
    w.writeStartElement(ns(NS_STYLE), QStringLiteral("style"));
    w.writeAttribute(ns(NS_STYLE), QStringLiteral("name"), QStringLiteral("Default"));
    w.writeAttribute(ns(NS_STYLE), QStringLiteral("family"), QStringLiteral("table-cell"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Holds just the creation time, taken from the local clock when the part is built; two writes of
// one sheet can therefore differ in this part.
QByteArray metaXml()
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(ns(NS_OFFICE), QStringLiteral("office"));
    w.writeNamespace(ns(NS_META), QStringLiteral("meta"));
    w.writeStartElement(ns(NS_OFFICE), QStringLiteral("document-meta"));
    w.writeAttribute(ns(NS_OFFICE), QStringLiteral("version"), QStringLiteral("1.2"));
    w.writeStartElement(ns(NS_OFFICE), QStringLiteral("meta"));
    w.writeTextElement(ns(NS_META), QStringLiteral("creation-date"),
                       QDateTime::currentDateTime().toString(Qt::ISODate));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Writes the data style `name` for a described format. For None it writes nothing, so the caller
// must not refer to `name` then.
void writeDataStyle(QXmlStreamWriter &w, const QString &name, const NumberStyleInfo &n)
{
    switch (n.kind) {
    case DataKind::Number:
        w.writeStartElement(ns(NS_NUMBER), QStringLiteral("number-style"));
        w.writeAttribute(ns(NS_STYLE), QStringLiteral("name"), name);
        w.writeStartElement(ns(NS_NUMBER), QStringLiteral("number"));
        // Both attributes get the same count, so trailing zeros are kept: with 2 decimals, 1.5
        // shows as 1.50.
        w.writeAttribute(ns(NS_NUMBER), QStringLiteral("decimal-places"), QString::number(n.decimals));
        w.writeAttribute(ns(NS_NUMBER), QStringLiteral("min-decimal-places"), QString::number(n.decimals));
        w.writeAttribute(ns(NS_NUMBER), QStringLiteral("min-integer-digits"), QString::number(n.minInt));
        if (n.grouping)
            w.writeAttribute(ns(NS_NUMBER), QStringLiteral("grouping"), QStringLiteral("true"));
        w.writeEndElement();
        w.writeEndElement();
        break;
    case DataKind::Text:
        w.writeStartElement(ns(NS_NUMBER), QStringLiteral("text-style"));
        w.writeAttribute(ns(NS_STYLE), QStringLiteral("name"), name);
        w.writeEmptyElement(ns(NS_NUMBER), QStringLiteral("text-content"));
        w.writeEndElement();
        break;
    case DataKind::Date:
        // The parts are fixed as day, month and year joined by dots, whatever order or separators
        // the format string had. "long" asks for two-digit days and months and a four-digit year.
        w.writeStartElement(ns(NS_NUMBER), QStringLiteral("date-style"));
        w.writeAttribute(ns(NS_STYLE), QStringLiteral("name"), name);
        w.writeStartElement(ns(NS_NUMBER), QStringLiteral("day"));
        w.writeAttribute(ns(NS_NUMBER), QStringLiteral("style"), QStringLiteral("long"));
        w.writeEndElement();
        w.writeTextElement(ns(NS_NUMBER), QStringLiteral("text"), QStringLiteral("."));
        w.writeStartElement(ns(NS_NUMBER), QStringLiteral("month"));
        w.writeAttribute(ns(NS_NUMBER), QStringLiteral("style"), QStringLiteral("long"));
        w.writeEndElement();
        w.writeTextElement(ns(NS_NUMBER), QStringLiteral("text"), QStringLiteral("."));
        w.writeStartElement(ns(NS_NUMBER), QStringLiteral("year"));
        w.writeAttribute(ns(NS_NUMBER), QStringLiteral("style"), QStringLiteral("long"));
        w.writeEndElement();
        w.writeEndElement();
        break;
    case DataKind::None:
        break;
    }
}

// Builds content.xml in the order the format wants: automatic styles, then the table's columns,
// then its rows. Style names are made from indexes ("ce<i>", "cd<i>", "co<c>") and are put
// together again where cells and columns use them, so both places must change together.
QByteArray contentXml(const Sheet &sheet)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    nsAll(w);
    w.writeStartElement(ns(NS_OFFICE), QStringLiteral("document-content"));
    w.writeAttribute(ns(NS_OFFICE), QStringLiteral("version"), QStringLiteral("1.2"));
    w.writeStartElement(ns(NS_OFFICE), QStringLiteral("automatic-styles"));

    // Data styles and cell styles, one of each per sheet style ("N<i>", "ce<i>").
    for (int i = 0; i < sheet.styleCount(); ++i)
        writeDataStyle(w, QStringLiteral("N%1").arg(i), describe(sheet.style(i).numberFormat));
    // A plain date style for date cells whose style has none.
    writeDataStyle(w, QStringLiteral("Ndate"), describe(QStringLiteral("dd.mm.yyyy")));
    // Writes one cell style based on "Default". An empty dataStyle leaves the reference out, and
    // each property group is written only when the style sets something in it.
    auto cellStyle = [&](const QString &name, const CellStyle &s, const QString &dataStyle) {
        w.writeStartElement(ns(NS_STYLE), QStringLiteral("style"));
        w.writeAttribute(ns(NS_STYLE), QStringLiteral("name"), name);
        w.writeAttribute(ns(NS_STYLE), QStringLiteral("family"), QStringLiteral("table-cell"));
        w.writeAttribute(ns(NS_STYLE), QStringLiteral("parent-style-name"), QStringLiteral("Default"));
        if (!dataStyle.isEmpty())
            w.writeAttribute(ns(NS_STYLE), QStringLiteral("data-style-name"), dataStyle);
        if (s.greyFill || s.wrap) {
            w.writeStartElement(ns(NS_STYLE), QStringLiteral("table-cell-properties"));
            if (s.greyFill)
                w.writeAttribute(ns(NS_FO), QStringLiteral("background-color"), QStringLiteral("#c0c0c0"));
            if (s.wrap)
                w.writeAttribute(ns(NS_FO), QStringLiteral("wrap-option"), QStringLiteral("wrap"));
            w.writeEndElement();
        }
        // General writes no alignment, which leaves it to the reader to align by the type of
        // value. The "fix" source tells the reader to use the alignment given here instead.
        if (s.align != HAlign::General) {
            w.writeStartElement(ns(NS_STYLE), QStringLiteral("paragraph-properties"));
            w.writeAttribute(ns(NS_FO), QStringLiteral("text-align"),
                             s.align == HAlign::Left ? QStringLiteral("start")
                             : s.align == HAlign::Right ? QStringLiteral("end") : QStringLiteral("center"));
            w.writeEndElement();
            w.writeStartElement(ns(NS_STYLE), QStringLiteral("table-cell-properties"));
            w.writeAttribute(ns(NS_STYLE), QStringLiteral("text-align-source"), QStringLiteral("fix"));
            w.writeEndElement();
        }
        if (!s.fontName.isEmpty() || s.fontSize > 0 || s.bold) {
            w.writeStartElement(ns(NS_STYLE), QStringLiteral("text-properties"));
            if (!s.fontName.isEmpty())
                w.writeAttribute(ns(NS_FO), QStringLiteral("font-family"), s.fontName);
            if (s.fontSize > 0)
                w.writeAttribute(ns(NS_FO), QStringLiteral("font-size"), QString::number(s.fontSize) + QStringLiteral("pt"));
            if (s.bold)
                w.writeAttribute(ns(NS_FO), QStringLiteral("font-weight"), QStringLiteral("bold"));
            w.writeEndElement();
        }
        w.writeEndElement();
    };
    // Each sheet style gives "ce<i>", and also "cd<i>" when its format is not a date: the same
    // look, but with the plain date format. If style 2 is "#,##0.00", ce2 uses N2 and cd2 uses
    // Ndate; if style 3 is "dd.mm.yyyy", there is only ce3.
    for (int i = 0; i < sheet.styleCount(); ++i) {
        const CellStyle &s = sheet.style(i);
        // writeDataStyle skipped the formats of kind None, so referring to "N<i>" for them would
        // name a style that does not exist.
        const bool hasData = describe(s.numberFormat).kind != DataKind::None;
        cellStyle(QStringLiteral("ce%1").arg(i), s, hasData ? QStringLiteral("N%1").arg(i) : QString());
        if (describe(s.numberFormat).kind != DataKind::Date)
            cellStyle(QStringLiteral("cd%1").arg(i), s, QStringLiteral("Ndate"));
    }
    // For date cells that have no effective style at all.
    cellStyle(QStringLiteral("cdate"), CellStyle{}, QStringLiteral("Ndate"));
    const int ncols = sheet.columnCount();
    // Each column gets a style of its own, even one the sheet has no Column for, since the table
    // below refers to "co<c>" for every index.
    for (int c = 0; c < ncols; ++c) {
        const Column *col = sheet.columnAt(c);
        w.writeStartElement(ns(NS_STYLE), QStringLiteral("style"));
        w.writeAttribute(ns(NS_STYLE), QStringLiteral("name"), QStringLiteral("co%1").arg(c));
        w.writeAttribute(ns(NS_STYLE), QStringLiteral("family"), QStringLiteral("table-column"));
        w.writeStartElement(ns(NS_STYLE), QStringLiteral("table-column-properties"));
        // A character of the default font is taken as 0.19 cm.
        const double chars = col && col->width > 0 ? col->width : 8.43;
        // A column without a width of its own takes 8.43 characters: 8.43 * 0.19 = 1.6017, written
        // as "1.602cm". QString::number uses a decimal point in any locale, as XML needs.
        w.writeAttribute(ns(NS_STYLE), QStringLiteral("column-width"), QString::number(chars * 0.19, 'f', 3) + QStringLiteral("cm"));
        if (col && col->optimalWidth)
            w.writeAttribute(ns(NS_STYLE), QStringLiteral("use-optimal-column-width"), QStringLiteral("true"));
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement(); // automatic-styles

    w.writeStartElement(ns(NS_OFFICE), QStringLiteral("body"));
    w.writeStartElement(ns(NS_OFFICE), QStringLiteral("spreadsheet"));
    w.writeStartElement(ns(NS_TABLE), QStringLiteral("table"));
    w.writeAttribute(ns(NS_TABLE), QStringLiteral("name"), sheet.name());
    // The column elements come before the rows, one for each column, so that their positions match
    // the cells.
    for (int c = 0; c < ncols; ++c) {
        const Column *col = sheet.columnAt(c);
        w.writeStartElement(ns(NS_TABLE), QStringLiteral("table-column"));
        w.writeAttribute(ns(NS_TABLE), QStringLiteral("style-name"), QStringLiteral("co%1").arg(c));
        w.writeAttribute(ns(NS_TABLE), QStringLiteral("default-cell-style-name"),
                         col && col->style >= 0 ? QStringLiteral("ce%1").arg(col->style) : QStringLiteral("Default"));
        w.writeEndElement();
    }
    for (int r = 0; r < sheet.rowCount(); ++r) {
        w.writeStartElement(ns(NS_TABLE), QStringLiteral("table-row"));
        // Cells are written only up to the last one present. Gaps before it still need an element,
        // because a cell's column follows from its position in the row.
        int lastCol = -1;
        for (int c = 0; c < ncols; ++c)
            if (sheet.cell(r, c))
                lastCol = c;
        // A row element must hold at least one cell, so an empty row gets an empty one. The loop
        // below then does nothing, as lastCol is -1.
        if (lastCol < 0)
            w.writeEmptyElement(ns(NS_TABLE), QStringLiteral("table-cell"));
        for (int c = 0; c <= lastCol; ++c) {
            const Cell *cell = sheet.cell(r, c);
            w.writeStartElement(ns(NS_TABLE), QStringLiteral("table-cell"));
            // A cell without a style of its own shows as plain, not in its column's style.
            const int st = cell ? cell->style : -1;
            const QVariant v = cell ? cell->value : QVariant();
            const bool isDate = v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime;
            const int effective = cell ? sheet.effectiveStyle(r, c) : -1;
            QString styleName;
            // Dates are settled first, because a date shown through a number or text format would
            // not read as a date. With effective style 2 of "#,##0.00" the cell takes cd2. This
            // test must agree with the one that decides whether "cd<i>" is written.
            if (isDate) {
                if (effective >= 0)
                    styleName = describe(sheet.style(effective).numberFormat).kind == DataKind::Date
                                    ? QStringLiteral("ce%1").arg(effective) : QStringLiteral("cd%1").arg(effective);
                else
                    styleName = QStringLiteral("cdate");
            } else if (st >= 0) {
                // Reached also by cells without a value, so that an empty cell keeps its own fill
                // or alignment.
                styleName = QStringLiteral("ce%1").arg(st);
            } else if (cell && v.isValid() && !v.isNull() && effective >= 0) {
                // A cell that has a value but no style of its own takes the effective one: with
                // style -1 and effective style 2, the value 5 is written in ce2, while a null
                // value falls through to Default.
                styleName = QStringLiteral("ce%1").arg(effective);
            } else {
                // The name is written out, not omitted: a cell without a style name would take the
                // column's default cell style.
                styleName = QStringLiteral("Default");
            }
            w.writeAttribute(ns(NS_TABLE), QStringLiteral("style-name"), styleName);
            // The formula is written beside the value, not in place of it: if the cell also has a
            // value, the branch below stores it as the result. The first character is dropped as
            // the "=", so the formula text must begin with one.
            if (cell && !cell->formula.isEmpty()) {
                // "=SUM(B6:B9)" becomes the OpenFormula form "of:=SUM([.B6:.B9])".
                QString f = cell->formula.mid(1);
                static const QRegularExpression range(QStringLiteral("([A-Z]+[0-9]+):([A-Z]+[0-9]+)"));
                f.replace(range, QStringLiteral("[.\\1:.\\2]"));
                w.writeAttribute(ns(NS_TABLE), QStringLiteral("formula"), QStringLiteral("of:=") + f);
            }
            // All attributes of the cell must be written before its first paragraph, since the
            // stream writer accepts them only straight after the start element. A null value gets
            // neither a type nor a paragraph.
            if (v.isValid() && !v.isNull()) {
                QString shown;
                if (isNumber(v)) {
                    w.writeAttribute(ns(NS_OFFICE), QStringLiteral("value-type"), QStringLiteral("float"));
                    // The stored value uses the shortest digits that read back as the same double,
                    // while the shown text is cut to 15 digits: 0.1 + 0.2 is stored as
                    // 0.30000000000000004 and shown as 0.3.
                    w.writeAttribute(ns(NS_OFFICE), QStringLiteral("value"), QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest));
                    shown = QString::number(v.toDouble(), 'g', 15);
                } else if (v.typeId() == QMetaType::Bool) {
                    w.writeAttribute(ns(NS_OFFICE), QStringLiteral("value-type"), QStringLiteral("boolean"));
                    w.writeAttribute(ns(NS_OFFICE), QStringLiteral("boolean-value"), v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
                    shown = v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (isDate) {
                    const QDateTime dt = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
                    w.writeAttribute(ns(NS_OFFICE), QStringLiteral("value-type"), QStringLiteral("date"));
                    // Midnight is taken to mean a date without a time, also when the value came as
                    // a QDateTime. A time of 14:30 is stored as "T14:30:00" after the date, though
                    // the shown text has the date alone.
                    w.writeAttribute(ns(NS_OFFICE), QStringLiteral("date-value"),
                                     dt.time() == QTime(0, 0) ? dt.date().toString(Qt::ISODate)
                                                              : dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
                    shown = dt.date().toString(QStringLiteral("dd.MM.yyyy"));
                } else {
                    w.writeAttribute(ns(NS_OFFICE), QStringLiteral("value-type"), QStringLiteral("string"));
                    shown = v.toString();
                }
                // Line breaks inside a text become separate paragraphs.
                const QStringList lines = shown.split(QLatin1Char('\n'));
                // Empty parts are kept by the split, so a blank line in a text stays as an empty
                // paragraph.
                for (const QString &line : lines)
                    w.writeTextElement(ns(NS_TEXT), QStringLiteral("p"), line);
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement(); // table
    w.writeEndElement(); // spreadsheet
    w.writeEndElement(); // body
    w.writeEndElement(); // document-content
    w.writeEndDocument();
    return out;
}

} // namespace

// Writes the package to the pending file's temporary path and commits it only when every step has
// worked; each failure returns before the commit. `error` may be null, and it is set only on
// failure.
bool writeOds(const Sheet &sheet, const QString &path, QString *error)
{
    PendingFile out(path);
    if (!out.isValid()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    {
        // The inner block ends the archive object's life before the commit, so that it no longer
        // holds the file by then.
        QuaZip zip(out.tempPath());
        if (!zip.open(QuaZip::mdCreate)) {
            if (error)
                *error = QStringLiteral("The document could not be created (zip error %1)").arg(zip.getZipError());
            return false;
        }
        // The media type comes first and uncompressed, as readers expect.
        bool ok = writeEntry(zip, QStringLiteral("mimetype"), QByteArrayLiteral("application/vnd.oasis.opendocument.spreadsheet"), true)
                  && writeEntry(zip, QStringLiteral("META-INF/manifest.xml"), manifestXml(), false)
                  && writeEntry(zip, QStringLiteral("meta.xml"), metaXml(), false)
                  && writeEntry(zip, QStringLiteral("styles.xml"), stylesXml(), false)
                  && writeEntry(zip, QStringLiteral("content.xml"), contentXml(sheet), false);
        // Closing writes the zip's central directory, without which the archive cannot be read, so
        // the error is checked after it even when every entry succeeded.
        zip.close();
        if (!ok || zip.getZipError() != UNZ_OK) {
            if (error)
                *error = QStringLiteral("The document could not be written (zip error %1)").arg(zip.getZipError());
            return false;
        }
    }
    // The last step that can fail; its message comes from the pending file, not from the zip.
    if (!out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace kovra::sheet
