// The report engine: expressions, formats, definition files and layout.

#include "SampleData.h"
#include "platform/report/Definition.h"
#include "platform/report/Engine.h"
#include "platform/report/Expression.h"
#include "platform/report/Format.h"
#include "platform/report/ReportError.h"
#include "platform/report/TextMeasure.h"

#include <QRect>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <climits>

using namespace kovra::report;
using kovra::Money;
using kovra::Value;

namespace {

// Parses and evaluates one expression without a report, as if on page 3 of 7, and gives the result
// as plain text. With the default arguments there is no data source and no current row, so a name
// can come only from the lookup below. A ReportError from the parse or the evaluation passes
// through to the caller.
QString evalText(const QString &expr, const DataSource *data = nullptr, int row = -1)
{
    EvalScope s;
    s.data = data;
    s.row = row;
    s.page = 3;
    s.pages = 7;
    // Knows the single name Param, in any letter case. Its value is a text with a decimal point,
    // so the tests can tell a text passed on unchanged from one read as a number. Returning false
    // marks a name as unknown, which unknownNameIsAnError() relies on.
    s.lookup = [](const QString &n, Value *v) {
        if (n.compare(QStringLiteral("Param"), Qt::CaseInsensitive) == 0) {
            *v = Value(QStringLiteral("1234.5"));
            return true;
        }
        return false;
    };
    return plainText(Expression::parse(expr).evaluate(s));
}

// The form feed between pages keeps a search text that spans several lines from matching across a
// page break: a caption and its totals are found together only when they stand on the same page.
QString allText(const Document &d)
{
    QStringList pages;
    for (int i = 0; i < d.pageCount(); ++i)
        pages << d.pageText(i);
    return pages.join(QLatin1Char('\f'));
}

// Opening with WriteOnly empties an existing file, so a second call under the same name replaces
// the content. The file is flushed and closed when f goes out of scope, before the caller can use
// the returned path. The path stays valid only as long as dir lives.
QString writeFile(QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

// Records what the engine reports.
struct Recorder : ReportEvents {
    // Callbacks in the order they came, so a test can check that open is first and close is last.
    QStringList log;
    // Number of format events for each section index; an index that had none reads as 0.
    QHash<int, int> formatted;
    int pagesSeen = 0;
    // Page number from which newPage() cancels the run; 0 means the run is left alone. When it is
    // set, engine must be set too, because newPage() uses the pointer without a check.
    int stopAtPage = 0;
    ReportEngine *engine = nullptr;
    // The answer noData() gives the engine; with true, a run over an empty source ends with
    // Result::NoData and no pages.
    bool cancelNoData = true;
    void reportOpen(Report &) override { log << QStringLiteral("open"); }
    void reportClose(Report &) override { log << QStringLiteral("close"); }
    bool noData(Report &) override { log << QStringLiteral("nodata"); return cancelNoData; }
    // The cancel call comes from inside the engine's own callback, while run() is still on the
    // stack, so it can only ask for a stop and run() has to unwind and report it.
    void newPage(int n) override
    {
        pagesSeen = n;
        if (stopAtPage && n >= stopAtPage)
            engine->cancel();
    }
    void sectionFormat(Report &, Section &s) override { formatted[s.index]++; }
    void sectionPrint(Report &, Section &s) override
    {
        // What Cyrillic printing does: computed texts changed at print time.
        if (s.index == 0)
            if (Field *f = s.field(QStringLiteral("ImePrezime")))
                f->value = Value(f->value.toString().toUpper());
    }
    void error(int n, const QString &d) override { log << QStringLiteral("error %1 %2").arg(n).arg(d); }
};

} // namespace

// QtTest runs the private slots in declaration order and calls each test once per row of the _data
// slot with the same name. In the tests for refused input, QFAIL returns from the function and
// throws nothing, so input that is accepted fails the test and does not land in the catch block.
class TestEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected texts below are written with a decimal comma. A failure here stops QtTest from
    // running the other tests, so a wrong locale shows as one clear failure and not as dozens of
    // odd ones.
    void initTestCase() { QCOMPARE(Money::defaultLocale().decimalPoint(), QStringLiteral(",")); }

    void expressions_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("expected");
        // Binary floating point would leave a remainder near 5.6e-17 here. The result is exactly 0
        // because decimals are counted as money, in whole ten-thousandths: 1000 + 2000 - 3000.
        QTest::newRow("money exact") << "0.1 + 0.2 - 0.3" << "0";
        QTest::newRow("money times int") << "12.34 * 3" << "37,02";
        QTest::newRow("integer division") << "17 \\ 5 & \"/\" & 17 Mod 5" << "3/2";
        // The power comes first, then the product, then the sum: 4 ^ 2 = 16, 3 * 16 = 48, 2 + 48 =
        // 50.
        QTest::newRow("precedence") << "2 + 3 * 4 ^ 2" << "50";
        QTest::newRow("join numbers") << "\"A\" & 1 & \"-\" & 2.5" << "A1-2,5";
        QTest::newRow("plus on texts joins") << "\"ab\" + \"cd\"" << "abcd";
        QTest::newRow("iif") << "IIf(3 > 2 And Not False, \"da\", \"ne\")" << "da";
        // Null spreads through arithmetic and prints as an empty text, not as an error. Nz in the
        // next row is the way to replace it before the sum: 5 + 1 = 6.
        QTest::newRow("null propagates") << "Null + 1" << "";
        QTest::newRow("nz") << "Nz(Null, 5) + 1" << "6";
        // Like ignores case, and the percent sign stands for any run of characters, here the rest
        // of the surname.
        QTest::newRow("like") << "IIf(\"Petrović\" Like \"pet%\", 1, 0)" << "1";
        QTest::newRow("is null") << "IIf(Null Is Null And 1 Is Not Null, 1, 0)" << "1";
        QTest::newRow("format money") << "Format(1234567.895, \"#,##0.00\")" << "1.234.567,90";
        QTest::newRow("format date") << "Format(#2024-03-05#, \"dd.mm.yyyy\")" << "05.03.2024";
        QTest::newRow("date parts") << "Year(#2024-03-05#) * 100 + Month(#2024-03-05#)" << "202403";
        // A day past the end of the month rolls over: February 2024 has 29 days, so day 30 is 1
        // March.
        QTest::newRow("date serial") << "Format(DateSerial(2024, 2, 30), \"d.m.yyyy\")" << "1.3.2024";
        QTest::newRow("page and pages") << "\"Strana \" & Page & \" od \" & Pages()" << "Strana 3 od 7";
        // Mid counts characters from 1, so position 3 of abcdef is c and two characters give cd.
        // Left gives ko, upper-cased to KO, and the trimmed text has length 1.
        QTest::newRow("text functions") << "UCase(Left(\"kovra\", 2)) & Mid(\"abcdef\", 3, 2) & Len(Trim(\"  x \"))" << "KOcd1";
        // Round() takes a half to the even neighbour, so 2.5 gives 2 and 2.345 gives 2.34.
        // Format() rounds a half away from zero, as the format money row shows with .895 becoming
        // ,90. The two rules must not be merged.
        QTest::newRow("round halves to even") << "Round(2.5) & \"|\" & Round(2.345, 2)" << "2|2,34";
        // Division by zero gives an empty result, so a ratio over an empty total leaves a blank
        // cell. Integer overflow is treated differently: it raises an error, see
        // hostileExpressions().
        QTest::newRow("division by zero shows nothing") << "10 / 0" << "";
        // Format() reads the text 1234.5 as a number, with a point as its decimal sign, and writes
        // it with the locale's comma. In the next row the same value is merely joined to an empty
        // text, so its point stays.
        QTest::newRow("lookup name") << "Format(Param, \"#,##0.00\")" << "1.234,50";
        QTest::newRow("bracketed name") << "[Param] & \"\"" << "1234.5";
        QTest::newRow("quotes doubled") << "\"a\"\"b\"" << "a\"b";
        QTest::newRow("comparison mixed") << "IIf(\"10\" = 10, 1, 0)" << "1";
        // The smallest 64-bit integer has to be built by a subtraction, because its digits without
        // the sign are one more than the largest integer. Dividing it by 1 is in range; dividing
        // it by -1 is not, and is refused in hostileExpressions().
        QTest::newRow("smallest integer divided by one") << "(-9223372036854775807-1) \\ 1" << "-9223372036854775808";
        // The remainder is 0 by arithmetic, but the C++ operator is undefined for this pair of
        // operands, so the evaluator has to treat a divisor of -1 apart. The added 1 shows that
        // the result is a usable number and not an empty one.
        QTest::newRow("smallest integer Mod -1 is 0") << "((-9223372036854775807-1) Mod -1) + 1" << "1";
        // As doubles both numbers round to the same value, 2^63, and the comparison would be
        // false. It holds only if integers are compared as integers.
        QTest::newRow("largest integers compare") << "IIf(9223372036854775807 > 9223372036854775806, 1, 0)" << "1";
        // Read from left to right: Null Is Null gives True, and True Is Not Null gives True again.
        QTest::newRow("is null of is null") << "IIf(Null Is Null Is Not Null, 1, 0)" << "1";
        // One term and 19999 repeats make 20000. Length is not nesting: a flat chain has to work
        // however long it is here, while the nested inputs of hostileExpressions() are refused.
        // Parsing, evaluating or freeing such a chain with one recursive call per term could
        // exhaust the stack.
        QTest::newRow("20000 term sum") << QStringLiteral("1") + QStringLiteral("+1").repeated(19999) << "20000";
        QTest::newRow("40000 term And chain")
            << QStringLiteral("IIf(1=1") + QStringLiteral(" And 1=1").repeated(39999) + QStringLiteral(", 1, 0)") << "1";
        QTest::newRow("long Or chain stops at the first true")
            << QStringLiteral("IIf(1=2") + QStringLiteral(" Or 1=1").repeated(5000) + QStringLiteral(", 1, 0)") << "1";
        QTest::newRow("comparison chain left to right") << "IIf((1 < 2) = True, 1, 0)" << "1";
        // The accepted side of the nesting bound: 50 levels parse, while 5000 are refused in
        // hostileExpressions(). A change to the bound has to stay between the two.
        QTest::newRow("nesting within the bound") << QStringLiteral("(").repeated(50) + QStringLiteral("7") + QStringLiteral(")").repeated(50) << "7";
    }
    void expressions()
    {
        QFETCH(QString, expr);
        QFETCH(QString, expected);
        QCOMPARE(evalText(expr), expected);
    }

    void refusedExpressions_data()
    {
        QTest::addColumn<QString>("expr");
        // Each row here has to fail in parse() alone, before any value is known. That lets a
        // definition file with such an expression be refused when it is loaded, and not halfway
        // through printing.
        QTest::newRow("unknown function") << "Shell(\"rm -rf /\")";
        QTest::newRow("unbalanced") << "(1 + 2";
        // A complete expression followed by anything more is refused; otherwise the 2 would be
        // dropped silently and the result would be 1.
        QTest::newRow("trailing text") << "1 2";
        QTest::newRow("nested aggregate") << "Sum(Count(X))";
        QTest::newRow("wrong argument count") << "IIf(1, 2)";
        QTest::newRow("statement separator") << "1 : 2";
        QTest::newRow("empty") << "  ";
    }
    void refusedExpressions()
    {
        QFETCH(QString, expr);
        try {
            Expression::parse(expr);
            QFAIL("accepted");
        } catch (const ReportError &e) {
            QCOMPARE(e.number(), ReportErr::BadScript);
        }
    }

    // Inputs that once ended the process or escaped as another error type:
    // each must fail as the expression error, at parse or at evaluation.
    void hostileExpressions_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("reason");   // part of the message
        const QString overflow = QStringLiteral("Prekoracenje");
        const QString complex = QStringLiteral("slozen");
        // The true quotient is 9223372036854775808, one more than a signed 64-bit integer holds.
        // In C++ this division is undefined and can end the process, so it has to be caught before
        // it is carried out. The next two rows reach the same number by negation and by Abs.
        QTest::newRow("smallest integer \\ -1") << "(-9223372036854775807-1) \\ -1" << overflow;
        QTest::newRow("negated smallest integer") << "-(-9223372036854775807-1)" << overflow;
        QTest::newRow("Abs of smallest integer") << "Abs(-9223372036854775807-1)" << overflow;
        QTest::newRow("integer sum past the range") << "9223372036854775807 + 1" << overflow;
        // The first factor is 2^62, so the product is 2^63, exactly one past the largest integer:
        // the smallest overshoot a multiplication check can miss.
        QTest::newRow("integer product past the range") << "4611686018427387904 * 2" << overflow;
        QTest::newRow("decimal past money") << "99999999999999999999.5" << overflow;
        // The first number is the largest amount money can hold: 9223372036854775807
        // ten-thousandths. Adding 15000 more leaves the range.
        QTest::newRow("money sum past the range") << "922337203685477.5807 + 1.5" << overflow;
        QTest::newRow("CInt past the range") << "CInt(9223372036854775807 * 1.5)" << overflow;
        // An empty reason means that only the error number is checked, not the wording of the
        // message.
        QTest::newRow("Year of a text") << "Year(Prezime)" << QString();
        QTest::newRow("DateSerial of a text") << "DateSerial(Prezime, 1, 1)" << QString();
        QTest::newRow("DateSerial past the calendar") << "DateSerial(2024, 1, 9223372036854775807)" << QString();
        QTest::newRow("date plus endless days") << "#2024-01-01# + 10000000000" << overflow;
        // Here depth is the problem, not length: each parenthesis, sign, Not or power in these
        // four rows opens one more level. The parser has to stop at its bound with an ordinary
        // error, since unlimited recursion would overflow the stack, which no catch block can
        // handle.
        QTest::newRow("5000 nested parentheses")
            << QStringLiteral("(").repeated(5000) + QStringLiteral("1") + QStringLiteral(")").repeated(5000) << complex;
        QTest::newRow("5000 minus signs") << QStringLiteral("-").repeated(5000) + QStringLiteral("1") << complex;
        QTest::newRow("5000 Not") << QStringLiteral("Not ").repeated(5000) + QStringLiteral("True") << complex;
        QTest::newRow("5000 powers") << QStringLiteral("2^").repeated(5000) + QStringLiteral("1") << complex;
        // A pattern with thousands of wildcards can make a backtracking matcher try an enormous
        // number of splits, so it is refused with a message of its own.
        QTest::newRow("Like with too many wildcards") << QStringLiteral("\"a\" Like \"") + QStringLiteral("%b").repeated(5000) + QStringLiteral("\"")
                                                   << QStringLiteral("Uzorak");
    }
    void hostileExpressions()
    {
        QFETCH(QString, expr);
        QFETCH(QString, reason);
        EvalScope s;
        // Prezime is known here and holds a text. So Year(Prezime) gets past the name lookup and
        // fails on the value, which is the case meant, and not as an unknown name.
        s.lookup = [](const QString &n, Value *v) {
            if (n.compare(QStringLiteral("Prezime"), Qt::CaseInsensitive) != 0)
                return false;
            *v = Value(QStringLiteral("Petrović"));
            return true;
        };
        try {
            // Parsing and evaluating share one try block because the rows may fail in either step.
            // An exception of another type is not caught here and fails the test.
            Expression::parse(expr).evaluate(s);
            QFAIL("accepted");
        } catch (const ReportError &e) {
            QCOMPARE(e.number(), ReportErr::BadScript);
            if (!reason.isEmpty())
                QVERIFY2(e.description().contains(reason, Qt::CaseInsensitive), qPrintable(e.description().left(300)));
        }
    }

    void unknownNameIsAnError()
    {
        try {
            evalText(QStringLiteral("NemaTakvog + 1"));
            QFAIL("accepted");
        } catch (const ReportError &e) {
            QCOMPARE(e.number(), ReportErr::BadScript);
            // The message has to contain the name itself, so that whoever wrote the expression can
            // find the wrong word.
            QVERIFY(e.description().contains(QStringLiteral("NemaTakvog")));
        }
    }

    void formats_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        // Raw money counts ten-thousandths, so 12345678900 is 1234567.89.
        QTest::newRow("grouped") << Value(Money::fromRaw(12345678900)) << "#,##0.00" << "1.234.567,89";
        // The raw value is -123.455, and the half moves away from zero to -123.46; rounding
        // upwards would give -123.45.
        QTest::newRow("half away from zero") << Value(Money::fromRaw(-1234550)) << "#,##0.00" << "-123,46";
        // The value is -0.004, which rounds to zero. The sign has to be decided after rounding, or
        // the report would print -0,00.
        QTest::newRow("negative that rounds to zero") << Value(Money::fromRaw(-40)) << "0.00" << "0,00";
        QTest::newRow("fixed") << Value(1.5) << "Fixed" << "1,50";
        QTest::newRow("date format on a text that is no date") << Value(QStringLiteral("Petrović")) << "dd.mm.yyyy" << "Petrović";
        QTest::newRow("standard") << Value(1234.5) << "Standard" << "1.234,50";
        QTest::newRow("percent") << Value(0.125) << "0.0%" << "12,5%";
        // With a second section the negative number is formatted without its minus sign, since the
        // section supplies its own marking, here the parentheses. The next row adds a third
        // section, used for zero.
        QTest::newRow("sections negative") << Value(-5) << "0.00;(0.00)" << "(5,00)";
        QTest::newRow("sections zero") << Value(0) << "0.00;(0.00);\"-\"" << "-";
        // A # after the decimal sign prints a digit only when there is one, so 2.5 gives 2,5 where
        // the pattern 0.00 would give 2,50.
        QTest::newRow("optional decimals") << Value(2.5) << "0.##" << "2,5";
        QTest::newRow("leading zeros") << Value(7) << "000" << "007";
        QTest::newRow("literal suffix") << Value(Money::fromUnits(10)) << "#,##0.00 \"€\"" << "10,00 €";
        QTest::newRow("numeric text") << Value("1234.5") << "#,##0.00" << "1.234,50";
        QTest::newRow("plain text kept") << Value("abc") << "#,##0.00" << "abc";
        QTest::newRow("long date") << Value(QDate(2024, 1, 31)) << "Long Date" << "31. januar 2024.";
        QTest::newRow("month name") << Value(QDate(2024, 8, 1)) << "mmmm yyyy" << "avgust 2024";
        // Next to hours mm means minutes, so the result has 05; read as the month it would be 08.
        // In the date patterns above the same letters do mean the month.
        QTest::newRow("time") << Value(QDateTime(QDate(2024, 8, 1), QTime(9, 5, 7))) << "hh:mm:ss" << "09:05:07";
        QTest::newRow("null") << Value::null() << "#,##0.00" << "";
    }
    void formats()
    {
        QFETCH(Value, value);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(formatValue(value, pattern), expected);
    }

    void badDefinitions_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("number");
        // Three numbers tell the failures apart: BadDefinitionFile when the file is not XML or has
        // another root element, NoSuchReport when the file is good but lacks the name, and
        // BadScript when the report is there but its content is refused.
        QTest::newRow("not xml") << QByteArray("<reports><report") << "A" << ReportErr::BadDefinitionFile;
        QTest::newRow("not ours") << QByteArray("<html/>") << "A" << ReportErr::BadDefinitionFile;
        QTest::newRow("missing report") << QByteArray("<reports><report name=\"B\"/></reports>") << "A" << ReportErr::NoSuchReport;
        // A definition may describe layout and expressions but carry no code: script elements,
        // event attributes and loose text inside a field are refused outright, not skipped, so the
        // writer learns that they would have no effect.
        QTest::newRow("script element") << QByteArray("<reports><report name=\"A\"><script>Shell</script></report></reports>") << "A" << ReportErr::BadScript;
        QTest::newRow("event attribute") << QByteArray("<reports><report name=\"A\"><section kind=\"detail\" onFormat=\"x\"/></report></reports>") << "A" << ReportErr::BadScript;
        QTest::newRow("bad expression") << QByteArray("<reports><report name=\"A\"><section kind=\"detail\"><field expr=\"CreateObject(1)\"/></section></report></reports>") << "A" << ReportErr::BadScript;
        QTest::newRow("text in field") << QByteArray("<reports><report name=\"A\"><section kind=\"detail\"><field>Dim x</field></section></report></reports>") << "A" << ReportErr::BadScript;
        // The SQL has to be a single SELECT. A second statement after a semicolon is refused, and
        // so is any other kind of statement; a table attribute has to be a plain name, because it
        // ends up inside a statement.
        QTest::newRow("two statements") << QByteArray("<reports><report name=\"A\"><data sql=\"SELECT 1; DROP TABLE Radnik\"/></report></reports>") << "A" << ReportErr::BadScript;
        QTest::newRow("not a select") << QByteArray("<reports><report name=\"A\"><data sql=\"DELETE FROM Radnik\"/></report></reports>") << "A" << ReportErr::BadScript;
        QTest::newRow("table name injection") << QByteArray("<reports><report name=\"A\"><data table=\"Radnik; x\"/></report></reports>") << "A" << ReportErr::BadScript;
        QTest::newRow("unknown group") << QByteArray("<reports><report name=\"A\"><section kind=\"groupHeader\" group=\"G\"/></report></reports>") << "A" << ReportErr::BadScript;
        // A report that contains itself would nest without end when laid out, so it is refused at
        // load.
        QTest::newRow("self subreport") << QByteArray("<reports><report name=\"A\"><section kind=\"detail\"><field subreport=\"A\"/></section></report></reports>") << "A" << ReportErr::BadScript;
        // This paper number takes its size from the width and height attributes, so it is refused
        // without them. pageBreaksAndCustomPaper() shows the accepted form.
        QTest::newRow("custom paper without size") << QByteArray("<reports><report name=\"A\"><page paper=\"256\"/></report></reports>") << "A" << ReportErr::BadScript;
        // Numbers the parse takes that no page holds.
        QTest::newRow("font size nan") << QByteArray("<reports><report name=\"A\" size=\"nan\"/></reports>") << "A" << ReportErr::BadScript;
        // NaN compares false with everything, so a check written as "too small or too large" lets
        // it through. It has to be refused on its own, before it is converted to an integer
        // coordinate.
        QTest::newRow("field width nan") << QByteArray("<reports><report name=\"A\"><section kind=\"detail\"><field width=\"nan\"/></section></report></reports>") << "A" << ReportErr::BadScript;
        QTest::newRow("section height inf") << QByteArray("<reports><report name=\"A\"><section kind=\"detail\" height=\"inf\"/></report></reports>") << "A" << ReportErr::BadScript;
        QTest::newRow("page width -inf") << QByteArray("<reports><report name=\"A\"><page paper=\"256\" width=\"-inf\" height=\"100\"/></report></reports>") << "A" << ReportErr::BadScript;
        // This number is finite and so passes a check for NaN and infinity, but it is far outside
        // the range of an integer coordinate, and converting it would be undefined. A limit on
        // size is needed as well.
        QTest::newRow("field left past any page") << QByteArray("<reports><report name=\"A\"><section kind=\"detail\"><field left=\"1e300\"/></section></report></reports>") << "A" << ReportErr::BadScript;
    }
    void badDefinitions()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, report);
        QFETCH(int, number);
        // A fresh folder for each row gives each r.xml a path of its own, so a parse kept from an
        // earlier row cannot answer for this one.
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("r.xml"), xml);
        try {
            DefinitionFile::load(path, report);
            QFAIL("accepted");
        } catch (const ReportError &e) {
            QCOMPARE(e.number(), number);
        }
    }

    // The parsed definition file is kept between reports, but a file changed
    // on disk is read again: changed in size, or changed in place to the
    // same size (its modification time moves), or turned into bad XML.
    void changedDefinitionReadAgain()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("r.xml"), "<reports><report name=\"A\" title=\"Prvi\"/></reports>");
        QCOMPARE(DefinitionFile::load(path, QStringLiteral("A"))->title, QStringLiteral("Prvi"));
        // The second load finds the file unchanged and has to give the same title, whether it
        // comes from the kept parse or from the disk.
        QCOMPARE(DefinitionFile::load(path, QStringLiteral("A"))->title, QStringLiteral("Prvi"));
        writeFile(dir, QStringLiteral("r.xml"), "<reports><report name=\"A\" title=\"Drugi naslov\"/></reports>");
        QCOMPARE(DefinitionFile::load(path, QStringLiteral("A"))->title, QStringLiteral("Drugi naslov"));
        // The same size; the time set apart explicitly, as a coarse file system would not move it.
        writeFile(dir, QStringLiteral("r.xml"), "<reports><report name=\"A\" title=\"Treci naslov\"/></reports>");
        QFile f(path);
        // ReadWrite leaves the content in place, where WriteOnly would empty the file. It has to
        // be open because setFileTime() works on an open file.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(DefinitionFile::load(path, QStringLiteral("A"))->title, QStringLiteral("Treci naslov"));
        // A good parse of this path is still kept at this point. The broken file has to raise its
        // error all the same; falling back on the old report would hide the damage.
        writeFile(dir, QStringLiteral("r.xml"), "<reports><report name=\"A\"");
        try {
            DefinitionFile::load(path, QStringLiteral("A"));
            QFAIL("accepted");
        } catch (const ReportError &e) {
            QCOMPARE(e.number(), ReportErr::BadDefinitionFile);
        }
    }

    void missingFile()
    {
        try {
            DefinitionFile::load(QStringLiteral("/nonexistent/DevavUVA.xml"), QStringLiteral("X"));
            QFAIL("accepted");
        } catch (const ReportError &e) {
            // An absent file gives the same number as a malformed one, so a caller has one case to
            // handle.
            QCOMPARE(e.number(), ReportErr::BadDefinitionFile);
        }
    }

    void shippedDefinitionsLoad()
    {
        const QStringList names = DefinitionFile::reportNames(QStringLiteral(KOVRA_REPORTS_XML));
        QVERIFY(names.size() >= 4);
        for (const QString &n : names) {
            auto r = DefinitionFile::load(QStringLiteral(KOVRA_REPORTS_XML), n);
            QVERIFY(r);
            QCOMPARE(r->name, n);
        }
        auto r = DefinitionFile::load(QStringLiteral(KOVRA_REPORTS_XML), QStringLiteral("netopoopstinama"));   // names ignore case
        QCOMPARE(r->groups.size(), 1);
        // Sections are reached by number or by name. Numbers 5 and 6 are the header and footer of
        // the first group, and 3 is the page header. Recorder counts its events under the same
        // numbers.
        QCOMPARE(r->section(5).present, true);    // group header
        QCOMPARE(r->section(6).present, true);    // group footer
        QCOMPARE(r->section(QStringLiteral("PageHeader"))->index, 3);
        // Named parameters are taken out of the SQL: the name goes into sqlParams and a question
        // mark takes its place in the statement. Values are bound by position, so the list has to
        // keep the order of the marks.
        QCOMPARE(r->data.sqlParams, QStringList{QStringLiteral("Broj")});
        QVERIFY(r->data.statement().endsWith(QStringLiteral("o.Broj = ?")));
    }

    // Every fixed caption of the shipped reports is printed whole in the
    // font this machine finds for the report's own (a narrower font is not
    // everywhere): a heading cut to "…" no longer says which column it heads.
    void shippedCaptionsFit()
    {
        QStringList cut;
        for (const QString &n : DefinitionFile::reportNames(QStringLiteral(KOVRA_REPORTS_XML))) {
            auto r = DefinitionFile::load(QStringLiteral(KOVRA_REPORTS_XML), n);
            for (const Section &s : r->sections)
                for (const auto &f : s.fields) {
                    // Skips whatever has no fixed caption to measure: calculated texts, whose
                    // length depends on the data, hidden and empty fields, texts set in separate
                    // boxes, and subreports.
                    if (f->kind != FieldKind::Text || f->calculated() || !f->visible || f->boxes > 0 || f->text.isEmpty()
                        || !f->subreportName.isEmpty())
                        continue;
                    // A field that can grow gets a height that no caption reaches, so it can fail
                    // only on its width. fitText() returns the text unchanged when it fits, and so
                    // any difference means a cut.
                    const int visina = f->canGrow ? 1000000 : f->height;
                    if (fitText(f->font, f->text, f->width, visina, f->wordWrap) != f->text)
                        cut << QStringLiteral("%1.%2 \"%3\": %4 twips").arg(n, f->name, f->text).arg(f->width);
                }
        }
        // All misfits are gathered before the test fails, so one run lists every caption to be
        // widened.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // The payroll list's column headings read whole on the clerk's screen
    // too, where the preview draws them with the screen's own (hinted, so
    // wider) letters: every word within its box's insets, the wrapped
    // heading within the box's height.
    void payrollListHeadingsFitOnScreen_data()
    {
        QTest::addColumn<QString>("report");
        QTest::newRow("PlatniSpisak") << QStringLiteral("PlatniSpisak");
        QTest::newRow("PlatniSpisakRJ") << QStringLiteral("PlatniSpisakRJ");
    }

    void payrollListHeadingsFitOnScreen()
    {
        QFETCH(QString, report);
        auto r = DefinitionFile::load(QStringLiteral(KOVRA_REPORTS_XML), report);
        QVERIFY(r);
        int naslova = 0;
        QStringList uske;
        const Section *zaglavlje = r->section(QStringLiteral("PageHeader"));
        QVERIFY(zaglavlje);
        for (const Section &s : r->sections)
            for (const auto &f : s.fields) {
                // The column headings: the fixed texts of the group header repeated on every page.
                if (!s.repeat || f->kind != FieldKind::Text || f->calculated() || f->text.isEmpty())
                    continue;
                ++naslova;
                // Twips at 96 dots an inch, as the preview shows a page at 100 %.
                const double px = 96.0 / 1440.0;
                const QFontMetricsF fm(toQFont(f->font));
                // The text inset is taken off both sides, since the preview does not draw letters
                // there.
                const double unutra = (f->width - 2 * TextInset) * px;
                // Wrapping can break a heading only between words, so each single word has to fit
                // the width. A word that is too wide would stick out of the box even if the height
                // were sufficient.
                for (const QString &rec : f->text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    if (fm.horizontalAdvance(rec) > unutra)
                        uske << QStringLiteral("%1 \"%2\": %3 px for %4 px").arg(f->name, rec).arg(fm.horizontalAdvance(rec)).arg(unutra);
                // The rectangle's height is merely large enough not to limit anything; what comes
                // back is the height the wrapped text needs at this width.
                const QRectF b = fm.boundingRect(QRectF(0, 0, unutra, 100000), Qt::TextWordWrap, f->text);
                if (b.height() > f->height * px)
                    uske << QStringLiteral("%1 \"%2\": %3 px high in %4 px").arg(f->name, f->text).arg(b.height()).arg(f->height * px);
            }
        // Guards against an empty success: if the headings stopped matching the filter above, no
        // misfit would be found and the test would pass without measuring anything.
        QVERIFY(naslova >= 12);
        QVERIFY2(uske.isEmpty(), qPrintable(uske.join(QLatin1Char('\n'))));
    }

    // The payroll list's column headings keep off their cell's borders as
    // the figures below them do: each heading stands as far inside its
    // shaded box as the body cell under it stands inside the same column,
    // on the side it is aligned to, and at least that far on the other.
    void payrollListHeadingsKeepCellInsets_data() { payrollListHeadingsFitOnScreen_data(); }
    void payrollListHeadingsKeepCellInsets()
    {
        // An example: in a column box 1000 twips wide at left 0, a body cell at left 60 with width
        // 880 has insets of 60 and 60. A right-aligned heading over it needs exactly 60 on the
        // right and at least 60 on the left.
        QFETCH(QString, report);
        auto r = DefinitionFile::load(QStringLiteral(KOVRA_REPORTS_XML), report);
        QVERIFY(r);
        const Section *tijelo = r->section(QStringLiteral("Detail"));
        QVERIFY(tijelo);
        // The pointers are borrowed from the section's fields, so they hold only while the report
        // r is alive and its fields are unchanged.
        auto tekstovi = [](const Section &s) {
            std::vector<const Field *> out;
            for (const auto &f : s.fields)
                if (f->kind == FieldKind::Text)
                    out.push_back(f.get());
            return out;
        };
        // Compares horizontal positions only, because it also matches a body cell to a heading's
        // box, and the two lie in different sections whose tops are measured apart. Touching edges
        // count as inside. The right edge is computed from left and width because QRect::right()
        // is one less than that.
        auto unutar = [](const QRect &spolja, const Field &f) {
            return f.left >= spolja.left() && f.left + f.width <= spolja.left() + spolja.width();
        };
        // The least inset of a body cell from its column's edges.
        int najmanje = INT_MAX;
        int naslova = 0, ispod = 0;
        QStringList greske;
        for (const Section &s : r->sections) {
            if (!s.repeat)
                continue;
            for (const Field *n : tekstovi(s)) {
                if (n->calculated() || n->text.isEmpty())
                    continue;
                ++naslova;
                // The bordered box the heading stands in: a box around it, or its own border.
                QRect okvir;
                // The heading's own border is the starting point, and a bordered box around it
                // takes precedence. A rectangle that is still null after both steps means there is
                // nothing to measure against.
                if (n->border > 0)
                    okvir = QRect(n->left, n->top, n->width, n->height);
                for (const auto &b : s.fields)
                    if (b->kind == FieldKind::Box && b->border > 0 && unutar(QRect(b->left, b->top, b->width, b->height), *n))
                        okvir = QRect(b->left, b->top, b->width, b->height);
                if (okvir.isNull()) {
                    greske << QStringLiteral("%1 \"%2\": no border").arg(n->name, n->text);
                    continue;
                }
                const int lijevo = n->left - okvir.left();
                const int desno = okvir.left() + okvir.width() - (n->left + n->width);
                const Field *celija = nullptr;
                // The body cell is found by position, not by name: it is a text field that lies
                // within the left and right edges of the heading's box.
                for (const Field *c : tekstovi(*tijelo))
                    if (unutar(okvir, *c))
                        celija = c;
                if (!celija) {
                    // A column without figures (the signature): the insets checked below.
                    if (std::min(lijevo, desno) <= 0)
                        greske << QStringLiteral("%1 \"%2\": %3 / %4 twips").arg(n->name, n->text).arg(lijevo).arg(desno);
                    continue;
                }
                ++ispod;
                const int cl = celija->left - okvir.left();
                const int cd = okvir.left() + okvir.width() - (celija->left + celija->width);
                najmanje = std::min({najmanje, cl, cd});
                // The low four bits of align hold the horizontal alignment, and 2 there means
                // right. The mask keeps the other bits out of the comparison.
                const bool desnoPoravnat = (n->align & 0xf) == 0x2;
                // The aligned side has to match exactly, since that is where heading and figures
                // visibly line up. The other side only needs enough room, which the check after
                // this one covers.
                if (desnoPoravnat ? desno != cd : lijevo != cl)
                    greske << QStringLiteral("%1 \"%2\": %3 / %4 twips inside, the figures %5 / %6")
                                  .arg(n->name, n->text).arg(lijevo).arg(desno).arg(cl).arg(cd);
                if (std::min(lijevo, desno) < std::min(cl, cd))
                    greske << QStringLiteral("%1 \"%2\": %3 / %4 twips inside").arg(n->name, n->text).arg(lijevo).arg(desno);
            }
        }
        QVERIFY(naslova >= 12);
        QVERIFY(ispod >= 11);
        // Without this the headings could match body cells that touch the border themselves, with
        // insets of 0 on both. INT_MAX would mean that no cell was measured at all.
        QVERIFY(najmanje > 0 && najmanje != INT_MAX);
        QVERIFY2(greske.isEmpty(), qPrintable(greske.join(QLatin1Char('\n'))));
    }

    // The widest values a column of a filing form holds are printed whole:
    // a worker's 13-digit JMB, a long name, a period, an item's five-figure
    // amounts and a month's six-figure totals.
    void formColumnsHoldTheirValues_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QVariantList>("row");
        // The values stand in the order of the column names below, twenty of each. Adding a column
        // means adding its value at the same place, or the later amounts end up under the wrong
        // names.
        const QVariantList ioppd{1, 2026, 11, QStringLiteral("0041"), QStringLiteral("0101990210011"),
                                 QStringLiteral("Radoničić-Đurašević Milica"), 1, QDate(2026, 11, 1), QDate(2026, 11, 30),
                                 89999.99, 8999.99, 1499.99, 13499.99, 7999.99, 999.99, 13499.99, 7999.99, 999.99,
                                 999.99, 59999.99};
        QTest::newRow("IOPPD")
            << QStringLiteral("IOPPD")
            << QStringList{"ZaglavljeID", "Godina", "Mjesec", "Radnik", "PIB", "PrezimeIIme", "OsnovID", "PeriodOd",
                           "PeriodDo", "Bruto", "Porez", "Prirez", "PIO", "Zdravstvo", "Nezaposleni", "PPIO",
                           "PZdravstvo", "PNezaposleni", "PFondRada", "Neto"}
            << ioppd;
    }
    void formColumnsHoldTheirValues()
    {
        QFETCH(QString, report);
        QFETCH(QStringList, columns);
        QFETCH(QVariantList, row);
        auto r = DefinitionFile::load(QStringLiteral(KOVRA_REPORTS_XML), report);
        auto d = std::make_shared<MemoryDataSource>(columns);
        QList<Value> v;
        for (const QVariant &x : row)
            v << (x.typeId() == QMetaType::Double ? Value(Money::fromRaw(qint64(std::llround(x.toDouble() * 10000))))
                  : x.typeId() == QMetaType::QDate ? Value(x.toDate())
                  : x.typeId() == QMetaType::Int   ? Value(x.toInt())
                                                   : Value(x.toString()));
        // Eleven rows: the totals are eleven times each amount.
        for (int i = 0; i < 11; ++i)
            d->addRow(v);
        ReportEngine e;
        e.setReport(r);
        e.setData(d);
        Document doc;
        QCOMPARE(e.run(&doc), ReportEngine::Result::Ok);
        QStringList cut;
        for (const Page &p : doc.pages)
            for (const PageItem &it : p.items)
                if (it.text.contains(QChar(0x2026)))
                    cut << it.text;
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        // Shows that the rows were really printed; a document without them would have no cut texts
        // either.
        QVERIFY(allText(doc).contains(QStringLiteral("0101990210011")));
    }

    void listWithGroupsAndTotals()
    {
        auto r = DefinitionFile::load(QStringLiteral(KOVRA_REPORTS_XML), QStringLiteral("NetoPoOpstinama"));
        ReportEngine e;
        Recorder rec;
        e.setReport(r);
        // The rows come in rotation, Bar, Budva, Kotor, so neighbours belong to different groups.
        // The three headings come out once each and in order only if the engine sorts by
        // municipality before it starts breaking groups.
        e.setData(test::workers(120));
        e.setEvents(&rec);
        Document doc;
        QCOMPARE(e.run(&doc), ReportEngine::Result::Ok);
        QVERIFY(doc.pageCount() >= 3);
        const QString text = allText(doc);
        // Groups in order with their own totals: Bar holds workers 1, 4, ..., 118 (40 of them).
        const qsizetype bar = text.indexOf(QStringLiteral("Opština: Bar")), budva = text.indexOf(QStringLiteral("Opština: Budva")),
                        kotor = text.indexOf(QStringLiteral("Opština: Kotor"));
        QVERIFY2(bar >= 0 && bar < budva && budva < kotor, qPrintable(QStringLiteral("%1 %2 %3 ").arg(bar).arg(budva).arg(kotor) + text.mid(budva - 100, 300)));
        // Bar: gross sum = 40 * 1000.10 + (0 + 3 + ... + 117) = 40004 + 2340 = 42344.00
        QVERIFY2(text.contains(QStringLiteral("Ukupno Bar (radnika: 40)\n42.344,00")), qPrintable(text.mid(text.indexOf(QStringLiteral("Ukupno Bar")), 80)));
        // Whole report: 120 * 1000.10 + 7140 = 127152.00 gross; 120 * 700.05 + 7140 = 91146.00 net.
        QVERIFY(text.contains(QStringLiteral("Svega (radnika: 120)\n127.152,00\n91.146,00")));
        // Rows sorted by surname inside the group.
        QVERIFY(text.indexOf(QStringLiteral("PREZIME00001")) < text.indexOf(QStringLiteral("PREZIME00004")));
        // The page footer knows the page count.
        QVERIFY(doc.pageText(0).contains(QStringLiteral("Strana 1 od %1").arg(doc.pageCount())));
        // The total number of pages is known only after the last page has been laid out, yet it
        // has to appear on the first one, so the engine must fill it in afterwards.
        QVERIFY(doc.pageText(doc.pageCount() - 1).contains(QStringLiteral("Strana %1 od %1").arg(doc.pageCount())));
        // Events: each section formatted once, print event applied to computed values.
        QCOMPARE(rec.formatted.value(0), 1);
        // Format events come once per section and run, not per page or row: section 3 is the page
        // header, and its count is 1 although the document has at least three pages. The print
        // event does reach the single rows, which is why several surnames appear in capitals.
        QCOMPARE(rec.formatted.value(3), 1);
        QCOMPARE(rec.pagesSeen, doc.pageCount());
        QCOMPARE(rec.log.first(), QStringLiteral("open"));
        QCOMPARE(rec.log.last(), QStringLiteral("close"));
        // Nothing crosses the bottom margin except the page footer.
        for (const Page &p : doc.pages)
            for (const PageItem &it : p.items)
                QVERIFY(it.rect.bottom() <= doc.pageHeight - doc.marginBottom);
    }

    void noData()
    {
        auto r = DefinitionFile::load(QStringLiteral(KOVRA_REPORTS_XML), QStringLiteral("NetoPoOpstinama"));
        ReportEngine e;
        Recorder rec;
        e.setReport(r);
        e.setData(test::workers(0));
        e.setEvents(&rec);
        Document doc;
        // An empty source is not an error. The engine asks noData(), and the Recorder's answer of
        // true stops the run with a result of its own and an empty document.
        QCOMPARE(e.run(&doc), ReportEngine::Result::NoData);
        QCOMPARE(doc.pageCount(), 0);
        QVERIFY(rec.log.contains(QStringLiteral("nodata")));
    }

    void formWithParameters()
    {
        auto r = DefinitionFile::load(QStringLiteral(KOVRA_REPORTS_XML), QStringLiteral("PotvrdaOZaradi"));
        // These fields are parameters: the caller sets their text before the run, and the sentence
        // on the form takes them in through an expression. The amount is given as plain text with
        // a point and comes out as 1.234,50 there.
        r->field(QStringLiteral("ImeRadnika"))->setText(QStringLiteral("Marko Marković"));
        r->field(QStringLiteral("JMBG"))->setText(QStringLiteral("0101990210011"));
        r->field(QStringLiteral("Period"))->setText(QStringLiteral("januar - jun 2024"));
        r->field(QStringLiteral("Iznos"))->setText(QStringLiteral("1234.5"));
        r->field(QStringLiteral("Svrha"))->setText(QStringLiteral("podizanja kredita"));
        // The angle brackets and the ampersand are there on purpose. A text set from outside has
        // to be printed character by character and not be taken for markup.
        r->field(QStringLiteral("hFirma"))->setText(QStringLiteral("Kovra d.o.o. <Podgorica> & sin"));
        r->field(QStringLiteral("Broj"))->setText(QStringLiteral("17/2024"));
        ReportEngine e;
        e.setReport(r);
        Document doc;
        // No data source is set here, and that still gives one page. A source that is set but has
        // no rows is another case, see noData().
        QCOMPARE(e.run(&doc), ReportEngine::Result::Ok);
        QCOMPARE(doc.pageCount(), 1);
        const QString t = doc.pageText(0);
        QVERIFY(t.contains(QStringLiteral("17/2024")));
        QVERIFY(t.contains(QStringLiteral("P O T V R D A")));
        QVERIFY(t.contains(QStringLiteral("Potvrđuje se da je Marko Marković, JMBG 0101990210011, zaposlen/a kod poslodavca "
                                          "Kovra d.o.o. <Podgorica> & sin i da je u periodu januar - jun 2024 ostvario/la "
                                          "prosječnu mjesečnu neto zaradu u iznosu od 1.234,50 €.")));
        // Hidden parameter fields are not printed on their own.
        QCOMPARE(t.count(QStringLiteral("0101990210011")), 1);
        // The long text grew and pushed nothing off: the purpose line starts below it.
        QRect body, purpose;
        for (const PageItem &it : doc.pages[0].items) {
            if (it.text.startsWith(QStringLiteral("Potvrđuje"))) body = it.rect;
            if (it.text.startsWith(QStringLiteral("Potvrda se izdaje"))) purpose = it.rect;
        }
        // Both rectangles stay invalid if their texts are not found. Without this check the
        // comparison of positions would work on default rectangles and say nothing about the
        // layout.
        QVERIFY2(body.isValid() && purpose.isValid(), qPrintable(t));
        QVERIFY(purpose.top() >= body.bottom());
    }

    void subreportLinkedRows()
    {
        auto r = DefinitionFile::load(QStringLiteral(KOVRA_REPORTS_XML), QStringLiteral("KarticaRadnika"));
        ReportEngine e;
        e.setReport(r);
        e.setData(test::workers(30));
        // The subreport receives the lines of all 30 workers, with each worker's months in falling
        // order. The engine has to pick out the rows that belong to the current worker and sort
        // them by month.
        e.setSubreportData(QStringLiteral("KarticaRadnikaStavke"), test::cardLines(30, 12));
        Document doc;
        QCOMPARE(e.run(&doc), ReportEngine::Result::Ok);
        QVERIFY2(doc.pageCount() >= 4, qPrintable(QString::number(doc.pageCount())));
        const QString text = allText(doc);
        // Every worker's lines, sorted by month, with the worker's own total (12 months: 7800 gross, 5460 net).
        QCOMPARE(text.count(QStringLiteral("Ukupno\n7.800,00\n5.460,00")), 30);
        const qsizetype w2 = text.indexOf(QStringLiteral("0002 - Prezime00002"));
        const qsizetype w3 = text.indexOf(QStringLiteral("0003 - Prezime00003"));
        QVERIFY(w2 > 0 && w3 > w2);
        // The part from the second worker's heading to the third's, so the counts below see one
        // card only. Twelve months there, and not 360, show that the link between parent and
        // subreport works.
        const QString block = text.mid(w2, w3 - w2);
        QCOMPARE(block.count(QStringLiteral("/2024")), 12);
        QVERIFY(block.indexOf(QStringLiteral("01/2024")) < block.indexOf(QStringLiteral("12/2024")));
        // Subreport items sit right of the parent's margin plus the field's left.
        bool found = false;
        for (const PageItem &it : doc.pages[0].items)
            if (it.text == QStringLiteral("Mjesec")) {
                QCOMPARE(it.rect.left(), doc.marginLeft + 400);
                found = true;
            }
        QVERIFY(found);
    }

    // A worker card never leaves its heading behind: a card that fits on a page moves whole, and one
    // longer than a page has its heading and the month captions again on every page it continues on.
    void workerCardPageFlow_data()
    {
        QTest::addColumn<int>("workers");
        QTest::addColumn<int>("months");
        // Nine cards of twelve months are too many for one page, so some card meets a page end and
        // has to move as a whole. The other row has 70 months to a card, so a card must break, and
        // the repeated headings are put to the test.
        QTest::newRow("cards that fit a page move whole") << 9 << 12;
        QTest::newRow("a card longer than a page") << 2 << 70;
    }
    void workerCardPageFlow()
    {
        QFETCH(int, workers);
        QFETCH(int, months);
        auto r = DefinitionFile::load(QStringLiteral(KOVRA_REPORTS_XML), QStringLiteral("KarticaRadnika"));
        ReportEngine e;
        e.setReport(r);
        e.setData(test::workers(workers));
        e.setSubreportData(QStringLiteral("KarticaRadnikaStavke"), test::cardLines(workers, months));
        Document doc;
        QCOMPARE(e.run(&doc), ReportEngine::Result::Ok);
        QVERIFY(doc.pageCount() >= 2);
        // Both patterns cover a whole line, so a heading or a month is counted only where it
        // stands as an item of its own and not inside a longer text.
        static const QRegularExpression heading(QStringLiteral("^\\d{4} - Prezime.*$"));
        static const QRegularExpression month(QStringLiteral("^\\d\\d/2024$"));
        int monthLines = 0;
        for (int p = 0; p < doc.pageCount(); ++p) {
            const QStringList lines = doc.pageText(p).split(QLatin1Char('\n'));
            const qsizetype firstMonth = lines.indexOf(month);
            // A page without month lines has no table that would need a heading, so there is
            // nothing to check on it.
            if (firstMonth < 0)
                continue;
            const qsizetype firstHeading = lines.indexOf(heading);
            QVERIFY2(firstHeading >= 0 && firstHeading < firstMonth, qPrintable(QStringLiteral("page %1").arg(p + 1)));
            QVERIFY(lines.indexOf(QStringLiteral("Mjesec"), firstHeading) < firstMonth);
            // No heading is the last thing on a page.
            const qsizetype lastHeading = lines.lastIndexOf(heading);
            // Looks for a month line after the last heading of the page. indexOf() gives -1 when
            // there is none, which fails the comparison, so a heading left alone at the bottom is
            // caught.
            QVERIFY(lines.indexOf(month, lastHeading) > lastHeading);
            monthLines += int(lines.filter(month).size());
            if (months == 12)   // whole cards only: as many totals as headings
                QCOMPARE(lines.count(QStringLiteral("Ukupno")), lines.filter(heading).size());
        }
        // Added up over all pages, the month lines must number exactly 9 * 12 = 108 or 2 * 70 =
        // 140, so that repeating the headings does not cost or double any rows.
        QCOMPARE(monthLines, workers * months);
    }

    void cancelStopsTheRun()
    {
        auto r = DefinitionFile::load(QStringLiteral(KOVRA_REPORTS_XML), QStringLiteral("NetoPoOpstinama"));
        ReportEngine e;
        Recorder rec;
        // Has to be set before run(), because newPage() calls cancel() through this pointer once
        // page 2 is reached. With 500 rows that page surely comes: 120 rows of the same report
        // already fill at least three.
        rec.engine = &e;
        rec.stopAtPage = 2;
        e.setReport(r);
        e.setData(test::workers(500));
        e.setEvents(&rec);
        Document doc;
        QCOMPARE(e.run(&doc), ReportEngine::Result::Cancelled);
        // A cancelled run hands over no half-finished document, and the engine is no longer busy,
        // so its caller does not have to tidy up after it.
        QCOMPARE(doc.pageCount(), 0);
        QVERIFY(!e.busy());
    }

    void runtimeErrorIsReported_data()
    {
        QTest::addColumn<QByteArray>("field");
        // Each expression in these rows is well formed and loads without complaint; it fails only
        // when a row's values are put in. That separates them from badDefinitions(), where load()
        // itself refuses.
        QTest::newRow("unknown name") << QByteArray("expr=\"NemaKolone * 2\"");
        QTest::newRow("Year of a text column") << QByteArray("expr=\"Year(Prezime)\"");
        QTest::newRow("DateSerial of a text column") << QByteArray("expr=\"DateSerial(Prezime, 1, 1)\"");
        QTest::newRow("smallest integer \\ -1") << QByteArray("expr=\"(-9223372036854775807-1) \\ -1\"");
        // The Mod part gives 0 and does no harm here; it is the product 9223372036854775807 * 2
        // that leaves the range and fails the run.
        QTest::newRow("smallest integer Mod -1 in a sum") << QByteArray("expr=\"Bruto + ((-9223372036854775807-1) Mod -1) + 9223372036854775807 * 2\"");
    }
    void runtimeErrorIsReported()
    {
        QFETCH(QByteArray, field);
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("r.xml"),
                                       "<reports><report name=\"A\"><section kind=\"detail\" height=\"200\">"
                                       "<field name=\"x\" width=\"1000\" height=\"200\" " + field
                                           + "/></section></report></reports>");
        ReportEngine e;
        Recorder rec;
        e.setReport(DefinitionFile::load(path, QStringLiteral("A")));
        e.setData(test::workers(3));
        e.setEvents(&rec);
        Document doc;
        // During a run an expression error does not leave run() as an exception. It appears in
        // three places that have to agree: the result, the engine's last error number and the
        // error event.
        QCOMPARE(e.run(&doc), ReportEngine::Result::Failed);
        QCOMPARE(e.lastErrorNumber(), ReportErr::BadScript);
        QVERIFY(rec.log.join(QLatin1Char('|')).contains(QStringLiteral("error 1017")));
    }

    // A total that also needs the page count is worked out after the last
    // page, over the rows of its section, which must still be there.
    void totalWithPageCount()
    {
        QTemporaryDir dir;
        // The XML entities stand for the joining sign and the quotes, so the expression reads:
        // Count(*) & " / " & Sum(Bruto) & " / " & Pages.
        const QString path = writeFile(dir, QStringLiteral("r.xml"),
                                       "<reports><report name=\"A\"><section kind=\"detail\" height=\"200\">"
                                       "<field name=\"p\" width=\"2000\" height=\"200\" expr=\"Prezime\"/></section>"
                                       "<section kind=\"reportFooter\" height=\"300\"><field name=\"c\" width=\"3000\" height=\"200\" "
                                       "expr=\"Count(*) &amp; &quot; / &quot; &amp; Sum(Bruto) &amp; &quot; / &quot; &amp; Pages\"/></section>"
                                       "</report></reports>");
        ReportEngine e;
        e.setReport(DefinitionFile::load(path, QStringLiteral("A")));
        e.setData(test::workers(4));
        Document doc;
        // The expected text ends in 4006,4 and not 4006,40 because the sum is joined without a
        // format, and money then drops its trailing zeros.
        QCOMPARE(e.run(&doc), ReportEngine::Result::Ok);
        // Gross 1000.10 + 1001.10 + 1002.10 + 1003.10.
        QVERIFY2(allText(doc).contains(QStringLiteral("4 / 4006,4 / 1")), qPrintable(allText(doc)));
    }

    void pageBreaksAndCustomPaper()
    {
        QTemporaryDir dir;
        // The page leaves 8640 - 400 = 8240 twips between its margins, room for sixteen sections
        // of 500. So it is the break attribute alone that puts each of the five rows on a page of
        // its own.
        const QString path = writeFile(dir, QStringLiteral("r.xml"),
                                       "<reports><report name=\"Listic\">"
                                       "<page paper=\"256\" width=\"6120\" height=\"8640\" left=\"200\" top=\"200\" right=\"200\" bottom=\"200\"/>"
                                       "<section kind=\"detail\" height=\"500\" break=\"after\">"
                                       "<field name=\"x\" width=\"3000\" height=\"300\" expr=\"Prezime\"/></section></report></reports>");
        ReportEngine e;
        e.setReport(DefinitionFile::load(path, QStringLiteral("Listic")));
        e.setData(test::workers(5));
        Document doc;
        QCOMPARE(e.run(&doc), ReportEngine::Result::Ok);
        // The break belongs between rows: after the last one nothing follows, so no sixth page may
        // be started.
        QCOMPARE(doc.pageCount(), 5);    // one slip a page, no empty page at the end
        QCOMPARE(doc.pageWidth, 6120);
        QCOMPARE(doc.pageHeight, 8640);
        QCOMPARE(doc.pageText(4), QStringLiteral("Prezime00005"));
    }
};

// This needs the main function with a GUI application, because fonts and their metrics are
// measured here, which Qt allows only once a QGuiApplication exists. The guiless variant would not
// do.
QTEST_MAIN(TestEngine)
#include "tst_engine.moc"
