// velmor-inspect settings [--processors N] [FILE]: every setting as held, section by section.
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "core/settings.h"
#include "platform/numtext.h"
#include "tools/inspect.h"

// Reads the settings under a processor count and an optional file name, both taken from the
// arguments, and prints the dump. Reading waits until all arguments are parsed, so their order
// does not matter.
int inspect_settings(int argc, char** argv)
{
    Settings settings;
    CommandLine cl;
    SettingsEnvironment env;
    // The standard library may return 0 here when the count is unknown; --processors replaces the
    // value.
    env.processorCount = int32_t(std::thread::hardware_concurrency());
    int files = 0;
    for (int i = 2; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--processors" && i + 1 < argc) {
            env.processorCount = num_parse_int(argv[++i]);
        } else if (!arg.starts_with("--") && files++ == 0) {
            // Only the first FILE gets here; a second one ends in the usage message.
            settings.paths.settingsName = argv[i];
            cl.cl_settings_given = 1;
        } else {
            std::fputs("usage: velmor-inspect settings [--processors N] [FILE]\n", stderr);
            return 2;
        }
    }
    cfg_read_settings(settings, cl, env);
    std::string out = cfg_dump_settings(settings);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::ferror(stdout) ? 1 : 0;
}
