#pragma once
// The data grid every window shows its tables in: columns with caption, data
// field, visibility, number format, width, font, alignment, wrap, value list
// or check box; splits that scroll together vertically (frozen name columns
// on the left, the rest on the right); a footer line per column; the filter
// bar with a text per column; record selectors and selected rows; the
// new-row line; and the events the windows and the grid wrapper use.
//
// The grid shows any table model (the Recordset model in the program, with
// its ValueRole and BookmarkRole); a column is bound to the model column whose
// horizontal header text equals its data field, compared without case.
// Columns without a data field are unbound: their values come from the
// unbound-value provider (computed columns).

#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;
class QItemSelectionModel;
class QTableView;
class QLineEdit;
class QModelIndex;
class QHBoxLayout;

namespace kovra::datagrid {

class DataGrid;
class DataGridModel;
class SplitView;

// One entry of a column's value list: the stored value and the text shown.
struct ValueItem {
    QVariant value;
    QString display;
};

class DataGridColumn {
public:
    int index() const { return m_index; }

    QString caption() const { return m_caption; }
    void setCaption(const QString &c);
    // Name of the model column shown; empty for an unbound (computed) column.
    QString dataField() const { return m_dataField; }
    void setDataField(const QString &f);
    bool isVisible() const { return m_visible; }
    void setVisible(bool v);
    // "0.00", "#,##0.00", "Fixed", ... (see NumberFormat.h); empty: plain text.
    QString numberFormat() const { return m_numberFormat; }
    void setNumberFormat(const QString &f);
    // Width in pixels.
    int width() const { return m_width; }
    void setWidth(int px);
    bool hasFont() const { return m_hasFont; }
    QFont font() const;                    // the grid's font unless set
    void setFont(const QFont &f);
    // Qt alignment flags; 0 means general (numbers right, everything else left).
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment a);
    bool wrapText() const { return m_wrap; }
    void setWrapText(bool w);
    QList<ValueItem> valueItems() const { return m_valueItems; }
    void setValueItems(const QList<ValueItem> &items);
    bool isCheckBox() const { return m_checkBox; }
    void setCheckBox(bool c);
    bool isLocked() const { return m_locked; }
    void setLocked(bool l);
    // What the user typed into the column's cell of the filter bar.
    QString filterText() const { return m_filterText; }
    void setFilterText(const QString &t);
    QString footerText() const { return m_footerText; }
    void setFooterText(const QString &t);

private:
    friend class DataGrid;
    explicit DataGridColumn(DataGrid *g) : m_grid(g) {}
    void changed(bool layout);

    DataGrid *m_grid;
    int m_index = 0;
    QString m_caption, m_dataField, m_numberFormat, m_filterText, m_footerText;
    bool m_visible = true;
    int m_width = 90;
    bool m_hasFont = false;
    QFont m_font;
    Qt::Alignment m_alignment;
    bool m_wrap = false;
    QList<ValueItem> m_valueItems;
    bool m_checkBox = false;
    bool m_locked = false;
    // The caption as last measured in the header's font (DataGrid::Private
    // keeps which): its longest word's width and the lines it wraps onto
    // at m_measuredRoom pixels; a layout measures only what changed.
    QString m_measuredCaption;
    int m_wordWidth = -1, m_measuredRoom = -1, m_captionLines = 1;
};

// A vertical pane of the grid. Each split shows its own list of columns;
// all splits share the rows, the current row and the selection, and scroll
// together vertically.
struct DataGridSplit {
    QString caption;
    QList<int> columns;        // grid column indexes, in display order
    bool locked = false;       // no cell of the split can be edited
    bool allowFocus = true;    // false: the cursor never lands in this split
    int sizeInColumns = 0;     // width fitted to this many columns; 0 stretches
};

class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    // ---- data
    void setModel(QAbstractItemModel *source);   // not owned; nullptr unbinds
    QAbstractItemModel *model() const;            // the source model
    // Model the splits show: one column per grid column, one row per source
    // row (plus the new-row line when adding is allowed).
    QAbstractItemModel *gridModel() const;
    using UnboundValueProvider = std::function<QVariant(int row, int column)>;
    void setUnboundValueProvider(UnboundValueProvider p);

    // ---- columns
    int columnCount() const;
    DataGridColumn *column(int index) const;
    DataGridColumn *columnByField(const QString &field) const;    // case-insensitive
    DataGridColumn *columnByCaption(const QString &caption) const;
    DataGridColumn *addColumn(const QString &caption, const QString &dataField);
    void clearColumns();
    // Column and split changes between these two (columns added, widths,
    // visibility, head lines, record selectors, splits) are laid out once,
    // at the end, instead of once per change: a window setting up its dozens
    // of columns lays its headers out once. They nest; until the outermost
    // end the splits show the columns as they were before the first begin.
    void beginColumnChanges();
    void endColumnChanges();
    // Keep the present columns when the model changes (columns made
    // automatically from a model are otherwise made anew for the next one).
    void holdFields();
    // Source model column of a grid column, -1 when unbound or not found.
    int sourceColumn(int gridColumn) const;

    // ---- splits
    void setSplits(const QList<DataGridSplit> &splits);
    QList<DataGridSplit> splits() const;
    int splitCount() const;
    QTableView *splitView(int split) const;

    // ---- appearance and behaviour
    QString caption() const;
    void setCaption(const QString &c);
    bool allowAddNew() const;
    void setAllowAddNew(bool b);
    bool allowUpdate() const;
    void setAllowUpdate(bool b);
    bool allowDelete() const;
    void setAllowDelete(bool b);
    bool recordSelectors() const;
    void setRecordSelectors(bool b);
    bool columnFooters() const;
    void setColumnFooters(bool b);
    bool filterBar() const;
    void setFilterBar(bool b);
    int headLines() const;
    void setHeadLines(int lines);
    int rowHeight() const;
    void setRowHeight(int px);
    // Ask before deleting rows with the Del key (the grid's own question).
    bool confirmDelete() const;
    void setConfirmDelete(bool b);

    // ---- position and selection (rows are grid rows: the source's visible rows)
    int rowCount() const;                 // data rows, without the new-row line
    int currentRow() const;               // -1 when none
    void setCurrentRow(int row);
    int currentColumn() const;            // grid column index, -1 when none
    void setCurrentColumn(int column);    // does not move the keyboard focus
    void moveFirst();
    void moveLast();
    QList<int> selectedRows() const;      // ascending
    void selectRows(const QList<int> &rows);
    void clearSelectedRows();
    // The model's BookmarkRole of a row (the row number when the model has none).
    QVariant bookmarkAt(int row) const;
    int rowOfBookmark(const QVariant &bookmark) const;
    QVariantList selectedBookmarks() const;
    QVariant bookmark() const;            // of the current row
    void setBookmark(const QVariant &bookmark);

    // ---- cells
    QVariant cellValue(int row, int column) const;   // raw value (EditRole / unbound provider)
    QString cellText(int row, int column) const;     // as shown
    void refresh();                                  // repaint, re-reading unbound values
    bool isEditing() const;
    // Puts the current cell into editing (true) or commits the edit (false).
    void setEditActive(bool active);
    // Deletes the selected rows, or the current row, as the Del key does
    // (before-delete event, the grid's question when confirmDelete is set).
    bool deleteRows();

    // How rows are deleted and added (a recordset-bound grid deletes and adds
    // through its recordset); by default the model's removeRows/insertRows.
    using RowDeleter = std::function<bool(const QList<int> &rowsDescending)>;
    using RowInserter = std::function<bool()>;
    void setRowDeleter(RowDeleter f);
    void setRowInserter(RowInserter f);

    // Hands `message` back through postEvent once the present event is done.
    void postMessage(int message);

    // The grid as an HTML table: the visible columns of every split, in
    // order, with their captions and the rows as shown. Every text escaped.
    // Written to a temporary file and moved into place.
    bool exportToHtml(const QString &path, QString *error = nullptr) const;
    // The columns that exports walk: for each split, its visible columns.
    QList<int> exportColumns() const;

    // The grid's own messages (data error, delete question). Tests and
    // embedding windows may replace it; it returns true for Yes/OK.
    enum class MessageKind { Question, DataError };
    using MessageHandler = std::function<bool(QWidget *parent, MessageKind kind, const QString &text)>;
    void setMessageHandler(MessageHandler h);
    // What grids made from now on ask with, so a program shows its own
    // boxes (its language, its buttons) without setting every grid.
    static void setDefaultMessageHandler(MessageHandler h);

    // As wide as the visible columns of every split (with their record
    // selectors, frames and scroll bar), as high as the caption lines and a
    // few rows: a window laid out around the grid opens showing its columns.
    QSize sizeHint() const override;

    // Used by the splits' filter editors (tests may type into them).
    QLineEdit *filterEditor(int column, int split = -1) const;

    // Numbers in data errors.
    static constexpr int ErrTypeMismatch = 6156;
    static constexpr int ErrUpdateFailed = 6160;
    // A refused edit: dataError, then the grid's own message unless a
    // handler answered 0. Also for what a binding refuses on the grid's behalf.
    void reportDataError(int code, const QString &description);

Q_SIGNALS:
    void filterChange(int column);
    void postEvent(int message);
    // response: 1 lets the grid show its own message, 0 suppresses it.
    void dataError(int code, const QString &description, int *response);
    void beforeDelete(bool *cancel);
    void afterDelete();
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &globalPos);
    void afterColumnUpdate(int column);
    void headClick(int column);
    void keyDown(int key, Qt::KeyboardModifiers modifiers, bool *handled);
    void currentRowChanged(int row);
    void currentColumnChanged(int column);
    void gridFocusIn();

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;
    void showEvent(QShowEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    friend class DataGridColumn;
    friend class DataGridModel;
    friend class SplitView;
    friend class FilterHeader;
    void columnChanged(DataGridColumn *c, bool layout);
    QVariant unboundValue(int row, int column) const;
    bool insertRow();
    void rebuildSplits();
    void applyColumnLayout();
    void fitSplitWidths();
    void autoColumns();
    void remapColumns();
    void onFilterEdited(int column, const QString &text);
    void syncFilterEditors(int column);
    void updateFooters();
    bool ask(MessageKind kind, const QString &text);
    void onCurrentChanged(const QModelIndex &cur, const QModelIndex &prev);
    SplitView *focusSplit() const;

    struct Private;
    std::unique_ptr<Private> d;
};

// Column changes laid out once, when the scope ends (exceptions included).
class DataGridColumnChanges {
public:
    explicit DataGridColumnChanges(DataGrid *g) : m_grid(g) { m_grid->beginColumnChanges(); }
    ~DataGridColumnChanges() { m_grid->endColumnChanges(); }
    DataGridColumnChanges(const DataGridColumnChanges &) = delete;
    DataGridColumnChanges &operator=(const DataGridColumnChanges &) = delete;

private:
    DataGrid *m_grid;
};

} // namespace kovra::datagrid
