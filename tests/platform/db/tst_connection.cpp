// Connection over both engines: opening and its failures, statements with
// bound values, money exactness, transactions and steps that may fail.

#include "TestDb.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionText.h"
#include "platform/db/EmbeddedFile.h"
#include "platform/db/Errors.h"
#include "platform/db/ReadOnlyAccess.h"
#include "platform/db/Recordset.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <thread>

using namespace kovra;
using namespace kovra::db;
using kovra::test::Engine;
using kovra::test::TestDb;

namespace {

// Runs fn and returns the DbException it throws (a failed QVERIFY otherwise).
template <typename F>
DbError expectDbError(F fn, bool *thrown)
{
    *thrown = false;
    // Only DbException is caught here. Any other exception leaves the helper and fails the calling
    // test.
    try {
        fn();
    } catch (const DbException &e) {
        *thrown = true;
        return e.dbError();
    }
    // With no exception the caller gets a default error and a false flag, so the flag has to be
    // checked before the error's fields mean anything.
    return {};
}

QString pgText(const QString &database, const QString &hostPort = {})
{
    QString host = hostPort;
    // An explicit hostPort is used as it stands. Otherwise host and port come from the environment
    // and are joined by a comma, so host "db1" with port "5433" gives the Data Source "db1,5433".
    if (host.isEmpty()) {
        host = qEnvironmentVariable("KOVRA_TEST_PG_HOST");
        const QString port = qEnvironmentVariable("KOVRA_TEST_PG_PORT");
        if (!port.isEmpty())
            host += QLatin1Char(',') + port;
    }
    return QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=%1;Initial Catalog=%2;User ID=%3")
        .arg(host, database, qEnvironmentVariable("KOVRA_TEST_PG_USER", QStringLiteral("kovra")));
}

} // namespace

// Exercises Connection from opening to closing on an embedded SQLite file and on a PostgreSQL
// server. Tests that run per engine ask TestDb::create for a database and return when there is
// none; tests about files make their own in a temporary folder. Expected failures go through
// expectDbError, after which the error, the connection's state and its error list are compared.
// Where another workstation matters, a second Connection to the same database plays it, and the
// order in which the two act is part of the test.
class TestConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void embeddedOpenErrors_data();
    void embeddedOpenErrors();
    void embeddedLocked();
    void garbageText();
    void controlCharacterRefused_data();
    void controlCharacterRefused();
    void serverOpenErrors_data();
    void serverOpenErrors();
    // QtTest pairs a test with its data function by name: openState_data fills the rows and
    // openState then runs once for each of them.
    void openState_data() { kovra::test::addEngineRows(); }
    void openState();
    void boundValues_data() { kovra::test::addEngineRows(); }
    void boundValues();
    void moneyExact_data() { kovra::test::addEngineRows(); }
    void moneyExact();
    void datesAndFlags_data() { kovra::test::addEngineRows(); }
    void datesAndFlags();
    void missingTableAndExists_data() { kovra::test::addEngineRows(); }
    void missingTableAndExists();
    void transactions_data() { kovra::test::addEngineRows(); }
    void transactions();
    void tolerantStepKeepsTransaction_data() { kovra::test::addEngineRows(); }
    void tolerantStepKeepsTransaction();
    void commandTimeout_data() { kovra::test::addEngineRows(); }
    void commandTimeout();
    void boundedReadingTime();
    void serverUserWithoutCreateRight();
    void serverSessionSettings();
    void closedConnection();
    void odbcUnknownDsn();
    void createEmbeddedRefusesExisting();
    void networkFolderKeepsRollbackJournal();
    void networkFolderRefusedWhileUsedWithLog();
    void fileReplacedWhileOpeningIsOpenedAnew();
};

void TestConnection::embeddedOpenErrors_data()
{
    QTest::addColumn<QString>("relPath");
    QTest::addColumn<QByteArray>("content");   // null: file not created
    QTest::addColumn<QString>("state");
    QTest::newRow("missing file") << "Plate.mdb" << QByteArray() << "3024";
    QTest::newRow("missing folder") << "nema/Plate.mdb" << QByteArray() << "3044";
    QTest::newRow("not a database") << "Smece.mdb"
                                    << QByteArray("Standard Jet DB\0\0\0 this is no SQLite file at all, just bytes.........", 72)
                                           .repeated(40)
                                    << "3049";
    // An empty file is not turned into a new database.
    QTest::newRow("empty file") << "Prazna.mdb" << QByteArray("") << "3049";
}

void TestConnection::embeddedOpenErrors()
{
    QFETCH(QString, relPath);
    QFETCH(QByteArray, content);
    QFETCH(QString, state);
    QTemporaryDir dir;
    const QString path = dir.filePath(relPath);
    // A null content means no file, while an empty one still makes a file of zero bytes. The
    // missing-file and empty-file rows depend on that difference.
    if (!content.isNull()) {
        // The file object lives only in this block, so its content is flushed and the file closed
        // before the engine opens it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    Connection c;
    bool thrown = false;
    const DbError e = expectDbError([&] { c.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path); }, &thrown);
    QVERIFY(thrown);
    QCOMPARE(e.sqlState, state);
    QCOMPARE(c.state(), Connection::Closed);
    // A failed open both throws and leaves exactly one entry in the connection's own list, with
    // the same state as the thrown error.
    QCOMPARE(c.errors().count(), 1);
    QCOMPARE(c.errors().item(0).sqlState, state);
    // Never created behind the caller's back.
    if (content.isNull())
        QVERIFY(!QFile::exists(path));
    else
        QCOMPARE(QFileInfo(path).size(), content.size());
    // The list belongs to the connection and can be emptied by the caller even though the
    // connection was never opened.
    c.errors().clear();
    QVERIFY(c.errors().isEmpty());
}

void TestConnection::embeddedLocked()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Zak.mdb"));
    Connection a;
    a.createEmbedded(path);
    a.execute(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    // Another workstation holds the file exclusively.
    a.execute(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    a.beginTrans();
    a.execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    Connection b;
    // Bounds how long the open below waits for the lock, so that the refusal comes after about a
    // second.
    b.setConnectionTimeout(1);
    bool thrown = false;
    const DbError e = expectDbError([&] { b.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path); }, &thrown);
    QVERIFY(thrown);
    QCOMPARE(e.sqlState, QStringLiteral("3356"));
    // The rollback comes last because the lock has to be held during the whole attempt of b.
    a.rollbackTrans();
}

void TestConnection::garbageText()
{
    Connection c;
    bool thrown = false;
    const DbError e = expectDbError([&] { c.open(QStringLiteral("Provider=Nepoznat;Password=tajna;Data Source=x")); }, &thrown);
    QVERIFY(thrown);
    // The error may describe the connection text, but the password given in it must not appear.
    QVERIFY(!e.description.contains(QLatin1String("tajna")));
    QCOMPARE(c.state(), Connection::Closed);
}

void TestConnection::controlCharacterRefused_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("where");   // database (file or catalog), user, login user, login password
    QTest::addColumn<QString>("character");
    for (const Engine e : kovra::test::engines()) {
        // The NUL is put in through arg, so it sits in the middle of the value: a reader that
        // stops at NUL would see the name end at "x" and lose the "y".
        kovra::test::newEngineRow("NUL in the database", e) << "database" << QStringLiteral("x%1y").arg(QChar(0));
        kovra::test::newEngineRow("line break in the database", e) << "database" << "\nx";
        if (e == Engine::Postgres)   // the text form of a file has no user
            kovra::test::newEngineRow("tab in the user", e) << "user" << "\tsa";
        kovra::test::newEngineRow("line break in the login's user", e) << "login user" << "\n";
        // What follows the NUL has the form of a further setting, so the value has to be refused
        // whole and not cut or passed along.
        kovra::test::newEngineRow("NUL in the login's password", e) << "login password" << QStringLiteral("%1port=1").arg(QChar(0));
    }
}

// A value with a control character is never handed on: the engine's own
// connection text would end at its NUL or break at its line break, and the
// connection made would be another one.
void TestConnection::controlCharacterRefused()
{
    QFETCH(Engine, engine);
    QFETCH(QString, where);
    QFETCH(QString, character);
    auto db = TestDb::create(engine);
    if (!db) return;
    // Starting from the text of a database that does open, and spoiling one field, leaves the
    // added character as the only reason for a refusal.
    ConnectionInfo ci = ConnectionInfo::parse(db->connectionText());
    QVERIFY(ci.valid);
    QString user, password, refused;
    if (where == QLatin1String("database")) {
        ci.database += character;
        // The refusal names the field by its key in the connection text, and the database has a
        // different key for a file than for a server.
        refused = engine == Engine::Sqlite ? QStringLiteral("Data Source") : QStringLiteral("Initial Catalog");
    } else if (where == QLatin1String("user")) {
        ci.user = QStringLiteral("kovra") + character;
        refused = QStringLiteral("User ID");
    } else if (where == QLatin1String("login user")) {
        // This user and the password below go to open as separate arguments and not inside the
        // text, so the check has to cover both ways in.
        user = QStringLiteral("kovra") + character;
        refused = QStringLiteral("User ID");
    } else {
        password = QStringLiteral("lozinka") + character;
        refused = QStringLiteral("Password");
    }
    Connection c;
    bool thrown = false;
    const DbError e = expectDbError([&] { c.open(ci.toText(), user, password); }, &thrown);
    QVERIFY(thrown);
    // The whole description is compared, which also proves that the right field was named and that
    // the engine's own message did not come instead.
    QCOMPARE(e.description, controlCharacterRefusal(refused));
    QCOMPARE(c.state(), Connection::Closed);
    QCOMPARE(c.errors().count(), 1);
}

void TestConnection::serverOpenErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("state");
    // QtTest checks the type of each streamed value against its column, so the numbers in the rows
    // carry the L suffix.
    QTest::addColumn<long>("native");
    QTest::newRow("unknown database") << pgText(QStringLiteral("nema_te_baze_xyz")) << "42000" << 4060L;
    QTest::newRow("unknown login") << pgText(QStringLiteral("postgres")).replace(QLatin1String("User ID=kovra"), QLatin1String("User ID=niko_nepoznat"))
                                   << "42000" << 18456L;
    // The host is given here, so pgText does not take it from the environment, and the row can run
    // where no test server is set up.
    QTest::newRow("port closed") << pgText(QStringLiteral("postgres"), QStringLiteral("127.0.0.1,1")) << "08001" << 17L;
    // Names under .invalid are reserved and never resolve, so this row needs no server either.
    QTest::newRow("unknown host") << pgText(QStringLiteral("postgres"), QStringLiteral("nema-takvog-servera.invalid")) << "08001" << 17L;
}

void TestConnection::serverOpenErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, state);
    QFETCH(long, native);
    // Only the closed port and the unknown host can be tried without a configured server. Other
    // rows go to TestDb::create, which records the skip or the failure.
    if (!kovra::test::pgConfigured() && !text.contains(QLatin1String("127.0.0.1,1"))
        && !text.contains(QLatin1String(".invalid"))) {
        auto db = TestDb::create(Engine::Postgres);   // skips or fails as the environment asks
        QVERIFY(!db);
        return;
    }
    Connection c;
    // Keeps the rows that cannot reach a server from holding up the run.
    c.setConnectionTimeout(3);
    bool thrown = false;
    // The password travels as an argument of its own; the check below makes sure that it does not
    // come back in the error text.
    const DbError e = expectDbError([&] { c.open(text, QString(), QStringLiteral("lozinka123")); }, &thrown);
    QVERIFY(thrown);
    QCOMPARE(e.sqlState, state);
    QCOMPARE(e.nativeError, native);
    QVERIFY(!e.description.contains(QLatin1String("lozinka123")));
    QCOMPARE(c.state(), Connection::Closed);
    QCOMPARE(c.errors().count(), 1);
}

void TestConnection::openState()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db) return;
    Connection &c = db->conn();
    QCOMPARE(c.state(), Connection::Open);
    QVERIFY(c.isOpen());
    QCOMPARE(c.kind(), engine == Engine::Sqlite ? Kind::Embedded : Kind::Server);
    // Compared without regard to case, so a password key in any spelling would be found.
    QVERIFY(!c.connectionString().contains(QLatin1String("Password"), Qt::CaseInsensitive));
    // A second connection to the same database by its text.
    Connection other;
    other.open(db->connectionText());
    QCOMPARE(other.state(), Connection::Open);
    other.close();
    QCOMPARE(other.state(), Connection::Closed);
    // SQLite records the write-ahead log in the file, but foreign_keys and synchronous belong to
    // each connection, so opening has to leave them at these values.
    if (engine == Engine::Sqlite) {
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1LL);
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2LL);   // FULL
    }
}

void TestConnection::boundValues()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db) return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE Radnik (Radnik VARCHAR(10) PRIMARY KEY, Prezime VARCHAR(40), Koef DOUBLE PRECISION, Broj INTEGER)"));
    // Holds both kinds of quote, a statement separator and a comment mark. Built into the
    // statement text it would end the literal early; as a bound value it has to come back
    // unchanged.
    const QString nasty = QStringLiteral("O'Brien\"; DROP TABLE Radnik; --");
    QCOMPARE(c.execute(QStringLiteral("INSERT INTO Radnik (Radnik, Prezime, Koef, Broj) VALUES (?, ?, ?, ?)"),
                       {Value("0001"), Value(nasty), Value(1.25), Value(7)}),
             1L);
    // The question mark inside the name is data and must not be counted as a placeholder.
    // Value::null() and a default Value() are both stored as null, which the checks below confirm.
    c.execute(QStringLiteral("INSERT INTO Radnik (Radnik, Prezime, Koef, Broj) VALUES (?, ?, ?, ?)"),
              {Value("0002"), Value(QStringLiteral("Đurović ? žšč")), Value::null(), Value()});
    QCOMPARE(c.scalar(QStringLiteral("SELECT Prezime FROM Radnik WHERE Radnik = ?"), {Value("0001")}).toString(), nasty);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Prezime FROM Radnik WHERE Radnik = '0002'")).toString(),
             QStringLiteral("Đurović ? žšč"));
    QVERIFY(c.scalar(QStringLiteral("SELECT Koef FROM Radnik WHERE Radnik = ?"), {Value("0002")}).isNull());
    QVERIFY(c.scalar(QStringLiteral("SELECT Broj FROM Radnik WHERE Radnik = ?"), {Value("0002")}).isNull());
    QCOMPARE(c.scalar(QStringLiteral("SELECT Broj FROM Radnik WHERE Prezime = ?"), {Value(nasty)}).toInt(), 7LL);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Radnik")).toInt(), 2LL);
    // Null is also the answer when no row matches, so a caller of scalar cannot tell a missing row
    // from a stored null.
    QVERIFY(c.scalar(QStringLiteral("SELECT Prezime FROM Radnik WHERE Radnik = ?"), {Value("9999")}).isNull());
    // Matched rows are counted even though the update leaves their values as they were, hence 2.
    QCOMPARE(c.execute(QStringLiteral("UPDATE Radnik SET Broj = Broj WHERE Radnik <> ?"), {Value("x")}), 2L);
    if (engine == Engine::Sqlite) {
        // A text of two statements is refused whole: the second never runs.
        bool thrown = false;
        expectDbError([&] { c.execute(QStringLiteral("INSERT INTO Radnik (Radnik) VALUES (?); DELETE FROM Radnik"),
                                      {Value("0003")}); },
                      &thrown);
        QVERIFY(thrown);
        // Still two rows: neither the insert of 0003 nor the deletion took place.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Radnik")).toInt(), 2LL);
    }
    // Null apart from an empty text, and each kind of value stored as the engine's own kind.
    c.execute(QStringLiteral("INSERT INTO Radnik (Radnik, Prezime, Koef, Broj) VALUES (?, ?, ?, ?)"),
              {Value("0004"), Value(QStringLiteral("")), Value(2.5), Value(true)});
    // An empty text has to come back as a text. Checking toString alone would not show the
    // difference, as a null could give an empty string too.
    QVERIFY(c.scalar(QStringLiteral("SELECT Prezime FROM Radnik WHERE Radnik = ?"), {Value("0004")}).isText());
    QCOMPARE(c.scalar(QStringLiteral("SELECT Broj FROM Radnik WHERE Radnik = ?"), {Value("0004")}).toInt(), 1LL);
    if (engine == Engine::Sqlite) {
        // The three type names are joined without a separator: text, real and integer read as
        // "textrealinteger". The flag true is thus stored as an integer.
        QCOMPARE(c.scalar(QStringLiteral("SELECT typeof(Prezime) || typeof(Koef) || typeof(Broj) FROM Radnik WHERE Radnik = ?"),
                          {Value("0004")}).toString(), QStringLiteral("textrealinteger"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT typeof(Koef) || typeof(Broj) FROM Radnik WHERE Radnik = ?"),
                          {Value("0002")}).toString(), QStringLiteral("nullnull"));
    }
}

void TestConnection::moneyExact()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db) return;
    Connection &c = db->conn();
    const QString type = engine == Engine::Sqlite ? QStringLiteral("REAL") : QStringLiteral("numeric(19,4)");
    c.execute(QStringLiteral("CREATE TABLE Iznosi (Id INTEGER PRIMARY KEY, Iznos %1)").arg(type));
    // Raw amounts count ten-thousandths: 123456781234 is 12345678.1234, 1 is 0.0001 and -50 is
    // -0.0050. The largest has 14 digits, which a double still holds closely enough to give back
    // all four decimals.
    const QList<Money> amounts = {Money::fromRaw(123456781234LL), Money::fromRaw(1), Money::fromRaw(-50),
                                  Money::fromRaw(99999999999999LL), Money::fromRaw(3)};
    for (int i = 0; i < amounts.size(); ++i)
        c.execute(QStringLiteral("INSERT INTO Iznosi (Id, Iznos) VALUES (?, ?)"), {Value(i + 1), Value(amounts[i])});
    for (int i = 0; i < amounts.size(); ++i) {
        const Value v = c.scalar(QStringLiteral("SELECT Iznos FROM Iznosi WHERE Id = ?"), {Value(i + 1)});
        QCOMPARE(v.toMoney(), amounts[i]);
        if (engine == Engine::Sqlite)   // the engine's own number, not a text of it
            QCOMPARE(c.scalar(QStringLiteral("SELECT typeof(Iznos) FROM Iznosi WHERE Id = ?"), {Value(i + 1)}).toString(),
                     QStringLiteral("real"));
    }
    // 0.1 + 0.2 kinds of sums stay exact once read as money.
    c.execute(QStringLiteral("DELETE FROM Iznosi"));
    for (int i = 0; i < 10; ++i)
        c.execute(QStringLiteral("INSERT INTO Iznosi (Id, Iznos) VALUES (?, ?)"), {Value(i + 1), Value(Money::fromRaw(1000))});
    // Ten times raw 1000, that is 0.1, has to give exactly 1. Summed as doubles the total can be
    // off in its last bits, and reading it as Money must remove that.
    QCOMPARE(c.scalar(QStringLiteral("SELECT SUM(Iznos) FROM Iznosi")).toMoney(), Money::fromUnits(1));
}

void TestConnection::datesAndFlags()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db) return;
    Connection &c = db->conn();
    const QString dateType = engine == Engine::Sqlite ? QStringLiteral("TEXT") : QStringLiteral("timestamp");
    c.execute(QStringLiteral("CREATE TABLE D (Id INTEGER PRIMARY KEY, Datum %1, Zakljucen SMALLINT)").arg(dateType));
    const QDateTime withTime(QDate(2024, 1, 31), QTime(14, 30, 5));
    c.execute(QStringLiteral("INSERT INTO D VALUES (?, ?, ?)"), {Value(1), Value(withTime), Value(true)});
    c.execute(QStringLiteral("INSERT INTO D VALUES (?, ?, ?)"), {Value(2), Value(QDate(2024, 2, 29)), Value(false)});
    // The same date bound again finds the row (stored form equals bound form).
    QCOMPARE(c.scalar(QStringLiteral("SELECT Id FROM D WHERE Datum = ?"), {Value(QDate(2024, 2, 29))}).toInt(), 2LL);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Id FROM D WHERE Datum = ?"), {Value(withTime)}).toInt(), 1LL);
    // As text, "2024-01-31 14:30:05" sorts after its prefix "2024-01-31", and the second row
    // equals the upper bound, so both are found. On the server the bare dates count as midnight,
    // with the same result.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM D WHERE Datum BETWEEN ? AND ?"),
                      {Value(QDate(2024, 1, 31)), Value(QDate(2024, 2, 29))}).toInt(), 2LL);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM D WHERE Zakljucen <> 0")).toInt(), 1LL);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Zakljucen FROM D WHERE Id = 1")).toInt(), 1LL);
    if (engine == Engine::Sqlite) {
        // A date bound without a time is stored without one. Adding midnight would make the stored
        // text differ from the bound date, and the search by date above would find nothing.
        QCOMPARE(c.scalar(QStringLiteral("SELECT Datum FROM D WHERE Id = 2")).toString(), QStringLiteral("2024-02-29"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT Datum FROM D WHERE Id = 1")).toString(), QStringLiteral("2024-01-31 14:30:05"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT typeof(Datum) || typeof(Zakljucen) FROM D WHERE Id = 1")).toString(),
                 QStringLiteral("textinteger"));
    } else {
        // The server column is a real timestamp, so the value is compared as a date and time and
        // not by its text form.
        QCOMPARE(c.scalar(QStringLiteral("SELECT Datum FROM D WHERE Id = 1")).toDateTime(), withTime);
    }
}

void TestConnection::missingTableAndExists()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db) return;
    Connection &c = db->conn();
    bool thrown = false;
    DbError e = expectDbError([&] { c.execute(QStringLiteral("SELECT * FROM Kredit")); }, &thrown);
    QVERIFY(thrown);
    // The state for a missing table depends on the engine, while the one for a table that already
    // exists, checked below, is the same on both.
    QCOMPARE(e.sqlState, engine == Engine::Sqlite ? QStringLiteral("3078") : QStringLiteral("42S02"));
    QCOMPARE(c.errors().item(0).sqlState, e.sqlState);
    // With bound values too.
    e = expectDbError([&] { c.scalar(QStringLiteral("SELECT * FROM Kredit WHERE Id = ?"), {Value(1)}); }, &thrown);
    QVERIFY(thrown);
    QCOMPARE(e.sqlState, engine == Engine::Sqlite ? QStringLiteral("3078") : QStringLiteral("42S02"));

    c.execute(QStringLiteral("CREATE TABLE Kredit (Id INTEGER)"));
    e = expectDbError([&] { c.execute(QStringLiteral("CREATE TABLE Kredit (Id INTEGER)")); }, &thrown);
    QVERIFY(thrown);
    QCOMPARE(e.sqlState, QStringLiteral("3010"));
    // Three statements have failed by now and the list still holds one entry: a new failure
    // replaces the earlier errors and does not add to them.
    QCOMPARE(c.errors().count(), 1);
    c.errors().clear();
    QCOMPARE(c.errors().count(), 0);
}

void TestConnection::transactions()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db) return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    // The return value is the new nesting level: 1 for the outer transaction, 2 for one begun
    // inside it.
    QCOMPARE(c.beginTrans(), 1);
    c.execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    c.rollbackTrans();
    QCOMPARE(c.transactionLevel(), 0);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 0LL);

    c.beginTrans();
    c.execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    QCOMPARE(c.beginTrans(), 2);
    c.execute(QStringLiteral("INSERT INTO T VALUES (2)"));
    c.rollbackTrans();            // only the inner work goes
    // Getting level 2 again shows that the rollback ended only the inner transaction and left the
    // outer one open.
    QCOMPARE(c.beginTrans(), 2);
    c.execute(QStringLiteral("INSERT INTO T VALUES (3)"));
    c.commitTrans();
    // An inner commit merely steps back to the outer level; its row still depends on what happens
    // to the outer transaction.
    QCOMPARE(c.transactionLevel(), 1);
    // Not visible to another connection before the outer commit.
    Connection other;
    other.open(db->connectionText());
    // On SQLite this read can run beside the open write because the file uses the write-ahead log;
    // the reader sees the last committed state.
    QCOMPARE(other.scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 0LL);
    c.commitTrans();
    // Rows 1 and 3 were kept and row 2 was rolled back, so the sum is 4.
    QCOMPARE(other.scalar(QStringLiteral("SELECT SUM(A) FROM T")).toInt(), 4LL);

    bool thrown = false;
    // No level is left at this point, and a commit without a transaction has to throw instead of
    // passing quietly.
    expectDbError([&] { c.commitTrans(); }, &thrown);
    QVERIFY(thrown);

    // Closing with an open transaction rolls it back.
    c.beginTrans();
    c.execute(QStringLiteral("INSERT INTO T VALUES (100)"));
    c.close();
    // A sum of 104 would mean that close had committed the open work.
    QCOMPARE(other.scalar(QStringLiteral("SELECT SUM(A) FROM T")).toInt(), 4LL);
}

void TestConnection::tolerantStepKeepsTransaction()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db) return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE T (A INTEGER PRIMARY KEY)"));
    c.beginTrans();
    c.execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    // PostgreSQL refuses further statements in a transaction after one has failed, until it is
    // rolled back to a savepoint. The step therefore needs its own savepoint if the transaction is
    // to go on.
    const bool ok = c.tolerant([&] {
        c.execute(QStringLiteral("INSERT INTO T VALUES (2)"));
        c.execute(QStringLiteral("ALTER TABLE Nema ADD COLUMN X INTEGER"));   // fails
    });
    QVERIFY(!ok);
    // The failure is not thrown, but it stays in the error list, where a caller can still read the
    // reason.
    QCOMPARE(c.errors().count(), 1);
    QVERIFY(c.tolerant([&] { c.execute(QStringLiteral("INSERT INTO T VALUES (3)")); }));
    // The transaction goes on after the failed step; the step's own work is undone.
    c.execute(QStringLiteral("INSERT INTO T VALUES (4)"));
    c.commitTrans();
    // The sum is 1 + 3 + 4 = 8. Row 2 was inserted before the failing statement of the same step
    // and went away with it.
    QCOMPARE(c.scalar(QStringLiteral("SELECT SUM(A) FROM T")).toInt(), 8LL);

    // Outside a transaction a failing step just answers false.
    QVERIFY(!c.tolerant([&] { c.execute(QStringLiteral("SELECT * FROM Nema")); }));
    // Other exceptions pass through, and the savepoint is undone.
    c.beginTrans();
    // The tolerance covers database errors only. A different exception has to reach the caller, or
    // a fault in the program would look like a failed step.
    bool rethrown = false;
    try {
        c.tolerant([&] {
            c.execute(QStringLiteral("INSERT INTO T VALUES (10)"));
            throw std::runtime_error("x");
        });
    } catch (const std::runtime_error &) {
        rethrown = true;
    }
    QVERIFY(rethrown);
    c.commitTrans();
    // Still 8 and not 18: row 10 was undone before the exception left the step, and the commit
    // afterwards kept nothing of it.
    QCOMPARE(c.scalar(QStringLiteral("SELECT SUM(A) FROM T")).toInt(), 8LL);
}

void TestConnection::closedConnection()
{
    Connection c;
    QCOMPARE(c.state(), Connection::Closed);
    bool thrown = false;
    // The refusal comes as a DbException like any other failure, so callers need no separate test
    // for a connection that was never opened.
    const DbError e = expectDbError([&] { c.execute(QStringLiteral("SELECT 1")); }, &thrown);
    QVERIFY(thrown);
    QCOMPARE(e.number, 3704L);
    c.close();   // harmless
}

void TestConnection::commandTimeout()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db) return;
    Connection &c = db->conn();
    QCOMPARE(c.commandTimeout(), 30);
    c.setCommandTimeout(1);
    QCOMPARE(c.commandTimeout(), 1);
    // The limit acts differently per engine: on the server it ends a statement that runs too long,
    // while on the embedded file it bounds the wait for another writer's lock.
    if (engine == Engine::Postgres) {
        bool thrown = false;
        QElapsedTimer t;
        t.start();
        expectDbError([&] { c.execute(QStringLiteral("SELECT pg_sleep(5)")); }, &thrown);
        QVERIFY(thrown);
        // The statement alone would take five seconds, so ending before four proves that it was
        // cut short.
        QVERIFY(t.elapsed() < 4000);
        c.setCommandTimeout(0);   // no limit again
        // Sleeps longer than the earlier limit of one second, so its success shows that zero
        // really lifted the limit.
        c.execute(QStringLiteral("SELECT pg_sleep(1.2)"));
    } else {
        // A writer waits for another writer at most the command time-out.
        c.execute(QStringLiteral("CREATE TABLE T (A INTEGER)"));
        Connection other;
        other.open(db->connectionText());
        other.beginTrans();
        // SQLite allows one writer at a time. This insert makes the other connection that writer
        // until its commit.
        other.execute(QStringLiteral("INSERT INTO T VALUES (1)"));
        bool thrown = false;
        QElapsedTimer t;
        t.start();
        const DbError e = expectDbError([&] { c.execute(QStringLiteral("INSERT INTO T VALUES (2)")); }, &thrown);
        QVERIFY(thrown);
        QCOMPARE(e.sqlState, QStringLiteral("3356"));
        // The lower bound shows that the statement did wait and was not refused at once; it lies a
        // little under one second to allow for timer inaccuracy.
        QVERIFY(t.elapsed() >= 900 && t.elapsed() < 4000);
        other.commitTrans();
        // With the lock gone, the same insert works on the same connection, so the time-out has
        // left nothing behind that needs a new open.
        c.execute(QStringLiteral("INSERT INTO T VALUES (2)"));
    }
}

// A bounded reading of an embedded file ends at its time while its rows
// still come (the engine stops it between them), saying so; the connection
// is then as before, writes allowed again.
void TestConnection::boundedReadingTime()
{
    auto db = TestDb::create(Engine::Sqlite);
    // The embedded engine needs no server, so a missing database is a failure here and not a
    // reason to skip.
    QVERIFY(db);
    Connection &c = db->conn();
    ReadLimits granice;
    granice.timeoutSeconds = 1;
    // Set high so that time is what ends the first reading. The query yields one row per 100000
    // steps, and a million rows would need 100 billion of them.
    granice.maxRows = 1000000;
    QElapsedTimer t;
    t.start();
    bool thrown = false;
    const DbError e = expectDbError(
        [&] {
            queryReadOnly(c,
                          QStringLiteral("WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) "
                                         "SELECT x FROM r WHERE x % 100000 = 0"),
                          {}, granice);
        },
        &thrown);
    QVERIFY(thrown);
    QCOMPARE(e.description, timeBoundText(1));
    QVERIFY2(t.elapsed() >= 900 && t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    // This write would be refused if the bounded reading had left the connection read-only.
    c.execute(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    // Within the bounds: the rows, their columns as the statement names them.
    const RecordsetPtr rs = queryReadOnly(
        c, QStringLiteral("WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < 3) SELECT x AS Broj, "
                          "'a' || x AS Oznaka FROM r"),
        {}, granice);
    QCOMPARE(rs->recordCount(), 3);
    QCOMPARE(rs->fieldNames(), QStringList({QStringLiteral("Broj"), QStringLiteral("Oznaka")}));
    // The recursion stops at 3, so the last row holds the number 3 and the text "a3".
    rs->moveLast();
    QCOMPARE(rs->value(0), kovra::Value(3LL));
    QCOMPARE(rs->value(1), kovra::Value(QStringLiteral("a3")));
    // A column whose first row is a whole number and a later one a number
    // beyond them keeps both as they are.
    const RecordsetPtr brojevi =
        queryReadOnly(c, QStringLiteral("SELECT 7 AS Broj UNION ALL SELECT 1.5e30 UNION ALL SELECT 2.5"), {}, granice);
    QCOMPARE(brojevi->recordCount(), 3);
    QCOMPARE(brojevi->valueAt(0, 0), kovra::Value(7LL));
    // This number is far beyond a 64-bit integer, so fixing the column's type by its first row, 7,
    // would lose it.
    QCOMPARE(brojevi->valueAt(1, 0), kovra::Value(1.5e30));
    QCOMPARE(brojevi->valueAt(2, 0), kovra::Value(2.5));
}

// The planner settings of every session the program opens on the server,
// and again on the session made anew after the server ended the first: the
// statements are not compiled (JIT), whatever the server's own default.
void TestConnection::serverSessionSettings()
{
    auto db = TestDb::create(Engine::Postgres);
    if (!db) return;
    Connection &c = db->conn();
    QCOMPARE(c.scalar(QStringLiteral("SELECT current_setting('jit')")).toString(), QStringLiteral("off"));
    // The process number identifies the server session, which makes it possible to end this
    // session from outside and to recognise a new one later.
    const QString first = c.scalar(QStringLiteral("SELECT pg_backend_pid()")).toString();
    Connection other;
    other.open(db->connectionText());
    QCOMPARE(other.scalar(QStringLiteral("SELECT current_setting('jit')")).toString(), QStringLiteral("off"));
    // The second argument lets the server wait up to 10000 milliseconds for the process to be
    // gone. Without that wait the next statement on c might still reach the old session.
    QVERIFY(other.scalar(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS INTEGER), 10000)"), {first.toInt()}).toBool());
    bool thrown = false;
    // The first statement after the loss must report it and not be repeated silently; the next one
    // runs on a new session.
    expectDbError([&] { c.scalar(QStringLiteral("SELECT 1")); }, &thrown);
    QVERIFY(thrown);
    QCOMPARE(c.scalar(QStringLiteral("SELECT current_setting('jit')")).toString(), QStringLiteral("off"));
    // A different process number proves that the setting above was read from a new session and not
    // from the old one.
    QVERIFY(c.scalar(QStringLiteral("SELECT pg_backend_pid()")).toString() != first);
}

void TestConnection::serverUserWithoutCreateRight()
{
    auto db = TestDb::create(Engine::Postgres);
    if (!db) return;
    // A fresh database without our functions, and a login that may not create them.
    const QString suffix = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString dbName = QStringLiteral("kt_plain_") + suffix;
    const QString role = QStringLiteral("kt_role_") + suffix;
    Connection admin;
    admin.open(kovra::test::pgAdminConnectionText());
    admin.execute(QStringLiteral("CREATE DATABASE ") + dbName);
    admin.execute(QStringLiteral("CREATE ROLE ") + role + QStringLiteral(" LOGIN"));
    {
        Connection c;
        // The expected message has to be announced before the open that causes it. QtTest also
        // fails the test if the message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("database functions not installed")));
        c.open(pgText(dbName).replace(QLatin1String("User ID=kovra"), QStringLiteral("User ID=") + role));
        QCOMPARE(c.state(), Connection::Open);
        // Missing functions are worth a warning only: the connection opens, its error list stays
        // empty and plain SQL works.
        QVERIFY(c.errors().isEmpty());
        QCOMPARE(c.scalar(QStringLiteral("SELECT 1 + 1")).toInt(), 2LL);
        bool thrown = false;
        // PostgreSQL has no IIf of its own, so this failure confirms that the functions are indeed
        // absent from this database.
        expectDbError([&] { c.scalar(QStringLiteral("SELECT IIf(1 > 0, 1, 2)")); }, &thrown);
        QVERIFY(thrown);
        c.close();
    }
    // FORCE ends sessions still attached to the database, which would otherwise block the drop.
    // The role goes afterwards, once the database is gone.
    admin.execute(QStringLiteral("DROP DATABASE ") + dbName + QStringLiteral(" WITH (FORCE)"));
    admin.execute(QStringLiteral("DROP ROLE ") + role);
}

void TestConnection::odbcUnknownDsn()
{
    Connection c;
    c.setConnectionTimeout(2);
    bool thrown = false;
    const DbError e = expectDbError([&] { c.open(QStringLiteral("ODBC;DSN=kovra_nema_takvog_dsn;UID=u;PWD=tajna7")); }, &thrown);
    QVERIFY(thrown);
    // The kind is known from the text even though the open failed, so it can be asked for while
    // the state is Closed.
    QCOMPARE(c.kind(), Kind::Odbc);
    // Only the presence of a state is required here, not a particular one.
    QVERIFY(!e.sqlState.isEmpty());
    QVERIFY(!e.description.contains(QLatin1String("tajna7")));
    QCOMPARE(c.state(), Connection::Closed);
}

void TestConnection::createEmbeddedRefusesExisting()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Blanko.mdb"));
    Connection c;
    c.createEmbedded(path);
    QVERIFY(c.isOpen());
    c.execute(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    c.close();
    bool thrown = false;
    expectDbError([&] { c.createEmbedded(path); }, &thrown);
    QVERIFY(thrown);
    c.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path);
    // The count also proves that the table survived: a file made anew would have no T, and the
    // statement would throw.
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 0LL);   // untouched
    // A missing folder is an error as well; createEmbedded does not make folders on the way to the
    // file.
    expectDbError([&] { Connection d; d.createEmbedded(dir.filePath(QStringLiteral("nema/x.mdb"))); }, &thrown);
    QVERIFY(thrown);
}

// The file system's kind is stood in for (a network folder cannot be
// mounted here): the override only says which files lie on the network.
QString jetText(const QString &path) { return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path; }

// A new embedded file with one table T, made through `c` (left open).
void novaSaTabelom(Connection &c, const QString &path)
{
    c.createEmbedded(path);
    c.execute(QStringLiteral("CREATE TABLE T (A INTEGER)"));
}

// Makes files under a folder count as lying on a network for as long as the object lives. The
// override is global, so the destructor clears it even when a failed check returns early, and
// later tests see the real file system again.
struct NaMrezi {
    explicit NaMrezi(const QString &folder)
    {
        // The folder is captured by value because the function is kept and called after the
        // constructor's argument may be gone.
        setNetworkFileSystemOverride([folder](const QString &p) { return p.startsWith(folder); });
    }
    ~NaMrezi() { setNetworkFileSystemOverride({}); }
};

void TestConnection::networkFolderKeepsRollbackJournal()
{
    // A file on a network folder: the engine's rollback journal and file
    // locks, never the write-ahead log (whose index lives in memory that
    // machines do not share), also for a file made with the log before.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Mreza.mdb"));
    const QString text = jetText(path);
    {
        // This block closes the connection before the override is set, so the file is made with
        // the write-ahead log and has no user left when it is opened as a network file.
        Connection c;
        novaSaTabelom(c, path);
        QCOMPARE(c.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    }
    NaMrezi mreza(dir.path());
    QVERIFY(onNetworkFileSystem(path));
    Connection a, b;
    a.open(text);
    b.open(text);
    // Opening through the network path has to convert the file, and the second connection has to
    // find the same mode and not bring the log back.
    QCOMPARE(a.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    QCOMPARE(b.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    a.beginTrans();
    a.execute(QStringLiteral("INSERT INTO T VALUES (?)"), {Value(7)});
    // In this mode SQLite keeps the journal file beside the database during a write transaction
    // and deletes it on commit, so it has to be looked for before commitTrans.
    QVERIFY(QFileInfo::exists(path + QStringLiteral("-journal")));
    a.commitTrans();
    QCOMPARE(b.scalar(QStringLiteral("SELECT SUM(A) FROM T")).toInt(), 7);
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-shm")));
    // The file's header says rollback journal (bytes 18 and 19 are 1).
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Reading 20 bytes is just enough to reach offset 19. SQLite keeps its write and read format
    // versions at offsets 18 and 19, and a file in write-ahead mode has 2 there.
    const QByteArray h = f.read(20);
    QCOMPARE(int(h.at(18)), 1);
    QCOMPARE(int(h.at(19)), 1);
}

void TestConnection::networkFolderRefusedWhileUsedWithLog()
{
    // The machine that has the file on its own disk works with the log:
    // a workstation reaching it over the network is refused with what to
    // do, and the first goes on.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Deljena.mdb"));
    const QString text = jetText(path);
    Connection lokalna;
    novaSaTabelom(lokalna, path);
    // Set only after the first connection is open: that one treats the file as local and uses the
    // log, while the next open takes it for a network file.
    NaMrezi mreza(dir.path());
    Connection b;
    b.setConnectionTimeout(1);
    bool thrown = false;
    // SQLite can leave the write-ahead mode only when no other connection uses the file, so the
    // change cannot be made while lokalna is open.
    const DbError e = expectDbError([&] { b.open(text); }, &thrown);
    QVERIFY(thrown);
    // The message has to name the file, with the platform's own separators, and mention
    // PostgreSQL.
    QVERIFY2(e.description.contains(QDir::toNativeSeparators(path)) && e.description.contains(QStringLiteral("PostgreSQL")),
             qPrintable(e.description));
    QVERIFY(!b.isOpen());
    lokalna.execute(QStringLiteral("INSERT INTO T VALUES (?)"), {Value(1)});
    // The refused attempt must not have changed the mode under the connection that was already
    // working.
    QCOMPARE(lokalna.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
}

void TestConnection::fileReplacedWhileOpeningIsOpenedAnew()
{
    // A workstation waits inside its opening while another holds the file;
    // meanwhile the file is put aside and another takes its name. The
    // waiting opening must end on the file now at the path, never write
    // through its descriptor of the old one.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Zamena.mdb"));
    const QString text = jetText(path);
    Connection drzi;
    drzi.createEmbedded(path);
    // The holder keeps no log or journal beside the name (they would
    // belong to the file that comes there next): the rollback journal,
    // and the exclusive lock taken before anything is written.
    drzi.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
    drzi.execute(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    drzi.execute(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    drzi.execute(QStringLiteral("BEGIN EXCLUSIVE"));
    // Written by the thread and read here only after join, so it needs no lock.
    QString procitano;
    std::thread otvara([&] {
        // An exception leaving the thread function would end the whole program. Kept as text
        // instead, it makes the final comparison fail and shows the cause.
        try {
            Connection b;
            // Much longer than the holder keeps its lock, so the open is still waiting when the
            // files change places.
            b.setConnectionTimeout(30);
            b.open(text);
            b.execute(QStringLiteral("INSERT INTO T VALUES (?)"), {Value(100)});
            procitano = b.scalar(QStringLiteral("SELECT SUM(A) FROM T")).toString();
        } catch (const std::exception &e) {
            procitano = QString::fromLocal8Bit(e.what());
        }
    });
    // Gives the thread time to get into its open before the file is moved away.
    QThread::msleep(700);
    QVERIFY(QFile::rename(path, path + QStringLiteral(".stara")));
    {
        // The new file is filled and closed in this block, before the holder lets go, so it is
        // complete when the waiting open goes on.
        Connection nova;
        novaSaTabelom(nova, path);
        nova.execute(QStringLiteral("INSERT INTO T VALUES (?)"), {Value(42)});
    }
    // Ends the exclusive transaction that was begun as plain SQL; together with the close it
    // releases the file that the thread is waiting for.
    drzi.execute(QStringLiteral("ROLLBACK"));
    drzi.close();
    otvara.join();
    // 42 was put into the new file and the thread added 100. A plain 100 or an error text would
    // mean that it had not worked on the file now at the path.
    QCOMPARE(procitano, QStringLiteral("142"));
    Connection stara;
    stara.open(text + QStringLiteral(".stara"));
    // The file put aside must still be empty; a row here would have been written through a
    // descriptor of the old file.
    QCOMPARE(stara.scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 0);
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
