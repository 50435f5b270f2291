/*
 * Computes with amounts held as 64-bit counts of ten-thousandths, widening to 128 bits for the
 * steps in between; a result that does not fit back throws MoneyOverflow instead of wrapping.
 * Arithmetic, parsing and rounded() take halves to even, while format and formatLocale take them
 * away from zero. Number texts are read in two steps: detail::parseDecimal applies the locale and
 * yields digits with a power of ten, and Money::parse scales and rounds those digits. The default
 * locale is shared by all threads behind a mutex.
 */
#include "Money.h"

#include "Error.h"
#include "NumberText.h"

#include <QByteArray>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace kovra {

namespace {

using i128 = __int128;

// Indexed by 4 - decimals, it gives the raw units in one step of the last kept decimal: 2 decimals
// give 100. The index holds only for decimals from 0 to 4.
constexpr std::int64_t kPow10[] = {1, 10, 100, 1000, 10000};

std::int64_t checked(i128 v)
{
    if (v > i128(INT64_MAX) || v < i128(INT64_MIN))
        throw MoneyOverflow();
    return std::int64_t(v);
}

// q = n / d rounded to nearest, halves to even; d > 0.
i128 divHalfEven(i128 n, i128 d)
{
    // Division truncates toward zero, so a correction goes away from zero. Its direction comes
    // from n because q may be 0 and have lost the sign: -7 / 10 gives q = 0, r = -7, and 14 > 10
    // makes it -1. On a tie only an odd q moves: 25 / 10 stays 2, 35 / 10 becomes 4.
    i128 q = n / d;
    i128 r = n % d;  // same sign as n
    i128 absR2 = (r < 0 ? -r : r) * 2;
    if (absR2 > d || (absR2 == d && (q % 2 != 0)))
        q += (n < 0) ? -1 : 1;
    return q;
}

// Rounds raw to a multiple of div, halves away from zero (fixed-pattern texts).
i128 roundAwayToUnits(std::int64_t raw, std::int64_t div)
{
    // With div 100, 12345 gives 123, 12350 gives 124 and -12350 gives -124. With div 1 the
    // remainder is 0 and nothing moves.
    i128 n = raw;
    i128 q = n / div;
    i128 r = n % div;
    if ((r < 0 ? -r : r) * 2 >= div)
        q += (n < 0) ? -1 : 1;
    return q;  // count of units of `div`
}

// Writes |units| / 10^decimals with the given separators.
QString writeFixed(i128 units, int decimals, bool grouping, const QString &decimalSep,
                   const QString &groupSep, const QString &minus)
{
    // Tests the already rounded count, so -0.004 at two decimals has units 0 and comes out as
    // "0.00" without a minus.
    const bool negative = units < 0;
    unsigned __int128 a = negative ? (unsigned __int128)(-units) : (unsigned __int128)units;
    QString digits;
    // The body runs at least once, so zero yields the digit "0".
    do {
        digits.prepend(QChar(char('0' + int(a % 10))));
        a /= 10;
    } while (a != 0);
    // Leaves at least one digit before the separator: 5 units at two decimals go from "5" to "005"
    // and print as 0.05.
    while (digits.size() < decimals + 1)
        digits.prepend(QLatin1Char('0'));

    QString whole = digits.left(digits.size() - decimals);
    const QString frac = digits.right(decimals);
    if (grouping && !groupSep.isEmpty()) {
        // Goes from right to left so that an insertion does not shift the places still to come:
        // "1234567" becomes "1234,567", then "1,234,567".
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, groupSep);
    }
    QString out;
    if (negative)
        out += minus;
    out += whole;
    if (decimals > 0) {
        out += decimalSep;
        out += frac;
    }
    return out;
}

// The defaults describe the pattern "0"; parsePattern keeps decimals within 0 to 4, as the kPow10
// lookup in format needs.
struct Pattern {
    int decimals = 0;
    bool grouping = false;
};

// Takes the two names in any case, or "0" or "#,##0" with an optional point and one to four zeros.
// "#,##0.00" gives two decimals with grouping; "0." and "0.#" give nullopt.
std::optional<Pattern> parsePattern(const QString &p)
{
    if (p.compare(QLatin1String("Fixed"), Qt::CaseInsensitive) == 0)
        return Pattern{2, false};
    if (p.compare(QLatin1String("Standard"), Qt::CaseInsensitive) == 0)
        return Pattern{2, true};
    Pattern r;
    QString rest = p;
    if (rest.startsWith(QLatin1String("#,##0"))) {
        r.grouping = true;
        rest = rest.mid(5);
    } else if (rest.startsWith(QLatin1Char('0'))) {
        rest = rest.mid(1);
    } else {
        return std::nullopt;
    }
    if (rest.isEmpty())
        return r;
    if (!rest.startsWith(QLatin1Char('.')))
        return std::nullopt;
    rest = rest.mid(1);
    if (rest.isEmpty() || rest.size() > 4)
        return std::nullopt;
    for (QChar c : rest)
        if (c != QLatin1Char('0'))
            return std::nullopt;
    r.decimals = int(rest.size());
    return r;
}

// Guards localeSlot(). Being local statics, both are created at first use, so they also work while
// other static objects are being set up.
QMutex &localeMutex()
{
    static QMutex m;
    return m;
}

QLocale &localeSlot()
{
    static QLocale l(QLocale::Serbian, QLocale::LatinScript, QLocale::Montenegro);
    return l;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

Money Money::fromUnits(std::int64_t units)
{
    return fromRaw(checked(i128(units) * Scale));
}

Money Money::fromDouble(double v)
{
    // Infinities and NaN have no amount and are reported as an overflow.
    if (!std::isfinite(v))
        throw MoneyOverflow();
    if (v == 0.0)
        return Money();
    const bool negative = v < 0;
    int exp = 0;
    // Splitting v into a whole mantissa and a power of two loses nothing, so the only rounding is
    // the one below, on the exact binary value. 0.03125 is exactly 312.5 ten-thousandths and, as a
    // tie, goes to the even 312.
    const double fr = std::frexp(std::fabs(v), &exp);  // |v| = fr * 2^exp, fr in [0.5, 1)
    // |v| = mant * 2^e exactly, mant < 2^53.
    const std::uint64_t mant = std::uint64_t(std::ldexp(fr, 53));
    const int e = exp - 53;

    i128 q;
    if (e >= 0) {
        // Up to 40 the shifted product stays below 2^107 and fits 128 bits, which leaves the final
        // range test to checked().
        if (e > 40)  // mant * 2^40 already exceeds every Money
            throw MoneyOverflow();
        q = (i128(mant) << e) * Scale;
    } else {
        const int k = -e;
        const i128 n = i128(mant) * Scale;  // < 2^67
        // Also keeps the shifts below within the width of the type; a shift by 128 or more is
        // undefined.
        if (k > 100) {
            q = 0;  // far below half a ten-thousandth
        } else {
            const i128 d = i128(1) << k;
            q = n >> k;
            const i128 r = n - (q << k);
            const i128 half = d >> 1;
            if (r > half || (r == half && (q & 1)))
                q += 1;
        }
    }
    // The magnitude was rounded without its sign, so v and -v give opposite amounts.
    if (negative)
        q = -q;
    return fromRaw(checked(q));
}

std::optional<Money> Money::parse(const QString &text, const QLocale &locale)
{
    // Text that is no number gives nullopt, whereas a number too large for Money throws
    // MoneyOverflow.
    const auto d = detail::parseDecimal(text, locale);
    if (!d)
        return std::nullopt;
    // value * 10^4 = digits * 10^(exponent + 4)
    const int shift = d->exponent + 4;
    const QString &digits = d->digits;
    // Counts the digits that are whole ten-thousandths. "12.34567" with a point as decimal sign
    // has digits 1234567 and exponent -5, so shift is -1 and six digits are kept; the dropped 7
    // rounds 123456 up to 123457, or 12.3457.
    const qsizetype wholeLen = digits.size() + (shift < 0 ? shift : 0);
    i128 acc = 0;
    const i128 limit = i128(INT64_MAX) + 1;  // allow INT64_MIN for negatives
    // Testing after each digit keeps acc small enough that the next multiplication by ten fits 128
    // bits, and it ends "1e9999" after 19 zeros instead of thousands.
    auto push = [&](int digit) {
        acc = acc * 10 + digit;
        if (acc > limit)
            throw MoneyOverflow();
    };
    for (qsizetype i = 0; i < wholeLen; ++i)
        push(digits.at(i).unicode() - '0');
    if (shift > 0) {
        for (int i = 0; i < shift; ++i) {
            push(0);
            if (acc == 0 && i > 40)
                break;  // zero stays zero however far it is shifted
        }
    } else if (shift < 0 && wholeLen >= 0) {
        // Rounding on the exact dropped digits, halves to even. (When even the
        // first dropped digit is an implied leading zero, the value is below
        // half a ten-thousandth and rounds to zero.)
        const int first = digits.at(wholeLen).unicode() - '0';
        bool restNonZero = false;
        for (qsizetype i = wholeLen + 1; i < digits.size(); ++i)
            if (digits.at(i) != QLatin1Char('0'))
                restNonZero = true;
        // "0.00005" is a tie over an even 0 and becomes 0; "0.00015" is a tie over an odd 1 and
        // becomes 0.0002.
        if (first > 5 || (first == 5 && (restNonZero || (acc & 1))))
            acc += 1;
        if (acc > limit)
            throw MoneyOverflow();
    }
    if (d->negative)
        acc = -acc;
    // The limit above lets the magnitude 2^63 through for either sign; with a positive sign it is
    // refused here.
    return fromRaw(checked(acc));
}

QLocale Money::defaultLocale()
{
    // Returns a copy made under the lock, so the caller can use it while another thread sets a new
    // default.
    QMutexLocker lock(&localeMutex());
    return localeSlot();
}

void Money::setDefaultLocale(const QLocale &l)
{
    QMutexLocker lock(&localeMutex());
    localeSlot() = l;
}

// ---------------------------------------------------------------------------
// Arithmetic

Money Money::rounded(int decimals) const
{
    if (decimals < 0 || decimals > 4)
        throw std::invalid_argument("Money::rounded: decimals must be 0..4");
    if (decimals == 4)
        return *this;
    // 1.245 is raw 12450; at two decimals div is 100 and the tie 124.5 goes to the even 124,
    // giving 1.24. format("0.00") prints the same amount as 1.25. Near the ends of the range,
    // rounding outward can overflow and throw.
    const std::int64_t div = kPow10[4 - decimals];
    return fromRaw(checked(divHalfEven(m_raw, div) * div));
}

// Widened before the sign changes, because the lowest 64-bit value has no positive counterpart;
// negating it throws.
Money Money::operator-() const { return fromRaw(checked(-i128(m_raw))); }
Money Money::operator+(Money o) const { return fromRaw(checked(i128(m_raw) + o.m_raw)); }
Money Money::operator-(Money o) const { return fromRaw(checked(i128(m_raw) - o.m_raw)); }
Money &Money::operator+=(Money o) { *this = *this + o; return *this; }
Money &Money::operator-=(Money o) { *this = *this - o; return *this; }

Money Money::operator*(Money o) const
{
    // raw_a * raw_b is in 10^-8 units; at most 2^126, fits in 128 bits.
    return fromRaw(checked(divHalfEven(i128(m_raw) * o.m_raw, Scale)));
}

// Scaling by a plain count is exact, so no rounding step is needed.
Money Money::operator*(std::int64_t n) const { return fromRaw(checked(i128(m_raw) * n)); }

// Goes through double so that a factor with more than four decimals is not cut to Money first; the
// product is rounded once, in fromDouble.
Money Money::mulDouble(double f) const { return fromDouble(toDouble() * f); }

Money Money::divDouble(double d) const
{
    // Only zero is refused here. A NaN divisor makes the quotient NaN, which fromDouble reports as
    // MoneyOverflow.
    if (d == 0.0)
        throw std::domain_error("Money::divDouble: division by zero");
    return fromDouble(toDouble() / d);
}

Money Money::percentOf(Money a, Money ratePercent)
{
    // The product is itself a Money: it is rounded to four decimals and must fit the range before
    // the division. 10^13 at 100 percent throws, since 10^15 is past the limit of about 9.2 *
    // 10^14.
    return fromDouble((a * ratePercent).toDouble() / 100.0);
}

Money Money::perHundredTimes(Money a, Money ratePercent)
{
    // Dividing first leaves a single rounding at the end and no large product in between, so the
    // last decimal can differ from percentOf. Swapping one for the other may change amounts.
    return fromDouble(a.toDouble() / 100.0 * ratePercent.toDouble());
}

// ---------------------------------------------------------------------------
// Texts

QString Money::format(const QString &pattern) const
{
    const auto p = parsePattern(pattern);
    if (!p)
        throw Error(ErrNo::InvalidUse, QStringLiteral("Unsupported number format: %1").arg(pattern));
    // Rounds to the shown decimals before any digit is written, halves away from zero. The
    // separators that follow are fixed, whatever the default locale.
    const i128 units = roundAwayToUnits(m_raw, kPow10[4 - p->decimals]);
    return writeFixed(units, p->decimals, p->grouping, QStringLiteral("."), QStringLiteral(","),
                      QStringLiteral("-"));
}

QString Money::formatLocale(int decimals, bool grouping, const QLocale &l) const
{
    if (decimals < 0 || decimals > 4)
        throw std::invalid_argument("Money::formatLocale: decimals must be 0..4");
    const i128 units = roundAwayToUnits(m_raw, kPow10[4 - decimals]);
    return writeFixed(units, decimals, grouping, l.decimalPoint(), l.groupSeparator(), l.negativeSign());
}

QString Money::toPlainString() const
{
    int decimals = 4;
    std::int64_t r = m_raw;
    // Drops trailing zeros without losing value: raw 12300 becomes 123 with two decimals, "1.23".
    // Zero ends with no decimals, as "0".
    while (decimals > 0 && r % 10 == 0) {
        r /= 10;
        --decimals;
    }
    return writeFixed(r, decimals, false, QStringLiteral("."), QString(), QStringLiteral("-"));
}

char *toString(const Money &m)
{
    // qstrdup allocates with new[], so the caller owns the text and has to free it with delete[].
    return qstrdup(m.toPlainString().toUtf8().constData());
}

QDebug operator<<(QDebug dbg, const Money &m)
{
    // Restores the stream's spacing, which nospace() changes, when the function returns.
    QDebugStateSaver saver(dbg);
    dbg.nospace() << "Money(" << m.toPlainString() << ')';
    return dbg;
}

// ---------------------------------------------------------------------------
// Number texts

namespace detail {

std::optional<DecimalText> parseDecimal(const QString &text, const QLocale &locale)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;

    // The result means digits times ten to the exponent. With a comma as decimal sign and a point
    // for grouping, "1.234,50" ends as 12345 and -1.
    DecimalText out;
    const QString neg = locale.negativeSign();
    const QString pos = locale.positiveSign();
    // The plain signs are tried before the locale's own, which may be other characters. One sign
    // is taken off; a second one fails the digit check below.
    if (s.startsWith(QLatin1Char('-'))) {
        out.negative = true;
        s.remove(0, 1);
    } else if (s.startsWith(QLatin1Char('+'))) {
        s.remove(0, 1);
    } else if (!neg.isEmpty() && s.startsWith(neg)) {
        out.negative = true;
        s.remove(0, neg.size());
    } else if (!pos.isEmpty() && s.startsWith(pos)) {
        s.remove(0, pos.size());
    }

    // Exponent.
    int exp10 = 0;
    const qsizetype ePos = s.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (ePos >= 0) {
        QString ex = s.mid(ePos + 1);
        s.truncate(ePos);
        bool expNeg = false;
        if (ex.startsWith(QLatin1Char('-'))) {
            expNeg = true;
            ex.remove(0, 1);
        } else if (ex.startsWith(QLatin1Char('+'))) {
            ex.remove(0, 1);
        }
        // Four digits bound the exponent to 9999 either way, so the sums made with it later stay
        // far inside an int.
        if (ex.isEmpty() || ex.size() > 4)
            return std::nullopt;
        for (QChar c : ex)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        exp10 = ex.toInt();
        if (expNeg)
            exp10 = -exp10;
    }

    QString dec = locale.decimalPoint();
    QString grp = locale.groupSeparator();
    if (dec.isEmpty())
        dec = QStringLiteral(".");

    qsizetype decPos = -1;
    const qsizetype decCount = s.count(dec);
    if (decCount > 1)
        return std::nullopt;
    if (decCount == 1) {
        decPos = s.indexOf(dec);
    } else if (dec != QLatin1String(".")) {
        // With a decimal sign other than the point and none of it in the text, a lone point is the
        // decimal point: "1.234" reads as 1.234, not 1234. Several points go on to the grouping
        // check only where the point is the group separator.
        const qsizetype points = s.count(QLatin1Char('.'));
        if (points == 1)
            decPos = s.indexOf(QLatin1Char('.'));  // the point read as the decimal point
        else if (points > 1 && grp != QLatin1String("."))
            return std::nullopt;
    }
    // The locale's decimal sign may be longer than one character; a point read in its place is
    // one.
    const qsizetype decLen = (decCount == 1) ? dec.size() : 1;

    QString whole = decPos >= 0 ? s.left(decPos) : s;
    const QString frac = decPos >= 0 ? s.mid(decPos + decLen) : QString();

    if (!grp.isEmpty()) {
        // Locales grouping with a (non-breaking) space also accept a plain one.
        if (grp.at(0).isSpace() || grp.at(0) == QChar(0x00A0) || grp.at(0) == QChar(0x202F)) {
            // Brings the three kinds of space to one, so that the grouping check has a single
            // separator to look for.
            whole.replace(QLatin1Char(' '), grp.at(0)).replace(QChar(0x00A0), grp.at(0));
            whole.replace(QChar(0x202F), grp.at(0));
            grp = QString(grp.at(0));
        }
        if (whole.contains(grp)) {
            // Group separators must stand between groups of three digits
            // ("1.234.567"), so a date such as "1.5.2024" is not a number.
            const QStringList groups = whole.split(grp);
            if (groups.first().isEmpty() || groups.first().size() > 3)
                return std::nullopt;
            for (qsizetype i = 1; i < groups.size(); ++i)
                if (groups.at(i).size() != 3)
                    return std::nullopt;
            whole.remove(grp);
        }
    }

    // One side may be missing, as in ",5" or "5,", but a lone decimal sign is no number.
    if (whole.isEmpty() && frac.isEmpty())
        return std::nullopt;
    for (QChar c : whole)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    for (QChar c : frac)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;

    QString digits = whole + frac;
    // Each decimal joined to the digits lowers the exponent by one: "0,050" becomes 0050 with -3,
    // and the stripping below leaves 5 with -2.
    int exponent = exp10 - int(frac.size());
    // Strip leading zeros (keep one digit) and trailing zeros into the exponent.
    qsizetype lead = 0;
    while (lead < digits.size() - 1 && digits.at(lead) == QLatin1Char('0'))
        ++lead;
    digits.remove(0, lead);
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0'))) {
        digits.chop(1);
        ++exponent;
    }
    // Gives every zero the same form, so "-0,00" does not keep a minus or a leftover exponent.
    if (digits == QLatin1String("0")) {
        exponent = 0;
        out.negative = false;
    }
    out.digits = digits;
    out.exponent = exponent;
    return out;
}

double toDouble(const DecimalText &d)
{
    // The text is rebuilt in the plain form "-12345e-1", which QByteArray reads without regard to
    // locale, so the digits go to double in one conversion.
    QByteArray b;
    if (d.negative)
        b += '-';
    b += d.digits.toLatin1();
    b += 'e';
    b += QByteArray::number(d.exponent);
    bool ok = false;
    const double v = b.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw Error(ErrNo::Overflow, QStringLiteral("Overflow"));
    return v;
}

} // namespace detail

} // namespace kovra
