// The axis triad and the axis marker: where the axis ends and letters fall for a view, the
// marker's pens over a work, what is drawn without a work and in batch mode.
#include <gtest/gtest.h>

#include "tests/view/view_test_util.h"
#include "view/axis_triad.h"

namespace {

void turn(ViewState& v, float azimuth, float tilt)
{
    v.azimuthSetting = azimuth;
    v.tiltSetting = tilt;
    draw_view_update_rotation(v, 1);
}

AxisOverlayContext overlay(TestView& v, int32_t held, std::array<double, 3> origin = {})
{
    return AxisOverlayContext{v.view,   v.resources, v.draw.view_rect, {60, v.height - 40}, held, 1, 0, 0, origin,
                              {20, 10, 5}, 0};
}

RasterPixel at(const TestView& v, int32_t x, int32_t y) { return v.window.row(y)[x]; }

}  // namespace

// The axis ends 30 pixels from the anchor, the letters 6 pixels beyond them; an axis seen end on
// has no letter.
TEST(AxisTriad, EndsAndLettersByTheView)
{
    struct Case {
        float azimuth, tilt;
        RasterPoint x, y, z;  // ends relative to the anchor
        bool xLetter, yLetter, zLetter;
    };
    const Case cases[] = {
        {0, 0, {30, 0}, {0, -30}, {0, 0}, true, true, false},
        {90, 90, {0, 0}, {-30, 0}, {0, -30}, false, true, true},
        {180, 0, {-30, 0}, {0, 30}, {0, 0}, true, true, false},
        {0, 90, {30, 0}, {0, 0}, {0, -30}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.azimuth << "/" << c.tilt);
        ViewState v;
        turn(v, c.azimuth, c.tilt);
        const RasterPoint o{100, 200};
        const AxisTriad t = draw_axis_triad_points(v, o);
        EXPECT_EQ(t.xEnd, (RasterPoint{o.x + c.x.x, o.y + c.x.y}));
        EXPECT_EQ(t.yEnd, (RasterPoint{o.x + c.y.x, o.y + c.y.y}));
        EXPECT_EQ(t.zEnd, (RasterPoint{o.x + c.z.x, o.y + c.z.y}));
        EXPECT_EQ(t.xLetter, c.xLetter);
        EXPECT_EQ(t.yLetter, c.yLetter);
        EXPECT_EQ(t.zLetter, c.zLetter);
    }
    // Plan view: the X letter's first stroke starts 6 pixels right of the end, 3 up and left.
    ViewState v;
    turn(v, 0, 0);
    const AxisTriad t = draw_axis_triad_points(v, {100, 200});
    EXPECT_EQ(t.x1[0], (RasterPoint{100 + 36 - 3, 200 - 3}));
    EXPECT_EQ(t.x1[1], (RasterPoint{100 + 36 + 4, 200 + 4}));
}

// The triad is drawn in red in the lower left corner of the view, clipped to it, with the
// context's pen and clip as before.
TEST(AxisTriad, DrawnRedAtTheAnchor)
{
    TestView v(300, 200);
    turn(v.view, 0, 0);
    AxisOverlayState s;
    RasterDC dc;
    raster_dc_init(dc, v.window);
    draw_axis_triad(s, overlay(v, 0), dc);
    const RasterPixel red = raster_rgb(255, 0, 0);
    // X to the right of the anchor, Y above it.
    for (int32_t k = 0; k < 30; ++k) {
        EXPECT_EQ(at(v, 60 + k, 160), red) << k;
        EXPECT_EQ(at(v, 60, 160 - k), red) << k;
    }
    EXPECT_EQ(at(v, 60 + 31, 160), v.resources.backgroundBrush.colour) << "a polyline leaves out its end";
    EXPECT_EQ(dc.pen, v.resources.nullPen);
    EXPECT_FALSE(dc.clipOn);
}

// The marker over a work: green machine axes, the work axes dotted red over them at the
// machine zero or solid red at another origin, the red cross at the control point.
TEST(AxisMarker, WorkAxesDottedAtTheMachineZeroSolidElsewhere)
{
    struct Case {
        const char* name;
        std::array<double, 3> origin;
        bool dotted;
    };
    const Case cases[] = {{"origin at the machine zero", {0, 0, 0}, true}, {"origin moved", {10, 0, 0}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestView v(300, 200);
        turn(v.view, 0, 0);
        v.view.scale = 1.0;
        v.view.centre = {0, 0, 0};
        AxisOverlayState s;
        RasterDC dc;
        raster_dc_init(dc, v.window);
        draw_axis_marker(s, overlay(v, 1, c.origin), dc);
        const AxisMarkerPoints& m = s.marker;
        const RasterPixel red = raster_rgb(255, 0, 0), green = raster_rgb(0, 255, 0);
        int reds = 0, greens = 0;
        for (int32_t x = m.x[kMarkW0]; x < m.x[kMarkWX]; ++x) {
            const RasterPixel p = at(v, x, m.y[kMarkW0]);
            reds += p == red;
            greens += p == green;
        }
        EXPECT_EQ(m.x[kMarkWX] - m.x[kMarkW0], 30) << "30 pixels at every scale";
        if (c.dotted) {
            EXPECT_EQ(reds, 15);
            EXPECT_EQ(greens, 15) << "the green axis shows in the gaps";
        } else {
            EXPECT_EQ(reds, 30);
            EXPECT_EQ(m.x[kMarkW0] - m.x[kMarkM0], 10);
        }
        // The cross: five pixels each way at the control point plus the origin.
        const int16_t cx = m.x[kMarkCross], cy = m.y[kMarkCross];
        EXPECT_EQ(cx - m.x[kMarkW0], 20);
        for (int32_t d = -2; d <= 2; ++d) {
            EXPECT_EQ(at(v, cx + d, cy), red);
            EXPECT_EQ(at(v, cx, cy + d), red);
        }
        EXPECT_NE(at(v, cx + 3, cy), red);
    }
}

// Without a work the triad is drawn and the marker is not, yet its points follow the origin;
// in batch mode nothing is drawn and the points keep what they were.
TEST(AxisMarker, NoWorkAndBatchMode)
{
    TestView v(300, 200);
    turn(v.view, 0, 0);
    v.view.centre = {0, 0, 0};
    AxisOverlayState s;
    RasterDC dc;
    raster_dc_init(dc, v.window);
    draw_axis_triad(s, overlay(v, 0, {7, 0, 0}), dc);
    int64_t green = 0;
    for (RasterPixel p : v.window.pixels) green += p == raster_rgb(0, 255, 0);
    EXPECT_EQ(green, 0) << "no marker without a work";
    const int16_t w0 = s.marker.x[kMarkW0];
    EXPECT_EQ(w0 - s.marker.x[kMarkM0], int32_t(7 * v.view.scale));

    const RasterSurface before = v.window;
    const AxisOverlayState kept = s;
    AxisOverlayContext batch = overlay(v, 1, {50, 0, 0});
    batch.batchMode = 1;
    draw_axis_triad(s, batch, dc);
    EXPECT_EQ(v.window.pixels, before.pixels);
    EXPECT_EQ(s.marker.x, kept.marker.x);
    EXPECT_EQ(s.triad.xEnd, kept.triad.xEnd);
}
