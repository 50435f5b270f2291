#pragma once
// Column totals of the run-line grid: which columns are summed and the
// text a total shows in its footer.

#include "platform/db/Recordset.h"
#include "platform/types/Money.h"

#include <QList>
#include <QLocale>

namespace kovra::mainwin {

// Is a column of this ADO type summed (amounts, floating-point numbers,
// 16- and 32-bit integers)?
bool jeZbirnaKolona(int adoTip);

// Sum of each field of `polja` over every line of `rs` (the lines the
// filter shows), empty values left out; the recordset does not move.
QList<kovra::Money> saberiPolja(const kovra::db::Recordset &rs, const QList<int> &polja);
// Sum of the tax still to pay ("Porez za uplatu") over every line.
kovra::Money zbirPorezaZaUplatu(const kovra::db::Recordset &rs);

// Footer text of a total: no grouping, the locale's decimal separator, no
// trailing zeros (9.5 shows as "9,5" in a comma locale, 8 as "8").
QString tekstZbira(kovra::Money m, const QLocale &l = QLocale());

} // namespace kovra::mainwin
