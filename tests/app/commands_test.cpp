// Command dispatch: the table of every identifier, the run gate in every run phase, resuming a
// paused run, the exit during a run, the palette, the work and plug-in tests, and memory that
// runs out inside a handler.
#include <gtest/gtest.h>

#include <stdexcept>

#include "stub_subsystems.h"
#include "test_util.h"

namespace {

enum class Want { Free, Work, Source, Run, Exit };

// Both ends belong to the range, so a single identifier has first equal to last, and {32774,
// 32778} stands for five commands that share one expectation.
struct IdClass {
    uint32_t first, last;
    Want want;
};

// Every command identifier and what the gate must do with it: Free acts in every phase; Work
// (replaces or reshapes the work), Source (the NC program, a definition, the control point) and
// Run (another run) only while no run is running or paused.
const IdClass kIds[] = {
    {248, 257, Want::Free}, {261, 261, Want::Free},                       // palette
    {32771, 32771, Want::Source}, {32772, 32772, Want::Work}, {32773, 32773, Want::Source},
    {32813, 32813, Want::Free}, {105, 105, Want::Exit},
    {32784, 32784, Want::Work}, {32850, 32850, Want::Work}, {32785, 32785, Want::Work},
    {32787, 32787, Want::Work}, {32901, 32901, Want::Work}, {32786, 32786, Want::Free},
    {32895, 32895, Want::Work}, {32826, 32826, Want::Work}, {32827, 32827, Want::Work},
    {32788, 32788, Want::Work}, {32817, 32817, Want::Work}, {32896, 32896, Want::Work},
    {32911, 32913, Want::Work}, {32789, 32789, Want::Work}, {32790, 32790, Want::Work},
    {32820, 32820, Want::Work}, {32894, 32894, Want::Work}, {32822, 32822, Want::Free},
    {32851, 32851, Want::Free}, {32893, 32893, Want::Work}, {32815, 32815, Want::Free},
    {32889, 32889, Want::Free},
    {32774, 32778, Want::Run}, {32881, 32882, Want::Run}, {32941, 32943, Want::Run}, {32831, 32831, Want::Run},
    {32852, 32852, Want::Free}, {32853, 32857, Want::Free},
    {32837, 32837, Want::Free}, {32833, 32833, Want::Free}, {32897, 32897, Want::Free},
    {32838, 32838, Want::Free}, {32874, 32874, Want::Free}, {32880, 32880, Want::Free},
    {32839, 32839, Want::Free}, {32898, 32898, Want::Free},
    {32845, 32845, Want::Free}, {32847, 32847, Want::Free}, {32846, 32846, Want::Free}, {32899, 32899, Want::Free},
    {32875, 32875, Want::Free}, {32876, 32876, Want::Free}, {32877, 32877, Want::Free}, {32900, 32900, Want::Free},
    {154, 154, Want::Source}, {32841, 32841, Want::Free}, {32842, 32842, Want::Free}, {32884, 32884, Want::Free},
    {32781, 32783, Want::Source}, {32931, 32931, Want::Source},
    {213, 213, Want::Free}, {32883, 32883, Want::Free}, {32816, 32816, Want::Free}, {32828, 32828, Want::Free},
    {32829, 32829, Want::Free}, {32840, 32840, Want::Free}, {32796, 32796, Want::Free}, {32798, 32798, Want::Free},
    {32800, 32800, Want::Free}, {32819, 32819, Want::Free}, {32779, 32779, Want::Free}, {32843, 32844, Want::Free},
    {32872, 32872, Want::Free}, {32879, 32879, Want::Free}, {32891, 32892, Want::Free}, {122, 122, Want::Free},
    {32812, 32812, Want::Free},
    {32794, 32794, Want::Free}, {138, 138, Want::Free}, {128, 128, Want::Free}, {32864, 32866, Want::Free},
    {32867, 32870, Want::Work}, {208, 208, Want::Free},
    {32793, 32793, Want::Free}, {801, 801, Want::Free}, {32821, 32821, Want::Free}, {104, 104, Want::Free},
};

// Flattens kIds into single identifiers in table order, for the tests that walk over all of them.
// The upper end is included, so {248, 257} gives ten entries. An identifier listed in two ranges
// would appear twice here.
std::vector<std::pair<uint32_t, Want>> every_id()
{
    std::vector<std::pair<uint32_t, Want>> out;
    for (const IdClass& c : kIds)
        for (uint32_t id = c.first; id <= c.last; ++id) out.push_back({id, c.want});
    return out;
}

// Tells which commands `reached` must look for in the shell's log instead of in the stub's calls.
// The set must stay in step with the palette ranges at the head of kIds.
bool is_palette(uint32_t id) { return (id >= 248 && id <= 257) || id == 261; }

// Sends a command through the window procedure and tells whether a handler took it.
bool reached(StubShell& shell, App& app, uint32_t id, int64_t param = 0)
{
    // The count before sending marks where the new calls begin, so an earlier call with the same
    // identifier cannot pass for this one.
    const size_t calls = shell.stub.calls.size();
    // Palette commands are recognised by the log line that shows the new cursor. Counting by
    // prefix accepts any mode number after the name.
    const int cursors = [&] {
        int n = 0;
        for (const std::string& e : shell.log) n += e.rfind("view_show_mode_cursor", 0) == 0;
        return n;
    }();
    app_on_command(app, msg_command(id, param));
    if (is_palette(id)) {
        // A second count after the command is compared with the first. One more line means that
        // the palette command was carried out, while a refused one leaves the count as it was.
        int n = 0;
        for (const std::string& e : shell.log) n += e.rfind("view_show_mode_cursor", 0) == 0;
        return n > cursors;
    }
    // All new calls are searched, not just the last, because a handler may itself cause further
    // commands. When a run command's driver sends others, as in the gate test, its own call need
    // not be the last one recorded.
    for (size_t i = calls; i < shell.stub.calls.size(); ++i)
        if (shell.stub.calls[i].id == id) return true;
    return false;
}

const char* phase_name(RunPhase p)
{
    // Whatever is neither Idle nor Running is printed as paused, so a further phase added to
    // RunPhase would need its own text here.
    return p == RunPhase::Idle ? "idle" : p == RunPhase::Running ? "running" : "paused";
}

TEST(Commands, TableHoldsExactlyTheCommandIdentifiers)
{
    // The set merges duplicates, so the comparison below depends on which identifiers are listed
    // and not on how often.
    std::set<uint32_t> want;
    for (auto [id, w] : every_id()) want.insert(id);
    // Walks the whole 16-bit range that a command identifier can take. A row missing from the
    // table fails, and so does a row that kIds does not list, so a new command needs an entry in
    // kIds with its gate class.
    for (uint32_t id = 0; id <= 0xFFFF; ++id)
        EXPECT_EQ(app_find_command(id) != nullptr, want.count(id) == 1) << id;
}

// Fills `got` with whether each identifier was reached in each phase, then compares it with the
// class in kIds. The idle and paused passes send from the loop body, while the running pass has to
// send from inside the driver, since the phase is Running just while the driver is on the stack.
TEST(Commands, GateOverEveryIdentifierInEveryRunPhase)
{
    StubShell shell;
    const auto ids = every_id();
    // Keyed by phase and identifier. A missing key means the command was never tried, which the
    // final loop treats as a failure and not as a refusal.
    std::map<std::pair<RunPhase, uint32_t>, bool> got;
    const uint32_t kRunning = 32774, kPaused = 32776;
    shell.stub.on_run = [&](App& a, uint32_t id) -> RunOutcome {
        // The key {Running, 105} serves as the mark that the pass has been made. Exit is left out
        // of the passes and of the final comparison, so the mark is never read as a result. It is
        // set before the pass, so a 32774 wrongly let through cannot start the pass again without
        // end.
        if (id == kRunning && a.state.gate.phase == RunPhase::Running && !got.count({RunPhase::Running, 105})) {
            got[{RunPhase::Running, 105}] = true;  // this pass is done once
            EXPECT_TRUE(shell.platform.busy());
            // These commands arrive while the driver has not yet returned, as they would from a
            // driver that handles messages during its work. This happens the first time 32774
            // runs, which is already within the idle pass below.
            for (auto [cid, w] : ids)
                if (cid != 105) got[{RunPhase::Running, cid}] = reached(shell, a, cid);
        }
        // A first value of 1 leaves the run paused, with the second naming the command that
        // resumes it. The default outcome ends the run, and the gate goes back to Idle.
        if (id == kPaused) return RunOutcome{1, kPaused};
        return RunOutcome{};
    };
    shell.run([&](App& a) {
        // Run commands return at once without a work, so they would look refused in every phase if
        // no shape were set.
        a.work.shape = 1;
        for (auto [id, w] : ids)
            if (id != 105) {
                // Exit is skipped because it would close the window and leave nothing to send the
                // remaining commands to.
                got[{RunPhase::Idle, id}] = reached(shell, a, id);
                app_stop_paused_run(a);  // the paused run that 32776 leaves goes again
            }
        // Checks that the idle pass left no run behind, since a leftover pause would make the next
        // command fail for the wrong reason.
        ASSERT_EQ(a.state.gate.phase, RunPhase::Idle);
        EXPECT_TRUE(reached(shell, a, kRunning));
        ASSERT_EQ(a.state.gate.phase, RunPhase::Idle);
        EXPECT_FALSE(shell.platform.busy());

        // Starts the run whose outcome is a pause. The phase is then Paused with no driver on the
        // stack, so the next pass sends its commands directly.
        EXPECT_TRUE(reached(shell, a, kPaused));
        ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
        // 32776 is left out here because it is the resume command and would enter the driver
        // again. The check after the loop shows that none of the others changed the phase.
        for (auto [id, w] : ids)
            if (id != 105 && id != kPaused) got[{RunPhase::Paused, id}] = reached(shell, a, id);
        EXPECT_EQ(a.state.gate.phase, RunPhase::Paused) << "nothing but the resume left the pause";
    });

    // The expectation follows from the class alone. 32784 is Work, so it must be reached in Idle
    // and refused in Running and Paused, whereas 32786 is Free and must be reached in all three.
    for (RunPhase phase : {RunPhase::Idle, RunPhase::Running, RunPhase::Paused}) {
        for (auto [id, w] : ids) {
            if (id == 105 || (phase == RunPhase::Paused && id == kPaused)) continue;
            const bool want = phase == RunPhase::Idle || w == Want::Free;
            auto it = got.find({phase, id});
            // Stops at a command that was never sent, for instance when the driver was not entered
            // and the running pass did not take place.
            ASSERT_NE(it, got.end()) << id << " " << phase_name(phase);
            EXPECT_EQ(it->second, want) << "command " << id << " while " << phase_name(phase);
        }
    }
}

// Starts a run that pauses, tries other run commands against it, then resumes it. The number of
// driver entries shows that the refused commands never got as far as the driver.
TEST(Commands, OnlyThePausedRunsOwnCommandResumesIt)
{
    struct Case {
        const char* name;
        uint32_t start;
        uint32_t resume_reported;  // what the driver names as its resume command
        uint32_t resume;           // the command that resumes it
        std::vector<uint32_t> refused;
    };
    // In the last case the driver reports 0, and the command that started the run, 32775, has to
    // resume it. In the other cases the reported command is the starting one.
    const Case cases[] = {
        {"normal run", 32776, 32776, 32776, {32774, 32775, 32777, 32778, 32831, 32881, 32882, 32941}},
        {"path display", 32777, 32777, 32777, {32776, 32778}},
        {"high-speed run", 32882, 32882, 32882, {32776, 32881}},
        {"a driver that names no resume", 32775, 0, 32775, {32776, 32774}},
    };
    for (const Case& c : cases) {
        StubShell shell;
        int entries = 0;
        shell.stub.on_run = [&](App&, uint32_t) {
            ++entries;
            // The first entry pauses and the second ends the run, so a successful resume brings
            // the phase back to Idle.
            return entries == 1 ? RunOutcome{1, c.resume_reported} : RunOutcome{};
        };
        shell.run([&](App& a) {
            a.work.shape = 1;
            app_on_command(a, msg_command(c.start));
            ASSERT_EQ(a.state.gate.phase, RunPhase::Paused) << c.name;
            for (uint32_t id : c.refused) {
                EXPECT_FALSE(reached(shell, a, id)) << c.name << ": " << id;
                EXPECT_EQ(a.state.gate.phase, RunPhase::Paused) << c.name;
            }
            EXPECT_TRUE(reached(shell, a, c.resume)) << c.name;
            // One entry is the start and one is the resume. A third would mean that a refused
            // command had slipped through.
            EXPECT_EQ(entries, 2) << c.name;
            EXPECT_EQ(a.state.gate.phase, RunPhase::Idle) << c.name;
            // 32784 is of class Work and would be refused while paused, so reaching it proves that
            // the gate opened when the run ended.
            EXPECT_TRUE(reached(shell, a, 32784)) << c.name << ": the ended run opens the gate";
        });
    }
}

// The gate does not ask who sent a command: menu, batch step, key handler and queue alike.
TEST(Commands, GateRefusesWhateverSentTheCommand)
{
    StubShell shell;
    // Pauses whichever run is started and names that same command as its resume, so the gate stays
    // closed for the rest of the test.
    shell.stub.on_run = [](App&, uint32_t id) { return RunOutcome{1, id}; };
    shell.stub.on_input_msg = [](App& a, const Msg& m) {
        if (m.kind == MsgKind::KeyDown) a.platform.send_command(32788, 0);
    };
    shell.run([&](App& a) {
        a.work.shape = 1;
        app_on_command(a, msg_command(32776));
        ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
        // Drops the record of 32776 itself, so the list stays empty unless one of the commands
        // below gets through.
        shell.stub.calls.clear();
        shell.platform.send_command(32788, 1);                         // a batch step with its lParam
        shell.platform.post_command(32784);                            // posted
        // A posted command waits in the queue. Without this step 32784 would not yet have been
        // judged when the calls are checked.
        shell.platform.run_until_idle();
        shell.platform.user_input(msg_key(MsgKind::KeyDown, 'O', 'O')); // a key that sends it
        // The high word is 1 here, and the gate must still recognise 32781 from the low word and
        // refuse it.
        shell.platform.send_command(32781 | 0x10000u);                 // a control notification
        EXPECT_TRUE(shell.stub.calls.empty());
        // A refused command still returns 1, meaning that it was dealt with. An identifier missing
        // from the table returns 0 instead.
        EXPECT_EQ(app_on_command(a, msg_command(32788, 1)), 1);
    });
}

// Asks for the exit from inside the driver. The window has to survive until the driver returns,
// because the driver is still using the program, and the shutdown must then follow without a
// second request.
TEST(Commands, ExitDuringARunWaitsForTheRunToReturn)
{
    struct Case {
        const char* name;
        std::function<void(StubShell&)> exit;
    };
    const Case cases[] = {
        {"exit command", [](StubShell& s) { s.platform.send_command(105); }},
        {"close button", [](StubShell& s) { s.platform.user_close(); }},
    };
    for (const Case& c : cases) {
        StubShell shell;
        bool alive_after_exit = false;
        shell.stub.on_run = [&](App&, uint32_t) {
            c.exit(shell);
            // Sampled right after the request, while the driver is still on the stack. A window
            // already gone at this point would mean that the exit was not held back.
            alive_after_exit = shell.platform.window_exists();
            return RunOutcome{};
        };
        shell.stub.on_steps = [&](App& a) {
            a.work.shape = 1;
            app_on_command(a, msg_command(32776));
        };
        EXPECT_EQ(app_winmain(*shell.app), 0) << c.name;
        EXPECT_TRUE(alive_after_exit) << c.name;
        EXPECT_FALSE(shell.platform.window_exists()) << c.name;
        // Saving the settings and freeing the grids must each happen once, although the exit was
        // requested in the middle of a run and carried out later.
        EXPECT_EQ(shell.count("cfg_save_settings"), 1) << c.name;
        EXPECT_EQ(shell.count("work_free_grids"), 1) << c.name;
    }
}

// A paused run has no driver on the stack, so there is nothing to wait for, and the window must be
// gone as soon as the exit command returns.
TEST(Commands, ExitWhilePausedEndsAtOnce)
{
    StubShell shell;
    shell.stub.on_run = [](App&, uint32_t id) { return RunOutcome{1, id}; };
    shell.stub.on_steps = [&](App& a) {
        a.work.shape = 1;
        app_on_command(a, msg_command(32776));
        app_on_command(a, msg_command(105));
        EXPECT_FALSE(shell.platform.window_exists());
    };
    EXPECT_EQ(app_winmain(*shell.app), 0);
    EXPECT_EQ(shell.count("cfg_save_settings"), 1);
}

// With no shape set, these commands must neither reach a handler nor change the phase nor open a
// message box. The second list shows that the missing work does not hold back commands such as
// 32784.
TEST(Commands, CommandsThatNeedAWorkReturnAtOnceWithoutOne)
{
    StubShell shell;
    shell.run([&](App& a) {
        a.work.shape = 0;
        for (uint32_t id : {32774u, 32775u, 32776u, 32777u, 32778u, 32831u, 32881u, 32882u, 32941u, 32942u, 32943u,
                            32911u, 32912u, 32913u, 32789u, 32790u, 32822u}) {
            EXPECT_FALSE(reached(shell, a, id)) << id;
            EXPECT_EQ(a.state.gate.phase, RunPhase::Idle) << id;
        }
        EXPECT_TRUE(shell.platform.boxes.empty());
        // Commands that make a work do not need one.
        for (uint32_t id : {32784u, 32787u, 32901u, 32771u}) EXPECT_TRUE(reached(shell, a, id)) << id;
    });
}

TEST(Commands, PluginBandsActOnlyForLoadedModules)
{
    // Position n in mod_loaded answers for command 32911 + n, and position n in sim_loaded for
    // 32941 + n. The two patterns are opposite, so a lookup in the wrong list gives the wrong
    // answer in all six cases.
    StubShell shell;
    shell.stub.mod_loaded = {true, false, true};
    shell.stub.sim_loaded = {false, true, false};
    shell.run([&](App& a) {
        a.work.shape = 1;
        struct Case {
            uint32_t id;
            bool want;
        };
        for (const Case& c : {Case{32911, true}, Case{32912, false}, Case{32913, true}, Case{32941, false},
                              Case{32942, true}, Case{32943, false}})
            EXPECT_EQ(reached(shell, a, c.id), c.want) << c.id;
    });
}

TEST(Commands, UnknownIdentifiersGoToTheDefaultProcedure)
{
    StubShell shell;
    shell.run([&](App& a) {
        // Several of these lie right beside identifiers in the table, such as 32910 before 32911
        // and 32944 after 32943, so a range check that is off by one would show here.
        for (uint32_t id : {0u, 106u, 32780u, 32932u, 32910u, 32944u, 65535u}) {
            EXPECT_EQ(app_on_command(a, msg_command(id)), 0) << id;
            EXPECT_TRUE(shell.stub.calls.empty()) << id;
        }
        // The high word is the sender's and is ignored.
        app_on_command(a, msg_command(0x30000u | 32794u));
        // The loop above left the list empty, so the single call is the one just sent, and it
        // carries 32794 without the high word.
        ASSERT_EQ(shell.stub.calls.size(), 1u);
        EXPECT_EQ(shell.stub.calls[0].id, 32794u);
    });
}

TEST(Commands, BatchParameterReachesTheHandler)
{
    // The argument starts the shell in batch mode.
    StubShell shell(1);
    shell.run([&](App& a) {
        a.work.shape = 1;
        // The first element spells out the pair type, and the braced ones after it take that type.
        // The -1 checks that a negative parameter arrives with its sign.
        for (auto [id, param] : {std::pair{32788u, int64_t(21)}, {32826u, 3}, {32786u, 9}, {32895u, -1}}) {
            app_on_command(a, msg_command(id, param));
            ASSERT_FALSE(shell.stub.calls.empty());
            // The list is not cleared between commands, so the newest entry is the one to compare.
            EXPECT_EQ(shell.stub.calls.back().id, id);
            EXPECT_EQ(shell.stub.calls.back().param, param) << id;
        }
    });
}

// Both characters come from the same key, with and without Shift, and with Alt held either must
// send command 104.
TEST(Commands, AltQuestionMarkAndAltSlashOpenTheVersionBox)
{
    StubShell shell;
    shell.run([&](App&) {
        for (uint32_t ch : {uint32_t('?'), uint32_t('/')}) {
            shell.stub.calls.clear();
            shell.platform.user_input(msg_key(MsgKind::KeyDown, vk::oem_slash, ch, mods::alt));
            ASSERT_EQ(shell.stub.calls.size(), 1u) << char(ch);
            EXPECT_EQ(shell.stub.calls[0].id, 104u);
        }
    });
}

// Without Ctrl, choosing a mode drops the trace points, as 250 shows by going from 5 to 0. With
// Ctrl held they stay. 257 and 261 keep them without Ctrl and do not redraw the status position.
TEST(Commands, PaletteSetsTheCursorMode)
{
    struct Case {
        uint32_t id;
        bool ctrl;
        int32_t mode;
        int32_t trace_after;  // of 5 points held
        int status_redraws;
        const char* watch;    // the watched-cell mode set, or null
    };
    const Case cases[] = {
        {250, false, 1, 0, 1, nullptr}, {250, true, 1, 5, 1, nullptr}, {251, false, 2, 0, 1, nullptr},
        {252, false, 3, 0, 1, nullptr}, {253, false, 4, 0, 1, nullptr}, {254, false, 5, 0, 1, nullptr},
        {255, true, 6, 5, 1, nullptr},  {256, false, 7, 0, 1, nullptr}, {248, false, 8, 0, 1, "sim_set_watch_mode 1"},
        {249, true, 9, 5, 1, "sim_set_watch_mode 0"}, {257, false, 11, 5, 0, nullptr}, {261, false, 14, 5, 0, nullptr},
    };
    for (const Case& c : cases) {
        StubShell shell;
        shell.run([&](App& a) {
            // 12 is not the mode of any case, so a command that did nothing cannot pass. The trace
            // count and the pending click also start nonzero, so that clearing them can be seen.
            a.state.cursor_mode = 12;
            a.state.trace_count = 5;
            a.state.palette_click_pending = 1;
            // Ctrl is pressed through the platform and not passed with the command, since
            // msg_command carries just an identifier and a parameter.
            if (c.ctrl) shell.platform.user_input(msg_key(MsgKind::KeyDown, vk::control));
            // Clears what the start and the key press logged, so the counts below belong to the
            // palette command.
            shell.log.clear();
            app_on_command(a, msg_command(c.id));
            if (c.ctrl) shell.platform.user_input(msg_key(MsgKind::KeyUp, vk::control));
            EXPECT_EQ(a.state.cursor_mode, c.mode) << c.id;
            EXPECT_EQ(a.state.trace_count, c.trace_after) << c.id << (c.ctrl ? " with Ctrl" : "");
            EXPECT_EQ(a.state.palette_click_pending, 0) << c.id;
            EXPECT_EQ(shell.count("draw_status_position"), c.status_redraws) << c.id;
            EXPECT_EQ(shell.count("view_show_mode_cursor " + std::to_string(c.mode)), 1) << c.id;
            // Counts calls for any watch mode first, then the exact one. This also catches a case
            // that should leave the watched cells alone but sets a mode, or one that sets a mode
            // twice.
            int watches = 0;
            for (const std::string& e : shell.log) watches += e.rfind("sim_set_watch_mode", 0) == 0;
            EXPECT_EQ(watches, c.watch ? 1 : 0) << c.id;
            if (c.watch) {
                EXPECT_EQ(shell.count(c.watch), 1) << c.id;
            }
        });
    }
}

// Memory that a handler cannot have is reported with the work-size message, the view is
// blanked, and the program goes on with the gate open; in batch mode the message goes to the log.
TEST(Commands, OutOfMemoryInsideAHandlerIsCaughtAndReported)
{
    struct Where {
        const char* name;
        std::function<void(StubShell&, App&)> trigger;
    };
    // Four ways into a handler: a direct dispatch, a command sent through the platform's window, a
    // run driver and a key. Each has to be covered by the catch, whichever path the exception
    // takes.
    const Where wheres[] = {
        {"command", [](StubShell&, App& a) { app_on_command(a, msg_command(32788, 1)); }},
        {"command through the window", [](StubShell& s, App&) { s.platform.send_command(32817); }},
        {"run", [](StubShell&, App& a) { app_on_command(a, msg_command(32776)); }},
        {"key", [](StubShell& s, App&) { s.platform.user_input(msg_key(MsgKind::KeyDown, 'A', 'A')); }},
    };
    for (int32_t batch : {0, 1}) {
        for (const Where& w : wheres) {
            // Declared before the shell, so the folder is removed after the shell is gone and the
            // log in it can still be read below.
            TempDir logs;
            StubShell shell(batch);
            shell.stub.on_settings = [&](App& a) {
                a.settings.output.log_dir = logs.path;
                // A blue background makes a blanked view recognisable, since the pixel test below
                // looks for opaque blue, 0xFF0000FF.
                a.settings.colours.colours[24] = colour_rgb(0, 0, 255);
            };
            // Throws the exception directly, which gives the same failure each time without using
            // up real memory.
            auto thrower = [] { throw std::bad_alloc(); };
            shell.stub.on_command = [&](App&, uint32_t id) {
                if (id == 32788 || id == 32817) thrower();
            };
            shell.stub.on_run = [&](App&, uint32_t) -> RunOutcome { thrower(); return {}; };
            shell.stub.on_input_msg = [&](App&, const Msg& m) {
                if (m.kind == MsgKind::KeyDown) thrower();
            };
            shell.run([&](App& a) {
                a.work.shape = 1;
                w.trigger(shell, a);
                // For the run case the exception leaves the driver while the phase is Running.
                // Both the phase and the busy state must be put back, or later commands would be
                // refused.
                EXPECT_EQ(a.state.gate.phase, RunPhase::Idle) << w.name;
                EXPECT_FALSE(shell.platform.busy()) << w.name;
                if (batch) {
                    EXPECT_TRUE(shell.platform.boxes.empty()) << w.name;
                } else {
                    ASSERT_EQ(shell.platform.boxes.size(), 1u) << w.name;
                    EXPECT_EQ(shell.platform.boxes[0].text, "Memory over! Try again!");
                    EXPECT_EQ(shell.platform.boxes[0].caption, "Work Size");
                    SurfaceView s = shell.platform.window_surface();
                    // Row 300, column 400 lies in the view and must be background. Column 50 of
                    // the same row lies in the panel, which must not be wiped along with the view.
                    EXPECT_EQ(s.pixels[size_t(300) * size_t(s.stride) + 400], 0xFF0000FFu) << w.name << ": view blanked";
                    EXPECT_NE(s.pixels[size_t(300) * size_t(s.stride) + 50], 0xFF0000FFu) << w.name << ": panel kept";
                }
                // The program goes on.
                EXPECT_TRUE(reached(shell, a, 32794)) << w.name;
            });
            if (batch) {
                // The log line joins the box's caption and text with a colon, so batch mode
                // reports the same words without opening a box.
                const std::string text = read_file(logs.file("velmor.log"));
                EXPECT_NE(text.find("Work Size: Memory over! Try again!\n"), std::string::npos) << w.name << text;
            }
        }
    }
}

// An exception other than lack of memory is shown with its own message under the caption Error. It
// must not leave send_command, where it would end the test instead of returning 0.
TEST(Commands, OtherErrorsInsideAHandlerAreReportedNotPassedOn)
{
    StubShell shell;
    shell.stub.on_command = [](App&, uint32_t id) {
        if (id == 32779) throw std::runtime_error("colour table broken");
    };
    shell.run([&](App&) {
        EXPECT_EQ(shell.platform.send_command(32779), 0);
        ASSERT_EQ(shell.platform.boxes.size(), 1u);
        EXPECT_EQ(shell.platform.boxes[0].text, "colour table broken");
        EXPECT_EQ(shell.platform.boxes[0].caption, "Error");
    });
}

}  // namespace
