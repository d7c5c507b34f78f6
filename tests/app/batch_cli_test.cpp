// The velmor program run unattended in a fresh folder holding the sample definition files:
// every command line either does all of its steps (exit code 0, nothing in the log, the output
// reloads as the work it should be) or fails with its own exit code and a line in the log; the
// settings file is never written in batch mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/batch.h"
#include "core/display.h"
#include "platform/numtext.h"
#include "test_util.h"
#include "tests/app/work_file_util.h"
#include "work/work_files.h"

extern char** environ;

namespace {

const std::string kSamples = std::string(VELMOR_TEST_DATA) + "/../../samples/";

struct Outcome {
    int rc = -1000;  // exit code, or minus the signal that ended the process
    std::string out;
};

// Starts a program in `cwd` with `args` (argv[0] first) and a small environment; its standard
// output is kept.
Outcome spawn(const std::string& cwd, const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    TempDir capture;
    const std::string out_path = capture.file("stdout");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    Outcome o;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        o.rc = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -999;
    }
    posix_spawn_file_actions_destroy(&actions);
    o.out = read_file(out_path);
    return o;
}

// A fresh folder with the samples, in which velmor runs.
struct Folder {
    TempDir dir;
    Folder()
    {
        for (const auto& e : std::filesystem::directory_iterator(kSamples))
            std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
        write_file(dir.file("job.nc"), "G0X0Y0Z50\n");
    }
    // velmor with `args`; with `env_batch` VELMOR_BATCH=1 is set; with a file-size limit of
    // `fsize_blocks` shell blocks it is started through a shell that sets it.
    int velmor(const std::vector<std::string>& args, bool env_batch = false, int fsize_blocks = 0) const
    {
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "LC_NUMERIC=de_DE.UTF-8"};
        // The sanitizer build's options reach the program too.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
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
         {"Disk Over?: Write Error"}, ""},
        {"output folder is a file", {"-D(10,8,5,0,0,0)", "-O", "job.nc/out.dmf"}, 0, nullptr, kBatchExitSave,
         {"Disk Over?: Write Error"}, ""},
        {"file-size limit", {"-D(10,8,5,0,0,0)", "-O", "out.stl"}, 1,
         [](const Folder& f) { write_file(f.dir.file("out.stl"), "old"); }, kBatchExitSave, {"Disk Over?: Write Error"},
         "out.stl"},
        {"NC program without its start code", {"-D(10,8,5,0,0,0)", "job.nc", "-X6", "-O", "out.dmf"}, 0, nullptr,
         kBatchExitNcAlarm, {"job.nc(1) - 開始コード(%)が見つかりません"}, ""},
        {"NC program and a save without a work", {"job.nc", "-O", "out.dmf"}, 0, nullptr, kBatchExitSave,
         {"Write Error: 保存する被切削材がありません。"}, ""},
        {"STL work cannot be loaded yet", {"part.stl", "-O", "out.dmf"}, 0,
         [](const Folder& f) { write_file(f.dir.file("part.stl"), "solid p\nendsolid p\n"); }, kBatchExitUnavailable,
         {"32784"}, ""},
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

TEST(BatchRun, EachRunFailureHasItsCodeAndALogLine)
{
    // F0 is a zero feed (CHECK F0 of the sample controller); M00 stops under its STOP OPTION
    // NORMAL; a rapid into the block meets INTERFERENCE YES of the sample settings.
    const std::string bad_word = "%\nT2 M06\nG00 X50. Y40.\nG43 Z40. H02\nG01 Z28. F100.\nG01 X60. F0\nM30\n%\n";
    const std::string with_m00 = "%\nT2 M06\nG00 X50. Y40.\nG43 Z40. H02\nG01 Z28. F100.\nM00\nG01 X60.\nM30\n%\n";
    const std::string rapid_in = "%\nT2 M06\nG00 X50. Y40.\nG43 Z40. H02\nG00 Z20.\nM30\n%\n";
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
        {"unwritable output folder", "pocket.nc", "", "nofolder/out.dmf", kBatchExitSave, {"Disk Over?: Write Error"}},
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


}  // namespace
