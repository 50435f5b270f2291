/*
 * Checks a variant type that holds nothing, Null, a truth value, a number, a text or a date, and
 * above all how one kind converts into another. The data slots build values of different kinds;
 * the test slots convert or compare them and look at either the result or the number of the error
 * raised. Texts are read with the default number locale, which has a decimal comma, so the first
 * slot verifies that before anything else runs. Empty and Null convert alike but stay distinct
 * values. Whole numbers round ties to even, and dates double as day counts with the time as the
 * fraction.
 */
#include "platform/types/Amounts.h"
#include "platform/types/Error.h"
#include "platform/types/Value.h"

#include <QtTest>
#include <functional>
#include <limits>

using kovra::Money;
using kovra::Value;
using Kind = kovra::Value::Kind;

namespace {

Money M(const char *text)
{
    // The C locale keeps these expected amounts apart from the default locale, which the value
    // conversions under test rely on.
    const auto m = Money::parse(QString::fromLatin1(text), QLocale::c());
    if (!m)
        qFatal("bad test amount %s", text);
    return *m;
}

// Runs f and returns the error number it raised, or 0.
long errorOf(const std::function<void()> &f)
{
    // Only kovra::Error is caught. An exception of another type escapes and fails the test, so
    // conversion failures have to arrive as this type with its number.
    try {
        f();
    } catch (const kovra::Error &e) {
        return e.number();
    }
    return 0;
}

} // namespace

// The tables carry whole Value objects in their columns, so one test body can serve all kinds,
// with the expected outcome next to each value.
class TstValue : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this slot before the others and skips them if it fails, so a wrong locale
    // shows up as one clear failure instead of many odd ones.
    void initTestCase();

    void kinds_data();
    void kinds();
    void nullAndEmpty();
    void amounts_data();
    void amounts();

    void toInt_data();
    void toInt();
    void toMoneyAndDouble_data();
    void toMoneyAndDouble();
    void conversionErrors_data();
    void conversionErrors();
    void isNumeric_data();
    void isNumeric();
    void toBool_data();
    void toBool();
    void toString_data();
    void toString();
    void dates_data();
    void dates();

    void equality_data();
    void equality();
    void variants_data();
    void variants();
};

void TstValue::initTestCase()
{
    // The conversions below assume the program's default number locale.
    QCOMPARE(Money::defaultLocale().decimalPoint(), QStringLiteral(","));
}

void TstValue::kinds_data()
{
    QTest::addColumn<Value>("value");
    // The kind is stored as an int and cast again at the comparison.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("number");

    QTest::newRow("default is Empty") << Value() << int(Kind::Empty) << false;
    QTest::newRow("null") << Value::null() << int(Kind::Null) << false;
    // A truth value counts as a number; it converts to -1 or 0 further down.
    QTest::newRow("bool") << Value(true) << int(Kind::Bool) << true;
    QTest::newRow("int") << Value(5) << int(Kind::Int) << true;
    // long is a type of its own in C++ even where it has the size of int or long long, so all
    // three need a way in, and all end as the one integer kind.
    QTest::newRow("long") << Value(5L) << int(Kind::Int) << true;
    QTest::newRow("long long") << Value(5LL) << int(Kind::Int) << true;
    QTest::newRow("double") << Value(2.5) << int(Kind::Double) << true;
    QTest::newRow("money") << Value(M("2.5")) << int(Kind::Money) << true;
    QTest::newRow("text") << Value(QStringLiteral("x")) << int(Kind::Text) << false;
    // A string literal decays to a pointer, and C++ prefers turning a pointer into bool over
    // building a QString from it. The row makes sure the literal ends up as text.
    QTest::newRow("utf-8 text") << Value("Šćž") << int(Kind::Text) << false;
    QTest::newRow("empty text is text") << Value("") << int(Kind::Text) << false;
    // A day and a moment share one kind. Neither counts as a number, although both can be
    // converted to one.
    QTest::newRow("date") << Value(QDate(2024, 3, 1)) << int(Kind::Date) << false;
    QTest::newRow("date time") << Value(QDateTime(QDate(2024, 3, 1), QTime(8, 0))) << int(Kind::Date) << false;
}

void TstValue::kinds()
{
    QFETCH(Value, value);
    QFETCH(int, kind);
    QFETCH(bool, number);
    QCOMPARE(int(value.kind()), kind);
    QCOMPARE(value.isNumber(), number);
    // The predicates are derived from the expected kind, so each row also proves that they are
    // false for the other kinds.
    QCOMPARE(value.isText(), kind == int(Kind::Text));
    QCOMPARE(value.isDate(), kind == int(Kind::Date));
}

void TstValue::nullAndEmpty()
{
    const Value empty, null = Value::null();
    // The two states exclude each other; isNullOrEmpty is the question to ask when the difference
    // does not matter.
    QVERIFY(empty.isEmpty() && !empty.isNull());
    QVERIFY(null.isNull() && !null.isEmpty());
    QVERIFY(empty.isNullOrEmpty() && null.isNullOrEmpty());
    QVERIFY(empty != null);
    // Null equals Null here, unlike in SQL, where such a comparison is not true.
    QVERIFY(null == Value::null());
    QVERIFY(empty == Value());
    // Neither is the same as zero or an empty text.
    QVERIFY(null != Value(0));
    QVERIFY(empty != Value(0));
    QVERIFY(empty != Value(""));
    QVERIFY(!Value("").isNullOrEmpty());
    // Both convert to the neutral values.
    for (const Value &v : {empty, null}) {
        // toInt returns a 64-bit number and QCOMPARE wants both sides to have the same type, hence
        // the LL suffix.
        QCOMPARE(v.toInt(), 0LL);
        QCOMPARE(v.toDouble(), 0.0);
        QCOMPARE(v.toMoney(), Money());
        QCOMPARE(v.toString(), QString());
        QCOMPARE(v.toBool(), false);
        // Dates have no neutral value such as zero, so the result is an invalid date, and the
        // caller has to test for that.
        QVERIFY(!v.toDateTime().isValid());
        QVERIFY(!v.toDate().isValid());
        QVERIFY(!v.isNumeric());
        // Both become a null variant, so the difference is lost on that path: an empty value comes
        // back as Null.
        QVERIFY(v.toVariant().isNull());
    }
}

void TstValue::amounts_data()
{
    // The amount column holds what amountOrZero returns, which is zero for both missing values.
    // The required column tells whether requiredAmount returns that amount or throws.
    QTest::addColumn<Value>("value");
    QTest::addColumn<Money>("amount");
    QTest::addColumn<bool>("required");   // requiredAmount accepts it
    QTest::newRow("null") << Value::null() << Money() << false;
    QTest::newRow("empty") << Value() << Money() << false;
    // A real zero is accepted as a required amount; being absent is what raises the error, not
    // being zero.
    QTest::newRow("zero") << Value(0) << Money() << true;
    QTest::newRow("money") << Value(M("-12.3456")) << M("-12.3456") << true;
    QTest::newRow("double") << Value(0.125) << M("0.125") << true;
    QTest::newRow("text") << Value("1.234,50") << M("1234.5") << true;
}

void TstValue::amounts()
{
    QFETCH(Value, value);
    QFETCH(Money, amount);
    QFETCH(bool, required);
    QCOMPARE(kovra::amountOrZero(value), amount);
    try {
        QCOMPARE(kovra::requiredAmount(value, QStringLiteral("Stopa")), amount);
        // Reached when no error was raised, so a missing value that slipped through fails here.
        // The catch block holds the opposite check.
        QVERIFY(required);
    } catch (const kovra::Error &e) {
        QVERIFY(!required);
        // An empty value gives the same error as Null, and the name passed in is added to the
        // description to show which input was missing.
        QCOMPARE(e.number(), kovra::ErrNo::InvalidUseOfNull);
        QCOMPARE(e.description(), QStringLiteral("Invalid use of Null (Stopa)"));
    }
    // A text that is no number stays the type mismatch it always was.
    QCOMPARE(errorOf([] { kovra::amountOrZero(Value("x")); }), kovra::ErrNo::TypeMismatch);
}

void TstValue::toInt_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<qlonglong>("expected");

    // Halves to even.
    QTest::newRow("2.5") << Value(2.5) << 2LL;
    // 3.5 lies between 3 and 4 and goes to the even 4, while 2.5 goes down to 2. Cutting off the
    // fraction or rounding halves up would fail one of the rows.
    QTest::newRow("3.5") << Value(3.5) << 4LL;
    QTest::newRow("-2.5") << Value(-2.5) << -2LL;
    QTest::newRow("-3.5") << Value(-3.5) << -4LL;
    QTest::newRow("2.4999") << Value(2.4999) << 2LL;
    QTest::newRow("2.5001") << Value(2.5001) << 3LL;
    QTest::newRow("money 2.5") << Value(M("2.5")) << 2LL;
    QTest::newRow("money 3.5") << Value(M("3.5")) << 4LL;
    // -0.5 lies between -1 and 0, and zero counts as even.
    QTest::newRow("money -0.5") << Value(M("-0.5")) << 0LL;
    QTest::newRow("text 2,5") << Value("2,5") << 2LL;
    QTest::newRow("text 3.5") << Value("3.5") << 4LL;
    QTest::newRow("text grouped") << Value("1.234,5") << 1234LL;
    // This number is beyond the range of an amount and, being odd and above 2^53, cannot be held
    // exactly by a double. The text therefore has to reach the integer without passing through
    // either.
    QTest::newRow("text beyond money") << Value("12345678901234567") << 12345678901234567LL;
    // The tie is decided on the last whole digit: 7 is odd, so the result goes up to 8.
    QTest::newRow("text half beyond money") << Value("12345678901234567,5") << 12345678901234568LL;
    QTest::newRow("text tie to even") << Value("-0,5") << 0LL;
    // 0.50001 is above the tie by less than a tick. Rounded to an amount first it would become 0.5
    // and then 0, so the text must be rounded in one step.
    QTest::newRow("text above tie") << Value("0,50001") << 1LL;
    QTest::newRow("text exponent") << Value("2,5e1") << 25LL;
    // The smallest 64-bit number has no positive counterpart, so reading the digits first and
    // applying the sign afterwards would overflow.
    QTest::newRow("text smallest") << Value("-9223372036854775808") << std::numeric_limits<long long>::min();
    QTest::newRow("int") << Value(7) << 7LL;
    // True is -1 as a number, not 1 as in C++, so code that adds up truth values gets a negative
    // count.
    QTest::newRow("true") << Value(true) << -1LL;
    QTest::newRow("false") << Value(false) << 0LL;
    // Day 0 is 30 December 1899, which makes 1 January 1900 day 2.
    QTest::newRow("date") << Value(QDate(1900, 1, 1)) << 2LL;
}

void TstValue::toInt()
{
    QFETCH(Value, value);
    QFETCH(qlonglong, expected);
    QCOMPARE(value.toInt(), expected);
}

void TstValue::toMoneyAndDouble_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("money");
    QTest::addColumn<double>("dbl");

    QTest::newRow("text 12,345") << Value("12,345") << "12.345" << 12.345;
    QTest::newRow("text grouped") << Value("1.234,56") << "1234.56" << 1234.56;
    QTest::newRow("text with point") << Value("1234.5") << "1234.5" << 1234.5;
    QTest::newRow("text negative") << Value("-0,5") << "-0.5" << -0.5;
    QTest::newRow("text five decimals") << Value("0,00015") << "0.0002" << 0.00015;
    QTest::newRow("double 1.005") << Value(1.005) << "1.005" << 1.005;
    QTest::newRow("double tie") << Value(0.03125) << "0.0312" << 0.03125;
    QTest::newRow("int") << Value(5) << "5" << 5.0;
    QTest::newRow("true") << Value(true) << "-1" << -1.0;
    QTest::newRow("money") << Value(M("0.1")) << "0.1" << 0.1;
    // The whole part counts days and the fraction is the share of the day, so noon adds 0.5 to day
    // 45000.
    QTest::newRow("date noon") << Value(QDateTime(QDate(2023, 3, 15), QTime(12, 0))) << "45000.5" << 45000.5;
}

void TstValue::toMoneyAndDouble()
{
    QFETCH(Value, value);
    QFETCH(QString, money);
    QFETCH(double, dbl);
    QCOMPARE(value.toMoney(), M(money.toLatin1().constData()));
    // QCOMPARE allows doubles a tiny relative difference, so this does not demand identical bits;
    // the amount above is compared exactly.
    QCOMPARE(value.toDouble(), dbl);
}

void TstValue::conversionErrors_data()
{
    QTest::addColumn<Value>("value");
    // The code selects the conversion in the switch of the test below, and the two lists have to
    // be kept in step.
    QTest::addColumn<int>("conversion");  // 0 toInt, 1 toDouble, 2 toMoney, 3 toBool, 4 toDateTime
    QTest::addColumn<int>("error");

    // A mismatch means the text cannot be read as the wanted kind; an overflow means it is a
    // number, but one that the target cannot hold.
    const int mismatch = int(kovra::ErrNo::TypeMismatch), overflow = int(kovra::ErrNo::Overflow);
    QTest::newRow("abc toInt") << Value("abc") << 0 << mismatch;
    QTest::newRow("abc toDouble") << Value("abc") << 1 << mismatch;
    QTest::newRow("abc toMoney") << Value("abc") << 2 << mismatch;
    QTest::newRow("abc toBool") << Value("abc") << 3 << mismatch;
    QTest::newRow("abc toDateTime") << Value("abc") << 4 << mismatch;
    QTest::newRow("empty text toMoney") << Value("") << 2 << mismatch;
    QTest::newRow("1e300 toMoney") << Value(1e300) << 2 << overflow;
    QTest::newRow("1e20 toInt") << Value(1e20) << 0 << overflow;
    QTest::newRow("text too big toMoney") << Value("1000000000000000") << 2 << overflow;
    // The largest 64-bit integer is valid on its own, but as an amount it would have to be
    // multiplied by 10000 ticks.
    QTest::newRow("huge int toMoney") << Value(std::numeric_limits<long long>::max()) << 2 << overflow;
    // One more than the largest 64-bit number. The same digits with a minus sign are accepted in
    // the toInt table.
    QTest::newRow("text too big toInt") << Value("9223372036854775808") << 0 << overflow;
    // The whole part still fits, but it is odd, so the tie goes up by one and out of range. The
    // limit has to be checked after the rounding.
    QTest::newRow("text rounds over toInt") << Value("9223372036854775807,5") << 0 << overflow;
    // NaN has no integer to round to; it is reported as an overflow because the value is of a
    // numeric kind already.
    QTest::newRow("nan toInt") << Value(std::numeric_limits<double>::quiet_NaN()) << 0 << overflow;
}

void TstValue::conversionErrors()
{
    QFETCH(Value, value);
    QFETCH(int, conversion);
    QFETCH(int, error);
    // errorOf returns 0 when nothing is raised, so a conversion that wrongly succeeds fails the
    // comparison below. The results are cast to void because just the error matters.
    const long got = errorOf([&] {
        switch (conversion) {
        case 0: (void)value.toInt(); break;
        case 1: (void)value.toDouble(); break;
        case 2: (void)value.toMoney(); break;
        case 3: (void)value.toBool(); break;
        default: (void)value.toDateTime(); break;
        }
    });
    QCOMPARE(int(got), error);
}

void TstValue::isNumeric_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<bool>("numeric");

    QTest::newRow("comma text") << Value("12,5") << true;
    QTest::newRow("grouped text") << Value("1.234,56") << true;
    QTest::newRow("point text") << Value("1234.5") << true;
    // Blanks around the digits are ignored, as they are when an amount is parsed.
    QTest::newRow("blank-padded text") << Value(" 7 ") << true;
    QTest::newRow("letters") << Value("abc") << false;
    QTest::newRow("empty text") << Value("") << false;
    // A date with points must not pass as a grouped number: 5 and 2024 are not groups of three
    // digits.
    QTest::newRow("date-like text") << Value("1.5.2024") << false;
    QTest::newRow("int") << Value(5) << true;
    QTest::newRow("money") << Value(M("1")) << true;
    // The answer depends on the kind and not on the value, so false is numeric as well.
    QTest::newRow("bool") << Value(false) << true;
    QTest::newRow("date") << Value(QDate(2024, 1, 1)) << false;
    QTest::newRow("null") << Value::null() << false;
    QTest::newRow("empty") << Value() << false;
}

void TstValue::isNumeric()
{
    QFETCH(Value, value);
    QFETCH(bool, numeric);
    QCOMPARE(value.isNumeric(), numeric);
}

void TstValue::toBool_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<bool>("expected");

    // Texts may be the words for true and false or a number; anything else is a type mismatch, as
    // the error table shows for abc.
    QTest::newRow("True text") << Value("True") << true;
    QTest::newRow("false text") << Value("false") << false;
    QTest::newRow("-1 text") << Value("-1") << true;
    QTest::newRow("1 text") << Value("1") << true;
    QTest::newRow("0 text") << Value("0") << false;
    // The text is read as a number with a decimal comma and compared with zero, so zeros after the
    // comma do not make it true.
    QTest::newRow("0,00 text") << Value("0,00") << false;
    QTest::newRow("int 0") << Value(0) << false;
    QTest::newRow("int 2") << Value(2) << true;
    // 0.1 is true although toInt would round it to 0, so the test for zero must be made on the
    // value itself.
    QTest::newRow("double 0.1") << Value(0.1) << true;
    QTest::newRow("money 0") << Value(Money()) << false;
    QTest::newRow("true") << Value(true) << true;
}

void TstValue::toBool()
{
    QFETCH(Value, value);
    QFETCH(bool, expected);
    QCOMPARE(value.toBool(), expected);
}

void TstValue::toString_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("int") << Value(42) << "42";
    QTest::newRow("negative int") << Value(-7) << "-7";
    // Numbers are written with a point, not with the comma of the default locale. Reading the text
    // back still works, because a single point counts as the decimal sign.
    QTest::newRow("double") << Value(1234.5) << "1234.5";
    QTest::newRow("double 0.1") << Value(0.1) << "0.1";
    QTest::newRow("double zero") << Value(0.0) << "0";
    QTest::newRow("money") << Value(M("1234.5")) << "1234.5";
    QTest::newRow("money negative") << Value(M("-0.25")) << "-0.25";
    QTest::newRow("true") << Value(true) << "True";
    QTest::newRow("false") << Value(false) << "False";
    // At midnight the time is left out, so a plain day and a moment at 00:00 give the same text;
    // any other time is written after a blank.
    QTest::newRow("date") << Value(QDate(2024, 3, 1)) << "2024-03-01";
    QTest::newRow("date time") << Value(QDateTime(QDate(2024, 3, 1), QTime(13, 45, 10))) << "2024-03-01 13:45:10";
    QTest::newRow("text") << Value("Plata") << "Plata";
}

void TstValue::toString()
{
    QFETCH(Value, value);
    QFETCH(QString, expected);
    QCOMPARE(value.toString(), expected);
}

void TstValue::dates_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QDateTime>("expected");

    // A value that holds just a day converts to the start of that day, so several rows can share
    // this one expectation.
    const QDateTime march15(QDate(2024, 3, 15), QTime(0, 0));
    QTest::newRow("date") << Value(QDate(2024, 3, 15)) << march15;
    QTest::newRow("iso text") << Value("2024-03-15") << march15;
    QTest::newRow("iso text with time") << Value("2024-03-15 08:30:00") << QDateTime(QDate(2024, 3, 15), QTime(8, 30));
    // With points the day comes first, then the month, then the year. The next row allows a month
    // without a leading zero and a closing point.
    QTest::newRow("local text") << Value("15.03.2024") << march15;
    QTest::newRow("local short text") << Value("15.3.2024.") << march15;
    // 45000 days after 30 December 1899 is 15 March 2023, and the half day is noon.
    QTest::newRow("serial number") << Value(45000.5) << QDateTime(QDate(2023, 3, 15), QTime(12, 0));
    QTest::newRow("serial money") << Value(M("2")) << QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    QTest::newRow("serial zero") << Value(0) << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    // Before the epoch the whole part counts back, the fraction forward.
    QTest::newRow("serial negative") << Value(-1.25) << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
}

void TstValue::dates()
{
    QFETCH(Value, value);
    QFETCH(QDateTime, expected);
    QCOMPARE(value.toDateTime(), expected);
    // toDate drops the time of day and must not round to the nearest day, or 15 March 2023 at noon
    // could turn into the 16th.
    QCOMPARE(value.toDate(), expected.date());
    // A date and its serial number convert into each other.
    QCOMPARE(Value(Value(expected).toDouble()).toDateTime(), expected);
}

void TstValue::equality_data()
{
    QTest::addColumn<Value>("a");
    QTest::addColumn<Value>("b");
    QTest::addColumn<bool>("equal");

    QTest::newRow("int = double") << Value(5) << Value(5.0) << true;
    QTest::newRow("int = money") << Value(5) << Value(M("5")) << true;
    // 0.1 has no exact binary form, so the amount must be compared with the double in a way that
    // does not expose that tiny error.
    QTest::newRow("money = double") << Value(M("0.1")) << Value(0.1) << true;
    // The two amounts are one tick apart, and between amounts that is enough to be different.
    QTest::newRow("money != money") << Value(M("0.1")) << Value(M("0.1001")) << false;
    QTest::newRow("double != int") << Value(2.5) << Value(2) << false;
    QTest::newRow("true = -1") << Value(true) << Value(-1) << true;
    // This is 2^53, up to which a double holds every whole number exactly, so the two are the same
    // number.
    QTest::newRow("large int = exact double") << Value(9007199254740992LL) << Value(9007199254740992.0) << true;
    // Rounding -2.5 down would give -3 and a false match, so the fraction has to count in the
    // comparison.
    QTest::newRow("negative int vs fraction") << Value(-3) << Value(-2.5) << false;
    // 2^53 + 1 turns into 2^53 when converted to a double. Comparing the two as doubles would call
    // them equal, so the integer must keep its full precision.
    QTest::newRow("large int != nearby double") << Value(9007199254740993LL) << Value(9007199254740992.0) << false;
    // Equality does not convert between text and numbers, although toInt would turn this text into
    // 5.
    QTest::newRow("number != text") << Value(5) << Value("5") << false;
    QTest::newRow("text case matters") << Value("a") << Value("A") << false;
    QTest::newRow("text") << Value("Plata") << Value(QStringLiteral("Plata")) << true;
    QTest::newRow("null = null") << Value::null() << Value::null() << true;
    QTest::newRow("null != empty") << Value::null() << Value() << false;
    QTest::newRow("null != 0") << Value::null() << Value(0) << false;
    QTest::newRow("empty != empty text") << Value() << Value("") << false;
    // A day equals the same day at midnight, since both are held as one kind; a single minute
    // makes the next row differ.
    QTest::newRow("date = date") << Value(QDate(2024, 1, 1)) << Value(QDateTime(QDate(2024, 1, 1), QTime(0, 0))) << true;
    QTest::newRow("date != other time") << Value(QDate(2024, 1, 1)) << Value(QDateTime(QDate(2024, 1, 1), QTime(0, 1))) << false;
}

void TstValue::equality()
{
    QFETCH(Value, a);
    QFETCH(Value, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    // Swapped operands must give the same answer, which matters for the mixed kinds, where each
    // side may be handled by different code.
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
}

void TstValue::variants_data()
{
    QTest::addColumn<QVariant>("variant");
    QTest::addColumn<int>("kind");
    QTest::addColumn<Value>("value");

    // A variant without a value becomes Null and not Empty, even though a default-constructed
    // Value is Empty.
    QTest::newRow("invalid") << QVariant() << int(Kind::Null) << Value::null();
    // A database NULL arrives as a typed but null variant.
    QTest::newRow("typed null") << QVariant(QMetaType::fromType<QString>()) << int(Kind::Null) << Value::null();
    QTest::newRow("bool") << QVariant(true) << int(Kind::Bool) << Value(true);
    QTest::newRow("int") << QVariant(7) << int(Kind::Int) << Value(7);
    // 2^40 does not fit 32 bits, so the row fails if the number passes through an int on the way.
    QTest::newRow("long long") << QVariant(qlonglong(1) << 40) << int(Kind::Int) << Value(1LL << 40);
    QTest::newRow("double") << QVariant(3.25) << int(Kind::Double) << Value(3.25);
    QTest::newRow("string") << QVariant(QStringLiteral("x")) << int(Kind::Text) << Value("x");
    QTest::newRow("empty string") << QVariant(QStringLiteral("")) << int(Kind::Text) << Value("");
    // The bytes are read as UTF-8: the first letter takes two bytes and must come out as one
    // character.
    QTest::newRow("bytes") << QVariant(QByteArray("Ša")) << int(Kind::Text) << Value("Ša");
    QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << int(Kind::Date) << Value(QDate(2024, 2, 29));
    // A variant that already carries a Value is unpacked as it is, so the amount keeps its kind
    // instead of turning into a double.
    QTest::newRow("wrapped value") << QVariant::fromValue(Value(M("1.5"))) << int(Kind::Money) << Value(M("1.5"));
}

void TstValue::variants()
{
    QFETCH(QVariant, variant);
    QFETCH(int, kind);
    QFETCH(Value, value);
    const Value v = Value::fromVariant(variant);
    QCOMPARE(int(v.kind()), kind);
    QCOMPARE(v, value);
    // And back: the variant carries the same value (money as a double).
    const Value again = Value::fromVariant(v.toVariant());
    // An amount returns as a double, so its kind cannot match. Converting it to an amount again
    // rounds to the tick and must give the starting value.
    if (v.kind() == Kind::Money) {
        QCOMPARE(int(again.kind()), int(Kind::Double));
        QCOMPARE(again.toMoney(), v.toMoney());
    } else {
        QCOMPARE(int(again.kind()), kind);
        QCOMPARE(again, v);
    }
}

// The test runs with a core application and no window system. The generated moc file has to be
// included after the class, because the class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstValue)
#include "tst_value.moc"
