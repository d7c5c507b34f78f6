// NC word values: lengths by least increment and decimal point, the other readers, integers,
// comments and rounding.
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "nc/nc_words.h"
#include "tests/nc/test_nc_host.h"

namespace {

// A fresh interpreter over a controller with the given units and decimal-point rule.
struct Words {
    ControllerDef ctl;
    OffsetMemories mem;
    TestNcHost nc_host;
    NcContext nc{ctl, mem, nc_host};
    Words(int32_t unitsPerMm, int32_t decimalPoint)
    {
        ctl.unitsPerMm = unitsPerMm;
        ctl.decimalPoint = decimalPoint;
        nc_reset_state(nc);
    }
};

constexpr int32_t kNo = 0, kYes = 1, kOther = 2, kNormal = 3;

} // namespace

TEST(WordValues, LengthsFollowTheLeastIncrementAndTheDecimalPoint)
{
    struct Case {
        std::string line;  // the value starts behind the letter at 0
        int32_t unitsPerMm, decimalPoint;
        double want;
        int32_t end;        // where the position is left
        int32_t state;      // the decimal state afterwards
    };
    const Case cases[] = {
        {"X1000\n", 1000, kNo, 1.0, 5, 1},
        {"X1.\n", 1000, kNo, 1.0, 3, 2},
        {"X1000.\n", 1000, kNo, 1000.0, 6, 2},
        {"X-5\n", 1000, kNo, -0.005, 3, 1},
        {"X+7\n", 1000, kNo, 0.007, 3, 1},
        {"X1000\n", 1000, kYes, 1.0, 5, 1},
        {"X1000\n", 1000, kOther, 1.0, 5, 1},
        {"X1000\n", 1000, kNormal, 1000.0, 5, 3},
        {"X1.5\n", 1000, kNormal, 1.5, 4, 3},
        {"X10000\n", 10000, kNo, 1.0, 6, 1},
        {"X-25\n", 10000, kNo, -0.0025, 4, 1},
        {"X1.5\n", 10000, kNo, 1.5, 4, 2},
        {"X10000\n", 10000, kNormal, 10000.0, 6, 3},
        // The value ends at a comment, at the next letter, at the line end.
        {"X10.(TOP)\n", 1000, kNo, 10.0, 4, 2},
        {"X12Y5\n", 1000, kNo, 0.012, 3, 1},
        {"X12y5\n", 10000, kNo, 0.0012, 3, 1},
        {"X  12 \n", 1000, kNo, 0.012, 6, 1},
        {"X12", 1000, kNo, 0.012, 3, 1},
        {"X\n", 1000, kNo, 0.0, 1, 1},
        {"X1e3\n", 1000, kNo, 0.001, 2, 1},
        // Two signs are no number: the value reads 0, whatever the signs.
        {"X--5.\n", 1000, kNo, 0.0, 5, 2},
        {"X+-3.\n", 1000, kNormal, 0.0, 5, 3},
        {"X-+3000\n", 1000, kNo, 0.0, 7, 1},
        // A byte of a multibyte character is no letter: it stays in the value text and ends
        // the number there.
        {"X12\x82\xa0Y\n", 1000, kNo, 0.012, 5, 1},
        // Blanks behind a number make a value text longer than the reader takes; the number
        // itself fits, so it is read whole.
        {"X12." + std::string(100, ' ') + "Y\n", 1000, kNo, 12.0, 104, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Words w(c.unitsPerMm, c.decimalPoint);
        int32_t pos = 1;
        EXPECT_DOUBLE_EQ(nc_read_value(w.nc, pos, c.line), c.want);
        EXPECT_EQ(pos, c.end);
        EXPECT_EQ(w.nc.nc_decimal_state, c.state);
    }
}

TEST(WordValues, DecimalStateFollowsTheLastLengthWord)
{
    Words w(1000, kNo);
    const std::string line = "X1.Y2000Z3.\n";
    int32_t pos = 1;
    EXPECT_DOUBLE_EQ(nc_read_value(w.nc, pos, line), 1.0);
    EXPECT_EQ(w.nc.nc_decimal_state, 2);
    pos += 1;
    EXPECT_DOUBLE_EQ(nc_read_value(w.nc, pos, line), 2.0);
    EXPECT_EQ(w.nc.nc_decimal_state, 1);
    pos += 1;
    EXPECT_DOUBLE_EQ(nc_read_value(w.nc, pos, line), 3.0);
    EXPECT_EQ(w.nc.nc_decimal_state, 2);
}

TEST(WordValues, OtherReaders)
{
    struct Case {
        const char* name;
        std::string line;
        int32_t decimalPoint;
        double want;
        int32_t end;  // position afterwards; the start is 1
    };
    const Case cases[] = {
        {"plain", "F1500\n", kNo, 1500.0, 5},
        {"plain", "F12.5S100\n", kNo, 12.5, 5},
        {"div1000", "R45000\n", kNo, 45.0, 1},
        {"div1000", "R45.\n", kNo, 45.0, 1},
        {"div100000", "R4500000\n", kNo, 45.0, 1},
        {"div1", "P2\n", kNo, 2.0, 1},
        {"div0", "P7\n", kNo, 7.0, 1},
        {"inc", "P1500\n", kNo, 1.5, 1},
        {"inc", "P1.5\n", kNo, 1.5, 1},
        {"inc", "P1500\n", kNormal, 1.5, 1},
        {"inc2", "Q2000\n", kNo, 2.0, 1},
        {"inc2", "Q2000\n", kNormal, 2000.0, 1},
        {"inc2", "Q2.(SET-UP)\n", kNo, 2.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.line);
        Words w(1000, c.decimalPoint);
        int32_t pos = 1;
        double got = 0;
        std::string_view name = c.name;
        if (name == "plain") got = nc_read_value_plain(w.nc, pos, c.line);
        else if (name == "div1000") got = nc_read_value_div(w.nc, pos, c.line, 1000);
        else if (name == "div100000") got = nc_read_value_div(w.nc, pos, c.line, 100000);
        else if (name == "div1") got = nc_read_value_div(w.nc, pos, c.line, 1);
        else if (name == "div0") got = nc_read_value_div(w.nc, pos, c.line, 0);
        else if (name == "inc") got = nc_read_value_inc(w.nc, pos, c.line);
        else if (name == "inc2") got = nc_read_value_inc2(w.nc, pos, c.line);
        EXPECT_DOUBLE_EQ(got, c.want);
        EXPECT_EQ(pos, c.end);
    }
}

// A number that runs on past the characters the reader takes cannot be read whole: every reader
// raises the alarm, and still moves the position (where it does) past the whole value text.
TEST(WordValues, ANumberLongerThanTheReaderTakesIsAnAlarm)
{
    struct Case {
        const char* what;
        std::string value;  // behind the letter
        bool alarm;
    };
    const std::string digits79(79, '1');
    const Case cases[] = {
        {"79 digits", digits79, false},
        {"80 digits", digits79 + "1", true},
        {"400 digits", std::string(400, '7'), true},
        {"79 digits and the point", digits79 + ".", true},
        {"leading zeros past 79", std::string(100, '0') + "5", true},
        {"blanks before the number, past 79", std::string(78, ' ') + "12", true},
        {"a short number and blanks", "5." + std::string(200, ' '), false},
        {"a short number and other text", "5.#" + std::string(200, '1'), false},
    };
    const char* readers[] = {"length", "plain", "div", "inc", "inc2"};
    for (const Case& c : cases) {
        for (std::string_view reader : readers) {
            SCOPED_TRACE(std::string(c.what) + " " + std::string(reader));
            Words w(1000, kNo);
            const std::string line = "X" + c.value + "Y1.\n";
            int32_t pos = 1;
            if (reader == "length") nc_read_value(w.nc, pos, line);
            else if (reader == "plain") nc_read_value_plain(w.nc, pos, line);
            else if (reader == "div") nc_read_value_div(w.nc, pos, line, 1000);
            else if (reader == "inc") nc_read_value_inc(w.nc, pos, line);
            else nc_read_value_inc2(w.nc, pos, line);
            EXPECT_EQ(w.nc.nc_alarm, c.alarm ? kNcAlarmNumberTooLong : 0);
            if (reader == "length" || reader == "plain") {
                EXPECT_EQ(pos, int32_t(1 + c.value.size()));
            }
        }
    }
}

TEST(WordValues, IntegersAfterALetter)
{
    struct Case {
        std::string line;
        int32_t want;
        int32_t end;
    };
    const Case cases[] = {
        {"M3S1000\n", 3, 2},
        {"MX10\n", 0, 5},           // nothing between M and X: the rest of the block is dropped
        {"M(STOP)\n", 0, 8},
        {"T12(ENDMILL)\n", 12, 3},
        {"N 15 G1\n", 15, 5},
        {"M-3\n", -3, 3},
        {"G1.5X2\n", 1, 4},
        {"G1", 1, 2},
        {"M99999999999\n", std::numeric_limits<int32_t>::max(), 12},
        {"D", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int32_t pos = 1;
        EXPECT_EQ(nc_scan_int_to_letter(pos, c.line), c.want);
        EXPECT_EQ(pos, c.end);
    }
}

TEST(WordValues, CommentsAndBlankMatch)
{
    int32_t pos = 1;
    nc_skip_comment(pos, "(TOP)X1\n");
    EXPECT_EQ(pos, 5);
    pos = 1;
    nc_skip_comment(pos, "(NO END\n");
    EXPECT_EQ(pos, 8);

    EXPECT_EQ(nc_skip_blanks_match("G10 \tL2", 2, 'L'), 5);
    EXPECT_EQ(nc_skip_blanks_match("G10 \tL2", 3, 'L'), 5);
    EXPECT_EQ(nc_skip_blanks_match("G10 \tP2", 2, 'L'), -1);
    EXPECT_EQ(nc_skip_blanks_match("L", 0, 'L'), -1);  // the character at the position is not examined
    EXPECT_EQ(nc_skip_blanks_match("G10  ", 2, 'L'), -1);
}

TEST(WordValues, RoundingToWholeUnits)
{
    struct Case {
        double x;
        int32_t unitsPerMm;
        int32_t want;
    };
    const Case cases[] = {
        {0.0005, 1000, 1},
        {-0.0005, 1000, -1},
        {0.0, 1000, 0},
        {0.0004, 1000, 0},
        {-0.0004, 1000, 0},
        {0.0015, 1000, 2},
        {12.3456, 1000, 12346},
        {-12.3454, 1000, -12345},
        {0.00005, 10000, 1},
        {1.00004, 10000, 10000},
        {0.005, 100, 1},
        {1e30, 1000, std::numeric_limits<int32_t>::max()},
        {-1e30, 1000, std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<double>::quiet_NaN(), 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " at " + std::to_string(c.unitsPerMm));
        Words w(c.unitsPerMm, kNo);
        EXPECT_EQ(nc_to_int_units(w.nc, c.x), c.want);
        EXPECT_EQ(nc_round_to_units(w.nc, c.x), c.want);
    }
}

TEST(WordValues, OnlyAsciiLettersEndAValue)
{
    for (int c = 0; c < 256; ++c) {
        char ch = char(c);
        bool want = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '(' || c == '\n';
        EXPECT_EQ(nc_is_value_end(ch), want) << c;
    }
}
