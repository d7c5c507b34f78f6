// The optimised NC and cut-data outputs from scripted steps: number formats, feed choice, block
// grouping with its escapes, the head and T/M/S lines, the exact cut-data text and bytes, the
// names and the refusals and failures that leave the files on disk whole.
#include "links/opt_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "../test_util.h"

namespace {

// A load above 25 picks 200, above 15 picks 400, above 5 picks 800, and anything lower falls
// through to 1200. There is one more feed than there are thresholds, and the expected F words in
// the tests below rest on these numbers.
ToolFeedTable slot_table()
{
    // OPT-F 200, 25, 400, 15, 800, 5, 1200 on row A.
    ToolFeedTable t;
    t.defined[0] = 1;
    // Counts the thresholds, not the feeds; the fallback feed sits at index count.
    t.count[0] = 3;
    t.feed[0] = {200, 400, 800, 1200};
    t.threshold[0] = {25, 15, 5};
    return t;
}

// A work whose highest point under every move is `height`, recording what it was asked.
struct FlatWork : OptWorkQuery {
    double height = 0;
    // Lets a test prove how often the writer needed the height: not at all for a pure Z escape,
    // once for a single move across.
    int asked = 0;
    double max_height_under_move(const OptVec&, const OptVec&) override
    {
        ++asked;
        return height;
    }
};

// Outputs in a temporary folder, fed step by step.
struct Script {
    // Declared first so that it is destroyed last, after the outputs that write into the folder.
    TempDir dir;
    ToolFeedTable table = slot_table();
    OptOutputConfig cfg;
    OptOutputs o;
    OptEnv env;
    FlatWork work;
    ReportErrors errors;
    RecordingMessageHost boxes;

    // The outputs and env keep pointers to members of this same object (table, work, errors,
    // boxes), so a Script must not be copied or moved once built.
    Script()
    {
        cfg.optNc = 1;
        cfg.cutData = 0;
        cfg.mergeThreshold = 1.0;
        // The approach feed of 200 equals the table's feed for the default area of 30. A cut that
        // follows an escape therefore keeps the same feed, and the expected texts show no new F
        // word there.
        env.tool = OptTool{1, &table, 200, 1200, 0};
        env.work = &work;
        env.workTop = 0;
        errors.warn = &boxes;
        o.errors = &errors;
    }
    std::string nc_path() const { return dir.file("OPTNC.NC"); }
    // Modes 3 and up are binary and take the .BIN name; the lower modes are text.
    std::string cut_path() const { return dir.file(cfg.cutData >= 3 ? "CUTDATA.BIN" : "CUTDATA.TXT"); }
    // The tests change cfg and the tool before this call, because this is where the configuration
    // is handed to the outputs; step and arc do not pass it again.
    int open(const OptVec& start = {0, 0, 0}) { return out_open_outputs(o, cfg, nc_path(), cut_path(), env.tool, start); }
    // One step of line `line`: cut with `area` (class A) or in air.
    void step(int32_t line, int32_t k, bool cut, const OptVec& p, double area = 30, int32_t motion = 1)
    {
        OptStep s;
        s.motion = motion;
        s.feed = 100;
        s.blockLine = line;
        s.point = p;
        // Class 0 selects row A of the table and -1 means no cut. The area is zeroed with it, so
        // an air step carries no load.
        s.cutClass = cut ? 0 : -1;
        s.area = cut ? area : 0;
        // The line count and the point in env are brought up to the step before out_step sees
        // them, so env and step agree on where the tool is.
        env.lineCount = line;
        env.point = p;
        out_step(o, env, cut ? 1 : 0, k, s);
    }
    void arc(int32_t k, int32_t plane, const OptVec& centre, const OptVec& p, int32_t motion = 2)
    {
        OptStep s;
        s.motion = motion;
        s.plane = plane;
        s.feed = 100;
        s.blockLine = 1;
        s.point = p;
        s.centre = centre;
        s.cutClass = 0;
        s.area = 30;
        env.lineCount = 1;
        env.point = p;
        out_step(o, env, 1, k, s);
    }
    // The last block or escape is still held back until the close, so the text is complete only
    // after it. EXPECT is used because the ASSERT macros cannot stand in a function that returns a
    // value.
    std::string close()
    {
        EXPECT_EQ(out_close_outputs(o, env, true), 1);
        return read_file(nc_path());
    }
};

}  // namespace

TEST(OptOutputNumbers, UnitsAndDecimalModes)
{
    struct Case { int32_t units; int32_t mode; int64_t value; const char* want; };
    // The value is a whole number of 1/units: 1500 is 1.5 at 1000 units, 15.0 at 100 and 0.15 at
    // 10000. Trailing zeros go, but one decimal stays, and the sign has to survive a whole part of
    // zero, as in -5 giving X-0.005.
    const Case cases[] = {
        {1000, 0, 1500, "X1500"}, {1000, 0, 20, "X20"}, {1000, 0, -5, "X-5"}, {1000, 0, 0, "X0"},
        {100, 0, -1500, "X-1500"}, {10000, 0, 5, "X5"},
        {1000, 1, 1500, "X1.5"}, {1000, 1, 20, "X0.02"}, {1000, 1, 5, "X0.005"}, {1000, 1, 0, "X0.0"},
        {1000, 3, -1500, "X-1.5"}, {1000, 3, -5, "X-0.005"}, {1000, 3, 20, "X0.02"},
        {100, 1, 1500, "X15.0"}, {100, 1, 20, "X0.2"}, {100, 1, 5, "X0.05"}, {100, 3, 0, "X0.0"},
        {100, 3, -1500, "X-15.0"}, {100, 3, -5, "X-0.05"},
        {10000, 1, 1500, "X0.15"}, {10000, 1, 20, "X0.002"}, {10000, 1, 5, "X0.0005"}, {10000, 3, 0, "X0.0"},
        {10000, 3, -1500, "X-0.15"}, {10000, 3, -5, "X-0.0005"},
        {1000, 2, 1500, "X1500"},  // mode 2 is not a decimal mode
    };
    for (const Case& c : cases) {
        OptOutputConfig cfg;
        cfg.units = c.units;
        cfg.decimalMode = c.mode;
        EXPECT_EQ(out_format_nc_number(cfg, "X", c.value), c.want) << c.units << " mode " << c.mode << " " << c.value;
    }
    // The default configuration counts in thousandths, so 0.0005 is exactly half a unit and shows
    // the direction of rounding.
    OptOutputConfig cfg;
    EXPECT_EQ(out_nc_units(cfg, 0.0005), 1);     // half away from zero
    EXPECT_EQ(out_nc_units(cfg, -0.0005), -1);
    EXPECT_EQ(out_nc_units(cfg, 3.0e9), 3000000000000LL);  // beyond 32 bits
}

TEST(OptOutputFeeds, TableLookupByLoad)
{
    const ToolFeedTable t = slot_table();
    struct Case { double area; int32_t cls; int32_t want; };
    const Case cases[] = {
        {30, 0, 200}, {20, 0, 400}, {10, 0, 800}, {2, 0, 1200},
        {25, 0, 400},   // a load equal to a threshold does not exceed it
        {5, 0, 1200}, {5.01, 0, 800},
        {30, 2, 200},   // class U has no row: row A
        {30, -1, 200},  // no class: row A
    };
    for (const Case& c : cases)
        EXPECT_EQ(out_lookup_optimised_feed(&t, c.cls, c.area, 77), c.want) << c.area << " class " << c.cls;

    ToolFeedTable zero = t;
    zero.count[0] = 0;
    EXPECT_EQ(out_lookup_optimised_feed(&zero, 0, 30, 77), 200);  // count 0: feed[0]
    // Once row 1 is defined, class 1 uses it instead of falling back to row A: a load of 30
    // exceeds its threshold of 1 and gives 90, where row A would have given 200.
    ToolFeedTable rowV = t;
    rowV.defined[1] = 1;
    rowV.count[1] = 1;
    rowV.feed[1] = {90, 95};
    rowV.threshold[1] = {1};
    EXPECT_EQ(out_lookup_optimised_feed(&rowV, 1, 30, 77), 90);
    EXPECT_EQ(out_lookup_optimised_feed(&rowV, 1, 0.5, 77), 95);
    ToolFeedTable none;
    EXPECT_EQ(out_lookup_optimised_feed(&none, 0, 30, 77.9), 77);  // no row: programmed feed, truncated
    EXPECT_EQ(out_lookup_optimised_feed(nullptr, 0, 30, 77), 77);
    ToolFeedTable wild = t;
    wild.count[0] = 500;  // a count beyond the table reads no further than its last feed
    wild.feed[0][19] = 3;
    // A load of -1 exceeds neither the three set thresholds nor the zeros after them, so the
    // search runs through to the last feed, the 3 put at index 19.
    EXPECT_EQ(out_lookup_optimised_feed(&wild, 0, -1, 77), 3);
}

TEST(OptOutputFeeds, ChoiceByMoveClassAndSettings)
{
    const ToolFeedTable t = slot_table();
    struct Case { const char* name; int32_t motion; int32_t cls; int32_t optCut; int32_t aircut; bool escapePending;
                  bool table; int32_t want; };
    // The possible results all differ, so the number tells which source was used: 150 is the
    // approach feed, 400 the table at area 20, 1200 the last feed of row A, 5000 the programmed
    // feed and 9000 the machine maximum.
    const Case cases[] = {
        {"rapid escape: programmed", 0, 0, 1, 1, false, true, 5000},
        {"rapid cut, OPT-CUT NO: approach", 0, 1, 0, 1, false, true, 150},
        {"rapid cut after an escape: approach", 0, 1, 1, 1, true, true, 150},
        {"rapid cut: lookup", 0, 1, 1, 0, false, true, 400},
        {"air feed, MAXOPTF with row A", 1, 0, 1, 2, false, true, 1200},
        {"air feed, MAXOPTF without a table", 1, 0, 1, 2, false, false, 9000},
        {"air feed, other: machine maximum", 1, 0, 1, 3, false, true, 9000},
        {"air feed, ESCAPE: programmed", 1, 0, 1, 1, false, true, 5000},
        {"cut, OPT-CUT NO keeps the programmed feed", 1, 1, 0, 1, false, true, 5000},
        {"cut, OPT-CUT ESCAPE: programmed", 1, 1, 2, 1, false, true, 5000},
        {"cut after an escape: approach", 1, 1, 1, 1, true, true, 150},
        {"cut: lookup", 1, 1, 1, 1, false, true, 400},
        {"arc cut: lookup", 3, 1, 1, 1, false, true, 400},
    };
    for (const Case& c : cases) {
        OptOutputs o;
        o.cfg.optCut = c.optCut;
        o.cfg.optAircut = c.aircut;
        o.cfg.machineMaxFeed = 9000;
        // A pending class of 0 stands for an escape not yet written, which makes the next cut an
        // approach.
        o.w.pendingClass = c.escapePending ? 0 : 1;
        const OptTool tool{1, c.table ? &t : nullptr, 150, 1200, 0};
        OptStep s;
        s.motion = c.motion;
        // The fraction shows that the programmed feed is truncated: 5000.7 comes out as 5000, not
        // 5001.
        s.feed = 5000.7;
        s.cutClass = 0;
        s.area = 20;
        EXPECT_EQ(out_choose_output_feed(o, tool, s, c.cls), c.want) << c.name;
    }
}

TEST(OptOutputBlocks, FeedChangeInMidMoveStartsABlock)
{
    Script f;
    ASSERT_EQ(f.open({0, 0, 10}), 1);
    // Steps 1 and 2 both have a load of 30, so feed 200, and merge into one block ending at X2
    // Z-3. Step 3 has a load of 2, which gives 1200 and splits the move. Y never changes and G01
    // stays in force, so neither is repeated.
    f.step(1, 1, true, {1, 0, -3}, 30);
    f.step(1, 2, true, {2, 0, -3}, 30);
    f.step(1, 3, true, {3, 0, -3}, 2);
    f.step(2, 1, true, {4, 0, -3}, 2);  // a new move: a new block even at the same feed
    EXPECT_EQ(f.close(), "G01X2000Z-3000F200\nX3000F1200\nX4000\n");
}

TEST(OptOutputBlocks, EscapeAtTheMergeThresholdMergesOneAboveDoesNot)
{
    struct Case { double leave; const char* want; };
    // At a length of exactly 1.0 the air move is swallowed by the next cut, giving one X2000
    // block. At 1.001 it becomes a rapid up, across and down; Z3500 is the highest point of 0.5
    // plus a clearance of 3.
    const Case cases[] = {
        {1.0, "G01Z-1000F200\nX2000\n"},
        {1.001, "G01Z-1000F200\nG00Z3500\nX1001\nZ-1000\nG01X2000\n"},
    };
    for (const Case& c : cases) {
        Script f;
        f.work.height = 0.5;
        ASSERT_EQ(f.open(), 1);
        // The three steps share line and step number, so a split between them can only come from
        // the change between cut and air.
        f.step(1, 1, true, {0, 0, -1});
        f.step(1, 1, false, {c.leave, 0, -1});
        f.step(1, 1, true, {2, 0, -1});
        EXPECT_EQ(f.close(), c.want) << c.leave;
    }
}

TEST(OptOutputBlocks, PureZEscapeWritesTheStartZFirst)
{
    Script f;
    ASSERT_EQ(f.open(), 1);
    f.step(1, 1, true, {0, 0, -1});
    // The two air moves, to Z5 and then Z10, join into one escape, so only the final Z10000
    // appears after the start Z.
    f.step(2, 1, false, {0, 0, 5});
    f.step(3, 1, false, {0, 0, 10});
    f.step(4, 1, true, {0, 0, -2});
    EXPECT_EQ(f.close(), "G01Z-1000F200\nG00Z-1000\nZ10000\nG01Z-2000\n");
    // Without travel in X or Y there is nothing to clear, so the work is not asked for its height.
    EXPECT_EQ(f.work.asked, 0);
}

TEST(OptOutputBlocks, ArcPlaneChangeAndLatheFactor)
{
    Script f;
    f.cfg.machineFactor = 2;
    ASSERT_EQ(f.open(), 1);
    // A quarter about X5 in XY, then a quarter about X5 Z-5 in ZX: radius 5 at both ends.
    f.arc(1, 17, {5, 0, 0}, {5, 5, 0});
    f.arc(2, 18, {5, 5, -5}, {10, 5, -5});
    // X doubled, I and K not.
    EXPECT_EQ(f.close(), "G02X10000Y5000I5000F200\nG18X20000Z-5000K-5000\n");
}

// Arcs of radius 5 from the origin in each plane and direction: the offsets from the start to
// the centre with their signs, in the plane's order (ZX: K before I), zero offsets left out.
TEST(OptOutputBlocks, ArcWordsOfEachPlane)
{
    struct Case {
        const char* what;
        int32_t plane, motion;
        OptVec centre, end;
        int32_t factor;
        const char* want;
    };
    const Case cases[] = {
        {"XY clockwise", 17, 2, {5, 0, 0}, {5, 5, 0}, 1, "G02X5000Y5000I5000F200\n"},
        {"XY counter-clockwise, I and J negative", 17, 3, {-3, -4, 0}, {2, -4, 0}, 1,
         "G03X2000Y-4000I-3000J-4000F200\n"},
        {"ZX clockwise, K negative", 18, 2, {3, 0, -4}, {6, 0, 0}, 1, "G18G02X6000K-4000I3000F200\n"},
        {"ZX counter-clockwise, I negative", 18, 3, {-4, 0, 3}, {-8, 0, 0}, 1, "G18G03X-8000K3000I-4000F200\n"},
        {"YZ clockwise", 19, 2, {0, 3, 4}, {0, 6, 0}, 1, "G19G02Y6000J3000K4000F200\n"},
        {"YZ counter-clockwise, J negative", 19, 3, {0, -4, 3}, {0, -8, 0}, 1, "G19G03Y-8000J-4000K3000F200\n"},
        {"ZX on a lathe: X doubled, I not", 18, 2, {3, 0, -4}, {6, 0, 0}, 2, "G18G02X12000K-4000I3000F200\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Guards the table itself: start and end must both lie 5 from the centre, or the case
        // would describe an impossible arc.
        for (const OptVec& p : {OptVec{0, 0, 0}, c.end})
            ASSERT_NEAR(std::hypot(p[0] - c.centre[0], p[1] - c.centre[1], p[2] - c.centre[2]), 5.0, 1e-12)
                << "an arc that exists";
        Script f;
        f.cfg.machineFactor = c.factor;
        ASSERT_EQ(f.open(), 1);
        f.arc(1, c.plane, c.centre, c.end, c.motion);
        EXPECT_EQ(f.close(), c.want);
    }
}

TEST(OptOutputBlocks, PendingBlockComesOutBeforeASecondG92)
{
    Script f;
    f.cfg.machineFactor = 2;
    ASSERT_EQ(f.open(), 1);
    out_write_start_position(f.o, f.env, {1, 2, 50});
    f.step(1, 1, true, {3, 2, 50});
    // The block to X3 belongs to the old coordinates, so it must be written before the new G92
    // shifts them. After a G92 the modal G01 and F200 are written again, and unchanged axes are
    // judged against the new position: Y is 0 already and is left out.
    out_write_start_position(f.o, f.env, {0, 0, 50});
    f.step(2, 1, true, {2, 0, 0});
    EXPECT_EQ(f.close(), "G92X2000Y2000Z50000\nG01X6000F200\nG92X0Y0Z50000\nG01X4000Z0F200\n");
}

TEST(OptOutputBlocks, FinalEscapeGoesUpBeforeAcrossAndAcrossBeforeDown)
{
    struct Case { double endZ; const char* want; };
    // From Z-1, an end at Z20 is higher, so Z goes first and X travels at the top. An end at Z-2
    // is lower, so X travels at Z-1 and Z comes down last.
    const Case cases[] = {
        {20, "G01Z-1000F200\nG00Z20000\nX5000\n"},
        {-2, "G01Z-1000F200\nG00X5000\nZ-2000\n"},
    };
    for (const Case& c : cases) {
        Script f;
        ASSERT_EQ(f.open(), 1);
        f.step(1, 1, true, {0, 0, -1});
        // No cut follows, so this escape is still pending when the outputs are closed, and the
        // close has to write it.
        f.step(2, 1, false, {5, 0, c.endZ});
        EXPECT_EQ(f.close(), c.want) << c.endZ;
    }
}

TEST(OptOutputBlocks, EscapeClearsTheWorkUnderTheMoveInTheWorkFrame)
{
    Script f;
    // The tip stands at programmed Z + originZ - tool length. The cut at Z105 is thus at -295,
    // below the work top of -280. The retract must reach -290 + 3 = -287, which is programmed
    // Z113; clearing the work top instead would give Z123.
    f.env.originZ = -300;
    f.env.tool.length = 100;
    f.env.workTop = -280;
    f.cfg.escapeHeight = 3;
    f.work.height = -290;  // the highest point under the move, tip frame
    ASSERT_EQ(f.open({0, 0, 150}), 1);
    f.step(1, 1, true, {0, 0, 105});
    f.step(2, 1, false, {10, 0, 105});
    f.step(3, 1, true, {10, 0, 105});
    const std::string text = f.close();
    const size_t at = text.find("G00Z");
    ASSERT_NE(at, std::string::npos) << text;
    // Skips the four characters of G00Z, and the number ends at the line break; dividing by 1000
    // undoes the default units.
    const double z = std::stod(text.substr(at + 4)) / 1000.0;
    // The tip at the retract height stands ESCAPE-HEIGHT above the highest point.
    EXPECT_DOUBLE_EQ(z + f.env.originZ - f.env.tool.length, f.work.height + 3.0) << text;
    // The escape crosses from X0 to X10 in one piece, so a single query covers it.
    EXPECT_EQ(f.work.asked, 1);
}

TEST(OptOutputBlocks, ToolMachineAndSpindleLines)
{
    struct Case { int32_t t, m, s; const char* want; };
    // T0, M-1 and S0 mean that the block has no such word. T and M are padded to two digits, and a
    // block left with no words adds no line.
    const Case cases[] = {
        {5, 6, 3000, "G01X1000F200\nT05M06S3000\n"},
        {0, 3, 1200, "G01X1000F200\nM03S1200\n"},
        {0, 98, 0, "G01X1000F200\n"},   // a subprogram call is not copied
        {0, 99, 0, "G01X1000F200\n"},
        {12, -1, 0, "G01X1000F200\nT12\n"},
    };
    for (const Case& c : cases) {
        Script f;
        ASSERT_EQ(f.open(), 1);
        f.step(1, 1, true, {1, 0, 0});
        // The G01 block is still pending here and has to come out ahead of the T, M and S line.
        out_write_block_words(f.o, f.env, c.t, c.m, c.s);
        EXPECT_EQ(f.close(), c.want) << c.t << " " << c.m << " " << c.s;
    }
}

TEST(OptOutputBlocks, StartCharacterAndDecimalWords)
{
    Script f;
    f.cfg.startChar = '%';
    f.cfg.decimalMode = 1;
    ASSERT_EQ(f.open(), 1);
    f.step(1, 1, true, {1.5, 0.02, -0.005});
    // The start character frames the program at both ends. Decimal mode applies to the axis words,
    // while F stays a whole number.
    EXPECT_EQ(f.close(), "%\nG01X1.5Y0.02Z-0.005F200\n%\n");
}

TEST(OptCutData, TextLinesExact)
{
    Script f;
    f.cfg.optNc = 0;
    f.cfg.cutData = 1;
    f.cfg.startChar = '%';
    // Doubles X in the G92 line only: X1 becomes X2.000000 there, while the step lines keep
    // X1.000000.
    f.cfg.machineFactor = 2;
    ASSERT_EQ(f.open(), 1);
    out_write_start_position(f.o, f.env, {1, 2, 3});
    // Comes out as N7(0001), line and step number. F100 is the programmed feed, and the bracket
    // holds the load 2.5 and the output feed 1200, since 2.5 exceeds no threshold.
    f.step(7, 1, true, {1, 2, 3}, 2.5);
    f.step(8, 1, false, {1, 2, 10}, 0, 0);
    out_cut_data_tool(f.o, 5);
    // Motion 132 is a curve and is written as NURBS in place of a G code.
    f.step(9, 3, true, {1.25, 2, 10}, 30, 132);
    ASSERT_EQ(out_close_outputs(f.o, f.env, true), 1);
    EXPECT_FALSE(std::filesystem::exists(f.nc_path()));
    EXPECT_EQ(read_file(f.cut_path()), "%\n"
                                       "G92X2.000000Y2.000000Z3.000000\n"
                                       "N7(0001)G01X1.000000Y2.000000Z3.000000F100(A2.500000F1200)\n"
                                       "N8(0001)G00X1.000000Y2.000000Z10.000000(N)\n"
                                       "T05\n"
                                       "N9(0003)NURBSX1.250000Y2.000000Z10.000000F100(A30.000000F200)\n"
                                       "%\n");
}

namespace {

// Little-endian bytes built here, independently of the writer.
struct Bytes {
    std::string b;
    // The number of bytes comes from the argument's type, so callers must give the exact width:
    // 1.0f adds four bytes where 1.0 would add eight. Returning the object lets fields be chained
    // in file order.
    template <class T> Bytes& le(T v)
    {
        uint8_t raw[sizeof v];
        std::memcpy(raw, &v, sizeof v);
        for (size_t i = 0; i < sizeof v; ++i) b += char(raw[i]);  // the test hosts are little-endian
        return *this;
    }
};

}  // namespace

TEST(OptCutData, BinaryRecordsAreDeltaCoded)
{
    // The same load field carries the cut area (2.5) without torque and the moment (6.25) with it;
    // the rest of the record is unchanged.
    for (int32_t torque : {0, 1}) {
        Script f;
        f.cfg.optNc = 0;
        f.cfg.cutData = 3;
        f.cfg.torque = torque;
        ASSERT_EQ(f.open({0, 0, 10}), 1);
        OptStep s;
        s.motion = 1;
        s.feed = 100.9;
        s.blockLine = 7;
        s.point = {1, 2, 3};
        s.cutClass = 0;
        s.area = 2.5;
        s.moment = 6.25;
        f.env.lineCount = 7;
        out_step(f.o, f.env, 1, 1, s);
        // The step number goes from 1 to 2 but is not part of a binary record, so nothing counts
        // as changed.
        out_step(f.o, f.env, 1, 2, s);  // the same again: flags only
        s.point[0] = 1.5;
        // The area and moment are left as they were, so the load does not change and must not be
        // written again; class -1 is stored as 255.
        s.cutClass = -1;
        out_step(f.o, f.env, 0, 3, s);
        ASSERT_EQ(out_close_outputs(f.o, f.env, true), 1);

        Bytes want;
        want.le(0.0f).le(0.0f).le(10.0f);  // head: the start point
        // Line (0 before), motion (92 before), X, Y, Z, feed and class (255 before); load and output feed.
        want.le(uint8_t(0xFE)).le(uint8_t(0x03)).le(int32_t(7)).le(uint8_t(1)).le(1.0f).le(2.0f).le(3.0f);
        want.le(int32_t(100)).le(uint8_t(0)).le(torque ? 6.25f : 2.5f).le(int32_t(1200));
        want.le(uint8_t(0)).le(uint8_t(0));
        // X and the class change; in air the output feed is the programmed one.
        want.le(uint8_t(0x88)).le(uint8_t(0x02)).le(1.5f).le(uint8_t(255)).le(int32_t(100));
        EXPECT_EQ(read_file(f.cut_path()), want.b) << "torque " << torque;
    }
}

TEST(OptOutputNames, FixedAndAutoNaming)
{
    struct Case { const char* nc; int32_t autoName; int32_t cutData; const char* dir; const char* wantNc;
                  const char* wantCut; };
    // An empty folder setting falls back to the third argument, /nc. Auto naming keeps the
    // program's name up to its first dot, so a.b.nc gives a.ONC. Cut-data mode 0 yields no name at
    // all.
    const Case cases[] = {
        {"/w/pocket.nc", 0, 1, "", "/nc/OPTNC.NC", "/nc/CUTDATA.TXT"},
        {"/w/pocket.nc", 0, 4, "", "/nc/OPTNC.NC", "/nc/CUTDATA.BIN"},
        {"/w/pocket.nc", 1, 2, "", "/nc/pocket.ONC", "/nc/pocket.TXT"},
        {"/w/pocket.nc", 1, 3, "/out/", "/out/pocket.ONC", "/out/pocket.BIN"},
        {"/w/job", 1, 1, "", "/nc/job.ONC", "/nc/job.TXT"},
        {"/w/a.b.nc", 1, 1, "", "/nc/a.ONC", "/nc/a.TXT"},
        {"/w/pocket.nc", 0, 0, "", "/nc/OPTNC.NC", ""},
    };
    for (const Case& c : cases) {
        OptimizeSettings s;
        s.opt_nc_auto_name = s.cut_data_auto_name = c.autoName;
        s.cut_data_mode = c.cutData;
        s.opt_nc_dir = s.cut_data_dir = c.dir;
        EXPECT_EQ(out_optnc_file_name(s, c.nc, "/nc"), c.wantNc) << c.nc;
        EXPECT_EQ(out_cutdata_file_name(s, c.nc, "/nc"), c.wantCut) << c.nc;
    }
    OptimizeSettings s;
    s.opt_nc_auto_name = 1;
    const std::string longName(80, 'n');
    // The stem is cut to 63 characters before the ending is added, so the ending survives a long
    // name.
    EXPECT_EQ(out_optnc_file_name(s, "/w/" + longName, "/nc"), "/nc/" + std::string(63, 'n') + ".ONC");
}

TEST(OptOutputNames, OutputThatIsTheProgramBeingReadIsRefused)
{
    TempDir dir;
    write_file(dir.file("OPTNC.NC"), "G0X0\n");
    write_file(dir.file("pocket.ONC"), "G0X0\n");
    // The program is opened through a link here, so comparing the two path texts would miss that
    // both are the same file.
    std::filesystem::create_symlink(dir.file("pocket.ONC"), dir.file("link.nc"));
    OptOutputConfig cfg;
    cfg.optNc = 1;
    // A non-empty answer is the reason for refusing; an empty one means the names are accepted.
    EXPECT_NE(out_check_output_names(cfg, dir.file("OPTNC.NC"), "", dir.file("OPTNC.NC")), "");
    EXPECT_NE(out_check_output_names(cfg, dir.file("pocket.ONC"), "", dir.file("link.nc")), "");
    EXPECT_EQ(out_check_output_names(cfg, dir.file("OPTNC.NC"), "", dir.file("pocket.ONC")), "");
    cfg.cutData = 1;
    EXPECT_NE(out_check_output_names(cfg, dir.file("OPTNC.NC"), dir.file("pocket.ONC"), dir.file("pocket.ONC")), "");
    // This path ends in a folder and names no file, so it cannot be an output.
    EXPECT_NE(out_check_output_names(cfg, dir.file("x/../"), "", dir.file("pocket.ONC")), "");
    cfg.optNc = 0;
    cfg.cutData = 0;
    // With both outputs off nothing would be written, so even the program's own name passes.
    EXPECT_EQ(out_check_output_names(cfg, dir.file("pocket.ONC"), "", dir.file("pocket.ONC")), "");
}

TEST(OptOutputFailures, UncreatableOutputIsToldAndReplacesNothing)
{
    Script f;
    f.cfg.cutData = 1;
    write_file(f.dir.file("notadir"), "x");
    write_file(f.nc_path(), "old\n");
    // The cut data cannot be made: neither file is replaced.
    EXPECT_EQ(out_open_outputs(f.o, f.cfg, f.nc_path(), f.dir.file("notadir/CUTDATA.TXT"), f.env.tool, {0, 0, 0}), 0);
    // A caller may go on stepping and closing after a failed open; neither may touch the old file
    // or raise a second message.
    f.step(1, 1, true, {1, 0, 0});
    EXPECT_EQ(out_close_outputs(f.o, f.env, true), 1);
    EXPECT_EQ(read_file(f.nc_path()), "old\n");
    EXPECT_EQ(f.o.failed, 1);
    EXPECT_EQ(f.errors.failed, 1);
    // ASSERT, because the next line reads the first box.
    ASSERT_EQ(f.boxes.boxes.size(), 1u);
    EXPECT_NE(f.boxes.boxes[0].caption.find("notadir"), std::string::npos);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(f.dir.path)) files += e.is_regular_file();
    // The two are notadir and the old OPTNC.NC.
    EXPECT_EQ(files, 2u);  // no temporary left
}

TEST(OptOutputFailures, RunNotKeptRenamesNothing)
{
    Script f;
    f.cfg.cutData = 3;
    write_file(f.nc_path(), "old\n");
    ASSERT_EQ(f.open(), 1);
    f.step(1, 1, true, {1, 0, 0});
    // The false says the run is not kept, so the finished outputs are dropped instead of taking
    // their final names.
    EXPECT_EQ(out_close_outputs(f.o, f.env, false), 1);
    EXPECT_EQ(read_file(f.nc_path()), "old\n");
    EXPECT_FALSE(std::filesystem::exists(f.cut_path()));
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(f.dir.path)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST(OptCutData, RecordsReadBackAndTruncatedFilesAreRefused)
{
    CutDataRecord prev;
    // Must match the X of the head written below, since the reader starts its deltas from that
    // point.
    prev.x = 1;
    std::string bytes;
    Bytes head;
    head.le(1.0f).le(0.0f).le(0.0f);
    bytes = head.b;
    std::vector<CutDataRecord> wrote;
    for (int i = 0; i < 5; ++i) {
        CutDataRecord r = prev;
        r.line = 3 + i / 2;
        r.motion = uint8_t(i % 2 ? 132 : 1);
        r.x = float(i) * 0.5f;
        r.cutClass = uint8_t(i == 4 ? 255 : i % 4);
        r.load = float(i) * 1.25f;
        r.outputFeed = 100 * i;
        r.tool = uint16_t(i > 2 ? 7 : 0);
        // The loop never sets prev itself and relies on the encoder to move it on to r. At i = 2,
        // X is 1 again, the value in the head; a stale prev would leave X out and the reader would
        // keep 0.5.
        bytes += out_encode_cutdata_record(prev, r);
        wrote.push_back(r);
    }
    OptVec point{};
    std::vector<CutDataRecord> read;
    ASSERT_TRUE(out_read_cutdata(bytes, point, read));
    EXPECT_EQ(point, (OptVec{1, 0, 0}));
    ASSERT_EQ(read.size(), wrote.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].line, wrote[i].line) << i;
        EXPECT_EQ(read[i].motion, wrote[i].motion) << i;
        // Exact comparison works because multiples of 0.5 and 1.25 this small have exact float
        // values.
        EXPECT_EQ(read[i].x, wrote[i].x) << i;
        EXPECT_EQ(read[i].cutClass, wrote[i].cutClass) << i;
        EXPECT_EQ(read[i].load, wrote[i].load) << i;
        EXPECT_EQ(read[i].outputFeed, wrote[i].outputFeed) << i;
        EXPECT_EQ(read[i].tool, wrote[i].tool) << i;
    }
    // One byte short leaves the last record incomplete, and the whole file is refused; 11 bytes do
    // not even fill the head of three four-byte floats.
    EXPECT_FALSE(out_read_cutdata(bytes.substr(0, bytes.size() - 1), point, read));
    EXPECT_FALSE(out_read_cutdata(bytes.substr(0, 11), point, read));
    // The length of 2 is needed because the first flag byte is zero and would otherwise end the
    // string at once.
    EXPECT_FALSE(out_read_cutdata(head.b + std::string("\x00\x04", 2), point, read));  // an unknown flag
}

TEST(OptOutputBlocks, NoOptimisationKeepsFeedsAndRapidsBecomeApproachLines)
{
    Script f;
    f.cfg.optCut = 0;
    f.cfg.optAircut = 0;
    // Differs from the programmed 100 and the table's 200, so the F word shows where the feed came
    // from.
    f.env.tool.approachFeed = 150;
    ASSERT_EQ(f.open(), 1);
    f.step(1, 1, false, {0, 0, 5}, 0, 0);  // a rapid in air: a G01 block at the approach feed
    f.step(2, 1, true, {1, 0, 5});
    f.step(2, 2, true, {2, 0, 5});
    f.step(3, 1, true, {3, 0, 5});
    EXPECT_EQ(f.close(), "G01Z5000F150\nX2000F100\nX3000\n");
}
