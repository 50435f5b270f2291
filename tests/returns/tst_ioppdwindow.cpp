// The window "Obrazac IOPPD" driven as the operator would: opened on the
// main window's run it offers the fill, shows the items and their totals,
// gives the main window's run back when it closes; the basis-97 rebuild, the
// new header, the file for sending; the reports "IOPPD0" and "IOPPD"
// rendered to PDF; the payment-basis window. With KOVRA_SHOTS set, the
// PDFs and pictures of the windows are copied there to be looked at.

#include "DateColumns.h"
#include "IoppdTestSupport.h"
#include "ModalDriver.h"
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
#include "platform/db/SqliteDirect.h"
#include "platform/paths/Paths.h"
#include "platform/types/Money.h"
#include "reports/FrmIzvestaji.h"
#include "reports/FrmPrint.h"
#include "returns/FrmIOPD.h"
#include "returns/FrmIOPPDOsnov.h"
#include "returns/IoppdFill.h"

#include <QLineEdit>
#include <QTableView>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QtTest>
#include <sqlite3.h>

using namespace kovra;
using namespace kovra::test;
using returns::FrmIOPD;

namespace {

int count(const QString &sql) { return int(core::plateConn()->scalar(sql).toInt()); }

// The tax a run's return states, added up from the run's lines: a newly
// employed worker's pay (status 2, basis 42) goes into the return without
// tax, every other line with the tax it has.
Money porezObracuna(int broj)
{
    Money m;
    for (auto rs = core::plateConn()->query("SELECT Status, Porez FROM Obracun WHERE Broj = ?", {broj}); !rs->eof();
         rs->moveNext())
        if (rs->value(0).toInt() != 2)
            m += iznos(rs->value(1));
    return m;
}

// The gross of the basis-97 items of November, added up.
Money zbirBruto97()
{
    Money m;
    for (auto rs = core::plateConn()->query("SELECT Bruto FROM IOPPD WHERE Mjesec = '11' AND OsnovID = 97"); !rs->eof();
         rs->moveNext())
        m += iznos(rs->value(0));
    return m;
}

// One column of the item table over a month, added up row by row.
Money zbirStavki(const char *kolona, const QString &godina, const QString &mesec)
{
    Money m;
    for (auto rs = core::plateConn()->query(QStringLiteral("SELECT %1 FROM IOPPD WHERE Godina = ? AND Mjesec = ?")
                                                .arg(QLatin1String(kolona)),
                                            {godina, mesec});
         !rs->eof(); rs->moveNext())
        m += iznos(rs->value(0));
    return m;
}

// The month's tax stated once: a worker's scaled items other than basis 97
// count no tax when he has a basis-97 item under the same header, which
// carries his whole tax.
Money porezJednom(const QString &godina, const QString &mesec)
{
    QSet<int> skalirani;
    for (auto rs = core::plateConn()->query("SELECT OsnovID, Skaliran FROM IOPPDOsnov"); !rs->eof(); rs->moveNext())
        if (!rs->value(1).isNullOrEmpty() && rs->value(1).toBool())
            skalirani.insert(int(rs->value(0).toInt()));
    struct Stavka { QString kljuc; int osnov; Money porez; };
    QList<Stavka> stavke;
    QSet<QString> sa97;
    for (auto rs = core::plateConn()->query("SELECT ZaglavljeID, Radnik, OsnovID, Porez FROM IOPPD WHERE Godina = ? AND "
                                            "Mjesec = ?",
                                            {godina, mesec});
         !rs->eof(); rs->moveNext()) {
        const Stavka st{rs->value(0).toString() + '/' + rs->value(1).toString().trimmed(), int(rs->value(2).toInt()),
                        iznos(rs->value(3))};
        if (st.osnov == 97)
            sa97.insert(st.kljuc);
        stavke << st;
    }
    Money m;
    for (const Stavka &st : stavke)
        if (st.osnov == 97 || !skalirani.contains(st.osnov) || !sa97.contains(st.kljuc))
            m += st.porez;
    return m;
}

// The grid row of a worker's item of a basis, or -1.
int redStavke(FrmIOPD &w, const QString &radnik, int osnov)
{
    auto *g = w.grid();
    for (int r = 0; r < g->rowCount(); ++r)
        if (g->cellValue(r, 2).toString().trimmed() == radnik && g->cellValue(r, 5).toInt() == osnov)
            return r;
    return -1;
}

// A click on a cell of the item grid, as the mouse gives it.
void klikni(FrmIOPD &w, int red, int kolona)
{
    QTableView *v = w.grid()->splitView(0);
    const QModelIndex i = v->model()->index(red, kolona);
    v->scrollTo(i);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(i).center());
}

// Types a value into the current cell of the item grid and presses Enter.
void upisi(FrmIOPD &w, const QString &tekst)
{
    QTableView *v = w.grid()->splitView(0);
    QTest::keyClick(v, tekst.at(0).toLatin1());
    if (tekst.size() > 1)
        QTest::keyClicks(QApplication::focusWidget(), tekst.mid(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// Whether a box shows its whole text: with the cursor at the end the text
// is not scrolled, the cursor stands as far from the start as the text is wide.
bool celoVidljiv(QLineEdit *e)
{
    e->setCursorPosition(int(e->text().size()));
    e->repaint();
    const QRect kraj = e->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    e->setCursorPosition(0);
    e->repaint();
    const QRect pocetak = e->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return kraj.center().x() - pocetak.center().x() >= e->fontMetrics().horizontalAdvance(e->text()) - 1
        && kraj.right() < e->width();
}

// An item typed by hand for worker 0004 (basis 65, rent) under the window's
// header; the window opened on the items again, shown, its editing allowed.
// False when it did not open or was not shown.
bool uzRucnuStavku(FrmIOPD &w, db::Connection &c)
{
    c.execute("INSERT INTO IOPPD (ZaglavljeID, Godina, Mjesec, Radnik, OsnovID, PIB, PrezimeIIme, PeriodOd, "
              "PeriodDo, DatumIsplate, Bruto, Status, izvor) SELECT ZaglavljeID, Godina, Mjesec, '0004', 65, "
              "'0912975210044', 'Radović Ivan', ?, ?, ?, 100, 1, 'unos' FROM IOPDobr WHERE ZaglavljeID = ?",
              {QDate(2024, 11, 1), QDate(2024, 11, 30), QDate(2024, 12, 5), w.tekuceZaglavlje()});
    if (!w.OtvoriIOPPD())
        return false;
    w.resize(1500, 800);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return false;
    w.DozvoliIzmene(true);
    return true;
}

// The window as the menu opens it, the fill it offers on an empty month
// accepted, `posao` working in it. False when the window never got there.
bool uProzoru(const std::function<void(FrmIOPD &)> &posao)
{
    bool prosao = false;
    core::DialogScript::start();
    core::DialogScript::answer(core::Odgovor::Yes);
    FrmIOPD::testSkripta() = [&](FrmIOPD &w) {
        prosao = true;
        posao(w);
    };
    FrmIOPD::Prikaz();
    FrmIOPD::testSkripta() = nullptr;
    core::DialogScript::stop();
    return prosao;
}

// On an embedded file: how many statements `posao` runs on the program's
// connection that read the columns of the return's payment bases from the
// catalog (what the preparation of the return's tables does once per
// preparation). On another engine `posao` runs untraced: -1.
int citanjaKolonaOsnova(const std::function<void()> &posao)
{
    sqlite3 *db = db::sqlitedirect::handle(*core::plateConn());
    if (!db) {
        posao();
        return -1;
    }
    struct Brojac {
        int n = 0;
        static int trace(unsigned, void *ctx, void *p, void *)
        {
            char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(p));
            const QString tekst = QString::fromUtf8(sql ? sql : "");
            sqlite3_free(sql);
            if (tekst.contains("pragma_table_info", Qt::CaseInsensitive) &&
                tekst.contains("'IOPPDOsnov'", Qt::CaseInsensitive))
                ++static_cast<Brojac *>(ctx)->n;
            return 0;
        }
    } b;
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &Brojac::trace, &b);
    posao();
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    return b.n;
}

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
    }

    // The sample payroll on `engine` as the program's connection, the rates
    // of 2024 loaded, the main window on the open November run.
    bool baza(Engine engine)
    {
        m_plate = plateNaOtvorenomNovembru(engine, m_data.path());
        if (!m_plate)
            return false;
        core::state().FajlIzvestaja = QStringLiteral("DevavUVA.xml");
        calc::RateSet s;
        s.StopaDoprinosa204 = Money::fromRaw(2000);
        s.PorezOslobodjen = Money::fromUnits(700);
        s.PorezDonjaGranica = Money::fromRaw(7000100);
        s.PorezGornjaGranica = Money::fromUnits(1000);
        s.PorezStopa2 = Money::fromUnits(9);
        s.PorezStopa3 = Money::fromUnits(15);
        s.StopaPrireza = Money::fromUnits(13);
        calc::engine().setStope(s);
        return true;
    }

    void cleanup()
    {
        core::resetState();
        m_plate.reset();
    }

    void opensFillsAndGivesTheRunBack_data() { addEngineRows(); }
    void opensFillsAndGivesTheRunBack()
    {
        QFETCH(Engine, engine);
        if (!baza(engine))
            return;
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
            // The tax once, as the run lines withhold it, though the scaled
            // items still carry what their basis-97 items carry.
            QCOMPARE(w.grid()->column(9)->footerText(), porezObracuna(PayrollFixture::openRun).formatLocale(2, true));
            // However narrow the window, the year and the month are shown whole.
            w.show();
            w.resize(200, 300);
            QTest::qWait(20);
            QVERIFY2(celoVidljiv(w.txtGodina()), qPrintable(QString::number(w.txtGodina()->width())));
            QVERIFY(celoVidljiv(w.txtMesec()));
            w.resize(1500, 800);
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
            // No items yet: the totals are the empty month's, not November's.
            QCOMPARE(w.grid()->column(8)->footerText(), QString("0,00"));
            QCOMPARE(w.grid()->column(9)->footerText(), QString("0,00"));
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
            // The proposed name: the month and the employer, one dot before the extension.
            bool predlozeno = false;
            for (const auto &r : core::DialogScript::records())
                if (r.kind == core::DialogRecord::Kind::SaveFile) {
                    QCOMPARE(QFileInfo(r.prompt).fileName(), QStringLiteral("IOPPD - 2024-10 - Test d.o.o.csv"));
                    QCOMPARE(QFileInfo(r.prompt).absolutePath(), QFileInfo(r.defaultText).absoluteFilePath());
                    // In the company's data folder.
                    QCOMPARE(QFileInfo(r.defaultText).absoluteFilePath(), QFileInfo(m_data.path()).absoluteFilePath());
                    predlozeno = true;
                }
            QVERIFY(predlozeno);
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

    // While the return or the payment bases are open, the main window behind
    // them takes no input: each is the application's modal window, shown
    // maximised. The driver stands for the operator and only looks.
    void windowsAreModal_data() { addEngineRows(); }
    void windowsAreModal()
    {
        QFETCH(Engine, engine);
        if (!baza(engine))
            return;
        calc::engine().setTekuciObracun(PayrollFixture::closedRun, "2024", "10");
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes);   // the empty month's fill
        QStringList vidjeno;
        test::ModalDriver vozac;
        auto pogledaj = [&](QWidget *w) {
            vidjeno << test::ModalDriver::vrsta(w) + (QApplication::activeModalWidget() == w ? " modal" : " nemodal")
                           + (w->isMaximized() ? " max" : "");
            qobject_cast<QDialog *>(w)->reject();
        };
        vozac.kad("FrmIOPD", pogledaj);
        vozac.kad("FrmIOPPDOsnov", pogledaj);
        FrmIOPD::Prikaz();
        auto rs = db::Recordset::create();
        rs->open("SELECT * FROM IOPPDOsnov ORDER BY OsnovID", core::plateConn(), db::LockType::Optimistic);
        returns::FrmIOPPDOsnov::Prikaz(rs);
        core::DialogScript::stop();
        QCOMPARE(vidjeno, QStringList({"FrmIOPD modal max", "FrmIOPPDOsnov modal max"}));
        QVERIFY2(vozac.neocekivani().isEmpty(), qPrintable(vozac.neocekivani().join("; ")));
    }

    // On a screen narrower than its row of commands the window still fits:
    // the outputs go to a row of their own, every button within the screen.
    void fitsTheScreen()
    {
        if (!baza(Engine::Sqlite))
            return;
        calc::engine().setTekuciObracun(PayrollFixture::closedRun, "2024", "10");
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes);   // the empty month's fill
        const QRect ekran = QGuiApplication::primaryScreen()->availableGeometry();
        bool vidjen = false;
        test::ModalDriver vozac;
        vozac.kad("FrmIOPD", [&](QWidget *w) {
            vidjen = true;
            QVERIFY2(w->minimumSizeHint().width() <= ekran.width() && w->minimumSizeHint().height() <= ekran.height(),
                     qPrintable(QStringLiteral("%1x%2 on %3x%4").arg(w->minimumSizeHint().width())
                                    .arg(w->minimumSizeHint().height()).arg(ekran.width()).arg(ekran.height())));
            QVERIFY2(w->width() <= ekran.width() && w->height() <= ekran.height(),
                     qPrintable(QStringLiteral("%1x%2").arg(w->width()).arg(w->height())));
            for (QPushButton *b : w->findChildren<QPushButton *>())
                if (b->isVisible())
                    QVERIFY2(w->rect().contains(QRect(b->mapTo(w, QPoint(0, 0)), b->size())), qPrintable(b->text()));
            qobject_cast<QDialog *>(w)->reject();
        });
        FrmIOPD::Prikaz();
        core::DialogScript::stop();
        QVERIFY(vidjen);
    }

    void noQuestionOnAClosedRunInStep_data() { addEngineRows(); }
    void noQuestionOnAClosedRunInStep()
    {
        QFETCH(Engine, engine);
        if (!baza(engine))
            return;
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

    void reports_data() { addEngineRows(); }
    void reports()
    {
        QFETCH(Engine, engine);
        if (!baza(engine))
            return;
        calc::engine().setTekuciObracun(PayrollFixture::closedRun, "2024", "10");
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes);
        qint32 h = 0;
        FrmIOPD::testSkripta() = [&](FrmIOPD &w) { h = w.tekuceZaglavlje(); };
        FrmIOPD::Prikaz();
        FrmIOPD::testSkripta() = nullptr;
        core::DialogScript::stop();
        QVERIFY(h > 0);
        // Right after the fill the scaled items still show the tax their
        // workers' basis-97 items carry: the print states it once, as the
        // run's lines have it.
        const Money porez = porezObracuna(PayrollFixture::closedRun);
        QVERIFY(porez > Money());
        QString t = pdfText(uPdf("IOPPD0", h));
        if (!t.isEmpty()) {
            QVERIFY2(t.contains("OBRAZAC IOPPD"), qPrintable(t));
            QVERIFY(t.contains("Test d.o.o."));
            QVERIFY(t.contains("3.600,00"));
            QVERIFY2(t.contains(porez.formatLocale(2, true)), qPrintable(t));
            QVERIFY2(!t.contains((porez + porez).formatLocale(2, true)), qPrintable(t));
        }
        t = pdfText(uPdf("IOPPD", h));
        if (!t.isEmpty()) {
            QVERIFY2(t.contains("Petrović Marko"), qPrintable(t));
            QVERIFY(t.contains("1.500,00"));
            QVERIFY(t.contains("3.600,00"));
            QVERIFY2(!t.contains((porez + porez).formatLocale(2, true)), qPrintable(t));
        }
    }

    void paymentBasesWindow_data() { addEngineRows(); }
    void paymentBasesWindow()
    {
        QFETCH(Engine, engine);
        if (!baza(engine))
            return;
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

    // "&Novi": the header of a month without a run; its date of receipt is
    // today's date, stored as a date on either engine.
    void newHeaderStoresItsDate_data() { addEngineRows(); }
    void newHeaderStoresItsDate()
    {
        QFETCH(Engine, engine);
        if (!baza(engine))
            return;
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::No);   // no fill of November
        qint32 novo = 0;
        FrmIOPD::testSkripta() = [&](FrmIOPD &w) {
            w.txtMesec()->setText("12");
            QVERIFY(w.OtvoriIOPPD());
            w.NoviIOPPD();
            novo = w.tekuceZaglavlje();
            QCOMPARE(w.rsOPDz()->recordCount(), 1);
        };
        FrmIOPD::Prikaz();
        FrmIOPD::testSkripta() = nullptr;
        core::DialogScript::stop();
        QVERIFY(novo > 0);
        auto rs = core::plateConn()->query(
            "SELECT Godina, Mjesec, Broj, Naziv, DatumPrijema FROM IOPDobr WHERE ZaglavljeID = ?", {novo});
        QVERIFY(!rs->eof());
        QCOMPARE(rs->value(0).toString(), QString("2024"));
        QCOMPARE(rs->value(1).toString(), QString("12"));
        QCOMPARE(rs->value(2).toInt(), -2LL);
        QVERIFY(!rs->value(3).toString().isEmpty());
        QCOMPARE(rs->value(4).toDate(), QDate::currentDate());
        const QStringList losi = nisuDatumi(*core::plateConn());
        QVERIFY2(losi.isEmpty(), qPrintable(losi.join('\n')));
    }

    // Editing cells through the item grid with "Dozvoli izmene" ticked: an
    // item written from the payroll keeps everything but its period unless
    // the setting lets it change, whichever row the cursor came from; an
    // item typed by hand changes in every column.
    void gridEditLock_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("odakle");    // source of the row the cursor leaves
        QTest::addColumn<QString>("kuda");      // source of the row edited
        QTest::addColumn<int>("kolona");
        QTest::addColumn<bool>("dozvoljeno");   // [IOPPD] IoppdDozvoliIzmene
        QTest::addColumn<bool>("prihvaceno");
        for (Engine e : engines()) {
            newEngineRow("payroll gross after a typed row", e) << "unos" << "obracun" << 8 << false << false;
            newEngineRow("payroll gross after a payroll row", e) << "obracun97" << "obracun" << 8 << false << false;
            newEngineRow("payroll period after a typed row", e) << "unos" << "obracun" << 6 << false << true;
            newEngineRow("payroll net after a typed row", e) << "unos" << "obracun" << 17 << false << false;
            newEngineRow("typed gross after a payroll row", e) << "obracun" << "unos" << 8 << false << true;
            newEngineRow("payroll gross with the setting on", e) << "unos" << "obracun" << 8 << true << true;
        }
    }
    void gridEditLock()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, odakle);
        QFETCH(QString, kuda);
        QFETCH(int, kolona);
        QFETCH(bool, dozvoljeno);
        QFETCH(bool, prihvaceno);
        if (!baza(engine))
            return;
        core::opcije().bIoppdDozvoliIzmene = dozvoljeno;
        auto &c = *core::plateConn();
        // The payroll item: worker 0001, basis 1, gross as on his run line.
        const Money bruto =
            iznos(c.scalar("SELECT Bruto FROM Obracun WHERE Broj = ? AND Radnik = '0001'", {PayrollFixture::openRun}));
        QVERIFY(uProzoru([&](FrmIOPD &w) {
            QVERIFY(uzRucnuStavku(w, c));
            auto red = [&](const QString &izvor) {
                return izvor == "unos" ? redStavke(w, "0004", 65)
                       : izvor == "obracun97" ? redStavke(w, "0001", 97)
                                              : redStavke(w, "0001", 1);
            };
            QVERIFY(red("unos") >= 0 && red("obracun") >= 0 && red("obracun97") >= 0);
            const Money pre97 = zbirStavki("Porez", "2024", "11");
            klikni(w, red(odakle), 4);
            QCOMPARE(w.grid()->currentRow(), red(odakle));
            klikni(w, red(kuda), kolona);
            QCOMPARE(w.grid()->currentRow(), red(kuda));
            const QString radnik = kuda == "unos" ? "0004" : "0001";
            const int osnov = kuda == "unos" ? 65 : 1;
            // The lock as the row shown calls for it.
            QCOMPARE(w.grid()->column(kolona)->isLocked(), !prihvaceno);
            QVERIFY(!w.grid()->column(6)->isLocked());
            QVERIFY(!w.grid()->column(7)->isLocked());
            if (kolona != 8)
                return;
            upisi(w, "5");
            QTest::qWait(50);
            const Money posle = iznos(c.scalar(
                "SELECT Bruto FROM IOPPD WHERE Radnik = ? AND OsnovID = ? AND Mjesec = '11'", {radnik, osnov}));
            const Money ranije = kuda == "unos" ? Money::fromUnits(100) : bruto;
            QCOMPARE(posle, prihvaceno ? Money::fromUnits(5) : ranije);
            if (!prihvaceno) {
                // Nothing recalculated: the worker's tax stands as filled.
                QCOMPARE(zbirStavki("Porez", "2024", "11"), pre97);
            } else {
                // The grid shows the recalculated item and the totals follow.
                QTRY_COMPARE(w.grid()->column(8)->footerText(),
                             (zbirStavki("Bruto", "2024", "11") - zbirBruto97()).formatLocale(2, true));
            }
        }));
    }

    // The footer totals follow a change of any amount column.
    void footerFollowsEveryAmount_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<int>("kolona");
        QTest::addColumn<QString>("polje");
        for (Engine e : engines()) {
            newEngineRow("Porez", e) << 9 << "Porez";
            newEngineRow("PIO", e) << 10 << "PIO";
            newEngineRow("Poslodavac Zdravstvo", e) << 14 << "PZdravstvo";
            newEngineRow("Fond Rada", e) << 16 << "PFondRada";
        }
    }
    void footerFollowsEveryAmount()
    {
        QFETCH(Engine, engine);
        QFETCH(int, kolona);
        QFETCH(QString, polje);
        if (!baza(engine))
            return;
        auto &c = *core::plateConn();
        QVERIFY(uProzoru([&](FrmIOPD &w) {
            QVERIFY(uzRucnuStavku(w, c));
            const int red = redStavke(w, "0004", 65);
            QVERIFY(red >= 0);
            klikni(w, red, kolona);
            upisi(w, "12,34");
            QTRY_COMPARE(iznos(c.scalar(QStringLiteral("SELECT %1 FROM IOPPD WHERE Radnik = '0004' AND OsnovID = 65")
                                            .arg(polje))),
                         iznos("12.34"));
            const Money ocekivano = polje == QLatin1String("Porez")
                                        ? porezJednom("2024", "11")
                                        : zbirStavki(polje.toLatin1().constData(), "2024", "11");
            QTRY_COMPARE(w.grid()->column(kolona)->footerText(), ocekivano.formatLocale(2, true));
        }));
    }

    // With the window on November and the month box changed to October,
    // "Dodaj 97" and "&Snimi" work on October's run: its number and period.
    void basis97OfTheMonthShown_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<bool>("snimi");
        for (Engine e : engines()) {
            newEngineRow("Dodaj 97", e) << false;
            newEngineRow("Snimi", e) << true;
        }
    }
    void basis97OfTheMonthShown()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, snimi);
        if (!baza(engine))
            return;
        auto &c = *core::plateConn();
        // October's return, filled while the main window stood on October.
        calc::engine().setTekuciObracun(PayrollFixture::closedRun, "2024", "10");
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes);
        FrmIOPD::testSkripta() = [](FrmIOPD &) {};
        FrmIOPD::Prikaz();
        QVERIFY(count("SELECT COUNT(*) FROM IOPPD WHERE Mjesec = '10' AND OsnovID = 97") > 0);
        // Back on November: the window opens there and the box goes to 10.
        calc::engine().setTekuciObracun(PayrollFixture::openRun, "2024", "11");
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes);
        FrmIOPD::testSkripta() = [&](FrmIOPD &w) {
            w.txtMesec()->setText("10");
            QVERIFY(w.OtvoriIOPPD());
            core::DialogScript::start();
            if (snimi) {
                core::DialogScript::answer(core::Odgovor::OK);   // whatever the hand-off says
                w.Snimi();
            } else {
                w.Dodaj97(false);
            }
            core::DialogScript::stop();
        };
        FrmIOPD::Prikaz();
        FrmIOPD::testSkripta() = nullptr;
        core::DialogScript::stop();
        auto rs = c.query("SELECT COUNT(*), MIN(Broj), MAX(Broj), MIN(PeriodOd), MAX(PeriodDo) FROM IOPPD "
                          "WHERE Mjesec = '10' AND OsnovID = 97");
        QVERIFY(rs->value(0).toInt() > 0);
        QCOMPARE(rs->value(1).toInt(), qint64(PayrollFixture::closedRun));
        QCOMPARE(rs->value(2).toInt(), qint64(PayrollFixture::closedRun));
        QCOMPARE(rs->value(3).toDate(), QDate(2024, 10, 1));
        QCOMPARE(rs->value(4).toDate(), QDate(2024, 10, 31));
        // The scaled items' tax moved onto basis 97: the month's tax is the run's.
        QCOMPARE(zbirStavki("Porez", "2024", "10"), porezObracuna(PayrollFixture::closedRun));
    }

    // "&Fajl" right after the fill: the Z line states the run's tax once,
    // and the worker's scaled items carry none beside his basis-97 item.
    // What the clerk mends himself is said as a message, never as a program
    // fault: a month without a run, and two workers of the run under one
    // identity number (the fill and the file for sending refused, both named).
    void refusalsAreMessages_data() { addEngineRows(); }
    void refusalsAreMessages()
    {
        QFETCH(Engine, engine);
        if (!baza(engine))
            return;
        QVERIFY(uProzoru([&](FrmIOPD &w) {
            const int stavki = w.rsOPD()->recordCount();
            QVERIFY(stavki > 0);
            // December has no run.
            w.txtMesec()->setText("12");
            QVERIFY(w.OtvoriIOPPD());
            core::DialogScript::start();
            core::DialogScript::answer(core::Odgovor::OK);
            w.Popuni(false);
            QCOMPARE(core::DialogScript::last().prompt, QStringLiteral("Za 12/2024 nema obračuna."));
            QCOMPARE(core::DialogScript::last().title, QStringLiteral("Obrazac IOPPD"));
            // November again, its two workers under one number.
            w.txtMesec()->setText("11");
            QVERIFY(w.OtvoriIOPPD());
            const QString jmbg = core::plateConn()->scalar("SELECT JMBG FROM Radnik WHERE Radnik = '0001'").toString();
            core::plateConn()->execute("UPDATE Radnik SET JMBG = ? WHERE Radnik = '0002'", {jmbg});
            core::DialogScript::start();
            core::DialogScript::answer(core::Odgovor::OK);
            w.Popuni(false);
            QString poruka = core::DialogScript::last().prompt;
            QVERIFY2(poruka.startsWith(QStringLiteral("Obrazac IOPPD: nije moguće napraviti")), qPrintable(poruka));
            QVERIFY2(poruka.contains(jmbg + QStringLiteral(": 0001 ")) && poruka.contains(QStringLiteral(", 0002 ")),
                     qPrintable(poruka));
            QCOMPARE(w.rsOPD()->recordCount(), stavki);
            // The items made before carry the number twice: no file for sending.
            core::plateConn()->execute("UPDATE IOPPD SET PIB = ? WHERE Radnik = '0002'", {jmbg});
            core::DialogScript::start();
            core::DialogScript::answer(core::Odgovor::OK);
            w.IzvozIOPPD();
            poruka = core::DialogScript::last().prompt;
            QVERIFY2(poruka.startsWith(QStringLiteral("Fajl IOPPD obrasca: nije moguće napraviti")), qPrintable(poruka));
            for (const auto &r : core::DialogScript::records()) {
                QVERIFY(r.kind != core::DialogRecord::Kind::SaveFile);
                QVERIFY(r.title != QLatin1String("Izvestaj o gresci"));
            }
        }));
    }

    // A value typed right after the items were read again goes where the
    // clerk typed it: after a gross worked the item out again (the window
    // reads the items again and stands on the item) and after "&Popuni". He
    // clicks a cell of the row the cursor stands on and types at once,
    // before a double click could come, or types on in the cell Enter moved
    // him to.
    void valueTypedRightAfterTheRereading_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<bool>("popuni");   // read again by "&Popuni", else by a gross typed
        QTest::addColumn<bool>("klik");     // the cell clicked first, else the one Enter moved to
        for (Engine e : engines()) {
            newEngineRow("net clicked after a gross", e) << false << true;
            newEngineRow("tax after the gross's Enter", e) << false << false;
            newEngineRow("gross clicked after the fill", e) << true << true;
        }
    }
    void valueTypedRightAfterTheRereading()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, popuni);
        QFETCH(bool, klik);
        if (!baza(engine))
            return;
        core::opcije().bIoppdDozvoliIzmene = true;
        auto &c = *core::plateConn();
        auto polje = [&](const char *kolona) {
            return iznos(c.scalar(QStringLiteral("SELECT %1 FROM IOPPD WHERE Radnik = '0001' AND OsnovID = 1 AND "
                                                 "Mjesec = '11'")
                                      .arg(QLatin1String(kolona))));
        };
        QVERIFY(uProzoru([&](FrmIOPD &w) {
            w.resize(1500, 800);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.DozvoliIzmene(true);
            // Filled on opening.
            const int stavki = count("SELECT COUNT(*) FROM IOPPD WHERE Godina = '2024' AND Mjesec = '11'");
            QVERIFY(stavki > 0);
            const Money bruto = Money::fromUnits(1234);
            if (popuni) {
                QPushButton *b = nullptr;
                for (QPushButton *p : w.findChildren<QPushButton *>())
                    if (p->text() == QLatin1String("&Popuni"))
                        b = p;
                QVERIFY(b);
                core::DialogScript::start();
                core::DialogScript::answer(core::Odgovor::Yes);
                QTest::mouseClick(b, Qt::LeftButton);
                QTRY_VERIFY(w.rsOPD() && w.rsOPD()->isOpen() && w.grid()->rowCount() == stavki);
            } else {
                klikni(w, redStavke(w, "0003", 1), 8);
                klikni(w, redStavke(w, "0001", 1), 8);
                upisi(w, bruto.formatLocale(2, false));
                QTRY_COMPARE(polje("Bruto"), bruto);
                // Worked out again and read again: the grid shows the item's new contributions.
                const Money pio = polje("PIO");
                QTRY_VERIFY(redStavke(w, "0001", 1) >= 0
                            && qAbs(w.grid()->cellValue(redStavke(w, "0001", 1), 10).toDouble() - pio.toDouble())
                                   < 0.001);
            }
            const int red = redStavke(w, "0001", 1);
            QCOMPARE(w.grid()->currentRow(), red);
            if (popuni) {
                klikni(w, red, 8);
                upisi(w, bruto.formatLocale(2, false));
                QTRY_COMPARE(polje("Bruto"), bruto);
            } else if (klik) {
                klikni(w, red, 17);
                upisi(w, "900");
                QTRY_COMPARE(polje("Neto"), Money::fromUnits(900));
                QVERIFY(polje("Bruto") != bruto);
            } else {
                // Enter left the gross for the tax, and the reading keeps the cursor there.
                QCOMPARE(w.grid()->currentColumn(), 9);
                upisi(w, "55");
                QTRY_COMPARE(polje("Porez"), Money::fromUnits(55));
            }
            QCOMPARE(count("SELECT COUNT(*) FROM IOPPD WHERE Godina = '2024' AND Mjesec = '11'"), stavki);
        }));
    }

    // A key typed into a cell that cannot take it leaves the cursor on its
    // row: it never jumps to a row whose cell starts with the key, where the
    // next keys would open that item for editing.
    void lockedCellKeepsTheRow_data() { addEngineRows(); }
    void lockedCellKeepsTheRow()
    {
        QFETCH(Engine, engine);
        if (!baza(engine))
            return;
        auto &c = *core::plateConn();
        QVERIFY(uProzoru([&](FrmIOPD &w) {
            QVERIFY(uzRucnuStavku(w, c));
            const QString stavke = redovi(c, "SELECT StavkaID, Bruto FROM IOPPD ORDER BY StavkaID");
            // The payroll item's gross is locked; the item typed by hand (gross 100) is not.
            const int red = redStavke(w, "0001", 1);
            klikni(w, redStavke(w, "0003", 1), 8);
            klikni(w, red, 8);
            QVERIFY(w.grid()->column(8)->isLocked());
            upisi(w, "100");
            QTest::qWait(50);
            QCOMPARE(w.grid()->currentRow(), redStavke(w, "0001", 1));
            QCOMPARE(redovi(c, "SELECT StavkaID, Bruto FROM IOPPD ORDER BY StavkaID"), stavke);
        }));
    }

    // "&Popuni" prepares the return's tables once: the fill begins with
    // their preparation and the window's reading after it does not prepare
    // them again; the items the fill wrote are shown, and a fill that stops
    // leaves the window opening them as ever.
    void fillPreparesTheTablesOnce_data() { addEngineRows(); }
    void fillPreparesTheTablesOnce()
    {
        QFETCH(Engine, engine);
        if (!baza(engine))
            return;
        QVERIFY(uProzoru([&](FrmIOPD &w) {
            const int jedna = citanjaKolonaOsnova([] { returns::pripremiIOPPD(*core::plateConn()); });
            const int popuna = citanjaKolonaOsnova([&] { w.Popuni(false); });
            if (engine == Engine::Sqlite) {
                QVERIFY(jedna > 0);
                QCOMPARE(popuna, jedna);
            }
            QCOMPARE(w.rsOPD()->recordCount(), 6);
            QCOMPARE(count("SELECT COUNT(*) FROM IOPPD WHERE Godina = '2024' AND Mjesec = '11'"), 6);
            QCOMPARE(w.grid()->rowCount(), 6);

            // A month without a run: the fill is refused before it writes,
            // and the window opens that month (prepared) all the same.
            w.txtMesec()->setText("12");
            QVERIFY(w.OtvoriIOPPD());
            core::DialogScript::start();
            core::DialogScript::answer(core::Odgovor::OK);
            const int odbijena = citanjaKolonaOsnova([&] { w.Popuni(false); });
            QCOMPARE(core::DialogScript::last().prompt, QStringLiteral("Za 12/2024 nema obračuna."));
            if (engine == Engine::Sqlite)
                QVERIFY(odbijena > jedna);
            QCOMPARE(w.rsOPD()->recordCount(), 0);
        }));
    }

    // A payroll item's period typed the way dates are written: a two-digit
    // day and year, a four-digit year, a closing point. A day the month does
    // not have is refused with a message and the period stays.
    // The focus passing through the year and month boxes reads nothing
    // again; another month typed in them is read when the focus leaves.
    void monthBoxReadsOnlyAnotherMonth_data() { addEngineRows(); }
    void monthBoxReadsOnlyAnotherMonth()
    {
        QFETCH(Engine, engine);
        if (!baza(engine))
            return;
        QVERIFY(uProzoru([&](FrmIOPD &w) {
            w.resize(1500, 800);
            w.show();
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            const int stavki = w.rsOPD()->recordCount();
            QVERIFY(stavki > 0);
            auto izadji = [&w](QLineEdit *box) {
                box->setFocus();
                QTRY_VERIFY(box->hasFocus());
                w.grid()->setFocus();
                QTRY_VERIFY(!box->hasFocus());
            };
            const auto procitano = w.rsOPD();
            izadji(w.txtMesec());
            izadji(w.txtGodina());
            QCOMPARE(w.rsOPD(), procitano);
            // The same month with a space typed after it is still that month.
            w.txtMesec()->setText("11 ");
            izadji(w.txtMesec());
            QCOMPARE(w.rsOPD(), procitano);

            w.txtMesec()->setText("10");
            izadji(w.txtMesec());
            QVERIFY(w.rsOPD() != procitano);
            QCOMPARE(w.rsOPD()->recordCount(), 0);
            const auto oktobar = w.rsOPD();
            izadji(w.txtMesec());
            QCOMPARE(w.rsOPD(), oktobar);
            w.txtMesec()->setText("11");
            izadji(w.txtMesec());
            QCOMPARE(w.rsOPD()->recordCount(), stavki);

            // Closing takes the focus from the box: nothing is read then,
            // even with another month typed in it.
            const auto zadnje = w.rsOPD();
            w.txtMesec()->setFocus();
            QTRY_VERIFY(w.txtMesec()->hasFocus());
            w.txtMesec()->setText("10");
            w.reject();
            QVERIFY(!w.isVisible());
            QCOMPARE(w.rsOPD(), zadnje);
        }));
    }

    void periodTypedAsWritten_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("tekst");
        QTest::addColumn<QDate>("datum");   // what the item holds then
        for (Engine e : engines()) {
            newEngineRow("two-digit day and year", e) << "28.11.24" << QDate(2024, 11, 28);
            newEngineRow("four-digit year", e) << "2.11.2024" << QDate(2024, 11, 2);
            newEngineRow("closing point", e) << "15.11.2024." << QDate(2024, 11, 15);
            newEngineRow("no such day", e) << "31.11.24" << QDate(2024, 11, 1);
        }
    }
    void periodTypedAsWritten()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, tekst);
        QFETCH(QDate, datum);
        if (!baza(engine))
            return;
        auto &c = *core::plateConn();
        QVERIFY(uProzoru([&](FrmIOPD &w) {
            w.resize(1500, 800);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.DozvoliIzmene(true);
            klikni(w, redStavke(w, "0003", 1), 6);
            klikni(w, redStavke(w, "0001", 1), 6);
            QVERIFY(!w.grid()->column(6)->isLocked());
            core::DialogScript::start();
            core::DialogScript::answer(core::Odgovor::OK);
            upisi(w, tekst);
            QTest::qWait(50);
            QTRY_COMPARE(c.scalar("SELECT PeriodOd FROM IOPPD WHERE Radnik = '0001' AND OsnovID = 1 AND Mjesec = '11'")
                             .toDate(),
                         datum);
            if (datum.day() == 1)
                QCOMPARE(core::DialogScript::last().prompt,
                         QStringLiteral("Vrednost \"%1\" nije datum.").arg(tekst));
            else
                QVERIFY(core::DialogScript::records().isEmpty());
        }));
    }

    void fileRightAfterTheFill_data() { addEngineRows(); }
    void fileRightAfterTheFill()
    {
        QFETCH(Engine, engine);
        if (!baza(engine))
            return;
        const QString csv = QDir(m_data.path()).filePath("IOPPD-nov.csv");
        QFile::remove(csv);
        core::DialogScript::start();
        core::DialogScript::answer(core::Odgovor::Yes);
        FrmIOPD::testSkripta() = [&](FrmIOPD &w) {
            core::DialogScript::start();
            core::DialogScript::text(csv);
            core::DialogScript::answer(core::Odgovor::OK);
            w.IzvozIOPPD();
            core::DialogScript::stop();
        };
        FrmIOPD::Prikaz();
        FrmIOPD::testSkripta() = nullptr;
        core::DialogScript::stop();
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> linije = f.readAll().split('\n');
        Money porezD;
        QByteArray z;
        for (const QByteArray &l : linije) {
            const QList<QByteArray> p = l.trimmed().split(',');
            if (p.size() < 18)
                continue;
            if (p[3] == "Z")
                z = l;
            else
                porezD += *Money::parse(QString::fromLatin1(p[10]), QLocale::c());
        }
        QVERIFY(!z.isEmpty());
        const Money porez = porezObracuna(PayrollFixture::openRun);
        QCOMPARE(*Money::parse(QString::fromLatin1(z.trimmed().split(',')[10]), QLocale::c()), porez);
        QCOMPARE(porezD, porez);
    }
};

QTEST_MAIN(TstIoppdWindow)
#include "tst_ioppdwindow.moc"
