// velmor-inspect work define X0 Y0 Z0 X1 Y1 Z1 --pitch P [--data-level N]: defines a block as
// the define command does and prints its grid, the bytes of each layer and its volume.
#include <cstdio>
#include <string>
#include <string_view>

#include "core/display.h"
#include "core/host.h"
#include "platform/numtext.h"
#include "tools/inspect.h"
#include "work/work_grid.h"

namespace {

constexpr const char* kUsage = "usage: velmor-inspect work define X0 Y0 Z0 X1 Y1 Z1 --pitch P [--data-level N]\n";

// A message box as a line on standard output: "caption: text".
struct PrintingMessageHost : MessageHost {
    void message_box(std::string_view text, std::string_view caption) override
    {
        std::printf("%.*s: %.*s\n", int(caption.size()), caption.data(), int(text.size()), text.data());
    }
};

bool whole_number(const char* text, double& out)
{
    size_t used = 0;
    out = num_parse_double(text, &used);
    return used > 0 && text[used] == '\0';
}

template <class T>
void print_layer(const char* name, const WorkLayer<T>& layer)
{
    if (layer.empty()) std::printf("layer %s: absent\n", name);
    else std::printf("layer %s: %s bytes\n", name, num_format("%zu", layer.count() * sizeof(T)).c_str());
}

std::string triple(const std::array<double, 3>& v)
{
    return "(" + num_format_shortest(v[0]) + "," + num_format_shortest(v[1]) + "," + num_format_shortest(v[2]) + ")";
}

} // namespace

int inspect_work(int argc, char** argv)
{
    if (argc < 3 || std::string_view(argv[2]) != "define") {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::array<double, 3> boxMin{}, boxMax{};
    double pitch = 0;
    int dataLevel = 1, corners = 0;
    bool pitchGiven = false;
    for (int i = 3; i < argc; ++i) {
        std::string_view arg = argv[i];
        double value = 0;
        if (arg == "--pitch" && i + 1 < argc && whole_number(argv[i + 1], pitch)) {
            pitchGiven = true;
            ++i;
        } else if (arg == "--data-level" && i + 1 < argc) {
            dataLevel = num_parse_int(argv[++i]);
            if (dataLevel < 1 || dataLevel > 4) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if (corners < 6 && whole_number(argv[i], value)) {
            (corners < 3 ? boxMin : boxMax)[size_t(corners % 3)] = value;
            ++corners;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (corners != 6 || !pitchGiven) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    static const char* const kReversed[3] = {"The maximum and the minimum of X value are reversed.",
                                             "The maximum and the minimum of Y value are reversed.",
                                             "The maximum and the minimum of Z value are reversed."};
    for (size_t k = 0; k < 3; ++k) {
        if (!(boxMax[k] > boxMin[k])) {
            std::printf("%s\n", kReversed[k]);
            return 1;
        }
    }

    DmfSettings dmf;
    dmf.keep_line_layer = (dataLevel == 1 || dataLevel == 3) ? 1 : 0;
    dmf.keep_undo_layer = (dataLevel <= 2) ? 1 : 0;
    WorkGrid grid;
    work_configure(grid, dmf);
    WorkState state;
    NullDisplayHost display;
    DefineSettings define;
    std::array<double, 3> toolPosition{}, origin{};
    UndoNcLink nc{toolPosition, origin};
    int rc = work_define_block(grid, state, display, define, boxMin, boxMax, pitch, nc);
    if (rc == -1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (rc != 1) {
        PrintingMessageHost host;
        work_report_memory_over(host);
        return 1;
    }

    std::printf("grid: nx=%d ny=%d cells=%u pitch=%s\n", grid.nx, grid.ny, grid.cellCount,
                num_format_shortest(grid.pitch).c_str());
    std::printf("box: min=%s max=%s\n", triple(grid.blockMin).c_str(), triple(grid.blockMax).c_str());
    std::printf("shape: %d\n", grid.shape);
    print_layer("heightsA", grid.heightsA);
    print_layer("paintA", grid.paintA);
    print_layer("heightsB", grid.heightsB);
    print_layer("paintB", grid.paintB);
    print_layer("lines", grid.lines);
    print_layer("screenXY", grid.screenXY);
    print_layer("coordTable", grid.coordTable);
    print_layer("polyBuffer", grid.polyBuffer);
    print_layer("rowBuffer", grid.rowBuffer);
    print_layer("colScratch", grid.colScratch);
    print_layer("rowScratch", grid.rowScratch);
    std::printf("memory: %s bytes\n", num_format("%llu", (unsigned long long)work_memory_bytes(grid)).c_str());

    // The volume the block holds, measured as the removed volume of cutting it down to its
    // bottom; without the undo pair there is no copy to measure against.
    if (grid.heightsB.empty()) {
        std::printf("volume: none without the undo layer\n");
    } else {
        for (uint32_t i = 0; i < grid.cellCount; ++i) grid.heights[i] = float(grid.bottomZ);
        work_removed_volume(grid, state);
        std::printf("volume: %s mm3\n", num_format("%.3f", -state.removed_volume).c_str());
    }
    return std::ferror(stdout) ? 1 : 0;
}
