// Start-up and teardown order, the one shutdown, the window placement, the synchronisation
// block, the message file and the production subsystems on the real settings and controller.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "app/shell/core_subsystems.h"
#include "core/lang.h"
#include "stub_subsystems.h"
#include "test_util.h"

namespace {

// The steps of start-up, window creation, destroy and teardown; everything else in the log is
// message traffic.
const std::set<std::string> kLifecycle = {
    "app_open_mes_file", "sys_os_description", "plug_load_modules", "wheel_support",
    "cfg_parse_command_line", "sys_processor_count", "cfg_read_settings", "ttl_read_tool_table",
    "ctl_read_controller_file", "mtl_read_machine_file", "snd_load_sounds", "draw_create_gdi_objects",
    "sys_query_dwm", "sys_alloc_thread_arrays", "alloc_trace_buffers", "sys_sync_open",
    "app_create_main_window", "app_translate_menu", "plug_init_modules", "app_update_menu",
    "draw_create_ui_font", "draw_view_update_rotation", "create_companion_windows", "message_loop",
    "cfg_run_command_line_steps", "cfg_save_settings", "draw_free_tool_outlines", "print_release",
    "ext_close_editor", "plug_free_modules", "sys_sync_close", "sys_free_thread_arrays",
    "free_worker_slots", "free_row_slices", "ctl_free_macro_vars", "draw_delete_gdi_objects",
    "ttl_free_tool_arrays", "work_free_grids", "free_trace_buffers", "snd_free_sounds",
    "ctl_free_program_buffers", "plug_unload_modules",
};

// The allocation steps are matched by prefix because their log entries carry a count, as in
// "alloc_worker_slots 3", so a lookup of the bare name in kLifecycle would miss them. The order of
// the log is kept, which is what the comparison relies on.
std::vector<std::string> lifecycle(const std::vector<std::string>& log)
{
    std::vector<std::string> out;
    for (const std::string& e : log)
        if (kLifecycle.count(e) || e.rfind("alloc_worker_slots", 0) == 0 || e.rfind("alloc_row_slices", 0) == 0)
            out.push_back(e);
    return out;
}

// One step goes on each line so that two logs compare as text and a failed comparison shows where
// the sequences part.
std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& e : v) s += e + "\n";
    return s;
}

// The expected log is built from the case's own values and compared as a whole, so a missing,
// extra, repeated or swapped step fails. Optional steps are added under the same conditions the
// program must follow.
TEST(Startup, StepsRunInOrderAndTeardownInItsOrder)
{
    struct Case {
        int32_t batch, cut, offset, close_end;
    };
    // The values are batch, cut, offset, close_end. Between them the cases cover no threads, one
    // kind alone, both kinds, and the editor closing in and out of batch mode. {1, 4, 4, 0}
    // expects both allocations but neither companion windows nor a settings save.
    const Case cases[] = {{0, 0, 0, 0}, {0, 3, 0, 1}, {0, 0, 2, 0}, {1, 4, 4, 0}, {1, 0, 0, 1}};
    for (const Case& c : cases) {
        StubShell shell(c.batch);
        // The lambda captures the case by reference, which holds because the shell is destroyed at
        // the end of each pass, before the case goes.
        shell.stub.on_settings = [&](App& a) {
            a.settings.define.cut_thread_count = c.cut;
            a.settings.define.offset_thread_count = c.offset;
            a.settings.editor.editor_close_end = c.close_end;
        };
        EXPECT_EQ(shell.run(nullptr), 0);

        std::vector<std::string> want = {
            "app_open_mes_file", "sys_os_description", "plug_load_modules", "wheel_support",
            "cfg_parse_command_line", "sys_processor_count", "cfg_read_settings", "ttl_read_tool_table",
            "ctl_read_controller_file", "mtl_read_machine_file", "snd_load_sounds", "draw_create_gdi_objects",
            "sys_query_dwm", "sys_alloc_thread_arrays"};
        // The count is part of the expected entry, so an allocation of the wrong size fails as
        // well as a missing one. A count of zero expects no entry at all, rather than one ending
        // in 0.
        if (c.cut) want.push_back("alloc_worker_slots " + std::to_string(c.cut));
        if (c.offset) want.push_back("alloc_row_slices " + std::to_string(c.offset));
        for (const char* s : {"alloc_trace_buffers", "sys_sync_open", "app_create_main_window", "app_translate_menu",
                              "plug_init_modules", "app_update_menu", "draw_create_ui_font", "draw_view_update_rotation"})
            want.push_back(s);
        if (!c.batch) want.push_back("create_companion_windows");
        want.push_back("message_loop");
        want.push_back("cfg_run_command_line_steps");
        // A batch run leaves the stored settings as they were, and these two steps are skipped
        // together. When they do run, they come before the printer is released.
        if (!c.batch) {
            want.push_back("cfg_save_settings");
            want.push_back("draw_free_tool_outlines");
        }
        want.push_back("print_release");
        if (c.close_end) want.push_back("ext_close_editor");
        want.push_back("plug_free_modules");
        want.push_back("sys_sync_close");
        want.push_back("sys_free_thread_arrays");
        // The frees hang on the same counts as the allocations: a kind of worker that was never
        // allocated must not be freed. Both come after the thread arrays have gone.
        if (c.cut) want.push_back("free_worker_slots");
        if (c.offset) want.push_back("free_row_slices");
        for (const char* s : {"ctl_free_macro_vars", "draw_delete_gdi_objects", "ttl_free_tool_arrays", "work_free_grids",
                              "free_trace_buffers", "snd_free_sounds", "ctl_free_program_buffers", "plug_unload_modules"})
            want.push_back(s);
        EXPECT_EQ(joined(lifecycle(shell.log)), joined(want))
            << "batch " << c.batch << " threads " << c.cut << "/" << c.offset << " close end " << c.close_end;
        // The thread arrays are sized for the larger worker count and gone after the teardown.
        EXPECT_TRUE(shell.app->state.thread_handles.empty());
        EXPECT_TRUE(shell.app->state.trace_points.empty());
    }
}

// Old values are planted before the run and then looked at from three places: the parse hook, the
// settings hook and the callback inside the run. Together they show which state is reset or filled
// before a later step can read it.
TEST(Startup, StateThatTheStepsLeaveForLaterOnes)
{
    StubShell shell;
    shell.stub.on_settings = [](App& a) {
        a.settings.define.cut_thread_count = 2;
        a.settings.define.offset_thread_count = 5;
    };
    shell.app->nc.program.nc_program_time = 1234;  // a time left from before must not survive
    shell.app->state.work_file_path = "/old/work.dmf";
    shell.app->settings.dmf.basic_model_path = "/old/basic.dmf";
    // "?" is neither the expected empty text nor one of the old paths, so the test also fails if
    // the parse hook is never reached. The 0 in processors_at_settings does the same for the
    // settings hook.
    std::string work_at_parse = "?", basic_at_parse = "?";
    int32_t processors_at_settings = 0;
    shell.stub.on_parse = [&](App& a) {
        work_at_parse = a.state.work_file_path;
        basic_at_parse = a.settings.dmf.basic_model_path;
        a.state.startup_work_pending = 1;
    };
    // The first hook is copied by value because the next assignment replaces it. The new hook
    // calls the copy, so the thread counts 2 and 5 are still set; capturing the member by
    // reference instead would make the hook call itself without end.
    auto settings = shell.stub.on_settings;
    shell.stub.on_settings = [&](App& a) {
        processors_at_settings = a.state.processor_count;
        settings(a);
    };
    shell.run([&](App& a) {
        EXPECT_EQ(a.nc.program.nc_program_time, 0);
        // With 2 cut threads and 5 offset threads the arrays hold 5 entries, the larger count and
        // not the sum.
        EXPECT_EQ(a.state.thread_handles.size(), 5u);
        EXPECT_EQ(a.state.thread_exit_codes.size(), 5u);
        // The sizes are asserted, not merely expected, because the flags are indexed just below. A
        // failed assertion leaves this lambda alone, so the checks after the run still happen.
        ASSERT_EQ(a.state.trace_points.size(), size_t(kTracePointCount));
        ASSERT_EQ(a.state.trace_pen_flags.size(), size_t(kTracePointCount));
        EXPECT_EQ(a.state.trace_pen_flags[0], 1);
        EXPECT_EQ(a.state.trace_pen_flags[1], 0);
        EXPECT_EQ(a.state.wheel_mode, 2);
        EXPECT_EQ(a.state.reload_watch_state, 1);
        EXPECT_EQ(a.state.trace_nc_name, "velmor");
        EXPECT_EQ(a.state.custom_colours[15], 0x00FFFFFFu);
    });
    // These are checked after the run, but the values were captured during parsing, so they show
    // that the old paths were already empty when the parser could have set new ones.
    EXPECT_EQ(work_at_parse, "");
    EXPECT_EQ(basic_at_parse, "");
    EXPECT_GE(processors_at_settings, 1);
}

// Whichever way the program ends, the destroy steps and the teardown run once, and the
// settings are written back once outside batch mode and never in it.
TEST(Shutdown, RunsOnceWhicheverWayItIsReached)
{
    // An ending gets both the shell and the application, since some endings arrive as window
    // messages through the platform and others call app_request_exit directly.
    struct Way {
        const char* name;
        std::function<void(StubShell&, App&)> end;
    };
    const Way ways[] = {
        {"close button", [](StubShell& s, App&) { s.platform.user_close(); }},
        {"exit command", [](StubShell& s, App&) { s.platform.post_command(105); }},
        {"exit command sent twice", [](StubShell& s, App&) {
             s.platform.send_command(105);
             s.platform.send_command(105);
         }},
        {"destroy message twice", [](StubShell& s, App&) {
             // The same Destroy message is delivered twice, so the second one reaches a program
             // that has already been told its window is going.
             Msg m;
             m.kind = MsgKind::Destroy;
             s.platform.send(m);
             s.platform.send(m);
         }},
        {"exit asked twice", [](StubShell&, App& a) {
             app_request_exit(a);
             app_request_exit(a);
         }},
        {"exit then close", [](StubShell& s, App&) {
             s.platform.send_command(105);
             s.platform.user_close();
         }},
        {"close while minimised", [](StubShell& s, App&) {
             s.platform.user_resize(SizeMinimised, 0, 0);
             s.platform.user_close();
         }},
    };
    // Seven endings in two modes make 14 runs, each on a new shell, so the step counts start from
    // zero every time.
    for (int32_t batch : {0, 1}) {
        for (const Way& way : ways) {
            StubShell shell(batch);
            // The hook captures the shell and the ending by reference; both outlive the
            // app_winmain call below.
            shell.stub.on_steps = [&](App& a) { way.end(shell, a); };
            EXPECT_EQ(app_winmain(*shell.app), 0) << way.name;
            app_teardown(*shell.app);  // once more: nothing happens
            EXPECT_FALSE(shell.platform.window_exists()) << way.name;
            EXPECT_EQ(shell.count("cfg_save_settings"), batch ? 0 : 1) << way.name << " batch " << batch;
            EXPECT_EQ(shell.count("draw_free_tool_outlines"), batch ? 0 : 1) << way.name;
            // The count must be exactly 1: 0 would mean something was left unreleased and 2 that
            // it was released twice. These steps run in batch mode too, unlike the two checked
            // above.
            for (const char* s : {"print_release", "plug_free_modules", "sys_sync_close", "sys_free_thread_arrays",
                                  "ctl_free_macro_vars", "draw_delete_gdi_objects", "ttl_free_tool_arrays",
                                  "work_free_grids", "free_trace_buffers", "snd_free_sounds",
                                  "ctl_free_program_buffers", "plug_unload_modules"})
                EXPECT_EQ(shell.count(s), 1) << s << " after " << way.name << " batch " << batch;
        }
    }
}

// A refused window skips the menu, the message loop and the settings save, yet the return value is
// still 0. The releases looked for are samples from the early, middle and last parts of the
// teardown order.
TEST(Shutdown, WindowThatCannotBeMadeStillReleasesWhatStartUpTook)
{
    StubShell shell;
    shell.platform.refuse_window = true;
    EXPECT_EQ(app_winmain(*shell.app), 0);
    EXPECT_EQ(shell.count("message_loop"), 0);
    EXPECT_EQ(shell.count("cfg_save_settings"), 0);
    EXPECT_EQ(shell.count("app_translate_menu"), 0);
    for (const char* s : {"sys_sync_close", "sys_free_thread_arrays", "work_free_grids", "plug_unload_modules"})
        EXPECT_EQ(shell.count(s), 1) << s;
}

// The code stored in the application's state during the run must come back as the return value, so
// 0 gives 0 and -1 gives -1.
TEST(Shutdown, ExitCodeMinusOneOnceARunOrKeyAskedForIt)
{
    for (int32_t code : {0, -1}) {
        StubShell shell;
        EXPECT_EQ(shell.run([code](App& a) { a.state.exit_code = code; }), code);
    }
}

// The rectangle is used when DISPLAY is on or the command line gave a window, and the rectangle is
// not empty. The show state is 2 in batch mode, else the saved one with DISPLAY on, else the
// launcher's. So "saved" (DISPLAY 1, saved 3, launch 1) gives the rectangle and 3, while "default"
// with the same states and DISPLAY 0 gives no rectangle and 1.
TEST(Startup, MainWindowPlacement)
{
    struct Case {
        const char* name;
        int32_t display, cl_window, batch, saved_show, launch_show;
        WindowRect rect;
        bool want_rect;
        int32_t want_show;
    };
    const WindowRect r{10, 20, 300, 400};  // x, y, height, width
    const Case cases[] = {
        {"default", 0, 0, 0, 3, 1, r, false, 1},
        {"launch state", 0, 0, 0, 1, 3, r, false, 3},
        {"saved", 1, 0, 0, 3, 1, r, true, 3},
        {"command line without DISPLAY", 0, 1, 0, 1, 1, r, true, 1},
        {"batch is minimised", 1, 0, 1, 1, 1, r, true, 2},
        {"batch default", 0, 0, 1, 3, 3, r, false, 2},
        {"saved but no rectangle", 1, 0, 0, 1, 1, WindowRect{}, false, 1},
    };
    for (const Case& c : cases) {
        // The launcher's show state has to be in the start data before the shell is built from it.
        AppStart start;
        start.show_state = c.launch_show;
        StubShell shell(c.batch, start);
        shell.stub.on_parse = [&](App& a) {
            a.command_line.batch_mode = c.batch;
            a.command_line.cl_window_given = c.cl_window;
            a.state.startup_work_pending = 1;
        };
        shell.stub.on_settings = [&](App& a) {
            a.settings.save.save_display = c.display;
            a.settings.save.window_rect = c.rect;
            a.settings.save.window_show = c.saved_show;
        };
        shell.run(nullptr);
        const WindowPlacement& p = shell.platform.placement;
        EXPECT_EQ(p.use_rect, c.want_rect) << c.name;
        // The four numbers differ, so any swap shows. Height comes before width in WindowRect, so
        // {10, 20, 300, 400} must turn into a width of 400 and a height of 300.
        if (c.want_rect) {
            EXPECT_EQ(p.x, 10) << c.name;
            EXPECT_EQ(p.y, 20) << c.name;
            EXPECT_EQ(p.width, 400) << c.name;
            EXPECT_EQ(p.height, 300) << c.name;
        }
        EXPECT_EQ(p.show, c.want_show) << c.name;
    }
}

// The first part checks how the text of the setting is read: unset, empty and "0" mean off, while
// "1" and "yes" mean on. The second part forces batch mode from the start data and looks for its
// effects, the minimised window and the settings left unsaved.
TEST(Startup, BatchChosenByTheLauncherHoldsOverTheParser)
{
    struct Case {
        const char* env;
        int32_t want;
    };
    for (const Case& c : {Case{nullptr, 0}, Case{"", 0}, Case{"0", 0}, Case{"1", 1}, Case{"yes", 1}})
        EXPECT_EQ(app_batch_requested(c.env), c.want) << (c.env ? c.env : "(unset)");

    AppStart start;
    start.force_batch = 1;
    StubShell shell(0, start);  // the parser says interactive
    shell.run(nullptr);
    EXPECT_EQ(shell.platform.placement.show, 2);
    EXPECT_EQ(shell.count("cfg_save_settings"), 0);
}

// The process id in the name keeps test processes running side by side out of each other's block.
// The destructor also releases the mapping when an assertion ends the test early, and between
// cases, so each case starts from its own state.
struct SharedName {
    std::string name = "velmor-app-test-" + std::to_string(::getpid());
    SharedMemory mine;
    ~SharedName() { shm_release(mine); }
};

// The test plays a partner that may have mapped the block first. It checks whether the program
// maps it, how much of it is cleared, what mode remains, and that the mapping is gone after the
// run.
TEST(Startup, SynchronisationBlock)
{
    struct Case {
        const char* name;
        uint8_t mode, total;
        bool preexisting;
        bool want_open;       // the block is mapped while the program runs
        uint8_t want_mode;    // SYNC MODE after start-up
        int want_first_byte;  // -1 not checked
    };
    const Case cases[] = {
        {"lock-step clears its 9 bytes", 1, 2, true, true, 1, 0},
        {"publishing keeps an existing block", 2, 0, true, true, 2, 0xAA},
        {"publishing makes a new block", 2, 0, false, true, 2, 0},
        // Kept mapped, untouched, for the mark that tells the partners this one cannot join.
        {"lock-step beyond 8 instances", 1, 9, false, true, 0, 0},
        {"off", 0, 0, false, false, 0, -1},
    };
    for (const Case& c : cases) {
        SharedName shared;
        // The partner's mapping is the full 120 bytes, filled with 0xAA so that cleared bytes can
        // be told from untouched ones. It is asserted because the fill writes through the pointer.
        if (c.preexisting) {
            ASSERT_EQ(shm_map(shared.mine, shared.name, 120), kShmOk);
            std::memset(shared.mine.data, 0xAA, 120);
        }
        StubShell shell;
        shell.stub.on_settings = [&](App& a) {
            a.settings.sync.sync_mode = c.mode;
            a.settings.sync.sync_total = c.total;
            a.settings.sync.sync_share_name = shared.name;
        };
        // The starting values match no expected result, so a callback that never ran, or a block
        // that was not mapped, cannot pass for a correct reading. For "off", mode_after would stay
        // 99 instead of becoming 0.
        bool open = false;
        int first = -2, tenth = -2;
        uint8_t mode_after = 99;
        // The values are copied out during the run because the view is already released when run
        // returns.
        shell.run([&](App& a) {
            open = a.state.sync_map_view.data != nullptr;
            if (open) {
                const auto* bytes = static_cast<const uint8_t*>(a.state.sync_map_view.data);
                first = bytes[0];
                // The size follows the mode asked for, not the one left after start-up, so the
                // refused lock-step case, whose mode has dropped to 0, still has a view of 9
                // bytes.
                EXPECT_EQ(a.state.sync_map_view.size, c.mode == 1 ? 9u : 120u) << c.name;
                // Index 9 lies just past the program's 9-byte view, so it is read through the
                // partner's own mapping of 120 bytes.
                if (c.mode == 1 && shared.mine.data) tenth = static_cast<const uint8_t*>(shared.mine.data)[9];
            }
            mode_after = a.settings.sync.sync_mode;
        });
        EXPECT_EQ(open, c.want_open) << c.name;
        if (c.want_first_byte >= 0) {
            EXPECT_EQ(first, c.want_first_byte) << c.name;
        }
        if (c.mode == 1 && c.preexisting) {
            EXPECT_EQ(tenth, 0xAA) << c.name << ": only the 9 bytes are cleared";
        }
        EXPECT_EQ(mode_after, c.want_mode) << c.name;
        // A mode changed by start-up counts as a refusal and must be reported in exactly one
        // message box. Here that is lock-step with 9 instances, which goes from 1 to 0.
        const bool refused = c.mode != c.want_mode;
        EXPECT_EQ(shell.platform.boxes.size(), refused ? 1u : 0u) << c.name;
        EXPECT_EQ(shell.app->state.sync_map_view.data, nullptr) << c.name << ": released at the end";
    }
}

// The file counts in either folder, and its name is matched without regard to case. Each case has
// two new folders, so a file from an earlier case cannot be found.
TEST(Startup, MessageFileSetsTheEnglishFlag)
{
    struct Case {
        const char* name;
        bool in_current, in_program;
        bool want;
    };
    const Case cases[] = {
        {"none", false, false, false},
        {"current folder", true, false, true},
        {"program folder", false, true, true},
        {"name in another case", false, false, true},
    };
    for (const Case& c : cases) {
        TempDir cur, prog;
        if (c.in_current) write_file(cur.file("velmor.mes"), "[File]\n");
        if (c.in_program) write_file(prog.file("velmor.mes"), "[File]\n");
        // The last case is recognised by expecting a result with neither folder flag set, and it
        // gets the upper-case name. "none" expects nothing and so writes no file.
        if (!c.in_current && !c.in_program && c.want) write_file(cur.file("VELMOR.MES"), "[File]\n");
        // The flag is shared by the whole process. Clearing it first shows that start-up set it,
        // and clearing it again after the case keeps it from reaching later tests.
        ui_set_english(false);
        AppStart start;
        start.current_dir = cur.dir();
        start.program_dir = prog.dir();
        StubShell shell(0, start);
        bool english = false;
        shell.run([&](App&) { english = ui_english(); });
        EXPECT_EQ(english, c.want) << c.name;
        ui_set_english(false);
    }
}

// The production subsystems read the real settings file and controller definition.
TEST(Startup, ProductionSubsystemsReadSettingsAndController)
{
    TempDir dir;
    write_file(dir.file("velmor.ini"),
               "[Table]\nCONTROLLER_TABLE=mill.ctl\n[Save]\nDISPLAY=1\nX=15\nY=25\nWIDE=640\nHEIGHT=480\nSHOW=1\n");
    write_file(dir.file("mill.ctl"), "NAME(MAX20)=TEST MILL\n");
    HeadlessPlatform platform;
    CoreSubsystems core;
    AppStart start;
    // Both folders are the same directory, so the settings file and the controller file it names
    // are found whichever folder is searched.
    start.current_dir = dir.dir();
    start.program_dir = dir.dir();
    // The application is declared after the platform and the subsystems it is built on, so it is
    // destroyed before them.
    auto app = std::make_unique<App>(platform, core, start);
    // Nothing posts an exit yet: the loop ends when nothing is left, and the window closes then.
    EXPECT_EQ(app_winmain(*app), -1);
    // The name travels through two files: the settings name mill.ctl, and the controller
    // definition in it supplies TEST MILL.
    EXPECT_EQ(app->controller.name, "TEST MILL");
    // DISPLAY=1 with a filled rectangle selects the saved placement, by the same rule as in
    // MainWindowPlacement, this time with values parsed from text.
    EXPECT_EQ(platform.placement.use_rect, true);
    EXPECT_EQ(platform.placement.x, 15);
    EXPECT_EQ(platform.placement.width, 640);
    EXPECT_EQ(platform.placement.height, 480);
    EXPECT_FALSE(platform.window_exists());
    EXPECT_EQ(app->state.teardown_done, 1);
}

}  // namespace
