// The report "Radnik" of the shipped report-definition file, printed from
// the worker list to a PDF file through the real report window: the title,
// every worker shown with the list, the count and the total of the
// contracted gross pay.

#include "PayrollFixture.h"
#include "Pregled.h"
#include "RegistryTestSupport.h"
#include "TestDb.h"

#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "registry/FrmRadnici.h"
#include "registry/RegistryState.h"
#include "reports/FrmIzvestaji.h"
#include "reports/FrmPdf.h"
#include "reports/FrmPrint.h"
#include "reports/ReportsState.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra;
using core::DialogScript;

class TstWorkerReport : public QObject {
    Q_OBJECT
    QTemporaryDir m_data;

    // The shipped report definitions in the data folder, as the program
    // installs them at its first start.
    bool izvestajiUPodacima()
    {
        QFile::remove(m_data.filePath(QStringLiteral("DevavUVA.xml")));
        if (!QFile::copy(QStringLiteral(KOVRA_REPORTS_XML), m_data.filePath(QStringLiteral("DevavUVA.xml"))))
            return false;
        core::state().PutanjaPodataka = m_data.path();
        core::state().FajlIzvestaja = QStringLiteral("DevavUVA.xml");
        return true;
    }

private Q_SLOTS:
    void init()
    {
        registry::resetState();
        reports::resetState();
        reports::state().imaStampaca = [] { return true; };
        reports::FrmPrint::setDriver([](reports::FrmPrint &d) {
            d.cmdOpt()->click();
            d.dugme(3)->click();   // PDF
        });
        reports::FrmPdf::setDriver({});
        reports::FrmIzvestaji::setModalRunner([](reports::FrmIzvestaji &w) { w.close(); });
        DialogScript::start();
    }
    void cleanup()
    {
        DialogScript::stop();
        reports::FrmPrint::setDriver({});
        reports::resetState();
        core::resetState();
    }

    void pdf_data() { test::addEngineRows(); }
    void pdf()
    {
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        QVERIFY(izvestajiUPodacima());
        core::state().VrstaZaglavlja = 3;
        core::poslodavac().FirmaNaziv = QStringLiteral("Test d.o.o.");
        db->conn().execute("UPDATE Radnik SET Aktivan = 0 WHERE Radnik = '0004'");
        const QString pdf = QDir(m_data.path()).filePath(QStringLiteral("radnici_") + test::engineName(engine));
        QFile::remove(pdf + QStringLiteral(".PDF"));
        DialogScript::text(pdf);

        registry::FrmRadnici f;
        f.chkAktivni()->click();
        f.Stampa();
        QVERIFY2(QFileInfo::exists(pdf + QStringLiteral(".PDF")), qPrintable(pdf));
        test::sacuvajZaPregled(pdf + QStringLiteral(".PDF"));
        const QString text = test::pdfText(pdf + QStringLiteral(".PDF"));
        QVERIFY(text.contains(QStringLiteral("Spisak radnika")));
        QVERIFY(text.contains(QStringLiteral("Petrović Marko")));
        QVERIFY(text.contains(QStringLiteral("Novak Jan")));
        QVERIFY(!text.contains(QStringLiteral("Radović")));      // inactive: not in the list shown
        QVERIFY(text.contains(QStringLiteral("Ukupno radnika: 3")));
        // 1000 + 800 + 1500
        QVERIFY(text.contains(QStringLiteral("3.300,00")));
    }

    void printerLabelAfterChoosingAFile_data() { test::addEngineRows(); }
    void printerLabelAfterChoosingAFile()
    {
        // The worker list printed: in the print dialog "Izbor printera ..."
        // and, in the system's printer dialog, printing into a file. The
        // label then names that file; before, it showed the empty printer
        // name and port with their separator alone (";").
        QFETCH(test::Engine, engine);
        auto db = test::PayrollFixture::create(engine);
        if (!db)
            return;
        test::postaviPlateKonekciju(*db);
        QVERIFY(izvestajiUPodacima());
        const QString fajl = QDir(m_data.path()).filePath(QStringLiteral("spisak.pdf"));
        QString prije, poslije, sistemski;
        reports::FrmPrint::setDriver([&](reports::FrmPrint &d) {
            prije = d.lblPrinter()->text();
            // The system's dialog: its file box given our file, then accepted.
            QTimer::singleShot(0, [&] {
                auto *pd = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
                if (!pd)
                    return;
                for (QLineEdit *e : pd->findChildren<QLineEdit *>())
                    if (e->text().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) || e->objectName() == QLatin1String("filename")) {
                        e->setText(fajl);
                        sistemski = e->objectName();
                    }
                pd->accept();
            });
            d.cmdPrinter()->click();
            poslije = d.lblPrinter()->text();
            d.cmdOdustani()->click();
        });
        registry::FrmRadnici f;
        f.Stampa();
        QVERIFY2(!sistemski.isNull(), "the printer dialog had no file box");
        for (const QString &t : {prije, poslije}) {
            QVERIFY2(!t.trimmed().isEmpty(), qPrintable(t));
            QVERIFY2(!t.trimmed().startsWith(QLatin1Char(';')) && !t.trimmed().endsWith(QLatin1Char(';')), qPrintable(t));
        }
        QCOMPARE(poslije, QStringLiteral("Štampa u fajl: ") + QDir::toNativeSeparators(fajl));
    }
};

QTEST_MAIN(TstWorkerReport)
#include "tst_workerreport.moc"
