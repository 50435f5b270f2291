#pragma once
// Turning report values into printed text: the Format patterns of report
// fields and of the Format() function.
//
// Numbers: "0", "0.00", "#,##0.00", "#,##0", "0%", literal text around the
// digits, and up to three sections "positive;negative;zero"; the names
// "Fixed", "Standard", "Currency", "Percent", "General Number". Halves round
// away from zero (what fixed patterns do). Digits are grouped and separated
// with the separators of the program's number locale (Money::defaultLocale).
// Dates: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss (an m right after
// an h is minutes), and "Short Date", "Long Date", "General Date".

#include "platform/types/Value.h"
#include <QString>

namespace kovra::report {

QString formatValue(const kovra::Value &v, const QString &pattern);
// Text of a value without a pattern (Null and Empty give "").
QString plainText(const kovra::Value &v);

} // namespace kovra::report
