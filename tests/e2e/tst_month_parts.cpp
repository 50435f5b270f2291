// A month paid in parts: November's pay as an advance of half the hours
// paid on 15 November and the final payout of the other half paid on
// 10 December, started as a new user starts the program (the employer in
// Podgorica, surtax 15 %). Twelve workers, so that the disabled-persons fund
// is owed (5 % of the previous year's average gross on both scales); one of
// them a non-resident who paid tax before each payout. The clerk has typed
// the municipality's own surtax account into its surtax row.
//
// What the month owes once is paid once: the fund by the first payout, and
// the OPD1 of each payment month shows what was paid in it. The surtax is
// one figure: each worker's, rounded on his line, less the surtax of the tax
// he paid before; the surtax orders of each run, the surtax return of each
// payment month and the return's items all state it, and it is paid to the
// employer's municipality's account, the surtax of basis-97 tax too.
//
// Every expected figure is worked out here from the run lines, the rates in
// the code tables and the fund's scale.

#include "Amounts.h"
#include "PaymentOrderSetup.h"
#include "Registar.h"
#include "ProgramStart.h"
#include "RunWindowDriver.h"
#include "TestDb.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "mainwin/HeaderFields.h"
#include "mainwin/MainWindow.h"
#include "payorders/VirmaniObracuna.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "registry/FrmSifarnik.h"
#include "returns/IoppdFill.h"
#include "returns/Prirez.h"

#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;

namespace {

using test::fondSati;
using test::iznos;
using test::procenat;

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("11");
constexpr int kRadnika = 12;
const QString kNerezident = QStringLiteral("0012");
// The municipality's own surtax account, typed into its row by the clerk.
const QString kRacunPrireza = QStringLiteral("510-0000000012345-59");

QList<test::RadnikZaUpis> registar()
{
    QList<test::RadnikZaUpis> radnici;
    for (int i = 1; i <= kRadnika; ++i) {
        const QString sifra = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        // From below the progressive limit to well above the upper one, with
        // cents, so that some payout's surtax on the month so far is not the
        // rate on its own tax.
        radnici.append({sifra, sifra == kNerezident ? 3 : 1, Money::fromRaw((601 + 240 * i) * 10000LL + 3700LL * i)});
    }
    return radnici;
}

} // namespace

class TstMonthParts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parts_data() { test::addRecapModeRows(); }
    void parts();
};

void TstMonthParts::parts()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, izIoppda);
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine, registar()))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    core::opcije().bRekapitulacijaIzIOPPDa = izIoppda;
    const QString glavna = c.scalar("SELECT MIN(Opstina) FROM Doprinosi WHERE Opstina > '000' AND Opstina < '100'")
                               .toString()
                               .trimmed();
    QCOMPARE(glavna, QStringLiteral("018"));
    const QString stariRacun =
        c.scalar("SELECT ziro_rac FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '507'").toString();
    {
        // Typed into the surtax row of the code table's window.
        registry::FrmSifarnik f;
        QVERIFY(f.otvoriDoprinose());
        const int fRacun = f.rs0->fieldIndex(QStringLiteral("ziro_rac"));
        const int fDop = f.rs0->fieldIndex(QStringLiteral("Doprinos"));
        const int fGrupa = f.rs0->fieldIndex(QStringLiteral("Opstina"));
        int red = 0;
        while (red < f.rs0->recordCount() && !(f.rs0->valueAt(red, fDop).toString() == QLatin1String("507") &&
                                               f.rs0->valueAt(red, fGrupa).toString() == glavna))
            ++red;
        QVERIFY(red < f.rs0->recordCount());
        f.rs0->setValueAt(red, fRacun, kRacunPrireza);
    }
    QCOMPARE(c.scalar("SELECT ziro_rac FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '507'").toString(),
             kRacunPrireza);
    const Money stopaPrireza = iznos(c, "SELECT Stopa FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '507'");
    QCOMPARE(stopaPrireza, Money::fromUnits(15));

    const int fond = fondSati(kGodina.toInt(), kMesec.toInt());
    // A run of November with half the month's hours, paid on `datum`.
    auto napravi = [&](const QDate &datum) -> int {
        DialogScript::start();
        DialogScript::answer(core::Odgovor::No, 5);   // statutory rate changes, when offered
        const int broj = test::noviObracun(w, kGodina, kMesec, fond, datum);
        if (broj < 0)
            return -1;
        if (c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {broj}).toInt() != kRadnika)
            return -1;
        for (int i = 1; i <= kRadnika; ++i)
            if (!test::upisiUGrid(w, QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("RedovanRadSati"),
                                  fond / 2))
                return -1;
        if (!test::upisiUGrid(w, kNerezident, QStringLiteral("UplacenPorez"), 20))
            return -1;
        return broj;
    };
    auto zakljuci = [&](int broj) {
        DialogScript::start();
        if (!test::naObracun(w, broj))
            return false;
        // From the run lines the clerk fills the return before closing; from
        // the return the close fills it.
        if (!izIoppda && returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma()).obracun != broj)
            return false;
        w.ZakljuciObracun();
        return c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {broj}).toInt() == 1;
    };

    const int avans = napravi(QDate(2026, 11, 15));
    QVERIFY(avans > 0);
    QVERIFY(zakljuci(avans));
    const int konacna = napravi(QDate(2026, 12, 10));
    QVERIFY(konacna > avans);
    QCOMPARE(c.scalar("SELECT UMesecu FROM Obracun0 WHERE Broj = ?", {avans}).toString().trimmed(), kMesec);
    QCOMPARE(c.scalar("SELECT UMesecu FROM Obracun0 WHERE Broj = ?", {konacna}).toString().trimmed(), QStringLiteral("12"));
    QVERIFY(zakljuci(konacna));

    // The fund's scale: from 11 to 19 (20 from the lines) workers 5 % of the
    // previous year's average gross; all twelve are paid in both payouts.
    const Money fond506 = procenat(core::opcije().cProsecanBrutoPrGod, Money::fromUnits(5));
    QVERIFY(fond506 > Money());

    test::Razlike r;
    auto linije = [&](int broj, const QString &izraz, const QString &uslov = {}) {
        return iznos(c, QStringLiteral("SELECT SUM(%1) FROM Obracun WHERE Broj = ?%2")
                            .arg(izraz, uslov.isEmpty() ? QString() : QStringLiteral(" AND ") + uslov),
                     {broj});
    };
    // Each worker's surtax of a payout: the rate on his month's tax so far
    // less the rate on the tax of the month's earlier payouts, each rounded
    // once (the payouts bring together the surtax of his month's tax), less
    // the surtax of his tax paid before the payout.
    auto prirezLinija = [&](int broj, const QString &uslov = {}) {
        Money s;
        auto rs = c.query(QStringLiteral("SELECT Porez, COALESCE(UplacenPorez, 0), COALESCE(PorezPre, 0) FROM Obracun "
                                         "WHERE Broj = ?%1")
                              .arg(uslov.isEmpty() ? QString() : QStringLiteral(" AND ") + uslov),
                          {broj});
        for (; !rs->eof(); rs->moveNext())
            s += test::prirezIsplate(rs->value(0).toMoney(), rs->value(2).toMoney(), stopaPrireza) -
                 procenat(rs->value(1).toMoney(), stopaPrireza);
        return s;
    };
    // The case the rule is here for: the final payout's surtax on the month
    // so far is not the rate on its own tax, for some worker by a cent.
    {
        Money naMjesec, naSvoj;
        auto rs = c.query("SELECT Porez, COALESCE(PorezPre, 0) FROM Obracun WHERE Broj = ?", {konacna});
        for (; !rs->eof(); rs->moveNext()) {
            naMjesec += test::prirezIsplate(rs->value(0).toMoney(), rs->value(1).toMoney(), stopaPrireza);
            naSvoj += procenat(rs->value(0).toMoney(), stopaPrireza);
        }
        QVERIFY2(naMjesec != naSvoj, qPrintable(QStringLiteral("the final payout's surtax %1 either way").arg(naSvoj.format())));
    }

    Money porezNaloga, prirezNaloga;
    for (int broj : {avans, konacna}) {
        const QString run = broj == avans ? QStringLiteral("advance: ") : QStringLiteral("final payout: ");
        const auto virmani = payorders::RegenerisiVirmane(c, broj);
        QVERIFY2(virmani.greske.isEmpty() && virmani.rekapitulacija.isEmpty(), qPrintable(virmani.upozorenje()));
        auto nalozi = [&](const QString &sifra, const QString &racun = {}) {
            return test::naloziZaSifru(c, sifra, racun);
        };
        // The fund once a month: the advance pays it, the final payout (the
        // same workers) nothing more.
        r.uporedi(run + QStringLiteral("fund 506 orders"), nalozi(QStringLiteral("506")),
                  broj == avans ? fond506 : Money());
        // Tax and surtax: what the run's lines withheld.
        const Money porez = linije(broj, "Porez - COALESCE(UplacenPorez, 0)");
        r.uporedi(run + QStringLiteral("tax orders"), nalozi(QStringLiteral("001")), porez);
        r.uporedi(run + QStringLiteral("surtax orders"), nalozi(QStringLiteral("507")), prirezLinija(broj));
        porezNaloga += porez;
        prirezNaloga += nalozi(QStringLiteral("507"));
        // Paid to the municipality's account: all of it where the return's
        // items are booked (basis 97 among them); from the lines the
        // non-resident's goes under his code of his own ("180").
        r.uporedi(run + QStringLiteral("surtax to the municipality's account"),
                  nalozi(QStringLiteral("507"), kRacunPrireza),
                  izIoppda ? prirezLinija(broj) : prirezLinija(broj, QStringLiteral("Status = 1")));
        r.uporedi(run + QStringLiteral("surtax to the account of the basis-97 set"),
                  nalozi(QStringLiteral("507"), stariRacun),
                  izIoppda ? Money() : prirezLinija(broj, QStringLiteral("Status = 3")));
    }

    // The month's return: the fund once in its header; the tax and surtax
    // its items declare (a worker's basis-97 items carry his scaled tax, the
    // tax of his other scaled items not counted again) less what was paid
    // before are what the month's orders paid.
    r.uporedi(QStringLiteral("return header's fund"),
              iznos(c, "SELECT Iznos FROM IOPDobr WHERE Godina = ? AND Mjesec = ?", {kGodina, kMesec}), fond506);
    {
        const QString izStavki = QStringLiteral(
            "FROM IOPPD i INNER JOIN IOPDobr z ON z.ZaglavljeID = i.ZaglavljeID LEFT JOIN IOPPDOsnov b ON "
            "b.OsnovID = i.OsnovID WHERE z.Godina = ? AND z.Mjesec = ? AND (i.OsnovID = 97 OR "
            "COALESCE(b.Skaliran, 0) = 0 OR NOT EXISTS (SELECT 1 FROM IOPPD q WHERE q.ZaglavljeID = i.ZaglavljeID "
            "AND q.Radnik = i.Radnik AND q.OsnovID = 97))");
        Money uplaceno, prirezUplacenog;
        for (int broj : {avans, konacna}) {
            auto rs = c.query("SELECT COALESCE(UplacenPorez, 0) FROM Obracun WHERE Broj = ?", {broj});
            for (; !rs->eof(); rs->moveNext()) {
                uplaceno += rs->value(0).toMoney();
                prirezUplacenog += procenat(rs->value(0).toMoney(), stopaPrireza);
            }
        }
        r.uporedi(QStringLiteral("month's tax orders against the return"), porezNaloga,
                  iznos(c, QStringLiteral("SELECT SUM(i.Porez) ") + izStavki, {kGodina, kMesec}) - uplaceno);
        r.uporedi(QStringLiteral("month's surtax orders against the return"), prirezNaloga,
                  iznos(c, QStringLiteral("SELECT SUM(i.Prirez) ") + izStavki, {kGodina, kMesec}) - prirezUplacenog);
    }

    // Each payment month: OPD1's fund is what was paid in it; the surtax
    // return states the surtax of the runs paid in it as the orders paid it.
    struct MesecIsplate { QString godina, mesec; int broj; };
    for (const MesecIsplate &m : {MesecIsplate{kGodina, kMesec, avans}, MesecIsplate{kGodina, QStringLiteral("12"), konacna}}) {
        const QString mes = QStringLiteral("%1/%2: ").arg(m.mesec, m.godina);
        r.uporedi(mes + QStringLiteral("OPD1 fund 506"),
                  iznos(c, "SELECT FondInvalidi FROM OPD1 WHERE Godina = ? AND Mesec = ?", {m.godina, m.mesec}),
                  m.broj == avans ? fond506 : Money());
        const auto prirez = returns::izracunajPrirez(c, m.godina, m.mesec, izIoppda, returns::VrstaPrireza::CetiriLinije);
        QVERIFY2(prirez, qPrintable(mes));
        Money naknada;
        for (int i = 0; i < 4; ++i)
            naknada += prirez->prirez[size_t(i)];
        // The four-line return declares what the orders pay, in both modes
        // (from the run lines the non-resident's surtax too).
        r.uporedi(mes + QStringLiteral("surtax return"), naknada, prirezLinija(m.broj));
    }

    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstMonthParts)
#include "tst_month_parts.moc"
