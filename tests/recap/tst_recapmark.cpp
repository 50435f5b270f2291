// A recapitulation asked for again (the recapitulation shown, then the
// payment orders) is given as the last one left it only while nothing it
// reads or writes changed; anything changed since, here or at another
// workstation, makes it build again. Both engines, the program started as a
// new user starts it, a run of four workers and its return filled through
// the program. On an embedded file there is no mark: every call builds.
//
// Whether a call built is read from its outcome (`ponovljena`); what the
// tables hold after each change is checked against the change the test
// made, the run lines and the return's items. The other workstation is a
// second process of this test (started with --drugo-mjesto).

#include "Amounts.h"
#include "DrugoRadnoMjesto.h"
#include "ProgramStart.h"
#include "Registar.h"
#include "RunWindowDriver.h"
#include "TestDb.h"

#include "core/CoreState.h"
#include "mainwin/MainWindow.h"
#include "payorders/VirmaniObracuna.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "recap/RecapState.h"
#include "recap/Rekapitulacija.h"
#include "returns/IoppdFill.h"

#include <QProcess>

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
    IstaVrijednost, // the run's header written again as it was
    Stopa,          // a rate of a code the recapitulation books at its rate
    Rekap,          // the recapitulation's table emptied by someone
    Iznos,          // an amount of the contributions' table overwritten
    Opcije,         // the recapitulation's settings
    Isplata,        // a recapitulation of the payment month in between
    DrugoMjesto,    // the return's item changed at another workstation
};

Money uCentima(db::Connection &c, const QString &sql, const db::Params &p = {})
{
    return test::iznos(c, sql, p).round2();
}

const QString kPorez97 = QStringLiteral("SELECT Porez FROM IOPPD WHERE Broj = ? AND Radnik = ? AND OsnovID = 97");

// The other workstation adds 10.00 to worker 0001's basis-97 tax and commits.
int drugoMjesto(const QString &veza, const QString &broj)
{
    auto c = std::make_unique<db::Connection>();
    c->open(veza);
    c->execute("UPDATE IOPPD SET Porez = Porez + 10 WHERE Broj = ? AND Radnik = ? AND OsnovID = 97",
               {broj.toInt(), kRadnik});
    std::printf("gotovo\n");
    std::fflush(stdout);
    return 0;
}

} // namespace

class TstRecapMark : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void builtAgainOnlyWhenSomethingChanged_data()
    {
        test::addEngineColumn();
        QTest::addColumn<int>("izmjena");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("nothing changed", e) << int(Izmjena::Nista);
            test::newEngineRow("a worker's tax in the return", e) << int(Izmjena::Stavka);
            test::newEngineRow("a line's union dues", e) << int(Izmjena::Sindikat);
            test::newEngineRow("the run's header written as it was", e) << int(Izmjena::IstaVrijednost);
            test::newEngineRow("a code's rate", e) << int(Izmjena::Stopa);
            test::newEngineRow("the recapitulation's table emptied", e) << int(Izmjena::Rekap);
            test::newEngineRow("a contribution's amount overwritten", e) << int(Izmjena::Iznos);
            test::newEngineRow("the settings", e) << int(Izmjena::Opcije);
            test::newEngineRow("the payment month's recapitulation in between", e) << int(Izmjena::Isplata);
            test::newEngineRow("an item changed at another workstation", e) << int(Izmjena::DrugoMjesto);
        }
    }
    void builtAgainOnlyWhenSomethingChanged();
};

void TstRecapMark::builtAgainOnlyWhenSomethingChanged()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, izmjena);
    const Izmjena sta = Izmjena(izmjena);
    const bool server = engine == test::Engine::Postgres;
    test::PokretanjePrograma program;
    if (!program.pokreniUPodgorici(engine))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    db::inTransaction(c, [&] {
        test::upisiRegistarMjeseca(c, {{"0001", 1, Money::fromUnits(1200)}, {"0002", 1, Money::fromUnits(3000)},
                                       {"0003", 3, Money::fromUnits(1500)}, {"0004", 1, Money::fromUnits(900)}});
    });
    const int fond = test::fondSati(kGodina.toInt(), kMesec.toInt());
    const int broj = test::noviObracun(w, kGodina, kMesec, fond, fond, QStringLiteral("250"), kGodina, kMesec);
    QVERIFY(broj > 0);
    QVERIFY(returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma()).zaglavlje > 0);

    const recap::RekapObracun ob{broj, kGodina, kMesec};
    auto rekapitulacija = [&](const recap::RekapOpcije &o = recap::RekapOpcije::izPodesavanja()) {
        const recap::RekapIshod ishod = recap::PopuniRekapitulaciju(c, ob, {}, {}, o);
        if (!ishod.uspeh())
            qWarning("%s", qPrintable(ishod.upozorenje()));
        return ishod;
    };
    // The first one writes what was not there: it is not kept. The second
    // finds it written and writes it again: kept. The third is given it.
    QVERIFY(!rekapitulacija().ponovljena);
    QVERIFY(!rekapitulacija().ponovljena);
    QCOMPARE(rekapitulacija().ponovljena, server);
    const recap::RekapStanje stanje = recap::stanje();

    const QString sviDoprinosi = QStringLiteral("SELECT Opstina, Doprinos, Stopa, Iznos, bOsnovica FROM Doprinosi "
                                                "ORDER BY Opstina, Doprinos");
    const QString rekap = QStringLiteral("SELECT Opstina, Neto, Bruto, Porez, Doprinosi, Doprinosi2, Prirez, Sindikat "
                                         "FROM Rekap ORDER BY Opstina");
    const QString porezDoprinosa = QStringLiteral("SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = '001'");
    const QString doprinosiPrije = redovi(c, sviDoprinosi), rekapPrije = redovi(c, rekap);
    const Money porezPrije = uCentima(c, porezDoprinosa);
    QVERIFY(porezPrije > Money());
    // The month's tax booked is the return's: each worker's basis-97 item.
    QCOMPARE(porezPrije, uCentima(c, "SELECT SUM(Porez) FROM IOPPD WHERE Broj = ? AND OsnovID = 97", {broj}));

    QProcess drugo;
    recap::RekapOpcije opcije = recap::RekapOpcije::izPodesavanja();
    QString sifraStope;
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
        c.execute("UPDATE Obracun0 SET Datum = Datum WHERE Broj = ?", {broj});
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
        QVERIFY(test::pokreniDrugoMjesto(drugo, {c.info().toText(), QString::number(broj)}, "gotovo"));
        test::zavrsiDrugoMjesto(drugo);
        break;
    }
    const recap::RekapIshod ponovo = rekapitulacija(opcije);
    QVERIFY(ponovo.uspeh());
    QCOMPARE(ponovo.ponovljena, server && sta == Izmjena::Nista);

    // What the tables and totals hold now follows the change.
    switch (sta) {
    case Izmjena::Nista:
        QCOMPARE(recap::stanje(), stanje);
        [[fallthrough]];
    case Izmjena::IstaVrijednost:
    case Izmjena::Rekap:
    case Izmjena::Iznos:
    case Izmjena::Isplata:
        QCOMPARE(redovi(c, sviDoprinosi), doprinosiPrije);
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
    case Izmjena::Stopa: {
        // 1 % of the gross of the municipality's row, the return's regular
        // items of workers under its code.
        const Money bruto = uCentima(c, "SELECT Bruto FROM Rekap WHERE Opstina = '018'");
        QVERIFY(bruto > Money());
        QCOMPARE(uCentima(c, "SELECT Iznos FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '800'"),
                 test::procenat(bruto, Money::fromUnits(1)));
        break;
    }
    }
    // The orders after it are the recapitulation's: the tax order pays the
    // tax booked.
    const auto virmani = payorders::RegenerisiVirmane(c, broj);
    QVERIFY(virmani.upisano > 0);
    QCOMPARE(uCentima(c, porezDoprinosa),
             porezPrije + (sta == Izmjena::Stavka || sta == Izmjena::DrugoMjesto ? Money::fromUnits(10) : Money()));
}

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--drugo-mjesto") == 0) {
        QCoreApplication app(argc, argv);
        return drugoMjesto(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    TstRecapMark t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_recapmark.moc"
