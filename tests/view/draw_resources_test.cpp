// Drawing resources: the shade ramps, the pens and brushes by colour mode, and what a colour
// change remakes.
#include <gtest/gtest.h>

#include "view/draw_resources.h"

namespace {

// The colour table as the settings reader fills it from the defaults.
ColourTable default_colours()
{
    ColourTable t;
    // Only slots named by a key are filled; the others keep the table's initial value. The tool
    // top's current colour is worked out later, by draw_create_gdi_objects.
    for (const ColourKey& k : kColourKeys) t.colours[size_t(k.slot)] = colour_rgb(k.r, k.g, k.b);
    return t;
}

DefineSettings modes(int32_t byDirection, int32_t toolTopSpecified)
{
    // Only the two settings that choose between colour slots are set; the rest keep their
    // defaults.
    DefineSettings d;
    d.colour_by_direction = byDirection;
    d.tool_top_specified = toolTopSpecified;
    return d;
}

// Colours are compared as text in the shade test so that a failure prints channels instead of one
// packed number.
std::string rgb(ColourRef c)
{
    return "(" + std::to_string(colour_red(c)) + "," + std::to_string(colour_green(c)) + "," +
           std::to_string(colour_blue(c)) + ")";
}

} // namespace

TEST(ShadeRamp, HandCheckedShades)
{
    // Shades 0 to 24 multiply each channel by 0.4 + 0.024 * shade, and shades 25 to 49 move it
    // towards 255 by (shade - 25) / 24 of the distance left. Fractions are cut, not rounded: 200
    // at shade 12 is 137.6 and gives 137, and 100 at shade 37 is 177.5 and gives 177.
    struct Case { ColourRef colour; int shade; ColourRef want; };
    const Case cases[] = {
        {colour_rgb(255, 255, 255), 0, colour_rgb(102, 102, 102)},
        {colour_rgb(255, 255, 255), 24, colour_rgb(248, 248, 248)},  // 255 * 0.976 = 248.88
        {colour_rgb(255, 255, 255), 25, colour_rgb(255, 255, 255)},
        {colour_rgb(255, 255, 255), 49, colour_rgb(255, 255, 255)},
        {colour_rgb(0, 0, 0), 0, colour_rgb(0, 0, 0)},
        {colour_rgb(0, 0, 0), 24, colour_rgb(0, 0, 0)},
        {colour_rgb(0, 0, 0), 37, colour_rgb(127, 127, 127)},        // 255 * 12 / 24 = 127.5
        {colour_rgb(0, 0, 0), 49, colour_rgb(255, 255, 255)},
        {colour_rgb(100, 0, 200), 0, colour_rgb(40, 0, 80)},
        {colour_rgb(100, 0, 200), 12, colour_rgb(68, 0, 137)},       // x 0.688
        {colour_rgb(100, 0, 200), 24, colour_rgb(97, 0, 195)},       // x 0.976
        {colour_rgb(100, 0, 200), 25, colour_rgb(100, 0, 200)},
        {colour_rgb(100, 0, 200), 37, colour_rgb(177, 127, 227)},
        {colour_rgb(100, 0, 200), 49, colour_rgb(255, 255, 255)},
        {colour_rgb(127, 127, 255), 1, colour_rgb(53, 53, 108)},     // x 0.424: 53.848, 108.12
    };
    for (const Case& c : cases)
        EXPECT_EQ(rgb(draw_shade_colour(c.colour, c.shade)), rgb(c.want)) << rgb(c.colour) << " shade " << c.shade;
}

TEST(ShadeRamp, WhiteGivesTheFullDarkRange)
{
    // Shades 0 to 24 of white run from 102 to 248, rising every step; 25 to 49 are all 255.
    int last = -1;
    for (int i = 0; i < 25; ++i) {
        // One channel is enough, since white has equal channels. A step adds 255 * 0.024 = 6.12,
        // so the value still rises by at least 6 after the fraction is cut.
        const int v = colour_red(draw_shade_colour(colour_rgb(255, 255, 255), i));
        EXPECT_GT(v, last) << i;
        EXPECT_GE(v, 102);
        EXPECT_LE(v, 248);
        last = v;
    }
    // In the upper half a channel already at 255 has no distance left to move, so the colour stays
    // white.
    for (int i = 25; i < 50; ++i) EXPECT_EQ(draw_shade_colour(colour_rgb(255, 255, 255), i), colour_rgb(255, 255, 255)) << i;
}

TEST(ShadeRamp, BrushesOfOneGroup)
{
    DrawResources res;
    // Brush 49 is the last of the group below and brush 100 the first of the group above, so these
    // two would show a write past either end.
    const RasterBrush before = res.shadeBrushes[49];
    draw_make_shade_brushes(res, 50, colour_rgb(100, 0, 200));
    // The brush index is the group base plus the shade: 50, 75 and 87 are shades 0, 25 and 37 of
    // the colour, with the values checked by hand in the first test.
    EXPECT_EQ(res.shadeBrushes[50].colour, raster_rgb(40, 0, 80));
    EXPECT_EQ(res.shadeBrushes[75].colour, raster_rgb(100, 0, 200));
    EXPECT_EQ(res.shadeBrushes[87].colour, raster_rgb(177, 127, 227));
    EXPECT_FALSE(res.shadeBrushes[99].hollow);
    EXPECT_EQ(res.shadeBrushes[49], before);    // the groups beside it are untouched
    EXPECT_EQ(res.shadeBrushes[100], RasterBrush{});
    // A base that is no group start, or beyond the table, changes nothing.
    const DrawResources copy = res;
    // 51 lies inside a group, and 550 is one group past the last, which fills 500 to 549. -50 is a
    // multiple of 50, so a test for multiples alone would let it through.
    draw_make_shade_brushes(res, 51, colour_rgb(1, 2, 3));
    draw_make_shade_brushes(res, 550, colour_rgb(1, 2, 3));
    draw_make_shade_brushes(res, -50, colour_rgb(1, 2, 3));
    EXPECT_TRUE(res == copy);
}

TEST(DrawResources, ShadeGroupsFollowTheColourMode)
{
    // A group of 50 brushes starts at base and takes its colour from one slot when colouring by
    // pen and from another by direction. Only groups 100, 150 and 200 have two different slots;
    // the other seven look the same in both modes.
    struct Case { int base; int penModeSlot; int directionModeSlot; };
    const Case cases[] = {
        {0, 0, 0}, {50, 12, 12}, {100, 1, 9}, {150, 2, 10}, {200, 3, 8},
        {250, 4, 4}, {300, 5, 5}, {350, 6, 6}, {400, 7, 7}, {450, 11, 11},
    };
    for (int byDirection : {0, 1}) {
        ColourTable colours = default_colours();
        DrawResources res;
        draw_create_gdi_objects(res, colours, modes(byDirection, 1), 1, {});
        for (const Case& c : cases) {
            const int slot = byDirection ? c.directionModeSlot : c.penModeSlot;
            // Shade 25 of a group is the colour itself.
            EXPECT_EQ(res.shadeBrushes[size_t(c.base + 25)].colour, draw_pixel(colours.colours[size_t(slot)]))
                << "group " << c.base << " mode " << byDirection;
        }
        // The last group is pure red in both modes and follows no slot of the table, so all 50 of
        // its shades are compared with the ramp itself.
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(res.shadeBrushes[size_t(500 + i)].colour, draw_pixel(draw_shade_colour(colour_rgb(255, 0, 0), i)));
        EXPECT_EQ(res.backgroundBrush, (RasterBrush{false, raster_rgb(255, 255, 255)}));
    }
}

TEST(DrawResources, PensAndTheirColours)
{
    ColourTable colours = default_colours();
    DrawResources res;
    // The tool has pen 2, but the tool top colour is specified, so the tool top pen must show slot
    // 13 and not the colour of pen 2.
    draw_create_gdi_objects(res, colours, modes(0, 1), 2, {});
    struct Case { const char* name; RasterPen got, want; };
    const RasterPixel red = raster_rgb(255, 0, 0);
    const Case cases[] = {
        {"null", res.nullPen, RasterPen{PenStyle::Null, 1, raster_rgb(0, 0, 0)}},
        {"red", res.redPen, RasterPen{PenStyle::Solid, 1, red}},
        {"red dotted", res.redDotPen, RasterPen{PenStyle::Dot, 1, red}},
        {"red 2-pixel dotted", res.redDot2Pen, RasterPen{PenStyle::Dot, 2, red}},
        {"green", res.greenPen, RasterPen{PenStyle::Solid, 1, raster_rgb(0, 255, 0)}},
        {"grey", res.greyPen, RasterPen{PenStyle::Solid, 1, raster_rgb(191, 191, 191)}},
        {"work", res.workPen, RasterPen{PenStyle::Solid, 1, raster_rgb(127, 127, 255)}},
        {"tool top, specified", res.toolTopPen, RasterPen{PenStyle::Solid, 1, raster_rgb(255, 0, 128)}},
        {"tool side", res.toolSidePen, RasterPen{PenStyle::Solid, 1, raster_rgb(128, 128, 192)}},
        {"holder", res.holderPen, RasterPen{PenStyle::Solid, 1, raster_rgb(0, 128, 0)}},
        {"attachment", res.attachmentPen, RasterPen{PenStyle::Solid, 1, raster_rgb(0, 128, 128)}},
        {"tip path solid", res.topPathPens.solid, RasterPen{PenStyle::Solid, 1, red}},
        {"tip path dotted", res.topPathPens.dot, RasterPen{PenStyle::Dot, 1, red}},
        {"tip path dash-dot", res.topPathPens.dashDot, RasterPen{PenStyle::DashDot, 1, red}},
        {"control path dotted", res.controlPathPens.dot, RasterPen{PenStyle::Dot, 1, raster_rgb(255, 128, 0)}},
        {"cutting path dash-dot", res.cutPathPens.dashDot, RasterPen{PenStyle::DashDot, 1, raster_rgb(255, 0, 255)}},
        {"construction", res.constructionPen, RasterPen{PenStyle::Solid, 1, raster_rgb(255, 255, 0)}},
        {"plus", res.plusPen, RasterPen{PenStyle::Solid, 1, raster_rgb(255, 255, 0)}},
        {"minus", res.minusPen, RasterPen{PenStyle::Solid, 1, red}},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.got == c.want) << c.name;
    // Creating the objects also writes the chosen tool top colour back into the table, which is
    // why the table is passed as a variable and not as a constant.
    EXPECT_EQ(colours.colours[kCurrentToolColourSlot], colour_rgb(255, 0, 128));
}

TEST(DrawResources, ToolTopColourByMode)
{
    // With the colour not specified, pen numbers 0 to 7 are themselves the slot, 0 being the work
    // colour. A number outside that range, here -1 or 8, falls back to slot 13.
    struct Case { int32_t specified; int32_t toolPen; int wantSlot; };
    const Case cases[] = {
        {1, 3, 13},   // specified: the TOOL-TOP colour whatever the pen
        {0, 3, 3},    // pen mode, tool of pen 3: PEN3 COLOR
        {0, 7, 7},
        {0, 0, 0},    // a tool without a pen: the work colour
        {0, -1, 13},  // no usable pen number: the specified colour
        {0, 8, 13},
    };
    for (const Case& c : cases) {
        ColourTable colours = default_colours();
        DrawResources res;
        draw_create_gdi_objects(res, colours, modes(0, c.specified), c.toolPen, {});
        EXPECT_EQ(colours.colours[kCurrentToolColourSlot], colours.colours[size_t(c.wantSlot)]) << c.toolPen;
        EXPECT_EQ(res.toolTopPen.colour, draw_pixel(colours.colours[size_t(c.wantSlot)])) << c.toolPen;
    }
}

TEST(DrawResources, PluginPathPensKeepTheLimits)
{
    ColourTable colours = default_colours();
    DrawResources res;
    // At most three modules and ten colours for each are kept: the fourth module is dropped and
    // the list of 12 is cut to 10.
    std::vector<std::vector<ColourRef>> plugins{
        {colour_rgb(1, 2, 3), colour_rgb(4, 5, 6)},
        {},                                           // a module that reported no colours
        std::vector<ColourRef>(12, colour_rgb(7, 8, 9)),
        {colour_rgb(10, 11, 12)},                     // a fourth module
    };
    draw_create_gdi_objects(res, colours, modes(0, 1), 1, plugins);
    // A module without colours keeps its place as an empty list, so an index into the pens stays
    // the index of the module. The size is asserted first because the lines below index into it.
    ASSERT_EQ(res.pluginPathPens.size(), 3u);
    EXPECT_EQ(res.pluginPathPens[0].size(), 2u);
    EXPECT_EQ(res.pluginPathPens[1].size(), 0u);
    EXPECT_EQ(res.pluginPathPens[2].size(), 10u);
    // Each colour gives a set of pens in that colour, one for each line style, as for the built-in
    // paths.
    EXPECT_TRUE(res.pluginPathPens[0][1].dot == (RasterPen{PenStyle::Dot, 1, raster_rgb(4, 5, 6)}));
    EXPECT_TRUE(res.pluginPathPens[0][0].dashDot == (RasterPen{PenStyle::DashDot, 1, raster_rgb(1, 2, 3)}));
}

// A colour change remakes exactly what is made from the changed slot, and the result is what a
// fresh start with the new colours would make.
TEST(DrawResources, ApplyingColoursRemakesWhatTheyTouch)
{
    struct Case {
        const char* name;
        int32_t byDirection, specified, toolPen;
        std::vector<int> slots;
        // The expected result is a set of bits, one for each brush group or pen that was remade; 0
        // means the change touched nothing now in use.
        uint32_t want;
    };
    // A slot counts only where the current mode reads it. Pen 1 feeds group 100 by pen, but by
    // direction that group reads slot 9, so the same edit gives 0. One slot can also feed two
    // things: slot 3 remakes group 200 and, for a tool of pen 3 with no specified colour, the tool
    // top pen as well.
    const Case cases[] = {
        {"work", 0, 1, 1, {0}, draw_rebuilt_group(0) | kRebuiltWorkPen},
        {"pen 1 while colouring by pen", 0, 1, 1, {1}, draw_rebuilt_group(100)},
        {"pen 1 while colouring by direction", 1, 1, 1, {1}, 0},
        {"pen 3 while colouring by direction", 1, 1, 1, {3}, 0},
        {"up-cut while colouring by direction", 1, 1, 1, {9}, draw_rebuilt_group(100)},
        {"up-cut while colouring by pen", 0, 1, 1, {9}, 0},
        {"vertical cut by direction", 1, 1, 1, {8}, draw_rebuilt_group(200)},
        {"pen 4 by direction still colours group 250", 1, 1, 1, {4}, draw_rebuilt_group(250)},
        {"pen 7", 0, 1, 1, {7}, draw_rebuilt_group(400)},
        {"discolouring", 0, 1, 1, {12}, draw_rebuilt_group(50)},
        {"paint", 0, 1, 1, {11}, draw_rebuilt_group(450)},
        {"tool top, specified", 0, 1, 1, {13}, kRebuiltToolTopPen},
        {"tool top in pen mode", 0, 0, 1, {13}, 0},
        {"the tool's pen in pen mode", 0, 0, 3, {3}, draw_rebuilt_group(200) | kRebuiltToolTopPen},
        {"another pen in pen mode", 0, 0, 3, {2}, draw_rebuilt_group(150)},
        {"tool side, holder, attachment", 0, 1, 1, {15, 16, 17},
         kRebuiltToolSidePen | kRebuiltHolderPen | kRebuiltAttachmentPen},
        {"paths", 0, 1, 1, {18, 19, 20}, kRebuiltTopPathPens | kRebuiltControlPathPens | kRebuiltCutPathPens},
        {"construction, plus, minus", 0, 1, 1, {21, 22, 23},
         kRebuiltConstructionPen | kRebuiltPlusPen | kRebuiltMinusPen},
        {"background", 0, 1, 1, {24}, kRebuiltBackgroundBrush},
        {"the derived slot is not an input", 0, 1, 1, {14}, 0},
        {"nothing changed", 0, 1, 1, {}, 0},
    };
    for (const Case& c : cases) {
        const DefineSettings define = modes(c.byDirection, c.specified);
        ColourTable colours = default_colours();
        DrawResources res;
        // The plugin colours are not passed to draw_apply_colours, so the pens made from them here
        // must survive the change for the comparison with a fresh start to hold.
        draw_create_gdi_objects(res, colours, define, c.toolPen, {{colour_rgb(1, 1, 1)}});
        // Copied after creation, so the current tool colour is already filled in and the two
        // tables differ only in the slots edited below.
        ColourTable edited = colours;
        // Each slot gets its own colour, such as (31, 182, 77) for slot 18 and (32, 181, 77) for
        // slot 19, so pens made from each other's slots would be noticed.
        for (int s : c.slots) edited.colours[size_t(s)] = colour_rgb(13 + s, 200 - s, 77);
        EXPECT_EQ(draw_apply_colours(res, colours, edited, define, c.toolPen), c.want) << c.name;

        for (int s : c.slots) {
            // The current tool colour is derived from the other slots, so a value edited into it
            // is not taken over.
            if (s == kCurrentToolColourSlot) continue;
            EXPECT_EQ(colours.colours[size_t(s)], edited.colours[size_t(s)]) << c.name;
        }
        // A separate copy, because creating the objects writes the derived colour into the table
        // it is given.
        ColourTable freshColours = edited;
        DrawResources fresh;
        draw_create_gdi_objects(fresh, freshColours, define, c.toolPen, {{colour_rgb(1, 1, 1)}});
        // The returned bits alone could be right while an object is stale. Comparing the whole set
        // finds an object left with its old colour as well as one changed without need.
        EXPECT_TRUE(res == fresh) << c.name;
        // The tables must agree too, the derived slot included: both ways must arrive at the same
        // tool top colour.
        EXPECT_EQ(colours.colours, freshColours.colours) << c.name;
    }
}

TEST(DrawResources, PenColourWaitsForTheModeSwitch)
{
    // Pen 3 changed while colouring by direction: nothing is remade; switching to colouring by
    // pen then shows the new colour.
    ColourTable colours = default_colours();
    DrawResources res;
    draw_create_gdi_objects(res, colours, modes(1, 1), 1, {});
    ColourTable edited = colours;
    edited.colours[3] = colour_rgb(10, 20, 30);
    // Nothing is remade, yet the new colour is stored in the table. The mode switch below relies
    // on this, as it is given only that table and not the edited one.
    EXPECT_EQ(draw_apply_colours(res, colours, edited, modes(1, 1), 1), 0u);
    // Brush 225 is shade 25 of group 200, the colour itself, which comes from slot 8 in this mode.
    EXPECT_EQ(res.shadeBrushes[225].colour, draw_pixel(colours.colours[8]));  // still vertical cut

    // Just the three groups that read different slots in the two modes are remade; group 200 now
    // reads slot 3 and picks up the stored colour.
    const uint32_t rebuilt = draw_apply_colour_mode(res, colours, 0);
    EXPECT_EQ(rebuilt, draw_rebuilt_group(100) | draw_rebuilt_group(150) | draw_rebuilt_group(200));
    EXPECT_EQ(res.shadeBrushes[225].colour, raster_rgb(10, 20, 30));
    ColourTable freshColours = colours;
    DrawResources fresh;
    draw_create_gdi_objects(fresh, freshColours, modes(0, 1), 1, {});
    // Changing the colour first and the mode afterwards must end where a start with both already
    // set would.
    EXPECT_TRUE(res == fresh);
}

TEST(DrawResources, ToolTopModeChangeRemakesOnlyThatPen)
{
    ColourTable colours = default_colours();
    DrawResources res;
    draw_create_gdi_objects(res, colours, modes(0, 1), 5, {});
    // A snapshot for the check that no other object changes.
    DrawResources before = res;
    // The result is 1 when the pen was remade and 0 when its colour was already right. The current
    // colour in the table is updated along with the pen.
    EXPECT_EQ(draw_update_tool_top_pen(res, colours, 0, 5), 1);
    EXPECT_EQ(res.toolTopPen.colour, raster_rgb(191, 0, 191));  // PEN5 COLOR
    EXPECT_EQ(colours.colours[kCurrentToolColourSlot], colour_rgb(191, 0, 191));
    // With the one permitted change copied into the snapshot, equality proves that all the rest of
    // the resources stayed as they were.
    before.toolTopPen = res.toolTopPen;
    EXPECT_TRUE(res == before);
    // The same tool again: nothing to do. A tool of another pen: remade.
    EXPECT_EQ(draw_update_tool_top_pen(res, colours, 0, 5), 0);
    EXPECT_EQ(draw_update_tool_top_pen(res, colours, 0, 6), 1);
    EXPECT_EQ(res.toolTopPen.colour, raster_rgb(0, 191, 191));
    // Specified again: the TOOL-TOP colour.
    EXPECT_EQ(draw_update_tool_top_pen(res, colours, 1, 6), 1);
    EXPECT_EQ(res.toolTopPen.colour, raster_rgb(255, 0, 128));
}

TEST(DrawResources, DrawBeginPreparesTheContext)
{
    ColourTable colours = default_colours();
    // Set before the objects are made, and unlike the default white, so the background seen in the
    // context must come from this table.
    colours.colours[24] = colour_rgb(1, 2, 3);
    DrawResources res;
    draw_create_gdi_objects(res, colours, modes(0, 1), 1, {});
    RasterSurface window;
    ASSERT_EQ(raster_create(window, 640, 480), 1);
    RasterDC dc;
    // The context starts with leftovers from an earlier drawing: a red pen, a transparent
    // background and a small clip. draw_begin must replace all three, or they would carry over
    // into the new picture.
    dc.pen = res.redPen;
    dc.opaqueBackground = false;
    raster_set_clip(dc, RasterRect{0, 0, 5, 5});
    PanelCells panel;
    // The right edge starts at 10, left of the cell's own left edge. draw_begin moves it to the
    // window width, 640, and keeps the left edge at 155.
    panel.ncText = Rect32{155, 0, 10, 15};
    draw_begin(dc, window, res, colours, panel);
    // The context holds only a pointer to the window, so the window must live until draw_end,
    // which sets the pointer back to null.
    EXPECT_EQ(dc.surface, &window);
    EXPECT_EQ(dc.background, raster_rgb(1, 2, 3));
    EXPECT_TRUE(dc.opaqueBackground);
    EXPECT_EQ(dc.pen.style, PenStyle::Null);
    EXPECT_FALSE(dc.clipOn);
    EXPECT_EQ(panel.ncText.right, 640);
    EXPECT_EQ(panel.ncText.left, 155);
    draw_end(dc);
    EXPECT_EQ(dc.surface, nullptr);
}
