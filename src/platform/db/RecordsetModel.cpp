/*
 * Adapts a Recordset to Qt's item views without copying its cells: counts, values, names and flags
 * are read from the recordset on each call. The recordset's signals become the model's own
 * begin/end notifications, so views follow changes however they were made. Edits run the other
 * way: setData converts the input to a Value and hands it to the recordset, and dataChanged is
 * sent only when the recordset reports rowChanged. The number kind of each column is worked out on
 * demand and cached until the next reset.
 */
#include "RecordsetModel.h"

#include "Command.h"
#include "RecordsetPrivate.h"
#include "Schema.h"

namespace kovra::db {

RecordsetModel::RecordsetModel(QObject *parent) : QAbstractTableModel(parent) {}

void RecordsetModel::setRecordset(RecordsetPtr rs)
{
    beginResetModel();
    // The size check in numberKind cannot tell two sets with equally many fields apart, so the
    // kinds must be dropped here: going from one five-field set to another would otherwise keep
    // the old kinds.
    m_kinds.clear();
    // Without this, the previous recordset, if someone else still holds it, would go on announcing
    // its rows through this model.
    if (m_rs)
        disconnect(m_rs.get(), nullptr, this, nullptr);
    m_rs = std::move(rs);
    if (m_rs) {
        Recordset *r = m_rs.get();
        // The recordset has to send these signals in pairs, one before and one after the change,
        // because rowCount reads the live count and Qt expects it to change only between begin and
        // end.
        connect(r, &Recordset::rowsetAboutToReset, this, [this] { beginResetModel(); });
        connect(r, &Recordset::rowsetReset, this, [this] {
            m_kinds.clear();   // a set opened again may have other fields
            endResetModel();
        });
        connect(r, &Recordset::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
        connect(r, &Recordset::rowInserted, this, [this](int) { endInsertRows(); });
        connect(r, &Recordset::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
        connect(r, &Recordset::rowRemoved, this, [this](int) { endRemoveRows(); });
        connect(r, &Recordset::rowChanged, this, [this](int row) {
            // A row outside the visible range, or a set without fields, would give invalid
            // indexes, so such a report is dropped.
            if (row >= 0 && row < rowCount() && columnCount() > 0)
                Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
    }
    endResetModel();
}

int RecordsetModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children. A closed recordset counts
    // as empty, which also makes the range checks in data and setData refuse every index.
    if (parent.isValid() || !m_rs || !m_rs->isOpen())
        return 0;
    return m_rs->recordCount();
}

int RecordsetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_rs || !m_rs->isOpen())
        return 0;
    return m_rs->fieldCount();
}

namespace {

QVariant displayOf(const kovra::Value &v, int type)
{
    using K = kovra::Value::Kind;
    switch (v.kind()) {
    case K::Empty:
    case K::Null:
        return {};
    case K::Money:
        // Currency fields show two decimals; a Money value in a field of another type shows four.
        return v.toMoney().formatLocale(type == AdoType::Currency ? 2 : 4, true);
    case K::Date: {
        const QDateTime dt = v.toDateTime();
        // A time of exactly midnight is taken as a date without a time, so only the date is shown.
        if (dt.time() == QTime(0, 0))
            return dt.date();
        return dt;
    }
    case K::Bool:
        return v.toBool();
    default:
        return v.toVariant();
    }
}

// Differs from displayOf for money: a Currency cell shows two decimals but opens for editing with
// four, so the editor does not start from a shortened amount.
QVariant editOf(const kovra::Value &v)
{
    using K = kovra::Value::Kind;
    if (v.kind() == K::Money)
        return v.toMoney().formatLocale(4, false);   // exact, in the user's decimal form
    if (v.kind() == K::Date) {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
    }
    return v.toVariant();
}

} // namespace

QVariant RecordsetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_rs || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const kovra::Value v = m_rs->valueAt(index.row(), index.column());
    const int type = m_rs->fieldInfo(index.column()).type;
    switch (role) {
    case Qt::DisplayRole:
        // The check box from CheckStateRole stands for the value, so no text is drawn beside it.
        if (type == AdoType::Boolean)
            return {};
        return displayOf(v, type);
    case Qt::EditRole:
        return editOf(v);
    case Qt::CheckStateRole:
        if (type == AdoType::Boolean)
            return v.toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (isNumberType(type) && type != AdoType::Boolean)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case ValueRole:
        return QVariant::fromValue(v);
    case BookmarkRole:
        return QVariant::fromValue(m_rs->bookmarkAt(index.row()));
    case NumberKindRole:
        return numberKind(index.column());
    default:
        return {};
    }
}

bool RecordsetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !m_rs || index.row() >= rowCount() || index.column() >= columnCount())
        return false;
    const FieldInfo &f = m_rs->fieldInfo(index.column());
    kovra::Value v;
    try {
        if (role == ValueRole) {
            v = value.value<kovra::Value>();
        } else if (role == Qt::CheckStateRole && f.type == AdoType::Boolean) {
            v = kovra::Value(value.toInt() == Qt::Checked);
        } else if (role == Qt::EditRole) {
            // Blank text clears a field that is not text: "  " typed into a number becomes Null,
            // while in a text field it is kept as typed.
            if (!value.isValid() || value.isNull()
                || (value.metaType().id() == QMetaType::QString && value.toString().trimmed().isEmpty()
                    && !isTextType(f.type)))
                v = kovra::Value::null();
            else if (value.metaType().id() == QMetaType::QString && f.type == AdoType::Currency) {
                const auto m = kovra::Money::parse(value.toString());
                if (!m) {
                    // Unreadable input is refused before it reaches the recordset. It sets
                    // lastError only; errorOccurred is emitted for errors thrown in the conversion
                    // or the save.
                    m_lastError = QStringLiteral("\"%1\" nije iznos").arg(value.toString());
                    return false;
                }
                v = kovra::Value(*m);
            } else
                v = kovra::Value::fromVariant(value);
        } else {
            return false;
        }
        m_rs->setValueAt(index.row(), index.column(), v);
    } catch (const kovra::Error &e) {
        m_lastError = e.description();
        Q_EMIT errorOccurred(e.description());
        return false;
    }
    m_lastError.clear();
    return true;
}

// Looks first in the cache, then for the field's base column in the schema, then, for numeric
// fields without one, for the first table having a column of that name. Callers must have checked
// that a recordset is set and the column is in range.
int RecordsetModel::numberKind(int column) const
{
    if (m_kinds.size() != m_rs->fieldCount()) {
        // -1 marks a kind not worked out yet; it lies below every NumberKind, so the k >= 0 test
        // tells the two apart.
        m_kinds.fill(-1, m_rs->fieldCount());
    }
    int &k = m_kinds[column];
    if (k >= 0)
        return k;
    const FieldInfo &f = m_rs->fieldInfo(column);
    const SchemaRegistry &reg = SchemaRegistry::global();
    const ColumnDef *cd = nullptr;
    if (!f.baseTable.isEmpty())
        if (const TableDef *t = reg.table(f.baseTable))
            cd = t->column(f.baseColumn.isEmpty() ? f.name : f.baseColumn);
    // A computed column named as a table's column (a sum, a copy from a
    // joined table) holds what that column holds.
    if (!cd && isNumberType(f.type) && f.type != AdoType::Boolean)
        for (const TableDef *t : reg.tables())
            if ((cd = t->column(f.name)))
                break;
    // A column found in the schema settles the kind, so a Currency field declared there as some
    // other type stays Plain. Currency by itself means Amount only when no column was found.
    k = Plain;
    if (cd) {
        switch (cd->type) {
        case ColType::Money: k = Amount; break;
        case ColType::Rate: k = Rate; break;
        case ColType::Hours: k = Hours; break;
        default: break;
        }
    } else if (f.type == AdoType::Currency) {
        k = Amount;
    }
    return k;
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role == NumberKindRole && o == Qt::Horizontal && m_rs && section >= 0 && section < columnCount())
        return numberKind(section);
    if (role != Qt::DisplayRole || !m_rs)
        return QAbstractTableModel::headerData(section, o, role);
    if (o == Qt::Horizontal) {
        if (section < 0 || section >= columnCount())
            return {};
        return m_rs->fieldInfo(section).name;
    }
    return section + 1;
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !m_rs)
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const FieldInfo &f = m_rs->fieldInfo(index.column());
    // A read-only lock bars every edit. A field's own readOnly mark counts only while the set has
    // an active connection, so a disconnected set lets such fields be changed.
    const bool editable = m_rs->lockType() != LockType::ReadOnly && !(f.readOnly && m_rs->activeConnection());
    // Boolean fields are toggled through CheckStateRole and get no text editor, matching the
    // branches in setData.
    if (editable)
        fl |= f.type == AdoType::Boolean ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return fl;
}

} // namespace kovra::db
