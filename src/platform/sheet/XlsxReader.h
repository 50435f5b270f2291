#pragma once
// Reads the cells of one worksheet of an .xlsx workbook (Office Open XML):
// no office program needed. Each row becomes a list of cell texts by column
// position (empty text for an empty cell); numbers come as written in the
// file ("7", "1234.5"), shared and inline strings as their text, Booleans as
// "1"/"0". Formulas give their cached value. The file is only read, and its
// parts are bounded in size, so a hostile file cannot exhaust memory.

#include "SheetRows.h"

namespace kovra::sheet {

using XlsxSheet = SheetRows;

// The sheet named `sheetName` (compared without regard to case).
XlsxSheet readXlsxSheet(const QString &path, const QString &sheetName);

} // namespace kovra::sheet
