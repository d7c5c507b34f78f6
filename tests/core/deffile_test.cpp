// Definition files: reading lines, refusing folders and missing files, keywords and bounded
// numbers.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/deffile.h"
#include "tests/test_util.h"

// Checks the reading of definition files through real files: bytes go into a temporary folder, are
// opened, and are read until the reader returns false. Keyword and number helpers are then called
// directly, without a file. Each handle that opens is closed by the test.
TEST(DefFile, LinesAsATextModeReadGivesThem)
{
    struct Case {
        std::string bytes;
        // The limit leaves one place unused, as with fgets: 4 gives pieces of at most 3
        // characters. CR LF counts as one, so "AB\r\n" still fits whole.
        size_t buffer;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"A\nB\n", 1024, {"A\n", "B\n"}},
        {"A\r\nB", 1024, {"A\n", "B"}},          // CR LF is one line feed; the last line has none
        {"A\rB\n", 1024, {"A\rB\n"}},             // a lone CR stays
        {"ABCDEFG\n", 4, {"ABC", "DEF", "G\n"}},  // a long line is split
        {"AB\r\nC", 4, {"AB\n", "C"}},            // CR LF across the limit
        {"", 1024, {}},
        {"\n\n", 1024, {"\n", "\n"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir.file("f"), c.bytes);
        FILE* f = txt_open_def_file(dir.file("f"));
        ASSERT_NE(f, nullptr);
        std::vector<std::string> got;
        std::string line;
        while (txt_read_def_line(f, line, c.buffer)) got.push_back(line);
        std::fclose(f);
        EXPECT_EQ(got, c.want) << c.bytes;
    }
}

TEST(DefFile, OpenRefusesFoldersAndMissingFiles)
{
    TempDir dir;
    write_file(dir.file("Tables/ATC.TTL"), "x");
    // On Linux fopen can open a folder for reading, so a null result needs more than fopen's own
    // failure.
    EXPECT_EQ(txt_open_def_file(dir.file("Tables")), nullptr);
    EXPECT_EQ(txt_open_def_file(dir.file("none.ttl")), nullptr);
    // The file was written as ATC.TTL, so the name must match regardless of case.
    FILE* f = txt_open_def_file(dir.file("Tables/atc.ttl"));  // names written on Windows
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

TEST(DefFile, KeywordsAndBoundedNumbers)
{
    EXPECT_TRUE(txt_keyword_at("magazine 3", 0, "MAGAZINE"));
    EXPECT_TRUE(txt_keyword_at("x Ball", 2, "BALL"));
    EXPECT_FALSE(txt_keyword_at("BAL", 0, "BALL"));
    // Positions past either end give false.
    EXPECT_FALSE(txt_keyword_at("BALL", 5, "BALL"));
    EXPECT_FALSE(txt_keyword_at("BALL", -1, "BALL"));

    struct Case { double in; int32_t want; };
    // Fractions drop toward zero; a plain cast of the out-of-range values or NAN would be
    // undefined.
    const Case ints[] = {{2.9, 2}, {-2.9, -2}, {1e20, INT32_MAX}, {-1e20, INT32_MIN}, {NAN, 0}, {INFINITY, INT32_MAX}};
    for (const Case& c : ints) EXPECT_EQ(txt_trunc_int(c.in), c.want) << c.in;

    EXPECT_EQ(txt_to_float_bounded(1e300), FLT_MAX);
    EXPECT_EQ(txt_to_float_bounded(-1e300), -FLT_MAX);
    EXPECT_EQ(txt_to_float_bounded(NAN), 0.0f);
    EXPECT_EQ(txt_to_float_bounded(0.5), 0.5f);

    // Position 4 skips "ATL "; trailing blanks go, inner ones stay.
    EXPECT_EQ(txt_rest_of_line("ATL a b.atl \t\r\n", 4), "a b.atl");
    EXPECT_EQ(txt_rest_of_line("ATL x", 4), "x");
    EXPECT_EQ(txt_rest_of_line("ATL", 4), "");
}
