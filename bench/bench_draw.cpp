// Drawing: filling the facets of a view into a back buffer, projecting grid points.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/raster.h"
#include "view/view_state.h"

namespace {

// Triangles (or quadrilaterals) of a jittered mesh with cells of `cell` pixels covering a 1600 x 1000 surface, in
// batches of up to 300 points as the surface drawing gathers them.
struct FacetBatches {
    std::vector<std::vector<RasterPoint>> points;
    std::vector<std::vector<int32_t>> counts;
    int64_t polygons = 0;
};

FacetBatches make_facets(int cell, bool quads)
{
    const int nx = 1600 / cell, ny = 1000 / cell;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> jitter(-cell / 4, cell / 4);
    std::vector<RasterPoint> grid(size_t((nx + 1) * (ny + 1)));
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            grid[size_t(j * (nx + 1) + i)] = RasterPoint{i * cell + jitter(rng), j * cell + jitter(rng)};
    FacetBatches b;
    b.points.emplace_back();
    b.counts.emplace_back();
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const RasterPoint p00 = grid[size_t(j * (nx + 1) + i)], p10 = grid[size_t(j * (nx + 1) + i + 1)];
            const RasterPoint p01 = grid[size_t((j + 1) * (nx + 1) + i)], p11 = grid[size_t((j + 1) * (nx + 1) + i + 1)];
            auto add = [&](std::initializer_list<RasterPoint> poly) {
                if (b.points.back().size() >= 300) {
                    b.points.emplace_back();
                    b.counts.emplace_back();
                }
                b.points.back().insert(b.points.back().end(), poly.begin(), poly.end());
                b.counts.back().push_back(int32_t(poly.size()));
                ++b.polygons;
            };
            if (quads) {
                add({p00, p10, p11, p01});
            } else {
                add({p00, p10, p01});
                add({p11, p01, p10});
            }
        }
    return b;
}

void BM_FillFacets(benchmark::State& state)
{
    const FacetBatches facets = make_facets(int(state.range(0)), state.range(1) == 4);
    RasterSurface surface;
    raster_create(surface, 1600, 1000);
    RasterDC dc;
    raster_dc_init(dc, surface);
    for (auto _ : state) {
        for (size_t k = 0; k < facets.points.size(); ++k) {
            dc.brush.colour = raster_rgb(int(k * 7), int(k * 13), int(k * 29));
            raster_poly_polygon(dc, facets.points[k], facets.counts[k]);
        }
        benchmark::DoNotOptimize(surface.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * facets.polygons);
    state.counters["polygons"] = double(facets.polygons);
}
// Arguments: cell size in pixels, corners per polygon.
BENCHMARK(BM_FillFacets)->ArgNames({"cell", "corners"})
    ->Args({3, 3})->Args({6, 3})->Args({3, 4})->Args({6, 4})->Unit(benchmark::kMillisecond);

// 16 million grid points (4000 x 4000 at pitch 0.05 mm, heights varying) projected with
// perspective, one row of 16-bit results at a time, as the screen grid is filled.
void BM_ProjectPoints(benchmark::State& state)
{
    const bool perspective = state.range(0) != 0;
    ViewState view;
    view.azimuthSetting = 315;
    view.tiltSetting = 45;
    view.scale = 5;
    view.centre = {100, 100, 10};
    view.screenOrigin = {800.5, 500.5};
    view.perspective = perspective ? 1 : 0;
    view.eyeDistance = 4000;
    draw_view_update_rotation(view, 1);
    constexpr int kSide = 4000;
    constexpr double kPitch = 0.05;
    std::vector<float> heights(kSide);
    for (int i = 0; i < kSide; ++i) heights[size_t(i)] = float(10 + 5 * ((i * 37) % 101) / 101.0);
    std::vector<int16_t> sx(kSide), sy(kSide);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int j = 0; j < kSide; ++j) {
            const double y = j * kPitch, lift = j * 0.001;
            for (int i = 0; i < kSide; ++i)
                draw_project_point16(view, i * kPitch, y, heights[size_t(i)] + lift, sx[size_t(i)], sy[size_t(i)]);
            sum += sx[size_t(j)] + sy[size_t(kSide - 1 - j)];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_ProjectPoints)->ArgName("perspective")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
