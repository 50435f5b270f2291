/*
 * Presents a recordset as report rows and opens a report's record source through a read-only
 * query. A null or closed recordset counts as zero rows and columns; the other accessors do not
 * check, so callers stay within those counts.
 */
#include "RecordsetSource.h"
#include "ReportError.h"

#include "platform/db/ReadOnlyAccess.h"
#include "platform/types/Error.h"

namespace kovra::report {

int RecordsetDataSource::rowCount() const { return m_rs && m_rs->isOpen() ? m_rs->recordCount() : 0; }
int RecordsetDataSource::columnCount() const { return m_rs && m_rs->isOpen() ? m_rs->fieldCount() : 0; }
QString RecordsetDataSource::columnName(int column) const { return m_rs->fieldInfo(column).name; }
kovra::Value RecordsetDataSource::value(int row, int column) const { return m_rs->valueAt(row, column); }
int RecordsetDataSource::columnType(int column) const { return m_rs->fieldInfo(column).type; }

kovra::db::RecordsetPtr openRecordSource(const DataSpec &spec, kovra::db::Connection *conn,
                                         const QHash<QString, kovra::Value> &params, const QString &filter)
{
    if (!conn || !conn->isOpen())
        throw ReportError(ReportErr::BadConnection, QStringLiteral("Veza sa bazom podataka nije otvorena"));
    kovra::db::Params bound;
    // Values are bound in the order of sqlParams. The lookup lowers only the name, so keys in
    // params must be lower case: "FromDate" finds "fromdate".
    for (const QString &name : spec.sqlParams)
        bound.append(params.value(name.toLower(), kovra::Value::null()));
    try {
        // The text check of the definition is not enough on its own: the engine
        // refuses any write a record source might hide.
        kovra::db::RecordsetPtr rs = kovra::db::queryReadOnly(*conn, spec.statement(), bound);
        // The filter is set inside the try, so a bad one is reported as BadRecordSource, just like
        // a failing statement.
        if (!filter.trimmed().isEmpty())
            rs->setFilter(filter);
        return rs;
    } catch (const kovra::Error &e) {
        throw ReportError(ReportErr::BadRecordSource, e.description());
    } catch (const std::exception &e) {
        throw ReportError(ReportErr::BadRecordSource, QString::fromUtf8(e.what()));
    }
}

} // namespace kovra::report
