// The normal run's set-up: its order, the choices by command and settings, the resume that
// repeats nothing, and the run whose NC input does not open.
#include <cmath>
#include <filesystem>

#include "core/lang.h"
#include "tests/sim/run_test_util.h"

namespace {

const float kTop = 10.0f;  // height of the fixture's block
const float kCut = 2.5f;   // a height the test writes before the set-up

// The first line of the program file the run took as its input.
std::string first_line(FILE* f)
{
    // The read starts at the current position of the file, so the result is the first line only if
    // nothing has been read before. A null or empty file gives an empty string.
    char buffer[64] = {};
    return f && std::fgets(buffer, sizeof buffer, f) ? std::string(buffer) : std::string();
}

}  // namespace

// The optional steps are switched on so that the whole order can be compared at once: the holder
// check opens the required values, running from memory reloads the program, and the thread count
// starts the workers.
TEST(RunSetup, StepsRunInTheirOrder)
{
    RunFixture f;
    f.settings.checks.holder = 1;  // ARBOR CHECK computes the required value
    f.ctl.runFromMemory = 1;
    f.settings.define.cut_thread_count = 2;
    f.settings.dmf.share_mode = 1;
    // The values 4 and 99 are leftovers planted for the set-up to clear. Without them a counter
    // that happens to be 0 already would hide a missing reset.
    f.sim.run.displayCounter = 4;
    f.nc.nc_line_count = 99;
    f.grid.heights[0] = kCut;

    ASSERT_EQ(f.setup(kCmdCutResult), kRunSetupLoop);
    const Events want{"wait_cursor",
                      "grid_params",
                      "key 16",
                      "stop_animation",
                      "progress Cutting/加工中 " + f.nc.nc_path,
                      "required_open",
                      "load_program",
                      "start_workers",
                      "limit_report 7",
                      "nc_file",
                      "activate",
                      "draw_begin"};
    EXPECT_EQ(f.events, want);
    // The services note the line count when they are called. They see 99 at the reload and 0 at
    // the start of the workers, which places the reset between the two steps.
    EXPECT_EQ(f.services.line_count_at_load, 99) << "the program is reloaded before the interpreter reset";
    EXPECT_EQ(f.services.line_count_at_workers, 0) << "the workers start after the reset";
    EXPECT_EQ(f.undo_heights()[0], kCut) << "the work as it stood is the undo copy";
    EXPECT_EQ(f.sim.run.kind, kRunCutResult);
    EXPECT_EQ(f.nc.run_kind, kRunCutResult);
    EXPECT_EQ(f.sim.cut_state, 1);
    EXPECT_EQ(f.sim.run.displayCounter, 0);

    EXPECT_EQ(f.services.heights, f.grid.heights);
    EXPECT_EQ(f.services.paint, f.grid.paint);
    EXPECT_EQ(f.services.lines, f.grid.lines.data());
    EXPECT_EQ(f.services.nx, 5);
    EXPECT_EQ(f.services.ny, 4);
    // The last column and row are indexes, one less than the sizes: 5 by 4 cells end at column 4
    // and row 3.
    EXPECT_EQ(f.services.lastCol, 4);
    EXPECT_EQ(f.services.lastRow, 3);
    EXPECT_EQ(f.services.cellArea, 1.0);

    EXPECT_EQ(f.nc.sub.directory, f.dir.dir()) << "subprograms are looked for beside the program";
    EXPECT_EQ(first_line(f.services.main_file.get()), "%\n");
}

// Optimising is not a kind of its own: it runs as a cut result with an extra flag. The two path
// displays do not change the work, so they leave the undo copy alone.
TEST(RunSetup, EachCommandGivesItsKindCaptionAndUndo)
{
    struct Case {
        uint32_t command;
        int32_t kind;
        bool undo;
        const char* english;
        const char* japanese;
        int32_t optimise;
    };
    const Case cases[] = {
        {kCmdRealCut, kRunRealCut, true, "Cutting", "加工中", 0},
        {kCmdSkipCut, kRunSkipCut, true, "Cutting", "加工中", 0},
        {kCmdCutResult, kRunCutResult, true, "Cutting", "加工中", 0},
        {kCmdOptimise, kRunCutResult, true, "Optimizing", "最適化中", 1},
        {kCmdPathPoints, kRunPathPoints, false, "Drawing Path", "指令点パス表示", 0},
        {kCmdPathTip, kRunPathTip, false, "Drawing Path", "工具先端パス表示", 0},
    };
    for (const Case& c : cases) {
        RunFixture f;
        f.grid.heights[0] = kCut;
        EXPECT_EQ(f.setup(c.command), kRunSetupLoop) << c.command;
        EXPECT_EQ(f.sim.run.kind, c.kind) << c.command;
        EXPECT_EQ(f.nc.run_kind, c.kind) << c.command;
        // The changed cell appears in the undo copy only if the set-up took a new one. For a path
        // display the copy keeps the height the fixture gave it.
        EXPECT_EQ(f.undo_heights()[0], c.undo ? kCut : kTop) << c.command;
        // Four events come first: wait cursor, grid parameters, the shift key query and the stop
        // of the animation, so the progress event has index 4. Optimising puts the dialog and the
        // opening of its outputs before it, which makes 6.
        EXPECT_EQ(index_of(f.events, std::string("progress ") + c.english + "/" + c.japanese + " "), 4 + 2 * c.optimise)
            << c.command;
        EXPECT_EQ(f.sim.run.optimise, c.optimise) << c.command;
        EXPECT_EQ(f.sim.run.optHeadPending, c.optimise) << c.command;
        EXPECT_EQ(count_of(f.events, "optimize_dialog"), c.optimise) << c.command;
        EXPECT_EQ(count_of(f.events, "open_outputs"), c.optimise) << c.command;
    }
}

TEST(RunSetup, ProgressDisplayOnlyWithProgressBar)
{
    RunFixture f;
    f.settings.define.progress_bar = 0;
    ASSERT_EQ(f.setup(kCmdRealCut), kRunSetupLoop);
    EXPECT_EQ(count_of(f.events, "progress"), 0);
}

TEST(RunSetup, OptimisingRunDerivesTheToolClearanceForOptimising)
{
    for (uint32_t command : {kCmdCutResult, kCmdOptimise}) {
        RunFixture f;
        f.tool.cutterR = 5.0;
        f.tool.clearance = 123.0;  // whatever an earlier derivation left
        ASSERT_EQ(f.setup(command), kRunSetupLoop);
        // Pitch 1: an optimising run widens the cutter by the cell it may touch.
        const double want = command == kCmdOptimise ? std::sqrt(6.0 * 6.0 + 0.25) - 5.0 : 0.0;
        // For a radius of 5 the root of 36.25 is about 6.021, which leaves a clearance of about
        // 1.021. The plain cut must give 0, so the 123 left in the field has to be replaced in
        // both runs.
        EXPECT_DOUBLE_EQ(f.tool.clearance, want) << command;
    }
}

// The dialog comes before the steps that change the state of the run, so cancelling it has nothing
// to undo. The request, the undo copy, the run kind and the log must all be as before.
TEST(RunSetup, CancelledOptimisingDialogLeavesOnlyTheGridParameters)
{
    RunFixture f;
    f.host.optimise_answer = 0;
    f.cl.run_request = 5;
    f.grid.heights[0] = kCut;
    EXPECT_EQ(f.setup(kCmdOptimise), kRunSetupNone);
    EXPECT_EQ(f.events, (Events{"wait_cursor", "grid_params", "optimize_dialog"}));
    EXPECT_EQ(f.cl.run_request, 5) << "the command line's request is kept for a run that happens";
    EXPECT_EQ(f.sim.cut_state, 0);
    EXPECT_EQ(f.sim.run.kind, kRunNone);
    EXPECT_EQ(f.undo_heights()[0], kTop);
    EXPECT_FALSE(std::filesystem::exists(f.dir.file("velmor.log")));
}

TEST(RunSetup, OptimisingInBatchModeAsksNothing)
{
    RunFixture f;
    f.cl.batch_mode = 1;
    // This answer would cancel the run if the dialog were shown. Reaching the loop therefore
    // proves that batch mode did not ask.
    f.host.optimise_answer = 0;
    EXPECT_EQ(f.setup(kCmdOptimise), kRunSetupLoop);
    EXPECT_EQ(count_of(f.events, "optimize_dialog"), 0);
    EXPECT_EQ(f.sim.run.optimise, 1);
    EXPECT_EQ(count_of(f.events, "open_outputs"), 1);
}

// In a cutting run a value of 1 in one of the three checks is enough to open the file. The rows
// with only higher values do not open it, and neither does a path display, even with a check at 1.
TEST(RunSetup, RequiredValuesFileOnlyForAComputedCheckInACuttingRun)
{
    struct Case {
        int32_t holder, fluteLength, chipWidth;
        uint32_t command;
        bool open;
    };
    const Case cases[] = {
        {1, 0, 0, kCmdCutResult, true},   {1, 0, 0, kCmdPathPoints, false}, {0, 1, 0, kCmdRealCut, true},
        {0, 0, 1, kCmdSkipCut, true},     {0, 0, 1, kCmdPathTip, false},    {3, 2, 2, kCmdCutResult, false},
        {4, 3, 3, kCmdOptimise, false},   {0, 0, 0, kCmdRealCut, false},    {2, 1, 0, kCmdOptimise, true},
    };
    for (const Case& c : cases) {
        RunFixture f;
        // Batch mode keeps the optimising rows from asking their dialog.
        f.cl.batch_mode = 1;
        f.settings.checks.holder = c.holder;
        f.settings.checks.fluteLength = c.fluteLength;
        f.settings.checks.chipWidth = c.chipWidth;
        ASSERT_EQ(f.setup(c.command), kRunSetupLoop);
        const std::string row = std::to_string(c.holder) + std::to_string(c.fluteLength) +
                                std::to_string(c.chipWidth) + " " + std::to_string(c.command);
        EXPECT_EQ(count_of(f.events, "required_open"), c.open ? 1 : 0) << row;
        if (c.open) {
            // The file has to be open before the NC input, since cutting, and with it the computed
            // values, can start as soon as the input is there.
            EXPECT_LT(index_of(f.events, "required_open"), index_of(f.events, "nc_file")) << row;
        }
    }
}

// The request is good for one run. The set-up takes it and writes -1 back, so a run started later
// from the menu does not log again.
TEST(RunSetup, CommandLineRunRequestAboveFourMakesALoggingRunOnce)
{
    struct Case {
        int32_t request;
        int32_t logging;
    };
    const Case cases[] = {{-1, 0}, {2, 0}, {4, 0}, {5, 1}, {7, 1}};
    for (const Case& c : cases) {
        RunFixture f;
        f.cl.run_request = c.request;
        ASSERT_EQ(f.setup(kCmdRealCut), kRunSetupLoop);
        EXPECT_EQ(f.sim.run.loggingRun, c.logging) << c.request;
        EXPECT_EQ(f.cl.run_request, -1) << c.request;
        // The log is closed first so that buffered text is in the file when it is read back.
        txt_log_close(f.log);
        const std::string log = f.log_text();
        if (c.logging) {
            // The entry's head: the time, a full-width colon and the program; the run completes it.
            ASSERT_GE(log.size(), f.nc.nc_path.size() + 3) << c.request;
            // The full-width colon takes three bytes in UTF-8, which is the 3 added to the length
            // of the path. The time before it changes from run to run and is not compared.
            EXPECT_EQ(log.substr(log.size() - f.nc.nc_path.size() - 3), "：" + f.nc.nc_path) << c.request;
        } else {
            EXPECT_EQ(log, "") << c.request;
        }

        // The next run from the menu.
        f.sim.run.kind = kRunNone;
        ASSERT_EQ(f.setup(kCmdRealCut), kRunSetupLoop);
        EXPECT_EQ(f.sim.run.loggingRun, 0) << c.request;
        txt_log_close(f.log);
        EXPECT_EQ(f.log_text(), log) << c.request;
    }
}

// Each switch acts on its own step: one thread is already enough to start workers, sharing resets
// the display counter, sync mode 1 clears the lockstep, and activation happens only with sync mode
// 0.
TEST(RunSetup, SwitchesOfWorkersSharingSynchronisationAndOutputs)
{
    struct Case {
        int32_t threads, share;
        uint8_t sync;
        bool workers;
        int32_t counterAfter;
        bool lockstep, activate;
    };
    const Case cases[] = {
        {0, 0, 0, false, 4, false, true}, {1, 0, 0, true, 4, false, true}, {8, 1, 0, true, 0, false, true},
        {0, 1, 1, false, 0, true, false}, {0, 0, 2, false, 4, false, false},
    };
    for (const Case& c : cases) {
        RunFixture f;
        // A number other than the 7 the fixture starts with, so the limit report must take the
        // tool that is current at the set-up.
        f.current_tool = 12;
        f.settings.define.cut_thread_count = c.threads;
        f.settings.dmf.share_mode = c.share;
        f.settings.sync.sync_mode = c.sync;
        f.sim.run.displayCounter = 4;
        ASSERT_EQ(f.setup(kCmdSkipCut), kRunSetupLoop);
        const std::string row = std::to_string(c.threads) + " " + std::to_string(c.share) + " " + std::to_string(c.sync);
        EXPECT_EQ(count_of(f.events, "start_workers"), c.workers ? 1 : 0) << row;
        EXPECT_EQ(f.sim.run.displayCounter, c.counterAfter) << row;
        EXPECT_EQ(count_of(f.events, "clear_lockstep"), c.lockstep ? 1 : 0) << row;
        EXPECT_EQ(count_of(f.events, "activate"), c.activate ? 1 : 0) << row;
        EXPECT_EQ(count_of(f.events, "limit_report 12"), 1) << row;
        EXPECT_EQ(count_of(f.events, "draw_begin"), 1) << row;
    }
}

TEST(RunSetup, BatchModeNeitherActivatesNorDraws)
{
    RunFixture f;
    f.cl.batch_mode = 1;
    ASSERT_EQ(f.setup(kCmdRealCut), kRunSetupLoop);
    EXPECT_EQ(count_of(f.events, "activate"), 0);
    EXPECT_EQ(count_of(f.events, "draw_begin"), 0);
}

TEST(RunSetup, ProgramHeldInMemoryIsReloadedOnlyWithThatRunType)
{
    for (int32_t memory : {0, 1}) {
        RunFixture f;
        f.ctl.runFromMemory = memory;
        ASSERT_EQ(f.setup(kCmdRealCut), kRunSetupLoop);
        // The setting is 0 or 1 and so doubles as the expected number of reloads.
        EXPECT_EQ(count_of(f.events, "load_program"), memory);
    }
}

TEST(RunSetup, ShiftKeyAtTheStartIsRemembered)
{
    for (bool held : {false, true}) {
        RunFixture f;
        f.host.down[run_key::shift] = held;
        // Starts with the opposite of the expected value, so the set-up has to write the field
        // both when the key is down and when it is up.
        f.sim.run_shift_held = held ? 0 : 1;
        ASSERT_EQ(f.setup(kCmdPathPoints), kRunSetupLoop);
        EXPECT_EQ(f.sim.run_shift_held, held ? 1 : 0);
    }
}

// A refused command must leave no trace, not even the wait cursor. The run request stays for a
// later run that does start.
TEST(RunSetup, NothingHappensWithoutWorkOrForAnotherCommand)
{
    {
        RunFixture f;
        f.grid.shape = 0;
        f.cl.run_request = 5;
        EXPECT_EQ(f.setup(kCmdRealCut), kRunSetupNone);
        EXPECT_TRUE(f.events.empty());
        EXPECT_EQ(f.cl.run_request, 5);
        EXPECT_EQ(f.sim.run.kind, kRunNone);
    }
    // These ids lie outside the run commands, one of them directly after the last path command, so
    // a range check that reaches one too far is caught.
    for (uint32_t command : {kCmdRunResumeBase, kCmdPathTip + 1, kCmdRunModeBase}) {
        RunFixture f;
        EXPECT_EQ(f.setup(command), kRunSetupNone) << command;
        EXPECT_TRUE(f.events.empty()) << command;
    }
}

// A held line alone does not make a resume: a run must be in progress too. With the kind still at
// none, the leftovers are cleared and the input is opened again.
TEST(RunSetup, NewRunStartsWithoutWhatAnEarlierRunLeft)
{
    RunFixture f;
    f.sim.run.stopRequest = 1;
    f.sim.run.stoppedByOperator = 1;
    f.sim.run.interrupted = 1;
    f.sim.run.overloadStop = 1;
    f.nc.nc_held_line = 1;  // held, but no run is in progress
    ASSERT_EQ(f.setup(kCmdRealCut), kRunSetupLoop);
    EXPECT_EQ(count_of(f.events, "nc_file"), 1) << "a full set-up, not a resume";
    EXPECT_EQ(f.nc.nc_held_line, 0);
    EXPECT_EQ(f.sim.run.stopRequest, 0);
    EXPECT_EQ(f.sim.run.stoppedByOperator, 0);
    EXPECT_EQ(f.sim.run.interrupted, 0);
    EXPECT_EQ(f.sim.run.overloadStop, 0);
}

TEST(RunSetup, ResumeRepeatsNoSetUpStep)
{
    RunFixture f;
    f.settings.checks.fluteLength = 1;
    f.ctl.runFromMemory = 1;
    f.settings.define.cut_thread_count = 2;
    f.settings.sync.sync_mode = 0;
    ASSERT_EQ(f.setup(kCmdRealCut), kRunSetupLoop);
    ASSERT_EQ(count_of(f.events, "nc_file"), 1);

    // Cut a little, then pause at a block.
    f.grid.heights[0] = kCut;
    f.nc.nc_line_count = 42;
    f.cl.run_request = 5;
    f.host.down[run_key::shift] = true;
    f.settings.editor.editor_kind = 3;
    f.host.progress_count = 40;
    f.pause();
    f.events.clear();

    EXPECT_EQ(f.setup(kCmdRealCut), kRunSetupLoop);
    EXPECT_EQ(f.events,
              (Events{"wait_cursor", "grid_params", "stop_animation", "jump 3 42 40", "activate", "draw_begin"}));
    EXPECT_EQ(f.undo_heights()[0], kTop) << "the undo copy is the work before the run";
    EXPECT_EQ(f.nc.nc_line_count, 42) << "the interpreter is not reset";
    EXPECT_EQ(f.cl.run_request, 5);
    EXPECT_EQ(f.sim.run_shift_held, 0);
    EXPECT_EQ(f.nc.nc_held_line, 1) << "the held line is handed out when the loop goes on";
    // The set-up leaves the hold in place, and the block head is what recognises it. Clearing it
    // earlier would lose the line that was read before the pause but not yet carried out.
    EXPECT_EQ(f.head(kCmdRealCut), kBlockHeadResume);
}

TEST(RunSetup, ResumeShowsTheCurrentLineInTheEditor)
{
    struct Case {
        int32_t depth, lineCount, subLine;
        const char* want;
    };
    const Case cases[] = {{0, 12, 5, "jump 0 12 9"}, {2, 12, 5, "jump 0 5 9"}};
    for (const Case& c : cases) {
        RunFixture f;
        ASSERT_EQ(f.setup(kCmdSkipCut), kRunSetupLoop);
        f.nc.nc_sub_depth = c.depth;
        f.nc.nc_line_count = c.lineCount;
        f.nc.nc_sub_line = c.subLine;
        f.host.progress_count = 9;
        f.pause();
        f.events.clear();
        ASSERT_EQ(f.setup(kCmdSkipCut), kRunSetupLoop);
        EXPECT_EQ(count_of(f.events, c.want), 1) << c.depth;
    }
}

TEST(RunSetup, ProgramAlreadyEndedGoesToTheEndOfTheRun)
{
    {
        // A reader plug-in whose input is empty.
        RunFixture f;
        // Slot 0 is a valid plug-in slot, so it must not be taken to mean that there is none.
        f.nc.read_plugin_slot = 0;
        f.services.plugin_end_state = 2;
        EXPECT_EQ(f.setup(kCmdCutResult), kRunSetupEnd);
        EXPECT_EQ(f.sim.run.interrupted, 0) << "an empty program is no failure";
    }
    {
        RunFixture f;
        ASSERT_EQ(f.setup(kCmdCutResult), kRunSetupLoop);
        f.pause();
        // The end state is set while the run is paused. The resume must notice it and go to the
        // end of the run instead of asking for another block.
        f.nc.nc_end_state = 2;
        EXPECT_EQ(f.setup(kCmdCutResult), kRunSetupEnd);
    }
}

TEST(RunSetup, ReaderPlugInOpensTheInputInsteadOfTheFile)
{
    RunFixture f;
    f.nc.read_plugin_slot = 1;
    // The path leads to no file. Reaching the loop shows that the path is not opened when a
    // plug-in supplies the input.
    f.nc.nc_path = f.dir.file("not-there.nc");
    EXPECT_EQ(f.setup(kCmdRealCut), kRunSetupLoop);
    EXPECT_EQ(count_of(f.events, "plug_read_tool"), 1);
    EXPECT_EQ(count_of(f.events, "nc_file"), 0);
    // The plug-in call stands directly after the limit report, in the place the NC file has in an
    // ordinary run.
    EXPECT_EQ(index_of(f.events, "plug_read_tool"), index_of(f.events, "limit_report") + 1);
}

// The message goes to a box in a menu run and to the log in a batch run, not to both. The result
// is the end of the run and not a refusal, because the workers are already started and must be
// stopped there.
TEST(RunSetup, InputThatDoesNotOpenEndsTheRunWithItsMessage)
{
    struct Case {
        const char* name;
        int32_t batch, request, unattended, plugin;
        bool english;
        const char* box;      // caption of the box, none when logged
        const char* logged;   // what the log entry ends with, none when boxed
        int exitCode;
    };
    const Case cases[] = {
        {"menu run", 0, -1, 0, 0, false, "NCデータが存在しません", nullptr, 0},
        {"menu run in English", 0, -1, 0, 0, true, "The NC data does not exist.", nullptr, 0},
        {"reader plug-in", 0, -1, 0, 1, false, "NCデータが存在しません", nullptr, 0},
        {"batch run", 1, 2, 0, 0, true, nullptr, " - The NC data does not exist.\n", 0},
        {"unattended logging run", 1, 6, 1, 0, false, nullptr, " - NCデータが存在しません\n", -1},
    };
    for (const Case& c : cases) {
        ui_set_english(c.english);
        RunFixture f;
        f.cl.batch_mode = c.batch;
        f.cl.run_request = c.request;
        f.cl.cl_unattended_run = c.unattended;
        f.settings.define.cut_thread_count = 1;
        if (c.plugin) {
            f.nc.read_plugin_slot = 0;
            // A result of 0 makes the plug-in's open fail. It has to end in the same message as a
            // missing file.
            f.services.plugin_open_result = 0;
        } else {
            f.nc.nc_path = f.dir.file("missing.nc");
        }
        EXPECT_EQ(f.setup(kCmdCutResult), kRunSetupEnd) << c.name;
        EXPECT_EQ(f.sim.run.interrupted, 1) << c.name;
        EXPECT_EQ(f.sim.run.kind, kRunCutResult) << c.name << ": the end of the run finds the run";
        EXPECT_EQ(count_of(f.events, "start_workers"), 1) << c.name << ": the end of the run stops them";
        EXPECT_EQ(count_of(f.events, "nc_file"), 0) << c.name;
        EXPECT_EQ(f.host.exit_code, c.exitCode) << c.name;
        if (c.box) {
            ASSERT_EQ(f.notifier.boxes.size(), 1u) << c.name;
            EXPECT_EQ(f.notifier.boxes[0].text, f.nc.nc_path) << c.name;
            EXPECT_EQ(f.notifier.boxes[0].caption, c.box) << c.name;
            EXPECT_FALSE(std::filesystem::exists(f.dir.file("velmor.log"))) << c.name;
        } else {
            EXPECT_TRUE(f.notifier.boxes.empty()) << c.name;
            // Request 6 is above 4 and makes a logging run, whose log stays open for the end of
            // the run. The batch run with request 2 writes its one entry and closes the file.
            EXPECT_EQ(f.log.file != nullptr, c.request > 4) << c.name << ": a logging run keeps its log open";
            txt_log_close(f.log);
            const std::string log = f.log_text();
            const std::string tail = "：" + f.nc.nc_path + c.logged;
            ASSERT_GE(log.size(), tail.size()) << c.name;
            EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << c.name;
            // The head with time and path and the message after it share one line. A logging run
            // must complete the head it has already written and not begin a second entry.
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.name << ": one entry";
        }
    }
    // The language is shared by the whole process, and the cases switch it, so it is set back for
    // the tests that follow.
    ui_set_english(false);
}
