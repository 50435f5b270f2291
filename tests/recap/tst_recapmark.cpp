// A recapitulation asked for again (the recapitulation shown, then the
// payment orders) is given as the last one left it only while nothing it
// reads or writes changed; anything changed since, here or at another
// workstation, makes it build again. Both engines, the program started as a
// new user starts it, a run of four workers and its return filled through
// the program. On an embedded file what this workstation wrote since is
// told by the tables written; a commit of another workstation builds anew.
//
// Whether a call built is read from its outcome (`ponovljena`); what the
// tables hold after each change is checked against the change the test
// made, the run lines and the return's items. The other workstation is a
// second process of this test (started with --drugo-mjesto).

#include "Amounts.h"
#include "DrugoRadnoMjesto.h"
#include "PlanoviServera.h"
#include "ProgramStart.h"
#include "Registar.h"
#include "RunWindowDriver.h"
#include "TestDb.h"
#include "ZakljucenjeMjeseca.h"

#include "core/CoreState.h"
#include "core/Options.h"
#include "mainwin/MainWindow.h"
#include "payorders/VirmaniObracuna.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/RowMark.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "recap/RecapState.h"
#include "recap/RekapOtisak.h"
#include "recap/Rekapitulacija.h"
#include "returns/IoppdFill.h"

#include <QProcess>
#include <QThread>

#include <memory>
#include <QtTest>

using namespace kovra;
using kovra::Money;

namespace {

using test::redovi;

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("11");
const QString kRadnik = QStringLiteral("0001");

enum class Izmjena {
    Nista,          // nothing
    Stavka,         // the tax of a worker's month in the return
    Sindikat,       // a line's union dues
    IstaVrijednost, // a line written again as it was
    Stopa,          // a rate of a code the recapitulation books at its rate
    Rekap,          // the recapitulation's table emptied by someone
    Iznos,          // an amount of the contributions' table overwritten
    Opcije,         // the recapitulation's settings
    Isplata,        // a recapitulation of the payment month in between
    DrugoMjesto,    // the return's item changed at another workstation
    Zaglavlje,      // the disabled-persons amount the return's header declares
    Osnov,          // the booking code of a payment basis
    DrugiMjesec,    // a line of another month's run paid in the same month
    StareStope,     // the run marked as computed on rates changed since
    Virmani,        // the payment orders printed in between (tables it does not read)
    RucnaStavka,    // an item typed by hand into the return's header (of no run)
};

Money uCentima(db::Connection &c, const QString &sql, const db::Params &p = {})
{
    return test::iznos(c, sql, p).round2();
}

// Every rate, amount and base of the contributions' table.
const QString kSviDoprinosi =
    QStringLiteral("SELECT Opstina, Doprinos, Stopa, Iznos, bOsnovica FROM Doprinosi ORDER BY Opstina, Doprinos");

const QString kPorez97 = QStringLiteral("SELECT Porez FROM IOPPD WHERE Broj = ? AND Radnik = ? AND OsnovID = 97");

// The other workstation adds 10.00 to worker 0001's basis-97 tax and
// commits ("ispravi"); or ("drzi") does so holding the month's monthly form
// too, which the close writes after its recapitulation, and commits a
// moment later; or saves 7.00 more union dues on worker 0001's line
// ("linija"); or types an item of no run into the run's return header
// ("rucna": 400.00 gross, 36.00 tax, 364.00 net, a basis without a scale);
// or gives the employer's municipality a rate of 1 % for the union's own
// code ("stopa").
int drugoMjesto(const QString &sta, const QString &veza, const QString &broj)
{
    auto c = std::make_unique<db::Connection>();
    c->open(veza);
    if (sta == QLatin1String("linija") || sta == QLatin1String("rucna") || sta == QLatin1String("stopa")) {
        if (sta == QLatin1String("stopa"))
            c->execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, Osnovica, bOsnovica, Iznos) "
                       "VALUES ('018', '800', 1, 'BRUTO2', 0, 0)");
        else if (sta == QLatin1String("linija"))
            c->execute("UPDATE Obracun SET Sindikat = COALESCE(Sindikat, 0) + 7 WHERE Broj = ? AND Radnik = ?",
                       {broj.toInt(), kRadnik});
        else
            c->execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, PIB, PrezimeIIme, Status, "
                       "izvor, Bruto, Porez, Neto) SELECT (SELECT ZaglavljeID FROM Obracun0 WHERE Broj = ?), ?, ?, "
                       "r.Radnik, 47, r.JMBG, r.Prezime || ' ' || r.Ime, 1, 'unos', 400, 36, 364 FROM Radnik r "
                       "WHERE r.Radnik = ?",
                       {broj.toInt(), kGodina, kMesec, kRadnik});
        std::printf("gotovo\n");
        std::fflush(stdout);
        return 0;
    }
    const bool drzi = sta == QLatin1String("drzi");
    if (drzi)
        c->beginTrans();
    c->execute("UPDATE IOPPD SET Porez = Porez + 10 WHERE Broj = ? AND Radnik = ? AND OsnovID = 97",
               {broj.toInt(), kRadnik});
    if (drzi)
        c->execute("UPDATE OPD1 SET Godina = Godina WHERE Godina = ? AND Mesec = ?", {kGodina, kMesec});
    std::printf(drzi ? "drzim\n" : "gotovo\n");
    std::fflush(stdout);
    if (drzi) {
        QThread::msleep(2500);
        c->commitTrans();
    }
    return 0;
}

// The register of the tests: four workers, one a non-resident.
QList<test::RadnikZaUpis> registar()
{
    return {{"0001", 1, Money::fromUnits(1200)}, {"0002", 1, Money::fromUnits(3000)},
            {"0003", 3, Money::fromUnits(1500)}, {"0004", 1, Money::fromUnits(900)}};
}

// The month of the tests: the November run made through the main window;
// the run's number, 0 when something failed.
int mjesec(mainwin::FrmMain &w)
{
    const int fond = test::fondSati(kGodina.toInt(), kMesec.toInt());
    return test::noviObracun(w, kGodina, kMesec, fond, fond, QStringLiteral("250"), kGodina, kMesec);
}

// The month with its return filled.
int mjesecSaPovratom(mainwin::FrmMain &w, db::Connection &c)
{
    const int broj = mjesec(w);
    if (broj <= 0 || returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma()).zaglavlje <= 0)
        return 0;
    return broj;
}

} // namespace

class TstRecapMark : public QObject {
    Q_OBJECT
private:
    QStringList m_poruke;

private Q_SLOTS:
    void init() { test::posmatrajZakljucenje(m_poruke); }
    void cleanup() { test::zavrsiZakljucenje(); }

    void builtAgainOnlyWhenSomethingChanged_data()
    {
        test::addEngineColumn();
        QTest::addColumn<int>("izmjena");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("nothing changed", e) << int(Izmjena::Nista);
            test::newEngineRow("a worker's tax in the return", e) << int(Izmjena::Stavka);
            test::newEngineRow("a line's union dues", e) << int(Izmjena::Sindikat);
            test::newEngineRow("a line written again as it was", e) << int(Izmjena::IstaVrijednost);
            test::newEngineRow("a code's rate", e) << int(Izmjena::Stopa);
            test::newEngineRow("the recapitulation's table emptied", e) << int(Izmjena::Rekap);
            test::newEngineRow("a contribution's amount overwritten", e) << int(Izmjena::Iznos);
            test::newEngineRow("the settings", e) << int(Izmjena::Opcije);
            test::newEngineRow("the payment month's recapitulation in between", e) << int(Izmjena::Isplata);
            test::newEngineRow("an item changed at another workstation", e) << int(Izmjena::DrugoMjesto);
            test::newEngineRow("the return header's disabled-persons amount", e) << int(Izmjena::Zaglavlje);
            test::newEngineRow("a payment basis's booking code", e) << int(Izmjena::Osnov);
            test::newEngineRow("a line of another month's run paid in the month", e) << int(Izmjena::DrugiMjesec);
            test::newEngineRow("the run marked as computed on old rates", e) << int(Izmjena::StareStope);
            test::newEngineRow("the payment orders printed in between", e) << int(Izmjena::Virmani);
            test::newEngineRow("an item typed by hand into the return's header", e) << int(Izmjena::RucnaStavka);
        }
    }
    void builtAgainOnlyWhenSomethingChanged();

    // The close builds the recapitulation in its transaction and then sets
    // its flag: the recapitulation shown after it is the close's, unless
    // something it reads changed since it was built (here an item, at
    // another workstation, after the close; or during it, committed after
    // its recapitulation and before its end; or on this workstation since).
    // An embedded file's close waits for the other workstation before its
    // recapitulation, which is then built on the item as it stands.
    void closesRecapitulationGivenAgain_data()
    {
        test::addEngineColumn();
        QTest::addColumn<int>("izmjena");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("nothing changed since the close", e) << 0;
            test::newEngineRow("an item changed at another workstation since", e) << 1;
            test::newEngineRow("an item changed at another workstation during the close", e) << 2;
            test::newEngineRow("an item changed on this workstation since", e) << 3;
        }
    }
    void closesRecapitulationGivenAgain();

    // The recapitulation and the orders printed before the close: the close
    // takes that recapitulation while nothing it reads or wrote changed
    // since, and builds it again when something did (its amounts
    // overwritten, a rate given to a code). On a server whether it built is
    // seen by the recapitulation's rows (the transaction that wrote them);
    // on an embedded file by whether the close wrote its table.
    void closeTakesTheRecapitulationPrintedBefore_data()
    {
        test::addEngineColumn();
        QTest::addColumn<int>("izmjena");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("nothing changed since", e) << 0;
            test::newEngineRow("a contribution's amount overwritten since", e) << 1;
            test::newEngineRow("a code's rate given since", e) << 2;
        }
    }
    void closeTakesTheRecapitulationPrintedBefore();

    // The recapitulation from the return on a month whose return nobody
    // filled fills it itself: printed before the return's window (the
    // window then finds the return as it left it), or built by the close.
    // The recapitulation asked for next (the orders') is the one kept,
    // unless another workstation saved a line or typed an item into the
    // return in between (a closed run's lines are refused): then it is
    // built again on them. A fill that gives the return basis 97 also
    // gives its booking code rates: the kept one's tables are still what a
    // build after it writes. The close's is the one shown right after it,
    // on both engines, unless another workstation typed an item into the
    // run's return header or gave a code a rate right after the close
    // (`poslijeZakljucenja`): then the one shown is built again and books
    // it.
    void keptAfterItFilledTheReturn_data()
    {
        test::addEngineColumn();
        QTest::addColumn<bool>("zakljucenjem");
        QTest::addColumn<QString>("drugo");
        QTest::addColumn<bool>("bezOsnova97");
        QTest::addColumn<bool>("poslijeZakljucenja");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("printed first, nothing changed", e) << false << QString() << false << false;
            test::newEngineRow("printed first, a line saved at another workstation", e)
                << false << "linija" << false << false;
            test::newEngineRow("printed first, an item typed at another workstation", e)
                << false << "rucna" << false << false;
            test::newEngineRow("printed first, the fill gives the return basis 97", e)
                << false << QString() << true << false;
            test::newEngineRow("by the close, nothing changed", e) << true << QString() << false << false;
            test::newEngineRow("by the close, an item typed at another workstation", e)
                << true << "rucna" << false << false;
            test::newEngineRow("by the close, an item typed at another workstation right after it", e)
                << true << "rucna" << false << true;
            test::newEngineRow("by the close, a rate given at another workstation right after it", e)
                << true << "stopa" << false << true;
        }
    }
    void keptAfterItFilledTheReturn();

    // The first recapitulation of a run, none of it kept, is kept by the
    // mark taken after it: on a server on the snapshot it was built on, the
    // rows the mark covers read once (the statement over the
    // recapitulation's own table counted), not before it as well. The next
    // one is given it, unless another workstation saved a line or changed
    // an item of the return in between: then it is built again on them, and
    // that one is kept.
    void firstBuildKeptByTheMarkAfterIt_data()
    {
        test::addEngineColumn();
        QTest::addColumn<QString>("drugo");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("nothing changed", e) << QString();
            test::newEngineRow("a line saved at another workstation", e) << "linija";
            test::newEngineRow("a basis-97 tax changed at another workstation", e) << "ispravi";
        }
    }
    void firstBuildKeptByTheMarkAfterIt();

    // The recapitulation that fills the return itself books the run's
    // union dues as the lines hold them after that fill: read once before
    // it when the program's own fill ran (it writes no line) and nobody else
    // could save one meanwhile; read again after a database's own fill
    // procedure (which may write lines), and in a caller's transaction at
    // read committed, where another workstation's line saved during the
    // fill is there to be read.
    void unionDuesAsTheLinesHoldThemAfterItsFill_data()
    {
        test::addEngineColumn();
        QTest::addColumn<QString>("slucaj");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("the program's own fill", e) << QString();
            if (e == test::Engine::Postgres) {
                test::newEngineRow("the database's own fill procedure, which saves a line", e) << "procedura";
                test::newEngineRow("in a caller's transaction, a line saved at another workstation during the fill",
                                   e)
                    << "transakcija";
            }
        }
    }
    void unionDuesAsTheLinesHoldThemAfterItsFill();

    // A database as "&Novi" makes it holds the recapitulation's views as
    // the recapitulation finds them current: its first build from the
    // return, by municipality or by unit, puts none of them again (on a
    // server each would be put with its mark, locking it against the other
    // workstations' readings until the commit). One put without the mark,
    // as a database of an earlier version holds it, is put again once.
    void newDatabasesViewsNotPutAgain_data()
    {
        test::addEngineColumn();
        QTest::addColumn<bool>("poJedinicama");
        QTest::addColumn<bool>("bezZnaka");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("by municipality", e) << false << false;
            test::newEngineRow("by unit", e) << true << false;
            if (e == test::Engine::Postgres)
                test::newEngineRow("by municipality, a view without its mark", e) << false << true;
        }
    }
    void newDatabasesViewsNotPutAgain();
};

void TstRecapMark::builtAgainOnlyWhenSomethingChanged()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, izmjena);
    const Izmjena sta = Izmjena(izmjena);
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine, registar()))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    const int broj = mjesecSaPovratom(w, c);
    QVERIFY(broj > 0);

    const recap::RekapObracun ob{broj, kGodina, kMesec};
    recap::RekapOpcije opcije = recap::RekapOpcije::izPodesavanja();
    // Another month's run paid in this one: October's, made through the
    // main window too; the recapitulation of the payment month from the
    // lines reads its lines with this run's.
    qint32 oktobar = 0;
    QString godinaIsplate, mesecIsplate;
    if (sta == Izmjena::DrugiMjesec) {
        const int fond = test::fondSati(kGodina.toInt(), 10);
        oktobar = test::noviObracun(w, kGodina, QStringLiteral("10"), fond, fond, QStringLiteral("250"), kGodina, kMesec);
        QVERIFY(oktobar > 0 && oktobar != broj);
        opcije.izIoppda = false;
        godinaIsplate = kGodina;
        mesecIsplate = kMesec;
    }
    const QString zaglavlje = QStringLiteral("(SELECT ZaglavljeID FROM Obracun0 WHERE Broj = ?)");
    if (sta == Izmjena::Zaglavlje) {
        // The return's header declares the month's disabled-persons amount,
        // booked under "506" when the employer's municipality has its rate.
        if (c.scalar("SELECT COUNT(*) FROM Doprinosi WHERE Doprinos = '506' AND Stopa <> 0").toInt() == 0)
            c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, Iznos, bOsnovica) VALUES ('018', '506', 0.2, 0, 0)");
        c.execute("UPDATE IOPDobr SET Iznos = 40 WHERE ZaglavljeID = " + zaglavlje, {broj});
    }
    auto rekapitulacija = [&](const recap::RekapOpcije &o) {
        const recap::RekapIshod ishod = recap::PopuniRekapitulaciju(c, ob, godinaIsplate, mesecIsplate, o);
        if (!ishod.uspeh())
            qWarning("%s", qPrintable(ishod.upozorenje()));
        return ishod;
    };
    // The first one is kept; the second is given it, on both engines.
    QVERIFY(!rekapitulacija(opcije).ponovljena);
    QVERIFY(rekapitulacija(opcije).ponovljena);
    const recap::RekapStanje stanje = recap::stanje();

    const QString rekap = QStringLiteral("SELECT Opstina, Neto, Bruto, Porez, Doprinosi, Doprinosi2, Prirez, Sindikat "
                                         "FROM Rekap ORDER BY Opstina");
    const QString porezDoprinosa = QStringLiteral("SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '001'");
    const QString doprinosiPrije = redovi(c, kSviDoprinosi), rekapPrije = redovi(c, rekap);
    const Money porezPrije = uCentima(c, porezDoprinosa);
    const Money brutoPrije = uCentima(c, "SELECT SUM(Bruto) FROM Rekap");
    QVERIFY(porezPrije > Money());
    // The month's tax booked is the return's: each worker's basis-97 item.
    if (opcije.izIoppda)
        QCOMPARE(porezPrije, uCentima(c, "SELECT SUM(Porez) FROM IOPPD WHERE Broj = ? AND OsnovID = 97", {broj}));
    const QString iznos506 = QStringLiteral("SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '506'");
    if (sta == Izmjena::Zaglavlje)
        QCOMPARE(uCentima(c, iznos506), Money::fromUnits(40));

    QProcess drugo;
    switch (sta) {
    case Izmjena::Nista:
        break;
    case Izmjena::Stavka:
        c.execute("UPDATE IOPPD SET Porez = Porez + 10 WHERE Broj = ? AND Radnik = ? AND OsnovID = 97", {broj, kRadnik});
        break;
    case Izmjena::Sindikat:
        c.execute("UPDATE Obracun SET Sindikat = COALESCE(Sindikat, 0) + 7 WHERE Broj = ? AND Radnik = ?", {broj, kRadnik});
        break;
    case Izmjena::IstaVrijednost:
        c.execute("UPDATE Obracun SET Neto = Neto WHERE Broj = ? AND Radnik = ?", {broj, kRadnik});
        break;
    case Izmjena::Stopa:
        // A rate given to the employer's municipality for the union's own
        // code: booked at its rate on the gross of the municipality's row.
        c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, Osnovica, bOsnovica, Iznos) "
                  "VALUES ('018', '800', 1, 'BRUTO2', 0, 0)");
        break;
    case Izmjena::Rekap:
        c.execute("DELETE FROM Rekap");
        break;
    case Izmjena::Iznos:
        c.execute("UPDATE Doprinosi SET Iznos = 0 WHERE Doprinos = '001'");
        break;
    case Izmjena::Opcije:
        opcije.prosecanBruto = opcije.prosecanBruto + Money::fromUnits(1);
        break;
    case Izmjena::Isplata:
        QVERIFY(!recap::PopuniRekapitulaciju(c, ob, kGodina, kMesec, opcije).prekinuto);
        break;
    case Izmjena::DrugoMjesto:
        QVERIFY(test::pokreniDrugoMjesto(drugo, {QStringLiteral("ispravi"), c.info().toText(), QString::number(broj)},
                                         "gotovo"));
        test::zavrsiDrugoMjesto(drugo);
        break;
    case Izmjena::Zaglavlje:
        c.execute("UPDATE IOPDobr SET Iznos = 55 WHERE ZaglavljeID = " + zaglavlje, {broj});
        break;
    case Izmjena::Osnov:
        // Basis 97 booked under a code without rates: refused.
        c.execute("UPDATE IOPPDOsnov SET KontirId = '999' WHERE OsnovID = 97");
        break;
    case Izmjena::DrugiMjesec:
        c.execute("UPDATE Obracun SET Sindikat = COALESCE(Sindikat, 0) + 7 WHERE Broj = ? AND Radnik = ?",
                  {oktobar, kRadnik});
        break;
    case Izmjena::StareStope:
        c.execute("UPDATE Obracun0 SET StopeIzmenjene = 1 WHERE Broj = ?", {broj});
        break;
    case Izmjena::Virmani:
        QVERIFY(payorders::RegenerisiVirmane(c, broj).upisano > 0);
        break;
    case Izmjena::RucnaStavka:
        // Of no run: only the header it is typed into ties it to the run.
        c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, PIB, PrezimeIIme, Status, izvor, "
                  "Bruto, Porez, Neto) SELECT " + zaglavlje + ", ?, ?, r.Radnik, 47, r.JMBG, r.Prezime || ' ' || "
                  "r.Ime, 1, 'unos', 400, 36, 364 FROM Radnik r WHERE r.Radnik = ?",
                  {broj, kGodina, kMesec, kRadnik});
        break;
    }
    const recap::RekapIshod ponovo = rekapitulacija(opcije);
    QCOMPARE(ponovo.ponovljena, sta == Izmjena::Nista || sta == Izmjena::Virmani);
    if (sta == Izmjena::StareStope) {
        // Refused until the run is computed again.
        QVERIFY(ponovo.prekinuto && !ponovo.uspeh());
        return;
    }
    if (sta == Izmjena::Osnov) {
        QVERIFY(!ponovo.uspeh());
        QVERIFY2(ponovo.upozorenje().contains(QStringLiteral("\"999\"")), qPrintable(ponovo.upozorenje()));
        return;
    }
    QVERIFY(ponovo.uspeh());

    // What the tables and totals hold now follows the change.
    switch (sta) {
    case Izmjena::Nista:
    case Izmjena::Virmani:
        QCOMPARE(recap::stanje(), stanje);
        [[fallthrough]];
    case Izmjena::IstaVrijednost:
    case Izmjena::Rekap:
    case Izmjena::Iznos:
    case Izmjena::Isplata:
        QCOMPARE(redovi(c, kSviDoprinosi), doprinosiPrije);
        QCOMPARE(redovi(c, rekap), rekapPrije);
        break;
    case Izmjena::Opcije:
        // The disabled-persons fund's base is the setting's average gross.
        QCOMPARE(uCentima(c, "SELECT bOsnovica FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '506'"),
                 opcije.prosecanBruto);
        QCOMPARE(redovi(c, rekap), rekapPrije);
        break;
    case Izmjena::Stavka:
    case Izmjena::DrugoMjesto:
        QCOMPARE(uCentima(c, porezDoprinosa), porezPrije + Money::fromUnits(10));
        QCOMPARE(uCentima(c, "SELECT SUM(Porez) FROM Rekap"), porezPrije + Money::fromUnits(10));
        break;
    case Izmjena::Sindikat:
        QCOMPARE(uCentima(c, "SELECT SUM(Sindikat) FROM Rekap"),
                 uCentima(c, "SELECT SUM(Sindikat) FROM Obracun WHERE Broj = ?", {broj}));
        QVERIFY(uCentima(c, "SELECT SUM(Sindikat) FROM Rekap") >= Money::fromUnits(7));
        break;
    case Izmjena::DrugiMjesec:
        // Both runs paid in the month.
        QCOMPARE(uCentima(c, "SELECT SUM(Sindikat) FROM Rekap"),
                 uCentima(c, "SELECT SUM(Sindikat) FROM Obracun WHERE Broj IN (?, ?)", {broj, oktobar}));
        QVERIFY(uCentima(c, "SELECT SUM(Sindikat) FROM Rekap") >= Money::fromUnits(7));
        QCOMPARE(redovi(c, kSviDoprinosi), doprinosiPrije);
        break;
    case Izmjena::Zaglavlje:
        // The run, the header's only one, pays what the header now declares.
        QCOMPARE(uCentima(c, iznos506), Money::fromUnits(55));
        QCOMPARE(uCentima(c, porezDoprinosa), porezPrije);
        break;
    case Izmjena::Osnov:
    case Izmjena::StareStope:
        break;
    case Izmjena::RucnaStavka:
        // Its 400.00 gross and 36.00 tax are the run's in the return.
        QCOMPARE(uCentima(c, porezDoprinosa), porezPrije + Money::fromUnits(36));
        QCOMPARE(uCentima(c, "SELECT SUM(Porez) FROM Rekap"), porezPrije + Money::fromUnits(36));
        QCOMPARE(uCentima(c, "SELECT SUM(Bruto) FROM Rekap"), brutoPrije + Money::fromUnits(400));
        break;
    case Izmjena::Stopa: {
        // 1 % of the gross of the municipality's row, the return's regular
        // items of workers under its code.
        const Money bruto = uCentima(c, "SELECT Bruto FROM Rekap WHERE Opstina = '018'");
        qWarning("DBG rekap %s", qPrintable(redovi(c, "SELECT Opstina, Bruto, Neto FROM Rekap ORDER BY Opstina")));
        qWarning("DBG items %s", qPrintable(redovi(c, "SELECT i.OsnovID, i.Status, b.KontirId, SUM(i.Bruto) FROM IOPPD i LEFT JOIN IOPPDOsnov b ON b.OsnovID = i.OsnovID WHERE i.Broj = ? GROUP BY i.OsnovID, i.Status, b.KontirId ORDER BY 1, 2", {broj})));
        QVERIFY(bruto > Money());
        QCOMPARE(uCentima(c, "SELECT Iznos FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '800'"),
                 test::procenat(bruto, Money::fromUnits(1)));
        break;
    }
    }
    if (sta == Izmjena::DrugiMjesec)
        return;   // (the orders book the run's own recapitulation, from its return)
    // The orders after it are the recapitulation's: the tax order pays the
    // tax booked.
    const auto virmani = payorders::RegenerisiVirmane(c, broj);
    QVERIFY(virmani.upisano > 0);
    const Money dodato = sta == Izmjena::Stavka || sta == Izmjena::DrugoMjesto ? Money::fromUnits(10)
                         : sta == Izmjena::RucnaStavka                      ? Money::fromUnits(36)
                                                                             : Money();
    QCOMPARE(uCentima(c, porezDoprinosa), porezPrije + dodato);
}

void TstRecapMark::closesRecapitulationGivenAgain()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, izmjena);
    const bool server = engine == test::Engine::Postgres;
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine, registar()))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    const int broj = mjesecSaPovratom(w, c);
    QVERIFY(broj > 0);
    QVERIFY(test::zakljuciIliOtvori(w, broj, true));
    QCOMPARE(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {broj}).toInt(), 1);
    const recap::RekapStanje stanje = recap::stanje();
    const Money porez = uCentima(c, "SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '001'");
    QCOMPARE(porez, uCentima(c, "SELECT SUM(Porez) FROM IOPPD WHERE Broj = ? AND OsnovID = 97", {broj}));

    QProcess drugo;
    if (izmjena == 1) {
        QVERIFY(test::pokreniDrugoMjesto(drugo, {QStringLiteral("ispravi"), c.info().toText(), QString::number(broj)},
                                         "gotovo"));
        test::zavrsiDrugoMjesto(drugo);
    } else if (izmjena == 3) {
        c.execute("UPDATE IOPPD SET Porez = Porez + 10 WHERE Broj = ? AND Radnik = ? AND OsnovID = 97", {broj, kRadnik});
    } else if (izmjena == 2) {
        // Opened again, and closed while the other workstation holds the
        // month's form with the item changed: the close waits for it after
        // its recapitulation (on a server; an embedded file's close waits
        // before it).
        QVERIFY(test::zakljuciIliOtvori(w, broj, false));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM OPD1 WHERE Godina = ? AND Mesec = ?", {kGodina, kMesec}).toInt(), 1);
        QVERIFY(test::pokreniDrugoMjesto(drugo, {QStringLiteral("drzi"), c.info().toText(), QString::number(broj)},
                                         "drzim"));
        QVERIFY(test::zakljuciIliOtvori(w, broj, true));
        test::zavrsiDrugoMjesto(drugo);
        QCOMPARE(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {broj}).toInt(), 1);
    }
    const recap::RekapIshod ishod = recap::PopuniRekapitulaciju(c, {broj, kGodina, kMesec});
    QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
    QCOMPARE(ishod.ponovljena, izmjena == 0 || (izmjena == 2 && !server));
    // The month's tax booked is the return's as it stands. (An embedded
    // file may refuse the other workstation's commit while this one's
    // close waits on it: then the item is as it was.)
    const Money povrat = uCentima(c, "SELECT SUM(Porez) FROM IOPPD WHERE Broj = ? AND OsnovID = 97", {broj});
    if (izmjena == 1 || izmjena == 3 || (izmjena == 2 && server))
        QCOMPARE(povrat, porez + Money::fromUnits(10));
    const Money dodato = povrat - porez;
    QCOMPARE(uCentima(c, "SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '001'"), porez + dodato);
    QCOMPARE(uCentima(c, "SELECT SUM(Porez) FROM Rekap"), porez + dodato);
    if (!izmjena)
        QCOMPARE(recap::stanje(), stanje);
    // The orders after it: given again too, with nothing changed.
    QVERIFY(payorders::RegenerisiVirmane(c, broj).upisano > 0);
    QCOMPARE(uCentima(c, "SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '001'"), porez + dodato);
}

void TstRecapMark::closeTakesTheRecapitulationPrintedBefore()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, izmjena);
    const bool server = engine == test::Engine::Postgres;
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine, registar()))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    const int broj = mjesecSaPovratom(w, c);
    QVERIFY(broj > 0);
    const recap::RekapIshod prva = recap::PopuniRekapitulaciju(c, {broj, kGodina, kMesec});
    QVERIFY2(prva.uspeh(), qPrintable(prva.upozorenje()));
    QVERIFY(payorders::RegenerisiVirmane(c, broj).upisano > 0);
    const Money porez = uCentima(c, "SELECT SUM(Porez) FROM IOPPD WHERE Broj = ? AND OsnovID = 97", {broj});
    QCOMPARE(uCentima(c, "SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '001'"), porez);
    const QString pisci = QStringLiteral("SELECT string_agg(xmin::text, ',' ORDER BY Opstina) FROM Rekap");
    const QString napisano = server ? c.scalar(pisci).toString() : QString();

    if (izmjena == 1)
        c.execute("UPDATE Doprinosi SET Iznos = 0 WHERE Doprinos = '001'");
    else if (izmjena == 2)
        c.execute("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, Osnovica, bOsnovica, Iznos) "
                  "VALUES ('018', '800', 1, 'BRUTO2', 0, 0)");
    const std::optional<db::StanjeFajla> prijeZakljucenja = server ? std::nullopt : db::stanjeFajla(c);
    QVERIFY(test::zakljuciIliOtvori(w, broj, true));
    QCOMPARE(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {broj}).toInt(), 1);
    if (!server) {
        QVERIFY(prijeZakljucenja);
        const std::optional<QSet<QString>> pisane = db::tabelePisaneOd(c, *prijeZakljucenja);
        QVERIFY(pisane);
        QVERIFY(pisane->contains(QStringLiteral("obracun0")));
        QCOMPARE(!pisane->contains(QStringLiteral("rekap")), izmjena == 0);
    }
    // The tax booked is the return's; the new code's amount 1 % of the
    // gross of the municipality's row.
    QCOMPARE(uCentima(c, "SELECT SUM(Porez) FROM IOPPD WHERE Broj = ? AND OsnovID = 97", {broj}), porez);
    QCOMPARE(uCentima(c, "SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '001'"), porez);
    QCOMPARE(uCentima(c, "SELECT SUM(Porez) FROM Rekap"), porez);
    if (izmjena == 2) {
        const Money bruto = uCentima(c, "SELECT Bruto FROM Rekap WHERE Opstina = '018'");
        qWarning("DBG rekap %s", qPrintable(redovi(c, "SELECT Opstina, Bruto, Neto FROM Rekap ORDER BY Opstina")));
        qWarning("DBG items %s", qPrintable(redovi(c, "SELECT i.OsnovID, i.Status, b.KontirId, SUM(i.Bruto) FROM IOPPD i LEFT JOIN IOPPDOsnov b ON b.OsnovID = i.OsnovID WHERE i.Broj = ? GROUP BY i.OsnovID, i.Status, b.KontirId ORDER BY 1, 2", {broj})));
        QVERIFY(bruto > Money());
        QCOMPARE(uCentima(c, "SELECT Iznos FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '800'"),
                 test::procenat(bruto, Money::fromUnits(1)));
    }
    if (server)
        QCOMPARE(c.scalar(pisci).toString() == napisano, izmjena == 0);
}

void TstRecapMark::keptAfterItFilledTheReturn()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, zakljucenjem);
    QFETCH(QString, drugo);
    QFETCH(bool, bezOsnova97);
    QFETCH(bool, poslijeZakljucenja);
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine, registar()))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    core::opcije().bRekapitulacijaIzIOPPDa = true;
    const int broj = mjesec(w);
    QVERIFY(broj > 0);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ?", {broj}).toInt(), 0);
    const recap::RekapObracun ob{broj, kGodina, kMesec};
    // A return's bases from before basis 97, its booking code without rates.
    const QString kod97 = QStringLiteral("SELECT Stopa FROM Doprinosi WHERE Opstina = '297' AND Doprinos = '001'");
    // There with a scale whose first rate is not zero (the tax's rate the
    // recapitulation gives a code without one).
    recap::RekapOpcije opcije = recap::RekapOpcije::izPodesavanja();
    if (bezOsnova97) {
        c.execute("DELETE FROM IOPPDOsnov WHERE OsnovID = 97");
        c.execute("DELETE FROM Doprinosi WHERE Opstina = '297'");
        opcije.porezStopa1 = Money::fromUnits(9);
    }

    QProcess drugoMjesto;
    auto drugoRadi = [&] {
        return test::pokreniDrugoMjesto(drugoMjesto, {drugo, c.info().toText(), QString::number(broj)}, "gotovo");
    };
    if (zakljucenjem) {
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ?", {broj}).toInt(), 0);
        QVERIFY(test::zakljuciIliOtvori(w, broj, true));
        QCOMPARE(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {broj}).toInt(), 1);
        QVERIFY(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ? AND OsnovID = 97", {broj}).toInt() > 0);
        if (poslijeZakljucenja) {
            QVERIFY(drugoRadi());
            test::zavrsiDrugoMjesto(drugoMjesto);
        }
        // The recapitulation shown after the close: the close's, which
        // filled the return, on both engines; built again when another
        // workstation changed what it reads since.
        const recap::RekapIshod prikazana = recap::PopuniRekapitulaciju(c, ob, {}, {}, opcije);
        QVERIFY2(prikazana.uspeh(), qPrintable(prikazana.upozorenje()));
        QCOMPARE(prikazana.ponovljena, !poslijeZakljucenja);
    } else {
        const recap::RekapIshod prva = recap::PopuniRekapitulaciju(c, ob, {}, {}, opcije);
        QVERIFY2(prva.uspeh(), qPrintable(prva.upozorenje()));
        QVERIFY(!prva.ponovljena);
        QVERIFY(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ? AND OsnovID = 97", {broj}).toInt() > 0);
        // The return's window after it.
        QVERIFY(returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma()).nepromijenjena);
    }

    if (!drugo.isEmpty() && !poslijeZakljucenja) {
        QVERIFY(drugoRadi());
        test::zavrsiDrugoMjesto(drugoMjesto);
    }
    const recap::RekapIshod sljedeca = recap::PopuniRekapitulaciju(c, ob, {}, {}, opcije);
    QVERIFY2(sljedeca.uspeh(), qPrintable(sljedeca.upozorenje()));
    QCOMPARE(sljedeca.ponovljena, drugo.isEmpty() || poslijeZakljucenja);
    if (bezOsnova97) {
        // The code's tax rate, zero as the fill gives it, is set as every
        // zero tax rate is; the kept tables are the ones built anew.
        QCOMPARE(test::iznos(c, kod97), opcije.porezStopa1);
        const QString zadrzani = redovi(c, kSviDoprinosi);
        recap::detail::zaboraviRekapitulaciju(c);
        QVERIFY(!recap::PopuniRekapitulaciju(c, ob, {}, {}, opcije).ponovljena);
        QCOMPARE(redovi(c, kSviDoprinosi), zadrzani);
    }

    // What it books, from the lines and the return as they stand: the
    // month's tax of each worker's basis-97 item and the item typed by
    // hand; the lines' union dues.
    const Money rucno = drugo == QLatin1String("rucna") ? Money::fromUnits(36) : Money();
    if (!rucno.isZero())
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj IS NULL AND izvor = 'unos'").toInt(), 1);
    const Money porez = uCentima(c, "SELECT SUM(Porez) FROM IOPPD WHERE Broj = ? AND OsnovID = 97", {broj}) + rucno;
    QVERIFY(porez > Money());
    QCOMPARE(uCentima(c, "SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '001'"), porez);
    QCOMPARE(uCentima(c, "SELECT SUM(Porez) FROM Rekap"), porez);
    const Money sindikat = uCentima(c, "SELECT SUM(Sindikat) FROM Obracun WHERE Broj = ?", {broj});
    QCOMPARE(uCentima(c, "SELECT SUM(Sindikat) FROM Rekap"), sindikat);
    if (drugo == QLatin1String("linija"))
        QVERIFY(sindikat >= Money::fromUnits(7));
    if (drugo == QLatin1String("stopa")) {
        // 1 % of the gross of the run's items booked under the employer's
        // municipality (the regular basis's, whatever the worker's status).
        const Money bruto = uCentima(c, "SELECT SUM(i.Bruto) FROM IOPPD i INNER JOIN IOPPDOsnov b ON b.OsnovID = "
                                        "i.OsnovID WHERE i.Broj = ? AND b.KontirId = '018'",
                                     {broj});
        QVERIFY(bruto > Money());
        QCOMPARE(uCentima(c, "SELECT Iznos FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '800'"),
                 test::procenat(bruto, Money::fromUnits(1)));
    }
    // The orders after it pay what it booked.
    if (!zakljucenjem) {
        QVERIFY(payorders::RegenerisiVirmane(c, broj).upisano > 0);
        QCOMPARE(uCentima(c, "SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '001'"), porez);
    }
}

void TstRecapMark::unionDuesAsTheLinesHoldThemAfterItsFill()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, slucaj);
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine, registar()))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    core::opcije().bRekapitulacijaIzIOPPDa = true;
    const int broj = mjesec(w);
    QVERIFY(broj > 0);
    const recap::RekapObracun ob{broj, kGodina, kMesec};
    const recap::RekapOpcije opcije = recap::RekapOpcije::izPodesavanja();
    // Union dues on two of the run's lines.
    c.execute("UPDATE Obracun SET Sindikat = COALESCE(Sindikat, 0) + 3 WHERE Broj = ? AND Radnik IN ('0002', '0004')",
              {broj});
    const Money prije = uCentima(c, "SELECT SUM(Sindikat) FROM Obracun WHERE Broj = ?", {broj});
    QVERIFY(prije >= Money::fromUnits(6));
    if (slucaj == QLatin1String("procedura")) {
        // The database's own fill: it puts back the items the program's
        // fill wrote (kept aside here) and saves 7.00 more union dues on
        // worker 0001's line.
        QVERIFY(returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma()).zaglavlje > 0);
        c.execute(QStringLiteral("CREATE TABLE kovra_stavke_procedure AS SELECT * FROM IOPPD WHERE Broj = %1").arg(broj));
        c.execute("DELETE FROM IOPPD WHERE Broj = ?", {broj});
        c.execute(QStringLiteral(
            "CREATE FUNCTION IOPPDPopuni(n INTEGER) RETURNS void AS $f$ BEGIN "
            "INSERT INTO IOPPD SELECT * FROM kovra_stavke_procedure WHERE Broj = n; "
            "UPDATE Obracun SET Sindikat = COALESCE(Sindikat, 0) + 7 WHERE Broj = n AND Radnik = '0001'; "
            "END $f$ LANGUAGE plpgsql"));
    }
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ?", {broj}).toInt(), 0);

    // Another workstation saves 7.00 more union dues on worker 0001's line
    // right before the program's fill, and commits.
    QProcess drugoMjesto;
    bool sacuvano = false;
    const recap::PopuniIoppdFn programa = recap::popuniIoppd();
    QVERIFY(programa);
    struct Vrati {
        recap::PopuniIoppdFn f;
        ~Vrati() { recap::postaviPopuniIoppd(f); }
    } vrati{programa};
    if (slucaj == QLatin1String("transakcija"))
        recap::postaviPopuniIoppd([&](db::Connection &k, const QString &g, const QString &mj, qint32 n) {
            sacuvano = test::pokreniDrugoMjesto(drugoMjesto, {"linija", c.info().toText(), QString::number(broj)},
                                                "gotovo");
            return programa(k, g, mj, n);
        });
    recap::RekapIshod ishod;
    if (slucaj == QLatin1String("transakcija"))
        db::inTransaction(c, [&] { ishod = recap::PopuniRekapitulaciju(c, ob, {}, {}, opcije); });
    else
        ishod = recap::PopuniRekapitulaciju(c, ob, {}, {}, opcije);
    if (slucaj == QLatin1String("transakcija")) {
        test::zavrsiDrugoMjesto(drugoMjesto);
        QVERIFY(sacuvano);
    }
    QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
    QVERIFY(!ishod.ponovljena);
    QVERIFY(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE Broj = ?", {broj}).toInt() > 0);

    const Money sindikat = uCentima(c, "SELECT SUM(Sindikat) FROM Obracun WHERE Broj = ?", {broj});
    QCOMPARE(sindikat, slucaj.isEmpty() ? prije : prije + Money::fromUnits(7));
    QCOMPARE(uCentima(c, "SELECT SUM(Sindikat) FROM Rekap"), sindikat);
}

void TstRecapMark::firstBuildKeptByTheMarkAfterIt()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, drugo);
    const bool server = engine == test::Engine::Postgres;
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine, registar()))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    core::opcije().bRekapitulacijaIzIOPPDa = true;
    const int broj = mjesecSaPovratom(w, c);
    QVERIFY(broj > 0);
    const recap::RekapObracun ob{broj, kGodina, kMesec};
    const recap::RekapOpcije opcije = recap::RekapOpcije::izPodesavanja();
    QVERIFY(!recap::detail::zapamcenaRekapitulacija(c, {ob, {}, {}, opcije}));

    // The mark's reading of the recapitulation's own table, one a mark.
    const QString oznaka = QStringLiteral("FROM Rekap t");
    std::optional<test::PlanoviServera> planovi;
    if (server)
        planovi.emplace(c);
    const recap::RekapIshod prva = recap::PopuniRekapitulaciju(c, ob, {}, {}, opcije);
    QVERIFY2(prva.uspeh(), qPrintable(prva.upozorenje()));
    QVERIFY(!prva.ponovljena);
    if (server)
        QCOMPARE(planovi->upita(oznaka), 1);
    const Money porezPrije = uCentima(c, "SELECT SUM(Porez) FROM Rekap");

    QProcess drugoMjesto;
    if (!drugo.isEmpty()) {
        QVERIFY(test::pokreniDrugoMjesto(drugoMjesto, {drugo, c.info().toText(), QString::number(broj)}, "gotovo"));
        test::zavrsiDrugoMjesto(drugoMjesto);
    }
    const recap::RekapIshod druga = recap::PopuniRekapitulaciju(c, ob, {}, {}, opcije);
    QVERIFY2(druga.uspeh(), qPrintable(druga.upozorenje()));
    QCOMPARE(druga.ponovljena, drugo.isEmpty());
    if (server && drugo.isEmpty())
        QCOMPARE(planovi->upita(oznaka), 2);
    planovi.reset();
    // Built again, it is the one kept.
    if (!drugo.isEmpty())
        QVERIFY(recap::PopuniRekapitulaciju(c, ob, {}, {}, opcije).ponovljena);

    // What it books, from the lines and the return as they stand: the
    // month's tax of each worker's basis-97 item, the lines' union dues.
    const Money porez = uCentima(c, "SELECT SUM(Porez) FROM IOPPD WHERE Broj = ? AND OsnovID = 97", {broj});
    QVERIFY(porez > Money());
    QCOMPARE(porez, porezPrije + (drugo == QLatin1String("ispravi") ? Money::fromUnits(10) : Money()));
    QCOMPARE(uCentima(c, "SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '001'"), porez);
    QCOMPARE(uCentima(c, "SELECT SUM(Porez) FROM Rekap"), porez);
    const Money sindikat = uCentima(c, "SELECT SUM(Sindikat) FROM Obracun WHERE Broj = ?", {broj});
    QCOMPARE(uCentima(c, "SELECT SUM(Sindikat) FROM Rekap"), sindikat);
    if (drugo == QLatin1String("linija"))
        QVERIFY(sindikat >= Money::fromUnits(7));
}

void TstRecapMark::newDatabasesViewsNotPutAgain()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, poJedinicama);
    QFETCH(bool, bezZnaka);
    const bool server = engine == test::Engine::Postgres;
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine, registar()))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    const int broj = mjesecSaPovratom(w, c);
    QVERIFY(broj > 0);
    const QStringList pogledi{QStringLiteral("ioppdrekapzbirno"), QStringLiteral("ioppdrekapzbirnok"),
                              QStringLiteral("ioppdrekaprj"), QStringLiteral("ioppdrekaprjosnov")};
    // Each view as the database holds it: on a server the transactions
    // that last wrote its rule and its comment, on an embedded file its
    // statement, and the schema's version.
    const QString uPogledima = QStringLiteral("'%1'").arg(pogledi.join(QStringLiteral("', '")));
    const QString kakoStoje =
        server ? QStringLiteral("SELECT c.relname, r.xmin::text, d.xmin::text FROM pg_class c INNER JOIN pg_rewrite r "
                                "ON r.ev_class = c.oid LEFT JOIN pg_description d ON d.objoid = c.oid AND "
                                "d.classoid = 'pg_class'::regclass WHERE c.relkind = 'v' AND c.relname IN (%1) "
                                "ORDER BY c.relname")
                     .arg(uPogledima)
               : QStringLiteral("SELECT lower(name), sql, (SELECT schema_version FROM pragma_schema_version()) FROM "
                                "sqlite_master WHERE type = 'view' AND lower(name) IN (%1) ORDER BY 1")
                     .arg(uPogledima);
    if (bezZnaka)
        c.execute("COMMENT ON VIEW IOPPDRekapZbirnoK IS NULL");
    const QString prije = redovi(c, kakoStoje);
    QCOMPARE(prije.count(QLatin1Char('\n')) + 1, pogledi.size());

    const recap::RekapObracun ob{broj, kGodina, kMesec};
    recap::RekapOpcije opcije = recap::RekapOpcije::izPodesavanja();
    opcije.izIoppda = true;
    const recap::RekapIshod ishod = poJedinicama ? recap::PopuniRekapitulacijuRJ(c, ob, opcije)
                                                 : recap::PopuniRekapitulaciju(c, ob, {}, {}, opcije);
    QVERIFY2(ishod.uspeh(), qPrintable(ishod.upozorenje()));
    // It read the return through them: the month's tax of the basis-97
    // items is booked.
    const Money porez = uCentima(c, "SELECT SUM(Porez) FROM IOPPD WHERE Broj = ? AND OsnovID = 97", {broj});
    QVERIFY(porez > Money());
    QCOMPARE(uCentima(c, "SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '001'"), porez);
    const QString poslije = redovi(c, kakoStoje);
    if (!bezZnaka) {
        QCOMPARE(poslije, prije);
        return;
    }
    // The one without its mark put again, with it; the others as they were;
    // the next build puts none.
    const QStringList a = prije.split(QLatin1Char('\n')), b = poslije.split(QLatin1Char('\n'));
    QCOMPARE(b.size(), a.size());
    for (qsizetype i = 0; i < a.size(); ++i)
        QCOMPARE(a[i] == b[i], !a[i].startsWith(QLatin1String("ioppdrekapzbirnok|")));
    QVERIFY(!c.scalar("SELECT obj_description('ioppdrekapzbirnok'::regclass, 'pg_class')").isNullOrEmpty());
    recap::detail::zaboraviRekapitulaciju(c);
    QVERIFY(recap::PopuniRekapitulaciju(c, ob, {}, {}, opcije).uspeh());
    QCOMPARE(redovi(c, kakoStoje), poslije);
}

int main(int argc, char **argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--drugo-mjesto") == 0) {
        QCoreApplication app(argc, argv);
        return drugoMjesto(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QString::fromLocal8Bit(argv[4]));
    }
    QApplication app(argc, argv);
    TstRecapMark t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_recapmark.moc"
