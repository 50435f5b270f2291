// A month paid in parts: November's pay in two runs, started as a new user
// starts the program (the employer in Podgorica). Either an advance of half
// the hours paid on the 15th and the final half paid on 10 December, the
// advance then corrected after the final was closed; or two full payouts
// paid in November. The workers: one whose halves stay below 700.00 while
// his month crosses 700.00 and 1,000.00, one on 2,500.00, a non-resident
// with tax paid before the first payout, a newly employed worker and one on
// a contracted net of 800.00.
//
// The month's income tax is worked out by the test on each worker's taxable
// gross of the month's lines with the scale of the code table; the lines
// together must withhold it to the cent, the return must state it once per
// worker (one basis-97 item carrying the month's scaled gross and that tax)
// and the file for sending must state each worker, basis and period once.

#include "Amounts.h"
#include "ProgramStart.h"
#include "Registar.h"
#include "RunWindowDriver.h"
#include "TestDb.h"
#include "ZakljucenjeMjeseca.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "mainwin/HeaderFields.h"
#include "mainwin/MainWindow.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "returns/IoppdFill.h"
#include "returns/ReturnFile.h"

#include <QtTest>
#include <tuple>

using namespace kovra;
using core::DialogScript;
using kovra::Money;

namespace {

using test::fondSati;
using test::naObracun;
using test::iznos;

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("11");
const QString kIspodPola = QStringLiteral("0001");   // 1,200.00: each half below 700.00
const QString kVisoka = QStringLiteral("0002");      // 2,500.00
const QString kNerezident = QStringLiteral("0003");  // tax paid before the first payout
const QString kNovi = QStringLiteral("0004");        // newly employed
const QString kNeto = QStringLiteral("0005");        // contracted net 800.00
const QStringList kRadnici{kIspodPola, kVisoka, kNerezident, kNovi, kNeto};

enum class Oblik { AvansIKonacna, DvijeCijele };

} // namespace

class TstMonthTax : public QObject {
    Q_OBJECT
private:
    QStringList m_poruke;

private Q_SLOTS:
    void init() { test::posmatrajZakljucenje(m_poruke); }
    void cleanup() { test::zavrsiZakljucenje(); }

    void monthTax_data()
    {
        test::addEngineColumn();
        QTest::addColumn<int>("oblik");
        QTest::addColumn<bool>("izIoppda");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("advance and final paid next month, corrected, recapitulation from the return", e)
                << int(Oblik::AvansIKonacna) << true;
            test::newEngineRow("advance and final paid next month, corrected, recapitulation from the lines", e)
                << int(Oblik::AvansIKonacna) << false;
            test::newEngineRow("two full payouts", e) << int(Oblik::DvijeCijele) << true;
        }
    }
    void monthTax();
};

void TstMonthTax::monthTax()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, oblik);
    QFETCH(bool, izIoppda);
    const bool avans = Oblik(oblik) == Oblik::AvansIKonacna;
    test::PokretanjePrograma program;
    if (!program.pokreniMjesec(engine,
                               {{"0001", 1, Money::fromUnits(1200)}, {"0002", 1, Money::fromUnits(2500)},
                                {"0003", 3, Money::fromUnits(1500)}, {"0004", 2, Money::fromUnits(900)},
                                {"0005", 1, Money::fromUnits(0)}},
                               [](db::Connection &c) {
                                   c.execute("UPDATE Radnik SET NetoPlata = 800 WHERE Radnik = ?", {kNeto});
                               }))
        return;
    mainwin::FrmMain &w = *program.glavna();
    db::Connection &c = *core::plateConn();
    core::opcije().bRekapitulacijaIzIOPPDa = izIoppda;
    const int fond = fondSati(kGodina.toInt(), kMesec.toInt());
    const int sati = avans ? fond / 2 : fond;

    // A run of November with `sati` hours of regular work for everyone, paid
    // on `isplata` (its payment month typed with it).
    auto napravi = [&](const QDate &isplata) {
        return test::noviObracun(w, kGodina, kMesec, fond, sati, QStringLiteral("250"), QString::number(isplata.year()),
                                 isplata.toString(QStringLiteral("MM")), isplata);
    };
    auto popuni = [&](int broj) {
        return returns::PopuniIOPPD(c, kGodina, kMesec, false, broj, returns::pravilaPrograma());
    };
    auto zakljuci = [&](int broj) { return test::zakljuciIliOtvori(w, broj, true); };
    auto otvori = [&](int broj) { return test::zakljuciIliOtvori(w, broj, false); };

    const int r1 = napravi(QDate(2026, 11, 15));
    QVERIFY(r1 > 0);
    QVERIFY(test::upisiUGrid(w, kNerezident, QStringLiteral("UplacenPorez"), 50));
    QVERIFY(popuni(r1).zaglavlje > 0);
    QVERIFY(zakljuci(r1));
    const int r2 = napravi(avans ? QDate(2026, 12, 10) : QDate(2026, 11, 25));
    QVERIFY(r2 > r1);
    QCOMPARE(c.scalar("SELECT UMesecu FROM Obracun0 WHERE Broj = ?", {r1}).toString().trimmed().toInt(), 11LL);
    QCOMPARE(c.scalar("SELECT UMesecu FROM Obracun0 WHERE Broj = ?", {r2}).toString().trimmed().toInt(),
             avans ? 12LL : 11LL);
    QVERIFY(popuni(r2).zaglavlje > 0);
    QVERIFY(zakljuci(r2));

    if (avans) {
        // The advance corrected after the final is closed: the close of the
        // advance names the final, which must be reopened, and changes nothing.
        QVERIFY(otvori(r1));
        QVERIFY(test::upisiUGrid(w, kIspodPola, QStringLiteral("RedovanRadSati"), sati - 8));
        const QString konacnaPrije =
            c.scalar("SELECT Porez FROM Obracun WHERE Broj = ? AND Radnik = ?", {r2, kIspodPola}).toString();
        DialogScript::start();
        QVERIFY(naObracun(w, r1));
        w.ZakljuciObracun();
        QCOMPARE(c.scalar("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?", {r1}).toInt(), 0LL);
        QVERIFY2(DialogScript::last().prompt.contains(QStringLiteral("Otvorite obračun %1").arg(r2)),
                 qPrintable(DialogScript::last().prompt));
        QCOMPARE(c.scalar("SELECT Porez FROM Obracun WHERE Broj = ? AND Radnik = ?", {r2, kIspodPola}).toString(),
                 konacnaPrije);
        // The final reopened: the advance's close works the final out again.
        QVERIFY(otvori(r2));
        QVERIFY(zakljuci(r1));
        QVERIFY(c.scalar("SELECT Porez FROM Obracun WHERE Broj = ? AND Radnik = ?", {r2, kIspodPola}).toString()
                != konacnaPrije);
        QVERIFY(popuni(r2).zaglavlje > 0);
        QVERIFY(zakljuci(r2));
    }

    test::Razlike r;
    const qint32 h = qint32(c.scalar("SELECT ZaglavljeID FROM IOPDobr WHERE Godina = ? AND Mjesec = ?",
                                     {kGodina, kMesec}).toInt());
    QVERIFY(h > 0);
    auto linije = [&](const QString &radnik, const char *izraz) {
        return iznos(c, QStringLiteral("SELECT SUM(%1) FROM Obracun WHERE Broj IN (?, ?) AND Radnik = ?")
                            .arg(QLatin1String(izraz)),
                     {r1, r2, radnik});
    };
    for (const QString &radnik : kRadnici) {
        const QString ko = QStringLiteral("worker %1: ").arg(radnik);
        // The worker's taxable gross of the month: each line's own part.
        const Money bruto = linije(radnik, "Ukupno - COALESCE(KumulativPre, 0)");
        r.uporedi(ko + QStringLiteral("taxable gross of the month is the lines' gross"), bruto, linije(radnik, "Bruto"));
        const Money porez = test::porezPoSkali(c, bruto);
        r.uporedi(ko + QStringLiteral("month's tax on the lines"), linije(radnik, "Porez"), porez);
        // What the month's lines withhold: the scale on the month, less the
        // tax paid before (non-resident) or relieved (newly employed).
        const Money uplaceno = radnik == kNerezident ? Money::fromUnits(50) : Money();
        r.uporedi(ko + QStringLiteral("withheld in the month"), linije(radnik, "Porez - COALESCE(UplacenPorez, 0)"),
                  radnik == kNovi ? Money() : porez - uplaceno);
        // Each payout on its own: the first carries nothing of the month
        // and withholds the scale on its own gross (at least the tax paid
        // before); the second carries the first's taxable gross and tax and
        // withholds the scale on the month less the first's tax.
        {
            auto naLiniji = [&](int broj, const char *izraz) {
                return iznos(c, QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = ? AND Radnik = ?")
                                    .arg(QLatin1String(izraz)),
                             {broj, radnik});
            };
            const Money bruto1 = naLiniji(r1, "Bruto"), bruto2 = naLiniji(r2, "Bruto");
            const Money porez1 = naLiniji(r1, "Porez");
            for (const auto &[broj, kolona, ocekivano] :
                 {std::tuple{r1, "COALESCE(KumulativPre, 0)", Money()}, std::tuple{r1, "COALESCE(PorezPre, 0)", Money()},
                  std::tuple{r1, "Ukupno", bruto1},
                  std::tuple{r1, "Porez", qMax(test::porezPoSkali(c, bruto1), radnik == kNerezident ? uplaceno : Money())},
                  std::tuple{r2, "COALESCE(KumulativPre, 0)", bruto1}, std::tuple{r2, "COALESCE(PorezPre, 0)", porez1},
                  std::tuple{r2, "Ukupno", bruto1 + bruto2}, std::tuple{r2, "Porez", porez - porez1}})
                r.uporedi(ko + QStringLiteral("run %1's %2").arg(broj == r1 ? 1 : 2).arg(QLatin1String(kolona)),
                          naLiniji(broj, kolona), ocekivano);
        }
        // Contributions stay each line's own.
        r.uporedi(ko + QStringLiteral("pension contribution per line"), linije(radnik, "PIOIznos"),
                  test::procenat(iznos(c, "SELECT Bruto FROM Obracun WHERE Broj = ? AND Radnik = ?", {r1, radnik}),
                                 iznos(c, "SELECT PIO FROM Obracun WHERE Broj = ? AND Radnik = ?", {r1, radnik}))
                      + test::procenat(iznos(c, "SELECT Bruto FROM Obracun WHERE Broj = ? AND Radnik = ?", {r2, radnik}),
                                       iznos(c, "SELECT PIO FROM Obracun WHERE Broj = ? AND Radnik = ?", {r2, radnik})));

        // The return: one basis-97 item of the month for a worker above the
        // lower limit on the scaled bases (the newly employed are on basis 42).
        const bool skaliran = radnik != kNovi && bruto > Money::fromUnits(700);
        r.uporedi(ko + QStringLiteral("basis-97 items"),
                  iznos(c, "SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND Radnik = ? AND OsnovID = 97",
                        {h, radnik}),
                  Money::fromUnits(skaliran ? 1 : 0));
        if (skaliran) {
            r.uporedi(ko + QStringLiteral("basis-97 gross"),
                      iznos(c, "SELECT Bruto FROM IOPPD WHERE ZaglavljeID = ? AND Radnik = ? AND OsnovID = 97",
                            {h, radnik}),
                      bruto);
            r.uporedi(ko + QStringLiteral("basis-97 tax"),
                      iznos(c, "SELECT Porez FROM IOPPD WHERE ZaglavljeID = ? AND Radnik = ? AND OsnovID = 97",
                            {h, radnik}),
                      porez);
        }
    }
    // The contracted net over the month's hours: two halves of an 800.00
    // net pay 800.00 in all, two full payouts twice that.
    {
        const Money sati = linije(kNeto, "COALESCE(RedovanRadSati, 0) + COALESCE(PraznikSati, 0)");
        r.uporedi(QStringLiteral("contracted net of the month"), linije(kNeto, "Neto"),
                  Money::fromRaw((Money::fromUnits(800).raw() / 100 * sati.raw() / Money::fromUnits(fond).raw()) * 100));
    }

    // The file for sending: each worker, basis and period once, the payouts
    // summed; the Z record's gross that of the D records without basis 97.
    QSet<int> skalirani;
    for (auto rs = c.query("SELECT OsnovID FROM IOPPDOsnov WHERE Skaliran <> 0"); !rs->eof(); rs->moveNext())
        skalirani.insert(int(rs->value(0).toInt()));
    auto stavke = db::Recordset::create();
    stavke->open(QStringLiteral("SELECT * FROM IOPPD WHERE ZaglavljeID = ? ORDER BY Radnik, OsnovID"), &c,
                 db::LockType::ReadOnly, {h});
    const QList<returns::RedIzvoza> redovi = returns::redoviIzvoza(*stavke, skalirani);
    QSet<QString> kljucevi;
    Money brutoD, porezD;
    // Each record's every amount is that of the items it stands for, the
    // month's payouts summed (the tax of scaled items beside a basis-97
    // item stated there once).
    static const char *const kKolone[] = {"Bruto", "Porez", "PIO", "Zdravstvo", "Nezaposleni", "PPIO", "PZdravstvo",
                                          "PNezaposleni", "PFondRada"};
    for (const returns::RedIzvoza &d : redovi) {
        const QString k = QStringLiteral("%1/%2/%3/%4").arg(d.pib).arg(d.osnov).arg(d.od.toString(), d.doDan.toString());
        if (kljucevi.contains(k))
            r.l << QStringLiteral("file: the record %1 twice").arg(k);
        kljucevi.insert(k);
        if (d.osnov != 97)
            brutoD += d.iznosi[0];
        porezD += d.iznosi[1];
        const bool bezPoreza = skalirani.contains(d.osnov) &&
                               c.scalar("SELECT COUNT(*) FROM IOPPD WHERE ZaglavljeID = ? AND PIB = ? AND OsnovID = 97",
                                        {h, d.pib}).toInt() > 0;
        for (int i = 0; i < 9; ++i) {
            const Money stavke =
                iznos(c, QStringLiteral("SELECT SUM(COALESCE(%1, 0)) FROM IOPPD WHERE ZaglavljeID = ? AND PIB = ? AND "
                                        "OsnovID = ? AND PeriodOd = ? AND PeriodDo = ?")
                             .arg(QLatin1String(kKolone[i])),
                      {h, d.pib, d.osnov, d.od, d.doDan});
            r.uporedi(QStringLiteral("file: record %1's %2").arg(k, QLatin1String(kKolone[i])), d.iznosi[size_t(i)],
                      i == 1 && bezPoreza ? Money() : stavke);
        }
    }
    // The items' contributions and labour fund are each worker's lines':
    // the employed's in every column, the newly employed's (whose items
    // other than his pay take the basis's rates) in the employer's.
    for (const QString &radnik : kRadnici) {
        static const char *const kLinije[] = {"PIOIznos", "ZdravstvoIznos", "NezaposleniIznos", "PIO_posl_Izn",
                                              "Zdravstvo_posl_Izn", "Nezaposleni_posl_Izn", "FondRada_izn"};
        for (int i = 2; i < 9; ++i) {
            if (radnik == kNovi && i < 5)
                continue;
            r.uporedi(QStringLiteral("worker %1: items' %2").arg(radnik, QLatin1String(kKolone[i])),
                      iznos(c, QStringLiteral("SELECT SUM(COALESCE(%1, 0)) FROM IOPPD WHERE ZaglavljeID = ? AND "
                                              "Radnik = ? AND OsnovID <> 97").arg(QLatin1String(kKolone[i])),
                            {h, radnik}),
                      linije(radnik, kLinije[i - 2]));
        }
    }
    Money brutoLinija, porezLinija;
    for (const QString &radnik : kRadnici) {
        brutoLinija += linije(radnik, "Bruto");
        porezLinija += linije(radnik, "Porez - COALESCE(UplacenPorez, 0)");
    }
    r.uporedi(QStringLiteral("file: the D records' gross"), brutoD, brutoLinija);
    r.uporedi(QStringLiteral("file: the D records' tax"), porezD,
              porezLinija + iznos(c, "SELECT SUM(UplacenPorez) FROM Obracun WHERE Radnik = ? AND Broj IN (?, ?)",
                                  {kNerezident, r1, r2}));
    QString greska;
    const QByteArray csv = returns::csvIOPPD(QStringLiteral("02000001"), kGodina, kMesec, redovi, &greska);
    QVERIFY2(greska.isEmpty(), qPrintable(greska));
    const QList<QByteArray> z = csv.trimmed().split('\n').last().trimmed().split(',');
    QVERIFY(z.size() >= 10 && z.at(3) == "Z");
    r.uporedi(QStringLiteral("file: the Z record's gross"), Money::parse(QString::fromLatin1(z.at(9)), QLocale::c()).value(),
              brutoLinija);

    for (const QString &p : m_poruke)
        qInfo().noquote() << "message:" << p;
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstMonthTax)
#include "tst_month_tax.moc"
