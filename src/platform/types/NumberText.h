#pragma once
// Reading numbers typed or stored as text, shared by Money and Value: the
// text is reduced to sign, decimal digits and a power of ten, so money can
// be built from the exact digits and doubles from a locale-free form.

#include <QLocale>
#include <QString>
#include <optional>

namespace kovra::detail {

struct DecimalText {
    bool negative = false;
    QString digits;    // ASCII digits, at least one
    int exponent = 0;  // value = digits x 10^exponent
};

// Accepts an optional sign, digits with the locale's group separators in the
// whole part (between groups of three digits), the locale's decimal separator (or '.' when it cannot be a
// group separator: the locale uses a comma and only one point appears) and
// an optional exponent ("1,5E3"). Surrounding blanks are ignored.
std::optional<DecimalText> parseDecimal(const QString &text, const QLocale &locale);

// The double nearest to the decimal value.
double toDouble(const DecimalText &d);

} // namespace kovra::detail
