// Drawing: filling the facets of a view into a back buffer, projecting grid points, projecting
// a whole grid, redrawing a shaped work and one turning step of a drag.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/colours.h"
#include "platform/raster.h"
#include "view/strokes.h"
#include "view/update_region.h"
#include "view/view_display.h"
#include "view/view_drag.h"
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


// A whole view over a work of side x side points at pitch 0.05 mm in a 1600 x 1000 view.
struct BenchView {
    Settings settings;
    ColourTable colours;
    DrawResources resources;
    ViewState view;
    ScreenGrid screen;
    DrawState draw;
    WorkGrid grid;
    WorkState state;
    std::array<double, 3> toolPosition{}, origin{};
    std::unique_ptr<ViewDisplay> display;
    RasterSurface window;
    bool ok = false;

    explicit BenchView(int side, bool shaped)
    {
        for (const ColourKey& k : kColourKeys) colours.colours[size_t(k.slot)] = colour_rgb(k.r, k.g, k.b);
        draw_create_gdi_objects(resources, colours, settings.define, 0, {});
        draw_view_init(view, settings.define, 0);
        if (draw_create_back_buffer(draw, 1600, 1000, resources.backgroundBrush.colour) != 1) return;
        if (raster_create(window, 1600, 1000) != 1) return;
        draw_set_view_rect(draw, RasterRect{0, 0, 1600, 1000});
        view.screenOrigin = {800.5, 500.5};
        display = std::make_unique<ViewDisplay>(view, screen, draw, grid, settings.define, resources);
        grid.config.keepLineLayer = 0;
        grid.config.keepUndoLayer = 0;
        const double pitch = 0.05, length = (side - 1) * pitch;
        UndoNcLink nc{toolPosition, origin};
        if (work_define_block(grid, state, *display, settings.define, {0, 0, 0}, {length, length, 20}, pitch, nc) != 1)
            return;
        if (shaped) {
            // Waves, a stepped pocket and pen colours: most facets differ from their neighbours.
            for (int32_t iy = 0; iy < grid.ny; ++iy)
                for (int32_t ix = 0; ix < grid.nx; ++ix) {
                    const double x = ix * pitch, y = iy * pitch;
                    double h = 17 + 2 * std::sin(x * 0.7) * std::cos(y * 0.5);
                    const double r = std::hypot(x - length / 2, y - length / 2);
                    if (r < length / 4) h = 8 + std::floor(r / 5);
                    const size_t at = size_t(iy) * size_t(grid.nx) + size_t(ix);
                    grid.heights[at] = float(h);
                    grid.paint[at] = uint8_t((1 + (ix / 97 + iy / 89) % 7) << PaintBits::penShift);
                }
            grid.shape = 2;
        }
        draw_view_update_rotation(view, 1);
        draw_view_zoom_to_fit(view, draw_view_work(grid), 1600, 1000);
        ok = true;
    }
};

// The whole-grid projection of 4000 x 4000 points (mesh step 1) in perspective and in a
// parallel view, in bands on as many threads as the program takes, and on one.
void BM_ProjectGrid(benchmark::State& state)
{
    static BenchView b(4000, true);
    if (!b.ok) {
        state.SkipWithError("no memory for the grid");
        return;
    }
    b.view.perspective = int32_t(state.range(0));
    b.screen.projectionThreads = int32_t(state.range(1));
    b.display->draw_set_decimation(0);
    for (auto _ : state) {
        b.display->draw_project_grid();
        benchmark::DoNotOptimize(b.grid.screenXY.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(b.grid.cellCount));
    state.counters["points"] = double(b.grid.cellCount);
}
// Arguments: perspective, threads (0: as the program chooses).
BENCHMARK(BM_ProjectGrid)->ArgNames({"perspective", "threads"})
    ->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// A full redraw of a shaped 2000 x 2000 grid fitted into a 1600 x 1000 view: the paint (the
// surface into the back buffer and its copy to the window), and the paint after a projection.
// Mesh step as the default settings give it (1), or every cell (0).
void BM_RedrawShaped(benchmark::State& state)
{
    static BenchView b(2000, true);
    if (!b.ok) {
        state.SkipWithError("no memory for the grid");
        return;
    }
    const bool project = state.range(0) != 0;
    b.display->draw_set_decimation(int(state.range(1)));
    b.screen.projectionThreads = int32_t(state.range(2));
    b.draw.surface_stripes = int32_t(state.range(2));
    b.display->draw_project_grid();
    PaintServices services;
    for (auto _ : state) {
        if (project) b.display->draw_project_grid();
        b.draw.redraw_all = 1;
        DrawContext ctx = b.display->context();
        draw_paint_view(ctx, b.window, services);
        benchmark::DoNotOptimize(b.window.pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["step"] = double(b.screen.meshStep);
}
// Arguments: project first, decimate, threads (0: as the program chooses).
BENCHMARK(BM_RedrawShaped)->ArgNames({"project", "decimate", "threads"})
    ->Args({0, 1, 0})->Args({1, 1, 0})->Args({0, 1, 1})->Args({1, 1, 1})->Args({0, 0, 0})->Args({1, 0, 0})
    ->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// The view of `b` projected at the decimation of the benchmark's first argument and drawn in
// full into its window; false (the benchmark skipped) without a grid.
bool draw_in_full(benchmark::State& state, BenchView& b)
{
    if (!b.ok) {
        state.SkipWithError("no memory for the grid");
        return false;
    }
    b.display->draw_set_decimation(int(state.range(0)));
    b.display->draw_project_grid();
    PaintServices services;
    b.draw.redraw_all = 1;
    DrawContext ctx = b.display->context();
    draw_paint_view(ctx, b.window, services);
    return true;
}

// The partial redraw of a 24 x 24 pixel rectangle of changed cells in the middle of the view
// of BM_RedrawShaped, copied to the window: microseconds per tool position of a run. Mesh step
// as the default settings give it (1), or every cell (0).
void BM_UpdateRegion(benchmark::State& state)
{
    static BenchView b(2000, true);
    if (!draw_in_full(state, b)) return;
    DrawContext ctx = b.display->context();
    RasterDC wdc;
    raster_dc_init(wdc, b.window);
    DirtyRect dirty;
    dirty.grow(788, 488);
    dirty.grow(812, 512);
    for (auto _ : state) {
        draw_update_region(ctx, b.draw.back_buffer_dc, dirty, 0, wdc, nullptr);
        benchmark::DoNotOptimize(b.window.pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["step"] = double(b.screen.meshStep);
}
BENCHMARK(BM_UpdateRegion)->ArgName("decimate")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// One grinder step of width 3.0 (a brush of 61 x 61 cells at pitch 0.05) at the cursor over the
// shaped 2000 x 2000 grid in the 1600 x 1000 view: the cells lowered and stamped, their points
// projected again, and the changed rectangle redrawn and copied to the window. Milliseconds per
// mouse step of a drag. Mesh step as the default settings give it (1), or every cell (0).
struct BenchStrokeHost : StrokeHost {
    BenchView& b;
    RasterDC window;
    int32_t column = 0, row = 0;
    explicit BenchStrokeHost(BenchView& v) : b(v) { raster_dc_init(window, b.window); }
    int cursor_cell(int32_t& c, int32_t& r) override
    {
        c = column;
        r = row;
        return 1;
    }
    void play_sound(std::string_view, bool) override {}
    void redraw_region() override
    {
        DrawContext ctx = b.display->context();
        draw_update_region(ctx, b.draw.back_buffer_dc, b.screen.dirty, 0, window, nullptr);
    }
    void draw_status_position() override {}
    void draw_work_extents() override {}
    void set_grinding_cursor() override {}
    void enable_paint_all() override {}
};

void BM_GrinderStep(benchmark::State& state)
{
    static BenchView b(2000, true);
    if (!draw_in_full(state, b)) return;
    BenchStrokeHost host(b);
    PickState pick;
    std::vector<TracePoint> points = std::vector<TracePoint>(size_t(kTracePointCount));
    std::vector<uint8_t> pens = std::vector<uint8_t>(size_t(kTracePointCount));
    int32_t count = 0, paintedAll = 0, cutState = 0;
    float level = kGrindLevelUnset;
    const std::array<double, 3> origin{};
    StrokeContext ctx{b.grid, b.screen, b.view, b.draw, pick, points, pens, count, origin, paintedAll, cutState, level,
                      false, host};
    int32_t k = 0;
    for (auto _ : state) {
        // A new stroke at each step, so that every step grinds: the level is fixed afresh.
        host.column = 900 + (k % 40) * 5;
        host.row = 1000 + (k / 40 % 20) * 5;
        ++k;
        count = 0;
        level = kGrindLevelUnset;
        view_edit_stroke(ctx, kEditGrind, -1.0f, 3.0f, 0);
        benchmark::DoNotOptimize(b.window.pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["step"] = double(b.screen.meshStep);
}
BENCHMARK(BM_GrinderStep)->ArgName("decimate")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One turning step of a drag with BOUNDARY BOX OFF over the shaped 2000 x 2000 grid in the
// 1600 x 1000 view: the step (12 pixels across at a view centre of 800 turn one 2.5-degree step), the rotation and
// the walk order, the projection of the whole grid and the full redraw into the back buffer
// with its copy to the window. Milliseconds per step; the mesh step as the default settings give
// it.
void BM_TurnStep(benchmark::State& state)
{
    static BenchView b(2000, true);
    if (!b.ok) {
        state.SkipWithError("no memory for the grid");
        return;
    }
    b.settings.define.boundary_box = 0;
    b.screen.projectionThreads = int32_t(state.range(0));
    b.draw.surface_stripes = int32_t(state.range(0));
    b.display->draw_set_decimation(1);
    ViewDragState drag;
    RasterPoint last{800, 500};
    const RasterRect rect{0, 0, 1600, 1000};
    PaintServices services;
    int32_t x = 800, dx = 12;
    for (auto _ : state) {
        // Back and forth by one step, so that the view stays at its start.
        x += dx;
        dx = -dx;
        view_drag_update(b.view, b.draw.view_changed, drag, last, kDragModeTurn, RasterPoint{x, 500}, rect, 0);
        draw_view_update_rotation(b.view, 1);
        draw_view_walk_order(b.screen, b.view, b.grid);
        b.display->draw_project_grid();
        b.draw.redraw_all = 1;
        DrawContext ctx = b.display->context();
        draw_paint_view(ctx, b.window, services);
        benchmark::DoNotOptimize(b.window.pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["step"] = double(b.screen.meshStep);
}
// Argument: threads (0: as the program chooses).
BENCHMARK(BM_TurnStep)->ArgName("threads")->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
