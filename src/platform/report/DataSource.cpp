/*
 * Finds a report source's columns by name and keeps in-memory rows the same width as the column
 * list, which is what lets value() index them directly.
 */
#include "DataSource.h"

namespace kovra::report {

int DataSource::columnIndex(const QString &name) const
{
    // Built once, so column names must not change after the first lookup.
    if (!m_indexed) {
        m_index.clear();
        for (int c = columnCount() - 1; c >= 0; --c)   // the first of equal names wins
            m_index.insert(columnName(c).toLower(), c);
        m_indexed = true;
    }
    return m_index.value(name.toLower(), -1);
}

QStringList DataSource::columnNames() const
{
    QStringList names;
    for (int c = 0; c < columnCount(); ++c)
        names << columnName(c);
    return names;
}

MemoryDataSource::MemoryDataSource(const QStringList &columns, const QList<int> &types)
    : m_columns(columns), m_types(types)
{
}

void MemoryDataSource::addRow(const QList<kovra::Value> &row)
{
    // Extra values are cut; with two columns, a row of three keeps its first two.
    QList<kovra::Value> r = row.mid(0, m_columns.size());
    while (r.size() < m_columns.size())
        r.append(kovra::Value::null());
    m_rows.append(std::move(r));
}

kovra::Value MemoryDataSource::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return kovra::Value::null();
    return m_rows.at(row).at(column);
}

} // namespace kovra::report
