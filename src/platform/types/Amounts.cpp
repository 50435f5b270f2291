/*
 * Turns a possibly blank Value into Money: one function takes blank as zero, the other throws,
 * naming the field.
 */
#include "Amounts.h"

#include "Error.h"
#include "Value.h"

namespace kovra {

Money amountOrZero(const Value &v)
{
    return v.isNullOrEmpty() ? Money() : v.toMoney();
}

Money requiredAmount(const Value &v, const QString &what)
{
    if (v.isNullOrEmpty())
        throw Error(ErrNo::InvalidUseOfNull, QStringLiteral("Invalid use of Null (%1)").arg(what));
    return v.toMoney();
}

} // namespace kovra
