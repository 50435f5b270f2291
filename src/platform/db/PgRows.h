#pragma once
// The values of a buffered result Qt's PostgreSQL driver has just run, read
// from the driver's own libpq result. Through Qt every amount (numeric, read
// exactly) becomes a text, then a variant, then a parsed decimal: three
// allocations and a locale-aware parse per value, most of the time it takes
// to open a run's 8,800 lines of 120-odd columns. Here a plain amount as the
// server writes it ("-1234.5600") becomes the money value directly, and
// whole numbers, flags and floating-point numbers become the variant Qt's
// driver would make, without a text; anything else (texts, dates, unusual
// numbers) is left to Qt, so every value is the one the driver's route gives.

#include "Connection.h"
#include "Recordset.h"
#include "platform/types/Value.h"

#include <QSqlQuery>
#include <vector>

namespace kovra::db::pgrows {

class RowReader {
public:
    // Invalid unless `q` is an active, buffered result of Qt's PostgreSQL
    // driver whose columns match `fields`: the caller then reads through Qt.
    RowReader(const Connection &conn, const QSqlQuery &q, const QList<FieldInfo> &fields);
    bool valid() const { return m_result != nullptr; }
    // Column `column` of row `row` (the row the query stands on, `q.at()`)
    // into `out`, as binding::fromSql would make it from the driver's value.
    // False when this reader leaves the column to Qt.
    bool value(int row, int column, kovra::Value *out) const;

    // An amount in the server's plain text form (optional minus, digits, at
    // most four decimals) as ten-thousandths; false for any other form.
    static bool plainAmount(const char *text, int length, qint64 *raw);

private:
    enum class Route : unsigned char { Qt, Amount, Whole, Flag, Real };
    const void *m_result = nullptr;
    std::vector<Route> m_routes;
    const QList<FieldInfo> *m_fields = nullptr;
};

} // namespace kovra::db::pgrows
