// The data check over whole programs: times by the machine's rates, tool changes by ATC TYPE,
// dwells, extents in machine coordinates, the start character and repeatability.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "nc/nc_check.h"
#include "nc/nc_input.h"
#include "tests/core/tool_fixture.h"
#include "tests/nc/test_nc_host.h"

namespace {

// Stands in for the host that nc_check_program reports to. The progress and alarm-report callbacks
// append a string to calls, so a test can assert their order as well as the fact that they ran.
// The two plug_read callbacks are not recorded, so they never shift the positions that tests index
// in calls.
struct RecordingCheckHost : NcCheckHost {
    std::vector<std::string> calls;
    void progress_open(const std::string&, std::string_view japanese, std::string_view english) override
    {
        // English goes first in the recorded string although the Japanese text is the first
        // parameter; the expected caption in ProgressDisplayHasItsCaption relies on this order.
        calls.push_back("open " + std::string(english) + " / " + std::string(japanese));
    }
    void progress_update() override { calls.emplace_back("update"); }
    void progress_close() override { calls.emplace_back("close"); }
    int plug_read_open() override { return 0; }
    void plug_read_close() override {}
    void close_alarm_report() override { calls.emplace_back("alarm report"); }
};

// Tools 1 (length 100) and 2 (length 50); rapid 10000 mm/min at 0.1 g, feed 0.3 g.
constexpr const char* kTools = "MAGAZINE 1\nFLAT 10, 25\nSHIFT 100\nMAGAZINE 2\nFLAT 6, 20\nSHIFT 50\n";

// Holds everything one data check needs, with tool 1 current and nothing prepared. Tests adjust
// ctl, mem, machine or the tool numbers first, then call check() and read result, nc and host. A
// rig can be checked more than once; result then holds the latest run.
struct CheckRig : ToolFixture {
    ControllerDef ctl;
    OffsetMemories mem;
    TestNcHost nc_host;
    // Members are constructed in declaration order, so ctl, mem and nc_host must stay above nc,
    // which is built from them.
    NcContext nc{ctl, mem, nc_host};
    RecordingCheckHost host;
    NcCheckResult result;
    int32_t currentTool = 1, preparedTool = 0;

    // Every value as written.
    CheckRig()
    {
        ctl.decimalPoint = 3;
        read(kTools);
    }

    // Writes the program and checks it; returns what nc_check_program returned.
    int check(const std::string& program)
    {
        write_file(dir.file("p.nc"), program);
        nc.nc_path = dir.file("p.nc");
        // Each run starts from the origin, so the first move's length is known and a second check
        // on the same rig does not start where the first one ended.
        nc.state.toolPosition = {0, 0, 0};
        NcCheckSetup setup{nc, machine, table, tool, context(), host};
        setup.gridPitch = gridPitch;
        setup.currentTool = currentTool;
        setup.preparedTool = preparedTool;
        setup.maxMagazine = settings.define.max_magazine;
        const int r = nc_check_program(setup, result);
        // The setup is local to this call, so its prepared tool is saved here for tests that look
        // at what the check left in it.
        lastPrepared = setup.preparedTool;
        return r;
    }
    int32_t lastPrepared = 0;
};

TEST(DataCheck, TimesFollowTheMachineRates)
{
    struct Case {
        const char* what;
        const char* program;
        double g00Time, feedTime, g00Length, feedLength;
    };
    // Expected values split into travel at full rate plus the cost of the ramps. 100 mm at 10000
    // mm/min takes 0.6 s and the ramps add 0.150272 s. 100 mm at F1000 takes 6 s and starting and
    // stopping add 0.000907 s, once only because the collinear lines do not stop between them.
    const Case cases[] = {
        {"100 mm rapid along X", "G90 G0 X100\n", 0.750272, 0, 100, 0},
        {"1 mm rapid: triangular", "G90 G0 X1\n", 0.046660, 0, 1, 0},
        {"two collinear lines: one stretch", "G90 G1 X50 F1000\nX100\n", 0, 6.000907, 0, 100},
        {"feed change closes at the lower feed", "G90 G1 X50 F1000\nX100 F500\n", 0, 3.001162 + 6.000057, 0, 100},
    };
    for (const Case& c : cases) {
        CheckRig rig;
        ASSERT_EQ(rig.check(c.program), 1) << c.what;
        EXPECT_EQ(rig.nc.nc_alarm, 0) << c.what;
        EXPECT_NEAR(rig.result.g00Time, c.g00Time, 1e-6) << c.what;
        EXPECT_NEAR(rig.result.feedTime, c.feedTime, 1e-6) << c.what;
        EXPECT_NEAR(rig.result.g00Length, c.g00Length, 1e-9) << c.what;
        EXPECT_NEAR(rig.result.feedLength, c.feedLength, 1e-9) << c.what;
        // No case changes the tool, so entry 1 must hold the whole rapid and feed time, and
        // likewise the whole path length below.
        EXPECT_NEAR(rig.result.toolTime[1], c.g00Time + c.feedTime, 1e-6) << c.what;
        EXPECT_NEAR(rig.result.toolPathLength[1], c.g00Length + c.feedLength, 1e-9) << c.what;
        // The line count is expected to equal the number of newlines, which works because each
        // program here ends with one.
        EXPECT_EQ(rig.result.lineCount, int32_t(std::count(c.program, c.program + std::strlen(c.program), '\n')));
    }
}

TEST(DataCheck, DwellsGoToTheTimeOfTheModalMotion)
{
    CheckRig rapid;
    ASSERT_EQ(rapid.check("G90 G0 X1\nG4 X2.5\n"), 1);
    // G0 is still modal when G4 is read, so the 2.5 s land in the rapid time and the feed time
    // stays zero.
    EXPECT_NEAR(rapid.result.g00Time, 0.046660 + 2.5, 1e-6);
    EXPECT_NEAR(rapid.result.feedTime, 0, 1e-12);

    CheckRig feed;
    ASSERT_EQ(feed.check("G90 G1 X50 F1000\nG4 X2.5\nG1 X100\n"), 1);
    // The dwell ends the stretch: two 50 mm stretches of 3.000907 s from stop to stop instead of
    // one of 6.000907 s.
    EXPECT_NEAR(feed.result.feedTime, 2 * 3.000907 + 2.5, 1e-6);
    // With G1 modal the dwell counts as cutting time too, so cutTime and feedTime both come to
    // 8.501814 s.
    EXPECT_NEAR(feed.result.cutTime, feed.result.feedTime, 1e-12);
    EXPECT_NEAR(feed.result.g00Time, 0, 1e-12);
}

TEST(DataCheck, DwellingCyclesDwellAtTheBottom)
{
    // Each dwelling cycle against its twin without the dwell, over two holes.
    struct Case {
        const char *plain, *dwelling;
    };
    for (const Case& c : {Case{"G81", "G82"}, Case{"G85", "G89"}}) {
        // The two programs differ only in the cycle code, so subtracting their results leaves
        // nothing but the dwell. The G98 line drills at X10 and the modal cycle repeats at X20,
        // giving two holes of 1.5 s each, 3 s in total. The plain cycles get the same P word and
        // must not dwell on it.
        auto program = [](const char* cycle) {
            return std::string("G90 G0 X0 Y0 Z10\nG98 ") + cycle + " X10 Y0 Z-5 R2 P1.5 F100\nX20\nG80\n";
        };
        CheckRig plain, rig;
        ASSERT_EQ(plain.check(program(c.plain)), 1);
        ASSERT_EQ(rig.check(program(c.dwelling)), 1);
        ASSERT_EQ(plain.nc.nc_alarm + rig.nc.nc_alarm, 0) << c.dwelling;
        EXPECT_NEAR(rig.result.cutTime - plain.result.cutTime, 2 * 1.5, 1e-9) << c.dwelling;
        EXPECT_NEAR(rig.result.feedTime - plain.result.feedTime, 2 * 1.5, 1e-9) << c.dwelling;
        EXPECT_NEAR(rig.result.g00Time, plain.result.g00Time, 1e-9) << c.dwelling;
        EXPECT_NEAR(rig.result.feedLength, plain.result.feedLength, 1e-9) << c.dwelling;
    }
}

TEST(DataCheck, HeldLengthCancelKeepsTheOffsetForOneMove)
{
    struct Case {
        int32_t g49Mode;
        double g00Length;
    };
    // Z 0 to 60 (50 + H1 10), then with KEEP the cancel keeps the tool at 60 until Z40 and Z30
    // (20 + 10); without it the cancel takes the tool back to 50 unseen (10 + 10).
    for (const Case& c : {Case{1, 90}, Case{0, 80}}) {
        CheckRig rig;
        rig.ctl.g49Mode = c.g49Mode;
        rig.mem.toolOffsets.hGeometry[1] = 10;
        ASSERT_EQ(rig.check("G90 G43 H1 G0 Z50\nG49\nG0 Z40\nG0 Z30\n"), 1);
        EXPECT_NEAR(rig.result.g00Length, c.g00Length, 1e-9) << "G49MODE " << c.g49Mode;
        // Extents have the 100 mm length of tool 1 taken off: the highest position 60 gives -40
        // and the lowest, 30, gives -70. Both modes reach the same two heights, so only the
        // travelled length tells them apart.
        EXPECT_NEAR(rig.result.maxAll[2], 60 - 100, 1e-9);
        EXPECT_NEAR(rig.result.minAll[2], 30 - 100, 1e-9);
    }
}

TEST(DataCheck, ToolChangesByAtcKind)
{
    // DIRECT: a T word changes at once; the first entry has no time, so it stays entry 1.
    {
        CheckRig rig;
        // T2 comes before any motion, so it takes over entry 1 from the start's tool instead of
        // opening a new entry. T1 comes after a move and opens entry 2.
        ASSERT_EQ(rig.check("T2\nG90 G0 X100\nT1\nG0 X0\n"), 1);
        EXPECT_EQ(rig.result.toolIndex, 2);
        EXPECT_EQ(rig.result.toolNumber[1], 2);
        EXPECT_EQ(rig.result.toolNumber[2], 1);
        EXPECT_NEAR(rig.result.toolTime[1], 0.750272, 1e-6);
        EXPECT_NEAR(rig.result.toolTime[2], 0.750272, 1e-6);
        // Both changes count here, even the one that opened no new entry. The change time goes
        // into the total rapid time but not into toolTime, which holds just the 100 mm move of
        // each tool.
        EXPECT_NEAR(rig.result.g00Time, 2 * 0.750272 + 2 * double(rig.machine.toolChangeTime), 1e-5);
        // Both tools changed in are used, though no move carried their T words.
        EXPECT_EQ(rig.result.toolUseMap[1], 1);
        EXPECT_EQ(rig.result.toolUseMap[2], 1);
        // The tool of the start is selected again.
        EXPECT_FLOAT_EQ(rig.tool.length, 100.0f);
    }
    // WAIT: a T word prepares, M6 changes.
    {
        CheckRig rig;
        rig.machine.atcKind = kAtcWait;
        // The first move still runs with tool 1, because T2 alone changes nothing. Only M6 opens
        // entry 2, so a single change time is added.
        ASSERT_EQ(rig.check("T2\nG90 G0 X100\nM6\nG0 X0\n"), 1);
        EXPECT_EQ(rig.result.toolNumber[1], 1);
        EXPECT_EQ(rig.result.toolNumber[2], 2);
        EXPECT_NEAR(rig.result.g00Time, 2 * 0.750272 + double(rig.machine.toolChangeTime), 1e-5);
        EXPECT_EQ(rig.result.toolUseMap[2], 1) << "changed in by M6";
        EXPECT_EQ(rig.result.toolUseMap[1], 0) << "the start's tool, never named";
    }
    // WAIT2: T2 M6 makes the prepared tool current and prepares tool 2.
    {
        CheckRig rig;
        rig.machine.atcKind = kAtcWait2;
        rig.currentTool = 2;
        rig.preparedTool = 1;
        // Tool 2 is current and tool 1 waits. M6 brings in tool 1, so entry 2 carries number 1
        // even though the block names T2.
        ASSERT_EQ(rig.check("G90 G0 X100\nT2 M6\nG0 X0\n"), 1);
        EXPECT_EQ(rig.result.toolNumber[1], 2);
        EXPECT_EQ(rig.result.toolNumber[2], 1);
        EXPECT_EQ(rig.result.toolIndex, 2);
        EXPECT_EQ(rig.lastPrepared, 1);  // restored at the end
    }
}

TEST(DataCheck, ExtentsAreMachineCoordinatesLessTheToolLength)
{
    CheckRig rig;
    rig.mem.workOffsets.offset[1] = {10, 20, 0};
    // G54 uses work offset 1, so programmed X0 Y0 is machine X10 Y20 and the arc's end at X20 is
    // machine X30.
    ASSERT_EQ(rig.check("G90 G54 G0 X0 Y0 Z150\nG1 Z110 F300\nG2 X20 I10 F300\nG0 Z150\n"), 1);
    const NcCheckResult& r = rig.result;
    // Tool 1 is 100 long: Z 150 is 50 above the table, Z 110 is 10 above.
    EXPECT_NEAR(r.maxAll[2], 50, 1e-9);
    EXPECT_NEAR(r.minAll[2], 10, 1e-9);
    // The plunge starts 50 above the table, yet the highest cut Z is 10: the start point of a feed
    // move that follows a rapid does not enter the cut extents.
    EXPECT_NEAR(r.maxCut[2], 10, 1e-9);
    EXPECT_NEAR(r.minCut[2], 10, 1e-9);
    // The arc from X0 to X20 about X10 bulges to Y +10 (clockwise from the left end).
    EXPECT_NEAR(r.minCut[0], 10, 1e-9);
    EXPECT_NEAR(r.maxCut[0], 30, 1e-9);
    // The top of the arc is at programmed Y10, which the offset moves to 30. Neither end point
    // reaches it, so the check has to look along the arc and not just at its ends.
    EXPECT_NEAR(r.maxCut[1], 30, 1e-9);
    EXPECT_NEAR(r.minCut[1], 20, 1e-9);
    EXPECT_EQ(r.maxFeed, 300);
    EXPECT_EQ(r.minFeed, 300);
    EXPECT_EQ(r.maxCutFeed, 300);
}

TEST(DataCheck, ProgramWithoutStartCharacterEndsWithAlarm3)
{
    CheckRig rig;
    rig.ctl.startChar = '%';
    rig.settings.define.progress_bar = 1;
    // The return value is still 1: the program was opened and checked, and the missing character
    // is reported through nc_alarm.
    ASSERT_EQ(rig.check("G90 G0 X100\n"), 1);
    EXPECT_EQ(rig.nc.nc_alarm, 3);
    EXPECT_EQ(rig.result.g00Length, 0);
    // The checking flag must be cleared on the alarm path as well as after a normal end.
    EXPECT_EQ(rig.nc.nc_checking, 0);
    EXPECT_EQ(rig.host.calls.back(), "alarm report");

    CheckRig ok;
    ok.ctl.startChar = '%';
    ASSERT_EQ(ok.check("%\nG90 G0 X100\n%\n"), 1);
    EXPECT_EQ(ok.nc.nc_alarm, 0);
    EXPECT_NEAR(ok.result.g00Length, 100, 1e-9);
}

TEST(DataCheck, ProgressDisplayHasItsCaption)
{
    CheckRig rig;
    write_file(rig.dir.file("p.nc"), "G0 X1\n");
    rig.nc.nc_path = rig.dir.file("p.nc");
    // The setup is filled in by hand because check() does not set progressBar.
    NcCheckSetup setup{rig.nc, rig.machine, rig.table, rig.tool, rig.context(), rig.host};
    setup.progressBar = true;
    setup.currentTool = 1;
    nc_check_program(setup, rig.result);
    // Guards the indexing below, which reads the second call and the last but one.
    ASSERT_GE(rig.host.calls.size(), 3u);
    EXPECT_EQ(rig.host.calls.front(), "open Check Data / データチェック");
    EXPECT_EQ(rig.host.calls[1], "update");
    // Exactly one more call is expected after the display has closed.
    EXPECT_EQ(rig.host.calls[rig.host.calls.size() - 2], "close");
}

TEST(DataCheck, MissingProgramIsNotChecked)
{
    CheckRig rig;
    rig.nc.nc_path = rig.dir.file("none.nc");
    NcCheckSetup setup{rig.nc, rig.machine, rig.table, rig.tool, rig.context(), rig.host};
    // A file that cannot be found gives 0, unlike a program that ends in an alarm, which gives 1
    // and sets nc_alarm.
    EXPECT_EQ(nc_check_program(setup, rig.result), 0);
    EXPECT_EQ(rig.nc.nc_alarm, 0);
}

TEST(DataCheck, CodesAndToolsUsed)
{
    CheckRig rig;
    ASSERT_EQ(rig.check("G90 G54 G0 X10 T2 S1200\nG1 G41 D3 X20 F100\nG43 H2 Z5\nG40 G0 Z100 M5\n"), 1);
    const NcCheckResult& r = rig.result;
    EXPECT_EQ(r.usedD[3], 1);
    EXPECT_EQ(r.usedH[2], 1);
    EXPECT_EQ(r.toolUseMap[2], 1);
    EXPECT_EQ(r.maxSpindle, 1200);
    // Numbers the program never names must stay unmarked. That includes tool 1, which was current
    // at the start but was replaced by T2 without being named.
    EXPECT_EQ(r.usedD[0] + r.usedD[1] + r.usedH[1] + r.toolUseMap[1], 0);
}

TEST(DataCheck, TwoChecksInARowAgree)
{
    CheckRig rig;
    const std::string program = "T2\nG90 G0 X10 Y10 Z50\nG1 Z0 F200\nG3 X20 Y20 I10 F400\nG4 X1\nG0 Z50\n";
    ASSERT_EQ(rig.check(program), 1);
    // This has to be a copy, since the second check writes into the same rig.result.
    const NcCheckResult first = rig.result;
    ASSERT_EQ(rig.check(program), 1);
    const NcCheckResult& second = rig.result;
    // The comparisons are exact, not within a tolerance: a repeated run must do the same
    // arithmetic, so any modal state, tool or total left over from the first run shows up as a
    // difference.
    EXPECT_EQ(first.g00Time, second.g00Time);
    EXPECT_EQ(first.feedTime, second.feedTime);
    EXPECT_EQ(first.cutLength, second.cutLength);
    EXPECT_EQ(first.toolIndex, second.toolIndex);
    EXPECT_EQ(first.toolNumber, second.toolNumber);
    EXPECT_EQ(first.maxAll, second.maxAll);
    EXPECT_EQ(first.minCut, second.minCut);
    EXPECT_EQ(first.lineCount, second.lineCount);
}

TEST(DataCheck, ToolTablesGrowPastTwoHundredUses)
{
    CheckRig rig;
    std::string program = "G90\n";
    // Each pass changes the tool and then moves 10 mm, so each entry has time and the next T word
    // opens a new one. Even passes use T2 and odd ones T1.
    for (int i = 0; i < 210; ++i) program += (i % 2 ? "T1\n" : "T2\n") + std::string(i % 2 ? "G0 X0\n" : "G0 X10\n");
    ASSERT_EQ(rig.check(program), 1);
    EXPECT_EQ(rig.result.toolIndex, 210);
    // Entry n comes from pass n - 1, because the first T2 takes over entry 1. Entry 201 is
    // therefore pass 200, an even one, with tool 2.
    EXPECT_EQ(rig.result.toolNumber[201], 2);
    EXPECT_GT(rig.result.toolTime[210], 0);
}

}  // namespace
