/*
 * Pins down the arithmetic, rounding, parsing and formatting of an amount held as a 64-bit count
 * of ticks of 0.0001. Most tests are tables: a data slot lists texts, the test slot turns them
 * into amounts through M, calls one operation and compares the result exactly. Two rounding rules
 * are kept apart, since amounts round ties to the even neighbour while formatted text rounds them
 * away from zero. Results that do not fit the tick count must throw MoneyOverflow and not wrap
 * around. The default number locale is state shared by the whole process, and the test that
 * changes it puts it back.
 */
#include "platform/types/Error.h"
#include "platform/types/Money.h"

#include <QtTest>
#include <cmath>
#include <limits>

using kovra::Money;
using kovra::MoneyOverflow;

namespace {

// An amount written with '.' as decimal point, exactly.
Money M(const char *text)
{
    // The C locale is passed explicitly so that the amounts in the tables mean the same whatever
    // the default locale is at that moment.
    const auto m = Money::parse(QString::fromLatin1(text), QLocale::c());
    // A text that does not parse is a mistake in a table, so the run is aborted instead of
    // counting a failed row.
    if (!m)
        qFatal("bad test amount %s", text);
    return *m;
}

// Decimal comma and grouping point. Tests pass this locale explicitly, so they do not depend on
// the default one.
QLocale montenegrin()
{
    return QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Montenegro);
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order of
// declaration. Slots ending in _data feed rows to the slot they are named after and are not run as
// tests.
class TstMoney : public QObject {
    Q_OBJECT

private slots:
    void rounded_data();
    void rounded();
    void roundedOverflow();

    void fromDouble_data();
    void fromDouble();
    void fromDoubleRejects_data();
    void fromDoubleRejects();

    void exactSums();
    void multiply_data();
    void multiply();
    void arithmeticOverflow_data();
    void arithmeticOverflow();

    void percentForms_data();
    void percentForms();
    void doubleHelpers_data();
    void doubleHelpers();
    void divideByZero();

    void parse_data();
    void parse();
    void parseOverflow();
    void defaultLocale();

    void format_data();
    void format();
    void formatRejectsUnknownPattern_data();
    void formatRejectsUnknownPattern();
    void formatLocale_data();
    void formatLocale();
    void plainString_data();
    void plainString();
};

void TstMoney::rounded_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    // Ties go to the even neighbour, decided on the exact fixed-point value.
    QTest::newRow("0.125 -> 0.12") << "0.125" << 2 << "0.12";
    // 0.135 is 1350 ticks, or 13.5 steps of 0.01. The neighbours are 13 and 14, and the even one
    // wins; with 0.125 the same rule goes down to 12.
    QTest::newRow("0.135 -> 0.14") << "0.135" << 2 << "0.14";
    // The sign plays no part in choosing the neighbour: -12.5 steps go to -12, just as 12.5 go to
    // 12.
    QTest::newRow("-0.125 -> -0.12") << "-0.125" << 2 << "-0.12";
    QTest::newRow("-0.135 -> -0.14") << "-0.135" << 2 << "-0.14";
    QTest::newRow("12.345 -> 12.34") << "12.345" << 2 << "12.34";
    // 0.1251 is 12.51 steps of 0.01. One tick past the middle is no longer a tie, so the nearer
    // step 13 wins although it is odd.
    QTest::newRow("above tie up") << "0.1251" << 2 << "0.13";
    QTest::newRow("below tie down") << "0.1349" << 2 << "0.13";
    QTest::newRow("negative above tie") << "-0.1251" << 2 << "-0.13";
    QTest::newRow("2.5 -> 2") << "2.5" << 0 << "2";
    QTest::newRow("3.5 -> 4") << "3.5" << 0 << "4";
    QTest::newRow("-2.5 -> -2") << "-2.5" << 0 << "-2";
    QTest::newRow("-3.5 -> -4") << "-3.5" << 0 << "-4";
    QTest::newRow("0.5 -> 0") << "0.5" << 0 << "0";
    QTest::newRow("1.5 -> 2") << "1.5" << 0 << "2";
    // At three decimals a step is 10 ticks: 15 ticks are 1.5 steps and go up to 2, while the 25
    // ticks of the next row are 2.5 steps and go down to 2.
    QTest::newRow("three decimals tie") << "0.0015" << 3 << "0.002";
    QTest::newRow("three decimals tie even") << "0.0025" << 3 << "0.002";
    QTest::newRow("one decimal") << "0.25" << 1 << "0.2";
    QTest::newRow("four decimals unchanged") << "1.2345" << 4 << "1.2345";
    // 9.995 is 999.5 steps of 0.01; the even neighbour is 1000, so the carry runs through both
    // decimals into the units.
    QTest::newRow("carry into units") << "9.995" << 2 << "10";
}

void TstMoney::rounded()
{
    QFETCH(QString, amount);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    // The temporary byte array lives until the end of the full expression, so the pointer from
    // constData() stays valid while M reads it.
    const Money m = M(amount.toLatin1().constData());
    QCOMPARE(m.rounded(decimals), M(expected.toLatin1().constData()));
    // round2 is a shorthand and must not drift from the general form, so the rows at two decimals
    // check both.
    if (decimals == 2)
        QCOMPARE(m.round2(), m.rounded(2));
}

void TstMoney::roundedOverflow()
{
    // 922337203685477.5807 rounded to whole units needs one more unit than fits.
    QVERIFY_THROWS_EXCEPTION(MoneyOverflow, Money::max().rounded(0));
    // The largest amount ends in the raw digits 07. At two decimals these 7 ticks lie below the
    // half step of 50 and are dropped, so this rounding goes down and still fits.
    QCOMPARE(Money::max().rounded(2).raw(), Money::max().raw() - 7);
    // A tick is the fourth decimal, so asking for five is a misuse of the call and raises a
    // different exception type from an overflow.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, M("1").rounded(5));
}

void TstMoney::fromDouble_data()
{
    // Each row is rounded twice, first to the tick and then to the cent, because the second step
    // starts from the already rounded amount and not from the double.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("four");  // at four decimals
    QTest::addColumn<QString>("two");   // then at two decimals

    // 1.005 is stored as 1.00499999999999989...: it is 1.0050 at four decimals
    // and, that being an exact tie, 1.00 at two.
    QTest::newRow("1.005") << 1.005 << "1.005" << "1.00";
    QTest::newRow("0.125") << 0.125 << "0.125" << "0.12";
    // The double nearest to 0.135 is not exactly 0.135, but at four decimals it becomes 1350
    // ticks, a true tie that goes to the even 0.14.
    QTest::newRow("0.135") << 0.135 << "0.135" << "0.14";
    QTest::newRow("-0.125") << -0.125 << "-0.125" << "-0.12";
    // Exactly representable ties at the fifth decimal: halves to even.
    QTest::newRow("1/32 tie down") << 0.03125 << "0.0312" << "0.03";
    // 0.09375 is 937.5 ticks and goes to the even 938. From there 9.38 steps of 0.01 give 0.09,
    // with no tie involved.
    QTest::newRow("3/32 tie up") << 0.09375 << "0.0938" << "0.09";
    QTest::newRow("-1/32 tie") << -0.03125 << "-0.0312" << "-0.03";
    // 123456.78905 is stored slightly above the tie.
    QTest::newRow("above tie") << 123456.78905 << "123456.7891" << "123456.79";
    QTest::newRow("tiny") << 1e-9 << "0" << "0";
    // The result must equal plain zero: a count of ticks has no negative zero, unlike a double.
    QTest::newRow("negative tiny") << -1e-9 << "0" << "0";
    // This is 9e18 ticks, close to the limit of about 9.22e18, so the scaling by 10000 is tested
    // near the top of the range.
    QTest::newRow("large") << 900000000000000.0 << "900000000000000" << "900000000000000";
    QTest::newRow("zero") << 0.0 << "0" << "0";
}

void TstMoney::fromDouble()
{
    QFETCH(double, value);
    QFETCH(QString, four);
    QFETCH(QString, two);
    const Money m = Money::fromDouble(value);
    // The comparison is exact. Money is a fixed-point count, so there is no tolerance that could
    // hide an amount that is off by one tick.
    QCOMPARE(m, M(four.toLatin1().constData()));
    QCOMPARE(m.round2(), M(two.toLatin1().constData()));
}

void TstMoney::fromDoubleRejects_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("1e300") << 1e300;
    QTest::newRow("-1e300") << -1e300;
    // 1e15 units would be 1e19 ticks, just beyond the 64-bit limit of about 9.22e18.
    QTest::newRow("1e15") << 1e15;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    // NaN compares false with every limit, so a check of the form "value > max" does not catch it;
    // it must end in the same exception as a value that is too large.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
}

void TstMoney::fromDoubleRejects()
{
    QFETCH(double, value);
    QVERIFY_THROWS_EXCEPTION(MoneyOverflow, Money::fromDouble(value));
}

void TstMoney::exactSums()
{
    // Where doubles drift, fixed point stays exact.
    Money sum;
    // A default-constructed amount serves as the zero to add to. Each step adds 1000 ticks, so the
    // sum is exactly 1000000 ticks, which is 100.
    for (int i = 0; i < 1000; ++i)
        sum += M("0.1");
    QCOMPARE(sum, M("100"));
    QCOMPARE(M("0.1") + M("0.2"), M("0.3"));
    QCOMPARE(M("1000000.01") - M("0.02"), M("999999.99"));
    QCOMPARE(-M("5.5"), M("-5.5"));
    Money d = M("10");
    // 100000 ticks minus 100001 leave -1, the smallest step below zero, so the subtraction must
    // not round or stop at zero.
    d -= M("10.0001");
    QCOMPARE(d, M("-0.0001"));
    QCOMPARE(Money::fromUnits(12), M("12"));
    // The cast settles the operand type, so this is the product with a plain integer: 123400 ticks
    // times 3 are 370200 ticks, with nothing to round.
    QCOMPARE(M("12.34") * std::int64_t(3), M("37.02"));
}

void TstMoney::multiply_data()
{
    // Multiplying two tick counts gives a number with eight decimals, which has to be brought back
    // to four. The values on the right of the rows are the exact products before that rounding.
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("product");

    QTest::newRow("exact") << "12.34" << "3" << "37.02";
    // 12345 times 105000 ticks is 1296225000; divided by 10000 that is 129622.5, which goes to the
    // even 129622.
    QTest::newRow("tie to even down") << "1.2345" << "10.5" << "12.9622";  // 12.96225
    QTest::newRow("tie to even up") << "0.0003" << "0.5" << "0.0002";      // 0.00015
    QTest::newRow("tie to zero") << "0.0001" << "0.5" << "0";              // 0.00005
    QTest::newRow("negative tie") << "-0.0003" << "0.5" << "-0.0002";
    QTest::newRow("above tie") << "1.0001" << "1.0001" << "1.0002";        // 1.00020001
    // The raw product, 1234567891234 times 10000000, is about 1.23e19 and too big for 64 bits,
    // although the final amount fits easily. The intermediate result needs a wider type.
    QTest::newRow("large") << "123456789.1234" << "1000" << "123456789123.4";
}

void TstMoney::multiply()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, product);
    const Money x = M(a.toLatin1().constData()), y = M(b.toLatin1().constData());
    QCOMPARE(x * y, M(product.toLatin1().constData()));
    // Both orders must round alike, so that a caller may write quantity and price either way
    // round.
    QCOMPARE(y * x, x * y);
}

void TstMoney::arithmeticOverflow_data()
{
    // The number selects a case in the switch of the test below; the row names are mere labels, so
    // a new row needs a new case as well.
    QTest::addColumn<int>("op");
    QTest::newRow("max + 0.0001") << 0;
    QTest::newRow("min - 0.0001") << 1;
    // The smallest amount is -9223372036854775808 ticks. Its positive counterpart is one more than
    // the largest amount, so the negation does not fit.
    QTest::newRow("-min") << 2;
    // The product would be 1e18 units, while the range ends near 9.22e14 units. Both factors fit
    // on their own.
    QTest::newRow("1e9 * 1e9") << 3;
    QTest::newRow("max * 2") << 4;
    QTest::newRow("fromUnits(1e15)") << 5;
    QTest::newRow("max += 1") << 6;
}

void TstMoney::arithmeticOverflow()
{
    QFETCH(int, op);
    const Money tick = Money::fromRaw(1);
    // The operation is wrapped in a lambda so that it runs inside the macro below, which can then
    // see the exception. Returning the amount gives all the cases one form.
    auto run = [&]() -> Money {
        switch (op) {
        case 0: return Money::max() + tick;
        case 1: return Money::min() - tick;
        case 2: return -Money::min();
        case 3: return M("1000000000") * M("1000000000");
        case 4: return Money::max() * std::int64_t(2);
        case 5: return Money::fromUnits(1000000000000000LL);
        // This covers row 6. The braces give the local variable its own scope, and += is tried on
        // its own because the other rows do not touch it.
        default: { Money m = Money::max(); m += Money::fromUnits(1); return m; }
        }
    };
    QVERIFY_THROWS_EXCEPTION(MoneyOverflow, run());
}

void TstMoney::percentForms_data()
{
    // The rate is a percentage, so 9 means 9%. The two result columns differ on purpose: the order
    // of multiplying and dividing decides the last decimal.
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("percentOf");        // a * b / 100
    QTest::addColumn<QString>("perHundredTimes");  // a / 100 * b

    // 7.185 * 9 = 64.665 exactly; / 100 in double lands just above the tie,
    // while 7.185 / 100 * 9 lands just below it.
    QTest::newRow("7.185 at 9%") << "7.185" << "9" << "0.6467" << "0.6466";
    // The exact answer is 1.75995, a tie at the fifth decimal. The two forms end at 1.76 and
    // 1.7599, so replacing one with the other would move results by a tick.
    QTest::newRow("19.555 at 9%") << "19.555" << "9" << "1.76" << "1.7599";
    // Away from a tie both forms agree: 15% of 1000 is 150 either way.
    QTest::newRow("plain") << "1000" << "15" << "150" << "150";
    QTest::newRow("negative") << "-7.185" << "9" << "-0.6467" << "-0.6466";
}

void TstMoney::percentForms()
{
    QFETCH(QString, amount);
    QFETCH(QString, rate);
    QFETCH(QString, percentOf);
    QFETCH(QString, perHundredTimes);
    const Money a = M(amount.toLatin1().constData()), r = M(rate.toLatin1().constData());
    QCOMPARE(Money::percentOf(a, r), M(percentOf.toLatin1().constData()));
    QCOMPARE(Money::perHundredTimes(a, r), M(perHundredTimes.toLatin1().constData()));
}

void TstMoney::doubleHelpers_data()
{
    QTest::addColumn<QString>("amount");
    // The flag picks the operation under test, mulDouble when true and divDouble when false; the
    // factor column is then the multiplier or the divisor.
    QTest::addColumn<bool>("multiply");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("expected");

    QTest::newRow("div exact") << "1234.56" << false << 3.0 << "411.52";
    // 33.33333... is cut to the nearest tick, while 200 / 3 in the next row is 66.66666... and
    // rounds up to 66.6667.
    QTest::newRow("div thirds down") << "100" << false << 3.0 << "33.3333";
    QTest::newRow("div thirds up") << "200" << false << 3.0 << "66.6667";
    QTest::newRow("div negative") << "-200" << false << 3.0 << "-66.6667";
    // 176 / 168 has no finite decimal form. The product is 1047.61904..., which is 1047.6190 at
    // four decimals.
    QTest::newRow("mul hours") << "1000" << true << 176.0 / 168.0 << "1047.619";
    // Done in double: 0.0003 is stored below itself, so half of it is below
    // the tie and rounds down, where the fixed-point product rounds to even (up).
    QTest::newRow("mul in double") << "0.0003" << true << 0.5 << "0.0001";
}

void TstMoney::doubleHelpers()
{
    QFETCH(QString, amount);
    QFETCH(bool, multiply);
    QFETCH(double, factor);
    QFETCH(QString, expected);
    const Money a = M(amount.toLatin1().constData());
    const Money r = multiply ? a.mulDouble(factor) : a.divDouble(factor);
    QCOMPARE(r, M(expected.toLatin1().constData()));
}

void TstMoney::divideByZero()
{
    // In floating point a division by zero yields infinity instead of stopping, so the zero
    // divisor has to be reported explicitly, and as a domain error, not as an overflow.
    QVERIFY_THROWS_EXCEPTION(std::domain_error, M("1").divDouble(0.0));
    QVERIFY_THROWS_EXCEPTION(MoneyOverflow, Money::max().mulDouble(2.0));
}

void TstMoney::parse_data()
{
    // The expected column is written with a decimal point for M and is read back only in the rows
    // marked valid.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("expected");

    const QLocale me = montenegrin();
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("grouped with comma") << "1.234,56" << me << true << "1234.56";
    // The comma is the decimal sign here, so three digits after it are decimals and not a group.
    // Under the English locale the same text is 12345, as a later row shows.
    QTest::newRow("12,345 keeps 4 decimals") << "12,345" << me << true << "12.345";
    QTest::newRow("-0,5") << "-0,5" << me << true << "-0.5";
    QTest::newRow("abc") << "abc" << me << false << "";
    QTest::newRow("point as decimal") << "1234.5" << me << true << "1234.5";
    // A single point counts as the decimal point even when three digits follow it. Two or more
    // points are taken as grouping, so 1.234.567 is a whole number.
    QTest::newRow("single point is decimal") << "1.234" << me << true << "1.234";
    QTest::newRow("several points group") << "1.234.567" << me << true << "1234567";
    // With two points the text is read as grouped, and "5" and "2024" are not groups of three
    // digits, so it is refused.
    QTest::newRow("date is not a number") << "1.5.2024" << me << false << "";
    QTest::newRow("bad grouping") << "12.34.567" << me << false << "";
    // Once a comma has been read as the decimal sign no point may follow, which keeps an English
    // text from being read as about 1.23.
    QTest::newRow("english text in comma locale") << "1,234.56" << me << false << "";
    QTest::newRow("two commas") << "1,2,3" << me << false << "";
    QTest::newRow("point after comma") << "1,23.4" << me << false << "";
    QTest::newRow("blanks around") << "  7,25 " << me << true << "7.25";
    QTest::newRow("plus sign") << "+3" << me << true << "3";
    QTest::newRow("no whole part") << ",5" << me << true << "0.5";
    QTest::newRow("exponent") << "2,5E-2" << me << true << "0.025";
    QTest::newRow("exponent up") << "1e3" << me << true << "1000";
    // 0.00025 is 2.5 ticks and goes to the even 2; 0.00015 in the next row is 1.5 ticks and also
    // goes to 2.
    QTest::newRow("fifth decimal tie down") << "0,00025" << me << true << "0.0002";
    QTest::newRow("fifth decimal tie up") << "0,00015" << me << true << "0.0002";
    QTest::newRow("negative fifth decimal tie") << "-0,00015" << me << true << "-0.0002";
    // 2.50001 ticks are above the tie. The digits after the fifth decimal must be taken into
    // account, or this would look like the tie two rows up and give 0.0002.
    QTest::newRow("beyond tie rounds up") << "0,000250001" << me << true << "0.0003";
    QTest::newRow("many decimals") << "-12,34567" << me << true << "-12.3457";
    QTest::newRow("far below a tick") << "0,0000001" << me << true << "0";
    // This is the largest amount to the last tick. Its 19 digits are more than a double can hold,
    // so the text cannot be read by way of one.
    QTest::newRow("largest") << "922337203685477,5807" << me << true << "922337203685477.5807";
    QTest::newRow("empty") << "" << me << false << "";
    QTest::newRow("blank") << "   " << me << false << "";
    QTest::newRow("sign only") << "-" << me << false << "";
    QTest::newRow("trailing letters") << "12a" << me << false << "";
    QTest::newRow("comma only") << "," << me << false << "";
    QTest::newRow("english grouped") << "1,234.5" << en << true << "1234.5";
    QTest::newRow("english grouping comma") << "12,345" << en << true << "12345";
    QTest::newRow("english comma bad group") << "1,2" << en << false << "";
}

void TstMoney::parse()
{
    QFETCH(QString, text);
    QFETCH(QLocale, locale);
    QFETCH(bool, valid);
    QFETCH(QString, expected);
    const auto m = Money::parse(text, locale);
    // A failed QCOMPARE returns from the test function, so the value below is read only when it is
    // present.
    QCOMPARE(m.has_value(), valid);
    if (valid)
        QCOMPARE(*m, M(expected.toLatin1().constData()));
}

void TstMoney::parseOverflow()
{
    // A well-formed number that is too large throws; an empty result is reserved for text that is
    // not a number. Callers have to handle both outcomes.
    QVERIFY_THROWS_EXCEPTION(MoneyOverflow, Money::parse(QStringLiteral("1000000000000000"), montenegrin()));
    QVERIFY_THROWS_EXCEPTION(MoneyOverflow, Money::parse(QStringLiteral("1e40"), montenegrin()));
    // The smallest amount has a magnitude of 9223372036854775808 ticks, one more than the largest
    // positive count, yet it must be accepted.
    QCOMPARE(*Money::parse(QStringLiteral("-922337203685477,5808"), montenegrin()), Money::min());
    // The tie-break carry at the very top overflows too.
    QVERIFY_THROWS_EXCEPTION(MoneyOverflow, Money::parse(QStringLiteral("922337203685477,58075"), montenegrin()));
}

void TstMoney::defaultLocale()
{
    // Kept so that the locale can be put back further down, since the tests after this one run in
    // the same process.
    const QLocale before = Money::defaultLocale();
    QCOMPARE(before.decimalPoint(), QStringLiteral(","));
    QCOMPARE(before.groupSeparator(), QStringLiteral("."));
    QCOMPARE(*Money::parse(QStringLiteral("1.234,5")), M("1234.5"));

    Money::setDefaultLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(*Money::parse(QStringLiteral("1,234.5")), M("1234.5"));
    // Without arguments formatLocale shows two decimals, groups the digits and takes the default
    // locale, so the same amount changes its text with the setting.
    QCOMPARE(M("1234.5").formatLocale(), QStringLiteral("1,234.50"));
    Money::setDefaultLocale(before);
    // Confirms that the old locale is in force again for formatting as well.
    QCOMPARE(M("1234.5").formatLocale(), QStringLiteral("1.234,50"));
}

void TstMoney::format_data()
{
    // The patterns use a point for decimals and a comma for groups in the output too, even though
    // the default locale has them the other way round.
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");

    // Fixed patterns round halves away from zero (unlike amounts).
    QTest::newRow("2.345 half away") << "2.345" << "0.00" << "2.35";
    QTest::newRow("-2.345 half away") << "-2.345" << "0.00" << "-2.35";
    // rounded(0) would turn the same 2.5 into 2, so the text shown may differ from the rounded
    // amount.
    QTest::newRow("2.5 whole") << "2.5" << "0" << "3";
    QTest::newRow("-2.5 whole") << "-2.5" << "0" << "-3";
    QTest::newRow("0.05 one decimal") << "0.05" << "0.0" << "0.1";
    QTest::newRow("below half") << "2.3449" << "0.00" << "2.34";
    QTest::newRow("zero") << "0" << "0.00" << "0.00";
    // Once the digits have rounded to zero the minus sign is dropped, so no "-0.00" appears. At
    // -0.005 the next row rounds away to -0.01 and keeps it.
    QTest::newRow("small negative to zero") << "-0.004" << "0.00" << "0.00";
    QTest::newRow("small negative away") << "-0.005" << "0.00" << "-0.01";
    QTest::newRow("padding") << "0.5" << "0.00" << "0.50";
    QTest::newRow("no grouping in 0.00") << "1234567.891" << "0.00" << "1234567.89";
    QTest::newRow("grouped") << "1234567.891" << "#,##0.00" << "1,234,567.89";
    QTest::newRow("grouped negative away") << "-1234567.895" << "#,##0.00" << "-1,234,567.90";
    QTest::newRow("grouped short") << "123.4" << "#,##0.00" << "123.40";
    QTest::newRow("grouped exactly 1000") << "1000" << "#,##0.00" << "1,000.00";
    // Rounding comes before grouping: 999.5 becomes 1000, and the carry brings a separator that
    // 999 would not need.
    QTest::newRow("grouped whole carry") << "999.5" << "#,##0" << "1,000";
    QTest::newRow("four decimals") << "1234.5" << "0.0000" << "1234.5000";
    QTest::newRow("four decimals negative") << "-0.25" << "0.0000" << "-0.2500";
    QTest::newRow("Fixed") << "123" << "Fixed" << "123.00";
    // The two words stand for fixed patterns: "Standard" gives grouped digits with two decimals,
    // as "#,##0.00" does.
    QTest::newRow("Standard") << "1234.5" << "Standard" << "1,234.50";
    QTest::newRow("largest") << "922337203685477.5807" << "#,##0.00" << "922,337,203,685,477.58";
    // The rounded figure lies outside the range of an amount, so the text cannot be made by
    // rounding to an amount first; that would overflow as Money::max().rounded(0) does.
    QTest::newRow("smallest") << "-922337203685477.5808" << "0" << "-922337203685478";
}

void TstMoney::format()
{
    QFETCH(QString, amount);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(M(amount.toLatin1().constData()).format(pattern), expected);
}

void TstMoney::formatRejectsUnknownPattern_data()
{
    // A pattern outside the supported set must raise an error and not fall back to some default,
    // so that a mistyped one is noticed.
    QTest::addColumn<QString>("pattern");
    QTest::newRow("text") << "abc";
    QTest::newRow("five decimals") << "0.00000";
    QTest::newRow("dangling point") << "0.";
    QTest::newRow("empty") << "";
    QTest::newRow("hash decimals") << "0.##";
}

void TstMoney::formatRejectsUnknownPattern()
{
    QFETCH(QString, pattern);
    // The exception is caught by hand because its error number has to be checked too. QFAIL is
    // reached when format returns normally.
    try {
        M("1").format(pattern);
        QFAIL("no error raised");
    } catch (const kovra::Error &e) {
        QCOMPARE(e.number(), kovra::ErrNo::InvalidUse);
    }
}

void TstMoney::formatLocale_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("grouping");
    QTest::addColumn<QString>("expected");

    QTest::newRow("grouped") << "1234567.895" << 2 << true << "1.234.567,90";
    QTest::newRow("ungrouped") << "1234567.895" << 2 << false << "1234567,90";
    QTest::newRow("negative") << "-2.345" << 2 << true << "-2,35";
    // 1234.5 rounds away from zero to 1235; the half-to-even rule would give 1234. The point in
    // the result is the group separator, not a decimal sign.
    QTest::newRow("whole") << "1234.5" << 0 << true << "1.235";
    QTest::newRow("four decimals") << "0.0001" << 4 << true << "0,0001";
}

void TstMoney::formatLocale()
{
    QFETCH(QString, amount);
    QFETCH(int, decimals);
    QFETCH(bool, grouping);
    QFETCH(QString, expected);
    QCOMPARE(M(amount.toLatin1().constData()).formatLocale(decimals, grouping, montenegrin()), expected);
}

void TstMoney::plainString_data()
{
    // This form has no grouping, a decimal point whatever the locale, and no more decimals than
    // the amount needs.
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trailing zeros dropped") << "1234.5000" << "1234.5";
    QTest::newRow("negative") << "-0.25" << "-0.25";
    QTest::newRow("zero") << "0" << "0";
    QTest::newRow("whole") << "12" << "12";
    QTest::newRow("one tick") << "0.0001" << "0.0001";
    QTest::newRow("negative tick") << "-0.0001" << "-0.0001";
    // The magnitude of the smallest amount does not fit a positive 64-bit count, so the digits
    // cannot be produced by simply negating it.
    QTest::newRow("smallest") << "-922337203685477.5808" << "-922337203685477.5808";
}

void TstMoney::plainString()
{
    QFETCH(QString, amount);
    QFETCH(QString, expected);
    const Money m = M(amount.toLatin1().constData());
    QCOMPARE(m.toPlainString(), expected);
    // The plain text reads back to the same amount.
    QCOMPARE(*Money::parse(expected, QLocale::c()), m);
}

QTEST_GUILESS_MAIN(TstMoney)
#include "tst_money.moc"
