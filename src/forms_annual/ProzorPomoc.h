#pragma once
// What the windows of the annual forms share: the payroll connection they
// work on, their grid columns from a table of captions, fields and number
// formats, and storing or undoing the pending edit of the grid's row.

#include "platform/db/Recordset.h"

#include <span>

namespace kovra::datagrid {
class DataGrid;
}
namespace kovra::db {
class Connection;
}

namespace kovra::forms_annual::detail {

// The payroll connection; throws kovra::Error when no database is open.
kovra::db::Connection &plate();

struct KolonaGrida {
    const char *naslov;   // UTF-8
    const char *polje;
    const char *format;   // "" for none
};
// Adds the columns in order and keeps them when a recordset is bound.
void dodajKolone(kovra::datagrid::DataGrid *grid, std::span<const KolonaGrida> kolone);

// The cell being edited is committed and the row's pending edit stored
// (throws kovra::Error when the row cannot be stored).
void sacuvajIzmjenu(kovra::datagrid::DataGrid *grid, const kovra::db::RecordsetPtr &rs);
// The cell editor closed and the row's pending edit undone; never throws.
void ponistiIzmjenu(kovra::datagrid::DataGrid *grid, const kovra::db::RecordsetPtr &rs);
// The recordset stands on a row that has an edit not yet stored.
bool imaIzmjenu(const kovra::db::RecordsetPtr &rs);

} // namespace kovra::forms_annual::detail
