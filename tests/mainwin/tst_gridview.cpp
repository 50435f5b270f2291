// What the clerk reads in the grids: every amount of the run grid and of the
// worker list with two decimals and thousands separators, hours likewise,
// rates with two (or four) decimals; yes/no columns as "Da"/"Ne"; and the
// keyboard in the run grid after a click on a worker's name, with the table
// commands on its right-click menu; the name column wide enough for the run's
// longest name; its 67 columns laid out once, as one by one. Both engines.

#include "PayrollFixture.h"
#include "PayrollSetup.h"
#include "TestDb.h"

#include "grid/GridState.h"
#include "grid/clsGrid.h"
#include "mainwin/MainWindow.h"
#include "mainwin/RunLines.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "registry/FrmRadnici.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QHeaderView>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <QtTest>

using namespace kovra;

namespace {

enum class Oblik { Iznos, Sati, Stopa };

// "1.234,56", "-12,00": grouped by threes, a decimal comma, two decimals.
const QRegularExpression kIznos(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})*,\\d{2}$"));
// "10,00", "0,1250": no grouping, two or four decimals.
const QRegularExpression kStopa(QStringLiteral("^-?\\d+,\\d{2}(\\d{2})?$"));

double procitaj(QString t)
{
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t.toDouble();
}

// Checks every row of one grid column; a fault names the column and the row.
QString proveriKolonu(datagrid::DataGrid *g, int c, Oblik oblik, bool *grupisano)
{
    for (int r = 0; r < g->rowCount(); ++r) {
        const QVariant v = g->cellValue(r, c);
        if (!v.isValid() || v.isNull())
            continue;
        const QString t = g->cellText(r, c);
        const QRegularExpression &re = oblik == Oblik::Stopa ? kStopa : kIznos;
        const QString gde = QStringLiteral("%1 (red %2): \"%3\"").arg(g->column(c)->caption()).arg(r).arg(t);
        if (!re.match(t).hasMatch())
            return gde;
        if (std::fabs(procitaj(t) - v.toDouble()) > 0.005 + 1e-9)
            return gde + QStringLiteral(" a vrijednost je %1").arg(v.toDouble());
        if (t.contains(QLatin1Char('.')))
            *grupisano = true;
    }
    return {};
}

std::optional<Oblik> oblikKolone(const db::TableDef *t, const QString &polje)
{
    const db::ColumnDef *cd = t ? t->column(polje) : nullptr;
    if (!cd)
        return std::nullopt;
    switch (cd->type) {
    case db::ColType::Money: return Oblik::Iznos;
    case db::ColType::Hours: return Oblik::Sati;
    case db::ColType::Rate: return Oblik::Stopa;
    default: return std::nullopt;
    }
}


// The run grid's layout as the clerk sees it: per column its caption, width
// and format; per split the header's height, the record selectors, the
// split's width and the columns shown in order with their widths.
QStringList rasporedGrida(datagrid::DataGrid &g)
{
    QStringList out;
    for (int c = 0; c < g.columnCount(); ++c)
        out << QStringLiteral("%1 \"%2\" (%3, %4) %5 px")
                   .arg(c)
                   .arg(g.column(c)->caption(), g.column(c)->dataField(), g.column(c)->numberFormat())
                   .arg(g.column(c)->width());
    for (int s = 0; s < g.splitCount(); ++s) {
        QTableView *v = g.splitView(s);
        QHeaderView *h = v->horizontalHeader();
        QString split = QStringLiteral("split %1 \"%2\": header %3 px, selectors %4, width %5..%6:")
                            .arg(s)
                            .arg(g.splits().value(s).caption)
                            .arg(h->sizeHint().height())
                            .arg(!v->verticalHeader()->isHidden())
                            .arg(v->parentWidget()->minimumWidth())
                            .arg(v->parentWidget()->maximumWidth());
        for (int i = 0; i < h->count(); ++i)
            if (!v->isColumnHidden(h->logicalIndex(i)))
                split += QStringLiteral(" %1=%2").arg(h->logicalIndex(i)).arg(v->columnWidth(h->logicalIndex(i)));
        out << split;
    }
    return out;
}

} // namespace

class TstGridView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::pocetakSlucaja(); }
    void cleanup() { test::krajSlucaja(); }
    void runGridFormats_data() { test::addEngineRows(); }
    void runGridFormats();
    void workerListFormats_data() { test::addEngineRows(); }
    void workerListFormats();
    void yesNo_data() { test::addEngineRows(); }
    void yesNo();
    void clickGivesKeyboard();
    void nameColumnFits_data();
    void nameColumnFits();
    void runGridLaidOutOnce();
};

void TstGridView::runGridFormats()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    // Amounts past a thousand in a line, so that grouping shows.
    db->conn().execute("UPDATE Obracun SET Porez = 1234.5, StazIznos = 19.4, Ucinak = 105, "
                       "Fond = 176, StazProcenat = 10, UcinakPr = 12.5 WHERE Radnik = '0001'");
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    auto *g = w.grid();
    QVERIFY(g->rowCount() > 0);
    const db::TableDef *obracun = db::SchemaRegistry::global().table(QStringLiteral("Obracun"));
    QVERIFY(obracun);
    QStringList greske;
    int iznosa = 0;
    bool grupisano = false;
    for (int c = 0; c < g->columnCount(); ++c) {
        const QString polje = g->column(c)->dataField();
        std::optional<Oblik> oblik = oblikKolone(obracun, polje);
        // The net pay without allowances and the tax still to pay are amounts worked out in the query or the grid.
        if (polje == QLatin1String("NetoB") || g->column(c)->caption() == QLatin1String("Porez za uplatu"))
            oblik = Oblik::Iznos;
        if (!oblik)
            continue;
        if (*oblik == Oblik::Iznos)
            ++iznosa;
        const QString g1 = proveriKolonu(g, c, *oblik, &grupisano);
        if (!g1.isEmpty())
            greske << g1;
    }
    QVERIFY2(greske.isEmpty(), qPrintable(greske.join(QLatin1String("; "))));
    QVERIFY(iznosa >= 30);
    QVERIFY(grupisano);
}

void TstGridView::workerListFormats()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db->conn().execute("UPDATE Radnik SET Plata = 1250, CenaKarte = 27 WHERE Radnik = '0001'");
    test::otvoriPlate(*db);
    registry::FrmRadnici f;
    auto *g = f.grid();
    const db::TableDef *radnik = db::SchemaRegistry::global().table(QStringLiteral("Radnik"));
    QStringList greske;
    int iznosa = 0;
    bool grupisano = false;
    for (int c = 0; c < g->columnCount(); ++c) {
        const auto oblik = oblikKolone(radnik, g->column(c)->dataField());
        if (!oblik || !g->column(c)->isVisible())
            continue;
        iznosa += *oblik == Oblik::Iznos;
        const QString g1 = proveriKolonu(g, c, *oblik, &grupisano);
        if (!g1.isEmpty())
            greske << g1;
    }
    QVERIFY2(greske.isEmpty(), qPrintable(greske.join(QLatin1String("; "))));
    QVERIFY(iznosa >= 2);
    QVERIFY(grupisano);
}

void TstGridView::yesNo()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db->conn().execute("UPDATE Radnik SET Aktivan = 0 WHERE Radnik = '0002'");
    auto rs = db::Recordset::create();
    rs->open(QStringLiteral("SELECT Radnik, Aktivan FROM Radnik ORDER BY Radnik"), &db->conn(),
             db::LockType::ReadOnly);
    datagrid::DataGrid g;
    datagrid::bindRecordset(&g, rs);
    const int c = g.columnByField(QStringLiteral("Aktivan"))->index();
    QCOMPARE(g.cellText(0, c), QStringLiteral("Da"));
    QCOMPARE(g.cellText(1, c), QStringLiteral("Ne"));
}

// A click on a worker's name (the frozen split the cursor never lands in)
// puts the keyboard into the grid, so the table commands act on it; the
// right button shows them.
void TstGridView::clickGivesKeyboard()
{
    auto db = test::PayrollFixture::create(test::Engine::Sqlite);
    test::otvoriPlate(*db);
    grid::resetState();
    mainwin::FrmMain w;
    w.ucitaj();
    w.resize(1200, 600);
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.txtObr(0)->setFocus();
    QTRY_VERIFY(w.txtObr(0)->hasFocus());
    // The table commands are on the run's lines from the start.
    QVERIFY(grid::state().AktivniGrid);
    QCOMPARE(grid::state().AktivniGrid->grdTabela(), w.grid());

    QTableView *imena = w.grid()->splitView(0);
    const QRect red = imena->visualRect(imena->model()->index(2, 2));
    QVERIFY(red.isValid());
    QTest::mouseClick(imena->viewport(), Qt::LeftButton, {}, red.center());
    QTRY_VERIFY(grid::state().AktivniGrid);
    QCOMPARE(grid::state().AktivniGrid->grdTabela(), w.grid());
    QVERIFY(w.grid()->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(w.grid()->currentRow(), 2);

    // The right button: the "Tabela" commands as a menu at the pointer.
    QTest::mouseClick(imena->viewport(), Qt::RightButton, {}, red.center());
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *meni = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QStringList natpisi;
    for (QAction *a : meni->actions())
        natpisi << a->text();
    QVERIFY2(natpisi.contains(QStringLiteral("Excel")), qPrintable(natpisi.join(QLatin1Char('|'))));
    meni->close();
}

// The run grid's name column shows the longest name of the run whole, up
// to 52 average letters, and is never narrower than its 26; the main window
// still fits a 1366 pixels wide screen.
void TstGridView::nameColumnFits_data()
{
    QTest::addColumn<test::Engine>("engine");
    QTest::addColumn<QString>("prezime");
    QTest::addColumn<QString>("ime");
    QTest::addColumn<QString>("sirina");   // "cijelo": the name whole; "osnovna": 26 letters; "najvise": 52
    QTest::addColumn<QString>("uz");       // another worker's name, of more but narrower letters
    for (test::Engine e : test::engines()) {
        test::newEngineRow("wide letters beside a longer narrow name", e)
            << QStringLiteral("MIĆOVIĆ-ŠĆEPANOVIĆ") << QStringLiteral("MMMM") << QStringLiteral("cijelo")
            << QStringLiteral("Illijilli-Tilitili Iljilija Lili");
        test::newEngineRow("short names", e) << QStringLiteral("Ivić") << QStringLiteral("Ana") << QStringLiteral("osnovna") << QString();
        test::newEngineRow("double surname", e)
            << QStringLiteral("Radovanovic-Scekic") << QStringLiteral("Milica") << QStringLiteral("cijelo") << QString();
        test::newEngineRow("double surname, Montenegrin letters", e)
            << QStringLiteral("Radovanović-Šćekić") << QStringLiteral("Đurđina Milica") << QStringLiteral("cijelo") << QString();
        test::newEngineRow("longest name in capitals", e) << QStringLiteral("VUKOTIĆ-RADOVANOVIĆ")
                                                          << QStringLiteral("ALEKSANDRA MIRA") << QStringLiteral("cijelo") << QString();
        test::newEngineRow("past the cap", e) << QStringLiteral("WWWWWWWWWWWWWWWWWWWW")
                                              << QStringLiteral("MMMMMMMMMMMMMMM") << QStringLiteral("najvise") << QString();
    }
}

void TstGridView::nameColumnFits()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, prezime);
    QFETCH(QString, ime);
    QFETCH(QString, sirina);
    QFETCH(QString, uz);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db->conn().execute("UPDATE Radnik SET Prezime = ?, Ime = ? WHERE Radnik = '0002'", {prezime, ime});
    if (!uz.isEmpty())
        db->conn().execute("UPDATE Radnik SET Prezime = ?, Ime = ? WHERE Radnik = '0003'",
                           {uz.section(QLatin1Char(' '), 0, 0), uz.section(QLatin1Char(' '), 1)});
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    datagrid::DataGrid *g = w.grid();
    const datagrid::DataGridColumn *k = g->column(2);
    QCOMPARE(k->caption(), QStringLiteral("Ime Radnika"));
    const QString puno = prezime + QLatin1Char(' ') + ime;
    int red = -1;
    for (int r = 0; r < g->rowCount(); ++r)
        if (g->cellText(r, 2) == puno)
            red = r;
    QVERIFY2(red >= 0, qPrintable(puno));
    const QFontMetrics fm(k->font());
    const int prosjek = fm.averageCharWidth();
    QTableView *pogled = g->splitView(0);
    // The room a cell gives its text: the style's margin on each side and the grid line.
    const int okvir = 2 * (pogled->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, pogled) + 1) + 1;
    const bool cijelo = fm.elidedText(puno, Qt::ElideRight, k->width() - okvir) == puno;
    const QString opis = QStringLiteral("%1: %2 px, %3 px an average letter").arg(puno).arg(k->width()).arg(prosjek);
    if (sirina == QLatin1String("osnovna")) {
        QCOMPARE(k->width(), prosjek * 26);
        QVERIFY2(cijelo, qPrintable(opis));
    } else if (sirina == QLatin1String("cijelo")) {
        QVERIFY2(cijelo, qPrintable(opis));
        QVERIFY2(k->width() >= prosjek * 26 && k->width() <= prosjek * 52, qPrintable(opis));
    } else {
        QCOMPARE(k->width(), prosjek * 52);
    }
    // The split of the worker's columns grows with it; on a screen 1366
    // pixels wide (wider than the one the tests run on) the window still
    // fits, and the figures beside it keep a third of it.
    w.resize(1366, 740);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY2(w.minimumSizeHint().width() <= 1366, qPrintable(QString::number(w.minimumSizeHint().width())));
    QVERIFY2(pogled->width() >= k->width(), qPrintable(opis));
    const int osimBrojki = w.width() - g->splitView(1)->width();
    QVERIFY2(1366 - osimBrojki >= 1366 / 3, qPrintable(QString::number(osimBrojki)));
}

// The run grid's 67 columns are laid out once, not once per column added,
// and exactly as the same columns added one by one are.
void TstGridView::runGridLaidOutOnce()
{
    datagrid::DataGrid odjednom;
    QSignalSpy resetovanja(odjednom.gridModel(), &QAbstractItemModel::modelReset);
    mainwin::postaviKoloneStavki(&odjednom);
    QCOMPARE(odjednom.columnCount(), 67);
    // One reset of the grid's model for all the columns, not one a column.
    QCOMPARE(resetovanja.count(), 1);

    // The same columns, formats, widths and splits, one change at a time.
    datagrid::DataGrid jedanPoJedan;
    jedanPoJedan.clearColumns();
    for (int c = 0; c < odjednom.columnCount(); ++c)
        jedanPoJedan.addColumn(odjednom.column(c)->caption(), odjednom.column(c)->dataField())
            ->setNumberFormat(odjednom.column(c)->numberFormat());
    jedanPoJedan.column(2)->setWidth(QFontMetrics(jedanPoJedan.column(2)->font()).averageCharWidth() * 26);
    jedanPoJedan.holdFields();
    jedanPoJedan.setHeadLines(3);
    jedanPoJedan.setRecordSelectors(true);
    jedanPoJedan.setSplits(odjednom.splits());
    const QStringList ocekivano = rasporedGrida(jedanPoJedan);
    QCOMPARE(rasporedGrida(odjednom), ocekivano);
    // The layout is there: the worker's split shows its five columns, the
    // figures' split its own, the long captions on more than one line.
    QCOMPARE(odjednom.splitCount(), 2);
    QCOMPARE(odjednom.splitView(0)->horizontalHeader()->count() - odjednom.splitView(0)->horizontalHeader()->hiddenSectionCount(), 5);
    QVERIFY(odjednom.splitView(1)->isColumnHidden(2) && !odjednom.splitView(1)->isColumnHidden(5));
    QVERIFY(odjednom.splitView(1)->horizontalHeader()->sizeHint().height()
            >= 3 * odjednom.splitView(1)->horizontalHeader()->fontMetrics().lineSpacing());
}

QTEST_MAIN(TstGridView)
#include "tst_gridview.moc"
