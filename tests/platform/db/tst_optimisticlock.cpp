// Optimistic locking: a row another workstation changed since this set read
// it is never overwritten in silence. The other workstation is a second
// process (this program started with --change) that writes one field of one
// row between this set's reading and its save. A save that changes the same
// field is refused with the clerk's text and the row then shows the other's
// value; a save of another field of the same row goes through (only the
// fields a save changes are compared) and keeps both changes.

#include "TestDb.h"
#include "platform/db/ClerkText.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "recordset_fixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>
#include <cstdio>

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
using kovra::db::LockType;
using kovra::db::Recordset;
using kovra::test::Engine;
using kovra::test::TestDb;

namespace {

// The other workstation: sets one field of one row of RsOsoba ("<null>": empties it).
int changeRow(const QString &connectionText, const QString &field, int sifra, const QString &value)
{
    try {
        Connection c;
        c.open(connectionText);
        const Value v = value == QLatin1String("<null>")  ? Value()
                        : field == QLatin1String("Iznos") ? Value(Money::fromUnits(value.toLongLong()))
                                                          : Value(value);
        c.execute(QStringLiteral("UPDATE RsOsoba SET %1 = ? WHERE Sifra = ?").arg(field), {v, sifra});
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

bool otherWorkstation(const TestDb &db, const QString &field, int sifra, const QString &value)
{
    QProcess p;
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments({QStringLiteral("--change"), db.connectionText(), field, QString::number(sifra), value});
    p.start();
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("other workstation: %s", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool moveTo(Recordset &rs, int sifra)
{
    rs.moveFirst();
    return rs.find(QStringLiteral("Sifra = %1").arg(sifra));
}

// The fixture's people, every column, as a form of the program keeps them.
kovra::db::RecordsetPtr osobe(Connection &c, LockType lock)
{
    auto rs = Recordset::create();
    rs->open(QStringLiteral("SELECT * FROM RsOsoba ORDER BY Sifra"), &c, lock);
    return rs;
}

} // namespace

class TestOptimisticLock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void save_data();
    void save();
    void valueTakenAsRead_data();
    void valueTakenAsRead();
    void batchOfManyRows_data() { kovra::test::addEngineRows(); }
    void batchOfManyRows();
    void refusedPartInsideTransaction_data();
    void refusedPartInsideTransaction();
    void changedOnThisConnection_data();
    void changedOnThisConnection();
    void deletion_data();
    void deletion();
    void rolledBack_data();
    void rolledBack();
    void nullFilledOrEmptied_data();
    void nullFilledOrEmptied();
};

void TestOptimisticLock::nullFilledOrEmptied_data()
{
    kovra::test::addEngineColumn();
    QTest::addColumn<bool>("batch");
    QTest::addColumn<bool>("filled");   // empty when read, filled elsewhere; else emptied elsewhere
    for (Engine e : kovra::test::engines())
        for (bool batch : {false, true}) {
            kovra::test::newEngineRow(batch ? "batch, filled elsewhere" : "immediate, filled elsewhere", e)
                << batch << true;
            kovra::test::newEngineRow(batch ? "batch, emptied elsewhere" : "immediate, emptied elsewhere", e)
                << batch << false;
        }
}

// An empty field is a value like any other: the other workstation filling
// a field this set read empty, or emptying one it read filled, refuses this
// set's save of that field as any other change does.
void TestOptimisticLock::nullFilledOrEmptied()
{
    QFETCH(Engine, engine);
    QFETCH(bool, batch);
    QFETCH(bool, filled);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("UPDATE RsOsoba SET Prezime = ? WHERE Sifra = 1"),
              {filled ? Value() : Value(QStringLiteral("Staro"))});
    auto rs = osobe(c, batch ? LockType::BatchOptimistic : LockType::Optimistic);
    QVERIFY(moveTo(*rs, 1));
    const QString drugi = filled ? QStringLiteral("Drugi") : QStringLiteral("<null>");
    QVERIFY(otherWorkstation(*db, QStringLiteral("Prezime"), 1, drugi));
    rs->setValue(QStringLiteral("Prezime"), Value(QStringLiteral("Prvi")));
    QString refusal;
    try {
        rs->update();
        if (batch)
            rs->updateBatch();
    } catch (const kovra::Error &e) {
        QVERIFY(kovra::db::isRowChanged(e));
        refusal = e.description();
    }
    QCOMPARE(refusal, QStringLiteral("Podatke je u međuvremenu promijenio drugi korisnik"));
    const Value prezime = c.scalar(QStringLiteral("SELECT Prezime FROM RsOsoba WHERE Sifra = 1"));
    QCOMPARE(prezime.isNull(), !filled);
    if (filled)
        QCOMPARE(prezime.toString(), QStringLiteral("Drugi"));
    QCOMPARE(rs->value(QStringLiteral("Prezime")).isNull(), !filled);
}

void TestOptimisticLock::save_data()
{
    kovra::test::addEngineColumn();
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QString>("otherField");   // what the other workstation changes
    QTest::addColumn<bool>("refused");
    for (Engine e : kovra::test::engines()) {
        kovra::test::newEngineRow("immediate, same field", e) << false << QStringLiteral("Prezime") << true;
        kovra::test::newEngineRow("immediate, other field", e) << false << QStringLiteral("Ime") << false;
        kovra::test::newEngineRow("batch, same field", e) << true << QStringLiteral("Prezime") << true;
        kovra::test::newEngineRow("batch, other field", e) << true << QStringLiteral("Ime") << false;
    }
}

void TestOptimisticLock::valueTakenAsRead_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("batch");
    for (Engine e : kovra::test::engines())
        for (bool batch : {false, true})
            kovra::test::newEngineRow(batch ? "batch" : "immediate", e) << batch;
}

// A value the caller wrote itself and read again by a narrower statement,
// put into the set as read: nothing pending, and a later save of that field
// compares against it (so goes through) instead of against the value first
// read. A row with a change pending or being edited refuses it.
void TestOptimisticLock::valueTakenAsRead()
{
    QFETCH(Engine, engine);
    QFETCH(bool, batch);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    auto rs = osobe(c, batch ? LockType::BatchOptimistic : LockType::Optimistic);
    const int fPrezime = rs->fieldIndex(QStringLiteral("Prezime"));
    QCOMPARE(rs->valueAt(0, rs->fieldIndex(QStringLiteral("Sifra"))).toInt(), 1LL);
    c.execute(QStringLiteral("UPDATE RsOsoba SET Prezime = 'Treci' WHERE Sifra = 1"));
    int changed = 0;
    connect(rs.get(), &Recordset::rowChanged, this, [&](int row) { changed += row == 0; });
    rs->setValueAsRead(0, fPrezime, Value(QStringLiteral("Treci")));
    QCOMPARE(changed, 1);
    QCOMPARE(rs->editMode(), kovra::db::EditMode::None);
    QVERIFY(!rs->hasPendingChanges());
    QVERIFY(moveTo(*rs, 1));
    QCOMPARE(rs->value(fPrezime).toString(), QStringLiteral("Treci"));
    QCOMPARE(rs->originalValue(QStringLiteral("Prezime")).toString(), QStringLiteral("Treci"));
    rs->setValue(fPrezime, Value(QStringLiteral("Cetvrti")));
    rs->update();
    if (batch)
        rs->updateBatch();
    QCOMPARE(c.scalar(QStringLiteral("SELECT Prezime FROM RsOsoba WHERE Sifra = 1")).toString(),
             QStringLiteral("Cetvrti"));
    QVERIFY(!rs->hasPendingChanges());

    // Row 2 being edited, then (batch) with its change pending.
    QVERIFY(moveTo(*rs, 2));
    const Value prije = rs->value(fPrezime);
    rs->setValue(fPrezime, Value(QStringLiteral("Peti")));
    QVERIFY_THROWS_EXCEPTION(kovra::Error, rs->setValueAsRead(1, fPrezime, Value(QStringLiteral("Sesti"))));
    QCOMPARE(rs->value(fPrezime).toString(), QStringLiteral("Peti"));
    rs->update();
    if (batch) {
        QVERIFY_THROWS_EXCEPTION(kovra::Error, rs->setValueAsRead(1, fPrezime, Value(QStringLiteral("Sesti"))));
        QCOMPARE(rs->originalValue(QStringLiteral("Prezime")), prije);
        rs->updateBatch();
    }
    QCOMPARE(c.scalar(QStringLiteral("SELECT Prezime FROM RsOsoba WHERE Sifra = 2")).toString(), QStringLiteral("Peti"));
}

void TestOptimisticLock::save()
{
    QFETCH(Engine, engine);
    QFETCH(bool, batch);
    QFETCH(QString, otherField);
    QFETCH(bool, refused);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    auto rs = osobe(c, batch ? LockType::BatchOptimistic : LockType::Optimistic);
    QVERIFY(moveTo(*rs, 1));
    int resynced = 0;
    connect(rs.get(), &Recordset::recordChangeComplete, this, [&](kovra::db::ChangeReason r) {
        resynced += r == kovra::db::ChangeReason::Resynch;
    });

    QVERIFY(otherWorkstation(*db, otherField, 1, QStringLiteral("Drugi")));
    rs->setValue(QStringLiteral("Prezime"), Value(QStringLiteral("Prvi")));
    QString refusal;
    try {
        if (batch) {
            rs->update();
            rs->updateBatch();
        } else {
            rs->update();
        }
    } catch (const kovra::Error &e) {
        QVERIFY(kovra::db::isRowChanged(e));
        QCOMPARE(e.number(), -2147217864L);
        refusal = e.description();
    }
    const QString prezime = c.scalar(QStringLiteral("SELECT Prezime FROM RsOsoba WHERE Sifra = 1")).toString();
    const QString ime = c.scalar(QStringLiteral("SELECT Ime FROM RsOsoba WHERE Sifra = 1")).toString();
    if (refused) {
        QCOMPARE(refusal, QStringLiteral("Podatke je u međuvremenu promijenio drugi korisnik"));
        // Nothing overwritten; the set shows the row as it now is, nothing pending.
        QCOMPARE(prezime, QStringLiteral("Drugi"));
        QCOMPARE(rs->value(QStringLiteral("Prezime")).toString(), QStringLiteral("Drugi"));
        QCOMPARE(rs->editMode(), kovra::db::EditMode::None);
        QVERIFY(!rs->hasPendingChanges());
        QCOMPARE(resynced, 1);
        // Saved again from what it now shows, the clerk's change goes through.
        rs->setValue(QStringLiteral("Prezime"), Value(QStringLiteral("Prvi")));
        rs->update();
        if (batch)
            rs->updateBatch();
        QCOMPARE(c.scalar(QStringLiteral("SELECT Prezime FROM RsOsoba WHERE Sifra = 1")).toString(),
                 QStringLiteral("Prvi"));
    } else {
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QCOMPARE(prezime, QStringLiteral("Prvi"));
        QCOMPARE(ime, QStringLiteral("Drugi"));
        if (!batch)   // the save re-reads the row: both changes show
            QCOMPARE(rs->value(QStringLiteral("Ime")).toString(), QStringLiteral("Drugi"));
    }
}

// Several rows changed in one field (on the server they travel together
// through a temporary table): one of them changed meanwhile refuses the
// whole batch; that row shows as it now is, the others stay pending and go
// through once saved again. Amounts and an amount that was Null compare by
// their stored value: no false refusal.
void TestOptimisticLock::batchOfManyRows()
{
    QFETCH(Engine, engine);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    auto rs = osobe(c, LockType::BatchOptimistic);
    QVERIFY(otherWorkstation(*db, QStringLiteral("Iznos"), 3, QStringLiteral("77")));
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        rs->setValue(QStringLiteral("Iznos"), Value(Money::fromUnits(500)));
        rs->update();
    }
    bool refused = false;
    try {
        rs->updateBatch();
    } catch (const kovra::Error &e) {
        refused = kovra::db::isRowChanged(e);
    }
    QVERIFY(refused);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Iznos = 500")).toInt(), 0);
    QVERIFY(moveTo(*rs, 3));
    QCOMPARE(rs->value(QStringLiteral("Iznos")), Value(Money::fromUnits(77)));
    QVERIFY(rs->hasPendingChanges());
    rs->updateBatch();
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Iznos = 500")).toInt(), 4);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Iznos = 77")).toInt(), 1);

    // Read again and saved with nobody in between: every amount (the Null one too) goes through.
    rs->requery();
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        rs->setValue(QStringLiteral("Iznos"), Value(Money::fromRaw(12345)));
        rs->setValue(QStringLiteral("Stopa"), Value(0.1 + 0.2));
        rs->update();
    }
    rs->updateBatch();
    rs->requery();
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        rs->setValue(QStringLiteral("Iznos"), Value(Money::fromUnits(1)));
        rs->setValue(QStringLiteral("Stopa"), Value(1.0 / 3.0));
        rs->update();
    }
    rs->updateBatch();
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Iznos = 1")).toInt(), 5);
}

// A part of a batch refused inside the caller's transaction leaves none of
// its rows written, even when the caller goes on and commits, and the row
// changed meanwhile is the one shown as it now is; the part saved again goes
// through. (The server writes rows changed alike in one statement that
// leaves out a row changed meanwhile; the embedded file one row at a time.)
void TestOptimisticLock::refusedPartInsideTransaction_data()
{
    kovra::test::addEngineColumn();
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("theirs");   // what the other workstation writes
    QTest::addColumn<int>("sifra");        // into this row
    for (Engine e : kovra::test::engines()) {
        kovra::test::newEngineRow("amount, a middle row", e) << QStringLiteral("Iznos") << QStringLiteral("77") << 3;
        kovra::test::newEngineRow("amount, the last row, read as Null", e) << QStringLiteral("Iznos") << QStringLiteral("77") << 5;
        kovra::test::newEngineRow("text, the first row", e) << QStringLiteral("Prezime") << QStringLiteral("Drugi") << 1;
        kovra::test::newEngineRow("text emptied", e) << QStringLiteral("Napomena") << QStringLiteral("<null>") << 4;
    }
}

void TestOptimisticLock::refusedPartInsideTransaction()
{
    QFETCH(Engine, engine);
    QFETCH(QString, field);
    QFETCH(QString, theirs);
    QFETCH(int, sifra);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    const bool amount = field == QLatin1String("Iznos");
    const Value ours = amount ? Value(Money::fromUnits(500)) : Value(QStringLiteral("Prvi"));
    auto count = [&] {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE %1 = ?").arg(field), {ours}).toInt();
    };
    auto rs = osobe(c, LockType::BatchOptimistic);
    QVERIFY(otherWorkstation(*db, field, sifra, theirs));
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        rs->setValue(field, ours);
        rs->update();
    }
    bool refused = false;
    kovra::db::inTransaction(c, [&] {
        try {
            rs->updateBatchPart();
        } catch (const kovra::Error &e) {
            refused = kovra::db::isRowChanged(e);
        }
        // The caller's transaction goes on after the refusal.
        c.execute(QStringLiteral("UPDATE RsOsoba SET Sati = 7 WHERE Sifra = 2"));
    });
    QVERIFY(refused);
    QCOMPARE(count(), 0);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Sati FROM RsOsoba WHERE Sifra = 2")).toInt(), 7);
    QVERIFY(moveTo(*rs, sifra));
    const Value shown = rs->value(field);
    if (theirs == QLatin1String("<null>"))
        QVERIFY(shown.isNullOrEmpty());
    else
        QCOMPARE(shown, amount ? Value(Money::fromUnits(77)) : Value(theirs));
    kovra::db::inTransaction(c, [&] { rs->updateBatchPart(); });
    QCOMPARE(count(), 4);
}

// A row changed after the set read it by another statement of the same
// connection (no other workstation involved) refuses the batch as well, read
// and written in one transaction or not; with nothing written between the
// reading and the save, every row goes through.
void TestOptimisticLock::changedOnThisConnection_data()
{
    kovra::test::addEngineColumn();
    QTest::addColumn<bool>("inOneTransaction");
    QTest::addColumn<bool>("changed");
    for (Engine e : kovra::test::engines()) {
        kovra::test::newEngineRow("apart, changed between", e) << false << true;
        kovra::test::newEngineRow("in one transaction, changed between", e) << true << true;
        kovra::test::newEngineRow("apart, nothing between", e) << false << false;
        kovra::test::newEngineRow("in one transaction, nothing between", e) << true << false;
    }
}

void TestOptimisticLock::changedOnThisConnection()
{
    QFETCH(Engine, engine);
    QFETCH(bool, inOneTransaction);
    QFETCH(bool, changed);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    auto rs = Recordset::create();
    bool refused = false;
    const auto work = [&](bool part) {
        rs->open(QStringLiteral("SELECT * FROM RsOsoba ORDER BY Sifra"), &c, LockType::BatchOptimistic);
        if (changed)
            c.execute(QStringLiteral("UPDATE RsOsoba SET Iznos = ? WHERE Sifra = 3"), {Value(Money::fromUnits(77))});
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            rs->setValue(QStringLiteral("Iznos"), Value(Money::fromUnits(500)));
            rs->update();
        }
        try {
            if (part)
                rs->updateBatchPart();
            else
                rs->updateBatch();
        } catch (const kovra::Error &e) {
            refused = kovra::db::isRowChanged(e);
            if (!refused)
                throw;
        }
    };
    if (inOneTransaction)
        kovra::db::inTransaction(c, [&] { work(true); });
    else
        work(false);
    const int written = c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Iznos = 500")).toInt();
    QCOMPARE(refused, changed);
    if (changed) {
        QCOMPARE(written, 0);
        QCOMPARE(c.scalar(QStringLiteral("SELECT Iznos FROM RsOsoba WHERE Sifra = 3")).toMoney(), Money::fromUnits(77));
    } else {
        QCOMPARE(written, 5);
    }
}

void TestOptimisticLock::deletion_data()
{
    kovra::test::addEngineColumn();
    QTest::addColumn<bool>("batch");
    QTest::addColumn<int>("sifra");
    QTest::addColumn<QString>("otherField");   // empty: nobody changed the row
    for (Engine e : kovra::test::engines()) {
        for (bool batch : {false, true}) {
            const QByteArray m = batch ? "batch, " : "immediate, ";
            kovra::test::newEngineRow(m + "text changed", e) << batch << 1 << QStringLiteral("Ime");
            kovra::test::newEngineRow(m + "amount changed", e) << batch << 4 << QStringLiteral("Iznos");
            kovra::test::newEngineRow(m + "empty filled", e) << batch << 2 << QStringLiteral("Napomena");
            // Every kind of column compared as read: no false refusal.
            kovra::test::newEngineRow(m + "nobody changed it", e) << batch << 4 << QString();
            kovra::test::newEngineRow(m + "nobody changed it, Nulls", e) << batch << 5 << QString();
        }
    }
}

// A deletion goes only over the row as the set read it: another
// workstation's change of any of its columns since refuses it with the
// clerk's text, the row stays in the table and shows again in the set as
// it now is; deleted again from there, it goes.
void TestOptimisticLock::deletion()
{
    QFETCH(Engine, engine);
    QFETCH(bool, batch);
    QFETCH(int, sifra);
    QFETCH(QString, otherField);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    auto rs = osobe(c, batch ? LockType::BatchOptimistic : LockType::Optimistic);
    const QString there = QStringLiteral("SELECT COUNT(*) FROM RsOsoba WHERE Sifra = %1").arg(sifra);
    if (!otherField.isEmpty())
        QVERIFY(otherWorkstation(*db, otherField, sifra, QStringLiteral("7")));
    QVERIFY(moveTo(*rs, sifra));
    QString refusal;
    try {
        rs->deleteCurrent();
        if (batch)
            rs->updateBatch();
    } catch (const kovra::Error &e) {
        refusal = e.description();
    }
    if (otherField.isEmpty()) {
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QCOMPARE(c.scalar(there).toInt(), 0);
        QCOMPARE(rs->recordCount(), 4);
        return;
    }
    QCOMPARE(refusal, kovra::db::rowChangedText());
    QCOMPARE(c.scalar(there).toInt(), 1);
    QVERIFY(!rs->hasPendingChanges());
    QCOMPARE(rs->recordCount(), 5);
    QVERIFY(moveTo(*rs, sifra));
    const Value now = rs->value(otherField);
    QCOMPARE(otherField == QLatin1String("Iznos") ? now.toMoney().toPlainString() : now.toString(),
             otherField == QLatin1String("Iznos") ? Money::fromUnits(7).toPlainString() : QStringLiteral("7"));
    rs->deleteCurrent();
    if (batch)
        rs->updateBatch();
    QCOMPARE(c.scalar(there).toInt(), 0);
}

void TestOptimisticLock::rolledBack_data()
{
    kovra::test::addEngineColumn();
    QTest::addColumn<bool>("batch");
    QTest::addColumn<bool>("tolerantStep");   // rolled back by a failed step, the transaction goes on
    for (Engine e : kovra::test::engines()) {
        kovra::test::newEngineRow("immediate, transaction", e) << false << false;
        kovra::test::newEngineRow("immediate, step", e) << false << true;
        kovra::test::newEngineRow("batch, transaction", e) << true << false;
        kovra::test::newEngineRow("batch, step", e) << true << true;
    }
}

// Saves and a deletion made inside a transaction of the caller's that then
// rolls back: the set holds the rows as it read them (a batch's changes
// pending again), never the values the table does not hold, so the same
// change saved again goes through instead of being taken for another
// workstation's.
void TestOptimisticLock::rolledBack()
{
    QFETCH(Engine, engine);
    QFETCH(bool, batch);
    QFETCH(bool, tolerantStep);
    auto db = rsfix::osobaDb(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    auto rs = osobe(c, batch ? LockType::BatchOptimistic : LockType::Optimistic);
    const auto change = [&] {
        QVERIFY(moveTo(*rs, 1));
        rs->setValue(QStringLiteral("Iznos"), Value(Money::fromUnits(500)));
        rs->setValue(QStringLiteral("Napomena"), Value(QStringLiteral("nova")));
        rs->update();
        QVERIFY(moveTo(*rs, 3));
        rs->deleteCurrent();
        if (batch)
            rs->updateBatch();
    };
    const auto failing = [&] {
        change();
        c.execute(QStringLiteral("INSERT INTO RsOsoba (Sifra) VALUES (1)"));   // the key taken: fails
    };
    bool failed = false;
    try {
        kovra::db::inTransaction(c, [&] {
            if (tolerantStep) {
                QVERIFY(!c.tolerant(failing));
                c.execute(QStringLiteral("UPDATE RsOsoba SET Ime = 'korak' WHERE Sifra = 2"));
            } else {
                failing();
            }
        });
    } catch (const kovra::Error &) {
        failed = true;
    }
    QCOMPARE(failed, !tolerantStep);
    // Nothing of it in the table, and the set shows what the table holds.
    QCOMPARE(c.scalar(QStringLiteral("SELECT Napomena FROM RsOsoba WHERE Sifra = 1")).toString(), QStringLiteral("a"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba")).toInt(), 5);
    QVERIFY(moveTo(*rs, 1));
    if (batch) {
        QVERIFY(rs->hasPendingChanges());
        QCOMPARE(rs->originalValue(QStringLiteral("Napomena")).toString(), QStringLiteral("a"));
        rs->cancelBatch();
    } else {
        QVERIFY(!rs->hasPendingChanges());
        QCOMPARE(rs->value(QStringLiteral("Napomena")).toString(), QStringLiteral("a"));
        QCOMPARE(rs->value(QStringLiteral("Iznos")).toMoney(), Money::fromRaw(12345000));
    }
    QCOMPARE(rs->recordCount(), 5);
    QVERIFY(moveTo(*rs, 3));

    // Tried again, with nobody in between: it goes through.
    kovra::db::inTransaction(c, [&] { change(); });
    QCOMPARE(c.scalar(QStringLiteral("SELECT Napomena FROM RsOsoba WHERE Sifra = 1")).toString(), QStringLiteral("nova"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT Iznos FROM RsOsoba WHERE Sifra = 1")).toMoney(), Money::fromUnits(500));
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RsOsoba")).toInt(), 4);
    QVERIFY(!rs->hasPendingChanges());
    QCOMPARE(rs->recordCount(), 4);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 6 && qstrcmp(argv[1], "--change") == 0)
        return changeRow(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString(argv[4]).toInt(),
                         QString::fromLocal8Bit(argv[5]));
    TestOptimisticLock t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_optimisticlock.moc"
