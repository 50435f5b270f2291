// The IOPPD fill from a run on both engines: the items per worker and basis
// against amounts worked out here from the run lines, two runs in one month,
// what the fill refuses to start on, the progressive-tax items of basis 97
// and the disabled-persons contribution.

#include "PayrollFixture.h"
#include "PopunaTestSupport.h"
#include "TestDb.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/types/Error.h"
#include "returns/IoppdFill.h"
#include "returns/ReturnItems.h"

#include <QtTest>
#include <map>
#include <tuple>

using namespace kovra;
using namespace kovra::test;
using returns::PravilaPopune;

namespace {

// One item as the test expects it.
struct Item {
    Money bruto, porez, pio, nez, ppio, pnez, pfr, prirez, neto;
    bool operator==(const Item &) const = default;
};
QString show(const Item &i)
{
    QStringList s;
    for (const Money &m : {i.bruto, i.porez, i.pio, i.nez, i.ppio, i.pnez, i.pfr, i.prirez, i.neto})
        s << m.toPlainString();
    return s.join('/');
}
using Items = std::map<std::pair<QString, int>, Item>;   // (worker, basis)
// A case number's rows on each engine, each named as `imena` names it.
template <size_t N>
void slucajeviNaMasinama(const char *const (&imena)[N])
{
    addEngineColumn();
    QTest::addColumn<int>("slucaj");
    for (Engine e : engines())
        for (int i = 0; i < int(N); ++i)
            newEngineRow(imena[i], e) << i;
}

Money r2(double x) { return Money::fromDouble(x).round2(); }

// The items one run gives, worked out from its lines: each basis takes its
// gross and that share of every amount of the line; regular pay keeps the
// rest. Sick pay up to 60 days weighs its hours at 70 %.
Items expectedItems(db::Connection &c, int broj, const PravilaPopune &p)
{
    Items out;
    auto rs = c.query("SELECT Radnik, Status, Fond, Bruto, Porez, PIOIznos, NezaposleniIznos, Nezaposleni_posl_Izn, "
                      "Neto, BrutoPutniTroskovi, NetoPutniTroskovi, BolovanjeDo60Sati FROM Obracun WHERE Broj = ? "
                      "ORDER BY Radnik",
                      {broj});
    for (; !rs->eof(); rs->moveNext()) {
        auto m = [&](int i) { return rs->value(i).toMoney(); };
        auto d = [&](int i) { return rs->value(i).isNullOrEmpty() ? 0.0 : rs->value(i).toDouble(); };
        const QString w = rs->value(0).toString().trimmed();
        const int status = rs->value(1).toInt();
        const Money bruto = m(3), porez = m(4), pio = m(5), nez = m(6), pnez = m(7), neto = m(8), bpt = m(9);
        const double fond = d(2), sick = d(11), pDo = p.procBolDo60 / 100.0;
        auto share = [&](double g) {
            const double k = g / bruto.toDouble();
            return Item{r2(g), r2(k * porez.toDouble()), r2(k * pio.toDouble()), r2(k * nez.toDouble()), Money(),
                        r2(k * pnez.toDouble()), r2(g * 0.002), r2(k * porez.toDouble() * p.stopaPrireza.toDouble() / 100),
                        r2(k * neto.toDouble())};
        };
        Item rest = share(bruto.toDouble());
        auto take = [&](int basis, Item it) {
            out[{w, basis}] = it;
            rest.bruto -= it.bruto; rest.porez -= it.porez; rest.pio -= it.pio; rest.nez -= it.nez;
            rest.pnez -= it.pnez; rest.pfr -= it.pfr; rest.prirez -= it.prirez; rest.neto -= it.neto;
        };
        if (sick > 0) {
            const double h = (bruto - bpt).toDouble() / ((fond - sick) + sick * pDo);
            take(6, share(h * sick * pDo));
        }
        if (!bpt.isZero()) {
            Item t = share(bpt.toDouble());
            t.neto = m(10);   // the travel item's net is the line's net travel cost
            take(11, t);
        }
        if (status == 2) {
            Item n = share((bruto - bpt).toDouble());
            n.porez = n.ppio = n.pnez = n.pfr = Money();   // no tax, no employer share
            out[{w, 42}] = n;
        } else {
            out[{w, 1}] = rest;
        }
    }
    return out;
}

Items readItems(db::Connection &c, int broj)
{
    Items out;
    auto rs = c.query("SELECT Radnik, OsnovID, Bruto, Porez, PIO, Nezaposleni, PPIO, PNezaposleni, PFondRada, Prirez, "
                      "Neto FROM IOPPD WHERE Broj = ? ORDER BY Radnik, OsnovID",
                      {broj});
    for (; !rs->eof(); rs->moveNext()) {
        auto m = [&](int i) { return rs->value(i).toMoney(); };
        out[{rs->value(0).toString().trimmed(), rs->value(1).toInt()}] =
            Item{m(2), m(3), m(4), m(5), m(6), m(7), m(8), m(9), m(10)};
    }
    return out;
}

void compareItems(const Items &got, const Items &want)
{
    for (const auto &[k, v] : want) {
        const auto it = got.find(k);
        QVERIFY2(it != got.end(), qPrintable(QString("no item %1/%2").arg(k.first).arg(k.second)));
        QVERIFY2(it->second == v, qPrintable(QString("%1/%2: %3, expected %4").arg(k.first).arg(k.second)
                                                 .arg(show(it->second), show(v))));
    }
}

// Worker 0001 of the closed run: 20 hours of sick leave up to 60 days and
// 60.00 of travel costs (55.00 net) within his 1000.00.
void addSickAndTravel(db::Connection &c, int broj)
{
    c.execute("UPDATE Obracun SET BolovanjeDo60Sati = 20, BrutoPutniTroskovi = 60, NetoPutniTroskovi = 55 "
              "WHERE Broj = ? AND Radnik = '0001'",
              {broj});
}

int count(db::Connection &c, const QString &sql, const db::Params &p = {}) { return c.scalar(sql, p).toInt(); }

// The newly employed worker's code as a plain one and as codes a list of
// values must quote, one row each on `onEngines`.
void addNewlyEmployedCodes(const QList<Engine> &onEngines)
{
    addEngineColumn();
    QTest::addColumn<QString>("radnik");
    for (Engine e : onEngines) {
        newEngineRow("code 0002", e) << QString("0002");
        newEngineRow("code with quote, backslash, comma, brace", e) << QString("\"\\,{");
        newEngineRow("code NULL", e) << QString("NULL");
    }
}

// A second run in October 2024 with one line: worker 0004 moved to it.
void addSecondOctoberRun(db::Connection &c)
{
    const QString doCol = db::sql::name("Do");
    c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Isplata, Datum, DatumIsplate, Od, " + doCol +
              ", Fond, Rad, Praznik, Osnovica, Minimalac, TopliObrok, Regres, Zakljucen, BrutoOsnov, ZaglavljeID, "
              "KrizniPorez, Akontacija) SELECT 3, Godina, Mesec, UGodini, UMesecu, 2, Datum, DatumIsplate, Od, " +
              doCol + ", Fond, Rad, Praznik, Osnovica, Minimalac, TopliObrok, Regres, 0, BrutoOsnov, 0, 0, 0 "
              "FROM Obracun0 WHERE Broj = 1");
    c.execute("UPDATE Obracun SET Broj = 3, BolovanjeDo60Sati = 46 WHERE Broj = 1 AND Radnik = '0004'");
}

// Worker `sifra` of the fixture (register and lines) takes the code
// `radnik`: codes holding characters the server's array text quotes.
void dajSifru(db::Connection &c, const QString &sifra, const QString &radnik)
{
    if (radnik == sifra)
        return;
    c.execute("UPDATE Radnik SET Radnik = ? WHERE Radnik = ?", {radnik, sifra});
    c.execute("UPDATE Obracun SET Radnik = ? WHERE Radnik = ?", {radnik, sifra});
}

// The company on the row's engine, its newly employed worker 0002 under
// the row's code `radnik`; none where that engine is not at hand.
std::unique_ptr<TestDb> sNovozaposlenim(const QString &radnik)
{
    QFETCH(Engine, engine);
    auto db = PayrollFixture::create(engine);
    if (db)
        dajSifru(db->conn(), QStringLiteral("0002"), radnik);
    return db;
}

} // namespace

class TstIoppdFill : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fillsClosedRun_data() { addEngineRows(); }
    void fillsClosedRun()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        addSickAndTravel(c, PayrollFixture::closedRun);
        const auto p = pravilaPodgorice();
        const auto ishod = returns::PopuniIOPPD(c, "2024", "10", false, PayrollFixture::openRun, p);
        QCOMPARE(ishod.obracun, PayrollFixture::closedRun);
        QVERIFY(ishod.zaglavlje > 0);

        Items want = expectedItems(c, PayrollFixture::closedRun, p);
        // Basis 97: the scaled gross and net summed, the progressive tax on
        // it (9 % from 700 to 1000, 15 % above) and the municipality's 15 %
        // of that as surtax.
        want[{"0001", 97}] = Item{Money::fromUnits(1000), Money::fromUnits(27), {}, {}, {}, {}, {},
                                  Money::fromRaw(40500), Money::fromUnits(868)};
        want[{"0003", 97}] = Item{Money::fromUnits(1500), Money::fromUnits(102), {}, {}, {}, {}, {},
                                  Money::fromRaw(153000), Money::fromRaw(12405000)};
        const Items got = readItems(c, PayrollFixture::closedRun);
        compareItems(got, want);
        QCOMPARE(got.size(), want.size());
        // The whole line is accounted for: regular pay is what the other bases left.
        QCOMPARE(prviRed(c, "SELECT SUM(Bruto) FROM IOPPD WHERE OsnovID IN (1, 6, 11) AND Radnik = '0001'"), QString("1000"));

        QCOMPARE(prviRed(c, "SELECT Godina, Mjesec, Naziv, PIB, DatumPrijema, Broj, UkupanBrojZaposlenih, Stopa, Osnovica, "
                        "Iznos FROM IOPDobr WHERE ZaglavljeID = ?", {ishod.zaglavlje}),
                 QString("2024/10/Test d.o.o./02000001/2024-11-05/1/4/0/766/0"));
        QCOMPARE(count(c, "SELECT ZaglavljeID FROM Obracun0 WHERE Broj = 1"), ishod.zaglavlje);
        // Items of a run: its number, the source, the worker's identity, the
        // run's period, the tax kept apart from 2022 and the basis's booking code.
        QCOMPARE(prviRed(c, "SELECT PIB, PrezimeIIme, PeriodOd, PeriodDo, izvor, PorezObr, KontirId, Status FROM IOPPD "
                        "WHERE Radnik = '0003' AND OsnovID = 1"),
                 QString("2207980000033/Novak Jan/2024-10-01/2024-10-31/obracun/102/001/3"));
        QCOMPARE(prviRed(c, "SELECT KontirId, Status FROM IOPPD WHERE Radnik = '0002' AND OsnovID = 42"), QString("170/2"));
        // A basis-97 item is made whole by the program (on a server sent by
        // bulk copy, its fixed fields written once for all items): the
        // header and its month, the worker's identity, the run's period, the
        // source, the basis's booking code, an employed worker's status and
        // no contributions or tax kept apart.
        const QString sifra97 = prviRed(c, "SELECT KontirId FROM IOPPDOsnov WHERE OsnovID = 97");
        QCOMPARE(prviRed(c, "SELECT ZaglavljeID, Godina, Mjesec, PIB, PrezimeIIme, PeriodOd, PeriodDo, Broj, izvor, "
                        "KontirId, Status, PorezObr, PIO, Zdravstvo, Nezaposleni, PPIO, PZdravstvo, PNezaposleni, "
                        "PFondRada FROM IOPPD WHERE Radnik = '0003' AND OsnovID = 97"),
                 QString("%1/2024/10/2207980000033/Novak Jan/2024-10-01/2024-10-31/1/obracun/%2/1/0/0/0/0/0/0/0/0")
                     .arg(ishod.zaglavlje)
                     .arg(sifra97));
    }

    // Travel costs the only other basis beside the regular pay (the run's
    // newly employed worker apart): the regular-pay item keeps the line's
    // amounts less the travel item's, as with sick pay beside it.
    void travelAloneTakenOffRegularPay_data() { addEngineRows(); }
    void travelAloneTakenOffRegularPay()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        const int broj = PayrollFixture::closedRun;
        c.execute("UPDATE Obracun SET BrutoPutniTroskovi = 60, NetoPutniTroskovi = 55 WHERE Broj = ? AND Radnik = '0001'",
                  {broj});
        const auto p = pravilaPodgorice();
        returns::PopuniIOPPD(c, "2024", "10", false, PayrollFixture::openRun, p);
        const Items want = expectedItems(c, broj, p);
        QVERIFY(want.count({"0001", 11}) == 1 && want.count({"0002", 42}) == 1);
        compareItems(readItems(c, broj), want);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPD WHERE Broj = ? AND OsnovID IN (6, 7, 8)", {broj}), 0);
        QCOMPARE(prviRed(c, "SELECT SUM(Bruto) FROM IOPPD WHERE OsnovID IN (1, 11) AND Radnik = '0001'"), QString("1000"));
    }

    // Each kind of sick and maternity pay gets its basis's item, and only
    // a run whose lines have it: its hours at the basis's percent of the
    // line's hourly value (the hours a line pays are its fund here), or,
    // with the older fill, the line's amount of that pay and its hours'
    // share of the meal and seniority, which an amount without hours still
    // has. The other bases then have no item.
    void everyKindOfAbsenceHasItsBasis_data()
    {
        addEngineColumn();
        QTest::addColumn<QString>("kolona");   // the line's column set
        QTest::addColumn<double>("vrijednost");
        QTest::addColumn<int>("osnov");
        QTest::addColumn<int>("procenat");      // of the hourly value; 0: the older fill's amount
        for (Engine e : engines()) {
            newEngineRow("sick up to 60 days", e) << QString("BolovanjeDo60Sati") << 20.0 << 6 << 70;
            newEngineRow("sick over 60 days", e) << QString("BolovanjeOd60Sati") << 30.0 << 7 << 90;
            newEngineRow("maternity", e) << QString("PorodiljeSati") << 40.0 << 8 << 100;
            newEngineRow("older fill, sick amount without hours", e) << QString("BolovanjeDo60") << 100.0 << 6 << 0;
        }
    }
    void everyKindOfAbsenceHasItsBasis()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, kolona);
        QFETCH(double, vrijednost);
        QFETCH(int, osnov);
        QFETCH(int, procenat);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        auto p = pravilaPodgorice();
        p.popuniStari = procenat == 0;
        const int broj = PayrollFixture::closedRun;
        // (The column's name is one of the rows' own, never outside input.)
        c.execute(QString("UPDATE Obracun SET %1 = ? WHERE Broj = ? AND Radnik = '0001'").arg(kolona), {vrijednost, broj});
        returns::PopuniIOPPD(c, "2024", "10", false, PayrollFixture::openRun, p);

        auto rs = c.query("SELECT Bruto, Fond, COALESCE(BrutoPutniTroskovi, 0) FROM Obracun WHERE Broj = ? AND "
                          "Radnik = '0001'", {broj});
        const double bruto = rs->value(0).toDouble(), fond = rs->value(1).toDouble(), prevoz = rs->value(2).toDouble();
        const double k = procenat / 100.0;
        // (No hours: no share of the meal or seniority.)
        const Money want = procenat == 0 ? r2(vrijednost)
                                         : r2((bruto - prevoz) / ((fond - vrijednost) + vrijednost * k) * vrijednost * k);
        QCOMPARE(prviRed(c, "SELECT Bruto FROM IOPPD WHERE Broj = ? AND Radnik = '0001' AND OsnovID = ?", {broj, osnov}),
                 want.toPlainString());
        // Regular pay keeps the rest of the line's gross.
        QCOMPARE(c.scalar("SELECT SUM(Bruto) FROM IOPPD WHERE Broj = ? AND Radnik = '0001' AND OsnovID IN (1, ?)",
                          {broj, osnov}).toMoney(),
                 Money::fromDouble(bruto).round2());
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPD WHERE Broj = ? AND OsnovID IN (6, 7, 8) AND OsnovID <> ?",
                       {broj, osnov}),
                 0);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPD WHERE Broj = ? AND OsnovID = ?", {broj, osnov}), 1);
    }

    // A newly employed worker with travel costs: his pay item's net is the
    // line's net less the travel cost's net (the travel item's), not a share
    // of the net in proportion to the gross; the items' nets add up to the
    // line's net.
    void newlyEmployedTravelNet_data()
    {
        addEngineColumn();
        QTest::addColumn<QString>("brutoPrevoz");
        QTest::addColumn<QString>("netoPrevoz");
        for (Engine e : engines()) {
            newEngineRow("60.00 gross, 55.00 net", e) << QString("60") << QString("55");
            newEngineRow("47.37 gross, 40.00 net", e) << QString("47.37") << QString("40");
        }
    }
    void newlyEmployedTravelNet()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, brutoPrevoz);
        QFETCH(QString, netoPrevoz);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("UPDATE Obracun SET BrutoPutniTroskovi = ?, NetoPutniTroskovi = ? WHERE Broj = 1 AND Radnik = '0002'",
                  {Money::parse(brutoPrevoz, QLocale::c()).value(), Money::parse(netoPrevoz, QLocale::c()).value()});
        returns::PopuniIOPPD(c, "2024", "10", false, 1, pravilaPodgorice());
        const Money neto = c.scalar("SELECT Neto FROM Obracun WHERE Broj = 1 AND Radnik = '0002'").toMoney();
        const Money prevoz = *Money::parse(netoPrevoz, QLocale::c());
        auto stavka = [&](int osnov) {
            return c.scalar("SELECT Neto FROM IOPPD WHERE Broj = 1 AND Radnik = '0002' AND OsnovID = ?", {osnov}).toMoney();
        };
        QCOMPARE(stavka(11), prevoz);
        QCOMPARE(stavka(42), neto - prevoz);
        QCOMPARE(c.scalar("SELECT SUM(Neto) FROM IOPPD WHERE Broj = 1 AND Radnik = '0002' AND OsnovID <> 97").toMoney(),
                 neto);
    }

    // A newly employed worker with relief, sick pay and travel costs: each of
    // his items but the one with the most tax carries the surtax of its own
    // tax, that one what is left of his line's surtax (of its tax less the
    // relief), whatever characters his code holds.
    void newlyEmployedSurtax_data() { addNewlyEmployedCodes(engines()); }
    void newlyEmployedSurtax()
    {
        QFETCH(QString, radnik);
        auto db = sNovozaposlenim(radnik);
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("UPDATE Obracun SET Porez = 80, UplacenPorez = 30, StopaPoreza = 9, BolovanjeDo60Sati = 20, "
                  "BolovanjeDo60 = 100, BrutoPutniTroskovi = 60, NetoPutniTroskovi = 55 WHERE Broj = 1 AND Radnik = ?",
                  {radnik});
        const auto p = pravilaPodgorice();
        returns::PopuniIOPPD(c, "2024", "10", false, 1, p);
        // His line's surtax: 15 % of 80.00 less 15 % of the 30.00 relief.
        const Money linije = Money::fromRaw(75000);
        auto rs = c.query("SELECT OsnovID, COALESCE(Porez, 0), COALESCE(Prirez, 0) FROM IOPPD WHERE Broj = 1 AND "
                          "Radnik = ? ORDER BY COALESCE(Porez, 0) DESC, OsnovID",
                          {radnik});
        QList<std::tuple<int, Money, Money>> stavke;
        for (; !rs->eof(); rs->moveNext())
            stavke.append({int(rs->value(0).toInt()), rs->value(1).toMoney(), rs->value(2).toMoney()});
        QCOMPARE(stavke.size(), 3);   // sick pay, travel, pay
        QVERIFY(std::get<1>(stavke.at(1)) > Money());   // two items carry tax
        Money ostali;
        for (int i = 1; i < stavke.size(); ++i) {
            const auto &[osnov, porez, prirez] = stavke.at(i);
            const Money naPorez = Money::fromDouble(porez.toDouble() * 0.15).round2();
            QVERIFY2(prirez == naPorez, qPrintable(QString("%1: %2, expected %3").arg(osnov).arg(prirez.toPlainString(),
                                                                                             naPorez.toPlainString())));
            ostali += prirez;
        }
        QCOMPARE(std::get<2>(stavke.at(0)), linije - ostali);
    }

    // A newly employed worker with relief and no other item than his pay:
    // his item states his line's surtax (of its tax less the relief), and
    // the server writes it so at once, without rewriting the item after.
    void newlyEmployedSurtaxWrittenOnce_data() { addNewlyEmployedCodes({Engine::Postgres}); }
    void newlyEmployedSurtaxWrittenOnce()
    {
        QFETCH(QString, radnik);
        auto db = sNovozaposlenim(radnik);
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("UPDATE Obracun SET Porez = 80, UplacenPorez = 30 WHERE Broj = 1 AND Radnik = ?", {radnik});
        returns::pripremiIOPPD(c);
        // Every change of an item's surtax after it was written, logged.
        c.execute("CREATE TABLE kovra_prirezi (Radnik varchar(20), OsnovID integer)");
        c.execute("CREATE FUNCTION kovra_prirez_mijenjan() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                  "INSERT INTO kovra_prirezi VALUES (NEW.Radnik, NEW.OsnovID); RETURN NULL; END $f$");
        c.execute("CREATE TRIGGER kovra_prirez_mijenjan AFTER UPDATE ON IOPPD FOR EACH ROW "
                  "WHEN (OLD.Prirez IS DISTINCT FROM NEW.Prirez) EXECUTE FUNCTION kovra_prirez_mijenjan()");
        returns::PopuniIOPPD(c, "2024", "10", false, 1, pravilaPodgorice());
        // 15 % of 80.00 less 15 % of the 30.00 relief.
        QCOMPARE(prviRed(c, "SELECT COUNT(*), MAX(OsnovID), MAX(Prirez) FROM IOPPD WHERE Broj = 1 AND Radnik = ?", {radnik}),
                 QString("1/42/7.5"));
        QCOMPARE(prviRed(c, "SELECT COUNT(*) FROM kovra_prirezi"), QString("0"));
    }

    // A later payout of the month: the worker's item states the month's
    // surtax so far less the earlier payouts' (15 % of 20.06 is 3.01, of
    // the earlier 10.03 1.50), a cent more than 15 % of its own 10.03.
    void laterPayoutSurtax_data()
    {
        addEngineColumn();
        QTest::addColumn<QString>("radnik");
        for (Engine e : engines()) {
            newEngineRow("code 0001", e) << QString("0001");
            newEngineRow("code with quote, backslash, comma, brace", e) << QString("\"\\,{");
        }
    }
    void laterPayoutSurtax()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, radnik);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        dajSifru(c, QStringLiteral("0001"), radnik);
        c.execute("UPDATE Obracun SET Porez = 10.03, Porez2 = 0, PorezPre = 10.03 WHERE Broj = 1 AND Radnik = ?",
                  {radnik});
        returns::PopuniIOPPD(c, "2024", "10", false, 1, pravilaPodgorice());
        QCOMPARE(prviRed(c, "SELECT Porez, Prirez FROM IOPPD WHERE Broj = 1 AND OsnovID = 1 AND Radnik = ?", {radnik}),
                 QString("10.03/1.51"));
    }

    // A worker's basis-97 item made already is rewritten for his scaled
    // gross as it is now: above the limit 9 % up to 1000.00 and 15 % over
    // it, with 15 % of that as surtax; at or below it no tax.
    void basis97Rewritten_data()
    {
        addEngineColumn();
        QTest::addColumn<QString>("radnik");
        QTest::addColumn<QString>("bruto");
        QTest::addColumn<QString>("stavka97");
        for (Engine e : engines()) {
            for (const QString &radnik : {QString("0001"), QString("\"\\,{")}) {
                newEngineRow(qPrintable("1200.00, code " + radnik), e) << radnik << QString("1200")
                                                                       << QString("1200/57/8.55/0");
                newEngineRow(qPrintable("600.00, code " + radnik), e) << radnik << QString("600")
                                                                      << QString("600/0/0/0");
            }
        }
    }
    void basis97Rewritten()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, radnik);
        QFETCH(QString, bruto);
        QFETCH(QString, stavka97);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        dajSifru(c, QStringLiteral("0001"), radnik);
        const auto p = pravilaPodgorice();
        const auto ishod = returns::PopuniIOPPD(c, "2024", "10", false, 1, p);
        QCOMPARE(prviRed(c, "SELECT Bruto FROM IOPPD WHERE OsnovID = 97 AND Radnik = ?", {radnik}), QString("1000"));
        c.execute("UPDATE IOPPD SET Bruto = ?, PorezObr = 5 WHERE OsnovID IN (1, 97) AND Radnik = ?",
                  {Money::parse(bruto, QLocale::c()).value(), radnik});
        db::inTransaction(c, [&] { returns::PreracunajOsnovId97(c, ishod.zaglavlje, 1, QString(), false, p); });
        QCOMPARE(prviRed(c, "SELECT Bruto, Porez, Prirez, PorezObr FROM IOPPD WHERE OsnovID = 97 AND Radnik = ?", {radnik}),
                 stavka97);
    }

    void refillKeepsTypedItems_data() { addEngineRows(); }
    void refillKeepsTypedItems()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        const auto p = pravilaPodgorice();
        const auto first = returns::PopuniIOPPD(c, "2024", "10", false, 1, p);
        c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, Neto, "
                  + db::sql::name("Status") + ", izvor) VALUES (?, '2024', '10', '0004', 47, 100, 15, 85, 1, 'unos')",
                  {first.zaglavlje});
        const Items before = readItems(c, 1);
        const auto second = returns::PopuniIOPPD(c, "2024", "10", false, 1, p);
        QCOMPARE(second.zaglavlje, first.zaglavlje);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPDobr"), 1);
        QVERIFY(readItems(c, 1) == before);
        QCOMPARE(prviRed(c, "SELECT Bruto, izvor FROM IOPPD WHERE OsnovID = 47"), QString("100/unos"));
    }

    void twoRunsInOneMonth_data() { addEngineRows(); }
    void twoRunsInOneMonth()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        addSickAndTravel(c, 1);
        addSecondOctoberRun(c);
        const auto p = pravilaPodgorice();
        // Two runs: the current one decides; another month's run is refused.
        try {
            returns::PopuniIOPPD(c, "2024", "10", false, 2, p);
            QFAIL("a month with two runs filled from another month's run");
        } catch (const kovra::Error &e) {
            QVERIFY2(e.description().contains("više obračuna"), qPrintable(e.description()));
        }
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPDobr"), 0);

        const auto first = returns::PopuniIOPPD(c, "2024", "10", false, 1, p);
        const Items run1 = readItems(c, 1);
        const auto second = returns::PopuniIOPPD(c, "2024", "10", false, 3, p);
        QCOMPARE(second.obracun, 3);
        QCOMPARE(second.zaglavlje, first.zaglavlje);
        // The first run's items are not reduced again by the second fill.
        QVERIFY(readItems(c, 1) == run1);
        compareItems(readItems(c, 3), expectedItems(c, 3, p));
        QCOMPARE(readItems(c, 3).size(), size_t(2));   // regular pay and sick pay of 0004
        // Refilling the first run keeps the second run's items.
        returns::PopuniIOPPD(c, "2024", "10", false, 1, p);
        QCOMPARE(readItems(c, 1).size(), run1.size());
        QCOMPARE(readItems(c, 3).size(), size_t(2));
    }

    void refusesBeforeChanging_data()
    {
        addEngineColumn();
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        for (Engine e : {Engine::Sqlite, Engine::Postgres}) {
            newEngineRow("missing basis", e)
                << "UPDATE Obracun SET BrutoPutniTroskovi = 60 WHERE Broj = 1 AND Radnik = '0001';"
                   "DELETE FROM IOPPDOsnov WHERE OsnovID = 11"
                                             << "Nema osnova isplate 11";
            newEngineRow("missing worker", e)
                << "UPDATE Obracun SET Radnik = '0099' WHERE Broj = 1 AND Radnik = '0004'" << "0099";
            // A paid line without a fund gives no basis, yet names its worker.
            newEngineRow("missing worker, line without a fund", e)
                << "UPDATE Obracun SET Radnik = '0099', Fond = 0 WHERE Broj = 1 AND Radnik = '0004'" << "0099";
            newEngineRow("no run", e) << "DELETE FROM Obracun0 WHERE Broj = 1" << "nema obračuna";
        }
    }
    void refusesBeforeChanging()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        // An earlier return of the month stays as it was.
        returns::PopuniIOPPD(c, "2024", "10", false, 1, pravilaPodgorice());
        const Items before = readItems(c, 1);
        for (const QString &s : setup.split(';'))
            c.execute(s);
        try {
            returns::PopuniIOPPD(c, "2024", "10", false, 1, pravilaPodgorice());
            QFAIL("the fill started");
        } catch (const kovra::Error &e) {
            QVERIFY2(e.description().contains(message), qPrintable(e.description()));
        }
        QVERIFY(readItems(c, 1) == before);
    }

    // A line whose whole fund is sick leave at 0 % has no hourly value: its
    // sick basis is left out and the fill goes on.
    void zeroWeightedHours_data() { addEngineRows(); }
    void zeroWeightedHours()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("UPDATE Obracun SET BolovanjeDo60Sati = Fond WHERE Broj = 1 AND Radnik = '0003'");
        auto p = pravilaPodgorice();
        p.procBolDo60 = 0;
        returns::PopuniIOPPD(c, "2024", "10", false, 1, p);
        QCOMPARE(prviRed(c, "SELECT OsnovID, Bruto FROM IOPPD WHERE Broj = 1 AND Radnik = '0003' AND OsnovID <> 97"),
                 QString("1/1500"));
    }

    void tax97_data()
    {
        QTest::addColumn<QString>("gross");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("tax");
        QTest::newRow("at the lower limit") << "700" << 2024 << "0";
        QTest::newRow("one cent above") << "700.01" << 2024 << "0";
        QTest::newRow("middle band") << "850" << 2024 << "13.5";
        QTest::newRow("at the upper limit") << "1000" << 2024 << "27";
        QTest::newRow("top band") << "1200" << 2024 << "57";
        QTest::newRow("top band, odd cents") << "1234.57" << 2024 << "62.19";
        QTest::newRow("before 2022") << "1200" << 2021 << "0";
    }
    void tax97()
    {
        QFETCH(QString, gross);
        QFETCH(int, year);
        QFETCH(QString, tax);
        // 1234.57: 234.57 × 15 % = 35.1855 → 35.19, plus 27.00.
        QCOMPARE(returns::porez97(*Money::parse(gross, QLocale::c()), year, pravilaPodgorice()).toPlainString(), tax);
    }

    // A worker's basis-97 item from every kind of item he has under the
    // header: two scaled items with amounts to the ten-thousandth (their
    // sum, not their cents' sum), one item not on the scale and one of a
    // newly employed's status left out; a worker whose item is missing
    // gets one. Made anew, rewritten, and for the one worker alone, under
    // codes the server's row text escapes.
    void basis97FromEveryKindOfItem_data()
    {
        addEngineColumn();
        QTest::addColumn<QString>("radnik");
        QTest::addColumn<int>("nacin");
        const char *const nacini[] = {"made anew", "rewritten", "one worker"};
        for (Engine e : engines())
            for (const QString &radnik : {QString("0001"), QString("\"\\,{"), QString::fromUtf8("Ž\t\\N")})
                for (int n = 0; n < 3; ++n)
                    newEngineRow(qPrintable(QString("%1, code %2").arg(nacini[n], radnik)), e) << radnik << n;
    }
    void basis97FromEveryKindOfItem()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, radnik);
        QFETCH(int, nacin);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        dajSifru(c, QStringLiteral("0001"), radnik);
        const auto p = pravilaPodgorice();
        const auto f = returns::PopuniIOPPD(c, "2024", "10", false, 1, p);
        QStringList skalirani;
        for (auto rs = c.query("SELECT OsnovID FROM IOPPDOsnov WHERE Skaliran <> 0 AND OsnovID NOT IN (1, 97) "
                               "ORDER BY OsnovID");
             !rs->eof(); rs->moveNext())
            skalirani << rs->value(0).toString();
        QVERIFY(skalirani.size() >= 2);
        const QString van = prviRed(c, "SELECT MIN(OsnovID) FROM IOPPDOsnov WHERE Skaliran = 0 AND OsnovID <> 97");
        QVERIFY(van != "null");
        const QString status = db::sql::name(QStringLiteral("Status"));
        c.execute(QStringLiteral("UPDATE IOPPD SET Bruto = 640.3749, Neto = 470.1101, %1 = 1 WHERE OsnovID = 1 AND "
                                 "Radnik = ?").arg(status),
                  {radnik});
        const auto dodaj = [&](const QString &osnov, const char *bruto, const char *neto, int st) {
            c.execute(QStringLiteral("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, PIB, "
                                     "PrezimeIIme, Bruto, Neto, Broj, %1) SELECT ZaglavljeID, Godina, Mjesec, Radnik, "
                                     "%2, PIB, PrezimeIIme, %3, %4, Broj, %5 FROM IOPPD WHERE OsnovID = 1 AND Radnik = ?")
                          .arg(status, osnov, bruto, neto)
                          .arg(st),
                      {radnik});
        };
        dodaj(skalirani.at(0), "210.2849", "160.0549", 1);
        dodaj(skalirani.at(1), "99.9951", "88.8849", 2);   // a newly employed's status: not on the scale
        dodaj(van, "333.3333", "222.2222", 1);               // not on the scale
        c.execute("DELETE FROM IOPPD WHERE OsnovID = 97 AND Radnik = '0003'");
        if (nacin == 0)
            returns::ObnoviOsnov97(c, f.zaglavlje, 1, p);
        else
            db::inTransaction(c, [&] {
                returns::PreracunajOsnovId97(c, f.zaglavlje, 1, nacin == 2 ? radnik : QString(), false, p);
            });
        // 640.3749 + 210.2849 = 850.6598 gross and 470.1101 + 160.0549 =
        // 630.165 net; 150.6598 over 700.00 at 9 % = 13.559382 -> 13.56,
        // its surtax 15 % = 2.034 -> 2.03.
        const QString item97 = "SELECT Bruto, Porez, Prirez, Neto FROM IOPPD WHERE OsnovID = 97 AND Radnik = ?";
        QCOMPARE(prviRed(c, item97, {radnik}), QString("850.6598/13.56/2.03/630.165"));
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPD WHERE OsnovID = 97 AND Radnik = ?", {radnik}), 1);
        // Worker 0003's 1500.00 alone on the scale: 27.00 + 500.00 at 15 % = 102.00, surtax 15.30.
        if (nacin == 2)
            QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPD WHERE OsnovID = 97 AND Radnik = '0003'"), 0);
        else
            QCOMPARE(prviRed(c, "SELECT Bruto, Porez, Prirez FROM IOPPD WHERE OsnovID = 97 AND Radnik = '0003'"),
                     QString("1500/102/15.3"));
        // The newly employed worker's items are not on the scale.
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPD WHERE OsnovID = 97 AND Radnik = '0002'"), 0);
    }

    void basis97AroundTheLimit_data() { addEngineRows(); }
    void basis97AroundTheLimit()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        const auto p = pravilaPodgorice();
        const auto f = returns::PopuniIOPPD(c, "2024", "10", false, 1, p);
        const QString item97 = "SELECT Bruto, Porez, Prirez FROM IOPPD WHERE OsnovID = 97 AND Radnik = '0001'";
        QCOMPARE(prviRed(c, item97), QString("1000/27/4.05"));
        // One cent above the limit: an item with no tax.
        c.execute("UPDATE IOPPD SET Bruto = 700.01 WHERE OsnovID = 1 AND Radnik = '0001'");
        returns::PreracunajOsnovId97(c, f.zaglavlje, 1, "0001", false, p);
        QCOMPARE(prviRed(c, item97), QString("700.01/0/0"));
        c.execute("UPDATE IOPPD SET Bruto = 850 WHERE OsnovID = 1 AND Radnik = '0001'");
        returns::PreracunajOsnovId97(c, f.zaglavlje, 1, "0001", true, p);
        QCOMPARE(prviRed(c, item97), QString("850/13.5/2.02"));
        // Clearing: the worker's scaled items lose their tax; others keep theirs.
        QCOMPARE(prviRed(c, "SELECT Porez, Prirez FROM IOPPD WHERE OsnovID = 1 AND Radnik = '0001'"), QString("0/0"));
        QCOMPARE(prviRed(c, "SELECT Porez FROM IOPPD WHERE OsnovID = 1 AND Radnik = '0003'"), QString("102"));
        // Down to the limit: the basis-97 item's tax does not stay behind.
        c.execute("UPDATE IOPPD SET Bruto = 700 WHERE OsnovID = 1 AND Radnik = '0001'");
        returns::PreracunajOsnovId97(c, f.zaglavlje, 1, QString(), false, p);
        QCOMPARE(prviRed(c, item97), QString("700/0/0"));
        QCOMPARE(prviRed(c, "SELECT Bruto, Porez FROM IOPPD WHERE OsnovID = 97 AND Radnik = '0003'"), QString("1500/102"));
        // A worker missing from the register gets no item and no error.
        c.execute("UPDATE IOPPD SET Radnik = '0077' WHERE Radnik = '0004'");
        c.execute("UPDATE IOPPD SET Bruto = 900 WHERE Radnik = '0077'");
        returns::PreracunajOsnovId97(c, f.zaglavlje, 1, QString(), false, p);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPD WHERE Radnik = '0077' AND OsnovID = 97"), 0);
    }

    void disabledPersons_data()
    {
        QTest::addColumn<int>("workers");
        QTest::addColumn<QString>("month");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("amount");
        QTest::newRow("10, 2012") << 10 << "2012-10" << 0 << "766" << "0";
        QTest::newRow("11, 2012") << 11 << "2012-10" << 5 << "766" << "38.3";
        QTest::newRow("20, 2012") << 20 << "2012-10" << 20 << "766" << "153.2";
        QTest::newRow("50, 2012") << 50 << "2012-10" << 20 << "766" << "153.2";
        QTest::newRow("51, 2012") << 51 << "2012-10" << 20 << "2298" << "459.6";
        QTest::newRow("69, 2012") << 69 << "2012-10" << 20 << "2298" << "459.6";
        QTest::newRow("70, 2012") << 70 << "2012-10" << 20 << "3064" << "612.8";
        QTest::newRow("4, 2010") << 4 << "2010-06" << 1 << "766" << "7.66";
        QTest::newRow("50, 2010") << 50 << "2010-06" << 20 << "1532" << "306.4";
        QTest::newRow("90, 2010") << 90 << "2010-06" << 20 << "3064" << "612.8";
        QTest::newRow("10, August 2011") << 10 << "2011-08" << 5 << "766" << "38.3";
        QTest::newRow("10, September 2011") << 10 << "2011-09" << 0 << "766" << "0";
    }
    void disabledPersons()
    {
        QFETCH(int, workers);
        QFETCH(QString, month);
        QFETCH(int, rate);
        QFETCH(QString, base);
        QFETCH(QString, amount);
        const auto r = returns::obracunInvalida(workers, month.left(4), month.mid(5), Money::fromUnits(766));
        QCOMPARE(r.stopa, rate);
        QCOMPARE(r.osnovica.toPlainString(), base);
        QCOMPARE(r.iznos.toPlainString(), amount);
    }

    // Without a "506" rate the return is still filled; the header keeps no
    // contribution and the fill says why.
    void withoutDisabledRate_data() { addEngineRows(); }
    void withoutDisabledRate()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("DELETE FROM Doprinosi WHERE Doprinos = '506'");
        const auto f = returns::PopuniIOPPD(c, "2024", "10", false, 1, pravilaPodgorice());
        QVERIFY(f.upozorenje.contains("506"));
        QCOMPARE(prviRed(c, "SELECT UkupanBrojZaposlenih, Iznos FROM IOPDobr"), QString("0/0"));
        QVERIFY(count(c, "SELECT COUNT(*) FROM IOPPD") > 0);
        // A negative rate switches the contribution off.
        c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa) VALUES ('001', '506', -1)");
        const auto g = returns::PopuniIOPPD(c, "2024", "10", false, 1, pravilaPodgorice());
        QVERIFY(g.upozorenje.isEmpty());
        QCOMPARE(prviRed(c, "SELECT UkupanBrojZaposlenih FROM IOPDobr"), QString("0"));
    }

    // The header's headcount: the workers paid a gross in any of the
    // month's runs filed under it, each once, whether or not his line has
    // hours of a fund; counted here from the lines of those runs.
    void headcountOfTheHeader_data()
    {
        addEngineColumn();
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("secondRun");
        QTest::addColumn<int>("workers");
        for (Engine e : {Engine::Sqlite, Engine::Postgres}) {
            newEngineRow("one run", e) << QString() << false << 4;
            newEngineRow("a paid line without a fund", e)
                << "UPDATE Obracun SET Fond = 0 WHERE Broj = 1 AND Radnik = '0003'" << false << 4;
            newEngineRow("a line without a gross", e)
                << "UPDATE Obracun SET Bruto = 0 WHERE Broj = 1 AND Radnik = '0003'" << false << 3;
            newEngineRow("a line of no gross at all", e)
                << "UPDATE Obracun SET Bruto = NULL WHERE Broj = 1 AND Radnik = '0003'" << false << 3;
            newEngineRow("the month's second run", e) << QString() << true << 4;
            newEngineRow("the month's second run, a worker in both", e)
                << "INSERT INTO Obracun (Broj, Radnik, Status, Fond, Bruto, Neto) VALUES (3, '0001', 1, 8, 100, 80)"
                << true << 4;
        }
    }
    void headcountOfTheHeader()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, setup);
        QFETCH(bool, secondRun);
        QFETCH(int, workers);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        if (secondRun)
            addSecondOctoberRun(c);
        if (!setup.isEmpty())
            c.execute(setup);
        const auto p = pravilaPodgorice();
        auto ishod = returns::PopuniIOPPD(c, "2024", "10", false, 1, p);
        if (secondRun)
            ishod = returns::PopuniIOPPD(c, "2024", "10", false, 3, p);
        QSet<QString> placeni;
        auto rs = c.query("SELECT o.Radnik, o.Bruto FROM Obracun o INNER JOIN Obracun0 h ON h.Broj = o.Broj "
                          "WHERE h.ZaglavljeID = ?",
                          {ishod.zaglavlje});
        for (; !rs->eof(); rs->moveNext())
            if (!rs->value(1).isNullOrEmpty() && !rs->value(1).toMoney().isZero())
                placeni.insert(rs->value(0).toString().trimmed());
        QCOMPARE(int(placeni.size()), workers);
        QCOMPARE(count(c, "SELECT UkupanBrojZaposlenih FROM IOPDobr WHERE ZaglavljeID = ?", {ishod.zaglavlje}),
                 workers);
    }

    // After a fill every item of the month's return books under its basis's
    // code and keeps its tax on its own scale: the items the fill wrote,
    // the items of the month's other run and an item typed by hand (both
    // given a wrong code and tax beforehand), an item moved to basis 9 for
    // part-time work, and a newly employed worker's sick-pay item whose tax
    // the basis's rate takes away.
    void everyItemCarriesItsCodeAndTax_data() { addEngineRows(); }
    void everyItemCarriesItsCodeAndTax()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        addSickAndTravel(c, 1);
        addSecondOctoberRun(c);
        c.execute("UPDATE Obracun SET BolovanjeDo60Sati = 16 WHERE Broj = 1 AND Radnik = '0002'");
        c.execute("UPDATE Radnik SET NedeljnoRadnoVreme = 20 WHERE Radnik = '0003'");
        auto p = pravilaPodgorice();
        p.osnovIdStatus9 = 9;
        returns::pripremiIOPPD(c);
        c.execute("UPDATE IOPPDOsnov SET KontirId = '009' WHERE OsnovID = 9");
        c.execute("UPDATE IOPPDOsnov SET KontirId = '047' WHERE OsnovID = 47");
        c.execute("UPDATE IOPPDOsnov SET Porez = 0 WHERE OsnovID = 6");

        const auto druga = returns::PopuniIOPPD(c, "2024", "10", false, 3, p);
        c.execute("UPDATE IOPPD SET KontirId = '999', PorezObr = 1 WHERE Broj = 3");
        c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, Neto, PorezObr, "
                  + db::sql::name("Status") + ", izvor) VALUES (?, '2024', '10', '0001', 47, 100, 15, 85, 0, 1, 'unos')",
                  {druga.zaglavlje});
        const auto prva = returns::PopuniIOPPD(c, "2024", "10", false, 1, p);
        QCOMPARE(prva.zaglavlje, druga.zaglavlje);

        // What each item must carry, worked out from the items and the bases.
        auto rs = c.query("SELECT i.Radnik, i.OsnovID, i.Broj, i.Porez, i.PorezObr, i.KontirId, os.KontirId "
                          "FROM IOPPD i LEFT JOIN IOPPDOsnov os ON os.OsnovID = i.OsnovID WHERE i.ZaglavljeID = ? "
                          "ORDER BY i.Radnik, i.OsnovID",
                          {prva.zaglavlje});
        QSet<QString> videno;
        for (; !rs->eof(); rs->moveNext()) {
            const QString item = QStringLiteral("%1/%2").arg(rs->value(0).toString().trimmed()).arg(rs->value(1).toInt());
            videno << item;
            QCOMPARE(rs->value(5).toString().trimmed() + " " + item, rs->value(6).toString().trimmed() + " " + item);
            const Money porez = rs->value(3).isNullOrEmpty() ? Money() : rs->value(3).toMoney();
            const Money porezObr = rs->value(4).isNullOrEmpty() ? Money() : rs->value(4).toMoney();
            // Basis 97 is written after the tax is kept: it keeps none.
            const Money treba = rs->value(1).toInt() == 97 ? Money() : porez;
            if (!porez.isZero() || rs->value(2).toInt() == 1)
                QCOMPARE(porezObr.toPlainString() + " " + item, treba.toPlainString() + " " + item);
        }
        // The cases above are all there.
        for (const char *i : {"0001/47", "0003/9", "0002/6", "0002/42", "0004/1", "0001/97"})
            QVERIFY2(videno.contains(QString::fromLatin1(i)), i);
        QCOMPARE(prviRed(c, "SELECT Porez, PorezObr FROM IOPPD WHERE Radnik = '0002' AND OsnovID = 6"), QString("0/0"));
        QCOMPARE(prviRed(c, "SELECT PorezObr, KontirId FROM IOPPD WHERE Radnik = '0001' AND OsnovID = 47"),
                 QString("15/047"));
    }

    // A basis without a booking code: an item of it loses the code it was
    // typed with, whatever the other items carry; an item typed without a
    // code beside it takes its basis's.
    void itemOfBasisWithoutCodeCarriesNone_data() { addEngineRows(); }
    void itemOfBasisWithoutCodeCarriesNone()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        addSecondOctoberRun(c);
        const auto p = pravilaPodgorice();
        returns::pripremiIOPPD(c);
        c.execute("UPDATE IOPPDOsnov SET KontirId = NULL WHERE OsnovID = 47");
        c.execute("UPDATE IOPPDOsnov SET KontirId = '009' WHERE OsnovID = 9");

        const auto druga = returns::PopuniIOPPD(c, "2024", "10", false, 3, p);
        for (const auto &[radnik, osnov, sifra] : {std::tuple{"0001", 47, Value(QStringLiteral("555"))},
                                                  std::tuple{"0002", 9, Value()}})
            c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, Neto, "
                      "PorezObr, KontirId, " + db::sql::name("Status") + ", izvor) VALUES (?, '2024', '10', ?, ?, "
                      "100, 15, 85, 0, ?, 1, 'unos')",
                      {druga.zaglavlje, QString::fromLatin1(radnik), osnov, sifra});
        const auto prva = returns::PopuniIOPPD(c, "2024", "10", false, 1, p);
        QCOMPARE(prva.zaglavlje, druga.zaglavlje);

        QCOMPARE(prviRed(c, "SELECT KontirId FROM IOPPD WHERE Radnik = '0001' AND OsnovID = 47"), QString("null"));
        QCOMPARE(prviRed(c, "SELECT KontirId FROM IOPPD WHERE Radnik = '0002' AND OsnovID = 9"), QString("009"));
        // Every other item of the header carries its basis's code.
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD i INNER JOIN IOPPDOsnov os ON os.OsnovID = i.OsnovID "
                          "WHERE i.ZaglavljeID = ? AND i.KontirId IS NOT DISTINCT FROM os.KontirId",
                          {prva.zaglavlje}).toInt(),
                 c.scalar("SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ?", {prva.zaglavlje}).toInt());
    }

    // Between the fills of the month's two runs one item of the header is
    // put off (or set so that it must stay): the second fill puts right the
    // booking code and the kept tax of every item of the header, whichever
    // run or the clerk wrote it, and leaves the kept tax of another run's
    // item without tax as it is.
    void refillPutsRightOnlyTheItemsOff_data()
    {
        static const char *const imena[] = {"basis code changed since",
                                            "item typed without a code",
                                            "item typed with another code",
                                            "item typed with a code, its basis without",
                                            "another run's item, its kept tax off",
                                            "another run's item without tax keeping some",
                                            "item typed without a run, its kept tax off"};
        slucajeviNaMasinama(imena);
    }
    void refillPutsRightOnlyTheItemsOff()
    {
        QFETCH(Engine, engine);
        QFETCH(int, slucaj);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        addSecondOctoberRun(c);
        const auto p = pravilaPodgorice();
        returns::pripremiIOPPD(c);
        c.execute("UPDATE IOPPDOsnov SET KontirId = '047' WHERE OsnovID = 47");
        const qint32 h = returns::PopuniIOPPD(c, "2024", "10", false, 3, p).zaglavlje;
        QVERIFY(h > 0);
        const QString status = db::sql::name("Status");
        auto otkucaj = [&](const Value &broj, const Value &sifra, int porezObr) {
            c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, Neto, PorezObr, "
                      "KontirId, Broj, " + status + ", izvor) VALUES (?, '2024', '10', '0001', 47, 100, 15, 85, ?, ?, ?, "
                      "1, 'unos')",
                      {h, porezObr, sifra, broj});
        };
        // The item the row is about, and what it must carry after the fill.
        QString gdje = QStringLiteral("Broj = 3 AND Radnik = '0004' AND OsnovID = 1");
        QString sifra, porezObr;
        // (Worker 0004's items of run 3 carry no tax of their own.)
        QCOMPARE(prviRed(c, "SELECT Porez, PorezObr FROM IOPPD WHERE " + gdje), QString("0/0"));
        switch (slucaj) {
        case 0:
            c.execute("UPDATE IOPPDOsnov SET KontirId = '555' WHERE OsnovID = 1");
            sifra = "555", porezObr = "0";
            break;
        case 1:
        case 2:
            otkucaj(3, slucaj == 1 ? Value() : Value(QStringLiteral("999")), 15);
            gdje = QStringLiteral("Radnik = '0001' AND OsnovID = 47 AND Broj = 3");
            sifra = "047", porezObr = "15";
            break;
        case 3:
            c.execute("UPDATE IOPPDOsnov SET KontirId = NULL WHERE OsnovID = 47");
            otkucaj(3, QStringLiteral("555"), 15);
            gdje = QStringLiteral("Radnik = '0001' AND OsnovID = 47 AND Broj = 3");
            sifra = "null", porezObr = "15";
            break;
        case 4:
            c.execute("UPDATE IOPPD SET Porez = 12, PorezObr = 1 WHERE " + gdje);
            sifra = prviRed(c, "SELECT KontirId FROM IOPPDOsnov WHERE OsnovID = 1"), porezObr = "12";
            break;
        case 5:
            c.execute("UPDATE IOPPD SET PorezObr = 7 WHERE " + gdje);
            sifra = prviRed(c, "SELECT KontirId FROM IOPPDOsnov WHERE OsnovID = 1"), porezObr = "7";
            break;
        case 6:
            otkucaj(Value(), QStringLiteral("047"), 3);
            gdje = QStringLiteral("Radnik = '0001' AND OsnovID = 47 AND Broj IS NULL");
            sifra = "047", porezObr = "15";
            break;
        }
        QVERIFY(!sifra.isEmpty());
        QCOMPARE(returns::PopuniIOPPD(c, "2024", "10", false, 1, p).zaglavlje, h);

        QCOMPARE(prviRed(c, "SELECT KontirId, PorezObr FROM IOPPD WHERE " + gdje), sifra + "/" + porezObr);
        // Every item of the header books under its basis's code (none where
        // the basis has none), and every item with tax but basis 97's keeps
        // it: counted from the items and the bases.
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPD i LEFT JOIN IOPPDOsnov os ON os.OsnovID = i.OsnovID "
                          "WHERE i.ZaglavljeID = ? AND NOT ((i.KontirId IS NULL AND os.KontirId IS NULL) OR "
                          "i.KontirId = os.KontirId)",
                       {h}),
                 0);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND OsnovID <> 97 AND Porez <> 0 AND "
                          "(PorezObr IS NULL OR PorezObr <> Porez)",
                       {h}),
                 0);
        QVERIFY(count(c, "SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND Broj = 1", {h}) > 0);
    }

    // The run's dates of a worker hired or leaving within the run: his
    // items carry the day he was hired (one still employed) or the day he
    // left, each from the register; any other worker the run's own days.
    void periodByHireAndLeave_data()
    {
        addEngineColumn();
        QTest::addColumn<QDate>("zaposlen");
        QTest::addColumn<QDate>("otisao");   // null: still employed
        QTest::addColumn<QString>("period");
        const QDate ranije(2020, 3, 1);
        for (Engine e : engines()) {
            newEngineRow("hired within the run", e) << QDate(2024, 10, 15) << QDate() << QString("2024-10-15/2024-10-31");
            newEngineRow("hired on the run's last day", e) << QDate(2024, 10, 31) << QDate()
                                                           << QString("2024-10-31/2024-10-31");
            newEngineRow("hired after the run", e) << QDate(2024, 11, 5) << QDate() << QString("2024-10-01/2024-10-31");
            newEngineRow("leaves within the run", e) << ranije << QDate(2024, 10, 20) << QString("2024-10-01/2024-10-20");
            newEngineRow("left before the run", e) << ranije << QDate(2024, 9, 30) << QString("2024-10-01/2024-10-31");
            newEngineRow("hired and leaves within the run", e) << QDate(2024, 10, 10) << QDate(2024, 10, 20)
                                                               << QString("2024-10-01/2024-10-20");
            newEngineRow("hired within, leaves after the run", e) << QDate(2024, 10, 10) << QDate(2024, 12, 31)
                                                                  << QString("2024-10-01/2024-10-31");
            newEngineRow("hired before, leaves after the run", e) << ranije << QDate(2025, 1, 31)
                                                                  << QString("2024-10-01/2024-10-31");
        }
    }
    void periodByHireAndLeave()
    {
        QFETCH(Engine, engine);
        QFETCH(QDate, zaposlen);
        QFETCH(QDate, otisao);
        QFETCH(QString, period);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        // Worker 0001 with sick pay and travel: three items of his own. Worker
        // 0003 hired within the run and leaving within it beside him.
        addSickAndTravel(c, 1);
        c.execute("UPDATE Radnik SET DatumZaposlenja = ?, DatumDo = ? WHERE Radnik = '0001'",
                  {zaposlen, otisao.isNull() ? Value() : Value(otisao)});
        c.execute("UPDATE Radnik SET DatumZaposlenja = ?, DatumDo = ? WHERE Radnik = '0003'",
                  {QDate(2024, 10, 7), QDate(2024, 10, 25)});
        returns::PopuniIOPPD(c, "2024", "10", false, 1, pravilaPodgorice());
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPD WHERE Broj = 1 AND Radnik = '0001' AND OsnovID <> 97"), 3);
        auto rs = c.query("SELECT OsnovID, PeriodOd, PeriodDo FROM IOPPD WHERE Broj = 1 AND Radnik = '0001' AND "
                          "OsnovID <> 97 ORDER BY OsnovID");
        for (; !rs->eof(); rs->moveNext())
            QCOMPARE(QString("%1: %2/%3").arg(rs->value(0).toInt()).arg(rs->value(1).toDate().toString(Qt::ISODate),
                                                                        rs->value(2).toDate().toString(Qt::ISODate)),
                     QString("%1: %2").arg(rs->value(0).toInt()).arg(period));
        QCOMPARE(prviRed(c, "SELECT MIN(PeriodOd), MAX(PeriodDo) FROM IOPPD WHERE Broj = 1 AND Radnik = '0003' AND "
                            "OsnovID <> 97"),
                 QString("2024-10-01/2024-10-25"));
        // Every other worker's items keep the run's days.
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPD WHERE Broj = 1 AND Radnik NOT IN ('0001', '0003') AND "
                          "OsnovID <> 97 AND (PeriodOd <> ? OR PeriodDo <> ?)",
                       {QDateTime(QDate(2024, 10, 1), QTime(0, 0)), QDateTime(QDate(2024, 10, 31), QTime(0, 0))}),
                 0);
    }

    // A newly employed worker's sick or maternity pay is taken off his pay
    // item: his items add up to his line's gross, whichever of the three.
    void newlyEmployedSickTakenOffPay_data()
    {
        addEngineColumn();
        QTest::addColumn<QString>("sati");   // the line's hours column
        QTest::addColumn<int>("osnov");
        for (Engine e : engines()) {
            newEngineRow("sick pay up to 60 days", e) << QString("BolovanjeDo60Sati") << 6;
            newEngineRow("sick pay over 60 days", e) << QString("BolovanjeOd60Sati") << 7;
            newEngineRow("maternity pay", e) << QString("PorodiljeSati") << 8;
        }
    }
    void newlyEmployedSickTakenOffPay()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, sati);
        QFETCH(int, osnov);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("UPDATE Obracun SET " + sati + " = 40 WHERE Broj = 1 AND Radnik = '0002'");
        returns::PopuniIOPPD(c, "2024", "10", false, 1, pravilaPodgorice());
        const Money bruto = c.scalar("SELECT Bruto FROM Obracun WHERE Broj = 1 AND Radnik = '0002'").toMoney();
        QVERIFY(c.scalar("SELECT Bruto FROM IOPPD WHERE Broj = 1 AND Radnik = '0002' AND OsnovID = ?", {osnov}).toMoney() >
                Money());
        QCOMPARE(c.scalar("SELECT SUM(Bruto) FROM IOPPD WHERE Broj = 1 AND Radnik = '0002' AND OsnovID IN (42, ?)",
                          {osnov}).toMoney(),
                 bruto);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPD WHERE Broj = 1 AND Radnik = '0002' AND OsnovID <> 97"), 2);
    }

    // From 2022 no crisis tax is charged: the month's second fill clears
    // the crisis columns of every item of the header, whichever run or the
    // clerk wrote it, in the same pass that puts right the kept tax, and
    // each item keeps the kept tax it must.
    void crisisClearedBesideKeptTax_data()
    {
        static const char *const imena[] = {"another run's item with crisis amounts",
                                            "another run's item with crisis amounts, its kept tax off",
                                            "another run's item, its kept tax off, no crisis amounts",
                                            "item typed without a run, its crisis columns empty",
                                            "item typed without a run, crisis tax alone"};
        slucajeviNaMasinama(imena);
    }
    void crisisClearedBesideKeptTax()
    {
        QFETCH(Engine, engine);
        QFETCH(int, slucaj);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        addSecondOctoberRun(c);
        const auto p = pravilaPodgorice();
        const qint32 h = returns::PopuniIOPPD(c, "2024", "10", false, 3, p).zaglavlje;
        QVERIFY(h > 0);
        const QString status = db::sql::name("Status");
        QString gdje = QStringLiteral("Broj = 3 AND Radnik = '0004' AND OsnovID = 1");
        QString ocekivano;   // crisis gross, crisis tax, kept tax
        switch (slucaj) {
        case 0:
            c.execute("UPDATE IOPPD SET BrutoKrizni = 100, PorezKrizni = 10 WHERE " + gdje);
            ocekivano = "0/0/0";
            break;
        case 1:
            c.execute("UPDATE IOPPD SET BrutoKrizni = 100, PorezKrizni = 10, Porez = 12 WHERE " + gdje);
            ocekivano = "0/0/12";
            break;
        case 2:
            c.execute("UPDATE IOPPD SET Porez = 12 WHERE " + gdje);
            ocekivano = "0/0/12";
            break;
        case 3:
        case 4:
            c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, Neto, PorezObr, "
                      "BrutoKrizni, PorezKrizni, Broj, " + status + ", izvor) VALUES (?, '2024', '10', '0001', 47, 100, "
                      "15, 85, 15, ?, ?, NULL, 1, 'unos')",
                      {h, slucaj == 3 ? Value() : Value(0), slucaj == 3 ? Value() : Value(7)});
            gdje = QStringLiteral("Radnik = '0001' AND OsnovID = 47 AND Broj IS NULL");
            ocekivano = "0/0/15";
            break;
        }
        QVERIFY(!ocekivano.isEmpty());
        QCOMPARE(returns::PopuniIOPPD(c, "2024", "10", false, 1, p).zaglavlje, h);
        QCOMPARE(prviRed(c, "SELECT BrutoKrizni, PorezKrizni, PorezObr FROM IOPPD WHERE " + gdje), ocekivano);
        // No item of the header keeps a crisis amount (nor none at all), and
        // every item with tax but basis 97's keeps it: counted from the items.
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND (BrutoKrizni IS NULL OR "
                          "BrutoKrizni <> 0 OR PorezKrizni IS NULL OR PorezKrizni <> 0)",
                       {h}),
                 0);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND OsnovID <> 97 AND Porez <> 0 AND "
                          "(PorezObr IS NULL OR PorezObr <> Porez)",
                       {h}),
                 0);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND Broj = 1 AND (Porez IS NULL OR Porez = 0) "
                          "AND PorezObr <> 0",
                       {h}),
                 0);
    }

    void cancelsScaledTax_data() { addEngineRows(); }
    void cancelsScaledTax()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        returns::PopuniIOPPD(c, "2024", "10", true, 1, pravilaPodgorice());
        QCOMPARE(prviRed(c, "SELECT SUM(Porez) FROM IOPPD WHERE OsnovID = 1"), QString("0"));
        QCOMPARE(prviRed(c, "SELECT SUM(Porez), SUM(PorezObr) FROM IOPPD WHERE OsnovID = 97"), QString("129/0"));
        QCOMPARE(prviRed(c, "SELECT PorezObr FROM IOPPD WHERE OsnovID = 1 AND Radnik = '0003'"), QString("102"));
    }

    // The booking code of every item of the header after the month's
    // second fill: the run's own items (written now), its regular pay moved
    // to basis 9 for a part-time worker, an item typed by hand without a
    // run and an item of the other run, each of a basis the run's items
    // have and typed with another code. Every item carries the code the
    // test gave its basis.
    void runsItemsTakeTheirBasissCode_data()
    {
        static const char *const imena[] = {"the run's own items", "regular pay moved to basis 9",
                                            "item typed without a run", "the other run's item"};
        slucajeviNaMasinama(imena);
    }
    void runsItemsTakeTheirBasissCode()
    {
        QFETCH(Engine, engine);
        QFETCH(int, slucaj);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        addSickAndTravel(c, 1);
        addSecondOctoberRun(c);
        c.execute("UPDATE Obracun SET Porez = 80, UplacenPorez = 30 WHERE Broj = 1 AND Radnik = '0002'");
        auto p = pravilaPodgorice();
        if (slucaj == 1) {
            p.osnovIdStatus9 = 9;
            c.execute("UPDATE Radnik SET NedeljnoRadnoVreme = 20 WHERE Radnik = '0003'");
        }
        returns::pripremiIOPPD(c);
        const std::map<int, QString> sifre{{1, "011"}, {6, "016"}, {9, "019"}, {11, "111"}, {42, "142"}, {97, "197"}};
        for (const auto &[osnov, sifra] : sifre)
            c.execute("UPDATE IOPPDOsnov SET KontirId = ? WHERE OsnovID = ?", {sifra, osnov});
        const qint32 h = returns::PopuniIOPPD(c, "2024", "10", false, 3, p).zaglavlje;
        QVERIFY(h > 0);
        const QString status = db::sql::name("Status");
        if (slucaj == 2)
            c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, Neto, PorezObr, "
                      "KontirId, " + status + ", izvor) VALUES (?, '2024', '10', '0001', 1, 100, 15, 85, 15, '555', 1, "
                      "'unos')",
                      {h});
        if (slucaj == 3)
            c.execute("UPDATE IOPPD SET KontirId = '555' WHERE Broj = 3 AND OsnovID = 1");
        QCOMPARE(returns::PopuniIOPPD(c, "2024", "10", false, 1, p).zaglavlje, h);

        // The item the row is about is there.
        const QString gdje[] = {"Broj = 1 AND Radnik = '0001' AND OsnovID = 6", "Broj = 1 AND Radnik = '0003' AND OsnovID = 9",
                                "Broj IS NULL AND Radnik = '0001' AND OsnovID = 1", "Broj = 3 AND Radnik = '0004' AND OsnovID = 1"};
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND " + gdje[slucaj], {h}), 1);
        auto rs = c.query("SELECT Radnik, OsnovID, Broj, KontirId FROM IOPPD WHERE ZaglavljeID = ? ORDER BY Radnik, OsnovID",
                          {h});
        QSet<int> osnovi;
        for (; !rs->eof(); rs->moveNext()) {
            const int osnov = rs->value(1).toInt();
            osnovi << osnov;
            const QString item = QStringLiteral("%1/%2/%3").arg(rs->value(0).toString().trimmed()).arg(osnov)
                                     .arg(rs->value(2).isNullOrEmpty() ? QStringLiteral("-") : rs->value(2).toString());
            QVERIFY2(sifre.count(osnov), qPrintable(item));
            QCOMPARE(item + " " + rs->value(3).toString().trimmed(), item + " " + sifre.at(osnov));
        }
        // The run's lines gave items of every basis but 9, which only the part-time move gives.
        for (int o : {1, 6, 11, 42, 97})
            QVERIFY2(osnovi.contains(o), qPrintable(QString::number(o)));
        QCOMPARE(osnovi.contains(9), slucaj == 1);
    }

    // A newly employed worker's surtax rewritten on many items at once:
    // 901 such workers in the run (past the many a statement takes), each
    // of them with a line of the month's other run too. Each of this run's
    // items states 15 % of the line's 80.00 tax less 15 % of its 30.00
    // relief; the other run's items stay as that run's fill left them.
    void newlyEmployedSurtaxOnManyItems_data() { addEngineRows(); }
    void newlyEmployedSurtaxOnManyItems()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        constexpr int kNovih = 900;
        // Worker 0002 (newly employed) and his line copied under codes N100 to N999.
        auto kopiraj = [&](const QString &tabela, const QString &uslov) {
            QStringList kolone;
            for (const QString &k : db::Catalog(c).columns(tabela))
                kolone << db::sql::name(k);
            QStringList izbor = kolone;
            izbor.replaceInStrings(QRegularExpression("^Radnik$"), "'N' || CAST(k.i + 99 AS VARCHAR(3))");
            c.execute(QStringLiteral("INSERT INTO %1 (%2) WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k "
                                     "WHERE i < %3) SELECT %4 FROM %1 CROSS JOIN k WHERE %5")
                          .arg(tabela, kolone.join(", ")).arg(kNovih).arg(izbor.join(", "), uslov));
        };
        db::inTransaction(c, [&] {
            kopiraj("Radnik", "Radnik = '0002'");
            kopiraj("Obracun", "Broj = 1 AND Radnik = '0002'");
        });
        QCOMPARE(count(c, "SELECT COUNT(*) FROM Obracun WHERE Broj = 1 AND " + db::sql::name("Status") + " = 2"),
                 kNovih + 1);
        c.execute("UPDATE Obracun SET Porez = 80, UplacenPorez = 30 WHERE Broj = 1 AND " + db::sql::name("Status") +
                  " = 2");
        // The month's other run: the same workers, their lines without tax.
        addSecondOctoberRun(c);
        c.execute("INSERT INTO Obracun (Broj, Radnik, Rj, " + db::sql::name("Status") + ", Fond, Bruto, Neto, Porez, "
                  "UplacenPorez) SELECT 3, Radnik, Rj, " + db::sql::name("Status") + ", Fond, 500, 400, 0, 0 "
                  "FROM Obracun WHERE Broj = 1 AND " + db::sql::name("Status") + " = 2");
        const auto p = pravilaPodgorice();
        const qint32 h = returns::PopuniIOPPD(c, "2024", "10", false, 3, p).zaglavlje;
        auto prirezi = [&](int broj) {
            QMap<QString, QString> out;
            auto rs = c.query("SELECT Radnik, OsnovID, Prirez FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ?", {h, broj});
            for (; !rs->eof(); rs->moveNext())
                out.insert(rs->value(0).toString().trimmed() + "/" + rs->value(1).toString(),
                           rs->value(2).isNullOrEmpty() ? QStringLiteral("null") : rs->value(2).toMoney().toPlainString());
            return out;
        };
        const QMap<QString, QString> druge = prirezi(3);
        QCOMPARE(int(std::count_if(druge.keyBegin(), druge.keyEnd(), [](const QString &k) { return k.endsWith("/42"); })),
                 kNovih + 1);
        QCOMPARE(returns::PopuniIOPPD(c, "2024", "10", false, 1, p).zaglavlje, h);

        const Money ocekivan = Money::fromDouble(80 * 0.15).round2() - Money::fromDouble(30 * 0.15).round2();
        QCOMPARE(ocekivan.toPlainString(), QString("7.5"));
        const QMap<QString, QString> ove = prirezi(1);
        int novih = 0;
        for (auto it = ove.cbegin(); it != ove.cend(); ++it)
            if (it.key().endsWith("/42")) {
                ++novih;
                QCOMPARE(it.key() + " " + it.value(), it.key() + " " + ocekivan.toPlainString());
            }
        QCOMPARE(novih, kNovih + 1);
        QCOMPARE(prirezi(3), druge);
    }

    // A database whose bases lack the crisis tax's (82), the month's
    // progressive tax's (97) or both, as an older return left it: the fill
    // adds what is missing and writes the basis-97 items under it.
    void fillAddsTheBasesItNeeds_data()
    {
        static const char *const imena[] = {"basis 82 missing", "basis 97 missing", "both missing"};
        slucajeviNaMasinama(imena);
    }
    void fillAddsTheBasesItNeeds()
    {
        QFETCH(Engine, engine);
        QFETCH(int, slucaj);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        returns::pripremiIOPPD(c);
        if (slucaj != 1)
            c.execute("DELETE FROM IOPPDOsnov WHERE OsnovID = 82");
        if (slucaj != 0)
            c.execute("DELETE FROM IOPPDOsnov WHERE OsnovID = 97");
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPDOsnov WHERE OsnovID IN (82, 97)"), slucaj == 2 ? 0 : 1);
        try {
            returns::PopuniIOPPD(c, "2024", "10", false, 1, pravilaPodgorice());
        } catch (const Error &e) {
            QFAIL(qPrintable(e.description()));
        }
        QCOMPARE(count(c, "SELECT COUNT(*) FROM IOPPDOsnov WHERE OsnovID IN (82, 97)"), 2);
        // The fixture's workers above the limit (0001 and 0003) have their item.
        QCOMPARE(prviRed(c, "SELECT MIN(Radnik), MAX(Radnik), COUNT(*) FROM IOPPD WHERE Broj = 1 AND OsnovID = 97"),
                 QString("0001/0003/2"));
    }
};

QTEST_MAIN(TstIoppdFill)
#include "tst_ioppdfill.moc"
