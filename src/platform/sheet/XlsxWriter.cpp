// .xlsx through libxlsxwriter.
#include "SafeFile.h"
#include "Sheet.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include "XlsxLibrary.h"

namespace kovra::sheet {

namespace {

// Bool is not in the list, so true and false go to their own branch in writeXlsx, and digits held
// in a QString count as text.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Looks for a doubled y or d in any case: "dd.mm.yyyy" and "d.m.yy" pass, "0.00" and "hh:mm" do
// not.
bool isDateFormat(const QString &f)
{
    const QString l = f.toLower();
    return l.contains(QLatin1String("yy")) || l.contains(QLatin1String("dd"));
}

// Milliseconds travel as a fraction of the second: 5 s and 250 ms become 5.25.
lxw_datetime toLxw(const QDateTime &dt)
{
    lxw_datetime d;
    d.year = dt.date().year();
    d.month = dt.date().month();
    d.day = dt.date().day();
    d.hour = dt.time().hour();
    d.min = dt.time().minute();
    d.sec = dt.time().second() + dt.time().msec() / 1000.0;
    return d;
}

} // namespace

bool canWriteXlsx(QString *error)
{
    return XlsxLibrary::get(error) != nullptr;
}

bool writeXlsx(const Sheet &sheet, const QString &path, QString *error)
{
    // The library writes to the temporary path of this object, and commit() is reached only after
    // the workbook has closed without error; each earlier return leaves without a commit.
    PendingFile out(path);
    if (!out.isValid()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    const XlsxLibrary *x = XlsxLibrary::get(error);
    if (!x)
        return false;
    const QByteArray tmp = out.tempPath().toLocal8Bit();
    lxw_workbook_options opts{};
    // With this off the library holds the cells in memory until workbook_close, which writes them
    // out.
    opts.constant_memory = LXW_FALSE;
    opts.tmpdir = nullptr;
    lxw_workbook *wb = x->workbook_new_opt(tmp.constData(), &opts);
    if (!wb) {
        if (error)
            *error = QStringLiteral("The workbook could not be created");
        return false;
    }
    // Excel allows 31 characters in a sheet name. The cut is made before the change to UTF-8, so
    // 31 letters Š stay whole although they take 62 bytes. An empty name is passed as null, and
    // the library then picks one.
    const QByteArray sheetName = sheet.name().left(31).toUtf8();
    lxw_worksheet *ws = x->workbook_add_worksheet(wb, sheetName.isEmpty() ? nullptr : sheetName.constData());
    if (!ws) {
        // Closing is also what frees the workbook, so it is needed here although the result no
        // longer matters.
        x->workbook_close(wb);
        if (error)
            *error = QStringLiteral("The worksheet could not be created");
        return false;
    }

    // One format per style, and a date variant for styles of date cells
    // that carry no date pattern of their own.
    QVector<lxw_format *> formats(sheet.styleCount(), nullptr);
    // Keyed by style index; date cells without a style share the entry of their negative index.
    QHash<int, lxw_format *> dateFormats;
    // The number format comes apart from the style, so that a date variant can keep the font,
    // alignment and fill of s and change the pattern alone. The formats belong to the workbook and
    // are freed when it closes.
    auto makeFormat = [&](const CellStyle &s, const QString &numFmt) {
        lxw_format *f = x->workbook_add_format(wb);
        if (!numFmt.isEmpty())
            x->format_set_num_format(f, numFmt.toUtf8().constData());
        switch (s.align) {
        case HAlign::Left: x->format_set_align(f, LXW_ALIGN_LEFT); break;
        case HAlign::Right: x->format_set_align(f, LXW_ALIGN_RIGHT); break;
        case HAlign::Center: x->format_set_align(f, LXW_ALIGN_CENTER); break;
        case HAlign::General: break;
        }
        if (!s.fontName.isEmpty())
            x->format_set_font_name(f, s.fontName.toUtf8().constData());
        if (s.fontSize > 0)
            x->format_set_font_size(f, s.fontSize);
        if (s.bold)
            x->format_set_bold(f);
        if (s.greyFill) {
            x->format_set_pattern(f, LXW_PATTERN_SOLID);
            x->format_set_bg_color(f, 0xC0C0C0);
        }
        if (s.wrap)
            x->format_set_text_wrap(f);
        return f;
    };
    // Has to run before the columns and cells below, which look formats up by style index:
    // formats[i] stands for sheet.style(i).
    for (int i = 0; i < sheet.styleCount(); ++i)
        formats[i] = makeFormat(sheet.style(i), sheet.style(i).numberFormat);
    auto dateFormat = [&](int style) -> lxw_format * {
        if (style >= 0 && isDateFormat(sheet.style(style).numberFormat))
            return formats[style];
        // Style 3 with the pattern "0.00" gets one date variant at its first date cell, and later
        // date cells of style 3 reuse it instead of adding a format each.
        auto it = dateFormats.find(style);
        if (it != dateFormats.end())
            return it.value();
        lxw_format *f = makeFormat(style >= 0 ? sheet.style(style) : CellStyle{}, QStringLiteral("dd.mm.yyyy"));
        dateFormats.insert(style, f);
        return f;
    };

    const int ncols = sheet.columnCount();
    for (int c = 0; c < ncols; ++c) {
        const Column *col = sheet.columnAt(c);
        if (!col || (col->width <= 0 && col->style < 0))
            continue;
        // A column that has only a style still needs a width in this call, hence the library's
        // default.
        x->worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), col->width > 0 ? col->width : LXW_DEF_COL_WIDTH,
                             col->style >= 0 ? formats[col->style] : nullptr);
    }

    lxw_error err = LXW_NO_ERROR;
    // Both loop conditions test err, so the first failed write ends the whole fill and its code is
    // kept for the message.
    for (int r = 0; r < sheet.rowCount() && err == LXW_NO_ERROR; ++r) {
        for (int c = 0; c < ncols && err == LXW_NO_ERROR; ++c) {
            const Cell *cell = sheet.cell(r, c);
            if (!cell)
                continue;
            const int st = sheet.effectiveStyle(r, c);
            lxw_format *f = st >= 0 ? formats[st] : nullptr;
            const QVariant &v = cell->value;
            const auto row = lxw_row_t(r);
            const auto col = lxw_col_t(c);
            if (!cell->formula.isEmpty()) {
                // The cell's value is stored beside the formula as its result, for readers that do
                // not calculate; a value that is no number is stored as 0.
                err = x->worksheet_write_formula_num(ws, row, col, cell->formula.toUtf8().constData(), f, v.toDouble());
            } else if (!v.isValid() || v.isNull()) {
                // f may come from effectiveStyle while the cell has no style of its own; a blank
                // is written only for a style set on the cell itself.
                if (f && cell->style >= 0)
                    err = x->worksheet_write_blank(ws, row, col, f);
            } else if (isNumber(v)) {
                err = x->worksheet_write_number(ws, row, col, v.toDouble(), f);
            } else if (v.typeId() == QMetaType::Bool) {
                err = x->worksheet_write_boolean(ws, row, col, v.toBool() ? 1 : 0, f);
            } else if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) {
                const QDateTime dt = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
                // A date that is not valid leaves the cell unwritten and is not an error.
                if (dt.isValid()) {
                    lxw_datetime d = toLxw(dt);
                    err = x->worksheet_write_datetime(ws, row, col, &d, dateFormat(st));
                }
            } else {
                const QByteArray s = v.toString().toUtf8();
                if (!s.isEmpty())
                    err = x->worksheet_write_string(ws, row, col, s.constData(), f);
                else if (f && cell->style >= 0)
                    err = x->worksheet_write_blank(ws, row, col, f);
            }
        }
    }
    if (sheet.zoom() != 100)
        x->worksheet_set_zoom(ws, uint16_t(sheet.zoom()));
    // Runs after a failed write too, since it frees the workbook. The first write error takes
    // precedence over an error from closing.
    const lxw_error closeErr = x->workbook_close(wb);
    if (err == LXW_NO_ERROR)
        err = closeErr;
    if (err != LXW_NO_ERROR) {
        if (error)
            *error = QString::fromUtf8(x->lxw_strerror(err));
        return false;
    }
    if (!out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace kovra::sheet
