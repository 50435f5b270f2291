// Probes of what a database holds, on both engines, whatever the letter case.

#include "DrugoRadnoMjesto.h"
#include "TestDb.h"
#include "platform/db/Catalog.h"

#include <QProcess>
#include <QtTest>

using namespace kovra;
using namespace kovra::db;
using kovra::test::Engine;
using kovra::test::TestDb;

class TestCatalog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void probes_data() { kovra::test::addEngineRows(); }
    void probes();
    void namesAreBoundNotSpliced_data() { kovra::test::addEngineRows(); }
    void namesAreBoundNotSpliced();
    void procedures_data() { kovra::test::addEngineRows(); }
    void procedures();
    void procedureByAnyCase_data();
    void procedureByAnyCase();
    void seenFromAnotherWorkstation_data() { kovra::test::addEngineRows(); }
    void seenFromAnotherWorkstation();
    void closedConnection();
};

void TestCatalog::probes()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db) return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE RADNIK (Radnik VARCHAR(4), Prezime VARCHAR(30), RedovanRadSati DOUBLE PRECISION)"));
    c.execute(QStringLiteral("CREATE TABLE Obracun0 (Broj INTEGER)"));
    c.execute(QStringLiteral("CREATE VIEW KreditiRate AS SELECT Radnik FROM RADNIK"));
    Catalog cat(c);

    QVERIFY(cat.hasTable(QStringLiteral("Radnik")));
    QVERIFY(cat.hasTable(QStringLiteral("radnik")));
    QVERIFY(cat.hasTable(QStringLiteral("OBRACUN0")));
    QVERIFY(!cat.hasTable(QStringLiteral("Kredit")));
    QVERIFY(!cat.hasTable(QStringLiteral("KreditiRate")));   // a view is not a table
    QVERIFY(!cat.hasTable(QString()));
    QVERIFY(cat.hasView(QStringLiteral("kreditirate")));
    QVERIFY(!cat.hasView(QStringLiteral("Radnik")));
    QVERIFY(cat.hasTableOrView(QStringLiteral("KREDITIRATE")));
    QVERIFY(cat.hasTableOrView(QStringLiteral("radnik")));

    QCOMPARE(cat.tables().size(), 2);
    QVERIFY(cat.tables().contains(QStringLiteral("obracun0"), Qt::CaseInsensitive));
    QCOMPARE(cat.views().size(), 1);

    const QStringList cols = cat.columns(QStringLiteral("radnik"));
    QCOMPARE(cols.size(), 3);
    QVERIFY(cols.contains(QStringLiteral("redovanradsati"), Qt::CaseInsensitive));
    QVERIFY(cat.hasColumn(QStringLiteral("Radnik"), QStringLiteral("PREZIME")));
    QVERIFY(cat.hasColumn(QStringLiteral("KreditiRate"), QStringLiteral("radnik")));
    QVERIFY(!cat.hasColumn(QStringLiteral("Radnik"), QStringLiteral("Neto")));
    QVERIFY(cat.columns(QStringLiteral("Nema")).isEmpty());
}

void TestCatalog::namesAreBoundNotSpliced()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db) return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    Catalog cat(c);
    const QString evil = QStringLiteral("x') OR 1=1 --");
    QVERIFY(!cat.hasTable(evil));
    QVERIFY(!cat.hasView(evil));
    QVERIFY(!cat.hasColumn(evil, QStringLiteral("A")));
    QVERIFY(!cat.hasProcedure(evil));
    QVERIFY(cat.hasTable(QStringLiteral("T")));
}

void TestCatalog::procedures()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db) return;
    Connection &c = db->conn();
    Catalog cat(c);
    if (engine == Engine::Sqlite) {
        QVERIFY(cat.procedures().isEmpty());
        QVERIFY(!cat.hasProcedure(QStringLiteral("PopuniIOPPD")));
        return;
    }
    QVERIFY(!cat.hasProcedure(QStringLiteral("PopuniIOPPD")));
    c.execute(QStringLiteral("CREATE FUNCTION popuniioppd(godina integer) RETURNS integer LANGUAGE sql AS $$ SELECT godina $$"));
    QVERIFY(cat.hasProcedure(QStringLiteral("PopuniIOPPD")));
    // The data layer's own helper functions are not the database's procedures.
    QCOMPARE(cat.procedures(), QStringList{QStringLiteral("popuniioppd")});
    QVERIFY(!cat.hasProcedure(QStringLiteral("iif")));
}

// A function is found by its name whatever the letter case of its ASCII
// letters as created or as asked, and only by its own name, among functions
// whose names begin alike. The server lowers a name of its catalog by the
// name type's own collation, ASCII letters only: a character outside ASCII
// is matched as it is.
void TestCatalog::procedureByAnyCase_data()
{
    QTest::addColumn<QString>("created");   // the name as the server stores it
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("found");
    const QString kelvin(QChar(0x212a));   // a "K" the catalog's lowering leaves as it is
    const QString s(QChar(0x0161));        // "š"
    QTest::newRow("unquoted, asked mixed") << QStringLiteral("ioppdpopuni") << QStringLiteral("IOPPDPopuni") << true;
    QTest::newRow("mixed, asked as stored") << QStringLiteral("IOPPDPopuni") << QStringLiteral("IOPPDPopuni") << true;
    QTest::newRow("mixed, asked lower") << QStringLiteral("IOPPDPopuni") << QStringLiteral("ioppdpopuni") << true;
    QTest::newRow("first letters' case swapped") << QStringLiteral("iOppdpopuni") << QStringLiteral("IoPPDPopuni") << true;
    QTest::newRow("upper, asked lower") << QStringLiteral("KCPOPUNI") << QStringLiteral("kcpopuni") << true;
    QTest::newRow("digits and underscore") << QStringLiteral("_9popuni") << QStringLiteral("_9POPUNI") << true;
    QTest::newRow("one letter") << QStringLiteral("Q") << QStringLiteral("q") << true;
    QTest::newRow("one letter, longer created") << QStringLiteral("qx") << QStringLiteral("q") << false;
    QTest::newRow("longer") << QStringLiteral("ioppdpopuni2") << QStringLiteral("IOPPDPopuni") << false;
    QTest::newRow("shorter") << QStringLiteral("ioppdpopun") << QStringLiteral("IOPPDPopuni") << false;
    QTest::newRow("other last letter") << QStringLiteral("ioppdpopunj") << QStringLiteral("IOPPDPopuni") << false;
    QTest::newRow("other second letter") << QStringLiteral("iappdpopuni") << QStringLiteral("IOPPDPopuni") << false;
    QTest::newRow("asked with a space inside") << QStringLiteral("ioppd popuni") << QStringLiteral("IOPPD Popuni") << true;
    QTest::newRow("outside ASCII, as stored") << s + QStringLiteral("popuni") << s + QStringLiteral("POPUNI") << true;
    QTest::newRow("outside ASCII first, not lowered") << kelvin + QStringLiteral("cpopuni") << QStringLiteral("KcPopuni")
                                                     << false;
    QTest::newRow("outside ASCII second, not lowered") << QStringLiteral("k") + kelvin + QStringLiteral("popuni")
                                                      << QStringLiteral("KKPopuni") << false;
}

void TestCatalog::procedureByAnyCase()
{
    QFETCH(QString, created);
    QFETCH(QString, asked);
    QFETCH(bool, found);
    auto db = TestDb::create(Engine::Postgres);
    if (!db) return;
    Connection &c = db->conn();
    Catalog cat(c);
    // Functions beginning alike beside it, so that what the probe finds
    // among them is by the whole name.
    for (const QString &other : {QStringLiteral("ioppdpopuniX"), QStringLiteral("IOPPDPOPUN"), QStringLiteral("kcpopunij"),
                                 QStringLiteral("qq"), QStringLiteral("_9popunix")})
        if (other != created)
            c.execute(QStringLiteral("CREATE FUNCTION \"%1\"(n integer) RETURNS integer LANGUAGE sql AS $$ SELECT n $$")
                          .arg(other));
    QVERIFY(!cat.hasProcedure(asked));
    c.execute(QStringLiteral("CREATE FUNCTION \"%1\"(n integer) RETURNS integer LANGUAGE sql AS $$ SELECT n $$")
                  .arg(created));
    QCOMPARE(cat.hasProcedure(asked), found);
    // Asked twice: the session's kept statement gives the same.
    QCOMPARE(cat.hasProcedure(asked), found);
}

// What another workstation (a second process) creates between two probes,
// and what this one creates itself (an upgrade), is found by the next probe:
// on a server each probe is the session's statement kept by name (prepared
// once, however often it is asked), never a kept answer.
void TestCatalog::seenFromAnotherWorkstation()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db) return;
    Connection &c = db->conn();
    Catalog cat(c);
    const bool server = engine == Engine::Postgres;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!cat.hasTable(QStringLiteral("KcKasnija")));
        QVERIFY(cat.columns(QStringLiteral("KcKasnija")).isEmpty());
        QVERIFY(!cat.hasProcedure(QStringLiteral("KcPopuni")));
    }

    QProcess drugo;
    // The other workstation creates a table and, on a server, a function.
    QString naredbe = QStringLiteral("CREATE TABLE KcKasnija (Radnik VARCHAR(4), Iznos NUMERIC(18, 2))");
    if (server)
        naredbe += QStringLiteral("; CREATE FUNCTION kcpopuni(n integer) RETURNS integer LANGUAGE sql AS $$ SELECT n $$");
    QVERIFY(test::pokreniDrugoMjesto(drugo, {db->connectionText(), naredbe}, "gotovo"));
    test::zavrsiDrugoMjesto(drugo);
    QCOMPARE(drugo.exitCode(), 0);
    QVERIFY(cat.hasTable(QStringLiteral("KcKasnija")));
    QCOMPARE(cat.columns(QStringLiteral("kckasnija")).size(), 2);
    QVERIFY(cat.hasColumn(QStringLiteral("KcKasnija"), QStringLiteral("iznos")));
    QCOMPARE(cat.hasProcedure(QStringLiteral("KcPopuni")), server);
    if (!server)
        return;
    // The three probes' statements, each prepared once in this session.
    const auto kept = [&](const QString &like) {
        return c.scalar(QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE name LIKE 'kovra_kept_%' "
                                       "AND statement LIKE ? AND statement NOT LIKE '%pg_prepared_statements%'"),
                        {like})
            .toInt();
    };
    QCOMPARE(kept(QStringLiteral("%pg_proc%")), 1);
    QCOMPARE(kept(QStringLiteral("%pg_attribute%")), 1);
    QCOMPARE(kept(QStringLiteral("%pg_catalog%")), 3);

    // An upgrade on this workstation: its own new function is found too.
    QVERIFY(!cat.hasProcedure(QStringLiteral("KcDruga")));
    c.execute(QStringLiteral("CREATE FUNCTION kcdruga(n integer) RETURNS integer LANGUAGE sql AS $$ SELECT n $$"));
    QVERIFY(cat.hasProcedure(QStringLiteral("KcDruga")));
    QVERIFY(cat.hasProcedure(QStringLiteral("KcPopuni")));
}

void TestCatalog::closedConnection()
{
    Connection c;
    Catalog cat(c);
    QVERIFY(!cat.hasTable(QStringLiteral("Radnik")));
    QVERIFY(!cat.hasView(QStringLiteral("Radnik")));
    QVERIFY(!cat.hasProcedure(QStringLiteral("x")));
    QVERIFY(cat.tables().isEmpty());
    QVERIFY(cat.columns(QStringLiteral("Radnik")).isEmpty());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], "--drugo-mjesto") == 0)
        return test::mijenjaNaredbama(QString::fromLocal8Bit(argv[2]), QString::fromUtf8(argv[3]));
    TestCatalog t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_catalog.moc"
