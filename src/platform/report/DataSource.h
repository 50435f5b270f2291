#pragma once
// What a report reads its rows from: a table of values by row and column.
// A recordset adapts to it (RecordsetSource.h); tests and table documents use
// the in-memory form.

#include "platform/types/Value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace kovra::report {

class DataSource {
public:
    virtual ~DataSource() = default;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual kovra::Value value(int row, int column) const = 0;
    // The ADO type code of a column when known (0 otherwise).
    virtual int columnType(int column) const { Q_UNUSED(column); return 0; }
    // Case-insensitive lookup; -1 when there is no such column.
    int columnIndex(const QString &name) const;
    QStringList columnNames() const;

private:
    mutable QHash<QString, int> m_index;   // lower-case name -> column, built on first lookup
    mutable bool m_indexed = false;
};

using DataSourcePtr = std::shared_ptr<const DataSource>;

// Rows held in memory.
class MemoryDataSource : public DataSource {
public:
    explicit MemoryDataSource(const QStringList &columns, const QList<int> &types = {});
    void addRow(const QList<kovra::Value> &row);   // short rows are padded with Null
    int rowCount() const override { return int(m_rows.size()); }
    int columnCount() const override { return int(m_columns.size()); }
    QString columnName(int column) const override { return m_columns.value(column); }
    kovra::Value value(int row, int column) const override;
    int columnType(int column) const override { return m_types.value(column); }

private:
    QStringList m_columns;
    QList<int> m_types;
    QList<QList<kovra::Value>> m_rows;
};

// A view of another source through a list of its rows (filtered and/or reordered).
class RowSubset : public DataSource {
public:
    RowSubset(DataSourcePtr base, QList<int> rows) : m_base(std::move(base)), m_rows(std::move(rows)) {}
    int rowCount() const override { return int(m_rows.size()); }
    int columnCount() const override { return m_base->columnCount(); }
    QString columnName(int column) const override { return m_base->columnName(column); }
    kovra::Value value(int row, int column) const override { return m_base->value(m_rows.at(row), column); }
    int columnType(int column) const override { return m_base->columnType(column); }

private:
    DataSourcePtr m_base;
    QList<int> m_rows;
};

} // namespace kovra::report
