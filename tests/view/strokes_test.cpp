// The mouse strokes over a 20 x 20 work at pitch 1.0: the cells the brush and spatula mark and
// scrape, the heights the welder, grinder and sandpaper leave, the paint bytes of the pens, the
// trace records, the cut state of a weld's redraw, the top Z, and the partial redraws that
// equal a full redraw on a thinned mesh.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/view/view_test_util.h"
#include "view/strokes.h"
#include "view/update_region.h"

namespace {

using CellSet = std::set<std::pair<int32_t, int32_t>>;

// The cursor as the test moves it, and what the strokes asked of the program.
struct ScriptHost : StrokeHost {
    PickState* pick = nullptr;
    TestView* view = nullptr;          // with a view the redraws draw into its window
    int32_t* cutState = nullptr;
    int32_t column = 0, row = 0, mouseY = 0;
    bool onWork = true;
    std::vector<std::string> sounds;
    std::vector<int32_t> redrawCutStates;
    int positions = 0, extents = 0, grindCursors = 0, paintAllEnables = 0;
    RasterRect lastCopied;

    int cursor_cell(int32_t& c, int32_t& r) override
    {
        pick->previous_mouse = pick->last_mouse;
        pick->last_mouse = RasterPoint{100, mouseY};
        if (!onWork) {
            c = -1;
            r = 0;
            return 0;
        }
        c = column;
        r = row;
        return 1;
    }
    void play_sound(std::string_view name, bool looped) override
    {
        sounds.push_back(std::string(name) + (looped ? " looped" : ""));
    }
    void redraw_region() override
    {
        redrawCutStates.push_back(*cutState);
        if (!view) return;
        RasterDC wdc;
        raster_dc_init(wdc, view->window);
        DrawContext ctx = view->display->context(0);
        draw_update_region(ctx, view->draw.back_buffer_dc, view->screen.dirty, 0, wdc, nullptr, nullptr, &lastCopied);
    }
    void draw_status_position() override { ++positions; }
    void draw_work_extents() override { ++extents; }
    void set_grinding_cursor() override { ++grindCursors; }
    void enable_paint_all() override { ++paintAllEnables; }
};

// A 20 x 20 block at Z 10 with the line layer, and the blocks of a stroke.
struct Strokes {
    TestView t{240, 180};
    PickState pick;
    std::vector<TracePoint> points = std::vector<TracePoint>(size_t(kTracePointCount));
    std::vector<uint8_t> pens = std::vector<uint8_t>(size_t(kTracePointCount));
    int32_t count = 0;
    std::array<double, 3> origin{};
    int32_t paintedAll = 0;
    float grindLevel = kGrindLevelUnset;
    ScriptHost host;
    bool sound = true;

    Strokes()
    {
        t.block({0, 0, 0}, {19, 19, 10}, 1.0, 1);
        t.look(300, 40);
        host.pick = &pick;
        host.cutState = &t.display->cutState;
    }
    StrokeContext ctx()
    {
        return StrokeContext{t.grid, t.screen,   t.view,    t.draw,      pick,
                             points, pens,       count,     origin,      paintedAll,
                             t.display->cutState, grindLevel, sound,     host};
    }
    void cursor(int32_t column, int32_t row, int32_t mouseY = 0)
    {
        host.column = column;
        host.row = row;
        host.mouseY = mouseY;
    }
    void brush(int32_t column, int32_t row, float width)
    {
        cursor(column, row);
        StrokeContext c = ctx();
        view_trace_mark_stroke(c, width, true, false);
    }
    void spatula(int32_t column, int32_t row, int32_t mouseY, float width, bool on)
    {
        cursor(column, row, mouseY);
        StrokeContext c = ctx();
        view_trace_mark_stroke(c, width, false, on);
    }
    void edit(int32_t tool, int32_t column, int32_t row, float dz, float width, int32_t pen = 0)
    {
        cursor(column, row);
        StrokeContext c = ctx();
        view_edit_stroke(c, tool, dz, width, pen);
    }
    // The left button released: the pen lifted and the grinder's level forgotten.
    void release()
    {
        if (count > 0) pens[size_t(count - 1)] = 0;
        grindLevel = kGrindLevelUnset;
    }
    CellSet marked() const
    {
        CellSet s;
        for (int32_t r = 0; r < t.grid.ny; ++r)
            for (int32_t c = 0; c < t.grid.nx; ++c)
                if (t.grid.paint[size_t(r) * 20 + size_t(c)] & PaintBits::mark) s.insert({c, r});
        return s;
    }
    float& h(int32_t c, int32_t r) { return t.height_at(c, r); }
};

CellSet square(int32_t c0, int32_t c1, int32_t r0, int32_t r1)
{
    CellSet s;
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) s.insert({c, r});
    return s;
}

void expect_record(const Strokes& s, int32_t i, float x, float y, float z, uint8_t pen, const std::string& name)
{
    const TracePoint& p = s.points[size_t(i)];
    EXPECT_EQ(p.x, x) << name << " record " << i;
    EXPECT_EQ(p.y, y) << name << " record " << i;
    EXPECT_EQ(p.z, z) << name << " record " << i;
    EXPECT_EQ(s.pens[size_t(i)], pen) << name << " record " << i;
}

// A mesh of 3 cells a facet at `azimuth`. Every point is projected from another angle first: the
// cells between the displayed points keep screen positions of that older view.
void mesh_of_three(TestView& v, float azimuth)
{
    v.look(azimuth - 40, 40, 1, 0);
    v.define.optimize_drawing = 2;
    v.define.optimize_dots = int32_t(3.0 * v.grid.pitch * v.view.scale * 1.1111111111111112 + 0.5);
    v.view.azimuthSetting = azimuth;
    v.reproject(1);
    ASSERT_EQ(v.screen.meshStep, 3);
}

}  // namespace

TEST(PenPatterns, PensZeroToSevenTheirCodeEightTheMarkOthersZero)
{
    const struct {
        int32_t pen;
        uint8_t want;
    } cases[] = {{0, 0}, {1, 2}, {3, 6}, {7, 14}, {8, 1}, {9, 0}, {12, 0}, {-1, 0}, {INT32_MAX, 0}};
    for (const auto& c : cases) EXPECT_EQ(view_pen_pattern(c.pen), c.want) << c.pen;
}

// Brush strokes: the square of (2e + 1)^2 cells, every cell between two mouse positions, the
// trace records with their pens, the paint state and shape.
TEST(MarkStroke, BrushSquaresAndInterpolation)
{
    struct Step {
        int32_t column, row;
    };
    struct Case {
        const char* name;
        float width;
        std::vector<Step> steps;
        CellSet want;
    };
    const Case cases[] = {
        {"width 1 paints one cell", 1.0f, {{7, 8}}, square(7, 7, 8, 8)},
        {"width 3 paints a 3 x 3 square", 3.0f, {{7, 8}}, square(6, 8, 7, 9)},
        {"width 1.9 is still one cell", 1.9f, {{7, 8}}, square(7, 7, 8, 8)},
        {"a square at the corner is clipped", 3.0f, {{0, 19}}, square(0, 1, 18, 19)},
        {"a move ten cells right paints every square between", 3.0f, {{4, 10}, {14, 10}}, square(3, 15, 9, 11)},
        {"a diagonal move leaves no gap", 1.0f, {{2, 2}, {6, 6}}, CellSet{{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}},
    };
    for (const Case& c : cases) {
        Strokes s;
        for (const Step& st : c.steps) s.brush(st.column, st.row, c.width);
        EXPECT_EQ(s.marked(), c.want) << c.name;
        EXPECT_EQ(s.count, int32_t(c.steps.size())) << c.name;
        for (size_t i = 0; i < c.steps.size(); ++i)
            expect_record(s, int32_t(i), float(c.steps[i].column), float(c.steps[i].row), 10.0f, 1, c.name);
        EXPECT_EQ(s.pick.last_stroke_column, c.steps.back().column) << c.name;
        EXPECT_EQ(s.t.grid.paintState, 2) << c.name;
        EXPECT_EQ(s.paintedAll, 2) << c.name;
        EXPECT_EQ(s.t.grid.shape, 2) << c.name;
        EXPECT_EQ(s.host.positions, int(c.steps.size())) << c.name;
        EXPECT_EQ(s.host.sounds.front(), "hake.wav looped") << c.name;
    }
}

// A released stroke starts afresh: the next press does not join the cells between.
TEST(MarkStroke, PenUpStartsANewSegment)
{
    Strokes s;
    s.origin = {2, 3, 4};
    s.brush(2, 10, 1.0f);
    s.release();
    s.brush(12, 10, 1.0f);
    EXPECT_EQ(s.marked(), (CellSet{{2, 10}, {12, 10}}));
    expect_record(s, 0, 0.0f, 7.0f, 6.0f, 0, "first stroke, relative to the work origin");
    expect_record(s, 1, 10.0f, 7.0f, 6.0f, 1, "second stroke");
    // Off the work the stroke lifts the pen of its last record.
    s.host.onWork = false;
    s.brush(0, 0, 1.0f);
    EXPECT_EQ(s.pens[1], 0);
    EXPECT_EQ(s.count, 2);
}

// The spatula: the press only picks the start cell; moving down the screen scrapes nothing,
// moving up (or level) scrapes every square on the way; the paint-all state becomes mixed.
TEST(MarkStroke, SpatulaScrapesOnlyOnUpwardOrLevelMoves)
{
    struct Case {
        const char* name;
        int32_t pressY, moveY;
        CellSet scraped;
    };
    const Case cases[] = {
        {"moved down", 100, 120, {{5, 10}}},
        {"moved up", 100, 80, square(5, 9, 10, 10)},
        {"level", 100, 100, square(5, 9, 10, 10)},
    };
    for (const Case& c : cases) {
        Strokes s;
        for (uint32_t i = 0; i < s.t.grid.cellCount; ++i) s.t.grid.paint[i] = PaintBits::mark;
        s.t.grid.paintState = 1;
        s.paintedAll = 1;
        const CellSet all = s.marked();
        s.spatula(5, 10, c.pressY, 1.0f, false);
        EXPECT_EQ(s.marked(), all) << c.name << ": the press scrapes nothing";
        EXPECT_EQ(s.count, 0) << c.name;
        EXPECT_EQ(s.host.sounds, std::vector<std::string>{"hera1.wav"}) << c.name;
        // The first move after the press, level with it, starts at the cursor; the second goes
        // on from it.
        s.spatula(5, 10, c.pressY, 1.0f, true);
        s.spatula(9, 10, c.moveY, 1.0f, true);
        CellSet want = all;
        for (const auto& cell : c.scraped) want.erase(cell);
        EXPECT_EQ(s.marked(), want) << c.name;
        EXPECT_EQ(s.count, 2) << c.name << ": every move records its point";
        EXPECT_EQ(s.paintedAll, 2) << c.name;
    }
}

// On a thinned mesh a cell between the displayed points has no screen point of its own: the
// redrawn rectangle is the box of the displayed corners around it, not its stale position.
TEST(MarkStroke, RedrawRectangleFromTheDisplayedCorners)
{
    Strokes s;
    mesh_of_three(s.t, 300);
    WorkGrid& g = s.t.grid;
    const size_t n = g.cellCount;
    g.screenXY[4 * 20 + 4] = -30000;
    g.screenXY[n + 4 * 20 + 4] = 30000;
    DirtyRect want;
    for (int32_t r : {3, 6})
        for (int32_t c : {3, 6}) want.grow(g.screenXY[size_t(r) * 20 + size_t(c)], g.screenXY[n + size_t(r) * 20 + size_t(c)]);
    s.brush(4, 4, 1.0f);
    EXPECT_EQ(s.t.screen.dirty, want);
    // A displayed point is its own corner.
    s.release();
    s.brush(6, 3, 1.0f);
    DirtyRect own;
    own.grow(g.screenXY[3 * 20 + 6], g.screenXY[n + 3 * 20 + 6]);
    EXPECT_EQ(s.t.screen.dirty, own);
}

// The trace list holds at most 10000 records; the stroke that finds it full starts it again.
TEST(MarkStroke, FullListStartsAgain)
{
    Strokes s;
    s.count = kTracePointCount - 1;
    s.pens[size_t(s.count - 1)] = 0;
    s.brush(3, 3, 1.0f);
    EXPECT_EQ(s.count, kTracePointCount);
    expect_record(s, kTracePointCount - 1, 3.0f, 3.0f, 10.0f, 1, "the last record");
    s.brush(4, 3, 1.0f);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.pick.last_stroke_column, -1);
    EXPECT_EQ(s.marked(), (CellSet{{3, 3}, {4, 3}}));
}

// Welding: the disc of cells within half the width raised by the height, red while the step
// redraws; the pens' paint bytes with every other bit cleared; the line numbers 0.
TEST(EditStroke, WeldDiscPensAndLines)
{
    struct Case {
        const char* name;
        int32_t pen;
        uint8_t paint;
        int32_t paintStateBefore, paintStateAfter;  // the marks over the work: 0 none, 1 all, 2 mixed
    };
    const Case cases[] = {{"pen 0", 0, 0, 0, 0},
                          {"pen 3", 3, 6, 0, 0},
                          {"pen 8 the mark only", 8, 1, 0, 2},
                          {"pen 12 as pen 0", 12, 0, 0, 0},
                          {"pen 0 clears the marks of a wholly painted work", 0, 0, 1, 2}};
    for (const Case& c : cases) {
        Strokes s;
        s.t.grid.paintState = s.paintedAll = c.paintStateBefore;
        const uint8_t before = uint8_t(PaintBits::sideDown | PaintBits::kernel | 4 |
                                       (c.paintStateBefore == 1 ? PaintBits::mark : 0));
        for (uint32_t i = 0; i < s.t.grid.cellCount; ++i) {
            s.t.grid.paint[i] = before;
            s.t.grid.lines[i] = 77;
        }
        s.edit(kEditWeld, 10, 10, 0.5f, 5.0f, c.pen);
        int raised = 0;
        for (int32_t r = 0; r < 20; ++r)
            for (int32_t col = 0; col < 20; ++col) {
                const bool in = (col - 10) * (col - 10) + (r - 10) * (r - 10) <= 6;
                const size_t k = size_t(r) * 20 + size_t(col);
                EXPECT_EQ(s.h(col, r), in ? 10.5f : 10.0f) << c.name << " " << col << "," << r;
                EXPECT_EQ(s.t.grid.paint[k], in ? c.paint : before)
                    << c.name << " " << col << "," << r;
                EXPECT_EQ(s.t.grid.lines[k], in ? 0 : 77) << c.name;
                raised += in;
            }
        EXPECT_EQ(raised, 21) << c.name;
        EXPECT_EQ(s.t.grid.paintState, c.paintStateAfter) << c.name;
        EXPECT_EQ(s.paintedAll, c.paintStateAfter) << c.name;
        EXPECT_EQ(s.host.redrawCutStates, std::vector<int32_t>{kCutStateInterference}) << c.name;
        EXPECT_EQ(s.t.display->cutState, 0) << c.name;
        EXPECT_EQ(s.host.paintAllEnables, 1) << c.name;
        EXPECT_EQ(s.host.sounds, std::vector<std::string>{"welding.wav"}) << c.name;
        EXPECT_EQ(s.count, 1) << c.name;
        expect_record(s, 0, 10.0f, 10.0f, 10.5f, 1, c.name);
        EXPECT_EQ(s.t.grid.topZ, 10.5) << c.name;
        EXPECT_EQ(s.host.extents, 1) << c.name;
    }
}

// The welder's top Z follows the highest raised cell of the brush, not only the cell under the
// cursor; welding below the top leaves it.
TEST(EditStroke, WeldTopZFollowsTheHighestRaisedCell)
{
    Strokes s;
    s.h(11, 10) = 10.4f;
    s.t.grid.topZ = 10.4;
    s.edit(kEditWeld, 10, 10, 0.5f, 5.0f);
    EXPECT_EQ(s.h(10, 10), 10.5f);
    EXPECT_EQ(s.h(11, 10), 10.4f + 0.5f);
    EXPECT_EQ(s.t.grid.topZ, double(10.4f + 0.5f));

    Strokes low;
    low.t.grid.topZ = 20;
    low.edit(kEditWeld, 10, 10, 0.5f, 5.0f);
    EXPECT_EQ(low.t.grid.topZ, 20.0);
    EXPECT_EQ(low.host.extents, 0);
}

// The grinder levels: the first brush cell fixes the level, every step over a cell that stands
// above the level by at most the depth lowers its brush cells to it; cells more than a depth
// higher are left alone, as are steps over cells already at the level.
TEST(EditStroke, GrinderLevelsAtTheFirstCell)
{
    Strokes s;
    for (int32_t r = 9; r <= 11; ++r) {
        s.h(8, r) = 9.5f;
        s.h(12, r) = 11.0f;
    }
    s.edit(kEditGrind, 4, 10, -1.0f, 3.0f);
    EXPECT_EQ(s.grindLevel, 9.0f);
    s.edit(kEditGrind, 14, 10, -1.0f, 3.0f);
    for (int32_t r = 0; r < 20; ++r)
        for (int32_t c = 0; c < 20; ++c) {
            float want = c == 8 && r >= 9 && r <= 11 ? 9.5f : c == 12 && r >= 9 && r <= 11 ? 11.0f : 10.0f;
            if (r >= 9 && r <= 11 && c >= 3 && c <= 14 && c != 12) want = 9.0f;
            EXPECT_EQ(s.h(c, r), want) << c << "," << r;
        }
    EXPECT_EQ(s.count, 2);
    expect_record(s, 0, 4.0f, 10.0f, 9.0f, 1, "the press, at its new height");
    expect_record(s, 1, 13.0f, 10.0f, 9.0f, 1, "the last step that ground, at the level");
    EXPECT_EQ(s.pick.last_stroke_column, 14);
    EXPECT_EQ(s.host.grindCursors, 2);
    EXPECT_EQ(s.host.sounds, (std::vector<std::string>{"grinder2.wav looped", "grinder2.wav looped"}));
    EXPECT_EQ(s.t.grid.topZ, 10.0) << "removing never raises the top";
}

// Sanding: once per cell entered, by the depth; a move within the cell does nothing.
TEST(EditStroke, SandOncePerCell)
{
    Strokes s;
    s.edit(kEditSand, 6, 6, -0.1f, 1.0f);
    s.edit(kEditSand, 6, 6, -0.1f, 1.0f);
    EXPECT_EQ(s.h(6, 6), 10.0f - 0.1f);
    EXPECT_EQ(s.count, 1);
    s.edit(kEditSand, 7, 6, -0.1f, 1.0f);
    s.edit(kEditSand, 6, 6, -0.1f, 1.0f);
    EXPECT_EQ(s.h(6, 6), 10.0f - 0.1f - 0.1f) << "entered again";
    EXPECT_EQ(s.h(7, 6), 10.0f - 0.1f);
    EXPECT_EQ(s.h(5, 6), 10.0f) << "width 1 is one cell";
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.host.sounds.size(), 3u);
    // Without sound nothing is played; a height change of 0 does nothing.
    Strokes quiet;
    quiet.sound = false;
    quiet.edit(kEditSand, 6, 6, -0.1f, 1.0f);
    quiet.edit(kEditSand, 8, 6, 0.0f, 1.0f);
    EXPECT_TRUE(quiet.host.sounds.empty());
    EXPECT_EQ(quiet.h(8, 6), 10.0f);
    EXPECT_EQ(quiet.count, 1);
}

// On a mesh of 3 cells a facet, after every brush, spatula, grinder and weld step the window
// shows what a fresh full redraw of the same work shows (the weld's redrawn rectangle in the
// red of the interference).
TEST(EditStroke, PartialRedrawsEqualAFullRedrawOnAThinnedMesh)
{
    for (const float azimuth : {300.0f, 120.0f}) {
        Strokes s;
        TestView ref(240, 180);
        ref.block({0, 0, 0}, {19, 19, 10}, 1.0, 1);
        auto mesh3 = [&](TestView& v) { mesh_of_three(v, azimuth); };
        // A shaped work with a pocket, drawn point by point as every stroke leaves it.
        for (int32_t r = 12; r < 18; ++r)
            for (int32_t c = 2; c < 7; ++c) s.h(c, r) = 7.0f;
        s.t.grid.shape = 2;
        s.t.grid.paintState = 2;
        mesh3(s.t);
        mesh3(ref);
        s.t.paint();
        s.host.view = &s.t;
        auto same = [&](const std::string& name, bool red) {
            for (uint32_t i = 0; i < s.t.grid.cellCount; ++i) {
                ref.grid.heights[i] = s.t.grid.heights[i];
                ref.grid.paint[i] = s.t.grid.paint[i];
            }
            ref.grid.shape = s.t.grid.shape;
            ref.grid.paintState = s.t.grid.paintState;
            ref.grid.topZ = s.t.grid.topZ;
            ref.display->draw_project_grid();
            ref.display->cutState = 0;
            ref.paint();
            RasterSurface plain = ref.window;
            ref.display->cutState = kCutStateInterference;
            ref.paint();
            const RasterRect& r = s.host.lastCopied;
            int64_t differ = 0;
            int32_t x0 = 999, x1 = -1, y0 = 999, y1 = -1;
            for (int32_t y = 0; y < 180; ++y)
                for (int32_t x = 0; x < 240; ++x) {
                    const bool in = red && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                    const bool d = s.t.window.row(y)[x] != (in ? ref.window.row(y)[x] : plain.row(y)[x]);
                    differ += d;
                    if (d) { x0 = std::min(x0, x); x1 = std::max(x1, x); y0 = std::min(y0, y); y1 = std::max(y1, y); }
                }

            EXPECT_EQ(differ, 0) << name << " at azimuth " << azimuth << ": pixels " << x0 << ".." << x1 << " x " << y0
                                 << ".." << y1;
        };
        s.brush(4, 4, 1.0f);
        same("brush press on a cell between displayed points", false);
        s.brush(8, 11, 1.0f);
        same("brush drag between displayed points", false);
        s.release();
        s.brush(2, 3, 3.0f);
        same("brush press", false);
        s.brush(16, 8, 3.0f);
        same("brush drag", false);
        s.release();
        s.spatula(15, 8, 100, 1.0f, false);
        s.spatula(15, 8, 100, 1.0f, true);
        s.spatula(4, 4, 90, 1.0f, true);
        same("spatula drag", false);
        s.release();
        s.edit(kEditGrind, 10, 4, -1.0f, 3.0f);
        same("grinder press", false);
        s.edit(kEditGrind, 17, 7, -1.0f, 3.0f);
        same("grinder drag", false);
        s.release();
        s.edit(kEditWeld, 10, 10, 0.5f, 5.0f);
        same("weld", true);
    }
}
