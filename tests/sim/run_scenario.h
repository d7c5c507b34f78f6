// The pause and stop scenarios of the normal run on the program's own composition: an App on the
// headless platform with its real run parts, its blocks set up by hand around a small work; small
// NC programs taken apart by the NC interpreter, cut by the cutting kernel with its worker pool,
// with the real report files. The run is driven through the App's run entries the way the window
// drives it (the run command, GO, ESC, timer-5 ticks and the posted resume commands) while the
// scenario plays the message loop on a virtual clock: forwarding classes in front of the App's
// parts take the timers, posted commands, keys and pumps, and write the calls the cases count into
// one event list. The sim tests run their cases on it; the App tests run the same cases through
// the program's window and compare.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/run/run_commands.h"
#include "core/deffile.h"
#include "core/lang.h"
#include "core/tooltable.h"
#include "sim/run_fast.h"
#include "sim/run_pause.h"
#include "tests/app/forwarding_run_parts.h"
#include "tests/sim/app_run_blocks.h"
#include "tests/sim/run_test_util.h"

// Tool 1 logs its area limit (kind 11), so that every run has its limit log open.
constexpr const char* kTable = "MAGAZINE 1\nFLAT 2.2, 20\nLENGTH 50\nLIMITP 100000\n";

// A slot along X from the start at X1 in three moves (4, 6 and 4 steps), with `mid` as the
// line between the first and the second, then up out of the work.
inline std::string slot_program(const std::string& mid)
{
    return "%\nG01X3.Y2.5Z9.F500\n" + mid + "X6.\nX8.\nG01Z12.\n%\n";
}

// The program's host with the scenario's virtual clock, posted commands, keys, pumps and end
// request in place of the platform's; what a run shows goes on to the program's own.
struct ScenarioHost : VirtualRunWorld<ForwardingRunHost> {
    ScenarioHost(Events& e, RunHost& next) : VirtualRunWorld(e, next) {}
    int exit_code = 0;
    void main_window_activate() override
    {
        events.push_back("activate");
        next.main_window_activate();
    }
    void show_wait_cursor() override
    {
        events.push_back("wait_cursor");
        next.show_wait_cursor();
    }
    int dlg_progress_open_for_plugin(const std::string& path, std::string_view japanese,
                                     std::string_view english) override
    {
        events.push_back("progress " + std::string(english) + "/" + std::string(japanese) + " " + path);
        return next.dlg_progress_open_for_plugin(path, japanese, english);
    }
    void app_set_exit_code(int code) override
    {
        events.push_back("exit_code " + std::to_string(code));
        exit_code = code;
        next.app_set_exit_code(code);
    }
};

// The program's services, each set-up step the cases count written into the event list.
struct ScenarioServices : ForwardingRunServices {
    ScenarioServices(Events& e, RunServices& next) : ForwardingRunServices(next), events(e) {}
    Events& events;
    void thr_start_workers() override
    {
        events.push_back("start_workers");
        next.thr_start_workers();
    }
    void sim_open_required_file() override
    {
        events.push_back("required_open");
        next.sim_open_required_file();
    }
    void nc_load_program() override
    {
        events.push_back("load_program");
        next.nc_load_program();
    }
    int nc_open_main_file() override
    {
        const int opened = next.nc_open_main_file();
        if (opened == 1) events.push_back("nc_file");
        return opened;
    }
    void out_open_limit_report(int32_t tool) override
    {
        events.push_back("limit_report " + std::to_string(tool));
        next.out_open_limit_report(tool);
    }
};

// The program's step hooks, counting the changed regions and tool pictures drawn while the run
// cut.
struct ScenarioStepHooks : ForwardingStepHooks {
    using ForwardingStepHooks::ForwardingStepHooks;
    int32_t redraws = 0, toolPictures = 0;
    void draw_update_region(int32_t toolDisplay) override
    {
        ++redraws;
        next.draw_update_region(toolDisplay);
    }
    void draw_move_tool(const NcVec& controlPoint) override
    {
        ++toolPictures;
        next.draw_move_tool(controlPoint);
    }
};

// The program's pause hooks, the held line and the menu's changes written into the event list.
struct ScenarioPauseHooks : ForwardingPauseHooks {
    ScenarioPauseHooks(Events& e, PauseHooks& next) : ForwardingPauseHooks(next), events(e) {}
    Events& events;
    void show_held_line() override
    {
        events.push_back("held_line");
        next.show_held_line();
    }
    void menu_disable_run() override
    {
        events.push_back("menu_off");
        next.menu_disable_run();
    }
    void menu_enable_run() override
    {
        events.push_back("menu_on");
        next.menu_enable_run();
    }
};

// The program's end of run, its steps in the order they came.
struct ScenarioEndHooks : ForwardingEndHooks {
    using ForwardingEndHooks::ForwardingEndHooks;
    std::vector<std::string> calls;
    void work_clamp_min_z() override
    {
        calls.push_back("clamp");
        next.work_clamp_min_z();
    }
    void sync_end_lockstep() override
    {
        calls.push_back("sync1");
        next.sync_end_lockstep();
    }
    void nc_reset_end_state() override
    {
        calls.push_back("ncreset");
        next.nc_reset_end_state();
    }
    void close_nc_input() override
    {
        calls.push_back("ncclose");
        next.close_nc_input();
    }
    void thr_stop_workers() override
    {
        calls.push_back("workers");
        next.thr_stop_workers();
    }
    void nc_nurbs_free() override
    {
        calls.push_back("nurbs");
        next.nc_nurbs_free();
    }
    void set_editor_line(bool batch) override
    {
        calls.push_back("line");
        next.set_editor_line(batch);
    }
    void draw_end_tool(bool normalEnd) override
    {
        calls.push_back("tool");
        next.draw_end_tool(normalEnd);
    }
    void play_end_sound() override
    {
        calls.push_back("endsound");
        next.play_end_sound();
    }
    void progress_close() override
    {
        calls.push_back("progress");
        next.progress_close();
    }
    void draw_final_picture(bool engaged) override
    {
        calls.push_back("final");
        next.draw_final_picture(engaged);
    }
    void write_required_values(int32_t stopped, int32_t code) override
    {
        calls.push_back("required " + std::to_string(stopped) + " " + std::to_string(code));
        next.write_required_values(stopped, code);
    }
    void out_close_outputs() override
    {
        calls.push_back("outputs");
        next.out_close_outputs();
    }
    void close_limit_log() override
    {
        calls.push_back("limit");
        next.close_limit_log();
    }
    void close_alarm_report() override
    {
        calls.push_back("alarm");
        next.close_alarm_report();
    }
    void close_interference_report() override
    {
        calls.push_back("interference");
        next.close_interference_report();
    }
    void sync_publish_end() override
    {
        calls.push_back("sync2");
        next.sync_publish_end();
    }
    void restore_cursor() override
    {
        calls.push_back("cursor");
        next.restore_cursor();
    }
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

// A 10 x 5 block at pitch 0.5 with its top at Z 10, a flat mill of 2.2, three cutting workers,
// the NC program and the report files in the fixture's folder; the App's run parts in use behind
// the scenario's forwarding classes.
struct Scenario : AppRunBlocks {
    Events events;
    ScenarioHost host{events, app.run_parts.own_host};
    ScenarioServices services{events, app.run_parts.own_services};
    ScenarioStepHooks hooks{app.run_parts.own_step_hooks};
    ScenarioEndHooks end_hooks{app.run_parts.own_end_hooks};
    ScenarioPauseHooks pause_hooks{events, app.run_parts.own_pause_hooks};
    InterferenceReport& report = app.run.interference;
    LimitLog& limit = app.run.limit_log;
    // What the last run's end gave, and how many runs have ended.
    RunEndResult end{};
    int ended = 0;

    explicit Scenario(const std::string& program, const ScenarioSetup& setup = {})
    {
        app.run_parts.host = &host;
        app.run_parts.services = &services;
        app.run_parts.step_hooks = &hooks;
        app.run_parts.end_hooks = &end_hooks;
        app.run_parts.pause_hooks = &pause_hooks;
        const UndoNcLink link{nc.state.toolPosition, nc.state.origin};
        EXPECT_EQ(work_define_block(grid, work_state, *app.display, settings.define, {0, 0, 0}, {10, 5, 10}, 0.5, link),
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
        // The run mode is the scenario's from the start.
        app.run.run_mode_taken = 1;
        app.run.tool_in_spindle = setup.tool;
        nc.state.toolPosition = setup.start;
        nc.nc_path = dir.file("prog.nc");
        write_file(nc.nc_path, program);
    }
    // A run command as the window procedure hands it to the run's entry.
    int32_t command(uint32_t id)
    {
        const CommandRow* row = app_find_command(id);
        const bool fast = row && row->group == CommandGroup::RunHighSpeed;
        const RunOutcome out = fast ? app_run_fast(app, id) : app_run_normal(app, id);
        if (out.paused) return kRunNormalPaused;
        if (!out.ended) return kRunNormalNone;
        end = out.end;
        ++ended;
        return kRunNormalEnded;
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
    // GO of the paused run: its command posted, not yet taken.
    int32_t resume() { return app_run_resume_paused(app); }
    // The GO cell, then the message loop.
    int32_t go()
    {
        const int32_t r = resume();
        dispatch();
        return r;
    }
    // The ESC cell.
    RunEndResult esc()
    {
        const RunEndResult r = app_run_stop_paused(app);
        if (r.stopCode >= 0) ++ended;
        return r;
    }
    // Time passes: every timer-5 tick goes to the pause tick, then the message loop runs.
    int32_t ticks(uint32_t ms)
    {
        int32_t resumed = 0;
        host.advance(ms, [&](uint32_t id) {
            if (id == kTimerResume) resumed += app_run_pause_tick(app);
        });
        dispatch();
        return resumed;
    }
    // The folder the wait files are made in, fixed as the report folder is.
    void wait_in(const std::string& folder) { app.run.reports.folder = folder; }
    // The message boxes shown.
    const std::vector<HeadlessPlatform::Box>& boxes() const { return platform.boxes; }
    // The held line without its line end.
    std::string held_line() const
    {
        std::string s = nc.nc_line;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // The height buffer of the undo copy: the pair that is not current.
    std::vector<float> undo() const
    {
        const float* u = grid.heights == grid.heightsA.data() ? grid.heightsB.data() : grid.heightsA.data();
        return {u, u + grid.cellCount};
    }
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
