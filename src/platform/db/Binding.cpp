/*
 * Converts between the program's Value and the QVariant of Qt Sql, in both directions. Going out,
 * toBound chooses the form by engine and bindAll applies it to a parameter list. Coming back,
 * fromSql goes by the declared field type, and by the driver's own type only when the declared one
 * is unknown to it. A number outside the range of its type is kept as another number or as text
 * instead of being dropped. Dates leave as wall-clock text, and parseDateText reads both forms
 * written here.
 */
#include "Binding.h"

#include "Command.h"
#include "RecordsetPrivate.h"

#include <QLocale>
#include <QSqlField>
#include <QTimeZone>

namespace kovra::db::binding {

namespace {

QString isoDateTime(const QDateTime &dt)
{
    // The C locale keeps the digits independent of the user's settings. Fractions of a second are
    // dropped.
    return QLocale::c().toString(dt, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<kovra::Money> toMoney(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // An empty result means the amount does not fit; fromSql then keeps the value as a plain
        // number.
        try {
            return kovra::Money::fromDouble(v.toDouble());
        } catch (...) {
            return std::nullopt;
        }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        try {
            return kovra::Money::fromUnits(v.toLongLong());
        } catch (...) {
            return std::nullopt;
        }
    case QMetaType::Bool:
        return kovra::Money::fromUnits(v.toBool() ? 1 : 0);
    default:
        try {
            return kovra::Money::parse(v.toString().trimmed(), QLocale::c());
        } catch (const kovra::MoneyOverflow &) {
            return std::nullopt;
        }
    }
}

kovra::Value numberFromText(const QString &s)
{
    bool ok = false;
    // Whole numbers are tried first because a double would round long ones: 9007199254740993 keeps
    // its last digit only as an integer. "12.5" becomes a double, and what is no number stays
    // text.
    const qlonglong i = s.toLongLong(&ok);
    if (ok)
        return kovra::Value(i);
    const double d = s.toDouble(&ok);
    if (ok)
        return kovra::Value(d);
    return kovra::Value(s);
}

} // namespace

QString sqliteDateText(const QDateTime &dt)
{
    // The comparison includes milliseconds, so half a second past midnight is written with a time
    // part, as 00:00:00.
    if (dt.time() == QTime(0, 0))
        return QLocale::c().toString(dt.date(), QStringLiteral("yyyy-MM-dd"));
    return isoDateTime(dt);
}

QDateTime parseDateText(const QString &text)
{
    QString s = text.trimmed();
    if (s.size() < 10)
        return {};
    if (s.size() == 10) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    // The text is longer than 10 characters here, so position 10 exists. It separates date and
    // time, and the ISO parser is given a 'T' there.
    if (s.at(10) == QLatin1Char(' '))
        s[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    // "2024-11-28T10:00:00Z" is read as UTC and becomes 10:00 local time: the zone is dropped and
    // the clock reading is not shifted.
    if (dt.isValid() && dt.timeSpec() != Qt::LocalTime)
        dt = QDateTime(dt.date(), dt.time());   // stored texts are local wall-clock times
    return dt;
}

QVariant toBound(const kovra::Value &v, Kind k)
{
    using VK = kovra::Value::Kind;
    switch (v.kind()) {
    // Both bind as an invalid QVariant, which Qt Sql sends as NULL.
    case VK::Empty:
    case VK::Null:
        return QVariant();
    case VK::Bool:
        return QVariant(qlonglong(v.toBool() ? 1 : 0));
    case VK::Int:
        return QVariant(qlonglong(v.toInt()));
    case VK::Double:
        return QVariant(v.toDouble());
    case VK::Money:
        // Only the embedded engine gets a double; ODBC takes the decimal text as the server does.
        if (k == Kind::Embedded)
            return QVariant(v.toMoney().toDouble());
        // Exact decimal text: the server reads it straight into numeric.
        return QVariant(v.toMoney().toPlainString());
    case VK::Text:
        return QVariant(v.toString());
    case VK::Date: {
        // An invalid date is bound as NULL. Midnight on 28 November 2024 goes out as "2024-11-28"
        // on the embedded engine and as "2024-11-28 00:00:00" on the others.
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return QVariant();
        // Plain wall-clock text on every engine: the PostgreSQL driver would
        // otherwise shift a QDateTime through UTC.
        return QVariant(k == Kind::Embedded ? sqliteDateText(dt) : isoDateTime(dt));
    }
    }
    return QVariant();
}

void bindAll(QSqlQuery &q, const Params &params, Kind k)
{
    // addBindValue fills the placeholders by position, so the query must be prepared already and
    // the list must follow their order.
    for (const kovra::Value &p : params)
        q.addBindValue(toBound(p, k));
}

kovra::Value fromSql(const QVariant &v, const FieldInfo &f, Kind k)
{
    // Tested before the field type, so a NULL column is not turned into 0, false or empty text by
    // the conversions below.
    if (!v.isValid() || v.isNull())
        return kovra::Value::null();
    const int t = f.type;
    if (t == AdoType::Currency) {
        if (auto m = toMoney(v))
            return kovra::Value(*m);
        // Beyond the currency's range it stays the number it is.
        return numberFromText(v.toString().trimmed());
    }
    if (t == AdoType::Decimal || t == AdoType::Numeric || t == AdoType::VarNumeric) {
        // Exact when it fits four decimals (the server's numeric(19,4) comes as text).
        if (v.metaType().id() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            const int dot = int(s.indexOf(QLatin1Char('.')));
            // Counts the digits after the point: "12.3456" has 7 - 2 - 1 = 4 and becomes money,
            // "0.12345" has 5 and becomes a double. Text without a point passes as whole.
            if (dot < 0 || s.size() - dot - 1 <= 4) {
                // Beyond the currency's range it stays the number it is.
                try {
                    if (auto m = kovra::Money::parse(s, QLocale::c()))
                        return kovra::Value(*m);
                } catch (const kovra::MoneyOverflow &) {
                }
            }
            return numberFromText(s);
        }
        return kovra::Value(v.toDouble());
    }
    if (t == AdoType::Boolean) {
        if (v.metaType().id() == QMetaType::QString) {
            const QString s = v.toString().trimmed().toLower();
            if (s == QLatin1String("true") || s == QLatin1String("t"))
                return kovra::Value(true);
            if (s == QLatin1String("false") || s == QLatin1String("f"))
                return kovra::Value(false);
            // Other text counts as a number: "1" is true, "0" is false, and text that is no number
            // converts to 0 and so gives false.
            return kovra::Value(s.toDouble() != 0.0);
        }
        return kovra::Value(v.toDouble() != 0.0);
    }
    if (isWholeType(t)) {
        if (v.metaType().id() == QMetaType::QString)
            return numberFromText(v.toString().trimmed());
        if (v.metaType().id() == QMetaType::Double) {
            const double d = v.toDouble();
            // A fraction, a number beyond the whole numbers or none at all
            // stays the number it is (it is never cast where it cannot be).
            const bool cijeli = d >= -9223372036854775808.0 && d < 9223372036854775808.0;
            // The range is tested first, so the cast runs only where it is defined; NaN fails both
            // comparisons. 2.5 differs from its cast 2 and stays a double, while 3.0 goes on to
            // become the whole number 3.
            if (!cijeli || d != double(qlonglong(d)))
                return kovra::Value(d);
        }
        return kovra::Value(v.toLongLong());
    }
    if (t == AdoType::Single || t == AdoType::Double)
        return kovra::Value(v.toDouble());
    if (t == AdoType::Date || t == AdoType::DBDate || t == AdoType::DBTimeStamp || t == AdoType::DBTime) {
        if (v.metaType().id() == QMetaType::QDateTime) {
            QDateTime dt = v.toDateTime();
            // As in parseDateText, the clock reading is kept and the zone dropped.
            if (dt.timeSpec() != Qt::LocalTime)
                dt = QDateTime(dt.date(), dt.time());
            return kovra::Value(dt);
        }
        if (v.metaType().id() == QMetaType::QDate)
            return kovra::Value(v.toDate());
        const QDateTime dt = parseDateText(v.toString());
        // Text that cannot be read as a date is handed back as text, not as null.
        if (dt.isValid())
            return kovra::Value(dt);
        return kovra::Value(v.toString());
    }
    if (t == AdoType::Char || t == AdoType::WChar || t == AdoType::VarChar || t == AdoType::VarWChar
        || t == AdoType::LongVarChar || t == AdoType::LongVarWChar)
        return kovra::Value(v.toString());
    // Unknown type: as the driver gives it.
    switch (v.metaType().id()) {
    case QMetaType::Bool: return kovra::Value(v.toBool());
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::UInt:
    case QMetaType::UShort:
        return kovra::Value(v.toLongLong());
    case QMetaType::Double: case QMetaType::Float: return kovra::Value(v.toDouble());
    case QMetaType::QDateTime: {
        // Goes through the date branch above under a known type, so the zone is treated the same
        // way. That branch returns at once for a QDateTime, so the call goes one level deep.
        FieldInfo f2;
        f2.type = AdoType::Date;
        return fromSql(v, f2, k);
    }
    case QMetaType::QDate: return kovra::Value(v.toDate());
    default: return kovra::Value(v.toString());
    }
}

} // namespace kovra::db::binding
