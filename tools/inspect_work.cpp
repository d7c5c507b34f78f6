// velmor-inspect work: defines a block as the define command does, or loads a work file or an
// STL or .DME model as the work-loading command does, prints what the program holds, and can
// save it in any save kind.
//
//   work define X0 Y0 Z0 X1 Y1 Z1 --pitch P [--data-level N] [SAVE]
//   work --dmf FILE [--data-level N] [SAVE]
//   work --stl FILE [--ini FILE] [--data-level N] [SAVE]
//   SAVE: --save FILE [--kind N] [--save-level 1|2|3] [--int]
//
// The save kind follows the name's extension: .dmf a work file, .dmfz a compressed one, .stl
// text STL, .wrl a VRML face set; --kind 3 (binary STL, Intel order), 4 (binary STL, Motorola
// order) or 6 (VRML elevation grid) chooses the other kinds, any --kind overrides the name.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "core/colours.h"
#include "core/display.h"
#include "core/host.h"
#include "core/settings.h"
#include "platform/file_io.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "tools/inspect.h"
#include "work/dmf.h"
#include "work/stl_import.h"
#include "work/work_files.h"
#include "work/work_grid.h"

namespace {

// Runs one of three paths chosen by the first argument: define a block, load a work file or load a
// model. Each path configures the layers of a WorkGrid, fills it through the work functions,
// prints it and, if asked, hands the same grid to save_work. The argument loop in inspect_work
// settles the save kind before a path starts, so a save without a usable kind ends with code 2 and
// nothing loaded. A failed load or save returns 1. The define path measures its volume after the
// save, because measuring overwrites the heights.
constexpr const char* kUsage =
    "usage: velmor-inspect work define X0 Y0 Z0 X1 Y1 Z1 --pitch P [--data-level N] [SAVE]\n"
    "       velmor-inspect work --dmf FILE [--data-level N] [SAVE]\n"
    "       velmor-inspect work --stl FILE [--ini FILE] [--data-level N] [SAVE]\n"
    "  SAVE: --save FILE [--kind N] [--save-level 1|2|3] [--int]\n"
    "  kind by extension: .dmf, .dmfz 1; .stl 2 (text); .wrl 5 (face set);\n"
    "  --kind 3 binary STL (Intel), 4 binary STL (Motorola), 6 VRML elevation grid\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// Succeeds when the parse used at least one character and stopped at the terminator: "0.5" passes,
// while "0.5mm" and an empty argument fail. out is written even on failure, so a caller must not
// use it unless the result is true.
bool whole_number(const char* text, double& out)
{
    size_t used = 0;
    out = num_parse_double(text, &used);
    return used > 0 && text[used] == '\0';
}

// The same rule for integers: text left over after the number makes it fail, and out is
// overwritten either way.
bool whole_int(const char* text, int& out)
{
    size_t used = 0;
    out = num_parse_int(text, &used);
    return used > 0 && text[used] == '\0';
}

// The size is the element count times the element size, so 121 values of four bytes show as 484
// bytes. An empty layer is printed as absent, which keeps it apart from a layer with a size.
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

// The save kind of a file name, 0 when its extension names none.
int kind_of_name(std::string_view path)
{
    // Both extensions give one kind, so the kind alone does not tell a compressed file from a
    // plain one; the path handed on with it still carries that difference.
    if (path_ext_is(path, ".dmf") || path_ext_is(path, ".dmfz")) return kSaveDmf;
    if (path_ext_is(path, ".stl")) return kSaveStlText;
    if (path_ext_is(path, ".wrl")) return kSaveVrmlFacets;
    return 0;
}

ColourRef default_work_colour()
{
    // The colour comes from the key table and not from a settings file, so a run with --ini saves
    // with this same colour. If no key matches, the result is 0.
    for (const ColourKey& k : kColourKeys)
        if (std::string_view(k.key) == "WORK COLOR") return colour_rgb(k.r, k.g, k.b);
    return 0;
}

// The heights, paint and line numbers of a small grid, top row first; a summary of any grid.
void print_layers(const WorkGrid& grid)
{
    const size_t n = grid.cellCount;
    // Element 0 is read before the loop, so the grid must hold at least one cell; the callers get
    // here after a successful load.
    float lo = grid.heights[0], hi = grid.heights[0];
    size_t painted = 0, numbered = 0;
    for (size_t i = 0; i < n; ++i) {
        lo = std::min(lo, grid.heights[i]);
        hi = std::max(hi, grid.heights[i]);
        if (grid.paint[i]) ++painted;
        // The line layer is optional and is tested before it is indexed, while heights and paint
        // are read without a test.
        if (!grid.lines.empty() && grid.lines[i]) ++numbered;
    }
    std::printf("heights: min=%s max=%s\n", num_format_shortest(lo).c_str(), num_format_shortest(hi).c_str());
    std::printf("paint: %zu of %zu points not 0\n", painted, n);
    if (grid.lines.empty()) std::printf("lines: no line layer\n");
    else std::printf("lines: %zu of %zu points not 0\n", numbered, n);
    // A grid of 16 by 16 points is still printed in full; 17 by 2 stops at the summary.
    if (grid.nx > 16 || grid.ny > 16) return;
    // Row 0 has the lowest Y, so counting down puts the highest Y on the first printed line, as in
    // a view from above.
    for (int32_t iy = grid.ny - 1; iy >= 0; --iy) {
        std::string heights, paint, lines;
        for (int32_t ix = 0; ix < grid.nx; ++ix) {
            // Points lie row by row with X running fastest: with nx=5, the point ix=2, iy=3 is
            // element 17.
            size_t i = size_t(iy) * size_t(grid.nx) + size_t(ix);
            heights += " " + num_format_shortest(grid.heights[i]);
            paint += num_format(" %02x", grid.paint[i]);
            if (!grid.lines.empty()) lines += num_format(" %d", grid.lines[i]);
        }
        std::printf("row %d: heights%s | paint%s", iy, heights.c_str(), paint.c_str());
        if (!grid.lines.empty()) std::printf(" | lines%s", lines.c_str());
        std::printf("\n");
    }
}

// The volume between the surface and the underside, edge rows and columns weighing half.
double work_volume(const WorkGrid& grid)
{
    // Each point stands for the area around it, which is halved on an edge and quartered at a
    // corner. For 3 by 3 points with cellArea 1 and a height of 2 above baseZ, the weights add up
    // to 2 * 2 = 4 and the volume is 8, the same as four full squares.
    double volume = 0.0;
    for (int32_t iy = 0; iy < grid.ny; ++iy) {
        double wy = (iy == 0 || iy == grid.lastRow) ? 0.5 : 1.0;
        for (int32_t ix = 0; ix < grid.nx; ++ix) {
            double wx = (ix == 0 || ix == grid.lastCol) ? 0.5 : 1.0;
            double h = grid.heights[size_t(iy) * size_t(grid.nx) + size_t(ix)];
            volume += (h - grid.baseZ) * grid.cellArea * wx * wy;
        }
    }
    return volume;
}

// An empty path means that no save was asked for, and kind then goes unused. inspect_work fills
// kind from --kind or the extension before a path runs, so save_work does not have to handle 0.
struct SaveRequest {
    std::string path;
    int kind = 0;
    int saveLevel = 1;
    int intValues = 0;
};

// Builds fresh DmfSettings that take just the save level and the integer flag from the request, so
// the layer choices of the run do not reach the save. Returns 0 on success, or 1 after the failure
// has been reported, and the callers turn that into exit code 1.
int save_work(const WorkGrid& grid, DmfState& state, const SaveRequest& save)
{
    DmfSettings dmf;
    dmf.dmf_save_level = save.saveLevel;
    dmf.dmf_int_values = save.intValues;
    int rc = work_save_file(grid, state, dmf, save.kind, save.path, default_work_colour());
    if (rc != kWorkFileOk) {
        PrintingMessageHost host;
        work_report_save_result(host, rc);
        return 1;
    }
    struct stat st;
    // The size is asked from the file system after the write. If that fails, -1 is printed and the
    // save still counts as done.
    long long bytes = ::stat(save.path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
    std::printf("saved: %s kind %d, %lld bytes\n", save.path.c_str(), save.kind, bytes);
    return 0;
}

void print_grid(const WorkGrid& grid)
{
    std::printf("grid: nx=%d ny=%d cells=%u pitch=%s\n", grid.nx, grid.ny, grid.cellCount,
                num_format_shortest(grid.pitch).c_str());
    std::printf("box: min=%s max=%s\n", triple(grid.blockMin).c_str(), triple(grid.blockMax).c_str());
    std::printf("shape: %d\n", grid.shape);
}

int run_define(const std::array<double, 3>& boxMin, const std::array<double, 3>& boxMax, double pitch, int dataLevel,
               const SaveRequest& save)
{
    static const char* const kReversed[3] = {"The maximum and the minimum of X value are reversed.",
                                             "The maximum and the minimum of Y value are reversed.",
                                             "The maximum and the minimum of Z value are reversed."};
    for (size_t k = 0; k < 3; ++k) {
        // The negated comparison also refuses equal corners and a NaN: X from 10 to 10 stops here,
        // since a block needs a positive extent on each axis.
        if (!(boxMax[k] > boxMin[k])) {
            std::printf("%s\n", kReversed[k]);
            return 1;
        }
    }
    DmfSettings dmf;
    // Level 1 keeps the line and undo layers, 2 only undo, 3 only lines and 4 neither.
    dmf.keep_line_layer = (dataLevel == 1 || dataLevel == 3) ? 1 : 0;
    dmf.keep_undo_layer = (dataLevel <= 2) ? 1 : 0;
    WorkGrid grid;
    // The layer choice reaches the grid here. work_define_block is not given dmf, so this call has
    // to come first.
    work_configure(grid, dmf);
    WorkState state;
    NullDisplayHost display;
    DefineSettings define;
    // No program runs here, so the undo link gets a tool position and an origin of zero.
    std::array<double, 3> toolPosition{}, origin{};
    UndoNcLink nc{toolPosition, origin};
    int rc = work_define_block(grid, state, display, define, boxMin, boxMax, pitch, nc);
    // Three outcomes are told apart: 1 is success, -1 is answered with the usage text, and any
    // other value is reported as a lack of memory.
    if (rc == -1) return usage();
    if (rc != 1) {
        PrintingMessageHost host;
        work_report_memory_over(host);
        return 1;
    }
    print_grid(grid);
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
    // The save must stay ahead of the volume step below, which flattens the heights; after it, the
    // file would hold an empty block.
    if (!save.path.empty()) {
        DmfState dmfState;
        if (save_work(grid, dmfState, save) != 0) return 1;
    }

    // The volume the block holds, measured as the removed volume of cutting it down to its
    // bottom; without the undo pair there is no copy to measure against.
    if (grid.heightsB.empty()) {
        std::printf("volume: none without the undo layer\n");
    } else {
        // With each height set to the bottom, the whole block counts as removed. The grid no
        // longer holds the defined block from here on.
        for (uint32_t i = 0; i < grid.cellCount; ++i) grid.heights[i] = float(grid.bottomZ);
        work_removed_volume(grid, state);
        // Removed material is counted as negative, so the sign is turned for printing: -500 for a
        // block of 10 by 10 by 5 prints as 500.000.
        std::printf("volume: %s mm3\n", num_format("%.3f", -state.removed_volume).c_str());
    }
    return std::ferror(stdout) ? 1 : 0;
}

// Reads the file twice: dmf_read_file supplies the header and image for the report, then
// work_load_dmf builds the grid that is measured and saved. Both calls share one DmfState. Nothing
// is printed about the file until both have succeeded.
int run_load(const std::string& path, int dataLevel, const SaveRequest& save)
{
    DmfSettings dmf;
    dmf.keep_line_layer = (dataLevel == 1 || dataLevel == 3) ? 1 : 0;
    dmf.keep_undo_layer = (dataLevel <= 2) ? 1 : 0;
    WorkGrid grid;
    work_configure(grid, dmf);
    WorkState work;
    DmfState state;
    NullDisplayHost display;
    DefineSettings define;
    std::array<double, 3> toolPosition{}, origin{};
    UndoNcLink nc{toolPosition, origin};

    // What the file holds, as the loader reads it.
    std::vector<uint8_t> image;
    DmfImage header;
    int rc = dmf_read_file(path, state, grid, dmf_name_is_compressed(path), image, header);
    // The second read runs only after a good first one, so rc keeps the first failure and that is
    // the one reported.
    if (rc == kWorkFileOk) rc = work_load_dmf(path, grid, work, state, display, define, dmf, nc);
    if (rc != kWorkFileOk) {
        PrintingMessageHost host;
        work_report_load_result(host, rc);
        return 1;
    }
    struct stat st;
    long long bytes = ::stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
    std::printf("file: %s, %lld bytes, image %zu bytes\n", dmf_is_compressed(path) ? "compressed" : "plain", bytes,
                image.size());
    const DmfHeader& h = header.header;
    std::printf("header: nx=%d ny=%d pitch=%s unit=%s layer-mode=%d storage=%d\n", h.nx, h.ny,
                num_format_shortest(h.pitch).c_str(), num_format_shortest(h.unit).c_str(), h.layerMode, h.storage);
    print_grid(grid);
    std::printf("top: %s base: %s\n", num_format_shortest(grid.topZ).c_str(), num_format_shortest(grid.baseZ).c_str());
    print_layers(grid);
    std::printf("volume: %s mm3\n", num_format("%.3f", work_volume(grid)).c_str());
    // The save gets the DmfState that went through the load, whereas the define and STL paths
    // start a new one.
    if (!save.path.empty() && save_work(grid, state, save) != 0) return 1;
    return std::ferror(stdout) ? 1 : 0;
}

// A load shows no progress here and there is no window to pump.
struct QuietLoadHost : WorkLoadHost {
    void progress_open(uint64_t, std::string_view, std::string_view) override {}
    void progress_add(uint64_t) override {}
    void progress_refresh() override {}
    void progress_close() override {}
    void pump() override {}
};

const char* stl_kind_name(int kind)
{
    // The default branch stands for .DME, which holds because run_stl has already turned away
    // kinds that work_kind_is_stl refuses.
    switch (kind) {
    case kFileKindStlText: return "ASCII STL";
    case kFileKindStlIntel: return "binary STL, Intel order";
    case kFileKindStlMotorola: return "binary STL, Motorola order";
    default: return ".DME";
    }
}

// The settings the load reads: the named file, else velmor.ini of the current folder (the
// defaults when there is none).
Settings load_settings(const std::string& ini)
{
    Settings settings;
    CommandLine cl;
    SettingsEnvironment env;
    if (!ini.empty()) {
        // The name and the flag are set as a pair. Without --ini both keep their defaults, and the
        // choice of file is left to cfg_read_settings.
        settings.paths.settingsName = ini;
        cl.cl_settings_given = 1;
    }
    cfg_read_settings(settings, cl, env);
    return settings;
}

// Settings come first because they supply the layer choice, the define settings with the pitch,
// and the dip filter switch. The file kind is settled next, from the name and then the contents,
// so that a wrong file is refused before the load starts. The undo save and the optional filter
// follow the load, and the printed figures describe the surface after both.
int run_stl(const std::string& path, const std::string& ini, int dataLevel, const SaveRequest& save)
{
    Settings settings = load_settings(ini);
    DmfSettings& dmf = settings.dmf;
    // 0 means that --data-level was not given, and the layer choice of the settings then stands. A
    // given level replaces both switches, so 4 turns both layers off even if the settings keep
    // them.
    if (dataLevel > 0) {
        dmf.keep_line_layer = (dataLevel == 1 || dataLevel == 3) ? 1 : 0;
        dmf.keep_undo_layer = (dataLevel <= 2) ? 1 : 0;
    }
    WorkGrid grid;
    work_configure(grid, dmf);
    WorkState work;
    NullDisplayHost display;
    std::array<double, 3> toolPosition{}, origin{};
    UndoNcLink nc{toolPosition, origin};
    PrintingMessageHost host;

    int kind = work_file_kind_by_name(path, -1);
    // A work file belongs to --dmf, so naming one here is a usage error and not a failed load.
    if (kind == kFileKindDmf) return usage();
    // A name can suggest text STL for a file that is really binary, so the contents decide between
    // text and the two byte orders.
    if (kind == kFileKindStlText) kind = stl_detect_type(path);
    if (!work_kind_is_stl(kind)) {
        work_report_load_result(host, kWorkFileDestroyed);
        return 1;
    }
    QuietLoadHost quiet;
    StlExtents extents;
    const int rc = work_load_stl(quiet, kind, path, SwingParams{}, grid, work, display, settings.define, &extents);
    if (rc != kWorkFileOk) {
        work_report_load_result(host, rc);
        return 1;
    }
    // The undo save comes before the dip filter, so it is made from the surface as loaded.
    work_save_undo(grid, nc);
    if (dmf.stl_filter) work_filter_dips(grid);

    std::printf("kind: %d (%s)\n", kind, stl_kind_name(kind));
    std::printf("facets: %llu read, %llu usable\n", (unsigned long long)extents.facets,
                (unsigned long long)extents.usable);
    std::printf("extents: min=%s max=%s\n", triple(extents.lo).c_str(), triple(extents.hi).c_str());
    std::printf("pitch: %s%s\n", num_format_shortest(grid.pitch).c_str(), settings.define.work_pitch_auto ? " (AUTO)" : "");
    print_grid(grid);
    std::printf("origin: (%s,%s) extent: (%s,%s)\n", num_format_shortest(grid.originX).c_str(),
                num_format_shortest(grid.originY).c_str(), num_format_shortest(grid.maxX).c_str(),
                num_format_shortest(grid.maxY).c_str());
    std::printf("top: %s base: %s\n", num_format_shortest(grid.topZ).c_str(), num_format_shortest(grid.baseZ).c_str());
    print_layers(grid);
    std::printf("volume: %s mm3\n", num_format("%.3f", work_volume(grid)).c_str());
    // A model brings no work file state, so a save begins with an empty one.
    DmfState state;
    if (!save.path.empty() && save_work(grid, state, save) != 0) return 1;
    return std::ferror(stdout) ? 1 : 0;
}

} // namespace

int inspect_work(int argc, char** argv)
{
    if (argc < 3) return usage();
    std::string_view mode = argv[2];
    // The mode is checked before anything else is parsed, so the loop below can rely on one of the
    // three.
    if (mode != "define" && mode != "--dmf" && mode != "--stl") return usage();
    std::string dmfPath, iniPath;
    int first = 3;
    if (mode == "--dmf" || mode == "--stl") {
        if (argc < 4) return usage();
        dmfPath = argv[3];
        // For a file mode argv[3] is the path and options start at 4; for define the corners and
        // options start at 3.
        first = 4;
    }
    std::array<double, 3> boxMin{}, boxMax{};
    double pitch = 0;
    int dataLevel = 1, corners = 0, kind = 0;
    // dataLevel starts at 1, so its value cannot show whether the option was present. The STL path
    // needs to know, to leave the settings alone otherwise.
    bool levelGiven = false;
    bool pitchGiven = false;
    SaveRequest save;
    for (int i = first; i < argc; ++i) {
        std::string_view arg = argv[i];
        double value = 0;
        bool more = i + 1 < argc;
        // The value is parsed inside the condition, and i moves on only if that worked. A bad
        // number such as "--pitch abc" therefore falls through the chain to the usage text.
        if (mode == "define" && arg == "--pitch" && more && whole_number(argv[i + 1], pitch)) {
            pitchGiven = true;
            ++i;
        } else if (arg == "--data-level" && more && whole_int(argv[i + 1], dataLevel)) {
            if (dataLevel < 1 || dataLevel > 4) return usage();
            levelGiven = true;
            ++i;
        } else if (mode == "--stl" && arg == "--ini" && more) {
            iniPath = argv[++i];
        } else if (arg == "--save" && more) {
            save.path = argv[++i];
        } else if (arg == "--kind" && more && whole_int(argv[i + 1], kind)) {
            if (kind < kSaveDmf || kind > kSaveVrmlPoints) return usage();
            ++i;
        } else if (arg == "--save-level" && more && whole_int(argv[i + 1], save.saveLevel)) {
            if (save.saveLevel < 1 || save.saveLevel > 3) return usage();
            ++i;
        } else if (arg == "--int") {
            save.intValues = 1;
        } else if (mode == "define" && corners < 6 && whole_number(argv[i], value)) {
            (corners < 3 ? boxMin : boxMax)[size_t(corners % 3)] = value;
            // Numbers 1 to 3 fill boxMin and 4 to 6 boxMax: with corners at 4, 4 % 3 is 1, so the
            // fifth number is the maximum Y. They may stand between options, and a negative one
            // such as -10 matches no option name and so arrives here. A seventh is refused.
            ++corners;
        } else {
            return usage();
        }
    }
    if (!save.path.empty()) {
        // An explicit kind wins over the name, so "--save a.stl --kind 3" writes kind 3. Without
        // --kind, an extension that names no kind is refused.
        save.kind = kind ? kind : kind_of_name(save.path);
        if (save.kind == 0) return usage();
    } else if (kind) {
        // A kind without a file to save is refused instead of being ignored.
        return usage();
    }
    if (mode == "--dmf") return run_load(dmfPath, dataLevel, save);
    if (mode == "--stl") return run_stl(dmfPath, iniPath, levelGiven ? dataLevel : 0, save);
    // The pitch has no default, and a partial set of corners would leave zeros in the box.
    if (corners != 6 || !pitchGiven) return usage();
    return run_define(boxMin, boxMax, pitch, dataLevel, save);
}
