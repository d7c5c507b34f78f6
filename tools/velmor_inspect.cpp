// velmor-inspect: a developer tool that loads what the program loads and prints what it made of it.
//   velmor-inspect settings [--processors N] [FILE]   every setting as held, section by section
#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "core/settings.h"
#include "platform/numtext.h"

namespace {

int usage()
{
    std::fputs("usage: velmor-inspect settings [--processors N] [FILE]\n", stderr);
    return 2;
}

int inspect_settings(int argc, char** argv)
{
    Settings settings;
    CommandLine cl;
    SettingsEnvironment env;
    env.processorCount = int32_t(std::thread::hardware_concurrency());
    int files = 0;
    for (int i = 2; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--processors" && i + 1 < argc) {
            env.processorCount = num_parse_int(argv[++i]);
        } else if (!arg.starts_with("--") && files++ == 0) {
            settings.paths.settingsName = argv[i];
            cl.cl_settings_given = 1;
        } else {
            return usage();
        }
    }
    cfg_read_settings(settings, cl, env);
    std::string out = cfg_dump_settings(settings);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::ferror(stdout) ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Adopt the user's locale as the windowed program does: every number must still read and
    // print with a decimal point.
    std::setlocale(LC_ALL, "");
    if (argc < 2) return usage();
    std::string_view what = argv[1];
    if (what == "settings") return inspect_settings(argc, argv);
    return usage();
}
