// The attendance query has bounds on an embedded file and on a server
// alike: a statement that gives rows without end stops at the row bound,
// one that gives too much data (many long rows, or one huge value) stops at
// the byte bound, each saying which bound stopped it; one that runs without
// giving rows shows the wait notice, where the clerk stops it. Nothing of
// the payroll changes either way.

#include "PayrollFixture.h"
#include "TestDb.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "registry/RisUvoz.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kovra;

namespace {

// The outside system's attendance database with one month's hours: a file,
// or a database on the server.
std::unique_ptr<test::TestDb> napraviEvidenciju(test::Engine engine)
{
    auto ev = test::TestDb::create(engine);
    if (!ev)
        return ev;
    ev->conn().execute(QStringLiteral("CREATE TABLE sati (mnr INTEGER, vp TEXT, pyear TEXT, pmonth TEXT, cvalue REAL)"));
    ev->conn().execute(QStringLiteral("INSERT INTO sati VALUES (1, '01', '2024', '11', 160)"));
    return ev;
}

// Rows from 1 to `do_` (none: without end) in the engine's own words.
QString niz(test::Engine engine, const char *do_ = nullptr)
{
    if (engine == test::Engine::Postgres)
        // In the select list the server gives the rows as it makes them
        // (in FROM it would store them all first).
        return QStringLiteral("(SELECT generate_series(1, %1) AS x) r").arg(QLatin1String(do_ ? do_ : "2000000000"));
    return QStringLiteral("(WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r%1) SELECT x FROM r) r")
        .arg(do_ ? QStringLiteral(" WHERE x < %1").arg(QLatin1String(do_)) : QString());
}

// A text of `n` characters (an even number), made by the engine.
QString dugTekst(test::Engine engine, qint64 n)
{
    return engine == test::Engine::Postgres ? QStringLiteral("repeat('x', %1)").arg(n)
                                            : QStringLiteral("hex(zeroblob(%1))").arg(n / 2);
}

} // namespace

class TstAttendanceBounds : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { test::PayrollFixture::createBlank(test::Engine::Sqlite); }
    void boundedReading_data();
    void boundedReading();
};

void TstAttendanceBounds::boundedReading_data()
{
    QTest::addColumn<test::Engine>("engine");
    QTest::addColumn<QString>("upit");
    QTest::addColumn<bool>("prekini");     // the clerk presses "Prekini" on the notice
    QTest::addColumn<QString>("poruka");   // a part of what the clerk is told; empty: rows come back
    const QString redova = QStringLiteral("više od %1 redova").arg(registry::ris::NajviseRedovaUpita);
    const QString bajtova = QStringLiteral("više od %1 MB podataka").arg(registry::ris::NajviseBajtovaUpita >> 20);
    for (const test::Engine e : {test::Engine::Sqlite, test::Engine::Postgres}) {
        test::newEngineRow("ordinary month", e)
            << QStringLiteral("SELECT mnr, vp, pyear, pmonth, cvalue FROM sati "
                              "WHERE pyear = $godina$ AND pmonth = $mesec$")
            << false << QString();
        test::newEngineRow("rows without end", e)
            << QStringLiteral("SELECT x AS mnr, '01' AS vp, $godina$ AS pyear, $mesec$ AS pmonth, 8 AS cvalue FROM %1;")
                   .arg(niz(e))
            << false << redova;
        // A thousand rows of 100 000 characters: far past the bytes, far
        // below the rows.
        test::newEngineRow("long rows", e)
            << QStringLiteral("SELECT x AS mnr, %1 AS vp, $godina$ AS pyear, $mesec$ AS pmonth, 8 AS cvalue FROM %2")
                   .arg(dugTekst(e, 100000), niz(e, "1000"))
            << false << bajtova;
        test::newEngineRow("one huge value", e)
            << QStringLiteral("SELECT 1 AS mnr, %1 AS vp, $godina$ AS pyear, $mesec$ AS pmonth, 8 AS cvalue")
                   .arg(dugTekst(e, (registry::ris::NajviseBajtovaUpita * 3) / 2))
            << false << bajtova;
    }
    test::newEngineRow("work without rows, stopped", test::Engine::Sqlite)
        << QStringLiteral("SELECT x AS mnr, '01' AS vp, $godina$ AS pyear, $mesec$ AS pmonth, 8 AS cvalue FROM %1 "
                          "WHERE x < 0")
               .arg(niz(test::Engine::Sqlite))
        << true << QStringLiteral("prekinut na vaš zahtjev");
}

void TstAttendanceBounds::boundedReading()
{
    QFETCH(test::Engine, engine);
    QFETCH(QString, upit);
    QFETCH(bool, prekini);
    QFETCH(QString, poruka);
    auto ev = napraviEvidenciju(engine);
    if (!ev)
        return;
    // As the window reaches it: a file opened for reading, a server on a
    // connection of the statement's own.
    db::Connection izvorniFajl;
    registry::ris::Izvor izvor;
    if (engine == test::Engine::Sqlite) {
        izvorniFajl.setOpenForReading(true);
        izvorniFajl.open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + ev->filePath());
        izvor.veza = &izvorniFajl;
    } else {
        izvor.server = db::ConnectionInfo::parse(ev->connectionText());
    }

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

QTEST_MAIN(TstAttendanceBounds)
#include "tst_attendancebounds.moc"
