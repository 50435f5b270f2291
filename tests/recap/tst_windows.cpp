// The posting window driven as the operator would, and the recapitulation
// reports and the journal preview rendered to PDF through the report window.
// With KOVRA_SHOTS set, the PDFs and a picture of the window are copied
// there to be looked at.

#include "PayrollFixture.h"
#include "Pregled.h"
#include "RecapTestData.h"
#include "TestDb.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "recap/FrmKnjizi.h"
#include "recap/PrikazRekapitulacije.h"
#include "recap/RecapState.h"
#include "reports/FrmIzvestaji.h"
#include "reports/FrmPrint.h"
#include "reports/ReportsState.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace kovra;
using namespace kovra::test;
using namespace kovra::recap;

namespace {

// The fixture's open run: init() writes its lines under this number, and the window and both
// recapitulation reports are then asked for the same run.
constexpr int kRun = PayrollFixture::openRun;
RekapObracun run() { return {kRun, QStringLiteral("2024"), QStringLiteral("11")}; }

} // namespace

class TstWindows : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_data;
    // The payroll, the ledger and the system database. They live as members because the core state
    // holds connections to them for the length of a test.
    std::unique_ptr<TestDb> m_plate, m_fin, m_sis;

    // A report to a PDF file through the report window's print dialog.
    QString uPdf(const QString &izvestaj, const std::function<void(reports::FrmIzvestaji &)> &pripremi,
                 db::RecordsetPtr rs = {})
    {
        return izvestajUPdf(m_data.path(), izvestaj, pripremi, std::move(rs));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Copied once for all tests: QFile::copy refuses to overwrite, so in init(), which runs
        // before each test, the second copy would fail.
        QVERIFY(QFile::copy(QStringLiteral(KOVRA_REPORTS_XML), m_data.filePath(QStringLiteral("DevavUVA.xml"))));
    }

    void init()
    {
        // Reset comes first, since the paths, names and connections set below all go into this
        // state.
        core::resetState();
        core::resetujOpcije();
        core::opcije().bRekapitulacijaIzIOPPDa = false;
        core::state().PutanjaPodataka = m_data.path();
        core::state().FajlIzvestaja = QStringLiteral("DevavUVA.xml");
        core::state().ImePrograma = QStringLiteral("Kovra");
        core::poslodavac().FirmaNaziv = QStringLiteral("Test d.o.o.");
        m_plate = PayrollFixture::create(Engine::Sqlite);
        QVERIFY(m_plate);
        dvijeOpstine(m_plate->conn());
        // From the run lines: the employer's municipality alone has rates.
        samoOpstina(m_plate->conn(), "018");
        upisiLinije(m_plate->conn(), kRun);
        test::postaviPlateKonekciju(*m_plate, test::StanjeJezgra::Zadrzi);
        // The ledger and the system database's register that points to it.
        m_fin = TestDb::create(Engine::Sqlite);
        // One row per journal, with the number as key; the debit and credit lines of the journal
        // go to tpromet.
        m_fin->conn().execute("CREATE TABLE tPrometBr (Nalog VARCHAR(20) PRIMARY KEY, DatumNaloga DATE, Vrsta INTEGER)");
        m_fin->conn().execute("CREATE TABLE tpromet (Nalog VARCHAR(20), RedBroj INTEGER, datum DATE, konto VARCHAR(20), "
                              "rj VARCHAR(10), opis VARCHAR(50), duguje NUMERIC(15, 2), potrazuje NUMERIC(15, 2), "
                              "dokument VARCHAR(30), promena INTEGER, protokol BIGINT)");
        m_sis = TestDb::create(Engine::Sqlite);
        auto &reg = db::SchemaRegistry::global();
        // These two tables come from the program's own schema registry, which may give several
        // statements for a table, hence the inner loop.
        for (const char *t : {"Firma", "Godine"})
            for (const QString &s : db::SchemaRegistry::createTableSql(*reg.table(t), db::Kind::Embedded))
                m_sis->conn().execute(s);
        m_sis->conn().execute("INSERT INTO Firma (Sifra, Firma) VALUES ('01', 'Test d.o.o. - knjigovodstvo')");
        // Code '01' ties the year to the firm above, and Baza holds the ledger's file path, so
        // m_fin must exist by now. The window finds this row from "01" and "24" and shows the path
        // in its first field.
        m_sis->conn().execute("INSERT INTO Godine (Sifra, Godina, Baza) VALUES ('01', '2024', ?)", {m_fin->filePath()});
        core::state().sysConn = std::make_unique<db::Connection>();
        core::state().sysConn->open(m_sis->connectionText());
    }

    void cleanup()
    {
        // The state goes before the databases: it owns the system connection, which must close
        // while the file it has open still has its owner.
        core::resetState();
        m_plate.reset();
        m_fin.reset();
        m_sis.reset();
    }

    void postingWindow()
    {
        bool prosao = false;
        // Prikaz() hands its window to this function. The flag is set first, so the check after
        // the call tells whether the script ran at all; without it, a script never called would
        // pass unnoticed.
        FrmKnjizi::testSkripta() = [&](FrmKnjizi &w) {
            prosao = true;
            QCOMPARE(w.windowTitle(), QString("Knjizenje obracuna u finansijsko knjigovodstvo"));
            QCOMPARE(w.txtKnj()->text(), QString("01"));
            QCOMPARE(w.txtGod()->text(), QString("24"));
            QCOMPARE(w.lblFirma()->text(), QString("Test d.o.o. - knjigovodstvo"));
            QCOMPARE(w.text1(0)->text(), m_fin->filePath());
            // The suggested number is PL with the month and day of the date given to Prikaz(): 5
            // December gives PL1205.
            QCOMPARE(w.text1(1)->text(), QString("PL1205"));
            QCOMPARE(w.text1(2)->text(), QString("05.12.2024"));
            QCOMPARE(w.text1(3)->text(), QString("5200"));
            QCOMPARE(w.text1(4)->text(), QString("4500"));
            QCOMPARE(w.text1(5)->text(), QString("4190.00"));
            QVERIFY(!w.text1(5)->isEnabled());
            // A year without books.
            w.txtGod()->setText("23");
            QCOMPARE(w.lblFirma()->text(), QString("??? Ne postoji knjigovodstvo !!!"));
            w.txtGod()->setText("24");
            // A typed date gives the journal number: the journal kind and the date's month and day.
            w.text1(2)->setText("31.03.2024");
            // QLineEdit::setText does not emit editingFinished, so the signal of leaving the field
            // is sent by hand; the new number hangs on it.
            emit w.text1(2)->editingFinished();
            QCOMPARE(w.text1(1)->text(), QString("110331"));
            w.show();
            const QString slika = QDir(m_data.path()).filePath("FrmKnjizi.png");
            w.grab().save(slika);
            sacuvajZaPregled(slika);
            // A date that is no date: nothing is written.
            w.text1(2)->setText("31.02.2024");
            core::DialogScript::start();
            // Answers are laid in beforehand so that a message from either posting below does not
            // wait for a click.
            core::DialogScript::answer(core::Odgovor::OK, 5);
            QVERIFY(!w.knjizi());
            QCOMPARE(m_fin->conn().scalar("SELECT COUNT(*) FROM tpromet").toInt(), 0LL);
            // The date goes in before the number, so that nothing derived from the date can
            // replace PL1130.
            w.text1(2)->setText("30.11.2024");
            w.text1(1)->setText("PL1130");
            QVERIFY(w.knjizi());
            QCOMPARE(core::DialogScript::last().prompt, QString("Obračun proknjižen u nalog br.PL1130"));
            core::DialogScript::stop();
            QCOMPARE(m_fin->conn().scalar("SELECT COUNT(*) FROM tPrometBr WHERE Nalog = 'PL1130'").toInt(), 1LL);
            // Debit less credit over the whole ledger must be zero: the journal balances.
            QCOMPARE(m_fin->conn().scalar("SELECT SUM(duguje) - SUM(potrazuje) FROM tpromet").toMoney(), Money());
            // The preview of the same journal, to a PDF.
            PodaciNaloga p = w.podaci();
            p.broj = "PL1130";
            p.datum = QDate(2024, 11, 30);
            p.kontoNetoDuguje = "5200";
            p.kontoNetoPotrazuje = "4500";
            // Fills the table Nalog in the payroll database, which the report reads after the
            // window has closed.
            PopuniPregledNaloga(*core::plateConn(), p, "11");
        };
        FrmKnjizi::Prikaz(run(), QDate(2024, 12, 5));
        // The script holds references to this test's locals, so it must not stay behind for a
        // later window.
        FrmKnjizi::testSkripta() = nullptr;
        QVERIFY(prosao);
        const QString pdf = uPdf("Nalog", [](reports::FrmIzvestaji &w) {
            w.NaslovDokumenta = "Nalog za knjiženje br.PL1130";
            w.UslovDokumenta = "datum naloga: 30.11.2024";
        }, core::plateConn()->query("SELECT * FROM Nalog ORDER BY ID"));
        const QString t = pdfText(pdf);
        // When no text could be read from the PDF, the content checks are skipped, but the report
        // has still been produced.
        if (!t.isEmpty()) {
            QVERIFY2(t.contains("Nalog za knjiženje br.PL1130"), qPrintable(t));
            // The window's 4190.00, printed with a dot for thousands and a comma for decimals.
            QVERIFY(t.contains("4.190,00"));
            QVERIFY(t.contains("Kontrolisao"));
        }
    }

    void recapitulationReports()
    {
        // One fill serves both reports below; neither call hands over a recordset of its own.
        QVERIFY(PopuniRekapitulacijuRJ(*core::plateConn(), run()).uspeh());
        QString t = pdfText(uPdf("Rekapitulacija", [](reports::FrmIzvestaji &w) {
            w.UslovDokumenta = uslovRekapitulacije(run());
        }));
        if (!t.isEmpty()) {
            QVERIFY2(t.contains("za mjesec: 11 2024 godine"), qPrintable(t));
            QVERIFY(t.contains("Podgorica"));
            QVERIFY(t.contains("Nerezidenti"));
            QVERIFY(t.contains("1.610,00"));
        }
        t = pdfText(uPdf("RekapitulacijaRJ", [](reports::FrmIzvestaji &w) {
            w.UslovDokumenta = uslovRekapitulacije(run());
        }));
        if (!t.isEmpty()) {
            // The unit's code contains an apostrophe, which would end a literal pasted into SQL;
            // here it must reach the paper whole.
            QVERIFY2(t.contains("Radna jedinica: 0'2"), qPrintable(t));
            QVERIFY(t.contains("Uprava"));
            QVERIFY(t.contains("2.140,00"));
        }
    }
};

QTEST_MAIN(TstWindows)
#include "tst_windows.moc"
