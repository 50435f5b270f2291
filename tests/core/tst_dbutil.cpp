// Database utility routines: literals and conversions, field-type tests, and
// the probes, find, next code and parameter routines on both engines.
#include "core/CoreState.h"
#include "core/DbUtil.h"
#include "core/Dialogs.h"
#include "platform/paths/Paths.h"
#include "TestDb.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kovra::core;
using kovra::Money;
using kovra::Value;
using kovra::test::Engine;
using kovra::test::TestDb;

namespace {
// The payroll connection of the core state, opened on the test database.
void openPayroll(TestDb &db)
{
    // The core state gets a connection of its own to the same database, so a test can close it and
    // still work through the one in TestDb.
    state().plateConn = std::make_unique<kovra::db::Connection>();
    state().plateConn->open(db.connectionText());
    // The kind must match the engine, because routines such as PostojiProcedura() go by it: 1 for
    // SQLite, 3 for the server.
    state().VrstaBaze = db.engine() == Engine::Sqlite ? 1 : 3;
}
// Shorthand for amounts in the data tables. The text must be a valid number with a decimal point,
// since the parse result is dereferenced at once.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text), QLocale::c()); }
} // namespace

// Most routines are tested through a data function and a test function of the same name. Those
// that touch a database run on both engines, and each row creates its own database, so no rows or
// tables carry over between tests.
class TestDbUtil : public QObject {
    Q_OBJECT
    QTemporaryDir m_program;

private Q_SLOTS:
    // Set once for the whole run; the temporary folder lives as long as the test object.
    void initTestCase() { kovra::paths::setProgramFolderOverride(m_program.path()); }
    // Clears the connection and the database kind left by the previous test. probes() relies on
    // this when it first asks without a payroll connection.
    void init()
    {
        resetState();
        DialogScript::start();
    }

    // ------------------------------------------------------------ literals

    void datumSql_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<bool>("endOfDay");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        // The time of 14:30 appears in none of the expected literals: it is dropped, or replaced
        // by 23:59:59 for the end of the day.
        const Value d(QDateTime(QDate(2024, 1, 31), QTime(14, 30)));
        QTest::newRow("embedded") << d << false << 1 << "'2024-01-31'";
        // Kind 0 falls back to state().VrstaBaze, which the test sets to 1.
        QTest::newRow("kind 0 is the state's kind (embedded)") << d << false << 0 << "'2024-01-31'";
        QTest::newRow("embedded end of day") << d << true << 1 << "'2024-01-31 23:59:59'";
        QTest::newRow("odbc") << d << false << 2 << "{d '2024-01-31'}";
        // The ODBC date literal has no time part, so the end of the day gives the same text.
        QTest::newRow("odbc end of day") << d << true << 2 << "{d '2024-01-31'}";
        QTest::newRow("server") << d << false << 3 << "TIMESTAMP '2024-01-31 00:00:00'";
        QTest::newRow("server end of day") << d << true << 3 << "TIMESTAMP '2024-01-31 23:59:59'";
        // An unknown kind gives an empty string, not NULL, so the caller can't count on a usable
        // literal.
        QTest::newRow("other kind") << d << false << 5 << "";
        QTest::newRow("date text") << Value(QStringLiteral("31.1.2024")) << false << 1 << "'2024-01-31'";
        QTest::newRow("iso text") << Value(QStringLiteral("2024-01-31")) << false << 3 << "TIMESTAMP '2024-01-31 00:00:00'";
        QTest::newRow("not a date") << Value(QStringLiteral("abc")) << false << 1 << "NULL";
        // A plain number is not read as a day count.
        QTest::newRow("number is no date") << Value(45000) << false << 1 << "NULL";
        QTest::newRow("null") << Value::null() << false << 1 << "NULL";
        QTest::newRow("empty") << Value() << false << 1 << "NULL";
        // A zero time is recognised separately from a value that is no date. Its result is spelled
        // Null, and the comparison is exact, so the two spellings must stay apart.
        QTest::newRow("zero time text") << Value(QStringLiteral("00:00:00")) << false << 1 << "Null";
        QTest::newRow("zero time short text") << Value(QStringLiteral("0:00:00")) << false << 3 << "Null";
        // Midnight of 30 December 1899 is day zero of OLE dates, so it stands for no date, like
        // the zero time texts.
        QTest::newRow("zero date value") << Value(QDateTime(QDate(1899, 12, 30), QTime(0, 0))) << false << 1 << "Null";
        // The year is padded to four digits, 999 to 0999, to keep the ISO form.
        QTest::newRow("early year four digits") << Value(QDate(999, 5, 6)) << false << 1 << "'0999-05-06'";
    }
    void datumSql()
    {
        QFETCH(Value, value);
        QFETCH(bool, endOfDay);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        state().VrstaBaze = 1;
        QCOMPARE(DatumSQL(value, endOfDay, kind), expected);
    }

    // The literal is valid SQL of the engine and compares with stored dates.
    void datumSqlInEngine_data() { kovra::test::addEngineRows(); }
    // Compares the literals with stored values, which shows that the engine reads them as dates
    // and not merely as text.
    void datumSqlInEngine()
    {
        QFETCH(Engine, engine);
        auto db = TestDb::create(engine);
        // When no database could be made for the engine, the row ends here without further checks.
        if (!db) return;
        auto &c = db->conn();
        c.execute(QStringLiteral("CREATE TABLE t (id INTEGER, d TIMESTAMP)"));
        // The three rows are midnight of 31 January, 14:30 on that day and midnight of 1 February,
        // so each bound below has a value on either side of it.
        c.execute(QStringLiteral("INSERT INTO t (id, d) VALUES (?, ?)"), {Value(1), Value(QDate(2024, 1, 31))});
        c.execute(QStringLiteral("INSERT INTO t (id, d) VALUES (?, ?)"), {Value(2), Value(QDateTime(QDate(2024, 1, 31), QTime(14, 30)))});
        c.execute(QStringLiteral("INSERT INTO t (id, d) VALUES (?, ?)"), {Value(3), Value(QDate(2024, 2, 1))});
        const int kind = engine == Engine::Sqlite ? 1 : 3;
        const Value day(QDate(2024, 1, 31));
        auto count = [&](const QString &where) {
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM t WHERE ") + where).toInt();
        };
        // Only the midnight row equals the plain literal; the one at 14:30 does not.
        QCOMPARE(count(QStringLiteral("d = ") + DatumSQL(day, false, kind)), 1LL);
        // The end-of-day literal as upper bound takes in 14:30 and leaves out 1 February, hence 2.
        // Without it the range would find only the midnight row.
        QCOMPARE(count(QStringLiteral("d >= ") + DatumSQL(day, false, kind) + QStringLiteral(" AND d <= ") + DatumSQL(day, true, kind)), 2LL);
        // A strict upper bound on the next day finds the same two rows.
        QCOMPARE(count(QStringLiteral("d < ") + DatumSQL(Value(QDate(2024, 2, 1)), false, kind)), 2LL);
    }

    void brojSql_data()
    {
        QTest::addColumn<Money>("amount");
        QTest::addColumn<QString>("expected");
        // Zero is written as a bare 0, while the other amounts have exactly four decimals, a point
        // and no grouping.
        QTest::newRow("zero") << Money() << "0";
        QTest::newRow("1234.5") << m("1234.5") << "1234.5000";
        QTest::newRow("negative") << m("-0.25") << "-0.2500";
        QTest::newRow("four decimals") << m("0.0001") << "0.0001";
        QTest::newRow("large, no grouping") << m("1234567.891") << "1234567.8910";
    }
    void brojSql()
    {
        QFETCH(Money, amount);
        QFETCH(QString, expected);
        // Whatever the regional separator is.
        const QLocale saved = Money::defaultLocale();
        // This locale writes a decimal comma. In an SQL list 1234,5000 would read as two values,
        // so the result must be the same here as under the C locale below.
        Money::setDefaultLocale(QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Montenegro));
        QCOMPARE(BrojSQL(amount), expected);
        Money::setDefaultLocale(QLocale::c());
        QCOMPARE(BrojSQL(amount), expected);
        // The default locale is shared by the whole process and has to be restored for the tests
        // that follow.
        Money::setDefaultLocale(saved);
    }

    void uIznos_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<Money>("expected");
        // A half goes to the even neighbour: 12,345 gives 12.34 because 4 is even, while 12,355 in
        // the next row gives 12.36 because 5 is odd.
        QTest::newRow("comma text halves to even") << Value(QStringLiteral("12,345")) << 2 << m("12.34");
        QTest::newRow("comma text up") << Value(QStringLiteral("12,355")) << 2 << m("12.36");
        QTest::newRow("decimals 0 means 2") << Value(QStringLiteral("1,005")) << 0 << m("1.00");
        QTest::newRow("three decimals") << Value(QStringLiteral("1,2345")) << 3 << m("1.234");
        // A Money value is rounded by the same rule: 1.235 lies between 1.23 and 1.24, and 4 is
        // the even digit.
        QTest::newRow("money value") << Value(m("1.235")) << 2 << m("1.24");
        QTest::newRow("double value") << Value(2.5) << 2 << m("2.5");
        QTest::newRow("integer") << Value(7) << 2 << m("7");
        // The sign does not change the rule: -0,125 goes to -0.12, not to -0.13.
        QTest::newRow("negative half") << Value(QStringLiteral("-0,125")) << 2 << m("-0.12");
        // From here on the input has no usable amount. Text, null, empty, too large a number and a
        // date all give zero, so a caller can't tell these from a real zero.
        QTest::newRow("non-numeric") << Value(QStringLiteral("abc")) << 2 << Money();
        QTest::newRow("null") << Value::null() << 2 << Money();
        QTest::newRow("empty value") << Value() << 2 << Money();
        QTest::newRow("empty text") << Value(QString()) << 2 << Money();
        QTest::newRow("overflow") << Value(QStringLiteral("1e30")) << 2 << Money();
        QTest::newRow("date") << Value(QDate(2024, 1, 1)) << 2 << Money();
    }
    void uIznos()
    {
        QFETCH(Value, value);
        QFETCH(int, decimals);
        QFETCH(Money, expected);
        const QLocale saved = Money::defaultLocale();
        // The texts in the table use a decimal comma, so the locale must be one that reads it so.
        Money::setDefaultLocale(QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Montenegro));
        QCOMPARE(UIznos(value, decimals), expected);
        Money::setDefaultLocale(saved);
    }

    void formatDatuma_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        const QDate d(2024, 1, 31);
        // Input without a date gives an empty string, unlike DatumSQL(), which gives NULL for SQL.
        QTest::newRow("null") << Value::null() << "" << "";
        QTest::newRow("empty text") << Value(QString()) << "" << "";
        QTest::newRow("12:00:00 AM") << Value(QStringLiteral("12:00:00 AM")) << "" << "";
        QTest::newRow("not a date") << Value(QStringLiteral("abc")) << "" << "";
        QTest::newRow("number") << Value(5) << "" << "";
        // Here mm means the month. In Qt's own date and time patterns mm means minutes, which for
        // 10:00 would give 31.00.2024.
        QTest::newRow("pattern") << Value(QDateTime(d, QTime(10, 0))) << "dd.mm.yyyy" << "31.01.2024";
        QTest::newRow("pattern short") << Value(d) << "d.m.yy" << "31.1.24";
        // With no pattern the short date of the default locale is used, so the expected text is
        // computed from that locale and holds on any machine.
        QTest::newRow("short date") << Value(d) << "" << QLocale().toString(d, QLocale::ShortFormat);
    }
    void formatDatuma()
    {
        QFETCH(Value, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(FormatDatuma(value, format), expected);
    }

    // Checks each type number from -1 to 300 against the three lists. A number in none of them
    // must be refused by all three functions, so adding a type to one function means adding it to
    // its list here.
    void fieldTypes()
    {
        const QList<int> numbers{2, 3, 4, 5, 6, 10, 11, 14, 16, 17, 18, 19, 20, 21, 64, 72, 128, 131, 136, 139, 204, 205};
        const QList<int> texts{129, 130, 200, 202};
        const QList<int> dates{7, 133, 135};
        for (int t = -1; t <= 300; ++t) {
            QCOMPARE(JeBrojcaniTip(t), numbers.contains(t));
            QCOMPARE(JeTekstualniTip(t), texts.contains(t));
            QCOMPARE(JeDatumskiTip(t), dates.contains(t));
        }
        // Long texts and time-only fields belong to none.
        for (int t : {201, 203, 134})
            QVERIFY(!JeBrojcaniTip(t) && !JeTekstualniTip(t) && !JeDatumskiTip(t));
    }

    // ------------------------------------------------------------ probes

    void probes_data() { kovra::test::addEngineRows(); }
    // The order of the steps counts: the probes are asked before there is a connection, with an
    // open one, and after it is closed.
    void probes()
    {
        QFETCH(Engine, engine);
        auto db = TestDb::create(engine);
        if (!db) return;
        // The name is in capitals here and in other cases below. The server folds unquoted names
        // to small letters and SQLite keeps them as written, so the probes must ignore case on
        // both.
        db->conn().execute(QStringLiteral("CREATE TABLE RADNIK (Radnik VARCHAR(4), Neto DOUBLE PRECISION)"));
        db->conn().execute(QStringLiteral("CREATE VIEW vRadnici AS SELECT Radnik FROM RADNIK"));

        QVERIFY(!PostojiTabela(QStringLiteral("Radnik")));   // no payroll connection yet
        QVERIFY(!PostojiPogled(QStringLiteral("vRadnici")));
        openPayroll(*db);
        QVERIFY(PostojiTabela(QStringLiteral("Radnik")));
        // An explicit connection can be passed instead of the payroll one.
        QVERIFY(PostojiTabela(QStringLiteral("radnik"), &db->conn()));
        QVERIFY(PostojiTabela(QStringLiteral("VRADNICI")));   // a view counts as well
        QVERIFY(!PostojiTabela(QStringLiteral("Nema")));
        // A quote in the name must be taken as part of the name: nothing is found, and the next
        // line shows that the table is still there.
        QVERIFY(!PostojiTabela(QStringLiteral("Radnik'; DROP TABLE RADNIK; --")));
        QVERIFY(PostojiTabela(QStringLiteral("Radnik")));
        QVERIFY(PostojiPogled(QStringLiteral("vradnici")));
        // The reverse does not hold: a table is not reported as a view.
        QVERIFY(!PostojiPogled(QStringLiteral("Radnik")));

        // The condition returns no rows, but the recordset still has its fields, which is all
        // PostojiPolje() needs.
        auto rs = state().plateConn->query(QStringLiteral("SELECT * FROM Radnik WHERE 1 = 0"));
        QVERIFY(PostojiPolje(rs, QStringLiteral("neto")));
        QVERIFY(PostojiPolje(rs, QStringLiteral("RADNIK")));
        QVERIFY(!PostojiPolje(rs, QStringLiteral("Bruto")));
        rs->close();
        QVERIFY(!PostojiPolje(rs, QStringLiteral("neto")));   // closed: false, no throw
        // A null recordset also answers false.
        QVERIFY(!PostojiPolje(kovra::db::RecordsetPtr(), QStringLiteral("neto")));

        // Procedures exist only on the server kind.
        if (engine == Engine::Postgres) {
            // An unquoted name is stored in small letters by the server, and the probe below finds
            // it by that form.
            db->conn().execute(QStringLiteral("CREATE FUNCTION PopuniIOPPD1(x integer) RETURNS integer AS 'SELECT x' LANGUAGE sql"));
            QVERIFY(PostojiProcedura(QStringLiteral("popuniioppd1")));
            QVERIFY(!PostojiProcedura(QStringLiteral("Nema")));
        } else {
            QVERIFY(!PostojiProcedura(QStringLiteral("PopuniIOPPD1")));
        }
        // On the server engine the function still exists and the connection is open, so a false
        // answer here comes from the kind alone.
        state().VrstaBaze = 1;
        QVERIFY(!PostojiProcedura(QStringLiteral("popuniioppd1")));   // not the server kind: false at once

        // A closed connection answers false without a query.
        state().plateConn->close();
        QVERIFY(!PostojiTabela(QStringLiteral("Radnik")));
        QVERIFY(!PostojiPogled(QStringLiteral("vRadnici")));
        state().VrstaBaze = 3;
        // With the server kind and a closed connection this probe throws, while the table and view
        // probes above answer false. Callers have to be ready for both.
        QVERIFY_THROWS_EXCEPTION(kovra::Error, PostojiProcedura(QStringLiteral("x")));   // reaches the caller
    }

    // ------------------------------------------------------------ find

    void nadjiURs_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("startId");
        QTest::addColumn<int>("expectedId");
        // The last two numbers are the row the cursor starts on and the row it must end on.
        // Searching Pet from row 4 ends on row 2, though Petković in row 4 matches as well: the
        // search takes the first match from the top, not the next one from the cursor.
        const struct { const char *name; const char *field; const char *text; int start; int expected; } rows[] = {
            {"text prefix", "Prezime", "Pet", 4, 2},
            {"text prefix any case", "Prezime", "pEt", 4, 2},
            {"text with quote", "Prezime", "O'B", 1, 3},
            {"text no match stays", "Prezime", "Zz", 4, 4},
            {"date", "Datum", "15.3.2024", 1, 3},
            {"date iso", "Datum", "2024-03-15", 1, 3},
            {"not a date does not move", "Datum", "nije datum", 4, 4},
            {"number with comma", "Iznos", "12,5", 1, 2},
            {"number no match stays", "Iznos", "99", 3, 3},
            {"not a number does not move", "Iznos", "1' OR 1=1", 3, 3},
            {"unknown field", "Nema", "x", 2, 2},
        };
        // Every case is repeated for each engine, with the engine as the first column.
        for (Engine e : kovra::test::engines())
            for (const auto &r : rows)
                kovra::test::newEngineRow(r.name, e) << QString::fromLatin1(r.field) << QString::fromLatin1(r.text) << r.start << r.expected;
    }
    void nadjiURs()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, startId);
        QFETCH(int, expectedId);
        auto db = TestDb::create(engine);
        if (!db) return;
        auto &c = db->conn();
        c.execute(QStringLiteral("CREATE TABLE t (id INTEGER, Prezime VARCHAR(30), Datum TIMESTAMP, Iznos DOUBLE PRECISION)"));
        // Row 4 has no date and no amount, so the searches in those fields meet nulls too.
        const QList<QList<Value>> data{
            {1, QStringLiteral("Abramović"), QDate(2024, 1, 2), 1.0},
            {2, QStringLiteral("Petrović"), QDate(2024, 2, 3), 12.5},
            {3, QStringLiteral("O'Brien"), QDate(2024, 3, 15), 7.0},
            {4, QStringLiteral("Petković"), Value::null(), Value::null()},
        };
        for (const auto &r : data)
            c.execute(QStringLiteral("INSERT INTO t (id, Prezime, Datum, Iznos) VALUES (?, ?, ?, ?)"), r);
        // The order by id makes the first match the same on both engines.
        auto rs = c.query(QStringLiteral("SELECT id, Prezime, Datum, Iznos FROM t ORDER BY id"));
        rs->moveFirst();
        // Puts the cursor on the starting row. The loop has no check for the end, so startId must
        // be one of the ids 1 to 4.
        while (rs->value(QStringLiteral("id")).toInt() != startId)
            rs->moveNext();
        NadjiURs(field, *rs, text);
        // Even a search that finds nothing has to leave the cursor on a row, so the form showing
        // it keeps a current record.
        QVERIFY(!rs->eof());
        QCOMPARE(rs->value(QStringLiteral("id")).toInt(), (long long)expectedId);
    }

    void nadjiURsEmptySet()
    {
        auto db = TestDb::create(Engine::Sqlite);
        db->conn().execute(QStringLiteral("CREATE TABLE t (Prezime VARCHAR(30))"));
        auto rs = db->conn().query(QStringLiteral("SELECT Prezime FROM t"));
        NadjiURs(QStringLiteral("Prezime"), *rs, QStringLiteral("x"));   // nothing to find, nothing thrown
        QVERIFY(rs->eof());
    }

    // ------------------------------------------------------------ next code

    void sledecaSifra_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("column");   // column type
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("expected");
        for (Engine e : kovra::test::engines()) {
            QStringList to41;
            // Pads each number to four characters with zeros, 0001 to 0041.
            for (int i = 1; i <= 41; ++i) to41 << QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
            kovra::test::newEngineRow("0001 to 0041", e) << "VARCHAR(4)" << to41 << "0042";
            // The result is as wide as the largest code found, not as the column: 9 has one
            // character, so 10 is not padded to 0010.
            kovra::test::newEngineRow("9 gives 10", e) << "VARCHAR(4)" << QStringList{"9"} << "10";
            // A code of all nines grows by one character instead of being cut or starting again.
            kovra::test::newEngineRow("9999 gives 10000", e) << "VARCHAR(6)" << QStringList{"9999"} << "10000";
            // As text 9 sorts after 10, so 9 is the largest code and the answer is 9 + 1.
            kovra::test::newEngineRow("max compared as text", e) << "VARCHAR(4)" << QStringList{"10", "9"} << "10";
            // Only the digits before the first letter count: 12ab gives 12, then 13, padded to the
            // four characters of 12ab.
            kovra::test::newEngineRow("leading digits only", e) << "VARCHAR(6)" << QStringList{"12ab"} << "0013";
            // With no code to copy the width from, the declared length of the column decides: four
            // characters give 0001.
            kovra::test::newEngineRow("empty table, 4-character code", e) << "VARCHAR(4)" << QStringList{} << "0001";
            kovra::test::newEngineRow("empty table, number code", e) << "INTEGER" << QStringList{} << "1";
            // In a number column the largest value is found by number, so 41 comes before 7 and no
            // zeros are added.
            kovra::test::newEngineRow("number code", e) << "INTEGER" << QStringList{"41", "7"} << "42";
        }
    }
    void sledecaSifra()
    {
        QFETCH(Engine, engine);
        QFETCH(QString, column);
        QFETCH(QStringList, codes);
        QFETCH(QString, expected);
        auto db = TestDb::create(engine);
        if (!db) return;
        db->conn().execute(QStringLiteral("CREATE TABLE Radnik (Radnik %1, Ime VARCHAR(20))").arg(column));
        // The bound value follows the column type: a number for INTEGER, text otherwise.
        for (const QString &code : codes)
            db->conn().execute(QStringLiteral("INSERT INTO Radnik (Radnik) VALUES (?)"),
                               {column == QLatin1String("INTEGER") ? Value(code.toInt()) : Value(code)});
        openPayroll(*db);
        // Both names are given in another case than the one used to create the table.
        QCOMPARE(SledecaSifra(QStringLiteral("radnik"), QStringLiteral("RADNIK")), expected);
    }

    // The names can't be bound as parameters in SQL, so a name that does not exist in the database
    // has to be refused with an exception. Each of the two arguments is tried in turn.
    void sledecaSifraRefusesUnknownNames()
    {
        auto db = TestDb::create(Engine::Sqlite);
        db->conn().execute(QStringLiteral("CREATE TABLE Radnik (Radnik VARCHAR(4))"));
        openPayroll(*db);
        QVERIFY_THROWS_EXCEPTION(kovra::Error, SledecaSifra(QStringLiteral("Radnik"), QStringLiteral("Radnik; DROP TABLE Radnik")));
        QVERIFY_THROWS_EXCEPTION(kovra::Error, SledecaSifra(QStringLiteral("Max(1)) FROM Radnik --"), QStringLiteral("Radnik")));
        // Neither attempt may have dropped the table.
        QVERIFY(PostojiTabela(QStringLiteral("Radnik")));
        // Takes the payroll connection away. Without one the routine must throw, rather than
        // answer as if the table were empty.
        resetState();
        QVERIFY_THROWS_EXCEPTION(kovra::Error, SledecaSifra(QStringLiteral("Radnik"), QStringLiteral("Radnik")));
    }

    // ------------------------------------------------------------ parameters

    void paramAdd_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Value>("value");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        // False means that the value does not fit the type: nothing is added to the command and an
        // error box is shown.
        QTest::addColumn<bool>("appended");
        QTest::addColumn<Value>("bound");
        QTest::newRow("202 cut to size") << 202 << Value(QStringLiteral("ABCDE")) << "p" << 3 << true << Value(QStringLiteral("ABC"));
        // Type 202 turns empty or null into a single blank, while types 200 and 3 below turn empty
        // text into null.
        QTest::newRow("202 empty becomes blank") << 202 << Value(QString()) << "" << 0 << true << Value(QStringLiteral(" "));
        QTest::newRow("202 null becomes blank") << 202 << Value::null() << "" << 10 << true << Value(QStringLiteral(" "));
        QTest::newRow("200 empty becomes null") << 200 << Value(QString()) << "" << 0 << true << Value::null();
        QTest::newRow("3 empty becomes null") << 3 << Value(QString()) << "" << 0 << true << Value::null();
        QTest::newRow("3 number") << 3 << Value(42) << "" << 0 << true << Value(42);
        QTest::newRow("6 money") << 6 << Value(m("12.34")) << "" << 0 << true << Value(m("12.34"));
        // A value not given at all is bound as null even for type 202, unlike an explicit null,
        // which becomes a blank.
        QTest::newRow("no value given") << 202 << Value() << "x" << 0 << true << Value::null();
        QTest::newRow("short text not cut") << 202 << Value(QStringLiteral("AB")) << "" << 3 << true << Value(QStringLiteral("AB"));
        // Text that is not a number is refused, not bound as null, so a wrong value can't reach
        // the table unnoticed.
        QTest::newRow("3 with text is refused") << 3 << Value(QStringLiteral("abc")) << "" << 0 << false << Value();
        QTest::newRow("7 with non-date is refused") << 7 << Value(QStringLiteral("abc")) << "" << 0 << false << Value();
        QTest::newRow("7 date") << 7 << Value(QDate(2024, 1, 31)) << "" << 0 << true << Value(QDate(2024, 1, 31));
    }
    void paramAdd()
    {
        QFETCH(int, type);
        QFETCH(Value, value);
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(bool, appended);
        QFETCH(Value, bound);
        kovra::db::Command cmd;
        // An answer is queued only where a box is expected, and before the call, because the box
        // opens inside ParamAdd().
        if (!appended) DialogScript::answer(1);
        ParamAdd(cmd, type, value, name, size);
        QCOMPARE(cmd.parameters().size(), appended ? 1 : 0);
        if (appended) {
            const kovra::db::Parameter &p = cmd.parameters().at(0);
            QCOMPARE(p.type, type);
            QCOMPARE(p.name, name);
            QCOMPARE(p.direction, 1);
            QCOMPARE(p.size, size);
            // The kinds are compared as well as the values, so the text 42 would not pass for the
            // number 42.
            QCOMPARE(p.value.kind(), bound.kind());
            // Two nulls are accepted through isNull(), so the check does not depend on how ==
            // treats them.
            QVERIFY(p.value == bound || (p.value.isNull() && bound.isNull()));
            QCOMPARE(DialogScript::records().size(), 0);
        } else {
            // The box must name the routine and the kind of mistake, since the refused parameter
            // leaves no other trace in the command.
            const DialogRecord r = DialogScript::last();
            QCOMPARE(r.title, QStringLiteral("Izvestaj o gresci"));
            QVERIFY(r.prompt.contains(QStringLiteral("<ParamAdd>")));
            QVERIFY(r.prompt.contains(QStringLiteral("Neispravan parametar prosledjen komandi ")));
        }
    }

    void paramsBindInEngine_data() { kovra::test::addEngineRows(); }
    // Runs a command with real parameters, to show that the cut text and the null made by
    // ParamAdd() are accepted by each engine.
    void paramsBindInEngine()
    {
        QFETCH(Engine, engine);
        auto db = TestDb::create(engine);
        if (!db) return;
        db->conn().execute(QStringLiteral("CREATE TABLE t (Naziv VARCHAR(3), Broj INTEGER)"));
        // The question marks are filled by position, so the calls of ParamAdd() must follow the
        // order of the columns.
        kovra::db::Command cmd(&db->conn(), QStringLiteral("INSERT INTO t (Naziv, Broj) VALUES (?, ?)"));
        // Cut to three characters, O'Reilly becomes O'R, which just fits VARCHAR(3). The server
        // would refuse the longer text, and the quote needs no doubling in a bound value.
        ParamAdd(cmd, 202, Value(QStringLiteral("O'Reilly")), QStringLiteral("n"), 3);
        ParamAdd(cmd, 3, Value(QString()), QStringLiteral("b"));
        cmd.execute();
        QCOMPARE(db->conn().scalar(QStringLiteral("SELECT Naziv FROM t")).toString(), QStringLiteral("O'R"));
        QVERIFY(db->conn().scalar(QStringLiteral("SELECT Broj FROM t")).isNull());
        ParamObrisiSve(cmd);
        QCOMPARE(cmd.parameters().size(), 0);
        ParamObrisiSve(cmd);   // nothing to remove
    }

    // ------------------------------------------------------------ closing

    void zatvoriRs_data() { kovra::test::addEngineRows(); }
    // Closing a recordset must discard an unsaved change, and both closing routines must leave the
    // caller's pointer empty.
    void zatvoriRs()
    {
        QFETCH(Engine, engine);
        auto db = TestDb::create(engine);
        if (!db) return;
        auto &c = db->conn();
        c.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, Naziv VARCHAR(20))"));
        c.execute(QStringLiteral("INSERT INTO t (id, Naziv) VALUES (1, 'staro')"));

        kovra::db::RecordsetPtr none;
        ZatvoriRs(none);   // nothing held: nothing happens
        QVERIFY(!none);

        // The two lock types keep changes in different ways, so a pending edit is tried with each.
        for (auto lock : {kovra::db::LockType::Optimistic, kovra::db::LockType::BatchOptimistic}) {
            auto rs = kovra::db::Recordset::create();
            rs->open(QStringLiteral("SELECT id, Naziv FROM t"), &c, lock);
            rs->moveFirst();
            rs->setValue(QStringLiteral("Naziv"), Value(QStringLiteral("novo")));
            // Confirms that a change is really waiting; without one the check of the stored value
            // would prove nothing.
            QVERIFY(rs->editMode() != kovra::db::EditMode::None);
            // A second pointer keeps the recordset alive after rs is emptied, so that it can be
            // asked whether it was closed.
            kovra::db::RecordsetPtr keep = rs;
            ZatvoriRs(rs);
            QVERIFY(!rs);
            QVERIFY(!keep->isOpen());
            // Read back from the table: the change to novo was dropped, not saved on closing.
            QCOMPARE(c.scalar(QStringLiteral("SELECT Naziv FROM t")).toString(), QStringLiteral("staro"));
        }

        std::unique_ptr<kovra::db::Connection> conn = std::make_unique<kovra::db::Connection>();
        conn->open(db->connectionText());
        ZatvoriKonekciju(conn);
        QVERIFY(!conn);
        // A connection that was never opened must be handled like an open one: no exception, and
        // an empty pointer afterwards.
        std::unique_ptr<kovra::db::Connection> closed = std::make_unique<kovra::db::Connection>();
        ZatvoriKonekciju(closed);
        QVERIFY(!closed);
    }
};

QTEST_MAIN(TestDbUtil)
#include "tst_dbutil.moc"
