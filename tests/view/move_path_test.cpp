// The drawn path of a move: lines, arcs, offsets, the construction mark, clipping, NURBS curves
// and the pen sets.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nc/nc_block.h"
#include "nc/nc_input.h"
#include "sim/run_state.h"
#include "sim/run_step.h"
#include "tests/test_util.h"
#include "tests/view/view_test_util.h"
#include "view/move_path.h"
#include "tests/nc/test_nc_host.h"

namespace {

constexpr double kPi = std::numbers::pi;

enum class ViewKind { Top, Side };

// A work whose grid origin lies at (-10, 5), a work origin at (5, -3, 0), and a parallel view at
// 2 pixels a millimetre centred on (20, 15, 5) of the grid imaged at (100.5, 75.5): from above
// (x right, y up) or from the front (x right, z up).
struct PathView {
    TestView t{200, 150};
    NcState nc;
    RasterDC wdc;

    explicit PathView(ViewKind kind)
    {
        t.block({-10, 5, 0}, {30, 35, 10}, 1);
        t.look(0, kind == ViewKind::Top ? 0.0f : 90.0f, 0, 0);
        t.view.scale = 2;
        t.view.centre = {20, 15, 5};
        t.view.screenOrigin = {100.5, 75.5};
        raster_dc_init(wdc, t.window);
        nc.origin = {5, -3, 0};
    }

    MovePathContext context(int32_t runKind = kRunPathPoints, double toolLength = 0, int32_t hideRapid = 0)
    {
        return MovePathContext{wdc, t.view, t.draw, t.resources, t.settings, t.grid, nc, KernelAxes{}, toolLength,
                               runKind, hideRapid, {}};
    }

    // Where a program point lands: the work origin added, the grid origin and the tool length
    // taken off, before the truncation to a pixel.
    std::pair<double, double> screen(const NcVec& p, double toolLength, ViewKind kind) const
    {
        const double gx = p[0] + 5 + 10, gy = p[1] - 3 - 5, gz = p[2] - toolLength;
        const double sx = (gx - 20) * 2 + 100.5;
        const double sy = kind == ViewKind::Top ? -(gy - 15) * 2 + 75.5 : -(gz - 5) * 2 + 75.5;
        return {sx, sy};
    }

    std::set<std::pair<int32_t, int32_t>> drawn(RasterPixel* colour = nullptr) const
    {
        std::set<std::pair<int32_t, int32_t>> out;
        for (int32_t y = 0; y < t.height; ++y)
            for (int32_t x = 0; x < t.width; ++x)
                if (t.window.row(y)[x] != t.background()) {
                    out.insert({x, y});
                    if (colour) *colour = t.window.row(y)[x];
                }
        return out;
    }
};

NcMove line_move(int32_t motion, NcVec a, NcVec b, double feed)
{
    NcMove m;
    m.motion = motion;
    m.cutStart = a;
    m.cutEnd = b;
    m.feed = feed;
    return m;
}

enum class Style { None, Solid, Dot, DashDot };

bool style_on(Style s, int64_t i)
{
    switch (s) {
    case Style::Solid: return true;
    case Style::Dot: return i % 2 == 0;
    case Style::DashDot: return i % 13 < 6 || i % 13 == 9;
    case Style::None: break;
    }
    return false;
}

double screen_angle(double x, double y, double cx, double cy)
{
    double a = std::atan2(cy - y, x - cx) * 180 / kPi;
    return a;
}

// Whether angle a (degrees) lies within [from, to] (either order), allowing `slack`.
bool angle_within(double a, double from, double to, double slack)
{
    const double lo = std::min(from, to) - slack, hi = std::max(from, to) + slack;
    for (double k : {-360.0, 0.0, 360.0})
        if (a + k >= lo && a + k <= hi) return true;
    return false;
}

} // namespace

// Straight moves land on the pixels of their projected line, with the pen their motion and feed
// choose, where the run kind puts the tool tip or the control point.
TEST(MovePath, StraightMoves)
{
    struct Case {
        const char* name;
        ViewKind view;
        int32_t motion;
        NcVec a, b;
        double feed;
        int32_t hide, runKind;
        double toolLength;
        Style style;
    };
    const double rapid = 5000;
    const Case cases[] = {
        {"feed along +X from above", ViewKind::Top, 1, {0, 20, 5}, {10, 20, 5}, 1000, 0, kRunPathPoints, 0, Style::Solid},
        {"feed along -X", ViewKind::Top, 1, {10, 20, 5}, {0, 20, 5}, 1000, 0, kRunPathPoints, 0, Style::Solid},
        {"feed along Y", ViewKind::Top, 1, {3, 12, 5}, {3, 25, 5}, 10, 0, kRunPathPoints, 0, Style::Solid},
        {"feed exactly at the rapid rate", ViewKind::Top, 1, {0, 20, 5}, {15, 20, 5}, rapid, 0, kRunPathPoints, 0,
         Style::DashDot},
        {"rapid", ViewKind::Top, 0, {0, 20, 5}, {12, 20, 5}, 0, 0, kRunPathPoints, 0, Style::Dot},
        {"rapid hidden", ViewKind::Top, 0, {0, 20, 5}, {12, 20, 5}, 0, 1, kRunPathPoints, 0, Style::None},
        {"feed while rapids are hidden", ViewKind::Top, 1, {0, 20, 5}, {12, 20, 5}, 100, 1, kRunPathPoints, 0,
         Style::Solid},
        {"tool tip from the front", ViewKind::Side, 1, {0, 20, 8}, {10, 20, 8}, 100, 0, kRunPathPoints, 3, Style::Solid},
        {"control point from the front", ViewKind::Side, 1, {0, 20, 8}, {10, 20, 8}, 100, 0, kRunPathTip, 3,
         Style::Solid},
        {"cut path of a real cut", ViewKind::Side, 1, {0, 20, 8}, {10, 20, 8}, 100, 0, kRunRealCut, 3, Style::Solid},
        {"tool record of a reader plug-in", ViewKind::Top, 1003, {0, 20, 5}, {10, 20, 5}, 100, 0, kRunPathPoints, 0,
         Style::None},
        {"NURBS without the curve drawing", ViewKind::Top, 132, {0, 20, 5}, {10, 20, 5}, 100, 0, kRunPathPoints, 0,
         Style::None},
    };
    for (const Case& c : cases) {
        PathView v(c.view);
        v.t.settings.checks.rapidFeedThreshold = rapid;
        MovePathContext ctx = v.context(c.runKind, c.toolLength, c.hide);
        const PathPens& pens = v.t.resources.cutPathPens;
        const int got = draw_move_path(ctx, line_move(c.motion, c.a, c.b, c.feed), pens);
        EXPECT_EQ(got, c.style != Style::None ? 1 : 0) << c.name;

        std::set<std::pair<int32_t, int32_t>> want;
        const double length = c.runKind == kRunPathTip ? 0 : c.toolLength;
        const auto [x0, y0] = v.screen(c.a, length, c.view);
        const auto [x1, y1] = v.screen(c.b, length, c.view);
        const int32_t ix0 = int32_t(x0), iy0 = int32_t(y0), ix1 = int32_t(x1), iy1 = int32_t(y1);
        const int32_t n = std::max(std::abs(ix1 - ix0), std::abs(iy1 - iy0));
        ASSERT_TRUE(ix0 == ix1 || iy0 == iy1) << c.name;
        for (int32_t i = 0; i < n; ++i)
            if (style_on(c.style, i))
                want.insert({ix0 + i * ((ix1 > ix0) - (ix1 < ix0)), iy0 + i * ((iy1 > iy0) - (iy1 < iy0))});
        RasterPixel colour = 0;
        EXPECT_EQ(v.drawn(&colour), want) << c.name;
        if (!want.empty()) {
            EXPECT_EQ(colour, pens.solid.colour) << c.name;
        }
    }
}

// The control-point path lies one tool length above the tool-tip path of the same move.
TEST(MovePath, ControlPointPathLiesOneToolLengthHigher)
{
    int32_t rows[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        PathView v(ViewKind::Side);
        MovePathContext ctx = v.context(k ? kRunPathTip : kRunPathPoints, 4.0);
        draw_move_path(ctx, line_move(1, {0, 20, 8}, {10, 20, 8}, 100), v.t.resources.topPathPens);
        const auto px = v.drawn();
        ASSERT_FALSE(px.empty());
        rows[k] = px.begin()->second;
    }
    EXPECT_EQ(rows[0] - rows[1], 8);  // 4 mm at 2 pixels a millimetre, upwards on the screen
}

// Arcs land on their circle (or spiral) about the projected centre, sweep the right way and
// reach from the start to the end angle, in a main plane and under a rotation of the plane.
TEST(MovePath, ArcsLieOnTheirCircle)
{
    struct Case {
        const char* name;
        ViewKind view;
        std::array<int32_t, 3> axes;  // plane axes 1 and 2, normal axis
        int32_t motion;
        NcVec centre, u, v, normal;
        int32_t rotated;
        double sweep, r0, r1, rise;
        double from, to;  // screen angles (degrees, counter-clockwise from +x) of start and end
        bool full;
    };
    const Case cases[] = {
        {"quarter counter-clockwise in XY", ViewKind::Top, {0, 1, 2}, 3, {10, 20, 5}, {1, 0, 0}, {}, {0, 0, 1}, 0,
         kPi / 2, 10, 10, 0, 0, 90, false},
        {"quarter clockwise in XY", ViewKind::Top, {0, 1, 2}, 2, {10, 20, 5}, {1, 0, 0}, {}, {0, 0, 1}, 0, kPi / 2,
         10, 10, 0, 0, -90, false},
        {"half counter-clockwise from +Y", ViewKind::Top, {0, 1, 2}, 3, {10, 20, 5}, {0, 1, 0}, {}, {0, 0, 1}, 0, kPi,
         8, 8, 0, 90, 270, false},
        {"full helix rising 5", ViewKind::Top, {0, 1, 2}, 3, {10, 20, 2}, {0, -1, 0}, {}, {0, 0, 1}, 0, 2 * kPi, 10,
         10, 5, -90, 270, true},
        {"spiral from 10 to 5", ViewKind::Top, {0, 1, 2}, 3, {10, 20, 5}, {1, 0, 0}, {}, {0, 0, 1}, 0, kPi, 10, 5, 0,
         0, 180, false},
        {"quarter counter-clockwise in ZX from the front", ViewKind::Side, {2, 0, 1}, 3, {10, 20, 5}, {0, 0, 1}, {},
         {0, 1, 0}, 0, kPi / 2, 10, 10, 0, 90, 0, false},
        {"quarter of a rotated plane", ViewKind::Top, {0, 1, 2}, 3, {10, 20, 5}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 1,
         kPi / 2, 10, 10, 0, 90, 180, false},
        {"quarter of a plane turned upright, from the front", ViewKind::Side, {0, 1, 2}, 3, {10, 20, 5}, {1, 0, 0},
         {0, 0, 1}, {0, -1, 0}, 1, kPi / 2, 10, 10, 0, 0, 90, false},
    };
    for (const Case& c : cases) {
        PathView pv(c.view);
        pv.nc.planeAxis1 = c.axes[0];
        pv.nc.planeAxis2 = c.axes[1];
        pv.nc.drillAxis = c.axes[2];
        pv.nc.rotationState = c.rotated ? 2 : 0;
        pv.t.settings.define.move_pitch = 1;
        NcMove m;
        m.motion = c.motion;
        m.cutCentre = c.centre;
        m.startDir = c.u;
        m.startTangent = c.v;
        m.normal = c.normal;
        m.sweep = c.sweep;
        m.startRadius = c.r0;
        m.endRadius = c.r1;
        m.arcLength = c.sweep * (c.r0 + c.r1) / 2;
        m.rise = c.rise;
        for (size_t i = 0; i < 3; ++i) m.cutStart[i] = c.centre[i] + c.r0 * c.u[i];
        m.cutEnd = m.cutStart;
        m.cutEnd[size_t(c.axes[2])] += c.rise;
        MovePathContext ctx = pv.context(kRunPathTip);
        ASSERT_EQ(draw_move_path(ctx, m, pv.t.resources.cutPathPens), 1) << c.name;

        const auto [cx, cy] = pv.screen(c.centre, 0, c.view);
        const auto px = pv.drawn();
        ASSERT_GT(px.size(), 20u) << c.name;
        const double rMin = std::min(c.r0, c.r1) * 2, rMax = std::max(c.r0, c.r1) * 2;
        bool nearFrom = false, nearTo = false;
        double endDistance = 0;
        std::set<int> octants;
        for (const auto& [x, y] : px) {
            // A pixel's centre lies half a pixel inside it, after the truncation of both ends.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double d = std::sqrt(dx * dx + dy * dy);
            EXPECT_GE(d, rMin - 1.5) << c.name << " at " << x << "," << y;
            EXPECT_LE(d, rMax + 1.5) << c.name << " at " << x << "," << y;
            const double a = screen_angle(x + 0.5, y + 0.5, cx, cy);
            if (!c.full) {
                EXPECT_TRUE(angle_within(a, c.from, c.to, 6)) << c.name << " angle " << a;
            }
            nearFrom |= angle_within(a, c.from, c.from, 6);
            if (angle_within(a, c.to, c.to, 6) && (!c.full || d > endDistance)) {
                nearTo = true;
                endDistance = d;
            }
            octants.insert(int(std::floor((a + 360) / 45)) % 8);
        }
        EXPECT_TRUE(nearFrom) << c.name;
        EXPECT_TRUE(nearTo) << c.name;
        if (c.full) {
            EXPECT_EQ(octants.size(), 8u) << c.name;
        }
        // The radius goes from the start radius to the end radius.
        EXPECT_NEAR(endDistance, c.r1 * 2, 1.5 + 2 * std::abs(c.r1 - c.r0) * 6 / (c.sweep * 180 / kPi)) << c.name;
    }
}

TEST(MovePath, ArcSegments)
{
    struct Case {
        double length, h, pitch;
        int32_t want;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {10 * kPi / 2, 0, 1, 16},   // ceil(15.707...)
        {0.001, 0, 1, 3},           // a tiny arc still has three lines
        {2 * kPi * 10, 5, 2, 32},   // ceil(sqrt(62.83^2 + 25) / 2)
        {10, 0, 0, 10},             // no move pitch counts as 1
        {10, 0, -2, 10},
        {10, 0, nan, 10},
        {1e12, 0, 0.001, kMaxArcSegments},
        {INFINITY, 0, 1, kMaxArcSegments},
        {nan, 0, 1, 0},
        {10, nan, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draw_arc_segments(c.length, c.h, c.pitch), c.want) << c.length << " " << c.h << " " << c.pitch;
}

TEST(MovePath, OffsetPoint)
{
    NcVec out{7, 8, 9};
    draw_offset_point({1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 5, 0, 0, 2, out);
    EXPECT_EQ(out, (NcVec{7, 8, 9}));  // no direction: unchanged
    draw_offset_point({1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 5, 3, 4, 2, out);
    EXPECT_NEAR(out[0], 1 + 3, 1e-12);
    EXPECT_NEAR(out[1], 2 + 4, 1e-12);
    EXPECT_NEAR(out[2], 3 + 2, 1e-12);
}

// The start mark of CONSTRUCTION POINT: a small cross at the start, left out with the hidden rapid.
TEST(MovePath, ConstructionMark)
{
    struct Case {
        const char* name;
        int32_t motion, hide;
        double feed;
        bool mark;
    };
    const Case cases[] = {
        {"feed", 1, 0, 100, true},
        {"rapid", 0, 0, 0, true},
        {"rapid hidden", 0, 1, 0, false},
        {"line at the rapid rate, rapids hidden", 1, 1, 1e9, false},
        {"line at the rapid rate", 1, 0, 1e9, true},
    };
    for (const Case& c : cases) {
        PathView v(ViewKind::Top);
        v.t.settings.define.construction_point = 1;
        ASSERT_NE(v.t.resources.constructionPen.colour, v.t.resources.cutPathPens.solid.colour);
        MovePathContext ctx = v.context(kRunPathPoints, 0, c.hide);
        draw_move_path(ctx, line_move(c.motion, {0, 20, 5}, {10, 20, 5}, c.feed), v.t.resources.cutPathPens);
        const auto [sx, sy] = v.screen({0, 20, 5}, 0, ViewKind::Top);
        const int32_t x = int32_t(sx), y = int32_t(sy);
        std::set<std::pair<int32_t, int32_t>> marked;
        for (const auto& p : v.drawn())
            if (v.t.pixel(p.first, p.second) == v.t.resources.constructionPen.colour) marked.insert(p);
        if (!c.mark) {
            EXPECT_TRUE(marked.empty()) << c.name;
            continue;
        }
        // The outline of the 3 x 3 square and its diagonal, but for the diagonal's last pixel.
        const std::set<std::pair<int32_t, int32_t>> want = {{x - 1, y - 1}, {x - 1, y}, {x - 1, y + 1}, {x, y + 1},
                                                            {x + 1, y + 1}, {x + 1, y}, {x + 1, y - 1}, {x, y - 1},
                                                            {x, y}};
        EXPECT_EQ(marked, want) << c.name;
    }
}

// The path stays inside the view, and the view clip stays selected afterwards with opaque gaps.
TEST(MovePath, ClippedToTheView)
{
    PathView v(ViewKind::Top);
    draw_set_view_rect(v.t.draw, RasterRect{95, 0, 105, 150});
    MovePathContext ctx = v.context();
    ASSERT_EQ(draw_move_path(ctx, line_move(1, {0, 20, 5}, {10, 20, 5}, 100), v.t.resources.cutPathPens), 1);
    const auto px = v.drawn();
    EXPECT_EQ(px.size(), 10u);
    for (const auto& [x, y] : px) {
        EXPECT_GE(x, 95);
        EXPECT_LT(x, 105);
    }
    EXPECT_TRUE(v.wdc.clipOn);
    EXPECT_EQ(v.wdc.clip, v.t.draw.view_clip_region);
    EXPECT_TRUE(v.wdc.opaqueBackground);
}

namespace {

// An interpreter holding a curve, read from its lines as a program gives them.
struct CurveInterpreter {
    ControllerDef ctl;
    OffsetMemories mem;
    TestNcHost nc_host;
    NcContext nc{ctl, mem, nc_host};
    explicit CurveInterpreter(const std::vector<std::string>& lines)
    {
        ctl.decimalPoint = 3;
        nc_reset_state(nc);
        // The lines after the first come from a program held as the current line by line.
        TempDirLines source(lines);
        source.open(nc);
        nc_interpret_block(nc, nc.nc_line);
        nc_close_input(nc);
        EXPECT_EQ(nc.nc_alarm, 0);
        EXPECT_EQ(nc.nurbs.valid, 1);
    }
    // A program in a private folder whose first line is read into the current line.
    struct TempDirLines {
        TempDir dir;
        std::string text;
        explicit TempDirLines(const std::vector<std::string>& lines)
        {
            for (const std::string& l : lines) text += l + "\n";
        }
        void open(NcContext& nc)
        {
            write_file(dir.file("curve.nc"), text);
            ASSERT_EQ(nc_open_main_file(nc, dir.file("curve.nc")), 1);
            ASSERT_EQ(nc_read_next_line(nc), 1);
        }
    };
};

// The rational quarter circle of radius 10 about (15, 20) at height 5, from (25, 20) to (15, 30).
const std::vector<std::string> kQuarterCircle = {
    "G06.2 P3 K0. X25. Y20. Z5. R1.", "K0. X25. Y30. R0.70710678118654752", "K0. X15. Y30. R1.", "K1.", "K1.", "K1."};

// The same quarter circle as an arc move on the cutting side.
NcMove quarter_arc()
{
    NcMove m;
    m.motion = 3;
    m.cutCentre = {15, 20, 5};
    m.startDir = {1, 0, 0};
    m.normal = {0, 0, 1};
    m.startRadius = m.endRadius = 10;
    m.sweep = kPi / 2;
    m.arcLength = 10 * kPi / 2;
    m.cutStart = {25, 20, 5};
    m.cutEnd = {15, 30, 5};
    return m;
}

using PixelSet = std::set<std::pair<int32_t, int32_t>>;

// Pixels of `a` farther than one pixel (in x or y) from every pixel of `b`.
int32_t pixels_apart(const PixelSet& a, const PixelSet& b)
{
    int32_t apart = 0;
    for (const auto& [x, y] : a) {
        bool near = false;
        for (int32_t dy = -1; dy <= 1 && !near; ++dy)
            for (int32_t dx = -1; dx <= 1 && !near; ++dx) near = b.count({x + dx, y + dy}) > 0;
        apart += near ? 0 : 1;
    }
    return apart;
}

// A tilted view of a work from 0,0,0 to 40,40,10 at one azimuth.
struct TiltedView {
    TestView t{240, 200};
    NcState& state;
    RasterDC wdc;
    TiltedView(float azimuth, NcState& s) : state(s)
    {
        t.block({0, 0, 0}, {40, 40, 10}, 1);
        t.look(azimuth, 50.0f, 0, 0);
        t.settings.define.move_pitch = 1;
        raster_dc_init(wdc, t.window);
    }
    PixelSet draw(const NcMove& move, const NcContext* interpreter)
    {
        for (int32_t y = 0; y < t.height; ++y)
            for (int32_t x = 0; x < t.width; ++x) t.window.row(y)[x] = t.background();
        MovePathContext ctx{wdc, t.view, t.draw, t.resources, t.settings, t.grid, state, KernelAxes{}, 0,
                            kRunPathTip, 0, interpreter};
        EXPECT_EQ(draw_move_path(ctx, move, t.resources.topPathPens), 1);
        PixelSet out;
        for (int32_t y = 0; y < t.height; ++y)
            for (int32_t x = 0; x < t.width; ++x)
                if (t.window.row(y)[x] == t.resources.topPathPens.solid.colour) out.insert({x, y});
        return out;
    }
};

} // namespace

// The curve drawn through the interpreter's points lies on the arc's path: within one pixel of
// the same quarter circle programmed as G03, from every side of the work.
TEST(MovePath, NurbsCurveLiesOnItsArcInEveryOctant)
{
    const float azimuths[] = {0, 20, 60, 90, 110, 160, 180, 200, 250, 270, 290, 330};
    std::set<int> octants;
    for (float azimuth : azimuths) {
        SCOPED_TRACE(azimuth);
        CurveInterpreter curve(kQuarterCircle);
        TiltedView v(azimuth, curve.nc.state);
        octants.insert(v.t.view.azimuthOctant);
        NcMove nurbs = curve.nc.move;
        nurbs.cutStart = {25, 20, 5};
        nurbs.cutEnd = {15, 30, 5};
        const PixelSet drawnCurve = v.draw(nurbs, &curve.nc);
        const PixelSet drawnArc = v.draw(quarter_arc(), nullptr);
        ASSERT_GT(drawnArc.size(), 20u);
        EXPECT_GT(drawnCurve.size(), drawnArc.size() * 3 / 4);
        EXPECT_EQ(pixels_apart(drawnCurve, drawnArc), 0);
        EXPECT_EQ(pixels_apart(drawnArc, drawnCurve), 0);
    }
    EXPECT_EQ(octants.size(), 12u);
}

// With CONSTRUCTION POINT on, the first point of every span carries the small square of the
// construction pen, and no other point does; the curve goes on with its own pen.
TEST(MovePath, NurbsSpanMarks)
{
    // Order 2 through four points: three straight spans, each 10 long.
    const std::vector<std::string> lines = {"G06.2 P2 K0. X5. Y5. Z5.", "K0. X15.", "K1. Y15.", "K2. X5.",
                                            "K3.", "K3."};
    struct Row {
        const char* name;
        int32_t construction;
    };
    const Row rows[] = {{"marks on", 1}, {"marks off", 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CurveInterpreter curve(lines);
        PathView v(ViewKind::Top);
        v.t.settings.define.construction_point = r.construction;
        v.t.settings.define.move_pitch = 1;
        MovePathContext ctx = v.context(kRunPathTip);
        ctx.interpreter = &curve.nc;
        NcMove m = curve.nc.move;
        m.cutStart = {5, 5, 5};
        m.cutEnd = {5, 15, 5};
        ASSERT_EQ(draw_move_path(ctx, m, v.t.resources.topPathPens), 1);
        EXPECT_TRUE(v.wdc.opaqueBackground);
        EXPECT_EQ(v.wdc.pen, v.t.resources.topPathPens.solid);  // the curve's pen selected again
        const RasterPixel markColour = v.t.resources.constructionPen.colour;
        std::vector<std::pair<int32_t, int32_t>> starts;
        for (const NcVec& p : std::vector<NcVec>{{5, 5, 5}, {15, 5, 5}, {15, 15, 5}}) {
            const auto [sx, sy] = v.screen(p, 0, ViewKind::Top);
            starts.push_back({int32_t(sx), int32_t(sy)});
        }
        int32_t marked = 0, stray = 0;
        for (const auto& [x, y] : v.drawn()) {
            if (v.t.pixel(x, y) != markColour) continue;
            bool nearStart = false;
            for (const auto& [sx, sy] : starts) nearStart |= std::abs(x - sx) <= 1 && std::abs(y - sy) <= 1;
            nearStart ? ++marked : ++stray;
        }
        EXPECT_EQ(stray, 0);
        if (!r.construction) {
            EXPECT_EQ(marked, 0);
            continue;
        }
        // Each square keeps at least the pixels the curve's lines do not cross again.
        for (const auto& [sx, sy] : starts) {
            int32_t around = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) around += v.t.pixel(sx + dx, sy + dy) == markColour;
            EXPECT_GE(around, 5) << sx << "," << sy;
        }
        // The end of the curve is no span's start: no mark there.
        const auto [ex, ey] = v.screen({5, 15, 5}, 0, ViewKind::Top);
        EXPECT_NE(v.t.pixel(int32_t(ex), int32_t(ey)), markColour);
    }
}

TEST(MovePath, NurbsWithoutACurveAndBatchMode)
{
    PathView v(ViewKind::Top);
    MovePathContext ctx = v.context();
    // No interpreter, or one whose curve could not be used: nothing is drawn.
    EXPECT_EQ(draw_move_path(ctx, line_move(132, {0, 20, 5}, {10, 20, 5}, 100), v.t.resources.topPathPens), 0);
    ControllerDef ctl;
    OffsetMemories mem;
    TestNcHost nc_host;
    NcContext empty(ctl, mem, nc_host);
    ctx.interpreter = &empty;
    EXPECT_EQ(draw_move_path(ctx, line_move(132, {0, 20, 5}, {10, 20, 5}, 100), v.t.resources.topPathPens), 0);
    EXPECT_TRUE(v.drawn().empty());

    CurveInterpreter curve(kQuarterCircle);
    ctx.interpreter = &curve.nc;
    v.t.view.batchMode = 1;
    EXPECT_EQ(draw_move_path(ctx, line_move(132, {0, 20, 5}, {10, 20, 5}, 100), v.t.resources.topPathPens), 0);
    EXPECT_EQ(draw_move_path(ctx, line_move(1, {0, 20, 5}, {10, 20, 5}, 100), v.t.resources.topPathPens), 0);
    EXPECT_TRUE(v.drawn().empty());
}

TEST(MovePath, PenSets)
{
    TestView t;
    draw_create_gdi_objects(t.resources, t.colours, t.define, 0,
                            {{colour_rgb(10, 20, 30), colour_rgb(40, 50, 60)}, {colour_rgb(70, 80, 90)}});
    const DrawResources& r = t.resources;
    struct Case {
        int32_t pens, module, index;
        const PathPens* want;
    };
    const Case cases[] = {
        {kPensCutPath, -1, -1, &r.cutPathPens},
        {kPensTopPath, -1, -1, &r.topPathPens},
        {kPensControlPath, -1, -1, &r.controlPathPens},
        {7, -1, -1, &r.cutPathPens},
        {kPensTopPath, 0, 1, &r.pluginPathPens[0][1]},
        {kPensTopPath, 1, 0, &r.pluginPathPens[1][0]},
        {kPensTopPath, 1, 1, &r.topPathPens},   // a colour the module did not report
        {kPensTopPath, 2, 0, &r.topPathPens},   // no such module
        {kPensTopPath, 0, -1, &r.topPathPens},
    };
    for (const Case& c : cases)
        EXPECT_EQ(&draw_path_pens(r, c.pens, c.module, c.index), c.want) << c.pens << " " << c.module << " " << c.index;
    EXPECT_EQ(r.pluginPathPens[0][1].solid.colour, raster_rgb(40, 50, 60));
}
