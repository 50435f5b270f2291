// The hot meal of a month paid in parts, started as a new user starts the
// program (the employer in Podgorica): November's advance paid on
// 15 November and closed, the final payout paid on 10 December, the header's
// meal for the month typed as the operator types it. Two workers on
// 2,500.00.
//
// However a line of a payout comes about (the run's fill, the worker put
// into the run in the entry window, the hours typed again in the run grid),
// it carries the hours' share of the month's meal, and the month's payouts
// together pay the month's meal once: an advance of half the hours half of
// it, two payouts of the whole month's hours the meal in the first only.
// A run the fill left without lines takes a worker through the entry
// window's "+ &Novi".
//
// A worker on a contracted net of 800.00 gets the month's meal inside his
// contract (the gross of the contract less the meal is his gross base): his
// two payouts pay the contract and the month's meal once between them.
//
// The advance reopened and its hours corrected after the final payout was
// made: the close of the advance brings the final payout's meal to what
// the corrected advance left of the month's meal.
//
// Hours of another kind typed in the run grid (annual leave, sick leave,
// holiday) count toward the meal as hours of work do: a line typed with
// part of its hours as leave carries the meal the run's fill gives a line
// with the same hours all of work.
//
// Every expected figure is worked out here from the run headers, the run
// lines' hours, the contract and the scale of the code table.

#include "Amounts.h"
#include "EntryWindowDriver.h"
#include "ProgramStart.h"
#include "Registar.h"
#include "RunWindowDriver.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "mainwin/MainWindow.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "registry/FrmNeto.h"

#include <QLineEdit>
#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;

namespace {

using test::iznos;

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("11");
const QString kPrvi = QStringLiteral("0001"), kDrugi = QStringLiteral("0002");
const QString kNeto = QStringLiteral("0003");   // on a contracted net, when the test has him
const Money kObrok = Money::fromUnits(63);
const Money kUgovoren = Money::fromUnits(800);
constexpr int kPoljeToplogObroka = 7;

enum class Put { Popuna, UpisURun, SatiUGridu, PrazanObracun };

// `iznos` × `dio` ÷ `cijelo` to the cent (no share here falls on a half cent).
Money udio(Money iznos, qint64 dio, qint64 cijelo)
{
    const qint64 brojilac = iznos.raw() / 100 * dio;
    return Money::fromRaw(((brojilac * 2 + cijelo) / (cijelo * 2)) * 100);
}

struct Mjesec {
    test::PokretanjePrograma program;
    mainwin::FrmMain *w = nullptr;
    db::Connection *c = nullptr;
    int fond = 0;

    bool pokreni(test::Engine engine, bool naUgovorenomNetu = false)
    {
        QList<test::RadnikZaUpis> radnici{{kPrvi, 1, Money::fromUnits(2500)}, {kDrugi, 1, Money::fromUnits(2500)}};
        if (naUgovorenomNetu)
            radnici.append({kNeto, 1, Money()});
        if (!program.pokreniMjesec(engine, radnici, [&](db::Connection &c) {
                if (naUgovorenomNetu)
                    c.execute("UPDATE Radnik SET NetoPlata = ? WHERE Radnik = ?", {kUgovoren, kNeto});
            }))
            return false;
        w = program.glavna();
        c = core::plateConn();
        core::opcije().bRekapitulacijaIzIOPPDa = false;
        fond = test::fondSati(kGodina.toInt(), kMesec.toInt());
        return true;
    }
    // A run of November with `sati` hours of work, the month's meal typed
    // into its header before it is filled.
    int napravi(const QDate &isplata, int sati)
    {
        DialogScript::start();
        DialogScript::answer(core::Odgovor::No, 5);
        w->NoviObracun();
        if (!test::upisiMesecIPeriod(*w, kGodina, kMesec) || !test::upisiUZaglavlje(*w, 8, QString::number(fond))
            || !test::upisiUZaglavlje(*w, 9, QString::number(sati))
            || !test::upisiUZaglavlje(*w, 4, QStringLiteral("250"))
            || !test::upisiUZaglavlje(*w, kPoljeToplogObroka, kObrok.formatLocale(2, false))
            || !test::upisiUZaglavlje(*w, mainwin::PoljeGodineIsplate, QString::number(isplata.year()))
            || !test::upisiUZaglavlje(*w, mainwin::PoljeMesecaIsplate, isplata.toString(QStringLiteral("MM")))
            || !test::upisiUZaglavlje(*w, mainwin::PoljeDatumaIsplate, isplata.toString(QStringLiteral("dd.MM.yyyy"))))
            return -1;
        w->NoviObracun();
        return w->broj;
    }
    Money naLiniji(int broj, const QString &radnik, const char *izraz) const
    {
        return iznos(*c, QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = ? AND Radnik = ?").arg(QLatin1String(izraz)),
                     {broj, radnik});
    }
    Money uZaglavlju(int broj, const char *kolona) const
    {
        return iznos(*c, QStringLiteral("SELECT %1 FROM Obracun0 WHERE Broj = ?").arg(QLatin1String(kolona)), {broj});
    }
    Money uMjesecu(const QString &radnik, const char *izraz) const
    {
        return iznos(*c, QStringLiteral("SELECT SUM(%1) FROM Obracun WHERE Broj IN (SELECT Broj FROM Obracun0 WHERE "
                                        "Godina = ? AND Mesec = ?) AND Radnik = ?")
                             .arg(QLatin1String(izraz)),
                     {kGodina, kMesec, radnik});
    }
    // The meal of the worker's line in run `broj`: the share of the header's
    // meal his hours hold of the header's fund, no more than what his
    // earlier payouts of the month left of it.
    Money obrok(int broj, const QString &radnik, Money ranije) const
    {
        const Money mjesecni = uZaglavlju(broj, "TopliObrok");
        const qint64 fondZaglavlja = uZaglavlju(broj, "Fond").raw() / Money::Scale;
        const qint64 sati = naLiniji(broj, radnik, "COALESCE(RedovanRadSati, 0) + COALESCE(PraznikSati, 0)").raw()
                            / Money::Scale;
        const Money zaSate = sati >= fondZaglavlja ? mjesecni : udio(mjesecni, sati, fondZaglavlja);
        const Money ostatak = mjesecni - ranije;
        return zaSate < ostatak ? zaSate : ostatak;
    }
    Money sati(int broj, const QString &radnik) const
    {
        return naLiniji(broj, radnik, "COALESCE(RedovanRadSati, 0) + COALESCE(PraznikSati, 0)");
    }
    // Each line's meal as its hours and the earlier payouts give it, the
    // month's meal the hours' share of the header's meal for the month's
    // hours (all of it once they fill the fund), each line's meal in its
    // allowances, and the month's tax on the scale.
    void provjeri(test::Razlike &r, const QString &gdje, int avans, int konacna, const QString &radnik) const
    {
        const QString ko = gdje + QStringLiteral(" worker %1: ").arg(radnik);
        const Money uAvansu = obrok(avans, radnik, Money());
        r.uporedi(ko + QStringLiteral("advance's meal"), naLiniji(avans, radnik, "BrutoTopliObrok"), uAvansu);
        r.uporedi(ko + QStringLiteral("final payout's meal"), naLiniji(konacna, radnik, "BrutoTopliObrok"),
                  obrok(konacna, radnik, uAvansu));
        const qint64 satiMjeseca = (sati(avans, radnik) + sati(konacna, radnik)).raw() / Money::Scale;
        r.uporedi(ko + QStringLiteral("month's meal"), uMjesecu(radnik, "BrutoTopliObrok"),
                  satiMjeseca >= fond ? kObrok : udio(kObrok, satiMjeseca, fond));
        for (const int broj : {avans, konacna})
            r.uporedi(ko + QStringLiteral("run %1: allowances").arg(broj), naLiniji(broj, radnik, "Naknade"),
                      naLiniji(broj, radnik, "BrutoTopliObrok + COALESCE(BrutoRegres, 0) + COALESCE(UpravniOdbor, 0)"));
        r.uporedi(ko + QStringLiteral("month's tax"), uMjesecu(radnik, "Porez"),
                  test::porezPoSkali(*c, uMjesecu(radnik, "Bruto")));
    }
    // The advance of half the month's hours, paid on 15 November and
    // closed; its number, or -1.
    int zakljucenAvans()
    {
        const int avans = napravi(QDate(2026, 11, 15), fond / 2);
        return avans > 0 && test::zakljuciIliOtvori(*w, avans, true) ? avans : -1;
    }
    // The three workers' month with the final payout open, then closed; on
    // the contracted net the contract's share of the month's hours (the
    // meal inside it). False when the final payout did not close.
    bool provjeriSUgovorenim(test::Razlike &r, int avans, int konacna) const
    {
        for (const bool zakljucena : {false, true}) {
            const QString gdje = zakljucena ? QStringLiteral("closed final payout:") : QStringLiteral("open final payout:");
            if (zakljucena && !test::zakljuciIliOtvori(*w, konacna, true))
                return false;
            for (const QString &radnik : {kPrvi, kDrugi, kNeto})
                provjeri(r, gdje, avans, konacna, radnik);
            const qint64 satiMjeseca = (sati(avans, kNeto) + sati(konacna, kNeto)).raw() / Money::Scale;
            r.uporedi(gdje + QStringLiteral(" contracted net of the month's hours"), uMjesecu(kNeto, "Neto"),
                      udio(kUgovoren, satiMjeseca, fond));
        }
        return true;
    }
};

} // namespace

class TstMonthMeal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mealOnce_data()
    {
        test::addEngineColumn();
        QTest::addColumn<int>("put");
        QTest::addColumn<bool>("punoAvansa");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("half and half, the final payout filled", e) << int(Put::Popuna) << false;
            test::newEngineRow("half and half, worker put into the final payout in the entry window", e)
                << int(Put::UpisURun) << false;
            test::newEngineRow("half and half, hours typed again in the final payout's grid", e)
                << int(Put::SatiUGridu) << false;
            test::newEngineRow("half and half, the final payout filled empty, workers put in the entry window", e)
                << int(Put::PrazanObracun) << false;
            test::newEngineRow("two full payouts, the final filled", e) << int(Put::Popuna) << true;
            test::newEngineRow("two full payouts, hours typed again in the final payout's grid", e)
                << int(Put::SatiUGridu) << true;
        }
    }
    void mealOnce();

    void contractedNet_data()
    {
        test::addEngineColumn();
        QTest::addColumn<int>("put");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("the final payout filled", e) << int(Put::Popuna);
            test::newEngineRow("worker put into the final payout in the entry window", e) << int(Put::UpisURun);
            test::newEngineRow("hours typed again in the final payout's grid", e) << int(Put::SatiUGridu);
        }
    }
    void contractedNet();

    void correctedAdvance_data()
    {
        test::addEngineColumn();
        QTest::addColumn<int>("pomak");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("advance corrected to fewer hours", e) << -16;
            test::newEngineRow("advance corrected to more hours", e) << 16;
            test::newEngineRow("advance corrected to the whole fund", e) << 0;
        }
    }
    void correctedAdvance();

    void typedHoursOfEveryKind_data()
    {
        test::addEngineColumn();
        QTest::addColumn<QString>("kolonaSati");
        QTest::addColumn<int>("manjeOdFonda");
        QTest::addColumn<int>("drugihSati");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("annual leave, hours short of the fund", e)
                << QStringLiteral("GodisnjiSati") << 16 << 8;
            test::newEngineRow("sick leave under 60 days, hours short of the fund", e)
                << QStringLiteral("BolovanjeDo60Sati") << 16 << 24;
            test::newEngineRow("sick leave over 60 days, the whole fund", e)
                << QStringLiteral("BolovanjeOd60Sati") << 0 << 16;
            test::newEngineRow("holiday, hours short of the fund", e)
                << QStringLiteral("PraznikSati") << 16 << 8;
        }
    }
    void typedHoursOfEveryKind();
};

void TstMonthMeal::mealOnce()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, put);
    QFETCH(bool, punoAvansa);
    Mjesec m;
    if (!m.pokreni(engine))
        return;
    mainwin::FrmMain &w = *m.w;
    db::Connection &c = *m.c;
    const int satiAvansa = punoAvansa ? m.fond : m.fond / 2;
    const int satiKonacne = punoAvansa ? m.fond : m.fond - m.fond / 2;
    const int avans = m.napravi(QDate(2026, 11, 15), satiAvansa);
    QVERIFY(avans > 0);
    QCOMPARE(m.uZaglavlju(avans, "TopliObrok"), kObrok);
    QVERIFY(test::zakljuciIliOtvori(w, avans, true));

    QStringList uProzoru;
    if (Put(put) == Put::UpisURun)
        uProzoru = {kDrugi};
    else if (Put(put) == Put::PrazanObracun)
        uProzoru = {kPrvi, kDrugi};
    for (const QString &radnik : std::as_const(uProzoru))
        c.execute("UPDATE Radnik SET Aktivan = 0 WHERE Radnik = ?", {radnik});
    const int konacna = m.napravi(QDate(2026, 12, 10), satiKonacne);
    QVERIFY(konacna > avans);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {konacna}).toInt(), 2LL - uProzoru.size());

    switch (Put(put)) {
    case Put::Popuna:
        break;
    case Put::UpisURun:
    case Put::PrazanObracun: {
        c.execute("UPDATE Radnik SET Aktivan = 1");
        QList<test::UpisUProzoru> upisi;
        for (const QString &radnik : std::as_const(uProzoru))
            upisi.append({radnik, std::nullopt});
        const QString greska = test::upisiUProzoru(w, upisi);
        QVERIFY2(greska.isEmpty(), qPrintable(greska));
        break;
    }
    case Put::SatiUGridu:
        QVERIFY(test::upisiUGrid(w, kPrvi, QStringLiteral("RedovanRadSati"), satiKonacne));
        break;
    }
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {konacna}).toInt(), 2LL);

    test::Razlike r;
    for (const QString &radnik : {kPrvi, kDrugi}) {
        const QString ko = QStringLiteral("worker %1: ").arg(radnik);
        const Money uAvansu = m.obrok(avans, radnik, Money());
        r.uporedi(ko + QStringLiteral("advance's meal"), m.naLiniji(avans, radnik, "BrutoTopliObrok"), uAvansu);
        r.uporedi(ko + QStringLiteral("final payout's meal"), m.naLiniji(konacna, radnik, "BrutoTopliObrok"),
                  m.obrok(konacna, radnik, uAvansu));
        r.uporedi(ko + QStringLiteral("month's meal"), m.uMjesecu(radnik, "BrutoTopliObrok"), kObrok);
        // The meal is in the line's allowances and its gross, and the month's
        // lines withhold the scale's tax on the month's gross.
        for (const int broj : {avans, konacna}) {
            const QString gdje = ko + QStringLiteral("run %1: ").arg(broj);
            r.uporedi(gdje + QStringLiteral("allowances"), m.naLiniji(broj, radnik, "Naknade"),
                      m.naLiniji(broj, radnik, "BrutoTopliObrok + COALESCE(BrutoRegres, 0) + COALESCE(UpravniOdbor, 0)"));
            r.uporedi(gdje + QStringLiteral("gross"), m.naLiniji(broj, radnik, "Bruto"),
                      m.naLiniji(broj, radnik, "RedovanRad + Praznik + Naknade + COALESCE(StazIznos, 0) + COALESCE(Godisnji, 0) + "
                                                     "COALESCE(Placeno, 0) + COALESCE(Dodaci, 0)"));
        }
        r.uporedi(ko + QStringLiteral("month's tax"), m.uMjesecu(radnik, "Porez"),
                  test::porezPoSkali(c, m.uMjesecu(radnik, "Bruto")));
    }
    // Whichever way the second worker's line came about, it is the first's.
    if (Put(put) != Put::SatiUGridu)
        for (const char *kolona : {"BrutoTopliObrok", "Naknade", "Bruto", "Porez", "Neto"})
            r.uporedi(QStringLiteral("final payout's %1 of worker %2 as worker %3's").arg(QLatin1String(kolona), kDrugi, kPrvi),
                      m.naLiniji(konacna, kDrugi, kolona), m.naLiniji(konacna, kPrvi, kolona));
    else
        for (const char *kolona : {"BrutoTopliObrok", "Naknade", "Bruto", "Porez", "Neto"})
            r.uporedi(QStringLiteral("final payout's %1 retyped as filled").arg(QLatin1String(kolona)),
                      m.naLiniji(konacna, kPrvi, kolona), m.naLiniji(konacna, kDrugi, kolona));
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

void TstMonthMeal::contractedNet()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, put);
    Mjesec m;
    if (!m.pokreni(engine, true))
        return;
    mainwin::FrmMain &w = *m.w;
    db::Connection &c = *m.c;
    const int satiKonacne = m.fond - m.fond / 2;
    const int avans = m.zakljucenAvans();
    QVERIFY(avans > 0);
    if (Put(put) == Put::UpisURun)
        c.execute("UPDATE Radnik SET Aktivan = 0 WHERE Radnik = ?", {kNeto});
    const int konacna = m.napravi(QDate(2026, 12, 10), satiKonacne);
    QVERIFY(konacna > avans);
    switch (Put(put)) {
    case Put::UpisURun: {
        c.execute("UPDATE Radnik SET Aktivan = 1");
        // "+ &Novi" of the entry window, the worker's code and his hours.
        const QString greska = test::upisiUProzoru(w, {{kNeto, satiKonacne}});
        QVERIFY2(greska.isEmpty(), qPrintable(greska));
        break;
    }
    case Put::SatiUGridu:
        QVERIFY(test::upisiUGrid(w, kNeto, QStringLiteral("RedovanRadSati"), satiKonacne));
        break;
    default:
        break;
    }
    QCOMPARE(m.sati(konacna, kNeto).raw() / Money::Scale, qint64(satiKonacne));

    // The month's hours fill the fund: the two payouts net the contract.
    QCOMPARE(m.sati(avans, kNeto) + m.sati(konacna, kNeto), Money::fromUnits(m.fond));
    test::Razlike r;
    QVERIFY(m.provjeriSUgovorenim(r, avans, konacna));
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

void TstMonthMeal::correctedAdvance()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, pomak);
    Mjesec m;
    if (!m.pokreni(engine, true))
        return;
    mainwin::FrmMain &w = *m.w;
    const int satiAvansa = m.fond / 2;
    const int avans = m.zakljucenAvans();
    QVERIFY(avans > 0);
    const int konacna = m.napravi(QDate(2026, 12, 10), m.fond - satiAvansa);
    QVERIFY(konacna > avans);

    // The advance reopened, the hours of every line corrected, closed again.
    const int ispravljeno = pomak == 0 ? m.fond : satiAvansa + pomak;
    QVERIFY(test::zakljuciIliOtvori(w, avans, false));
    QVERIFY(test::naObracun(w, avans));
    for (const QString &radnik : {kPrvi, kDrugi, kNeto})
        QVERIFY(test::upisiUGrid(w, radnik, QStringLiteral("RedovanRadSati"), ispravljeno));
    QVERIFY(test::zakljuciIliOtvori(w, avans, true));
    for (const QString &radnik : {kPrvi, kDrugi, kNeto})
        QCOMPARE(m.sati(avans, radnik).raw() / Money::Scale, qint64(ispravljeno));

    test::Razlike r;
    QVERIFY(m.provjeriSUgovorenim(r, avans, konacna));
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

void TstMonthMeal::typedHoursOfEveryKind()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, kolonaSati);
    QFETCH(int, manjeOdFonda);
    QFETCH(int, drugihSati);
    Mjesec m;
    if (!m.pokreni(engine))
        return;
    db::Connection &c = *m.c;
    // One payout for the month, its header's hours of work the hours both
    // lines end with.
    const int sati = m.fond - manjeOdFonda;
    const int broj = m.napravi(QDate(2026, 12, 10), sati);
    QVERIFY(broj > 0);
    QCOMPARE(m.uZaglavlju(broj, "TopliObrok"), kObrok);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {broj}).toInt(), 2LL);

    // The first worker's line typed again: part of the hours of the other
    // kind, the rest of work. The second's stays as the fill made it.
    QVERIFY(test::upisiUGrid(*m.w, kPrvi, kolonaSati, drugihSati));
    QVERIFY(test::upisiUGrid(*m.w, kPrvi, QStringLiteral("RedovanRadSati"), sati - drugihSati));
    const QString satiLinije = QStringLiteral("COALESCE(RedovanRadSati, 0) + COALESCE(%1, 0)").arg(kolonaSati);
    QCOMPARE(m.naLiniji(broj, kPrvi, "RedovanRadSati"), Money::fromUnits(sati - drugihSati));
    QCOMPARE(m.naLiniji(broj, kPrvi, qPrintable(kolonaSati)), Money::fromUnits(drugihSati));
    QCOMPARE(m.naLiniji(broj, kDrugi, qPrintable(satiLinije)), Money::fromUnits(sati));

    // Every hour of the line counts: the hours' share of the header's meal,
    // all of it once they fill the fund.
    const Money ocekivan = sati >= m.fond ? kObrok : udio(kObrok, sati, m.fond);
    test::Razlike r;
    r.uporedi(QStringLiteral("typed line's meal"), m.naLiniji(broj, kPrvi, "BrutoTopliObrok"), ocekivan);
    r.uporedi(QStringLiteral("filled line's meal"), m.naLiniji(broj, kDrugi, "BrutoTopliObrok"), ocekivan);
    for (const QString &radnik : {kPrvi, kDrugi})
        r.uporedi(QStringLiteral("worker %1: allowances").arg(radnik), m.naLiniji(broj, radnik, "Naknade"),
                  m.naLiniji(broj, radnik, "BrutoTopliObrok + COALESCE(BrutoRegres, 0) + COALESCE(UpravniOdbor, 0)"));
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstMonthMeal)
#include "tst_month_meal.moc"
