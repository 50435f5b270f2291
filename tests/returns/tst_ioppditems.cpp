// Items of the IOPPD return worked out again after an edit: the tax of a
// scaled item on the progressive scale given the worker's other items, the
// contributions, surtax and net, the basis-97 item that follows; the gross
// from a typed net; and the rows added for other recipients.

#include "PayrollFixture.h"
#include "Amounts.h"
#include "TestDb.h"

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/types/Error.h"
#include "returns/ItemRecalc.h"

#include <QtTest>

using namespace kovra;
using namespace kovra::test;
using returns::KljucStavke;
using returns::KontekstStavke;

namespace {

// The scale of 2022 on as a new database's code table has it (nothing to
// 700, 9 % from 700.01 to 1000, 15 % above), surtax 13 %.
const Money kOslobodjen = Money::fromUnits(700), kDonja = Money::fromRaw(7000100), kGornja = Money::fromUnits(1000);

KontekstStavke kontekst()
{
    KontekstStavke k;
    auto &p = k.pravila;
    p.stopa204 = Money::fromRaw(2000);
    p.porezDonjaGranica = kDonja;
    p.porezOslobodjen = Money::fromUnits(700);
    p.porezGornjaGranica = Money::fromUnits(1000);
    p.porezStopa2 = Money::fromUnits(9);
    p.porezStopa3 = Money::fromUnits(15);
    k.stope.PorezOslobodjen = p.porezOslobodjen;
    k.stope.PorezDonjaGranica = Money::fromRaw(7000100);
    k.stope.PorezGornjaGranica = p.porezGornjaGranica;
    k.stope.PorezStopa2 = p.porezStopa2;
    k.stope.PorezStopa3 = p.porezStopa3;
    k.stopaPrireza = Money::fromUnits(13);
    k.osnovicaBrutoKrizni = Money::fromUnits(766);
    k.godinaProzora = "2024";
    k.godinaObracuna = "2024";
    k.brojObracuna = PayrollFixture::closedRun;
    return k;
}

// Basis 2 as a scaled basis with employee rates of 10 %, 5 % and 5 % and no
// employer share; a header of October 2024.
qint32 prepare(db::Connection &c)
{
    c.execute("UPDATE IOPPDOsnov SET PIO = 0.1, Zdravstvo = 0.05, Nezaposleni = 0.05, PIO_posl = 0, "
              "Zdravstvo_posl = 0, Nezaposleni_posl = 0, FondRada = 0, Prirez = 0.13, Skaliran = 1 "
              "WHERE OsnovID IN (2, 33)");
    c.execute("INSERT INTO IOPDobr (Godina, Mjesec, Broj) VALUES ('2024', '10', -2)");
    return qint32(c.scalar("SELECT MAX(ZaglavljeID) FROM IOPDobr").toInt());
}

void addItem(db::Connection &c, qint32 h, const QString &w, int basis, const QString &gross)
{
    c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, izvor) "
              "VALUES (?, '2024', '10', ?, ?, ?, 'unos')",
              {h, w, basis, *Money::parse(gross, QLocale::c())});
}

QString item(db::Connection &c, qint32 h, const QString &w, int basis,
             const QString &cols = "Bruto, Porez, PorezObr, PIO, Zdravstvo, Nezaposleni, Prirez, Neto")
{
    auto rs = c.query("SELECT " + cols + " FROM IOPPD WHERE ZaglavljeID = ? AND Radnik = ? AND OsnovID = ?",
                      {h, w, basis});
    if (rs->eof())
        return "none";
    QStringList r;
    for (int i = 0; i < rs->fieldCount(); ++i)
        r << (rs->value(i).isNullOrEmpty() ? QString("null") : rs->value(i).toMoney().toPlainString());
    return r.join('/');
}

} // namespace

class TstIoppdItems : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recalculatesScaledItems_data() { addEngineRows(); }
    void recalculatesScaledItems()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        const qint32 h = prepare(c);
        const auto ctx = kontekst();
        addItem(c, h, "0001", 2, "1200");
        QVERIFY(returns::PreracunajStavku(c, {h, "0001", 2}, ctx));
        // 200 × 15 % + 300 × 9 % = 57; contributions 20 %; surtax 13 % of the
        // tax, on the basis-97 item as on the item itself.
        QCOMPARE(item(c, h, "0001", 2), QString("1200/57/57/120/60/60/7.41/903"));
        QCOMPARE(item(c, h, "0001", 97, "Bruto, Porez, Prirez, Neto"), QString("1200/57/7.41/903"));

        // A second scaled item carries only the tax its gross adds: 102 − 57.
        addItem(c, h, "0001", 33, "300");
        QVERIFY(returns::PreracunajStavku(c, {h, "0001", 33}, ctx));
        QCOMPARE(item(c, h, "0001", 33, "Porez, PorezObr"), QString("45/45"));
        QCOMPARE(item(c, h, "0001", 97, "Bruto, Porez"), QString("1500/102"));
        QCOMPARE(item(c, h, "0001", 2, "Porez"), QString("57"));

        // Both items down to the limit: the basis-97 item keeps no tax.
        c.execute("UPDATE IOPPD SET Bruto = 500 WHERE OsnovID = 2");
        c.execute("UPDATE IOPPD SET Bruto = 200, PorezObr = 0 WHERE OsnovID = 33");
        QVERIFY(returns::PreracunajStavku(c, {h, "0001", 2}, ctx));
        QCOMPARE(item(c, h, "0001", 2, "Porez, PorezObr"), QString("0/0"));
        QCOMPARE(item(c, h, "0001", 97, "Bruto, Porez, Prirez"), QString("700/0/0"));

        // A basis that does not exist leaves the row as it was.
        QVERIFY(!returns::PreracunajStavku(c, {h, "0001", 99}, ctx));
    }

    // An item's tax is the scale's, worked out here bracket by bracket, each
    // part rounded to the cent: the item and the worker's basis-97 item
    // state what his run line withholds on the same gross.
    void taxesOnTheScale_data()
    {
        addEngineColumn();
        QTest::addColumn<QString>("bruto");
        for (Engine e : engines())
            for (const char *b : {"700.01", "705.06", "850", "999.99", "1000.03", "1003.33", "1200"})
                newEngineRow(b, e) << QString::fromLatin1(b);
    }
    void taxesOnTheScale()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, bruto);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        const qint32 h = prepare(c);
        addItem(c, h, "0001", 2, bruto);
        QVERIFY(returns::PreracunajStavku(c, {h, "0001", 2}, kontekst()));
        const Money x = *Money::parse(bruto, QLocale::c());
        QVERIFY(x > kOslobodjen);
        auto deo = [](Money a, int stopa) {   // a x rate, rounded to the cent half to even
            return test::procenat(a, Money::fromUnits(stopa));
        };
        const Money porez = x <= kGornja ? deo(x - kDonja, 9) : deo(kGornja - kDonja, 9) + deo(x - kGornja, 15);
        QCOMPARE(item(c, h, "0001", 2, "Porez, PorezObr"), porez.toPlainString() + "/" + porez.toPlainString());
        QCOMPARE(item(c, h, "0001", 97, "Bruto, Porez"), x.toPlainString() + "/" + porez.toPlainString());
    }

    // A return holding two runs of the month: the worker has an item of the
    // same basis from each. An edit of one run's item changes that item
    // alone; the other run's stays as it was, and the worker's one basis-97
    // item carries the month's scaled gross of both with the scale's tax.
    void editsOneRunsItemOnly_data() { addEngineRows(); }
    void editsOneRunsItemOnly()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        const qint32 h = prepare(c);
        const auto ctx = kontekst();
        for (int broj : {PayrollFixture::closedRun, PayrollFixture::openRun})
            c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, PorezObr, Prirez, "
                      "Neto, izvor, Broj) VALUES (?, '2024', '10', '0001', 2, 600, 0, 0, 0, 480, 'obracun', ?)",
                      {h, broj});
        const QString prvi = "SELECT Bruto, Porez, PorezObr, PIO, Prirez, Neto FROM IOPPD WHERE Radnik = '0001' AND "
                             "OsnovID = 2 AND Broj = ?";
        auto red = [&](int broj) {
            auto rs = c.query(prvi, {broj});
            QStringList r;
            for (int i = 0; i < rs->fieldCount(); ++i)
                r << rs->value(i).toString();
            return r.join('/');
        };
        const QString prije = red(PayrollFixture::closedRun);
        c.execute("UPDATE IOPPD SET Bruto = 900 WHERE OsnovID = 2 AND Broj = ?", {PayrollFixture::openRun});
        QVERIFY(returns::PreracunajStavku(c, {h, "0001", 2, PayrollFixture::openRun}, ctx));
        QCOMPARE(red(PayrollFixture::closedRun), prije);
        // The edited item's contributions: 10 %, 5 % and 5 % of 900.
        {
            auto rs = c.query("SELECT Bruto, PIO, Zdravstvo, Nezaposleni FROM IOPPD WHERE Radnik = '0001' AND "
                              "OsnovID = 2 AND Broj = ?",
                              {PayrollFixture::openRun});
            QVERIFY(!rs->eof());
            QCOMPARE(rs->value(0).toMoney(), Money::fromUnits(900));
            QCOMPARE(rs->value(1).toMoney(), Money::fromUnits(90));
            QCOMPARE(rs->value(2).toMoney(), Money::fromUnits(45));
            QCOMPARE(rs->value(3).toMoney(), Money::fromUnits(45));
        }
        // One basis-97 item over both runs: 1,500 gives 300 × 9 % + 500 × 15 % = 102.
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND Radnik = '0001' AND OsnovID = 97", {h})
                     .toInt(),
                 1LL);
        QCOMPARE(item(c, h, "0001", 97, "Bruto, Porez"), QString("1500/102"));
    }

    void recalculatesFlatAndSpecialItems_data() { addEngineRows(); }
    void recalculatesFlatAndSpecialItems()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        const qint32 h = prepare(c);
        const auto ctx = kontekst();
        // Fee (47, not scaled): flat 15 % of the gross, PIO 10 %.
        addItem(c, h, "0003", 47, "1000");
        QVERIFY(returns::PreracunajStavku(c, {h, "0003", 47}, ctx));
        QCOMPARE(item(c, h, "0003", 47, "Porez, PIO, Prirez, Neto"), QString("150/100/19.5/750"));
        // Newly employed (42, not scaled): taxed on a fifth of the gross.
        addItem(c, h, "0002", 42, "800");
        QVERIFY(returns::PreracunajStavku(c, {h, "0002", 42}, ctx));
        QCOMPARE(item(c, h, "0002", 42, "Porez, PIO, Nezaposleni, Neto"), QString("24/80/4/692"));
        // Benefited service: no net.
        addItem(c, h, "0003", 52, "1000");
        QVERIFY(returns::PreracunajStavku(c, {h, "0003", 52}, ctx));
        QCOMPARE(item(c, h, "0003", 52, "Neto"), QString("0"));
        // A gross of 0 zeroes everything the row computes.
        addItem(c, h, "0004", 2, "0");
        QVERIFY(returns::PreracunajStavku(c, {h, "0004", 2}, ctx));
        QCOMPARE(item(c, h, "0004", 2), QString("0/0/0/0/0/0/0/0"));
    }

    // The gross found from a typed net gives that net back when the item is
    // worked out from it, and a cent less nets less: the smallest such gross
    // (700 needs 897.19: contributions 179.44 and tax 17.75 on it, while
    // 897.18 has the same and nets 699.99).
    void grossFromNet_data()
    {
        addEngineColumn();
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("gross");
        for (Engine e : {Engine::Sqlite, Engine::Postgres}) {
            newEngineRow("tax-free", e) << "500" << "625";
            newEngineRow("at the lower net limit", e) << "560.01" << "700.01";
            newEngineRow("middle band", e) << "700" << "897.19";
            newEngineRow("at the upper net limit", e) << "772.99" << "999.99";
            newEngineRow("one cent above it", e) << "773" << "1000";
            newEngineRow("top band", e) << "900" << "";
        }
    }
    void grossFromNet()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, net);
        QFETCH(QString, gross);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        const qint32 h = prepare(c);
        const auto ctx = kontekst();
        const Money n = *Money::parse(net, QLocale::c());
        const auto b = returns::BrutoIzNetaStavke(c, {h, "0001", 2}, n, ctx);
        QVERIFY(b.has_value());
        if (!gross.isEmpty())
            QCOMPARE(b->toPlainString(), gross);
        addItem(c, h, "0001", 2, b->toPlainString());
        QVERIFY(returns::PreracunajStavku(c, {h, "0001", 2}, ctx));
        const Money back = *Money::parse(item(c, h, "0001", 2, "Neto"), QLocale::c());
        QCOMPARE(back.toPlainString(), n.toPlainString());
        c.execute("UPDATE IOPPD SET Bruto = ? WHERE ZaglavljeID = ? AND Radnik = '0001' AND OsnovID = 2",
                  {*b - Money::fromRaw(100), h});
        QVERIFY(returns::PreracunajStavku(c, {h, "0001", 2}, ctx));
        QVERIFY(*Money::parse(item(c, h, "0001", 2, "Neto"), QLocale::c()) < n);
        QVERIFY(!returns::BrutoIzNetaStavke(c, {h, "0001", 99}, n, ctx).has_value());
        QCOMPARE(returns::BrutoIzNetaStavke(c, {h, "0001", 2}, Money(), ctx)->toPlainString(), QString("0"));
    }

    void addsOtherRecipients_data() { addEngineRows(); }
    void addsOtherRecipients()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        const qint32 h = prepare(c);
        const auto ctx = kontekst();
        // A pensioner paid by net with benefited service of degree 2; a
        // recipient of status 9.
        c.execute("UPDATE Radnik SET Status = 5, Plata = 0, NetoPlata = 500, Beneficirani = 2 WHERE Radnik = '0004'");
        c.execute("UPDATE Radnik SET Status = 9, Plata = 300 WHERE Radnik = '0003'");
        QCOMPARE(returns::DodajOstalePrimaoce(c, h, "2024", "10", ctx), 2);
        QCOMPARE(returns::DodajBeneficirane(c, h, "2024", "10", ctx), 1);
        QCOMPARE(item(c, h, "0004", 4, "Neto"), QString("500"));
        QCOMPARE(item(c, h, "0003", 1, "Bruto, Status"), QString("300/1"));
        QVERIFY(item(c, h, "0004", 52) != "none");
        auto rs = c.query("SELECT PrezimeIIme, PIB, PeriodOd, PeriodDo, Broj, izvor FROM IOPPD WHERE OsnovID = 4");
        QCOMPARE(rs->value(0).toString(), QString("Radović Ivan"));
        QCOMPARE(rs->value(2).toDate(), QDate(2024, 10, 1));
        QCOMPARE(rs->value(3).toDate(), QDate(2024, 10, 31));
        QVERIFY(rs->value(4).isNullOrEmpty());
        // Again: nothing more.
        QCOMPARE(returns::DodajOstalePrimaoce(c, h, "2024", "10", ctx), 0);
        QCOMPARE(returns::DodajBeneficirane(c, h, "2024", "10", ctx), 0);
        // Without a header, or with a basis missing: refused, nothing added.
        QVERIFY_THROWS_EXCEPTION(kovra::Error, returns::DodajOstalePrimaoce(c, 0, "2024", "10", ctx));
        c.execute("UPDATE Radnik SET Status = 6 WHERE Radnik = '0001'");
        c.execute("DELETE FROM IOPPDOsnov WHERE OsnovID = 65");
        try {
            returns::DodajOstalePrimaoce(c, h, "2024", "10", ctx);
            QFAIL("added without the basis");
        } catch (const kovra::Error &e) {
            QVERIFY(e.description().contains("65"));
        }
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Radnik = '0001'").toInt(), 0);
    }
};

QTEST_MAIN(TstIoppdItems)
#include "tst_ioppditems.moc"
