/*
 * Carries a run line between a recordset and the values the calculation works on.
 * LineLayout::build turns column names into positions, readLine uses them to fill a LineValues
 * from the current row, and writeLine puts back what the calculation changed. The layout has to be
 * built for the same recordset before either is called. An absent column only leaves a negative
 * position in build; readLine is where a required one throws.
 */
#include "LineValues.h"

#include "platform/db/Recordset.h"
#include "platform/types/Error.h"

#include <QHash>

namespace kovra::calc {

using kovra::Money;
using kovra::Value;

namespace {
// Expanded from the same lists as Fld, so kNames[f] is the column of f. The entry between the
// blocks fills the slot of fFirstNewer; without it every newer name would shift by one.
const char *const kNames[fCount] = {
#define KOVRA_X(n) #n,
    KOVRA_CALC_LINE_FIELDS(KOVRA_X)
    "",
    KOVRA_CALC_NEWER_FIELDS(KOVRA_X)
#undef KOVRA_X
};

constexpr long kInvalidUseOfNull = 94;

const QHash<QString, int> &byLowerName()
{
    static const QHash<QString, int> h = [] {
        QHash<QString, int> m;
        for (int i = 0; i < fCount; ++i)
            if (i != fFirstNewer)
                m.insert(QString::fromLatin1(kNames[i]).toLower(), i);
        return m;
    }();
    return h;
}

[[noreturn]] void missingColumn(const char *name)
{
    throw kovra::Error(kovra::ErrNo::ItemNotFound,
                       QStringLiteral("Kolona %1 ne postoji u obračunu").arg(QLatin1String(name)));
}
} // namespace

const char *fieldName(Fld f) { return kNames[f]; }

int fieldByName(const QString &name)
{
    return byLowerName().value(name.trimmed().toLower(), -1);
}

bool LineLayout::matches(const kovra::db::Recordset &r) const
{
    // The field count and source are compared too, so the same recordset object with a different
    // shape counts as a mismatch.
    return rs == &r && fieldCount == r.fieldCount() && source == r.source();
}

void LineLayout::build(const kovra::db::Recordset &r)
{
    rs = &r;
    fieldCount = r.fieldCount();
    source = r.source();
    for (int i = 0; i < fCount; ++i)
        idx[i] = (i == fFirstNewer) ? -1 : r.fieldIndex(QString::fromLatin1(kNames[i]));
    status = r.fieldIndex(QStringLiteral("Status"));
    koeficijent = r.fieldIndex(QStringLiteral("Koeficijent"));
    porezPre = r.fieldIndex(QStringLiteral("PorezPre"));
    stazObracunaj = r.fieldIndex(QStringLiteral("StazObracunaj"));
    fond = r.fieldIndex(QStringLiteral("Fond"));
    fondRada = r.fieldIndex(QStringLiteral("FondRada"));
    fondRadaIzn = r.fieldIndex(QStringLiteral("FondRada_izn"));
    broj = r.fieldIndex(QStringLiteral("Broj"));
    radnik = r.fieldIndex(QStringLiteral("Radnik"));
    // This one column decides for the whole newer block: when it is present, readLine requires the
    // others as well.
    newer = r.fieldIndex(QStringLiteral("RadOdKuce")) >= 0;
    satiColumns.clear();
    // RedovanRadSati would be taken, SatiSvi would not, since only the ending counts.
    for (int i = 0; i < fieldCount; ++i)
        if (r.fieldInfo(i).name.endsWith(QLatin1String("Sati"), Qt::CaseSensitive))
            satiColumns.append(i);
}

Money LineValues::get(Fld f) const
{
    if (isNull[f])
        throw kovra::Error(kInvalidUseOfNull,
                           QStringLiteral("Invalid use of Null (%1)").arg(QLatin1String(kNames[f])));
    return m[f];
}

Money uIznos(const Value &v)
{
    if (v.isNullOrEmpty() || !v.isNumeric())
        return Money();
    try {
        return v.toMoney().round2();
    } catch (...) {
        return Money();
    }
}

void readLine(const kovra::db::Recordset &rs, const LineLayout &l, LineValues &v)
{
    const int last = l.newer ? fCount : int(fFirstNewer);
    // Null flags are only set here, never cleared, and written is not touched, so v should be a
    // fresh LineValues.
    for (int i = 0; i < last; ++i) {
        if (i == fFirstNewer)
            continue;
        if (l.idx[i] < 0)
            missingColumn(kNames[i]);
        const Value val = rs.value(l.idx[i]);
        if (val.isNullOrEmpty()) {
            v.isNull[i] = true;
            v.wasNull[i] = true;
            v.m[i] = Money();
        } else {
            v.m[i] = val.toMoney();
        }
        v.read[i] = v.m[i];
    }
    if (l.status < 0)
        missingColumn("Status");
    if (l.koeficijent < 0)
        missingColumn("Koeficijent");
    if (l.stazObracunaj < 0)
        missingColumn("StazObracunaj");
    if (l.fond < 0)
        missingColumn("Fond");
    const Value st = rs.value(l.status);
    v.statusNull = st.isNullOrEmpty();
    v.Status = v.statusNull ? 0 : int(st.toInt());
    const Value ko = rs.value(l.koeficijent);
    v.koeficijentNull = ko.isNullOrEmpty();
    v.Koeficijent = v.koeficijentNull ? 0.0 : ko.toDouble();
    const Value so = rs.value(l.stazObracunaj);
    // A Null switch does not count as false.
    v.stazObracunajFalse = !so.isNullOrEmpty() && !so.toBool();
    const Value fo = rs.value(l.fond);
    v.fondNull = fo.isNullOrEmpty();
    v.Fond = v.fondNull ? 0.0 : fo.toDouble();

    float total = 0;
    // The total is narrowed to float after each addition, so summing in another type or order can
    // change its last digits.
    for (int i : l.satiColumns)
        total = float((Money::fromDouble(double(total)) + uIznos(rs.value(i))).toDouble());
    v.satiUkupno = total;
    v.PorezPre = l.porezPre >= 0 ? uIznos(rs.value(l.porezPre)) : Money();
}

void writeLine(kovra::db::Recordset &rs, const LineLayout &l, const LineValues &v)
{
    // A Null column computed as 0 is still written: m and read are both 0, but wasNull forces it.
    for (int i = 0; i < fCount; ++i)
        if (v.written[i] && l.idx[i] >= 0 && (v.wasNull[i] || v.m[i] != v.read[i]))
            rs.setValue(l.idx[i], Value(v.m[i]));
}

} // namespace kovra::calc
