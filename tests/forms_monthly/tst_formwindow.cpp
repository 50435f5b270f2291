// The statutory form window on the fixture's open run: each form filled,
// shown one line per column (OZ one line per group), a changed cell saved at
// once, and every report printed filled and blank to PDF; form OZ without
// groups; the OPD1 history window. With KOVRA_SHOTS set, the PDFs and the
// windows' pictures are kept there to be looked at.

#include "PayrollFixture.h"
#include "Pregled.h"
#include "TestDb.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "forms_monthly/FormsState.h"
#include "forms_monthly/FrmOPD1ev.h"
#include "forms_monthly/FrmObrazac.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"
#include "recap/RecapState.h"
#include "reports/FrmIzvestaji.h"
#include "reports/FrmPrint.h"
#include "returns/FrmPrirez.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace kovra;
using namespace kovra::test;
using forms_monthly::FrmObrazac;

namespace {


// The grid row that shows a column, in the one-line-per-column view.
int redKolone(datagrid::DataGrid *g, const QString &natpis)
{
    // Captions sit in column 0 and values in column 1, and the text must match in full. The first
    // match wins, so of two rows with the same caption only the upper one could be reached.
    for (int r = 0; r < g->rowCount(); ++r)
        if (g->cellText(r, 0) == natpis)
            return r;
    // No such caption gives -1, which the callers check before they use the row for an edit, or
    // turn into a failure with `>= 0`.
    return -1;
}

} // namespace

// Drives the real windows without a user. A test puts a function into a window's testSkripta()
// hook and calls Prikaz; the hook gets the open window, edits its grid and starts the print, while
// DialogScript answers the dialogs and FrmPrint's driver clicks the buttons. Results are then read
// back from the database or from the PDF's text. init() builds a new database and employer for
// each test and cleanup() drops them, but the folder with the report definitions and PDFs lasts
// for the whole run.
class TstFormWindow : public QObject {
    Q_OBJECT
private:
    // Serves as program folder and data folder at once. Qt Test runs all the tests on one object,
    // so files left by one test are still there in the next.
    QTemporaryDir m_data;
    // Owns the database behind c(). It is made again in init(), so no test sees rows changed by
    // another.
    std::unique_ptr<TestDb> m_plate;
    QStringList m_poruke;   // messages the windows showed

    // Dereferences the core connection unchecked, so it is usable only between the
    // postaviPlateKonekciju call in init() and cleanup().
    db::Connection &c() { return *core::plateConn(); }

    // Opens the window for `kod`, lets `proba` look at it, then prints it
    // (filled or blank) to a PDF and gives its text.
    QString odstampaj(const QString &kod, bool blanko, const std::function<void(FrmObrazac &)> &proba = {})
    {
        const QString ime = kod + (blanko ? "-blanko" : "") + ".pdf";
        const QString path = QDir(m_data.path()).filePath(ime);
        // A PDF left from an earlier print of the same form would otherwise be read as the result
        // of this one if the print wrote nothing.
        QFile::remove(path);
        bool prosao = false;
        // The hook captures locals by reference, among them prosao, path and proba, so it must be
        // taken out again before this method returns.
        FrmObrazac::testSkripta() = [&](FrmObrazac &w) {
            prosao = true;
            // The picture is taken before proba runs, so it shows the form as first filled and not
            // the values a test types in.
            if (!blanko)
                snimak(w, QStringLiteral("frmObrazac-") + kod);
            // A QVERIFY or QCOMPARE that fails inside proba returns from proba alone. The test is
            // marked failed, but the print below still goes ahead.
            if (proba)
                proba(w);
            // The file name is the prepared answer to the text prompt of the print. Both it and
            // the driver have to be in place before Stampa, which opens the print window from
            // within this hook.
            core::DialogScript::text(path);
            reports::FrmPrint::setDriver([](reports::FrmPrint &d) {
                d.cmdOpt()->click();
                d.dugme(3)->click();
            });
            w.Stampa(blanko);
            reports::FrmPrint::setDriver({});
        };
        core::DialogScript::start();
        FrmObrazac::Prikaz(kod);
        // What the dialogs said is kept for cleanup() to print as a warning. Empty prompts and the
        // record that holds the PDF's own path are no messages and are left out.
        for (const auto &r : core::DialogScript::records())
            if (r.prompt != path && !r.prompt.isEmpty())
                m_poruke << r.prompt;
        core::DialogScript::stop();
        FrmObrazac::testSkripta() = nullptr;
        // Windows released with deleteLater wait for an event loop, and none is running here
        // between two tests. Delivering the deletions now ends them before the database they may
        // use is replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The window never opened. The empty text makes the callers' contains() checks fail, so a
        // missing window cannot pass as a printed form.
        if (!prosao)
            return {};
        sacuvajZaPregled(path);
        return pdfText(path);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The environment variable can point to another report file; without it the path built
        // into the test is used. The copy takes the name that init() sets as FajlIzvestaja.
        const QString xml = qEnvironmentVariable("KOVRA_TEST_REPORTS_XML", QStringLiteral(KOVRA_REPORTS_XML));
        QVERIFY(QFile::copy(xml, m_data.filePath(QStringLiteral("DevavUVA.xml"))));
        kovra::paths::setProgramFolderOverride(m_data.path());
    }

    void init()
    {
        // Everything is reset first and filled afterwards; in the other order the values below
        // would be lost.
        core::resetState();
        core::resetujOpcije();
        forms_monthly::resetujStanje();
        recap::resetujStanje();
        core::opcije().bRekapitulacijaIzIOPPDa = false;
        core::state().PutanjaPodataka = m_data.path();
        core::state().FajlIzvestaja = QStringLiteral("DevavUVA.xml");
        core::state().ImePrograma = QStringLiteral("Kovra");
        core::poslodavac().FirmaNaziv = QStringLiteral("Test d.o.o.");
        core::poslodavac().FirmaPIB = QStringLiteral("02000001");
        core::poslodavac().FirmaAdresa = QStringLiteral("Njegoševa 12");
        core::poslodavac().FirmaMesto = QStringLiteral("Podgorica");
        core::poslodavac().FirmaSifraDelatnosti = QStringLiteral("4120");
        core::poslodavac().FirmaDirektor = QStringLiteral("Marija Perović");
        core::poslodavac().FirmaPIBRadnika = QStringLiteral("1203980210012");
        m_plate = PayrollFixture::create(Engine::Sqlite);
        QVERIFY(m_plate);
        // The employer details and paths set above must outlive this call, since the tests look
        // for them on the forms; hence Zadrzi.
        postaviPlateKonekciju(*m_plate, StanjeJezgra::Zadrzi);
        calc::RateSet s;
        s.PorezOslobodjen = Money::fromUnits(700);
        s.PorezGornjaGranica = Money::fromUnits(1000);
        // The three rates come back in print: opd1() looks for "stope 9% / 15% / 20%".
        s.PorezStopa1 = Money::fromUnits(9);
        s.PorezStopa2 = Money::fromUnits(15);
        s.PorezStopa3 = Money::fromUnits(20);
        s.StopaPrireza = Money::fromUnits(13);
        calc::engine().setStope(s);
        // Form OZ is expected to print this month, 11, while opd1() finds its row in OPD1 under
        // month 12.
        calc::engine().setTekuciObracun(PayrollFixture::openRun, "2024", "11");
        // Groups of form OZ and the jobs of the workers.
        c().execute("INSERT INTO RadnaMesta (RadnoMesto, Naziv, koef_zak) VALUES ('R01', 'Referent', 1.2), ('R02', 'Inženjer', 2.5)");
        c().execute("UPDATE Radnik SET RadnoMesto = 'R01' WHERE Radnik IN ('0001', '0002', '0004')");
        c().execute("UPDATE Radnik SET RadnoMesto = 'R02' WHERE Radnik = '0003'");
        c().execute("UPDATE Obracun SET Koeficijent = 1.2 WHERE Radnik <> '0003'");
        c().execute("UPDATE Obracun SET Koeficijent = 2.5 WHERE Radnik = '0003'");
        c().execute("UPDATE Obracun0 SET Osnovica = 100, Minimalac = 532.54");
        // The fixture's own groups go first, so that the table holds just these three.
        c().execute("DELETE FROM Koef");
        c().execute("INSERT INTO Koef (Grupa, koefic) VALUES ('I', 1.2), ('II', 2.5), ('III', 3.0)");
    }

    void cleanup()
    {
        if (!m_poruke.isEmpty())
            qWarning("%s", qPrintable(m_poruke.join("\n")));
        m_poruke.clear();
        // Not every test clears the hook itself: ozWithoutGroups() leaves one that refers to its
        // local variable. The core state is then reset while the database still exists, and the
        // database goes last.
        FrmObrazac::testSkripta() = nullptr;
        core::resetState();
        m_plate.reset();
    }

    // OPD1: filled, shown one line per column, a changed cell in the table
    // at once and in the filled print, which reads the row again.
    void opd1()
    {
        const QString t = odstampaj("OPD1", false, [&](FrmObrazac &w) {
            QCOMPARE(w.windowTitle(), QString("Obrazac OPD1"));
            QVERIFY(!w.porezi()->isHidden());
            QVERIFY(w.okreni()->isHidden());
            auto *g = w.grid();
            QCOMPARE(g->rowCount(), 23);
            QCOMPARE(g->cellText(redKolone(g, "Ovlašćeno lice - JMB / PIB"), 1), QString("1203980210012"));
            QVERIFY(redKolone(g, "Doprinos za PIO - na teret poslodavca") >= 0);
            QVERIFY(redKolone(g, "Najveći broj zaposlenih u mjesecu") >= 0);
            QVERIFY(redKolone(g, "Ostala lična primanja (regres, topli obrok, prevoz)") >= 0);
            QVERIFY(redKolone(g, "Doprinos za osiguranje od nezaposlenosti - na teret poslodavca") >= 0);
            // Every row captioned as the form prints it, none by its column's name.
            for (int i = 0; i < g->rowCount(); ++i) {
                const QString n = g->cellText(i, 0);
                for (const char *ime : {"OvlasteniRadnik", "PIBRadnika", "OstalaLP", "BrRadnika", "BrRadnika2",
                                        "PIO1", "Zdravstvo1", "Nezaposleni1", "Naknada1", "FondRada",
                                        "FondInvalidi", "PeriodOd", "MaxBrRadnika", "Pio Poslodavac"})
                    QVERIFY2(n != QLatin1String(ime), qPrintable(n));
            }
            const int r = redKolone(g, "Ovlašćeno lice - ime i prezime");
            QVERIFY(r >= 0);
            // In this view the model's row is a column of the table and its column 1 is the value.
            // The scalar below reads the table while the window is still open, so the edit must
            // have been saved without any closing step.
            QVERIFY(g->gridModel()->setData(g->gridModel()->index(r, 1), QStringLiteral("Jovan Jovanović")));
            QCOMPARE(c().scalar("SELECT OvlasteniRadnik FROM OPD1 WHERE Godina = '2024' AND Mesec = '12'").toString(),
                     QString("Jovan Jovanović"));
            const int b = redKolone(g, "Bruto lična primanja - ukupno");
            QVERIFY(g->gridModel()->setData(g->gridModel()->index(b, 1), QStringLiteral("2500.5")));
            // Raw money counts ten-thousandths: 2500.5 × 10000 = 25005000.
            QCOMPARE(iznos(c().scalar("SELECT Bruto FROM OPD1 WHERE Godina = '2024' AND Mesec = '12'")),
                     Money::fromRaw(25005000));
            // An amount as an amount: two decimals, thousands grouped.
            QCOMPARE(g->cellText(b, 1), QStringLiteral("2.500,50"));
        });
        QVERIFY2(t.contains("Jovan Jovanović"), qPrintable(t));
        QVERIFY(t.contains("OPD-1"));
        QVERIFY(t.contains("Test d.o.o."));
        QVERIFY(t.contains("stope 9% / 15% / 20%"));
        // The blank form prints no figure of the row.
        const QString b = odstampaj("OPD1", true);
        // This check also guards the next one, which an empty text would pass.
        QVERIFY(b.contains("OPD-1"));
        QVERIFY(!b.contains("Jovan"));
    }

    void otherForms_data()
    {
        QTest::addColumn<QString>("kod");
        QTest::addColumn<QString>("naslov");
        QTest::addColumn<QString>("tekst");
        QTest::newRow("OPD1st") << "OPD1st" << "Obrazac OPD1" << "kumulativno";
        // The search is case-sensitive, so the capitals here and the small letters in the next row
        // tell the two similar forms apart.
        QTest::newRow("OPDN1") << "OPDN1" << "Obrazac OPDN1" << "NOVOZAPOSLENIH";
        QTest::newRow("OPD1N") << "OPD1N" << "Obrazac OPD1-N" << "novozaposlenih";
        QTest::newRow("OZ") << "OZ" << "Obrazac OZ" << "KVALIFIKACIJAMA";
        QTest::newRow("UZ") << "UZ" << "Obrazac UZ" << "STATISTIČKI";
    }
    void otherForms()
    {
        QFETCH(QString, kod);
        QFETCH(QString, naslov);
        QFETCH(QString, tekst);
        // Notices the forms send through this hook are dropped, so they neither stop the test nor
        // reach the collected messages.
        forms_monthly::obavesti() = [](const QString &, bool) {};
        const QString t = odstampaj(kod, false, [&](FrmObrazac &w) { QCOMPARE(w.windowTitle(), naslov); });
        QVERIFY2(t.contains(tekst), qPrintable(t));
        // The older layout's blank is the current blank form.
        const QString b = odstampaj(kod, true);
        QVERIFY2(b.contains(kod == "OPD1st" ? "OPD-1" : tekst), qPrintable(b));
        // Long descriptions wrap; none is cut off with "…".
        QVERIFY2(!t.contains(QChar(0x2026)), qPrintable(t));
        QVERIFY2(!b.contains(QChar(0x2026)), qPrintable(b));
        if (kod == "UZ")
            QVERIFY2(t.contains("vrijednost") && t.contains("primili"), qPrintable(t));
        if (kod == "OZ") {
            // Group I: 0001, 0002 and 0004 at 1.2 × 100.
            QVERIFY2(t.contains("360,00"), qPrintable(t));
            QVERIFY2(t.contains("za mjesec: 11") && t.contains("2024 godine"), qPrintable(t));
        }
    }

    // The surtax return printed from its window, both report names.
    void surtax()
    {
        // init() does not set these three fields. The municipality and the account number are
        // looked for in the print below.
        core::poslodavac().FirmaOpstina = QStringLiteral("Podgorica");
        core::poslodavac().FirmaBanka = QStringLiteral("Crnogorska komercijalna banka");
        core::poslodavac().FirmaZiroRacun = QStringLiteral("510-0000000000001-81");
        for (const QString ime : {QStringLiteral("PRIREZ"), QStringLiteral("PRIREZOP")}) {
            const QString path = QDir(m_data.path()).filePath(ime + ".pdf");
            bool prosao = false;
            returns::FrmPrirez::testSkripta() = [&](returns::FrmPrirez &w) {
                prosao = true;
                // The text in this field picks the report to print, so it is set before
                // StampaPrireza.
                w.txtObrazac()->setText(ime);
                snimak(w, QStringLiteral("frmPrirez-") + ime);
                core::DialogScript::start();
                core::DialogScript::text(path);
                reports::FrmPrint::setDriver([](reports::FrmPrint &d) {
                    d.cmdOpt()->click();
                    d.dugme(3)->click();
                });
                w.StampaPrireza();
                reports::FrmPrint::setDriver({});
                core::DialogScript::stop();
            };
            returns::FrmPrirez::Prikaz();
            returns::FrmPrirez::testSkripta() = nullptr;
            QVERIFY(prosao);
            sacuvajZaPregled(path);
            const QString t = pdfText(path);
            QVERIFY2(t.contains("PRIREZA"), qPrintable(t));
            // Every income type shows whole, none cut off with "…".
            QVERIFY2(!t.contains(QChar(0x2026)), qPrintable(t));
            QVERIFY2(t.contains("samostalne") && t.contains("djelatnosti"), qPrintable(t));
            QVERIFY(t.contains("Opština: Podgorica"));
            // Checks both ways: the account number must be in PRIREZOP and must be absent from
            // PRIREZ.
            QCOMPARE(t.contains("510-0000000000001-81"), ime == "PRIREZOP");
        }
    }

    // OZ without groups: one empty row is left, the message shown, the
    // window not; the next opening shows that row.
    void ozWithoutGroups()
    {
        c().execute("DELETE FROM Koef");
        core::DialogScript::start();
        bool prikazan = false;
        FrmObrazac::testSkripta() = [&](FrmObrazac &) { prikazan = true; };
        FrmObrazac::Prikaz("OZ");
        // The hook runs only when the window is really shown, so the flag tells a refused opening
        // from a successful one.
        QVERIFY(!prikazan);
        QVERIFY(core::DialogScript::last().prompt.startsWith("Nemate definisane koeficijente"));
        QCOMPARE(c().scalar("SELECT COUNT(*) FROM Koef").toInt(), 1LL);
        FrmObrazac::Prikaz("OZ");
        QVERIFY(prikazan);
        core::DialogScript::stop();
    }

    // The history: rows by year and month; a change saved.
    void history()
    {
        // Inserted out of order on purpose of the check: the grid must show 2023/01, 2024/02,
        // 2024/12. The count of 3 also relies on OPD1 being empty in the fixture.
        c().execute("INSERT INTO OPD1 (Godina, Mesec, Bruto, PorezPlacen) VALUES ('2024', '12', 10, 0), "
                    "('2023', '01', 5, 0), ('2024', '02', 7, 0)");
        bool prosao = false;
        forms_monthly::FrmOPD1ev::testSkripta() = [&](forms_monthly::FrmOPD1ev &w) {
            prosao = true;
            auto *g = w.grid();
            QCOMPARE(g->rowCount(), 3);
            QCOMPARE(g->cellText(0, 1), QString("01"));
            QCOMPARE(g->cellText(2, 1), QString("12"));
            const int kol = g->sourceColumn(g->columnByField("PorezPlacen")->index());
            QVERIFY(kol >= 0);
            // Row 1 is 2024/02 after sorting, the row read back below once the window is closed;
            // 42.5 is 425000 in raw money.
            QVERIFY(g->gridModel()->setData(g->gridModel()->index(1, g->columnByField("PorezPlacen")->index()),
                                             QStringLiteral("42.5")));
            w.Izlaz();
        };
        forms_monthly::FrmOPD1ev::Prikaz();
        forms_monthly::FrmOPD1ev::testSkripta() = nullptr;
        QVERIFY(prosao);
        QCOMPARE(iznos(c().scalar("SELECT PorezPlacen FROM OPD1 WHERE Godina = '2024' AND Mesec = '02'")),
                 Money::fromRaw(425000));
    }
};

// Real widgets are opened here, so a full application object is needed and the GUI-less main would
// not do.
QTEST_MAIN(TstFormWindow)
#include "tst_formwindow.moc"
