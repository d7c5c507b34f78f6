// The partial redraw: it matches a full redraw inside its rectangle, leaves nothing behind, and
// keeps its margins and tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "tests/view/view_test_util.h"
#include "view/update_region.h"

namespace {

// A shaped work with pockets, a ramp, pens and marks, the same for every seed-equal call.
void random_work(TestView& t, uint32_t seed, double pitch = 1)
{
    t.block({-5, 3, 0}, {43, 39, 20}, pitch);  // 49 x 37 points at pitch 1, the grid origin off zero
    WorkGrid& g = t.grid;
    std::mt19937 rng(seed);
    for (int32_t iy = 0; iy < g.ny; ++iy)
        for (int32_t ix = 0; ix < g.nx; ++ix) {
            float& h = t.height_at(ix, iy);
            uint8_t& a = t.paint_at(ix, iy);
            const double x = ix * pitch, y = iy * pitch;
            if ((x - 12) * (x - 12) + (y - 20) * (y - 20) <= 49) {
                h = 9;
                a = uint8_t(2 << PaintBits::penShift);
            }
            if (x >= 28 && y >= 4 && y <= 14) {
                h = float(20 - (x - 28) * 0.7);
                a = uint8_t(5 << PaintBits::penShift | PaintBits::sideDown);
            }
            if (x >= 30 && y >= 20 && y <= 30) h = float(20 - int(rng() % 6));
            if (x >= 4 && x <= 9 && y >= 28 && y <= 33) a |= PaintBits::mark;
        }
    g.shape = 2;
    g.paintState = 2;
}

size_t cell(const WorkGrid& g, int32_t ix, int32_t iy) { return size_t(iy) * size_t(g.nx) + size_t(ix); }

bool displayed(const ScreenGrid& s, const WorkGrid& g, int32_t ix, int32_t iy)
{
    return (ix % s.meshStep == 0 || ix == g.nx - 1) && (iy % s.meshStep == 0 || iy == g.ny - 1);
}

// One random stamp on both views: the cells of a random block of the grid (every other one
// reaching a border, so that the front walls change too) are lowered and recoloured. `ref`
// projects its whole grid afresh; `t` takes the new positions of the changed cells only, as the
// cutting kernel writes them, and the returned rectangle holds their old and new positions.
DirtyRect random_stamp(TestView& t, TestView& ref, std::mt19937& rng, int n)
{
    WorkGrid& g = t.grid;
    const int32_t w = 1 + int32_t(rng() % 10), d = 1 + int32_t(rng() % 10);
    int32_t x0 = int32_t(rng() % uint32_t(g.nx - w + 1)), y0 = int32_t(rng() % uint32_t(g.ny - d + 1));
    if (n % 2 == 1) {
        if (rng() % 2) x0 = rng() % 2 ? 0 : g.nx - w;
        else y0 = rng() % 2 ? 0 : g.ny - d;
    }
    for (int32_t iy = y0; iy < y0 + d; ++iy)
        for (int32_t ix = x0; ix < x0 + w; ++ix) {
            const size_t k = cell(g, ix, iy);
            const float h = std::min(g.heights[k], float(rng() % 200) / 10.0f);
            const uint8_t a = uint8_t((1 + rng() % 7) << PaintBits::penShift | (rng() % 4) << 4 | (rng() % 5 == 0));
            g.heights[k] = ref.grid.heights[k] = h;
            g.paint[k] = ref.grid.paint[k] = a;
        }
    ref.display->draw_project_grid();
    DirtyRect dirty;
    const size_t n2 = g.cellCount;
    for (int32_t iy = y0; iy < y0 + d; ++iy)
        for (int32_t ix = x0; ix < x0 + w; ++ix) {
            if (!displayed(t.screen, g, ix, iy)) continue;
            const size_t k = cell(g, ix, iy);
            dirty.grow(g.screenXY[k], g.screenXY[n2 + k]);
            g.screenXY[k] = ref.grid.screenXY[k];
            g.screenXY[n2 + k] = ref.grid.screenXY[n2 + k];
            dirty.grow(g.screenXY[k], g.screenXY[n2 + k]);
        }
    return dirty;
}

bool inside(const RasterRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Pixels of `a` and `b` that differ inside (or, with `in` false, outside) `r`.
int64_t differing(const RasterSurface& a, const RasterSurface& b, const RasterRect& r, bool in)
{
    int64_t n = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            if (inside(r, x, y) == in && a.row(y)[x] != b.row(y)[x]) ++n;
    return n;
}

const float kOctantAzimuths[12] = {0, 20, 60, 90, 120, 160, 180, 200, 240, 270, 300, 340};

} // namespace

TEST(UpdateRegion, MatchesAFullRedrawInsideItsRectangleInEveryOctant)
{
    int64_t redrawnPixels = 0, wallCases = 0;
    for (int decimate = 0; decimate <= 1; ++decimate)
        for (int octant = 0; octant < 12; ++octant) {
            const float azimuth = kOctantAzimuths[octant], tilt = octant % 2 ? 35.0f : 75.0f;
            const std::string name = "octant " + std::to_string(octant) + " decimate " + std::to_string(decimate);
            TestView t(240, 180), ref(240, 180);
            random_work(t, 7);
            random_work(ref, 7);
            t.define.optimize_dots = ref.define.optimize_dots = 12;  // facets of a few cells
            t.look(azimuth, tilt, 1, decimate);
            ref.look(azimuth, tilt, 1, decimate);
            ASSERT_EQ(t.view.azimuthOctant, octant) << name;
            if (decimate) {
                ASSERT_GT(t.screen.meshStep, 1) << name;
            }
            t.paint();
            RasterDC wdc;
            raster_dc_init(wdc, t.window);
            std::mt19937 rng(1000 + uint32_t(octant) + 17u * uint32_t(decimate));
            for (int n = 0; n < 8; ++n) {
                const DirtyRect dirty = random_stamp(t, ref, rng, n);
                if (dirty.xmin > dirty.xmax) continue;
                const RasterSurface backBefore = t.draw.back_buffer_bitmap, windowBefore = t.window;
                DrawContext ctx = t.display->context(1);
                ASSERT_EQ(draw_update_region(ctx, t.draw.back_buffer_dc, dirty, 0, wdc, nullptr), 1) << name;
                ref.paint();

                // The fresh full redraw sees the work whole in the view as the partial one does.
                ASSERT_EQ(ref.screen.visibleBox.minColumn, t.screen.visibleBox.minColumn);
                ASSERT_EQ(ref.screen.visibleBox.maxRow, t.screen.visibleBox.maxRow);
                const DirtyRect extent = draw_region_extent(t.screen, t.grid, dirty);
                const RasterRect r = draw_region_rect(extent, draw_region_margin(t.grid.pitch, t.view.scale),
                                                      t.draw.view_rect);
                EXPECT_EQ(differing(t.draw.back_buffer_bitmap, ref.draw.back_buffer_bitmap, r, true), 0)
                    << name << " stamp " << n;
                EXPECT_EQ(differing(t.draw.back_buffer_bitmap, backBefore, r, false), 0) << name << " stamp " << n;
                // The window took exactly the copy rectangle from the back buffer.
                const RasterRect r2 = draw_region_rect(extent, draw_region_copy_margin(t.grid.pitch, t.view.scale),
                                                       t.draw.view_rect);
                EXPECT_EQ(differing(t.window, t.draw.back_buffer_bitmap, r2, true), 0) << name;
                EXPECT_EQ(differing(t.window, windowBefore, r2, false), 0) << name;
                redrawnPixels += int64_t(r.right - r.left) * (r.bottom - r.top);
                // The front walls' top profiles are the renewed screen positions.
                EXPECT_EQ(t.screen.frontRowWall, ref.screen.frontRowWall) << name;
                EXPECT_EQ(t.screen.frontColumnWall, ref.screen.frontColumnWall) << name;
                wallCases += n % 2;
            }
            t.save_if_asked("update_region_" + std::to_string(octant) + "_" + std::to_string(decimate));
        }
    EXPECT_GT(redrawnPixels, 24 * 8 * 20);  // the stamps did redraw something
    EXPECT_GT(wallCases, 0);
}

// A grid of many facets, in both walk directions of each axis: the walk passes over the facets
// far from the rectangle in blocks and must land on the first one near it.
TEST(UpdateRegion, LargeGridSmallStamps)
{
    for (const float azimuth : {60.0f, 240.0f, 340.0f}) {
        TestView t(240, 180), ref(240, 180);
        random_work(t, 9, 0.25);
        random_work(ref, 9, 0.25);
        t.look(azimuth, 50, 1, 0);
        ref.look(azimuth, 50, 1, 0);
        t.paint();
        RasterDC wdc;
        raster_dc_init(wdc, t.window);
        std::mt19937 rng{uint32_t(azimuth)};
        for (int n = 0; n < 40; ++n) {
            const DirtyRect dirty = random_stamp(t, ref, rng, n);
            DrawContext ctx = t.display->context(1);
            ASSERT_EQ(draw_update_region(ctx, t.draw.back_buffer_dc, dirty, 0, wdc, nullptr), 1);
            ref.paint();
            const RasterRect r = draw_region_rect(draw_region_extent(t.screen, t.grid, dirty),
                                                  draw_region_margin(t.grid.pitch, t.view.scale), t.draw.view_rect);
            EXPECT_EQ(differing(t.draw.back_buffer_bitmap, ref.draw.back_buffer_bitmap, r, true), 0)
                << azimuth << " stamp " << n;
        }
        EXPECT_EQ(differing(t.draw.back_buffer_bitmap, ref.draw.back_buffer_bitmap, RasterRect{}, false), 0) << azimuth;
    }
}

// After many partial redraws the picture is the full redraw's, everywhere: each rectangle
// reaches as far as the facets its changed cells pull along, so nothing stale is left between
// the rectangles, in a plan view, tilted views and a thinned mesh.
TEST(UpdateRegion, StampsLeaveNothingBehind)
{
    struct Case {
        float azimuth, tilt;
        int decimate;
    };
    const Case cases[] = {{0, 0, 0}, {300, 40, 0}, {120, 65, 0}, {200, 30, 1}, {45, 80, 1}};
    for (const Case& c : cases) {
        TestView t(240, 180), ref(240, 180);
        random_work(t, 3);
        random_work(ref, 3);
        t.define.optimize_dots = ref.define.optimize_dots = 12;
        t.look(c.azimuth, c.tilt, 1, c.decimate);
        ref.look(c.azimuth, c.tilt, 1, c.decimate);
        t.paint();
        RasterDC wdc;
        raster_dc_init(wdc, t.window);
        std::mt19937 rng(5);
        for (int n = 0; n < 20; ++n) {
            const DirtyRect dirty = random_stamp(t, ref, rng, n);
            DrawContext ctx = t.display->context(1);
            draw_update_region(ctx, t.draw.back_buffer_dc, dirty, 0, wdc, nullptr);
        }
        ref.paint();
        EXPECT_EQ(differing(t.draw.back_buffer_bitmap, ref.draw.back_buffer_bitmap, RasterRect{}, false), 0)
            << c.azimuth << " / " << c.tilt;
        EXPECT_EQ(differing(t.window, ref.window, RasterRect{}, false), 0) << c.azimuth << " / " << c.tilt;
    }
}

TEST(UpdateRegion, Margins)
{
    struct Case {
        double pitch, scale;
        int32_t redraw, copy;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {1, 3.7, 3, 4},   // trunc 3.7, rounded 4
        {1, 1.5, 1, 2},
        {2, 0.5, 1, 1},
        {0.5, 1.2, 1, 1},
        {0.3, 1, 1, 1},   // rounded it would be 0: the copy still holds every redrawn pixel
        {0, 5, 1, 1},
        {nan, 1, 1, 1},
        {1e30, 1, 1 << 20, 1 << 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(draw_region_margin(c.pitch, c.scale), c.redraw) << c.pitch << " x " << c.scale;
        EXPECT_EQ(draw_region_copy_margin(c.pitch, c.scale), c.copy) << c.pitch << " x " << c.scale;
    }

    const RasterRect view{10, 20, 200, 150};
    DirtyRect d;
    EXPECT_EQ(draw_region_rect(d, 3, view).right, view.left);  // empty stays empty
    d.grow(-30, 40);
    d.grow(15, 160);
    EXPECT_EQ(draw_region_rect(d, 3, view), (RasterRect{10, 37, 18, 150}));
    d = DirtyRect{};
    d.grow(50, 60);
    EXPECT_EQ(draw_region_rect(d, 2, view), (RasterRect{48, 58, 52, 62}));
}

// What reaches the window, and when, by context, accumulate flag and tool picture.
TEST(UpdateRegion, CopyOrToolBox)
{
    struct Case {
        const char* name;
        std::array<int32_t, 4> dirty;  // x min, y min, x max, y max
        int32_t accumulate;
        bool toolBox;
        bool onWindow;                 // draw straight on the window
        bool batch;
        int want;
        bool copied;                   // the back buffer's rectangle reached the window
        bool boxGrown;
        bool noWork = false;
    };
    const Case cases[] = {
        {"copy at once", {60, 50, 90, 80}, 0, true, false, false, 1, true, false},
        {"left to the tool picture", {60, 50, 90, 80}, 1, true, false, false, 1, false, true},
        {"no tool picture: copied at once", {60, 50, 90, 80}, 1, false, false, false, 1, true, false},
        {"partly left of the view", {-40, 60, 50, 100}, 1, true, false, false, 1, false, true},
        {"drawn on the window itself", {60, 50, 90, 80}, 0, true, true, false, 1, false, false},
        {"wholly right of the view", {500, 50, 520, 80}, 1, true, false, false, 0, false, false},
        {"empty", {90, 80, 60, 50}, 0, true, false, false, 0, false, false},
        {"batch mode", {60, 50, 90, 80}, 0, true, false, true, 0, false, false},
        {"no work", {60, 50, 90, 80}, 0, true, false, false, 0, false, false, true},
    };
    for (const Case& c : cases) {
        TestView t(200, 150);
        random_work(t, 11);
        t.look(300, 40, 1, 0);
        t.paint();
        // The work changed under the rectangle without the back buffer knowing it yet.
        for (size_t k = 0; k < t.grid.cellCount; ++k) t.grid.paint[k] = uint8_t(4 << PaintBits::penShift);
        const RasterPixel marker = raster_rgb(1, 254, 3);
        raster_create(t.window, 200, 150, marker);
        RasterDC wdc;
        raster_dc_init(wdc, t.window);
        const RasterSurface backBefore = t.draw.back_buffer_bitmap;
        DirtyRect dirty;
        dirty.xmin = c.dirty[0], dirty.ymin = c.dirty[1], dirty.xmax = c.dirty[2], dirty.ymax = c.dirty[3];
        ToolPictureBox box{100, 100, 110, 110};
        t.view.batchMode = c.batch ? 1 : 0;
        if (c.noWork) t.grid.shape = 0;
        DrawContext ctx = t.display->context(1);
        RasterDC& dc = c.onWindow ? wdc : t.draw.back_buffer_dc;
        const DirtyRect e = draw_region_extent(t.screen, t.grid, dirty);
        const int got = draw_update_region(ctx, dc, dirty, c.accumulate, wdc, c.toolBox ? &box : nullptr);
        EXPECT_EQ(got, c.want) << c.name;

        const int32_t m = draw_region_margin(t.grid.pitch, t.view.scale);
        const int32_t m2 = draw_region_copy_margin(t.grid.pitch, t.view.scale);
        const RasterRect r = draw_region_rect(e, m, t.draw.view_rect);
        const RasterRect r2 = draw_region_rect(e, m2, t.draw.view_rect);
        if (c.want && !c.onWindow) {
            EXPECT_GT(differing(t.draw.back_buffer_bitmap, backBefore, r, true), 0) << c.name;
        }
        if (!c.onWindow) {
            EXPECT_EQ(differing(t.draw.back_buffer_bitmap, backBefore, r, false), 0) << c.name;
        } else {
            EXPECT_EQ(differing(t.draw.back_buffer_bitmap, backBefore, RasterRect{}, false), 0) << c.name;
        }
        int64_t marked = 0;
        for (int32_t y = 0; y < 150; ++y)
            for (int32_t x = 0; x < 200; ++x) marked += t.window.row(y)[x] == marker;
        if (c.copied) {
            EXPECT_EQ(differing(t.window, t.draw.back_buffer_bitmap, r2, true), 0) << c.name;
            EXPECT_EQ(marked, 200 * 150 - int64_t(r2.right - r2.left) * (r2.bottom - r2.top)) << c.name;
        } else if (!c.onWindow) {
            EXPECT_EQ(marked, 200 * 150) << c.name;
        } else {
            EXPECT_EQ(marked, 200 * 150 - int64_t(r.right - r.left) * (r.bottom - r.top)) << c.name;
        }
        const ToolPictureBox grown{std::min(100, e.xmin - m2), std::min(100, e.ymin - m2), std::max(110, e.xmax + m2),
                                   std::max(110, e.ymax + m2)};
        EXPECT_EQ(box, c.boxGrown ? grown : (ToolPictureBox{100, 100, 110, 110})) << c.name;
    }
}

// A run's redraws keep the screen boxes of the tiles between stamps and gather again only those
// over the cells the stamp moved: every picture is the one that gathering all tiles afresh
// draws. A projection of the whole grid in between (a turn of the view, a full redraw) makes
// the redraw gather everything again, though the record names no cell.
TEST(UpdateRegion, KeptTilesDrawAsTilesGatheredAfresh)
{
    struct Case {
        float azimuth, tilt;
        int decimate;
        double pitch;
    };
    const Case cases[] = {{60, 50, 0, 0.25}, {240, 35, 1, 0.25}, {340, 75, 0, 1}, {160, 35, 1, 1}};
    for (const Case& c : cases) {
        const std::string name = "azimuth " + std::to_string(int(c.azimuth)) + " pitch " + std::to_string(c.pitch);
        TestView kept(240, 180), fresh(240, 180), ref(240, 180);
        for (TestView* v : {&kept, &fresh, &ref}) {
            random_work(*v, 11, c.pitch);
            v->define.optimize_dots = 12;
            v->look(c.azimuth, c.tilt, 1, c.decimate);
            v->paint();
        }
        RasterDC keptWindow, freshWindow;
        raster_dc_init(keptWindow, kept.window);
        raster_dc_init(freshWindow, fresh.window);
        std::mt19937 rng{uint32_t(c.azimuth)};
        CellBox changed;
        const WorkGrid& g = kept.grid;
        const size_t n2 = 2 * size_t(g.cellCount);
        for (int n = 0; n < 30; ++n) {
            const std::vector<int16_t> before(g.screenXY.data(), g.screenXY.data() + n2);
            const DirtyRect dirty = random_stamp(kept, ref, rng, n);
            for (int32_t iy = 0; iy < g.ny; ++iy)
                for (int32_t ix = 0; ix < g.nx; ++ix) {
                    const size_t k = cell(g, ix, iy);
                    if (before[k] != g.screenXY[k] || before[g.cellCount + k] != g.screenXY[g.cellCount + k])
                        changed.grow(ix, ix, iy, iy);
                }
            std::copy_n(g.heights, g.cellCount, fresh.grid.heights);
            std::copy_n(g.paint, g.cellCount, fresh.grid.paint);
            std::copy_n(g.screenXY.data(), n2, fresh.grid.screenXY.data());
            if (n % 10 == 9) {
                // The whole grid projected again, the cells' new heights with it.
                for (int32_t k = 0; k < 20; ++k) kept.grid.heights[size_t(rng()) % g.cellCount] -= 0.5f;
                std::copy_n(g.heights, g.cellCount, fresh.grid.heights);
                kept.display->draw_project_grid();
                fresh.display->draw_project_grid();
            }
            if (dirty.xmin > dirty.xmax) continue;
            DrawContext keptCtx = kept.display->context(1), freshCtx = fresh.display->context(1);
            draw_update_region(keptCtx, kept.draw.back_buffer_dc, dirty, 0, keptWindow, nullptr, &changed);
            changed.reset();
            draw_update_region(freshCtx, fresh.draw.back_buffer_dc, dirty, 0, freshWindow, nullptr);
            // The boxes themselves are those gathered afresh, and so is every picture.
            EXPECT_TRUE(kept.screen.regionTiles == fresh.screen.regionTiles) << name << " stamp " << n;
            const RasterRect all{0, 0, 240, 180};
            EXPECT_EQ(differing(kept.draw.back_buffer_bitmap, fresh.draw.back_buffer_bitmap, all, true), 0)
                << name << " stamp " << n;
            EXPECT_EQ(differing(kept.window, fresh.window, all, true), 0) << name << " stamp " << n;
        }
    }
}
