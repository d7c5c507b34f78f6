// The end of a normal run: the stop code, the associated program, and what the end shows in
// which order.
#include "sim/run_end.h"

#include <gtest/gtest.h>

namespace {

// Drives sim_stop_code, sim_open_with_associated_program and sim_end_run with recorders in place
// of the real hooks, notifier and launcher. The hooks append a short label per call to one shared
// vector, so a test can check order across different callbacks, while message boxes, log lines and
// launched commands are kept in their own lists. The first two tests call their functions
// directly. The other three pass a run state, inputs and an engagement value through sim_end_run,
// then look at the result, the recordings and the state it changed in place. Recorders are built
// fresh for each scenario, so nothing carries over between cases.
struct RecordingHooks : RunEndHooks {
    std::vector<std::string> calls;
    std::string requiredPath = "/tmp/x/length.txt";
    void work_clamp_min_z() override { calls.push_back("clamp"); }
    void sync_end_lockstep() override { calls.push_back("sync1"); }
    void nc_reset_end_state() override { calls.push_back("ncreset"); }
    void close_nc_input() override { calls.push_back("ncclose"); }
    void thr_stop_workers() override { calls.push_back("workers"); }
    void nc_nurbs_free() override { calls.push_back("nurbs"); }
    void set_editor_line(bool) override { calls.push_back("line"); }
    void repaint_tool_window() override { calls.push_back("toolwin"); }
    void restore_start_point() override { calls.push_back("start"); }
    // The flag goes into the label, so a test that expects "tool-move" fails if the end asks for
    // the outline instead.
    void draw_end_tool(bool normal) override { calls.push_back(normal ? "tool-move" : "tool-outline"); }
    void play_end_sound() override { calls.push_back("toolchg"); }
    void play_system_hand() override { calls.push_back("hand"); }
    void play_pokin() override { calls.push_back("pokin"); }
    // Returns default inputs and records nothing, so a call to it never shows up in the expected
    // call lists.
    AlarmInputs alarm_inputs() override { return {}; }
    void progress_close() override { calls.push_back("progress"); }
    void draw_final_picture(bool engaged) override { calls.push_back(engaged ? "final-tool" : "final"); }
    // Both arguments become part of the label: stopped 0 with code 2 gives "required 0 2", which
    // lets tests match the values by a plain string search.
    void write_required_values(int32_t stopped, int32_t code) override
    {
        calls.push_back("required " + std::to_string(stopped) + " " + std::to_string(code));
    }
    // The returned path is what the end hands to the opener; the tests compare the launched
    // argument with it, and no such file has to exist.
    std::string close_required_values() override
    {
        calls.push_back("required-close");
        return requiredPath;
    }
    void out_close_outputs() override { calls.push_back("outputs"); }
    void open_optimised_outputs(bool a, bool b) override
    {
        calls.push_back(std::string("open-opt ") + (a ? "1" : "0") + (b ? "1" : "0"));
    }
    void close_limit_log() override { calls.push_back("limit"); }
    void close_alarm_report() override { calls.push_back("alarm"); }
    void close_interference_report() override { calls.push_back("interference"); }
    void sync_publish_end() override { calls.push_back("sync2"); }
    void restore_cursor() override { calls.push_back("cursor"); }
};

struct RecordingNotifier : MessageNotifier {
    std::vector<std::string> boxes, logs;
    void message_box(std::string_view text, std::string_view caption) override
    {
        boxes.push_back(std::string(caption) + "|" + std::string(text));
    }
    // Answers no and leaves no trace, so the box and log counts in the tests do not include
    // questions.
    bool question_yes_no(std::string_view, std::string_view) override { return false; }
    void log_append(std::string_view text) override { logs.emplace_back(text); }
};

struct RecordingOpener {
    std::vector<std::vector<std::string>> calls;
    FileOpener opener;
    RecordingOpener()
    {
        // The lambda holds this, so a copied recorder would still append to the original's list.
        // Use the object where it was built and pass on its opener member.
        opener.spawn = [this](const std::vector<std::string>& argv) {
            calls.push_back(argv);
            // Nonzero stands for a successful launch; the associated-program test uses 0 for a
            // failed one.
            return 1;
        };
    }
};

}  // namespace

TEST(StopCode, TableFromTheTop)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the row lambdas must not capture anything.
        void (*set)(StopCodeInputs&);
        int32_t code, pokin;
    };
    // Several rows set two conditions at once to pin their priority: taper and attachment each
    // beat arbor, arbor beats length, an NC alarm beats rapid, and rapid beats overload. An NC
    // alarm gives 100 plus its number, so alarm 4 is 104. In these rows pokin is 1 for codes 1, 6
    // and 7 and 0 for the others.
    const Case cases[] = {
        {"taper", [](StopCodeInputs& i) { i.stamp.hitTaper = 1; i.stamp.hitArbor = 1; }, 5, 0},
        {"attachment", [](StopCodeInputs& i) { i.stamp.hitAttachment = 1; i.stamp.hitArbor = 1; }, 8, 0},
        {"holder", [](StopCodeInputs& i) { i.stamp.hitArbor = 1; i.stamp.hitLength = 1; i.checks.fluteLength = 2; }, 2, 0},
        {"holder off", [](StopCodeInputs& i) { i.stamp.hitArbor = 1; i.checks.holder = 4; }, 6, 1},
        {"length", [](StopCodeInputs& i) { i.stamp.hitLength = 1; i.checks.fluteLength = 2; }, 3, 0},
        {"chip", [](StopCodeInputs& i) { i.stamp.hitBottom = 1; i.checks.chipWidth = 2; }, 4, 0},
        {"spindle stopped", [](StopCodeInputs& i) { i.checks.spindle = 1; i.lastStepCut = 1; }, 9, 0},
        {"spindle stopped, no cut", [](StopCodeInputs& i) { i.checks.spindle = 1; }, 6, 1},
        {"low speed", [](StopCodeInputs& i) {
             // Speed 99 is one below the low limit of 100. The range check names the stop even
             // with checks.spindle at 2, a mode in which the stopped-spindle row falls through to
             // 6.
             i.checks.spindle = 2; i.lastStepCut = 1; i.spindle = 1; i.spindleRangeGiven = 1;
             i.spindleLow = 100; i.spindleSpeed = 99; }, 10, 0},
        {"high speed", [](StopCodeInputs& i) {
             i.checks.spindle = 1; i.lastStepCut = 1; i.spindle = 1; i.spindleRangeGiven = 1;
             i.spindleHigh = 100; i.spindleSpeed = 101; }, 10, 0},
        {"M04 not range-checked", [](StopCodeInputs& i) {
             // A spindle value of -1 is neither stopped nor range-checked, so 101 against a limit
             // of 100 still ends as 6.
             i.checks.spindle = 1; i.lastStepCut = 1; i.spindle = -1; i.spindleRangeGiven = 1;
             i.spindleHigh = 100; i.spindleSpeed = 101; }, 6, 1},
        {"nc alarm", [](StopCodeInputs& i) { i.ncAlarm = 4; i.rapid = 1; }, 104, 0},
        {"rapid", [](StopCodeInputs& i) { i.rapid = 1; i.overloadStop = 1; }, 1, 1},
        {"rapid in pause mode", [](StopCodeInputs& i) { i.rapid = 1; i.checks.interference = 2; }, 6, 1},
        {"overload", [](StopCodeInputs& i) { i.overloadStop = 1; }, 7, 1},
        {"otherwise", [](StopCodeInputs&) {}, 6, 1},
        // Checks in their pause mode never name the stop; the rows above the NC alarm beat it.
        {"taper in pause mode", [](StopCodeInputs& i) { i.stamp.hitTaper = 1; i.checks.holder = 4; }, 6, 1},
        {"length in pause mode", [](StopCodeInputs& i) { i.stamp.hitLength = 1; i.checks.fluteLength = 3; }, 6, 1},
        {"chip in pause mode", [](StopCodeInputs& i) { i.stamp.hitBottom = 1; i.checks.chipWidth = 3; }, 6, 1},
        {"spindle stopped in pause mode", [](StopCodeInputs& i) { i.checks.spindle = 2; i.lastStepCut = 1; }, 6, 1},
        {"check row before the nc alarm", [](StopCodeInputs& i) { i.stamp.hitLength = 1; i.checks.fluteLength = 2;
             // Alone this alarm would give 107; the length hit is tested earlier and wins with 3.
             i.ncAlarm = 7; }, 3, 0},
        {"low speed without a range", [](StopCodeInputs& i) {
             // The speed is below the limit, but spindleRangeGiven is left unset, so the limit is
             // ignored and the code is 6.
             i.checks.spindle = 1; i.lastStepCut = 1; i.spindle = 1; i.spindleLow = 100; i.spindleSpeed = 99; }, 6, 1},
    };
    for (const Case& c : cases) {
        StopCodeInputs in;
        // These base values must be set before the row's setter runs, so that a row can override
        // them. Interference 1 lets a rapid name the stop, and holder 3 does the same for the
        // taper, attachment and arbor hits.
        in.checks.interference = 1;
        in.checks.holder = 3;
        in.spindle = 0;
        c.set(in);
        const StopCode got = sim_stop_code(in);
        EXPECT_EQ(got.code, c.code) << c.name;
        EXPECT_EQ(got.pokin, c.pokin) << c.name;
    }
}

TEST(AssociatedProgram, SpawnsXdgOpenWithThePathAsOneArgument)
{
    struct Case {
        bool batch, keepClosed;
        int want;
    };
    // Either flag alone is enough to suppress the launch. That returns 0 without calling spawn,
    // which keeps it distinct from the -1 of a failed launch.
    for (const Case c : {Case{false, false, 1}, Case{true, false, 0}, Case{false, true, 0}, Case{true, true, 0}}) {
        RecordingOpener rec;
        EXPECT_EQ(sim_open_with_associated_program(rec.opener, "/a b/it's; rm.txt", c.batch, c.keepClosed), c.want);
        if (c.want) {
            ASSERT_EQ(rec.calls.size(), 1u);
            // The space, quote and semicolon must arrive untouched in a single second argument; a
            // command joined into one string or split at the space would not match.
            EXPECT_EQ(rec.calls[0], (std::vector<std::string>{"xdg-open", "/a b/it's; rm.txt"}));
        } else {
            EXPECT_TRUE(rec.calls.empty());
        }
    }
    FileOpener failing;
    failing.spawn = [](const std::vector<std::string>&) { return 0; };
    EXPECT_EQ(sim_open_with_associated_program(failing, "/x", false, false), -1);
    // Without a launcher nothing is started.
    FileOpener none;
    EXPECT_EQ(sim_open_with_associated_program(none, "/x", false, false), -1);
}

TEST(EndOfRun, NormalEndOrderAndNoMessage)
{
    SimRunState sim;
    sim.run.kind = kRunRealCut;
    RunEndInputs in;
    in.bottomFilter = 2;
    in.syncMode = 1;
    in.threadnc = 2;
    in.soundOn = 1;
    in.progressBar = 1;
    in.stop.checks.fluteLength = 1;  // a required value is computed
    // Starts away from -1 so the later check proves that the end resets it.
    int32_t engagement = 3;
    RecordingHooks hooks;
    RecordingNotifier note;
    RecordingOpener rec;
    const RunEndResult r = sim_end_run(sim, in, engagement, note, hooks, rec.opener);
    EXPECT_EQ(r.stopCode, 0);
    EXPECT_EQ(engagement, -1);
    // The whole list is compared, so an extra, missing or reordered call fails the test. With
    // syncMode 1 "sync1" is expected but "sync2" is not, and the required values are written
    // before they are closed.
    const std::vector<std::string> want{"clamp",   "sync1",    "ncreset",        "ncclose", "workers",
                                        "line",    "toolwin",  "tool-move",      "toolchg", "progress",
                                        "required 0 0", "required-close", "limit", "alarm", "interference",
                                        "cursor"};
    EXPECT_EQ(hooks.calls, want);
    EXPECT_TRUE(note.boxes.empty());
    // Stops the test here if nothing was launched, since the next line indexes the first call.
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0], (std::vector<std::string>{"xdg-open", hooks.requiredPath}));
    EXPECT_EQ(sim.run.kind, kRunNone);
}

TEST(EndOfRun, InterferenceEndShowsTheStopCode)
{
    SimRunState sim;
    sim.run.kind = kRunSkipCut;
    // With cut_state 4 and no interruption the end takes its code from the stop inputs: an arbor
    // hit with holder check 3 gives 2. The state must be back at 0 afterwards.
    sim.cut_state = 4;
    RunEndInputs in;
    in.soundOn = 1;
    in.ncPath = "/p/a.nc";
    in.stop.checks.holder = 3;
    in.stop.stamp.hitArbor = 1;
    in.controlPoint = {1, 2, 3};
    int32_t engagement = 1;
    RecordingHooks hooks;
    RecordingNotifier note;
    RecordingOpener rec;
    const RunEndResult r = sim_end_run(sim, in, engagement, note, hooks, rec.opener);
    EXPECT_EQ(r.stopCode, 2);
    // A control point is supplied, yet no stop position is kept, because this run was not
    // interrupted.
    EXPECT_EQ(r.stopPositionSet, 0);
    EXPECT_EQ(sim.cut_state, 0);
    EXPECT_EQ(note.boxes.size(), 1u);
    // These searches check that the calls happened, not their order.
    EXPECT_NE(std::find(hooks.calls.begin(), hooks.calls.end(), "hand"), hooks.calls.end());
    EXPECT_NE(std::find(hooks.calls.begin(), hooks.calls.end(), "required 0 2"), hooks.calls.end());
    EXPECT_NE(std::find(hooks.calls.begin(), hooks.calls.end(), "start"), hooks.calls.end());
    EXPECT_TRUE(rec.calls.empty());  // no required values wanted
}

TEST(EndOfRun, WhoShowsWhat)
{
    struct Case {
        const char* name;
        int32_t kind, cutState, interrupted, stopped, ncAlarm, startSeen, logging;
        int32_t wantCode;
        size_t boxes, logs;
        bool stopPos;
    };
    // In these rows a stop position is kept exactly when the run was interrupted. A missing start
    // code gives 103 in an uninterrupted run, but 0 when the run was interrupted without an alarm.
    // An NC alarm is reported either way: alarm 4 on an interrupted run still gives 104 and one
    // box.
    const Case cases[] = {
        {"escape: no message, no sound", 1, 4, 1, 1, 0, 1, 0, 0, 0, 0, true},
        {"nc alarm during the run is interrupted and still shown", 1, 0, 1, 0, 4, 1, 0, 104, 1, 0, true},
        {"missing start code", 1, 0, 0, 0, 0, 0, 0, 103, 1, 0, false},
        {"nc alarm in a logging run goes to the log", 2, 0, 0, 0, 2, 1, 1, 102, 0, 1, false},
        {"path display shows only nc alarms", 4, 0, 0, 0, 5, 1, 0, 105, 1, 0, false},
        {"kind 3 shows once at the end", 3, 4, 0, 0, 0, 1, 0, 6, 1, 0, false},
        {"nc alarm marks the run interrupted and is still shown", 3, 1, 1, 0, 2, 1, 0, 102, 1, 0, true},
        {"input that never opened ends quietly", 3, 1, 1, 0, 0, 0, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SimRunState sim;
        sim.run.kind = c.kind;
        sim.cut_state = c.cutState;
        sim.run.interrupted = c.interrupted;
        sim.run.stoppedByOperator = c.stopped;
        sim.run.loggingRun = c.logging;
        RunEndInputs in;
        // Batch follows the logging flag, so the logging row exercises both together and does not
        // show which of them sends the message to the log.
        in.batch = c.logging;
        in.soundOn = 1;
        in.startCodeSeen = c.startSeen;
        in.stop.ncAlarm = c.ncAlarm;
        in.controlPoint = {4, 5, 6};
        int32_t engagement = -1;
        RecordingHooks hooks;
        RecordingNotifier note;
        RecordingOpener rec;
        const RunEndResult r = sim_end_run(sim, in, engagement, note, hooks, rec.opener);
        EXPECT_EQ(r.stopCode, c.wantCode) << c.name;
        EXPECT_EQ(note.boxes.size(), c.boxes) << c.name;
        EXPECT_EQ(note.logs.size(), c.logs) << c.name;
        EXPECT_EQ(r.stopPositionSet != 0, c.stopPos) << c.name;
        if (c.stopPos) {
            EXPECT_EQ(r.stopPosition, (std::array<double, 3>{4, 5, 6})) << c.name;
        }
        // Either sound counts, because this table checks whether the end was audible and not which
        // sound was chosen.
        const bool sounded = std::find(hooks.calls.begin(), hooks.calls.end(), "toolchg") != hooks.calls.end() ||
                             std::find(hooks.calls.begin(), hooks.calls.end(), "hand") != hooks.calls.end();
        // Interrupted with no alarm, as in the escape row, must be silent; interrupted with alarm
        // 4 must still sound.
        EXPECT_EQ(sounded, !c.interrupted || c.ncAlarm > 0) << c.name;
        // For the escape row this builds "required 1 0", so the operator's stop has to reach the
        // required-values hook even though the stop code is 0.
        const std::string req = "required " + std::to_string(c.stopped) + " " + std::to_string(c.wantCode);
        EXPECT_NE(std::find(hooks.calls.begin(), hooks.calls.end(), req), hooks.calls.end()) << c.name;
        // The flag decides the stop position and the sound, then has to be cleared by the time the
        // end returns.
        EXPECT_EQ(sim.run.interrupted, 0) << c.name;
    }
}
