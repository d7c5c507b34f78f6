// Turning, zooming and panning with the mouse: the turning steps with their dead zone, step
// counts against the view's centre, wraps and tilt limits; zoom drags and wheel notches with
// their flags and the scale's bounds; a pan that moves the picture by the mouse travel; the
// light drag; the bounding box and the light line on a surface.
#include <gtest/gtest.h>

#include <cmath>

#include "core/colours.h"
#include "view/view_drag.h"

namespace {

// Checks how mouse drags and wheel notches change a view, by calling the drag functions directly
// on a ViewState, with no window or event loop. Each test builds a view, feeds it a start point, a
// target point and a window rectangle, then compares the angles, scale or projected points with
// worked values. Besides the view, the drag calls update the last mouse point and a ViewDragState
// holding the last step, axis and tick; turns, zooms and pans also raise redraw flags in a
// three-element array. The final test instead draws the drag marks on a small surface and counts
// pixels.
constexpr RasterPixel kWhite = raster_rgb(255, 255, 255);

// Gives the tests a common start: a view without perspective, at 5 pixels per mm, whose centre
// point projects to the screen origin. The rotation is updated last because it has to follow the
// azimuth and tilt set above it.
ViewState parallel_view(float azimuth, float tilt)
{
    ViewState v;
    v.azimuthSetting = azimuth;
    v.tiltSetting = tilt;
    v.perspective = 0;
    v.scale = 5;
    v.centre = {50, 40, 15};
    v.screenOrigin = {400.5, 300.5};
    draw_view_update_rotation(v, 0);
    return v;
}

// The colour table is filled slot by slot from the default keys before the drawing objects are
// created, since the pens take their colours from it. The marks test then reads the red back from
// the pen itself instead of assuming an RGB value.
DrawResources red_pens()
{
    ColourTable colours;
    for (const ColourKey& k : kColourKeys) colours.colours[size_t(k.slot)] = colour_rgb(k.r, k.g, k.b);
    DrawResources res;
    Settings settings;
    draw_create_gdi_objects(res, colours, settings.define, 0, {});
    return res;
}

}  // namespace

// One step is 2.5 degrees. A horizontal drag makes trunc(dx x 72 / xc + 0.5) steps: 20 pixels at
// xc 400 give trunc(4.1) = 4 steps, so azimuth 315 becomes 325. Azimuth wraps, as in 1 - 2.5 =
// -1.5, which becomes 358.5, while tilt is held between 0 and 90.
TEST(ViewDragTurn, StepsDeadZoneWrapsAndTiltLimits)
{
    struct Case {
        const char* name;
        RasterRect rect;
        RasterPoint to;  // from (400, 300)
        float a0, b0;
        int want;
        float wantA, wantB;
        // The step is signed: right and up are positive. Axis 1 is azimuth and axis 2 is tilt;
        // where step is 0 the axis is not compared.
        int32_t step, axis;
        // False where the move was too small to count, so its travel stays available to the next
        // move. A drag stopped by a tilt limit still moves the last point on, although no angle
        // changes.
        bool lastMoves;
    };
    const RasterRect at400{0, 0, 800, 600};   // xc 400, yc 300
    // Both rectangles are 800 wide, so a step count based on half the width would be the same for
    // both. Here 5 pixels give trunc(5 x 72 / 800 + 0.5) = trunc(0.95) = 0 steps, which shows that
    // the centre's x coordinate is the divisor.
    const RasterRect right{400, 0, 1200, 600};  // the same width further right: xc 800
    const Case cases[] = {
        {"5 right at xc 400: one step", at400, {405, 300}, 315, 45, kDragTurned, 317.5f, 45, 1, 1, true},
        {"2 right: the dead zone", at400, {402, 300}, 315, 45, kDragNone, 315, 45, 0, 0, false},
        {"1 right and 1 down: the dead zone", at400, {401, 301}, 315, 45, kDragNone, 315, 45, 0, 0, false},
        {"5 left", at400, {395, 300}, 315, 45, kDragTurned, 312.5f, 45, -1, 1, true},
        {"20 right: four steps", at400, {420, 300}, 315, 45, kDragTurned, 325, 45, 4, 1, true},
        {"past 360 wraps to 0", at400, {405, 300}, 357.5f, 45, kDragTurned, 0, 45, 1, 1, true},
        {"below 0 wraps to 358.5", at400, {395, 300}, 1, 45, kDragTurned, 358.5f, 45, -1, 1, true},
        {"5 right at xc 800: no whole step", right, {405, 300}, 315, 45, kDragNone, 315, 45, 0, 0, false},
        {"10 right at xc 800: one step", right, {410, 300}, 315, 45, kDragTurned, 317.5f, 45, 1, 1, true},
        {"up raises the tilt", at400, {400, 290}, 315, 45, kDragTurned, 315, 47.5f, 1, 2, true},
        {"down lowers it", at400, {400, 310}, 315, 45, kDragTurned, 315, 42.5f, -1, 2, true},
        {"down at tilt 1 stops at 0", at400, {400, 310}, 315, 1, kDragTurned, 315, 0, -1, 2, true},
        {"down at tilt 0: nothing, no flag", at400, {400, 310}, 315, 0, kDragMoved, 315, 0, 0, 0, true},
        {"up at tilt 90: nothing, no flag", at400, {400, 290}, 315, 90, kDragMoved, 315, 90, 0, 0, true},
        {"3 down: no whole step", at400, {400, 303}, 315, 45, kDragNone, 315, 45, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewState v = parallel_view(c.a0, c.b0);
        std::array<int32_t, 3> changed{};
        ViewDragState drag;
        RasterPoint last{400, 300};
        EXPECT_EQ(view_drag_update(v, changed, drag, last, kDragModeTurn, c.to, c.rect, 1234), c.want);
        EXPECT_EQ(v.azimuthSetting, c.wantA);
        EXPECT_EQ(v.tiltSetting, c.wantB);
        // The turned flag goes up only when an angle really changed; kDragMoved at a tilt limit
        // must leave it clear. The two zoom flags stay clear in either case.
        EXPECT_EQ(changed[kViewTurned], c.want == kDragTurned ? 1 : 0);
        EXPECT_EQ(changed[kViewZoomedOut] + changed[kViewPartialReprojection], 0);
        EXPECT_EQ(drag.lastTurnStep, c.step);
        if (c.step != 0) {
            EXPECT_EQ(drag.lastTurnAxis, c.axis);
            // The tick passed in by the caller is kept with the step. Zooms and pans set it to 0
            // instead, as the tests below check.
            EXPECT_EQ(drag.lastStepTick, 1234u);
        }
        EXPECT_EQ(last, c.lastMoves ? c.to : (RasterPoint{400, 300}));
    }
}

// Moves inside the dead zone keep the last point, so that a slow drag still turns.
TEST(ViewDragTurn, SlowMovesAddUp)
{
    // Had the first move of 2 pixels shifted the last point, the second would also measure only 2
    // pixels and fall in the dead zone, and a slow drag would never turn the view.
    ViewState v = parallel_view(0, 45);
    std::array<int32_t, 3> changed{};
    ViewDragState drag;
    RasterPoint last{400, 300};
    const RasterRect rect{0, 0, 800, 600};
    EXPECT_EQ(view_drag_update(v, changed, drag, last, kDragModeTurn, {402, 300}, rect, 0), kDragNone);
    EXPECT_EQ(view_drag_update(v, changed, drag, last, kDragModeTurn, {404, 300}, rect, 0), kDragTurned);
    EXPECT_EQ(v.azimuthSetting, 2.5f) << "4 pixels from the kept point: trunc(4 x 72 / 400 + 0.5) = 1";
    EXPECT_EQ(last, (RasterPoint{404, 300}));
}

// The exponent of 1.1 in these cases is 20 x travel / centre coordinate: 100 / 500 x 20 = 4
// across, 60 / 300 x 20 = 4 down, and 25 / 500 x 20 = 1. Right and down zoom in, left and up zoom
// out, and each direction has its own redraw flag.
TEST(ViewDragZoom, FactorsAndFlags)
{
    struct Case {
        const char* name;
        RasterPoint to;  // from (500, 300), view centre (500, 300)
        double factor;
        size_t flag;
    };
    const Case cases[] = {
        {"100 right at xc 500: in by 1.1^4", {600, 300}, std::pow(1.1, 4), kViewPartialReprojection},
        {"100 left: out by 1.1^4", {400, 300}, 1 / std::pow(1.1, 4), kViewZoomedOut},
        {"60 down at yc 300: in by 1.1^4", {500, 360}, std::pow(1.1, 4), kViewPartialReprojection},
        {"60 up: out", {500, 240}, 1 / std::pow(1.1, 4), kViewZoomedOut},
        {"25 right: in by 1.1", {525, 300}, 1.1, kViewPartialReprojection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewState v = parallel_view(315, 45);
        std::array<int32_t, 3> changed{};
        ViewDragState drag;
        // Tick and step start as if a turn had just happened; with zeros here the checks below
        // would pass even if the zoom reset nothing.
        drag.lastStepTick = 99;
        drag.lastTurnStep = 3;
        RasterPoint last{500, 300};
        EXPECT_EQ(view_drag_update(v, changed, drag, last, kDragModeZoom, c.to, RasterRect{0, 0, 1000, 600}, 5000),
                  kDragZoomed);
        EXPECT_NEAR(v.scale, 5 * c.factor, 1e-12);
        EXPECT_EQ(changed[c.flag], 1);
        EXPECT_EQ(changed[kViewTurned], 0);
        EXPECT_EQ(drag.lastStepTick, 0u) << "a zoom is never continued by the animation";
        EXPECT_EQ(drag.lastTurnStep, 0);
        EXPECT_EQ(last, c.to);
    }
}

// The point under the mouse follows the mouse: every model point moves on the screen by the
// mouse travel, in any view.
TEST(ViewDragPan, PictureMovesByTheMouseTravel)
{
    struct Case {
        float azimuth, tilt;
        int32_t dx, dy;
    };
    const Case cases[] = {{0, 0, 30, -20}, {315, 45, 7, 11}, {120, 80, -40, 5}, {270, 90, 3, 9}, {33, 12, -6, -6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "A " << c.azimuth << " B " << c.tilt << " move " << c.dx << "," << c.dy);
        ViewState v = parallel_view(c.azimuth, c.tilt);
        // The points differ in height as well as in plan, so a pan that was right only for the
        // plane through the view centre would show up in the tilted cases. Without perspective,
        // one shift must fit all three.
        const std::array<double, 3> points[] = {{0, 0, 0}, {80, 10, 30}, {50, 40, 15}};
        double before[3][2];
        for (size_t i = 0; i < 3; ++i)
            draw_project_point(v, points[i][0], points[i][1], points[i][2], before[i][0], before[i][1]);
        std::array<int32_t, 3> changed{};
        ViewDragState drag;
        RasterPoint last{400, 300};
        EXPECT_EQ(view_drag_update(v, changed, drag, last, kDragModePan, {400 + c.dx, 300 + c.dy},
                                   RasterRect{0, 0, 800, 600}, 10),
                  kDragPanned);
        for (size_t i = 0; i < 3; ++i) {
            double x = 0, y = 0;
            draw_project_point(v, points[i][0], points[i][1], points[i][2], x, y);
            EXPECT_NEAR(x - before[i][0], c.dx, 1e-3);
            EXPECT_NEAR(y - before[i][1], c.dy, 1e-3);
        }
        // A pan raises the same flag as a turn, though the angles stay as they are.
        EXPECT_EQ(changed[kViewTurned], 1);
        EXPECT_EQ(drag.lastStepTick, 0u);
    }
}

// The light drag uses the same 2.5 degree steps and the same last-point rule as turning the view,
// but takes no redraw flags. Unlike a zoom or pan, it records its tick.
TEST(ViewDragLight, TurnsAndTiltsTheLight)
{
    const RasterRect rect{0, 0, 800, 600};
    {
        SCOPED_TRACE("a horizontal drag turns the light azimuth");
        ViewState v = parallel_view(315, 45);
        v.lightAzimuth = 10;
        v.lightPolar = 60;
        ViewDragState drag;
        RasterPoint last{400, 300};
        EXPECT_EQ(view_drag_light(v, drag, last, {405, 300}, rect, 77), kDragLit);
        EXPECT_EQ(v.lightAzimuth, 12.5);
        // The vector is rebuilt from the angles as (cos a sin p, sin a sin p, cos p), with a the
        // new azimuth of 12.5 and p the unchanged polar angle of 60.
        EXPECT_NEAR(v.lightVector[0], std::cos(12.5 * kViewDegree) * std::sin(60 * kViewDegree), 1e-12);
        EXPECT_NEAR(v.lightVector[2], std::cos(60 * kViewDegree), 1e-12);
        EXPECT_EQ(drag.lastTurnAxis, 1);
        EXPECT_EQ(drag.lastStepTick, 77u);
    }
    {
        SCOPED_TRACE("a vertical drag tilts a light from above across the line of sight");
        ViewState v = parallel_view(315, 45);
        v.lightVector = {0, 0, 1};
        ViewDragState drag;
        RasterPoint last{400, 300};
        EXPECT_EQ(view_drag_light(v, drag, last, {400, 290}, rect, 0), kDragLit);
        EXPECT_EQ(v.lightTilt, 2.5);
        // The turn angle of 45 is 360 less the view azimuth of 315. One step up tips the light 2.5
        // degrees from the vertical, so its z becomes cos 2.5.
        EXPECT_EQ(v.lightTurn, 45);
        EXPECT_NEAR(v.lightVector[2], std::cos(2.5 * kViewDegree), 1e-9);
        EXPECT_EQ(drag.lastTurnStep, 1);
        EXPECT_EQ(drag.lastTurnAxis, 2);
    }
    // A horizontal light along the plane's turn angle (phi 0) or against it (phi 180) has no
    // tilt to change.
    for (const double azimuth : {45.0, 225.0}) {
        SCOPED_TRACE(testing::Message() << "Lz 0, light azimuth " << azimuth << " at A 315");
        ViewState v = parallel_view(315, 45);
        v.lightAzimuth = azimuth;
        v.lightVector = {std::cos(azimuth * kViewDegree), std::sin(azimuth * kViewDegree), 0};
        const std::array<double, 3> before = v.lightVector;
        ViewDragState drag;
        RasterPoint last{400, 300};
        // The 20 pixels up are twice the travel that made a step above, so the result comes from
        // the light's direction and not from the dead zone. The last point stays put as well.
        EXPECT_EQ(view_drag_light(v, drag, last, {400, 280}, rect, 0), kDragNone);
        EXPECT_EQ(v.lightVector, before);
        EXPECT_EQ(last, (RasterPoint{400, 300}));
    }
}

// Each notch is one factor of 1.1, so -2 gives 1 / 1.21. The flags follow the direction as they do
// for a zoom drag.
TEST(ViewWheelZoom, NotchesAndFlags)
{
    struct Case {
        int16_t n;
        double factor;
        size_t flag;
    };
    const Case cases[] = {{1, 1.1, kViewPartialReprojection}, {3, std::pow(1.1, 3), kViewPartialReprojection},
                          {-1, 1 / 1.1, kViewZoomedOut}, {-2, 1 / 1.21, kViewZoomedOut}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        ViewState v = parallel_view(315, 45);
        std::array<int32_t, 3> changed{};
        view_wheel_zoom(v, changed, c.n);
        EXPECT_NEAR(v.scale, 5 * c.factor, 1e-12);
        EXPECT_EQ(changed[c.flag], 1);
        EXPECT_EQ(changed[kViewTurned], 0);
    }
}

// However often the view is zoomed, the scale stays a finite number within its bounds, and the
// first notch back changes it again.
TEST(ViewWheelZoom, ScaleStaysWithinBounds)
{
    for (const int16_t n : {int16_t(32767), int16_t(-32768)}) {
        SCOPED_TRACE(n);
        ViewState v = parallel_view(315, 45);
        std::array<int32_t, 3> changed{};
        // Without bounds a single call would be enough to break the scale: 1.1^32767 is about
        // 10^1356, far beyond a double, and the opposite direction would reach 0, from which no
        // factor leads back.
        for (int k = 0; k < 20; ++k) view_wheel_zoom(v, changed, n);
        EXPECT_TRUE(std::isfinite(v.scale));
        EXPECT_EQ(v.scale, n > 0 ? kViewScaleMax : kViewScaleMin);
        int16_t sx = 0, sy = 0;
        draw_project_point16(v, 0, 0, 0, sx, sy);  // saturates instead of overflowing
        const double limit = v.scale;
        view_wheel_zoom(v, changed, int16_t(n > 0 ? -1 : 1));
        EXPECT_NE(v.scale, limit);
    }
    ViewState v = parallel_view(315, 45);
    std::array<int32_t, 3> changed{};
    ViewDragState drag;
    RasterPoint last{0, 300};
    for (int k = 0; k < 100; ++k) {
        last = {0, 300};
        view_drag_update(v, changed, drag, last, kDragModeZoom, {30000, 300}, RasterRect{0, 0, 800, 600}, 0);
    }
    EXPECT_EQ(v.scale, kViewScaleMax) << "a zoom drag is held within the same bound";
    // NaN compares false with every number, so a plain pair of comparisons could let it through;
    // the limit has to turn it into the lower bound.
    EXPECT_EQ(view_limit_scale(std::nan("")), kViewScaleMin);
}

TEST(ViewDragMarks, BoundingBoxAndLightLineOnASurface)
{
    const DrawResources res = red_pens();
    const RasterPixel red = res.redDot2Pen.colour;
    // Looking straight down at a 50 x 30 mm work at 1 pixel per mm: the box is the rectangle
    // from (75, 85) to (125, 115).
    ViewState v = parallel_view(0, 0);
    // The work's centre (25, 15) lands on pixel (100, 100) and screen y grows downwards, so the
    // grid origin falls at (100 - 25, 100 + 15) = (75, 115). Seen from straight above, the top and
    // bottom of the box coincide.
    v.scale = 1;
    v.centre = {25, 15, 10};
    v.screenOrigin = {100, 100};
    draw_view_update_rotation(v, 0);
    WorkGrid g;
    // 51 points at pitch 1 span 50 mm, one interval fewer than there are points; likewise 31
    // points span 30 mm.
    g.nx = 51;
    g.ny = 31;
    g.pitch = 1;
    g.bottomZ = 0;
    g.topZ = 20;
    RasterSurface s;
    ASSERT_EQ(raster_create(s, 200, 200, kWhite), 1);
    RasterDC dc;
    raster_dc_init(dc, s);
    view_draw_drag_marks(dc, v, g, res);
    EXPECT_EQ(raster_get_pixel(s, 75, 115), red) << "the corner at the grid origin";
    int onEdges = 0, elsewhere = 0;
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            if (raster_get_pixel(s, x, y) != red) continue;
            // Each edge may cover two neighbouring rows or columns, such as 85 and 86, to leave
            // room for the pen's width. Red anywhere else counts as a stray mark.
            const bool edge = (x >= 75 && x <= 126 && (y == 85 || y == 86 || y == 115 || y == 116)) ||
                              (y >= 85 && y <= 116 && (x == 75 || x == 76 || x == 125 || x == 126));
            (edge ? onEdges : elsewhere)++;
        }
    EXPECT_GT(onEdges, 100);
    EXPECT_EQ(elsewhere, 0);

    // The light from +X: the line runs from a third of half the view height to all of it.
    v.lightVector = {1, 0, 0};
    for (const bool thick : {false, true}) {
        SCOPED_TRACE(thick ? "thick" : "thin");
        // A fresh surface for each pass keeps the thin line's pixels out of the thick line's
        // counts, and the DC is then set up again on it.
        ASSERT_EQ(raster_create(s, 200, 200, kWhite), 1);
        raster_dc_init(dc, s);
        view_draw_light_line(dc, v, 120, res, thick);
        int on = 0, below = 0, outside = 0;
        for (int32_t x = 0; x < 200; ++x) {
            on += raster_get_pixel(s, x, 100) == red;
            below += raster_get_pixel(s, x, 101) == red;
            // Half of the view height 120 is 60 and a third of that is 20, so from the origin at x
            // 100 the line may cover 120 up to, but not including, 160. Row 101 is red only for
            // the thick line.
            if (x < 120 || x >= 160) outside += raster_get_pixel(s, x, 100) == red;
        }
        // Of the 40 pixels in the span, about half are expected, because the line is dotted.
        EXPECT_GE(on, 19);
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(below > 0, thick);
        EXPECT_EQ(raster_get_pixel(s, 130, 100) == kWhite || raster_get_pixel(s, 131, 100) == kWhite, true)
            << "dotted, with the background left in the gaps";
    }
}
