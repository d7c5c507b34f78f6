// Definition-line scanners: numbers, separators, comma lists, quoted names and percentages.
#include <cmath>
#include <gtest/gtest.h>

#include "core/scan.h"

TEST(Scan, SkipThenReadLeavesPositionOnTheNumber)
{
    std::string line = "  =  12.5\n";
    int32_t pos = 0;
    txt_skip_blank_equal(pos, line);
    EXPECT_EQ(pos, 5);
    float f = -1;
    txt_read_float(pos, line, f);
    EXPECT_FLOAT_EQ(f, 12.5f);
    EXPECT_EQ(pos, 5);
    txt_read_float(pos, line, f);  // reading again gives the same number
    EXPECT_FLOAT_EQ(f, 12.5f);

    pos = 0;
    std::string tabbed = " \t= 3";
    txt_skip_blank_equal(pos, tabbed);
    EXPECT_EQ(pos, 1);  // a tab stops it
}

TEST(Scan, SeparatorsIncludeFullWidthBlanks)
{
    struct Case { std::string line; int32_t want; };
    const Case cases[] = {
        {" \t=\x81\x40" "5", 5},
        {"\x81\x41" "5", 0},                 // 0x81 with another trail byte stops
        {" \xE3\x80\x80" "5", 4},             // the same blank written in UTF-8
        {"", 0},
    };
    for (const Case& c : cases) {
        int32_t pos = 0;
        txt_skip_separators(pos, c.line);
        EXPECT_EQ(pos, c.want) << c.line;
    }
}

TEST(Scan, CommaListsFillMissingValuesWithZero)
{
    std::string line = "10, 20\n";
    int32_t pos = 0;
    float a = -1, b = -1, c = -1;
    txt_read_float(pos, line, a);
    txt_read_float_after_comma(pos, line, b);
    int32_t before = pos;
    txt_read_float_after_comma(pos, line, c);
    EXPECT_FLOAT_EQ(a, 10);
    EXPECT_FLOAT_EQ(b, 20);
    EXPECT_FLOAT_EQ(c, 0);
    EXPECT_EQ(pos, before);
    EXPECT_EQ(line[size_t(pos)], '2');

    double d = -1;
    pos = 0;
    txt_read_double_after_comma(pos, "(1.5,-2.25e1)", d);
    EXPECT_DOUBLE_EQ(d, -22.5);  // the number behind the first comma
    EXPECT_EQ(pos, 5);
    txt_read_double_after_comma(pos, "(1.5,-2.25e1)", d);
    EXPECT_DOUBLE_EQ(d, 0.0);
}

TEST(Scan, NoNumberAndTheLineFeed)
{
    struct Case { std::string line; float want; int32_t pos; };
    const Case cases[] = {
        {"LETTERS\n", 0, 7},  // onto the line feed
        {"LETTERS", 0, 0},    // nothing found: the position stays
        {"-X", 0, 0},         // a minus starts a number that reads 0
        {"A+7", 7, 2},        // "+" is not a number start
        {"V 1e2", 100, 2},
    };
    for (const Case& c : cases) {
        int32_t pos = 0;
        float f = -1;
        txt_read_float(pos, c.line, f);
        EXPECT_FLOAT_EQ(f, c.want) << c.line;
        EXPECT_EQ(pos, c.pos) << c.line;
    }
}

TEST(Scan, ValueAfterSemicolonOnlyWithoutCommaBefore)
{
    struct Case { const char* line; float want; int32_t pos; };
    const Case cases[] = {
        {"1, 2 ; 3", 0, 0},
        {"1 ; 3", 3, 4},
        {"1 ;", 0, 0},
        {"1 2", 0, 0},
        {"1 ; 3, 4", 3, 4},
    };
    for (const Case& c : cases) {
        int32_t pos = 0;
        float f = -1;
        txt_read_float_after_semicolon(pos, c.line, f);
        EXPECT_FLOAT_EQ(f, c.want) << c.line;
        EXPECT_EQ(pos, c.pos) << c.line;
    }
}

TEST(Scan, QuotedNames)
{
    std::optional<std::string> name = std::string("old");
    std::string line = "NAME \"BALL R 5\" 12";
    int32_t pos = 4;
    ttl_read_quoted_name(pos, line, name);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(*name, "BALL R 5");
    EXPECT_EQ(pos, 14);

    std::string open = "NAME \"BALL R5";
    pos = 4;
    ttl_read_quoted_name(pos, open, name);
    EXPECT_FALSE(name.has_value());
    EXPECT_EQ(pos, 10);  // the first blank behind the opening quote

    std::string bare = "NAME ABC\tDEF";
    pos = 5;
    ttl_read_quoted_name(pos, bare, name);
    EXPECT_FALSE(name.has_value());
    EXPECT_EQ(pos, 8);
    std::string last = "NAME ABC";
    pos = 5;
    ttl_read_quoted_name(pos, last, name);
    EXPECT_EQ(pos, 8);  // to the end of the line
}

TEST(Scan, PercentsAndCircleAreas)
{
    float v = 100;
    ttl_scale_percent(v, 10);
    EXPECT_FLOAT_EQ(v, float(25 * M_PI));
    EXPECT_NEAR(v, 78.5398, 1e-4);
}
