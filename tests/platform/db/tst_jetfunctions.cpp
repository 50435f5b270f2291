// The Jet functions our SQL uses give the same answers on both engines.

#include "TestDb.h"
#include "platform/db/Connection.h"
#include "platform/db/JetFunctions.h"
#include "platform/db/Recordset.h"

#include <QSqlQuery>
#include <QtTest>

using namespace kovra;
using namespace kovra::db;
using kovra::test::Engine;
using kovra::test::TestDb;

// Evaluates SQL expressions against a small table on each engine under test and compares every
// result as text with one expected string, so a difference in value or in number formatting fails.
// Qt Test calls a slot's _data companion first, and the slot then runs once per row it added. The
// table-driven slots build a fresh probe table for each run, so no state passes between them. Two
// further slots need Postgres alone: one checks that opening another connection leaves the
// installed functions untouched, the other that rounding disappears into the query plan.
class TestJetFunctions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void functions_data();
    void functions();
    void errors_data() { kovra::test::addEngineRows(); }
    void errors();
    void postgresInstalledOnce();
    void postgresRoundIsInlined();
};

namespace {

// One row of the probe table F the expressions read:
//   D = 2024-03-07 14:05:09, N = 12345678.125 (money), T = 'Petrović', Z = NULL (integer)
std::unique_ptr<TestDb> withProbeTable(Engine e)
{
    // A null database is handed on to the caller, and each slot answers it by returning early, so
    // nothing below may run without this check.
    auto db = TestDb::create(e);
    if (!db) return db;
    Connection &c = db->conn();
    const bool lite = e == Engine::Sqlite;
    // Only D and N need a type per engine. H holds 7.5, which a double represents exactly, so the
    // tie cases on it really are ties.
    c.execute(QStringLiteral("CREATE TABLE F (D %1, N %2, T VARCHAR(20), Z INTEGER, H DOUBLE PRECISION)")
                  .arg(lite ? QStringLiteral("TEXT") : QStringLiteral("timestamp"),
                       lite ? QStringLiteral("REAL") : QStringLiteral("numeric(19,4)")));
    // The raw money value counts ten-thousandths: 123456781250 / 10000 = 12345678.125. Its third
    // decimal is a tie at two decimals, which the Format and Round rows rely on.
    c.execute(QStringLiteral("INSERT INTO F (D, N, T, Z, H) VALUES (?, ?, ?, ?, ?)"),
              {Value(QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9))), Value(Money::fromRaw(123456781250LL)),
               Value(QStringLiteral("Petrović")), Value::null(), Value(7.5)});
    return db;
}

} // namespace

void TestJetFunctions::functions_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("expected");
    struct Row { const char *name; const char *expr; const char *expected; };
    // Ties separate the functions: Format rounds them away from zero, so N gives 12,345,678.13,
    // while Round goes to the even digit and gives 12345678.12. For the five-decimal rows,
    // rounding 2.65496 first to 2.6550 would make a false tie and end at 2.66 instead of 2.65. In
    // Format, mm is the month in 'dd.mm.yyyy' (03) but the minutes after hh (05). InStr with a
    // start still counts from the beginning of the text, hence 5 for the second 'b' of 'abcabc'.
    const Row rows[] = {
        {"IIf true", "IIf(N > 0, 'da', 'ne')", "da"},
        {"IIf false", "IIf(N < 0, 'da', 'ne')", "ne"},
        {"IIf flag number", "IIf(1, 10, 20)", "10"},
        {"IIf mixed numbers", "IIf(H > 7, 1, 2.5)", "1"},
        {"Nz null with default", "Nz(Z, 5)", "5"},
        {"Nz value", "Nz(H, 5)", "7.5"},
        {"Nz null number", "Nz(Z)", "0"},
        {"Nz text default", "Nz(CAST(NULL AS VARCHAR(5)), 'x')", "x"},
        {"Val leading digits", "Val('12abc')", "12"},
        {"Val blanks inside", "Val(' 1 2.5x')", "12.5"},
        {"Val no number", "Val('abc')", "0"},
        {"Val exponent", "Val('-3e2')", "-300"},
        {"Val of number", "Val(H)", "7.5"},
        {"CCur decimal comma", "CCur('12,3456')", "12.3456"},
        {"CCur four decimals", "CCur(H / 3)", "2.5"},
        {"CCur rounds", "CCur(1.23456)", "1.2346"},
        {"CInt half down to even", "CInt(2.5)", "2"},
        {"CInt half up to even", "CInt(3.5)", "4"},
        {"CInt negative half", "CInt(-2.5)", "-2"},
        {"CLng text", "CLng('7,5')", "8"},
        {"CDbl text", "CDbl('1.5')", "1.5"},
        {"Format grouping", "Format(N, '#,##0.00')", "12,345,678.13"},
        {"Format two digits", "Format(Month(D), '00')", "03"},
        {"Format half away", "Format(0.125, '0.00')", "0.13"},
        {"Format negative zero", "Format(-0.001, '0.00')", "0.00"},
        {"Format negative", "Format(-1234.5, '#,##0.00')", "-1,234.50"},
        {"Format whole", "Format(H, '0')", "8"},
        {"Format optional decimals", "Format(H, '0.##')", "7.5"},
        {"Format Fixed", "Format(H, 'Fixed')", "7.50"},
        {"Format year", "Format(D, 'yyyy')", "2024"},
        {"Format month", "Format(D, 'mm')", "03"},
        {"Format date", "Format(D, 'dd.mm.yyyy')", "07.03.2024"},
        {"Format time", "Format(D, 'hh:mm:ss')", "14:05:09"},
        {"Format short", "Format(D, 'yy-m-d')", "24-3-7"},
        {"Format yyyymm", "Format(D, 'yyyymm')", "202403"},
        {"Left", "Left(T, 3)", "Pet"},
        {"Right", "Right(T, 3)", "vić"},
        {"Mid with length", "Mid(T, 2, 3)", "etr"},
        {"Mid to end", "Mid(T, 4)", "rović"},
        {"Len", "Len(T)", "8"},
        {"Year", "Year(D)", "2024"},
        {"Month", "Month(D)", "3"},
        {"Day", "Day(D)", "7"},
        {"UCase", "UCase('žabljak')", "ŽABLJAK"},
        {"LCase", "LCase(T)", "petrović"},
        {"Trim", "Trim('  a b  ')", "a b"},
        {"InStr ignores case", "InStr(T, 'ROV')", "4"},
        {"InStr from start", "InStr(5, 'abcabc', 'b')", "5"},
        {"InStr absent", "InStr(T, 'x')", "0"},
        {"Abs", "Abs(-2.5)", "2.5"},
        {"Fix", "Fix(-2.5)", "-2"},
        {"Fix positive", "Fix(H)", "7"},
        {"Round half to even down", "Round(2.5)", "2"},
        {"Round half to even up", "Round(3.5)", "4"},
        {"Round negative half", "Round(-2.5)", "-2"},
        {"Round decimal tie", "Round(1.005, 2)", "1"},
        {"Round decimal tie up", "Round(1.015, 2)", "1.02"},
        {"Round money column", "Round(N, 2)", "12345678.12"},
        {"Round double column", "Round(H)", "8"},
        {"Round not a tie", "Round(2.675001, 2)", "2.68"},
        // More than four decimals: rounded once, not first to four decimals.
        {"Round five decimals down", "Round(2.05496, 2)", "2.05"},
        {"Round five decimals even", "Round(2.65496, 2)", "2.65"},
        {"Round product", "Round(1027.48 * 0.002, 2)", "2.05"},
        // Int, Left and Right are keywords on one engine: the data layer rewrites them.
        {"Int floors", "Int(-2.5)", "-3"},
        {"Int positive", "int (H)", "7"},
        {"Left in a literal stays", "'Left(' || Left(T, 1)", "Left(P"},
        {"Right lower case", "right(T, 1)", "ć"},
    };
    // Every expression becomes one row per engine, so a failure names both. The texts go through
    // fromUtf8 because some hold letters outside ASCII, such as 'žabljak'.
    for (Engine e : kovra::test::engines())
        for (const Row &r : rows)
            kovra::test::newEngineRow(r.name, e) << QString::fromUtf8(r.expr) << QString::fromUtf8(r.expected);
}

void TestJetFunctions::functions()
{
    QFETCH(Engine, engine);
    QFETCH(QString, expr);
    QFETCH(QString, expected);
    auto db = withProbeTable(engine);
    if (!db) return;
    Value v;
    // An engine error is turned into a failure carrying the engine's own description, which tells
    // a rejected expression from a wrong answer.
    try {
        v = db->conn().scalar(QStringLiteral("SELECT ") + expr + QStringLiteral(" FROM F"));
    } catch (const DbException &e) {
        QFAIL(qPrintable(e.dbError().description));
    }
    // Comparing text also pins how a number is written: CCur(H / 3) must read 2.5, not 2.5000, and
    // Round(1.005, 2) must read 1.
    QCOMPARE(v.toString(), expected);
}

void TestJetFunctions::errors()
{
    QFETCH(Engine, engine);
    auto db = withProbeTable(engine);
    if (!db) return;
    // Not a number: an error, never a silent zero.
    bool thrown = false;
    try {
        db->conn().scalar(QStringLiteral("SELECT CCur('abc') FROM F"));
    } catch (const DbException &) {
        thrown = true;
    }
    QVERIFY(thrown);
    // Null in, Null out.
    QVERIFY(db->conn().scalar(QStringLiteral("SELECT Left(CAST(NULL AS VARCHAR(5)), 2) FROM F")).isNull());
    // A CASE without ELSE yields Null when its condition is false, and it keeps the type of D.
    // Year therefore receives a typed date Null, as Left above receives a text one through its
    // CAST.
    QVERIFY(db->conn().scalar(QStringLiteral("SELECT Year(CASE WHEN 1 = 0 THEN D END) FROM F")).isNull());
    QVERIFY(db->conn().scalar(QStringLiteral("SELECT Round(Z, 2) FROM F")).isNull());
}

void TestJetFunctions::postgresInstalledOnce()
{
    auto db = TestDb::create(Engine::Postgres);
    if (!db) return;
    Connection &c = db->conn();
    // The cast gives both sides the same type, which QCOMPARE requires.
    QCOMPARE(c.scalar(QStringLiteral("SELECT public.kovra_jet_version()")).toInt(), qlonglong(jet::postgresVersion()));
    // A second connection finds them and changes nothing.
    const Value before = c.scalar(QStringLiteral("SELECT xmin::text FROM pg_catalog.pg_proc WHERE proname = 'kovra_jet_version'"));
    Connection other;
    // Postgres keeps in xmin the transaction that wrote a row version. Creating or replacing the
    // function during this open would write a new pg_proc row, so an unchanged xmin shows that it
    // was not reinstalled.
    other.open(db->connectionText());
    const Value after = c.scalar(QStringLiteral("SELECT xmin::text FROM pg_catalog.pg_proc WHERE proname = 'kovra_jet_version'"));
    QCOMPARE(after.toString(), before.toString());
}

// Rounding runs on every amount of a month's bulk statements: the server must
// take it into the statement as an expression, not call a function per value
// (a called SQL function cost about 5 µs an amount).
void TestJetFunctions::postgresRoundIsInlined()
{
    auto db = TestDb::create(Engine::Postgres);
    if (!db) return;
    Connection &c = db->conn();
    c.execute(QStringLiteral("CREATE TABLE R (N NUMERIC(19,4))"));
    // The values cover a tie going down (1.005 to 1.00), a tie going up (1.015 to 1.02), a
    // negative tie at whole numbers, and Null.
    c.execute(QStringLiteral("INSERT INTO R VALUES (1.005), (1.015), (-2.5), (NULL)"));
    // EXPLAIN cannot be prepared: the driver's plain statement reads the plan.
    QSqlQuery q(c.database());
    // VERBOSE is essential: it makes the plan list its output expressions. Without it a remaining
    // function call in the select list would not be printed, and the check below would pass for
    // the wrong reason.
    QVERIFY(q.exec(QStringLiteral("EXPLAIN (VERBOSE, COSTS OFF) SELECT Round(N, 2), Round(N) FROM R")));
    QString plan;
    while (q.next())
        plan += q.value(0).toString() + QLatin1Char('\n');
    // An inlined function leaves only its body in the plan, so finding its name means it is still
    // called per value. The plan is printed on failure.
    QVERIFY2(!plan.contains(QLatin1String("kovra_round_even"), Qt::CaseInsensitive), qPrintable(plan));
    // The inlined form must also give the right answers. The explicit order fixes the sequence
    // that the expected list depends on, with the Null row last.
    auto r = c.query(QStringLiteral("SELECT Round(N, 2) AS A, Round(N) AS B FROM R ORDER BY N NULLS LAST"));
    QStringList got;
    for (; !r->eof(); r->moveNext())
        got << r->value("A").toString() + QLatin1Char('/') + r->value("B").toString();
    // Each entry is two decimals, a slash, then whole: -2.5 stays -2.5 and becomes -2, while Null
    // reads as empty text on both sides and leaves just the slash.
    QCOMPARE(got, QStringList({"-2.5/-2", "1/1", "1.02/1", "/"}));
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc include that follows
// is required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestJetFunctions)
#include "tst_jetfunctions.moc"
