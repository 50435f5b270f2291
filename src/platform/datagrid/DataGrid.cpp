/*
 * Shows one source model as a table cut into side-by-side split views, which share a single
 * wrapping model and a single selection model, so the cursor and the marked rows are the same in
 * each split. Columns report their changes to the grid, which refreshes the cells, maps fields to
 * source columns again or lays the columns out. A new set of splits goes through rebuildSplits,
 * which makes the views anew and ends in applyColumnLayout. Between beginColumnChanges and
 * endColumnChanges the remapping, rebuilding and layout are only noted, then done once at the end.
 */
#include "DataGrid.h"
#include "DataGridModel.h"
#include "NumberFormat.h"
#include "SplitView.h"

#include "platform/db/RecordsetModel.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QPointer>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace kovra::datagrid {

// ---------------------------------------------------------------- column

void DataGridColumn::changed(bool layout)
{
    // Only a change of width or visibility asks for a new layout; the other setters that come here
    // just have the cells read and painted again.
    if (m_grid)
        m_grid->columnChanged(this, layout);
}

void DataGridColumn::setCaption(const QString &c) { m_caption = c; changed(false); }
// Another field name can mean another source column, so the mapping is looked up again by name.
void DataGridColumn::setDataField(const QString &f) { m_dataField = f; m_grid->remapColumns(); }
void DataGridColumn::setVisible(bool v) { if (m_visible != v) { m_visible = v; changed(true); } }
void DataGridColumn::setNumberFormat(const QString &f) { m_numberFormat = f; changed(false); }
// The width is a request: applyColumnLayout widens a column that is too narrow for the longest
// word of its caption and stores the wider value back. A width of 0 is left alone there.
void DataGridColumn::setWidth(int px) { if (m_width != px) { m_width = qMax(0, px); changed(true); } }
// A column without a font of its own follows the grid's, also after the grid's font changes.
QFont DataGridColumn::font() const { return m_hasFont ? m_font : m_grid->font(); }
void DataGridColumn::setFont(const QFont &f) { m_font = f; m_hasFont = true; changed(false); }
void DataGridColumn::setAlignment(Qt::Alignment a) { m_alignment = a; changed(false); }
void DataGridColumn::setWrapText(bool w) { m_wrap = w; changed(false); }
void DataGridColumn::setValueItems(const QList<ValueItem> &items) { m_valueItems = items; changed(false); }
void DataGridColumn::setCheckBox(bool c) { m_checkBox = c; changed(false); }
void DataGridColumn::setLocked(bool l) { m_locked = l; changed(false); }
void DataGridColumn::setFilterText(const QString &t)
{
    // Sets the text and copies it to the editors without itself emitting filterChange; for typed
    // text onFilterEdited does that.
    m_filterText = t;
    m_grid->syncFilterEditors(m_index);
}
void DataGridColumn::setFooterText(const QString &t)
{
    m_footerText = t;
    m_grid->updateFooters();
}

// ---------------------------------------------------------------- grid

struct DataGrid::Private {
    DataGridModel *model = nullptr;
    QItemSelectionModel *selection = nullptr;
    // A column's place here is its m_index and its column number in the grid model. Splits name
    // columns by the same number, so inserting or reordering here would upset them; columns are
    // appended or cleared as a whole.
    std::vector<std::unique_ptr<DataGridColumn>> columns;
    QList<DataGridSplit> splits;
    // views[s] shows splits[s]. The two lists can differ in length while column changes are
    // gathered, and rebuildSplits brings them together again.
    QList<SplitView *> views;
    QHBoxLayout *splitLayout = nullptr;
    QLabel *captionLabel = nullptr;
    UnboundValueProvider unbound;
    RowDeleter deleter;
    RowInserter inserter;
    MessageHandler messages;
    // Set while the columns are taken from the source model: setModel then makes them anew, and
    // the first addColumn throws them away.
    bool autoColumns = false;
    bool allowAddNew = false, allowUpdate = true, allowDelete = false;
    bool recordSelectors = true, footers = false, filterBar = false, confirmDelete = true;
    int headLines = 1;
    int rowHeight = 0;
    // Set while one view's width or scroll position is copied to the others, so that their own
    // signals do not start the copying again.
    bool syncingScroll = false;
    // Column changes being gathered (beginColumnChanges) and what their end
    // still has to do.
    int changes = 0;
    bool layoutPending = false, rebuildPending = false, remapPending = false;
    // The header's font and margin the columns' captions were measured with.
    QFont measuredFont;
    // No real margin is negative, so the first layout measures the captions.
    int measuredMargin = -1;
    // The cursor's column when the rows were last read again (the model
    // reset): the cursor comes back to it on its row.
    int keptColumn = -1;
};

namespace {
// Qt's own boxes until the program sets its handler.
DataGrid::MessageHandler &defaultMessageHandler()
{
    // A static inside the function exists by the time it is first asked for, whatever the order of
    // start-up, and the reference lets setDefaultMessageHandler replace it.
    static DataGrid::MessageHandler h = [](QWidget *parent, DataGrid::MessageKind kind, const QString &text) {
        if (kind == DataGrid::MessageKind::Question)
            return QMessageBox::question(parent, QApplication::applicationName(), text,
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   == QMessageBox::Yes;
        QMessageBox::warning(parent, QApplication::applicationName(), text);
        return true;
    };
    return h;
}
} // namespace

DataGrid::DataGrid(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>())
{
    d->model = new DataGridModel(this);
    d->selection = new QItemSelectionModel(d->model, this);
    connect(d->selection, &QItemSelectionModel::currentChanged, this, &DataGrid::onCurrentChanged);
    // The reset takes the cursor away, so its column is noted beforehand. With no cursor the older
    // value stays, so two resets in a row still bring back the column of the first.
    connect(d->model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (currentColumn() >= 0)
            d->keptColumn = currentColumn();
    });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    d->captionLabel = new QLabel(this);
    d->captionLabel->setAlignment(Qt::AlignCenter);
    d->captionLabel->setFrameShape(QFrame::Panel);
    d->captionLabel->setFrameShadow(QFrame::Raised);
    d->captionLabel->hide();
    outer->addWidget(d->captionLabel);
    d->splitLayout = new QHBoxLayout;
    d->splitLayout->setContentsMargins(0, 0, 0, 0);
    d->splitLayout->setSpacing(2);
    outer->addLayout(d->splitLayout, 1);
    d->rowHeight = fontMetrics().height() + 6;
    d->messages = defaultMessageHandler();
    // Even without columns this makes one split with one view, so the grid has a view before it
    // gets a model.
    rebuildSplits();
}

DataGrid::~DataGrid()
{
    // Views go first: they refer to the model and the columns.
    for (SplitView *v : std::as_const(d->views))
        delete v->container();
    d->views.clear();
}

// ---- data

void DataGrid::setModel(QAbstractItemModel *source)
{
    // An open editor is committed while the old source is still attached, so the typed value goes
    // to the row it was meant for.
    if (isEditing())
        setEditActive(false);
    d->model->setSource(source);
    // Columns follow the source when they are automatic or when there are none. Columns defined by
    // a window are kept and matched to the new source by field name. Without a source, automatic
    // columns stay as they were.
    if (d->autoColumns || d->columns.empty()) {
        if (source)
            autoColumns();
    } else {
        remapColumns();
    }
    applyColumnLayout();
}

QAbstractItemModel *DataGrid::model() const { return d->model->source(); }
QAbstractItemModel *DataGrid::gridModel() const { return d->model; }

void DataGrid::setUnboundValueProvider(UnboundValueProvider p)
{
    d->unbound = std::move(p);
    d->model->refreshAll();
}

QVariant DataGrid::unboundValue(int row, int column) const
{
    return d->unbound ? d->unbound(row, column) : QVariant();
}

void DataGrid::autoColumns()
{
    // Needs a source: setModel calls this only when it has one.
    QAbstractItemModel *src = d->model->source();
    d->model->beginColumnsChange();
    d->columns.clear();
    for (int i = 0; i < src->columnCount(); ++i) {
        auto c = std::unique_ptr<DataGridColumn>(new DataGridColumn(this));
        c->m_index = int(d->columns.size());
        const QString name = src->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        c->m_caption = name;
        c->m_dataField = name;
        d->columns.push_back(std::move(c));
    }
    d->autoColumns = true;
    QVector<int> map;
    for (int i = 0; i < src->columnCount(); ++i)
        map << i;
    // Grid column i reads source column i. The mapping is set before endColumnsChange, so that the
    // views learn of the new columns and their sources together.
    d->model->setMapping(map);
    d->model->endColumnsChange();
    // A split list made for other columns no longer fits.
    d->splits.clear();
    rebuildSplits();
}

void DataGrid::remapColumns()
{
    // While changes are gathered the mapping is only noted as due; looking every name up after
    // each added column would be repeated work.
    if (d->changes > 0) {
        d->remapPending = true;
        return;
    }
    QAbstractItemModel *src = d->model->source();
    QVector<int> map;
    map.reserve(int(d->columns.size()));
    // Names are compared in lower case and the first of equal names wins: with source columns
    // Broj, Iznos and iznos, the field IZNOS maps to 1. A column with no field, or with a name the
    // source lacks, maps to -1 and has no source column.
    QHash<QString, int> byName;
    if (src) {
        for (int i = 0; i < src->columnCount(); ++i) {
            const QString n = src->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().toLower();
            if (!byName.contains(n))
                byName.insert(n, i);
        }
    }
    for (const auto &c : d->columns)
        map << (c->m_dataField.isEmpty() ? -1 : byName.value(c->m_dataField.toLower(), -1));
    d->model->setMapping(map);
}

int DataGrid::sourceColumn(int gridColumn) const { return d->model->sourceColumn(gridColumn); }

// ---- columns

int DataGrid::columnCount() const { return int(d->columns.size()); }

DataGridColumn *DataGrid::column(int index) const
{
    return index >= 0 && index < int(d->columns.size()) ? d->columns[size_t(index)].get() : nullptr;
}

DataGridColumn *DataGrid::columnByField(const QString &field) const
{
    for (const auto &c : d->columns)
        if (c->m_dataField.compare(field, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

DataGridColumn *DataGrid::columnByCaption(const QString &caption) const
{
    for (const auto &c : d->columns)
        if (c->m_caption == caption)
            return c.get();
    return nullptr;
}

DataGridColumn *DataGrid::addColumn(const QString &caption, const QString &dataField)
{
    // Pointers to the automatic columns are dead after this. Their removal is a complete change of
    // its own, so the model does not see old and new columns mixed.
    if (d->autoColumns) {
        // The first column a window adds replaces the automatic layout.
        d->model->beginColumnsChange();
        d->columns.clear();
        d->autoColumns = false;
        d->splits.clear();
        d->model->endColumnsChange();
    }
    d->model->beginColumnsChange();
    auto c = std::unique_ptr<DataGridColumn>(new DataGridColumn(this));
    c->m_index = int(d->columns.size());
    c->m_caption = caption;
    c->m_dataField = dataField;
    DataGridColumn *raw = c.get();
    d->columns.push_back(std::move(c));
    d->model->endColumnsChange();
    remapColumns();
    // Splits that list their columns keep them; the default split shows all.
    if (d->splits.size() <= 1 && (d->splits.isEmpty() || d->splits.first().columns.size() == int(d->columns.size()) - 1)) {
        if (d->splits.isEmpty())
            d->splits.append(DataGridSplit{});
        // The default split is known by its size: it is the only one and lists as many columns as
        // the grid had before this one. With three columns and a split listing three, the fourth
        // is appended; a split listing two of the three was chosen by a window and stays so.
        d->splits.first().columns.append(raw->m_index);
    }
    // New views are made only when their number no longer fits the splits; otherwise a new layout
    // is enough and the views live on.
    if (d->views.size() != d->splits.size())
        rebuildSplits();
    else
        applyColumnLayout();
    return raw;
}

void DataGrid::clearColumns()
{
    // The remembered cursor column belongs to the old columns and would point at an unrelated one
    // in the next set.
    d->keptColumn = -1;
    d->model->beginColumnsChange();
    // The grid owns its columns: pointers got from column() or addColumn() must not be used after
    // this.
    d->columns.clear();
    d->autoColumns = false;
    d->model->endColumnsChange();
    d->splits.clear();
    rebuildSplits();
}

// Keeps the present columns for good: a later setModel matches them by name instead of making new
// ones, and addColumn adds to them instead of replacing them. A grid with no columns still gets
// automatic ones.
void DataGrid::holdFields() { d->autoColumns = false; }

// Calls nest and only the outermost pair acts. Every begin needs its end: until the count is back
// at 0, no mapping, rebuild or layout is carried out.
void DataGrid::beginColumnChanges()
{
    // The grid's model tells its splits of the changed columns once, when
    // they are all made: no split asks it about a column half made.
    if (d->changes++ == 0)
        d->model->beginColumnsChange();
}

void DataGrid::endColumnChanges()
{
    // An end without a begin is ignored. The count is already 0 past this line, so the calls below
    // do their work instead of noting it again.
    if (d->changes <= 0 || --d->changes > 0)
        return;
    // The mapping comes before the model announces its new columns, so that views asking for cells
    // at that moment get the right source columns.
    if (std::exchange(d->remapPending, false))
        remapColumns();
    d->model->endColumnsChange();
    // The layout flag is cleared in either case, because a rebuild ends in a layout of its own.
    const bool layout = std::exchange(d->layoutPending, false);
    if (std::exchange(d->rebuildPending, false) || d->views.size() != d->splits.size())
        rebuildSplits();
    else if (layout)
        applyColumnLayout();
}

void DataGrid::columnChanged(DataGridColumn *c, bool layout)
{
    if (layout) {
        applyColumnLayout();
    } else {
        d->model->refreshAll();
        for (SplitView *v : std::as_const(d->views))
            v->viewport()->update();
    }
    Q_UNUSED(c);
}

// ---- splits

void DataGrid::setSplits(const QList<DataGridSplit> &splits)
{
    // An empty list brings back the default split with all columns. Numbers that fit no column are
    // passed over when the splits are laid out.
    d->splits = splits;
    rebuildSplits();
}

QList<DataGridSplit> DataGrid::splits() const { return d->splits; }
int DataGrid::splitCount() const { return int(d->views.size()); }
QTableView *DataGrid::splitView(int split) const
{
    return split >= 0 && split < d->views.size() ? d->views[split] : nullptr;
}

void DataGrid::rebuildSplits()
{
    // The default split is filled in even while changes are gathered, so that columns added later
    // find a split to join.
    if (d->splits.isEmpty()) {
        DataGridSplit all;
        for (int i = 0; i < columnCount(); ++i)
            all.columns << i;
        d->splits << all;
    }
    if (d->changes > 0) {
        d->rebuildPending = true;
        return;
    }
    // The old views go away here, and with them their filter editors and an open cell editor, so
    // pointers from splitView() or filterEditor() do not outlive a rebuild.
    for (SplitView *v : std::as_const(d->views))
        delete v->container();
    d->views.clear();
    for (int s = 0; s < d->splits.size(); ++s) {
        auto *v = new SplitView(this, s, this);
        v->setModel(d->model);
        // The shared selection has to come after setModel, which gives a view a new selection
        // model of its own.
        v->setSelectionModel(d->selection);
        // A split sized in columns gets no stretch, since fitSplitWidths fixes its width; the
        // others share the remaining room.
        d->splitLayout->addWidget(v->container(), d->splits[s].sizeInColumns > 0 ? 0 : 1);
        d->views << v;
        connect(v->horizontalHeader(), &QHeaderView::sectionResized, this, [this, s](int logical, int, int newSize) {
            DataGridColumn *c = column(logical);
            // Hiding a column shrinks its section to nothing: that is no new width.
            if (!c || newSize <= 0 || d->syncingScroll || s >= d->views.size()
                || d->views[s]->isColumnHidden(logical))
                return;
            // The column holds one width for all splits, so a width dragged in one view is copied
            // to the others. When applyColumnLayout sets the widths, the column already has the
            // new size and nothing is copied.
            if (c->m_width != newSize) {
                c->m_width = newSize;
                d->syncingScroll = true;
                for (SplitView *o : std::as_const(d->views))
                    if (o->columnWidth(logical) != newSize)
                        o->setColumnWidth(logical, newSize);
                d->syncingScroll = false;
            }
        });
        // The splits show the same rows side by side, so scrolling one scrolls the others. The
        // flag stops their own valueChanged from coming back here.
        connect(v->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            if (d->syncingScroll)
                return;
            d->syncingScroll = true;
            for (SplitView *o : std::as_const(d->views))
                o->verticalScrollBar()->setValue(value);
            d->syncingScroll = false;
        });
    }
    applyColumnLayout();
}

void DataGrid::applyColumnLayout()
{
    // The work runs in a fixed order: captions are measured and columns widened, the header height
    // follows from the result, then each view takes widths, order and looks, and last the split
    // widths are summed. Each step uses figures the one before may have changed.
    if (d->changes > 0) {
        d->layoutPending = true;
        return;
    }
    const int n = columnCount();
    const bool anyCaption = std::any_of(d->splits.cbegin(), d->splits.cend(),
                                        [](const DataGridSplit &s) { return !s.caption.isEmpty(); });
    // A caption that wraps gets the lines it needs at its column's width:
    // the header grows rather than cutting a caption off.
    int lines = qMax(1, d->headLines);
    // Captions are measured in the font of the header that paints them; the grid's own font serves
    // only while there is no view.
    const QFont hfont = d->views.isEmpty() ? font() : d->views.first()->horizontalHeader()->font();
    const QFontMetrics hfm = d->views.isEmpty() ? fontMetrics() : d->views.first()->horizontalHeader()->fontMetrics();
    const int margin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin) + 2;
    // Another font (F11) or style: every caption is measured anew.
    if (!(hfont == d->measuredFont) || margin != d->measuredMargin) {
        d->measuredFont = hfont;
        d->measuredMargin = margin;
        for (int c = 0; c < n; ++c)
            column(c)->m_wordWidth = -1;
    }
    for (int c = 0; c < n; ++c) {
        DataGridColumn *col = column(c);
        // A column no wider than the margin has no room for text to wrap in, so it is neither
        // measured nor widened. This keeps a width of 0 possible.
        if (!col->m_visible || col->m_caption.isEmpty() || col->m_width <= margin)
            continue;
        if (col->m_wordWidth < 0 || col->m_measuredCaption != col->m_caption) {
            // A caption wraps between its words, never inside one: a column
            // narrower than its longest word would show the word's middle only.
            int rec = 0;
            for (const QString &w : col->m_caption.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                rec = qMax(rec, hfm.horizontalAdvance(w));
            col->m_measuredCaption = col->m_caption;
            col->m_wordWidth = rec;
            // Another caption can need another number of lines at the same width, so the line
            // count is made to be worked out again below.
            col->m_measuredRoom = -1;
        }
        // With a longest word of 60 pixels and a margin of 10, a width of 40 becomes 70. The new
        // width is kept in the column, so each split and the next layout use it.
        if (col->m_width < col->m_wordWidth + margin)
            col->m_width = col->m_wordWidth + margin;
        if (col->m_measuredRoom != col->m_width - margin) {
            col->m_measuredRoom = col->m_width - margin;
            const QRect b = hfm.boundingRect(QRect(0, 0, col->m_measuredRoom, 100000),
                                             int(Qt::AlignCenter | Qt::TextWordWrap), col->m_caption);
            // Rounds up to whole lines: a height of 31 with a line spacing of 15 gives (31 + 14) /
            // 15 = 3 lines.
            col->m_captionLines = (b.height() + hfm.lineSpacing() - 1) / hfm.lineSpacing();
        }
        lines = qMax(lines, col->m_captionLines);
    }
    // One height serves every split; with different header heights the rows of neighbouring splits
    // would not stand level.
    const int captionH = lines * qMax(fontMetrics().lineSpacing(), hfm.lineSpacing()) + 6;
    for (int s = 0; s < d->views.size(); ++s) {
        SplitView *v = d->views[s];
        const DataGridSplit &sp = d->splits[s];
        const bool last = s == d->views.size() - 1;
        QHeaderView *h = v->horizontalHeader();
        QSet<int> shown(sp.columns.cbegin(), sp.columns.cend());
        for (int c = 0; c < n; ++c) {
            // Each view holds every column of the grid model and hides those not its own, so a
            // column has the same logical number in every split. It shows only when the split
            // lists it and it is itself visible.
            v->setColumnHidden(c, !(shown.contains(c) && column(c)->m_visible));
            // Qt reports a hidden column as 0 wide, so its width is left alone; it gets the stored
            // width at the layout that shows it again.
            if (v->columnWidth(c) != column(c)->m_width && !v->isColumnHidden(c))
                v->setColumnWidth(c, column(c)->m_width);
        }
        // Display order of the split's columns.
        int pos = 0;
        // Sections are put in place from the left, each taken from its present place to the next
        // free one. For a split listing 2 and 0 out of three columns, 2 moves to the front, giving
        // 2, 0, 1, and 0 then already stands second.
        for (int c : sp.columns) {
            if (c < 0 || c >= n)
                continue;
            const int from = h->visualIndex(c);
            if (from != pos && from >= 0)
                h->moveSection(from, pos);
            ++pos;
        }
        v->filterHeader()->setCaptionHeight(captionH);
        v->filterHeader()->setFilterVisible(d->filterBar);
        v->verticalHeader()->setDefaultSectionSize(d->rowHeight);
        // The style's own minimum could keep low rows taller than asked. A row height of 8 gives a
        // minimum of 8, a height of 20 gives 12.
        v->verticalHeader()->setMinimumSectionSize(qMin(d->rowHeight, 12));
        // Record selectors stand only at the left edge of the whole grid, in the first split.
        v->verticalHeader()->setVisible(s == 0 && d->recordSelectors);
        // Only the last split shows a scroll bar, and it moves the others through the handler set
        // in rebuildSplits. It is kept on, so that the room for columns does not change with the
        // number of rows.
        v->setVerticalScrollBarPolicy(last ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        v->footer()->setVisible(d->footers);
        // As soon as one split has a caption, each shows its label, an empty one too, so that the
        // headers below stay level.
        v->captionLabel()->setVisible(anyCaption);
        v->captionLabel()->setText(sp.caption);
        v->setEditTriggers(sp.locked ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                           | QAbstractItemView::AnyKeyPressed
                                           | QAbstractItemView::SelectedClicked);
        v->setFocusPolicy(sp.allowFocus ? Qt::StrongFocus : Qt::NoFocus);
        // The filter editors are placed once the widths, order and visibility of the sections are
        // settled, because they stand under them.
        v->filterHeader()->placeEditors();
        v->footer()->update();
    }
    // Comes after the loop over the captions, which may have widened columns that count towards a
    // split's width.
    fitSplitWidths();
    updateGeometry();
}

void DataGrid::fitSplitWidths()
{
    const int n = columnCount();
    for (int s = 0; s < d->views.size(); ++s) {
        SplitView *v = d->views[s];
        const DataGridSplit &sp = d->splits[s];
        if (sp.sizeInColumns <= 0) {
            // Lifts the fixed width an earlier layout may have given this container, so that the
            // split can stretch again.
            v->container()->setMinimumWidth(0);
            v->container()->setMaximumWidth(QWIDGETSIZE_MAX);
            continue;
        }
        // As wide as its first columns, its record selectors and frame.
        QHeaderView *vh = v->verticalHeader();
        int w = v->frameWidth() * 2;
        // isHidden is asked and not isVisible, which is false for each child until the window is
        // shown; the width is also needed before that.
        if (!vh->isHidden())
            w += qMin(qMax(vh->minimumWidth(), vh->sizeHint().width()), vh->maximumWidth());
        int counted = 0;
        for (int c : sp.columns) {
            // Only visible columns count: with a size of 2 and the first listed column hidden, the
            // width is that of the second and third.
            if (counted >= sp.sizeInColumns)
                break;
            if (c >= 0 && c < n && column(c)->m_visible) {
                w += column(c)->m_width;
                ++counted;
            }
        }
        v->container()->setFixedWidth(w);
    }
}

QSize DataGrid::sizeHint() const
{
    const QSize base = QWidget::sizeHint();
    const int n = columnCount();
    // With no columns or no views there is nothing to add up, so the layout's own hint is used.
    if (n == 0 || d->views.isEmpty())
        return base;
    int w = 0, h = 0;
    for (int s = 0; s < d->views.size() && s < d->splits.size(); ++s) {
        SplitView *v = d->views[s];
        const DataGridSplit &sp = d->splits[s];
        if (s > 0)
            w += d->splitLayout->spacing();
        int sw = v->frameWidth() * 2;
        QHeaderView *vh = v->verticalHeader();
        if (!vh->isHidden())
            sw += qMin(qMax(vh->minimumWidth(), vh->sizeHint().width()), vh->maximumWidth());
        int counted = 0;
        for (int c : sp.columns) {
            // A split without a size in columns asks for the width of all its visible columns, so
            // the grid would like to open without scrolling sideways.
            if (sp.sizeInColumns > 0 && counted >= sp.sizeInColumns)
                break;
            if (c >= 0 && c < n && column(c)->m_visible) {
                sw += column(c)->m_width;
                ++counted;
            }
        }
        if (v->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            sw += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, v);
        w += sw;
        // The rows there are, at least five and at most twenty.
        const int rows = qBound(5, rowCount() + (d->allowAddNew ? 1 : 0), 20);
        int sh = v->frameWidth() * 2 + v->filterHeader()->sizeHint().height() + rows * d->rowHeight;
        for (QWidget *x : {static_cast<QWidget *>(v->captionLabel()), static_cast<QWidget *>(v->footer()),
                           static_cast<QWidget *>(v->hbar())})
            if (!x->isHidden())
                sh += x->sizeHint().height();
        // The splits stand side by side: their widths add up, while the tallest one sets the
        // height.
        h = qMax(h, sh);
    }
    if (!d->captionLabel->isHidden())
        h += d->captionLabel->sizeHint().height();
    // Wider than most of the screen, the grid scrolls instead.
    if (const QScreen *sc = screen()) {
        const QSize a = sc->availableGeometry().size();
        // On a screen with 1920 pixels available the grid asks for at most 1728.
        w = qMin(w, a.width() * 9 / 10);
        h = qMin(h, a.height() * 9 / 10);
    }
    return QSize(w, h);
}

void DataGrid::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The size hint of the record selectors can change when the widget gets its style on showing,
    // so the split widths are worked out once more.
    fitSplitWidths();
}

// ---- appearance

QString DataGrid::caption() const { return d->captionLabel->text(); }
void DataGrid::setCaption(const QString &c)
{
    d->captionLabel->setText(c);
    d->captionLabel->setVisible(!c.isEmpty());
}
bool DataGrid::allowAddNew() const { return d->allowAddNew; }
void DataGrid::setAllowAddNew(bool b)
{
    d->allowAddNew = b;
    d->model->setShowNewRow(b);
}
bool DataGrid::allowUpdate() const { return d->allowUpdate; }
void DataGrid::setAllowUpdate(bool b) { d->allowUpdate = b; d->model->refreshAll(); }
bool DataGrid::allowDelete() const { return d->allowDelete; }
void DataGrid::setAllowDelete(bool b) { d->allowDelete = b; }
bool DataGrid::recordSelectors() const { return d->recordSelectors; }
void DataGrid::setRecordSelectors(bool b) { d->recordSelectors = b; applyColumnLayout(); }
bool DataGrid::columnFooters() const { return d->footers; }
void DataGrid::setColumnFooters(bool b) { d->footers = b; applyColumnLayout(); }
bool DataGrid::filterBar() const { return d->filterBar; }
void DataGrid::setFilterBar(bool b)
{
    if (d->filterBar == b)
        return;
    d->filterBar = b;
    applyColumnLayout();
}
int DataGrid::headLines() const { return d->headLines; }
void DataGrid::setHeadLines(int lines) { d->headLines = qMax(1, lines); applyColumnLayout(); }
int DataGrid::rowHeight() const { return d->rowHeight; }
void DataGrid::setRowHeight(int px) { d->rowHeight = qMax(8, px); applyColumnLayout(); }
bool DataGrid::confirmDelete() const { return d->confirmDelete; }
void DataGrid::setConfirmDelete(bool b) { d->confirmDelete = b; }
void DataGrid::setMessageHandler(MessageHandler h) { d->messages = std::move(h); }
// Applies to grids made from now on; the constructor copies the handler, so existing grids keep
// theirs.
void DataGrid::setDefaultMessageHandler(MessageHandler h) { defaultMessageHandler() = std::move(h); }

// ---- position

int DataGrid::rowCount() const { return d->model->dataRows(); }

int DataGrid::currentRow() const
{
    const QModelIndex i = d->selection->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void DataGrid::setCurrentRow(int row)
{
    // Compared with the model's row count and not with the data rows, so that the cursor can also
    // stand on the line for a new record. A row out of range takes the cursor away, and currentRow
    // is then -1.
    if (row < 0 || row >= d->model->rowCount()) {
        d->selection->clearCurrentIndex();
        return;
    }
    // The column is chosen in this order: the one the cursor stands in, the one remembered from
    // before a reset, the first visible one of a split that takes the focus, and failing these
    // column 0. A remembered column counts only if it is still visible and in a split with the
    // focus allowed.
    int col = currentColumn();
    // Rows read again: the cursor stays in the column it stood in, so that
    // what is typed next goes where the clerk was.
    if (col < 0 && column(d->keptColumn) && column(d->keptColumn)->m_visible)
        for (int s = 0; s < d->splits.size() && col < 0; ++s)
            if (d->splits[s].allowFocus && d->splits[s].columns.contains(d->keptColumn))
                col = d->keptColumn;
    if (col < 0) {
        // First visible column of the first split that takes the focus.
        for (int s = 0; s < d->splits.size() && col < 0; ++s)
            if (d->splits[s].allowFocus)
                for (int c : d->splits[s].columns)
                    if (column(c) && column(c)->m_visible) { col = c; break; }
        if (col < 0)
            col = 0;
    }
    const QModelIndex idx = d->model->index(row, col);
    // Marks the whole row and drops the rows marked before; selectRows has to come after this call
    // to mark several.
    d->selection->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Each split scrolls to the row only: its own columns stay where they are.
    for (SplitView *v : std::as_const(d->views)) {
        // columnAt gives -1 when no column stands at the split's left edge; the cursor's column is
        // used then.
        const int leftCol = v->columnAt(0);
        v->scrollTo(d->model->index(row, leftCol >= 0 ? leftCol : col));
    }
}

int DataGrid::currentColumn() const
{
    const QModelIndex i = d->selection->currentIndex();
    return i.isValid() ? i.column() : -1;
}

void DataGrid::setCurrentColumn(int col)
{
    if (col < 0 || col >= columnCount())
        return;
    int row = currentRow();
    if (row < 0) {
        if (d->model->rowCount() == 0) {
            // No row to stand on: the column is remembered through the header.
            return;
        }
        // Without a current row the cursor goes to the first one, so currentRowChanged is emitted
        // as well as currentColumnChanged.
        row = 0;
    }
    // NoUpdate moves the cursor without touching the marked rows, unlike setCurrentRow.
    d->selection->setCurrentIndex(d->model->index(row, col), QItemSelectionModel::NoUpdate);
}

void DataGrid::onCurrentChanged(const QModelIndex &cur, const QModelIndex &prev)
{
    if (cur.row() != prev.row()) {
        // The record selectors of the row left and the row entered are painted again. The row left
        // may have been deleted meanwhile, hence the check against the row count.
        if (prev.isValid() && prev.row() < d->model->rowCount())
            Q_EMIT d->model->headerDataChanged(Qt::Vertical, prev.row(), prev.row());
        if (cur.isValid())
            Q_EMIT d->model->headerDataChanged(Qt::Vertical, cur.row(), cur.row());
    }
    // When both change, the row is signalled before the column. A cursor that is gone is signalled
    // as -1.
    if (cur.row() != prev.row())
        Q_EMIT currentRowChanged(cur.isValid() ? cur.row() : -1);
    if (cur.column() != prev.column())
        Q_EMIT currentColumnChanged(cur.isValid() ? cur.column() : -1);
}

void DataGrid::moveFirst()
{
    if (rowCount() > 0)
        setCurrentRow(0);
}

void DataGrid::moveLast()
{
    if (rowCount() > 0)
        setCurrentRow(rowCount() - 1);
}

QList<int> DataGrid::selectedRows() const
{
    // One row can lie in several selection ranges, so a set gathers the numbers and they are
    // sorted afterwards: the result is ascending and without repeats. The line for a new record is
    // left out.
    QSet<int> rows;
    const int data = d->model->dataRows();
    for (const QItemSelectionRange &r : d->selection->selection())
        for (int row = r.top(); row <= r.bottom(); ++row)
            if (row < data)
                rows.insert(row);
    QList<int> out(rows.cbegin(), rows.cend());
    std::sort(out.begin(), out.end());
    return out;
}

void DataGrid::selectRows(const QList<int> &rows)
{
    QItemSelection sel;
    const int lastCol = columnCount() - 1;
    if (lastCol < 0)
        return;
    for (int r : rows)
        if (r >= 0 && r < d->model->dataRows())
            sel.select(d->model->index(r, 0), d->model->index(r, lastCol));
    // Replaces the marked rows and leaves the cursor where it is. Rows out of range have been
    // skipped, and with an empty list nothing stays marked.
    d->selection->select(sel, QItemSelectionModel::ClearAndSelect);
}

void DataGrid::clearSelectedRows() { d->selection->clearSelection(); }

QVariant DataGrid::bookmarkAt(int row) const
{
    QAbstractItemModel *src = d->model->source();
    if (!src || row < 0 || row >= src->rowCount())
        return {};
    // A source without bookmarks is served by the row number, which fits only as long as its rows
    // keep their order.
    const QVariant b = src->data(src->index(row, 0), kovra::db::RecordsetModel::BookmarkRole);
    return b.isValid() ? b : QVariant(row);
}

int DataGrid::rowOfBookmark(const QVariant &bookmark) const
{
    QAbstractItemModel *src = d->model->source();
    if (!src || !bookmark.isValid())
        return -1;
    const int n = src->rowCount();
    // The first row tells whether the source has bookmarks. If not, the value is taken as the row
    // number that bookmarkAt gave out and is checked against the present rows.
    if (!src->data(src->index(0, 0), kovra::db::RecordsetModel::BookmarkRole).isValid()) {
        const int r = bookmark.toInt();
        return r >= 0 && r < n ? r : -1;
    }
    // A linear search, so its cost grows with the rows for each bookmark looked up.
    for (int r = 0; r < n; ++r)
        if (src->data(src->index(r, 0), kovra::db::RecordsetModel::BookmarkRole) == bookmark)
            return r;
    return -1;
}

QVariantList DataGrid::selectedBookmarks() const
{
    QVariantList out;
    for (int r : selectedRows())
        out << bookmarkAt(r);
    return out;
}

QVariant DataGrid::bookmark() const { return bookmarkAt(currentRow()); }

void DataGrid::setBookmark(const QVariant &bookmark)
{
    const int r = rowOfBookmark(bookmark);
    // A bookmark whose row is no longer there leaves the cursor where it stands.
    if (r >= 0)
        setCurrentRow(r);
}

// ---- cells

QVariant DataGrid::cellValue(int row, int column) const { return d->model->rawValue(row, column); }
QString DataGrid::cellText(int row, int column) const
{
    if (row < 0 || row >= rowCount() || !this->column(column))
        return {};
    return d->model->displayText(row, column);
}

void DataGrid::refresh()
{
    d->model->refreshAll();
    for (SplitView *v : std::as_const(d->views)) {
        v->viewport()->update();
        v->footer()->update();
    }
}

void DataGrid::focusInEvent(QFocusEvent *e)
{
    // The grid's frame takes no keys: a window that gives the grid the
    // keyboard ("+ Novi") gives it to the split the clerk works in.
    QWidget::focusInEvent(e);
    if (SplitView *v = focusSplit(); v && v->isVisible() && v->focusPolicy() != Qt::NoFocus)
        v->setFocus(e->reason());
}

SplitView *DataGrid::focusSplit() const
{
    // The split in use comes first: one with an open editor, or with the focus in itself or in a
    // child such as a filter cell. Next comes the first split that takes the focus and is not
    // locked, and as a last resort simply the first.
    for (SplitView *v : std::as_const(d->views))
        if (v->isEditing() || v->hasFocus() || v->isAncestorOf(QApplication::focusWidget()))
            return v;
    for (int s = 0; s < d->views.size() && s < d->splits.size(); ++s)
        if (d->splits[s].allowFocus && !d->splits[s].locked)
            return d->views[s];
    return d->views.isEmpty() ? nullptr : d->views.first();
}

bool DataGrid::isEditing() const
{
    for (SplitView *v : std::as_const(d->views))
        if (v->isEditing())
            return true;
    return false;
}

void DataGrid::setEditActive(bool active)
{
    // While the user types into the filter bar, the filter cell keeps the focus.
    QWidget *fw = QApplication::focusWidget();
    if (active && qobject_cast<QLineEdit *>(fw)) {
        for (SplitView *v : std::as_const(d->views))
            if (v->filterHeader()->isAncestorOf(fw))
                return;
    }
    SplitView *v = focusSplit();
    if (!v)
        return;
    if (active) {
        if (!v->isEditing()) {
            v->setFocus();
            v->startEdit();
        }
    } else {
        // Every split commits, because the open editor need not be in the split that focusSplit
        // picked.
        for (SplitView *o : std::as_const(d->views))
            o->commitEdit();
    }
}

bool DataGrid::ask(MessageKind kind, const QString &text)
{
    // Without a handler a question counts as answered with no, so deleteRows with confirmation
    // then deletes nothing.
    return d->messages ? d->messages(this, kind, text) : false;
}

void DataGrid::reportDataError(int code, const QString &description)
{
    // The message boxes take the keyboard; the clerk gets it back in the
    // grid, to correct the row, even when the cell's editor went meanwhile.
    QPointer<SplitView> v = focusSplit();
    const bool imaFokus = v && (v->hasFocus() || v->isAncestorOf(QApplication::focusWidget()));
    // Starts as "show the message": a slot of dataError that deals with the error itself sets it
    // to 0 and no box appears. The slot or the box may also lead to the splits being rebuilt,
    // which is why the view is held in a QPointer.
    int response = 1;
    Q_EMIT dataError(code, description, &response);
    if (response != 0)
        ask(MessageKind::DataError, description);
    // The focus is given back only if the grid had it before and has since lost it, so that an
    // error from elsewhere does not pull the keyboard into the grid.
    if (imaFokus && v && v->isVisible() && !v->hasFocus() && !v->isAncestorOf(QApplication::focusWidget()))
        v->setFocus(Qt::OtherFocusReason);
}

bool DataGrid::deleteRows()
{
    if (!d->allowDelete || rowCount() == 0)
        return false;
    // Marked rows take precedence; only when there are none does the cursor's row count, and not
    // when it stands on the line for a new record.
    QList<int> rows = selectedRows();
    if (rows.isEmpty() && currentRow() >= 0 && currentRow() < rowCount())
        rows << currentRow();
    if (rows.isEmpty())
        return false;
    bool cancel = false;
    // A slot can stop the deletion before the user is asked anything.
    Q_EMIT beforeDelete(&cancel);
    if (cancel)
        return false;
    if (d->confirmDelete) {
        const QString q = rows.size() == 1 ? tr("Obrisati označeni red?")
                                           : tr("Obrisati %1 označenih redova?").arg(rows.size());
        if (!ask(MessageKind::Question, q))
            return false;
    }
    QAbstractItemModel *src = d->model->source();
    bool ok = true;
    // From the bottom up, so the row numbers still to delete stay valid.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    try {
        if (d->deleter) {
            // The deleter gets the rows in descending order, for example 7, 5, 2, and can delete
            // them one by one in that order.
            ok = d->deleter(rows);
        } else {
            // Stops at the first row the source refuses. Rows removed before it are not put back,
            // and afterDelete is not emitted.
            for (int r : rows)
                if (!src->removeRows(r, 1)) {
                    ok = false;
                    break;
                }
        }
    } catch (const std::exception &e) {
        // An exception from the deleter or the source ends here as a report, because Qt does not
        // support exceptions passing through its event handling.
        reportDataError(ErrUpdateFailed, QString::fromUtf8(e.what()));
        return false;
    }
    if (!ok) {
        reportDataError(ErrUpdateFailed, tr("Red se ne može obrisati."));
        return false;
    }
    Q_EMIT afterDelete();
    return true;
}

void DataGrid::setRowDeleter(RowDeleter f) { d->deleter = std::move(f); }
void DataGrid::setRowInserter(RowInserter f) { d->inserter = std::move(f); }

bool DataGrid::insertRow()
{
    // An inserter replaces the source's own insertion entirely, and its answer is passed on.
    // Without one a row is appended at the end of the source, and without a source the answer is
    // false.
    if (d->inserter)
        return d->inserter();
    QAbstractItemModel *src = d->model->source();
    return src && src->insertRows(src->rowCount(), 1);
}

void DataGrid::postMessage(int message)
{
    // The zero timer emits the signal only when control is back in the event loop, after the
    // present event is dealt with. With the grid as context, nothing is emitted once the grid is
    // destroyed.
    QTimer::singleShot(0, this, [this, message] { Q_EMIT postEvent(message); });
}

// ---- filter bar and footers

QLineEdit *DataGrid::filterEditor(int column, int split) const
{
    // A negative split searches them all and gives the first editor found. A column hidden in one
    // split may be shown in another, so the search goes on past it.
    for (int s = 0; s < d->views.size(); ++s) {
        if (split >= 0 && s != split)
            continue;
        SplitView *v = d->views[s];
        if (!v->isColumnHidden(column))
            if (QLineEdit *e = v->filterHeader()->editor(column))
                return e;
    }
    return nullptr;
}

void DataGrid::onFilterEdited(int col, const QString &text)
{
    DataGridColumn *c = column(col);
    if (!c)
        return;
    // The text is stored in the column and copied to the editors of the other splits before the
    // signal, and the cursor moves to that column too, so a slot finds both up to date. In a grid
    // with no rows the cursor cannot move, but the signal still carries the column.
    c->m_filterText = text;
    syncFilterEditors(col);
    setCurrentColumn(col);
    Q_EMIT filterChange(col);
}

void DataGrid::syncFilterEditors(int col)
{
    DataGridColumn *c = column(col);
    if (!c)
        return;
    for (SplitView *v : std::as_const(d->views))
        v->filterHeader()->setEditorText(col, c->m_filterText);
}

void DataGrid::updateFooters()
{
    for (SplitView *v : std::as_const(d->views))
        v->footer()->update();
}

// ---- events of the splits

bool DataGrid::eventFilter(QObject *obj, QEvent *ev)
{
    if (ev->type() == QEvent::MouseButtonPress) {
        // A click in a split the cursor never lands in (frozen name columns)
        // still puts the keyboard into the grid: the first split that takes
        // the focus gets it, on the row clicked.
        for (int s = 0; s < d->views.size(); ++s) {
            // value() gives a default split when the number is past the end of the list, so this
            // does not depend on the two lists having the same length.
            if (obj != d->views[s]->viewport() || d->splits.value(s).allowFocus)
                continue;
            for (int t = 0; t < d->views.size(); ++t) {
                if (d->splits.value(t).allowFocus && !d->views[t]->hasFocus()) {
                    d->views[t]->setFocus(Qt::MouseFocusReason);
                    break;
                }
            }
            break;
        }
    }
    if (ev->type() == QEvent::MouseButtonRelease) {
        for (SplitView *v : std::as_const(d->views)) {
            if (obj == v->viewport()) {
                auto *me = static_cast<QMouseEvent *>(ev);
                // Emitted from the filter, so slots run before the view itself handles the
                // release. The event is not consumed and still reaches the view.
                Q_EMIT mouseUp(me->button(), me->modifiers(), me->globalPosition().toPoint());
                break;
            }
        }
    }
    return QWidget::eventFilter(obj, ev);
}

// ---- exports

QList<int> DataGrid::exportColumns() const
{
    QList<int> out;
    // Columns come out as they stand on the screen, split by split and in each split's order; one
    // listed in two splits comes out twice.
    for (const DataGridSplit &s : d->splits)
        for (int c : s.columns)
            if (column(c) && column(c)->m_visible)
                out << c;
    return out;
}

namespace {
QString htmlEscape(const QString &s)
{
    // Escaping comes first; the other way round the inserted break tags would be escaped
    // themselves and appear as text.
    return s.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}
} // namespace

bool DataGrid::exportToHtml(const QString &path, QString *error) const
{
    // QSaveFile writes beside the target and replaces it only at commit, so a failed export leaves
    // an earlier file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    const QList<int> cols = exportColumns();
    QString out;
    out += QLatin1String("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>")
           + htmlEscape(caption()) + QLatin1String("</title>\n</head>\n<body>\n");
    if (!caption().isEmpty())
        out += QLatin1String("<h3>") + htmlEscape(caption()) + QLatin1String("</h3>\n");
    out += QLatin1String("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<thead>\n<tr>");
    for (int c : cols)
        out += QLatin1String("<th>") + htmlEscape(column(c)->caption()) + QLatin1String("</th>");
    out += QLatin1String("</tr>\n</thead>\n<tbody>\n");
    f.write(out.toUtf8());
    const int n = rowCount();
    for (int r = 0; r < n; ++r) {
        QString line = QStringLiteral("<tr>");
        for (int c : cols) {
            // The alignment is asked of the grid model and the text of cellText, so the file shows
            // the values formatted as on the screen and not the raw ones. Without an alignment the
            // value reads as 0 and the cell stays on the left.
            const QVariant al = d->model->data(d->model->index(r, c), Qt::TextAlignmentRole);
            const bool right = (Qt::Alignment(al.toInt()) & Qt::AlignRight) != 0;
            line += right ? QLatin1String("<td align=\"right\">") : QLatin1String("<td>");
            line += htmlEscape(cellText(r, c));
            line += QLatin1String("</td>");
        }
        line += QLatin1String("</tr>\n");
        // Each row is written as soon as it is made, so a long table is not gathered in one string
        // first.
        f.write(line.toUtf8());
    }
    bool anyFooter = false;
    for (int c : cols)
        anyFooter = anyFooter || !column(c)->footerText().isEmpty();
    QString tail;
    // The footer row needs both: footers switched on and at least one exported column with footer
    // text.
    if (d->footers && anyFooter) {
        tail += QLatin1String("</tbody>\n<tfoot>\n<tr>");
        for (int c : cols)
            tail += QLatin1String("<td align=\"right\"><b>") + htmlEscape(column(c)->footerText())
                    + QLatin1String("</b></td>");
        tail += QLatin1String("</tr>\n</tfoot>\n");
    } else {
        tail += QLatin1String("</tbody>\n");
    }
    tail += QLatin1String("</table>\n</body>\n</html>\n");
    f.write(tail.toUtf8());
    // The results of the writes above are not looked at one by one, because QSaveFile remembers a
    // failed write and commit then returns false.
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace kovra::datagrid
