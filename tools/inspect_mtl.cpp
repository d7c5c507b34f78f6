// velmor-inspect mtl FILE: the machine definition as read.
#include <cstdio>
#include <string>
#include <string_view>

#include "core/tool_dump.h"
#include "tools/inspect.h"
#include "tools/inspect_definitions.h"

// Reads one machine file into fresh definitions, with no settings file involved, and prints the
// dump of the result.
int inspect_mtl(int argc, char** argv)
{
    if (argc != 3 || std::string_view(argv[2]).starts_with("--")) {
        std::fputs("usage: velmor-inspect mtl FILE\n", stderr);
        return 2;
    }
    InspectDefinitions d;
    mtl_read_machine_file(d.machine, d.tool, d.files, argv[2], d.host);
    std::string out = mtl_dump_machine(d.machine, d.files);
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Tested after the dump is written: a file that did not open still gives a listing, and only
    // exit code 1 tells.
    if (d.files.def_file_status[kDefFileMachine] != 1) return 1;
    return std::ferror(stdout) ? 1 : 0;
}
