#pragma once
// The rounding points of the engine's arithmetic, named so that each formula
// shows where it rounds. Amounts are fixed point with four decimals; a
// percentage or a division is computed in double precision and then rounded
// to two decimals with halves to even.

#include "platform/types/Money.h"

namespace kovra::calc {

// A double rounded to two decimals, halves to even. The value is scaled to
// cents in double precision first, so a value that is a decimal half in
// intent (0.015) is treated as the half it stands for.
kovra::Money round2(double v);
// A double rounded to `decimals` (0..4) decimals the same way.
kovra::Money roundDecimals(double v, int decimals);
// A double kept to four decimals (nearest, halves to even).
inline kovra::Money keep4(double v) { return kovra::Money::fromDouble(v); }

// "a × b / 100, rounded": the product in fixed point, divided by 100 in
// double precision, rounded to two decimals.
kovra::Money pctRound(kovra::Money a, kovra::Money b);
// "a / 100 × b, rounded": a divided by 100 first and multiplied in double
// precision, rounded to two decimals.
kovra::Money perHundredRound(kovra::Money a, kovra::Money b);

// A whole number of a double, halves to even.
long long roundHalfEven(double v);

} // namespace kovra::calc
