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

QString rows(db::Connection &c, const QString &sql)
{
    auto rs = c.query(sql);
    QStringList out;
    for (; !rs->eof(); rs->moveNext()) {
        QStringList r;
        for (int i = 0; i < rs->fieldCount(); ++i) {
            const Value v = rs->value(i);
            r << (v.isNullOrEmpty() ? QStringLiteral("null") : v.isNumber() ? v.toMoney().toPlainString() : v.toString().trimmed());
        }
        out << r.join('/');
    }
    return out.join(' ');
}

} // namespace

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
        QVERIFY(returns::createIoppdTables(c));
        Catalog cat(c);
        for (const char *t : {"IOPPD", "IOPPDOsnov", "IOPDobr"})
            QVERIFY2(cat.hasTable(t), t);
        // Defaults of a new basis as the return expects them.
        c.execute("INSERT INTO IOPPDOsnov (OsnovID, Opis) VALUES (1, 'Zarada')");
        QCOMPARE(rows(c, "SELECT Osnovica, Porez, PIO, FondRada, Prirez FROM IOPPDOsnov"), QString("1/0.09/0/0/0.13"));
        c.execute("INSERT INTO IOPDobr (Mjesec, Godina) VALUES ('01', '2025')");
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
        c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa) VALUES ('005', '001', 0)");
        c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa) VALUES ('002', '001', 0)");
        c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa) VALUES ('150', '001', 0)");
        for (int b : {1, 2, 6, 42, 82})
            c.execute("INSERT INTO IOPPDOsnov (OsnovID, Opis) VALUES (?, 'x')", {b});
        c.execute("INSERT INTO IOPDobr (Mjesec, Godina) VALUES ('12', '2021')");
        c.execute("INSERT INTO IOPDobr (Mjesec, Godina) VALUES ('01', '2022')");
        c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Porez) "
                  "SELECT MIN(ZaglavljeID), '2021', '12', '0001', 1, 30 FROM IOPDobr");
        c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Porez) "
                  "SELECT MAX(ZaglavljeID), '2022', '01', '0001', 1, 27 FROM IOPDobr");

        QCOMPARE(returns::upgradeIoppdTables(c), 5);
        QCOMPARE(rows(c, "SELECT Godina, BrutoKrizni, PorezKrizni, PorezObr, KontirId FROM IOPPD ORDER BY Godina"),
                 QString("2021/0/0/0/null 2022/0/0/27/null"));
        // The main bases are booked under the first real municipality, the
        // newly employed under their pseudo-municipality.
        QCOMPARE(rows(c, "SELECT OsnovID, KontirId, Skaliran FROM IOPPDOsnov ORDER BY OsnovID"),
                 QString("1/002/0 2/null/0 6/002/0 42/170/0 82/002/0"));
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
        db->conn().execute("INSERT INTO IOPPDOsnov (OsnovID, Opis) VALUES (1, 'Zarada')");
        QCOMPARE(returns::upgradeIoppdTables(db->conn()), 1);
        QCOMPARE(rows(db->conn(), "SELECT KontirId FROM IOPPDOsnov"), QString("003"));
    }
};

QTEST_GUILESS_MAIN(TstIoppdTables)
#include "tst_ioppdtables.moc"
