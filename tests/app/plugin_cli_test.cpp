// The velmor program with simulation modules beside it: a copy of the program and the test
// modules in a private program folder, run unattended from a start folder of its own.
#include <filesystem>
#include <unistd.h>
#include <sstream>
#include <string>

// The program started is the private copy, not the build's own (which has no modules beside it).
static std::string g_velmor_copy;
#define VELMOR_EXE g_velmor_copy
#include "tests/app/log_lines.h"
#include "tests/app/program_run.h"

namespace {

namespace fs = std::filesystem;

struct PluginFolder : ProgramFolder {
    std::string bin;
    PluginFolder()
    {
        bin = root.file("bin");
        fs::create_directories(bin);
        g_velmor_copy = bin + "/velmor";
        fs::copy_file(VELMOR_BUILT_EXE, g_velmor_copy);
        write_file(in_start("slot.nc"), "%\nG00X10.Y10.\nG01Z25.F300\nX60.\nY40.\nG00Z40.\n%\n");
    }
    void module(const char* file, const std::string& dir, const char* name) const
    {
        fs::copy_file(std::string(VELMOR_TEST_PLUGIN_DIR) + "/" + file + ".so", dir + "/" + name + ".so");
    }
    ProgramOptions env(const std::string& script = "") const
    {
        ProgramOptions o;
        o.env = {"VLTEST_LOG=" + root.file("calls.log"), "VLTEST_SCRIPT=" + script};
        return o;
    }
    std::string calls() const { return read_file(root.file("calls.log")); }
};

const std::vector<std::string> kArgs = {"-D(100,80,30,0,0,0)", "-X6s1", "-O", "out.dmf", "slot.nc"};

TEST(PluginProgram, BatchRunThroughTheModuleBesideTheProgram)
{
    struct Case {
        const char* script;
        int exit;
    };
    for (const Case& c : {Case{"", 0}, Case{"cut=-7@2", 4}}) {
        SCOPED_TRACE(c.script);
        PluginFolder f;
        f.module("test_sim", f.bin, "vlsim");
        EXPECT_EQ(run_velmor(f, kArgs, f.env(c.script)), c.exit) << read_file(f.root.file("run.err")) << f.log();
        const std::string calls = f.calls();
        EXPECT_TRUE(text_contains(calls, "vlsim VLSIMGETWORK")) << calls;
        EXPECT_TRUE(text_contains(calls, "vlsim VLSIMCUTWORK")) << calls;
        EXPECT_TRUE(text_contains(calls, "vlsim VLSIMEND")) << calls;
        if (c.exit == 0) {
            EXPECT_TRUE(fs::exists(f.in_start("out.dmf")));
        } else {
            EXPECT_TRUE(text_contains(f.log(), "slot.nc")) << f.log();
            EXPECT_FALSE(fs::exists(f.in_start("out.dmf")));
        }
    }
}

// A module in the current folder, even with the library path pointing there, is never loaded:
// the run names an empty slot and fails as a module that is not loaded.
TEST(PluginProgram, ModulesOutsideTheProgramFolderAreNotLoaded)
{
    PluginFolder f;
    f.module("test_sim", f.start, "vlsim");
    ProgramOptions o = f.env();
    o.env.push_back("LD_LIBRARY_PATH=.");
    EXPECT_EQ(run_velmor(f, kArgs, o), 6);
    EXPECT_EQ(f.calls(), "");
    EXPECT_TRUE(text_contains(f.log(), "スロット1のモジュールは読み込まれていません")) << f.log();
    EXPECT_FALSE(fs::exists(f.in_start("out.dmf")));
}

// A module that someone besides this user and root could have changed is not loaded: the file
// or its folder of another user, or writable by group or others (a link's target and folder
// too). Which file and why is said once; the run that needed it fails as not available and
// nothing of the module runs.
TEST(PluginProgram, AModuleOthersCouldChangeIsNotLoaded)
{
    enum Setup { kFileMode, kFolderMode, kForeignFile, kForeignFolder, kLinkOut };
    struct Case {
        const char* what;
        Setup setup;
        fs::perms mode;  // of the module or of the folder
        const char* told;
    };
    const Case cases[] = {
        {"writable by others", kFileMode, fs::perms(0666), "グループまたは他のユーザーが書き込めます、モード 0666"},
        {"writable by the group", kFileMode, fs::perms(0775), "グループまたは他のユーザーが書き込めます、モード 0775"},
        {"in a sticky folder anybody can write", kFolderMode, fs::perms(01777), "はグループまたは他のユーザーが書き込めます、モード 1777"},
        {"of another user, writable by others, in a sticky folder", kForeignFile, fs::perms(0666), "別のユーザー uid 65534 のファイルです"},
        {"in a folder of another user", kForeignFolder, fs::perms(0755), "は別のユーザー uid 65534 のものです"},
        {"a link to a module in a folder others can write", kLinkOut, fs::perms(0777), "はグループまたは他のユーザーが書き込めます、モード 0777"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only root can give a file away.
        if ((c.setup == kForeignFile || c.setup == kForeignFolder) && ::geteuid() != 0) continue;
        PluginFolder f;
        const std::string file = f.bin + "/vlsim.so";
        switch (c.setup) {
        case kFileMode:
            f.module("test_sim", f.bin, "vlsim");
            fs::permissions(file, c.mode);
            break;
        case kFolderMode:
            f.module("test_sim", f.bin, "vlsim");
            fs::permissions(f.bin, c.mode);
            break;
        case kForeignFile:
            f.module("test_sim", f.bin, "vlsim");
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
            fs::permissions(file, c.mode);
            fs::permissions(f.bin, fs::perms(01777));
            break;
        case kForeignFolder:
            f.module("test_sim", f.bin, "vlsim");
            fs::permissions(f.bin, c.mode);
            ASSERT_EQ(::chown(f.bin.c_str(), 65534, 65534), 0);
            break;
        case kLinkOut: {
            const std::string open = f.root.file("open");
            fs::create_directories(open);
            f.module("test_sim", open, "vlsim");
            fs::permissions(open, c.mode);
            fs::create_symlink(open + "/vlsim.so", file);
            break;
        }
        }
        EXPECT_EQ(run_velmor(f, kArgs, f.env()), 6) << read_file(f.root.file("run.err")) << f.log();
        EXPECT_EQ(f.calls(), "") << "nothing of the module ran";
        const std::string log = f.log();
        const std::string named = "モジュール " + file + " を読み込みませんでした";
        const size_t at = log.find(named);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(named, at + 1), std::string::npos) << "said once: " << log;
        EXPECT_TRUE(text_contains(log, c.told)) << log;
        EXPECT_FALSE(fs::exists(f.in_start("out.dmf")));
        fs::permissions(f.bin, fs::perms(0755));
    }
}

// Every batch run through a simulation module is one log entry on a line of its own, with the
// run's messages joined to it, so that the next run's entry starts a line; a slot that holds no
// module says that its module is not loaded, and the step fails as one this program cannot do.
TEST(PluginProgram, EachBatchRunIsOneLogLine)
{
    struct Case {
        const char* what;
        int modules;         // vlsim, vlsim1, ... beside the program
        const char* run;     // the run option
        const char* script;  // the module's answers
        int exit;
        const char* entry;   // the end of each run's log line
    };
    const Case cases[] = {
        {"a run to its end", 1, "-X6s1", "", 0, "slot.nc"},
        {"a run the module stops", 1, "-X6s1", "cut=-7@2", 4, "slot.nc(3) - 工具が過負荷で破損しました(全面加工部)"},
        {"the second slot of two", 2, "-X6s2", "", 0, "slot.nc"},
        {"an empty third slot", 2, "-X6s3", "", 6,
         "「シミュレーションプラグインによる切削」：スロット3のモジュールは読み込まれていません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginFolder f;
        for (int i = 0; i < c.modules; ++i) f.module("test_sim", f.bin, i == 0 ? "vlsim" : "vlsim1");
        const std::vector<std::string> args = {"-D(100,80,30,0,0,0)", c.run, "slot.nc"};
        for (int run = 0; run < 2; ++run) EXPECT_EQ(run_velmor(f, args, f.env(c.script)), c.exit) << f.log();
        const std::string log = f.log();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), '\n') << log;
        const std::vector<std::string> lines = log_messages(f.in_start("velmor.log"));
        ASSERT_EQ(lines.size(), 2u) << log;
        for (const std::string& line : lines) {
            EXPECT_TRUE(line.ends_with(c.entry)) << line;
            EXPECT_FALSE(text_contains(line, "このビルドでは実行できません")) << line;
        }
    }
}

TEST(PluginProgram, InspectListsTheSlots)
{
    PluginFolder f;
    f.module("test_sim", f.bin, "vlsim");
    f.module("test_sim_underscore", f.bin, "vlsim2");
    f.module("test_mod", f.bin, "vlmod1");
    f.module("test_read", f.bin, "vlread");
    const std::string out = f.root.file("inspect.out");
    const std::string command = std::string(VELMOR_INSPECT) + " plugins --dir " + f.bin + " > " + out;
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = read_file(out);
    EXPECT_TRUE(text_contains(text, "SIM slots 2\n  slot 0 vlsim.so command 32941 menu \"vlsim\"\n"
                                    "  slot 1 vlsim2.so (underscore names) command 32942 menu \"vlsim2\"\n"))
        << text;
    EXPECT_TRUE(text_contains(text, "MOD slots 1\n  slot 0 vlmod1.so command 32911 menu \"vlmod1\"\n")) << text;
    EXPECT_TRUE(text_contains(text, "READ slots 1\n  slot 0 vlread.so endings \"rdp\" kind \"vlread\" colours 2 0000ff 00ff00\n"))
        << text;
    EXPECT_TRUE(text_contains(text, "MOD files 0 1 0 0\n")) << text;
}

// The work-model modules beside the program: a modifier step, a writer's output kind and a
// reader's work file, each through the program as it ships.
TEST(PluginProgram, WorkModulesBesideTheProgram)
{
    struct Case {
        const char* what;
        const char* file;  // test module
        const char* name;  // the host's name for it
        std::vector<std::string> args;
        const char* script;
        int exit;
        const char* output;  // in the start folder after the run, "" none
        const char* call;    // logged
    };
    const Case cases[] = {
        {"a modifier step", "test_work_mod", "vlmod", {"-D(10,8,5,0,0,0)", "-XVLMOD", "-O", "m.dmf"}, "", 0, "m.dmf",
         "vlmod VLMODMODWORK 10.000 8.000 0.000 0.000 "},
        {"a modifier's bad answer", "test_work_mod", "vlmod", {"-D(10,8,5,0,0,0)", "-XVLMOD", "-O", "m.dmf"},
         "mod=nan", 7, "", "vlmod VLMODMODWORK"},
        {"a writer's output", "test_work_save", "vlsave", {"-D(10,8,5,0,0,0)", "-O", "out.vsv"}, "", 0, "out.vsv",
         "vlsave VLSAVESAVEWORK"},
        {"a reader's work", "test_work_load", "vlload", {"part.vld", "-O", "out.dmf"}, "", 0, "out.dmf",
         "vlload VLLOADLOADWORK part.vld"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginFolder f;
        f.module(c.file, f.bin, c.name);
        write_file(f.in_start("part.vld"), "0 0 0 4 3 2 1\n1.5\n");
        EXPECT_EQ(run_velmor(f, c.args, f.env(c.script)), c.exit) << read_file(f.root.file("run.err")) << f.log();
        EXPECT_TRUE(text_contains(f.calls(), c.call)) << f.calls();
        if (*c.output) {
            EXPECT_TRUE(fs::exists(f.in_start(c.output)));
        } else {
            EXPECT_FALSE(fs::exists(f.in_start("m.dmf")));
        }
    }
    // The writer's file is what it wrote: its header and a height for every point.
    PluginFolder f;
    f.module("test_work_save", f.bin, "vlsave");
    ASSERT_EQ(run_velmor(f, {"-D(10,8,5,0,0,0)", "-O", "out.vsv"}, f.env()), 0);
    std::istringstream written(read_file(f.in_start("out.vsv")));
    int nx = 0, ny = 0;
    written >> nx >> ny;
    std::string line;
    std::getline(written, line);
    size_t heights = 0;
    while (std::getline(written, line)) heights += line == "5.000" ? 1 : 0;
    EXPECT_GT(nx, 10);
    EXPECT_EQ(heights, size_t(nx) * size_t(ny));
}

// A work file through a modifier step: the saved work is the module's.
TEST(PluginProgram, ModifierStepOnAWorkFile)
{
    PluginFolder f;
    ASSERT_EQ(run_velmor(f, {"-D(10,8,5,0,0,0)", "-O", "part.dmf"}, f.env()), 0) << f.log();
    f.module("test_work_mod", f.bin, "vlmod");
    EXPECT_EQ(run_velmor(f, {"part.dmf", "-XVLMOD", "-O", "m.dmf"}, f.env()), 0) << f.log();
    const std::string out = f.root.file("inspect.out");
    const std::string command = std::string(VELMOR_INSPECT) + " work --dmf " + f.in_start("m.dmf") + " > " + out;
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(text_contains(read_file(out), "heights: min=4 max=4\n")) << read_file(out);
}

}  // namespace
