// Two workstations on one payroll database, on both engines: the other
// workstation is a second process of this test (started with
// --drugo-mjesto), which closes a run or holds the database while this one
// works. A run closed there refuses the lines a stale window here saves;
// a close whose recapitulation cannot be done is no close, and the clerk
// is told why in words; the engine's failures reach the clerk in words and
// the error log in the engine's own. The other workstation's own main
// window makes, closes or deletes runs, and the run arrows here offer what
// the database then holds.

#include "DrugoRadnoMjesto.h"
#include "GridDriver.h"
#include "ModalDriver.h"
#include "Amounts.h"
#include "PayrollFixture.h"
#include "PayrollSetup.h"
#include "PrekidVeze.h"
#include "Registar.h"
#include "RunWindowDriver.h"
#include "TestDb.h"
#include "ZakljucenjeMjeseca.h"

#include "app/Program.h"

#include "calc/MonthToDate.h"
#include "platform/security/Security.h"
#include "core/CoreState.h"
#include "core/Dialogs.h"
#include "core/PracenjeVeze.h"
#include "core/Options.h"
#include "core/Startup.h"
#include "core/ErrorReport.h"
#include "core/ZakljuceniObracun.h"
#include "mainwin/MainWindow.h"
#include "mainwin/RunCycle.h"
#include "mainwin/RunLines.h"
#include "mainwin/RunState.h"
#include "registry/FrmRadnici.h"
#include "registry/FrmNeto.h"
#include "registry/FrmRadnik1.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/ClerkText.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/Transaction.h"
#include "platform/db/Waiting.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace kovra;
using core::DialogScript;
using kovra::Money;
using kovra::Value;

namespace {

using test::iznos;

// The fixture's workers, each with a line in both its runs.
constexpr int c_brojRadnika = 4;

// The other workstation. "zakljuci": closes a run as a close leaves its
// header and ends; "otvori" reopens it so. "snimaj": saves the run's lines
// one after another until its standard input closes. "drzi": holds the database (SQLite: its write lock; a
// server: the contribution rates the recapitulation writes) until its
// standard input closes; "drzi-red": the same with one row of those rates
// changed in its open transaction (a server's row lock).
int drugoMjesto(const QString &radnja, const QString &veza, const QString &broj)
{
    try {
        db::Connection c;
        c.open(veza);
        if (radnja == QLatin1String("prekini")) {
            // The server ends that session, as a restart of the server does.
            c.scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {broj.toInt()});
            return test::javiGotovo();
        }
        if (radnja == QLatin1String("snimaj") || radnja == QLatin1String("dodaj")) {
            // A clerk saving the run's lines one after another, as the grid
            // saves a cell: each save its own transaction. A save refused
            // (the run closed) or held is simply the next one's turn. Ends
            // when its standard input closes and says how many went in.
            // "dodaj": new lines inserted one after another, each its own row.
            const bool dodaj = radnja == QLatin1String("dodaj");
            // The new rows: the last worker's line of the closed run put into
            // this one under other workers' codes, no gross (so the return
            // asks for no worker record), a tax of 1.00.
            QString unos;
            if (dodaj) {
                QStringList kolone = c.query(QStringLiteral("SELECT * FROM Obracun WHERE Broj = -1"))->fieldNames();
                kolone.removeIf([](const QString &k) { return k.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0; });
                QStringList izrazi;
                for (const QString &k : std::as_const(kolone)) {
                    const auto je = [&](const char *ime) { return k.compare(QLatin1String(ime), Qt::CaseInsensitive) == 0; };
                    izrazi << (je("Broj") || je("Radnik") ? QStringLiteral("?")
                               : je("Porez")                ? QStringLiteral("1")
                               : je("Bruto")                ? QStringLiteral("0")
                                                            : k);
                }
                unos = QStringLiteral("INSERT INTO Obracun (%1) SELECT %2 FROM Obracun WHERE Broj = ? AND Radnik = '0004'")
                           .arg(kolone.join(QStringLiteral(", ")), izrazi.join(QStringLiteral(", ")));
            }
            int upisano = 0;
            std::atomic<bool> kraj{false};
            std::thread citac([&] {
                char red[16];
                while (std::fgets(red, sizeof red, stdin)) {
                }
                kraj = true;
            });
            std::printf("snimam\n");
            std::fflush(stdout);
            const QStringList radnici{QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003"),
                                      QStringLiteral("0004")};
            for (int i = 0; !kraj; ++i) {
                if (dodaj) {
                    try {
                        db::inTransaction(c, [&] {
                            c.execute(unos, {broj.toInt(), QStringLiteral("X%1").arg(i, 3, 36, QLatin1Char('0')).toUpper(),
                                             test::PayrollFixture::closedRun});
                        });
                        ++upisano;
                    } catch (const kovra::Error &) {
                    }
                    continue;
                }
                try {
                    db::inTransaction(c, [&] {
                        c.execute(QStringLiteral("UPDATE Obracun SET Porez = Porez + ? WHERE Broj = ? AND Radnik = ?"),
                                  {Money::fromUnits(1), broj.toInt(), radnici.at(i % radnici.size())});
                    });
                    ++upisano;
                } catch (const kovra::Error &) {
                }
            }
            citac.join();
            std::fprintf(stderr, "upisano %d\n", upisano);
            return upisano > 0 ? 0 : 3;
        }
        if (radnja == QLatin1String("radnik") || radnja == QLatin1String("sati")) {
            // Another clerk's save of one field: "radnik <radnik>|<kolona>|<tekst>"
            // of the worker, "sati <radnik>|<kolona>|<sati>" of the open run's line.
            const QStringList d = broj.split(QLatin1Char('|'));
            if (radnja == QLatin1String("radnik"))
                c.execute(QStringLiteral("UPDATE Radnik SET %1 = ? WHERE Radnik = ?").arg(d.at(1)), {d.at(2), d.at(0)});
            else
                c.execute(QStringLiteral("UPDATE Obracun SET %1 = ? WHERE Broj = ? AND Radnik = ?").arg(d.at(1)),
                          {d.at(2).toDouble(), test::PayrollFixture::openRun, d.at(0)});
            return test::javiGotovo();
        }
        if (radnja == QLatin1String("porez")) {
            // A correction of the tax of lines of run "<broj>|<radnik>|<radnik>...", 10.00 up each.
            const QStringList d = broj.split(QLatin1Char('|'));
            db::inTransaction(c, [&] {
                for (const QString &r : d.mid(1))
                    c.execute(QStringLiteral("UPDATE Obracun SET Porez = Porez + 10 WHERE Broj = ? AND Radnik = ?"),
                              {d.at(0).toInt(), r});
            });
            return test::javiGotovo();
        }
        if (radnja == QLatin1String("zakljuci") || radnja == QLatin1String("otvori")) {
            c.execute(QStringLiteral("UPDATE Obracun0 SET Zakljucen = ? WHERE Broj = ?"),
                      {radnja == QLatin1String("zakljuci") ? 1 : 0, broj.toInt()});
            return test::javiGotovo();
        }
        if (c.kind() == db::Kind::Server && radnja == QLatin1String("drzi-red")) {
            c.beginTrans();
            c.execute(QStringLiteral("UPDATE Doprinosi SET Iznos = Iznos + 1000 "
                                     "WHERE Doprinos = (SELECT MIN(Doprinos) FROM Doprinosi)"));
        } else if (c.kind() == db::Kind::Server) {
            c.beginTrans();
            c.execute(QStringLiteral("LOCK TABLE Doprinosi IN EXCLUSIVE MODE"));
        } else {
            c.beginTrans();   // BEGIN IMMEDIATE: the write lock
        }
        return test::drziDokUlazNeZatvori(c);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

// The other workstation's main window, its clerk at work: "isplata" opens
// on the month's advance `broj`, closed at this workstation, then makes,
// fills and closes the month's final payout (December 2024 paid on
// 10 January 2025); "brisi" reopens run `broj` and deletes it. Says
// "gotovo" when done; exit code 4 when the window showed something else.
int drugiProzor(const QString &radnja, const QString &veza, const QString &broj)
{
    try {
        app::sastaviProgram();
        const test::Engine motor = db::ConnectionInfo::parse(veza).kind == db::Kind::Server ? test::Engine::Postgres
                                                                                            : test::Engine::Sqlite;
        test::postaviPlateKonekciju(veza, motor);
        QStringList poruke;
        test::posmatrajZakljucenje(poruke);
        DialogScript::start();
        DialogScript::answer(core::Odgovor::No, 5);   // the statutory rate changes, when offered
        mainwin::FrmMain w;
        w.ucitaj();
        const auto los = [&](const char *sta) {
            std::fprintf(stderr, "%s (obracun %d)\n", sta, int(w.broj));
            return 4;
        };
        if (radnja == QLatin1String("isplata")) {
            if (w.broj != broj.toInt() || !w.chkZakljucen()->isVisibleTo(&w))
                return los("akontacija nije prikazana zakljucena");
            DialogScript::answer(core::Odgovor::No, 5);
            const int nova = test::noviObracun(w, QStringLiteral("2024"), QStringLiteral("12"), 176, QDate(2025, 1, 10));
            if (nova <= broj.toInt() || w.rsStavke->recordCount() == 0)
                return los("konacna isplata nije napravljena");
            if (!test::zakljuciIliOtvori(w, nova, true))
                return los("konacna isplata nije zakljucena");
        } else {
            if (!test::zakljuciIliOtvori(w, broj.toInt(), false))
                return los("obracun nije otvoren");
            DialogScript::answer(core::Odgovor::Yes);
            w.BrisiObracun();
            if (core::otvorenaPlate().scalar(QStringLiteral("SELECT COUNT(*) FROM Obracun0 WHERE Broj = ?"), {broj.toInt()})
                    .toInt() != 0)
                return los("obracun nije obrisan");
        }
        test::zavrsiZakljucenje();
        return test::javiGotovo();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

// The other workstation does `radnja` with `sta` (see drugoMjesto) and ends.
bool drugiUpisuje(const test::TestDb &db, const QString &radnja, const QString &sta)
{
    QProcess a;
    if (!test::pokreniDrugoMjesto(a, {radnja, db.connectionText(), sta}, "gotovo"))
        return false;
    test::zavrsiDrugoMjesto(a);
    return a.exitCode() == 0;
}

// A PostgreSQL server of this test's own (scripts/pg-start), so that its
// stop and start reach no other test; it is stopped and removed at the end.
class VlastitiServer {
public:
    ~VlastitiServer()
    {
        if (!m_dir.isEmpty())
            QProcess::execute(QStringLiteral(KOVRA_SOURCE_DIR "/scripts/pg-stop"), {m_dir});
    }
    bool pokreni()
    {
        QProcess p;
        p.start(QStringLiteral(KOVRA_SOURCE_DIR "/scripts/pg-start"), {});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return false;
        for (const QString &red : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            // export NAME='value'
            const int jednako = int(red.indexOf(QLatin1Char('=')));
            if (!red.startsWith(QLatin1String("export ")) || jednako < 0)
                continue;
            QString vrijednost = red.mid(jednako + 1).trimmed();
            vrijednost.remove(QLatin1Char('\''));
            m_env.insert(red.mid(7, jednako - 7), vrijednost);
        }
        m_dir = m_env.value(QStringLiteral("KOVRA_PG_DIR"));
        return !m_dir.isEmpty() && m_env.contains(QStringLiteral("KOVRA_TEST_PG_PORT"));
    }
    // The tests' database variables pointed at this server.
    const QHash<QString, QString> &okruzenje() const { return m_env; }
    bool zaustavi() { return pgCtl({QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("fast")}); }
    // Started again with the options it ran with (kept by the server).
    bool ponovoPokreni() { return pgCtl({QStringLiteral("restart"), QStringLiteral("-l"), m_dir + QStringLiteral("/server2.log")}); }

private:
    bool pgCtl(const QStringList &naredba)
    {
        QStringList a = {QStringLiteral("/usr/lib/postgresql/15/bin/pg_ctl"), QStringLiteral("-D"),
                         m_dir + QStringLiteral("/data"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60")};
        a += naredba;
        QString program = a.takeFirst();
        if (::geteuid() == 0) {   // the server runs as the postgres user, as pg-start made it
            a.prepend(program);
            a = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} + a;
            program = QStringLiteral("runuser");
        }
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(program, a);
        return p.waitForFinished(90000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QString m_dir;
    QHash<QString, QString> m_env;
};

// Environment variables set for a scope and put back after it.
class PrivremenoOkruzenje {
public:
    explicit PrivremenoOkruzenje(const QHash<QString, QString> &vrijednosti)
    {
        for (auto it = vrijednosti.begin(); it != vrijednosti.end(); ++it) {
            const QByteArray ime = it.key().toLatin1();
            m_staro.append({ime, qEnvironmentVariableIsSet(ime.constData()), qgetenv(ime.constData())});
            qputenv(ime.constData(), it.value().toLocal8Bit());
        }
    }
    ~PrivremenoOkruzenje()
    {
        for (const auto &s : m_staro) {
            if (s.bilo)
                qputenv(s.ime.constData(), s.vrijednost);
            else
                qunsetenv(s.ime.constData());
        }
    }

private:
    struct Staro {
        QByteArray ime;
        bool bilo;
        QByteArray vrijednost;
    };
    QList<Staro> m_staro;
};

} // namespace

class TstWorkstations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::pocetakSlucaja(); }
    void cleanup() { test::krajSlucaja(); }
    void lineOfRunClosedElsewhere_data() { test::addEngineRows(); }
    void lineOfRunClosedElsewhere();
    void newRowOfRunClosedElsewhere_data();
    void newRowOfRunClosedElsewhere();
    void hoursWindowOfRunClosedElsewhere_data() { test::addEngineRows(); }
    void hoursWindowOfRunClosedElsewhere();
    void closeStandsOrFallsWithRecap_data();
    void closeStandsOrFallsWithRecap();
    void closeRecheckedInsideItsTransaction_data() { test::addEngineRows(); }
    void closeRecheckedInsideItsTransaction();
    void closeSeesNoSaveAfterIt_data();
    void closeSeesNoSaveAfterIt();
    void closeCommitAnswerLost_data();
    void closeCommitAnswerLost();
    void closeTellsLaterPayoutInStep_data() { test::addEngineRows(); }
    void closeTellsLaterPayoutInStep();
    void committedStepToldAsWritten_data();
    void committedStepToldAsWritten();
    void typingIntoStaleClosedRun_data();
    void typingIntoStaleClosedRun();
    void refusalKeepsWorkerAndColumn_data();
    void refusalKeepsWorkerAndColumn();
    void staleCloseButton_data();
    void staleCloseButton();
    void waitShownAndStopped_data();
    void waitShownAndStopped();
    void serverGoneAndBack();
    void serverRestartKeepsWindows();
    void engineFailuresInWords_data();
    void engineFailuresInWords();
    void runLineChangedElsewhere_data();
    void runLineChangedElsewhere();
    void workerChangedElsewhere_data();
    void workerChangedElsewhere();
    void retryAfterFailedRecompute();
    void deletionOverAnotherEdit_data();
    void deletionOverAnotherEdit();
    void runsOfAnotherWorkstation_data() { test::addEngineRows(); }
    void runsOfAnotherWorkstation();
};

// Workstation B shows run 2 open; A closes it; B's edit of a line is
// refused by the database, B is told the run was closed elsewhere, and the
// window then shows the run closed.
void TstWorkstations::lineOfRunClosedElsewhere()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    const QString linija = QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = 2 AND Radnik = '0001'");
    const Money sati = iznos(c, linija.arg(QStringLiteral("RedovanRadSati")));
    const Money neto = iznos(c, linija.arg(QStringLiteral("Neto")));
    const Money netoRuna = iznos(c, QStringLiteral("SELECT SUM(Neto) FROM Obracun WHERE Broj = 2"));

    mainwin::FrmMain w;
    w.ucitaj();
    QCOMPARE(w.broj, test::PayrollFixture::openRun);
    QVERIFY(w.grid()->allowUpdate());
    const int r = test::redRadnika(w, QStringLiteral("0001"));
    QVERIFY(r >= 0);
    int kolona = -1;
    for (int i = 0; i < w.grid()->columnCount(); ++i)
        if (w.grid()->column(i)->dataField() == QLatin1String("RedovanRadSati"))
            kolona = i;
    QVERIFY(kolona >= 0);

    QProcess a;
    QVERIFY(test::pokreniDrugoMjesto(
        a, {QStringLiteral("zakljuci"), db->connectionText(), QString::number(test::PayrollFixture::openRun)}, "gotovo"));
    test::zavrsiDrugoMjesto(a);
    QCOMPARE(a.exitCode(), 0);

    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 3);
    // The clerk's click on the grid binds the table commands' wrapper to it.
    Q_EMIT w.grid()->gridFocusIn();
    w.grid()->setCurrentRow(r);
    const bool upisano = w.grid()->gridModel()->setData(w.grid()->gridModel()->index(r, kolona),
                                                        sati.toDouble() / 2, Qt::EditRole);
    QVERIFY(!upisano);
    // Said once, in words: no second box of the grid's own.
    QCOMPARE(DialogScript::records().size(), 1);
    QCOMPARE(DialogScript::last().prompt, core::ObracunZakljucenDrugde);
    // Nothing of the closed run changed.
    QCOMPARE(iznos(c, linija.arg(QStringLiteral("RedovanRadSati"))), sati);
    QCOMPARE(iznos(c, linija.arg(QStringLiteral("Neto"))), neto);
    QCOMPARE(iznos(c, QStringLiteral("SELECT SUM(Neto) FROM Obracun WHERE Broj = 2")), netoRuna);
    // The window reads the run again and shows it closed.
    QTRY_VERIFY(!w.grid()->allowUpdate());
    QVERIFY(w.chkZakljucen()->isVisibleTo(&w));
    // A delete of the line is refused by the database as well.
    QVERIFY_THROWS_EXCEPTION(db::DbException,
                             c.execute(QStringLiteral("DELETE FROM Obracun WHERE Broj = 2 AND Radnik = '0001'")));
    QCOMPARE(iznos(c, QStringLiteral("SELECT SUM(Neto) FROM Obracun WHERE Broj = 2")), netoRuna);
}

void TstWorkstations::newRowOfRunClosedElsewhere_data()
{
    test::addEngineColumn();
    QTest::addColumn<QString>("tabela");
    QTest::addColumn<QString>("unos");   // a new row of run 2 (the fixture's open run)
    for (test::Engine e : test::engines()) {
        test::newEngineRow("run line", e)
            << QStringLiteral("Obracun")
            << QStringLiteral("INSERT INTO Obracun (Broj, Radnik, Rj, Bruto, Neto) VALUES (2, '0005', '001', 900, 700)");
        test::newEngineRow("imported hours", e)
            << QStringLiteral("Sati")
            << QStringLiteral("INSERT INTO Sati (Radnik, Broj, godina, mesec, vp, sati, Neto, Bruto) "
                              "VALUES (1, 2, '2024', '11', '1', 8, 0, 0)");
        test::newEngineRow("loan instalment", e)
            << QStringLiteral("Rate")
            << QStringLiteral("INSERT INTO Rate (Kredit, Rata, Mesec, Iznos, Ostatak, Obracun) "
                              "VALUES (1, 0, '202411', 50, 950, 2)");
    }
}

// Workstation B has the run window open on run 2; after A closed it, a new
// line, hours row or instalment of it written from B is refused by the
// database with the clerk's words, and the run's net stays; the program's
// own writes under the permit still go in.
void TstWorkstations::newRowOfRunClosedElsewhere()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, tabela);
    QFETCH(QString, unos);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::upisiRadnika(c, {QStringLiteral("0005"), 1, Money::fromUnits(900)});
    c.execute(QStringLiteral("INSERT INTO Kredit (Kredit, Kreditor, Radnik, BrojRata, Iznos, Tip, Rata, Zatvoren, Arhiva) "
                             "SELECT 1, MIN(Kreditor), '0001', 20, 1000, 'A', 50, 0, 0 FROM Kreditor"));
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    QCOMPARE(w.broj, test::PayrollFixture::openRun);
    const QString broji = QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabela);
    const int redova = c.scalar(broji).toInt();
    const Money neto = iznos(c, QStringLiteral("SELECT SUM(Neto) FROM Obracun WHERE Broj = 2"));

    QProcess a;
    QVERIFY(test::pokreniDrugoMjesto(
        a, {QStringLiteral("zakljuci"), db->connectionText(), QString::number(test::PayrollFixture::openRun)}, "gotovo"));
    test::zavrsiDrugoMjesto(a);
    QCOMPARE(a.exitCode(), 0);

    QString stanje, rekao;
    try {
        db::inTransaction(c, [&] { c.execute(unos); });
    } catch (const db::DbException &e) {
        stanje = e.sqlState();
        rekao = e.description();
    }
    QCOMPARE(stanje, QString::fromLatin1(db::SqlState::Refused));
    QCOMPARE(rekao, core::ObracunZakljucenDrugde);
    QCOMPARE(c.scalar(broji).toInt(), redova);
    QCOMPARE(iznos(c, QStringLiteral("SELECT SUM(Neto) FROM Obracun WHERE Broj = 2")), neto);
    QCOMPARE(c.transactionLevel(), 0);
    // The same row under the program's own permit: the refusal was the guard's.
    core::uzDozvoluZaZakljucene(c, [&] { c.execute(unos); });
    QCOMPARE(c.scalar(broji).toInt(), redova + 1);
}

// Workstation B has the hours window open on a line of run 2; A closes
// the run. B's hours and B's new worker in the run are refused, B is told in
// the clerk's words that the run was closed elsewhere (not in the error
// report's frame), and the closed run's lines and net are as A closed them.
void TstWorkstations::hoursWindowOfRunClosedElsewhere()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::upisiRadnika(c, {QStringLiteral("0005"), 1, Money::fromUnits(900)});
    test::otvoriPlateNaOtvorenomObracunu(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    QCOMPARE(w.broj, test::PayrollFixture::openRun);
    auto linije = mainwin::otvoriStavke(c, test::PayrollFixture::openRun);
    QVERIFY(linije->find(QStringLiteral("Radnik = '0001'")));
    registry::FrmNeto f;
    f.otvori(linije, nullptr);
    const QString linija = QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = 2 AND Radnik = '0001'");
    const Money sati = iznos(c, linija.arg(QStringLiteral("RedovanRadSati")));
    const Money bruto = iznos(c, linija.arg(QStringLiteral("Bruto")));
    const Money netoRuna = iznos(c, QStringLiteral("SELECT SUM(Neto) FROM Obracun WHERE Broj = 2"));
    const int brojLinija = c.scalar(QStringLiteral("SELECT COUNT(*) FROM Obracun WHERE Broj = 2")).toInt();

    QProcess a;
    QVERIFY(test::pokreniDrugoMjesto(
        a, {QStringLiteral("zakljuci"), db->connectionText(), QString::number(test::PayrollFixture::openRun)}, "gotovo"));
    test::zavrsiDrugoMjesto(a);
    QCOMPARE(a.exitCode(), 0);

    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 6);
    QLineEdit *redovan = f.polje(QStringLiteral("RedovanRadSati"));
    QVERIFY(redovan);
    redovan->setText(QStringLiteral("84"));
    f.napusti(redovan);
    f.Upis();
    QVERIFY(!DialogScript::records().isEmpty());
    for (const auto &r : DialogScript::records())
        QCOMPARE(r.prompt, core::ObracunZakljucenDrugde);
    QCOMPARE(iznos(c, linija.arg(QStringLiteral("RedovanRadSati"))), sati);
    QCOMPARE(iznos(c, linija.arg(QStringLiteral("Bruto"))), bruto);

    // A worker added to the run through the window's "+ Novi".
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 6);
    f.Novi();
    QVERIFY(f.uModuRadnika());
    f.txtRadnik()->setText(QStringLiteral("0005"));
    QVERIFY(!f.napusti(f.txtRadnik()));
    QVERIFY(!DialogScript::records().isEmpty());
    for (const auto &r : DialogScript::records())
        QCOMPARE(r.prompt, core::ObracunZakljucenDrugde);
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Obracun WHERE Broj = 2")).toInt(), brojLinija);
    QCOMPARE(iznos(c, QStringLiteral("SELECT SUM(Neto) FROM Obracun WHERE Broj = 2")), netoRuna);
    f.zavrsi();
}

void TstWorkstations::closeStandsOrFallsWithRecap_data()
{
    test::addEngineColumn();
    QTest::addColumn<QString>("uzrok");
    QTest::addColumn<QString>("poruka");   // a part of what the clerk is told
    for (test::Engine e : test::engines()) {
        test::newEngineRow("recapitulation refuses", e)
            << QStringLiteral("odbija") << QStringLiteral("Rekapitulacija nije urađena, obračun nije zaključen");
        test::newEngineRow("database held at another workstation", e)
            << QStringLiteral("drzi") << QStringLiteral("zauzeta na drugom radnom mjestu");
    }
}

// The close and its recapitulation commit together or not at all: with the
// recapitulation stopped (it refuses, or the other workstation holds the
// database past the wait) the run stays open, the month's OPD1 and the
// recapitulation are as they were, and the message names the cause.
void TstWorkstations::closeStandsOrFallsWithRecap()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, uzrok);
    QFETCH(QString, poruka);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlateNaOtvorenomObracunu(*db);
    const int broj = test::PayrollFixture::openRun;
    c.execute(QStringLiteral("UPDATE Doprinosi SET Iznos = 99"));
    const auto rekap = [&] { return iznos(c, QStringLiteral("SELECT SUM(Iznos) FROM Doprinosi")); };
    const auto opd1 = [&] { return iznos(c, QStringLiteral("SELECT SUM(PorezPlacen) FROM OPD1")); };
    QProcess drugo;
    if (uzrok == QLatin1String("odbija")) {
        // The recapitulation refuses in either of its modes: from the lines
        // a second real municipality with rates (the run would be booked
        // twice), from the return the payment bases booked under a code
        // without rates.
        c.execute(QStringLiteral("INSERT INTO Doprinosi (Opstina, Doprinos, Stopa, Iznos) "
                                 "SELECT '018', Doprinos, Stopa, 99 FROM Doprinosi WHERE Opstina = '001' AND Stopa <> 0"));
        c.execute(QStringLiteral("UPDATE IOPPDOsnov SET KontirId = '099'"));
    } else {
        QVERIFY(test::pokreniDrugoMjesto(drugo, {QStringLiteral("drzi"), db->connectionText()}, "drzim"));
        c.setCommandTimeout(2);
    }
    const Money rekapPrije = rekap(), opd1Prije = opd1();
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    DialogScript::enter(5);
    QString rekao;
    try {
        mainwin::ZakljuciObracun(c, broj);
    } catch (const kovra::Error &e) {
        rekao = e.description();
    }
    if (drugo.state() != QProcess::NotRunning)
        test::zavrsiDrugoMjesto(drugo);
    QVERIFY2(rekao.contains(poruka), qPrintable(rekao));
    QVERIFY2(!rekao.contains(QLatin1String("savepoint")) && !rekao.contains(QLatin1String("locked")),
             qPrintable(rekao));
    QCOMPARE(mainwin::stanjeZakljucka(c, broj), mainwin::StanjeZakljucka::Otvoren);
    QCOMPARE(c.scalar(QStringLiteral("SELECT PorezDodatOPD1 FROM Obracun0 WHERE Broj = ?"), {broj}).toMoney(), Money());
    QCOMPARE(opd1(), opd1Prije);
    QCOMPARE(rekap(), rekapPrije);
    QCOMPARE(c.transactionLevel(), 0);
}

// While the close asks its questions (nothing held yet), another
// workstation closes the run: the close finds it closed inside its own
// transaction and changes nothing of what the other one left.
void TstWorkstations::closeRecheckedInsideItsTransaction()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlateNaOtvorenomObracunu(*db);
    const int broj = test::PayrollFixture::openRun;
    // The forms' questions as the program asks them; while they are open
    // the other workstation acts (the hook is wrapped only for that).
    mainwin::ObracunKuke &kuke = mainwin::kukeObracuna();
    const auto pitanja = kuke.pripremiObrasceZakljucenja;
    bool zakljucioDrugi = false;
    kuke.pripremiObrasceZakljucenja = [&](db::Connection &k, const mainwin::ObracunRef &r) {
        mainwin::ObrasciZakljucenja o = pitanja ? pitanja(k, r) : mainwin::ObrasciZakljucenja{};
        QProcess a;
        zakljucioDrugi = test::pokreniDrugoMjesto(
            a, {QStringLiteral("zakljuci"), db->connectionText(), QString::number(broj)}, "gotovo");
        test::zavrsiDrugoMjesto(a);
        return o;
    };
    const auto opd1 = [&] { return iznos(c, QStringLiteral("SELECT SUM(PorezPlacen) FROM OPD1")); };
    const Money opd1Prije = opd1();
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    DialogScript::enter(5);
    QString rekao;
    long kod = 0;
    try {
        mainwin::ZakljuciObracun(c, broj);
    } catch (const kovra::Error &e) {
        rekao = e.description();
        kod = e.number();
    }
    kuke.pripremiObrasceZakljucenja = pitanja;
    QVERIFY(zakljucioDrugi);
    QCOMPARE(rekao, core::ObracunZakljucenDrugde);
    // The window tells it by this number, whatever the words.
    QCOMPARE(kod, mainwin::ObracunPromijenjenDrugdje);
    // As the other workstation left it: closed, nothing booked by this close.
    QCOMPARE(mainwin::stanjeZakljucka(c, broj), mainwin::StanjeZakljucka::Zakljucen);
    QCOMPARE(iznos(c.scalar(QStringLiteral("SELECT PorezDodatOPD1 FROM Obracun0 WHERE Broj = ?"), {broj})), Money());
    QCOMPARE(opd1(), opd1Prije);
    QCOMPARE(c.transactionLevel(), 0);
}

// The tax of a closed run as its lines give it (status 1 and 3, less what
// was paid before), and of every closed run of a payment month.
static Money porezLinija(db::Connection &c, const QString &uslov, const QList<Value> &vrijednosti)
{
    return iznos(c.scalar(QStringLiteral("SELECT SUM(COALESCE(o.Porez, 0) - COALESCE(o.UplacenPorez, 0)) FROM Obracun o "
                                         "INNER JOIN Obracun0 h ON h.Broj = o.Broj "
                                         "WHERE (o.Status = 1 OR o.Status = 3) AND ")
                              + uslov,
                          vrijednosti));
}

void TstWorkstations::closeSeesNoSaveAfterIt_data()
{
    test::addEngineColumn();
    QTest::addColumn<QString>("radnja");   // what the other workstation does
    for (test::Engine e : test::engines()) {
        test::newEngineRow("lines saved", e) << QStringLiteral("snimaj");
        test::newEngineRow("lines inserted", e) << QStringLiteral("dodaj");
    }
}

// Another workstation saves the run's lines without a pause (or inserts
// new lines, a new row each time) while this one
// closes and reopens the run again and again: every close sees the lines
// as they are when it ends, so the header's tax, the month's OPD1 and the
// lines agree after each close, and no save went in after it.
void TstWorkstations::closeSeesNoSaveAfterIt()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, radnja);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlateNaOtvorenomObracunu(*db);
    const int broj = test::PayrollFixture::openRun;
    c.setCommandTimeout(60);
    const QString uGodini = c.scalar(QStringLiteral("SELECT UGodini FROM Obracun0 WHERE Broj = ?"), {broj}).toString();
    const QString uMesecu = c.scalar(QStringLiteral("SELECT UMesecu FROM Obracun0 WHERE Broj = ?"), {broj}).toString();
    // The main window opens the database as the clerk's does (and with it
    // the guard of closed runs).
    mainwin::FrmMain w;
    w.ucitaj();
    QProcess drugo;
    QVERIFY(test::pokreniDrugoMjesto(drugo, {radnja, db->connectionText(), QString::number(broj)}, "snimam"));
    DialogScript::start();
    for (int krug = 0; krug < 8; ++krug) {
        DialogScript::answer(core::Odgovor::Yes);
        DialogScript::enter(5);
        QCOMPARE(mainwin::ZakljuciObracun(c, broj), mainwin::StanjeZakljucka::Zakljucen);
        const Money linije = porezLinija(c, QStringLiteral("h.Broj = ?"), {broj});
        QCOMPARE(iznos(c.scalar(QStringLiteral("SELECT PorezDodatOPD1 FROM Obracun0 WHERE Broj = ?"), {broj})), linije);
        const Value placen =
            c.scalar(QStringLiteral("SELECT PorezPlacen FROM OPD1 WHERE Godina = ? AND Mesec = ?"), {uGodini, uMesecu});
        QVERIFY(!placen.isNullOrEmpty());
        QCOMPARE(iznos(placen), porezLinija(c, QStringLiteral("h.Zakljucen <> 0 AND h.UGodini = ? AND h.UMesecu = ?"),
                                            {uGodini, uMesecu}));
        // The saves go on while the run stays closed: none of them lands.
        QTest::qWait(50);
        QCOMPARE(porezLinija(c, QStringLiteral("h.Broj = ?"), {broj}), linije);
        QCOMPARE(mainwin::OtvoriZakljuceni(c, broj), mainwin::StanjeZakljucka::Otvoren);
        QTest::qWait(20);
    }
    test::zavrsiDrugoMjesto(drugo);
    QCOMPARE(drugo.exitCode(), 0);
}

void TstWorkstations::closeCommitAnswerLost_data()
{
    QTest::addColumn<int>("rez");              // where the session is cut
    QTest::addColumn<bool>("serverOstaje");    // the program reaches the server again afterwards
    QTest::addColumn<QString>("poruka");       // what the clerk is told
    QTest::addColumn<bool>("zakljucen");       // what the database holds
    QTest::newRow("answer lost, committed") << int(test::PrekidVeze::Rez::PoslijeOdgovora) << true
                                            << QStringLiteral("obračun je zaključen.") << true;
    QTest::newRow("commit never reached the server") << int(test::PrekidVeze::Rez::PrijeServera) << true
                                                     << QStringLiteral("obračun nije zaključen") << false;
    QTest::newRow("answer lost, server not reached again") << int(test::PrekidVeze::Rez::PoslijeOdgovora) << false
                                                           << QStringLiteral("nije poznato da li je obračun zaključen")
                                                           << true;
}

// The network fails while the server commits the close: the clerk is never
// told that nothing was written. The program reads the run again and says
// what stands (closed, or not), or that it cannot yet know.
void TstWorkstations::closeCommitAnswerLost()
{
    QFETCH(int, rez);
    QFETCH(bool, serverOstaje);
    QFETCH(QString, poruka);
    QFETCH(bool, zakljucen);
    auto db = test::PayrollFixture::create(test::Engine::Postgres);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlateNaOtvorenomObracunu(*db);
    const int broj = test::PayrollFixture::openRun;
    test::PrekidVeze mreza(qEnvironmentVariableIntValue("KOVRA_TEST_PG_PORT"));
    QVERIFY(mreza.port() > 0);
    // This workstation reaches the server through that network.
    QString kroz = db->connectionText();
    kroz.replace(QRegularExpression(QStringLiteral("Data Source=[^;]*")),
                 QStringLiteral("Data Source=127.0.0.1,%1").arg(mreza.port()));
    db::Connection radno;
    radno.open(kroz);
    mreza.naSljedecemCommitu(test::PrekidVeze::Rez(rez), !serverOstaje);
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    DialogScript::enter(5);
    DialogScript::answer(core::Odgovor::OK);
    const QString uvod =
        QStringLiteral("Veza sa serverom baze podataka je prekinuta dok je server potvrđivao zaključenje obračuna");
    QString rekao, stanje;
    try {
        QCOMPARE(mainwin::ZakljuciObracun(radno, broj), mainwin::StanjeZakljucka::Zakljucen);
        for (const auto &r : DialogScript::records())
            if (r.prompt.startsWith(uvod))
                rekao = r.prompt;
    } catch (const db::DbException &e) {
        rekao = e.description();
        stanje = e.sqlState();
    }
    QVERIFY(mreza.presjecena());
    QVERIFY2(rekao.startsWith(uvod), qPrintable(rekao));
    QVERIFY2(rekao.contains(poruka), qPrintable(rekao));
    QVERIFY2(!rekao.contains(QLatin1String("nije upisana")), qPrintable(rekao));
    if (!stanje.isEmpty())
        QCOMPARE(stanje, QString::fromLatin1(db::SqlState::CommitUnknown));
    QCOMPARE(stanje.isEmpty(), zakljucen && serverOstaje);
    // What the database holds, read on a session of its own.
    QCOMPARE(mainwin::stanjeZakljucka(c, broj),
             zakljucen ? mainwin::StanjeZakljucka::Zakljucen : mainwin::StanjeZakljucka::Otvoren);
    QCOMPARE(iznos(c.scalar(QStringLiteral("SELECT PorezDodatOPD1 FROM Obracun0 WHERE Broj = ?"), {broj})),
             zakljucen ? porezLinija(c, QStringLiteral("h.Broj = ?"), {broj}) : Money());
    QCOMPARE(radno.transactionLevel(), 0);
}

// December 2024 paid in an advance and a final payout, both open here.
// Another workstation corrects the advance's tax of two workers; the close
// of the advance brings the final payout's lines of those two in step with
// it, and says so: which run, how many lines, in the audit trail too.
void TstWorkstations::closeTellsLaterPayoutInStep()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    QStringList poruke;
    test::posmatrajZakljucenje(poruke);
    const auto vrati = qScopeGuard([] {
        test::zavrsiZakljucenje();
        core::sigurnost().SigurnostDnevnik.reset();
    });
    QTemporaryDir dir;
    auto &dnevnik = core::sigurnost().SigurnostDnevnik;
    dnevnik = std::make_unique<security::Audit>();
    dnevnik->FileName = dir.filePath(QStringLiteral("kovra.log"));
    dnevnik->setUser(QStringLiteral("operater"));
    mainwin::FrmMain w;
    w.ucitaj();
    DialogScript::answer(core::Odgovor::No, 5);
    const int akontacija = test::noviObracun(w, QStringLiteral("2024"), QStringLiteral("12"), 176, QDate(2024, 12, 15));
    QVERIFY(akontacija > test::PayrollFixture::openRun);
    DialogScript::start();
    DialogScript::answer(core::Odgovor::No, 5);
    const int konacna = test::noviObracun(w, QStringLiteral("2024"), QStringLiteral("12"), 176, QDate(2025, 1, 10));
    QVERIFY(konacna > akontacija);
    const int stavki = int(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Obracun WHERE Broj = ?"), {konacna}).toInt());
    QVERIFY(stavki > 2);
    QVERIFY(calc::zastareliKumulativi(c, konacna).isEmpty());
    QProcess drugo;
    QVERIFY(test::pokreniDrugoMjesto(
        drugo, {QStringLiteral("porez"), db->connectionText(), QStringLiteral("%1|0001|0002").arg(akontacija)}, "gotovo"));
    test::zavrsiDrugoMjesto(drugo);
    QCOMPARE(drugo.exitCode(), 0);
    QCOMPARE(calc::zastareliKumulativi(c, konacna).size(), 2);

    QVERIFY(test::naObracun(w, akontacija));
    DialogScript::start();
    DialogScript::enter(5);
    w.ZakljuciObracun();
    QCOMPARE(mainwin::stanjeZakljucka(c, akontacija), mainwin::StanjeZakljucka::Zakljucen);
    QVERIFY(calc::zastareliKumulativi(c, konacna).isEmpty());
    QString rekao;
    for (const auto &r : DialogScript::records())
        if (r.prompt.startsWith(QStringLiteral("Obračun %1 je kasnija isplata").arg(konacna)))
            rekao = r.prompt;
    QVERIFY2(rekao.contains(QStringLiteral("preračunato 2 njegovih stavki")), qPrintable(rekao));
    QVERIFY2(rekao.contains(QStringLiteral("zaključenje obračuna %1").arg(akontacija)), qPrintable(rekao));
    QFile log(dnevnik->FileName);
    QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString zapis = QString::fromUtf8(log.readAll());
    QVERIFY2(zapis.contains(QStringLiteral("operater\tUskladjivanje kasnije isplate\tObracun %1: preracunato stavki 2 "
                                           "(zakljucenje obracuna %2)")
                                .arg(konacna)
                                .arg(akontacija)),
             qPrintable(zapis));
}

void TstWorkstations::committedStepToldAsWritten_data()
{
    QTest::addColumn<QString>("korak");   // the clerk's command
    QTest::addColumn<int>("preskoci");    // commits passed before the one whose link drops
    QTest::newRow("close") << QStringLiteral("zakljuci") << 0;
    QTest::newRow("recapitulation") << QStringLiteral("rekapitulacija") << 0;
    QTest::newRow("orders, their recapitulation's commit") << QStringLiteral("virmani") << 0;
    QTest::newRow("orders, their own commit") << QStringLiteral("virmani") << 1;
}

// The link to the server drops right after the answer to a step's COMMIT
// reached the program: the step is written, and the clerk is told so (never
// that nothing was written); what the program would read after the commit
// only for its own saving fails and is let go. The window shows the run as
// it stands, and the next command works on a new session.
void TstWorkstations::committedStepToldAsWritten()
{
    QFETCH(QString, korak);
    QFETCH(int, preskoci);
    auto db = test::PayrollFixture::create(test::Engine::Postgres);
    if (!db)
        return;
    db::Connection &c = db->conn();
    const int broj = test::PayrollFixture::openRun;
    test::PrekidVeze mreza(qEnvironmentVariableIntValue("KOVRA_TEST_PG_PORT"));
    QVERIFY(mreza.port() > 0);
    QString kroz = db->connectionText();
    kroz.replace(QRegularExpression(QStringLiteral("Data Source=[^;]*")),
                 QStringLiteral("Data Source=127.0.0.1,%1").arg(mreza.port()));
    test::postaviPlateKonekciju(kroz, test::Engine::Postgres);
    DialogScript::answer(core::Odgovor::No, 5);
    QStringList poruke;
    test::posmatrajZakljucenje(poruke);
    const auto vrati = qScopeGuard([] { test::zavrsiZakljucenje(); });
    core::opcije().bRekapitulacijaIzIOPPDa = false;   // the recapitulation from the lines
    mainwin::FrmMain w;
    w.ucitaj();
    QVERIFY(test::naObracun(w, broj));
    QVERIFY(!w.chkZakljucen()->isVisibleTo(&w));
    c.execute(QStringLiteral("DELETE FROM Virman"));
    DialogScript::start();
    mreza.naSljedecemCommitu(test::PrekidVeze::Rez::PoslijeProsljedjenogOdgovora, false, preskoci);
    if (korak == QLatin1String("zakljuci")) {
        DialogScript::enter(5);
        w.ZakljuciObracun();
    } else if (korak == QLatin1String("rekapitulacija")) {
        DialogScript::enter(5);
        w.meni(QStringLiteral("&1. Rekapitulacija"))->trigger();
    } else {
        DialogScript::answer(core::Odgovor::Yes);   // "Upis obračuna u virmane"
        DialogScript::enter(5);
        w.meni(QStringLiteral("&2. Virmani"))->trigger();
    }
    QVERIFY(mreza.presjecena());
    QStringList recima = poruke;
    for (const auto &r : DialogScript::records())
        recima << r.prompt;
    for (const QString &r : std::as_const(recima)) {
        QVERIFY2(!r.contains(QLatin1String("nije upisan")), qPrintable(r));
        QVERIFY2(!r.contains(QLatin1String("Greska")) && !r.contains(QStringLiteral("Greška")), qPrintable(r));
        QVERIFY2(!r.contains(QLatin1String("prekinut")), qPrintable(r));
    }
    // What the database holds, read on a session of its own, and what the
    // window shows.
    const bool zakljucen = korak == QLatin1String("zakljuci");
    QCOMPARE(mainwin::stanjeZakljucka(c, broj),
             zakljucen ? mainwin::StanjeZakljucka::Zakljucen : mainwin::StanjeZakljucka::Otvoren);
    QCOMPARE(w.chkZakljucen()->isVisibleTo(&w), zakljucen);
    QVERIFY(iznos(c.scalar(QStringLiteral("SELECT SUM(Iznos) FROM Doprinosi"))) > Money());
    if (korak == QLatin1String("virmani"))
        QVERIFY(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Virman")).toInt() > 0);
    // The next command reads on a new session.
    QCOMPARE(mainwin::stanjeZakljucka(*core::plateConn(), broj),
             zakljucen ? mainwin::StanjeZakljucka::Zakljucen : mainwin::StanjeZakljucka::Otvoren);
    for (QWidget *p : QApplication::topLevelWidgets())
        if (p != &w && p->isVisible())
            p->close();
}

void TstWorkstations::typingIntoStaleClosedRun_data()
{
    test::addEngineColumn();
    QTest::addColumn<bool>("otvorenDrugdje");   // the other workstation reopened the run since
    for (test::Engine e : test::engines()) {
        test::newEngineRow("reopened elsewhere", e) << true;
        test::newEngineRow("still closed", e) << false;
    }
}

// The window shows run 2 closed. The clerk types into a line: the key is
// never dropped without a word. Reopened at another workstation since, the
// window shows the run open (its grid takes typing again) and says to type
// again; still closed, the clerk is told nothing is taken.
void TstWorkstations::typingIntoStaleClosedRun()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, otvorenDrugdje);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    const int broj = test::PayrollFixture::openRun;
    const auto drugo = [&](const char *radnja) {
        QProcess a;
        QVERIFY(test::pokreniDrugoMjesto(a, {QString::fromLatin1(radnja), db->connectionText(), QString::number(broj)},
                                         "gotovo"));
        test::zavrsiDrugoMjesto(a);
    };
    drugo("zakljuci");
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    QCOMPARE(w.broj, broj);
    QVERIFY(!w.grid()->allowUpdate());
    if (otvorenDrugdje)
        drugo("otvori");
    const int r = test::redRadnika(w, QStringLiteral("0001"));
    QVERIFY(r >= 0);
    w.grid()->setCurrentRow(r);
    auto *pogled = w.grid()->findChild<QTableView *>();
    QVERIFY(pogled);
    const QString linija = QStringLiteral("SELECT RedovanRadSati FROM Obracun WHERE Broj = 2 AND Radnik = '0001'");
    const Money sati = iznos(c, linija);
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 2);
    QTest::keyClick(pogled, Qt::Key_5);
    QCOMPARE(DialogScript::records().size(), 1);
    QCOMPARE(DialogScript::last().prompt,
             otvorenDrugdje ? mainwin::OtvorenDrugdjeUnesiPonovo : mainwin::ZakljucenBezIzmjena);
    QCOMPARE(w.grid()->allowUpdate(), otvorenDrugdje);
    QCOMPARE(iznos(c, linija), sati);
}

void TstWorkstations::refusalKeepsWorkerAndColumn_data()
{
    test::addEngineColumn();
    QTest::addColumn<bool>("otvorenDrugdje");   // reopened elsewhere (else closed elsewhere)
    for (test::Engine e : test::engines()) {
        test::newEngineRow("reopened elsewhere", e) << true;
        test::newEngineRow("closed elsewhere", e) << false;
    }
}

// The clerk stands on a worker's hours, not on the first line. Another
// workstation closes the run (the edit is refused) or reopens it (the key
// typed into the run shown closed is refused, "Unesite izmjenu ponovo").
// The window reads the run again and stays on that worker and column; the
// status line says that his edit was not written. Typed again where the
// cursor stands, as told, the hours land on his line and no other.
void TstWorkstations::refusalKeepsWorkerAndColumn()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, otvorenDrugdje);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    const int broj = test::PayrollFixture::openRun;
    const auto drugo = [&](const char *radnja) {
        QVERIFY(drugiUpisuje(*db, QString::fromLatin1(radnja), QString::number(broj)));
    };
    if (otvorenDrugdje)
        drugo("zakljuci");
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    QCOMPARE(w.broj, broj);
    const int kolona = test::kolonaPolja(w.grid(), QStringLiteral("RedovanRadSati"));
    const int kolonaRadnika = test::kolonaPolja(w.grid(), QStringLiteral("Radnik"));
    QVERIFY(kolona >= 0 && kolonaRadnika >= 0);
    const QString radnik = QStringLiteral("0003");
    const int r = test::redRadnika(w, radnik);
    QVERIFY(r > 0);
    const auto sati = [&](const QString &ko) {
        return iznos(c, QStringLiteral("SELECT RedovanRadSati FROM Obracun WHERE Broj = 2 AND Radnik = '%1'").arg(ko));
    };
    const Money satiPrvog = sati(QStringLiteral("0001"));
    Q_EMIT w.grid()->gridFocusIn();
    w.grid()->setCurrentColumn(kolona);
    w.grid()->setCurrentRow(r);
    QCOMPARE(w.grid()->currentColumn(), kolona);

    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 3);
    if (otvorenDrugdje) {
        drugo("otvori");
        auto *pogled = w.grid()->findChild<QTableView *>();
        QVERIFY(pogled);
        QTest::keyClick(pogled, Qt::Key_5);
        QCOMPARE(DialogScript::last().prompt, mainwin::OtvorenDrugdjeUnesiPonovo);
        QVERIFY(w.grid()->allowUpdate());
    } else {
        drugo("zakljuci");
        auto *model = w.grid()->gridModel();
        QVERIFY(!model->setData(model->index(r, kolona), 150.0, Qt::EditRole));
        QCOMPARE(DialogScript::last().prompt, core::ObracunZakljucenDrugde);
        QTRY_VERIFY(!w.grid()->allowUpdate());   // read again, shown closed
    }
    QCOMPARE(DialogScript::records().size(), 1);
    // On his line and column, whatever row it has now.
    const int sada = w.grid()->currentRow();
    QVERIFY(sada >= 0);
    QCOMPARE(w.grid()->cellValue(sada, kolonaRadnika).toString(), radnik);
    QCOMPARE(w.grid()->currentColumn(), kolona);
    QCOMPARE(w.rsStavke->value(QStringLiteral("Radnik")).toString(), radnik);
    // Said in the status line, also once the grid has the keyboard again.
    Q_EMIT w.grid()->gridFocusIn();
    const QString status = w.StatusPanel()->text();
    QVERIFY2(status.contains(radnik) && status.contains(QStringLiteral("nije upisana")), qPrintable(status));
    if (!otvorenDrugdje)
        return;
    // Typed again where the cursor stands.
    auto *model = w.grid()->gridModel();
    QVERIFY(model->setData(model->index(sada, w.grid()->currentColumn()), 150.0, Qt::EditRole));
    QCoreApplication::processEvents();
    QCOMPARE(sati(radnik), Money::fromUnits(150));
    QCOMPARE(sati(QStringLiteral("0001")), satiPrvog);
}

void TstWorkstations::staleCloseButton_data()
{
    test::addEngineColumn();
    QTest::addColumn<bool>("otvorenDrugdje");   // the window shows it closed, reopened elsewhere (else the reverse)
    for (test::Engine e : test::engines()) {
        test::newEngineRow("closed elsewhere", e) << false;
        test::newEngineRow("reopened elsewhere", e) << true;
    }
}

// The close button of a window that still shows the run open, after another
// workstation closed it, does not reopen it; the button of a window that
// still shows it closed, after another workstation reopened it, does not
// close it. Either says so in words (no error number) and shows the run as
// it now stands.
void TstWorkstations::staleCloseButton()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, otvorenDrugdje);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    const int broj = test::PayrollFixture::openRun;
    if (otvorenDrugdje)
        QVERIFY(drugiUpisuje(*db, QStringLiteral("zakljuci"), QString::number(broj)));
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    QCOMPARE(w.broj, broj);
    QCOMPARE(w.grid()->allowUpdate(), !otvorenDrugdje);
    QVERIFY(drugiUpisuje(*db, otvorenDrugdje ? QStringLiteral("otvori") : QStringLiteral("zakljuci"),
                         QString::number(broj)));
    DialogScript::start();
    if (otvorenDrugdje)
        DialogScript::answer(core::Odgovor::Yes);   // "Otvoriti ga za izmene?"
    DialogScript::answer(core::Odgovor::OK, 3);
    w.ZakljuciObracun();
    QCOMPARE(DialogScript::last().prompt,
             otvorenDrugdje ? mainwin::ObracunOtvorenDrugde : core::ObracunZakljucenDrugde);
    QCOMPARE(mainwin::stanjeZakljucka(c, broj),
             otvorenDrugdje ? mainwin::StanjeZakljucka::Otvoren : mainwin::StanjeZakljucka::Zakljucen);
    QTRY_COMPARE(w.grid()->allowUpdate(), otvorenDrugdje);
}

void TstWorkstations::waitShownAndStopped_data()
{
    test::addEngineColumn();
    QTest::addColumn<QString>("drzi");     // how the other workstation holds the rates
    QTest::addColumn<bool>("prekida");     // the clerk stops the wait; else the other one finishes
    for (test::Engine e : test::engines()) {
        test::newEngineRow("held, stopped", e) << QStringLiteral("drzi") << true;
        test::newEngineRow("held, other finishes", e) << QStringLiteral("drzi") << false;
    }
    test::newEngineRow("row held, stopped", test::Engine::Postgres) << QStringLiteral("drzi-red") << true;
    test::newEngineRow("row held, other finishes", test::Engine::Postgres) << QStringLiteral("drzi-red") << false;
}

// A write behind the other workstation's lock, inside a transaction that
// already wrote, shows the wait notice with its way to stop. Stopped there,
// the write ends at once, nothing of the transaction is written, and the
// clerk is told it was stopped, not that it failed. When the other
// workstation finishes first, the write goes through and the transaction
// keeps what it wrote before the wait.
void TstWorkstations::waitShownAndStopped()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, drzi);
    QFETCH(bool, prekida);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    c.setCommandTimeout(20);
    c.execute(QStringLiteral("CREATE TABLE Proba (t INTEGER)"));
    const auto zbir = [&] { return iznos(c, QStringLiteral("SELECT SUM(Iznos) FROM Doprinosi")); };
    const auto proba = [&] { return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Proba")).toInt(); };
    const Money prije = zbir();
    const int stopa = c.scalar(QStringLiteral("SELECT COUNT(*) FROM Doprinosi")).toInt();
    QProcess drugo;
    QVERIFY(test::pokreniDrugoMjesto(drugo, {drzi, db->connectionText()}, "drzim"));

    QString natpis;
    QTimer straza;
    straza.setInterval(50);
    connect(&straza, &QTimer::timeout, this, [&] {
        for (QWidget *p : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QProgressDialog *>(p);
            if (d && d->isVisible() && natpis.isEmpty()) {
                natpis = d->labelText();
                if (prekida)
                    d->cancel();
                else
                    test::zavrsiDrugoMjesto(drugo);   // rolls its change back and ends
            }
        }
    });
    straza.start();
    QElapsedTimer t;
    t.start();
    QString rekao;
    try {
        db::inTransaction(c, [&] {
            c.execute(QStringLiteral("INSERT INTO Proba (t) VALUES (1)"));
            c.execute(QStringLiteral("UPDATE Doprinosi SET Iznos = Iznos + 1"));
        });
    } catch (const db::DbException &e) {
        rekao = e.description();
    }
    straza.stop();
    const qint64 trajalo = t.elapsed();
    if (drugo.state() != QProcess::NotRunning)
        test::zavrsiDrugoMjesto(drugo);
    QCOMPARE(drugo.exitCode(), 0);
    QVERIFY2(natpis.startsWith(db::BusyWaitText), qPrintable(natpis));
    QVERIFY2(natpis.contains(QStringLiteral("Upis u bazu podataka čeka")), qPrintable(natpis));
    QVERIFY2(trajalo < 10000, qPrintable(QString::number(trajalo)));
    QCOMPARE(c.transactionLevel(), 0);
    if (prekida) {
        QVERIFY2(rekao.contains(QStringLiteral("prekinuto na vaš zahtjev")), qPrintable(rekao));
        QCOMPARE(zbir(), prije);
        QCOMPARE(proba(), 0);
        // Once the other workstation is done, the same write goes through.
        db::inTransaction(c, [&] { c.execute(QStringLiteral("UPDATE Doprinosi SET Iznos = Iznos + 1")); });
    } else {
        QVERIFY2(rekao.isEmpty(), qPrintable(rekao));
        QCOMPARE(proba(), 1);
    }
    QCOMPARE(zbir(), prije + Money::fromUnits(stopa));
}

// The server ends the session (as when it restarts): the statement that
// meets it says so in words, the transaction it was in is gone whole, and
// the next action finds the connection made again.
void TstWorkstations::serverGoneAndBack()
{
    auto db = test::PayrollFixture::create(test::Engine::Postgres);
    if (!db)
        return;
    db::Connection &c = db->conn();
    const Money prije = iznos(c, QStringLiteral("SELECT SUM(Iznos) FROM Doprinosi"));
    const int stopa = c.scalar(QStringLiteral("SELECT COUNT(*) FROM Doprinosi")).toInt();
    // A write with a parameter, as the program's saves are: prepared once on
    // the session and kept for the next.
    const auto dodaj = [&] {
        db::inTransaction(c, [&] {
            c.execute(QStringLiteral("UPDATE Doprinosi SET Iznos = Iznos + ? WHERE Doprinos IS NOT NULL"),
                      {Money::fromUnits(1)});
        });
    };
    const auto prekiniSesiju = [&] {
        QProcess server;
        const QString pid = c.scalar(QStringLiteral("SELECT pg_backend_pid()")).toString();
        QVERIFY(test::pokreniDrugoMjesto(server, {QStringLiteral("prekini"), db->connectionText(), pid}, "gotovo"));
        test::zavrsiDrugoMjesto(server);
    };
    QString rekao;
    try {
        db::inTransaction(c, [&] {
            c.execute(QStringLiteral("UPDATE Doprinosi SET Iznos = Iznos + 1"));
            prekiniSesiju();
            c.execute(QStringLiteral("UPDATE Doprinosi SET Iznos = Iznos + 1"));
        });
    } catch (const db::DbException &e) {
        rekao = e.description();
        QCOMPARE(e.sqlState(), QString::fromLatin1(db::SqlState::ConnectionLost));
        QVERIFY(!e.dbError().engineText.isEmpty());
    }
    QVERIFY2(rekao.startsWith(QLatin1String("Veza sa serverom baze podataka je prekinuta")), qPrintable(rekao));
    QCOMPARE(c.transactionLevel(), 0);
    // The next action reconnects; the lost transaction left nothing.
    QCOMPARE(iznos(c, QStringLiteral("SELECT SUM(Iznos) FROM Doprinosi")), prije);
    dodaj();
    // Between transactions too, and a recordset reads again.
    prekiniSesiju();
    try {
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM Radnik"));
    } catch (const db::DbException &) {
    }
    auto rs = c.query(QStringLiteral("SELECT Radnik FROM Radnik ORDER BY Radnik"));
    QVERIFY(!rs->eof());
    // The same write on the new session: the lost session's prepared
    // statements are gone with it.
    dodaj();
    QCOMPARE(iznos(c, QStringLiteral("SELECT SUM(Iznos) FROM Doprinosi")), prije + Money::fromUnits(2 * stopa));
}

// The server is stopped and started again under an open main window and
// worker list. While it is away, moving to another run and reading the
// list again say so in the clerk's words (not the error report's frame,
// not the engine's text, which goes to the error log), and both windows
// keep showing what they showed; once it is back, the next action reads
// again without a word.
void TstWorkstations::serverRestartKeepsWindows()
{
    VlastitiServer server;
    if (!server.pokreni()) {
        if (test::pgRequired())
            QFAIL("no PostgreSQL server could be started here (scripts/pg-start)");
        QSKIP("no PostgreSQL server could be started here (scripts/pg-start)");
    }
    PrivremenoOkruzenje okruzenje(server.okruzenje());
    auto db = test::PayrollFixture::create(test::Engine::Postgres);
    QVERIFY(db);
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    QCOMPARE(w.broj, test::PayrollFixture::openRun);
    const auto redova = [](kovra::datagrid::DataGrid *g) { return g->gridModel()->rowCount(); };
    const int linija = redova(w.grid());
    QCOMPARE(linija, c_brojRadnika);
    const QString sifra = w.grid()->gridModel()->index(0, 0).data().toString();
    registry::FrmRadnici radnici;
    const int radnika = redova(radnici.grid());   // the workers and the grid's row for a new one
    QVERIFY(radnika > c_brojRadnika);
    QFile::remove(core::fajlGresaka());

    QVERIFY(server.zaustavi());
    // Typing into a line: the save meets the server gone. Said once, in the
    // same words, never as a fault of what was typed.
    int kolona = -1;
    for (int i = 0; i < w.grid()->columnCount(); ++i)
        if (w.grid()->column(i)->dataField() == QLatin1String("RedovanRadSati"))
            kolona = i;
    QVERIFY(kolona >= 0);
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 5);
    Q_EMIT w.grid()->gridFocusIn();
    w.grid()->setCurrentRow(0);
    QVERIFY(!w.grid()->gridModel()->setData(w.grid()->gridModel()->index(0, kolona), 99.0, Qt::EditRole));
    QCOMPARE(DialogScript::records().size(), 1);
    QVERIFY2(DialogScript::last().prompt.startsWith(QLatin1String("Veza sa serverom baze podataka je prekinuta"))
                 || DialogScript::last().prompt == db::serverNotAnsweringText(),
             qPrintable(DialogScript::last().prompt));
    QTest::qWait(3100);   // the program asks the server again after three seconds
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 10);
    w.cmdMove(0);   // "<": the run before
    radnici.chkAktivni()->click();
    w.ZakljuciObracun();
    // The worker list opened while the server is away shows nothing.
    registry::FrmRadnici usred;
    QVERIFY(redova(usred.grid()) < radnika);
    QCOMPARE(DialogScript::records().size(), 4);
    for (const auto &r : DialogScript::records()) {
        QVERIFY2(r.prompt.startsWith(QLatin1String("Veza sa serverom baze podataka je prekinuta"))
                     || r.prompt == db::serverNotAnsweringText(),
                 qPrintable(r.prompt));
        QVERIFY2(r.title != QLatin1String("Izvestaj o gresci"), qPrintable(r.title));
    }
    // The windows show what they showed: the open run, its lines, the workers.
    QCOMPARE(w.broj, test::PayrollFixture::openRun);
    QCOMPARE(mainwin::tekuciObracun().TekuciObracun, test::PayrollFixture::openRun);
    QCOMPARE(redova(w.grid()), linija);
    QCOMPARE(w.grid()->gridModel()->index(0, 0).data().toString(), sifra);
    QCOMPARE(redova(radnici.grid()), radnika);
    QFile log(core::fajlGresaka());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString upisano = QString::fromUtf8(log.readAll());
    QVERIFY2(upisano.contains(QLatin1String("frmMain.OsvjeziObracune"))
                 && upisano.contains(QLatin1String("froRadnici.OtvoriDB")),
             qPrintable(upisano));
    QVERIFY2(upisano.contains(QLatin1String("Baza(PostgreSQL")), qPrintable(upisano));
    // The grid's failed save too, with the engine's own words.
    const QStringList zapisi = upisano.split(QLatin1Char('\n'));
    const auto zapisTabele = std::find_if(zapisi.begin(), zapisi.end(),
                                          [](const QString &z) { return z.contains(QLatin1String("Proc:Tabela.Upis")); });
    QVERIFY2(zapisTabele != zapisi.end(), qPrintable(upisano));
    QVERIFY2(zapisTabele->contains(QLatin1String("Baza(PostgreSQL")), qPrintable(*zapisTabele));

    // Back: with nobody working, the program finds the server again within
    // a few seconds, says so, and the windows read what they show: the list
    // opened during the outage shows the workers.
    DialogScript::start();
    QVERIFY(server.ponovoPokreni());
    QTRY_COMPARE_WITH_TIMEOUT(w.StatusPanel()->text(), core::PorukaVezaObnovljena, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(redova(usred.grid()), radnika, 5000);
    QVERIFY2(DialogScript::records().isEmpty(), qPrintable(DialogScript::last().prompt));
    // The next action reads.
    w.cmdMove(0);
    QCOMPARE(w.broj, test::PayrollFixture::closedRun);
    QCOMPARE(redova(w.grid()), c_brojRadnika);
    radnici.chkAktivni()->click();
    QCOMPARE(redova(radnici.grid()), radnika);
    QVERIFY2(DialogScript::records().isEmpty(), qPrintable(DialogScript::last().prompt));
}

void TstWorkstations::engineFailuresInWords_data()
{
    test::addEngineColumn();
    QTest::addColumn<QString>("kvar");
    QTest::addColumn<QString>("poruka");
    QTest::addColumn<QString>("motor");   // a part of the engine's own text
    test::newEngineRow("disk full", test::Engine::Sqlite)
        << QStringLiteral("pun") << QStringLiteral("Na disku nema mjesta") << QStringLiteral("database or disk is full");
    test::newEngineRow("read only", test::Engine::Sqlite)
        << QStringLiteral("citanje") << QStringLiteral("može samo čitati") << QStringLiteral("readonly database");
    test::newEngineRow("read only", test::Engine::Postgres)
        << QStringLiteral("citanje") << QStringLiteral("može samo čitati") << QStringLiteral("read-only transaction");
}

// The engine's common failures reach the clerk in words that say what to
// do; the error log keeps the engine's own text beside them.
void TstWorkstations::engineFailuresInWords()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, kvar);
    QFETCH(QString, poruka);
    QFETCH(QString, motor);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE Proba (t VARCHAR(250000))"));
    if (kvar == QLatin1String("pun"))
        c.execute(QStringLiteral("PRAGMA max_page_count = %1").arg(c.scalar(QStringLiteral("PRAGMA page_count")).toInt()));
    else
        c.execute(engine == test::Engine::Sqlite ? QStringLiteral("PRAGMA query_only = 1")
                                                 : QStringLiteral("SET default_transaction_read_only = on"));
    QFile::remove(core::fajlGresaka());
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK);
    const bool ok = core::izvrsiUzPrijavu(QStringLiteral("Proba"), [&] {
        db::inTransaction(c, [&] {
            c.execute(QStringLiteral("INSERT INTO Proba (t) VALUES (?)"), {QString(200000, QLatin1Char('x'))});
        });
    });
    QVERIFY(!ok);
    const QString prikazano = DialogScript::last().prompt;
    QVERIFY2(prikazano.contains(poruka), qPrintable(prikazano));
    QVERIFY2(!prikazano.contains(motor), qPrintable(prikazano));
    QFile log(core::fajlGresaka());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString upisano = QString::fromUtf8(log.readAll());
    QVERIFY2(upisano.contains(poruka), qPrintable(upisano));
    QVERIFY2(upisano.contains(motor, Qt::CaseInsensitive), qPrintable(upisano));
}

namespace {

// The column the other workstation saved meanwhile: the one this clerk
// then saves too (refused), or another one (both saves stay).
void redoviDrugogUpisa(const QString &ista, const QString &druga)
{
    test::addEngineColumn();
    QTest::addColumn<QString>("drugaKolona");
    QTest::addColumn<bool>("odbijeno");
    for (test::Engine e : test::engines()) {
        test::newEngineRow("ista kolona", e) << ista << true;
        test::newEngineRow("druga kolona", e) << druga << false;
    }
}
} // namespace

void TstWorkstations::runLineChangedElsewhere_data()
{
    redoviDrugogUpisa(QStringLiteral("RedovanRadSati"), QStringLiteral("SatiRadNocu"));
}

// Two clerks on one line of the open run: the other saved hours after this
// window read the line. The same column typed here is refused in words,
// the line then shows the other's hours and keeps them; another column of
// the line goes through and both clerks' hours stay.
void TstWorkstations::runLineChangedElsewhere()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, drugaKolona);
    QFETCH(bool, odbijeno);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    const QString linija = QStringLiteral("SELECT %1 FROM Obracun WHERE Broj = 2 AND Radnik = '0001'");
    mainwin::FrmMain w;
    w.ucitaj();
    QCOMPARE(w.broj, test::PayrollFixture::openRun);
    const int kolona = test::kolonaPolja(w.grid(), QStringLiteral("RedovanRadSati"));
    QVERIFY(kolona >= 0);
    const Money sati = iznos(c, linija.arg(QStringLiteral("RedovanRadSati")));

    QVERIFY(drugiUpisuje(*db, QStringLiteral("sati"), QStringLiteral("0001|%1|77").arg(drugaKolona)));
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 3);
    Q_EMIT w.grid()->gridFocusIn();
    const Money ovdje = sati - Money::fromUnits(8);
    const bool upisano = test::upisiUGrid(w, QStringLiteral("0001"), QStringLiteral("RedovanRadSati"), ovdje.toDouble());
    QCOMPARE(upisano, !odbijeno);
    const int f = w.rsStavke->fieldIndex(QStringLiteral("RedovanRadSati"));
    const int r = test::redRadnika(w, QStringLiteral("0001"));
    if (odbijeno) {
        // Said once, in words; nothing overwritten; the line shows the other's hours.
        QCOMPARE(DialogScript::records().size(), 1);
        QCOMPARE(DialogScript::last().prompt, db::rowChangedText());
        QCOMPARE(iznos(c, linija.arg(QStringLiteral("RedovanRadSati"))), Money::fromUnits(77));
        QCOMPARE(w.rsStavke->valueAt(r, f).toDouble(), 77.0);
        QCOMPARE(w.grid()->gridModel()->data(w.grid()->gridModel()->index(r, kolona), Qt::EditRole).toDouble(), 77.0);
    } else {
        QVERIFY2(DialogScript::records().isEmpty(), qPrintable(DialogScript::records().value(0).prompt));
        QCOMPARE(iznos(c, linija.arg(QStringLiteral("RedovanRadSati"))), ovdje);
        QCOMPARE(iznos(c, linija.arg(drugaKolona)), Money::fromUnits(77));
        QCOMPARE(w.rsStavke->valueAt(r, w.rsStavke->fieldIndex(drugaKolona)).toDouble(), 77.0);
    }
}

void TstWorkstations::workerChangedElsewhere_data()
{
    redoviDrugogUpisa(QStringLiteral("Prezime"), QStringLiteral("Ime"));
}

// Two clerks on one worker: the other saved the worker after this list read
// it. The worker form's save of the same field is refused in words and the
// form then shows the other's value; a save of another field goes through.
void TstWorkstations::workerChangedElsewhere()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, drugaKolona);
    QFETCH(bool, odbijeno);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::postaviPlateKonekciju(*db);
    registry::FrmRadnici lista;
    QVERIFY(lista.rs0);
    lista.rs0->moveFirst();
    QCOMPARE(lista.rs0->value(QStringLiteral("Radnik")).toString(), QStringLiteral("0001"));
    QVERIFY(drugiUpisuje(*db, QStringLiteral("radnik"), QStringLiteral("0001|%1|Drugić").arg(drugaKolona)));

    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 3);
    bool upisano = true;
    QString uFormi;
    test::ModalDriver v;
    v.kad(QStringLiteral("FrmRadnik1"), [&](QWidget *p) {
        auto *f = qobject_cast<registry::FrmRadnik1 *>(p);
        QLineEdit *prezime = f->polje(QStringLiteral("Prezime"));
        prezime->setFocus();
        prezime->selectAll();
        prezime->insert(QStringLiteral("Prvić"));
        prezime->setModified(true);
        Q_EMIT prezime->editingFinished();
        upisano = f->Upis();
        uFormi = prezime->text();
        if (!upisano)
            f->Odustani();
    });
    lista.Modifikuj();
    QCOMPARE(v.preostalo(), 0);
    const QString prezime = c.scalar(QStringLiteral("SELECT Prezime FROM Radnik WHERE Radnik = '0001'")).toString();
    QCOMPARE(upisano, !odbijeno);
    if (odbijeno) {
        QCOMPARE(DialogScript::records().size(), 1);
        QCOMPARE(DialogScript::last().prompt, db::rowChangedText());
        QCOMPARE(prezime, QStringLiteral("Drugić"));
        QCOMPARE(uFormi, QStringLiteral("Drugić"));
        QCOMPARE(lista.rs0->value(QStringLiteral("Prezime")).toString(), QStringLiteral("Drugić"));
    } else {
        QVERIFY2(DialogScript::records().isEmpty(), qPrintable(DialogScript::records().value(0).prompt));
        QCOMPARE(prezime, QStringLiteral("Prvić"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT Ime FROM Radnik WHERE Radnik = '0001'")).toString(), QStringLiteral("Drugić"));
        QCOMPARE(lista.rs0->value(QStringLiteral("Ime")).toString(), QStringLiteral("Drugić"));
    }
}

// The recomputation of the run after a rate change fails: the network to
// the server goes down at its COMMIT, so the server rolls it back, and the
// lines cannot be read again until it comes back. The window shows the
// lines as the table holds them (not the rolled-back amounts), on the
// worker the clerk stood on. Tried again once the server is reachable, the
// recomputation is saved, not refused as another workstation's change.
void TstWorkstations::retryAfterFailedRecompute()
{
    auto db = test::PayrollFixture::create(test::Engine::Postgres);
    if (!db)
        return;
    db::Connection &c = db->conn();
    const int broj = test::PayrollFixture::openRun;
    const QString netoLinije = QStringLiteral("SELECT Neto FROM Obracun WHERE Broj = 2 AND Radnik = '0002'");
    const Money tacan = iznos(c, netoLinije);
    test::PrekidVeze mreza(qEnvironmentVariableIntValue("KOVRA_TEST_PG_PORT"));
    QVERIFY(mreza.port() > 0);
    QString kroz = db->connectionText();
    kroz.replace(QRegularExpression(QStringLiteral("Data Source=[^;]*")),
                 QStringLiteral("Data Source=127.0.0.1,%1").arg(mreza.port()));
    test::postaviPlateKonekciju(kroz, test::Engine::Postgres);
    DialogScript::answer(core::Odgovor::No, 5);   // the statutory rate changes, when offered
    mainwin::FrmMain w;
    w.ucitaj();
    QCOMPARE(w.broj, broj);
    // A line whose net is out of step with its gross, and the run marked as
    // computed on rates changed since.
    c.execute(QStringLiteral("UPDATE Obracun SET Neto = Neto + 100 WHERE Broj = 2 AND Radnik = '0002'"));
    c.execute(QStringLiteral("UPDATE Obracun0 SET StopeIzmenjene = 1 WHERE Broj = 2"));
    const Money pogresan = tacan + Money::fromUnits(100);
    w.rs0->move(0);   // the window reads them so
    const int kolona = test::kolonaPolja(w.grid(), QStringLiteral("RedovanRadSati"));
    w.grid()->setCurrentColumn(kolona);
    w.grid()->setCurrentRow(test::redRadnika(w, QStringLiteral("0003")));
    const auto netoUProzoru = [&] {
        const int r = test::redRadnika(w, QStringLiteral("0002"));
        return r < 0 ? Money() : iznos(w.rsStavke->valueAt(r, w.rsStavke->fieldIndex(QStringLiteral("Neto"))));
    };
    QCOMPARE(netoUProzoru(), pogresan);

    mreza.naSljedecemCommitu(test::PrekidVeze::Rez::PrijeServera, true);
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    DialogScript::answer(core::Odgovor::OK, 4);
    QVERIFY(!w.ponudiPreracun());
    QVERIFY(mreza.presjecena());
    QCOMPARE(iznos(c, netoLinije), pogresan);
    QCOMPARE(c.scalar(QStringLiteral("SELECT StopeIzmenjene FROM Obracun0 WHERE Broj = 2")).toInt(), 1);
    // What the table holds, on the same worker and column.
    QCOMPARE(netoUProzoru(), pogresan);
    QVERIFY(w.grid()->currentRow() >= 0);
    QCOMPARE(w.grid()->cellValue(w.grid()->currentRow(), test::kolonaPolja(w.grid(), QStringLiteral("Radnik"))).toString(),
             QStringLiteral("0003"));

    mreza.pustiVeze();
    QTest::qWait(3100);   // the program asks a server that did not answer again after a pause
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    DialogScript::answer(core::Odgovor::OK, 3);
    QVERIFY(w.ponudiPreracun());
    for (const auto &r : DialogScript::records())
        QVERIFY2(r.prompt != db::rowChangedText(), qPrintable(r.prompt));
    QCOMPARE(c.scalar(QStringLiteral("SELECT StopeIzmenjene FROM Obracun0 WHERE Broj = 2")).toInt(), 0);
    // The net worked out again from the gross, as the fixture made it.
    QCOMPARE(iznos(c, netoLinije), tacan);
    QCOMPARE(netoUProzoru(), tacan);
}

void TstWorkstations::deletionOverAnotherEdit_data()
{
    test::addEngineColumn();
    QTest::addColumn<bool>("radnik");   // a worker in the worker list, else a line of the run grid
    for (test::Engine e : test::engines()) {
        test::newEngineRow("run line", e) << false;
        test::newEngineRow("worker", e) << true;
    }
}

// Another clerk saved a line of the run, or a worker, after this window
// read it; this clerk then deletes it. The deletion is refused in the
// words a save is refused in, nothing is deleted, and the row shows the
// other's change; deleted again from there, it goes.
void TstWorkstations::deletionOverAnotherEdit()
{
    QFETCH(test::Engine, engine);
    QFETCH(bool, radnik);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    // A worker with no lines, whom the register lets go.
    const QString sifra = radnik ? QStringLiteral("0099") : QStringLiteral("0002");
    if (radnik)
        c.execute(QStringLiteral("INSERT INTO Radnik (Radnik, Prezime, Ime, Aktivan) VALUES ('0099', 'Novi', 'Ivo', 1)"));
    const QString tu = radnik ? QStringLiteral("SELECT COUNT(*) FROM Radnik WHERE Radnik = '%1'").arg(sifra)
                              : QStringLiteral("SELECT COUNT(*) FROM Obracun WHERE Broj = 2 AND Radnik = '%1'").arg(sifra);
    std::unique_ptr<mainwin::FrmMain> w;
    std::unique_ptr<registry::FrmRadnici> lista;
    datagrid::DataGrid *g = nullptr;
    db::Recordset *rs = nullptr;
    if (radnik) {
        test::postaviPlateKonekciju(*db);
        lista = std::make_unique<registry::FrmRadnici>();
        g = lista->findChild<datagrid::DataGrid *>();
        rs = lista->rs0.get();
    } else {
        test::otvoriPlate(*db);
        w = std::make_unique<mainwin::FrmMain>();
        w->ucitaj();
        QCOMPARE(w->broj, test::PayrollFixture::openRun);
        g = w->grid();
        rs = w->rsStavke.get();
    }
    QVERIFY(g && rs);
    const int kolonaSifre = test::kolonaPolja(g, QStringLiteral("Radnik"));
    QVERIFY(kolonaSifre >= 0);
    const auto red = [&] {
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->cellValue(r, kolonaSifre).toString() == sifra)
                return r;
        return -1;
    };
    QVERIFY(red() >= 0);
    QVERIFY(drugiUpisuje(*db, radnik ? QStringLiteral("radnik") : QStringLiteral("sati"),
                         radnik ? QStringLiteral("%1|Ime|Drugić").arg(sifra) : QStringLiteral("%1|SatiRadNocu|77").arg(sifra)));

    DialogScript::start();
    if (radnik)
        DialogScript::answer(core::Odgovor::Yes);   // the grid's question
    DialogScript::answer(core::Odgovor::OK, 2);
    g->setFocus();
    g->setCurrentRow(red());
    const int pitanja = radnik ? 1 : 0;
    QVERIFY(!g->deleteRows());
    QCOMPARE(DialogScript::records().size(), pitanja + 1);
    QCOMPARE(DialogScript::last().prompt, db::rowChangedText());
    QCOMPARE(c.scalar(tu).toInt(), 1);
    // The row is there, as the other clerk left it.
    QVERIFY(red() >= 0);
    QVERIFY(!rs->bof() && !rs->eof());
    QCOMPARE(rs->value(QStringLiteral("Radnik")).toString(), sifra);
    if (radnik)
        QCOMPARE(rs->value(QStringLiteral("Ime")).toString(), QStringLiteral("Drugić"));
    else
        QCOMPARE(rs->value(QStringLiteral("SatiRadNocu")).toDouble(), 77.0);

    // Deleted again from what it now shows: it goes.
    DialogScript::start();
    if (radnik)
        DialogScript::answer(core::Odgovor::Yes);
    g->setCurrentRow(red());
    g->deleteRows();
    QCOMPARE(c.scalar(tu).toInt(), 0);
    QCOMPARE(red(), -1);
}

// The month's advance is made and closed here; the other workstation then
// makes and closes the final payout, and later deletes it again. The
// arrows of this window offer what the database holds: ">" stays usable at
// the last run, and once the other workstation made its run it shows it,
// header and lines; a run deleted there is passed by with a word, never
// shown as an empty phantom. A step with no run that way reads no lines.
void TstWorkstations::runsOfAnotherWorkstation()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    QStringList poruke;
    test::posmatrajZakljucenje(poruke);
    const auto vrati = qScopeGuard([] { test::zavrsiZakljucenje(); });
    mainwin::FrmMain w;
    w.ucitaj();
    QPushButton *naprijed = w.dugme(QStringLiteral("cmdMove1"));
    QPushButton *nazad = w.dugme(QStringLiteral("cmdMove0"));
    const auto linija = [&](int broj) {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Obracun WHERE Broj = ?"), {broj}).toInt();
    };
    // What the window shows is run `broj`: number, closed mark, its lines.
    const auto prikazan = [&](int broj) {
        QCOMPARE(w.broj, broj);
        QCOMPARE(mainwin::tekuciObracun().TekuciObracun, broj);
        QCOMPARE(w.txtObr(mainwin::PoljeBroja)->text().trimmed(), QString::number(broj));
        QCOMPARE(w.chkZakljucen()->isVisibleTo(&w),
                 c.scalar(QStringLiteral("SELECT Zakljucen FROM Obracun0 WHERE Broj = ?"), {broj}).toInt() == 1);
        QCOMPARE(w.grid()->gridModel()->rowCount(), linija(broj));
        QVERIFY(linija(broj) > 0);
    };
#define PRIKAZAN(broj)                                                                                                 \
    do {                                                                                                               \
        prikazan(broj);                                                                                                \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

    // The advance of December 2024, paid on 15 December, made and closed here.
    DialogScript::answer(core::Odgovor::No, 5);
    const int akontacija = test::noviObracun(w, QStringLiteral("2024"), QStringLiteral("12"), 176, QDate(2024, 12, 15));
    QVERIFY(akontacija > test::PayrollFixture::openRun);
    QVERIFY(test::zakljuciIliOtvori(w, akontacija, true));
    PRIKAZAN(akontacija);
    // ">" at the last run: nothing after it, said; the arrow stays usable
    // and the lines on screen are not read again.
    const db::Recordset *stavke = w.rsStavke.get();
    DialogScript::start();
    QVERIFY(naprijed->isEnabled());
    naprijed->click();
    QCOMPARE(w.broj, akontacija);
    QVERIFY(w.rsStavke.get() == stavke);
    QCOMPARE(w.StatusPanel()->text(), QStringLiteral("Nema narednog obračuna."));
    QVERIFY(naprijed->isEnabled());

    // The final payout, at the other workstation.
    QProcess b;
    QVERIFY(test::pokreniDrugoMjesto(b, {QStringLiteral("isplata"), db->connectionText(), QString::number(akontacija)},
                                     "gotovo"));
    test::zavrsiDrugoMjesto(b);
    QCOMPARE(b.exitCode(), 0);
    const int konacna = c.scalar(QStringLiteral("SELECT MAX(Broj) FROM Obracun0")).toInt();
    QVERIFY(konacna > akontacija);
    QCOMPARE(test::redovi(c, QStringLiteral("SELECT Godina, Mesec, UGodini, UMesecu, Zakljucen FROM Obracun0 "
                                            "WHERE Broj = ?"),
                          {konacna}),
             QStringLiteral("2024|12|2025|01|True"));

    // Offered here: ">" shows it, "<" and ">" step between the two payouts.
    QVERIFY(naprijed->isEnabled());
    naprijed->click();
    PRIKAZAN(konacna);
    QCOMPARE(w.StatusPanel()->text(), QString());   // "nothing after" is no longer so
    nazad->click();
    PRIKAZAN(akontacija);
    w.meni(QStringLiteral("&5. Naredni obracun"))->trigger();   // F8
    PRIKAZAN(konacna);
    QVERIFY(DialogScript::records().isEmpty());

    // The other workstation deletes the final payout this window shows:
    // ">" finds nothing after it and shows the advance, saying why.
    QProcess d;
    QVERIFY(test::pokreniDrugoMjesto(d, {QStringLiteral("brisi"), db->connectionText(), QString::number(konacna)},
                                     "gotovo"));
    test::zavrsiDrugoMjesto(d);
    QCOMPARE(d.exitCode(), 0);
    QCOMPARE(linija(konacna), 0);
    naprijed->click();
    PRIKAZAN(akontacija);
    QCOMPARE(w.StatusPanel()->text(),
             QStringLiteral("Obračun %1 je u međuvremenu obrisan na drugom radnom mjestu.").arg(konacna));
    // Nor is it found again: the advance is the last run.
    naprijed->click();
    PRIKAZAN(akontacija);
    nazad->click();
    PRIKAZAN(test::PayrollFixture::openRun);
    QVERIFY(DialogScript::records().isEmpty());
#undef PRIKAZAN
}

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--drugo-mjesto") == 0
        && (qstrcmp(argv[2], "isplata") == 0 || qstrcmp(argv[2], "brisi") == 0)) {
        QApplication app(argc, argv);
        return drugiProzor(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           argc >= 5 ? QString::fromLocal8Bit(argv[4]) : QString());
    }
    if (argc >= 4 && qstrcmp(argv[1], "--drugo-mjesto") == 0) {
        QCoreApplication app(argc, argv);
        return drugoMjesto(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           argc >= 5 ? QString::fromLocal8Bit(argv[4]) : QString());
    }
    QApplication app(argc, argv);
    TstWorkstations t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_workstations.moc"
