#pragma once
// Reads the cells of one worksheet of an Excel 97-2003 workbook (.xls). The
// parsing library (libfreexl) is not safe on malformed files, so the file is
// parsed by a process of its own, kovra-xlsread (xlsread/), started with the
// file and sheet as arguments (no shell); its standard output brings the
// cells back (SheetFrames.h). A reading process that crashes, runs past its
// time or writes anything but a well-formed answer leaves the program whole,
// and the file is refused with a message that it cannot be read.
//
// What comes back: numbers in the file's own number form with a decimal
// point ("7", "1234.5"), texts as their text, dates as "yyyy-MM-dd", the
// cached value of a formula; a file that is too large, not a BIFF8 workbook,
// or protected by a password is refused with a message.

#include "SheetRows.h"

namespace kovra::sheet {

SheetRows readXlsSheet(const QString &path, const QString &sheetName);

// How .xls files are read: the reading program (empty: kovra-xlsread beside
// the running program, else the one of this build) and how long one read may
// take. Tests set other values.
struct XlsReadProcess {
    QString program;
    int timeoutMs = 30000;
};
XlsReadProcess &xlsReadProcess();

} // namespace kovra::sheet
