// Two workstations on one payroll database, on both engines: the other
// workstation is a second process of this test (started with
// --drugo-mjesto), which closes a run or holds the database while this one
// works. A run closed there refuses the lines a stale window here saves;
// a close whose recapitulation cannot be done is no close, and the clerk
// is told why in words; the engine's failures reach the clerk in words and
// the error log in the engine's own.

#include "Amounts.h"
#include "PayrollFixture.h"
#include "PayrollSetup.h"
#include "RunWindowDriver.h"
#include "TestDb.h"

#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/ZakljuceniObracun.h"
#include "mainwin/MainWindow.h"
#include "mainwin/RunCycle.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/db/Waiting.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <QtTest>
#include <cstdio>

using namespace kovra;
using core::DialogScript;
using kovra::Money;
using kovra::Value;

namespace {

using test::iznos;

// The other workstation. "zakljuci": closes a run as a close leaves its
// header and ends. "drzi": holds the database (SQLite: its write lock; a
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
            std::printf("gotovo\n");
            std::fflush(stdout);
            return 0;
        }
        if (radnja == QLatin1String("zakljuci")) {
            c.execute(QStringLiteral("UPDATE Obracun0 SET Zakljucen = 1 WHERE Broj = ?"), {broj.toInt()});
            std::printf("gotovo\n");
            std::fflush(stdout);
            return 0;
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
        std::printf("drzim\n");
        std::fflush(stdout);
        char red[16];
        while (std::fgets(red, sizeof red, stdin)) {
        }
        c.rollbackTrans();
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

// Starts the other workstation and waits for its first line.
bool pokreni(QProcess &p, const QStringList &argumenti, const QByteArray &ocekivano)
{
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments(QStringList{QStringLiteral("--drugo-mjesto")} + argumenti);
    p.start();
    if (!p.waitForStarted())
        return false;
    QElapsedTimer t;
    t.start();
    while (!p.canReadLine() && t.elapsed() < 60000 && p.state() == QProcess::Running)
        p.waitForReadyRead(100);
    const QByteArray prvi = p.readLine().trimmed();
    if (prvi != ocekivano)
        qWarning("druga radna stanica: %s %s", prvi.constData(), p.readAllStandardError().constData());
    return prvi == ocekivano;
}

void zavrsi(QProcess &p)
{
    p.closeWriteChannel();
    if (!p.waitForFinished(30000))
        p.kill();
}

} // namespace

class TstWorkstations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { test::pocetakSlucaja(); }
    void cleanup() { test::krajSlucaja(); }
    void lineOfRunClosedElsewhere_data() { test::addEngineRows(); }
    void lineOfRunClosedElsewhere();
    void closeStandsOrFallsWithRecap_data();
    void closeStandsOrFallsWithRecap();
    void staleCloseButton_data() { test::addEngineRows(); }
    void staleCloseButton();
    void waitShownAndStopped_data();
    void waitShownAndStopped();
    void serverGoneAndBack();
    void engineFailuresInWords_data();
    void engineFailuresInWords();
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
    QVERIFY(pokreni(a, {QStringLiteral("zakljuci"), db->connectionText(), QString::number(test::PayrollFixture::openRun)},
                    "gotovo"));
    zavrsi(a);
    QCOMPARE(a.exitCode(), 0);

    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 3);
    w.grid()->setCurrentRow(r);
    const bool upisano = w.grid()->gridModel()->setData(w.grid()->gridModel()->index(r, kolona),
                                                        sati.toDouble() / 2, Qt::EditRole);
    QVERIFY(!upisano);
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
        QVERIFY(pokreni(drugo, {QStringLiteral("drzi"), db->connectionText()}, "drzim"));
        c.setCommandTimeout(2);
    }
    const Money rekapPrije = rekap(), opd1Prije = opd1();
    DialogScript::start();
    DialogScript::answer(core::Odgovor::Yes);
    DialogScript::enter(5);
    QString rekao;
    try {
        mainwin::ZakljuciIliOtvori(c, broj);
    } catch (const kovra::Error &e) {
        rekao = e.description();
    }
    if (drugo.state() != QProcess::NotRunning)
        zavrsi(drugo);
    QVERIFY2(rekao.contains(poruka), qPrintable(rekao));
    QVERIFY2(!rekao.contains(QLatin1String("savepoint")) && !rekao.contains(QLatin1String("locked")),
             qPrintable(rekao));
    QCOMPARE(mainwin::stanjeZakljucka(c, broj), mainwin::StanjeZakljucka::Otvoren);
    QCOMPARE(c.scalar(QStringLiteral("SELECT PorezDodatOPD1 FROM Obracun0 WHERE Broj = ?"), {broj}).toMoney(), Money());
    QCOMPARE(opd1(), opd1Prije);
    QCOMPARE(rekap(), rekapPrije);
    QCOMPARE(c.transactionLevel(), 0);
}

// The close button of a window that still shows the run open, after another
// workstation closed it, does not reopen it.
void TstWorkstations::staleCloseButton()
{
    QFETCH(test::Engine, engine);
    auto db = test::PayrollFixture::create(engine);
    if (!db)
        return;
    db::Connection &c = db->conn();
    test::otvoriPlate(*db);
    mainwin::FrmMain w;
    w.ucitaj();
    QCOMPARE(w.broj, test::PayrollFixture::openRun);
    QProcess a;
    QVERIFY(pokreni(a, {QStringLiteral("zakljuci"), db->connectionText(), QString::number(test::PayrollFixture::openRun)},
                    "gotovo"));
    zavrsi(a);
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 3);
    w.ZakljuciObracun();
    QCOMPARE(DialogScript::last().prompt, core::ObracunZakljucenDrugde);
    QCOMPARE(mainwin::stanjeZakljucka(c, test::PayrollFixture::openRun), mainwin::StanjeZakljucka::Zakljucen);
    QTRY_VERIFY(!w.grid()->allowUpdate());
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
    QVERIFY(pokreni(drugo, {drzi, db->connectionText()}, "drzim"));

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
                    zavrsi(drugo);   // rolls its change back and ends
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
        zavrsi(drugo);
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
        QSKIP("no PostgreSQL server");
    db::Connection &c = db->conn();
    const Money prije = iznos(c, QStringLiteral("SELECT SUM(Iznos) FROM Doprinosi"));
    const auto prekiniSesiju = [&] {
        QProcess server;
        const QString pid = c.scalar(QStringLiteral("SELECT pg_backend_pid()")).toString();
        QVERIFY(pokreni(server, {QStringLiteral("prekini"), db->connectionText(), pid}, "gotovo"));
        zavrsi(server);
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
    // Between transactions too, and a recordset reads again.
    prekiniSesiju();
    try {
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM Radnik"));
    } catch (const db::DbException &) {
    }
    auto rs = c.query(QStringLiteral("SELECT Radnik FROM Radnik ORDER BY Radnik"));
    QVERIFY(!rs->eof());
    db::inTransaction(c, [&] { c.execute(QStringLiteral("UPDATE Doprinosi SET Iznos = Iznos + 1")); });
    QCOMPARE(iznos(c, QStringLiteral("SELECT SUM(Iznos) FROM Doprinosi")),
             prije + Money::fromUnits(c.scalar(QStringLiteral("SELECT COUNT(*) FROM Doprinosi")).toInt()));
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

int main(int argc, char **argv)
{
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
