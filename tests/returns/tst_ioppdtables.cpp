// Creation of the IOPPD return tables in a database without them, and the
// later columns added to an older return, on both engines.

#include "PayrollFixture.h"
#include "TestDb.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/types/Error.h"
#include "returns/schema/IoppdTableSetup.h"

#include <QtTest>

using namespace kovra;
using namespace kovra::test;
using kovra::db::Catalog;
using TableList = PayrollFixture::TableList;

namespace {

// Flattens a query's result into one string so that a whole table can be compared at once: columns
// joined by a slash, rows by a space, in the order the query gives them. A query returning several
// rows therefore needs its own ORDER BY, and one returning none gives an empty string.
QString rows(db::Connection &c, const QString &sql)
{
    auto rs = c.query(sql);
    QStringList out;
    for (; !rs->eof(); rs->moveNext()) {
        QStringList r;
        for (int i = 0; i < rs->fieldCount(); ++i) {
            const Value v = rs->value(i);
            // The null test comes first, so an empty text also prints as null. Numbers go through
            // Money to print alike on both engines, and text is trimmed so that column padding
            // does not count.
            r << (v.isNullOrEmpty() ? QStringLiteral("null") : v.isNumber() ? v.toMoney().toPlainString() : v.toString().trimmed());
        }
        out << r.join('/');
    }
    return out.join(' ');
}

} // namespace

// Each test shapes the table list before the database is built from it, so the older or incomplete
// schema is there from the start. It then runs the setup and reads the tables back through rows().
class TstIoppdTables : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createsMissingTables_data() { addEngineRows(); }
    void createsMissingTables()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createFromSchema(engine, [](TableList &l) {
            for (const char *t : {"IOPPD", "IOPPDOsnov", "IOPDobr"})
                PayrollFixture::dropTable(l, t);
        });
        if (!db)
            return;
        auto &c = db->conn();
        // The result tells whether anything was created, which is why the second call below must
        // give false.
        QVERIFY(returns::createIoppdTables(c));
        Catalog cat(c);
        for (const char *t : {"IOPPD", "IOPPDOsnov", "IOPDobr"})
            QVERIFY2(cat.hasTable(t), t);
        // Defaults of a new basis as the return expects them.
        c.execute("INSERT INTO IOPPDOsnov (OsnovID, Opis) VALUES (1, 'Zarada')");
        // The insert names only OsnovID and Opis, so these five values can come only from the
        // column defaults.
        QCOMPARE(rows(c, "SELECT Osnovica, Porez, PIO, FondRada, Prirez FROM IOPPDOsnov"), QString("1/0.09/0/0/0.13"));
        c.execute("INSERT INTO IOPDobr (Mjesec, Godina) VALUES ('01', '2025')");
        // The database numbers the header itself; with one header present, MAX(ZaglavljeID) finds
        // that number on either engine.
        c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID) "
                  "SELECT MAX(ZaglavljeID), '2025', '01', '0001', 1 FROM IOPDobr");
        QCOMPARE(rows(c, "SELECT Status, izvor, Bruto FROM IOPPD"), QString("1/obracun/0"));
        // A second call finds the tables and does nothing.
        QVERIFY(!returns::createIoppdTables(c));
        QCOMPARE(returns::upgradeIoppdTables(c), 0);
    }

    void upgradesOlderReturn_data() { addEngineRows(); }
    void upgradesOlderReturn()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createFromSchema(engine, [](TableList &l) {
            PayrollFixture::dropColumns(l, "IOPPD", {"BrutoKrizni", "PorezKrizni", "PorezObr", "KontirId"});
            PayrollFixture::dropColumns(l, "IOPPDOsnov", {"KontirId", "Skaliran"});
        });
        if (!db)
            return;
        auto &c = db->conn();
        // 005 goes in before 002, so the 002 expected below shows that the lowest code is taken
        // and not the first row inserted.
        c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa) VALUES ('005', '001', 0)");
        c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa) VALUES ('002', '001', 0)");
        c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa) VALUES ('150', '001', 0)");
        for (int b : {1, 2, 6, 42, 82})
            c.execute("INSERT INTO IOPPDOsnov (OsnovID, Opis) VALUES (?, 'x')", {b});
        c.execute("INSERT INTO IOPDobr (Mjesec, Godina) VALUES ('12', '2021')");
        c.execute("INSERT INTO IOPDobr (Mjesec, Godina) VALUES ('01', '2022')");
        // The two items stand on either side of the turn of 2022: after the upgrade the December
        // item has PorezObr 0, while the January one takes over its Porez of 27.
        c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Porez) "
                  "SELECT MIN(ZaglavljeID), '2021', '12', '0001', 1, 30 FROM IOPDobr");
        c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Porez) "
                  "SELECT MAX(ZaglavljeID), '2022', '01', '0001', 1, 27 FROM IOPDobr");

        // Six columns were dropped and 5 is expected, so the result is not a count of columns.
        QCOMPARE(returns::upgradeIoppdTables(c), 5);
        QCOMPARE(rows(c, "SELECT Godina, BrutoKrizni, PorezKrizni, PorezObr, KontirId FROM IOPPD ORDER BY Godina"),
                 QString("2021/0/0/0/null 2022/0/0/27/null"));
        // The main bases are booked under the first real municipality, the
        // newly employed under their pseudo-municipality.
        QCOMPARE(rows(c, "SELECT OsnovID, KontirId, Skaliran FROM IOPPDOsnov ORDER BY OsnovID"),
                 QString("1/002/0 2/null/0 6/002/0 42/170/0 82/002/0"));
        QCOMPARE(returns::upgradeIoppdTables(c), 0);
    }

    // A return made when a worker could have one item per basis in a
    // month: a second run of the month could not put his pay in. The
    // upgrade keys the items by run as well; the items, and the views over
    // them, stay.
    void olderKeyOfItems_data() { addEngineRows(); }
    void olderKeyOfItems()
    {
        QFETCH(Engine, engine);
        // Without the unique indexes, the three-column primary key is the only rule on duplicates,
        // so the refusal below can come from nothing else.
        auto db = PayrollFixture::createFromSchema(engine, [](TableList &l) {
            auto &t = PayrollFixture::table(l, "IOPPD");
            t.columns.removeIf([](const db::ColumnDef &d) { return d.name == QLatin1String("StavkaID"); });
            t.indexes.removeIf([](const db::IndexDef &ix) { return ix.unique; });
            t.primaryKey = {"ZaglavljeID", "Radnik", "OsnovID"};
        });
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("INSERT INTO IOPPDOsnov (OsnovID, Opis) VALUES (1, 'Zarada')");
        c.execute("INSERT INTO IOPDobr (Mjesec, Godina, Broj) VALUES ('12', '2026', 1)");
        const QString item = "INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Broj, izvor) "
                             "SELECT MAX(ZaglavljeID), '2026', '12', ?, 1, ?, ?, ? FROM IOPDobr";
        c.execute(item, {QString("0001"), 1000, 1, QString("obracun")});
        // An item without a run number: it has to come through the upgrade with Broj still null,
        // although the run becomes part of the key.
        c.execute(item, {QString("0002"), 300, Value::null(), QString("unos")});
        // Created before the upgrade, because PostgreSQL refuses a plain drop of a table that a
        // view depends on.
        c.execute("CREATE VIEW StavkePoRadniku AS SELECT Radnik, SUM(Bruto) AS Bruto FROM IOPPD GROUP BY Radnik");
        bool odbijeno = false;
        try {
            // Same header, worker and basis as the first item; the different run does not help,
            // since Broj is not in the older key.
            c.execute(item, {QString("0001"), 400, 2, QString("obracun")});
        } catch (const kovra::Error &) {
            odbijeno = true;
        }
        QVERIFY2(odbijeno, "the older key refuses a second run's item");

        QCOMPARE(returns::upgradeIoppdTables(c), 1);
        QVERIFY(Catalog(c).hasColumn("IOPPD", "StavkaID"));
        QCOMPARE(rows(c, "SELECT Radnik, Bruto, Broj, izvor FROM IOPPD ORDER BY Radnik"),
                 QString("0001/1000/1/obracun 0002/300/null/unos"));
        // The second run's item goes in beside the first; the same run's
        // item twice does not.
        c.execute(item, {QString("0001"), 400, 2, QString("obracun")});
        // Still true from the first refusal; without the reset the check below would pass even if
        // the duplicate went in.
        odbijeno = false;
        try {
            c.execute(item, {QString("0001"), 400, 2, QString("obracun")});
        } catch (const kovra::Error &) {
            odbijeno = true;
        }
        QVERIFY2(odbijeno, "one item per worker, basis and run");
        // Worker 0001 now sums both runs, 1000 + 400, through the view made before the upgrade.
        QCOMPARE(rows(c, "SELECT Radnik, Bruto FROM StavkePoRadniku ORDER BY Radnik"), QString("0001/1400 0002/300"));
        // Every item has a key of its own, new ones too.
        QCOMPARE(rows(c, "SELECT COUNT(DISTINCT StavkaID), COUNT(*) FROM IOPPD"), QString("3/3"));
        // Nothing is left to change, so a repeated upgrade reports 0.
        QCOMPARE(returns::upgradeIoppdTables(c), 0);
    }

    void bookingCodeWithoutMunicipalities_data() { addEngineRows(); }
    void bookingCodeWithoutMunicipalities()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createFromSchema(engine, [](TableList &l) {
            PayrollFixture::dropColumns(l, "IOPPDOsnov", {"KontirId"});
        });
        if (!db)
            return;
        // The basis is stored before its KontirId column exists, and the test adds no rows to
        // Doprinosi, so the upgrade has no municipality to choose and falls back to 003.
        db->conn().execute("INSERT INTO IOPPDOsnov (OsnovID, Opis) VALUES (1, 'Zarada')");
        QCOMPARE(returns::upgradeIoppdTables(db->conn()), 1);
        QCOMPARE(rows(db->conn(), "SELECT KontirId FROM IOPPDOsnov"), QString("003"));
    }
};

// Runs on a QCoreApplication, so no display is needed; these tests open no windows.
QTEST_GUILESS_MAIN(TstIoppdTables)
#include "tst_ioppdtables.moc"
