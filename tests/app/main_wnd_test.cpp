// The main window's messages: the deferred start-up timer, size and the back buffer, the
// reload watch, and the six passes over dropped files.
#include <gtest/gtest.h>

#include <filesystem>

#include "stub_subsystems.h"
#include "test_util.h"

namespace {

// Counts the log entries that match both the id and the exact period; each match adds 1 as a bool.
int timer_arms(const HeadlessPlatform& p, uint32_t id, uint32_t ms)
{
    int n = 0;
    for (const auto& e : p.timer_log) n += e.id == id && e.ms == ms;
    return n;
}

// Counts the arms of a timer at any period. An entry with ms 0 is no arm and is left out, so a
// timer that was stopped or never started gives 0.
int timer_arms(const HeadlessPlatform& p, uint32_t id)
{
    int n = 0;
    for (const auto& e : p.timer_log) n += e.id == id && e.ms != 0;
    return n;
}

// Each batch value has its own start-up period: 10 ms without batch, 100 ms with it.
TEST(MainWindow, StartupTimerArmedOnceAndItsWorkRunsOnce)
{
    struct Case {
        int32_t batch;
        uint32_t ms;
    };
    for (const Case& c : {Case{0, 10}, Case{1, 100}}) {
        StubShell shell(c.batch);
        // This hook stands in for the start-up work, so its paints and sizes reach the window
        // while that work is still under way.
        shell.stub.on_steps = [&](App& a) {
            // More paints and sizes while the work runs arm nothing again.
            for (int i = 0; i < 3; ++i) {
                shell.platform.window_invalidate();
                shell.platform.window_update();
                // The size differs in each round (700x500, 701x501, 702x502), so none of them can
                // be passed over as unchanged.
                shell.platform.user_resize(SizeRestored, 700 + i, 500 + i);
            }
            // 1000 ms is well past both periods, so a start-up timer armed a second time would
            // come due here and run the work again.
            shell.platform.advance(1000);
            // This command ends the message loop with exit code 0; the test below posts none and
            // gets -1.
            a.platform.post_command(105);
        };
        EXPECT_EQ(app_winmain(*shell.app), 0);
        // One arm at any period here and one at c.ms below together prove that the single arm used
        // the right period.
        EXPECT_EQ(timer_arms(shell.platform, 7), 1) << "batch " << c.batch;
        EXPECT_EQ(timer_arms(shell.platform, 7, c.ms), 1) << "batch " << c.batch;
        EXPECT_EQ(shell.count("cfg_run_command_line_steps"), 1) << "batch " << c.batch;
    }
}

TEST(MainWindow, NoStartupWorkNoStartupTimer)
{
    StubShell shell;
    shell.stub.on_parse = [](App&) {};  // nothing pending
    // Nothing ends this program: the headless loop returns once nothing is left to do.
    EXPECT_EQ(app_winmain(*shell.app), -1);
    EXPECT_EQ(timer_arms(shell.platform, 7), 0);
    EXPECT_EQ(shell.count("cfg_run_command_line_steps"), 0);
}

// The view follows each size, but the back buffer keeps the largest width and the largest height
// seen so far, each on its own.
TEST(MainWindow, ViewRectangleAndTheBackBufferGrowWithTheWindow)
{
    StubShell shell;
    // The desktop size must be set before the run starts, as the back buffer is first made at that
    // size, 1000x700 here.
    shell.platform.desktop_width = 1000;
    shell.platform.desktop_height = 700;
    shell.run([&](App& a) {
        // The view lies right of the panel column and below the top strip.
        EXPECT_EQ(a.state.view_rect, (Rect{140, 15, 800, 600}));
        EXPECT_EQ(a.draw.back_buffer_bitmap.width, 1000);
        EXPECT_EQ(a.draw.back_buffer_bitmap.height, 700);
        struct Step {
            int32_t w, h, want_w, want_h;
        };
        // From 1000x700 the first step grows both sides. 640x480 is smaller, so 1600x900 stays.
        // 1200x1300 keeps the width of 1600 and grows only the height, from 900 to 1300.
        for (const Step& s : {Step{1600, 900, 1600, 900}, Step{640, 480, 1600, 900}, Step{1200, 1300, 1600, 1300}}) {
            shell.platform.user_resize(SizeRestored, s.w, s.h);
            // The last two numbers are the window's width and height as passed in, not reduced by
            // the 140 and 15 of the corner.
            EXPECT_EQ(a.state.view_rect, (Rect{140, 15, s.w, s.h}));
            EXPECT_EQ(a.draw.back_buffer_bitmap.width, s.want_w) << s.w << "x" << s.h;
            EXPECT_EQ(a.draw.back_buffer_bitmap.height, s.want_h) << s.w << "x" << s.h;
            EXPECT_EQ(a.draw.back_buffer_bitmap.pixels.size(), size_t(s.want_w) * size_t(s.want_h));
        }
    });
}

TEST(MainWindow, ResizeArmsTheSettleTimerOnceAndARestoreAtTheSameSizeDoesNot)
{
    StubShell shell;
    shell.run([&](App& a) {
        a.work.shape = 1;
        a.settings.define.update_full = 1;
        // Both logs are emptied so that start-up entries do not count towards the resizes.
        shell.log.clear();
        shell.platform.timer_log.clear();
        shell.platform.user_resize(SizeRestored, 900, 700);
        shell.platform.user_resize(SizeRestored, 910, 710);
        // Both sizes refit the view, but the second finds the timer already pending and does not
        // arm it again.
        EXPECT_EQ(timer_arms(shell.platform, 6, 50), 1);
        EXPECT_EQ(shell.count("draw_view_zoom_to_fit"), 2);
        // Only the second size gives this origin: (140 + 910) / 2 = 525 and (15 + 710) / 2 = 362
        // with the half dropped. The first, 900x700, would give 520,357.
        EXPECT_EQ(shell.count("draw_view_set_screen_origin 525,362"), 1);
        EXPECT_EQ(a.state.resize_timer_pending, 1);

        // Minimise and restore at the same size: no refit, no timer, the panel is redrawn.
        a.state.resize_timer_pending = 0;
        // The flag and the timer are cleared together, so the second half starts as if the resize
        // had settled; a flag left at 1 would hide a wrong new arm.
        shell.platform.timer_kill(6);
        shell.log.clear();
        shell.platform.timer_log.clear();
        a.state.panel_dirty = 0;
        shell.platform.user_resize(SizeMinimised, 0, 0);
        shell.platform.user_resize(SizeRestored, 910, 710);
        EXPECT_EQ(timer_arms(shell.platform, 6), 0);
        EXPECT_EQ(shell.count("draw_view_zoom_to_fit"), 0);
        EXPECT_EQ(a.state.panel_dirty, 1);
        // The 0x0 of the minimised window must not stay in the view rectangle.
        EXPECT_EQ(a.state.view_rect, (Rect{140, 15, 910, 710}));
        EXPECT_EQ(a.state.restore_view_size, Size32{});
    });
}

TEST(MainWindow, BatchSizeTouchesNeitherTheViewNorTheCompanions)
{
    StubShell shell(1);
    shell.run([&](App& a) {
        // A copy, so the comparison below is with the rectangle from before the resize.
        Rect before = a.state.view_rect;
        shell.log.clear();
        shell.platform.user_resize(SizeRestored, 1024, 768);
        EXPECT_EQ(a.state.view_rect, before);
        EXPECT_EQ(shell.count("place_companion_windows"), 0);
    });
}

TEST(MainWindow, ReloadWatchRunsOnActivationAndPositionChangeButNotDuringADrop)
{
    StubShell shell;
    shell.run([&](App& a) {
        struct Case {
            const char* name;
            int32_t by_drop;
            std::function<void()> act;
            int want;
        };
        const Case cases[] = {
            {"activate", 0, [&] { shell.platform.user_activate(true); }, 1},
            {"deactivate", 0, [&] { shell.platform.user_activate(false); }, 0},
            {"activate during a drop", 1, [&] { shell.platform.user_activate(true); }, 0},
            {"move", 0, [&] { shell.platform.user_move(30, 40); }, 1},
            {"move during a drop", 1, [&] { shell.platform.user_move(50, 60); }, 0},
        };
        for (const Case& c : cases) {
            // The flag is set by hand to imitate a drop under way, and must be in place before the
            // action runs.
            a.state.file_named_by_drop = c.by_drop;
            shell.log.clear();
            c.act();
            EXPECT_EQ(shell.count("cfg_watch_definition_files"), c.want) << c.name;
        }
        a.state.file_named_by_drop = 0;
    });
}

// ---- dropped files ----

struct DropCase {
    const char* name;
    std::vector<std::string> files;
    bool ctrl;
    // 0 means no work is held; the Ctrl cases depend on this value.
    int32_t work_shape;
    std::vector<std::pair<uint32_t, std::string>> want;  // commands in order with the path they saw
};

// The order of the commands comes from the kind of file, not from its place in the drop: .mtl,
// .ctl, .ttl, work, then program, as "every kind" shows. Upper and lower case of an extension
// count the same. Ctrl turns a work file into a basic model only if a work is held, while a
// plug-in's format still loads as the work.
TEST(MainWindow, DroppedFilesAreTakenInSixPasses)
{
    const DropCase cases[] = {
        {"controller, tool table and program together", {"/d/prog.nc", "/d/atc.TTL", "/d/mill.ctl"}, false, 0,
         {{32782, "/d/mill.ctl"}, {32781, "/d/atc.TTL"}, {32771, "/d/prog.nc"}}},
        {"every kind", {"/d/p.nc", "/d/w.stl", "/d/t.ttl", "/d/c.ctl", "/d/m.MTL"}, false, 0,
         {{32783, "/d/m.MTL"}, {32782, "/d/c.ctl"}, {32781, "/d/t.ttl"}, {32784, "/d/w.stl"}, {32771, "/d/p.nc"}}},
        {"two work files load only the first", {"/d/a.dmf", "/d/b.DMFZ"}, false, 0, {{32784, "/d/a.dmf"}}},
        {"two programs select only the first", {"/d/a.nc", "/d/b"}, false, 0, {{32771, "/d/a.nc"}}},
        {"a name without extension is a program", {"/d/O1234"}, false, 0, {{32771, "/d/O1234"}}},
        {"ctrl makes a basic model of a held work", {"/d/ref.DMF"}, true, 1, {{32851, "/d/ref.DMF"}}},
        {"ctrl without a work takes nothing", {"/d/ref.stl", "/d/p.nc"}, true, 0, {{32771, "/d/p.nc"}}},
        {"a load plug-in's format is a work", {"/d/model.xyz"}, false, 0, {{32784, "/d/model.xyz"}}},
        {"ctrl with a plug-in's format loads it as the work", {"/d/model.XYZ"}, true, 1, {{32784, "/d/model.XYZ"}}},
    };
    for (const DropCase& c : cases) {
        // A new shell for each case keeps recorded calls and flags of one drop out of the next.
        StubShell shell;
        shell.stub.load_plugin_exts = {".XYZ"};
        shell.run([&](App& a) {
            a.work.shape = c.work_shape;
            Msg drop = msg_drop(c.files);
            if (c.ctrl) drop.mods |= mods::control;
            shell.platform.user_input(drop);
            // This must be an ASSERT, since the loop below indexes calls up to the wanted count.
            // It leaves only the lambda, so the remaining cases still run.
            ASSERT_EQ(shell.stub.calls.size(), c.want.size()) << c.name;
            for (size_t i = 0; i < c.want.size(); ++i) {
                EXPECT_EQ(shell.stub.calls[i].id, c.want[i].first) << c.name << " #" << i;
                EXPECT_EQ(shell.stub.calls[i].path, c.want[i].second) << c.name << " #" << i;
                // The flag is 1 while a command runs and, as checked after the loop, 0 once the
                // drop is done.
                EXPECT_EQ(shell.stub.calls[i].by_drop, 1) << c.name << " #" << i;
            }
            EXPECT_EQ(a.state.file_named_by_drop, 0) << c.name;
            EXPECT_EQ(a.state.drop_in_progress, 0) << c.name;
        });
    }
}

// The work is loaded first although the program stands first in the drop, and only the program's
// command sees the flag set.
TEST(MainWindow, ProgramDroppedWithAWorkSeesTheDropInProgress)
{
    StubShell shell;
    shell.run([&](App&) {
        shell.platform.user_input(msg_drop({"/d/p.nc", "/d/w.dmf"}));
        ASSERT_EQ(shell.stub.calls.size(), 2u);
        EXPECT_EQ(shell.stub.calls[0].id, 32784u);
        EXPECT_EQ(shell.stub.calls[0].drop_in_progress, 0);
        EXPECT_EQ(shell.stub.calls[1].id, 32771u);
        EXPECT_EQ(shell.stub.calls[1].drop_in_progress, 1);
    });
}

// Both the kind and the path come from the target: the link's own .lnk ending plays no part, and
// the command sees real/mill.CTL.
TEST(MainWindow, ALinkStandsForTheFileItPointsTo)
{
    TempDir dir;
    write_file(dir.file("real/mill.CTL"), "NAME(MAX20)=X\n");
    std::filesystem::create_symlink(dir.file("real/mill.CTL"), dir.file("mill.lnk"));
    StubShell shell;
    shell.run([&](App&) {
        shell.platform.user_input(msg_drop({dir.file("mill.lnk")}));
        ASSERT_EQ(shell.stub.calls.size(), 1u);
        EXPECT_EQ(shell.stub.calls[0].id, 32782u);
        EXPECT_EQ(shell.stub.calls[0].path, dir.file("real/mill.CTL"));
    });
}

TEST(MainWindow, DroppedColourFileIsReadAtOnce)
{
    // The result doubles as the wanted count: a file that was read rebuilds the pens once, a
    // failed read not at all.
    for (int result : {1, 0}) {
        StubShell shell;
        shell.stub.colour_file_result = result;
        shell.run([&](App& a) {
            a.settings.define.sound_on = 1;
            shell.platform.user_input(msg_drop({"/d/x.nc", "/d/blue.CTC"}));
            EXPECT_EQ(shell.count("cfg_read_colour_file /d/blue.CTC"), 1);
            EXPECT_EQ(shell.count("dlg_colours_rebuild_pens"), result);
            // The redraw and the sound follow whether or not the file was read.
            EXPECT_EQ(a.state.redraw_all, 1);
            EXPECT_EQ(shell.count("snd_play_workset"), 1);
            // The colour file sends no command of its own; the one call belongs to the program
            // dropped with it.
            ASSERT_EQ(shell.stub.calls.size(), 1u);
            EXPECT_EQ(shell.stub.calls[0].id, 32771u);
        });
    }
}

// A drop during a paused run is refused: no command, no stored path, no flag left behind for
// the next file command; a colour file still applies.
TEST(MainWindow, DropDuringAPausedRunIsRefusedAndLeavesNoStaleFlag)
{
    StubShell shell;
    // This outcome leaves the run paused once command 32776 has been sent.
    shell.stub.on_run = [](App&, uint32_t id) { return RunOutcome{1, id}; };
    shell.run([&](App& a) {
        a.work.shape = 1;
        // A path is stored beforehand so that an overwrite by the dropped c.ctl would show; the
        // other paths start empty.
        a.settings.table.controller_path = "/keep/velmor.ctl";
        shell.platform.send_command(32776);
        // Without a real pause the checks below would prove nothing, so the test stops here.
        ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
        shell.stub.calls.clear();
        shell.platform.user_input(msg_drop({"/d/c.ctl", "/d/t.ttl", "/d/m.mtl", "/d/w.dmf", "/d/p.nc", "/d/k.ctc"}));
        EXPECT_TRUE(shell.stub.calls.empty());
        EXPECT_EQ(a.settings.table.controller_path, "/keep/velmor.ctl");
        EXPECT_EQ(a.settings.table.tool_table_path, "");
        EXPECT_EQ(a.settings.table.machine_path, "");
        EXPECT_EQ(a.state.work_file_path, "");
        EXPECT_EQ(a.nc.nc_path, "");
        EXPECT_EQ(a.state.file_named_by_drop, 0);
        EXPECT_EQ(a.state.drop_in_progress, 0);
        EXPECT_EQ(shell.count("cfg_read_colour_file /d/k.ctc"), 1);

        app_stop_paused_run(a);
        EXPECT_EQ(shell.count("run_stop_paused"), 1);
        // With the pause over, a plain tool table command must see neither the drop flag nor the
        // path of the refused t.ttl.
        shell.platform.send_command(32781);
        ASSERT_EQ(shell.stub.calls.size(), 1u);
        EXPECT_EQ(shell.stub.calls[0].by_drop, 0);
        EXPECT_EQ(shell.stub.calls[0].path, "");
    });
}

// A handler that returns before it takes the dropped file leaves no flag either.
TEST(MainWindow, DropFlagIsClearedAfterEachCommand)
{
    StubShell shell;
    shell.run([&](App& a) {
        shell.platform.user_input(msg_drop({"/d/t.ttl"}));
        EXPECT_EQ(a.state.file_named_by_drop, 0);
        // Sent without a drop, this second command would see by_drop 1 if the first had left the
        // flag set.
        shell.platform.send_command(32782);
        ASSERT_EQ(shell.stub.calls.size(), 2u);
        EXPECT_EQ(shell.stub.calls[1].by_drop, 0);
    });
}

}  // namespace
