// Probes of what a database holds, on both engines, whatever the letter case.

#include "TestDb.h"
#include "platform/db/Catalog.h"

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

QTEST_GUILESS_MAIN(TestCatalog)
#include "tst_catalog.moc"
