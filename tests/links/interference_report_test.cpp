// The stop decision and the interference and alarm reports: their modes, golden files, the
// launcher, paths fixed at start-up and reports that cannot be written.
#include "links/interference_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/paths.h"

#include "../test_util.h"

namespace {

struct FakeEffects : ReportSideEffects {
    int repaints = 0, sounds = 0;
    void repaint_tool_window() override { ++repaints; }
    void play_system_hand() override { ++sounds; }
};

// The spawn function holds this, so the object has to stay where it was built; a copy would go on
// recording into the original's calls.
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

std::string golden(const char* name) { return read_file(std::string(VELMOR_TEST_DATA) + "/reports/" + name); }

// Takes the modes in the order the tables below use; the remaining fields keep their defaults.
CheckModes all_modes(int32_t interference, int32_t holder, int32_t length, int32_t chip, int32_t spindle)
{
    CheckModes k;
    k.interference = interference;
    k.holder = holder;
    k.fluteLength = length;
    k.chipWidth = chip;
    k.spindle = spindle;
    return k;
}

}  // namespace

// The rows follow one rule: 0 comes back where each raised condition belongs to a check in pause
// mode, and one condition outside that makes the result 1. Here 2 pauses for interference and
// spindle, 4 for holder and 3 for flute length.
TEST(StopDecision, TableOfModesAndConditions)
{
    StepConditions rapid;
    rapid.rapid = 1;
    StepConditions taperAndHolder;
    taperAndHolder.taper = 1;
    taperAndHolder.holder = 1;
    StepConditions lowAndOver;  // both speed flags: only the first by priority is recorded
    lowAndOver.lowSpindle = 1;
    lowAndOver.overSpindle = 1;
    StepConditions lengthAndRapid;
    lengthAndRapid.overLength = 1;
    lengthAndRapid.rapid = 1;
    StepConditions chip;
    chip.overChip = 1;

    struct Case {
        const char* name;
        CheckModes k;
        StepConditions c;
        int want;
        // Value of r.interference, 1 once a pausing condition has been recorded. It does not
        // follow from the return value: with rapid set to abort and length to pause, both are 1.
        int wantState;
        // Flags expected to be set; the loop below checks that the others stay 0, which is how a
        // second flag of the same check would show up.
        std::vector<int> flags;
    };
    const Case cases[] = {
        {"every check aborts", all_modes(1, 3, 2, 2, 1), rapid, 1, 0, {}},
        {"rapid pauses", all_modes(2, 3, 0, 0, 0), rapid, 0, 1, {kFlagRapid}},
        {"taper before holder", all_modes(0, 4, 0, 0, 0), taperAndHolder, 0, 1, {kFlagTaper}},
        {"low before over spindle", all_modes(0, 0, 0, 0, 2), lowAndOver, 0, 1, {kFlagLowSpindle}},
        {"pause and abort together end", all_modes(1, 0, 3, 0, 0), lengthAndRapid, 1, 1, {kFlagOverLength}},
        {"off check with pause elsewhere ends", all_modes(2, 0, 0, 0, 0), chip, 1, 0, {}},
        {"holder in cut mode is neither", all_modes(0, 2, 3, 0, 0), taperAndHolder, 1, 0, {}},
    };
    for (const Case& c : cases) {
        InterferenceReport r;
        EXPECT_EQ(msg_evaluate_stop_checks(r, c.k, c.c), c.want) << c.name;
        EXPECT_EQ(r.interference, c.wantState) << c.name;
        for (int i = 0; i < kFlagCount; ++i) {
            const bool want = std::find(c.flags.begin(), c.flags.end(), i) != c.flags.end();
            EXPECT_EQ(r.InterferenceFlags[i] != 0, want) << c.name << " flag " << i;
        }
    }
}

TEST(StopDecision, ConditionsFromStampAndMove)
{
    Settings st;
    // The limits the rows lie beside: feed 5000 counts as too fast and 4999 does not, and speeds
    // 999 and 20001 fall just outside the range of 1000 to 20000.
    st.define.spindle_range_given = 1;
    st.define.spindle_low = 1000;
    st.define.spindle_high = 20000;
    CheckModes k;
    k.rapidFeedThreshold = 5000;
    StampResult cut;
    cut.cut = 1;
    cut.hitBottom = 1;
    struct Case {
        // The four numbers act as motion code (0 is rapid), feed, spindle direction (0 is stopped,
        // -1 is M04) and speed.
        StepMove m;
        int rapid, tooFast, stop, low, over;
    };
    const Case cases[] = {
        {{0, 0, 1, 5000}, 1, 0, 0, 0, 0},
        {{1, 5000, 1, 5000}, 0, 1, 0, 0, 0},
        {{1, 4999, 0, 5000}, 0, 0, 1, 0, 0},
        {{1, 100, 1, 999}, 0, 0, 0, 1, 0},
        {{1, 100, 1, 20001}, 0, 0, 0, 0, 1},
        {{1, 100, -1, 20001}, 0, 0, 0, 0, 0},  // M04 is not range-checked
    };
    for (const Case& c : cases) {
        const StepConditions got = msg_step_conditions(cut, c.m, k, st);
        EXPECT_EQ(got.rapid, c.rapid);
        EXPECT_EQ(got.tooFast, c.tooFast);
        EXPECT_EQ(got.spindleStop, c.stop);
        EXPECT_EQ(got.lowSpindle, c.low);
        EXPECT_EQ(got.overSpindle, c.over);
        // Comes from hitBottom in the stamp, which is the same for each row, so the move has no
        // part in it.
        EXPECT_EQ(got.overChip, 1);
    }
    StampResult idle;  // no cut: no spindle conditions
    EXPECT_EQ(msg_step_conditions(idle, {1, 100, 0, 0}, k, st).spindleStop, 0);
}

TEST(InterferenceReport, ModeOneGoldenFileAndSideEffects)
{
    TempDir dir;
    InterferenceReport r;
    r.paths = report_paths_in(dir.path);
    FakeEffects fx;
    RecordingOpener rec;
    // These modes pause for the three conditions raised below, so the evaluation returns 0 and
    // leaves flags for the writer to list.
    CheckModes k = all_modes(2, 4, 3, 0, 0);
    StepConditions c;
    c.rapid = 1;
    c.attachment = 1;
    c.overLength = 1;
    EXPECT_EQ(out_open_interference2_report(r, k, c), 0);  // no interference2.txt: mode 1
    EXPECT_EQ(r.mode, 1);
    ASSERT_EQ(msg_evaluate_stop_checks(r, k, c), 0);
    // Starts non-zero so that the reset to 0 by the writer can be seen.
    int32_t cutState = 4;
    out_write_interference_line(r, {0, 12, "", 0, "G00Z-1.\n"}, cutState, false, true, fx);
    EXPECT_EQ(cutState, 0);
    // The 1 left by the evaluation becomes 2 once the line is written, and the flags are cleared
    // so that the next block starts from none.
    EXPECT_EQ(r.interference, 2);
    EXPECT_EQ(fx.repaints, 1);
    EXPECT_EQ(fx.sounds, 1);
    for (uint8_t f : r.InterferenceFlags) EXPECT_EQ(f, 0);

    // A second block, pending at the close, inside a sub-program.
    r.interference = 0;
    StepConditions s;
    s.spindleStop = 1;
    // Leaves r.interference at 1 with the spindle-stop flag set; the close writes that line first
    // and only then closes the file, so the golden file holds both blocks.
    ASSERT_EQ(msg_evaluate_stop_checks(r, all_modes(0, 0, 0, 0, 2), s), 0);
    msg_close_interference_report(r, {1, 30, "O1234", 7, "G01X5.\n"}, cutState, false, false, false, fx, rec.opener);
    EXPECT_EQ(r.interference, 0);
    EXPECT_EQ(r.file, nullptr);
    EXPECT_EQ(read_file(dir.file("interference.txt")), golden("interference.txt"));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0], (std::vector<std::string>{"xdg-open", dir.file("interference.txt")}));
}

TEST(InterferenceReport, ModeTwoOnlyWhenTheFileExists)
{
    TempDir dir;
    // Its presence is what selects mode 2; the comparison with the golden file at the end shows
    // that the old contents are replaced.
    write_file(dir.file("interference2.txt"), "old contents");
    InterferenceReport r;
    r.paths = report_paths_in(dir.path);
    CheckModes k = all_modes(2, 4, 3, 3, 2);
    StepConditions none;
    EXPECT_EQ(out_open_interference2_report(r, k, none), 0);  // no pause condition: nothing opened
    StepConditions c;
    c.tooFast = 1;
    c.overLength = 1;
    ASSERT_EQ(out_open_interference2_report(r, k, c), 1);
    EXPECT_EQ(r.mode, 2);
    const double p1[3] = {1.5, -2, 3.25};
    const double p2[3] = {1.75, -2, 3};
    const ReportLine main{0, 8, "", 0, "G01X3.F9000\n"};
    out_write_interference2_line(r, k, c, main);
    out_write_interference_step(r, 1, 4, p1);
    out_write_interference2_line(r, k, c, main);  // same line: written once
    out_write_interference_step(r, 2, 4, p2);
    StepConditions h;
    h.holder = 1;
    h.spindleStop = 1;
    h.overChip = 1;
    out_write_interference2_line(r, k, h, {2, 9, "SUB1", 3, "G01Y1.\n"});
    out_write_interference_step(r, 1, 1, p1);
    FakeEffects fx;
    RecordingOpener rec;
    int32_t cutState = 4;
    // Nothing was evaluated here, so no flag is pending and the close only ends the mode 2 file
    // and hands it to the launcher.
    msg_close_interference_report(r, main, cutState, false, false, false, fx, rec.opener);
    EXPECT_EQ(read_file(dir.file("interference2.txt")), golden("interference2.txt"));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0][1], dir.file("interference2.txt"));
}

TEST(InterferenceReport, LauncherSkippedInBatchAndWithReportsKeptClosed)
{
    struct Case {
        bool batch, keepClosed;
        size_t calls;
    };
    for (const Case c : {Case{false, false, 1}, Case{true, false, 0}, Case{false, true, 0}}) {
        TempDir dir;
        InterferenceReport r;
        r.paths = report_paths_in(dir.path);
        // Sets by hand what the evaluation would leave, one pending rapid. No report is open yet,
        // so the close has to create the file, write the line and close it.
        r.InterferenceFlags[kFlagRapid] = 1;
        r.interference = 1;
        FakeEffects fx;
        RecordingOpener rec;
        int32_t cutState = 4;
        msg_close_interference_report(r, {0, 1, "", 0, "G0\n"}, cutState, c.batch, true, c.keepClosed, fx,
                                      rec.opener);
        EXPECT_EQ(rec.calls.size(), c.calls) << c.batch << c.keepClosed;
        // Batch drops the repaint as well as the launcher, while keepClosed drops only the
        // launcher; the report is written in all three rows.
        EXPECT_EQ(fx.repaints, c.batch ? 0 : 1);
        EXPECT_EQ(read_file(dir.file("interference.txt")),
                  "<<< INTERFERENCE INFORMATION >>>\n--------------\nRAPID(G00)\n1:G0\n");
    }
}

TEST(InterferenceReport, UncreatableReportStillClearsAndSounds)
{
    InterferenceReport r;
    // A missing parent folder makes the creation fail for any user, which file permissions would
    // not do for root.
    r.paths = report_paths_in("/nonexistent-folder-of-velmor/x");
    r.InterferenceFlags[kFlagHolder] = 1;
    r.interference = 1;
    FakeEffects fx;
    RecordingOpener rec;
    int32_t cutState = 4;
    msg_close_interference_report(r, {0, 1, "", 0, "G0\n"}, cutState, false, true, false, fx, rec.opener);
    EXPECT_EQ(fx.sounds, 1);
    EXPECT_EQ(r.interference, 0);
    EXPECT_EQ(r.InterferenceFlags[kFlagHolder], 0);
    EXPECT_TRUE(rec.calls.empty());
}

TEST(AlarmReport, ClosedAndOpenedOnlyWhenWanted)
{
    struct Case {
        bool batch, wanted;
        size_t calls;
    };
    for (const Case c : {Case{false, true, 1}, Case{true, true, 0}, Case{false, false, 0}}) {
        TempDir dir;
        const std::string path = dir.file("alarm.txt");
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        int32_t offsetAlarm = 1;
        RecordingOpener rec;
        // The file and the alarm mark are passed as variables because the call changes them: in
        // each row they come back null and 0, whether or not the launcher runs.
        msg_close_alarm_report(offsetAlarm, f, path, c.batch, c.wanted, rec.opener, nullptr);
        EXPECT_EQ(offsetAlarm, 0);
        EXPECT_EQ(f, nullptr);
        ASSERT_EQ(rec.calls.size(), c.calls);
        if (c.calls) {
            EXPECT_EQ(rec.calls[0], (std::vector<std::string>{"xdg-open", path}));
        }
    }
}

TEST(InterferenceReport, PathsFixedAtStartUpWhateverTheCurrentFolder)
{
    TempDir start, elsewhere;
    // The current folder belongs to the whole process, so it is put back before the results are
    // checked.
    const std::string was = path_current_dir();
    ASSERT_EQ(::chdir(start.path.c_str()), 0);
    InterferenceReport r;
    // The empty folder has to be resolved here, before the second chdir; if it stayed relative,
    // the report would land in elsewhere.
    r.paths = report_paths_in("");  // the current folder at start-up
    ASSERT_EQ(::chdir(elsewhere.path.c_str()), 0);
    r.InterferenceFlags[kFlagRapid] = 1;
    r.interference = 1;
    FakeEffects fx;
    RecordingOpener rec;
    int32_t cutState = 4;
    msg_close_interference_report(r, {0, 3, "", 0, "G0Z1.\n"}, cutState, false, false, false, fx, rec.opener);
    ASSERT_EQ(::chdir(was.c_str()), 0);
    EXPECT_EQ(read_file(start.file("interference.txt")),
              "<<< INTERFERENCE INFORMATION >>>\n--------------\nRAPID(G00)\n3:G0Z1.\n");
    EXPECT_FALSE(std::filesystem::exists(elsewhere.file("interference.txt")));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0][1], start.file("interference.txt"));
}

TEST(InterferenceReport, FolderInPlaceOfTheReportIsToldOncePerRun)
{
    TempDir dir;
    // A folder under the report's name cannot be opened as a file for writing, so an attempt to
    // create the report fails.
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("interference.txt")));
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("interference2.txt")));
    InterferenceReport r;
    r.paths = report_paths_in(dir.path);
    RecordingMessageHost warn;
    ReportErrors errors;
    errors.warn = &warn;
    r.errors = &errors;
    FakeEffects fx;
    RecordingOpener rec;
    const CheckModes k = all_modes(2, 0, 0, 0, 0);
    StepConditions c;
    c.rapid = 1;
    for (int run = 0; run < 2; ++run) {
        // Lets the next run tell its failure again; without it the second run would add no box and
        // the count would stay at 1.
        report_errors_new_run(errors);
        for (int block = 0; block < 3; ++block) {
            // A folder named interference2.txt does not select mode 2.
            EXPECT_EQ(out_open_interference2_report(r, k, c), 0);
            EXPECT_EQ(r.mode, 1);
            ASSERT_EQ(msg_evaluate_stop_checks(r, k, c), 0);
            int32_t cutState = 4;
            out_write_interference_line(r, {0, 5 + block, "", 0, "G0X1.\n"}, cutState, false, true, fx);
            EXPECT_EQ(cutState, 0);
            EXPECT_EQ(r.interference, 2);
            r.interference = 0;  // the next block
        }
        int32_t cutState = 0;
        msg_close_interference_report(r, {}, cutState, false, true, false, fx, rec.opener);
        EXPECT_EQ(warn.boxes.size(), size_t(run + 1)) << "one message per run";
        EXPECT_EQ(errors.failed, 1);
    }
    EXPECT_EQ(warn.boxes[0].caption, dir.file("interference.txt"));
    // Two runs of three blocks give 6; the closes add none.
    EXPECT_EQ(fx.sounds, 6) << "the lines behave as if written";
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("interference.txt")));
}
