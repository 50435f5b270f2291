#pragma once
// The account check of the payment orders is the core's, shared with the
// worker form (core/ZiroRacun.h).

#include "core/ZiroRacun.h"

namespace kovra::payorders {

using kovra::core::cifreRacuna;
using kovra::core::ispravanRacun;
using kovra::core::kontrolniBroj;

} // namespace kovra::payorders
