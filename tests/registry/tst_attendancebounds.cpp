// The attendance query on an embedded file has bounds, as on a server: a
// statement that gives rows without end stops at the row bound, and one
// that runs without giving rows shows the wait notice, where the clerk
// stops it. Nothing of the payroll changes either way.

#include "PayrollFixture.h"
#include "TestDb.h"

#include "platform/db/Connection.h"
#include "registry/RisUvoz.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kovra;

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

QTEST_MAIN(TstAttendanceBounds)
#include "tst_attendancebounds.moc"
