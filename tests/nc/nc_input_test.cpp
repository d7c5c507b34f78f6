// NC line input: line counts, held and long lines, NUL bytes, block skip, substitutions, the
// character check, subprogram files and programs held in memory.
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/nc/nc_test_util.h"
#include "tests/test_util.h"


// Whatever ends a line in the file (CR LF, LF or the end of the file), it is handed out with a
// single line feed. An empty line counts like the others.
TEST(LineInput, LinesAreCountedAndEndInOneLineFeed)
{
    Reader r;
    r.open("G00 X1.\r\nG01 Y2.\n\nX3.");
    EXPECT_EQ(r.all_lines(), (std::vector<std::string>{"G00 X1.\n", "G01 Y2.\n", "\n", "X3.\n"}));
    EXPECT_EQ(r.nc.nc_line_count, 4);
    EXPECT_EQ(r.m().line, 4);
    EXPECT_EQ(r.nc.nc_end_state, 2);
    // The end is absolute again; a second read stays at the end.
    r.s().incremental = 1;
    // Reading again at the end must give 0 and leave the count at 4, so a caller may ask more than
    // once.
    EXPECT_EQ(nc_read_next_line(r.nc), 0);
    EXPECT_EQ(r.s().incremental, 0);
    EXPECT_EQ(r.nc.nc_line_count, 4);
}

// The end state is 1 while points are still waiting to be handed out, and 2 once nothing is left.
// The read itself returns 0 in both cases.
TEST(LineInput, EndStateWaitsForPendingWork)
{
    Reader r;
    r.open("X1.\n");
    r.s().pendingPoints = 3;
    ASSERT_EQ(nc_read_next_line(r.nc), 1);
    EXPECT_EQ(nc_read_next_line(r.nc), 0);
    EXPECT_EQ(r.nc.nc_end_state, 1);
}

// Two counters run side by side: nc_line_count follows the file, and the line of the move stands
// still while a compensation phase is active.
TEST(LineInput, BlockLineCountsOnlyWithoutCompensation)
{
    Reader r;
    r.open("X1.\nX2.\nX3.\n");
    nc_read_next_line(r.nc);
    r.s().compPhase = 1;
    nc_read_next_line(r.nc);
    r.s().compPhase = 0;
    nc_read_next_line(r.nc);
    EXPECT_EQ(r.nc.nc_line_count, 3);
    // Counted up on the first and the third read only. It is not copied from the file count, which
    // would give 3.
    EXPECT_EQ(r.m().line, 2);
}

// The hold flag makes the next read give back the line in the buffer without reading or counting.
// It works once: the read clears it, and the one after goes on to X2.
TEST(LineInput, HeldLineIsHandedOutAgain)
{
    Reader r;
    r.open("X1.\nX2.\n");
    nc_read_next_line(r.nc);
    r.nc.nc_held_line = 1;
    EXPECT_EQ(nc_read_next_line(r.nc), 1);
    EXPECT_EQ(r.nc.nc_line, "X1.\n");
    EXPECT_EQ(r.nc.nc_held_line, 0);
    EXPECT_EQ(r.nc.nc_line_count, 1);
    nc_read_next_line(r.nc);
    EXPECT_EQ(r.nc.nc_line, "X2.\n");
}

// The line has 713 characters, with its words far apart. If the reader cut it into pieces, later
// words would land in another block and the line count would run ahead.
TEST(LineInput, LongLinesAreOneBlockCountedOnce)
{
    Reader r;
    const std::string longLine = "G01 X1." + std::string(400, ' ') + "Y2." + std::string(300, ' ') + "Z3.";
    r.open(longLine + "\nX4.\n");
    ASSERT_EQ(nc_read_next_line(r.nc), 1);
    EXPECT_EQ(r.nc.nc_line, longLine + "\n");
    EXPECT_EQ(r.nc.nc_line_count, 1);
    // Interpreting the block shows that the words behind the long gaps are still there: X1, Y2 and
    // Z3 all reach the end point.
    r.block(r.nc.nc_line);
    expect_vec(r.m().end, {1, 2, 3});
    ASSERT_EQ(nc_read_next_line(r.nc), 1);
    EXPECT_EQ(r.nc.nc_line, "X4.\n");
    EXPECT_EQ(r.nc.nc_line_count, 2);
}

TEST(LineInput, LineBeyondTheLimitIsAnAlarm)
{
    Reader r;
    r.open("X1.\n" + std::string(kNcMaxLineLength + 1, '1') + "\nX2.\n");
    ASSERT_EQ(nc_read_next_line(r.nc), 1);
    EXPECT_EQ(nc_read_next_line(r.nc), 0);
    EXPECT_EQ(r.nc.nc_alarm, 8);
    EXPECT_EQ(r.nc.nc_line_count, 2);
    EXPECT_EQ(r.nc.nc_end_state, 0);
    // A line of exactly the limit is taken.
    Reader ok;
    // The CR LF does not count towards the limit.
    ok.open(std::string(kNcMaxLineLength, '1') + "\r\n");
    ASSERT_EQ(nc_read_next_line(ok.nc), 1);
    // The limit plus the one line feed that the reader puts at the end.
    EXPECT_EQ(ok.nc.nc_line.size(), kNcMaxLineLength + 1);
    EXPECT_EQ(ok.nc.nc_alarm, 0);
}

// The rest of the line behind the NUL is dropped up to its line feed, and the next line is read as
// usual.
TEST(LineInput, NulByteEndsTheText)
{
    Reader r;
    // The length is passed explicitly, because a string built from the bare literal would itself
    // end at the NUL. The 16 bytes are 7 + 1 + 3 + 1 for the first line and 4 for the second.
    r.open(std::string("G01 X1.\0Y2.\nX3.\n", 16));
    ASSERT_EQ(nc_read_next_line(r.nc), 1);
    EXPECT_EQ(r.nc.nc_line, "G01 X1.\n");
    ASSERT_EQ(nc_read_next_line(r.nc), 1);
    EXPECT_EQ(r.nc.nc_line, "X3.\n");
    EXPECT_EQ(r.nc.nc_line_count, 2);
}

// Any byte sequence must bring the reader to a stop: either at the end of the program or with one
// of the two character check alarms, 4 or 5.
TEST(LineInput, RandomBytesEndInTheEndOrAnAlarm)
{
    // A fixed seed gives the same files on every run, so a failure can be repeated.
    std::mt19937 random(4711);
    for (int file = 0; file < 20; ++file) {
        std::string bytes;
        const int length = int(random() % 5000);
        for (int i = 0; i < length; ++i) bytes.push_back(char(random() % 256));
        Reader r;
        // Odd files run with a list of permitted characters and even ones without, so both ways
        // through the reader meet random bytes.
        r.ctl.checkChars = file % 2 ? std::optional<std::string>("GXYZIJKFMST .-") : std::nullopt;
        // A replacement longer than the text it replaces makes lines grow while they are read.
        r.replace("G", "GG");
        r.open(bytes);
        int lines = 0;
        while (nc_read_next_line(r.nc)) {
            r.block(r.nc.nc_line);
            // A file of at most 4999 bytes cannot hold 10000 lines, so reaching this number means
            // that the reader no longer moves forward.
            ASSERT_LT(++lines, 10000);
        }
        EXPECT_TRUE(r.nc.nc_end_state == 2 || r.nc.nc_alarm == 4 || r.nc.nc_alarm == 5) << file;
    }
}

// The digit behind the slash names the switch that skips the line. Without a digit, or with 1,
// either switch 0 or switch 1 does it. Blanks and tabs may come before the slash, but a slash
// later in the line skips nothing.
TEST(LineInput, OptionalBlockSkip)
{
    struct Row {
        const char* line;
        // Here -1 leaves all the level switches off; "/2" is then not skipped, just as with only
        // switch 1 on.
        int switchOn;  // -1 none
        int skipped;
    };
    const Row rows[] = {
        {"/2N10G01X5.", 2, 1}, {"/2N10G01X5.", 1, 0}, {"/2N10G01X5.", -1, 0}, {"/N10", 0, 1},
        {"/N10", 1, 1},        {"/1N10", 1, 1},       {"/1N10", 0, 1},        {"/1N10", 2, 0},
        {"  \t/3X1.", 3, 1},   {"X1. /3", 3, 0},      {"/9", 9, 1},           {"/", 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.line << " switch " << row.switchOn);
        ControllerDef ctl;
        if (row.switchOn >= 0) ctl.blockSkipLevel[size_t(row.switchOn)] = 1;
        EXPECT_EQ(nc_block_skipped(ctl, row.line), row.skipped);
    }
    // A skipped line is counted, and the next one comes instead.
    Reader r;
    r.ctl.blockSkipLevel[2] = 1;
    // The reader needs this main switch besides the level switches. The table above calls
    // nc_block_skipped() directly and does not set it.
    r.ctl.blockSkip = 1;
    r.open("X1.\n/2X2.\n /2X3.\n/3X4.\n");
    // The line with level 3 is kept, and its slash is handed out with it.
    EXPECT_EQ(r.all_lines(), (std::vector<std::string>{"X1.\n", "/3X4.\n"}));
    EXPECT_EQ(r.nc.nc_line_count, 4);
}

// Replaced text is not scanned again, so G to GG cannot run for ever. After "ABAB" becomes "XAB"
// the scan skips the A behind the X, finds no further match and leaves the second AB alone.
TEST(LineInput, Substitutions)
{
    struct Row {
        std::vector<std::pair<const char*, const char*>> table;
        const char* line;
        const char* want;
    };
    const Row rows[] = {
        {{{"AB", "X"}}, "ABAB\n", "XAB\n"},       // the scan resumes one past the match
        {{{"AB", "X"}}, "ABCAB\n", "XCX\n"},
        {{{"ab", "Q"}}, "xAbx\n", "xQx\n"},       // any case
        {{{"G", "GG"}}, "G1G2\n", "GG1GG2\n"},    // each once
        {{{"TOOL", "T"}, {"TO", "Z"}}, "TOOL1 TO2\n", "T1 Z2\n"},  // the first entry wins
        {{{"X", ""}}, "X1X2X3\n", "123\n"},
        {{{"#1", "10.5"}}, "X#1Y#1\n", "X10.5Y10.5\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        ControllerDef ctl;
        for (const auto& [from, to] : row.table) {
            ctl.replaceFrom.push_back(from);
            ctl.replaceTo.push_back(to);
        }
        // The count is held apart from the two lists and has to be set along with them.
        ctl.replaceCount = int32_t(row.table.size());
        std::string line = row.line;
        nc_apply_substitutions(ctl, line);
        EXPECT_EQ(line, row.want);
    }
    // At most 30 matches per line.
    ControllerDef ctl;
    ctl.replaceFrom = {"A"};
    ctl.replaceTo = {"B"};
    ctl.replaceCount = 1;
    // Each match moves the scan on by two characters, so 70 letters offer 35 matches, five more
    // than the limit. The first 30 use up 60 letters and the last 10 stay as they are.
    std::string line(70, 'A');
    line.push_back('\n');
    nc_apply_substitutions(ctl, line);
    std::string want;
    for (int i = 0; i < 30; ++i) want += "BA";  // every other one: the scan resumes past the match
    EXPECT_EQ(line, want + std::string(10, 'A') + "\n");
}

// Alarm 4 reports a character outside the list, and alarm 5 a second decimal point in one number.
// Columns count from 1: in "G01X1.2.3" the second point is at 8.
TEST(LineInput, CharacterCheck)
{
    struct Row {
        // Digits and line ends pass without being listed, and so does the text inside parentheses.
        // Capital and small letters differ: with X listed, x is still a fault.
        const char* allowed;
        const char* line;
        int32_t result, alarm, column;
        char found;
    };
    const Row rows[] = {
        {"GX.", "G01X1.2.3\n", 1, 5, 8, '.'},
        {"GXY.", "G01X1.Y2.\n", 0, 0, 0, 0},
        {"GX.()", "G01X1.(abc)\n", 0, 0, 0, 0},
        {"GX.(", "G01X1.(abc)\n", 1, 4, 11, ')'},  // the closing parenthesis is checked
        {"GX.", "G01x1.\n", 1, 4, 4, 'x'},
        {"GX.", "\r\n", 0, 0, 0, 0},
        {"", "G01 X1.2.\n", 1, 5, 9, '.'},  // no list: only the points are checked
        {"", "#1=1.5 X1.5\n", 0, 0, 0, 0},
        {"GX.", "G01X1.(2.3.)\n", 1, 4, 7, '('},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Interpreter t;
        t.ctl.checkChars = std::string(row.allowed);
        // Rows without a fault expect the column still at 0 after the check.
        int32_t column = 0;
        EXPECT_EQ(nc_check_line_chars(t.nc, row.line, column), row.result);
        EXPECT_EQ(t.nc.nc_alarm, row.alarm);
        EXPECT_EQ(column, row.column);
        // The character found is compared only after a fault, since the other rows make no
        // statement about it.
        if (row.result) {
            EXPECT_EQ(t.nc.nc_alarm_char, row.found);
        }
    }
    // A faulty line is not delivered.
    Reader r;
    r.ctl.checkChars = std::string("GX.\n ");
    r.open("G01 X1.\nG01 X1.2.3\n");
    ASSERT_EQ(nc_read_next_line(r.nc), 1);
    EXPECT_EQ(nc_read_next_line(r.nc), 0);
    EXPECT_EQ(r.nc.nc_alarm, 5);
    // One more than in the table above, because the blank behind G01 moves the second point from 8
    // to 9.
    EXPECT_EQ(r.nc.nc_alarm_column, 9);
}

// The end of a subprogram file gives one read with the result 0. By then the depth is back at 0
// and the file is closed, but the end state stays 0, so the caller can tell this from the end of
// the program and read on in the parent.
TEST(LineInput, SubprogramFileEndsOnceThenTheParentGoesOn)
{
    Reader r;
    r.open("X1.\nX2.\n");
    // The last line has no line feed, yet it must still be handed out before the file counts as
    // ended.
    write_file(r.dir.file("SUB"), "Y1.\nY2.");
    nc_read_next_line(r.nc);
    // Takes the place of a subprogram call: the file goes into level 1 first, and then the depth
    // makes the reader use it.
    r.nc.sub.level[1].file.reset(std::fopen(r.dir.file("SUB").c_str(), "rb"));
    r.nc.nc_sub_depth = 1;
    ASSERT_EQ(nc_read_next_line(r.nc), 1);
    EXPECT_EQ(r.nc.nc_line, "Y1.\n");
    ASSERT_EQ(nc_read_next_line(r.nc), 1);
    EXPECT_EQ(r.nc.nc_line, "Y2.\n");
    EXPECT_EQ(r.nc.sub.level[1].line, 2);
    EXPECT_EQ(nc_read_next_line(r.nc), 0);
    EXPECT_EQ(r.nc.nc_sub_depth, 0);
    EXPECT_EQ(r.nc.nc_end_state, 0);
    EXPECT_FALSE(r.nc.sub.level[1].file);
    ASSERT_EQ(nc_read_next_line(r.nc), 1);
    EXPECT_EQ(r.nc.nc_line, "X2.\n");
    // Lines of the subprogram do not count here: X1 and X2 make 2. The line of the move counts
    // every line handed out, X1, Y1, Y2 and X2, which makes 4.
    EXPECT_EQ(r.nc.nc_line_count, 2);
    EXPECT_EQ(r.m().line, 4);
}

// The text is held whole, and each O number after the first end code starts a section. A section
// ends with its M99, or else where the next one starts or the text stops.
TEST(LineInput, ProgramInMemoryIsIndexedBySections)
{
    Reader r;
    r.ctl.runFromMemory = 1;
    // Covers CR LF, leading zeros in O0013, M99 behind a sequence number with and without a blank,
    // and M3, which must not be taken for an end code.
    const std::string program =
        "O100 (MAIN)\n"    // before the first end code: part of the main program
        "G01 X1.\n"
        "M30\n"
        "O12\r\n"
        "N5 G01 Y1.\n"
        "N6 M99\n"
        "O0013\n"
        "M3\n"
        "M99\n"
        "O14\n"           // no M99: ends where the next section starts
        "X14.\n"
        "O15\n"
        "X15.\n"
        "N7M99\n"
        "O16\n"           // the last one, no M99: ends at the end of the text
        "X16.";
    r.open(program);
    ASSERT_EQ(nc_load_program(r.nc), 1);
    const ProgramIndex& index = r.nc.program.index;
    // Sections 12 to 16; O100 is not among them because it stands before the M30.
    ASSERT_EQ(index.count, 5);
    EXPECT_EQ(nc_find_program_number(index, 100), -1);
    EXPECT_EQ(nc_find_program_number(index, 12), 0);
    EXPECT_EQ(nc_find_program_number(index, 13), 1);
    EXPECT_EQ(nc_find_program_number(index, 14), 2);
    EXPECT_EQ(nc_find_program_number(index, 15), 3);
    EXPECT_EQ(nc_find_program_number(index, 16), 4);
    EXPECT_EQ(index.startLine[0], 3);
    EXPECT_EQ(index.startLine[1], 6);
    // The lengths of the three lines up to and including M30, line feeds counted. This is the end
    // of the main program's text.
    EXPECT_EQ(r.nc.program.nc_main_length, 12 + 8 + 4);
    EXPECT_EQ(r.nc.sub.directory, r.dir.dir());

    struct Row {
        int32_t number;
        std::vector<std::string> lines;
        int32_t lastLine;
    };
    const Row rows[] = {
        {12, {"O12\n", "N5 G01 Y1.\n", "N6 M99\n"}, 6},
        {13, {"O0013\n", "M3\n", "M99\n"}, 9},
        {14, {"O14\n", "X14.\n"}, 11},
        {16, {"O16\n", "X16.\n"}, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        r.call_section(row.number);
        std::vector<std::string> got;
        while (nc_read_next_line(r.nc)) got.push_back(r.nc.nc_line);
        EXPECT_EQ(got, row.lines);
        // The line number continues from the start line of the section, so it matches the line in
        // the file.
        EXPECT_EQ(r.nc.nc_sub_line, row.lastLine);
        // The read that returned 0 has also left the section, so the next row can call another one
        // at the same depth.
        EXPECT_EQ(r.nc.nc_sub_depth, 0);
    }
}

// The replacement must happen either on loading or on reading, not both: a second pass would turn
// GG2 into GGGG2. The main program and a section are both checked.
TEST(LineInput, ProgramInMemoryIsSubstitutedOnce)
{
    Reader r;
    r.replace("G", "GG");
    r.open("G1\nM30\nO1\nG2\nM99\n");
    ASSERT_EQ(nc_load_program(r.nc), 1);
    r.call_section(1);
    ASSERT_EQ(nc_read_next_line(r.nc), 1);
    ASSERT_EQ(nc_read_next_line(r.nc), 1);
    EXPECT_EQ(r.nc.nc_line, "GG2\n");
    // Leaves the section early by hand, since M99 has not been read yet. Both the depth and the
    // level have to be put back before the main program can be read.
    r.nc.nc_sub_depth = 0;
    r.nc.sub.level[1] = SubprogramLevel{};
    ASSERT_EQ(nc_read_next_line(r.nc), 1);
    EXPECT_EQ(r.nc.nc_line, "GG1\n");
}

// The loaded program is kept as long as the time stamp and the size of the file are the same. A
// change in either one alone is enough to load it again.
TEST(LineInput, ProgramInMemoryReloadsWhenTimeOrSizeChange)
{
    namespace fs = std::filesystem;
    Reader r;
    r.open("M30\nO1\nX1.\nM99\n");
    const std::string path = r.dir.file("main.nc");
    ASSERT_EQ(nc_load_program(r.nc), 1);
    ASSERT_EQ(r.nc.program.index.number[0], 1);
    // Kept so that it can be put back after each write, which would otherwise change the time and
    // hide what the size does.
    const fs::file_time_type stamp = fs::last_write_time(path);

    // Same time and size: kept as loaded.
    write_file(path, "M30\nO2\nX1.\nM99\n");
    fs::last_write_time(path, stamp);
    ASSERT_EQ(nc_load_program(r.nc), 1);
    // The file now says O2, but the index still shows 1: the text was not read again.
    EXPECT_EQ(r.nc.program.index.number[0], 1);

    // Same time, another size: reloaded.
    write_file(path, "M30\nO33\nX1.\nM99\n");
    fs::last_write_time(path, stamp);
    ASSERT_EQ(nc_load_program(r.nc), 1);
    EXPECT_EQ(r.nc.program.index.number[0], 33);

    // Same size, another time: reloaded.
    write_file(path, "M30\nO44\nX1.\nM99\n");
    // O44 is as long as O33, so only the time differs. Five seconds is more than a coarse file
    // time would round away.
    fs::last_write_time(path, stamp + std::chrono::seconds(5));
    ASSERT_EQ(nc_load_program(r.nc), 1);
    EXPECT_EQ(r.nc.program.index.number[0], 44);

    // A file that is gone leaves nothing held.
    fs::remove(path);
    EXPECT_EQ(nc_load_program(r.nc), 0);
    EXPECT_EQ(r.nc.program.index.count, 0);
    EXPECT_TRUE(r.nc.program.nc_program_text.empty());
}

// Sections beyond the limit are left out without making the load fail. The numbers start at 1, so
// section 1000 has index 999 and 1001 is not found.
TEST(LineInput, TooManySectionsAreNotIndexed)
{
    Reader r;
    std::string program = "M30\n";
    for (int i = 1; i <= 1005; ++i) program += "O" + std::to_string(i) + "\nM99\n";
    r.open(program);
    ASSERT_EQ(nc_load_program(r.nc), 1);
    EXPECT_EQ(r.nc.program.index.count, kNcMaxSections);
    EXPECT_EQ(nc_find_program_number(r.nc.program.index, 1000), 999);
    EXPECT_EQ(nc_find_program_number(r.nc.program.index, 1001), -1);
}

// Records every call to the editor and to the progress bar in one list, so their order is checked
// too: for one line the editor is told first and the progress comes after.
TEST(LineInput, EditorAndProgress)
{
    Reader r;
    std::vector<std::string> calls;
    r.nc_host.hooks.editor_connected = [] { return true; };
    r.nc_host.hooks.editor_follows_lines = [] { return true; };
    r.nc_host.hooks.follow_line = [&](int32_t line) { calls.push_back("follow " + std::to_string(line)); };
    r.nc_host.hooks.jump_to_line = [&](int32_t line, int32_t p) {
        calls.push_back("jump " + std::to_string(line) + " " + std::to_string(p));
    };
    r.nc.progress_bar = 1;
    r.nc_host.hooks.progress_add = [&](int32_t n) { calls.push_back("progress " + std::to_string(n)); };
    // Both lines have five bytes in the file, "X1." with CR LF and "X22." with LF, so each adds 5:
    // the progress counts bytes as stored, not characters handed out.
    r.open("X1.\r\nX22.\nM30\nO5\nY1.\nM99\n");
    ASSERT_EQ(nc_load_program(r.nc), 1);
    nc_read_next_line(r.nc);  // no run in progress: no editor
    // From here on a run is in progress, and the editor is told about the lines.
    r.nc.run_kind = 1;
    nc_read_next_line(r.nc);
    r.call_section(5);
    nc_read_next_line(r.nc);
    nc_read_next_line(r.nc);
    EXPECT_EQ(calls, (std::vector<std::string>{"progress 5", "follow 2", "progress 5", "jump 4 0", "follow 5"}));
}

// With a reader plug-in the moves come as records instead of text lines. A record with the result
// 0 ends the program just as the end of a file does: end state 2 and absolute again.
TEST(LineInput, ReaderPluginRecords)
{
    Interpreter t;
    t.nc.read_plugin_slot = 0;
    nc_reset_state(t.nc);
    std::vector<PluginMove> records(3);
    // A record without a line number makes the count go up by one. A record with a number, here
    // 40, sets the count to it.
    records[0].line = 0;
    records[0].result = 1;
    records[1].line = 40;
    records[1].result = 1;
    records[2].result = 0;
    size_t next = 0;
    int progress = 0;
    t.nc_host.hooks.plugin_read_path = [&](PluginMove& m) {
        m = records[next++];
        return m.result;
    };
    t.nc.read_plugin_total = 1;
    t.nc_host.hooks.progress_add = [&](int32_t n) { progress += n; };
    ASSERT_EQ(nc_read_next_line(t.nc), 1);
    EXPECT_EQ(t.nc.nc_line_count, 1);
    EXPECT_EQ(t.m().line, 1);
    ASSERT_EQ(nc_read_next_line(t.nc), 1);
    EXPECT_EQ(t.nc.nc_line_count, 40);
    EXPECT_EQ(t.m().line, 40);
    EXPECT_EQ(t.nc.nc_plugin_line, 40);
    t.s().incremental = 1;
    EXPECT_EQ(nc_read_next_line(t.nc), 0);
    EXPECT_EQ(t.nc.nc_end_state, 2);
    EXPECT_EQ(t.s().incremental, 0);
    // One step per record asked for, the ending record included.
    EXPECT_EQ(progress, 3);
    // Without a plug-in to ask, the program has ended.
    Interpreter none;
    none.nc.read_plugin_slot = 0;
    EXPECT_EQ(nc_read_next_line(none.nc), 0);
    EXPECT_EQ(none.nc.nc_end_state, 2);
}

// Lines are queued while compensation looks ahead and are replayed from the queue later. During
// the replay a read returns 1 but leaves the file alone until the index stands at the last queued
// line.
TEST(LineInput, LineQueueForTheReadAhead)
{
    Reader r;
    r.ctl.preRead = 3;
    r.open("L1\nL2\nL3\nL4\n");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(nc_read_next_line(r.nc), 1);
        ASSERT_EQ(nc_lineq_push(r.nc), 1);
    }
    LineQueue& q = r.nc.line_queue;
    EXPECT_EQ(q.count, 3);
    EXPECT_EQ(q.text[2], "L3\n");
    EXPECT_EQ(q.line[2], 3);
    // Replay: the reader hands out no new line while the index is before the last one.
    r.s().compPhase = 3;
    q.replaying = 1;
    q.index = 1;
    EXPECT_EQ(nc_read_next_line(r.nc), 1);
    EXPECT_EQ(r.nc.nc_line_count, 3);
    q.index = 2;  // at the last line: the queue moves on and a new line is read
    EXPECT_EQ(nc_read_next_line(r.nc), 1);
    EXPECT_EQ(r.nc.nc_line, "L4\n");
    // Only the last queued line, L3, is kept; the line just read is in the buffer and has not been
    // pushed yet.
    EXPECT_EQ(q.count, 1);
    EXPECT_EQ(q.text[0], "L3\n");
    EXPECT_EQ(q.replaying, 0);
    r.s().compPhase = 4;
    EXPECT_EQ(nc_read_next_line(r.nc), 1);
    // In this phase too the read reports success without taking a line, so the count stays at 4.
    EXPECT_EQ(r.nc.nc_line_count, 4);
    // The queue grows: the PRE READ count sets no limit and nothing pushed is dropped.
    for (int i = 1; i < 40; ++i) EXPECT_EQ(nc_lineq_push(r.nc), 1);
    EXPECT_EQ(q.count, 40);
    EXPECT_EQ(q.text[0], "L3\n");
    EXPECT_EQ(q.text[39], "L4\n");
    EXPECT_EQ(q.line[39], 4);
    // With one line queued, advancing ends the replay.
    q.count = 1;
    q.replaying = 1;
    nc_queue_advance(r.nc);
    EXPECT_EQ(q.replaying, 0);
    EXPECT_EQ(q.index, 0);
}

// Lines queued while compensation waits come back one per replay step, in order, however many
// there are; past the last one the reader reads on.
TEST(LineInput, TheReplayHandsBackEveryQueuedLine)
{
    // Two lines stand at the last one from the start, 10 is just the read-ahead count, 11 is one
    // more, and 60 goes far beyond it.
    for (const int32_t lines : {2, 10, 11, 60}) {
        Reader r;
        r.ctl.preRead = 10;
        std::string text;
        // One line more than is queued, so that the reader has something to go on with after the
        // replay.
        for (int32_t i = 1; i <= lines + 1; ++i) text += "N" + std::to_string(i) + "\n";
        r.open(text);
        for (int32_t i = 0; i < lines; ++i) {
            ASSERT_EQ(nc_read_next_line(r.nc), 1);
            nc_lineq_push(r.nc);
        }
        LineQueue& q = r.nc.line_queue;
        ASSERT_EQ(q.count, lines);
        r.s().compPhase = 3;
        q.replaying = 1;
        // The replay begins at the second queued line, which is why lines - 1 of them are expected
        // back, from N2 on.
        q.index = 1;
        std::vector<std::string> replayed;
        // Stops before the last line, because a read there would already move the queue on and
        // take a new line from the file.
        while (q.replaying && q.index < q.count - 1) {
            ASSERT_EQ(nc_read_next_line(r.nc), 1);
            EXPECT_EQ(r.nc.nc_line_count, lines) << "the replay reads nothing";
            replayed.push_back(q.text[size_t(q.index)]);
            // During the replay the read does not move the index; each step needs its own advance.
            nc_queue_advance(r.nc);
        }
        replayed.push_back(q.text[size_t(q.index)]);
        ASSERT_EQ(replayed.size(), size_t(lines - 1)) << lines;
        for (int32_t i = 0; i < lines - 1; ++i) EXPECT_EQ(replayed[size_t(i)], "N" + std::to_string(i + 2) + "\n") << lines;
        // At the last line the replay ends, that line stays first, and the next line is read.
        ASSERT_EQ(nc_read_next_line(r.nc), 1);
        EXPECT_EQ(r.nc.nc_line, "N" + std::to_string(lines + 1) + "\n");
        EXPECT_EQ(q.replaying, 0);
        EXPECT_EQ(q.count, 1);
        EXPECT_EQ(q.text[0], "N" + std::to_string(lines) + "\n");
    }
}

// A paused run holds the line it read. A read the replay answered held none: when the run
// resumes, the replay is asked again, and it may have reached its last line meanwhile.
TEST(LineInput, AHeldLineAfterAReplayStepIsAskedAgain)
{
    struct Case {
        const char* name;
        int32_t phase, replaying, index;
        bool movedOn;        // the replay moved on between the pause and the resume
        const char* want;    // the line in the buffer after the resumed read
        int32_t lineCount;   // lines read from the file by then
    };
    const Case cases[] = {
        {"a line read is held", 0, 0, 0, false, "N4\n", 4},
        {"a replay step, the replay still on", 3, 1, 0, false, "N3\n", 3},
        {"a replay step, the replay at its last line", 3, 1, 1, true, "N4\n", 4},
    };
    for (const Case& c : cases) {
        Reader r;
        r.ctl.preRead = 10;
        r.open("N1\nN2\nN3\nN4\nN5\n");
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(nc_read_next_line(r.nc), 1);
            nc_lineq_push(r.nc);
        }
        LineQueue& q = r.nc.line_queue;
        r.s().compPhase = c.phase;
        q.replaying = c.replaying;
        q.index = c.index;
        ASSERT_EQ(nc_read_next_line(r.nc), 1) << c.name;
        // Set by hand in all the cases, also after a read that the replay answered.
        r.nc.nc_held_line = 1;  // the run pauses on it
        // Moves the index from 1 to 2, the last of three queued lines. The resumed read then takes
        // N4 from the file; giving back the held buffer would repeat N3.
        if (c.movedOn) nc_queue_advance(r.nc);
        ASSERT_EQ(nc_read_next_line(r.nc), 1) << c.name;
        EXPECT_EQ(r.nc.nc_held_line, 0) << c.name;
        EXPECT_EQ(r.nc.nc_line, c.want) << c.name;
        EXPECT_EQ(r.nc.nc_line_count, c.lineCount) << c.name;
    }
}

// The folder runs up to and including the last separator, and both kinds may be mixed in one path.
// Without a separator the result is empty.
TEST(NcPathDriveDir, FolderOfAPath)
{
    struct Case {
        const char* path;
        const char* want;
    };
    const Case cases[] = {
        {"/home/u/nc/part.nc", "/home/u/nc/"},
        {"C:\\NC\\part.nc", "C:\\NC\\"},
        {"C:\\NC/sub\\part.nc", "C:\\NC/sub\\"},
        {"part.nc", ""},
        {"", ""},
        // The second byte of the CP932 character 0x95 0x5C is no separator.
        {"dir/\x95\x5C.nc", "dir/"},
    };
    // In the CP932 row the byte 0x5C has the value of a backslash. A plain byte search would cut
    // the name in the middle of the character, so the lead byte 0x95 has to be recognised first.
    for (const Case& c : cases) EXPECT_EQ(nc_path_drive_dir(c.path), c.want) << c.path;
}
