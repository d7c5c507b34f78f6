// The information panel through the program itself on the headless platform: the whole panel at
// the first paint and after a resize, the cells redrawn where the program changes them, the
// title, the hit order of the cells with their commands, the stop modes, the step buttons, the
// coordinate toggles, GET and PUT with a module of the test's, and GO and ESC of a paused run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "panel_program.h"

namespace {

const std::vector<std::string> kBox = {"-D(100,80,30,0,0,0)"};

std::vector<std::string> with(std::vector<std::string> a, std::vector<std::string> b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An offset-exchange module of the test's: GET writes D1 = 7.5, H2 = 99.0 and G54 = (1, 2, 3) and
// reports `changed`; PUT keeps what it was handed.
struct FakeExchange : OffsetExchange {
    bool get_entry = true, put_entry = true;
    int32_t changed = 0;
    int gets = 0, puts = 0;
    float put_d1 = 0;
    std::array<float, 3> put_g55{};
    bool offers_get() override { return get_entry; }
    bool offers_put() override { return put_entry; }
    void get(const OffsetExchangeTables& t) override
    {
        ++gets;
        t.dGeometry[0] = 7.5f;
        t.hGeometry[1] = 99.0f;
        t.workOffsets[0] = {1, 2, 3};
        *t.changed = changed;
    }
    void put(const OffsetExchangeTables& t) override
    {
        ++puts;
        put_d1 = t.dGeometry[0];
        put_g55 = t.workOffsets[1];
    }
};

// The links of the program with the test's module.
struct ModuleLinks : CoreLinks {
    ModuleLinks(App& a, OffsetExchange* m) : CoreLinks(a), module(m) {}
    OffsetExchange* offset_exchange() override { return module; }
    OffsetExchange* module;
};

}  // namespace

// The first paint draws the whole panel: the controller name on its own colours, the work's
// extents once a work is made; without a work the extents are undefined and the pitch is
// PITCH(WORK). A resize draws it again on the new surface, a plain repaint does not.
TEST(PanelInWindow, WholePanelAtTheFirstPaintAndOnANewSurface)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool work;
    };
    const Case cases[] = {{"with a work", with(kBox, {"$D/pocket.nc"}), true}, {"without a work", {"$D/pocket.nc"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelProgram p(c.args, true);
        size_t after_resize = 0, after_repaint = 0, before = 0;
        std::string extent, pitch;
        p.core.after_steps = [&](App& a) {
            const PanelCells& cells = a.settings.panel;
            const StatusCell* name = p.last_cell(cells.controllerName, StatusKind::Text);
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->text, "VELMOR MC-3");
            EXPECT_TRUE(name->opaque);
            EXPECT_EQ(name->background, status_rgb(255, 255, 160));
            EXPECT_EQ(name->text_colour, status_rgb(0, 0, 160));
            const StatusCell* column = p.last_cell(cells.panelColumn);
            ASSERT_NE(column, nullptr);
            EXPECT_EQ(column->rect.bottom, 600);
            extent = p.last_cell(cells.workValue[1])->text;
            pitch = p.last_cell(cells.workValue[0])->text;
            before = p.platform.painted.size();
            a.platform.window_invalidate(nullptr);
            a.platform.window_update();
            after_repaint = p.platform.painted.size();
            p.platform.user_resize(SizeRestored, 900, 700);
            p.platform.run_until_idle();
            after_resize = p.platform.painted.size();
            const StatusCell* grown = p.last_cell(Rect32{0, 0, 140, 700});
            EXPECT_NE(grown, nullptr) << "the column reaches the new bottom";
        };
        p.run();
        EXPECT_EQ(extent, c.work ? "\t\t  100.000" : "\tundefined");
        EXPECT_EQ(pitch, "\tPitch:0.250\t");
        EXPECT_EQ(after_repaint, before) << "a repaint of the same surface leaves the panel";
        EXPECT_GT(after_resize, after_repaint + 60) << "a new surface gets the whole panel";
    }
}

// With pocket.nc chosen the title names the machine, the program and the definition files, the
// colour mode and the check modes, in either language.
TEST(PanelInWindow, TitleOfTheChosenProgram)
{
    struct Case {
        bool english;
        const char* begins;
        const char* ends;
    };
    const Case cases[] = {
        {true, "VMC-640 sample - pocket.nc(atc,velmor,velmor) Pen Color", "Check-YYYN"},
        {false, "VMC-640 sample - pocket.nc(atc,velmor,velmor) ペン色", " 干渉チェック-YYYN"},
    };
    for (const Case& c : cases) {
        PanelProgram p(with(kBox, {"$D/pocket.nc"}), c.english);
        std::string title;
        p.core.after_steps = [&](App& a) { title = a.platform.window_title(); };
        p.run();
        EXPECT_EQ(title.rfind(c.begins, 0), 0u) << title;
        ASSERT_GE(title.size(), std::strlen(c.ends));
        EXPECT_EQ(title.substr(title.size() - std::strlen(c.ends)), c.ends) << title;
    }
}

// The cells that post a command, by their place in the hit order; a cell of an absent module
// takes no click.
TEST(PanelClicks, CellsPostTheirCommands)
{
    struct Case {
        const char* name;
        Point at;
        uint32_t command;  // 0: nothing posted
    };
    const Case cases[] = {
        {"control-point title", {70, 30}, 154},
        {"D-code", {37, 90}, 32841},
        {"H-code", {100, 90}, 32842},
        {"workpiece", {40, 105}, 32884},
        {"top strip", {300, 7}, 32813},
        {"NC label", {150, 7}, 32813},
        {"Work cell", {35, 340}, 32787},
        {"pitch cell", {100, 340}, 138},
        {"GET without a module", {85, 100}, 0},
        {"GO of no paused run", {75, 140}, 0},
        {"a measured value below the toggles", {100, 260}, 0},
    };
    PanelProgram p(with(kBox, {"$D/pocket.nc"}), true);
    p.core.after_steps = [&](App& a) {
        for (const Case& c : cases) {
            p.platform.posted.clear();
            p.platform.user_input(msg_mouse(MsgKind::LButtonDown, c.at.x, c.at.y, mods::lbutton));
            const std::vector<uint32_t> ids = p.posted_commands();
            p.platform.user_input(msg_mouse(MsgKind::LButtonUp, c.at.x, c.at.y));
            p.platform.answers.clear();
            p.platform.run_until_idle();
            if (c.command == 0) {
                EXPECT_TRUE(ids.empty()) << c.name;
            } else {
                ASSERT_EQ(ids.size(), 1u) << c.name;
                EXPECT_EQ(ids[0], c.command) << c.name;
            }
        }
        // The pressed look of a command cell lasts while its dialog is open; once the dialog has
        // closed (cancelled here) the cell is drawn raised again.
        const StatusCell* title = p.last_cell(a.settings.panel.controlPointTitle);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->border, StatusBorder::Raised);
        EXPECT_EQ(title->text, "\tControl Point");
    };
    p.run();
}

// A stop-mode cell selects its mode, or M00 when it is the mode already, and posts the stop-mode
// command of the new value; the cells are redrawn with it.
TEST(PanelClicks, StopModeCells)
{
    struct Case {
        const char* cell;
        Point at;
        int32_t from, to;
    };
    const Case cases[] = {
        {"M01 at M01", {25, 125}, 2, 1},   {"M01 at none", {25, 125}, 0, 2},   {"none at none", {30, 140}, 0, 1},
        {"none at M00", {30, 140}, 1, 0}, {"single at M00", {70, 125}, 1, 3}, {"single at single", {70, 125}, 3, 1},
        {"define at single", {110, 125}, 3, 4},
    };
    PanelProgram p(with(kBox, {"$D/pocket.nc"}), true);
    p.core.after_steps = [&](App& a) {
        for (const Case& c : cases) {
            a.run.sim.RunMode = c.from;
            p.platform.posted.clear();
            p.click(c.at.x, c.at.y);
            EXPECT_EQ(a.run.sim.RunMode, c.to) << c.cell;
            const std::vector<uint32_t> ids = p.posted_commands();
            ASSERT_EQ(ids.size(), 1u) << c.cell;
            EXPECT_EQ(ids[0], 32853u + uint32_t(c.to)) << c.cell;
            const StatusCell* single = p.last_cell(a.settings.panel.singleBlockButton);
            ASSERT_NE(single, nullptr);
            EXPECT_EQ(single->border, c.to == 3 ? StatusBorder::Sunken : StatusBorder::Raised) << c.cell;
        }
    };
    p.run();
}

// A step button moves its axis by one least increment onto the increment grid and starts the
// repeat; a press on a row's edge moves nothing and starts no timer; the release stops it.
TEST(PanelClicks, StepButtons)
{
    struct Case {
        const char* name;
        Point at;
        size_t axis;
        double from, want;
        bool timer;
    };
    const Case cases[] = {
        {"X+ off the grid", {12, 44}, 0, 10.0004, 10.001, true},
        {"X- off the grid", {27, 44}, 0, 10.0004, 9.999, true},
        {"Y+", {12, 60}, 1, 2.0, 2.001, true},
        {"Z-", {27, 75}, 2, -1.0, -1.001, true},
        {"on the edge between X and Y", {12, 52}, 1, 2.0, 2.0, false},
    };
    PanelProgram p(with(kBox, {"$D/pocket.nc"}), true);
    p.core.after_steps = [&](App& a) {
        for (const Case& c : cases) {
            a.nc.state.toolPosition[c.axis] = c.from;
            p.platform.user_input(msg_mouse(MsgKind::LButtonDown, c.at.x, c.at.y, mods::lbutton));
            EXPECT_DOUBLE_EQ(a.nc.state.toolPosition[c.axis], c.want) << c.name;
            EXPECT_EQ(p.platform.timer_armed(kTimerButtonRepeat), c.timer) << c.name;
            p.platform.user_input(msg_mouse(MsgKind::LButtonUp, c.at.x, c.at.y));
            EXPECT_FALSE(p.platform.timer_armed(kTimerButtonRepeat)) << c.name;
        }
        const StatusCell* plus = p.last_cell(a.settings.panel.plusButton[2]);
        ASSERT_NE(plus, nullptr);
        EXPECT_EQ(plus->border, StatusBorder::Raised) << "released";
        const StatusCell* value = p.last_cell(a.settings.panel.axisValue[0]);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->text, "\t\t    9.999");
    };
    p.run();
}

// The control-point cells and the measured-point rows switch between program and machine
// coordinates: the labels gain and lose their suffix.
TEST(PanelClicks, CoordinateToggles)
{
    PanelProgram p(with(kBox, {"$D/pocket.nc"}), true);
    p.core.after_steps = [&](App& a) {
        const PanelCells& c = a.settings.panel;
        a.nc.state.origin = {10, 20, 30};
        a.nc.state.toolPosition = {1, 2, 3};
        p.click(50, 60);
        EXPECT_EQ(a.panel.state.panel_cp_toggle, 0);
        EXPECT_EQ(p.last_cell(c.axisLabel[1])->text, "\tYm");
        EXPECT_EQ(p.last_cell(c.axisValue[1])->text, "\t\t   22.000");
        p.click(100, 75);
        EXPECT_EQ(a.panel.state.panel_cp_toggle, 1);
        EXPECT_EQ(p.last_cell(c.axisLabel[2])->text, "\tZ");
        EXPECT_EQ(p.last_cell(c.axisValue[2])->text, "\t\t    3.000");
        p.click(30, 185);
        EXPECT_EQ(a.panel.state.panel_measure_toggle, 0);
        EXPECT_EQ(p.last_cell(c.measuredLabel[3])->text, "\tYm");
        p.click(100, 215);
        EXPECT_EQ(a.panel.state.panel_measure_toggle, 1);
    };
    p.run();
}

// GET takes the module's offsets into the offset memories and rewrites the controller file
// only when the module says they changed; PUT hands the module the offsets as they are. A
// disabled module's cells are neither drawn nor hit.
TEST(PanelClicks, GetAndPutWithTheOffsetModule)
{
    struct Case {
        const char* name;
        int32_t changed;
        bool rewritten;
    };
    const Case cases[] = {{"unchanged", 0, false}, {"changed", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelProgram p(with(kBox, {"$D/pocket.nc"}), true);
        FakeExchange module;
        module.changed = c.changed;
        ModuleLinks links(*p.app, &module);
        p.app->links = &links;
        std::string before, after;
        p.core.after_steps = [&](App& a) {
            const PanelCells& cells = a.settings.panel;
            ASSERT_NE(p.last_cell(cells.getButton), nullptr) << "drawn with the panel";
            EXPECT_EQ(p.last_cell(cells.putButton)->text, "\tPUT");
            before = read_file(a.settings.table.controller_path);
            const size_t sleeps = p.platform.sleeps.size();
            const double g54z = a.offsets.workOffsets.offset[1][2];
            p.click(85, 100);
            EXPECT_EQ(module.gets, 1);
            EXPECT_FLOAT_EQ(a.offsets.toolOffsets.dGeometry[1], 7.5f);
            EXPECT_FLOAT_EQ(a.offsets.toolOffsets.hGeometry[2], 99.0f);
            // The work offsets come back only with the changed flag.
            EXPECT_DOUBLE_EQ(a.offsets.workOffsets.offset[1][2], c.changed ? 3.0 : g54z);
            EXPECT_DOUBLE_EQ(a.offsets.workOffsets.offset[2][0], -150.0) << "G55 as the file has it";
            EXPECT_EQ(p.last_cell(cells.getButton)->border, StatusBorder::Raised);
            EXPECT_EQ(p.platform.sleeps.size(), sleeps + 1);
            after = read_file(a.settings.table.controller_path);

            a.offsets.toolOffsets.dGeometry[1] = 4.25f;
            p.click(120, 100);
            EXPECT_EQ(module.puts, 1);
            EXPECT_FLOAT_EQ(module.put_d1, 4.25f);
            EXPECT_EQ(module.put_g55, (std::array<float, 3>{-150, -180, -320}));

            a.panel.exchange_enabled = 0;
            p.click(85, 100);
            EXPECT_EQ(module.gets, 1) << "a disabled module takes no click";
            a.state.panel_dirty = 1;
            p.platform.painted.clear();
            a.platform.window_invalidate(nullptr);
            a.platform.window_update();
            EXPECT_EQ(p.last_cell(cells.getButton), nullptr);
        };
        p.run();
        if (c.rewritten) {
            EXPECT_NE(after, before);
            const size_t d = after.find("MEMORY D01="), h = after.find("MEMORY H02="), g = after.find("G54");
            ASSERT_NE(d, std::string::npos);
            EXPECT_NE(after.find("7.500000", d), std::string::npos);
            EXPECT_NE(after.find("99.000000", h), std::string::npos);
            EXPECT_NE(g, std::string::npos);
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

// A run paused at the M00 after line 19 of ball_finish.nc: the title and the GO and ESC cells
// blink with timer 5; GO resumes the run to its end; ESC ends it.
TEST(PanelPausedRun, BlinksThenGoResumesOrEscEnds)
{
    struct Case {
        const char* name;
        bool go;
        bool key;
    };
    const Case cases[] = {{"GO cell", true, false}, {"G key", true, true}, {"ESC cell", false, false}, {"Esc key", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool go = c.go;
        PanelProgram p(with(kBox, {"-P(1,1)", "-X2", "$D/ball_m00.nc"}), true);
        std::vector<std::string> titles, go_texts;
        RunPhase phase_after = RunPhase::Paused;
        int32_t workers = -1;
        std::string end_title;
        p.core.after_steps = [&](App& a) {
            ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
            EXPECT_EQ(p.last_cell(a.settings.panel.ncLabel)->text, "\t\t20:");
            for (int tick = 0; tick < 2; ++tick) {
                p.platform.advance(500);
                titles.push_back(a.platform.window_title());
                go_texts.push_back(p.last_cell(a.settings.panel.goButton)->text);
            }
            // The step buttons leave the paused run's control point alone.
            const NcVec held = a.nc.state.toolPosition;
            p.click(12, 44);
            EXPECT_EQ(a.nc.state.toolPosition, held);
            EXPECT_FALSE(p.platform.timer_armed(kTimerButtonRepeat));
            if (c.key) {
                const uint32_t key = go ? uint32_t('G') : vk::escape;
                p.platform.user_input(msg_key(MsgKind::KeyDown, key, go ? 'G' : 0));
                p.platform.user_input(msg_key(MsgKind::KeyUp, key, go ? 'G' : 0));
                p.platform.run_until_idle();
            } else {
                const Point at = go ? Point{75, 140} : Point{115, 140};
                p.click(at.x, at.y);
            }
            phase_after = a.state.gate.phase;
            workers = a.run.kernel.pool.started;
            end_title = a.platform.window_title();
        };
        p.run();
        ASSERT_EQ(titles.size(), 2u);
        const std::string stop = " --- STOP! (G or ESC)Check-YYYN";
        auto ends_stop = [&](const std::string& t) { return t.size() > stop.size() && t.substr(t.size() - stop.size()) == stop; };
        EXPECT_NE(ends_stop(titles[0]), ends_stop(titles[1])) << titles[0] << " / " << titles[1];
        EXPECT_NE(go_texts[0], go_texts[1]);
        EXPECT_TRUE(std::count(go_texts.begin(), go_texts.end(), "\tGO") == 1);
        EXPECT_EQ(phase_after, RunPhase::Idle);
        EXPECT_EQ(workers, 0);
        EXPECT_FALSE(ends_stop(end_title)) << end_title;
    }
}
