// Picking in the view: the grid cell under a screen point, found from the screen positions of
// the displayed grid points without any ray intersection (the facet nearest the eye whose screen
// box holds the point, and its corner nearest the point); the radii of curvature that measuring
// picks compute; and the NC line that cut a cell, read from the program file.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/raster.h"
#include "view/screen_grid.h"
#include "work/work_grid.h"

// The picked-line value of a pick that found no cell under the cursor.
constexpr int32_t kNoPickedCell = -99999999;
// A radius this large or larger is shown as a plane (R(X), R(Y)) or a line (R(3PT)).
constexpr double kRadiusPlane = 10000.0;
constexpr double kRadiusLine = 100000.0;

// A picked or stroked point relative to the work origin.
struct TracePoint {
    float x = 0, y = 0, z = 0;
};
constexpr int32_t kTracePointCount = 10000;

// The values of the cursor lookups and the picks.
struct PickState {
    RasterPoint last_mouse{};      // client point of the last lookup; the mouse handling writes it too
    RasterPoint previous_mouse{};
    std::array<double, 3> restore_point{};  // the model point under the cursor at the last lookup
    int32_t picked_column = -1;    // the last picked cell; column -1 none
    int32_t picked_row = 0;
    int32_t skip_cursor_pick = 0;  // the next lookup finds no cell (set by the command-menu window)
    std::array<double, 3> picked_point{};   // work coordinates of the last picked point
    int32_t last_stroke_column = -1, last_stroke_row = -1;
    int32_t picked_line = 0;       // the line number the picked cell holds; kNoPickedCell none
    // Delta X, Y, Z, distance, R(X), R(Y), R(3PT) of the measuring picks.
    std::array<double, 7> measure{};
    int32_t measure_drag = 0;      // the left button is held in the measuring mode
    int32_t watch_variant = 0;     // 1 or 2 while the left button is held in mode 8 or 9
};

// The grid cell under the client point (x, y): 1 and the cell, or 0 (column -1, row 0) when the
// point is not strictly inside `view` or lies over no displayed facet. The facets of the visible
// walk range are tried from the front of the work to its back, rows outer; of the first facet
// whose screen box holds the point, the corner nearest it (|dx| + |dy|, ties in the order p00,
// p10, p01, p11) is the cell.
int draw_screen_to_cell(const ScreenGrid& screen, const WorkGrid& grid, const RasterRect& view, int32_t x, int32_t y,
                        int32_t& column, int32_t& row);

// The radius of curvature of the circle through (-p, a), (0, 0), (p, b), rounded to 0.1 and
// negative for a crest; kRadiusPlane when a + b is 0.
double view_radius_of_heights(float a, float b, double pitch);

// R(X) and R(Y) at a grid cell: the neighbours along each axis of the cell taken one in from the
// edge. An axis with fewer than 3 points has no neighbours on both sides and reads kRadiusPlane.
std::array<double, 2> view_cell_radii(const WorkGrid& grid, int32_t column, int32_t row);

// The radius of the circle through three points; kRadiusLine when they lie on a line (or two of
// them coincide).
double view_three_point_radius(const std::array<double, 3>& p1, const std::array<double, 3>& p2,
                               const std::array<double, 3>& p3);

enum NcLineLookup : int32_t {
    kNcLineFound = 1,
    kNcLineNoFile = 0,   // the program file does not open
    kNcLineMissing = -1, // it has fewer lines
};

// Reads line `line` (1 = the first) of the NC program through a handle of its own, counting
// whole lines as the run's reader does. `text` is the line without a final "\n" or "\r\n";
// `offset` the bytes of the lines before it. Returns an NcLineLookup.
int32_t view_read_nc_line(const std::string& path, int32_t line, std::string& text, int64_t& offset);
