// The main window on a payroll database: opening the runs on the last run,
// the current-run state every subsystem reads, navigation, the empty
// database, the close sequence; the system menu's compaction and backup,
// the table commands on the run-line grid, the statutory rate changes of
// the master-data menu; on both engines.

#include "GridDriver.h"
#include "ModalDriver.h"
#include "PayrollFixture.h"
#include "PayrollSetup.h"
#include "TestDb.h"

#include "calc/Engine.h"
#include "core/Compaction.h"
#include "core/CoreState.h"
#include "core/DatabaseChooser.h"
#include "core/Dialogs.h"
#include "core/Startup.h"
#include "grid/GridState.h"
#include "grid/clsGrid.h"
#include "mainwin/MainWindow.h"
#include "mainwin/RunState.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "registry/FrmRadnici.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QFileInfo>
#include <QtTest>
#include <sqlite3.h>

using namespace kovra;
using core::DialogScript;
using kovra::Money;

namespace {
const QString NemaObracuna = QStringLiteral("Nemate ni jedan obracun uradjen za ovu firmu.");

QStringList poruke()
{
    QStringList out;
    for (const auto &r : DialogScript::records())
        out << r.prompt;
    return out;
}

Money stopa(db::Connection &c, const char *doprinos)
{
    return c.scalar(QStringLiteral("SELECT MAX(Stopa) FROM Doprinosi WHERE Doprinos = ? AND Opstina < '100'"),
                    {QString::fromLatin1(doprinos)})
        .toMoney();
}
// `koliko` more lines in run `broj`, of workers "Z000" on that the register
// does not hold.
void dodajLinije(db::Connection &c, int broj, int koliko)
{
    db::inTransaction(c, [&] {
        for (int i = 0; i < koliko; ++i)
            c.execute("INSERT INTO Obracun (Broj, Radnik, Status) VALUES (?, ?, 1)",
                      {broj, QStringLiteral("Z%1").arg(i, 3, 10, QLatin1Char('0'))});
    });
}

// Run lines read through a connection while it is watched: on SQLite the
// rows of every statement that reads the lines' table (traced on the
// driver's handle, not changed); on PostgreSQL (sequential scans off for
// the session, so that the small table is read as a large one would be) the
// rows the server read of the table.
class CitanjeLinija {
public:
    explicit CitanjeLinija(db::Connection &c) : m_c(c)
    {
        if (c.kind() == db::Kind::Embedded) {
            m_db = *static_cast<sqlite3 *const *>(c.database().driver()->handle().constData());
            sqlite3_trace_v2(m_db, SQLITE_TRACE_ROW, &CitanjeLinija::trace, this);
        } else {
            c.execute("SET enable_seqscan = off");
            m_pocetak = procitano();
        }
    }
    ~CitanjeLinija()
    {
        zaustavi();
        if (!m_db)
            m_c.execute("RESET enable_seqscan");
    }
    qint64 redova()
    {
        zaustavi();
        return m_db ? m_redova : procitano() - m_pocetak;
    }

private:
    void zaustavi()
    {
        if (m_db)
            sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
    }
    static int trace(unsigned type, void *ctx, void *p, void *)
    {
        static const QRegularExpression linije(QStringLiteral("\\bFROM\\s+Obracun\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
        if (type == SQLITE_TRACE_ROW)
            if (const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(p)))
                if (QString::fromUtf8(sql).contains(linije))
                    ++static_cast<CitanjeLinija *>(ctx)->m_redova;
        return 0;
    }
    qint64 procitano()
    {
        // The server counts what this session read once it reports it.
        m_c.scalar("SELECT pg_stat_force_next_flush()");
        m_c.scalar("SELECT 1");
        return m_c.scalar("SELECT COALESCE(seq_tup_read, 0) + COALESCE(idx_tup_fetch, 0) FROM pg_stat_user_tables "
                          "WHERE relname = 'obracun'")
            .toInt();
    }
    db::Connection &m_c;
    sqlite3 *m_db = nullptr;
    qint64 m_redova = 0;
    qint64 m_pocetak = 0;
};

} // namespace

class TstMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::pocetakSlucaja(); }
    void cleanup() { test::krajSlucaja(); }
    void lastRun_data() { test::addEngineRows(); }
    void lastRun();
    void startReadsOnlyTheLastRun_data() { test::addEngineRows(); }
    void startReadsOnlyTheLastRun();
    void workerListReadsChangedLinesOnly_data() { test::addEngineRows(); }
    void workerListReadsChangedLinesOnly();
    void emptyDatabase_data() { test::addEngineRows(); }
    void emptyDatabase();
    void closeSequence();
    void connectionReplaced_data() { test::addEngineRows(); }
    void connectionReplaced();
    void menus();
    void rateChanges_data() { test::addEngineRows(); }
    void rateChanges();
    void rateChangeErrors();
    void compaction();
    void backup();
    void tableCommands();
};

// The window opens on the last run and reads the lines of that run only:
// an earlier run's lines, however many, are not read on the way.
void TstMainWindow::startReadsOnlyTheLastRun()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    constexpr int kRanije = 60;
    dodajLinije(db->conn(), test::PayrollFixture::closedRun, kRanije);
    const int poslednji = db->conn().scalar("SELECT COUNT(*) FROM Obracun WHERE Broj = ?", {test::PayrollFixture::openRun}).toInt();
    test::otvoriPlate(*db);
    if (engine == test::Engine::Postgres)
        core::plateConn()->execute("ANALYZE Obracun");
    CitanjeLinija citanje(*core::plateConn());
    mainwin::FrmMain w;
    w.ucitaj();
    const qint64 procitano = citanje.redova();
    QCOMPARE(w.broj, test::PayrollFixture::openRun);
    QCOMPARE(w.rsStavke->recordCount(), poslednji);
    QVERIFY2(procitano >= poslednji && procitano < kRanije,
             qPrintable(QStringLiteral("%1 lines read, %2 in the last run").arg(procitano).arg(poslednji)));
}

// Closing the worker list ("&1. Radnici") reads again only the lines of the
// workers saved there, nothing when none was; the grid shows what was saved
// and stays on the line it was on.
void TstMainWindow::workerListReadsChangedLinesOnly()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    // More lines than a worker's, so that a whole read shows.
    constexpr int kDodatih = 40;
    dodajLinije(db->conn(), test::PayrollFixture::openRun, kDodatih);
    test::otvoriPlate(*db);
    if (engine == test::Engine::Postgres)
        core::plateConn()->execute("ANALYZE Obracun");
    mainwin::FrmMain w;
    w.ucitaj();
    QCOMPARE(w.broj, test::PayrollFixture::openRun);
    const int linija = w.rsStavke->recordCount();
    QCOMPARE(linija, 4 + kDodatih);
    const int kolonaImena = test::kolonaPolja(w.grid(), QStringLiteral("Ime"));
    QVERIFY(kolonaImena >= 0);
    auto redRadnika = [&w](const QString &radnik) {
        const int polje = w.rsStavke->fieldIndex(QStringLiteral("Radnik"));
        for (int r = 0; r < w.rsStavke->recordCount(); ++r)
            if (w.rsStavke->valueAt(r, polje).toString() == radnik)
                return r;
        return -1;
    };
    // The clerk stands on worker 0003's line.
    w.rsStavke->setBookmark(w.rsStavke->bookmarkAt(redRadnika(QStringLiteral("0003"))));
    const db::RecordsetPtr prije = w.rsStavke;

    struct Slucaj {
        const char *naziv;
        QString prezime;   // empty: the list closed as it was
    };
    for (const Slucaj &s : {Slucaj{"nothing saved", {}}, Slucaj{"0002 renamed", QStringLiteral("Novaković")}}) {
        test::ModalDriver v;
        QString unos;
        v.kad(QStringLiteral("FrmRadnici"), [&](QWidget *p) {
            auto *f = qobject_cast<registry::FrmRadnici *>(p);
            if (!s.prezime.isEmpty()) {
                int red = -1;
                const int polje = f->rs0->fieldIndex(QStringLiteral("Radnik"));
                for (int r = 0; r < f->rs0->recordCount(); ++r)
                    if (f->rs0->valueAt(r, polje).toString() == QLatin1String("0002"))
                        red = r;
                unos = test::upisiURed(f->grid(), red, {{QStringLiteral("Prezime"), s.prezime}});
                // Another row made current saves the one typed in.
                f->grid()->setCurrentRow(red == 0 ? 1 : 0);
            }
            f->dugme(QStringLiteral("cmdIzlaz"))->click();
        });
        CitanjeLinija citanje(*core::plateConn());
        w.meni(QStringLiteral("&1. Radnici"))->trigger();
        const qint64 procitano = citanje.redova();
        QVERIFY2(unos.isEmpty(), qPrintable(unos));
        QCOMPARE(v.preostalo(), 0);
        QVERIFY2(v.neocekivani().isEmpty(), qPrintable(v.neocekivani().join(QLatin1Char('|'))));
        const qint64 najvise = s.prezime.isEmpty() ? 0 : 1;
        QVERIFY2(procitano == najvise,
                 qPrintable(QStringLiteral("%1: %2 lines read of %3, %4 expected").arg(QLatin1String(s.naziv))
                                .arg(procitano).arg(linija).arg(najvise)));
        // The same lines, the clerk still on 0003.
        QCOMPARE(w.rsStavke.get(), prije.get());
        QCOMPARE(w.rsStavke->recordCount(), linija);
        QCOMPARE(w.rsStavke->value(QStringLiteral("Radnik")).toString(), QStringLiteral("0003"));
    }
    const QString ime = db->conn().scalar("SELECT Ime FROM Radnik WHERE Radnik = '0002'").toString();
    QCOMPARE(db->conn().scalar("SELECT Prezime FROM Radnik WHERE Radnik = '0002'").toString(), QStringLiteral("Novaković"));
    QCOMPARE(w.grid()->cellText(redRadnika(QStringLiteral("0002")), kolonaImena), QStringLiteral("Novaković ") + ime);
}

void TstMainWindow::lastRun()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    test::otvoriPlate(*db);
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
    // The run's lines, editable in an open run.
    QCOMPARE(w.grid()->rowCount(), 4);
    QVERIFY(w.grid()->allowUpdate());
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
    // On the first run "<" stays there and says so; the arrow stays usable,
    // since another workstation may make or delete runs at any time.
    w.cmdMove(0);
    QCOMPARE(mainwin::tekuciObracun().TekuciObracun, 1);
    QCOMPARE(w.StatusPanel()->text(), QStringLiteral("Nema prethodnog obračuna."));
    QVERIFY(w.dugme(QStringLiteral("cmdMove0"))->isEnabled());
    w.cmdMove(1);
    QCOMPARE(mainwin::tekuciObracun().TekuciObracun, 2);
    w.cmdMove(1);
    QCOMPARE(mainwin::tekuciObracun().TekuciObracun, 2);
    QCOMPARE(w.StatusPanel()->text(), QStringLiteral("Nema narednog obračuna."));
    QVERIFY(w.dugme(QStringLiteral("cmdMove1"))->isEnabled());
    QVERIFY(w.dugme(QStringLiteral("cmdMove0"))->isEnabled());
}

void TstMainWindow::emptyDatabase()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::createBlank(engine);
    if (!db)
        return;
    test::postaviPlateKonekciju(*db);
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

// The payroll connection replaced under the window's open recordsets (as
// opening another database does): a pending new header is not written
// through the connection that is gone; the command fails with a clear error.
void TstMainWindow::connectionReplaced()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    w.NoviObracun();
    QCOMPARE(w.txtObr(2)->text(), QStringLiteral("3"));
    core::otvoriPlateConn();
    QVERIFY(core::plateConn() && core::plateConn()->isOpen());
    QVERIFY(!w.rs0->activeConnection());
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 3);
    w.NoviObracun();
    QVERIFY2(DialogScript::last().prompt.startsWith(QStringLiteral("Greska br. 3704")),
             qPrintable(DialogScript::last().prompt));
    QCOMPARE(db->conn().scalar(QStringLiteral("SELECT COUNT(*) FROM Obracun0 WHERE Broj = 3")).toInt(), 0LL);
    // Opening the runs again works on the connection now open.
    w.OtvoriObracun();
    QCOMPARE(w.broj, 2);
    QCOMPARE(w.rs0->activeConnection(), core::plateConn());
}

void TstMainWindow::closeSequence()
{
    auto db = test::PayrollFixture::create(test::Engine::Sqlite);
    test::otvoriPlate(*db);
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
    for (const char *n : {"&1. Novi Obracun", "Otvori bazu podataka", "&0. Podaci o firmi", "&1. Radnici", "&Opcije programa ...", "&Izlaz iz programa", "O Programu",
                          "&Kompresija i popravka baze podataka", "&Snimanje podataka", "Promeni Ruvove Zev",
                          "Promeni Ruvove ZEV 2 - Oktobar 2024", "Excel", "Filter", "Traži", "Sortiraj",
                          "Sortiraj unazad", "&1. Rekapitulacija", "&2. Virmani", "Rekapitulacija po RJ",
                          "Knjizi obracun u &finansijsko", "&8. Obrazac OPD3", "Stari OPD-2 obrazac",
                          "Obrazac M4 (iz IOPPD-a)", "&9. Karton radnika (M4)"}) {
        QAction *a = w.meni(QString::fromUtf8(n));
        QVERIFY2(a && a->isEnabled(), n);
    }
    QCOMPARE(w.meni(QStringLiteral("Otvori bazu podataka"))->shortcut(), QKeySequence(Qt::Key_F12));
    QCOMPARE(w.meni(QStringLiteral("&4. Prethodni obracun"))->shortcut(), QKeySequence(Qt::Key_F7));
    QCOMPARE(w.meni(QStringLiteral("Filter"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    QCOMPARE(w.meni(QString::fromUtf8("Traži"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    // The grid wrapper pops up this same menu on every grid.
    QVERIFY(grid::state().meniTabela);
    QCOMPARE(grid::state().meniTabela(), w.meniTabela());
    QCOMPARE(w.meniTabela()->title(), QStringLiteral("Tabela"));
    // A window made while another lives keeps its menu when the older one goes.
    auto druga = std::make_unique<mainwin::FrmMain>();
    druga = std::make_unique<mainwin::FrmMain>();   // the older is released after the newer is made
    QVERIFY(grid::state().meniTabela);
    QCOMPARE(grid::state().meniTabela(), druga->meniTabela());
}

// The two menu items run the changes on the open database and the engine
// reads the rates again, so the next line is calculated with the new rates.
void TstMainWindow::rateChanges()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    test::postaviPlateKonekciju(*db);
    db::Connection &c = *core::plateConn();
    // Rates from before October 2024 in a November 2024 database.
    c.execute(QStringLiteral("UPDATE Doprinosi SET Stopa = 5.5 WHERE Doprinos = '201'"));
    c.execute(QStringLiteral("UPDATE Doprinosi SET Stopa = 15 WHERE Doprinos = '101'"));
    DialogScript::answer(core::Odgovor::No);   // the load offers the change of 2024: No
    mainwin::FrmMain w;
    w.ucitaj();
    QCOMPARE(poruke().filter(QStringLiteral("RUVOVE ZEV 2")).size(), 1);
    QCOMPARE(calc::engine().stope().StopaDoprinosa201, Money::fromRaw(55000));

    // Declined from the menu: the rates and the engine's rate set stay.
    DialogScript::start();
    DialogScript::answer(core::Odgovor::No);
    w.meni(QStringLiteral("Promeni Ruvove ZEV 2 - Oktobar 2024"))->trigger();
    QCOMPARE(poruke(), QStringList{QStringLiteral("Izmena stopa doprinosa posle 1.10.2024 - RUVOVE ZEV 2")});
    QCOMPARE(stopa(c, "201"), Money::fromRaw(55000));
    QCOMPARE(calc::engine().stope().StopaDoprinosa201, Money::fromRaw(55000));

    // Accepted: the tables change and the engine has the new rates at once.
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    w.meni(QStringLiteral("Promeni Ruvove ZEV 2 - Oktobar 2024"))->trigger();
    QCOMPARE(DialogScript::records().size(), 1);      // no further question from the reload
    QCOMPARE(stopa(c, "201"), Money());
    QCOMPARE(stopa(c, "101"), Money::fromUnits(10));
    QCOMPARE(calc::engine().stope().StopaDoprinosa201, Money());
    QCOMPARE(calc::engine().stope().StopaDoprinosa101, Money::fromUnits(10));

    // The change of 2022 afterwards puts the saved rates back; the reload
    // then offers the change of 2024 again, declined here.
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    DialogScript::answer(core::Odgovor::No);
    w.meni(QStringLiteral("Promeni Ruvove Zev"))->trigger();
    QCOMPARE(poruke(), (QStringList{QStringLiteral("Izmena stopa poreza i doprinosa posle 1.1.2022 - RUVOVE ZEV"),
                                    QStringLiteral("Izmena stopa doprinosa posle 1.10.2024 - RUVOVE ZEV 2")}));
    QCOMPARE(stopa(c, "201"), Money::fromRaw(55000));
    QCOMPARE(calc::engine().stope().StopaDoprinosa201, Money::fromRaw(55000));
    QCOMPARE(calc::engine().stope().StopaDoprinosa101, Money::fromUnits(15));
}

// Not allowed for the run on screen: the critical message, nothing changed.
// A failure (no open database) is shown with its number.
void TstMainWindow::rateChangeErrors()
{
    auto db = test::PayrollFixture::create(test::Engine::Sqlite);
    test::postaviPlateKonekciju(*db);
    core::plateConn()->execute(QStringLiteral("UPDATE Doprinosi SET Stopa = 5.5 WHERE Doprinos = '201'"));
    DialogScript::answer(core::Odgovor::No, 5);
    mainwin::FrmMain w;
    w.ucitaj();
    w.cmdMove(0);     // October 2024
    QCOMPARE(mainwin::tekuciObracun().MesecObracuna, QStringLiteral("10"));
    mainwin::tekuciObracun().GodinaObracuna = QStringLiteral("2021");
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK);
    w.meni(QStringLiteral("Promeni Ruvove Zev"))->trigger();
    QCOMPARE(DialogScript::records().size(), 1);
    QVERIFY(DialogScript::last().prompt.startsWith(QStringLiteral("Dozvoljeno samo u za obračune za 2022")));
    QCOMPARE(DialogScript::last().title, QStringLiteral("Kovra"));
    QCOMPARE(DialogScript::last().style & 0x70, core::Stil::Critical);
    mainwin::tekuciObracun().GodinaObracuna = QStringLiteral("2024");
    mainwin::tekuciObracun().MesecObracuna = QStringLiteral("09");
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK);
    w.meni(QStringLiteral("Promeni Ruvove ZEV 2 - Oktobar 2024"))->trigger();
    QCOMPARE(DialogScript::records().size(), 1);
    QVERIFY(DialogScript::last().prompt.startsWith(QStringLiteral("Dozvoljeno samo u za obračune za mjesece")));
    QCOMPARE(stopa(*core::plateConn(), "201"), Money::fromRaw(55000));
    QVERIFY(!db::Catalog(*core::plateConn()).hasTable("DoprinosiStari"));

    core::plateConn()->close();
    mainwin::tekuciObracun().MesecObracuna = QStringLiteral("11");
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK);
    w.meni(QStringLiteral("Promeni Ruvove ZEV 2 - Oktobar 2024"))->trigger();
    QCOMPARE(DialogScript::records().size(), 1);
    QVERIFY2(DialogScript::last().prompt.startsWith(QStringLiteral("Greska br. ")), qPrintable(DialogScript::last().prompt));
    QVERIFY(DialogScript::last().prompt.contains(QStringLiteral("\nBaza podataka za plate nije otvorena.")));
}

// "&Kompresija i popravka baze podataka" runs after its handler: the main
// window is released, the file compacted, the connection opened again and a
// new main window made, loaded and shown on the last run.
void TstMainWindow::compaction()
{
    auto db = test::PayrollFixture::create(test::Engine::Sqlite);
    test::postaviPlateKonekciju(*db);
    db::Connection &c0 = *core::plateConn();
    // Free pages for the compaction to give back.
    c0.execute(QStringLiteral("CREATE TABLE Smece (x TEXT)"));
    c0.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                              "INSERT INTO Smece SELECT printf('%.1000d', i) FROM n"));
    c0.execute(QStringLiteral("DROP TABLE Smece"));
    QVERIFY(c0.scalar(QStringLiteral("PRAGMA freelist_count")).toInt() > 0);
    core::state().VrstaBaze = 1;
    core::state().TekucaBaza = db->filePath();
    core::state().PlateConnString = db->connectionText();

    std::unique_ptr<mainwin::FrmMain> glavna;
    int napravljeno = 0;
    auto &sv = core::startServisi();
    sv.napraviGlavnu = [&] {
        ++napravljeno;
        glavna = std::make_unique<mainwin::FrmMain>();
        mainwin::postaviGlavnuFormu(glavna.get());
    };
    sv.glavnaUcitana = [&] { return glavna && glavna->ucitan(); };
    sv.ucitajGlavnu = [&] { glavna->ucitaj(); };
    sv.prikaziGlavnu = [&] { glavna->show(); };
    sv.oslobodiGlavnu = [&] {
        mainwin::postaviGlavnuFormu(nullptr);
        glavna.reset();
    };
    int otvoreno = 0;
    core::kompresijaServisi().otvoriRadnuBazu = [&] {
        ++otvoreno;
        core::state().plateConn = std::make_unique<db::Connection>();
        core::state().plateConn->open(db->connectionText());
        return true;
    };
    DialogScript::answer(core::Odgovor::No, 10);
    sv.napraviGlavnu();
    glavna->ucitaj();
    glavna->show();
    QPointer<mainwin::FrmMain> stara = glavna.get();

    stara->meni(QStringLiteral("&Kompresija i popravka baze podataka"))->trigger();
    QVERIFY(stara);               // not from inside the window's own handler
    QCOMPARE(otvoreno, 0);
    QTRY_COMPARE(otvoreno, 1);
    QVERIFY(!stara);
    QCOMPARE(napravljeno, 2);
    QVERIFY(glavna && glavna->ucitan() && glavna->isVisible());
    QCOMPARE(mainwin::GlavnaForma(), glavna.get());
    QCOMPARE(glavna->broj, 2);
    QCOMPARE(glavna->grid()->rowCount(), 4);
    QCOMPARE(core::plateConn()->scalar(QStringLiteral("PRAGMA freelist_count")).toInt(), 0);

    sv = core::StartServisi{};
    core::kompresijaServisi() = core::KompresijaServisi{};
    mainwin::postaviGlavnuFormu(nullptr);
    glavna.reset();
}

void TstMainWindow::backup()
{
    mainwin::FrmMain w;
    core::state().VrstaBaze = 1;
    DialogScript::answer(core::Odgovor::OK);
    w.meni(QStringLiteral("&Snimanje podataka"))->trigger();
    QCOMPARE(poruke(), QStringList{core::PorukaNemaBackupa});
    int prozor = 0;
    core::kompresijaServisi().backupProzor = [&] { ++prozor; };
    w.meni(QStringLiteral("&Snimanje podataka"))->trigger();
    QCOMPARE(prozor, 1);
    QCOMPARE(DialogScript::records().size(), 1);
    core::kompresijaServisi() = core::KompresijaServisi{};
}

// The table commands act on the run-line grid once it has the focus.
void TstMainWindow::tableCommands()
{
    auto db = test::PayrollFixture::create(test::Engine::Sqlite);
    test::otvoriPlate(*db);
    grid::resetState();
    {
        mainwin::FrmMain w;
        w.ucitaj();
        w.resize(900, 500);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The commands act on the run's lines before the grid was clicked
        // (the spreadsheet export among them): the window's one grid.
        w.txtObr(0)->setFocus();
        QVERIFY(grid::state().AktivniGrid);
        QCOMPARE(grid::state().AktivniGrid->grdTabela(), w.grid());
        {
            // "Tabela › Excel" with the focus in a header box, as on a fresh
            // start: the workbook of the run's lines is written.
            QTemporaryDir izvoz;
            grid::state().folderIzvoza = izvoz.path();
            QVERIFY(QApplication::focusWidget() == w.txtObr(0));
            w.meni(QStringLiteral("Excel"))->trigger();
            const QFileInfoList fajlovi = QDir(izvoz.path()).entryInfoList(QDir::Files);
            QCOMPARE(fajlovi.size(), 1);
            QVERIFY(fajlovi.first().size() > 0);
            grid::state().folderIzvoza.clear();
        }

        w.grid()->splitView(0)->setFocus();
        QTRY_VERIFY(grid::state().AktivniGrid);
        QCOMPARE(grid::state().AktivniGrid->grdTabela(), w.grid());
        w.grid()->setCurrentColumn(1);
        w.meni(QStringLiteral("Sortiraj unazad"))->trigger();
        QCOMPARE(w.grid()->cellValue(0, 1).toString(), QStringLiteral("0004"));
        w.meni(QStringLiteral("Sortiraj"))->trigger();
        QCOMPARE(w.grid()->cellValue(0, 1).toString(), QStringLiteral("0001"));
        // "Filter" twice: the filter row on, then off again.
        QVERIFY(!w.grid()->filterBar());
        w.meni(QStringLiteral("Filter"))->trigger();
        QVERIFY(w.grid()->filterBar());
        w.grid()->splitView(0)->setFocus();
        w.meni(QStringLiteral("Filter"))->trigger();
        QVERIFY(!w.grid()->filterBar());
    }
    // The window gone, nothing points at its grid or its menu.
    QVERIFY(!grid::state().AktivniGrid);
    QVERIFY(!grid::state().meniTabela);
}

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
