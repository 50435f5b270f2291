/*
 * Turns a report value into printed text, plain or shaped by a pattern. Nulls and calls without a
 * pattern go straight to plainText; dates go to formatDate with the raw pattern text. Other values
 * go through pattern(), which parses a pattern text once and keeps the result per thread.
 * formatNumber then picks the section by sign, and formatNumberSection builds the text from the
 * rounded digits of absDigits. A value the pattern does not fit falls back to its plain text.
 * Separators come from Money::defaultLocale, while month and day names are fixed in the tables
 * below.
 */
#include "Format.h"
#include "platform/types/Error.h"

#include <QHash>
#include <QLocale>
#include <cmath>

namespace kovra::report {

namespace {

const char *const monthNames[] = {"januar", "februar", "mart", "april", "maj", "jun",
                                  "jul", "avgust", "septembar", "oktobar", "novembar", "decembar"};
// Monday comes first because QDate::dayOfWeek() runs from 1 for Monday to 7 for Sunday, and the
// callers subtract 1.
const char *const dayNames[] = {"ponedjeljak", "utorak", "srijeda", "četvrtak", "petak", "subota", "nedjelja"};

QChar decimalSep() { return kovra::Money::defaultLocale().decimalPoint().at(0); }

bool isDatePattern(const QString &p)
{
    const QString l = p.toLower();
    if (l == QLatin1String("short date") || l == QLatin1String("long date") || l == QLatin1String("general date"))
        return true;
    // A digit place settles it before any letter is looked at: "0 din" has a d and an n but is a
    // number pattern.
    for (QChar c : l)
        if (c == QLatin1Char('0') || c == QLatin1Char('#'))
            return false;
    for (QChar c : l)
        if (c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y') || c == QLatin1Char('h')
            || c == QLatin1Char('s') || c == QLatin1Char('n'))
            return true;
    return false;
}

// Walks the pattern in runs of the same letter, case ignored, and the length of the run picks the
// form: for the 5th, d gives 5 and dd gives 05. An invalid date gives an empty text. The three
// named patterns are handled first, as their letters would otherwise be read as date parts.
QString formatDate(const QDateTime &dt, const QString &pattern)
{
    if (!dt.isValid())
        return {};
    const QString l = pattern.toLower();
    if (l == QLatin1String("short date"))
        return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (l == QLatin1String("long date"))
        return QString::number(dt.date().day()) + QStringLiteral(". ") + QString::fromUtf8(monthNames[dt.date().month() - 1])
            + QLatin1Char(' ') + QString::number(dt.date().year()) + QLatin1Char('.');
    if (l == QLatin1String("general date"))
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    QString out;
    // Tells whether an m run means minutes. Separators leave it set, so in "hh:mm" the colon does
    // not break the link. A d, m or y run clears it, so in "hh:mm dd.mm" the first mm is minutes
    // and the second the month.
    bool lastWasHour = false;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        const QChar lc = c.toLower();
        int n = 1;
        while (i + n < pattern.size() && pattern.at(i + n).toLower() == lc)
            ++n;
        if (c == QLatin1Char('"')) {
            // Quoted text is copied as it stands, without its quotes. A missing closing quote
            // makes the rest of the pattern literal.
            const int end = pattern.indexOf(QLatin1Char('"'), i + 1);
            out += pattern.mid(i + 1, (end < 0 ? pattern.size() : end) - i - 1);
            i = end < 0 ? pattern.size() : end + 1;
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            out += pattern.at(i + 1);
            i += 2;
            continue;
        }
        auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        if (lc == QLatin1Char('d')) {
            if (n == 1) out += QString::number(dt.date().day());
            else if (n == 2) out += two(dt.date().day());
            else if (n == 3) out += QString::fromUtf8(dayNames[dt.date().dayOfWeek() - 1]).left(3);
            else out += QString::fromUtf8(dayNames[dt.date().dayOfWeek() - 1]);
            lastWasHour = false;
        } else if (lc == QLatin1Char('m')) {
            if (lastWasHour && n <= 2) out += n == 1 ? QString::number(dt.time().minute()) : two(dt.time().minute());
            else if (n == 1) out += QString::number(dt.date().month());
            else if (n == 2) out += two(dt.date().month());
            else if (n == 3) out += QString::fromUtf8(monthNames[dt.date().month() - 1]).left(3);
            else out += QString::fromUtf8(monthNames[dt.date().month() - 1]);
            lastWasHour = false;
        } else if (lc == QLatin1Char('y')) {
            out += n <= 2 ? two(dt.date().year() % 100) : QString::number(dt.date().year());
            lastWasHour = false;
        } else if (lc == QLatin1Char('h')) {
            out += n == 1 ? QString::number(dt.time().hour()) : two(dt.time().hour());
            lastWasHour = true;
        } else if (lc == QLatin1Char('n')) {
            out += n == 1 ? QString::number(dt.time().minute()) : two(dt.time().minute());
        } else if (lc == QLatin1Char('s')) {
            out += n == 1 ? QString::number(dt.time().second()) : two(dt.time().second());
        } else {
            // Anything that is not a date letter, such as dots, colons and blanks, is copied with
            // its whole run.
            out += pattern.mid(i, n);
        }
        i += n;
    }
    return out;
}

// Digits of |v| rounded to `decimals`, halves away from zero, as "123.45" ('.' separator).
QString absDigits(const kovra::Value &v, int decimals)
{
    // Whole units with the decimal point put in: q / 10^d as digits.
    const auto withPoint = [decimals](unsigned long long q, int d) {
        // q holds the digits without a point. With q = 5 and d = 2 the text is first padded to
        // "005", so that a digit is left before the point, and becomes "0.05".
        QString s = QString::number(q);
        if (d > 0) {
            if (s.size() <= d)
                s.prepend(QString(d + 1 - s.size(), QLatin1Char('0')));
            s.insert(s.size() - d, QLatin1Char('.'));
        }
        if (decimals > d)   // more decimals than the value holds: exact zeros
            s += QString(decimals - d, QLatin1Char('0'));
        return s;
    };
    if (v.kind() == kovra::Value::Kind::Money || v.kind() == kovra::Value::Kind::Int || v.kind() == kovra::Value::Kind::Bool) {
        // Exact fixed-point path: no binary rounding surprises for amounts.
        const kovra::Money m = v.toMoney();
        std::int64_t raw = m.raw();
        const bool neg = raw < 0;
        // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose
        // magnitude does not fit a signed one.
        unsigned long long a = neg ? 0ULL - static_cast<unsigned long long>(raw) : static_cast<unsigned long long>(raw);
        // Money's raw value counts ten-thousandths, so at most 4 decimals can come from it;
        // withPoint adds zeros for the rest. For 2.345 at 2 decimals raw is 23450 and div is 100:
        // q is 234 with remainder 50, half of div, so it rounds up to 235 and prints "2.35".
        int d = std::min(decimals, 4);
        unsigned long long div = 1;
        for (int k = 0; k < 4 - d; ++k)
            div *= 10;
        unsigned long long q = a / div;
        if ((a % div) * 2 >= div && div > 1)
            ++q;
        return withPoint(q, d);
    }
    const double a = std::fabs(v.toDouble());
    // Round half away from zero on the decimal text with a little headroom.
    const double p = std::pow(10.0, decimals);
    // The tiny extra lifts products that binary storage left just under a half. 1.005 * 100 is
    // 100.49999999999999, which would round to 100 without it; with it the result is 101, printed
    // as "1.01".
    const double q = std::floor(a * p + 0.5 + 1e-9);
    // Below 2^52 the double nearest q / 10^d prints, to d decimals, as
    // exactly the digits of q: spare the general conversion.
    if (decimals <= 15 && q >= 0 && q < 4503599627370496.0)
        return withPoint(static_cast<unsigned long long>(q), decimals);
    // Taken for 2^52 and above, for more than 15 decimals, and for NaN and infinity, which fail
    // the range test and must not be cast to an integer.
    return QString::number(q / p, 'f', decimals);
}

// Tests the rounded digits and not the value itself: -0.001 at 2 decimals is "0.00" and counts as
// zero, which keeps a minus sign from being printed before it.
bool isZeroAt(const kovra::Value &v, int decimals)
{
    const QString d = absDigits(v, decimals);
    for (QChar c : d)
        if (c.isDigit() && c != QLatin1Char('0'))
            return false;
    return true;
}

// One section of a number pattern ("positive;negative;zero"), read once.
struct NumberSection {
    bool hasDigits = false;
    QString literal;            // the whole section's text when it has no digit places
    QString prefix, suffix;
    bool grouping = false;
    // minInt is the least number of integer digits, filled with leading zeros. decimals is where
    // the value is rounded, and minDec is how many of those places stay even when they are zero.
    int minInt = 0, decimals = 0, minDec = 0;
    bool percent = false;
};

// Finds the first and last digit place outside quotes and escapes; what lies before is the prefix,
// what lies after is the suffix. In #,##0.00 "€" the digit part is #,##0.00, with grouping, minInt
// 1, decimals 2 and minDec 2, and the suffix is a blank and the euro sign.
NumberSection readSection(const QString &section)
{
    // Split the section into prefix, digit part and suffix.
    int first = -1, last = -1;
    bool inQuote = false;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == QLatin1Char('"')) { inQuote = !inQuote; continue; }
        if (inQuote) continue;
        if (c == QLatin1Char('\\')) { ++i; continue; }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (first < 0) first = i;
            // last also moves on to a point or comma, but only once a digit place has been seen,
            // so separators inside the number belong to the digit part.
            last = i;
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && first >= 0) {
            last = i;
        }
    }
    auto literal = [](const QString &s) {
        QString out;
        for (int i = 0; i < s.size(); ++i) {
            const QChar c = s.at(i);
            if (c == QLatin1Char('"')) continue;
            if (c == QLatin1Char('\\') && i + 1 < s.size()) { out += s.at(++i); continue; }
            out += c;
        }
        return out;
    };
    NumberSection n;
    if (first < 0) {
        n.literal = literal(section);
        return n;
    }
    n.hasDigits = true;
    n.prefix = literal(section.left(first));
    n.suffix = literal(section.mid(last + 1));
    const QString digits = section.mid(first, last - first + 1);
    const int dot = digits.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? digits : digits.left(dot);
    const QString fracPart = dot < 0 ? QString() : digits.mid(dot + 1);
    n.grouping = intPart.contains(QLatin1Char(','));
    n.minInt = int(intPart.count(QLatin1Char('0')));
    n.decimals = int(fracPart.count(QLatin1Char('0')) + fracPart.count(QLatin1Char('#')));
    n.minDec = int(fracPart.count(QLatin1Char('0')));
    n.percent = section.contains(QLatin1Char('%'));
    return n;
}

// Builds the text from the digits of the magnitude, so the sign has to be added here. withSign is
// false for the negative and zero sections, whose own text shows the sign if one is wanted.
QString formatNumberSection(const kovra::Value &v, const NumberSection &n, bool withSign)
{
    if (!n.hasDigits)
        return n.literal;
    kovra::Value x = v;
    // Scaled before rounding, so the decimals apply to the percentage: 0.125 with "0.0%" gives
    // 12.5 and the percent sign, which comes from the suffix like other literal text.
    if (n.percent)
        x = kovra::Value(v.toDouble() * 100.0);
    const QString d = absDigits(x, n.decimals);
    const int dot = int(d.indexOf(QLatin1Char('.')));
    QString ip = dot < 0 ? d : d.left(dot);
    QString fp = dot < 0 ? QString() : d.mid(dot + 1);
    // Drops zeros in the optional # places: 2.50 with "0.0#" keeps just the 5. A whole number with
    // "0.##" loses all decimals, and then no decimal separator is printed either.
    while (fp.size() > n.minDec && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    // Without a 0 place before the point a zero integer part is left out: 0.5 with "#.##" starts
    // with the separator, and 0 with "#" prints nothing.
    if (ip == QLatin1String("0") && n.minInt == 0)
        ip.clear();
    if (ip.size() < n.minInt)
        ip.prepend(QString(n.minInt - ip.size(), QLatin1Char('0')));
    const bool group = n.grouping && ip.size() > 3;
    // The number locale is fetched only when a separator will be printed.
    const QLocale locale = group || !fp.isEmpty() ? kovra::Money::defaultLocale() : QLocale::c();
    QString out;
    out.reserve(ip.size() + ip.size() / 3 + fp.size() + n.prefix.size() + n.suffix.size() + 2);
    // The sign is read from v but the zero test uses x, the scaled value that is printed. The
    // minus goes before the prefix.
    const bool negative = withSign && v.toDouble() < 0 && !isZeroAt(x, n.decimals);
    if (negative)
        out += QLatin1Char('-');
    out += n.prefix;
    if (group) {
        const QChar sep = locale.groupSeparator().at(0);
        // lead is the length of the incomplete first group. "1234567" has lead 1, so separators go
        // in before positions 1 and 4, giving groups 1, 234 and 567.
        const int lead = int(ip.size() % 3);
        for (int i = 0; i < ip.size(); ++i) {
            if (i > 0 && (i - lead) % 3 == 0)
                out += sep;
            out += ip.at(i);
        }
    } else {
        out += ip;
    }
    if (!fp.isEmpty()) {
        out += locale.decimalPoint().at(0);
        out += fp;
    }
    out += n.suffix;
    return out;
}

// A field's pattern is asked for on every row: what it is, and its number
// sections, are worked out once per pattern text.
struct Pattern {
    bool named = false;         // Fixed, Standard, Currency, Percent, General Number
    bool generalNumber = false;
    bool date = false;          // a date pattern (for values that are not dates)
    QList<NumberSection> sections;
};

Pattern readPattern(const QString &pattern)
{
    Pattern p;
    const QString l = pattern.toLower();
    QString number = pattern;
    if (l == QLatin1String("fixed")) number = QStringLiteral("0.00");
    else if (l == QLatin1String("standard")) number = QStringLiteral("#,##0.00");
    else if (l == QLatin1String("currency")) number = QStringLiteral("#,##0.00 \"€\"");
    else if (l == QLatin1String("percent")) number = QStringLiteral("0.00%");
    else if (l == QLatin1String("general number")) p.generalNumber = true;
    p.named = number != pattern || p.generalNumber;
    // Named patterns are ruled out first, since names such as "Fixed" and "Standard" contain date
    // letters.
    p.date = !p.named && isDatePattern(pattern);
    QString cur;
    bool q = false;
    // Splits at semicolons outside quotes. Empty sections are kept and print nothing: "0.00;;" has
    // three sections and shows neither negative numbers nor zeros.
    for (QChar c : std::as_const(number)) {
        if (c == QLatin1Char('"')) q = !q;
        if (c == QLatin1Char(';') && !q) { p.sections << readSection(cur); cur.clear(); continue; }
        cur += c;
    }
    p.sections << readSection(cur);
    return p;
}

// The reference points into the table and holds only until the next call, which may clear or
// rehash it. The table is per thread, so it needs no lock.
const Pattern &pattern(const QString &text)
{
    static thread_local QHash<QString, Pattern> kept;
    auto it = kept.constFind(text);
    if (it != kept.constEnd())
        return *it;
    if (kept.size() >= 512)   // patterns built by expressions need not pile up
        kept.clear();
    return *kept.insert(text, readPattern(text));
}

QString formatNumber(const kovra::Value &v, const Pattern &p)
{
    if (p.generalNumber)
        return plainText(v);
    const double dv = v.toDouble();
    // The unrounded value picks the section: with three sections, 0.001 still uses the positive
    // one even if it prints as zero. With fewer than three, zero uses the first.
    if (p.sections.size() >= 3 && dv == 0.0)
        return formatNumberSection(v, p.sections.at(2), false);
    if (p.sections.size() >= 2 && dv < 0) {
        // The negative section gets the magnitude: -5 with "0.00;(0.00)" prints the 5 in brackets
        // without a minus. Money is negated as Money to stay on the exact path of absDigits.
        const kovra::Value pos = v.kind() == kovra::Value::Kind::Money ? kovra::Value(-v.toMoney()) : kovra::Value(-dv);
        return formatNumberSection(pos, p.sections.at(1), false);
    }
    return formatNumberSection(v, p.sections.at(0), true);
}

} // namespace

QString plainText(const kovra::Value &v)
{
    switch (v.kind()) {
    case kovra::Value::Kind::Empty:
    case kovra::Value::Kind::Null:
        return {};
    case kovra::Value::Kind::Bool:
        return v.toBool() ? QStringLiteral("Da") : QStringLiteral("Ne");
    case kovra::Value::Kind::Int:
        return QString::number(v.toInt());
    case kovra::Value::Kind::Money: {
        QString s = v.toMoney().toPlainString();
        return s.replace(QLatin1Char('.'), decimalSep());
    }
    case kovra::Value::Kind::Double: {
        // 15 significant digits hide binary noise, so 0.1 + 0.2 prints as 0.3. A text with an
        // exponent keeps its point.
        QString s = QString::number(v.toDouble(), 'g', 15);
        if (s.contains(QLatin1Char('e')))
            return s;
        return s.replace(QLatin1Char('.'), decimalSep());
    }
    case kovra::Value::Kind::Text:
        return v.toString();
    case kovra::Value::Kind::Date: {
        const QDateTime dt = v.toDateTime();
        // A time of exactly midnight is taken as a date without a time, as in the general date
        // pattern.
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    }
    return v.toString();
}

// The order of the tests decides. A date value takes any pattern as a date pattern, so it must be
// caught before the number patterns. A number under a date pattern prints plain.
QString formatValue(const kovra::Value &v, const QString &patternText)
{
    if (patternText.isEmpty() || v.isNullOrEmpty())
        return plainText(v);
    if (v.isDate())
        return formatDate(v.toDateTime(), patternText);
    const Pattern &p = pattern(patternText);
    if (p.named) {
        // Real numbers are passed on unchanged, so Money stays exact; a numeric text is converted
        // to a double first.
        if (v.isNumber() || v.isNumeric())
            return formatNumber(v.isNumber() ? v : kovra::Value(v.toDouble()), p);
        return plainText(v);
    }
    if (p.date) {
        if (v.isText()) {
            // A text that is not a date is shown as it stands.
            QDateTime dt;
            try {
                dt = v.toDateTime();
            } catch (const kovra::Error &) {
            }
            return dt.isValid() ? formatDate(dt, patternText) : v.toString();
        }
        return plainText(v);
    }
    if (v.isNumber())
        return formatNumber(v, p);
    if (v.isText() && v.isNumeric())
        return formatNumber(kovra::Value(v.toDouble()), p);
    return plainText(v);
}

} // namespace kovra::report
