#pragma once
// Reads the cells of one worksheet of an Excel 97-2003 workbook (.xls, BIFF8
// inside a compound document) through libfreexl: no office program needed.
// Numbers come in the file's own number form with a decimal point ("7",
// "1234.5"), texts as their text (UTF-8 whatever the workbook's code page),
// dates as "yyyy-MM-dd" and times as the library gives them. Formulas give
// their cached value. The file is only read; a file that is too large, not a
// BIFF8 workbook, or protected by a password is refused with a message.
//
// The library can read outside its buffers on a malformed file, so only the
// reading process kovra-xlsread (main.cpp) calls this; the program reads
// .xls files through readXlsSheet (XlsReader.h), which starts that process.

#include "platform/sheet/SheetRows.h"

namespace kovra::sheet {

SheetRows readXlsCells(const QString &path, const QString &sheetName);

} // namespace kovra::sheet
