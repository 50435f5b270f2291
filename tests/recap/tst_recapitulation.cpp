// The recapitulation by municipality and by organisational unit, from the
// run lines and from the IOPPD return, on both engines. Expected amounts are
// worked out by hand from the lines of RecapTestData.h.

#include "CitanjeTabela.h"
#include "PayrollFixture.h"
#include "PlanoviServera.h"
#include "RecapTestData.h"
#include "TestDb.h"

#include "core/ZakljuceniObracun.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "recap/RecapState.h"
#include "recap/RekapIoppd.h"
#include "recap/RekapPomoc.h"
#include "recap/Rekapitulacija.h"
#include "recap/schema/RecapTables.h"
#include "returns/IoppdFill.h"
#include "returns/Udeo97.h"

#include <QtTest>
#include <optional>

using namespace kovra;
using namespace kovra::test;
using kovra::recap::RekapObracun;
using kovra::recap::RekapOpcije;

namespace {

constexpr int kRun = PayrollFixture::openRun;   // November 2024

RekapOpcije izObracuna()
{
    RekapOpcije o;
    o.izIoppda = false;
    o.prosecanBruto = Money::fromUnits(766);
    o.porezStopa1 = Money::fromUnits(9);
    return o;
}

RekapOpcije izIoppda()
{
    RekapOpcije o = izObracuna();
    o.izIoppda = true;
    return o;
}

RekapObracun run() { return {kRun, QStringLiteral("2024"), QStringLiteral("11")}; }

// "Iznos/bOsnovica" of one Doprinosi row.
QString dop(db::Connection &c, const char *opstina, const char *doprinos)
{
    auto rs = c.query("SELECT Iznos, bOsnovica FROM Doprinosi WHERE Opstina = ? AND Doprinos = ?",
                      {QString::fromLatin1(opstina), QString::fromLatin1(doprinos)});
    if (rs->eof())
        return QStringLiteral("none");
    return rs->value("Iznos").toMoney().format() + '/' + rs->value("bOsnovica").toMoney().format();
}

// "columns" of one line of DoprinosiRJ.
QString redRj(db::Connection &c, const char *kolone, const char *rj, const char *opstina, const char *doprinos)
{
    return rows(c, QStringLiteral("SELECT %1 FROM DoprinosiRJ WHERE RJ = ? AND Opstina = ? AND Doprinos = ?").arg(kolone),
                {QString::fromLatin1(rj), QString::fromLatin1(opstina), QString::fromLatin1(doprinos)});
}

std::unique_ptr<TestDb> pripremi(Engine e)
{
    auto db = PayrollFixture::create(e);
    if (!db)
        return nullptr;
    dvijeOpstine(db->conn());
    upisiLinije(db->conn(), kRun);
    recap::resetujStanje();
    return db;
}

// Items of the month's IOPPD return for run 2, as the return's fill would
// write them. Basis 1 is booked under "001", basis 42 under "170".
void upisiPovrat(db::Connection &c, const char *invalidi)
{
    c.execute("INSERT INTO IOPDobr (Mjesec, Godina, Broj, Iznos) VALUES ('11', '2024', ?, ?)", {kRun, m(invalidi)});
    const Value z = c.scalar("SELECT MAX(ZaglavljeID) FROM IOPDobr");
    struct Stavka {
        const char *radnik;
        int osnov, status;
        const char *bruto, *porez, *pio, *nez, *pnez, *pfond, *neto;
    };
    const Stavka stavke[] = {
        {"0001", 1, 1, "1000", "50", "100", "5", "5", "2", "845"},
        {"0002", 1, 5, "2000", "200", "200", "10", "10", "4", "1590"},     // same code "001", status 5
        {"0003", 42, 2, "800", "30", "80", "4", "0", "0", "686"},          // newly employed: "170"
        {"0004", 1, 2, "600", "20", "60", "3", "3", "1.2", "517"},         // status 2 under "001": "172"
    };
    for (const Stavka &s : stavke)
        c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, PIO, Zdravstvo, "
                  "Nezaposleni, PPIO, PZdravstvo, PNezaposleni, PFondRada, Neto, Prirez, Broj, Status) "
                  "VALUES (?, '2024', '11', ?, ?, ?, ?, ?, 0, ?, 0, 0, ?, ?, ?, 0, ?, ?)",
                  {z, QString::fromLatin1(s.radnik), s.osnov, m(s.bruto), m(s.porez), m(s.pio), m(s.nez),
                   m(s.pnez), m(s.pfond), m(s.neto), kRun, s.status});
}

// What the recapitulation reads of the return's items (CitanjeTabela): on
// SQLite the plan lines that scan the items or the run lines whole; on
// PostgreSQL the item rows the server read.
const QStringList kStavkeILinije{QStringLiteral("IOPPD"), QStringLiteral("Obracun")};
const char *const kProcitaneStavke =
    "SELECT COALESCE(seq_tup_read, 0) + COALESCE(idx_tup_fetch, 0) FROM pg_stat_user_tables WHERE relname = 'ioppd'";

// A month before the run's with many items (run 7, October), one item of
// it typed by hand (no run: paid with its header's run 7), and one typed by
// hand under the run's own header (paid with the run).
constexpr int kRanijiMesec = 300;
void ranijiMesecIRucnaStavka(db::Connection &c)
{
    c.execute("INSERT INTO IOPDobr (Mjesec, Godina, Broj, Iznos) VALUES ('10', '2024', 7, 0)");
    const Value z = c.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Broj = 7");
    db::inTransaction(c, [&] {
        for (int i = 0; i < kRanijiMesec; ++i)
            c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, PIO, Zdravstvo, "
                      "Nezaposleni, PPIO, PZdravstvo, PNezaposleni, PFondRada, Neto, Prirez, Broj, Status) "
                      "VALUES (?, '2024', '10', ?, 1, 1000, 50, 100, 0, 5, 0, 0, 5, 2, 845, 0, ?, 1)",
                      {z, QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0')), i == 0 ? Value::null() : Value(7)});
    });
    const Value nase = c.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Broj = ?", {kRun});
    c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, PIO, Zdravstvo, "
              "Nezaposleni, PPIO, PZdravstvo, PNezaposleni, PFondRada, Neto, Prirez, Broj, Status) "
              "VALUES (?, '2024', '11', 'UG01', 1, 500, 10, 50, 0, 2.5, 0, 0, 2.5, 1, 430, 0, NULL, 1)",
              {nase});
}

// n items of November under header z, basis `osnov`, run `broj`, workers
// M<od> on: gross 100, tax 5, pension 10 each, without run lines.
void mnogoStavki(db::Connection &c, const Value &z, int osnov, int broj, int od, int n)
{
    db::inTransaction(c, [&] {
        for (int i = od; i < od + n; ++i)
            c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, PIO, "
                      "Zdravstvo, Nezaposleni, PPIO, PZdravstvo, PNezaposleni, PFondRada, Neto, Prirez, Broj, "
                      "Status) VALUES (?, '2024', '11', ?, ?, 100, 5, 10, 0, 0.5, 0, 0, 0.5, 0.2, 84.5, 0, ?, 1)",
                      {z, QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0')), osnov, broj});
    });
}

// Both recapitulation modes on every engine: "izPovrata" is the mode from the return.
void obaNacina()
{
    addEngineColumn();
    QTest::addColumn<bool>("izPovrata");
    for (Engine e : engines()) {
        newEngineRow("from the lines", e) << false;
        newEngineRow("from the return", e) << true;
    }
}

// Only unit 018, and run 1 paid in December as well, with one regular line
// of gross 500.
// `n` more workers with a gross in run `broj`, unit `rj`: a headcount above
// ten, from which the disabled-persons fund is owed.
void dodajRadnike(db::Connection &c, int broj, int n, const char *rj)
{
    for (int i = 0; i < n; ++i)
        c.execute("INSERT INTO Obracun (Broj, Radnik, Rj, Status, Bruto, Neto) VALUES (?, ?, ?, 1, 1, 1)",
                  {broj, QStringLiteral("9%1").arg(i, 3, 10, QLatin1Char('0')), QString::fromLatin1(rj)});
}

// An item of November 2024 under header `z` with 100 gross and `porez`
// as both its tax and its surtax; `broj` null for one typed by hand.
void upisiStavkuSPorezom(db::Connection &c, const Value &z, const char *radnik, int osnov, const char *porez,
                         const Value &broj)
{
    c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, PIO, Zdravstvo, "
              "Nezaposleni, PPIO, PZdravstvo, PNezaposleni, PFondRada, Neto, Prirez, Broj, Status) "
              "VALUES (?, '2024', '11', ?, ?, 100, ?, 10, 0, 1, 0, 0, 1, 1, 80, ?, ?, 1)",
              {z, QString::fromLatin1(radnik), osnov, m(porez), m(porez), broj});
}

void platiPrviUDecembru(db::Connection &c)
{
    samoOpstina(c, "018");
    c.execute("UPDATE Obracun0 SET UGodini = '2024', UMesecu = '12'");
    c.execute("DELETE FROM Obracun WHERE Broj = 1");
    c.execute("INSERT INTO Obracun (Broj, Radnik, Rj, Status, Bruto, Neto, Fond, PIOIznos, NezaposleniIznos, "
              "Nezaposleni_posl_izn) VALUES (1, '0001', '001', 1, 500, 400, 160, 50, 2.5, 2.5)");
}

} // namespace

class TstRecapitulation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void disabledPersonsScale_data()
    {
        QTest::addColumn<QString>("godina");
        QTest::addColumn<QString>("mesec");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("stopa");
        QTest::addColumn<QString>("iznos");
        auto row = [](const char *name, const char *godina, const char *mesec, int n, const char *stopa,
                      const char *iznos) {
            QTest::newRow(name) << QString(godina) << QString(mesec) << n << QString(stopa) << QString(iznos);
        };
        // One scale in both recapitulations, the return's: 766 a month, 5 %
        // of the headcount in wages from 51 (halves up).
        row("8", "2026", "11", 8, "0.00", "0.00");
        row("10", "2026", "11", 10, "0.00", "0.00");
        row("11", "2026", "11", 11, "5.00", "38.30");
        row("19", "2026", "11", 19, "5.00", "38.30");
        row("20", "2026", "11", 20, "20.00", "153.20");
        row("50", "2026", "11", 50, "20.00", "153.20");
        row("51", "2026", "11", 51, "20.00", "459.60");
        row("69", "2026", "11", 69, "20.00", "459.60");
        row("90", "2026", "11", 90, "20.00", "766.00");
        row("2011 4", "2011", "08", 4, "1.00", "7.66");
        row("2011 5", "2011", "08", 5, "5.00", "38.30");
        row("2011 50", "2011", "08", 50, "20.00", "306.40");   // 2.5 to the even 2
        row("2011 60", "2011", "08", 60, "20.00", "459.60");
        row("2011 9 8", "2011", "09", 8, "0.00", "0.00");
    }
    void disabledPersonsScale()
    {
        QFETCH(QString, godina);
        QFETCH(QString, mesec);
        QFETCH(int, n);
        QFETCH(QString, stopa);
        QFETCH(QString, iznos);
        const auto inv = recap::detail::pravilo506(n, godina, mesec, Money::fromUnits(766));
        QCOMPARE(inv.stopa.format(), stopa);
        QCOMPARE(inv.iznos().format(), iznos);
    }

    // Every status, sick leave with a line without a fund, tax paid before,
    // the employer's municipality "018" with the disabled-persons row.
    void byMunicipalityFromLines_data() { addEngineRows(); }
    void byMunicipalityFromLines()
    {
        QFETCH(Engine, engine);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        samoOpstina(c, "018");
        c.execute("UPDATE Doprinosi SET Iznos = 99, bOsnovica = 99");   // leftovers of an earlier month
        const auto ishod = recap::PopuniRekapitulaciju(c, run(), {}, {}, izObracuna());
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));

        // Regular gross 3000 − 100 − 400 = 2500, once.
        QCOMPARE(dop(c, "018", "101"), QString("250.00/2500.00"));
        QCOMPARE(dop(c, "018", "103"), QString("12.50/2500.00"));
        QCOMPARE(dop(c, "018", "203"), QString("12.50/2500.00"));
        QCOMPARE(dop(c, "018", "204"), QString("5.00/2500.00"));
        // 6 workers: on the return's scale a handful owes nothing; the row
        // keeps its configured rate.
        QCOMPARE(dop(c, "018", "506"), QString("0.00/766.00"));
        QCOMPARE(dop(c, "001", "101"), QString("none"));
        // Tax 230 (250 less 20 paid) less the sick-leave shares 5 + 30 + 36.
        QCOMPARE(dop(c, "018", "001"), QString("159.00/0.00"));
        QCOMPARE(dop(c, "018", "507"), QString("23.85/159.00"));
        // The tax of sick leave, maternity, the newly employed's travel and
        // the non-residents owes the surtax too (13 % as the new database
        // seeds it under those codes).
        QCOMPARE(dop(c, "150", "507"), QString("0.65/5.00"));
        QCOMPARE(dop(c, "160", "507"), QString("3.90/30.00"));
        QCOMPARE(dop(c, "164", "507"), QString("4.68/36.00"));
        QCOMPARE(dop(c, "170", "507"), QString("0.00/30.00"));
        QCOMPARE(dop(c, "172", "507"), QString("3.90/30.00"));
        QCOMPARE(dop(c, "180", "507"), QString("19.50/150.00"));
        // Sick pay to 60 days 100, over 60 days 300, maternity 400.
        QCOMPARE(dop(c, "150", "101"), QString("10.00/100.00"));
        QCOMPARE(dop(c, "160", "103"), QString("1.50/300.00"));
        QCOMPARE(dop(c, "164", "203"), QString("2.00/400.00"));
        QCOMPARE(dop(c, "150", "001"), QString("5.00/0.00"));
        QCOMPARE(dop(c, "160", "001"), QString("30.00/0.00"));
        QCOMPARE(dop(c, "164", "001"), QString("36.00/0.00"));
        // Newly employed: 800 without travel costs; travel 50 with their tax 30.
        QCOMPARE(dop(c, "170", "101"), QString("80.00/800.00"));
        QCOMPARE(dop(c, "170", "203"), QString("0.00/0.00"));
        QCOMPARE(dop(c, "172", "101"), QString("5.00/50.00"));
        QCOMPARE(dop(c, "172", "001"), QString("30.00/0.00"));
        // Non-residents: 1500 − 300 over 60 days; their tax 150.
        QCOMPARE(dop(c, "180", "101"), QString("120.00/1200.00"));
        QCOMPARE(dop(c, "180", "001"), QString("150.00/0.00"));
        QCOMPARE(dop(c, "297", "101"), QString("0.00/0.00"));          // other codes: nothing

        QCOMPARE(rows(c, "SELECT Opstina, Neto, Bruto, Porez, Doprinosi, Doprinosi2, Prirez, Sindikat, Osiguranje "
                         "FROM Rekap ORDER BY Opstina"),
                 QString("018/1610.00/2500.00/159.00/231.00/17.50/23.85/0.00/0.00 "
                         "150/70.00/100.00/5.00/10.50/0.70/0.65/0.00/0.00 "
                         "160/220.00/300.00/30.00/31.50/2.10/3.90/0.00/0.00 "
                         "164/300.00/400.00/36.00/42.00/2.80/4.68/0.00/0.00 "
                         "170/600.00/800.00/0.00/84.00/0.00/0.00/0.00/0.00 "
                         "172/40.00/50.00/30.00/5.25/0.35/3.90/0.00/0.00 "
                         "180/1100.00/1200.00/150.00/157.50/8.40/19.50/0.00/0.00"));
        const auto &s = recap::stanje();
        QCOMPARE(s.BrutoRedovan, m("2500"));
        // 0.5 % and 0.2 % of 2500 once, and of sick pay 100 + 300, maternity
        // 400, travel 50 and the non-residents' 1200.
        QCOMPARE(s.ZbirDoprinosa203, m("22.75"));
        QCOMPARE(s.ZbirDoprinosa204, m("9.10"));
        QCOMPARE(s.ZbirDoprinosa201, Money());
        QCOMPARE(s.ZbirDoprinosa507, m("56.48"));
        QCOMPARE(s.IznosDoprinosa506, Money());
        // Net pay of the run is kept to the cent.
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ? AND Neto <> ROUND(Neto, 2)", {kRun}).toInt(), 0LL);
    }

    // Net pay already to the cent is left as it is: only the lines that need
    // rounding are written again (the run's lines are wide; rewriting all of
    // them was most of the recapitulation's time).
    // In both modes: from the return, the pass that reads the lines for it
    // tells whether any is not to the cent.
    void roundsOnlyUnroundedNet_data() { obaNacina(); }
    void roundsOnlyUnroundedNet()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, izPovrata);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        if (izPovrata)
            upisiPovrat(c, "12.34");
        else
            samoOpstina(c, "018");
        const QString radnik = c.scalar("SELECT MIN(Radnik) FROM Obracun WHERE Broj = ?", {kRun}).toString();
        c.execute("UPDATE Obracun SET Neto = 123.456 WHERE Broj = ? AND Radnik = ?", {kRun, radnik});
        // Observation only: a trigger of the test counts the rows written.
        if (engine == Engine::Sqlite) {
            c.execute("CREATE TEMP TABLE Pisano (Radnik TEXT)");
            c.execute("CREATE TEMP TRIGGER PisanoObracun AFTER UPDATE ON Obracun BEGIN "
                      "INSERT INTO Pisano VALUES (NEW.Radnik); END");
        } else {
            c.execute("CREATE TEMP TABLE Pisano (Radnik VARCHAR(10))");
            c.execute("CREATE FUNCTION kovra_pisano() RETURNS trigger AS $$ BEGIN "
                      "INSERT INTO Pisano VALUES (NEW.Radnik); RETURN NEW; END $$ LANGUAGE plpgsql");
            c.execute("CREATE TRIGGER PisanoObracun AFTER UPDATE ON Obracun FOR EACH ROW EXECUTE FUNCTION kovra_pisano()");
        }
        const auto ishod = recap::PopuniRekapitulaciju(c, run(), {}, {}, izPovrata ? izIoppda() : izObracuna());
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
        QCOMPARE(rows(c, "SELECT Radnik FROM Pisano"), radnik);
        QCOMPARE(c.scalar("SELECT Neto FROM Obracun WHERE Broj = ? AND Radnik = ?", {kRun, radnik}).toMoney(), m("123.46"));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ? AND Neto <> ROUND(Neto, 2)", {kRun}).toInt(), 0LL);
    }

    // A run of newly employed workers only: no regular group, so nothing of
    // theirs reaches the real municipalities and bases 150/160/164 count once.
    void onlyNewlyEmployed_data() { addEngineRows(); }
    void onlyNewlyEmployed()
    {
        QFETCH(Engine, engine);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        samoOpstina(c, "018");
        c.execute("DELETE FROM Obracun WHERE Broj = ? AND Status <> 2", {kRun});
        // The line's own contributions follow: 10.5 % of 950, the employer's
        // 0.5 % of the travel costs and of the sick pay.
        c.execute("UPDATE Obracun SET BolovanjeDo60 = 100, Bruto = 950, PIOIznos = 95, NezaposleniIznos = 4.75, "
                  "Nezaposleni_posl_izn = 0.75 WHERE Broj = ?",
                  {kRun});
        const auto ishod = recap::PopuniRekapitulaciju(c, run(), {}, {}, izObracuna());
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
        QCOMPARE(dop(c, "018", "101"), QString("0.00/0.00"));
        QCOMPARE(dop(c, "018", "001"), QString("0.00/0.00"));
        QCOMPARE(dop(c, "150", "101"), QString("10.00/100.00"));
        QCOMPARE(dop(c, "170", "101"), QString("80.00/800.00"));      // 950 − 50 travel − 100 sick
        QCOMPARE(dop(c, "172", "001"), QString("30.00/0.00"));
        // The sick-leave contributions stand in row 150 and are taken out of the regular row.
        QCOMPARE(rows(c, "SELECT Neto, Porez, Doprinosi FROM Rekap WHERE Opstina = '018'"),
                 QString("0.00/0.00/-10.50"));
    }

    // Lines of two runs paid in the same month are summed. The disabled-
    // persons fund is owed once a month: run 1 is October's, run 2
    // November's, so the payment month pays each month's (nothing for a
    // handful of workers; 5 % of 766.00 for 11 to 19, as the return's scale).
    void paymentMonth_data() { addEngineRows(); }
    void paymentMonth()
    {
        QFETCH(Engine, engine);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        // Run 1 is paid in December too, with one regular line of gross 500.
        platiPrviUDecembru(c);
        const auto ishod = recap::PopuniRekapitulaciju(c, run(), "2024", "12", izObracuna());
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
        QCOMPARE(dop(c, "018", "101"), QString("300.00/3000.00"));
        QCOMPARE(c.scalar("SELECT COUNT(DISTINCT Mesec) FROM Obracun0").toInt(), 2LL);
        QCOMPARE(dop(c, "018", "506"), QString("0.00/766.00"));
        // Ten more workers paid a gross in each month.
        dodajRadnike(c, 1, 10, "001");
        dodajRadnike(c, kRun, 10, "001");
        QVERIFY(recap::PopuniRekapitulaciju(c, run(), "2024", "12", izObracuna()).uspeh());
        QCOMPARE(dop(c, "018", "506"), QString("76.60/766.00"));
    }

    // What a close keeps of its recapitulation (JednaRekapitulacija): the
    // one built between the guard's opening and zadrzi(), directly in the
    // guard's transaction, asked for again with the same run, payment month
    // and options; once another is built, or the guard has ended, or it was
    // built under a savepoint of its own, it is built again. Seen by the
    // rows written into Rekap (a trigger of the test counts them; the
    // program reads nothing of it).
    void keptOnlyWhileNothingElseBuilt_data() { addEngineRows(); }
    void keptOnlyWhileNothingElseBuilt()
    {
        QFETCH(Engine, engine);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        // Run 1 paid in December too: the payment month's recapitulation
        // differs from the run's own.
        platiPrviUDecembru(c);
        c.execute("CREATE TABLE UpisURekap (n INTEGER)");
        if (engine == Engine::Sqlite) {
            c.execute("CREATE TRIGGER UpisURekapUocen AFTER INSERT ON Rekap BEGIN INSERT INTO UpisURekap VALUES (1); END");
        } else {
            c.execute("CREATE FUNCTION kovra_upis_u_rekap() RETURNS trigger AS $$ BEGIN "
                      "INSERT INTO UpisURekap VALUES (1); RETURN NEW; END $$ LANGUAGE plpgsql");
            c.execute("CREATE TRIGGER UpisURekapUocen AFTER INSERT ON Rekap FOR EACH ROW EXECUTE FUNCTION kovra_upis_u_rekap()");
        }
        auto upisa = [&] { return c.scalar("SELECT COUNT(*) FROM UpisURekap").toInt(); };
        auto rekap = [&](const QString &g, const QString &m) {
            const auto ishod = recap::PopuniRekapitulaciju(c, run(), g, m, izObracuna());
            QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
        };
        const QString mjesec = QStringLiteral("300.00/3000.00");   // both runs' lines

        db::inTransaction(c, [&] {
            recap::JednaRekapitulacija jedna(c);
            rekap({}, {});
            jedna.zadrzi();
            const QString obracun = dop(c, "018", "101");
            QVERIFY(obracun != mjesec);
            const qint64 jednom = upisa();
            QVERIFY(jednom > 0);
            rekap({}, {});                          // kept: nothing written
            QCOMPARE(upisa(), jednom);
            QCOMPARE(dop(c, "018", "101"), obracun);
            rekap("2024", "12");                    // another: built
            QCOMPARE(dop(c, "018", "101"), mjesec);
            const qint64 drugi = upisa();
            QVERIFY(drugi > jednom);
            rekap({}, {});                          // the run's again: built again, not the kept one's result
            QVERIFY(upisa() > drugi);
            QCOMPARE(dop(c, "018", "101"), obracun);
        });
        // The guard has ended.
        qint64 prije = upisa();
        rekap({}, {});
        QVERIFY(upisa() > prije);
        // Built under a savepoint inside the guard's transaction: not kept.
        // (The one built outside just before would be given there, directly
        // under the guard, while nothing it reads or writes changed: a row
        // of Rekap is changed first, which the guard would not see.)
        db::inTransaction(c, [&] {
            recap::JednaRekapitulacija jedna(c);
            db::inTransaction(c, [&] { rekap({}, {}); });
            jedna.zadrzi();
            c.execute("UPDATE Rekap SET Neto = Neto + 1");
            prije = upisa();
            rekap({}, {});
            QVERIFY(upisa() > prije);
        });
        // Outside a transaction a guard keeps nothing. (A server gives the
        // last recapitulation built outside any transaction again while
        // nothing it reads or writes changed: a row of Rekap is changed
        // first, which the guard would not see.)
        {
            recap::JednaRekapitulacija jedna(c);
            rekap({}, {});
            jedna.zadrzi();
            c.execute("UPDATE Rekap SET Neto = Neto + 1");
            prije = upisa();
            rekap({}, {});
            QVERIFY(upisa() > prije);
        }
    }

    void runWithoutLines_data() { addEngineRows(); }
    void runWithoutLines()
    {
        QFETCH(Engine, engine);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        samoOpstina(c, "018");
        c.execute("UPDATE Doprinosi SET Iznos = 99");
        c.execute("DELETE FROM Obracun WHERE Broj = ?", {kRun});
        const auto ishod = recap::PopuniRekapitulaciju(c, run(), {}, {}, izObracuna());
        QVERIFY(ishod.uspeh());
        QCOMPARE(c.scalar("SELECT SUM(Iznos) FROM Doprinosi").toMoney(), Money());
    }

    // By unit, a run without lines leaves no rows of an earlier run for
    // "Rekapitulacija po RJ" to print as its own, in either mode.
    void runWithoutLinesByUnit_data() { obaNacina(); }
    void runWithoutLinesByUnit()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, izPovrata);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        samoOpstina(c, "018");
        // What the recapitulation by unit of another run left.
        c.execute("INSERT INTO DoprinosiRJ (RJ, Opstina, Doprinos, Stopa, Iznos, bOsnovica, Neto) "
                  "VALUES ('001', '018', '101', 10, 100, 1000, 0)");
        c.execute("INSERT INTO DoprinosiRJ (RJ, Opstina, Doprinos, Stopa, Iznos, bOsnovica, Neto) "
                  "VALUES ('001', '018', '000', 0, 0, 0, 845)");
        c.execute("DELETE FROM Obracun WHERE Broj = ?", {kRun});
        recap::PopuniRekapitulacijuRJ(c, run(), izPovrata ? izIoppda() : izObracuna());
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM DoprinosiRJ").toInt(), 0LL);
    }

    // The return's rows: two statuses under one code add up; status 2 under a
    // real municipality goes to "172"; the disabled-persons amount is the
    // return header's, and a month with few workers keeps the row's rate.
    void byMunicipalityFromReturn_data() { addEngineRows(); }
    void byMunicipalityFromReturn()
    {
        QFETCH(Engine, engine);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        upisiPovrat(c, "12.34");
        const auto ishod = recap::PopuniRekapitulaciju(c, run(), {}, {}, izIoppda());
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
        QCOMPARE(dop(c, "001", "101"), QString("300.00/3000.00"));    // 100 + 200
        QCOMPARE(dop(c, "001", "103"), QString("15.00/3000.00"));
        QCOMPARE(dop(c, "001", "203"), QString("15.00/3000.00"));
        QCOMPARE(dop(c, "001", "204"), QString("6.00/3000.00"));
        // The return's 250 less the 20 worker 0002's line records as paid
        // before: the return declares it, nobody pays it again.
        QCOMPARE(dop(c, "001", "001"), QString("230.00/3000.00"));
        QCOMPARE(dop(c, "001", "507"), QString("29.90/230.00"));      // 13 % of 230
        QCOMPARE(dop(c, "001", "506"), QString("12.34/766.00"));
        QCOMPARE(c.scalar("SELECT Stopa FROM Doprinosi WHERE Opstina = '001' AND Doprinos = '506'").toMoney(),
                 Money::fromUnits(1));
        QCOMPARE(dop(c, "172", "101"), QString("60.00/600.00"));
        QCOMPARE(dop(c, "172", "001"), QString("20.00/600.00"));
        QCOMPARE(dop(c, "170", "101"), QString("80.00/800.00"));
        QCOMPARE(dop(c, "018", "101"), QString("0.00/0.00"));         // not in the return
        QCOMPARE(dop(c, "170", "001"), QString("30.00/800.00"));
        // "170" surtax on its gross at the "001" tax rate (9 % set where 0):
        // 13 % of 72.00; "172" 13 % of its tax 20.00.
        QCOMPARE(dop(c, "170", "507"), QString("9.36/72.00"));
        QCOMPARE(dop(c, "172", "507"), QString("2.60/20.00"));
        QCOMPARE(rows(c, "SELECT Opstina, Neto, Bruto, Porez, Doprinosi, Doprinosi2, Prirez FROM Rekap ORDER BY Opstina"),
                 QString("001/2435.00/3000.00/230.00/315.00/33.34/29.90 "
                         "170/686.00/800.00/30.00/84.00/0.00/9.36 "
                         "172/517.00/600.00/20.00/63.00/4.20/2.60"));
        const auto &s = recap::stanje();
        // What the run pays: the header's amount, the run being its only one
        // (the rule would give 6 workers nothing; the return says 12.34).
        QCOMPARE(s.IznosDoprinosa506, m("12.34"));
        QCOMPARE(s.ZbirDoprinosa203, m("18.00"));
        QCOMPARE(s.ZbirDoprinosa507, m("41.86"));
    }

    // A newly employed worker's relief (his line's `UplacenPorez`) is of
    // his month's tax: from the return, the row his items' tax is in books
    // his line's surtax, the rate on his tax with the relief less the rate
    // on the relief, each rounded, not the rate on the tax his items state.
    // Worker 0004 (basis 1, status 2: "172") states 20.02 of tax, his line
    // 20.05 with a relief of 0.03: 13 % of 20.05 is 2.6065, 2.61, of 0.03
    // 0.0039, 0.00, so 2.61, where 13 % of the 20.02 is 2.60. The relief is
    // not tax paid before: his row's tax stays what his items state.
    void newlyEmployedReliefFromReturn_data() { addEngineRows(); }
    void newlyEmployedReliefFromReturn()
    {
        QFETCH(Engine, engine);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        upisiPovrat(c, "12.34");
        c.execute("UPDATE IOPPD SET Porez = 20.02 WHERE Radnik = '0004'");
        c.execute("UPDATE Obracun SET Status = 2, Porez = 20.05, UplacenPorez = 0.03 WHERE Broj = ? AND Radnik = '0004'",
                  {kRun});
        const Money stopa = c.scalar("SELECT Stopa FROM Doprinosi WHERE Opstina = '172' AND Doprinos = '507'").toMoney();
        QCOMPARE(stopa, Money::fromUnits(13));
        auto naStopu = [&](const char *osnovica) { return Money::percentOf(m(osnovica), stopa).round2(); };
        const Money prirez = naStopu("20.05") - naStopu("0.03");
        QVERIFY(prirez != naStopu("20.02"));
        const auto ishod = recap::PopuniRekapitulaciju(c, run(), {}, {}, izIoppda());
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
        QCOMPARE(dop(c, "172", "001"), QString("20.02/600.00"));
        QCOMPARE(dop(c, "172", "507"), prirez.format() + QStringLiteral("/20.02"));
        // The employed worker's tax paid before is still taken off his row.
        QCOMPARE(dop(c, "001", "001"), QString("230.00/3000.00"));
    }

    // The recapitulation from the return reads the run's items only, not
    // those of every month the database holds, and still counts an item
    // typed by hand under the run's header (and none of another month's).
    // The statement of one run gives the rows of each view filtered on the
    // run, the tax-once rule included: a worker's tax declared under basis
    // 97 is not counted again on his scaled items of the same header and
    // the same run, or where either item names no run; a basis-97 item of
    // another run or another header does not count. Each case's tax is put
    // where the two readings would part.
    void runsStatementAsTheViews_data() { addEngineRows(); }
    void runsStatementAsTheViews()
    {
        QFETCH(Engine, engine);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        upisiPovrat(c, "12.34");
        ranijiMesecIRucnaStavka(c);
        c.execute("UPDATE IOPPDOsnov SET Skaliran = 1 WHERE OsnovID = 1");
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPDOsnov WHERE OsnovID = 97").toInt(), 1LL);
        const Value nase = c.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Broj = ?", {kRun});
        const Value drugo = c.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Broj = 7");
        const auto stavka = [&c](const auto &...polja) { upisiStavkuSPorezom(c, polja...); };
        const Value bez = Value::null();
        stavka(nase, "J001", 1, "1.01", kRun);    // 97 of the run: not counted
        stavka(nase, "J001", 97, "5", kRun);
        stavka(nase, "J002", 1, "1.02", kRun);    // 97 without a run: not counted
        stavka(nase, "J002", 97, "5", bez);
        stavka(nase, "J003", 1, "1.04", kRun);    // 97 of another run in the header: counted
        stavka(nase, "J003", 97, "5", 7);
        stavka(nase, "J004", 1, "1.08", bez);     // no run, 97 of another run: not counted
        stavka(nase, "J004", 97, "5", 7);
        stavka(nase, "J005", 1, "1.16", bez);     // no run, no 97: counted
        stavka(drugo, "J006", 1, "1.32", kRun);   // the run's item in another header, 97 there: not counted
        stavka(drugo, "J006", 97, "5", kRun);
        stavka(nase, "J006", 97, "5", kRun);      // (a 97 of another header does not reach its items)
        stavka(drugo, "J007", 1, "1.64", kRun);   // the run's item in another header, 97 only in the run's: counted
        stavka(nase, "J007", 97, "5", kRun);
        stavka(nase, "J008", 97, "5", kRun);      // 97 of the run less another run's item without a 97: 4.50
        stavka(nase, "J008", 1, "0.50", 7);
        stavka(nase, "J008", 1, "0.25", kRun);    // (and the run's own scaled item not counted)
        stavka(nase, "J009", 97, "5", kRun);      // another run's item with its own 97: not taken off
        stavka(nase, "J009", 1, "0.70", 7);
        stavka(nase, "J009", 97, "3", 7);
        for (const char *pogled : {"IOPPDRekapZbirno", "IOPPDRekapZbirnoK", "IOPPDRekapRj"}) {
            const QString p = QString::fromLatin1(pogled);
            recap::detail::osigurajPogled(c, p);
            const QString jedan = recap::povratObracuna(p, c.kind());
            const QString izJednog = rows(c, jedan, db::Params(jedan.count('?'), Value(kRun)));
            const QString izPogleda =
                rows(c, QStringLiteral("SELECT * FROM %1 WHERE Broj = ? ORDER BY Godina, Mjesec, %2KontirId, Status, Invalidi")
                            .arg(p, p.endsWith("Rj") ? QStringLiteral("Rj, ") : QString()),
                     {kRun});
            QCOMPARE(izJednog, izPogleda);
            QVERIFY(!izJednog.isEmpty());
        }
        // The tax of the run's items (its own and those without a run under
        // its header), less the scaled items the rule leaves out: J001,
        // J002, J004, J006 and J008's basis-1 items, and J008's basis-97
        // tax less what his other run's item states.
        const Money stavke = c.scalar("SELECT SUM(Porez) FROM IOPPD WHERE Broj = ? OR (Broj IS NULL AND ZaglavljeID = ?)",
                                      {kRun, nase})
                                 .toMoney();
        const QString jedan = recap::povratObracuna("IOPPDRekapZbirno", c.kind());
        QCOMPARE(c.scalar("SELECT SUM(Porez) FROM (" + jedan + ") t", db::Params(jedan.count('?'), Value(kRun))).toMoney(),
                 stavke - m("1.01") - m("1.02") - m("1.08") - m("1.32") - m("0.25") - m("0.50"));
        // Without the items typed by hand under the run's header, the
        // statement that reads the run's own items alone gives the views'
        // rows too (the rule's cases of the items that name a run stay);
        // then also without any item of another run under them, where a
        // server does not look up what other runs state beside a basis-97
        // item.
        c.execute("DELETE FROM IOPPD WHERE Broj IS NULL AND ZaglavljeID = ?", {nase});
        for (const bool bezDrugih : {false, true}) {
            if (bezDrugih)
                c.execute("DELETE FROM IOPPD WHERE Broj <> ?", {kRun});
            for (const char *pogled : {"IOPPDRekapZbirno", "IOPPDRekapZbirnoK", "IOPPDRekapRj"}) {
                const QString p = QString::fromLatin1(pogled);
                const QString sami = recap::povratObracuna(p, c.kind(), true, bezDrugih);
                QVERIFY(!sami.contains(QLatin1String("UNION ALL")));
                QVERIFY(!bezDrugih || !sami.contains(QLatin1String("LATERAL")));
                const QString izPogleda =
                    rows(c, QStringLiteral("SELECT * FROM %1 WHERE Broj = ? ORDER BY Godina, Mjesec, %2KontirId, Status, Invalidi")
                                .arg(p, p.endsWith("Rj") ? QStringLiteral("Rj, ") : QString()),
                         {kRun});
                QCOMPARE(rows(c, sami, db::Params(sami.count('?'), Value(kRun))), izPogleda);
                QVERIFY(!izPogleda.isEmpty());
            }
        }
    }

    // The statement's shortest form (the headers taken from the run header,
    // and on SQLite a scaled item's basis-97 item found in the items' key)
    // holds only while every item of the run is under the run header's own
    // return header and nothing else is there. Each row adds a worker's
    // items to the run's of byMunicipalityFromReturn (tax 300, none of them
    // with a basis-97 item); the tax the return's rows state is worked out
    // by hand from the items added.
    void shortestFormOnlyWithTheRunAloneUnderItsHeader_data()
    {
        addEngineColumn();
        QTest::addColumn<int>("slucaj");
        QTest::addColumn<bool>("jedno");       // every item of the run under its own header (SQLite: alone there)
        QTest::addColumn<bool>("bezRucnih");   // no item typed by hand under the run's headers
        QTest::addColumn<bool>("bezDrugih");   // no other run's item under the headers of its items
        QTest::addColumn<QString>("porez");
        struct Red {
            const char *ime;
            int slucaj;
            bool samo;                  // the run alone under its own header
            bool pod;                   // every item of the run under its own header
            bool bezRucnih, bezDrugih;  // (what a server asks of the headers; SQLite's: `samo`)
            const char *porez;
        };
        const Red redovi[] = {
            // J001's scaled item beside his basis-97 item: 300 + 5.
            {"alone under its header", 0, true, true, true, true, "305.00"},
            // J002's two items under October's header, beside run 7's
            // scaled item of his without a basis-97 item: 300 + 5 - 0.50.
            {"items under another header beside another run's", 1, false, false, true, false, "304.50"},
            // J004's scaled item under October's header beside a basis-97
            // item of his typed by hand there (not the run's to pay): 300.
            {"item under another header beside one typed by hand", 2, false, false, true, true, "300.00"},
            // J003's scaled item beside his basis-97 item typed by hand
            // under the run's header (paid with the run): 300 + 5.
            {"typed by hand under its header", 3, false, true, false, true, "305.00"},
            // J005's basis-97 item beside run 7's scaled item of his under
            // the run's header: 300 + 5 - 0.70.
            {"another run's item under its header", 4, false, true, true, false, "304.30"},
        };
        for (Engine e : engines())
            for (const Red &r : redovi) {
                const bool server = e == Engine::Postgres;
                newEngineRow(r.ime, e) << r.slucaj << (server ? r.pod : r.samo) << r.bezRucnih
                                       << (server ? r.bezDrugih : r.samo) << QString::fromLatin1(r.porez);
            }
    }
    void shortestFormOnlyWithTheRunAloneUnderItsHeader()
    {
        QFETCH(Engine, engine);
        QFETCH(int, slucaj);
        QFETCH(bool, jedno);
        QFETCH(bool, bezRucnih);
        QFETCH(bool, bezDrugih);
        QFETCH(QString, porez);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        upisiPovrat(c, "12.34");
        c.execute("UPDATE IOPPDOsnov SET Skaliran = 1 WHERE OsnovID = 1");
        const Value nase = c.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Broj = ?", {kRun});
        c.execute("UPDATE Obracun0 SET ZaglavljeID = ? WHERE Broj = ?", {nase, kRun});
        c.execute("INSERT INTO IOPDobr (Mjesec, Godina, Broj, Iznos) VALUES ('10', '2024', 7, 0)");
        const Value drugo = c.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Broj = 7");
        const auto stavka = [&c](const auto &...polja) { upisiStavkuSPorezom(c, polja...); };
        const Value bez = Value::null();
        stavka(nase, "J001", 1, "1.01", kRun);
        stavka(nase, "J001", 97, "5", kRun);
        switch (slucaj) {
        case 1:
            stavka(drugo, "J002", 1, "1.02", kRun);
            stavka(drugo, "J002", 97, "5", kRun);
            stavka(drugo, "J002", 1, "0.50", 7);
            c.execute("DELETE FROM IOPPD WHERE Radnik = 'J001'");
            break;
        case 2:
            stavka(drugo, "J004", 1, "1.08", kRun);
            stavka(drugo, "J004", 97, "5", bez);
            c.execute("DELETE FROM IOPPD WHERE Radnik = 'J001'");
            break;
        case 3:
            stavka(nase, "J003", 1, "1.04", kRun);
            stavka(nase, "J003", 97, "5", bez);
            c.execute("DELETE FROM IOPPD WHERE Radnik = 'J001'");
            break;
        case 4:
            stavka(nase, "J005", 97, "5", kRun);
            stavka(nase, "J005", 1, "0.70", 7);
            c.execute("DELETE FROM IOPPD WHERE Radnik = 'J001'");
            break;
        default:
            break;
        }
        if (engine == Engine::Postgres)
            c.execute("ANALYZE");
        // The amounts first, with the form the run's items give; then which
        // form that was.
        for (const char *pogled : {"IOPPDRekapZbirno", "IOPPDRekapZbirnoK", "IOPPDRekapRj"}) {
            const QString p = QString::fromLatin1(pogled);
            recap::detail::osigurajPogled(c, p);
            const recap::detail::ZaglavljaPovrata z = recap::detail::zaglavljaPovrata(c, kRun);
            const QString sql = recap::povratObracuna(p, c.kind(), z.bezRucnih, z.bezDrugih, z.jednoZaglavlje);
            const db::Params vrednosti(sql.count('?'), Value(kRun));
            QCOMPARE(c.scalar("SELECT SUM(Porez) FROM (" + sql + ") t", vrednosti).toMoney(), m(qPrintable(porez)));
            const QString izPogleda =
                rows(c, QStringLiteral("SELECT * FROM %1 WHERE Broj = ? ORDER BY Godina, Mjesec, %2KontirId, Status, Invalidi")
                            .arg(p, p.endsWith("Rj") ? QStringLiteral("Rj, ") : QString()),
                     {kRun});
            QCOMPARE(rows(c, sql, vrednosti), izPogleda);
        }
        const recap::detail::ZaglavljaPovrata z = recap::detail::zaglavljaPovrata(c, kRun);
        QCOMPARE(z.jednoZaglavlje, jedno);
        QCOMPARE(z.bezRucnih, bezRucnih);
        QCOMPARE(z.bezDrugih, bezDrugih);
    }

    // A run that is its header's only one: each worker with a basis-97
    // item of the header has his declared tax and surtax summed over his
    // basis-97 items, the tax his line withheld (tax less the tax of the
    // second part) and his line's unit ("000" for a line without one), as
    // read here from the rows themselves.
    void basis97OfALoneRun_data() { addEngineRows(); }
    void basis97OfALoneRun()
    {
        QFETCH(Engine, engine);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        upisiPovrat(c, "12.34");
        const Value nase = c.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Broj = ?", {kRun});
        c.execute("UPDATE Obracun SET Rj = '001', Porez = 61.25, Porez2 = 1.25 WHERE Broj = ? AND Radnik = '0001'", {kRun});
        c.execute("UPDATE Obracun SET Rj = '', Porez = 7.5, Porez2 = NULL WHERE Broj = ? AND Radnik = '0002'", {kRun});
        auto stavka97 = [&](const char *radnik, const char *porez, const char *prirez, const Value &broj) {
            c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, PIO, Zdravstvo, "
                      "Nezaposleni, PPIO, PZdravstvo, PNezaposleni, PFondRada, Neto, Prirez, Broj, Status) "
                      "VALUES (?, '2024', '11', ?, 97, 0, ?, 0, 0, 0, 0, 0, 0, 0, 0, ?, ?, 1)",
                      {nase, QString::fromLatin1(radnik), m(porez), m(prirez), broj});
        };
        stavka97("0001", "60", "9", kRun);
        stavka97("0001", "0.5", "0.07", Value::null());   // typed by hand under the header
        stavka97("0002", "7.5", "1.13", kRun);
        const kovra::returns::PodaciUdela97 p = kovra::returns::podaciUdela97(c, kRun, false);
        QCOMPARE(p.obracuni, QList<qint32>{kRun});
        QCOMPARE(p.radnici.size(), 2);
        QStringList procitano;
        for (const auto &r : p.radnici) {
            QStringList zadrzano;
            for (auto it = r.zadrzano.cbegin(); it != r.zadrzano.cend(); ++it)
                zadrzano << QStringLiteral("%1:%2").arg(it.key()).arg(it.value().toPlainString());
            procitano << QStringLiteral("%1 %2 %3 %4 %5")
                             .arg(r.radnik, r.rj, r.porez97.toPlainString(), r.prirez97.toPlainString(), zadrzano.join(','));
        }
        QCOMPARE(procitano.join(" | "), QStringLiteral("0001 001 60.5 9.07 %1:60 | 0002 000 7.5 1.13 %1:7.5").arg(kRun));
    }

    // The shares' summary a recapitulation takes off its rows: the run's
    // own basis-97 items of the header whose worker has a line in the run,
    // their tax and surtax summed by the unit of the line (when asked) and
    // the item's status, as the tax-once rule counts them. Neither a
    // basis-97 item typed by hand under the header nor one of a worker
    // without a line counts; with another run's scaled item beside a
    // worker's basis-97 item, that item's tax and surtax are the rule's
    // (less what the other run states). The sums are worked out here from
    // the items written.
    void basis97SharesSummedByUnitAndStatus_data()
    {
        addEngineColumn();
        QTest::addColumn<bool>("poJedinici");
        QTest::addColumn<bool>("drugi");   // run 7's scaled item of 0002 under the header
        QTest::addColumn<QString>("zbir");
        for (Engine e : engines()) {
            newEngineRow("by unit and status", e)
                << true << false << QString("0'2|1|3.25|0.42 0'2|5|7.50|1.13 000|5|2.00|0.26 001|1|60.00|9.00 001|3|1.50|0.20");
            newEngineRow("by status", e) << false << false << QString("|1|63.25|9.42 |3|1.50|0.20 |5|9.50|1.39");
            newEngineRow("by unit and status, another run's item beside", e)
                << true << true << QString("0'2|1|3.25|0.42 0'2|5|7.00|1.08 000|5|2.00|0.26 001|1|60.00|9.00 001|3|1.50|0.20");
            newEngineRow("by status, another run's item beside", e)
                << false << true << QString("|1|63.25|9.42 |3|1.50|0.20 |5|9.00|1.34");
        }
    }
    void basis97SharesSummedByUnitAndStatus()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, poJedinici);
        QFETCH(bool, drugi);
        QFETCH(QString, zbir);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        upisiPovrat(c, "0");
        const Value nase = c.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Broj = ?", {kRun});
        c.execute("UPDATE Obracun0 SET ZaglavljeID = ? WHERE Broj = ?", {nase, kRun});
        c.execute("UPDATE IOPPDOsnov SET Skaliran = 1 WHERE OsnovID = 1");
        auto stavka = [&](const char *radnik, int osnov, int status, const char *porez, const char *prirez,
                          const Value &broj) {
            c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, PIO, Zdravstvo, "
                      "Nezaposleni, PPIO, PZdravstvo, PNezaposleni, PFondRada, Neto, Prirez, Broj, Status) "
                      "VALUES (?, '2024', '11', ?, ?, 0, ?, 0, 0, 0, 0, 0, 0, 0, 0, ?, ?, ?)",
                      {nase, QString::fromLatin1(radnik), osnov, m(porez), m(prirez), broj, status});
        };
        stavka("0001", 97, 1, "60", "9", kRun);
        stavka("0001", 97, 1, "0.5", "0.07", Value::null());   // typed by hand: not the run's own
        stavka("0002", 97, 5, "7.5", "1.13", kRun);
        stavka("0003", 97, 1, "3.25", "0.42", kRun);
        stavka("0004", 97, 3, "1.5", "0.2", kRun);
        stavka("0005", 97, 5, "2", "0.26", kRun);                // a line without a unit: "000"
        stavka("W999", 97, 1, "100", "13", kRun);                // no line in the run
        if (drugi)
            stavka("0002", 1, 5, "0.5", "0.05", 7);
        if (engine == Engine::Postgres)
            c.execute("ANALYZE");
        const QString kontir97 = c.scalar("SELECT KontirId FROM IOPPDOsnov WHERE OsnovID = 97").toString().trimmed();
        const kovra::returns::UdeliOsnova97 u = kovra::returns::udeliOsnova97Zbirno(c, kRun, m("13"), poJedinici);
        // The run's scaled items of those workers (basis 1, under "001")
        // count none of the tax by the rule: where they are read at all,
        // their rows take 0 off.
        QStringList procitano;
        for (const kovra::returns::ZbirStavkiUdela &s : u.stavke) {
            if (s.porez.isZero() && s.prirez.isZero())
                continue;
            QCOMPARE(s.kontirId, kontir97);
            procitano << QStringLiteral("%1|%2|%3|%4").arg(s.rj).arg(s.status).arg(s.porez.format(), s.prirez.format());
        }
        procitano.sort();
        QCOMPARE(procitano.join(' '), zbir);
    }

    // The newly employed workers of a run with a relief, as the
    // recapitulation from the return reads them: each with his items, his
    // line's figures and the relief his lines of the month's earlier runs
    // hold as a newly employed worker (summed over those runs; none where
    // his earlier line was of another status or he had none). Runs 2 and 3
    // are November's earlier runs, run 4 the one read.
    void newlyEmployedWithTheMonthsEarlierRelief_data() { addEngineRows(); }
    void newlyEmployedWithTheMonthsEarlierRelief()
    {
        QFETCH(Engine, engine);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        for (int broj : {3, 4})
            c.execute(QStringLiteral("INSERT INTO Obracun0 (Broj, Godina, Mesec, UGodini, UMesecu, Isplata, Datum, "
                                     "DatumIsplate, Od, %1, Fond, Rad, Praznik, Osnovica, Minimalac, TopliObrok, Regres, "
                                     "Zakljucen, BrutoOsnov, ZaglavljeID, KrizniPorez, Akontacija) SELECT ?, Godina, "
                                     "Mesec, UGodini, UMesecu, Isplata, Datum, DatumIsplate, Od, %1, Fond, Rad, Praznik, "
                                     "Osnovica, Minimalac, TopliObrok, Regres, 0, BrutoOsnov, ZaglavljeID, KrizniPorez, "
                                     "Akontacija FROM Obracun0 WHERE Broj = ?")
                          .arg(db::sql::name(QStringLiteral("Do"))),
                      {broj, kRun});
        auto linija = [&](int broj, const char *radnik, int status, const char *uplaceno, const char *porezPre) {
            c.execute("DELETE FROM Obracun WHERE Broj = ? AND Radnik = ?", {broj, QString::fromLatin1(radnik)});
            c.execute("INSERT INTO Obracun (Broj, Radnik, Rj, Status, Bruto, Neto, Porez, PorezPre, UplacenPorez) "
                      "VALUES (?, ?, '001', ?, 1000, 800, 50, ?, ?)",
                      {broj, QString::fromLatin1(radnik), status, m(porezPre), m(uplaceno)});
        };
        linija(kRun, "0003", 2, "12.5", "0");
        linija(kRun, "0001", 1, "7", "0");
        linija(3, "0003", 2, "2.5", "0");
        linija(3, "0005", 2, "0", "0");
        linija(4, "0003", 2, "4", "1");
        linija(4, "0001", 2, "3", "0");
        linija(4, "0002", 2, "0", "0");      // no relief: not read
        linija(4, "0005", 2, "6", "0");
        c.execute("INSERT INTO IOPDobr (Mjesec, Godina, Broj, Iznos) VALUES ('11', '2024', 4, 0)");
        const Value z = c.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Broj = 4");
        const auto stavka = [&c](const auto &...polja) { upisiStavkuSPorezom(c, polja...); };
        stavka(z, "0003", 1, "20", 4);
        stavka(z, "0003", 97, "5", 4);
        stavka(z, "0001", 1, "8", 4);
        stavka(z, "0002", 1, "9", 4);
        stavka(z, "0005", 1, "2", 4);
        if (engine == Engine::Postgres)
            c.execute("ANALYZE");
        QStringList procitano;
        for (const kovra::returns::NovozaposleniObracuna &n : kovra::returns::novozaposleniObracuna(c, 4)) {
            QStringList stavke;
            for (const kovra::returns::StavkaUdela &s : n.stavke)
                stavke << QStringLiteral("%1:%2").arg(s.osnov).arg(s.porez.format());
            procitano << QStringLiteral("%1 %2 %3 %4 %5 %6")
                             .arg(n.radnik, n.rj, n.porezPre.format(), n.olaksica.format(), n.olaksicaPre.format(),
                                  stavke.join(','));
        }
        QCOMPARE(procitano.join(" | "), QStringLiteral("0001 001 0.00 3.00 0.00 1:8.00 | "
                                                       "0003 001 1.00 4.00 15.00 1:20.00,97:5.00 | "
                                                       "0005 001 0.00 6.00 0.00 1:2.00"));
    }

    void readsOnlyTheRunsItems_data() { addEngineRows(); }
    void readsOnlyTheRunsItems()
    {
        QFETCH(Engine, engine);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        upisiPovrat(c, "12.34");
        ranijiMesecIRucnaStavka(c);
        if (engine == Engine::Postgres)
            c.execute("ANALYZE");
        std::optional<CitanjeTabela> citanje(std::in_place, c, kStavkeILinije, QString::fromLatin1(kProcitaneStavke));
        const auto ishod = recap::PopuniRekapitulaciju(c, run(), {}, {}, izIoppda());
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
        const QString visak = citanje->procitanoPreko(kRanijiMesec - 1);
        QVERIFY2(visak.isEmpty(), qPrintable(visak));
        citanje.reset();
        // The run's items of byMunicipalityFromReturn and the hand-typed 500:
        // pension 100 + 200 + 50, tax 250 + 10 less the 20 paid before.
        QCOMPARE(dop(c, "001", "101"), QString("350.00/3500.00"));
        QCOMPARE(dop(c, "001", "001"), QString("240.00/3500.00"));
        QCOMPARE(dop(c, "001", "204"), QString("7.00/3500.00"));
        QCOMPARE(dop(c, "172", "101"), QString("60.00/600.00"));
        QCOMPARE(dop(c, "170", "101"), QString("80.00/800.00"));
        QCOMPARE(rows(c, "SELECT Opstina, Neto, Bruto, Porez FROM Rekap ORDER BY Opstina"),
                 QString("001/2865.00/3500.00/240.00 170/686.00/800.00/30.00 172/517.00/600.00/20.00"));
    }

    // Other months' basis-97 items are not read either when the run has
    // many items: the server was given the run's headers as a sub-query,
    // guessed a header per item and read every month's basis-97 items, more
    // with every month. Seen as the rows read (PostgreSQL) or whole scans
    // (SQLite) of the same recapitulation before and after a month of 5,000
    // basis-97 items is added: on the server a plan may read the run's own
    // 1,504 items once more, never the other month's.
    void runsManyItemsReadNoOtherMonth_data() { addEngineRows(); }
    void runsManyItemsReadNoOtherMonth()
    {
        QFETCH(Engine, engine);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        upisiPovrat(c, "12.34");
        const Value nase = c.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Broj = ?", {kRun});
        c.execute("INSERT INTO IOPDobr (Mjesec, Godina, Broj, Iznos) VALUES ('10', '2024', 7, 0)");
        const Value ranije = c.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Broj = 7");
        mnogoStavki(c, nase, 1, kRun, 0, 1500);
        const auto procitano = [&] {
            if (engine == Engine::Postgres)
                c.execute("ANALYZE");
            CitanjeTabela citanje(c, kStavkeILinije, QString::fromLatin1(kProcitaneStavke));
            const auto ishod = recap::PopuniRekapitulaciju(c, run(), {}, {}, izIoppda());
            if (!ishod.uspeh())
                return QStringLiteral("failed: ") + ishod.upozorenje();
            return engine == Engine::Postgres ? QString::number(citanje.procitanoOdPocetka())
                                              : citanje.celaTabela().join(QLatin1Char('\n'));
        };
        const QString bez = procitano();
        QVERIFY2(!bez.startsWith(QLatin1String("failed")), qPrintable(bez));
        const QString doprinosiBez = rows(c, "SELECT Opstina, Doprinos, Iznos FROM Doprinosi ORDER BY Opstina, Doprinos");
        constexpr int drugiMjesec = 5000;
        mnogoStavki(c, ranije, 97, 7, 0, drugiMjesec);
        const QString sa = procitano();
        QVERIFY2(!sa.startsWith(QLatin1String("failed")), qPrintable(sa));
        if (engine == Engine::Postgres)
            QVERIFY2(sa.toLongLong() - bez.toLongLong() < drugiMjesec,
                     qPrintable(QStringLiteral("item rows read: %1 without the other month, %2 with it").arg(bez, sa)));
        else
            QCOMPARE(sa, bez);
        // The other month changes nothing of the run's recapitulation.
        QCOMPARE(rows(c, "SELECT Opstina, Doprinos, Iznos FROM Doprinosi ORDER BY Opstina, Doprinos"), doprinosiBez);
        // The run's pension in unit 001: 100 and 200 of workers 0001 and
        // 0002 and 10 of each of the 1,500 items, on their gross.
        QCOMPARE(dop(c, "001", "101"), QString("15300.00/153000.00"));
    }

    // The tax the run's lines record as paid before is taken off under the
    // code of the worker's tax, the tax-once rule asked for each item. On
    // the server that probe is kept to the run's headers, a list read once
    // for the statement: it held one header per item of the run, and the
    // server went through the whole list again for every item probed
    // (seconds at 20,000 workers). Seen in the plans the server ran the
    // recapitulation's statements with: no sub-query run once for its
    // statement gives more rows than the run has headers.
    void taxPaidBeforeProbesTheRunsHeadersOnce_data() { addEngineRows(); }
    void taxPaidBeforeProbesTheRunsHeadersOnce()
    {
        QFETCH(Engine, engine);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        upisiPovrat(c, "12.34");
        const Value nase = c.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Broj = ?", {kRun});
        constexpr int kStavki = 1500;
        mnogoStavki(c, nase, 1, kRun, 0, kStavki);
        std::optional<PlanoviServera> planovi;
        if (engine == Engine::Postgres) {
            c.execute("ANALYZE");
            planovi.emplace(c);
        }
        const auto ishod = recap::PopuniRekapitulaciju(c, run(), {}, {}, izIoppda());
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
        if (planovi) {
            QVERIFY(planovi->upita(QStringLiteral("UplacenPorez")) > 0);
            const qint64 zaglavlja =
                c.scalar("SELECT COUNT(DISTINCT ZaglavljeID) FROM IOPPD WHERE Broj = ?", {kRun}).toInt();
            for (const qint64 redova : planovi->initPlanovi(QStringLiteral("IOPPD")))
                QVERIFY2(redova <= zaglavlja, qPrintable(QStringLiteral("a sub-query of the recapitulation gave %1 "
                                                                        "rows; the run has %2 header(s)")
                                                             .arg(redova)
                                                             .arg(zaglavlja)));
            planovi.reset();
        }
        // The tax of code "001": workers 0001 and 0002 (50 + 200) and 5 of
        // each added item, less the 20 worker 0001's line paid before.
        QCOMPARE(dop(c, "001", "001").section('/', 0, 0), (m("250") + m("5") * kStavki - m("20")).format());
    }

    // The recapitulation by unit from the return reads the run's items only
    // too, the travel costs (basis 11) among them: the run's travel item is
    // paid as the unit's net, another month's is not.
    void byUnitReadsOnlyTheRunsItems_data() { addEngineRows(); }
    void byUnitReadsOnlyTheRunsItems()
    {
        QFETCH(Engine, engine);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        upisiPovrat(c, "12.34");
        ranijiMesecIRucnaStavka(c);
        const char *putni = "INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, PIO, "
                            "Zdravstvo, Nezaposleni, PPIO, PZdravstvo, PNezaposleni, PFondRada, Neto, Prirez, Broj, "
                            "Status) SELECT ZaglavljeID, Godina, Mjesec, '0001', 11, ?, 0, 0, 0, 0, 0, 0, 0, 0, ?, 0, "
                            "Broj, 1 FROM IOPDobr WHERE Broj = ?";
        c.execute(putni, {m("100"), m("80"), kRun});
        c.execute(putni, {m("50"), m("40"), 7});
        if (engine == Engine::Postgres)
            c.execute("ANALYZE");
        std::optional<CitanjeTabela> citanje(std::in_place, c, kStavkeILinije, QString::fromLatin1(kProcitaneStavke));
        const auto ishod = recap::PopuniRekapitulacijuRJ(c, run(), izIoppda());
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
        // On the server the by-municipality pass and the by-unit pass each
        // read the run's few items a few times; never the earlier month's 300.
        const QString visak = citanje->procitanoPreko(kRanijiMesec - 1);
        QVERIFY2(visak.isEmpty(), qPrintable(visak));
        citanje.reset();
        // Worker 0001's line is of unit 001: the run's travel net 80 is paid
        // there, the earlier month's 40 nowhere.
        QCOMPARE(redRj(c, "Isplaceno", "001", "001", "000"), QString("80.00"));
        QCOMPARE(c.scalar("SELECT SUM(Isplaceno) FROM DoprinosiRJ WHERE Doprinos = '000'").toMoney(), m("80"));
    }

    // A run without return items: the hook fills the return, and the same
    // call reads it.
    void fillsMissingReturn_data() { addEngineRows(); }
    void fillsMissingReturn()
    {
        QFETCH(Engine, engine);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        int pozvan = 0;
        recap::postaviPopuniIoppd([&](db::Connection &k, const QString &g, const QString &mj, qint32) {
            [&] {
                ++pozvan;
                QCOMPARE(g, QString("2024"));
                QCOMPARE(mj, QString("11"));
                upisiPovrat(k, "0");
            }();
            return false;
        });
        const auto ishod = recap::PopuniRekapitulaciju(c, run(), {}, {}, izIoppda());
        recap::postaviPopuniIoppd({});
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
        QCOMPARE(pozvan, 1);
        QCOMPARE(dop(c, "001", "101"), QString("300.00/3000.00"));
        // Without the hook and without items: the failure is told, amounts are 0.
        c.execute("DELETE FROM IOPPD");
        const auto bez = recap::PopuniRekapitulaciju(c, run(), {}, {}, izIoppda());
        QVERIFY(!bez.uspeh());
        QCOMPARE(dop(c, "001", "101"), QString("0.00/0.00"));
    }

    // With the return's own fill: the fixture's run (workers of statuses 1
    // to 4) has no return yet; the recapitulation fills it and books its
    // items, and each code's amount is the sum of its items.
    // A database made by an earlier version keeps the views it was given
    // then; one that counted a basis-97 worker's tax twice must not be used.
    void withTheReturnsFill_data()
    {
        addEngineColumn();
        QTest::addColumn<bool>("olderViews");
        for (Engine e : engines()) {
            newEngineRow("today's views", e) << false;
            newEngineRow("views of an earlier version", e) << true;
        }
    }
    void withTheReturnsFill()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, olderViews);
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        auto &c = db->conn();
        if (olderViews) {
            for (const QString &ime : {QStringLiteral("IOPPDRekapZbirno"), QStringLiteral("IOPPDRekapZbirnoK")}) {
                const auto *def = db::SchemaRegistry::global().view(ime);
                QVERIFY(def);
                QString staro = def->sqlFor(c.kind());
                QVERIFY(staro.contains("q.OsnovID = 97"));
                staro.replace("q.OsnovID = 97", "q.OsnovID = -1"); // the tax of every item counted
                if (db::Catalog(c).hasView(ime))
                    c.execute("DROP VIEW " + db::sql::name(ime));
                c.execute(QString("CREATE VIEW %1 AS %2").arg(db::sql::name(ime), staro));
            }
        }
        recap::postaviPopuniIoppd([](db::Connection &k, const QString &g, const QString &mj, qint32) {
            // The scale the fixture's lines were worked out with.
            returns::PravilaPopune p = returns::pravilaPrograma();
            p.porezOslobodjen = Money::fromUnits(700);
            p.porezGornjaGranica = Money::fromUnits(1000);
            p.porezStopa2 = Money::fromUnits(9);
            p.porezStopa3 = Money::fromUnits(15);
            return !returns::PopuniIOPPD(k, g, mj, false, kRun, p).procedurom;
        });
        const auto ishod = recap::PopuniRekapitulaciju(c, run(), {}, {}, izIoppda());
        recap::postaviPopuniIoppd({});
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
        QVERIFY(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ?", {kRun}).toInt() > 0);
        // Items of the bases booked under "001" (not newly employed): pension and tax.
        const QString izStavki = "SELECT SUM(i.%1) FROM IOPPD i INNER JOIN IOPPDOsnov b ON b.OsnovID = i.OsnovID "
                                 "WHERE i.Broj = ? AND b.KontirId = '001' AND i.Status <> 2";
        const Money pio = c.scalar("SELECT Iznos FROM Doprinosi WHERE Opstina = '001' AND Doprinos = '101'").toMoney();
        QVERIFY(pio > Money());
        QCOMPARE(pio, c.scalar(izStavki.arg("PIO"), {kRun}).toMoney());
        // The tax as the return is filed: a worker with a basis-97 item
        // (gross above 700) has his whole tax on it, booked under "297";
        // his regular-pay item's tax is not counted again under "001".
        QCOMPARE(c.scalar("SELECT Iznos FROM Doprinosi WHERE Opstina = '001' AND Doprinos = '001'").toMoney(),
                 c.scalar(izStavki.arg("Porez") + " AND i.Radnik NOT IN (SELECT Radnik FROM IOPPD WHERE OsnovID = 97)",
                          {kRun})
                     .toMoney());
        QVERIFY(c.scalar("SELECT Iznos FROM Doprinosi WHERE Opstina = '297' AND Doprinos = '001'").toMoney() > Money());
        // Over every booking code the tax is the tax the run withheld, once
        // (the newly employed's basis 42 carries none).
        QCOMPARE(c.scalar("SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '001'").toMoney(),
                 c.scalar("SELECT SUM(Porez) FROM Obracun WHERE Broj = ? AND Status <> 2", {kRun}).toMoney());
        QCOMPARE(c.scalar("SELECT Neto FROM Rekap WHERE Opstina = '001'").toMoney(),
                 c.scalar(izStavki.arg("Neto"), {kRun}).toMoney());
    }

    // The run lines carry no municipality: with rates under more than one
    // real municipality the run would be booked (and paid) once in each, so
    // the recapitulation from the lines stops before writing and names them.
    // The return books each item under its basis's code and goes on.
    void moreThanOneMunicipality_data() { obaNacina(); }
    void moreThanOneMunicipality()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, izPovrata);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        upisiPovrat(c, "0");
        c.execute("UPDATE Doprinosi SET Iznos = 99");
        const auto ishod = recap::PopuniRekapitulaciju(c, run(), {}, {}, izPovrata ? izIoppda() : izObracuna());
        if (izPovrata) {
            QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
            QCOMPARE(dop(c, "001", "101"), QString("300.00/3000.00"));
            return;
        }
        QVERIFY(ishod.prekinuto);
        QVERIFY2(ishod.upozorenje().contains(QStringLiteral("001, 018")), qPrintable(ishod.upozorenje()));
        // Nothing written: the amounts of before stand.
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Doprinosi WHERE Iznos <> 99").toInt(), 0LL);
    }

    // Every amount is stored to the cent and the parts of the sick-leave
    // split add up to the line's tax: the regular part takes the remainder.
    void splitToTheCent_data()
    {
        addEngineColumn();
        QTest::addColumn<QString>("porez");
        QTest::addColumn<double>("do60");
        QTest::addColumn<double>("od60");
        QTest::addColumn<double>("porodilje");
        for (Engine e : engines()) {
            newEngineRow("27.00, 8 + 8 of 184 hours", e) << QString("27") << 8.0 << 8.0 << 0.0;
            newEngineRow("27.00, 7 + 0 + 9 of 184 hours", e) << QString("27") << 7.0 << 0.0 << 9.0;
            newEngineRow("100.01, 1 + 1 + 1 of 184 hours", e) << QString("100.01") << 1.0 << 1.0 << 1.0;
        }
    }
    void splitToTheCent()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, porez);
        QFETCH(double, do60);
        QFETCH(double, od60);
        QFETCH(double, porodilje);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        samoOpstina(c, "018");
        c.execute("DELETE FROM Obracun WHERE Broj = ?", {kRun});
        c.execute("INSERT INTO Obracun (Broj, Radnik, Rj, Status, Bruto, Neto, Doprinosi, Porez, UplacenPorez, "
                  "BolovanjeDo60, BolovanjeOd60, Porodilje, BolovanjeDo60Sati, BolovanjeOd60Sati, PorodiljeSati, Fond, "
                  "RedovanRadSati) VALUES (?, '0001', '001', 1, 1000, 700, 105, ?, 0, 50, 50, 50, ?, ?, ?, 184, ?)",
                  {kRun, m(porez.toLatin1().constData()), do60, od60, porodilje, 184 - do60 - od60 - porodilje});
        const auto ishod = recap::PopuniRekapitulaciju(c, run(), {}, {}, izObracuna());
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
        auto rs = c.query("SELECT Opstina, Doprinos, Iznos, bOsnovica FROM Doprinosi");
        for (; !rs->eof(); rs->moveNext())
            for (const char *k : {"Iznos", "bOsnovica"}) {
                const Money v = rs->value(k).toMoney();
                QVERIFY2(v == v.round2(), qPrintable(QStringLiteral("%1 %2 %3 = %4").arg(rs->value(0).toString(),
                                                                                       rs->value(1).toString(),
                                                                                       QString::fromLatin1(k),
                                                                                       v.toPlainString())));
            }
        // The tax parts, each the line's tax x hours / fund to the cent, and
        // the regular part the rest.
        const Money ukupno = m(porez.toLatin1().constData());
        auto deo = [&](double sati) { return Money::fromDouble(ukupno.toDouble() * sati / 184.0).round2(); };
        QCOMPARE(c.scalar("SELECT Iznos FROM Doprinosi WHERE Opstina = '150' AND Doprinos = '001'").toMoney(), deo(do60));
        QCOMPARE(c.scalar("SELECT Iznos FROM Doprinosi WHERE Opstina = '160' AND Doprinos = '001'").toMoney(), deo(od60));
        QCOMPARE(c.scalar("SELECT Iznos FROM Doprinosi WHERE Opstina = '164' AND Doprinos = '001'").toMoney(),
                 deo(porodilje));
        QCOMPARE(c.scalar("SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '001'").toMoney(), ukupno);
    }

    // The return's items, each counted once: a basis-97 item repeats the
    // gross and net of the worker's scaled items and carries only the tax on
    // them; an item whose basis has no booking code is the employer's, booked
    // under the employer's municipality; a code without rates stops the
    // recapitulation before it writes, naming the basis.
    void returnItemsBookedOnce_data()
    {
        addEngineColumn();
        QTest::addColumn<QString>("kontir47");   // booking code of basis 47; "null" for none
        QTest::addColumn<bool>("prekinuto");
        for (Engine e : engines()) {
            newEngineRow("contract fee under the employer's code", e) << QString("001") << false;
            newEngineRow("contract fee without a booking code", e) << QString("null") << false;
            newEngineRow("contract fee under a code without rates", e) << QString("099") << true;
        }
    }
    void returnItemsBookedOnce()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, kontir47);
        QFETCH(bool, prekinuto);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        upisiPovrat(c, "0");
        c.execute("UPDATE IOPPDOsnov SET KontirId = ? WHERE OsnovID = 47",
                  {kontir47 == "null" ? Value::null() : Value(kontir47)});
        const Value z = c.scalar("SELECT MAX(ZaglavljeID) FROM IOPDobr");
        // Worker 0002 is above the limit: his basis-97 item repeats gross 2000
        // and net 1590 and carries the progressive tax 190 (his basis-1 item's
        // 200 counts no more). Worker 0005 has a contract fee: tax 75, pension 50.
        c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, PIO, Zdravstvo, "
                  "Nezaposleni, PPIO, PZdravstvo, PNezaposleni, PFondRada, Neto, Prirez, Broj, Status) "
                  "VALUES (?, '2024', '11', '0002', 97, 2000, 190, 0, 0, 0, 0, 0, 0, 0, 1590, 19, ?, 5)",
                  {z, kRun});
        c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, PIO, Zdravstvo, "
                  "Nezaposleni, PPIO, PZdravstvo, PNezaposleni, PFondRada, Neto, Prirez, Broj, Status) "
                  "VALUES (?, '2024', '11', '0005', 47, 500, 75, 50, 0, 0, 0, 0, 0, 0, 375, 7.5, ?, 5)",
                  {z, kRun});
        c.execute("UPDATE Doprinosi SET Iznos = 99");
        const auto ishod = recap::PopuniRekapitulaciju(c, run(), {}, {}, izIoppda());
        if (prekinuto) {
            QVERIFY(ishod.prekinuto);
            QVERIFY2(ishod.upozorenje().contains(QStringLiteral("47")), qPrintable(ishod.upozorenje()));
            QCOMPARE(c.scalar("SELECT COUNT(*) FROM Doprinosi WHERE Iznos <> 99").toInt(), 0LL);
            return;
        }
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
        // Sums of the items the test wrote, a basis-97 item's gross and net left out.
        const Money bruto = m("1000") + m("2000") + m("800") + m("600") + m("500");
        const Money neto = m("845") + m("1590") + m("686") + m("517") + m("375");
        // 0002's basis-1 tax not again, and the 20 his line records as paid
        // before taken off his basis-97 tax.
        const Money porez = m("50") + m("190") - m("20") + m("30") + m("20") + m("75");
        QCOMPARE(c.scalar("SELECT SUM(Bruto) FROM Rekap").toMoney(), bruto);
        QCOMPARE(c.scalar("SELECT SUM(Neto) FROM Rekap").toMoney(), neto);
        QCOMPARE(c.scalar("SELECT SUM(Porez) FROM Rekap").toMoney(), porez);
        QCOMPARE(c.scalar("SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '001'").toMoney(), porez);
        QCOMPARE(c.scalar("SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '101'").toMoney(),
                 m("100") + m("200") + m("80") + m("60") + m("50"));
        // The contract fee's tax under the employer's municipality "001": 50 + 75.
        QCOMPARE(c.scalar("SELECT Iznos FROM Doprinosi WHERE Opstina = '001' AND Doprinos = '001'").toMoney(), m("125"));
    }

    // By unit from the lines: a unit code with an apostrophe, the run's lines
    // without a unit go to "000".
    void byUnitFromLines_data() { addEngineRows(); }
    void byUnitFromLines()
    {
        QFETCH(Engine, engine);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        samoOpstina(c, "018");
        const auto ishod = recap::PopuniRekapitulacijuRJ(c, run(), izObracuna());
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
        QCOMPARE(rows(c, "SELECT Rj FROM Obracun WHERE Broj = ? AND Radnik IN ('0005', '0006') ORDER BY Radnik", {kRun}),
                 QString("000 000"));
        auto red = [&](const char *rj, const char *op, const char *d) {
            return redRj(c, "Iznos, bOsnovica, Neto, Isplaceno", rj, op, d);
        };
        // Unit 001: status 1 gross 1000 (100 sick), tax 50; status 3 gross 1500 (300 sick), tax 150.
        QCOMPARE(red("001", "018", "000"), QString("0.00/0.00/1800.00/0.00"));
        QCOMPARE(red("001", "001", "000"), QString(""));   // the net once, under the one municipality
        QCOMPARE(red("001", "018", "001"), QString("50.00/900.00/0.00/0.00"));
        QCOMPARE(red("001", "018", "507"), QString("7.50/50.00/0.00/0.00"));
        QCOMPARE(red("001", "018", "101"), QString("90.00/900.00/0.00/0.00"));
        QCOMPARE(red("001", "150", "101"), QString("10.00/100.00/0.00/0.00"));
        QCOMPARE(red("001", "160", "101"), QString("30.00/300.00/0.00/0.00"));
        QCOMPARE(red("001", "180", "101"), QString("120.00/1200.00/0.00/0.00"));
        QCOMPARE(red("001", "180", "001"), QString("150.00/1200.00/0.00/0.00"));
        // Unit 0'2: status 1 gross 2000 (400 maternity), tax 200 less 20 paid; status 2 with travel.
        QCOMPARE(red("0'2", "018", "000"), QString("0.00/0.00/2140.00/40.00"));
        QCOMPARE(red("0'2", "018", "001"), QString("180.00/1600.00/0.00/0.00"));
        QCOMPARE(red("0'2", "164", "101"), QString("40.00/400.00/0.00/0.00"));
        QCOMPARE(red("0'2", "170", "101"), QString("80.00/800.00/0.00/0.00"));
        QCOMPARE(red("0'2", "172", "001"), QString("30.00/50.00/0.00/0.00"));
        QCOMPARE(red("0'2", "172", "101"), QString("5.00/50.00/0.00/0.00"));
        QCOMPARE(red("0'2", "172", "507"), QString("3.90/30.00/0.00/0.00"));   // 13 % of their tax
        // Unit 000: only statuses 5 and 0; a net row of 0 and zero rows.
        QCOMPARE(red("000", "018", "000"), QString("0.00/0.00/0.00/0.00"));
        QCOMPARE(red("000", "018", "101"), QString("0.00/0.00/0.00/0.00"));
        // Six workers owe no disabled-persons fund: no unit has its row.
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM DoprinosiRJ WHERE Doprinos = '506'").toInt(), 0LL);
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM RekapRj").toInt(), 0LL);
        // Ten more: the fund once, at the company-wide amount (5 % of 766),
        // in the first unit when the run has no unit "100".
        dodajRadnike(c, kRun, 10, "0'2");
        QVERIFY(recap::PopuniRekapitulacijuRJ(c, run(), izObracuna()).uspeh());
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM DoprinosiRJ WHERE Doprinos = '506'").toInt(), 1LL);
        QCOMPARE(red("0'2", "018", "506"), QString("38.30/766.00/0.00/0.00"));
        // Unit "100", when the run has it, gets the disabled-persons row.
        c.execute("UPDATE Obracun SET Rj = '100' WHERE Broj = ? AND Radnik = '0001'", {kRun});
        QVERIFY(recap::PopuniRekapitulacijuRJ(c, run(), izObracuna()).uspeh());
        QCOMPARE(red("100", "018", "506"), QString("38.30/766.00/0.00/0.00"));
        QCOMPARE(red("0'2", "018", "506"), QString(""));
    }

    // The recapitulation by unit of one run names the unit of that run's
    // lines only: an older, closed run whose lines have no unit is left as it
    // was closed, row for row, and no statement reads every run's lines. The
    // run's own lines without a unit are still recapitulated, and stored, as
    // unit "000"; from the lines, each unit's net and tax are those of its
    // lines (worked out here from the lines before the recapitulation).
    void byUnitLeavesOtherRunsAlone_data() { obaNacina(); }
    void byUnitLeavesOtherRunsAlone()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, izPovrata);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        // From the return every item is booked under its basis's code, "001" among them.
        if (izPovrata)
            upisiPovrat(c, "12.34");
        else
            samoOpstina(c, "018");
        constexpr int zakljucen = PayrollFixture::closedRun;
        c.execute("UPDATE Obracun SET Rj = NULL WHERE Broj = ? AND Radnik = '0001'", {zakljucen});
        c.execute("UPDATE Obracun SET Rj = '  ' WHERE Broj = ? AND Radnik = '0002'", {zakljucen});
        c.execute("UPDATE Obracun SET Rj = NULL WHERE Broj = ? AND Radnik = '0001'", {kRun});
        // Many lines in the older run, of workers the run does not have:
        // never read for this run's units.
        constexpr int starihLinija = 400;
        db::inTransaction(c, [&] {
            for (int i = 0; i < starihLinija; ++i)
                c.execute("INSERT INTO Obracun (Broj, Radnik, Rj, Status, Bruto, Neto) VALUES (?, ?, '001', 1, 100, 80)",
                          {zakljucen, QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'))});
        });
        // As a database the program opened: closed runs refused to writers.
        core::zastitiZakljuceneObracune(c);

        // Each unit's net (statuses 1 to 3) and tax owed (status 1), from the run's lines.
        struct Ocekivano {
            Money neto, porez;
        };
        QMap<QString, Ocekivano> ocekivano;
        for (auto rs = c.query("SELECT Rj, Status, Neto, Porez, UplacenPorez FROM Obracun WHERE Broj = ?", {kRun});
             !rs->eof(); rs->moveNext()) {
            const QString rj = rs->value(0).isNullOrEmpty() ? QString() : rs->value(0).toString().trimmed();
            Ocekivano &o = ocekivano[rj.isEmpty() ? QStringLiteral("000") : rj];
            const int status = rs->value(1).isNullOrEmpty() ? 0 : int(rs->value(1).toInt());
            if (status >= 1 && status <= 3)
                o.neto += rs->value(2).toMoney();
            if (status == 1)
                o.porez += rs->value(3).toMoney() - rs->value(4).toMoney();
        }
        QCOMPARE(ocekivano.value("000").neto, m("700"));   // the unitless line of status 1 is there

        const QString stariRedovi = rows(c, "SELECT * FROM Obracun WHERE Broj = ? ORDER BY Radnik", {zakljucen});
        QVERIFY(stariRedovi.contains(QLatin1String("null")));
        if (engine == Engine::Postgres)
            c.execute("ANALYZE");
        auto procitanoLinija = [&] {
            return CitanjeTabela::brojilo(c, QStringLiteral("SELECT COALESCE(seq_tup_read, 0) + COALESCE(idx_tup_fetch, 0) "
                                                            "FROM pg_stat_user_tables WHERE relname = 'obracun'"));
        };
        const qint64 linijaPre = engine == Engine::Postgres ? procitanoLinija() : 0;
        std::optional<CitanjeTabela> citanje(std::in_place, c, kStavkeILinije, QString::fromLatin1(kProcitaneStavke));
        const auto ishod = recap::PopuniRekapitulacijuRJ(c, run(), izPovrata ? izIoppda() : izObracuna());
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
        if (engine == Engine::Sqlite) {
            const QStringList cele = citanje->celaTabela();
            QVERIFY2(cele.isEmpty(), qPrintable(cele.join('\n')));
        }
        citanje.reset();
        if (engine == Engine::Postgres) {
            const qint64 procitano = procitanoLinija() - linijaPre;
            QVERIFY2(procitano < starihLinija, qPrintable(QString::number(procitano)));
        }

        QCOMPARE(rows(c, "SELECT * FROM Obracun WHERE Broj = ? ORDER BY Radnik", {zakljucen}), stariRedovi);
        QCOMPARE(rows(c, "SELECT Rj FROM Obracun WHERE Broj = ? AND Radnik IN ('0001', '0005', '0006') ORDER BY Radnik",
                      {kRun}),
                 QString("000 000 000"));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM DoprinosiRJ WHERE RJ = '000' AND Doprinos = '000'").toInt(), 1LL);
        if (izPovrata)
            return;
        for (auto it = ocekivano.cbegin(); it != ocekivano.cend(); ++it) {
            const QByteArray rj = it.key().toUtf8();
            QCOMPARE(redRj(c, "Neto", rj.constData(), "018", "000"), it->neto.format());
            QCOMPARE(redRj(c, "Iznos", rj.constData(), "018", "001"),
                     it->porez > Money() ? it->porez.format() : QString());
        }
    }

    // A correction of the month takes tax back in a unit of its own: the
    // unit's tax and surtax are below zero, and still booked, so that the
    // units of each code add up to the company-wide row the journal credits.
    void byUnitBooksNegativeAmounts_data() { obaNacina(); }
    void byUnitBooksNegativeAmounts()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, izPovrata);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        if (izPovrata) {
            upisiPovrat(c, "12.34");
            c.execute("UPDATE IOPPD SET Porez = -40 WHERE Radnik = '0001'");
        } else {
            samoOpstina(c, "018");
            c.execute("UPDATE Obracun SET Porez = -40, UplacenPorez = 0 WHERE Broj = ? AND Radnik = '0001'", {kRun});
        }
        c.execute("UPDATE Obracun SET Rj = '009' WHERE Broj = ? AND Radnik = '0001'", {kRun});
        const auto ishod = recap::PopuniRekapitulacijuRJ(c, run(), izPovrata ? izIoppda() : izObracuna());
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
        const QString opstina = izPovrata ? QStringLiteral("001") : QStringLiteral("018");
        // The unit's own rows: the tax taken back and its surtax (the code's
        // rate on it: a whole number of cents here).
        const Money stopa = iznos(c.scalar("SELECT Stopa FROM Doprinosi WHERE Opstina = ? AND Doprinos = '507'",
                                           {opstina == QLatin1String("001") ? QStringLiteral("001") : QStringLiteral("018")}));
        QVERIFY(stopa > Money());
        const Money porez = iznos(c.scalar("SELECT Iznos FROM DoprinosiRJ WHERE RJ = '009' AND Opstina = ? AND "
                                           "Doprinos = '001'",
                                           {opstina}));
        QCOMPARE(porez, Money::fromUnits(-40));
        QCOMPARE(iznos(c.scalar("SELECT Iznos FROM DoprinosiRJ WHERE RJ = '009' AND Opstina = ? AND Doprinos = '507'",
                                {opstina})),
                 Money::fromRaw(-40 * stopa.raw() / 100));
        // Each code's units together: its company-wide rows. (From the lines
        // the surtax of the sick and maternity parts of the tax stands under
        // their own codes at their own rates company-wide, which the units
        // do not split: the tax's code alone there.)
        for (const char *d : {"001", "507"}) {
            if (!izPovrata && qstrcmp(d, "507") == 0)
                continue;
            const QString dop = QString::fromLatin1(d);
            QCOMPARE(iznos(c.scalar("SELECT SUM(Iznos) FROM DoprinosiRJ WHERE Doprinos = ?", {dop})),
                     iznos(c.scalar("SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = ?", {dop})));
        }
    }

    // By unit from the return: the unit is the worker's line's; two rows of
    // one unit and code add up.
    void byUnitFromReturn_data() { addEngineRows(); }
    void byUnitFromReturn()
    {
        QFETCH(Engine, engine);
        auto db = pripremi(engine);
        if (!db)
            return;
        auto &c = db->conn();
        upisiPovrat(c, "12.34");
        c.execute("UPDATE Obracun SET Rj = '001' WHERE Broj = ? AND Radnik = '0002'", {kRun});
        const auto ishod = recap::PopuniRekapitulacijuRJ(c, run(), izIoppda());
        QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
        auto red = [&](const char *rj, const char *op, const char *d) {
            return redRj(c, "Iznos, bOsnovica, Neto", rj, op, d);
        };
        // Workers 0001 (status 1) and 0002 (status 5) of unit 001 under "001".
        QCOMPARE(red("001", "001", "000"), QString("0.00/0.00/2435.00"));
        QCOMPARE(red("001", "001", "101"), QString("300.00/3000.00/0.00"));
        // Less the 20 worker 0002's line records as paid before.
        QCOMPARE(red("001", "001", "001"), QString("230.00/3000.00/0.00"));
        QCOMPARE(red("001", "001", "507"), QString("29.90/230.00/0.00"));
        QCOMPARE(red("001", "001", "204"), QString("6.00/3000.00/0.00"));
        QCOMPARE(red("0'2", "170", "101"), QString("80.00/800.00/0.00"));
        QCOMPARE(red("001", "172", "101"), QString("60.00/600.00/0.00"));
        QCOMPARE(red("001", "001", "102"), QString(""));              // nothing owed: no row
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM DoprinosiRJ WHERE Doprinos = '006'").toInt(), 0LL);
    }
};

QTEST_MAIN(TstRecapitulation)
#include "tst_recapitulation.moc"
