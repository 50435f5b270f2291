// The main window on a payroll database: opening the runs on the last run,
// the current-run state every subsystem reads, navigation, the empty
// database, the close sequence; on both engines.

#include "PayrollFixture.h"
#include "TestDb.h"

#include "calc/Engine.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "mainwin/MainWindow.h"
#include "mainwin/RunState.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kovra;
using core::DialogScript;

namespace {
const QString NemaObracuna = QStringLiteral("Nemate ni jedan obracun uradjen za ovu firmu.");

// The test database becomes the program's payroll connection.
void postaviKonekciju(test::TestDb &db)
{
    core::resetState();
    core::state().plateConn = std::make_unique<db::Connection>();
    if (db.engine() == test::Engine::Sqlite)
        core::state().plateConn->open(db.connectionText());
    else
        core::state().plateConn->open(db.connectionText());
    core::state().VrstaBaze = int(db.engine());
    calc::engine().setConnection(nullptr);
}

QStringList poruke()
{
    QStringList out;
    for (const auto &r : DialogScript::records())
        out << r.prompt;
    return out;
}
} // namespace

class TstMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        mainwin::resetujTekuciObracun();
        DialogScript::start();
    }
    void cleanup()
    {
        DialogScript::stop();
        core::resetState();
    }
    void lastRun_data() { test::addEngineRows(); }
    void lastRun();
    void emptyDatabase_data() { test::addEngineRows(); }
    void emptyDatabase();
    void closeSequence();
    void menus();
};

void TstMainWindow::lastRun()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    postaviKonekciju(*db);
    DialogScript::answer(core::Odgovor::No, 5);   // statutory rate changes, when offered: No
    mainwin::FrmMain w;
    w.ucitaj();
    QVERIFY2(!poruke().join(QLatin1Char('|')).contains(QLatin1String("Greska")), qPrintable(poruke().join(QLatin1Char('|'))));
    QVERIFY2(!poruke().join(QLatin1Char('|')).contains(QLatin1String("nisu pravilno")), qPrintable(poruke().join(QLatin1Char('|'))));
    QVERIFY(!poruke().contains(NemaObracuna));

    // The window ends on the run with the highest number.
    const auto &t = mainwin::tekuciObracun();
    QCOMPARE(t.TekuciObracun, 2);
    QCOMPARE(w.broj, 2);
    QCOMPARE(t.GodinaObracuna, QStringLiteral("2024"));
    QCOMPARE(t.MesecObracuna, QStringLiteral("11"));
    QCOMPARE(t.GodinaIsplate, QStringLiteral("2024"));
    QCOMPARE(t.MesecIsplate, QStringLiteral("12"));
    QCOMPARE(calc::engine().TekuciObracun(), 2);
    QCOMPARE(calc::engine().GodinaObracuna(), QStringLiteral("2024"));
    QCOMPARE(w.txtObr(0)->text(), QStringLiteral("2024"));
    QCOMPARE(w.txtObr(1)->text(), QStringLiteral("11"));
    QCOMPARE(w.txtObr(2)->text(), QStringLiteral("2"));
    // A run from 2011 on: no holiday-pay box, the starting-wage caption.
    QVERIFY(w.txtObr(11)->isHidden());
    QCOMPARE(w.lblObracun(7)->text(), QStringLiteral("Startna zarada:"));
    QVERIFY(w.chkZakljucen()->isHidden());     // an open run
    // The run's lines, read-only.
    QCOMPARE(w.grid()->rowCount(), 4);
    QVERIFY(!w.grid()->allowUpdate());
    QCOMPARE(w.rsStavke->recordCount(), 4);
    if (qEnvironmentVariableIsSet("KOVRA_TEST_GRAB")) {
        w.resize(1200, 500);
        w.show();
        QTest::qWait(100);
        w.grab().save(qEnvironmentVariable("KOVRA_TEST_GRAB"));
    }

    // Previous run: the closed one.
    w.cmdMove(0);
    QCOMPARE(mainwin::tekuciObracun().TekuciObracun, 1);
    QCOMPARE(mainwin::tekuciObracun().MesecObracuna, QStringLiteral("10"));
    QVERIFY(!w.chkZakljucen()->isHidden());
    QCOMPARE(w.grid()->rowCount(), 4);
    // On the first run "<" disables itself and stays.
    w.cmdMove(0);
    QCOMPARE(mainwin::tekuciObracun().TekuciObracun, 1);
    QVERIFY(!w.dugme(QStringLiteral("cmdMove0"))->isEnabled());
    w.cmdMove(1);
    QCOMPARE(mainwin::tekuciObracun().TekuciObracun, 2);
    w.cmdMove(1);
    QCOMPARE(mainwin::tekuciObracun().TekuciObracun, 2);
    QVERIFY(!w.dugme(QStringLiteral("cmdMove1"))->isEnabled());
    QVERIFY(w.dugme(QStringLiteral("cmdMove0"))->isEnabled());
}

void TstMainWindow::emptyDatabase()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::createBlank(engine);
    if (!db)
        return;
    postaviKonekciju(*db);
    DialogScript::answer(core::Odgovor::OK, 3);
    mainwin::FrmMain w;
    w.ucitaj();
    w.ucitaj();      // the load runs once
    QCOMPARE(poruke().filter(NemaObracuna).size(), 1);
    QVERIFY2(!poruke().join(QLatin1Char('|')).contains(QLatin1String("Greska")), qPrintable(poruke().join(QLatin1Char('|'))));
    QVERIFY2(!poruke().join(QLatin1Char('|')).contains(QLatin1String("nisu pravilno")), qPrintable(poruke().join(QLatin1Char('|'))));
    QCOMPARE(mainwin::tekuciObracun().TekuciObracun, 0);
    QCOMPARE(w.grid()->rowCount(), 0);
    QVERIFY(w.txtObr(0)->text().isEmpty());
    QVERIFY(!w.dugme(QStringLiteral("cmdMove0"))->isEnabled());
    QVERIFY(!w.meni(QStringLiteral("&4. Prethodni obracun"))->isEnabled());
    // Navigation with no runs only disables the arrows.
    w.cmdMove(1);
    QVERIFY(!w.dugme(QStringLiteral("cmdMove1"))->isEnabled());
}

void TstMainWindow::closeSequence()
{
    auto db = test::PayrollFixture::create(test::Engine::Sqlite);
    postaviKonekciju(*db);
    DialogScript::answer(core::Odgovor::No, 5);
    int kraj = 0;
    mainwin::FrmMain::krajPrograma() = [&] { ++kraj; };
    {
        mainwin::FrmMain w;
        w.ucitaj();
        QVERIFY(w.rs0->isOpen());
        w.KrajPrograma();
        QCOMPARE(kraj, 1);
        QVERIFY(!w.rs0);
        QVERIFY(!w.rsStavke);
        QVERIFY(!core::plateConn());
    }
    mainwin::FrmMain::krajPrograma() = nullptr;
}

void TstMainWindow::menus()
{
    mainwin::FrmMain w;
    // Items of windows that are not built yet are there, disabled.
    for (const char *n : {"&1. Novi Obracun", "&1. Radnici", "&1. Rekapitulacija", "&Opcije programa ..."}) {
        QAction *a = w.meni(QString::fromUtf8(n));
        QVERIFY2(a, n);
        QVERIFY2(!a->isEnabled(), n);
    }
    for (const char *n : {"Otvori bazu podataka", "&0. Podaci o firmi", "&Izlaz iz programa", "O Programu"}) {
        QAction *a = w.meni(QString::fromUtf8(n));
        QVERIFY2(a && a->isEnabled(), n);
    }
    QCOMPARE(w.meni(QStringLiteral("Otvori bazu podataka"))->shortcut(), QKeySequence(Qt::Key_F12));
    QCOMPARE(w.meni(QStringLiteral("&4. Prethodni obracun"))->shortcut(), QKeySequence(Qt::Key_F7));
}

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
