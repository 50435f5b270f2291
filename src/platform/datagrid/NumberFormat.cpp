/*
 * Turns cell values into the text a grid shows and reads typed text back into numbers and dates.
 * Output enters through formatValue, which chooses by the variant's type; a number with a valid
 * pattern goes on to formatNumber, where parseNumberPattern splits the pattern and the digits are
 * mostly built with integer arithmetic. formatRate picks one of two patterns and takes the same
 * path. No call leaves state for the next, so the functions may be used in any order.
 */
#include "NumberFormat.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <cmath>
#include <cstdint>

namespace kovra::datagrid {

// Read the other fields only when valid is true: grouping may already be set when the scan gives
// up. "#,##0.00" ends as grouping on, two decimals, one integer digit.
NumberPattern parseNumberPattern(const QString &formatIn)
{
    NumberPattern p;
    const QString format = formatIn.trimmed();
    if (format.isEmpty())
        return p;
    if (format.compare(QLatin1String("Fixed"), Qt::CaseInsensitive) == 0) {
        p.valid = true;
        p.decimals = 2;
        return p;
    }
    if (format.compare(QLatin1String("Standard"), Qt::CaseInsensitive) == 0) {
        p.valid = true;
        p.grouping = true;
        p.decimals = 2;
        return p;
    }
    if (format.compare(QLatin1String("General Number"), Qt::CaseInsensitive) == 0)
        return p;
    // Integer part: '#', '0' and ','; then optionally '.' and zeros.
    int i = 0;
    int zeros = 0;
    bool sawDigit = false;
    for (; i < format.size(); ++i) {
        const QChar ch = format.at(i);
        if (ch == QLatin1Char('0')) {
            ++zeros;
            sawDigit = true;
        } else if (ch == QLatin1Char('#')) {
            sawDigit = true;
        } else if (ch == QLatin1Char(',')) {
            p.grouping = true;
        } else {
            break;
        }
    }
    if (!sawDigit)
        return p;
    int decimals = 0;
    if (i < format.size() && format.at(i) == QLatin1Char('.')) {
        ++i;
        for (; i < format.size() && (format.at(i) == QLatin1Char('0') || format.at(i) == QLatin1Char('#')); ++i)
            ++decimals;
    }
    // Leftover text rejects the whole format, so "0.00 kg" is no pattern at all rather than "0.00"
    // with the rest ignored.
    if (i != format.size())
        return p;
    p.valid = true;
    p.decimals = decimals;
    // The zeros counted before the point are the padding width: "000000" gives 6, while "##" gives
    // 1, so the value zero still shows a digit.
    p.minIntegerDigits = qMax(1, zeros);
    return p;
}

bool isNumericVariant(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return false;
    // Bool is not in the list, so formatValue can show it as True or False; a string of digits is
    // not a number here either.
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Char: case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

namespace {

// Integer digits of a non-negative magnitude with optional grouping.
QString integerDigits(std::uint64_t n, int minDigits, bool grouping, const QLocale &locale)
{
    // Padding comes before grouping, so added zeros are grouped too: 12 with four digits becomes
    // "0012", then "0,012" if the separator is a comma.
    QString digits = QString::number(n);
    while (digits.size() < minDigits)
        digits.prepend(QLatin1Char('0'));
    if (!grouping)
        return digits;
    const QString sep = locale.groupSeparator();
    QString out;
    const int len = int(digits.size());
    for (int k = 0; k < len; ++k) {
        // A separator goes in where the digits left are a multiple of three: in 1234567 at k = 1
        // (six left) and k = 4 (three left).
        if (k > 0 && (len - k) % 3 == 0)
            out += sep;
        out += digits.at(k);
    }
    return out;
}

} // namespace

QString formatNumber(double value, const QString &format, const QLocale &locale)
{
    const NumberPattern p = parseNumberPattern(format);
    // NaN and infinities must leave before llround, which has no defined result for them.
    if (!std::isfinite(value))
        return QString::number(value);
    if (!p.valid)
        return locale.toString(value, 'g', 15);
    // Exact ten-thousandths first (an amount held as a double comes back to
    // its exact currency value), then halves away from zero at the pattern.
    const bool small = std::fabs(value) < 9.0e14;
    // Below 9.0e14 the value times 10000 stays under 9.0e18 and fits a signed 64-bit integer.
    // Ten-thousandths hold only four decimals, so longer patterns take the path at the end.
    if (small && p.decimals <= 4) {
        // 1234.565 with "0.00" gives raw 12345650 and div 100; (12345650 + 50) / 100 is 123457,
        // which splits into 1234 and 57.
        long long raw = std::llround(value * 10000.0);
        const bool neg = raw < 0;
        std::uint64_t mag = std::uint64_t(neg ? -raw : raw);
        std::uint64_t div = 1;
        for (int k = p.decimals; k < 4; ++k)
            div *= 10;
        std::uint64_t scaled = (mag + div / 2) / div;   // halves away from zero
        std::uint64_t unit = 1;
        for (int k = 0; k < p.decimals; ++k)
            unit *= 10;
        const std::uint64_t ip = scaled / unit;
        const std::uint64_t fp = scaled % unit;
        QString s = integerDigits(ip, p.minIntegerDigits, p.grouping, locale);
        if (p.decimals > 0) {
            QString frac = QString::number(fp);
            // The remainder has lost its leading zeros: 1.05 gives scaled 105 and fp 5, which must
            // read "05".
            while (frac.size() < p.decimals)
                frac.prepend(QLatin1Char('0'));
            s += locale.decimalPoint() + frac;
        }
        // The sign depends on the rounded result: -0.004 at two decimals has scaled 0 and shows as
        // zero without a minus.
        if (neg && scaled != 0)
            s.prepend(locale.negativeSign());
        return s;
    }
    // QLocale groups the digits by default, so the separators are taken out again when the pattern
    // has no comma.
    QString s = locale.toString(value, 'f', p.decimals);
    if (!p.grouping)
        s.remove(locale.groupSeparator());
    return s;
}

QString shortDateFormat(const QLocale &locale)
{
    // The locale's short form with the whole year: "1.11.24." could be any century.
    QString f = locale.dateFormat(QLocale::ShortFormat);
    // The check keeps a four-digit year from being doubled, since "yyyy" itself contains "yy"
    // twice.
    if (!f.contains(QLatin1String("yyyy")))
        f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return f;
}

QString formatRate(double value, const QLocale &locale)
{
    const long long raw = std::llround(value * 10000.0);
    // A remainder means the third or fourth decimal is used: 0.125 gives raw 1250, remainder 50,
    // and shows four decimals; 17.5 gives 175000, remainder 0, and shows two.
    const bool four = raw % 100 != 0;
    return formatNumber(value, four ? QStringLiteral("0.0000") : QStringLiteral("0.00"), locale);
}

QString formatValue(const QVariant &value, const QString &format, const QLocale &locale)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (isNumericVariant(value)) {
        // The format matters for numbers only; dates, booleans and text below ignore it.
        if (parseNumberPattern(format).valid)
            return formatNumber(value.toDouble(), format, locale);
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            // Plain form: no grouping, as many decimals as the value has (up to 4 after rounding).
            const double d = value.toDouble();
            if (std::fabs(d) < 9.0e14) {
                const long long raw = std::llround(d * 10000.0);
                QString s = QString::number(raw / 10000 < 0 ? -(raw / 10000) : raw / 10000);
                long long frac = raw % 10000;
                if (frac < 0)
                    frac = -frac;
                if (frac) {
                    // Padding to four places comes before trimming: 0.05 has frac 500, which
                    // becomes "0500" and then "05".
                    QString f = QString::number(frac).rightJustified(4, QLatin1Char('0'));
                    while (f.endsWith(QLatin1Char('0')))
                        f.chop(1);
                    s += locale.decimalPoint() + f;
                }
                // The sign is taken from raw because the integer part can lose it: -0.5 gives
                // -5000 / 10000, which is 0.
                if (raw < 0)
                    s.prepend(locale.negativeSign());
                return s;
            }
            return locale.toString(d, 'g', 15);
        }
        return QString::number(value.toLongLong());
    }
    if (value.typeId() == QMetaType::QDate)
        return locale.toString(value.toDate(), shortDateFormat(locale));
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        // A time of exactly midnight counts as a date without a time, so only the date is shown.
        if (dt.time() == QTime(0, 0))
            return locale.toString(dt.date(), shortDateFormat(locale));
        return locale.toString(dt, shortDateFormat(locale) + QLatin1Char(' ') + locale.timeFormat(QLocale::ShortFormat));
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

bool parseUserNumber(const QString &textIn, double *out, const QLocale &locale)
{
    QString text = textIn.trimmed();
    if (text.isEmpty())
        return false;
    bool ok = false;
    double d = locale.toDouble(text, &ok);
    // The locale's own reading came first, so a point that groups thousands keeps that meaning;
    // only text the locale refuses is tried with a decimal point.
    if (!ok && locale.decimalPoint() != QLatin1String(".") && text.count(QLatin1Char('.')) == 1
        && !text.contains(locale.decimalPoint())) {
        d = QLocale::c().toDouble(text, &ok);
    }
    if (!ok)
        d = QLocale::c().toDouble(text, &ok);
    // On failure the caller's variable stays untouched, and out may be null when only the check is
    // wanted.
    if (ok && out)
        *out = d;
    return ok;
}

QDate parseUserDate(const QString &text)
{
    // The first pattern reads the day before the month: "5.3.24" becomes 5 March 2024. It cannot
    // take a year-first date, as its first group holds at most two digits.
    static const QRegularExpression dmy(QStringLiteral("^\\s*(\\d{1,2})[./-](\\d{1,2})[./-](\\d{2}|\\d{4})\\.?\\s*$"));
    static const QRegularExpression ymd(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    QRegularExpressionMatch m = dmy.match(text);
    if (m.hasMatch()) {
        int g = m.captured(3).toInt();
        if (m.captured(3).size() == 2)
            g += 2000;
        // The patterns check only the shape; QDate itself turns an impossible day such as
        // 31.2.2024 into an invalid date.
        return QDate(g, m.captured(2).toInt(), m.captured(1).toInt());
    }
    m = ymd.match(text);
    if (m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return {};
}

} // namespace kovra::datagrid
