#pragma once
// libxlsxwriter, loaded at run time.
//
// libxlsxwriter packs the workbook with the system's minizip, whose functions
// (zipOpen3, zipWriteInFileInZip, ...) have the same names as the modified
// copies inside QuaZip. Linked normally, whichever library the loader meets
// first serves both, and the other crashes (a workbook write ends in QuaZip's
// device-based zip code). Loaded here with its own dependencies bound first,
// libxlsxwriter always reaches its own minizip, and QuaZip keeps its own.

#include <QString>
#include <xlsxwriter.h>

namespace kovra::sheet {

struct XlsxLibrary {
    decltype(&::workbook_new_opt) workbook_new_opt = nullptr;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
    decltype(&::workbook_add_format) workbook_add_format = nullptr;
    decltype(&::workbook_close) workbook_close = nullptr;
    decltype(&::format_set_num_format) format_set_num_format = nullptr;
    decltype(&::format_set_align) format_set_align = nullptr;
    decltype(&::format_set_font_name) format_set_font_name = nullptr;
    decltype(&::format_set_font_size) format_set_font_size = nullptr;
    decltype(&::format_set_bold) format_set_bold = nullptr;
    decltype(&::format_set_pattern) format_set_pattern = nullptr;
    decltype(&::format_set_bg_color) format_set_bg_color = nullptr;
    decltype(&::format_set_text_wrap) format_set_text_wrap = nullptr;
    decltype(&::worksheet_set_column) worksheet_set_column = nullptr;
    decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
    decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
    decltype(&::worksheet_write_boolean) worksheet_write_boolean = nullptr;
    decltype(&::worksheet_write_datetime) worksheet_write_datetime = nullptr;
    decltype(&::worksheet_write_blank) worksheet_write_blank = nullptr;
    decltype(&::worksheet_write_formula_num) worksheet_write_formula_num = nullptr;
    decltype(&::worksheet_set_zoom) worksheet_set_zoom = nullptr;
    decltype(&::lxw_strerror) lxw_strerror = nullptr;

    // The loaded library, or nullptr with the reason in *error.
    static const XlsxLibrary *get(QString *error = nullptr);
};

} // namespace kovra::sheet
