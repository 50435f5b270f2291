// The attendance query on an embedded file has bounds, as on a server: a
// statement that gives rows without end stops at the row bound, and one
// that runs without giving rows shows the wait notice, where the clerk
// stops it. Nothing of the payroll changes either way.

#include "PayrollFixture.h"
#include "TestDb.h"

#include "platform/db/Connection.h"
#include "platform/db/Waiting.h"
#include "registry/RisUvoz.h"

#include <QApplication>
#include <QSet>
#include <QSqlDatabase>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

using namespace kovra;
using kovra::Value;

namespace {

// An attendance file of the outside system with one month's hours.
QString napraviEvidenciju(const QTemporaryDir &dir)
{
    const QString put = dir.filePath(QStringLiteral("evidencija.db"));
    db::Connection c;
    c.createEmbedded(put);
    c.execute(QStringLiteral("CREATE TABLE sati (mnr INTEGER, vp TEXT, pyear TEXT, pmonth TEXT, cvalue REAL)"));
    c.execute(QStringLiteral("INSERT INTO sati VALUES (1, '01', '2024', '11', 160)"));
    c.close();
    return put;
}

} // namespace

class TstAttendanceBounds : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { test::PayrollFixture::createBlank(test::Engine::Sqlite); }
    void boundedReading_data();
    void boundedReading();
    void valuesAsTheFileHoldsThem();
    void emptyAnswerReadOnce();
    void serverHeldToTheBound_data();
    void serverHeldToTheBound();
};

void TstAttendanceBounds::boundedReading_data()
{
    QTest::addColumn<QString>("upit");
    QTest::addColumn<bool>("prekini");     // the clerk presses "Prekini" on the notice
    QTest::addColumn<QString>("poruka");   // a part of what the clerk is told; empty: rows come back
    QTest::newRow("ordinary month") << QStringLiteral("SELECT mnr, vp, pyear, pmonth, cvalue FROM sati "
                                                      "WHERE pyear = $godina$ AND pmonth = $mesec$")
                                    << false << QString();
    QTest::newRow("rows without end")
        << QStringLiteral("WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) "
                          "SELECT x AS mnr, '01' AS vp, $godina$ AS pyear, $mesec$ AS pmonth, 8 AS cvalue FROM r;")
        << false << QStringLiteral("više od %1 redova").arg(registry::ris::NajviseRedovaUpita);
    QTest::newRow("rows coming slowly, stopped")
        << QStringLiteral("WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) "
                          "SELECT x AS mnr, '01' AS vp, $godina$ AS pyear, $mesec$ AS pmonth, 8 AS cvalue FROM r "
                          "WHERE x % 200000 = 0")
        << true << QStringLiteral("prekinut na vaš zahtjev");
    QTest::newRow("work without rows, stopped")
        << QStringLiteral("WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) "
                          "SELECT x AS mnr, '01' AS vp, $godina$ AS pyear, $mesec$ AS pmonth, 8 AS cvalue FROM r "
                          "WHERE x < 0")
        << true << QStringLiteral("prekinut na vaš zahtjev");
}

void TstAttendanceBounds::boundedReading()
{
    QFETCH(QString, upit);
    QFETCH(bool, prekini);
    QFETCH(QString, poruka);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    db::Connection izvorniFajl;
    izvorniFajl.setOpenForReading(true);
    izvorniFajl.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + napraviEvidenciju(dir));
    registry::ris::Izvor izvor;
    izvor.veza = &izvorniFajl;

    // The clerk in front of the notice: reads what it says and, in the
    // case that asks for it, presses "Prekini".
    QString natpis;
    QTimer operater;
    operater.setInterval(50);
    connect(&operater, &QTimer::timeout, this, [&] {
        for (QWidget *p : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QProgressDialog *>(p);
            if (d && d->isVisible() && natpis.isEmpty()) {
                natpis = d->labelText();
                if (prekini)
                    d->cancel();
            }
        }
    });
    operater.start();
    QElapsedTimer t;
    t.start();
    QString rekao;
    db::RecordsetPtr rs;
    try {
        rs = registry::ris::citajEvidenciju(izvor, upit, QStringLiteral("2024"), QStringLiteral("11"));
    } catch (const kovra::Error &e) {
        rekao = e.description();
    }
    operater.stop();
    QVERIFY2(t.elapsed() < 30000, qPrintable(QString::number(t.elapsed())));
    if (poruka.isEmpty()) {
        QVERIFY2(rekao.isEmpty(), qPrintable(rekao));
        QVERIFY(rs);
        QCOMPARE(rs->recordCount(), 1);
        QCOMPARE(rs->value(QStringLiteral("cvalue")).toDouble(), 160.0);
        return;
    }
    QVERIFY2(rekao.contains(poruka), qPrintable(rekao));
    if (prekini)
        QCOMPARE(natpis, QStringLiteral("Čitam evidenciju prisustva…"));
}

// A file's column holds what it was given whatever its declared type: a
// number comes back a number, and a text in a column of numbers comes back
// the same text, for the import to name the row it cannot take.
void TstAttendanceBounds::valuesAsTheFileHoldsThem()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString put = napraviEvidenciju(dir);
    {
        db::Connection c;
        c.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + put);
        c.execute(QStringLiteral("INSERT INTO sati VALUES (2, '01', '2024', '11', 'osam')"));
    }
    db::Connection izvorniFajl;
    izvorniFajl.setOpenForReading(true);
    izvorniFajl.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + put);
    registry::ris::Izvor izvor;
    izvor.veza = &izvorniFajl;
    const db::RecordsetPtr rs = registry::ris::citajEvidenciju(
        izvor, QStringLiteral("SELECT mnr, vp, pyear, pmonth, cvalue FROM sati WHERE pyear = $godina$ ORDER BY mnr"),
        QStringLiteral("2024"), QStringLiteral("11"));
    QCOMPARE(rs->recordCount(), 2);
    QCOMPARE(rs->value(QStringLiteral("mnr")).kind(), Value::Kind::Int);
    QCOMPARE(rs->value(QStringLiteral("cvalue")).toDouble(), 160.0);
    rs->moveNext();
    QCOMPARE(rs->value(QStringLiteral("mnr")).toInt(), 2);
    QCOMPARE(rs->value(QStringLiteral("cvalue")), Value(QStringLiteral("osam")));
    QCOMPARE(rs->value(QStringLiteral("vp")), Value(QStringLiteral("01")));
    QVERIFY_THROWS_EXCEPTION(kovra::Error, registry::ris::redoviSelekcije(*rs));
    try {
        registry::ris::redoviSelekcije(*rs);
    } catch (const kovra::Error &e) {
        QCOMPARE(e.description(), QStringLiteral("Red 2: sati nisu broj"));
    }
}

// An empty answer is the answer: the statement runs once, whatever the
// values it was bound with found. The wait notice comes once per run, so
// the notices seen count the runs of a statement long enough to show one.
void TstAttendanceBounds::emptyAnswerReadOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    db::Connection izvorniFajl;
    izvorniFajl.setOpenForReading(true);
    izvorniFajl.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + napraviEvidenciju(dir));
    registry::ris::Izvor izvor;
    izvor.veza = &izvorniFajl;
    QSet<QProgressDialog *> obavestenja;
    QTimer operater;
    operater.setInterval(20);
    connect(&operater, &QTimer::timeout, this, [&] {
        for (QWidget *p : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QProgressDialog *>(p); d && d->isVisible())
                obavestenja.insert(d);
    });
    operater.start();
    // About two seconds of work that finds no row of the month.
    const QString upit = QStringLiteral(
        "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < 6000000) "
        "SELECT x AS mnr, '01' AS vp, $godina$ AS pyear, $mesec$ AS pmonth, 8 AS cvalue FROM r "
        "WHERE x < 0 AND pyear = $godina$");
    QElapsedTimer t;
    t.start();
    const db::RecordsetPtr rs = registry::ris::citajEvidenciju(izvor, upit, QStringLiteral("2024"), QStringLiteral("11"));
    operater.stop();
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 0);
    if (t.elapsed() < 2 * db::WaitNoticeAfterMs)
        QSKIP("the statement ran too fast here to show its notice");
    QCOMPARE(obavestenja.size(), 1);
    // And the one run still finds a month written either way.
    for (const QString &kolone : {QStringLiteral("pyear = $godina$ AND pmonth = $mesec$"),
                                  QStringLiteral("CAST(pyear AS INTEGER) = $godina$ AND CAST(pmonth AS INTEGER) = $mesec$")}) {
        const db::RecordsetPtr nadjeni = registry::ris::citajEvidenciju(
            izvor, QStringLiteral("SELECT mnr, vp, pyear, pmonth, cvalue FROM sati WHERE ") + kolone, QStringLiteral("2024"),
            QStringLiteral("11"));
        QCOMPARE(nadjeni->recordCount(), 1);
    }
}

void TstAttendanceBounds::serverHeldToTheBound_data()
{
    // The server's session of the reading stops answering (its process
    // halted, as a hung server is); or the clerk presses "Prekini" while
    // the server works. Either way the window is back at once.
    QTest::addColumn<bool>("zaustavi");
    QTest::addColumn<QString>("poruka");
    QTest::newRow("hung server: the program's own clock") << true << QStringLiteral("trajao je duže od 3 sekundi");
    QTest::newRow("\"Prekini\" while the server works") << false << QStringLiteral("prekinut na vaš zahtjev");
}

void TstAttendanceBounds::serverHeldToTheBound()
{
    QFETCH(bool, zaustavi);
    QFETCH(QString, poruka);
    auto baza = test::TestDb::create(test::Engine::Postgres);
    if (!baza)
        return;
    registry::ris::Izvor izvor;
    izvor.server = db::ConnectionInfo::parse(baza->connectionText());
    izvor.lozinka = baza->conn().database().password();
    izvor.cekanje = 3;
    const QString znak = QStringLiteral("evidencija_%1").arg(QCoreApplication::applicationPid());
    db::Connection posmatrac;
    posmatrac.open(test::pgAdminConnectionText());
    // The reading's server process, found by the mark its statement carries.
    auto procesCitanja = [&]() -> qint64 {
        return posmatrac
            .scalar(QStringLiteral("SELECT COALESCE(MAX(pid), 0) FROM pg_stat_activity WHERE state = 'active' "
                                   "AND pid <> pg_backend_pid() AND strpos(query, ?) > 0"),
                    {Value(znak)})
            .toInt();
    };
    qint64 zaustavljen = 0;
    bool pritisnuto = false;
    QTimer operater;
    operater.setInterval(50);
    connect(&operater, &QTimer::timeout, this, [&] {
        if (zaustavi && zaustavljen == 0) {
            if (const qint64 pid = procesCitanja(); pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0)
                zaustavljen = pid;
        }
        if (!zaustavi && !pritisnuto)
            for (QWidget *p : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QProgressDialog *>(p); d && d->isVisible()) {
                    pritisnuto = true;
                    d->cancel();
                }
    });
    operater.start();
    // Whatever happens, the halted process resumes after a while, so that a
    // reading held by it comes back (late) instead of hanging the test.
    std::atomic<qint64> zaNastavak{0};
    std::atomic<bool> gotovo{false};
    std::thread straza([&] {
        for (int i = 0; i < 200 && !gotovo; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (const qint64 pid = zaNastavak.load(); pid > 0)
            ::kill(pid_t(pid), SIGCONT);
    });
    QElapsedTimer t;
    t.start();
    QString rekao;
    try {
        registry::ris::citajEvidenciju(
            izvor,
            QStringLiteral("SELECT 1 AS mnr, '01' AS vp, $godina$ AS pyear, $mesec$ AS pmonth, 8 AS cvalue, '%1' AS znak "
                           "FROM pg_sleep(%2)").arg(znak, zaustavi ? QStringLiteral("1.5") : QStringLiteral("2.5")),
            QStringLiteral("2024"), QStringLiteral("11"));
    } catch (const kovra::Error &e) {
        rekao = e.description();
    }
    const qint64 trajalo = t.elapsed();
    operater.stop();
    zaNastavak = zaustavljen;
    gotovo = true;
    straza.join();
    if (zaustavljen > 0) {
        ::kill(pid_t(zaustavljen), SIGCONT);
        posmatrac.execute(QStringLiteral("SELECT pg_terminate_backend(?)"), {Value(zaustavljen)});
    }
    posmatrac.close();
    if (zaustavi)
        QVERIFY2(zaustavljen > 0, "the reading's server process was not found");
    else
        QVERIFY(pritisnuto);
    QVERIFY2(rekao.contains(poruka), qPrintable(rekao));
    // Back within the bound (3 s) and a moment; "Prekini" long before it.
    QVERIFY2(trajalo < (zaustavi ? 4500 : 2500), qPrintable(QString::number(trajalo)));
}

QTEST_MAIN(TstAttendanceBounds)
#include "tst_attendancebounds.moc"
