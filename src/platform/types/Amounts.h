#pragma once
// Amounts read from rows and queries: the program's one rule for a Null.

#include "Money.h"

#include <QString>

namespace kovra {

class Value;

namespace ErrNo {
constexpr long InvalidUseOfNull = 94;   // arithmetic on a Null
}

// An amount read from a row or a query: Null and Empty (a column left
// blank, a SUM over no rows) count as 0.
Money amountOrZero(const Value &v);
// An amount the computation cannot go on without: Null or Empty raises
// Error(ErrNo::InvalidUseOfNull, "Invalid use of Null (<what>)"), the error
// the payroll rules have always reported for a blank rate or header field,
// naming the field; anything else is toMoney().
Money requiredAmount(const Value &v, const QString &what);

} // namespace kovra
