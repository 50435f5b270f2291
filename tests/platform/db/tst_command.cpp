// Commands with parameters: values always bound, converted as the declared
// type asks, on both engines.

#include "TestDb.h"
#include "platform/db/Command.h"
#include "platform/db/Recordset.h"

#include <QtTest>

using namespace kovra;
using namespace kovra::db;
using kovra::test::Engine;
using kovra::test::TestDb;

// Checks how a Command sends its parameters to both engines. Values are paired with a declared
// type through param, appended to a Command over table P, and then run with execute or
// executeQuery. The stored result is read back and compared, so a conversion that follows the
// value's own type instead of the declared one shows up as a difference. The database tests call
// createTable first, since each starts from a database without P; noConnection needs no database
// at all.
class TestCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void declaredTypes_data();
    void declaredTypes();
    void executeQuery_data() { kovra::test::addEngineRows(); }
    void executeQuery();
    void noConnection();
};

namespace {

Parameter param(int type, const Value &v)
{
    Parameter p;
    p.type = type;
    p.value = v;
    return p;
}

void createTable(Connection &c)
{
    const bool lite = c.kind() == Kind::Embedded;
    // The first argument gives the type of Iznos, the second that of Datum; the other columns are
    // declared alike for both engines.
    c.execute(QStringLiteral("CREATE TABLE P (Id INTEGER, Iznos %1, Datum %2, Ime VARCHAR(20), Flag SMALLINT, Koef DOUBLE PRECISION)")
                  .arg(lite ? QStringLiteral("REAL") : QStringLiteral("numeric(19,4)"),
                       lite ? QStringLiteral("TEXT") : QStringLiteral("timestamp")));
}

} // namespace

void TestCommand::declaredTypes_data()
{
    kovra::test::addEngineColumn();
    QTest::addColumn<int>("type");
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");   // read back, as text
    for (Engine e : kovra::test::engines()) {
        // The input has a decimal comma, while the expected text has a point because it is parsed
        // with the C locale below.
        kovra::test::newEngineRow("currency from text", e) << AdoType::Currency << Value(QStringLiteral("12345678,1234")) << "Iznos" << "12345678.1234";
        kovra::test::newEngineRow("currency from double", e) << AdoType::Currency << Value(0.1) << "Iznos" << "0.1";
        kovra::test::newEngineRow("integer from text", e) << AdoType::Integer << Value(QStringLiteral("42")) << "Id" << "42";
        kovra::test::newEngineRow("date from text", e) << AdoType::Date << Value(QStringLiteral("2024-01-31")) << "Datum" << "2024-01-31";
        kovra::test::newEngineRow("boolean", e) << AdoType::Boolean << Value(true) << "Flag" << "1";
        kovra::test::newEngineRow("text with quote", e) << AdoType::VarWChar << Value(QStringLiteral("D'Arc")) << "Ime" << "D'Arc";
        kovra::test::newEngineRow("text from number", e) << AdoType::VarWChar << Value(15) << "Ime" << "15";
        kovra::test::newEngineRow("double", e) << AdoType::Double << Value(QStringLiteral("1.5")) << "Koef" << "1.5";
        kovra::test::newEngineRow("null", e) << AdoType::Integer << Value::null() << "Id" << "";
    }
}

void TestCommand::declaredTypes()
{
    QFETCH(Engine, engine);
    QFETCH(int, type);
    QFETCH(Value, value);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    auto db = TestDb::create(engine);
    if (!db) return;
    Connection &c = db->conn();
    createTable(c);
    // Only the column name goes into the statement text, because a placeholder can stand for a
    // value but not for a name.
    Command cmd(&c, QStringLiteral("INSERT INTO P (%1) VALUES (?)").arg(column));
    cmd.append(param(type, value));
    QCOMPARE(cmd.execute(), 1L);
    const Value back = c.scalar(QStringLiteral("SELECT %1 FROM P").arg(column));
    // An empty expected text stands for null, so this table of rows cannot describe an empty
    // string.
    if (expected.isEmpty()) {
        QVERIFY(back.isNull());
    } else if (column == QLatin1String("Iznos")) {
        // Compared as Money, so that 0.1 from a REAL column and 0.1000 from a numeric(19,4) one
        // count as equal.
        QCOMPARE(back.toMoney(), *Money::parse(expected, QLocale::c()));
    } else if (column == QLatin1String("Datum")) {
        QCOMPARE(back.toDate(), QDate::fromString(expected, Qt::ISODate));
    } else {
        QCOMPARE(back.toString(), expected);
    }
}

void TestCommand::executeQuery()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db) return;
    Connection &c = db->conn();
    createTable(c);
    for (int i = 1; i <= 3; ++i)
        c.execute(QStringLiteral("INSERT INTO P (Id, Ime) VALUES (?, ?)"), {Value(i), Value(QStringLiteral("Ime%1").arg(i))});
    Command cmd(&c, QStringLiteral("SELECT Id, Ime FROM P WHERE Id >= ? AND Ime <> ? ORDER BY Id"));
    cmd.append(param(AdoType::Integer, Value(2)));
    // Bound as one value, this differs from every Ime, so Ids 2 and 3 remain. Pasted into the
    // text, its OR would hold for all three rows.
    cmd.append(param(AdoType::VarWChar, Value(QStringLiteral("x' OR '1'='1"))));
    RecordsetPtr rs = cmd.executeQuery();
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 2);
    // The name is looked up without regard to case, and the recordset already stands on its first
    // row, Id 2.
    QCOMPARE(rs->value(QStringLiteral("ime")).toString(), QStringLiteral("Ime2"));
    // Parameters can be cleared and the command reused.
    while (!cmd.parameters().isEmpty())
        cmd.deleteParameter(int(cmd.parameters().size()) - 1);
    // The two values of the SELECT had to go first, as this statement has no placeholders for
    // them.
    cmd.setCommandText(QStringLiteral("DELETE FROM P"));
    QCOMPARE(cmd.execute(), 3L);
}

void TestCommand::noConnection()
{
    Command cmd(nullptr, QStringLiteral("SELECT 1"));
    bool thrown = false;
    try {
        cmd.execute();
    } catch (const DbException &e) {
        thrown = true;
        QCOMPARE(e.number(), 3709L);
    }
    // Without this flag a command that threw nothing would pass, since the check inside the catch
    // would never run.
    QVERIFY(thrown);
}

QTEST_GUILESS_MAIN(TestCommand)
#include "tst_command.moc"
