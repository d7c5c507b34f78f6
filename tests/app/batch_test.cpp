// The production subsystems behind the shell: the command line, the definition files and the
// colour file read at start-up, the settings written back only outside batch mode, the work
// loaded, defined and saved by its commands, and the batch steps with their exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "app/shell/core_subsystems.h"
#include "app/run/nc_select.h"
#include "app/run/run_commands.h"
#include "sim/run_pause.h"
#include "core/lang.h"
#include "platform/headless/headless.h"
#include "test_util.h"
#include "tests/app/app_program.h"
#include "tests/app/work_file_util.h"
#include "platform/byteorder.h"
#include "work/dmf.h"
#include "work/work_files.h"

namespace {

// The macro gives the test data folder and the path climbs two levels from it. Both constants end
// in a slash because a bare file name is appended to them directly.
const std::string kSamples = std::string(VELMOR_TEST_DATA) + "/../../samples/";
const std::string kWorkData = std::string(VELMOR_TEST_DATA) + "/work/";

// What a work file holds, as the load command gives it; nx 0 when it does not load.
struct Reloaded {
    // The zero default is the failure mark: a file that does not load gives nx 0, so a test that
    // expects 11 points fails on the number without a separate check.
    int32_t nx = 0, ny = 0;
    double pitch = 0, topZ = 0;
};

// The grid lives only inside this function and just its four numbers are copied out, so the result
// holds no pointer into the grid's buffers. A failed load returns the defaults, whatever the
// loader may have put into the grid by then.
Reloaded reload(const std::string& path)
{
    WorkGrid grid;
    if (!load_work_file(path, grid)) return {};
    return {grid.nx, grid.ny, grid.pitch, grid.topZ};
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Each option of one long command line is followed to the field it must reach. The state is read
// at two moments: the tool slots while the program is up, because its end empties them, and the
// rest from the App, which outlives run().
TEST(CoreStartup, CommandLineDefinitionsAndColourFileReachTheirState)
{
    // A leading $D becomes the test's own folder, so $D/job.nc is the same path as
    // p.dir.file("job.nc"). The colour scheme is given as the bare word dark and the file is
    // written as dark.CTC. The part.dmf named last is deliberately never written, which accounts
    // for the one box expected below.
    Program p({"-T", "atc,3", "-IC", "dark", "-F", "20", "-G3", "$D/job.nc", "-D", "part.dmf"}, kCoarseIni);
    for (const char* name : {"atc.ttl", "bt40.atl", "velmor.mtl"}) write_file(p.dir.file(name), read_file(kSamples + name));
    write_file(p.dir.file("dark.CTC"), read_file(kSamples + "velmor.ctc"));
    write_file(p.dir.file("job.nc"), "G0X0\n");
    size_t slots_during = 0;
    // The hook runs inside run(), after the start-up steps and before the program is taken down.
    // It has to ask for the exit itself, since nothing else in this interactive command line does.
    p.core.after_steps = [&](App& a) {
        slots_during = a.tool_table.tool_slots.size();
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
    const App& a = *p.app;
    EXPECT_EQ(a.nc.nc_path, p.dir.file("job.nc"));
    EXPECT_EQ(a.state.font_height, 20);
    EXPECT_EQ(a.state.ideal_processor, 3);
    EXPECT_EQ(a.def_files.def_file_status[kDefFileToolTable], 1);
    EXPECT_EQ(a.def_files.def_file_status[kDefFileMachine], 1);
    EXPECT_EQ(slots_during, 201u) << "MAX MAGAZINE 200 and slot 0";
    EXPECT_TRUE(a.tool_table.tool_slots.empty()) << "freed at the end";
    EXPECT_EQ(a.tool_table.initial_tool, 3) << "the tool number of -T";
    EXPECT_EQ(a.machine.name, "VMC-640 sample");
    EXPECT_EQ(a.settings.colours.colours[0], colour_rgb(150, 150, 200)) << "the colour file's WORK COLOR stays";

    // Interactive: the missing work is a box captioned with its path; the NC program is found
    // and made current without one; nothing is logged.
    ASSERT_EQ(p.platform.boxes.size(), 1u);
    // The count is asserted before this first index. Were there no box, an EXPECT would carry on
    // and read an element that does not exist; the same order is kept wherever a test looks into
    // boxes.
    EXPECT_EQ(p.platform.boxes[0].text, "被切削材データが存在しません");
    EXPECT_EQ(p.platform.boxes[0].caption, "part.dmf");
    EXPECT_EQ(a.nc.nc_alarm, 0);
    EXPECT_EQ(a.state.work_loaded, 0);
    EXPECT_FALSE(p.exists("velmor.log"));
}

// At a window, what the command line got wrong is a box: a malformed option named by its word,
// the words after it taken as ever; a run level without a program, nothing run.
TEST(CoreStartup, CommandLineFaultsAreBoxesAtAWindow)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* caption;
        const char* text;  // a part of the box's text
    };
    // Each case carries the same valid -D box, so the work must be defined in spite of the fault.
    // In the first two the box comes after the bad word, which shows that parsing goes on; in the
    // third the fault is the run level itself.
    const Case cases[] = {
        {"-P without its list", {"-P0.5", "-D(20,16,5,0,0,0)"}, "コマンドライン", "オプション「-P0.5」"},
        {"a rectangle not closed", {"-(1,2,3", "-D(20,16,5,0,0,0)"}, "コマンドライン", "「-(1,2,3」"},
        {"-X2 without a program", {"-D(20,16,5,0,0,0)", "-X2"}, "Batch",
         "実行するNCプログラムが指定されていません（-X2）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p(c.args, kCoarseIni);
        int32_t nx = 0;
        p.core.after_steps = [&](App& a) {
            // The size is copied while the program is still up. From 0 to 20 mm at pitch 1 there
            // are 20 / 1 + 1 = 21 points, since both edges carry one.
            nx = a.work.nx;
            app_request_exit(a);
        };
        p.run();
        // An ASSERT returns from the whole test function, so a wrong box count in one case also
        // skips the cases after it. The trace tells which case it was.
        ASSERT_EQ(p.platform.boxes.size(), 1u);
        EXPECT_EQ(p.platform.boxes[0].caption, c.caption);
        EXPECT_NE(p.platform.boxes[0].text.find(c.text), std::string::npos) << p.platform.boxes[0].text;
        EXPECT_EQ(nx, 21) << "the box after the fault is the work: 20 mm at pitch 1";
        EXPECT_TRUE(p.core.runs.empty()) << "nothing is run";
    }
}

// With -T the table and a tool number are given together: atc names the table and 2 the slot. The
// check reads current_tool and not the slots, because the slots are emptied when the program ends
// while the current tool keeps its values.
TEST(CoreStartup, TheCurrentToolFollowsTheTableAndTheMachine)
{
    Program p({"-T", "atc,2"}, kCoarseIni);
    for (const char* name : {"atc.ttl", "bt40.atl", "velmor.mtl"}) write_file(p.dir.file(name), read_file(kSamples + name));
    // The command is posted before run(), so it waits in the queue until the program takes its
    // messages. No after_steps hook is used here.
    p.platform.post_command(105);
    p.run();
    const App& a = *p.app;
    EXPECT_FLOAT_EQ(a.current_tool.diameter, 10.0f) << "slot 2 is the flat D10";
    EXPECT_EQ(a.current_tool.kind, kToolFlat);
}

// Outside batch mode the window's normal placement and the held work's box are written back;
// in batch mode the settings file is not touched.
TEST(CoreShutdown, SettingsWriteBack)
{
    struct Case {
        const char* name;
        int32_t batch;
        std::function<void(HeadlessPlatform&)> user;
        std::vector<std::string> want;
    };
    // The normal placement used by every case: corner at 100, 50 and size 700 by 500. Both differ
    // from the 11 and 640 that the minimised case expects to find still in the settings, so a
    // value that was written back can be told from one that was left alone.
    auto move_and_size = [](HeadlessPlatform& h) {
        h.user_move(100, 50);
        h.user_resize(SizeRestored, 700, 500);
    };
    const Case cases[] = {
        {"moved and resized", 0, move_and_size,
         {"X=100\n", "Y=50\n", "WIDE=700\n", "HEIGHT=500\n", "SHOW=1\n", "INITIAL SIZE=(0,0,0,20,10,4)\n"}},
        {"maximised keeps the normal rectangle", 0,
         [&](HeadlessPlatform& h) {
             // The normal move and resize must come first. Maximising to 1280 by 1000 then has a
             // normal rectangle to keep, and WIDE=700 together with SHOW=3 proves that the
             // maximised size was not written in its place.
             move_and_size(h);
             h.user_resize(SizeMaximised, 1280, 1000);
         },
         {"X=100\n", "WIDE=700\n", "SHOW=3\n"}},
        {"minimised writes no placement", 0,
         [&](HeadlessPlatform& h) {
             // The same move is made, yet X=11 and WIDE=640 are expected afterwards, so a window
             // minimised at the end leaves the old placement in the file. The box of the work is
             // still written, so the two parts of the write-back do not depend on each other.
             move_and_size(h);
             h.user_resize(SizeMinimised, 0, 0);
         },
         {"X=11\n", "WIDE=640\n", "INITIAL SIZE=(0,0,0,20,10,4)\n"}},
    };
    for (const Case& c : cases) {
        // The option gives the maximum corner first and the minimum second, while the settings
        // line has them the other way round: -D(20,10,4,0,0,0) is written as INITIAL
        // SIZE=(0,0,0,20,10,4).
        Program p({"-D(20,10,4,0,0,0)"}, kCoarseIni);
        p.core.after_steps = [&](App& a) {
            c.user(p.platform);
            app_request_exit(a);
        };
        EXPECT_EQ(p.run(), 0) << c.name;
        const std::string after = read_file(p.dir.file("velmor.ini"));
        // Each wanted text ends in a newline so that the value is matched to its end: X=100 cannot
        // pass on a line that says X=1000.
        for (const std::string& line : c.want) EXPECT_TRUE(contains(after, line)) << c.name << ": " << line << after;
    }

    // The -O option makes this a batch run, which ends by itself after the save; the hook
    // therefore only moves the window and requests no exit. The whole file is compared before and
    // after, so even a rewritten line with an equal meaning would show.
    Program batch({"-D(20,10,4,0,0,0)", "-O", "$D/out.dmf"}, kCoarseIni);
    const std::string before = read_file(batch.dir.file("velmor.ini"));
    batch.core.after_steps = [&](App&) { move_and_size(batch.platform); };
    EXPECT_EQ(batch.run(), kBatchExitOk);
    EXPECT_EQ(read_file(batch.dir.file("velmor.ini")), before);
}

// Each case is a complete batch run, from the command line to the exit code. Cases that succeed
// load the saved file again to see what was written, and cases that fail look at what became of
// the output path.
TEST(CoreWork, LoadDefineAndSave)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // The set-up runs after the Program has made its folder and before run(), which is the
        // only time input files can be put there. It may be null, as may the check.
        std::function<void(Program&)> setup;
        int want_rc;
        const char* want_log;  // a part of the log; "" for no log at all
        std::function<void(Program&)> check;
    };
    // Point counts follow from size and pitch: 10 mm at pitch 1 gives 11 points, at pitch 0.5 it
    // gives 21. The box refused for memory asks for 100000 / 0.001, about 100 million points along
    // each side. Where the work is not found, out.dmf holds "old" beforehand, so a save attempted
    // after the failed load would be noticed.
    const Case cases[] = {
        {"box from the command line", {"-D(10,8,5,0,0,0)", "-O", "$D/out.dmf"}, nullptr, kBatchExitOk, "",
         [](Program& p) {
             // The saved file is loaded anew and not the App's grid inspected, so the check covers
             // both the definition and the save. The 8 mm side gives 8 / 1 + 1 = 9 points.
             Reloaded g = reload(p.dir.file("out.dmf"));
             EXPECT_EQ(g.nx, 11);
             EXPECT_EQ(g.ny, 9);
             EXPECT_DOUBLE_EQ(g.pitch, 1.0);
             EXPECT_DOUBLE_EQ(g.topZ, 5.0);
             EXPECT_EQ(p.app->nc.state.toolPosition, (std::array<double, 3>{0, 0, 5})) << "BOX-TOP";
             EXPECT_DOUBLE_EQ(p.app->settings.define.move_pitch, 2.0) << "AUTO2 follows the pitch";
         }},
        {"pitch of the command line", {"-D(10,8,5,0,0,0)", "-P(0.5,0.5)", "-O", "$D/out.dmf"}, nullptr, kBatchExitOk, "",
         [](Program& p) { EXPECT_EQ(reload(p.dir.file("out.dmf")).nx, 21); }},
        {"start point of the command line stays", {"-D(10,8,5,0,0,0)", "-S(1,2,3)", "-O", "$D/out.dmf"}, nullptr,
         kBatchExitOk, "",
         [](Program& p) {
             // Without -S the same box put the tool at 0, 0, 5, the value of the first case. Here
             // the given point wins, and its flag is cleared once it has been used.
             EXPECT_EQ(p.app->nc.state.toolPosition, (std::array<double, 3>{1, 2, 3}));
             EXPECT_EQ(p.app->command_line.cl_control_point_given, 0) << "once";
         }},
        {"reversed box is refused", {"-D(0,0,0,10,8,5)", "-O", "$D/out.dmf"}, nullptr, kBatchExitWork,
         "X値の最大最小が逆転しています", [](Program& p) { EXPECT_FALSE(p.exists("out.dmf")); }},
        {"box too big for the memory", {"-D(100000,100000,1,0,0,0)", "-P(0.001,0.001)", "-O", "$D/out.dmf"}, nullptr,
         kBatchExitWork, "Memory over! Try again!", [](Program& p) { EXPECT_EQ(p.app->work.shape, 0); }},
        {"work file loaded and saved under a bare name", {"$D/sub/small.dmf", "-O", "copy.dmf"},
         [](Program& p) { write_file(p.dir.file("sub/small.dmf"), read_file(kWorkData + "small.dmf")); }, kBatchExitOk,
         "",
         [](Program& p) {
             // Loading from sub/ changes the remembered work folder to sub/, as checked at the end
             // of this case. A bare output name must still be resolved against the start folder,
             // or copy.dmf would land beside the file it was loaded from.
             EXPECT_FALSE(p.exists("sub/copy.dmf")) << "the start folder, not the folder of the load";
             Reloaded g = reload(p.dir.file("copy.dmf"));
             EXPECT_EQ(g.nx, 4);
             EXPECT_EQ(g.ny, 3);
             EXPECT_EQ(p.app->state.work_loaded, 1);
             // The loaded file brings its own pitch, and the setting follows it: 0.5 here, against
             // the 1 that the box cases start from.
             EXPECT_DOUBLE_EQ(p.app->settings.define.work_pitch_setting, 0.5);
             EXPECT_EQ(p.app->settings.dmf.dmf_dir, p.dir.file("sub/"));
         }},
        {"missing work file", {"-D", "none.dmf", "-O", "$D/out.dmf"},
         [](Program& p) { write_file(p.dir.file("out.dmf"), "old"); }, kBatchExitInput,
         "none.dmf - 被切削材データが存在しません",
         [](Program& p) { EXPECT_EQ(read_file(p.dir.file("out.dmf")), "old"); }},
        {"broken work file", {"-D", "bad.dmf", "-O", "$D/out.dmf"},
         [](Program& p) { write_file(p.dir.file("bad.dmf"), read_file(kWorkData + "ten_bytes.dmf")); }, kBatchExitInput,
         "bad.dmf: Broken Data?", [](Program& p) { EXPECT_FALSE(p.exists("out.dmf")); }},
        {"STL without a facet is refused", {"-D", "w.stl", "-O", "$D/out.dmf"},
         [](Program& p) { write_file(p.dir.file("w.stl"), "solid x\nendsolid x\n"); }, kBatchExitInput,
         "w.stl: Data Destroyed!", [](Program& p) { EXPECT_FALSE(p.exists("out.dmf")); }},
        {"STL model loaded and saved", {"-D", "w.stl", "-O", "$D/out.dmf"},
         [](Program& p) {
             // One triangle with corners at (0,0), (4,0) and (0,3), flat at Z2. Its extent of 4 by
             // 3 at pitch 1 gives 5 by 4 points, and the height of the facet becomes the top of
             // the work.
             write_file(p.dir.file("w.stl"), "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 2\nvertex 4 0 2\n"
                                             "vertex 0 3 2\nendloop\nendfacet\nendsolid x\n");
         },
         kBatchExitOk, "",
         [](Program& p) {
             Reloaded g = reload(p.dir.file("out.dmf"));
             EXPECT_EQ(g.nx, 5) << "4 wide at the pitch 1 of the settings";
             EXPECT_EQ(g.ny, 4);
             EXPECT_DOUBLE_EQ(g.topZ, 2.0);
         }},
        {"output folder is a file", {"-D(10,8,5,0,0,0)", "-O", "$D/plain/out.dmf"},
         [](Program& p) { write_file(p.dir.file("plain"), "x"); }, kBatchExitSave, "Disk Over? - ",
         [](Program& p) { EXPECT_TRUE(contains(p.log(), about_file("Disk Over?: Write Error", p.dir.file("plain/out.dmf")))); }},
        {"binary STL by the suffix", {"-D(10,8,5,0,0,0)", "-O", "$D/out.stl,b"}, nullptr, kBatchExitOk, "",
         [](Program& p) {
             // The ",b" chooses the binary form and is not a part of the name, so the file is read
             // as out.stl. A binary STL has an 80-byte header, a 4-byte facet count and then 50
             // bytes for each facet.
             const std::string stl = read_file(p.dir.file("out.stl"));
             // The length is asserted first because the count below is read from bytes 80 to 83,
             // which a shorter file would not have.
             ASSERT_GE(stl.size(), 84u);
             uint32_t count = 0;
             // The count is little-endian, so the loop goes from byte 83 down to byte 80 and
             // multiplies by 256 at each step. Bytes 12, 0, 0, 0 give 12 facets, and the file must
             // then be 84 + 50 * 12 = 684 bytes long.
             for (int k = 3; k >= 0; --k) count = count * 256 + uint8_t(stl[80 + size_t(k)]);
             EXPECT_GT(count, 0u);
             EXPECT_EQ(stl.size(), 84u + 50u * count);
         }},
    };
    for (const Case& c : cases) {
        Program p(c.args, kCoarseIni);
        // Calling an empty std::function throws, so the optional set-up is tested first.
        if (c.setup) c.setup(p);
        EXPECT_EQ(p.run(), c.want_rc) << c.name;
        const std::string log = p.log();
        // An empty want_log is a demand and not a blank: the log must then have no text at all.
        // Otherwise it is enough that the given part occurs somewhere in it.
        if (*c.want_log) {
            EXPECT_TRUE(contains(log, c.want_log)) << c.name << ": " << log;
        } else {
            EXPECT_EQ(log, "") << c.name;
        }
        if (c.check) c.check(p);
    }
}

// The figure that memory_now reports. It is put in place of the grid's own query later in the
// test, so the free memory is a fixed number and the text of the box can be predicted on any
// machine.
uint64_t g_memory_now = 0;
uint64_t memory_now() { return g_memory_now; }

// A work that cannot be had in the memory there is now (what the held work would give back
// counted) is refused before anything is freed: the held work stays, and the box says what was
// asked and what there was.
TEST(CoreWork, AWorkTooBigForTheMemoryNowKeepsTheHeldOne)
{
    Program p({"-D(10,8,5,0,0,0)"}, kCoarseIni);
    std::vector<uint8_t> huge;
    {
        // The file is made from a valid one: a 4 by 4 point block is encoded, then its two point
        // counts are overwritten. The result stays small on disk while its header asks for 400
        // million points, so the refusal has to come from the header, before any heights are read.
        // The inner scope drops the helper grid before the program starts.
        WorkGrid grid;
        WorkState state;
        NullDisplayHost display;
        DefineSettings define;
        std::array<double, 3> position{}, origin{};
        ASSERT_EQ(work_define_block(grid, state, display, define, {0, 0, 0}, {3, 3, 1}, 1.0, {position, origin}), 1);
        DmfState dmf;
        ASSERT_EQ(dmf_encode(grid, dmf, 1, 0, huge), kDmfOk);
        le_put_i32(huge.data() + 112, 20000);  // one height for 20000 x 20000 points
        le_put_i32(huge.data() + 116, 20000);
    }
    write_file(p.dir.file("huge.dmf"), std::string(huge.begin(), huge.end()));
    struct Held {
        int32_t nx = 0, ny = 0, shape = 0;
        std::vector<float> heights;
    };
    // The heights are copied into a vector. A pointer kept into a.work would show the later
    // contents, or freed memory, and the comparison at the end would prove nothing.
    auto held = [](const App& a) {
        return Held{a.work.nx, a.work.ny, a.work.shape, std::vector<float>(a.work.heights, a.work.heights + a.work.cellCount)};
    };
    Held before, after_box, after_file;
    uint64_t freed = 0;
    p.core.after_steps = [&](App& a) {
        before = held(a);
        // The held bytes are noted before the commands, because the message counts them as memory
        // that could be had: 100 MiB is 104,857,600 bytes, and the box must report that plus this
        // number.
        freed = work_held_bytes(a.work);
        a.work.config.memoryAvailable = memory_now;
        g_memory_now = uint64_t(100) << 20;
        // A box of 4000 x 4000 points at pitch 1.
        a.command_line.cl_work_given = 1;
        // An empty path makes the command define a block from the settings, and a path makes it
        // load that file; the flag is set again before each command. The block has 16 million
        // points, whose heights alone take 64,000,000 bytes. That is below the limit, so the
        // refusal rests on counting the other arrays of the grid as well.
        a.state.work_file_path.clear();
        a.settings.dmf.block_max = {3999, 3999, 5};
        a.platform.send_command(32784);
        // The command is handled before send_command returns, so the held work can be looked at on
        // the next line. The lambda relies on this for both attempts.
        after_box = held(a);
        a.command_line.cl_work_given = 1;
        a.state.work_file_path = p.dir.file("huge.dmf");
        a.platform.send_command(32784);
        after_file = held(a);
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
    // Without this the comparisons below could pass on a work that was never defined, since an
    // empty grid equals another empty grid.
    ASSERT_EQ(before.nx, 11);
    for (const Held& h : {after_box, after_file}) {
        EXPECT_EQ(h.nx, before.nx);
        EXPECT_EQ(h.ny, before.ny);
        EXPECT_EQ(h.shape, before.shape);
        EXPECT_EQ(h.heights, before.heights);
    }
    ASSERT_EQ(p.platform.boxes.size(), 2u);
    // One text serves both boxes. The first refusal freed nothing and allocated nothing, so the
    // second attempt must report the same free amount.
    const std::string free = std::to_string((uint64_t(100) << 20) + freed) + " bytes)";
    // The box of the defined block names no file; the refused file is named after the caption.
    EXPECT_EQ(p.platform.boxes[0].caption, "Work Size");
    EXPECT_EQ(p.platform.boxes[1].caption, "Work Size - " + p.dir.file("huge.dmf"));
    for (const auto& box : p.platform.boxes) {
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // text begins with the phrase. The number asked for is not checked, as it differs between
        // the two boxes.
        EXPECT_EQ(box.text.rfind("Memory over! Try again! (asked ", 0), 0u) << box.text;
        EXPECT_TRUE(contains(box.text, ", free " + free)) << box.text;
    }
}

// The steps of a batch are checked through the program's hooks: on_nc takes the place of opening
// the NC program and on_run that of the run. Where a case sets neither, the real ones are carried
// out. The recorded run commands then show how far the batch got before it ended.
TEST(CoreBatch, ExitCodesOfTheSteps)
{
    // An opening that does nothing leaves nc_alarm at 0, which the batch takes as a program opened
    // without trouble.
    auto nc_opens = [](App&) {};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int32_t force_batch;
        std::function<void(ScriptedCore&)> script;
        int want_rc;
        const char* want_log;
        std::vector<uint32_t> want_runs;
        bool want_output;
    };
    const Case cases[] = {
        {"define, run, save", {"-D(10,8,5,0,0,0)", "$D/job.nc", "-X6", "-O", "$D/out.dmf"}, 0,
         [&](ScriptedCore& c) {
             c.on_nc = nc_opens;
             // The run's set-up clears the run request, as the real one does.
             c.on_run = [](App& a, uint32_t) {
                 a.command_line.run_request = -1;
                 return RunOutcome{};
             };
         },
         kBatchExitOk, "", {32776}, true},
        {"NC alarm", {"-D(10,8,5,0,0,0)", "$D/job.nc", "-X6", "-O", "$D/out.dmf"}, 0,
         [](ScriptedCore& c) { c.on_nc = [](App& a) { a.nc.nc_alarm = 12; }; }, kBatchExitNcAlarm, "", {}, false},
        {"a run that pauses is stopped", {"-D(10,8,5,0,0,0)", "$D/job.nc", "-X6", "-O", "$D/out.dmf"}, 0,
         [&](ScriptedCore& c) {
             c.on_nc = nc_opens;
             // The first member of the outcome says that the run paused, the second is the command
             // that would resume it. Nobody can resume a batch, so the run is stopped, the log
             // says so, and out.dmf is not written.
             c.on_run = [](App&, uint32_t id) { return RunOutcome{1, id}; };
         },
         kBatchExitRunStopped, "一時停止", {32776}, false},
        {"the program and the run carried out", {"-D(10,8,5,0,0,0)", "$D/job.nc", "-X6", "-O", "$D/out.dmf"}, 0,
         nullptr, kBatchExitOk, "job.nc\n", {32776}, true},
        {"NC program missing when it is opened", {"-D(10,8,5,0,0,0)", "$D/job.nc", "-X6", "-O", "$D/out.dmf"}, 0,
         [](ScriptedCore& c) {
             // The file is removed at the moment of opening and not before the start, so the
             // command line has already accepted it. The hook then calls the real selection, which
             // finds nothing at the path and ends the batch with the input code.
             c.on_nc = [](App& a) {
                 std::filesystem::remove(a.nc.nc_path);
                 a.command_line.nc_given = 1;
                 app_select_nc_program(a, 32771);
             };
         },
         kBatchExitInput, "job.nc - NCデータが存在しません\n", {}, false},
        {"the optimising run, then save", {"-D(10,8,5,0,0,0)", "$D/job.nc", "-X7", "-O", "$D/out.dmf"}, 0,
         [&](ScriptedCore& c) {
             // The run level chooses the command: -X6 leads to 32776 in the cases above, -X7 to
             // 32831 here. Everything around the run is the same for both, including the save
             // after it.
             c.on_nc = nc_opens;
             c.on_run = [](App& a, uint32_t) {
                 a.command_line.run_request = -1;
                 return RunOutcome{};
             };
         },
         kBatchExitOk, "", {32831}, true},
        {"a run without a work", {"$D/job.nc", "-X6"}, 0, [&](ScriptedCore& c) { c.on_nc = nc_opens; }, kBatchExitInput,
         "被切削材がありません", {}, false},
        {"-X6 without an NC program", {"-X6"}, 0, nullptr, kBatchExitNotEnded,
         "Batch: 実行するNCプログラムが指定されていません（-X6）", {}, false},
        {"-X6 without an NC program saves nothing", {"-D(10,8,5,0,0,0)", "-X6", "-O", "$D/out.dmf"}, 0, nullptr,
         kBatchExitNotEnded, "Batch: 実行するNCプログラムが指定されていません（-X6）", {}, false},
        {"batch without a command line", {}, 1, nullptr, kBatchExitNotEnded, "バッチで実行する手順がありません", {}, false},
        {"steps that leave the program open", {"-D(10,8,5,0,0,0)"}, 1, nullptr, kBatchExitNotEnded,
         "終了を指示しませんでした", {}, false},
    };
    for (const Case& c : cases) {
        Program p(c.args, kCoarseIni, c.force_batch);
        write_file(p.dir.file("job.nc"), "G0X0\n");
        if (c.script) c.script(p.core);
        EXPECT_EQ(p.run(), c.want_rc) << c.name;
        const std::string log = p.log();
        // An empty want_log demands an empty log only where the batch succeeded. For the NC alarm
        // case, which fails with an empty want_log, the text of the log is left unchecked.
        if (*c.want_log) {
            EXPECT_TRUE(contains(log, c.want_log)) << c.name << ": " << log;
        } else if (c.want_rc == kBatchExitOk) {
            EXPECT_EQ(log, "") << c.name;
        }
        EXPECT_EQ(p.core.runs, c.want_runs) << c.name;
        EXPECT_EQ(p.exists("out.dmf"), c.want_output) << c.name;
        // Only the paused run is stopped through the subsystem. In the other failing cases the run
        // was either never begun or not needed, and a stop there would be one too many.
        EXPECT_EQ(p.core.stops, c.want_rc == kBatchExitRunStopped ? 1 : 0) << c.name;
        EXPECT_FALSE(p.platform.window_exists()) << c.name;
        EXPECT_TRUE(p.platform.boxes.empty()) << c.name << ": batch mode shows no box";
    }
}

// A run from the window: the stop mode M00 set by its command holds the run with timer 5
// armed and the run's own command as the resume command; Esc of the paused run ends it through
// the end of run, and the gate opens again.
TEST(CoreRun, PausedRunIsHeldAndEndedByEscape)
{
    Program p({"-D(10,8,5,0,0,0)", "$D/job.nc"}, kCoarseIni);
    write_file(p.dir.file("atc.ttl"), "MAGAZINE 1\nFLAT 2, 10 \"F2\"\nLENGTH 20\n");
    write_file(p.dir.file("job.nc"), "T1 M06\nG00 X5. Y4. Z8.\nG01 Z3. F100.\nM00\nG01 X8.\nM30\n");
    auto height = [](const App& a, double x, double y) {
        // Heights are stored row by row, and adding 0.5 rounds to the nearest point. At pitch 1
        // with 11 points in a row, (5,4) is 4 * 11 + 5 = 49. This holds because the box begins at
        // 0, 0; there is no range check, so the point must lie on the work.
        const WorkGrid& g = a.work;
        return g.heights[size_t(y / g.pitch + 0.5) * size_t(g.nx) + size_t(x / g.pitch + 0.5)];
    };
    // The state is copied at two moments and judged after run() has returned, since the end of the
    // program changes the gate and the run further.
    struct Seen {
        RunPhase phase = RunPhase::Idle;
        uint32_t resume = 0;
        int32_t kind = 0, timer = 0, tool = 0;
        float plunge = 0, end = 0;
    } paused, ended;
    auto seen = [&](const App& a) {
        return Seen{a.state.gate.phase, a.state.gate.resume_command, a.run.sim.run.kind, a.run.pause.resume_timer,
                    a.run.step.tool_number, height(a, 5, 4), height(a, 8, 4)};
    };
    p.core.after_steps = [&](App& a) {
        // The stop mode has to be set before the run is started. With it on, the M00 block holds
        // the run between the plunge at X5 and the move to X8.
        a.platform.send_command(kCmdRunModeBase + kRunModeM00);
        a.platform.send_command(kCmdCutResult);
        paused = seen(a);
        app_stop_paused_run(a);
        ended = seen(a);
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(p.core.runs, (std::vector<uint32_t>{kCmdCutResult}));
    EXPECT_EQ(paused.phase, RunPhase::Paused);
    EXPECT_EQ(paused.resume, kCmdCutResult);
    EXPECT_EQ(paused.kind, kRunCutResult);
    EXPECT_NE(paused.timer, 0) << "timer 5 is armed";
    EXPECT_EQ(paused.tool, 1) << "the T1 M06 block changed the tool";
    EXPECT_FLOAT_EQ(paused.plunge, 3.0f);
    // The tool is 2 mm wide, so the plunge at X5 reaches from X4 to X6 only. The point at X8 keeps
    // the top of 5 until the move after M00 is made, which makes it the witness for whether the
    // program went on.
    EXPECT_FLOAT_EQ(paused.end, 5.0f) << "the move after M00 waits";
    EXPECT_EQ(ended.phase, RunPhase::Idle);
    EXPECT_EQ(ended.kind, kRunNone);
    EXPECT_EQ(ended.timer, 0);
    EXPECT_FLOAT_EQ(ended.plunge, 3.0f);
    EXPECT_FLOAT_EQ(ended.end, 5.0f);
    EXPECT_EQ(p.core.stops, 1);
    EXPECT_TRUE(p.platform.boxes.empty()) << "an interrupted run shows no message";
}

// A paused run from the window resumes where it was held: by its own command after M00, and by
// a timer-5 tick of the virtual clock once its wait file is deleted. Either way it finishes with
// the work of a run that never paused.
TEST(CoreRun, PausedRunResumesByItsCommandAndByItsWaitFile)
{
    struct Case {
        const char* name;
        const char* stop_line;
        bool wait_file;
    };
    const Case cases[] = {{"M00, then the run's own command", "M00", false},
                          {"a wait M code, then its file deleted", "M100", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p({"-D(10,8,5,0,0,0)", "$D/job.nc"}, kCoarseIni);
        write_file(p.dir.file("atc.ttl"), "MAGAZINE 1\nFLAT 2, 10 \"F2\"\nLENGTH 20\n");
        // The two programs differ in one block only, the one that stops. The same cut lies before
        // and after it, so the same final height is expected for both ways of resuming.
        write_file(p.dir.file("job.nc"), std::string("T1 M06\nG00 X5. Y4. Z8.\nG01 Z3. F100.\n") + c.stop_line +
                                             "\nG01 X8.\nM30\n");
        const std::string wait = p.dir.file("WAITA");
        struct Seen {
            RunPhase phase = RunPhase::Idle;
            int32_t kind = 0;
            float end = 0;
            bool wait_exists = false;
        } paused, after_tick, ended;
        auto seen = [&](const App& a) {
            const WorkGrid& g = a.work;
            const float end = g.heights[size_t(4 / g.pitch + 0.5) * size_t(g.nx) + size_t(8 / g.pitch + 0.5)];
            return Seen{a.state.gate.phase, a.run.sim.run.kind, end, std::filesystem::exists(wait)};
        };
        p.core.after_steps = [&](App& a) {
            if (c.wait_file) {
                // The table of wait codes gets one entry, M100 with the bare name WAITA, which is
                // taken in the start folder. No stop mode is set in this branch, because the wait
                // code pauses the run by itself.
                a.controller.waitCount = 1;
                a.controller.waitCodes[0] = 100;
                a.controller.waitFiles[0] = "WAITA";
            } else {
                a.platform.send_command(kCmdRunModeBase + kRunModeM00);
            }
            a.platform.send_command(kCmdCutResult);
            paused = seen(a);
            if (c.wait_file) {
                // Ticks while the file is there change nothing.
                p.platform.advance(300);
                after_tick = seen(a);
                // The file must be gone before the clock moves on, since it is a later tick that
                // notices it. The queue is then emptied, so the resumed run has finished by the
                // time the last state is taken.
                std::filesystem::remove(wait);
                p.platform.advance(kResumeWaitMs);
                p.platform.run_until_idle();
            } else {
                a.platform.send_command(kCmdCutResult);
            }
            ended = seen(a);
            app_request_exit(a);
        };
        EXPECT_EQ(p.run(), 0);
        EXPECT_EQ(paused.phase, RunPhase::Paused);
        EXPECT_FLOAT_EQ(paused.end, 5.0f) << "the move after the stop waits";
        EXPECT_EQ(paused.wait_exists, c.wait_file) << "a wait code creates its wait file";
        if (c.wait_file) {
            EXPECT_EQ(after_tick.phase, RunPhase::Paused);
            EXPECT_FLOAT_EQ(after_tick.end, 5.0f);
        }
        EXPECT_EQ(ended.phase, RunPhase::Idle);
        EXPECT_EQ(ended.kind, kRunNone);
        EXPECT_FLOAT_EQ(ended.end, 3.0f) << "the resumed run cut the rest of the program";
        // Resuming counts as running the same command again, whether the user sends it or the tick
        // does. Two equal entries therefore mean one start and one resume.
        EXPECT_EQ(p.core.runs, (std::vector<uint32_t>{kCmdCutResult, kCmdCutResult}));
        EXPECT_EQ(p.core.stops, 0);
    }
}

// A wait file is made new in the start folder: a link planted in its place is not followed,
// the run is told the file cannot be made and pauses as for the stop key.
TEST(CoreRun, AWaitFileIsNeverMadeThroughALink)
{
    Program p({"-D(10,8,5,0,0,0)", "$D/job.nc"}, kCoarseIni);
    write_file(p.dir.file("atc.ttl"), "MAGAZINE 1\nFLAT 2, 10 \"F2\"\nLENGTH 20\n");
    write_file(p.dir.file("job.nc"), "T1 M06\nG00 X5. Y4. Z8.\nG01 Z3. F100.\nM100\nG01 X8.\nM30\n");
    TempDir elsewhere;
    const std::string target = elsewhere.file("b.txt");
    write_file(target, "not a wait file");
    // The write time is kept along with the contents: a target that was opened and written with
    // the very same text would pass the comparison of the contents but not this one.
    const auto time = std::filesystem::last_write_time(target);
    std::filesystem::create_symlink(target, p.dir.file("WAITA"));
    RunPhase phase = RunPhase::Idle;
    // Starting at -1 keeps the expected 0 from being met by a hook that never ran.
    int32_t waiting = -1;
    p.core.after_steps = [&](App& a) {
        a.controller.waitCount = 1;
        a.controller.waitCodes[0] = 100;
        a.controller.waitFiles[0] = "WAITA";
        a.platform.send_command(kCmdCutResult);
        phase = a.state.gate.phase;
        waiting = a.run.pause.waiting;
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(phase, RunPhase::Paused) << "paused as for the stop key";
    EXPECT_EQ(waiting, 0) << "no file of its own to wait for";
    ASSERT_EQ(p.platform.boxes.size(), 1u);
    EXPECT_EQ(p.platform.boxes[0].caption, p.dir.file("WAITA"));
    EXPECT_EQ(read_file(target), "not a wait file");
    EXPECT_TRUE(std::filesystem::last_write_time(target) == time);
    EXPECT_TRUE(std::filesystem::is_symlink(p.dir.file("WAITA")));
}

// A run starts from a clean stop state: an NC alarm before the first stamp of a second run is
// reported as that alarm. The flags of the first run's last stamp (it ended cutting) must not
// reach the spindle check, whose row comes before the NC alarm in the stop-code table.
TEST(CoreRun, SecondRunDoesNotInheritTheStopOfTheFirst)
{
    std::string ini = kCoarseIni;
    // The 9 is the length of the section header with its newline, which the new text repeats
    // before adding its key. If the settings had no such section, find would give npos and replace
    // would throw, so the test cannot go on without the key.
    ini.replace(ini.find("[Define]\n"), 9, "[Define]\nSPINDLE CHECK=YES\n");
    Program p({"-D(10,8,5,0,0,0)", "$D/cut.nc"}, ini);
    write_file(p.dir.file("atc.ttl"), "MAGAZINE 1\nFLAT 2, 10 \"F2\"\nLENGTH 20\n");
    // The last move is a cut at Z3 with the spindle turning. The second program begins with M05,
    // so a cutting flag left over from here would look like cutting with the spindle stopped and
    // would be reported in place of the NC alarm.
    write_file(p.dir.file("cut.nc"), "T1 M06\nS1000 M03\nG00 X5. Y4. Z8.\nG01 Z3. F100.\nX8.\nM30\n");
    write_file(p.dir.file("alarm.nc"), "M05\nM98 P9999\nM30\n");
    int32_t first = -1, second = -1, alarm = 0;
    p.core.after_steps = [&](App& a) {
        a.platform.send_command(kCmdCutResult);
        first = a.run.last_stop_code;
        // Changing the program takes three steps in this order: the new path, the flag that says a
        // program was given, then the selection that acts on both.
        a.nc.nc_path = p.dir.file("alarm.nc");
        a.command_line.nc_given = 1;
        app_select_nc_program(a, 32771);
        a.platform.send_command(kCmdCutResult);
        second = a.run.last_stop_code;
        alarm = a.nc.nc_alarm;
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(first, 0) << "the first run ends normally, cutting at its last step";
    ASSERT_GT(alarm, 0) << "the missing subprogram is an NC alarm";
    // Stop codes from 100 upwards carry the NC alarm: alarm 12 would be reported as 112. The alarm
    // number itself is read from the run and not fixed in the test.
    EXPECT_EQ(second, 100 + alarm);
}

// A work without the undo copy and a tool table with a scribing tool: the run keeps a copy of
// the surface to scribe against. When the memory for it cannot be had, the run ends at once with
// the memory message and the batch with exit code 7; nothing is saved.
TEST(CoreRun, ScribingToolWithoutTheMemoryForItsSurface)
{
    struct Case {
        const char* name;
        bool memory;
        int want_rc;
        bool want_log, want_output;
    };
    const Case cases[] = {
        {"the copy is had", true, kBatchExitOk, false, true},
        {"no memory for the copy", false, kBatchExitWork, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ini = kCoarseIni;
        ini.replace(ini.find("[DMFdata]\n"), 10, "[DMFdata]\nDATA_LEVEL=3\n");
        Program p({"-D(10,8,5,0,0,0)", "$D/job.nc", "-X6", "-O", "$D/out.dmf"}, ini);
        write_file(p.dir.file("atc.ttl"), "MAGAZINE 1\nFLAT 2, 10\nLENGTH 20\nMAGAZINE 2\nKEGAKI 0.5, 0.2\nLENGTH 20\n");
        write_file(p.dir.file("job.nc"), "T2 M06\nG00 X2. Y4. Z8.\nG01 Z4. F100.\nX8.\nX2.\nM30\n");
        bool copied = false;
        p.core.on_run = [&](App& a, uint32_t id) {
            // The limit is set here because the work must already exist when it takes effect. It
            // leaves 64 bytes above what the work uses, while a copy of the 11 by 9 heights at 4
            // bytes each needs 396.
            if (!c.memory) a.work.config.memoryLimit = work_memory_bytes(a.work) + 64;
            // The qualified name calls the base class directly. A plain call would go to the
            // scripted version, which runs this hook again.
            const RunOutcome out = p.core.CoreSubsystems::run_normal(a, id);
            copied = a.run.kernel.scribe.copy != nullptr;
            return out;
        };
        EXPECT_EQ(p.run(), c.want_rc) << p.log();
        EXPECT_EQ(contains(p.log(), "Memory over! Try again!"), c.want_log) << p.log();
        EXPECT_EQ(p.exists("out.dmf"), c.want_output);
        EXPECT_FALSE(copied) << "the copy is freed at the end of the run";
        if (!c.want_output) continue;
        WorkGrid grid;
        ASSERT_TRUE(load_work_file(p.dir.file("out.dmf"), grid));
        // The path goes to X8 and back to X2, so this point is passed twice. Measured against the
        // surface as it was before the run, both passes give 5 - 0.2 = 4.8; measured against the
        // current surface, the second would go down to 4.6.
        EXPECT_FLOAT_EQ(grid.heights[4 * grid.nx + 5], 4.8f) << "scribed 0.2 below the surface before the run";
    }
}

// A paused run ends through the end of run whichever way the user ends it: the Esc key, or
// closing the window. Its required-values file is written and closed; nothing stays paused.
TEST(CoreRun, PausedRunEndsByEscapeKeyAndByClosingTheWindow)
{
    enum How { EscapeKey, CloseWindow };
    for (How how : {EscapeKey, CloseWindow}) {
        SCOPED_TRACE(how == EscapeKey ? "the Esc key" : "closing the window");
        std::string ini = kCoarseIni;
        ini.replace(ini.find("[Define]\n"), 9, "[Define]\nHEIGHT CHECK=OUTPUT\n");
        Program p({"-D(10,8,5,0,0,0)", "$D/job.nc"}, ini);
        write_file(p.dir.file("atc.ttl"), "MAGAZINE 1\nFLAT 2, 10 \"F2\"\nLENGTH 20\n");
        write_file(p.dir.file("job.nc"), "T1 M06\nG00 X5. Y4. Z8.\nG01 Z3. F100.\nM00\nG01 X8.\nM30\n");
        // Each variable starts at the opposite of what is expected, so a hook that is not reached
        // cannot pass for one that saw the right state.
        RunPhase paused = RunPhase::Idle, after = RunPhase::Paused;
        bool file_open = false, file_open_after = true;
        std::string required;
        p.core.after_steps = [&](App& a) {
            a.platform.send_command(kCmdRunModeBase + kRunModeM00);
            a.platform.send_command(kCmdCutResult);
            paused = a.state.gate.phase;
            file_open = a.run.required_file.required_file != nullptr;
            required = a.run.required_file.required_path;
            if (how == EscapeKey) {
                Msg key;
                key.kind = MsgKind::KeyDown;
                key.id = 0x1B;
                p.platform.user_input(key);
                // The state is taken before the exit is requested. Since closing ends a paused run
                // as well, a check made afterwards could not tell that the key had done it.
                after = a.state.gate.phase;
                file_open_after = a.run.required_file.required_file != nullptr;
                app_request_exit(a);
            } else {
                app_request_exit(a);
                // The paused run is ended inside the exit request itself, so the gate is already
                // idle and the file closed when the call returns.
                after = a.state.gate.phase;
                file_open_after = a.run.required_file.required_file != nullptr;
            }
        };
        EXPECT_EQ(p.run(), 0);
        EXPECT_EQ(paused, RunPhase::Paused);
        EXPECT_TRUE(file_open) << "HEIGHT CHECK=OUTPUT keeps a required-values file open during the run";
        EXPECT_EQ(after, RunPhase::Idle);
        EXPECT_FALSE(file_open_after);
        EXPECT_EQ(p.core.stops, 1);
        EXPECT_EQ(required, p.dir.file("有効刃長.txt")) << "an empty output folder is the start folder";
        // The file is read after the program has ended, so what was written during the run has
        // reached the disk although the run was broken off.
        EXPECT_NE(read_file(required).find("T01"), std::string::npos) << read_file(required);
    }
}

// The real cut pecks its G83 holes: an OSP K word of the cycle sets the re-approach of the
// pecks for the run. With the controller's re-approach of -1 the pecks rapid 1 mm into the
// bottom of the last peck, with K1. they stop 1 mm above it.
TEST(CoreRun, OspKWordSetsThePecksOfTheRealCut)
{
    struct Case {
        const char* name;
        const char* k;
        int32_t want_stop;  // 1: the G00 interference
    };
    const Case cases[] = {{"K1. of the program", " K1.", 0}, {"the controller's -1", "", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p({"-D(100,80,30,0,0,0)", "$D/osp.ctl", "$D/job.nc"}, kCoarseIni);
        write_file(p.dir.file("atc.ttl"), "MAGAZINE 2\nFLAT 10, 25 \"F10\"\nLENGTH 60\n");
        write_file(p.dir.file("osp.ctl"), "PRODUCT=OSP\nUNIT=0.001\nDECIMAL POINT=YES\nRETURN LEVEL=G98\nG83_D=-1.0\n");
        // The hole goes from R32 to Z20 in pecks of 3, with the top of the work at 30. A first
        // peck down to 29 shows the difference: a re-approach of -1 sends the rapid to 28, into
        // solid material, while K1. halts it at 30, above the bottom already cut.
        write_file(p.dir.file("job.nc"), std::string("T2 M06\nG00 Z40.\nX50. Y40.\nG83 X50. Y40. Z20. R32. Q3.") + c.k +
                                             " F100.\nG80\nG00 Z40.\nM30\n");
        int32_t stop = -1;
        float bottom = 0;
        p.core.after_steps = [&](App& a) {
            a.platform.send_command(kCmdRealCut);
            stop = a.run.last_stop_code;
            const WorkGrid& g = a.work;
            // The point at the centre of the hole: 40 rows of 101 points and 50 more, which is
            // index 4090 at pitch 1.
            bottom = g.heights[size_t(40 / g.pitch + 0.5) * size_t(g.nx) + size_t(50 / g.pitch + 0.5)];
            app_request_exit(a);
        };
        EXPECT_EQ(p.run(), 0);
        EXPECT_EQ(p.core.runs, (std::vector<uint32_t>{kCmdRealCut}));
        EXPECT_EQ(stop, c.want_stop);
        if (c.want_stop == 0) {
            EXPECT_FLOAT_EQ(bottom, 20.0f) << "the hole is drilled to its bottom";
        }
        else EXPECT_GT(bottom, 20.0f) << "the run stopped in the hole";
    }
}

// What the interpreter's reset at the start of every run clears on the run side of the program:
// a watched-point hit left by an earlier run, tool slot 0, and the origin an interrupted run
// returns to, which is the start origin of this run's reset, not whatever an earlier run left.
TEST(CoreRun, TheInterpreterResetClearsTheRunSide)
{
    // This program has no M00 and no wait code. If a run of it pauses, the reason must be
    // something left behind by the run before it.
    const char* const cut = "T1 M06\nG00 X5. Y4. Z8.\nG01 Z3. F100.\nX8.\nM30\n";
    struct Case {
        const char* name;
        std::function<void(App&)> before;  // after the first run, before the second
        const char* second;                // the program of the second run
        std::function<void(const App&)> check;
    };
    const Case cases[] = {
        {"a watched point hit by an earlier run does not pause the next",
         [](App& a) { a.run.sim.run.watchHit = 1; }, cut,
         [](const App& a) {
             EXPECT_EQ(a.state.gate.phase, RunPhase::Idle);
             EXPECT_EQ(a.run.last_stop_code, 0);
             EXPECT_EQ(a.run.sim.run.watchHit, 0);
         }},
        {"tool slot 0 is made empty",
         [](App& a) {
             // The five arrays of slot 0 are filled with values that differ from the empty ones,
             // so each check afterwards shows that the reset itself wrote that field.
             a.tool_table.tool_slots[0].kind = kToolBall;
             a.tool_table.tool_pen[0] = 3;
             a.tool_table.tool_shift[0] = 7;
             a.tool_table.tool_arbors[0].defined = 1;
             a.tool_table.tool_length_defs[0].type = kLength1;
         },
         cut,
         [](const App& a) {
             const ToolTableState& t = a.tool_table;
             EXPECT_EQ(t.tool_slots[0].kind, -1);
             EXPECT_EQ(t.tool_pen[0], -1);
             EXPECT_EQ(t.tool_shift[0], kNoToolLength);
             EXPECT_EQ(t.tool_arbors[0].defined, 0);
             EXPECT_EQ(t.tool_length_defs[0].type, kLengthNone);
         }},
        {"an interrupted run returns to the origin of its own start", nullptr, "M05\nM98 P9999\nM30\n",
         [](const App& a) {
             EXPECT_GT(a.nc.nc_alarm, 0) << "the missing subprogram ends the run";
             const NcVec g54{0, 0, 0};
             EXPECT_EQ(a.nc.state.origin, g54) << "G54, where every run starts, not the G55 of the first run";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The controller file moves G55 away from zero. The first program ends in G55, which
        // leaves an origin of 10, 20, 0 that can be told from the G54 origin of 0, 0, 0.
        Program p({"-D(10,8,5,0,0,0)", "$D/g55.ctl", "$D/first.nc"}, kCoarseIni);
        write_file(p.dir.file("atc.ttl"), "MAGAZINE 1\nFLAT 2, 10 \"F2\"\nLENGTH 20\n");
        write_file(p.dir.file("g55.ctl"), "MEMORY G55= (10.000000,20.000000,0.000000)\n");
        // The first run ends normally in G55, above the work.
        write_file(p.dir.file("first.nc"), "G55 G00 X1. Y1. Z8.\nM30\n");
        write_file(p.dir.file("second.nc"), c.second);
        p.core.after_steps = [&](App& a) {
            a.platform.send_command(kCmdCutResult);
            const NcVec g55{10, 20, 0};
            EXPECT_EQ(a.nc.state.origin, g55) << "the first run keeps its end";
            // This is the only moment for the change: after the first run has left its state and
            // before the reset of the second. The null entry of the last case means that the
            // leftover of the first run is enough.
            if (c.before) c.before(a);
            a.nc.nc_path = p.dir.file("second.nc");
            a.command_line.nc_given = 1;
            app_select_nc_program(a, 32771);
            a.platform.send_command(kCmdCutResult);
            c.check(a);
            // A run is expected to be over here. Should a check have failed because the run did
            // pause, it is ended before the exit is requested.
            if (a.state.gate.phase == RunPhase::Paused) app_stop_paused_run(a);
            app_request_exit(a);
        };
        EXPECT_EQ(p.run(), 0);
    }
}

// The decision is made from the arguments alone, before any App exists. An output file or a run at
// -X6 or -X7 asks for batch mode, while -D alone or a run at -X4 keeps the window. The first
// argument "1" forces batch mode whatever the command line says, even an empty one.
TEST(CoreBatch, LauncherDecidesBatchModeFromTheCommandLine)
{
    TempDir dir;
    write_file(dir.file("job.nc"), "G0X0\n");
    struct Case {
        std::vector<std::string> args;
        int32_t want;
    };
    const Case cases[] = {
        {{}, 0},
        {{"-X6"}, 1},
        {{"-D(1,1,1,0,0,0)", "-O", "x.dmf"}, 1},
        {{"-D(1,1,1,0,0,0)"}, 0},
        {{dir.file("job.nc"), "-X4"}, 0},
        {{dir.file("job.nc"), "-X7"}, 1},
        {{"-XOH2", "0.5"}, 1},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const std::string& a : c.args) text += a + " ";
        EXPECT_EQ(app_batch_requested(nullptr, c.args), c.want) << text;
        EXPECT_EQ(app_batch_requested("1", c.args), 1) << text;
    }
}

}  // namespace

// Cutter compensation's interferences in a run: with LIST a connecting jump of 0.02 writes
// alarm.txt into the start-up folder whatever the current folder is; STOP alone writes nothing
// and pauses the run before its next block; a folder in the report's place is told once, and
// the run goes on to its end; while the data check takes the program apart nothing is written.
TEST(CoreRun, CompensationInterferencesAndAlarmTxt)
{
    // The offset radius is 2 and the short move climbs 0.00005 over 0.005, a slope of 0.01. The
    // offset point at its start is therefore shifted by 2 * 0.01 = 0.02 in X, from 10 to 9.98, and
    // this is the connecting jump that counts as an interference.
    const std::string contour = "G41 D1 X0 Y0\nX10.\nX10.005 Y0.00005\nG40 X20. Y0\n";
    const std::string once = "T1 M06\nG00 X-10. Y0 Z15.\nG01 F100.\n" + contour + "M30\n";
    // The contour is run twice within one program. Only so can the case with the folder show that
    // the second interference raises no second box.
    const std::string twice = "T1 M06\nG00 X-10. Y0 Z15.\nG01 F100.\n" + contour + "G00 X-10. Y0\nG01\n" + contour + "M30\n";
    struct Case {
        const char* name;
        const char* check;
        // This is a reference, so the program text must outlive the table. Both strings are locals
        // of the test declared before it, which ensures that.
        const std::string& program;
        bool folder, checking, written, paused;
        size_t boxes;
    };
    const Case cases[] = {
        {"LIST", "LIST", once, false, false, true, false, 0},
        {"STOP alone", "STOP", once, false, false, false, true, 0},
        {"LIST with a folder named alarm.txt", "LIST", twice, true, false, false, false, 1},
        {"LIST during the data check", "LIST", once, false, true, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p({"-D(40,10,10,-15,-10,0)", "$D/comp.ctl", "$D/job.nc"}, kCoarseIni);
        write_file(p.dir.file("atc.ttl"), "MAGAZINE 1\nFLAT 4, 10 \"F4\"\nLENGTH 20\n");
        write_file(p.dir.file("comp.ctl"), std::string("DECIMAL POINT=NORMAL\nCHECK RADIUS OFFSET=") + c.check +
                                               "\nMEMORY D01= 2.000000,0.000000\n");
        write_file(p.dir.file("job.nc"), c.program);
        if (c.folder) std::filesystem::create_directory(p.dir.file("alarm.txt"));
        TempDir elsewhere;
        const std::string was = std::filesystem::current_path().string();
        RunPhase phase = RunPhase::Idle, after = RunPhase::Paused;
        NcVec heldAt{};
        int32_t stopCode = -1;
        p.core.after_steps = [&](App& a) {
            // The current folder belongs to the whole process. It is changed only around the runs
            // and put back before the exit, so that later tests do not start in a temporary folder
            // that is gone.
            std::filesystem::current_path(elsewhere.path);
            a.nc.nc_checking = c.checking ? 1 : 0;
            a.platform.send_command(kCmdCutResult);
            phase = a.state.gate.phase;
            heldAt = a.nc.state.toolPosition;
            // The case that pauses is resumed by its own command, so all four cases can be held to
            // the same ending: an idle gate and stop code 0.
            if (phase == RunPhase::Paused) a.platform.send_command(kCmdCutResult);
            after = a.state.gate.phase;
            stopCode = a.run.last_stop_code;
            std::filesystem::current_path(was);
            app_request_exit(a);
        };
        EXPECT_EQ(p.run(), 0);
        EXPECT_EQ(phase == RunPhase::Paused, c.paused);
        if (c.paused) {
            // The jump belongs to the block read with it: the run pauses after it.
            for (size_t a = 0; a < 3; ++a) EXPECT_NEAR(heldAt[a], (NcVec{9.98, 2, 15})[a], 2e-4) << "after the jump";
        }
        EXPECT_EQ(after, RunPhase::Idle);
        EXPECT_EQ(stopCode, 0) << "the run ends normally";
        EXPECT_FALSE(std::filesystem::exists(elsewhere.file("alarm.txt")));
        if (c.written) {
            EXPECT_EQ(read_file(p.dir.file("alarm.txt")), read_file(std::string(VELMOR_TEST_DATA) + "/reports/alarm.txt"));
        } else if (!c.folder) {
            EXPECT_FALSE(std::filesystem::exists(p.dir.file("alarm.txt")));
        }
        EXPECT_EQ(p.platform.boxes.size(), c.boxes);
        if (c.folder) {
            ASSERT_FALSE(p.platform.boxes.empty());
            EXPECT_TRUE(std::filesystem::is_directory(p.dir.file("alarm.txt"))) << "the folder is left as it is";
        }
    }
}

// CHECK RADIUS OFFSET PENKI marks the points that the moves of an interference cut; without it
// the same run marks none.
TEST(CoreRun, CompensationInterferencesMarkTheWorkUnderPenki)
{
    // The two settings are run on the same program. Here the tool goes down to Z8 in a work 10
    // high, so that the moves of the interference remove material and there are points to mark.
    for (const char* check : {"PENKI", "LIST"}) {
        SCOPED_TRACE(check);
        Program p({"-D(40,10,10,-15,-10,0)", "$D/comp.ctl", "$D/job.nc"}, kCoarseIni);
        write_file(p.dir.file("atc.ttl"), "MAGAZINE 1\nFLAT 4, 10 \"F4\"\nLENGTH 20\n");
        write_file(p.dir.file("comp.ctl"), std::string("DECIMAL POINT=NORMAL\nCHECK RADIUS OFFSET=") + check +
                                               "\nMEMORY D01= 2.000000,0.000000\n");
        write_file(p.dir.file("job.nc"), "T1 M06\nG00 X-10. Y0 Z15.\nG01 Z8. F100.\nG41 D1 X0 Y0\nX10.\n"
                                         "X10.005 Y0.00005\nG40 X20. Y0\nM30\n");
        size_t marked = 0, cut = 0;
        p.core.after_steps = [&](App& a) {
            a.platform.send_command(kCmdCutResult);
            for (int64_t i = 0; i < a.work.cellCount; ++i) {
                // Each comparison counts as 1 or 0, so both sums are numbers of points. The cut
                // points are counted as well, because zero marks under LIST would mean nothing if
                // the tool had missed the work.
                marked += (a.work.paint[i] & PaintBits::mark) != 0;
                cut += a.work.heights[i] < 10.0f;
            }
            app_request_exit(a);
        };
        EXPECT_EQ(p.run(), 0);
        EXPECT_GT(cut, 0u);
        if (std::string(check) == "PENKI") {
            EXPECT_GT(marked, 0u);
        } else {
            EXPECT_EQ(marked, 0u);
        }
    }
}

// A cut with the pool as the program sets it up (its sharing threshold and the tuning of its
// worker count on): the work is the same, bit for bit, for every worker count, and the runs
// with workers shared their stamps.
TEST(CoreRun, TheWorkIsTheSameForEveryWorkerCount)
{
    const std::string program =
        "%\nT1 M06\nS8000 M03\nG00 Z30.\nX-3. Y3.\nZ20.\nG01 Z6.5 F300.\nX23. F1500.\nY7. Z6.\nX-3. Z5.5\n"
        "G17 G02 X17. Y7. I10. J0.\nG01 X3. Y13. Z5.\nG00 Z20.\nX10. Y8.\nG01 Z4.\nZ20.\nM30\n%\n";
    // The arrays are copied out while the program is up, since each worker count gets a Program of
    // its own and its grid does not outlive it.
    struct Outcome {
        std::vector<float> heights;
        std::vector<uint8_t> paint;
        std::vector<int32_t> lines;
        uint32_t sharedStamps = 0;
    };
    auto cut = [&](int32_t threadnc) {
        std::string ini = kCoarseIni;
        ini.replace(ini.find("[Define]\n"), 9, "[Define]\nthreadnc=" + std::to_string(threadnc) + "\n");
        // The fine pitch gives 201 by 161 points, 32361 in all. With so many points under the tool
        // a stamp is large enough to be shared among workers.
        Program p({"-D(20,16,10,0,0,0)", "-P(0.1,0.1)", "$D/job.nc"}, ini);
        write_file(p.dir.file("atc.ttl"), "MAGAZINE 1\nBALL 10, 30 \"B10\"\nLENGTH 60\n");
        write_file(p.dir.file("job.nc"), program);
        Outcome o;
        p.core.after_steps = [&](App& a) {
            // The counter of the pool is taken before and after, and the difference is the number
            // of stamps this run shared. Anything counted earlier drops out.
            const uint32_t before = a.run.kernel.pool.epoch;
            a.platform.send_command(kCmdCutResult);
            EXPECT_EQ(a.run.last_stop_code, 0) << "threadnc " << threadnc;
            EXPECT_EQ(a.settings.define.cut_thread_count, threadnc);
            const WorkGrid& g = a.work;
            o.heights.assign(g.heights, g.heights + g.cellCount);
            o.paint.assign(g.paint, g.paint + g.cellCount);
            // The grid may have no array of line numbers. The vector then stays empty for every
            // worker count and the comparison still holds.
            if (g.lines.data()) o.lines.assign(g.lines.data(), g.lines.data() + g.cellCount);
            o.sharedStamps = a.run.kernel.pool.epoch - before;
            app_request_exit(a);
        };
        EXPECT_EQ(p.run(), 0);
        return o;
    };
    // A count of 0 is the run without workers, and every other result is measured against it. The
    // assertion after it matters too, because min_element of an empty vector gives an end iterator
    // that must not be read.
    const Outcome reference = cut(0);
    ASSERT_FALSE(reference.heights.empty());
    EXPECT_LT(*std::min_element(reference.heights.begin(), reference.heights.end()), 6.0f) << "the program cut";
    for (int32_t n : {1, 2, 4, 8, 16}) {
        const Outcome got = cut(n);
        EXPECT_TRUE(got.heights == reference.heights) << "threadnc " << n;
        EXPECT_TRUE(got.paint == reference.paint) << "threadnc " << n;
        EXPECT_TRUE(got.lines == reference.lines) << "threadnc " << n;
        // The tuner measures 32 shared stamps before it may ask for fewer workers.
        if (n >= 2) {
            EXPECT_GE(got.sharedStamps, 32u) << "threadnc " << n;
        }
    }
}

// On a machine whose cores other programs take, the run's shared stamps ask one worker whatever
// threadnc says, and the work is the same as without workers.
int32_t busy_machine(FreeCores&) { return 1000; }

// The setting asks for 8 workers, but the replaced query reports a machine that is fully taken.
// The test needs three things together: the same heights, stamps that were really shared, and the
// smallest split. Heights alone would also agree if the pool had not been used.
TEST(CoreRun, ABusyMachineGetsOneWorker)
{
    const std::string program =
        "%\nT1 M06\nS8000 M03\nG00 Z30.\nX-3. Y3.\nZ20.\nG01 Z6.5 F300.\nX23. F1500.\nY7. Z6.\nX-3. Z5.5\nG00 Z20.\nM30\n%\n";
    struct Outcome {
        std::vector<float> heights;
        uint32_t sharedStamps = 0;
        int32_t bands = 0;
    };
    auto cut = [&](int32_t threadnc, bool busy) {
        std::string ini = kCoarseIni;
        ini.replace(ini.find("[Define]\n"), 9, "[Define]\nthreadnc=" + std::to_string(threadnc) + "\n");
        Program p({"-D(20,16,10,0,0,0)", "-P(0.1,0.1)", "$D/job.nc"}, ini);
        write_file(p.dir.file("atc.ttl"), "MAGAZINE 1\nBALL 10, 30 \"B10\"\nLENGTH 60\n");
        write_file(p.dir.file("job.nc"), program);
        Outcome o;
        p.core.after_steps = [&](App& a) {
            // The query is replaced after the start-up, when the pool of this run's App exists,
            // and before the cut that consults it. The reference run leaves it alone.
            if (busy) a.run.kernel.pool.readyCount = busy_machine;
            const uint32_t before = a.run.kernel.pool.epoch;
            a.platform.send_command(kCmdCutResult);
            EXPECT_EQ(a.run.last_stop_code, 0) << "threadnc " << threadnc;
            o.heights.assign(a.work.heights, a.work.heights + a.work.cellCount);
            o.sharedStamps = a.run.kernel.pool.epoch - before;
            o.bands = a.run.kernel.pool.bandCount;
            app_request_exit(a);
        };
        EXPECT_EQ(p.run(), 0);
        return o;
    };
    const Outcome reference = cut(0, false);
    ASSERT_FALSE(reference.heights.empty());
    const Outcome got = cut(8, true);
    EXPECT_TRUE(got.heights == reference.heights);
    EXPECT_GE(got.sharedStamps, 32u);
    // Two bands mean one worker beside the thread that runs the cut, which takes a band of its
    // own.
    EXPECT_EQ(got.bands, 2);
}
