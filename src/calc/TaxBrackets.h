#pragma once
// The net-to-gross bracket table: net pay as a piecewise-linear function of
// gross pay over the four brackets of the monthly tax scale, for one sum of
// employee contribution rates. The conversions look a net amount up by the
// net thresholds and divide once.

#include "RateSet.h"

#include <array>

namespace kovra::calc {

struct RazrediNetoBruto {
    using Money = kovra::Money;
    Money Konstanta1, Konstanta2, Konstanta3;
    Money Faktor0, Faktor1, Faktor2, Faktor3;
    Money NetoGranica1, NetoGranica2, NetoGranica3;
    Money BrutoGranica1, BrutoGranica2, BrutoGranica3;

    // The employee contribution rates that a line of this contribution sum
    // carries (the three rates of the rate set, or the one given sum), so
    // that the conversions can check themselves against the line's own
    // rounding. Not part of the published table.
    std::array<Money, 3> stopeRadnika{};
    int brojStopa = 0;
};

// Builds the table for the contribution sum `c` (percent). `krizniFaktor2`:
// the crisis variant of Faktor2 (c + Stopa1 + Stopa2) when the crisis limit
// is not 0 — what the rate load asks for; the plain Faktor2 otherwise.
RazrediNetoBruto pripremiRazrede(const RateSet &rates, kovra::Money c, bool krizniFaktor2,
                                 kovra::Money krizniLimit);

} // namespace kovra::calc
