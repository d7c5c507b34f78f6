// The tool picture: the rings of each kind of tool, the box of a picture, the outline drawn and
// moved over a back buffer, and nothing of it in batch mode.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/core/tool_fixture.h"
#include "tests/view/view_test_util.h"
#include "view/tool_picture.h"

namespace {

// A tool read from a one-slot table and selected for the display, with its outline.
struct PictureTool {
    ToolFixture f;
    ToolOutline outline;
    PictureTool(const std::string& table, double pitch = 0.25)
    {
        f.read("MAGAZINE 1\n" + table);
        f.select(1, 1, 0.0);
        draw_alloc_tool_tables(outline, 0);
        draw_build_tool_outline(outline, f.tool, f.table.tool_arbors[1], pitch, 0);
    }
};

ToolPictureContext context(TestView& v, const CurrentTool& tool)
{
    return ToolPictureContext{v.view, v.resources, tool, v.draw.view_rect, true, false, 0, 0, {}, {}};
}

// The pixels of a surface in a colour.
int64_t pixels_in(const RasterSurface& s, RasterPixel colour, const RasterRect& r)
{
    int64_t n = 0;
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, s.height); ++y)
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, s.width); ++x) n += s.row(y)[x] == colour;
    return n;
}

}  // namespace

// The rings of every kind stay finite, rise from the tip and end where the top rule puts them.
TEST(ToolOutline, RingsOfEachKindAndTop)
{
    struct Case {
        const char* name;
        const char* table;
        double pitch;
        int32_t rings, cutting, tool;
        double topRadius, topHeight;
    };
    const Case cases[] = {
        // Ball D10 at pitch 0.25: 10 corner samples from i = 1, the flute, the stick-out.
        {"ball", "BALL 10, 20\nLENGTH 50\n", 0.25, 13, 12, 13, 5, 50},
        // A coarse pitch still gives 5 corner samples; pitch 0 the same.
        {"bull coarse", "BULL 12, 2, 30\nLENGTH 60\n", 5.0, 9, 8, 9, 6, 60},
        {"bull pitch 0", "BULL 12, 2, 30\nLENGTH 60\n", 0.0, 9, 8, 9, 6, 60},
        // No length definition and no holder: the top ring is 6 x its radius high.
        {"bare flat", "FLAT 8, 20\n", 0.25, 4, 3, 4, 4, 24},
        // Length type 12: the neck rings belong to the cutting part up to the flute end.
        {"neck 12", "FLAT 10, 20\nLENGTH2A 70, 25, 10, 12\n", 0.25, 6, 5, 6, 6, 70},
        // An oval-R mill with a concave corner it cannot have: the roots are clamped.
        {"oval-R inconsistent", "OVALR 10, 4, 6, -1, 20\nLENGTH 65\n", 0.25, 11, 10, 11, 5, 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureTool t(c.table, c.pitch);
        const ToolOutline& o = t.outline;
        EXPECT_EQ(o.ringCount, c.rings);
        EXPECT_EQ(o.cuttingRings, c.cutting);
        EXPECT_EQ(o.toolRings, c.tool);
        EXPECT_EQ(o.pointCount, 36 * o.ringCount);
        ASSERT_EQ(o.radius.size(), size_t(o.ringCount));
        EXPECT_DOUBLE_EQ(o.radius.back(), c.topRadius);
        EXPECT_DOUBLE_EQ(o.height.back(), c.topHeight);
        EXPECT_EQ(o.radius[0], 0.0);
        for (int32_t k = 0; k < o.ringCount; ++k) {
            EXPECT_TRUE(std::isfinite(o.radius[size_t(k)]) && std::isfinite(o.height[size_t(k)])) << "ring " << k;
            if (k > 0) {
                EXPECT_GE(o.height[size_t(k)], o.height[size_t(k - 1)]) << "ring " << k;
            }
        }
        for (double x : o.ringX) EXPECT_TRUE(std::isfinite(x));
        // Point j of ring k lies j x 10 degrees round from +X.
        const size_t last = size_t((o.ringCount - 1) * 36 + 9);
        EXPECT_NEAR(o.ringX[last], 0.0, 1e-12);
        EXPECT_NEAR(o.ringY[last], o.radius.back(), 1e-12);
    }
}

// A ball end mill's corner samples start at i = 1 (no second centre ring) and rise to the
// corner centre's height at the corner's end.
TEST(ToolOutline, BallCornerFromTheFirstSample)
{
    PictureTool t("BALL 10, 20\nLENGTH 50\n", 0.25);
    const ToolOutline& o = t.outline;
    EXPECT_DOUBLE_EQ(o.radius[1], 0.5);
    EXPECT_NEAR(o.height[1], 5.0 - std::sqrt(25.0 - 0.25), 1e-12);
    EXPECT_DOUBLE_EQ(o.radius[10], 5.0);
    EXPECT_DOUBLE_EQ(o.height[10], t.f.tool.centreRise);
}

// The plan view's box is the square about the tip's pixel; any other view bounds the points.
TEST(ToolPictureBox, PlanViewSquareOtherwiseThePoints)
{
    struct Case {
        float azimuth, tilt;
        bool square;
    };
    const Case cases[] = {{0, 0, true}, {315, 0, true}, {315, 45, false}, {30, 90, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.azimuth << "/" << c.tilt);
        TestView v(300, 300);
        v.view.azimuthSetting = c.azimuth;
        v.view.tiltSetting = c.tilt;
        v.view.scale = 2.0;
        v.view.centre = {0, 0, 0};
        draw_view_update_rotation(v.view, 0);
        PictureTool t("FLAT 10, 20\nLENGTH 40\n");
        const ToolPictureContext ctx = context(v, t.f.tool);
        draw_project_tool(t.outline, ctx, {0, 0, 0});
        draw_tool_bounds(t.outline, ctx);
        const ToolPictureBox& b = t.outline.box;
        ASSERT_LE(b.left, b.right);
        if (c.square) {
            EXPECT_EQ(b.right - b.left, b.bottom - b.top);
            EXPECT_EQ(b.right - b.left, 2 * int32_t(5 * 2.0));  // twice the top ring's radius in pixels
        } else {
            for (int32_t i = 0; i < t.outline.pointCount; ++i) {
                const int16_t x = t.outline.screen[size_t(i)], y = t.outline.screen[size_t(t.outline.pointCount + i)];
                EXPECT_TRUE(x >= b.left && x <= b.right && y >= b.top && y <= b.bottom);
            }
        }
    }
}

// The erase rectangle stays in the view, two pixels lower than the box; a box wholly outside
// copies nothing.
TEST(ToolPictureBox, EraseStaysInTheView)
{
    const RasterRect view{140, 15, 640, 480};
    struct Case {
        ToolPictureBox box;
        bool empty;
        ToolPictureBox want;
    };
    const Case cases[] = {
        {{200, 100, 260, 300}, false, {200, 100, 260, 302}},
        {{100, 0, 700, 600}, false, {140, 15, 639, 479}},
        {{650, 100, 700, 200}, true, {}},
        {{-500, -500, -400, -400}, true, {}},
        {{}, true, {}},  // no picture drawn yet
    };
    for (const Case& c : cases) {
        const ToolPictureBox e = draw_tool_erase_box(c.box, view);
        EXPECT_EQ(e.left > e.right || e.top > e.bottom, c.empty);
        if (!c.empty) {
            EXPECT_EQ(e, c.want);
        }
    }
}

// Moving the picture copies the old box back from the back buffer and draws the tool at the new
// place; the pixels outside both boxes are not touched. A picture wholly outside the view copies
// and draws nothing.
TEST(ToolPictureMove, ErasesTheOldPictureAndDrawsTheNew)
{
    TestView v(320, 240);
    v.view.azimuthSetting = 315;
    v.view.tiltSetting = 45;
    v.view.scale = 3.0;
    v.view.centre = {0, 0, 0};
    draw_view_update_rotation(v.view, 0);
    raster_fill_rect(v.draw.back_buffer_dc, {0, 0, 320, 240}, RasterBrush{false, raster_rgb(10, 20, 30)});
    PictureTool t("BALL 6, 20\nLENGTH 30\n");
    const ToolPictureContext ctx = context(v, t.f.tool);
    RasterDC window;
    raster_dc_init(window, v.window);
    raster_blit(window, 0, 0, 320, 240, v.draw.back_buffer_bitmap, 0, 0);

    draw_move_tool(t.outline, ctx, window, v.draw.back_buffer_bitmap, {-20, 0, 0});
    const ToolPictureBox first = t.outline.box;
    EXPECT_GT(pixels_in(v.window, v.resources.toolTopPen.colour, {first.left, first.top, first.right + 1, first.bottom + 1}), 20);
    draw_move_tool(t.outline, ctx, window, v.draw.back_buffer_bitmap, {20, 0, 0});
    const ToolPictureBox second = t.outline.box;
    EXPECT_NE(first, second);
    // Outside the new box the window is the back buffer again.
    int64_t differ = 0;
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x) {
            const bool inside = x >= second.left && x <= second.right && y >= second.top && y <= second.bottom;
            if (!inside && v.window.row(y)[x] != v.draw.back_buffer_bitmap.row(y)[x]) ++differ;
        }
    EXPECT_EQ(differ, 0);

    // Far outside: the old picture is erased, nothing new is drawn, no pixel outside the view
    // is read or written.
    draw_move_tool(t.outline, ctx, window, v.draw.back_buffer_bitmap, {5000, 5000, 0});
    EXPECT_EQ(pixels_in(v.window, v.resources.toolTopPen.colour, {0, 0, 320, 240}), 0);
    const RasterSurface before = v.window;
    draw_move_tool(t.outline, ctx, window, v.draw.back_buffer_bitmap, {6000, -6000, 0});
    EXPECT_EQ(v.window.pixels, before.pixels);
}

// The pens: the cutting part in the tool-top pen, the rest of the tool in the tool-side pen, the
// holder in its own (seen from the side: in the plan view the holder's lowest circle covers the
// cutting part's top circle of the same radius); a vertical mill has no meridians from its
// centre, so in the plan view the tip's pixel stays.
TEST(ToolPictureOutline, PensAndTheVerticalMillsCentre)
{
    struct Case {
        const char* name;
        const char* table;
        float tilt;
        bool holder;
        bool tipDrawn;
    };
    const Case cases[] = {
        {"flat in a holder", "FLAT 10, 20\nLENGTH 40\nARBOR 30, 20\n", 60, true, true},
        {"vertical mill", "VERTICAL 20, 5, 15\nLENGTH 40\n", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestView v(400, 400);
        v.view.azimuthSetting = 30;
        v.view.tiltSetting = c.tilt;
        v.view.scale = 3.0;
        v.view.centre = {0, 0, 40};
        draw_view_update_rotation(v.view, 0);
        PictureTool t(c.table);
        const ToolPictureContext ctx = context(v, t.f.tool);
        RasterDC window;
        raster_dc_init(window, v.window);
        draw_project_tool(t.outline, ctx, {0, 0, 0});
        draw_tool_outline(t.outline, ctx, window);
        const RasterRect all{0, 0, 400, 400};
        EXPECT_GT(pixels_in(v.window, v.resources.toolTopPen.colour, all), 50);
        EXPECT_GT(pixels_in(v.window, v.resources.toolSidePen.colour, all), 50);
        EXPECT_EQ(pixels_in(v.window, v.resources.holderPen.colour, all) > 50, c.holder);
        const RasterPixel tip = v.window.row(t.outline.screen[size_t(t.outline.pointCount)])[t.outline.screen[0]];
        EXPECT_EQ(tip != v.resources.backgroundBrush.colour, c.tipDrawn);
        EXPECT_EQ(window.pen, v.resources.nullPen) << "the context's pen is as before";
        EXPECT_FALSE(window.clipOn);
    }
}

// In batch mode no table is made and no outline built; without an outline nothing is drawn.
TEST(ToolPictureBatch, NoTablesNoPicture)
{
    ToolFixture f;
    f.read("MAGAZINE 1\nFLAT 10, 20\nLENGTH 40\n");
    ToolOutline o;
    draw_alloc_tool_tables(o, 1);
    EXPECT_EQ(o.allocated, 0);
    draw_build_tool_outline(o, f.tool, f.table.tool_arbors[1], 0.25, 1);
    EXPECT_EQ(o.ringCount, 0);
    TestView v;
    const RasterSurface before = v.window;
    RasterDC window;
    raster_dc_init(window, v.window);
    const ToolPictureContext ctx = context(v, f.tool);
    draw_move_tool(o, ctx, window, v.draw.back_buffer_bitmap, {0, 0, 0});
    EXPECT_EQ(v.window.pixels, before.pixels);
}
