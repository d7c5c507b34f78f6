// The axis triad and the axis marker.
#include "view/axis_triad.h"

#include <cmath>
#include <span>

namespace {

// 30 pixels times a direction component, truncated toward zero.
int32_t axis30(double v) { return int32_t(std::trunc(30.0 * v)); }

// The letter's place: 6 pixels beyond the axis end along the axis; false for an axis shorter
// than a pixel, whose direction is not known.
bool letter_at(RasterPoint o, RasterPoint e, double& px, double& py)
{
    const double dx = e.x - o.x, dy = e.y - o.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    // This also keeps the divisions below away from zero. An end 30 pixels right of o gives len 30
    // and puts the letter at e.x + 6.
    if (!(len >= 1.0)) return false;
    px = e.x + 6.0 * dx / len;
    py = e.y + 6.0 * dy / len;
    return true;
}

// The offset is added before the fraction is cut: 76.7 with an offset of -3 becomes 73.
RasterPoint at(double px, double py, int32_t ox, int32_t oy)
{
    return {int32_t(std::trunc(px + ox)), int32_t(std::trunc(py + oy))};
}

void line(RasterDC& dc, int16_t x0, int16_t y0, int16_t x1, int16_t y1)
{
    raster_move_to(dc, x0, y0);
    raster_line_to(dc, x1, y1);
}

}  // namespace

// Screen Y grows downward, so the upward parts are subtracted. With cosA and cosNegB at 1, sinA
// and sinNegB at 0 and the anchor at (40,400), X ends at (70,400) and Y at (40,370), while Z stays
// on the anchor and gets no letter.
AxisTriad draw_axis_triad_points(const ViewState& v, RasterPoint o)
{
    AxisTriad t;
    t.origin = o;
    t.xEnd = {o.x + axis30(v.cosA), o.y - axis30(v.sinA * v.cosNegB)};
    t.yEnd = {o.x - axis30(v.sinA), o.y - axis30(v.cosA * v.cosNegB)};
    t.zEnd = {o.x, o.y + axis30(v.sinNegB)};
    double px = 0, py = 0;
    // px and py are shared by the three letters and hold a valid place only after a true result. A
    // false one leaves the strokes at their defaults, so the flag must be tested before drawing
    // them.
    if ((t.xLetter = letter_at(o, t.xEnd, px, py))) {
        t.x1 = {at(px, py, -3, -3), at(px, py, 4, 4)};
        t.x2 = {at(px, py, 3, -3), at(px, py, -4, 4)};
    }
    if ((t.yLetter = letter_at(o, t.yEnd, px, py))) {
        t.y1 = {at(px, py, -3, -3), at(px, py, 0, 0), at(px, py, 0, 4)};
        t.y2 = {at(px, py, 0, 0), at(px, py, 4, -4)};
    }
    if ((t.zLetter = letter_at(o, t.zEnd, px, py)))
        t.z = {at(px, py, -3, -3), at(px, py, 3, -3), at(px, py, -3, 3), at(px, py, 4, 3)};
    return t;
}

void draw_axis_triad(AxisOverlayState& state, const AxisOverlayContext& ctx, RasterDC& dc)
{
    // Without a surface the marker points are not refreshed from here either; draw_axis_marker
    // called directly does refresh them.
    if (ctx.batchMode || !dc.surface) return;
    const RasterPen pen = dc.pen;
    const bool clipOn = dc.clipOn;
    const RasterRect clip = dc.clip;
    raster_set_clip(dc, ctx.viewRect);
    state.triad = draw_axis_triad_points(ctx.view, ctx.anchor);
    const AxisTriad& t = state.triad;
    raster_select_pen(dc, ctx.resources.redPen);
    for (const RasterPoint& e : {t.xEnd, t.yEnd, t.zEnd}) {
        const RasterPoint axis[2] = {t.origin, e};
        raster_polyline(dc, axis);
    }
    if (t.xLetter) {
        raster_polyline(dc, t.x1);
        raster_polyline(dc, t.x2);
    }
    if (t.yLetter) {
        raster_polyline(dc, t.y1);
        raster_polyline(dc, t.y2);
    }
    if (t.zLetter) raster_polyline(dc, t.z);
    // Having no clip is a state of its own, so it is restored by clearing and not by setting the
    // old rectangle.
    if (clipOn) raster_set_clip(dc, clip);
    else raster_clear_clip(dc);
    raster_select_pen(dc, pen);
    draw_axis_marker(state, ctx, dc);
}

void draw_axis_marker(AxisOverlayState& state, const AxisOverlayContext& ctx, RasterDC& dc)
{
    if (ctx.batchMode) return;
    const ViewState& v = ctx.view;
    AxisMarkerPoints& m = state.marker;
    // The model length that covers 30 pixels at the present scale, so zooming leaves the axes the
    // same size: at scale 2 it is 15. The scale must not be 0.
    const double L = 30.0 / v.scale;
    const double gx = ctx.gridOriginX, gy = ctx.gridOriginY;
    auto project = [&](int32_t i, double x, double y, double z) {
        // X and Y are taken relative to the grid origin before projecting; Z is passed as it is.
        draw_project_point16(v, x - gx, y - gy, z, m.x[size_t(i)], m.y[size_t(i)]);
    };
    project(kMarkM0, 0, 0, 0);
    project(kMarkMX, L, 0, 0);
    project(kMarkMY, 0, L, 0);
    project(kMarkMZ, 0, 0, L);
    const std::array<double, 3>& w = ctx.origin;
    const bool atZero = w[0] == 0 && w[1] == 0 && w[2] == 0;
    if (!atZero) {
        project(kMarkW0, w[0], w[1], w[2]);
        project(kMarkWX, w[0] + L, w[1], w[2]);
        project(kMarkWY, w[0], w[1] + L, w[2]);
        project(kMarkWZ, w[0], w[1], w[2] + L);
    } else {
        // The copy relies on the enum listing both groups in the same order: origin, X, Y, Z. It
        // keeps the W points valid for hit-testing when the two origins coincide.
        for (int32_t i = 0; i < 4; ++i) {
            m.x[size_t(kMarkW0 + i)] = m.x[size_t(kMarkM0 + i)];
            m.y[size_t(kMarkW0 + i)] = m.y[size_t(kMarkM0 + i)];
        }
    }
    const std::array<double, 3>& c = ctx.controlPoint;
    // The control point is relative to the work origin: (10,0,5) with an origin of (100,50,0) is
    // marked at (110,50,5).
    project(kMarkCross, c[0] + w[0], c[1] + w[1], c[2] + w[2]);
    // The points are complete by now, so they stay current even when nothing is drawn.
    if (!ctx.workHeld || !ctx.basicAxis || !dc.surface) return;

    const RasterPen pen = dc.pen;
    const bool clipOn = dc.clipOn, opaque = dc.opaqueBackground;
    const RasterRect clip = dc.clip;
    raster_set_clip(dc, ctx.viewRect);
    // o is the index of an origin point, and its three axis ends must follow it directly in the
    // enum.
    auto axes = [&](int32_t o) {
        for (int32_t k = 1; k <= 3; ++k) line(dc, m.x[size_t(o)], m.y[size_t(o)], m.x[size_t(o + k)], m.y[size_t(o + k)]);
    };
    raster_select_pen(dc, ctx.resources.greenPen);
    axes(kMarkM0);
    if (!atZero) {
        raster_select_pen(dc, ctx.resources.redPen);
    } else {
        // Over the machine axes: the gaps of the dots show the green below.
        dc.opaqueBackground = false;
        raster_select_pen(dc, ctx.resources.redDotPen);
    }
    axes(kMarkW0);
    raster_select_pen(dc, ctx.resources.redPen);
    const int16_t cx = m.x[kMarkCross], cy = m.y[kMarkCross];
    raster_move_to(dc, cx - 2, cy);
    raster_line_to(dc, cx + 3, cy);
    raster_move_to(dc, cx, cy - 2);
    raster_line_to(dc, cx, cy + 3);
    if (clipOn) raster_set_clip(dc, clip);
    else raster_clear_clip(dc);
    // The background mode is restored in both cases, though only the dotted one changes it.
    dc.opaqueBackground = opaque;
    raster_select_pen(dc, pen);
}
