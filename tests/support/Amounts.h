#pragma once
// Test support: amounts a test works out on its own, to check the program's.

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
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

// The surtax one payout of a month brings on a worker's tax `porez` when
// the month's earlier payouts withheld `ranije` of his tax: the rate on his
// month's tax so far less the rate on the earlier payouts' tax, each rounded
// once, so that the month's payouts bring the surtax of his month's tax.
inline Money prirezIsplate(Money porez, Money ranije, Money stopa)
{
    return procenat(ranije + porez, stopa) - procenat(ranije, stopa);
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

// The monthly tax scale (from 2022) of the code table PorezGodisnji: the
// tax-free amount, the lower and upper limits (to the cent) and the three
// rates; all zero when the table is empty.
struct SkalaPoreza {
    Money O, D, G, s1, s2, s3;
};
inline SkalaPoreza skalaPoreza(db::Connection &c)
{
    auto rs = c.query("SELECT Oslobodjen, DonjaGranica, GornjaGranica, Stopa1, Stopa2, Stopa3 FROM PorezGodisnji "
                      "ORDER BY ID");
    if (rs->eof())
        return {};
    auto m = [&](int i) { return rs->value(i).toMoney(); };
    return {m(0).round2(), m(1).round2(), m(2).round2(), m(3), m(4), m(5)};
}

// The income tax of the monthly scale on a worker's taxable amount of a
// month, as the law reads it: nothing up to the tax-free amount, then each
// bracket's rate on the part of the amount within it, each part rounded to
// the cent.
inline Money porezPoSkali(db::Connection &c, Money x)
{
    const SkalaPoreza s = skalaPoreza(c);
    if (x <= s.O)
        return Money();
    if (x <= s.D)
        return procenat(x - s.O, s.s1);
    if (x <= s.G)
        return procenat(s.D - s.O, s.s1) + procenat(x - s.D, s.s2);
    return procenat(s.D - s.O, s.s1) + procenat(s.G - s.D, s.s2) + procenat(x - s.G, s.s3);
}

// The marginal rate of the monthly scale on a taxable amount `x`: the rate
// of the bracket `x` falls in, 0 below the tax-free amount.
inline Money stopaPoSkali(db::Connection &c, Money x)
{
    const SkalaPoreza s = skalaPoreza(c);
    if (x > s.G)
        return s.s3;
    if (x > s.D)
        return s.s2;
    return x >= s.O ? s.s1 : Money();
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
