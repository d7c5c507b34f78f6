// The companion windows and the version box in the program on the headless platform: the tool
// window made with the main window and placed at its lower right, the commands that show and hide
// both companions, the tool window's browsing (its buttons, cells, wheel and auto-repeat on the
// virtual clock), what it refuses while a run is paused, the command menu's keys, and the
// version box's figures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/companions.h"
#include "core/tool_dump.h"
#include "platform/numtext.h"
#include "panel_program.h"
#include "view_input.h"

namespace {

const std::vector<std::string> kBox = {"-D(100,80,30,0,0,0)", "-P(1,1)"};

constexpr uint32_t kCmdToolWindow = 32816, kCmdCommandMenu = 213, kCmdVersionBox = 104, kCmdRun = 32774;

// Eleven magazine slots, three of them defined.
const char* const kElevenSlots =
    "I1\nMAGAZINE 1\nFLAT 10, 20 \"F10\"\nLENGTH 50\nMAGAZINE 4\nBALL 6, 15 \"B6\"\nLENGTH 40\n"
    "MAGAZINE 11\nFLAT 4, 10 \"F4\"\nLENGTH 30\n";

// The samples' settings with the tool window shown at start.
void show_tool_window_at_start(const TempDir& dir)
{
    std::string ini = read_file(dir.file("velmor.ini"));
    const size_t at = ini.find("VIEW_T=0");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, 8, "VIEW_T=1");
    write_file(dir.file("velmor.ini"), ini);
}

struct ToolWindowProgram : PanelProgram {
    explicit ToolWindowProgram(std::vector<std::string> args = kBox, bool eleven = true) : PanelProgram(std::move(args), true)
    {
        show_tool_window_at_start(dir);
        if (eleven) write_file(dir.file("atc.ttl"), kElevenSlots);
    }
    int32_t id() const { return app->companions.tool.window; }
    const ToolWindowLayout& layout() const { return app->companions.tool.layout; }
    void press(const RasterRect& r)
    {
        platform.user_companion_input(id(), msg_mouse(MsgKind::LButtonDown, r.left + 2, r.top + 2, mods::lbutton));
    }
    void release(const RasterRect& r)
    {
        platform.user_companion_input(id(), msg_mouse(MsgKind::LButtonUp, r.left + 2, r.top + 2));
    }
    void click(const RasterRect& r)
    {
        press(r);
        release(r);
        platform.run_until_idle();
    }
    // The magazine numbers shown in the select cell since `from` painted cells, in order: one for
    // every step drawn.
    std::vector<int32_t> walk(size_t from) const
    {
        const RasterRect& c = layout().cells[5];
        const StatusRect number{c.right - 21, c.bottom - 11, c.right, c.bottom};
        std::vector<int32_t> out;
        const auto& painted = platform.companion(id())->painted;
        for (size_t i = from; i < painted.size(); ++i)
            if (painted[i].rect == number && !painted[i].text.empty()) out.push_back(std::stoi(painted[i].text));
        return out;
    }
    size_t painted() const { return platform.companion(id())->painted.size(); }
    // The program run, and the test's steps surely with it.
    int run()
    {
        bool ran = false;
        const std::function<void(App&)> steps = core.after_steps;
        core.after_steps = [&](App& a) {
            ran = true;
            steps(a);
        };
        const int code = PanelProgram::run();
        EXPECT_TRUE(ran) << "the steps of the test ran";
        return code;
    }
};

}  // namespace

// With VIEW_T the tool window is made with the main window and stands at its lower right (left of
// the command menu's place), follows the main window when it moves, and 32816 closes and opens
// it, 213 shows and hides the command menu, each remembered for the next start.
TEST(ToolWindowInProgram, OpensAtTheLowerRightFollowsAndToggles)
{
    ToolWindowProgram p;
    p.core.after_steps = [&](App& a) {
        const auto placed = [&]() {
            const Rect R = a.platform.window_frame();
            const Rect f = a.platform.companion_frame(p.id());
            const AppState& st = a.state;
            EXPECT_EQ(f.left, R.right - a.companions.menu.frame_width - kToolWindowWidth + st.frame_correction_b -
                                  st.frame_border);
            EXPECT_EQ(f.top, R.bottom - kToolWindowHeight + st.frame_correction_a - st.frame_border);
        };
        ASSERT_NE(p.id(), 0);
        EXPECT_TRUE(a.platform.companion_visible(p.id()));
        EXPECT_EQ(a.state.tool_window_shown, 1);
        placed();
        p.platform.user_move(200, 150);
        p.platform.run_until_idle();
        placed();
        EXPECT_GT(p.painted(), 0u) << "the window painted its magazine";

        a.platform.send_command(kCmdToolWindow);
        EXPECT_EQ(a.companions.tool.window, 0);
        EXPECT_EQ(a.settings.save.view_tool_window, 0);
        a.platform.send_command(kCmdToolWindow);
        ASSERT_NE(p.id(), 0);
        EXPECT_TRUE(a.platform.companion_visible(p.id()));
        EXPECT_EQ(a.settings.save.view_tool_window, 1);
        placed();

        const int32_t menu = a.companions.menu.window;
        ASSERT_NE(menu, 0);
        EXPECT_FALSE(a.platform.companion_visible(menu)) << "VIEW_P=0";
        a.platform.send_command(kCmdCommandMenu);
        EXPECT_TRUE(a.platform.companion_visible(menu));
        EXPECT_EQ(a.settings.save.view_panel, 1);
        const Rect R = a.platform.window_frame(), f = a.platform.companion_frame(menu);
        const int32_t d = a.state.frame_correction_a - a.state.frame_border;
        EXPECT_EQ(f.right, R.right + d);
        EXPECT_EQ(f.bottom, R.bottom + d);
        a.platform.send_command(kCmdCommandMenu);
        EXPECT_FALSE(a.platform.companion_visible(menu));
        EXPECT_EQ(a.settings.save.view_panel, 0);
    };
    p.run();
}

// Browsing an eleven-slot magazine: "1-st" walks the short way to 1 with 50 ms between steps, a
// cell of the upper row steps back as many times as it is far from the middle, one of the lower
// row forward, each step drawn, 100 ms after each.
TEST(ToolWindowInProgram, FirstButtonAndCellsWalkTheMagazine)
{
    struct Case {
        const char* name;
        int32_t from;
        int32_t target;  // -1 "1-st", else the cell clicked
        std::vector<int32_t> walk;
        uint32_t pause;
    };
    const Case cases[] = {
        {"1-st from 10 forwards", 10, -1, {11, 1}, 50},
        {"1-st from 4 backwards", 4, -1, {3, 2, 1}, 50},
        {"1-st from 1 stays", 1, -1, {}, 50},
        {"rightmost upper cell from 3", 3, 0, {2, 1, 11, 10, 9}, 100},
        {"upper cell next to the middle", 3, 4, {2}, 100},
        {"leftmost lower cell from 11", 11, 6, {1}, 100},
        {"rightmost lower cell from 9", 9, 10, {10, 11, 1, 2, 3}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolWindowProgram p;
        p.core.after_steps = [&](App& a) {
            ASSERT_NE(p.id(), 0);
            ASSERT_EQ(a.tool_table.magazine_pots, 11);
            a.companions.tool.displayed = c.from;
            const size_t from = p.painted();
            p.platform.sleeps.clear();
            p.click(c.target < 0 ? p.layout().first : p.layout().cells[size_t(c.target)]);
            EXPECT_EQ(p.walk(from), c.walk);
            const int32_t end = c.walk.empty() ? c.from : c.walk.back();
            EXPECT_EQ(a.companions.tool.displayed, end);
            EXPECT_EQ(a.nc.state.tool, c.walk.empty() ? a.nc.state.tool : end) << "the interpreter's tool number";
            // "1-st" pauses between its steps, a cell after each of them.
            const size_t pauses = c.target < 0 ? (c.walk.empty() ? 0 : c.walk.size() - 1) : c.walk.size();
            EXPECT_EQ(p.platform.sleeps, std::vector<uint32_t>(pauses, c.pause));
        };
        p.run();
    }
}

// The wheel moves the display by whole notches of 120, small deltas adding up; a delta of 0 does
// nothing.
TEST(ToolWindowInProgram, WheelStepsByWholeNotches)
{
    struct Case {
        const char* name;
        std::vector<int32_t> deltas;
        int32_t from, to;
    };
    const Case cases[] = {
        {"one notch", {120}, 3, 4},
        {"three notches at once", {360}, 3, 6},
        {"one notch back", {-120}, 3, 2},
        {"fifteen deltas of 8", std::vector<int32_t>(15, 8), 3, 4},
        {"fourteen deltas of 8", std::vector<int32_t>(14, 8), 3, 3},
        {"zero", {0}, 3, 3},
        {"past the end", {240}, 10, 1},
        {"before the start", {-120}, 1, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolWindowProgram p;
        p.core.after_steps = [&](App& a) {
            ASSERT_NE(p.id(), 0);
            a.companions.tool.displayed = c.from;
            for (const int32_t d : c.deltas) p.platform.user_companion_input(p.id(), msg_wheel(d, 100, 50));
            p.platform.run_until_idle();
            EXPECT_EQ(a.companions.tool.displayed, c.to);
        };
        p.run();
    }
}

// Holding ">>" steps once at once, then the five 10 ms ticks only count, then every 50 ms a step
// until the button is released or the mouse leaves it; "<<" the same backwards.
TEST(ToolWindowInProgram, HeldRepeatButtonOnThePlatformClock)
{
    enum class End { Release, Leave };
    struct Case {
        const char* name;
        bool forward;
        End end;
    };
    const Case cases[] = {{">> released", true, End::Release}, {">> left", true, End::Leave}, {"<< released", false, End::Release}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolWindowProgram p;
        p.core.after_steps = [&](App& a) {
            ASSERT_NE(p.id(), 0);
            const int32_t s = c.forward ? 1 : -1;
            const RasterRect& button = c.forward ? p.layout().forward : p.layout().back;
            ToolWindowState& t = a.companions.tool;
            t.displayed = 6;
            p.press(button);
            EXPECT_EQ(t.displayed, 6 + s) << "one step at once";
            EXPECT_EQ(a.platform.companion_timer_interval(p.id(), kToolRepeatTimer), 10u);
            p.platform.advance(49);
            EXPECT_EQ(t.displayed, 6 + s) << "four ticks only count";
            p.platform.advance(1);
            EXPECT_EQ(t.displayed, 6 + s) << "the fifth restarts the timer";
            EXPECT_EQ(a.platform.companion_timer_interval(p.id(), kToolRepeatTimer), 50u);
            p.platform.advance(50);
            EXPECT_EQ(t.displayed, 6 + 2 * s);
            p.platform.advance(100);
            EXPECT_EQ(t.displayed, 6 + 4 * s);
            if (c.end == End::Release) p.release(button);
            else p.platform.user_companion_input(p.id(), msg_mouse(MsgKind::MouseMove, button.right + 30, button.top + 2));
            EXPECT_FALSE(a.platform.companion_timer_armed(p.id(), kToolRepeatTimer));
            EXPECT_EQ(t.repeat, 0);
            p.platform.advance(500);
            EXPECT_EQ(t.displayed, 6 + 4 * s) << "no more steps";
        };
        p.run();
    }
}

// The select cell makes the displayed tool current when no run is paused; while a run is paused it,
// "Change" and a repaint leave the current tool and the picture's outline as they were, and
// browsing leaves the interpreter's tool number.
TEST(ToolWindowInProgram, PausedRunKeepsTheCurrentTool)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "idle");
        ToolWindowProgram p({kBox[0], kBox[1], "$D/ball_m00.nc"}, false);
        p.core.after_steps = [&](App& a) {
            ASSERT_NE(p.id(), 0);
            if (paused) {
                a.platform.send_command(kCmdRun);
                ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
            }
            const std::string tool_before = ttl_dump_current_tool(a.current_tool);
            const std::vector<double> rings_before = a.tool_view.outline.radius;
            const int32_t spindle = app_current_tool_number(a), nc_tool = a.nc.state.tool;
            ASSERT_GT(spindle, 0);
            // Another defined tool in the select cell.
            int32_t other = 0;
            for (int32_t n = 1; n < int32_t(a.tool_table.tool_slots.size()) && other == 0; ++n)
                if (n != spindle && a.tool_table.tool_slots[size_t(n)].used) other = n;
            ASSERT_GT(other, 0);
            a.companions.tool.displayed = other;
            p.click(p.layout().cells[5]);
            a.platform.companion_update(p.id());
            p.platform.file_answers.push_back({true, {}, 1});
            p.click(p.layout().change);
            if (paused) {
                EXPECT_EQ(app_current_tool_number(a), spindle);
                EXPECT_EQ(ttl_dump_current_tool(a.current_tool), tool_before);
                EXPECT_EQ(a.tool_view.outline.radius, rings_before);
                EXPECT_TRUE(p.platform.file_dialogs.empty()) << "no tool table is offered";
                p.platform.user_companion_input(p.id(), msg_wheel(120, 100, 50));
                EXPECT_EQ(a.nc.state.tool, nc_tool);
            } else {
                EXPECT_EQ(app_current_tool_number(a), other);
                EXPECT_NE(ttl_dump_current_tool(a.current_tool), tool_before);
                EXPECT_NE(a.tool_view.outline.radius, rings_before) << "the picture shows the new tool";
                ASSERT_EQ(p.platform.file_dialogs.size(), 1u) << "a tool table is offered";
            }
        };
        p.run();
    }
}

// The command menu's buttons send their keys to the main window; all but "戻す" (C) and "保存" (B)
// make the view ignore the cursor once.
TEST(CommandMenuInProgram, ButtonsSendTheirKeys)
{
    struct Case {
        int32_t button;
        char key;
        int32_t skip;
    };
    const Case cases[] = {{0, 'R', 1}, {18, 'C', 0}, {19, 'B', 0}, {5, '1', 1}, {14, '0', 1}};
    ToolWindowProgram p;
    p.core.after_steps = [&](App& a) {
        const int32_t menu = a.companions.menu.window;
        ASSERT_NE(menu, 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            EXPECT_EQ(app_command_menu_buttons()[size_t(c.button)].key, c.key);
            a.pick.skip_cursor_pick = 0;
            p.platform.posted.clear();
            const RasterRect& r = a.companions.menu.buttons[size_t(c.button)];
            p.platform.user_companion_input(menu, msg_mouse(MsgKind::LButtonDown, r.left + 3, r.top + 3, mods::lbutton));
            EXPECT_TRUE(p.platform.posted.empty()) << "the key goes at the release";
            p.platform.user_companion_input(menu, msg_mouse(MsgKind::LButtonUp, r.left + 3, r.top + 3));
            EXPECT_EQ(a.pick.skip_cursor_pick, c.skip);
            ASSERT_EQ(p.platform.posted.size(), 1u);
            EXPECT_EQ(p.platform.posted[0].kind, MsgKind::KeyDown);
            EXPECT_EQ(p.platform.posted[0].id, uint32_t(c.key));
            p.platform.run_until_idle();
        }
        // A release away from the pressed button sends nothing.
        p.platform.posted.clear();
        const RasterRect& r = a.companions.menu.buttons[0];
        p.platform.user_companion_input(menu, msg_mouse(MsgKind::LButtonDown, r.left + 3, r.top + 3, mods::lbutton));
        p.platform.user_companion_input(menu, msg_mouse(MsgKind::LButtonUp, r.left + 3, r.bottom + 30));
        EXPECT_TRUE(p.platform.posted.empty());
    };
    p.run();
}

// The version box: the system's description after "OS: ", the memory figures in whole
// kilobytes grouped in thousands (also above 4 GiB), the work's memory or "undefined ", and the
// free figures read again at each tick.
TEST(VersionBoxInProgram, SystemAndMemoryFigures)
{
    for (const bool work : {false, true}) {
        SCOPED_TRACE(work ? "a work" : "no work");
        // Without a work: an NC program alone.
        PanelProgram p(work ? kBox : std::vector<std::string>{"$D/pocket.nc"}, true);
        bool ran = false;
        p.core.after_steps = [&](App& a) {
            ran = true;
            int calls = 0;
            a.state.memory_status = [&calls]() {
                MemoryStatus m;
                m.total_physical = 8ull * 1024 * 1024 + 5;  // 8 GiB and 5 KB
                m.available_physical = 5000000000ull + uint64_t(calls);
                m.total_virtual = 137438953472ull;
                m.available_virtual = 1234;
                ++calls;
                return m;
            };
            p.platform.dialog_scripts.push_back({103, {HeadlessPlatform::tick()}, true});
            a.platform.send_command(kCmdVersionBox);
            ASSERT_EQ(p.platform.dialogs.size(), 1u);
            const HeadlessPlatform::DialogRecord& d = p.platform.dialogs[0];
            EXPECT_EQ(d.dialog, 103);
            EXPECT_EQ(d.shown(1089).text, "OS: " + a.state.os_description);
            EXPECT_FALSE(a.state.os_description.empty());
            EXPECT_EQ(d.shown(1274).text, "8,388,613");
            EXPECT_EQ(d.shown(1275).text, "5,000,000,000");
            EXPECT_EQ(d.shown(1276).text, "137,438,953,472");
            EXPECT_EQ(d.shown(1277).text, "1,234");
            const auto closed = [&](int32_t id) {
                for (const ControlState& s : d.closed)
                    if (s.id == id) return s.text;
                return std::string();
            };
            EXPECT_EQ(closed(1275), "5,000,000,001") << "read again at the tick";
            if (work) {
                EXPECT_NE(d.shown(1279).text, "undefined ");
                EXPECT_EQ(d.shown(1279).text.find_first_not_of("0123456789,"), std::string::npos);
            } else {
                EXPECT_EQ(d.shown(1279).text, "undefined ");
            }
        };
        p.run();
        EXPECT_TRUE(ran);
    }
}

// The control point set in dialog 155 moves the tool picture there at once.
TEST(ToolPictureInProgram, TheControlPointDialogMovesTheTool)
{
    ToolWindowProgram p({kBox[0], kBox[1]}, false);
    p.core.after_steps = [&](App& a) {
        const ToolPictureBox before = a.tool_view.outline.box;
        const std::array<double, 3> was = a.nc.state.toolPosition;
        p.platform.dialog_scripts.push_back({155,
                                             {HeadlessPlatform::type(156, num_format("%.3f", was[0] + 20.0)),
                                              HeadlessPlatform::type(157, num_format("%.3f", was[1] + 15.0))},
                                             true});
        a.platform.send_command(154);
        const ToolOutline& t = a.tool_view.outline;
        ASSERT_GT(t.pointCount, 0);
        EXPECT_NE(t.box, before);
        ToolOutline fresh = t;
        draw_project_tool(fresh, app_tool_picture_context(a), a.nc.state.toolPosition);
        EXPECT_EQ(fresh.screen, t.screen) << "drawn at the new control point";
    };
    p.run();
}

// The tool picture follows the real and the skip cut: paused part-way, the picture stands at the
// control point of the pause with the tool's pens around its tip, away from where it was drawn
// before the run.
TEST(ToolPictureInProgram, RealAndSkipCutsMoveTheTool)
{
    for (const uint32_t run : {32774u, 32775u}) {
        SCOPED_TRACE(run);
        ToolWindowProgram p({kBox[0], kBox[1], "$D/ball_m00.nc"}, false);
        p.core.after_steps = [&](App& a) {
            const ToolPictureBox before = a.tool_view.outline.box;
            a.platform.send_command(run);
            ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
            const ToolOutline& t = a.tool_view.outline;
            ASSERT_GT(t.pointCount, 0);
            EXPECT_NE(t.box, before);
            // The tip drawn where the control point of the pause projects.
            ToolOutline fresh = t;
            draw_project_tool(fresh, app_tool_picture_context(a), a.nc.state.toolPosition);
            EXPECT_EQ(fresh.screen, t.screen);
            const RasterSurface& w = a.platform.window_raster();
            const int32_t tx = t.screen[0], ty = t.screen[size_t(t.pointCount)];
            int64_t pens = 0;
            for (int32_t y = std::max(ty - 40, 0); y < std::min(ty + 40, w.height); ++y)
                for (int32_t x = std::max(tx - 40, 0); x < std::min(tx + 40, w.width); ++x)
                    pens += w.row(y)[x] == a.resources.toolTopPen.colour || w.row(y)[x] == a.resources.toolSidePen.colour;
            EXPECT_GT(pens, 20);
            app_stop_paused_run(a);
        };
        p.run();
    }
}

// In batch mode there are no companion windows and no tool picture.
TEST(ToolPictureInProgram, NothingInBatchMode)
{
    PanelProgram p({kBox[0], kBox[1]}, true, true);
    show_tool_window_at_start(p.dir);
    // The batch's log in the test's own folder.
    std::string ini = read_file(p.dir.file("velmor.ini"));
    const size_t at = ini.find("Target_LOGdir=\n");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, 15, "Target_LOGdir=" + p.dir.dir() + "\n");
    write_file(p.dir.file("velmor.ini"), ini);
    bool ran = false;
    p.core.after_steps = [&](App& a) {
        ran = true;
        EXPECT_EQ(a.companions.tool.window, 0);
        EXPECT_EQ(a.companions.menu.window, 0);
        EXPECT_EQ(a.platform.companion_count(), 0);
        EXPECT_EQ(a.tool_view.outline.ringCount, 0);
        a.platform.send_command(kCmdToolWindow);
        EXPECT_EQ(a.platform.companion_count(), 0);
    };
    p.run();
    EXPECT_TRUE(ran);
}

namespace {

// Links of the test's that record what the shell is asked to open.
struct ShellLinks : CoreLinks {
    using CoreLinks::CoreLinks;
    bool ext_shell_open(const std::string& program, const std::string& path) override
    {
        opened.push_back({program, path});
        return true;
    }
    std::vector<std::pair<std::string, std::string>> opened;
};

}  // namespace

// "Editor" opens the holder table when one is loaded, then the tool table, in the first editor;
// the program's own links start the editor with each file.
TEST(ToolWindowInProgram, EditorOpensTheHolderAndToolTables)
{
    for (const bool recorded : {true, false}) {
        SCOPED_TRACE(recorded ? "recording links" : "the build's links");
        ToolWindowProgram p({kBox[0], kBox[1]}, false);
        std::unique_ptr<ShellLinks> links;
        p.core.after_steps = [&](App& a) {
            auto* const own = a.links;
            if (recorded) {
                links = std::make_unique<ShellLinks>(a);
                a.links = links.get();
            }
            p.platform.boxes.clear();
            p.platform.spawned.clear();
            p.click(p.layout().editor);
            if (recorded) {
                ASSERT_EQ(links->opened.size(), 2u);
                EXPECT_EQ(links->opened[0].second, a.tool_table.table_arbor_path);
                EXPECT_NE(a.tool_table.table_arbor_path.find("bt40.atl"), std::string::npos);
                EXPECT_EQ(links->opened[1].second, a.settings.table.tool_table_path);
                EXPECT_EQ(links->opened[0].first, a.settings.editor.exec_file_editors[0]);
                EXPECT_TRUE(p.platform.boxes.empty());
            } else {
                ASSERT_EQ(p.platform.spawned.size(), 2u);
                const std::vector<std::string>& holder = p.platform.spawned[0].argv;
                const std::vector<std::string>& tools = p.platform.spawned[1].argv;
                ASSERT_FALSE(holder.empty());
                ASSERT_FALSE(tools.empty());
                EXPECT_NE(holder.back().find("bt40.atl"), std::string::npos);
                EXPECT_NE(tools.back().find("atc.ttl"), std::string::npos);
            }
            a.links = own;
        };
        p.run();
    }
}

// An editor that does not start is told once, by F2 and by "Editor" alike: the tool table is not
// tried after the holder table failed.
TEST(ToolWindowInProgram, AnEditorThatDoesNotStartIsToldOnce)
{
    struct Case {
        const char* name;
        bool by_key;  // F2, else the tool window's "Editor"
    };
    for (const Case& c : {Case{"F2", true}, Case{"Editor", false}}) {
        ToolWindowProgram p({kBox[0], kBox[1]}, false);
        p.core.after_steps = [&](App& a) {
            ASSERT_FALSE(a.tool_table.table_arbor_path.empty()) << "the sample loads a holder table";
            p.platform.boxes.clear();
            p.platform.spawned.clear();
            p.platform.spawn_result = 0;
            if (c.by_key) {
                ViewInput{p.platform}.key(vk::f1 + 1);
            } else {
                p.click(p.layout().editor);
            }
            ASSERT_EQ(p.platform.boxes.size(), 1u) << c.name;
            EXPECT_NE(p.platform.boxes[0].text.find("\" cannot be started."), std::string::npos) << c.name;
            EXPECT_EQ(p.platform.boxes[0].caption, "Editor") << c.name;
        };
        p.run();
    }
}
