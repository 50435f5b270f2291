#pragma once
// The cells of one worksheet as read from a workbook file: each row a list of
// cell texts by column position (empty text for an empty cell). Shared by the
// readers of the two workbook formats and by the reader that picks one of
// them by the file's content.

#include <QList>
#include <QString>
#include <QStringList>

namespace kovra::sheet {

struct SheetRows {
    bool ok = false;
    QString error;                 // why not, in the program's language
    QList<QStringList> rows;       // by row index, from the first row of the sheet
};

// The sheet named `sheetName` (compared without regard to case) of an .xlsx
// or an Excel 97-2003 .xls workbook, whichever the file's first bytes show it
// to be; the file's name does not decide. Anything else is refused with a
// message that says so.
SheetRows readWorkbookSheet(const QString &path, const QString &sheetName);

} // namespace kovra::sheet
