/*
 * Supplies Jet SQL's expression functions (IIf, Nz, CCur, Format, Round and others) to two
 * engines, so that statements calling them can run on SQLite and on PostgreSQL. For SQLite they
 * are C++ callbacks built on shared argument and result helpers, listed in a table that
 * registerSqlite adds to one open handle, so it has to run for each connection. For PostgreSQL
 * they are definitions stored in the server's public schema; ensurePostgres installs them in one
 * transaction when the version marker found there is older than the built-in one. On the SQLite
 * side IIf and Nz give nulls a meaning of their own, while the other callbacks return null when
 * the value they work on is null.
 */
#include "JetFunctions.h"

#include "Binding.h"
#include "Connection.h"
#include "Transaction.h"
#include "platform/types/Money.h"
#include "platform/types/Value.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace kovra::db::jet {

namespace {

// ---------------------------------------------------------------- helpers

QString textArg(sqlite3_value *v)
{
    // The text call has to come before the byte count: it may convert the value to UTF-8, and
    // sqlite3_value_bytes then gives the length of that converted form. SQL NULL yields a null
    // pointer and so a null QString.
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

void resultText(sqlite3_context *ctx, const QString &s)
{
    const QByteArray b = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns. The byte array dies at
    // the end of this function, so a static result would leave SQLite with a dangling pointer.
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// Ends the running statement with an error. Callers must return right after it, because a later
// result call would replace the outcome.
void typeMismatch(sqlite3_context *ctx)
{
    sqlite3_result_error(ctx, "Type mismatch", -1);
}

bool isNull(sqlite3_value *v) { return sqlite3_value_type(v) == SQLITE_NULL; }

// A number from an argument: numbers as they are, texts parsed with a point
// or the program's decimal comma. False when the text is no number.
bool numberArg(sqlite3_value *v, double *out)
{
    // Switches on the storage type SQLite reports, so a text such as "12" takes the parsing branch
    // and is not coerced by SQLite's own rules, which would turn "abc" into 0. Nulls and blobs are
    // no numbers, and *out is left untouched whenever the result is false.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        *out = double(sqlite3_value_int64(v));
        return true;
    case SQLITE_FLOAT:
        *out = sqlite3_value_double(v);
        return true;
    case SQLITE_TEXT: {
        const kovra::Value t(textArg(v).trimmed());
        if (!t.isNumeric())
            return false;
        *out = t.toDouble();
        return true;
    }
    default:
        return false;
    }
}

// Condition test for IIf. Null, blobs and texts that are neither "true" nor a number count as
// false, so a null condition picks the third argument. "True", " 1 " and "-1" are true; "0" and
// "false" are not.
bool truth(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return sqlite3_value_int64(v) != 0;
    case SQLITE_FLOAT: return sqlite3_value_double(v) != 0.0;
    case SQLITE_TEXT: {
        const QString s = textArg(v).trimmed().toLower();
        if (s == QLatin1String("true"))
            return true;
        double d = 0;
        return numberArg(v, &d) && d != 0.0;
    }
    default: return false;
    }
}

// Returns whole values with SQLite's integer type, so that Int(3.7) gives 3 and not 3.0. The limit
// 9.0e15 lies just under 2^53, below which a double holds each whole number exactly; larger or
// fractional values stay real.
void resultNumber(sqlite3_context *ctx, double d)
{
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
        sqlite3_result_int64(ctx, sqlite3_int64(d));
    else
        sqlite3_result_double(ctx, d);
}

// Round half to even at `decimals`. An amount of up to four decimals is
// first taken as the four-decimal currency it stands for, so 1.015 stored as
// a double just under it still rounds as 1.015 does. A value with more
// decimals (a product such as 1027.48 x 0.002 = 2.05496) is rounded once,
// as it stands: taking it to four decimals first would round it twice
// (2.0550, then 2.06).
double roundEven(double x, int decimals)
{
    if (!std::isfinite(x))
        return x;
    // The limit keeps the four-decimal amount inside 64 bits: 9.0e13 times 10^4 is 9e17, under the
    // maximum of about 9.2e18.
    if (decimals >= 0 && decimals <= 4 && std::fabs(x) < 9.0e13) {
        try {
            const kovra::Money m = kovra::Money::fromDouble(x);
            // Decides whether x really is a four-decimal amount. 1.015 comes back from Money
            // within the tolerance and is rounded there; 2.05496 comes back as 2.0550, about 4e-5
            // away, and goes on to the code below. The tolerance grows with x because the spacing
            // between doubles does too.
            if (std::fabs(m.toDouble() - x) <= 1e-12 * std::max(1.0, std::fabs(x)))
                return m.rounded(decimals).toDouble();
        } catch (...) {
        }
    }
    // Also serves negative decimals, which round to the left of the point: for 1234 and -2 the
    // factor is 0.01, 12.34 rounds to 12, and dividing by the factor gives 1200.
    const double f = std::pow(10.0, decimals);
    const double s = x * f;
    // Scaling a huge value can overflow to infinity. Such a value has no decimals left to round,
    // so it is returned as it is.
    if (!std::isfinite(s))
        return x;
    return std::nearbyint(s) / f;   // default rounding mode: to nearest, ties to even
}

// ---------------------------------------------------------------- Format

// Jet's number patterns: '0' a digit always shown, '#' a digit shown when
// needed, ',' in the whole part groups by thousands, '.' the decimal point.
// Rounds halves away from zero, as fixed-pattern formatting does.
bool isNumberPattern(const QString &p)
{
    static const QRegularExpression re(QStringLiteral("^[0#,]*(\\.[0#]*)?$"));
    // The expression alone would also accept "", "," and ".", hence the demand for at least one
    // digit place. Patterns with other characters, "yyyy-mm-dd" among them, fail here, which lets
    // fnFormat go on to try the value as a date.
    return !p.isEmpty() && re.match(p).hasMatch() && (p.contains(QLatin1Char('0')) || p.contains(QLatin1Char('#')));
}

// Works in two stages: first the absolute value becomes a digit string with exactly maxDec
// decimals, then that string is trimmed, padded and grouped as the pattern asks. The sign is kept
// apart and put back last. For 1234.5 and "#,##0.00" the stages give "1234.50" and then
// "1,234.50". The pattern must already have passed isNumberPattern.
QString formatNumber(double x, const QString &pattern)
{
    const int dot = int(pattern.indexOf(QLatin1Char('.')));
    const QString ip = dot < 0 ? pattern : pattern.left(dot);
    const QString dp = dot < 0 ? QString() : pattern.mid(dot + 1);
    const int minInt = int(ip.count(QLatin1Char('0')));
    const bool group = ip.contains(QLatin1Char(','));
    const int maxDec = int(dp.size());
    // Counts the zeros that directly follow the point; these decimals are always shown, and the
    // places after them only when needed. "0.0#" has minDec 1 and maxDec 2.
    int minDec = 0;
    for (QChar c : dp) {
        if (c == QLatin1Char('0')) ++minDec;
        else break;
    }

    QString digits;   // absolute value with maxDec decimals
    bool negative = false;
    bool viaMoney = false;
    // Up to four decimals the rounding is done on integers, so ties are decided on decimal digits
    // and not on the nearest binary fraction. The size limit is the one roundEven uses; if Money
    // refuses the value, the floating-point branch below takes over.
    if (maxDec <= 4 && std::fabs(x) < 9.0e13) {
        try {
            const kovra::Money m = kovra::Money::fromDouble(x);
            // half away from zero at maxDec on the exact four-decimal value
            std::int64_t raw = m.raw();
            negative = raw < 0;
            std::uint64_t a = std::uint64_t(negative ? -raw : raw);
            std::uint64_t unit = 1;
            // raw counts ten-thousandths, so unit is the number of them in one step of the last
            // shown decimal: 100 for two decimals, 1 for four, 10000 for none.
            for (int i = maxDec; i < 4; ++i) unit *= 10;
            // Adding half a unit before the integer division rounds halves up, and as a is
            // absolute that means away from zero. 1.015 at two decimals: (10150 + 50) / 100 = 102,
            // which becomes "1.02" below.
            const std::uint64_t q = (a + unit / 2) / unit;   // in units of 10^-maxDec
            QString s = QString::number(q);
            // The string needs at least one digit before the point, so short numbers are filled
            // with zeros first: 0.05 at two decimals is q = 5, then "005", then "0.05".
            if (maxDec > 0) {
                while (s.size() <= maxDec) s.prepend(QLatin1Char('0'));
                s.insert(s.size() - maxDec, QLatin1Char('.'));
            }
            digits = s;
            viaMoney = true;
        } catch (...) {
        }
    }
    // Used for patterns with more than four decimals and for amounts too large for the integer
    // route. It leaves digits in the same shape, plain notation with maxDec decimals, so the steps
    // after it need not know which route ran.
    if (!viaMoney) {
        negative = x < 0;
        const double f = std::pow(10.0, maxDec);
        const double r = std::round(std::fabs(x) * f) / f;   // std::round: halves away from zero
        digits = QString::number(r, 'f', maxDec);
    }
    QString whole = digits, frac;
    const int dd = int(digits.indexOf(QLatin1Char('.')));
    if (dd >= 0) {
        whole = digits.left(dd);
        frac = digits.mid(dd + 1);
    }
    // Drops optional trailing zeros but stops at the decimals the pattern insists on: 2.5 is "2.5"
    // under "0.0#" and "2.50" under "0.00".
    while (frac.size() > minDec && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    // Without a '0' in the whole part a lone zero is not shown, so 0.5 under "#.##" becomes ".5".
    // This has to precede the padding, which would otherwise have nothing to tell a shown zero
    // from an optional one.
    if (whole == QLatin1String("0") && minInt == 0)
        whole.clear();
    while (whole.size() < minInt)
        whole.prepend(QLatin1Char('0'));
    // Runs after the padding so that filled-in zeros are grouped too: 5 under "0,000" is "0,005".
    // Going from right to left keeps the remaining insert positions valid: "1234567" becomes
    // "1234,567" and then "1,234,567".
    if (group && whole.size() > 3) {
        for (int i = int(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(i, QLatin1Char(','));
    }
    QString out = whole;
    if (!frac.isEmpty())
        out += QLatin1Char('.') + frac;
    // Looks at the finished text, not at x, so a negative value that rounds away loses its sign:
    // -0.001 under "0.00" gives "0.00", not "-0.00".
    const bool allZero = !out.contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (negative && !allZero)
        out.prepend(QLatin1Char('-'));
    return out;
}

// Jet's date patterns: yyyy/yy, m/mm (minutes right after an hour),
// d/dd, h/hh, n/nn, s/ss; every other character stands as it is.
QString formatDate(const QDateTime &dt, const QString &pattern)
{
    // Reads the pattern in runs of one repeated letter, in either case; the length of the run
    // chooses between the plain and the zero-filled form.
    QString out;
    // Set by an hour and cleared by any other date or time letter, but not by separators. That is
    // how "dd.mm.yyyy hh:mm" gives the month for the first "mm" and the minutes for the second.
    bool afterHour = false;
    const int n = int(pattern.size());
    int i = 0;
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    while (i < n) {
        const QChar c = pattern.at(i).toLower();
        if (QStringLiteral("ymdhns").contains(c)) {
            int run = 1;
            while (i + run < n && pattern.at(i + run).toLower() == c) ++run;
            if (c == QLatin1Char('y')) {
                // Three or more letters give the year in four digits, fewer give its last two:
                // 2024 is "2024" or "24".
                out += run >= 3 ? QStringLiteral("%1").arg(dt.date().year(), 4, 10, QLatin1Char('0'))
                                : two(dt.date().year() % 100);
                afterHour = false;
            } else if (c == QLatin1Char('m')) {
                const int v = afterHour ? dt.time().minute() : dt.date().month();
                out += run >= 2 ? two(v) : QString::number(v);
                afterHour = false;
            } else if (c == QLatin1Char('d')) {
                out += run >= 2 ? two(dt.date().day()) : QString::number(dt.date().day());
                afterHour = false;
            } else if (c == QLatin1Char('h')) {
                out += run >= 2 ? two(dt.time().hour()) : QString::number(dt.time().hour());
                afterHour = true;
            } else if (c == QLatin1Char('n')) {
                out += run >= 2 ? two(dt.time().minute()) : QString::number(dt.time().minute());
                afterHour = false;
            } else {
                out += run >= 2 ? two(dt.time().second()) : QString::number(dt.time().second());
                afterHour = false;
            }
            i += run;
        } else {
            // Copies from the pattern and not from c, which was lower-cased for the comparison, so
            // a literal capital such as "T" keeps its case.
            out += pattern.at(i);
            ++i;
        }
    }
    return out;
}

// Turns the two named formats into the digit patterns they stand for, whatever their case or
// surrounding blanks. Anything else is handed back unchanged, with its blanks, since those can be
// part of a date pattern.
QString namedPattern(const QString &p)
{
    const QString l = p.trimmed().toLower();
    if (l == QLatin1String("fixed")) return QStringLiteral("0.00");
    if (l == QLatin1String("standard")) return QStringLiteral("#,##0.00");
    return p;
}

// ---------------------------------------------------------------- SQLite functions

void fnIIf(sqlite3_context *ctx, int, sqlite3_value **a)
{
    // SQLite evaluates all three arguments before the call, so an error in the branch that is not
    // chosen still fails the statement. The chosen value is passed on with its own type.
    sqlite3_result_value(ctx, truth(a[0]) ? a[1] : a[2]);
}

// With one argument a null becomes the integer 0 whatever the column holds, because the null
// carries no type here. With two, the substitute is returned as it is, even if it is null itself.
void fnNz(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    if (!isNull(a[0]))
        sqlite3_result_value(ctx, a[0]);
    else if (argc > 1)
        sqlite3_result_value(ctx, a[1]);
    else
        sqlite3_result_int(ctx, 0);
}

// Val: blanks anywhere are skipped, then the longest leading number is read.
double jetVal(const QString &text)
{
    // Blanks inside the number vanish as well, so "12 34 km" reads as 1234. Text that does not
    // begin with a number gives 0 and no error.
    QString s;
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            s += c;
    static const QRegularExpression re(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eEdD][+-]?[0-9]+)?"));
    const auto m = re.match(s);
    if (!m.hasMatch())
        return 0.0;
    QString t = m.captured(0);
    t.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t.toDouble();
}

// The result is a double for each input but null. Numbers skip the text parser, so they neither
// lose digits nor depend on how SQLite would print them.
void fnVal(sqlite3_context *ctx, int, sqlite3_value **a)
{
    switch (sqlite3_value_type(a[0])) {
    case SQLITE_NULL: sqlite3_result_null(ctx); return;
    case SQLITE_INTEGER: sqlite3_result_double(ctx, double(sqlite3_value_int64(a[0]))); return;
    case SQLITE_FLOAT: sqlite3_result_double(ctx, sqlite3_value_double(a[0])); return;
    default: sqlite3_result_double(ctx, jetVal(textArg(a[0]))); return;
    }
}

void fnCCur(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0])) { sqlite3_result_null(ctx); return; }
    double d = 0;
    // Text goes straight to Money without passing through a double, so its decimal digits are not
    // disturbed on the way in. Unreadable text is a type mismatch.
    if (sqlite3_value_type(a[0]) == SQLITE_TEXT) {
        const auto m = kovra::Money::parse(textArg(a[0]).trimmed());
        if (!m) { typeMismatch(ctx); return; }
        sqlite3_result_double(ctx, m->toDouble());
        return;
    }
    if (!numberArg(a[0], &d)) { typeMismatch(ctx); return; }
    // No exception may leave a callback, as its caller is SQLite's C code; a number that Money
    // rejects is therefore reported as an SQL error.
    try {
        sqlite3_result_double(ctx, kovra::Money::fromDouble(d).toDouble());
    } catch (...) {
        sqlite3_result_error(ctx, "Overflow", -1);
    }
}

// One body for CInt and CLng; the template arguments are the inclusive range of the target type,
// which lets each instance be a plain function pointer in the table.
template <long long Lo, long long Hi>
void fnCIntegral(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0])) { sqlite3_result_null(ctx); return; }
    double d = 0;
    if (!numberArg(a[0], &d)) { typeMismatch(ctx); return; }
    // Rounds under the default floating-point mode, so 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(d);   // halves to even
    // The range is tested after rounding: for CInt 32767.4 passes as 32767, while 32767.5 rounds
    // to 32768 and overflows. Written as a negated condition, it also stops NaN, for which both
    // comparisons are false, before the cast.
    if (!(r >= double(Lo) && r <= double(Hi))) { sqlite3_result_error(ctx, "Overflow", -1); return; }
    sqlite3_result_int64(ctx, sqlite3_int64(r));
}

void fnCDbl(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0])) { sqlite3_result_null(ctx); return; }
    double d = 0;
    if (!numberArg(a[0], &d)) { typeMismatch(ctx); return; }
    sqlite3_result_double(ctx, d);
}

// Tries the pattern as a number pattern first, then as a date pattern for text values, and falls
// back to the value's plain text. It raises no error of its own: a text that is neither number nor
// date comes back unchanged.
void fnFormat(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    if (isNull(a[0])) { sqlite3_result_null(ctx); return; }
    // A missing or null pattern becomes an empty one, which skips both formatting branches below.
    const QString pattern = argc > 1 && !isNull(a[1]) ? namedPattern(textArg(a[1])) : QString();
    const int t = sqlite3_value_type(a[0]);
    if (isNumberPattern(pattern)) {
        double d = 0;
        if (numberArg(a[0], &d)) { resultText(ctx, formatNumber(d, pattern)); return; }
        resultText(ctx, textArg(a[0]));
        return;
    }
    // SQLite has no date type, so dates arrive as text; only a text that parses as one is laid out
    // by the pattern.
    if (!pattern.isEmpty() && t == SQLITE_TEXT) {
        const QDateTime dt = binding::parseDateText(textArg(a[0]));
        if (dt.isValid()) { resultText(ctx, formatDate(dt, pattern)); return; }
    }
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
        resultText(ctx, kovra::Value(sqlite3_value_double(a[0])).toString());
        return;
    }
    resultText(ctx, textArg(a[0]));
}

void fnLeft(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0]) || isNull(a[1])) { sqlite3_result_null(ctx); return; }
    const qint64 n = sqlite3_value_int64(a[1]);
    // QString::left would take a negative count as "the whole string", so it has to be refused
    // here. A count beyond the end simply returns the full text.
    if (n < 0) { sqlite3_result_error(ctx, "Invalid procedure call or argument", -1); return; }
    resultText(ctx, textArg(a[0]).left(n));
}

void fnRight(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0]) || isNull(a[1])) { sqlite3_result_null(ctx); return; }
    const qint64 n = sqlite3_value_int64(a[1]);
    if (n < 0) { sqlite3_result_error(ctx, "Invalid procedure call or argument", -1); return; }
    resultText(ctx, textArg(a[0]).right(n));
}

// Positions count from 1 in SQL and from 0 in QString, hence start - 1: Mid("abcdef", 2, 3) reads
// three characters from index 1 and gives "bcd". A null in any argument makes the result null.
void fnMid(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    for (int i = 0; i < argc; ++i)
        if (isNull(a[i])) { sqlite3_result_null(ctx); return; }
    const qint64 start = sqlite3_value_int64(a[1]);
    if (start < 1) { sqlite3_result_error(ctx, "Invalid procedure call or argument", -1); return; }
    const QString s = textArg(a[0]);
    if (argc > 2) {
        const qint64 len = sqlite3_value_int64(a[2]);
        if (len < 0) { sqlite3_result_error(ctx, "Invalid procedure call or argument", -1); return; }
        resultText(ctx, s.mid(start - 1, len));
    } else {
        resultText(ctx, s.mid(start - 1));
    }
}

void fnLen(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0])) { sqlite3_result_null(ctx); return; }
    // Counts UTF-16 units of the text form, so numbers are measured as SQLite prints them:
    // Len(12.5) is 4.
    sqlite3_result_int64(ctx, textArg(a[0]).size());
}

// Part selects the field: 0 the year, 1 the month, any other value the day. As a template argument
// it needs no user data in the registration.
template <int Part>
void fnDatePart(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0])) { sqlite3_result_null(ctx); return; }
    const QDateTime dt = binding::parseDateText(textArg(a[0]));
    if (!dt.isValid()) { typeMismatch(ctx); return; }
    const QDate d = dt.date();
    sqlite3_result_int(ctx, Part == 0 ? d.year() : Part == 1 ? d.month() : d.day());
}

void fnUCase(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0])) { sqlite3_result_null(ctx); return; }
    resultText(ctx, textArg(a[0]).toUpper());
}

void fnLCase(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0])) { sqlite3_result_null(ctx); return; }
    resultText(ctx, textArg(a[0]).toLower());
}

// InStr([start,] text, sought): 1-based position, 0 when absent; letter case ignored.
void fnInStr(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    for (int i = 0; i < argc; ++i)
        if (isNull(a[i])) { sqlite3_result_null(ctx); return; }
    // The optional start comes first in the argument list, so with three arguments the two texts
    // move one place to the right; ti holds the index of the text to search.
    qint64 start = 1;
    int ti = 0;
    if (argc == 3) {
        start = sqlite3_value_int64(a[0]);
        ti = 1;
        if (start < 1) { sqlite3_result_error(ctx, "Invalid procedure call or argument", -1); return; }
    }
    const QString s = textArg(a[ti]);
    const QString w = textArg(a[ti + 1]);
    // A start just past the last character is still searched, further out the answer is 0. The
    // position found is counted from the beginning of the text, not from start: InStr(3, "abcabc",
    // "B") is 5.
    if (start > s.size() + 1) { sqlite3_result_int(ctx, 0); return; }
    const qsizetype p = s.indexOf(w, start - 1, Qt::CaseInsensitive);
    sqlite3_result_int64(ctx, p < 0 ? 0 : p + 1);
}

void fnInt(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0])) { sqlite3_result_null(ctx); return; }
    // Integers are handed back untouched; going through a double would alter those beyond 2^53.
    if (sqlite3_value_type(a[0]) == SQLITE_INTEGER) { sqlite3_result_value(ctx, a[0]); return; }
    double d = 0;
    if (!numberArg(a[0], &d)) { typeMismatch(ctx); return; }
    // Rounds toward minus infinity, where fnFix cuts toward zero: Int(-2.5) is -3 and Fix(-2.5) is
    // -2.
    resultNumber(ctx, std::floor(d));
}

void fnFix(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (isNull(a[0])) { sqlite3_result_null(ctx); return; }
    if (sqlite3_value_type(a[0]) == SQLITE_INTEGER) { sqlite3_result_value(ctx, a[0]); return; }
    double d = 0;
    if (!numberArg(a[0], &d)) { typeMismatch(ctx); return; }
    resultNumber(ctx, std::trunc(d));
}

void fnRound(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    if (isNull(a[0]) || (argc > 1 && isNull(a[1]))) { sqlite3_result_null(ctx); return; }
    const int decimals = argc > 1 ? sqlite3_value_int(a[1]) : 0;
    // An integer has no decimals to round, so only a negative count sends it on to roundEven. All
    // other input returns a real, so Round(2.5) is 2.0.
    if (sqlite3_value_type(a[0]) == SQLITE_INTEGER && decimals >= 0) { sqlite3_result_value(ctx, a[0]); return; }
    double d = 0;
    if (!numberArg(a[0], &d)) { typeMismatch(ctx); return; }
    sqlite3_result_double(ctx, roundEven(d, decimals));
}

// One registration: a name, the exact number of arguments and the callback. A function with an
// optional argument has one row per count, and its callback looks at argc to tell them apart.
struct SqliteFn {
    const char *name;
    int argc;
    void (*fn)(sqlite3_context *, int, sqlite3_value **);
};

// SQLite matches function names without regard to case, and a row here takes the place of a
// built-in function with the same name and argument count. That is how Round comes to round halves
// to even. A call with a count not listed does not reach these callbacks.
const SqliteFn kSqlite[] = {
    {"IIf", 3, fnIIf},
    {"Nz", 1, fnNz},
    {"Nz", 2, fnNz},
    {"Val", 1, fnVal},
    {"CCur", 1, fnCCur},
    {"CInt", 1, fnCIntegral<-32768, 32767>},
    {"CLng", 1, fnCIntegral<-2147483648LL, 2147483647LL>},
    {"CDbl", 1, fnCDbl},
    {"Format", 1, fnFormat},
    {"Format", 2, fnFormat},
    {"Left", 2, fnLeft},
    {"Right", 2, fnRight},
    {"Mid", 2, fnMid},
    {"Mid", 3, fnMid},
    {"Len", 1, fnLen},
    {"Year", 1, fnDatePart<0>},
    {"Month", 1, fnDatePart<1>},
    {"Day", 1, fnDatePart<2>},
    {"UCase", 1, fnUCase},
    {"LCase", 1, fnLCase},
    {"InStr", 2, fnInStr},
    {"InStr", 3, fnInStr},
    {"Int", 1, fnInt},
    {"Fix", 1, fnFix},
    {"Round", 1, fnRound},
    {"Round", 2, fnRound},
};

// ---------------------------------------------------------------- PostgreSQL

constexpr int kPgVersion = 3;

// The order matters: PostgreSQL normally checks the body of an SQL function when it is created, so
// helpers such as kovra_round_even and kovra_num stand before the functions that call them. The
// version marker must stay last, since postgresDefinitions edits the final entry. Bodies call the
// server's functions with the pg_catalog prefix, so that pg_catalog.round is never mistaken for
// the public.round defined here. CREATE OR REPLACE lets the set run over an older one, but it
// cannot change an existing function's return type; that needs a DROP first.
const char *const kPgDefinitions[] = {
    // Round halves to even on the exact decimal value. One expression without
    // a sub-select, so that the server inlines it into the statement: as a
    // called function it cost about 5 µs an amount, a second of a month's
    // return fill. Away from a tie it is the server's own rounding.
    R"SQL(CREATE OR REPLACE FUNCTION public.kovra_round_even(x numeric, d integer) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN pg_catalog.abs(x * pg_catalog.power(10::numeric, d) - pg_catalog.trunc(x * pg_catalog.power(10::numeric, d))) = 0.5
            AND pg_catalog.mod(pg_catalog.trunc(x * pg_catalog.power(10::numeric, d)), 2) = 0
       THEN pg_catalog.round(pg_catalog.trunc(x * pg_catalog.power(10::numeric, d)) / pg_catalog.power(10::numeric, d), GREATEST(d, 0))
       ELSE pg_catalog.round(x, d) END
$f$)SQL",
    "CREATE OR REPLACE FUNCTION public.round(x numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS "
    "$f$ SELECT public.kovra_round_even(x, 0) $f$",
    "CREATE OR REPLACE FUNCTION public.round(x numeric, d integer) RETURNS numeric LANGUAGE sql IMMUTABLE AS "
    "$f$ SELECT public.kovra_round_even(x, d) $f$",
    "CREATE OR REPLACE FUNCTION public.round(x double precision, d integer) RETURNS double precision LANGUAGE sql "
    "IMMUTABLE AS $f$ SELECT public.kovra_round_even(x::numeric, d)::double precision $f$",

    "CREATE OR REPLACE FUNCTION public.iif(c boolean, a anycompatible, b anycompatible) RETURNS anycompatible "
    "LANGUAGE sql IMMUTABLE AS $f$ SELECT CASE WHEN c THEN a ELSE b END $f$",
    "CREATE OR REPLACE FUNCTION public.iif(c integer, a anycompatible, b anycompatible) RETURNS anycompatible "
    "LANGUAGE sql IMMUTABLE AS $f$ SELECT CASE WHEN c <> 0 THEN a ELSE b END $f$",

    "CREATE OR REPLACE FUNCTION public.nz(v anycompatible, alt anycompatible) RETURNS anycompatible "
    "LANGUAGE sql IMMUTABLE AS $f$ SELECT COALESCE(v, alt) $f$",
    "CREATE OR REPLACE FUNCTION public.nz(v smallint) RETURNS smallint LANGUAGE sql IMMUTABLE AS $f$ SELECT COALESCE(v, 0::smallint) $f$",
    "CREATE OR REPLACE FUNCTION public.nz(v integer) RETURNS integer LANGUAGE sql IMMUTABLE AS $f$ SELECT COALESCE(v, 0) $f$",
    "CREATE OR REPLACE FUNCTION public.nz(v bigint) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$ SELECT COALESCE(v, 0) $f$",
    "CREATE OR REPLACE FUNCTION public.nz(v numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $f$ SELECT COALESCE(v, 0) $f$",
    "CREATE OR REPLACE FUNCTION public.nz(v real) RETURNS real LANGUAGE sql IMMUTABLE AS $f$ SELECT COALESCE(v, 0) $f$",
    "CREATE OR REPLACE FUNCTION public.nz(v double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT COALESCE(v, 0) $f$",
    "CREATE OR REPLACE FUNCTION public.nz(v text) RETURNS text LANGUAGE sql IMMUTABLE AS $f$ SELECT COALESCE(v, '') $f$",

    R"SQL(CREATE OR REPLACE FUNCTION public.val(s text) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN s IS NULL THEN NULL ELSE COALESCE(pg_catalog.rtrim(pg_catalog.substring(
  pg_catalog.translate(s, E' \t\n\r', ''), '^[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?'), '.')::double precision, 0) END
$f$)SQL",
    "CREATE OR REPLACE FUNCTION public.val(v numeric) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT v::double precision $f$",
    "CREATE OR REPLACE FUNCTION public.val(v double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT v $f$",

    // Text arguments take a decimal point, or the program's decimal comma.
    "CREATE OR REPLACE FUNCTION public.kovra_num(s text) RETURNS numeric LANGUAGE sql IMMUTABLE AS "
    "$f$ SELECT CASE WHEN s IS NULL THEN NULL "
    "WHEN pg_catalog.strpos(s, ',') > 0 AND pg_catalog.strpos(s, '.') = 0 THEN pg_catalog.replace(pg_catalog.btrim(s), ',', '.')::numeric "
    "ELSE pg_catalog.replace(pg_catalog.btrim(s), ',', '')::numeric END $f$",

    "CREATE OR REPLACE FUNCTION public.ccur(v numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $f$ SELECT public.kovra_round_even(v, 4)::numeric(19,4) $f$",
    "CREATE OR REPLACE FUNCTION public.ccur(v double precision) RETURNS numeric LANGUAGE sql IMMUTABLE AS $f$ SELECT public.kovra_round_even(v::numeric, 4)::numeric(19,4) $f$",
    "CREATE OR REPLACE FUNCTION public.ccur(v text) RETURNS numeric LANGUAGE sql IMMUTABLE AS $f$ SELECT public.kovra_round_even(public.kovra_num(v), 4)::numeric(19,4) $f$",
    "CREATE OR REPLACE FUNCTION public.cint(v numeric) RETURNS smallint LANGUAGE sql IMMUTABLE AS $f$ SELECT public.kovra_round_even(v, 0)::smallint $f$",
    "CREATE OR REPLACE FUNCTION public.cint(v double precision) RETURNS smallint LANGUAGE sql IMMUTABLE AS $f$ SELECT public.kovra_round_even(v::numeric, 0)::smallint $f$",
    "CREATE OR REPLACE FUNCTION public.cint(v text) RETURNS smallint LANGUAGE sql IMMUTABLE AS $f$ SELECT public.kovra_round_even(public.kovra_num(v), 0)::smallint $f$",
    "CREATE OR REPLACE FUNCTION public.clng(v numeric) RETURNS integer LANGUAGE sql IMMUTABLE AS $f$ SELECT public.kovra_round_even(v, 0)::integer $f$",
    "CREATE OR REPLACE FUNCTION public.clng(v double precision) RETURNS integer LANGUAGE sql IMMUTABLE AS $f$ SELECT public.kovra_round_even(v::numeric, 0)::integer $f$",
    "CREATE OR REPLACE FUNCTION public.clng(v text) RETURNS integer LANGUAGE sql IMMUTABLE AS $f$ SELECT public.kovra_round_even(public.kovra_num(v), 0)::integer $f$",
    "CREATE OR REPLACE FUNCTION public.cdbl(v numeric) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT v::double precision $f$",
    "CREATE OR REPLACE FUNCTION public.cdbl(v double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT v $f$",
    "CREATE OR REPLACE FUNCTION public.cdbl(v text) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT public.kovra_num(v)::double precision $f$",

    R"SQL(CREATE OR REPLACE FUNCTION public.kovra_format_number(x numeric, p text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
  pat text := p; ip text; dp text := ''; minint int; mindec int := 0; maxdec int;
  grp boolean; r numeric; neg boolean; s text; w text; f text := ''; k int;
BEGIN
  IF x IS NULL THEN RETURN NULL; END IF;
  IF pg_catalog.lower(pg_catalog.btrim(pat)) = 'fixed' THEN pat := '0.00';
  ELSIF pg_catalog.lower(pg_catalog.btrim(pat)) = 'standard' THEN pat := '#,##0.00'; END IF;
  IF pat IS NULL OR pat !~ '^[0#,]*(\.[0#]*)?$' OR pat !~ '[0#]' THEN RETURN x::text; END IF;
  ip := pg_catalog.split_part(pat, '.', 1);
  IF pg_catalog.strpos(pat, '.') > 0 THEN dp := pg_catalog.split_part(pat, '.', 2); END IF;
  minint := pg_catalog.length(ip) - pg_catalog.length(pg_catalog.replace(ip, '0', ''));
  grp := pg_catalog.strpos(ip, ',') > 0;
  maxdec := pg_catalog.length(dp);
  k := 1;
  WHILE k <= maxdec AND pg_catalog.substr(dp, k, 1) = '0' LOOP mindec := mindec + 1; k := k + 1; END LOOP;
  r := pg_catalog.round(x, maxdec);
  neg := r < 0;
  s := pg_catalog.abs(r)::text;
  w := pg_catalog.split_part(s, '.', 1);
  IF pg_catalog.strpos(s, '.') > 0 THEN f := pg_catalog.split_part(s, '.', 2); END IF;
  WHILE pg_catalog.length(f) > mindec AND pg_catalog.right(f, 1) = '0' LOOP f := pg_catalog.left(f, -1); END LOOP;
  IF w = '0' AND minint = 0 THEN w := ''; END IF;
  IF pg_catalog.length(w) < minint THEN w := pg_catalog.lpad(w, minint, '0'); END IF;
  IF grp THEN
    w := pg_catalog.reverse(pg_catalog.regexp_replace(pg_catalog.reverse(w), '([0-9]{3})(?=[0-9])', '\1,', 'g'));
  END IF;
  s := w;
  IF f <> '' THEN s := s || '.' || f; END IF;
  IF neg AND s ~ '[1-9]' THEN s := '-' || s; END IF;
  RETURN s;
END
$f$)SQL",
    R"SQL(CREATE OR REPLACE FUNCTION public.kovra_format_date(d timestamp, p text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
  o text := ''; i int := 1; n int; c text; run int; afterhour boolean := false; v int;
BEGIN
  IF d IS NULL THEN RETURN NULL; END IF;
  IF p IS NULL OR p = '' THEN RETURN pg_catalog.to_char(d, 'YYYY-MM-DD HH24:MI:SS'); END IF;
  n := pg_catalog.length(p);
  WHILE i <= n LOOP
    c := pg_catalog.lower(pg_catalog.substr(p, i, 1));
    IF c IN ('y', 'm', 'd', 'h', 'n', 's') THEN
      run := 1;
      WHILE i + run <= n AND pg_catalog.lower(pg_catalog.substr(p, i + run, 1)) = c LOOP run := run + 1; END LOOP;
      IF c = 'y' THEN
        v := pg_catalog.date_part('year', d)::int;
        o := o || CASE WHEN run >= 3 THEN pg_catalog.lpad(v::text, 4, '0') ELSE pg_catalog.lpad((v % 100)::text, 2, '0') END;
        afterhour := false;
      ELSE
        v := CASE c WHEN 'm' THEN CASE WHEN afterhour THEN pg_catalog.date_part('minute', d)::int ELSE pg_catalog.date_part('month', d)::int END
                    WHEN 'd' THEN pg_catalog.date_part('day', d)::int
                    WHEN 'h' THEN pg_catalog.date_part('hour', d)::int
                    WHEN 'n' THEN pg_catalog.date_part('minute', d)::int
                    ELSE pg_catalog.floor(pg_catalog.date_part('second', d))::int END;
        o := o || CASE WHEN run >= 2 THEN pg_catalog.lpad(v::text, 2, '0') ELSE v::text END;
        afterhour := (c = 'h');
      END IF;
      i := i + run;
    ELSE
      o := o || pg_catalog.substr(p, i, 1);
      i := i + 1;
    END IF;
  END LOOP;
  RETURN o;
END
$f$)SQL",
    "CREATE OR REPLACE FUNCTION public.format(x numeric, p text) RETURNS text LANGUAGE sql IMMUTABLE AS "
    "$f$ SELECT public.kovra_format_number(x, p) $f$",
    "CREATE OR REPLACE FUNCTION public.format(x double precision, p text) RETURNS text LANGUAGE sql IMMUTABLE AS "
    "$f$ SELECT public.kovra_format_number(x::numeric, p) $f$",
    "CREATE OR REPLACE FUNCTION public.format(x timestamp, p text) RETURNS text LANGUAGE sql IMMUTABLE AS "
    "$f$ SELECT public.kovra_format_date(x, p) $f$",

    "CREATE OR REPLACE FUNCTION public.mid(s text, start integer) RETURNS text LANGUAGE sql IMMUTABLE AS $f$ SELECT pg_catalog.substr(s, start) $f$",
    "CREATE OR REPLACE FUNCTION public.mid(s text, start integer, len integer) RETURNS text LANGUAGE sql IMMUTABLE AS $f$ SELECT pg_catalog.substr(s, start, len) $f$",
    "CREATE OR REPLACE FUNCTION public.len(s text) RETURNS integer LANGUAGE sql IMMUTABLE AS $f$ SELECT pg_catalog.char_length(s) $f$",
    "CREATE OR REPLACE FUNCTION public.year(d timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS $f$ SELECT pg_catalog.date_part('year', d)::integer $f$",
    "CREATE OR REPLACE FUNCTION public.month(d timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS $f$ SELECT pg_catalog.date_part('month', d)::integer $f$",
    "CREATE OR REPLACE FUNCTION public.day(d timestamp) RETURNS integer LANGUAGE sql IMMUTABLE AS $f$ SELECT pg_catalog.date_part('day', d)::integer $f$",
    "CREATE OR REPLACE FUNCTION public.ucase(s text) RETURNS text LANGUAGE sql IMMUTABLE AS $f$ SELECT pg_catalog.upper(s) $f$",
    "CREATE OR REPLACE FUNCTION public.lcase(s text) RETURNS text LANGUAGE sql IMMUTABLE AS $f$ SELECT pg_catalog.lower(s) $f$",
    "CREATE OR REPLACE FUNCTION public.instr(s text, w text) RETURNS integer LANGUAGE sql IMMUTABLE AS "
    "$f$ SELECT pg_catalog.strpos(pg_catalog.lower(s), pg_catalog.lower(w)) $f$",
    "CREATE OR REPLACE FUNCTION public.instr(start integer, s text, w text) RETURNS integer LANGUAGE sql IMMUTABLE AS "
    "$f$ SELECT CASE WHEN start IS NULL OR s IS NULL OR w IS NULL THEN NULL "
    "WHEN start > pg_catalog.char_length(s) + 1 THEN 0 "
    "ELSE (SELECT CASE WHEN p = 0 THEN 0 ELSE p + start - 1 END FROM "
    "(SELECT pg_catalog.strpos(pg_catalog.lower(pg_catalog.substr(s, start)), pg_catalog.lower(w)) AS p) q) END $f$",
    "CREATE OR REPLACE FUNCTION public.fix(v numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $f$ SELECT pg_catalog.trunc(v) $f$",
    "CREATE OR REPLACE FUNCTION public.fix(v double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT pg_catalog.trunc(v) $f$",

    // Int: INT is a type keyword on PostgreSQL, so the SQL's Int( is
    // rewritten to kovra_int( (see sql::forEngine).
    "CREATE OR REPLACE FUNCTION public.kovra_int(v numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $f$ SELECT pg_catalog.floor(v) $f$",
    "CREATE OR REPLACE FUNCTION public.kovra_int(v double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT pg_catalog.floor(v) $f$",

    "CREATE OR REPLACE FUNCTION public.kovra_jet_version() RETURNS integer LANGUAGE sql IMMUTABLE AS $f$ SELECT 1 $f$",
};

} // namespace

// Registrations belong to the given handle only. Returns false for a null handle or at the first
// failure, in which case the functions registered before it remain in place.
bool registerSqlite(sqlite3 *handle)
{
    if (!handle)
        return false;
    for (const SqliteFn &f : kSqlite) {
        // The deterministic flag promises that equal arguments give equal results, which lets
        // SQLite evaluate constant calls once. A callback that read the clock or other changing
        // state would break that promise.
        const int rc = sqlite3_create_function_v2(handle, f.name, f.argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                  nullptr, f.fn, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

// Returns the statements in the order they have to be run. The marker's "SELECT 1" is a
// placeholder: with kPgVersion at 3 the last statement becomes "SELECT 3", so the number is kept
// in one place.
QStringList postgresDefinitions()
{
    QStringList out;
    for (const char *s : kPgDefinitions)
        out << QString::fromUtf8(s);
    // The version marker last: it says the set above is complete.
    out.last().replace(QStringLiteral("SELECT 1"), QStringLiteral("SELECT %1").arg(kPgVersion));
    return out;
}

// The number must go up with each change to the definitions; servers that already carry the
// current number are not touched by ensurePostgres.
int postgresVersion() { return kPgVersion; }

// Returns 0 when the marker function is absent or a query fails, which reads as older than any
// real version and so leads to an installation.
static int installedVersion(Connection &c)
{
    // Every connection asks: the function looked up by its signature, no
    // join of the catalogs to plan on the new session.
    QSqlQuery q(c.database());
    // Asks whether the function exists before calling it. to_regprocedure answers null for an
    // unknown signature, whereas calling a missing function is an error, and inside a transaction,
    // where ensurePostgres repeats this check, an error would block the statements that follow.
    if (!q.exec(QStringLiteral("SELECT pg_catalog.to_regprocedure('public.kovra_jet_version()') IS NOT NULL")) || !q.next()
        || !q.value(0).toBool())
        return 0;
    QSqlQuery v(c.database());
    if (!v.exec(QStringLiteral("SELECT public.kovra_jet_version()")) || !v.next())
        return 0;
    return v.value(0).toInt();
}

void ensurePostgres(Connection &c)
{
    // This first check takes no lock, so a server that is up to date costs no transaction. The
    // comparison is "at least", so a newer set installed by a newer client is not replaced by an
    // older one.
    if (c.kind() != Kind::Server || installedVersion(c) >= kPgVersion)
        return;
    // PostgreSQL rolls back function definitions like other changes, so the functions and their
    // marker become visible to other sessions together. The advisory lock is tied to the
    // transaction too and is released when it ends.
    inTransaction(c, [&] {
        // One installer at a time across all clients of the server.
        c.execute(QStringLiteral("SELECT pg_catalog.pg_advisory_xact_lock(734650117)"));
        // Asks again once the lock is held: another client may have finished the installation
        // while this one was waiting.
        if (installedVersion(c) < kPgVersion) {
            for (const QString &s : postgresDefinitions())
                c.execute(s);
        }
    });
}

// Lower-case names written out by hand, not drawn from the tables above, so a new function has to
// be added here as well. Left and right are listed although only SQLite needs a definition for
// them, as PostgreSQL has its own; "int" stands beside kovra_int, the name it takes on PostgreSQL.
QStringList functionNames()
{
    return {QStringLiteral("iif"), QStringLiteral("nz"), QStringLiteral("val"), QStringLiteral("ccur"),
            QStringLiteral("cint"), QStringLiteral("clng"), QStringLiteral("cdbl"), QStringLiteral("format"),
            QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("mid"), QStringLiteral("len"),
            QStringLiteral("year"), QStringLiteral("month"), QStringLiteral("day"), QStringLiteral("ucase"),
            QStringLiteral("lcase"), QStringLiteral("instr"), QStringLiteral("int"), QStringLiteral("fix"),
            QStringLiteral("round"), QStringLiteral("kovra_round_even"), QStringLiteral("kovra_num"),
            QStringLiteral("kovra_format_number"), QStringLiteral("kovra_format_date"),
            QStringLiteral("kovra_jet_version"), QStringLiteral("kovra_int")};
}

} // namespace kovra::db::jet
