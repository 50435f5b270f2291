// The window "Obrazac IOPPD" driven as the operator would: opened on the
// main window's run it offers the fill, shows the items and their totals,
// gives the main window's run back when it closes; the basis-97 rebuild, the
// new header, the file for sending; the reports "IOPPD0" and "IOPPD"
// rendered to PDF; the payment-basis window. With KOVRA_SHOTS set, the
// PDFs and pictures of the windows are copied there to be looked at.

#include "PayrollFixture.h"
#include "Pregled.h"
#include "TestDb.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"
#include "platform/types/Money.h"
#include "reports/FrmIzvestaji.h"
#include "reports/FrmPrint.h"
#include "returns/FrmIOPD.h"
#include "returns/FrmIOPPDOsnov.h"

#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace kovra;
using namespace kovra::test;
using returns::FrmIOPD;

namespace {

int count(const QString &sql) { return int(core::plateConn()->scalar(sql).toInt()); }

} // namespace

class TstIoppdWindow : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_data;
    std::unique_ptr<TestDb> m_plate;

    QString uPdf(const QString &izvestaj, qint32 zaglavlje)
    {
        return izvestajUPdf(m_data.path(), izvestaj, {}, {}, QStringLiteral("ZaglavljeID = %1").arg(zaglavlje));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::copy(QStringLiteral(KOVRA_REPORTS_XML), m_data.filePath(QStringLiteral("DevavUVA.xml"))));
        kovra::paths::setProgramFolderOverride(m_data.path());
        // As the program sets it at start: the window shows Montenegrin numbers and dates.
        QLocale::setDefault(kovra::Money::defaultLocale());
    }

    void init()
    {
        core::resetState();
        core::resetujOpcije();
        core::state().PutanjaPodataka = m_data.path();
        core::state().FajlIzvestaja = QStringLiteral("DevavUVA.xml");
        core::state().ImePrograma = QStringLiteral("Kovra");
        core::poslodavac().FirmaNaziv = QStringLiteral("Test d.o.o.");
        core::poslodavac().FirmaPIB = QStringLiteral("02000001");
        m_plate = PayrollFixture::create(Engine::Sqlite);
        QVERIFY(m_plate);
        test::postaviPlateKonekciju(*m_plate, test::StanjeJezgra::Zadrzi);
        calc::RateSet s;
        s.StopaDoprinosa204 = Money::fromRaw(2000);
        s.PorezOslobodjen = Money::fromUnits(700);
        s.PorezDonjaGranica = Money::fromRaw(7000100);
        s.PorezGornjaGranica = Money::fromUnits(1000);
        s.PorezStopa2 = Money::fromUnits(9);
        s.PorezStopa3 = Money::fromUnits(15);
        s.StopaPrireza = Money::fromUnits(13);
        calc::engine().setStope(s);
        // The main window stands on the open November run.
        calc::engine().setTekuciObracun(PayrollFixture::openRun, "2024", "11");
    }

    void cleanup()
    {
        core::resetState();
        m_plate.reset();
    }

    void opensFillsAndGivesTheRunBack()
    {
        bool prosao = false;
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes);   // the fill's question
        FrmIOPD::testSkripta() = [&](FrmIOPD &w) {
            prosao = true;
            QCOMPARE(w.windowTitle(), QString("Obrazac IOPPD"));
            QCOMPARE(w.txtGodina()->text(), QString("2024"));
            QCOMPARE(w.txtMesec()->text(), QString("11"));
            QVERIFY(core::DialogScript::last().prompt.startsWith("Popunjavanje podataka se vrši na osnovu obračuna."));
            // Four items of the run and two of basis 97.
            QCOMPARE(w.rsOPD()->recordCount(), 6);
            QCOMPARE(w.grid()->rowCount(), 6);
            QVERIFY(w.tekuceZaglavlje() > 0);
            // Totals: basis 97 adds no gross and no net.
            QCOMPARE(w.grid()->column(8)->footerText(), QString("3.600,00"));
            QCOMPARE(w.grid()->column(9)->footerText(), QString("258,00"));
            w.resize(1500, 800);
            w.show();
            QTest::qWait(50);
            const QString slika = QDir(m_data.path()).filePath("frmIOPD.png");
            w.grab().save(slika);
            sacuvajZaPregled(slika);

            // Another month: the closed October run is filled (the window's run
            // was open), and the current run moves to it while the window is open.
            w.txtGodina()->setText("2024");
            w.txtMesec()->setText("10");
            QVERIFY(w.OtvoriIOPPD());
            QCOMPARE(w.rsOPD()->recordCount(), 0);
            w.Popuni(false);
            QCOMPARE(w.rsOPD()->recordCount(), 6);
            QCOMPARE(calc::engine().TekuciObracun(), PayrollFixture::closedRun);

            // "Dodaj 97" rebuilds the basis-97 items with the other items' tax cleared.
            w.Dodaj97(false);
            QCOMPARE(count("SELECT COUNT(*) FROM IOPPD WHERE Broj = 1 AND OsnovID = 97"), 2);
            QCOMPARE(count("SELECT COUNT(*) FROM IOPPD WHERE Broj = 1 AND OsnovID = 1 AND Porez <> 0"), 0);

            // "&Novi": a header of its own for the month, marked -2.
            w.NoviIOPPD();
            QCOMPARE(count("SELECT COUNT(*) FROM IOPDobr WHERE Godina = '2024' AND Mjesec = '10' AND Broj = -2"), 1);

            // The file for sending.
            const QString csv = QDir(m_data.path()).filePath("IOPPD.csv");
            core::DialogScript::start();
            core::DialogScript::text(csv);
            core::DialogScript::answer(core::Odgovor::OK);
            w.IzvozIOPPD();
            QFile f(csv);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll().count("\r\n"), 7);
        };
        FrmIOPD::Prikaz();
        FrmIOPD::testSkripta() = nullptr;
        core::DialogScript::stop();
        QVERIFY(prosao);
        // Closed: the main window's run again.
        QCOMPARE(calc::engine().TekuciObracun(), PayrollFixture::openRun);
        QCOMPARE(calc::engine().MesecObracuna(), QString("11"));
    }

    void noQuestionOnAClosedRunInStep()
    {
        calc::engine().setTekuciObracun(PayrollFixture::closedRun, "2024", "10");
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes);
        FrmIOPD::testSkripta() = [&](FrmIOPD &w) {
            QVERIFY(w.zakljucen());
            QCOMPARE(w.rsOPD()->recordCount(), 6);
        };
        FrmIOPD::Prikaz();   // empty month: the fill is offered even for a closed run
        QCOMPARE(int(core::DialogScript::records().size()), 1);
        FrmIOPD::testSkripta() = [&](FrmIOPD &w) {
            QVERIFY(w.zakljucen());
            w.Popuni(true);   // refused without a word on a closed run
        };
        const int before = int(core::DialogScript::records().size());
        FrmIOPD::Prikaz();
        FrmIOPD::testSkripta() = nullptr;
        QCOMPARE(int(core::DialogScript::records().size()), before);
        core::DialogScript::stop();
    }

    void reports()
    {
        calc::engine().setTekuciObracun(PayrollFixture::closedRun, "2024", "10");
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes);
        qint32 h = 0;
        FrmIOPD::testSkripta() = [&](FrmIOPD &w) { h = w.tekuceZaglavlje(); };
        FrmIOPD::Prikaz();
        FrmIOPD::testSkripta() = nullptr;
        core::DialogScript::stop();
        QVERIFY(h > 0);
        QString t = pdfText(uPdf("IOPPD0", h));
        if (!t.isEmpty()) {
            QVERIFY2(t.contains("OBRAZAC IOPPD"), qPrintable(t));
            QVERIFY(t.contains("Test d.o.o."));
            QVERIFY(t.contains("3.600,00"));
            QVERIFY(t.contains("258,00"));
        }
        t = pdfText(uPdf("IOPPD", h));
        if (!t.isEmpty()) {
            QVERIFY2(t.contains("Petrović Marko"), qPrintable(t));
            QVERIFY(t.contains("1.500,00"));
            QVERIFY(t.contains("3.600,00"));
        }
    }

    void paymentBasesWindow()
    {
        core::plateConn()->execute("UPDATE IOPPDOsnov SET KontirId = NULL WHERE OsnovID = 65");
        auto rs = db::Recordset::create();
        rs->open("SELECT * FROM IOPPDOsnov ORDER BY OsnovID", core::plateConn(), db::LockType::Optimistic);
        bool prosao = false;
        returns::FrmIOPPDOsnov::testSkripta() = [&](returns::FrmIOPPDOsnov &w) {
            prosao = true;
            QCOMPARE(w.windowTitle(), QString("Osnovi za obračun"));
            QCOMPARE(w.grid()->rowCount(), rs->recordCount());
            w.resize(1500, 600);
            w.show();
            QTest::qWait(50);
            const QString slika = QDir(m_data.path()).filePath("frmIOPPDOsnov.png");
            w.grab().save(slika);
            sacuvajZaPregled(slika);
            // Basis 97 has its code: the button is off there; basis 65 has none.
            for (w.rs0()->moveFirst(); w.rs0()->value("OsnovID").toInt() != 97; w.rs0()->moveNext()) {}
            QVERIFY(!w.cmdKreiraj()->isEnabled());
            for (w.rs0()->moveFirst(); w.rs0()->value("OsnovID").toInt() != 65; w.rs0()->moveNext()) {}
            QVERIFY(w.cmdKreiraj()->isEnabled());
            core::DialogScript::start();
            core::DialogScript::answer(core::Odgovor::Yes);
            core::DialogScript::answer(core::Odgovor::OK);
            w.KreirajDoprinose();
            core::DialogScript::stop();
            QCOMPARE(count("SELECT COUNT(*) FROM Doprinosi WHERE Opstina = '265'"), 8);
            // Export, then Import of the file beside the program.
            core::DialogScript::start();
            w.Export();
            core::plateConn()->execute("UPDATE IOPPDOsnov SET Porez = 0.5 WHERE OsnovID = 1");
            w.Import();
            core::DialogScript::stop();
            QCOMPARE(core::plateConn()->scalar("SELECT Porez FROM IOPPDOsnov WHERE OsnovID = 1").toMoney(),
                     Money::fromRaw(900));
        };
        returns::FrmIOPPDOsnov::Prikaz(rs);
        returns::FrmIOPPDOsnov::testSkripta() = nullptr;
        QVERIFY(prosao);
    }
};

QTEST_MAIN(TstIoppdWindow)
#include "tst_ioppdwindow.moc"
