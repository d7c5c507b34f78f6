// Pause and stop scenarios of the normal run on the program's composition of a run: small NC
// programs taken apart by the NC interpreter, cut by the cutting kernel with its worker pool, on
// a virtual clock, driven the way the shell drives a run: the run command, GO, ESC, timer-5 ticks
// and the posted resume commands.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "core/lang.h"
#include "platform/paths.h"
#include "tests/ordinary_user.h"
#include "tests/sim/run_scenario.h"

// The reference run of the same program shows that M00 stops a run only in its own run mode:
// without that mode the line is read and the cut goes on. The paused run must then match it in
// stamps and heights, so a pause that loses or repeats a step fails here.
TEST(RunScenario, M00PausesAndGoFinishesWithTheWorkOfAnUnpausedRun)
{
    const std::string program = slot_program("M00\n");
    const Reference ref = unpaused(program);
    ASSERT_GT(ref.stamps, 0);

    Scenario s(program);
    s.sim.RunMode = kRunModeM00;
    // Taken before the run command, because the kernel lowers the heights from its first stamp.
    // After the run the surface before it could no longer be read from the grid.
    const std::vector<float> uncut = s.heights();
    EXPECT_EQ(s.command(kCmdCutResult), kRunNormalPaused);
    EXPECT_TRUE(s.paused());
    EXPECT_EQ(s.held_line(), "M00");
    // The slot takes two stamps for each unit of X: X1 to X3 gives 4, X3 to X6 gives 6 and X6 to
    // X8 gives 4. A finished run therefore has 14, and the closing rise in Z adds none.
    EXPECT_EQ(s.step.stamps, 4) << "only the first move (X1 to X3) is cut before M00";
    EXPECT_EQ(count_of(s.events, "timer_set 5 500"), 1);
    EXPECT_EQ(count_of(s.events, "menu_off"), 1);
    EXPECT_EQ(thr_worker_thread_count(s.ks.pool), 2) << "the workers live across the pause";

    // The timer was set to 500 ms, so 2000 ms lets it fire four times while the M00 hold stays in
    // force.
    EXPECT_EQ(s.ticks(2000), 0) << "timer 5 alone does not end an M00 pause";
    EXPECT_TRUE(s.paused());
    // GO does not cut by itself. It posts the resume command, and the run reaches its end only
    // when that command is delivered, so one GO must leave exactly one post behind.
    EXPECT_EQ(s.go(), 1);
    EXPECT_EQ(s.ended, 1);
    EXPECT_FALSE(s.paused());
    EXPECT_EQ(count_of(s.events, "post 32776"), 1);
    EXPECT_EQ(count_of(s.events, "menu_on"), 1);
    // The shorter text matches a start of timer 5 with any interval, so a second pause with a
    // different interval would be counted too.
    EXPECT_EQ(count_of(s.events, "timer_set 5"), 1) << "one pause";
    expect_set_up_once(s, uncut);
    expect_same_work(s, ref);
    EXPECT_EQ(s.sim.run.kind, kRunNone);
    EXPECT_EQ(s.end.stopCode, 0);
}

// A termination signal ends a running run of every kind as the operator's stop: within the
// move being cut (at its next step) or at the next block, with the operator-stop flag for the
// required values, and without the exit code -1 that the escape key gives an unattended run.
TEST(RunScenario, EndSignalStopsARunningRunAsTheOperatorsStop)
{
    const std::string program = slot_program("");
    // The number in at_pump is the pump call at which the end is asked for. The kinds of run pump
    // at different points, so the count is chosen per kind to fall while the run is still going.
    struct Case { const char* what; uint32_t command; int at_pump; };
    const Case cases[] = {
        {"real cut, inside a move", kCmdRealCut, 3},
        {"skip cut", kCmdSkipCut, 3},
        {"cut and show result", kCmdCutResult, 2},
        {"path display", kCmdPathPoints, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reference whole = unpaused(program, c.command);
        Scenario s(program);
        // An unattended run is the case in which the escape key would set an exit code. With this
        // flag on, the later check for exit code 0 tells the signal apart from the key.
        s.cl.cl_unattended_run = 1;
        s.host.on_pump = [&](int n) {
            if (n == c.at_pump) s.host.end_asked = true;
        };
        EXPECT_EQ(s.command(c.command), kRunNormalEnded);
        EXPECT_EQ(s.ended, 1);
        EXPECT_EQ(s.sim.run.kind, kRunNone) << "the run has ended";
        // The first number after "required" is the operator-stop flag. The text ends in a space so
        // that the flag must be exactly 1, while the stop code after it is left open.
        EXPECT_EQ(count_of(s.end_hooks.calls, "required 1 "), 1) << "the required values carry the operator's stop";
        EXPECT_EQ(s.host.exit_code, 0);
        // A path display draws instead of cutting, so it has no shortened cut to compare. With no
        // stamps on either side the strict comparison would fail.
        if (c.command != kCmdPathPoints) {
            EXPECT_LT(s.step.stamps, whole.stamps) << "the rest of the program is not cut";
        }
    }
}

// The stop key is looked at between blocks, not between the steps of a move. Pressing it in the
// middle of the first move must therefore still give all 4 stamps of that move, and the hold falls
// on the block after it.
TEST(RunScenario, StopKeyPausesAtTheNextBlockHead)
{
    const std::string program = slot_program("");
    const Reference ref = unpaused(program, kCmdRealCut);

    Scenario s(program);
    const uint32_t stop = uint32_t(s.settings.define.stop_key);
    // The key goes down while the first move is cut (its steps pump) and up once the run has
    // paused.
    s.host.on_pump = [&](int n) {
        if (n == 3) s.host.down[stop] = true;
    };
    const std::vector<float> uncut = s.heights();
    EXPECT_EQ(s.command(kCmdRealCut), kRunNormalPaused);
    // The key has to be up and the hook gone before GO. A key still down at the next block head
    // would ask for another pause, and the single GO below would not bring the run to its end.
    s.host.down[stop] = false;
    s.host.on_pump = nullptr;
    EXPECT_EQ(s.held_line(), "X6.") << "the move in progress ends; the next block is held";
    EXPECT_EQ(s.step.stamps, 4);
    // The request must be used up by the pause it caused. Left set, it would hold the run again at
    // the block after the resume.
    EXPECT_EQ(s.sim.run.stopRequest, 0) << "the held line used the request";
    EXPECT_EQ(s.go(), 1);
    EXPECT_EQ(s.ended, 1);
    expect_set_up_once(s, uncut);
    expect_same_work(s, ref);
}

// The hold comes before a line is carried out, so the list of held lines is also the list of
// blocks in program order. The work must still equal that of a run without holds.
TEST(RunScenario, SingleBlockPausesBeforeEveryLine)
{
    const std::string program = slot_program("");
    const Reference ref = unpaused(program);

    Scenario s(program);
    s.sim.RunMode = kRunModeSingle;
    std::vector<std::string> held;
    int32_t r = s.command(kCmdCutResult);
    // The program has six lines, so the bound of 20 is not reached in a correct run. It ends the
    // loop if a resume keeps holding the same line, and the comparison of the list then fails.
    while (r == kRunNormalPaused && held.size() < 20) {
        held.push_back(s.held_line());
        // Here resume only queues the command, unlike go, which also carries the run on. The test
        // takes the posted id from the queue and issues it itself, so that it can see the result
        // of each step and note the next held line.
        ASSERT_EQ(s.resume(), 1);
        ASSERT_EQ(s.host.posted.size(), 1u);
        const uint32_t id = s.host.posted.front();
        s.host.posted.pop_front();
        r = s.command(id);
    }
    EXPECT_EQ(r, kRunNormalEnded);
    // Both percent lines are held as well, although they move nothing: the mode stops at lines,
    // not at moves.
    EXPECT_EQ(held, (std::vector<std::string>{"%", "G01X3.Y2.5Z9.F500", "X6.", "X8.", "G01Z12.", "%"}));
    expect_same_work(s, ref);
}

// One G81 line expands into several moves. Single block must treat them as one block, otherwise
// the operator could be left with the drill halfway through the cycle.
TEST(RunScenario, SingleBlockDoesNotPartTheMovesOfACannedCycle)
{
    const std::string program = "%\nG00X5.Y2.5Z12.\nG81X5.Y2.5Z8.R11.F100\nG80\nG00Z12.\n%\n";
    const Reference ref = unpaused(program);
    ASSERT_GT(ref.stamps, 0) << "the drill cycle cuts";

    Scenario s(program);
    s.sim.RunMode = kRunModeSingle;
    std::vector<std::string> held;
    int32_t r = s.command(kCmdCutResult);
    int pausesInsideTheCycle = 0;
    while (r == kRunNormalPaused && held.size() < 20) {
        held.push_back(s.held_line());
        // At a hold nothing of the previous block may be outstanding. Moves still pending, or
        // points not yet handed out, mean that the pause fell between the moves of the cycle.
        if (s.moves.block_moves_pending(s.nc) || s.nc.state.pendingPoints > 0) ++pausesInsideTheCycle;
        ASSERT_EQ(s.resume(), 1);
        const uint32_t id = s.host.posted.front();
        s.host.posted.pop_front();
        r = s.command(id);
    }
    EXPECT_EQ(r, kRunNormalEnded);
    EXPECT_EQ(held, (std::vector<std::string>{"%", "G00X5.Y2.5Z12.", "G81X5.Y2.5Z8.R11.F100", "G80", "G00Z12.", "%"}));
    EXPECT_EQ(pausesInsideTheCycle, 0);
    expect_same_work(s, ref);
}

// The pattern X8 is shorter than the line X8. and still matches it. The line is held before it is
// cut, so only the stamps of the two moves before it are counted.
TEST(RunScenario, StopStringPausesAtItsLineOnly)
{
    const std::string program = slot_program("");
    const Reference ref = unpaused(program);

    Scenario s(program);
    s.sim.RunMode = kRunModeStopLines;
    s.ctl.stopPatterns[0] = "X8";
    s.ctl.stopPatternCount = 1;
    EXPECT_EQ(s.command(kCmdCutResult), kRunNormalPaused);
    EXPECT_EQ(s.held_line(), "X8.");
    EXPECT_EQ(s.step.stamps, 4 + 6) << "the moves to X3 and X6 are cut";
    EXPECT_EQ(s.go(), 1);
    EXPECT_EQ(s.ended, 1);
    EXPECT_EQ(count_of(s.events, "timer_set 5"), 1);
    expect_same_work(s, ref);
}

// The run creates an empty file and then polls for its disappearance, so another program can
// signal that it is done by deleting the file. Neither GO nor a repeated run command may cut this
// wait short.
TEST(RunScenario, WaitMCodeWaitsForItsFileToBeDeleted)
{
    const std::string program = slot_program("M100\n");
    const Reference ref = unpaused(program);

    Scenario s(program);
    s.ctl.waitCount = 1;
    // Entry 0 of the codes belongs to entry 0 of the files: M100 waits on WAITA. The count must
    // cover the entry for it to be looked at.
    s.ctl.waitCodes[0] = 100;
    s.ctl.waitFiles[0] = "WAITA";
    const std::string file = s.dir.file("WAITA");
    EXPECT_EQ(s.command(kCmdCutResult), kRunNormalPaused);
    // M100 stands between the first move and X6. The wait begins once its block is done, so the
    // line held is the following one and not M100 itself.
    EXPECT_EQ(s.held_line(), "X6.") << "the pause follows the block with the wait code";
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_EQ(s.pause.waiting, 1);
    // A wait polls every 100 ms, where an ordinary pause sets timer 5 to 500 ms.
    EXPECT_EQ(count_of(s.events, "timer_set 5 100"), 1);

    EXPECT_EQ(s.ticks(1000), 0) << "ten ticks with the file there";
    EXPECT_EQ(s.go(), 0) << "GO does not end a wait";
    EXPECT_TRUE(s.paused());
    // The run command normally resumes a paused run. During a wait it must return to the same
    // pause, with the same line held and the wait still counted.
    EXPECT_EQ(s.command(kCmdCutResult), kRunNormalPaused) << "nor does the run's own command";
    EXPECT_EQ(s.pause.waiting, 1);
    EXPECT_EQ(s.held_line(), "X6.");

    std::filesystem::remove(file);
    // One interval of 100 ms is enough: the tick that misses the file posts the resume command,
    // and the run goes on to its end without GO.
    EXPECT_EQ(s.ticks(100), 1) << "the next tick finds the file gone";
    EXPECT_EQ(s.ended, 1);
    EXPECT_EQ(s.pause.waiting, 0);
    EXPECT_EQ(count_of(s.events, "post 32776"), 1);
    expect_same_work(s, ref);
}

// The wait must end on a missing file only. A poll that took a failed open for a deletion would
// resume the run while the file is still there.
TEST(RunScenario, WaitFileThatCannotBeReadStillHoldsTheRun)
{
    // As root every file opens whatever its permissions, so the case runs as an ordinary user.
    run_as_ordinary_user([] {
        Scenario s(slot_program("M100\n"));
        s.ctl.waitCount = 1;
        s.ctl.waitCodes[0] = 100;
        s.ctl.waitFiles[0] = "WAITA";
        EXPECT_EQ(s.command(kCmdCutResult), kRunNormalPaused);
        const std::string file = s.dir.file("WAITA");
        // The mode is taken away only after the run has created the file. From here the file
        // exists but cannot be opened, and 500 ms give five polls that all meet this state.
        ASSERT_EQ(::chmod(file.c_str(), 0), 0);
        EXPECT_EQ(s.ticks(500), 0) << "EACCES is not a deleted file";
        EXPECT_TRUE(s.paused());
        EXPECT_EQ(s.pause.waiting, 1);
        ::chmod(file.c_str(), 0600);
    });
}

// Here the folder is closed instead of the file, so a lookup by name fails too and the poll cannot
// learn whether the file exists. Not knowing must count as still waiting.
TEST(RunScenario, WaitFileInAFolderThatCannotBeSearchedStillHoldsTheRun)
{
    run_as_ordinary_user([] {
        Scenario s(slot_program("M100\n"));
        const std::string sub = s.dir.file("waits");
        ASSERT_TRUE(std::filesystem::create_directory(sub));
        s.wait_in(sub + "/");  // the folder the program started in
        s.ctl.waitCount = 1;
        s.ctl.waitCodes[0] = 100;
        s.ctl.waitFiles[0] = "WAITA";
        EXPECT_EQ(s.command(kCmdCutResult), kRunNormalPaused);
        ASSERT_TRUE(std::filesystem::exists(sub + "/WAITA"));
        ASSERT_EQ(::chmod(sub.c_str(), 0), 0);
        EXPECT_EQ(s.ticks(500), 0);
        EXPECT_TRUE(s.paused());
        ::chmod(sub.c_str(), 0700);
        // With the folder open again and the file removed, the next poll finds a real absence.
        // This shows that the failed polls left the wait in force and did not turn it into an
        // ordinary pause.
        std::filesystem::remove(sub + "/WAITA");
        EXPECT_EQ(s.ticks(100), 1);
        EXPECT_EQ(s.ended, 1);
    });
}

// When the file cannot be made there is nothing whose deletion could end a wait. The run must fall
// back to a pause that GO ends, or it would be held for good.
TEST(RunScenario, WaitFileThatCannotBeCreatedIsToldAndGoResumes)
{
    Scenario s(slot_program("M100\n"));
    s.ctl.waitCount = 1;
    s.ctl.waitCodes[0] = 100;
    s.ctl.waitFiles[0] = "WAITA";
    ASSERT_TRUE(std::filesystem::create_directory(s.dir.file("WAITA")));  // a folder in its place
    EXPECT_EQ(s.command(kCmdCutResult), kRunNormalPaused);
    EXPECT_EQ(s.pause.waiting, 0);
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].caption, s.dir.file("WAITA"));
    EXPECT_EQ(count_of(s.events, "timer_set 5 500"), 1) << "an ordinary pause";
    EXPECT_EQ(s.go(), 1);
    EXPECT_EQ(s.ended, 1);
}

// The wait file is made new and empty in the start folder, never through a link and never
// over a file that is there: otherwise the run is told the file cannot be made and pauses as
// for the stop key, and nothing outside the folder is touched. A name with a folder part (one
// the definition reader refuses) is not made at all.
TEST(RunScenario, WaitFileIsCreatedOnlyAsANewFileInTheStartFolder)
{
    namespace fs = std::filesystem;
    // The plant function prepares the start folder before the run; it gets that folder and the
    // path of a file beside it which must stay untouched. The name is what the wait code is given
    // as its file.
    struct Case {
        const char* what;
        const char* name;
        std::function<void(const std::string& dir, const std::string& outside)> plant;
    };
    // A plain open for writing would do harm in these cases: it would follow a link, empty an
    // existing file, or block on a FIFO that has no reader.
    const Case cases[] = {
        {"a link to a file outside", "WAITA",
         [](const std::string& dir, const std::string& outside) { fs::create_symlink(outside, dir + "/WAITA"); }},
        {"a link to a missing file outside", "WAITA",
         [](const std::string& dir, const std::string& outside) {
             // The target does not exist, so opening through the link would create b.txt.new
             // outside the folder. The check for that name after the run belongs to this case.
             fs::create_symlink(outside + ".new", dir + "/WAITA");
         }},
        {"a file of the name", "WAITA",
         [](const std::string& dir, const std::string&) { write_file(dir + "/WAITA", "the user's"); }},
        {"a FIFO of the name", "WAITA",
         [](const std::string& dir, const std::string&) { ASSERT_EQ(::mkfifo((dir + "/WAITA").c_str(), 0600), 0); }},
        {"a name climbing out", "x/../../b.txt", [](const std::string& dir, const std::string&) {
             // The folder x must exist for the path to resolve. From start, x/.. leads back to
             // start and the next .. to the outer folder, so the name ends at the outside b.txt.
             fs::create_directory(dir + "/x");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir outer;
        const std::string outside = outer.file("b.txt");
        write_file(outside, "outside");
        // The time is kept as well as the text, so a write that leaves the same content behind is
        // also noticed.
        const auto outsideTime = fs::last_write_time(outside);
        Scenario s(slot_program("M100\n"));
        const std::string start = outer.file("start");
        fs::create_directory(start);
        s.wait_in(start + "/");
        c.plant(start, outside);
        std::vector<std::string> entries;
        // The listing is made after planting and before the run, so the planted entry belongs to
        // the expected state. Directory order is unspecified, hence the sorting before the
        // comparison.
        for (const auto& e : fs::directory_iterator(start)) entries.push_back(e.path().filename().string());
        s.ctl.waitCount = 1;
        s.ctl.waitCodes[0] = 100;
        s.ctl.waitFiles[0] = c.name;
        EXPECT_EQ(s.command(kCmdCutResult), kRunNormalPaused);
        EXPECT_EQ(s.pause.waiting, 0) << "no file of its own to wait for";
        ASSERT_EQ(s.boxes().size(), 1u);
        // A plain name is reported with the full path that was tried. The name with a folder part
        // is reported as it was given, since no path is made from it.
        EXPECT_EQ(s.boxes()[0].caption, std::string(c.name) == "WAITA" ? start + "/WAITA" : c.name);
        EXPECT_EQ(read_file(outside), "outside");
        EXPECT_EQ(fs::last_write_time(outside), outsideTime);
        EXPECT_FALSE(fs::exists(outside + ".new"));
        std::vector<std::string> after;
        for (const auto& e : fs::directory_iterator(start)) after.push_back(e.path().filename().string());
        std::sort(entries.begin(), entries.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, entries) << "nothing made in the folder";
        // symlink_status does not follow links, so only the case with a real file gets here.
        // Following them would also read the linked outside file, whose text is different.
        if (fs::is_regular_file(fs::symlink_status(start + "/WAITA"))) {
            EXPECT_EQ(read_file(start + "/WAITA"), "the user's");
        }
        EXPECT_EQ(s.go(), 1) << "GO resumes as after the stop key";
        EXPECT_EQ(s.ended, 1);
    }
}

TEST(RunScenario, WatchedCellPausesWhenCut)
{
    const std::string program = slot_program("");
    const Reference ref = unpaused(program);

    Scenario s(program);
    // The cell at X 5, Y 2.5 lies under the second move only.
    s.work_state.watch_cell = uint32_t(5 * s.grid.nx + 10);
    EXPECT_EQ(s.command(kCmdCutResult), kRunNormalPaused);
    // The cell is cut during the move to X6., but that move is finished first and the pause takes
    // hold at the next block head.
    EXPECT_EQ(s.held_line(), "X8.");
    // The hit is cleared by the pause it caused, so the resumed run does not stop for the same hit
    // again.
    EXPECT_EQ(s.sim.run.watchHit, 0);
    EXPECT_EQ(s.go(), 1);
    EXPECT_EQ(s.ended, 1);
    expect_same_work(s, ref);
}

TEST(RunScenario, EscWhilePausedTearsDownAsANormalEnd)
{
    const std::string program = slot_program("M00\n");
    // This run uses the same program in the default mode, where M00 does not hold. Its recorded
    // end calls are the model for the teardown after ESC.
    Scenario normal(program);
    ASSERT_EQ(normal.command(kCmdCutResult), kRunNormalEnded);

    Scenario s(program);
    s.sim.RunMode = kRunModeM00;
    ASSERT_EQ(s.command(kCmdCutResult), kRunNormalPaused);
    // Open files and live workers are required before ESC. Without this the checks for closed
    // files and zero workers below would pass even if nothing had been torn down.
    ASSERT_NE(s.nc.nc_file, nullptr);
    ASSERT_NE(s.limit.file, nullptr);
    ASSERT_EQ(thr_worker_thread_count(s.ks.pool), 2);
    const RunEndResult r = s.esc();
    EXPECT_GE(r.stopCode, 0);
    EXPECT_EQ(r.stopPositionSet, 1);

    // The same teardown, in the same order; only the operator stop is marked.
    std::vector<std::string> want = normal.end_hooks.calls;
    for (std::string& c : want)
        if (c == "required 0 0") c = "required 1 0";
    EXPECT_EQ(s.end_hooks.calls, want);
    EXPECT_EQ(thr_worker_thread_count(s.ks.pool), 0);
    EXPECT_EQ(s.ks.pool.started, 0);
    EXPECT_EQ(s.nc.nc_file, nullptr);
    EXPECT_EQ(s.limit.file, nullptr);
    EXPECT_EQ(s.report.file, nullptr);
    EXPECT_EQ(s.host.timers.count(kTimerResume), 0u);
    EXPECT_EQ(s.sim.run.kind, kRunNone);
    EXPECT_FALSE(s.paused());
    EXPECT_TRUE(s.boxes().empty()) << "an operator stop shows no message";

    // The run is over: a late tick or GO does nothing, a second ESC finds no run.
    EXPECT_EQ(s.ticks(1000), 0);
    EXPECT_EQ(s.go(), 0);
    // The code -1 means that there was no run to stop. It differs from the 0 or more that the
    // first ESC returned, and the end count stays at 1.
    EXPECT_EQ(s.esc().stopCode, -1);
    EXPECT_EQ(s.ended, 1);
}

TEST(RunScenario, RequiredValuesSuffixOfAnNcAlarmIsNotAnOperatorStop)
{
    // An NC alarm: a character outside the controller's set ends the run with stop code 104.
    Scenario alarm(slot_program("X5.Q1\n"));
    // Q is not among these eight characters, so the word Q1 raises the alarm. The length is kept
    // apart from the string and has to agree with it.
    alarm.ctl.checkChars = std::string("GXYZFM%.");
    alarm.ctl.checkCharsLength = 8;
    EXPECT_EQ(alarm.command(kCmdCutResult), kRunNormalEnded);
    EXPECT_EQ(alarm.end.stopCode, 104);
    EXPECT_EQ(alarm.sim.run.stoppedByOperator, 0);
    // The two numbers are the operator flag and the stop code. An alarm gives 0 and 104, while ESC
    // gives 1 and 0, and the suffix of the line is chosen from this pair.
    EXPECT_NE(std::find(alarm.end_hooks.calls.begin(), alarm.end_hooks.calls.end(), "required 0 104"),
              alarm.end_hooks.calls.end());

    // ESC on a paused run.
    Scenario esc(slot_program("M00\n"));
    esc.sim.RunMode = kRunModeM00;
    ASSERT_EQ(esc.command(kCmdCutResult), kRunNormalPaused);
    esc.end = esc.esc();
    EXPECT_EQ(esc.end.stopCode, 0);
    EXPECT_NE(std::find(esc.end_hooks.calls.begin(), esc.end_hooks.calls.end(), "required 1 0"),
              esc.end_hooks.calls.end());

    // The lines the required-values file gets for them.
    Settings st;
    st.checks.fluteLength = 1;
    RequiredValues v;
    const RequiredTool t{alarm.tool, 1, 0, "FLAT"};
    struct Suffix {
        bool english;
        const char *nc, *esc;
    };
    for (const Suffix& k : {Suffix{true, " *Warning*STOP(NC Error)", " *Warning*STOP(Operation)"},
                            Suffix{false, " *警告*中断(NCエラー)", " *警告*中断(操作)"}}) {
        // The language is global state. It is put back as soon as both lines are built, before the
        // checks, so that later tests do not depend on this one.
        const bool was = ui_english();
        ui_set_english(k.english);
        const std::string ncLine = sim_required_values_line(v, st, t, 0, alarm.end.stopCode);
        const std::string escLine = sim_required_values_line(v, st, t, 1, esc.end.stopCode);
        ui_set_english(was);
        EXPECT_TRUE(ncLine.ends_with(k.nc)) << ncLine;
        EXPECT_TRUE(escLine.ends_with(k.esc)) << escLine;
    }
}

// Tool 1 logs area limits above 0.1: every cutting step of the slot writes a limit-log line.
void log_every_cutting_step(Scenario& s)
{
    write_file(s.dir.file("atc.ttl"), "MAGAZINE 1\nFLAT 2.2, 20\nLENGTH 50\nLIMITP 0.1\n");
    const ToolContext tc{s.settings, s.machine, s.definitions, s.grid.pitch, false, false};
    ttl_read_tool_table(s.table, s.tool, s.files, tc, 0);
    ttl_select_tool(s.tool, s.table, tc, 1, 1, 0.0);
    ttl_select_tool(s.tool, s.table, tc, 1, 0, s.grid.pitch);
    // A failed assertion here returns from this helper only, and the calling test goes on. The
    // caller notices through its own checks on the log.
    ASSERT_EQ(s.table.tool_limits[1].kind, 11);
}

// Counts line ends, so a last line without one is not included.
int line_count(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// The path of the log must be fixed by the start folder and not looked up again from the current
// one. A relative path would split the log in two after the folder change.
TEST(RunScenario, ReportsGoWhereTheProgramStartedWhateverTheCurrentFolder)
{
    Scenario s(slot_program("M00\n"));
    log_every_cutting_step(s);
    s.sim.RunMode = kRunModeM00;

    const std::string start = path_current_dir();
    TempDir elsewhere;
    ASSERT_EQ(s.command(kCmdCutResult), kRunNormalPaused);
    const int32_t before = s.limit.lines;
    ASSERT_GT(before, 0);
    // The shell's current folder changes while the run is paused.
    ASSERT_EQ(::chdir(elsewhere.path.c_str()), 0);
    s.go();
    // The process goes back before the checks, since the current folder is shared by all tests in
    // it and the other folder is temporary.
    ASSERT_EQ(::chdir(start.c_str()), 0);
    EXPECT_EQ(s.ended, 1);
    EXPECT_EQ(s.step.stamps, 14);

    const std::string text = read_file(s.dir.file("limitp.txt"));
    EXPECT_GT(line_count(text), before) << "lines after the folder change went into the same log";
    EXPECT_FALSE(std::filesystem::exists(elsewhere.file("limitp.txt")));
    EXPECT_TRUE(s.boxes().empty());
}

// A folder takes the name of the log, so opening it fails. The tool would log at each of the 14
// cutting steps, and a run that tried again each time would show a box per step.
TEST(RunScenario, UncreatableLimitLogIsToldOnceAndTheRunGoesOn)
{
    const std::string program = slot_program("");
    const Reference ref = unpaused(program);
    Scenario s(program);
    log_every_cutting_step(s);
    ASSERT_TRUE(std::filesystem::create_directory(s.dir.file("limitp.txt")));
    EXPECT_EQ(s.command(kCmdCutResult), kRunNormalEnded);
    EXPECT_EQ(s.ended, 1);
    EXPECT_EQ(s.end.stopCode, 0);
    // The one box is the log's, not one of the run's end.
    ASSERT_EQ(s.boxes().size(), 1u) << "one message for the run, not one per step";
    EXPECT_EQ(s.boxes()[0].caption, s.dir.file("limitp.txt"));
    EXPECT_EQ(s.boxes()[0].text, ui_text("書き込み保護されています", "Write protect"));
    expect_same_work(s, ref);
}

// The rapid move to X6. runs through material. It is finished and reported, and the run is held
// before the next block, so the surface still equals that of the reference run.
TEST(RunScenario, ReportedInterferencePausesAfterItsMove)
{
    const std::string program = "%\nG01X3.Y2.5Z9.F500\nG00X6.\nG01X8.\nG01Z12.\n%\n";
    const Reference ref = unpaused(program);

    Scenario s(program);
    s.settings.checks.interference = 2;  // pause
    EXPECT_EQ(s.command(kCmdCutResult), kRunNormalPaused);
    EXPECT_EQ(s.held_line(), "G01X8.");
    EXPECT_EQ(s.report.interference, 2);
    EXPECT_EQ(s.ticks(1000), 0);
    EXPECT_TRUE(s.paused());
    EXPECT_EQ(s.go(), 1);
    EXPECT_EQ(s.ended, 1);
    EXPECT_EQ(count_of(s.events, "timer_set 5"), 1) << "GO cleared the interference state";
    EXPECT_EQ(s.report.file, nullptr);
    EXPECT_EQ(read_file(s.dir.file("interference.txt")),
              "<<< INTERFERENCE INFORMATION >>>\n--------------\nRAPID(G00)\n3:G00X6.\n");
    EXPECT_TRUE(s.heights() == ref.heights);
}
