/*
 * Builds one split of the grid as a stack in a container widget: caption, table view, footer line
 * and a separate horizontal scroll bar. The header keeps line edits in a strip under the captions
 * and passes typed text to the grid. Strip and footer both take their positions from the header's
 * sections, so a scroll, resize or move has to reposition the one and repaint the other. Cell
 * editing runs through the delegate, which creates the editor, fills it and writes the model, and
 * which notes an Enter for the view to act on when the editor closes. Keys typed in the view are
 * offered to the grid's keyDown signal before the view handles them.
 */
#include "SplitView.h"
#include "DataGrid.h"
#include "DataGridModel.h"
#include "NumberFormat.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QVBoxLayout>

namespace kovra::datagrid {

// ---------------------------------------------------------------- header

FilterHeader::FilterHeader(DataGrid *grid, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_grid(grid)
{
    // A header created by hand is not clickable by default, and sectionClicked, which SplitView
    // forwards as headClick, is emitted for clickable sections only.
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
    // The line edits are plain children of the viewport and belong to no layout, so nothing moves
    // them along with the sections unless these signals do.
    connect(this, &QHeaderView::sectionResized, this, [this] { placeEditors(); });
    connect(this, &QHeaderView::sectionMoved, this, [this] { placeEditors(); });
    connect(this, &QHeaderView::sectionCountChanged, this, [this] { placeEditors(); });
    connect(this, &QHeaderView::geometriesChanged, this, [this] { placeEditors(); });
}

void FilterHeader::setCaptionHeight(int h)
{
    m_captionHeight = h;
    updateGeometry();
    // QTableView recomputes its header's height on this signal, and the constructor's connection
    // moves the line edits below the new caption height.
    Q_EMIT geometriesChanged();
}

int FilterHeader::filterHeight() const
{
    if (!m_filterVisible)
        return 0;
    // One text line plus 8 pixels: a font height of 16 gives a strip of 24. While the strip is
    // hidden the result is 0, so sizeHint shrinks to the captions alone.
    return fontMetrics().height() + 8;
}

void FilterHeader::setFilterVisible(bool on)
{
    if (on == m_filterVisible)
        return;
    m_filterVisible = on;
    // placeEditors returns early once the strip is off, so the editors already shown have to be
    // hidden here.
    if (!on) {
        for (QLineEdit *e : std::as_const(m_editors))
            if (e)
                e->hide();
    }
    updateGeometry();
    Q_EMIT geometriesChanged();
    placeEditors();
    viewport()->update();
}

QSize FilterHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    // The base height is replaced, not added to: captions of 22 and a strip of 24 make 46. Only
    // the width comes from QHeaderView.
    s.setHeight(m_captionHeight + filterHeight());
    return s;
}

QLineEdit *FilterHeader::editor(int logical) const
{
    // Null both for an index out of range and for a column whose editor has not been created yet,
    // so callers have to check the result.
    return logical >= 0 && logical < m_editors.size() ? m_editors[logical] : nullptr;
}

QLineEdit *FilterHeader::ensureEditor(int logical)
{
    // Editors are created on first use and stored by logical index; the gaps are filled with null.
    // The index must not be negative, which placeEditors ensures by counting from 0.
    if (m_editors.size() <= logical)
        m_editors.resize(logical + 1, nullptr);
    // A reference into the vector, so the assignment below stores the new editor. The vector must
    // not be resized while it is in use.
    QLineEdit *&e = m_editors[logical];
    if (!e) {
        // The viewport is the parent because section positions are given in its coordinates; it
        // also deletes the editors.
        e = new QLineEdit(viewport());
        e->setFrame(false);
        e->setObjectName(QStringLiteral("filter%1").arg(logical));
        e->setStyleSheet(QStringLiteral("QLineEdit { background: #fffff0; border: 1px solid #b8b8b8; }"));
        // Picks up a filter set on the column before its editor existed, when setEditorText had
        // nothing to write to.
        if (DataGridColumn *c = m_grid->column(logical))
            e->setText(c->filterText());
        // textEdited fires for the user's typing but not for setText, so text written by
        // setEditorText does not come back to the grid as a new filter. The captured index is the
        // logical one and stays right when columns are moved.
        connect(e, &QLineEdit::textEdited, this, [this, logical](const QString &t) { m_grid->onFilterEdited(logical, t); });
    }
    return e;
}

void FilterHeader::setEditorText(int logical, const QString &text)
{
    if (QLineEdit *e = editor(logical)) {
        // Setting the same text again would throw the cursor to the end while the user is typing
        // in the middle.
        if (e->text() != text)
            e->setText(text);
    }
}

void FilterHeader::placeEditors()
{
    const int n = count();
    // Editors of columns that no longer exist are hidden but kept, and serve again if the column
    // count grows. This runs before the visibility check, so it holds with the strip off too.
    for (int i = n; i < m_editors.size(); ++i)
        if (m_editors[i])
            m_editors[i]->hide();
    if (!m_filterVisible)
        return;
    const int fh = filterHeight();
    for (int i = 0; i < n; ++i) {
        if (isSectionHidden(i)) {
            // Uses editor(), not ensureEditor(), so a hidden column does not get an editor made
            // just to be hidden.
            if (QLineEdit *e = editor(i))
                e->hide();
            continue;
        }
        QLineEdit *e = ensureEditor(i);
        // The position already includes the scroll offset and may be negative; the viewport clips
        // what lies outside.
        e->setGeometry(sectionViewportPosition(i), m_captionHeight, sectionSize(i), fh);
        e->show();
    }
}

bool FilterHeader::viewportEvent(QEvent *e)
{
    // The base class handles the event first, so the editors are placed against the sections as
    // the resize left them.
    const bool r = QHeaderView::viewportEvent(e);
    if (e->type() == QEvent::Resize)
        placeEditors();
    return r;
}

void FilterHeader::paintSection(QPainter *p, const QRect &rect, int logical) const
{
    // The given rect spans the whole header, strip included. With captions of 22 and a strip of 24
    // the caption is drawn on rows 0 to 21 and the fill below starts at row 22.
    QRect r = rect;
    r.setHeight(m_captionHeight);
    QStyleOptionHeader opt;
    // Sets only what holds for the header as a whole; rectangle, section and text have to be
    // filled in for each section.
    initStyleOption(&opt);
    opt.rect = r;
    opt.section = logical;
    opt.text = model() ? model()->headerData(logical, Qt::Horizontal).toString() : QString();
    // Long captions wrap onto the header's lines instead of being cut.
    opt.textAlignment = Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap);
    opt.position = QStyleOptionHeader::Middle;
    p->save();
    style()->drawControl(QStyle::CE_Header, &opt, p, this);
    if (m_filterVisible) {
        // Same colour as the line edits' background, so the strip looks continuous behind them.
        QRect fr = rect;
        fr.setTop(m_captionHeight);
        p->fillRect(fr, QColor(0xff, 0xff, 0xf0));
    }
    p->restore();
}

// ---------------------------------------------------------------- footer

FooterBar::FooterBar(DataGrid *grid, QTableView *view, QWidget *parent)
    : QWidget(parent), m_grid(grid), m_view(view)
{
    // Fixed in height, so the layout gives the footer its sizeHint height and leaves the spare
    // room to the view.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize FooterBar::sizeHint() const
{
    return QSize(100, fontMetrics().height() + 8);
}

void FooterBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    QHeaderView *h = m_view->horizontalHeader();
    // The footer sits under the view's viewport: same left offset (frame and record selectors).
    const int x0 = m_view->viewport()->geometry().left();
    const int right = m_view->viewport()->geometry().right();
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);
    for (int i = 0; i < h->count(); ++i) {
        if (h->isSectionHidden(i))
            continue;
        // Once scrolled, x can lie left of the viewport: with x0 at 40, a position of -30 and a
        // width of 100, the cell runs from 10 and shows only from 40 on.
        const int x = x0 + h->sectionViewportPosition(i);
        const int w = h->sectionSize(i);
        if (x + w < x0 || x > right)
            continue;
        QRect cell(x, 1, w, height() - 1);
        p.save();
        // Keeps a partly scrolled cell from painting over the area beside the viewport.
        // QRect::right() is inclusive, hence the + 1: left 40 and width 300 give right 339 and a
        // clip width of 300.
        p.setClipRect(QRect(x0, 0, right - x0 + 1, height()));
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(cell.topRight(), cell.bottomRight());
        DataGridColumn *c = m_grid->column(i);
        if (c && !c->footerText().isEmpty()) {
            QFont f = font();
            f.setBold(true);
            p.setFont(f);
            p.setPen(pal.color(QPalette::ButtonText));
            // An alignment of 0 means the column sets none, and the text goes to the right.
            // Otherwise only the horizontal part is taken, since the footer centres its text
            // vertically.
            Qt::Alignment a = c->alignment() ? (c->alignment() & Qt::AlignHorizontal_Mask) : Qt::AlignRight;
            p.drawText(cell.adjusted(3, 0, -4, 0), int(a | Qt::AlignVCenter), c->footerText());
        }
        // Drops the clip, the bold font and the pen before the next column.
        p.restore();
    }
}

// ---------------------------------------------------------------- delegate

GridDelegate::GridDelegate(DataGrid *grid, QObject *parent) : QStyledItemDelegate(parent), m_grid(grid) {}

void GridDelegate::initStyleOption(QStyleOptionViewItem *o, const QModelIndex &i) const
{
    // The base call comes first so that the column's wrap setting has the last word, also over the
    // view's own word wrap, which SplitView turns off.
    QStyledItemDelegate::initStyleOption(o, i);
    if (DataGridColumn *c = m_grid->column(i.column())) {
        if (c->wrapText())
            o->features |= QStyleOptionViewItem::WrapText;
        else
            o->features &= ~QStyleOptionViewItem::WrapText;
    }
}

namespace {
// A date cell is typed into as text, the way it is shown ("28.11.24",
// "28.11.2024."), and read whole when it is stored: a date editor's
// sections would take the point after a two-digit day as a step past the
// month and put the month's digits into the year.
bool jeDatum(const QModelIndex &i)
{
    // Judges by the value now in the cell, not by a column type, so a cell holding no QDate gets
    // the base class's editor. Filling and storing ask the same question again and must get the
    // same answer as createEditor.
    return i.data(Qt::EditRole).typeId() == QMetaType::QDate;
}
} // namespace

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &o, const QModelIndex &i) const
{
    DataGridColumn *c = m_grid->column(i.column());
    // A value list takes precedence over the type of the cell. The item shows the display text and
    // carries the stored value as its data, which setModelData writes back.
    if (c && !c->valueItems().isEmpty()) {
        auto *cb = new QComboBox(parent);
        for (const ValueItem &it : c->valueItems())
            cb->addItem(it.display, it.value);
        return cb;
    }
    QWidget *w = jeDatum(i) ? new QLineEdit(parent) : QStyledItemDelegate::createEditor(parent, o, i);
    // Catches both the date editor made here and a line edit made by the base class; other editors
    // stay as they are.
    if (auto *le = qobject_cast<QLineEdit *>(w)) {
        le->setFrame(false);
        if (c && c->alignment())
            le->setAlignment(c->alignment());
    }
    return w;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &i) const
{
    if (auto *cb = qobject_cast<QComboBox *>(editor)) {
        const QVariant v = i.data(Qt::EditRole);
        int found = -1;
        for (int k = 0; k < cb->count(); ++k) {
            const QVariant iv = cb->itemData(k);
            // Values of different types can still match by text when both convert to a number: a
            // cell holding the integer 1 finds an item holding "1", but not one holding "1.0". A
            // null cell is left to the plain comparison.
            if (iv == v || (iv.canConvert<double>() && v.canConvert<double>() && v.isValid() && !v.isNull()
                            && iv.toString() == v.toString())) {
                found = k;
                break;
            }
        }
        // With no match the index is -1 and the box shows no choice; setModelData then writes
        // nothing, so a value missing from the list survives opening and closing the editor.
        cb->setCurrentIndex(found);
        return;
    }
    if (auto *le = qobject_cast<QLineEdit *>(editor); le && jeDatum(i)) {
        le->setText(i.data(Qt::DisplayRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, i);
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *m, const QModelIndex &i) const
{
    if (auto *cb = qobject_cast<QComboBox *>(editor)) {
        if (cb->currentIndex() >= 0)
            m->setData(i, cb->currentData(), DataGridModel::RawValueRole);
        return;
    }
    if (auto *le = qobject_cast<QLineEdit *>(editor); le && jeDatum(i)) {
        const QString tekst = le->text().trimmed();
        const QDate d = parseUserDate(tekst);
        // Text that is no date is reported and not stored, so the cell keeps its old value. Empty
        // text is no error: it is written as an invalid QVariant below.
        if (!tekst.isEmpty() && !d.isValid()) {
            m_grid->reportDataError(DataGrid::ErrTypeMismatch, tr("Vrednost \"%1\" nije datum.").arg(tekst));
            return;
        }
        m->setData(i, tekst.isEmpty() ? QVariant() : QVariant(d), DataGridModel::RawValueRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, m, i);
}

bool GridDelegate::eventFilter(QObject *obj, QEvent *ev)
{
    // Only notes the key and lets the base class go on to commit and close. SplitView::closeEditor
    // reads the flag and resets it, so it must be set before the base class sees the key.
    if (ev->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(ev);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
            enterPressed = true;
    }
    return QStyledItemDelegate::eventFilter(obj, ev);
}

// ---------------------------------------------------------------- view

SplitView::SplitView(DataGrid *grid, int splitIndex, QWidget *parent)
    : QTableView(nullptr), m_grid(grid), m_split(splitIndex)
{
    // The container is what stands in the parent. The view starts without a parent and moves into
    // the container once that exists.
    m_container = new QWidget(parent);
    auto *lay = new QVBoxLayout(m_container);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_caption = new QLabel(m_container);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setFrameShape(QFrame::Panel);
    m_caption->setFrameShadow(QFrame::Raised);
    m_caption->setAutoFillBackground(true);
    m_caption->setFixedHeight(m_caption->fontMetrics().height() + 6);
    m_caption->hide();
    lay->addWidget(m_caption);
    setParent(m_container);
    // The stretch of 1 gives the view the spare height; the other rows keep their own.
    lay->addWidget(this, 1);
    m_footer = new FooterBar(grid, this, m_container);
    m_footer->hide();
    lay->addWidget(m_footer);
    m_hbar = new QScrollBar(Qt::Horizontal, m_container);
    lay->addWidget(m_hbar);

    m_header = new FilterHeader(grid, this);
    setHorizontalHeader(m_header);
    // The header is the place of the filter bar and of the head-click event:
    // a click must not select the column.
    disconnect(m_header, &QHeaderView::sectionPressed, this, nullptr);
    // These two disconnects must follow setHorizontalHeader, which is what connects pressing and
    // dragging over a header to column selection.
    disconnect(m_header, &QHeaderView::sectionEntered, this, nullptr);
    connect(m_header, &QHeaderView::sectionClicked, grid, [grid](int c) { Q_EMIT grid->headClick(c); });

    m_delegate = new GridDelegate(grid, this);
    setItemDelegate(m_delegate);

    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumWidth(16);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Hidden, but still the bar that QTableView works with: its range, steps and value are
    // mirrored in m_hbar below.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    setTabKeyNavigation(true);
    setCornerButtonEnabled(false);

    // The split's own horizontal scroll bar sits under the footer.
    QScrollBar *inner = horizontalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, m_hbar, [this, inner](int a, int b) {
        m_hbar->setRange(a, b);
        m_hbar->setPageStep(inner->pageStep());
        m_hbar->setSingleStep(inner->singleStep());
        m_hbar->setEnabled(b > a);
    });
    // The two bars drive each other. The loop ends by itself because setValue emits valueChanged
    // only when the value really changes.
    connect(inner, &QScrollBar::valueChanged, m_hbar, &QScrollBar::setValue);
    connect(m_hbar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    connect(inner, &QScrollBar::valueChanged, this, [this] {
        m_header->placeEditors();
        m_footer->update();
    });
    connect(m_header, &QHeaderView::sectionResized, m_footer, [this] { m_footer->update(); });
    connect(m_header, &QHeaderView::sectionMoved, m_footer, [this] { m_footer->update(); });
    // Mouse events arrive at the viewport and keys at the view itself, so the grid needs its
    // filter on both.
    viewport()->installEventFilter(grid);
    installEventFilter(grid);
}

void SplitView::scrollContentsBy(int dx, int dy)
{
    // The base call moves the header's scroll offset, from which the editors and the footer take
    // their positions, so it has to run first.
    QTableView::scrollContentsBy(dx, dy);
    if (dx) {
        m_header->placeEditors();
        m_footer->update();
    }
}

void SplitView::commitEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    QWidget *ed = indexWidget(currentIndex());
    // When the current cell has no widget, the focused widget is taken for the editor. If that is
    // the view itself, there is nothing to commit.
    if (!ed)
        ed = QApplication::focusWidget();
    if (ed && ed != this) {
        // The data is written before the close, which gives the editor up. The base closeEditor is
        // called directly, so an Enter noted by the delegate does not move the cursor on here.
        commitData(ed);
        QTableView::closeEditor(ed, QAbstractItemDelegate::NoHint);
    }
}

void SplitView::cancelEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    QWidget *ed = indexWidget(currentIndex());
    if (!ed)
        ed = QApplication::focusWidget();
    // Nothing is committed, and the hint makes the base class call revert() on the model.
    if (ed && ed != this)
        QTableView::closeEditor(ed, QAbstractItemDelegate::RevertModelCache);
}

void SplitView::moveNext()
{
    // QTableView's MoveNext goes along the row and from its last column to the next row. The index
    // is invalid in an empty grid, and the selection then stays as it is.
    const QModelIndex next = moveCursor(QAbstractItemView::MoveNext, Qt::NoModifier);
    if (next.isValid())
        selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void SplitView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Read and reset before the base call whatever the hint, so an Enter from this editor cannot
    // move the cursor when a later one closes.
    const bool enter = m_delegate->enterPressed;
    m_delegate->enterPressed = false;
    QTableView::closeEditor(editor, hint);
    // Enter commits the cell and moves on to the next one, as on a desktop grid.
    if (enter && hint != QAbstractItemDelegate::RevertModelCache)
        moveNext();
}

// CurrentChanged is not among the edit triggers set in the constructor, so the first base call
// opens no editor; its result is dropped and the second call decides.
bool SplitView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // A click on a cell of the row already selected opens its editor only
    // once the double-click interval has passed, and Qt drops a key typed
    // before then. The key opens the editor at once and goes into it: the
    // pending opening is stopped first, as Qt stops it when the current
    // cell changes.
    if (trigger == AnyKeyPressed || trigger == EditKeyPressed)
        QTableView::edit(index, CurrentChanged, nullptr);
    return QTableView::edit(index, trigger, event);
}

void SplitView::keyboardSearch(const QString &search)
{
    if (m_grid->allowUpdate()) {
        QApplication::beep();
        return;
    }
    QTableView::keyboardSearch(search);
}

void SplitView::keyPressEvent(QKeyEvent *e)
{
    // The receiver answers through the pointer while the signal is being emitted, so it must be
    // connected directly; a queued call would come after this variable is gone. The signal also
    // goes out while the view is in editing state.
    bool handled = false;
    Q_EMIT m_grid->keyDown(e->key(), e->modifiers(), &handled);
    if (handled) {
        e->accept();
        return;
    }
    // During an edit, Enter and Delete belong to the editor and must neither move the cursor nor
    // delete rows.
    if (state() != QAbstractItemView::EditingState) {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            moveNext();
            e->accept();
            return;
        case Qt::Key_Delete:
            m_grid->deleteRows();
            e->accept();
            return;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(e);
}

void SplitView::focusInEvent(QFocusEvent *e)
{
    // The base class can give the view a current cell when it has none, so receivers of
    // gridFocusIn run after that.
    QTableView::focusInEvent(e);
    Q_EMIT m_grid->gridFocusIn();
}

} // namespace kovra::datagrid
