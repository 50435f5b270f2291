#pragma once
// Net-to-gross and gross-to-net conversion under the rules of the current
// run's year. Pure computations on the rate set, the bracket table and one
// option; no database access.
//
// Both directions are exact with respect to the run-line calculation: the
// net of a gross is what a plain line (status 1, only that gross) gets from
// the tax and contributions stages, each amount rounded as the line rounds
// it; the gross of a net is a gross whose plain line gets exactly that net.
// The bracket table gives the gross in one division; because the line rounds
// its tax and each contribution separately, that gross can miss by a cent,
// and the nearest gross that hits the net is taken instead. Where the line
// follows another rule than the table (before 2022: no tax on a negative
// amount or one above 1,000,000, the surcharge on the whole amount when the
// crisis limit is 0) the gross is searched on the line itself, so both
// directions always agree. A net no gross reaches exactly gets the smallest
// gross that nets more.

#include "EngineOptions.h"
#include "LineStages.h"
#include "RateSet.h"
#include "TaxBrackets.h"

#include <functional>
#include <optional>

namespace kovra::calc {

// The net of a gross by some rule, for the searches below.
using NetoOdBruta = std::function<kovra::Money(kovra::Money)>;
// The smallest gross (to the cent) whose net by `neto` is at least x,
// searched from g0: the net grows with the gross, by steps, at most a few
// cents out of order where the roundings meet.
kovra::Money brutoKojiDostize(kovra::Money g0, kovra::Money x, const NetoOdBruta &neto);
// The smallest gross (to the cent) whose net by `neto` is exactly x, searched
// from g0; where no gross nets x, the smallest that nets more.
kovra::Money najmanjiBrutoZaNeto(kovra::Money g0, kovra::Money x, const NetoOdBruta &neto);

class Conversions {
public:
    Conversions(const RateSet &rates, const RazrediNetoBruto &razredi, const EngineOptions &options,
                const RunPeriod &period)
        : m_rates(rates), m_razredi(razredi), m_options(options), m_period(period) {}

    // Gross that `neto` needs when `isplaceno` (net) has already been paid in the month.
    kovra::Money BrutoIzNeta(kovra::Money neto, kovra::Money isplaceno = {}) const;
    // Net of `bruto` when `isplaceno` (gross) has already been paid in the month.
    kovra::Money NetoIzBruta(kovra::Money bruto, kovra::Money isplaceno = {}) const;
    // The gross of a later payout of the month whose plain line nets `neto`
    // exactly: its contributions its own, its tax the scale on the month's
    // gross (`kumulativPre` of the earlier lines and this) less the tax
    // they withheld (`porezPre`). Where no gross nets it, the smallest that
    // nets more. (BrutoIzNeta with a net paid before adds to one line: its
    // contributions are on the sum and may round a cent otherwise.)
    kovra::Money BrutoKasnijeIsplate(kovra::Money neto, kovra::Money kumulativPre, kovra::Money porezPre) const;
    // Net of a plain later line of gross `bruto` (as BrutoKasnijeIsplate).
    kovra::Money NetoKasnijeIsplate(kovra::Money bruto, kovra::Money kumulativPre, kovra::Money porezPre) const;

    // The bracket formula alone: gross of a net, kept to four decimals.
    kovra::Money brutoPoRazredima(kovra::Money x) const;
    // Gross of a net, checked against the line.
    kovra::Money bruto(kovra::Money x) const;
    // Net of a plain line with this gross.
    kovra::Money neto(kovra::Money y) const;

private:
    using NetOf = NetoOdBruta;
    // A gross within the search window of g0 whose line nets exactly x, the nearest first.
    std::optional<kovra::Money> hitNear(kovra::Money g0, kovra::Money x, const NetOf &net) const;
    // From the seed g0: the gross nearest it whose line nets x, else the smallest netting more.
    kovra::Money search(kovra::Money g0, kovra::Money x, const NetOf &net) const;

    const RateSet &m_rates;
    const RazrediNetoBruto &m_razredi;
    const EngineOptions &m_options;
    const RunPeriod &m_period;
};

} // namespace kovra::calc
