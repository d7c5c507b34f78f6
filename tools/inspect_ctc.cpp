// velmor-inspect ctc FILE: the colour table after the colour file was read over the defaults.
#include <cstdio>
#include <string>
#include <string_view>

#include "core/tool_dump.h"
#include "tools/inspect.h"
#include "tools/inspect_definitions.h"

// Fills a colour table with the built-in defaults, reads the colour file over it and prints the
// read result with the whole table. The dump appears even when the read fails; the exit code then
// tells the failure.
int inspect_ctc(int argc, char** argv)
{
    if (argc != 3 || std::string_view(argv[2]).starts_with("--")) {
        std::fputs("usage: velmor-inspect ctc FILE\n", stderr);
        return 2;
    }
    InspectDefinitions d;
    ColourTable colours;
    // Must precede the read, or the defaults would overwrite the file's colours.
    for (const ColourKey& k : kColourKeys) colours.colours[size_t(k.slot)] = colour_rgb(k.r, k.g, k.b);
    int read = cfg_read_colour_file(colours, argv[2], d.host);
    std::string out = "read: " + std::to_string(read) + "\n" + cfg_dump_colours(colours);
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (read != 1) return 1;
    return std::ferror(stdout) ? 1 : 0;
}
