// Numbers in dialog fields: the two-operand expressions, the atof reading of a field's first 24
// characters, the printf formats of the dialogs and the grouping in thousands, all under the
// comma locale the tests run in.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "app/dialogs/dialog_numbers.h"

namespace {

constexpr DialogControl kControls[] = {
    {10, ControlKind::Field, "", nullptr, 0, 0, 40, 12},
    {11, ControlKind::Static, "label", nullptr, 0, 0, 40, 12},
};
constexpr DialogTemplate kTemplate{900, "数", "Numbers", 100, 40, kControls};

DialogView field_with(const std::string& text)
{
    DialogView view(kTemplate, false);
    view.set_text(10, text);
    return view;
}

}  // namespace

TEST(DialogNumbers, TheTestsRunUnderACommaLocale)
{
    const std::lconv* lc = std::localeconv();
    ASSERT_STREQ(lc->decimal_point, ",") << "de_DE.UTF-8 must be installed for these tests to mean anything";
}

TEST(DialogNumbers, EvalNumberAppliesOneOperatorAfterTheFirstNumber)
{
    struct Case {
        const char* text;
        double want;
        int result;
    };
    const Case cases[] = {
        {"12.5", 12.5, 0},
        {"3-2", 1.0, 1},
        {"-3-2", -5.0, 1},   // a leading minus is the sign of a
        {"-3", -3.0, 0},
        {"5*-2", -10.0, 1},  // b keeps its own sign
        {"7/0", 7.0, 1},     // a division by zero leaves a
        {"10/4", 2.5, 1},
        {"x5+1", 1.0, 1},    // a reads 0, the operator follows the first digit
        {"", 0.0, 0},
        {"abc", 0.0, 0},
        {"1e-3", 0.001, 0},  // the exponent's sign belongs to the number
        {"1E+3", 1000.0, 0},
        {"1.e-3", 0.001, 0},
        {"2e-3-1", 0.002 - 1.0, 1},
        {"e-3", 0.0, 0},     // no number before the 'e': the sign is no exponent, but it is first
        {"4+5+6", 9.0, 1},   // only one operator is applied
        {"  2 * 3", 6.0, 1},
        {"8/2junk", 4.0, 1},
        {"1.500", 1.5, 0},   // a point under the comma locale
        {"1,500", 1.0, 0},
    };
    for (const Case& c : cases) {
        double value = -99.0;
        EXPECT_EQ(dlg_eval_number(c.text, value), c.result) << c.text;
        EXPECT_DOUBLE_EQ(value, c.want) << c.text;
    }
}

TEST(DialogNumbers, FieldsReadLikeAtofFromTheirFirst24Characters)
{
    struct Case {
        std::string text;
        double want;
    };
    const Case cases[] = {
        {"1.500", 1.5},                              // a point, whatever the locale says
        {"1,5", 1.0},                                // a comma ends the number
        {"   -2.25mm", -2.25},
        {"+4", 4.0},
        {"abc", 0.0},
        {"", 0.0},
        {"--3", 0.0},
        {"1e999", 0.0},                              // not finite
        {"inf", 0.0},
        {"nan", 0.0},
        {std::string(23, '0') + "1234567", 1.0},     // 30 characters: "000...01" is read
        {"123456789012345678901234567890", 123456789012345678901234.0},
    };
    for (const Case& c : cases) {
        const DialogView view = field_with(c.text);
        EXPECT_DOUBLE_EQ(dlg_get_item_double(view, 10), c.want) << c.text;
    }
    EXPECT_DOUBLE_EQ(dlg_get_item_double(field_with("5"), 99), 0.0) << "a control that is not there reads 0";
}

TEST(DialogNumbers, ExpressionsInFieldsAreCutTo24CharactersToo)
{
    struct Case {
        std::string text;
        double want;
    };
    const Case cases[] = {
        {"3-2", 1.0},
        {"1e-3", 0.001},
        {std::string(22, ' ') + "4+5", 4.0},  // the "+5" lies beyond the 24th character
        {std::string(21, ' ') + "4+5", 9.0},
        {"1" + std::string(29, '0'), 1e23},     // 30 characters: the first 24 are read
        {"2*1" + std::string(27, '0'), 2e21},   // 30 characters: b is read from 21 of them
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(dlg_get_item_expr(field_with(c.text), 10), c.want) << c.text;
}

TEST(DialogNumbers, TheDialogFormatsShowPointsAndWidths)
{
    struct Case {
        const char* format;
        double value;
        const char* want;
        double reads;  // what the field then reads
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"%8.3f", 12.5, "  12.500", 12.5},
        {"%9.3f", -3.25, "   -3.250", -3.25},
        {"%5.3f", 0.1, "0.100", 0.1},
        {"%4.2f", 5.0, "5.00", 5.0},
        {"%12.5f", 1.0 / 3.0, "     0.33333", 0.33333},
        {"%4.2f", nan, "0.00", 0.0},
        {"%4.2f", std::numeric_limits<double>::infinity(), "0.00", 0.0},
    };
    for (const Case& c : cases) {
        DialogView view = field_with("old");
        dlg_set_item_double(view, 10, c.format, c.value);
        EXPECT_EQ(view.text(10), c.want) << c.format << " " << c.value;
        EXPECT_DOUBLE_EQ(dlg_get_item_double(view, 10), c.reads) << c.format;
    }
}

TEST(DialogNumbers, GroupingInThousandsKeepsTheSignInFront)
{
    struct Case {
        const char* digits;
        const char* want;
    };
    const Case cases[] = {
        {"1234567", "1,234,567"},
        {"123", "123"},
        {"1234", "1,234"},
        {"-123456", "-123,456"},
        {"-1234", "-1,234"},
        {"-12", "-12"},
        {"", ""},
        {"-9223372036854775808", "-9,223,372,036,854,775,808"},
        {"18446744073709551615", "18,446,744,073,709,551,615"},
    };
    for (const Case& c : cases) EXPECT_EQ(dlg_group_thousands(c.digits), c.want) << c.digits;
}

TEST(DialogNumbers, IntegersReadLikeAtoiFromTheirFirstCharacters)
{
    struct Case {
        const char* text;
        size_t chars;
        int32_t want;
    };
    const Case cases[] = {
        {"  42abc", 25, 42},           {"-7", 25, -7},          {"+3", 25, 3},
        {"x12", 25, 0},                {"", 25, 0},             {"3.9", 25, 3},
        {"99999999999", 25, INT32_MAX}, {"-99999999999", 25, INT32_MIN},
        {"123456", 3, 123},            {"     20000", 25, 20000},
    };
    for (const Case& c : cases) EXPECT_EQ(dlg_get_item_int(field_with(c.text), 10, c.chars), c.want) << c.text;
}

// What a field must hold to be read as a number: one number with blanks around it, or with
// expressions also a, operator, b as the expression reader takes them.
TEST(DialogNumbers, WhatCountsAsANumber)
{
    struct Case {
        const char* text;
        bool number, expression;
    };
    const Case cases[] = {
        {"12.5", true, true},      {"  -3 ", true, true},       {".5", true, true},      {"5.", true, true},
        {"1e-3", true, true},      {"+2E+2", true, true},       {"3-2", false, true},    {"5*-2", false, true},
        {"7 / 0", false, true},    {"-3-2", false, true},       {"", false, false},      {"   ", false, false},
        {"abc", false, false},     {"12mm", false, false},      {"x5+1", false, false},  {"-", false, false},
        {".", false, false},       {"1,5", false, false},       {"3-", false, false},    {"inf", false, false},
        {"1e", false, false},      {"2+3+4", false, false},
        {"1234567890123456789012345", true, true},  // the 25th character is not read
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dlg_text_is_number(c.text, false), c.number) << '"' << c.text << '"';
        EXPECT_EQ(dlg_text_is_number(c.text, true), c.expression) << '"' << c.text << "\" as an expression";
    }
}
