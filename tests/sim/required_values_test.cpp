// The required-values file: its name, its lines in both languages, and a file that cannot be
// opened.
#include <gtest/gtest.h>

#include "core/lang.h"
#include "sim/required_values.h"
#include "tests/sim/kernel_fixture.h"

namespace {

// Checks how a run's required values become a text file, from the choice of its path to the text
// on disk. Settings pick the path, sim_open_required_values opens it and returns 1 or 0,
// sim_write_required_values turns the pending values into a line and resets them, and the text is
// read back after sim_close_required_values. Message boxes land in this recorder as text, a bar
// and the caption, so a refused open can be compared as one string. The interface language is
// global and affects both the words and some file names, so it is switched through a scoped
// Language object.
struct RecordingMessages : MessageHost {
    std::vector<std::string> boxes;
    void message_box(std::string_view text, std::string_view caption) override
    {
        boxes.push_back(std::string(text) + "|" + std::string(caption));
    }
};

// Restores the interface language after a test.
struct Language {
    // Member initializers run before the constructor body, so this holds the language in force
    // before the switch.
    bool saved = ui_english();
    explicit Language(bool english) { ui_set_english(english); }
    ~Language() { ui_set_english(saved); }
};

TEST(RequiredValues, FileNames)
{
    struct Case {
        int32_t naming;
        bool english;
        int32_t holder, flute, chip;
        const char* nc;
        const char* want;
    };
    // With naming 0 the first check that is on names the file, in the order holder, flute, chip;
    // naming 1 has one fixed name in the output folder. Naming 2 ignores that folder and puts the
    // file beside the NC program, cutting one extension from the last path part: PART.x.NC gives
    // PART.x_length.txt, while the dot in the folder w.v is left alone with either kind of slash.
    const Case cases[] = {
        {0, true, 1, 1, 1, "/w/PART.NC", "/out/length.txt"},
        {0, true, 0, 1, 1, "/w/PART.NC", "/out/height.txt"},
        {0, true, 0, 0, 1, "/w/PART.NC", "/out/chip-w.txt"},
        {0, false, 1, 0, 0, "/w/PART.NC", "/out/突出し長.txt"},
        {0, false, 0, 1, 0, "/w/PART.NC", "/out/有効刃長.txt"},
        {0, false, 0, 0, 1, "/w/PART.NC", "/out/チップ幅.txt"},
        {1, false, 0, 0, 1, "/w/PART.NC", "/out/length.txt"},
        {2, true, 1, 0, 0, "/w/PART.NC", "/w/PART_length.txt"},
        {2, true, 1, 0, 0, "/w/PART", "/w/PART_length.txt"},
        {2, true, 1, 0, 0, "/w.v/PART", "/w.v/PART_length.txt"},
        {2, true, 1, 0, 0, "C:\\w.v\\PART", "C:\\w.v\\PART_length.txt"},
        {2, true, 1, 0, 0, "C:\\w\\PART.x.NC", "C:\\w\\PART.x_length.txt"},
        {2, true, 1, 0, 0, "PART", "PART_length.txt"},
    };
    for (const Case& c : cases) {
        Language lang(c.english);
        Settings s;
        s.output.length_dir = "/out";
        s.output.length_naming = c.naming;
        s.checks.holder = c.holder;
        s.checks.fluteLength = c.flute;
        s.checks.chipWidth = c.chip;
        EXPECT_EQ(sim_required_values_path(s, c.nc), c.want) << c.nc << " mode " << c.naming;
    }
}

// A relative name is taken from the folder the program started in, whatever the current folder
// is when the run opens the file; an absolute one stays.
TEST(RequiredValues, RelativeNamesAreInTheStartFolder)
{
    struct Case {
        int32_t naming;
        const char* dir;
        const char* nc;
        const char* want;
    };
    // The start folder is put in front of the finished name, so with naming 2 it matters whether
    // the NC path is absolute, not what the output folder says. Backslashes in a relative output
    // folder come out as forward slashes.
    const Case cases[] = {
        {1, "", "/w/PART.NC", "/start/length.txt"},
        {1, "out", "/w/PART.NC", "/start/out/length.txt"},
        {1, "out\\sub", "/w/PART.NC", "/start/out/sub/length.txt"},
        {1, "/abs", "/w/PART.NC", "/abs/length.txt"},
        {2, "", "/w/PART.NC", "/w/PART_length.txt"},
        {2, "", "PART.NC", "/start/PART_length.txt"},
    };
    for (const Case& c : cases) {
        Settings s;
        s.checks.fluteLength = 1;
        s.output.length_naming = c.naming;
        s.output.length_dir = c.dir;
        EXPECT_EQ(sim_required_values_path(s, c.nc, "/start/"), c.want) << c.dir << " " << c.nc;
    }
}

// One run's lines in the interface language, compared with a golden file.
std::string write_run(bool english, const std::string& dir)
{
    Language lang(english);
    ToolFixture f;
    f.settings.checks.holder = 1;
    f.settings.checks.fluteLength = 1;
    f.settings.checks.chipWidth = 1;
    f.settings.output.length_dir = dir;
    f.read("MAGAZINE 1\nFLAT 10, 20\nLENGTH2 50, 20, 10, 12\nARBOR 40, 30\nNAME=\"Slot 10\"\n"
           "MAGAZINE 2\nVERTICAL 20, 5, 15\nLENGTH 30\n"
           "MAGAZINE 3\nBALL 6, 20\nLENGTH3 40, 12, 4, 30, 60, 12\nARBOR 30, 20\n"
           "MAGAZINE 4\nRADIUS 20, 4, 2\nLENGTH 30\nARBOR 30, 20\n");
    RequiredValuesFile file;
    RequiredValues v;
    RecordingMessages messages;
    ReportErrors errors;
    errors.warn = &messages;
    file.errors = &errors;
    // The results folder is not created by this test, so a return of 1 also means that the open
    // made it.
    EXPECT_EQ(sim_open_required_values(file, v, f.settings, "/nc/PART.NC", 1), 1);
    EXPECT_TRUE(messages.boxes.empty());
    struct Line {
        int32_t slot;
        const char* name;
        int32_t temporary;
        RequiredValues values;
        int32_t stopped, stopCode;
    };
    // The last value in the braces is the pending flag. The "never cut" entry has it at 0 and must
    // keep its 5s, while the "stopped" entry is pending and is cleared like a normal one.
    const Line lines[] = {
        {1, "Slot 10", 0, {23.4, 3, 2.5, 0, 12.25, 0, 0, 1}, 0, 0},
        {2, english ? "Vertical Mill" : "バーティカルミル", 0, {0, 0, 0, 0, 14.5, 2.5, 0, 1}, 0, 7},
        {3, english ? "Ball End mill" : "ボールエンドミル", 0, {31.5, 2, -1, 0, 8, 0, 0, 1}, 0, 105},
        {4, english ? "Radius Mill" : "ラジアスミル", 1, {10, 0, 0, 0, 2, 0, 1.5, 1}, 0, 3},
        {1, "never cut", 0, {5, 5, 5, 0, 5, 5, 5, 0}, 0, 0},
        {3, "stopped", 0, {1, 1, 1, 0, 1, 1, 1, 1}, 1, 7},
    };
    for (const Line& l : lines) {
        // The fixture's tool goes into the call together with the slot number, so both have to
        // change together.
        f.change(l.slot);
        v = l.values;
        sim_write_required_values(file, v, f.settings, RequiredTool{f.tool, l.slot, l.temporary, l.name}, 1,
                                  l.stopped, l.stopCode);
        // A line is written and the values cleared only when one was due.
        EXPECT_EQ(v.pending, 0);
        EXPECT_EQ(v.length, l.values.pending ? 0.0 : l.values.length);
    }
    // Closing comes before reading so that buffered text is on disk; the path stays usable after
    // the close.
    sim_close_required_values(file);
    return read_file(file.required_path);
}

TEST(RequiredValues, GoldenLinesInBothLanguages)
{
    for (bool english : {true, false}) {
        TempDir dir;
        const std::string got = write_run(english, dir.path + "/results");
        const std::string golden = std::string(VELMOR_TEST_DATA) + (english ? "/sim/required_en.golden" : "/sim/required_ja.golden");
        // Setting this variable to any value, even 0, rewrites the golden file from the current
        // output, and the comparison below then passes. Look through the changed golden files
        // after such a run.
        if (std::getenv("VELMOR_WRITE_GOLDEN")) write_file(golden, got);
        EXPECT_EQ(got, read_file(golden)) << golden;
    }
}

TEST(RequiredValues, AppendKeepsTheEarlierRun)
{
    TempDir dir;
    Settings s;
    s.checks.fluteLength = 1;
    s.output.length_dir = dir.path;
    s.output.length_naming = 1;
    s.output.length_append = 1;
    RequiredValuesFile file;
    RequiredValues v;
    // Opening alone writes the program path as a line, so two runs without a tool leave two equal
    // lines. The later open with append off drops both.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(sim_open_required_values(file, v, s, "/nc/A.NC", 2), 1);
        sim_close_required_values(file);
    }
    EXPECT_EQ(read_file(dir.file("length.txt")), "/nc/A.NC\n/nc/A.NC\n");
    s.output.length_append = 0;
    ASSERT_EQ(sim_open_required_values(file, v, s, "/nc/B.NC", 2), 1);
    sim_close_required_values(file);
    EXPECT_EQ(read_file(dir.file("length.txt")), "/nc/B.NC\n");
}

TEST(RequiredValues, NothingOpenedWhenNotWanted)
{
    TempDir dir;
    Settings s;
    s.output.length_dir = dir.path;
    s.checks.holder = 3;
    RequiredValuesFile file;
    RequiredValues v;
    v.length = 4;
    // A return of 1 means that nothing failed, not that a file is open; callers tell the two apart
    // by required_file. A holder setting of 3 does not ask for the file, whereas 1 does.
    EXPECT_EQ(sim_open_required_values(file, v, s, "/nc/A.NC", 1), 1);
    EXPECT_EQ(file.required_file, nullptr);
    s.checks.holder = 1;
    EXPECT_EQ(sim_open_required_values(file, v, s, "/nc/A.NC", 4), 1);  // a path display
    EXPECT_EQ(file.required_file, nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.file("length.txt")));
}

TEST(RequiredValues, UnopenableFileIsReportedAndNotWritten)
{
    Language lang(true);
    TempDir dir;
    // A folder cannot be made below a regular file whatever rights the user has, so the open fails
    // even for an administrator.
    write_file(dir.file("plain"), "x");
    ToolFixture f;
    f.settings.checks.fluteLength = 1;
    f.settings.output.length_dir = dir.file("plain") + "/sub";  // below a regular file
    f.read("MAGAZINE 1\nFLAT 10, 20\nLENGTH 50\n");
    RequiredValuesFile file;
    RequiredValues v;
    RecordingMessages messages;
    ReportErrors errors;
    errors.warn = &messages;
    file.errors = &errors;
    EXPECT_EQ(sim_open_required_values(file, v, f.settings, "/nc/A.NC", 1), 0);
    EXPECT_EQ(errors.failed, 1);
    EXPECT_EQ(file.required_file, nullptr);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0], "Write protect|" + dir.file("plain") + "/sub/height.txt");
    v.height = 3;
    v.pending = 1;
    // Writing without an open file must be harmless and still clear the pending flag, so the run
    // can go on after the message.
    sim_write_required_values(file, v, f.settings, RequiredTool{f.tool, 1, 0, "T"}, 1, 0, 0);
    EXPECT_EQ(v.pending, 0);
    EXPECT_EQ(read_file(dir.file("plain")), "x");
}

// The kernel's accumulation reaches the line: the deepest single cut, 25, needs a flute of 25,
// written + 1.
TEST(RequiredValues, CutToLine)
{
    Language lang(true);
    KernelFixture f;
    f.block(41, 41, 0.5, 100);
    f.tools.settings.checks.fluteLength = 1;
    f.tool("MAGAZINE 1\nFLAT 10, 20\nLENGTH 50\nNAME=\"E10\"\n");
    f.stamp(5, 5, 75, 0, 0, -1);
    f.stamp(15, 15, 80, 0, 0, -1);
    f.stamp(15, 15, 70, 0, 0, -10);  // 10 below the last cut
    f.ks.required.pending = 1;
    // The cuts are 100 - 75 = 25, 100 - 80 = 20 and 80 - 70 = 10. The second spot ends 30 below
    // the top, but in two cuts, so the 25 of the first spot counts and the line shows 26.
    EXPECT_EQ(sim_required_values_line(f.ks.required, f.tools.settings, RequiredTool{f.tools.tool, 1, 0, "E10"}, 0, 0),
              "T01:E10:Height=  26.000");
}

}  // namespace
