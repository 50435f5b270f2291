// Two workstations on one payroll database, on both engines: the other
// workstation is a second process of this test (started with
// --drugo-mjesto), which closes a run or holds the database while this one
// works. A run closed there refuses the lines a stale window here saves;
// a close whose recapitulation cannot be done is no close, and the clerk
// is told why in words; the engine's failures reach the clerk in words and
// the error log in the engine's own.

#include "DrugoRadnoMjesto.h"
#include "Amounts.h"
#include "PayrollFixture.h"
#include "PayrollSetup.h"
#include "Registar.h"
#include "RunWindowDriver.h"
#include "TestDb.h"

#include "core/Dialogs.h"
#include "core/ErrorReport.h"
#include "core/ZakljuceniObracun.h"
#include "mainwin/MainWindow.h"
#include "mainwin/RunCycle.h"
#include "mainwin/RunLines.h"
#include "mainwin/RunState.h"
#include "registry/FrmRadnici.h"
#include "registry/FrmNeto.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/ClerkText.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/db/Waiting.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <QtTest>
#include <cstdio>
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
        return test::drziDokUlazNeZatvori(c);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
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
    void staleCloseButton_data() { test::addEngineRows(); }
    void staleCloseButton();
    void waitShownAndStopped_data();
    void waitShownAndStopped();
    void serverGoneAndBack();
    void serverRestartKeepsWindows();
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
        mainwin::ZakljuciIliOtvori(c, broj);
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
    QVERIFY(test::pokreniDrugoMjesto(
        a, {QStringLiteral("zakljuci"), db->connectionText(), QString::number(test::PayrollFixture::openRun)}, "gotovo"));
    test::zavrsiDrugoMjesto(a);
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
        QSKIP("no PostgreSQL server");
    db::Connection &c = db->conn();
    const Money prije = iznos(c, QStringLiteral("SELECT SUM(Iznos) FROM Doprinosi"));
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

// The server is stopped and started again under an open main window and
// worker list. While it is away, moving to another run and reading the
// list again say so in the clerk's words (not the error report's frame,
// not the engine's text, which goes to the error log), and both windows
// keep showing what they showed; once it is back, the next action reads
// again without a word.
void TstWorkstations::serverRestartKeepsWindows()
{
    VlastitiServer server;
    if (!server.pokreni())
        QSKIP("no PostgreSQL server could be started here (scripts/pg-start)");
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
    DialogScript::start();
    DialogScript::answer(core::Odgovor::OK, 10);
    w.cmdMove(0);   // "<": the run before
    radnici.chkAktivni()->click();
    QCOMPARE(DialogScript::records().size(), 2);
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
    QVERIFY2(upisano.contains(QLatin1String("frmMain.OtvoriStavkeObracuna"))
                 && upisano.contains(QLatin1String("froRadnici.OtvoriDB")),
             qPrintable(upisano));
    QVERIFY2(upisano.contains(QLatin1String("Baza(PostgreSQL")), qPrintable(upisano));

    // Back: the next action connects again (a server that did not answer
    // is asked again after three seconds) and reads.
    QVERIFY(server.ponovoPokreni());
    QTest::qWait(3100);
    DialogScript::start();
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
