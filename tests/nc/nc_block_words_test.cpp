// The block interpreter's other words: tool, M, offset, feed, spindle, P, L and K words,
// comments, subprogram calls and returns, and warnings.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/controller.h"
#include "core/lang.h"
#include "core/offsets.h"
#include "nc/nc_warnings.h"
#include "tests/nc/nc_test_util.h"
#include "tests/nc/test_nc_host.h"

// Runs NC blocks and short programs through the interpreter and checks the state, move values,
// alarms and warnings they leave. The single-block tests mostly use tables of cases: each case may
// prepare the interpreter, gives its blocks in order and ends with a check. The subprogram tests
// write program files to a temporary folder, read them line by line and compare the lines in the
// order they were read. Offsets and feed tables exist twice, as the controller's memory and as the
// run's copy. nc_reset_state reloads the copy, so a test that changes the controller's memory must
// do so before the reset.
TEST(BlockWords, ToolWords)
{
    // A case holds a name, the dialect, an optional setup (nullptr for none), the blocks to run
    // and the check. Blocks of one case share an interpreter, so an earlier block can set up the
    // state that a later one changes.
    const std::vector<BlockCase> cases = {
        {"plain T", kDialectCommon, nullptr, {"T5"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().tWord, 5);
             EXPECT_EQ(t.s().tool, 5);
             EXPECT_EQ(t.s().toolRequest, 5) << "the run is asked for the tool";
         }},
        {"negative T keeps the tool", kDialectCommon, [](Interpreter& t) { t.s().tool = 3; }, {"T-1"}, [](Interpreter& t) {
             // The written number is kept in tWord even when it is not usable as a tool: T-1
             // leaves -1 there, while the tool stays 3 and nothing is requested.
             EXPECT_EQ(t.s().tWord, -1);
             EXPECT_EQ(t.s().tool, 3);
             EXPECT_EQ(t.s().toolRequest, 0);
         }},
        {"T0 asks for no tool", kDialectCommon, [](Interpreter& t) { t.s().tool = 3; }, {"T0"}, [](Interpreter& t) {
             // Unlike T-1, T0 does replace the tool, so 3 becomes 0. The request stays 0, which is
             // how the run sees that no tool is wanted.
             EXPECT_EQ(t.s().tool, 0);
             EXPECT_EQ(t.s().toolRequest, 0);
         }},
        {"SIEMENS named tool", kDialectCommon,
         [](Interpreter& t) {
             t.ctl.productSiemens = 1;
             // The hook turns a tool name into a number, with 0 for no match. The comparison
             // ignores case, so ENDMILL10 in the block finds EndMill10 and gives tool 7.
             t.nc_host.hooks.find_tool_by_name = [](std::string_view name) {
                 return nc_tool_name_equal("EndMill10", name) ? 7 : 0;
             };
         },
         {"T = \"ENDMILL10\" X5."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().tool, 7);
             EXPECT_EQ(t.s().tWord, 7);
             EXPECT_EQ(t.m().end[0], 0.0);  // the walk ends
         }},
        {"SIEMENS unknown name selects 0", kDialectCommon,
         [](Interpreter& t) {
             t.ctl.productSiemens = 1;
             // Tool 4 is set first to show that a failed name lookup does not keep the old tool:
             // the hook's 0 becomes the selected tool.
             t.s().tool = 4;
             t.nc_host.hooks.find_tool_by_name = [](std::string_view) { return 0; };
         },
         {"T=\"NONE\""}, [](Interpreter& t) { EXPECT_EQ(t.s().tool, 0); }},
        {"SIEMENS T=5", kDialectCommon, [](Interpreter& t) { t.ctl.productSiemens = 1; }, {"T=5 X1."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().tool, 5);
             EXPECT_EQ(t.m().end[0], 0.0);
         }},
        {"SIEMENS without = is a plain T", kDialectCommon, [](Interpreter& t) { t.ctl.productSiemens = 1; }, {"T6 X1."},
         [](Interpreter& t) {
             // Only the form with an equals sign ends the reading of the block. T6 X1. is read as
             // ordinary words, so the X move is taken too, where T=5 X1. leaves X at 0.
             EXPECT_EQ(t.s().tool, 6);
             EXPECT_EQ(t.m().end[0], 1.0);
         }},
        {"HEIDENHAIN TOOL CALL", kDialectHeidenhain, nullptr, {"TOOL CALL 3 Z S2000"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().tool, 3);
             EXPECT_EQ(t.s().toolRequest, 3);
             EXPECT_EQ(t.s().spindleSpeed, 0);  // the walk ends
         }},
        {"HEIDENHAIN tool call in any case", kDialectHeidenhain, nullptr, {"Tool Call 4"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().tool, 4);
         }},
        {"split T word with H", kDialectCommon,
         [](Interpreter& t) {
             // With a split of 2, the last two digits of the T word are the H number: 1203 gives
             // tool 12 and H 3. Length compensation comes on without a G43, and the offset is
             // geometry plus wear, 110 + 0.5 = 110.5.
             t.nc.tWordMode = 4;
             t.nc.tSplitB = 2;
             t.nc.toolOffsets.hGeometry[3] = 110.0f;
             t.nc.toolOffsets.hWear[3] = 0.5f;
         },
         {"T1203"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().tool, 12);
             EXPECT_EQ(t.s().tWord, 12);
             EXPECT_EQ(t.s().hNumber, 3);
             EXPECT_EQ(t.s().lengthComp, 1);
             EXPECT_EQ(t.m().lengthOffset, 110.5);
             EXPECT_EQ(t.m().lengthOffsetSet, 110.5);
         }},
        {"split T word with H0 cancels", kDialectCommon,
         [](Interpreter& t) {
             t.nc.tWordMode = 4;
             t.nc.tSplitB = 2;
             // T1203 comes first so that there is a compensation to cancel. T1200 keeps tool 12
             // but carries H 0, which turns compensation off, clears the offset and leaves the
             // cancel marked as pending.
             t.ctl.g49Mode = 1;
         },
         {"T1203", "T1200"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().tool, 12);
             EXPECT_EQ(t.s().lengthComp, 0);
             EXPECT_EQ(t.m().lengthOffset, 0.0);
             EXPECT_EQ(t.s().lengthCancelPending, 1);
         }},
        {"split T word past the H table", kDialectCommon,
         [](Interpreter& t) {
             t.nc.tWordMode = 4;
             // A split of 4 cuts 125000 into tool 12 and H 5000. That H lies past the table, so 0
             // is used instead, and the tool half is still accepted.
             t.nc.tSplitB = 4;
         },
         {"T125000"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().tool, 12);
             EXPECT_EQ(t.s().hNumber, 0);
         }},
    };
    run_block_cases(cases);
    EXPECT_TRUE(nc_tool_name_equal("endmill", "ENDMILL"));
    // A name that is only the beginning of the other must not match, whichever side it is on.
    // Otherwise ENDMILL could select ENDMILL10.
    EXPECT_FALSE(nc_tool_name_equal("ENDMILL10", "ENDMILL"));
    EXPECT_FALSE(nc_tool_name_equal("ENDMILL", "ENDMILL10"));
    // Here the test sets no lookup hook. The search must still return 0, the same answer as for an
    // unknown name.
    Interpreter none;
    EXPECT_EQ(nc_find_tool_by_name(none.nc, "X"), 0);
}

TEST(BlockWords, MWords)
{
    const std::vector<BlockCase> cases = {
        {"spindle", kDialectCommon, nullptr, {"M3"}, [](Interpreter& t) { EXPECT_EQ(t.m().spindle, 1); }},
        {"spindle reverse", kDialectCommon, nullptr, {"M04"}, [](Interpreter& t) { EXPECT_EQ(t.m().spindle, -1); }},
        {"spindle stop", kDialectCommon, nullptr, {"M3", "M5"}, [](Interpreter& t) {
             EXPECT_EQ(t.m().spindle, 0);
             EXPECT_EQ(t.s().mCode, 5);
         }},
        {"OSP M52 M53 M54", kDialectOsp, nullptr, {"M53"}, [](Interpreter& t) { EXPECT_EQ(t.s().returnInitial, 2); }},
        {"OSP M54", kDialectOsp, nullptr, {"M54"}, [](Interpreter& t) { EXPECT_EQ(t.s().returnInitial, 0); }},
        {"OSP M52", kDialectOsp, nullptr, {"M54", "M52"}, [](Interpreter& t) { EXPECT_EQ(t.s().returnInitial, 1); }},
        {"common M53 is nothing", kDialectCommon, nullptr, {"M53"}, [](Interpreter& t) { EXPECT_EQ(t.s().returnInitial, 1); }},
        {"HEIDENHAIN M99 starts the defined cycle", kDialectHeidenhain, nullptr,
         {"G01 Z50.", "G83 P01 2. P02 -20. P03 5. P04 0 P05 150.", "X10. Y10. M99"}, [](Interpreter& t) {
             // The G83 block only defines the cycle; M99 in the next block starts it at X10 Y10.
             // The initial level of 50 comes from the earlier G01 Z50., and P01 to P05 supply
             // set-up, depth, peck, dwell and feed. mCode stays 0 because M99 is used up as the
             // cycle start.
             EXPECT_EQ(t.s().cycle, 83);
             EXPECT_EQ(t.s().cycleInitialLevel, 50.0);
             EXPECT_EQ(t.m().feed, 150.0);
             EXPECT_EQ(t.s().mCode, 0);
             EXPECT_EQ(t.s().cycleRun, 1);
             EXPECT_EQ(t.s().cycleDepth, -20.0);
             EXPECT_EQ(t.s().cycleSetUp, 2.0);
             EXPECT_EQ(t.s().cyclePeck, 5.0);
         }},
        {"M30 in file mode does not end the program", kDialectCommon, nullptr, {"M30 X5."}, [](Interpreter& t) {
             EXPECT_EQ(t.nc.nc_end_state, 0);
             EXPECT_EQ(t.m().end[0], 5.0);
         }},
        {"M30 in memory mode ends it", kDialectCommon, [](Interpreter& t) { t.ctl.runFromMemory = 1; }, {"M30 X5."},
         [](Interpreter& t) {
             // In memory mode M30 sets end state 2 and the rest of the block is dropped, so X5.
             // has no effect. In file mode the same block leaves the end state at 0 and moves to
             // X5.
             EXPECT_EQ(t.nc.nc_end_state, 2);
             EXPECT_EQ(t.m().end[0], 0.0);
         }},
        {"M02 in memory mode with points pending", kDialectCommon,
         [](Interpreter& t) {
             t.ctl.runFromMemory = 1;
             // With points still pending, the end state becomes 1 instead of the 2 that M30 gives
             // when the test sets none.
             t.s().pendingPoints = 2;
         },
         {"M02"}, [](Interpreter& t) { EXPECT_EQ(t.nc.nc_end_state, 1); }},
        {"M99 at the main level is passed over", kDialectCommon, nullptr, {"M99 X5."}, [](Interpreter& t) {
             // At the main level there is no caller to return to, so M99 raises no alarm and the X
             // word after it is still read.
             EXPECT_EQ(t.m().end[0], 5.0);
             EXPECT_EQ(t.nc.nc_alarm, 0);
         }},
    };
    run_block_cases(cases);

    Interpreter t;
    // Check mode makes the interpreter mark the M numbers it meets in nc_used_m. Several M words
    // in one block are marked separately, as 6 and 199 show.
    t.nc.nc_check_mode = 1;
    t.block("M06 M199 M200");
    EXPECT_EQ(t.nc.nc_used_m[6], 1);
    EXPECT_EQ(t.nc.nc_used_m[199], 1);
}

TEST(BlockWords, OffsetFeedSpindleAndSequenceWords)
{
    const std::vector<BlockCase> cases = {
        {"D takes geometry and wear", kDialectCommon,
         [](Interpreter& t) {
             t.nc.toolOffsets.dGeometry[2] = 5.0f;
             t.nc.toolOffsets.dWear[2] = -0.05f;
         },
         {"G41 D2"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().dNumber, 2);
             // The expected value is added in float and then widened, as the offsets are stored.
             // Writing 4.95 as a double would not compare equal, because the float sum of 5 and
             // -0.05 is a slightly different number.
             EXPECT_EQ(t.m().radiusOffset, double(5.0f + -0.05f));
         }},
        {"D past the table is 0", kDialectCommon, [](Interpreter& t) { t.nc.toolOffsets.dGeometry[0] = 1.0f; }, {"G42 D1000"},
         [](Interpreter& t) {
             // D1000 falls back to number 0, and the offset is then read from entry 0. Its
             // geometry is set to 1 to make this visible, and G42 turns the sign, giving -1.
             EXPECT_EQ(t.s().dNumber, 0);
             EXPECT_EQ(t.m().radiusOffset, -1.0);
         }},
        {"negative D is 0", kDialectCommon, nullptr, {"D-4"}, [](Interpreter& t) { EXPECT_EQ(t.s().dNumber, 0); }},
        {"D-CODE VALUE AUTO takes the tool radius", kDialectCommon,
         [](Interpreter& t) {
             t.ctl.dCodeAuto = 1;
             // The hook gives a diameter and the D entry holds a radius, so 10 becomes 5. The
             // value is also stored in the run's entry 3, where later blocks can find it.
             t.nc_host.hooks.tool_diameter = [] { return 10.0; };
         },
         {"G41 D3"}, [](Interpreter& t) {
             EXPECT_EQ(t.m().radiusOffset, 5.0);
             EXPECT_EQ(t.nc.toolOffsets.dGeometry[3], 5.0f);
             EXPECT_EQ(t.mem.toolOffsets.dGeometry[3], 0.0f);  // the controller's memory is not written
         }},
        {"H0 cancels", kDialectCommon, nullptr, {"G43 H1", "H0"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().lengthComp, 0);
             EXPECT_EQ(t.m().lengthOffset, 0.0);
         }},
        {"H after G43", kDialectCommon,
         [](Interpreter& t) {
             t.nc.toolOffsets.hGeometry[5] = 90.0f;
             t.nc.toolOffsets.hWear[5] = 0.25f;
         },
         {"G43 H5"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().hNumber, 5);
             EXPECT_EQ(t.m().lengthOffset, 90.25);
             EXPECT_EQ(t.m().lengthOffsetSet, 90.25);
         }},
        {"H after G44", kDialectCommon, [](Interpreter& t) { t.nc.toolOffsets.hGeometry[5] = 90.0f; }, {"G44 H5"},
         [](Interpreter& t) { EXPECT_EQ(t.m().lengthOffset, -90.0); }},
        {"H-CODE VALUE AUTO takes the tool length", kDialectCommon,
         [](Interpreter& t) {
             t.ctl.hCodeAuto = 1;
             // The tool length is used as it is, 120, where the D counterpart halves the hook's
             // diameter.
             t.nc_host.hooks.tool_length = [] { return 120.0; };
         },
         {"G43 H2"}, [](Interpreter& t) {
             EXPECT_EQ(t.m().lengthOffset, 120.0);
             EXPECT_EQ(t.nc.toolOffsets.hGeometry[2], 120.0f);
             EXPECT_EQ(t.mem.toolOffsets.hGeometry[2], 0.0f);
         }},
        {"OSP G15 H changes the work system at once", kDialectOsp,
         [](Interpreter& t) {
             t.nc.workOffsets.offset[2] = {10, 20, 30};
             // The position (1, 1, 1) is given in the old system, whose origin is zero. Changing
             // to origin (10, 20, 30) keeps the tool where it is and restates its position: 1 - 10
             // = -9, 1 - 20 = -19, 1 - 30 = -29. The H here is a work system number, so hNumber
             // stays 0.
             t.m().end = {1, 1, 1};
             t.m().cutEnd = {1, 1, 1};
         },
         {"G15 H2"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().workIndex, 2);
             expect_vec(t.s().origin, {10, 20, 30});
             expect_vec(t.m().end, {-9, -19, -29});
             expect_vec(t.s().toolPosition, {-9, -19, -29});
             expect_vec(t.m().cutEnd, {-9, -19, -29});
             EXPECT_EQ(t.s().hNumber, 0);
         }},
        {"OSP G16 H selects the system the words are in", kDialectOsp, [](Interpreter& t) {
             t.nc.workOffsets.offset[2] = {10, 20, 30};
         },
         {"G16 H2 X1."}, [](Interpreter& t) {
             // G16 applies system 2 only to the words of the block and leaves the active system at
             // 0. X1. in system 2 is 10 + 1 = 11 in the active one.
             EXPECT_EQ(t.s().workIndex, 0);
             EXPECT_EQ(t.m().end[0], 11.0);
         }},
        {"F plain", kDialectCommon, nullptr, {"G01 F250.", "X1."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().modalFeed, 250.0);
             EXPECT_EQ(t.m().feed, 250.0);
         }},
        {"F of a rigid tap", kDialectCommon, nullptr, {"M29 S500", "G84 Z-10. F1.25"}, [](Interpreter& t) {
             // After M29, the S and F words belong to the tap. F1.25 goes to rigidTapFeed and must
             // not reach modalFeed, or the next cutting move would run at 1.25.
             EXPECT_EQ(t.s().rigidTap, 1);
             EXPECT_EQ(t.s().rigidTapSpeed, 500.0);
             EXPECT_EQ(t.s().rigidTapFeed, 1.25);
             EXPECT_EQ(t.s().modalFeed, 0.0);
         }},
        {"S", kDialectCommon, nullptr, {"S12000"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().spindleSpeed, 12000);
             EXPECT_EQ(t.s().spindleSpeedValue, 12000.0);
             EXPECT_EQ(t.s().rigidTap, 0);
         }},
        {"N and O", kDialectCommon, nullptr, {"O1234 N100 G01"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().programNumber, 1234);
             EXPECT_EQ(t.s().sequenceNumber, 100);
             EXPECT_EQ(t.m().motion, 1);
         }},
        {"OSP NCYL positions without the cycle", kDialectOsp, nullptr, {"G81 Z-5. R1.", "NCYL X10."}, [](Interpreter& t) {
             // G81 is still defined when NCYL comes. The flag says that this block only moves to
             // X10. and does not run the cycle there.
             EXPECT_EQ(t.s().ospNoCycle, 1);
             EXPECT_EQ(t.m().end[0], 10.0);
         }},
        {"Q", kDialectCommon, nullptr, {"G83 Q-2."}, [](Interpreter& t) { EXPECT_EQ(t.s().cycleQ, -2.0); }},
        {"HEIDENHAIN Q in a cycle is positive", kDialectHeidenhain, [](Interpreter& t) { t.s().cycle = 83; }, {"Q-2."},
         [](Interpreter& t) { EXPECT_EQ(t.s().cycleQ, 2.0); }},
    };
    run_block_cases(cases);
}

TEST(BlockWords, FeedTableModes)
{
    struct Row {
        int32_t mode;  // 0 DIRECT, 1 INDIRECT, 2 AUTO1, 3 AUTO2
        const char* line;
        double feed;
        int32_t index;
    };
    // Table entry n holds 100 * n. INDIRECT takes F as an index, drops decimals (3.7 gives 3) and
    // refuses 1000 and -1. AUTO1 takes a single digit as an index when the line ends there or
    // another word follows directly, so F3X1. gives 300 but F3 X1. gives 3. AUTO2 also takes two
    // digits and does not mind the space, so F30 gives 3000. Three digits are a plain feed in both
    // AUTO modes.
    const Row rows[] = {
        {0, "G01 F3", 3, 0},         {1, "G01 F3", 300, 3},        {1, "G01 F3.7", 300, 3},
        {2, "G01 F3", 300, 3},       {2, "G01 F3X1.", 300, 3},     {2, "G01 F3 X1.", 3, 0},
        {2, "G01 F300", 300, 0},     {2, "G01 F30", 30, 0},        {3, "G01 F30", 3000, 30},
        {3, "G01 F3 X1.", 300, 3},   {3, "G01 F300", 300, 0},      {1, "G01 F999", 99900, 999},
        {1, "G01 F1000", 0, 0},      {1, "G01 F-1", 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.mode << " " << r.line);
        Interpreter t;
        t.ctl.feedMode = r.mode;
        // Each entry gets its own value, so the resulting feed shows which index was used. The
        // controller's table must be filled before nc_reset_state, which loads it into the run.
        for (int i = 0; i < kFeedTableCount; ++i) t.mem.feedTable[size_t(i)] = float(100 * i);
        nc_reset_state(t.nc);
        t.block(r.line);
        EXPECT_EQ(t.m().feed, r.feed);
        EXPECT_EQ(t.s().modalFeed, r.feed);
        EXPECT_EQ(t.s().fIndex, r.index);
        // Only the refused indexes give feed 0, and each of them counts one warning. The
        // interpreter is new for each row, so the count never goes past 1.
        EXPECT_EQ(t.nc.warnings.feedIndexBad, r.feed == 0 ? 1 : 0);
    }
}

TEST(BlockWords, PWordForms)
{
    const std::vector<BlockCase> cases = {
        {"G51 P in UNIT(SCALE)", kDialectCommon, nullptr, {"G51 X0 P1500"}, [](Interpreter& t) {
             // P is read in thousandths here, so P1500 is a factor of 1.5. OSP takes the number as
             // written, and P2 means 2.
             EXPECT_EQ(t.s().scaleFactor, 1.5);
             EXPECT_EQ(t.s().scaleCommon, 1);
         }},
        {"OSP G51 P as written", kDialectOsp, nullptr, {"G51 P2"}, [](Interpreter& t) { EXPECT_EQ(t.s().scaleFactor, 2.0); }},
        {"HEIDENHAIN G51 reads no P", kDialectHeidenhain, nullptr, {"G51 P2"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().scaleFactor, 1.0);
         }},
        {"G10 L2 writes a work offset", kDialectCommon, nullptr, {"G10 L2 P3 X10. Y20."}, [](Interpreter& t) {
             // The axis words of a G10 L2 block are data for entry 3, not a move, so the end point
             // stays at 0. Z is not given and keeps its 0. g10L is back at 0 afterwards, so later
             // blocks are not taken as offset data.
             expect_vec(t.nc.workOffsets.offset[3], {10, 20, 0});
             EXPECT_EQ(t.m().end[0], 0.0);
             EXPECT_EQ(t.s().g10L, 0);
         }},
        {"G10 L20 writes an extended one", kDialectCommon, nullptr, {"G10 L20 P1 Z-5."}, [](Interpreter& t) {
             // Extended offsets follow the six of G54 to G59 in the same table, so P1 is entry 1 +
             // 6 = 7.
             EXPECT_EQ(t.nc.workOffsets.offset[7][2], -5.0);
         }},
        {"G10 L2 incremental adds", kDialectCommon,
         [](Interpreter& t) {
             t.mem.workOffsets.offset[2] = {1, 1, 1};
             nc_reset_state(t.nc);
         },
         {"G91 G10 L2 P2 X1."}, [](Interpreter& t) { EXPECT_EQ(t.nc.workOffsets.offset[2][0], 2.0); }},
        {"G10 L2 past the table changes nothing", kDialectCommon, nullptr, {"G10 L2 P201 X1.", "G10 L20 P195 X1."},
         [](Interpreter& t) {
             // Both blocks aim at the same entry past the end: P201 directly, and P195 as 195 + 6
             // = 201. All entries are checked, so a write that landed on a wrong entry would show
             // as well.
             for (const auto& entry : t.nc.workOffsets.offset) EXPECT_EQ(entry[0], 0.0);
         }},
        {"dwell P", kDialectCommon, nullptr, {"G04 P2000"}, [](Interpreter& t) { EXPECT_EQ(t.s().cycleP, 2.0); }},
        {"HEIDENHAIN dwell P", kDialectHeidenhain, nullptr, {"G04 P2000"}, [](Interpreter& t) { EXPECT_EQ(t.s().cycleP, 2.0); }},
        {"G30 P", kDialectCommon, nullptr, {"G30 P3 Z0"}, [](Interpreter& t) { EXPECT_EQ(t.s().refPointIndex, 2); }},
        {"plain P", kDialectCommon, nullptr, {"P5"}, [](Interpreter& t) { EXPECT_EQ(t.s().cycleP, 5.0); }},
        {"cycle P in thousandths", kDialectCommon, nullptr, {"G82 P1000"}, [](Interpreter& t) { EXPECT_EQ(t.s().cycleP, 1.0); }},
        {"HEIDENHAIN other-cycle parameters", kDialectHeidenhain, nullptr,
         {"G81 P01 2. P02 -20. P03 500 P04 250. P05 9."}, [](Interpreter& t) {
             // What P03 to P05 mean depends on the cycle. For G81, P03 is the dwell in thousandths
             // (500 gives 0.5) and P04 the feed, and P05 is not used, so the peck stays 0. For G83
             // below, P03 is the peck, P04 the dwell and P05 the feed.
             EXPECT_EQ(t.s().cycleSetUp, 2.0);
             EXPECT_EQ(t.s().cycleDepth, -20.0);
             EXPECT_EQ(t.s().cycleDwell, 0.5);
             EXPECT_EQ(t.s().cycleFeed, 250.0);
             EXPECT_EQ(t.s().cyclePeck, 0.0);
             EXPECT_EQ(t.s().cycleRun, 1);
         }},
        {"HEIDENHAIN peck-cycle parameters", kDialectHeidenhain, nullptr, {"G83", "P02-20. P03 4. P04 1500 P05 80."},
         [](Interpreter& t) {
             // The parameters may also come in the block after the G83, and P02-20. needs no space
             // between the parameter number and its value.
             EXPECT_EQ(t.s().cycleDepth, -20.0);
             EXPECT_EQ(t.s().cyclePeck, 4.0);
             EXPECT_EQ(t.s().cycleDwell, 1.5);
             EXPECT_EQ(t.s().cycleFeed, 80.0);
             EXPECT_EQ(t.s().cycleRun, 1);
         }},
        {"L repeats a cycle", kDialectCommon, nullptr, {"G81 L3"}, [](Interpreter& t) { EXPECT_EQ(t.s().cycleRepeat, 3); }},
        {"L0 under CYCLE(L0) IGNORE", kDialectCommon, [](Interpreter& t) { t.ctl.ignoreCycleL0 = 1; }, {"G81 L0"},
         [](Interpreter& t) { EXPECT_EQ(t.s().cycleRepeat, 1); }},
        {"L0 otherwise", kDialectCommon, nullptr, {"G81 L0"}, [](Interpreter& t) { EXPECT_EQ(t.s().cycleRepeat, 0); }},
        {"L on an arc block is passed over", kDialectCommon, nullptr, {"G02 X2. R1. L4"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().cycleRepeat, 1);
         }},
        {"HEIDENHAIN L is always 1", kDialectHeidenhain, nullptr, {"L5"}, [](Interpreter& t) { EXPECT_EQ(t.s().cycleRepeat, 1); }},
        {"K repeats a cycle", kDialectCommon, nullptr, {"G81 K4"}, [](Interpreter& t) { EXPECT_EQ(t.s().cycleRepeat, 4); }},
        {"K0 under CYCLE(K0) IGNORE", kDialectCommon, [](Interpreter& t) { t.ctl.ignoreCycleK0 = 1; }, {"G81 K0"},
         [](Interpreter& t) { EXPECT_EQ(t.s().cycleRepeat, 1); }},
        {"K9999 is the highest repeat", kDialectCommon, nullptr, {"G91 G81 Z-1. R1. K9999"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().cycleRepeat, 9999);
             EXPECT_EQ(t.nc.nc_alarm, 0);
         }},
        {"K10000 is an alarm", kDialectCommon, nullptr, {"G91 G81 Z-1. R1. K10000"},
         [](Interpreter& t) { EXPECT_EQ(t.nc.nc_alarm, 13); }},
        {"K2147483647 is an alarm, and the block one pass", kDialectCommon, nullptr, {"G91 G81 X1. Z-1. R1. K2147483647"},
         [](Interpreter& t) {
             // Besides raising the alarm, the count is put back to 1. The block is then worked
             // through once, not over two billion times.
             EXPECT_EQ(t.nc.nc_alarm, 13);
             EXPECT_EQ(t.s().cycleRepeat, 1);
         }},
        {"L10000 is an alarm", kDialectCommon, nullptr, {"G91 G81 Z-1. R1. L10000"},
         [](Interpreter& t) { EXPECT_EQ(t.nc.nc_alarm, 13); }},
        {"HEIDENHAIN takes no repeat count, however large", kDialectHeidenhain, nullptr, {"L20000"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().cycleRepeat, 1);
             EXPECT_EQ(t.nc.nc_alarm, 0);
         }},
        {"K without a cycle is a centre word", kDialectCommon, nullptr, {"G02 X0 Y0 K0 I5."}, [](Interpreter& t) {
             // With no cycle active, K belongs to the arc centre along with I. Taking it as a
             // repeat count here would lose the centre word.
             EXPECT_EQ(t.s().ijkGiven, 1);
         }},
        {"OSP K sets the run's peck, not the controller's", kDialectOsp, nullptr, {"G83 K2.5", "G73 K0.75"},
         [](Interpreter& t) {
             EXPECT_EQ(t.nc.g83Peck, 2.5f);
             EXPECT_EQ(t.nc.g73Peck, 0.75f);
             EXPECT_EQ(t.ctl.g83Peck, 1.0f);
             // G83 and G73 each keep their own peck, and K changes only the run's copy. The reset
             // brings back the controller's 1.0, so one program's K does not carry over to the
             // next run.
             nc_reset_state(t.nc);
             EXPECT_EQ(t.nc.g83Peck, 1.0f);
         }},
    };
    run_block_cases(cases);
}

TEST(BlockWords, G10ToolOffsetsByLayout)
{
    struct Row {
        int32_t layout;  // 1 FANUC-A, 2 FANUC-B, 3 FANUC-C
        int32_t l;
        const char* written;  // entries of number 5: d geometry, d wear, h geometry, h wear
    };
    // Layout 1 has no separate wear, so L10 and L11 both write the D and H geometry. Layout 2
    // writes geometry with L10 and wear with L11 or L12, for D and H together. Layout 3 addresses
    // each entry alone: L10 and L11 (or L1) for H geometry and wear, L12 and L13 for D.
    const Row rows[] = {
        {1, 10, "1010"}, {1, 11, "1010"}, {2, 10, "1010"}, {2, 11, "0101"}, {2, 12, "0101"},
        {3, 10, "0010"}, {3, 11, "0001"}, {3, 1, "0001"}, {3, 12, "1000"},  {3, 13, "0100"},
    };
    for (const Row& r : rows) {
        for (bool incremental : {false, true}) {
            SCOPED_TRACE(testing::Message() << "layout " << r.layout << " L" << r.l << (incremental ? " G91" : ""));
            Interpreter t;
            t.ctl.toolOffsetLayout = r.layout;
            ToolOffsetMemory& loaded = t.mem.toolOffsets;
            // Starting from 1 separates the three outcomes: an untouched entry stays 1, an
            // absolute write gives 0.05 and a G91 write adds up to 1.05.
            loaded.dGeometry[5] = loaded.dWear[5] = loaded.hGeometry[5] = loaded.hWear[5] = 1.0f;
            nc_reset_state(t.nc);
            t.block(std::string(incremental ? "G91 " : "") + "G10 L" + std::to_string(r.l) + " P5 R0.05");
            const ToolOffsetMemory& o = t.nc.toolOffsets;
            const float values[4] = {o.dGeometry[5], o.dWear[5], o.hGeometry[5], o.hWear[5]};
            const float written = incremental ? 1.05f : 0.05f;
            for (int k = 0; k < 4; ++k) EXPECT_EQ(values[k], r.written[k] == '1' ? written : 1.0f) << k;
            // The R word holds the offset value in a G10 block and must not be taken as an arc
            // radius.
            EXPECT_EQ(t.s().arcMode, 0);
            EXPECT_EQ(loaded.dGeometry[5], 1.0f);
        }
    }
    // An offset number past the tables writes nothing.
    Interpreter t;
    t.block("G10 L11 P1000 R1.");
    t.block("G10 L11 P-1 R1.");
    for (float v : t.nc.toolOffsets.hWear) ASSERT_EQ(v, 0.0f);
}

TEST(BlockWords, CommentsGoToTheCommentHook)
{
    Interpreter t;
    std::vector<std::string> seen;
    // The hook is called once for each comment and sees the whole line, not just the comment's
    // text. A block with two comments therefore records the same line twice.
    t.nc_host.hooks.nccom_tool_from_block = [&](NcContext& nc) { seen.push_back(nc.nc_line); };
    t.block("G01 (T1 D10) X5. (SECOND)");
    EXPECT_EQ(t.m().end[0], 5.0);
    EXPECT_EQ(seen, (std::vector<std::string>{"G01 (T1 D10) X5. (SECOND)", "G01 (T1 D10) X5. (SECOND)"}));
    // A comment that is never closed runs to the end of the line. X7. is part of it, so the end
    // point stays at the 5 of the earlier block.
    t.block("G01 (UNCLOSED X7.");
    EXPECT_EQ(t.m().end[0], 5.0);
    // With the slot at 0 the hook is not called for comments. The list is cleared first, so that
    // what it holds afterwards can come only from this block.
    t.nc.read_plugin_slot = 0;
    seen.clear();
    t.block("(NOT ASKED)");
    EXPECT_TRUE(seen.empty());
}

TEST(Subprograms, FileCallsAndReturns)
{
    Reader r;
    // Y99. stands after the return and must never be read; it would show up both in the list of
    // lines and in the end point.
    write_file(r.dir.file("PROG1"), "Y1.\nM99\nY99.\n");
    write_file(r.dir.file("O0012"), "Y12.\nM99\n");
    write_file(r.dir.file("O12345"), "Y45.\nM99\n");
    // P numbers become file names with at least four digits: P12 finds O0012, and P12345 finds
    // O12345 without padding.
    r.open("X1.\nM98<PROG1>\nX2.\nM198 P12\nX3.\nM198 P12345\nX4.\n");
    const std::vector<std::string> lines = r.run();
    EXPECT_EQ(lines, (std::vector<std::string>{"X1.\n", "M98<PROG1>\n", "Y1.\n", "M99\n", "X2.\n", "M198 P12\n",
                                               "Y12.\n", "M99\n", "X3.\n", "M198 P12345\n", "Y45.\n", "M99\n",
                                               "X4.\n"}));
    EXPECT_EQ(r.nc.nc_alarm, 0);
    EXPECT_EQ(r.nc.nc_end_state, 2);
    expect_vec(r.m().end, {4, 45, 0});
    // The two counters differ: nc_line_count covers the 7 lines of the main program, while the
    // move's line number goes on through the subprograms and reaches all 13 lines read.
    EXPECT_EQ(r.nc.nc_line_count, 7);
    EXPECT_EQ(r.m().line, 13);

    // O12 is tried before O0012.
    Reader first;
    write_file(first.dir.file("O12"), "Z12.\nM99\n");
    write_file(first.dir.file("O0012"), "Z99.\nM99\n");
    first.open("M198 P12\n");
    first.run();
    EXPECT_EQ(first.m().end[2], 12.0);
}

TEST(Subprograms, CallsThatCannotBeMadeStopTheProgram)
{
    struct Row {
        const char* name;
        std::string program;
        int32_t alarm;
        const char* alarmName;
        int32_t memory;
    };
    // The alarm tells why the call failed: 9 when the target is not found, 10 when a program calls
    // itself, 11 for a repeat count above 1 and 12 for a path that is absolute or climbs out with
    // a parent step. The name is the path as written, or O with at least four digits for a P call.
    // An L before the P still gives O0012, so the call is judged after both words are known.
    const Row rows[] = {
        {"missing file", "M98<NOPE>\nX1.\n", 9, "NOPE", 0},
        {"missing O file", "M198 P77\nX1.\n", 9, "O0077", 0},
        {"M98 P in file mode", "M98 P12\nX1.\n", 9, "O0012", 0},
        {"M98 P not indexed", "M98 P99\nX1.\nM30\nO12\nM99\n", 9, "O0099", 1},
        {"parent folder", "M98<../main.nc>\nX1.\n", 12, "../main.nc", 0},
        {"absolute path", "M98</etc/passwd>\nX1.\n", 12, "/etc/passwd", 0},
        {"folder and back out", "M98<sub/../../x>\nX1.\n", 12, "sub/../../x", 0},
        {"Windows drive", "M98<C:\\PROG>\nX1.\n", 12, "C:\\PROG", 0},
        {"backslash parent", "M98<..\\PROG>\nX1.\n", 12, "..\\PROG", 0},
        {"repeat count L", "M98 P12 L3\nX1.\nM30\nO12\nM99\n", 11, "O0012", 1},
        {"repeat count before P", "M198 L2 P12\nX1.\n", 11, "O0012", 0},
        {"repeat count of a file call", "M98<PROG1> L2\nX1.\n", 11, "PROG1", 0},
        {"calls itself", "M98<main.nc>\n", 10, "main.nc", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reader r;
        r.ctl.runFromMemory = row.memory;
        // PROG1 must exist, so that the row with L2 on a file call fails because of its count and
        // not because the file is missing.
        write_file(r.dir.file("PROG1"), "M99\n");
        r.open(row.program);
        if (row.memory) {
            // Sections can be called by number only after the program is loaded. Without this step
            // the memory rows would not test what their names say.
            ASSERT_EQ(nc_load_program(r.nc), 1);
        }
        r.run();
        EXPECT_EQ(r.nc.nc_alarm, row.alarm);
        EXPECT_EQ(r.nc.nc_alarm_name, row.alarmName);
        EXPECT_EQ(r.m().end[0], 0.0);  // the program goes no further
    }
    // A call with L1 (or none) is a plain call, and a sub-folder is the program's folder.
    Reader ok;
    write_file(ok.dir.file("sub/PROG"), "Y2.\nM99\n");
    ok.open("M98<sub/PROG> L1\nX1.\n");
    ok.run();
    EXPECT_EQ(ok.nc.nc_alarm, 0);
    expect_vec(ok.m().end, {1, 2, 0});
}

TEST(Subprograms, FourLevelsAndNoMore)
{
    Reader r;
    write_file(r.dir.file("L1"), "M98<L2>\nM99\n");
    write_file(r.dir.file("L2"), "M98<L3>\nM99\n");
    write_file(r.dir.file("L3"), "M98<L4>\nM99\n");
    write_file(r.dir.file("L4"), "Z4.\nM99\n");
    r.open("M98<L1>\nX1.\n");
    int deepest = 0;
    // The loop is written out here to look at the depth after each line, which a plain run() would
    // not show. The limit of 50 passes ends the test even if the program never finishes.
    for (int i = 0; i < 50 && r.nc.nc_end_state == 0 && r.nc.nc_alarm == 0; ++i) {
        if (nc_read_next_line(r.nc)) r.block(r.nc.nc_line);
        deepest = std::max(deepest, r.nc.nc_sub_depth);
    }
    EXPECT_EQ(deepest, 4);
    EXPECT_EQ(r.nc.nc_alarm, 0);
    expect_vec(r.m().end, {1, 0, 4});

    // L4 now calls one level further. L5 exists on disk, so the alarm can come only from the
    // depth, and it names the call that was refused.
    write_file(r.dir.file("L4"), "M98<L5>\nM99\n");
    write_file(r.dir.file("L5"), "Z5.\nM99\n");
    r.open("M98<L1>\nX1.\n");
    r.run();
    EXPECT_EQ(r.nc.nc_alarm, 10);
    EXPECT_EQ(r.nc.nc_alarm_name, "L5");
}

TEST(Subprograms, SectionsInMemory)
{
    Reader r;
    r.ctl.runFromMemory = 1;
    std::vector<std::string> editor;
    r.nc.run_kind = 1;
    r.nc_host.hooks.editor_connected = [] { return true; };
    r.nc_host.hooks.editor_follows_lines = [] { return true; };
    r.nc_host.hooks.jump_to_line = [&](int32_t line, int32_t) { editor.push_back("jump " + std::to_string(line)); };
    r.open("X1.\nM98 P12\nX2.\nM30\nO12\nY1.\nM98 P13\nY2.\nM99\nO13\nZ3.\nM99\n");
    ASSERT_EQ(nc_load_program(r.nc), 1);
    const std::vector<std::string> lines = r.run();
    EXPECT_EQ(lines, (std::vector<std::string>{"X1.\n", "M98 P12\n", "O12\n", "Y1.\n", "M98 P13\n", "O13\n",
                                               "Z3.\n", "M99\n", "Y2.\n", "M99\n", "X2.\n", "M30\n"}));
    EXPECT_EQ(r.nc.nc_end_state, 2);
    expect_vec(r.m().end, {2, 2, 3});
    // Jumps: into O12 (line 5), into O13 (line 10), back to O12's line 7, back to the main line 2.
    EXPECT_EQ(editor, (std::vector<std::string>{"jump 5", "jump 10", "jump 7", "jump 2"}));
}

TEST(Subprograms, OspCallAndRts)
{
    Reader r(kDialectOsp);
    write_file(r.dir.file("OSUB1"), "G01 X5.\nRTS\nX99.\n");
    r.open("CALL OSUB1  \nY1.\nRTS\nT7\n");
    r.s().tool = 2;
    const std::vector<std::string> lines = r.run();
    EXPECT_EQ(lines.size(), 6u);
    EXPECT_EQ(r.nc.nc_alarm, 0);
    expect_vec(r.m().end, {5, 1, 0});
    EXPECT_EQ(r.s().tool, 7);

    // RTS at the main level changes nothing else on its line.
    Reader main(kDialectOsp);
    main.open("RTS\n");
    main.s().tool = 3;
    main.run();
    // RTS contains the letters R, T and S, which are word addresses elsewhere. The tool and the
    // arc mode must stay as they were, which shows that the word was taken as a whole.
    EXPECT_EQ(main.s().tool, 3);
    EXPECT_EQ(main.s().arcMode, 0);

    // CALL O in memory mode calls the section.
    Reader memory(kDialectOsp);
    memory.ctl.runFromMemory = 1;
    memory.open("call o12\nX1.\nM30\nO12\nY3.\nRTS\n");
    ASSERT_EQ(nc_load_program(memory.nc), 1);
    memory.run();
    EXPECT_EQ(memory.nc.nc_alarm, 0);
    expect_vec(memory.m().end, {1, 3, 0});
}

// What a program writes into the offset memories lives for its run: the next run starts from
// the controller's values, and the write-back writes only those.
TEST(OffsetMemories, ProgramWritesStayInTheRun)
{
    TempDir dir;
    const std::string ctlPath = dir.file("m.ctl");
    // The file gives number 5 a D wear of 0.01 and an H wear of 0, and sets G54 to (1, 2, 3).
    // These are the values that the runs start from and that must still be there at the end.
    write_file(ctlPath, "G10MODE=FANUC-B\nD-CODE VALUE=AUTO\nMEMORY D05= 2.000000,0.010000\n"
                        "MEMORY H05= 100.000000,0.000000\nMEMORY G54= (1.000000,2.000000,3.000000)\n");
    ControllerDef ctl;
    OffsetMemories mem;
    TestNcHost nc_host;
    DefFileState files;
    NcContext nc(ctl, mem, nc_host);
    ctl_read_controller_file(ctlPath, ctl, mem, files, &nc, dir.path);
    ASSERT_EQ(files.def_file_status[kDefFileController], 1);
    nc_host.hooks.tool_diameter = [] { return 8.0; };

    struct Result {
        float dWear, hWear, dGeometry;
        NcVec g55, local, g92;
        double radiusOffset;
    };
    // The blocks include G91 writes, which add to what is there. Without the reset at the start,
    // the second run would begin at a D wear of 0.06 and end at 0.11.
    auto run = [&] {
        nc_reset_state(nc);
        for (const char* line : {"G91 G10 L11 P5 R0.05", "G91 G10 L2 P2 X1.", "G90 G41 D6", "G52 X3.",
                                 "G01 X10. Y10.", "G92 X0 Y0"}) {
            // The blocks go straight to nc_interpret_block, so the G code of the block before is
            // cleared by hand.
            nc.state.gCode = 0;
            nc_interpret_block(nc, line);
        }
        return Result{nc.toolOffsets.dWear[5], nc.toolOffsets.hWear[5], nc.toolOffsets.dGeometry[6],
                      nc.workOffsets.offset[2], nc.workOffsets.local[1], nc.workOffsets.g92Shift,
                      nc.move.radiusOffset};
    };
    const Result a = run();
    const Result b = run();
    // 0.01 + 0.05 is rounded in float, so this is compared with a tolerance. Under FANUC-B, L11
    // writes both wears, and H starts from 0, giving 0.05.
    EXPECT_FLOAT_EQ(a.dWear, 0.06f);
    EXPECT_FLOAT_EQ(a.hWear, 0.05f);
    // D6 has no value in the file. AUTO fills it from the tool diameter, 8 / 2 = 4, in the run's
    // copy only.
    EXPECT_EQ(a.dGeometry, 4.0f);
    EXPECT_EQ(a.g55, (NcVec{1, 0, 0}));
    EXPECT_EQ(a.local, (NcVec{3, 0, 0}));
    EXPECT_EQ(a.radiusOffset, 4.0);
    EXPECT_EQ(a.dWear, b.dWear);
    EXPECT_EQ(a.hWear, b.hWear);
    EXPECT_EQ(a.g55, b.g55);
    EXPECT_EQ(a.local, b.local);
    EXPECT_EQ(a.g92, b.g92);
    // Two runs have changed their own copies by now, and the controller's entries still hold what
    // the file gave them, or 0 where it gave nothing.
    EXPECT_EQ(mem.toolOffsets.dWear[5], 0.01f);
    EXPECT_EQ(mem.toolOffsets.dGeometry[6], 0.0f);
    EXPECT_EQ(mem.workOffsets.offset[2], (NcVec{0, 0, 0}));

    // The write-back writes the controller's values, not the run's.
    ASSERT_EQ(ctl_save_tool_offsets(0, ctlPath, ctl, mem, files), 1);
    ASSERT_EQ(ctl_save_tool_offsets(1, ctlPath, ctl, mem, files), 1);
    ASSERT_EQ(ctl_save_work_offsets(ctlPath, ctl, mem, files), 1);
    // The file is read into new objects, so these checks see what was really written and not
    // values left over in mem.
    ControllerDef again;
    OffsetMemories reread;
    ctl_read_controller_file(ctlPath, again, reread, files, nullptr, dir.path);
    EXPECT_EQ(reread.toolOffsets.dWear[5], 0.01f);
    EXPECT_EQ(reread.toolOffsets.hWear[5], 0.0f);
    EXPECT_EQ(reread.toolOffsets.dGeometry[6], 0.0f);
    EXPECT_EQ(reread.workOffsets.offset[2], (NcVec{0, 0, 0}));
    EXPECT_EQ(reread.workOffsets.offset[1], (NcVec{1, 2, 3}));
}

TEST(BlockWords, WarningText)
{
    NcWarnings w;
    w.feedIndexBad = 2;
    w.feedIndexBadLine = 7;
    // The language is a global setting. It is put back before the first assertion, because a
    // failed ASSERT leaves the test at once and later tests would then run in the wrong language.
    const bool english = ui_english();
    ui_set_english(false);
    const std::vector<std::string> lines = nc_warning_lines(w);
    ui_set_english(english);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "送り速度テーブルにないF番号: 送り速度0(2ブロック、最初は7行目)");
}
