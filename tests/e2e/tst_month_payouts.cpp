// A month paid in parts, as the printed outputs and the union's orders show
// it, started as a new user starts the program (the employer in Podgorica,
// surtax 15 %). November 2026 is paid in two payouts: an advance of half the
// hours paid on 15 November and the final payout of the other half paid on
// 10 December; December 2026 is paid on 15 January 2027. A union member and
// a worker above the progressive limit are paid in each run.
//
// - Each payout charges the member's union dues when it is closed (1 % of
//   the line's gross, the settings' rate), and its three union orders pay
//   exactly what was withheld.
// - The payslips (both editions) and the payroll list of each November
//   payout say which payout it is and its payment date; each payslip shows
//   the line's tax, its union dues and the total cost of the wage with the
//   surtax the employer pays on the tax.
// - The OPD2 certificate of a year counts the runs paid in that year, as the
//   OPD3 filing does: the December run paid in January belongs to 2027.
//
// Every figure is worked out here from the run lines (and the surtax rate),
// never taken from another output.

#include "Amounts.h"
#include "Listici.h"
#include "PozivUPdf.h"
#include "ProgramStart.h"
#include "Registar.h"
#include "RunWindowDriver.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "forms_annual/Opd23.h"
#include "mainwin/MainWindow.h"
#include "mainwin/ReportsMenu.h"
#include "payorders/VirmaniObracuna.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "registry/ParameterDialogs.h"
#include "registry/RegistryState.h"
#include "returns/IoppdFill.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;
using mainwin::PozivIzvestaja;

namespace {

using test::fondSati;
using test::iznos;
using test::procenat;

const QString kClan = QStringLiteral("0001");      // union member
const QString kVisoka = QStringLiteral("0002");    // above the progressive limit


const auto procitaj = test::procitajIznos;

using test::iznosPosle;
using test::listiciPoRadniku;

using test::naObracun;

using test::Razlike;

} // namespace

class TstMonthPayouts : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_pdf;
    QList<PozivIzvestaja> m_pozivi;

private Q_SLOTS:
    void cleanup()
    {
        mainwin::snimacIzvestaja() = nullptr;
        registry::state().modalno = nullptr;
    }
    void payouts_data() { test::addEngineRows(); }
    void payouts();
};

void TstMonthPayouts::payouts()
{
    QFETCH(test::Engine, engine);
    test::PokretanjePrograma program;
    test::RadnikZaUpis clan{kClan, 1, Money::fromUnits(1237)};
    clan.clanSindikata = true;
    if (!program.pokreniMjesec(engine, {clan, {kVisoka, 1, Money::fromUnits(2500)}}))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    core::opcije().bRekapitulacijaIzIOPPDa = false;
    const Money stopaPrireza = iznos(c, "SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos = '507' AND Opstina < '100'");
    QCOMPARE(stopaPrireza, Money::fromUnits(15));

    // A run of `mesec` 2026 paid on `datumIsplate`; `sati` of regular work
    // for each worker (half the month's hours for a November payout).
    auto napravi = [&](const QString &mesec, const QDate &datumIsplate, int sati) -> int {
        DialogScript::start();
        DialogScript::answer(core::Odgovor::No, 5);   // statutory rate changes, when offered
        const int fond = fondSati(2026, mesec.toInt());
        w.NoviObracun();
        if (!test::upisiMesecIPeriod(w, QStringLiteral("2026"), mesec)
            || !test::upisiUZaglavlje(w, 8, QString::number(fond)) || !test::upisiUZaglavlje(w, 9, QString::number(fond))
            || !test::upisiUZaglavlje(w, 4, QStringLiteral("250"))
            || !test::upisiUZaglavlje(w, mainwin::PoljeDatumaIsplate, datumIsplate.toString(QStringLiteral("dd.MM.yyyy"))))
            return -1;
        DialogScript::start();
        if (w.rs0->value(QStringLiteral("UGodini")).toString().trimmed().toInt() != datumIsplate.year()
            || w.rs0->value(QStringLiteral("UMesecu")).toString().trimmed().toInt() != datumIsplate.month())
            DialogScript::answer(core::Odgovor::Yes);   // filed in the month of the payment date
        w.NoviObracun();
        const int broj = w.broj;
        for (const QString &r : {kClan, kVisoka})
            if (!test::upisiUGrid(w, r, QStringLiteral("RedovanRadSati"), sati))
                return -1;
        if (returns::PopuniIOPPD(c, QStringLiteral("2026"), mesec, false, broj, returns::pravilaPrograma()).zaglavlje <= 0)
            return -1;
        DialogScript::start();
        w.ZakljuciObracun();
        if (c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {broj}).toInt() != 1)
            return -1;
        return broj;
    };
    const int novembar = fondSati(2026, 11);
    const int akontacija = napravi(QStringLiteral("11"), QDate(2026, 11, 15), novembar / 2);
    QVERIFY(akontacija > 0);
    const int konacna = napravi(QStringLiteral("11"), QDate(2026, 12, 10), novembar - novembar / 2);
    QVERIFY(konacna > akontacija);
    const int decembar = napravi(QStringLiteral("12"), QDate(2027, 1, 15), fondSati(2026, 12));
    QVERIFY(decembar > konacna);
    QCOMPARE(c.scalar("SELECT UGodini FROM Obracun0 WHERE Broj = ?", {decembar}).toString(), QStringLiteral("2027"));

    Razlike r;
    auto naLiniji = [&](int broj, const char *izraz, const QString &radnik) {
        return iznos(c, QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = ? AND Radnik = ?").arg(QLatin1String(izraz)),
                     {broj, radnik});
    };

    // Union dues and the union's orders, per payout.
    for (int broj : {akontacija, konacna, decembar}) {
        const QString run = QStringLiteral("run %1: ").arg(broj);
        QVERIFY(naLiniji(broj, "Bruto", kClan) > Money());
        const Money dues = procenat(naLiniji(broj, "Bruto", kClan), Money::fromUnits(1));
        r.uporedi(run + QStringLiteral("member's dues"), naLiniji(broj, "COALESCE(Sindikat, 0)", kClan), dues);
        r.uporedi(run + QStringLiteral("non-member's dues"), naLiniji(broj, "COALESCE(Sindikat, 0)", kVisoka), Money());
        const auto virmani = payorders::RegenerisiVirmane(c, broj);
        QVERIFY2(virmani.greske.isEmpty(), qPrintable(virmani.upozorenje()));
        Money ukupno;
        QMap<QString, Money> poSindikatu;
        auto rs = c.query("SELECT Naz1, Iznos FROM Virman WHERE opis1 LIKE 'sindikalna%'");
        for (; !rs->eof(); rs->moveNext()) {
            ukupno += rs->value(1).toMoney();
            poSindikatu[rs->value(0).toString().trimmed()] += rs->value(1).toMoney();
        }
        r.uporedi(run + QStringLiteral("union orders"), ukupno, dues);
        r.uporedi(run + QStringLiteral("union order 30 %"), poSindikatu.value(QStringLiteral("Sindikat turizma i ugost.")),
                  procenat(dues, Money::fromUnits(30)));
        r.uporedi(run + QStringLiteral("union order 20 %"), poSindikatu.value(QStringLiteral("REPUBLIČKI SINDIKAT")),
                  procenat(dues, Money::fromUnits(20)));
    }

    // The payslips and the payroll list of each run.
    mainwin::snimacIzvestaja() = [this](const PozivIzvestaja &p) { m_pozivi << p; };
    registry::state().modalno = [](QDialog &d) {
        if (auto *o = qobject_cast<registry::FrmOdDoRadnik *>(&d)) {
            o->txtOd()->setText(QStringLiteral("0000"));
            o->txtDo()->setText(QStringLiteral("9999"));
            o->uRedu();
        }
    };
    struct Isplata { int broj; QString opis; };
    const QList<Isplata> isplate{{akontacija, QStringLiteral("1. isplata (akontacija), datum isplate 15.11.2026")},
                                 {konacna, QStringLiteral("2. isplata (konačna), datum isplate 10.12.2026")},
                                 {decembar, QString()}};
    for (const Isplata &i : isplate) {
        QVERIFY(naObracun(w, i.broj));
        for (const QString &izdanje : {QStringLiteral("Kovra"), QStringLiteral("DavodEda")}) {
            core::state().ImePrograma = izdanje;
            m_pozivi.clear();
            DialogScript::start();
            mainwin::mnuSpis(w, 4);
            DialogScript::answer(core::Odgovor::No);   // the payroll list, not by unit
            mainwin::mnuSpis(w, 0);
            QCOMPARE(m_pozivi.size(), 2);
            for (const PozivIzvestaja &p : std::as_const(m_pozivi)) {
                const QString sta = QStringLiteral("run %1 %2 %3: ").arg(i.broj).arg(izdanje, p.izvestaj);
                const QString t = test::pozivUPdf(m_pdf.path(), p).simplified();
                QVERIFY2(!t.isEmpty(), qPrintable(sta));
                // Which payout, and when it is paid; a month paid at once
                // names no payout.
                if (i.opis.isEmpty() ? t.contains(QStringLiteral(". isplata")) : !t.contains(i.opis))
                    r.l << sta + QStringLiteral("payout \"%1\" not said: ").arg(i.opis) + t.left(400);
                if (p.izvestaj.startsWith(QLatin1String("PlatniSpisak")))
                    continue;
                const QMap<QString, QString> listici = listiciPoRadniku(t);
                if (listici.size() != 2)
                    r.l << sta + QStringLiteral("%1 payslips").arg(listici.size());
                for (auto it = listici.cbegin(); it != listici.cend(); ++it) {
                    const QString ko = sta + it.key() + QLatin1Char(' ');
                    const Money porez = naLiniji(i.broj, "Porez", it.key());
                    // The payout's surtax: the rate on the month's tax so
                    // far less the earlier payouts', less the rate on the
                    // tax paid before.
                    const Money prirez = test::prirezIsplate(porez, naLiniji(i.broj, "COALESCE(PorezPre, 0)", it.key()),
                                                             stopaPrireza)
                                         - procenat(naLiniji(i.broj, "COALESCE(UplacenPorez, 0)", it.key()), stopaPrireza);
                    const Money trosak = naLiniji(i.broj, "Bruto + PIO_posl_Izn + Zdravstvo_posl_izn + "
                                                          "Nezaposleni_posl_izn + FondRada_izn", it.key())
                                         + prirez;
                    if (it.key() == kVisoka)
                        QVERIFY(porez > Money());
                    const QString porezTekst = it.value().section(QStringLiteral("Porez na dohodak fizičkih lica"), 1);
                    // The rate, then the amount.
                    const auto porezIznos = iznosPosle(porezTekst.section(QLatin1Char(' '), 1), QString());
                    r.uporedi(ko + QStringLiteral("tax"), porezIznos.value_or(Money::fromUnits(-1)), porez);
                    r.uporedi(ko + QStringLiteral("surtax"),
                              iznosPosle(it.value(), QStringLiteral("prirez na porez")).value_or(Money::fromUnits(-1)),
                              prirez);
                    r.uporedi(ko + QStringLiteral("total cost"),
                              iznosPosle(it.value(), QStringLiteral("ukupni trošak zarade (bruto, doprinosi i prirez "
                                                                    "poslodavca)"))
                                  .value_or(Money::fromUnits(-1)),
                              trosak);
                    if (it.key() == kClan)
                        r.uporedi(ko + QStringLiteral("union dues"),
                                  iznosPosle(it.value(), QStringLiteral("Sindikalna članarina")).value_or(Money()),
                                  naLiniji(i.broj, "Sindikat", kClan));
                }
            }
        }
    }
    core::state().ImePrograma = QStringLiteral("Kovra");

    // The run printout ("Stam&pa"): the payout in its title; its total cost
    // of the wages is the payslips' (gross, employer's contributions and
    // fund, surtax).
    for (const Isplata &i : isplate) {
        QVERIFY(naObracun(w, i.broj));
        m_pozivi.clear();
        mainwin::cmdStampa(w);
        QCOMPARE(m_pozivi.size(), 1);
        Money trosak;
        for (const QString &radnik : {kClan, kVisoka})
            trosak += naLiniji(i.broj, "Bruto + PIO_posl_Izn + Zdravstvo_posl_izn + Nezaposleni_posl_izn + FondRada_izn",
                               radnik)
                      + test::prirezIsplate(naLiniji(i.broj, "Porez", radnik),
                                            naLiniji(i.broj, "COALESCE(PorezPre, 0)", radnik), stopaPrireza)
                      - procenat(naLiniji(i.broj, "COALESCE(UplacenPorez, 0)", radnik), stopaPrireza);
        const QString t = test::pozivUPdf(m_pdf.path(), m_pozivi.first()).simplified();
        if (i.opis.isEmpty() ? t.contains(QStringLiteral(". isplata")) : !t.contains(i.opis))
            r.l << QStringLiteral("run %1 printout: payout \"%2\" not said").arg(i.broj).arg(i.opis);
        if (!t.contains(trosak.formatLocale(2, true)))
            r.l << QStringLiteral("run %1 printout: total cost %2 not printed: ").arg(i.broj).arg(trosak.formatLocale(2, true))
                       + t.right(600);
    }

    // The OPD2 certificate of each payment year, as "&7. Obrazac OPD2"
    // prints it, and the OPD3 filing of that year: both the runs paid in
    // the year.
    struct Godina { QString godina; QList<int> runovi; QStringList meseci; };
    const QList<Godina> godine{{QStringLiteral("2026"), {akontacija, konacna}, {QStringLiteral("11/2026"), QStringLiteral("12/2026")}},
                               {QStringLiteral("2027"), {decembar}, {QStringLiteral("01/2027")}}};
    for (const Godina &g : godine) {
        const QString god = g.godina + QStringLiteral(": ");
        Money bruto, porez;
        for (int b : g.runovi) {
            bruto += naLiniji(b, "Bruto", kVisoka);
            porez += naLiniji(b, "Porez - COALESCE(UplacenPorez, 0)", kVisoka);
        }
        QVERIFY(bruto > Money());
        m_pozivi.clear();
        QVERIFY(naObracun(w, g.runovi.last()));
        const int red = test::redRadnika(w, kVisoka);
        QVERIFY(red >= 0);
        w.grid()->setCurrentRow(red);
        registry::state().modalno = [&](QDialog &d) {
            if (auto *o = qobject_cast<registry::FrmDialogRadnikOdDo *>(&d)) {
                o->txtGodina->setText(g.godina);
                o->txtSifraRadnika->setText(kVisoka);
                o->txtSifraRadnika2->setText(kVisoka);
                o->ok();
            }
        };
        mainwin::mnuIzv(w, 10);
        QCOMPARE(m_pozivi.size(), 1);
        const QString t = test::pozivUPdf(m_pdf.path(), m_pozivi.takeFirst());
        if (t.isEmpty()) {
            r.l << god + QStringLiteral("no OPD2 printed");
            continue;
        }
        Money opd2Bruto, opd2Porez;
        QStringList meseci;
        for (const QString &linija : t.split(QLatin1Char('\n'))) {
            const QStringList p = linija.simplified().split(QLatin1Char(' '));
            if (p.size() != 7 || !QRegularExpression(QStringLiteral("^\\d{2}/\\d{4}$")).match(p.first()).hasMatch())
                continue;
            meseci << p.first();
            opd2Bruto += procitaj(p.at(1));
            opd2Porez += procitaj(p.at(3));
        }
        if (meseci != g.meseci)
            r.l << god + QStringLiteral("OPD2 months ") + meseci.join(QLatin1Char(',')) + QStringLiteral(", expected ")
                       + g.meseci.join(QLatin1Char(','));
        r.uporedi(god + QStringLiteral("OPD2 gross"), opd2Bruto, bruto);
        r.uporedi(god + QStringLiteral("OPD2 tax"), opd2Porez, porez);
        bool kreiraj = true;
        const auto ishod = forms_annual::PopuniOPD23(c, g.godina, kreiraj);
        QVERIFY2(ishod.uspeh, qPrintable(ishod.poruka));
        r.uporedi(god + QStringLiteral("OPD3 gross"),
                  iznos(c, "SELECT Bruto FROM OPD23 WHERE Godina = ? AND Radnik = ?", {g.godina, kVisoka}), bruto);
        r.uporedi(god + QStringLiteral("OPD3 tax"),
                  iznos(c, "SELECT UPorez FROM OPD23 WHERE Godina = ? AND Radnik = ?", {g.godina, kVisoka}), porez);
    }
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstMonthPayouts)
#include "tst_month_payouts.moc"
