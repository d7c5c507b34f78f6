// velmor-inspect: a developer tool that loads what the program loads and prints what it made of it.
#include <clocale>
#include <cstdio>
#include <string_view>

#include "tools/inspect.h"

namespace {

// Dispatches by name: main looks up the first argument in kSubcommands and calls the function
// found with argc and argv unchanged, so a subcommand finds its own arguments from argv[2] on. Its
// return value becomes the exit code. The help text is printed from the same table, so one new row
// adds both a command and its help.
struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* usage;
};

// Rows are tried from the top and the first match runs, so names must be unique. A usage text of
// several lines carries its own line breaks and indents, because usage() puts the program name
// before its first line only.
const Subcommand kSubcommands[] = {
    {"blocks", inspect_blocks, "blocks PROGRAM --ctl FILE"},
    {"ctl", inspect_ctl, "ctl FILE"},
    {"settings", inspect_settings, "settings [--processors N] [FILE]"},
    {"work", inspect_work,
     "work define X0 Y0 Z0 X1 Y1 Z1 --pitch P [--data-level N] [SAVE]\n"
     "  velmor-inspect work --dmf FILE [--data-level N] [SAVE]\n"
     "  velmor-inspect work --stl FILE [--ini FILE] [--data-level N] [SAVE]\n"
     "    SAVE: --save FILE [--kind N] [--save-level 1|2|3] [--int]"},
    {"render", inspect_render,
     "render (--block X0 Y0 Z0 X1 Y1 Z1 --pitch P | --dmf FILE) [--az A] [--tilt B] [--size WxH] [--pocket CX CY R DEPTH]... "
     "[--pen N] [--mesh] -o OUT.png"},
    {"cmdline", inspect_cmdline, "cmdline [--load EXTS]... [--save EXTS]... [--mod N]... [--os CODE] [--] ARGS..."},
    {"ttl", inspect_ttl, "ttl [--ini FILE] FILE"},
    {"mtl", inspect_mtl, "mtl FILE"},
    {"ctc", inspect_ctc, "ctc FILE"},
    {"tool", inspect_tool, "tool --ttl T [--mtl M] --slot N [--pitch P] [--ini FILE] [--outline]"},
    {"nc", inspect_nc, "nc PROGRAM [--ctl C] [--ttl T] [--mtl M]"},
    {"check", inspect_check, "check PROGRAM [--ctl C] [--ttl T] [--mtl M] [--ini I]"},
    {"menu", inspect_menu, "menu [--mes FILE]"},
    {"env", inspect_env, "env"},
    {"sync", inspect_sync, "sync NAME [--total N]"},
    {"plugins", inspect_plugins, "plugins [--dir DIR]"},
    {"cutdata", inspect_cutdata, "cutdata FILE  (binary cut data as text lines; steps counted per line)"},
};

int usage()
{
    std::fputs("usage:\n", stderr);
    for (const Subcommand& s : kSubcommands) std::fprintf(stderr, "  velmor-inspect %s\n", s.usage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Adopt the user's locale as the windowed program does: every number must still read and
    // print with a decimal point.
    std::setlocale(LC_ALL, "");
    // This must precede the loop: without arguments argv[1] is null, and a string_view may not be
    // built from that.
    if (argc < 2) return usage();
    for (const Subcommand& s : kSubcommands)
        if (std::string_view(argv[1]) == s.name) return s.run(argc, argv);
    return usage();
}
