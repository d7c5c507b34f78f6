#include "sim/run_pause.h"

#include <algorithm>
#include <cstdio>

#include "core/textio.h"

namespace {

bool name_holds_folder(const std::string& name)
{
    return name.find('/') != std::string::npos || name.find('\\') != std::string::npos;
}

std::string wait_file_path(const RunContext& c, const std::string& dir, int32_t i)
{
    const std::string& name = c.nc.ctl.waitFiles[size_t(i)];
    if (dir.empty() || name_holds_folder(name)) return name;
    return txt_path_join(dir, name);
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
            // The other program deletes the file to release the run; a file that cannot be
            // created still pauses the run, and timer 5 then finds it gone and resumes.
            p.wait_index = i;
            p.wait_path = wait_file_path(c, in.waitDir, i);
            if (FILE* f = txt_fopen(p.wait_path, "wb")) std::fclose(f);
            p.waiting = 1;
            run.stopRequest = 1;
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
    const uint32_t ms = p.waiting ? (sync == 2 ? 0 : kResumeWaitMs) : kResumePausedMs;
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
    if (c.settings.sync.sync_mode == 0) {
        c.host.main_window_activate();
        p.blink_state ^= 1;
        h.show_blink();
        if (p.waiting) {
            bool present = false;
            if (!p.wait_path.empty()) {
                if (FILE* f = txt_fopen(p.wait_path, "rb")) {
                    present = true;
                    std::fclose(f);
                }
            }
            if (!present) {
                sim_resume_run(c, p);
                resumed = 1;
            }
        }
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
    p = RunPauseState{};
    c.nc.nc_held_line = 0;
    c.sim.run.stopRequest = 0;
    return sim_end_run(c.sim, in, engagementTool, c.notifier, hooks, opener);
}

int32_t sim_run_command(RunDriver& d, RunPauseState& p, PauseHooks& h, uint32_t command)
{
    const int32_t r = sim_run_normal(d, command);
    if (r == kRunNormalPaused) sim_pause_exit(d.c, p, h);
    return r;
}
