#include "RecordsetBinding.h"

#include "platform/db/Recordset.h"
#include "platform/db/RecordsetModel.h"
#include "platform/types/Error.h"

#include <QPointer>

namespace kovra::datagrid {

namespace {

// Lives as a child of the grid; holds the model and the two-way position link.
class Binding : public QObject {
public:
    Binding(DataGrid *g, kovra::db::RecordsetPtr rs) : QObject(g), grid(g), rs(std::move(rs))
    {
        setObjectName(QStringLiteral("kovra_recordset_binding"));
        model = new kovra::db::RecordsetModel(this);
        model->setRecordset(this->rs);
        grid->setModel(model);
        kovra::db::Recordset *r = this->rs.get();
        connect(r, &kovra::db::Recordset::moveComplete, this, [this] { followRecordset(); });
        connect(r, &kovra::db::Recordset::rowsetReset, this, [this] { followRecordset(); });
        connect(grid, &DataGrid::currentRowChanged, this, [this](int row) { followGrid(row); });
        grid->setRowDeleter([this](const QList<int> &rows) {
            QList<kovra::db::Bookmark> marks;
            for (int r : rows)
                marks << this->rs->bookmarkAt(r);
            for (kovra::db::Bookmark b : marks) {
                // Staying on the current row: a new row being added is
                // dropped there, never first written by leaving it.
                if (this->rs->editMode() != kovra::db::EditMode::Add || this->rs->bookmark() != b)
                    this->rs->setBookmark(b);
                this->rs->deleteCurrent();
            }
            return true;
        });
        grid->setRowInserter([this] {
            this->rs->addNew();
            return true;
        });
        followRecordset();
    }

    void followRecordset()
    {
        if (syncing || !rs || !rs->isOpen())
            return;
        syncing = true;
        if (!rs->bof() && !rs->eof()) {
            const int row = rs->visibleRow(rs->bookmark());
            if (row >= 0 && row != grid->currentRow())
                grid->setCurrentRow(row);
        }
        syncing = false;
    }

    void followGrid(int row)
    {
        if (syncing || !rs || !rs->isOpen() || row < 0 || row >= rs->recordCount())
            return;
        syncing = true;
        try {
            const kovra::db::Bookmark b = rs->bookmarkAt(row);
            if (rs->bof() || rs->eof() || rs->bookmark() != b)
                rs->setBookmark(b);
        } catch (const kovra::Error &e) {
            syncing = false;
            // A new row the table refused cannot be left: the clerk is told
            // why and the grid goes back to it, still holding what was typed.
            if (rs->editMode() == kovra::db::EditMode::Add) {
                grid->reportDataError(DataGrid::ErrUpdateFailed, e.description());
                QMetaObject::invokeMethod(this, [this] { followRecordset(); }, Qt::QueuedConnection);
            }
            // Otherwise a row that went away meanwhile: the recordset stays where it is.
            return;
        }
        syncing = false;
    }

    QPointer<DataGrid> grid;
    kovra::db::RecordsetPtr rs;
    kovra::db::RecordsetModel *model = nullptr;
    bool syncing = false;
};

Binding *bindingOf(const DataGrid *g)
{
    return g ? g->findChild<Binding *>(QStringLiteral("kovra_recordset_binding"), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

void bindRecordset(DataGrid *grid, kovra::db::RecordsetPtr rs)
{
    if (!grid)
        return;
    if (Binding *old = bindingOf(grid)) {
        // Unbound here, not in the binding's destructor: that one also runs
        // while the grid itself is being destroyed.
        grid->setModel(nullptr);
        grid->setRowDeleter({});
        grid->setRowInserter({});
        delete old;
    }
    if (rs)
        new Binding(grid, std::move(rs));
}

kovra::db::RecordsetPtr boundRecordset(const DataGrid *grid)
{
    Binding *b = bindingOf(grid);
    return b ? b->rs : nullptr;
}

} // namespace kovra::datagrid
