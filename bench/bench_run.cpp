// The normal run end to end: "cut and show result" of a ball-end finishing program of about
// 41,000 moves (the crown of samples/ball_finish.nc as 0.1 mm G01 segments, passes 2 mm apart)
// on the block 0,0,0 - 100,80,30 at grid pitches of 0.1 and 0.05, with threadnc 0, 1, 2, 4, 8
// and 15. The NC interpreter reads the program from its file, the driver steps it at
// PITCH(MOVE) 0.1 and the kernel stamps every step. Wall-clock milliseconds per run (one run per
// repetition: pass --benchmark_repetitions for several); the block is made anew outside the
// timing before each run.
// Beside it the high-speed run of the same program, which sweeps every segment.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/controller.h"
#include "core/deffile.h"
#include "core/machine.h"
#include "core/tooltable.h"
#include "platform/numtext.h"
#include "sim/nc_move_source.h"
#include "sim/run_driver.h"
#include "bench/bench_folder.h"
#include "bench/crown_program.h"
#include "sim/run_fast.h"
#include "tests/sim/null_run_hooks.h"

namespace {

const std::string kSamples = VELMOR_SAMPLES;

// A window-less host: no keys down, nothing shown.
struct QuietHost : RunHost {
    bool key_down(uint32_t) override { return false; }
    bool end_requested() override { return false; }
    bool main_window_foreground() override { return false; }
    void main_window_activate() override {}
    int pump_messages() override { return 0; }
    int timer_set(uint32_t id, uint32_t) override { return int(id); }
    int timer_kill(uint32_t) override { return 1; }
    void post_command(uint32_t) override {}
    uint32_t clock_ms() override { return 0; }
    void show_wait_cursor() override {}
    void app_stop_view_animation() override {}
    int dlg_progress_open_for_plugin(const std::string&, std::string_view, std::string_view) override { return 1; }
    int32_t dlg_progress_count() override { return 0; }
    int dlg_optimize_nc() override { return 1; }
    void draw_begin() override {}
    void show_intermediate_picture() override {}
    void copy_view_to_window() override {}
    void app_set_exit_code(int) override {}
};

struct QuietNotifier : MessageNotifier {
    void message_box(std::string_view, std::string_view) override {}
    bool question_yes_no(std::string_view, std::string_view) override { return false; }
    void log_append(std::string_view) override {}
};

// The services a headless run needs: the worker pool of the kernel and the NC file handed to
// the interpreter's reader.
struct BenchServices : RunServices {
    NcContext& nc;
    KernelState& ks;
    const Settings& settings;
    BenchServices(NcContext& n, KernelState& k, const Settings& s) : nc(n), ks(k), settings(s) {}
    void sim_set_grid_params(float*, uint8_t*, int32_t*, int32_t, int32_t, int32_t, int32_t, double) override {}
    void thr_start_workers() override { ::thr_start_workers(ks.pool, settings.define.cut_thread_count); }
    void sim_open_required_file() override {}
    void nc_load_program() override {}
    void nc_set_main_file(NcFile file) override
    {
        for (SubprogramLevel& level : nc.sub.level) level = SubprogramLevel{};
        nc.nc_sub_depth = 0;
        nc.nc_file.reset(file.release());
    }
    int plug_read_tool() override { return 0; }
    void plug_nccom_tool_from_block() override {}
    void ext_jump_to_line(int32_t, int32_t, int32_t) override {}
    void out_open_outputs() override {}
    void out_open_limit_report(int32_t) override {}
    void sync_clear_lockstep_block() override {}
    int32_t sync_barrier() override { return 0; }
    int32_t sync_publish_block(int32_t, const NcVec&) override { return 0; }
    int32_t sync_published_state() override { return 0; }
    int32_t sync_control() override { return 0; }
    void snd_stop_all() override {}
};

struct RunRig {
    BenchFolder folder;
    std::string program;
    int64_t moves = 0;
    ControllerDef ctl;
    OffsetMemories offsets;
    DefFileState files;
    NcContext nc{ctl, offsets};
    Settings settings;
    CommandLine cl;
    CurrentTool tool;
    MachineDef machine;
    ToolTableState table;
    NullDefinitionHost definitions;
    int32_t current_tool = 0;
    LogState log;
    QuietNotifier notifier;
    NullDisplayHost display;
    QuietHost host;
    KernelState ks;
    BenchServices services{nc, ks, settings};
    SimRunState sim;
    WorkGrid grid;
    WorkState work;
    RunContext ctx{sim, nc, grid, settings, cl, tool, machine, definitions, current_tool,
                   log, notifier, display, host, services};
    NcMoveSource moves_source;
    NullStepHooks hooks;
    RunStepState step;
    RunDriver driver{ctx, ks, work, table, moves_source, hooks, step};

    RunRig()
    {
        if (folder.dir.empty()) std::abort();
        program = folder.file("crown.nc");
        moves = write_crown_program(program);
        const std::string ctlPath = folder.file("bench.ctl");
        FILE* f = std::fopen(ctlPath.c_str(), "wb");
        if (!f) std::abort();
        std::fputs("UNIT=0.001\nDECIMAL POINT=NORMAL\nINITIAL PLANE=XY\nH-CODE VALUE=AUTO\nEOR=%\n"
                   "MEMORY G54= (0.000000,0.000000,0.000000)\n",
                   f);
        std::fclose(f);
        ctl_read_controller_file(ctlPath, ctl, offsets, files, &nc);
        mtl_read_machine_file(machine, tool, files, kSamples + "/velmor.mtl", definitions);
        settings.table.tool_table_path = kSamples + "/atc.ttl";
        ttl_read_tool_table(table, tool, files, ToolContext{settings, machine, definitions, 0.0}, 0);
        if (files.def_file_status[kDefFileController] != 1 || files.def_file_status[kDefFileMachine] != 1 ||
            files.def_file_status[kDefFileToolTable] != 1)
            std::abort();
        settings.define.progress_bar = 0;
        settings.define.move_pitch = 0.1;
        settings.checks.holder = 0;
        grid.config.keepUndoLayer = 1;
        nc.hooks.tool_length = [this] { return double(tool.length); };
        nc.hooks.tool_diameter = [this] { return double(tool.diameter); };
    }

    // A fresh block and a fresh run.
    void reset(double pitch)
    {
        nc.state.toolPosition = {0, 0, 300};
        sim = SimRunState{};
        step = RunStepState{};
        const UndoNcLink link{nc.state.toolPosition, nc.state.origin};
        if (work_define_block(grid, work, display, settings.define, {0, 0, 0}, {100, 80, 30}, pitch, link) != 1)
            std::abort();
        nc.nc_path = program;
        moves_source.gen.rapid = nc_rapid_setup(machine, settings.define.move_pitch);
    }
};

void BM_RunCutResultBallFinish(benchmark::State& state)
{
    static RunRig rig;
    const double pitch = double(state.range(0)) / 1000.0;
    rig.settings.define.cut_thread_count = int32_t(state.range(1));
    int64_t passed = 0;
    uint32_t shared = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.reset(pitch);
        state.ResumeTiming();
        const int64_t before = rig.ks.passedOver;
        const uint32_t epoch = rig.ks.pool.epoch;
        if (sim_run_normal(rig.driver, kCmdCutResult) != kRunNormalEnded || rig.step.stop_code != 0) std::abort();
        thr_stop_workers(rig.ks.pool);
        passed = rig.ks.passedOver - before;
        shared = rig.ks.pool.epoch - epoch;
    }
    state.counters["moves"] = double(rig.moves);
    state.counters["stamps"] = double(rig.step.stamps);
    // Points of the cutting part passed over because the step before left them covered.
    state.counters["passed/stamp"] = rig.step.stamps ? double(passed) / double(rig.step.stamps) : 0.0;
    // The stamps the pool shared among its threads.
    state.counters["shared"] = double(shared);
}

// The high-speed run (32882) of the same program on the same grid: every segment of the crown
// is one analytic sweep of the ball instead of two stamps.
void BM_RunFastCutResultBallFinish(benchmark::State& state)
{
    static RunRig rig;
    rig.settings.define.cut_thread_count = 1;
    for (auto _ : state) {
        state.PauseTiming();
        rig.reset(0.05);
        state.ResumeTiming();
        if (sim_run_fast(rig.driver, kCmdFastCutResult) != kRunNormalEnded || rig.step.stop_code != 0) std::abort();
    }
    state.counters["moves"] = double(rig.moves);
    state.counters["sweeps"] = double(rig.step.sweeps);
    state.counters["stamps"] = double(rig.step.stamps);
}

}  // namespace

void run_args(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"pitch_um", "threadnc"});
    for (int pitch : {100, 50})
        for (int n : {0, 1, 2, 4, 8, 15}) b->Args({pitch, n});
}

BENCHMARK(BM_RunFastCutResultBallFinish)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_RunCutResultBallFinish)
    ->Apply(run_args)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
