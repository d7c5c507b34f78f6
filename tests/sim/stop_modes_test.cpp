// The stop decision before a block: the stop modes over NC lines, the one-shot stop request,
// reader plug-ins and the line the read-ahead queue holds.
#include "sim/stop_modes.h"

#include "tests/sim/run_test_util.h"
#include "tests/nc/test_nc_host.h"

namespace {

// Gives each case its own run state, so a stop request or logged event cannot leak from one case
// into the next. The order of the members matters: nc is built from ctl, offsets and nc_host, and
// services from events, so those must be declared first.
struct StopFixture {
    Events events;
    ControllerDef ctl;
    OffsetMemories offsets;
    TestNcHost nc_host;
    NcContext nc{ctl, offsets, nc_host};
    FakeRunServices services{events};
    SimRunState sim;

    // Replaces the list by restarting the count at 0. Slots past the new count keep what they
    // held, so the count alone marks where the list ends.
    void patterns(std::initializer_list<const char*> list)
    {
        ctl.stopPatternCount = 0;
        for (const char* p : list) ctl.stopPatterns[size_t(ctl.stopPatternCount++)] = p;
    }
    // Hands the line straight to the decision, past the current line and the queue. Calls on one
    // fixture share sim, so a request used up by the first call is gone for the second.
    int32_t stop(std::string_view line) { return sim_stop_at_block(sim, nc, services, line); }
};

}  // namespace

TEST(StopModes, DecisionByModeAndLine)
{
    struct Case {
        int32_t mode;
        const char* line;
        int32_t want;
        int hooks;  // comments shown to the NC-comment hook
    };
    // The rows pin where a stop word counts: M1M0 stops in M00 mode but M0M3 does not, as another
    // M word follows the M0. Text in brackets is not searched, even when the bracket is never
    // closed, so M01(M00 runs on. M01 mode also stops at M00, but not the reverse, and modes 7 and
    // -1 never stop.
    const Case cases[] = {
        {kRunModeM00, "N10M00\n", 1, 0},
        {kRunModeM00, "M0\n", 1, 0},
        {kRunModeM00, "G00X0M000\n", 1, 0},
        {kRunModeM00, "M01\n", 0, 0},
        {kRunModeM01, "M01\n", 1, 0},
        {kRunModeM01, "M00\n", 1, 0},
        {kRunModeM00, "(M0 CHECK)\n", 0, 1},
        {kRunModeM00, "G00X0(M00)\n", 0, 1},
        {kRunModeM00, "M00(M01)\n", 1, 1},
        {kRunModeM00, "M01(M00\n", 0, 1},
        {kRunModeM01, "(M01)M03\n", 0, 1},
        {kRunModeM00, "M1M0\n", 1, 0},
        {kRunModeM00, "M0M3\n", 0, 0},
        {kRunModeM01, "M01M3\n", 0, 0},
        {kRunModeM01, "M30\n", 0, 0},
        {kRunModeM01, "M03S1000\n", 0, 0},
        {kRunModeM00, "M30\n", 0, 0},
        {kRunModeM01, "G01X1.\n", 0, 0},
        {kRunModeSingle, "G01X1.\n", 1, 0},
        {kRunModeSingle, "(M00)\n", 1, 0},
        {kRunModeNone, "M00\n", 0, 0},
        {7, "M00\n", 0, 0},
        {-1, "M00\n", 0, 0},
    };
    for (const Case& c : cases) {
        StopFixture f;
        f.sim.RunMode = c.mode;
        EXPECT_EQ(f.stop(c.line), c.want) << c.mode << " " << c.line;
        // Comments reach the hook in the M00 and M01 modes whether or not the line stops; single
        // block stops at (M00) without showing it.
        EXPECT_EQ(count_of(f.events, "nccom"), c.hooks) << c.mode << " " << c.line;
    }
}

TEST(StopModes, EveryStopStringStopsAndNothingElse)
{
    const char* const strings[] = {"STOP", "#9", "M98P77", "/CHK"};
    for (const char* s : strings) {
        StopFixture f;
        f.sim.RunMode = kRunModeStopLines;
        f.patterns({"STOP", "#9", "M98P77", "/CHK"});
        // The string sits in the middle of the line, so a match must not depend on its position.
        EXPECT_EQ(f.stop(std::string("G00X1.") + s + "Y2.\n"), 1) << s;
        EXPECT_EQ(f.stop("G00X1.Y2.\n"), 0) << s;
    }
    StopFixture f;
    f.sim.RunMode = kRunModeStopLines;
    EXPECT_EQ(f.stop("(STOP)\n"), 0) << "without stop strings";
    f.patterns({"STOP"});
    // Written past patterns() on purpose: the count stays 1, so the G00 in slot 1 must not match
    // the next line.
    f.ctl.stopPatterns[1] = "G00";  // beyond the count: not a stop string
    EXPECT_EQ(f.stop("G00X1.\n"), 0);
    EXPECT_EQ(f.stop("(STOP)\n"), 1) << "inside a comment too";
}

TEST(StopModes, ReaderPlugInLeavesOnlySingleBlock)
{
    struct Case {
        int32_t mode;
        int32_t want;
    };
    const Case cases[] = {
        {kRunModeM00, 0}, {kRunModeM01, 0}, {kRunModeStopLines, 0}, {kRunModeSingle, 1}, {kRunModeNone, 0}};
    for (const Case& c : cases) {
        StopFixture f;
        f.nc.read_plugin_slot = 0;
        f.patterns({"M0"});
        f.sim.RunMode = c.mode;
        // This line holds both a stop word and the stop string M0, so a 0 shows that the open
        // plug-in slot switched the mode off.
        EXPECT_EQ(f.stop("M00(M0)\n"), c.want) << c.mode;
        EXPECT_EQ(count_of(f.events, "nccom"), 0) << c.mode;
    }
}

TEST(StopModes, PendingStopRequestStopsOnceInEveryMode)
{
    // Counts through the mode values, so it relies on them being consecutive from kRunModeNone to
    // kRunModeStopLines.
    for (int32_t mode = kRunModeNone; mode <= kRunModeStopLines; ++mode) {
        for (int32_t plugin : {-1, 0}) {
            StopFixture f;
            f.sim.RunMode = mode;
            f.nc.read_plugin_slot = plugin;
            f.sim.run.stopRequest = 1;
            EXPECT_EQ(f.stop("G01X1.\n"), 1) << mode << " " << plugin;
            EXPECT_EQ(f.sim.run.stopRequest, 0) << mode << " " << plugin;
            // The first call has cleared the request, so the mode alone decides here, and G01X1.
            // stops only in single block.
            EXPECT_EQ(f.stop("G01X1.\n"), mode == kRunModeSingle ? 1 : 0) << mode << " " << plugin;
        }
    }
}

TEST(StopModes, CurrentLineIsTheQueuedOneWhileReadingAhead)
{
    struct Case {
        const char* name;
        int32_t preRead, count, index;
        int32_t want;
    };
    // The current line has no stop; the queue's second line does.
    const Case cases[] = {
        {"no read-ahead", 0, 2, 1, 0},
        {"queued line", 3, 2, 1, 1},
        {"first queued line", 3, 2, 0, 0},
        {"empty queue", 3, 0, 0, 0},
        {"index past the queue", 3, 2, 2, 0},
        {"index past the slots", 3, 12, 11, 0},
    };
    for (const Case& c : cases) {
        StopFixture f;
        f.sim.RunMode = kRunModeM00;
        f.ctl.preRead = c.preRead;
        f.nc.nc_line = "G01X1.\n";
        f.nc.line_queue.count = c.count;
        f.nc.line_queue.index = c.index;
        // Slot 2 holds a stop as well, so index 2 with a count of 2 gives 0 only if the count is
        // respected.
        f.nc.line_queue.text = {"G01X2.\n", "M00\n", "M00\n"};
        f.nc.line_queue.line = {7, 8, 9};
        EXPECT_EQ(sim_stop_at_current_line(f.sim, f.nc, f.services), c.want) << c.name;
    }
    // The counterpart to the zeros above: with no queue set up, a stop in nc_line itself is found.
    StopFixture f;
    f.sim.RunMode = kRunModeM00;
    f.nc.nc_line = "M00\n";
    EXPECT_EQ(sim_stop_at_current_line(f.sim, f.nc, f.services), 1) << "the current line";
}
