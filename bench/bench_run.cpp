// The normal run end to end: "cut and show result" of a ball-end finishing program of about
// 41,000 moves (the crown of samples/ball_finish.nc as 0.1 mm G01 segments, passes 2 mm apart)
// on the block 0,0,0 - 100,80,30 at grid pitches of 0.1 and 0.05, with threadnc 0, 1, 2, 4, 8
// and 15. The NC interpreter reads the program from its file, the driver steps it at
// PITCH(MOVE) 0.1 and the kernel stamps every step. Wall-clock milliseconds per run (one run per
// repetition: pass --benchmark_repetitions for several); the block is made anew outside the
// timing before each run.
// Beside it the high-speed run of the same program, which sweeps every segment. The run is the
// program's own composition (app/run/run_parts.h) in batch mode on the headless platform: nothing is
// drawn.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "app/run/run_parts.h"
#include "bench/bench_folder.h"
#include "bench/crown_program.h"
#include "core/controller.h"
#include "core/deffile.h"
#include "core/machine.h"
#include "core/report_paths.h"
#include "core/tooltable.h"
#include "platform/headless/headless.h"
#include "sim/run_driver.h"
#include "sim/run_fast.h"

namespace {

const std::string kSamples = VELMOR_SAMPLES;

struct RunRig {
    BenchFolder folder;
    std::string program;
    int64_t moves = 0;
    HeadlessPlatform platform;
    CoreSubsystems core;
    App app{platform, core};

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
        app.command_line.batch_mode = 1;
        // Whatever the run writes goes to the bench's folder.
        app.settings.output.log_dir = folder.dir + "/";
        app.run.reports = report_paths_in(folder.dir);
        AppDefinitionHost definitions(app);
        ctl_read_controller_file(ctlPath, app.controller, app.offsets, app.def_files, &app.nc);
        mtl_read_machine_file(app.machine, app.current_tool, app.def_files, kSamples + "/velmor.mtl", definitions);
        app.settings.table.tool_table_path = kSamples + "/atc.ttl";
        ttl_read_tool_table(app.tool_table, app.current_tool, app.def_files,
                            ToolContext{app.settings, app.machine, definitions, 0.0}, 0);
        const DefFileState& files = app.def_files;
        if (files.def_file_status[kDefFileController] != 1 || files.def_file_status[kDefFileMachine] != 1 ||
            files.def_file_status[kDefFileToolTable] != 1)
            std::abort();
        app.settings.define.progress_bar = 0;
        app.settings.define.move_pitch = 0.1;
        app.settings.checks.holder = 0;
        app.work.config.keepUndoLayer = 1;
        app.run.tool_in_spindle = 0;
        app_connect_interpreter(app);
    }

    // A fresh block and a fresh run.
    void reset(double pitch)
    {
        NcContext& nc = app.nc;
        nc.state.toolPosition = {0, 0, 300};
        app.run.sim = SimRunState{};
        app.run.step = RunStepState{};
        const UndoNcLink link{nc.state.toolPosition, nc.state.origin};
        if (work_define_block(app.work, app.work_state, *app.display, app.settings.define, {0, 0, 0}, {100, 80, 30},
                              pitch, link) != 1)
            std::abort();
        nc.nc_path = program;
        app.run.moves.gen.rapid = nc_rapid_setup(app.machine, app.settings.define.move_pitch);
    }
};

void BM_RunCutResultBallFinish(benchmark::State& state)
{
    static RunRig rig;
    const double pitch = double(state.range(0)) / 1000.0;
    rig.app.settings.define.cut_thread_count = int32_t(state.range(1));
    int64_t passed = 0;
    uint32_t shared = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.reset(pitch);
        state.ResumeTiming();
        RunParts parts(rig.app);
        KernelState& ks = rig.app.run.kernel;
        const int64_t before = ks.passedOver;
        const uint32_t epoch = ks.pool.epoch;
        if (sim_run_normal(parts.driver, kCmdCutResult) != kRunNormalEnded || rig.app.run.step.stop_code != 0)
            std::abort();
        thr_stop_workers(ks.pool);
        passed = ks.passedOver - before;
        shared = ks.pool.epoch - epoch;
    }
    state.counters["moves"] = double(rig.moves);
    const RunStepState& step = rig.app.run.step;
    state.counters["stamps"] = double(step.stamps);
    // Points of the cutting part passed over because the step before left them covered.
    state.counters["passed/stamp"] = step.stamps ? double(passed) / double(step.stamps) : 0.0;
    // The stamps the pool shared among its threads.
    state.counters["shared"] = double(shared);
}

// The high-speed run (32882) of the same program on the same grid: every segment of the crown
// is one analytic sweep of the ball instead of two stamps.
void BM_RunFastCutResultBallFinish(benchmark::State& state)
{
    static RunRig rig;
    rig.app.settings.define.cut_thread_count = 1;
    for (auto _ : state) {
        state.PauseTiming();
        rig.reset(0.05);
        state.ResumeTiming();
        RunParts parts(rig.app);
        if (sim_run_fast(parts.driver, kCmdFastCutResult) != kRunNormalEnded || rig.app.run.step.stop_code != 0)
            std::abort();
    }
    const RunStepState& step = rig.app.run.step;
    state.counters["moves"] = double(rig.moves);
    state.counters["sweeps"] = double(step.sweeps);
    state.counters["stamps"] = double(step.stamps);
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
