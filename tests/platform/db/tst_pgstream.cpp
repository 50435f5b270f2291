// On PostgreSQL a set's rows are read as the server sends them (libpq's
// single-row mode on the driver's connection). Every field and every value
// must be the one Qt's buffered driver gives for the same statement; an
// error in the middle of the rows fails the open as before and leaves the
// connection ready; a reading inside a transaction sees the transaction's
// rows; a reading behind another workstation's lock (a second process)
// shows the wait and stops, or goes on once the lock is free. Inside a
// transaction a reading of many rows comes through a cursor in batches,
// with the same rows, values and errors.

#include "DrugoRadnoMjesto.h"
#include "recordset_fixture.h"
#include "platform/db/Errors.h"
#include "platform/db/PgCopy.h"
#include "platform/db/PgRows.h"
#include "value_same.h"
#include "platform/db/Transaction.h"
#include "platform/db/Waiting.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cstdio>
#include <libpq-fe.h>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace kovra;
using namespace kovra::db;
using kovra::test::Engine;
using kovra::test::TestDb;

namespace {

// Reads through the buffered driver while it lives (the route to compare with).
struct ThroughQt {
    ThroughQt() { pgrows::Stream::setEnabled(false); }
    ~ThroughQt() { pgrows::Stream::setEnabled(true); }
};

RecordsetPtr openRs(Connection &c, const QString &sql, const Params &params = {})
{
    RecordsetPtr rs = Recordset::create();
    rs->open(sql, &c, LockType::ReadOnly, params);
    return rs;
}

using valuefix::describe;
using valuefix::same;

// Fields and every value of the two sets alike; the first difference otherwise.
QString difference(Recordset &streamed, Recordset &buffered)
{
    if (streamed.fieldCount() != buffered.fieldCount())
        return QStringLiteral("fields %1 / %2").arg(streamed.fieldCount()).arg(buffered.fieldCount());
    for (int f = 0; f < streamed.fieldCount(); ++f) {
        const FieldInfo &a = streamed.fieldInfo(f), &b = buffered.fieldInfo(f);
        if (a.name != b.name || a.type != b.type || a.definedSize != b.definedSize || a.baseTable != b.baseTable
            || a.baseColumn != b.baseColumn || a.nullable != b.nullable || a.readOnly != b.readOnly)
            return QStringLiteral("field %1: %2 %3 %4 %5.%6 %7 %8 / %9 %10 %11 %12.%13 %14 %15")
                .arg(f)
                .arg(a.name).arg(a.type).arg(a.definedSize).arg(a.baseTable, a.baseColumn).arg(a.nullable).arg(a.readOnly)
                .arg(b.name).arg(b.type).arg(b.definedSize).arg(b.baseTable, b.baseColumn).arg(b.nullable).arg(b.readOnly);
    }
    if (streamed.primaryKey() != buffered.primaryKey())
        return QStringLiteral("key %1 / %2").arg(streamed.primaryKey().join(u','), buffered.primaryKey().join(u','));
    if (streamed.recordCount() != buffered.recordCount())
        return QStringLiteral("rows %1 / %2").arg(streamed.recordCount()).arg(buffered.recordCount());
    for (int r = 0; r < streamed.recordCount(); ++r)
        for (int f = 0; f < streamed.fieldCount(); ++f) {
            const Value a = streamed.valueAt(r, f), b = buffered.valueAt(r, f);
            if (!same(a, b))
                return QStringLiteral("row %1 field %2: %3 / %4").arg(r).arg(streamed.fieldInfo(f).name, describe(a), describe(b));
        }
    return {};
}

} // namespace

class TstPgStream : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameAsDriver_data();
    void sameAsDriver();
    void sameStatementsAsDriver_data();
    void sameStatementsAsDriver();
    void errorAmidRows_data();
    void errorAmidRows();
    void wholeResultSameRows_data();
    void wholeResultSameRows();
    void refusedStatement_data();
    void refusedStatement();
    void insideTransaction();
    void tableRenamedBetweenReadings();
    void readingWaitsOnLock_data();
    void readingWaitsOnLock();
    void batchesSameAsDriver_data();
    void batchesSameAsDriver();
    void readerStopsAmidBatches();
    void batchesSeeTheStatementsRows();
    void connectionLostAmidBatches();
    void batchesPlannedAsTheStatement();
    void cursorDeclaredWithItsFirstBatch_data();
    void cursorDeclaredWithItsFirstBatch();
    void numbersAsTheirColumnsRead_data();
    void numbersAsTheirColumnsRead();
    void copySameTextsAsResult_data();
    void copySameTextsAsResult();
    void copyOnlyWhereItReadsTheStatement_data();
    void copyOnlyWhereItReadsTheStatement();
    void copyErrorAmidRows();
    void copyReaderStops();
    void copyLineSplit_data();
    void copyLineSplit();
    void copyLineSplitInPlace_data();
    void copyLineSplitInPlace();
};

// Each column kind the schema makes on the server, and kinds a statement
// gives, with the values at their edges: the streamed set's fields and
// values are those of Qt's buffered driver.
void TstPgStream::sameAsDriver_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("values");   // as SQL writes them
    const auto row = [](const char *name, const char *type, const QStringList &values) {
        QTest::newRow(name) << QString::fromLatin1(type) << values;
    };
    row("amount", "numeric(19,4)",
        {"1234.56", "-0.0001", "0", "100", "-98765432101234.5678", "123456789012345.6789", "NULL"});
    row("numeric, no scale", "numeric",
        {"'NaN'", "1e30", "0.123456789", "-12.5", "1e-20", "123456789012345678901234567890.5", "NULL", "0"});
    row("numeric, six decimals", "numeric(12,6)", {"1.234567", "-0.000001", "2.5", "NULL"});
    row("smallint", "smallint", {"0", "-32768", "32767", "1", "NULL"});
    row("integer", "integer", {"-2147483648", "2147483647", "0", "NULL"});
    row("bigint", "bigint", {"9223372036854775807", "-9223372036854775808", "0", "42", "NULL"});
    row("boolean", "boolean", {"true", "false", "NULL"});
    row("double", "double precision",
        {"0.1", "-1e308", "'NaN'", "'Infinity'", "'-Infinity'", "5e-324", "1.5e-7", "176", "-0", "NULL"});
    row("real", "real", {"0.1", "3.4e38", "'NaN'", "'-Infinity'", "1e-45", "NULL"});
    row("varchar", "varchar(40)",
        {"'Šćepanović Đorđe'", "''", "'  razmak  '", "'a''b'", "'kosa \\ crta'", "'1234.5600'", "NULL"});
    row("code", "char(3) collate \"C\"", {"'ab'", "'ŽŠĆ'", "''", "NULL"});
    row("memo", "text", {"repeat('ž', 10000)", "E'red\\nred'", "'😀'", "NULL"});
    row("timestamp", "timestamp",
        {"'2024-01-31 00:00:00'", "'2024-01-31 14:30:00'", "'2024-01-31 14:30:15.123456'", "'1899-12-30 00:00:00'",
         "'0001-01-01 00:00:00'", "'infinity'", "'-infinity'", "'0044-03-15 00:00:00 BC'", "'9999-12-31 23:59:59.999'",
         "NULL"});
    row("timestamp with zone", "timestamptz", {"'2024-01-31 14:30:00+02'", "'2024-06-30 00:00:00Z'", "NULL"});
    row("date", "date", {"'2024-02-29'", "'0001-01-01'", "'infinity'", "NULL"});
    row("time", "time", {"'14:30:15.5'", "'00:00:00'", "'24:00:00'", "NULL"});
    row("bytes", "bytea", {"'\\x00ff10'::bytea", "''::bytea", "NULL"});
    row("identity", "integer generated by default as identity", {"1", "7"});
    row("interval", "interval", {"'1 day 02:00'", "NULL"});
}

void TstPgStream::sameAsDriver()
{
    QFETCH(QString, type);
    QFETCH(QStringList, values);
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE PgVrste (Red INTEGER NOT NULL PRIMARY KEY, Vr %1)").arg(type));
    for (int i = 0; i < values.size(); ++i)
        c.execute(QStringLiteral("INSERT INTO PgVrste (Red, Vr) VALUES (%1, %2)").arg(i + 1).arg(values.at(i)));
    // The table's columns, the same column through an expression, and a
    // reading with a bound parameter.
    const QStringList statements = {
        QStringLiteral("SELECT * FROM PgVrste ORDER BY Red"),
        QStringLiteral("SELECT Red, Vr AS Drugo, Vr, Red * 2 AS Dvaput FROM PgVrste WHERE Red >= ? ORDER BY Red"),
    };
    for (const QString &sql : statements) {
        const Params params = sql.contains(u'?') ? Params{2} : Params{};
        const quint64 before = pgrows::Stream::statementsRead();
        RecordsetPtr streamed = openRs(c, sql, params);
        QCOMPARE(pgrows::Stream::statementsRead(), before + 1);   // this route, not Qt's
        RecordsetPtr buffered;
        {
            ThroughQt qt;
            buffered = openRs(c, sql, params);
        }
        QCOMPARE(pgrows::Stream::statementsRead(), before + 1);
        const QString diff = difference(*streamed, *buffered);
        QVERIFY2(diff.isEmpty(), qPrintable(sql + QStringLiteral(": ") + diff));
        QCOMPARE(streamed->recordCount(), values.size() - (params.isEmpty() ? 0 : 1));
    }
}

// Statements as the program writes them: a registered table with its
// canonical names, parameters of every kind the program binds (whole
// numbers, amounts, texts, dates, nothing), joins, sums and aliases.
void TstPgStream::sameStatementsAsDriver_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<Params>("params");
    QTest::addColumn<bool>("streamed");   // read as the server sends it (else Qt's route)
    const QDateTime jan31(QDate(2024, 1, 31), QTime(0, 0));
    QTest::newRow("the table") << QStringLiteral("SELECT * FROM RsOsoba ORDER BY Sifra") << Params{} << true;
    QTest::newRow("whole number") << QStringLiteral("SELECT * FROM RsOsoba WHERE Sifra = ?") << Params{4} << true;
    QTest::newRow("whole number into an amount") << QStringLiteral("SELECT * FROM RsOsoba WHERE Iznos > ? ORDER BY Sifra")
                                                 << Params{5} << true;
    QTest::newRow("amount") << QStringLiteral("SELECT * FROM RsOsoba WHERE Iznos >= ? ORDER BY Sifra")
                            << Params{Money::fromRaw(999900)} << true;
    QTest::newRow("text, date, nothing")
        << QStringLiteral("SELECT Sifra, Prezime, Datum FROM RsOsoba WHERE Prezime <> ? AND Datum >= ? "
                          "AND Sifra <> COALESCE(?, 0) ORDER BY Sifra")
        << Params{QStringLiteral("Petković"), jan31, Value::null()} << true;
    QTest::newRow("flag") << QStringLiteral("SELECT * FROM RsOsoba WHERE Aktivan = ? ORDER BY Sifra") << Params{true}
                          << true;
    QTest::newRow("question mark in quotes")
        << QStringLiteral("SELECT Sifra, 'a?b' AS Znak FROM RsOsoba WHERE Sifra = ?") << Params{1} << true;
    QTest::newRow("sums, alias, join")
        << QStringLiteral("SELECT o.Aktivan, SUM(o.Iznos) AS Iznos, COUNT(*) AS Broj, MAX(o.Datum) AS Datum, "
                          "MIN(d.Prezime) AS Drugi FROM RsOsoba o JOIN RsOsoba d ON d.Sifra = o.Sifra "
                          "GROUP BY o.Aktivan ORDER BY o.Aktivan")
        << Params{} << true;
    QTest::newRow("no rows") << QStringLiteral("SELECT * FROM RsOsoba WHERE Sifra < 0") << Params{} << true;
    QTest::newRow("fraction: Qt's route") << QStringLiteral("SELECT * FROM RsOsoba WHERE Sati > ? ORDER BY Sifra")
                                          << Params{3.5} << false;
}

void TstPgStream::sameStatementsAsDriver()
{
    QFETCH(QString, sql);
    QFETCH(Params, params);
    QFETCH(bool, streamed);
    auto db = rsfix::osobaDb(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("UPDATE RsOsoba SET Koef = 0.25, Stopa = 1.0 / 3, Vrsta = 2, Opis = 'opis' WHERE Sifra < 3"));
    const quint64 before = pgrows::Stream::statementsRead();
    RecordsetPtr a = openRs(c, sql, params);
    QCOMPARE(pgrows::Stream::statementsRead(), before + (streamed ? 1 : 0));
    RecordsetPtr b;
    {
        ThroughQt qt;
        b = openRs(c, sql, params);
    }
    const QString diff = difference(*a, *b);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // A new reading of the same set comes the same way, with the same rows.
    a->requery();
    QVERIFY2(difference(*a, *b).isEmpty(), qPrintable(difference(*a, *b)));
}

// The server fails in the middle of the rows (row 5,000 of 10,000, long after
// the first rows reached the set): the open fails with the error Qt's route
// reports, no partial set is left, and the next statements on the connection
// work.
void TstPgStream::errorAmidRows_data()
{
    QTest::addColumn<bool>("transaction");   // inside one: read through a cursor in batches
    QTest::newRow("autocommit") << false;
    QTest::newRow("inside a transaction") << true;
}

void TstPgStream::errorAmidRows()
{
    QFETCH(bool, transaction);
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    const QString failing = QStringLiteral("SELECT g, 1 / (g - ?) AS x, repeat('x', 200) AS t FROM generate_series(1, 10000) g");
    if (transaction)
        c.beginTrans();
    DbError streamedError, bufferedError;
    const auto fails = [&](DbError *out) {
        RecordsetPtr rs = Recordset::create();
        try {
            rs->open(failing, &c, LockType::ReadOnly, {5000});
        } catch (const DbException &e) {
            *out = e.dbError();
            QVERIFY(!rs->isOpen());
            return;
        }
        QFAIL(qPrintable(QStringLiteral("opened with %1 rows").arg(rs->recordCount())));
    };
    const quint64 before = pgrows::Stream::statementsRead();
    const quint64 inBatches = pgrows::Stream::statementsReadInBatches();
    fails(&streamedError);
    QCOMPARE(pgrows::Stream::statementsRead(), before + 1);
    QCOMPARE(pgrows::Stream::statementsReadInBatches(), inBatches + (transaction ? 1 : 0));
    QCOMPARE(c.scalar(QStringLiteral("SELECT 2 + 2")).toInt(), 4LL);
    {
        ThroughQt qt;
        fails(&bufferedError);
    }
    QCOMPARE(streamedError.number, bufferedError.number);
    QCOMPARE(streamedError.sqlState, bufferedError.sqlState);
    QCOMPARE(streamedError.nativeError, bufferedError.nativeError);
    QCOMPARE(streamedError.description, bufferedError.description);
    QVERIFY2(streamedError.description.contains(QStringLiteral("division by zero")), qPrintable(streamedError.description));
    // The connection is idle: the same reading past the failing row opens whole.
    RecordsetPtr rs = openRs(c, failing, {-1});
    QCOMPARE(rs->recordCount(), 10000);
    QCOMPARE(rs->valueAt(9999, 0).toInt(), 10000LL);
    if (transaction) {
        QCOMPARE(c.transactionLevel(), 1);
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM pg_cursors")).toInt(), 0LL);
        c.rollbackTrans();
    }
}

// The rows read in one result give each row's text and nulls as the rows
// read one by one, every row and none twice; a failure amid the rows throws
// the same error and leaves the connection ready.
void TstPgStream::wholeResultSameRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("thousands") << 5000;
}

void TstPgStream::wholeResultSameRows()
{
    QFETCH(int, rows);
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    const QString sql = QStringLiteral(
        "SELECT g, CASE WHEN g % 3 = 0 THEN NULL ELSE 'red ' || g END AS t, g * 1.25 AS iznos "
        "FROM generate_series(1, ?) g ORDER BY g");
    // Each row as its values' texts, a null as "<null>".
    const auto red = [](const void *r, int n) {
        QStringList l;
        for (int i = 0; i < 3; ++i)
            l << (pgrows::isNull(r, n, i) ? QStringLiteral("<null>") : QString::fromUtf8(pgrows::text(r, n, i)));
        return l.join(u'|');
    };
    QStringList poJedan, uJednom;
    {
        pgrows::Stream s(c, sql, {rows});
        QSqlRecord opis;
        QVERIFY(s.usable() && s.describe(&opis));
        QVERIFY(s.run([&](const void *r, int n) { poJedan << red(r, n); }));
    }
    {
        pgrows::Stream s(c, sql, {rows});
        QSqlRecord opis;
        QVERIFY(s.usable() && s.describe(&opis));
        QVERIFY(s.runWhole([&](const void *r, int n) { uJednom << red(r, n); }));
    }
    QCOMPARE(uJednom.size(), rows);
    QCOMPARE(uJednom, poJedan);
    if (rows > 0) {
        QCOMPARE(uJednom.first(), QStringLiteral("1|red 1|1.25"));
        QCOMPARE(uJednom.last(), rows % 3 == 0 ? QStringLiteral("%1|<null>|%2").arg(rows).arg(rows * 1.25, 0, 'f', 2)
                                               : QStringLiteral("%1|red %1|%2").arg(rows).arg(rows * 1.25, 0, 'f', 2));
    }
    const QString failing = QStringLiteral("SELECT g, 1 / (g - ?) AS x FROM generate_series(1, 5000) g");
    int seen = 0;
    bool thrown = false;
    try {
        pgrows::Stream s(c, failing, {qMax(rows, 1)});
        QSqlRecord opis;
        QVERIFY(s.usable() && s.describe(&opis));
        s.runWhole([&](const void *, int) { ++seen; });
    } catch (const DbException &e) {
        thrown = true;
        QVERIFY2(e.dbError().description.contains(QStringLiteral("division by zero")),
                 qPrintable(e.dbError().description));
    }
    QVERIFY(thrown);
    QCOMPARE(seen, 0);   // the result of a failed statement holds no row
    QCOMPARE(c.scalar(QStringLiteral("SELECT 2 + 2")).toInt(), 4LL);
}

void TstPgStream::refusedStatement_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("no such table") << QStringLiteral("SELECT * FROM NemaTabele WHERE a = ?");
    QTest::newRow("no such column") << QStringLiteral("SELECT Nema FROM RsOsoba WHERE Sifra = ?");
    QTest::newRow("syntax") << QStringLiteral("SELECT Sifra FROM RsOsoba WHERE Sifra = ? ORDER");
}

// A statement the server refuses before it runs fails as through Qt's route
// (the same error number and state; the server's text quotes the statement
// as each route sent it), and the connection goes on.
void TstPgStream::refusedStatement()
{
    QFETCH(QString, sql);
    auto db = rsfix::osobaDb(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    const auto error = [&] {
        try {
            openRs(c, sql, {1});
        } catch (const DbException &e) {
            return e.dbError();
        }
        return DbError();
    };
    const DbError streamed = error();
    DbError buffered;
    {
        ThroughQt qt;
        buffered = error();
    }
    QVERIFY(streamed.number != 0);
    QCOMPARE(streamed.number, buffered.number);
    QCOMPARE(streamed.sqlState, buffered.sqlState);
    QCOMPARE(streamed.nativeError, buffered.nativeError);
    QCOMPARE(openRs(c, QStringLiteral("SELECT * FROM RsOsoba"))->recordCount(), 5);
}

// Inside an open transaction a reading sees what the transaction wrote; a
// reading that fails there leaves the transaction going (its savepoint is
// undone), and what the transaction wrote is kept until it ends.
void TstPgStream::insideTransaction()
{
    auto db = rsfix::osobaDb(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    c.beginTrans();
    c.execute(QStringLiteral("INSERT INTO RsOsoba (Sifra, Prezime, Iznos) VALUES (6, 'Nova', 12.3456)"));
    const quint64 before = pgrows::Stream::statementsRead();
    RecordsetPtr rs = openRs(c, QStringLiteral("SELECT * FROM RsOsoba ORDER BY Sifra"));
    QCOMPARE(pgrows::Stream::statementsRead(), before + 1);
    QCOMPARE(rsfix::keys(*rs), (QList<int>{1, 2, 3, 4, 5, 6}));
    QCOMPARE(rs->valueAt(5, rs->fieldIndex(QStringLiteral("Iznos"))).toMoney().raw(), 123456LL);
    bool thrown = false;
    try {
        openRs(c, QStringLiteral("SELECT Sifra, 1 / (Sifra - 6) AS x FROM RsOsoba ORDER BY Sifra"));
    } catch (const DbException &) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(c.transactionLevel(), 1);
    rs = openRs(c, QStringLiteral("SELECT Sifra FROM RsOsoba WHERE Sifra > ?"), {5});
    QCOMPARE(rsfix::keys(*rs), QList<int>{6});
    c.rollbackTrans();
    rs = openRs(c, QStringLiteral("SELECT Sifra FROM RsOsoba WHERE Sifra > ?"), {5});
    QCOMPARE(rs->recordCount(), 0);
}

// The tables of a set's columns are named once per opening; a table this
// connection renames is named anew in the next reading: its fields name
// the table by its new name, each its column.
void TstPgStream::tableRenamedBetweenReadings()
{
    auto db = rsfix::osobaDb(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE Sifra > ? ORDER BY Sifra");
    c.execute(QStringLiteral("UPDATE RsOsoba SET Opis = 'opis' WHERE Sifra < 3"));
    const quint64 first = pgrows::Stream::statementsRead();
    RecordsetPtr a = openRs(c, sql.arg(QStringLiteral("RsOsoba")), {0});
    QCOMPARE(pgrows::Stream::statementsRead(), first + 1);
    QCOMPARE(a->fieldInfo(a->fieldIndex(QStringLiteral("Iznos"))).baseTable.toLower(), QStringLiteral("rsosoba"));
    c.execute(QStringLiteral("ALTER TABLE RsOsoba RENAME TO RsOsobaNova"));
    const quint64 before = pgrows::Stream::statementsRead();
    RecordsetPtr b = openRs(c, sql.arg(QStringLiteral("RsOsobaNova")), {0});
    QCOMPARE(pgrows::Stream::statementsRead(), before + 1);
    QCOMPARE(b->fieldCount(), a->fieldCount());
    for (int f = 0; f < b->fieldCount(); ++f) {
        const FieldInfo &was = a->fieldInfo(f), &is = b->fieldInfo(f);
        QCOMPARE(is.baseTable.toLower(), QStringLiteral("rsosobanova"));
        QCOMPARE(is.baseColumn.toLower(), was.baseColumn.toLower());
    }
    QCOMPARE(rsfix::keys(*b), (QList<int>{1, 2, 3, 4, 5}));
}

void TstPgStream::readingWaitsOnLock_data()
{
    QTest::addColumn<bool>("prekida");   // the clerk stops the wait; else the other workstation finishes
    QTest::newRow("stopped") << true;
    QTest::newRow("other finishes") << false;
}

// Another workstation (a second process) holds the table whole: the reading
// waits, shows the notice of a reading; stopped, it ends at once with the
// clerk's "stopped"; when the other workstation lets go, it reads every row.
void TstPgStream::readingWaitsOnLock()
{
    QFETCH(bool, prekida);
    auto db = rsfix::osobaDb(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    c.setCommandTimeout(20);
    QProcess drugo;
    QVERIFY(test::pokreniDrugoMjesto(drugo, {db->connectionText()}, "drzim"));
    QStringList texts;
    setWaitNoticeFactory([&](const QString &text) -> std::unique_ptr<WaitNotice> {
        texts << text;
        auto n = std::make_unique<test::OdgovorNaCekanje>();
        n->answer = [&] {
            if (prekida)
                return false;
            if (drugo.state() != QProcess::NotRunning)
                test::zavrsiDrugoMjesto(drugo);
            return true;
        };
        return n;
    });
    QElapsedTimer t;
    t.start();
    QString said;
    RecordsetPtr rs;
    try {
        rs = openRs(c, QStringLiteral("SELECT * FROM RsOsoba WHERE Sifra > ? ORDER BY Sifra"), {0});
    } catch (const DbException &e) {
        said = e.description();
    }
    setWaitNoticeFactory({});
    if (drugo.state() != QProcess::NotRunning)
        test::zavrsiDrugoMjesto(drugo);
    QCOMPARE(drugo.exitCode(), 0);
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(BusyWaitText), qPrintable(texts.first()));
    QVERIFY2(texts.first().contains(QStringLiteral("Čitanje iz baze podataka čeka")), qPrintable(texts.first()));
    QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
    if (prekida) {
        QVERIFY2(said.contains(QStringLiteral("prekinuto na vaš zahtjev")), qPrintable(said));
    } else {
        QVERIFY2(said.isEmpty(), qPrintable(said));
        QCOMPARE(rsfix::keys(*rs), (QList<int>{1, 2, 3, 4, 5}));
    }
    // The connection reads again once the table is free.
    QCOMPARE(openRs(c, QStringLiteral("SELECT * FROM RsOsoba"))->recordCount(), 5);
}

void TstPgStream::batchesSameAsDriver_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("one short of a batch") << 499;
    QTest::newRow("one batch") << 500;
    QTest::newRow("one past a batch") << 501;
    QTest::newRow("several batches") << 1234;
}

// Inside a transaction a statement is read through a cursor in batches:
// every row once, in order, each value, null and field as Qt's buffered
// driver gives them, amounts exactly; no cursor left open, the transaction
// going on.
void TstPgStream::batchesSameAsDriver()
{
    QFETCH(int, rows);
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    const QString sql = QStringLiteral(
        "SELECT g, CASE WHEN g % 7 = 0 THEN NULL ELSE (g * 12345.6789 - 5000000)::numeric(19,4) END AS iznos, "
        "CASE WHEN g % 5 = 0 THEN NULL ELSE 'red ' || g END AS t, g % 2 = 0 AS paran, g / 8.0::float8 AS d, "
        "CASE WHEN g % 11 = 0 THEN NULL ELSE date '2024-01-01' + g END AS dan "
        "FROM generate_series(1, ?) g ORDER BY g");
    c.beginTrans();
    const quint64 before = pgrows::Stream::statementsReadInBatches();
    RecordsetPtr streamed = openRs(c, sql, {rows});
    QCOMPARE(pgrows::Stream::statementsReadInBatches(), before + 1);
    RecordsetPtr buffered;
    {
        ThroughQt qt;
        buffered = openRs(c, sql, {rows});
    }
    QCOMPARE(streamed->recordCount(), rows);
    const QString diff = difference(*streamed, *buffered);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    for (int r = 0; r < rows; ++r) {
        const qint64 g = r + 1;
        QCOMPARE(streamed->valueAt(r, 0).toInt(), g);
        const Value iznos = streamed->valueAt(r, 1);
        if (g % 7 == 0) {
            QVERIFY(iznos.isNull());
        } else {
            QCOMPARE(iznos.kind(), Value::Kind::Money);
            QCOMPARE(iznos.toMoney().raw(), g * 123456789LL - 50000000000LL);
        }
        QCOMPARE(streamed->valueAt(r, 2).isNull(), g % 5 == 0);
        QCOMPARE(streamed->valueAt(r, 3).toBool(), g % 2 == 0);
        QCOMPARE(streamed->valueAt(r, 4).toDouble(), double(g) / 8.0);
        QCOMPARE(streamed->valueAt(r, 5).isNull(), g % 11 == 0);
    }
    QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM pg_cursors")).toInt(), 0LL);
    QCOMPARE(c.transactionLevel(), 1);
    c.rollbackTrans();
}

// A reader that stops amid the batches (it throws) leaves no cursor open
// and the transaction going on with what it wrote.
void TstPgStream::readerStopsAmidBatches()
{
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE RsZapis (Sifra integer PRIMARY KEY)"));
    const QString sql = QStringLiteral("SELECT g FROM generate_series(1, ?) g");
    c.beginTrans();
    c.execute(QStringLiteral("INSERT INTO RsZapis VALUES (1)"));
    const quint64 before = pgrows::Stream::statementsReadInBatches();
    int seen = 0;
    bool stopped = false;
    try {
        pgrows::Stream s(c, sql, {2000});
        QSqlRecord opis;
        QVERIFY(s.usable() && s.describe(&opis));
        s.run([&](const void *, int) {
            if (++seen == 700)
                throw std::runtime_error("dosta");
        });
    } catch (const std::runtime_error &) {
        stopped = true;
    }
    QVERIFY(stopped);
    QCOMPARE(seen, 700);
    QCOMPARE(pgrows::Stream::statementsReadInBatches(), before + 1);
    QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM pg_cursors")).toInt(), 0LL);
    QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM RsZapis")).toInt(), 1LL);
    c.commitTrans();
    QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM RsZapis")).toInt(), 1LL);
}

// Another workstation (a second process) deletes rows and changes the rest
// while a reading is between its batches: the reading gives the rows as
// they were when the statement began, all of them, as one statement does;
// the next reading of the transaction sees the change.
void TstPgStream::batchesSeeTheStatementsRows()
{
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE RsVelika (Sifra integer PRIMARY KEY, Iznos numeric(19,4))"));
    c.execute(QStringLiteral("INSERT INTO RsVelika SELECT g, g * 1.5 FROM generate_series(1, 1500) g"));
    const QString sql = QStringLiteral("SELECT Sifra, Iznos FROM RsVelika WHERE Sifra > ? ORDER BY Sifra");
    c.beginTrans();
    const quint64 before = pgrows::Stream::statementsReadInBatches();
    QList<qint64> sifre, iznosi;
    bool drugoGotovo = false;
    {
        pgrows::Stream s(c, sql, {0});
        QSqlRecord opis;
        QVERIFY(s.usable() && s.describe(&opis));
        QVERIFY(s.run([&](const void *r, int n) {
            sifre << pgrows::text(r, n, 0).toLongLong();
            qint64 raw = 0;
            const QByteArray t = pgrows::text(r, n, 1);
            QVERIFY(pgrows::RowReader::plainAmount(t.constData(), int(t.size()), &raw));
            iznosi << raw;
            if (sifre.size() == 600) {
                QProcess drugo;
                drugoGotovo = test::pokreniDrugoMjesto(
                    drugo,
                    {db->connectionText(),
                     QStringLiteral("DELETE FROM RsVelika WHERE Sifra > 1000; UPDATE RsVelika SET Iznos = 0")},
                    "gotovo");
                test::zavrsiDrugoMjesto(drugo);
            }
        }));
    }
    QVERIFY(drugoGotovo);
    QCOMPARE(pgrows::Stream::statementsReadInBatches(), before + 1);
    QCOMPARE(sifre.size(), 1500);
    for (int i = 0; i < 1500; ++i) {
        QCOMPARE(sifre.at(i), qint64(i + 1));
        QCOMPARE(iznosi.at(i), qint64(i + 1) * 15000);
    }
    RecordsetPtr poslije = openRs(c, sql, {0});
    QCOMPARE(poslije->recordCount(), 1000);
    QCOMPARE(poslije->valueAt(999, 1).toMoney().raw(), 0LL);
    c.rollbackTrans();
}

// The server's session ended by another workstation (a second process)
// while a reading is between its batches: the reading fails as a lost
// connection, and the connection says it is lost.
void TstPgStream::connectionLostAmidBatches()
{
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    const qint64 pid = c.scalar(QStringLiteral("SELECT pg_backend_pid()")).toInt();
    c.beginTrans();
    const quint64 before = pgrows::Stream::statementsReadInBatches();
    int seen = 0;
    bool drugoGotovo = false;
    DbError said;
    try {
        pgrows::Stream s(c, QStringLiteral("SELECT g, repeat('x', 100) AS t FROM generate_series(1, ?) g"), {100000});
        QSqlRecord opis;
        QVERIFY(s.usable() && s.describe(&opis));
        s.run([&](const void *, int) {
            if (++seen != 600)
                return;
            QProcess drugo;
            drugoGotovo = test::pokreniDrugoMjesto(
                drugo, {db->connectionText(), QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)}, "gotovo");
            test::zavrsiDrugoMjesto(drugo);
        });
    } catch (const DbException &e) {
        said = e.dbError();
    }
    QVERIFY(drugoGotovo);
    QCOMPARE(pgrows::Stream::statementsReadInBatches(), before + 1);
    QCOMPARE(seen, 1000);   // the two batches read before the session ended
    QVERIFY2(failureOf(said) == Failure::ConnectionLost, qPrintable(said.description + QLatin1Char(' ') + said.sqlState));
    QVERIFY(c.isLost());
}

// The other workstation: holds the table whole until its input closes.
static int drugoMjesto(const QString &veza)
{
    return test::drziNaredbom(veza, QStringLiteral("LOCK TABLE RsOsoba IN ACCESS EXCLUSIVE MODE"));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], "--drugo-mjesto") == 0)
        return test::mijenjaNaredbama(QString::fromLocal8Bit(argv[2]), QString::fromUtf8(argv[3]));
    if (argc >= 3 && qstrcmp(argv[1], "--drugo-mjesto") == 0)
        return drugoMjesto(QString::fromLocal8Bit(argv[2]));
    TstPgStream t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

// A cursor is planned for the first tenth of its rows unless told
// otherwise, and the batches read every row: on a session the data layer
// opened, the statement read through a cursor is planned as the statement
// itself (a join of two tables of 50,000 rows: hashed as a statement, walked
// through both indexes as a cursor planned for its first rows).
void TstPgStream::cursorDeclaredWithItsFirstBatch_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("fetches");   // batches asked for: the last one short
    QTest::newRow("none") << 0 << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("one short of a batch") << 499 << 1;
    QTest::newRow("one batch") << 500 << 2;
    QTest::newRow("one past a batch") << 501 << 2;
    QTest::newRow("several batches") << 1234 << 3;
}

// Inside a transaction a reading through a cursor asks the server as often
// as it has batches, and once more to close the cursor: the declaration
// goes with the first batch. Counted in the messages the program sends
// (libpq's trace of the driver's connection): each Sync or simple query is
// one wait for the server. Every row comes once, in order; no cursor is
// left open and the transaction goes on, also after a declaration the
// server refused.
void TstPgStream::cursorDeclaredWithItsFirstBatch()
{
    QFETCH(int, rows);
    QFETCH(int, fetches);
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    auto *pg = static_cast<PGconn *>(pgcopy::handle(c));
    QVERIFY(pg);
    QTemporaryDir dir;
    const QByteArray tracePath = dir.filePath(QStringLiteral("trag")).toLocal8Bit();
    // The waits for the server, and the rows' numbers, of one reading.
    const auto read = [&](const QString &sql, QList<qint64> *seen) {
        pgrows::Stream s(c, sql, {rows});
        QSqlRecord opis;
        if (!s.usable() || !s.describe(&opis))
            return -1;
        FILE *trace = std::fopen(tracePath.constData(), "w");
        if (!trace)
            return -1;
        PQtrace(pg, trace);
        PQsetTraceFlags(pg, PQTRACE_SUPPRESS_TIMESTAMPS);
        bool ran = false;
        try {
            ran = s.run([&](const void *r, int n) { seen->append(QByteArray(pgrows::text(r, n, 0)).toLongLong()); });
        } catch (...) {
            PQuntrace(pg);
            std::fclose(trace);
            throw;
        }
        PQuntrace(pg);
        std::fclose(trace);
        QFile f(QString::fromLocal8Bit(tracePath));
        if (!ran || !f.open(QIODevice::ReadOnly))
            return -1;
        int waits = 0;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> w = line.split('\t');
            if (w.size() >= 3 && w.at(0) == "F" && (w.at(2) == "Sync" || w.at(2) == "Query"))
                ++waits;
        }
        return waits;
    };
    c.beginTrans();
    c.execute(QStringLiteral("CREATE TABLE RsRedovi (Sifra integer PRIMARY KEY)"));
    c.execute(QStringLiteral("INSERT INTO RsRedovi SELECT g FROM generate_series(1, ?) g"), {rows});
    const quint64 before = pgrows::Stream::statementsReadInBatches();
    QList<qint64> seen;
    QCOMPARE(read(QStringLiteral("SELECT Sifra FROM RsRedovi WHERE Sifra <= ? ORDER BY Sifra"), &seen), fetches + 1);
    QCOMPARE(pgrows::Stream::statementsReadInBatches(), before + 1);
    QCOMPARE(seen.size(), rows);
    for (int i = 0; i < seen.size(); ++i)
        QCOMPARE(seen.at(i), qint64(i + 1));
    QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM pg_cursors")).toInt(), 0LL);
    QCOMPARE(PQpipelineStatus(pg), PQ_PIPELINE_OFF);

    // A declaration the server refuses (the table is gone since the reading
    // was described): the server's own error, no rows, nothing left of it
    // for the next statement, and the transaction ends as its caller says.
    c.execute(QStringLiteral("SAVEPOINT prije"));
    pgrows::Stream gone(c, QStringLiteral("SELECT Sifra FROM RsRedovi WHERE Sifra <= ?"), {rows});
    QSqlRecord opis;
    QVERIFY(gone.usable() && gone.describe(&opis));
    c.execute(QStringLiteral("DROP TABLE RsRedovi"));
    bool refused = false;
    int given = 0;
    try {
        gone.run([&](const void *, int) { ++given; });
    } catch (const DbException &e) {
        refused = true;
        QCOMPARE(e.dbError().sqlState, QStringLiteral("42S02"));   // a table not found
    }
    QVERIFY(refused);
    QCOMPARE(given, 0);
    QCOMPARE(PQpipelineStatus(pg), PQ_PIPELINE_OFF);
    c.execute(QStringLiteral("ROLLBACK TO SAVEPOINT prije"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM RsRedovi")).toInt(), qint64(rows));
    QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM pg_cursors")).toInt(), 0LL);
    QCOMPARE(c.transactionLevel(), 1);
    c.rollbackTrans();
}

void TstPgStream::batchesPlannedAsTheStatement()
{
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    for (const char *t : {"PlanA", "PlanB"}) {
        c.execute(QStringLiteral("CREATE TABLE %1 AS SELECT g AS Id, hashint4(g) AS K, repeat('x', 50) AS P "
                                 "FROM generate_series(1, 50000) g").arg(QLatin1String(t)));
        c.execute(QStringLiteral("CREATE INDEX ON %1 (K)").arg(QLatin1String(t)));
        c.execute(QStringLiteral("ANALYZE %1").arg(QLatin1String(t)));
    }
    const QString sql = QStringLiteral("SELECT PlanA.Id, PlanB.P FROM PlanA JOIN PlanB ON PlanA.K = PlanB.K");
    const auto plan = [&c](const QString &statement) {
        QStringList lines;
        RecordsetPtr rs = openRs(c, QStringLiteral("EXPLAIN (COSTS OFF) ") + statement);
        for (int r = 0; r < rs->recordCount(); ++r)
            lines << rs->valueAt(r, 0).toString();
        return lines.join(QLatin1Char('\n'));
    };
    c.beginTrans();
    const QString statement = plan(sql);
    const QString cursor = plan(QStringLiteral("DECLARE kovra_plan NO SCROLL CURSOR FOR ") + sql);
    c.rollbackTrans();
    QVERIFY2(statement.contains(QLatin1String("Hash Join")), qPrintable(statement));
    QCOMPARE(cursor, statement);
}

// Whole numbers, flags and floating-point numbers as the set's column reads
// them, whatever type the server keeps them in (a database whose column was
// made otherwise than the program declares it): an amount, a flag, a whole
// number, a real or a text, each of the kind and value the column's type
// gives, and null as null. In both routes, inside and outside a transaction.
void TstPgStream::numbersAsTheirColumnsRead_data()
{
    QTest::addColumn<QString>("change");   // what makes the column's server type; empty: the table's own
    QTest::addColumn<QString>("column");   // as the statement reads it
    QTest::addColumn<QList<Value>>("expected");   // rows 1 to 5
    const QString setRows = QStringLiteral("UPDATE RsOsoba SET Koef = CASE Sifra WHEN 1 THEN 0.1 WHEN 2 THEN -2.5 "
                                           "WHEN 3 THEN 0 WHEN 4 THEN 3e38 END, Stopa = CASE Sifra WHEN 1 THEN 1.5 "
                                           "WHEN 2 THEN -0.00005 WHEN 3 THEN 1e300 WHEN 4 THEN 1.0 / 3 END, "
                                           "Vrsta = Sifra * 50, Aktivan = CASE Sifra WHEN 1 THEN 1 WHEN 2 THEN 0 "
                                           "WHEN 3 THEN 2 WHEN 4 THEN -1 END");
    const Value null = Value::null();
    const auto row = [&](const char *name, const char *change, const char *column, const QList<Value> &expected) {
        QString sql = setRows;
        if (*change)
            sql += QLatin1String("; ") + QString::fromUtf8(change);
        QTest::newRow(name) << sql << QString::fromUtf8(column) << expected;
    };
    // As the program makes the columns.
    row("flag in a small whole number", "", "Aktivan", {Value(true), Value(false), Value(true), Value(true), null});
    row("small whole number", "", "Vrsta", {Value(50LL), Value(100LL), Value(150LL), Value(200LL), Value(250LL)});
    row("whole number", "", "Sifra", {Value(1LL), Value(2LL), Value(3LL), Value(4LL), Value(5LL)});
    row("real", "", "Koef", {Value(0.1), Value(-2.5), Value(0.0), Value(3e38), null});
    row("double", "", "Stopa", {Value(1.5), Value(-0.00005), Value(1e300), Value(1.0 / 3), null});
    row("double read as an amount", "", "Stopa * 2 AS Iznos",
        {Value(Money::fromRaw(30000)), Value(Money::fromRaw(-1)), Value(2e300), Value(Money::fromRaw(6667)), null});
    row("truth", "", "Aktivan = 1 AS Jeste", {Value(true), Value(false), Value(false), Value(false), null});
    // Kept in another type than the program declares.
    row("whole number in an amount", "ALTER TABLE RsOsoba ALTER COLUMN Iznos TYPE integer USING Sifra * 1000 - 2500",
        "Iznos", {Value(Money::fromUnits(-1500)), Value(Money::fromUnits(-500)), Value(Money::fromUnits(500)),
                  Value(Money::fromUnits(1500)), Value(Money::fromUnits(2500))});
    row("whole number in a flag", "ALTER TABLE RsOsoba ALTER COLUMN Aktivan TYPE integer", "Aktivan",
        {Value(true), Value(false), Value(true), Value(true), null});
    row("whole number in a real", "ALTER TABLE RsOsoba ALTER COLUMN Koef TYPE integer USING Sifra - 3", "Koef",
        {Value(-2.0), Value(-1.0), Value(0.0), Value(1.0), Value(2.0)});
    row("whole number in a text", "ALTER TABLE RsOsoba ALTER COLUMN Napomena TYPE integer USING Sifra - 3",
        "Napomena", {Value("-2"), Value("-1"), Value("0"), Value("1"), Value("2")});
    row("flag in a whole number", "ALTER TABLE RsOsoba ALTER COLUMN Vrsta TYPE boolean USING Sifra % 2 = 1", "Vrsta",
        {Value(1LL), Value(0LL), Value(1LL), Value(0LL), Value(1LL)});
    row("flag in an amount", "ALTER TABLE RsOsoba ALTER COLUMN Iznos TYPE boolean USING Sifra % 2 = 0", "Iznos",
        {Value(Money::fromUnits(0)), Value(Money::fromUnits(1)), Value(Money::fromUnits(0)), Value(Money::fromUnits(1)),
         Value(Money::fromUnits(0))});
    row("flag in a real", "ALTER TABLE RsOsoba ALTER COLUMN Stopa TYPE boolean USING Sifra > 2", "Stopa",
        {Value(0.0), Value(0.0), Value(1.0), Value(1.0), Value(1.0)});
    row("flag in a text", "ALTER TABLE RsOsoba ALTER COLUMN Napomena TYPE boolean USING Sifra > 2", "Napomena",
        {Value("false"), Value("false"), Value("true"), Value("true"), Value("true")});
    row("double in a flag", "ALTER TABLE RsOsoba ALTER COLUMN Aktivan TYPE double precision USING Aktivan * 0.5",
        "Aktivan", {Value(true), Value(false), Value(true), Value(true), null});
    row("double in a whole number",
        "ALTER TABLE RsOsoba ALTER COLUMN Vrsta TYPE double precision USING (Sifra - 3) * CASE WHEN Sifra = 2 THEN 0.5 "
        "WHEN Sifra = 5 THEN 1e19 ELSE 1 END",
        "Vrsta", {Value(-2LL), Value(-0.5), Value(0LL), Value(1LL), Value(2e19)});
    row("double in an amount", "ALTER TABLE RsOsoba ALTER COLUMN Iznos TYPE double precision USING Stopa", "Iznos",
        {Value(Money::fromRaw(15000)), Value(Money::fromRaw(-1)), Value(1e300), Value(Money::fromRaw(3333)), null});
}

void TstPgStream::numbersAsTheirColumnsRead()
{
    QFETCH(QString, change);
    QFETCH(QString, column);
    QFETCH(QList<Value>, expected);
    auto db = rsfix::osobaDb(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    for (const QString &statement : change.split(QStringLiteral("; ")))
        c.execute(statement);
    const QString sql = QStringLiteral("SELECT %1 FROM RsOsoba ORDER BY Sifra").arg(column);
    for (const bool transaction : {false, true}) {
        for (const bool streamed : {true, false}) {
            if (transaction)
                c.beginTrans();
            RecordsetPtr rs;
            if (streamed) {
                rs = openRs(c, sql);
            } else {
                ThroughQt qt;
                rs = openRs(c, sql);
            }
            if (transaction)
                c.rollbackTrans();
            QCOMPARE(rs->recordCount(), expected.size());
            for (int r = 0; r < expected.size(); ++r)
                QVERIFY2(same(rs->valueAt(r, 0), expected.at(r)),
                         qPrintable(QStringLiteral("%1 %2, row %3: %4, expected %5")
                                        .arg(transaction ? QStringLiteral("transaction") : QStringLiteral("autocommit"),
                                             streamed ? QStringLiteral("streamed") : QStringLiteral("buffered"))
                                        .arg(r + 1)
                                        .arg(describe(rs->valueAt(r, 0)), describe(expected.at(r)))));
        }
    }
}

namespace {

// One read value: null, or its text as the server wrote it.
struct Tekst {
    bool nula = false;
    QByteArray tekst;
    bool operator==(const Tekst &) const = default;
};
using Redovi = QList<QList<Tekst>>;

QString opisi(const Tekst &t) { return t.nula ? QStringLiteral("NULL") : QString::fromLatin1(t.tekst.toHex()); }

// The first difference of two readings, else empty.
QString razlika(const Redovi &a, const Redovi &b)
{
    if (a.size() != b.size())
        return QStringLiteral("rows %1 / %2").arg(a.size()).arg(b.size());
    for (qsizetype r = 0; r < a.size(); ++r) {
        if (a[r].size() != b[r].size())
            return QStringLiteral("row %1: columns %2 / %3").arg(r).arg(a[r].size()).arg(b[r].size());
        for (qsizetype k = 0; k < a[r].size(); ++k)
            if (!(a[r][k] == b[r][k]))
                return QStringLiteral("row %1 column %2: %3 / %4").arg(r).arg(k).arg(opisi(a[r][k]), opisi(b[r][k]));
    }
    return {};
}

// The rows of `sql` as a result in text form holds them.
Redovi kaoRezultat(Connection &c, const QString &sql, const Params &params)
{
    pgrows::Stream tok(c, sql, params);
    QSqlRecord opis;
    if (!tok.usable() || !tok.describe(&opis))
        throw std::runtime_error("not readable");
    Redovi redovi;
    if (!tok.runWhole([&](const void *rezultat, int n) {
            QList<Tekst> red;
            for (int k = 0; k < opis.count(); ++k) {
                // The result's text is not copied by `text`: copied here.
                const QByteArray t = pgrows::text(rezultat, n, k);
                red.append({pgrows::isNull(rezultat, n, k),
                            pgrows::isNull(rezultat, n, k) ? QByteArray() : QByteArray(t.constData(), t.size())});
            }
            redovi.append(red);
        }))
        throw std::runtime_error("columns changed");
    return redovi;
}

// The same through COPY; nothing when it did not go that way.
std::optional<Redovi> krozKopiju(Connection &c, const QString &sql, const Params &params)
{
    pgrows::Stream tok(c, sql, params);
    QSqlRecord opis;
    if (!tok.usable() || !tok.describe(&opis))
        throw std::runtime_error("not readable");
    Redovi redovi;
    if (!tok.runCopy([&](const std::vector<pgrows::CopyField> &polja) {
            QList<Tekst> red;
            for (const pgrows::CopyField &p : polja) {
                // Each text ends in a NUL, as a result's does.
                if (!p.null && p.text[p.length] != '\0')
                    throw std::runtime_error("text without its end");
                red.append({p.null, p.null ? QByteArray() : QByteArray(p.text, p.length)});
            }
            redovi.append(red);
        }))
        return std::nullopt;
    return redovi;
}

} // namespace

// The marks by value read a run's rows through COPY: every value must come
// as the very text a result gives it, byte for byte, for every type the
// server writes, with the values at their edges, and the texts COPY writes
// escaped (tabs, line ends, backslashes, its null's own characters).
void TstPgStream::copySameTextsAsResult_data()
{
    sameAsDriver_data();
    const auto row = [](const char *name, const char *type, const QStringList &values) {
        QTest::newRow(name) << QString::fromLatin1(type) << values;
    };
    row("texts COPY escapes", "text",
        {"E'a\\tb'", "E'\\n'", "E'\\r\\n'", "E'\\\\'", "'\\N'", "E'\\\\N'", "'N'", "E'\\x01\\x02\\x7f'",
         "E'\\b\\f\\v'", "E'\\t'", "E'zadnji\\\\'", "'\xef\xbb\xbf\xc4\x8d'", "''", "'\\'", "NULL"});
    row("varchar with escapes", "varchar(20)", {"E'x\\ty'", "'\\\\'", "E'\\\\'", "''", "NULL"});
    row("code with escapes", "char(4)", {"E'\\t'", "'\\'", "'\\N'", "NULL"});
    row("amounts at the edges", "numeric(19,4)",
        {"999999999999999.9999", "-999999999999999.9999", "-0.0001", "0.0000", "-1234.5", "NULL"});
    row("numerics beyond four decimals", "numeric",
        {"1234567890123456789.0123456789", "-0.00000000000000000001", "'NaN'", "'Infinity'", "'-Infinity'",
         "1e100", "-1", "0.00005", "NULL"});
    row("moments before 1970 and with fractions", "timestamp",
        {"'1969-12-31 23:59:59.999999'", "'1900-02-28 12:00:00.5'", "'1583-10-15 00:00:00.000001'",
         "'4713-01-01 00:00:00 BC'", "'294276-12-31 23:59:59'", "NULL"});
    row("dates before 1970", "date", {"'1969-12-31'", "'1900-01-01'", "'0001-01-01 BC'", "'-infinity'", "NULL"});
    row("long texts COPY escapes", "text",
        {"repeat(E'a\\\\', 40000)", "repeat('x', 100000) || E'\\t'", "E'\\n' || repeat('y', 70000) || '\\N'",
         "repeat(E'\\t\\r\\n', 30000)", "repeat('\\N', 3)", "''", "NULL"});
    row("doubles at the edges", "double precision",
        {"1.7976931348623157e308", "2.2250738585072014e-308", "-0.1", "1e15", "123456789012345678", "'-0'", "NULL"});
}

void TstPgStream::copySameTextsAsResult()
{
    QFETCH(QString, type);
    QFETCH(QStringList, values);
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE PgVrste (Red INTEGER NOT NULL PRIMARY KEY, Vr %1)").arg(type));
    for (int i = 0; i < values.size(); ++i)
        c.execute(QStringLiteral("INSERT INTO PgVrste (Red, Vr) VALUES (%1, %2)").arg(i + 1).arg(values.at(i)));
    // The table's columns, an expression beside them, and whole numbers
    // bound (a negative one among them).
    const QList<QPair<QString, Params>> statements = {
        {QStringLiteral("SELECT * FROM PgVrste WHERE Red >= ? ORDER BY Red"), Params{1}},
        {QStringLiteral("SELECT Red, Vr, Vr AS Drugo, Red * 2 AS Dvaput, Red + ? AS Zbir FROM PgVrste "
                        "WHERE Red > ? AND Red <> ? ORDER BY Red"),
         Params{7, -1, 3}},
    };
    c.beginTrans();
    for (const auto &[sql, params] : statements) {
        const Redovi rezultat = kaoRezultat(c, sql, params);
        const quint64 prije = pgrows::Stream::statementsReadByCopy();
        const std::optional<Redovi> kopija = krozKopiju(c, sql, params);
        QVERIFY2(kopija, qPrintable(sql));
        QCOMPARE(pgrows::Stream::statementsReadByCopy(), prije + 1);
        QVERIFY(!rezultat.isEmpty());
        const QString diff = razlika(*kopija, rezultat);
        QVERIFY2(diff.isEmpty(), qPrintable(sql + QStringLiteral(": ") + diff));
    }
    QCOMPARE(c.transactionLevel(), 1);
    c.rollbackTrans();
}

// COPY reads only where it reads what the statement reads: inside a
// transaction (outside it, the tables may change between the description
// and the reading), one plain SELECT, every parameter a whole number the
// server takes as one. Elsewhere nothing is read, and the connection is as
// it was.
void TstPgStream::copyOnlyWhereItReadsTheStatement_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<Params>("params");
    QTest::addColumn<bool>("inTransaction");
    QTest::addColumn<bool>("byCopy");
    QTest::newRow("whole number, in a transaction") << QStringLiteral("SELECT * FROM RsOsoba WHERE Sifra > ?")
                                                    << Params{1} << true << true;
    QTest::newRow("no parameter") << QStringLiteral("SELECT Sifra, 'a?b' AS Znak FROM RsOsoba") << Params{} << true
                                  << true;
    QTest::newRow("outside a transaction") << QStringLiteral("SELECT * FROM RsOsoba WHERE Sifra > ?") << Params{1}
                                           << false << false;
    QTest::newRow("a text") << QStringLiteral("SELECT * FROM RsOsoba WHERE Prezime <> ?")
                            << Params{QStringLiteral("1")} << true << false;
    QTest::newRow("a whole number into a text") << QStringLiteral("SELECT * FROM RsOsoba WHERE Prezime <> ?")
                                                << Params{1} << true << false;
    QTest::newRow("a whole number into an amount") << QStringLiteral("SELECT * FROM RsOsoba WHERE Iznos > ?")
                                                   << Params{5} << true << false;
    QTest::newRow("nothing") << QStringLiteral("SELECT * FROM RsOsoba WHERE Sifra <> COALESCE(?, 0)")
                             << Params{Value::null()} << true << false;
    QTest::newRow("rows locked") << QStringLiteral("SELECT * FROM RsOsoba WHERE Sifra > ? FOR UPDATE") << Params{1}
                                 << true << false;
}

void TstPgStream::copyOnlyWhereItReadsTheStatement()
{
    QFETCH(QString, sql);
    QFETCH(Params, params);
    QFETCH(bool, inTransaction);
    QFETCH(bool, byCopy);
    auto db = rsfix::osobaDb(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    if (inTransaction)
        c.beginTrans();
    const quint64 prije = pgrows::Stream::statementsReadByCopy();
    const std::optional<Redovi> kopija = krozKopiju(c, sql, params);
    QCOMPARE(kopija.has_value(), byCopy);
    QCOMPARE(pgrows::Stream::statementsReadByCopy(), prije + (byCopy ? 1 : 0));
    if (kopija) {
        const QString diff = razlika(*kopija, kaoRezultat(c, sql, params));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
    // The connection goes on as before.
    QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM RsOsoba")).toInt() > 0, true);
    if (inTransaction) {
        QCOMPARE(c.transactionLevel(), 1);
        c.rollbackTrans();
    }
}

// A statement that fails after rows came through COPY throws the server's
// error, as the other ways do, and leaves the connection ready: the
// transaction is rolled back and the next statement runs.
void TstPgStream::copyErrorAmidRows()
{
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    c.beginTrans();
    int rows = 0;
    bool thrown = false;
    try {
        pgrows::Stream tok(c, QStringLiteral("SELECT g, 100 / (g - 3000) AS k FROM generate_series(1, 5000) g "
                                             "WHERE g > ?"),
                           {0});
        QSqlRecord opis;
        QVERIFY(tok.usable() && tok.describe(&opis));
        tok.runCopy([&](const std::vector<pgrows::CopyField> &) { ++rows; });
    } catch (const DbException &e) {
        thrown = true;
        QVERIFY2(e.description().contains(QStringLiteral("division by zero")), qPrintable(e.description()));
    }
    QVERIFY(thrown);
    QVERIFY(rows < 3000);
    c.rollbackTrans();
    QCOMPARE(c.scalar(QStringLiteral("SELECT 41 + 1")).toInt(), 42LL);
}

// A reader that stops amid the rows (it throws): the rest of the COPY is
// read and let go, its error reaches the caller, and the transaction goes
// on with what it wrote.
void TstPgStream::copyReaderStops()
{
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE PgKopija (Red INTEGER NOT NULL PRIMARY KEY)"));
    c.beginTrans();
    c.execute(QStringLiteral("INSERT INTO PgKopija SELECT generate_series(1, 2000)"));
    int rows = 0;
    bool stopped = false;
    try {
        pgrows::Stream tok(c, QStringLiteral("SELECT Red FROM PgKopija WHERE Red > ? ORDER BY Red"), {0});
        QSqlRecord opis;
        QVERIFY(tok.usable() && tok.describe(&opis));
        tok.runCopy([&](const std::vector<pgrows::CopyField> &polja) {
            QCOMPARE(QByteArray(polja.at(0).text), QByteArray::number(++rows));
            if (rows == 10)
                throw std::runtime_error("stop");
        });
    } catch (const std::runtime_error &) {
        stopped = true;
    }
    QVERIFY(stopped);
    QCOMPARE(rows, 10);
    QCOMPARE(c.transactionLevel(), 1);
    QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM PgKopija")).toInt(), 2000LL);
    c.commitTrans();
    QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM PgKopija")).toInt(), 2000LL);
}

// A line of COPY's text form: the fields and their texts, or refused.
void TstPgStream::copyLineSplit_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QStringList>("fields");   // hex of each text, "NULL" for null
    const auto hex = [](const char *t) { return QString::fromLatin1(QByteArray(t).toHex()); };
    QTest::newRow("plain") << QByteArray("1\tab\t-0.5000\n") << 3 << true
                           << QStringList{hex("1"), hex("ab"), hex("-0.5000")};
    QTest::newRow("null and empty") << QByteArray("\\N\t\t\\N\n") << 3 << true
                                    << QStringList{"NULL", hex(""), "NULL"};
    QTest::newRow("escapes") << QByteArray("a\\tb\\\\c\\nd\\re\\bf\\fg\\vh\n") << 1 << true
                             << QStringList{hex("a\tb\\c\nd\re\bf\fg\vh")};
    QTest::newRow("the null's characters as a text") << QByteArray("\\\\N\tN\t\\N\\N\n") << 3 << false
                                                     << QStringList{};
    QTest::newRow("escaped null text") << QByteArray("\\\\N\tN\n") << 2 << true << QStringList{hex("\\N"), hex("N")};
    QTest::newRow("other control characters as they are") << QByteArray("\x01\x7f\xc4\x8d\n") << 1 << true
                                                           << QStringList{hex("\x01\x7f\xc4\x8d")};
    QTest::newRow("one empty column") << QByteArray("\n") << 1 << true << QStringList{hex("")};
    QTest::newRow("fewer columns") << QByteArray("1\t2\n") << 3 << false << QStringList{};
    QTest::newRow("more columns") << QByteArray("1\t2\t3\n") << 2 << false << QStringList{};
    QTest::newRow("no line end") << QByteArray("1\t2") << 2 << false << QStringList{};
    QTest::newRow("a line end inside") << QByteArray("1\n2\n") << 1 << false << QStringList{};
    QTest::newRow("a carriage return inside") << QByteArray("1\r2\n") << 1 << false << QStringList{};
    QTest::newRow("an escape COPY does not write") << QByteArray("\\x41\n") << 1 << false << QStringList{};
    QTest::newRow("octal") << QByteArray("\\101\n") << 1 << false << QStringList{};
    QTest::newRow("backslash at the end") << QByteArray("a\\\n") << 1 << false << QStringList{};
    QTest::newRow("nothing") << QByteArray() << 1 << false << QStringList{};
    QTest::newRow("no columns asked") << QByteArray("\n") << 0 << false << QStringList{};
    QTest::newRow("an escape, then text as it lies") << QByteArray("ab\\tcd\\\\ef\tx\n") << 2 << true
                                                     << QStringList{hex("ab\tcd\\ef"), hex("x")};
    QTest::newRow("escapes at a text's both ends") << QByteArray("\\ta\\n\t\\\\\n") << 2 << true
                                                   << QStringList{hex("\ta\n"), hex("\\")};
    QTest::newRow("an escape ends the line") << QByteArray("a\tb\\\\\n") << 2 << true
                                             << QStringList{hex("a"), hex("b\\")};
    QTest::newRow("null ends the line") << QByteArray("x\t\\N\n") << 2 << true << QStringList{hex("x"), "NULL"};
    QTest::newRow("null alone") << QByteArray("\\N\n") << 1 << true << QStringList{"NULL"};
    QTest::newRow("empty texts only") << QByteArray("\t\t\n") << 3 << true << QStringList{hex(""), hex(""), hex("")};
    QTest::newRow("an empty text ends the line") << QByteArray("a\t\n") << 2 << true << QStringList{hex("a"), hex("")};
    QTest::newRow("null's characters before text") << QByteArray("\\Nx\n") << 1 << false << QStringList{};
    QTest::newRow("an escaped tab is no column") << QByteArray("a\\tb\n") << 2 << false << QStringList{};
    QTest::newRow("a backslash before the tab") << QByteArray("a\\\tb\n") << 2 << false << QStringList{};
    QTest::newRow("a line end after escapes") << QByteArray("a\\tb\nc\n") << 1 << false << QStringList{};
    {
        // A long line of many columns: every kind of text, escapes in
        // every place, a text of 70,000 bytes; written as COPY writes it.
        QByteArray line;
        QStringList expected;
        const auto put = [&](const QByteArray &text, bool null) {
            if (!expected.isEmpty())
                line += '\t';
            if (null) {
                line += "\\N";
                expected << QStringLiteral("NULL");
                return;
            }
            for (const char c : text) {
                switch (c) {
                case '\\': line += "\\\\"; break;
                case '\n': line += "\\n"; break;
                case '\r': line += "\\r"; break;
                case '\t': line += "\\t"; break;
                default: line += c;
                }
            }
            expected << QString::fromLatin1(text.toHex());
        };
        for (int i = 0; i < 1500; ++i) {
            switch (i % 6) {
            case 0: put(QByteArray::number(i * 7919 - 100000), false); break;
            case 1: put(QByteArray(), true); break;
            case 2: put(QByteArray(), false); break;
            case 3: put(QByteArray("\t") + QByteArray(i % 17, 'x') + "\\" + QByteArray::number(i) + "\n", false); break;
            case 4: put(QByteArray::number(i) + ".5000", false); break;
            default: put(QByteArray("\\N\r"), false); break;
            }
        }
        QByteArray longText(70000, 'z');
        for (int k = 0; k < longText.size(); k += 997)
            longText[k] = "\t\n\\\r"[(k / 997) % 4];
        put(longText, false);
        line += '\n';
        QTest::newRow("a long line of many columns") << line << int(expected.size()) << true << expected;
    }
}

void TstPgStream::copyLineSplit()
{
    QFETCH(QByteArray, line);
    QFETCH(int, columns);
    QFETCH(bool, readable);
    QFETCH(QStringList, fields);
    std::vector<char> buffer;
    std::vector<pgrows::CopyField> got;
    QCOMPARE(pgrows::splitCopyLine(line.constData(), int(line.size()), columns, &buffer, &got), readable);
    if (!readable)
        return;
    QStringList texts;
    for (const pgrows::CopyField &f : got) {
        if (!f.null)
            QCOMPARE(f.text[f.length], '\0');
        texts << (f.null ? QStringLiteral("NULL") : QString::fromLatin1(QByteArray(f.text, f.length).toHex()));
    }
    QCOMPARE(texts, fields);
}

// The same lines split where they lie, as the COPY reading splits each line
// libpq hands it (its exact bytes and a NUL after them, nothing more): the
// same fields, each text inside the line and ended by a NUL; and the fields
// of the line before (every column null there) leave nothing behind.
void TstPgStream::copyLineSplitInPlace_data()
{
    copyLineSplit_data();
}

void TstPgStream::copyLineSplitInPlace()
{
    QFETCH(QByteArray, line);
    QFETCH(int, columns);
    QFETCH(bool, readable);
    QFETCH(QStringList, fields);
    std::vector<pgrows::CopyField> got;
    if (columns > 0) {
        QByteArray before;
        for (int k = 0; k < columns; ++k)
            before += k == 0 ? "\\N" : "\t\\N";
        before += '\n';
        QVERIFY(pgrows::splitCopyLine(before.data(), int(before.size()), columns, &got));
        QCOMPARE(int(got.size()), columns);
    }
    // Exactly the line's bytes and a NUL, on the heap, as libpq gives them:
    // a read past them is a fault the sanitizer build reports.
    const int n = int(line.size());
    std::unique_ptr<char[]> bytes(new char[size_t(n) + 1]);
    std::memcpy(bytes.get(), line.constData(), size_t(n));
    bytes[size_t(n)] = '\0';
    QCOMPARE(pgrows::splitCopyLine(n > 0 ? bytes.get() : nullptr, n, columns, &got), readable);
    if (!readable)
        return;
    QStringList texts;
    for (const pgrows::CopyField &f : got) {
        if (!f.null) {
            QVERIFY(f.text >= bytes.get() && f.text + f.length <= bytes.get() + n);
            QCOMPARE(f.text[f.length], '\0');
        }
        texts << (f.null ? QStringLiteral("NULL") : QString::fromLatin1(QByteArray(f.text, f.length).toHex()));
    }
    QCOMPARE(texts, fields);
}

#include "tst_pgstream.moc"
