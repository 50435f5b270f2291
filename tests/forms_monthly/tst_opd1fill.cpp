// The OPD1 and OPD1-N rows of a payment month on both engines, against
// figures worked out here from the run lines: head count, gross, each
// contribution, tax and surtax; two runs paid in one month (and a run of
// another month between them); a closed run's row left alone; the employer
// side in IOPPD mode; the close of a run filling the forms.

#include "PayrollFixture.h"
#include "PopunaTestSupport.h"
#include "app/Program.h"
#include "TestDb.h"

#include "core/Dialogs.h"
#include "core/Options.h"
#include "forms_monthly/FormsState.h"
#include "forms_monthly/Obrasci.h"
#include "mainwin/RunCycle.h"
#include "mainwin/RunState.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"
#include "recap/RecapState.h"
#include "returns/IoppdFill.h"

#include <QtTest>

using namespace kovra;
using namespace kovra::test;
using forms_monthly::OpcijeObrazaca;

namespace {


// What the test expects of the lines of some runs and statuses.
struct Ocekivano {
    int radnika = 0;
    Money bruto, porez, uplacen, pio, zdravstvo, nezaposleni, bolovanje60, bolovanje, porodilje, dodaci, ostala;
};

Ocekivano izLinija(db::Connection &c, const QList<int> &runs, const QList<int> &statusi)
{
    Ocekivano o;
    auto rs = c.query("SELECT Broj, Status, Bruto, Porez, UplacenPorez, PIOIznos, ZdravstvoIznos, Zdravstvo1Iznos, "
                      "Zdravstvo2Iznos, Zdravstvo3Iznos, NezaposleniIznos, BolovanjeDo60, BolovanjeOd60, Porodilje, "
                      "BrutoRegres, BrutoTopliObrok, BrutoPutniTroskovi FROM Obracun");
    for (; !rs->eof(); rs->moveNext()) {
        if (!runs.contains(int(rs->value("Broj").toInt())) || !statusi.contains(int(rs->value("Status").toInt())))
            continue;
        ++o.radnika;
        o.bruto += iznos(rs->value("Bruto"));
        o.porez += iznos(rs->value("Porez"));
        o.uplacen += iznos(rs->value("UplacenPorez"));
        o.pio += iznos(rs->value("PIOIznos"));
        o.zdravstvo += iznos(rs->value("ZdravstvoIznos"));
        o.nezaposleni += iznos(rs->value("NezaposleniIznos"));
        o.bolovanje60 += iznos(rs->value("BolovanjeDo60"));
        o.bolovanje += iznos(rs->value("BolovanjeOd60"));
        o.porodilje += iznos(rs->value("Porodilje"));
        o.ostala += iznos(rs->value("BrutoRegres")) + iznos(rs->value("BrutoTopliObrok")) + iznos(rs->value("BrutoPutniTroskovi"));
    }
    return o;
}

// Surtax of a tax at 13 %: to the cent, a half to the even cent.
Money prirez13(Money porez)
{
    const qint64 raw = porez.raw() * 13;                 // ten-thousandths × 100
    qint64 centi = raw / 10000, ostatak = raw % 10000;    // cents, remainder in 1/10000 cent
    if (ostatak > 5000 || (ostatak == 5000 && centi % 2 == 1))
        ++centi;
    return Money::fromRaw(centi * 100);
}

OpcijeObrazaca opcije(bool izIoppda = false)
{
    OpcijeObrazaca o;
    o.stopaPrireza = Money::fromUnits(13);
    o.pibRadnika = QStringLiteral("1203980210012");
    o.direktor = QStringLiteral("Marija Perović");
    o.rekap.izIoppda = izIoppda;
    o.rekap.porezStopa1 = Money::fromUnits(9);
    return o;
}

Value polje(db::Connection &c, const char *tabela, const char *kolona, const QString &g, const QString &mj)
{
    return c.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE Godina = ? AND Mesec = ?").arg(kolona, tabela), {g, mj});
}

// A copy of run `od` as run `u`, paid in the given month.
void kopirajObracun(db::Connection &c, int od, int u, const QString &ug, const QString &um)
{
    c.execute("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Isplata, Datum, Od, " + db::sql::name("Do") +
                  ", Fond, Osnovica, Minimalac, Zakljucen) "
                  "SELECT ?, Godina, Mesec, ?, ?, Isplata, Datum, Od, " + db::sql::name("Do") +
                  ", Fond, Osnovica, Minimalac, 0 FROM Obracun0 WHERE Broj = ?",
              {u, ug, um, od});
    c.execute("INSERT INTO Obracun (Broj, Radnik, Rj, Status, Koeficijent, Fond, Bruto, Ukupno, Neto, Porez, StopaPoreza, "
              "PIOIznos, NezaposleniIznos, ZdravstvoIznos, Doprinosi, BolovanjeDo60, Dodaci) "
              "SELECT ?, Radnik, Rj, Status, Koeficijent, Fond, Bruto, Ukupno, Neto, Porez, StopaPoreza, PIOIznos, "
              "NezaposleniIznos, ZdravstvoIznos, Doprinosi, BolovanjeDo60, Dodaci FROM Obracun WHERE Broj = ?",
              {u, od});
}


const QString kG = QStringLiteral("2024"), kM = QStringLiteral("12");   // payment month of the open run

} // namespace

class TstOpd1Fill : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        forms_monthly::resetujStanje();
        recap::resetujStanje();
        forms_monthly::pitajZbirno() = [](const QStringList &) {
            ++m_pitanja;
            return m_zbirno;
        };
        forms_monthly::obavesti() = [](const QString &t, bool) { m_poruke << t; };
        m_pitanja = 0;
        m_poruke.clear();
    }

    // One run paid in its month: the counted lines (status 1 and 3), the
    // previous payment of the year and the authorised person.
    void oneRun_data() { addEngineRows(); }
    void oneRun()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("UPDATE Obracun SET BolovanjeDo60 = 40, BrutoTopliObrok = 25, Dodaci = 12.5, UplacenPorez = 3 "
                  "WHERE Broj = 2 AND Radnik = '0001'");
        c.execute("UPDATE Obracun SET ZdravstvoIznos = 11.25, Zdravstvo1Iznos = 1 WHERE Broj = 2 AND Radnik = '0003'");
        c.execute("INSERT INTO OPD1 (Godina, Mesec, Bruto) VALUES ('2024', '10', 555), ('2024', '11', 777), "
                  "('2023', '12', 999)");
        const auto ishod = forms_monthly::PopuniOPD1(c, PayrollFixture::openRun, opcije());
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje("OPD1")));
        QCOMPARE(m_pitanja, 0);
        QVERIFY(!ishod.zbirno);

        const Ocekivano e = izLinija(c, {2}, {1, 3});
        auto v = [&](const char *k) { return iznos(polje(c, "OPD1", k, kG, kM)); };
        QCOMPARE(e.radnika, 2);
        QCOMPARE(v("BrRadnika"), Money::fromUnits(2));          // one tax rate, one group
        QCOMPARE(polje(c, "OPD1", "BrRadnika2", kG, kM).toInt(), 2LL);
        QCOMPARE(v("Bruto"), e.bruto);
        QCOMPARE(v("Bruto"), iznos("2500"));
        QCOMPARE(v("Naknade"), e.bolovanje60 + e.bolovanje + e.porodilje);
        QCOMPARE(v("OstalaLP"), e.ostala);
        QCOMPARE(v("Zarade"), e.bruto - iznos("40") - iznos("25"));
        QCOMPARE(v("Dodaci"), iznos("12.5"));
        // Paid after the cumulation start: the tax less what was paid before.
        QCOMPARE(v("Porez"), e.porez - e.uplacen);
        QCOMPARE(v("Porez"), iznos("126"));                          // 27 + 102 − 3
        QCOMPARE(v("PorezZaUplatu"), v("Porez"));
        QCOMPARE(v("PorezPlacen"), Money());
        QCOMPARE(v("Prirez"), prirez13(e.porez - e.uplacen));
        QCOMPARE(v("PIO"), e.pio);
        // The run alone: all four health columns.
        QCOMPARE(v("Zdravstvo"), e.zdravstvo + iznos("1"));
        QCOMPARE(v("Nezaposleni"), e.nezaposleni);
        QCOMPARE(v("BolovanjDo60"), iznos("40"));
        // The employer side is the recapitulation's.
        const auto &r = recap::stanje();
        QCOMPARE(v("PIO1"), r.ZbirDoprinosa201);
        QCOMPARE(v("Nezaposleni1"), r.ZbirDoprinosa203);
        QCOMPARE(v("FondRada"), r.ZbirDoprinosa204);
        QCOMPARE(v("Naknada1"), r.ZbirDoprinosa507);
        QVERIFY(!r.ZbirDoprinosa203.isZero());
        // The latest earlier month of the same payment year.
        QCOMPARE(polje(c, "OPD1", "MjesecIsplate", kG, kM).toString(), QString("11.2024"));
        QCOMPARE(v("IznosIsplate"), iznos("777"));
        QCOMPARE(polje(c, "OPD1", "PIBRadnika", kG, kM).toString(), QString("1203980210012"));
        QCOMPARE(polje(c, "OPD1", "OvlasteniRadnik", kG, kM).toString(), QString("Marija Perović"));
        QCOMPARE(polje(c, "OPD1", "PeriodOd", kG, kM).toDate(), QDate(2024, 11, 1));
        QCOMPARE(polje(c, "OPD1", "PeriodDo", kG, kM).toDate(), QDate(2024, 11, 30));

        // A second fill rewrites the same row; the tax paid goes back to 0.
        c.execute("UPDATE OPD1 SET PorezPlacen = 50, Bruto = 1 WHERE Godina = ? AND Mesec = ?", {kG, kM});
        QVERIFY(forms_monthly::PopuniOPD1(c, PayrollFixture::openRun, opcije()).uspeh());
        QCOMPARE(v("Bruto"), iznos("2500"));
        QCOMPARE(v("PorezPlacen"), Money());
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM OPD1 WHERE Godina = ? AND Mesec = ?", {kG, kM}).toInt(), 1LL);
    }

    // Without the employer's person, the latest stored row that names one.
    void authorisedFromStoredRow_data() { addEngineRows(); }
    void authorisedFromStoredRow()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("INSERT INTO OPD1 (Godina, Mesec, PIBRadnika, OvlasteniRadnik) VALUES "
                  "('2023', '05', '111', 'Stari'), ('2024', '03', '222', 'Noviji'), ('2024', '04', NULL, 'Bez')");
        OpcijeObrazaca o = opcije();
        o.pibRadnika.clear();
        QVERIFY(forms_monthly::PopuniOPD1(c, PayrollFixture::openRun, o).uspeh());
        QCOMPARE(polje(c, "OPD1", "PIBRadnika", kG, kM).toString(), QString("222"));
        QCOMPARE(polje(c, "OPD1", "OvlasteniRadnik", kG, kM).toString(), QString("Noviji"));
    }

    // Two runs paid in one month, a run of another month numbered between
    // them: "Zbirno" takes the two, "Jedna" the run alone.
    void twoRunsOneMonth_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<bool>("zbirno");
        for (const auto &[ime, e] : {std::pair{"sqlite", Engine::Sqlite}, std::pair{"postgres", Engine::Postgres}}) {
            QTest::newRow(qPrintable(QString("%1 zbirno").arg(ime))) << e << true;
            QTest::newRow(qPrintable(QString("%1 jedna").arg(ime))) << e << false;
        }
    }
    void twoRunsOneMonth()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, zbirno);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        kopirajObracun(c, 2, 3, "2025", "01");
        kopirajObracun(c, 2, 4, kG, kM);
        c.execute("UPDATE Obracun SET Bruto = Bruto + 100, Porez = Porez + 9, PIOIznos = PIOIznos + 10 WHERE Broj = 4");
        c.execute("UPDATE Obracun SET StopaPoreza = 15 WHERE Broj = 4 AND Radnik = '0003'");
        c.execute("UPDATE Obracun0 SET Od = ? WHERE Broj = 4", {QDate(2024, 10, 15)});
        m_zbirno = zbirno;
        const auto ishod = forms_monthly::PopuniOPD1(c, 4, opcije());
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje("OPD1")));
        QCOMPARE(m_pitanja, 1);
        QCOMPARE(ishod.zbirno, zbirno);

        const QList<int> runs = zbirno ? QList<int>{2, 4} : QList<int>{4};
        const Ocekivano e = izLinija(c, runs, {1, 3});
        auto v = [&](const char *k) { return iznos(polje(c, "OPD1", k, kG, kM)); };
        QCOMPARE(v("Bruto"), e.bruto);
        QCOMPARE(v("Porez"), e.porez - e.uplacen);
        QCOMPARE(v("PIO"), e.pio);
        QCOMPARE(v("Prirez"), prirez13(e.porez - e.uplacen));
        // The head counts are per payout, whatever the tax rates within it:
        // run 2 has two counted workers at one rate, run 4 two at two rates.
        QCOMPARE(izLinija(c, {2}, {1, 3}).radnika, 2);
        QCOMPARE(izLinija(c, {4}, {1, 3}).radnika, 2);
        QCOMPARE(c.scalar("SELECT COUNT(DISTINCT StopaPoreza) FROM Obracun WHERE Broj = 4 AND Status IN (1, 3)").toInt(), 2LL);
        QCOMPARE(v("BrRadnika"), iznos("2"));
        QCOMPARE(polje(c, "OPD1", "BrRadnika2", kG, kM).toInt(), 2LL);
        // A new row's period spans the month's runs in both modes.
        QCOMPARE(polje(c, "OPD1", "PeriodOd", kG, kM).toDate(), QDate(2024, 10, 15));
        QCOMPARE(polje(c, "OPD1", "PeriodDo", kG, kM).toDate(), QDate(2024, 11, 30));
    }

    // A closed run leaves an existing row exactly as stored; without a row
    // one is made as for an open run.
    void closedRun_data() { addEngineRows(); }
    void closedRun()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        const QString um = "11";
        QVERIFY(forms_monthly::PopuniOPD1(c, PayrollFixture::closedRun, opcije()).uspeh());
        const Ocekivano e = izLinija(c, {1}, {1, 3});
        QCOMPARE(iznos(polje(c, "OPD1", "Bruto", kG, um)), e.bruto);
        c.execute("UPDATE OPD1 SET Bruto = 1.5, Porez = 2 WHERE Godina = ? AND Mesec = ?", {kG, um});
        const auto ishod = forms_monthly::PopuniOPD1(c, PayrollFixture::closedRun, opcije());
        QVERIFY(ishod.nepromijenjen);
        QCOMPARE(iznos(polje(c, "OPD1", "Bruto", kG, um)), iznos("1.5"));
        QCOMPARE(iznos(polje(c, "OPD1", "Porez", kG, um)), iznos("2"));
    }

    // OPD1-N: the newly employed workers alone, a fifth of their tax, no
    // employer side; merged into OPD1 with the option on.
    void opdn1_data() { addEngineRows(); }
    void opdn1()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("UPDATE Obracun SET BolovanjeDo60 = 100, BrutoTopliObrok = 50, Porez = 125.35 "
                  "WHERE Broj = 2 AND Radnik = '0002'");
        const auto n = forms_monthly::PopuniOPDN1(c, PayrollFixture::openRun, false, opcije());
        QVERIFY2(n.uspeh(), qPrintable(n.upozorenje("OPD1-N")));
        const Ocekivano e = izLinija(c, {2}, {2});
        auto v = [&](const char *k) { return iznos(polje(c, "OPDN1", k, kG, kM)); };
        QCOMPARE(e.radnika, 1);
        QCOMPARE(v("BrRadnika"), Money::fromUnits(1));
        QCOMPARE(v("Bruto"), e.bruto);
        QCOMPARE(v("Naknade"), iznos("150"));
        QCOMPARE(v("OstalaLP"), Money());
        QCOMPARE(v("Zarade"), e.bruto - iznos("150"));
        QCOMPARE(v("PorezUK"), iznos("125.35"));
        QCOMPARE(v("Porez"), iznos("25.07"));
        QCOMPARE(v("Prirez"), iznos("3.26"));
        QCOMPARE(v("PIO"), e.pio);
        QCOMPARE(v("Nezaposleni"), e.nezaposleni);
        for (const char *k : {"PIO1", "Zdravstvo1", "Nezaposleni1", "Naknada1", "FondRada", "FondInvalidi"})
            QCOMPARE(v(k), Money());
        const auto &st = forms_monthly::stanje();
        QCOMPARE(st.OPDN1Pio, e.pio);
        QCOMPARE(st.OPDN1Zarade, e.bruto - iznos("150"));

        // Merged: OPD1 adds the newly employed contributions and wages, and
        // its groups take every status of the run.
        forms_monthly::resetujStanje();
        OpcijeObrazaca o = opcije();
        o.ukljuciOPDN1 = true;
        QVERIFY(forms_monthly::PopuniOPD1(c, PayrollFixture::openRun, o).uspeh());
        const Ocekivano r = izLinija(c, {2}, {1, 3});
        QCOMPARE(iznos(polje(c, "OPD1", "PIO", kG, kM)), r.pio + e.pio);
        QCOMPARE(iznos(polje(c, "OPD1", "Zarade", kG, kM)), r.bruto + e.bruto - iznos("150"));
        QCOMPARE(iznos(polje(c, "OPD1", "Bruto", kG, kM)), izLinija(c, {2}, {0, 1, 2, 3, 4}).bruto);

        // A closed run with a stored OPD1-N row: the hand-over comes from
        // that row, not from the fill before.
        forms_monthly::stanje().OPDN1Pio = iznos("999");
        c.execute("UPDATE OPDN1 SET PIO = 12.34 WHERE Godina = ? AND Mesec = ?", {kG, kM});
        c.execute("DELETE FROM OPD1");
        c.execute("UPDATE Obracun0 SET Zakljucen = 1 WHERE Broj = 2");
        QVERIFY(forms_monthly::PopuniOPD1(c, PayrollFixture::openRun, o).uspeh());
        QCOMPARE(iznos(polje(c, "OPD1", "PIO", kG, kM)), r.pio + iznos("12.34"));
    }

    // The older layout: tax-rate groups of the run, the cumulation periods,
    // the tax withheld earlier, the employer side from the lines.
    void olderLayout_data() { addEngineRows(); }
    void olderLayout()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        c.execute("UPDATE Obracun SET StopaPoreza = 15 WHERE Broj = 2 AND Radnik = '0003'");
        c.execute("UPDATE Obracun SET UplacenPorez = 3, KumulativPre = 100, Naknade = 40 WHERE Broj = 2 AND Radnik = '0001'");
        c.execute("INSERT INTO OPD1 (Godina, Mesec, PIBRadnika, OvlasteniRadnik) VALUES "
                  "('2023', '11', '111', 'Stari'), ('2024', '10', '222', 'Noviji')");
        OpcijeObrazaca o = opcije();
        o.porezStopa1 = Money::fromUnits(9);
        o.porezStopa2 = Money::fromUnits(15);
        o.porezStopa3 = Money::fromUnits(20);
        const auto ishod = forms_monthly::PopuniOPD1Stari(c, PayrollFixture::openRun, o);
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje("OPD1")));
        auto v = [&](const char *k) { return iznos(polje(c, "OPD1", k, kG, kM)); };
        auto linija = [&](const char *radnik, const char *kol) {
            return iznos(c.scalar(QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = 2 AND Radnik = ?").arg(kol),
                               {QString::fromLatin1(radnik)}));
        };
        // 0001 at the first rate (group 3), 0003 at the second (group 4).
        QCOMPARE(polje(c, "OPD1", "BrRadnika3", kG, kM).toInt(), 1LL);
        QCOMPARE(polje(c, "OPD1", "BrRadnika4", kG, kM).toInt(), 1LL);
        QCOMPARE(polje(c, "OPD1", "BrRadnika2", kG, kM).toInt(), 0LL);
        QCOMPARE(v("BrRadnika"), iznos("2"));
        QCOMPARE(v("Bruto3"), linija("0001", "Ukupno"));            // cumulative gross: Ukupno
        QCOMPARE(v("Porez3"), linija("0001", "Porez"));
        QCOMPARE(v("Porez4"), linija("0003", "Porez"));
        QCOMPARE(v("Bruto"), linija("0001", "Ukupno") + linija("0003", "Ukupno"));
        // Paid in December, cumulated since January 2013: total tax of the
        // run less what was withheld before.
        const Ocekivano e = izLinija(c, {2}, {1, 3});
        QCOMPARE(v("PorezUK"), e.porez);
        QCOMPARE(v("PorezPre"), iznos("3"));
        QCOMPARE(v("PorezPlacen"), iznos("3"));
        QCOMPARE(v("PorezZaUplatu"), e.porez - iznos("3"));
        QCOMPARE(v("Zarade"), e.bruto + iznos("100") - iznos("40"));
        QCOMPARE(v("Naknade"), iznos("40"));
        QCOMPARE(v("Nezaposleni1"), linija("0001", "Nezaposleni_posl_izn") + linija("0003", "Nezaposleni_posl_izn"));
        QCOMPARE(polje(c, "OPD1", "PeriodOdUK", kG, kM).toDate(), QDate(2013, 1, 1));
        QCOMPARE(polje(c, "OPD1", "PeriodDoUK", kG, kM).toDate(), QDate(2024, 11, 30));
        // The year's first run was paid in November: the earlier period.
        QCOMPARE(polje(c, "OPD1", "PeriodOdPre", kG, kM).toDate(), QDate(2013, 1, 1));
        QCOMPARE(polje(c, "OPD1", "PeriodDoPre", kG, kM).toDate(), QDate(2024, 10, 31));
        QCOMPARE(polje(c, "OPD1", "PIBRadnika", kG, kM).toString(), QString("222"));
        QCOMPARE(polje(c, "OPD1", "OvlasteniRadnik", kG, kM).toString(), QString("Noviji"));

        // Two tax rates below the first fall into group 2 together.
        c.execute("UPDATE Obracun SET StopaPoreza = 5 WHERE Broj = 2 AND Radnik = '0001'");
        c.execute("UPDATE Obracun SET StopaPoreza = 6 WHERE Broj = 2 AND Radnik = '0003'");
        QVERIFY(forms_monthly::PopuniOPD1Stari(c, PayrollFixture::openRun, o).uspeh());
        QCOMPARE(polje(c, "OPD1", "BrRadnika2", kG, kM).toInt(), 2LL);
        QCOMPARE(v("Bruto2"), linija("0001", "Ukupno") + linija("0003", "Ukupno"));
        QCOMPARE(polje(c, "OPD1", "BrRadnika3", kG, kM).toInt(), 0LL);
    }

    // IOPPD mode: the employer side is the month's contribution amounts as
    // the recapitulation from the return wrote them.
    void ioppdMode_data() { addEngineRows(); }
    void ioppdMode()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        const returns::PravilaPopune p = pravilaSkale();
        returns::PopuniIOPPD(c, "2024", "11", false, PayrollFixture::openRun, p);
        // Totals left over from another run must not reach the row.
        recap::stanje().ZbirDoprinosa203 = iznos("12345");
        QVERIFY(forms_monthly::PopuniOPD1(c, PayrollFixture::openRun, opcije(true)).uspeh());
        // The employer side from the run's lines and the payment bases:
        // unemployment 0.5 % and the labour fund 0.2 % of the gross of the
        // insured workers 0001 and 0003 (1000 + 1500); the newly employed
        // 0002 (basis 42) owes neither, the uninsured 0004 only the fund
        // (0.2 % of 300); no employer pension since October 2024.
        auto linija = [&](const char *radnik, const char *kol) {
            return iznos(c.scalar(QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = ? AND Radnik = ?").arg(kol),
                                  {PayrollFixture::openRun, QString::fromLatin1(radnik)}));
        };
        const Money brutoOsiguranih = linija("0001", "Bruto") + linija("0003", "Bruto");
        QCOMPARE(brutoOsiguranih, iznos("2500"));
        QCOMPARE(iznos(polje(c, "OPD1", "Nezaposleni1", kG, kM)), (brutoOsiguranih * iznos("0.005")).round2());
        QCOMPARE(iznos(polje(c, "OPD1", "FondRada", kG, kM)),
                 ((brutoOsiguranih + linija("0004", "Bruto")) * iznos("0.002")).round2());
        QCOMPARE(iznos(polje(c, "OPD1", "Nezaposleni1", kG, kM)), iznos("12.50"));
        QCOMPARE(iznos(polje(c, "OPD1", "FondRada", kG, kM)), iznos("5.60"));
        QCOMPARE(iznos(polje(c, "OPD1", "PIO1", kG, kM)), Money());
        // The surtax at the 13 % these codes carry: on the tax of the other
        // workers, declared once under basis 97; and for the newly employed,
        // whose tax is relieved, on their pay item's gross (the line's gross
        // less travel costs) at the first tax rate the fixture sets (9 %),
        // the pre-2022 flat rule the recapitulation keeps for them (a
        // database of 2022 on has no flat rate, so no surtax there).
        const Money porezStarih = linija("0001", "Porez") + linija("0003", "Porez") + linija("0004", "Porez");
        QCOMPARE(porezStarih, iznos("129"));
        const Money brutoNovog = linija("0002", "Bruto") - linija("0002", "BrutoPutniTroskovi");
        const Money stopa = iznos("0.13");
        QCOMPARE(iznos(polje(c, "OPD1", "Naknada1", kG, kM)),
                 (porezStarih * stopa).round2() + ((brutoNovog * iznos("0.09")).round2() * stopa).round2());
        QCOMPARE(iznos(polje(c, "OPD1", "Naknada1", kG, kM)), iznos("26.13"));
    }

    // IOPPD mode, two runs of different months paid in one month: the row
    // for the whole month has the employer side of both runs' returns, the
    // row for the run alone that of its own return; the recapitulation left
    // behind is the current run's in both.
    void ioppdModeTwoRunsOneMonth_data() { twoRunsOneMonth_data(); }
    void ioppdModeTwoRunsOneMonth()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, zbirno);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        // Run 4: December's own run, paid in December beside November's run 2.
        kopirajObracun(c, 2, 4, kG, kM);
        c.execute("UPDATE Obracun0 SET Mesec = '12', Od = ?, " + db::sql::name("Do") + " = ? WHERE Broj = 4",
                  {QDate(2024, 12, 1), QDate(2024, 12, 31)});
        c.execute("UPDATE Obracun SET Bruto = Bruto + 100, Nezaposleni_posl_izn = (Bruto + 100) * 0.005 WHERE Broj = 4");
        const returns::PravilaPopune p = pravilaSkale();
        returns::PopuniIOPPD(c, "2024", "11", false, PayrollFixture::openRun, p);
        returns::PopuniIOPPD(c, "2024", "12", false, 4, p);
        m_zbirno = zbirno;
        QVERIFY(forms_monthly::PopuniOPD1(c, 4, opcije(true)).uspeh());
        // The returns' own items of the runs the row describes.
        const QList<int> runs = zbirno ? QList<int>{2, 4} : QList<int>{4};
        auto stavke = [&](const char *kolona) {
            Money s;
            for (int r : runs)
                s += iznos(c.scalar(QStringLiteral("SELECT SUM(%1) FROM IOPPD WHERE Broj = ?").arg(kolona), {r}));
            return s;
        };
        QVERIFY(!stavke("PNezaposleni").isZero());
        QCOMPARE(iznos(polje(c, "OPD1", "Nezaposleni1", kG, kM)), stavke("PNezaposleni"));
        QCOMPARE(iznos(polje(c, "OPD1", "FondRada", kG, kM)), stavke("PFondRada"));
        QCOMPARE(iznos(polje(c, "OPD1", "PIO1", kG, kM)), stavke("PPIO"));
        // The disabled-persons amount of each return the row covers.
        Money invalidi;
        for (int r : runs)
            invalidi += iznos(c.scalar("SELECT h.Iznos FROM IOPDobr h JOIN Obracun0 o ON o.ZaglavljeID = h.ZaglavljeID "
                                    "WHERE o.Broj = ?",
                                    {r}));
        QCOMPARE(iznos(polje(c, "OPD1", "FondInvalidi", kG, kM)), invalidi);
        QCOMPARE(iznos(c.scalar("SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '203'")),
                 iznos(c.scalar("SELECT SUM(PNezaposleni) FROM IOPPD WHERE Broj = 4")));
    }

    // Closing a run through the run cycle fills OZ, UZ and OPD1 inside the
    // close; the month's tax goes into the tax paid once.
    void closeFillsForms_data() { addEngineRows(); }
    void closeFillsForms()
    {
        QFETCH(Engine, engine);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        app::sastaviProgram();
        core::opcije().bRekapitulacijaIzIOPPDa = false;
        core::opcije().sOdGodina = "2013";
        core::opcije().sOdMesec = "01";
        QCOMPARE(mainwin::ZakljuciObracun(c, PayrollFixture::openRun), mainwin::StanjeZakljucka::Zakljucen);
        const Ocekivano e = izLinija(c, {2}, {1, 3});
        QCOMPARE(iznos(polje(c, "OPD1", "Bruto", kG, kM)), e.bruto);
        QCOMPARE(iznos(polje(c, "OPD1", "PorezPlacen", kG, kM)), e.porez - e.uplacen);
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM rekgod WHERE godina = '2024' AND mesec = '11'").toInt(), 1LL);
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM UZ").toInt(), 1LL);
        // No earlier month in the wage recap: said once, nothing made up.
        QVERIFY2(m_poruke.size() == 1, qPrintable(m_poruke.join("\n")));
        QVERIFY(m_poruke.first().startsWith("Nemate ni jedan obracun"));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM rekgod").toInt(), 1LL);
    }

    // The close builds the recapitulation once: the OPD1 fill inside it
    // takes what the close has just built in the same transaction. Seen by
    // the rows written into Rekap (a trigger of the test counts them; it
    // changes nothing the program reads): one recapitulation's rows, not
    // two. A line corrected after a reopen is followed by the next close:
    // the recapitulation and the OPD1 row have the employer's unemployment
    // contribution of the corrected gross (0.5 %).
    void closeBuildsRecapitulationOnce_data()
    {
        addEngineColumn();
        QTest::addColumn<bool>("izPovrata");
        for (Engine e : engines()) {
            newEngineRow("from the lines", e) << false;
            newEngineRow("from the return", e) << true;
        }
    }
    void closeBuildsRecapitulationOnce()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, izPovrata);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        app::sastaviProgram();
        core::opcije().bRekapitulacijaIzIOPPDa = izPovrata;
        core::opcije().sOdGodina = "2013";
        core::opcije().sOdMesec = "01";
        c.execute("CREATE TABLE UpisURekap (n INTEGER)");
        if (c.kind() == db::Kind::Server) {
            c.execute("CREATE FUNCTION uoci_upis_u_rekap() RETURNS trigger LANGUAGE plpgsql AS "
                      "$f$ BEGIN INSERT INTO UpisURekap VALUES (1); RETURN NEW; END $f$");
            c.execute("CREATE TRIGGER upis_u_rekap AFTER INSERT ON Rekap FOR EACH ROW EXECUTE FUNCTION uoci_upis_u_rekap()");
        } else {
            c.execute("CREATE TRIGGER UpisURekapUocen AFTER INSERT ON Rekap BEGIN INSERT INTO UpisURekap VALUES (1); END");
        }
        auto broj = [&](const char *sql) { return c.scalar(QString::fromLatin1(sql)).toInt(); };
        // The employer's unemployment contribution: 0.5 % of the gross of
        // the insured lines (every status but 4); in the return the newly
        // employed (status 2, basis 42) owe none.
        auto nezaposleniIzLinija = [&] {
            Money bruto;
            auto rs = c.query(QStringLiteral("SELECT Bruto FROM Obracun WHERE Broj = ? AND Status <> 4%1")
                                  .arg(izPovrata ? QStringLiteral(" AND Status <> 2") : QString()),
                              {PayrollFixture::openRun});
            for (; !rs->eof(); rs->moveNext())
                bruto += iznos(rs->value("Bruto"));
            return (bruto * iznos("0.005")).round2();
        };
        auto provjeri = [&] {
            const Money ocekivano = nezaposleniIzLinija();
            QVERIFY(!ocekivano.isZero());
            QCOMPARE(iznos(c.scalar("SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '203'")), ocekivano);
            QCOMPARE(iznos(polje(c, "OPD1", "Nezaposleni1", kG, kM)), ocekivano);
            QCOMPARE(recap::stanje().ZbirDoprinosa203, ocekivano);
        };

        QCOMPARE(mainwin::ZakljuciObracun(c, PayrollFixture::openRun), mainwin::StanjeZakljucka::Zakljucen);
        const qint64 redova = broj("SELECT COUNT(*) FROM Rekap");
        QVERIFY(redova > 0);
        QCOMPARE(broj("SELECT COUNT(*) FROM UpisURekap"), redova);
        provjeri();

        QCOMPARE(mainwin::OtvoriZakljuceni(c, PayrollFixture::openRun), mainwin::StanjeZakljucka::Otvoren);
        c.execute("UPDATE Obracun SET Bruto = Bruto + 100, Ukupno = Ukupno + 100, "
                  "Nezaposleni_posl_izn = (Bruto + 100) * 0.005 WHERE Broj = ? AND Radnik = '0001'",
                  {PayrollFixture::openRun});
        c.execute("DELETE FROM UpisURekap");
        QCOMPARE(mainwin::ZakljuciObracun(c, PayrollFixture::openRun), mainwin::StanjeZakljucka::Zakljucen);
        QCOMPARE(broj("SELECT COUNT(*) FROM UpisURekap"), broj("SELECT COUNT(*) FROM Rekap"));
        provjeri();
    }

private:
    static inline int m_pitanja = 0;
    static inline bool m_zbirno = false;
    static inline QStringList m_poruke;
};

QTEST_MAIN(TstOpd1Fill)
#include "tst_opd1fill.moc"
