#include "PgRows.h"

#include "Binding.h"
#include "Command.h"

#include <QSqlResult>
#include <charconv>
#include <cstdlib>
#include <libpq-fe.h>

namespace kovra::db::pgrows {

namespace {

// The server's type numbers (pg_type.oid) of the columns read here.
constexpr Oid BoolOid = 16, Int2Oid = 21, Int4Oid = 23, Float4Oid = 700, Float8Oid = 701, NumericOid = 1700;

bool isAmountType(int t)
{
    return t == AdoType::Currency || t == AdoType::Decimal || t == AdoType::Numeric || t == AdoType::VarNumeric;
}

const PGresult *resultOf(const QSqlQuery &q)
{
    const QVariant h = q.result()->handle();
    // The driver declares the pointer under libpq's struct name.
    if (!h.isValid() || (qstrcmp(h.typeName(), "pg_result*") != 0 && qstrcmp(h.typeName(), "PGresult*") != 0))
        return nullptr;
    return *static_cast<const PGresult *const *>(h.constData());
}

} // namespace

RowReader::RowReader(const Connection &conn, const QSqlQuery &q, const QList<FieldInfo> &fields)
{
    if (conn.kind() != Kind::Server || !q.isActive() || !q.isSelect() || q.isForwardOnly() || !q.result())
        return;
    const PGresult *res = resultOf(q);
    if (!res || PQresultStatus(res) != PGRES_TUPLES_OK || PQnfields(res) != fields.size())
        return;
    // Numbers only when the driver reads them exactly: amounts come as their text then.
    const bool exact = q.numericalPrecisionPolicy() == QSql::HighPrecision;
    m_routes.resize(size_t(fields.size()), Route::Qt);
    for (int i = 0; i < fields.size(); ++i) {
        if (PQfformat(res, i) != 0)
            continue;   // not text
        switch (PQftype(res, i)) {
        case NumericOid:
            if (exact && isAmountType(fields.at(i).type))
                m_routes[size_t(i)] = Route::Amount;
            break;
        case Int2Oid:
        case Int4Oid:
            m_routes[size_t(i)] = Route::Whole;
            break;
        case BoolOid:
            m_routes[size_t(i)] = Route::Flag;
            break;
        case Float4Oid:
        case Float8Oid:
            m_routes[size_t(i)] = Route::Real;
            break;
        default:
            break;
        }
    }
    m_fields = &fields;
    m_result = res;
}

bool RowReader::value(int row, int column, kovra::Value *out) const
{
    const Route r = m_routes[size_t(column)];
    if (r == Route::Qt)
        return false;
    const auto *res = static_cast<const PGresult *>(m_result);
    if (row < 0 || row >= PQntuples(res))
        return false;
    if (PQgetisnull(res, row, column)) {
        *out = kovra::Value::null();
        return true;
    }
    const char *text = PQgetvalue(res, row, column);
    switch (r) {
    case Route::Amount: {
        qint64 raw = 0;
        if (!plainAmount(text, PQgetlength(res, row, column), &raw))
            return false;
        *out = kovra::Value(kovra::Money::fromRaw(raw));
        return true;
    }
    case Route::Whole:
        // As the driver reads a 16- or 32-bit whole number.
        *out = binding::fromSql(QVariant(int(std::atoi(text))), m_fields->at(column), Kind::Server);
        return true;
    case Route::Flag:
        *out = binding::fromSql(QVariant(text[0] == 't'), m_fields->at(column), Kind::Server);
        return true;
    case Route::Real: {
        // The nearest double, as the driver's own parse gives it (both round
        // correctly); NaN and infinities are left to the driver.
        const char *end = text + PQgetlength(res, row, column);
        double d = 0;
        const auto [at, err] = std::from_chars(text, end, d);
        if (err != std::errc() || at != end || text == end || !(*text == '-' || (*text >= '0' && *text <= '9')))
            return false;
        *out = binding::fromSql(QVariant(d), m_fields->at(column), Kind::Server);
        return true;
    }
    case Route::Qt:
        break;
    }
    return false;
}

bool RowReader::plainAmount(const char *text, int length, qint64 *raw)
{
    const char *p = text;
    const char *end = text + length;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    qint64 whole = 0;
    int wholeDigits = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (++wholeDigits > 14)
            return false;   // near the money's range: the exact route decides
        whole = whole * 10 + (*p - '0');
    }
    if (wholeDigits == 0)
        return false;
    qint64 fraction = 0;
    int decimals = 0;
    if (p < end && *p == '.') {
        ++p;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            if (++decimals > 4)
                return false;   // rounding: the exact route decides
            fraction = fraction * 10 + (*p - '0');
        }
        if (decimals == 0)
            return false;
    }
    if (p != end)
        return false;
    static constexpr qint64 scale[] = {10000, 1000, 100, 10, 1};
    const qint64 v = whole * 10000 + fraction * scale[decimals];
    *raw = negative ? -v : v;
    return true;
}

} // namespace kovra::db::pgrows
