/*
 * Converts between the run header's column values and the text in its boxes, and works out the
 * payment month from a date. tekstPolja turns a value into text; vrednostPolja goes the other way,
 * picking the parser by the column's ADO type. The functions share no state and need no order of
 * calls, but number texts depend on the default QLocale.
 */
#include "HeaderFields.h"

#include "platform/datagrid/NumberFormat.h"
#include "platform/db/Command.h"

#include <QLocale>
#include <cmath>

namespace kovra::mainwin {

using kovra::Value;
namespace AdoType = kovra::db::AdoType;

QString tekstPolja(const Value &v)
{
    if (v.isNullOrEmpty())
        return {};
    switch (v.kind()) {
    case Value::Kind::Date:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case Value::Kind::Money:
        return v.toMoney().formatLocale(2, false);
    case Value::Kind::Double: {
        const double d = v.toDouble();
        // Whole numbers lose their decimals, others get two: 160.0 shows as 160, and 7.5 as 7,50
        // under a decimal-comma locale.
        return QLocale().toString(d, 'f', d == std::floor(d) ? 0 : 2);
    }
    default:
        return v.toString();
    }
}

QDate parsirajDatum(const QString &tekst) { return kovra::datagrid::parseUserDate(tekst); }

std::optional<Value> vrednostPolja(const QString &tekst, int adoTip)
{
    // Text of blanks alone counts as empty from here on.
    const QString t = tekst.trimmed();
    const bool datum = adoTip == AdoType::Date || adoTip == AdoType::DBDate || adoTip == AdoType::DBTimeStamp;
    // A run's dates are its period and its days: a cleared date box is no
    // date, and a header without its period would pay workers who have left.
    if (t.isEmpty())
        return datum ? std::nullopt : std::optional<Value>(Value::null());
    switch (adoTip) {
    case AdoType::Date:
    case AdoType::DBDate:
    case AdoType::DBTimeStamp: {
        const QDate d = parsirajDatum(t);
        if (!d.isValid())
            return std::nullopt;
        return Value(d);
    }
    case AdoType::Currency:
    case AdoType::Numeric:
    case AdoType::Decimal: {
        auto m = kovra::Money::parse(t);
        if (!m)
            m = kovra::Money::parse(t, QLocale::c());
        if (!m)
            return std::nullopt;
        return Value(*m);
    }
    case AdoType::Single:
    case AdoType::Double: {
        bool ok = false;
        double d = QLocale().toDouble(t, &ok);
        // The C locale is tried only after the default one fails, so the order decides ambiguous
        // text: where the dot groups thousands, "1.250" is already read as 1250 and never reaches
        // this line.
        if (!ok)
            d = QLocale::c().toDouble(t, &ok);
        if (!ok)
            return std::nullopt;
        return Value(d);
    }
    case AdoType::SmallInt:
    case AdoType::Integer:
    case AdoType::TinyInt:
    case AdoType::UnsignedTinyInt:
    case AdoType::BigInt: {
        bool ok = false;
        // Whole numbers only: "160,5" fails here instead of being rounded.
        const qlonglong n = t.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return Value(n);
    }
    case AdoType::Boolean:
        // Text other than "0" or "false", in whatever letter case, counts as true.
        return Value(t != QLatin1String("0") && t.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0);
    default:
        return Value(t);
    }
}

QString porukaFormatDatuma()
{
    // In the form the boxes show a date (the boxes also take '/' and '-').
    return QStringLiteral("Pogrešan datum. Unesite datum u formatu dd.MM.gggg, sa tačkom između dana, mjeseca i "
                          "godine (na primjer 15.12.2026).");
}

std::optional<MesecIsplate> drugiMesecIsplate(const kovra::Value &datumIsplate, const QString &uGodini,
                                              const QString &uMesecu)
{
    if (datumIsplate.isNullOrEmpty())
        return std::nullopt;
    const QDate d = datumIsplate.toDate();
    if (!d.isValid())
        return std::nullopt;
    // Compared as numbers, so "1" and "01" are the same month. Empty text becomes 0, which matches
    // no month, so the date's own month is returned.
    if (uGodini.trimmed().toInt() == d.year() && uMesecu.trimmed().toInt() == d.month())
        return std::nullopt;
    return MesecIsplate{QString::number(d.year()), d.toString(QStringLiteral("MM"))};
}

MesecIsplate mesecIsplateNovog(const QDate &datum, bool poDatumu, const QString &godina, const QString &mesec)
{
    // The date must be valid on this path: nothing checks it, and an invalid QDate gives year "0"
    // and an empty month.
    if (poDatumu)
        return MesecIsplate{QString::number(datum.year()), datum.toString(QStringLiteral("MM"))};
    return MesecIsplate{godina, mesec};
}

} // namespace kovra::mainwin
