// The report window: Prikaz with every destination, the letterhead and
// parameters, Cyrillic printing, the preview commands and table printing.

#include "TestDb.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/Options.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Command.h"
#include "platform/db/Recordset.h"
#include "platform/paths/Paths.h"
#include "reports/FrmIzvestaji.h"
#include "reports/FrmPdf.h"
#include "reports/FrmPrint.h"
#include "reports/ReportsState.h"

#include <QLayout>
#include <QAction>
#include <QPrinter>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QFile>
#include <QProcess>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovra::reports;
using kovra::Money;
using kovra::Value;
namespace core = kovra::core;
namespace db = kovra::db;
using kovra::report::PageItem;

namespace {

// Builds a detached recordset of n workers with predictable values, so a test can work out its
// expected text from n. The municipalities take turns, which gives each of the three 4 rows when n
// is 12; filters() relies on that.
db::RecordsetPtr workers(int n)
{
    QList<db::FieldInfo> fields;
    auto field = [](const char *name, int type) {
        db::FieldInfo f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        return f;
    };
    fields << field("Radnik", db::AdoType::VarWChar) << field("Prezime", db::AdoType::VarWChar) << field("Ime", db::AdoType::VarWChar)
           << field("Opstina", db::AdoType::VarWChar) << field("Bruto", db::AdoType::Currency) << field("Neto", db::AdoType::Currency);
    auto rs = db::Recordset::createDetached(fields);
    static const char *const opstine[] = {"Bar", "Budva", "Kotor"};
    for (int i = 0; i < n; ++i) {
        rs->addNew();
        // Pads the number with zeros to four digits: the first worker is 0001 and the twelfth
        // 0012.
        rs->setValue(QStringLiteral("Radnik"), Value(QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0'))));
        rs->setValue(QStringLiteral("Prezime"), Value(QStringLiteral("Petrović%1").arg(i + 1)));
        rs->setValue(QStringLiteral("Ime"), Value(QStringLiteral("Ljubo")));
        rs->setValue(QStringLiteral("Opstina"), Value(QString::fromLatin1(opstine[i % 3])));
        rs->setValue(QStringLiteral("Bruto"), Value(Money::fromUnits(1000 + i)));
        rs->setValue(QStringLiteral("Neto"), Value(Money::fromUnits(700 + i)));
        rs->update();
    }
    // Callers get the recordset on its first row. With n = 0 there is no row to move to, and the
    // empty recordset serves the "no data" tests.
    if (n > 0)
        rs->moveFirst();
    return rs;
}

// Joins the pages with a line break, so startsWith() looks at the top of page one and contains()
// searches the whole document.
QString docText(const kovra::report::Document &d)
{
    QStringList t;
    for (int i = 0; i < d.pageCount(); ++i)
        t << d.pageText(i);
    return t.join(QLatin1Char('\n'));
}

// The print dialog answers with the button `i` (-1: Odustani, -2: the close box).
void choose(int i, std::function<void(FrmPrint &)> before = {})
{
    // The driver runs later, inside Prikaz, when choose() has long returned, so `i` and `before`
    // are captured by value. Whatever `before` itself refers to must still live until Prikaz is
    // done.
    FrmPrint::setDriver([i, before](FrmPrint &d) {
        // Options have to be set first, because the button clicked below ends the dialog.
        if (before)
            before(d);
        if (i == -1)
            d.cmdOdustani()->click();
        else if (i == -2)
            d.close();
        else {
            if (i >= 2)
                d.cmdOpt()->click();   // the file buttons are in the options panel
            d.dugme(i)->click();
        }
    });
}

// Keeps the prompts in the order shown. Tests look for one prompt among them, since a run may
// raise other dialogs as well.
QStringList shownMessages()
{
    QStringList out;
    for (const auto &r : core::DialogScript::records())
        out << r.prompt;
    return out;
}

} // namespace

// Each test makes a FrmIzvestaji, answers the dialogs beforehand through drivers and DialogScript,
// and then calls Prikaz or a print method. Windows are watched through QPointer because some runs
// delete their window and others leave it open.
class TestWindow : public QObject {
    Q_OBJECT
private:
    // Stands in for the program's data folder and holds the report definitions; it is removed
    // together with the test object.
    QTemporaryDir m_data;

private Q_SLOTS:
    void initTestCase()
    {
        // The test support sets KOVRA_HOME to a temporary folder; make sure it is linked in and did.
        QVERIFY(!qEnvironmentVariable("KOVRA_HOME").isEmpty());
        QVERIFY(QDir(qEnvironmentVariable("KOVRA_HOME")).exists());
        // The tests below write and delete files under the export folder, so the program's root
        // has to lie inside the temporary home before any of them runs.
        QVERIFY(kovra::paths::root().startsWith(qEnvironmentVariable("KOVRA_HOME")));
        QVERIFY(m_data.isValid());
        // The copy gets the file name that the tests pass to Prikaz. QFile::copy does not
        // overwrite, which is no hindrance in a folder just created.
        QVERIFY(QFile::copy(QStringLiteral(KOVRA_REPORTS_XML), m_data.filePath(QStringLiteral("DevavUVA.xml"))));
    }

    // The resets come first and the test values after them; in the other order the values would be
    // wiped. Tests change single settings on top of this state.
    void init()
    {
        core::resetState();
        core::resetujOpcije();
        resetState();
        core::state().PutanjaPodataka = m_data.path();
        // printDialogLetterheadHoldsForOneRun() expects this value to be back after its run, so
        // change both together.
        core::state().VrstaZaglavlja = 3;
        core::state().ImeKorisnika = QStringLiteral("Operater");
        core::state().PlateConnString = QStringLiteral("Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=Plate;Password=tajna");
        core::Poslodavac &f = core::poslodavac();
        f.FirmaNaziv = QStringLiteral("Kovra Test d.o.o.");
        f.FirmaAdresa = QStringLiteral("Njegoševa 1");
        f.FirmaTelefon = QStringLiteral("020 123");
        f.FirmaPIB = QStringLiteral("02012345");
        // A printer is present by default; the tests without one replace this function themselves.
        state().imaStampaca = [] { return true; };
        core::DialogScript::start();
        // Drivers from an earlier test can hold references to its local variables, so both are
        // cleared before anything can open a dialog.
        FrmPrint::setDriver({});
        FrmPdf::setDriver({});
        // A modal window would wait for a user, so it is closed as soon as it is run. Likewise the
        // print dialog is replaced by a plain "false".
        FrmIzvestaji::setModalRunner([](FrmIzvestaji &w) { w.close(); });
        FrmIzvestaji::setPrintDialogRunner([](QPrinter &) { return false; });
    }
    void cleanup()
    {
        core::DialogScript::stop();
        // Windows closed at the end of a test are deleted here, before init() resets the state for
        // the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Without a name set, Robno.xml in the data folder is used. A name that is set replaces
    // Robno.xml, and an empty name brings it back. With no data folder the bare file name is
    // returned.
    void reportFileResolution()
    {
        FrmIzvestaji *w = new FrmIzvestaji;
        QCOMPARE(w->xmlFile(), QDir(m_data.path()).filePath(QStringLiteral("Robno.xml")));
        w->setXmlFile(QStringLiteral("Plata.xml"));
        QCOMPARE(w->xmlFile(), QDir(m_data.path()).filePath(QStringLiteral("Plata.xml")));
        core::state().PutanjaPodataka.clear();
        w->setXmlFile(QString());
        QCOMPARE(w->xmlFile(), QStringLiteral("Robno.xml"));
        // The window was not shown, so it is deleted directly and not through close().
        delete w;
    }

    void screenRunWithLetterheadAndParameters()
    {
        // QFAIL leaves only this lambda, but it still marks the running test as failed.
        FrmPrint::setDriver([](FrmPrint &) { QFAIL("the print dialog must not show"); });
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        // Choosing the screen beforehand makes Prikaz skip the print dialog, which the driver
        // above checks.
        w->setEkran(true);
        w->NaslovDokumenta = QStringLiteral("Neto za mart");
        w->UslovDokumenta = QStringLiteral("Obračun br. 3");
        w->ParametarDodaj(QStringLiteral("lblUslov"), Value(QStringLiteral("prvo")));
        w->ParametarDodaj(QStringLiteral("lblUslov"), Value(QStringLiteral("Obračun 3, mart 2024")));   // later wins
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), workers(12), QString(), QStringLiteral("DevavUVA.xml"));
        // A screen run must leave the window alive when Prikaz returns, unlike the runs into a
        // file.
        QVERIFY(w);
        // naSta holds the chosen destination with the same number as the dialog's button: 1 is the
        // screen, as in choose(1).
        QCOMPARE(w->naSta, 1);
        QVERIFY(w->isVisible());
        QVERIFY(w->isMaximized());   // the preview opens maximised
        const QString t = docText(w->dokument());
        // The letterhead has to open the document, company name first and the address line right
        // under it; the report's own title comes later.
        QVERIFY2(t.startsWith(QStringLiteral("Kovra Test d.o.o.\nNjegoševa 1, Telefon: 020 123, PIB: 02012345")), qPrintable(t.left(200)));
        QVERIFY(t.contains(QStringLiteral("Neto za mart")));
        QVERIFY(t.contains(QStringLiteral("Obračun 3, mart 2024")));
        QVERIFY(!t.contains(QStringLiteral("prvo")));
        // The total counts the 12 rows passed in, so none was lost on the way through the report.
        QVERIFY(t.contains(QStringLiteral("Svega (radnika: 12)")));
        QCOMPARE(w->windowTitle(), QStringLiteral("Izvestaji - Neto za mart"));
        // Once the report is ready the stop button serves as the exit button, and its caption says
        // so.
        QCOMPARE(w->cmdStop()->text(), QStringLiteral("&Izlaz"));
        QCOMPARE(w->statusTekst(1), QStringLiteral("Izveštaj spreman"));
        // Saves a picture of the window only when this variable names a file; an ordinary run
        // skips the block.
        const QString shot = qEnvironmentVariable("KOVRA_REPORT_WINDOW_PNG");
        if (!shot.isEmpty()) {
            w->resize(1000, 760);
            w->vp()->setFitMode(3);
            w->grab().save(shot);
        }
        w->close();
    }

    void marginsAndPaper()
    {
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->setEkran(true);
        // A text with a unit is converted to twips: 10 mm / 25.4 × 1440 = 566.9, rounded to 567.
        // The plain number 720 on the next line is taken as twips already.
        w->setMarginLeft(QStringLiteral("10mm"));
        w->setMarginTop(720);
        // An empty text clears the margin to an invalid value, and the run below then falls back
        // to the 850 from the report's definition.
        w->setMarginBottom(QString());
        QCOMPARE(w->MarginLeft().toInt(), 567);
        QCOMPARE(w->MarginTop().toInt(), 720);
        QVERIFY(!w->MarginBottom().isValid());
        w->setPageWidth(8000.4);
        w->setPageHeight(9000.6);
        // The two setters differ: the width keeps its fraction and the height is rounded when set.
        // In the document both are whole numbers, 8000 and 9001.
        QCOMPARE(w->PageWidth(), 8000.4);     // kept as set
        QCOMPARE(w->PageHeight(), 9001.0);    // rounded
        // No paper size was chosen here; giving a width and height is what switches it to 256.
        QCOMPARE(w->PaperSize(), 256);
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), workers(3), QString(), QStringLiteral("DevavUVA.xml"));
        const auto &doc = w->dokument();
        QCOMPARE(doc.marginLeft, 567);
        QCOMPARE(doc.marginTop, 720);
        QCOMPARE(doc.marginBottom, 850);      // the report's own
        QCOMPARE(doc.pageWidth, 8000);
        QCOMPARE(doc.pageHeight, 9001);
        w->close();
        // "Paragon blok98" ignores the stored paper.
        QTemporaryDir dir;
        // A folder of its own is used so that this small definition does not get into the data
        // folder shared by the other tests.
        QFile f(dir.filePath(QStringLiteral("Plata.xml")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<reports><report name=\"Paragon blok98\"><section kind=\"detail\" height=\"300\">"
                "<field name=\"x\" width=\"2000\" height=\"300\" text=\"paragon\"/></section></report></reports>");
        f.close();
        core::state().PutanjaPodataka = dir.path();
        w = new FrmIzvestaji;
        w->setEkran(true);
        // The paper 9 and the width 100 are there to be ignored: the page must come out as 6120 by
        // 8640 twips, which is 4.25 by 6 inches.
        w->setPaperSize(9);
        w->setPageWidth(100);
        // No recordset is passed; the report has one detail section with a fixed text and needs no
        // data.
        w->Prikaz(QStringLiteral("Paragon blok98"), {}, QString(), QStringLiteral("Plata.xml"));
        QCOMPARE(w->dokument().pageWidth, 6120);
        QCOMPARE(w->dokument().pageHeight, 8640);
        w->close();
    }

    void copyWatermark()
    {
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->setEkran(true);
        // The last argument asks for a copy, which shows as a picture behind the page.
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), workers(3), QString(), QStringLiteral("DevavUVA.xml"), true);
        QVERIFY(!w->dokument().background.isNull());
        w->close();
    }

    void hundredParametersAtMost()
    {
        FrmIzvestaji *w = new FrmIzvestaji;
        // The names all differ, so one parameter replacing another cannot be what keeps the count
        // down. The last one, p100, is the one too many.
        for (int i = 0; i < 101; ++i)
            w->ParametarDodaj(QStringLiteral("p%1").arg(i), Value(i));
        QCOMPARE(w->brojParametara(), 100);
        delete w;
    }

    void destinations_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("answer");     // PDF name typed
        QTest::addColumn<QString>("file");       // expected, relative to the export folder ("" none)
        // HTML and RTF files are named after the report, so these rows type no name. Only the PDF
        // run asks for one.
        QTest::newRow("html") << 4 << QString() << "NetoPoOpstinama.htm";
        QTest::newRow("rtf") << 2 << QString() << "NetoPoOpstinama.rtf";
        // A name typed without an extension gets ".PDF" in capitals, while one that ends in ".pdf"
        // is left as typed.
        QTest::newRow("pdf gets .PDF") << 3 << "izvoz" << "izvoz.PDF";
        QTest::newRow("pdf keeps .pdf") << 3 << "Izvoz2.pdf" << "Izvoz2.pdf";
    }
    void destinations()
    {
        QFETCH(int, button);
        QFETCH(QString, answer);
        QFETCH(QString, file);
        const QString folder = izvozniFolder();
        // Checked before the removal below, so that nothing outside the test's own root can be
        // deleted.
        QVERIFY(folder.startsWith(kovra::paths::root()));
        // A file left from an earlier run would raise the overwrite question and would also
        // satisfy the existence check without any export.
        QFile::remove(QDir(folder).filePath(file));
        if (!answer.isEmpty())
            core::DialogScript::text(QDir(folder).filePath(answer));
        choose(button);
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), workers(30), QString(), QStringLiteral("DevavUVA.xml"));
        // The window may already have deleted itself inside Prikaz. naSta is read only while it
        // lives; otherwise the comparison passes with the expected value.
        QCOMPARE(w ? w->naSta : button, button);
        const QString path = QDir(folder).filePath(file);
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QVERIFY(QFileInfo(path).size() > 500);
        if (button == 3) {
            // The name asked for, then where the file was written, whole.
            const auto zapis = core::DialogScript::records();
            // Guards the index size() - 2 below, which would be negative with a single record.
            QVERIFY(zapis.size() >= 2);
            QCOMPARE(zapis.at(zapis.size() - 2).title, QStringLiteral("Expot u PDF"));
            QCOMPARE(zapis.last().prompt,
                     QStringLiteral("Izveštaj izvezen u fajl: ") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
            QProcess p;
            // pdftotext is optional: if it is not installed or fails, the text check is skipped
            // and the test goes on. The "-" sends the text to standard output.
            p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
            if (p.waitForFinished(30000) && p.exitCode() == 0)
                QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("Svega (radnika: 30)")));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);   // file runs leave no window behind
    }

    // Each company's exports go to a folder of its own, and an export over
    // a file already there asks first: "Ne" keeps it, "Da" replaces it.
    void exportsStayWithTheirCompany()
    {
        // The export folder follows the current database: FirmaB.mdb leads to a folder named
        // FirmaB. Only the setting changes here; neither database file exists.
        core::state().TekucaBaza = m_data.filePath(QStringLiteral("FirmaA.mdb"));
        const QString folderA = izvozniFolder();
        core::state().TekucaBaza = m_data.filePath(QStringLiteral("FirmaB.mdb"));
        const QString folderB = izvozniFolder();
        QVERIFY(folderA != folderB);
        QVERIFY(folderB.startsWith(kovra::paths::root()));
        QCOMPARE(QFileInfo(folderB).fileName(), QStringLiteral("FirmaB"));
        const QString path = QDir(folderB).filePath(QStringLiteral("NetoPoOpstinama.htm"));
        const QString other = QDir(folderA).filePath(QStringLiteral("NetoPoOpstinama.htm"));
        // Company A's file must be absent at the start, or the last check of this test would prove
        // nothing.
        QFile::remove(other);
        // Reads the file afresh at each call. A file that cannot be opened gives an empty array,
        // which fails both comparisons below.
        const auto sadrzaj = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        for (const int odgovor : {int(core::Odgovor::No), int(core::Odgovor::Yes)}) {
            {
                // The block around this file object closes it, so that "STARO" is on disk before
                // the export looks at the path.
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write("STARO");
            }
            // Each round starts its own script, so the one answer queued next belongs to the
            // overwrite question of this round.
            core::DialogScript::start();
            core::DialogScript::answer(odgovor);
            choose(4);
            QPointer<FrmIzvestaji> w = new FrmIzvestaji;
            w->Prikaz(QStringLiteral("NetoPoOpstinama"), workers(30), QString(), QStringLiteral("DevavUVA.xml"));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY2(core::DialogScript::records().size() >= 1
                         && core::DialogScript::records().first().prompt.contains(QStringLiteral("već postoji")),
                     qPrintable(core::DialogScript::last().prompt));
            // The size tells the outcomes apart: "STARO" is 5 bytes, and an exported report is
            // well above 500.
            if (odgovor == core::Odgovor::No)
                QCOMPARE(sadrzaj(), QByteArray("STARO"));
            else
                QVERIFY(sadrzaj().size() > 500);
        }
        QVERIFY(!QFileInfo::exists(other));   // company A's folder untouched
    }

    void cancelAndCloseBoxPrintNothing_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Odustani") << -1;
        QTest::newRow("close box") << -2;
    }
    void cancelAndCloseBoxPrintNothing()
    {
        QFETCH(int, how);
        int printed = 0;
        // Counts print dialogs through a reference to the local variable; init() replaces this
        // runner before the next test.
        FrmIzvestaji::setPrintDialogRunner([&](QPrinter &) { ++printed; return false; });
        choose(how);
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), workers(3), QString(), QStringLiteral("DevavUVA.xml"));
        // Both ways out of the dialog set naSta to 5, which is none of the destinations. As in
        // destinations(), it is read only if the window still exists.
        QCOMPARE(w ? w->naSta : 5, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
        QCOMPARE(printed, 0);
    }

    void noPrinterRefusesPrintingOnly()
    {
        // Replaces the printer that init() reports as present; the function is asked during the
        // run, so it must be set before Prikaz.
        state().imaStampaca = [] { return false; };
        choose(0);
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), workers(3), QString(), QStringLiteral("DevavUVA.xml"));
        // The offer of a PDF file is expected in place of the plain message that there is no
        // printer, which must not appear at all.
        QVERIFY(shownMessages().contains(porukaStampeUPdf()));
        QVERIFY(!shownMessages().contains(porukaNemaStampaca()));
        // A PDF still works without a printer.
        const QString pdf = QDir(izvozniFolder()).filePath(QStringLiteral("bezStampaca"));
        // The name is typed without an extension and gets ".PDF", so that is the file to clear
        // away first and to look for afterwards.
        QFile::remove(pdf + QStringLiteral(".PDF"));
        core::DialogScript::text(pdf);
        choose(3);
        w = new FrmIzvestaji;
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), workers(3), QString(), QStringLiteral("DevavUVA.xml"));
        QVERIFY(QFileInfo::exists(pdf + QStringLiteral(".PDF")));
    }

    // "&Stampa" without a printer: the clerk is offered a PDF file in the
    // printer's place at once (no message first), and the report's pages are
    // written there.
    void noPrinterOffersPdf()
    {
        state().imaStampaca = [] { return false; };
        const QString pdf = QDir(izvozniFolder()).filePath(QStringLiteral("stampaBezStampaca.pdf"));
        QFile::remove(pdf);
        core::DialogScript::start();
        // The replies are used in this order: Yes to the offer, then the name of the file.
        core::DialogScript::answer(core::Odgovor::Yes);
        core::DialogScript::text(pdf);
        choose(0);
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), workers(3), QString(), QStringLiteral("DevavUVA.xml"));
        QCOMPARE(core::DialogScript::records().first().prompt, porukaStampeUPdf());
        QVERIFY(!shownMessages().contains(porukaNemaStampaca()));
        // Keeps processing events and trying again, for a few seconds at most, as the file may be
        // filled only after Prikaz returns. Every try builds a new QFileInfo and so reads the size
        // from disk again.
        QTRY_VERIFY(QFileInfo(pdf).size() > 0);
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // These five bytes open a PDF file, so the content is checked and not just its size.
        QVERIFY(f.read(5) == "%PDF-");
    }

    void noDataAndMissingReport()
    {
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->setEkran(true);
        // The report exists but the recordset is empty, which gives a message of its own,
        // different from the one for an unknown report.
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), workers(0), QString(), QStringLiteral("DevavUVA.xml"));
        QVERIFY(shownMessages().contains(QStringLiteral("Nema podataka za izveštaj")));
        w = new FrmIzvestaji;
        w->setEkran(true);
        w->Prikaz(QStringLiteral("NemaGa"), workers(2), QString(), QStringLiteral("DevavUVA.xml"));
        // The message ends with the full path of the definition file that was searched, so it must
        // be built from the current data folder.
        const QString expected = QStringLiteral("Izveštaj koji ste tražili nije trenutno dostupan za prikaz i štampu. Nazovite ZEB i "
                                                "tražite da Vam se pošalje definicija izveštaja ")
            + QDir(m_data.path()).filePath(QStringLiteral("DevavUVA.xml"));
        QVERIFY(shownMessages().contains(expected));
        // The window may or may not outlive a failed run, so it is closed only if it is still
        // there.
        if (w)
            w->close();
    }

    void filters_data()
    {
        QTest::addColumn<QString>("ownFilter");
        QTest::addColumn<QString>("sFilter");
        QTest::addColumn<int>("rows");
        QTest::newRow("recordset's own filter") << "Opstina = 'Bar'" << "" << 4;
        // The two filters must not be combined: "Bar" and "not Bar" together would leave 0 rows.
        // Replacing the first leaves the 8 rows of the other two municipalities out of 12.
        QTest::newRow("sFilter replaces it") << "Opstina = 'Bar'" << "Opstina <> 'Bar'" << 8;
        QTest::newRow("none") << "" << "" << 12;
    }
    void filters()
    {
        QFETCH(QString, ownFilter);
        QFETCH(QString, sFilter);
        QFETCH(int, rows);
        // Kept in a variable because the same recordset is inspected again after the run.
        auto rs = workers(12);
        if (!ownFilter.isEmpty())
            rs->setFilter(ownFilter);
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->setEkran(true);
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), rs, sFilter, QStringLiteral("DevavUVA.xml"));
        QVERIFY(docText(w->dokument()).contains(QStringLiteral("Svega (radnika: %1)").arg(rows)));
        // Compares only whether a filter is set before and after: sFilter must neither stay behind
        // on the recordset nor clear the filter that was there.
        QCOMPARE(rs->filter().isEmpty(), ownFilter.isEmpty());   // the caller's recordset keeps its filter
        w->close();
    }

    void cyrillicPrinting()
    {
        state().StampaCirilicom = true;
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->setEkran(true);
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), workers(2), QString(), QStringLiteral("DevavUVA.xml"));
        const QString t = docText(w->dokument());
        QVERIFY2(t.contains(QStringLiteral("Шифра")), qPrintable(t.left(300)));          // a fixed label
        // The digit after the surname stays as it is, and "Lj" turns into the single letter Љ.
        QVERIFY(t.contains(QStringLiteral("Петровић1 Љубо")));                            // a computed value
        QVERIFY(t.contains(QStringLiteral("Општина: Бар")));
        QVERIFY(t.contains(QStringLiteral("Ковра Тест д.о.о.")));                           // the letterhead
        w->close();
    }

    void printDialogLetterheadHoldsForOneRun()
    {
        // "S&lika + Tekst" then "&Ekran": mode 2 while rendering (no address line in mode 1; here 2 keeps it).
        int modeSeen = -1;
        // The callback writes to modeSeen by reference, which is fine because it runs inside the
        // Prikaz call below, while this function is still active.
        choose(1, [&](FrmPrint &d) {
            // Hidden until ">>" opens the further options.
            QVERIFY(d.chkEko()->isHidden());
            // The letterhead and alphabet choices are set with the further options open; choose(1)
            // does not open them itself, as it does for the file buttons.
            d.cmdOpt()->click();
            QVERIFY(!d.chkEko()->isHidden());
            QCOMPARE(d.cmdOpt()->text(), QStringLiteral("<<"));
            d.optMemor(1)->click();
            // Read while the dialog is still open, which shows that the click changes the shared
            // setting at once and not only when the dialog ends.
            modeSeen = core::state().VrstaZaglavlja;
            d.chkCirilica()->setChecked(true);
        });
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), workers(2), QString(), QStringLiteral("DevavUVA.xml"));
        QCOMPARE(modeSeen, 1);
        // Mode 1 without a logo file: no address line, the name in TekstMemo.
        const QString t = docText(w->dokument());
        // Both alphabets are searched: with Cyrillic ticked the word would appear as "Телефон", so
        // looking for the Latin form alone could miss an address line.
        QVERIFY(!t.contains(QStringLiteral("Телефон")) && !t.contains(QStringLiteral("Telefon")));
        QCOMPARE(core::state().VrstaZaglavlja, 3);   // back after the run
        QVERIFY(state().StampaCirilicom);           // carried over
        w->close();
    }

    void previewCommands()
    {
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->setEkran(true);
        // A hundred rows are needed to fill more than one page; paging cannot be tested on less.
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), workers(100), QString(), QStringLiteral("DevavUVA.xml"));
        QVERIFY(w->vp()->pageCount() >= 2);
        const int n = w->vp()->pageCount();
        // The commands are numbered 0 first, 1 previous, 2 next and 3 last. On the last page next
        // and last are off, and on the first page first and previous are off.
        w->PromeniStranu(3);
        QCOMPARE(w->vp()->previewPage(), n);
        QVERIFY(!w->pageAction(2)->isEnabled() && !w->pageButton(3)->isEnabled());
        QVERIFY(w->pageAction(0)->isEnabled());
        w->PromeniStranu(0);
        // Preview pages count from 1, while dokument().pages counts from 0.
        QCOMPARE(w->vp()->previewPage(), 1);
        QVERIFY(!w->pageButton(0)->isEnabled() && !w->pageButton(1)->isEnabled() && w->pageButton(2)->isEnabled());
        QCOMPARE(w->statusTekst(2), QStringLiteral("Strana 1 od %1").arg(n));
        // Custom zoom within the limits; a cancelled box fits the width.
        core::DialogScript::text(QStringLiteral("5000"));
        w->ProizvoljanPogled();
        QCOMPARE(w->vp()->zoom(), 500.0);
        core::DialogScript::text(QStringLiteral("1"));
        w->ProizvoljanPogled();
        QCOMPARE(w->vp()->zoom(), 10.0);
        core::DialogScript::cancel();
        w->ProizvoljanPogled();
        QCOMPARE(w->vp()->fitMode(), 3);
        // A fixed starting point is needed, since the cancelled box before it left the zoom to the
        // width of the window. One step up from 100 gives 110.
        w->vp()->setZoom(100);
        w->PromeniPogled(0);
        QCOMPARE(w->vp()->zoom(), 110.0);
        QCOMPARE(w->statusTekst(3), QStringLiteral("Pogled 110%"));
        // Go to page.
        core::DialogScript::text(QStringLiteral("2"));
        w->IdiNaStranu();
        QCOMPARE(w->vp()->previewPage(), 2);
        // A number past the last page is refused and not cut down to the last one, so the preview
        // stays on page 2.
        core::DialogScript::text(QStringLiteral("999"));
        w->IdiNaStranu();
        QCOMPARE(w->vp()->previewPage(), 2);
        // Find: two searches leave two red frames; a miss says so.
        QString what = QStringLiteral("Petrović7 ");
        const int before = w->dokument().pages[0].items.size();
        w->TraziTekst(what);
        w->TraziTekst(what);
        int frames = 0;
        // Looks at the page the search brought into view, taking 1 off to turn the page number
        // into an index.
        for (const PageItem &it : w->dokument().pages[w->vp()->previewPage() - 1].items)
            if (it.kind == PageItem::Box && w->dokument().foreColor(it) == QColor(200, 50, 50))
                ++frames;
        QCOMPARE(frames, 2);
        QVERIFY(w->dokument().pages[0].items.size() >= before);
        QString missing = QStringLiteral("nema toga");
        w->TraziTekst(missing);
        QCOMPARE(core::DialogScript::last().prompt, QStringLiteral("Tekst 'nema toga' nije pronađen u ovom dokumentu."));
        w->close();
    }

    void onePageGoToDoesNothing()
    {
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->setEkran(true);
        // This report is run without data and fills one page, the case in which there is no other
        // page to go to.
        w->Prikaz(QStringLiteral("PotvrdaOZaradi"), {}, QString(), QStringLiteral("DevavUVA.xml"));
        QCOMPARE(w->vp()->pageCount(), 1);
        const int asked = core::DialogScript::records().size();
        w->IdiNaStranu();
        // An unchanged count of records means the page number was not even asked for.
        QCOMPARE(core::DialogScript::records().size(), asked);
        // On a single page this button stays enabled, unlike on the first page of a longer
        // document in previewCommands().
        QVERIFY(w->pageButton(0)->isEnabled());
        w->close();
    }

    void saveAndReopenDocument()
    {
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->setEkran(true);
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), workers(5), QString(), QStringLiteral("DevavUVA.xml"));
        const QString base = QDir(izvozniFolder()).filePath(QStringLiteral("sacuvan"));
        // The name is given without an extension, and ".vsp" is added on saving. Menu entry 7
        // saves the document and entry 8 opens one.
        core::DialogScript::text(base);
        w->mnuPrint(7);
        QVERIFY(QFileInfo::exists(base + QStringLiteral(".vsp")));
        const QString text = docText(w->dokument());
        // The text is kept and the preview emptied first; otherwise the comparison would pass even
        // if the file had not been read.
        w->vp()->clear();
        core::DialogScript::text(base + QStringLiteral(".vsp"));
        w->mnuPrint(8);
        QCOMPARE(docText(w->dokument()), text);
        // Cancelling a file-name box writes nothing.
        core::DialogScript::cancel();
        w->mnuPrint(3);
        QVERIFY(!QFileInfo::exists(QDir(izvozniFolder()).filePath(QStringLiteral("NetoPoOpstinama.rtf.rtf"))));
        w->close();
    }

    void pdfDialog()
    {
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->setEkran(true);
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), workers(5), QString(), QStringLiteral("DevavUVA.xml"));
        QStringList opened, mailed;
        // These collect the paths instead of starting a viewer or a mail program, so the test can
        // compare exactly what was handed over.
        state().otvoriFajl = [&](const QString &p) { opened << p; };
        state().posaljiMailom = [&](const QString &p) { mailed << p; };
        // Izlaz at once: nothing written, no confirmation. The dialog is as wide as its captions.
        FrmPdf::setDriver([](FrmPdf &d) {
            // The sizes are worked out now; before the layout has run, the widths below would not
            // be the final ones.
            d.layout()->activate();
            // 5460 twips at 15 twips to the pixel are 364 pixels, the least width allowed. The
            // caption check covers fonts that need more room than that.
            QVERIFY(d.width() >= 5460 / 15);
            QVERIFY(d.optCompress()->width() >= d.optCompress()->sizeHint().width());
            d.btnCancel()->click();
        });
        const int msgs = core::DialogScript::records().size();
        w->mnuPrint(4);
        QCOMPARE(core::DialogScript::records().size(), msgs);
        // Snimi with the proposed name; opened afterwards.
        FrmPdf::setDriver([](FrmPdf &d) { d.btnSnimi()->click(); });
        w->mnuPrint(4);
        // The proposed name is the report's name in the export folder, without an extension;
        // ".pdf" is added on saving.
        const QString proposed = QDir(izvozniFolder()).filePath(QStringLiteral("NetoPoOpstinama"));
        QVERIFY(QFileInfo::exists(proposed + QStringLiteral(".pdf")));
        QCOMPARE(opened, QStringList{proposed + QStringLiteral(".pdf")});
        // The message names the file written, its extension too.
        QCOMPARE(core::DialogScript::last().prompt, QStringLiteral("Izveštaj izvezen u fajl: ") + proposed + QStringLiteral(".pdf"));
        // A name ending in .pdf gets a second one; Email removes blanks and opens nothing.
        const QString spaced = QDir(izvozniFolder()).filePath(QStringLiteral("sa razmakom"));
        FrmPdf::setDriver([&](FrmPdf &d) {
            d.txtFajl()->setText(spaced);
            d.optNeKompres()->setChecked(true);
            QCOMPARE(d.nivoKompresije(), 0);
            d.btnEmail()->click();
        });
        w->mnuPrint(4);
        // remove() changes the string it is called on, so it works on a copy. The blanks are taken
        // out of the whole path and not just out of the file name.
        const QString noSpace = QString(spaced).remove(QLatin1Char(' ')) + QStringLiteral(".pdf");
        QVERIFY(QFileInfo::exists(noSpace));
        QCOMPARE(mailed, QStringList{noSpace});
        // Still the one path from the Snimi run, so sending by e-mail did not open the file as
        // well.
        QCOMPARE(opened.size(), 1);
        // No mail program: the clerk hears that, and that the file was written all the same, and where.
        state().posaljiMailom = nullptr;
        const QString bezMaila = QDir(izvozniFolder()).filePath(QStringLiteral("bezmaila"));
        FrmPdf::setDriver([&](FrmPdf &d) {
            d.txtFajl()->setText(bezMaila);
            d.btnEmail()->click();
        });
        // Marks where this run's messages begin, since the records also hold those of the runs
        // before it.
        const int pre = core::DialogScript::records().size();
        w->mnuPrint(4);
        QVERIFY(QFileInfo::exists(bezMaila + QStringLiteral(".pdf")));
        QStringList poruke;
        for (int i = pre; i < core::DialogScript::records().size(); ++i)
            poruke << core::DialogScript::records().at(i).prompt;
        QCOMPARE(poruke.size(), 2);
        QCOMPARE(poruke.at(0), QStringLiteral("Ne postoji instalirana komponenta za izvoz u PDF fajl"));
        QCOMPARE(poruke.at(1), QStringLiteral("Izveštaj nije poslat e-mailom, ali je izvezen u fajl: %1\nPriložite taj "
                                              "fajl poruci u svom programu za e-mail.")
                                   .arg(bezMaila + QStringLiteral(".pdf")));
        // A folder that does not exist: nothing written, the dialog stays (closed here by Izlaz).
        FrmPdf::setDriver([](FrmPdf &d) {
            d.txtFajl()->setText(QStringLiteral("/nema/foldera/x"));
            // Called directly to see its result: on failure it returns false and leaves ImeFajla
            // empty. The dialog is then still open, and the click on Izlaz is what lets mnuPrint
            // return.
            QVERIFY(!d.snimi(false));
            QVERIFY(d.ImeFajla.isEmpty());
            d.btnCancel()->click();
        });
        w->mnuPrint(4);
        w->close();
    }

    void printTableFromGrid_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("landscape");
        // With 0 passed to PrintTable the number of columns decides the orientation, and the
        // change comes between these two rows. The counts are of the model's columns; one of them
        // is hidden, so 14 and 15 are printed.
        QTest::newRow("15 columns portrait") << 15 << false;
        QTest::newRow("16 columns landscape") << 16 << true;
    }
    void printTableFromGrid()
    {
        QFETCH(int, columns);
        QFETCH(bool, landscape);
        QStandardItemModel model(40, columns);
        for (int c = 0; c < columns; ++c) {
            model.setHeaderData(c, Qt::Horizontal, QStringLiteral("K%1").arg(c));
            for (int r = 0; r < 40; ++r)
                model.setItem(r, c, new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
        }
        kovra::datagrid::DataGrid grid;
        grid.setModel(&model);
        grid.column(1)->setVisible(false);
        grid.setColumnFooters(true);
        // One text is enough for the footer row to be printed; with none it is left out, as
        // printTableFooterOnlyWhenSomeText() shows.
        grid.column(0)->setFooterText(QStringLiteral("Ukupno"));
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->PrintTable(&grid, QStringLiteral("Tabela radnika"), true, 0, QStringLiteral("opis tabele"));
        const auto &doc = w->dokument();
        QCOMPARE(doc.landscape, landscape);
        const QString t = docText(doc);
        QVERIFY(t.startsWith(QStringLiteral("Kovra Test d.o.o.\nTabela radnika\nopis tabele")));
        // Whole lines are compared for the hidden column, because a plain search for "K1" would
        // also find "K10", and "r0c1" would find "r0c10".
        const QStringList lines = t.split(QLatin1Char('\n'));
        QVERIFY(!lines.contains(QStringLiteral("K1")) && !lines.contains(QStringLiteral("r0c1")));   // hidden column
        QVERIFY(lines.contains(QStringLiteral("K2")) && lines.contains(QStringLiteral("r0c2")));
        // Every row is printed; a text wider than its narrow cell ends in "…" inside the cell.
        QVERIFY(t.contains(QStringLiteral("r39c")));
        QVERIFY(t.contains(QStringLiteral("Uk")));
        QVERIFY(doc.pageText(0).contains(QStringLiteral("Strana 1")));
        const auto spec = FrmIzvestaji::tabelaIzGrida(&grid);
        QCOMPARE(spec.columns.size(), columns - 1);
        // Pixels are turned into twips with 15 and then widened by 1.4, so a column of 100 pixels
        // gets 2100. Index 0 is the same column on both sides because the hidden one comes after
        // it.
        QCOMPARE(spec.columns[0].width, int(std::nearbyint(grid.column(0)->width() * 15 * 1.4)));
        // The footer has one entry for each visible column, although only the first has a text, so
        // entries and columns stay in step.
        QCOMPARE(spec.footer.size(), columns - 1);
        w->close();
    }

    void printTableFooterOnlyWhenSomeText()
    {
        QStandardItemModel model(3, 2);
        kovra::datagrid::DataGrid grid;
        grid.setModel(&model);
        grid.setColumnFooters(true);
        QVERIFY(FrmIzvestaji::tabelaIzGrida(&grid).footer.isEmpty());
    }

    void longTableOverManyPages()
    {
        QStandardItemModel model(3000, 3);
        for (int r = 0; r < 3000; ++r)
            for (int c = 0; c < 3; ++c)
                model.setItem(r, c, new QStandardItem(QString::number(r * 10 + c)));
        // An ordinary QTableView is accepted as well as the program's own DataGrid.
        QTableView view;
        view.setModel(&model);
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->PrintTable(&view, QStringLiteral("Dugačka"), true, 0);
        // More than 30 pages for 3000 rows means that no page count limit or early stop cut the
        // table short.
        QVERIFY(w->dokument().pageCount() > 30);
        QVERIFY(w->dokument().pageText(w->dokument().pageCount() - 1).contains(QStringLiteral("29992")));
        w->close();
    }

    void recordsetTable()
    {
        auto rs = workers(20);
        const auto spec = FrmIzvestaji::RenderRecordset(rs, 0);
        QCOMPARE(spec.columns.size(), 6);
        // Column 4 is Bruto, a currency field: it gets a fixed width and the alignment 0x2, which
        // is the value of Qt::AlignRight.
        QCOMPARE(spec.columns[4].width, 850);      // currency
        QCOMPARE(spec.columns[4].align, 0x2);
        QCOMPARE(spec.rows.size(), 20);
        QCOMPARE(spec.fit, kovra::report::TableSpec::Fit::Always);
        // An empty recordset, or one after its last row, gives the title only.
        auto empty = workers(0);
        QVERIFY(FrmIzvestaji::RenderRecordset(empty, 0).columns.isEmpty());
        rs->moveLast();
        // Steps past the last row. The 20 rows are still in the recordset, yet from this position
        // nothing is tabulated.
        rs->moveNext();
        QVERIFY(FrmIzvestaji::RenderRecordset(rs, 0).columns.isEmpty());
        // The document is stretched to 95 % of the printable width.
        auto rs2 = workers(5);
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        w->PrintRecordset(rs2, QStringLiteral("Radnici"), true, 0);
        const auto &doc = w->dokument();
        // The table's right edge is the largest right side among the boxes on the first page.
        int right = 0;
        for (const PageItem &it : doc.pages[0].items)
            if (it.kind == PageItem::Box)
                right = std::max(right, it.rect.right());
        const int printable = doc.pageWidth - doc.marginLeft - doc.marginRight;
        // The tolerance of 20 takes up the rounding of the single column widths to whole numbers.
        QVERIFY(std::abs((right - doc.marginLeft) - int(0.95 * printable)) < 20);
        w->close();
    }

    void printerRunPrints()
    {
        // A printer run prints the laid-out document through the printer (to a PDF file here).
        const QString out = QDir(izvozniFolder()).filePath(QStringLiteral("stampac.pdf"));
        // The existence check at the end is only worth something if no file is there beforehand.
        QFile::remove(out);
        choose(0, [&](FrmPrint &d) { d.txtPrimeraka()->setText(QStringLiteral("2")); });
        QPointer<FrmIzvestaji> w = new FrmIzvestaji;
        // With a file name set, QPrinter writes to that file and needs no device. It must be set
        // before Prikaz, which does the printing itself.
        w->stampac()->setOutputFileName(out);
        w->Prikaz(QStringLiteral("NetoPoOpstinama"), workers(10), QString(), QStringLiteral("DevavUVA.xml"));
        QVERIFY(QFileInfo::exists(out));
        QVERIFY(QFileInfo(out).size() > 500);
    }
};

// The windows and dialogs need a full QApplication, which this macro creates before running the
// tests.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
