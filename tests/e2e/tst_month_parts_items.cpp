// A month paid in parts gives every item, relief and filing a month of one
// payout gives, started as a new user starts the program (the employer in
// Podgorica, surtax 15 %). November is paid as an advance of half the
// month's hours on 15 November and the final payout of the other half on
// 10 December, each closed, the recapitulation from the return or from the
// run lines. The workers:
//
// - one whose advance is all maternity leave and whose final payout is
//   regular work, and one on sick leave up to 60 days in the advance and
//   over 60 days in the final payout: the return's sick and maternity
//   items take the hours' share of the hours the payout pays (not of the
//   month's fund), so M4's compensations and the recapitulation's tax of
//   sick pay follow them;
// - a newly employed worker with travel costs in both payouts, whose
//   advance alone is below the tax-free amount while his month is in the
//   top bracket: the part of his tax the relief does not cover is the
//   month's, as one payout of the month would withhold it, and his items
//   carry the surtax of the tax they state;
// - a non-resident who paid tax before the advance: OPD2 states what the
//   employer withheld, as OPD3 does, and the final payout's payslip says
//   what this employer withheld earlier in the month.
//
// Every expected figure is worked out here from the run lines, their hours,
// the options' sick-pay percentages and the scale of the code table.

#include "Amounts.h"
#include "Listici.h"
#include "PozivUPdf.h"
#include "ProgramStart.h"
#include "Registar.h"
#include "RunWindowDriver.h"
#include "TestDb.h"
#include "ZakljucenjeMjeseca.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "forms_annual/M4Fill.h"
#include "forms_annual/Opd23.h"
#include "mainwin/MainWindow.h"
#include "mainwin/ReportsMenu.h"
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
using kovra::Money;

namespace {

using test::fondSati;
using test::iznos;
using test::procenat;

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("11");
const QString kPorodilja = QStringLiteral("0001");    // advance all maternity leave
const QString kBolovanje = QStringLiteral("0002");    // sick up to 60 days, then over 60 days; taxed in each payout
const QString kNovi = QStringLiteral("0003");         // newly employed, travel costs in both payouts
const QString kNerezident = QStringLiteral("0004");   // tax paid before the advance
const Money kPutni = Money::fromUnits(40);
const Money kUplacenoRanije = Money::fromUnits(50);

// One run line, as the test reads it.
struct Linija {
    int status = 0;
    Money bruto, porez, uplaceno, porezPre, ukupno, putni, bolovanjeDo60;
    int satiDo60 = 0, satiOd60 = 0, satiPorodilje = 0, placeniSati = 0;
};
Linija linija(db::Connection &c, int broj, const QString &radnik)
{
    auto rs = c.query("SELECT Status, Bruto, Porez, COALESCE(UplacenPorez, 0), COALESCE(PorezPre, 0), Ukupno, "
                      "COALESCE(BrutoPutniTroskovi, 0), COALESCE(BolovanjeDo60, 0), COALESCE(BolovanjeDo60Sati, 0), "
                      "COALESCE(BolovanjeOd60Sati, 0), COALESCE(PorodiljeSati, 0), COALESCE(RedovanRadSati, 0), "
                      "COALESCE(GodisnjiSati, 0), COALESCE(PraznikSati, 0) FROM Obracun WHERE Broj = ? AND Radnik = ?",
                      {broj, radnik});
    Linija l;
    if (rs->eof())
        return l;
    auto m = [&](int i) { return rs->value(i).isNullOrEmpty() ? Money() : rs->value(i).toMoney(); };
    auto sati = [&](int i) { return int(std::lround(rs->value(i).toDouble())); };
    l = {int(rs->value(0).toInt()), m(1), m(2), m(3), m(4), m(5), m(6), m(7), sati(8), sati(9), sati(10), 0};
    // The hours it pays: the run grid's kinds that carry pay (the others
    // are 0 on these lines).
    l.placeniSati = l.satiDo60 + l.satiOd60 + l.satiPorodilje + sati(11) + sati(12) + sati(13);
    return l;
}

// The gross the return gives a sick or maternity basis of a line: the
// line's gross less travel costs over the hours the line pays, sick hours
// counted at their percent and maternity hours in full, times the basis's
// hours at its percent; exact, rounded once to the cent, half to even.
Money brutoOdsustva(const Linija &x, int sati, int procenat, int procDo60, int procOd60)
{
    const __int128 tezinski = __int128(x.placeniSati - x.satiDo60 - x.satiOd60 - x.satiPorodilje) * 100 +
                              __int128(x.satiDo60) * procDo60 + __int128(x.satiOd60) * procOd60 +
                              __int128(x.satiPorodilje) * 100;
    if (tezinski == 0)
        return Money();
    const __int128 brojilac = __int128((x.bruto - x.putni).raw()) * sati * procenat;
    return Money::fromRaw(qint64(test::detail::podijeli(brojilac, tezinski * 100)) * 100);
}

// `a` × `sati` / `od` to the cent, half to even.
Money udioSati(Money a, int sati, int od)
{
    return Money::fromRaw(qint64(test::detail::podijeli(__int128(a.raw()) * sati, __int128(od) * 100)) * 100);
}

} // namespace

class TstMonthPartsItems : public QObject {
    Q_OBJECT
private:
    QStringList m_poruke;
    QList<mainwin::PozivIzvestaja> m_pozivi;
    QTemporaryDir m_pdf;

private Q_SLOTS:
    void init() { test::posmatrajZakljucenje(m_poruke); }
    void cleanup()
    {
        test::zavrsiZakljucenje();
        mainwin::snimacIzvestaja() = nullptr;
        registry::state().modalno = nullptr;
    }
    void monthInParts_data() { test::addRecapModeRows(); }
    void monthInParts();
};

void TstMonthPartsItems::monthInParts()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, izIoppda);
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine, {{kPorodilja, 1, Money::fromUnits(1500)},
                                        {kBolovanje, 1, Money::fromUnits(2400)},
                                        {kNovi, 2, Money::fromUnits(1200)},
                                        {kNerezident, 3, Money::fromUnits(1500)}}))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    core::opcije().bRekapitulacijaIzIOPPDa = izIoppda;
    const Money stopaPrireza = iznos(c, "SELECT Stopa FROM Doprinosi WHERE Opstina = '018' AND Doprinos = '507'");
    QCOMPARE(stopaPrireza, Money::fromUnits(15));
    const int procDo60 = core::opcije().iProcBolDo60, procOd60 = core::opcije().iProcBolOd60;
    QVERIFY(procDo60 > 0 && procOd60 > 0);
    const int fond = fondSati(kGodina.toInt(), kMesec.toInt());
    const int pola = fond / 2;

    // The tax of sick pay up to 60 days the recapitulation books (code
    // 150), as each close leaves it.
    QHash<int, Money> porez150;
    auto zakljuci = [&](int broj) {
        // From the run lines the clerk fills the return before closing; from
        // the return the close fills it.
        if (!test::naObracun(w, broj))
            return false;
        if (!izIoppda && returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma()).obracun != broj)
            return false;
        if (!test::zakljuciIliOtvori(w, broj, true))
            return false;
        porez150.insert(broj, iznos(c, "SELECT SUM(Iznos) FROM Doprinosi WHERE Opstina = '150' AND Doprinos = '001'"));
        return true;
    };
    auto napravi = [&](const QDate &datum) {
        return test::noviObracun(w, kGodina, kMesec, fond, pola, QStringLiteral("250"), QString::number(datum.year()),
                                 datum.toString(QStringLiteral("MM")), datum);
    };

    // The advance: half the hours; maternity leave all of them, sick leave
    // up to 60 days a part; travel costs; the tax paid before.
    const int avans = napravi(QDate(2026, 11, 15));
    QVERIFY(avans > 0);
    QVERIFY(test::upisiUGrid(w, kPorodilja, QStringLiteral("PorodiljeSati"), pola));
    QVERIFY(test::upisiUGrid(w, kPorodilja, QStringLiteral("RedovanRadSati"), 0));
    QVERIFY(test::upisiUGrid(w, kBolovanje, QStringLiteral("Bolovanjedo60Sati"), 16));
    QVERIFY(test::upisiUGrid(w, kBolovanje, QStringLiteral("RedovanRadSati"), pola - 16));
    QVERIFY(test::upisiUGrid(w, kNovi, QStringLiteral("BrutoPutniTroskovi"), kPutni.toDouble()));
    QVERIFY(test::upisiUGrid(w, kNerezident, QStringLiteral("UplacenPorez"), kUplacenoRanije.toDouble()));
    QVERIFY(zakljuci(avans));
    // The final payout: the other half; sick leave over 60 days a part.
    const int konacna = napravi(QDate(2026, 12, 10));
    QVERIFY(konacna > avans);
    QVERIFY(test::upisiUGrid(w, kBolovanje, QStringLiteral("Bolovanjeod60Sati"), 8));
    QVERIFY(test::upisiUGrid(w, kBolovanje, QStringLiteral("RedovanRadSati"), pola - 8));
    QVERIFY(test::upisiUGrid(w, kNovi, QStringLiteral("BrutoPutniTroskovi"), kPutni.toDouble()));
    QVERIFY(zakljuci(konacna));
    QCOMPARE(c.scalar("SELECT UMesecu FROM Obracun0 WHERE Broj = ?", {konacna}).toString().trimmed(), QStringLiteral("12"));

    const qint32 h = qint32(c.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Godina = ? AND Mjesec = ?",
                                     {kGodina, kMesec}).toInt());
    QVERIFY(h > 0);
    test::Razlike r;
    const QList<int> runovi{avans, konacna};
    auto ime = [&](int broj) { return broj == avans ? QStringLiteral("advance") : QStringLiteral("final payout"); };

    // 1. Sick and maternity items: each payout's items per basis, M4's
    // compensations over both, and the recapitulation's tax of sick pay.
    {
        Money naknade[2];   // M4's compensations of the two workers
        for (int broj : runovi) {
            Money p150;
            for (const QString &radnik : {kPorodilja, kBolovanje}) {
                const QString ko = QStringLiteral("%1, worker %2: ").arg(ime(broj), radnik);
                const Linija x = linija(c, broj, radnik);
                QVERIFY(x.placeniSati > 0);
                QMap<int, Money> ocekivane;
                const Money g6 = brutoOdsustva(x, x.satiDo60, procDo60, procDo60, procOd60),
                            g7 = brutoOdsustva(x, x.satiOd60, procOd60, procDo60, procOd60),
                            g8 = brutoOdsustva(x, x.satiPorodilje, 100, procDo60, procOd60);
                for (const auto &[osnov, g] : {std::pair{6, g6}, std::pair{7, g7}, std::pair{8, g8},
                                               std::pair{1, x.bruto - g6 - g7 - g8}})
                    if (!g.isZero())
                        ocekivane.insert(osnov, g);
                QMap<int, Money> stavke;
                auto rs = c.query("SELECT OsnovID, SUM(Bruto) FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND "
                                  "Radnik = ? AND OsnovID <> 97 GROUP BY OsnovID",
                                  {h, broj, radnik});
                for (; !rs->eof(); rs->moveNext())
                    stavke.insert(int(rs->value(0).toInt()), rs->value(1).toMoney());
                auto osnovi = [](const QMap<int, Money> &m) {
                    QStringList l;
                    for (int o : m.keys())
                        l << QString::number(o);
                    return l.join(QLatin1Char(','));
                };
                if (osnovi(stavke) != osnovi(ocekivane))
                    r.l << ko + QStringLiteral("items on bases %1, expected %2").arg(osnovi(stavke), osnovi(ocekivane));
                for (auto it = ocekivane.cbegin(); it != ocekivane.cend(); ++it)
                    r.uporedi(ko + QStringLiteral("basis-%1 gross").arg(it.key()), stavke.value(it.key()), it.value());
                naknade[radnik == kPorodilja ? 0 : 1] += g6 + g7 + g8;
                p150 += udioSati(x.porez - x.uplaceno, x.satiDo60, x.placeniSati);
            }
            // From the run lines the line's tax in its sick hours' share of
            // the hours it pays (every other line has none).
            if (!izIoppda)
                r.uporedi(ime(broj) + QStringLiteral(": recapitulation's tax of sick pay (150)"), porez150.value(broj), p150);
            // The case the sick worker is here for: his advance's sick pay
            // carries tax.
            if (broj == avans)
                QVERIFY(p150 > Money());
        }
        // The case the workers are here for: the advance's maternity item is
        // the whole line, not half of it.
        QVERIFY(naknade[0] > Money() && naknade[1] > Money());
        const auto m4 = forms_annual::PopuniM4(c, kGodina);
        QVERIFY(m4.redova >= 2);
        for (int i = 0; i < 2; ++i) {
            const QString radnik = i == 0 ? kPorodilja : kBolovanje;
            r.uporedi(QStringLiteral("M4 compensations of %1").arg(radnik),
                      iznos(c, "SELECT BrutoNaknade FROM M4 WHERE Godina = ? AND Radnik = ?", {kGodina, radnik}),
                      naknade[i]);
        }
    }

    // 2. and 5. The newly employed worker: the month's untaxed relief, the
    // taxed part (his travel costs) at the month's rate, as one payout of
    // the month would withhold it; his items state what each payout
    // withholds, with the surtax of that tax and none on the relieved tax.
    {
        const Linija a = linija(c, avans, kNovi), k = linija(c, konacna, kNovi);
        QCOMPARE(a.status, 2);
        QCOMPARE(a.putni, kPutni);
        QCOMPARE(k.putni, kPutni);
        const test::SkalaPoreza skala = test::SkalaPoreza::izTabele(c);
        const Money stopaAvansa = skala.stopa(a.ukupno), stopaMjeseca = skala.stopa(k.ukupno);
        const Money avansaOporezivo = procenat(a.putni + a.bolovanjeDo60, stopaAvansa);
        const Money mjesecaOporezivo =
            procenat(a.putni + a.bolovanjeDo60 + k.putni + k.bolovanjeDo60, stopaMjeseca);
        // The case the worker is here for: his advance falls in another
        // bracket than his month, so each payout taxed at its own rate
        // would not add up to the month's.
        QVERIFY2(avansaOporezivo + procenat(k.putni + k.bolovanjeDo60, stopaMjeseca) != mjesecaOporezivo,
                 qPrintable(QStringLiteral("rates %1 / %2").arg(stopaAvansa.format(), stopaMjeseca.format())));
        r.uporedi(QStringLiteral("newly employed: advance's withheld tax"), a.porez - a.uplaceno, avansaOporezivo);
        r.uporedi(QStringLiteral("newly employed: final payout's withheld tax"), k.porez - k.uplaceno,
                  mjesecaOporezivo - avansaOporezivo);
        r.uporedi(QStringLiteral("newly employed: month's tax"), a.porez + k.porez, skala.porez(k.ukupno));
        Money uplacenoPre;
        for (int broj : runovi) {
            const Linija x = broj == avans ? a : k;
            const QString ko = QStringLiteral("newly employed, %1: ").arg(ime(broj));
            r.uporedi(ko + QStringLiteral("items' tax"),
                      iznos(c, "SELECT SUM(Porez) FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND Radnik = ? "
                               "AND OsnovID <> 97",
                            {h, broj, kNovi}),
                      x.porez - x.uplaceno);
            // The surtax his line pays: of the month's tax so far less that
            // of the month's relief so far.
            const Money prirez = test::prirezIsplate(x.porez, x.porezPre, stopaPrireza) -
                                 test::prirezIsplate(x.uplaceno, uplacenoPre, stopaPrireza);
            uplacenoPre += x.uplaceno;
            r.uporedi(ko + QStringLiteral("items' surtax"),
                      iznos(c, "SELECT SUM(Prirez) FROM IOPPD WHERE ZaglavljeID = ? AND Broj = ? AND Radnik = ? "
                               "AND OsnovID <> 97",
                            {h, broj, kNovi}),
                      prirez);
            auto rs = c.query("SELECT OsnovID, COALESCE(Porez, 0), COALESCE(Prirez, 0) FROM IOPPD WHERE "
                              "ZaglavljeID = ? AND Broj = ? AND Radnik = ?",
                              {h, broj, kNovi});
            for (; !rs->eof(); rs->moveNext())
                if (rs->value(1).toMoney().isZero())
                    r.uporedi(ko + QStringLiteral("surtax of the basis-%1 item without tax").arg(rs->value(0).toInt()),
                              rs->value(2).toMoney(), Money());
        }
    }

    // 7. The non-resident: OPD2 and OPD3 of the year state what the
    // employer withheld and the surtax paid on it; the final payout's
    // payslip what this employer withheld earlier in the month.
    {
        Money porez, prirez;
        for (int broj : runovi) {
            const Linija x = linija(c, broj, kNerezident);
            QCOMPARE(x.status, 3);
            porez += x.porez - x.uplaceno;
            prirez += test::prirezIsplate(x.porez, x.porezPre, stopaPrireza) - procenat(x.uplaceno, stopaPrireza);
        }
        QCOMPARE(linija(c, avans, kNerezident).uplaceno, kUplacenoRanije);
        mainwin::snimacIzvestaja() = [this](const mainwin::PozivIzvestaja &p) { m_pozivi << p; };
        QVERIFY(test::naObracun(w, konacna));
        const int red = test::redRadnika(w, kNerezident);
        QVERIFY(red >= 0);
        w.grid()->setCurrentRow(red);
        registry::state().modalno = [&](QDialog &d) {
            if (auto *o = qobject_cast<registry::FrmDialogRadnikOdDo *>(&d)) {
                o->txtGodina->setText(kGodina);
                o->txtSifraRadnika->setText(kNerezident);
                o->txtSifraRadnika2->setText(kNerezident);
                o->ok();
            }
        };
        m_pozivi.clear();
        mainwin::mnuIzv(w, 10);
        QCOMPARE(m_pozivi.size(), 1);
        const QString t = test::pozivUPdf(m_pdf.path(), m_pozivi.takeFirst());
        QVERIFY2(!t.isEmpty(), "OPD2 printed");
        Money opd2Porez, opd2Prirez;
        QStringList meseci;
        for (const QString &linijaTeksta : t.split(QLatin1Char('\n'))) {
            const QStringList p = linijaTeksta.simplified().split(QLatin1Char(' '));
            if (p.size() != 7 || !QRegularExpression(QStringLiteral("^\\d{2}/\\d{4}$")).match(p.first()).hasMatch())
                continue;
            meseci << p.first();
            opd2Porez += test::procitajIznos(p.at(3));
            opd2Prirez += test::procitajIznos(p.at(4));
        }
        QCOMPARE(meseci, (QStringList{QStringLiteral("11/2026"), QStringLiteral("12/2026")}));
        r.uporedi(QStringLiteral("non-resident: OPD2 tax"), opd2Porez, porez);
        r.uporedi(QStringLiteral("non-resident: OPD2 surtax"), opd2Prirez, prirez);
        bool kreiraj = true;
        const auto ishod = forms_annual::PopuniOPD23(c, kGodina, kreiraj);
        QVERIFY2(ishod.uspeh, qPrintable(ishod.poruka));
        r.uporedi(QStringLiteral("non-resident: OPD3 tax"),
                  iznos(c, "SELECT UPorez FROM OPD23 WHERE Godina = ? AND Radnik = ?", {kGodina, kNerezident}), porez);

        // The final payout's payslips: the tax this employer withheld
        // earlier in the month, the advance's tax less the tax paid before.
        registry::state().modalno = [](QDialog &d) {
            if (auto *o = qobject_cast<registry::FrmOdDoRadnik *>(&d)) {
                o->txtOd()->setText(QStringLiteral("0000"));
                o->txtDo()->setText(QStringLiteral("9999"));
                o->uRedu();
            }
        };
        m_pozivi.clear();
        core::state().ImePrograma = QStringLiteral("Kovra");
        core::DialogScript::start();
        mainwin::mnuSpis(w, 4);
        QCOMPARE(m_pozivi.size(), 1);
        const QMap<QString, QString> listici = test::listiciPoRadniku(test::pozivUPdf(m_pdf.path(), m_pozivi.first()));
        for (const QString &radnik : {kNerezident, kBolovanje}) {
            const Linija a = linija(c, avans, radnik);
            const auto ranije = test::iznosPosle(listici.value(radnik), QStringLiteral("Porez obustavljen ranije u mjesecu"));
            r.uporedi(QStringLiteral("worker %1: payslip's tax withheld earlier").arg(radnik),
                      ranije.value_or(Money::fromUnits(-1)), a.porez - a.uplaceno);
        }
    }

    for (const QString &p : m_poruke)
        qInfo().noquote() << "message:" << p;
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstMonthPartsItems)
#include "tst_month_parts_items.moc"
