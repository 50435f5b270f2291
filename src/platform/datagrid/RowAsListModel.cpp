/*
 * Presents a single source row turned on its side, so that source column n becomes line n of a
 * two-column table. Reads, edits and flags of the value column pass through izvor to the source
 * cell, and no values are kept here. Source signals travel the other way, translated into changes
 * of this model. The shared state is the source pointer, the fixed row number and the captions,
 * and replacing any of them resets the model.
 */
#include "RowAsListModel.h"

namespace kovra::datagrid {

RowAsListModel::RowAsListModel(QObject *parent) : QAbstractTableModel(parent) {}

void RowAsListModel::setSource(QAbstractItemModel *source, int row)
{
    beginResetModel();
    // The old source's links must go first, or its signals would still reach this model after the
    // switch.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    m_row = row;
    if (m_source) {
        connect(m_source, &QAbstractItemModel::modelReset, this, [this] {
            beginResetModel();
            endResetModel();
        });
        connect(m_source, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &a, const QModelIndex &b) {
            if (a.row() <= m_row && m_row <= b.row())
                Q_EMIT dataChanged(index(a.column(), ValueColumn), index(b.column(), ValueColumn));
        });
        // The row number stays fixed, so an insertion or removal above it brings another record
        // under it; all values are therefore read again.
        connect(m_source, &QAbstractItemModel::rowsInserted, this, [this] {
            beginResetModel();
            endResetModel();
        });
        connect(m_source, &QAbstractItemModel::rowsRemoved, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }
    endResetModel();
}

void RowAsListModel::setCaptions(const QHash<QString, QString> &captions)
{
    beginResetModel();
    m_captions.clear();
    // Keys are stored in lower case because data() looks them up that way.
    for (auto it = captions.begin(); it != captions.end(); ++it)
        m_captions.insert(it.key().toLower(), it.value());
    endResetModel();
}

QModelIndex RowAsListModel::izvor(int red) const
{
    // A row past the source's end gives an invalid index: the lines remain, with empty values and
    // no flags.
    if (!m_source || m_row >= m_source->rowCount())
        return {};
    return m_source->index(m_row, red);
}

int RowAsListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_source)
        return 0;
    return m_source->columnCount();
}

int RowAsListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant RowAsListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_source || index.row() >= rowCount())
        return {};
    if (index.column() == FieldColumn) {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        const QString ime = m_source->headerData(index.row(), Qt::Horizontal).toString();
        // A column without a caption falls back to its source name in the original case.
        return m_captions.value(ime.toLower(), ime);
    }
    const QModelIndex i = izvor(index.row());
    return i.isValid() ? m_source->data(i, role) : QVariant();
}

bool RowAsListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != ValueColumn || !m_source)
        return false;
    const QModelIndex i = izvor(index.row());
    if (!i.isValid() || !m_source->setData(i, value, role))
        return false;
    // Sent only after the source accepted the value, so views refresh even if the source emits
    // nothing itself.
    Q_EMIT dataChanged(index, index);
    return true;
}

QVariant RowAsListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole)
        return section == FieldColumn ? fieldHeader() : valueHeader();
    return QAbstractTableModel::headerData(section, o, role);
}

Qt::ItemFlags RowAsListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == FieldColumn)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The source decides whether a value can be edited; the name column above never can.
    const QModelIndex i = izvor(index.row());
    return i.isValid() ? m_source->flags(i) : Qt::NoItemFlags;
}

} // namespace kovra::datagrid
