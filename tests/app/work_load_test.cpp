// The work load of the program on the headless platform: STL and .DME models become the work,
// broken files are refused with their message and leave the held work as it was, work
// commands wait while a load pumps, the command line's turned and turned-over loads, the basic
// model of -K and of a dropped file, the merge step, and the reshaping commands with what they
// complete.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "app/shell/core_subsystems.h"
#include "app/dialogs/work_commands.h"
#include "app/dialogs/work_edit.h"
#include "core/lang.h"
#include "platform/headless/headless.h"
#include "test_util.h"
#include "tests/app/program_fixture.h"
#include "tests/work/stl_test_util.h"
#include "work/work_files.h"

namespace {

// Template of velmor.ini with two placeholders that Program's constructor fills: "$D/" becomes the
// private folder and "$DMF" the extra [DMFdata] lines. PITCH(WORK)=1.0 sets the grid the
// expectations count on: a model 4 wide and 3 deep gives 5 x 4 points, because both edges carry a
// point. NEW CONTROL POINTD=BOX-TOP is behind the tool positions expected after a load, such as
// (0, 0, 6) for a model whose top is 6.
const char* const kIni =
    "[Table]\nTOOL_TABLE=atc.ttl\n"
    "[OUTPUTdata]\nTarget_LOGdir=$D/\n"
    "[DMFdata]\nINITIAL SIZE=(0,0,0,10,8,5)\n$DMF\n"
    "[Define]\nPITCH(WORK)=1.0\nPITCH(MOVE)=AUTO2\nNEW CONTROL POINTD=BOX-TOP\n"
    "[Save]\nDISPLAY=1\nX=10\nY=10\nWIDE=700\nHEIGHT=520\nSHOW=1\n";

// Runs a test's body inside the running program. The hook comes after the command line's own
// steps, so it sees the work those steps made, and the exit request follows it so that run() comes
// back. An ASSERT that fails in the hook returns from the lambda alone, and the exit is still
// requested.
struct Core : CoreSubsystems {
    std::function<void(App&)> after_steps;
    void cfg_run_command_line_steps(App& app) override
    {
        CoreSubsystems::cfg_run_command_line_steps(app);
        if (after_steps) after_steps(app);
        app_request_exit(app);
    }
};

// The program with its window in a private folder; "$D/" in an argument stands for it, and
// `dmf` adds lines to [DMFdata].
struct Program : ProgramFixture<Core> {
    // The settings and the tool table are written before start(), while the models a command line
    // names may be written later, up to run(), since its steps load them there. Both placeholders
    // have to stay in kIni: a find() without a match would make replace() throw std::out_of_range.
    explicit Program(const std::vector<std::string>& args, const std::string& dmf = "")
    {
        std::string ini = kIni;
        ini.replace(ini.find("$D/"), 3, dir.dir());
        ini.replace(ini.find("$DMF"), 4, dmf);
        write_file(dir.file("velmor.ini"), ini);
        write_file(dir.file("atc.ttl"), "MAGAZINE 1\nFLAT 2, 10 \"F2\"\nLENGTH 20\n");
        start(args);
    }
    // Loads `name` of the folder as a drop would name it.
    void load(App& a, const std::string& name)
    {
        // The path and the drop flag have to be set before the command goes out, as the load takes
        // its file from them; the tests that come this way queue no file dialog answer.
        a.state.work_file_path = dir.file(name);
        a.state.file_named_by_drop = 1;
        platform.send_command(32784);
    }
    // Gives "caption: text" of the latest box, or an empty string when none was shown, so it can
    // be compared whole with an expected message or streamed into a failure text without a check
    // first.
    std::string last_box() const
    {
        return platform.boxes.empty() ? "" : platform.boxes.back().caption + ": " + platform.boxes.back().text;
    }
};

// Points are stored row by row along X: in a grid 5 wide, point (4, 1) is at 1 * 5 + 4 = 9. The
// indices are not checked, so a test asserts nx and ny before it reads heights.
float height_at(const WorkGrid& g, int32_t ix, int32_t iy) { return g.heights[size_t(iy) * size_t(g.nx) + size_t(ix)]; }

// The files in a folder other than the ones a test wrote.
std::vector<std::string> folder(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order; sorting lets two listings of the same folder
    // compare equal.
    std::sort(names.begin(), names.end());
    return names;
}

// A 4 x 3 step: the left half at 2, the right half at 6.
std::vector<StlFileFacet> step_model()
{
    // The two squares touch at X = 2, and the tests expect that shared column at 6, the higher of
    // the two. At pitch 1 the columns therefore read 2, 2, 6, 6, 6.
    std::vector<StlFileFacet> f = flat_square(0, 0, 2, 3, 2);
    for (const StlFileFacet& g : flat_square(2, 0, 4, 3, 6)) f.push_back(g);
    return f;
}

// part.dmf: 4 x 3 at pitch 1, heights 1..4 along X, paint 0x0B everywhere.
void write_part_dmf(const std::string& path)
{
    // The ASSERTs here leave this helper only, not the test that called it: after a failure the
    // caller goes on without a usable part.dmf, and its later failures are a consequence.
    WorkGrid g;
    WorkState s;
    NullDisplayHost d;
    DefineSettings def;
    std::array<double, 3> tp{}, o{};
    ASSERT_EQ(work_define_block(g, s, d, def, {0, 0, 0}, {3, 2, 4}, 1.0, UndoNcLink{tp, o}), 1);
    for (uint32_t i = 0; i < g.cellCount; ++i) {
        // i % 4 is the column because the grid is 4 wide, so each of the three rows reads 1, 2, 3,
        // 4. The slope along X is what makes a mirroring in X visible in the tests that turn this
        // file over.
        g.heights[i] = float(i % 4 + 1);
        g.paint[i] = 0x0B;
    }
    // The block was defined uniform and now has differing heights, so its shape is set to the
    // value the tests also expect of a loaded model; a uniform block has 1.
    g.shape = 2;
    DmfState ds;
    DmfSettings dmf;
    dmf.dmf_save_level = 2;
    ASSERT_EQ(work_save_file(g, ds, dmf, kSaveDmf, path, 0), kWorkFileOk);
}

// What a held work is, to compare two loads whole.
struct Held {
    // The defaulted comparison is exact, doubles included, so it suits two works that took the
    // same path or one that was not touched. Pitch, undo copy and tool position are not part of
    // it.
    int32_t nx = 0, ny = 0;
    double originX = 0, originY = 0, bottomZ = 0, topZ = 0;
    std::vector<float> heights;
    std::vector<uint8_t> paint;
    bool operator==(const Held&) const = default;
};
Held held(const WorkGrid& g)
{
    Held h{g.nx, g.ny, g.originX, g.originY, g.bottomZ, g.topZ, {}, {}};
    // A grid of shape 0 gives no heights or paint, so its layers are not read and both vectors
    // stay empty.
    if (g.shape != 0) {
        h.heights.assign(g.heights, g.heights + g.cellCount);
        h.paint.assign(g.paint, g.paint + g.cellCount);
    }
    return h;
}

}  // namespace

// Each case has to end in the same 5 x 4 grid. Three of the kinds share the extension .stl, so
// text, Intel and Motorola order must be told apart by the content, and step.STL shows that the
// case of the extension does not matter.
TEST(WorkLoad, ModelsOfEveryKindBecomeTheWork)
{
    const std::vector<StlFileFacet> step = step_model();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<StlFileFacet> withNan = step;
    // The facet would reach no point of its own if it were merely dropped; were its NaN to get
    // into the extents, the grid size and heights below would come out wrong.
    withNan.push_back(facet({nan, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
    };
    const Case cases[] = {
        {"ASCII", "step.stl", stl_text(step)},
        {"binary, Intel order", "step.STL", stl_binary(step, false)},
        {"binary, Motorola order", "step.stl", stl_binary(step, true)},
        {".DME", "step.dme", stl_binary(step, false)},
        {"a NaN facet beside them", "step.stl", stl_binary(withNan, false)},
        {"a fourth vertex line", "step.stl",
         [&] {
             std::string t = stl_text(step);
             // The extra vertex goes in before the first endloop, as a fourth one of that facet.
             // At (90, 90, 90) it lies far outside the model, so taking it into the extents would
             // give a grid of about 91 columns instead of 5.
             const size_t at = t.find("    endloop");
             return t.insert(at, "      vertex 90 90 90\n");
         }()},
    };
    for (const Case& c : cases) {
        Program p({"-D(10,8,5,0,0,0)"});
        p.core.after_steps = [&](App& a) {
            write_file(p.dir.file(c.file), c.bytes);
            // Starts the tool away from the expected place, so that (0, 0, 6) below can only come
            // from the load: the corner of the model in X and Y, and its top in Z.
            a.nc.state.toolPosition = {7, 7, 7};
            p.load(a, c.file);
            const WorkGrid& g = a.work;
            ASSERT_EQ(g.nx, 5) << c.name << ": " << p.last_box();
            ASSERT_EQ(g.ny, 4) << c.name;
            for (int32_t iy = 0; iy < 4; ++iy)
                for (int32_t ix = 0; ix < 5; ++ix)
                    EXPECT_FLOAT_EQ(height_at(g, ix, iy), ix >= 2 ? 6.0f : 2.0f) << c.name << " " << ix << "," << iy;
            EXPECT_EQ(g.shape, 2) << c.name;
            EXPECT_EQ(g.allocated, 1) << c.name;
            EXPECT_EQ(g.paintState, 0) << c.name;
            EXPECT_EQ(g.undoValid, 1) << c.name << ": undo saved";
            EXPECT_DOUBLE_EQ(g.topZ, 6.0) << c.name;
            EXPECT_DOUBLE_EQ(g.bottomZ, 2.0) << c.name;
            EXPECT_EQ(a.nc.state.toolPosition, (std::array<double, 3>{0, 0, 6})) << c.name << ": BOX-TOP";
            EXPECT_EQ(a.state.work_loaded, 1) << c.name;
            EXPECT_TRUE(p.platform.boxes.empty()) << c.name << ": " << p.last_box();
        };
        p.run();
    }
}

// Each case damages a file in another way and expects its message, while the held work, the pitch
// setting and the folder stay as they were. The snapshot is taken after the work has been given
// its own pattern and just before the load, so a partial write to a layer shows up.
TEST(WorkLoad, BrokenFilesAreRefusedAndTheHeldWorkStaysWhole)
{
    const std::vector<StlFileFacet> good = flat_square(0, 0, 10, 10, 5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The square is two facets, in binary 84 bytes of header and count and 50 for each facet, 184
    // in all. Cutting 20 or 25 bytes therefore ends the file inside the second facet, and 840
    // bytes of filler bring it to 1024.
    const std::string intel = stl_binary(good, false), text = stl_text(good);
    const std::string destroyed = "Data error: Data Destroyed!";
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        std::string box;
    };
    const Case cases[] = {
        {"truncated binary", "t.stl", intel.substr(0, intel.size() - 20), destroyed},
        {"a count past the end", "c.stl", stl_binary(good, false, "b", 9), destroyed},
        {"a short .DME", "s.dme", intel.substr(0, intel.size() - 25), destroyed},
        {"a .DME count of 4e9 in 1 KB", "k.dme", stl_binary(good, false, "b", 4000000000LL) + std::string(840, 'x'), destroyed},
        {"a count of 4e9 in 1 KB", "k.stl", stl_binary(good, false, "b", 4000000000LL) + std::string(840, 'x'), destroyed},
        {"a NaN vertex only", "n.stl", stl_binary({facet({nan, 0, 0}, {1, 0, 0}, {0, 1, 0})}, false), destroyed},
        {"only degenerate facets", "d.stl", stl_binary({facet({1, 1, 1}, {1, 1, 1}, {2, 3, 4})}, false), destroyed},
        {"a 10,000-character line", "l.stl", text.substr(0, 40) + std::string(10000, 'v') + "\n" + text.substr(40), destroyed},
        {"1e30 coordinates", "h.stl", stl_binary(flat_square(-1e30f, -1e30f, 1e30f, 1e30f, 0), false),
         "Work Size: Memory over! Try again!"},
        {"no STL at all", "x.stl", "solid x\nendsolid x\n", destroyed},
    };
    for (const Case& c : cases) {
        Program p({"-D(10,8,5,0,0,0)"});
        p.core.after_steps = [&](App& a) {
            write_file(p.dir.file(c.file), c.bytes);
            // A shaped work with paint, so that every layer shows a change.
            for (uint32_t i = 0; i < a.work.cellCount; ++i) {
                // The block from -D(10,8,5,0,0,0) has 11 x 9 = 99 points, so the paint values 0 to
                // 98 differ from point to point and heights repeat with a period of 7, which does
                // not match the row length. Shifted or swapped data cannot pass for the old.
                a.work.heights[i] = float(i % 7);
                a.work.paint[i] = uint8_t(i);
            }
            a.work.shape = 2;
            const WorkSnapshot before(a.work);
            // The load works with the pitch setting, so a refused file must not leave a changed
            // one behind for the next work.
            const double pitchSetting = a.settings.define.work_pitch_setting;
            // Listed after the broken file itself was written, so that file is in both lists and
            // any difference comes from the load.
            const std::vector<std::string> files = folder(p.dir);
            p.load(a, c.file);
            EXPECT_EQ(p.last_box(), about_file(c.box, p.dir.file(c.file))) << c.name;
            EXPECT_TRUE(WorkSnapshot(a.work) == before) << c.name << ": the held work is byte for byte as it was";
            EXPECT_DOUBLE_EQ(a.settings.define.work_pitch_setting, pitchSetting) << c.name;
            EXPECT_EQ(folder(p.dir), files) << c.name << ": no file is left in the current folder";
            EXPECT_NE(a.state.batch_failure, 0) << c.name;
            // A refusal has to give the gate back as a finished load does, or later work commands
            // would go on being held off.
            EXPECT_EQ(a.state.gate.phase, RunPhase::Idle) << c.name;
        };
        p.run();
    }
}

TEST(WorkLoad, FiltersAndTheControlPointAfterAModel)
{
    // A dip at the bottom between raised points, filled with STL FILTER on.
    std::vector<StlFileFacet> dip = flat_square(0, 0, 1, 2, 4);
    for (const StlFileFacet& f : flat_square(3, 0, 4, 2, 4)) dip.push_back(f);
    // These two triangles cover X 1 to 3 and Y 0 to 2 at height 0. Columns 1 and 3 also touch the
    // raised squares and take their 4, which leaves column 2 as a dip one point wide: the rows
    // read 4, 4, 0, 4, 4, and with the filter column 2 becomes 4 as well.
    dip.push_back(facet({1, 0, 0}, {3, 0, 0}, {1, 2, 0}, {0, 0, 1}));
    dip.push_back(facet({3, 2, 0}, {1, 2, 0}, {3, 0, 0}, {0, 0, 1}));
    struct Case {
        const char* name;
        std::string dmf;
        std::vector<std::string> args;
        float middle;
        // The expected tool position, and also the switch of the third case: an X of 1 tells the
        // hook to mark the start point as given. A new case with X = 1 would turn that on too.
        std::array<double, 3> control;
    };
    const Case cases[] = {
        {"no filter", "", {"-D(10,8,5,0,0,0)"}, 0, {0, 0, 4}},
        {"STL FILTER", "STL FILTER=ON", {"-D(10,8,5,0,0,0)"}, 0, {0, 0, 4}},
        {"a start point of the command line", "", {"-D(10,8,5,0,0,0)", "-S(1,2,3)"}, 0, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        Program p(c.args, c.dmf);
        p.core.after_steps = [&](App& a) {
            write_file(p.dir.file("dip.stl"), stl_binary(dip, false));
            // The command line's start point served the first load; a drop places it by the rule.
            a.command_line.cl_control_point_given = c.control[0] == 1 ? 1 : 0;
            // With the mark set, the load has to leave the tool at (1, 2, 3). In the other cases
            // BOX-TOP moves it to (0, 0, 4), the corner and top of the dip model.
            if (a.command_line.cl_control_point_given) a.nc.state.toolPosition = c.control;
            p.load(a, "dip.stl");
            ASSERT_EQ(a.work.nx, 5) << c.name;
            EXPECT_FLOAT_EQ(height_at(a.work, 1, 1), 4.0f) << c.name;
            // Column 2 lies at the bottom between two raised columns.
            EXPECT_FLOAT_EQ(height_at(a.work, 2, 1), c.dmf.empty() ? 0.0f : 4.0f) << c.name;
            EXPECT_EQ(a.nc.state.toolPosition, c.control) << c.name;
        };
        p.run();
    }
}

// Commands posted before a load are taken from the queue by the pumps inside it. Those that would
// change the work are dropped there, not kept for later, while a free one such as the stop mode
// acts at once.
TEST(WorkLoad, WorkCommandsWaitWhileALoadPumps)
{
    Program p({"-D(10,8,5,0,0,0)"});
    p.core.after_steps = [&](App& a) {
        std::vector<StlFileFacet> many;
        for (int k = 0; k < 40; ++k) {
            // The remainder gives the column and the integer division the row: k = 39 lands at (7,
            // 4). The 40 squares cover 8 x 5, hence 9 x 6 points. The sides differ on purpose for
            // the check below, as a quarter turn would make nx 6.
            const float x = float(k % 8), y = float(k / 8);
            for (const StlFileFacet& f : flat_square(x, y, x + 1, y + 1, 3)) many.push_back(f);
        }
        write_file(p.dir.file("many.stl"), stl_binary(many, false));
        a.state.pump_during_work = 1;
        p.platform.pump_step_ms = 4000;  // every pump takes a message
        // Sets a mode other than the one the posted command selects, so that the 2 found
        // afterwards proves that the command acted.
        a.run.sim.RunMode = 0;
        // Posted, not sent: a sent command would run here, before the load, whereas these three
        // wait in the queue until the load pumps.
        p.platform.post_command(32826, 1);  // rotate: a work command
        p.platform.post_command(32855);     // a stop mode: acts in every phase
        p.platform.post_command(32784);     // another load
        const int pumps = p.platform.pump_calls();
        p.load(a, "many.stl");
        EXPECT_GT(p.platform.pump_calls(), pumps + 3);
        EXPECT_EQ(p.platform.queued(), 0u) << "the pump took the posted commands";
        EXPECT_EQ(a.run.sim.RunMode, 2) << "the free command acted";
        EXPECT_EQ(a.work.nx, 9) << "the work was not rotated";
        EXPECT_EQ(a.work.ny, 6);
        EXPECT_EQ(a.state.gate.phase, RunPhase::Idle);
        EXPECT_FALSE(p.platform.busy());
        EXPECT_TRUE(p.platform.boxes.empty()) << p.last_box();
    };
    p.run();

    // A close request during the load waits for its end.
    Program q({"-D(10,8,5,0,0,0)"});
    q.core.after_steps = [&](App& a) {
        write_file(q.dir.file("step.stl"), stl_binary(step_model(), false));
        a.state.pump_during_work = 1;
        // Counted from the pumps made so far, because the program may already have pumped before
        // the hook ran; two further on falls within the load below.
        q.platform.close_at_pump(q.platform.pump_calls() + 2);
        q.load(a, "step.stl");
        EXPECT_EQ(a.work.nx, 5) << "the load finished";
        EXPECT_TRUE(q.platform.window_exists()) << "the close waits for the end of the work";
    };
    q.run();
    EXPECT_FALSE(q.platform.window_exists());
}

// The turn options act on the file that the command line itself loads, so the hook only inspects
// the result. Each option is for one load: its flags must be clear again, or a later load in the
// same session would be turned too.
TEST(WorkLoad, TurnedAndTurnedOverLoadsOfTheCommandLine)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void(const App&)> check;
    };
    const Case cases[] = {
        {"an STL turned about X", {"-DX(0,0,-90)", "$D/step.stl"},
         [](const App& a) {
             // y' = z, z' = -y: the step's 3 of Y becomes the depth, its heights 2 and 6 its Y.
             EXPECT_EQ(a.work.nx, 5);
             // The turn goes through sines and cosines, so these values may miss the whole numbers
             // by rounding; hence a tolerance and not an exact comparison.
             EXPECT_NEAR(a.work.originY, 2.0, 1e-9);
             EXPECT_NEAR(a.work.bottomZ, -3.0, 1e-9);
             EXPECT_NEAR(a.work.topZ, 0.0, 1e-9);
         }},
        {"an STL turned over in Y", {"-DPY", "$D/step.stl"},
         [](const App& a) {
             // 10 + bottom 2 + top 6 = 18 less each height.
             EXPECT_FLOAT_EQ(height_at(a.work, 0, 0), 16.0f);
             EXPECT_FLOAT_EQ(height_at(a.work, 4, 0), 12.0f);
             EXPECT_DOUBLE_EQ(a.work.topZ, 16.0);
             EXPECT_DOUBLE_EQ(a.work.bottomZ, 2.0);
         }},
        {"a work file turned over in X keeping its paint", {"-DPX100", "$D/part.dmf"},
         [](const App& a) {
             // Bottom 0 and top 4 give 10 + 0 + 4 = 14 less each height, and the mirroring in X
             // swaps the columns: point 0 gets the height 4 of column 3 and becomes 10, point 3
             // gets the height 1 of column 0 and becomes 13.
             EXPECT_FLOAT_EQ(height_at(a.work, 0, 0), 10.0f + 0 + 4 - 4);
             EXPECT_FLOAT_EQ(height_at(a.work, 3, 0), 10.0f + 4 - 1);
             EXPECT_EQ(a.work.paint[0], 0x01) << "the mark of the point mirrored onto it, the pen dropped";
         }},
    };
    for (const Case& c : cases) {
        Program p(c.args);
        write_file(p.dir.file("step.stl"), stl_binary(step_model(), false));
        write_part_dmf(p.dir.file("part.dmf"));
        p.core.after_steps = [&](App& a) {
            EXPECT_TRUE(p.platform.boxes.empty()) << c.name << ": " << p.last_box();
            c.check(a);
            EXPECT_EQ(a.command_line.swing_on, 0) << c.name << ": the swing served one load";
            EXPECT_EQ(a.command_line.turn_on_load, 0) << c.name;
        };
        p.run();
    }
}

// 32850 and 32785 from the menu: the work dialog with its OK button named after the load, then
// dialog 235 or 159, whose choice turns the load as the command line's options do; a cancel
// anywhere keeps the held work, its file and its basic model.
TEST(WorkLoad, TurnedLoadsOfTheMenuTakeTheirTurnFromTheirDialogs)
{
    using H = HeadlessPlatform;
    struct Case {
        const char* name;
        uint32_t command;
        const char* file;
        int32_t dialog;
        // The steps are played in the dialog in this order. In 235 a click on 1141 picks the X
        // axis and 1148 takes the angle; in 159, 162 turns over in Y and 1330 in X.
        std::vector<H::DialogStep> steps;
        bool ok;
        const char* ok_label;  // of the work dialog
        // Left empty for the cancelled cases, whose branch returns before the call; calling an
        // empty std::function would throw.
        std::function<void(const App&)> check;
    };
    const Case cases[] = {
        {"an STL swung about X", 32850, "step.stl", 235, {H::click(1141), H::type(1148, "-90")}, true, "これを振る",
         [](const App& a) {
             EXPECT_EQ(a.work.nx, 5);
             EXPECT_NEAR(a.work.originY, 2.0, 1e-9);
             EXPECT_NEAR(a.work.bottomZ, -3.0, 1e-9);
             EXPECT_NEAR(a.work.topZ, 0.0, 1e-9);
         }},
        {"an STL turned over in Y", 32785, "step.stl", 159, {H::click(162)}, true, "これを反転",
         [](const App& a) {
             EXPECT_FLOAT_EQ(height_at(a.work, 0, 0), 16.0f);
             EXPECT_FLOAT_EQ(height_at(a.work, 4, 0), 12.0f);
             EXPECT_DOUBLE_EQ(a.work.topZ, 16.0);
             EXPECT_DOUBLE_EQ(a.work.bottomZ, 2.0);
         }},
        {"a work file turned over in X keeping its paint", 32785, "part.dmf", 159, {H::click(1330)}, true, "これを反転",
         [](const App& a) {
             EXPECT_FLOAT_EQ(height_at(a.work, 0, 0), 10.0f);
             EXPECT_FLOAT_EQ(height_at(a.work, 3, 0), 13.0f);
             EXPECT_EQ(a.work.paint[0], 0x01) << "the mark of the point mirrored onto it, the pen dropped";
         }},
        {"a swing cancelled", 32850, "step.stl", 235, {H::click(1141), H::type(1148, "-90")}, false, "これを振る", {}},
        {"a turn-over cancelled", 32785, "part.dmf", 159, {H::click(162)}, false, "これを反転", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p({"-D(10,8,5,0,0,0)"});
        write_file(p.dir.file("step.stl"), stl_binary(step_model(), false));
        write_part_dmf(p.dir.file("part.dmf"));
        p.core.after_steps = [&](App& a) {
            const std::string model = p.dir.file("ref.dmf");
            // The file is never written: the test looks only at whether the path is kept after a
            // cancel or cleared after a turn.
            a.settings.dmf.basic_model_path = model;
            const Held before = held(a.work);
            const std::string file_before = a.state.work_file_path;
            // Both the file answer and the dialog script must be queued before the command is
            // sent, because the command opens its two dialogs and finishes within that call.
            p.platform.file_answers.push_back({false, p.dir.file(c.file), 1});
            p.platform.dialog_scripts.push_back({c.dialog, c.steps, c.ok});
            a.platform.send_command(c.command);
            ASSERT_EQ(p.platform.file_dialogs.size(), 1u);
            EXPECT_EQ(p.platform.file_dialogs[0].request.ok_label, c.ok_label);
            ASSERT_EQ(p.platform.dialogs.size(), 1u);
            EXPECT_EQ(p.platform.dialogs[0].dialog, c.dialog);
            EXPECT_EQ(p.platform.dialogs[0].refused, 0);
            // Checked ahead of the cancel branch, so it holds for both outcomes. A flag left set
            // by a cancelled dialog would turn the next ordinary load.
            EXPECT_EQ(a.dialogs.files.swing_on, 0) << "the one-shot flags are cleared on every way out";
            EXPECT_EQ(a.dialogs.files.turn_over_load, 0);
            EXPECT_TRUE(p.platform.boxes.empty()) << p.last_box();
            if (!c.ok) {
                EXPECT_TRUE(held(a.work) == before) << "the held work stays";
                EXPECT_EQ(a.state.work_file_path, file_before);
                EXPECT_EQ(a.settings.dmf.basic_model_path, model);
                return;
            }
            c.check(a);
            EXPECT_EQ(a.state.work_file_path, p.dir.file(c.file));
            EXPECT_TRUE(a.settings.dmf.basic_model_path.empty()) << "a turned work has no basic model";
            EXPECT_TRUE(a.platform.menu().find(32893)->greyed) << "nor the difference painting";
        };
        p.run();
    }
}

// The dialogs offer what the chosen file allows: a work file swung in the menu's dialog is the
// work the command line's swing of the same file gives; 235 has no Z axis for it.
TEST(WorkLoad, AWorkFileSwungInTheDialogIsTheCommandLinesSwing)
{
    using H = HeadlessPlatform;
    // Filled by two separate programs, the first of which is gone before the second starts, so
    // nothing but these copies passes between them.
    Held by_line, by_menu;
    {
        Program p({"-DX(0,0,-90)", "$D/part.dmf"});
        write_part_dmf(p.dir.file("part.dmf"));
        p.core.after_steps = [&](App& a) { by_line = held(a.work); };
        p.run();
    }
    Program p({"-D(10,8,5,0,0,0)"});
    write_part_dmf(p.dir.file("part.dmf"));
    p.core.after_steps = [&](App& a) {
        a.dialogs.edit.swing_axis = 2;  // a Z swing remembered from an STL
        p.platform.file_answers.push_back({false, p.dir.file("part.dmf"), 1});
        // Z cannot be chosen: the dialog opens on X.
        p.platform.dialog_scripts.push_back({235, {H::click(1143), H::type(1148, "-90")}, true});
        a.platform.send_command(32850);
        ASSERT_EQ(p.platform.dialogs.size(), 1u);
        EXPECT_FALSE(p.platform.dialogs[0].shown(1143).visible);
        EXPECT_EQ(p.platform.dialogs[0].refused, 1) << "the Z radio is not there to click";
        by_menu = held(a.work);
    };
    p.run();
    // Two works that were never loaded would also compare equal, so the size is checked first.
    // Likewise part.dmf has 3 rows as saved, and another number of rows afterwards shows that the
    // swing really took place.
    ASSERT_GT(by_line.nx, 0);
    EXPECT_TRUE(by_menu == by_line);
    EXPECT_NE(by_line.ny, 3) << "the swing turned the work";
}

TEST(BasicModel, TheCommandLinesModelIsLoadedWhenNeededAndADropReplacesIt)
{
    Program p({"-K", "$D/model.stl", "-D(4,3,1,0,0,0)"});
    write_file(p.dir.file("model.stl"), stl_binary(step_model(), false));
    write_file(p.dir.file("other.stl"), stl_binary(flat_square(0, 0, 4, 3, 9), false));
    write_file(p.dir.file("broken.stl"), "solid x\nendsolid\n");
    p.core.after_steps = [&](App& a) {
        WorkGrid& g = a.work;
        // -D(4,3,1,0,0,0) gives 5 x 4 points, the same layout as the step model, so basic[0] and
        // basic[4] are the two ends of the first row: 2 on the left half, 6 on the right.
        ASSERT_EQ(g.cellCount, 20u);
        EXPECT_TRUE(g.basic.empty()) << "not loaded before a command needs it";
        ASSERT_EQ(app_basic_model(a), 1);
        ASSERT_FALSE(g.basic.empty());
        EXPECT_FLOAT_EQ(g.basic[0], 2.0f);
        EXPECT_FLOAT_EQ(g.basic[4], 6.0f);
        // With the file gone, the next call can succeed only by using the model already held.
        std::filesystem::remove(p.dir.file("model.stl"));
        EXPECT_EQ(app_basic_model(a), 1) << "the model held fits the grid";

        // Dropped with Ctrl: a broken model is refused and the one held stays.
        auto drop = [&](const std::string& name) {
            Msg m = msg_drop({p.dir.file(name)});
            m.mods = mods::control;
            p.platform.user_input(m);
        };
        drop("broken.stl");
        EXPECT_EQ(p.last_box(), about_file("Data error: Data Destroyed!", p.dir.file("broken.stl"))) << "the box names the model";
        ASSERT_FALSE(g.basic.empty());
        EXPECT_FLOAT_EQ(g.basic[4], 6.0f);
        drop("other.stl");
        EXPECT_FLOAT_EQ(g.basic[4], 9.0f);
        EXPECT_EQ(a.settings.dmf.basic_model_named, 0) << "a chosen model is no longer fixed";

        // A new work drops the model laid out for the old grid; its file is loaded again onto the new one.
        write_file(p.dir.file("wide.stl"), stl_binary(flat_square(0, 0, 8, 3, 1), false));
        p.load(a, "wide.stl");
        ASSERT_EQ(g.nx, 9);
        EXPECT_TRUE(g.basic.empty());
        // The model that comes back is other.stl, the last one dropped: its 9 replaces the step's
        // 6, and model.stl no longer exists. It ends at X = 4, so in the first row index 4 is its
        // last point and index 5 the first without data.
        ASSERT_EQ(app_basic_model(a), 1);
        EXPECT_FLOAT_EQ(g.basic[4], 9.0f);
        EXPECT_EQ(g.basic[5], kModelNoData) << "beyond the model";
    };
    p.run();
}

TEST(WorkEdit, QuarterTurnsReallocateAndFourAreTheIdentity)
{
    for (const char* level : {"", "DATA_LEVEL=4"}) {
        // The first three numbers are the upper corner and the last three the lower: X runs from 1
        // to 4 and Y from 1 to 2, which makes 4 x 2 points at pitch 1. The origin off zero also
        // lets the test see whether four turns bring it back.
        Program p({"-D(4,2,3,1,1,0)"}, level);
        p.core.after_steps = [&](App& a) {
            WorkGrid& g = a.work;
            ASSERT_EQ(g.nx, 4);
            ASSERT_EQ(g.ny, 2);
            for (uint32_t i = 0; i < g.cellCount; ++i) {
                // Each of the 8 points gets its own height and paint, so a point that lands in the
                // wrong place cannot go unnoticed.
                g.heights[i] = float(i);
                g.paint[i] = uint8_t(0x10 + i);
            }
            g.shape = 2;
            // Copies of the contents, because the turns reallocate the layers and pointers into
            // them would not do for the comparison.
            const std::vector<float> heights = heights_of(g);
            const std::vector<uint8_t> paint = paint_of(g);
            const double x0 = g.originX, y0 = g.originY;
            ASSERT_EQ(app_work_rotate(a, kRotatePlus90), 1);
            EXPECT_EQ(g.nx, 2);
            EXPECT_EQ(g.ny, 4);
            EXPECT_GE(g.rowScratch.count(), 6u) << "the per-row arrays fit the exchanged size";
            EXPECT_DOUBLE_EQ(g.maxX, g.originX + 1);
            EXPECT_DOUBLE_EQ(g.maxY, g.originY + 3);
            // A quarter turn takes point (x, y) to column 1 - y and row x in the new grid 2 wide,
            // so (0, 0) goes to column 1 of row 0.
            EXPECT_FLOAT_EQ(g.heights[1], 0.0f) << "point (0, 0) at index 1";
            for (int k = 0; k < 3; ++k) ASSERT_EQ(app_work_rotate(a, kRotatePlus90), 1);
            EXPECT_EQ(g.nx, 4);
            EXPECT_EQ(heights_of(g), heights) << level;
            EXPECT_EQ(paint_of(g), paint) << level;
            EXPECT_DOUBLE_EQ(g.originX, x0);
            EXPECT_DOUBLE_EQ(g.originY, y0);
            EXPECT_TRUE(p.platform.boxes.empty()) << p.last_box();
        };
        p.run();
    }
}

TEST(WorkEdit, MoveLeavesTheMovedWorkAsItsUndoCopy)
{
    Program p({"-D(4,2,3,0,0,0)"});
    p.core.after_steps = [&](App& a) {
        WorkGrid& g = a.work;
        a.settings.dmf.basic_model_path = "model.stl";
        ASSERT_EQ(app_work_move(a, kMoveByAmounts, {1, 2, 3}), 1);
        EXPECT_DOUBLE_EQ(g.originX, 1.0);
        EXPECT_DOUBLE_EQ(g.topZ, 6.0);
        EXPECT_TRUE(a.settings.dmf.basic_model_path.empty()) << "the model no longer fits";
        WorkSnapshot moved(g);
        std::array<double, 3>& tp = a.nc.state.toolPosition;
        std::array<double, 3>& o = a.nc.state.origin;
        // After a move the undo copy has to hold the moved work too. Exchanging the two must
        // therefore change nothing that the snapshots compare, apart from the buffer addresses
        // cleared below.
        work_swap_undo(g, *a.display, UndoNcLink{tp, o});
        WorkSnapshot undone(g);
        undone.heights = moved.heights = nullptr;  // the other buffer pair
        EXPECT_TRUE(undone == moved) << "undoing at once shows no change";
    };
    p.run();
}

TEST(WorkEdit, ThinningAndTheXyzCutCompleteTheirCommands)
{
    for (const char* level : {"", "DATA_LEVEL=3"}) {
        Program p({"-D(10,4,5,0,0,0)"}, level);
        p.core.after_steps = [&](App& a) {
            WorkGrid& g = a.work;
            ASSERT_EQ(g.nx, 11);
            // The work is 11 x 5 points. Every third column gives 0, 3, 6 and 9, and the fifth one
            // expected lies at 12, past the old edge at 10; in Y the rows 0 and 3 remain. Size,
            // last column, cell area 3 * 3 = 9 and coordinate table must all follow the new pitch.
            ASSERT_EQ(app_work_thin(a, {3, 1, 0}), 1);
            EXPECT_EQ(g.nx, 5) << level;
            EXPECT_EQ(g.ny, 2);
            EXPECT_EQ(g.cellCount, 10u);
            EXPECT_EQ(g.lastCol, 4);
            EXPECT_DOUBLE_EQ(g.pitch, 3.0);
            EXPECT_DOUBLE_EQ(g.cellArea, 9.0);
            EXPECT_DOUBLE_EQ(g.coordTable[4], 12.0);
            EXPECT_DOUBLE_EQ(a.settings.define.work_pitch_setting, 3.0);
            // AUTO2 makes the move pitch twice the work pitch, 2 * 3 = 6, so thinning has to work
            // it out again.
            EXPECT_DOUBLE_EQ(a.settings.define.move_pitch, 6.0) << "PITCH(MOVE)=AUTO2";
            EXPECT_EQ(g.shape, 1) << "still a uniform block";
        };
        p.run();
    }
    struct Cut {
        const char* name;
        double x0, y0, x1, y1;
        int32_t nx;
        double originX, topZ;
    };
    const Cut cuts[] = {
        {"inside on the left: a crop", 2, 0, 10, 8, 9, 2, 3},
        {"the whole work: the Z cut alone", -5, -5, 50, 50, 11, 0, 3},
    };
    for (const Cut& c : cuts) {
        Program p({"-D(10,8,5,0,0,0)"});
        p.core.after_steps = [&](App& a) {
            // The Z cut lowers the top from 5 to 3 in both cases. The rectangle from X 2 to 10
            // keeps columns 2 to 10, nine of them, and moves the origin to 2; one that reaches
            // beyond the work on every side removes no column.
            ASSERT_EQ(app_work_xyz_cut(a, {3, 0, 0, 0}, c.x0, c.y0, c.x1, c.y1), 1) << c.name;
            EXPECT_EQ(a.work.nx, c.nx) << c.name;
            EXPECT_DOUBLE_EQ(a.work.originX, c.originX) << c.name;
            EXPECT_DOUBLE_EQ(a.work.topZ, c.topZ) << c.name;
            EXPECT_FLOAT_EQ(a.work.heights[0], 3.0f) << c.name;
        };
        p.run();
    }
}

TEST(WorkEdit, BatchStepsSendTheirCommands)
{
    // The batch forms with their lParam, through the window procedure.
    Program p({"-D(4,2,3,0,0,0)"});
    write_file(p.dir.file("boss.stl"), stl_binary(flat_square(1, 0, 2, 2, 7), false));
    p.core.after_steps = [&](App& a) {
        // These amounts stay in force for the next moves: placing the minimum corner gives X 5 and
        // Z 7, and the move by amounts then adds 5 again, hence 10.
        a.command_line.move_amount = {5, 6, 7};
        p.platform.send_command(32827, 2);
        EXPECT_DOUBLE_EQ(a.work.originX, 5.0);
        EXPECT_DOUBLE_EQ(a.work.bottomZ, 7.0) << "-XMO: the numbers are the minimum corner";
        p.platform.send_command(32827, 1);
        EXPECT_DOUBLE_EQ(a.work.originX, 10.0) << "-XMS: the numbers are amounts";
        p.platform.send_command(32826, 3);
        EXPECT_EQ(a.work.nx, 3);
        // The first turn made the 5 x 3 grid 3 x 5; this second one brings back 5 x 3, the layout
        // that the height checks after the merge rely on.
        p.platform.send_command(32826, 3);
        p.platform.send_command(32827, 2);
        a.command_line.merge_model_path = p.dir.file("boss.stl");
        // Sets the work back to the zero corner before the merge, so that it lies under boss.stl,
        // which covers X 1 to 2. Point (1, 1) then rises to 7, and (3, 1), outside the boss, keeps
        // the block's 3.
        a.command_line.move_amount = {0, 0, 0};
        p.platform.send_command(32827, 2);
        p.platform.send_command(32895, 1);
        EXPECT_FLOAT_EQ(height_at(a.work, 1, 1), 7.0f);
        EXPECT_FLOAT_EQ(height_at(a.work, 3, 1), 3.0f);
        EXPECT_TRUE(p.platform.boxes.empty()) << p.last_box();
        // Without the batch's lParam the commands open their dialogs (here unanswered).
        for (const auto& [id, dialog] : {std::pair{32826u, 223}, std::pair{32827u, 224}}) {
            const size_t opened = p.platform.dialogs.size();
            p.platform.send_command(id, 0);
            ASSERT_EQ(p.platform.dialogs.size(), opened + 1) << id;
            EXPECT_EQ(p.platform.dialogs.back().dialog, dialog) << id;
        }
        const size_t boxes = p.platform.boxes.size(), files = p.platform.file_dialogs.size();
        const size_t dialogs = p.platform.dialogs.size();
        p.platform.send_command(32895u, 0);
        EXPECT_EQ(p.platform.boxes.size(), boxes) << p.last_box();
        // The two counts are added so that the merge may ask through a file dialog or through one
        // of its own; either satisfies the test.
        EXPECT_GT(p.platform.file_dialogs.size() + p.platform.dialogs.size(), files + dialogs) << "the merge asks";
    };
    p.run();
}
