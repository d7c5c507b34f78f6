// View state and projection: the camera operations.
#include "view/view_state.h"

#include <algorithm>
#include <cmath>

// The tests run upwards and each relies on those before it, so their order matters. The angle is
// not reduced first: 360 falls through to 11, not 0.
int draw_view_octant(double a)
{
    if (a == 0) return 0;
    if (a < 45) return 1;
    if (a < 90) return 2;
    if (a == 90) return 3;
    if (a < 135) return 4;
    if (a < 180) return 5;
    if (a == 180) return 6;
    if (a < 225) return 7;
    if (a < 270) return 8;
    if (a == 270) return 9;
    if (a < 315) return 10;
    return 11;
}

// Copies settings only: the working angles and their sines and cosines keep their old values until
// draw_view_update_rotation runs.
void draw_view_init(ViewState& view, const DefineSettings& define, int32_t batchMode)
{
    view.azimuthSetting = define.view_azimuth;
    view.tiltSetting = define.view_elevation;
    view.startAzimuth = define.view_azimuth_start;
    view.startTilt = define.view_elevation_start;
    view.perspective = define.perspective;
    view.lightVector = define.light_vector;
    view.lightAzimuth = define.light_azimuth;
    view.lightPolar = define.light_elevation;
    view.targetAreaOn = define.target_area_on;
    view.targetArea = define.target_area;
    view.batchMode = batchMode;
}

void draw_view_update_rotation(ViewState& view, int32_t workHeld)
{
    if (view.batchMode) return;
    view.azimuth = double(view.azimuthSetting);
    view.tilt = double(view.tiltSetting);
    // The tilt enters negated. At azimuth 0, tilt 0 gives the view vector (0, 0, 1), looking
    // straight down, and tilt 90 gives about (0, -1, 0), with the eye on the negative Y side.
    const double a = view.azimuth * kViewDegree, nb = -view.tilt * kViewDegree;
    view.cosA = std::cos(a);
    view.sinA = std::sin(a);
    view.cosNegB = std::cos(nb);
    view.sinNegB = std::sin(nb);
    view.viewVector = {view.sinA * view.sinNegB, view.cosA * view.sinNegB, view.cosNegB};
    if (workHeld) view.azimuthOctant = draw_view_octant(view.azimuth);
}

void draw_view_set_light(ViewState& view, int32_t mode)
{
    if (view.batchMode) return;
    // The polar angle is measured from +Z: 0 gives (0, 0, 1) at any azimuth, 90 a horizontal
    // light.
    if (mode == 1) {
        const double az = view.lightAzimuth * kViewDegree, pol = view.lightPolar * kViewDegree;
        view.lightVector = {std::cos(az) * std::sin(pol), std::sin(az) * std::sin(pol), std::cos(pol)};
        return;
    }
    const double a = view.lightTurn * kViewDegree, b = view.lightTilt * kViewDegree;
    const double q = view.lightHorizontal, r = view.lightVertical;
    // q lies along the direction a, while b splits r between the horizontal normal to it and Z.
    // With a 0, q 0, r 1 and b 30 the vector is (0, 0.5, 0.866).
    const std::array<double, 3> l{q * std::cos(a) - r * std::sin(b) * std::sin(a),
                                  q * std::sin(a) + r * std::sin(b) * std::cos(a), r * std::cos(b)};
    const double len = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    // Written as a negated test so that NaN is caught too; nothing has been stored yet, so vector
    // and angles stay in step.
    if (!(len > 0) || !std::isfinite(len)) return;
    view.lightVector = {l[0] / len, l[1] / len, l[2] / len};
    const double lx = view.lightVector[0], ly = view.lightVector[1];
    const double h = std::sqrt(lx * lx + ly * ly);
    // A vertical light has no azimuth, and the division by h below would give NaN.
    if (h == 0) {
        view.lightAzimuth = 0;
        view.lightPolar = 0;
        return;
    }
    // acos covers only 0..180, so the sign of y picks the other half: the direction (0, -1) gives
    // 90, then 270. The clamp guards against a quotient rounded just past 1.
    double az = std::acos(std::clamp(lx / h, -1.0, 1.0)) / kViewDegree;
    if (ly < 0) az = 360 - az;
    view.lightAzimuth = az;
    view.lightPolar = std::asin(std::clamp(h, -1.0, 1.0)) / kViewDegree;
}

void draw_view_zoom_to_fit(ViewState& view, const ViewWork& work, int32_t viewWidth, int32_t viewHeight)
{
    if (view.batchMode) return;
    // At scale 1 the projected box measures its size per unit of scale, so the fit is a plain
    // ratio: a box 300 pixels high in a view of 600 gives 0.9 * 600 / 300 = 1.8. The rotation must
    // be up to date before this.
    view.scale = 1.0;
    if (viewWidth <= 0 || viewHeight <= 0) return;
    double x0, x1, y0, y1, z0, z1;
    if (view.targetAreaOn) {
        const auto& t = view.targetArea;
        // X and Y are absolute and are shifted to the grid origin; Z is projected as absolute and
        // stays.
        x0 = t[0] - work.originX, x1 = t[3] - work.originX;
        y0 = t[1] - work.originY, y1 = t[4] - work.originY;
        z0 = t[2], z1 = t[5];
    } else {
        x0 = 0, x1 = work.xMax - work.originX;
        y0 = 0, y1 = work.yMax - work.originY;
        z0 = work.bottomZ, z1 = work.topZ;
    }
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    // The bits of k pick the corner: k = 5 takes x1, y0, z1.
    for (int k = 0; k < 8; ++k) {
        int16_t sx, sy;
        draw_project_point16(view, k & 1 ? x1 : x0, k & 2 ? y1 : y0, k & 4 ? z1 : z0, sx, sy);
        minX = std::min<int32_t>(minX, sx), maxX = std::max<int32_t>(maxX, sx);
        minY = std::min<int32_t>(minY, sy), maxY = std::max<int32_t>(maxY, sy);
    }
    // At least 1, so a flat box seen edge-on does not divide by zero.
    const double w = std::max(1, maxX - minX), h = std::max(1, maxY - minY);
    const double byHeight = 0.9 * viewHeight / h, byWidth = 0.9 * viewWidth / w;
    view.scale = byHeight <= byWidth ? byHeight : byWidth;
}

void draw_view_centre_on_stock(ViewState& view, const ViewWork& work)
{
    if (view.batchMode) return;
    if (view.targetAreaOn) {
        const auto& t = view.targetArea;
        view.centre = {(t[0] + t[3]) / 2 - work.originX, (t[1] + t[4]) / 2 - work.originY, (t[2] + t[5]) / 2};
    } else {
        view.centre = {work.nx * work.pitch / 2, work.ny * work.pitch / 2, (work.topZ + work.displayBottomZ) / 2};
    }
}

void draw_view_centre_on_cell(ViewState& view, const ViewWork& work, int32_t column, int32_t row)
{
    if (view.batchMode) return;
    double z = view.centre[2];
    if (work.top && work.nx > 0 && work.ny > 0) {
        // Only the height lookup is clamped; the centre below uses the column and row as given,
        // even outside the grid.
        const int32_t c = std::clamp(column, 0, work.nx - 1), r = std::clamp(row, 0, work.ny - 1);
        z = double(work.top[size_t(r) * size_t(work.nx) + size_t(c)]);
    }
    view.centre = {column * work.pitch, row * work.pitch, z};
}

void draw_view_restore_centre(ViewState& view, const std::array<double, 3>& point)
{
    if (view.batchMode) return;
    view.centre = point;
}

std::array<double, 3> draw_point_under_cursor(const ViewState& view, int32_t left, int32_t top, int32_t width,
                                              int32_t height, int32_t x, int32_t y)
{
    const double s = view.scale != 0 ? view.scale : 1.0;
    const double u = double(x - (left + width / 2)) / s;
    const double v = -double(y - (top + height / 2)) / s;
    // A point in the plane through the centre has no depth, so v splits into cosNegB * v
    // horizontally and sinB * v in Z, and the azimuth turn is then undone. At tilt 0 Z does not
    // change.
    const double sinB = -view.sinNegB;
    const double t = view.cosNegB * v;
    const std::array<double, 3>& c = view.centre;
    return {c[0] + view.cosA * u + view.sinA * t, c[1] - view.sinA * u + view.cosA * t, c[2] + sinB * v};
}

void draw_view_init_for_work(ViewState& view, const ViewWork& work)
{
    if (view.batchMode) return;
    draw_view_centre_on_stock(view, work);
    // Reads the centre just set, so the order matters. A height of 20 and a centre of (100, 50)
    // give max(200, 300, 2000, 1000) = 2000.
    view.eyeDistance = std::max({10 * (work.topZ - work.displayBottomZ), 300.0, 20 * view.centre[0], 20 * view.centre[1]});
}

int draw_view_recentre(ViewState& view, const ViewWork& work, int32_t viewWidth, int32_t viewHeight, bool ctrlHeld,
                       const ViewCursorCell& cursorCell, int32_t& panelKeep)
{
    if (view.batchMode) return 0;
    if (!work.held) {
        draw_view_update_rotation(view, 0);
        return 0;
    }
    panelKeep = 1;
    if (ctrlHeld) {
        // The fit projects with the new angles and centre, so both are set before it.
        draw_view_update_rotation(view, 1);
        draw_view_centre_on_stock(view, work);
        draw_view_zoom_to_fit(view, work, viewWidth, viewHeight);
        return 1;
    }
    int32_t column = 0, row = 0;
    // The lookup must come before the rotation is renewed, since it has to find the cell under the
    // old angles. With no callback or no cell, the centre stays and only the angles change.
    const int found = cursorCell ? cursorCell(column, row) : 0;
    draw_view_update_rotation(view, 1);
    if (found) draw_view_centre_on_cell(view, work, column, row);
    return 0;
}
