#pragma once
// One row of a table model shown as a list: a line per source column, with
// the column's name ("Polje") and the row's value in it ("Vrednost"). Edits
// of a value go to the source model's cell, so a recordset model saves the
// cell at once by its own rules. For forms that hold a single row of many
// columns.

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStringList>

namespace kovra::datagrid {

class RowAsListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RowAsListModel(QObject *parent = nullptr);
    // The source and the row of it shown (not owned).
    void setSource(QAbstractItemModel *source, int row = 0);
    QAbstractItemModel *source() const { return m_source; }
    // Captions shown for source columns in place of their names (by name,
    // compared without case); the value's column keeps its header.
    void setCaptions(const QHash<QString, QString> &captions);

    static constexpr int FieldColumn = 0, ValueColumn = 1;
    // Headers the grid binds to.
    static QString fieldHeader() { return QStringLiteral("Polje"); }
    static QString valueHeader() { return QStringLiteral("Vrednost"); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QModelIndex izvor(int red) const;
    QPointer<QAbstractItemModel> m_source;
    int m_row = 0;
    QHash<QString, QString> m_captions;
};

} // namespace kovra::datagrid
