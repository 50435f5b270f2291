/*
 * Picks the workbook reader by the file's first bytes and reports files that cannot be opened or
 * match neither signature.
 */
#include "SheetRows.h"

#include "XlsReader.h"
#include "XlsxReader.h"

#include <QFile>

namespace kovra::sheet {

SheetRows readWorkbookSheet(const QString &path, const QString &sheetName)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        SheetRows out;
        // Both values go into one arg() call, so a "%2" inside the path is not taken for a
        // placeholder.
        out.error = f.exists() ? QStringLiteral("Fajl %1 se ne može otvoriti: %2").arg(path, f.errorString())
                               : QStringLiteral("Ne postoji fajl %1").arg(path);
        return out;
    }
    // A shorter or empty file yields fewer bytes and simply matches no signature.
    const QByteArray head = f.read(8);
    f.close();
    // A compound document (Excel 97-2003) and a zip package (.xlsx) each
    // start with their own signature.
    static const QByteArray compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (head == compound)
        return readXlsSheet(path, sheetName);
    if (head.startsWith("PK\x03\x04"))
        return readXlsxSheet(path, sheetName);
    SheetRows out;
    out.error = QStringLiteral("Fajl %1 nije Excel radna sveska (.xls ili .xlsx)").arg(path);
    return out;
}

} // namespace kovra::sheet
