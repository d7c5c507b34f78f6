// View state and projection: the camera that orbits the work (azimuth about Z, tilt of the line
// of sight from the vertical, scale, centre, optional perspective), the light direction, and the
// projection of model points to window pixels.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "core/settings.h"

struct ViewState {
    double scale = 1.0;                            // S, pixels per millimetre
    std::array<double, 3> centre{100, 100, 100};   // imaged at the screen origin; x, y from the grid origin
    std::array<double, 2> screenOrigin{50, 50};    // client position of the centre's image, pixels
    float azimuthSetting = 315, tiltSetting = 45;  // degrees, changed by keys and mouse
    float startAzimuth = 315, startTilt = 45;      // the settings' values at start-up
    double azimuth = 0, tilt = 0;                  // A and B, taken by draw_view_update_rotation
    double cosA = 1, sinA = 0, cosNegB = 1, sinNegB = 0;
    std::array<double, 3> viewVector{0, 0, 1};     // unit vector from the work towards the eye
    std::array<double, 3> lightVector{0, 0, 1};    // unit vector towards the light
    double lightAzimuth = 0, lightPolar = 0;       // degrees, in step with lightVector
    // Inputs of the light drag: turn angle a and tilt angle b (degrees), horizontal length q and
    // vertical length r.
    double lightTurn = 0, lightTilt = 0, lightHorizontal = 0, lightVertical = 0;
    int32_t perspective = 1;
    double eyeDistance = 300;                      // E, millimetres from the centre; set per work
    int32_t azimuthOctant = 0;                     // 0..11, see draw_view_octant
    int32_t targetAreaOn = 0;
    std::array<double, 6> targetArea{};            // x1, y1, z1, x2, y2, z2, absolute work coordinates
    int32_t batchMode = 0;                         // copy of the command line's flag: view changes are ignored

    bool operator==(const ViewState&) const = default;
};

// What the view needs to know of the work grid.
struct ViewWork {
    int32_t held = 0;                  // a work is held
    int32_t nx = 0, ny = 0;            // grid columns and rows
    double pitch = 0;                  // distance between grid points, mm
    double originX = 0, originY = 0;   // machine position of grid point (0, 0)
    double xMax = 0, yMax = 0;         // the work's X and Y maxima, absolute
    double bottomZ = 0, topZ = 0;      // the work's bottom and top Z
    double displayBottomZ = 0;
    const float* top = nullptr;        // nx * ny heights, row-major; may be null
};

// Degrees to radians as the view computes them.
constexpr double kViewDegree = 0.0174532925199433;
// A point at or behind the eye is projected as if it lay this fraction of the eye distance in
// front of it: far out on its own side of the picture, never mirrored through the centre.
constexpr double kViewNearestDepth = 1e-6;

// Projection of a model point (x, y from the grid origin, z absolute) to window pixels before
// truncation. The exact axis views (tilt 0 or 90, azimuth 0, 90, 180 or 270) are parallel;
// otherwise, with perspective on and a positive eye distance, a point at depth w towards the eye
// is enlarged by E / (E - w).
inline void draw_project_point(const ViewState& v, double x, double y, double z, double& sx, double& sy)
{
    const double dx = x - v.centre[0], dy = y - v.centre[1], dz = z - v.centre[2];
    const double u = dx * v.cosA - dy * v.sinA;
    const double f = dx * v.sinA + dy * v.cosA;
    const double s = v.scale, ox = v.screenOrigin[0], oy = v.screenOrigin[1];
    if (v.tilt == 0) {
        sx = u * s + ox;
        sy = -f * s + oy;
        return;
    }
    if (v.tilt == 90) {
        sx = u * s + ox;
        sy = -dz * s + oy;
        return;
    }
    const double vv = f * v.cosNegB - v.sinNegB * dz;
    const double a = v.azimuth;
    if (!v.perspective || !(v.eyeDistance > 0) || a == 0 || a == 90 || a == 180 || a == 270) {
        sx = u * s + ox;
        sy = -vv * s + oy;
        return;
    }
    const double w = f * v.sinNegB + dz * v.cosNegB;
    const double e = v.eyeDistance, nearest = e * kViewNearestDepth;
    double depth = e - w;
    if (!(depth > nearest)) depth = nearest;
    const double k = s * e / depth;
    sx = u * k + ox;
    sy = -vv * k + oy;
}

// Truncation toward zero into the 16-bit range; beyond it the nearest end; NaN gives 0.
inline int16_t draw_saturate16(double v)
{
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    if (!(v == v)) return 0;
    return int16_t(v);
}

inline int32_t draw_saturate32(double v)
{
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    if (!(v == v)) return 0;
    return int32_t(v);
}

// Screen position of a model point, saturated to 16 bits.
inline void draw_project_point16(const ViewState& v, double x, double y, double z, int16_t& sx, int16_t& sy)
{
    double fx, fy;
    draw_project_point(v, x, y, z, fx, fy);
    sx = draw_saturate16(fx);
    sy = draw_saturate16(fy);
}

// The same with 32-bit results.
inline void draw_project_point32(const ViewState& v, double x, double y, double z, int32_t& sx, int32_t& sy)
{
    double fx, fy;
    draw_project_point(v, x, y, z, fx, fy);
    sx = draw_saturate32(fx);
    sy = draw_saturate32(fy);
}

// Class of an azimuth: 0 at exactly 0, 1 below 45, 2 to 45..90, 3 at exactly 90, 4 between 90
// and 135, 5 to 135..180, 6 at 180, 7 between 180 and 225, 8 to 225..270, 9 at 270, 10 between
// 270 and 315, 11 from 315 on.
int draw_view_octant(double azimuth);

// Fills the view from the settings: angles and their start copies, perspective, light, target
// area; and the batch flag.
void draw_view_init(ViewState& view, const DefineSettings& define, int32_t batchMode);

// Takes the working angles from the settings, their trigonometry and the view vector; with a
// work held also the azimuth octant (the caller then renews the screen grid's walk order).
void draw_view_update_rotation(ViewState& view, int32_t workHeld);

// Recomputes the light vector: mode 1 from the light azimuth and polar angle; any other mode
// from the light-drag inputs, then the light angles from the vector. Drag inputs of zero length
// leave the light as it was.
void draw_view_set_light(ViewState& view, int32_t mode);

// Scale so that the work box (or the target area) fills 90 % of a view of width x height
// pixels; the centre does not move. A view without area leaves the scale at 1. The caller then
// recomputes the mesh step.
void draw_view_zoom_to_fit(ViewState& view, const ViewWork& work, int32_t viewWidth, int32_t viewHeight);

// Centre on the middle of the target area, or of the work box.
void draw_view_centre_on_stock(ViewState& view, const ViewWork& work);

// Centre on the surface point of a grid cell; the indices are clamped into the grid for the
// height, which stays as it was when the grid has no heights.
void draw_view_centre_on_cell(ViewState& view, const ViewWork& work, int32_t column, int32_t row);

// Centre on a model point (the one the last cursor lookup found).
void draw_view_restore_centre(ViewState& view, const std::array<double, 3>& point);

// The model point under the client point (x, y) on the plane through the view centre that faces
// the eye: the inverse of the parallel projection, taken about the middle of the view rectangle
// (left, top, width, height; half sizes in whole pixels).
std::array<double, 3> draw_point_under_cursor(const ViewState& view, int32_t left, int32_t top, int32_t width,
                                              int32_t height, int32_t x, int32_t y);

// After the work is set up: centre on the stock and set the eye distance from the work's size,
// max(10 x height, 300, 20 x centre x, 20 x centre y).
void draw_view_init_for_work(ViewState& view, const ViewWork& work);

// The cell under the cursor with the view as it is: 1 and the cell, or 0 when there is none.
using ViewCursorCell = std::function<int(int32_t& column, int32_t& row)>;

// Applies new view angles. Without a work only the rotation. With one: `panelKeep` is set (the
// next paint leaves the information panel as it is); with Ctrl held the view is centred on the
// stock and fitted, else the cell under the cursor stays in the middle at the same scale.
// Returns 1 when it fitted the view (the caller recomputes the mesh step), else 0.
int draw_view_recentre(ViewState& view, const ViewWork& work, int32_t viewWidth, int32_t viewHeight, bool ctrlHeld,
                       const ViewCursorCell& cursorCell, int32_t& panelKeep);
