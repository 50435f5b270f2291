#pragma once
// A row typed into a grid's new-row line that its table has not taken (it
// refused it so far: a required column left empty, a value another row
// holds) lives only in the window. Every window whose grid adds rows asks
// here before it closes, so that what the clerk typed is never dropped
// without a word.

#include <QString>

class QWidget;

namespace kovra::grid {

// The question for a row of the table the window names `tabela`:
// "Stavka iz novog reda tabele "Banke" još nije upisana.
// Zatvoriti prozor bez nje?"
QString pitanjeNovogReda(const QString &tabela);

// Does a grid of the window hold a new row its table has not taken?
bool imaNeupisanRed(const QWidget *prozor);

// May the window close? True when none of its grids holds such a row, or the
// clerk answered "Da" to `pitanje` (the rows are then dropped unwritten);
// false on "Ne": the window stays open with what was typed.
bool zatvoritiBezNovogReda(QWidget *prozor, const QString &pitanje);

} // namespace kovra::grid
