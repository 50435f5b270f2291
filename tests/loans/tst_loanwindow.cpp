// The loan register driven as the operator would: the loans with the
// instalments, paid and remaining of the loan in focus; the filters; a new
// loan; the grid's rules for the number of instalments and the worker code;
// closing, archiving and the archive view; the instalment pass of the
// current run with its messages; the status report "KreditStanje" rendered
// to PDF. With KOVRA_SHOTS set, the PDF and pictures of the window are
// copied there to be looked at.

#include "PayrollFixture.h"
#include "Pregled.h"
#include "TestDb.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Dnevnik.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "loans/FrmKrediti.h"
#include "loans/ObracunRata.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"
#include "registry/RegistryState.h"
#include "reports/FrmIzvestaji.h"
#include "reports/FrmPrint.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace kovra;
using namespace kovra::test;
using loans::FrmKrediti;

namespace {

// The connection is looked up on each call and not kept, because closedWithDebtLeft puts another
// database in place halfway through the suite. It is dereferenced at once, so
// postaviPlateKonekciju has to run first; init does that for every test.
db::Connection &c() { return *core::plateConn(); }

// Reads one value straight from the database, past the window's recordset, so a check sees what
// was written and not just what the window displays.
Value jedan(const QString &sql) { return c().scalar(sql); }


// Moves the register to a loan by its number.
bool naKredit(FrmKrediti &w, int kredit)
{
    // This is the window's own recordset, not a copy. Moving it moves the focus, and the
    // instalments, labels and tekuciKredit() that the tests read next follow it.
    auto rs = w.rsKredit();
    // The search starts from the first row, so it does not matter where an earlier step left the
    // recordset.
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        if (rs->value(QStringLiteral("Kredit")).toInt() == kredit)
            return true;
    // A loan that is not listed leaves the recordset past its last row, with no loan in focus.
    // Callers therefore wrap the call in QVERIFY and stop there.
    return false;
}

} // namespace

// Drives the loan window against a real payroll database. Before every test init builds a new
// database with three loans and charges October, so the figures expected below start from that
// state: loan 1 owes 666.67, loan 2 owes 150 and loan 3 its full 2500. A change to the loans in
// init changes the expected numbers in most tests.
class TstLoanWindow : public QObject {
    Q_OBJECT
private:
    // One folder for the whole suite. It holds the copied report definitions and takes the PDF
    // that statusReport writes.
    QTemporaryDir m_data;
    // The payroll database of the test in progress. init replaces it and cleanup releases it, so
    // no test sees the rows of another.
    std::unique_ptr<TestDb> m_plate;

    // Takes a picture of a window at a fixed size, so that pictures from different machines can be
    // compared.
    void slika(QWidget &w, const QString &ime)
    {
        // As the operator sees it: the window is shown maximised on a usual screen.
        w.resize(1280, 760);
        // The window has to be shown, and the event loop has to run for a moment, before layout
        // and painting are done; a picture taken at once could show an unfinished window.
        w.show();
        QTest::qWait(50);
        snimak(w, ime);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The copy must carry the same name that init puts into FajlIzvestaja, or the status
        // report would not find its definition.
        QVERIFY(QFile::copy(QStringLiteral(KOVRA_REPORTS_XML), m_data.filePath(QStringLiteral("DevavUVA.xml"))));
        kovra::paths::setProgramFolderOverride(m_data.path());
    }

    void init()
    {
        // The resets come first: run after the assignments below, they would wipe the folders and
        // the employer data again.
        core::resetState();
        core::resetujOpcije();
        registry::resetState();
        core::state().PutanjaPodataka = m_data.path();
        core::state().FajlIzvestaja = QStringLiteral("DevavUVA.xml");
        core::state().ImePrograma = QStringLiteral("Kovra");
        core::poslodavac().FirmaNaziv = QStringLiteral("Test d.o.o.");
        core::poslodavac().FirmaMesto = QStringLiteral("Podgorica");
        core::poslodavac().FirmaPIB = QStringLiteral("02000001");
        m_plate = PayrollFixture::create(Engine::Sqlite);
        QVERIFY(m_plate);
        // The paths and employer data set above must still hold after the connection is put in
        // place, hence the argument that keeps the state.
        test::postaviPlateKonekciju(*m_plate, test::StanjeJezgra::Zadrzi);
        // November is the current run and still open. It is the run with Broj = 2 in the queries
        // further down; the closed October run is Broj = 1.
        calc::engine().setTekuciObracun(PayrollFixture::openRun, "2024", "11");
        c().execute("INSERT INTO Kreditor (Kreditor, Naziv, Mesto, ZiroRacun, Stopa) VALUES "
                    "('K1', 'Crnogorska komercijalna banka', 'Podgorica', '510-441-13', 0)");
        c().execute("INSERT INTO Kreditor (Kreditor, Naziv, Mesto, ZiroRacun, Stopa) VALUES "
                    "('SIN', 'Sindikalna organizacija', 'Nikšić', '520-441-13', -1)");
        // 1000 does not divide evenly by 3: three instalments of 333.33 make 999.99. The odd cent
        // shows in the balances, 666.67 after October and 333.34 after November.
        c().execute("INSERT INTO Kredit (Kredit, Kreditor, Radnik, BrojRata, Datum, Partija, Iznos, Rata, Tip, Opis, Zatvoren) "
                    "VALUES (1, 'K1', '0001', 3, '2024-09-15', '2024-KR-0001', 1000, 333.33, 'A', 'Gotovinski kredit', 0)");
        // The one loan of creditor SIN, so a filter by that creditor must find exactly this row.
        // 200 less the October instalment of 50 leaves 150.
        c().execute("INSERT INTO Kredit (Kredit, Kreditor, Radnik, BrojRata, Datum, Partija, Iznos, Rata, Tip, Opis, Zatvoren) "
                    "VALUES (2, 'SIN', '0002', 4, '2024-10-01', 'S-17', 200, 50, 'A', 'Pozajmica', 0)");
        // The empty Tip makes the instalment pass leave this loan out, so it has no instalments
        // and its whole amount stays owed.
        c().execute("INSERT INTO Kredit (Kredit, Kreditor, Radnik, BrojRata, Datum, Partija, Iznos, Rata, Tip, Opis, Zatvoren) "
                    "VALUES (3, 'K1', '0003', 10, '2024-10-20', '2024-KR-0077', 2500, 250, '', 'Neaktivan', 0)");
        // October charged before the window opens.
        loans::ObracunajRate(c(), {PayrollFixture::closedRun, "2024", "10"}, Money::fromUnits(1), Money());
    }

    // Runs after a failed test as well, since a failed check just returns from the test function.
    // What a test leaves behind, such as a running dialog script, is therefore cleared here and
    // not at the end of the test.
    void cleanup()
    {
        core::DialogScript::stop();
        registry::resetState();
        // The interceptor set in closeArchiveAndTheArchiveView holds a reference to a local list
        // of that test. Left in place, the next log entry would be written to a list that no
        // longer exists.
        core::presretacDnevnika() = nullptr;
        core::resetState();
        // The database goes last, after the state that was pointed at its connection has been
        // reset.
        m_plate.reset();
    }

    void browsesTheRegister()
    {
        // The argument chooses the view: false opens the register, true the archive, as the
        // archive test below does.
        FrmKrediti w(false);
        // The constructor does not list the loans for the test; PrikazKredita does, so it comes
        // before any look at the grid or the recordset.
        w.PrikazKredita();
        QCOMPARE(w.windowTitle(), QStringLiteral("Evidencija Kredita po radnicima"));
        // The inactive loan 3 is listed too: being left out of the instalment pass does not hide
        // it from the register.
        QCOMPARE(w.grdKrediti()->rowCount(), 3);
        QCOMPARE(w.grdKrediti()->cellText(0, 1), QStringLiteral("Petrović Marko"));
        QVERIFY(naKredit(w, 1));
        QCOMPARE(w.tekuciKredit(), 1);
        // Just the October instalment that init charged. The recordset holds the instalments of
        // the loan in focus, not those of all loans.
        QCOMPARE(w.rsRate()->recordCount(), 1);
        QCOMPARE(w.lblPlaceno()->text(), QStringLiteral("333,33"));
        // 1000.00 less the one instalment of 333.33. The window shows amounts with a decimal comma
        // and, from a thousand up, a point between the groups.
        QCOMPARE(w.lblOstatak()->text(), QStringLiteral("666,67"));
        QCOMPARE(w.txtKred(0)->text(), QStringLiteral("0001"));
        QCOMPARE(w.lblIme()->text(), QStringLiteral("Petrović Marko"));
        // The label joins the creditor's name and place with a space.
        QCOMPARE(w.lblKreditor()->text(), QStringLiteral("Crnogorska komercijalna banka Podgorica"));
        QVERIFY(w.dugme("cmdZatvori")->isEnabled());
        slika(w, "frmKrediti");

        // Filters: by creditor, then by worker (which clears the creditor).
        w.txtKreditor()->setText("SIN");
        // setText does not emit editingFinished, which Qt sends when the operator leaves the field
        // or presses Enter. The test sends it by hand so that the filter is applied.
        Q_EMIT w.txtKreditor()->editingFinished();
        QCOMPARE(w.rsKredit()->recordCount(), 1);
        QCOMPARE(w.tekuciKredit(), 2);
        w.txtRadnik0()->setText("0003");
        Q_EMIT w.txtRadnik0()->editingFinished();
        // The filters replace one another. Had SIN stayed in force beside worker 0003, whose loan
        // is with K1, the list would be empty and not one row long.
        QVERIFY(w.txtKreditor()->text().isEmpty());
        QCOMPARE(w.rsKredit()->recordCount(), 1);
        QCOMPARE(w.tekuciKredit(), 3);
        QCOMPARE(w.lblPlaceno()->text(), QStringLiteral("0,00"));
        QCOMPARE(w.lblOstatak()->text(), QStringLiteral("2.500,00"));
        // A code typed with an apostrophe finds nothing and breaks nothing.
        w.txtRadnik0()->setText("0' OR '1'='1");
        Q_EMIT w.txtRadnik0()->editingFinished();
        // The text is compared as a worker code, and no worker has it. Read as part of the
        // condition it would be true for all rows, and the three loans would be listed.
        QCOMPARE(w.rsKredit()->recordCount(), 0);
        // With no row in focus the loan number is 0, and the checks below want the rest to follow:
        // closing is disabled, and the totals and instalments of loan 3 are gone.
        QCOMPARE(w.tekuciKredit(), 0);
        QVERIFY(!w.dugme("cmdZatvori")->isEnabled());
        QCOMPARE(w.lblPlaceno()->text(), QStringLiteral("0,00"));
        QCOMPARE(w.rsRate()->recordCount(), 0);
    }

    void newLoan()
    {
        FrmKrediti w(false);
        w.PrikazKredita();
        w.show();
        // Worker 0004 has no loans, so the register is empty when the entry starts. The new loan
        // takes its worker from this filter.
        w.txtRadnik0()->setText("0004");
        Q_EMIT w.txtRadnik0()->editingFinished();
        w.Novi();
        // During entry the window turns round: Novi is off, Upisi is on and the grid is locked, so
        // the operator cannot move to another loan with a half-filled one open.
        QVERIFY(w.uUnosu());
        QVERIFY(!w.dugme("cmdNovi")->isEnabled());
        QVERIFY(w.dugme("cmdUpisi")->isEnabled());
        QVERIFY(!w.grdKrediti()->isEnabled());
        QCOMPARE(w.txtKred(0)->text(), QStringLiteral("0004"));
        // A new loan starts with creditor "00", a code that is not in Kreditor. The operator has
        // to put in a real one before the loan can be written.
        QCOMPARE(w.txtKred(5)->text(), QStringLiteral("00"));
        QCOMPARE(w.lblIme()->text(), QStringLiteral("Radović Ivan"));
        // Amount, then the number of instalments: the instalment follows.
        w.txtKred(1)->setText("1.000,00");
        w.txtKred(2)->setText("3");
        w.txtKred(5)->setText("K1");
        w.txtKred(6)->setText("KR-99");
        // Creditor "00" is not known: refused before writing, nothing written.
        core::DialogScript::start();
        // The refusal is shown in a message box, so its answer is queued before Upisi is called.
        core::DialogScript::answer(core::Odgovor::OK);
        w.txtKred(5)->setText("00");
        // Upisi reports the refusal by returning false and keeps the entry open. That is why the
        // creditor can be corrected below and the same loan written without starting anew.
        QVERIFY(!w.Upisi());
        QVERIFY(core::DialogScript::last().prompt.contains(QStringLiteral("Kreditor \"00\"")));
        QCOMPARE(jedan("SELECT COUNT(*) FROM Kredit").toInt(), 3);
        w.txtKred(5)->setText("K1");
        QVERIFY(w.Upisi());
        QVERIFY(!w.uUnosu());
        // The number comes from the program, not from a field the test fills in: it is the next
        // after loans 1 to 3.
        QCOMPARE(jedan("SELECT COUNT(*) FROM Kredit WHERE Kredit = 4").toInt(), 1);
        QCOMPARE(jedan("SELECT Radnik FROM Kredit WHERE Kredit = 4").toString(), QStringLiteral("0004"));
        QCOMPARE(jedan("SELECT Kreditor FROM Kredit WHERE Kredit = 4").toString(), QStringLiteral("K1"));
        QCOMPARE(jedan("SELECT Iznos FROM Kredit WHERE Kredit = 4").toMoney(), iznos("1000"));
        // Nobody typed the instalment: 1000 / 3, rounded to two decimals, is 333.33.
        QCOMPARE(jedan("SELECT Rata FROM Kredit WHERE Kredit = 4").toMoney(), iznos("333.33"));
        QCOMPARE(jedan("SELECT Datum FROM Kredit WHERE Kredit = 4").toDate(), QDate::currentDate());
        // A loan typed in is active: its instalments are deducted from the next run.
        QCOMPARE(jedan("SELECT Tip FROM Kredit WHERE Kredit = 4").toString(), QStringLiteral("A"));
        QCOMPARE(w.tekuciKredit(), 4);
        // What the window says remains is what the database holds.
        QCOMPARE(w.lblOstatak()->text(), QStringLiteral("1.000,00"));
        QCOMPARE(jedan("SELECT Ostatak FROM Kredit WHERE Kredit = 4").toMoney(), iznos("1000"));

        // "&Novi" then "&Poništi": nothing is written.
        w.Novi();
        // The unsaved loan already stands in the window's recordset under number 5, while the
        // database still has four loans. Ponisti has to take that row away again.
        QCOMPARE(w.rsKredit()->value(QStringLiteral("Kredit")).toInt(), 5);
        w.Ponisti();
        QVERIFY(!w.uUnosu());
        QCOMPARE(jedan("SELECT COUNT(*) FROM Kredit").toInt(), 4);
        QVERIFY(w.grdKrediti()->isEnabled());

        // Without filters no worker is proposed, and an unknown one is refused.
        w.txtRadnik0()->setText("");
        Q_EMIT w.txtRadnik0()->editingFinished();
        w.Novi();
        QVERIFY(w.txtKred(0)->text().isEmpty());
        w.txtKred(0)->setText("7777");
        w.txtKred(5)->setText("K1");
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::OK);
        QVERIFY(!w.Upisi());
        QVERIFY(core::DialogScript::last().prompt.contains(QStringLiteral("Radnik \"7777\"")));
        // The refused entry is still open, so the test ends it with Ponisti; the count after it
        // shows that neither step wrote a loan.
        QVERIFY(w.uUnosu());
        w.Ponisti();
        QCOMPARE(jedan("SELECT COUNT(*) FROM Kredit").toInt(), 4);
    }

    void gridRules()
    {
        FrmKrediti w(false);
        w.PrikazKredita();
        w.show();
        QVERIFY(naKredit(w, 2));
        auto rs = w.rsKredit();
        // The position counts from 1, while setValueAt takes a row counted from 0.
        const int red = rs->absolutePosition() - 1;
        // Number of instalments 8: the instalment is 200 / 8.
        rs->setValueAt(red, rs->fieldIndex(QStringLiteral("BrojRata")), 8);
        // The whole amount is divided, not the debt left: 200 / 8 = 25, whereas the 150 still owed
        // would give 18.75.
        QCOMPARE(jedan("SELECT Rata FROM Kredit WHERE Kredit = 2").toMoney(), iznos("25"));
        // 0 leaves the instalment as it is.
        rs->setValueAt(red, rs->fieldIndex(QStringLiteral("BrojRata")), 0);
        // Zero cannot be a divisor, so the rule is passed over and the 25 from the step before
        // stays.
        QCOMPARE(jedan("SELECT Rata FROM Kredit WHERE Kredit = 2").toMoney(), iznos("25"));
        // An unknown worker code is refused: the previous code stays.
        w.grdKrediti()->setFocus();
        rs->setValueAt(red, rs->fieldIndex(QStringLiteral("Radnik")), QStringLiteral("9999"));
        QCOMPARE(jedan("SELECT Radnik FROM Kredit WHERE Kredit = 2").toString(), QStringLiteral("0002"));
        // The refusal is written into a field of the window, not shown in a message box, so no
        // dialog script is needed here.
        QCOMPARE(w.txtRadnik()->text(), QStringLiteral("Neispravna sifra radnika"));
        // A known one is taken, and the name column follows it.
        rs->setValueAt(red, rs->fieldIndex(QStringLiteral("Radnik")), QStringLiteral("0003"));
        QCOMPARE(jedan("SELECT Radnik FROM Kredit WHERE Kredit = 2").toString(), QStringLiteral("0003"));
        // The name belongs to the worker, not to the loan, so the window has to look it up again
        // when the code changes.
        QCOMPARE(w.grdKrediti()->cellText(w.grdKrediti()->currentRow(), 1), QStringLiteral("Novak Jan"));
    }

    void closeArchiveAndTheArchiveView()
    {
        QStringList dnevnik;
        // The lambda keeps a reference to the local list, so it must not outlive this test;
        // cleanup removes it. An entry is stored as "action: details", the form compared further
        // down.
        core::presretacDnevnika() = [&](const QString &d, const QString &i) { dnevnik << d + ": " + i; };
        FrmKrediti w(false);
        w.PrikazKredita();
        QVERIFY(naKredit(w, 2));
        // Open: "&Arhiviraj" does nothing and asks nothing.
        core::DialogScript::start();
        // Only a closed loan may go to the archive, so an open one gets no question at all. The
        // empty record list shows that.
        w.Arhiviraj();
        QCOMPARE(int(core::DialogScript::records().size()), 0);
        // "No" leaves it open.
        core::DialogScript::answer(core::Odgovor::No);
        w.ZatvoriIliOtvori();
        // The question names the debt left (200,00 less the 50,00 charged).
        QVERIFY2(core::DialogScript::last().prompt.startsWith(QStringLiteral("Zatvaranje kredita\nOstatak duga 150,00 ")),
                 qPrintable(core::DialogScript::last().prompt));
        QCOMPARE(core::DialogScript::last().title, QStringLiteral("Promena statusa kredita"));
        QCOMPARE(jedan("SELECT Zatvoren FROM Kredit WHERE Kredit = 2").toInt(), 0);
        core::DialogScript::answer(core::Odgovor::Yes);
        w.ZatvoriIliOtvori();
        QCOMPARE(jedan("SELECT Zatvoren FROM Kredit WHERE Kredit = 2").toInt(), 1);
        // Both sides are checked: the query above reads the database, this line the row in the
        // window, which must show the new status with the loan still in focus.
        QVERIFY(w.rsKredit()->value(QStringLiteral("Zatvoren")).toBool());
        // Closed: archived on "Yes".
        core::DialogScript::answer(core::Odgovor::Yes);
        w.Arhiviraj();
        QCOMPARE(core::DialogScript::last().prompt, QStringLiteral("Prepis kredita u Arhivu"));
        QCOMPARE(core::DialogScript::last().title, QStringLiteral("Prepis u arhivu"));
        // Archiving sets a mark and moves nothing to another table. The loan's instalments get the
        // same mark, here the single one from October.
        QCOMPARE(jedan("SELECT Arhiva FROM Kredit WHERE Kredit = 2").toInt(), 1);
        QCOMPARE(jedan("SELECT COUNT(*) FROM Rate WHERE Kredit = 2 AND Arhiva = 1").toInt(), 1);
        // The archived loan leaves the register at once: of three loans, 1 and 3 remain.
        QCOMPARE(w.rsKredit()->recordCount(), 2);
        QVERIFY(dnevnik.contains(QStringLiteral("Zatvaranje kredita: kredit 2")));
        QVERIFY(dnevnik.contains(QStringLiteral("Prepis kredita u arhivu: kredit 2")));

        FrmKrediti a(true);
        a.PrikazKredita();
        QCOMPARE(a.windowTitle(), QStringLiteral("Arhiva Kredita po radnicima"));
        QCOMPARE(a.rsKredit()->recordCount(), 1);
        QCOMPARE(a.tekuciKredit(), 2);
        // The archive works out the totals from the archived instalments: 50 paid, and 200 - 50 =
        // 150 still owed.
        QCOMPARE(a.lblPlaceno()->text(), QStringLiteral("50,00"));
        QCOMPARE(a.lblOstatak()->text(), QStringLiteral("150,00"));
        // isHidden is asked because the window has not been shown yet. Until then isVisible would
        // be false for all its buttons, hidden on purpose or not.
        for (const char *b : {"cmdObracunaj", "cmdNovi", "cmdUpisi", "cmdPonisti", "cmdArhiviraj", "cmdZatvori"})
            QVERIFY2(a.dugme(QString::fromLatin1(b))->isHidden(), b);
        QVERIFY(!a.dugme("cmdStampa")->isHidden());
        // The entry fields are numbered 0 to 6. Together with the locked grid this leaves no field
        // in the archive through which a loan could be changed.
        for (int i = 0; i < 7; ++i)
            QVERIFY(a.txtKred(i)->isReadOnly());
        QVERIFY(!a.grdKrediti()->allowUpdate());
        slika(a, "frmKreditiArhiva");
    }

    // A loan closed with debt left stays on record: in the register while it
    // is there, then in the archive, with what is left of it.
    void closedWithDebtLeft_data() { test::addEngineRows(); }
    void closedWithDebtLeft()
    {
        QFETCH(test::Engine, engine);
        // The result is empty when the engine cannot be used here, and the test then ends without
        // checking anything.
        auto db = PayrollFixture::create(engine);
        if (!db)
            return;
        // From here on c() and the window work on this database instead of the one from init. The
        // three loans of init are not in it, so the row counts below concern loans 7 and 8 alone.
        test::postaviPlateKonekciju(*db, test::StanjeJezgra::Zadrzi);
        c().execute("INSERT INTO Kreditor (Kreditor, Naziv, Mesto, ZiroRacun, Stopa) VALUES "
                    "('K1', 'Crnogorska komercijalna banka', 'Podgorica', '510-441-13', 0)");
        c().execute("INSERT INTO Kredit (Kredit, Kreditor, Radnik, BrojRata, Datum, Partija, Iznos, Rata, Tip, Opis, Zatvoren) "
                    "VALUES (7, 'K1', '0001', 3, '2024-09-15', 'KR-7', 300, 100, 'A', 'Gotovinski kredit', 0)");
        // The second loan stays open throughout. It shows that closing and archiving loan 7 leaves
        // other rows alone: two rows listed before archiving, one after.
        c().execute("INSERT INTO Kredit (Kredit, Kreditor, Radnik, BrojRata, Datum, Partija, Iznos, Rata, Tip, Opis, Zatvoren) "
                    "VALUES (8, 'K1', '0002', 3, '2024-09-15', 'KR-8', 90, 30, 'A', 'Drugi kredit', 0)");
        // Two instalments of 100,00 charged: 300,00 less 200,00 is left 100,00.
        loans::ObracunajRate(c(), {PayrollFixture::closedRun, "2024", "10"}, Money::fromUnits(1), Money());
        loans::ObracunajRate(c(), {PayrollFixture::openRun, "2024", "11"}, Money::fromUnits(1), Money());
        core::DialogScript::start();
        {
            // The window lives in its own block and is gone before the next one opens, so what the
            // second window shows must come from the database.
            FrmKrediti w(false);
            w.PrikazKredita();
            QVERIFY(naKredit(w, 7));
            QCOMPARE(w.lblOstatak()->text(), QStringLiteral("100,00"));
            core::DialogScript::answer(core::Odgovor::Yes);
            w.ZatvoriIliOtvori();
            QVERIFY2(core::DialogScript::last().prompt.contains(QStringLiteral("Ostatak duga 100,00")),
                     qPrintable(core::DialogScript::last().prompt));
            // Closing neither moves the focus nor writes off the debt.
            QCOMPARE(w.tekuciKredit(), 7);
            QCOMPARE(w.lblOstatak()->text(), QStringLiteral("100,00"));
            QCOMPARE(w.grdKrediti()->rowCount(), 2);
        }
        {
            // Opened again: still listed, closed, with its debt.
            FrmKrediti w(false);
            w.PrikazKredita();
            QCOMPARE(w.grdKrediti()->rowCount(), 2);
            QVERIFY(naKredit(w, 7));
            QVERIFY(w.rsKredit()->value(QStringLiteral("Zatvoren")).toBool());
            QCOMPARE(w.lblOstatak()->text(), QStringLiteral("100,00"));
            core::DialogScript::answer(core::Odgovor::Yes);
            w.Arhiviraj();
            QCOMPARE(w.grdKrediti()->rowCount(), 1);
        }
        FrmKrediti a(true);
        a.PrikazKredita();
        QCOMPARE(a.grdKrediti()->rowCount(), 1);
        QVERIFY(naKredit(a, 7));
        // Both instalments followed the loan into the archive: 2 x 100 = 200 paid, and 300 - 200 =
        // 100 left.
        QCOMPARE(a.lblPlaceno()->text(), QStringLiteral("200,00"));
        QCOMPARE(a.lblOstatak()->text(), QStringLiteral("100,00"));
    }

    void chargesTheCurrentRun()
    {
        c().execute("UPDATE Radnik SET Sindikat = 1 WHERE Radnik = '0001'");
        // A net of 40 is below the instalment of 50 on loan 2, so the pass has to skip that loan
        // with a warning.
        c().execute("UPDATE Obracun SET Neto = 40 WHERE Broj = 2 AND Radnik = '0002'");
        // The setting is text with a decimal comma, as an operator would type it, and must be read
        // as 1.5.
        core::IniPodesavanje("WRITE", "Sindikat", "Stopa", Value(QStringLiteral("1,5")));
        core::opcije().cOsiguranje = iznos("3.50");
        FrmKrediti w(false);
        w.PrikazKredita();
        core::DialogScript::start();
        // Two messages are expected, the warning about worker 0002 and the closing summary, so two
        // answers are queued.
        core::DialogScript::answer(core::Odgovor::OK, 2);
        w.ObracunajRate();
        const auto &r = core::DialogScript::records();
        QCOMPARE(int(r.size()), 2);
        QVERIFY(r[0].prompt.startsWith(QStringLiteral("Radniku 0002 NEMATE ODAKLE DA ODBIJETE RATU!!!")));
        // The end says what was booked and names every loan left out: 0002's
        // net 40 does not cover 50, loan 3 has no "A".
        QCOMPARE(r[1].prompt, QStringLiteral("Završena obrada kredita\n\nObračunato rata: 1, ukupno 333,33.\n\n"
                                             "Izostavljeni krediti (2):\n"
                                             "Kredit 2 (Vuković): neto plata radnika 0002 je manja od rate, "
                                             "rata je preskočena\n"
                                             "Kredit 3 (Novak): nije aktivan — upišite A u kolonu Tip"));
        // 0001: instalment 333.33; dues 1.5 % of the gross 1000.00 = 15.00
        // (not of the net 868.00); insurance 3.50.
        QCOMPARE(jedan("SELECT Obustave FROM Obracun WHERE Broj = 2 AND Radnik = '0001'").toMoney(), iznos("333.33"));
        QCOMPARE(jedan("SELECT Bruto FROM Obracun WHERE Broj = 2 AND Radnik = '0001'").toMoney(), iznos("1000"));
        QCOMPARE(jedan("SELECT Sindikat FROM Obracun WHERE Broj = 2 AND Radnik = '0001'").toMoney(), iznos("15.00"));
        QCOMPARE(jedan("SELECT Osiguranje FROM Obracun WHERE Broj = 2 AND Radnik = '0001'").toMoney(), iznos("3.50"));
        // Of the three loans only loan 1 is booked: the net does not cover loan 2, and loan 3 is
        // not active.
        QCOMPARE(jedan("SELECT COUNT(*) FROM Rate WHERE Obracun = 2").toInt(), 1);
        // The register was filled again with the new instalments.
        QVERIFY(naKredit(w, 1));
        QCOMPARE(w.rsRate()->recordCount(), 2);
        // October and November together: 2 x 333.33 = 666.66.
        QCOMPARE(w.lblPlaceno()->text(), QStringLiteral("666,66"));
        // 1000 less the two instalments, in the window and in the database.
        QCOMPARE(w.lblOstatak()->text(), QStringLiteral("333,34"));
        QCOMPARE(jedan("SELECT Ostatak FROM Kredit WHERE Kredit = 1").toMoney(), iznos("333.34"));

        // A rate setting that is not a number stops the pass before it changes anything.
        core::IniPodesavanje("WRITE", "Sindikat", "Stopa", Value(QStringLiteral("jedan")));
        // The instalment booked above is removed first, so that one booked by the stopped pass
        // would show up in the count at the end.
        c().execute("DELETE FROM Rate WHERE Obracun = 2");
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::OK);
        w.ObracunajRate();
        QVERIFY(core::DialogScript::last().prompt.contains(QStringLiteral("nije broj")));
        QCOMPARE(jedan("SELECT COUNT(*) FROM Rate WHERE Obracun = 2").toInt(), 0);
    }

    void statusReport()
    {
        // November is charged before the window opens, so the report has two months to list and
        // the balance is 1000 - 666.66 = 333.34.
        loans::ObracunajRate(c(), {PayrollFixture::openRun, "2024", "11"}, Money::fromUnits(1), Money());
        FrmKrediti w(false);
        w.PrikazKredita();
        // The report is about the loan in focus, so the register is moved to loan 1 first.
        QVERIFY(naKredit(w, 1));
        const QString path = QDir(m_data.path()).filePath(QStringLiteral("KreditStanje.pdf"));
        // With an older file out of the way, finding the PDF afterwards proves that this run wrote
        // it.
        QFile::remove(path);
        core::DialogScript::start();
        core::DialogScript::text(path);
        // The driver stands in for the operator in the print dialog and has to be set before
        // StanjeKredita opens it. The path queued above answers the question for the file name.
        reports::FrmPrint::setDriver([](reports::FrmPrint &d) {
            d.cmdOpt()->click();
            d.dugme(3)->click();
        });
        w.StanjeKredita();
        // The driver is held by the class, not by one dialog, so it would also act on later ones.
        // No check stands between setting and clearing it, because a failed check would return
        // with the driver still in place.
        reports::FrmPrint::setDriver({});
        core::DialogScript::stop();
        // Objects released with deleteLater are destroyed here, without waiting for an event loop
        // that the test does not run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(QFile::exists(path));
        sacuvajZaPregled(path);
        const QString t = pdfText(path);
        // Without the tool the text cannot be read, so the contents are skipped. That the file
        // exists has been checked by then.
        if (t.isEmpty())
            QSKIP("pdftotext is not available");
        for (const char *s : {"STANJE KREDITA", "0001 - Petrović Marko", "K1 - Crnogorska komercijalna banka",
                              "2024-KR-0001", "15.09.2024", "1.000,00", "666,66", "333,34", "10/2024", "11/2024",
                              "Ukupno obustavljeno"})
            QVERIFY2(t.contains(QString::fromUtf8(s)), s);
    }
};

// The tests open real windows, so they need the full widget application that this macro sets up.
QTEST_MAIN(TstLoanWindow)
#include "tst_loanwindow.moc"
