// STL import: a binary model of 1,000,000 triangles read from disk into a 2000 x 2000 grid, both
// passes of the work load (extents and pitch, then the rasterised heights) and the adoption of
// the new grid, on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_folder.h"
#include "work/stl_import.h"

namespace {

// A gently waved surface is built in memory as a binary STL, written to disk once by a static
// Model, and loaded again in every iteration into the same grid and work state. The load reports
// its progress to a host whose callbacks do nothing, so no display work enters the figure. An
// iteration stands only if the load returns kWorkFileOk and the grid has 2000 x 2000 points;
// otherwise the benchmark stops with an error.
struct QuietLoadHost : WorkLoadHost {
    void progress_open(uint64_t, std::string_view, std::string_view) override {}
    void progress_add(uint64_t) override {}
    void progress_refresh() override {}
    void progress_close() override {}
    void pump() override {}
};

constexpr int kQuadsX = 1000, kQuadsY = 500;  // two triangles each: 1,000,000
constexpr double kPitch = 0.5;
// 2000 points have 1999 intervals between them, so the side is 999.5, not 1000.
constexpr double kSide = 1999 * kPitch;        // 2000 grid points along X and Y

double surface(double x, double y) { return 10.0 + 5.0 * std::sin(x / 50.0) * std::cos(y / 70.0); }

// The model, written once into a private folder.
struct Model {
    BenchFolder folder;
    std::string path;
    Model()
    {
        if (folder.dir.empty()) return;
        path = folder.file("surface.stl");
        // Binary STL is an 80-byte header, a 4-byte count and 50 bytes a facet: 50,000,084 bytes
        // here. The zero fill supplies the header and each facet's two attribute bytes.
        std::vector<uint8_t> b(84 + 50 * size_t(2 * kQuadsX * kQuadsY), 0);
        const uint32_t count = 2 * kQuadsX * kQuadsY;
        std::memcpy(b.data() + 80, &count, 4);
        uint8_t* at = b.data() + 84;
        auto facet = [&](const float (&v)[9]) {
            const float n[3] = {0, 0, 0};
            std::memcpy(at, n, 12);
            std::memcpy(at + 12, v, 36);
            at += 50;
        };
        // dx is 0.9995 and dy 1.999, so a quad covers about two grid steps in X and four in Y.
        const double dx = kSide / kQuadsX, dy = kSide / kQuadsY;
        for (int j = 0; j < kQuadsY; ++j)
            for (int i = 0; i < kQuadsX; ++i) {
                // The next quad gets its x0 from the same product as this x1, so shared corners
                // are bit-identical and no cracks open.
                const float x0 = float(i * dx), x1 = float((i + 1) * dx), y0 = float(j * dy), y1 = float((j + 1) * dy);
                const float z00 = float(surface(x0, y0)), z10 = float(surface(x1, y0));
                const float z01 = float(surface(x0, y1)), z11 = float(surface(x1, y1));
                facet({x0, y0, z00, x1, y0, z10, x0, y1, z01});
                // Starting from the opposite corner keeps this half counter-clockwise seen from
                // above, like the first.
                facet({x1, y1, z11, x0, y1, z01, x1, y0, z10});
            }
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(b.data(), 1, b.size(), f);
            std::fclose(f);
        }
    }
};

void BM_StlLoadMillionTriangles(benchmark::State& state)
{
    static Model model;
    QuietLoadHost host;
    WorkGrid grid;
    grid.config.keepLineLayer = 0;
    grid.config.keepUndoLayer = 0;
    WorkState work;
    NullDisplayHost display;
    DefineSettings define;
    define.work_pitch_setting = kPitch;
    for (auto _ : state) {
        const int rc = work_load_stl(host, kFileKindStlIntel, model.path, SwingParams{}, grid, work, display, define);
        if (rc != kWorkFileOk || grid.nx != 2000 || grid.ny != 2000) {
            state.SkipWithError("the model did not load as a 2000 x 2000 grid");
            break;
        }
        benchmark::DoNotOptimize(grid.heights[grid.cellCount / 2]);
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(2 * kQuadsX * kQuadsY) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StlLoadMillionTriangles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
