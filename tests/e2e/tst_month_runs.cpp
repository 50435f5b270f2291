// A month that is not one payout: December's pay in three runs, started as
// a new user starts the program (the employer in Podgorica, surtax 15 %).
// Each later run's tax stands on the month's gross (the earlier runs' gross
// carried in, their tax taken off).
// Run 1 paid in December, run 2 (the same workers) paid in December too,
// run 3 paid in January. A worker above the progressive limit (a basis-97
// item) is also paid a fee typed into the return by hand (basis 47, not
// scaled, taxed), and a non-resident had part of his tax paid before each
// run. Each run's return is filled, the run closed, its orders written and
// its journal posted; run 1 is then reopened (asked first) and a line
// corrected; its close is refused while the later runs are closed, and
// once they are reopened it works them out again before each is filled
// and closed again.
//
// Every output is checked against sums the test takes from the run lines
// (and, where the recapitulation reads the return, the fee typed into it):
// each run's items, orders by payee, the OPD1 of each payment month, the
// surtax return of each payment month and the journal in both editions.

#include "Amounts.h"
#include "Registar.h"
#include "ProgramStart.h"
#include "RunWindowDriver.h"
#include "Ledger.h"
#include "TestDb.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "forms_monthly/FormsState.h"
#include "mainwin/MainWindow.h"
#include "payorders/VirmaniObracuna.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "recap/Knjizenje.h"
#include "recap/Rekapitulacija.h"
#include "registry/RegistryState.h"
#include "reports/ReportsState.h"
#include "ZakljucenjeMjeseca.h"
#include "returns/IoppdFill.h"
#include "returns/ItemRecalc.h"
#include "returns/Prirez.h"

#include <QAbstractItemModel>
#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;

namespace {

using test::iznos;
using test::procenat;
using test::fondSati;
using test::naObracun;

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("12");
const QString kIznad = QStringLiteral("0002");       // above the progressive limit, a fee typed into the return
const QString kNerezident = QStringLiteral("0003");
const QString kRedovan = QStringLiteral("0001");     // regular pay only


using Iznosi = QMap<QString, Money>;   // by code or payee

using test::Razlike;

} // namespace

class TstMonthRuns : public QObject {
    Q_OBJECT
private:
    QStringList m_poruke;

private Q_SLOTS:
    void init() { test::posmatrajZakljucenje(m_poruke); }
    void cleanup() { test::zavrsiZakljucenje(); }

    void runs_data() { test::addRecapModeRows(); }
    void runs();
};

void TstMonthRuns::runs()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, izIoppda);
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine,
                               {{"0001", 1, Money::fromUnits(1200)}, {"0002", 1, Money::fromUnits(3000)},
                                {"0003", 3, Money::fromUnits(1500)}},
                               test::postaviKontaDoprinosa))   // the ledger accounts of each code
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    core::opcije().bRekapitulacijaIzIOPPDa = izIoppda;
    // The settings the start loaded: sick pay at 100 %, the same for the
    // run and the return.
    QCOMPARE(returns::pravilaPrograma().procBolDo60, 100);
    const Money stopaPrireza = iznos(c, "SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos = '507' AND Opstina < '100'");
    QCOMPARE(stopaPrireza, Money::fromUnits(15));

    auto fin = test::TestDb::create(engine);
    QVERIFY(fin);
    test::napraviGlavnuKnjigu(fin->conn());

    // A run of December paid in `placeno`/`godinaIsplate`, made in the main
    // window; the non-resident's tax paid before it typed into his line.
    auto napravi = [&](const QString &godinaIsplate, const QString &placeno) -> int {
        const int fond = fondSati(kGodina.toInt(), kMesec.toInt());
        const int broj = test::noviObracun(w, kGodina, kMesec, fond, fond, QStringLiteral("250"), godinaIsplate, placeno);
        if (broj < 0 || !test::upisiUGrid(w, kNerezident, QStringLiteral("UplacenPorez"), 50))
            return -1;
        return broj;
    };
    // The return filled from the run, as the IOPPD window's "Popuni" does.
    auto popuni = [&](int broj) {
        return returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma());
    };
    auto zakljuci = [&](int broj) { return test::zakljuciIliOtvori(w, broj, true); };

    // Run 1: filled, a fee typed into the return for the worker above the
    // limit (as the window's new item and its gross column do), closed.
    const int r1 = napravi(kGodina, kMesec);
    QVERIFY(r1 > 0);
    const auto p1 = popuni(r1);
    QVERIFY(p1.zaglavlje > 0);
    {
        c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, PIB, PrezimeIIme, PeriodOd, "
                  "PeriodDo, DatumIsplate, Status, izvor, KontirId, Bruto) "
                  "SELECT ?, ?, ?, r.Radnik, 47, r.JMBG, RTRIM(r.Prezime) || ' ' || r.Ime, ?, ?, ?, 1, 'unos', "
                  "(SELECT KontirId FROM IOPPDOsnov WHERE OsnovID = 47), 400 FROM Radnik r WHERE r.Radnik = ?",
                  {p1.zaglavlje, kGodina, kMesec, QDate(2026, 12, 1), QDate(2026, 12, 31), QDate(2026, 12, 31), kIznad});
        QVERIFY(returns::PreracunajStavku(c, {p1.zaglavlje, kIznad, 47},
                                          returns::kontekstPrograma(kGodina, r1)));
        QVERIFY(iznos(c, "SELECT Porez FROM IOPPD WHERE OsnovID = 47 AND Broj IS NULL") > Money());
    }
    QVERIFY(zakljuci(r1));

    // Run 2: the same workers, paid in December too.
    const int r2 = napravi(kGodina, kMesec);
    QVERIFY(r2 > r1);
    const auto p2 = popuni(r2);
    QCOMPARE(p2.obracun, r2);
    QVERIFY(zakljuci(r2));

    // Run 3: paid in January.
    const int r3 = napravi(QStringLiteral("2027"), QStringLiteral("01"));
    QVERIFY(r3 > r2);
    // Where the recapitulation reads the return the close fills it; else
    // the clerk does before closing.
    if (!izIoppda)
        QCOMPARE(popuni(r3).obracun, r3);
    QVERIFY(zakljuci(r3));

    // Run 1 reopened (asked first) and a line corrected. The month's tax
    // stands on the month's gross: the closed later runs must be reopened
    // first, the close names the first of them and changes nothing.
    QVERIFY(naObracun(w, r1));
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    w.ZakljuciObracun();
    QCOMPARE(DialogScript::last().prompt, QStringLiteral("Obračun %1 je zaključen. Otvoriti ga za izmene?").arg(r1));
    QCOMPARE(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {r1}).toInt(), 0LL);
    const Money porezPre = iznos(c, "SELECT Porez FROM Obracun WHERE Broj = ? AND Radnik = ?", {r1, kRedovan});
    QVERIFY(test::upisiUGrid(w, kRedovan, QStringLiteral("RedovanRadSati"), fondSati(2026, 12) - 16));
    QVERIFY(iznos(c, "SELECT Porez FROM Obracun WHERE Broj = ? AND Radnik = ?", {r1, kRedovan}) != porezPre);
    QVERIFY(!zakljuci(r1));
    QVERIFY2(DialogScript::last().prompt.contains(QStringLiteral("Otvorite obračun %1 za izmene").arg(r2)),
             qPrintable(DialogScript::last().prompt));
    // Runs 3 and 2 reopened; run 1's close works them out again, and each
    // is filled and closed again.
    auto otvori = [&](int broj) { return test::zakljuciIliOtvori(w, broj, false); };
    QVERIFY(otvori(r3));
    QVERIFY(otvori(r2));
    const Money ranijeR2 = iznos(c, "SELECT KumulativPre FROM Obracun WHERE Broj = ? AND Radnik = ?", {r2, kRedovan});
    QVERIFY(zakljuci(r1));
    QCOMPARE(iznos(c, "SELECT KumulativPre FROM Obracun WHERE Broj = ? AND Radnik = ?", {r2, kRedovan}),
             iznos(c, "SELECT Ukupno FROM Obracun WHERE Broj = ? AND Radnik = ?", {r1, kRedovan}));
    QVERIFY(ranijeR2 != iznos(c, "SELECT Ukupno FROM Obracun WHERE Broj = ? AND Radnik = ?", {r1, kRedovan}));
    for (int broj : {r2, r3}) {
        if (!izIoppda)
            QCOMPARE(popuni(broj).obracun, broj);
        QVERIFY(zakljuci(broj));
    }

    Razlike r;
    const QList<int> runovi{r1, r2, r3};
    auto linije = [&](int broj, const QString &izraz, const QString &uslov = {}) {
        return iznos(c, QStringLiteral("SELECT SUM(%1) FROM Obracun WHERE Broj = ?%2")
                            .arg(izraz, uslov.isEmpty() ? QString() : QStringLiteral(" AND ") + uslov),
                     {broj});
    };
    // Each worker's surtax, rounded on his line: a later run's the month's
    // surtax so far less the earlier runs' (their lines' tax summed here),
    // less the surtax of his tax paid before.
    auto prirezLinija = [&](int broj, const QString &uslov) {
        Money s;
        auto rs = c.query(QStringLiteral("SELECT Radnik, Porez, COALESCE(UplacenPorez, 0) FROM Obracun WHERE Broj = ?%1")
                              .arg(uslov.isEmpty() ? QString() : QStringLiteral(" AND ") + uslov),
                          {broj});
        for (; !rs->eof(); rs->moveNext()) {
            Money ranije;
            for (int b : runovi)
                if (b < broj)
                    ranije += linije(b, "Porez", QStringLiteral("Radnik = '%1'").arg(rs->value(0).toString()));
            s += test::prirezIsplate(rs->value(1).toMoney(), ranije, stopaPrireza) -
                 procenat(rs->value(2).toMoney(), stopaPrireza);
        }
        return s;
    };
    // The fee typed into run 1's return: counted where the recapitulation
    // reads the return.
    auto honorar = [&](int broj, const char *kolona) {
        if (!izIoppda || broj != r1)
            return Money();
        return iznos(c, QStringLiteral("SELECT SUM(%1) FROM IOPPD WHERE OsnovID = 47 AND Broj IS NULL")
                            .arg(QLatin1String(kolona)));
    };

    for (int broj : runovi) {
        const QString run = QStringLiteral("run %1: ").arg(broj);
        // The run's items: its gross (a basis-97 item repeats the scaled
        // gross), its tax once (a basis-97 item carries the worker's whole
        // tax of the scaled bases), the surtax of the municipality.
        r.uporedi(run + QStringLiteral("items' gross"),
                  iznos(c, "SELECT SUM(Bruto) FROM IOPPD WHERE Broj = ? AND OsnovID <> 97", {broj}),
                  linije(broj, "Bruto"));
        r.uporedi(run + QStringLiteral("items' tax"),
                  iznos(c, "SELECT SUM(Porez) FROM IOPPD WHERE Broj = ? AND OsnovID <> 97", {broj}),
                  linije(broj, "Porez - COALESCE(Porez2, 0)"));
        r.uporedi(run + QStringLiteral("items' employer's pension"),
                  iznos(c, "SELECT SUM(PPIO) FROM IOPPD WHERE Broj = ?", {broj}), linije(broj, "PIO_posl_Izn"));
        // A later run of the month: the worker's items carry the month's
        // surtax so far less the earlier runs', not their own tax's
        // rounded alone; the cent between the two goes to one item.
        auto pomak = [&](const QString &radnik) {
            const QString uslov = QStringLiteral("Radnik = '%1'").arg(radnik);
            Money ranije;
            for (int b : runovi)
                if (b < broj)
                    ranije += linije(b, "Porez", uslov);
            const Money porez = linije(broj, "Porez", uslov);
            return test::prirezIsplate(porez, ranije, stopaPrireza) - procenat(porez, stopaPrireza);
        };
        r.uporedi(run + QStringLiteral("surtax of the item of regular pay"),
                  iznos(c, "SELECT Prirez FROM IOPPD WHERE Broj = ? AND Radnik = ? AND OsnovID = 1", {broj, kRedovan}),
                  procenat(linije(broj, "Porez", QStringLiteral("Radnik = '%1'").arg(kRedovan)), stopaPrireza) +
                      pomak(kRedovan));
        // Every item the fill wrote: its surtax is its tax at the rate, but
        // for the one item of a worker that takes the month's cent.
        {
            auto rs = c.query("SELECT Radnik, OsnovID, Porez, Prirez FROM IOPPD WHERE Broj = ? ORDER BY Radnik, OsnovID",
                              {broj});
            QMap<QString, Money> odstupanje;
            QMap<QString, int> odstupa;
            for (; !rs->eof(); rs->moveNext()) {
                const Money d = (rs->value(3).isNullOrEmpty() ? Money() : rs->value(3).toMoney()) -
                                procenat(rs->value(2).isNullOrEmpty() ? Money() : rs->value(2).toMoney(), stopaPrireza);
                odstupanje[rs->value(0).toString()] += d;
                if (!d.isZero())
                    ++odstupa[rs->value(0).toString()];
            }
            for (auto it = odstupanje.cbegin(); it != odstupanje.cend(); ++it) {
                r.uporedi(run + QStringLiteral("surtax of the items of %1 beyond their tax's").arg(it.key()),
                          it.value(), pomak(it.key()));
                if (odstupa.value(it.key()) > 1)
                    r.l << run + QStringLiteral("%1 items of %2 off their tax's surtax")
                                     .arg(odstupa.value(it.key())).arg(it.key());
            }
        }

        // The orders of the run, by payee: tax less what was paid before,
        // every contribution of the lines; surtax, labour fund and the
        // disabled-persons fund as the recapitulation books them.
        const auto virmani = payorders::RegenerisiVirmane(c, broj);
        if (!virmani.greske.isEmpty() || !virmani.rekapitulacija.isEmpty())
            r.l << run + QStringLiteral("orders: ") + virmani.upozorenje();
        Iznosi rekap;
        {
            auto rs = c.query("SELECT Doprinos, SUM(Iznos) FROM Doprinosi GROUP BY Doprinos");
            for (; !rs->eof(); rs->moveNext())
                if (!rs->value(1).isNullOrEmpty())
                    rekap[rs->value(0).toString()] = rs->value(1).toMoney();
        }
        // The surtax is each worker's, rounded on his line as the return
        // rounds it on his items: his tax's less his tax paid before's; the
        // fee's on its own item.
        r.uporedi(run + QStringLiteral("surtax"), rekap.value("507"),
                  prirezLinija(broj, {}) + procenat(honorar(broj, "Porez"), stopaPrireza));
        Iznosi kod;
        kod["001"] = linije(broj, "Porez - COALESCE(UplacenPorez, 0)") + honorar(broj, "Porez");
        kod["101"] = linije(broj, "PIOIznos") + honorar(broj, "PIO");
        kod["102"] = linije(broj, "ZdravstvoIznos") + honorar(broj, "Zdravstvo");
        kod["103"] = linije(broj, "NezaposleniIznos") + honorar(broj, "Nezaposleni");
        kod["201"] = linije(broj, "PIO_posl_Izn") + honorar(broj, "PPIO");
        kod["202"] = linije(broj, "Zdravstvo_posl_izn") + honorar(broj, "PZdravstvo");
        kod["203"] = linije(broj, "Nezaposleni_posl_izn") + honorar(broj, "PNezaposleni");
        for (auto it = kod.cbegin(); it != kod.cend(); ++it)
            r.uporedi(run + QStringLiteral("recapitulation ") + it.key(), rekap.value(it.key()), it.value());
        kod["507"] = rekap.value("507");
        kod["204"] = rekap.value("204");
        kod["506"] = rekap.value("506");
        QMap<QString, QString> naziv;   // code -> payee
        {
            auto s = c.query("SELECT DISTINCT Doprinos, Naziv FROM DoprinosiSifre");
            for (; !s->eof(); s->moveNext())
                naziv[s->value(0).toString()] = s->value(1).toString().simplified();
        }
        Iznosi ocekivano, nalozi;
        for (auto it = kod.cbegin(); it != kod.cend(); ++it)
            ocekivano[naziv.value(it.key(), it.key())] += it.value();
        Money netoNalozi;
        // The payee is printed on two lines of the order (Naz1, Naz2).
        auto rs = c.query("SELECT Naz1, opis1, Iznos, Naz2 FROM Virman");
        for (; !rs->eof(); rs->moveNext()) {
            if (rs->value(1).toString().startsWith(QLatin1String("neto za")))
                netoNalozi += rs->value(2).toMoney();
            else
                nalozi[(rs->value(0).toString() + QLatin1Char(' ') + rs->value(3).toString()).simplified()] +=
                    rs->value(2).toMoney();
        }
        for (auto it = ocekivano.cbegin(); it != ocekivano.cend(); ++it)
            r.uporedi(run + QStringLiteral("orders to ") + it.key(), nalozi.value(it.key()), it.value());
        for (auto it = nalozi.cbegin(); it != nalozi.cend(); ++it)
            if (!ocekivano.contains(it.key()))
                r.uporedi(run + QStringLiteral("orders to an unexpected payee ") + it.key(), it.value(), Money());
        r.uporedi(run + QStringLiteral("net orders"), netoNalozi,
                  linije(broj, "Neto - COALESCE(Sindikat, 0) - COALESCE(Obustave, 0) - COALESCE(Osiguranje, 0)"));

        // The journal of the run in both editions: balanced, net pay once.
        for (const bool klijent : {false, true}) {
            recap::PodaciNaloga p;
            p.broj = QStringLiteral("%1%2").arg(klijent ? QStringLiteral("PLK") : QStringLiteral("PL")).arg(broj);
            p.datum = QDate(2026, 12, 31);
            p.kontoNetoDuguje = QStringLiteral("5200");
            p.kontoNetoPotrazuje = QStringLiteral("4500");
            p.vrstaNaloga = QStringLiteral("11");
            p.kontoTrosakPutni = QStringLiteral("520051");
            p.kontoObavezePutni = QStringLiteral("450100");
            p.netoObracuna = linije(broj, "Neto");
            p.putniObracuna = linije(broj, "COALESCE(NetoPutniTroskovi, 0)");
            p.klijentskoIzdanje = klijent;
            const auto k = recap::Knjizi(c, fin->conn(), {broj, kGodina, kMesec}, p);
            const QString izd = run + (klijent ? QStringLiteral("client edition ") : QStringLiteral("journal "));
            if (!k.proknjizen) {
                r.l << izd + QStringLiteral("refused: ") + k.greska;
                continue;
            }
            auto zbir = [&](const char *kolona, const QString &konto) {
                return iznos(fin->conn(), QStringLiteral("SELECT SUM(%1) FROM tpromet WHERE Nalog = ?%2")
                                              .arg(QLatin1String(kolona),
                                                   konto.isEmpty() ? QString() : QStringLiteral(" AND konto = ?")),
                             konto.isEmpty() ? db::Params{p.broj} : db::Params{p.broj, konto});
            };
            r.uporedi(izd + QStringLiteral("debit / credit"), zbir("duguje", {}), zbir("potrazuje", {}));
            r.uporedi(izd + QStringLiteral("net credited"),
                      zbir("potrazuje", p.kontoNetoPotrazuje) + zbir("potrazuje", p.kontoObavezePutni),
                      linije(broj, "Neto"));
            r.uporedi(izd + QStringLiteral("tax credited"), zbir("potrazuje", QStringLiteral("45001")), kod["001"]);
        }
    }

    // The month's return states the worker's month once: one basis-97 item
    // over the three runs' scaled gross, with the scale's tax on it, which
    // is what his lines withheld together.
    {
        const QString uslov = QStringLiteral("Radnik = '%1'").arg(kIznad);
        Money bruto, porez;
        for (int broj : runovi) {
            bruto += linije(broj, "Ukupno - COALESCE(KumulativPre, 0)", uslov);
            porez += linije(broj, "Porez", uslov);
        }
        r.uporedi(QStringLiteral("basis-97 items of the month"),
                  iznos(c, "SELECT COUNT(*) FROM IOPPD WHERE Godina = ? AND Mjesec = ? AND OsnovID = 97 AND Radnik = ?",
                        {kGodina, kMesec, kIznad}),
                  Money::fromUnits(1));
        r.uporedi(QStringLiteral("basis-97 gross"),
                  iznos(c, "SELECT Bruto FROM IOPPD WHERE Godina = ? AND Mjesec = ? AND OsnovID = 97 AND Radnik = ?",
                        {kGodina, kMesec, kIznad}),
                  bruto);
        r.uporedi(QStringLiteral("basis-97 tax"),
                  iznos(c, "SELECT Porez FROM IOPPD WHERE Godina = ? AND Mjesec = ? AND OsnovID = 97 AND Radnik = ?",
                        {kGodina, kMesec, kIznad}),
                  test::porezPoSkali(c, bruto));
        r.uporedi(QStringLiteral("the month's lines withhold the scale on the month"), porez, test::porezPoSkali(c, bruto));
    }

    // Each payment month: December (runs 1 and 2) and January (run 3).
    struct MesecIsplate { QString godina, mesec; QList<int> runovi; };
    const QList<MesecIsplate> meseci{{kGodina, kMesec, {r1, r2}}, {QStringLiteral("2027"), QStringLiteral("01"), {r3}}};
    const Money stopa204 = iznos(c, "SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos = '204' AND Opstina < '100'");
    for (const MesecIsplate &m : meseci) {
        const QString mes = QStringLiteral("%1/%2: ").arg(m.mesec, m.godina);
        auto zbirLinija = [&](const QString &izraz) {
            Money s;
            for (int b : m.runovi)
                s += linije(b, izraz, QStringLiteral("Status IN (1, 3)"));
            return s;
        };
        Money fond204;
        for (int b : m.runovi) {
            auto rs = c.query("SELECT Bruto FROM Obracun WHERE Broj = ? AND Status IN (1, 3)", {b});
            for (; !rs->eof(); rs->moveNext())
                fond204 += procenat(rs->value(0).toMoney(), stopa204);
        }
        auto opd1 = [&](const char *kolona) {
            return iznos(c, QStringLiteral("SELECT %1 FROM OPD1 WHERE Godina = ? AND Mesec = ?").arg(QLatin1String(kolona)),
                         {m.godina, m.mesec});
        };
        r.uporedi(mes + QStringLiteral("OPD1 tax"), opd1("Porez"), zbirLinija("Porez - COALESCE(UplacenPorez, 0)"));
        r.uporedi(mes + QStringLiteral("OPD1 101"), opd1("PIO"), zbirLinija("PIOIznos"));
        r.uporedi(mes + QStringLiteral("OPD1 201"), opd1("PIO1"), zbirLinija("PIO_posl_Izn"));
        r.uporedi(mes + QStringLiteral("OPD1 202"), opd1("Zdravstvo1"), zbirLinija("Zdravstvo_posl_izn"));
        r.uporedi(mes + QStringLiteral("OPD1 203"), opd1("Nezaposleni1"), zbirLinija("Nezaposleni_posl_izn"));
        r.uporedi(mes + QStringLiteral("OPD1 204"), opd1("FondRada"), fond204);

        // The surtax return: the tax of the runs paid in the month, less
        // what was paid before; from the return also the fee typed into
        // run 1's (a basis of its own line, its surtax rounded on its own).
        const auto prirez = returns::izracunajPrirez(c, m.godina, m.mesec, izIoppda, returns::VrstaPrireza::CetiriLinije);
        QVERIFY2(prirez, qPrintable(mes));
        Money porez, naknada;
        for (int i = 0; i < 4; ++i) {
            porez += prirez->porez[size_t(i)];
            naknada += prirez->prirez[size_t(i)];
        }
        // Each worker's surtax is rounded on its own: every worker here is
        // paid above the lower limit, so a basis-97 item carries each one's
        // whole tax (the non-resident's less what he paid before); the fee
        // is on basis 47, its surtax on its item. From the run lines too the
        // four-line return declares what the orders pay, the non-resident's
        // surtax with the employed's.
        const QString uslovPrireza = QStringLiteral("Status IN (1, 3)");
        Money porezRadnika, prirezRadnika;
        for (int b : m.runovi) {
            porezRadnika += linije(b, QStringLiteral("Porez - COALESCE(UplacenPorez, 0)"), uslovPrireza);
            prirezRadnika += prirezLinija(b, uslovPrireza);
        }
        Money fee;
        if (izIoppda && m.runovi.contains(r1))
            fee = honorar(r1, "Porez");
        r.uporedi(mes + QStringLiteral("surtax return's tax"), porez, porezRadnika + fee);
        r.uporedi(mes + QStringLiteral("surtax return's surtax"), naknada,
                  prirezRadnika + procenat(fee, stopaPrireza));
    }

    for (const QString &p : m_poruke)
        qInfo().noquote() << "message:" << p;
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstMonthRuns)
#include "tst_month_runs.moc"
