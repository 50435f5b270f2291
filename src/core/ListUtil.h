#pragma once
// Small routines the windows use around their list boxes, combo boxes and
// data grids: filling a list from a recordset, finding an item by its
// leading text, fitting grid columns, the bookmarks of the selected grid
// rows, and choosing, remembering and restoring the font of each grid
// (program settings file, section "Font <grid name>": FontName, FontSize,
// FontBold). Binding the shared grid wrapper (PoveziGrid) is in grid/GridState.h.

#include "platform/db/Recordset.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class QWidget;

namespace kovra::datagrid {
class DataGrid;
class DataGridColumn;
}

namespace kovra::core {

// Fills a list box (QListWidget) or combo box (QComboBox), one item a row:
// the values of the display fields (names, or positions as numbers), each
// followed by a blank, the last blank removed; a true/false field shows
// " +" or " -". Each item's data (Qt::UserRole) is the key field's value,
// or for a text key the number it holds (none when it holds no number).
// A closed recordset leaves the box as it was; an empty one clears it.
// Afterwards the recordset stands where it stood and no item is selected.
void PuniListu(QWidget *lista, const QString &kljucnoPolje, kovra::db::Recordset *rs, const QVariantList &polja);
void PuniListu(QWidget *lista, const QString &kljucnoPolje, kovra::db::Recordset *rs, const QStringList &polja);
// Index of the first item (after `pocetak`, wrapping round; -1: the whole
// list from the top) whose text begins with `tekst`, letter case ignored;
// -1 when none does, 0 on any failure.
int NadjiUListi(QWidget *lista, const QString &tekst, int pocetak = -1);
// Fits the width of every column of a grid with data to its contents.
// samoSire: a column is only widened, never narrowed (the width its window
// gave it is the least it keeps).
void PrilagodiKolone(kovra::datagrid::DataGrid *grid, bool samoSire = false);
// The width a grid column needs to show `tekst` (a value it holds) whole in
// the column's own font: the text, the cell's margins and its grid line,
// as PrilagodiKolone measures every cell.
int sirinaKolone(const kovra::datagrid::DataGridColumn *kolona, const QString &tekst);
// The same for the widest of `tekstovi` (0 when all are empty), laying out
// only the texts that can still be the widest, as PrilagodiKolone does.
int sirinaKolone(const kovra::datagrid::DataGridColumn *kolona, const QStringList &tekstovi);
// The bookmarks of the grid's selected rows, valid in the recordset.
QList<kovra::db::Bookmark> OznaceniRedovi(kovra::db::Recordset *rs, kovra::datagrid::DataGrid *grid);
// izaberi = true: the user picks a font for the grid, which is applied and
// saved; false: the saved font is applied (a grid without one keeps its own).
void IzborFonta(kovra::datagrid::DataGrid *grid, bool izaberi);
// Saves the current font into the section (upis = true) or loads it from there.
void FontPodesavanja(bool upis, const QString &sekcija = {});

// The current font shared by the two routines above.
struct TekuciFont {
    QString ime;
    double velicina = 0;
    int bold = 0;          // 0 or -1
};
TekuciFont &tekuciFont();

// The font dialog (initial font in, chosen font out; nullopt when it was
// closed without a choice). Tests replace it; an empty function restores QFontDialog.
using DijalogFonta = std::function<std::optional<QFont>(const QFont &pocetni)>;
void setDijalogFonta(DijalogFonta f);

} // namespace kovra::core
