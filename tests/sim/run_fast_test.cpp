// The high-speed run in the scenarios of run_scenario.h, on the program's composition of a run:
// which moves it sweeps and which it steps, its step count, its stop codes, its set-up without
// the optional parts, its drawing and escape key after a sweep, and its pause, resume and end,
// kept apart from a paused normal run.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/sim/run_scenario.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const char* const kFlat = "MAGAZINE 1\nFLAT 2.2, 20\nLENGTH 50\n";
const char* const kBall = "MAGAZINE 1\nBALL 2, 20\nLENGTH 50\n";
const char* const kRadiusMill = "MAGAZINE 1\nRADIUS 4, 1, 0.5\nLENGTH 50\n";
const char* const kScriber = "MAGAZINE 1\nKEGAKI 0.5, 1\nLENGTH 50\n";

ScenarioSetup with_table(const char* table)
{
    ScenarioSetup setup;
    setup.table = table;
    return setup;
}

// The step count of the high-speed run and, beside it, the normal run's.
TEST(FastRun, StepCount)
{
    struct Case {
        double length, pitch;
        int32_t single;
        int32_t want, normal;
    };
    const Case cases[] = {
        {0.5, 0.5, 0, 1, 1},        // L = p
        {0.50005, 0.5, 0, 1, 2},    // L = 1.0001 p
        {0.51, 0.5, 0, 2, 2},       // L = 1.02 p
        {5.0, 0.5, 0, 10, 10},
        {0.004, 0.5, 0, 1, 1},      // at least one
        {3.0, 0.5, 1, 1, 6},        // a single-step move
        {1e12, 0.001, 0, 100000000, 100000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim_fast_step_count(c.length, c.pitch, c.single), c.want) << c.length << " " << c.single;
        if (!c.single) {
            EXPECT_EQ(sim_step_count(c.length, c.pitch, kToolFlat, 2.2), c.normal) << c.length;
        }
    }
}

// Which moves are swept in one pass and which are stepped, and how many steps.
TEST(FastRun, SweptOrStepped)
{
    // From the control point (1, 2.5, 9), 1 below the top; the move pitch is 0.5.
    auto steps = [](double length) { return int32_t(std::trunc(length / 0.5 + 0.99)); };
    const double across = std::sqrt(1.5 * 1.5 + 1.0);  // radius of the arc across the X extreme
    struct Case {
        const char* name;
        const char* table;
        std::string program;
        int32_t sweeps, stamps;
    };
    const Case cases[] = {
        {"flat, level line", kFlat, "G01X6.F500", 1, 0},
        {"flat, level rapid", kFlat, "G00X6.", 1, 0},
        {"flat, sloped line", kFlat, "G01X6.Z8.F500", 0, steps(std::sqrt(26.0))},
        {"ball, level line", kBall, "G01X6.F500", 1, 0},
        {"ball, sloped line", kBall, "G01X6.Z8.F500", 1, 0},
        {"flat, G17 arc", kFlat, "G17G03X5.Y2.5I2.J0.F500", 1, 0},
        {"flat, helix", kFlat, "G17G03X5.Y2.5Z8.I2.J0.F500", 0, steps(std::hypot(2 * kPi, 1.0))},
        {"flat, G18 arc", kFlat, "G18G02X5.Z9.I2.K0.F500", 0, steps(2 * kPi)},
        {"ball, G18 arc", kBall, "G18G02X5.Z9.I2.K0.F500", 1, 0},
        {"ball, G18 arc rising along Y", kBall, "G18G02X5.Y3.Z9.I2.K0.F500", 0, steps(std::hypot(2 * kPi, 0.5))},
        {"ball, G18 arc across its X extreme", kBall, "G18G03X4.Z7.I1.5K-1.F500", 0, steps(kPi * across)},
        {"flat, plunge", kFlat, "G01Z7.F500", 0, 1},
        {"radius mill, level line", kRadiusMill, "G01X6.F500", 0, steps(5)},
        {"scribing tool, level line", kScriber, "G01X6.F500", 0, steps(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s("%\n" + c.program + "\n%\n", with_table(c.table));
        const std::vector<float> uncut = s.heights();
        EXPECT_EQ(s.command(kCmdFastCutResult), kRunNormalEnded);
        EXPECT_EQ(s.ended, 1);
        EXPECT_EQ(s.step.sweeps, c.sweeps);
        EXPECT_EQ(s.step.stamps, c.stamps);
        EXPECT_TRUE(s.heights() != uncut) << "the move cut the work";
        EXPECT_EQ(s.end.stopCode, 0);
        EXPECT_EQ(s.sim.run.highSpeed, 0);
        EXPECT_EQ(s.sim.run.kind, kRunNone);
    }
}

// A stepped sloped line of exactly one pitch is one step, of 1.02 pitches two.
TEST(FastRun, StepsOfASlopedLine)
{
    struct Case {
        const char* program;
        int32_t stamps;
    };
    const Case cases[] = {{"G01X1.3Z8.6F500", 1}, {"G01X1.306Z8.592F500", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        Scenario s(std::string("%\n") + c.program + "\n%\n");
        EXPECT_EQ(s.command(kCmdFastSkipCut), kRunNormalEnded);
        EXPECT_EQ(s.step.stamps, c.stamps);
        EXPECT_EQ(s.step.sweeps, 0);
    }
}

// The stop code of the high-speed run, row by row, whatever the check modes; beside it the
// normal run's for the same end.
TEST(FastRun, StopCodes)
{
    struct Case {
        const char* name;
        StampResult stamp;
        CheckModes checks;
        int32_t spindle, rangeGiven;
        double speed;
        int32_t ncAlarm, rapid, overload;
        int32_t want, normal;
    };
    auto flags = [](int32_t taper, int32_t attachment, int32_t arbor, int32_t length, int32_t bottom) {
        StampResult r;
        r.cut = 1;
        r.hitTaper = taper, r.hitAttachment = attachment, r.hitArbor = arbor, r.hitLength = length, r.hitBottom = bottom;
        return r;
    };
    auto modes = [](int32_t interference, int32_t holder, int32_t length, int32_t chip, int32_t spindle) {
        CheckModes m;
        m.interference = interference, m.holder = holder, m.fluteLength = length, m.chipWidth = chip, m.spindle = spindle;
        return m;
    };
    const CheckModes checking = modes(1, 3, 2, 2, 1);
    const Case cases[] = {
        {"taper side", flags(1, 1, 1, 1, 1), checking, 1, 0, 0, 0, 0, 0, 5, 5},
        {"attachment", flags(0, 1, 1, 1, 1), checking, 1, 0, 0, 0, 0, 0, 8, 8},
        {"holder", flags(0, 0, 1, 1, 1), checking, 1, 0, 0, 0, 0, 0, 2, 2},
        {"flute length", flags(0, 0, 0, 1, 1), checking, 1, 0, 0, 0, 0, 0, 3, 3},
        {"dead centre", flags(0, 0, 0, 0, 1), checking, 1, 0, 0, 0, 0, 0, 4, 4},
        {"taper side, ARBOR CHECK CUT", flags(1, 0, 0, 0, 0), modes(1, 2, 0, 0, 0), 1, 0, 0, 0, 0, 0, 5, 6},
        {"holder, ARBOR CHECK STOP", flags(0, 0, 1, 0, 0), modes(1, 4, 0, 0, 0), 1, 0, 0, 0, 1, 0, 2, 1},
        {"flute length, HEIGHT CHECK STOP", flags(0, 0, 0, 1, 0), modes(1, 3, 3, 0, 0), 1, 0, 0, 0, 0, 0, 3, 6},
        {"spindle stopped", flags(0, 0, 0, 0, 0), checking, 0, 0, 0, 0, 0, 0, 9, 9},
        {"spindle stopped, SPINDLE CHECK STOP", flags(0, 0, 0, 0, 0), modes(1, 3, 2, 2, 2), 0, 0, 0, 0, 0, 0, 6, 6},
        {"below the speed range", flags(0, 0, 0, 0, 0), checking, 1, 1, 50, 0, 0, 0, 10, 10},
        {"above the speed range", flags(0, 0, 0, 0, 0), checking, 1, 1, 9000, 0, 0, 0, 10, 10},
        {"out of the range turning M04", flags(0, 0, 0, 0, 0), checking, -1, 1, 9000, 0, 0, 0, 6, 6},
        {"NC alarm", flags(0, 0, 0, 0, 0), checking, 1, 0, 0, 5, 1, 0, 105, 105},
        {"rapid", flags(0, 0, 0, 0, 0), checking, 1, 0, 0, 0, 1, 0, 1, 1},
        {"rapid, INTERFERENCE STOP", flags(0, 0, 0, 0, 0), modes(2, 3, 0, 0, 0), 1, 0, 0, 0, 1, 0, 1, 6},
        {"feed", flags(0, 0, 0, 0, 0), checking, 1, 0, 0, 0, 0, 0, 6, 6},
        {"feed after an overload", flags(0, 0, 0, 0, 0), checking, 1, 0, 0, 0, 0, 1, 6, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StopCodeInputs in;
        in.checks = c.checks;
        in.stamp = c.stamp;
        in.lastStepCut = 1;
        in.spindle = c.spindle;
        in.spindleRangeGiven = c.rangeGiven;
        in.spindleSpeed = c.speed;
        in.spindleLow = 100;
        in.spindleHigh = 8000;
        in.ncAlarm = c.ncAlarm;
        in.rapid = c.rapid;
        in.overloadStop = c.overload;
        EXPECT_EQ(sim_stop_code_fast(in).code, c.want);
        EXPECT_EQ(sim_stop_code(in).code, c.normal);
    }
}

// Runs that the high-speed checks end, with the code each ends with.
TEST(FastRun, ChecksEndTheRun)
{
    struct Case {
        const char* name;
        const char* table;
        NcVec start;
        const char* program;
        CheckModes checks;
        int32_t swept;  // the sweep that ended it
        int32_t stopCode;
    };
    auto modes = [](int32_t interference, int32_t holder, double rapidFeed) {
        CheckModes m;
        m.interference = interference, m.holder = holder, m.fluteLength = 0, m.chipWidth = 0, m.spindle = 0;
        m.rapidFeedThreshold = rapidFeed;
        return m;
    };
    const Case cases[] = {
        {"rapid into the work", kFlat, {1, 2.5, 9}, "%\nG00X6.\nG01X8.F500\n%\n", modes(1, 0, 1e9), 1, 1},
        {"feed at RAPID FEEDRATE", kFlat, {1, 2.5, 9}, "%\nG01X6.F500\nX8.\n%\n", modes(1, 0, 500), 1, 6},
        // The holder 3 above the tip, the neck 2 above it: 1 into the work.
        {"holder", "MAGAZINE 1\nFLAT 2.2, 20\nLENGTH 3\nARBOR 6, 10\n", {1, 2.5, 6}, "%\nG01X6.F500\nX8.\n%\n",
         modes(0, 3, 1e9), 1, 2},
        {"neck", "MAGAZINE 1\nFLAT 2, 10\nLENGTH2 50, 2, 0, 4\n", {1, 2.5, 7}, "%\nG01X6.F500\nX8.\n%\n",
         modes(0, 3, 1e9), 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioSetup setup = with_table(c.table);
        setup.start = c.start;
        setup.configure = [&](Settings& s, ControllerDef&) { s.checks = c.checks; };
        Scenario s(c.program, setup);
        EXPECT_EQ(s.command(kCmdFastCutResult), kRunNormalEnded);
        EXPECT_EQ(s.step.sweeps, c.swept);
        EXPECT_EQ(s.end.stopCode, c.stopCode);
        EXPECT_EQ(s.sim.run.highSpeed, 0);
    }
}

// Nothing optional is set up: no required-values file, no reload, no workers, no load-limit log;
// the progress display says "Cutting" / "加工状況"; a paused run resumes by its own command
// (32879 + kind) without the set-up; the other run's command leaves it held.
TEST(FastRun, PauseResumesByItsOwnCommandWithoutTheSetUp)
{
    const std::string program = slot_program("M00\n");
    for (uint32_t command : {kCmdFastSkipCut, kCmdFastCutResult}) {
        SCOPED_TRACE(command);
        ScenarioSetup setup;
        // ARBOR CHECK OUTPUT: the normal run would open its required-values file.
        setup.configure = [](Settings& s, ControllerDef&) { s.checks.holder = 1; };
        Scenario s(program, setup);
        s.sim.RunMode = kRunModeM00;
        const std::vector<float> uncut = s.heights();
        EXPECT_EQ(s.command(command), kRunNormalPaused);
        EXPECT_TRUE(s.paused());
        EXPECT_EQ(s.held_line(), "M00");
        EXPECT_EQ(s.sim.run.highSpeed, 1) << "the flag stays while paused";
        EXPECT_EQ(s.step.sweeps, 1);
        const std::vector<float> held = s.heights();

        // The normal run's command does not touch the paused high-speed run.
        EXPECT_EQ(s.command(kCmdCutResult), kRunNormalPaused);
        EXPECT_TRUE(s.paused());
        EXPECT_EQ(s.sim.run.highSpeed, 1);
        EXPECT_TRUE(s.heights() == held);
        EXPECT_EQ(count_of(s.events, "timer_set 5"), 1) << "one pause exit";

        EXPECT_EQ(s.go(), 1);
        EXPECT_EQ(count_of(s.events, "post " + std::to_string(command)), 1);
        EXPECT_EQ(s.ended, 1);
        EXPECT_EQ(s.step.sweeps, 3);
        EXPECT_EQ(s.sim.run.highSpeed, 0);
        EXPECT_EQ(s.end.stopCode, 0);
        for (const char* e : {"required_open", "load_program", "start_workers", "limit_report"})
            EXPECT_EQ(count_of(s.events, e), 0) << e;
        EXPECT_EQ(count_of(s.events, "nc_file"), 1);
        EXPECT_EQ(count_of(s.events, "progress Cutting/加工状況"), 1);
        EXPECT_TRUE(s.undo() == uncut) << "the undo copy was taken once";
        EXPECT_EQ(thr_worker_thread_count(s.ks.pool), 0);
    }
}

// A paused normal run is not the high-speed commands' to resume.
TEST(FastRun, PausedNormalRunIsLeftToItsOwnCommand)
{
    Scenario s(slot_program("M00\n"));
    s.sim.RunMode = kRunModeM00;
    EXPECT_EQ(s.command(kCmdCutResult), kRunNormalPaused);
    const std::vector<float> held = s.heights();
    for (uint32_t command : {kCmdFastSkipCut, kCmdFastCutResult}) {
        EXPECT_EQ(s.command(command), kRunNormalPaused);
        EXPECT_TRUE(s.paused());
        EXPECT_EQ(s.sim.run.highSpeed, 0);
        EXPECT_TRUE(s.heights() == held);
    }
    EXPECT_EQ(s.go(), 1);
    EXPECT_EQ(count_of(s.events, "post 32776"), 1);
    EXPECT_EQ(s.ended, 1);
}

// ESC of a paused high-speed run ends it and clears its flags.
TEST(FastRun, EscOfAPausedRunEndsIt)
{
    Scenario s(slot_program("M00\n"));
    s.sim.RunMode = kRunModeM00;
    EXPECT_EQ(s.command(kCmdFastCutResult), kRunNormalPaused);
    const RunEndResult r = s.esc();
    EXPECT_EQ(r.stopCode, 0);
    EXPECT_EQ(s.ended, 1);
    EXPECT_FALSE(s.paused());
    EXPECT_EQ(s.sim.run.highSpeed, 0);
    EXPECT_EQ(s.sim.run.stoppedByOperator, 0);
    EXPECT_EQ(s.sim.run.kind, kRunNone);
}

// Kind 2 redraws the changed region after every sweep (with the tool picture under TOOL
// DISPLAY) and then reads the escape key; kind 3 draws nothing and reads the key at the block
// loop's head.
TEST(FastRun, DrawingAndTheEscapeKeyAfterASweep)
{
    struct Case {
        const char* name;
        uint32_t command;
        bool escape;
        int32_t sweeps, redraws;
    };
    const Case cases[] = {
        {"skip cut", kCmdFastSkipCut, false, 3, 3},
        {"cut and show the result", kCmdFastCutResult, false, 3, 0},
        {"skip cut, escape held", kCmdFastSkipCut, true, 1, 1},
        {"cut and show the result, escape held", kCmdFastCutResult, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioSetup setup;
        setup.configure = [](Settings& s, ControllerDef&) { s.define.tool_display = 1; };
        Scenario s(slot_program(""), setup);
        s.host.down[run_key::escape] = c.escape;
        EXPECT_EQ(s.command(c.command), kRunNormalEnded);
        EXPECT_EQ(s.step.sweeps, c.sweeps);
        EXPECT_EQ(s.hooks.redraws, c.redraws);
        EXPECT_GE(s.hooks.toolPictures, c.redraws);
        if (c.command == kCmdFastCutResult) {
            EXPECT_EQ(s.hooks.toolPictures, 0);
        }
        EXPECT_EQ(s.end.stopPositionSet, c.escape ? 1 : 0);
        EXPECT_EQ(s.sim.run.highSpeed, 0);
    }
}

}  // namespace
