// The page model of the report engine: which rows land on which page, what
// repeats, what is hidden, how text is fitted. Pages are small custom paper
// that holds a known number of 250-twip bands.

#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Output.h"
#include "platform/report/ReportError.h"
#include "platform/report/TableDocument.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kovra::report;
using kovra::Money;
using kovra::Value;

namespace {

// Height of one printed row in twips. definition() multiplies the page capacity by it, but the
// section heights in its XML are written out as 250, so the two must change together.
constexpr int Band = 250;

// Rows from "A:a1,a2;B:b1": group, then the worker names; Iznos is 1, 2, 3, ... in that order.
std::shared_ptr<MemoryDataSource> rowsFrom(const QString &spec)
{
    // The template's expressions refer to these column names, so renaming one here means renaming
    // it in the XML too.
    auto d = std::make_shared<MemoryDataSource>(QStringList{"Grupa", "Radnik", "Iznos"});
    // The counter runs through the whole spec and does not restart per group: "A:a1,a2;B:b1,b2"
    // gives 1, 2, 3, 4, which is why group B sums to 7 in the expected texts.
    int i = 0;
    for (const QString &group : spec.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The group is what stands before the first colon, the names are the rest split at commas.
        // A group without names adds no row, so it never reaches the report.
        const QString g = group.section(QLatin1Char(':'), 0, 0);
        for (const QString &r : group.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            d->addRow({Value(g), Value(r), Value(Money::fromUnits(++i))});
    }
    return d;
}

// One report "T" on a page that holds `capacity` bands; the pieces fill in the template.
QByteArray definition(int capacity, const QString &pageAttrs, const QString &groupAttrs, const QString &headerAttrs,
                      const QString &detailAttrs, const QString &extra)
{
    // All margins are zero, so the whole page height is available for bands. The extra sections go
    // in after the detail, still inside the report, and any & in an expression must be written as
    // &amp; because the pieces are pasted in as raw XML.
    QString x = QStringLiteral(
        "<reports><report name=\"T\">"
        "<page paper=\"256\" width=\"6000\" height=\"%1\" left=\"0\" top=\"0\" right=\"0\" bottom=\"0\" %2/>"
        "<data sort=\"Radnik\"/>"
        "<group name=\"Grupa\" expr=\"Grupa\" %3/>"
        "<section kind=\"groupHeader\" group=\"Grupa\" height=\"250\" %4><field width=\"2000\" height=\"250\" expr=\"'G:' &amp; Grupa\"/></section>"
        "<section kind=\"detail\" height=\"250\" %5><field name=\"Radnik\" width=\"2000\" height=\"250\" expr=\"Radnik\"/></section>"
        "%6</report></reports>");
    // The height is filled in first, so the lowest marker left is %2 and the five strings land on
    // %2 to %6. Passing them in one call replaces them in a single pass, so a percent sign inside
    // a piece is not taken for a marker. A capacity of 5 gives a page 1250 twips high.
    return x.arg(capacity * Band).arg(pageAttrs, groupAttrs, headerAttrs, detailAttrs, extra).toUtf8();
}

// Takes a definition through the same steps as a real report: write the XML to a file, load it by
// report name, attach the data, lay it out. The temporary directory goes away with the Runner,
// while the returned Document is a value of its own and may be used afterwards.
class Runner {
public:
    // A failed layout is only logged and the document is returned as it stands, so the failure
    // shows in the caller's comparisons. A test that needs the result code or the error number has
    // to drive ReportEngine itself, as carriedTextIsRefused() does.
    Document run(const QByteArray &xml, const DataSourcePtr &data, const QString &name = QStringLiteral("T"))
    {
        // The counter gives each run a fresh file name, r1.xml, r2.xml and so on, so one Runner
        // can serve several runs.
        const QString path = m_dir.filePath(QStringLiteral("r%1.xml").arg(++m_n));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(xml);
        // Closing flushes the buffered text to disk; without it the loader below could read an
        // incomplete file.
        f.close();
        ReportEngine e;
        e.setReport(DefinitionFile::load(path, name));
        e.setData(data);
        Document doc;
        const auto res = e.run(&doc);
        if (res != ReportEngine::Result::Ok)
            qWarning() << "layout failed" << e.lastError();
        return doc;
    }

private:
    QTemporaryDir m_dir;
    int m_n = 0;
};

// Each page's texts in reading order, one line.
QStringList pages(const Document &doc)
{
    // One string per page, so comparing the whole list checks the number of pages along with their
    // contents.
    QStringList out;
    for (int i = 0; i < doc.pageCount(); ++i)
        out << doc.pageText(i).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

// Finds the first text item on the page whose text matches exactly, or returns null. The pointer
// leads into the document's own storage, so the document must outlive it and stay unchanged. The
// page index must be valid.
const PageItem *item(const Document &doc, int page, const QString &text)
{
    // The loop variable has to be a reference: its address is returned, and the address of a copy
    // would dangle.
    for (const PageItem &it : doc.pages.at(page).items)
        if (it.kind == PageItem::Text && it.text == text)
            return &it;
    return nullptr;
}

} // namespace

// Each slot is a test of its own. A slot ending in _data fills a table, and the slot of the same
// name without the suffix runs once per row, reading the columns with QFETCH by name and type, so
// both must agree. The tests build small definitions, lay them out and compare page texts or item
// rectangles in twips. A failed check leaves the slot at once, so later lines may rely on earlier
// checks.
class TestLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Sorting and grouping in the program's collation: Č Ć after C, Đ after D, Š after S, Ž after Z, case ignored.
    void montenegrinOrder()
    {
        Runner r;
        // Nine rows and eight group headers make 17 bands, so a capacity of 40 keeps them all on
        // one page and only the order is tested. The input is deliberately out of order.
        const Document doc = r.run(definition(40, {}, {}, {}, {}, {}),
                                   rowsFrom(QStringLiteral("Z:Zorić;Ž:Žarić;Ć:Ćorović;Č:Čađenović;Đ:Đurović;Š:Šćekić;č:čolić;C:Cvijović;D:Dragović")));
        // The rows given under Č and č fall into one group, as case is ignored. Its header shows
        // the capital because Čađenović sorts before čolić and the header takes its value from the
        // first row.
        QCOMPARE(pages(doc), QStringList{"G:C Cvijović G:Č Čađenović čolić G:Ć Ćorović G:D Dragović G:Đ Đurović G:Š Šćekić "
                                         "G:Z Zorić G:Ž Žarić"});
    }

    void pageFlow_data()
    {
        // The column names must match the QFETCH names in pageFlow(), and the three middle ones
        // are passed on as pieces of definition().
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QString>("groupAttrs");
        QTest::addColumn<QString>("headerAttrs");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QStringList>("expected");
        // Header, a1, a2, header and b1 fill the five bands. b2 goes to the next page without a
        // header, since repeat is not set.
        QTest::newRow("groups flow on") << 5 << "" << "" << "" << "A:a1,a2;B:b1,b2"
                                        << QStringList{"G:A a1 a2 G:B b1", "b2"};
        // Group A takes four of five bands. The last one could hold the header of B but no row
        // after it, so the header moves on with its rows.
        QTest::newRow("a group header never ends a page alone") << 5 << "" << "" << "" << "A:a1,a2,a3;B:b1,b2"
                                                                << QStringList{"G:A a1 a2 a3", "G:B b1 b2"};
        // The repeated header uses up a band of the second page too, leaving three for rows there.
        QTest::newRow("header repeats on the continuation page") << 4 << "" << "repeat=\"true\"" << "" << "A:a1,a2,a3,a4,a5"
                                                                 << QStringList{"G:A a1 a2 a3", "G:A a4 a5"};
        QTest::newRow("without repeat the rows go on alone") << 4 << "" << "" << "" << "A:a1,a2,a3,a4,a5"
                                                             << QStringList{"G:A a1 a2 a3", "a4 a5"};
        // A takes three bands and B needs four, but only two are left, so B starts on a new page.
        // Without keepTogether its header and b1 would have stayed on the first.
        QTest::newRow("kept group moves whole") << 5 << "keepTogether=\"true\"" << "" << "" << "A:a1,a2;B:b1,b2,b3"
                                                << QStringList{"G:A a1 a2", "G:B b1 b2 b3"};
        // B needs six bands and a page holds five, so no page could keep it whole. It then starts
        // right where A ends instead of leaving the rest of the page blank.
        QTest::newRow("kept group longer than a page still flows") << 5 << "keepTogether=\"true\"" << "" << "" << "A:a1;B:b1,b2,b3,b4,b5"
                                                                   << QStringList{"G:A a1 G:B b1 b2", "b3 b4 b5"};
        // Header, two rows and footer fill the four bands exactly. The sum covers the footer's own
        // group: 1 + 2 = 3, then 3 + 4 = 7.
        QTest::newRow("group footers with their totals") << 4 << "" << ""
                                                   << "<section kind=\"groupFooter\" group=\"Grupa\" height=\"250\"><field width=\"2000\" height=\"250\" expr=\"'S:' &amp; Sum(Iznos)\"/></section>"
                                                   << "A:a1,a2;B:b1,b2"
                                                   << QStringList{"G:A a1 a2 S:3", "G:B b1 b2 S:7"};
        // The carry footer takes a band, so the first page holds the header and three rows: 1 + 2
        // + 3 = 6. The second opens with that 6 and adds 4 + 5 + 6 to reach 21. There is no carry
        // header on the first page and no carry footer on the last.
        QTest::newRow("carried forward at foot and head")
            << 5 << "" << ""
            << "<section kind=\"carryFooter\" height=\"250\"><field width=\"2000\" height=\"250\" text=\"Prenos\"/>"
               "<field left=\"2000\" width=\"2000\" height=\"250\" expr=\"Sum(Iznos)\"/></section>"
               "<section kind=\"carryHeader\" height=\"250\"><field width=\"2000\" height=\"250\" text=\"Donos\"/>"
               "<field left=\"2000\" width=\"2000\" height=\"250\" expr=\"Sum(Iznos)\"/></section>"
            << "A:a1,a2,a3,a4,a5,a6,a7,a8"
            << QStringList{"G:A a1 a2 a3 Prenos 6", "Donos 6 a4 a5 a6 Prenos 21", "Donos 21 a7 a8"};
    }
    void pageFlow()
    {
        QFETCH(int, capacity);
        QFETCH(QString, groupAttrs);
        QFETCH(QString, headerAttrs);
        QFETCH(QString, extra);
        QFETCH(QString, rows);
        QFETCH(QStringList, expected);
        Runner r;
        const Document doc = r.run(definition(capacity, {}, groupAttrs, headerAttrs, {}, extra), rowsFrom(rows));
        QCOMPARE(pages(doc), expected);
    }

    // A carried figure inside a text would add up wrongly page by page: refused, not printed.
    void carriedTextIsRefused()
    {
        // The same Sum(Iznos) is accepted in pageFlow_data(), where it stands alone in its field
        // and the label has a field of its own. Here the two are joined into one text.
        const QString extra = QStringLiteral("<section kind=\"carryFooter\" height=\"250\">"
                                             "<field name=\"Prenos\" width=\"3000\" height=\"250\" expr=\"'Prenos: ' &amp; Sum(Iznos)\"/></section>");
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("r.xml")));
        f.open(QIODevice::WriteOnly);
        // The header and five rows need more than the three bands of a page, so the report breaks
        // and the carry footer comes into play.
        f.write(definition(3, {}, {}, {}, {}, extra));
        f.close();
        ReportEngine e;
        // Loading has to succeed here; the refusal is expected from run(), with the number and
        // message read from the engine afterwards.
        e.setReport(DefinitionFile::load(f.fileName(), QStringLiteral("T")));
        e.setData(rowsFrom(QStringLiteral("A:a1,a2,a3,a4,a5")));
        Document doc;
        QCOMPARE(e.run(&doc), ReportEngine::Result::Failed);
        QCOMPARE(e.lastErrorNumber(), ReportErr::BadScript);
        QVERIFY(e.lastError().contains(QStringLiteral("Prenos")));
    }

    void visibility_data()
    {
        QTest::addColumn<QString>("detailAttrs");
        QTest::addColumn<QString>("expected");
        // Iznos is 1 to 4 here, so the remainder is 0 for the second and fourth rows only.
        QTest::newRow("section by expression") << "visibleIf=\"Iznos Mod 2 = 0\"" << "G:A a2 a4";
        QTest::newRow("always") << "" << "G:A a1 a2 a3 a4";
        // Hiding every detail row does not hide the group: its header still prints.
        QTest::newRow("never") << "visibleIf=\"False\"" << "G:A";
    }
    void visibility()
    {
        QFETCH(QString, detailAttrs);
        QFETCH(QString, expected);
        Runner r;
        const Document doc = r.run(definition(20, {}, {}, {}, detailAttrs, {}), rowsFrom(QStringLiteral("A:a1,a2,a3,a4")));
        QCOMPARE(pages(doc), QStringList{expected});
    }

    // A shrinking field that is empty or hidden gives its space back; fields below move up.
    void canShrink_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("attrs");
        // Measured from the bottom of the name field. The city is defined at 600, which gives 600
        // - 300 = 300 when nothing shrinks and 300 - 300 = 0 when the 300 of the address are given
        // back.
        QTest::addColumn<int>("cityTop");
        // Top of the second row, which equals the height the first one ended up with: 900 in full,
        // or 900 - 300 = 600 once the address closes up.
        QTest::addColumn<int>("nextTop");
        QTest::newRow("filled") << "Njegoševa 1" << "canShrink=\"true\"" << 300 << 900;
        QTest::newRow("empty closes up") << "" << "canShrink=\"true\"" << 0 << 600;
        // The address has text here, so only the false visibleIf can make it give up its space.
        QTest::newRow("hidden closes up") << "Njegoševa 1" << "canShrink=\"true\" visibleIf=\"False\"" << 0 << 600;
        QTest::newRow("empty without canShrink keeps its place") << "" << "" << 300 << 900;
    }
    void canShrink()
    {
        QFETCH(QString, address);
        QFETCH(QString, attrs);
        QFETCH(int, cityTop);
        QFETCH(int, nextTop);
        const QByteArray xml = QStringLiteral(
            "<reports><report name=\"T\"><page paper=\"256\" width=\"6000\" height=\"9000\" left=\"0\" top=\"0\" right=\"0\" bottom=\"0\"/>"
            "<section kind=\"detail\" height=\"900\">"
            "<field width=\"3000\" height=\"300\" top=\"0\" left=\"3000\" expr=\"Ime\"/>"
            "<field width=\"3000\" height=\"300\" top=\"300\" expr=\"Adresa\" %1/>"
            "<field width=\"3000\" height=\"300\" top=\"600\" expr=\"Grad\"/>"
            "</section></report></reports>").arg(attrs).toUtf8();
        // The definition has no sort, and the checks below rely on the row of Prvi and Bar being
        // laid out before the one of Drugi and Kotor.
        auto d = std::make_shared<MemoryDataSource>(QStringList{"Ime", "Adresa", "Grad"});
        d->addRow({Value("Prvi"), Value(address), Value("Bar")});
        d->addRow({Value("Drugi"), Value(address), Value("Kotor")});
        Runner r;
        const Document doc = r.run(xml, d);
        const PageItem *city = item(doc, 0, QStringLiteral("Bar"));
        const PageItem *next = item(doc, 0, QStringLiteral("Drugi"));
        // item() returns null for a text it does not find, so both pointers are checked before
        // they are used.
        QVERIFY(city && next);
        QCOMPARE(city->rect.top() - 300, cityTop);   // below the name (0..300) and the first row's top
        QCOMPARE(next->rect.top(), nextTop);
    }

    void runningTotals_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("expected");
        // The total goes on across the group border: 1, 1 + 2 = 3, 3 + 3 = 6, 6 + 4 = 10.
        QTest::newRow("over the report") << "all" << "G:A a1 1 a2 3 G:B b1 6 b2 10";
        // Naming the group restarts the total at its first row, so B shows 3 and then 3 + 4 = 7.
        QTest::newRow("back to zero at each group") << "Grupa" << "G:A a1 1 a2 3 G:B b1 3 b2 7";
    }
    void runningTotals()
    {
        QFETCH(QString, running);
        QFETCH(QString, expected);
        const QString detail = QStringLiteral("<field left=\"3000\" width=\"1500\" height=\"250\" expr=\"Iznos\" running=\"%1\"/>").arg(running);
        QByteArray xml = definition(20, {}, {}, {}, {}, {});
        // Adds the total field right after the name field by matching the template's exact text,
        // which occurs once. If definition() changes that text, nothing is replaced and the totals
        // are missing from the pages. At left 3000 the total stands to the right of the name and
        // is read after it.
        xml.replace("expr=\"Radnik\"/>", ("expr=\"Radnik\"/>" + detail).toUtf8());
        Runner r;
        const Document doc = r.run(xml, rowsFrom(QStringLiteral("A:a1,a2;B:b1,b2")));
        QCOMPARE(pages(doc), QStringList{expected});
    }

    void columns_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QList<int>>("expectedColumn");   // column of r1..r5
        QTest::addColumn<QList<int>>("expectedPage");
        // The page is 1000 high and a row 500, so a column holds two rows and a page four. r5
        // opens the first column of the second page in both orders; only r2 and r3 change places.
        QTest::newRow("down, then across") << "down" << QList<int>{0, 0, 1, 1, 0} << QList<int>{0, 0, 0, 0, 1};
        QTest::newRow("across, then down (labels)") << "across" << QList<int>{0, 1, 0, 1, 0} << QList<int>{0, 0, 0, 0, 1};
    }
    void columns()
    {
        QFETCH(QString, order);
        QFETCH(QList<int>, expectedColumn);
        QFETCH(QList<int>, expectedPage);
        const QByteArray xml = QStringLiteral(
            "<reports><report name=\"T\"><page paper=\"256\" width=\"6200\" height=\"1000\" left=\"100\" top=\"0\" right=\"100\" bottom=\"0\" "
            "columns=\"2\" columnSpacing=\"200\" columnOrder=\"%1\"/><data sort=\"Radnik\"/>"
            "<section kind=\"detail\" height=\"500\"><field width=\"2000\" height=\"250\" expr=\"Radnik\"/></section>"
            "</report></reports>").arg(order).toUtf8();
        Runner r;
        const Document doc = r.run(xml, rowsFrom(QStringLiteral("A:r1,r2,r3,r4,r5")));
        QCOMPARE(doc.pageCount(), 2);
        // The page is 6200 wide less 100 on each side, and the spacing is taken off before
        // halving: (6000 - 200) / 2 = 2900. The second column therefore starts at 100 + 2900 + 200
        // = 3200.
        const int columnWidth = (6000 - 200) / 2;
        for (int i = 0; i < 5; ++i) {
            const QString name = QStringLiteral("r%1").arg(i + 1);
            const int page = doc.find(name, 0, nullptr);
            // Checked before the page number is used as an index in item().
            QCOMPARE(page, expectedPage[i]);
            const PageItem *it = item(doc, page, name);
            QVERIFY(it);
            QCOMPARE(it->rect.left(), 100 + expectedColumn[i] * (columnWidth + 200));
        }
    }

    void boxedDigits_data()
    {
        QTest::addColumn<QString>("align");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("filledBoxes");
        // The list gives the box index for each character in turn. Aligned right, three characters
        // in six boxes start at 6 - 3 = 3.
        QTest::newRow("left") << "left" << "123" << QList<int>{0, 1, 2};
        QTest::newRow("right (amounts)") << "right" << "123" << QList<int>{3, 4, 5};
        // The text fills every box, and its leading zero has to survive, as it is passed in as a
        // string and not as a number.
        QTest::newRow("full") << "left" << "020123" << QList<int>{0, 1, 2, 3, 4, 5};
    }
    void boxedDigits()
    {
        QFETCH(QString, align);
        QFETCH(QString, text);
        QFETCH(QList<int>, filledBoxes);
        const QByteArray xml = QStringLiteral(
            "<reports><report name=\"T\"><page paper=\"256\" width=\"6000\" height=\"3000\" left=\"0\" top=\"0\" right=\"0\" bottom=\"0\"/>"
            "<section kind=\"detail\" height=\"400\"><field left=\"600\" width=\"1800\" height=\"300\" boxes=\"6\" align=\"%1\" expr=\"Radnik\"/></section>"
            "</report></reports>").arg(align).toUtf8();
        Runner r;
        // The digits travel as a worker's name. This definition has no group header, so the "A" is
        // not printed and the page holds only boxes and characters.
        const Document doc = r.run(xml, rowsFrom(QStringLiteral("A:") + text));
        QList<QRect> boxes;
        // These point into the document's item list, which stays alive and unchanged until the
        // test ends.
        QList<const PageItem *> chars;
        for (const PageItem &it : doc.pages.at(0).items) {
            if (it.kind == PageItem::Box)
                boxes << it.rect;
            else if (it.kind == PageItem::Text)
                chars << &it;
        }
        QCOMPARE(boxes.size(), 6);
        // The field's width of 1800 is split into six boxes of 300, at 600, 900 and so on up to
        // 2100, each as high as the field.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(boxes[i], QRect(600 + 300 * i, 0, 300, 300));
        // Empty boxes get no text item. Equal counts also keep the indexing below in range.
        QCOMPARE(chars.size(), filledBoxes.size());
        for (int i = 0; i < chars.size(); ++i) {
            QCOMPARE(chars[i]->text, text.mid(i, 1));
            // Each character occupies exactly the rectangle of its box.
            QCOMPARE(chars[i]->rect, boxes[filledBoxes[i]]);
        }
    }

    // A fixed-height field shows whole lines only, the last one ending in an ellipsis; canGrow shows all.
    void textFit_data()
    {
        QTest::addColumn<QString>("attrs");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("expectedLines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("one line") << "" << 250 << 1 << true;
        QTest::newRow("two lines") << "" << 480 << 2 << true;
        // The line count is not looked at in this case, since textFit() returns before that check
        // when nothing is cut.
        QTest::newRow("grows") << "canGrow=\"true\"" << 250 << 0 << false;
        // A height of 1000 has room for several lines, so it is the missing wrap that keeps this
        // to one.
        QTest::newRow("one line, no wrap") << "wordWrap=\"false\"" << 1000 << 1 << true;
    }
    void textFit()
    {
        QFETCH(QString, attrs);
        QFETCH(int, height);
        QFETCH(int, expectedLines);
        QFETCH(bool, cut);
        // Without line breaks of its own, any newline found in the output must come from wrapping.
        const QString longText = QStringLiteral("Potvrđuje se da je zaposleni ostvario prosječnu mjesečnu neto zaradu u navedenom periodu "
                                                 "i da mu se zarada redovno isplaćuje na tekući račun kod poslovne banke");
        const QByteArray xml = QStringLiteral(
            "<reports><report name=\"T\"><page paper=\"256\" width=\"6000\" height=\"9000\" left=\"0\" top=\"0\" right=\"0\" bottom=\"0\"/>"
            "<section kind=\"detail\" height=\"%1\"><field width=\"3000\" height=\"%1\" expr=\"Radnik\" %2/></section>"
            "</report></reports>").arg(height).arg(attrs).toUtf8();
        auto d = std::make_shared<MemoryDataSource>(QStringList{"Radnik"});
        d->addRow({Value(longText)});
        Runner r;
        const Document doc = r.run(xml, d);
        // A wrapped text stays one item with newlines in it, not one item per line, so first()
        // below is the whole field.
        QCOMPARE(doc.pages.at(0).items.size(), 1);
        const PageItem &it = doc.pages.at(0).items.first();
        QCOMPARE(it.align & 0xf0, 0x20);   // top by default
        // A grown field keeps its text unchanged, with no newlines put in and no ellipsis; only
        // its rectangle gets taller.
        if (!cut) {
            QCOMPARE(it.text, longText);
            QVERIFY(it.rect.height() > height);
            return;
        }
        QCOMPARE(it.rect.height(), height);
        QVERIFY2(it.text.endsWith(QChar(0x2026)), qPrintable(it.text));
        // Lines are separated by newlines, so there is one more line than there are newlines.
        QCOMPARE(it.text.count(QLatin1Char('\n')) + 1, expectedLines);
        // Every shown line fits the box, and the lines are the text's own beginning.
        for (const QString &line : it.text.split(QLatin1Char('\n')))
            QVERIFY(textWidthTwips(doc.font(it), line) <= it.rect.width() - 2 * TextInset);
        // Wrapping puts a newline where the text had a space, so turning them back and dropping
        // the ellipsis must give a prefix of the original.
        QString shown = it.text;
        shown.replace(QLatin1Char('\n'), QLatin1Char(' ')).chop(1);
        QVERIFY2(longText.startsWith(shown), qPrintable(shown));
    }

    // A growing field takes the height its text is laid out in, however the
    // layout settles that a text fits: a box one twip too low grows by one
    // twip, a box just high enough does not grow.
    void grownHeightIsTheLaidOutHeight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wordWrap");
        const QString costs = QStringLiteral("Doprinosi na teret poslodavca: PIO 1.234,56, zdravstvo 123,45, nezaposlenost 12,34, "
                                             "Fond rada 2,47; ukupni trošak zarade 9.876,54");
        QTest::newRow("one line") << QStringLiteral("Obračunao") << 3000 << true;
        QTest::newRow("costs in two lines") << costs << 10372 << true;
        QTest::newRow("costs in many lines") << costs << 2500 << true;
        QTest::newRow("costs unwrapped") << costs << 2500 << false;
        QTest::newRow("blanks leading a line") << QStringLiteral("                    Potvrđuje se da je zaposleni ostvario") << 1500 << true;
        QTest::newRow("punctuation after blanks") << QStringLiteral("iznos ( 1.234,56 ) : ukupno ! ili ? da") << 900 << true;
        QTest::newRow("line breaks") << QStringLiteral("prvi red\ndrugi red\n\ntreći") << 3000 << true;
        QTest::newRow("Cyrillic") << QStringLiteral("Доприноси на терет послодавца за пензијско осигурање") << 1800 << true;
        QTest::newRow("a word wider than the box") << QStringLiteral("Nezaposlenost-zdravstvo-penzijsko osiguranje") << 900 << true;
    }
    void grownHeightIsTheLaidOutHeight()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, wordWrap);
        // The size must equal the size="7" in the XML below, or the expected height is computed
        // for another font than the one laid out.
        FontSpec font;
        font.size = 7;
        // The measured height is rounded up to whole twips before the fixed addition, because item
        // rectangles are in integers.
        const int laidOut = int(std::ceil(textHeightTwips(font, text, width, wordWrap))) + 20;
        // Tries both sides of the limit. If the laid-out height were 200, boxes of 199, 200 and
        // 201 should end up as 200, 200 and 201, because a box grows but never shrinks here.
        for (const int height : {laidOut - 1, laidOut, laidOut + 1}) {
            // The second field starts exactly at the lower edge of the first, so its top shows the
            // growth twip for twip.
            const QByteArray xml = QStringLiteral(
                "<reports><report name=\"T\"><page paper=\"256\" width=\"12000\" height=\"16000\" left=\"0\" top=\"0\" right=\"0\" bottom=\"0\"/>"
                "<section kind=\"detail\" height=\"%1\"><field width=\"%2\" height=\"%1\" size=\"7\" canGrow=\"true\" wordWrap=\"%3\" expr=\"Tekst\"/>"
                "<field top=\"%1\" width=\"500\" height=\"250\" text=\"ispod\"/></section>"
                "</report></reports>").arg(height).arg(width).arg(wordWrap ? QStringLiteral("true") : QStringLiteral("false")).toUtf8();
            auto d = std::make_shared<MemoryDataSource>(QStringList{"Tekst"});
            d->addRow({Value(text)});
            Runner r;
            const Document doc = r.run(xml, d);
            QCOMPARE(doc.pages.at(0).items.size(), 2);
            const PageItem &grown = doc.pages.at(0).items.at(0);
            QCOMPARE(grown.text, text);
            QCOMPARE(grown.rect.height(), std::max(height, laidOut));
            // What stands below it moves down by the growth.
            QCOMPARE(doc.pages.at(0).items.at(1).rect.top(), std::max(height, laidOut));
        }
    }

    // The bound the layout settles fitting texts with is never below the
    // height the text is laid out in.
    void heightBoundNeverBelowLaidOut_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("bold");
        QTest::newRow("Arial") << "Arial" << false;
        QTest::newRow("Arial bold") << "Arial" << true;
        QTest::newRow("Times New Roman") << "Times New Roman" << false;
        QTest::newRow("Courier New") << "Courier New" << false;
    }
    void heightBoundNeverBelowLaidOut()
    {
        QFETCH(QString, family);
        QFETCH(bool, bold);
        // Digits, punctuation, accented letters, very wide and very narrow words, and pairs such
        // as "fi" or "AV" that fonts may join or kern, so that a text's width is not simply the
        // sum of its letters.
        const QStringList words = {"Doprinosi", "na", "teret", "poslodavca:", "PIO", "1.234,56,", "zdravstvo", "Đurišić-12",
                                   "čćšžđ", "ŠĐČĆŽ", "WWWWWW", "i", "Ljubiša", "fi", "ffl", "AV", "To", "iiiiiiiiiiii"};
        FontSpec font;
        font.family = family;
        font.bold = bold;
        int bounded = 0;
        // A fixed seed yields the same texts on every run, so a failure can be repeated. The
        // arithmetic wraps at 32 bits, and the shift drops the low bits, which repeat quickly in
        // this kind of generator. Adding or removing a call to next() changes every text after it.
        quint32 seed = 12345;
        auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
        for (int n = 0; n < 3000; ++n) {
            QString t;
            const int count = 1 + int(next() % 30);
            for (int w = 0; w < count; ++w) {
                // No separator before the first word. After that about one in twelve is a line
                // break, one in eight of the others is a double blank, and the rest are single
                // blanks.
                if (w > 0)
                    t += next() % 12 == 0 ? QStringLiteral("\n") : next() % 8 == 0 ? QStringLiteral("  ") : QStringLiteral(" ");
                t += words.at(int(next() % words.size()));
            }
            // Sizes run from 6 to 13 and widths from 400 to 9399 twips, and about three texts in
            // four are wrapped.
            font.size = 6 + int(next() % 8);
            const int width = 400 + int(next() % 9000);
            const bool wrap = next() % 4 != 0;
            const double most = textHeightAtMostTwips(font, t, width, wrap);
            // A negative result means the bound gives no answer for this text, so there is nothing
            // to compare.
            if (most < 0)
                continue;
            ++bounded;
            const double exact = textHeightTwips(font, t, width, wrap);
            // The tiny allowance absorbs floating-point rounding; a real excess would be far
            // larger.
            QVERIFY2(exact <= most + 1e-9, qPrintable(QStringLiteral("%1 > %2 at %3 twips: %4").arg(exact).arg(most).arg(width).arg(t)));
        }
        // Without this the test would also pass if the bound declined every text. More than half
        // of the 3000 must get an answer.
        QVERIFY2(bounded > 1500, qPrintable(QString::number(bounded)));   // the bound answers for most plain texts
    }

    void sharedSections()
    {
        // Only T is loaded and run; the other report lends its footer section and sets the font
        // for it. T sets no font, so the type face checked at the end can only come from the
        // lender.
        const QByteArray xml =
            "<reports>"
            "<report name=\"Zajednicko\" font=\"Times New Roman\" size=\"11\">"
            "<section kind=\"reportFooter\" name=\"Potpisi\" height=\"600\">"
            "<field name=\"lblPotpis\" left=\"3000\" top=\"300\" width=\"3000\" height=\"300\" text=\"Odgovorno lice\"/></section>"
            "</report>"
            "<report name=\"T\"><page paper=\"256\" width=\"6000\" height=\"9000\" left=\"0\" top=\"0\" right=\"0\" bottom=\"0\"/>"
            "<section kind=\"detail\" height=\"250\"><field width=\"2000\" height=\"250\" expr=\"Radnik\"/></section>"
            "<section kind=\"reportFooter\" from=\"Zajednicko\" section=\"Potpisi\"/>"
            "</report></reports>";
        Runner r;
        const Document doc = r.run(xml, rowsFrom(QStringLiteral("A:a1,a2")));
        QCOMPARE(pages(doc), QStringList{"a1 a2 Odgovorno lice"});
        const PageItem *sig = item(doc, 0, QStringLiteral("Odgovorno lice"));
        // The footer follows two rows of 250, and the field lies 300 below the footer's own top:
        // 500 + 300 = 800.
        QCOMPARE(sig->rect.top(), 2 * 250 + 300);
        QCOMPARE(doc.font(*sig).family, QStringLiteral("Times New Roman"));   // the shared section keeps its type face
    }

    void badNewAttributes_data()
    {
        // Every row must be refused with the same error number, so a pass shows that the
        // definition was rejected but not by which rule.
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("running over unknown group")
            << QByteArray("<reports><report name=\"T\"><section kind=\"detail\"><field expr=\"1\" running=\"Nema\"/></section></report></reports>");
        // Here the report named by from does exist, T itself, and only the section is missing.
        QTest::newRow("shared section missing")
            << QByteArray("<reports><report name=\"T\"><section kind=\"reportFooter\" from=\"T\" section=\"Nema\"/></report></reports>");
        QTest::newRow("shared report missing")
            << QByteArray("<reports><report name=\"T\"><section kind=\"reportFooter\" from=\"Nema\" section=\"X\"/></report></reports>");
        // The section P that T borrows is itself only a reference, so resolving it would take a
        // second step.
        QTest::newRow("shared section that is shared itself")
            << QByteArray("<reports><report name=\"A\"><section kind=\"pageHeader\" name=\"P\" from=\"T\" section=\"Q\"/></report>"
                          "<report name=\"T\"><section kind=\"pageHeader\" from=\"A\" section=\"P\"/></report></reports>");
        QTest::newRow("columns out of range") << QByteArray("<reports><report name=\"T\"><page columns=\"0\"/></report></reports>");
        // The expression is refused while loading, before there is any data to evaluate it on.
        QTest::newRow("bad visibility expression")
            << QByteArray("<reports><report name=\"T\"><section kind=\"detail\" visibleIf=\"Shell(1)\"/></report></reports>");
    }
    void badNewAttributes()
    {
        QFETCH(QByteArray, xml);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("r.xml")));
        f.open(QIODevice::WriteOnly);
        f.write(xml);
        f.close();
        try {
            DefinitionFile::load(f.fileName(), QStringLiteral("T"));
            // Reached only when load() returns normally. An exception of another type is not
            // caught here and fails the test as well.
            QFAIL("accepted");
        } catch (const ReportError &e) {
            QCOMPARE(e.number(), ReportErr::BadScript);
        }
    }

    // Grid tables: every cell keeps its text inside its own padded box.
    void tableCellsClipAndPad()
    {
        TablePageSetup page;
        TableSpec t;
        // The name is far too long for a column of 1200 twips, while "Bar" fits easily, so one
        // cell is cut beside one that is not.
        t.columns = {TableColumn{QStringLiteral("Ime"), 1200, 0x1, true}, TableColumn{QStringLiteral("Grad"), 1200, 0x1, false}};
        t.rows = {{QStringLiteral("Čađenović-Šćekić Aleksandra Milica"), QStringLiteral("Bar")}};
        const Document doc = buildTableDocument(page, t);
        const Page &p = doc.pages.at(0);
        // Default rectangles are invalid, so the isValid() checks below tell whether each item was
        // found.
        QRect nameCell, nameText, cityText;
        for (const PageItem &it : p.items) {
            // Matched by its beginning, because the text is expected to be shortened and the full
            // name would not be found.
            if (it.kind == PageItem::Text && it.text.startsWith(QStringLiteral("Čađenov")))
                nameText = it.rect;
            if (it.kind == PageItem::Text && it.text == QStringLiteral("Bar"))
                cityText = it.rect;
        }
        // A second pass, because the cell is recognised by containing the centre of the name's
        // rectangle, which has to be known first whatever the order of the items.
        for (const PageItem &it : p.items)
            if (it.kind == PageItem::Box && it.rect.contains(nameText.center()))
                nameCell = it.rect;
        QVERIFY2(nameCell.isValid() && nameText.isValid() && cityText.isValid(), qPrintable(doc.pageText(0)));
        QVERIFY(nameCell.contains(nameText));
        // About a millimetre between a grid line and the text on either side of it.
        QVERIFY(nameText.left() + TextInset - nameCell.left() >= 50);
        // The gap between the two texts spans the grid line, so it needs the 50 twips twice.
        QVERIFY((cityText.left() + TextInset) - (nameText.right() - TextInset) >= 100);
        for (const PageItem &it : p.items)
            if (it.kind == PageItem::Text && it.text.startsWith(QStringLiteral("Čađenov"))) {
                QVERIFY(it.text.endsWith(QChar(0x2026)));
                // The ellipsis counts towards the width too, so the shortened text including it
                // must fit between the insets.
                QVERIFY(textWidthTwips(doc.font(it), it.text) <= it.rect.width() - 2 * TextInset);
            }
    }
};

// Supplies main() with the application object that fonts need for measuring. The moc include has
// to follow the class, since a Q_OBJECT class defined in a source file gets its meta-object code
// that way.
QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
