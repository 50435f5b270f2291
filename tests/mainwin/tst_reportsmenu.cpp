// The printing commands of the main window: which report each item of
// "Iz&vestaji", "&3. Spiskovi / listići" and "Stam&pa" runs, with which
// title, condition, rows and bound values (recorded calls); every report
// rendered to PDF on both engines and read back as text against amounts
// worked out here from the run's lines; the bank export's list.
// With KOVRA_SHOTS set, the PDFs are kept there to be looked at.

#include "PayrollFixture.h"
#include "PozivUPdf.h"
#include "Pregled.h"
#include "TestDb.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Edition.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "loans/schema/LoanTableSetup.h"
#include "mainwin/MainWindow.h"
#include "mainwin/ReportsMenu.h"
#include "mainwin/RunState.h"
#include "platform/db/Connection.h"
#include "platform/paths/Paths.h"
#include "platform/types/Money.h"
#include "registry/FrmBrows.h"
#include "registry/ParameterDialogs.h"
#include "registry/RegistryState.h"
#include "reports/FrmIzvestaji.h"
#include "reports/FrmPrint.h"
#include "reports/ReportsState.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace kovra;
using core::DialogScript;
using kovra::Money;
using mainwin::PozivIzvestaja;
using Podaci = PozivIzvestaja::Podaci;

namespace {

// One line of the run joined with its worker, as the test itself reads it. The expected figures of
// the report checks are worked out from these fields, so a field added here must also be selected
// and filled in linije().
struct Linija {
    QString radnik, ime, banka, partija, jmbg, rj;
    int status = 0;
    Money bruto, neto, porez, doprinosi, sindikat, obustave, osiguranje, topli, topliBruto, putni, putniBruto,
        uplacen;
    // What the worker is paid out: net less union dues, other deductions and insurance. Meal
    // allowance and travel costs are not added, as they have lists of their own. With net 500,
    // dues 10, deductions 45.50 and insurance 20.40 this gives 424.10.
    Money zaIsplatu() const { return neto - sindikat - obustave - osiguranje; }
};

// Amounts as the reports print them: "1.234,50".
QString iznos(Money m)
{
    // raw() counts ten-thousandths, so after rounding to two decimals the division by 100 leaves
    // whole cents without a remainder: 1234.5 is 12345000 raw and 123450 cents.
    const qint64 centi = m.round2().raw() / 100;
    // The sign is taken off here and put back at the end. Otherwise -0.50 would lose it, since -50
    // / 100 is 0 in whole numbers, and the remainder would come out negative.
    const qint64 a = centi < 0 ? -centi : centi;
    QString cele = QString::number(a / 100);
    // Dots go in from the right, so the places still to be filled on the left do not shift:
    // "1234567" becomes "1234.567" at 4 and then "1.234.567" at 1. With three digits or fewer the
    // loop does not run.
    for (int i = cele.size() - 3; i > 0; i -= 3)
        cele.insert(i, QLatin1Char('.'));
    // The cents are padded to two places, so 5 cents print as "05" and a whole amount ends in
    // ",00".
    return (centi < 0 ? QStringLiteral("-") : QString()) + cele + QLatin1Char(',')
           + QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

// Deductions, meal allowance, travel costs, banks and a loan instalment on
// the open run, so that every list has rows.
void dopuniPodatke(db::Connection &c)
{
    const int run = test::PayrollFixture::openRun;
    // Only worker 0001 gets a meal allowance, with net and gross different, so the meal list must
    // show him and leave the others out, and a mix-up of the two columns would be seen.
    c.execute("UPDATE Obracun SET Sindikat = 10, TopliObrok = 30, BrutoTopliObrok = 41.25 WHERE Broj = ? AND Radnik = '0001'",
              {run});
    // Worker 0002 alone has travel costs, and his deductions of 45.50 equal the loan instalment
    // entered for him below. He and 0001 both have union dues, so that list's total adds two rows.
    c.execute("UPDATE Obracun SET Obustave = 45.5, NetoPutniTroskovi = 25, BrutoPutniTroskovi = 30.12, Sindikat = 7.3 "
              "WHERE Broj = ? AND Radnik = '0002'",
              {run});
    // Insurance puts worker 0003 on the insurance list, and the 12 of tax already paid makes the
    // third amount of IPPO1 differ from his whole tax.
    c.execute("UPDATE Obracun SET Osiguranje = 20.4, UplacenPorez = 12 WHERE Broj = ? AND Radnik = '0003'", {run});
    c.execute("UPDATE Banke SET ZiroRacun = '510-1-11' WHERE Banka = '510'");
    // An empty bank code is what a cancelled question in bankExport() has to select, and 0004 is
    // the one worker expected there.
    c.execute("UPDATE Radnik SET Banka = '' WHERE Radnik = '0004'");
    c.execute("UPDATE Radnik SET Banka = '599' WHERE Radnik = '0003'");   // a bank with no row in Banke
    // The loan tables must exist before the inserts that follow into Kreditor, Kredit and Rate.
    loans::ensureLoanTables(c);
    c.execute("INSERT INTO Kreditor (Kreditor, Naziv, ZiroRacun) VALUES ('K1', 'Štedionica Žabljak', '520-2-22')");
    // The loan stands after its first instalment: 1000 less 45.50 leaves 954.50, and the second
    // instalment below brings it to 909.
    c.execute("INSERT INTO Kredit (Kredit, Kreditor, Radnik, Iznos, Tip, Opis, Ostatak, Rata, Zatvoren, Arhiva, "
              "PozivNaBrojZaduzenja) VALUES (1, 'K1', '0002', 1000, '1', 'Kredit', 954.5, 45.5, 0, 0, '77-123')");
    c.execute("INSERT INTO Rate (Kredit, Rata, Mesec, Iznos, Ostatak, Obracun, Arhiva) VALUES (1, 2, '112024', 45.5, "
              "909, ?, 0)",
              {run});
    // The first instalment belongs to the closed run. It is there to be left out: reportsPrint()
    // fails if its balance of 954,50 turns up in the list of the open run.
    c.execute("INSERT INTO Rate (Kredit, Rata, Mesec, Iznos, Ostatak, Obracun, Arhiva) VALUES (1, 1, '102024', 45.5, "
              "954.5, ?, 0)",
              {test::PayrollFixture::closedRun});
}

// The run's lines as the test reads them, apart from the program.
QList<Linija> linije(db::Connection &c, int run)
{
    // Opened with the test's own SQL, read-only, so the expected amounts do not come from the
    // queries or the recordsets that are being checked.
    auto rs = db::Recordset::create();
    rs->open(QStringLiteral("SELECT o.Radnik, r.Prezime, r.Ime, r.Banka, r.Partija, r.JMBG, o.Rj, o.Status, o.Bruto, "
                            "o.Neto, o.Porez, o.Doprinosi, o.Sindikat, o.Obustave, o.Osiguranje, o.TopliObrok, "
                            "o.BrutoTopliObrok, o.NetoPutniTroskovi, o.BrutoPutniTroskovi, o.UplacenPorez "
                            "FROM Obracun o JOIN Radnik r ON r.Radnik = o.Radnik WHERE o.Broj = ? ORDER BY o.Radnik"),
             &c, db::LockType::ReadOnly, {run});
    QList<Linija> out;
    for (; !rs->eof(); rs->moveNext()) {
        // A new Linija for each row, so nothing carries over from the row before.
        Linija l;
        auto v = [&](const char *n) { return rs->value(QLatin1String(n)); };
        l.radnik = v("Radnik").toString();
        // Surname first, the order in which the reports print a worker; the checks look for this
        // text as a whole.
        l.ime = v("Prezime").toString() + QLatin1Char(' ') + v("Ime").toString();
        l.banka = v("Banka").toString();
        l.partija = v("Partija").toString();
        l.jmbg = v("JMBG").toString();
        l.rj = v("Rj").toString();
        l.status = int(v("Status").toInt());
        l.bruto = v("Bruto").toMoney();
        l.neto = v("Neto").toMoney();
        l.porez = v("Porez").toMoney();
        l.doprinosi = v("Doprinosi").toMoney();
        l.sindikat = v("Sindikat").toMoney();
        l.obustave = v("Obustave").toMoney();
        l.osiguranje = v("Osiguranje").toMoney();
        l.topli = v("TopliObrok").toMoney();
        l.topliBruto = v("BrutoTopliObrok").toMoney();
        l.putni = v("NetoPutniTroskovi").toMoney();
        l.putniBruto = v("BrutoPutniTroskovi").toMoney();
        l.uplacen = v("UplacenPorez").toMoney();
        out << l;
    }
    return out;
}

// Writes a bound condition as one line of text, so that column, operator, value and parameter name
// are compared together: Broj, =, 2 and Broj give "Broj = 2 :Broj". Several conditions are joined
// with " and "; an empty list gives an empty string, which is what the rows printed from the grid
// expect.
QString opisFiltera(const QList<mainwin::UslovIzvestaja> &f)
{
    QStringList d;
    for (const auto &u : f)
        d << u.kolona + QLatin1Char(' ') + u.op + QLatin1Char(' ') + u.vrednost.toString() + QStringLiteral(" :")
                 + u.parametar;
    return d.join(QStringLiteral(" and "));
}

// Worker codes in the order of the recordset, so a comparison checks the sorting as well as the
// selection. A null recordset gives the same empty list as one without rows.
QStringList radniciUpita(const db::RecordsetPtr &rs)
{
    QStringList out;
    if (!rs)
        return out;
    // The codes are read through a clone, started from its first row, and not by moving the
    // recordset that was handed over with the recorded call.
    auto c = rs->clone();
    for (c->moveFirst(); !c->eof(); c->moveNext())
        out << c->value(QStringLiteral("Radnik")).toString();
    return out;
}

} // namespace

// Each case opens a fresh database and main window with otvori(), sets off a command, and looks at
// the calls that the recorder put in m_pozivi. The cases that need the printed text pass such a
// call on to uPdf(). The range dialog and the questions are answered by handlers and scripts that
// must be in place before the command runs.
class TstReportsMenu : public QObject {
    Q_OBJECT
private:
    // One folder for the whole run of the test: it holds the report definitions copied by
    // initTestCase() and serves as the program's data path in every case.
    QTemporaryDir m_data;
    std::unique_ptr<test::TestDb> m_db;
    // Declared after m_db, so it is also destroyed before it; the window's recordsets are open on
    // that database's connection.
    std::unique_ptr<mainwin::FrmMain> m_w;
    // The report calls in the order they were made. init() empties it, and a case that starts over
    // within itself has to clear it too.
    QList<PozivIzvestaja> m_pozivi;

    // Builds the database with the added data and loads the main window on it. It returns false
    // when the fixture gives no database for the engine; m_w is then not set, so the caller has to
    // return at once.
    bool otvori(test::Engine engine)
    {
        m_db = test::PayrollFixture::create(engine);
        if (!m_db)
            return false;
        // The data goes in before the window is loaded, so that its grid already reads the added
        // dues, deductions and allowances.
        dopuniPodatke(m_db->conn());
        test::postaviPlateKonekciju(*m_db, test::StanjeJezgra::Zadrzi);
        DialogScript::start();
        DialogScript::answer(core::Odgovor::No, 5);   // statutory rate changes, when offered: No
        m_w = std::make_unique<mainwin::FrmMain>();
        m_w->ucitaj();
        // Started again after loading, so that answers left over from the five do not reach the
        // question of a case. The Yes of the payroll list by unit would otherwise come after an
        // unused No.
        DialogScript::start();
        return true;
    }

    // Item i of the lists submenu, as the operator clicks it.
    QAction *spis(int i) const { return m_w->findChild<QAction *>(QStringLiteral("mnuSpis%1").arg(i)); }

    // Drives the payslip range dialog: from, to, unit (cancel when `od` is null).
    void opseg(const QString &od, const QString &doR, const QString &rj)
    {
        // The handler runs only when the dialog opens, after opseg() has returned, so it keeps
        // copies of the three texts. It stays in force for later dialogs until another handler or
        // registry::resetState() replaces it.
        registry::state().modalno = [=](QDialog &d) {
            auto *o = qobject_cast<registry::FrmOdDoRadnik *>(&d);
            QVERIFY(o);
            QCOMPARE(o->windowTitle(), QStringLiteral("Izaberite opseg radnika"));
            QCOMPARE(o->txtOd()->text(), QStringLiteral("0000"));
            QCOMPARE(o->txtDo()->text(), QStringLiteral("9999"));
            // Null, and not merely empty, means cancel. That leaves an empty but non-null text
            // free to be typed as a bound, and an empty unit in rj does not cancel.
            if (od.isNull()) {
                o->ponisti();
                return;
            }
            o->txtOd()->setText(od);
            o->txtDo()->setText(doR);
            o->txtRj()->setText(rj);
            o->uRedu();
        };
    }

    // Runs a recorded call through a real report window to a PDF; its text.
    QString uPdf(const PozivIzvestaja &p) { return test::pozivUPdf(m_data.path(), p); }

    // Sends each report call of the main window into m_pozivi. The recorder is global and holds
    // this object, so cleanup() takes it away again.
    void snimaj()
    {
        mainwin::snimacIzvestaja() = [this](const PozivIzvestaja &p) { m_pozivi << p; };
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Copied under the name that init() puts in FajlIzvestaja, into the folder it sets as the
        // data path.
        QVERIFY(QFile::copy(QStringLiteral(KOVRA_REPORTS_XML), m_data.filePath(QStringLiteral("DevavUVA.xml"))));
    }

    // Puts the global state back first and only then sets what the cases rely on; a reset placed
    // later would wipe the path, the report file and the employer's data.
    void init()
    {
        core::resetState();
        core::resetujOpcije();
        registry::resetState();
        reports::resetState();
        // Says that there is a printer, so that the outcome does not depend on the machine the
        // test runs on.
        reports::state().imaStampaca = [] { return true; };
        mainwin::resetujTekuciObracun();
        core::state().PutanjaPodataka = m_data.path();
        // The settings must start empty: dispatch() checks that the first click on a list writes
        // the default payslip, and payslipQuery() leaves another payslip there, which would change
        // what item 4 prints in later cases.
        QFile::remove(core::fajlPodesavanja());
        QDir(kovra::paths::mapPath(QStringLiteral("c:\\vudiri"))).removeRecursively();   // no edition setting left over
        core::state().FajlIzvestaja = QStringLiteral("DevavUVA.xml");
        core::state().ImePrograma = QStringLiteral("Kovra");
        // The name has letters outside Latin-1, and reportsPrint() looks for it in the letterhead,
        // so a wrong encoding on the way to the PDF is noticed.
        core::poslodavac().FirmaNaziv = QStringLiteral("Građevinar Đurović d.o.o.");
        core::poslodavac().FirmaAdresa = QStringLiteral("Njegoševa 12, Podgorica");
        core::poslodavac().FirmaPIB = QStringLiteral("02000001");
        m_pozivi.clear();
        snimaj();
    }

    // The order matters: the recorder goes first, then the window with its open recordsets, then
    // the global state, and the database they were working on last.
    void cleanup()
    {
        mainwin::snimacIzvestaja() = nullptr;
        m_w.reset();
        DialogScript::stop();
        registry::resetState();
        core::resetState();
        m_db.reset();
    }

    // Item -> report, title, condition, rows and bound values.
    void dispatch_data();
    void dispatch();
    void payslipQuery_data() { test::addEngineRows(); }
    void payslipQuery();
    void guards();
    void oldLayout_data();
    void oldLayout();
    void reportsPrint_data();
    void reportsPrint();
    void bankExport_data() { test::addEngineRows(); }
    void bankExport();
    void opd2_data() { test::addEngineRows(); }
    void opd2();
    void cyrillic();
    void gridFilter();
};

void TstReportsMenu::dispatch_data()
{
    QTest::addColumn<QString>("meni");       // spis, izv, stampa
    QTest::addColumn<int>("indeks");
    QTest::addColumn<QString>("program");
    // 0 means that no question is expected; any other value is queued as the answer before the
    // click, and the text of the question is then checked.
    QTest::addColumn<int>("odgovor");        // the question of the payroll list
    QTest::addColumn<QString>("izvestaj");
    QTest::addColumn<QString>("naslov");
    QTest::addColumn<QString>("uslov");
    QTest::addColumn<int>("podaci");
    // The bound condition as opisFiltera() writes it, empty for rows taken from the grid or from
    // the payslip query.
    QTest::addColumn<QString>("filter");

    const QString mesec = QStringLiteral("za mjesec novembar 2024 godine");
    const QString broj = QStringLiteral("Broj = 2 :Broj");
    const int svoji = int(Podaci::Svoji), grid = int(Podaci::Grid), upit = int(Podaci::Upit);
    const QString kovra = QStringLiteral("Kovra"), klijent = QStringLiteral("DavodEda");
    const QString zarada = QStringLiteral("Obračun zarade");
    // Titles and report names are decoded as UTF-8 because some have letters such as č and ć; the
    // menu names are plain ASCII.
    auto red = [&](const char *ime, const char *meni, int i, const QString &program, int odgovor, const char *izv,
                   const char *naslov, const QString &uslov, int podaci, const QString &filter) {
        QTest::newRow(ime) << QString::fromLatin1(meni) << i << program << odgovor << QString::fromUtf8(izv)
                           << QString::fromUtf8(naslov) << uslov << podaci << filter;
    };
    // Item 0 leads to two reports: Yes prints the list grouped by unit, No the plain one. Title,
    // period and condition are the same, so the report name alone tells them apart.
    red("platni spisak po RJ", "spis", 0, kovra, core::Odgovor::Yes, "PlatniSpisakRJ", "Platni spisak", mesec, svoji, broj);
    red("platni spisak", "spis", 0, kovra, core::Odgovor::No, "PlatniSpisak", "Platni spisak", mesec, svoji, broj);
    red("topli obrok", "spis", 1, kovra, 0, "SpisakTopliObrok", "Spisak radnika za isplatu toplog obroka", mesec, grid, {});
    red("banka", "spis", 2, kovra, 0, "SpisakBanke", "Spisak radnika za banku", mesec, svoji, broj);
    red("banka putni", "spis", 3, kovra, 0, "SpisakBankePrevoz", "Spisak radnika za banku (putni troškovi)", mesec, svoji,
        broj);
    red("listici", "spis", 4, kovra, 0, "Listic", "Obračun zarade", mesec, grid, {});
    // The client edition differs in two ways for the same item: another layout, and rows from a
    // query over the chosen range of workers in place of the grid's recordset.
    red("listici klijent", "spis", 4, klijent, 0, "Listic2", "Obračun zarade", mesec, upit, {});
    red("skraceni", "spis", 5, kovra, 0, "Listic1", "Obračun zarade", mesec, grid, {});
    red("skraceni klijent", "spis", 5, klijent, 0, "Listic2A4", "Obračun zarade", mesec, upit, {});
    red("sindikat", "spis", 6, kovra, 0, "SpisakSindikat", "Spisak radnika za sindikalnu članarinu", mesec, grid, {});
    red("putni", "spis", 7, kovra, 0, "SpisakPrevoz", "Spisak radnika za putne troskove", mesec, svoji, broj);
    // The loan list filters on the column Obracun and not Broj, while its parameter keeps the name
    // Broj.
    red("krediti", "spis", 8, kovra, 0, "SpisakKredit", "Spisak radnika za kredit", mesec, svoji,
        QStringLiteral("Obracun = 2 :Broj"));
    red("nerezidenti", "spis", 9, kovra, 0, "SpisakNerezidenti", "Spisak nerezidentnih radnika", mesec, svoji, broj);
    red("osiguranje", "spis", 10, kovra, 0, "SpisakOsiguranje", "Spisak radnika za osiguranje", mesec, grid, {});
    // Item 11 is passed over here because it opens a list in a dialog and makes no report call;
    // bankExport() covers it.
    red("stari", "spis", 12, kovra, 0, "Listic", "Obračun zarade", mesec, grid, {});
    red("stari klijent", "spis", 12, klijent, 0, "Listic21", "Obračun zarade", mesec, upit, {});
    red("staz klijent", "spis", 13, klijent, 0, "Listic2Staz", "Obračun zarade", mesec, upit, {});
    red("2020 klijent", "spis", 14, klijent, 0, "Listic2020", "Obračun zarade", mesec, upit, {});
    red("2019", "spis", 15, kovra, 0, "Listic", "Obračun zarade", mesec, grid, {});
    red("2019 klijent", "spis", 15, klijent, 0, "Listic2MavStari", "Obračun zarade", mesec, upit, {});
    // The edition is the program file's exact name.
    red("velika slova nisu klijent", "spis", 13, QStringLiteral("DAVODEDA"), 0, "Listic", "Obračun zarade", mesec, grid, {});
    // The machine's local setting decides over the name ("program@setting").
    red("podesavanje klijent", "spis", 4, QStringLiteral("Kovra@klijent"), 0, "Listic2", "Obračun zarade", mesec, upit, {});
    // The setting works in the other direction too: a client program name with the standard
    // setting prints the standard payslip from the grid.
    red("podesavanje standard", "spis", 4, QStringLiteral("DavodEda@standard"), 0, "Listic", "Obračun zarade", mesec, grid,
        {});
    red("IPPO", "izv", 15, kovra, 0, "IPPO1", "Izvestaj o plaćanju poreza po odbitku za poreskog obveznika", {}, svoji, broj);
    red("putni porez", "izv", 17, kovra, 0, "SpisakPrevozPorez", "Obračun poreza na putni troškove", {}, svoji, broj);
    red("stampa", "stampa", 0, kovra, 0, "Obracun", "Obracun plata za novembar 2024 godine", {}, svoji, broj);
    Q_UNUSED(zarada);
}

void TstReportsMenu::dispatch()
{
    QFETCH(QString, meni);
    QFETCH(int, indeks);
    QFETCH(QString, program);
    QFETCH(int, odgovor);
    QFETCH(QString, izvestaj);
    QFETCH(QString, naslov);
    QFETCH(QString, uslov);
    QFETCH(int, podaci);
    QFETCH(QString, filter);
    if (!otvori(test::Engine::Sqlite))
        return;
    // The part after "@" is taken before program is cut down to the part in front of it.
    // "Kovra@klijent" gives the setting "klijent" and the name "Kovra"; without an "@" the setting
    // is empty and none is written.
    const QString izdanje = program.section(QLatin1Char('@'), 1);
    program = program.section(QLatin1Char('@'), 0, 0);
    if (!izdanje.isEmpty()) {
        QVERIFY(QDir().mkpath(kovra::paths::mapPath(QStringLiteral("c:\\vudiri"))));   // the machine's settings folder
        QCOMPARE(core::LokalniIni(QStringLiteral("WRITE"), core::SekcijaIzdanja, core::KljucIzdanja, kovra::Value(izdanje)),
                 QString());
    }
    // Set once the window is loaded: the edition is expected to take effect at the click, not when
    // the window opens.
    core::state().ImePrograma = program;
    // The whole range, for the items that ask for one; for the others the handler is simply not
    // called.
    opseg(QStringLiteral("0000"), QStringLiteral("9999"), {});
    if (odgovor)
        DialogScript::answer(odgovor);
    if (meni == QLatin1String("spis")) {
        QVERIFY(spis(indeks));
        QVERIFY(spis(indeks)->isEnabled());
        spis(indeks)->trigger();
    } else if (meni == QLatin1String("izv")) {
        // The commands of this menu are found by their caption, not by number. The data has just
        // 15 and 17, so whatever is not 15 stands for the travel tax.
        const QString naziv = indeks == 15 ? QStringLiteral("IPPO obrazac") : QStringLiteral("Obračun poreza/ putni troškovi");
        QVERIFY(m_w->meni(naziv)->isEnabled());
        m_w->meni(naziv)->trigger();
    } else {
        QVERIFY(m_w->dugme(QStringLiteral("cmdStampa"))->isEnabled());
        m_w->dugme(QStringLiteral("cmdStampa"))->click();
    }
    // One click, one report: a second call would be as wrong as none.
    QCOMPARE(m_pozivi.size(), 1);
    const PozivIzvestaja &p = m_pozivi.first();
    QCOMPARE(p.izvestaj, izvestaj);
    QCOMPARE(p.naslov, naslov);
    QCOMPARE(p.uslov, uslov);
    QCOMPARE(int(p.podaci), podaci);
    QCOMPARE(opisFiltera(p.filter), filter);
    QVERIFY(!p.ekran);
    // Compared as pointers: the report must be given the very recordset the grid shows, so that
    // the grid's filter holds for the print as well.
    if (p.podaci == Podaci::Grid)
        QCOMPARE(p.rs.get(), m_w->rsStavke.get());
    // Unit 001 has workers 0001 and 0004, unit 002 has 0002 and 0003. Sorted by worker alone, 0004
    // would come last.
    if (p.podaci == Podaci::Upit)   // by unit, then worker
        QCOMPARE(radniciUpita(p.rs), QStringList({"0001", "0004", "0002", "0003"}));
    if (odgovor) {
        QCOMPARE(DialogScript::last().prompt, QStringLiteral("Platni spisak po radnim jedinicama"));
    }
    // The first click writes the default payslip of the client edition.
    QCOMPARE(core::IniPodesavanje(QStringLiteral("GET"), QStringLiteral("Report"), QStringLiteral("Listic")),
             meni == QLatin1String("spis") ? QStringLiteral("Listic2") : QString());
}

void TstReportsMenu::payslipQuery()
{
    QFETCH(test::Engine, engine);
    if (!otvori(engine))
        return;
    // The standard edition prints the grid, so the query and its range are tried under the
    // client's name.
    core::state().ImePrograma = QStringLiteral("DavodEda");
    // A range, both ends included, compared as text.
    opseg(QStringLiteral("0002"), QStringLiteral("0003"), {});
    spis(4)->trigger();
    QCOMPARE(m_pozivi.size(), 1);
    QCOMPARE(radniciUpita(m_pozivi.last().rs), QStringList({"0002", "0003"}));
    // A unit replaces the range; a quote typed in stays a value.
    opseg(QStringLiteral("0001"), QStringLiteral("0001"), QStringLiteral("002"));
    // The range typed was 0001 to 0001, yet both workers of unit 002 come back and 0001 does not:
    // with a unit given, the bounds no longer count.
    spis(13)->trigger();
    QCOMPARE(radniciUpita(m_pozivi.last().rs), QStringList({"0002", "0003"}));
    opseg(QStringLiteral("0000"), QStringLiteral("9999"), QStringLiteral("x' OR '1'='1"));
    spis(14)->trigger();
    QCOMPARE(m_pozivi.size(), 3);
    QCOMPARE(radniciUpita(m_pozivi.last().rs), QStringList());
    // The query's columns: the header's period and the lines' own.
    auto rs = m_pozivi.first().rs;
    // This is the first recorded call, the range 0002 to 0003, so its first row is worker 0002.
    rs->moveFirst();
    QCOMPARE(rs->value(QStringLiteral("ImeRadnika")).toString(), QStringLiteral("Vuković Ana"));
    QCOMPARE(rs->value(QStringLiteral("Naziv")).toString(), QStringLiteral("Proizvodnja"));
    QCOMPARE(rs->value(QStringLiteral("Mesec")).toString(), QStringLiteral("11"));
    QCOMPARE(rs->value(QStringLiteral("DoDatuma")).toDate(), QDate(2024, 11, 30));
    QCOMPARE(rs->value(QStringLiteral("Bruto")).toMoney(), Money::fromUnits(800));
    // The client flag forces one layout for every payslip item.
    core::opcije().bMelivantProp = true;
    opseg(QStringLiteral("0000"), QStringLiteral("9999"), {});
    spis(15)->trigger();
    // Without the flag this item gives Listic2MavStari, as dispatch_data() has it.
    QCOMPARE(m_pozivi.last().izvestaj, QStringLiteral("Listic2A"));
    // Another main payslip in the settings: only item 4 follows it.
    core::opcije().bMelivantProp = false;
    core::IniPodesavanje(QStringLiteral("WRITE"), QStringLiteral("Report"), QStringLiteral("Listic"), Value(QStringLiteral("Listic2020")));
    spis(4)->trigger();
    QCOMPARE(m_pozivi.last().izvestaj, QStringLiteral("Listic2020"));
    spis(12)->trigger();
    QCOMPARE(m_pozivi.last().izvestaj, QStringLiteral("Listic21"));
    // Cancelled: nothing printed.
    const int n = m_pozivi.size();
    // A null first bound makes the handler cancel the dialog, and the number of calls must stay as
    // it was.
    opseg(QString(), QString(), QString());
    spis(4)->trigger();
    QCOMPARE(m_pozivi.size(), n);
}

void TstReportsMenu::guards()
{
    // A database without payroll runs, so the commands meet the state in which there is nothing to
    // print. otvori() is not used, since it would add data to a run.
    auto db = test::PayrollFixture::createBlank(test::Engine::Sqlite);
    QVERIFY(db);
    // Kept in the member, so that cleanup() releases it after the window, as in the other cases.
    m_db = std::move(db);
    test::postaviPlateKonekciju(*m_db, test::StanjeJezgra::Zadrzi);
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 3);
    DialogScript::answer(core::Odgovor::No, 5);
    m_w = std::make_unique<mainwin::FrmMain>();
    m_w->ucitaj();
    // The records start from nothing here, so that the last check can show that the three handlers
    // opened no dialog and wrote only to the status panel.
    DialogScript::start();
    // The items follow the run state: disabled without runs; the handlers still guard.
    QVERIFY(!qobject_cast<QMenu *>(spis(0)->parent())->menuAction()->isEnabled());
    QVERIFY(!m_w->meni(QStringLiteral("IPPO obrazac"))->isEnabled());
    QVERIFY(!m_w->dugme(QStringLiteral("cmdStampa"))->isEnabled());
    // The handlers are called directly because a disabled item or button does not react to a
    // click. Each leaves its own message, so the text also shows which guard stopped it.
    mainwin::mnuSpis(*m_w, 2);
    QCOMPARE(m_w->StatusPanel()->text(), QStringLiteral("Nemate podatke za izvestaje jer je tabela obracuna prazna"));
    mainwin::mnuIzv(*m_w, 15);
    QCOMPARE(m_w->StatusPanel()->text(), QStringLiteral("Nemate uradjenih obracuna pa izvestaji nisu dostupni"));
    mainwin::cmdStampa(*m_w);
    QCOMPARE(m_w->StatusPanel()->text(), QStringLiteral("Prvo unesite obracun!!!"));
    QVERIFY(m_pozivi.isEmpty());
    QCOMPARE(DialogScript::records().size(), 0);
}

void TstReportsMenu::oldLayout_data()
{
    QTest::addColumn<QString>("godina");
    QTest::addColumn<QString>("mesec");
    QTest::addColumn<bool>("stari");
    QTest::newRow("2004-06") << "2004" << "06" << true;
    QTest::newRow("2004-07") << "2004" << "07" << false;
    QTest::newRow("2004-12") << "2004" << "12" << false;
    // The month would pass here, so this row shows that the year is a condition of its own;
    // 2004-07 shows the same for the month.
    QTest::newRow("2005-01") << "2005" << "01" << false;
    // The month is tested on its own: September is past June in any year.
    QTest::newRow("2003-09") << "2003" << "09" << false;
    QTest::newRow("2003-02") << "2003" << "02" << true;
    QTest::newRow("1999-12") << "1999" << "12" << false;
    QTest::newRow("1999-06") << "1999" << "06" << true;
}

void TstReportsMenu::oldLayout()
{
    QFETCH(QString, godina);
    QFETCH(QString, mesec);
    QFETCH(bool, stari);
    // The rule is tried by itself first, then through the button, so a failure tells whether the
    // rule or its use is wrong.
    QCOMPARE(mainwin::stariIzgledObracuna(godina, mesec), stari);
    if (!otvori(test::Engine::Sqlite))
        return;
    m_db->conn().execute("UPDATE Obracun0 SET UGodini = ?, UMesecu = ? WHERE Broj = 2", {godina, mesec});
    // The header is changed behind the window's back, so its recordset has to be read again and
    // then put back on the last run, number 2, whose period was changed.
    m_w->rs0->requery();
    m_w->rs0->moveLast();
    m_w->dugme(QStringLiteral("cmdStampa"))->click();
    QCOMPARE(m_pozivi.size(), 1);
    QCOMPARE(m_pozivi.first().izvestaj, stari ? QStringLiteral("ObracunSt") : QStringLiteral("Obracun"));
    // The two layouts also take their rows differently: the old one is given the grid's lines, the
    // new one runs its own query.
    QCOMPARE(int(m_pozivi.first().podaci), int(stari ? Podaci::Grid : Podaci::Svoji));
}

void TstReportsMenu::reportsPrint_data()
{
    QTest::addColumn<test::Engine>("engine");
    QTest::addColumn<QString>("meni");
    QTest::addColumn<int>("indeks");
    QTest::addColumn<QString>("program");
    for (const auto &[ime, e] : {std::pair{"sqlite", test::Engine::Sqlite}, std::pair{"pg", test::Engine::Postgres}}) {
        // Some values are signals to reportsPrint() and not real items: index -100 is item 0 with
        // the answer No, 2003 is the print button with the run moved to February 2003, and a "+"
        // after the program name switches on the client flag. The engine's name in front keeps the
        // row names distinct.
        auto red = [&](const char *naziv, const char *meni, int i, const char *program = "Kovra") {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(ime), QLatin1String(naziv))))
                << e << QString::fromLatin1(meni) << i << QString::fromLatin1(program);
        };
        red("PlatniSpisakRJ", "spis", 0);
        red("PlatniSpisak", "spis", -100);
        red("SpisakTopliObrok", "spis", 1);
        red("SpisakBanke", "spis", 2);
        red("SpisakBankePrevoz", "spis", 3);
        red("SpisakSindikat", "spis", 6);
        red("SpisakPrevoz", "spis", 7);
        red("SpisakKredit", "spis", 8);
        red("SpisakNerezidenti", "spis", 9);
        red("SpisakOsiguranje", "spis", 10);
        red("IPPO1", "izv", 15);
        red("SpisakPrevozPorez", "izv", 17);
        red("Listic", "spis", 4);
        red("Listic1", "spis", 5);
        red("Listic2", "spis", 4, "DavodEda");
        red("Listic2A4", "spis", 5, "DavodEda");
        red("Listic21", "spis", 12, "DavodEda");
        red("Listic2Staz", "spis", 13, "DavodEda");
        red("Listic2020", "spis", 14, "DavodEda");
        red("Listic2MavStari", "spis", 15, "DavodEda");
        red("Listic2A", "spis", 4, "DavodEda+");
        red("Obracun", "stampa", 0);
        red("ObracunSt", "stampa", 2003);
    }
}

void TstReportsMenu::reportsPrint()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, meni);
    QFETCH(int, indeks);
    QFETCH(QString, program);
    if (!otvori(engine))
        return;
    // The "+" has to be looked for before the next line removes it, since remove() changes program
    // in place.
    core::opcije().bMelivantProp = program.endsWith(QLatin1Char('+'));
    core::state().ImePrograma = program.remove(QLatin1Char('+'));
    opseg(QStringLiteral("0000"), QStringLiteral("9999"), {});
    if (meni == QLatin1String("stampa") && indeks == 2003) {
        // Paid in February 2003: the old layout on the grid's lines.
        m_db->conn().execute("UPDATE Obracun0 SET UGodini = '2003', UMesecu = '02' WHERE Broj = 2");
        m_w->rs0->requery();
        m_w->rs0->moveLast();
    }
    if (meni == QLatin1String("spis") && indeks == 0)
        DialogScript::answer(core::Odgovor::Yes);
    // This stands after the test for index 0, so that the plain list queues only No. Turned into 0
    // any earlier, the row would get a Yes first and print the list by unit.
    if (indeks == -100) {
        DialogScript::answer(core::Odgovor::No);
        indeks = 0;
    }
    // The handlers are called without the menu, as the way from item to handler is the business of
    // dispatch(); here the printed page counts.
    if (meni == QLatin1String("spis"))
        mainwin::mnuSpis(*m_w, indeks);
    else if (meni == QLatin1String("izv"))
        mainwin::mnuIzv(*m_w, indeks);
    else
        mainwin::cmdStampa(*m_w);
    QCOMPARE(m_pozivi.size(), 1);
    const PozivIzvestaja p = m_pozivi.first();
    const QString t = uPdf(p);
    QVERIFY2(!t.isEmpty(), qPrintable(p.izvestaj));
    // Line breaks and runs of spaces become single spaces, so that a phrase can be found across
    // the columns of the page. The text as read is kept in t for the failure messages.
    const QString tekst = t.simplified();
    // Letterhead, title, period, page numbers.
    QVERIFY2(tekst.contains(QStringLiteral("Građevinar Đurović d.o.o.")), qPrintable(t));
    // All the payslip layouts, and only they, have names that begin this way; they are checked
    // slip by slip and the lists by rows and totals.
    const bool listic = p.izvestaj.startsWith(QLatin1String("Listic"));
    // Two payslips to a page; one to a page for the A4 layout.
    const int strana = p.izvestaj == QLatin1String("Listic2A4") ? 4 : listic ? 2 : 1;
    QVERIFY2(tekst.contains(QStringLiteral("Strana %1 od %1").arg(strana)), qPrintable(t));
    // Together with the line before, this fixes the page count from both sides: four workers at
    // two slips a page must give "Strana 2 od 2" and no third page.
    QVERIFY2(!tekst.contains(QStringLiteral("Strana %1 od").arg(strana + 1)), qPrintable(t));
    if (!p.uslov.isEmpty())
        QVERIFY2(tekst.contains(p.uslov), qPrintable(t));

    const QList<Linija> sve = linije(m_db->conn(), test::PayrollFixture::openRun);
    // Which lines each report lists, and the amounts it prints and totals.
    std::function<bool(const Linija &)> ima = [](const Linija &) { return true; };
    // The amounts are held as functions of a line, so one loop can check each row and another can
    // add up the same columns for the totals. ima, above, says which lines belong on the list at
    // all.
    QList<std::function<Money(const Linija &)>> iznosi;
    const QString r = p.izvestaj;
    if (listic) {
        // Every worker's slip: gross, net and the amount paid out.
        for (const Linija &l : sve) {
            QVERIFY2(tekst.contains(l.radnik + QStringLiteral(" - ") + l.ime), qPrintable(l.ime + QStringLiteral(" in ") + t));
            for (const Money m : {l.bruto, l.neto, l.zaIsplatu(), l.porez})
                QVERIFY2(tekst.contains(iznos(m)), qPrintable(iznos(m) + QStringLiteral(" missing in ") + t));
        }
        // Counts the slips: a worker printed twice or left out changes the number even when each
        // text looked for above was found.
        QCOMPARE(tekst.count(QStringLiteral("ZA ISPLATU")), sve.size());
        if (p.podaci == Podaci::Upit && r != QLatin1String("Listic2A4"))
            QVERIFY2(tekst.contains(QStringLiteral("01.11.2024 - 30.11.2024")), qPrintable(t));
        if (p.podaci == Podaci::Upit)
            QVERIFY2(tekst.contains(QStringLiteral("1503990215022")) && tekst.contains(QStringLiteral("Proizvodnja")), qPrintable(t));
        // The older layout shows every employee contribution, even a zero one.
        QCOMPARE(tekst.contains(QStringLiteral("Doprinos za zdravstveno osiguranje")), r == QLatin1String("Listic21")
                                                                                          || r == QLatin1String("Listic2MavStari"));
        QCOMPARE(tekst.contains(QStringLiteral("minuli rad")), r == QLatin1String("Listic2Staz"));
        // The payslips have no totals line, so the checks below do not apply to them.
        return;
    }
    if (r == QLatin1String("Obracun") || r == QLatin1String("ObracunSt")) {
        iznosi = {[](const Linija &l) { return l.bruto; }, [](const Linija &l) { return l.neto; },
                  [](const Linija &l) { return l.porez; }};
    } else if (r == QLatin1String("PlatniSpisak") || r == QLatin1String("PlatniSpisakRJ")) {
        iznosi = {[](const Linija &l) { return l.bruto; }, [](const Linija &l) { return l.porez; },
                  [](const Linija &l) { return l.neto; }, [](const Linija &l) { return l.zaIsplatu(); },
                  [](const Linija &l) { return l.sindikat; }};
    } else if (r == QLatin1String("SpisakTopliObrok")) {
        // Either amount is enough to put a worker on the list. In this run that is 0001 with 30
        // net and 41.25 gross.
        ima = [](const Linija &l) { return !l.topli.isZero() || !l.topliBruto.isZero(); };
        iznosi = {[](const Linija &l) { return l.topli; }, [](const Linija &l) { return l.topliBruto; }};
    } else if (r == QLatin1String("SpisakBanke")) {
        iznosi = {[](const Linija &l) { return l.zaIsplatu(); }};
    } else if (r == QLatin1String("SpisakBankePrevoz") || r == QLatin1String("SpisakPrevoz")
               || r == QLatin1String("SpisakPrevozPorez")) {
        ima = [](const Linija &l) { return !l.putni.isZero(); };
        iznosi = {[](const Linija &l) { return l.putni; }, [](const Linija &l) { return l.putniBruto; }};
        // The bank's travel list prints only the net amount, so the gross column is taken off the
        // pair it shares with the other two.
        if (r == QLatin1String("SpisakBankePrevoz"))
            iznosi.removeLast();
    } else if (r == QLatin1String("SpisakSindikat")) {
        ima = [](const Linija &l) { return !l.sindikat.isZero(); };
        iznosi = {[](const Linija &l) { return l.sindikat; }};
    } else if (r == QLatin1String("SpisakNerezidenti")) {
        ima = [](const Linija &l) { return l.status == 3; };
        iznosi = {[](const Linija &l) { return l.bruto; }, [](const Linija &l) { return l.neto; }};
    } else if (r == QLatin1String("SpisakOsiguranje")) {
        ima = [](const Linija &l) { return !l.osiguranje.isZero(); };
        iznosi = {[](const Linija &l) { return l.osiguranje; }};
    } else if (r == QLatin1String("IPPO1")) {
        // The third amount is the tax still due: tax less what has been paid. It differs from the
        // tax only for worker 0003, who has 12 paid.
        iznosi = {[](const Linija &l) { return l.bruto; }, [](const Linija &l) { return l.porez; },
                  [](const Linija &l) { return l.porez - l.uplacen; }};
    } else if (r == QLatin1String("SpisakKredit")) {
        // The instalment of this run only, not that of the closed run.
        QVERIFY2(tekst.contains(QStringLiteral("Štedionica Žabljak")), qPrintable(t));
        // The loan list comes from the instalments and not from the run's lines, so it is checked
        // against the figures entered by dopuniPodatke(): 909,00 left after this run's instalment,
        // and a total of 45,50 for one worker.
        QVERIFY2(tekst.contains(QStringLiteral("Vuković Ana")), qPrintable(t));
        QVERIFY2(tekst.contains(QStringLiteral("909,00")), qPrintable(t));
        QVERIFY2(!tekst.contains(QStringLiteral("954,50")), qPrintable(t));
        QVERIFY2(tekst.contains(QStringLiteral("UKUPNO (radnika: 1) 45,50")), qPrintable(t));
        return;
    }
    int broj = 0;
    for (const Linija &l : sve) {
        if (!ima(l)) {
            // A worker without the amount must not appear at all, not even in a row of zeros.
            QVERIFY2(!tekst.contains(l.ime), qPrintable(l.ime + QStringLiteral(" in ") + r));
            continue;
        }
        ++broj;
        QVERIFY2(tekst.contains(l.ime), qPrintable(l.ime + QStringLiteral(" missing in ") + r));
        for (const auto &fn : iznosi)
            QVERIFY2(tekst.contains(iznos(fn(l))), qPrintable(iznos(fn(l)) + QStringLiteral(" missing in ") + t));
    }
    // The totals line: every amount column that is summed, in its order.
    QVERIFY2(tekst.contains(QStringLiteral("UKUPNO (radnika: %1)").arg(broj)), qPrintable(t));
    for (const auto &fn : iznosi) {
        Money zbir;
        for (const Linija &l : sve)
            if (ima(l))
                zbir += fn(l);
        // The search for each total begins at the totals line. A sum that equals an amount in some
        // row, as with a list of one worker, would otherwise be found in the rows above.
        const int poz = tekst.indexOf(QStringLiteral("UKUPNO (radnika"));
        QVERIFY2(tekst.indexOf(iznos(zbir), poz) > 0, qPrintable(iznos(zbir) + QStringLiteral(" total missing in ") + t));
    }
    if (r == QLatin1String("PlatniSpisakRJ")) {
        QVERIFY2(tekst.contains(QStringLiteral("Radna jedinica: 001 Uprava")), qPrintable(t));
        QVERIFY2(tekst.contains(QStringLiteral("Radna jedinica: 002 Proizvodnja")), qPrintable(t));
        // The subtotal of unit 001 is added up apart from the grand total, over the amounts paid
        // out to its two workers.
        Money uprava;
        for (const Linija &l : sve)
            if (l.rj == QLatin1String("001"))
                uprava += l.zaIsplatu();
        QVERIFY2(tekst.contains(QStringLiteral("Ukupno Uprava (radnika: 2)")), qPrintable(t));
        QVERIFY2(tekst.contains(iznos(uprava)), qPrintable(t));
    }
    // The account number in the group heading is the one dopuniPodatke() gave to bank 510.
    if (r == QLatin1String("SpisakBanke"))
        QVERIFY2(tekst.contains(QStringLiteral("Banka: 510 Crnogorska komercijalna banka, račun 510-1-11")), qPrintable(t));
}

void TstReportsMenu::bankExport()
{
    QFETCH(test::Engine, engine);
    if (!otvori(engine))
        return;
    QStringList naslovi;
    QList<QStringList> redovi;
    // Stands in for the operator at the list's dialog: it notes the title, reads all rows into
    // text and closes the dialog. It works on local variables by reference, so it may be called
    // only while this case is running.
    registry::state().modalno = [&](QDialog &d) {
        auto *b = qobject_cast<registry::FrmBrows *>(&d);
        QVERIFY(b);
        naslovi << b->windowTitle();
        QStringList r;
        auto rs = b->browse();
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            r << rs->value(QStringLiteral("Radnik")).toString() + QLatin1Char('|')
                     + rs->value(QStringLiteral("Banka")).toString() + QLatin1Char('|')
                     + rs->value(QStringLiteral("BrojRacunaPrimaoca")).toString() + QLatin1Char('|')
                     + iznos(rs->value(QStringLiteral("Iznos")).toMoney()) + QLatin1Char('|')
                     + rs->value(QStringLiteral("NazivPrimaoca")).toString();
        redovi << r;
        d.reject();
    };
    const QList<Linija> sve = linije(m_db->conn(), test::PayrollFixture::openRun);
    // Builds the rows expected for a bank code from the run's lines, in order of worker. The
    // account is followed by a space, as the list itself puts one after the number, and the amount
    // is what is paid out.
    auto ocekivano = [&](const QString &banka, const QString &naziv) {
        QStringList r;
        for (const Linija &l : sve)
            if (l.banka == banka)
                r << l.radnik + QLatin1Char('|') + naziv + QLatin1Char('|') + l.partija + QLatin1Char(' ') + QLatin1Char('|')
                         + iznos(l.zaIsplatu()) + QLatin1Char('|') + l.ime;
        return r;
    };
    // The typed answer is queued before the click, because the question appears while the command
    // is running.
    DialogScript::text(QStringLiteral("510"));
    spis(11)->trigger();
    QCOMPARE(DialogScript::last().prompt, QStringLiteral("Unesite šifru banke za koju želite export spiska u Excel"));
    // A bank with no row of its own still lists its workers, with an empty bank name.
    DialogScript::text(QStringLiteral("599"));
    spis(11)->trigger();
    // Cancelled: the workers without a bank code.
    DialogScript::cancel();
    spis(11)->trigger();
    // Three clicks must open three lists with the same title, the one after the cancelled question
    // included.
    QCOMPARE(naslovi, QStringList(3, QStringLiteral("Spisak radnika za banku")));
    // The bank column is filled from the bank's own row: it shows "510" for a bank that has one
    // and nothing for 599, which has none.
    QCOMPARE(redovi.value(0), ocekivano(QStringLiteral("510"), QStringLiteral("510")));
    // The count is checked as well, since two empty lists would also compare as equal.
    QCOMPARE(redovi.value(0).size(), 2);
    QCOMPARE(redovi.value(1), ocekivano(QStringLiteral("599"), QString()));
    QCOMPARE(redovi.value(2), ocekivano(QString(), QString()));
    QCOMPARE(redovi.value(2).size(), 1);
    QVERIFY(m_pozivi.isEmpty());
}

void TstReportsMenu::opd2()
{
    QFETCH(test::Engine, engine);
    if (!otvori(engine))
        return;
    db::Connection &c = m_db->conn();
    // The returns of October and November: worker 0001 in both (in November
    // with a basis-97 item that adds no gross and carries his whole tax,
    // which his scaled item repeats), 0002 in November, 0003 outside the range.
    QList<int> zaglavlja;
    for (const char *mjesec : {"10", "11"}) {
        c.execute("INSERT INTO IOPDobr (Mjesec, Godina, Naziv) VALUES (?, '2024', 'Test')", {QString::fromLatin1(mjesec)});
        // The database gives out the header's number, so it is read back right after the insert,
        // while the new header still has the highest one.
        zaglavlja << int(c.scalar("SELECT MAX(ZaglavljeID) FROM IOPDobr").toInt());
    }
    // One row to be put into IOPPD. The amounts are doubles only to keep the table readable; they
    // are turned into Money when inserted.
    struct Stavka {
        int zaglavlje;
        const char *mjesec, *radnik, *ime;
        int osnov;
        double bruto, pio, nez, porez, prirez, neto, pnez, fond;
    };
    // Expected for 0001: gross 2 x 1000, contributions 2 x (100 + 5), tax 2 x 27, net 2 x 868 and
    // the last column 2 x (5 + 2). Had the basis-97 row been counted, gross would be 2050 and tax
    // 81.
    const Stavka stavke[] = {
        {zaglavlja[0], "10", "0001", "Petrović Marko", 1, 1000, 100, 5, 27, 2.7, 868, 5, 2},
        {zaglavlja[1], "11", "0001", "Petrović Marko", 1, 1000, 100, 5, 27, 2.7, 868, 5, 2},
        {zaglavlja[1], "11", "0001", "Petrović Marko", 97, 50, 0, 0, 27, 2.7, 50, 0, 0},
        {zaglavlja[1], "11", "0002", "Vuković Ana", 1, 800.55, 80.06, 4, 9.05, 0.91, 707.44, 4, 1.6},
        {zaglavlja[1], "11", "0003", "Novak Jan", 1, 1500, 150, 7.5, 102, 10.2, 1240.5, 7.5, 3},
    };
    for (const Stavka &st : stavke)
        c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, PIB, PrezimeIIme, Bruto, PIO, "
                  "Nezaposleni, Porez, Prirez, Neto, PNezaposleni, PFondRada) VALUES (?, '2024', ?, ?, ?, '1', ?, ?, ?, "
                  "?, ?, ?, ?, ?, ?)",
                  {st.zaglavlje, QString::fromLatin1(st.mjesec), QString::fromLatin1(st.radnik), st.osnov,
                   QString::fromUtf8(st.ime), Money::fromDouble(st.bruto), Money::fromDouble(st.pio),
                   Money::fromDouble(st.nez), Money::fromDouble(st.porez), Money::fromDouble(st.prirez),
                   Money::fromDouble(st.neto), Money::fromDouble(st.pnez), Money::fromDouble(st.fond)});
    // The dialog: the run's year and the grid's worker; the second bound typed.
    int dijalozi = 0;
    // The bound and the choice of button are copied into the handler, which runs after this
    // function has returned; the counter is shared, so that the case can tell whether a dialog
    // opened.
    auto dijalog = [&](const QString &doRadnika, bool ok) {
        registry::state().modalno = [&, doRadnika, ok](QDialog &d) {
            auto *o = qobject_cast<registry::FrmDialogRadnikOdDo *>(&d);
            QVERIFY(o);
            ++dijalozi;
            QCOMPARE(o->txtGodina->text(), QStringLiteral("2024"));
            QCOMPARE(o->txtSifraRadnika->text(), QStringLiteral("0001"));
            // Both bounds start at the grid's worker, so only the second is typed over, and the
            // first remains 0001 in each of the conditions below.
            QCOMPARE(o->txtSifraRadnika2->text(), QStringLiteral("0001"));
            o->txtSifraRadnika2->setText(doRadnika);
            ok ? o->ok() : o->ponisti();
        };
    };
    QAction *stavka = m_w->meni(QStringLiteral("&7. Obrazac OPD2"));
    QVERIFY(stavka->isEnabled());
    // Cancelled first: the dialog opens once and no report is called.
    dijalog(QStringLiteral("0002"), false);
    stavka->trigger();
    QCOMPARE(dijalozi, 1);
    QVERIFY(m_pozivi.isEmpty());
    dijalog(QStringLiteral("0002"), true);
    stavka->trigger();
    QCOMPARE(m_pozivi.size(), 1);
    QCOMPARE(m_pozivi.first().izvestaj, QStringLiteral("IOPPD-OPD2"));
    QCOMPARE(opisFiltera(m_pozivi.first().filter),
             QStringLiteral("Godina = 2024 :Godina and RadnikSifra >= 0001 :RadnikOd and RadnikSifra <= 0002 :RadnikDo"));
    QCOMPARE(int(m_pozivi.first().podaci), int(Podaci::Svoji));
    const QString t = uPdf(m_pozivi.first()).simplified();
    // A page per worker in the range, with the year's totals.
    QVERIFY2(t.contains(QStringLiteral("Strana 2 od 2")) && !t.contains(QStringLiteral("Strana 3")), qPrintable(t));
    QVERIFY2(t.contains(QStringLiteral("0001 - Petrović Marko")) && t.contains(QStringLiteral("0002 - Vuković Ana")), qPrintable(t));
    QVERIFY2(!t.contains(QStringLiteral("Novak")), qPrintable(t));
    QVERIFY2(t.contains(QStringLiteral("za 2024. godinu")), qPrintable(t));
    // 0001: gross without basis 97, the net likewise, the tax and surtax
    // once a month; 0002 as entered.
    QVERIFY2(t.contains(QStringLiteral("UKUPNO 2.000,00 210,00 54,00 5,40 1.736,00 14,00")), qPrintable(t));
    // The contributions are 80.06 + 4 and the last column is 4 + 1.6, so one November row is
    // enough to see which amounts are put together.
    QVERIFY2(t.contains(QStringLiteral("UKUPNO 800,55 84,06 9,05 0,91 707,44 5,60")), qPrintable(t));
    // Reversed bounds select nothing.
    m_pozivi.clear();
    dijalog(QStringLiteral("0000"), true);
    stavka->trigger();
    QCOMPARE(m_pozivi.size(), 1);
    // The call is still made with the bounds 0001 and 0000; that nothing is selected shows only
    // when it is rendered and no text comes out.
    QVERIFY(uPdf(m_pozivi.first()).isEmpty());
    // No line on the grid: the item says so and opens no dialog.
    m_w->rsStavke->moveLast();
    // One step past the last line leaves the grid's recordset without a current row, so there is
    // no worker to offer in the dialog.
    m_w->rsStavke->moveNext();
    dijalozi = 0;
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK);
    stavka->trigger();
    QCOMPARE(dijalozi, 0);
    QVERIFY(DialogScript::last().prompt.startsWith(QStringLiteral("Greska br. 3021")));
}

void TstReportsMenu::cyrillic()
{
    if (!otvori(test::Engine::Sqlite))
        return;
    DialogScript::answer(core::Odgovor::No);
    mainwin::mnuSpis(*m_w, 0);
    QCOMPARE(m_pozivi.size(), 1);
    // Switched on after the call has been recorded: the script of the letters is decided when the
    // report is rendered, not when it is called. It is switched off right after.
    reports::state().StampaCirilicom = true;
    const QString t = uPdf(m_pozivi.first()).simplified();
    reports::state().StampaCirilicom = false;
    // Fixed texts and the rows' names in Cyrillic; the amounts as they are.
    QVERIFY2(t.contains(QStringLiteral("Платни списак")), qPrintable(t));
    QVERIFY2(t.contains(QStringLiteral("Петровић Марко")), qPrintable(t));
    QVERIFY2(t.contains(QStringLiteral("Вуковић Ана")), qPrintable(t));
    QVERIFY2(t.contains(QStringLiteral("3.032,30")), qPrintable(t));
}

void TstReportsMenu::gridFilter()
{
    if (!otvori(test::Engine::Sqlite))
        return;
    // The lines the grid shows under its filter are the lines printed.
    m_w->rsStavke->setFilter(QStringLiteral("Rj = '002'"));
    // The full range, so that if workers are missing from the print it is the grid's filter that
    // left them out.
    opseg(QStringLiteral("0000"), QStringLiteral("9999"), {});
    mainwin::mnuSpis(*m_w, 4);
    QCOMPARE(m_pozivi.size(), 1);
    const QString t = uPdf(m_pozivi.first()).simplified();
    QVERIFY2(t.contains(QStringLiteral("0002 - Vuković Ana")) && t.contains(QStringLiteral("0003 - Novak Jan")), qPrintable(t));
    // The two workers of unit 001, who would be on the page if the filter were passed over.
    QVERIFY2(!t.contains(QStringLiteral("Petrović")) && !t.contains(QStringLiteral("Radović")), qPrintable(t));
    QVERIFY2(t.contains(QStringLiteral("Strana 1 od 1")), qPrintable(t));
    // The grid must still have its filter after printing, or the operator would come back to other
    // lines than before.
    QCOMPARE(m_w->rsStavke->filter(), QStringLiteral("Rj = '002'"));
}

QTEST_MAIN(TstReportsMenu)
#include "tst_reportsmenu.moc"
