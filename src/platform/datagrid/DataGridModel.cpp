/*
 * Adapts any source table model to the grid's own columns, keeping the source's row numbers and
 * adding an optional new-row line after the last one. Reads enter at data() and go through
 * displayText() or rawValue() to the source cell, or to the grid's unbound-value provider. Edits
 * enter at setData(), which checks flags() and hands over to storeValue(); that parses the text,
 * adds a row when needed, writes to the source and reports refusals through the grid. Changes in
 * the source come back as signals wired up in setSource(), and m_changing holds row and data
 * signals back while a larger change is under way.
 */
#include "DataGridModel.h"
#include "DataGrid.h"
#include "NumberFormat.h"

#include "platform/db/RecordsetModel.h"
#include "platform/types/Value.h"

#include <QBrush>
#include <QPalette>
#include <exception>

namespace kovra::datagrid {

// The grid is also the QObject parent and deletes the model with itself, so m_grid is used without
// null checks.
DataGridModel::DataGridModel(DataGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}

void DataGridModel::setSource(QAbstractItemModel *source)
{
    // Opened before the pointer moves: dataRows() reads m_source live, so the row count can jump
    // as soon as m_source is assigned.
    beginColumnsChange();
    for (const auto &c : std::as_const(m_conns))
        disconnect(c);
    m_conns.clear();
    m_source = source;
    if (source) {
        auto *s = source;
        m_conns << connect(s, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginColumnsChange(); });
        m_conns << connect(s, &QAbstractItemModel::modelReset, this, [this] { endColumnsChange(); });
        // A layout change is handled like a reset, through the same pair of calls, and is not
        // passed on as a layout change.
        m_conns << connect(s, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { beginColumnsChange(); });
        m_conns << connect(s, &QAbstractItemModel::layoutChanged, this, [this] { endColumnsChange(); });
        // Only top-level rows count; rows under a valid parent are ignored. Numbers pass through
        // unchanged because the new-row line sits after all source rows: with five rows an append
        // arrives as 5 to 5 and the line moves from 5 to 6. The begin call has to come from the
        // "about to" signal, while rowCount() still gives the old number.
        m_conns << connect(s, &QAbstractItemModel::rowsAboutToBeInserted, this,
                           [this](const QModelIndex &p, int a, int b) { if (!p.isValid() && !m_changing) beginInsertRows({}, a, b); });
        m_conns << connect(s, &QAbstractItemModel::rowsInserted, this,
                           [this](const QModelIndex &p) { if (!p.isValid() && !m_changing) endInsertRows(); });
        m_conns << connect(s, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                           [this](const QModelIndex &p, int a, int b) { if (!p.isValid() && !m_changing) beginRemoveRows({}, a, b); });
        m_conns << connect(s, &QAbstractItemModel::rowsRemoved, this,
                           [this](const QModelIndex &p) { if (!p.isValid() && !m_changing) endRemoveRows(); });
        // Widened to the full row, since unbound columns may be computed from the changed field
        // and several grid columns can show the same one. No roles are passed, which tells views
        // that everything about the cells may have changed.
        m_conns << connect(s, &QAbstractItemModel::dataChanged, this,
                           [this](const QModelIndex &tl, const QModelIndex &br) {
                               if (!m_changing && columnCount() > 0 && tl.isValid() && br.isValid())
                                   Q_EMIT dataChanged(index(tl.row(), 0), index(br.row(), columnCount() - 1));
                           });
        // A change of the source's columns changes which grid column shows what.
        auto remap = [this] { m_grid->remapColumns(); };
        m_conns << connect(s, &QAbstractItemModel::columnsInserted, this, remap);
        m_conns << connect(s, &QAbstractItemModel::columnsRemoved, this, remap);
        m_conns << connect(s, &QAbstractItemModel::columnsMoved, this, remap);
        // Columns are bound by horizontal header text, so a renamed header can change the binding;
        // vertical headers have no part in it.
        m_conns << connect(s, &QAbstractItemModel::headerDataChanged, this,
                           [this, remap](Qt::Orientation o) { if (o == Qt::Horizontal) remap(); });
        // The source may be destroyed before the grid. Unbinding announces the loss, so views do
        // not hold on to rows that dataRows() now counts as 0.
        m_conns << connect(s, &QObject::destroyed, this, [this] { setSource(nullptr); });
    }
    endColumnsChange();
}

// Replaces which source column feeds each grid column. The number of columns comes from the grid
// and not from this list, so only contents and captions are announced as changed.
void DataGridModel::setMapping(const QVector<int> &sourceColumns)
{
    m_map = sourceColumns;
    refreshAll();
}

void DataGridModel::setShowNewRow(bool on)
{
    if (on == m_showNewRow)
        return;
    // Inside a larger change only the flag is kept; separate row signals would nest in the change
    // already announced.
    if (m_changing) {
        m_showNewRow = on;
        return;
    }
    // The line's row number equals the count of data rows: with five of them it is row 5 and
    // rowCount() goes from 5 to 6. The flag flips between begin and end because rowCount() depends
    // on it.
    const int n = dataRows();
    if (on) {
        beginInsertRows({}, n, n);
        m_showNewRow = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, n, n);
        m_showNewRow = false;
        endRemoveRows();
    }
}

// Makes views read every cell and caption again without a reset, so the current row and the
// selection survive.
void DataGridModel::refreshAll()
{
    if (m_changing)
        return;
    // With no rows the last index would be row -1, so cells are skipped and only the captions are
    // announced.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    if (columnCount() > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int DataGridModel::dataRows() const
{
    return m_source ? m_source->rowCount() : 0;
}

// Without a source dataRows() is 0, so the new-row line, if shown, is row 0.
bool DataGridModel::isNewRow(int row) const
{
    return m_showNewRow && row == dataRows();
}

int DataGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return dataRows() + (m_showNewRow ? 1 : 0);
}

int DataGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_grid->columnCount();
}

// The typed value behind a cell, before any formatting. Rows out of range, the new-row line among
// them, give an invalid QVariant.
QVariant DataGridModel::rawValue(int row, int column) const
{
    if (row < 0 || row >= dataRows() || column < 0 || column >= columnCount())
        return {};
    const DataGridColumn *col = m_grid->column(column);
    // Tested ahead of the source column: an unbound column has none and would otherwise come out
    // empty.
    if (col->dataField().isEmpty()) {
        return m_grid->unboundValue(row, column);
    }
    const int sc = sourceColumn(column);
    if (sc < 0 || !m_source)
        return {};
    const QModelIndex si = m_source->index(row, sc);
    // A recordset model hands its typed value: amounts come as numbers
    // (exact to four decimals), not as the edit text.
    const QVariant typed = m_source->data(si, kovra::db::RecordsetModel::ValueRole);
    // Another kind of model may use the same role number for something else or not at all; unless
    // the type is Value, the cell's EditRole is read below.
    if (typed.metaType() == QMetaType::fromType<kovra::Value>()) {
        const kovra::Value v = typed.value<kovra::Value>();
        using K = kovra::Value::Kind;
        switch (v.kind()) {
        case K::Empty:
        case K::Null:
            return {};
        case K::Bool:
            return v.toBool();
        case K::Int:
            return QVariant(qlonglong(v.toInt()));
        case K::Double:
            return v.toDouble();
        case K::Money:
            return v.toMoney().toDouble();
        case K::Date: {
            // A time of exactly midnight counts as no time: 00:00 gives a plain date, while 14:30
            // keeps date and time.
            const QDateTime dt = v.toDateTime();
            return dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
        }
        case K::Text:
            return v.toString();
        }
    }
    return m_source->data(si, Qt::EditRole);
}

// Gives Plain for an unbound column or a model that does not answer the role, which leaves the
// form to the column's own number format.
int DataGridModel::numberKind(int row, int column) const
{
    const int sc = sourceColumn(column);
    if (sc < 0 || !m_source)
        return db::RecordsetModel::Plain;
    // Asked of the cell: a list of one row's fields (a form's boxes as a
    // list) holds a different kind in each of its rows.
    const QVariant k = m_source->data(m_source->index(row, sc), db::RecordsetModel::NumberKindRole);
    return k.isValid() ? k.toInt() : int(db::RecordsetModel::Plain);
}

// Tries the rules in order and the first that applies wins: value list, check box, yes/no, the
// declared kind of number, the column's format, the plain form, and last the source's own text.
QString DataGridModel::displayText(int row, int column) const
{
    const DataGridColumn *col = m_grid->column(column);
    const QVariant v = rawValue(row, column);
    if (!col->valueItems().isEmpty()) {
        for (const ValueItem &it : col->valueItems()) {
            // Numbers match by amount whatever their types, so an integer 2 finds an entry stored
            // as 2.0. A value that is not in the list falls through to the rules below.
            if (it.value == v || (isNumericVariant(v) && isNumericVariant(it.value) && v.toDouble() == it.value.toDouble()))
                return it.display;
        }
    }
    if (col->isCheckBox())
        return {};
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? tr("Da") : tr("Ne");
    if (isNumericVariant(v)) {
        // What the table declares the column to hold decides its form, so
        // an amount reads alike in every grid.
        const NumberPattern declared = parseNumberPattern(col->numberFormat());
        switch (numberKind(row, column)) {
        case db::RecordsetModel::Amount:
        case db::RecordsetModel::Hours:
            // A column format finer than two decimals beats the declared form: with three decimals
            // the break leaves the switch and the column's format is applied further down. With
            // one decimal, or no valid format, an amount still gets two.
            if (declared.valid && declared.decimals > 2)
                break;
            return formatNumber(v.toDouble(), QStringLiteral("#,##0.00"));
        case db::RecordsetModel::Rate:
            if (declared.valid && declared.decimals > 2)
                break;
            return formatRate(v.toDouble());
        default:
            break;
        }
    }
    // A format that is not recognised as a number format is passed over, not treated as an error.
    if (!col->numberFormat().isEmpty() && isNumberFormat(col->numberFormat()))
        return formatValue(v, col->numberFormat());
    if (isNumericVariant(v) || v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return formatValue(v, QString());
    if (col->dataField().isEmpty() || !m_source)
        return v.toString();
    // Texts as the source shows them.
    const int sc = sourceColumn(column);
    const QVariant shown = m_source->data(m_source->index(row, sc), Qt::DisplayRole);
    return shown.isValid() ? shown.toString() : v.toString();
}

QVariant DataGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row(), column = index.column();
    const DataGridColumn *col = m_grid->column(column);
    if (!col)
        return {};
    // Answered before anything touches the source, which has no row behind this line.
    if (isNewRow(row)) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return QString();
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return displayText(row, column);
    case Qt::EditRole: {
        const QVariant v = rawValue(row, column);
        if (!col->valueItems().isEmpty())
            return v;
        // The text an editor starts from; storeValue() reads it back with parseUserNumber(), so
        // the two must agree on the decimal sign.
        if (isNumericVariant(v))
            return formatValue(v, QString());   // plain form in the user's decimal sign
        return v;
    }
    case Qt::CheckStateRole:
        if (col->isCheckBox()) {
            const QVariant v = rawValue(row, column);
            // Any number other than zero is checked, so -1 counts as on; an empty value is
            // unchecked.
            const bool on = isNumericVariant(v) ? v.toDouble() != 0 : v.toBool();
            return on ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    case Qt::TextAlignmentRole: {
        if (col->alignment() != Qt::Alignment())
            return QVariant::fromValue(col->alignment() | Qt::AlignVCenter);
        const QVariant v = rawValue(row, column);
        // A column with a value list shows texts even when it stores numbers, so it stays on the
        // left.
        if ((isNumericVariant(v) && col->valueItems().isEmpty()) || v.typeId() == QMetaType::QDate
            || v.typeId() == QMetaType::QDateTime)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    case Qt::FontRole:
        if (col->hasFont())
            return col->font();
        return {};
    case Qt::ToolTipRole:
        return {};
    default:
        // Custom roles go to the source cell. A column without one asks the row's first cell
        // instead, so roles that describe the whole row work from every column. Standard roles not
        // handled above, such as BackgroundRole, get an empty answer and are not looked up in the
        // source.
        if (role >= Qt::UserRole && m_source && !col->dataField().isEmpty()) {
            const int sc = sourceColumn(column);
            if (sc >= 0)
                return m_source->data(m_source->index(row, sc), role);
        }
        if (role >= Qt::UserRole && m_source && m_source->columnCount() > 0)
            return m_source->data(m_source->index(row, 0), role);
        return {};
    }
}

// Raw values are written as they are; typed text is first turned into a number where the cell
// calls for one. Refusals are reported through the grid, except for an unbound column or a missing
// source, which just return false.
bool DataGridModel::storeValue(int row, int column, const QVariant &value, bool raw)
{
    const DataGridColumn *col = m_grid->column(column);
    const int sc = sourceColumn(column);
    if (!m_source || sc < 0)
        return false;
    QVariant v = value;
    if (!raw) {
        const QString text = value.toString();
        const QVariant current = row < dataRows() ? rawValue(row, column) : QVariant();
        // An empty cell or the new-row line has no value to judge by, so there only the column's
        // number format makes the input numeric; otherwise the text goes to the source as typed.
        const bool numeric = isNumericVariant(current) || isNumberFormat(col->numberFormat());
        if (numeric) {
            // Clearing a numeric cell stores an empty value, not 0.
            if (text.trimmed().isEmpty()) {
                v = QVariant();
            } else {
                double d = 0;
                if (!parseUserNumber(text, &d)) {
                    m_grid->reportDataError(DataGrid::ErrTypeMismatch,
                                            tr("Vrednost \"%1\" nije broj.").arg(text));
                    return false;
                }
                v = d;
            }
        } else {
            v = text;
        }
    }
    // Comes after the parsing, so a mistyped number does not leave an added row behind. The write
    // below reuses the row number, which relies on the new row being appended: with five rows the
    // line is row 5, and so is the sixth data row.
    if (isNewRow(row)) {
        if (!m_grid->insertRow()) {
            m_grid->reportDataError(DataGrid::ErrUpdateFailed, tr("Nov red se ne može dodati u ovu tabelu."));
            return false;
        }
    }
    try {
        if (!m_source->setData(m_source->index(row, sc), v, Qt::EditRole)) {
            // A recordset model says why (a refused value, a failed write).
            QString why;
            if (auto *rm = qobject_cast<kovra::db::RecordsetModel *>(m_source.data()))
                why = rm->lastError();
            m_grid->reportDataError(DataGrid::ErrUpdateFailed, why.isEmpty() ? tr("Vrednost nije upisana.") : why);
            return false;
        }
    } catch (const std::exception &e) {
        // Errors of the data layer (a refused value, a failed write) must not
        // unwind through the view's event handling.
        m_grid->reportDataError(DataGrid::ErrUpdateFailed, QString::fromUtf8(e.what()));
        return false;
    }
    // Sent only once the source has accepted the value. No dataChanged is emitted here; the
    // repaint relies on the source's own signal, forwarded by setSource().
    Q_EMIT m_grid->afterColumnUpdate(column);
    return true;
}

bool DataGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid())
        return false;
    // Applies to calls from code as well as from editors, so locked and unbound columns refuse
    // both.
    if (!(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    if (role == Qt::CheckStateRole) {
        // Everything but Checked, PartiallyChecked included, is stored as false.
        const bool on = value.toInt() == Qt::Checked;
        return storeValue(index.row(), index.column(), QVariant(on), true);
    }
    if (role == RawValueRole)
        return storeValue(index.row(), index.column(), value, true);
    if (role == Qt::EditRole)
        return storeValue(index.row(), index.column(), value, false);
    return false;
}

// Cells stay enabled and selectable even when they cannot be edited. The lock looked at here is
// the column's; a split's lock plays no part.
Qt::ItemFlags DataGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const DataGridColumn *col = m_grid->column(index.column());
    if (!col || col->dataField().isEmpty() || col->isLocked() || sourceColumn(index.column()) < 0)
        return f;
    const bool newRow = isNewRow(index.row());
    // The new-row line obeys allowAddNew and the other rows allowUpdate, so a grid can take new
    // rows while its existing ones stay read-only. A check-box column is checkable instead of
    // editable, so it opens no text editor.
    if ((newRow && m_grid->allowAddNew()) || (!newRow && m_grid->allowUpdate())) {
        if (col->isCheckBox())
            f |= Qt::ItemIsUserCheckable;
        else
            f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant DataGridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal) {
        const DataGridColumn *col = m_grid->column(section);
        if (!col)
            return {};
        if (role == Qt::DisplayRole)
            return col->caption();
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignCenter);
        return {};
    }
    // Record selectors: the current row's marker, the new-row line's star.
    if (role == Qt::DisplayRole) {
        if (isNewRow(section))
            return QStringLiteral("*");
        // Worked out at each request, so after the current row moves the marker is right only once
        // the view asks again for both the old and the new row.
        return section == m_grid->currentRow() ? QStringLiteral("\u25B8") : QString();
    }
    return {};
}

} // namespace kovra::datagrid
