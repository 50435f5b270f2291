// A batch is all or nothing even when the writing process dies: a child
// process writes a large batch (every existing row changed, thousands of new
// rows) with one UpdateBatch and is killed (SIGKILL) at random points of
// it; after reopening, the table holds the whole batch or none of it, and
// the embedded file passes its integrity check.

#include "TestDb.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <cstdio>

using kovra::Money;
using kovra::Value;
using kovra::db::Connection;
using kovra::db::LockType;
using kovra::db::Recordset;
using kovra::test::Engine;
using kovra::test::TestDb;

namespace {

constexpr int kOld = 2000;       // rows before the batch, Iznos 1.00
constexpr int kNew = 20000;      // rows the batch adds, from Id kFirstNew
constexpr int kFirstNew = 100000;

// The child: the batch, announced on stdout before it starts writing.
int writeBatch(const QString &connectionText)
{
    try {
        Connection c;
        c.open(connectionText);
        auto rs = Recordset::create();
        rs->open(QStringLiteral("SELECT Id, Iznos, Opis FROM Paket ORDER BY Id"), &c, LockType::BatchOptimistic);
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            rs->setValue(1, Value(Money::fromUnits(2)));
        for (int i = 0; i < kNew; ++i) {
            rs->addNew();
            rs->setValue(0, Value(kFirstNew + i));
            rs->setValue(1, Value(Money::fromUnits(2)));
            rs->setValue(2, Value(QStringLiteral("novi red %1").arg(i)));
        }
        std::printf("ready\n");
        std::fflush(stdout);
        rs->updateBatch();
        std::printf("done\n");
        std::fflush(stdout);
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

enum class State { None, All, Mixed };

// What the table holds, read over a new connection.
State stateOf(const QString &connectionText, bool embedded, QString *detail)
{
    Connection c;
    c.open(connectionText);
    if (embedded) {
        const QString check = c.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
        if (check != QLatin1String("ok")) {
            *detail = QStringLiteral("integrity_check: ") + check;
            return State::Mixed;
        }
    }
    const long long added = c.scalar(QStringLiteral("SELECT COUNT(*) FROM Paket WHERE Id >= ?"), {kFirstNew}).toInt();
    const long long changed = c.scalar(QStringLiteral("SELECT COUNT(*) FROM Paket WHERE Id < ? AND Iznos = 2"), {kFirstNew}).toInt();
    const long long old = c.scalar(QStringLiteral("SELECT COUNT(*) FROM Paket WHERE Id < ?"), {kFirstNew}).toInt();
    *detail = QStringLiteral("%1 old rows, %2 changed, %3 added").arg(old).arg(changed).arg(added);
    if (old != kOld)
        return State::Mixed;
    if (added == 0 && changed == 0)
        return State::None;
    if (added == kNew && changed == kOld)
        return State::All;
    return State::Mixed;
}

void reset(Connection &c)
{
    kovra::db::inTransaction(c, [&] {
        c.execute(QStringLiteral("DELETE FROM Paket WHERE Id >= ?"), {kFirstNew});
        c.execute(QStringLiteral("UPDATE Paket SET Iznos = ? WHERE Id < ?"), {Value(Money::fromUnits(1)), kFirstNew});
    });
}

} // namespace

class TestBatchKill : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killedWriterLeavesAllOrNothing_data() { kovra::test::addEngineRows(); }
    void killedWriterLeavesAllOrNothing();
};

void TestBatchKill::killedWriterLeavesAllOrNothing()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    c.execute(engine == Engine::Sqlite
                  ? QStringLiteral("CREATE TABLE Paket (Id BIGINT NOT NULL PRIMARY KEY, Iznos REAL, Opis VARCHAR(40))")
                  : QStringLiteral("CREATE TABLE Paket (Id BIGINT NOT NULL PRIMARY KEY, Iznos numeric(19,4), Opis VARCHAR(40))"));
    kovra::db::inTransaction(c, [&] {
        for (int i = 1; i <= kOld; ++i)
            c.execute(QStringLiteral("INSERT INTO Paket (Id, Iznos, Opis) VALUES (?, ?, ?)"),
                      {i, Value(Money::fromUnits(1)), QStringLiteral("red %1").arg(i)});
    });
    const bool embedded = engine == Engine::Sqlite;

    auto start = [&](QProcess &p) -> bool {
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments({QStringLiteral("--write-batch"), db->connectionText()});
        p.start();
        if (!p.waitForStarted())
            return false;
        QElapsedTimer wait;
        wait.start();
        while (!p.canReadLine() && wait.elapsed() < 120000 && p.state() == QProcess::Running)
            p.waitForReadyRead(200);
        const QByteArray first = p.readLine().trimmed();
        if (first != "ready")
            qWarning("writer: %s %s", first.constData(), p.readAllStandardError().constData());
        return first == "ready";
    };

    // Once to the end: how long the batch takes here.
    qint64 batchMs = 0;
    {
        QProcess p;
        QVERIFY(start(p));
        QElapsedTimer t;
        t.start();
        QVERIFY(p.waitForFinished(300000));
        batchMs = t.elapsed();
        QCOMPARE(p.exitCode(), 0);
        QString detail;
        QVERIFY2(stateOf(db->connectionText(), embedded, &detail) == State::All, qPrintable(detail));
        reset(c);
    }

    // Then killed at random points of it.
    int killedMidway = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        QProcess p;
        QVERIFY(start(p));
        const int delay = int(QRandomGenerator::global()->bounded(qMax<qint64>(1, batchMs)));
        QElapsedTimer t;
        t.start();
        if (!p.waitForFinished(delay)) {
            p.kill();   // SIGKILL
            QVERIFY(p.waitForFinished(30000));
        } else {
            // The first batch ran on a busier machine than this one: the
            // later kills aim inside the batch as it runs now.
            batchMs = qMin(batchMs, qMax<qint64>(1, t.elapsed()));
        }
        const bool killed = p.exitStatus() == QProcess::CrashExit;
        QString detail;
        const State st = stateOf(db->connectionText(), embedded, &detail);
        QVERIFY2(st != State::Mixed, qPrintable(QStringLiteral("killed after %1 ms: %2").arg(delay).arg(detail)));
        if (killed && st == State::None)
            ++killedMidway;
        if (st == State::All)
            reset(c);
    }
    // The kills did land inside the batch.
    QVERIFY2(killedMidway > 0, qPrintable(QStringLiteral("batch of %1 ms never interrupted").arg(batchMs)));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--write-batch") == 0)
        return writeBatch(QString::fromLocal8Bit(argv[2]));
    TestBatchKill t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_batchkill.moc"
