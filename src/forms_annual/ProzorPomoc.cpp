/*
 * Helpers for windows that edit a recordset through a grid. Storing and undoing both close the
 * cell editor first and then act on the row's pending edit, which imaIzmjenu detects.
 */
#include "ProzorPomoc.h"

#include "core/CoreState.h"
#include "platform/datagrid/DataGrid.h"
#include "platform/db/Connection.h"
#include "platform/types/Error.h"

namespace kovra::forms_annual::detail {

kovra::db::Connection &plate()
{
    kovra::db::Connection *c = kovra::core::plateConn();
    if (!c)
        throw kovra::Error(kovra::ErrNo::ObjectClosed, QStringLiteral("Baza podataka nije otvorena"));
    return *c;
}

void dodajKolone(kovra::datagrid::DataGrid *grid, std::span<const KolonaGrida> kolone)
{
    for (const KolonaGrida &k : kolone) {
        auto *c = grid->addColumn(QString::fromUtf8(k.naslov), QString::fromLatin1(k.polje));
        if (*k.format)
            c->setNumberFormat(QString::fromLatin1(k.format));
    }
    // Called once all columns are in, so the whole set is kept.
    grid->holdFields();
}

bool imaIzmjenu(const kovra::db::RecordsetPtr &rs)
{
    // The position is tested before the edit mode, so an empty recordset counts as having no edit.
    return rs && rs->isOpen() && !rs->bof() && !rs->eof() && rs->editMode() != kovra::db::EditMode::None;
}

void sacuvajIzmjenu(kovra::datagrid::DataGrid *grid, const kovra::db::RecordsetPtr &rs)
{
    // Closing the editor commits its text to the row, so the test below sees it as a pending edit.
    if (grid->isEditing())
        grid->setEditActive(false);
    if (imaIzmjenu(rs))
        rs->update();
}

void ponistiIzmjenu(kovra::datagrid::DataGrid *grid, const kovra::db::RecordsetPtr &rs)
{
    try {
        if (grid->isEditing())
            grid->setEditActive(false);
        if (imaIzmjenu(rs))
            rs->cancelUpdate();
    } catch (const kovra::Error &) {
    }
}

} // namespace kovra::forms_annual::detail
