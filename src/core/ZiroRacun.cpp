/*
 * Reduces an account number in either written form to its 18 bare digits and checks or works out
 * its control number from the remainder by 97; text of any other shape gives an empty string.
 */
#include "ZiroRacun.h"

#include <QStringList>

namespace kovra::core {

namespace {

bool sameCifre(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The remainder of a long decimal number divided by 97, digit by digit.
int ostatak97(const QString &cifre)
{
    int r = 0;
    for (QChar c : cifre)
        r = (r * 10 + (c.unicode() - '0')) % 97;
    return r;
}

} // namespace

QString cifreRacuna(const QString &racun)
{
    const QString t = racun.trimmed();
    if (!t.contains(QLatin1Char('-')))
        return (t.size() == 18 && sameCifre(t)) ? t : QString();
    const QStringList d = t.split(QLatin1Char('-'));
    if (d.size() != 3 || d[0].size() != 3 || d[2].size() != 2 || d[1].size() > 13)
        return {};
    if (!sameCifre(d[0]) || !sameCifre(d[1]) || !sameCifre(d[2]))
        return {};
    return d[0] + d[1].rightJustified(13, QLatin1Char('0')) + d[2];
}

QString kontrolniBroj(const QString &sesnaestCifara)
{
    if (sesnaestCifara.size() != 16 || !sameCifre(sesnaestCifara))
        return {};
    // The remainder is 0 to 96, so k is 2 to 98 and fits two digits. For 520-441 the digits
    // 5200000000000441 with 00 added leave 85, and 98 - 85 gives 13.
    const int k = 98 - ostatak97(sesnaestCifara + QStringLiteral("00"));
    return QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
}

bool ispravanRacun(const QString &racun)
{
    const QString c = cifreRacuna(racun);
    return !c.isEmpty() && ostatak97(c) == 1;
}

} // namespace kovra::core
