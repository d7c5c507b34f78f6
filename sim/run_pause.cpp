// Pausing a normal run: the triggers, the pause exit, the tick that waits for a wait file, and GO
// and ESC of a paused run.
#include "sim/run_pause.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/lang.h"
#include "core/report_paths.h"
#include "sim/run_fast.h"
#include "sim/stop_modes.h"

namespace {

std::string wait_file_path(const RunContext& c, const std::string& dir, int32_t i)
{
    ReportPaths paths;
    paths.folder = dir;
    if (!paths.folder.empty() && paths.folder.back() != '/') paths.folder += '/';
    return report_wait_file_path(paths, c.nc.ctl.waitFiles[size_t(i)]);
}

// Makes the wait file empty and new. Only a file this run made can tell the other program's
// deletion: an existing file, a link (which is not followed) or anything else of that name is
// left alone and the creation fails.
bool create_wait_file(const std::string& path)
{
    if (path.empty()) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    return ::close(fd) == 0;
}

// The wait file is there: it has not been deleted. Only its absence counts as gone, so that a
// file the run cannot read (its permissions) still holds the run.
bool wait_file_present(const std::string& path)
{
    if (path.empty()) return false;
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
}

}  // namespace

int32_t sim_pause_triggers(RunContext& c, RunPauseState& p, const PauseTriggerInputs& in)
{
    RunState& run = c.sim.run;
    if (run.kind < kRunRealCut || run.kind > kRunCutResult) return 0;
    const Settings& s = c.settings;
    const bool sync = s.sync.sync_mode != 0;
    const bool armed = !run.optimise && !run.loggingRun;  // the triggers a, b and d

    if (c.host.main_window_foreground() && !c.cl.batch_mode && !run.loggingRun && !sync &&
        c.host.key_down(uint32_t(s.define.stop_key))) {
        run.stopRequest = 1;
        return 1;
    }
    const ControllerDef& ctl = c.nc.ctl;
    if ((c.nc.state.offsetAlarm && ctl.radiusOffsetStop) || in.interferencePending) {
        if (!armed) return 0;
        run.watchHit = 0;
        run.stopRequest = 1;
        return 1;
    }
    if (run.watchHit) {
        run.watchHit = 0;
        run.stopRequest = 1;
        return 1;
    }
    const int32_t count = std::min<int32_t>(std::max<int32_t>(ctl.waitCount, 0), int32_t(ctl.waitCodes.size()));
    if (count > 0 && armed && c.nc.state.mCode >= 0) {
        for (int32_t i = 0; i < count; ++i) {
            if (ctl.waitCodes[size_t(i)] != c.nc.state.mCode) continue;
            // The other program deletes the file to release the run. A file that cannot be
            // created could never be deleted: the run pauses as for the stop key and says why.
            const std::string path = wait_file_path(c, in.waitDir, i);
            run.stopRequest = 1;
            if (create_wait_file(path)) {
                p.wait_index = i;
                p.wait_path = path;
                p.waiting = 1;
            } else {
                c.notifier.message_box(ui_text("書き込み保護されています", "Write protect"),
                                       path.empty() ? ctl.waitFiles[size_t(i)] : path);
            }
            return 1;
        }
    }
    return 0;
}

void sim_pause_exit(RunContext& c, RunPauseState& p, PauseHooks& h)
{
    const int32_t sync = c.settings.sync.sync_mode;
    h.show_held_line();
    if (sync != 2) {
        h.menu_disable_run();
        h.repaint_all();
        h.restore_cursor();
    }
    p.blink_state = 0;
    const int32_t kind = c.sim.run.kind;
    if (c.settings.define.sound_on && (kind == kRunRealCut || kind == kRunSkipCut) && c.sim.cut_state != 0) {
        if (c.sim.cut_state == 1) h.play_air_cut_loop();
        c.sim.cut_state = 0;
    }
    const uint32_t ms = p.waiting ? (sync == 2 ? kResumePeerMs : kResumeWaitMs) : kResumePausedMs;
    p.resume_timer = c.host.timer_set(kTimerResume, ms);
}

void sim_resume_run(RunContext& c, RunPauseState& p)
{
    p.waiting = 0;
    c.host.app_stop_view_animation();
    c.host.timer_kill(kTimerResume);
    p.resume_timer = 0;
    const RunState& run = c.sim.run;
    if (run.kind != kRunNone)
        c.host.post_command(uint32_t(run.kind) + (run.highSpeed ? kCmdHighSpeedResumeBase : kCmdRunResumeBase));
}

int32_t sim_pause_tick(RunContext& c, RunPauseState& p, PauseHooks& h)
{
    if (p.resume_timer == 0 || p.in_tick) return 0;
    p.in_tick = 1;
    int32_t resumed = 0;
    const int32_t sync = c.settings.sync.sync_mode;
    if (sync == 0) {
        c.host.main_window_activate();
        p.blink_state ^= 1;
        h.show_blink();
        if (p.waiting) {
            if (!wait_file_present(p.wait_path)) {
                sim_resume_run(c, p);
                resumed = 1;
            }
        }
    } else if (sync == 2 && p.waiting) {
        if (c.services.sync_published_state() == 0) {
            sim_resume_run(c, p);
            resumed = 1;
        }
    } else if (sync == 1 && !p.waiting && c.services.sync_control() != 1) {
        // The stop was released (or the run aborted): the barrier decides at the held block.
        h.draw_go_pressed();
        sim_resume_run(c, p);
        resumed = 1;
    }
    p.in_tick = 0;
    return resumed;
}

int32_t sim_resume_paused_run(RunContext& c, RunPauseState& p, PauseHooks& h)
{
    if (!sim_run_paused(c) || p.waiting) return 0;
    h.clear_interference();
    c.nc.state.offsetAlarm = 0;
    sim_resume_run(c, p);
    return 1;
}

RunEndResult sim_stop_paused_run(RunContext& c, RunPauseState& p, RunEndInputs& in, int32_t& engagementTool,
                                 RunEndHooks& hooks, FileOpener& opener)
{
    if (!sim_run_paused(c)) return RunEndResult{-1, {}, 0};
    c.host.timer_kill(kTimerResume);
    std::string waitDir = std::move(p.wait_dir);
    p = RunPauseState{};
    p.wait_dir = std::move(waitDir);
    c.nc.nc_held_line = 0;
    RunState& run = c.sim.run;
    run.stopRequest = 0;
    // ESC is the operator's stop: the run ends as the escape key ends a running one, with no
    // end sound, the stop position kept and the operator-stop suffix of the required values.
    run.stoppedByOperator = 1;
    run.interrupted = 1;
    const bool fast = run.highSpeed != 0;
    const RunEndResult out = sim_end_run(c.sim, in, engagementTool, c.notifier, hooks, opener);
    if (fast) sim_fast_run_ended(c);
    return out;
}

int32_t sim_stop_mode_test(RunContext& c, MoveSource& moves)
{
    RunState& run = c.sim.run;
    NcContext& nc = c.nc;
    if (!run.stopRequest) {
        if (c.sim.RunMode == kRunModeNone) return kStopTestMove;
    } else if (run.optimise) {
        run.stopRequest = 0;  // optimising runs never pause
        return kStopTestMove;
    }
    // The points of one block (a canned cycle, a rapid split) are not parted by a stop.
    if (moves.block_moves_pending(nc)) return kStopTestMove;
    if (nc.ctl.preRead > 0 && moves.prefetch_ready(nc)) return kStopTestMove;
    if (!moves.read_next_line(nc)) {
        // Nothing new to handle: the previous move is not handled a second time.
        nc.nc_skip_move = 1;
        return kStopTestNoLine;
    }
    nc.nc_held_line = 1;
    return sim_stop_at_current_line(c.sim, nc, c.services) ? kStopTestPause : kStopTestMove;
}

int32_t sim_run_command(RunDriver& d, RunPauseState& p, PauseHooks& h, uint32_t command)
{
    d.pause = &p;
    // A run that waits for its wait file goes on only when the file is gone (the timer-5 tick
    // ends the wait before it posts the command); like GO, the command alone does not end it.
    if (sim_run_paused(d.c) && p.waiting) return kRunNormalPaused;
    // A paused run goes on by its own driver only: the other one's command leaves it held.
    if (sim_run_paused(d.c) && sim_run_is_fast(command) != (d.c.sim.run.highSpeed != 0)) return kRunNormalPaused;
    if (sim_run_paused(d.c) && d.c.settings.sync.sync_mode == 0) h.menu_enable_run();
    const int32_t r = sim_run_is_fast(command) ? sim_run_fast(d, command) : sim_run_normal(d, command);
    if (r == kRunNormalPaused) sim_pause_exit(d.c, p, h);
    return r;
}
