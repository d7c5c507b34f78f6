// The load-limit logs: the golden area and rate logs, which one is shown at the end, and a log
// that cannot be written.
#include "links/limit_logs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../test_util.h"

namespace {

struct RecordingOpener {
    std::vector<std::vector<std::string>> calls;
    FileOpener opener;
    RecordingOpener()
    {
        opener.spawn = [this](const std::vector<std::string>& argv) {
            calls.push_back(argv);
            return 1;
        };
    }
};

}  // namespace

TEST(LimitLog, GoldenAreaLogWithToolLinesAndClasses)
{
    TempDir dir;
    LimitLog log;
    log.paths = report_paths_in(dir.path);
    EXPECT_EQ(out_open_limit_report(log, 2), 0);  // a stopping limit opens nothing
    EXPECT_EQ(log.file, nullptr);
    ASSERT_EQ(out_open_limit_report(log, 11), 1);
    const double p[3] = {10, -5.5, 0.125};
    // The last argument is the class of the step; 0 to 3 each reach the log once, so the golden
    // file shows them all.
    out_limit_log_step(log, 11, 14, p, 2.5, 0);
    out_limit_log_step(log, 11, 15, p, 3, 1);
    out_limit_log_tool(log, 12, 7);  // the other logging kind writes into the open log
    out_limit_log_step(log, 12, 20, p, 1234.5, 2);
    out_limit_log_step(log, 12, 21, p, 1, 3);
    out_limit_log_step(log, 1, 22, p, 1, 3);  // not a logging tool
    EXPECT_EQ(log.lines, 4);
    RecordingOpener rec;
    out_close_limit_log(log, 12, false, false, rec.opener);
    EXPECT_EQ(log.file, nullptr);
    EXPECT_EQ(read_file(dir.file("limitp.txt")),
              read_file(std::string(VELMOR_TEST_DATA) + "/reports/limitp.txt"));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0], (std::vector<std::string>{"xdg-open", dir.file("limitp.txt")}));
}

TEST(LimitLog, WhichLogIsShownAtTheEnd)
{
    struct Case {
        const char* name;
        int32_t openKind;  // tool at set-up
        // With 0 steps the log is opened but stays empty, and an empty log is not shown.
        int steps;         // exceeding steps written
        // Matters for the rate log, which is shown with 12 here and not with 11; the area log is
        // shown even with 0.
        int32_t endKind;   // tool current at the end
        bool batch, keepClosed;
        const char* shown;  // nullptr: nothing opened
    };
    const Case cases[] = {
        {"area log shown", 11, 1, 0, false, false, "limitp.txt"},
        {"rate log shown with a rate tool at the end", 12, 1, 12, false, false, "limitsp.txt"},
        {"rate log not shown with another tool at the end", 12, 1, 11, false, false, nullptr},
        {"empty log not shown", 11, 0, 11, false, false, nullptr},
        {"batch", 11, 1, 11, true, false, nullptr},
        {"reports kept closed", 11, 1, 11, false, true, nullptr},
    };
    for (const Case& c : cases) {
        TempDir dir;
        LimitLog log;
        log.paths = report_paths_in(dir.path);
        out_open_limit_report(log, c.openKind);
        const double p[3] = {0, 0, 0};
        for (int i = 0; i < c.steps; ++i) out_limit_log_step(log, c.openKind, 1, p, 1, 0);
        RecordingOpener rec;
        out_close_limit_log(log, c.endKind, c.batch, c.keepClosed, rec.opener);
        // Holds in each row, also where the log is not shown.
        EXPECT_EQ(log.file, nullptr) << c.name;
        if (c.shown) {
            ASSERT_EQ(rec.calls.size(), 1u) << c.name;
            EXPECT_EQ(rec.calls[0][1], dir.file(c.shown)) << c.name;
        } else {
            EXPECT_TRUE(rec.calls.empty()) << c.name;
        }
    }
}

TEST(LimitLog, FirstExceedingStepOpensTheLogAndReopenRewrites)
{
    TempDir dir;
    LimitLog log;
    log.paths = report_paths_in(dir.path);
    const double p[3] = {1, 2, 3};
    // No log was opened at set-up, so the step opens one itself and picks the rate log, kind 2,
    // from tool kind 12.
    out_limit_log_step(log, 12, 3, p, 60, 0);
    ASSERT_NE(log.file, nullptr);
    EXPECT_EQ(log.kind, 2);
    // A new run rewrites the log: the handle of the old one is closed, not lost.
    ASSERT_EQ(out_open_limit_report(log, 12), 1);
    EXPECT_EQ(log.lines, 0);
    RecordingOpener rec;
    out_close_limit_log(log, 12, false, false, rec.opener);
    EXPECT_EQ(read_file(dir.file("limitsp.txt")), "");
    EXPECT_TRUE(rec.calls.empty());
}

TEST(LimitLog, GoldenRateLog)
{
    TempDir dir;
    LimitLog log;
    log.paths = report_paths_in(dir.path);
    ASSERT_EQ(out_open_limit_report(log, 12), 1);
    const double p[3] = {-1.25, 3, 7.5};
    out_limit_log_step(log, 12, 9, p, 4166.666667, 1);
    // Tool kind 11 writes into the open rate log, as 12 does into the area log above; the open log
    // decides where lines go, not the tool.
    out_limit_log_tool(log, 11, 3);
    // Class -1 lies below the 0 to 3 of the area log, so the golden file also fixes how a step
    // outside those classes is written.
    out_limit_log_step(log, 11, 12, p, 0.5, -1);
    RecordingOpener rec;
    out_close_limit_log(log, 12, false, false, rec.opener);
    EXPECT_EQ(read_file(dir.file("limitsp.txt")), read_file(std::string(VELMOR_TEST_DATA) + "/reports/limitsp.txt"));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0][1], dir.file("limitsp.txt"));
}

TEST(LimitLog, FolderInPlaceOfTheLogIsToldOnceAndNotRetriedInTheRun)
{
    TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("limitp.txt")));
    LimitLog log;
    log.paths = report_paths_in(dir.path);
    RecordingMessageHost warn;
    ReportErrors errors;
    errors.warn = &warn;
    log.errors = &errors;
    const double p[3] = {0, 0, 0};
    for (int run = 0; run < 2; ++run) {
        report_errors_new_run(errors);
        EXPECT_EQ(out_open_limit_report(log, 11), 0);  // the run's set-up
        // A step with no open log would otherwise open one, as the test of the first exceeding
        // step shows. After a failed attempt in the same run it does not try again, so five steps
        // add no message and count no lines.
        for (int i = 0; i < 5; ++i) out_limit_log_step(log, 11, i, p, 1, 0);
        out_limit_log_tool(log, 11, 2);
        EXPECT_EQ(log.file, nullptr);
        EXPECT_EQ(log.lines, 0);
        RecordingOpener rec;
        out_close_limit_log(log, 11, false, false, rec.opener);
        EXPECT_TRUE(rec.calls.empty());
        // report_errors_new_run lets the second run try and tell once more, so there is 1 box
        // after the first run and 2 after the second.
        EXPECT_EQ(warn.boxes.size(), size_t(run + 1)) << "one message per run";
        EXPECT_EQ(errors.failed, 1);
    }
    EXPECT_EQ(warn.boxes[0].caption, dir.file("limitp.txt"));
}
