// Turning, zooming and panning the view with the mouse; see view_drag.h.
#include "view/view_drag.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The centre of the view rectangle in client pixels: the further right the view starts, the
// less the same mouse travel turns. Never 0, so that an empty view divides by nothing.
int32_t centre_x(const RasterRect& r) { return std::max((r.left + r.right) / 2, 1); }
int32_t centre_y(const RasterRect& r) { return std::max((r.top + r.bottom) / 2, 1); }

// Whole 2.5-degree steps of `travel` pixels against a reference of `per` pixels per step.
int32_t whole_steps(int32_t travel, double perUnit, int32_t centre)
{
    return int32_t(std::trunc(double(std::abs(travel)) * perUnit / double(centre) + 0.5));
}

// An angle that a step has just turned, brought back into 0..360 on the side it turned to.
float wrap_turned(float angle, int32_t k)
{
    if (k < 1 && angle < 0.0f) return angle + 360.0f;
    if (k >= 1 && angle >= 360.0f) return angle - 360.0f;
    return angle;
}

int turn(ViewState& v, std::array<int32_t, 3>& changed, ViewDragState& drag, RasterPoint& last, RasterPoint at, int32_t dx, int32_t dy,
         const RasterRect& r, uint32_t now)
{
    int32_t k = 0, axis = 1;
    if (std::abs(dx) > std::abs(dy)) {
        k = whole_steps(dx, 72.0, centre_x(r));
        if (k == 0) return kDragNone;
        if (dx < 0) k = -k;
        v.azimuthSetting = wrap_turned(v.azimuthSetting + float(kDragStepDegrees * k), k);
    } else {
        k = whole_steps(dy, 36.0, centre_y(r));
        if (k == 0) return kDragNone;
        if (dy > 0) k = -k;  // moving down lowers the tilt
        float b = v.tiltSetting + float(kDragStepDegrees * k);
        if (k < 0) b = std::max(b, 0.0f);
        else b = std::min(b, 90.0f);
        last = at;
        if (b == v.tiltSetting) return kDragMoved;
        v.tiltSetting = b;
        axis = 2;
    }
    last = at;
    drag.lastTurnStep = k;
    drag.lastTurnAxis = axis;
    drag.lastStepTick = now;
    changed[kViewTurned] = 1;
    return kDragTurned;
}

int zoom(ViewState& v, std::array<int32_t, 3>& changed, ViewDragState& drag, RasterPoint& last, RasterPoint at, int32_t dx, int32_t dy,
         const RasterRect& r)
{
    const bool across = std::abs(dx) > std::abs(dy);
    const int32_t travel = across ? dx : dy;
    const double f = std::pow(kZoomFactor, 20.0 * std::abs(travel) / (across ? centre_x(r) : centre_y(r)));
    if (travel <= 0) {
        v.scale = view_limit_scale(v.scale / f);
        changed[kViewZoomedOut] = 1;
    } else {
        v.scale = view_limit_scale(v.scale * f);
        changed[kViewPartialReprojection] = 1;
    }
    last = at;
    // A zoom is never continued by the animation.
    drag.lastStepTick = 0;
    drag.lastTurnStep = 0;
    return kDragZoomed;
}

// The point under the mouse follows the mouse: the centre moves against the travel in the
// plane facing the eye.
int pan(ViewState& v, std::array<int32_t, 3>& changed, ViewDragState& drag, RasterPoint& last, RasterPoint at, int32_t dx, int32_t dy)
{
    const double s = v.scale != 0 ? v.scale : 1.0;
    const double u = -double(dx) / s, w = double(dy) / s;
    const double sinB = -v.sinNegB, t = v.cosNegB * w;
    v.centre[0] += double(float(v.cosA * u + v.sinA * t));
    v.centre[1] += double(float(-v.sinA * u + v.cosA * t));
    v.centre[2] += double(float(sinB * w));
    last = at;
    drag.lastStepTick = 0;
    drag.lastTurnStep = 0;
    changed[kViewTurned] = 1;
    return kDragPanned;
}

}  // namespace

double view_limit_scale(double scale)
{
    if (!(scale >= kViewScaleMin)) return kViewScaleMin;
    return std::min(scale, kViewScaleMax);
}

int view_drag_update(ViewState& view, std::array<int32_t, 3>& changed, ViewDragState& drag, RasterPoint& last,
                     int32_t mode, RasterPoint at, const RasterRect& viewRect, uint32_t now)
{
    const int32_t dx = at.x - last.x, dy = at.y - last.y;
    if (std::abs(dx) + std::abs(dy) <= kDragDeadZone) return kDragNone;
    if (mode == kDragModeTurn) return turn(view, changed, drag, last, at, dx, dy, viewRect, now);
    if (mode == kDragModeZoom) return zoom(view, changed, drag, last, at, dx, dy, viewRect);
    return pan(view, changed, drag, last, at, dx, dy);
}

int view_drag_light(ViewState& v, ViewDragState& drag, RasterPoint& last, RasterPoint at, const RasterRect& r,
                    uint32_t now)
{
    const int32_t dx = at.x - last.x, dy = at.y - last.y;
    if (std::abs(dx) + std::abs(dy) <= kDragDeadZone) return kDragNone;
    int32_t k = 0, mode = 1;
    if (std::abs(dx) > std::abs(dy)) {
        k = whole_steps(dx, 72.0, centre_x(r));
        if (k == 0) return kDragNone;
        if (dx < 0) k = -k;
        v.lightAzimuth = double(wrap_turned(float(v.lightAzimuth + kDragStepDegrees * k), k));
    } else {
        // The light tilts in the vertical plane across the line of sight: a is the turn of that
        // plane, phi the light's azimuth within it.
        double a = 270.0 - double(v.azimuthSetting);
        if (a < 0) a += 360.0;
        a += 90.0;
        if (a >= 360.0) a -= 360.0;
        v.lightTurn = a;
        double phi = v.lightAzimuth - a;
        if (phi >= 180.0) phi -= 360.0;
        const std::array<double, 3>& l = v.lightVector;
        const double lambda = std::sqrt(l[1] * l[1] + l[0] * l[0]);
        const double p = lambda * std::sin(phi * kViewDegree);
        const double q = lambda * std::cos(phi * kViewDegree);
        const double rr = std::sqrt(p * p + l[2] * l[2]);
        v.lightHorizontal = q;
        v.lightVertical = rr;
        // A horizontal light along the plane's turn (or against it) has no tilt to change; the
        // sine of 180 degrees is not exactly 0 in floating point.
        if (!(rr > 1e-12)) return kDragNone;
        const double e = std::asin(std::clamp(p / rr, -1.0, 1.0)) / kViewDegree;
        k = whole_steps(dy, 36.0, centre_y(r));
        if (k == 0) {
            v.lightTilt = e;
            return kDragNone;
        }
        if (dy > 0) k = -k;
        const double before = v.lightTilt;
        v.lightTilt = double(float(std::clamp(e + kDragStepDegrees * k, -90.0, 90.0)));
        last = at;
        if (v.lightTilt == before) return kDragMoved;
        mode = 2;
    }
    last = at;
    drag.lastTurnStep = k;
    drag.lastTurnAxis = mode;
    drag.lastStepTick = now;
    draw_view_set_light(v, mode);
    return kDragLit;
}

void view_wheel_zoom(ViewState& view, std::array<int32_t, 3>& changed, int16_t n)
{
    if (n > 0) {
        view.scale = view_limit_scale(view.scale * std::pow(kZoomFactor, n));
        changed[kViewPartialReprojection] = 1;
    } else {
        view.scale = view_limit_scale(view.scale / std::pow(kZoomFactor, -n));
        changed[kViewZoomedOut] = 1;
    }
}

void view_draw_drag_marks(RasterDC& dc, const ViewState& view, const WorkGrid& grid, const DrawResources& res)
{
    const double x1 = std::max(grid.nx - 1, 0) * grid.pitch, y1 = std::max(grid.ny - 1, 0) * grid.pitch;
    auto corner = [&](double x, double y, double z) {
        int16_t sx = 0, sy = 0;
        draw_project_point16(view, x, y, z, sx, sy);
        return RasterPoint{sx, sy};
    };
    std::array<RasterPoint, 4> bottom{}, top{};
    const double xs[4] = {0, x1, x1, 0}, ys[4] = {0, 0, y1, y1};
    for (size_t i = 0; i < 4; ++i) {
        bottom[i] = corner(xs[i], ys[i], grid.bottomZ);
        top[i] = corner(xs[i], ys[i], grid.topZ);
    }
    raster_select_pen(dc, res.redDot2Pen);
    const RasterPoint lower[5] = {bottom[0], bottom[1], bottom[2], bottom[3], bottom[0]};
    const RasterPoint upper[5] = {top[0], top[1], top[2], top[3], top[0]};
    raster_polyline(dc, lower);
    raster_polyline(dc, upper);
    for (size_t i = 0; i < 4; ++i) {
        const RasterPoint edge[2] = {bottom[i], top[i]};
        raster_polyline(dc, edge);
    }
}

void view_draw_light_line(RasterDC& dc, const ViewState& view, int32_t viewHeight, const DrawResources& res,
                          bool thick)
{
    const double s = view.scale != 0 ? view.scale : 1.0;
    const double d = double(viewHeight) / s * 0.5;
    const std::array<double, 3>& c = view.centre;
    const std::array<double, 3>& l = view.lightVector;
    int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    draw_project_point16(view, c[0] + l[0] * d / 3, c[1] + l[1] * d / 3, c[2] + l[2] * d / 3, x0, y0);
    draw_project_point16(view, c[0] + l[0] * d, c[1] + l[1] * d, c[2] + l[2] * d, x1, y1);
    const bool opaque = dc.opaqueBackground;
    dc.opaqueBackground = false;
    raster_select_pen(dc, thick ? res.redDot2Pen : res.redDotPen);
    const RasterPoint line[2] = {{x0, y0}, {x1, y1}};
    raster_polyline(dc, line);
    dc.opaqueBackground = opaque;
}
