// velmor-inspect ttl [--ini FILE] FILE: the tool table as read, slot by slot.
#include <cstdio>
#include <string>
#include <string_view>

#include "core/tool_dump.h"
#include "tools/inspect.h"
#include "tools/inspect_definitions.h"

// Parses the arguments, then reads the settings first, because the table read takes its pitch from
// them and FILE must replace whatever table path they named. The dump is printed before the file
// status is looked at, so it appears even when the exit code is 1.
int inspect_ttl(int argc, char** argv)
{
    std::string ini, file;
    for (int i = 2; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--ini" && i + 1 < argc) {
            ini = argv[++i];
        } else if (!arg.starts_with("--") && file.empty()) {
            file = argv[i];
        } else {
            // An empty name is the error signal: an unknown option or a second file name ends in
            // the usage text.
            file.clear();
            break;
        }
    }
    if (file.empty()) {
        std::fputs("usage: velmor-inspect ttl [--ini FILE] FILE\n", stderr);
        return 2;
    }
    InspectDefinitions d;
    d.read_settings(ini);
    d.settings.table.tool_table_path = file;
    ttl_read_tool_table(d.table, d.tool, d.files, d.context(d.settings.define.work_pitch), 0);
    std::string out = ttl_dump_tool_table(d.table, d.files);
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (d.files.def_file_status[kDefFileToolTable] != 1) return 1;
    return std::ferror(stdout) ? 1 : 0;
}
