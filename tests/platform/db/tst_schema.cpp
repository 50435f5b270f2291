// The generic schema registry, the DDL it writes for each engine, and the
// SQL text rules that differ between the engines.

#include "TestDb.h"
#include "platform/db/Catalog.h"
#include "platform/db/Command.h"
#include "platform/db/Schema.h"
#include "platform/db/Sql.h"

#include "platform/db/ClerkText.h"
#include <QtTest>

using namespace kovra;
using namespace kovra::db;
using kovra::test::Engine;
using kovra::test::TestDb;

// Checks the schema code at two levels. Some tests compare metadata or generated text in memory,
// while others open an engine through TestDb, run the generated SQL on it and read the results
// back. The two table definitions built by the helpers are linked by a foreign key, so the parent
// must be created and filled before the child. initTestCase() puts both in the global registry
// before the tests run, and the slots ending in _data supply the rows that the tests fetch. The
// metatype declarations let ColType and Kind travel in those rows.
Q_DECLARE_METATYPE(kovra::db::ColType)
Q_DECLARE_METATYPE(kovra::db::Kind)

namespace {

// Only the name and type are required. An omitted default stays an empty Value, which means that
// none is declared; adoTypes() depends on this to see the default that comes from the type alone.
ColumnDef col(const char *name, ColType t, int size = 0, bool nullable = true, Value def = {})
{
    ColumnDef c;
    c.name = QString::fromUtf8(name);
    c.type = t;
    c.size = size;
    c.nullable = nullable;
    c.defaultValue = def;
    return c;
}

// Broj is the required key that childTable() points to. Do and User are both names that
// sql::name() puts in quotes, so creating this table also tests quoting in the DDL, and SQL
// written by hand must pass these two through sql::name().
TableDef parentTable()
{
    TableDef t;
    t.name = QStringLiteral("ProbaGlava");
    t.columns = {col("Broj", ColType::Int32, 0, false), col("Do", ColType::Date), col("User", ColType::Text, 20)};
    t.primaryKey = {QStringLiteral("Broj")};
    return t;
}

// Uses the same fourteen column types that adoTypes_data() lists, so ddlCreates() makes an engine
// accept each of them. A type added there belongs here too. The default O'Neil contains a quote,
// which the DDL must escape to keep the statement whole.
TableDef childTable()
{
    TableDef t;
    t.name = QStringLiteral("ProbaStavka");
    t.columns = {
        col("StavkaID", ColType::AutoId),
        col("Broj", ColType::Int32, 0, false),
        col("Radnik", ColType::Code, 4, false),
        col("Neto", ColType::Money, 0, true, Value(Money())),
        col("Stopa", ColType::Rate),
        col("Sati", ColType::Hours),
        col("Dani", ColType::Byte),
        col("Isplata", ColType::Int16, 0, true, Value(1)),
        col("Koef", ColType::Single),
        col("Faktor", ColType::Double),
        col("Opis", ColType::Text, 30, true, Value(QStringLiteral("O'Neil"))),
        col("Napomena", ColType::Memo),
        col("Datum", ColType::Date),
        col("Zakljucen", ColType::Flag, 0, false, Value(false)),
    };
    t.primaryKey = {QStringLiteral("StavkaID")};
    // ddlCreates() depends on this key in both directions: a row with Broj 99 is refused because
    // it has no parent, and deleting parent 1 takes its rows with it.
    t.foreignKeys = {{{QStringLiteral("Broj")}, QStringLiteral("ProbaGlava"), {QStringLiteral("Broj")}, true}};
    // Uniqueness covers the pair, not Radnik alone: under Broj 1, codes 0001 and 0002 can stand
    // side by side, but a second 0001 is refused.
    t.indexes = {{QStringLiteral("ProbaStavka_Radnik"), {QStringLiteral("Broj"), QStringLiteral("Radnik")}, true}};
    return t;
}

} // namespace

// Qt Test runs the slots in the order declared here and calls a slot ending in _data just before
// the test it is named after, once for all its rows.
class TestSchema : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void adoTypes_data();
    void adoTypes();
    void registry();
    void ddlCreates_data() { kovra::test::addEngineRows(); }
    void ddlCreates();
    void addColumnSql_data() { kovra::test::addEngineRows(); }
    void addColumnSql();
    void reservedNames();
    void placeholders();
    void arrayTextReadBackAsData();
    void dateLiterals_data();
    void dateLiterals();
    void forEngine_data();
    void forEngine();
};

void TestSchema::initTestCase()
{
    SchemaRegistry::global().add(parentTable());
    SchemaRegistry::global().add(childTable());
}

// The type number alone does not decide the rest. Money and Rate share 6, yet only Money is
// summable. Byte and Int16 start a new row at 0, while Int32 starts empty.
void TestSchema::adoTypes_data()
{
    QTest::addColumn<ColType>("type");
    QTest::addColumn<int>("ado");
    QTest::addColumn<bool>("summable");
    QTest::addColumn<Value>("defaultValue");
    QTest::newRow("money") << ColType::Money << 6 << true << Value(Money());
    QTest::newRow("rate") << ColType::Rate << 6 << false << Value();
    QTest::newRow("hours") << ColType::Hours << 5 << true << Value();
    QTest::newRow("byte") << ColType::Byte << 17 << false << Value(0);
    QTest::newRow("int16") << ColType::Int16 << 2 << false << Value(0);
    QTest::newRow("int32") << ColType::Int32 << 3 << false << Value();
    QTest::newRow("autoid") << ColType::AutoId << 3 << false << Value();
    QTest::newRow("single") << ColType::Single << 4 << true << Value();
    QTest::newRow("double") << ColType::Double << 5 << true << Value();
    QTest::newRow("text") << ColType::Text << 202 << false << Value();
    QTest::newRow("code") << ColType::Code << 202 << false << Value();
    QTest::newRow("memo") << ColType::Memo << 203 << false << Value();
    QTest::newRow("date") << ColType::Date << 7 << false << Value();
    QTest::newRow("flag") << ColType::Flag << 11 << false << Value();
}

void TestSchema::adoTypes()
{
    QFETCH(ColType, type);
    QFETCH(int, ado);
    QFETCH(bool, summable);
    QFETCH(Value, defaultValue);
    const ColumnDef c = col("X", type);
    QCOMPARE(adoTypeOf(c), ado);
    QCOMPARE(isSummable(c), summable);
    const Value d = newRowDefault(c);
    // The kinds are compared as well as the values, so a zero of the wrong kind fails. The second
    // half of the next check accepts two empty values without relying on how == treats them.
    QCOMPARE(d.kind(), defaultValue.kind());
    QVERIFY(d == defaultValue || (d.isEmpty() && defaultValue.isEmpty()));
    // A declared default wins.
    const ColumnDef withDefault = col("X", type, 0, true, Value(7));
    QCOMPARE(newRowDefault(withDefault).toInt(), 7LL);
}

void TestSchema::registry()
{
    // A registry of its own, because the global one already holds the tables from initTestCase()
    // and the count of two below would not hold there.
    SchemaRegistry reg;
    TableDef a;
    a.name = QStringLiteral("Radnik");
    a.columns = {col("Radnik", ColType::Code, 4), col("RedovanRadSati", ColType::Hours)};
    reg.add(a);
    TableDef b;
    b.name = QStringLiteral("Obracun");
    b.columns = {col("RADNIK", ColType::Code, 4), col("Neto", ColType::Money)};
    reg.add(b);
    QCOMPARE(reg.tables().size(), 2);
    // Lookup ignores case, but the name returned keeps the spelling it was registered with.
    QCOMPARE(reg.table(QStringLiteral("RADNIK"))->name, QStringLiteral("Radnik"));
    QVERIFY(!reg.table(QStringLiteral("Nema")));
    QCOMPARE(reg.canonicalColumn(QStringLiteral("redovanradsati")), QStringLiteral("RedovanRadSati"));
    // The table's own spelling when the table is named, the first one otherwise.
    QCOMPARE(reg.canonicalColumn(QStringLiteral("radnik"), QStringLiteral("obracun")), QStringLiteral("RADNIK"));
    QCOMPARE(reg.canonicalColumn(QStringLiteral("radnik")), QStringLiteral("Radnik"));
    // The named table has no such column, so the search goes on to the others and finds Neto in
    // Obracun. A name found nowhere gives an empty string, as the next line checks, not the input
    // back.
    QCOMPARE(reg.canonicalColumn(QStringLiteral("neto"), QStringLiteral("Radnik")), QStringLiteral("Neto"));
    QVERIFY(reg.canonicalColumn(QStringLiteral("nepoznata")).isEmpty());
    QCOMPARE(reg.table(QStringLiteral("Obracun"))->column(QStringLiteral("NETO"))->name, QStringLiteral("Neto"));
    // Registering a table again replaces it.
    b.columns.append(col("Bruto", ColType::Money));
    reg.add(b);
    QCOMPARE(reg.tables().size(), 2);
    QVERIFY(reg.table(QStringLiteral("obracun"))->column(QStringLiteral("bruto")));
    ViewDef v;
    v.name = QStringLiteral("Pogled");
    v.sql = QStringLiteral("SELECT 1");
    v.sqlServer = QStringLiteral("SELECT 2");
    reg.addView(v);
    // The server gets its own text where the view has one; the embedded engine gets the general
    // text.
    QCOMPARE(reg.view(QStringLiteral("POGLED"))->sqlFor(Kind::Server), QStringLiteral("SELECT 2"));
    QCOMPARE(reg.view(QStringLiteral("pogled"))->sqlFor(Kind::Embedded), QStringLiteral("SELECT 1"));
}

void TestSchema::ddlCreates()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db) return;
    Connection &c = db->conn();
    // The parent comes first because the child's foreign key names it. One definition can give
    // several statements, which are run in the order returned.
    for (const TableDef &t : {parentTable(), childTable()})
        for (const QString &s : SchemaRegistry::createTableSql(t, c.kind()))
            c.execute(s);
    ViewDef v;
    v.name = QStringLiteral("ProbaPogled");
    // Do is a reserved word and would break the statement if left bare; the other names here need
    // no quotes.
    v.sql = QStringLiteral("SELECT g.Broj, g.") + sql::name(QStringLiteral("Do")) +
            QStringLiteral(", s.Neto FROM ProbaGlava g INNER JOIN ProbaStavka s ON s.Broj = g.Broj");
    c.execute(SchemaRegistry::createViewSql(v, c.kind()));

    Catalog cat(c);
    // The names are deliberately cased differently from those created, so the catalog must match
    // without regard to case. The column list two lines down must still come back in declared
    // order and spelling.
    QVERIFY(cat.hasTable(QStringLiteral("probastavka")));
    QVERIFY(cat.hasView(QStringLiteral("PROBAPOGLED")));
    QCOMPARE(cat.columns(QStringLiteral("ProbaGlava")), (QStringList{"Broj", "Do", "User"}));
    QCOMPARE(cat.columns(QStringLiteral("ProbaStavka")).size(), childTable().columns.size());

    // Parent row 1 has to exist before the inserts below, since each child row refers to it.
    c.execute(QStringLiteral("INSERT INTO ProbaGlava (Broj, %1, %2) VALUES (?, ?, ?)")
                  .arg(sql::name(QStringLiteral("Do")), sql::name(QStringLiteral("User"))),
              {Value(1), Value(QDate(2024, 1, 31)), Value(QStringLiteral("ana"))});
    // Names only three columns, leaving the id and the declared defaults to the engine. The
    // inserts that must fail reuse it further down.
    const QString ins = QStringLiteral("INSERT INTO ProbaStavka (Broj, Radnik, Neto) VALUES (?, ?, ?)");
    // The raw amount is larger than 32 bits can hold, so a column or binding that narrows it would
    // show when it is read back.
    c.execute(ins, {Value(1), Value(QStringLiteral("0001")), Value(Money::fromRaw(123456781234LL))});
    c.execute(ins, {Value(1), Value(QStringLiteral("0002")), Value(Money::fromRaw(5))});
    // Generated ids, declared defaults.
    QCOMPARE(c.scalar(QStringLiteral("SELECT MAX(StavkaID) FROM ProbaStavka")).toInt(), 2LL);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Isplata FROM ProbaStavka WHERE Radnik = '0001'")).toInt(), 1LL);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Opis FROM ProbaStavka WHERE Radnik = '0001'")).toString(), QStringLiteral("O'Neil"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT Zakljucen FROM ProbaStavka WHERE Radnik = '0001'")).toInt(), 0LL);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Neto FROM ProbaStavka WHERE Radnik = ?"), {Value("0001")}).toMoney(),
             Money::fromRaw(123456781234LL));
    // Ascending order puts the raw amount 5 ahead of 123456781234, so the one row that the limit
    // lets through must be the second insert.
    QCOMPARE(c.scalar(QStringLiteral("SELECT Neto FROM ProbaPogled WHERE Broj = 1 ORDER BY Neto ") + sql::limit(1)).toMoney(),
             Money::fromRaw(5));
    // Codes compare as plain bytes: digits before letters, upper case before lower.
    c.execute(ins, {Value(1), Value(QStringLiteral("a001")), Value(Money())});
    c.execute(ins, {Value(1), Value(QStringLiteral("B001")), Value(Money())});
    // In byte order 0 is 48, B is 66 and a is 97, so a001 is the largest. A language collation
    // would usually put B001 last and fail here. For the same reason the next code after 0002 is
    // B001.
    QCOMPARE(c.scalar(QStringLiteral("SELECT MAX(Radnik) FROM ProbaStavka")).toString(), QStringLiteral("a001"));
    QCOMPARE(c.scalar(QStringLiteral("SELECT Radnik FROM ProbaStavka WHERE Radnik > '0002' ORDER BY Radnik ") + sql::limit(1))
                 .toString(), QStringLiteral("B001"));
    // The unique index holds.
    bool thrown = false;
    try {
        c.execute(ins, {Value(1), Value(QStringLiteral("0001")), Value(Money())});
    } catch (const DbException &e) {
        thrown = true;
        // The same state is expected whichever engine runs, so callers can test for it without
        // knowing the engine.
        QCOMPARE(e.sqlState(), QStringLiteral("23000"));
        // Said in words, for the two columns together; the engine's own
        // text kept apart for the error log.
        QCOMPARE(e.description(), QStringLiteral("Red s istim vrijednostima već postoji u tabeli: promijenite "
                                                 "vrijednosti koje ga označavaju."));
        QVERIFY(!e.dbError().engineText.isEmpty() && e.dbError().engineText != e.description());
    }
    // Without the flag, an insert that went through would skip the catch block and the test would
    // pass.
    QVERIFY(thrown);
    // A required column left empty is named.
    thrown = false;
    try {
        // Radnik gets an explicit null. Neto is left out too, but it is nullable and has a
        // default, so Radnik is the only column that can be refused.
        c.execute(QStringLiteral("INSERT INTO ProbaStavka (Broj, Radnik) VALUES (?, ?)"), {Value(1), Value::null()});
    } catch (const DbException &e) {
        thrown = true;
        QCOMPARE(e.description(), QStringLiteral("Kolona \"Radnik\" mora biti popunjena: upišite vrijednost u nju."));
        // Engines word this differently, so only the word null is looked for, in either case. The
        // check after it makes sure the program's own sentence is not taken for engine text.
        QVERIFY(e.dbError().engineText.contains(QLatin1String("null"), Qt::CaseInsensitive));
        QVERIFY(!kovra::db::isEngineText(e.description(), c.errors()));
    }
    QVERIFY(thrown);
    // The foreign key holds, and deletes cascade.
    thrown = false;
    try {
        // Code 0009 is not used anywhere else, so the unique index cannot be what refuses this
        // row; only the missing parent 99 can.
        c.execute(ins, {Value(99), Value(QStringLiteral("0009")), Value(Money())});
    } catch (const DbException &) {
        thrown = true;
    }
    QVERIFY(thrown);
    c.execute(QStringLiteral("DROP VIEW ProbaPogled"));
    // Four child rows are left under parent 1: 0001, 0002, a001 and B001. Only the parent is
    // deleted, so a count of zero shows that the delete cascaded.
    c.execute(QStringLiteral("DELETE FROM ProbaGlava WHERE Broj = ?"), {Value(1)});
    QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM ProbaStavka")).toInt(), 0LL);
}

void TestSchema::addColumnSql()
{
    QFETCH(Engine, engine);
    auto db = TestDb::create(engine);
    if (!db) return;
    Connection &c = db->conn();
    for (const QString &s : SchemaRegistry::createTableSql(parentTable(), c.kind()))
        c.execute(s);
    // The row goes in before the columns are added, so the reads below show that a declared
    // default also reaches rows that already exist.
    c.execute(QStringLiteral("INSERT INTO ProbaGlava (Broj) VALUES (1)"));
    // columnSql() gives only the column's definition; the caller supplies the ALTER TABLE around
    // it.
    c.execute(QStringLiteral("ALTER TABLE ProbaGlava ADD COLUMN ") +
              SchemaRegistry::columnSql(col("BrutoOsnov", ColType::Flag, 0, true, Value(0)), c.kind()));
    c.execute(QStringLiteral("ALTER TABLE ProbaGlava ADD COLUMN ") +
              SchemaRegistry::columnSql(col("Minimalac", ColType::Money, 0, true, Value(Money::fromRaw(4505000))), c.kind()));
    QCOMPARE(c.scalar(QStringLiteral("SELECT BrutoOsnov FROM ProbaGlava")).toInt(), 0LL);
    QCOMPARE(c.scalar(QStringLiteral("SELECT Minimalac FROM ProbaGlava")).toMoney(), Money::fromRaw(4505000));
    QVERIFY(Catalog(c).hasColumn(QStringLiteral("probaglava"), QStringLiteral("MINIMALAC")));
}

void TestSchema::reservedNames()
{
    QCOMPARE(sql::name(QStringLiteral("Do")), QStringLiteral("\"Do\""));
    QCOMPARE(sql::name(QStringLiteral("do")), QStringLiteral("\"Do\""));   // canonical spelling
    QCOMPARE(sql::name(QStringLiteral("User")), QStringLiteral("\"User\""));
    QCOMPARE(sql::name(QStringLiteral("Prezime")), QStringLiteral("Prezime"));
    QCOMPARE(sql::name(QStringLiteral("Od")), QStringLiteral("Od"));
    // Only the part that needs quotes gets them. Quoting the whole text would make it a single
    // name with a dot in it.
    QCOMPARE(sql::name(QStringLiteral("g.Do")), QStringLiteral("g.\"Do\""));
    QVERIFY(sql::isReserved(QStringLiteral("ORDER")));
    QVERIFY(!sql::isReserved(QStringLiteral("Mesec")));
}

void TestSchema::placeholders()
{
    QCOMPARE(sql::placeholders(0), QString());
    QCOMPARE(sql::placeholders(1), QStringLiteral("?"));
    QCOMPARE(sql::placeholders(3), QStringLiteral("?, ?, ?"));
}

// The server reads every element of the array text as the value it was:
// quotes, backslashes, commas, braces, the word NULL, empty, letters.
void TestSchema::arrayTextReadBackAsData()
{
    // Runs on PostgreSQL alone, because unnest and TEXT[] are its own syntax.
    auto db = TestDb::create(kovra::test::Engine::Postgres);
    if (!db)
        return;
    // Each element breaks a plain join in its own way: a,b would split in two, a bare NULL would
    // become a null, and an empty text would leave nothing between the commas.
    const QStringList vrijednosti{QStringLiteral("0001"), QStringLiteral("\"\\,{}"), QStringLiteral("NULL"),
                                  QString(), QStringLiteral("a,b"), QStringLiteral("Đurđević Čožić"),
                                  QStringLiteral("\\\"")};
    QCOMPARE(sql::arrayText({}), QStringLiteral("{}"));
    // The ordinality column numbers the elements, and sorting by it keeps the order, which the
    // list comparison at the end needs.
    auto rs = db->conn().query(QStringLiteral("SELECT v, v IS NULL FROM unnest(CAST(? AS TEXT[])) WITH ORDINALITY "
                                              "AS u(v, i) ORDER BY i"),
                               {sql::arrayText(vrijednosti)});
    QStringList procitano;
    for (; !rs->eof(); rs->moveNext()) {
        // Asked of the server itself, since a null turned into text could look like an empty
        // element.
        QVERIFY(!rs->value(1).toBool());
        procitano << rs->value(0).toString();
    }
    QCOMPARE(procitano, vrijednosti);
}

// The end of day is 23:59:59, so an upper bound takes in times during that day. At the start of
// day the embedded form carries no time, while the server form spells out midnight.
void TestSchema::dateLiterals_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("endOfDay");
    QTest::addColumn<QString>("expected");
    QTest::newRow("embedded") << Kind::Embedded << false << "'2024-01-31'";
    QTest::newRow("embedded end") << Kind::Embedded << true << "'2024-01-31 23:59:59'";
    QTest::newRow("odbc") << Kind::Odbc << false << "{d '2024-01-31'}";
    QTest::newRow("server") << Kind::Server << false << "TIMESTAMP '2024-01-31 00:00:00'";
    QTest::newRow("server end") << Kind::Server << true << "TIMESTAMP '2024-01-31 23:59:59'";
}

void TestSchema::dateLiterals()
{
    QFETCH(Kind, kind);
    QFETCH(bool, endOfDay);
    QFETCH(QString, expected);
    QCOMPARE(sql::dateLiteral(QDate(2024, 1, 31), kind, endOfDay), expected);
    // An invalid date gives a bare NULL without quotes, whatever the engine or end of day.
    QCOMPARE(sql::dateLiteral(QDate(), kind, endOfDay), QStringLiteral("NULL"));
}

// A name is rewritten only where it is called as a function: Left before a parenthesis changes on
// the embedded engine, Left before JOIN does not. Int changes only on the server.
void TestSchema::forEngine_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("left on sqlite") << Kind::Embedded << "SELECT Left(Ime, 1) FROM R" << "SELECT \"left\"(Ime, 1) FROM R";
    QTest::newRow("right spaced") << Kind::Embedded << "SELECT RIGHT (Ime,2)" << "SELECT \"right\" (Ime,2)";
    QTest::newRow("left join kept") << Kind::Embedded << "SELECT * FROM A LEFT JOIN B ON A.x = B.x"
                                    << "SELECT * FROM A LEFT JOIN B ON A.x = B.x";
    QTest::newRow("literal kept") << Kind::Embedded << "SELECT 'Left(' || Left(a,1) FROM t"
                                  << "SELECT 'Left(' || \"left\"(a,1) FROM t";
    // The doubled quote does not end the text, so the Left(x) inside it stays and only the call
    // after the closing quote is rewritten.
    QTest::newRow("escaped quote") << Kind::Embedded << "SELECT 'it''s Left(x)', Left(a,1)"
                                   << "SELECT 'it''s Left(x)', \"left\"(a,1)";
    QTest::newRow("left on server kept") << Kind::Server << "SELECT Left(Ime, 1)" << "SELECT Left(Ime, 1)";
    // The int inside CAST is a type with no parenthesis after it, so it stays while the call
    // before it changes.
    QTest::newRow("int on server") << Kind::Server << "SELECT Int(x), CAST(y AS int) FROM t"
                                   << "SELECT kovra_int(x), CAST(y AS int) FROM t";
    // The match is on whole, unquoted words: neither the end of PrintInt nor the quoted Int
    // counts.
    QTest::newRow("int in name kept") << Kind::Server << "SELECT PrintInt(x), \"Int\"(x)" << "SELECT PrintInt(x), \"Int\"(x)";
    QTest::newRow("int on sqlite kept") << Kind::Embedded << "SELECT Int(x)" << "SELECT Int(x)";
}

void TestSchema::forEngine()
{
    QFETCH(Kind, kind);
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(sql::forEngine(in, kind), out);
}

// Starts the tests without a GUI application. The moc file is included after it because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
