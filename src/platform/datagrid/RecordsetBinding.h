#pragma once
// A data grid bound to a recordset, as windows bind their grids: the grid
// shows the recordset through a RecordsetModel, its current row follows the
// recordset's current record and the other way round, rows are deleted and
// added through the recordset.

#include "DataGrid.h"
#include "platform/db/Connection.h"

namespace kovra::datagrid {

// Binds (or, with nullptr, unbinds) the grid. The model belongs to the grid.
void bindRecordset(DataGrid *grid, kovra::db::RecordsetPtr rs);
// The recordset a grid is bound to, or nullptr.
kovra::db::RecordsetPtr boundRecordset(const DataGrid *grid);

} // namespace kovra::datagrid
