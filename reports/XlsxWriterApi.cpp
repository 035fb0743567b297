#include "reports/XlsxWriterApi.h"

#include <dlfcn.h>
#include <type_traits>

namespace {
const XlsxWriterApi* Load()
{
    // QuaZip, linked into the program, exports its own changed copy of the
    // zip functions that libxlsxwriter takes from minizip; a plain load would
    // bind libxlsxwriter to QuaZip's copy. A namespace of its own gives it
    // minizip's. (RTLD_DEEPBIND would too, but AddressSanitizer refuses
    // to load a library that way.)
    void* lib = dlmopen(LM_ID_NEWLM, "libxlsxwriter.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        lib = dlmopen(LM_ID_NEWLM, "libxlsxwriter.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return nullptr;
    static XlsxWriterApi api;
    bool ok = true;
    auto bind = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        ok = ok && fn;
    };
    bind(api.workbook_new, "workbook_new");
    bind(api.workbook_add_worksheet, "workbook_add_worksheet");
    bind(api.workbook_add_format, "workbook_add_format");
    bind(api.workbook_close, "workbook_close");
    bind(api.format_set_font_name, "format_set_font_name");
    bind(api.format_set_font_size, "format_set_font_size");
    bind(api.format_set_num_format, "format_set_num_format");
    bind(api.format_set_align, "format_set_align");
    bind(api.worksheet_set_column, "worksheet_set_column");
    bind(api.worksheet_merge_range, "worksheet_merge_range");
    bind(api.worksheet_write_string, "worksheet_write_string");
    bind(api.worksheet_write_number, "worksheet_write_number");
    bind(api.worksheet_write_formula_num, "worksheet_write_formula_num");
    return ok ? &api : nullptr;
}
}  // namespace

const XlsxWriterApi* Xlsx()
{
    static const XlsxWriterApi* api = Load();
    return api;
}
