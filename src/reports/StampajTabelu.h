#pragma once
// Printing a grid as a table through a report window of its own.

#include <QString>

namespace kovra::datagrid {
class DataGrid;
}

namespace kovra::reports {

// A new report window prints (or, on screen, previews) the grid as a table;
// a printed table's window is released at once, a preview's when it is
// closed. Failures are not passed on.
void StampajTabelu(kovra::datagrid::DataGrid *grid, const QString &naslov, bool ekran, bool polozeno,
                   const QString &opis = {});

} // namespace kovra::reports
