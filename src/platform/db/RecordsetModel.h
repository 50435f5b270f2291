#pragma once
// A table model over a Recordset, for every grid. Rows are the recordset's
// visible rows in its current order; columns its fields. Edits go through the
// recordset (setValueAt), so its events and write rules apply.

#include "Recordset.h"
#include <QAbstractTableModel>

namespace kovra::db {

class RecordsetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordsetModel(QObject *parent = nullptr);
    void setRecordset(RecordsetPtr rs);
    RecordsetPtr recordset() const { return m_rs; }

    // Role carrying the raw kovra::Value of a cell.
    static constexpr int ValueRole = Qt::UserRole + 1;
    // Role carrying the row's Bookmark (on any column).
    static constexpr int BookmarkRole = Qt::UserRole + 2;
    // Role of a cell and of the horizontal header: what a numeric column holds as its table
    // declares it (a NumberKind), so every grid shows amounts, hours and
    // rates each in one format whatever format a window gave the column.
    static constexpr int NumberKindRole = Qt::UserRole + 3;
    enum NumberKind { Plain = 0, Amount = 1, Rate = 2, Hours = 3 };

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Why the last setData was refused (bad value, a failed save), or empty.
    QString lastError() const { return m_lastError; }

Q_SIGNALS:
    // A save through setData failed; the cell keeps its previous value.
    void errorOccurred(const QString &message);

private:
    int numberKind(int column) const;

    RecordsetPtr m_rs;
    mutable QVector<int> m_kinds;   // per field, worked out on first use after a reset
    QString m_lastError;
};

} // namespace kovra::db
