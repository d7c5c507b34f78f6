// The tool window's drawing: the display name of a tool (which the caption and the
// required-values file show), the dimension list, the scaled side view of a tool with its holder,
// and the window's contents: the picture area with the current tool and the magazine of eleven
// cells around the displayed tool.
//
// Everything is first built as a display list of plain drawing steps (fills, lines, polygons,
// pixels, circles and status cells or texts), which tests read as data; a painter then turns the
// list into pixels: the raster steps with the raster surface, the cells and texts with a status
// painter (the toolkit's text on the same memory). Drawing never selects a tool into the
// current tool: the cells' tools are selected into copies.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/colours.h"
#include "core/current_tool.h"
#include "core/tooltable.h"
#include "platform/raster.h"
#include "platform/status_cell.h"

// The display name of a magazine slot in the interface language: "No Tool" for an unused slot,
// else the tool's own name from the tool table as it stands, else the name of its kind.
std::string draw_tool_kind_name(const ToolSlot& slot);

// ---- the display list ----

struct ToolDrawStep {
    enum class Kind : int32_t {
        Fill,      // `rect` with `brush`
        Polyline,  // `points` with `pen`; the last point is left out
        Polygon,   // `points` filled with `brush` and outlined with `pen`
        Pixel,     // `points[0]` in `colour`
        Circle,    // `points[0]` the centre, `radius`, with `pen`
        Cell,      // `cell` through the status painter
    } kind = Kind::Fill;
    RasterRect rect;
    RasterRect clip;        // with `clipped`, the step stays inside it
    bool clipped = false;
    RasterPen pen;
    RasterBrush brush;
    RasterPixel colour = 0;
    int32_t radius = 0;
    std::vector<RasterPoint> points;
    StatusCell cell;
};
using ToolDrawList = std::vector<ToolDrawStep>;

// Paints the list in order on `surface`: raster steps directly, cells through `painter` (none:
// cells are left out).
void draw_tool_list_paint(const ToolDrawList& list, RasterSurface& surface, StatusPainter* painter);

// ---- what the window shows ----

// The stock colours of the window.
constexpr RasterPixel kToolBlack = raster_rgb(0, 0, 0);
constexpr RasterPixel kToolGrey = raster_rgb(128, 128, 128);   // the grey stock brush
constexpr RasterPixel kToolWhite = raster_rgb(255, 255, 255);  // the white stock pen
constexpr uint32_t kToolYellow = status_rgb(255, 255, 0), kToolMagenta = status_rgb(255, 0, 255);
constexpr uint32_t kToolCyan = status_rgb(0, 255, 255), kToolRed = status_rgb(255, 0, 0);

// The window's layout from its client width and height: the picture area, the eleven magazine
// cells (0 to 4 the upper row from right to left, 5 the select cell, 6 to 10 the lower row from
// left to right), the two repeat buttons and the three command buttons.
struct ToolWindowLayout {
    int32_t width = 0, height = 0;
    RasterRect picture;
    std::array<RasterRect, 11> cells{};
    RasterRect forward, back;             // ">>" and "<<"
    RasterRect first, editor, change;     // "1-st" (1016), "Editor" (1015), "Change" (1017)
};
ToolWindowLayout draw_tool_window_layout(int32_t width, int32_t height);

// The client size of the tool window.
constexpr int32_t kToolWindowWidth = 660, kToolWindowHeight = 150;

// The engagement record of the last run: the tool it belongs to and two contact points, each a
// horizontal offset from the axis and a height above the tip.
struct ToolEngagement {
    int32_t tool = -1;
    std::array<std::array<double, 2>, 2> points{};
};

// The texts of the list and the caption.
struct ToolInfoTexts {
    std::array<std::string, 19> labels;  // the 19 four-character labels of the interface language
    bool english = false;
    bool pluginTool = false;             // the current tool is the plug-in tool in slot 0
    std::string toolTablePath;
    double movePitch = 0;
    bool commentToolModule = false;      // the NC-comment tool module is loaded
};

// The labels of the T-slot cutter's four rows (disc height, corner, disc corner, neck diameter).
std::array<std::string, 4> draw_tslot_labels(bool english);

// Row rectangle: moved down 15 pixels, then label + "=%6.2f" as a sunken pane.
void draw_tool_info_line(ToolDrawList& list, const std::string& label, RasterRect& row, double value);

// The dimension list right of the picture rectangle `picture`; returns the caption.
std::string draw_tool_info(ToolDrawList& list, const RasterRect& picture, int32_t number, const ToolSlot& slot,
                           const ToolLengthDef& length, const ArborDef& holder, const ToolInfoTexts& texts);

// One tool's side view into `box`: `tool` holds the tool's derived profile (selected without the
// clearance), `mode` the picture mode (0 whole tool, 1 tool only, 2 tip), `pen` its pen colour.
struct ToolShapeInputs {
    const ToolSlot& slot;
    const CurrentTool& tool;
    int32_t number = 0;
    int32_t mode = 0;
    float shift = 0;                     // the SHIFT value
    ColourRef pen = 0;
    bool pluginTool = false;
    ToolEngagement engagement;
    int32_t textHeight = 13;             // the window font's height in pixels
};
void draw_tool_shape(ToolDrawList& list, const RasterRect& box, const ToolShapeInputs& in);

// The oval profile's points, integer offsets from the tip's pixel: (a sin t, b (1 - cos t)) x
// scale rounded, t from 0 to asin(bottomRadius / a) when a > diameter / 2, else to 90 degrees, in
// 10 steps; a point equal to the one before is left out.
std::vector<RasterPoint> draw_tool_profile_arc(double diameter, double a, double b, double bottomRadius, double scale);

// What the window's contents read.
struct ToolMagazineInputs {
    const ToolTableState& table;
    const ToolWindowLayout& layout;
    const ColourTable& colours;          // the pen colours
    ToolInfoTexts texts;
    int32_t currentTool = 0;             // the tool in the spindle
    int32_t displayedTool = 1;
    int32_t magazineSize = 11;
    int32_t pictureMode = 0;
    ToolEngagement engagement;
    // Selects slot n into `copy` for drawing (no display refresh, no clearance); false when the
    // slot is not defined.
    std::function<bool(CurrentTool& copy, int32_t n)> select;
    int32_t textHeight = 13;             // the window font's height in pixels
};

// The number shown in cell i (0 to 10) around the displayed tool, wrapped into 1..magazine size.
int32_t draw_tool_cell_number(int32_t displayed, int32_t cell, int32_t magazineSize);

// The window's contents: mode 1 and 3 the picture area and the cells, mode 2 only the cells.
// Returns the caption (empty in mode 2, which leaves it).
std::string draw_tool_magazine(ToolDrawList& list, int32_t mode, const ToolMagazineInputs& in);

// The face of the window and its five buttons, raised or sunken (`pressed`: 0 none, 1 ">>",
// -1 "<<"), with the command buttons' texts in the interface language.
void draw_tool_window_face(ToolDrawList& list, const ToolWindowLayout& layout, int32_t pressed, bool english,
                           bool faceToo);
