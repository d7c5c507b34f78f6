// The command-line steps: which commands go to the window, with which parameters, in which
// order, and where the program is ended or left open.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/batch_steps.h"
#include "core/command_line.h"

namespace {

// A window that writes down what it is sent; the work load, an NC alarm and a failing command
// are scripted.
struct RecordingHost : BatchStepHost {
    // One entry for each call that makes the program do something, in order of arrival. The tests
    // compare the whole list as one string, so an extra, missing or swapped step fails.
    std::vector<std::string> sent;
    // Empty stands for a work without a file, such as a box; then a load that leaves nothing
    // loaded is no reason to stop.
    std::string work_path;
    int32_t loaded_after_load = 1;  // work_loaded once 32784 has been handled
    uint32_t alarm_after = 0;       // the command after which an NC alarm is pending
    uint32_t fail_at = 0;           // the command that fails
    // Both stay 0 until a scripted command changes them, so the steps must ask the host after
    // sending a command, not before.
    int32_t loaded = 0, alarm = 0;
    bool failed = false;

    void send_command(uint32_t id, int64_t param) override
    {
        // A zero parameter is left out of the text: "32789" was sent with 0, "32788(22)" with 22.
        sent.push_back(std::to_string(id) + (param ? "(" + std::to_string(param) + ")" : ""));
        if (id == batch_cmd::kLoadWork) loaded = loaded_after_load;
        // The default 0 matches none of the commands sent, so without a script no alarm or failure
        // appears. The alarm's value does not matter here, only that it is not zero.
        if (id == alarm_after) alarm = 7;
        // Nothing resets the failure, so it is still seen however late the steps ask for it.
        if (id == fail_at) failed = true;
    }
    void send_paint() override { sent.push_back("paint"); }
    void send_destroy() override { sent.push_back("destroy"); }
    const std::string& work_file_path() override { return work_path; }
    int32_t work_loaded() override { return loaded; }
    int32_t nc_alarm() override { return alarm; }
    void log_end_line() override { sent.push_back("log-end"); }
    bool step_failed() override { return failed; }
};

std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& e : v) s += (s.empty() ? "" : " ") + e;
    return s;
}

// A named work and NC program with a run level, as the parser leaves them.
CommandLine run_line(int32_t level)
{
    CommandLine cl;
    cl.cl_work_given = 1;
    cl.work_file_path = "w.dmf";
    cl.nc_given = 1;
    cl.nc_path = "p.nc";
    // Only the level varies between the cases; reports, output and speed stay at their defaults
    // unless a case sets them afterwards.
    cl.run_request = level;
    return cl;
}

struct Case {
    const char* name;
    std::function<void(CommandLine&, RecordingHost&)> setup;
    const char* want;
};

void run_cases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        CommandLine cl;
        RecordingHost host;
        // A path is present before the setup runs, so a case has to clear it on purpose to get a
        // work without a file.
        host.work_path = "w.dmf";
        // The setup may replace the whole command line, as cl = run_line(1) does, so nothing may
        // be set on cl before it that a case relies on.
        c.setup(cl, host);
        cfg_run_command_line_steps(cl, host);
        EXPECT_EQ(joined(host.sent), c.want) << c.name;
    }
}

TEST(BatchSteps, WorkStepsCarryOutTheFirstRequestOnly)
{
    // Builds a setup with a named work and an output. The request is applied last, and output 0
    // leaves the save out.
    auto work_step = [](std::function<void(CommandLine&)> request, int32_t output = 1) {
        return [request, output](CommandLine& cl, RecordingHost&) {
            cl.cl_work_given = 1;
            cl.output_kind = output;
            request(cl);
        };
    };
    // The usual sequence is load, paint, the operation with its request value, save with the
    // output kind, destroy. Where two requests are set, offset goes before merge and move before
    // rotate, and the second is not sent. A MOD slot is part of the command itself: slot 2 is
    // 32912 without a parameter, while a plug-in that is not loaded goes out as 32911 with -1.
    run_cases({
        {"offset with a save", work_step([](CommandLine& cl) { cl.step_offset = 22; }),
         "32784 paint 32788(22) 32786(1) destroy"},
        {"offset before merge", work_step([](CommandLine& cl) { cl.step_offset = 11; cl.step_merge = 1; }, 2),
         "32784 paint 32788(11) 32786(2) destroy"},
        {"merge lower priority", work_step([](CommandLine& cl) { cl.step_merge = -1; }), "32784 paint 32895(-1) 32786(1) destroy"},
        {"move before rotate", work_step([](CommandLine& cl) { cl.step_move = 2; cl.step_rotate = 3; }),
         "32784 paint 32827(2) 32786(1) destroy"},
        {"rotate", work_step([](CommandLine& cl) { cl.step_rotate = 5; }), "32784 paint 32826(5) 32786(1) destroy"},
        {"paint all", work_step([](CommandLine& cl) { cl.step_paint = 1; }), "32784 paint 32789 32786(1) destroy"},
        {"strip the paint", work_step([](CommandLine& cl) { cl.step_paint = 2; }), "32784 paint 32790 32786(1) destroy"},
        {"strip every pen", work_step([](CommandLine& cl) { cl.step_strip_pen = 8; }), "32784 paint 32820(8) 32786(1) destroy"},
        {"MOD plug-in slot 2", work_step([](CommandLine& cl) { cl.step_mod_plugin = 2; }), "32784 paint 32912 32786(1) destroy"},
        {"MOD plug-in not loaded", work_step([](CommandLine& cl) { cl.step_mod_plugin = -1; }),
         "32784 paint 32911(-1) 32786(1) destroy"},
        {"difference", work_step([](CommandLine& cl) { cl.step_difference = 1; }), "32784 paint 32893 32786(1) destroy"},
        {"no output: no save", work_step([](CommandLine& cl) { cl.step_offset = 1; }, 0), "32784 paint 32788(1) destroy"},
        {"named work missing", [](CommandLine& cl, RecordingHost& h) {
             cl.cl_work_given = 1;
             cl.output_kind = 1;
             cl.step_offset = 1;
             // The path is not empty and nothing is loaded, so the steps end right after the load,
             // even before the paint.
             h.loaded_after_load = 0;
         }, "32784 destroy"},
        {"box work: nothing to find", [](CommandLine& cl, RecordingHost& h) {
             cl.cl_work_given = 1;
             cl.output_kind = 1;
             cl.step_paint = 1;
             // With the path cleared, the same unloaded state is normal and the operation and save
             // go on.
             h.work_path.clear();
             h.loaded_after_load = 0;
         }, "32784 paint 32789 32786(1) destroy"},
        {"the operation fails", [](CommandLine& cl, RecordingHost& h) {
             cl.cl_work_given = 1;
             cl.output_kind = 1;
             cl.step_offset = 1;
             // A failed operation skips the save, so no output is written from it, but the program
             // is still ended.
             h.fail_at = batch_cmd::kOffset;
         }, "32784 paint 32788(1) destroy"},
    });
}

TEST(BatchSteps, WorkStepClearsItsRequestAndLeavesTheOthers)
{
    CommandLine cl;
    cl.cl_work_given = 1;
    cl.output_kind = 3;
    cl.step_offset = 12;
    cl.step_merge = 1;
    RecordingHost host;
    cfg_run_command_line_steps(cl, host);
    // Only the offset was carried out, so only its request is cleared. The merge stays at 1, while
    // the output and the work, which the offset run has used up, go back to 0.
    EXPECT_EQ(cl.step_offset, 0);
    EXPECT_EQ(cl.step_merge, 1);
    EXPECT_EQ(cl.output_kind, 0);
    EXPECT_EQ(cl.cl_work_given, 0);
}

TEST(BatchSteps, RunLevelsReportsAndSaves)
{
    // Levels 2, 3 and 4 send 32774, 32775 and 32776 and leave the program open. Level 6 sends the
    // same run as level 4 but then logs its end line and destroys the window, as levels 5 and 7
    // also do.
    run_cases({
        {"level 1 loads both and stays open", [](CommandLine& cl, RecordingHost&) { cl = run_line(1); }, "32784 32771"},
        {"level 2 real cut", [](CommandLine& cl, RecordingHost&) { cl = run_line(2); }, "32784 32771 32774"},
        {"level 3 skip cut", [](CommandLine& cl, RecordingHost&) { cl = run_line(3); }, "32784 32771 32775"},
        {"level 3 at high speed", [](CommandLine& cl, RecordingHost&) {
             cl = run_line(3);
             // High speed does not add a command, it replaces the run: 32775 becomes 32881, and
             // for level 4 below 32776 becomes 32882.
             cl.high_speed_request = 1;
         }, "32784 32771 32881"},
        {"level 4 with /V: report first, stays open", [](CommandLine& cl, RecordingHost&) {
             cl = run_line(4);
             // Without the after-run flag the report goes out before the run. Its parameter is 0
             // to open the results and 1 to leave them closed.
             cl.report_request = 1;
         }, "32784 32771 32773 32776"},
        {"level 4 with /V, results not opened", [](CommandLine& cl, RecordingHost&) {
             cl = run_line(4);
             cl.report_request = 1;
             cl.cl_no_open_results = 1;
         }, "32784 32771 32773(1) 32776"},
        {"level 4 at high speed", [](CommandLine& cl, RecordingHost&) {
             cl = run_line(4);
             cl.high_speed_request = 1;
             // Both high speed and a plug-in are requested; high speed wins and the plug-in
             // command is not sent.
             cl.sim_plugin_request = 1;
         }, "32784 32771 32882"},
        {"level 5 with plug-in 2", [](CommandLine& cl, RecordingHost&) {
             cl = run_line(5);
             cl.sim_plugin_request = 2;
         }, "32784 32771 32942 log-end destroy"},
        {"level 6 with /VA and a save", [](CommandLine& cl, RecordingHost&) {
             cl = run_line(6);
             cl.report_request = 1;
             // The report moves behind the run but stays before the save. At level 6 it carries 1
             // although nobody asked to keep the results closed; level 4 below sends it with 0.
             cl.report_after_run = 1;
             cl.output_kind = 2;
         }, "32784 32771 32776 32773(1) 32786(2) log-end destroy"},
        {"level 4 with /VA reports after the run, open", [](CommandLine& cl, RecordingHost&) {
             cl = run_line(4);
             cl.report_request = 1;
             cl.report_after_run = 1;
         }, "32784 32771 32776 32773"},
        {"level 7 optimised NC", [](CommandLine& cl, RecordingHost&) { cl = run_line(7); }, "32784 32771 32831 log-end destroy"},
        {"level 6 work missing ends at once", [](CommandLine& cl, RecordingHost& h) {
             cl = run_line(6);
             // A level that ends by itself has nothing to do without its work, so it is ended
             // before the NC program is opened. Level 4 below goes on in the same state.
             h.loaded_after_load = 0;
         }, "32784 destroy"},
        {"level 4 work missing goes on", [](CommandLine& cl, RecordingHost& h) {
             cl = run_line(4);
             h.loaded_after_load = 0;
         }, "32784 32771 32776"},
        {"level 6 NC alarm stops after the open", [](CommandLine& cl, RecordingHost& h) {
             cl = run_line(6);
             cl.output_kind = 1;
             // The alarm stops the run and the save, and the window is not destroyed either, so
             // the program stays open with the alarm pending.
             h.alarm_after = batch_cmd::kOpenNc;
         }, "32784 32771"},
        {"level 4 with /VA and an alarm: no report", [](CommandLine& cl, RecordingHost& h) {
             cl = run_line(4);
             cl.report_request = 1;
             cl.report_after_run = 1;
             // At level 4 the run command still goes out despite the alarm; only the report that
             // should follow it is withheld.
             h.alarm_after = batch_cmd::kOpenNc;
         }, "32784 32771 32776"},
        {"report 6 alone ends after the report", [](CommandLine& cl, RecordingHost&) {
             cl.nc_given = 1;
             // Report 6 needs no run: it is sent with 1 and the program ends after it.
             cl.report_request = 6;
         }, "32771 32773(1) destroy"},
        {"work saved without a run", [](CommandLine& cl, RecordingHost&) {
             cl.cl_work_given = 1;
             // Without an operation there is no paint between the load and the save.
             cl.output_kind = 4;
         }, "32784 32786(4) destroy"},
        {"NC program saved without a work", [](CommandLine& cl, RecordingHost&) {
             cl.nc_given = 1;
             cl.output_kind = 1;
         }, "32771 32786(1) destroy"},
        {"nothing requested", [](CommandLine&, RecordingHost&) {}, ""},
        {"a failed load ends the steps", [](CommandLine& cl, RecordingHost& h) {
             cl = run_line(6);
             cl.output_kind = 1;
             // This and the next two cases fail the load, the open and the run in turn. Each time
             // the remaining steps, the save included, are skipped and the program is ended; after
             // a failed run the end line is not logged either.
             h.fail_at = batch_cmd::kLoadWork;
         }, "32784 destroy"},
        {"a failed open ends the steps", [](CommandLine& cl, RecordingHost& h) {
             cl = run_line(6);
             cl.output_kind = 1;
             h.fail_at = batch_cmd::kOpenNc;
         }, "32784 32771 destroy"},
        {"a failed run saves nothing", [](CommandLine& cl, RecordingHost& h) {
             cl = run_line(6);
             cl.output_kind = 1;
             h.fail_at = batch_cmd::kRunShow;
         }, "32784 32771 32776 destroy"},
    });
}

TEST(BatchSteps, RequestsAreClearedAsTheyAreCarriedOut)
{
    CommandLine cl = run_line(4);
    cl.report_request = 1;
    cl.cl_no_open_results = 1;
    cl.high_speed_request = 1;
    RecordingHost host;
    cfg_run_command_line_steps(cl, host);
    // Requests left standing would be carried out again by a second pass, so each one goes back to
    // 0 once it has been handled, even at level 4 where the program stays open.
    EXPECT_EQ(cl.cl_work_given, 0);
    EXPECT_EQ(cl.nc_given, 0);
    EXPECT_EQ(cl.report_request, 0);
    EXPECT_EQ(cl.high_speed_request, 0);
    EXPECT_EQ(cl.cl_no_open_results, 0);

    // The report after the run is handled at another point than the one before it, so its clearing
    // and that of the output need a pass of their own.
    CommandLine after = run_line(6);
    after.report_request = 1;
    after.report_after_run = 1;
    after.output_kind = 2;
    RecordingHost host2;
    cfg_run_command_line_steps(after, host2);
    EXPECT_EQ(after.report_request, 0);
    EXPECT_EQ(after.report_after_run, 0);
    EXPECT_EQ(after.output_kind, 0);
}

TEST(BatchSteps, PostReportOutput)
{
    struct Row {
        // kind is the run level that has just finished, no_open the wish to keep the results
        // closed, alarm the pending NC alarm.
        int32_t kind, no_open, alarm;
        const char* want;
    };
    // Kind 5 sends 1 even with no_open 0, while kind 2 sends 0. A pending alarm, in the last row,
    // suppresses the report altogether.
    const Row rows[] = {
        {2, 0, 0, "32773"}, {4, 1, 0, "32773(1)"}, {5, 0, 0, "32773(1)"}, {3, 0, 4, ""},
    };
    for (const Row& r : rows) {
        CommandLine cl;
        cl.report_request = 1;
        cl.report_after_run = 1;
        cl.cl_no_open_results = r.no_open;
        RecordingHost host;
        host.alarm = r.alarm;
        // The result is true and the requests are cleared for the alarm row too, where nothing is
        // sent, so a report that was held back does not come up later.
        EXPECT_TRUE(cfg_post_report_output(cl, host, r.kind));
        EXPECT_EQ(joined(host.sent), r.want) << "kind " << r.kind;
        EXPECT_EQ(cl.report_request, 0);
        EXPECT_EQ(cl.report_after_run, 0);
    }
}

}  // namespace
