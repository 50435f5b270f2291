#include "Jmbg.h"

namespace kovra::core {

bool ispravanJmbg(const QString &jmbg)
{
    const QString t = jmbg.trimmed();
    if (t.size() != 13)
        return false;
    int cifre[13];
    for (int i = 0; i < 13; ++i) {
        const QChar c = t.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        cifre[i] = c.unicode() - '0';
    }
    int zbir = 0;
    for (int i = 0; i < 6; ++i)
        zbir += (7 - i) * (cifre[i] + cifre[i + 6]);
    int k = 11 - zbir % 11;
    if (k > 9)
        k = 0;
    return cifre[12] == k;
}

} // namespace kovra::core
