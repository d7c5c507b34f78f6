// The cutting kernel: microseconds per stamp and grid cells per second for a ball end mill R5
// at pitch 0.05, a flat end mill R10 and a radius mill D20 R3 at pitch 0.02, in a plain walk
// (full footprint, a step of 0.1 along X and 0.025 along Y), a +X step of 0.1 (leading half), an
// optimising stamp (clearance band and volume) and the plain walk again over every point, at
// threadnc 0, 1, 2, 4 and 8 (the radius mill always runs on the calling thread). The tool runs
// 1 mm deep in passes over a fresh block; cells are those of the stamp's window; each stamp
// follows the one before it as the steps of a move do. BM_StampShare measures where sharing a stamp pays: ball stamps of growing radius, each
// shared with all workers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_folder.h"
#include "core/definition_host.h"
#include "sim/kernel.h"

namespace {

struct BenchRig {
    Settings settings;
    MachineDef machine;
    ToolTableState table;
    CurrentTool tool;
    DefFileState files;
    NullDefinitionHost host;
    WorkGrid grid;
    WorkState work;
    NullDisplayHost display;
    RunState run;
    NcState nc;
    NcMove move;
    KernelState ks;
    double R = 0, p = 0, top = 30;

    BenchRig(const char* toolLine, double radius, double pitch) : R(radius), p(pitch)
    {
        const BenchFolder folder;
        if (folder.dir.empty()) std::abort();
        const std::string path = folder.file("bench.ttl");
        FILE* f = std::fopen(path.c_str(), "w");
        std::fprintf(f, "MAGAZINE 1\n%s\nLENGTH 60\n", toolLine);
        std::fclose(f);
        settings.define.max_magazine = 20;
        settings.table.tool_table_path = path;
        settings.checks.holder = 3;
        ttl_alloc_tool_arrays(table, 20);
        ToolContext ctx{settings, machine, host, pitch, false, false};
        ttl_read_tool_table(table, tool, files, ctx, 0);
        ttl_select_tool(tool, table, ctx, 1, 1, 0.0);
        ttl_select_tool(tool, table, ctx, 1, 0, pitch);

        grid.config.keepUndoLayer = 0;
        DefineSettings define;
        UndoNcLink link{nc.toolPosition, nc.origin};
        // 8 diameters by 4: room for rows of stamps.
        if (work_define_block(grid, work, display, define, {0, 0, 0}, {16 * R, 8 * R, top}, pitch, link) != 1)
            std::abort();
        sim_set_grid_params(ks.grid, grid);
        move.motion = 1;
        move.plane = 17;
        nc.tool = 1;
    }

    KernelInputs inputs()
    {
        return KernelInputs{tool, settings, nc, move, grid, work, run, display, 1, 0, 0, 0, KernelAxes{}, 0};
    }
};

// mode 0 plain walk, 1 +X step, 2 optimising stamp, 3 the plain walk over every point (nothing
// passed over that the stamp before left covered). `share` 1 shares every stamp with all
// workers, whatever its size and whatever they bring.
void run_stamps(benchmark::State& state, const std::string& toolLine, double R, double p, int mode, int32_t threadnc,
                int share = 0)
{
    static std::unique_ptr<BenchRig> rig;
    if (!rig || rig->R != R || rig->p != p) rig = std::make_unique<BenchRig>(toolLine.c_str(), R, p);
    BenchRig& b = *rig;
    b.ks.pool.minParallelCells = share ? 0 : kMinParallelCells;
    b.ks.pool.tune = share ? 0 : 1;
    std::fill_n(b.grid.heights, b.grid.cellCount, float(b.top));
    b.run.optimise = mode == 2 ? 1 : 0;
    b.ks.skipCovered = mode == 3 ? 0 : 1;
    b.run.kind = mode == 2 ? 3 : 1;
    thr_start_workers(b.ks.pool, threadnc);
    const KernelInputs in = b.inputs();
    const double step = 0.1;
    double x = 1.5 * R, y = 1.5 * R;
    const double z = b.top - 1;
    int64_t cells = 0;
    const int64_t passedBefore = b.ks.passedOver;
    const uint32_t sharedBefore = b.ks.pool.epoch;
    int64_t bands = 0;  // the bands of the shared stamps
    // As in a run's move, a stamp follows the one before it, except the first on a fresh block.
    int32_t follows = 0;
    for (auto _ : state) {
        const double dx = step, dy = mode == 1 ? 0.0 : step * 0.25;
        x += dx;
        y += dy;
        if (x > 14.5 * R || y > 6.5 * R) {
            // Every pass runs over a fresh block, so that a stamp's work does not depend on how
            // many the benchmark makes.
            state.PauseTiming();
            x = 1.5 * R + dx;
            y = 1.5 * R + dy;
            std::fill_n(b.grid.heights, b.grid.cellCount, float(b.top));
            follows = 0;
            state.ResumeTiming();
        }
        b.ks.step_position = {x, y, z};
        b.nc.previous_control_point = {x - dx, y - dy, z};
        b.nc.toolPosition = {x, y, z};
        b.ks.follows = follows;
        const uint32_t epoch = b.ks.pool.epoch;
        sim_stamp_tool(b.ks, in, b.run.kind, 2, dx, dy, 0);
        if (b.ks.pool.epoch != epoch) bands += b.ks.pool.bandCount;
        follows = 1;
        const int64_t cols = mode == 1 ? int64_t((R + dx) / p) + 1 : int64_t(2 * R / p) + 1;
        cells += cols * (int64_t(2 * R / p) + 1);
    }
    const uint32_t shared = b.ks.pool.epoch - sharedBefore;
    thr_stop_workers(b.ks.pool);
    state.SetItemsProcessed(cells);
    // The share of the stamps that the pool shared among its threads.
    state.counters["shared"] = benchmark::Counter(double(shared) / double(state.iterations()));
    state.counters["bands"] = benchmark::Counter(shared ? double(bands) / double(shared) : 0.0);
    state.counters["cells/stamp"] = benchmark::Counter(double(cells) / double(state.iterations()));
    state.counters["passed/stamp"] =
        benchmark::Counter(double(b.ks.passedOver - passedBefore) / double(state.iterations()));
}

void BM_StampBallR5(benchmark::State& state) { run_stamps(state, "BALL 10, 30", 5, 0.05, int(state.range(0)), int32_t(state.range(1))); }
void BM_StampFlatR10(benchmark::State& state) { run_stamps(state, "FLAT 20, 30", 10, 0.02, int(state.range(0)), int32_t(state.range(1))); }
void BM_StampRadiusD20(benchmark::State& state) { run_stamps(state, "RADIUS 20, 3, 1", 10, 0.02, int(state.range(0)), int32_t(state.range(1))); }

// Where sharing a stamp begins to pay: ball stamps of radius R (the first argument, in tenths of
// a millimetre) at pitch 0.05, plain walk, every stamp shared with all workers.
void BM_StampShare(benchmark::State& state)
{
    const double R = double(state.range(0)) / 10.0;
    const int32_t threadnc = int32_t(state.range(1));
    run_stamps(state, "BALL " + std::to_string(2 * R) + ", 30", R, 0.05, 0, threadnc, threadnc > 0 ? 1 : 0);
}

void share_args(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"R_tenths", "threadnc"});
    for (int r : {5, 7, 10, 15, 20, 25, 30, 50})
        for (int n : {0, 2, 4, 8}) b->Args({r, n});
    b->UseRealTime()->Unit(benchmark::kMicrosecond);
}

void kernel_args(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"mode", "threadnc"});
    for (int mode : {0, 1, 2, 3})
        for (int n : {0, 1, 2, 4, 8}) b->Args({mode, n});
    b->UseRealTime()->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_StampBallR5)->Apply(kernel_args);
BENCHMARK(BM_StampFlatR10)->Apply(kernel_args);
BENCHMARK(BM_StampRadiusD20)->Apply(kernel_args);
BENCHMARK(BM_StampShare)->Apply(share_args);
