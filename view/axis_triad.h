// Axis triad and markers: two overlays drawn over the work and the tool picture. The triad is a
// fixed-size X/Y/Z indicator in the lower left corner of the view that turns with the view; the
// marker shows, in the model itself, the axes of the machine zero, the axes of the work origin in
// use and a small cross at the control point. Nothing of it runs in batch mode.
#pragma once
#include <array>
#include <cstdint>

#include "platform/raster.h"
#include "view/draw_resources.h"
#include "view/view_state.h"

// The triad as last drawn: the anchor O and the three axis ends, and the letter strokes of the
// axes whose end lies at least a pixel from O (an axis seen end on has no letter).
struct AxisTriad {
    RasterPoint origin, xEnd, yEnd, zEnd;
    bool xLetter = false, yLetter = false, zLetter = false;
    std::array<RasterPoint, 2> x1{}, x2{};   // X: two 2-point strokes
    std::array<RasterPoint, 3> y1{};         // Y: a 3-point stroke
    std::array<RasterPoint, 2> y2{};         //    and a 2-point one
    std::array<RasterPoint, 4> z{};          // Z: one 4-point stroke
};

// The marker's screen points, 16-bit as the view projects them.
enum AxisMarkerPoint : int32_t { kMarkM0, kMarkMX, kMarkMY, kMarkMZ, kMarkW0, kMarkWX, kMarkWY, kMarkWZ, kMarkCross };
struct AxisMarkerPoints {
    std::array<int16_t, 9> x{}, y{};
};

struct AxisOverlayState {
    AxisTriad triad;
    AxisMarkerPoints marker;  // W0 is the origin mark that the right button hit-tests
};

// What the overlays read.
struct AxisOverlayContext {
    const ViewState& view;
    const DrawResources& resources;
    RasterRect viewRect;               // the view area: both are clipped to it
    RasterPoint anchor;                // 40 pixels right of the panel column and above the bottom
    int32_t workHeld = 0;              // the work's shape state is not 0
    int32_t basicAxis = 1;             // BASIC AXIS
    double gridOriginX = 0, gridOriginY = 0;
    std::array<double, 3> origin{};    // the work coordinate origin in use
    std::array<double, 3> controlPoint{};
    int32_t batchMode = 0;
};

// Draws the triad into `dc`, then the marker (draw_axis_marker). Nothing in batch mode, where the
// points keep their values. The pen and the clip of `dc` are as before.
void draw_axis_triad(AxisOverlayState& state, const AxisOverlayContext& ctx, RasterDC& dc);
// Recomputes the marker points and, with a work held and BASIC AXIS on, draws the marker.
void draw_axis_marker(AxisOverlayState& state, const AxisOverlayContext& ctx, RasterDC& dc);
// The triad's points without drawing.
AxisTriad draw_axis_triad_points(const ViewState& view, RasterPoint anchor);
