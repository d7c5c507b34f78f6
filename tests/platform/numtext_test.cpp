// Locale-free numbers: parsing and formatting under a comma locale.
#include <clocale>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>

#include "platform/numtext.h"

// Checks that numbers are read and written with a decimal point while the process locale uses a
// comma. The parsing tables pair each text with its value, and for doubles with the number of
// characters used; the formatting test compares finished strings.
TEST(Locale, TestsRunUnderACommaLocale)
{
    // The test main selects de_DE.UTF-8; without it the locale-free paths are not proven.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
}

TEST(NumParse, DoubleLikeTheCRuntime)
{
    struct Case { const char* text; double want; size_t used; };
    // The used count includes leading blanks, so "  12.5mm" gives 6. Infinities, NaN and overflow
    // are consumed but yield 0, whereas text without a number uses 0 characters.
    const Case cases[] = {
        {"12.5", 12.5, 4},
        {"  12.5mm", 12.5, 6},
        {"+5", 5, 2},
        {"-0.25", -0.25, 5},
        {".5", 0.5, 2},
        {"5.", 5, 2},
        {"1e3", 1000, 3},
        {"1e", 1, 1},
        {"2E-2,", 0.02, 4},
        {"0x10", 16, 4},
        {"abc", 0, 0},
        {"-", 0, 0},
        {"-x", 0, 0},
        {"", 0, 0},
        {"-inf", 0, 4},
        {"infinity", 0, 8},
        {"nan", 0, 3},
        {"1e999", 0, 5},
        {"-1e999", 0, 6},
        {"12,5", 12, 2},
        {"--0.5", 0, 0},  // a second sign is no number
        {"+-3", 0, 0},
        {"-+3", 0, 0},
        {"++1", 0, 0},
        {" - 5", 0, 0},
    };
    for (const Case& c : cases) {
        size_t used = 99;
        EXPECT_DOUBLE_EQ(num_parse_double(c.text, &used), c.want) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
}

TEST(NumParse, IntegerLikeTheCRuntime)
{
    struct Case { const char* text; int32_t want; };
    // Integers beyond 32 bits stop at the nearest limit instead of wrapping.
    const Case cases[] = {
        {"42", 42}, {" -7x", -7}, {"+3", 3}, {"3.9", 3}, {"x1", 0}, {"", 0}, {"--5", 0}, {"+-3", 0},
        {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(num_parse_int(c.text), c.want) << c.text;
}

TEST(NumFormat, IgnoresTheProcessLocale)
{
    EXPECT_EQ(num_format("%.3f", 12.5), "12.500");
    EXPECT_EQ(num_format("(%d,%d)", 1, -2), "(1,-2)");
    EXPECT_EQ(num_format_fixed(0.1, 6), "0.100000");
    EXPECT_EQ(num_format_shortest(12.5), "12.5");
    // Widened to double, 0.1f is about 0.10000000149, so the digits must be chosen at float
    // precision.
    EXPECT_EQ(num_format_shortest(0.1f), "0.1");
    EXPECT_EQ(num_format_shortest(-3.0), "-3");
    std::string longText = num_format("%0300d", 7);
    EXPECT_EQ(longText.size(), 300u);
    EXPECT_EQ(longText.back(), '7');
}
