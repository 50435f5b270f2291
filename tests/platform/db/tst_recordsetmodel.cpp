// The table model over a recordset, checked by Qt's model tester through
// every kind of change the recordset makes: filter, sort, add, delete,
// cancel, requery, edits through the model and through a clone.

#include "recordset_fixture.h"
#include "platform/db/Command.h"
#include "platform/db/RecordsetModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace kovra;
using namespace kovra::db;
using kovra::test::Engine;
using kovra::test::TestDb;

// Drives a recordset through its changes while a RecordsetModel shows it, and compares the model's
// counts, signals, cells and flags with what the recordset should now hold. A model tester is
// attached before the recordset is set, so it also watches the model being filled. The editing
// test goes the other way, from setData through the recordset to the table, and reads the stored
// value back with a separate query helper. Those two tests run for the engine rows of the fixture,
// while the test of roles and flags uses SQLite alone.
class TstRecordsetModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void changesKeepTheModelConsistent_data() { kovra::test::addEngineRows(); }
    void changesKeepTheModelConsistent();
    void editingThroughTheModel_data() { kovra::test::addEngineRows(); }
    void editingThroughTheModel();
    void rolesAndFlags();
};

void TstRecordsetModel::changesKeepTheModelConsistent()
{
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = Recordset::create();
    // Batch locking holds the changes back until a batch is sent. None is sent here, which is what
    // lets cancelBatch undo them all later.
    rs->open(QStringLiteral("SELECT * FROM RsOsoba ORDER BY Sifra"), &c, LockType::BatchOptimistic);
    RecordsetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRecordset(rs);
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.columnCount(), 12);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Prezime"));

    rs->setFilter(QStringLiteral("Aktivan = 1"));
    QCOMPARE(model.rowCount(), 3);
    rs->setSort(QStringLiteral("Prezime DESC"));
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Šćepanović"));
    // The spies are made after the filter and sort, so their counts start at zero for the row
    // added next.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    rs->addNew();
    QCOMPARE(inserted.count(), 1);
    // The row being added shows at once, though Aktivan has not been set on it and the filter asks
    // for 1.
    QCOMPARE(model.rowCount(), 4);
    rs->setValue(QStringLiteral("Sifra"), 6);
    rs->cancelUpdate();
    // Cancelling takes the new row out with one rowsRemoved signal, not with a reset of the model.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model.rowCount(), 3);
    rs->moveFirst();
    rs->moveNext();
    rs->deleteCurrent();
    QCOMPARE(model.rowCount(), 2);
    // A clone's changes reach the model of the original.
    RecordsetPtr cl = rs->clone();
    // Four is the five rows read less the one just deleted: the clone sees the original's unsaved
    // deletion.
    QCOMPARE(cl->recordCount(), 4);   // a clone starts without the original's filter
    QVERIFY(cl->find(QStringLiteral("Sifra = 3")));
    cl->deleteCurrent();
    // Row 3 is one of the two rows the original still shows, so deleting it in the clone brings
    // the model from 2 to 1.
    QCOMPARE(model.rowCount(), 1);
    cl->addNew();
    cl->setValue(QStringLiteral("Sifra"), 7);
    cl->setValue(QStringLiteral("Aktivan"), true);
    cl->update();
    // The row added in the clone has Aktivan set, so it passes the original's filter and is shown
    // there.
    QCOMPARE(model.rowCount(), 2);
    rs->cancelBatch();
    // Row 7 goes and the two deleted rows come back: 2 - 1 + 2 = 3.
    QCOMPARE(model.rowCount(), 3);
    rs->clearFilter();
    QCOMPARE(model.rowCount(), 5);
    rs->requery();
    // Still five after reading the table again, since none of the batch's changes were written to
    // it.
    QCOMPARE(model.rowCount(), 5);
    rs->close();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
}

void TstRecordsetModel::editingThroughTheModel()
{
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    RecordsetPtr rs = Recordset::create();
    // The computed column follows the table's twelve columns, so its index is 12. Rows are in
    // order of Sifra, so model row 1 is Sifra 2.
    rs->open(QStringLiteral("SELECT o.*, o.Iznos * 2 AS Dvostruko FROM RsOsoba o ORDER BY o.Sifra"), &c,
             LockType::Optimistic);
    RecordsetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRecordset(rs);
    const int iznos = rs->fieldIndex(QStringLiteral("Iznos"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Typed in the user's decimal form, saved at once, the computed column read back.
    QVERIFY(model.setData(model.index(1, iznos), QStringLiteral("150,25")));
    // The raw amount counts ten-thousandths: 150.25 is 1502500, and the doubled column must then
    // read 3005000.
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Iznos"), 2).toMoney(), Money::fromRaw(1502500));
    QCOMPARE(model.index(1, 12).data(RecordsetModel::ValueRole).value<Value>().toMoney(), Money::fromRaw(3005000));
    QVERIFY(changed.count() >= 1);
    // An empty cell is Null.
    QVERIFY(model.setData(model.index(2, iznos), QString()));
    QVERIFY(rsfix::dbValue(c, QStringLiteral("Iznos"), 3).isNull());
    // A value that is not an amount is refused and changes nothing.
    QVERIFY(!model.setData(model.index(0, iznos), QStringLiteral("dvesta")));
    QVERIFY(!model.lastError().isEmpty());
    // Row 0 still has 1234.50 in the table, so the refused text never reached it.
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Iznos"), 1).toMoney(), Money::fromRaw(12345000));
    // A save that fails (the row is gone) is refused; the cell keeps its value.
    c.execute(QStringLiteral("DELETE FROM RsOsoba WHERE Sifra = 4"));
    // Made only now, so the refusal of "dvesta" above is not counted and exactly one error must
    // come from the failed save.
    QSignalSpy errors(&model, &RecordsetModel::errorOccurred);
    QVERIFY(!model.setData(model.index(3, iznos), Value(Money::fromUnits(1)).toVariant()));
    QCOMPARE(errors.count(), 1);
    // The cell is back at 99.99, although the recordset still shows a row that the table no longer
    // has.
    QCOMPARE(model.index(3, iznos).data(RecordsetModel::ValueRole).value<Value>().toMoney(), Money::fromRaw(999900));
    // The failed edit must not stay pending, or the edits that follow would start on top of it.
    QCOMPARE(rs->editMode(), EditMode::None);
    // Yes/no through the check state.
    const int aktivan = rs->fieldIndex(QStringLiteral("Aktivan"));
    QVERIFY(model.flags(model.index(0, aktivan)) & Qt::ItemIsUserCheckable);
    QVERIFY(model.setData(model.index(1, aktivan), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(rsfix::dbValue(c, QStringLiteral("Aktivan"), 2).toInt(), 1LL);
    // The computed column is not editable.
    QVERIFY(!(model.flags(model.index(0, 12)) & Qt::ItemIsEditable));
    // Called directly, setData does not pass through the flags a view would consult, so it has to
    // refuse the computed column itself.
    QVERIFY(!model.setData(model.index(0, 12), 5));
}

void TstRecordsetModel::rolesAndFlags()
{
    auto db = TestDb::create(Engine::Sqlite);
    Connection &c = db->conn();
    rsfix::createOsoba(c, Engine::Sqlite);
    RecordsetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A model without a recordset is already valid for the tester and has no rows.
    QCOMPARE(model.rowCount(), 0);
    RecordsetPtr rs = c.query(QStringLiteral("SELECT * FROM RsOsoba ORDER BY Sifra"));
    model.setRecordset(rs);
    const QModelIndex money = model.index(0, rs->fieldIndex(QStringLiteral("Iznos")));
    QCOMPARE(money.data().toString(), Money::fromRaw(12345000).formatLocale(2, true));
    QCOMPARE(money.data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
    // The value role gives the typed amount, where the display role gives text formatted with two
    // decimals.
    QCOMPARE(money.data(RecordsetModel::ValueRole).value<Value>(), Value(Money::fromRaw(12345000)));
    QCOMPARE(model.index(0, 5).data().toDate(), QDate(2024, 1, 31));
    // The same day as in row 0, but with a time of day, which the cell must keep.
    QCOMPARE(model.index(3, 5).data().toDateTime(), QDateTime(QDate(2024, 1, 31), QTime(14, 30)));
    QVERIFY(!model.index(4, rs->fieldIndex(QStringLiteral("Iznos"))).data().isValid());   // Null shows nothing
    // The bookmark of a model row is that of the recordset row at the same position, so a view can
    // lead back to the record.
    QCOMPARE(model.index(2, 0).data(RecordsetModel::BookmarkRole).value<Bookmark>(), rs->bookmarkAt(2));
    QCOMPARE(model.index(0, rs->fieldIndex(QStringLiteral("Aktivan"))).data(Qt::CheckStateRole).toInt(),
             int(Qt::Checked));
    // A read-only set gives read-only cells.
    QVERIFY(!(model.flags(money) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(money, 1));
}

QTEST_MAIN(TstRecordsetModel)
#include "tst_recordsetmodel.moc"
