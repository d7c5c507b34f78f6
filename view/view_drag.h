// Turning, zooming and panning the view with the mouse: one drag step of the view (turn, zoom,
// pan) or of the light, a wheel zoom, and the two marks drawn while the mouse moves the view
// (the work's bounding box and the light line). A step changes only the camera, its flags and
// the drag record; the caller decides what to redraw.
#pragma once
#include <array>
#include <cstdint>

#include "platform/raster.h"
#include "view/draw_resources.h"
#include "view/view_state.h"
#include "work/work_grid.h"

// What the drag steps keep between steps beside the camera and the last mouse point.
struct ViewDragState {
    uint32_t lastStepTick = 0;   // clock of the last turning step; 0 after a zoom or pan step
    int32_t lastTurnStep = 0;    // signed 2.5-degree steps of the latest turning step; 0 after a
                                 // zoom or pan step, so that the animation does not continue it
    int32_t lastTurnAxis = 1;    // 1 azimuth (or light azimuth), 2 tilt (or light tilt)
};

// What one step did.
enum ViewDragResult : int32_t {
    kDragNone = 0,     // nothing changed and the last mouse point stays (dead zone, no whole step)
    kDragMoved = 1,    // nothing changed, but the last mouse point moved on (a tilt at its limit)
    kDragTurned = 2,   // the angles changed: the rotation is to be recomputed
    kDragZoomed = 3,   // the scale changed: the mesh step is to be recomputed
    kDragPanned = 4,   // the centre moved
    kDragLit = 5,      // the light turned (its vector is recomputed already)
};

// The cursor modes of a view drag.
enum ViewDragMode : int32_t { kDragModeTurn = 11, kDragModeZoom = 12, kDragModePan = 13 };

// The change flags of the view (DrawState::view_changed).
constexpr size_t kViewTurned = 0, kViewZoomedOut = 1, kViewPartialReprojection = 2;

// Mouse travel within this many pixels (|dx| + |dy|) is no step: small moves add up.
constexpr int32_t kDragDeadZone = 2;
constexpr double kDragStepDegrees = 2.5;
constexpr double kZoomFactor = 1.1;
// The scale stays within these bounds (pixels per millimetre), so that no number of zooms makes
// it infinite or zero and the picture can always be zoomed back.
constexpr double kViewScaleMin = 1e-6, kViewScaleMax = 1e6;

// The scale brought within kViewScaleMin..kViewScaleMax; NaN gives the minimum.
double view_limit_scale(double scale);

// One step of a view drag in `mode` (Turn, Zoom, anything else pans) with the mouse at `at`
// and the last mouse point `last` (client pixels, moved on by a step that takes the travel), the
// view rectangle `viewRect` (client pixels) and the clock `now`. Turning steps change the
// angle settings (azimuthSetting, tiltSetting) and set the turned flag; the caller recomputes
// the rotation. A zoom step scales and sets the zoomed-out or the partial-reprojection flag.
// A pan step moves the centre so that the picture follows the mouse.
int view_drag_update(ViewState& view, std::array<int32_t, 3>& changed, ViewDragState& drag, RasterPoint& last,
                     int32_t mode, RasterPoint at, const RasterRect& viewRect, uint32_t now);

// One step of a light drag: a horizontal move turns the light azimuth, a vertical one tilts the
// light in the plane across the line of sight. The light vector is recomputed.
int view_drag_light(ViewState& view, ViewDragState& drag, RasterPoint& last, RasterPoint at, const RasterRect& viewRect,
                    uint32_t now);

// Zoom by `n` wheel notches: in by 1.1^n for n > 0 (partial-reprojection flag), out by 1.1^-n
// otherwise (zoomed-out flag). The caller recomputes the mesh step.
void view_wheel_zoom(ViewState& view, std::array<int32_t, 3>& changed, int16_t n);

// The work's bounding box as a wireframe with the red dotted 2-pixel pen: the bottom and the
// top rectangle, then the four vertical edges. The caller sets the clip.
void view_draw_drag_marks(RasterDC& dc, const ViewState& view, const WorkGrid& grid, const DrawResources& res);

// The light direction from the view centre: from c + L d / 3 to c + L d with d = half the view
// height in millimetres, with the red dotted pen 2 pixels wide when `thick`, else 1.
void view_draw_light_line(RasterDC& dc, const ViewState& view, int32_t viewHeight, const DrawResources& res,
                          bool thick);
