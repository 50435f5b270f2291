/*
 * Keeps one shared set of totals, writable through the returned reference, and one hook,
 * replaceable only through its setter.
 */
#include "RecapState.h"

namespace kovra::recap {

namespace {
RekapStanje g_stanje;
PopuniIoppdFn g_popuniIoppd;
} // namespace

RekapStanje &stanje() { return g_stanje; }
void postaviPopuniIoppd(PopuniIoppdFn fn) { g_popuniIoppd = std::move(fn); }
const PopuniIoppdFn &popuniIoppd() { return g_popuniIoppd; }
void resetujStanje() { g_stanje = RekapStanje{}; }

} // namespace kovra::recap
