#pragma once
// The model the grid's splits show: one column per grid column (bound ones
// read from the source model column of their data field, unbound ones from
// the grid's provider), values formatted by the column's number format and
// value list, and the new-row line at the end when adding is allowed.
// Internal to the data grid.

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

namespace kovra::datagrid {

class DataGrid;

class DataGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // setData with this role stores the value as given (value lists, check boxes).
    static constexpr int RawValueRole = Qt::UserRole + 100;

    explicit DataGridModel(DataGrid *grid);
    void setSource(QAbstractItemModel *source);
    QAbstractItemModel *source() const { return m_source; }
    void setMapping(const QVector<int> &sourceColumns);
    int sourceColumn(int column) const { return column >= 0 && column < m_map.size() ? m_map[column] : -1; }
    int dataRows() const;
    bool isNewRow(int row) const;
    void setShowNewRow(bool on);
    // A reset of the whole model; they nest, the outermost pair resets once.
    // Meanwhile no change is told apart: the reset's end tells all.
    void beginColumnsChange() { if (m_changing++ == 0) beginResetModel(); }
    void endColumnsChange() { if (m_changing > 0 && --m_changing == 0) endResetModel(); }
    void refreshAll();

    QVariant rawValue(int row, int column) const;
    QString displayText(int row, int column) const;
    // The source cell's declared kind (RecordsetModel::NumberKind), Plain when unknown.
    int numberKind(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    bool storeValue(int row, int column, const QVariant &value, bool raw);

    DataGrid *m_grid;
    QPointer<QAbstractItemModel> m_source;
    QVector<int> m_map;
    bool m_showNewRow = false;
    int m_changing = 0;
    QList<QMetaObject::Connection> m_conns;
};

} // namespace kovra::datagrid
