/*
 * Copies one sheet of an .xls workbook into lists of texts through freexl. Existence and size are
 * checked before the library opens the file; then a password is ruled out, the sheet is found by
 * name and made the active one, because dimensions and cells are asked of the active sheet. Each
 * cell becomes text in cellText. A refusal returns a message and no rows, and ok is set only as
 * the last step.
 */
#include "XlsCells.h"

#include <freexl.h>

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace kovra::sheet {

namespace {

// A workbook the program reads is a few hundred rows; the library keeps the
// whole sheet in memory, so a file far larger than any such sheet is refused
// before it is parsed.
constexpr qint64 kMaxFile = 32ll * 1024 * 1024;

// Closes the library's handle on every way out.
struct Handle {
    // Null until freexl_open fills it, so a failed open leaves nothing to close.
    const void *h = nullptr;
    ~Handle()
    {
        if (h)
            freexl_close(h);
    }
};

// 7.0 gives "7" and 1e-7 gives "0.0000001".
QString numberText(double d)
{
    // The shortest text that reads back as the same number, with a decimal
    // point and no exponent: what the .xlsx reader gives for the same cell.
    return QString::number(d, 'f', QLocale::FloatingPointShortest);
}

// Dates and times arrive from the library already as text, so they share the text branch. A null
// text pointer and any other cell type give an empty text.
QString cellText(const FreeXL_CellValue &v)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
        return QString::number(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return numberText(v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
    default:
        return {};
    }
}

} // namespace

SheetRows readXlsCells(const QString &path, const QString &sheetName)
{
    SheetRows out;
    const QFileInfo fi(path);
    if (!fi.exists()) {
        out.error = QStringLiteral("Ne postoji fajl %1").arg(path);
        return out;
    }
    if (fi.size() > kMaxFile) {
        out.error = QStringLiteral("Fajl %1 je prevelik za Excel radnu svesku sa obračunom").arg(path);
        return out;
    }
    Handle wb;
    const QByteArray name = QFile::encodeName(path);
    if (freexl_open(name.constData(), &wb.h) != FREEXL_OK || !wb.h) {
        out.error = QStringLiteral("Fajl %1 nije Excel 97-2003 radna sveska (.xls) ili je oštećen").arg(path);
        return out;
    }
    unsigned int info = 0;
    if (freexl_get_info(wb.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        out.error = QStringLiteral("Fajl %1 je zaštićen lozinkom; snimite ga bez lozinke").arg(path);
        return out;
    }
    unsigned int sheets = 0;
    // A failed count skips the search, and the call ends with the message about a missing sheet.
    if (freexl_get_info(wb.h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
        sheets = 0;
    int index = -1;
    // The library takes the index as an unsigned short: 65536 would wrap to 0 and name the first
    // sheet again. Of names equal but for case, the first wins.
    for (unsigned int i = 0; i < sheets && i <= 0xFFFF; ++i) {
        const char *n = nullptr;
        if (freexl_get_worksheet_name(wb.h, static_cast<unsigned short>(i), &n) == FREEXL_OK && n
            && QString::fromUtf8(n).compare(sheetName, Qt::CaseInsensitive) == 0) {
            index = int(i);
            break;
        }
    }
    if (index < 0) {
        out.error = QStringLiteral("U fajlu %1 ne postoji list %2").arg(path, sheetName);
        return out;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(wb.h, static_cast<unsigned short>(index)) != FREEXL_OK
        || freexl_worksheet_dimensions(wb.h, &rows, &columns) != FREEXL_OK) {
        out.error = QStringLiteral("List %1 fajla %2 se ne može pročitati").arg(sheetName, path);
        return out;
    }
    // The cap limits only the memory reserved in advance on the file's word; the loop still goes
    // through all rows.
    out.rows.reserve(int(std::min<unsigned int>(rows, 65536)));
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList row;
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v{};
            if (freexl_get_cell_value(wb.h, r, c, &v) != FREEXL_OK) {
                out.error = QStringLiteral("List %1 fajla %2 nije ispravan (red %3, kolona %4)")
                                .arg(sheetName, path)
                                .arg(r + 1)
                                .arg(c + 1);
                // One unreadable cell refuses the whole sheet, so the rows read before it are
                // dropped.
                out.rows.clear();
                return out;
            }
            row.append(cellText(v));
        }
        // Only the tail is cut: "7", "", "x", "" becomes three texts, so columns keep their
        // positions. A row left with nothing is still appended, which keeps row numbers in step
        // with the sheet.
        while (!row.isEmpty() && row.constLast().isEmpty())
            row.removeLast();
        out.rows.append(row);
    }
    out.ok = true;
    return out;
}

} // namespace kovra::sheet
