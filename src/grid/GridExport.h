#pragma once
// The sheets the spreadsheet exports build from a grid: the Excel layout
// (letterhead in rows 1-2, title in row 4, captions in row 5, rows from 6,
// formats by caption, grid format and field type) and the Calc layout
// (captions in row 6 under each grid column's own index, rows from 7).
// Values keep their types: texts stay texts, so codes keep leading zeros.

#include "GridState.h"
#include "platform/sheet/Sheet.h"

#include <functional>

namespace kovra::datagrid {
class DataGrid;
}

namespace kovra::grid {

enum class ExcelVarijanta { Osnovna, PL, St, Staro };

struct IzvozUlaz {
    kovra::datagrid::DataGrid *grid = nullptr;
    // ADO type of a field of the bound recordset, -1 when it has none; empty
    // function when no recordset is bound.
    std::function<int(const QString &field)> tipPolja;
    Poslodavac firma;
    QString naslov;                 // the title (argument, else the grid's caption)
    int sirinaSifrePartnera = 6;
};

// One column's format by the caption rules of the Excel export.
struct PraviloFormata {
    bool pogodak = false;     // a rule matched
    bool bezFormata = false;  // the "ID" rule: nothing set, no later rule
    QString format;
    kovra::sheet::HAlign poravnanje = kovra::sheet::HAlign::General;
};
PraviloFormata excelPraviloNatpisa(const QString &natpis, const QString &formatGrida, ExcelVarijanta v);
PraviloFormata calcPraviloNatpisa(const QString &natpis, const QString &formatGrida, int sirinaSifrePartnera);

kovra::sheet::Sheet excelList(const IzvozUlaz &ulaz, ExcelVarijanta v);
kovra::sheet::Sheet calcList(const IzvozUlaz &ulaz);

// A new file name for an export in `folder`: the title made safe for a file
// name (or "Tabela"), the date and time, and the extension.
QString putanjaIzvoza(const QString &folder, const QString &naslov, const QString &ekstenzija);

} // namespace kovra::grid
