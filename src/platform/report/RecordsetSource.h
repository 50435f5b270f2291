#pragma once
// A recordset as the rows of a report, and the opening of a report's own
// record source (a table or a SELECT with named parameters bound by value).

#include "DataSource.h"
#include "Definition.h"
#include "platform/db/Recordset.h"

#include <QHash>

namespace kovra::report {

// The recordset's visible rows (its filter and sort applied), read live.
class RecordsetDataSource : public DataSource {
public:
    explicit RecordsetDataSource(kovra::db::RecordsetPtr rs) : m_rs(std::move(rs)) {}
    int rowCount() const override;
    int columnCount() const override;
    QString columnName(int column) const override;
    kovra::Value value(int row, int column) const override;
    int columnType(int column) const override;
    kovra::db::RecordsetPtr recordset() const { return m_rs; }

private:
    kovra::db::RecordsetPtr m_rs;
};

// Opens `spec` on `conn`: the placeholders take the values of `params` by
// name (case ignored; a missing one is Null). A `filter` in the recordset
// criteria form narrows the rows afterwards. Throws ReportError
// (BadConnection without an open connection, BadRecordSource when the
// statement or the filter fails).
kovra::db::RecordsetPtr openRecordSource(const DataSpec &spec, kovra::db::Connection *conn,
                                         const QHash<QString, kovra::Value> &params, const QString &filter = {});

} // namespace kovra::report
