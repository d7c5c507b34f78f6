// Holder outlines: the ARBOR row grammars, their keywords, the scribing tool's flag, holder files
// and the tool table's holder records.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

#include "core/arbor.h"
#include "tests/test_util.h"

namespace {

// Common form for pair and triple rows, so one table of expectations serves every grammar. A case
// that leaves out middle gets 0, and middle is compared only for triples.
struct Row { float diameter, height; int32_t middle = 0; };

// Reads one holder line as the readers do: keyword, then its separator.
ArborDef read_line(const std::string& line, bool setDefined = true)
{
    ArborDef h;
    int32_t length = 0;
    // The lookup fills length with the keyword's length, and length + 1 then steps over the
    // keyword and one separator: for "ARBOR2 30, 50" the form is found with length 6 and the
    // numbers are read from position 7.
    int32_t form = atl_arbor_keyword_at(line, 0, length);
    // An ASSERT would not compile here, because it returns without a value and this helper returns
    // an ArborDef. A line with no keyword is therefore reported and still read on.
    EXPECT_GE(form, 0) << line;
    atl_read_arbor_rows(form, length + 1, line, h, setDefined);
    return h;
}

// The rows as the tool selection takes them: diameter k is entry k of the eleven-entry column
// for pairs and entry k + 1 for triples (whose entry 0 is the leading diameter).
std::vector<Row> rows_of(const ArborDef& h)
{
    std::vector<Row> out;
    for (int32_t k = 0; k < h.rows; ++k) {
        // For "ARBOR3 5, 30, 2.7, 40" entry 0 is the leading 5, so row 0 takes its diameter from
        // entry 1, which is 40. Heights and middles have no such shift and use k directly.
        float d = h.form == kArborTriples ? h.entry(k + 1) : h.entry(k);
        out.push_back({d, h.column2[size_t(k)], h.column3[size_t(k)]});
    }
    return out;
}

std::string pairs(int n, const char* keyword)
{
    std::string line = keyword;
    // Row k gets diameter 10k and height k, so pairs(2, "ARBOR") gives "ARBOR 10, 1, 20, 2". The
    // values differ from row to row, so a shifted or swapped column shows.
    for (int k = 1; k <= n; ++k) line += (k == 1 ? " " : ", ") + std::to_string(10 * k) + ", " + std::to_string(k);
    return line;
}

} // namespace

TEST(Arbor, RowGrammars)
{
    struct Case {
        std::string line;
        int32_t form;
        std::vector<Row> want;
        float first;  // entry 0 of the diameter column
    };
    // Twelve pairs are more than the ten rows that are kept; the expectation is the first ten,
    // with nothing of the surplus showing in them.
    std::string twelve = pairs(12, "ARBOR");
    std::string triples11 = "ARBOR3 5";
    // A triple is written height, middle, diameter, while Row starts with the diameter. Triple 1
    // is "1, 101, 10" and must come back as {10, 1, 101}.
    for (int k = 1; k <= 11; ++k) triples11 += ", " + std::to_string(k) + ", " + std::to_string(k + 100) + ", " + std::to_string(10 * k);
    std::vector<Row> ten, tenTriples;
    for (int k = 1; k <= 10; ++k) {
        ten.push_back({float(10 * k), float(k)});
        tenTriples.push_back({float(10 * k), float(k), k + 100});
    }
    // The grammars end differently. ARBOR stops at the first zero diameter. ARBOR2 keeps a zero
    // diameter or an inner zero height, but drops a last pair without height, as in "40, 0".
    // ARBOR3 stops only where height and diameter are both zero, even with a middle of 7. Middles
    // are cut toward zero (2.7 to 2, -2.7 to -2), and 1e20 is held at INT32_MAX.
    const Case cases[] = {
        {"ARBOR 30, 50, 40, 80", kArborPairs, {{30, 50}, {40, 80}}, 30},
        {"ARBOR 0", kArborPairs, {}, 0},
        {"arbor 30,50\n", kArborPairs, {{30, 50}}, 30},
        {"ARBOR 30", kArborPairs, {{30, 0}}, 30},                      // a missing height reads 0
        {"ARBOR 30, 50, 0, 20, 40, 80", kArborPairs, {{30, 50}}, 30},  // ends at the zero diameter
        {twelve, kArborPairs, ten, 10},
        {"ARBOR2 30, 50, 0, 20, 40, 0", kArborPairs2, {{30, 50}, {0, 20}}, 30},
        {"ARBOR2 0, 0", kArborPairs2, {}, 0},
        {"ARBOR2 30, 0, 40, 10", kArborPairs2, {{30, 0}, {40, 10}}, 30},  // a zero height inside
        {pairs(12, "ARBOR2"), kArborPairs2, ten, 10},
        {"ARBOR3 5, 30, 2.7, 40, 35, 3, 45", kArborTriples, {{40, 30, 2}, {45, 35, 3}}, 5},
        {"ARBOR3 5, 30, -2.7, 0, 0, 9, 45", kArborTriples, {{0, 30, -2}, {45, 0, 9}}, 5},
        {"ARBOR3 5, 0, 7, 0, 30, 1, 40", kArborTriples, {}, 5},  // zero height and diameter end it
        {"ARBOR3 5, 30, 1e20, 40", kArborTriples, {{40, 30, INT32_MAX}}, 5},
        {triples11, kArborTriples, tenTriples, 5},  // an eleventh triple is not read
        {"ARBOR 30, 50\r\n", kArborPairs, {{30, 50}}, 30},
    };
    for (const Case& c : cases) {
        ArborDef h = read_line(c.line);
        EXPECT_EQ(h.defined, 1) << c.line;
        EXPECT_EQ(h.form, c.form) << c.line;
        EXPECT_EQ(h.firstValue, c.first) << c.line;
        std::vector<Row> got = rows_of(h);
        // The loop below indexes both vectors by one count, so a size mismatch has to end the test
        // here rather than read past the shorter one.
        ASSERT_EQ(got.size(), c.want.size()) << c.line;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_FLOAT_EQ(got[k].diameter, c.want[k].diameter) << c.line << " row " << k;
            EXPECT_FLOAT_EQ(got[k].height, c.want[k].height) << c.line << " row " << k;
            if (c.form == kArborTriples) {
                EXPECT_EQ(got[k].middle, c.want[k].middle) << c.line << " row " << k;
            }
        }
        // The leading diameter of a triple line counts as well: two triples give three diameters,
        // two pairs give two.
        EXPECT_EQ(h.diameter_count(), c.form == kArborTriples ? h.rows + 1 : h.rows) << c.line;
    }
}

TEST(Arbor, KeywordsLongestFirst)
{
    struct Case { const char* line; int32_t form, length; };
    // "ARBOR" is also the start of the two longer keywords. Matched first, it would give "ARBOR3
    // 1" length 5 and leave the 3 to be read as a number. The match starts exactly at the given
    // position, so a leading blank is a miss.
    const Case cases[] = {
        {"ARBOR3 1", kArborTriples, 6}, {"arbor2 1", kArborPairs2, 6}, {"Arbor 1", kArborPairs, 5},
        {"ARBOR", kArborPairs, 5}, {"ARBO 1", -1, 0}, {" ARBOR 1", -1, 0}, {"", -1, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that the 0 expected for a miss proves the lookup wrote it.
        int32_t length = -1;
        EXPECT_EQ(atl_arbor_keyword_at(c.line, 0, length), c.form) << c.line;
        EXPECT_EQ(length, c.length) << c.line;
    }
}

TEST(Arbor, ScribingToolKeepsItsDefinedFlag)
{
    // With setDefined false the rows are still read; only the defined flag is left as it was, here
    // 0.
    ArborDef h = read_line("ARBOR 30, 50", false);
    EXPECT_EQ(h.defined, 0);
    EXPECT_EQ(h.rows, 1);
}

TEST(Arbor, HolderFiles)
{
    TempDir dir;
    // The line behind # and the NAME line are passed over, and the first keyword line decides: the
    // ARBOR2 rows are expected, not the later "1, 1".
    write_file(dir.file("tables/bt40.atl"),
               "# holder for the BT40 spindle\n"
               "#ARBOR 99, 9\n"
               "NAME BT40 short\n"
               "ARBOR2 40, 20, 63, 35\n"
               "ARBOR 1, 1\n");
    write_file(dir.file("tables/crlf.atl"), "# written on the other system\r\nARBOR3 6, 10, 0, 12, 30, 0, 40\r\n");
    write_file(dir.file("elsewhere/HSK.ATL"), "ARBOR 25, 60");  // no line feed at the end
    write_file(dir.file("tables/empty.atl"), "# nothing\nLENGTH 5\n");
    // The table itself is not written; its path only supplies the folder for relative holder
    // names. "bt40.atl" becomes tables/bt40.atl, while a full path stays as given.
    const std::string table = dir.file("tables/atc.ttl");

    struct Case {
        std::string name;        // as written in the tool table
        std::string wantPath;    // the name after reading
        int32_t defined, form;
        std::vector<Row> want;
    };
    const Case cases[] = {
        {"bt40.atl", dir.file("tables/bt40.atl"), 1, kArborPairs2, {{40, 20}, {63, 35}}},
        {"crlf.atl", dir.file("tables/crlf.atl"), 1, kArborTriples, {{12, 10}, {40, 30}}},
        {dir.file("elsewhere/hsk.atl"), dir.file("elsewhere/hsk.atl"), 1, kArborPairs, {{25, 60}}},  // case differs
        {"empty.atl", dir.file("tables/empty.atl"), 0, 0, {}},
        {"missing.atl", dir.file("tables/missing.atl"), 0, 0, {}},
        {"", dir.file("tables/"), 0, 0, {}},  // the folder itself is no holder file
    };
    for (const Case& c : cases) {
        ArborDef h;
        // The holder starts with leftovers of an earlier read, so the missing and empty files also
        // prove that old rows do not survive.
        h.defined = 1;
        h.rows = 7;
        h.column2[6] = 99;
        std::string name = c.name;
        // The name is both input and output: it comes back as the full path, even where no file is
        // found.
        atl_read_arbor_file(name, h, table, nullptr);
        EXPECT_EQ(name, c.wantPath);
        EXPECT_EQ(h.defined, c.defined) << c.name;
        EXPECT_EQ(h.form, c.form) << c.name;
        std::vector<Row> got = rows_of(h);
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_FLOAT_EQ(got[k].diameter, c.want[k].diameter) << c.name << " row " << k;
            EXPECT_FLOAT_EQ(got[k].height, c.want[k].height) << c.name << " row " << k;
        }
        EXPECT_EQ(h.column2[6], 0) << c.name;  // the holder was cleared first
    }
}

TEST(Arbor, TableHolderRecordsStatusAndTime)
{
    TempDir dir;
    write_file(dir.file("bt40.atl"), "ARBOR 40, 20\n");
    // utimensat takes the access time first and the modification time second; both are set alike.
    // The nanosecond part is not zero, so a time kept in whole seconds would fail the check below.
    timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("bt40.atl").c_str(), times, 0), 0);

    DefFileState files;
    ArborDef h;
    std::string name = "bt40.atl";
    atl_read_arbor_file(name, h, dir.file("atc.ttl"), &files);
    // 1 means the file was read, -1 that it was looked for and not found, and 0 that the entry was
    // not touched, as for the tool table below.
    EXPECT_EQ(files.def_file_status[kDefFileHolder], 1);
    EXPECT_EQ(files.def_file_time[kDefFileHolder], 1700000000LL * 1000000000 + 123456789);
    EXPECT_EQ(files.def_file_status[kDefFileToolTable], 0);

    name = "gone.atl";
    // The same record and holder are used again, so the status must change from 1 to -1 and the
    // rows of the first read must be gone.
    atl_read_arbor_file(name, h, dir.file("atc.ttl"), &files);
    EXPECT_EQ(files.def_file_status[kDefFileHolder], -1);
    EXPECT_EQ(files.def_file_time[kDefFileHolder], 1700000000LL * 1000000000 + 123456789);  // not taken
    EXPECT_EQ(h.defined, 0);
}

TEST(Arbor, AtlLinesNameTheirFileWithoutTheLineEnd)
{
    TempDir dir;
    write_file(dir.file("bt40.atl"), "ARBOR 40, 20\n");
    struct Case { std::string line; int32_t pos; };
    // pos is where the ATL keyword begins: "LENGTH 50 " is ten characters, hence 10. Blank, "="
    // and tab count as separators, and blanks, CR and LF behind the name must not become part of
    // the path.
    const Case cases[] = {
        {"ATL bt40.atl\r\n", 0},
        {"ATL=\tbt40.atl  \n", 0},
        {"ATL bt40.atl", 0},
        {"LENGTH 50 ATL bt40.atl\r\n", 10},
    };
    for (const Case& c : cases) {
        ArborDef h;
        std::string name;
        atl_read_atl_line(c.line, c.pos, name, h, dir.file("atc.ttl"), nullptr);
        EXPECT_EQ(name, dir.file("bt40.atl")) << c.line;
        EXPECT_EQ(h.defined, 1) << c.line;
        EXPECT_EQ(h.rows, 1) << c.line;
    }
}
