// List, combo and grid utilities: filling a list from a recordset, finding
// an item, fitting columns, bookmarks of selected rows, grid fonts.
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/ListUtil.h"
#include "core/Settings.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Command.h"
#include "platform/db/Recordset.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra::core;
using kovra::Value;
namespace AdoType = kovra::db::AdoType;
using kovra::db::Recordset;
using kovra::db::RecordsetPtr;

namespace {

// Describes one column. The size of 30 is given for every type, though only the text columns have
// a length to limit.
kovra::db::FieldInfo field(const char *name, int type)
{
    kovra::db::FieldInfo f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.definedSize = 30;
    return f;
}

// Sifra (text), Naziv (text), Aktivan (true/false), Broj (integer).
RecordsetPtr codes(const QList<std::tuple<QString, QString, bool, int>> &rows)
{
    // A recordset held in memory with no database behind it. The column order matters: tests
    // address Sifra, Naziv, Aktivan and Broj as positions 0 to 3.
    RecordsetPtr rs = Recordset::createDetached({field("Sifra", int(AdoType::VarWChar)), field("Naziv", int(AdoType::VarWChar)),
                                                 field("Aktivan", int(AdoType::Boolean)), field("Broj", int(AdoType::Integer))});
    for (const auto &[s, n, a, b] : rows) {
        rs->addNew();
        rs->setValue(0, Value(s));
        rs->setValue(1, Value(n));
        rs->setValue(2, Value(a));
        rs->setValue(3, Value(b));
        rs->update();
    }
    // Adding rows leaves the position on the last one, so it is moved back to the first. With no
    // rows there is nothing to move to.
    if (!rows.isEmpty())
        rs->moveFirst();
    return rs;
}

// Lets one test body check a list and a combo alike. Exactly one of the two casts succeeds for
// these widgets, so the texts are collected once.
QStringList texts(QWidget *w)
{
    QStringList l;
    if (auto *lw = qobject_cast<QListWidget *>(w))
        for (int i = 0; i < lw->count(); ++i)
            l << lw->item(i)->text();
    if (auto *cb = qobject_cast<QComboBox *>(w))
        for (int i = 0; i < cb->count(); ++i)
            l << cb->itemText(i);
    return l;
}
QVariant itemData(QWidget *w, int i)
{
    // Qt::UserRole is the role QComboBox::itemData reads by default, so both branches look at the
    // same data. For a list, i must be an existing row, because item(i) is null otherwise.
    if (auto *lw = qobject_cast<QListWidget *>(w))
        return lw->item(i)->data(Qt::UserRole);
    return qobject_cast<QComboBox *>(w)->itemData(i);
}
// Both widgets give -1 when nothing is selected.
int selected(QWidget *w)
{
    if (auto *lw = qobject_cast<QListWidget *>(w))
        return lw->currentRow();
    return qobject_cast<QComboBox *>(w)->currentIndex();
}

} // namespace

class TestListUtil : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    // Reads and writes go through the real settings function, so these tests also cover the names
    // and text forms under which fonts are saved.
    static QString get(const QString &s, const QString &k) { return IniPodesavanje(QStringLiteral("GET"), s, k); }
    static void put(const QString &s, const QString &k, const QString &v) { IniPodesavanje(QStringLiteral("WRITE"), s, k, v); }

private Q_SLOTS:
    void init()
    {
        // A new folder for each test, so that no font saved by an earlier one is found.
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("KOVRA_HOME", m_home->path().toUtf8());
        resetState();
        QDir().mkpath(m_home->path() + QStringLiteral("/Plate"));
        state().PutanjaPodataka = QStringLiteral("C:\\Plate");
        // The current font is shared by all grids. Left over from another test, it would be given
        // to the first grid without a saved font and spoil the check in fontSettings that the grid
        // keeps its own.
        tekuciFont() = TekuciFont{};
        DialogScript::start();
    }
    void cleanup()
    {
        DialogScript::stop();
        // The function set in chooseFont refers to that test's local variables. Removing it here
        // covers the case where a failed check leaves the test early.
        setDijalogFonta({});
    }

    void fill_data()
    {
        QTest::addColumn<bool>("combo");
        QTest::newRow("list") << false;
        QTest::newRow("combo") << true;
    }
    void fill()
    {
        QFETCH(bool, combo);
        // The cast gives both branches of the condition a common type; QComboBox and QListWidget
        // pointers do not convert to each other.
        std::unique_ptr<QWidget> box(combo ? static_cast<QWidget *>(new QComboBox) : new QListWidget);
        RecordsetPtr rs = codes({{QStringLiteral("001"), QStringLiteral("Bar"), true, 7},
                                 {QStringLiteral("A12"), QStringLiteral("Kotor"), false, 8},
                                 {QStringLiteral("120"), QString(), true, 9}});
        rs->moveNext();   // stands on the second row
        PuniListu(box.get(), QStringLiteral("Sifra"), rs.get(), QStringList{QStringLiteral("Sifra"), QStringLiteral("Aktivan")});
        // Fields are joined by one blank, and a true/false field brings a further blank before its
        // + or -, hence two blanks in "001  +".
        QCOMPARE(texts(box.get()), (QStringList{QStringLiteral("001  +"), QStringLiteral("A12  -"), QStringLiteral("120  +")}));
        // A text key gives the number it holds, or no data.
        QCOMPARE(itemData(box.get(), 0), QVariant(1));
        QVERIFY(!itemData(box.get(), 1).isValid());
        QCOMPARE(itemData(box.get(), 2), QVariant(120));
        // Filling goes through all the rows, but the recordset ends on the second row, where it
        // stood before.
        QCOMPARE(rs->value(QStringLiteral("Sifra")).toString(), QStringLiteral("A12"));
        QCOMPARE(selected(box.get()), -1);
        // Fields by position; a key of another type gives its own value; an empty value keeps its blank.
        PuniListu(box.get(), QStringLiteral("Broj"), rs.get(), QVariantList{1, 0});
        QCOMPARE(texts(box.get()), (QStringList{QStringLiteral("Bar 001"), QStringLiteral("Kotor A12"), QStringLiteral(" 120")}));
        QCOMPARE(itemData(box.get(), 1), QVariant(8));
        // After the last row: filled from the first, left on the first.
        rs->moveLast();
        // Steps past the last row, where there is no current row to come back to.
        rs->moveNext();
        PuniListu(box.get(), QStringLiteral("Sifra"), rs.get(), QStringList{QStringLiteral("Naziv")});
        QCOMPARE(texts(box.get()).size(), 3);
        QCOMPARE(rs->value(QStringLiteral("Sifra")).toString(), QStringLiteral("001"));
        // An empty recordset clears the box; a closed one leaves it as it was.
        RecordsetPtr empty = codes({});
        PuniListu(box.get(), QStringLiteral("Sifra"), empty.get(), QStringList{QStringLiteral("Sifra")});
        QCOMPARE(texts(box.get()).size(), 0);
        // Refills the box so that the call on the closed recordset has something to leave alone.
        // That call asks for Naziv, so seeing the codes afterwards proves it did nothing.
        PuniListu(box.get(), QStringLiteral("Sifra"), rs.get(), QStringList{QStringLiteral("Sifra")});
        rs->close();
        PuniListu(box.get(), QStringLiteral("Sifra"), rs.get(), QStringList{QStringLiteral("Naziv")});
        QCOMPARE(texts(box.get()), (QStringList{QStringLiteral("001"), QStringLiteral("A12"), QStringLiteral("120")}));
    }

    void fillStopsAtBadField()
    {
        QListWidget box;
        RecordsetPtr rs = codes({{QStringLiteral("1"), QStringLiteral("a"), true, 1}});
        PuniListu(&box, QStringLiteral("Sifra"), rs.get(), QStringList{QStringLiteral("Nema")});
        // An unknown field name does not throw out of PuniListu: the box stays empty and the
        // recordset keeps its row.
        QCOMPARE(box.count(), 0);
        QCOMPARE(rs->value(QStringLiteral("Sifra")).toString(), QStringLiteral("1"));
    }

    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("index");
        // The blank after 12 rules out "120 Sto dvadeset" at index 1, so the search goes on to "12
        // Dvanaest" at index 2.
        QTest::newRow("code and blank") << "12 " << -1 << 2;
        QTest::newRow("prefix without blank finds first") << "12" << -1 << 1;
        QTest::newRow("case ignored") << "ab" << -1 << 3;
        QTest::newRow("nothing") << "99" << -1 << -1;
        // The search begins after the start item: from 1 it looks at index 2 first and finds "12
        // Dvanaest", though index 1 would match as well.
        QTest::newRow("after start") << "12" << 1 << 2;
        // From start 2 the order is 3, 0, 1: past the end the search goes on from the top and
        // finds the item at index 1.
        QTest::newRow("wraps round") << "120" << 2 << 1;
        QTest::newRow("first item is 0") << "1 " << -1 << 0;
    }
    void find()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, index);
        const QStringList items{QStringLiteral("1 Jedan"), QStringLiteral("120 Sto dvadeset"), QStringLiteral("12 Dvanaest"),
                                QStringLiteral("AB radnik")};
        QListWidget l;
        l.addItems(items);
        QComboBox c;
        c.addItems(items);
        QCOMPARE(NadjiUListi(&l, text, start), index);
        QCOMPARE(NadjiUListi(&c, text, start), index);
        // A null widget gives 0, unlike a failed search, which gives -1.
        QCOMPARE(NadjiUListi(nullptr, text, start), 0);
    }

    void fitColumnsAndSelectedBookmarks()
    {
        RecordsetPtr rs = codes({{QStringLiteral("001"), QStringLiteral("Vrlo dugačak naziv opštine za kolonu"), true, 1},
                                 {QStringLiteral("002"), QStringLiteral("B"), false, 2},
                                 {QStringLiteral("003"), QStringLiteral("C"), false, 3}});
        kovra::datagrid::DataGrid empty;
        PrilagodiKolone(&empty);   // no data source: nothing happens
        kovra::datagrid::DataGrid g;
        kovra::datagrid::bindRecordset(&g, rs);
        // Starts every column far too narrow, so the widths checked below can come only from
        // PrilagodiKolone.
        for (int c = 0; c < g.columnCount(); ++c)
            g.column(c)->setWidth(5);
        PrilagodiKolone(&g);
        const QFontMetrics fm(g.font());
        // Strictly greater, because the column needs some room beside the text itself.
        QVERIFY(g.column(1)->width() > fm.horizontalAdvance(QStringLiteral("Vrlo dugačak naziv opštine za kolonu")));
        // The codes have three characters, so here it is the heading that sets the least width.
        QVERIFY(g.column(0)->width() >= fm.horizontalAdvance(QStringLiteral("Sifra")));
        QVERIFY(g.column(0)->width() < g.column(1)->width());

        // Clears the selection explicitly, so the empty result does not depend on what binding the
        // recordset has selected.
        g.clearSelectedRows();
        QVERIFY(OznaceniRedovi(rs.get(), &g).isEmpty());
        g.selectRows({0, 2});
        const auto b = OznaceniRedovi(rs.get(), &g);
        QCOMPARE(b.size(), 2);
        // The bookmarks come in row order, so b.at(1) is the third row. Going to it first and then
        // back to the first row shows that a bookmark works from any position.
        rs->setBookmark(b.at(1));
        QCOMPARE(rs->value(QStringLiteral("Sifra")).toString(), QStringLiteral("003"));
        rs->setBookmark(b.at(0));
        QCOMPARE(rs->value(QStringLiteral("Sifra")).toString(), QStringLiteral("001"));
    }

    // Of many rows only a few texts are laid out; the column still comes out
    // exactly as wide as its widest text needs, whichever row holds it: a
    // long narrow text against a short wide one, kerned pairs, accented and
    // combining letters, Cyrillic, in a plain, a bold and a large font.
    void fitColumnsMeasuresTheWidest_data()
    {
        QTest::addColumn<QStringList>("tekstovi");
        QTest::addColumn<int>("tacka");
        QTest::addColumn<bool>("bold");
        const QStringList imena{QStringLiteral("iiiiiiiiiiiiiiiiiiiiii"), QStringLiteral("WMWMWMW"),
                                QStringLiteral("AVATAR Tovarović"),       QStringLiteral("Đurđević Šćepan"),
                                QStringLiteral("Ljiljana Njegoš"),        QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"),
                                QStringLiteral("Жељко Ђурђевић"),         QStringLiteral("1111111111111"),
                                QStringLiteral("0000000000000"),          QStringLiteral("Ana")};
        // Ten names in two fonts give twenty rows. The label gives the number of the inserted
        // name, which need not be the widest text (number 9 is the short "Ana"), since the test
        // works out the greatest width itself.
        for (int i = 0; i < imena.size(); ++i) {
            // The widest text at the start, in the middle and at the end of many.
            QStringList t;
            // Fills 3000 rows with beginnings of the names, 1 to 9 characters long. For i = 1 and
            // r = 3 the text is the first 4 characters of the name at index 4. A cut may also fall
            // between a letter and its combining accent.
            for (int r = 0; r < 3000; ++r)
                t << imena.at((r + i) % imena.size()).left(1 + r % 9);
            // The full name goes in at row i * 300, from row 0 for the first name to row 2700 for
            // the last.
            t.insert(i * 300, imena.at(i));
            QTest::newRow(qPrintable(QStringLiteral("widest %1, plain").arg(i))) << t << 0 << false;
            QTest::newRow(qPrintable(QStringLiteral("widest %1, bold 14").arg(i))) << t << 14 << true;
        }
    }
    void fitColumnsMeasuresTheWidest()
    {
        QFETCH(QStringList, tekstovi);
        QFETCH(int, tacka);
        QFETCH(bool, bold);
        // The texts go into Naziv, which is column 1 of the grid; the other fields are only there
        // to complete the row.
        QList<std::tuple<QString, QString, bool, int>> redovi;
        for (int r = 0; r < tekstovi.size(); ++r)
            redovi.append({QStringLiteral("1"), tekstovi.at(r), false, r});
        RecordsetPtr rs = codes(redovi);
        kovra::datagrid::DataGrid g;
        QFont f = g.font();
        // A size of 0 keeps the size the grid came with.
        if (tacka > 0)
            f.setPointSize(tacka);
        f.setBold(bold);
        // The font has to be set before the columns are fitted, as the width of a text depends on
        // it.
        g.setFont(f);
        kovra::datagrid::bindRecordset(&g, rs);
        PrilagodiKolone(&g);
        // The slow but sure way: every one of the 3001 texts is measured and the greatest width
        // kept. PrilagodiKolone must reach exactly the same number, so a skipped text that was
        // wider by one pixel would fail the test.
        int treba = 0;
        for (const QString &t : std::as_const(tekstovi))
            treba = std::max(treba, sirinaKolone(g.column(1), t));
        QCOMPARE(g.column(1)->width(), treba);
    }

    void fontSettings()
    {
        kovra::datagrid::DataGrid a, b;
        a.setObjectName(QStringLiteral("grdA"));
        b.setObjectName(QStringLiteral("grdB"));
        const QFont designed = b.font();
        // No saved font and none current: the grid keeps its font, defaults are written.
        IzborFonta(&b, false);
        QCOMPARE(b.font(), designed);
        QCOMPARE(get(QStringLiteral("Font grdB"), QStringLiteral("FontSize")), QStringLiteral("9"));
        // Bold is saved as a number in text form: 0 for no and -1 for yes.
        QCOMPARE(get(QStringLiteral("Font grdB"), QStringLiteral("FontBold")), QStringLiteral("0"));
        // A saved size of 10.5 comes back as a whole number (halves to even), bold -1.
        put(QStringLiteral("Font grdA"), QStringLiteral("FontName"), QStringLiteral("DejaVu Serif"));
        put(QStringLiteral("Font grdA"), QStringLiteral("FontSize"), QStringLiteral("10.5"));
        put(QStringLiteral("Font grdA"), QStringLiteral("FontBold"), QStringLiteral("-1"));
        IzborFonta(&a, false);
        QCOMPARE(a.font().family(), QStringLiteral("DejaVu Serif"));
        // 10.5 lies halfway between 10 and 11 and goes to the even 10. The current font takes the
        // rounded size too.
        QCOMPARE(a.font().pointSizeF(), 10.0);
        QVERIFY(a.font().bold());
        QCOMPARE(tekuciFont().velicina, 10.0);
        // A grid without a saved name after another grid's font became current takes that font.
        kovra::datagrid::DataGrid c;
        c.setObjectName(QStringLiteral("grdC"));
        IzborFonta(&c, false);
        QCOMPARE(c.font().family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(get(QStringLiteral("Font grdC"), QStringLiteral("FontName")), QStringLiteral("DejaVu Serif"));
        // The size is 10 and not 10.5: grdC got it from the current font, already rounded, and not
        // from the saved section of grdA.
        QCOMPARE(get(QStringLiteral("Font grdC"), QStringLiteral("FontSize")), QStringLiteral("10"));
        QCOMPARE(get(QStringLiteral("Font grdC"), QStringLiteral("FontBold")), QStringLiteral("-1"));
        // Empty section is "Opsti".
        FontPodesavanja(true, QString());
        QCOMPARE(get(QStringLiteral("Opsti"), QStringLiteral("FontName")), QStringLiteral("DejaVu Serif"));
    }

    void chooseFont()
    {
        kovra::datagrid::DataGrid g;
        g.setObjectName(QStringLiteral("grid"));
        // Sets a known font that differs from the chosen one in family, size and weight, so the
        // checks can tell the two apart.
        QFont start = g.font();
        start.setFamily(QStringLiteral("DejaVu Sans"));
        start.setPointSize(11);
        start.setBold(false);
        g.setFont(start);
        QFont seen;
        // Takes the place of the font dialog. It notes the font it was offered, which must be the
        // grid's own, and returns the choice.
        setDijalogFonta([&](const QFont &f) -> std::optional<QFont> {
            seen = f;
            QFont n(QStringLiteral("DejaVu Sans Mono"));
            n.setPointSizeF(12.5);
            n.setBold(true);
            return n;
        });
        IzborFonta(&g, true);
        QCOMPARE(seen.family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(g.font().family(), QStringLiteral("DejaVu Sans Mono"));
        QVERIFY(g.font().bold());
        QCOMPARE(get(QStringLiteral("Font grid"), QStringLiteral("FontName")), QStringLiteral("DejaVu Sans Mono"));
        // The chosen size is saved with its half; rounding to a whole number belongs to reading a
        // saved font, as fontSettings shows.
        QCOMPARE(get(QStringLiteral("Font grid"), QStringLiteral("FontSize")), QStringLiteral("12.5"));
        QCOMPARE(get(QStringLiteral("Font grid"), QStringLiteral("FontBold")), QStringLiteral("-1"));
        // Closed without a choice: the grid's font stays and is saved.
        kovra::datagrid::DataGrid h;
        h.setObjectName(QStringLiteral("grdH"));
        h.setFont(start);
        // An empty optional stands for a dialog closed without a choice.
        setDijalogFonta([](const QFont &) { return std::optional<QFont>(); });
        IzborFonta(&h, true);
        QCOMPARE(h.font().family(), QStringLiteral("DejaVu Sans"));
        // The section for grdH is written all the same, with the grid's own values, although the
        // font chosen for the other grid was the last one in use.
        QCOMPARE(get(QStringLiteral("Font grdH"), QStringLiteral("FontName")), QStringLiteral("DejaVu Sans"));
        QCOMPARE(get(QStringLiteral("Font grdH"), QStringLiteral("FontSize")), QStringLiteral("11"));
        QCOMPARE(get(QStringLiteral("Font grdH"), QStringLiteral("FontBold")), QStringLiteral("0"));
    }
};

QTEST_MAIN(TestListUtil)
#include "tst_listutil.moc"
