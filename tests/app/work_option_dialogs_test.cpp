// The difference painting and thinning dialogs through the program on the headless platform:
// what 271 stores and when it refuses, 274's estimates while typing and its refused count, and
// the commands that open them (the painting and the thinning follow their dialogs), and a
// thinning past the grid saved in every kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "app/dialogs/work_option_dialogs.h"
#include "core/lang.h"
#include "platform/headless/headless.h"
#include "test_util.h"
#include "tests/app/program_fixture.h"
#include "tests/app/started_program.h"
#include "tests/work/stl_test_util.h"
#include "work/work_files.h"

namespace {

using H = HeadlessPlatform;

// The program in its window with a work box of 101 × 51 points (pitch 0.1), 5 mm high.
struct Program : ProgramFixture<AfterStartCore> {
    explicit Program(const std::string& ini = "", const std::vector<std::string>& args = {"-D(10,5,5,0,0,0)"})
    {
        write_file(dir.file("velmor.ini"), "[Define]\nPITCH(WORK)=0.1\nPITCH(MOVE)=0.1\n" + ini);
        start(args);
    }
    void run(const std::function<void(App&)>& body) { run_after_start(*app, core, body); }
};

const ControlState& closed(const H::DialogRecord& r, int32_t id)
{
    for (const ControlState& c : r.closed)
        if (c.id == id) return c;
    static const ControlState none;
    return none;
}

}  // namespace

TEST(DifferencePaintDialog, StoresOrRefusesAPenOutside1To7)
{
    struct Case {
        const char* name;
        std::vector<H::DialogStep> steps;
        bool refused;  // the pen warning
        int32_t pen, by_pen;
    };
    const Case cases[] = {
        {"pen kind with pen 8", {H::click(1337), H::type(1338, "8"), H::click(1), H::click(2)}, true, 1, 0},
        {"pen kind with pen 0", {H::click(1337), H::type(1338, "0"), H::click(1), H::click(2)}, true, 1, 0},
        {"pen kind with pen 7", {H::click(1337), H::type(1338, "7")}, false, 7, 1},
        {"paint kind takes any pen text", {H::click(1337), H::type(1338, "x"), H::click(1336)}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        p.run([&](App& a) {
            p.platform.dialog_scripts.push_back({271, c.steps, !c.refused});
            a.platform.send_command(32893);
            const H::DialogRecord& r = p.platform.dialogs.at(0);
            EXPECT_EQ(r.refused, 0);
            EXPECT_FALSE(r.shown(1338).enabled) << "paint is the default kind";
            EXPECT_EQ(r.shown(1338).text, "1");
            EXPECT_EQ(r.shown(1324).text, "   0.010");
            EXPECT_EQ(a.settings.define.difference_pen, c.pen);
            EXPECT_EQ(a.settings.define.difference_by_pen, c.by_pen);
            if (c.refused) {
                ASSERT_EQ(p.platform.boxes.size(), 1u);
                EXPECT_EQ(p.platform.boxes[0].text, "Pen No = 1-7");
                EXPECT_EQ(p.platform.boxes[0].caption, "Warning");
                EXPECT_EQ(r.result, 0);
            } else {
                ASSERT_EQ(p.platform.boxes.size(), 1u) << "the painting follows and asks for a basic model";
                EXPECT_EQ(p.platform.boxes[0].text, "Please select!");
            }
        });
    }
}

TEST(DifferencePaintDialog, ShowsTheSettingsAndStoresEveryValue)
{
    Program p("DIFFERENCE AREA=MINUS\nDIFFERENCE DIRECTION=NORMAL\nDIFFERENCE COLOR=PEN3\n"
              "DIFFERENCE KEEP SAME COLOR=YES\nDIFFERENCE OFFSET=0.5\n");
    ui_set_english(true);
    p.run([&](App& a) {
        p.platform.dialog_scripts.push_back(
            {271, {H::click(1322), H::click(1325), H::click(1352), H::type(1324, "0.2"), H::type(1341, "1.5")}, true});
        a.platform.send_command(32893);
        const H::DialogRecord& r = p.platform.dialogs.at(0);
        EXPECT_EQ(r.caption, "Penki of Difference");
        EXPECT_EQ(r.shown(1352).text, "Keep Original Color");
        EXPECT_TRUE(r.shown(1323).checked);
        EXPECT_TRUE(r.shown(1326).checked);
        EXPECT_TRUE(r.shown(1337).checked);
        EXPECT_TRUE(r.shown(1338).enabled);
        EXPECT_EQ(r.shown(1338).text, "3");
        EXPECT_TRUE(r.shown(1352).checked) << "YES keeps the colour";
        EXPECT_EQ(r.shown(1341).text, "   0.500");
        const DefineSettings& d = a.settings.define;
        EXPECT_EQ(d.difference_area, 1);
        EXPECT_EQ(d.difference_normal, 0);
        EXPECT_EQ(d.difference_by_pen, 1);
        EXPECT_EQ(d.difference_pen, 3);
        EXPECT_EQ(d.difference_recolour_same, 1);
        EXPECT_DOUBLE_EQ(d.difference_margin, 0.2);
        EXPECT_DOUBLE_EQ(d.difference_offset, 1.5);
    });
    ui_set_english(false);
}

// The estimate of the work's grid as the timer ticks, with the ends chosen in the dialog.
TEST(ThinDialog, EstimatesTheThinnedSizesWhileTyping)
{
    struct Case {
        const char* name;
        std::vector<H::DialogStep> steps;
        const char* dmf;
        const char* dme;  // 152 + 30 (cx cy + cy cz + cx cz), cz = ceil(5 / n) + 1
    };
    const Case cases[] = {
        {"by 3, both ends added", {H::type(1000, "3"), H::tick()}, "2,688", "23,822"},
        {"by 3, both ends cut", {H::type(1000, "3"), H::click(1005), H::click(1007), H::tick()}, "2,480", "22,082"},
        {"a count of 0 estimates as 1", {H::type(1000, "0"), H::tick()}, "20,772", "182,042"},
        {"the scroll bar stops at 2", {H::type(1000, "3"), H::tick(), H::line_down(1349), H::line_down(1349), H::tick()},
         "5,472", "49,172"},
        {"the scroll bar from the count typed", {H::type(1000, "2"), H::tick(), H::line_up(1349), H::tick()}, "2,688", "23,822"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p("[DMFdata]\nSAVE_LEVEL=1\n");
        p.run([&](App& a) {
            ASSERT_EQ(a.work.nx, 101);
            ASSERT_EQ(a.work.ny, 51);
            p.platform.dialog_scripts.push_back({274, c.steps, false});
            a.platform.send_command(32896);
            const H::DialogRecord& r = p.platform.dialogs.at(0);
            EXPECT_EQ(r.refused, 0);
            EXPECT_EQ(closed(r, 1008).text, c.dmf);
            EXPECT_EQ(closed(r, 1009).text, c.dme);
        });
    }
}

// The sizes for grids of any size in 64 bits, and the side counts of the rule.
TEST(ThinDialog, EstimatesInSixtyFourBits)
{
    struct Case {
        int32_t nx, ny;
        double height;
        int32_t count, add_x, add_y, level;
        int64_t cx, cy, dmf, dme;
    };
    const Case cases[] = {
        {101, 51, 5.0, 3, 1, 1, 1, 35, 18, 2688, 152 + 30 * (35 * 18 + 18 * 3 + 35 * 3)},
        {101, 51, 5.0, 3, 0, 0, 1, 34, 17, 2480, 152 + 30 * (34 * 17 + 17 * 3 + 34 * 3)},
        {101, 51, 5.0, 3, 1, 1, 2, 35, 18, 168 + 35 * 18 * 5, 152 + 30 * (35 * 18 + 18 * 3 + 35 * 3)},
        {3, 3, 0.0, 10, 1, 1, 3, 2, 2, 168 + 4 * 9, 152 + 30 * (4 + 4 + 4)},
        {20000, 20000, 50.0, 1, 1, 1, 3, 20000, 20000, 3600000168LL, 12061200152LL},
    };
    for (const Case& c : cases) {
        const ThinEstimate e = dlg_thin_estimate(c.nx, c.ny, c.height, c.count, c.add_x, c.add_y, c.level);
        EXPECT_EQ(e.cx, c.cx) << c.nx;
        EXPECT_EQ(e.cy, c.cy) << c.ny;
        EXPECT_EQ(e.dmf_bytes, c.dmf) << c.nx;
        EXPECT_EQ(e.dme_bytes, c.dme) << c.nx;
    }
}

// The 20000 × 20000 grid of 50 mm in the dialog itself: the texts are grouped in thousands. The
// dialog reads only the grid's point counts and heights, which are set for it alone.
TEST(ThinDialog, ShowsLargeEstimatesGrouped)
{
    Program p("[DMFdata]\nSAVE_LEVEL=3\n");
    p.run([&](App& a) {
        const int32_t nx = a.work.nx, ny = a.work.ny;
        const double top = a.work.topZ, bottom = a.work.bottomZ;
        a.work.nx = a.work.ny = 20000;
        a.work.bottomZ = 0;
        a.work.topZ = 50;
        p.platform.dialog_scripts.push_back({274, {H::type(1000, "1"), H::tick()}, false});
        a.platform.send_command(32896);
        a.work.nx = nx, a.work.ny = ny, a.work.topZ = top, a.work.bottomZ = bottom;
        const H::DialogRecord& r = p.platform.dialogs.at(0);
        EXPECT_EQ(closed(r, 1008).text, "3,600,000,168");
        EXPECT_EQ(closed(r, 1009).text, "12,061,200,152");
    });
}

// OK with a count below 2 says so, sets 2 and stays open; OK then stores the count and the ends
// and thins the grid.
TEST(ThinDialog, ACountBelow2IsRefusedAndResetTo2)
{
    Program p;
    ui_set_english(true);
    p.run([&](App& a) {
        p.platform.dialog_scripts.push_back({274, {H::type(1000, "0"), H::click(1), H::click(1005)}, true});
        a.platform.send_command(32896);
        const H::DialogRecord& r = p.platform.dialogs.at(0);
        EXPECT_EQ(r.caption, "Thin");
        EXPECT_EQ(r.shown(1000).text, "5");
        ASSERT_GE(p.platform.boxes.size(), 1u);
        EXPECT_EQ(p.platform.boxes[0].text, "2以上の値を設定して下さい。");
        EXPECT_EQ(p.platform.boxes[0].caption, "間引き数エラー");
        EXPECT_EQ(closed(r, 1000).text, "2");
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(a.settings.define.thin_count.count, 2);
        EXPECT_EQ(a.settings.define.thin_count.addXEdge, 0);
        EXPECT_EQ(a.settings.define.thin_count.addYEdge, 1);
        EXPECT_EQ(p.platform.boxes.size(), 1u) << "only the count's warning";
        // 101 x 51 points at 0.1 kept every second point: the ends are reached either way.
        EXPECT_EQ(a.work.nx, 51);
        EXPECT_EQ(a.work.ny, 26);
        EXPECT_DOUBLE_EQ(a.work.pitch, 0.2);
    });
    ui_set_english(false);
}

// A count past the grid with both ends cut: a 21 x 11 work thinned by 25 keeps its four corners
// at pitch 25, a 2 x 2 grid, and every save kind writes it; an STL of it is the closed solid of
// the corners' box. (One row and one column remained once, and the STL export crashed.)
TEST(ThinDialog, ACountPastTheGridKeepsTwoByTwoPointsThatEveryKindSaves)
{
    Program p("", {"-D(10,5,5,0,0,0)", "-P(0.5,0.5)"});
    p.run([&](App& a) {
        ASSERT_EQ(a.work.nx, 21);
        ASSERT_EQ(a.work.ny, 11);
        p.platform.dialog_scripts.push_back(
            {274, {H::type(1000, "25"), H::click(1005), H::click(1007), H::click(1)}, true});
        a.platform.send_command(32896);
        ASSERT_EQ(a.work.nx, 2);
        ASSERT_EQ(a.work.ny, 2);
        EXPECT_DOUBLE_EQ(a.work.pitch, 12.5);
        struct Case {
            const char* name;
            int kind;
            const char* file;
        };
        const Case cases[] = {
            {"text STL", 2, "thin.stl"},           {"binary STL", 3, "thin.stl"},
            {"Motorola STL", 4, "thin.stl"},       {"VRML faces", 5, "thin.wrl"},
            {"VRML elevation grid", 6, "thin.wrl"}, {"work file", 1, "thin.dmf"},
            {"compressed work file", 1, "thin.dmfz"},
        };
        for (const Case& c : cases) {
            const std::string path = p.dir.file(c.file);
            std::filesystem::remove(path);
            a.command_line.output_path = path;
            a.platform.send_command(32786, c.kind);
            EXPECT_TRUE(p.platform.boxes.empty()) << c.name << ": " << p.platform.boxes.at(0).text;
            ASSERT_TRUE(std::filesystem::exists(path)) << c.name;
            if (c.kind >= 2 && c.kind <= 4) {
                const std::string bytes = read_file(path);
                const StlFile stl = c.kind == 2 ? stl_read_text(bytes) : stl_read_binary(bytes, c.kind == 4);
                ASSERT_TRUE(stl.ok) << c.name;
                EXPECT_EQ(stl_closed_solid_fault(stl), "") << c.name;
                EXPECT_NEAR(stl_volume(stl), 12.5 * 12.5 * 5.0, 1e-6) << c.name;
            }
        }
        // What was saved loads again as the same 2 x 2 work.
        for (const char* file : {"thin.dmf", "thin.dmfz"}) {
            WorkGrid g;
            WorkState ws;
            DmfState state;
            NullDisplayHost display;
            DefineSettings define;
            std::array<double, 3> tool{}, origin{};
            ASSERT_EQ(work_load_dmf(p.dir.file(file), g, ws, state, display, define, DmfSettings{},
                                    UndoNcLink{tool, origin}),
                      kWorkFileOk)
                << file;
            EXPECT_EQ(g.nx, 2) << file;
            EXPECT_EQ(g.ny, 2) << file;
            EXPECT_DOUBLE_EQ(g.pitch, 12.5) << file;
        }
    });
}
