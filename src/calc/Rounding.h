#pragma once
// The rounding points of the engine's arithmetic, named so that each formula
// shows where it rounds. Amounts are fixed point with four decimals, so a
// percentage of an amount, or an amount times a ratio of whole numbers, is an
// exact fraction: every rounding below decides on that exact value in integer
// arithmetic, halves to even, and gives the same cent on every machine and
// database engine. Only a true division leaves a remainder to round.

#include "platform/types/Money.h"

#include <cstdint>

namespace kovra::calc {

// "a × b / 100, rounded": a percentage of an amount, to two decimals.
kovra::Money pctRound(kovra::Money a, kovra::Money b);
// "a / 100 × b, rounded": the same exact value with the rate written first.
kovra::Money perHundredRound(kovra::Money a, kovra::Money b);

// a × num / den, rounded to `decimals` (0..4) decimals, halves to even on the
// exact quotient. den 0 throws std::domain_error; a result outside Money's
// range throws MoneyOverflow.
kovra::Money mulDivRound(kovra::Money a, std::int64_t num, std::int64_t den, int decimals = 2);
// a × n / d with four-decimal factors (hours, funds, rates).
kovra::Money mulDivRound(kovra::Money a, kovra::Money n, kovra::Money d, int decimals = 2);

// A double rounded to two decimals, halves to even. A double only
// approximates a decimal, so the value is first read to fifteen significant
// digits (all a double holds reliably): 0.015, stored a little below the
// half, is then the half it stands for. Prefer the exact forms above
// wherever the operands are amounts.
kovra::Money round2(double v);
// A double rounded to `decimals` (0..4) decimals the same way.
kovra::Money roundDecimals(double v, int decimals);
// A double kept to four decimals (nearest, halves to even).
inline kovra::Money keep4(double v) { return kovra::Money::fromDouble(v); }

// A whole number of a double, halves to even.
long long roundHalfEven(double v);

} // namespace kovra::calc
