#pragma once
// Fixed-point currency: a 64-bit count of ten-thousandths, the four-decimal
// currency every stored amount uses. Sums and differences are exact; products
// and divisions go through the named helpers so the rounding point is visible
// at the call site. Overflow throws MoneyOverflow, never wraps.

#include <QString>
#include <QLocale>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace kovra {

class MoneyOverflow : public std::overflow_error {
public:
    MoneyOverflow() : std::overflow_error("Money overflow") {}
};

class Money {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Money() = default;

    // Exact construction.
    static constexpr Money fromRaw(std::int64_t tenThousandths) { Money m; m.m_raw = tenThousandths; return m; }
    static Money fromUnits(std::int64_t units);                  // 12 -> 12.0000
    // A double is rounded to four decimals, halves to even, the tie decided on
    // the double's exact binary value (1.005 is stored below the half, so it
    // stays 1.0050 -> rounds to 1.00 at two decimals). Throws on NaN/inf/overflow.
    static Money fromDouble(double v);
    // Parse a decimal text. `locale` decides the decimal separator; a point is
    // always accepted as well when the locale uses a comma and no other point
    // appears. Group separators of the locale are ignored. More than four
    // decimals are rounded halves to even on the exact decimal digits.
    // Not a number (including empty text) gives nullopt; a number outside the
    // range of Money throws MoneyOverflow.
    static std::optional<Money> parse(const QString &text, const QLocale &locale = defaultLocale());
    // The program's default number locale (Montenegrin Latin: decimal comma).
    static QLocale defaultLocale();
    static void setDefaultLocale(const QLocale &l);

    constexpr std::int64_t raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / double(Scale); }
    bool isZero() const { return m_raw == 0; }

    // Halves to even, tie decided on the exact fixed-point value. decimals 0..4.
    Money rounded(int decimals = 2) const;
    Money round2() const { return rounded(2); }

    Money operator-() const;
    Money operator+(Money o) const;
    Money operator-(Money o) const;
    Money &operator+=(Money o);
    Money &operator-=(Money o);
    // Currency x currency as the original currency type does it: exact product
    // rounded to four decimals, halves to even.
    Money operator*(Money o) const;
    Money operator*(std::int64_t n) const;
    // Multiplication/division by a double (hours, coefficients, fractions):
    // computed in double, then rounded to four decimals halves to even.
    Money mulDouble(double f) const;
    Money divDouble(double d) const;   // d == 0 throws std::domain_error

    // The two percentage forms of the engine:
    // "a * b / 100": product in fixed point (four decimals), then divided by 100 in double.
    static Money percentOf(Money a, Money ratePercent);
    // "a / 100 * b": a divided by 100 first (in double), then times b.
    static Money perHundredTimes(Money a, Money ratePercent);

    auto operator<=>(const Money &) const = default;
    bool operator==(const Money &) const = default;

    // Texts. "0.00" / "#,##0.00" style patterns round halves AWAY from zero
    // (that is what fixed-pattern formatting does), always with '.' decimal
    // point and ',' grouping unless a locale is passed to formatLocale.
    // Supported patterns: "0" or "#,##0", each optionally followed by "." and
    // one to four "0" ("0.00", "#,##0.00", "0.0000"), "Fixed" (= "0.00") and
    // "Standard" (= "#,##0.00"). Any other pattern throws Error(InvalidUse).
    // An amount that rounds to zero is written without a minus sign.
    QString format(const QString &pattern = QStringLiteral("0.00")) const;
    // Same rounding, with the locale's separators (for display).
    QString formatLocale(int decimals = 2, bool grouping = true, const QLocale &l = defaultLocale()) const;
    // Shortest exact decimal text with '.' (up to four decimals): 1234.5 -> "1234.5".
    QString toPlainString() const;

    // Largest and smallest amounts.
    static constexpr Money max() { return fromRaw(INT64_MAX); }
    static constexpr Money min() { return fromRaw(INT64_MIN); }

private:
    std::int64_t m_raw = 0;
};

// Readable failure messages in Qt tests (found by argument lookup).
char *toString(const Money &m);

} // namespace kovra

class QDebug;
namespace kovra {
QDebug operator<<(QDebug dbg, const Money &m);

} // namespace kovra
