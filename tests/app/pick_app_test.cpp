// Picking in the program on the headless platform: the cursor lookup and the command-menu skip,
// measuring picks and their panel rows, the NC line of a cell with its blink and the editor's
// jump, a lookup while a run is paused inside a sub-program, and the watched cell of a run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/input/pick_actions.h"
#include "panel_program.h"

namespace {

// 100 x 80 x 30 at a pitch of 1 mm: picks land on whole millimetres.
const std::vector<std::string> kBox = {"-D(100,80,30,0,0,0)", "-P(1,1)"};

std::vector<std::string> with(std::vector<std::string> a, std::vector<std::string> b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Point screen_of(const App& a, int32_t column, int32_t row)
{
    const WorkGrid& g = a.work;
    const size_t at = size_t(row) * size_t(g.nx) + size_t(column);
    return Point{g.screenXY[at], g.screenXY[size_t(g.cellCount) + at]};
}

float height(const App& a, int32_t column, int32_t row)
{
    return a.work.heights[size_t(row) * size_t(a.work.nx) + size_t(column)];
}

// A point of the view that shows no work: its top left corner.
Point background(const App& a) { return Point{a.state.view_rect.left + 3, a.state.view_rect.top + 3}; }

// An editor of the test's that is connected, jumps by byte offset and records its jumps.
struct EditorLinks : CoreLinks {
    using CoreLinks::CoreLinks;
    bool editor_connected() override { return true; }
    bool editor_offers_jump2() override { return true; }
    void ext_jump_to_line(int32_t line, int64_t argument) override { jumps.push_back({line, argument}); }
    std::vector<std::pair<int32_t, int64_t>> jumps;
};

// Ten lines of which line 7 is "G01 X7. (SEVEN)".
std::string ten_lines()
{
    std::string t;
    for (int i = 1; i <= 10; ++i) t += i == 7 ? "G01 X7. (SEVEN)\r\n" : "(LINE " + std::to_string(i) + ")\n";
    return t;
}

constexpr uint32_t kPaletteMeasure = 250, kPaletteFindLine = 254, kPaletteWatchFirst = 248;

}  // namespace

TEST(PickInWindow, CursorCellAndTheCommandMenuSkip)
{
    PanelProgram p(with(kBox, {"$D/pocket.nc"}), true);
    p.core.after_steps = [&](App& a) {
        p.platform.mouse = screen_of(a, 40, 30);
        int32_t c = 0, r = 0;
        EXPECT_EQ(draw_cursor_cell(a, c, r), 1);
        EXPECT_EQ(c, 40);
        EXPECT_EQ(r, 30);
        EXPECT_EQ(a.pick.last_mouse, (RasterPoint{p.platform.mouse.x, p.platform.mouse.y}));
        a.pick.skip_cursor_pick = 1;
        EXPECT_EQ(draw_cursor_cell(a, c, r), 0);
        EXPECT_EQ(c, -1);
        EXPECT_EQ(a.pick.picked_column, -1);
        EXPECT_EQ(draw_cursor_cell(a, c, r), 1) << "the skip holds once";
        EXPECT_EQ(c, 40);
        p.platform.mouse = background(a);
        EXPECT_EQ(draw_cursor_cell(a, c, r), 0);
    };
    p.run();
}

// Measuring picks: the same cell twice adds one point, the deltas and distance of the second
// point, a flat row's radius as a plane, three points on a line as a line; the measured cells
// show them and a red cross marks the pick.
TEST(PickInWindow, MeasuringPicks)
{
    PanelProgram p(with(kBox, {"$D/pocket.nc"}), true);
    p.core.after_steps = [&](App& a) {
        const PanelCells& cells = a.settings.panel;
        a.platform.send_command(kPaletteMeasure);
        ASSERT_EQ(a.state.cursor_mode, 1);
        const Point first = screen_of(a, 20, 30);
        p.click(first.x, first.y);
        EXPECT_EQ(a.state.trace_count, 1);
        EXPECT_EQ(raster_get_pixel(a.platform.window_raster(), first.x + 2, first.y), a.resources.redPen.colour);
        p.platform.painted.clear();
        p.click(first.x, first.y);
        EXPECT_EQ(a.state.trace_count, 1) << "the same cell again adds no point";
        EXPECT_TRUE(p.platform.painted.empty()) << "and redraws nothing";

        const Point second = screen_of(a, 23, 34);
        p.click(second.x, second.y);
        EXPECT_EQ(a.state.trace_count, 2);
        EXPECT_EQ(p.last_cell(cells.measuredValue[1])->text, "\t\t    2");
        EXPECT_EQ(p.last_cell(cells.measuredValue[5])->text, "\t\t    3.000");
        EXPECT_EQ(p.last_cell(cells.measuredValue[6])->text, "\t\t    4.000");
        EXPECT_EQ(p.last_cell(cells.measuredValue[8])->text, "\t\t    5.000");
        EXPECT_EQ(p.last_cell(cells.measuredValue[9])->text, "\t*PLANE*");
        EXPECT_EQ(p.last_cell(cells.measuredValue[11])->text, "\t-") << "two points have no circle";
        EXPECT_EQ(p.last_cell(cells.measuredValue[2])->text, "\t\t   23.000");

        const Point third = screen_of(a, 26, 38);
        p.click(third.x, third.y);
        EXPECT_EQ(p.last_cell(cells.measuredValue[11])->text, "\t*LINE*");
        EXPECT_EQ(a.pick.measure[6], kRadiusLine);
    };
    p.run();
}

// The NC line of a picked cell: line 7 in red with its text, blinking three times and sent to
// the editor with its byte offset; a line of a generated move in yellow, blinking twice; a cell
// no line cut; a pick beside the work; a program deleted since.
TEST(PickInWindow, FindTheNcLineOfACell)
{
    struct Case {
        const char* name;
        int32_t stored;     // the line-number layer at the cell; 99 picks beside the work
        bool deleted;
        const char* text;   // of the NC text cell
        uint32_t colour;    // of the line number, 0 none
        std::vector<uint32_t> sleeps;
        size_t boxes;
    };
    const Case cases[] = {
        {"line 7", 7, false, "G01 X7. (SEVEN)", status_rgb(255, 0, 0), {100, 100, 100, 100}, 0},
        {"line -7", -7, false, "G01 X7. (SEVEN)", status_rgb(255, 255, 0), {200, 100}, 0},
        {"not cut", 0, false, "Not Cut", 0, {}, 0},
        {"beside the work", 99, false, "-", 0, {}, 0},
        {"deleted program", 7, true, "-", 0, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelProgram p(with(kBox, {"$D/ten.nc"}), true);
        write_file(p.dir.file("ten.nc"), ten_lines());
        EditorLinks links(*p.app);
        p.app->links = &links;
        p.core.after_steps = [&](App& a) {
            const PanelCells& cells = a.settings.panel;
            a.platform.send_command(kPaletteFindLine);
            ASSERT_FALSE(a.work.lines.empty());
            a.work.lines[size_t(30) * size_t(a.work.nx) + 50] = c.stored;
            if (c.deleted) std::filesystem::remove(p.dir.file("ten.nc"));
            const Point at = c.stored == 99 ? background(a) : screen_of(a, 50, 30);
            p.platform.sleeps.clear();
            p.platform.painted.clear();
            p.platform.shown.clear();
            const size_t boxes = p.platform.boxes.size();
            p.click(at.x, at.y);
            EXPECT_EQ(p.platform.sleeps, c.sleeps);
            EXPECT_EQ(p.platform.boxes.size(), boxes + c.boxes);
            const StatusCell* number = p.last_cell(cells.ncLabel, StatusKind::Text);
            const StatusCell* text = p.last_cell(cells.ncText, c.colour ? StatusKind::Text : StatusKind::Cell);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text, c.text);
            if (c.colour) {
                ASSERT_NE(number, nullptr);
                EXPECT_EQ(number->text, "7: ");
                EXPECT_EQ(number->text_colour, c.colour);
                EXPECT_EQ(text->text_colour, c.colour);
                // Every state of the blink reached the screen before its wait.
                size_t strips = 0;
                for (const Rect& r : p.platform.shown)
                    strips += r.top <= 0 && r.bottom >= 15 && r.left <= cells.ncLabel.left && r.right >= 800;
                EXPECT_EQ(strips, c.sleeps.size() + 1);
                ASSERT_EQ(links.jumps.size(), 1u);
                EXPECT_EQ(links.jumps[0].first, 7);
                EXPECT_EQ(links.jumps[0].second, int64_t(6 * 9));  // six lines "(LINE n)\n" before it
            } else {
                EXPECT_EQ(number, nullptr);
                EXPECT_TRUE(links.jumps.empty());
            }
        };
        p.run();
    }
}

// A lookup while the run is paused inside a sub-program, after a main-program line longer than
// 256 bytes, then GO: the run goes on where it was and the work ends as an uninterrupted run
// leaves it.
TEST(PickInWindow, LookupDuringAPauseInsideASubprogram)
{
    const std::string main = "%\nO2000\nG90 G54 G17 G40 G49 G80\nT2 M06\nS3000 M03\n(" + std::string(400, 'L') +
                             ")\nG00 X20. Y20.\nG43 Z50. H02\nG00 Z32.\nM98<CUT.NC>\nG00 Z50.\nM30\n";
    const std::string sub = "G01 Z28. F300.\nG01 X40.\nM00\nG01 Y40.\nG01 X20.\nM99\n";
    std::vector<float> paused_run, plain_run;
    std::string shown;
    for (const bool pause : {false, true}) {
        PanelProgram p(with(kBox, {"$D/main.nc"}), true);
        write_file(p.dir.file("main.nc"), main);
        write_file(p.dir.file("CUT.NC"), sub);
        std::vector<float>& out = pause ? paused_run : plain_run;
        p.core.after_steps = [&](App& a) {
            if (!pause) a.platform.send_command(32853);  // non-stop: the M00 does not pause
            a.platform.send_command(32774);
            if (pause) {
                ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
                ASSERT_GT(a.nc.nc_sub_depth, 0);
                a.platform.send_command(kPaletteFindLine);
                const Point at = screen_of(a, 30, 20);  // cut by the sub-program's G01 X40.
                p.click(at.x, at.y);
                shown = a.panel.state.panel_nc_line;
                p.click(75, 140);  // GO
                p.platform.run_until_idle();
            }
            EXPECT_EQ(a.state.gate.phase, RunPhase::Idle);
            EXPECT_EQ(a.nc.nc_alarm, 0);
            out.assign(a.work.heights, a.work.heights + a.work.cellCount);
        };
        p.run();
    }
    EXPECT_EQ(shown, "M98<CUT.NC>") << "the call's line, counted in whole lines";
    ASSERT_EQ(paused_run.size(), plain_run.size());
    ASSERT_FALSE(plain_run.empty());
    EXPECT_EQ(paused_run, plain_run);
    // Z28 less the 0.01 wear of H02.
    EXPECT_NEAR(plain_run[size_t(40) * 101 + 20], 28.01, 1e-4) << "the sub-program cut to its end";
}

// The watched cell: a run pauses after the block that first cuts it; a pick beside the work
// leaves no watched cell.
TEST(PickInWindow, WatchFirstCutPausesTheRun)
{
    const std::string program = "%\nO3000\nG90 G54 G17 G40 G49 G80\nT2 M06\nS3000 M03\nG00 X10. Y10.\n"
                                "G43 Z50. H02\nG00 Z32.\nG01 Z28. F300.\nG01 X30.\nG01 Y30.\nG01 X10.\nG00 Z50.\nM30\n";
    PanelProgram p(with(kBox, {"$D/watch.nc"}), true);
    write_file(p.dir.file("watch.nc"), program);
    p.core.after_steps = [&](App& a) {
        a.platform.send_command(kPaletteWatchFirst);
        EXPECT_EQ(a.state.cursor_mode, 8);
        p.click(background(a).x, background(a).y);
        EXPECT_EQ(a.work_state.watch_cell, a.work.cellCount + 1) << "beside the work: none";
        const Point at = screen_of(a, 30, 30);
        p.click(at.x, at.y);
        EXPECT_EQ(a.work_state.watch_cell, uint32_t(30 * 101 + 30));
        EXPECT_EQ(a.state.trace_count, 0) << "a watch pick records no point";

        a.platform.send_command(32774);
        ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
        EXPECT_NEAR(height(a, 30, 30), 28.01, 1e-4) << "G01 Y30. cut the cell";
        EXPECT_FLOAT_EQ(height(a, 10, 30), 30.0f) << "G01 X10. waits";
        EXPECT_EQ(a.nc.nc_line_count, 12) << "held at the line after";
        EXPECT_EQ(p.last_cell(a.settings.panel.ncLabel)->text, "\t\t12:");
        app_stop_paused_run(a);
    };
    p.run();
}
