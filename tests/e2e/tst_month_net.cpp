// A month paid in parts with a worker on a contracted net of 800.00,
// started as a new user starts the program (the employer in Podgorica):
// November's advance of half the hours paid on 15 November and closed, the
// final payout of the other half paid on 10 December. Beside him two
// workers on 2,500.00 whose month crosses the upper limit of the scale.
//
// Whichever way the final payout's line of the contracted net comes about,
// it is the line the run's fill gives: the worker put into the final payout
// in the entry window after the run was filled, his hours typed again in the
// run grid, the advance reopened and corrected while the final is open. The
// two payouts pay the contract's share of the month's hours together, and
// each worker's lines withhold the scale's tax on his month's gross.
//
// The payslips of a later payout show the tax as the month's cumulative
// calculation gives it: the month's taxable gross, the month's tax on it,
// the tax withheld earlier in the month and this payout's tax, and the
// gross difference that brings the contracted net, on every payslip layout. The net-to-gross conversion of a later payout gives the
// gross whose later line nets the amount asked.
//
// Newly employed workers on the same contracted net in the final payout:
// each line's tax is the month's less what the advance withheld of it, and
// its net is reached by computing the line again and again; the month's net
// of each is the contract's share of his hours, whether the final payout's
// fill made the line or the advance's correction made it again, and either
// reads what the advance withheld once for the run, not on every
// computation of a line.
//
// Every expected figure is worked out here from the run lines, the
// contribution rates the lines carry and the scale of the code table.

#include "Amounts.h"
#include "CitanjeTabela.h"
#include "EntryWindowDriver.h"
#include "Listici.h"
#include "PozivUPdf.h"
#include "ProgramStart.h"
#include "Registar.h"
#include "RunWindowDriver.h"
#include "ZakljucenjeMjeseca.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "mainwin/MainWindow.h"
#include "mainwin/ReportsMenu.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/types/Money.h"
#include "registry/FieldBinder.h"
#include "registry/FrmNeto.h"
#include "registry/ParameterDialogs.h"
#include "registry/RegistryState.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;

namespace {

using test::fondSati;
using test::iznos;
using test::procenat;

const QString kGodina = QStringLiteral("2026"), kMesec = QStringLiteral("11");
const QString kNeto = QStringLiteral("0001");     // contracted net 800.00
const QString kVisoka = QStringLiteral("0002");   // 2,500.00
const QString kDrugi = QStringLiteral("0003");    // 2,500.00 as well
const Money kUgovoren = Money::fromUnits(800);
// Newly employed workers on the contracted net, "0004" on.
constexpr int kNovihNaNeto = 12;
QString noviNaNeto(int i) { return QStringLiteral("%1").arg(4 + i, 4, 10, QLatin1Char('0')); }

enum class Put { Popuna, UpisURun, SatiUGridu, IspravkaAvansa };

// The contract's share of `sati` of the month's `fond`, to the cent (halves
// away from zero: no share here falls on a half cent).
Money udioUgovora(Money sati, int fond)
{
    const qint64 centi = kUgovoren.raw() / 100;   // cents of the contract
    const qint64 brojilac = centi * sati.raw(), imenilac = qint64(fond) * Money::Scale;
    return Money::fromRaw(((brojilac * 2 + imenilac) / (imenilac * 2)) * 100);
}

using test::iznosPosle;
using test::listiciPoRadniku;

// The month as a test makes it: the program started, the register, the
// advance filled and closed.
struct Mjesec {
    test::PokretanjePrograma program;
    mainwin::FrmMain *w = nullptr;
    db::Connection *c = nullptr;
    int fond = 0, avans = 0;

    // `novih` newly employed workers on the contract beside the three.
    bool pokreni(test::Engine engine, int novih = 0)
    {
        QList<test::RadnikZaUpis> radnici{{kNeto, 1, Money()}, {kVisoka, 1, Money::fromUnits(2500)},
                                          {kDrugi, 1, Money::fromUnits(2500)}};
        for (int i = 0; i < novih; ++i)
            radnici.append({noviNaNeto(i), 2, Money()});
        return program.pokreniMjesec(engine, radnici, [novih](db::Connection &c) {
            c.execute("UPDATE Radnik SET NetoPlata = 800 WHERE Radnik = ?", {kNeto});
            for (int i = 0; i < novih; ++i)
                c.execute("UPDATE Radnik SET NetoPlata = 800 WHERE Radnik = ?", {noviNaNeto(i)});
        });
    }
    bool pocni()
    {
        w = program.glavna();
        c = core::plateConn();
        core::opcije().bRekapitulacijaIzIOPPDa = false;
        fond = fondSati(kGodina.toInt(), kMesec.toInt());
        avans = napravi(QDate(2026, 11, 15), fond / 2);
        return avans > 0 && test::zakljuciIliOtvori(*w, avans, true);
    }
    int napravi(const QDate &isplata, int sati)
    {
        return test::noviObracun(*w, kGodina, kMesec, fond, sati, QStringLiteral("250"),
                                 QString::number(isplata.year()), isplata.toString(QStringLiteral("MM")), isplata);
    }
    Money naLiniji(int broj, const QString &radnik, const char *izraz) const
    {
        return iznos(*c, QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = ? AND Radnik = ?").arg(QLatin1String(izraz)),
                     {broj, radnik});
    }
    Money uMjesecu(const QString &radnik, const char *izraz) const
    {
        return iznos(*c, QStringLiteral("SELECT SUM(%1) FROM Obracun WHERE Broj IN (SELECT Broj FROM Obracun0 WHERE "
                                        "Godina = ? AND Mesec = ?) AND Radnik = ?")
                             .arg(QLatin1String(izraz)),
                     {kGodina, kMesec, radnik});
    }
    // The month of each worker against the scale and the contract; what
    // the final payout's lines carry from the advance.
    void provjeri(test::Razlike &r, const QString &gdje, int konacna) const
    {
        for (const QString &radnik : {kNeto, kVisoka, kDrugi}) {
            const QString ko = gdje + QStringLiteral(" worker %1: ").arg(radnik);
            r.uporedi(ko + QStringLiteral("gross paid earlier in the month"),
                      naLiniji(konacna, radnik, "COALESCE(KumulativPre, 0)"), naLiniji(avans, radnik, "Bruto"));
            r.uporedi(ko + QStringLiteral("tax withheld earlier in the month"),
                      naLiniji(konacna, radnik, "COALESCE(PorezPre, 0)"), naLiniji(avans, radnik, "Porez"));
            r.uporedi(ko + QStringLiteral("month's tax"), uMjesecu(radnik, "Porez"),
                      test::porezPoSkali(*c, uMjesecu(radnik, "Bruto")));
        }
        const Money sati = uMjesecu(kNeto, "COALESCE(RedovanRadSati, 0) + COALESCE(PraznikSati, 0)");
        r.uporedi(gdje + QStringLiteral(" contracted net of the month's hours"), uMjesecu(kNeto, "Neto"),
                  udioUgovora(sati, fond));
    }
};

} // namespace

class TstMonthNet : public QObject {
    Q_OBJECT
private:
    QStringList m_poruke;
    QTemporaryDir m_pdf;
    QList<mainwin::PozivIzvestaja> m_pozivi;

private Q_SLOTS:
    void init() { test::posmatrajZakljucenje(m_poruke); }
    void cleanup()
    {
        mainwin::snimacIzvestaja() = nullptr;
        core::state().ImePrograma = QStringLiteral("Kovra");
        core::opcije().bMelivantProp = false;
        test::zavrsiZakljucenje();
    }

    void laterLine_data()
    {
        test::addEngineColumn();
        QTest::addColumn<int>("put");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("the final payout filled", e) << int(Put::Popuna);
            test::newEngineRow("worker put into the final payout in the entry window", e) << int(Put::UpisURun);
            test::newEngineRow("hours typed again in the final payout's grid", e) << int(Put::SatiUGridu);
            test::newEngineRow("advance reopened and corrected while the final is open", e) << int(Put::IspravkaAvansa);
        }
    }
    void laterLine();

    void payslipsAndConversion_data() { test::addEngineRows(); }
    void payslipsAndConversion();

    void laterNewlyEmployed_data()
    {
        test::addEngineColumn();
        QTest::addColumn<int>("put");
        for (test::Engine e : test::engines()) {
            test::newEngineRow("the final payout filled", e) << int(Put::Popuna);
            test::newEngineRow("advance reopened, corrected and closed while the final is open", e)
                << int(Put::IspravkaAvansa);
        }
    }
    void laterNewlyEmployed();
};

void TstMonthNet::laterNewlyEmployed()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, put);
    Mjesec m;
    if (!m.pokreni(engine, kNovihNaNeto))
        return;
    QVERIFY(m.pocni());
    db::Connection &c = *m.c;
    mainwin::FrmMain &w = *m.w;
    // The reads of the run lines' table while the final payout's lines are
    // written (on the server: the table's scans): its fill, or the advance's
    // close after a correction, which computes them again.
    std::optional<test::CitanjeTabela> citanje;
    auto pocniBrojati = [&] {
        citanje.emplace(c, QStringList{QStringLiteral("Obracun")},
                        QStringLiteral("SELECT COALESCE(SUM(COALESCE(seq_scan, 0) + COALESCE(idx_scan, 0)), 0) FROM "
                                       "pg_stat_user_tables WHERE relname = 'obracun'"));
    };
    if (Put(put) == Put::Popuna)
        pocniBrojati();
    const int konacna = m.napravi(QDate(2026, 12, 10), m.fond - m.fond / 2);
    QVERIFY(konacna > m.avans);
    if (Put(put) == Put::IspravkaAvansa) {
        QVERIFY(test::zakljuciIliOtvori(w, m.avans, false));
        QVERIFY(test::naObracun(w, m.avans));
        for (int i = 0; i < kNovihNaNeto; ++i)
            QVERIFY(test::upisiUGrid(w, noviNaNeto(i), QStringLiteral("RedovanRadSati"), m.fond / 2 - 16));
        pocniBrojati();
        QVERIFY(test::zakljuciIliOtvori(w, m.avans, true));
    }
    const qint64 citanja = citanje->citanja();
    citanje.reset();

    test::Razlike r;
    for (int i = 0; i < kNovihNaNeto; ++i) {
        const QString radnik = noviNaNeto(i);
        QCOMPARE(c.scalar("SELECT Status FROM Obracun WHERE Broj = ? AND Radnik = ?", {konacna, radnik}).toInt(), 2LL);
        r.uporedi(QStringLiteral("worker %1: gross paid earlier in the month").arg(radnik),
                  m.naLiniji(konacna, radnik, "COALESCE(KumulativPre, 0)"), m.naLiniji(m.avans, radnik, "Bruto"));
        const Money sati = m.uMjesecu(radnik, "COALESCE(RedovanRadSati, 0) + COALESCE(PraznikSati, 0)");
        r.uporedi(QStringLiteral("worker %1: contracted net of the month's hours").arg(radnik), m.uMjesecu(radnik, "Neto"),
                  udioUgovora(sati, m.fond));
    }
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
    // Fewer reads than three for each such line (the close reads the lines
    // a score of times of its own): none is read again on each computation.
    QVERIFY2(citanja < 3 * kNovihNaNeto, qPrintable(QStringLiteral("the lines' table read %1 times").arg(citanja)));
}

void TstMonthNet::laterLine()
{
    QFETCH(test::Engine, engine);
    QFETCH(int, put);
    Mjesec m;
    if (!m.pokreni(engine))
        return;
    QVERIFY(m.pocni());
    mainwin::FrmMain &w = *m.w;
    db::Connection &c = *m.c;
    const int drugaPola = m.fond - m.fond / 2;

    // Put into the final payout after its fill: they were not active when it was filled.
    if (Put(put) == Put::UpisURun)
        c.execute("UPDATE Radnik SET Aktivan = 0 WHERE Radnik IN (?, ?)", {kNeto, kDrugi});
    const int konacna = m.napravi(QDate(2026, 12, 10), drugaPola);
    QVERIFY(konacna > m.avans);
    switch (Put(put)) {
    case Put::Popuna:
        break;
    case Put::UpisURun: {
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {konacna}).toInt(), 1LL);
        c.execute("UPDATE Radnik SET Aktivan = 1");
        // "+ &Novi" of the entry window and the worker's code; the hours of
        // the final payout typed again for the contracted net.
        const QString greska = test::upisiUProzoru(w, {{kNeto, drugaPola}, {kDrugi, std::nullopt}});
        QVERIFY2(greska.isEmpty(), qPrintable(greska));
        break;
    }
    case Put::SatiUGridu:
        QVERIFY(test::upisiUGrid(w, kNeto, QStringLiteral("RedovanRadSati"), drugaPola - 8));
        break;
    case Put::IspravkaAvansa: {
        const Money netoPrije = m.naLiniji(konacna, kNeto, "Neto");
        QVERIFY(test::zakljuciIliOtvori(w, m.avans, false));
        QVERIFY(test::naObracun(w, m.avans));
        QVERIFY(test::upisiUGrid(w, kNeto, QStringLiteral("RedovanRadSati"), m.fond / 2 - 16));
        QVERIFY(test::upisiUGrid(w, kVisoka, QStringLiteral("RedovanRadSati"), m.fond / 2 - 16));
        QVERIFY(test::upisiUGrid(w, kDrugi, QStringLiteral("RedovanRadSati"), m.fond / 2 - 16));
        QVERIFY(test::zakljuciIliOtvori(w, m.avans, true));
        QVERIFY(m.naLiniji(konacna, kNeto, "Neto") != netoPrije);
        break;
    }
    }

    test::Razlike r;
    m.provjeri(r, QStringLiteral("open final payout:"), konacna);
    // The worker on 2,500.00 put into the final payout gets the line the
    // fill gave the other.
    for (const char *kolona : {"Bruto", "RedovanRad", "Naknade", "Porez", "PIOIznos", "Neto", "KumulativPre", "PorezPre"})
        r.uporedi(QStringLiteral("worker %1: %2 of the final payout as worker %3's").arg(kDrugi, QLatin1String(kolona), kVisoka),
                  m.naLiniji(konacna, kDrugi, kolona), m.naLiniji(konacna, kVisoka, kolona));
    // The close of the final payout finds its lines as it would make them.
    const Money neto = m.naLiniji(konacna, kNeto, "Neto"), bruto = m.naLiniji(konacna, kNeto, "Bruto");
    QVERIFY(test::zakljuciIliOtvori(w, konacna, true));
    m.provjeri(r, QStringLiteral("closed final payout:"), konacna);
    r.uporedi(QStringLiteral("the close changed no net"), m.naLiniji(konacna, kNeto, "Neto"), neto);
    r.uporedi(QStringLiteral("the close changed no gross"), m.naLiniji(konacna, kNeto, "Bruto"), bruto);
    for (const QString &p : std::as_const(m_poruke))
        qInfo().noquote() << "message:" << p;
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

void TstMonthNet::payslipsAndConversion()
{
    QFETCH(test::Engine, engine);
    Mjesec m;
    if (!m.pokreni(engine))
        return;
    QVERIFY(m.pocni());
    mainwin::FrmMain &w = *m.w;
    const int konacna = m.napravi(QDate(2026, 12, 10), m.fond - m.fond / 2);
    QVERIFY(konacna > m.avans);
    test::Razlike r;

    // The net-to-gross conversion of a later payout (what the entry window's
    // "Kumulativno" is to give) for the worker on 2,500.00: the gross it
    // gives, paid on the final payout's line, nets the amount asked (his
    // contributions on it at the line's rates, the scale on his month less
    // the tax withheld earlier).
    {
        const Money ranije = m.naLiniji(m.avans, kVisoka, "Bruto");
        const Money porezRanije = m.naLiniji(m.avans, kVisoka, "Porez");
        QCOMPARE(m.naLiniji(konacna, kVisoka, "KumulativPre"), ranije);
        for (const Money neto : {Money::fromUnits(500), Money::fromRaw(1234'5600), Money::fromRaw(333'3300)}) {
            const Money g = calc::engine().BrutoKasnijeIsplate(neto, ranije, porezRanije);
            Money doprinosi;
            for (const char *stopa : {"PIO", "Zdravstvo", "Nezaposleni"})
                doprinosi += procenat(g, m.naLiniji(konacna, kVisoka, stopa));
            const Money naLiniji = g - doprinosi - (test::porezPoSkali(*m.c, ranije + g) - porezRanije);
            r.uporedi(QStringLiteral("later payout's gross of %1 (%2): its net on the line")
                          .arg(neto.formatLocale(2, false), g.formatLocale(2, false)),
                      naLiniji, neto);
        }
        // The entry window's conversion box, "Kumulativno" ticked on the
        // worker's line of the final payout, gives the same gross.
        registry::FrmNeto f(&w);
        QVERIFY(w.rsStavke->find(QStringLiteral("Radnik = '%1'").arg(kVisoka)));
        f.otvori(w.rsStavke, w.OtvoriVrsteSati());
        QCOMPARE(f.linija()->value(QStringLiteral("Radnik")).toString(), kVisoka);
        f.chkNeto()->setChecked(true);
        for (const Money neto : {Money::fromRaw(1234'5600), Money::fromRaw(333'3300)}) {
            f.txtNetoBruto(0)->setText(neto.formatLocale(2, false));
            QVERIFY(f.napusti(f.txtNetoBruto(0)));
            const Money g = calc::engine().BrutoKasnijeIsplate(neto, ranije, porezRanije);
            r.uporedi(QStringLiteral("\"Kumulativno\" of %1 in the entry window").arg(neto.formatLocale(2, false)),
                      registry::FieldBinder::iznos(f.txtNetoBruto(1)->text()).value_or(Money()), g);
        }
        f.zavrsi();
    }
    QVERIFY(test::zakljuciIliOtvori(w, konacna, true));

    // Every payslip layout of the final payout: both editions' items, the
    // client's with each of its layouts.
    mainwin::snimacIzvestaja() = [this](const mainwin::PozivIzvestaja &p) { m_pozivi << p; };
    registry::state().modalno = [](QDialog &d) {
        if (auto *o = qobject_cast<registry::FrmOdDoRadnik *>(&d)) {
            o->txtOd()->setText(QStringLiteral("0000"));
            o->txtDo()->setText(QStringLiteral("9999"));
            o->uRedu();
        }
    };
    struct Stavka { QString izdanje; int indeks; bool melivant; };
    const QList<Stavka> stavke{{QStringLiteral("Kovra"), 4, false},    {QStringLiteral("Kovra"), 5, false},
                               {QStringLiteral("DavodEda"), 4, false}, {QStringLiteral("DavodEda"), 5, false},
                               {QStringLiteral("DavodEda"), 12, false}, {QStringLiteral("DavodEda"), 13, false},
                               {QStringLiteral("DavodEda"), 14, false}, {QStringLiteral("DavodEda"), 15, false},
                               {QStringLiteral("DavodEda"), 4, true}};
    QSet<QString> izgledi;
    QVERIFY(test::naObracun(w, konacna));
    for (const Stavka &s : stavke) {
        core::state().ImePrograma = s.izdanje;
        core::opcije().bMelivantProp = s.melivant;
        m_pozivi.clear();
        DialogScript::start();
        mainwin::mnuSpis(w, s.indeks);
        QCOMPARE(m_pozivi.size(), 1);
        const mainwin::PozivIzvestaja p = m_pozivi.first();
        izgledi.insert(p.izvestaj);
        const QString t = test::pozivUPdf(m_pdf.path(), p);
        const QMap<QString, QString> listici = listiciPoRadniku(t);
        if (listici.size() != 3)
            r.l << p.izvestaj + QStringLiteral(": %1 payslips").arg(listici.size());
        for (auto it = listici.cbegin(); it != listici.cend(); ++it) {
            const QString ko = p.izvestaj + QLatin1Char(' ') + it.key() + QStringLiteral(": ");
            const Money ranije = m.naLiniji(m.avans, it.key(), "Bruto");
            const Money mjesec = ranije + m.naLiniji(konacna, it.key(), "Bruto");
            const Money porezMjeseca = test::porezPoSkali(*m.c, mjesec);
            const Money porezRanije = m.naLiniji(m.avans, it.key(), "Porez");
            if (it.key() == kVisoka)
                QVERIFY(porezRanije > Money());
            auto red = [&](const QString &oznaka) { return iznosPosle(it.value(), oznaka).value_or(Money::fromUnits(-1)); };
            r.uporedi(ko + QStringLiteral("paid earlier in the month"), red(QStringLiteral("Zarada isplaćena ranije u mjesecu")),
                      ranije);
            r.uporedi(ko + QStringLiteral("month's taxable gross"),
                      red(QStringLiteral("Oporeziva zarada mjeseca (kumulativno)")), mjesec);
            r.uporedi(ko + QStringLiteral("month's tax"), red(QStringLiteral("Porez na oporezivu zaradu mjeseca")),
                      porezMjeseca);
            r.uporedi(ko + QStringLiteral("tax withheld earlier"), red(QStringLiteral("Porez obustavljen ranije u mjesecu")),
                      porezRanije);
            // The contracted net's gross difference, so that the earnings
            // listed add up to the gross.
            if (it.key() == kNeto) {
                const Money razlika = m.naLiniji(konacna, kNeto, "Bruto") - m.naLiniji(
                    konacna, kNeto, "COALESCE(RedovanRad, 0) + COALESCE(Praznik, 0) + COALESCE(Naknade, 0) + "
                                    "COALESCE(StazIznos, 0) + COALESCE(Dodaci, 0)");
                QVERIFY(!razlika.isZero());
                r.uporedi(ko + QStringLiteral("gross difference"), red(QStringLiteral("Razlika +/-")), razlika);
            }
            // The rate, then this payout's tax.
            const QString porezTekst = it.value().section(QStringLiteral("Porez na dohodak fizičkih lica"), 1);
            r.uporedi(ko + QStringLiteral("this payout's tax"),
                      iznosPosle(porezTekst.section(QLatin1Char(' '), 1), QString()).value_or(Money::fromUnits(-1)),
                      porezMjeseca - porezRanije);
        }
    }
    QCOMPARE(izgledi.size(), 9);
    QVERIFY2(r.l.isEmpty(), qPrintable(r.l.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstMonthNet)
#include "tst_month_net.moc"
