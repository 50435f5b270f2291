#include "Rounding.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace kovra::calc {

using kovra::Money;

namespace {

using i128 = __int128;

constexpr std::int64_t kUnit[] = {10000, 1000, 100, 10, 1};   // ten-thousandths per last digit kept

void checkDecimals(int decimals)
{
    if (decimals < 0 || decimals > 4)
        throw std::invalid_argument("rounding: decimals must be 0..4");
}

i128 mul(i128 a, i128 b)
{
    i128 r;
    if (__builtin_mul_overflow(a, b, &r))
        throw kovra::MoneyOverflow();
    return r;
}

// num / den to the nearest whole number, halves to the even neighbour.
i128 quotientHalfEven(i128 num, i128 den)
{
    if (den == 0)
        throw std::domain_error("rounding: division by zero");
    if (den < 0) {
        num = -num;
        den = -den;
    }
    i128 q = num / den;
    i128 r = num % den;          // same sign as num
    if (r < 0) {                 // floor division
        q -= 1;
        r += den;
    }
    const i128 twice = 2 * r;
    if (twice > den || (twice == den && (q % 2 != 0)))
        q += 1;
    return q;
}

// A count of units of the last kept decimal, as Money.
Money fromUnits(i128 units, int decimals)
{
    const i128 raw = mul(units, kUnit[decimals]);
    if (raw > Money::max().raw() || raw < Money::min().raw())
        throw kovra::MoneyOverflow();
    return Money::fromRaw(static_cast<std::int64_t>(raw));
}

// value = a.raw × num / den ten-thousandths, rounded to `decimals`.
Money roundFraction(Money a, i128 num, i128 den, int decimals)
{
    checkDecimals(decimals);
    return fromUnits(quotientHalfEven(mul(a.raw(), num), mul(den, kUnit[decimals])), decimals);
}

} // namespace

Money mulDivRound(Money a, std::int64_t num, std::int64_t den, int decimals)
{
    return roundFraction(a, num, den, decimals);
}

Money mulDivRound(Money a, Money n, Money d, int decimals)
{
    return roundFraction(a, n.raw(), d.raw(), decimals);
}

// a.raw × b.raw is the product in 10^-8; a hundredth of it is the percentage.
Money pctRound(Money a, Money b) { return roundFraction(a, b.raw(), i128(100) * Money::Scale, 2); }

Money perHundredRound(Money a, Money b) { return roundFraction(b, a.raw(), i128(100) * Money::Scale, 2); }

long long roundHalfEven(double v)
{
    if (!std::isfinite(v) || std::fabs(v) > 9.0e18)
        throw kovra::MoneyOverflow();
    // nearbyint rounds in the current mode, which is to-nearest-even unless
    // somebody changed it; do not rely on that.
    const double f = std::floor(v);
    const double diff = v - f;
    double r;
    if (diff > 0.5)
        r = f + 1;
    else if (diff < 0.5)
        r = f;
    else
        r = (std::fmod(f, 2.0) == 0.0) ? f : f + 1;
    return static_cast<long long>(r);
}

Money roundDecimals(double v, int decimals)
{
    checkDecimals(decimals);
    if (!std::isfinite(v) || std::fabs(v) >= 1.0e15)
        throw kovra::MoneyOverflow();
    if (v == 0.0)
        return Money();
    // Fifteen significant digits: d.dddddddddddddde±x, i.e. D × 10^(x − 14).
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", v);
    const char *p = buf;
    const bool negative = (*p == '-');
    if (negative)
        ++p;
    i128 digits = 0;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits = digits * 10 + (*p - '0');
    const int exponent = (*p == 'e') ? std::atoi(p + 1) : 0;
    if (negative)
        digits = -digits;
    // The value in units of the last kept decimal is digits × 10^k.
    const int k = exponent - 14 + decimals;
    i128 units;
    if (k >= 0) {
        units = digits;
        for (int i = 0; i < k; ++i)
            units = mul(units, 10);
    } else if (k < -17) {
        units = 0;                       // below a tenth of the last kept decimal
    } else {
        i128 den = 1;
        for (int i = 0; i < -k; ++i)
            den *= 10;
        units = quotientHalfEven(digits, den);
    }
    return fromUnits(units, decimals);
}

Money round2(double v) { return roundDecimals(v, 2); }

} // namespace kovra::calc
