#pragma once
// Reads the cells of one worksheet of an Excel 97-2003 workbook (.xls, BIFF8
// inside a compound document) through libfreexl: no office program needed.
// Numbers come in the file's own number form with a decimal point ("7",
// "1234.5"), texts as their text (UTF-8 whatever the workbook's code page),
// dates as "yyyy-MM-dd" and times as the library gives them. Formulas give
// their cached value. The file is only read; a file that is too large, not a
// BIFF8 workbook, or protected by a password is refused with a message.

#include "SheetRows.h"

namespace kovra::sheet {

SheetRows readXlsSheet(const QString &path, const QString &sheetName);

} // namespace kovra::sheet
