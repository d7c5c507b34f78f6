// Drawing resources: pens, shade brushes and the shared drawing context.
#include "view/draw_resources.h"

#include <cmath>

namespace {

// Turns colour-table values into the pens and brushes of DrawResources and remakes just the ones
// whose colour changed. Full creation and partial updates share the same helpers, so
// draw_shade_group_slot and draw_tool_top_slot alone decide which slot feeds a shade group or the
// tool top. The current-tool slot is derived: it is copied from another slot and skipped when
// edited colours are applied. draw_begin and draw_end bracket drawing on a window surface.
constexpr RasterPixel kRed = raster_rgb(255, 0, 0);

RasterPen pen(PenStyle style, int32_t width, RasterPixel colour) { return RasterPen{style, width, colour}; }
RasterPen solid_pen(ColourRef c) { return pen(PenStyle::Solid, 1, draw_pixel(c)); }

PathPens path_pens(ColourRef c)
{
    const RasterPixel p = draw_pixel(c);
    return PathPens{pen(PenStyle::Solid, 1, p), pen(PenStyle::Dot, 1, p), pen(PenStyle::DashDot, 1, p)};
}

// Below shade 25 the component climbs from 0.4 of its value, from 25 on it climbs to 255. With c =
// 200, shade 0 gives 80, shade 24 gives 195.2 cut to 195, shade 25 gives 200 and shade 49 gives
// 255.
int shade_component(int c, int shade)
{
    double v;
    if (shade < 25)
        v = c * 0.4 + c * (shade * 0.02 * 1.2);
    else
        v = c + (255 - c) * (shade - 25) * (1.0 / 24);
    return int(std::trunc(v));
}

} // namespace

ColourRef draw_shade_colour(ColourRef colour, int shade)
{
    // The clamp keeps components in range: at shade 50 the upper ramp would already pass 255. A
    // shade of 60 is taken as 49.
    if (shade < 0) shade = 0;
    if (shade >= kShadesPerGroup) shade = kShadesPerGroup - 1;
    return colour_rgb(shade_component(colour_red(colour), shade), shade_component(colour_green(colour), shade),
                      shade_component(colour_blue(colour), shade));
}

void draw_make_shade_brushes(DrawResources& res, int base, ColourRef colour)
{
    // Accepts the start of a group only, so base + i stays inside the 550 brushes; -1, 120 and 550
    // leave the table unchanged.
    if (base < 0 || base % kShadesPerGroup != 0 || base >= kShadeBrushes) return;
    for (int i = 0; i < kShadesPerGroup; ++i)
        res.shadeBrushes[size_t(base + i)] = RasterBrush{false, draw_pixel(draw_shade_colour(colour, i))};
}

// Group 100, for example, comes from slot 9 when colouring by direction and from slot 1 otherwise.
// Callers must test for -1 before using the result as an index.
int draw_shade_group_slot(int base, int32_t colourByDirection)
{
    switch (base) {
    case 0: return 0;
    case 50: return 12;
    case 100: return colourByDirection ? 9 : 1;
    case 150: return colourByDirection ? 10 : 2;
    case 200: return colourByDirection ? 8 : 3;
    case 250: return 4;
    case 300: return 5;
    case 350: return 6;
    case 400: return 7;
    case 450: return 11;
    default: return -1;
    }
}

int draw_tool_top_slot(int32_t toolTopSpecified, int32_t toolPen)
{
    // The pen number doubles as the slot number, so this test also keeps a pen such as -1 or 8
    // from being used as an index.
    if (toolTopSpecified || toolPen < 0 || toolPen > 7) return 13;
    return toolPen;
}

void draw_create_gdi_objects(DrawResources& res, ColourTable& colours, const DefineSettings& define,
                             int32_t toolPen, const std::vector<std::vector<ColourRef>>& pluginPathColours)
{
    const auto& c = colours.colours;
    res.nullPen = RasterPen{};
    res.redPen = pen(PenStyle::Solid, 1, kRed);
    res.redDotPen = pen(PenStyle::Dot, 1, kRed);
    res.redDot2Pen = pen(PenStyle::Dot, 2, kRed);
    res.greenPen = pen(PenStyle::Solid, 1, raster_rgb(0, 255, 0));
    res.greyPen = pen(PenStyle::Solid, 1, raster_rgb(191, 191, 191));
    res.workPen = solid_pen(c[0]);

    // c refers to this same table, so the write must come before the tool-top pen reads the slot
    // on the next line.
    colours.colours[kCurrentToolColourSlot] = c[size_t(draw_tool_top_slot(define.tool_top_specified, toolPen))];
    res.toolTopPen = solid_pen(c[kCurrentToolColourSlot]);
    res.toolSidePen = solid_pen(c[15]);
    res.holderPen = solid_pen(c[16]);
    res.attachmentPen = solid_pen(c[17]);
    res.topPathPens = path_pens(c[18]);
    res.controlPathPens = path_pens(c[19]);
    res.cutPathPens = path_pens(c[20]);
    res.constructionPen = solid_pen(c[21]);
    res.plusPen = solid_pen(c[22]);
    res.minusPen = solid_pen(c[23]);

    // Cleared first so that a second call does not append to the old modules. A module without
    // colours still gets an empty entry, which keeps the index equal to the module number.
    res.pluginPathPens.clear();
    for (size_t m = 0; m < pluginPathColours.size() && m < size_t(kPluginPenModules); ++m) {
        std::vector<PathPens> pens;
        for (size_t k = 0; k < pluginPathColours[m].size() && k < size_t(kPluginPenColours); ++k)
            pens.push_back(path_pens(pluginPathColours[m][k]));
        res.pluginPathPens.push_back(std::move(pens));
    }

    // Stops short of the red group, which has no slot and is filled from pure red after the loop.
    for (int base = 0; base < kRedShadeBase; base += kShadesPerGroup) {
        const int slot = draw_shade_group_slot(base, define.colour_by_direction);
        if (slot >= 0) draw_make_shade_brushes(res, base, c[size_t(slot)]);
    }
    draw_make_shade_brushes(res, kRedShadeBase, colour_rgb(255, 0, 0));

    res.backgroundBrush = RasterBrush{false, draw_pixel(c[24])};
}

uint32_t draw_apply_colours(DrawResources& res, ColourTable& colours, const ColourTable& edited,
                            const DefineSettings& define, int32_t toolPen)
{
    auto& c = colours.colours;
    uint32_t changedSlots = 0;
    for (int s = 0; s < kColourSlots; ++s) {
        // The derived slot is skipped because draw_update_tool_top_pen compares its old value with
        // the wanted colour further down.
        if (s == kCurrentToolColourSlot || c[size_t(s)] == edited.colours[size_t(s)]) continue;
        c[size_t(s)] = edited.colours[size_t(s)];
        changedSlots |= 1u << s;
    }
    // Accepts the -1 of a group without a slot and answers false, so the shift never gets a
    // negative count.
    auto changed = [&](int slot) { return slot >= 0 && (changedSlots & (1u << slot)) != 0; };

    uint32_t rebuilt = 0;
    // One slot can feed several resources: a change of slot 0 remakes shade group 0 here and the
    // work pen below.
    for (int base = 0; base < kRedShadeBase; base += kShadesPerGroup) {
        const int slot = draw_shade_group_slot(base, define.colour_by_direction);
        if (!changed(slot)) continue;
        draw_make_shade_brushes(res, base, c[size_t(slot)]);
        rebuilt |= draw_rebuilt_group(base);
    }
    auto remake = [&](int slot, RasterPen& p, uint32_t bit) {
        if (!changed(slot)) return;
        p = solid_pen(c[size_t(slot)]);
        rebuilt |= bit;
    };
    auto remake_path = [&](int slot, PathPens& p, uint32_t bit) {
        if (!changed(slot)) return;
        p = path_pens(c[size_t(slot)]);
        rebuilt |= bit;
    };
    remake(0, res.workPen, kRebuiltWorkPen);
    // Runs after the edited slots are copied, since it reads the tool's colour from the table.
    // With tool pen 3 and no specified top colour, an edit of slot 3 remakes this pen too.
    if (draw_update_tool_top_pen(res, colours, define.tool_top_specified, toolPen)) rebuilt |= kRebuiltToolTopPen;
    remake(15, res.toolSidePen, kRebuiltToolSidePen);
    remake(16, res.holderPen, kRebuiltHolderPen);
    remake(17, res.attachmentPen, kRebuiltAttachmentPen);
    remake_path(18, res.topPathPens, kRebuiltTopPathPens);
    remake_path(19, res.controlPathPens, kRebuiltControlPathPens);
    remake_path(20, res.cutPathPens, kRebuiltCutPathPens);
    remake(21, res.constructionPen, kRebuiltConstructionPen);
    remake(22, res.plusPen, kRebuiltPlusPen);
    remake(23, res.minusPen, kRebuiltMinusPen);
    if (changed(24)) {
        res.backgroundBrush = RasterBrush{false, draw_pixel(c[24])};
        rebuilt |= kRebuiltBackgroundBrush;
    }
    return rebuilt;
}

uint32_t draw_apply_colour_mode(DrawResources& res, const ColourTable& colours, int32_t colourByDirection)
{
    uint32_t rebuilt = 0;
    // These are the only groups whose slot depends on the mode. They are remade and reported
    // without comparing colours, so all three bits are set even if the colours are equal.
    for (int base : {100, 150, 200}) {
        const int slot = draw_shade_group_slot(base, colourByDirection);
        if (slot >= 0) draw_make_shade_brushes(res, base, colours.colours[size_t(slot)]);
        rebuilt |= draw_rebuilt_group(base);
    }
    return rebuilt;
}

int draw_update_tool_top_pen(DrawResources& res, ColourTable& colours, int32_t toolTopSpecified, int32_t toolPen)
{
    auto& c = colours.colours;
    const ColourRef want = c[size_t(draw_tool_top_slot(toolTopSpecified, toolPen))];
    // Both the slot and the pen must match; a pen that lags behind its slot is still remade.
    if (c[kCurrentToolColourSlot] == want && res.toolTopPen.colour == draw_pixel(want)) return 0;
    c[kCurrentToolColourSlot] = want;
    res.toolTopPen = solid_pen(want);
    return 1;
}

void draw_begin(RasterDC& dc, RasterSurface& window, const DrawResources& res, const ColourTable& colours,
                PanelCells& panel)
{
    raster_dc_init(dc, window);
    // Changes the panel's layout as well as the context: the text cell follows the window width
    // each time drawing begins.
    panel.ncText.right = window.width;
    dc.background = draw_pixel(colours.colours[24]);
    dc.opaqueBackground = true;
    raster_select_pen(dc, res.nullPen);
}

// Detaches the context without touching the window surface's pixels.
void draw_end(RasterDC& dc) { dc.surface = nullptr; }
