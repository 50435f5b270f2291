#include "Conversions.h"

#include "platform/types/Error.h"

namespace kovra::calc {

using kovra::Money;

namespace {
const Money kCent = Money::fromRaw(100);
constexpr long kDivisionByZero = 11;
// How far from the bracket formula the search for a gross that hits the net
// goes, in cents each way. The formula misses by a few cents at most.
constexpr int kSearchCents = 25;

Money divide(Money a, Money factor)
{
    if (factor.isZero())
        throw kovra::Error(kDivisionByZero, QStringLiteral("Division by zero"));
    return Money::fromDouble(a.toDouble() / factor.toDouble());
}
} // namespace

Money Conversions::brutoPoRazredima(Money x) const
{
    const RazrediNetoBruto &t = m_razredi;
    if (m_period.od2022()) {
        if (x < t.NetoGranica1)
            return divide(x, t.Faktor0);
        if (x < t.NetoGranica2)
            return divide(x - t.Konstanta1, t.Faktor1);
        if (x < t.NetoGranica3)
            return divide(x - t.Konstanta2, t.Faktor2);
        return divide(x - t.Konstanta3, t.Faktor3);
    }
    const Money K = m_options.cOsnovicaBrutoKrizni;
    const Money netLimit = K * t.Faktor1 + kCent;
    if (m_rates.PorezStopa2 > Money() && x > netLimit)
        return divide(x - netLimit, t.Faktor2) + K + kCent;
    return divide(x, t.Faktor1);
}

Money Conversions::neto(Money y) const
{
    return netoObicneLinije(y, m_period, m_rates, m_options.cOsnovicaBrutoKrizni,
                            m_razredi.stopeRadnika.data(), m_razredi.brojStopa);
}

Money Conversions::bruto(Money x) const
{
    const Money seed = brutoPoRazredima(x);
    // A net that is not a whole number of cents has no line to match.
    if (x.raw() % 100 != 0 || m_razredi.brojStopa == 0)
        return seed;
    const Money g0 = seed.round2();
    if (neto(g0) == x)
        return g0;
    for (int d = 1; d <= kSearchCents; ++d) {
        const Money below = g0 - kCent * d;
        if (neto(below) == x)
            return below;
        const Money above = g0 + kCent * d;
        if (neto(above) == x)
            return above;
    }
    return seed;
}

Money Conversions::BrutoIzNeta(Money neto, Money isplaceno) const
{
    if (neto.isZero())
        return Money();
    const Money g = bruto(neto + isplaceno);
    const Money t = isplaceno.isZero() ? Money() : bruto(isplaceno);
    return (g - t).round2();
}

Money Conversions::NetoIzBruta(Money bruto, Money isplaceno) const
{
    const Money y = bruto + isplaceno;
    const Money n = y.isZero() ? Money() : neto(y);
    Money t = isplaceno.isZero() ? Money() : neto(isplaceno);
    if (!m_period.od2022() && t < Money())
        t = Money();
    if (t > n)
        t = Money();
    return (n - t).round2();
}

} // namespace kovra::calc
