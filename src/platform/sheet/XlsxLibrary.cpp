/*
 * Loads libxlsxwriter on first use and fills a table of its functions, which callers use instead
 * of linking to the library. The attempt is made once per run and its outcome kept, failure
 * included. The table is handed out only when every function was found, so callers need no null
 * checks on its members.
 */
#include "XlsxLibrary.h"

#include <dlfcn.h>

namespace kovra::sheet {

namespace {

struct Loaded {
    XlsxLibrary lib;
    QString error;
    bool ok = false;
};

Loaded load()
{
    Loaded l;
    // RTLD_NOW makes unresolved functions fail the load here rather than a later call; RTLD_LOCAL
    // keeps the library's names out of other libraries' lookups.
    int flags = RTLD_NOW | RTLD_LOCAL;
#ifdef RTLD_DEEPBIND
    flags |= RTLD_DEEPBIND;
#endif
    void *h = nullptr;
    for (const char *name : {"libxlsxwriter.so.4", "libxlsxwriter.so"}) {
        h = dlopen(name, flags);
        if (h)
            break;
    }
    if (!h) {
        // Read once into a variable, because dlerror() clears the message it returns.
        const char *e = dlerror();
        l.error = QStringLiteral("libxlsxwriter could not be loaded: %1").arg(QString::fromLocal8Bit(e ? e : "unknown"));
        return l;
    }
    bool all = true;
    auto sym = [&](auto &fn, const char *name) {
        // The pointer type comes from the member, itself declared from the library's header. A
        // further function needs a member there and a line below.
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name));
        if (!fn) {
            all = false;
            // With several missing, the last one is named.
            l.error = QStringLiteral("libxlsxwriter lacks %1").arg(QLatin1String(name));
        }
    };
    XlsxLibrary &x = l.lib;
    sym(x.workbook_new_opt, "workbook_new_opt");
    sym(x.workbook_add_worksheet, "workbook_add_worksheet");
    sym(x.workbook_add_format, "workbook_add_format");
    sym(x.workbook_close, "workbook_close");
    sym(x.format_set_num_format, "format_set_num_format");
    sym(x.format_set_align, "format_set_align");
    sym(x.format_set_font_name, "format_set_font_name");
    sym(x.format_set_font_size, "format_set_font_size");
    sym(x.format_set_bold, "format_set_bold");
    sym(x.format_set_pattern, "format_set_pattern");
    sym(x.format_set_bg_color, "format_set_bg_color");
    sym(x.format_set_text_wrap, "format_set_text_wrap");
    sym(x.worksheet_set_column, "worksheet_set_column");
    sym(x.worksheet_write_string, "worksheet_write_string");
    sym(x.worksheet_write_number, "worksheet_write_number");
    sym(x.worksheet_write_boolean, "worksheet_write_boolean");
    sym(x.worksheet_write_datetime, "worksheet_write_datetime");
    sym(x.worksheet_write_blank, "worksheet_write_blank");
    sym(x.worksheet_write_formula_num, "worksheet_write_formula_num");
    sym(x.worksheet_set_zoom, "worksheet_set_zoom");
    sym(x.lxw_strerror, "lxw_strerror");
    l.ok = all;
    return l;
}

} // namespace

const XlsxLibrary *XlsxLibrary::get(QString *error)
{
    // The library handle is never closed, so the pointers stay valid until the program ends.
    static const Loaded loaded = load();
    if (!loaded.ok) {
        if (error)
            *error = loaded.error;
        return nullptr;
    }
    return &loaded.lib;
}

} // namespace kovra::sheet
