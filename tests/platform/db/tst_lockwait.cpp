// Statements inside a transaction on the server each run under a savepoint
// of the lock wait, so that one held behind another workstation's lock can
// be tried again without losing the transaction. Whatever the transaction
// does between them (nested levels rolled back, steps that fail, readings
// under a savepoint of their own), every statement before and after keeps
// its work, and a statement that waited for another workstation (a second
// process) is tried again with the earlier work of its transaction kept.

#include "DrugoRadnoMjesto.h"
#include "TestDb.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/ReadOnlyAccess.h"
#include "platform/db/Recordset.h"
#include "platform/db/Waiting.h"

#include <QProcess>
#include <QtTest>
#include <stdexcept>

using namespace kovra;
using namespace kovra::db;
using kovra::test::Engine;
using kovra::test::TestDb;

namespace {

// The values in T, in order.
QList<int> values(Connection &c)
{
    QList<int> out;
    for (auto rs = c.query(QStringLiteral("SELECT A FROM T ORDER BY A")); !rs->eof(); rs->moveNext())
        out << int(rs->value(0).toInt());
    return out;
}

} // namespace

class TestLockWait : public QObject {
    Q_OBJECT

private slots:
    void stepsBetweenStatements_data() { kovra::test::addEngineRows(); }
    void stepsBetweenStatements();
    void waitedStatementKeepsEarlierWork();
};

// Each kind of step that sets, releases or rolls back a savepoint of its
// own, between statements of one transaction: what was written outside the
// undone parts stays, and each statement after a step still runs.
void TestLockWait::stepsBetweenStatements()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db)
        return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE T (A INTEGER PRIMARY KEY)"));
    QList<int> kept;
    const auto write = [&](int a, bool stays) {
        c.execute(QStringLiteral("INSERT INTO T VALUES (?)"), {Value(a)});
        if (stays)
            kept << a;
    };
    c.beginTrans();
    write(1, true);
    // A nested level rolled back after statements of its own.
    c.beginTrans();
    write(2, false);
    write(3, false);
    c.rollbackTrans();
    write(4, true);
    // A nested level kept.
    c.beginTrans();
    write(5, true);
    c.commitTrans();
    write(6, true);
    // A step failing on the engine, after a statement of its own.
    QVERIFY(!c.tolerant([&] {
        write(7, false);
        c.execute(QStringLiteral("INSERT INTO T VALUES (1)"));   // the key is taken
    }));
    write(8, true);
    // A step left by another exception, after a statement of its own.
    bool thrown = false;
    try {
        c.tolerant([&] {
            write(9, false);
            throw std::runtime_error("x");
        });
    } catch (const std::runtime_error &) {
        thrown = true;
    }
    QVERIFY(thrown);
    write(10, true);
    // A reading under a read-only savepoint of its own.
    QCOMPARE(queryReadOnly(c, QStringLiteral("SELECT COUNT(*) FROM T"))->value(0).toInt(), qint64(kept.size()));
    write(11, true);
    // A step that succeeds, then one nested level rolled back at once.
    QVERIFY(c.tolerant([&] { write(12, true); }));
    c.beginTrans();
    c.rollbackTrans();
    write(13, true);
    c.commitTrans();
    QCOMPARE(c.transactionLevel(), 0);
    QCOMPARE(values(c), kept);

    // A whole transaction rolled back after its statements; the next one
    // starts clean.
    c.beginTrans();
    write(20, false);
    c.rollbackTrans();
    c.beginTrans();
    write(21, true);
    c.commitTrans();
    QCOMPARE(values(c), kept);
}

// The other workstation (a second process) holds a row; a transaction has
// written before it updates that row: the update waits, shows the notice,
// and once the other workstation lets go it is tried again and the
// transaction commits everything it wrote.
void TestLockWait::waitedStatementKeepsEarlierWork()
{
    auto db = TestDb::create(Engine::Postgres);
    if (!db)
        return;
    Connection &c = db->conn();
    c.setCommandTimeout(20);
    c.execute(QStringLiteral("CREATE TABLE T (A INTEGER PRIMARY KEY)"));
    c.execute(QStringLiteral("CREATE TABLE L (Id INTEGER PRIMARY KEY, V INTEGER)"));
    c.execute(QStringLiteral("INSERT INTO L VALUES (1, 0)"));
    QProcess drugo;
    QVERIFY(test::pokreniDrugoMjesto(drugo, {db->connectionText()}, "drzim"));
    QStringList texts;
    setWaitNoticeFactory([&](const QString &text) -> std::unique_ptr<WaitNotice> {
        texts << text;
        auto n = std::make_unique<test::OdgovorNaCekanje>();
        n->answer = [&] {
            if (drugo.state() != QProcess::NotRunning)
                test::zavrsiDrugoMjesto(drugo);
            return true;
        };
        return n;
    });
    QString said;
    try {
        c.beginTrans();
        for (int a = 1; a <= 5; ++a)
            c.execute(QStringLiteral("INSERT INTO T VALUES (?)"), {Value(a)});
        c.execute(QStringLiteral("UPDATE L SET V = V + 1 WHERE Id = 1"));
        QVERIFY(c.tolerant([&] { c.execute(QStringLiteral("INSERT INTO T VALUES (6)")); }));
        c.execute(QStringLiteral("INSERT INTO T VALUES (7)"));
        c.commitTrans();
    } catch (const DbException &e) {
        said = e.description();
    }
    setWaitNoticeFactory({});
    if (drugo.state() != QProcess::NotRunning)
        test::zavrsiDrugoMjesto(drugo);
    QVERIFY2(said.isEmpty(), qPrintable(said));
    QCOMPARE(drugo.exitCode(), 0);
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(BusyWaitText), qPrintable(texts.first()));
    QCOMPARE(values(c), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    QCOMPARE(c.scalar(QStringLiteral("SELECT V FROM L WHERE Id = 1")).toInt(), qint64(1));
}

// The other workstation: holds row 1 of L until its input closes.
static int drugoMjesto(const QString &veza)
{
    return test::drziNaredbom(veza, QStringLiteral("UPDATE L SET V = V WHERE Id = 1"));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--drugo-mjesto") == 0)
        return drugoMjesto(QString::fromLocal8Bit(argv[2]));
    TestLockWait t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_lockwait.moc"
