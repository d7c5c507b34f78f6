// The view state: projection, rotation by octant, the light, fitting and centring, and batch
// mode.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "view/view_state.h"

namespace {

ViewState camera(float azimuth, float tilt, double scale, std::array<double, 3> centre,
                 std::array<double, 2> origin, int32_t perspective, double eye)
{
    ViewState v;
    v.azimuthSetting = azimuth;
    v.tiltSetting = tilt;
    v.scale = scale;
    v.centre = centre;
    v.screenOrigin = origin;
    v.perspective = perspective;
    v.eyeDistance = eye;
    draw_view_update_rotation(v, 1);
    return v;
}

ViewWork block(double x, double y, double bottom, double top)
{
    ViewWork w;
    w.held = 1;
    w.pitch = 0.5;
    w.nx = int32_t(x / w.pitch) + 1;
    w.ny = int32_t(y / w.pitch) + 1;
    w.xMax = x;
    w.yMax = y;
    w.bottomZ = bottom;
    w.displayBottomZ = bottom;
    w.topZ = top;
    return w;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Expected values worked out by hand from the projection rule (cos 45 = sin 45 = 0.70711).
TEST(Projection, TableOfPoints)
{
    struct Case {
        const char* name;
        float a, b;
        double s;
        std::array<double, 3> c;
        std::array<double, 2> o;
        int32_t persp;
        double e;
        std::array<double, 3> p;
        int32_t sx, sy;      // 32-bit result
        int16_t sx16, sy16;  // 16-bit result
    };
    const Case cases[] = {
        // Plan view: u = 3, F = 4; heights do not show.
        {"plan", 0, 0, 2, {10, 20, 5}, {100.5, 50.5}, 1, 300, {13, 24, 99}, 106, 42, 106, 42},
        // Horizontal view: sy only from the height, -94 * 2 + 50.5 = -137.5, cut toward zero.
        {"horizontal", 0, 90, 2, {10, 20, 5}, {100.5, 50.5}, 1, 300, {13, 24, 99}, 106, -137, 106, -137},
        // Azimuth 90 with perspective on stays parallel: u = -4, v = 97 * 0.70711 = 68.589.
        {"axis azimuth parallel", 90, 45, 2, {10, 20, 5}, {100.5, 50.5}, 1, 300, {13, 24, 99}, 92, -86, 92, -86},
        // Perspective: u = F = 14.142, v = 10, w = -10, k = 1000 / 110 = 9.0909.
        {"far side shrinks", 45, 45, 10, {0, 0, 0}, {0.5, 0.5}, 1, 100, {20, 0, 0}, 129, -90, 129, -90},
        {"same point parallel", 45, 45, 10, {0, 0, 0}, {0.5, 0.5}, 0, 100, {20, 0, 0}, 141, -99, 141, -99},
        // Near side: u = 14.142, v = 4.1421, w = 24.142, k = 1000 / 75.858 = 13.183.
        {"near side grows", 45, 45, 10, {0, 0, 0}, {0.5, 0.5}, 1, 100, {0, -20, 20}, 186, -54, 186, -54},
        // No eye distance: parallel rather than a division by zero.
        {"zero eye distance", 45, 45, 10, {0, 0, 0}, {0.5, 0.5}, 1, 0, {20, 0, 0}, 141, -99, 141, -99},
        // Beyond 16 bits: the 16-bit form saturates, the 32-bit one keeps the value.
        {"large positive", 0, 0, 1000, {0, 0, 0}, {0.5, 0.5}, 1, 300, {100, -100, 0}, 100000, 100000, 32767, 32767},
        {"large negative", 0, 0, 1000, {0, 0, 0}, {0.5, 0.5}, 1, 300, {-100, 100, 0}, -99999, -99999, -32768, -32768},
        {"beyond 32 bits", 0, 0, 1e300, {0, 0, 0}, {0.5, 0.5}, 1, 300, {1, -1, 0}, INT32_MAX, INT32_MAX, 32767, 32767},
        {"beyond 32 bits negative", 0, 90, 1e300, {0, 0, 0}, {0.5, 0.5}, 1, 300, {-1, 0, 1}, INT32_MIN, INT32_MIN,
         -32768, -32768},
        {"not a number", 0, 0, 1, {0, 0, 0}, {0.5, 0.5}, 1, 300, {kNaN, 0, 0}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ViewState v = camera(c.a, c.b, c.s, c.c, c.o, c.persp, c.e);
        int32_t sx = 1, sy = 1;
        int16_t sx16 = 1, sy16 = 1;
        draw_project_point32(v, c.p[0], c.p[1], c.p[2], sx, sy);
        draw_project_point16(v, c.p[0], c.p[1], c.p[2], sx16, sy16);
        EXPECT_EQ(sx, c.sx) << c.name;
        EXPECT_EQ(sy, c.sy) << c.name;
        EXPECT_EQ(sx16, c.sx16) << c.name;
        EXPECT_EQ(sy16, c.sy16) << c.name;
    }
}

// With A = B = 45, E = 100 the eye is at (-50, -50, 70.7). Points beyond it lie on the eye's
// side; they are projected far out on their own side of the centre instead of being mirrored
// through it, so lines towards them leave the view the way they were heading.
TEST(Projection, PointsAtOrBehindTheEyeNeverMirror)
{
    const ViewState v = camera(45, 45, 10, {0, 0, 0}, {0.5, 0.5}, 1, 100);
    struct Case {
        const char* name;
        std::array<double, 3> p;
        int16_t sx16, sy16;
        int sxSign, sySign;  // of the 32-bit result, -1, 0 or +1
    };
    const Case cases[] = {
        // u = 0, v = -29.3, w = 170.7 > E: below the centre, not above it.
        {"behind, straight below", {-100, -100, 100}, 0, 32767, 0, 1},
        // u = +28.3: right and below.
        {"behind, right", {-80, -120, 100}, 32767, 32767, 1, 1},
        // u = -28.3: left and below.
        {"behind, left", {-120, -80, 100}, -32768, 32767, -1, 1},
        // The eye itself: u = v = 0.
        {"at the eye", {-50, -50, 70.71067811865476}, 0, 0, 0, 0},
        // On the line of sight, moved 1 to the right: at 0.99 of the way to the eye (w = 99,
        // k = 1000) u = 1.414 gives sx = 1414; at 1.01 of the way (behind) it stays right.
        {"just in front", {-48.5, -50.5, 0.99 * 70.71067811865476}, 1414, 0, 1, 0},
        {"just behind", {-49.5, -51.5, 1.01 * 70.71067811865476}, 32767, 0, 1, 0},
    };
    for (const Case& c : cases) {
        int16_t sx16, sy16;
        int32_t sx, sy;
        draw_project_point16(v, c.p[0], c.p[1], c.p[2], sx16, sy16);
        draw_project_point32(v, c.p[0], c.p[1], c.p[2], sx, sy);
        EXPECT_EQ(sx16, c.sx16) << c.name;
        EXPECT_EQ(sy16, c.sy16) << c.name;
        EXPECT_EQ((sx > 0) - (sx < 0), c.sxSign) << c.name << " sx " << sx;
        EXPECT_EQ((sy > 0) - (sy < 0), c.sySign) << c.name << " sy " << sy;
    }
}

TEST(Projection, AxisViewsNeverUsePerspective)
{
    // At the special angles a point's picture does not depend on the eye distance.
    struct Case { float a, b; };
    for (const Case c : {Case{0, 30}, Case{90, 30}, Case{180, 60}, Case{270, 10}, Case{33, 0}, Case{33, 90}}) {
        const ViewState nearEye = camera(c.a, c.b, 3, {5, 5, 5}, {200.5, 100.5}, 1, 40);
        const ViewState farEye = camera(c.a, c.b, 3, {5, 5, 5}, {200.5, 100.5}, 1, 4000);
        for (const std::array<double, 3> p : {std::array<double, 3>{30, -10, 25}, {-12, 44, -8}, {5, 5, 60}}) {
            int32_t ax, ay, bx, by;
            draw_project_point32(nearEye, p[0], p[1], p[2], ax, ay);
            draw_project_point32(farEye, p[0], p[1], p[2], bx, by);
            EXPECT_EQ(ax, bx) << c.a << "/" << c.b;
            EXPECT_EQ(ay, by) << c.a << "/" << c.b;
        }
    }
    // Off the special angles the eye distance matters.
    const ViewState nearEye = camera(30, 30, 3, {5, 5, 5}, {200.5, 100.5}, 1, 40);
    const ViewState farEye = camera(30, 30, 3, {5, 5, 5}, {200.5, 100.5}, 1, 4000);
    int32_t ax, ay, bx, by;
    draw_project_point32(nearEye, 30, -10, 25, ax, ay);
    draw_project_point32(farEye, 30, -10, 25, bx, by);
    EXPECT_NE(ax, bx);
}

TEST(ViewRotation, OctantsOfTheAzimuth)
{
    struct Case { double a; int want; };
    const Case cases[] = {
        {0, 0}, {-10, 1}, {0.001, 1}, {44.99, 1}, {45, 2}, {89.99, 2}, {90, 3}, {90.01, 4}, {134.9, 4},
        {135, 5}, {179.9, 5}, {180, 6}, {200, 7}, {225, 8}, {269.9, 8}, {270, 9}, {270.1, 10}, {314.9, 10},
        {315, 11}, {359.9, 11}, {360, 11},
    };
    for (const Case& c : cases) EXPECT_EQ(draw_view_octant(c.a), c.want) << c.a;
}

TEST(ViewRotation, UpdateTakesTheSettings)
{
    ViewState v;
    v.azimuthSetting = 90;
    v.tiltSetting = 90;
    v.azimuthOctant = 7;
    draw_view_update_rotation(v, 0);
    EXPECT_EQ(v.azimuth, 90.0);
    EXPECT_EQ(v.tilt, 90.0);
    EXPECT_EQ(v.azimuthOctant, 7);  // no work: the octant is left alone
    // Looking horizontally from azimuth 90 the eye lies on the -X side.
    EXPECT_NEAR(v.viewVector[0], -1, 1e-12);
    EXPECT_NEAR(v.viewVector[1], 0, 1e-12);
    EXPECT_NEAR(v.viewVector[2], 0, 1e-12);
    draw_view_update_rotation(v, 1);
    EXPECT_EQ(v.azimuthOctant, 3);

    v.azimuthSetting = 200;
    v.tiltSetting = 0;
    draw_view_update_rotation(v, 1);
    EXPECT_EQ(v.viewVector[2], 1.0);  // straight up
    EXPECT_EQ(std::fabs(v.viewVector[0]) + std::fabs(v.viewVector[1]), 0.0);
    EXPECT_EQ(v.azimuthOctant, 7);

    v.azimuthSetting = 315;
    v.tiltSetting = 45;
    draw_view_update_rotation(v, 1);
    EXPECT_NEAR(v.viewVector[0], 0.5, 1e-12);   // sin 315 * sin(-45)
    EXPECT_NEAR(v.viewVector[1], -0.5, 1e-12);  // cos 315 * sin(-45)
    EXPECT_NEAR(v.viewVector[2], std::sqrt(0.5), 1e-12);
}

TEST(ViewLight, FromAnglesAndFromTheDrag)
{
    ViewState v;
    v.lightAzimuth = 90;
    v.lightPolar = 90;
    draw_view_set_light(v, 1);
    EXPECT_NEAR(v.lightVector[0], 0, 1e-12);
    EXPECT_NEAR(v.lightVector[1], 1, 1e-12);
    EXPECT_NEAR(v.lightVector[2], 0, 1e-12);

    struct Case { const char* name; double a, b, q, r; std::array<double, 3> l; double az, pol; };
    const Case cases[] = {
        {"tilted to +Y", 0, 90, 0, 1, {0, 1, 0}, 90, 90},
        {"vertical: both angles 0", 30, 0, 0, 2, {0, 0, 1}, 0, 0},
        {"towards -Y: azimuth past 180", -90, 0, 1, 0, {0, -1, 0}, 270, 90},
        // L' = (1, sqrt2 sin 45, sqrt2 cos 45) = (1, 1, 1): azimuth 45, polar angle atan(sqrt 2).
        {"towards the corner (1, 1, 1)", 0, 45, 1, 1.41421356237309515,
         {0.57735026918962573, 0.57735026918962573, 0.57735026918962573}, 45, 54.735610317245346},
    };
    for (const Case& c : cases) {
        v.lightTurn = c.a;
        v.lightTilt = c.b;
        v.lightHorizontal = c.q;
        v.lightVertical = c.r;
        draw_view_set_light(v, 2);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(v.lightVector[size_t(k)], c.l[size_t(k)], 1e-9) << c.name << " " << k;
        EXPECT_NEAR(v.lightAzimuth, c.az, 1e-9) << c.name;
        EXPECT_NEAR(v.lightPolar, c.pol, 1e-9) << c.name;
    }
    // A drag of no length leaves the light as it was.
    const ViewState before = v;
    v.lightHorizontal = 0;
    v.lightVertical = 0;
    draw_view_set_light(v, 0);
    EXPECT_EQ(v.lightVector, before.lightVector);
    EXPECT_EQ(v.lightAzimuth, before.lightAzimuth);
}

TEST(ViewFit, ZoomToFit)
{
    struct Case {
        const char* name;
        ViewWork work;
        int32_t w, h;
        double want;
    };
    // Plan view centred on (100, 50): the 200 x 100 box projects 200 x 100 pixels at scale 1.
    const Case cases[] = {
        {"square view, box twice as wide: the width decides", block(200, 100, 0, 10), 800, 800, 0.9 * 800 / 200},
        {"wide view: the height decides", block(200, 100, 0, 10), 2000, 400, 0.9 * 400 / 100},
        {"a box in one pixel: 0.9 times the smaller side", block(0, 0, 5, 5), 800, 600, 0.9 * 600},
        {"a view without area keeps scale 1", block(200, 100, 0, 10), 800, 0, 1.0},
    };
    for (const Case& c : cases) {
        ViewState v = camera(0, 0, 7, {100, 50, 5}, {400.5, 400.5}, 1, 300);
        draw_view_zoom_to_fit(v, c.work, c.w, c.h);
        EXPECT_DOUBLE_EQ(v.scale, c.want) << c.name;
        EXPECT_EQ(v.centre, (std::array<double, 3>{100, 50, 5})) << c.name;  // fitting does not move the centre
    }
    // The target area is fitted instead of the work: 40 x 10 after taking off the grid origin.
    ViewState v = camera(0, 0, 7, {0, 0, 0}, {400.5, 400.5}, 1, 300);
    ViewWork w = block(200, 100, 0, 10);
    w.originX = 1000;
    v.targetAreaOn = 1;
    v.targetArea = {1010, 0, 0, 1050, 10, 5};
    draw_view_zoom_to_fit(v, w, 800, 800);
    EXPECT_DOUBLE_EQ(v.scale, 0.9 * 800 / 40);
}

TEST(ViewFit, CentreAndEyeDistance)
{
    ViewWork w = block(100, 40, -20, 10);  // 201 x 81 points of pitch 0.5
    w.displayBottomZ = -10;
    ViewState v;
    draw_view_centre_on_stock(v, w);
    EXPECT_EQ(v.centre, (std::array<double, 3>{201 * 0.5 / 2, 81 * 0.5 / 2, 0}));

    v.targetAreaOn = 1;
    v.targetArea = {110, 20, 0, 130, 60, 8};
    w.originX = 100;
    w.originY = 10;
    draw_view_centre_on_stock(v, w);
    EXPECT_EQ(v.centre, (std::array<double, 3>{20, 30, 4}));

    struct Case { const char* name; ViewWork work; double want; };
    const Case cases[] = {
        {"small work: at least 300", block(10, 10, 0, 5), 300},
        {"tall work: ten heights", block(10, 10, 0, 50), 500},
        {"wide work: twenty times the centre's x", block(60, 10, 0, 5), 20 * (121 * 0.5 / 2)},
        {"deep work: twenty times the centre's y", block(10, 70, 0, 5), 20 * (141 * 0.5 / 2)},
    };
    for (const Case& c : cases) {
        ViewState e;
        draw_view_init_for_work(e, c.work);
        EXPECT_DOUBLE_EQ(e.eyeDistance, c.want) << c.name;
    }
}

TEST(ViewFit, CentreOnCellClampsTheHeightLookup)
{
    const float heights[6] = {1, 2, 3, 4, 5, 6};  // 3 x 2
    ViewWork w;
    w.held = 1;
    w.nx = 3;
    w.ny = 2;
    w.pitch = 2;
    w.top = heights;
    struct Case { int32_t c, r; std::array<double, 3> want; };
    const Case cases[] = {
        {1, 1, {2, 2, 5}}, {0, 0, {0, 0, 1}}, {5, 1, {10, 2, 6}}, {-1, -4, {-2, -8, 1}},
    };
    for (const Case& c : cases) {
        ViewState v;
        draw_view_centre_on_cell(v, w, c.c, c.r);
        EXPECT_EQ(v.centre, c.want) << c.c << "," << c.r;
    }
    ViewState v;
    w.top = nullptr;
    draw_view_centre_on_cell(v, w, 1, 1);
    EXPECT_EQ(v.centre, (std::array<double, 3>{2, 2, 100}));
}

TEST(ViewFit, Recentre)
{
    ViewWork w = block(200, 100, 0, 10);
    auto startView = [] {
        ViewState v = camera(315, 45, 3, {7, 8, 9}, {400.5, 300.5}, 1, 300);
        v.azimuthSetting = 90;  // the new direction the keys set
        v.tiltSetting = 30;
        return v;
    };
    {
        // No work: only the rotation.
        ViewState v = startView();
        int32_t panelKeep = 0;
        ViewWork none;
        EXPECT_EQ(draw_view_recentre(v, none, 800, 600, true, nullptr, panelKeep), 0);
        EXPECT_EQ(v.azimuth, 90.0);
        EXPECT_EQ(v.centre, (std::array<double, 3>{7, 8, 9}));
        EXPECT_EQ(panelKeep, 0);
    }
    {
        // The cursor outside the view: the angles change, centre and scale stay.
        ViewState v = startView();
        int32_t panelKeep = 0;
        EXPECT_EQ(draw_view_recentre(v, w, 800, 600, false, [](int32_t&, int32_t&) { return 0; }, panelKeep), 0);
        EXPECT_EQ(v.azimuth, 90.0);
        EXPECT_EQ(v.tilt, 30.0);
        EXPECT_EQ(v.centre, (std::array<double, 3>{7, 8, 9}));
        EXPECT_EQ(v.scale, 3.0);
        EXPECT_EQ(panelKeep, 1);
    }
    {
        // A cell under the cursor: the view centres on it, at the same scale; the lookup sees
        // the view before the turn.
        ViewState v = startView();
        int32_t panelKeep = 0;
        double seenAzimuth = -1;
        auto cell = [&](int32_t& c, int32_t& r) {
            seenAzimuth = v.azimuth;
            c = 10;
            r = 4;
            return 1;
        };
        draw_view_recentre(v, w, 800, 600, false, cell, panelKeep);
        EXPECT_EQ(seenAzimuth, 315.0);
        EXPECT_EQ(v.centre[0], 5.0);
        EXPECT_EQ(v.centre[1], 2.0);
        EXPECT_EQ(v.scale, 3.0);
        EXPECT_EQ(v.azimuthOctant, 3);
    }
    {
        // Ctrl held with a target area: centred on the area's middle and fitted to it.
        ViewState v = startView();
        v.targetAreaOn = 1;
        v.targetArea = {20, 10, 0, 60, 30, 10};
        int32_t panelKeep = 0;
        EXPECT_EQ(draw_view_recentre(v, w, 800, 600, true, nullptr, panelKeep), 1);
        EXPECT_EQ(v.centre, (std::array<double, 3>{40, 20, 5}));
        ViewState fitted = v;
        draw_view_zoom_to_fit(fitted, w, 800, 600);
        EXPECT_EQ(v.scale, fitted.scale);
        EXPECT_NE(v.scale, 3.0);
    }
}

TEST(ViewState, BatchModeChangesNothing)
{
    ViewWork w = block(200, 100, 0, 10);
    const float heights[1] = {3};
    w.top = heights;
    ViewState v = camera(315, 45, 3, {7, 8, 9}, {400.5, 300.5}, 1, 300);
    v.batchMode = 1;
    v.azimuthSetting = 10;
    v.lightHorizontal = 1;
    const ViewState before = v;
    int32_t panelKeep = 0;
    draw_view_update_rotation(v, 1);
    draw_view_set_light(v, 0);
    draw_view_set_light(v, 1);
    draw_view_zoom_to_fit(v, w, 800, 600);
    draw_view_centre_on_stock(v, w);
    draw_view_centre_on_cell(v, w, 0, 0);
    draw_view_restore_centre(v, {1, 2, 3});
    draw_view_init_for_work(v, w);
    draw_view_recentre(v, w, 800, 600, true, nullptr, panelKeep);
    EXPECT_TRUE(v == before);
    EXPECT_EQ(panelKeep, 0);
    // The projections still compute.
    int32_t sx, sy;
    draw_project_point32(v, 7, 8, 9, sx, sy);
    EXPECT_EQ(sx, 400);
    EXPECT_EQ(sy, 300);
}

TEST(ViewState, InitFromSettings)
{
    DefineSettings d;
    d.view_azimuth = 30;
    d.view_azimuth_start = 31;
    d.view_elevation = 60;
    d.view_elevation_start = 61;
    d.perspective = 0;
    d.light_vector = {0, 0.6, 0.8};
    d.light_azimuth = 90;
    d.light_elevation = 36.87;
    d.target_area_on = 1;
    d.target_area = {1, 2, 3, 4, 5, 6};
    ViewState v;
    draw_view_init(v, d, 1);
    EXPECT_EQ(v.azimuthSetting, 30.0f);
    EXPECT_EQ(v.startAzimuth, 31.0f);
    EXPECT_EQ(v.tiltSetting, 60.0f);
    EXPECT_EQ(v.startTilt, 61.0f);
    EXPECT_EQ(v.perspective, 0);
    EXPECT_EQ(v.lightVector, d.light_vector);
    EXPECT_EQ(v.lightAzimuth, 90.0);
    EXPECT_EQ(v.lightPolar, 36.87);
    EXPECT_EQ(v.targetAreaOn, 1);
    EXPECT_EQ(v.targetArea, d.target_area);
    EXPECT_EQ(v.batchMode, 1);
}
