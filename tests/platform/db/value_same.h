#pragma once
// One value against another as the server's tests compare what two routes
// read: the same kind, and the same value to the bit (a NaN is its own kind
// of same); and a value's description for a failure's message.

#include "platform/types/Value.h"

#include <QDateTime>
#include <QString>
#include <cmath>
#include <cstring>

namespace valuefix {

inline QString describe(const kovra::Value &v)
{
    using kovra::Value;
    if (v.kind() == Value::Kind::Double)
        return QStringLiteral("double %1").arg(v.toDouble(), 0, 'g', 17);
    if (v.kind() == Value::Kind::Date)
        return QStringLiteral("date %1 (%2)").arg(v.toDateTime().toString(Qt::ISODateWithMs)).arg(int(v.toDateTime().timeSpec()));
    if (v.kind() == Value::Kind::Money)
        return QStringLiteral("money %1").arg(v.toMoney().raw());
    return QStringLiteral("%1 %2").arg(int(v.kind())).arg(v.isNull() ? QStringLiteral("null") : v.toString());
}

inline bool same(const kovra::Value &a, const kovra::Value &b)
{
    using kovra::Value;
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case Value::Kind::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
    }
    case Value::Kind::Money:
        return a.toMoney().raw() == b.toMoney().raw();
    case Value::Kind::Date:
        return a.toDateTime() == b.toDateTime() && a.toDateTime().timeSpec() == b.toDateTime().timeSpec();
    case Value::Kind::Text:
        return a.toString() == b.toString();
    default:
        return a == b;
    }
}

} // namespace valuefix
