// The normal run's set-up and block-loop head.
#include "sim/run_setup.h"

#include <array>

#include "core/lang.h"
#include "nc/nc_input.h"

namespace {

struct RunCommandRow {
    uint32_t command;
    const char* japanese;  // progress caption
    const char* english;
    int32_t undo;          // the work is backed up for undo
    int32_t kind;
    int32_t fast = 0;      // the high-speed run: no required values, reload, workers, outputs or limit log
};

constexpr std::array<RunCommandRow, 8> kRunCommands{{
    {kCmdRealCut, "加工中", "Cutting", 1, kRunRealCut},
    {kCmdSkipCut, "加工中", "Cutting", 1, kRunSkipCut},
    {kCmdCutResult, "加工中", "Cutting", 1, kRunCutResult},
    {kCmdOptimise, "最適化中", "Optimizing", 1, kRunCutResult},
    {kCmdPathPoints, "指令点パス表示", "Drawing Path", 0, kRunPathPoints},
    {kCmdPathTip, "工具先端パス表示", "Drawing Path", 0, kRunPathTip},
    {kCmdFastSkipCut, "加工状況", "Cutting", 1, kRunSkipCut, 1},
    {kCmdFastCutResult, "加工状況", "Cutting", 1, kRunCutResult, 1},
}};

const RunCommandRow* find_command(uint32_t command)
{
    for (const RunCommandRow& row : kRunCommands)
        if (row.command == command) return &row;
    return nullptr;
}

void derive_tool_values(RunContext& c)
{
    const ToolContext ctx{c.settings, c.machine, c.definitions, c.grid.pitch, c.sim.run.highSpeed != 0,
                          c.sim.run.optimise != 0};
    ttl_derive_tool_values(c.tool, ctx);
}

void set_kind(RunContext& c, int32_t kind)
{
    c.sim.run.kind = kind;
    c.nc.run_kind = kind;  // the NC input follows the editor only while a run is in progress
}

// The line the editor and the panel show: the block being executed (nc_executed_line).
int32_t current_line(const NcContext& nc) { return nc_executed_line(nc).line; }

// The NC input of a run could not be opened: a box, or in batch and logging runs a log entry
// in the form the shell writes for a missing program.
void report_missing_input(RunContext& c)
{
    const auto [japanese, english] = nc_open_failure_text(c.nc.nc_path);
    if (!c.cl.batch_mode && !c.sim.run.loggingRun) {
        msg_show_or_log(c.notifier, 0, c.nc.nc_path, english, japanese, c.nc.nc_line_count);
        return;
    }
    // A logging run has its entry open already, headed with the NC path.
    const bool open = c.log.file != nullptr;
    if (!open) {
        txt_log_open(c.log, c.settings.output.log_dir);
        txt_log_write(c.log, c.nc.nc_path);
    }
    txt_log_append(c.log, std::string(" - ") + ui_text(japanese, english) + "\n");
    if (!open) txt_log_close(c.log);
}

// Opens the NC program, or the reader plug-in's input. Returns 1, or 0 when it did not open.
int open_nc_input(RunContext& c)
{
    NcContext& nc = c.nc;
    if (nc.read_plugin_slot >= 0) return c.services.plug_read_tool() == 1 ? 1 : 0;
    return c.services.nc_open_main_file() == 1 ? 1 : 0;
}

// The set-up steps of a new run, from the shift key to the NC input. Returns 1, or 0 when the
// NC input did not open.
int set_up_new_run(RunContext& c, const RunCommandRow& row)
{
    RunState& run = c.sim.run;
    const Settings& s = c.settings;
    NcContext& nc = c.nc;

    c.sim.run_shift_held = c.host.key_down(run_key::shift) ? 1 : 0;
    c.host.app_stop_view_animation();

    if (c.cl.run_request > 4) {
        txt_log_open(c.log, s.output.log_dir);
        txt_log_write(c.log, nc.nc_path);
        run.loggingRun = 1;
    } else {
        run.loggingRun = 0;
    }
    c.cl.run_request = -1;

    run.optimise = 0;
    if (!row.fast) run.overloadStop = 0;
    // What an earlier run left must not stop or mark this one.
    run.stopRequest = 0;
    run.stoppedByOperator = 0;
    run.interrupted = 0;
    run.inputMissing = 0;
    nc.nc_held_line = 0;
    derive_tool_values(c);
    c.sim.cut_state = 1;

    if (s.define.progress_bar) c.host.dlg_progress_open_for_plugin(nc.nc_path, row.japanese, row.english);
    if (row.command == kCmdOptimise) run.optHeadPending = 1;
    if (row.undo) work_save_undo(c.grid, UndoNcLink{nc.state.toolPosition, nc.state.origin});
    set_kind(c, row.kind);
    if (row.command == kCmdOptimise) {
        run.optimise = 1;
        derive_tool_values(c);  // the clearance depends on the optimising run
    }

    const CheckModes& checks = s.checks;
    if ((checks.holder == 1 || checks.fluteLength == 1 || checks.chipWidth == 1) && run.kind < kRunPathPoints &&
        !row.fast)
        c.services.sim_open_required_file();

    if (nc.ctl.runFromMemory && !row.fast) c.services.nc_load_program();
    nc_reset_state(nc);

    // The high-speed run cuts on the main thread alone.
    if (s.define.cut_thread_count > 0 && !row.fast) c.services.thr_start_workers();

    if (s.dmf.share_mode) run.displayCounter = 0;
    if (s.sync.sync_mode == 1) c.services.sync_clear_lockstep_block();

    if (run.optimise) c.services.out_open_outputs();
    if (!row.fast) c.services.out_open_limit_report(c.current_tool);

    return open_nc_input(c);
}

}  // namespace

bool sim_run_paused(const RunContext& c) { return c.nc.nc_held_line != 0 && c.sim.run.kind != kRunNone; }

int32_t sim_run_setup(RunContext& c, uint32_t command)
{
    const RunCommandRow* row = find_command(command);
    if (!row || c.grid.shape == 0) return kRunSetupNone;
    const bool batch = c.cl.batch_mode != 0;
    const bool sync = c.settings.sync.sync_mode != 0;

    c.host.show_wait_cursor();
    WorkGrid& g = c.grid;
    c.services.sim_set_grid_params(g.heights, g.paint, g.lines.data(), g.nx, g.ny, g.lastCol, g.lastRow, g.cellArea);

    bool inputOpen = true;
    if (sim_run_paused(c)) {
        // A view turned while the run was paused stops turning when it resumes.
        c.host.app_stop_view_animation();
        c.services.ext_jump_to_line(c.settings.editor.editor_kind, current_line(c.nc), c.host.dlg_progress_count());
    } else {
        // Asked before anything of the run is set, so that a cancel leaves nothing behind.
        if (row->command == kCmdOptimise && !batch) {
            if (c.host.dlg_optimize_nc() != 1) return kRunSetupNone;
            c.host.show_wait_cursor();
        }
        if (!set_up_new_run(c, *row)) {
            report_missing_input(c);
            c.sim.run.interrupted = 1;
            c.sim.run.inputMissing = 1;
            if (c.cl.cl_unattended_run) c.host.app_set_exit_code(-1);
            inputOpen = false;
        }
    }

    if (!batch && !sync) c.host.main_window_activate();
    if (!batch) c.host.draw_begin();

    if (!inputOpen || c.nc.nc_end_state >= 2) return kRunSetupEnd;
    return kRunSetupLoop;
}

int32_t sim_block_head(RunContext& c, uint32_t command)
{
    RunState& run = c.sim.run;
    const Settings& s = c.settings;

    if (sim_run_paused(c)) {
        // A command outside the resume commands keeps the kind of the paused run.
        const int64_t kind = int64_t(command) - int64_t(kCmdRunResumeBase);
        if (kind >= kRunRealCut && kind <= kRunPathTip) set_kind(c, int32_t(kind));
        return kBlockHeadResume;
    }

    // The program's end stops every kind of run at its next block, as the operator's stop.
    if (c.host.end_requested()) {
        if (s.define.sound_on) c.services.snd_stop_all();
        run.stoppedByOperator = 1;
        run.interrupted = 1;
        return kBlockHeadEnd;
    }
    const bool sync = s.sync.sync_mode != 0;
    if (run.kind >= kRunCutResult && !sync && c.host.main_window_foreground() &&
        c.host.key_down(uint32_t(s.define.escape_key))) {
        if (s.define.sound_on) c.services.snd_stop_all();
        run.stoppedByOperator = 1;
        run.interrupted = 1;
        if (c.cl.cl_unattended_run) c.host.app_set_exit_code(-1);
        return kBlockHeadEnd;
    }
    if (run.kind >= kRunPathPoints) return kBlockHeadSync;

    if (c.host.main_window_foreground() && c.host.key_down(run_key::tab)) {
        c.host.show_intermediate_picture();
        run.stoppedByOperator = 0;
        run.interrupted = 0;
    }

    const int32_t every = s.dmf.sync_display;
    if (every > 0 && run.kind <= kRunSkipCut && ++run.displayCounter >= every) {
        run.displayCounter = 0;
        const WorkGrid& g = c.grid;
        c.display.draw_project_grid();
        c.display.draw_work_surface(g.nx, g.ny, g.cellCount, g.lastCol, g.lastRow);
        c.host.copy_view_to_window();
    }
    return kBlockHeadNext;
}
