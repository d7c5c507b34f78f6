// The grid offset: milliseconds per normal offset of a smooth 2000 x 2000 surface at pitch 0.05
// by r = 0.5 (R = 10 points), on MULTI THREAD 1 (every row on the calling thread) and 8 bands.
// The speed-up is the ratio of the two in one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "core/display.h"
#include "work/work_offset.h"

namespace {

// What the offset reports to; the benchmark only counts the progress.
struct CountingHost : WorkOffsetHost {
    uint64_t points = 0;
    void progress_open(uint64_t, std::string_view, std::string_view) override {}
    void progress_add(uint64_t units) override { points += units; }
    void progress_refresh() override {}
    void progress_close() override {}
    void pump() override {}
    bool stop_requested() override { return false; }
};

struct OffsetRig {
    WorkGrid grid;
    WorkState state;
    NullDisplayHost display;
    std::array<double, 3> toolPosition{}, origin{};

    OffsetRig()
    {
        grid.config.keepLineLayer = 0;
        DefineSettings define;
        const double pitch = 0.05;
        UndoNcLink link{toolPosition, origin};
        if (work_define_block(grid, state, display, define, {0, 0, 0}, {1999 * pitch, 1999 * pitch, 20}, pitch, link) != 1)
            std::abort();
        for (int32_t iy = 0; iy < grid.ny; ++iy)
            for (int32_t ix = 0; ix < grid.nx; ++ix)
                grid.heights[size_t(iy) * size_t(grid.nx) + size_t(ix)] =
                    float(10.0 + 3.0 * std::sin(ix * pitch * 0.2) * std::cos(iy * pitch * 0.15));
        grid.shape = 2;
        work_save_undo(grid, link);
    }
};

void BM_OffsetNormal2000(benchmark::State& st)
{
    static OffsetRig rig;
    CountingHost host;
    OffsetRun run{rig.grid, rig.state, host, int32_t(st.range(0))};
    for (auto _ : st) {
        // Every offset reads the undo copy, so each iteration does the same work.
        if (work_offset_whole(run, 0.5f) != kOffsetDone) st.SkipWithError("offset failed");
        benchmark::DoNotOptimize(rig.grid.heights[0]);
    }
    st.counters["cells_per_s"] =
        benchmark::Counter(double(rig.grid.cellCount) * double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OffsetNormal2000)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
