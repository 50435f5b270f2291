// The later columns of the monthly return tables and the OPD1-N table made
// on first use, on both engines.

#include "PayrollFixture.h"
#include "TestDb.h"

#include "forms_monthly/schema/FormTableSetup.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QtTest>

using namespace kovra;
using namespace kovra::test;
using kovra::db::Catalog;
using TableList = PayrollFixture::TableList;

namespace {
const QStringList kLater = {"FondRada", "FondInvalidi", "Porez3", "Porez4", "Porez5", "Prirez"};
}

class TstFormTables : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opd1GainsLaterColumns_data() { addEngineRows(); }
    void opd1GainsLaterColumns()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createFromSchema(engine, [](TableList &l) {
            PayrollFixture::dropColumns(l, "OPD1", kLater);
            PayrollFixture::dropTable(l, "OPDN1");
        });
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("INSERT INTO OPD1 (Godina, Mesec, Bruto) VALUES ('2013', '01', 100)");
        QCOMPARE(forms_monthly::upgradeOpd1(c), 6);
        Catalog cat(c);
        for (const QString &col : kLater)
            QVERIFY2(cat.hasColumn("OPD1", col), qPrintable(col));
        // Existing rows hold nothing in the new columns.
        QVERIFY(c.scalar("SELECT FondRada FROM OPD1").isNullOrEmpty());
        QCOMPARE(forms_monthly::upgradeOpd1(c), 0);

        // OPD1-N is made as an empty copy with every column of OPD1.
        QVERIFY(forms_monthly::ensureOpdn1(c));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM OPDN1").toInt(), 0LL);
        QCOMPARE(cat.columns("OPDN1").size(), cat.columns("OPD1").size());
        c.execute("INSERT INTO OPDN1 (Godina, Mesec, BrRadnika) VALUES ('2013', '01', 7.2)");
        QCOMPARE(c.scalar("SELECT BrRadnika FROM OPDN1").toMoney().toPlainString(), QString("7.2"));
        QVERIFY(!forms_monthly::ensureOpdn1(c));
    }

    // An OPD1-N that already has the surtax but not the funds gets the funds.
    void opdn1MissingSomeColumns_data() { addEngineRows(); }
    void opdn1MissingSomeColumns()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::createFromSchema(engine, [](TableList &l) {
            PayrollFixture::dropColumns(l, "OPDN1", {"FondRada", "FondInvalidi", "Porez3"});
        });
        if (!db)
            return;
        QVERIFY(!forms_monthly::ensureOpdn1(db->conn()));
        Catalog cat(db->conn());
        for (const QString &col : kLater)
            QVERIFY2(cat.hasColumn("OPDN1", col), qPrintable(col));
    }
};

QTEST_GUILESS_MAIN(TstFormTables)
#include "tst_formtables.moc"
