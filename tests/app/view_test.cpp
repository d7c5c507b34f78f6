// The work drawn in the main window: the program started on the headless platform with a work
// box on its command line shows the work, a run leaves the window as a fresh full redraw of the
// cut work shows it, a path display draws the path over the work without cutting it, a resize
// fits the work to the new view, and batch mode draws nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "core/lang.h"
#include "platform/headless/headless.h"
#include "test_util.h"
#include "tests/app/program_fixture.h"
#include "view/axis_triad.h"
#include "view/tool_picture.h"

namespace {

const char* const kIni =
    "[Table]\nTOOL_TABLE=atc.ttl\n"
    "[OUTPUTdata]\nTarget_LOGdir=$D/\n"
    "[Define]\nPITCH(WORK)=0.25\nPITCH(MOVE)=0.5\nNEW CONTROL POINTD=BOX-TOP\nUPDATE=YES\n"
    "[Save]\nDISPLAY=1\nX=10\nY=10\nWIDE=700\nHEIGHT=520\nSHOW=1\n";

// A pocket plunged at (5, 4) and drawn out to (8, 4), a rapid away above the work.
const char* const kProgram = "T1 M06\nG00 X5. Y4. Z8.\nG01 Z3. F100.\nG01 X8.\nG00 Z8.\nG00 X2. Y2.\nM30\n";

// The headless window whose clock moves on by `pace` milliseconds at every reading (0: it never
// moves), with the clock's time of every part of the window put on the screen and what `probe`
// told then.
struct PacedPlatform : HeadlessPlatform {
    uint64_t pace = 0;
    std::vector<uint64_t> shown_at;
    std::function<int64_t()> probe;
    std::vector<int64_t> probed;
    uint32_t tk_clock_ms() override
    {
        set_clock(now() + pace);
        return uint32_t(now());
    }
    void tk_show(const Rect& rect) override
    {
        HeadlessPlatform::tk_show(rect);
        shown_at.push_back(now());
        probed.push_back(probe ? probe() : 0);
    }
};

struct Core : CoreSubsystems {
    std::function<void(App&)> after_steps;
    void cfg_run_command_line_steps(App& app) override
    {
        CoreSubsystems::cfg_run_command_line_steps(app);
        if (after_steps) after_steps(app);
        app_request_exit(app);
    }
};

// The program in a private folder with a work box and an NC program on its command line.
struct Program : ProgramFixture<Core, PacedPlatform> {
    // `defines`: more lines of the [Define] section.
    explicit Program(const std::vector<std::string>& extra = {}, const char* pitch = "0.25", const char* program = kProgram,
                     const std::string& defines = "")
    {
        std::string ini = kIni;
        ini.replace(ini.find("$D/"), 3, dir.dir());
        ini.replace(ini.find("0.25"), 4, pitch);
        ini.insert(ini.find("[Define]\n") + 9, defines);
        write_file(dir.file("velmor.ini"), ini);
        write_file(dir.file("atc.ttl"), "MAGAZINE 1\nFLAT 2, 10 \"F2\"\nLENGTH 20\n");
        write_file(dir.file("job.nc"), program);
        std::vector<std::string> args = {"-D(10,8,5,0,0,0)", dir.file("job.nc")};
        args.insert(args.end(), extra.begin(), extra.end());
        start(args);
    }
};

float height(const App& a, double x, double y)
{
    const WorkGrid& g = a.work;
    return g.heights[size_t(y / g.pitch + 0.5) * size_t(g.nx) + size_t(x / g.pitch + 0.5)];
}

// The work taken as shaped (the full redraw draws facets, as a run does) and drawn so in full.
void redraw_shaped(App& a)
{
    a.work.shape = 2;
    a.state.redraw_all = 1;
    a.platform.window_invalidate(nullptr);
    a.platform.window_update();
}

// The window's pixels.
RasterSurface window_copy(App& a) { return a.platform.window_raster(); }

// The work of the App drawn afresh through the view alone: the same work box and cells, the same
// camera, a screen grid, back buffer and window of its own, one full redraw with the tool at the
// control point (its outline built anew from the current tool) and the axis triad over it.
RasterSurface fresh_full_redraw(App& a)
{
    Settings settings = a.settings;
    DefineSettings& define = settings.define;
    ViewState view = a.view;
    ScreenGrid screen;
    DrawState draw;
    const RasterPixel background = a.resources.backgroundBrush.colour;
    EXPECT_EQ(draw_create_back_buffer(draw, a.draw.back_buffer_bitmap.width, a.draw.back_buffer_bitmap.height,
                                      background),
              1);
    draw_set_view_rect(draw, a.draw.view_rect);
    WorkGrid grid;
    work_configure(grid, settings.dmf);
    WorkState state;
    ViewDisplay display(view, screen, draw, grid, define, a.resources);
    std::array<double, 3> toolPosition{}, origin{};
    EXPECT_EQ(work_define_block(grid, state, display, define, a.work.blockMin, a.work.blockMax, a.work.pitch,
                                UndoNcLink{toolPosition, origin}),
              1);
    EXPECT_EQ(grid.cellCount, a.work.cellCount);
    std::copy_n(a.work.heights, grid.cellCount, grid.heights);
    std::copy_n(a.work.paint, grid.cellCount, grid.paint);
    grid.shape = a.work.shape;
    grid.paintState = a.work.paintState;
    view = a.view;
    display.draw_set_decimation(1);
    display.draw_project_grid();
    draw.redraw_all = 1;
    RasterSurface window;
    EXPECT_EQ(raster_create(window, a.platform.window_raster().width, a.platform.window_raster().height, 0), 1);
    DrawContext ctx = display.context();
    PaintServices services;
    ToolOutline outline;
    draw_alloc_tool_tables(outline, 0);
    const int32_t tool = a.run.tool_in_spindle >= 0 ? a.run.tool_in_spindle : a.tool_table.initial_tool;
    draw_build_tool_outline(outline, a.current_tool, a.tool_table.tool_arbors[size_t(tool)], a.work.pitch, 0);
    ToolPictureContext tool_ctx{view, a.resources, a.current_tool, draw.view_clip_region, true, false,
                                a.work.originX, a.work.originY, a.nc.state.origin, {}};
    services.drawTool = [&](RasterDC& w) {
        draw_project_tool(outline, tool_ctx, a.nc.state.toolPosition);
        draw_tool_outline(outline, tool_ctx, w);
    };
    services.drawAxisTriad = [&](RasterDC& w) {
        AxisOverlayState axes;
        const AxisOverlayContext axis_ctx{view, a.resources, draw.view_clip_region,
                                          {a.settings.panel.panelColumn.right + 40, a.platform.client_rect().bottom - 40},
                                          a.work.shape != 0, a.settings.define.basic_axis, a.work.originX, a.work.originY,
                                          a.nc.state.origin, a.nc.state.toolPosition, 0};
        draw_axis_triad(axes, axis_ctx, w);
    };
    draw_paint_view(ctx, window, services);
    return window;
}

// Pixels of the view rectangle that differ between two pictures.
int64_t differing(const RasterSurface& a, const RasterSurface& b, const RasterRect& r)
{
    if (a.width != b.width || a.height != b.height) return -1;
    int64_t n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            if (a.row(y)[x] != b.row(y)[x]) ++n;
    return n;
}

// Whether the parts of the window put on the screen since `first` cover the rectangle.
bool shown_since(const HeadlessPlatform& platform, size_t first, const RasterRect& r)
{
    Rect all;
    for (size_t i = first; i < platform.shown.size(); ++i) all = rect_union(all, platform.shown[i]);
    return all.left <= r.left && all.top <= r.top && all.right >= r.right && all.bottom >= r.bottom;
}

// Pixels of the view rectangle that changed from `before` to `after` and lie in none of the parts
// of the window put on the screen since `first`.
int64_t changed_unshown(const HeadlessPlatform& platform, size_t first, const RasterSurface& before,
                        const RasterSurface& after, const RasterRect& r)
{
    int64_t n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            if (before.row(y)[x] == after.row(y)[x]) continue;
            bool shown = false;
            for (size_t i = first; i < platform.shown.size() && !shown; ++i) {
                const Rect& s = platform.shown[i];
                shown = x >= s.left && x < s.right && y >= s.top && y < s.bottom;
            }
            if (!shown) ++n;
        }
    return n;
}

// Pixels of the view rectangle that are not the background.
int64_t work_pixels(const RasterSurface& s, const RasterRect& r, RasterPixel background)
{
    int64_t n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            if (s.row(y)[x] != background) ++n;
    return n;
}

}  // namespace

// Every kind of cutting run from the window. The defined work is shown as a full redraw shows
// it. A run that shows only its result leaves the window as a fresh full redraw of the cut work.
// The runs that draw the changed cells at every step or once per move leave it so as well once
// the work was shaped before them (an uncut block is drawn as three faces, whose edges the
// facets of a shaped work do not cover pixel for pixel, and a run redraws only what it changes).
TEST(CoreView, CuttingRunsLeaveTheWindowAsAFreshFullRedraw)
{
    struct Case {
        const char* name;
        uint32_t command;
        bool shaped_before;
        const char* pitch;
        int32_t want_mesh_step;  // 0: more than one cell a facet
    };
    const Case cases[] = {
        {"cut and show the result of the defined block", 32776, false, "0.25", 1},
        {"cut and show the result of a shaped work", 32776, true, "0.25", 1},
        {"real cut, drawn at every step", 32774, true, "0.25", 1},
        {"skip cut, drawn once per move", 32775, true, "0.25", 1},
        {"real cut of a thinned mesh", 32774, true, "0.02", 0},
        {"cut and show the result of a thinned mesh", 32776, false, "0.02", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p({}, c.pitch);
        int64_t shown_before = 0, changed = 0, before_vs_fresh = -1, after_vs_fresh = -1, unshown = -1;
        float plunge = 0, end = 0;
        int32_t mesh_step = 0;
        p.core.after_steps = [&](App& a) {
            ASSERT_EQ(a.display, &a.view_display);
            ASSERT_EQ(a.work.shape, 1);
            if (c.shaped_before) {
                redraw_shaped(a);
            }
            const RasterRect r = a.draw.view_rect;
            const RasterSurface before = window_copy(a);
            shown_before = work_pixels(before, r, a.resources.backgroundBrush.colour);
            before_vs_fresh = differing(before, fresh_full_redraw(a), r);
            const size_t first = p.platform.shown.size();
            a.platform.send_command(c.command);
            // What the run drew is on the screen when it returns: the parts it put there cover
            // every pixel it changed (and no more need be put there).
            unshown = changed_unshown(p.platform, first, before, window_copy(a), r);
            p.platform.run_until_idle();
            const RasterSurface after = window_copy(a);
            changed = differing(before, after, r);
            after_vs_fresh = differing(after, fresh_full_redraw(a), r);
            plunge = height(a, 5, 4);
            end = height(a, 8, 4);
            mesh_step = a.screen.meshStep;
        };
        EXPECT_EQ(p.run(), 0);
        EXPECT_GT(shown_before, 10000) << "the defined work fills the view";
        EXPECT_EQ(before_vs_fresh, 0) << "the work before the run as a full redraw draws it";
        EXPECT_FLOAT_EQ(plunge, 3.0f);
        EXPECT_FLOAT_EQ(end, 3.0f);
        EXPECT_GT(changed, 100) << "the run drew the cut";
        EXPECT_EQ(unshown, 0) << "what the run drew is on the screen when it returns";
        EXPECT_EQ(after_vs_fresh, 0) << "mesh step " << mesh_step;
        if (c.want_mesh_step) {
            EXPECT_EQ(mesh_step, c.want_mesh_step);
        } else {
            EXPECT_GT(mesh_step, 1);
        }
    }
}

// The two path displays draw the path of every move over the work, in their own pens, and cut
// nothing.
TEST(CoreView, PathDisplaysDrawThePathAndLeaveTheWorkUncut)
{
    struct Case {
        const char* name;
        uint32_t command;
        int slot;  // the colour of the path's pens
    };
    const Case cases[] = {
        {"programmed points", 32777, 18},
        {"tool tip", 32778, 19},
    };
    std::vector<RasterSurface> pictures;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        int64_t changed = 0, foreign = 0;
        bool heights_kept = false, paint_kept = false, shown = false;
        RasterSurface after;
        p.core.after_steps = [&](App& a) {
            const RasterRect r = a.draw.view_rect;
            const std::vector<float> heights(a.work.heights, a.work.heights + a.work.cellCount);
            const std::vector<uint8_t> paint(a.work.paint, a.work.paint + a.work.cellCount);
            const RasterSurface before = window_copy(a);
            const size_t first = p.platform.shown.size();
            a.platform.send_command(c.command);
            shown = shown_since(p.platform, first, r);
            p.platform.run_until_idle();
            after = window_copy(a);
            const RasterPixel pen = draw_pixel(a.settings.colours.colours[size_t(c.slot)]);
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left; x < r.right; ++x) {
                    if (before.row(y)[x] == after.row(y)[x]) continue;
                    ++changed;
                    if (after.row(y)[x] != pen) ++foreign;
                }
            heights_kept = std::equal(heights.begin(), heights.end(), a.work.heights);
            paint_kept = std::equal(paint.begin(), paint.end(), a.work.paint);
        };
        EXPECT_EQ(p.run(), 0);
        EXPECT_GT(changed, 50) << "the path is drawn";
        EXPECT_EQ(foreign, 0) << "only in the path's colour";
        EXPECT_TRUE(shown);
        EXPECT_TRUE(heights_kept);
        EXPECT_TRUE(paint_kept);
        pictures.push_back(std::move(after));
    }
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_NE(pictures[0].pixels, pictures[1].pixels) << "the tool tip and the programmed points lie apart";
}

// A paused run shows the work as far as it is cut, drawn in full at the pause, also when it
// draws nothing else until its end, and a run that draws at every step with the tool picture
// waiting between its times on the screen.
TEST(CoreView, PauseShowsTheWorkCutSoFar)
{
    struct Case {
        const char* name;
        uint32_t command;
    };
    const Case cases[] = {{"cut and show the result", 32776}, {"skip cut", 32775}, {"real cut", 32774}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p({}, "0.25", "T1 M06\nG00 X5. Y4. Z8.\nG01 Z3. F100.\nM00\nG01 X8.\nM30\n");
        RunPhase phase = RunPhase::Idle;
        float plunge = 0, end = 0;
        int64_t paused_vs_fresh = -1, changed = 0;
        p.core.after_steps = [&](App& a) {
            redraw_shaped(a);  // so that the skip cut's picture is a full redraw's
            const RasterSurface before = window_copy(a);
            a.platform.send_command(kCmdRunModeBase + kRunModeM00);
            a.platform.send_command(c.command);
            phase = a.state.gate.phase;
            const RasterSurface paused = window_copy(a);
            changed = differing(before, paused, a.draw.view_rect);
            paused_vs_fresh = differing(paused, fresh_full_redraw(a), a.draw.view_rect);
            plunge = height(a, 5, 4);
            end = height(a, 8, 4);
            app_stop_paused_run(a);
        };
        EXPECT_EQ(p.run(), 0);
        EXPECT_EQ(phase, RunPhase::Paused);
        EXPECT_FLOAT_EQ(plunge, 3.0f);
        EXPECT_FLOAT_EQ(end, 5.0f) << "the move after M00 waits";
        EXPECT_GT(changed, 100);
        EXPECT_EQ(paused_vs_fresh, 0);
    }
}

// A resize moves the view's centre to the middle of the new view; with UPDATE on it also fits
// the work to it, else the scale stays. Once the size has settled the window shows the full
// redraw of the work.
TEST(CoreView, ResizeCentresAndFitsAsUpdateSays)
{
    struct Case {
        const char* update;
        bool fits;
    };
    const Case cases[] = {{"YES", true}, {"NO", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        Program p;
        std::string ini = read_file(p.dir.file("velmor.ini"));
        ini.replace(ini.find("UPDATE=YES"), 10, std::string("UPDATE=") + c.update);
        write_file(p.dir.file("velmor.ini"), ini);
        double scale_before = 0, scale_after = 0;
        std::array<double, 2> origin{};
        RasterRect view;
        int64_t after_vs_fresh = -1, shown = 0;
        p.core.after_steps = [&](App& a) {
            scale_before = a.view.scale;
            p.platform.user_resize(SizeRestored, 400, 300);
            p.platform.advance(1000);
            p.platform.run_until_idle();
            scale_after = a.view.scale;
            origin = a.view.screenOrigin;
            view = a.draw.view_rect;
            const RasterSurface after = window_copy(a);
            after_vs_fresh = differing(after, fresh_full_redraw(a), view);
            shown = work_pixels(after, view, a.resources.backgroundBrush.colour);
        };
        EXPECT_EQ(p.run(), 0);
        EXPECT_EQ(view.right, 400);
        EXPECT_EQ(view.bottom, 300);
        EXPECT_DOUBLE_EQ(origin[0], (view.left + view.right) / 2 + 0.5);
        EXPECT_DOUBLE_EQ(origin[1], (view.top + view.bottom) / 2 + 0.5);
        if (c.fits) {
            EXPECT_LT(scale_after, scale_before) << "a smaller view shows the work smaller";
        } else {
            EXPECT_EQ(scale_after, scale_before);
        }
        EXPECT_GT(shown, 1000);
        EXPECT_EQ(after_vs_fresh, 0);
    }
}

// In batch mode the run cuts the work, and nothing is drawn: the display stays the null one, the
// window and the back buffer keep their first pixels.
// A run that cuts while the window is minimised has no view to draw into: restored at its old
// size, the window shows the cut work, not the picture from before the run.
TEST(CoreView, RunWhileMinimisedIsShownWhenRestored)
{
    Program p;
    int64_t diff = -1;
    float cut = 0;
    p.core.after_steps = [&](App& a) {
        redraw_shaped(a);
        p.platform.user_resize(SizeMinimised, 0, 0);
        p.platform.run_until_idle();
        a.platform.send_command(kCmdRealCut);
        p.platform.run_until_idle();
        p.platform.user_resize(SizeRestored, 700, 520);
        p.platform.advance(1000);
        p.platform.run_until_idle();
        cut = height(a, 8, 4);
        diff = differing(window_copy(a), fresh_full_redraw(a), a.draw.view_rect);
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
    EXPECT_FLOAT_EQ(cut, 3.0f) << "the run cut the work";
    EXPECT_EQ(diff, 0);
}

TEST(CoreView, BatchModeDrawsNothing)
{
    Program p({"-X6", "-O", "out.dmf"});
    bool null_display = false, no_timer_view = false, window_blank = false, buffer_blank = false;
    float plunge = 0;
    p.core.after_steps = [&](App& a) {
        null_display = a.display == &a.no_display;
        no_timer_view = a.timers.view == nullptr;
        const RasterSurface& w = a.platform.window_raster();
        window_blank = std::all_of(w.pixels.begin(), w.pixels.end(), [](RasterPixel x) { return x == 0; });
        const RasterSurface& b = a.draw.back_buffer_bitmap;
        const RasterPixel background = draw_pixel(a.settings.colours.colours[24]);
        buffer_blank = !b.pixels.empty() && std::all_of(b.pixels.begin(), b.pixels.end(),
                                                        [&](RasterPixel x) { return x == background; });
        plunge = height(a, 5, 4);
    };
    p.run();
    EXPECT_TRUE(null_display);
    EXPECT_TRUE(no_timer_view);
    EXPECT_TRUE(window_blank);
    EXPECT_TRUE(buffer_blank);
    EXPECT_FLOAT_EQ(plunge, 3.0f) << "the run was carried out";
}

// A real cut draws the cells its steps changed, merged over the steps between two times on the
// screen, and puts them there at most every 20 ms of the platform's clock: the picture it leaves
// (and the one of a pause) is the same whatever the pace of the clock, from one that never moves
// (everything at the end) to one that makes every step due, and with the default settings it is
// a fresh full redraw. A red interference and the path drawn before each move stay where they
// are at every pace.
TEST(CoreView, RealCutPictureIsTheSameAtEveryPaceOfTheScreen)
{
    const char* const zigzag =
        "T1 M06\nG00 X1. Y1. Z8.\nG01 Z4. F100.\nG01 X9.\nG01 Y2.\nG01 X1.\nG01 Y3. Z3.5\nG01 X9.\n"
        "G01 Y5.\nG01 X1. Z3.\nG00 Z8.\nM30\n";
    // A row cut, then a rapid back just above its floor: the rapid's path lies over the row's cells.
    const char* const back_over = "T1 M06\nG00 X1. Y1. Z8.\nG01 Z4. F100.\nG01 X9.\nG00 Z4.5\nG00 X1.\nG00 Z8.\nM30\n";
    // Cut by feed, then a rapid into the work: an interference ends the run.
    const char* const rapid_in = "T1 M06\nG00 X1. Y1. Z8.\nG01 Z4. F100.\nG01 X9.\nG00 Y5. Z3.\nG01 X1.\nM30\n";
    const char* const paused = "T1 M06\nG00 X1. Y1. Z8.\nG01 Z4. F100.\nG01 X9.\nG01 Y3.\nM00\nG01 X1.\nM30\n";
    struct Case {
        const char* name;
        const char* program;
        const char* defines;
        bool full_redraw;  // the picture is a fresh full redraw's
        bool pause;
    };
    const Case cases[] = {
        {"tool shown", zigzag, "", true, false},
        {"tool hidden", zigzag, "TOOL DISPLAY=OFF\n", true, false},
        {"interference", rapid_in, "INTERFERENCE=YES\n", false, false},
        {"path before each move", back_over, "PATH(START)=YES\n", false, false},
        {"path before each move, tool hidden", back_over, "PATH(START)=YES\nTOOL DISPLAY=OFF\n", false, false},
        {"pause", paused, "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<RasterPixel>> pictures;
        for (const uint64_t pace : {0, 1, 3, 25}) {
            SCOPED_TRACE(pace);
            Program p({}, "0.25", c.program, c.defines);
            int64_t vs_fresh = -1, changed = 0, unshown = -1;
            size_t during = 0, too_soon = 0, while_cutting = 0;
            RunPhase phase = RunPhase::Idle;
            p.core.after_steps = [&](App& a) {
                redraw_shaped(a);  // the partial redraws cover a full redraw's pixels
                const RasterRect r = a.draw.view_rect;
                const RasterSurface before = window_copy(a);
                if (c.pause) a.platform.send_command(kCmdRunModeBase + kRunModeM00);
                p.platform.pace = pace;
                p.platform.probe = [&a] { return a.run.step.stamps; };
                const size_t first = p.platform.shown.size();
                a.platform.send_command(32774);
                p.platform.pace = 0;
                p.platform.probe = nullptr;
                const RasterSurface after = window_copy(a);
                phase = a.state.gate.phase;
                unshown = changed_unshown(p.platform, first, before, after, r);
                during = p.platform.shown.size() - first;
                // While the run cuts, each time on the screen comes 20 ms or more after the one
                // before; the end shows the rest at once.
                const int64_t stamps = a.run.step.stamps;
                for (size_t i = first; i < p.platform.shown.size(); ++i) {
                    if (p.platform.probed[i] >= stamps) continue;
                    ++while_cutting;
                    if (i > first && p.platform.shown_at[i] - p.platform.shown_at[i - 1] < 20) ++too_soon;
                }
                changed = differing(before, after, r);
                vs_fresh = differing(after, fresh_full_redraw(a), r);
                pictures.push_back(std::vector<RasterPixel>(after.pixels.begin(), after.pixels.end()));
                if (c.pause) app_stop_paused_run(a);
            };
            EXPECT_EQ(p.run(), 0);
            EXPECT_EQ(phase, c.pause ? RunPhase::Paused : RunPhase::Idle);
            EXPECT_GT(changed, 100) << "the run drew the cut";
            EXPECT_EQ(unshown, 0) << "what the run drew is on the screen when it returns";
            EXPECT_GE(during, 1u) << "at least once on the screen";
            EXPECT_EQ(too_soon, 0u) << "at most once every 20 ms";
            if (pace == 0) EXPECT_EQ(while_cutting, 0u) << "a clock that never moves: only at the end";
            else EXPECT_GT(while_cutting, 1u) << "the run shows its progress";
            if (c.full_redraw) EXPECT_EQ(vs_fresh, 0);
            else EXPECT_GT(vs_fresh, 0) << "the red or the path stays in the window";
        }
        ASSERT_EQ(pictures.size(), 4u);
        for (size_t i = 1; i < pictures.size(); ++i) EXPECT_TRUE(pictures[i] == pictures[0]) << "pace " << i;
    }
}

// The high-speed skip cut draws each swept move's cells: the picture it leaves is a fresh full
// redraw's.
TEST(CoreView, HighSpeedSkipCutLeavesAFullRedrawsPicture)
{
    const char* const zigzag = "T1 M06\nG00 X1. Y1. Z8.\nG01 Z4. F100.\nG01 X9.\nG01 Y2.\nG01 X1.\nG01 Y3. Z3.5\nG01 X9. Z3.\n"
                               "G01 Y5. Z3.5\nG01 X1. Z4.\nG00 Z8.\nM30\n";
    Program p({}, "0.05", zigzag, "");
    write_file(p.dir.file("atc.ttl"), "MAGAZINE 1\nBALL 2, 10 \"B2\"\nLENGTH 20\n");
    int64_t changed = 0, vs_fresh = -1;
    p.core.after_steps = [&](App& a) {
        redraw_shaped(a);
        const RasterRect r = a.draw.view_rect;
        const RasterSurface before = window_copy(a);
        p.platform.pace = 3;
        a.platform.send_command(kCmdFastSkipCut);
        p.platform.pace = 0;
        const RasterSurface after = window_copy(a);
        changed = differing(before, after, r);
        vs_fresh = differing(after, fresh_full_redraw(a), r);
    };
    EXPECT_EQ(p.run(), 0);
    EXPECT_GT(changed, 100) << "the run drew the cut";
    EXPECT_EQ(vs_fresh, 0);
}
