#pragma once
// Number formats of grid columns, in the pattern language the windows use:
// "0", "0.0", "0.00", "0.000", "#,##0", "#,##0.00", "#,##0.000", the named
// "Fixed" (two decimals) and "Standard" (grouped, two decimals), and runs of
// zeros such as "000000" (codes padded to a width). Halves round away from
// zero, as pattern formatting does; amounts are taken to four decimals
// first, so a currency value formats exactly.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QVariant>

namespace kovra::datagrid {

struct NumberPattern {
    bool valid = false;
    bool grouping = false;
    int decimals = 0;
    int minIntegerDigits = 1;
};

// The pattern behind a format text; valid is false for an empty text or a
// format that is not a number pattern ("@", date formats, free text).
NumberPattern parseNumberPattern(const QString &format);

// True when the format is one of the number patterns above.
inline bool isNumberFormat(const QString &format) { return parseNumberPattern(format).valid; }

// The value formatted with the pattern and the locale's separators. Values
// that are not numbers, and formats that are not number patterns, give the
// value's plain text.
QString formatNumber(double value, const QString &format, const QLocale &locale = QLocale());
// A percentage or a fraction: two decimals, up to four when the rate has them.
QString formatRate(double value, const QLocale &locale = QLocale());
// The locale's short date form, always with a four-digit year.
QString shortDateFormat(const QLocale &locale = QLocale());
QString formatValue(const QVariant &value, const QString &format, const QLocale &locale = QLocale());

// Is the variant a number (integer, floating point, currency as double)?
bool isNumericVariant(const QVariant &v);

// Reads a number typed by the user: the locale's decimal sign, or a point
// when the locale uses a comma; group separators allowed. False on anything else.
bool parseUserNumber(const QString &text, double *out, const QLocale &locale = QLocale());

// A date typed as dd.MM.yyyy, dd/MM/yy, dd/MM/yyyy, d.M.yy (a closing point
// allowed) or yyyy-MM-dd; two-digit years are 2000 to 2099. An invalid date
// otherwise.
QDate parseUserDate(const QString &text);

} // namespace kovra::datagrid
