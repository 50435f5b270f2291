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
    return search(seed.round2(), x, [this](Money y) { return neto(y); });
}

Money Conversions::search(Money g0, Money x, const NetOf &net) const
{
    const Money n0 = net(g0);
    if (n0 == x)
        return g0;
    if (qAbs((n0 - x).raw()) <= kCent.raw() * kSearchCents) {
        if (const auto hit = hitNear(g0, x, net))
            return *hit;
    }
    // The formula is off where the line writes no tax (before 2022: a
    // negative amount, one above 1,000,000) or taxes otherwise (a crisis
    // limit of 0). The line itself decides: find where its net reaches x.
    const Money crossing = brutoKojiDostize(g0, x, net);
    if (const auto hit = hitNear(crossing, x, net))
        return *hit;
    // No gross nets exactly x (a cent the rounding steps over, or the jump
    // above 1,000,000 before 2022): the smallest gross that nets more.
    return crossing;
}

std::optional<Money> Conversions::hitNear(Money g0, Money x, const NetOf &neto) const
{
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
    return std::nullopt;
}

Money brutoKojiDostize(Money g0, Money x, const NetoOdBruta &neto)
{
    // Bracket the crossing, widening the step, then halve the bracket down to
    // a cent.
    Money lo = g0, hi = g0;
    Money step = Money::fromUnits(1);
    const Money gap = x - neto(g0);
    if (gap > Money()) {
        do {
            lo = hi;
            hi = lo + step;
            step = step * std::int64_t(2);
        } while (neto(hi) < x);
    } else {
        do {
            hi = lo;
            lo = hi - step;
            step = step * std::int64_t(2);
        } while (neto(lo) >= x);
    }
    while (hi - lo > kCent) {
        const Money mid = lo + Money::fromRaw((hi - lo).raw() / 200 * 100);
        if (neto(mid) < x)
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

Money najmanjiBrutoZaNeto(Money g0, Money x, const NetoOdBruta &neto)
{
    // Where the roundings meet the net may reach x a few cents before the
    // crossing the halving found, or fall back under it after: every gross
    // of the window about the crossing is looked at, lowest first.
    const Money crossing = brutoKojiDostize(g0.round2(), x, neto);
    std::optional<Money> vise;
    for (int d = -kSearchCents; d <= kSearchCents; ++d) {
        const Money g = crossing + kCent * d;
        const Money n = neto(g);
        if (n == x)
            return g;
        if (n > x && !vise)
            vise = g;
    }
    return vise.value_or(crossing);
}

Money Conversions::NetoKasnijeIsplate(Money bruto, Money kumulativPre, Money porezPre) const
{
    return netoObicneLinije(bruto, m_period, m_rates, m_options.cOsnovicaBrutoKrizni, m_razredi.stopeRadnika.data(),
                            m_razredi.brojStopa, kumulativPre, porezPre);
}

Money Conversions::BrutoKasnijeIsplate(Money neto, Money kumulativPre, Money porezPre) const
{
    if (neto.isZero())
        return Money();
    if (kumulativPre.isZero() && porezPre.isZero())
        return bruto(neto).round2();
    // The month's gross for the month's net, less the earlier gross: within
    // cents of the answer.
    const Money seed = (bruto(neto + this->neto(kumulativPre)) - kumulativPre).round2();
    if (neto.raw() % 100 != 0 || m_razredi.brojStopa == 0)
        return seed;
    return search(seed, neto, [&](Money g) { return NetoKasnijeIsplate(g, kumulativPre, porezPre); });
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
