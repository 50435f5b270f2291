#pragma once
// What the tests of the return's fill and of the forms made from it share:
// the month's rules as the fill is given them, and a row read back as text
// to compare with a figure.

#include "platform/db/Connection.h"
#include "platform/types/Money.h"
#include "platform/types/Value.h"
#include "returns/IoppdFill.h"

#include <QDate>
#include <QStringList>

namespace kovra::test {

// The fill's rules under the scale of 2022 on (700, 1000, 9 % and 15 %),
// the labour fund's 0.2 % and the disabled workers' base.
inline returns::PravilaPopune pravilaSkale()
{
    returns::PravilaPopune p;
    p.stopa204 = Money::fromRaw(2000);   // 0.2 %
    p.prosecanBrutoPrGod = Money::fromUnits(766);
    p.porezOslobodjen = Money::fromUnits(700);
    p.porezGornjaGranica = Money::fromUnits(1000);
    p.porezStopa2 = Money::fromUnits(9);
    p.porezStopa3 = Money::fromUnits(15);
    return p;
}

// The same with sick pay at 70 % up to 60 days and 90 % from them.
inline returns::PravilaPopune pravilaSBolovanjem()
{
    returns::PravilaPopune p = pravilaSkale();
    p.procBolDo60 = 70;
    p.procBolOd60 = 90;
    return p;
}

// The same in Podgorica (its 15 % surtax).
inline returns::PravilaPopune pravilaPodgorice()
{
    returns::PravilaPopune p = pravilaSBolovanjem();
    p.stopaPrireza = Money::fromUnits(15);
    return p;
}

// The first row of `sql`, its values joined by '/': amounts as plain
// numbers, dates in ISO form, "null" for none.
inline QString prviRed(db::Connection &c, const QString &sql, const db::Params &p = {})
{
    auto rs = c.query(sql, p);
    QStringList r;
    for (int i = 0; i < rs->fieldCount() && !rs->eof(); ++i) {
        const Value v = rs->value(i);
        r << (v.isNullOrEmpty() ? QStringLiteral("null")
              : v.kind() == Value::Kind::Date ? v.toDate().toString(Qt::ISODate)
              : v.isNumber() ? v.toMoney().toPlainString() : v.toString().trimmed());
    }
    return r.join('/');
}

} // namespace kovra::test
