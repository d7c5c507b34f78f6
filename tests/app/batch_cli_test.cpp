// The velmor program run unattended in a fresh folder holding the sample definition files:
// every command line either does all of its steps (exit code 0, nothing in the log, the output
// reloads as the work it should be) or fails with its own exit code and a line in the log; the
// settings file is never written in batch mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/base/batch.h"
#include "core/display.h"
#include "platform/numtext.h"
#include "test_util.h"
#include "tests/app/spawn_util.h"
#include "tests/app/work_file_util.h"
#include "tests/work/offset_test_util.h"
#include "work/work_files.h"

extern char** environ;

namespace {

const std::string kSamples = std::string(VELMOR_TEST_DATA) + "/../../samples/";

// A fresh folder with the samples, in which velmor runs; without the samples' message file, so
// that the program speaks Japanese, whose texts these tests read.
struct Folder {
    TempDir dir;
    explicit Folder(bool message_file = false)
    {
        for (const auto& e : std::filesystem::directory_iterator(kSamples))
            if (message_file || e.path().filename() != "velmor.mes")
                std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
        write_file(dir.file("job.nc"), "G0X0Y0Z50\n");
    }
    // velmor with `args`; with `env_batch` VELMOR_BATCH=1 is set; with a file-size limit of
    // `fsize_blocks` shell blocks it is started through a shell that sets it.
    int velmor(const std::vector<std::string>& args, bool env_batch = false, int fsize_blocks = 0) const
    {
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "LC_NUMERIC=de_DE.UTF-8"};
        // The sanitizer build's options reach the program too.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "SDL_AUDIODRIVER"})
            if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
        if (env_batch) env.push_back("VELMOR_BATCH=1");
        std::vector<std::string> argv;
        if (with_window) {
            // A run level that shows the window: the toolkit draws off screen, and a box that
            // waits for a click ends the program after a minute instead of hanging the test.
            env.push_back("QT_QPA_PLATFORM=offscreen");
            env.push_back("XDG_RUNTIME_DIR=" + dir.path);
            argv = {"/usr/bin/timeout", "60", VELMOR_EXE};
        } else if (fsize_blocks > 0) {
            argv = {"/bin/sh", "-c", "ulimit -f " + std::to_string(fsize_blocks) + " && exec \"$0\" \"$@\"", VELMOR_EXE};
        } else if (timeout_seconds > 0) {
            argv = {"/usr/bin/timeout", std::to_string(timeout_seconds), VELMOR_EXE};
        } else {
            argv = {VELMOR_EXE};
        }
        argv.insert(argv.end(), args.begin(), args.end());
        return spawn(dir.path, argv, env).rc;
    }
    std::string inspect(const std::string& file) const
    {
        return spawn(dir.path, {VELMOR_INSPECT, "work", "--dmf", file}, {"PATH=/usr/bin:/bin"}).out;
    }
    std::string log() const { return read_file(dir.file("velmor.log")); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir.file(name)); }
    bool with_window = false;
    int timeout_seconds = 0;  // above 0: a run that does not end by then fails (exit 124)
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The smallest and largest vertex of an ASCII STL file, and its facet count.
struct StlExtent {
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    int facets = 0;
    bool closed = false;
};

StlExtent stl_extent(const std::string& text)
{
    StlExtent e;
    size_t at = 0;
    while ((at = text.find("vertex ", at)) != std::string::npos) {
        at += 7;
        for (int k = 0; k < 3; ++k) {
            while (at < text.size() && text[at] == ' ') ++at;
            size_t used = 0;
            const double v = num_parse_double(std::string_view(text).substr(at), &used);
            at += used;
            e.lo[k] = std::min(e.lo[k], v);
            e.hi[k] = std::max(e.hi[k], v);
        }
    }
    for (at = 0; (at = text.find("endfacet", at)) != std::string::npos; at += 8) ++e.facets;
    e.closed = text.rfind("solid", 0) == 0 && contains(text, "endsolid");
    return e;
}

TEST(BatchProgram, DefinesLoadsAndSavesWorks)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool env_batch;
        std::function<void(const Folder&)> setup;
        std::function<void(const Folder&)> check;
    };
    const Case cases[] = {
        {"define and save .DMF", {"-D(100,80,30,0,0,0)", "-O", "out.dmf"}, false, nullptr,
         [](const Folder& f) {
             const std::string dump = f.inspect("out.dmf");
             EXPECT_TRUE(contains(dump, "grid: nx=401 ny=321 cells=128721 pitch=0.25\n")) << dump;
             EXPECT_TRUE(contains(dump, "box: min=(0,0,0) max=(100,80,30)\n")) << dump;
             EXPECT_TRUE(contains(dump, "heights: min=30 max=30\n")) << dump;
         }},
        {"VELMOR_BATCH set as well", {"-D(100,80,30,0,0,0)", "-O", "out.dmf"}, true, nullptr,
         [](const Folder& f) { EXPECT_TRUE(contains(f.inspect("out.dmf"), "grid: nx=401 ny=321")); }},
        {"define and save ASCII STL", {"-D(10,8,5,0,0,-2)", "-P(1,1)", "-O", "out.stl"}, false, nullptr,
         [](const Folder& f) {
             const StlExtent e = stl_extent(read_file(f.dir.file("out.stl")));
             EXPECT_TRUE(e.closed);
             EXPECT_GT(e.facets, 0);
             const double lo[3] = {0, 0, -2}, hi[3] = {10, 8, 5};
             for (int k = 0; k < 3; ++k) {
                 EXPECT_DOUBLE_EQ(e.lo[k], lo[k]) << "axis " << k;
                 EXPECT_DOUBLE_EQ(e.hi[k], hi[k]) << "axis " << k;
             }
         }},
        {"define and save VRML", {"-D(10,8,5,0,0,0)", "-P(1,1)", "-O", "out.wrl"}, false, nullptr,
         [](const Folder& f) { EXPECT_EQ(read_file(f.dir.file("out.wrl")).rfind("#VRML V2.0 utf8", 0), 0u); }},
        {"define and save compressed", {"-D(10,8,5,0,0,0)", "-P(0.5,0.5)", "-O", "out.dmfz"}, false, nullptr,
         [](const Folder& f) {
             const std::string dump = f.inspect("out.dmfz");
             EXPECT_TRUE(contains(dump, "file: compressed")) << dump;
             EXPECT_TRUE(contains(dump, "grid: nx=21 ny=17 cells=357 pitch=0.5\n")) << dump;
         }},
        {"load a work file and save a copy", {"small.dmf", "-O", "copy.dmf"}, false,
         [](const Folder& f) { write_file(f.dir.file("small.dmf"), read_file(std::string(VELMOR_TEST_DATA) + "/work/small.dmf")); },
         [](const Folder& f) {
             const std::string dump = f.inspect("copy.dmf");
             EXPECT_TRUE(contains(dump, "grid: nx=4 ny=3 cells=12 pitch=0.5\n")) << dump;
             EXPECT_TRUE(contains(dump, "box: min=(-1.5,2,-2) max=(0,3,5)\n")) << dump;
         }},
    };
    for (const Case& c : cases) {
        Folder f;
        if (c.setup) c.setup(f);
        const std::string ini = read_file(f.dir.file("velmor.ini"));
        EXPECT_EQ(f.velmor(c.args, c.env_batch), kBatchExitOk) << c.name << ": " << f.log();
        EXPECT_EQ(f.log(), "") << c.name << ": a successful batch logs nothing";
        EXPECT_EQ(read_file(f.dir.file("velmor.ini")), ini) << c.name;
        c.check(f);
    }
}

TEST(BatchProgram, EachFailureHasItsCodeAndALogLine)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int fsize_blocks;
        std::function<void(const Folder&)> setup;
        int want_rc;
        std::vector<std::string> want_log;
        const char* untouched;  // an output that must stay as it was ("old"); "" when out.dmf must not exist
    };
    auto old_output = [](const Folder& f) { write_file(f.dir.file("out.dmf"), "old"); };
    const Case cases[] = {
        {"missing work file", {"-D", "missing.dmf", "-O", "out.dmf"}, 0, old_output, kBatchExitInput,
         {"missing.dmf - "}, "out.dmf"},
        {"output folder missing", {"-D(10,8,5,0,0,0)", "-O", "nofolder/out.dmf"}, 0, nullptr, kBatchExitSave,
         {"Disk Over? - nofolder/out.dmf: Write Error"}, ""},
        {"output folder is a file", {"-D(10,8,5,0,0,0)", "-O", "job.nc/out.dmf"}, 0, nullptr, kBatchExitSave,
         {"Disk Over? - job.nc/out.dmf: Write Error"}, ""},
        {"file-size limit", {"-D(10,8,5,0,0,0)", "-O", "out.stl"}, 1,
         [](const Folder& f) { write_file(f.dir.file("out.stl"), "old"); }, kBatchExitSave, {"Disk Over? - ", "out.stl: Write Error"},
         "out.stl"},
        {"NC program without its start code", {"-D(10,8,5,0,0,0)", "job.nc", "-X6", "-O", "out.dmf"}, 0, nullptr,
         kBatchExitNcAlarm, {"job.nc(1) - 開始コード(%)が見つかりません"}, ""},
        {"NC program that moves nowhere and a save without a work: no work can be fitted to it",
         {"still.nc", "-O", "out.dmf"}, 0, [](const Folder& f) { write_file(f.dir.file("still.nc"), "%\nM30\n%\n"); },
         kBatchExitWork, {"./still.nc: NCプログラムに移動がないため被切削材を合わせられません。"}, ""},
        {"STL without a facet", {"part.stl", "-O", "out.dmf"}, 0,
         [](const Folder& f) { write_file(f.dir.file("part.stl"), "solid p\nendsolid p\n"); }, kBatchExitInput,
         {"Data error - ./part.stl: Data Destroyed!"}, ""},
        {"-X6 without an NC program", {"-X6"}, 0, nullptr, kBatchExitNotEnded, {"Batch: "}, ""},
        {"work too big", {"-D(100000,100000,1,0,0,0)", "-P(0.001,0.001)", "-O", "out.dmf"}, 0, nullptr,
         kBatchExitWork, {"Work Size: Memory over! Try again!"}, ""},
    };
    for (const Case& c : cases) {
        Folder f;
        if (c.setup) c.setup(f);
        const std::string ini = read_file(f.dir.file("velmor.ini"));
        EXPECT_EQ(f.velmor(c.args, false, c.fsize_blocks), c.want_rc) << c.name << ": " << f.log();
        const std::string log = f.log();
        for (const std::string& part : c.want_log) EXPECT_TRUE(contains(log, part)) << c.name << ": " << log;
        ASSERT_FALSE(log.empty()) << c.name;
        EXPECT_EQ(log.back(), '\n') << c.name;
        EXPECT_EQ(read_file(f.dir.file("velmor.ini")), ini) << c.name;
        if (*c.untouched) {
            EXPECT_EQ(read_file(f.dir.file(c.untouched)), "old") << c.name;
        } else {
            EXPECT_FALSE(f.exists("out.dmf")) << c.name;
        }
        // No half-written file is left beside the output.
        for (const auto& e : std::filesystem::directory_iterator(f.dir.path))
            EXPECT_NE(e.path().filename().string().rfind(".out.", 0), 0u) << c.name << ": " << e.path();
    }
}

// ---- cutting runs of the sample programs ----

// The pocket of pocket.nc as its comments give it: "POCKET <w> X <h> X <depth>" and
// "CORNERS OF THE POCKET R<r>" (the tool radius fillets the corners).
struct PocketGeometry {
    double width = 0, height = 0, depth = 0, corner = 0;
};

PocketGeometry pocket_from_comments(const std::string& program)
{
    PocketGeometry g;
    const size_t at = program.find("(POCKET ");
    if (at != std::string::npos) {
        size_t used = 0;
        std::string_view rest = std::string_view(program).substr(at + 8);
        g.width = num_parse_double(rest, &used);
        rest.remove_prefix(std::min(rest.size(), used + 3));  // " X "
        g.height = num_parse_double(rest, &used);
        rest.remove_prefix(std::min(rest.size(), used + 3));
        g.depth = num_parse_double(rest, &used);
    }
    const size_t r = program.find("CORNERS OF THE POCKET R");
    if (r != std::string::npos) g.corner = num_parse_double(std::string_view(program).substr(r + 23));
    return g;
}

// What a work file holds as the program loads it: the removed volume below the top measured as
// the work's own volume measure does (trapezoids: edge rows and columns weigh half), the lowest
// and highest height.
struct Removed {
    bool loaded = false;
    double volume = 0, lowest = 0, highest = 0, pitch = 0;
};

Removed removed_below_top(const std::string& path, double top)
{
    WorkGrid grid;
    Removed r;
    if (!load_work_file(path, grid)) return r;
    r.loaded = true;
    r.pitch = grid.pitch;
    r.lowest = 1e300;
    r.highest = -1e300;
    for (int32_t y = 0; y < grid.ny; ++y) {
        const double wy = (y == 0 || y == grid.ny - 1) ? 0.5 : 1.0;
        for (int32_t x = 0; x < grid.nx; ++x) {
            const double wx = (x == 0 || x == grid.nx - 1) ? 0.5 : 1.0;
            const double h = grid.heights[size_t(y) * size_t(grid.nx) + size_t(x)];
            r.lowest = std::min(r.lowest, h);
            r.highest = std::max(r.highest, h);
            r.volume += (top - h) * grid.pitch * grid.pitch * wx * wy;
        }
    }
    return r;
}

// Every log line of a successful logging run is the run's own entry: the date and the NC path,
// with no message after it.
void expect_no_error_line(const std::string& log, const std::string& name)
{
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        EXPECT_EQ(line.find(" - "), std::string::npos) << name << ": " << line;
        EXPECT_NE(line.find(".nc"), std::string::npos) << name << ": " << line;
        start = end + 1;
    }
}

const char* const kBox = "-D(100,80,30,0,0,0)";  // INITIAL SIZE of the sample velmor.ini

TEST(BatchRun, PocketIsCutToItsVolume)
{
    Folder f;
    EXPECT_EQ(f.velmor({kBox, "-X6", "-O", "pocket.dmf", "pocket.nc"}), kBatchExitOk) << f.log();
    expect_no_error_line(f.log(), "pocket");

    const PocketGeometry g = pocket_from_comments(read_file(kSamples + "pocket.nc"));
    ASSERT_GT(g.width * g.height * g.depth * g.corner, 0) << "the comments of pocket.nc name the pocket";
    const Removed r = removed_below_top(f.dir.file("pocket.dmf"), 30.0);
    ASSERT_TRUE(r.loaded);
    // The floor is the programmed depth less the H02 wear (0.01) of the sample controller.
    EXPECT_NEAR(r.lowest, 30.0 - g.depth + 0.01, 1e-4);
    EXPECT_NEAR(r.highest, 30.0, 1e-6);
    const double kPi = 3.14159265358979323846;
    const double area = g.width * g.height - (4.0 - kPi) * g.corner * g.corner;
    // The pocket's walls lie on grid lines, where the measure's linear wall between the last
    // cut point and the first uncut one adds half a pitch along the straight sides.
    const double straight = 2.0 * (g.width - 2.0 * g.corner) + 2.0 * (g.height - 2.0 * g.corner);
    const double analytic = (area + straight * r.pitch / 2.0) * g.depth;
    EXPECT_NEAR(r.volume, analytic, 0.005 * analytic) << "area " << area << ", pitch " << r.pitch;
}

// The quarter circle of nurbs.nc: the ball R5 of tool 1 sweeps a groove 2 deep along an arc of
// radius 40, so the removed volume is the ball's circular segment times the arc's length plus
// one spherical cap (the half caps at both ends); and it is what the same path programmed as a
// G03 arc removes.
TEST(BatchRun, NurbsSampleCutsItsQuarterCircle)
{
    const std::string sample = read_file(kSamples + "nurbs.nc");
    ASSERT_TRUE(contains(sample, "BALL END MILL R5")) << "the comments of nurbs.nc name the tool";
    ASSERT_TRUE(contains(sample, "2 DEEP"));
    ASSERT_TRUE(contains(sample, "RADIUS 40"));
    const double kPi = 3.14159265358979323846, r = 5.0, depth = 2.0, radius = 40.0;
    const double segment = r * r * std::acos((r - depth) / r) - (r - depth) * std::sqrt(2 * r * depth - depth * depth);
    const double cap = kPi * depth * depth * (3 * r - depth) / 3.0;
    const double analytic = segment * radius * kPi / 2 + cap;

    Folder f;
    EXPECT_EQ(f.velmor({kBox, "-X6", "-O", "nurbs.dmf", "nurbs.nc"}), kBatchExitOk) << f.log();
    expect_no_error_line(f.log(), "nurbs");
    const Removed curve = removed_below_top(f.dir.file("nurbs.dmf"), 30.0);
    ASSERT_TRUE(curve.loaded);
    EXPECT_NEAR(curve.lowest, 28.0, 1e-4);
    EXPECT_NEAR(curve.volume, analytic, 0.005 * analytic);

    // The same program with the curve's lines replaced by one G03 of the same circle.
    std::string arc;
    size_t at = 0;
    while (at < sample.size()) {
        size_t end = sample.find('\n', at);
        if (end == std::string::npos) end = sample.size();
        const std::string line = sample.substr(at, end - at);
        if (line.rfind("G06.2", 0) == 0) arc += "G03 X30. Y60. I-40. J0. F600.\n";
        else if (line.rfind("K", 0) != 0) arc += line + "\n";
        at = end + 1;
    }
    ASSERT_TRUE(contains(arc, "G03")) << arc;
    write_file(f.dir.file("arc.nc"), arc);
    EXPECT_EQ(f.velmor({kBox, "-X6", "-O", "arc.dmf", "arc.nc"}), kBatchExitOk) << f.log();
    const Removed g03 = removed_below_top(f.dir.file("arc.dmf"), 30.0);
    ASSERT_TRUE(g03.loaded);
    EXPECT_NEAR(curve.volume, g03.volume, 0.001 * g03.volume);
}

// The boss of boss.nc as its comment gives it: "BOSS <w> X <h> X <depth> FROM X<x0> Y<y0>".
struct BossGeometry {
    double width = 0, height = 0, depth = 0, x0 = 0, y0 = 0;
};

BossGeometry boss_from_comment(const std::string& program)
{
    BossGeometry g;
    const size_t at = program.find("(BOSS ");
    if (at == std::string::npos) return g;
    std::string_view rest = std::string_view(program).substr(at + 6);
    size_t used = 0;
    double* fields[] = {&g.width, &g.height, &g.depth, &g.x0, &g.y0};
    const size_t skip[] = {3, 3, 7, 2, 0};  // " X ", " X ", " FROM X", " Y"
    for (size_t i = 0; i < 5; ++i) {
        *fields[i] = num_parse_double(rest, &used);
        rest.remove_prefix(std::min(rest.size(), used + skip[i]));
    }
    return g;
}

// alarm.txt that cannot be created (a folder of that name) is told in the log once, the run
// goes to its end, and the batch run fails with the code of a lost file.
TEST(BatchRun, AnAlarmReportThatCannotBeCreatedFailsTheRun)
{
    Folder f;
    std::string ctl = read_file(f.dir.file("velmor.ctl"));
    const size_t at = ctl.find("CHECK RADIUS OFFSET=STOP+LIST");
    ASSERT_NE(at, std::string::npos);
    ctl.replace(at, 29, "CHECK RADIUS OFFSET=LIST");
    write_file(f.dir.file("velmor.ctl"), ctl);
    const std::string contour = "G41 D01 X30. Y40.\nX50.\nX50.005 Y40.00005\nG40 X60. Y40.\n";
    write_file(f.dir.file("jump.nc"), "%\nT2 M06\nG00 X20. Y40.\nG43 Z40. H02\nG01 Z28. F100.\n" + contour +
                                          "G01 X20. Y40.\n" + contour + "M30\n%\n");
    std::filesystem::create_directory(f.dir.file("alarm.txt"));
    EXPECT_EQ(f.velmor({kBox, "-X6", "-O", "out.dmf", "jump.nc"}), kBatchExitSave) << f.log();
    const std::string log = f.log();
    size_t told = 0;
    for (size_t p = log.find("alarm.txt"); p != std::string::npos; p = log.find("alarm.txt", p + 1)) ++told;
    EXPECT_EQ(told, 1u) << log;
    EXPECT_FALSE(f.exists("out.dmf")) << "nothing is saved as if the run had finished";
    EXPECT_TRUE(std::filesystem::is_directory(f.dir.file("alarm.txt")));
}

// G41 D01 keeps the flat D10 on the outside of the boss: every grid point more than one pitch
// inside it keeps the top, and the ring the tool sweeps beside its sides is cut to depth.
TEST(BatchRun, BossIsProfiledOutsideItsWall)
{
    Folder f;
    EXPECT_EQ(f.velmor({kBox, "-X6", "-O", "boss.dmf", "boss.nc"}), kBatchExitOk) << f.log();
    expect_no_error_line(f.log(), "boss");
    const BossGeometry b = boss_from_comment(read_file(kSamples + "boss.nc"));
    ASSERT_GT(b.width * b.height * b.depth, 0) << "the comment of boss.nc names the boss";
    WorkGrid grid;
    ASSERT_TRUE(load_work_file(f.dir.file("boss.dmf"), grid));
    const double p = grid.pitch, tool = 10.0;
    auto height = [&grid](int32_t x, int32_t y) { return grid.heights[size_t(y) * size_t(grid.nx) + size_t(x)]; };
    int32_t inside = 0, wall = 0;
    for (int32_t y = 0; y < grid.ny; ++y) {
        for (int32_t x = 0; x < grid.nx; ++x) {
            const double px = x * p, py = y * p;
            // How far the point lies outside the boss across its nearest side (negative inside).
            const double dx = std::max(b.x0 - px, px - (b.x0 + b.width));
            const double dy = std::max(b.y0 - py, py - (b.y0 + b.height));
            if (dx < -p && dy < -p) {
                ++inside;
                EXPECT_FLOAT_EQ(height(x, y), 30.0f) << "inside the boss at " << px << ", " << py;
            } else if ((dx > p && dx < tool - p && dy < -p) || (dy > p && dy < tool - p && dx < -p)) {
                ++wall;
                // The floor is the programmed depth less the H02 wear (0.01) of the sample controller.
                EXPECT_NEAR(height(x, y), 30.0 - b.depth + 0.01, 1e-4) << "beside the boss at " << px << ", " << py;
            }
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_GT(wall, 0);
}

// samples/boss.nc under the sample controller with PRE READ 10 (tests/data/nc/preread.ctl, the
// sample controller line for line but for that line): the read-ahead form cuts the heights of
// the run without it, byte for byte.
TEST(BatchRun, ReadAheadCutsTheBossByteForByte)
{
    const std::string preread = read_file(std::string(VELMOR_TEST_DATA) + "/nc/preread.ctl");
    auto keywords = [](const std::string& text) {
        std::vector<std::string> out;
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = text.substr(at, end - at);
            if (!line.empty() && line[0] != ';' && line != "PRE READ=10") out.push_back(line);
        }
        return out;
    };
    EXPECT_EQ(keywords(preread), keywords(read_file(kSamples + "velmor.ctl")));
    EXPECT_NE(preread.find("\nPRE READ=10\n"), std::string::npos);

    Folder f;
    write_file(f.dir.file("preread.ctl"), preread);
    EXPECT_EQ(f.velmor({kBox, "preread.ctl", "-X6", "-O", "pre.dmf", "boss.nc"}), kBatchExitOk) << f.log();
    expect_no_error_line(f.log(), "boss");
    EXPECT_EQ(f.velmor({kBox, "velmor.ctl", "-X6", "-O", "plain.dmf", "boss.nc"}), kBatchExitOk) << f.log();
    WorkGrid pre, plain;
    ASSERT_TRUE(load_work_file(f.dir.file("pre.dmf"), pre));
    ASSERT_TRUE(load_work_file(f.dir.file("plain.dmf"), plain));
    ASSERT_EQ(pre.cellCount, plain.cellCount);
    ASSERT_GT(plain.cellCount, 0);
    EXPECT_EQ(std::memcmp(pre.heights, plain.heights, sizeof(float) * size_t(plain.cellCount)), 0);
    // And the work was cut: the floor beside the boss is below the top.
    EXPECT_LT(*std::min_element(plain.heights, plain.heights + plain.cellCount), 30.0f);
}

// velmor-inspect nc lists the moves of the listing without PRE READ: the same moves, lines and
// feeds in the same order, for samples/boss.nc and for a contour with plunges held between two
// moves in the plane. Only two marks may differ: the side noted on a corner point, which the
// read-ahead form hands out after the G40 block has been read, and `queued` on a held tool-axis
// move, which the read-ahead form hands out from its queue.
TEST(InspectNc, ReadAheadListsTheMovesOfTheListingWithout)
{
    Folder f;
    write_file(f.dir.file("preread.ctl"), read_file(std::string(VELMOR_TEST_DATA) + "/nc/preread.ctl"));
    write_file(f.dir.file("plunges.nc"), "%\nT2 M06\nG90 G17 G01 X-10. Y0 F100.\nG41 D01 X0 Y0\nX10.\nZ-5.\nM08\n"
                                         "Z-4.\nX10. Y10.\nG40 X0 Y20.\nM30\n%\n");
    auto listing = [&f](const std::string& program, const std::string& ctl) {
        const std::string out = spawn(f.dir.path, {VELMOR_INSPECT, "nc", program, "--ctl", ctl, "--ttl", "atc.ttl",
                                                   "--mtl", "velmor.mtl"},
                                      {"PATH=/usr/bin:/bin"})
                                    .out;
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(out.substr(at, end - at));
        return lines;
    };
    // The program side "(x,y,z) -> (x,y,z)" of a listed move moves along Z only.
    auto tool_axis_only = [](const std::string& line) {
        const size_t a = line.find('('), b = line.find(") -> (");
        if (a == std::string::npos || b == std::string::npos) return false;
        const std::string from = line.substr(a + 1, b - a - 1);
        const std::string to = line.substr(b + 6, line.find(')', b + 6) - b - 6);
        return from.substr(0, from.rfind(',')) == to.substr(0, to.rfind(','));
    };
    for (const char* program : {"boss.nc", "plunges.nc"}) {
        SCOPED_TRACE(program);
        const std::vector<std::string> plain = listing(program, "velmor.ctl");
        const std::vector<std::string> ahead = listing(program, "preread.ctl");
        ASSERT_GT(plain.size(), 8u);
        ASSERT_EQ(ahead.size(), plain.size());
        int32_t held = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
            if (ahead[i] == plain[i]) continue;
            const size_t side = plain[i].find(" side ");
            ASSERT_NE(side, std::string::npos) << plain[i] << "\n" << ahead[i];
            std::string queued = plain[i];
            queued.insert(side, " queued");
            if (ahead[i] == queued) {
                EXPECT_TRUE(tool_axis_only(plain[i])) << "queued only on a held tool-axis move: " << ahead[i];
                ++held;
                continue;
            }
            EXPECT_EQ(ahead[i], plain[i].substr(0, side)) << "only the side may differ";
            EXPECT_NE(ahead[i].find(" queued"), std::string::npos) << "on a corner point: " << ahead[i];
        }
        EXPECT_EQ(held, std::string(program) == "plunges.nc" ? 2 : 0) << "the plunges are listed";
    }
}

// A NURBS curve read under cutter compensation stops the run with its own alarm, with and
// without PRE READ: right after the start-up block, and after a move in the plane (whose offset
// would be joined to the curve; CHECK REVERSE ARC of the sample controller must not answer first).
TEST(BatchRun, CompensatedCurveStopsTheRunWithAndWithoutReadAhead)
{
    const std::string head = "%\nT2 M06\nG00 X50. Y40.\nG43 Z40. H02\nG01 Z28. F100.\nG41 D01 X60. Y40.\n";
    const std::string curve = "G06.2 P2 K0. X60. Y50. Z28.\nK0. X70. Y60.\nK1.\nK1.\nG40 X80. Y60.\nM30\n%\n";
    struct Case {
        const char* name;
        std::string program;
        const char* line;  // the curve's first line, as the message gives it
    };
    const Case cases[] = {
        {"after the start-up block", head + curve, "(7行目)"},
        {"after a move in the plane", head + "Y50.\n" + curve, "(8行目)"},
    };
    for (const char* ctl : {"velmor.ctl", "preread.ctl"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(ctl) + ", " + c.name);
            Folder f;
            write_file(f.dir.file("preread.ctl"), read_file(std::string(VELMOR_TEST_DATA) + "/nc/preread.ctl"));
            write_file(f.dir.file("comp.nc"), c.program);
            EXPECT_EQ(f.velmor({kBox, ctl, "-X6", "-O", "out.dmf", "comp.nc"}), kBatchExitNcAlarm) << f.log();
            EXPECT_TRUE(contains(f.log(), std::string("NURBSエラー - 工具径補正中の曲線は使えません!") + c.line)) << f.log();
            EXPECT_FALSE(f.exists("out.dmf"));
        }
    }
}

TEST(BatchRun, EachRunFailureHasItsCodeAndALogLine)
{
    // F0 is a zero feed (CHECK F0 of the sample controller); M00 stops under its STOP OPTION
    // NORMAL; a rapid into the block meets INTERFERENCE YES of the sample settings.
    const std::string bad_word = "%\nT2 M06\nG00 X50. Y40.\nG43 Z40. H02\nG01 Z28. F100.\nG01 X60. F0\nM30\n%\n";
    const std::string with_m00 = "%\nT2 M06\nG00 X50. Y40.\nG43 Z40. H02\nG01 Z28. F100.\nM00\nG01 X60.\nM30\n%\n";
    const std::string rapid_in = "%\nT2 M06\nG00 X50. Y40.\nG43 Z40. H02\nG00 Z20.\nM30\n%\n";
    // T99 has no slot in the sample tool table.
    const std::string no_tool = "%\nT99 M06\nG00 X50. Y40.\nG43 Z40. H02\nG01 Z28. F100.\nG01 X60.\nM30\n%\n";
    // The knot of line 8 is below the one before it.
    const std::string bad_curve = "%\nT1 M06\nG00 X50. Y40.\nG43 Z40. H01\nG01 Z28. F100.\n"
                                  "G06.2 P2 K0. X50. Y40. Z28.\nK2. X60.\nK1.\nK3.\nM30\n%\n";
    // The curve of line 7 is read while G41 D01 offsets the path.
    const std::string compensated_curve = "%\nT2 M06\nG00 X50. Y40.\nG43 Z40. H02\nG01 Z28. F100.\n"
                                          "G41 D01 X60. Y40.\nG06.2 P2 K0. X60. Y40. Z28.\nK0. X70.\nK1.\nK1.\n"
                                          "G40 G01 X80.\nM30\n%\n";
    struct Case {
        const char* name;
        const char* program;  // the file of the run
        std::string text;     // written unless empty
        const char* output;
        int want_rc;
        std::vector<std::string> want_log;
    };
    const Case cases[] = {
        {"missing NC file", "missing.nc", "", "out.dmf", kBatchExitInput, {"missing.nc - NCデータが存在しません"}},
        {"NC alarm", "bad.nc", bad_word, "out.dmf", kBatchExitNcAlarm, {"bad.nc(6) - 送り速度が0です!"}},
        {"M00 under a stop option", "m00.nc", with_m00, "out.dmf", kBatchExitRunStopped,
         {"切削が終了前に一時停止したため中断しました。"}},
        {"rapid into the work", "rapid.nc", rapid_in, "out.dmf", kBatchExitRunStopped, {"rapid.nc(5) - "}},
        {"a tool the table does not hold", "t99.nc", no_tool, "out.dmf", kBatchExitNcAlarm,
         {"t99.nc(2) - 工具設定ファイルにない工具です!(T99)"}},
        {"unwritable output folder", "pocket.nc", "", "nofolder/out.dmf", kBatchExitSave,
         {"Disk Over? - nofolder/out.dmf: Write Error"}},
        {"a NURBS curve that cannot be used", "curve.nc", bad_curve, "out.dmf", kBatchExitNcAlarm,
         {"curve.nc(9) - NURBSエラー - ノットが減少しています!(8行目)"}},
        {"a NURBS curve under cutter compensation", "comp.nc", compensated_curve, "out.dmf", kBatchExitNcAlarm,
         {"NURBSエラー - 工具径補正中の曲線は使えません!(7行目)"}},
    };
    auto check = [](const Folder& f, const Case& c) {
        const std::string log = f.log();
        for (const std::string& part : c.want_log) EXPECT_TRUE(contains(log, part)) << c.name << ": " << log;
        ASSERT_FALSE(log.empty()) << c.name;
        EXPECT_EQ(log.back(), '\n') << c.name;
        EXPECT_FALSE(f.exists("out.dmf")) << c.name << ": nothing is saved as if the run had finished";
    };
    for (const Case& c : cases) {
        Folder f;
        if (!c.text.empty()) write_file(f.dir.file(c.program), c.text);
        EXPECT_EQ(f.velmor({kBox, "-X6", "-O", c.output, c.program}), c.want_rc) << c.name << ": " << f.log();
        check(f, c);
    }
    // -X5 shows the window but ends the program itself: a failed run ends it with the same code
    // and saves nothing either.
    for (const Case& c : cases) {
        if (c.want_rc == kBatchExitSave) continue;  // the window shows the write error in a box
        Folder f;
        f.with_window = true;
        if (!c.text.empty()) write_file(f.dir.file(c.program), c.text);
        EXPECT_EQ(f.velmor({kBox, "-X5", "-O", c.output, c.program}), c.want_rc) << "-X5 " << c.name << ": " << f.log();
        check(f, c);
    }
}

// velmor-inspect nc writes its listing as it goes, never holding the whole of it: the moves of
// the first half of a program read from a pipe are listed while the second half is not yet
// written.
TEST(InspectNc, ListsAProgramWhileItIsStillBeingRead)
{
    TempDir dir;
    const std::string program = dir.file("prog.nc"), listing = dir.file("listing");
    ASSERT_EQ(mkfifo(program.c_str(), 0600), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args{VELMOR_INSPECT, "nc", program};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char path_env[] = "PATH=/usr/bin:/bin";
    char* envp[] = {path_env, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, VELMOR_INSPECT, &actions, nullptr, argv.data(), envp), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The pipe opens once the reader has it open; a reader that never comes fails the test.
    int fd = -1;
    for (int tries = 0; tries < 6000 && fd < 0; ++tries) {
        fd = ::open(program.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) usleep(10000);
    }
    if (fd < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "velmor-inspect never opened the program";
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* pipe = fdopen(fd, "w");
    ASSERT_NE(pipe, nullptr);
    auto write_moves = [&](int from, int to) {
        for (int i = from; i < to; ++i) std::fputs(i % 2 ? "G1 X1. F100.\n" : "G1 X0 F100.\n", pipe);
        std::fflush(pipe);
    };
    write_moves(0, 2000);
    // The listing of the first half comes while the pipe is still open: the program has not
    // ended. A listing held to the end would never come here; the wait is bounded.
    bool listed_early = false;
    for (int tries = 0; tries < 6000 && !listed_early; ++tries) {
        struct stat st{};
        listed_early = ::stat(listing.c_str(), &st) == 0 && st.st_size > 0;
        if (!listed_early) usleep(10000);
    }
    write_moves(2000, 4000);
    std::fclose(pipe);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(listed_early) << "nothing was listed before the program ended";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(contains(read_file(listing), "end: moves 4000,")) << read_file(listing).substr(0, 200);
}

// The heights of a work file as the program loads it; empty when it does not load.
std::vector<float> heights_of(const std::string& path)
{
    WorkGrid grid;
    if (!load_work_file(path, grid) || !grid.heights) return {};
    return std::vector<float>(grid.heights, grid.heights + grid.cellCount);
}

// The sample controller with lines added, and the sample machine with one line replaced.
std::string sample_ctl(const std::string& extra) { return read_file(kSamples + "velmor.ctl") + extra; }
std::string sample_mtl(const std::string& from, const std::string& to)
{
    std::string text = read_file(kSamples + "velmor.mtl");
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Programs whose words the interpreter once took wrongly: each is cut exactly as the same cut
// written plainly is (the same heights, cell by cell), or fails as its row says.
TEST(BatchRun, ProgramsCutAsTheirPlainFormsDo)
{
    using Files = std::vector<std::pair<std::string, std::string>>;  // name, text; named on the command line
    struct Case {
        const char* name;
        std::string program;  // job.nc
        Files files;
        std::string plain;    // the same cut written plainly, run with `plain_files`; "" when the run fails
        Files plain_files;
        int want_rc;
        const char* want_log;  // a part of the log of a failing run
    };
    const std::string head = "%\nT2 M06\nG00 X50. Y40.\nG43 Z40. H02\n";
    const std::string plunge = head + "G01 Z25. F100.\nG00 Z40.\nM30\n%\n";
    const Case cases[] = {
        {"an arc, then a canned cycle drills its hole",
         "%\nT2 M06\nG00 X20. Y20.\nG43 Z40. H02\nG02 X40. Y20. R10. F200.\nG98 G81 X60. Y20. Z25. R32. F100.\nG80\n"
         "M30\n%\n",
         {}, "%\nT2 M06\nG00 X20. Y20.\nG43 Z40. H02\nG01 X40. F200.\nG98 G81 X60. Y20. Z25. R32. F100.\nG80\nM30\n%\n",
         {}, kBatchExitOk, ""},
        {"G91 G28 Z0 under a negative length offset stays up",
         "%\nT2 M06\nG00 X50. Y40.\nG43 Z160. H05\nG91 G28 Z0\nG90 G43 Z40. H02\nG01 Z25. F100.\nG00 Z40.\nM30\n%\n",
         {{"neg.ctl", sample_ctl("MEMORY H05= -20.000000,0.000000\n")}}, plunge, {}, kBatchExitOk, ""},
        {"a split T word selects the tool and its length offset",
         "%\nT0202\nG00 X50. Y40.\nG00 Z40.\nG01 Z25. F100.\nG00 Z40.\nM30\n%\n",
         {{"split.mtl", sample_mtl("ATC TYPE=DIRECT", "ATC TYPE=DIRECT T2,2")}}, plunge, {}, kBatchExitOk, ""},
        {"a tool called by its name",
         "%\nT=\"flat d10\"\nM06\nG00 X50. Y40.\nG43 Z40. H02\nG01 Z25. F100.\nG00 Z40.\nM30\n%\n",
         {{"siemens.ctl", sample_ctl("PRODUCT=SIEMENS\n")}}, plunge, {}, kBatchExitOk, ""},
        {"a doubled sign moves nothing", head + "G01 Z25. F100.\nG91 G01 X--5.\nG90 G00 Z40.\nM30\n%\n", {}, plunge,
         {}, kBatchExitOk, ""},
        {"a cycle in a G52 block drills and retracts over its hole",
         head + "G52 X5. Y-5.\nG98 G81 Z25. R32. F100. G52 X0 Y0\nG80\nM30\n%\n", {},
         "%\nT2 M06\nG00 X55. Y35.\nG43 Z40. H02\nG98 G81 Z25. R32. F100.\nG80\nM30\n%\n", {}, kBatchExitOk, ""},
        {"a mirror block cuts nothing, the moves after it are mirrored",
         "%\nT2 M06\nG00 X20. Y40.\nG43 Z40. H02\nG01 Z25. F100.\nG51.1 X50.\nG00 Z40.\nX30.\nG01 Z25.\nG00 Z40.\n"
         "G50.1 X50.\nM30\n%\n",
         {},
         "%\nT2 M06\nG00 X20. Y40.\nG43 Z40. H02\nG01 Z25. F100.\nG00 Z40.\nX70.\nG01 Z25.\nG00 Z40.\nM30\n%\n", {},
         kBatchExitOk, ""},
        {"a repeat count above 9999 is an NC alarm",
         head + "G91 G81 X1. Z-10. R-8. K2147483647 F100.\nG80\nM30\n%\n", {}, "", {}, kBatchExitNcAlarm,
         "job.nc(5) - 繰り返し回数が9999を超えています!"},
        {"a 400-digit number is an NC alarm naming its line",
         head + "G01 Z25. F100.\nG00 Z" + std::string(400, '7') + ".\nM30\n%\n", {}, "", {}, kBatchExitNcAlarm,
         "job.nc(6) - NC数値が長すぎます!"},
        {"a number that the reader would cut short is an NC alarm, not a cut elsewhere",
         head + "G01 Z" + std::string(78, '0') + "25. F100.\nG00 Z40.\nM30\n%\n", {}, "", {}, kBatchExitNcAlarm,
         "job.nc(5) - NC数値が長すぎます!"},
    };
    // Cuts `program` with the definition files into out.dmf; the exit code.
    auto cut = [](Folder& f, const std::string& program, const Files& files) {
        std::vector<std::string> args{kBox, "-X6", "-O", "out.dmf"};
        for (const auto& [name, text] : files) {
            write_file(f.dir.file(name), text);
            args.push_back(name);
        }
        write_file(f.dir.file("job.nc"), program);
        args.push_back("job.nc");
        f.timeout_seconds = 120;
        return f.velmor(args);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        EXPECT_EQ(cut(f, c.program, c.files), c.want_rc) << f.log();
        if (c.plain.empty()) {
            EXPECT_TRUE(contains(f.log(), c.want_log)) << f.log();
            EXPECT_FALSE(f.exists("out.dmf"));
            continue;
        }
        expect_no_error_line(f.log(), c.name);
        Folder plain;
        EXPECT_EQ(cut(plain, c.plain, c.plain_files), kBatchExitOk) << "the plain form: " << plain.log();
        const Removed r = removed_below_top(plain.dir.file("out.dmf"), 30.0);
        EXPECT_GT(r.volume, 0) << "the plain form cuts";
        const std::vector<float> want = heights_of(plain.dir.file("out.dmf"));
        const std::vector<float> got = heights_of(f.dir.file("out.dmf"));
        if (got.size() != want.size() || want.empty()) {
            ADD_FAILURE() << "no work to compare: " << got.size() << " and " << want.size() << " cells";
            continue;
        }
        size_t differ = 0;
        for (size_t i = 0; i < want.size(); ++i) differ += got[i] != want[i] ? 1 : 0;
        EXPECT_EQ(differ, 0u) << "cells cut otherwise; the plain form removes " << r.volume << ", lowest " << r.lowest;
    }
}

// What velmor-inspect check prints: its "key value" lines.
std::map<std::string, std::string> inspected_check(const Folder& f, const std::string& ctl, const std::string& mtl)
{
    const Outcome o = spawn(f.dir.path,
                            {VELMOR_INSPECT, "check", "job.nc", "--ctl", ctl, "--ttl", "atc.ttl", "--mtl", mtl, "--ini",
                             "velmor.ini"},
                            {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "LC_NUMERIC=de_DE.UTF-8"});
    std::map<std::string, std::string> out;
    std::istringstream lines(o.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        // The per-tool rows share their key: each is kept under its own index.
        const std::string key = line.substr(0, blank);
        out[key == "tool" ? key + line.substr(blank + 1, line.find(' ', blank + 1) - blank - 1) : key] =
            line.substr(blank + 1);
    }
    return out;
}

// The numbers of a text, in order ("1.5 -2 3" gives 1.5, -2, 3; letters and commas between them).
std::vector<double> numbers_of(const std::string& text)
{
    std::vector<double> out;
    for (size_t i = 0; i < text.size();) {
        size_t used = 0;
        const char c = text[i];
        const double v = c == '-' || (c >= '0' && c <= '9') ? num_parse_double(std::string_view(text).substr(i), &used) : 0;
        if (used == 0) {
            ++i;
            continue;
        }
        out.push_back(v);
        i += used;
    }
    return out;
}

// The numbers of the report's line that starts with `label`.
std::vector<double> report_numbers(const std::string& report, const std::string& label)
{
    const size_t at = report.find("\n" + label);
    if (at == std::string::npos) return {};
    const size_t from = at + 1 + label.size();
    return numbers_of(report.substr(from, report.find('\n', from) - from));
}

// velmor-inspect check takes a program as a run and the report do: from the run's start point
// (the settings' CONTROL POINT), with the machine's split T word and the tools named by a
// program; its lengths and extents are the report's, and a curve under a tool-length offset
// reaches as far as its control points on the cutting side (tool 1 of the samples is 125.5
// long, H01 125.5, H02 98.26 with its wear). velmor-inspect nc lists the same tool changes.
TEST(InspectCheck, TakesTheProgramAsTheReportDoes)
{
    // A curve of order 3 from X70 Y20 Z28 over X70 Y60 Z25 to X30 Y60 Z28, under `length`.
    auto curve = [](const std::string& length) {
        return "%\nG90 G54 G17 G40 G49 G80\nT1 M06\nG00 X70. Y20.\n" + length +
               "Z32.\nG01 Z28. F300.\nG06.2 P3 K0. X70. Y20. Z28. R1. F600.\nK0. X70. Y60. Z25. R0.70710678\n"
               "K0. X30. Y60. Z28. R1.\nK1.\nK1.\nK1.\nG00 Z50.\nM30\n%\n";
    };
    struct Case {
        const char* name;
        std::string program;
        const char* ctl;
        std::string mtl;     // the machine, "" the sample's
        const char* tool;    // the check's tool row
        const char* usedT;
        const char* listed;  // velmor-inspect nc's tool line, "" none
        std::vector<double> minCut, maxCut;  // empty: not compared with figures of their own
    };
    const Case cases[] = {
        {"the pocket sample", read_file(kSamples + "pocket.nc"), "velmor.ctl", "", "1 T2", "02", "", {}, {}},
        {"a split T word", "%\nT0202\nG00 X50. Y40.\nG00 Z40.\nG01 Z25. F100.\nG00 Z40.\nM30\n%\n", "velmor.ctl",
         sample_mtl("ATC TYPE=DIRECT", "ATC TYPE=DIRECT T2,2"), "1 T2", "02", "\n2 tool 2\n", {}, {}},
        {"a tool by its name",
         "%\nT=\"flat d10\"\nM06\nG00 X50. Y40.\nG43 Z40. H02\nG01 Z25. F100.\nG00 Z40.\nM30\n%\n", "siemens.ctl", "",
         "1 T2", "02", "\n2 tool 2\n", {}, {}},
        {"a curve under H01", curve("G43 Z50. H01\n"), "velmor.ctl", "", "1 T1", "01", "", {30, 20, 25}, {70, 60, 28}},
        {"a curve under H02", curve("G43 Z50. H02\n"), "velmor.ctl", "", "1 T1", "01", "",
         {30, 20, 25 + 98.26 - 125.5}, {70, 60, 28 + 98.26 - 125.5}},
        {"a curve without an offset", curve("Z50.\n"), "velmor.ctl", "", "1 T1", "01", "", {30, 20, 25 - 125.5},
         {70, 60, 28 - 125.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        write_file(f.dir.file("job.nc"), c.program);
        write_file(f.dir.file("siemens.ctl"), sample_ctl("PRODUCT=SIEMENS\n"));
        const std::string mtl = c.mtl.empty() ? "velmor.mtl" : "machine.mtl";
        if (!c.mtl.empty()) write_file(f.dir.file(mtl), c.mtl);
        ASSERT_EQ(f.velmor({"-V6", c.ctl, mtl, "job.nc"}), kBatchExitOk) << f.log();
        const std::string report = "\n" + read_file(f.dir.file("verify.txt"));
        const auto check = inspected_check(f, c.ctl, mtl);
        ASSERT_EQ(check.count("alarm"), 1u) << "velmor-inspect check printed nothing";
        EXPECT_EQ(check.at("alarm"), "0");
        EXPECT_EQ(check.at("toolIndex"), "1");
        EXPECT_EQ(check.count("tool1") ? check.at("tool1").substr(0, std::strlen(c.tool)) : "", c.tool);
        EXPECT_EQ(check.at("usedT"), c.usedT);
        // The report's figures: the lengths rounded to whole millimetres, the extents to 0.001.
        const std::vector<double> rapid = report_numbers(report, "早送り長さ:"), feed = report_numbers(report, "切削送り長さ:");
        ASSERT_EQ(rapid.size(), 1u) << report;
        ASSERT_EQ(feed.size(), 1u) << report;
        EXPECT_EQ(std::llround(num_parse_double(check.at("g00Length"))), std::llround(rapid[0]));
        EXPECT_EQ(std::llround(num_parse_double(check.at("feedLength"))), std::llround(feed[0]));
        for (const auto& [label, key] : {std::pair{"最大", "maxAll"}, std::pair{"最小", "minAll"}}) {
            const std::vector<double> want = report_numbers(report, label), got = numbers_of(check.at(key));
            ASSERT_EQ(want.size(), 3u) << report;
            ASSERT_EQ(got.size(), 3u) << key;
            for (size_t a = 0; a < 3; ++a) EXPECT_NEAR(got[a], want[a], 0.0006) << key << " axis " << a << report;
        }
        for (const auto& [key, want] : {std::pair{"minCut", c.minCut}, std::pair{"maxCut", c.maxCut}}) {
            if (want.empty()) continue;
            const std::vector<double> got = numbers_of(check.at(key));
            ASSERT_EQ(got.size(), 3u) << key;
            for (size_t a = 0; a < 3; ++a) EXPECT_NEAR(got[a], want[a], 1e-4) << key << " axis " << a;
        }
        if (*c.listed) {
            const Outcome listing =
                spawn(f.dir.path,
                      {VELMOR_INSPECT, "nc", "job.nc", "--ctl", c.ctl, "--ttl", "atc.ttl", "--mtl", mtl},
                      {"PATH=/usr/bin:/bin"});
            EXPECT_EQ(listing.rc, 0);
            EXPECT_TRUE(contains(listing.out, c.listed)) << listing.out;
        }
    }
}

// ---- checks, tools and reports of a run ----

// Sets `key` in the folder's copy of a definition or settings file: its "KEY=" line is
// replaced.
void set_key(const Folder& f, const std::string& file, const std::string& key, const std::string& value)
{
    std::string text = read_file(f.dir.file(file));
    const std::string head = key + "=";
    size_t at = text.rfind("\n" + head);
    ASSERT_NE(at, std::string::npos) << key << " in " << file;
    ++at;
    const size_t end = text.find('\n', at);
    text.replace(at, end - at, head + value);
    write_file(f.dir.file(file), text);
}

// Every check off but the ones a case sets.
void checks_off(const Folder& f)
{
    for (const char* key : {"INTERFERENCE", "ARBOR CHECK", "HEIGHT CHECK", "CHIP-W CHECK", "SPINDLE CHECK"})
        set_key(f, "velmor.ini", key, "NO");
}

// Tool 1: a flat D10 with 15 of flute, sticking out 20 from its D30 holder; its SHIFT is its
// length, and without G43 the program's Z is the gauge line: Z25 puts the tip at Z5, 25 into
// the block of INITIAL SIZE and its holder 5 into it. Tool 2: a vertical mill D20 with a 5 mm
// edge, whose centre does not cut.
constexpr const char* kCheckTools =
    "I1\nMAGAZINE 1\nFLAT 10, 15 \"F10\"\nLENGTH 20\nSHIFT 20\nARBOR 30, 40\n"
    "MAGAZINE 2\nVERTICAL 20, 5, 15\nLENGTH 30\nSHIFT 30\n";
// A plunge at line 3, a slot along X at line 4 (40 steps of the move pitch 0.25), then up.
const std::string kPlungeAndSlot = "%\nG00 X50. Y40. Z60.\nG01 Z25. F300.\nG01 X60.\nG00 Z60.\nM30\n%\n";

// The interference.txt of a block's conditions and the step lines of `steps` steps from X50 to
// X60 at Y40 and Z `z`, as the report writes them.
std::string interference_record(const std::string& words, const std::string& line)
{
    return "\n" + words + "\n" + line + "\n";
}
std::string step_lines(int steps, double z)
{
    std::string out;
    for (int k = 1; k <= steps; ++k)
        out += num_format("%d/%d:X%fY%fZ%f\n", k, steps, 50.0 + 10.0 * k / steps, 40.0, z);
    return out;
}
const std::string kInterferenceHead = "<<< INTERFERENCE INFORMATION >>>\n--------------";

// A check in its pause mode holds the run after the block that met it: a run level that stops
// (-X3) is then ended as interrupted (exit 4) with nothing saved; a logging run (-X6) goes on to
// its end, saves its output and ends with exit code 8, with every block reported.
TEST(BatchRun, ChecksInPauseModePauseTheRunOrAreReportedByItsExitCode)
{
    const std::string rapid_in = "%\nT2 M06\nG00 X50. Y40.\nG43 Z40. H02\nG00 Z20.\nM30\n%\n";
    // T99 has no slot in the sample tool table.
    const std::string no_tool = "%\nT99 M06\nG00 X50. Y40.\nG43 Z40. H02\nG01 Z28. F100.\nG01 X60.\nM30\n%\n";
    // The knot of line 8 is below the one before it.
    const std::string bad_curve = "%\nT1 M06\nG00 X50. Y40.\nG43 Z40. H01\nG01 Z28. F100.\n"
                                  "G06.2 P2 K0. X50. Y40. Z28.\nK2. X60.\nK1.\nK3.\nM30\n%\n";
    // The curve of line 7 is read while G41 D01 offsets the path.
    const std::string compensated_curve = "%\nT2 M06\nG00 X50. Y40.\nG43 Z40. H02\nG01 Z28. F100.\n"
                                          "G41 D01 X60. Y40.\nG06.2 P2 K0. X60. Y40. Z28.\nK0. X70.\nK1.\nK1.\n"
                                          "G40 G01 X80.\nM30\n%\n";
    struct Case {
        const char* name;
        const char* key;  // the check set to STOP
        bool sample_tools;
        std::string program;
        std::string first;   // the report of the first block
        std::string rest;    // what a run that goes on adds
    };
    const Case cases[] = {
        {"INTERFERENCE", "INTERFERENCE", true, rapid_in, interference_record("RAPID(G00)", "5:G00 Z20."), ""},
        {"ARBOR CHECK", "ARBOR CHECK", false, kPlungeAndSlot, interference_record("ARBOR", "3:G01 Z25. F300."),
         step_lines(40, 25) + interference_record("ARBOR", "4:G01 X60.")},
        // A plunge cuts with the tip only; the slot's wall rises above the flute.
        {"HEIGHT CHECK", "HEIGHT CHECK", false, kPlungeAndSlot, interference_record("OVER LENGTH", "4:G01 X60."), ""},
        // The vertical mill's centre cuts only while it plunges.
        {"CHIP-W CHECK", "CHIP-W CHECK", false, "%\nT2 M06\nG00 X50. Y40. Z60.\nG01 Z55. F300.\nG01 X60.\nG00 Z80.\nM30\n%\n",
         interference_record("OVER CHIP", "4:G01 Z55. F300."), ""},
        // No M03: the spindle stands while the tool cuts.
        {"SPINDLE CHECK", "SPINDLE CHECK", false, kPlungeAndSlot, interference_record("SPINDLE", "3:G01 Z25. F300."),
         step_lines(40, 25) + interference_record("SPINDLE", "4:G01 X60.")},
    };
    for (const Case& c : cases) {
        for (const char* level : {"-X3", "-X6"}) {
            const bool logging = std::string(level) == "-X6";
            SCOPED_TRACE(std::string(c.name) + " " + level);
            Folder f;
            checks_off(f);
            set_key(f, "velmor.ini", c.key, "STOP");
            if (!c.sample_tools) write_file(f.dir.file("atc.ttl"), kCheckTools);
            write_file(f.dir.file("check.nc"), c.program);
            const int rc = f.velmor({kBox, level, "-O", "out.dmf", "check.nc"}, !logging);
            const std::string log = f.log();
            const std::string report = read_file(f.dir.file("interference.txt"));
            if (logging) {
                EXPECT_EQ(rc, kBatchExitChecksReported) << log;
                EXPECT_TRUE(contains(log, "チェックが問題を報告しました: " + f.dir.file("interference.txt"))) << log;
                EXPECT_TRUE(f.exists("out.dmf")) << "the run completed and its work was saved";
                EXPECT_EQ(report, kInterferenceHead + c.first + c.rest);
            } else {
                EXPECT_EQ(rc, kBatchExitRunStopped) << log;
                EXPECT_TRUE(contains(log, "切削が終了前に一時停止したため中断しました。")) << log;
                EXPECT_FALSE(f.exists("out.dmf"));
                EXPECT_EQ(report, kInterferenceHead + c.first) << "the run paused after the first block";
            }
        }
    }
}

// A loaded work is cut with the current tool as at its pitch: ARBOR CLEARANCE widens the holder
// by its value, so a holder that passes 0.3 beside the block touches it whether the block was
// defined or saved and loaded again.
TEST(BatchRun, LoadedWorkIsCutWithTheToolOfItsPitch)
{
    const std::string beside = "%\nG00 X-15.3 Y40. Z60.\nG01 Z25. F500.\nG00 Z60.\nM30\n%\n";
    struct Case {
        const char* name;
        const char* clearance;
        bool loaded;
        int want_rc;
    };
    const Case cases[] = {
        {"defined, no clearance", "NO", false, kBatchExitOk},
        {"defined, clearance 0.5", "0.5", false, kBatchExitRunStopped},
        {"loaded, no clearance", "NO", true, kBatchExitOk},
        {"loaded, clearance 0.5", "0.5", true, kBatchExitRunStopped},
    };
    for (const Case& c : cases) {
        Folder f;
        checks_off(f);
        set_key(f, "velmor.ini", "ARBOR CHECK", "YES");
        set_key(f, "velmor.ini", "ARBOR CLEARANCE", c.clearance);
        write_file(f.dir.file("atc.ttl"), kCheckTools);
        write_file(f.dir.file("beside.nc"), beside);
        std::vector<std::string> args = {kBox};
        if (c.loaded) {
            ASSERT_EQ(f.velmor({kBox, "-O", "block.dmf"}), kBatchExitOk) << c.name;
            args = {"block.dmf"};
        }
        for (const char* a : {"-X6", "-O", "out.dmf", "beside.nc"}) args.push_back(a);
        EXPECT_EQ(f.velmor(args), c.want_rc) << c.name << ": " << f.log();
        if (c.want_rc == kBatchExitRunStopped) {
            EXPECT_TRUE(contains(f.log(), "beside.nc(3) - 工具保持具が干渉しました")) << c.name << ": " << f.log();
        }
    }
}

// The required-values line names a tool by its own name, else by its kind; the line of the
// first tool is written at the tool change. Under G00MODE UNKNOWN a rapid along the tool axis
// alone is a known path: the tool was damaged; any other rapid only may have been.
TEST(BatchRun, ToolNamesAndTheRapidMessageOfAnUnknownPath)
{
    // Each tool cuts a slot 10 deep along X, whose wall reaches 10 above its tip.
    const std::string two_tools = "%\nT1 M06\nG00 X20. Y40. Z60.\nG01 Z40. F300.\nG01 X30.\nG00 Z60.\n"
                                  "T2 M06\nG00 X50. Y40. Z80.\nG01 Z50. F300.\nG01 X60.\nG00 Z80.\nM30\n%\n";
    {
        Folder f;
        checks_off(f);
        set_key(f, "velmor.ini", "HEIGHT CHECK", "OUTPUT");
        write_file(f.dir.file("atc.ttl"), "I1\nMAGAZINE 1\nFLAT 10, 15\nLENGTH 20\nSHIFT 20\n"
                                          "MAGAZINE 2\nBALL 6, 30 \"B6\"\nLENGTH 30\nSHIFT 30\n");
        write_file(f.dir.file("two.nc"), two_tools);
        EXPECT_EQ(f.velmor({kBox, "-X6", "-O", "out.dmf", "two.nc"}), kBatchExitOk) << f.log();
        EXPECT_EQ(read_file(f.dir.file("length.txt")),
                  "./two.nc\nT01:フラットエンドミル:刃長=  11.000以上\nT02:B6:刃長=  11.000以上\n");
    }
    struct Case {
        const char* name;
        const char* g00mode;
        const char* rapid;
        const char* want;
    };
    const Case cases[] = {
        {"along the tool axis, path unknown", "UNKNOWN", "G00 Z20.", "rapid.nc(5) - 工具が破損しました(G00干渉)"},
        {"along the tool axis, straight path", "LINE", "G00 Z20.", "rapid.nc(5) - 工具が破損しました(G00干渉)"},
        {"across the block, path unknown", "UNKNOWN", "G00 X60. Y50. Z20.",
         "rapid.nc(5) - G00干渉、もしくはその可能性があります"},
    };
    for (const Case& c : cases) {
        Folder f;
        set_key(f, "velmor.ctl", "G00MODE", c.g00mode);
        write_file(f.dir.file("rapid.nc"),
                   std::string("%\nT2 M06\nG00 X50. Y40.\nG43 Z40. H02\n") + c.rapid + "\nM30\n%\n");
        EXPECT_EQ(f.velmor({kBox, "-X6", "-O", "out.dmf", "rapid.nc"}), kBatchExitRunStopped) << c.name;
        EXPECT_TRUE(contains(f.log(), c.want)) << c.name << ": " << f.log();
    }
}

// The reports of a run and what each needs: a rapid into the block under INTERFERENCE STOP in a
// logging run, which goes on (interference.txt, or interference2.txt when that file exists),
// a tool whose limit logs every cutting step (limitp.txt for the area, limitsp.txt for the
// rate), HEIGHT CHECK OUTPUT (length.txt, one line per tool use).
struct ReportCase {
    const char* report;
    const char* limit;      // the limit line of tool 1
    const char* height;     // HEIGHT CHECK
    bool interference2;     // interference2.txt exists before the run
};
const ReportCase kReportCases[] = {
    {"interference.txt", "", "NO", false},
    {"interference2.txt", "", "NO", true},
    {"limitp.txt", "LIMITP 0.001\n", "NO", false},
    {"limitsp.txt", "LIMITSP 0.001\n", "NO", false},
    {"length.txt", "", "OUTPUT", false},
};

// Thirty rapids sideways into the block, each into new material (interference lines and
// steps), and thirty tool changes between the two flat mills, each of which cuts (limit-log
// lines and required values).
std::string report_program()
{
    std::string p = "%\nG00 X20. Y40. Z60.\nG00 Z25.\n";
    for (int k = 1; k <= 30; ++k) p += num_format("G00 X%d.\n", 20 + k);
    p += "G00 Z60.\n";
    for (int k = 0; k < 30; ++k)
        p += num_format("T%d M06\nG00 X60. Y%d. Z60.\nG01 Z40. F300.\nG01 X62.\nG00 Z60.\n", 1 + k % 2, 5 + 2 * k);
    return p + "M30\n%\n";
}

void set_up_reports(const Folder& f, const ReportCase& c)
{
    checks_off(f);
    set_key(f, "velmor.ini", "INTERFERENCE", "STOP");
    set_key(f, "velmor.ini", "HEIGHT CHECK", c.height);
    write_file(f.dir.file("atc.ttl"), std::string("I1\nMAGAZINE 1\nFLAT 10, 15\nLENGTH 20\nSHIFT 20\n") + c.limit +
                                          "MAGAZINE 2\nFLAT 10, 15\nLENGTH 20\nSHIFT 20\n" + c.limit);
    write_file(f.dir.file("rep.nc"), report_program());
    if (c.interference2) write_file(f.dir.file("interference2.txt"), "");
}

// A report that loses what is written to it (here a file-size limit of 1024 bytes, which the
// report outgrows and the log does not) is told once in the log and the batch ends with exit
// code 5; without the limit the same run writes it whole.
TEST(BatchRun, ReportThatCannotBeWrittenIsToldAndEndsWithTheWriteCode)
{
    for (const ReportCase& c : kReportCases) {
        SCOPED_TRACE(c.report);
        Folder whole;
        set_up_reports(whole, c);
        EXPECT_EQ(whole.velmor({kBox, "-X6", "rep.nc"}), kBatchExitChecksReported) << whole.log();
        const uintmax_t size = std::filesystem::file_size(whole.dir.file(c.report));
        ASSERT_GT(size, 1024u) << "the report outgrows the limit";

        Folder limited;
        set_up_reports(limited, c);
        EXPECT_EQ(limited.velmor({kBox, "-X6", "rep.nc"}, false, 2), kBatchExitSave) << limited.log();
        const std::string log = limited.log();
        const std::string told = "Disk Over?: Write Error: " + limited.dir.file(c.report);
        const size_t at = log.find(told);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(told, at + 1), std::string::npos) << "told once: " << log;
        EXPECT_LE(std::filesystem::file_size(limited.dir.file(c.report)), 1024u);
    }
}

// A report is written only as a regular file in its folder: a link in its place (to a file
// outside the folder), a FIFO or a folder is told as a report that cannot be created, once,
// the batch ends with exit code 5, the run goes on to its end and what the link names stays as
// it was, by content and by time. (Only a file named interference2.txt asks for that report: a
// link to one does, a FIFO or a folder of that name does not, and interference.txt is written.)
TEST(BatchRun, ReportsAreWrittenOnlyAsRegularFiles)
{
    enum Kind { Link, Fifo, Folder_ };
    for (const ReportCase& c : kReportCases) {
        for (Kind kind : {Link, Fifo, Folder_}) {
            SCOPED_TRACE(std::string(c.report) + (kind == Link ? " link" : kind == Fifo ? " FIFO" : " folder"));
            Folder f;
            TempDir outside;
            set_up_reports(f, c);
            // Every run writes its required values too: its last line tells whether it ended.
            if (std::string(c.report) != "length.txt") set_key(f, "velmor.ini", "HEIGHT CHECK", "OUTPUT");
            const std::string target = outside.file("precious.txt");
            write_file(target, "precious\n");
            const timespec old_time[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), old_time, 0), 0);
            const std::string in_place = f.dir.file(c.report);
            std::filesystem::remove(in_place);
            if (kind == Link) std::filesystem::create_symlink(target, in_place);
            if (kind == Fifo) {
                ASSERT_EQ(::mkfifo(in_place.c_str(), 0600), 0);
            }
            if (kind == Folder_) std::filesystem::create_directory(in_place);

            const bool asked = !c.interference2 || kind == Link;
            EXPECT_EQ(f.velmor({kBox, "-X6", "rep.nc"}), asked ? kBatchExitSave : kBatchExitChecksReported) << f.log();
            const std::string log = f.log();
            const std::string told = "書き込み保護されています";
            const size_t at = log.find(told);
            if (asked) {
                EXPECT_NE(at, std::string::npos) << log;
                EXPECT_EQ(log.find(told, at + 1), std::string::npos) << "told once: " << log;
                EXPECT_TRUE(contains(log, in_place)) << log;
            } else {
                EXPECT_EQ(at, std::string::npos) << log;
                EXPECT_TRUE(contains(read_file(f.dir.file("interference.txt")), "RAPID(G00)"));
            }
            EXPECT_EQ(read_file(target), "precious\n");
            struct stat st{};
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
            EXPECT_EQ(kind == Link, std::filesystem::is_symlink(in_place));
            if (std::string(c.report) != "length.txt") {
                const std::string required = read_file(f.dir.file("length.txt"));
                EXPECT_EQ(std::count(required.begin(), required.end(), '\n'), 1 + 31) << "every tool use: " << required;
                EXPECT_FALSE(contains(required, "警告")) << "the run went on to its end: " << required;
            }
        }
    }
}

// A synchronisation asked for under a name that cannot be one fails the unattended program
// before its first step, with the reason in the log once; nothing is run or saved. (Settings
// that a partner could meet, a SYNC NO or SYNC TOTAL, are the synchronisation programs' cases.)
TEST(BatchRun, SynchronisationSettingsThatCannotWorkAreRefused)
{
    struct Case {
        const char* name;
        const char* mode;
        const char* share;
    };
    const char* told = "は使えません（35文字以内、「/」なし）。同期できないため、実行しません。";
    const Case cases[] = {
        {"a '/' in SHARE NAME", "SYNC", "VELMOR/SYNC"},
        {"a '/' in SHARE NAME, MAPFILE", "MAPFILE", "../VELMOR"},
    };
    for (const Case& c : cases) {
        Folder f;
        set_key(f, "velmor.ini", "SYNC MODE", c.mode);
        set_key(f, "velmor.ini", "SYNC TOTAL", "2");
        set_key(f, "velmor.ini", "SYNC NO", "1");
        set_key(f, "velmor.ini", "SHARE NAME", c.share);
        EXPECT_EQ(f.velmor({kBox, "-X6", "-O", "out.dmf", "pocket.nc"}), kBatchExitRunStopped) << c.name << ": " << f.log();
        const std::string log = f.log();
        const size_t at = log.find(told);
        EXPECT_NE(at, std::string::npos) << c.name << ": " << log;
        EXPECT_EQ(log.find(told, at + 1), std::string::npos) << c.name << ": told once: " << log;
        EXPECT_FALSE(f.exists("out.dmf")) << c.name;
    }
}

// The sounds of a real cut under SOUND ON play, or stay silent without an audio device; the run
// does its steps either way and says nothing of a service not built.
TEST(BatchRun, SoundOnRunsItsSteps)
{
    for (const char* driver : {"dummy", "no-such-driver"}) {
        Folder f;
        set_key(f, "velmor.ini", "SOUND", "ON");
        setenv("SDL_AUDIODRIVER", driver, 1);
        const int rc = f.velmor({kBox, "-X6", "-O", "out.dmf", "pocket.nc"});
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        EXPECT_EQ(rc, kBatchExitOk) << driver << ": " << f.log();
        EXPECT_TRUE(f.exists("out.dmf")) << driver;
        EXPECT_EQ(f.log().find("このビルドでは実行できません"), std::string::npos) << driver;
    }
}

// A save removes the temporary files that a save killed on the way (kill -9) left beside its
// target, and no other: a live process's and another target's stay.
TEST(BatchProgram, ASaveRemovesTheTemporariesAKilledSaveLeft)
{
    const pid_t gone = ended_process_id();
    const pid_t live = ::getpid();
    struct Case {
        const char* output;  // as given to -O
        const char* target;  // the file written
    };
    const Case cases[] = {{"out.dmf", "out.dmf"}, {"out.dmfz", "out.dmfz"}, {"out.stl,b", "out.stl"}, {"out.wrl", "out.wrl"}};
    for (const Case& c : cases) {
        Folder f;
        const std::string stale = temp_name_of(c.target, gone), running = temp_name_of(c.target, live),
                          other = temp_name_of("other.dmf", gone);
        for (const std::string& name : {stale, running, other}) write_file(f.dir.file(name), std::string(4096, 'x'));
        EXPECT_EQ(f.velmor({"-D(10,8,5,0,0,0)", "-P(1,1)", "-O", c.output}), kBatchExitOk) << c.output << ": " << f.log();
        EXPECT_TRUE(f.exists(c.target)) << c.output;
        EXPECT_FALSE(f.exists(stale)) << c.output;
        EXPECT_TRUE(f.exists(running)) << c.output;
        EXPECT_TRUE(f.exists(other)) << c.output;
    }
}

// A picture drawn under a symbolic link replaces the file the link names; the link stays.
TEST(BatchProgram, APictureThroughALinkKeepsTheLink)
{
    Folder f;
    write_file(f.dir.file("pictures/view.png"), "old picture");
    std::filesystem::create_symlink("pictures/view.png", f.dir.file("view.png"));
    const Outcome o = spawn(f.dir.path,
                            {VELMOR_INSPECT, "render", "--block", "0", "0", "0", "10", "8", "5", "--pitch", "0.5",
                             "--size", "64x48", "-o", "view.png"},
                            {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(o.rc, 0) << o.out;
    EXPECT_TRUE(std::filesystem::is_symlink(f.dir.file("view.png")));
    EXPECT_EQ(read_file(f.dir.file("pictures/view.png")).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

// A settings file that cannot be written back at exit is told in the log when nobody is there
// (-X5 shows the window and ends by itself); the run's result stays, and the old file is whole.
TEST(BatchProgram, AFailedSettingsWriteBackAtExitIsLogged)
{
    Folder f;
    f.with_window = true;
    // A name so long that no temporary can be made beside it, for root too.
    const std::string long_name = std::string(247, 's') + ".ini";
    const std::string ini = read_file(f.dir.file("velmor.ini"));
    std::filesystem::rename(f.dir.file("velmor.ini"), f.dir.file(long_name));
    std::filesystem::create_symlink(long_name, f.dir.file("velmor.ini"));
    EXPECT_EQ(f.velmor({kBox, "-X5", "-O", "out.dmf", "pocket.nc"}), kBatchExitOk) << f.log();
    EXPECT_TRUE(contains(f.log(), "velmor.ini - 設定ファイルを書き込めませんでした。")) << f.log();
    EXPECT_TRUE(f.exists("out.dmf"));
    EXPECT_EQ(read_file(f.dir.file(long_name)), ini);
}


// The removed volume of a saved work of box `width` x `depth` x `height` (underside at 0), as
// velmor-inspect measures the work's volume; a negative value when it gives none.
double inspected_removed(const Folder& f, const std::string& file, double boxVolume)
{
    const std::string out = f.inspect(file);
    const size_t at = out.find("\nvolume: ");
    if (at == std::string::npos) return -1;
    return boxVolume - num_parse_double(std::string_view(out).substr(at + 9));
}

// The radius mill D20 R3 c2 of samples/atc.ttl (T9): height above its tip at radius r, the
// recessed flat 2 up to its radius, then the corner arc about the ring at 7, centre 3 up.
double t9_profile(double r)
{
    const double flat = double(float(10.0 - 3.0 - std::sqrt(8.0)));
    if (r <= flat) return 2.0;
    return 3.0 - std::sqrt(std::max(0.0, 9.0 - (7.0 - r) * (7.0 - r)));
}

// A slot cut `depth` deep by T9 along a straight path: its cross-section (the ring passes every
// point within 7 of the path, beyond that the arc rises).
double t9_cross_section(double depth)
{
    double a = 0;
    const double h = 1e-5;
    for (double y = h / 2; y < 10; y += h) a += 2 * h * std::max(0.0, depth - (y <= 7 ? 0.0 : t9_profile(y)));
    return a;
}

// The two ends of such a slot together: the cross-section turned about the tool's axis (behind
// the plunge as beyond the far end, the ring passes every point within 7 of the path).
double t9_ends(double depth)
{
    const double kPi = 3.14159265358979323846, h = 1e-5;
    double v = 0;
    for (double r = h / 2; r < 10; r += h)
        v += 2 * kPi * r * h * std::max(0.0, depth - (r <= 7 ? 0.0 : t9_profile(r)));
    return v;
}

TEST(BatchRun, RadiusMillAndScribingTool)
{
    const double kPi = 3.14159265358979323846;
    struct Case {
        const char* name;
        const char* program;
        std::vector<std::string> options;  // before -X6
        int want_rc;
        double boxVolume, want, tolerance;  // removed volume; 0 tolerance: not saved
        std::vector<std::string> want_log;
        std::string iniFrom = "", iniTo = "";  // a line of the sample velmor.ini changed
        const char* reportFile = "";           // a report of the run and what it must hold
        const char* reportText = "";
    };
    // A 50 mm slot 1 deep, plunged inside the work: the ring passes what the flat left behind
    // the plunge.
    const double slot = t9_cross_section(1.0) * 50 + t9_ends(1.0);
    // A 16 mm line of the 0.5 mm scribing tool T10, 1 deep, with its round ends.
    const double line = 1.0 * (0.5 * 16 + kPi * 0.25 * 0.25);
    const Case cases[] = {
        {"radius-mill slot", "%\nT9 M06\nG00 X25. Y40.\nZ31.\nG01 Z29. F200.\nX75. F600.\nG00 Z50.\nM30\n%\n",
         {"-D(100,80,30,0,0,0)"}, kBatchExitOk, 100.0 * 80 * 30, slot, 0.005, {}},
        {"radius-mill rapid into the work", "%\nT9 M06\nG00 X50. Y40.\nZ31.\nZ29.\nM30\n%\n", {"-D(100,80,30,0,0,0)"},
         kBatchExitRunStopped, 0, 0, 0, {"job.nc(5) - "}},
        {"scribed line", "%\nT10 M06\nG00 X2. Y5.\nZ31.\nG01 Z29.5 F300.\nX18.\nG00 Z50.\nM30\n%\n",
         {"-D(20,10,30,0,0,0)", "-P(0.02,0.1)"}, kBatchExitOk, 20.0 * 10 * 30, line, 0.05, {}},
        {"scriber's rapid after a flat tool's cut",
         "%\nT2 M06\nG00 X50. Y40.\nG43 Z40. H02\nG01 Z28. F100.\nX60.\nT10 M06\nG00 X70.\nG01 X80. F300.\nG00 "
         "Z50.\nM30\n%\n",
         {"-D(100,80,30,0,0,0)"}, kBatchExitOk, 0, 0, 0, {}},
        // Without the undo copy the line scribed there and back is no deeper than once.
        {"scribed twice, DATA_LEVEL 3", "%\nT10 M06\nG00 X2. Y5.\nG01 Z29.5 F300.\nX18.\nX2.\nM30\n%\n",
         {"-D(20,10,30,0,0,0)", "-P(0.02,0.1)"}, kBatchExitOk, 20.0 * 10 * 30, line, 0.05, {}, "DATA_LEVEL=1",
         "DATA_LEVEL=3"},
        {"scribed twice, DATA_LEVEL 4", "%\nT10 M06\nG00 X2. Y5.\nG01 Z29.5 F300.\nX18.\nX2.\nM30\n%\n",
         {"-D(20,10,30,0,0,0)", "-P(0.02,0.1)"}, kBatchExitOk, 20.0 * 10 * 30, line, 0.05, {}, "DATA_LEVEL=1",
         "DATA_LEVEL=4"},
        // The recessed flat of T9 stands 2 above its tip: 2.5 deep it meets the work 0.5 deep.
        {"radius-mill flat, CHIP-W CHECK OUTPUT",
         "%\nT9 M06\nG00 X50. Y40.\nZ31.\nG01 Z27.5 F200.\nX60. F600.\nG00 Z50.\nM30\n%\n",
         {"-D(100,80,30,0,0,0)"}, kBatchExitOk, 0, 0, 0, {}, "CHIP-W CHECK=NO", "CHIP-W CHECK=OUTPUT",
         "length.txt", "T09:Radius D20 R3:中心高さ=   0.500以上"},
        {"radius-mill flat, CHIP-W CHECK YES",
         "%\nT9 M06\nG00 X50. Y40.\nZ31.\nG01 Z27.5 F200.\nX60. F600.\nG00 Z50.\nM30\n%\n",
         {"-D(100,80,30,0,0,0)"}, kBatchExitRunStopped, 0, 0, 0, {"job.nc(5) - 内径の無効部分で切削しました"},
         "CHIP-W CHECK=NO", "CHIP-W CHECK=YES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        write_file(f.dir.file("job.nc"), c.program);
        if (!c.iniFrom.empty()) {
            std::string ini = read_file(f.dir.file("velmor.ini"));
            const size_t at = ini.find("\n" + c.iniFrom + "\n");
            ASSERT_NE(at, std::string::npos) << c.iniFrom;
            ini.replace(at + 1, c.iniFrom.size(), c.iniTo);
            write_file(f.dir.file("velmor.ini"), ini);
        }
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-X6", "-O", "r.dmf", "job.nc"});
        EXPECT_EQ(f.velmor(args), c.want_rc) << f.log();
        for (const std::string& part : c.want_log) EXPECT_TRUE(contains(f.log(), part)) << f.log();
        if (*c.reportFile) {
            EXPECT_TRUE(contains(read_file(f.dir.file(c.reportFile)), c.reportText)) << c.reportFile;
        }
        if (c.want_rc != kBatchExitOk) {
            EXPECT_FALSE(f.exists("r.dmf"));
            continue;
        }
        expect_no_error_line(f.log(), c.name);
        if (c.tolerance == 0) continue;
        const double removed = inspected_removed(f, "r.dmf", c.boxVolume);
        EXPECT_NEAR(removed, c.want, c.tolerance * c.want) << "analytic " << c.want;
    }
}

// The high-speed run of the sample finishing program (G18 arcs of the ball and lines at one
// height, every one of them swept) leaves a work nowhere above the normal run's by more than
// 1e-4 and removes the same volume within 0.5 %; a rapid into the work ends it with the rapid's
// stop code and the run-stopped exit.
TEST(BatchRun, HighSpeedRunAgreesWithTheNormalRun)
{
    Folder normal, fast;
    EXPECT_EQ(normal.velmor({kBox, "-X6", "-O", "n.dmf", "ball_finish.nc"}), kBatchExitOk) << normal.log();
    EXPECT_EQ(fast.velmor({kBox, "-X6f", "-O", "hs.dmf", "ball_finish.nc"}), kBatchExitOk) << fast.log();
    expect_no_error_line(fast.log(), "-X6f");
    const std::vector<float> want = heights_of(normal.dir.file("n.dmf"));
    const std::vector<float> got = heights_of(fast.dir.file("hs.dmf"));
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(got.size(), want.size());
    size_t above = 0;
    double worst = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        worst = std::max(worst, double(got[i]) - double(want[i]));
        above += double(got[i]) > double(want[i]) + 1e-4 ? 1 : 0;
    }
    EXPECT_EQ(above, 0u) << "highest above the normal run by " << worst;
    EXPECT_TRUE(got != want) << "the high-speed run sweeps where the normal run steps";
    const Removed rn = removed_below_top(normal.dir.file("n.dmf"), 30.0);
    const Removed rf = removed_below_top(fast.dir.file("hs.dmf"), 30.0);
    ASSERT_GT(rn.volume, 1000);
    EXPECT_NEAR(rf.volume, rn.volume, 0.005 * rn.volume);

    // The plunge is a feed; the rapid at its depth is swept.
    const std::string rapid_in = "%\nT2 M06\nG00 X50. Y40.\nG43 Z40. H02\nG01 Z28. F100.\nG00 X60.\nM30\n%\n";
    Folder f;
    write_file(f.dir.file("rapid.nc"), rapid_in);
    EXPECT_EQ(f.velmor({kBox, "-X6f", "-O", "out.dmf", "rapid.nc"}), kBatchExitRunStopped) << f.log();
    EXPECT_FALSE(f.exists("out.dmf"));
    // Stop code 1 (the sample controller's G00MODE is LINE), at the rapid's line.
    EXPECT_TRUE(contains(f.log(), "rapid.nc(6) - 工具が破損しました(G00干渉)")) << f.log();
}

// The samples' message file switches the program to English: the log of a failed step too.
TEST(BatchProgram, TheSamplesMessageFileSpeaksEnglish)
{
    Folder f(true);
    // The work is fitted to the program by its check, which finds no start character in job.nc.
    EXPECT_EQ(f.velmor({"job.nc", "-O", "out.dmf"}), kBatchExitNcAlarm);
    EXPECT_TRUE(contains(f.log(), "Start Code(%) is not Found !: ./job.nc")) << f.log();
    EXPECT_FALSE(f.exists("out.dmf"));
}

// velmor-inspect env prints what the program takes from this machine: the newest version code,
// no build, the distribution with the kernel release, the processor count and the memory in
// kilobytes.
TEST(InspectEnv, PrintsWhatTheProgramTakesFromThisMachine)
{
    TempDir dir;
    const Outcome o = spawn(dir.path, {VELMOR_INSPECT, "env"}, {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(o.rc, 0);
    std::map<std::string, std::string> got;
    std::istringstream lines(o.out);
    // "key value", "key N kB" or "description text".
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("description ", 0) == 0) {
            got["description"] = line.substr(12);
            continue;
        }
        const bool kb = line.size() > 3 && line.compare(line.size() - 3, 3, " kB") == 0;
        const std::string body = kb ? line.substr(0, line.size() - 3) : line;
        const size_t blank = body.rfind(' ');
        if (blank != std::string::npos) got[body.substr(0, blank)] = body.substr(blank + 1) + (kb ? " kB" : "");
    }
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    std::string meminfo = read_file("/proc/meminfo");
    const size_t total = meminfo.find("MemTotal:");
    ASSERT_NE(total, std::string::npos);
    std::istringstream mem(meminfo.substr(total + 9));
    uint64_t kb = 0;
    mem >> kb;
    EXPECT_EQ(got["code"], "75");
    EXPECT_EQ(got["build"], "0");
    EXPECT_NE(got["description"].find(u.release), std::string::npos) << got["description"];
    EXPECT_EQ(got["processors"], std::to_string(std::max(1u, std::thread::hardware_concurrency())));
    EXPECT_EQ(got["total physical"], std::to_string(kb) + " kB");
    for (const char* key : {"available physical", "total page file", "available page file", "total virtual",
                            "available virtual"})
        EXPECT_NE(got[key].find(" kB"), std::string::npos) << key << ": " << o.out;
}


// ---- models, turned loads and work steps ----

// The grid and box of a work file as velmor-inspect prints them.
struct Inspected {
    bool ok = false;
    int nx = 0, ny = 0;
    double pitch = 0;
    std::array<double, 3> lo{}, hi{};
    double hmin = 0, hmax = 0;
};

Inspected inspected(const Folder& f, const std::string& file)
{
    Inspected w;
    const std::string out = f.inspect(file);
    auto number_after = [&](const std::string& key, size_t from, size_t& at) {
        at = out.find(key, from);
        if (at == std::string::npos) return 0.0;
        size_t used = 0;
        const double v = num_parse_double(std::string_view(out).substr(at + key.size()), &used);
        at += key.size() + used;
        return v;
    };
    size_t at = 0;
    w.nx = int(number_after("grid: nx=", 0, at));
    if (at == std::string::npos) return w;
    w.ny = int(number_after(" ny=", at, at));
    w.pitch = number_after("pitch=", at, at);
    size_t box = out.find("box: min=(");
    if (box == std::string::npos) return w;
    at = box + 10;
    for (double& v : w.lo) v = number_after("", at, at), ++at;
    at = out.find("max=(", at) + 5;
    for (double& v : w.hi) v = number_after("", at, at), ++at;
    w.hmin = number_after("heights: min=", 0, at);
    w.hmax = number_after(" max=", at, at);
    w.ok = true;
    return w;
}

// A work file of nx x ny points at pitch 1 from (x0, y0), every height `top`, bottom 0.
void write_block(const std::string& path, int32_t nx, int32_t ny, double x0, double y0, float top)
{
    WorkGrid g;
    WorkState s;
    NullDisplayHost d;
    DefineSettings def;
    std::array<double, 3> tp{}, o{};
    ASSERT_EQ(work_define_block(g, s, d, def, {x0, y0, 0}, {x0 + nx - 1, y0 + ny - 1, top}, 1.0, UndoNcLink{tp, o}), 1);
    g.shape = 2;
    DmfState ds;
    ASSERT_EQ(work_save_file(g, ds, DmfSettings{}, kSaveDmf, path, 0), kWorkFileOk);
}

// A binary STL of two facets: the square [x0, x1] x [y0, y1] flat at z.
std::string square_stl(float x0, float y0, float x1, float y1, float z)
{
    std::string b(80, ' ');
    auto word = [&](uint32_t u) {
        for (int k = 0; k < 4; ++k) b.push_back(char(u >> (8 * k)));
    };
    auto real = [&](float v) {
        uint32_t u;
        __builtin_memcpy(&u, &v, 4);
        word(u);
    };
    word(2);
    const float facets[2][9] = {{x0, y0, z, x1, y0, z, x0, y1, z}, {x1, y1, z, x0, y1, z, x1, y0, z}};
    for (const auto& f : facets) {
        real(0), real(0), real(1);
        for (float v : f) real(v);
        b.append(2, '\0');
    }
    return b;
}

TEST(BatchProgram, ModelsTurnedLoadsAndWorkSteps)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* output;
        int want_rc;
        const char* want_log;  // "" for none
        std::function<void(const Inspected&)> check;
    };
    const Case cases[] = {
        {"an STL model saved as a work file", {"part.stl", "-O", "part.dmf"}, "part.dmf", kBatchExitOk, "",
         [](const Inspected& w) {
             // 20 x 10 at PITCH(WORK) 0.25 of the sample settings.
             EXPECT_EQ(w.nx, 81);
             EXPECT_EQ(w.ny, 41);
             EXPECT_EQ(w.lo, (std::array<double, 3>{-10, 0, 4}));
             EXPECT_EQ(w.hi, (std::array<double, 3>{10, 10, 4}));
         }},
        {"a broken STL", {"broken.stl", "-O", "x.dmf"}, "x.dmf", kBatchExitInput, "Data Destroyed!", nullptr},
        {"rotated by +90", {"part.dmf", "-XR1", "-O", "r.dmf"}, "r.dmf", kBatchExitOk, "",
         [](const Inspected& w) {
             EXPECT_EQ(w.nx, 3);
             EXPECT_EQ(w.ny, 5);
             EXPECT_EQ(w.lo[0], -4.0) << "-maxY";
             EXPECT_EQ(w.lo[1], 10.0) << "the old origin X";
         }},
        {"moved by amounts", {"part.dmf", "-XMS(10,0,-5)", "-O", "m.dmf"}, "m.dmf", kBatchExitOk, "",
         [](const Inspected& w) {
             EXPECT_EQ(w.lo, (std::array<double, 3>{20, 2, -5}));
             EXPECT_EQ(w.hmax, 3.0);
         }},
        {"moved to a minimum", {"part.dmf", "-XMO(1,2,3)", "-O", "m.dmf"}, "m.dmf", kBatchExitOk, "",
         [](const Inspected& w) {
             EXPECT_EQ(w.lo, (std::array<double, 3>{1, 2, 3}));
             EXPECT_EQ(w.hmax, 11.0);
         }},
        {"a boss merged with Higher priority", {"part.dmf", "-XAH", "boss.stl", "-O", "h.dmf"}, "h.dmf", kBatchExitOk, "",
         [](const Inspected& w) {
             EXPECT_EQ(w.nx, 5);
             EXPECT_EQ(w.hmax, 12.0);
             EXPECT_EQ(w.hmin, 8.0) << "the points the boss does not cover stay";
         }},
        {"a missing merge model", {"part.dmf", "-XAL", "missing.dmf", "-O", "h.dmf"}, "h.dmf", kBatchExitInput,
         "The file cannot be read.", nullptr},
        {"a block turned about Y", {"-DY(50,0,90)", "block.dmf", "-O", "y.dmf"}, "y.dmf", kBatchExitOk, "",
         [](const Inspected& w) {
             // x' = 50 + z, z' = 50 - x: the 3 of Z across X, the 10 of X down from 50.
             EXPECT_EQ(w.nx, 4);
             EXPECT_EQ(w.ny, 6);
             EXPECT_EQ(w.lo, (std::array<double, 3>{50, 0, 40}));
             EXPECT_EQ(w.hmax, 50.0);
         }},
        {"a work file turned about Z is refused", {"-DZ(0,0,90)", "block.dmf", "-O", "z.dmf"}, "z.dmf", kBatchExitInput,
         "Rotary Method", nullptr},
        {"turned over in X", {"-DPX111", "part.dmf", "-O", "p.dmf"}, "p.dmf", kBatchExitOk, "",
         [](const Inspected& w) {
             EXPECT_EQ(w.hmax, 10.0) << "the old top lands 10 above the bottom";
             EXPECT_EQ(w.hi[2], 10.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        write_file(f.dir.file("part.stl"), square_stl(-10, 0, 10, 10, 4));
        write_file(f.dir.file("broken.stl"), square_stl(-10, 0, 10, 10, 4).substr(0, 150));
        write_file(f.dir.file("boss.stl"), square_stl(11, 3, 13, 4, 12));
        write_block(f.dir.file("part.dmf"), 5, 3, 10, 2, 8);
        write_block(f.dir.file("block.dmf"), 11, 6, 0, 0, 3);
        EXPECT_EQ(f.velmor(c.args), c.want_rc) << f.log();
        if (*c.want_log) {
            EXPECT_TRUE(contains(f.log(), c.want_log)) << f.log();
        } else {
            EXPECT_EQ(f.log(), "");
        }
        if (!c.check) {
            EXPECT_FALSE(f.exists(c.output));
            continue;
        }
        const Inspected w = inspected(f, c.output);
        ASSERT_TRUE(w.ok) << f.inspect(c.output);
        c.check(w);
    }
}


// ---- offset and difference steps ----

// The heights and paint bytes of each row of a small work file, as velmor-inspect prints them.
struct InspectedRows {
    std::map<int, std::vector<double>> heights;
    std::map<int, std::vector<int>> paint;
};

InspectedRows inspected_rows(const Folder& f, const std::string& file)
{
    InspectedRows r;
    std::istringstream lines(f.inspect(file));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("row ", 0) != 0) continue;
        size_t used = 0;
        const int row = num_parse_int(std::string_view(line).substr(4), &used);
        const size_t h = line.find("heights"), bar = line.find('|'), p = line.find("paint", bar);
        if (h == std::string::npos || bar == std::string::npos || p == std::string::npos) continue;
        std::string_view hs = std::string_view(line).substr(h + 7, bar - h - 7);
        while (!hs.empty()) {
            while (!hs.empty() && hs.front() == ' ') hs.remove_prefix(1);
            if (hs.empty()) break;
            r.heights[row].push_back(num_parse_double(hs, &used));
            hs.remove_prefix(std::max<size_t>(used, 1));
        }
        std::istringstream ps(line.substr(p + 5));
        std::string byte;
        while (ps >> byte && byte != "|") r.paint[row].push_back(std::stoi(byte, nullptr, 16));
    }
    return r;
}

// A work file of 12 x 10 points at pitch 1 from (0, 0): `height(ix, iy)`, and the paint mark
// where `painted(ix, iy)`.
void write_shaped(const std::string& path, const std::function<float(int32_t, int32_t)>& height,
                  const std::function<bool(int32_t, int32_t)>& painted = nullptr)
{
    ShapedWork w(12, 10, 1.0, height);
    for (int32_t iy = 0; iy < 10 && painted; ++iy)
        for (int32_t ix = 0; ix < 12; ++ix)
            if (painted(ix, iy)) w.paint_at(ix, iy) = PaintBits::mark;
    DmfState state;
    ASSERT_EQ(dmf_write(w.grid, state, 2, 0, path), kDmfOk);
}

float stepped(int32_t ix, int32_t iy) { return ix >= 4 && ix <= 7 && iy >= 3 && iy <= 6 ? 14.0f : 10.0f; }
bool middle_row(int32_t, int32_t iy) { return iy == 5; }

TEST(BatchProgram, OffsetStepsAsTheWorkModelOffsets)
{
    struct Case {
        const char* option;
        const char* value;
        int32_t direction;  // 0 for Z
        bool paintOnly;
        float r;
    };
    const Case cases[] = {
        {"-XON", "0.5", kOffsetDirNormal, false, 0.5f},  {"-XON", "-1.5", kOffsetDirNormal, false, -1.5f},
        {"-XOH2", "1.5", kOffsetDirHorizontal, true, 1.5f}, {"-XOZ", "-1", 0, false, -1.0f},
        {"-XON3", "2", kOffsetDirNormal, true, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        Folder f;
        write_shaped(f.dir.file("cut.dmf"), stepped, middle_row);
        ASSERT_EQ(f.velmor({"cut.dmf", c.option, c.value, "-O", "off.dmf"}), kBatchExitOk) << f.log();
        EXPECT_EQ(f.log(), "");
        // The same offset by the work model.
        ShapedWork ref(12, 10, 1.0, stepped);
        for (int32_t ix = 0; ix < 12; ++ix) ref.paint_at(ix, 5) = PaintBits::mark;
        work_save_undo(ref.grid, ref.nc.link());
        ref.state.offset_direction = c.direction;
        ref.state.offset_soft = std::string(c.option) == "-XON3";
        ScriptedOffsetHost host;
        OffsetRun run = ref.run(host);
        if (c.direction == 0) work_offset_z(ref.grid, c.r);
        else if (!c.paintOnly) ASSERT_EQ(work_offset_whole(run, c.r), kOffsetDone);
        else ASSERT_EQ(ref.state.offset_soft ? work_offset_marked_soft(run, c.r) : work_offset_marked(run, c.r), kOffsetDone);
        const InspectedRows rows = inspected_rows(f, "off.dmf");
        ASSERT_EQ(rows.heights.size(), 10u) << f.inspect("off.dmf");
        for (int32_t iy = 0; iy < 10; ++iy) {
            ASSERT_EQ(rows.heights.at(iy).size(), 12u);
            for (int32_t ix = 0; ix < 12; ++ix) {
                EXPECT_EQ(float(rows.heights.at(iy)[size_t(ix)]), ref.at(ix, iy)) << "point " << ix << "," << iy;
                EXPECT_EQ(rows.paint.at(iy)[size_t(ix)], int(ref.paint_at(ix, iy))) << "point " << ix << "," << iy;
            }
        }
    }
}

TEST(BatchProgram, DifferenceStepsPaintTheOvercut)
{
    // The model the stepped block; the work cut 0.5 too deep on the step's left half and 0.005
    // on its right, left 0.3 proud on the plate's first row.
    const auto work = [](int32_t ix, int32_t iy) {
        const float m = stepped(ix, iy);
        if (m == 14.0f) return ix <= 5 ? m - 0.5f : m - 0.005f;
        return iy == 0 ? m + 0.3f : m;
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int want_rc;
        const char* want_log;
        std::function<int(int32_t, int32_t)> paint;  // null: no output
    };
    const Case cases[] = {
        {"minus by height in pen 3", {"cut.dmf", "-K", "model.dmf", "-XD-0.01h3", "-O", "diff.dmf"}, kBatchExitOk, "",
         [&](int32_t ix, int32_t iy) { return stepped(ix, iy) == 14.0f && ix <= 5 ? 0x06 : 0; }},
        {"plus in the paint, grown by 1.5 in 3D", {"cut.dmf", "-K", "model.dmf", "-XD+0.01hp,1.5", "-O", "diff.dmf"}, kBatchExitOk,
         "", [&](int32_t, int32_t iy) { return iy <= 1 ? 0x01 : 0; }},
        {"no basic model", {"cut.dmf", "-XD-0.01h3", "-O", "diff.dmf"}, kBatchExitInput, "Basic Model: Please select!",
         nullptr},
        {"a pen that cannot paint", {"cut.dmf", "-K", "model.dmf", "-XD+0.01h50", "-O", "diff.dmf"}, kBatchExitInput,
         "ペン50では塗れません", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        write_shaped(f.dir.file("cut.dmf"), work);
        write_shaped(f.dir.file("model.dmf"), stepped);
        EXPECT_EQ(f.velmor(c.args), c.want_rc) << f.log();
        if (*c.want_log) {
            EXPECT_TRUE(contains(f.log(), c.want_log)) << f.log();
        }
        else EXPECT_EQ(f.log(), "");
        if (!c.paint) {
            EXPECT_FALSE(f.exists("diff.dmf"));
            continue;
        }
        const InspectedRows rows = inspected_rows(f, "diff.dmf");
        ASSERT_EQ(rows.paint.size(), 10u) << f.inspect("diff.dmf");
        for (int32_t iy = 0; iy < 10; ++iy)
            for (int32_t ix = 0; ix < 12; ++ix)
                EXPECT_EQ(rows.paint.at(iy)[size_t(ix)], c.paint(ix, iy)) << "point " << ix << "," << iy;
    }
}
// The paint steps on a shaped work at pitch 0.5 with pens, cut-direction marks and paint: -XPP
// sets the paint mark everywhere, -XPC clears it and keeps the pens, -XP3C clears pen 3 only,
// -XPAC every pen, keeping the paint and the cut-direction marks.
TEST(BatchProgram, PaintStepsSetAndClearTheirBits)
{
    // Pen 3 (0x06), pen 5 (0x0A), cut-direction marks (0x10, 0x20), the paint mark (0x01).
    const auto byte_at = [](int32_t ix, int32_t iy) {
        const uint8_t bytes[6] = {0x00, 0x06, 0x0A | 0x10, 0x06 | 0x01 | 0x20, 0x0A | 0x01, 0x06 | 0x10};
        return uint8_t(bytes[(ix + iy) % 6]);
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<int(int)> want;  // the byte written, from the byte before
    };
    const Case cases[] = {
        {"paint all", {"shaped.dmf", "-XPP", "-O", "out.dmf"}, [](int b) { return b | 0x01; }},
        {"paint all, then strip the paint", {"painted.dmf", "-XPC", "-O", "out.dmf"}, [](int b) { return b & ~0x01; }},
        {"strip pen 3", {"shaped.dmf", "-XP3C", "-O", "out.dmf"}, [](int b) { return (b & 0x0E) == 0x06 ? b & ~0x0E : b; }},
        {"strip every pen", {"shaped.dmf", "-XPAC", "-O", "out.dmf"}, [](int b) { return b & ~0x0E; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        {
            ShapedWork w(8, 6, 0.5, stepped);
            for (int32_t iy = 0; iy < 6; ++iy)
                for (int32_t ix = 0; ix < 8; ++ix) w.paint_at(ix, iy) = byte_at(ix, iy);
            DmfState state;
            ASSERT_EQ(dmf_write(w.grid, state, 2, 0, f.dir.file("shaped.dmf")), kDmfOk);
        }
        ASSERT_EQ(f.velmor({"shaped.dmf", "-XPP", "-O", "painted.dmf"}), kBatchExitOk) << f.log();
        EXPECT_EQ(f.velmor(c.args), kBatchExitOk) << f.log();
        EXPECT_EQ(f.log(), "");
        const InspectedRows rows = inspected_rows(f, "out.dmf");
        ASSERT_EQ(rows.paint.size(), 6u) << f.inspect("out.dmf");
        const bool from_painted = c.args[0] == "painted.dmf";
        for (int32_t iy = 0; iy < 6; ++iy)
            for (int32_t ix = 0; ix < 8; ++ix) {
                const int before = byte_at(ix, iy) | (from_painted ? 0x01 : 0);
                EXPECT_EQ(rows.paint.at(iy)[size_t(ix)], c.want(before)) << "point " << ix << "," << iy;
            }
    }
}
}  // namespace

// Started for the window where no display can be opened, the program says so in one line of its
// own on standard error and exits 1 (the toolkit aborted it before, rc 134, with its own lines);
// a batch run needs no display.
TEST(BatchProgram, TheWindowWithoutADisplaySaysSoInOneLine)
{
    const std::string line =
        "velmor: the window needs a display (none could be opened); batch runs (-X...) work without one\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;  // beside PATH and the locale
        int want_rc;
        std::string want_err;
    };
    const Case cases[] = {
        {"no display named", {"pocket.nc"}, {}, 1, line},
        {"a display nobody serves", {"pocket.nc"}, {"DISPLAY=:2147"}, 1, line},
        {"the window alone", {}, {}, 1, line},
        {"a batch run", {kBox, "-X6", "-O", "out.dmf", "pocket.nc"}, {}, kBatchExitOk, ""},
    };
    for (const Case& c : cases) {
        Folder f;
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "XDG_RUNTIME_DIR=" + f.dir.path};
        env.insert(env.end(), c.env.begin(), c.env.end());
        std::vector<std::string> argv = {"/usr/bin/timeout", "60", VELMOR_EXE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Outcome o = spawn(f.dir.path, argv, env);
        EXPECT_EQ(o.rc, c.want_rc) << c.name << ": " << o.err;
        EXPECT_EQ(o.err, c.want_err) << c.name;
        EXPECT_EQ(f.exists("out.dmf"), c.want_rc == kBatchExitOk) << c.name;
    }
}
