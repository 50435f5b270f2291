#pragma once
// Test support: amounts a test works out on its own, to check the program's.

#include "platform/db/Connection.h"
#include "platform/types/Money.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace kovra::test {

// One value read by `sql`; zero when the query gives nothing.
inline Money iznos(db::Connection &c, const QString &sql, const db::Params &p = {})
{
    const Value v = c.scalar(sql, p);
    return v.isNullOrEmpty() ? Money() : v.toMoney();
}

// a x rate / 100 rounded once to the cent, half to even, on the exact value
// (amounts and rates of four decimals at most).
inline Money procenat(Money a, Money stopa)
{
    const __int128 v = __int128(a.raw()) * stopa.raw();   // currency x percent, scaled by 10^8
    const __int128 d = 100000000;                          // to cents
    __int128 q = v / d, r = v % d;
    if (r < 0)
        r = -r;
    if (2 * r > d || (2 * r == d && q % 2 != 0))
        q += v < 0 ? -1 : 1;
    return Money::fromRaw(qint64(q) * 100);
}

// An amount as the reports print it ("1.234,50", the program's locale) read
// back; zero when it is not one.
inline Money procitajIznos(const QString &t)
{
    QString s = t;
    s.remove(QLatin1Char('.'));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    return Money::parse(s, QLocale::c()).value_or(Money());
}

// Working days of a month, Monday to Friday, times eight hours.
inline int fondSati(int godina, int mesec)
{
    int dani = 0;
    for (QDate d(godina, mesec, 1); d.month() == mesec; d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            ++dani;
    return dani * 8;
}

// The differences between what the test worked out and the outputs.
struct Razlike {
    QStringList l;
    void uporedi(const QString &sta, Money dobijeno, Money ocekivano)
    {
        if (dobijeno != ocekivano)
            l << QStringLiteral("%1: %2, expected %3").arg(sta, dobijeno.format(), ocekivano.format());
    }
};

} // namespace kovra::test
