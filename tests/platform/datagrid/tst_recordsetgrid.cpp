// The data grid bound to a recordset (a detached one: rows in memory): the
// model under QAbstractItemModelTester while the recordset filters, sorts,
// adds and deletes; the current row following the recordset both ways;
// amounts exact; deleting and adding through the recordset; 10,000 rows.

#include "platform/datagrid/DataGrid.h"
#include "platform/datagrid/RecordsetBinding.h"
#include "platform/db/Command.h"
#include "platform/db/Recordset.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

using kovra::Value;
using kovra::datagrid::DataGrid;
using kovra::db::Recordset;
using kovra::db::RecordsetPtr;
namespace AdoType = kovra::db::AdoType;

namespace {

// definedSize stays 0 for the fields given no length, Currency and Double; the two text fields
// pass theirs.
kovra::db::FieldInfo field(const QString &name, int type, int size = 0)
{
    kovra::db::FieldInfo f;
    f.name = name;
    f.type = type;
    f.definedSize = size;
    return f;
}

// Each value is computed from the row number, so a test can work out what a row holds: row 6 is
// Sifra 0006, Ime Ana6, Iznos 1.0050 + 6 * 1.2345 = 8.4120 and Sati 0, since 6 % 3 is 0.
RecordsetPtr makeRs(int rows)
{
    QList<kovra::db::FieldInfo> f;
    f << field(QStringLiteral("Sifra"), AdoType::VarWChar, 4) << field(QStringLiteral("Ime"), AdoType::VarWChar, 30)
      << field(QStringLiteral("Iznos"), AdoType::Currency) << field(QStringLiteral("Sati"), AdoType::Double);
    RecordsetPtr rs = Recordset::createDetached(f);
    const char *names[] = {"Petrović", "Ana", "Marko", "Jovana", "Đorđe"};
    for (int r = 0; r < rows; ++r) {
        rs->addNew();
        // Padding to four digits makes text order equal number order and fills the field's size of
        // 4; 10,000 rows (0000 to 9999) is the most that keeps both.
        rs->setValue(0, Value(QStringLiteral("%1").arg(r, 4, 10, QLatin1Char('0'))));
        rs->setValue(1, Value(QString::fromUtf8(names[r % 5]) + QString::number(r)));
        // fromRaw counts ten-thousandths, so 10050 is 1.0050. The remainder by 97 makes the
        // amounts repeat from row 97 on.
        rs->setValue(2, Value(kovra::Money::fromRaw(10050 + 12345LL * (r % 97))));   // 1.005 and up: exact cents matter
        rs->setValue(3, Value(8.5 * (r % 3)));
        rs->update();
    }
    rs->moveFirst();
    return rs;
}

} // namespace

// Each test builds its own grid and recordset; only the default locale set in initTestCase is
// shared.
class TestRecordsetGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected texts, such as 1.234,56, use a comma for decimals and a dot for thousands.
    // QLocale::setDefault reaches only QLocale objects made afterwards, so it comes before the
    // first grid.
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("sr_Latn_ME"))); }
    void modelFollowsRecordset();
    void positionBothWays();
    void amountsExactAndEditable();
    void deleteAndAddThroughRecordset();
    void tenThousandRowsSortAndScroll();
};

void TestRecordsetGrid::modelFollowsRecordset()
{
    DataGrid g;
    RecordsetPtr rs = makeRs(20);
    kovra::datagrid::bindRecordset(&g, rs);
    // The tester listens to the model's signals from here on and reports a broken rule as a test
    // failure, so the steps below are checked beyond their row counts.
    QAbstractItemModelTester tester(g.gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(g.columnCount(), 4);
    QCOMPARE(g.rowCount(), 20);
    rs->setFilter(QStringLiteral("Ime Like 'Ana%'"));
    // Rows 1, 6, 11 and 16 of the 20 hold Ana.
    QCOMPARE(g.rowCount(), 4);
    rs->setSort(QStringLiteral("Ime DESC"));
    QCOMPARE(g.cellText(0, 1), QStringLiteral("Ana6"));   // texts compare as texts: Ana6 > Ana16
    rs->clearFilter();
    QCOMPARE(g.rowCount(), 20);
    // The grid's rowCount() leaves out the new-row line: 20 records less the deleted one give 19.
    g.setAllowAddNew(true);
    rs->moveFirst();
    rs->deleteCurrent();
    QCOMPARE(g.rowCount(), 19);
    QCOMPARE(kovra::datagrid::boundRecordset(&g), rs);
    kovra::datagrid::bindRecordset(&g, nullptr);
    QVERIFY(!kovra::datagrid::boundRecordset(&g));
    QCOMPARE(g.rowCount(), 0);
}

void TestRecordsetGrid::positionBothWays()
{
    DataGrid g;
    RecordsetPtr rs = makeRs(30);
    kovra::datagrid::bindRecordset(&g, rs);
    // Recordset positions count from 1 and grid rows from 0, so position 12 is row 11.
    rs->setAbsolutePosition(12);
    QCOMPARE(g.currentRow(), 11);
    g.setCurrentRow(25);
    QCOMPARE(rs->value(QStringLiteral("Sifra")).toString(), QStringLiteral("0025"));
    // The start bookmark matters: the current record is 0025, and a forward search from there
    // would not meet 0003.
    QVERIFY(rs->find(QStringLiteral("Sifra = '0003'"), 0, kovra::db::SearchDirection::Forward, rs->bookmarkAt(0)));
    QCOMPARE(g.currentRow(), 3);
    QCOMPARE(g.bookmark().value<kovra::db::Bookmark>(), rs->bookmark());
}

void TestRecordsetGrid::amountsExactAndEditable()
{
    DataGrid g;
    RecordsetPtr rs = makeRs(3);
    // Columns added before binding set the grid's own order: Iznos is column 0 here, though it is
    // field 2 of the recordset.
    g.addColumn(QStringLiteral("Iznos"), QStringLiteral("Iznos"))->setNumberFormat(QStringLiteral("#,##0.00"));
    g.addColumn(QStringLiteral("Sati"), QStringLiteral("Sati"));
    kovra::datagrid::bindRecordset(&g, rs);
    // 1.0050 rounds to 1,01: the amount is formatted from its exact value.
    QCOMPARE(g.cellText(0, 0), QStringLiteral("1,01"));
    QCOMPARE(g.cellValue(0, 0).toDouble(), 1.005);
    QCOMPARE(g.cellText(2, 0), QStringLiteral("3,47"));     // 3.4740
    auto *gm = g.gridModel();
    QVERIFY(gm->setData(gm->index(1, 1), QStringLiteral("7,25")));
    // rs->value() reads the current record, so model row 1 is made current, as position 2, before
    // comparing.
    rs->setAbsolutePosition(2);
    QCOMPARE(rs->value(QStringLiteral("Sati")).toDouble(), 7.25);
    QVERIFY(gm->setData(gm->index(1, 0), QStringLiteral("1.234,56")));
    // 1234.56 in ten-thousandths is 12345600.
    QCOMPARE(rs->value(QStringLiteral("Iznos")).toMoney(), kovra::Money::fromRaw(12345600));
    QCOMPARE(g.cellText(1, 0), QStringLiteral("1.234,56"));
}

void TestRecordsetGrid::deleteAndAddThroughRecordset()
{
    DataGrid g;
    // Answers true to whatever the grid asks, so that deleting does not wait for a user.
    g.setMessageHandler([](QWidget *, DataGrid::MessageKind, const QString &) { return true; });
    RecordsetPtr rs = makeRs(5);
    kovra::datagrid::bindRecordset(&g, rs);
    g.setAllowDelete(true);
    g.resize(500, 200);
    g.show();
    // The view needs a window on screen before it can take the focus and the Delete key.
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    g.splitView(0)->setFocus();
    g.selectRows({1, 3});
    QTest::keyClick(g.splitView(0), Qt::Key_Delete);
    QCOMPARE(rs->recordCount(), 3);
    rs->moveFirst();
    QStringList left;
    while (!rs->eof()) {
        left << rs->value(QStringLiteral("Sifra")).toString();
        rs->moveNext();
    }
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(left, (QStringList{"0000", "0002", "0004"}));
    // Typing into the new-row line adds a record.
    g.setAllowAddNew(true);
    auto *gm = g.gridModel();
    // Unlike the grid's rowCount(), the model's includes the new-row line: 3 records and that
    // line, which is therefore row 3.
    QCOMPARE(gm->rowCount(), 4);
    QVERIFY(gm->setData(gm->index(3, 0), QStringLiteral("0099")));
    rs->update();
    QCOMPARE(rs->recordCount(), 4);
    QCOMPARE(g.cellText(3, 0), QStringLiteral("0099"));
}

void TestRecordsetGrid::tenThousandRowsSortAndScroll()
{
    RecordsetPtr rs = makeRs(10000);
    DataGrid g;
    kovra::datagrid::bindRecordset(&g, rs);
    g.holdFields();
    g.column(2)->setNumberFormat(QStringLiteral("#,##0.00"));
    g.setSplits({{QString(), {0, 1}, true, false, 2}, {QString(), {1, 2, 3}, false, true, 0}});
    g.setColumnFooters(true);
    g.setFilterBar(true);
    g.resize(900, 600);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QElapsedTimer t;
    t.start();
    // The highest amount is shared by 103 records (0096, 0193 and so on), so Sifra decides which
    // comes first.
    rs->setSort(QStringLiteral("Iznos DESC, Sifra"));
    // Pending events and a synchronous repaint() run before the clock is read, so the time covers
    // drawing as well as sorting.
    QApplication::processEvents();
    g.splitView(1)->viewport()->repaint();
    const qint64 sorted = t.elapsed();
    t.restart();
    for (int k = 0; k < 20; ++k) {
        // Goes from 0 to 9500 in steps of 500; both splits are repainted at each stop, so the time
        // covers the whole width.
        g.splitView(1)->verticalScrollBar()->setValue(k * 500);
        g.splitView(0)->viewport()->repaint();
        g.splitView(1)->viewport()->repaint();
    }
    const qint64 scrolled = t.elapsed();
    qInfo("10000 recordset rows: sort+paint %lld ms, 20 scroll+paint %lld ms", sorted, scrolled);
    QVERIFY2(sorted < 1500, "sorting 10,000 rows is slow");
    QVERIFY2(scrolled < 1500, "scrolling 10,000 rows is slow");
    QCOMPARE(g.cellText(0, 2), QStringLiteral("119,52"));      // 1.005 + 96 * 1.2345 = 119.517
}

QTEST_MAIN(TestRecordsetGrid)
#include "tst_recordsetgrid.moc"
