/*
 * Sums fields of the run lines in Money, reading them by row and field index so the current line
 * stays put. One function adds stored columns, the other the computed tax still to pay, and the
 * last turns a sum into text.
 */
#include "Totals.h"

#include "RunLines.h"

#include "platform/db/Command.h"

namespace kovra::mainwin {

using kovra::Money;
namespace AdoType = kovra::db::AdoType;

bool jeZbirnaKolona(int t)
{
    return t == AdoType::Currency || t == AdoType::Single || t == AdoType::Double || t == AdoType::Integer
           || t == AdoType::SmallInt;
}

QList<Money> saberiPolja(const kovra::db::Recordset &rs, const QList<int> &polja)
{
    QList<Money> zbir(polja.size());
    const int n = rs.recordCount();
    for (int r = 0; r < n; ++r) {
        for (int i = 0; i < polja.size(); ++i) {
            const kovra::Value v = rs.valueAt(r, polja.at(i));
            if (v.isNullOrEmpty())
                continue;
            try {
                // The conversion comes before the addition, so a value that throws leaves the
                // total as it was.
                zbir[i] += v.toMoney();
            } catch (...) {
                // A value that is no number is skipped; the pass goes on.
            }
        }
    }
    return zbir;
}

Money zbirPorezaZaUplatu(const kovra::db::Recordset &rs)
{
    const int p = rs.fieldIndex(QStringLiteral("Porez")), u = rs.fieldIndex(QStringLiteral("UplacenPorez"));
    Money zbir;
    if (p < 0 || u < 0)
        return zbir;
    const int n = rs.recordCount();
    // Each line is rounded by porezZaUplatu before it is added, so the total agrees with the
    // amounts of the lines.
    for (int r = 0; r < n; ++r)
        if (const auto v = porezZaUplatu(rs.valueAt(r, p), rs.valueAt(r, u)))
            zbir += *v;
    return zbir;
}

QString tekstZbira(Money m, const QLocale &l)
{
    QString t = m.toPlainString();
    t.replace(QLatin1Char('.'), l.decimalPoint());
    return t;
}

} // namespace kovra::mainwin
