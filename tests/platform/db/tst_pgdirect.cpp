// The data layer's own statements (execute and scalar with values, the
// statements a connection keeps for its writes) run on PostgreSQL in one
// round trip each, on the driver's libpq connection, instead of Qt's
// PREPARE, EXECUTE with literals and DEALLOCATE. Every value written and
// read back must be the one written, and the one Qt's route gives; the rows
// affected, the errors and the wait behind another workstation's lock the
// same; and the new route must be the one taken (the server holds no
// statement Qt's driver prepared, and one of the session's own per kept
// text, dropped when the schema changes). On SQLite the same statements
// give the same values.

#include "DrugoRadnoMjesto.h"
#include "TestDb.h"
#include "platform/db/Catalog.h"
#include "platform/db/Errors.h"
#include "platform/db/PgRows.h"
#include "value_same.h"
#include "platform/db/Waiting.h"

#include <QProcess>
#include <QtTest>
#include <cmath>
#include <cstring>

using namespace kovra;
using namespace kovra::db;
using kovra::test::Engine;
using kovra::test::TestDb;

namespace {

// Runs through Qt's driver only while it lives (the route to compare with).
struct ThroughQt {
    ThroughQt() { pgrows::Direct::setEnabled(false); }
    ~ThroughQt() { pgrows::Direct::setEnabled(true); }
};

using valuefix::describe;
using valuefix::same;

void makeTable(Connection &c, Engine e)
{
    const bool pg = e == Engine::Postgres;
    c.execute(QStringLiteral("CREATE TABLE PdVrijednost (Id INTEGER NOT NULL PRIMARY KEY, Iznos %1, Veliki %2, "
                             "Trenutak %3, Dan %4, Zastava SMALLINT, Tekst VARCHAR(200), Realan %5%6)")
                  .arg(pg ? QStringLiteral("numeric(19,4)") : QStringLiteral("REAL"),
                       pg ? QStringLiteral("bigint") : QStringLiteral("INTEGER"),
                       pg ? QStringLiteral("timestamp") : QStringLiteral("TEXT"),
                       pg ? QStringLiteral("date") : QStringLiteral("TEXT"),
                       pg ? QStringLiteral("double precision") : QStringLiteral("REAL"),
                       pg ? QStringLiteral(", Bajtovi bytea") : QString()));
}

// The session's prepared statements of these names, the count's own apart.
QString statementsPrepared(Connection &c, const char *like)
{
    return c.scalar(QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE name LIKE '%1' "
                                   "AND statement NOT LIKE '%pg_prepared_statements%'")
                        .arg(QString::fromLatin1(like)))
        .toString();
}

DbError failure(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const DbException &e) {
        return e.dbError();
    }
    return {};
}

// Everything of an error but the server's pointer into the statement's
// text and the line it quotes ("LINE 1: ...", "CONTEXT: ..."), which show
// the text as sent.
QString describe(const DbError &e)
{
    const auto said = [](const QString &t) {
        QStringList lines;
        for (const QString &l : t.split(QLatin1Char('\n'))) {
            if (l.startsWith(QLatin1String("LINE ")) || l.startsWith(QLatin1String("CONTEXT:"))
                || l.trimmed() == QLatin1String("^"))
                continue;
            lines << l;
        }
        return lines.join(QLatin1Char('\n'));
    };
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(e.number)
        .arg(e.sqlState)
        .arg(e.nativeError)
        .arg(said(e.description), e.source, said(e.engineText));
}

} // namespace

class TstPgDirect : public QObject {
    Q_OBJECT
private slots:
    void valuesBothWays_data();
    void valuesBothWays();
    void rowsAffected_data();
    void rowsAffected();
    void errorsAsBefore_data();
    void errorsAsBefore();
    void keptStatementWaitsOnLock();
    void oneRoundTripEach();
};

void TstPgDirect::valuesBothWays_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("column");
    QTest::addColumn<Value>("written");
    QTest::addColumn<Value>("expected");   // as read back
    const Value null = Value::null();
    const QDateTime moment(QDate(2026, 12, 31), QTime(23, 59, 58));
    const QDateTime day(QDate(2024, 2, 29), QTime(0, 0));
    const QString text = QStringLiteral("O'Brien \"navodnici\" ?, \\ Čćžšđ ČĆŽŠĐ Njegoš ''");
    for (const Engine e : kovra::test::engines()) {
        // An embedded file's scalar gives amounts as the floating-point
        // numbers it keeps, and dates and small whole numbers as their texts.
        const bool pg = e == Engine::Postgres;
        const auto row = [&](const char *name, const char *column, const Value &written, const Value &expected,
                             const Value &expectedFile = {}) {
            kovra::test::newEngineRow(name, e) << QString::fromLatin1(column) << written
                                               << (pg || expectedFile.kind() == Value::Kind::Empty ? expected : expectedFile);
        };
        row("null", "Tekst", null, null);
        row("amount with four decimals", "Iznos", Value(Money::fromRaw(123456789)), Value(Money::fromRaw(123456789)),
            Value(12345.6789));
        row("negative amount", "Iznos", Value(Money::fromRaw(-5)), Value(Money::fromRaw(-5)), Value(-0.0005));
        row("amount of millions", "Iznos", Value(Money::fromRaw(9876543210123LL)), Value(Money::fromRaw(9876543210123LL)),
            Value(987654321.0123));
        row("large whole number", "Veliki", Value(9007199254740993LL), Value(9007199254740993LL));
        row("negative whole number", "Veliki", Value(-2147483649LL), Value(-2147483649LL));
        row("whole number as a real", "Veliki", Value(3.0), Value(3LL));
        row("real with a fraction", "Realan", Value(2.5), Value(2.5));
        row("moment", "Trenutak", Value(moment), Value(moment), Value(QStringLiteral("2026-12-31 23:59:58")));
        row("day", "Dan", Value(day), Value(day), Value(QStringLiteral("2024-02-29")));
        row("flag set", "Zastava", Value(true), Value(1LL), Value(QStringLiteral("1")));
        row("flag clear", "Zastava", Value(false), Value(0LL), Value(QStringLiteral("0")));
        row("text with quotes and letters", "Tekst", Value(text), Value(text));
        row("empty text", "Tekst", Value(QString::fromLatin1("")), Value(QString::fromLatin1("")));
    }
}

// Written by execute (a kept statement, twice, the second time on the kept
// one), read back by scalar: the value written, on both engines; on the
// server the same through Qt's route.
void TstPgDirect::valuesBothWays()
{
    QFETCH(Engine, engine);
    QFETCH(QString, column);
    QFETCH(Value, written);
    QFETCH(Value, expected);
    auto db = TestDb::create(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    makeTable(c, engine);
    const QString insert = QStringLiteral("INSERT INTO PdVrijednost (Id, %1) VALUES (?, ?)").arg(column);
    const QString read = QStringLiteral("SELECT %1 FROM PdVrijednost WHERE Id = ?").arg(column);
    for (int id = 1; id <= 2; ++id)
        QCOMPARE(c.execute(insert, {id, written}), 1L);
    {
        ThroughQt qt;
        QCOMPARE(c.execute(insert, {3, written}), 1L);
    }
    for (int id = 1; id <= 3; ++id) {
        for (const bool qt : {false, true}) {
            std::optional<ThroughQt> through;
            if (qt)
                through.emplace();
            const Value got = c.scalar(read, {id});
            QVERIFY2(same(got, expected), qPrintable(QStringLiteral("row %1 %2: %3, expected %4")
                                                         .arg(id)
                                                         .arg(qt ? QStringLiteral("Qt") : QStringLiteral("direct"),
                                                              describe(got), describe(expected))));
        }
    }
    if (engine != Engine::Postgres)
        return;
    // The value itself as the server gives it back, untyped: the same either way.
    const QString echo = QStringLiteral("SELECT ?");
    const Value direct = c.scalar(echo, {written});
    Value qt;
    {
        ThroughQt through;
        qt = c.scalar(echo, {written});
    }
    QVERIFY2(same(direct, qt), qPrintable(describe(direct) + QStringLiteral(" / ") + describe(qt)));
    // Bytes, written from their hexadecimal text and read as the driver reads them.
    c.execute(QStringLiteral("UPDATE PdVrijednost SET Bajtovi = decode(?, 'hex') WHERE Id = ?"),
              {QStringLiteral("00ff27c48d5c"), 1});
    QCOMPARE(c.scalar(QStringLiteral("SELECT encode(Bajtovi, 'hex') FROM PdVrijednost WHERE Id = ?"), {1}).toString(),
             QStringLiteral("00ff27c48d5c"));
    const Value bytes = c.scalar(QStringLiteral("SELECT Bajtovi FROM PdVrijednost WHERE Id = ?"), {1});
    Value bytesQt;
    {
        ThroughQt through;
        bytesQt = c.scalar(QStringLiteral("SELECT Bajtovi FROM PdVrijednost WHERE Id = ?"), {1});
    }
    QVERIFY2(same(bytes, bytesQt), qPrintable(describe(bytes) + QStringLiteral(" / ") + describe(bytesQt)));
}

void TstPgDirect::rowsAffected_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<Value>("value");
    QTest::addColumn<long>("expected");
    for (const Engine e : kovra::test::engines()) {
        kovra::test::newEngineRow("update of three", e)
            << QStringLiteral("UPDATE PdVrijednost SET Tekst = 'x' WHERE Id > ?") << Value(2) << 3L;
        kovra::test::newEngineRow("update of none", e)
            << QStringLiteral("UPDATE PdVrijednost SET Tekst = 'x' WHERE Id > ?") << Value(9) << 0L;
        kovra::test::newEngineRow("delete of one", e)
            << QStringLiteral("DELETE FROM PdVrijednost WHERE Id = ?") << Value(4) << 1L;
        kovra::test::newEngineRow("insert from a select", e)
            << QStringLiteral("INSERT INTO PdVrijednost (Id, Tekst) SELECT Id + 10, Tekst FROM PdVrijednost WHERE Id <= ?")
            << Value(2) << 2L;
    }
    // A statement that gives rows counts none, as Qt's driver reads it.
    kovra::test::newEngineRow("select", Engine::Postgres)
        << QStringLiteral("SELECT Id FROM PdVrijednost WHERE Id <= ?") << Value(3) << 0L;
}

// The rows a statement affected, on both engines; on the server the same
// through Qt's route, in and outside a transaction.
void TstPgDirect::rowsAffected()
{
    QFETCH(Engine, engine);
    QFETCH(QString, statement);
    QFETCH(Value, value);
    QFETCH(long, expected);
    auto db = TestDb::create(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    makeTable(c, engine);
    for (int id = 1; id <= 5; ++id)
        c.execute(QStringLiteral("INSERT INTO PdVrijednost (Id, Tekst) VALUES (?, ?)"), {id, QStringLiteral("r")});
    for (const bool transaction : {false, true}) {
        for (const bool qt : {false, true}) {
            if (qt && engine != Engine::Postgres)
                continue;
            std::optional<ThroughQt> through;
            if (qt)
                through.emplace();
            c.beginTrans();
            const long n = c.execute(statement, {value});
            if (transaction)
                c.rollbackTrans();
            else
                c.commitTrans();
            QVERIFY2(n == expected, qPrintable(QStringLiteral("%1 %2: %3")
                                                   .arg(transaction ? QStringLiteral("rolled back") : QStringLiteral("committed"),
                                                        qt ? QStringLiteral("Qt") : QStringLiteral("direct"))
                                                   .arg(n)));
            if (!transaction) {
                // Undone for the next route.
                c.execute(QStringLiteral("DELETE FROM PdVrijednost"));
                for (int id = 1; id <= 5; ++id)
                    c.execute(QStringLiteral("INSERT INTO PdVrijednost (Id, Tekst) VALUES (?, ?)"), {id, QStringLiteral("r")});
            }
        }
    }
}

void TstPgDirect::errorsAsBefore_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("asScalar");
    QTest::addColumn<QString>("state");   // the server's SQL state in the engine's words
    QTest::newRow("unique violation, kept write")
        << QStringLiteral("INSERT INTO PdVrijednost (Id, Tekst) VALUES (?, 'dupli')") << false << QStringLiteral("23505");
    QTest::newRow("unique violation, written once")
        << QStringLiteral("UPDATE PdVrijednost SET Id = ? WHERE Id = 2 RETURNING Id") << false << QStringLiteral("23505");
    QTest::newRow("unique violation, scalar")
        << QStringLiteral("INSERT INTO PdVrijednost (Id) VALUES (?) RETURNING Id") << true << QStringLiteral("23505");
    QTest::newRow("no such table") << QStringLiteral("SELECT Id FROM PdNema WHERE Id = ?") << true
                                   << QStringLiteral("42P01");
    QTest::newRow("no such column") << QStringLiteral("SELECT Nema FROM PdVrijednost WHERE Id = ?") << true
                                    << QStringLiteral("42703");
    QTest::newRow("value the column refuses")
        << QStringLiteral("UPDATE PdVrijednost SET Dan = ? WHERE Id = 1") << false << QStringLiteral("22");
}

// A statement the server refuses fails with the same error as through Qt's
// route (state, number, words, what the clerk reads), inside a transaction
// too, and the connection goes on.
void TstPgDirect::errorsAsBefore()
{
    QFETCH(QString, statement);
    QFETCH(bool, asScalar);
    QFETCH(QString, state);
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    makeTable(c, Engine::Postgres);
    c.execute(QStringLiteral("INSERT INTO PdVrijednost (Id) VALUES (?)"), {1});
    c.execute(QStringLiteral("INSERT INTO PdVrijednost (Id) VALUES (?)"), {2});
    const Value value = state.startsWith(QLatin1String("22")) ? Value(QStringLiteral("nije dan")) : Value(1);
    const auto run = [&] {
        if (asScalar)
            c.scalar(statement, {value});
        else
            c.execute(statement, {value});
    };
    for (const bool transaction : {false, true}) {
        if (transaction)
            c.beginTrans();
        const DbError direct = failure(run);
        if (transaction) {
            c.rollbackTrans();
            c.beginTrans();
        }
        DbError qt;
        {
            ThroughQt through;
            qt = failure(run);
        }
        if (transaction)
            c.rollbackTrans();
        QVERIFY2(direct.engineText.contains(state) || direct.description.contains(state),
                 qPrintable(describe(direct)));
        // The server's own words alike; where it points into the statement's
        // text it shows the text it was sent, which Qt's driver wraps.
        QCOMPARE(describe(direct), describe(qt));
        QCOMPARE(describe(c.errors().count() ? c.errors().item(0) : DbError()), describe(qt));
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM PdVrijednost WHERE Id > ?"), {0}).toInt(), 2);
    }
}

// Another workstation (a second process) holds the table: the kept write
// waits behind it, shows the wait, and goes on once the other lets go.
void TstPgDirect::keptStatementWaitsOnLock()
{
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    makeTable(c, Engine::Postgres);
    c.execute(QStringLiteral("INSERT INTO PdVrijednost (Id, Tekst) VALUES (?, ?)"), {1, QStringLiteral("prije")});
    c.setCommandTimeout(20);
    QProcess drugo;
    QVERIFY(test::pokreniDrugoMjesto(drugo, {db->connectionText()}, "drzim"));
    QStringList texts;
    setWaitNoticeFactory([&](const QString &text) -> std::unique_ptr<WaitNotice> {
        texts << text;
        auto n = std::make_unique<test::OdgovorNaCekanje>();
        n->answer = [&] {
            if (drugo.state() != QProcess::NotRunning)
                test::zavrsiDrugoMjesto(drugo);
            return true;
        };
        return n;
    });
    const quint64 before = pgrows::Direct::statementsRun();
    long n = -1;
    QString said;
    c.beginTrans();
    try {
        n = c.execute(QStringLiteral("UPDATE PdVrijednost SET Tekst = ? WHERE Id = ?"), {QStringLiteral("poslije"), 1});
        c.commitTrans();
    } catch (const DbException &e) {
        said = e.description();
        c.rollbackTrans();
    }
    setWaitNoticeFactory({});
    if (drugo.state() != QProcess::NotRunning)
        test::zavrsiDrugoMjesto(drugo);
    QCOMPARE(drugo.exitCode(), 0);
    QVERIFY2(said.isEmpty(), qPrintable(said));
    QCOMPARE(n, 1L);
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(BusyWaitText), qPrintable(texts.first()));
    QVERIFY2(pgrows::Direct::statementsRun() > before, "the write ran on the direct route");
    QCOMPARE(c.scalar(QStringLiteral("SELECT Tekst FROM PdVrijednost WHERE Id = ?"), {1}).toString(),
             QStringLiteral("poslije"));
}

// The statements go the new route: each one counted there, none of Qt's
// driver's prepared on the server, one of the session's own per kept text,
// none left once the schema changed (outside a transaction; made again on
// the next use); the catalog's probes too, kept as well.
void TstPgDirect::oneRoundTripEach()
{
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    makeTable(c, Engine::Postgres);
    const quint64 before = pgrows::Direct::statementsRun();
    const QString insert = QStringLiteral("INSERT INTO PdVrijednost (Id, Tekst) VALUES (?, ?)");
    for (int id = 1; id <= 3; ++id)
        c.execute(insert, {id, QStringLiteral("r")});
    c.execute(QStringLiteral("UPDATE PdVrijednost SET Tekst = ? WHERE Id = ?"), {QStringLiteral("s"), 2});
    QCOMPARE(c.scalar(QStringLiteral("SELECT Tekst FROM PdVrijednost WHERE Id = ?"), {2}).toString(), QStringLiteral("s"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM PdVrijednost")).toInt(), 3);
    QCOMPARE(pgrows::Direct::statementsRun(), before + 6);
    // The catalog's probes the same way, with what they found.
    const Catalog catalog(c);
    QVERIFY(catalog.hasTable(QStringLiteral("pdvrijednost")));
    QVERIFY(!catalog.hasTable(QStringLiteral("PdNema")));
    QVERIFY(catalog.hasColumn(QStringLiteral("PdVrijednost"), QStringLiteral("tekst")));
    QVERIFY(catalog.tables().contains(QStringLiteral("PdVrijednost"), Qt::CaseInsensitive));
    QCOMPARE(pgrows::Direct::statementsRun(), before + 10);
    QCOMPARE(statementsPrepared(c, "qpsql%"), QStringLiteral("0"));
    // The two writes and the three probes' texts (a table, its columns, the
    // tables), each once however often it ran.
    QCOMPARE(statementsPrepared(c, "kovra_kept_%"), QStringLiteral("5"));
    c.execute(QStringLiteral("CREATE TABLE PdDruga (Id INTEGER)"));
    QCOMPARE(statementsPrepared(c, "kovra_kept_%"), QStringLiteral("0"));
    c.execute(insert, {4, QStringLiteral("r")});
    QCOMPARE(statementsPrepared(c, "kovra_kept_%"), QStringLiteral("1"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM PdVrijednost WHERE Tekst = ?"), {QStringLiteral("r")}).toInt(), 3);
}

static int drugoMjesto(const QString &veza)
{
    return test::drziNaredbom(veza, QStringLiteral("LOCK TABLE PdVrijednost IN ACCESS EXCLUSIVE MODE"));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--drugo-mjesto") == 0)
        return drugoMjesto(QString::fromLocal8Bit(argv[2]));
    TstPgDirect t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_pgdirect.moc"
