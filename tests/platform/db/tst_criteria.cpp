// Filter and find criteria in their text form, evaluated in memory over rows
// read from either engine: comparisons, Like, Null, dates in every literal
// form, And/Or precedence, parentheses, and criteria that must be refused.

#include "recordset_fixture.h"

#include <QtTest>

using namespace kovra;
using namespace kovra::db;
using kovra::test::Engine;
using kovra::test::TestDb;

// Runs criteria against the five rows of RsOsoba and names the result by the Sifra keys, 1 to 5,
// that remain. filter() tries each criterion twice, as a filter and as a repeated find, on each
// engine, and both ways must give the same keys. badCriteria() checks that a refused criterion
// raises an error and leaves the recordset as it was. Criteria made from a predicate or from
// bookmarks go through the same setFilter(), while the timing test parses a text without any
// database.
class TstCriteria : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filter_data();
    void filter();
    void badCriteria_data();
    void badCriteria();
    void predicateAndBookmarks();
    void longChainParsesInLinearTime();
};

void TstCriteria::longChainParsesInLinearTime()
{
    // Once quadratic: 80,000 terms took 18 s. Linear work parses 200,000 in
    // well under a second; the bound leaves room for a loaded machine.
    const QString chain = QStringLiteral("Sifra = 1") + QStringLiteral(" And Sifra = 1.5").repeated(199999);
    QElapsedTimer t;
    t.start();
    // The chain has 200,000 terms, the first one plus 199,999 repeats. Only the parsing is timed;
    // no row is evaluated.
    const Criteria c = Criteria::parse(chain);
    QVERIFY2(t.elapsed() < 15000, qPrintable(QString::number(t.elapsed())));
    // Guards against a parser that is fast because it gave up and returned an empty criterion.
    QVERIFY(!c.isEmpty());
}

void TstCriteria::filter_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<QList<int>>("expected");
    // crit is UTF-8, since some criteria hold letters such as Š, and is converted with fromUtf8()
    // below. keys must be in ascending order, because the query sorts by Sifra and the lists are
    // compared in order.
    struct Row { const char *name; const char *crit; QList<int> keys; };
    // Null has rules of its own here: "Iznos = Null" finds row 5 just as Is Null does, unlike in
    // SQL, while "Iznos <> 0" leaves row 5 out. A date literal without a time means midnight:
    // "Datum = #2024-01-31#" finds row 1 but not row 4, which is at 14:30 that day, so a whole day
    // needs the range from #2024-01-31# to before #2024-02-01#, giving 1 and 4. In Like, both %
    // and * stand for any run of characters.
    const Row rows[] = {
        {"like prefix %", "Prezime Like 'Pet%'", {1, 2}},
        {"like star both ends", "Prezime Like '*kov*'", {2, 5}},
        {"like percent inside", "Prezime Like 'P%ić'", {1, 2}},
        {"like no match", "Prezime Like '*x*'", {}},
        {"like ignores case", "prezime like 'pet*'", {1, 2}},
        {"like unicode", "[Prezime] Like 'Š*'", {4}},
        {"not like", "Prezime Not Like 'Pet%'", {3, 4, 5}},
        {"text equals ignores case", "Prezime = 'petrović'", {1}},
        {"text less than", "Prezime < 'M'", {3}},
        {"empty text is not null", "Napomena = ''", {3}},
        {"null text", "Napomena Is Null", {2}},
        {"money >= integer", "Iznos >= 100", {1, 2}},
        {"money > decimal", "Iznos > 99.99", {1, 2}},
        {"money = 0", "Iznos = 0", {3}},
        {"money <= decimal", "Iznos <= 99.99", {3, 4}},
        {"money <> skips null", "Iznos <> 0", {1, 2, 4}},
        {"is null", "Iznos Is Null", {5}},
        {"= Null", "Iznos = Null", {5}},
        {"<> Null", "Iznos <> Null", {1, 2, 3, 4}},
        {"is not null", "Iznos Is Not Null", {1, 2, 3, 4}},
        {"integer not equal", "Sifra <> 3 And Sifra <> 4", {1, 2, 5}},
        {"date #iso#", "Datum = #2024-01-31#", {1}},
        {"date odbc", "Datum = {d '2024-01-31'}", {1}},
        {"date quoted", "Datum = '2024-01-31'", {1}},
        {"date timestamp odbc", "Datum = {ts '2024-01-31 14:30:00'}", {4}},
        {"date day first", "Datum < #31.01.2024#", {5}},
        {"date range", "Datum >= #2024-01-31# And Datum < #2024-02-01#", {1, 4}},
        {"flag = 1", "Aktivan = 1", {1, 3, 4}},
        {"flag = True", "Aktivan = True", {1, 3, 4}},
        {"flag = 0", "Aktivan = 0", {2, 5}},
        {"and binds tighter than or", "Aktivan = 1 And Sati > 4 Or Sifra = 2", {1, 2}},
        {"parentheses", "Aktivan = 1 And (Sati > 4 Or Sifra = 3)", {1, 3}},
        {"nested parentheses", "((Sifra = 1) Or (Sifra = 5)) And Not (Iznos Is Null)", {1}},
        {"not", "Not (Aktivan = 1)", {2, 5}},
        {"quoted quote", "Prezime <> 'O''Brien'", {1, 2, 3, 4, 5}},
        {"numeric text literal", "Sati = '4'", {2, 3}},
        {"empty criteria", "", {1, 2, 3, 4, 5}},
        {"number past money", "Iznos < 99999999999999999999", {1, 2, 3, 4}},
        {"number with exponent", "Iznos > 1e1", {1, 2, 4}},
        {"wildcards in a row count once", "Prezime Like 'Pet%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%'", {1, 2}},
        {"apostrophe in a name", "Prezime = 'O''Brien' Or Sifra = 2", {2}},
    };
    // Long generated chains stay flat: no recursion per term.
    const QList<QPair<QString, QList<int>>> generated = {
        {QStringLiteral("Sifra = 9") + QStringLiteral(" Or Sifra = 9").repeated(39998) + QStringLiteral(" Or Sifra = 1"), {1}},
        {QStringLiteral("Sifra >= 1") + QStringLiteral(" And Sifra < 9").repeated(39999), {1, 2, 3, 4, 5}},
        {QStringLiteral("(").repeated(150) + QStringLiteral("Sifra = 3") + QStringLiteral(")").repeated(150), {3}},
    };
    // Names are matched to the generated criteria by index, so both lists must keep the same order
    // and length.
    const char *const generatedNames[] = {"40000 term Or chain", "40000 term And chain", "150 nested parentheses"};
    // Every criterion becomes one row per engine, so a failure shows which engine reads the data
    // differently.
    for (Engine e : kovra::test::engines()) {
        for (const Row &r : rows)
            kovra::test::newEngineRow(r.name, e) << QString::fromUtf8(r.crit) << r.keys;
        for (int i = 0; i < generated.size(); ++i)
            kovra::test::newEngineRow(generatedNames[i], e) << generated[i].first << generated[i].second;
    }
}

void TstCriteria::filter()
{
    QFETCH(Engine, engine);
    QFETCH(QString, criteria);
    QFETCH(QList<int>, expected);
    auto db = rsfix::osobaDb(engine);
    // Without a database for this engine the row ends here and nothing is compared.
    if (!db)
        return;
    RecordsetPtr rs = db->conn().query(QStringLiteral("SELECT * FROM RsOsoba ORDER BY Sifra"));
    rs->setFilter(criteria);
    QCOMPARE(rsfix::keys(*rs), expected);
    // The count is that of the rows passing the filter, not of the whole table.
    QCOMPARE(rs->recordCount(), expected.size());
    QCOMPARE(rs->isEmptySet(), expected.isEmpty());
    if (!expected.isEmpty())
        QCOMPARE(rs->value(QStringLiteral("Sifra")).toInt(), expected.first());

    // Find with the same criterion walks the same rows, on the unfiltered set.
    rs->clearFilter();
    QList<int> found;
    rs->moveFirst();
    // An empty criterion is tried only as a filter, not as a find.
    if (!criteria.isEmpty()) {
        // The first find may stop on the current row itself. The later calls skip one row, or they
        // would find the same row again and never end. For the keys 1 and 4 it stops on 1, goes on
        // from row 2 to 4, and then fails.
        bool ok = rs->find(criteria);
        while (ok) {
            found.append(int(rs->value(QStringLiteral("Sifra")).toInt()));
            ok = rs->find(criteria, 1);
        }
        QCOMPARE(found, expected);
        // A find that fails leaves the recordset past its last row.
        QVERIFY(rs->eof());
    }
}

void TstCriteria::badCriteria_data()
{
    QTest::addColumn<QString>("criteria");
    // The number the error must carry: 3001 for a criterion that cannot be read or applied, 3265
    // for a field that does not exist.
    QTest::addColumn<int>("number");
    QTest::newRow("like without text") << "Prezime Like" << 3001;
    QTest::newRow("letters for a number") << "Iznos >= abc" << 3001;
    // Quotes alone are not the fault: filter_data() accepts "Sati = '4'", because that text reads
    // as a number.
    QTest::newRow("quoted letters for a number") << "Iznos >= 'abc'" << 3001;
    QTest::newRow("unclosed parenthesis") << "(Sifra = 1" << 3001;
    QTest::newRow("unclosed quote") << "Prezime = 'Pet" << 3001;
    QTest::newRow("not a date") << "Datum = #31.13.2024#" << 3001;
    QTest::newRow("text for a date") << "Datum = 'juce'" << 3001;
    QTest::newRow("unknown field") << "Nepostoji = 1" << 3265;
    QTest::newRow("trailing words") << "Sifra = 1 Sifra = 2" << 3001;
    // Null may be compared with = and <>, as in filter_data(), but it has no order, so > is
    // refused.
    QTest::newRow("comparison of null") << "Iznos > Null" << 3001;
    QTest::newRow("dangling and") << "Sifra = 1 And" << 3001;
    // Nesting has a limit: 150 levels pass in filter_data(), 10,000 must end in an ordinary error
    // and not in a stack overflow.
    QTest::newRow("10000 nested parentheses")
        << QStringLiteral("(").repeated(10000) + QStringLiteral("Sifra = 1") + QStringLiteral(")").repeated(10000) << 3001;
    QTest::newRow("200000 Not") << QStringLiteral("Not ").repeated(200000) + QStringLiteral("Sifra = 1") << 3001;
    // The 5,000 wildcards are kept apart by letters and so all count. The long run of % in
    // filter_data() is accepted because neighbours count as one.
    QTest::newRow("Like with too many wildcards") << QStringLiteral("Prezime Like '") + QStringLiteral("%a").repeated(5000) + QStringLiteral("'") << 3001;
    // An exponent needs digits: 1e1 is a number, 1e is not.
    QTest::newRow("number then letters") << "Sifra = 1e" << 3001;
}

void TstCriteria::badCriteria()
{
    QFETCH(QString, criteria);
    QFETCH(int, number);
    auto db = TestDb::create(Engine::Sqlite);
    rsfix::createOsoba(db->conn(), Engine::Sqlite);
    RecordsetPtr rs = db->conn().query(QStringLiteral("SELECT * FROM RsOsoba ORDER BY Sifra"));
    rs->setFilter(QStringLiteral("Sifra >= 2"));
    rs->moveNext();
    // The mark is taken after a step forward, so a refused find that jumped back to the first row
    // would be noticed.
    const Bookmark before = rs->bookmark();
    bool thrown = false;
    try {
        rs->setFilter(criteria);
    } catch (const kovra::Error &e) {
        // Without this flag a criterion accepted by mistake would skip the catch block, and its
        // checks, unnoticed.
        thrown = true;
        QCOMPARE(e.number(), long(number));
        QVERIFY(!e.description().isEmpty());
    }
    QVERIFY(thrown);
    // A refused filter leaves the old one in force.
    QCOMPARE(rs->filter(), QStringLiteral("Sifra >= 2"));
    QCOMPARE(rsfix::keys(*rs), (QList<int>{2, 3, 4, 5}));
    // A refused find leaves the position alone.
    rs->setBookmark(before);
    // Cleared so that the error from setFilter() cannot pass for one from find().
    thrown = false;
    try {
        rs->find(criteria);
    } catch (const kovra::Error &) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(rs->bookmark(), before);
}

void TstCriteria::predicateAndBookmarks()
{
    auto db = TestDb::create(Engine::Sqlite);
    rsfix::createOsoba(db->conn(), Engine::Sqlite);
    RecordsetPtr rs = db->conn().query(QStringLiteral("SELECT * FROM RsOsoba ORDER BY Sifra"));
    // The predicate is asked about a row through its RowView. Only row 4 has fewer than 4 Sati, so
    // the other four remain.
    rs->setFilter(Criteria::fromPredicate([](const RowView &r) { return r.value(QStringLiteral("Sati")).toInt() >= 4; }));
    QCOMPARE(rsfix::keys(*rs), (QList<int>{1, 2, 3, 5}));

    // The filter has to go first, so that the marks are taken from the full set: one step from the
    // start is Sifra 2, the last row is Sifra 5.
    rs->clearFilter();
    QList<Bookmark> marks;
    rs->moveFirst();
    rs->moveNext();
    marks << rs->bookmark();
    rs->moveLast();
    marks << rs->bookmark();
    rs->setFilter(Criteria::fromBookmarks(marks));
    // Exactly the marked rows remain, which also shows that bookmarks taken before setFilter()
    // still fit their rows afterwards.
    QCOMPARE(rsfix::keys(*rs), (QList<int>{2, 5}));
}

QTEST_GUILESS_MAIN(TstCriteria)
#include "tst_criteria.moc"
