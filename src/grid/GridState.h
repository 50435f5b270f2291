#pragma once
// The module state of the grid subsystem, kept in one place: the shared
// wrapper the table commands act on, the code width of partner columns,
// and the links to what other subsystems provide (the employer's letterhead
// fields, printing a grid as a table, the main window's "Tabela" menu).

#include <QString>
#include <functional>
#include <memory>

class QMenu;
class QWidget;

namespace kovra::datagrid {
class DataGrid;
}
namespace kovra::db {
class Recordset;
}

namespace kovra::grid {

class clsGrid;

// The employer's fields the spreadsheet exports put at the top of a sheet.
struct Poslodavac {
    QString naziv;      // FirmaNaziv
    QString mesto;      // FirmaMesto
    QString adresa;     // FirmaAdresa
};

// Prints a grid as a table through a new report window
// (grid, title, on screen, orientation 0 portrait / 1 landscape, description).
using StampaTabele = std::function<void(kovra::datagrid::DataGrid *, const QString &, bool, int, const QString &)>;

struct GridState {
    // The wrapper of the grid that last got the focus or was last bound.
    std::shared_ptr<clsGrid> AktivniGrid;
    // Digits of the partner and analytics code format of the exports (0 until an export sets 6).
    int SirinaSifrePartnera = 0;
    // Replaces the employer record of the application core (tests).
    std::function<Poslodavac()> poslodavac;
    // Replaces printing through a new report window (tests).
    StampaTabele stampaTabele;
    // The main window's "Tabela" menu; when none is set the wrapper pops up its own.
    std::function<QMenu *()> meniTabela;
    // Folder of the exported workbooks; empty: the reports' export folder.
    QString folderIzvoza;
};

GridState &state();
void resetState();   // for tests

// Empties AktivniGrid and puts a new wrapper there bound to the grid (and to
// `rs` when given), sets its find mode and switches the grid's filter bar.
void PoveziGrid(bool bTrazi, kovra::datagrid::DataGrid *grid, std::shared_ptr<kovra::db::Recordset> rs = nullptr);
// PoveziGrid with the find mode on; always 0.
short PoveziGridTrazi(kovra::datagrid::DataGrid *grid, std::shared_ptr<kovra::db::Recordset> rs);
// Puts a new wrapper bound to the grid (and recordset) into AktivniGrid, as a
// window does when its grid gets the focus or before it prints or exports.
std::shared_ptr<clsGrid> VeziAktivniGrid(kovra::datagrid::DataGrid *grid, std::shared_ptr<kovra::db::Recordset> rs = nullptr);

// The "Tabela" menu of the table commands (Excel, Filter Ctrl+F, Traži Ctrl+L,
// Sortiraj, Sortiraj unazad), acting on the focused grid through AktivniGrid,
// or with no grid focused on the grid already bound in the window of `parent`.
QMenu *napraviMeniTabela(QWidget *parent);

} // namespace kovra::grid
