// The work-model modules through the program's own wiring on the headless platform: a modifier
// run on the held work (32911 + slot), a writer behind save kinds 7 to 9 and a reader behind the
// work kinds 6 to 8, each a test module copied under the host's name into the program folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "platform/window.h"
#include "tests/app/app_program.h"
#include "tests/app/work_file_util.h"
#include "app/dialogs/work_commands.h"
#include "work/work_files.h"

namespace {

namespace fs = std::filesystem;

const std::string kIni = "[Table]\nTOOL_TABLE=atc.ttl\nCONTROLLER_TABLE=run.ctl\n"
                         "[OUTPUTdata]\nTarget_LOGdir=$D/\n"
                         "[Define]\nPITCH(WORK)=1.0\nPITCH(MOVE)=1.0\n";
constexpr const char* kController = "UNIT=0.001\nDECIMAL POINT=NORMAL\nINITIAL PLANE=XY\nEOR=%\n";
constexpr const char* kBall = "I1\nMAGAZINE 1\nBALL 10, 20\nLENGTH 50\n";

struct Module {
    const char* file;  // test module
    const char* name;  // the host's name for it
};

// The program on a 10 x 8 x 5 work at pitch 1 (11 x 9 points, all at 5) with the modules in its
// program folder. Further arguments follow the work box.
struct WorkModuleProgram : Program {
    WorkModuleProgram(const std::vector<Module>& modules, const std::string& script,
                      const std::vector<std::string>& more = {"$D/job.nc"}, bool box = true)
        : Program(args(more, box), kIni)
    {
        write_file(dir.file("atc.ttl"), kBall);
        write_file(dir.file("run.ctl"), kController);
        write_file(dir.file("job.nc"), "%\nG01X5.F500\n%\n");
        for (const Module& m : modules)
            fs::copy_file(std::string(VELMOR_TEST_PLUGIN_DIR) + "/" + m.file + ".so", dir.file(std::string(m.name) + ".so"));
        setenv("VLTEST_LOG", dir.file("calls.log").c_str(), 1);
        setenv("VLTEST_SCRIPT", script.c_str(), 1);
    }
    static std::vector<std::string> args(const std::vector<std::string>& more, bool box)
    {
        std::vector<std::string> a;
        if (box) a.push_back("-D(10,8,5,0,0,0)");
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    // The logged entries (without the module's name), in order.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> out;
        std::istringstream in(read_file(dir.file("calls.log")));
        for (std::string line; std::getline(in, line);) {
            const size_t blank = line.find(' ');
            if (blank != std::string::npos && line.compare(blank + 1, 2, "VL") == 0) out.push_back(line.substr(blank + 1));
        }
        return out;
    }
    std::vector<std::string> calls(const std::string& entry) const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls())
            if (c.compare(0, entry.size(), entry) == 0) out.push_back(c);
        return out;
    }
    // Sends `command` after the start-up steps, then `after`.
    void run_command(uint32_t command, std::function<void(App&)> after = {}, int64_t param = 0)
    {
        core.after_steps = [=](App& a) {
            a.platform.send_command(command, param);
            if (after) after(a);
        };
        run();
    }
    // The files of the program folder whose name starts with `prefix` (the writer's temporaries
    // start with a dot and the target's name).
    std::vector<std::string> files_starting(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.dir()))
            if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().filename().string());
        return out;
    }
};

// What the work is, to compare before and after.
struct WorkPicture {
    int32_t nx = 0, ny = 0;
    double pitch = 0, originX = 0, originY = 0, maxX = 0, maxY = 0;
    std::vector<float> heights;
    std::vector<uint8_t> paint;
    bool operator==(const WorkPicture&) const = default;
};

WorkPicture picture(const WorkGrid& w)
{
    WorkPicture p{w.nx, w.ny, w.pitch, w.originX, w.originY, w.maxX, w.maxY, {}, {}};
    p.heights.assign(w.heights, w.heights + w.cellCount);
    p.paint.assign(w.paint, w.paint + w.cellCount);
    return p;
}

constexpr uint32_t kModFirst = 32911;

std::vector<Module> modifier() { return {{"test_work_mod", "vlmod"}}; }

TEST(ModPlugin, RunsOnTheHeldWorkWithAnUndoCopy)
{
    WorkModuleProgram p(modifier(), "");
    WorkPicture after, undone;
    p.run_command(kModFirst, [&](App& a) {
        after = picture(a.work);
        work_swap_undo(a.work, *a.display, UndoNcLink{a.nc.state.toolPosition, a.nc.state.origin});
        undone = picture(a.work);
    });
    const auto calls = p.calls();
    ASSERT_GE(calls.size(), 2u);
    const auto param = std::find(calls.begin(), calls.end(), "VLMODPARAMETER");
    ASSERT_NE(param, calls.end());
    ASSERT_NE(param + 1, calls.end());
    // The module sees the work's frame and its layers.
    EXPECT_EQ(*(param + 1), "VLMODMODWORK 10.000 8.000 0.000 0.000 1.000 11 9 5.000 lines");
    ASSERT_EQ(after.heights.size(), 99u);
    EXPECT_EQ(after.heights[0], 4.0f);
    EXPECT_EQ(after.heights[98], 4.0f);
    ASSERT_EQ(undone.heights.size(), 99u);
    EXPECT_EQ(undone.heights[50], 5.0f);
}

TEST(ModPlugin, ParameterZeroEndsTheCommand)
{
    WorkModuleProgram p(modifier(), "param=0");
    float h = 0;
    p.run_command(kModFirst, [&](App& a) { h = a.work.heights[0]; });
    EXPECT_EQ(p.calls("VLMODPARAMETER").size(), 1u);
    EXPECT_TRUE(p.calls("VLMODMODWORK").empty());
    EXPECT_EQ(h, 5.0f);
}

// A module that thins the grid: the counts, the pitch setting and the coordinate table follow.
TEST(ModPlugin, ASmallerGridIsRefreshed)
{
    WorkModuleProgram p(modifier(), "mod=shrink");
    WorkPicture after;
    uint32_t cells = 0;
    double table1 = 0, pitchSetting = 0, top = 0;
    int32_t shape = 0;
    p.run_command(kModFirst, [&](App& a) {
        after = picture(a.work);
        cells = a.work.cellCount;
        table1 = a.work.coordTable[1];
        pitchSetting = a.settings.define.work_pitch_setting;
        shape = a.work.shape;
        top = a.work.topZ;
    });
    EXPECT_EQ(after.nx, 6);
    EXPECT_EQ(after.ny, 5);
    EXPECT_EQ(cells, 30u);
    EXPECT_EQ(after.pitch, 2.0);
    EXPECT_EQ(after.maxX, 10.0);
    EXPECT_EQ(after.maxY, 8.0);
    EXPECT_EQ(table1, 2.0);
    EXPECT_EQ(pitchSetting, 2.0);
    EXPECT_EQ(after.heights[0], 3.0f);
    EXPECT_EQ(top, 3.0);
    EXPECT_EQ(shape, 1);  // every point at the top, no paint: a uniform block
}

// A module may move the grid; the basic model laid onto the old grid is let go, a module that
// keeps the grid keeps it.
TEST(ModPlugin, TheModuleMayMoveTheGrid)
{
    for (const char* action : {"move", "lower"}) {
        SCOPED_TRACE(action);
        WorkModuleProgram p(modifier(), std::string("mod=") + action);
        WorkPicture after;
        bool basicKept = false;
        p.core.after_steps = [&](App& a) {
            ASSERT_EQ(work_alloc_basic_model(a.work), 1);
            a.platform.send_command(kModFirst);
            after = picture(a.work);
            basicKept = !a.work.basic.empty();
        };
        p.run();
        const bool moved = std::string(action) == "move";
        EXPECT_EQ(after.originX, moved ? 5.0 : 0.0);
        EXPECT_EQ(after.maxX, moved ? 15.0 : 10.0);
        EXPECT_EQ(after.nx, 11);
        EXPECT_EQ(basicKept, !moved);
    }
}

// Answers the work cannot take give it back as it was, with a message.
TEST(ModPlugin, BadAnswersRestoreTheWork)
{
    for (const char* action : {"grow", "wide", "nan", "pitch0"}) {
        SCOPED_TRACE(action);
        WorkModuleProgram p(modifier(), std::string("mod=") + action);
        WorkPicture before, after;
        p.core.after_steps = [&](App& a) {
            // Some paint, so that the paint layer's restore shows.
            a.work.paint[3] = 0x5;
            before = picture(a.work);
            a.platform.send_command(kModFirst);
            after = picture(a.work);
        };
        p.run();
        EXPECT_EQ(p.calls("VLMODMODWORK").size(), 1u);
        EXPECT_TRUE(after == before);
        ASSERT_EQ(p.platform.boxes.size(), 1u);
        EXPECT_NE(p.platform.boxes[0].text.find("元に戻しました"), std::string::npos) << p.platform.boxes[0].text;
        EXPECT_NE(p.platform.boxes[0].caption.find("vlmod.so"), std::string::npos);
    }
}

// A module with GETBASICMODEL needs a basic model: without one nothing is modified.
TEST(ModPlugin, BasicModelIsHandedOrAskedFor)
{
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        WorkModuleProgram p({{"test_work_mod_basic", "vlmod"}}, "");
        float h = 0;
        p.core.after_steps = [&](App& a) {
            if (named) {
                // The work as it stands, written as its own basic model.
                const std::string model = p.dir.file("basic.dmf");
                ASSERT_EQ(work_save_file(a.work, a.dmf_state, a.settings.dmf, kSaveDmf, model, 0), kWorkFileOk);
                a.settings.dmf.basic_model_path = model;
            }
            a.platform.send_command(kModFirst);
            h = a.work.heights[0];
        };
        p.run();
        const auto basic = p.calls("VLMODGETBASICMODEL");
        ASSERT_EQ(basic.size(), 1u);
        if (named) {
            EXPECT_EQ(basic[0], "VLMODGETBASICMODEL 5.000");
            EXPECT_EQ(p.calls("VLMODMODWORK").size(), 1u);
            EXPECT_EQ(h, 4.0f);
            EXPECT_TRUE(p.platform.boxes.empty());
        } else {
            EXPECT_EQ(basic[0], "VLMODGETBASICMODEL null");
            EXPECT_TRUE(p.calls("VLMODMODWORK").empty());
            EXPECT_EQ(h, 5.0f);
            ASSERT_EQ(p.platform.boxes.size(), 1u);
            EXPECT_EQ(p.platform.boxes[0].text, "Please select!");
            EXPECT_EQ(p.platform.boxes[0].caption, "Basic Model");
        }
    }
}

// The items stand in 被切削材 at 13 + slot; the command of an empty slot does nothing.
TEST(ModPlugin, MenuItemsAndTheirSlots)
{
    WorkModuleProgram p({{"test_work_mod", "vlmod"}, {"test_work_mod", "vlmod2"}}, "vlmod:mod=move");
    std::vector<std::pair<int, uint32_t>> items;
    WorkPicture afterSecond, afterThird;
    p.core.after_steps = [&](App& a) {
        Menu* work = a.platform.menu().sub_menu(1);
        for (int i = 0; work && i < work->count(); ++i)
            if (work->id_at(i) >= 32911 && work->id_at(i) <= 32913) items.emplace_back(i, work->id_at(i));
        a.platform.send_command(kModFirst + 1);  // vlmod2, slot 1: lowers
        afterSecond = picture(a.work);
        a.platform.send_command(kModFirst + 2);  // no slot 2
        afterThird = picture(a.work);
    };
    p.run();
    EXPECT_EQ(items, (std::vector<std::pair<int, uint32_t>>{{13, 32911}, {14, 32912}}));
    ASSERT_EQ(p.calls("VLMODMODWORK").size(), 1u);
    EXPECT_EQ(afterSecond.heights[0], 4.0f);
    EXPECT_EQ(afterSecond.originX, 0.0);
    EXPECT_TRUE(afterThird == afterSecond);
}

// The batch step -XVLMOD through the App: the module's work is what is saved.
TEST(ModPlugin, BatchStepSavesTheModifiedWork)
{
    WorkModuleProgram p(modifier(), "", {"-XVLMOD", "-O", "$D/m.dmf"});
    EXPECT_EQ(p.run(), 0) << p.log();
    ASSERT_TRUE(p.exists("m.dmf"));
    WorkGrid saved;
    ASSERT_TRUE(load_work_file(p.dir.file("m.dmf"), saved));
    EXPECT_EQ(saved.heights[0], 4.0f);
}

// A step naming a module that is not loaded fails as one this program cannot do, with nothing
// saved, and says that the module is not loaded.
TEST(ModPlugin, BatchStepNamingAModuleNotLoadedFails)
{
    for (const char* step : {"-XVLMOD1", "-XVLMOD"}) {
        SCOPED_TRACE(step);
        const bool loaded = std::string(step) == "-XVLMOD1";
        WorkModuleProgram p(loaded ? modifier() : std::vector<Module>{}, "", {step, "-O", "$D/m.dmf"});
        EXPECT_EQ(p.run(), 6) << p.log();
        EXPECT_FALSE(p.exists("m.dmf"));
        EXPECT_TRUE(p.calls("VLMODMODWORK").empty());
        EXPECT_NE(p.log().find("「被切削材プラグイン」：コマンドラインのモジュールは読み込まれていません。"),
                  std::string::npos)
            << p.log();
        EXPECT_EQ(p.log().find("このビルドでは実行できません"), std::string::npos) << p.log();
    }
}

TEST(ModPlugin, BatchStepWithABadAnswerSavesNothing)
{
    WorkModuleProgram p(modifier(), "mod=nan", {"-XVLMOD", "-O", "$D/m.dmf"});
    EXPECT_EQ(p.run(), 7) << p.log();
    EXPECT_FALSE(p.exists("m.dmf"));
    EXPECT_NE(p.log().find("元に戻しました"), std::string::npos) << p.log();
}

// ---- the work writer ----

std::vector<Module> writer() { return {{"test_work_save", "vlsave"}}; }

// What the test writer wrote for the 11 x 9 work: its header and first height.
const char* kWritten = "11 9 1.000 0.000 0.000\n5.000\n";

TEST(SavePlugin, BatchOutputByTheModuleEnding)
{
    WorkModuleProgram p(writer(), "", {"-O", "$D/out.vsv"});
    write_file(p.dir.file("out.vsv"), "old");
    EXPECT_EQ(p.run(), 0) << p.log();
    EXPECT_EQ(read_file(p.dir.file("out.vsv")).substr(0, std::string(kWritten).size()), kWritten);
    const auto calls = p.calls();
    const std::vector<std::string> order = {"VLSAVEPARAMETER", "VLSAVEGETSAVELEVEL 1", "VLSAVESAVEWORK 11 9 1.000"};
    auto at = calls.begin();
    for (const std::string& entry : order) {
        at = std::find(at, calls.end(), entry);
        ASSERT_NE(at, calls.end()) << entry;
    }
    // Nothing of the new file is left beside it.
    EXPECT_EQ(p.files_starting(".out.vsv"), std::vector<std::string>{});
}

// A save the module does not make fails, and the old file stays whole.
TEST(SavePlugin, NothingWrittenFailsAndKeepsTheOldFile)
{
    struct Case {
        const char* script;
        const char* log;  // in the log
    };
    for (const Case& c : {Case{"write=0", "Disk Over?"}, Case{"param=0", "保存プラグインが保存しませんでした"}}) {
        SCOPED_TRACE(c.script);
        WorkModuleProgram p(writer(), c.script, {"-O", "$D/out.vsv"});
        write_file(p.dir.file("out.vsv"), "old");
        EXPECT_EQ(p.run(), 5) << p.log();
        EXPECT_EQ(read_file(p.dir.file("out.vsv")), "old");
        EXPECT_EQ(p.files_starting(".out.vsv"), std::vector<std::string>{});
        EXPECT_NE(p.log().find(c.log), std::string::npos) << p.log();
    }
}

TEST(SavePlugin, WriterNeedingABasicModelSavesNothingWithoutOne)
{
    WorkModuleProgram p({{"test_work_save_basic", "vlsave"}}, "", {"-O", "$D/out.vsv"});
    EXPECT_EQ(p.run(), 5) << p.log();
    EXPECT_FALSE(p.exists("out.vsv"));
    EXPECT_EQ(p.calls("VLSAVEGETBASICMODEL"), std::vector<std::string>{"VLSAVEGETBASICMODEL null"});
    EXPECT_TRUE(p.calls("VLSAVESAVEWORK").empty());
    EXPECT_NE(p.log().find("Please select!"), std::string::npos) << p.log();
}

// The save dialog lists the writer after the six fixed kinds; a name typed without an ending
// takes the module's.
TEST(SavePlugin, SaveDialogFilterOfTheWriter)
{
    struct Case {
        const char* what;
        std::vector<Module> modules;
        const char* script;
    };
    // Slot 0 released at window creation has no filter: the seventh is slot 1's.
    const Case cases[] = {
        {"one writer", {{"test_work_save", "vlsave1"}}, ""},
        {"slot 0 released", {{"test_work_save", "vlsave"}, {"test_work_save", "vlsave1"}}, "vlsave:init=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkModuleProgram p(c.modules, c.script);
        p.platform.file_answers.push_back({false, p.dir.file("picked"), 7});
        p.run_command(32786);
        ASSERT_EQ(p.platform.file_dialogs.size(), 1u);
        const auto& filters = p.platform.file_dialogs[0].request.filters;
        ASSERT_EQ(filters.size(), 7u);
        EXPECT_EQ(filters[6].description, "vlsave1");
        EXPECT_EQ(read_file(p.dir.file("picked.vsv")).substr(0, std::string(kWritten).size()), kWritten);
        EXPECT_NE(read_file(p.dir.file("calls.log")).find("vlsave1 VLSAVESAVEWORK"), std::string::npos);
        EXPECT_TRUE(p.platform.boxes.empty());
    }
}

// In the window a writer that needs a basic model says so in a box and writes nothing.
TEST(SavePlugin, SaveDialogWriterWithoutABasicModel)
{
    WorkModuleProgram p({{"test_work_save_basic", "vlsave"}}, "");
    p.platform.file_answers.push_back({false, p.dir.file("picked.vsv"), 7});
    p.run_command(32786);
    EXPECT_FALSE(p.exists("picked.vsv"));
    ASSERT_EQ(p.platform.boxes.size(), 1u);
    EXPECT_EQ(p.platform.boxes[0].text, "Please select!");
    EXPECT_EQ(p.platform.boxes[0].caption, "Basic Model");
}

// ---- the work reader ----

std::vector<Module> reader() { return {{"test_work_load", "vlload"}}; }

// A 4 x 3 box at pitch 1 (5 x 4 points) from Z 0 to 2 whose first point is at 1.5.
const char* kReaderFile = "0 0 0 4 3 2 1\n1.5\n";

TEST(LoadPlugin, WorkOfTheReaderFromTheDialog)
{
    WorkModuleProgram p(reader(), "");
    write_file(p.dir.file("part.VLD"), kReaderFile);
    p.platform.file_answers.push_back({false, p.dir.file("part.VLD"), 1});
    WorkPicture after;
    int32_t shape = 0;
    double top = 0;
    NcVec at{};
    p.run_command(32784, [&](App& a) {
        after = picture(a.work);
        shape = a.work.shape;
        top = a.work.topZ;
        at = a.nc.state.toolPosition;
    });
    EXPECT_EQ(after.nx, 5);
    EXPECT_EQ(after.ny, 4);
    EXPECT_EQ(after.pitch, 1.0);
    EXPECT_EQ(after.maxX, 4.0);
    EXPECT_EQ(after.maxY, 3.0);
    ASSERT_EQ(after.heights.size(), 20u);
    EXPECT_EQ(after.heights[0], 1.5f);
    EXPECT_EQ(after.heights[19], 2.0f);
    EXPECT_EQ(shape, 2);
    EXPECT_EQ(top, 2.0);
    EXPECT_EQ(at, (NcVec{0, 0, 2}));  // no start point: the corner at the top
    const std::vector<std::string> order = {"VLLOADPARAMETER", "VLLOADSTARTPOINT 0",
                                            "VLLOADGETWORKSIZE part.VLD 0.000 read",
                                            "VLLOADLOADWORK part.VLD 1.000 5 4 lines"};
    const auto calls = p.calls();
    auto it = calls.begin();
    for (const std::string& entry : order) {
        it = std::find(it, calls.end(), entry);
        ASSERT_NE(it, calls.end()) << entry;
    }
    EXPECT_TRUE(p.platform.boxes.empty());
}

TEST(LoadPlugin, ControlPointByTheModuleStartPoint)
{
    struct Case {
        const char* script;
        NcVec want;
    };
    // The program's start point is the box top (0, 0, 5) of the work held before.
    const Case cases[] = {{"start=2:1,2,9", {1, 2, 9}}, {"start=1:0,0,0", {0, 0, 5}}, {"start=0:7,7,7", {0, 0, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        WorkModuleProgram p(reader(), c.script);
        write_file(p.dir.file("part.vld"), kReaderFile);
        p.platform.file_answers.push_back({false, p.dir.file("part.vld"), 1});
        NcVec at{};
        p.run_command(32784, [&](App& a) { at = a.nc.state.toolPosition; });
        EXPECT_EQ(at, c.want);
    }
}

// A load the module ends, or whose answer cannot be taken, leaves the held work as it was.
TEST(LoadPlugin, RefusedLoadsKeepTheHeldWork)
{
    struct Case {
        const char* what;
        const char* script;
        const char* file;
        bool message;
    };
    const Case cases[] = {
        {"PARAMETER 0", "param=0", kReaderFile, false},
        {"a negative pitch", "", "0 0 0 4 3 2 -1\n", false},
        {"a box without extent", "", "0 0 0 -4 3 2 1\n", true},
        {"a box beyond any grid", "", "0 0 0 1e300 3 2 1e-300\n", true},
        {"more points than given", "load=grow", kReaderFile, true},
        {"a NaN height", "load=nan", kReaderFile, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkModuleProgram p(reader(), c.script);
        write_file(p.dir.file("part.vld"), c.file);
        p.platform.file_answers.push_back({false, p.dir.file("part.vld"), 1});
        WorkPicture before, after;
        p.core.after_steps = [&](App& a) {
            before = picture(a.work);
            a.platform.send_command(32784);
            after = picture(a.work);
        };
        p.run();
        EXPECT_TRUE(after == before);
        EXPECT_EQ(after.nx, 11);
        EXPECT_EQ(p.platform.boxes.empty(), !c.message);
    }
}

TEST(LoadPlugin, BatchLoadByTheModuleEnding)
{
    WorkModuleProgram p(reader(), "", {"$D/part.vld", "-O", "$D/out.dmf"}, false);
    write_file(p.dir.file("part.vld"), kReaderFile);
    EXPECT_EQ(p.run(), 0) << p.log();
    WorkGrid saved;
    ASSERT_TRUE(load_work_file(p.dir.file("out.dmf"), saved));
    EXPECT_EQ(saved.nx, 5);
    EXPECT_EQ(saved.ny, 4);
    EXPECT_EQ(saved.heights[0], 1.5f);
}

// A swung load turns the module's work: about Y by 90 degrees the 4 mm along X stand up in Z
// and the 2 mm of height lie along X.
TEST(LoadPlugin, SwungLoadTurnsTheModuleWork)
{
    WorkModuleProgram p(reader(), "", {"-DY(0,0,90)", "$D/part.vld", "-O", "$D/out.dmf"}, false);
    write_file(p.dir.file("part.vld"), "0 0 0 4 3 2 1\n");
    EXPECT_EQ(p.run(), 0) << p.log();
    WorkGrid saved;
    ASSERT_TRUE(load_work_file(p.dir.file("out.dmf"), saved));
    EXPECT_EQ(saved.nx, 3);
    EXPECT_EQ(saved.ny, 4);
    float top = -1e9f;
    for (uint32_t i = 0; i < saved.cellCount; ++i) top = std::max(top, saved.heights[i]);
    EXPECT_FLOAT_EQ(top - float(saved.bottomZ), 4.0f);
}

// A merge model of the reader's format: the higher heights win.
TEST(LoadPlugin, MergeModelOfTheReaderFormat)
{
    WorkModuleProgram p(reader(), "", {"-XAH", "$D/boss.vld", "-O", "$D/h.dmf"});
    // The work's grid with its first point at 7, the others below the work's 5.
    write_file(p.dir.file("boss.vld"), "0 0 0 10 8 1 1\n7\n");
    EXPECT_EQ(p.run(), 0) << p.log();
    WorkGrid saved;
    ASSERT_TRUE(load_work_file(p.dir.file("h.dmf"), saved));
    EXPECT_EQ(saved.heights[0], 7.0f);
    EXPECT_EQ(saved.heights[1], 5.0f);
}

TEST(LoadPlugin, DroppedFilesOfTheReaderAreWorks)
{
    WorkModuleProgram p(reader(), "");
    bool vld = false, other = true;
    p.core.after_steps = [&](App& a) {
        vld = a.subsystems.plug_load_accepts(a, "/x/part.VLD");
        other = a.subsystems.plug_load_accepts(a, "/x/part.vla");
    };
    p.run();
    EXPECT_TRUE(vld);
    EXPECT_FALSE(other);
}

// Basic models of the reader's format: on the work's own grid straight, another grid resampled.
TEST(LoadPlugin, BasicModelOfTheReaderFormat)
{
    struct Case {
        const char* what;
        const char* file;
        float first, second;
        const char* loadwork;
    };
    const Case cases[] = {
        {"the work's grid", "0 0 0 10 8 4 1\n1.5\n", 1.5f, 4.0f, "VLLOADLOADWORK basic.vld 1.000 11 9 nolines"},
        {"a grid of its own", "0 0 0 10 8 3 2\n1\n", 1.0f, 2.0f, "VLLOADLOADWORK basic.vld 2.000 6 5 nolines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkModuleProgram p(reader(), "");
        write_file(p.dir.file("basic.vld"), c.file);
        int loaded = 0;
        std::vector<float> basic;
        p.core.after_steps = [&](App& a) {
            a.settings.dmf.basic_model_path = p.dir.file("basic.vld");
            loaded = app_basic_model(a);
            if (loaded) basic.assign(a.work.basic.data(), a.work.basic.data() + a.work.cellCount);
        };
        p.run();
        ASSERT_EQ(loaded, 1);
        ASSERT_EQ(basic.size(), 99u);
        EXPECT_EQ(basic[0], c.first);
        // Point (1, 0): the model's own value, or halfway between its first two points.
        EXPECT_EQ(basic[1], c.second);
        EXPECT_EQ(p.calls("VLLOADLOADWORK"), std::vector<std::string>{c.loadwork});
        EXPECT_TRUE(p.calls("VLLOADPARAMETER").empty());
    }
}

}  // namespace
