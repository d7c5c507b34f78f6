// The tool table reader: kinds and attributes, holders, the magazine's bounds, malformed lines,
// the initial tool, missing files, reloads and the base point.
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <sys/stat.h>

#include "core/lang.h"
#include "tests/core/tool_fixture.h"

using namespace std::string_literals;

namespace {

// Feeds short tool table texts to the reader and checks the slots, lengths, limits, holders and
// selected tool that come out. The keyword tests list their cases as a text with a check, and a
// shared runner gives each case a new fixture, so no case sees another's table. Tests that read
// twice with one fixture do so on purpose, to find values left over from the first file. Expected
// sizes are worked out from the geometry in the test itself, and the last test calls the taper
// calculation directly, without a table.
constexpr double kPi = std::numbers::pi;

struct ReadCase {
    const char* what;
    std::string text;
    std::function<void(const ToolFixture&)> check;
};

// A new fixture for each case keeps slots and host counters apart. The file status is tested
// before the case's own check, so a file that was not opened shows up as such and not just as
// wrong slot values; the trace adds the case's title to a failure.
void run_cases(const std::vector<ReadCase>& cases)
{
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        ToolFixture f;
        f.read(c.text);
        EXPECT_EQ(f.files.def_file_status[kDefFileToolTable], 1);
        c.check(f);
    }
}

} // namespace

TEST(ToolTable, KindKeywords)
{
    run_cases({
        {"BALL", "MAGAZINE 1\nBALL 10, 30 \"R5\"\n",
         [](const ToolFixture& f) {
             const ToolSlot& s = f.slot(1);
             EXPECT_EQ(s.used, 1);
             EXPECT_EQ(s.kind, kToolBall);
             // The corner radius is not in the text: it is half the diameter, 10 / 2 = 5.
             EXPECT_EQ(s.cornerRadius, 5);
             EXPECT_EQ(s.cornerHeight, 5);
             EXPECT_EQ(s.fluteLength, 30);
             EXPECT_EQ(s.name, "R5");
         }},
        {"CUTTER ball", "MAGAZINE 1\nCUTTER 10, 5, 0, 5, 0, 0\n", [](const ToolFixture& f) { EXPECT_EQ(f.slot(1).kind, kToolBall); }},
        {"CUTTER flat", "MAGAZINE 1\nCUTTER 10, 0, 0, 0, 0, 0\n", [](const ToolFixture& f) { EXPECT_EQ(f.slot(1).kind, kToolFlat); }},
        {"CUTTER bull", "MAGAZINE 1\nCUTTER 10, 2, 3, 2, 0, 0\n", [](const ToolFixture& f) { EXPECT_EQ(f.slot(1).kind, kToolBull); }},
        {"CUTTER taper ball", "MAGAZINE 1\nCUTTER 1.8979292, 1, 0, 1, 0, 3\n",
         [](const ToolFixture& f) { EXPECT_EQ(f.slot(1).kind, kToolTaperBall); }},
        {"CUTTER taper without a ball tip", "MAGAZINE 1\nCUTTER 6, 1, 0, 1, 0, 5; 12, 25\n",
         [](const ToolFixture& f) {
             // The corner radius 1 is too small for a ball tip on this diameter, so the kind falls
             // to kToolDrill. The given end diameter 12 is not kept either: from radius 3, a flute
             // of 25 at 5 degrees widens to about 5.19, so the end becomes about 10.37.
             const ToolSlot& s = f.slot(1);
             EXPECT_EQ(s.kind, kToolDrill);
             EXPECT_EQ(s.fluteLength, 25);
             // The taper end is bounded by the diameter at the end of the flute.
             EXPECT_NEAR(s.taperEndDiameter, 2 * (3 + 25 * std::tan(5 * kPi / 180)), 1e-5);
         }},
        {"CUTTER point with tip", "MAGAZINE 1\nCUTTER 10, 0, 0, 0, 45; 1, 0, 20\n",
         [](const ToolFixture& f) {
             const ToolSlot& s = f.slot(1);
             EXPECT_EQ(s.kind, kToolDrill);
             EXPECT_EQ(s.bottomAngle, 45);
             EXPECT_EQ(s.tipDiameter, 1);
             EXPECT_EQ(s.fluteLength, 20);
         }},
        {"CUTTER tip ignored without a point", "MAGAZINE 1\nCUTTER 10, 0, 0, 0, 0; 1, 0, 20\n",
         [](const ToolFixture& f) { EXPECT_EQ(f.slot(1).tipDiameter, 0); }},
        {"BULL", "MAGAZINE 1\nBULL 10, 2, 20\n",
         [](const ToolFixture& f) {
             // The flat is what the corner leaves of the radius: 10 / 2 - 2 = 3.
             EXPECT_EQ(f.slot(1).kind, kToolBull);
             EXPECT_EQ(f.slot(1).flatRadius, 3);
             EXPECT_EQ(f.slot(1).cornerHeight, 2);
         }},
        {"BULL with R 0", "MAGAZINE 1\nBULL 10, 0, 20\n", [](const ToolFixture& f) { EXPECT_EQ(f.slot(1).kind, kToolFlat); }},
        {"BULL concave", "MAGAZINE 1\nBULL 10, -2, 20\n",
         [](const ToolFixture& f) {
             // A negative corner radius selects the drill kind; its size without the sign, 2,
             // becomes the corner height, and no flat is left.
             EXPECT_EQ(f.slot(1).kind, kToolDrill);
             EXPECT_EQ(f.slot(1).cornerHeight, 2);
             EXPECT_EQ(f.slot(1).flatRadius, 0);
         }},
        {"FLAT named KEGAKI", "MAGAZINE 1\nFLAT 0.5, 1 \"kegaki-A\"\nLENGTH 50\n",
         [](const ToolFixture& f) {
             // The quoted name alone turns a FLAT into a scriber, and lower case matches too. A
             // scriber gets no length type, although the LENGTH value itself is stored.
             EXPECT_EQ(f.slot(1).kind, kToolScriber);
             EXPECT_EQ(f.table.tool_length_defs[1].type, kLengthNone);
             EXPECT_EQ(f.table.tool_length_defs[1].value[0], 50);  // read, but no length
         }},
        {"KEGAKI", "MAGAZINE 1\nKEGAKI 0.5, 1\n", [](const ToolFixture& f) { EXPECT_EQ(f.slot(1).kind, kToolScriber); }},
        {"T-THROW bull", "MAGAZINE 1\nT-THROW 20, 5, 3\n",
         [](const ToolFixture& f) {
             // The second value is the flute length and the third the corner radius, so the flat
             // radius is 20 / 2 - 3 = 7.
             const ToolSlot& s = f.slot(1);
             EXPECT_EQ(s.kind, kToolBull);
             EXPECT_EQ(s.fluteLength, 5);
             EXPECT_EQ(s.cornerRadius, 3);
             EXPECT_EQ(s.flatRadius, 7);
         }},
        {"T-THROW ball", "MAGAZINE 1\nT-THROW 20, 2, 10\n",
         [](const ToolFixture& f) {
             // Corner radius 10 is half of diameter 20, which makes a ball. The flute length given
             // as 2 is shorter than that corner and comes out as 10.
             EXPECT_EQ(f.slot(1).kind, kToolBall);
             EXPECT_EQ(f.slot(1).fluteLength, 10);
         }},
        {"TAPERBALL", "MAGAZINE 1\nTAPERBALL 1, 3; 10, 30\n",
         [](const ToolFixture& f) {
             const ToolSlot& s = f.slot(1);
             // With tip radius 1 and 3 degrees, the diameter is 2 * (1.001372 - 0.052408), about
             // 1.897929, the size the CUTTER taper ball case writes out. Over a flute of 30 the
             // end grows to about 5.04, which replaces the 10 in the text.
             double a = 3 * kPi / 180;
             EXPECT_EQ(s.kind, kToolTaperBall);
             EXPECT_NEAR(s.diameter, 2 * (1 / std::cos(a) - std::tan(a)), 1e-6);
             EXPECT_NEAR(s.taperEndDiameter, s.diameter + 2 * 30 * std::tan(a), 1e-5);
         }},
        {"VERTICAL", "MAGAZINE 1\nVERTICAL 20, 5, 15\n",
         [](const ToolFixture& f) {
             EXPECT_EQ(f.slot(1).kind, kToolVertical);
             EXPECT_EQ(f.slot(1).edgeWidth, 5);
         }},
        {"OVALR and OVAL", "MAGAZINE 1\nOVALR 10, 4, 6, 1.5, 20\nMAGAZINE 2\nOVAL 10, 4, 6, 20\n",
         [](const ToolFixture& f) {
             // OVALR has the corner radius as its fourth value and the flute length as its fifth;
             // OVAL has no corner radius, so its fourth value is already the flute length.
             EXPECT_EQ(f.slot(1).kind, kToolOval);
             EXPECT_EQ(f.slot(1).cornerHeight, 4);
             EXPECT_EQ(f.slot(1).flatRadius, 6);
             EXPECT_EQ(f.slot(1).cornerRadius, 1.5f);
             EXPECT_EQ(f.slot(2).cornerRadius, 0);
             EXPECT_EQ(f.slot(2).fluteLength, 20);
         }},
        {"RADIUS", "MAGAZINE 1\nRADIUS 20, 3, 2\n",
         [](const ToolFixture& f) {
             EXPECT_EQ(f.slot(1).kind, kToolRadius);
             // The 8 under the root is 3 * 3 - (3 - 2) * (3 - 2), which leaves a flat of about
             // 4.17. When the last value is 3 as well, the root is 3 and the flat is 10 - 3 - 3 =
             // 4, as in the next case.
             EXPECT_NEAR(f.slot(1).flatRadius, 10 - 3 - std::sqrt(8.0), 1e-6);
             EXPECT_EQ(f.slot(1).fluteLength, 3);
         }},
        {"RADIUS with the whole corner", "MAGAZINE 1\nRADIUS 20, 3, 3\n",
         [](const ToolFixture& f) { EXPECT_EQ(f.slot(1).flatRadius, 4); }},
        {"keyword inside an unquoted word", "MAGAZINE 1\nXBALL 8, 20\n",
         [](const ToolFixture& f) {
             EXPECT_EQ(f.slot(1).kind, kToolBall);
             EXPECT_EQ(f.slot(1).diameter, 8);
         }},
        {"keywords on the MAGAZINE line", "MAGAZINE 1 BALL 6, 12 LENGTH 40\n",
         [](const ToolFixture& f) {
             EXPECT_EQ(f.slot(1).diameter, 6);
             EXPECT_EQ(f.table.tool_length_defs[1].value[0], 40);
         }},
        {"a DRILL line takes no further kind", "MAGAZINE 1\nDRILL 8, 31, 40 BALL 3 LENGTH 50\n",
         [](const ToolFixture& f) {
             EXPECT_EQ(f.slot(1).kind, kToolDrill);
             // Had BALL 3 been taken, the diameter would be 3. LENGTH on the same line is still
             // read, so only further kinds are shut out.
             EXPECT_EQ(f.slot(1).diameter, 8);
             EXPECT_EQ(f.slot(1).flatRadius, 4);
             EXPECT_EQ(f.slot(1).cornerHeight, 0);
             EXPECT_EQ(f.table.tool_length_defs[1].value[0], 50);
         }},
        {"sizes before any MAGAZINE line go to slot 0", "BALL 10\nMAGAZINE 1\nFLAT 4\n",
         [](const ToolFixture& f) {
             // Slot 0 takes the size but stays unused, so stray lines ahead of the first MAGAZINE
             // do not count as a tool.
             EXPECT_EQ(f.slot(0).used, 0);
             EXPECT_EQ(f.slot(0).diameter, 10);
             EXPECT_EQ(f.slot(1).diameter, 4);
         }},
        {"a name replaces the old one", "MAGAZINE 1\nBALL 10 \"first\"\nBALL 12\n",
         [](const ToolFixture& f) {
             // The second BALL line has no quoted name, so it clears "first" and does not leave
             // the old name on a tool of another size.
             EXPECT_FALSE(f.slot(1).name.has_value());
             EXPECT_EQ(f.slot(1).diameter, 12);
         }},
    });
}

TEST(ToolTable, DrillNameFollowsTheLanguage)
{
    for (bool english : {true, false}) {
        // The language has to be set before the read, because the default name is filled in for a
        // DRILL line without a quoted one. A name from the file is kept in either language.
        ui_set_english(english);
        ToolFixture f;
        f.read("MAGAZINE 1\nDRILL 8, 31, 40\nMAGAZINE 2\nDRILL 8, 31, 40 \"Own\"\n");
        EXPECT_EQ(f.slot(1).name, english ? "Drill" : "ドリル");
        EXPECT_EQ(f.slot(2).name, "Own");
    }
    // The language outlives this test's fixtures, so it is put back for the tests that run later.
    ui_set_english(false);
}

TEST(ToolTable, AttributeKeywords)
{
    run_cases({
        {"lengths", "MAGAZINE 1\nBALL 10\nLENGTH2 70, 25, 10, 12\nMAGAZINE 2\nBALL 10\nLENGTH3 1, 2, 3, 4, 5, 6\n",
         [](const ToolFixture& f) {
             EXPECT_EQ(f.table.tool_length_defs[1].type, kLength2);
             // The fourth value of LENGTH2 goes to the last place, index 5, where LENGTH3 has its
             // sixth value; indices 3 and 4 stay 0.
             EXPECT_EQ(f.table.tool_length_defs[1].value, (std::array<float, 6>{70, 25, 10, 0, 0, 12}));
             EXPECT_EQ(f.table.tool_length_defs[2].type, kLength3);
             EXPECT_EQ(f.table.tool_length_defs[2].value, (std::array<float, 6>{1, 2, 3, 4, 5, 6}));
         }},
        {"A lengths by kind",
         "MAGAZINE 1\nBALL 10\nLENGTH2A 1,2,3,4\nMAGAZINE 2\nVERTICAL 10, 2\nLENGTH2A 1,2,3,4\n"
         "MAGAZINE 3\nRADIUS 10, 2, 1\nLENGTH3A 1,2,3,4,5,6\nMAGAZINE 4\nFLAT 10\nLENGTH3A 1,2,3,4,5,6\n",
         [](const ToolFixture& f) {
             // The A forms hold for the ball and the flat tool; for VERTICAL and RADIUS they fall
             // back to the plain type.
             EXPECT_EQ(f.table.tool_length_defs[1].type, kLength2A);
             EXPECT_EQ(f.table.tool_length_defs[2].type, kLength2);
             EXPECT_EQ(f.table.tool_length_defs[3].type, kLength3);
             EXPECT_EQ(f.table.tool_length_defs[4].type, kLength3A);
         }},
        {"pens", "MAGAZINE 1\nBALL 1\nLENGTH 5\nPEN 12\nMAGAZINE 2\nBALL 1\nPEN -3\nMAGAZINE 3\nBALL 1 PEN 4.9\n",
         [](const ToolFixture& f) {
             // Pen numbers are held to 0 to 7, so 12 becomes 7 and -3 becomes 0; a fraction is cut
             // off, not rounded, so 4.9 gives 4.
             EXPECT_EQ(f.table.tool_pen[1], 7);
             EXPECT_EQ(f.table.tool_pen[2], 0);
             EXPECT_EQ(f.table.tool_pen[3], 4);
         }},
        {"shift", "MAGAZINE 1\nBALL 1\nSHIFT -2.5\n", [](const ToolFixture& f) { EXPECT_EQ(f.table.tool_shift[1], -2.5f); }},
        {"LIMIT in percent", "MAGAZINE 1\nBALL 10\nLIMIT 50%\n",
         [](const ToolFixture& f) {
             const ToolLimit& l = f.table.tool_limits[1];
             EXPECT_EQ(l.kind, 1);
             // Half of the circle's area, 25 * pi * 0.5. The single value fills all four places.
             for (float v : l.value) EXPECT_NEAR(v, 12.5 * kPi, 1e-4);
         }},
        {"LIMITP four values", "MAGAZINE 1\nBALL 10\nLIMITP 1, 2, 3, 4\n",
         [](const ToolFixture& f) {
             // The letter P adds 10 to the kind: LIMIT is 1 and LIMITP 11, LIMITS is 2 and LIMITSP
             // 12.
             EXPECT_EQ(f.table.tool_limits[1].kind, 11);
             EXPECT_EQ(f.table.tool_limits[1].value, (std::array<float, 4>{1, 2, 3, 4}));
         }},
        {"LIMITS and LIMITSP", "MAGAZINE 1\nBALL 10\nLIMITS 7\nMAGAZINE 2\nBALL 10\nLIMITSP 8\n",
         [](const ToolFixture& f) {
             EXPECT_EQ(f.table.tool_limits[1].kind, 2);
             EXPECT_EQ(f.table.tool_limits[1].value, (std::array<float, 4>{7, 7, 7, 7}));
             EXPECT_EQ(f.table.tool_limits[2].kind, 12);
         }},
        {"each value scaled by its own percent sign", "MAGAZINE 1\nBALL 10\nLIMIT 10%, 20, 30%, 40%\n",
         [](const ToolFixture& f) {
             const ToolLimit& l = f.table.tool_limits[1];
             double area = 25 * kPi / 100;  // one percent of a circle of diameter 10
             EXPECT_NEAR(l.value[0], 10 * area, 1e-4);
             EXPECT_EQ(l.value[1], 20);
             EXPECT_NEAR(l.value[2], 30 * area, 1e-4);
             EXPECT_NEAR(l.value[3], 40 * area, 1e-4);
         }},
        {"feed tables", "MAGAZINE 1\nBALL 10\nOPT-F(U) 100, 5, 200, 10, 300\nOPT-F(v) 50\nOPT-F 70, 1, 80\n",
         [](const ToolFixture& f) {
             const ToolFeedTable& t = f.table.tool_feed_tables[1];
             // Index 0 is the table without a letter, 1 is V, 2 is U and 3 is D; the letter may be
             // in lower case. Feeds and thresholds alternate on the line, and the count is the
             // number of thresholds followed by a feed, so three feeds with two thresholds between
             // them count as 2.
             EXPECT_EQ(t.defined, (std::array<int32_t, 4>{1, 1, 1, 0}));
             EXPECT_EQ(t.count[2], 2);
             EXPECT_EQ(t.feed[2][0], 100);
             EXPECT_EQ(t.feed[2][1], 200);
             EXPECT_EQ(t.feed[2][2], 300);
             EXPECT_EQ(t.threshold[2][0], 5);
             EXPECT_EQ(t.threshold[2][1], 10);
             EXPECT_EQ(t.count[1], 0);
             EXPECT_EQ(t.feed[1][0], 50);
             EXPECT_EQ(t.count[0], 1);
             EXPECT_EQ(t.feed[0][1], 80);
         }},
        {"a threshold without a feed is kept but not counted", "MAGAZINE 1\nBALL 10\nOPT-F(D) 100, 5\n",
         [](const ToolFixture& f) {
             EXPECT_EQ(f.table.tool_feed_tables[1].count[3], 0);
             EXPECT_EQ(f.table.tool_feed_tables[1].threshold[3][0], 5);
         }},
        {"twenty feeds at most", [] {
             std::string line = "MAGAZINE 1\nBALL 10\nOPT-F 1";
             // Adds threshold i and feed i + 1, so the feed at index k is k + 1. The line offers
             // 31 feeds; with 20 kept, the last is at index 19 with value 20, and 19 thresholds
             // are counted.
             for (int i = 1; i <= 30; ++i) line += ", " + std::to_string(i) + ", " + std::to_string(i + 1);
             return line + "\n";
         }(),
         [](const ToolFixture& f) {
             EXPECT_EQ(f.table.tool_feed_tables[1].count[0], 19);
             EXPECT_EQ(f.table.tool_feed_tables[1].feed[0][19], 20);
         }},
        {"NAME= ends the line", "MAGAZINE 1\nBALL 10 NAME= LENGTH 50\n",
         [](const ToolFixture& f) { EXPECT_EQ(f.table.tool_length_defs[1].type, kLengthNone); }},
        {"initial tool", "I5\nMAGAZINE 5\nBALL 10\nI7.9\n",
         [](const ToolFixture& f) {
             EXPECT_EQ(f.table.initial_tool, 7);
             EXPECT_EQ(f.table.initial_t_number, 7);
         }},
        {"comment lines", "MAGAZINE 1\n#BALL 10\nFLAT 4\n", [](const ToolFixture& f) { EXPECT_EQ(f.slot(1).kind, kToolFlat); }},
    });
}

TEST(ToolTable, HolderRowsAndFiles)
{
    ToolFixture f;
    write_file(f.dir.file("bt40.atl"), "# the table's holder\r\nARBOR2 28, 15, 40, 25\r\n");
    // The odd 5 nanoseconds show whether the stored file time keeps its full resolution or is cut
    // to seconds.
    timespec times[2] = {{1700000000, 5}, {1700000000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.dir.file("bt40.atl").c_str(), times, 0), 0);
    f.read("ATL bt40.atl\r\n"
           "MAGAZINE 1\r\nBALL 10\r\nLENGTH 50\r\n"
           "MAGAZINE 2\r\nBALL 10\r\nLENGTH 50\r\nARBOR 30, 40\r\n"
           "MAGAZINE 3\r\nBALL 10\r\n"  // no length: no holder
           "MAGAZINE 4\r\nKEGAKI 1, 1\r\nLENGTH 50\r\nARBOR 30, 40\r\n"
           "MAGAZINE 5\r\nBALL 10\r\nLENGTH 50 ATL bt40.atl\r\n"
           "ARBOR 99, 9\r\n");  // after the first MAGAZINE line: the slot's, not the table's
    // The text names the holder file without a folder; the stored path is the one found beside the
    // table.
    EXPECT_EQ(f.table.table_arbor_path, f.dir.file("bt40.atl"));
    EXPECT_EQ(f.files.def_file_status[kDefFileHolder], 1);
    EXPECT_EQ(f.files.def_file_time[kDefFileHolder], 1700000000LL * 1000000000 + 5);
    EXPECT_EQ(f.table.table_arbor.form, kArborPairs2);
    EXPECT_EQ(f.table.table_arbor.rows, 2);

    // Slot 1 has a length and no holder line of its own, so it gets the table's holder. Slot 2 has
    // its own ARBOR line, which takes the place of the table's.
    const ArborDef& h1 = f.table.tool_arbors[1];
    EXPECT_EQ(h1.defined, 1);
    EXPECT_EQ(h1.form, kArborPairs2);
    EXPECT_EQ(h1.rows, 2);
    EXPECT_EQ(h1.firstValue, 28);
    EXPECT_EQ(f.table.tool_arbors[2].form, kArborPairs);
    EXPECT_EQ(f.table.tool_arbors[2].firstValue, 30);
    EXPECT_EQ(f.table.tool_arbors[3].defined, 0);
    // A scriber has no length type, so even its own ARBOR line gives it no holder.
    EXPECT_EQ(f.table.tool_arbors[4].defined, 0);
    EXPECT_EQ(f.table.tool_arbors[5].defined, 1);
    // Slot 5 names a holder file first and has an ARBOR line after it; the later line wins, with
    // its own form and first value.
    EXPECT_EQ(f.table.tool_arbors[5].form, kArborPairs);
    EXPECT_EQ(f.table.tool_arbors[5].firstValue, 99);
}

TEST(ToolTable, TableHolderLinesBeforeTheMagazine)
{
    ToolFixture f;
    f.read("ARBOR3 20, 30, 1, 28\nMAGAZINE 1\nBALL 10\nLENGTH 40\n");
    // The status tells three things apart: 0 when no file was named, 1 when it was read and -1
    // when it was named but did not open.
    EXPECT_EQ(f.files.def_file_status[kDefFileHolder], 0);  // no holder file
    EXPECT_EQ(f.table.tool_arbors[1].form, kArborTriples);
    EXPECT_EQ(f.table.tool_arbors[1].rows, 1);

    // A holder file that does not open is remembered as not opened and gives no holder.
    f.read("ATL gone.atl\nMAGAZINE 1\nBALL 10\nLENGTH 40\n");
    EXPECT_EQ(f.files.def_file_status[kDefFileHolder], -1);
    // The same fixture is read again, so this also shows that the ARBOR3 holder of the first text
    // is gone.
    EXPECT_EQ(f.table.tool_arbors[1].defined, 0);
}

TEST(ToolTable, ReadingStopsAtAMagazineNumberOutsideTheMagazine)
{
    // lastUsed is the highest slot in use after the read. In the second case 21 is beyond the 20
    // slots, so the valid MAGAZINE 2 behind it is not reached and the answer stays 1.
    struct Case { const char* text; int32_t lastUsed; };
    const Case cases[] = {
        {"MAGAZINE 0\nBALL 10\nMAGAZINE 1\nBALL 10\n", 0},
        {"MAGAZINE 1\nBALL 10\nMAGAZINE 21\nBALL 10\nMAGAZINE 2\nBALL 10\n", 1},  // 20 slots
        {"MAGAZINE 1\nBALL 10\nMAGAZINE -4\nMAGAZINE 2\nBALL 10\n", 1},
        {"MAGAZINE 3\nBALL 10\nMAGAZINE\n", 3},
    };
    for (const Case& c : cases) {
        ToolFixture f;
        f.read(c.text);
        int32_t last = 0;
        for (int32_t i = 0; i <= 20; ++i)
            if (f.slot(i).used) last = i;
        EXPECT_EQ(last, c.lastUsed) << c.text;
        // These tables use no slot above 3 and all give 11; a table that uses slot 300 gives 300.
        EXPECT_EQ(f.table.magazine_pots, 11) << c.text;
    }
}

TEST(ToolTable, MalformedLinesEndAndStayBounded)
{
    // The large numbers aim at float's limit of about 3.4e38: 1e40 is beyond it, while 3e38 fits
    // but overflows once doubled or squared. Angles at or near 90 degrees make the tangent huge.
    // The text with a zero byte needs the s suffix, or the string would end at that byte.
    const std::string texts[] = {
        "MAGAZINE 1\nBALL",                 // last line without a line feed
        "MAGAZINE 1\nBALL 10, 30 \"open",   // quote never closed
        "MAGAZINE 1\nOPT-F",                // table letter beyond the line
        "MAGAZINE 1\nLIMIT",
        "MAGAZINE 1\nARBOR3 5,",
        "MAGAZINE 1\nATL",
        "MAGAZINE 1\n(((((((((((",
        "MAGAZINE 1\nBALL\0 LENGTH 5\n"s,
        "MAGAZINE 1\nPEN 1e40 SHIFT 1e40 BALL 1e39, 1e39\nLENGTH3 1e38, 1e38, 3e38, 0, 0, 3e38\n",
        "MAGAZINE 1\nCUTTER 10, 5, 0, 5, 90; 4, 90; 20, 30\nLENGTH 50\n",
        "MAGAZINE 1\nTAPERBALL 1e38, 89.9999; 1e38, 3e38\n",
        "MAGAZINE 1\nTAPERBALL 2, 270; 5, 30\n",
        "MAGAZINE 1\nBULL -3e38, 3e38\nLIMIT 50%\n",
        "MAGAZINE 1\nT-THROW -3e38, 1, 3e38\nLIMIT 1, 2%, 3, 4%\n",
        "MAGAZINE 1\nBALL 3e38\nLIMIT 50%\nOPT-F 3e38, 3e38, 3e38\n",
    };
    for (const std::string& text : texts) {
        ToolFixture f;
        f.read(text);
        EXPECT_EQ(f.slot(1).used, 1) << text;
        // Both dumps are searched because slot 1 is also the default initial tool, so a bad value
        // could arise in the slot or later while the tool is selected from it.
        EXPECT_TRUE(non_finite_fields(ttl_dump_tool_table(f.table, f.files)).empty()) << text;
        EXPECT_TRUE(non_finite_fields(ttl_dump_current_tool(f.tool)).empty()) << text;
    }
    ToolFixture f;
    f.read("MAGAZINE 1\nBALL");
    EXPECT_EQ(f.slot(1).kind, kToolBall);
    // A keyword with no number behind it still sets the kind; the missing size is read as 0.
    EXPECT_EQ(f.slot(1).diameter, 0);
}

TEST(ToolTable, InitialToolIsSelected)
{
    // cl is the tool number from the command line, with 0 for none given. No tool shows as
    // kToolDrill with diameter 0.
    struct Case { const char* text; int32_t cl; int32_t wantKind; float wantDiameter; };
    const Case cases[] = {
        {"MAGAZINE 1\nBALL 10\nMAGAZINE 2\nFLAT 4\n", 0, kToolBall, 10},  // default tool 1
        {"I2\nMAGAZINE 1\nBALL 10\nMAGAZINE 2\nFLAT 4\n", 0, kToolFlat, 4},
        {"I2\nMAGAZINE 1\nBALL 10\nMAGAZINE 2\nFLAT 4\n", 1, kToolBall, 10},  // the command line wins
        {"I99999\nMAGAZINE 1\nBALL 10\n", 0, kToolDrill, 0},  // outside the magazine: no tool
        {"I-3\nMAGAZINE 1\nBALL 10\n", 0, kToolDrill, 0},
        {"I5\nMAGAZINE 1\nBALL 10\n", 0, kToolDrill, 0},  // an empty slot: no tool
    };
    for (const Case& c : cases) {
        ToolFixture f;
        f.read(c.text, c.cl);
        EXPECT_EQ(f.tool.kind, c.wantKind) << c.text;
        EXPECT_EQ(f.tool.diameter, c.wantDiameter) << c.text;
        // The host must be told exactly once per read, also when the initial number selects no
        // tool.
        EXPECT_EQ(f.host.toolTables, 1) << c.text;
        EXPECT_EQ(f.host.viewStepResets, 1) << c.text;
        EXPECT_EQ(f.host.keptToolClears, 1) << c.text;
        EXPECT_EQ(f.host.engagementResets, 1) << c.text;
    }
}

TEST(ToolTable, MissingFileClearsEverySlotAndSelectsNothing)
{
    ToolFixture f;
    f.read("MAGAZINE 1\nBALL 10\nLENGTH 50\n");
    ASSERT_EQ(f.tool.kind, kToolBall);
    f.settings.table.tool_table_path = f.dir.file("gone.ttl");
    // Clears the counters of the first read, so that the checks below see only the calls made by
    // the failed one.
    f.host = RecordingDefinitionHost{};
    // Called directly because the fixture's read would write the file first, and then it would not
    // be missing.
    ttl_read_tool_table(f.table, f.tool, f.files, f.context(), 0);
    EXPECT_EQ(f.files.def_file_status[kDefFileToolTable], -1);
    EXPECT_EQ(f.slot(1).used, 0);
    EXPECT_EQ(f.tool.kind, kToolBall);  // the tool in the spindle stays
    EXPECT_EQ(f.host.toolTables, 0);
    // Forgotten even though no file was read and the spindle tool stays, since the slots have been
    // cleared.
    EXPECT_EQ(f.host.engagementResets, 1);
}

TEST(ToolTable, AReloadDoesNotMixTwoFiles)
{
    ToolFixture f;
    f.settings.define.tool_base_point = 4;  // LENGTH-TOP
    f.read("MAGAZINE 1\nBALL 10\nLENGTH 50\nLIMIT 3\nOPT-F 5, 1, 6\n");
    // With this base point the shift is the tool length. The second text has no LENGTH line, so a
    // 50 left in the shift or the length would give away values kept from the first file.
    EXPECT_EQ(f.table.tool_shift[1], 50);
    f.read("MAGAZINE 1\nBALL 10\n");
    EXPECT_EQ(f.table.tool_shift[1], 0);
    EXPECT_EQ(f.table.tool_length_defs[1].value[0], 0);
    EXPECT_EQ(f.table.tool_limits[1].kind, 0);
    EXPECT_EQ(f.table.tool_feed_tables[1].defined[0], 0);
}

TEST(ToolTable, BasePointAdjustment)
{
    // Slot 1 already has SHIFT 1, and the adjustment adds to it: mode 1 gives 1 + 5 = 6 for the
    // ball's radius, mode 4 gives 1 + 50 = 51. Mode 5 also adds the holder's 30, so the slots come
    // to 81, 90 and 100. The drill's 5 in mode 2 is the height of a 45 degree cone of radius 5.
    const std::string text =
        "ARBOR 40, 30\n"
        "MAGAZINE 1\nBALL 10\nLENGTH 50\nSHIFT 1\n"
        "MAGAZINE 2\nBULL 10, 2\nLENGTH 60\n"
        "MAGAZINE 3\nDRILL 10, 45\nLENGTH 70\n";
    struct Case { int32_t mode; std::array<float, 4> want; };  // shifts of slots 0 to 3
    const Case cases[] = {
        {0, {0, 1, 0, 0}},
        {1, {0, 6, 0, 0}},        // BALL-CENTER: balls only
        {2, {0, 6, 2, 5}},        // F-CENTER: the corner-arc centre height; the drill's cone top
        {3, {0, 6, 2, 0}},        // R-HEIGHT: the corner radius where the bottom is flat
        {4, {0, 51, 60, 70}},     // LENGTH-TOP
        {5, {0, 81, 90, 100}},    // ARBOR-TOP
    };
    for (const Case& c : cases) {
        ToolFixture f;
        f.settings.define.tool_base_point = c.mode;
        f.read(text);
        for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(f.table.tool_shift[i], c.want[i]) << c.mode << " slot " << i;
    }
}

TEST(ToolTable, ArraysFollowTheMagazineSize)
{
    ToolFixture f;
    // Must come before the read; with the fixture's 20 slots, MAGAZINE 300 would end the reading.
    f.settings.define.max_magazine = 300;
    f.read("MAGAZINE 300\nBALL 10\n");
    EXPECT_EQ(f.table.max_magazine, 300);
    // One more than the magazine size, because slot 0 exists beside slots 1 to 300.
    EXPECT_EQ(f.table.tool_slots.size(), 301u);
    EXPECT_EQ(f.table.tool_use_map.size(), 301u);
    EXPECT_EQ(f.slot(300).used, 1);
    EXPECT_EQ(f.table.magazine_pots, 300);
    f.change(300);
    EXPECT_EQ(f.tool.diameter, 10);
    ttl_free_tool_arrays(f.table);
    EXPECT_TRUE(f.table.tool_slots.empty());
    // The arrays are empty now, so the selection must notice that 300 is out of range and not
    // index them. The fixture's slot method must not be called from here on, as it does no such
    // test.
    f.change(300);  // nothing to select: the tool stays
    EXPECT_EQ(f.tool.diameter, 10);
}

TEST(ToolTable, TaperExtentBounds)
{
    struct Case { float d, r, b, s, L, taperIn, want; };
    auto tand = [](double x) { return std::tan(x * kPi / 180); };
    // The widest end the flute allows: 25 long at 5 degrees from radius 3 gives about 10.37, so
    // the 99 below is cut to that.
    const float high = float(2 * (3 + 25 * tand(5)));
    // The narrowest end, where the corner arc of radius 1 meets the taper: 0.0872 / 1.0913 is
    // about 0.08, so the end is about 6.16 and the 0.1 below is raised to it.
    const float low = float(2 * (3 + 1 * std::sin(5 * kPi / 180) / tand(47.5)));
    const Case cases[] = {
        {6, 1, 0, 5, 25, 8, 8},          // inside the bounds
        {6, 1, 0, 5, 25, 99, high},      // beyond the flute end
        {6, 1, 0, 5, 25, 0.1f, low},     // inside the corner arc
        {6, 0, 45, 45, 10, 99, float(2 * (3 + (10 - 3)))},  // both 45: tangents taken as 1
    };
    for (const Case& c : cases) {
        // The function changes its last argument in place; the copy leaves taperIn as it was for
        // the failure message. In the last case the end is 2 * (3 + 7) = 20.
        float t = c.taperIn;
        geo_taper_tool_extent(c.d, c.r, c.b, c.s, c.L, t);
        EXPECT_FLOAT_EQ(t, c.want) << c.taperIn;
    }
}
