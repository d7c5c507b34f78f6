// Pausing, resuming and stopping a normal run on a recording run host.
#include "sim/run_pause.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/sim/null_run_hooks.h"
#include "tests/sim/run_test_util.h"

namespace {

// Writes into the same list as the recording run host, so a test can check the order of hook calls
// against timer and post calls.
struct RecordingPauseHooks : NullPauseHooks {
    Events& events;
    explicit RecordingPauseHooks(Events& e) : events(e) {}
    void show_held_line() override { events.push_back("held_line"); }
    void menu_disable_run() override { events.push_back("menu_off"); }
    void repaint_all() override { events.push_back("repaint"); }
    void restore_cursor() override { events.push_back("cursor"); }
    void play_air_cut_loop() override { events.push_back("air_loop"); }
    void show_blink() override { events.push_back("blink"); }
    void clear_interference() override { events.push_back("clear_interference"); }
};

// Only the three closing calls that the ESC test counts are recorded. Their "end:" prefix keeps
// them apart from the entries of the pause hooks and the host in the shared list.
struct EndHooks : RunEndHooks {
    Events& events;
    explicit EndHooks(Events& e) : events(e) {}
    void work_clamp_min_z() override {}
    void sync_end_lockstep() override {}
    void nc_reset_end_state() override {}
    void close_nc_input() override { events.push_back("end:ncclose"); }
    void thr_stop_workers() override {}
    void nc_nurbs_free() override {}
    void set_editor_line(bool) override {}
    void repaint_tool_window() override {}
    void restore_start_point() override {}
    void draw_end_tool(bool) override {}
    void play_end_sound() override {}
    void play_system_hand() override {}
    void play_pokin() override {}
    AlarmInputs alarm_inputs() override { return {}; }
    void progress_close() override {}
    void draw_final_picture(bool) override {}
    void write_required_values(int32_t, int32_t) override {}
    std::string close_required_values() override { return {}; }
    void out_close_outputs() override {}
    void open_optimised_outputs(bool, bool) override {}
    void close_limit_log() override {}
    void close_alarm_report() override { events.push_back("end:alarm"); }
    void close_interference_report() override { events.push_back("end:interference"); }
    void sync_publish_end() override {}
    void restore_cursor() override {}
};

struct PauseFixture : RunFixture {
    RunPauseState p;
    // The hooks keep a reference to the fixture's event list. The list belongs to the base class,
    // which is constructed before this member and destroyed after it, so the reference stays
    // valid.
    RecordingPauseHooks hooks{events};
    PauseFixture() { sim.run.kind = kRunRealCut; }
    // A run held at its line by a stop.
    void hold()
    {
        pause();
        // Does the work of leaving the run loop for a pause: it shows the held line, arms the
        // resume timer and may start the air-cut loop. It comes after pause() because it needs a
        // run that is already held.
        sim_pause_exit(ctx, p, hooks);
    }
};

}  // namespace

// The delay depends on both fields: 500 when not waiting, 100 when waiting with sync_mode 0, and 0
// when waiting with sync_mode 2. The repaint and the menu change depend on sync_mode alone and are
// left out at 2.
TEST(RunPause, PauseExitArmsTimerFiveOnceWithItsDelay)
{
    struct Case {
        int32_t waiting;
        uint8_t sync;
        std::string timer;
        bool repaint;
    };
    for (const Case& k : {Case{0, 0, "timer_set 5 500", true}, Case{1, 0, "timer_set 5 100", true},
                          Case{1, 2, "timer_set 5 0", false}, Case{0, 2, "timer_set 5 500", false}}) {
        PauseFixture f;
        f.settings.sync.sync_mode = k.sync;
        f.p.waiting = k.waiting;
        // Starts at 1 so that the reset to 0 checked below can be seen.
        f.p.blink_state = 1;
        f.events.clear();
        f.hold();
        // The bare name counts the call whatever its arguments, so exactly one timer is armed; the
        // next line then checks its id and delay.
        EXPECT_EQ(count_of(f.events, "timer_set"), 1) << k.timer;
        EXPECT_EQ(count_of(f.events, k.timer), 1) << k.timer;
        EXPECT_EQ(count_of(f.events, "repaint") + count_of(f.events, "menu_off"), k.repaint ? 2 : 0) << k.timer;
        EXPECT_EQ(f.events.front(), "held_line");
        // resume_timer holds the id of the armed timer and 0 when there is none; the tick relies
        // on this to tell whether it is wanted.
        EXPECT_EQ(f.p.resume_timer, 5);
        EXPECT_EQ(f.p.blink_state, 0);
        EXPECT_EQ(f.sim.run.kind, kRunRealCut) << "the run's kind stays";
    }
}

// The loop starts only in the first row: a real cut, cut_state 1 and sound on. There cut_state
// drops to 0. It also drops from 2 to 0 in the skip-cut row without a loop, but stays 1 with the
// sound off or in a cut-result run.
TEST(RunPause, PauseFromCuttingStartsTheAirCutLoop)
{
    struct Case {
        int32_t kind, cut, sound;
        int loops;
        int32_t cutAfter;
    };
    for (const Case& k : {Case{kRunRealCut, 1, 1, 1, 0}, Case{kRunSkipCut, 2, 1, 0, 0}, Case{kRunRealCut, 1, 0, 0, 1},
                          Case{kRunCutResult, 1, 1, 0, 1}}) {
        PauseFixture f;
        f.sim.run.kind = k.kind;
        f.sim.cut_state = k.cut;
        f.settings.define.sound_on = k.sound;
        f.hold();
        EXPECT_EQ(count_of(f.events, "air_loop"), k.loops) << k.kind << " " << k.cut << " " << k.sound;
        EXPECT_EQ(f.sim.cut_state, k.cutAfter) << k.kind << " " << k.cut << " " << k.sound;
    }
}

TEST(RunPause, GoResumesWithoutRepeatingTheSetUp)
{
    PauseFixture f;
    f.sim.run.kind = kRunSkipCut;
    // Raised before the pause to show that GO clears the alarm; left set, it could count as a
    // reason to stop again.
    f.nc.state.offsetAlarm = 1;
    f.hold();
    f.events.clear();
    ASSERT_EQ(sim_resume_paused_run(f.ctx, f.p, f.hooks), 1);
    // The whole list is compared, so the order counts: the timer is killed before the command is
    // posted. The number follows the kind of run: this skip cut posts 32775, while the real cuts
    // in other tests post 32774.
    EXPECT_EQ(f.events, (Events{"clear_interference", "stop_animation", "timer_kill 5", "post 32775"}));
    EXPECT_EQ(f.nc.state.offsetAlarm, 0);
    EXPECT_EQ(f.p.resume_timer, 0);

    // The posted command re-enters the run: only the steps common to a resume.
    f.events.clear();
    EXPECT_EQ(f.setup(kCmdRunResumeBase + kRunSkipCut), kRunSetupLoop);
    // These steps belong to a first start. A resume goes straight to the loop with what the run
    // already has loaded and opened.
    for (const char* setUp : {"load_program", "nc_file", "start_workers", "required_open", "open_outputs"})
        EXPECT_EQ(count_of(f.events, setUp), 0) << setUp;
    EXPECT_EQ(count_of(f.events, "jump"), 1) << "the editor line of the held block";
    EXPECT_EQ(f.head(kCmdRunResumeBase + kRunSkipCut), kBlockHeadResume);
    EXPECT_EQ(f.nc.nc_held_line, 1) << "the held line is consumed by the next move";
}

TEST(RunPause, GoWhileWaitingOrNotPausedDoesNothing)
{
    PauseFixture f;
    f.p.waiting = 1;
    f.hold();
    f.events.clear();
    EXPECT_EQ(sim_resume_paused_run(f.ctx, f.p, f.hooks), 0);
    // An empty list means that GO did not even kill the timer, which the wait still needs for its
    // ticks.
    EXPECT_TRUE(f.events.empty());

    PauseFixture g;  // not paused
    EXPECT_EQ(sim_resume_paused_run(g.ctx, g.p, g.hooks), 0);
    // This list was not cleared after set-up, so only the posts are counted.
    EXPECT_EQ(count_of(g.events, "post"), 0);
}

TEST(RunPause, HighSpeedRunResumesByItsOwnCommand)
{
    PauseFixture f;
    f.sim.run.kind = kRunCutResult;
    // This flag decides the command: the run posts 32882 instead of a number chosen by its kind.
    f.sim.run.highSpeed = 1;
    f.hold();
    ASSERT_EQ(sim_resume_paused_run(f.ctx, f.p, f.hooks), 1);
    EXPECT_EQ(count_of(f.events, "post 32882"), 1);
}

TEST(RunPause, EscEndsThePausedRunAndClearsTheHeldLine)
{
    PauseFixture f;
    f.hold();
    // The request is set by hand as the reason for the stop. The end of the run must use it up, or
    // it would still be pending for the next run.
    f.sim.run.stopRequest = 1;
    EndHooks end{f.events};
    RunEndInputs in;
    in.batch = 1;
    int32_t engagement = -1;
    FileOpener opener;
    f.events.clear();
    const RunEndResult r = sim_stop_paused_run(f.ctx, f.p, in, engagement, end, opener);
    // A stopCode of -1 is the answer for "no paused run", as the second call below shows; any
    // other value means that the run was ended.
    EXPECT_NE(r.stopCode, -1);
    // The timer goes first, before any closing step, so no new tick is due from it while the run
    // is being taken down.
    EXPECT_EQ(f.events.front(), "timer_kill 5");
    EXPECT_EQ(count_of(f.events, "end:ncclose"), 1) << "the end of run closed the input";
    EXPECT_EQ(count_of(f.events, "end:alarm"), 1);
    EXPECT_EQ(count_of(f.events, "end:interference"), 1);
    EXPECT_EQ(f.nc.nc_held_line, 0);
    EXPECT_EQ(f.sim.run.kind, kRunNone);
    EXPECT_EQ(f.sim.run.stopRequest, 0);
    EXPECT_EQ(f.p.resume_timer, 0);
    EXPECT_FALSE(sim_run_paused(f.ctx));

    // A second ESC finds no paused run.
    f.events.clear();
    EXPECT_EQ(sim_stop_paused_run(f.ctx, f.p, in, engagement, end, opener).stopCode, -1);
    EXPECT_TRUE(f.events.empty());
}

TEST(RunPause, TimerTickBlinksAndIsIgnoredWhenNotArmedOrReentered)
{
    PauseFixture f;
    EXPECT_EQ(sim_pause_tick(f.ctx, f.p, f.hooks), 0);
    EXPECT_TRUE(f.events.empty()) << "no resume timer: the tick is ignored";

    f.hold();
    f.events.clear();
    EXPECT_EQ(sim_pause_tick(f.ctx, f.p, f.hooks), 0) << "not waiting: only the GO resumes";
    // A tick brings the main window forward and then draws the blink. blink_state flips each time:
    // 0 to 1 here, back to 0 on the next tick.
    EXPECT_EQ(f.events, (Events{"activate", "blink"}));
    EXPECT_EQ(f.p.blink_state, 1);
    sim_pause_tick(f.ctx, f.p, f.hooks);
    EXPECT_EQ(f.p.blink_state, 0);

    // Marks a tick as still running. The timer is still armed, so this flag alone makes the nested
    // tick return without events.
    f.p.in_tick = 1;
    f.events.clear();
    EXPECT_EQ(sim_pause_tick(f.ctx, f.p, f.hooks), 0);
    EXPECT_TRUE(f.events.empty());
}

TEST(RunPause, WaitMCodeCreatesTheFileAndTimerResumesWhenItIsGone)
{
    PauseFixture f;
    // waitCodes and waitFiles run in parallel. M code 101 matches entry 1, so wait_index becomes 1
    // and only "wait1" is created; entry 0 must stay untouched.
    f.ctl.waitCount = 2;
    f.ctl.waitCodes[0] = 100;
    f.ctl.waitCodes[1] = 101;
    f.ctl.waitFiles[0] = "wait0";
    f.ctl.waitFiles[1] = "wait1";
    f.nc.state.mCode = 101;
    PauseTriggerInputs in;
    in.waitDir = f.dir.path;
    ASSERT_EQ(sim_pause_triggers(f.ctx, f.p, in), 1);
    EXPECT_EQ(f.p.waiting, 1);
    EXPECT_EQ(f.p.wait_index, 1);
    EXPECT_EQ(f.sim.run.stopRequest, 1);
    const std::string file = f.dir.file("wait1");
    ASSERT_TRUE(std::filesystem::exists(file));
    // The file has no content: its existence is the whole signal, and its removal ends the wait.
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_FALSE(std::filesystem::exists(f.dir.file("wait0")));

    f.hold();
    EXPECT_EQ(count_of(f.events, "timer_set 5 100"), 1);
    EXPECT_EQ(sim_pause_tick(f.ctx, f.p, f.hooks), 0) << "the file is still there";
    EXPECT_EQ(sim_resume_paused_run(f.ctx, f.p, f.hooks), 0) << "GO does not end a wait";
    std::filesystem::remove(file);
    f.events.clear();
    // The tick finds the file gone and resumes by itself, without a GO: it returns 1, posts the
    // run's command, and clears both the wait and the timer.
    EXPECT_EQ(sim_pause_tick(f.ctx, f.p, f.hooks), 1);
    EXPECT_EQ(count_of(f.events, "post 32774"), 1);
    EXPECT_EQ(f.p.waiting, 0);
    EXPECT_EQ(f.p.resume_timer, 0);
}

TEST(RunPause, TriggersInOrderAndTheirExemptions)
{
    struct Case {
        const char* name;
        int32_t stopKey, offsetAlarm, radiusStop, interference, watch, optimise, logging, batch, kind;
        int32_t want;
        int32_t watchAfter;
    };
    // watchAfter shows which check answered. The stop key comes first and leaves a watch hit at 1,
    // while a stop by offset alarm clears it to 0. Batch and logging runs ignore the stop key, but
    // logging still stops at a watched cell. An optimising run ignores both interference and the
    // watch hit, and the path display ignores everything, even with all causes set.
    const Case cases[] = {
        {"nothing", 0, 0, 0, 0, 0, 0, 0, 0, kRunRealCut, 0, 0},
        {"stop key", 1, 0, 0, 0, 1, 0, 0, 0, kRunRealCut, 1, 1},
        {"stop key in batch", 1, 0, 0, 0, 0, 0, 0, 1, kRunRealCut, 0, 0},
        {"stop key in a logging run", 1, 0, 0, 0, 0, 0, 1, 0, kRunRealCut, 0, 0},
        {"offset alarm with stop flag", 0, 1, 1, 0, 1, 0, 0, 0, kRunRealCut, 1, 0},
        {"offset alarm without stop flag", 0, 1, 0, 0, 0, 0, 0, 0, kRunRealCut, 0, 0},
        {"interference", 0, 0, 0, 1, 0, 0, 0, 0, kRunSkipCut, 1, 0},
        {"interference while optimising", 0, 0, 0, 1, 1, 1, 0, 0, kRunCutResult, 0, 1},
        {"watched cell", 0, 0, 0, 0, 1, 0, 0, 0, kRunCutResult, 1, 0},
        {"watched cell in a logging run", 0, 0, 0, 0, 1, 0, 1, 0, kRunCutResult, 1, 0},
        {"path display", 1, 1, 1, 1, 1, 0, 0, 0, kRunPathPoints, 0, 1},
    };
    for (const Case& k : cases) {
        PauseFixture f;
        f.sim.run.kind = k.kind;
        f.settings.define.stop_key = 0x11;
        // The host is asked for the same key code that the settings name as stop key, so both must
        // agree for the press to count.
        f.host.down[0x11] = k.stopKey != 0;
        f.nc.state.offsetAlarm = k.offsetAlarm;
        f.ctl.radiusOffsetStop = k.radiusStop;
        f.sim.run.watchHit = k.watch;
        f.sim.run.optimise = k.optimise;
        f.sim.run.loggingRun = k.logging;
        f.cl.batch_mode = k.batch;
        PauseTriggerInputs in;
        in.interferencePending = k.interference;
        EXPECT_EQ(sim_pause_triggers(f.ctx, f.p, in), k.want) << k.name;
        // The return value and the request must agree: a trigger that fires leaves stopRequest at
        // 1, one that does not leaves it at 0.
        EXPECT_EQ(f.sim.run.stopRequest, k.want) << k.name;
        EXPECT_EQ(f.sim.run.watchHit, k.watchAfter) << k.name;
        EXPECT_EQ(f.p.waiting, 0) << k.name;
    }
}

TEST(RunPause, SecondPauseAfterAResume)
{
    PauseFixture f;
    f.hold();
    ASSERT_EQ(sim_resume_paused_run(f.ctx, f.p, f.hooks), 1);
    f.nc.nc_held_line = 0;  // the next move consumed the held line
    EXPECT_FALSE(sim_run_paused(f.ctx));
    EXPECT_EQ(sim_pause_tick(f.ctx, f.p, f.hooks), 0) << "a stale tick after the resume is ignored";

    f.events.clear();
    // A watch hit gives the second pause a cause of its own, and the timer must then be armed
    // afresh with the full delay of 500.
    f.sim.run.watchHit = 1;
    ASSERT_EQ(sim_pause_triggers(f.ctx, f.p, PauseTriggerInputs{}), 1);
    f.hold();
    EXPECT_EQ(count_of(f.events, "timer_set 5 500"), 1);
    EXPECT_EQ(f.p.resume_timer, 5);
    f.events.clear();
    ASSERT_EQ(sim_resume_paused_run(f.ctx, f.p, f.hooks), 1);
    EXPECT_EQ(count_of(f.events, "post 32774"), 1);
}

namespace {

// A move source that counts the lines the stop-mode test reads.
struct LineCountingMoves : MoveSource {
    int reads = 0;
    bool pending = false, ready = false;
    // With 0 the source has no line to give and leaves nc_line as it was.
    int32_t readResult = 1;
    std::string next = "M00\n";
    void next_move(NcContext&) override {}
    void move_to_cutting_side(NcContext&) override {}
    bool block_moves_pending(const NcContext&) override { return pending; }
    bool prefetch_ready(NcContext&) override { return ready; }
    int32_t read_next_line(NcContext& nc) override
    {
        // Failed reads count too, which is why the "no line" case expects one read.
        ++reads;
        if (readResult) nc.nc_line = next;
        return readResult;
    }
};

}  // namespace

TEST(RunPause, StopModeTestReadsAndHoldsTheLineOnlyWhenItMust)
{
    struct Case {
        const char* name;
        int32_t mode, request, optimise, pending, readResult;
        int32_t want, reads, held, requestAfter, skip;
        // The defaults let the rows that do not deal with the read-ahead leave these two out.
        int32_t preRead = 0, ready = 0;  // the PRE READ count; the read-ahead needs no line
    };
    // A request survives when the test has to put the stop off, as with pending points or a
    // read-ahead that needs no line, so it can act later. It is used up by a pause and dropped by
    // an optimising run. The last three rows show that ready matters only with a PRE READ count:
    // 10 with ready 1 reads nothing, 0 with ready 1 reads and holds the line.
    const Case cases[] = {
        {"no mode, no request: untested", kRunModeNone, 0, 0, 0, 1, kStopTestMove, 0, 0, 0, 0},
        {"M00 mode, M00 line: held", kRunModeM00, 0, 0, 0, 1, kStopTestPause, 1, 1, 0, 0},
        {"request stops whatever the line", kRunModeNone, 1, 0, 0, 1, kStopTestPause, 1, 1, 0, 0},
        {"optimising run drops its request", kRunModeNone, 1, 1, 0, 1, kStopTestMove, 0, 0, 0, 0},
        {"points of the block are not parted", kRunModeSingle, 1, 0, 1, 1, kStopTestMove, 0, 0, 1, 0},
        {"no line: nothing handled twice", kRunModeSingle, 0, 0, 0, 0, kStopTestNoLine, 1, 0, 0, 1},
        {"read-ahead needs no line: nothing read", kRunModeSingle, 1, 0, 0, 1, kStopTestMove, 0, 0, 1, 0, 10, 1},
        {"read-ahead replays a line: read and held", kRunModeM00, 0, 0, 0, 1, kStopTestPause, 1, 1, 0, 0, 10, 0},
        {"without PRE READ the read-ahead is not asked", kRunModeM00, 0, 0, 0, 1, kStopTestPause, 1, 1, 0, 0, 0, 1},
    };
    for (const Case& k : cases) {
        PauseFixture f;
        f.sim.RunMode = k.mode;
        f.sim.run.stopRequest = k.request;
        f.sim.run.optimise = k.optimise;
        LineCountingMoves moves;
        moves.pending = k.pending != 0;
        moves.ready = k.ready != 0;
        moves.readResult = k.readResult;
        f.ctl.preRead = k.preRead;
        EXPECT_EQ(sim_stop_mode_test(f.ctx, moves), k.want) << k.name;
        EXPECT_EQ(moves.reads, k.reads) << k.name;
        // Set only together with a pause: the line has been read but not carried out, so the
        // resumed run must take it instead of reading another.
        EXPECT_EQ(f.nc.nc_held_line, k.held) << k.name;
        EXPECT_EQ(f.sim.run.stopRequest, k.requestAfter) << k.name;
        // Set only when the read gave no line, so that the move still in the context is not
        // carried out a second time.
        EXPECT_EQ(f.nc.nc_skip_move, k.skip) << k.name;
    }
}
