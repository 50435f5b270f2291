// A month paid in parts, the return worked on after the payouts: November's
// pay as an advance of half the hours paid on 15 November and the final
// payout of the other half paid on 10 December, started as a new user starts
// the program (the employer in Podgorica, surtax 15 %). Each payout is filled
// into the return and closed, the final payout's through the IOPPD window
// with "Dodaj 97" pressed before its close; then the return's basis-97 items
// are built again as the filing hand-off of "&Snimi" builds them (the
// function both buttons call), and the return is filled again, twice.
//
// Four workers: one whose month's tax has a surtax of an exact half cent,
// one whose payouts' tax rounds to surtax that does not add up to the
// surtax of his month's tax, a non-resident who paid tax before each
// payout, and a newly employed one (no basis-97 item, his tax relieved)
// whose payouts' tax rounds as the second one's. Whatever the order of those steps, the month's basis-97 item of a
// worker is the scale on his month's gross with its surtax rounded once, and
// each payout brings its share: the tax its lines withheld and the surtax of
// the month so far less the earlier payouts'. So the items' surtax less the
// surtax of the tax paid before = the lines' surtax = the surtax orders =
// the surtax return, to the cent. The newly employed's items carry the
// surtax of the tax they state, none where the relief covers it all, and
// nothing of it is paid: the relief's surtax rounds as his tax's.
//
// Every expected figure is worked out here from the run lines and the scale
// of the code table.

#include "Amounts.h"
#include "Listici.h"
#include "PozivUPdf.h"
#include "PaymentOrderSetup.h"
#include "ProgramStart.h"
#include "Registar.h"
#include "RunWindowDriver.h"
#include "TestDb.h"
#include "ZakljucenjeMjeseca.h"

#include "core/CoreState.h"
#include "core/Options.h"
#include "mainwin/MainWindow.h"
#include "mainwin/ReportsMenu.h"
#include "registry/ParameterDialogs.h"
#include "registry/RegistryState.h"
#include "payorders/VirmaniObracuna.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "core/Dialogs.h"
#include "returns/FrmIOPD.h"
#include "returns/IoppdFill.h"
#include "returns/Prirez.h"
#include "returns/ReturnItems.h"
#include "returns/Udeo97.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra;
using kovra::Money;

namespace {

using test::fondSati;
using test::iznos;
using test::procenat;

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("11");
const QString kPola = QStringLiteral("0001");        // month's surtax an exact half cent
const QString kDelovi = QStringLiteral("0002");      // payouts' surtax not adding up to the month's
const QString kNerezident = QStringLiteral("0003");  // tax paid before each payout
const QString kNovi = QStringLiteral("0004");        // newly employed: his tax relieved
const Money kUplaceno = Money::fromUnits(2);

struct Linija {
    Money bruto, porez, uplaceno;
};

} // namespace

class TstMonthShares : public QObject {
    Q_OBJECT
private:
    QStringList m_poruke;

private Q_SLOTS:
    void init() { test::posmatrajZakljucenje(m_poruke); }
    void cleanup() { test::zavrsiZakljucenje(); }

    void shares_data() { test::addRecapModeRows(); }
    void shares();
};

void TstMonthShares::shares()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, izIoppda);
    test::PokretanjePrograma program;
    // Each payout carries half the hours' pay and half the month's meal
    // (63.00): the salaries are the month's gross the cases need less the
    // meal.
    if (!program.pokreniMjesec(engine, {{kPola, 1, Money::fromRaw(9376400)},
                                        {kDelovi, 1, Money::fromRaw(13389800)},
                                        {kNerezident, 3, Money::fromUnits(1563)},
                                        {kNovi, 2, Money::fromRaw(13389800)}}))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    core::opcije().bRekapitulacijaIzIOPPDa = izIoppda;
    const Money stopa = iznos(c, "SELECT Stopa FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '507'");
    QCOMPARE(stopa, Money::fromUnits(15));

    const int fond = fondSati(kGodina.toInt(), kMesec.toInt());
    auto popuni = [&](int broj) {
        return returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma()).obracun == broj;
    };
    auto napravi = [&](const QString &uMesecu, const QDate &datum) -> int {
        const int broj = test::noviObracun(w, kGodina, kMesec, fond, fond / 2, QStringLiteral("250"), kGodina,
                                           uMesecu, datum);
        if (broj < 0 || !test::upisiUGrid(w, kNerezident, QStringLiteral("UplacenPorez"), kUplaceno.toDouble()))
            return -1;
        return broj;
    };
    // From the run lines the clerk fills the return before closing; from the
    // return the close fills it.
    auto zakljuci = [&](int broj) {
        return test::naObracun(w, broj) && (izIoppda || popuni(broj)) && test::zakljuciIliOtvori(w, broj, true);
    };
    const int avans = napravi(kMesec, QDate(2026, 11, 15));
    QVERIFY(avans > 0);
    QVERIFY(zakljuci(avans));
    const int konacna = napravi(QStringLiteral("12"), QDate(2026, 12, 10));
    QVERIFY(konacna > avans);
    // While the final payout is open, the clerk fills its return in the
    // IOPPD window ("&Popuni") and presses "Dodaj 97"; then it is closed.
    {
        bool uProzoru = false;
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes, 3);   // the fill's question, when the window offers it
        returns::FrmIOPD::testSkripta() = [&](returns::FrmIOPD &f) {
            f.Popuni(false);
            f.Dodaj97(false);
            uProzoru = true;
        };
        returns::FrmIOPD::Prikaz();
        returns::FrmIOPD::testSkripta() = nullptr;
        core::DialogScript::stop();
        QVERIFY(uProzoru);
    }
    const qint32 h = qint32(c.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Godina = ? AND Mjesec = ?",
                                     {kGodina, kMesec}).toInt());
    QVERIFY(h > 0);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND OsnovID <> 97 AND Porez <> 0",
                      {h, konacna}).toInt(),
             0LL);   // "Dodaj 97" cleared the scaled items' tax
    QVERIFY(zakljuci(konacna));

    // The run lines, by run and worker.
    QMap<int, QMap<QString, Linija>> linije;
    for (int broj : {avans, konacna}) {
        auto rs = c.query("SELECT Radnik, Bruto, Porez, COALESCE(UplacenPorez, 0) FROM Obracun WHERE Broj = ?", {broj});
        for (; !rs->eof(); rs->moveNext())
            linije[broj][rs->value(0).toString()] = {rs->value(1).toMoney(), rs->value(2).toMoney(),
                                                      rs->value(3).toMoney()};
        QCOMPARE(linije[broj].size(), 4);
    }
    // Each worker's month: the scale on his gross, its surtax rounded once;
    // each payout's surtax the month's so far less the earlier payout's.
    struct Mesec { Money bruto, porez, prirez; };
    QMap<QString, Mesec> mesec;
    QMap<int, QMap<QString, Money>> prirezIsplate;   // run -> worker -> surtax less the tax paid before's
    for (const QString &r : {kPola, kDelovi, kNerezident, kNovi}) {
        const Linija &a = linije[avans][r], &k = linije[konacna][r];
        Mesec m;
        m.bruto = a.bruto + k.bruto;
        m.porez = test::porezPoSkali(c, m.bruto);
        m.prirez = procenat(m.porez, stopa);
        mesec[r] = m;
        QVERIFY2(a.porez + k.porez == m.porez, qPrintable(r + QStringLiteral(": the month's lines withhold ") +
                                                          (a.porez + k.porez).format() + QStringLiteral(" of ") +
                                                          m.porez.format()));
        prirezIsplate[avans][r] = test::prirezIsplate(a.porez, Money(), stopa) - procenat(a.uplaceno, stopa);
        prirezIsplate[konacna][r] = test::prirezIsplate(k.porez, a.porez, stopa) - procenat(k.uplaceno, stopa);
    }
    // The newly employed's relief is the tax his lines hold, of the month
    // as of each payout: its surtax rounds as the tax's, so he pays none.
    QCOMPARE(linije[avans][kNovi].uplaceno, linije[avans][kNovi].porez);
    QCOMPARE(linije[konacna][kNovi].uplaceno, linije[konacna][kNovi].porez);
    prirezIsplate[avans][kNovi] = Money();
    prirezIsplate[konacna][kNovi] = Money();
    // OPD1 of the final payout's payment month: each worker's surtax of
    // the payout (the month's so far less the advance's) less that of the
    // tax he paid before, as his orders pay it.
    {
        auto z = c.query("SELECT UGodini, UMesecu FROM Obracun0 WHERE Broj = ?", {konacna});
        QVERIFY(!z->eof());
        const db::Params mjesec{z->value(0), z->value(1)};
        Money ocekivano;
        for (const QString &r : {kPola, kDelovi, kNerezident})
            ocekivano += prirezIsplate[konacna][r];
        QCOMPARE(iznos(c, "SELECT Prirez FROM OPD1 WHERE Godina = ? AND Mesec = ?", mjesec), ocekivano);
    }
    // The cases the workers are here for.
    {
        const qint64 centi = mesec[kPola].porez.raw() / 100 * 15;
        QVERIFY2(centi % 100 == 50, qPrintable(QStringLiteral("the first worker's month's tax %1 (gross %2) has no "
                                                             "surtax of an exact half cent")
                                                  .arg(mesec[kPola].porez.format(), mesec[kPola].bruto.format())));
        const Money a = linije[avans][kDelovi].porez, k = linije[konacna][kDelovi].porez;
        QVERIFY2(procenat(a, stopa) + procenat(k, stopa) != mesec[kDelovi].prirez,
                 qPrintable(QStringLiteral("the second worker's payouts' surtax adds up to his month's (tax %1 and %2)")
                                .arg(a.format(), k.format())));
        QVERIFY(a > Money());
        const Money na = linije[avans][kNovi].porez, nk = linije[konacna][kNovi].porez;
        QVERIFY2(procenat(na, stopa) + procenat(nk, stopa) != mesec[kNovi].prirez,
                 qPrintable(QStringLiteral("the newly employed's payouts' surtax adds up to his month's (tax %1 and "
                                           "%2)").arg(na.format(), nk.format())));
    }

    test::Razlike raz;
    // The return as the operator leaves it: after each step, every item.
    // `popunjen`: the run whose fill came last (its scaled items carry the
    // tax its lines withheld), 0 after the hand-off (every scaled item's tax
    // cleared, the whole tax on basis 97).
    auto proveriStavke = [&](const QString &korak, int popunjen) {
        auto rs = c.query("SELECT Radnik, OsnovID, Broj, Bruto, Porez, Prirez, PorezObr FROM IOPPD WHERE ZaglavljeID = ? "
                          "ORDER BY Radnik, OsnovID, Broj",
                          {h});
        QMap<QString, int> stavki97;
        int stavki = 0;
        for (; !rs->eof(); rs->moveNext()) {
            const QString r = rs->value(0).toString();
            const int osnov = int(rs->value(1).toInt());
            const int broj = int(rs->value(2).toInt());
            const QString st = QStringLiteral("%1: %2's basis %3 of run %4 ").arg(korak, r).arg(osnov).arg(broj);
            auto m = [&](int i) { return rs->value(i).isNullOrEmpty() ? Money() : rs->value(i).toMoney(); };
            ++stavki;
            if (osnov == 97) {
                ++stavki97[r];
                raz.uporedi(st + QStringLiteral("gross"), m(3), mesec[r].bruto);
                raz.uporedi(st + QStringLiteral("tax"), m(4), mesec[r].porez);
                raz.uporedi(st + QStringLiteral("surtax"), m(5), mesec[r].prirez);
                // It keeps no other item's tax, whatever step came before.
                raz.uporedi(st + QStringLiteral("tax kept of another item"), m(6), Money());
            } else if (r == kNovi) {
                // His pay's item: no tax, the relief covering it, and so
                // no surtax, which his line does not pay either.
                raz.uporedi(st + QStringLiteral("gross"), m(3), linije.value(broj).value(r).bruto);
                raz.uporedi(st + QStringLiteral("basis"), Money::fromUnits(osnov), Money::fromUnits(42));
                raz.uporedi(st + QStringLiteral("tax"), m(4), Money());
                raz.uporedi(st + QStringLiteral("surtax"), m(5), prirezIsplate.value(broj).value(r));
            } else {
                raz.uporedi(st + QStringLiteral("gross"), m(3), linije.value(broj).value(r).bruto);
                if (popunjen == 0 || broj == popunjen)
                    raz.uporedi(st + QStringLiteral("tax"), m(4),
                                popunjen == 0 ? Money() : linije.value(broj).value(r).porez);
            }
        }
        for (const QString &r : {kPola, kDelovi, kNerezident})
            if (stavki97.value(r) != 1)
                raz.l << QStringLiteral("%1: %2 has %3 basis-97 items").arg(korak, r).arg(stavki97.value(r));
        if (stavki != 11)
            raz.l << QStringLiteral("%1: %2 items").arg(korak).arg(stavki);
        // Each payout's share of the month's basis-97 items.
        for (int broj : {avans, konacna}) {
            const auto udeli = returns::udeliOsnova97(c, broj, stopa);
            if (udeli.size() != 3)
                raz.l << QStringLiteral("%1: run %2 has %3 shares").arg(korak).arg(broj).arg(udeli.size());
            for (const returns::Udeo97 &u : udeli) {
                const QString st = QStringLiteral("%1: %2's share of run %3 ").arg(korak, u.radnik).arg(broj);
                raz.uporedi(st + QStringLiteral("tax"), u.porez, linije[broj][u.radnik].porez);
                raz.uporedi(st + QStringLiteral("surtax"), u.prirez,
                            prirezIsplate[broj][u.radnik] + procenat(linije[broj][u.radnik].uplaceno, stopa));
            }
        }
    };
    // Orders and the surtax return of each payout: what its lines withheld.
    auto proveriNaloge = [&](const QString &korak) {
        Money prirezMeseca;
        for (int broj : {avans, konacna}) {
            const QString st = QStringLiteral("%1: run %2 ").arg(korak).arg(broj);
            const auto virmani = payorders::RegenerisiVirmane(c, broj);
            if (!virmani.greske.isEmpty() || !virmani.rekapitulacija.isEmpty()) {
                raz.l << st + virmani.upozorenje();
                continue;
            }
            auto nalozi = [&](const QString &sifra) { return test::naloziZaSifru(c, sifra); };
            Money porez, prirez;
            for (auto it = linije[broj].cbegin(); it != linije[broj].cend(); ++it) {
                porez += it->porez - it->uplaceno;
                prirez += prirezIsplate[broj][it.key()];
            }
            raz.uporedi(st + QStringLiteral("tax orders"), nalozi(QStringLiteral("001")), porez);
            raz.uporedi(st + QStringLiteral("surtax orders"), nalozi(QStringLiteral("507")), prirez);
            prirezMeseca += nalozi(QStringLiteral("507"));
            // The surtax return of the month the payout went out in: what the
            // orders pay, in both modes.
            const QString uMesecu = broj == avans ? kMesec : QStringLiteral("12");
            const auto p = returns::izracunajPrirez(c, kGodina, uMesecu, izIoppda, returns::VrstaPrireza::CetiriLinije);
            if (!p) {
                raz.l << st + QStringLiteral("no surtax return");
                continue;
            }
            Money prijava;
            for (const Money &x : p->prirez)
                prijava += x;
            raz.uporedi(st + QStringLiteral("surtax return"), prijava, prirez);
        }
        // The month's orders pay the surtax the return's items declare less
        // the surtax of the tax paid before.
        Money izStavki;
        for (const QString &r : {kPola, kDelovi, kNerezident})
            izStavki += iznos(c, "SELECT Prirez FROM IOPPD WHERE ZaglavljeID = ? AND Radnik = ? AND OsnovID = 97", {h, r}) -
                        procenat(linije[avans][r].uplaceno, stopa) - procenat(linije[konacna][r].uplaceno, stopa);
        raz.uporedi(korak + QStringLiteral(": month's surtax orders against the return's items"), prirezMeseca,
                    izStavki);
    };

    proveriStavke(QStringLiteral("closed"), konacna);
    proveriNaloge(QStringLiteral("closed"));
    // The filing hand-off of "&Snimi" builds the basis-97 items again on a
    // closed month.
    returns::ObnoviOsnov97(c, h, konacna, returns::pravilaPrograma());
    proveriStavke(QStringLiteral("handed off"), 0);
    proveriNaloge(QStringLiteral("handed off"));
    // Filled again, twice: the same items whatever came before.
    QVERIFY(popuni(konacna));
    proveriStavke(QStringLiteral("filled again"), konacna);
    QVERIFY(popuni(konacna));
    proveriStavke(QStringLiteral("filled twice"), konacna);
    proveriNaloge(QStringLiteral("filled twice"));

    // The payslips of the final payout, of both editions: the surtax the
    // employer pays on each worker's tax is the payout's figure the orders
    // pay, and the total cost of the wage carries it.
    {
        QTemporaryDir pdf;
        QList<mainwin::PozivIzvestaja> pozivi;
        mainwin::snimacIzvestaja() = [&](const mainwin::PozivIzvestaja &p) { pozivi << p; };
        registry::state().modalno = [](QDialog &d) {
            if (auto *o = qobject_cast<registry::FrmOdDoRadnik *>(&d)) {
                o->txtOd()->setText(QStringLiteral("0000"));
                o->txtDo()->setText(QStringLiteral("9999"));
                o->uRedu();
            }
        };
        QVERIFY(test::naObracun(w, konacna));
        for (const QString &izdanje : {QStringLiteral("Kovra"), QStringLiteral("DavodEda")}) {
            core::state().ImePrograma = izdanje;
            pozivi.clear();
            core::DialogScript::start();
            mainwin::mnuSpis(w, 4);
            QCOMPARE(pozivi.size(), 1);
            const QMap<QString, QString> listici = test::listiciPoRadniku(test::pozivUPdf(pdf.path(), pozivi.first()));
            if (listici.size() != linije[konacna].size())
                raz.l << pozivi.first().izvestaj + QStringLiteral(": %1 payslips").arg(listici.size());
            for (auto it = listici.cbegin(); it != listici.cend(); ++it) {
                const QString st = pozivi.first().izvestaj + QLatin1Char(' ') + it.key() + QStringLiteral(": ");
                const Linija &l = linije[konacna][it.key()];
                raz.uporedi(st + QStringLiteral("employer's surtax"),
                            test::iznosPosle(it.value(), QStringLiteral("prirez na porez")).value_or(Money::fromUnits(-1)),
                            prirezIsplate[konacna][it.key()]);
                const Money trosak = l.bruto
                                     + iznos(c, "SELECT PIO_posl_Izn + Zdravstvo_posl_izn + Nezaposleni_posl_izn + "
                                                "FondRada_izn FROM Obracun WHERE Broj = ? AND Radnik = ?",
                                             {konacna, it.key()})
                                     + prirezIsplate[konacna][it.key()];
                raz.uporedi(st + QStringLiteral("total cost of the wage"),
                            test::iznosPosle(it.value(), QStringLiteral("prirez poslodavca)")).value_or(Money::fromUnits(-1)),
                            trosak);
            }
        }
        mainwin::snimacIzvestaja() = nullptr;
        registry::state().modalno = nullptr;
        core::state().ImePrograma = QStringLiteral("Kovra");
    }

    // A rent of the non-resident typed into the return by hand (no run: paid
    // with the header's run, the advance), with more tax than his advance
    // brings. The tax he paid before is of his pay: the surtax return of the
    // advance's month takes its surtax off the pay's line, where the
    // advance books his share of basis 97, not off the rent's.
    if (izIoppda) {
        const Money kirija = Money::fromUnits(500), porezKirije = Money::fromUnits(50);
        QVERIFY(porezKirije > linije[avans][kNerezident].porez);
        c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, Bruto, Porez, Prirez, Neto, " +
                      db::sql::name(QStringLiteral("Status")) + ", izvor) VALUES (?, ?, ?, ?, 65, ?, ?, ?, ?, 1, 'unos')",
                  {h, kGodina, kMesec, kNerezident, kirija, porezKirije, procenat(porezKirije, stopa),
                   kirija - porezKirije});
        const auto p = returns::izracunajPrirez(c, kGodina, kMesec, true, returns::VrstaPrireza::CetiriLinije);
        QVERIFY(p);
        Money plate;
        for (const Money &x : prirezIsplate[avans])
            plate += x;
        raz.uporedi(QStringLiteral("surtax return's line of pay with a rent"), p->prirez[0], plate);
        raz.uporedi(QStringLiteral("surtax return's line of rent"), p->prirez[2], procenat(porezKirije, stopa));
    }

    QVERIFY2(raz.l.isEmpty(), qPrintable(raz.l.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstMonthShares)
#include "tst_month_shares.moc"
