// Drawing resources: the pens and brushes of the view, made from the colour table at start-up
// and remade where a colour, the colour mode or the tool-top colour changes; and the shared
// drawing context that drawing outside the paint takes and releases.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "core/colours.h"
#include "core/settings.h"
#include "platform/raster.h"

constexpr int kShadeGroups = 11;
constexpr int kShadesPerGroup = 50;
constexpr int kShadeBrushes = kShadeGroups * kShadesPerGroup;
constexpr int kRedShadeBase = 500;  // every facet while the run is in interference
constexpr int kPluginPenModules = 3;
constexpr int kPluginPenColours = 10;

// Brush base + i has shade i of the group's colour: 0 darkest, 49 white.
using ShadeBrushTable = std::array<RasterBrush, kShadeBrushes>;

// One path colour in its three styles: solid for feed moves, dotted for rapid moves,
// dash-dotted for feed moves at the rapid rate.
struct PathPens {
    RasterPen solid, dot, dashDot;
    bool operator==(const PathPens&) const = default;
};

struct DrawResources {
    RasterPen nullPen;
    RasterPen redPen, redDotPen, redDot2Pen, greenPen, greyPen;
    RasterPen workPen;                                     // slot 0
    RasterPen toolTopPen;                                  // slot 14
    RasterPen toolSidePen, holderPen, attachmentPen;       // slots 15, 16, 17
    PathPens topPathPens, controlPathPens, cutPathPens;    // slots 18, 19, 20
    RasterPen constructionPen, plusPen, minusPen;          // slots 21, 22, 23
    // [module][colour]: up to 3 READ plug-in modules, each with the colours it reported (at most 10).
    std::vector<std::vector<PathPens>> pluginPathPens;
    ShadeBrushTable shadeBrushes{};
    RasterBrush backgroundBrush;                           // slot 24
    bool operator==(const DrawResources&) const = default;
};

// Raster pixel of a colour-table value.
constexpr RasterPixel draw_pixel(ColourRef c) { return raster_rgb(colour_red(c), colour_green(c), colour_blue(c)); }

// Shade `shade` (0..49) of a colour: the darker half from 0.4 times each component up, the
// lighter half from the colour itself to white.
ColourRef draw_shade_colour(ColourRef colour, int shade);

// The 50 brushes of the group at `base` (0, 50, ..., 500) from one colour; other bases are ignored.
void draw_make_shade_brushes(DrawResources& res, int base, ColourRef colour);

// The colour-table slot that a shade group is made from: slot 0, 12, pens 1..7 (or for groups
// 100, 150, 200 with colouring by cut direction the up-cut, down-cut and vertical-cut slots 9,
// 10, 8), 11; -1 for the pure red group 500.
int draw_shade_group_slot(int base, int32_t colourByDirection);

// The slot whose colour the tool top takes: 13 when the tool-top colour is specified, else the
// slot of the current tool's pen (1..7; 0 draws in the work colour). A pen outside 0..7 takes
// slot 13.
int draw_tool_top_slot(int32_t toolTopSpecified, int32_t toolPen);

// Makes every pen and brush from the colour table; sets slot 14 first. Colouring and tool-top
// modes come from `define`; `pluginPathColours` holds the path colours each loaded READ
// plug-in module reported (modules beyond 3 and colours beyond 10 are left out).
void draw_create_gdi_objects(DrawResources& res, ColourTable& colours, const DefineSettings& define,
                             int32_t toolPen, const std::vector<std::vector<ColourRef>>& pluginPathColours);

// What a rebuild remade: bit base / 50 for a shade group, and the pens and brush below.
enum DrawRebuilt : uint32_t {
    kRebuiltWorkPen = 1u << 11,
    kRebuiltToolTopPen = 1u << 12,
    kRebuiltToolSidePen = 1u << 13,
    kRebuiltHolderPen = 1u << 14,
    kRebuiltAttachmentPen = 1u << 15,
    kRebuiltTopPathPens = 1u << 16,
    kRebuiltControlPathPens = 1u << 17,
    kRebuiltCutPathPens = 1u << 18,
    kRebuiltConstructionPen = 1u << 19,
    kRebuiltPlusPen = 1u << 20,
    kRebuiltMinusPen = 1u << 21,
    kRebuiltBackgroundBrush = 1u << 22,
};
constexpr uint32_t draw_rebuilt_group(int base) { return 1u << (base / kShadesPerGroup); }

// Applies edited colours: every slot (but the derived slot 14) whose value differs in `edited`
// is copied into `colours`, and exactly the pens and brushes made from a changed slot are made
// again. Shade groups follow the colouring mode in use; the tool-top pen is remade when the
// colour it takes changed. Returns what was remade.
uint32_t draw_apply_colours(DrawResources& res, ColourTable& colours, const ColourTable& edited,
                            const DefineSettings& define, int32_t toolPen);

// After the colouring mode changed: remakes the groups 100, 150 and 200 from the slots of the
// mode. Returns what was remade.
uint32_t draw_apply_colour_mode(DrawResources& res, const ColourTable& colours, int32_t colourByDirection);

// After the tool or the tool-top mode changed: sets slot 14 and remakes the tool-top pen when its
// colour changed. Returns 1 when the pen was remade, 0 when it stayed.
int draw_update_tool_top_pen(DrawResources& res, ColourTable& colours, int32_t toolTopSpecified, int32_t toolPen);

// Takes a window surface as the shared drawing context: background colour slot 24, opaque
// gaps, the null pen, no clip; the NC text cell of the panel is made to end at the client's
// right edge.
void draw_begin(RasterDC& dc, RasterSurface& window, const DrawResources& res, const ColourTable& colours,
                PanelCells& panel);
// Releases the shared drawing context.
void draw_end(RasterDC& dc);
