/*
 * Reads a spreadsheet back from disk, so that what a zip package holds can be inspected as plain
 * values and styles. readXlsx and readOds follow the same path: open the zip, pull out XML
 * entries, build style tables, then fill a ReadSheet whose cells are keyed by zero-based row and
 * column. Styles must be parsed before cells, because each cell only carries an index or name that
 * is resolved against those tables. Failures are not thrown: an early return leaves a text in
 * error, and ok is set only as the last step.
 */
#include "SheetReadBack.h"

#include <QDomDocument>
#include <QHash>
#include <QVector>
#include <quazip.h>
#include <quazipfile.h>

namespace kovra::test {

namespace {

// Returns the unpacked bytes of one entry and leaves the archive positioned on it. An empty result
// is ambiguous, since a missing entry and a zero-length one look alike, so callers must look at
// ok, which turns true only after the read has finished.
QByteArray zipEntry(QuaZip &zip, const QString &name, bool *ok)
{
    *ok = false;
    if (!zip.setCurrentFile(name))
        return {};
    // Built on the shared QuaZip, this opens whichever entry setCurrentFile selected, so the
    // selection has to come first. The file is closed again before returning because the next call
    // moves the same archive to another entry.
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = f.readAll();
    f.close();
    *ok = true;
    return data;
}

// Turns a reference such as B3 into zero-based {row, column}, row first. Letters are read as
// base-26 digits running from 1 to 26, with no zero digit: AA10 gives 1, then 1 * 26 + 1 = 27, so
// the result is {9, 26}. An empty reference yields {-1, -1}.
QPair<int, int> parseRef(const QString &ref)
{
    int col = 0, i = 0;
    while (i < ref.size() && ref.at(i).isLetter()) {
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        ++i;
    }
    return {ref.mid(i).toInt() - 1, col - 1};
}

// Collects direct children only, in document order. The tagName comparison also matches unprefixed
// elements in a document parsed without namespace processing, where localName is empty. A null
// element has no children, so the result is then an empty list.
QList<QDomElement> children(const QDomElement &e, const QString &localName)
{
    QList<QDomElement> out;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (c.localName() == localName || c.tagName() == localName)
            out << c;
    return out;
}

// Returns the first matching direct child, or a null element. Calls can be nested without checks,
// because searching a null element gives null again, and its attributes and text read as empty.
QDomElement first(const QDomElement &e, const QString &localName)
{
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (c.localName() == localName || c.tagName() == localName)
            return c;
    return {};
}

} // namespace

// Converts the textual reference and passes row and column to the overload taking two integers, so
// both forms look up the same zero-based key.
ReadCell ReadSheet::at(const QString &ref) const
{
    const auto rc = parseRef(ref);
    return at(rc.first, rc.second);
}

// Only the first worksheet entry is required here. Without shared strings or styles the read still
// succeeds, with empty lookups in their place.
ReadSheet readXlsx(const QString &path)
{
    ReadSheet out;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) {
        out.error = QStringLiteral("not a zip");
        return out;
    }
    // Stored before any XML is parsed, so the entry list is available even when the function later
    // returns with an error.
    out.entries = zip.getFileNameList();
    bool ok = false;
    QDomDocument shared, sheet, styles;
    const QByteArray sst = zipEntry(zip, QStringLiteral("xl/sharedStrings.xml"), &ok);
    QStringList strings;
    // The true argument turns on namespace processing, which the localName comparisons below
    // depend on.
    if (ok && shared.setContent(sst, true)) {
        for (const QDomElement &si : children(shared.documentElement(), QStringLiteral("si"))) {
            QString s;
            // A string item holds either a direct t or several formatted runs r, each with its own
            // t. Runs are joined without a separator, so "ab" and "cd" become "abcd". Other
            // children are skipped.
            for (QDomElement t = si.firstChildElement(); !t.isNull(); t = t.nextSiblingElement()) {
                if (t.localName() == QLatin1String("t"))
                    s += t.text();
                else if (t.localName() == QLatin1String("r"))
                    s += first(t, QStringLiteral("t")).text();
            }
            // Appended even when empty, because cells refer to strings by position and a gap would
            // shift every later index.
            strings << s;
        }
    }
    // Styles: cellXfs -> number format, font, fill, alignment.
    struct Xf { QString numFmt; QString align; double size = 0; QString font; bool grey = false; bool wrap = false; };
    // Kept in file order, since the s attribute of a cell is an index into this list.
    QVector<Xf> xfs;
    // zipEntry runs while the argument is evaluated, so ok already belongs to this entry when the
    // right side of && reads it.
    if (styles.setContent(zipEntry(zip, QStringLiteral("xl/styles.xml"), &ok), true) && ok) {
        // Built-in formats are referenced by id without being written to the file, so they are
        // seeded here. Formats declared in numFmts are added afterwards and replace an entry with
        // the same id. An id found in neither place gives an empty format.
        QHash<int, QString> fmts{{0, ""}, {1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"}, {49, "@"}, {14, "m/d/yy"}};
        const QDomElement root = styles.documentElement();
        for (const QDomElement &nf : children(first(root, QStringLiteral("numFmts")), QStringLiteral("numFmt")))
            fmts.insert(nf.attribute(QStringLiteral("numFmtId")).toInt(), nf.attribute(QStringLiteral("formatCode")));
        QVector<QPair<double, QString>> fonts;
        // One pair per font element, even if size or name is absent, so that the position equals
        // fontId. A missing size reads as 0.
        for (const QDomElement &f : children(first(root, QStringLiteral("fonts")), QStringLiteral("font")))
            fonts << qMakePair(first(f, QStringLiteral("sz")).attribute(QStringLiteral("val")).toDouble(),
                               first(f, QStringLiteral("name")).attribute(QStringLiteral("val")));
        QVector<bool> fills;
        // Grey means only that the pattern is solid; the colour itself is not examined.
        for (const QDomElement &f : children(first(root, QStringLiteral("fills")), QStringLiteral("fill")))
            fills << (first(f, QStringLiteral("patternFill")).attribute(QStringLiteral("patternType")) == QLatin1String("solid"));
        for (const QDomElement &x : children(first(root, QStringLiteral("cellXfs")), QStringLiteral("xf"))) {
            Xf xf;
            xf.numFmt = fmts.value(x.attribute(QStringLiteral("numFmtId")).toInt());
            const int fi = x.attribute(QStringLiteral("fontId")).toInt();
            if (fi >= 0 && fi < fonts.size()) {
                xf.size = fonts[fi].first;
                xf.font = fonts[fi].second;
            }
            const int fl = x.attribute(QStringLiteral("fillId")).toInt();
            xf.grey = fl >= 0 && fl < fills.size() && fills[fl];
            const QDomElement al = first(x, QStringLiteral("alignment"));
            xf.align = al.attribute(QStringLiteral("horizontal"));
            xf.wrap = al.attribute(QStringLiteral("wrapText")) == QLatin1String("1");
            xfs << xf;
        }
    }
    // Copies formatting only and leaves type and value alone. An index out of range, including the
    // -1 used for columns without a style, changes nothing in the cell.
    auto applyXf = [&](ReadCell &c, int s) {
        if (s >= 0 && s < xfs.size()) {
            c.numFmt = xfs[s].numFmt;
            c.align = xfs[s].align;
            c.fontSize = xfs[s].size;
            c.fontName = xfs[s].font;
            c.grey = xfs[s].grey;
            c.wrap = xfs[s].wrap;
        }
    };
    if (!sheet.setContent(zipEntry(zip, QStringLiteral("xl/worksheets/sheet1.xml"), &ok), true) || !ok) {
        out.error = QStringLiteral("no sheet1.xml");
        return out;
    }
    const QDomElement root = sheet.documentElement();
    const QDomElement view = first(first(root, QStringLiteral("sheetViews")), QStringLiteral("sheetView"));
    if (view.hasAttribute(QStringLiteral("zoomScale")))
        out.zoom = view.attribute(QStringLiteral("zoomScale")).toInt();
    for (const QDomElement &col : children(first(root, QStringLiteral("cols")), QStringLiteral("col"))) {
        // min and max are one-based and inclusive: min 2 with max 4 fills columns 1, 2 and 3, each
        // with the same width and style.
        const int a = col.attribute(QStringLiteral("min")).toInt() - 1, b = col.attribute(QStringLiteral("max")).toInt() - 1;
        for (int c = a; c <= b; ++c) {
            out.columnWidths.insert(c, col.attribute(QStringLiteral("width")).toDouble());
            ReadCell rc;
            applyXf(rc, col.attribute(QStringLiteral("style"), QStringLiteral("-1")).toInt());
            out.columnStyles.insert(c, rc);
        }
    }
    for (const QDomElement &row : children(first(root, QStringLiteral("sheetData")), QStringLiteral("row"))) {
        for (const QDomElement &c : children(row, QStringLiteral("c"))) {
            ReadCell rc;
            const QString t = c.attribute(QStringLiteral("t"));
            const QString v = first(c, QStringLiteral("v")).text();
            if (t == QLatin1String("s")) {
                rc.type = QStringLiteral("s");
                // Here v is an index into the shared strings, not the text. An index beyond the
                // list gives an empty string.
                rc.value = strings.value(v.toInt());
            } else if (t == QLatin1String("inlineStr") || t == QLatin1String("str")) {
                rc.type = QStringLiteral("s");
                rc.value = t == QLatin1String("str") ? v : first(first(c, QStringLiteral("is")), QStringLiteral("t")).text();
            } else if (t == QLatin1String("b")) {
                rc.type = QStringLiteral("b");
                rc.value = v;
            } else if (!v.isEmpty()) {
                rc.type = QStringLiteral("n");
                rc.value = v;
            }
            // A cell without an s attribute uses format 0, unlike a column, where a missing style
            // means none at all.
            applyXf(rc, c.attribute(QStringLiteral("s"), QStringLiteral("0")).toInt());
            // Checked last so that it overrides the type chosen from t, while value keeps the
            // stored result of the formula.
            if (!first(c, QStringLiteral("f")).isNull())
                rc.type = QStringLiteral("f");
            out.cells.insert(parseRef(c.attribute(QStringLiteral("r"))), rc);
        }
    }
    out.ok = true;
    return out;
}

// Fills the same ReadSheet from content.xml, but styles are found by name instead of index. Number
// formats come out as descriptive strings built here, so they don't compare equal to the format
// codes that readXlsx returns.
ReadSheet readOds(const QString &path)
{
    ReadSheet out;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) {
        out.error = QStringLiteral("not a zip");
        return out;
    }
    out.entries = zip.getFileNameList();
    bool ok = false;
    QDomDocument doc;
    if (!doc.setContent(zipEntry(zip, QStringLiteral("content.xml"), &ok), true) || !ok) {
        out.error = QStringLiteral("no content.xml");
        return out;
    }
    const QDomElement root = doc.documentElement();
    const QDomElement autos = first(root, QStringLiteral("automatic-styles"));
    QHash<QString, QString> dataStyles;
    QHash<QString, ReadCell> cellStyles;
    QHash<QString, double> colWidths;
    // First of two passes over the automatic styles. Cell styles refer to data styles by name, so
    // collecting all data styles first makes their order in the file irrelevant.
    for (QDomElement e = autos.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString name = e.attributeNS(QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0"), QStringLiteral("name"));
        const QString ln = e.localName();
        if (ln == QLatin1String("number-style")) {
            const QDomElement n = first(e, QStringLiteral("number"));
            // Encodes decimals, minimum integer digits and grouping. Two decimals, one integer
            // digit and grouping give num:2:1:1; an absent attribute leaves its field empty,
            // except grouping, which becomes 0.
            dataStyles.insert(name, QStringLiteral("num:%1:%2:%3")
                                        .arg(n.attributeNS(QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"), QStringLiteral("decimal-places")))
                                        .arg(n.attributeNS(QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"), QStringLiteral("min-integer-digits")))
                                        .arg(n.attributeNS(QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"), QStringLiteral("grouping")) == QLatin1String("true") ? 1 : 0));
        } else if (ln == QLatin1String("text-style")) {
            dataStyles.insert(name, QStringLiteral("text"));
        } else if (ln == QLatin1String("date-style")) {
            dataStyles.insert(name, QStringLiteral("date"));
        }
    }
    const QString nsStyle = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
    const QString nsFo = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
    const QString nsTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
    const QString nsOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
    for (QDomElement e = autos.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.localName() != QLatin1String("style"))
            continue;
        const QString name = e.attributeNS(nsStyle, QStringLiteral("name"));
        if (e.attributeNS(nsStyle, QStringLiteral("family")) == QLatin1String("table-column")) {
            const QString w = first(e, QStringLiteral("table-column-properties")).attributeNS(nsStyle, QStringLiteral("column-width"));
            // The unit must be removed before conversion: 2.5cm becomes 2.5. Text that still isn't
            // a number afterwards reads as 0. The result stays in centimetres, whereas readXlsx
            // stores the width attribute unconverted.
            colWidths.insert(name, QString(w).remove(QStringLiteral("cm")).toDouble());
            continue;
        }
        // Serves as a template for cells: only formatting is filled in, and type and value are
        // left for the cell loop.
        ReadCell rc;
        rc.numFmt = dataStyles.value(e.attributeNS(nsStyle, QStringLiteral("data-style-name")));
        for (QDomElement p = e.firstChildElement(); !p.isNull(); p = p.nextSiblingElement()) {
            if (p.localName() == QLatin1String("paragraph-properties")) {
                const QString a = p.attributeNS(nsFo, QStringLiteral("text-align"));
                // Maps start and end to left and right, the words used for horizontal alignment in
                // xlsx, so that one expectation can cover both formats. Other values pass through
                // unchanged.
                rc.align = a == QLatin1String("start") ? QStringLiteral("left") : a == QLatin1String("end") ? QStringLiteral("right") : a;
            } else if (p.localName() == QLatin1String("table-cell-properties")) {
                // The presence of a background colour is enough; its value is not compared.
                if (p.hasAttributeNS(nsFo, QStringLiteral("background-color")))
                    rc.grey = true;
                if (p.attributeNS(nsFo, QStringLiteral("wrap-option")) == QLatin1String("wrap"))
                    rc.wrap = true;
            } else if (p.localName() == QLatin1String("text-properties")) {
                rc.fontSize = QString(p.attributeNS(nsFo, QStringLiteral("font-size"))).remove(QStringLiteral("pt")).toDouble();
                rc.fontName = p.attributeNS(nsFo, QStringLiteral("font-family"));
            }
        }
        cellStyles.insert(name, rc);
    }
    const QDomElement table = first(first(first(root, QStringLiteral("body")), QStringLiteral("spreadsheet")), QStringLiteral("table"));
    int col = 0;
    int row = 0;
    for (QDomElement e = table.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.localName() == QLatin1String("table-column")) {
            // A missing repeat count converts to 0, and qMax raises it to 1 so that the column is
            // still counted.
            const int rep = qMax(1, e.attributeNS(nsTable, QStringLiteral("number-columns-repeated")).toInt());
            for (int k = 0; k < rep; ++k, ++col) {
                out.columnWidths.insert(col, colWidths.value(e.attributeNS(nsTable, QStringLiteral("style-name"))));
                out.columnStyles.insert(col, cellStyles.value(e.attributeNS(nsTable, QStringLiteral("default-cell-style-name"))));
            }
        } else if (e.localName() == QLatin1String("table-row")) {
            int c = 0;
            // Every child element moves c forward, whatever its tag, so cells covered by a merge
            // still hold their place.
            for (QDomElement cell = e.firstChildElement(); !cell.isNull(); cell = cell.nextSiblingElement()) {
                const int rep = qMax(1, cell.attributeNS(nsTable, QStringLiteral("number-columns-repeated")).toInt());
                const QString vt = cell.attributeNS(nsOffice, QStringLiteral("value-type"));
                for (int k = 0; k < rep; ++k, ++c) {
                    // Skips storing but not counting, since continue still runs ++c. An unstyled
                    // empty cell repeated 3 times from column 1 leaves c at 4 for the next cell.
                    if (vt.isEmpty() && !cell.hasAttributeNS(nsTable, QStringLiteral("style-name")))
                        continue;
                    // Starts from a copy of the named style, or from a default ReadCell if the
                    // name is unknown, then adds type and value.
                    ReadCell rc = cellStyles.value(cell.attributeNS(nsTable, QStringLiteral("style-name")));
                    if (vt == QLatin1String("float")) {
                        rc.type = QStringLiteral("n");
                        rc.value = cell.attributeNS(nsOffice, QStringLiteral("value"));
                    } else if (vt == QLatin1String("string")) {
                        rc.type = QStringLiteral("s");
                        QStringList ps;
                        // Each paragraph is one line of the cell, so "a" and "b" become two lines
                        // joined by a newline.
                        for (const QDomElement &p : children(cell, QStringLiteral("p")))
                            ps << p.text();
                        rc.value = ps.join(QLatin1Char('\n'));
                    } else if (vt == QLatin1String("date")) {
                        rc.type = QStringLiteral("d");
                        rc.value = cell.attributeNS(nsOffice, QStringLiteral("date-value"));
                    } else if (vt == QLatin1String("boolean")) {
                        rc.type = QStringLiteral("b");
                        rc.value = cell.attributeNS(nsOffice, QStringLiteral("boolean-value"));
                    }
                    // An empty cell is kept only if its style is something other than Default.
                    // This preserves formatted blanks without filling the map with plain ones.
                    if (!vt.isEmpty() || cell.attributeNS(nsTable, QStringLiteral("style-name")) != QLatin1String("Default"))
                        out.cells.insert({row, c}, rc);
                }
            }
            ++row;
        }
    }
    out.ok = true;
    return out;
}

} // namespace kovra::test
