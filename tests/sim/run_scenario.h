// The pause and stop scenarios of the normal run as the shell wires them, on hooks of their own:
// small NC programs taken apart by the NC interpreter, cut by the cutting kernel with its worker
// pool, on a host with a virtual clock, driven the way the shell drives a run (the run command,
// GO, ESC, timer-5 ticks and the posted resume commands), with the real report files. The sim
// tests run their cases on it; the App tests run the same cases through the program's own
// wiring and compare.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/deffile.h"
#include "core/lang.h"
#include "core/report_paths.h"
#include "core/tooltable.h"
#include "links/interference_report.h"
#include "links/limit_logs.h"
#include "nc/nc_input.h"
#include "platform/paths.h"
#include "sim/nc_move_source.h"
#include "sim/required_values.h"
#include "sim/run_fast.h"
#include "sim/run_pause.h"
#include "sim/worker_pool.h"
#include "tests/sim/null_run_hooks.h"
#include "tests/sim/run_test_util.h"

// Tool 1 logs its area limit (kind 11), so that every run has its limit log open.
constexpr const char* kTable = "MAGAZINE 1\nFLAT 2.2, 20\nLENGTH 50\nLIMITP 100000\n";

// A slot along X from the start at X1 in three moves (4, 6 and 4 steps), with `mid` as the
// line between the first and the second, then up out of the work.
inline std::string slot_program(const std::string& mid)
{
    return "%\nG01X3.Y2.5Z9.F500\n" + mid + "X6.\nX8.\nG01Z12.\n%\n";
}

struct ScenarioServices : FakeRunServices {
    KernelState& ks;
    LimitLog& limit;
    const ToolTableState& table;
    int32_t threadnc = 0;
    ScenarioServices(Events& e, KernelState& k, LimitLog& l, const ToolTableState& t)
        : FakeRunServices(e), ks(k), limit(l), table(t)
    {
    }
    void thr_start_workers() override
    {
        FakeRunServices::thr_start_workers();
        ::thr_start_workers(ks.pool, threadnc);
    }
    void out_open_limit_report(int32_t tool) override
    {
        FakeRunServices::out_open_limit_report(tool);
        if (size_t(tool) < table.tool_limits.size()) ::out_open_limit_report(limit, table.tool_limits[size_t(tool)].kind);
    }
};

// The step hooks as the shell wires them to the reports: the stop decision, the interference
// lines and the limit-log lines.
struct ScenarioStepHooks : NullStepHooks, ReportSideEffects {
    InterferenceReport& report;
    LimitLog& limit;
    const KernelState& ks;
    const NcContext& nc;
    const Settings& settings;
    SimRunState& sim;
    const ToolTableState& table;
    ScenarioStepHooks(InterferenceReport& r, LimitLog& l, const KernelState& k, const NcContext& n, const Settings& s,
                      SimRunState& sm, const ToolTableState& t)
        : report(r), limit(l), ks(k), nc(n), settings(s), sim(sm), table(t)
    {
    }
    int32_t limit_kind(int32_t tool) const
    {
        return tool >= 0 && size_t(tool) < table.tool_limits.size() ? table.tool_limits[size_t(tool)].kind : 0;
    }
    StepConditions conditions() const
    {
        const NcMove& m = nc.move;
        return msg_step_conditions(ks.result, StepMove{m.motion, m.feed, m.spindle, double(nc.state.spindleSpeed)},
                                   settings.checks, settings);
    }
    ReportLine line() const { return ReportLine{0, nc.nc_line_count, "", 0, nc.nc_line}; }
    int32_t msg_evaluate_stop_checks() override
    {
        return ::msg_evaluate_stop_checks(report, settings.checks, conditions());
    }
    void out_write_interference_step(int32_t k, int32_t n, const NcVec& p) override
    {
        if (!report.file) out_open_interference2_report(report, settings.checks, conditions());
        out_write_interference2_line(report, settings.checks, conditions(), line());
        ::out_write_interference_step(report, k, n, p.data());
    }
    void out_write_interference_line() override
    {
        ::out_write_interference_line(report, line(), sim.cut_state, true, false, *this);
    }
    int32_t interference_state() override { return report.interference; }
    // The changed regions and tool pictures drawn while the run cut.
    int32_t redraws = 0, toolPictures = 0;
    void draw_update_region(int32_t) override { ++redraws; }
    void draw_move_tool(const NcVec&) override { ++toolPictures; }
    void limit_log_tool(int32_t tool) override { out_limit_log_tool(limit, limit_kind(tool), tool); }
    void limit_log_line(int32_t tool, int32_t cutClass, double value, double) override
    {
        out_limit_log_step(limit, limit_kind(tool), nc.nc_line_count, nc.state.toolPosition.data(), value, cutClass);
    }
    void repaint_tool_window() override {}
    void play_system_hand() override {}
};

struct ScenarioPauseHooks : NullPauseHooks {
    Events& events;
    InterferenceReport& report;
    ScenarioPauseHooks(Events& e, InterferenceReport& r) : events(e), report(r) {}
    void show_held_line() override { events.push_back("held_line"); }
    void menu_disable_run() override { events.push_back("menu_off"); }
    void menu_enable_run() override { events.push_back("menu_on"); }
    void clear_interference() override
    {
        report.interference = 0;
        report.InterferenceFlags.fill(0);
    }
};

// The end of run as the shell wires it: the real NC input, worker pool and report files.
struct ScenarioEndHooks : RunEndHooks, ReportSideEffects {
    std::vector<std::string> calls;
    NcContext& nc;
    KernelState& ks;
    LimitLog& limit;
    InterferenceReport& report;
    SimRunState& sim;
    FileOpener& opener;
    ScenarioEndHooks(NcContext& n, KernelState& k, LimitLog& l, InterferenceReport& r, SimRunState& s, FileOpener& o)
        : nc(n), ks(k), limit(l), report(r), sim(s), opener(o)
    {
    }
    void work_clamp_min_z() override { calls.push_back("clamp"); }
    void sync_end_lockstep() override { calls.push_back("sync1"); }
    void nc_reset_end_state() override { calls.push_back("ncreset"); }
    void close_nc_input() override
    {
        calls.push_back("ncclose");
        nc_close_input(nc);
    }
    void thr_stop_workers() override
    {
        calls.push_back("workers");
        ::thr_stop_workers(ks.pool);
    }
    void nc_nurbs_free() override { calls.push_back("nurbs"); }
    void set_editor_line(bool) override { calls.push_back("line"); }
    void repaint_tool_window() override {}
    void restore_start_point() override {}
    void draw_end_tool(bool) override { calls.push_back("tool"); }
    void play_end_sound() override { calls.push_back("endsound"); }
    void play_system_hand() override {}
    void play_pokin() override {}
    AlarmInputs alarm_inputs() override { return {}; }
    void progress_close() override { calls.push_back("progress"); }
    void draw_final_picture(bool) override { calls.push_back("final"); }
    void write_required_values(int32_t stopped, int32_t code) override
    {
        calls.push_back("required " + std::to_string(stopped) + " " + std::to_string(code));
    }
    std::string close_required_values() override { return {}; }
    void out_close_outputs() override { calls.push_back("outputs"); }
    void open_optimised_outputs(bool, bool) override {}
    void close_limit_log() override
    {
        calls.push_back("limit");
        out_close_limit_log(limit, 11, true, true, opener);
    }
    void close_alarm_report() override { calls.push_back("alarm"); }
    void close_interference_report() override
    {
        calls.push_back("interference");
        msg_close_interference_report(report, {}, sim.cut_state, true, false, true, *this, opener);
    }
    void sync_publish_end() override { calls.push_back("sync2"); }
    void restore_cursor() override { calls.push_back("cursor"); }
};

// What a scenario starts from besides its defaults: the tool table's text and the tool in the
// spindle, the control point, and a change of the settings and the controller made before the
// table is read (an App test hands in the program's own).
struct ScenarioSetup {
    std::string table = kTable;
    int32_t tool = 1;
    NcVec start{1, 2.5, 9};
    std::function<void(Settings&, ControllerDef&)> configure;
};

// A 10 x 5 block at pitch 0.5 with its top at Z 10, a flat mill of 2.2, the NC interpreter as
// the move source, three cutting workers, the report files in the fixture's folder, and the
// shell's part of a run.
struct Scenario : RunFixture {
    ToolTableState table;
    DefFileState files;
    KernelState ks;
    NcMoveSource moves;
    InterferenceReport report;
    LimitLog limit;
    ScenarioStepHooks hooks{report, limit, ks, nc, settings, sim, table};
    RecordingMessageHost warn;
    ReportErrors errors;
    RunStepState step;
    RunPauseState pause;
    ScenarioPauseHooks pause_hooks{events, report};
    FileOpener opener;
    ScenarioServices real_services{events, ks, limit, table};
    ScenarioEndHooks end_hooks{nc, ks, limit, report, sim, opener};
    RunContext run_ctx{sim,      nc,       grid,    settings,      cl,   tool, machine, definitions, current_tool,
                       log,      notifier, display, host,          real_services};
    RunDriver real_driver{run_ctx, ks, work_state, table, moves, hooks, step};
    RunEndResult end{};
    int ended = 0;

    explicit Scenario(const std::string& program, const ScenarioSetup& setup = {})
    {
        real_services.nc = &nc;
        real_services.feed_interpreter = true;
        real_services.threadnc = 3;
        current_tool = setup.tool;
        const UndoNcLink link{nc.state.toolPosition, nc.state.origin};
        EXPECT_EQ(work_define_block(grid, work_state, null_display, settings.define, {0, 0, 0}, {10, 5, 10}, 0.5, link),
                  1);
        ctl.startChar = '%';
        ctl.decimalPoint = 3;
        settings.define.move_pitch = 0.5;
        settings.define.progress_bar = 1;
        settings.define.cut_thread_count = 3;
        settings.checks = CheckModes{};
        settings.checks.interference = 0;
        settings.checks.holder = 0;
        if (setup.configure) setup.configure(settings, ctl);
        write_file(dir.file("atc.ttl"), setup.table);
        settings.table.tool_table_path = dir.file("atc.ttl");
        const ToolContext tc{settings, machine, definitions, grid.pitch, false, false};
        ttl_read_tool_table(table, tool, files, tc, 0);
        ttl_select_tool(tool, table, tc, setup.tool, 1, 0.0);
        ttl_select_tool(tool, table, tc, setup.tool, 0, grid.pitch);
        moves.gen.rapid = nc_rapid_setup(machine, settings.define.move_pitch);
        // Fixed once, as at start-up.
        const ReportPaths paths = report_paths_in(dir.path);
        report.paths = paths;
        limit.paths = paths;
        errors.warn = &warn;
        report.errors = &errors;
        limit.errors = &errors;
        pause.wait_dir = paths.folder;
        nc.state.toolPosition = setup.start;
        write_file(nc.nc_path, program);
    }
    ~Scenario() { ::thr_stop_workers(ks.pool); }

    RunEndInputs end_inputs()
    {
        RunEndInputs in;
        in.threadnc = settings.define.cut_thread_count;
        in.progressBar = settings.define.progress_bar;
        in.ncPath = nc.nc_path;
        in.startCodeSeen = nc.nc_start_seen;
        in.stop.checks = settings.checks;
        in.stop.stamp = ks.result;
        in.stop.lastStepCut = ks.result.cut;
        in.stop.spindle = nc.move.spindle;
        in.stop.spindleSpeed = nc.state.spindleSpeedValue;
        in.stop.spindleRangeGiven = settings.define.spindle_range_given;
        in.stop.spindleLow = settings.define.spindle_low;
        in.stop.spindleHigh = settings.define.spindle_high;
        in.stop.ncAlarm = nc.nc_alarm;
        in.stop.rapid = nc.move.motion == 0 ? 1 : 0;
        in.stop.overloadStop = sim.run.overloadStop;
        in.controlPoint = nc.state.toolPosition;
        return in;
    }
    // A run command as the window procedure handles it; at an end, the end of run.
    int32_t command(uint32_t id)
    {
        const int32_t r = sim_run_command(real_driver, pause, pause_hooks, id);
        if (r == kRunNormalEnded) {
            RunEndInputs in = end_inputs();
            int32_t engagement = step.overload_tool;
            const bool fast = sim.run.highSpeed != 0;
            end = sim_end_run(sim, in, engagement, notifier, end_hooks, opener);
            if (fast) sim_fast_run_ended(run_ctx);
            ++ended;
        }
        return r;
    }
    // The message loop takes the posted commands.
    void dispatch()
    {
        while (!host.posted.empty()) {
            const uint32_t id = host.posted.front();
            host.posted.pop_front();
            command(id);
        }
    }
    // The GO cell, then the message loop.
    int32_t go()
    {
        const int32_t r = sim_resume_paused_run(run_ctx, pause, pause_hooks);
        dispatch();
        return r;
    }
    // The ESC cell.
    RunEndResult esc()
    {
        RunEndInputs in = end_inputs();
        int32_t engagement = step.overload_tool;
        const RunEndResult r = sim_stop_paused_run(run_ctx, pause, in, engagement, end_hooks, opener);
        if (r.stopCode >= 0) ++ended;
        return r;
    }
    // Time passes: every timer-5 tick goes to the pause tick, then the message loop runs.
    int32_t ticks(uint32_t ms)
    {
        int32_t resumed = 0;
        host.advance(ms, [&](uint32_t id) {
            if (id == kTimerResume) resumed += sim_pause_tick(run_ctx, pause, pause_hooks);
        });
        dispatch();
        return resumed;
    }
    bool paused() const { return sim_run_paused(run_ctx); }
    // The held line without its line end.
    std::string held_line() const
    {
        std::string s = nc.nc_line;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    std::vector<float> heights() const { return {grid.heights, grid.heights + grid.cellCount}; }
    std::vector<float> undo() const { return {undo_heights(), undo_heights() + grid.cellCount}; }
};

// What an unpaused run of the same program leaves.
struct Reference {
    std::vector<float> heights;
    int32_t stamps = 0;
    double removed = 0;
};

inline Reference unpaused(const std::string& program, uint32_t command = kCmdCutResult)
{
    Scenario s(program);
    EXPECT_EQ(s.command(command), kRunNormalEnded);
    EXPECT_EQ(s.ended, 1);
    return {s.heights(), s.step.stamps, s.step.removed};
}

inline void expect_same_work(const Scenario& s, const Reference& ref)
{
    EXPECT_EQ(s.step.stamps, ref.stamps);
    EXPECT_DOUBLE_EQ(s.step.removed, ref.removed);
    EXPECT_TRUE(s.heights() == ref.heights) << "the cut work differs from the unpaused run";
}

// The set-up of a run happened once: its input opened, workers started, undo copy taken (the
// undo layer still holds the uncut block), limit log opened, progress display opened.
inline void expect_set_up_once(const Scenario& s, const std::vector<float>& uncut)
{
    for (const char* e : {"nc_file", "start_workers", "limit_report", "progress"})
        EXPECT_EQ(count_of(s.events, e), 1) << e;
    EXPECT_TRUE(s.undo() == uncut) << "the undo copy was taken again after a pause";
}
