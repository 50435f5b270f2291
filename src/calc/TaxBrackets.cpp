#include "TaxBrackets.h"

namespace kovra::calc {

using kovra::Money;

namespace {
const Money kCent = Money::fromRaw(100);

// 1 − sum/100, computed in double and kept to four decimals.
Money factor(Money rateSum) { return Money::fromDouble(1.0 - rateSum.toDouble() / 100.0); }
} // namespace

RazrediNetoBruto pripremiRazrede(const RateSet &r, Money c, bool krizniFaktor2, Money krizniLimit)
{
    RazrediNetoBruto t;
    t.BrutoGranica1 = r.PorezOslobodjen;
    t.BrutoGranica2 = r.PorezDonjaGranica;
    t.BrutoGranica3 = r.PorezGornjaGranica;

    t.Faktor0 = factor(c);
    t.Faktor1 = factor(c + r.PorezStopa1);
    t.Faktor3 = factor(c + r.PorezStopa3);
    t.Faktor2 = (krizniFaktor2 && !krizniLimit.isZero()) ? factor(c + r.PorezStopa1 + r.PorezStopa2)
                                                        : factor(c + r.PorezStopa2);

    const Money n1 = (t.BrutoGranica1 * t.Faktor0).round2();
    t.Konstanta1 = n1 - t.BrutoGranica1 * t.Faktor1;
    t.NetoGranica2 = (t.BrutoGranica2 * t.Faktor1 + t.Konstanta1).round2();
    t.Konstanta2 = t.NetoGranica2 - t.BrutoGranica2 * t.Faktor2;
    // The line of the top bracket must meet the line of bracket 2 at the
    // rounded net of the upper limit itself, as the other constants do; the
    // threshold for choosing the bracket lies one cent below that net.
    const Money n3 = (t.BrutoGranica3 * t.Faktor2 + t.Konstanta2).round2();
    t.NetoGranica3 = n3 - kCent;
    t.Konstanta3 = n3 - t.BrutoGranica3 * t.Faktor3;
    t.NetoGranica1 = n1 - kCent;

    if (c == r.ZbirStopaRadnika) {
        t.stopeRadnika = {r.StopaDoprinosa101, r.StopaDoprinosa102, r.StopaDoprinosa103};
        t.brojStopa = 3;
    } else {
        t.stopeRadnika = {c, Money(), Money()};
        t.brojStopa = 1;
    }
    return t;
}

} // namespace kovra::calc
