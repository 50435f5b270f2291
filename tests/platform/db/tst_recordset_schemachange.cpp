// A table changed through one connection while another connection to the
// same database already knows it: opening, requerying and querying through
// either connection must read the table as it is now, or fail with an
// error, never crash.

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Recordset.h"
#include "TestDb.h"

#include <QtTest>

using namespace kovra;
using namespace kovra::db;
using kovra::test::Engine;
using kovra::test::TestDb;

namespace {

// Checks what two connections read from a table after one of them has altered or recreated it. A
// data row carries the change statements, the columns and ids expected afterwards, whether the
// second connection works in a transaction, and which kind of read it makes first. The test has
// the second connection read the old table, runs the change on the first, then opens, queries and
// writes through both. The recordset opened before the change is kept to the end, where its
// requery must fail and leave its old rows readable.
const QString Query = QStringLiteral("SELECT * FROM ScTabela ORDER BY id");

// Lower case makes the comparison independent of how an engine spells the names it returns. The
// order is kept, so a column in the wrong place fails too.
QStringList lowerNames(const Recordset &rs)
{
    QStringList out;
    for (const QString &n : rs.fieldNames())
        out << n.toLower();
    return out;
}

// Walks from the first row to the end and leaves the recordset at eof, so a caller that reads
// fields afterwards has to move back to a row first.
QList<qint64> ids(Recordset &rs)
{
    QList<qint64> out;
    // An empty set is at its beginning and its end at once; it gives an empty list without any
    // move.
    if (rs.bof() && rs.eof())
        return out;
    rs.moveFirst();
    while (!rs.eof()) {
        out << rs.value(QStringLiteral("id")).toInt();
        rs.moveNext();
    }
    return out;
}

} // namespace

class TstRecordsetSchemaChange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tableChangedByAnotherConnection_data();
    void tableChangedByAnotherConnection();
};

void TstRecordsetSchemaChange::tableChangedByAnotherConnection_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QStringList>("change");
    // Written in lower case and in the table's column order, because the list is compared as a
    // whole with what lowerNames returns.
    QTest::addColumn<QStringList>("fieldsAfter");
    QTest::addColumn<QList<qint64>>("idsAfter");
    QTest::addColumn<bool>("inTransaction");   // the second connection reads first inside a transaction
    // The value "open" matches neither branch in the test, so the first read is then the recordset
    // opened in the loop over the connections.
    QTest::addColumn<QString>("firstRead");    // how the second connection reads first after the change
    for (Engine e : kovra::test::engines()) {
        const QString name = kovra::test::engineName(e);
        // The UPDATE fills the new column, which would otherwise be null in the two old rows and
        // fail the check that no field of the first row is empty.
        QTest::newRow(qPrintable(QStringLiteral("addColumn/") + name))
            << e << QStringList{QStringLiteral("ALTER TABLE ScTabela ADD COLUMN dodatak VARCHAR(10)"),
                                QStringLiteral("UPDATE ScTabela SET dodatak = 'x'")}
            << QStringList{QStringLiteral("id"), QStringLiteral("naziv"), QStringLiteral("broj"), QStringLiteral("dodatak")}
            << QList<qint64>{1, 2} << false << QStringLiteral("open");
        // The same change with another first read, since scalar and execute must also cope when
        // they are the first to meet the changed table.
        for (const char *read : {"scalar", "execute"}) {
            QTest::newRow(qPrintable(QStringLiteral("addColumn/%1/").arg(QLatin1String(read)) + name))
                << e << QStringList{QStringLiteral("ALTER TABLE ScTabela ADD COLUMN dodatak VARCHAR(10)"),
                                    QStringLiteral("UPDATE ScTabela SET dodatak = 'x'")}
                << QStringList{QStringLiteral("id"), QStringLiteral("naziv"), QStringLiteral("broj"),
                               QStringLiteral("dodatak")}
                << QList<qint64>{1, 2} << false << QString::fromLatin1(read);
        }
        // The second connection begins its transaction before its first read after the change, so
        // the open, the queries and the saved edit all run inside it.
        QTest::newRow(qPrintable(QStringLiteral("addColumnInTransaction/") + name))
            << e << QStringList{QStringLiteral("ALTER TABLE ScTabela ADD COLUMN dodatak VARCHAR(10)"),
                                QStringLiteral("UPDATE ScTabela SET dodatak = 'x'")}
            << QStringList{QStringLiteral("id"), QStringLiteral("naziv"), QStringLiteral("broj"), QStringLiteral("dodatak")}
            << QList<qint64>{1, 2} << true << QStringLiteral("open");
        // Three columns become six, and the only row has id 7, so rows 1 and 2 of the dropped
        // table cannot pass for the new content.
        QTest::newRow(qPrintable(QStringLiteral("recreateWider/") + name))
            << e << QStringList{QStringLiteral("DROP TABLE ScTabela"),
                                QStringLiteral("CREATE TABLE ScTabela (id INTEGER NOT NULL PRIMARY KEY, naziv VARCHAR(20), "
                                               "a INTEGER, b VARCHAR(5), c INTEGER, d VARCHAR(5))"),
                                QStringLiteral("INSERT INTO ScTabela (id, naziv, a, b, c, d) VALUES (7, 'sedam', 1, 'b', 3, 'd')")}
            << QStringList{QStringLiteral("id"), QStringLiteral("naziv"), QStringLiteral("a"), QStringLiteral("b"),
                           QStringLiteral("c"), QStringLiteral("d")}
            << QList<qint64>{7} << false << QStringLiteral("open");
        // As many columns as before, other names.
        QTest::newRow(qPrintable(QStringLiteral("recreateRenamed/") + name))
            << e << QStringList{QStringLiteral("DROP TABLE ScTabela"),
                                QStringLiteral("CREATE TABLE ScTabela (id INTEGER NOT NULL PRIMARY KEY, naziv VARCHAR(20), "
                                               "oznaka VARCHAR(5))"),
                                QStringLiteral("INSERT INTO ScTabela (id, naziv, oznaka) VALUES (3, 'tri', 'c')")}
            << QStringList{QStringLiteral("id"), QStringLiteral("naziv"), QStringLiteral("oznaka")}
            << QList<qint64>{3} << false << QStringLiteral("open");
        // Three columns become two. With ids 5 and 6 the first and last id differ, so the bound
        // query for id >= 6 must leave row 5 out.
        QTest::newRow(qPrintable(QStringLiteral("recreateNarrower/") + name))
            << e << QStringList{QStringLiteral("DROP TABLE ScTabela"),
                                QStringLiteral("CREATE TABLE ScTabela (id INTEGER NOT NULL PRIMARY KEY, naziv VARCHAR(20))"),
                                QStringLiteral("INSERT INTO ScTabela (id, naziv) VALUES (5, 'pet')"),
                                QStringLiteral("INSERT INTO ScTabela (id, naziv) VALUES (6, 'sest')")}
            << QStringList{QStringLiteral("id"), QStringLiteral("naziv")} << QList<qint64>{5, 6} << false << QStringLiteral("open");
    }
}

void TstRecordsetSchemaChange::tableChangedByAnotherConnection()
{
    QFETCH(Engine, engine);
    QFETCH(QStringList, change);
    QFETCH(QStringList, fieldsAfter);
    QFETCH(QList<qint64>, idsAfter);
    QFETCH(bool, inTransaction);
    QFETCH(QString, firstRead);
    auto db = TestDb::create(engine);
    // Without a database for this engine the data row ends here, with none of the checks made.
    if (!db)
        return;
    Connection &first = db->conn();
    first.execute(QStringLiteral("CREATE TABLE ScTabela (id INTEGER NOT NULL PRIMARY KEY, naziv VARCHAR(20), broj INTEGER)"));
    first.execute(QStringLiteral("INSERT INTO ScTabela (id, naziv, broj) VALUES (1, 'jedan', 10)"));
    first.execute(QStringLiteral("INSERT INTO ScTabela (id, naziv, broj) VALUES (2, 'dva', 20)"));

    Connection second;
    second.open(db->connectionText());
    // The second connection reads the table as it was, so it knows its columns.
    RecordsetPtr before = Recordset::create();
    before->open(Query, &second, LockType::Optimistic);
    QCOMPARE(lowerNames(*before), (QStringList{QStringLiteral("id"), QStringLiteral("naziv"), QStringLiteral("broj")}));
    // A scalar is the first column of the first row, here id 1. The same SELECT text is run again
    // after the change, when it must give the new first id.
    QCOMPARE(second.scalar(Query).toInt(), 1);

    for (const QString &sql : change)
        first.execute(sql);

    // The first statement of the second connection after the change.
    if (firstRead == QLatin1String("scalar"))
        QCOMPARE(second.scalar(QStringLiteral("\n  -- the whole row\n  SELECT * FROM ScTabela ORDER BY id")).toInt(),
                 idsAfter.first());
    else if (firstRead == QLatin1String("execute"))
        second.execute(QStringLiteral("/* the whole row */ SELECT * FROM ScTabela ORDER BY id"));

    // A new recordset on the second connection sees the table as it is now.
    for (Connection *c : {&second, &first}) {
        // Only the pass of the second connection is put in a transaction; the first connection
        // always runs its pass without one.
        const bool trans = inTransaction && c == &second;
        if (trans)
            c->beginTrans();
        RecordsetPtr rs = Recordset::create();
        rs->open(Query, c, LockType::Optimistic);
        QCOMPARE(lowerNames(*rs), fieldsAfter);
        QCOMPARE(ids(*rs), idsAfter);
        // ids() has left the recordset at eof, so it goes back to a row before fields are read.
        rs->moveFirst();
        for (int i = 0; i < rs->fieldCount(); ++i)
            QVERIFY(!rs->value(i).isEmpty());

        // With a bound value, and through the shortcuts of the connection.
        RecordsetPtr bound = c->query(QStringLiteral("SELECT * FROM ScTabela WHERE id >= ? ORDER BY id"),
                                      {Value(idsAfter.last())});
        QCOMPARE(bound->fieldCount(), int(fieldsAfter.size()));
        // The bound value is the last expected id, so exactly one row remains: for ids 1 and 2 the
        // query asks for id >= 2 and gives 2.
        QCOMPARE(ids(*bound), QList<qint64>{idsAfter.last()});
        QCOMPARE(c->scalar(Query).toInt(), idsAfter.first());
        c->execute(Query);

        // A change saved through the recordset reaches the table.
        rs->moveFirst();
        // Each connection writes its own name, so the second pass cannot succeed on the value that
        // the first pass left in the row.
        const QString name = c == &second ? QStringLiteral("drugi") : QStringLiteral("prvi");
        rs->setValue(QStringLiteral("naziv"), Value(name));
        rs->update();
        // The commit comes before the check below, which reads through the first connection and
        // would not see an uncommitted change of the second.
        if (trans)
            c->commitTrans();
        QCOMPARE(first.scalar(QStringLiteral("SELECT naziv FROM ScTabela WHERE id = ?"), {Value(idsAfter.first())})
                     .toString(),
                 name);
    }

    // The recordset opened before the change no longer gives the same fields:
    // a requery says so and keeps its rows.
    try {
        // Counting columns is not enough to notice the change: in recreateRenamed there are still
        // three, and only the name broj has become oznaka.
        before->requery();
        QFAIL("requery of a recordset whose fields changed did not fail");
    } catch (const kovra::Error &e) {
        QCOMPARE(e.number(), ErrNo::DatabaseError);
    }
    // The three old fields and rows 1 and 2 must still be there, even where the table itself now
    // holds only row 7.
    QCOMPARE(before->fieldCount(), 3);
    QCOMPARE(ids(*before), (QList<qint64>{1, 2}));

    // Reading left no transaction open on the second connection, not even
    // after a statement that failed: it can still begin, write and commit.
    QVERIFY_THROWS_EXCEPTION(kovra::Error, second.query(QStringLiteral("SELECT nema FROM ScTabela")));
    QVERIFY_THROWS_EXCEPTION(kovra::Error, second.scalar(QStringLiteral("SELECT nema FROM ScTabela")));
    // Both failed statements ran outside an explicit transaction, so the level has to be back at
    // zero before beginTrans.
    QCOMPARE(second.transactionLevel(), 0);
    second.beginTrans();
    // Names only id and naziv, the two columns present after every change; the others accept null.
    // Id 99 is in none of the expected lists, so the key is free.
    second.execute(QStringLiteral("INSERT INTO ScTabela (id, naziv) VALUES (99, 'kraj')"));
    second.commitTrans();
    // Read through the first connection, so the row is found only if the second one really
    // committed it.
    QCOMPARE(first.scalar(QStringLiteral("SELECT naziv FROM ScTabela WHERE id = 99")).toString(), QStringLiteral("kraj"));
}

QTEST_GUILESS_MAIN(TstRecordsetSchemaChange)
#include "tst_recordset_schemachange.moc"
