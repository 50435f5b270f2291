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

namespace detail {
// v / d rounded to a whole number, half to even.
inline __int128 podijeli(__int128 v, __int128 d)
{
    __int128 q = v / d, r = v % d;
    if (r < 0)
        r = -r;
    if (2 * r > d || (2 * r == d && q % 2 != 0))
        q += v < 0 ? -1 : 1;
    return q;
}
} // namespace detail

// a x rate / 100 rounded once to the cent, half to even, on the exact value
// (amounts and rates of four decimals at most).
inline Money procenat(Money a, Money stopa)
{
    // currency x percent, scaled by 10^8, to cents
    return Money::fromRaw(qint64(detail::podijeli(__int128(a.raw()) * stopa.raw(), 100000000)) * 100);
}

// a x a fraction (0.105) as an amount of four decimals holds the product:
// to four decimals, then to the cent, each half to even.
inline Money udioUCentima(Money a, Money udio)
{
    const __int128 cetiri = detail::podijeli(__int128(a.raw()) * udio.raw(), 10000);
    return Money::fromRaw(qint64(detail::podijeli(cetiri, 100)) * 100);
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

// The monthly income-tax scale (from 2022) of the code table PorezGodisnji,
// read once: `porez` of a worker's taxable amount of a month as the law
// reads it: nothing up to the tax-free amount, then each bracket's rate on
// the part of the amount within it, each part rounded to the cent.
struct SkalaPoreza {
    Money O, D, G, s1, s2, s3;
    bool procitana = false;

    static SkalaPoreza izTabele(db::Connection &c)
    {
        SkalaPoreza s;
        auto rs = c.query("SELECT Oslobodjen, DonjaGranica, GornjaGranica, Stopa1, Stopa2, Stopa3 FROM PorezGodisnji "
                          "ORDER BY ID");
        if (rs->eof())
            return s;
        auto m = [&](int i) { return rs->value(i).toMoney(); };
        s = {m(0).round2(), m(1).round2(), m(2).round2(), m(3), m(4), m(5), true};
        return s;
    }
    // The marginal rate on `x`: the rate of the bracket `x` falls in, 0
    // below the tax-free amount.
    Money stopa(Money x) const
    {
        if (!procitana)
            return Money();
        if (x > G)
            return s3;
        if (x > D)
            return s2;
        return x >= O ? s1 : Money();
    }
    Money porez(Money x) const
    {
        if (!procitana || x <= O)
            return Money();
        if (x <= D)
            return procenat(x - O, s1);
        if (x <= G)
            return procenat(D - O, s1) + procenat(x - D, s2);
        return procenat(D - O, s1) + procenat(G - D, s2) + procenat(x - G, s3);
    }
};

// The scale's tax on a worker's taxable amount `x` of a month.
inline Money porezPoSkali(db::Connection &c, Money x) { return SkalaPoreza::izTabele(c).porez(x); }
// The scale's marginal rate on a taxable amount `x` of a month.
inline Money stopaPoSkali(db::Connection &c, Money x) { return SkalaPoreza::izTabele(c).stopa(x); }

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
