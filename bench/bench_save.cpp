// The work save: a finished raster surface of 25 M nodes (100 x 100 mm at pitch 0.02, SAVE_LEVEL
// 3: heights, paint and line numbers) saved as a .DMFZ, and one of 4 M nodes (pitch 0.05, every
// cell its own pair of facets) saved as text STL, binary STL and a plain .DMF, through the save
// command's writer. The process is held to the number of processors the argument names (cores:1,
// cores:8), which is all the save may use. The file goes into TMPDIR (tmpfs keeps the disk out
// of the figure). Written against the writer's interface as it has stood, so that the same
// source measures an earlier build side by side.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_folder.h"
#include "work/work_files.h"

namespace {

// A ball end mill R3 run in passes 0.25 apart along X over a gently curved form: scallops
// across every row, so that hardly two neighbouring cells are alike.
double raster_height(double x, double y)
{
    const double step = 0.25, r = 3.0;
    const double d = std::fmod(y, step) - step / 2;
    return 20.0 + 4.0 * std::sin(x / 23.0) * std::cos(y / 31.0) - (r - std::sqrt(r * r - d * d));
}

// The work, made once per size.
struct RasterWork {
    WorkGrid grid;
    WorkState work;
    NullDisplayHost display;
    DefineSettings define;
    std::array<double, 3> tool{}, origin{};
    bool ok = false;
    explicit RasterWork(double pitch)
    {
        grid.config.keepUndoLayer = 0;
        if (work_define_block(grid, work, display, define, {0, 0, 0}, {100, 100, 25}, pitch, UndoNcLink{tool, origin}) != 1)
            return;
        for (int32_t iy = 0; iy < grid.ny; ++iy)
            for (int32_t ix = 0; ix < grid.nx; ++ix) {
                const size_t i = size_t(iy) * size_t(grid.nx) + size_t(ix);
                grid.heights[i] = float(raster_height(ix * pitch, iy * pitch));
                grid.paint[i] = uint8_t(0x10 | ((iy / 13) % 7) << 1);
                grid.lines[i] = 100 + iy / 12;
            }
        grid.shape = 2;
        ok = true;
    }
};

// Holds the process to the first `cores` processors it may use, and gives them back afterwards.
struct CoreLimit {
    cpu_set_t before;
    explicit CoreLimit(int cores)
    {
        sched_getaffinity(0, sizeof before, &before);
        cpu_set_t set;
        CPU_ZERO(&set);
        int taken = 0;
        for (int c = 0; c < CPU_SETSIZE && taken < cores; ++c)
            if (CPU_ISSET(c, &before)) {
                CPU_SET(c, &set);
                ++taken;
            }
        sched_setaffinity(0, sizeof set, &set);
    }
    ~CoreLimit() { sched_setaffinity(0, sizeof before, &before); }
};

void save_work(benchmark::State& state, RasterWork& w, int kind, const char* name)
{
    if (!w.ok) {
        state.SkipWithError("the work could not be made");
        return;
    }
    const CoreLimit cores(int(state.range(0)));
    BenchFolder folder;
    const std::string path = folder.file(name);
    DmfSettings dmf;
    dmf.dmf_save_level = 3;
    DmfState dmfState;
    uint64_t bytes = 0;
    for (auto _ : state) {
        if (work_save_file(w.grid, dmfState, dmf, kind, path, 0) != kWorkFileOk) {
            state.SkipWithError("the save failed");
            break;
        }
        bytes = std::filesystem::file_size(path);
    }
    state.counters["nodes/s"] =
        benchmark::Counter(double(w.grid.cellCount) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_SaveDmfz25MNodes(benchmark::State& state)
{
    static RasterWork w(0.02);
    save_work(state, w, kSaveDmf, "raster.dmfz");
}
BENCHMARK(BM_SaveDmfz25MNodes)->ArgName("cores")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

RasterWork& work_4m()
{
    static RasterWork w(0.05);
    return w;
}

void BM_SaveTextStl4MNodes(benchmark::State& state) { save_work(state, work_4m(), kSaveStlText, "raster.stl"); }
BENCHMARK(BM_SaveTextStl4MNodes)->ArgName("cores")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_SaveBinaryStl4MNodes(benchmark::State& state) { save_work(state, work_4m(), kSaveStlIntel, "raster.stl"); }
BENCHMARK(BM_SaveBinaryStl4MNodes)->ArgName("cores")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SaveDmf4MNodes(benchmark::State& state) { save_work(state, work_4m(), kSaveDmf, "raster.dmf"); }
BENCHMARK(BM_SaveDmf4MNodes)->ArgName("cores")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
