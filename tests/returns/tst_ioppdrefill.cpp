// The close fills a run's return again (its items are in the return): on
// both engines, the program started as a new user starts it. Two runs of one
// month and an item typed by hand in the return; the first run closed
// unchanged, reopened, one of its lines changed (a line corrected, a
// worker's line taken out, a worker's line put in) and closed again. The
// close leaves the other workers' items as they were (every column), the
// changed worker's regular pay as his line has it (with its tax's surtax,
// booking code and period), each worker's one basis-97 item over the
// month's scaled gross with the scale's tax worked out here, the other
// run's items and the typed item as they were to the key, the other run's
// regular pay as its lines have it (the close brings that later payout's
// lines in step with the corrected run: what it left of the month's meal,
// the tax withheld before), and a run closed unchanged writes nothing into
// the return.
//
// What is written into the return is observed by a trigger the test adds
// to IOPPD, counting the rows each statement inserts, changes or deletes.
// On PostgreSQL the server's statistics of the return, from which it plans
// what reads the items next (the close's recapitulation, the orders), count
// every item after each fill and after the close that took items out or
// put them in; the server's own background analysis is turned off for the
// table, so that only what the program gathers counts.
// The worker's line taken out and put back is written straight into the
// run's lines (the reopened run allows it), as the window's grid would.

#include "Amounts.h"
#include "ProgramStart.h"
#include "Registar.h"
#include "RunWindowDriver.h"
#include "TestDb.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "forms_monthly/FormsState.h"
#include "mainwin/MainWindow.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "registry/RegistryState.h"
#include "reports/ReportsState.h"
#include "ZakljucenjeMjeseca.h"
#include "returns/IoppdFill.h"

#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;

namespace {

using test::redovi;

using test::naObracun;

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("11");
const QString kIspravljen = QStringLiteral("0001");   // regular pay, a line corrected
const QString kIznad = QStringLiteral("0002");        // above the progressive limit
const QString kMijenja = QStringLiteral("0004");      // the worker whose line goes or comes

enum class Izmjena { Nista, Ispravka, Uklonjen, Dodat, Stavke };


// Every column of the month's items but their numbers, in the order of their key.
QString sadrzaj(db::Connection &c)
{
    return redovi(c, "SELECT ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, PIB, PrezimeIIme, PeriodDo, PeriodOd, "
                     "Bruto, Porez, PIO, Zdravstvo, Nezaposleni, PPIO, PZdravstvo, PNezaposleni, PFondRada, "
                     "BrutoKrizni, PorezKrizni, Neto, Prirez, Broj, Status, izvor, DatumIsplate, PorezObr, KontirId "
                     "FROM IOPPD WHERE Godina = ? AND Mjesec = ? ORDER BY ZaglavljeID, Radnik, OsnovID, Broj",
                  {kGodina, kMesec});
}

// The observer: a count of the item rows written, kept in a table of the test's own.
void brojiUpise(db::Connection &c)
{
    c.execute("CREATE TABLE ProbaUpisi (n INTEGER NOT NULL)");
    c.execute("INSERT INTO ProbaUpisi (n) VALUES (0)");
    if (c.kind() == db::Kind::Server) {
        c.execute("CREATE FUNCTION proba_broji() RETURNS trigger LANGUAGE plpgsql AS "
                  "'BEGIN UPDATE ProbaUpisi SET n = n + 1; RETURN NULL; END'");
        c.execute("CREATE TRIGGER proba_upisi AFTER INSERT OR UPDATE OR DELETE ON IOPPD FOR EACH ROW "
                  "EXECUTE FUNCTION proba_broji()");
        return;
    }
    for (const char *dog : {"INSERT", "UPDATE", "DELETE"})
        c.execute(QStringLiteral("CREATE TRIGGER proba_%1 AFTER %1 ON IOPPD BEGIN UPDATE ProbaUpisi SET n = n + 1; END")
                      .arg(QLatin1String(dog)));
}
int upisi(db::Connection &c) { return c.scalar("SELECT n FROM ProbaUpisi").toInt(); }
void ponistiBroj(db::Connection &c) { c.execute("UPDATE ProbaUpisi SET n = 0"); }

// Every column of the month's items of every worker but `radnik`.
QString sadrzajOstalih(db::Connection &c, const QString &radnik)
{
    return redovi(c, "SELECT ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, PIB, PrezimeIIme, PeriodDo, PeriodOd, "
                     "Bruto, Porez, PIO, Zdravstvo, Nezaposleni, PPIO, PZdravstvo, PNezaposleni, PFondRada, "
                     "BrutoKrizni, PorezKrizni, Neto, Prirez, Broj, Status, izvor, DatumIsplate, PorezObr, KontirId "
                     "FROM IOPPD WHERE Godina = ? AND Mjesec = ? AND Radnik <> ? "
                     "ORDER BY ZaglavljeID, Radnik, OsnovID, Broj",
                  {kGodina, kMesec, radnik});
}

} // namespace

class TstIoppdRefill : public QObject {
    Q_OBJECT
private:
    QStringList m_poruke;

private Q_SLOTS:
    void init() { test::posmatrajZakljucenje(m_poruke); }
    void cleanup() { test::zavrsiZakljucenje(); }

    void closeRefillsOnlyWhatDiffers_data()
    {
        test::addEngineColumn();
        QTest::addColumn<int>("izmjena");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("nothing changed", e) << int(Izmjena::Nista);
            test::newEngineRow("a line corrected", e) << int(Izmjena::Ispravka);
            test::newEngineRow("a worker's line taken out", e) << int(Izmjena::Uklonjen);
            test::newEngineRow("a worker's line put in", e) << int(Izmjena::Dodat);
            test::newEngineRow("items changed in the return, the lines not", e) << int(Izmjena::Stavke);
        }
    }
    void closeRefillsOnlyWhatDiffers();
};

void TstIoppdRefill::closeRefillsOnlyWhatDiffers()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, izmjena);
    const Izmjena sta = Izmjena(izmjena);
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine, {{"0001", 1, Money::fromUnits(1200)}, {"0002", 1, Money::fromUnits(3000)},
                                        {"0003", 3, Money::fromUnits(1500)}, {"0004", 1, Money::fromUnits(900)}}))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    core::opcije().bRekapitulacijaIzIOPPDa = true;
    const int fond = test::fondSati(kGodina.toInt(), kMesec.toInt());

    auto napravi = [&]() -> int {
        DialogScript::start();
        DialogScript::answer(core::Odgovor::No, 5);   // statutory rate changes, when offered
        w.NoviObracun();
        if (!test::upisiMesecIPeriod(w, kGodina, kMesec) || !test::upisiUZaglavlje(w, 8, QString::number(fond)) ||
            !test::upisiUZaglavlje(w, 9, QString::number(fond)) || !test::upisiUZaglavlje(w, 4, QStringLiteral("250")) ||
            !test::upisiMesecIsplate(w, kGodina, kMesec))
            return -1;
        w.NoviObracun();
        return w.broj;
    };
    if (engine == test::Engine::Postgres)
        c.execute("ALTER TABLE IOPPD SET (autovacuum_enabled = off)");
    // The items the server's statistics count, beside the items there are.
    auto poStatistici = [&]() -> QString {
        if (engine != test::Engine::Postgres)
            return {};
        const qint64 zna = c.scalar("SELECT CAST(reltuples AS BIGINT) FROM pg_class WHERE relname = 'ioppd'").toInt();
        const qint64 ima = c.scalar("SELECT COUNT(*) FROM IOPPD").toInt();
        return zna == ima ? QString() : QStringLiteral("the statistics count %1 items of %2").arg(zna).arg(ima);
    };
    auto popuni = [&](int broj) {
        return returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma());
    };
    auto zakljuci = [&](int broj) { return test::zakljuciIliOtvori(w, broj, true); };

    // Run 1, and the line of the worker who comes later kept aside.
    const int r1 = napravi();
    QVERIFY(r1 > 0);
    c.execute(QStringLiteral("CREATE TABLE ProbaLinija AS SELECT * FROM Obracun WHERE Broj = %1 AND Radnik = '%2'")
                  .arg(r1)
                  .arg(kMijenja));
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM ProbaLinija").toInt(), 1LL);
    if (sta == Izmjena::Dodat)
        c.execute("DELETE FROM Obracun WHERE Broj = ? AND Radnik = ?", {r1, kMijenja});
    const auto p1 = popuni(r1);
    QVERIFY(p1.zaglavlje > 0);
    QVERIFY2(poStatistici().isEmpty(), qPrintable(poStatistici()));
    // Run 2 of the same month, its items in the same return.
    const int r2 = napravi();
    QVERIFY(r2 > r1);
    QCOMPARE(popuni(r2).zaglavlje, p1.zaglavlje);
    QVERIFY2(poStatistici().isEmpty(), qPrintable(poStatistici()));
    // An item typed by hand.
    c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, PIB, PrezimeIIme, Status, izvor, "
              "Bruto, Porez, Neto) SELECT ?, ?, ?, r.Radnik, 47, r.JMBG, r.Prezime || ' ' || r.Ime, 1, 'unos', 400, "
              "36, 364 FROM Radnik r WHERE r.Radnik = ?",
              {p1.zaglavlje, kGodina, kMesec, kIznad});
    const QString sa = QStringLiteral("SELECT StavkaID, Radnik, OsnovID, Broj, KontirId "
                                      "FROM IOPPD WHERE (Broj IS NULL OR Broj <> ?) AND OsnovID <> 97 "
                                      "ORDER BY StavkaID");
    const QString rucna = QStringLiteral("SELECT StavkaID, Bruto, Porez, Neto, PorezObr FROM IOPPD WHERE Broj IS NULL "
                                         "ORDER BY StavkaID");

    // Closed as filled. (The refill's passes over the whole header may still
    // complete the other run's and the typed item: a code, the tax of the
    // other run's basis-97 items on their own scale.)
    QVERIFY(zakljuci(r1));
    const QString ostali = redovi(c, sa, {r1}), rucnaPrije = redovi(c, rucna, {});
    QVERIFY(ostali.count(QLatin1Char('\n')) >= 4);   // run 2's four workers and the typed item
    brojiUpise(c);

    // Reopened (asked first) and changed.
    QVERIFY(naObracun(w, r1));
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    w.ZakljuciObracun();
    QCOMPARE(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {r1}).toInt(), 0LL);
    const QString prije = sadrzaj(c);
    const QString mijenja = sta == Izmjena::Ispravka                          ? kIspravljen
                            : sta == Izmjena::Nista || sta == Izmjena::Stavke ? QString()
                                                                              : kMijenja;
    const QString ostaliPrije = sadrzajOstalih(c, mijenja);
    const int radnikaPrije = c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ? AND Radnik = ? AND OsnovID <> 97",
                                      {r1, kMijenja}).toInt();
    const bool ima97Prije = c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Radnik = ? AND OsnovID = 97", {kMijenja}).toInt() > 0;
    switch (sta) {
    case Izmjena::Nista:
        break;
    case Izmjena::Ispravka:
        QVERIFY(test::upisiUGrid(w, kIspravljen, QStringLiteral("RedovanRadSati"), fond - 16));
        break;
    case Izmjena::Uklonjen:
        c.execute("DELETE FROM Obracun WHERE Broj = ? AND Radnik = ?", {r1, kMijenja});
        break;
    case Izmjena::Dodat:
        c.execute("INSERT INTO Obracun SELECT * FROM ProbaLinija");
        break;
    case Izmjena::Stavke:
        // Written into the return behind the fill's back: one item's surtax
        // changed, another's booking code emptied. The lines did not change.
        c.execute("UPDATE IOPPD SET Prirez = Prirez + 1 WHERE Broj = ? AND Radnik = ? AND OsnovID = 1", {r1, kIspravljen});
        c.execute("UPDATE IOPPD SET KontirId = NULL WHERE Broj = ? AND Radnik = ? AND OsnovID = 1", {r1, kMijenja});
        break;
    }
    ponistiBroj(c);
    QVERIFY(zakljuci(r1));
    if (sta == Izmjena::Uklonjen || sta == Izmjena::Dodat)
        QVERIFY2(poStatistici().isEmpty(), qPrintable(poStatistici()));

    // The other workers' items as they were, every column.
    QCOMPARE(sadrzajOstalih(c, mijenja), ostaliPrije);
    // Each worker's one basis-97 item: the month's scaled gross (his regular
    // pay of both runs, as the lines have it) and the scale's tax on it.
    const Money stopaPrireza = test::iznos(c, "SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos = '507' AND Opstina < '100'");
    for (auto rs = c.query("SELECT Radnik, SUM(Bruto) FROM Obracun WHERE Broj IN (?, ?) AND Status = 1 GROUP BY Radnik "
                           "ORDER BY Radnik", {r1, r2});
         !rs->eof(); rs->moveNext()) {
        const QString radnik = rs->value(0).toString();
        const Money bruto = rs->value(1).toMoney();
        const QString ko = QStringLiteral("worker %1").arg(radnik);
        const int n = c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Radnik = ? AND OsnovID = 97", {radnik}).toInt();
        QVERIFY2(n == (bruto > Money::fromUnits(700) ? 1 : 0), qPrintable(ko));
        if (n == 0)
            continue;
        QCOMPARE(test::iznos(c, "SELECT Bruto FROM IOPPD WHERE Radnik = ? AND OsnovID = 97", {radnik}), bruto);
        QCOMPARE(test::iznos(c, "SELECT Porez FROM IOPPD WHERE Radnik = ? AND OsnovID = 97", {radnik}),
                 test::porezPoSkali(c, bruto));
    }
    // The run's items as the fill makes them: the surtax their tax's, the
    // tax kept as worked out, the basis's booking code and the run's period.
    QCOMPARE(redovi(c, "SELECT i.Radnik, i.OsnovID FROM IOPPD i INNER JOIN Obracun0 o ON o.Broj = i.Broj "
                       "LEFT JOIN IOPPDOsnov b ON b.OsnovID = i.OsnovID WHERE i.Broj = ? AND i.OsnovID <> 97 AND "
                       "(i.PeriodOd <> o.Od OR i.PeriodDo <> o.\"Do\" OR i.KontirId IS DISTINCT FROM b.KontirId OR "
                       "i.izvor <> 'obracun' OR (i.Porez <> 0 AND i.PorezObr IS DISTINCT FROM i.Porez))",
                       {r1}),
             QString());
    for (auto rs = c.query("SELECT Radnik, OsnovID, Porez, Prirez FROM IOPPD WHERE Broj = ?", {r1}); !rs->eof();
         rs->moveNext())
        QCOMPARE(rs->value(3).isNullOrEmpty() ? Money() : rs->value(3).toMoney(),
                 test::procenat(rs->value(2).isNullOrEmpty() ? Money() : rs->value(2).toMoney(), stopaPrireza));
    // The other run's items and the typed item, to their numbers; the typed
    // item's amounts as typed.
    QCOMPARE(redovi(c, sa, {r1}), ostali);
    QCOMPARE(redovi(c, rucna, {}), rucnaPrije);
    // Regular pay of each worker of both runs as his line has it.
    auto poRunovima = [&](const char *sql) {
        return redovi(c, QString::fromLatin1(sql), {r1}) + QLatin1Char('\n') + redovi(c, QString::fromLatin1(sql), {r2});
    };
    const QString izLinija = poRunovima(
        "SELECT Radnik, Bruto, Porez - COALESCE(Porez2, 0), PIOIznos, ZdravstvoIznos, NezaposleniIznos, Neto FROM "
        "Obracun WHERE Broj = ? AND Bruto <> 0 ORDER BY Radnik");
    const QString izStavki = poRunovima(
        "SELECT Radnik, Bruto, Porez, PIO, Zdravstvo, Nezaposleni, Neto FROM IOPPD WHERE Broj = ? AND OsnovID = 1 "
        "ORDER BY Radnik");
    auto iznosi = [](const QString &t) {
        QStringList out;
        for (const QString &red : t.split(QLatin1Char('\n'))) {
            QStringList p = red.split(QLatin1Char('|'));
            for (int i = 1; i < p.size(); ++i)
                p[i] = Money::parse(p[i], QLocale::c()).value_or(Money()).round2().toPlainString();
            out << p.join(QLatin1Char('|'));
        }
        return out.join(QLatin1Char('\n'));
    };
    QCOMPARE(iznosi(izStavki), iznosi(izLinija));
    const int saRadnikom = c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ? AND Radnik = ? AND OsnovID <> 97",
                                    {r1, kMijenja}).toInt();
    // The worker's basis-97 item of the month follows his month's gross.
    const int s97 = ima97Prije ? 1 : 0;
    // Run 2 is the month's later payout: the close brought its line of the
    // changed worker in step (the meal the corrected run left, the tax it
    // withheld), so its refill writes his regular pay item there and his
    // basis-97 item once more (the first run's refill summed run 2's item
    // before it followed).
    auto uDrugom = [&](const QString &radnik) {
        return int(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ? AND Radnik = ? AND OsnovID <> 97",
                            {r2, radnik}).toInt()) + 1;
    };
    switch (sta) {
    case Izmjena::Nista:
        QCOMPARE(sadrzaj(c), prije);
        QCOMPARE(upisi(c), 0);
        break;
    case Izmjena::Stavke:
        // The fill's values back in both items, and only those two written.
        QCOMPARE(sadrzaj(c), prije);
        QCOMPARE(upisi(c), 2);
        break;
    case Izmjena::Ispravka:
        QVERIFY(sadrzaj(c) != prije);
        // Only the corrected worker's items are written.
        QCOMPARE(upisi(c),
                 c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ? AND Radnik = ?", {r1, kIspravljen}).toInt()
                     + uDrugom(kIspravljen));
        break;
    case Izmjena::Uklonjen:
        QCOMPARE(saRadnikom, 0);
        QVERIFY(radnikaPrije > 0);
        QCOMPARE(upisi(c), radnikaPrije + s97 + uDrugom(kMijenja));   // only the worker's items deleted
        break;
    case Izmjena::Dodat:
        QCOMPARE(radnikaPrije, 0);
        QVERIFY(saRadnikom > 0);
        QCOMPARE(upisi(c), saRadnikom + s97 + uDrugom(kMijenja));   // only the worker's items inserted
        break;
    }
}

QTEST_MAIN(TstIoppdRefill)
#include "tst_ioppdrefill.moc"
