// The cent of the surtax (and of the tax) every output of a month must
// state alike, started as a new user starts the program (the employer in
// Podgorica, surtax 15 %):
//
// - a month paid in parts (an advance of half the hours paid on
//   15 November, the final payout of the other half on 10 December) whose
//   return the clerk edits in the IOPPD window after both payouts are
//   closed: typing an item's gross again keeps the surtax of the month so
//   far less the earlier payout's, as the orders pay it; typing an item's
//   net gives the smallest gross whose item nets it on that same rule, and
//   typing that gross gives the same item; typed into an item of the
//   advance, the gross is the one whose item, taxed on its own amount,
//   nets it, whatever items the final payout has;
// - a month of one run with many workers whose surtax has a half cent:
//   OPD1 states the surtax the orders and the surtax return pay, each
//   worker's rounded on his line;
// - a newly employed worker with travel costs (the part of his tax his
//   relief does not cover is paid), between the limits of the scale or
//   above the upper one, also on sick leave up to or over 60 days or on
//   maternity leave: his items of the return state the tax his line
//   withholds (on his travel costs and sick pay up to 60 days, nothing on
//   the rest), and the recapitulation from the run lines and from the
//   return, the orders, the surtax return and OPD1 book the same tax and
//   surtax, those of the lines.
//
// Every expected figure is worked out here from the run lines and the rate
// of the code table, never taken from another output.

#include "Amounts.h"
#include "PaymentOrderSetup.h"
#include "ProgramStart.h"
#include "Registar.h"
#include "RunWindowDriver.h"
#include "TestDb.h"
#include "ZakljucenjeMjeseca.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "mainwin/MainWindow.h"
#include "payorders/VirmaniObracuna.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "returns/FrmIOPD.h"
#include "returns/IoppdFill.h"
#include "returns/Prirez.h"

#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <cmath>
#include <functional>

using namespace kovra;
using kovra::Money;

namespace {

using test::fondSati;
using test::iznos;
using test::procenat;

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("11");
// The IOPPD window's item grid: worker, basis, gross, run.
constexpr int kStavkaRadnik = 2, kStavkaOsnov = 5, kStavkaBruto = 8, kStavkaNeto = 17, kStavkaBroj = 18;

QString sifra(int i) { return QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')); }

struct Linija {
    int status = 0;
    Money bruto, porez, uplaceno;
    Money ukupno, putni, bolovanjeDo60;   // taxable total, gross travel costs, sick pay up to 60 days
    int fond = 0, satiDo60 = 0, satiOd60 = 0, satiPorodilje = 0;   // hours fund, sick and maternity hours
};
// The run's lines by worker.
QMap<QString, Linija> linijeObracuna(db::Connection &c, int broj)
{
    QMap<QString, Linija> l;
    auto rs = c.query("SELECT Radnik, Status, Bruto, Porez, COALESCE(UplacenPorez, 0), COALESCE(Ukupno, 0), "
                      "COALESCE(BrutoPutniTroskovi, 0), COALESCE(BolovanjeDo60, 0), COALESCE(Fond, 0), "
                      "COALESCE(BolovanjeDo60Sati, 0), COALESCE(BolovanjeOd60Sati, 0), COALESCE(PorodiljeSati, 0) "
                      "FROM Obracun WHERE Broj = ?",
                      {broj});
    auto sati = [&](int i) { return int(std::lround(rs->value(i).toDouble())); };
    for (; !rs->eof(); rs->moveNext())
        l[rs->value(0).toString().trimmed()] = {int(rs->value(1).toInt()), rs->value(2).toMoney(),
                                                rs->value(3).toMoney(), rs->value(4).toMoney(),
                                                rs->value(5).toMoney(), rs->value(6).toMoney(),
                                                rs->value(7).toMoney(), sati(8), sati(9), sati(10), sati(11)};
    return l;
}

// The gross the return gives a sick or maternity basis of a line: the
// line's gross less travel costs over its hours fund in which sick hours
// count at their percent and maternity hours in full, times the basis's
// hours at its percent; worked out exactly and rounded once to the cent,
// half to even.
Money brutoOdsustva(const Linija &x, int sati, int procenat, int procDo60, int procOd60)
{
    const __int128 tezinski = __int128(x.fond - x.satiDo60 - x.satiOd60 - x.satiPorodilje) * 100 +
                              __int128(x.satiDo60) * procDo60 + __int128(x.satiOd60) * procOd60 +
                              __int128(x.satiPorodilje) * 100;
    const __int128 brojilac = __int128((x.bruto - x.putni).raw()) * sati * procenat;
    return Money::fromRaw(qint64(test::detail::podijeli(brojilac, tezinski * 100)) * 100);
}

// The month's surtax return of the payment month, its four lines added up.
Money prirezPrijave(db::Connection &c, const QString &godina, const QString &mesec, bool izIoppda)
{
    const auto p = returns::izracunajPrirez(c, godina, mesec, izIoppda, returns::VrstaPrireza::CetiriLinije);
    Money s;
    if (p)
        for (const Money &x : p->prirez)
            s += x;
    return s;
}

// The grid row of an item (worker, basis, run), or -1.
int redStavke(returns::FrmIOPD &w, const QString &radnik, int osnov, int broj)
{
    auto *g = w.grid();
    for (int r = 0; r < g->rowCount(); ++r)
        if (g->cellValue(r, kStavkaRadnik).toString().trimmed() == radnik &&
            g->cellValue(r, kStavkaOsnov).toInt() == osnov && g->cellValue(r, kStavkaBroj).toInt() == broj)
            return r;
    return -1;
}

// An amount typed into an item's cell (gross or net) as the operator types
// it: a click on the cell, the digits, Enter.
void upisiIznos(returns::FrmIOPD &w, int red, int kolona, const Money &iznos)
{
    QTableView *v = w.grid()->splitView(0);
    const QModelIndex i = v->model()->index(red, kolona);
    v->scrollTo(i);
    // Standing on the cell already, the operator clicks another row first.
    if (v->currentIndex().row() == red) {
        const QModelIndex drugi = v->model()->index(red == 0 ? 1 : red - 1, kolona);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(drugi).center());
    }
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(i).center());
    const QString tekst = iznos.format().replace(QLatin1Char('.'), QLatin1Char(','));
    QTest::keyClick(v, tekst.at(0).toLatin1());
    QTest::keyClicks(QApplication::focusWidget(), tekst.mid(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// The IOPPD window as the clerk opens it, with the setting that lets items
// written from the payroll be changed, editing on; `posao` works in it.
// False when it did not get to the end.
bool uProzoruIoppd(const std::function<void(returns::FrmIOPD &)> &posao)
{
    core::opcije().bIoppdDozvoliIzmene = true;
    bool gotovo = false;
    core::DialogScript::start();
    core::DialogScript::answer(core::Odgovor::No, 3);   // no fill again, when the window offers it
    returns::FrmIOPD::testSkripta() = [&](returns::FrmIOPD &f) {
        f.resize(1500, 800);
        f.show();
        if (!QTest::qWaitForWindowExposed(&f))
            return;
        f.DozvoliIzmene(true);
        posao(f);
        gotovo = !QTest::currentTestFailed();
    };
    returns::FrmIOPD::Prikaz();
    returns::FrmIOPD::testSkripta() = nullptr;
    core::DialogScript::stop();
    return gotovo;
}

// The month as the clerk works it: the program started on a new database
// (the employer in Podgorica), the register written, the recapitulation's
// mode set; runs of November made and closed in the main window.
struct Mjesec {
    test::PokretanjePrograma program;
    mainwin::FrmMain *w = nullptr;
    db::Connection *c = nullptr;
    bool izIoppda = false;
    int fond = fondSati(kGodina.toInt(), kMesec.toInt());
    // What the clerk changes in the register before the month's runs.
    std::function<void(db::Connection &)> uRegistru;
    // The final payout filled into the return but not closed: the clerk is
    // still at work on it.
    bool konacnaOtvorena = false;

    // False when the program did not start (the test has then failed or
    // was skipped).
    bool pokreni(test::Engine engine, bool iz, const QList<test::RadnikZaUpis> &radnici)
    {
        if (!program.pokreniMjesec(engine, radnici, uRegistru))
            return false;
        w = program.glavna();
        c = core::plateConn();
        izIoppda = iz;
        core::opcije().bRekapitulacijaIzIOPPDa = izIoppda;
        return true;
    }
    // The surtax rate of the employer's municipality.
    Money stopa() { return iznos(*c, "SELECT Stopa FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '507'"); }
    // A run of November with `sati` hours for everyone, paid on `datum`
    // (in its month); -1 when a box refused its text.
    int obracun(int sati, const QDate &datum)
    {
        return test::noviObracun(*w, kGodina, kMesec, fond, sati, QStringLiteral("250"), QString::number(datum.year()),
                                 QStringLiteral("%1").arg(datum.month(), 2, 10, QLatin1Char('0')), datum);
    }
    // Twelve workers from below the tax-free amount to above the upper
    // limit, their November paid in parts: an advance of half the hours paid
    // on 15 November, the final payout of the other half on 10 December,
    // each closed; `uKonacnoj` types into the final payout's lines before it
    // is closed. False when the program did not start or a payout did not
    // come about (the test has then failed or was skipped).
    static constexpr int kRadnikaNaSkali = 12;
    int avans = 0, konacna = 0;
    bool pokreniUDijelovima(test::Engine engine, bool iz, const std::function<void(Mjesec &)> &uKonacnoj = {})
    {
        QList<test::RadnikZaUpis> radnici;
        for (int i = 1; i <= kRadnikaNaSkali; ++i)
            radnici.append({sifra(i), 1, Money::fromRaw(8000000 + 1373700 * i)});
        if (!pokreni(engine, iz, radnici))
            return false;
        [&] {
            QCOMPARE(stopa(), Money::fromUnits(15));
            avans = obracun(fond / 2, QDate(2026, 11, 15));
            QVERIFY(avans > 0);
            QVERIFY(zakljuci(avans));
            konacna = obracun(fond / 2, QDate(2026, 12, 10));
            QVERIFY(konacna > avans);
            if (uKonacnoj) {
                uKonacnoj(*this);
                if (QTest::currentTestFailed())
                    return;
            }
            QVERIFY(konacnaOtvorena ? popuni(konacna, true) : zakljuci(konacna));
        }();
        return !QTest::currentTestFailed();
    }
    // The month's return header.
    qint32 zaglavlje()
    {
        return qint32(c->scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Godina = ? AND Mjesec = ?", {kGodina, kMesec})
                          .toInt());
    }
    // From the run lines the clerk fills the return before closing (and
    // `uvijek` before the run is closed); from the return the close fills it.
    bool popuni(int broj, bool uvijek = false)
    {
        return test::naObracun(*w, broj) &&
               ((izIoppda && !uvijek) ||
                returns::PopuniIOPPD(*c, kGodina, kMesec, false, broj, returns::pravilaPrograma()).obracun == broj);
    }
    bool zakljuci(int broj) { return popuni(broj) && test::zakljuciIliOtvori(*w, broj, true); }
};

} // namespace

class TstMonthCents : public QObject {
    Q_OBJECT
private:
    QStringList m_poruke;

private Q_SLOTS:
    void init() { test::posmatrajZakljucenje(m_poruke); }
    void cleanup() { test::zavrsiZakljucenje(); }

    void itemEditedInALaterPayout_data() { test::addRecapModeRows(); }
    void itemEditedInALaterPayout();
    void netTypedIntoAPayout_data();
    void netTypedIntoAPayout();
    void netOfARecipientAdded_data() { test::addEngineRows(); }
    void netOfARecipientAdded();
    void opd1OfOneRun_data() { test::addRecapModeRows(); }
    void opd1OfOneRun();
    void newlyEmployedWithTax_data();
    void newlyEmployedWithTax();
};

void TstMonthCents::itemEditedInALaterPayout()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, izIoppda);
    // Workers from below the tax-free amount to above the upper limit, so
    // that some payouts' surtax does not add up to the month's.
    Mjesec m;
    if (!m.pokreniUDijelovima(engine, izIoppda))
        return;
    constexpr int kRadnika = Mjesec::kRadnikaNaSkali;
    db::Connection &c = *m.c;
    const Money stopa = m.stopa();
    const int avans = m.avans, konacna = m.konacna;

    const QMap<QString, Linija> la = linijeObracuna(c, avans), lk = linijeObracuna(c, konacna);
    QCOMPARE(la.size(), kRadnika);
    QCOMPARE(lk.size(), kRadnika);
    // Each payout's surtax of each worker: the final payout's the month's
    // so far less the advance's.
    QMap<QString, Money> prirezKonacne;
    int pomaknutih = 0;
    for (auto it = lk.cbegin(); it != lk.cend(); ++it) {
        const Money porezPre = la.value(it.key()).porez;
        prirezKonacne[it.key()] = test::prirezIsplate(it->porez, porezPre, stopa);
        if (prirezKonacne[it.key()] != procenat(it->porez, stopa))
            ++pomaknutih;
    }
    QVERIFY2(pomaknutih > 0, "no worker's final payout's surtax differs from that of its own tax");

    const qint32 h = m.zaglavlje();
    QVERIFY(h > 0);
    test::Razlike r;
    // Each worker's items of the final payout (basis 97 aside) carry his
    // payout's surtax.
    auto proveriStavke = [&](const QString &korak) {
        for (auto it = lk.cbegin(); it != lk.cend(); ++it) {
            r.uporedi(QStringLiteral("%1: %2's items of the final payout, tax").arg(korak, it.key()),
                      iznos(c, "SELECT SUM(Porez) FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND Radnik = ? AND "
                               "OsnovID <> 97",
                            {h, konacna, it.key()}),
                      it->porez);
            r.uporedi(QStringLiteral("%1: %2's items of the final payout, surtax").arg(korak, it.key()),
                      iznos(c, "SELECT SUM(Prirez) FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND Radnik = ? AND "
                               "OsnovID <> 97",
                            {h, konacna, it.key()}),
                      prirezKonacne[it.key()]);
        }
    };
    proveriStavke(QStringLiteral("filled"));

    // In the IOPPD window the clerk corrects each final-payout item's gross:
    // a euro more, then back to what it was.
    struct Stavka { QString radnik; int osnov; Money bruto; };
    QList<Stavka> stavke;
    for (auto rs = c.query("SELECT Radnik, OsnovID, Bruto FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND "
                           "OsnovID <> 97 ORDER BY Radnik, OsnovID",
                           {h, konacna});
         !rs->eof(); rs->moveNext())
        stavke.append({rs->value(0).toString().trimmed(), int(rs->value(1).toInt()), rs->value(2).toMoney()});
    QVERIFY(stavke.size() >= kRadnika);
    QVERIFY(uProzoruIoppd([&](returns::FrmIOPD &f) {
        for (const Stavka &s : stavke) {
            const int red = redStavke(f, s.radnik, s.osnov, konacna);
            QVERIFY2(red >= 0, qPrintable(s.radnik));
            // A gross a euro higher first: the item is worked out again.
            const Money pio = iznos(c, "SELECT PIO FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND Radnik = ? AND "
                                       "OsnovID = ?",
                                    {h, konacna, s.radnik, s.osnov});
            upisiIznos(f, red, kStavkaBruto, s.bruto + Money::fromUnits(1));
            QTRY_VERIFY2(iznos(c, "SELECT PIO FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND Radnik = ? AND "
                                 "OsnovID = ?",
                              {h, konacna, s.radnik, s.osnov}) != pio,
                         qPrintable(QStringLiteral("%1's basis %2 not worked out again").arg(s.radnik).arg(s.osnov)));
            // The window has read the items again.
            auto prikazan = [&](const Money &bruto) {
                const int red = redStavke(f, s.radnik, s.osnov, konacna);
                return red >= 0 && qAbs(f.grid()->cellValue(red, kStavkaBruto).toDouble() - bruto.toDouble()) < 0.001;
            };
            QTRY_VERIFY_WITH_TIMEOUT(prikazan(s.bruto + Money::fromUnits(1)), 10000);
            QTest::qWait(50);
            const int opet = redStavke(f, s.radnik, s.osnov, konacna);
            QVERIFY(opet >= 0);
            upisiIznos(f, opet, kStavkaBruto, s.bruto);
            QTRY_COMPARE(iznos(c, "SELECT PIO FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND Radnik = ? AND "
                                  "OsnovID = ?",
                               {h, konacna, s.radnik, s.osnov}),
                         pio);
            QTRY_VERIFY_WITH_TIMEOUT(prikazan(s.bruto), 10000);
            QTest::qWait(50);
        }
    }));
    // The gross stays as typed.
    for (const Stavka &s : stavke)
        r.uporedi(QStringLiteral("%1's basis %2 gross after the edit").arg(s.radnik).arg(s.osnov),
                  iznos(c, "SELECT Bruto FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND Radnik = ? AND OsnovID = ?",
                        {h, konacna, s.radnik, s.osnov}),
                  s.bruto);
    proveriStavke(QStringLiteral("edited"));

    // The final payout's orders and its month's surtax return: what its
    // lines withheld.
    Money prirez;
    for (auto it = lk.cbegin(); it != lk.cend(); ++it)
        prirez += prirezKonacne[it.key()] - procenat(it->uplaceno, stopa);
    const auto virmani = payorders::RegenerisiVirmane(c, konacna);
    QVERIFY2(virmani.greske.isEmpty() && virmani.rekapitulacija.isEmpty(), qPrintable(virmani.upozorenje()));
    r.uporedi(QStringLiteral("final payout's surtax orders after the edit"), test::naloziZaSifru(c, QStringLiteral("507")),
              prirez);
    r.uporedi(QStringLiteral("surtax return of December after the edit"),
              prirezPrijave(c, kGodina, QStringLiteral("12"), izIoppda), prirez);

    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

void TstMonthCents::netTypedIntoAPayout_data()
{
    test::addEngineColumn();
    QTest::addColumn<bool>("prva");
    for (test::Engine e : test::engines()) {
        test::newEngineRow("an item of the final payout", e) << false;
        test::newEngineRow("an item of the advance, travel costs in the final payout", e) << true;
    }
}

void TstMonthCents::netTypedIntoAPayout()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, prva);
    // Workers from below the tax-free amount to above the upper limit: the
    // payout's month so far falls in every bracket. The clerk types into the
    // final payout's items, or (`prva`) into the advance's, whose tax is on
    // its own amount, nothing paid before it; then every other worker's
    // final payout also pays travel costs, an item of a scaled basis the
    // advance does not have, which is no part of the advance.
    const Money putni = Money::fromRaw(873500);
    Mjesec m;
    const auto putniUKonacnoj = [&](Mjesec &mj) {
        for (int i = 1; i <= Mjesec::kRadnikaNaSkali; i += 2)
            QVERIFY(test::upisiUGrid(*mj.w, sifra(i), QStringLiteral("BrutoPutniTroskovi"), putni.toDouble()));
    };
    if (!m.pokreniUDijelovima(engine, false, prva ? std::function<void(Mjesec &)>(putniUKonacnoj) : nullptr))
        return;
    constexpr int kRadnika = Mjesec::kRadnikaNaSkali;
    db::Connection &c = *m.c;
    const Money stopa = m.stopa();
    const int avans = m.avans, konacna = m.konacna;
    // The payout typed into, and the other one.
    const int broj = prva ? avans : konacna, drugi = prva ? konacna : avans;
    const QMap<QString, Linija> la = linijeObracuna(c, avans);
    QCOMPARE(la.size(), kRadnika);
    const qint32 h = m.zaglavlje();
    QVERIFY(h > 0);
    const test::SkalaPoreza skala = test::SkalaPoreza::izTabele(c);
    QVERIFY(skala.procitana);
    if (prva) {
        // The travel items of the final payout, of a basis the advance's
        // items of those workers do not have.
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD k INNER JOIN IOPPDOsnov os ON os.OsnovID = k.OsnovID "
                          "WHERE k.ZaglavljeID = ? AND k.Broj = ? AND os.Skaliran <> 0 AND k.Bruto = ? AND NOT EXISTS "
                          "(SELECT 1 FROM IOPPD a WHERE a.ZaglavljeID = k.ZaglavljeID AND a.Broj = ? AND "
                          "a.Radnik = k.Radnik AND a.OsnovID = k.OsnovID)",
                          {h, konacna, putni, avans})
                     .toInt(),
                 kRadnika / 2);
    }

    // Each worker's item of the payout, the rates of its basis, and the net
    // the clerk types: its net as filled moved by some euros and cents, up
    // for some workers and down for others.
    struct Stavka {
        QString radnik;
        int osnov = 0;
        Money bruto, neto, pio, zdravstvo, nezaposleni;
        Money upisanNeto, ocekivanBruto;
    };
    QList<Stavka> stavke;
    for (auto rs = c.query("SELECT i.Radnik, i.OsnovID, i.Bruto, i.Neto, os.PIO, os.Zdravstvo, os.Nezaposleni, "
                           "os.Osnovica, os.Skaliran FROM IOPPD i INNER JOIN IOPPDOsnov os ON os.OsnovID = i.OsnovID "
                           "WHERE i.ZaglavljeID = ? AND i.Broj = ? AND i.OsnovID <> 97 ORDER BY i.Radnik",
                           {h, broj});
         !rs->eof(); rs->moveNext()) {
        QCOMPARE(rs->value(7).toMoney(), Money::fromUnits(1));
        QVERIFY(rs->value(8).toBool());
        stavke.append({rs->value(0).toString().trimmed(), int(rs->value(1).toInt()), rs->value(2).toMoney(),
                       rs->value(3).toMoney(), rs->value(4).toMoney(), rs->value(5).toMoney(), rs->value(6).toMoney(),
                       {}, {}});
    }
    // One scaled item a worker: his payout's tax is that item's.
    QCOMPARE(stavke.size(), kRadnika);

    // An item's net, tax and surtax for a gross, worked out here: its
    // contributions at its basis's rates, the scale on the worker's month so
    // far (in the final payout the advance's gross and this) less the tax
    // paid before (the advance's), the surtax the month's so far less the
    // surtax paid before.
    const Linija nista;
    auto pre = [&](const Stavka &s) -> const Linija & {
        return prva ? nista : *la.find(s.radnik);
    };
    auto porezZa = [&](const Stavka &s, Money g) {
        const Linija &l = pre(s);
        return skala.porez(l.bruto + g) - l.porez;
    };
    auto netoZa = [&](const Stavka &s, Money g) {
        return g - test::udioUCentima(g, s.pio) - test::udioUCentima(g, s.zdravstvo) -
               test::udioUCentima(g, s.nezaposleni) - porezZa(s, g);
    };
    auto prirezZa = [&](const Stavka &s, Money g) {
        return test::prirezIsplate(porezZa(s, g), pre(s).porez, stopa);
    };
    const Money cent = Money::fromRaw(100), euro = Money::fromUnits(1);
    int isplacenih = 0, jednakihNeta = 0;
    for (int i = 0; i < stavke.size(); ++i) {
        Stavka &s = stavke[i];
        s.upisanNeto = s.neto + (i % 2 ? Money::fromRaw(531700) : -Money::fromRaw(410900));
        // The smallest gross whose item nets the typed amount: every gross
        // from below it upwards (a gross never nets more than itself here).
        Money g = s.upisanNeto - euro;
        QVERIFY(netoZa(s, g) < s.upisanNeto);
        std::optional<Money> pogodak, vise;
        int pogodaka = 0;
        for (; netoZa(s, g) <= s.upisanNeto + euro; g += cent) {
            const Money n = netoZa(s, g);
            if (n == s.upisanNeto) {
                ++pogodaka;
                if (!pogodak)
                    pogodak = g;
            }
            if (n > s.upisanNeto && !vise)
                vise = g;
        }
        // Each cent of gross raises the net by a cent at most, so every net
        // is reached exactly.
        QVERIFY2(pogodak, qPrintable(s.radnik));
        s.ocekivanBruto = *pogodak;
        if (pogodaka > 1)
            ++jednakihNeta;
        if ((prva ? porezZa(s, s.ocekivanBruto) : pre(s).porez) > Money())
            ++isplacenih;
    }
    // The cases the workers are here for: tax withheld (by the advance, or
    // on the advance's item typed into), and a net more than one gross
    // gives.
    QVERIFY(isplacenih > 0);
    QVERIFY(jednakihNeta > 0);
    QMap<QString, Money> brutoDrugog;
    for (auto rs = c.query("SELECT Radnik, SUM(Bruto) FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND OsnovID <> 97 "
                           "GROUP BY Radnik",
                           {h, drugi});
         !rs->eof(); rs->moveNext())
        brutoDrugog[rs->value(0).toString().trimmed()] = rs->value(1).toMoney();
    QCOMPARE(brutoDrugog.size(), kRadnika);

    auto stavka = [&](const Stavka &s, const char *kolona) {
        return iznos(c, QStringLiteral("SELECT %1 FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND Radnik = ? AND "
                                       "OsnovID = ?")
                            .arg(QLatin1String(kolona)),
                     {h, broj, s.radnik, s.osnov});
    };
    test::Razlike r;
    auto proveri = [&](const QString &korak) {
        for (const Stavka &s : stavke) {
            const Money g = s.ocekivanBruto;
            const QString sta = QStringLiteral("%1: %2's item (net %3)").arg(korak, s.radnik, s.upisanNeto.format());
            r.uporedi(sta + QStringLiteral(", gross"), stavka(s, "Bruto"), g);
            r.uporedi(sta + QStringLiteral(", net"), stavka(s, "Neto"), s.upisanNeto);
            r.uporedi(sta + QStringLiteral(", PIO"), stavka(s, "PIO"), test::udioUCentima(g, s.pio));
            r.uporedi(sta + QStringLiteral(", tax"), stavka(s, "Porez"), porezZa(s, g));
            r.uporedi(sta + QStringLiteral(", surtax"), stavka(s, "Prirez"), prirezZa(s, g));
            // The other payout's items are not touched.
            r.uporedi(sta + QStringLiteral(", the other payout's gross"),
                      iznos(c, "SELECT SUM(Bruto) FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND Radnik = ? AND "
                               "OsnovID <> 97",
                            {h, drugi, s.radnik}),
                      brutoDrugog.value(s.radnik));
        }
    };

    // In the IOPPD window the clerk types each item's net; then the gross it
    // gave, a euro more first so that the cell changes.
    QVERIFY(uProzoruIoppd([&](returns::FrmIOPD &f) {
        // Typed into the item's cell; done once the window shows the gross
        // the item then has.
        auto upisi = [&](const Stavka &s, int kolona, const Money &iznosCelije) {
            const int red = redStavke(f, s.radnik, s.osnov, broj);
            QVERIFY2(red >= 0, qPrintable(s.radnik));
            const Money prije = stavka(s, "Bruto");
            upisiIznos(f, red, kolona, iznosCelije);
            QTRY_VERIFY2(stavka(s, "Bruto") != prije,
                         qPrintable(QStringLiteral("%1's item not worked out again").arg(s.radnik)));
            const Money poslije = stavka(s, "Bruto");
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    const int opet = redStavke(f, s.radnik, s.osnov, broj);
                    return opet >= 0 &&
                           qAbs(f.grid()->cellValue(opet, kStavkaBruto).toDouble() - poslije.toDouble()) < 0.001;
                }(),
                10000);
            // The window stands on the item typed into, not on the worker's
            // item of the basis from the other payout.
            QTRY_COMPARE(f.grid()->currentRow(), redStavke(f, s.radnik, s.osnov, broj));
            QTest::qWait(50);
        };
        for (const Stavka &s : stavke) {
            upisi(s, kStavkaNeto, s.upisanNeto);
            if (QTest::currentTestFailed())
                return;
        }
        proveri(QStringLiteral("net typed"));
        for (const Stavka &s : stavke) {
            upisi(s, kStavkaBruto, s.ocekivanBruto + euro);
            upisi(s, kStavkaBruto, s.ocekivanBruto);
            if (QTest::currentTestFailed())
                return;
        }
        proveri(QStringLiteral("its gross typed"));
    }));
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

void TstMonthCents::netOfARecipientAdded()
{
    QFETCH(test::Engine, engine);
    // A worker on supplementary work (status 8) paid by his net, on both
    // payouts of the month like everyone. With the final payout still open
    // the clerk adds the month's other recipients ("&Dodaj"): his item of
    // basis 2, of no run, gets the smallest gross whose item, taxed on its
    // own amount (no other item of no run beside it), nets his net; his
    // items of the payouts are no part of it.
    const QString dopunski = sifra(3);
    const Money netoPlata = Money::fromRaw(8123700);
    constexpr int kOsnov = 2;
    Mjesec m;
    m.konacnaOtvorena = true;
    m.uRegistru = [&](db::Connection &c) {
        c.execute("UPDATE Radnik SET Status = 8, Plata = 0, NetoPlata = ? WHERE Radnik = ?", {netoPlata, dopunski});
    };
    if (!m.pokreniUDijelovima(engine, false))
        return;
    db::Connection &c = *m.c;
    const qint32 h = m.zaglavlje();
    QVERIFY(h > 0);
    const test::SkalaPoreza skala = test::SkalaPoreza::izTabele(c);
    QVERIFY(skala.procitana);
    // The case: his scaled items of both payouts, of a basis not 2.
    QCOMPARE(c.scalar("SELECT COUNT(DISTINCT i.Broj) FROM IOPPD i INNER JOIN IOPPDOsnov os ON os.OsnovID = i.OsnovID "
                      "WHERE i.ZaglavljeID = ? AND i.Radnik = ? AND i.Broj IN (?, ?) AND i.OsnovID <> ? AND "
                      "os.Skaliran <> 0 AND i.Bruto > 0",
                      {h, dopunski, m.avans, m.konacna, kOsnov})
                 .toInt(),
             2);
    auto os = c.query("SELECT PIO, Zdravstvo, Nezaposleni, Osnovica, Skaliran FROM IOPPDOsnov WHERE OsnovID = ?",
                      {kOsnov});
    QVERIFY(!os->eof());
    const Money pio = os->value(0).toMoney(), zdr = os->value(1).toMoney(), nez = os->value(2).toMoney();
    QCOMPARE(os->value(3).toMoney(), Money::fromUnits(1));
    QVERIFY(os->value(4).toBool());

    // The smallest gross whose item nets his net: every cent from below it.
    auto netoZa = [&](Money g) {
        return g - test::udioUCentima(g, pio) - test::udioUCentima(g, zdr) - test::udioUCentima(g, nez) -
               skala.porez(g);
    };
    const Money cent = Money::fromRaw(100);
    Money g = netoPlata;
    QVERIFY(netoZa(g) < netoPlata);
    for (; netoZa(g) < netoPlata; g += cent) {
    }
    QCOMPARE(netoZa(g), netoPlata);
    QVERIFY2(skala.porez(g) > Money(), "his item pays no tax");

    QVERIFY(uProzoruIoppd([&](returns::FrmIOPD &f) {
        QPushButton *dodaj = nullptr;
        for (QPushButton *b : f.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("&Dodaj"))
                dodaj = b;
        QVERIFY(dodaj && dodaj->isEnabled());
        QTest::mouseClick(dodaj, Qt::LeftButton);
        QTRY_COMPARE(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND Radnik = ? AND OsnovID = ? AND "
                              "Broj IS NULL",
                              {h, dopunski, kOsnov})
                         .toInt(),
                     1);
    }));
    auto stavka = [&](const char *kolona) {
        return iznos(c, QStringLiteral("SELECT %1 FROM IOPPD WHERE ZaglavljeID = ? AND Radnik = ? AND OsnovID = ? AND "
                                       "Broj IS NULL")
                            .arg(QLatin1String(kolona)),
                     {h, dopunski, kOsnov});
    };
    test::Razlike r;
    r.uporedi(QStringLiteral("gross"), stavka("Bruto"), g);
    r.uporedi(QStringLiteral("net"), stavka("Neto"), netoPlata);
    r.uporedi(QStringLiteral("tax"), stavka("Porez"), skala.porez(g));
    r.uporedi(QStringLiteral("PIO"), stavka("PIO"), test::udioUCentima(g, pio));
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

void TstMonthCents::opd1OfOneRun()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, izIoppda);
    // Sixteen workers, every third of them on a tax whose surtax is a half
    // cent.
    constexpr int kRadnika = 16;
    QList<test::RadnikZaUpis> radnici;
    for (int i = 1; i <= kRadnika; ++i)
        radnici.append({sifra(i), 1, i % 3 == 0 ? Money::fromRaw(22367000) : Money::fromRaw(8000000 + 1373700 * i)});
    Mjesec m;
    if (!m.pokreni(engine, izIoppda, radnici))
        return;
    db::Connection &c = *m.c;
    const Money stopa = m.stopa();
    QCOMPARE(stopa, Money::fromUnits(15));
    const int broj = m.obracun(m.fond, QDate(2026, 11, 30));
    QVERIFY(broj > 0);
    QVERIFY(m.zakljuci(broj));

    const QMap<QString, Linija> l = linijeObracuna(c, broj);
    QCOMPARE(l.size(), kRadnika);
    Money porez, prirez;
    for (const Linija &x : l) {
        porez += x.porez - x.uplaceno;
        prirez += procenat(x.porez, stopa) - procenat(x.uplaceno, stopa);
    }
    // The case the workers are here for: their surtax, each rounded on his
    // line, does not add up to the rate on their tax.
    QVERIFY2(prirez != procenat(porez, stopa),
             qPrintable(QStringLiteral("the lines' surtax %1 is the rate on their tax %2").arg(prirez.format(),
                                                                                             porez.format())));
    test::Razlike r;
    const auto virmani = payorders::RegenerisiVirmane(c, broj);
    QVERIFY2(virmani.greske.isEmpty() && virmani.rekapitulacija.isEmpty(), qPrintable(virmani.upozorenje()));
    r.uporedi(QStringLiteral("tax orders"), test::naloziZaSifru(c, QStringLiteral("001")), porez);
    r.uporedi(QStringLiteral("surtax orders"), test::naloziZaSifru(c, QStringLiteral("507")), prirez);
    r.uporedi(QStringLiteral("surtax return"), prirezPrijave(c, kGodina, kMesec, izIoppda), prirez);
    r.uporedi(QStringLiteral("OPD1 tax"), iznos(c, "SELECT Porez FROM OPD1 WHERE Godina = ? AND Mesec = ?",
                                                 {kGodina, kMesec}),
              porez);
    r.uporedi(QStringLiteral("OPD1 surtax"), iznos(c, "SELECT Prirez FROM OPD1 WHERE Godina = ? AND Mesec = ?",
                                                    {kGodina, kMesec}),
              prirez);
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

void TstMonthCents::newlyEmployedWithTax_data()
{
    test::addEngineColumn();
    QTest::addColumn<bool>("izIoppda");
    QTest::addColumn<bool>("iznadGranice");
    QTest::addColumn<bool>("odsustva");
    for (test::Engine e : test::engines())
        for (bool odsustva : {false, true})
            for (bool iznad : {false, true}) {
                const QByteArray ko = QByteArray(odsustva ? "on sick and maternity leave, " : "") +
                                      (iznad ? "one above the upper limit, " : "between the limits, ");
                test::newEngineRow(ko + "recapitulation from the return", e) << true << iznad << odsustva;
                test::newEngineRow(ko + "recapitulation from the run lines", e) << false << iznad << odsustva;
            }
}

void TstMonthCents::newlyEmployedWithTax()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, izIoppda);
    QFETCH(bool, iznadGranice);
    QFETCH(bool, odsustva);
    // Newly employed workers between the tax-free amount and the upper
    // limit (the first of them above it when `iznadGranice`, so his travel
    // costs are taxed at the top rate), each with travel costs of his own,
    // and one employed worker. With `odsustva` some of them are also on
    // leave: sick up to 60 days (the first, so his sick pay is taxed at the
    // top rate above the limit, beside his travel costs), over 60 days,
    // maternity, one on all three, and one on maternity leave most of the
    // month, whose sick, maternity and travel pay (the scaled bases) is
    // above the scale's tax-free amount.
    struct Novi {
        QString radnik;
        double putni;
        int satiDo60, satiOd60, satiPorodilje;
    };
    const QList<Novi> novi = {{sifra(1), 43.70, 16, 0, 0},
                              {sifra(2), 51.30, 0, 24, 0},
                              {sifra(3), 67.90, 0, 0, 32},
                              {sifra(4), 38.10, 8, 8, 8},
                              {sifra(5), 72.50, 0, 0, 0},
                              {sifra(6), 20.00, 0, 0, 152}};
    QList<test::RadnikZaUpis> radnici;
    for (const Novi &n : novi)
        radnici.append({n.radnik, 2, iznadGranice && n.radnik == sifra(1) ? Money::fromUnits(1300) : Money::fromUnits(800)});
    radnici.append({sifra(9), 1, Money::fromRaw(9376400)});
    Mjesec m;
    if (!m.pokreni(engine, izIoppda, radnici))
        return;
    db::Connection &c = *m.c;
    const Money stopa = m.stopa();
    QCOMPARE(stopa, Money::fromUnits(15));
    const int procDo60 = core::opcije().iProcBolDo60, procOd60 = core::opcije().iProcBolOd60;
    QVERIFY(procDo60 > 0 && procOd60 > 0);
    const int broj = m.obracun(m.fond, QDate(2026, 11, 30));
    QVERIFY(broj > 0);
    for (const Novi &n : novi) {
        // Their travel costs: the tax on them is not relieved.
        QVERIFY(test::upisiUGrid(*m.w, n.radnik, QStringLiteral("BrutoPutniTroskovi"), n.putni));
        // Their leave, the rest of the month's hours worked.
        const int odsutan = odsustva ? n.satiDo60 + n.satiOd60 + n.satiPorodilje : 0;
        if (odsutan == 0)
            continue;
        for (const auto &[kolona, sati] : {std::pair{QStringLiteral("Bolovanjedo60Sati"), n.satiDo60},
                                           std::pair{QStringLiteral("Bolovanjeod60Sati"), n.satiOd60},
                                           std::pair{QStringLiteral("PorodiljeSati"), n.satiPorodilje}})
            if (sati > 0)
                QVERIFY(test::upisiUGrid(*m.w, n.radnik, kolona, sati));
        QVERIFY(test::upisiUGrid(*m.w, n.radnik, QStringLiteral("RedovanRadSati"), m.fond - odsutan));
    }
    QVERIFY(m.zakljuci(broj));

    const QMap<QString, Linija> l = linijeObracuna(c, broj);
    QCOMPARE(l.size(), int(novi.size()) + 1);
    const qint32 h = qint32(c.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Godina = ? AND Mjesec = ?",
                                     {kGodina, kMesec}).toInt());
    QVERIFY(h > 0);
    test::Razlike r;
    // Each newly employed worker pays the tax of his travel costs and of his
    // sick pay up to 60 days at the rate of the bracket his taxable total
    // falls in, one figure rounded once; the relief covers the rest, his
    // sick pay over 60 days and maternity pay with it. His line withholds
    // that and his items of the return state it, whatever rate their bases
    // carry: the travel item the tax of the travel costs, the basis-6 item
    // the rest, the items of bases 7, 8 and 42 none. The items' gross is
    // the return's own: a sick or maternity basis takes its hours' share of
    // the line's gross (not the line's sick pay), basis 42 the rest.
    Money najvecaStopa, najviseSkaliranog;
    bool bolovanjeNijeBruto = false;
    for (auto it = l.cbegin(); it != l.cend(); ++it) {
        if (it->status != 2)
            continue;
        const Money stopaPoreza = test::stopaPoSkali(c, it->ukupno);
        najvecaStopa = qMax(najvecaStopa, stopaPoreza);
        const Money neoslobodjen = procenat(it->putni + it->bolovanjeDo60, stopaPoreza);
        r.uporedi(QStringLiteral("%1's tax withheld on his line").arg(it.key()), it->porez - it->uplaceno,
                  neoslobodjen);
        r.uporedi(QStringLiteral("%1's tax on his items of the return").arg(it.key()),
                  iznos(c, "SELECT SUM(Porez) FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND Radnik = ? AND "
                           "OsnovID <> 97",
                        {h, broj, it.key()}),
                  neoslobodjen);
        struct Stavka { Money bruto, porez; };
        QMap<int, Stavka> ocekivane;
        const Money g6 = brutoOdsustva(*it, it->satiDo60, procDo60, procDo60, procOd60),
                    g7 = brutoOdsustva(*it, it->satiOd60, procOd60, procDo60, procOd60),
                    g8 = brutoOdsustva(*it, it->satiPorodilje, 100, procDo60, procOd60);
        const Money porezPutnih = procenat(it->putni, stopaPoreza);
        ocekivane[42] = {it->bruto - it->putni - g6 - g7 - g8, Money()};
        if (!it->putni.isZero())
            ocekivane[11] = {it->putni, porezPutnih};
        if (!g6.isZero()) {
            ocekivane[6] = {g6, neoslobodjen - porezPutnih};
            bolovanjeNijeBruto = bolovanjeNijeBruto || g6 != it->bolovanjeDo60;
        }
        if (!g7.isZero())
            ocekivane[7] = {g7, Money()};
        if (!g8.isZero())
            ocekivane[8] = {g8, Money()};
        najviseSkaliranog = qMax(najviseSkaliranog, it->putni + g6 + g7 + g8);
        // No basis-97 item adds the scale's tax to what his items state.
        r.uporedi(QStringLiteral("%1's basis-97 items").arg(it.key()),
                  Money::fromUnits(c.scalar("SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND Radnik = ? AND "
                                            "OsnovID = 97",
                                            {h, it.key()})
                                       .toInt()),
                  Money());
        QMap<int, Stavka> stavke;
        auto rs = c.query("SELECT OsnovID, SUM(Bruto), SUM(Porez) FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND "
                          "Radnik = ? AND OsnovID <> 97 GROUP BY OsnovID",
                          {h, broj, it.key()});
        for (; !rs->eof(); rs->moveNext())
            stavke[int(rs->value(0).toInt())] = {rs->value(1).toMoney(), rs->value(2).toMoney()};
        r.uporedi(QStringLiteral("%1's items: bases %2, expected %3")
                      .arg(it.key(), QString::number(stavke.size()), QString::number(ocekivane.size())),
                  Money::fromUnits(stavke.size()), Money::fromUnits(ocekivane.size()));
        for (auto s = ocekivane.cbegin(); s != ocekivane.cend(); ++s) {
            const Stavka st = stavke.value(s.key());
            r.uporedi(QStringLiteral("%1's basis-%2 gross").arg(it.key()).arg(s.key()), st.bruto, s->bruto);
            r.uporedi(QStringLiteral("%1's basis-%2 tax").arg(it.key()).arg(s.key()), st.porez, s->porez);
        }
    }
    // The case the first worker is here for: the top rate on his travel
    // costs (and sick pay), not the rate of the bracket below.
    QCOMPARE(najvecaStopa, iznadGranice ? Money::fromUnits(15) : Money::fromUnits(9));
    // On leave, the case the sick pay is here for: the return's basis-6
    // gross is not the line's sick pay the tax is withheld on.
    QCOMPARE(bolovanjeNijeBruto, odsustva);
    // And the case the worker on maternity leave is here for: his scaled
    // gross alone would carry the scale's tax.
    QCOMPARE(najviseSkaliranog > test::SkalaPoreza::izTabele(c).O, odsustva);
    Money porez, prirez, porezNovih, prirezNovih, prirezNaPorezNovih;
    for (auto it = l.cbegin(); it != l.cend(); ++it) {
        const Money t = it->porez - it->uplaceno, p = procenat(it->porez, stopa) - procenat(it->uplaceno, stopa);
        porez += t;
        prirez += p;
        if (it->status == 2) {
            QVERIFY2(it->uplaceno > Money() && it->porez > it->uplaceno,
                     qPrintable(QStringLiteral("%1: tax %2, relief %3")
                                    .arg(it.key(), it->porez.format(), it->uplaceno.format())));
            porezNovih += t;
            prirezNovih += p;
            prirezNaPorezNovih += procenat(t, stopa);
        }
    }
    // The case the workers are here for: the surtax of their tax less that
    // of their relief is not the rate on the tax they pay (their leave
    // moves those cents, the rows on leave are here for their items).
    QVERIFY2(odsustva || prirezNovih != prirezNaPorezNovih,
             qPrintable(QStringLiteral("the newly employed's surtax %1 is the rate on their tax paid")
                            .arg(prirezNovih.format())));
    // The recapitulation books the lines' tax and surtax, the newly
    // employed's under their own codes.
    auto doprinos = [&](const char *sifraDoprinosa, const QString &uslov = {}) {
        return iznos(c, QStringLiteral("SELECT SUM(Iznos) FROM Doprinosi WHERE Doprinos = ?%1").arg(uslov),
                     {QString::fromLatin1(sifraDoprinosa)});
    };
    r.uporedi(QStringLiteral("recapitulation's tax"), doprinos("001"), porez);
    r.uporedi(QStringLiteral("recapitulation's surtax"), doprinos("507"), prirez);
    r.uporedi(QStringLiteral("recapitulation's tax of the newly employed"),
              doprinos("001", QStringLiteral(" AND Opstina IN ('170', '172')")), porezNovih);
    r.uporedi(QStringLiteral("recapitulation's surtax of the newly employed"),
              doprinos("507", QStringLiteral(" AND Opstina IN ('170', '172')")), prirezNovih);
    const auto virmani = payorders::RegenerisiVirmane(c, broj);
    QVERIFY2(virmani.greske.isEmpty() && virmani.rekapitulacija.isEmpty(), qPrintable(virmani.upozorenje()));
    r.uporedi(QStringLiteral("tax orders"), test::naloziZaSifru(c, QStringLiteral("001")), porez);
    r.uporedi(QStringLiteral("surtax orders"), test::naloziZaSifru(c, QStringLiteral("507")), prirez);
    // The four-line return declares what the orders pay, in both modes: the
    // newly employed's surtax with the others'.
    r.uporedi(QStringLiteral("surtax return"), prirezPrijave(c, kGodina, kMesec, izIoppda), prirez);
    // OPD1 states the employed workers' tax and surtax, the newly
    // employed's being OPD1-N's.
    r.uporedi(QStringLiteral("OPD1 tax"), iznos(c, "SELECT Porez FROM OPD1 WHERE Godina = ? AND Mesec = ?",
                                                 {kGodina, kMesec}),
              porez - porezNovih);
    r.uporedi(QStringLiteral("OPD1 surtax"), iznos(c, "SELECT Prirez FROM OPD1 WHERE Godina = ? AND Mesec = ?",
                                                    {kGodina, kMesec}),
              prirez - prirezNovih);
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstMonthCents)
#include "tst_month_cents.moc"
