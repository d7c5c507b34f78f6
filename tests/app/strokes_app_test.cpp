// The strokes through the program on the headless platform: the palette chooses the brush, a
// press, drag and release paint marks under the cursor and record the trace with the pen lifted
// at the release; the welder raises the heights and the top Z shown in the panel; the grinder's
// level is forgotten at every release; command 32793 writes the traced path, which the
// inspection tool reads back to the traced points, and a write that fails leaves the older file.
#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <cmath>
#include <sstream>

#include "sound_util.h"
#include "spawn_util.h"
#include "core/command_ids.h"
#include "platform/file_io.h"
#include "platform/numtext.h"
#include "view/pick.h"
#include "view/trace_nc.h"
#include "view_input.h"

namespace {

const std::vector<std::string> kBox = {"-D(100,80,30,0,0,0)"};

struct Cell {
    int32_t column = -1, row = 0;
};

Cell cell_under(App& a, int32_t x, int32_t y)
{
    const Rect& v = a.state.view_rect;
    Cell c;
    draw_screen_to_cell(a.screen, a.work, RasterRect{v.left, v.top, v.right, v.bottom}, x, y, c.column, c.row);
    return c;
}

size_t at(const App& a, Cell c) { return size_t(c.row) * size_t(a.work.nx) + size_t(c.column); }

void choose(ViewInput& in, HeadlessPlatform& p, uint32_t command)
{
    p.popup_choices.push_back(command);
    in.right_down(420, 310);
    in.right_up(420, 310);
}

// A stroke: the press at the first point, moves through the others, the release at the last.
void stroke(ViewInput& in, const std::vector<Point>& points)
{
    in.left_down(points.front().x, points.front().y);
    for (size_t i = 1; i < points.size(); ++i) {
        in.move(points[i].x, points[i].y);
    }
    in.left_up(points.back().x, points.back().y);
}

// The end points of the G1 lines that `velmor-inspect nc` lists for a program.
std::vector<std::array<double, 3>> feed_ends(const std::string& listing)
{
    std::vector<std::array<double, 3>> out;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(" G1 ") == std::string::npos) continue;
        const size_t arrow = line.find("-> (");
        if (arrow == std::string::npos) continue;
        std::array<double, 3> p{};
        const char* c = line.c_str() + arrow + 4;
        const char* end = line.c_str() + line.size();
        for (double& v : p) {
            c = std::from_chars(c, end, v).ptr;
            if (c < end) ++c;  // the comma, or the closing parenthesis
        }
        out.push_back(p);
    }
    return out;
}

}  // namespace

TEST(StrokesInView, BrushMarksAlongTheDragAndLiftsThePenAtTheRelease)
{
    PanelProgram p(kBox, true);
    p.core.after_steps = [&](App& a) {
        ViewInput in{p.platform};
        choose(in, p.platform, 255);
        ASSERT_EQ(a.state.cursor_mode, 6);
        const std::vector<Point> drag = {{380, 300}, {420, 300}, {460, 320}};
        std::vector<Cell> cells;
        for (const Point& q : drag) cells.push_back(cell_under(a, q.x, q.y));
        for (const Cell& c : cells) ASSERT_GE(c.column, 0);
        EXPECT_EQ(a.work.paint[at(a, cells[0])] & PaintBits::mark, 0);
        stroke(in, drag);
        for (size_t i = 0; i < cells.size(); ++i)
            EXPECT_NE(a.work.paint[at(a, cells[i])] & PaintBits::mark, 0) << "point " << i;
        // Every cell on the way between two mouse points, not only the points.
        // The brush is 5 x 5 cells at this pitch: the cell halfway lies under the interpolated squares.
        const Cell mid{(cells[0].column + cells[1].column) / 2, (cells[0].row + cells[1].row) / 2};
        EXPECT_NE(a.work.paint[at(a, mid)] & PaintBits::mark, 0);
        EXPECT_EQ(a.work.paintState, 2);
        EXPECT_EQ(a.state.trace_count, 3);
        EXPECT_EQ(a.state.trace_pen_flags[1], 1);
        EXPECT_EQ(a.state.trace_pen_flags[2], 0) << "the release lifts the pen";
        const TracePoint& last = a.state.trace_points[2];
        EXPECT_FLOAT_EQ(last.x, float(cells[2].column * a.work.pitch + a.work.originX - a.nc.state.origin[0]));
        EXPECT_EQ(a.mouse.brush, 0);

        // The trace as a program beside the chosen name; read back, its feed ends are the points.
        const std::string target = p.dir.file("TRACE.NC");
        write_file(target, "older");
        p.platform.file_answers.push_back({false, target, 1});
        a.platform.send_command(32793);
        EXPECT_EQ(a.state.trace_nc_name, target);
        const std::string text = read_file(target);
        EXPECT_EQ(text.rfind("%\nG92X0Y0Z", 0), 0u) << text;
        const Outcome o = spawn(p.dir.path, {VELMOR_INSPECT, "nc", "TRACE.NC"}, {"PATH=/usr/bin:/bin"});
        const auto ends = feed_ends(o.out);
        ASSERT_EQ(ends.size(), 3u) << o.out;
        for (size_t i = 0; i < 3; ++i) {
            const TracePoint& t = a.state.trace_points[i];
            EXPECT_NEAR(ends[i][0], t.x, 0.001) << i;
            EXPECT_NEAR(ends[i][1], t.y, 0.001) << i;
            EXPECT_NEAR(ends[i][2], t.z, 0.001) << i;
        }
        EXPECT_TRUE(p.platform.boxes.empty());

        // Into a missing folder: the write error, and nothing made.
        p.platform.file_answers.push_back({false, p.dir.file("missing/TRACE.NC"), 1});
        a.platform.send_command(32793);
        ASSERT_EQ(p.platform.boxes.size(), 1u);
        EXPECT_EQ(p.platform.boxes[0].caption, "Disk Over?");
        EXPECT_NE(p.platform.boxes[0].text.find("Write Error"), std::string::npos);
        EXPECT_EQ(read_file(target), text);
    };
    p.run();
}

TEST(StrokesInView, WeldRaisesTheWorkAndItsTopGrinderLevelEndsAtRelease)
{
    PanelProgram p(kBox, true);
    std::string maxZ;
    p.core.after_steps = [&](App& a) {
        ViewInput in{p.platform};
        choose(in, p.platform, 251);
        ASSERT_EQ(a.state.cursor_mode, 2);
        const Cell c = cell_under(a, 420, 300);
        ASSERT_GE(c.column, 0);
        stroke(in, {{420, 300}});
        EXPECT_FLOAT_EQ(a.work.heights[at(a, c)], 30.5f);
        EXPECT_DOUBLE_EQ(a.work.topZ, 30.5);
        EXPECT_EQ(a.run.sim.cut_state, 0);
        EXPECT_EQ(a.work.paint[at(a, c)], 0) << "pen 0, every other bit cleared";
        const StatusCell* cell = p.last_cell(a.settings.panel.workValue[3]);
        ASSERT_NE(cell, nullptr);
        maxZ = cell->text;

        choose(in, p.platform, 252);
        ASSERT_EQ(a.state.cursor_mode, 3);
        const Cell g = cell_under(a, 500, 350);
        stroke(in, {{500, 350}});
        EXPECT_FLOAT_EQ(a.work.heights[at(a, g)], 29.0f);
        EXPECT_EQ(a.mouse.grind_level, 999999.0f) << "the release forgets the level";
    };
    p.run();
    EXPECT_NE(maxZ.find("30.500"), std::string::npos) << maxZ;
}

// A weld whose off-centre cell stood highest lifts the top Z to that cell; a run whose move
// passes through it just below the new top cuts it, as the material it is.
TEST(StrokesInView, WeldedMaterialAboveTheOldTopIsCutByARun)
{
    PanelProgram p({"-D(100,80,30,0,0,0)", "$D/weld.nc"}, true);
    write_file(p.dir.file("weld.nc"), "%\nG90 G54 G17 G40 G49 G80\nT2 M06\nS3000 M03\nG00 X44. Y40.\nG43 Z50. H02\n"
                                      "G01 Z30.7 F500.\nX56.\nG00 Z50.\nM30\n%\n");
    float bump = 0, centre = 0, cut = 0;
    double top = 0;
    int32_t stop = -1;
    p.core.after_steps = [&](App& a) {
        ViewInput in{p.platform};
        WorkGrid& g = a.work;
        // The displayed point at X50 Y40, and the cell 1 mm beside it raised a little first.
        const int32_t step = std::max(a.screen.meshStep, 1);
        const int32_t column = int32_t(std::lround((50 - g.originX) / g.pitch)) / step * step;
        const int32_t row = int32_t(std::lround((40 - g.originY) / g.pitch)) / step * step;
        const size_t k = size_t(row) * size_t(g.nx) + size_t(column);
        const size_t side = k + size_t(std::lround(1.0 / g.pitch));
        g.heights[side] = 30.3f;
        g.topZ = 30.3;
        choose(in, p.platform, 251);
        const Point at{g.screenXY[k], g.screenXY[size_t(g.cellCount) + k]};
        ASSERT_EQ(cell_under(a, at.x, at.y).column, column);
        stroke(in, {at});
        centre = g.heights[k];
        bump = g.heights[side];
        top = g.topZ;
        a.platform.send_command(kCmdRealCut);
        stop = a.run.last_stop_code;
        cut = g.heights[side];
    };
    p.run();
    EXPECT_FLOAT_EQ(centre, 30.5f);
    EXPECT_FLOAT_EQ(bump, 30.3f + 0.5f);
    EXPECT_DOUBLE_EQ(top, double(30.3f + 0.5f)) << "the top is the highest welded cell";
    EXPECT_EQ(stop, 0);
    EXPECT_LT(cut, bump - 0.05f) << "the move just below the new top cut the welded bump";
    EXPECT_NEAR(cut, 30.7f, 0.02);
}

// With SOUND ON the strokes play their sounds: the brush's loop at each step, stopped after each
// move, and its put-away sound at the release; the grinder's motor around its first step and
// its grinding loop once per step that grinds.
TEST(StrokesInView, ToolSounds)
{
    PanelProgram p(kBox, true);
    ini_line(p.dir, "SOUND=OFF", "SOUND=ON");
    for (std::string_view name : kSoundFiles) write_file(p.dir.file(std::string(name)), small_wave());
    RecordingPlayer rec;
    p.app->sound = &rec;
    std::vector<std::string> brush, grinder;
    p.core.after_steps = [&](App& a) {
        ViewInput in{p.platform};
        choose(in, p.platform, 255);
        rec.calls.clear();
        stroke(in, {{380, 300}, {420, 300}});
        brush = rec.calls;
        choose(in, p.platform, 252);
        rec.calls.clear();
        stroke(in, {{500, 350}});
        grinder = rec.calls;
        EXPECT_EQ(a.state.cursor_mode, 3);
    };
    p.run();
    EXPECT_EQ(brush, (std::vector<std::string>{"hake.wav looped", "hake.wav looped", "stop", "stop", "kanoku.wav once"}));
    EXPECT_EQ(grinder, (std::vector<std::string>{"grinder1.wav looped", "grinder2.wav looped", "grinder1.wav looped",
                                                 "stop", "grindoff.wav once"}));
}

// A program without the start character, read back by the inspection tool: its feed moves end at
// the traced points within a thousandth of a millimetre.
TEST(StrokesInView, BlankStartProgramReadsBackToThePoints)
{
    TempDir dir;
    const std::vector<TracePoint> points = {{1.25f, 2, 3}, {4.125f, -5.5f, 6}, {12.3f, 40.07f, -0.5f}, {10, 10, 30}};
    const std::vector<uint8_t> pens = {1, 0, 1, 0};
    ASSERT_EQ(view_write_trace_nc(dir.file("TRACE.NC"), points, pens, ' ', 1000, 250), kFileOk);
    const std::string text = read_file(dir.file("TRACE.NC"));
    EXPECT_EQ(text.find('%'), std::string::npos);
    const Outcome o = spawn(dir.path, {VELMOR_INSPECT, "nc", "TRACE.NC"}, {"PATH=/usr/bin:/bin"});
    const auto ends = feed_ends(o.out);
    ASSERT_EQ(ends.size(), points.size()) << o.out;
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(ends[i][0], points[i].x, 0.001) << i;
        EXPECT_NEAR(ends[i][1], points[i].y, 0.001) << i;
        EXPECT_NEAR(ends[i][2], points[i].z, 0.001) << i;
    }
}

// The measured-point and work cells of the panel after edits show the held work and the point the
// last stroke wrote: after a weld over five cells the fifth cell's point (not the empty record
// after it), after a sand stroke that follows a weld the sanded point, and after a quarter turn or
// a move the new box at once.
TEST(StrokesInView, ThePanelShowsTheLastWrittenPointAndTheHeldWork)
{
    using H = HeadlessPlatform;
    struct Case {
        const char* name;
        std::function<void(PanelProgram&, ViewInput&, App&)> act;
        // The cells to read and the values they must show.
        std::vector<std::function<Rect32(const PanelCells&)>> cells;
        std::function<std::vector<std::string>(App&)> want;
    };
    auto point_of_last_record = [](App& a) {
        const TracePoint& t = a.state.trace_points[size_t(a.state.trace_count - 1)];
        return std::vector<std::string>{num_format("\t\t%5d", a.state.trace_count), num_format("\t\t%9.3f", t.x),
                                        num_format("\t\t%9.3f", t.y), num_format("\t\t%9.3f", t.z)};
    };
    auto value_row = [](size_t row) { return [row](const PanelCells& c) { return c.measuredValue[row]; }; };
    auto work_row = [](size_t row) { return [row](const PanelCells& c) { return c.workValue[row]; }; };
    const std::vector<std::function<Rect32(const PanelCells&)>> measured = {value_row(1), value_row(2), value_row(3),
                                                                            value_row(4)};
    const Case cases[] = {
        {"a weld over five cells",
         [](PanelProgram& p, ViewInput& in, App&) {
             choose(in, p.platform, 251);
             stroke(in, {{360, 300}, {380, 300}, {400, 300}, {420, 300}, {440, 300}});
         },
         measured,
         [&](App& a) {
             EXPECT_EQ(a.state.trace_count, 5);
             EXPECT_FLOAT_EQ(a.state.trace_points[4].z, 30.5f);
             return point_of_last_record(a);
         }},
        {"a sand stroke after a weld",
         [](PanelProgram& p, ViewInput& in, App&) {
             choose(in, p.platform, 251);
             stroke(in, {{360, 300}, {380, 300}});
             choose(in, p.platform, 253);  // the list starts again: the weld's records stay behind it
             stroke(in, {{500, 350}, {520, 350}});  // the sandpaper acts on the move
         },
         measured,
         [&](App& a) {
             EXPECT_EQ(a.state.trace_count, 1);
             EXPECT_FLOAT_EQ(a.state.trace_points[0].z, 29.9f);
             return point_of_last_record(a);
         }},
        {"a quarter turn",
         [](PanelProgram& p, ViewInput&, App& a) {
             p.platform.dialog_scripts.push_back({223, {H::click(1040)}, true});
             a.platform.send_command(32826);
         },
         {work_row(1), work_row(2), work_row(4), work_row(5)},
         [](App& a) {
             EXPECT_DOUBLE_EQ(a.work.maxY - a.work.originY, 100.0) << "turned";
             return std::vector<std::string>{num_format("\t\t%9.3f", a.work.maxX), num_format("\t\t%9.3f", a.work.maxY),
                                             num_format("\t\t%9.3f", a.work.originX),
                                             num_format("\t\t%9.3f", a.work.originY)};
         }},
        {"a move by amounts",
         [](PanelProgram& p, ViewInput&, App& a) {
             p.platform.dialog_scripts.push_back({224, {H::type(1045, "3"), H::type(1046, "-2")}, true});
             a.platform.send_command(32827);
         },
         {work_row(1), work_row(4), work_row(5)},
         [](App&) { return std::vector<std::string>{"\t\t  103.000", "\t\t    3.000", "\t\t   -2.000"}; }},
    };
    for (const Case& c : cases) {
        PanelProgram p(kBox, true);
        std::vector<std::string> shown, want;
        p.core.after_steps = [&](App& a) {
            ViewInput in{p.platform};
            c.act(p, in, a);
            want = c.want(a);
            for (const auto& rect_of : c.cells) {
                const StatusCell* cell = p.last_cell(rect_of(a.settings.panel));
                shown.push_back(cell ? cell->text : "(not drawn)");
            }
        };
        p.run();
        EXPECT_EQ(shown, want) << c.name;
    }
}
