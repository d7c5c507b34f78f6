// Work surface drawing: the paint of the main view, the shaded surface of the displayed mesh in
// painter's order (back to front) with its two front side walls, the wire frame, the uncut
// block as three faces, and the shade of a facet from its normal, the light and the view.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "core/settings.h"
#include "platform/raster.h"
#include "view/draw_resources.h"
#include "view/draw_state.h"
#include "view/screen_grid.h"
#include "view/view_state.h"
#include "work/work_grid.h"

// The run's cut state while the tool interferes with the work: every facet is drawn red.
constexpr int32_t kCutStateInterference = 4;

// Brush group bases of the shade brushes.
constexpr int32_t kGroupWork = 0, kGroupDiscoloured = 50, kGroupPainted = 450, kGroupInterference = 500;

// Batches of one brush are drawn once they hold this many points.
constexpr size_t kBatchPoints = 300;

// What the shading of facets needs, taken once per redraw.
struct FacetShading {
    float sinA = 0, cosA = 1, sinNegB = 0, cosNegB = 1;
    std::array<float, 3> light{0, 0, 1};  // towards the light
    std::array<float, 3> view{0, 0, 1};   // towards the eye
    float pitch = 1;
    int32_t flatShade = 0;                // shade of the normal (0, 0, 1)
    int32_t interference = 0;             // the run's cut state is interference
    int32_t byDirection = 0;              // colour groups from the cut direction, not the pen
    int32_t discolour = 0;
    float lower = 0, upper = 0;           // the discolouring height range
};

FacetShading draw_facet_shading(const ViewState& view, const DefineSettings& define, double pitch, int32_t cutState);

// Shade 0..49 of a facet of unit normal n: 0..24 from its slope, raised towards white where it
// reflects the light towards the eye.
int draw_shade_index(const FacetShading& shading, const std::array<float, 3>& n);

// Colour group of a cell's attribute byte: the pen (bits 1-3), or with colouring by direction
// the cut direction (bits 4-5).
int draw_colour_group(uint8_t attribute, int32_t byDirection);

// Colour group of a triangle from its corners' groups: the one all three share; else a non-zero
// one two share; else the only non-zero one; else 0.
int draw_triangle_group(int a, int b, int c);

// Brush index and facing value of the two triangles T1 = (p00, p10, p01) and T2 = (p11, p01,
// p10) of the facet over columns ix..ix1 (dx cells) and rows iy..iy1 (dy cells). The facing
// value is the view vector's component along the triangle's normal; a triangle that faces away
// gets its brush as well, since the surface drawing decides by the screen.
void draw_quad_shades(const FacetShading& shading, const WorkGrid& grid, int32_t ix, int32_t ix1, int32_t dx,
                      int32_t iy, int32_t iy1, int32_t dy, std::array<int32_t, 2>& brush, float& facing1,
                      float& facing2);

// Draws the facets and walls of the work into one context, gathering polygons of one brush into
// batches: a batch is drawn when the next polygon's brush differs, when it holds kBatchPoints
// points, and at flush. Batching changes no pixel: each polygon is filled on its own.
struct FacetPainter {
    RasterDC& dc;
    const DrawResources& resources;
    const FacetShading& shading;
    const WorkGrid& grid;
    int32_t octant = 0;                  // azimuth octant: which triangle of a facet goes first
    std::vector<RasterPoint>& points;    // scratch of one batch
    std::vector<int32_t>& counts;
    int32_t brush = -1;

    void add(int32_t b, std::initializer_list<RasterPoint> polygon);
    void flush();
};

// Draws the facet over grid columns ix..ix1 (dx cells) and rows iy..iy1 (dy cells) whose corners
// lie at the screen points p00, p10, p01, p11. A facet whose corners share one screen column or
// one screen row is left out. A triangle is drawn when it turns towards the viewer on the
// screen; both triangles with one brush go as one quadrilateral, otherwise each with its own
// brush, the farther one first. The surface drawing and the partial redraw both draw every
// facet through this, so that they give the same pixels.
void draw_work_region(FacetPainter& painter, int32_t ix, int32_t ix1, int32_t dx, int32_t iy, int32_t iy1, int32_t dy,
                      RasterPoint p00, RasterPoint p10, RasterPoint p01, RasterPoint p11);

// The two side walls nearest the viewer from the screen grid's outlines, each when its edge of
// the grid is in the visible box; flushes the painter.
void draw_work_walls(FacetPainter& painter, const ScreenGrid& screen);

// For azimuths nearer the X axis the facet columns form the outer loop of the walk.
bool draw_walk_columns_outer(int32_t octant);

// The state blocks a drawing of the work reads and writes.
struct DrawContext {
    DrawState& draw;
    ScreenGrid& screen;
    const WorkGrid& grid;
    const ViewState& view;
    const DefineSettings& define;
    const DrawResources& resources;
    int32_t cutState = 0;    // the run's cut state
    int32_t runDrawing = 0;  // a run is in progress and not paused: every paint redraws
};

// Whether the grid, its layers and the screen grid agree well enough to be drawn.
bool draw_work_drawable(const DrawContext& ctx);

// The shaded surface and its front side walls into the back buffer; with MESH MODE the wire
// frame. A grid less than two points wide or deep draws nothing but the background.
void draw_work_surface(DrawContext& ctx);

// The wire frame of the displayed mesh, the bottom outline and the visible corner edges.
void draw_work_wireframe(DrawContext& ctx);

// The uncut block as its top face and two front faces (or the wire frame).
void draw_work_block(DrawContext& ctx);

// What the paint draws through other parts of the view; each may be left empty.
struct PaintServices {
    std::function<void(RasterDC& window)> drawInfoPanel;
    // Draws the difference overlay into the back buffer: 1 both signs, 2 only above the basic
    // model, 3 only below. Returns its status.
    std::function<int32_t(RasterDC& backBuffer, int32_t mode)> drawDifferenceOverlay;
    std::function<void(RasterDC& window)> drawTool;
    std::function<void(RasterDC& window)> drawAxisTriad;
    std::function<void()> playFirstPaintSound;
    int32_t differenceDisplay = 0;  // the keys' difference display state, 0 none
    int32_t differenceStatus = 0;   // the last overlay's status, for the keys
};

// The paint of the main window: the panel when asked, a full redraw of the work into the back
// buffer when a run draws or redraw_all is set (else the back buffer as it is), copied into the
// view rectangle of `window`; then the tool and the axis triad. Nothing is drawn in batch mode.
void draw_paint_view(DrawContext& ctx, RasterSurface& window, PaintServices& services);
