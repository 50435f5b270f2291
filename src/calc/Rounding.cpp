#include "Rounding.h"

#include <cmath>
#include <stdexcept>

namespace kovra::calc {

using kovra::Money;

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
    static const double kPow[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
    static const long long kUnit[] = {10000, 1000, 100, 10, 1};
    if (decimals < 0 || decimals > 4)
        throw std::invalid_argument("roundDecimals: decimals must be 0..4");
    const double scaled = v * kPow[decimals];
    const long long units = roundHalfEven(scaled);
    if (units > Money::max().raw() / kUnit[decimals] || units < Money::min().raw() / kUnit[decimals])
        throw kovra::MoneyOverflow();
    return Money::fromRaw(units * kUnit[decimals]);
}

Money round2(double v) { return roundDecimals(v, 2); }

Money pctRound(Money a, Money b) { return round2((a * b).toDouble() / 100.0); }

Money perHundredRound(Money a, Money b) { return round2(a.toDouble() / 100.0 * b.toDouble()); }

} // namespace kovra::calc
