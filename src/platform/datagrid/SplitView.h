#pragma once
// The pieces of one split of the data grid: the table view, its header with
// the filter bar under the captions, the footer line and the delegate that
// draws wrapped cells and edits value lists. Internal to the data grid.

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <QVector>

class QLineEdit;
class QScrollBar;
class QLabel;

namespace kovra::datagrid {

class DataGrid;

class FilterHeader : public QHeaderView {
    Q_OBJECT
public:
    FilterHeader(DataGrid *grid, QWidget *parent);
    void setCaptionHeight(int h);
    int captionHeight() const { return m_captionHeight; }
    void setFilterVisible(bool on);
    bool filterVisible() const { return m_filterVisible; }
    int filterHeight() const;
    QLineEdit *editor(int logical) const;
    void placeEditors();
    void setEditorText(int logical, const QString &text);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *p, const QRect &rect, int logical) const override;
    bool viewportEvent(QEvent *e) override;

private:
    QLineEdit *ensureEditor(int logical);

    DataGrid *m_grid;
    int m_captionHeight = 22;
    bool m_filterVisible = false;
    QVector<QLineEdit *> m_editors;
};

class FooterBar : public QWidget {
    Q_OBJECT
public:
    FooterBar(DataGrid *grid, QTableView *view, QWidget *parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    DataGrid *m_grid;
    QTableView *m_view;
};

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridDelegate(DataGrid *grid, QObject *parent);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &o, const QModelIndex &i) const override;
    void setEditorData(QWidget *editor, const QModelIndex &i) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *m, const QModelIndex &i) const override;
    void initStyleOption(QStyleOptionViewItem *o, const QModelIndex &i) const override;
    bool eventFilter(QObject *obj, QEvent *ev) override;
    bool enterPressed = false;

private:
    DataGrid *m_grid;
};

class SplitView : public QTableView {
    Q_OBJECT
public:
    SplitView(DataGrid *grid, int splitIndex, QWidget *parent);
    FilterHeader *filterHeader() const { return m_header; }
    FooterBar *footer() const { return m_footer; }
    QScrollBar *hbar() const { return m_hbar; }
    QLabel *captionLabel() const { return m_caption; }
    QWidget *container() const { return m_container; }
    int splitIndex() const { return m_split; }
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    void startEdit() { if (currentIndex().isValid()) edit(currentIndex()); }
    void commitEdit();
    // Closes the editor without taking its text: the cell keeps its value.
    void cancelEdit();
    void moveNext();
    // In a grid that takes edits a typed key either goes into the cell or,
    // when the cell cannot take it, is refused with a beep: it never moves
    // the cursor to another row whose text starts with it.
    void keyboardSearch(const QString &search) override;

protected:
    using QTableView::edit;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    DataGrid *m_grid;
    int m_split;
    FilterHeader *m_header;
    FooterBar *m_footer;
    QScrollBar *m_hbar;
    QLabel *m_caption;
    QWidget *m_container;
    GridDelegate *m_delegate;
};

} // namespace kovra::datagrid
