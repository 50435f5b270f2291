#include "Format.h"
#include "platform/types/Error.h"

#include <QLocale>
#include <cmath>

namespace kovra::report {

namespace {

const char *const monthNames[] = {"januar", "februar", "mart", "april", "maj", "jun",
                                  "jul", "avgust", "septembar", "oktobar", "novembar", "decembar"};
const char *const dayNames[] = {"ponedjeljak", "utorak", "srijeda", "četvrtak", "petak", "subota", "nedjelja"};

QChar decimalSep() { return kovra::Money::defaultLocale().decimalPoint().at(0); }
QChar groupSep() { return kovra::Money::defaultLocale().groupSeparator().at(0); }

bool isDatePattern(const QString &p)
{
    const QString l = p.toLower();
    if (l == QLatin1String("short date") || l == QLatin1String("long date") || l == QLatin1String("general date"))
        return true;
    for (QChar c : l)
        if (c == QLatin1Char('0') || c == QLatin1Char('#'))
            return false;
    for (QChar c : l)
        if (c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y') || c == QLatin1Char('h')
            || c == QLatin1Char('s') || c == QLatin1Char('n'))
            return true;
    return false;
}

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
    bool lastWasHour = false;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        const QChar lc = c.toLower();
        int n = 1;
        while (i + n < pattern.size() && pattern.at(i + n).toLower() == lc)
            ++n;
        if (c == QLatin1Char('"')) {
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
            out += pattern.mid(i, n);
        }
        i += n;
    }
    return out;
}

// Digits of |v| rounded to `decimals`, halves away from zero, as "123.45" ('.' separator).
QString absDigits(const kovra::Value &v, int decimals)
{
    if (v.kind() == kovra::Value::Kind::Money || v.kind() == kovra::Value::Kind::Int || v.kind() == kovra::Value::Kind::Bool) {
        // Exact fixed-point path: no binary rounding surprises for amounts.
        const kovra::Money m = v.toMoney();
        std::int64_t raw = m.raw();
        const bool neg = raw < 0;
        unsigned long long a = neg ? 0ULL - static_cast<unsigned long long>(raw) : static_cast<unsigned long long>(raw);
        int d = std::min(decimals, 4);
        unsigned long long div = 1;
        for (int k = 0; k < 4 - d; ++k)
            div *= 10;
        unsigned long long q = a / div;
        if ((a % div) * 2 >= div && div > 1)
            ++q;
        QString s = QString::number(q);
        if (d > 0) {
            while (s.size() <= d)
                s.prepend(QLatin1Char('0'));
            s.insert(s.size() - d, QLatin1Char('.'));
        }
        for (int k = d; k < decimals; ++k)   // more than four decimals: exact zeros
            s += QLatin1Char('0');
        return s;
    }
    const double a = std::fabs(v.toDouble());
    // Round half away from zero on the decimal text with a little headroom.
    const double p = std::pow(10.0, decimals);
    double r = std::floor(a * p + 0.5 + 1e-9) / p;
    return QString::number(r, 'f', decimals);
}

bool isZeroAt(const kovra::Value &v, int decimals)
{
    const QString d = absDigits(v, decimals);
    for (QChar c : d)
        if (c.isDigit() && c != QLatin1Char('0'))
            return false;
    return true;
}

QString formatNumberSection(const kovra::Value &v, const QString &section, bool withSign)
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
    if (first < 0)
        return literal(section);
    const QString prefix = literal(section.left(first));
    const QString suffix = literal(section.mid(last + 1));
    const QString digits = section.mid(first, last - first + 1);
    const int dot = digits.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? digits : digits.left(dot);
    const QString fracPart = dot < 0 ? QString() : digits.mid(dot + 1);
    const bool grouping = intPart.contains(QLatin1Char(','));
    int minInt = intPart.count(QLatin1Char('0'));
    const int decimals = fracPart.count(QLatin1Char('0')) + fracPart.count(QLatin1Char('#'));
    const int minDec = fracPart.count(QLatin1Char('0'));
    const bool percent = section.contains(QLatin1Char('%'));

    kovra::Value x = v;
    if (percent)
        x = kovra::Value(v.toDouble() * 100.0);
    QString d = absDigits(x, decimals);
    QString ip = d.section(QLatin1Char('.'), 0, 0);
    QString fp = d.contains(QLatin1Char('.')) ? d.section(QLatin1Char('.'), 1) : QString();
    while (fp.size() > minDec && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(QLatin1Char('0'));
    if (grouping && ip.size() > 3) {
        QString g;
        int n = 0;
        for (int i = ip.size() - 1; i >= 0; --i) {
            g.prepend(ip.at(i));
            if (++n % 3 == 0 && i > 0)
                g.prepend(groupSep());
        }
        ip = g;
    }
    QString out = ip;
    if (!fp.isEmpty())
        out += decimalSep() + fp;
    const bool negative = withSign && v.toDouble() < 0 && !isZeroAt(x, decimals);
    return (negative ? QStringLiteral("-") : QString()) + prefix + out + suffix;
}

QString formatNumber(const kovra::Value &v, const QString &pattern)
{
    const QString l = pattern.toLower();
    if (l == QLatin1String("fixed")) return formatNumber(v, QStringLiteral("0.00"));
    if (l == QLatin1String("standard")) return formatNumber(v, QStringLiteral("#,##0.00"));
    if (l == QLatin1String("currency")) return formatNumber(v, QStringLiteral("#,##0.00 \"€\""));
    if (l == QLatin1String("percent")) return formatNumber(v, QStringLiteral("0.00%"));
    if (l == QLatin1String("general number")) return plainText(v);
    QStringList sections;
    {
        QString cur;
        bool q = false;
        for (QChar c : pattern) {
            if (c == QLatin1Char('"')) q = !q;
            if (c == QLatin1Char(';') && !q) { sections << cur; cur.clear(); continue; }
            cur += c;
        }
        sections << cur;
    }
    const double dv = v.toDouble();
    if (sections.size() >= 3 && dv == 0.0)
        return formatNumberSection(v, sections.at(2), false);
    if (sections.size() >= 2 && dv < 0) {
        const kovra::Value pos = v.kind() == kovra::Value::Kind::Money ? kovra::Value(-v.toMoney()) : kovra::Value(-dv);
        return formatNumberSection(pos, sections.at(1), false);
    }
    return formatNumberSection(v, sections.at(0), true);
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
        QString s = QString::number(v.toDouble(), 'g', 15);
        if (s.contains(QLatin1Char('e')))
            return s;
        return s.replace(QLatin1Char('.'), decimalSep());
    }
    case kovra::Value::Kind::Text:
        return v.toString();
    case kovra::Value::Kind::Date: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    }
    return v.toString();
}

QString formatValue(const kovra::Value &v, const QString &pattern)
{
    if (pattern.isEmpty() || v.isNullOrEmpty())
        return plainText(v);
    if (v.isDate())
        return formatDate(v.toDateTime(), pattern);
    static const QStringList numberNames = {QStringLiteral("fixed"), QStringLiteral("standard"), QStringLiteral("currency"),
                                            QStringLiteral("percent"), QStringLiteral("general number")};
    if (numberNames.contains(pattern.toLower())) {
        if (v.isNumber() || v.isNumeric())
            return formatNumber(v.isNumber() ? v : kovra::Value(v.toDouble()), pattern);
        return plainText(v);
    }
    if (isDatePattern(pattern)) {
        if (v.isText()) {
            // A text that is not a date is shown as it stands.
            QDateTime dt;
            try {
                dt = v.toDateTime();
            } catch (const kovra::Error &) {
            }
            return dt.isValid() ? formatDate(dt, pattern) : v.toString();
        }
        return plainText(v);
    }
    if (v.isNumber())
        return formatNumber(v, pattern);
    if (v.isText() && v.isNumeric())
        return formatNumber(kovra::Value(v.toDouble()), pattern);
    return plainText(v);
}

} // namespace kovra::report
