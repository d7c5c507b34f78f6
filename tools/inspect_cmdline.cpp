// velmor-inspect cmdline [--load EXTS]... [--save EXTS]... [--mod N]... [--os CODE] [--] ARGS...:
// what the program makes of a command line. ARGS are joined into one command-line text as the
// program joins its own arguments; the tool's own options (two dashes) stand before them.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_line.h"
#include "core/settings.h"
#include "platform/numtext.h"
#include "tools/inspect.h"

namespace {

int usage()
{
    std::fputs("usage: velmor-inspect cmdline [--load EXTS]... [--save EXTS]... [--mod N]... [--os CODE] [--] ARGS...\n",
               stderr);
    return 2;
}

} // namespace

int inspect_cmdline(int argc, char** argv)
{
    CommandLineEnvironment env;
    size_t loads = 0, saves = 0;
    int i = 2;
    for (; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (!arg.starts_with("--")) break;
        if (i + 1 >= argc) return usage();
        std::string_view value = argv[++i];
        if (arg == "--load" && loads < env.load_slots.size()) {
            env.load_slots[loads++] = {1, std::string(value)};
        } else if (arg == "--save" && saves < env.save_slots.size()) {
            env.save_slots[saves++] = {1, std::string(value)};
        } else if (arg == "--mod" && env.mod_slot_count < 3) {
            // N is the module: 0 vlmod, 1 vlmod1, 2 vlmod2, 3 vlmod3; slots are given in order.
            int32_t module = num_parse_int(value);
            if (module < 0 || module > 3) return usage();
            env.mod_slots[size_t(module)] = ++env.mod_slot_count;
        } else if (arg == "--os") {
            env.os_version_code = num_parse_int(value);
        } else {
            return usage();
        }
    }
    std::vector<const char*> args{"velmor"};
    for (; i < argc; ++i) args.push_back(argv[i]);
    std::string text = cfg_join_arguments(int(args.size()), args.data());

    CommandLine cl;
    Settings settings;
    cfg_parse_command_line(cl, settings, env, text);
    std::string out = "text: " + text + "\n" + cfg_dump_command_line(cl, settings);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::ferror(stdout) ? 1 : 0;
}
