/*
 * Implements the constructors, conversions, comparison and Qt bridges of a variant-backed value.
 * Each conversion switches on the stored kind. Text first goes through a parser using the default
 * number locale, and dates pass through a day-count double, so both reach the same rounding and
 * range rules as plain numbers. Failures surface as Error with TypeMismatch or Overflow, mostly
 * raised by the helpers in the unnamed namespace. Equality sends numeric kinds to an exact
 * comparison instead of converting both sides to double. Conversions leave the value unchanged,
 * but the text and money ones depend on the program-wide default locale at the time of the call.
 */
#include "Value.h"

#include "Error.h"
#include "NumberText.h"

#include <QDebug>
#include <QMetaType>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kovra {

namespace {

using i128 = __int128;

// Dates as numbers count days from 30 December 1899, the time of day being
// the fraction (the serial date convention the stored data and sheets use).
const QDate &serialEpoch()
{
    static const QDate d(1899, 12, 30);
    return d;
}

// Gives 1.25 for 31 December 1899 at 06:00 and -1.25 for 29 December 1899 at 06:00: the fraction
// is added to the size of the number, not to its signed value. serialToDate reads it back the same
// way.
double dateToSerial(const QDateTime &dt)
{
    const qint64 days = serialEpoch().daysTo(dt.date());
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the whole part counts back while the fraction still
    // counts forward from midnight.
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

// Splits the number into a truncated day count and an unsigned fraction, so -1.25 means day -1 at
// 06:00. Between -1 and 0 the sign has no effect: -0.25 and 0.25 both give 06:00 on the epoch day.
QDateTime serialToDate(double v)
{
    // This must come before the integer casts below, which are undefined for NaN, infinities and
    // doubles too large for the target type.
    if (!std::isfinite(v) || std::fabs(v) > 3.0e6)
        throw Error(ErrNo::Overflow, QStringLiteral("Overflow"));
    const double whole = std::trunc(v);
    const double frac = std::fabs(v - whole);
    // Rounding to whole milliseconds absorbs the binary error of the fraction, but it can yield a
    // full 86400000, which is not a valid time of day.
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    qint64 days = qint64(whole);
    if (ms >= 86400000) {  // rounding reached the next midnight
        ms -= 86400000;
        days += (v < 0 ? -1 : 1);
    }
    return QDateTime(serialEpoch().addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// Being noreturn, it lets callers dereference an optional right after the check and lets
// fromVariant end without a return.
[[noreturn]] void typeMismatch()
{
    throw Error(ErrNo::TypeMismatch, QStringLiteral("Type mismatch"));
}

// Shared by isNumeric and the conversions, so a text reported as numeric is read by the same
// locale rules when it is converted.
std::optional<detail::DecimalText> parseNumberText(const QString &s)
{
    return detail::parseDecimal(s, Money::defaultLocale());
}

// Tries fixed patterns in turn and returns nullopt when none fits, which lets toDateTime go on to
// read the text as a number. Dotted and slashed dates put the day first: "3/4/2024" is 3 April.
// Single d and M accept one or two digits.
std::optional<QDateTime> parseDateText(const QString &text)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    static const char *const withTime[] = {
        "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "d.M.yyyy HH:mm:ss",
        "d.M.yyyy. HH:mm:ss",  "d.M.yyyy H:mm:ss",    "d.M.yyyy HH:mm",   "d.M.yyyy. HH:mm",
    };
    static const char *const dateOnly[] = {"yyyy-MM-dd", "d.M.yyyy", "d.M.yyyy.", "d/M/yyyy"};
    for (const char *f : withTime) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    for (const char *f : dateOnly) {
        const QDate d = QDate::fromString(s, QLatin1String(f));
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    return std::nullopt;
}

long long roundHalfEvenToInt(double d)
{
    if (!std::isfinite(d))
        throw Error(ErrNo::Overflow, QStringLiteral("Overflow"));
    // nearbyint in the default rounding mode decides ties to even on the exact value.
    const double r = std::nearbyint(d);
    // The bounds are 2^63 and -2^63, both exact as doubles. The upper one is excluded because the
    // largest long long is 2^63 - 1; the lower one is itself a valid result.
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        throw Error(ErrNo::Overflow, QStringLiteral("Overflow"));
    return static_cast<long long>(r);
}

// Fifteen significant digits hide binary noise, so 0.1 + 0.2 gives "0.3". Large magnitudes switch
// to exponent form, such as "1e+15". The zero test also catches negative zero, which would
// otherwise print as "-0".
QString plainDouble(double d)
{
    if (d == 0.0)
        return QStringLiteral("0");
    return QString::number(d, 'g', 15);
}

// Sign of (i - d), exact (no rounding of i to a double).
int compareIntDouble(long long i, double d)
{
    if (std::isnan(d))
        return 1;  // unordered: never equal
    // These two range checks keep the cast to long long below defined.
    if (d >= 9223372036854775808.0)
        return -1;
    if (d < -9223372036854775808.0)
        return 1;
    const double whole = std::trunc(d);
    const long long w = static_cast<long long>(whole);
    // Whole parts are compared as integers, so 9007199254740993 stays greater than
    // 9007199254740992.0, although converting it to double would make them equal. On a tie the
    // fraction decides: for -2 against -2.5 the whole parts match, the fraction is -0.5 and the
    // result is 1.
    if (i != w)
        return i < w ? -1 : 1;
    const double frac = d - whole;
    return frac > 0 ? -1 : (frac < 0 ? 1 : 0);
}

// Sign of (a - b) for two numeric values. Integers, booleans and money are
// compared exactly; money against a double compares the money's double value.
int compareNumbers(const Value &a, const Value &b)
{
    // Both values must be of a numeric kind, which operator== checks before calling.
    const bool aDouble = a.kind() == Value::Kind::Double, bDouble = b.kind() == Value::Kind::Double;
    const bool aMoney = a.kind() == Value::Kind::Money, bMoney = b.kind() == Value::Kind::Money;
    if (!aDouble && !bDouble) {
        // A long long times 10000 can exceed 64 bits, hence the 128-bit type. Booleans enter as -1
        // or 0, so True equals the integer -1.
        auto tenThousandths = [](const Value &v) -> i128 {
            if (v.kind() == Value::Kind::Money)
                return v.toMoney().raw();
            return i128(v.toInt()) * Money::Scale;
        };
        const i128 x = tenThousandths(a), y = tenThousandths(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // The arguments are swapped here, so the sign is turned back. A NaN then gives -1 instead of
    // 1, which is still not equal.
    if (aDouble && !bDouble && !bMoney)
        return -compareIntDouble(b.toInt(), a.toDouble());
    if (bDouble && !aDouble && !aMoney)
        return compareIntDouble(a.toInt(), b.toDouble());
    // What remains is two doubles, or money against a double. A NaN is reported as unequal even to
    // itself.
    const double x = a.toDouble(), y = b.toDouble();
    if (std::isnan(x) || std::isnan(y))
        return 1;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The whole number nearest to a decimal text's value, halves to even on the
// exact digits.
long long decimalToInt(const detail::DecimalText &d)
{
    const QString &digits = d.digits;
    // Counts the digits before the decimal point. Digits "12345" with exponent -2 give 3, so 123
    // is accumulated and the 4 decides the rounding. A negative count means a value below 0.1,
    // which becomes 0.
    const qsizetype wholeLen = digits.size() + std::min(d.exponent, 0);
    // The limit is 2^63, one above the largest long long, so that the digits of the smallest long
    // long can be gathered before the sign is applied. Checking after every digit also keeps the
    // 128-bit accumulator from overflowing.
    const i128 limit = i128(std::numeric_limits<long long>::max()) + 1;
    i128 acc = 0;
    auto push = [&](int digit) {
        acc = acc * 10 + digit;
        if (acc > limit)
            throw Error(ErrNo::Overflow, QStringLiteral("Overflow"));
    };
    for (qsizetype i = 0; i < wholeLen; ++i)
        push(digits.at(i).unicode() - '0');
    // Stopping at zero keeps a text such as "0E999999999" from looping through its whole exponent;
    // a nonzero value soon either finishes or hits the limit.
    for (int i = 0; i < d.exponent && acc != 0; ++i)
        push(0);
    if (d.exponent < 0 && wholeLen >= 0) {
        const int first = digits.at(wholeLen).unicode() - '0';
        bool restNonZero = false;
        for (qsizetype i = wholeLen + 1; i < digits.size(); ++i)
            if (digits.at(i) != QLatin1Char('0'))
                restNonZero = true;
        // A leading 5 is a tie only if zeros alone follow. 2.5 stays 2 because 2 is even, 3.5
        // becomes 4, and 2.51 becomes 3.
        if (first > 5 || (first == 5 && (restNonZero || (acc & 1))))
            acc += 1;
    }
    if (d.negative)
        acc = -acc;
    // Needed after rounding and sign: positive 2^63 passes the limit above, and
    // 9223372036854775807.5 rounds up to it, yet neither fits.
    if (acc > i128(std::numeric_limits<long long>::max()) || acc < i128(std::numeric_limits<long long>::min()))
        throw Error(ErrNo::Overflow, QStringLiteral("Overflow"));
    return static_cast<long long>(acc);
}

} // namespace

Value::Value(bool b) : m_data(b) {}
// The int, long and long long constructors all store the same alternative, so they share
// Kind::Int.
Value::Value(int i) : m_data(static_cast<long long>(i)) {}
Value::Value(long i) : m_data(static_cast<long long>(i)) {}
Value::Value(long long i) : m_data(i) {}
Value::Value(double d) : m_data(d) {}
Value::Value(Money m) : m_data(m) {}
Value::Value(const QString &s) : m_data(s) {}
// Without this overload a string literal would become a Bool, since the built-in pointer-to-bool
// conversion is preferred over constructing a QString.
Value::Value(const char *s) : m_data(QString::fromUtf8(s)) {}
Value::Value(const QDate &d) : m_data(QDateTime(d, QTime(0, 0))) {}
Value::Value(const QDateTime &dt) : m_data(dt) {}

bool Value::isNumeric() const
{
    if (isNumber())
        return true;
    if (kind() == Kind::Text)
        return parseNumberText(std::get<QString>(m_data)).has_value();
    return false;
}

bool Value::toBool() const
{
    switch (kind()) {
    case Kind::Empty:
    case Kind::Null:
        return false;
    case Kind::Bool:
        return std::get<bool>(m_data);
    case Kind::Int:
        return std::get<long long>(m_data) != 0;
    case Kind::Double:
        return std::get<double>(m_data) != 0.0;
    case Kind::Money:
        return !std::get<Money>(m_data).isZero();
    case Kind::Text: {
        const QString s = std::get<QString>(m_data).trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        // Any other text must parse as a number, so "yes" throws instead of counting as false.
        const auto d = parseNumberText(s);
        if (!d)
            typeMismatch();
        return d->digits != QLatin1String("0");
    }
    case Kind::Date:
        // Midnight on 30 December 1899 has serial 0 and is therefore false; 06:00 that day is 0.25
        // and true.
        return dateToSerial(std::get<QDateTime>(m_data)) != 0.0;
    }
    return false;
}

long long Value::toInt() const
{
    switch (kind()) {
    case Kind::Empty:
    case Kind::Null:
        return 0;
    case Kind::Bool:
        return std::get<bool>(m_data) ? -1 : 0;
    case Kind::Int:
        return std::get<long long>(m_data);
    case Kind::Double:
        return roundHalfEvenToInt(std::get<double>(m_data));
    case Kind::Money:
        // Rounding first makes the raw count a multiple of 10000, so the division is exact: 2.7000
        // becomes 30000 and then 3, where dividing directly would truncate to 2.
        return std::get<Money>(m_data).rounded(0).raw() / Money::Scale;
    case Kind::Text: {
        const auto d = parseNumberText(std::get<QString>(m_data));
        if (!d)
            typeMismatch();
        // Works on the digits, not through a double, so long integers keep their last digits.
        return decimalToInt(*d);
    }
    case Kind::Date:
        // The time of day takes part in the rounding, so an afternoon date gives the following
        // day's number after the epoch.
        return roundHalfEvenToInt(dateToSerial(std::get<QDateTime>(m_data)));
    }
    return 0;
}

double Value::toDouble() const
{
    switch (kind()) {
    case Kind::Empty:
    case Kind::Null:
        return 0.0;
    case Kind::Bool:
        return std::get<bool>(m_data) ? -1.0 : 0.0;
    case Kind::Int:
        return double(std::get<long long>(m_data));
    case Kind::Double:
        return std::get<double>(m_data);
    case Kind::Money:
        return std::get<Money>(m_data).toDouble();
    case Kind::Text: {
        const auto d = parseNumberText(std::get<QString>(m_data));
        if (!d)
            typeMismatch();
        return detail::toDouble(*d);
    }
    case Kind::Date:
        return dateToSerial(std::get<QDateTime>(m_data));
    }
    return 0.0;
}

Money Value::toMoney() const
{
    try {
        switch (kind()) {
        case Kind::Empty:
        case Kind::Null:
            return Money();
        case Kind::Bool:
            return std::get<bool>(m_data) ? Money::fromUnits(-1) : Money();
        case Kind::Int:
            return Money::fromUnits(std::get<long long>(m_data));
        case Kind::Double:
            return Money::fromDouble(std::get<double>(m_data));
        case Kind::Money:
            return std::get<Money>(m_data);
        case Kind::Text: {
            // Text is parsed straight to fixed point, avoiding the binary error of a detour
            // through double.
            const auto m = Money::parse(std::get<QString>(m_data), Money::defaultLocale());
            if (!m)
                typeMismatch();
            return *m;
        }
        case Kind::Date:
            return Money::fromDouble(dateToSerial(std::get<QDateTime>(m_data)));
        }
    } catch (const MoneyOverflow &) {
        // Callers see one error type for range failures, whichever conversion they use.
        throw Error(ErrNo::Overflow, QStringLiteral("Overflow"));
    }
    return Money();
}

QString Value::toString() const
{
    switch (kind()) {
    case Kind::Empty:
    case Kind::Null:
        return QString();
    case Kind::Bool:
        return std::get<bool>(m_data) ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Int:
        return QString::number(std::get<long long>(m_data));
    case Kind::Double:
        return plainDouble(std::get<double>(m_data));
    case Kind::Money:
        return std::get<Money>(m_data).toPlainString();
    case Kind::Text:
        return std::get<QString>(m_data);
    case Kind::Date: {
        const QDateTime &dt = std::get<QDateTime>(m_data);
        // Midnight is written as a bare date, so a stored midnight time cannot be told from a
        // plain date. Milliseconds are dropped from the longer form. parseDateText accepts both
        // forms.
        if (dt.time().msecsSinceStartOfDay() == 0)
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    }
    return QString();
}

QDateTime Value::toDateTime() const
{
    switch (kind()) {
    case Kind::Empty:
    case Kind::Null:
        return QDateTime();
    case Kind::Date:
        return std::get<QDateTime>(m_data);
    case Kind::Text: {
        // Date patterns are tried before numbers. "45000" fits none of them and is read as a day
        // count, giving 15 March 2023.
        const auto dt = parseDateText(std::get<QString>(m_data));
        if (dt)
            return *dt;
        const auto d = parseNumberText(std::get<QString>(m_data));
        if (!d)
            typeMismatch();
        return serialToDate(detail::toDouble(*d));
    }
    case Kind::Bool:
    case Kind::Int:
    case Kind::Double:
    case Kind::Money:
        return serialToDate(toDouble());
    }
    return QDateTime();
}

QDate Value::toDate() const
{
    return toDateTime().date();
}

// Going through QVariant loses some kinds: Money comes back from fromVariant as Double, and Empty
// comes back as Null.
QVariant Value::toVariant() const
{
    switch (kind()) {
    case Kind::Empty:
    case Kind::Null:
        return QVariant();
    case Kind::Bool:
        return QVariant(std::get<bool>(m_data));
    case Kind::Int:
        return QVariant(qlonglong(std::get<long long>(m_data)));
    case Kind::Double:
        return QVariant(std::get<double>(m_data));
    case Kind::Money:
        return QVariant(std::get<Money>(m_data).toDouble());
    case Kind::Text:
        return QVariant(std::get<QString>(m_data));
    case Kind::Date:
        return QVariant(std::get<QDateTime>(m_data));
    }
    return QVariant();
}

Value Value::fromVariant(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return Value::null();
    const int type = v.metaType().id();
    // A Value wrapped whole in a QVariant keeps its kind, including Money and Empty. Its type id
    // is assigned at run time, so it cannot be a case label below.
    if (type == qMetaTypeId<Value>())
        return v.value<Value>();
    switch (type) {
    case QMetaType::Bool:
        return Value(v.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Value(static_cast<long long>(v.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // Unsigned values beyond the signed range become an approximate double instead of wrapping
        // to a negative integer.
        if (u > qulonglong(std::numeric_limits<long long>::max()))
            return Value(double(u));
        return Value(static_cast<long long>(u));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return Value(v.toDouble());
    case QMetaType::QString:
        return Value(v.toString());
    case QMetaType::QByteArray:
        return Value(QString::fromUtf8(v.toByteArray()));
    case QMetaType::QChar:
        return Value(QString(v.toChar()));
    case QMetaType::QDate:
        return Value(v.toDate());
    case QMetaType::QDateTime:
        return Value(v.toDateTime());
    case QMetaType::QTime:
        // A lone time is placed on the epoch day, so its numeric value is just the fraction: 06:00
        // is 0.25.
        return Value(QDateTime(serialEpoch(), v.toTime()));
    default:
        break;
    }
    if (v.canConvert<QString>())
        return Value(v.toString());
    typeMismatch();
}

// Numeric kinds compare across kinds, so the integer 1 equals money 1.0000. Otherwise the kinds
// must match: text "1" differs from the integer 1, and Empty differs from Null, while Null equals
// Null.
bool Value::operator==(const Value &o) const
{
    if (isNumber() && o.isNumber())
        return compareNumbers(*this, o) == 0;
    if (kind() != o.kind())
        return false;
    switch (kind()) {
    case Kind::Empty:
    case Kind::Null:
        return true;
    case Kind::Text:
        return std::get<QString>(m_data) == std::get<QString>(o.m_data);
    case Kind::Date:
        return std::get<QDateTime>(m_data) == std::get<QDateTime>(o.m_data);
    default:
        // Only numeric kinds are left here, and the first test has already handled them.
        return false;
    }
}

char *toString(const Value &v)
{
    // Indexed by kind, so the order must follow Value::Kind, and a new kind needs an entry here.
    static const char *const names[] = {"Empty", "Null", "Bool", "Int", "Double", "Money", "Text", "Date"};
    const QString s = QStringLiteral("%1(%2)").arg(QLatin1String(names[int(v.kind())]), v.toString());
    // The caller owns the returned buffer and must release it with delete[], as operator<< does.
    return qstrdup(s.toUtf8().constData());
}

QDebug operator<<(QDebug dbg, const Value &v)
{
    char *s = toString(v);
    // Restores the stream's spacing and quoting on return, so later output is unaffected by the
    // change below.
    QDebugStateSaver saver(dbg);
    dbg.nospace().noquote() << s;
    delete[] s;
    return dbg;
}

} // namespace kovra

// An alternative larger than 24 bytes would break this, since the variant also needs room for its
// index.
static_assert(sizeof(kovra::Value) <= 32, "a value of a set stays 32 bytes");
