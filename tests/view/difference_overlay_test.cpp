// The difference overlay on the raster: a line at each displayed point in the plus or minus
// colour by the sign asked, none where the model has no data or equals the surface, clipped
// to the view; compared with the lines drawn point by point where they must be.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "tests/view/view_test_util.h"
#include "view/difference_overlay.h"

namespace {

// One line the overlay must draw, at grid indices ix and iy. plus is true where the model lies
// below the surface there, and it picks the pen.
struct Expected {
    int32_t ix, iy;
    bool plus;
};

// The lines drawn one by one with the overlay's pens, as the overlay must draw them.
void draw_expected(TestView& t, RasterSurface& into, const RasterRect& clip, const std::vector<Expected>& lines)
{
    RasterDC dc;
    raster_dc_init(dc, into);
    raster_set_clip(dc, clip);
    for (const Expected& e : lines) {
        const size_t at = size_t(e.iy) * size_t(t.grid.nx) + size_t(e.ix);
        raster_select_pen(dc, e.plus ? t.resources.plusPen : t.resources.minusPen);
        int16_t x0, y0, x1, y1;
        // Both ends share the same x and y and differ only in height: the line runs from the model
        // height in basic to the surface height in heights. Both arrays are indexed row by row, iy
        // * nx + ix.
        draw_project_point16(t.view, e.ix * t.grid.pitch, e.iy * t.grid.pitch, t.grid.basic[at], x0, y0);
        draw_project_point16(t.view, e.ix * t.grid.pitch, e.iy * t.grid.pitch, t.grid.heights[at], x1, y1);
        const RasterPoint line[2] = {{x0, y0}, {x1, y1}};
        raster_polyline(dc, line);
    }
}

bool same_pixels(const RasterSurface& a, const RasterSurface& b)
{
    // Sizes must match before the rows are compared, since the loop walks both surfaces with the
    // width and height of a.
    if (a.width != b.width || a.height != b.height) return false;
    for (int32_t y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), size_t(a.width) * sizeof(RasterPixel)) != 0) return false;
    return true;
}

int64_t count_colour(const RasterSurface& s, RasterPixel colour)
{
    int64_t n = 0;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) n += s.row(y)[x] == colour;
    return n;
}

}  // namespace

TEST(DifferenceOverlay, LinesAtTheDisplayedPointsOnly)
{
    // With a mesh step of 3 on a grid of 10 points a side, the displayed indices are 0, 3, 6 and
    // 9, so a case has at most 16 lines.
    const std::set<int32_t> displayed = {0, 3, 6, 9};
    struct Case {
        const char* name;
        std::function<float(int32_t, int32_t)> model;  // the surface lies at 5
        int32_t sign;
        bool clipLeft;  // the view is the left half of the window
    };
    const Case cases[] = {
        {"the surface above the model everywhere, both sides", [](int32_t, int32_t) { return 4.0f; }, kDifferenceBoth, false},
        {"the surface above the model, only above", [](int32_t, int32_t) { return 4.0f; }, kDifferencePlus, false},
        {"a work cut deeper everywhere, only above: nothing", [](int32_t, int32_t) { return 6.5f; }, kDifferencePlus, false},
        {"a work cut deeper everywhere, only below", [](int32_t, int32_t) { return 6.5f; }, kDifferenceMinus, false},
        {"mixed, with points without data and points equal to the surface",
         [](int32_t ix, int32_t iy) {
             // Column 3 has no data and row 6 equals the surface, so of the 16 displayed points 9
             // keep a line: 5 plus, such as (0,3) with model 3, and 4 minus, such as (0,0) with
             // model 7.
             if (ix == 3) return kModelNoData;
             if (iy == 6) return 5.0f;
             return (ix + iy) % 2 ? 3.0f : 7.0f;
         },
         kDifferenceBoth, false},
        {"lines outside the view are clipped", [](int32_t ix, int32_t) { return ix < 5 ? 3.0f : 7.0f; }, kDifferenceBoth,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestView t(240, 180);
        t.block({0, 0, 0}, {9, 9, 5}, 1);
        t.look(300, 50, 0);
        // The threshold follows the view scale, so it is worked out for this view and set before
        // reproject. The expected lines hold only for step 3, hence the assertion that follows.
        t.define.optimize_dots = float(2.9 * t.grid.pitch * t.view.scale * 1.1111111111111112);
        t.reproject(1);
        ASSERT_EQ(t.screen.meshStep, 3);
        ASSERT_EQ(work_alloc_basic_model(t.grid), 1);
        std::vector<Expected> lines;
        for (int32_t iy = 0; iy < 10; ++iy)
            for (int32_t ix = 0; ix < 10; ++ix) {
                const float m = c.model(ix, iy);
                // Hidden points get a model height too, so an overlay that drew at each grid point
                // would leave extra lines and fail the pixel comparison.
                t.grid.basic[size_t(iy) * 10 + size_t(ix)] = m;
                // Exact comparison with 5.0f works because 5 has an exact float value and the
                // model returns it unchanged.
                if (!displayed.count(ix) || !displayed.count(iy) || work_no_data(m) || m == 5.0f) continue;
                const bool plus = m < 5.0f;
                // A sign of zero passes both tests and keeps both colours; a positive one keeps
                // plus lines, a negative one minus lines.
                if ((plus && c.sign >= 0) || (!plus && c.sign <= 0)) lines.push_back({ix, iy, plus});
            }
        const RasterRect clip = c.clipLeft ? RasterRect{0, 0, 120, 180} : RasterRect{0, 0, 240, 180};
        RasterSurface want;
        ASSERT_EQ(raster_create(want, 240, 180, t.background()), 1);
        draw_expected(t, want, clip, lines);

        RasterDC dc;
        raster_dc_init(dc, t.window);
        EXPECT_EQ(draw_grid_difference(dc, clip, t.screen, t.grid, t.view, t.resources, c.sign), 0);
        EXPECT_TRUE(same_pixels(t.window, want));
        const int64_t plus = count_colour(t.window, t.resources.plusPen.colour);
        const int64_t minus = count_colour(t.window, t.resources.minusPen.colour);
        // The picture comparison would also pass with both pictures blank, so each colour must
        // appear exactly when a line of that sign is expected. In the clipped case this needs some
        // pixels of both colours inside the left half.
        EXPECT_EQ(plus > 0, std::any_of(lines.begin(), lines.end(), [](const Expected& e) { return e.plus; }));
        EXPECT_EQ(minus > 0, std::any_of(lines.begin(), lines.end(), [](const Expected& e) { return !e.plus; }));
        if (c.clipLeft) {
            // Checked without the expected picture, because that one is clipped by the same raster
            // code. The right edge of the clip is exclusive, so column 120 is already outside.
            for (int32_t y = 0; y < 180; ++y)
                for (int32_t x = 120; x < 240; ++x) ASSERT_EQ(t.pixel(x, y), t.background()) << x << "," << y;
        }
        // The case's index, found from its address in the array, keeps the picture names distinct.
        t.save_if_asked(std::string("difference_overlay_") + std::to_string(&c - cases));
    }
}

TEST(DifferenceOverlay, NothingWithoutABasicModelOfTheGrid)
{
    TestView t;
    t.block({0, 0, 0}, {9, 9, 5}, 1);
    t.look(300, 50, 0);
    RasterDC dc;
    raster_dc_init(dc, t.window);
    // Unlike the test above, no basic model is allocated here. The call must still return 0, and
    // leave each pixel of the window as background.
    EXPECT_EQ(draw_grid_difference(dc, RasterRect{0, 0, t.width, t.height}, t.screen, t.grid, t.view, t.resources, 0), 0);
    EXPECT_EQ(t.count_background(), int64_t(t.width) * t.height);
}
