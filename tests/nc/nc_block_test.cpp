// The block interpreter: every G code, work systems, axis and centre words, arcs and their
// alarms, rotation, the block's start and end, warnings, and random lines in every dialect.
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/lang.h"
#include "nc/nc_warnings.h"
#include "platform/numtext.h"
#include "tests/nc/nc_test_util.h"

namespace {

constexpr double kPi = std::numbers::pi;

} // namespace

// Each row holds a name, a dialect, an optional setup (nullptr when the default state will do),
// the lines to feed and a check on the state they leave. The setup has to act first, because
// several rows change the control settings or offset tables that the lines then read.
TEST(BlockGCodes, EveryRowOfTheTable)
{
    const std::vector<BlockCase> cases = {
        {"G00", kDialectCommon, nullptr, {"G01 X5.", "G00"}, [](Interpreter& t) {
             // The row starts with G01 X5. so that motion is 1 before G00 runs. Without that first
             // line a G00 that did nothing could pass on the initial value.
             EXPECT_EQ(t.m().motion, 0);
             EXPECT_EQ(t.s().arcMotion, 0);
             EXPECT_EQ(t.s().gCode, 0);
         }},
        {"G01 ends a cycle", kDialectCommon, nullptr, {"G81 Z-5. R2.", "G01"}, [](Interpreter& t) {
             EXPECT_EQ(t.m().motion, 1);
             EXPECT_EQ(t.s().arcMotion, 1);
             // A cycle value of 80 stands for no canned cycle. The R level has to go to 0 with it,
             // or the 2 from the G81 line would still be there for a later cycle that gives no R.
             EXPECT_EQ(t.s().cycle, 80);
             EXPECT_EQ(t.s().cycleR, 0.0);
         }},
        {"G02", kDialectCommon, nullptr, {"G02 X2. R1."}, [](Interpreter& t) {
             EXPECT_EQ(t.m().motion, 2);
             EXPECT_EQ(t.s().arcMotion, 2);
             EXPECT_EQ(t.s().arcSeen, 1);
         }},
        {"G03 ends a cycle", kDialectCommon, nullptr, {"G82 Z-5. R3.", "G03 X2. R1."}, [](Interpreter& t) {
             EXPECT_EQ(t.m().motion, 3);
             EXPECT_EQ(t.s().cycle, 80);
             EXPECT_EQ(t.s().cycleR, 0.0);
         }},
        {"G02 on a reversed plane is stored as G03", kDialectCommon,
         [](Interpreter& t) {
             t.ctl.planeMap = {-17, 18, 19};
             // The block has no plane code, so this reset is what must carry -17 from the map into
             // the plane. The map therefore has to be set before the reset, not after it.
             nc_reset_state(t.nc);
         },
         {"G02 X2. R1."}, [](Interpreter& t) {
             EXPECT_EQ(t.m().plane, -17);
             // A negative plane code means the plane is seen from the other side, which swaps the
             // two turning senses. The swap is made once, when the code is stored, so motion and
             // arcMotion both hold 3 for a programmed G02.
             EXPECT_EQ(t.m().motion, 3);
             EXPECT_EQ(t.s().arcMotion, 3);
         }},
        {"G04 P in thousandths", kDialectCommon, nullptr, {"G04 P1500"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().dwell, 1);
             EXPECT_DOUBLE_EQ(t.s().cycleP, 1.5);
         }},
        {"G04 X is the dwell, not a position", kDialectCommon, nullptr, {"G04 X2.5"}, [](Interpreter& t) {
             EXPECT_DOUBLE_EQ(t.s().cycleP, 2.5);
             EXPECT_EQ(t.m().end[0], 0.0);
             EXPECT_EQ(t.m().moves, 0);
         }},
        {"G04: words before the dwell word are not read", kDialectCommon, nullptr, {"G04 Y5. P100"}, [](Interpreter& t) {
             // P without a decimal point counts thousandths, so P100 is 0.1. The Y5. in front of
             // it must be dropped, since a dwell block makes no move in this dialect.
             EXPECT_DOUBLE_EQ(t.s().cycleP, 0.1);
             EXPECT_EQ(t.m().end[1], 0.0);
         }},
        {"G04 without a dwell word ignores the rest", kDialectCommon, nullptr, {"G04 Y5."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().dwell, 1);
             EXPECT_EQ(t.m().end[1], 0.0);
         }},
        {"OSP G04 F", kDialectOsp, nullptr, {"G04 F2."}, [](Interpreter& t) { EXPECT_DOUBLE_EQ(t.s().cycleP, 2.0); }},
        {"OSP G04 X is no dwell word", kDialectOsp, nullptr, {"G04 X2."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().cycleP, 0.0);
             EXPECT_EQ(t.m().end[0], 0.0);
         }},
        {"HEIDENHAIN G04", kDialectHeidenhain, nullptr, {"G04 X2."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().dwell, 1);
             EXPECT_EQ(t.m().end[0], 2.0);  // an ordinary position here
         }},
        {"plain G06 is nothing", kDialectCommon, nullptr, {"G06 X5."}, [](Interpreter& t) {
             EXPECT_EQ(t.m().motion, 0);
             EXPECT_EQ(t.m().end[0], 5.0);
         }},
        {"G10 takes R as an offset value", kDialectCommon, nullptr, {"G10 L11 P5 R2."}, [](Interpreter& t) {
             // An R word normally puts the block into radius mode for an arc. Under G10 it is the
             // value of an offset, so the arc mode has to stay 0.
             EXPECT_EQ(t.s().arcMode, 0);
             EXPECT_EQ(t.s().g10Active, 0);  // one block only
         }},
        {"OSP G16 makes the given axes common-system coordinates", kDialectOsp,
         [](Interpreter& t) {
             // The tables are written straight into the live state here, so the origin must be set
             // by hand as well. Different numbers for each axis make a mixed-up axis or offset
             // show in the result.
             t.nc.workOffsets.offset[0] = {100, 200, 300};
             t.s().workIndex = 1;
             t.nc.workOffsets.offset[1] = {1, 2, 3};
             t.s().origin = {100, 200, 300};
         },
         {"G16 X10. Y20."}, [](Interpreter& t) {
             // X is 10 + 100 + 1 = 111 and Y is 20 + 200 + 2 = 222, from the word and the two
             // offsets in the setup. Z has no word in the block and so keeps 0 instead of taking
             // 300 or 3.
             expect_vec(t.m().end, {111, 222, 0});
             EXPECT_EQ(t.s().workIndex, 0);
             expect_vec(t.s().toolPosition, {111, 222, 0});
             EXPECT_EQ(t.s().ospG15, 0);
         }},
        {"G17", kDialectCommon, nullptr, {"G18", "G17"}, [](Interpreter& t) {
             EXPECT_EQ(t.m().plane, 17);
             // Axes are numbered 0 for X, 1 for Y and 2 for Z. G18 comes first in this row so that
             // the drill axis has to come back from 1 to 2.
             EXPECT_EQ(t.s().drillAxis, 2);
         }},
        {"G18", kDialectCommon, nullptr, {"G18"}, [](Interpreter& t) {
             EXPECT_EQ(t.m().plane, 18);
             // The first axis of G18 is Z and the second is X, not the other way round. With that
             // order the plane's normal points along positive Y, and the same sweep formula serves
             // all three planes.
             EXPECT_EQ(t.s().planeAxis1, 2);
             EXPECT_EQ(t.s().planeAxis2, 0);
             EXPECT_EQ(t.s().drillAxis, 1);
         }},
        {"G19", kDialectCommon, nullptr, {"G19"}, [](Interpreter& t) {
             EXPECT_EQ(t.m().plane, 19);
             EXPECT_EQ(t.s().planeAxis1, 1);
             EXPECT_EQ(t.s().planeAxis2, 2);
             EXPECT_EQ(t.s().drillAxis, 0);
         }},
        {"G20 runs on and is counted", kDialectCommon, nullptr, {"G21", "G20 G01 X1.", "G20"}, [](Interpreter& t) {
             // G20 changes no value: X1. ends at 1.0 and not at 25.4. It is counted once per block
             // that holds it, and the G21 block adds nothing, so three lines give 2.
             EXPECT_EQ(t.nc.warnings.inchBlocks, 2);
             EXPECT_EQ(t.m().end[0], 1.0);
         }},
        {"G27", kDialectCommon, nullptr, {"G27 X5."}, [](Interpreter& t) {
             // The refReturn values tell the reference codes apart: 1 for G28 and G30, 2 for G29
             // and 3 for G27. G27 differs from G28 in that its axis words are still an ordinary
             // end position.
             EXPECT_EQ(t.s().refReturn, 3);
             EXPECT_EQ(t.m().end[0], 5.0);
         }},
        {"G28 intermediate point", kDialectCommon, nullptr, {"G30", "G28 X5. Z10."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().refReturn, 1);
             // G30 has left index 1, so G28 must set the index back to 0 itself. If it relied on
             // the initial value, a G28 after a G30 would go to the wrong reference point.
             EXPECT_EQ(t.s().refPointIndex, 0);
             expect_vec(t.s().refVia, {5, 0, 10});
             // One bit per axis, bit 0 for X and bit 2 for Z, marks which words were written. The
             // mask is needed because the 0 held for Y could just as well have been programmed.
             EXPECT_EQ(t.s().refViaGiven, 0b101);
             EXPECT_EQ(t.m().end[0], 0.0);  // no position
         }},
        {"G28 incremental from the cutting-side end", kDialectCommon, [](Interpreter& t) { t.m().cutEnd = {1, 2, 50}; },
         {"G91 G28 Z0.1"}, [](Interpreter& t) { EXPECT_EQ(t.s().refVia[2], double(float(50.1))); }},
        {"G29 point, incremental from the intermediate point", kDialectCommon, nullptr, {"G28 X5.", "G91 G29 X1.25"},
         [](Interpreter& t) {
             EXPECT_EQ(t.s().refReturn, 2);
             // The incremental word is added to the intermediate X5. of the earlier G28: 5 + 1.25
             // = 6.25. These values are exact in binary, so a plain comparison is enough.
             EXPECT_EQ(t.s().g29Point[0], 6.25);
             EXPECT_EQ(t.s().g29Given, 0b001);
         }},
        {"G30", kDialectCommon, nullptr, {"G30 Z0."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().refReturn, 1);
             EXPECT_EQ(t.s().refPointIndex, 1);
         }},
        {"G39", kDialectCommon, nullptr, {"G39"}, [](Interpreter& t) { EXPECT_EQ(t.s().cornerArc, 1); }},
        {"G40 cancels a pending start-up", kDialectCommon, [](Interpreter& t) { t.s().compPhase = 1; }, {"G40"},
         [](Interpreter& t) {
             EXPECT_EQ(t.s().compPhase, 2);
             EXPECT_EQ(t.s().compSide, 0);
         }},
        {"G40 with PRE READ in phase 3", kDialectCommon,
         [](Interpreter& t) {
             // With PRE READ set, the result of G40 depends on the phase it meets. Phase 3 goes on
             // to 4 here, while the next row shows phase 2 dropping straight to 0.
             t.ctl.preRead = 5;
             t.s().compPhase = 3;
         },
         {"G40"}, [](Interpreter& t) { EXPECT_EQ(t.s().compPhase, 4); }},
        {"G40 with PRE READ in phase 2", kDialectCommon,
         [](Interpreter& t) {
             t.ctl.preRead = 5;
             t.s().compPhase = 2;
         },
         {"G40"}, [](Interpreter& t) { EXPECT_EQ(t.s().compPhase, 0); }},
        {"G41", kDialectCommon,
         [](Interpreter& t) {
             // G41 has no D word of its own in this row, so the radius must come from the D number
             // already in the state. Geometry and wear are added, which gives about 4.9.
             t.s().dNumber = 2;
             t.nc.toolOffsets.dGeometry[2] = 5.0f;
             t.nc.toolOffsets.dWear[2] = -0.1f;
         },
         {"G41"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().compSide, 1);
             // The expected value is added in float and then widened, as the table entries are
             // floats. Writing 4.9 here would fail, because the nearest double to 4.9 is not that
             // sum.
             EXPECT_EQ(t.m().radiusOffset, double(5.0f + -0.1f));
             EXPECT_EQ(t.s().compPhase, 1);
         }},
        {"G42 on a reversed plane takes the other side", kDialectCommon,
         [](Interpreter& t) {
             t.ctl.planeMap = {-17, 18, 19};
             nc_reset_state(t.nc);
             t.s().dNumber = 1;
             t.nc.toolOffsets.dGeometry[1] = 4.0f;
         },
         {"G42"}, [](Interpreter& t) {
             // Seen from the other side, right of the path becomes left of it. G42 is therefore
             // stored as side 1 with a positive radius, just as G41 is on a plane that is not
             // reversed.
             EXPECT_EQ(t.s().compSide, 1);
             EXPECT_EQ(t.m().radiusOffset, 4.0);
         }},
        {"HEIDENHAIN G41 from the tool's own entry", kDialectHeidenhain,
         [](Interpreter& t) {
             // No D number is set: in this dialect the tool number picks the entry. Entry 3 gives
             // 2.5 + 0.5 = 3.0.
             t.s().tool = 3;
             t.nc.toolOffsets.dGeometry[3] = 2.5f;
             t.nc.toolOffsets.dWear[3] = 0.5f;
         },
         {"G41"}, [](Interpreter& t) { EXPECT_EQ(t.m().radiusOffset, 3.0); }},
        {"HEIDENHAIN G42 from the tool diameter", kDialectHeidenhain,
         [](Interpreter& t) {
             t.s().tool = 3;
             // The table entry for tool 3 is left unset, so the hook has to supply the size. It
             // gives a diameter, which is halved to 5, and G42 makes the radius negative.
             t.nc_host.hooks.tool_diameter = [] { return 10.0; };
         },
         {"G42"}, [](Interpreter& t) { EXPECT_EQ(t.m().radiusOffset, -5.0); }},
        {"G43", kDialectCommon,
         [](Interpreter& t) {
             t.s().hNumber = 7;
             t.nc.toolOffsets.hGeometry[7] = 100.0f;
             t.nc.toolOffsets.hWear[7] = 0.25f;
         },
         {"G43"}, [](Interpreter& t) {
             // Geometry 100 and wear 0.25 are summed to 100.25. Both length fields must agree
             // after G43; the G44 row below uses the same H entry with the sign turned, giving
             // -100.
             EXPECT_EQ(t.m().lengthOffset, 100.25);
             EXPECT_EQ(t.m().lengthOffsetSet, 100.25);
             EXPECT_EQ(t.s().lengthComp, 1);
         }},
        {"G44", kDialectCommon,
         [](Interpreter& t) {
             t.s().hNumber = 7;
             t.nc.toolOffsets.hGeometry[7] = 100.0f;
         },
         {"G44"}, [](Interpreter& t) {
             EXPECT_EQ(t.m().lengthOffset, -100.0);
             EXPECT_EQ(t.s().lengthComp, -1);
         }},
        {"OSP G43 does nothing", kDialectOsp,
         [](Interpreter& t) {
             t.s().hNumber = 7;
             t.nc.toolOffsets.hGeometry[7] = 100.0f;
         },
         {"G43"}, [](Interpreter& t) { EXPECT_EQ(t.s().lengthComp, 0); }},
        {"G49", kDialectCommon, nullptr, {"G43", "G49"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().lengthComp, 0);
             EXPECT_EQ(t.s().lengthCancelPending, 0);
         }},
        {"G49 under G49MODE KEEP is held until an axis moves", kDialectCommon, [](Interpreter& t) { t.ctl.g49Mode = 1; },
         {"G43", "G49"}, [](Interpreter& t) {
             // Under KEEP the cancel is held in two steps. G49 alone sets 1, and the Z10. block
             // that follows raises it to 2, so a G49 without an axis word must stop at 1.
             EXPECT_EQ(t.s().lengthCancelPending, 1);
             t.block("Z10.");
             EXPECT_EQ(t.s().lengthCancelPending, 2);
         }},
        {"G50", kDialectCommon, nullptr, {"G51 P2.", "G50"}, [](Interpreter& t) { EXPECT_EQ(t.s().scaling, 0); }},
        {"G50.1 cancels one mirrored axis", kDialectCommon, nullptr, {"G51.1 X0. Y4.", "G50.1 X0."}, [](Interpreter& t) {
             // The X value in G50.1 merely names the axis to release, it is no coordinate. Y keeps
             // both its flag and its centre of 4, and mirroring as a whole stays active as long as
             // one axis is left.
             EXPECT_EQ(t.s().mirror, (std::array<int32_t, 3>{0, 1, 0}));
             EXPECT_EQ(t.s().mirrorActive, 1);
             EXPECT_EQ(t.s().mirrorCentre[1], 4.0);
         }},
        {"G50.1 of the last mirrored axis", kDialectCommon, nullptr, {"G51.1 X3.", "G50.1 X0."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().mirrorActive, 0);
             EXPECT_EQ(t.s().mirrorCentre[0], 0.0);
         }},
        {"G51 centre and per-axis factors", kDialectCommon, nullptr, {"G01 X1. Y2. Z3.", "G51 X10. I2000 J3000"},
         [](Interpreter& t) {
             EXPECT_EQ(t.s().scaling, 1);
             EXPECT_EQ(t.s().scaleCommon, 0);
             // X takes its centre from the word, while Y and Z have none and so take the current
             // position, 2 and 3. The G01 in front is there to make that fallback differ from 0.
             expect_vec(t.s().scaleCentre, {10, 2, 3});
             EXPECT_DOUBLE_EQ(t.s().scaleAxisFactor[0], 2.0);
             EXPECT_DOUBLE_EQ(t.s().scaleAxisFactor[1], 3.0);
             EXPECT_EQ(t.m().end[0], 1.0);  // X is the centre, not a move
         }},
        {"G51.1 mirrors about the given centre", kDialectCommon, nullptr, {"G51.1 X5."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().gCode, 511);
             EXPECT_EQ(t.s().mirror[0], 1);
             EXPECT_EQ(t.s().mirrorCentre[0], 5.0);
         }},
        {"OSP G51 has one factor", kDialectOsp, nullptr, {"G51 I2"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().scaling, 1);
             EXPECT_EQ(t.s().scaleCommon, 1);
             EXPECT_EQ(t.s().scaleFactor, 1.0);
             // In this dialect I2 is read as 2, not as 2 thousandths. It lands in the X entry,
             // while the common flag stays 1 and the common factor stays 1.0.
             EXPECT_EQ(t.s().scaleAxisFactor[0], 2.0);
         }},
        {"HEIDENHAIN G51 reads no factors", kDialectHeidenhain, nullptr, {"G51 I2."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().scaleAxisFactor[0], 1.0);
             EXPECT_EQ(t.s().scaleFactor, 1.0);
         }},
        {"G52 moves the origin by the local offset", kDialectCommon,
         [](Interpreter& t) {
             // These offsets go into the stored table, and the reset below brings them into the
             // live state. The base offset 1 and the first system's 100 then add up to an origin
             // of 101 on each axis.
             t.mem.workOffsets.offset[0] = {1, 1, 1};
             t.mem.workOffsets.offset[1] = {100, 100, 100};
             nc_reset_state(t.nc);
         },
         {"G52 X10. Y-5."}, [](Interpreter& t) {
             expect_vec(t.nc.workOffsets.local[1], {10, -5, 0});
             expect_vec(t.s().originBeforeG52, {101, 101, 101});
             // X becomes 101 + 10 = 111 and Y 101 - 5 = 96, while Z has no word and keeps 101. The
             // origins before and after the shift are both kept, so the local part can be told
             // apart later.
             expect_vec(t.s().origin, {111, 96, 101});
             expect_vec(t.s().originAfterG52, {111, 96, 101});
             EXPECT_EQ(t.s().localShift, 1);
             EXPECT_EQ(t.m().end[0], 0.0);
         }},
        {"G52 incremental adds", kDialectCommon, nullptr, {"G52 X10.", "G91 G52 X2."}, [](Interpreter& t) {
             EXPECT_EQ(t.nc.workOffsets.local[1][0], 12.0);
         }},
        {"G53 machine coordinates", kDialectCommon, [](Interpreter& t) { t.s().origin = {100, 200, 300}; }, {"G53 Z-10."},
         [](Interpreter& t) {
             EXPECT_EQ(t.s().machineCoords, 1);
             // A machine coordinate is turned into the current work system by taking off the
             // origin: -10 - 300 = -310. The end and the programmed value must both hold it, or a
             // later incremental word would start from a wrong place.
             EXPECT_EQ(t.m().end[2], -310.0);
             EXPECT_EQ(t.s().programmed[2], -310.0);
             EXPECT_EQ(t.m().moves, 1);
         }},
        {"OSP G53 cancels the length offset", kDialectOsp,
         [](Interpreter& t) {
             t.m().lengthOffset = 50;
             t.s().lengthComp = 1;
         },
         {"G53"}, [](Interpreter& t) {
             EXPECT_EQ(t.m().lengthOffset, 0.0);
             EXPECT_EQ(t.s().lengthComp, 0);
         }},
        {"OSP G56 takes the H entry", kDialectOsp,
         [](Interpreter& t) {
             t.s().hNumber = 2;
             t.nc.toolOffsets.hGeometry[2] = 80.0f;
             t.nc.toolOffsets.hWear[2] = 0.5f;
         },
         {"G56"}, [](Interpreter& t) {
             EXPECT_EQ(t.m().lengthOffset, 80.5);
             EXPECT_EQ(t.m().lengthOffsetSet, 80.5);
             EXPECT_EQ(t.s().lengthComp, 1);
         }},
        {"G65 ends the walk", kDialectCommon, nullptr, {"G65 X10. P9000"}, [](Interpreter& t) { EXPECT_EQ(t.m().end[0], 0.0); }},
        {"G66 ends the walk", kDialectCommon, nullptr, {"G66 X10."}, [](Interpreter& t) { EXPECT_EQ(t.m().end[0], 0.0); }},
        {"G67 ends the walk", kDialectCommon, nullptr, {"G67 X10."}, [](Interpreter& t) { EXPECT_EQ(t.m().end[0], 0.0); }},
        {"G69", kDialectCommon, nullptr, {"G68 R30.", "G69"}, [](Interpreter& t) { EXPECT_EQ(t.s().rotationState, 3); }},
        {"OSP G71 sets a return level, not a position", kDialectOsp, nullptr, {"G01 Z5.", "G71 Z50."}, [](Interpreter& t) {
             EXPECT_EQ(t.m().end[2], 50.0);
             EXPECT_EQ(t.s().ospG71Level, 50.0);
             EXPECT_EQ(t.s().ospG71, 0);
             // The end holds the level 50 while the programmed Z keeps the 5 of the G01 line. That
             // difference is what makes the word a return level and not a new position.
             EXPECT_EQ(t.s().programmed[2], 5.0);
             EXPECT_EQ(t.m().axisGiven[2], 1);
         }},
        {"G73", kDialectCommon, nullptr, {"G01 Z20.", "G91 G73 Z-5."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().cycle, 73);
             EXPECT_EQ(t.s().cycleSavedIncremental, 1);
             EXPECT_EQ(t.s().cycleInitialLevel, 20.0);
             EXPECT_EQ(t.s().cycleRepeat, 1);
             // The Z-5. is stored as written, not as 20 - 5 = 15, and the saved incremental flag
             // tells how to read it. The end stays at 20 because the block positions over the hole
             // and does not itself go to the bottom.
             EXPECT_EQ(t.s().cycleBottom, -5.0);
             EXPECT_EQ(t.m().end[2], 20.0);
         }},
        {"G74", kDialectCommon, nullptr, {"G74"}, [](Interpreter& t) { EXPECT_EQ(t.s().cycle, 74); }},
        {"G76", kDialectCommon, nullptr, {"G76"}, [](Interpreter& t) { EXPECT_EQ(t.s().cycle, 76); }},
        {"OSP G274 is G74", kDialectOsp, nullptr, {"G274"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().cycle, 74);
             // The code is rewritten to its plain form, 274 less 200, in gCode as well as in
             // cycle. Code that looks at either value then needs no case of its own for the 200
             // numbers.
             EXPECT_EQ(t.s().gCode, 74);
         }},
        {"OSP G283 and G284", kDialectOsp, nullptr, {"G283", "G01", "G284"}, [](Interpreter& t) { EXPECT_EQ(t.s().cycle, 84); }},
        {"G72 (another G7x) ends a cycle", kDialectCommon, nullptr, {"G81 R2.", "G72"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().cycle, 80);
             EXPECT_EQ(t.s().cycleR, 0.0);
         }},
        {"G80 at the R level puts the programmed tool axis at the start", kDialectCommon,
         [](Interpreter& t) {
             t.m().end[2] = 30.0;
             t.s().programmed[2] = 99.0;
         },
         {"G99", "G80"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().cycle, 80);
             // The setup makes the two Z values disagree, 30 for the real end and 99 for the
             // programmed one. Under G99 the tool stays at the R level, so the programmed value
             // has to be pulled to 30 or the next incremental Z would count from 99.
             EXPECT_EQ(t.s().programmed[2], 30.0);
             EXPECT_EQ(t.s().cycleR, 0.0);
         }},
        {"G81 to G89", kDialectCommon, nullptr, {"G01 Z7.", "G89 R1."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().cycle, 89);
             EXPECT_EQ(t.s().cycleInitialLevel, 7.0);
             EXPECT_EQ(t.s().cycleR, 1.0);
         }},
        {"HEIDENHAIN G7x and G8x define a cycle", kDialectHeidenhain, nullptr, {"G83"}, [](Interpreter& t) {
             // Here the code merely stores a definition. The active cycle must stay 80, so that
             // positions after the definition do not drill by themselves.
             EXPECT_EQ(t.s().definedCycle, 83);
             EXPECT_EQ(t.s().cycle, 80);
         }},
        {"HEIDENHAIN G79", kDialectHeidenhain, nullptr, {"G79"}, [](Interpreter& t) { EXPECT_EQ(t.s().definedCycle, 79); }},
        {"G90 G91", kDialectCommon, nullptr, {"G91", "G90"}, [](Interpreter& t) { EXPECT_EQ(t.s().incremental, 0); }},
        {"G91", kDialectCommon, nullptr, {"G91"}, [](Interpreter& t) { EXPECT_EQ(t.s().incremental, 1); }},
        {"G98 G99", kDialectCommon, nullptr, {"G99"}, [](Interpreter& t) { EXPECT_EQ(t.s().returnInitial, 0); }},
        {"G98", kDialectCommon, nullptr, {"G99", "G98"}, [](Interpreter& t) { EXPECT_EQ(t.s().returnInitial, 1); }},
        {"other codes have no effect", kDialectCommon, nullptr, {"G01 X1.", "G94 G95 G21 X2."}, [](Interpreter& t) {
             EXPECT_EQ(t.m().motion, 1);
             EXPECT_EQ(t.m().end[0], 2.0);
             // gCode holds the last code of the block, so with several codes in a line it cannot
             // tell which of them came earlier. The motion of 1 comes from the line before and
             // survives codes that do not concern it.
             EXPECT_EQ(t.s().gCode, 21);
         }},
        {"G1.5 reads as G1", kDialectCommon, nullptr, {"G1.5"}, [](Interpreter& t) { EXPECT_EQ(t.m().motion, 1); }},
    };
    run_block_cases(cases);
}

TEST(BlockGCodes, UsedCodesAreMarkedOnlyDuringACheck)
{
    // The first block runs with the check mode off and must leave no mark, which shows that the
    // marks found later come from the second block.
    Interpreter t;
    t.block("G01 G199 G200");
    EXPECT_EQ(t.nc.nc_used_g[1], 0);
    t.nc.nc_check_mode = 1;
    t.block("G01 G199 G200 G-1");
    EXPECT_EQ(t.nc.nc_used_g[1], 1);
    EXPECT_EQ(t.nc.nc_used_g[199], 1);
    // Summing the whole table catches stray marks that the two single tests would miss. G200 and
    // G-1 fall outside the range that is recorded, so of the four codes just 1 and 199 count.
    int marked = 0;
    for (uint8_t u : t.nc.nc_used_g) marked += u;
    EXPECT_EQ(marked, 2);
}

TEST(BlockGCodes, NurbsBlocksGoToTheReaderWithTheirKnotLetter)
{
    struct Row {
        const char* first;
        char letter;
        const char* knots;  // the rest of the curve, in that letter
        bool curve;         // plain G6 is no curve
    };
    // The first two rows are the same block written with spaces and without, and with the words in
    // another order. The third uses another code with Q as its knot letter, and the last is the
    // plain code that must not start a curve.
    const Row rows[] = {
        {"G06.2 P2 K0 X1. Y2. Z3.\n", 'K', "K0 X4.\nK1\nK1\n", true},
        {"G6.2X1.Y2.Z3.P2K0\n", 'K', "K0 X4.\nK1\nK1\n", true},
        {"G132 P2 Q0 X1. Y2. Z3.\n", 'Q', "Q0 X4.\nQ1\nQ1\n", true},
        {"G6 X1. Y2. Z3.\n", 'K', "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.first);
        // A curve runs over several lines, so it needs the whole reading loop. Feeding single
        // blocks would not bring the knot lines in.
        Reader t;
        t.open(std::string(r.first) + r.knots);
        t.run();
        EXPECT_EQ(t.nc.nc_alarm, 0);
        if (!r.curve) {
            EXPECT_NE(t.m().motion, 132);
            expect_vec(t.m().end, {1, 2, 3});
            continue;
        }
        // The reader, not the walk, takes the words of the line: the first control point and
        // the order come from behind the code.
        EXPECT_EQ(t.nc.nurbs.knotLetter, r.letter);
        EXPECT_EQ(t.m().motion, 132);
        EXPECT_EQ(t.nc.nurbs.order, 2);
        // The two points are (1, 2, 3) from the first line and (4, 2, 3) from the second, which
        // repeats Y and Z. The lines give the knots 0, 0, 1, 1, and four knots are exactly the 2
        // points plus the order 2 that close the curve.
        EXPECT_EQ(t.nc.nurbs.pointCount, 2);
        EXPECT_EQ(t.nc.nurbs.x[0], 1.0);
        EXPECT_EQ(t.nc.nurbs.z[0], 3.0);
        expect_vec(t.m().end, {4, 2, 3});
    }
}

TEST(BlockGCodes, WorkSystemsAndTheirForms)
{
    struct Row {
        const char* line;
        int32_t index;
        bool changes;  // false: no such system, nothing changes
    };
    // A valid P from 1 to 194 gives index 6 + P, so P3 is 9 and P194 is 200. P0 and P195 are
    // refused and leave system 1 selected. The two G54.1 rows with X differ by one space, and that
    // space decides between index 7 and index 1.
    const Row rows[] = {
        {"G55", 2, true}, {"G56", 3, true}, {"G59", 6, true}, {"G54 P3", 9, true}, {"G54P194", 200, true},
        {"G54 P195", 1, false}, {"G54 P0", 1, false}, {"G54.1X5.", 7, true}, {"G54.1 X5.", 1, true},
        {"G54.1P2", 8, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        Interpreter t;
        WorkOffsetTable& w = t.mem.workOffsets;
        w.offset[0] = {1000, 1000, 1000};
        // Each system gets i, 2i and 3i on its axes, so that a wrong index or a swapped axis gives
        // a different origin. The common 1000 in entry 0 is added to whichever system is selected.
        for (int32_t i = 1; i < kWorkOffsetCount; ++i) w.offset[size_t(i)] = {double(i), 2.0 * i, 3.0 * i};
        nc_reset_state(t.nc);
        // The local shift is written after the reset, so the origin does not hold it yet. It comes
        // in when a block selects the system, which also tells a reselected system 1 apart from a
        // refused one.
        t.nc.workOffsets.local[size_t(r.index)] = {0.5, 0.5, 0.5};
        t.block("G01 X10. Y10. Z10.");
        // The cutting-side end is put 100 above the programmed Z. A change of system has to shift
        // this second point by the same amount, and equal values would hide a mix-up of the two.
        t.m().cutEnd = {10, 10, 110};
        t.block(r.line);
        const double local = r.changes ? 0.5 : 0.0;
        const NcVec wantOrigin{1000 + r.index + local, 1000 + 2.0 * r.index + local, 1000 + 3.0 * r.index + local};
        EXPECT_EQ(t.s().workIndex, r.index);
        expect_vec(t.s().origin, wantOrigin);
        // The tool stays where it is on the machine (X may be programmed in the row).
        for (size_t a = 1; a < 3; ++a) {
            // End plus origin is the place on the machine and must not change. Before the row it
            // is 10 + 1002 = 1012 in Y and 10 + 1003 = 1013 in Z. With G55 the Y origin becomes
            // 1004.5, so the Y end has to become 7.5.
            EXPECT_NEAR(t.m().end[a] + t.s().origin[a], 1011.0 + double(a), 1e-9);
            if (r.changes) {
                EXPECT_NEAR(t.s().toolPosition[a], t.m().end[a], 1e-12);
            }
        }
        EXPECT_NEAR(t.m().cutEnd[2] + t.s().origin[2], 1113, 1e-9);
        // And an incremental word goes on from there.
        t.block("G91 Y1.");
        // One more millimetre in Y gives 1012 + 1 = 1013. It fails if the programmed position was
        // left in the old system while the end was converted.
        EXPECT_NEAR(t.m().end[1] + t.s().origin[1], 1013, 1e-9);
    }
}

TEST(BlockCoordinates, EveryCaseOfTheAxisWords)
{
    const std::vector<BlockCase> cases = {
        {"a cycle's tool-axis word is its bottom", kDialectCommon, nullptr, {"G01 Z50.", "G81 Z-3. X5."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().cycleBottom, -3.0);
             EXPECT_EQ(t.m().end[2], 50.0);
             EXPECT_EQ(t.m().end[0], 5.0);
         }},
        {"a cycle in G18 takes Y as its bottom", kDialectCommon, nullptr, {"G18 G81 Y-2. Z4."}, [](Interpreter& t) {
             // The tool axis of G18 is Y, so Y-2. is the bottom of the hole and Z4. becomes an
             // ordinary position in the plane. A fixed rule that Z is the depth would fail here.
             EXPECT_EQ(t.s().cycleBottom, -2.0);
             EXPECT_EQ(t.m().end[2], 4.0);
         }},
        {"position: sign flip, then incremental, programmed unscaled", kDialectCommon,
         [](Interpreter& t) { t.ctl.axisReversed = {0, 1, 0}; },
         {"G01 X1. Y1.", "G91 X2. Y2."}, [](Interpreter& t) {
             // The sign is flipped before the increment is added: Y goes to -1 and then to -1 - 2
             // = -3. Flipping the sum instead would turn the earlier, already flipped value round
             // again.
             expect_vec(t.m().end, {3, -3, 0});
             expect_vec(t.s().programmed, {3, -3, 0});
             EXPECT_EQ(t.m().axisGiven, (std::array<int32_t, 3>{1, 1, 0}));
             EXPECT_EQ(t.m().moves, 1);
         }},
        {"position under scaling", kDialectCommon, nullptr, {"G51 X0 Y0 I2.", "G91 G01 X10.", "X10."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().programmed[0], 20.0);
             // Increments add up in the unscaled value, 10 + 10 = 20, and the factor 2 is then
             // applied once to give 40. Adding to the scaled end would give (20 + 10) * 2 = 60.
             EXPECT_EQ(t.m().end[0], 40.0);
         }},
        {"no scaling on an excluded axis", kDialectCommon, [](Interpreter& t) { t.ctl.scaleAxisOn = {1, 0, 1}; },
         {"G51 X0 Y0 I2. J2.", "G01 X10. Y10."}, [](Interpreter& t) {
             EXPECT_EQ(t.m().end[0], 20.0);
             EXPECT_EQ(t.m().end[1], 10.0);
         }},
        {"G92 is neither incremental nor scaled", kDialectCommon, nullptr, {"G51 X0 I2.", "G91 G01 X5.", "G92 X1."},
         [](Interpreter& t) { EXPECT_EQ(t.m().end[0], 1.0); }},
        {"G91 G01 X10. twice from X0", kDialectCommon, nullptr, {"G91 G01 X10."}, [](Interpreter& t) {
             EXPECT_EQ(t.m().end[0], 10.0);
             t.block("X10.");
             EXPECT_EQ(t.m().end[0], 20.0);
         }},
        {"a word before G91 is read in the previous mode", kDialectCommon, nullptr, {"G01 X5.", "X10. G91"}, [](Interpreter& t) {
             // Words take effect from left to right, so X10. is still absolute and ends at 10, not
             // at 15. The G91 behind it counts from the next word on.
             EXPECT_EQ(t.m().end[0], 10.0);
             EXPECT_EQ(t.s().incremental, 1);
         }},
        {"G68 centre words", kDialectCommon, nullptr, {"G68 X3. Y4. R10."}, [](Interpreter& t) {
             expect_vec(t.s().rotationCentre[0], {3, 4, 0});
             EXPECT_EQ(t.m().end[0], 0.0);
         }},
        {"configured axis and centre letters", kDialectCommon,
         [](Interpreter& t) {
             t.ctl.axisWord = {'U', 'V', 'W'};
             t.ctl.arcWord = {'A', 'B', 'C'};
         },
         {"G01 U1. V2. W3. X9.", "G03 U0 V3. A-1."}, [](Interpreter& t) {
             // X9. is ignored, since U has taken its place as the first axis letter. The arc
             // starts at (1, 2), A-1. puts its centre at (0, 2), and the end at (0, 3) makes a
             // quarter turn on radius 1.
             expect_vec(t.m().start, {1, 2, 3});
             expect_vec(t.m().centre, {0, 2, 3});
             EXPECT_NEAR(t.m().sweep, kPi / 2, 1e-12);
         }},
        {"values without a point under UNIT 1/1000", kDialectCommon,
         [](Interpreter& t) {
             // The setting is changed before the reset, in the order a control would load it.
             // Without a point X1000 then means 1 and Z-5 means -0.005, while Y2. with its point
             // stays 2.
             t.ctl.decimalPoint = 0;
             nc_reset_state(t.nc);
         },
         {"G01 X1000 Y2. Z-5"}, [](Interpreter& t) { expect_vec(t.m().end, {1, 2, -0.005}); }},
    };
    run_block_cases(cases);
}

TEST(BlockCoordinates, CentreWordsScaleAndSelectTheRotationAxis)
{
    Interpreter t;
    t.ctl.axisReversed = {1, 0, 0};
    t.blocks({"G51 X0 Y0 Z0 I2. J2.", "G02 X0 I-3. J4."});
    expect_vec(t.s().ijk, {6, 8, 0});  // I flipped, then scaled
    EXPECT_EQ(t.s().ijkGiven, 1);
    EXPECT_EQ(t.s().arcMode, 1);

    Interpreter r;
    r.block("G68 X0 Y0 Z0 J1. R30.");
    // With a G68 in the block the same letters choose an axis to turn about, 2 for J. The axes
    // then hold the turning plane first, Z and X, and the fixed axis Y last.
    EXPECT_EQ(r.s().rotationAxisWord[0], 2);
    EXPECT_EQ(r.s().ijkGiven, 0);  // a rotation axis, not an arc centre
    EXPECT_EQ(r.s().rotationAxes[0], (std::array<int32_t, 3>{2, 0, 1}));
}

TEST(BlockArcs, RadiusModeCentres)
{
    struct Row {
        const char* line;
        NcVec centre;
        double sweep;
    };
    // This is the distance from the middle of the chord to the centre for R5 and a chord of 2:
    // sqrt(5 * 5 - 1 * 1), about 4.9. The sign of R and the turning sense together decide on which
    // side of the chord it is laid.
    const double h = std::sqrt(24.0);
    const Row rows[] = {
        {"G02 X2. Y0. R1.", {1, 0, 0}, kPi},                           // h = 0
        {"G02 X2. Y0. R5.", {1, -h, 0}, 2 * std::asin(1 / 5.0)},       // below the chord
        {"G02 X2. Y0. R-5.", {1, h, 0}, 2 * kPi - 2 * std::asin(0.2)}, // above: the larger arc
        {"G03 X2. Y0. R5.", {1, h, 0}, 2 * std::asin(0.2)},
        {"G03 X2. Y0. R-5.", {1, -h, 0}, 2 * kPi - 2 * std::asin(0.2)},
        {"G02 X2. Y0. R0.5", {1, 0, 0}, kPi},  // R shorter than half the chord: h is 0
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        Interpreter t;
        t.block(r.line);
        expect_vec(t.m().centre, r.centre, 1e-12);
        EXPECT_NEAR(t.m().sweep, r.sweep, 1e-12);
        // The arc starts at (0, 0), so the start radius is simply the distance to the centre. In
        // the R0.5 row that gives 1 and not 0.5, because the radius comes from the centre found
        // and not from the word.
        EXPECT_NEAR(t.m().startRadius, std::hypot(r.centre[0], r.centre[1]), 1e-12);
        EXPECT_NEAR(t.m().arcLength, r.sweep * t.m().startRadius, 1e-9);
        EXPECT_EQ(t.nc.nc_alarm, 0);
    }
}

TEST(BlockArcs, SweepDirectionPlanesAndHelices)
{
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        NcVec centre;
        // The sweep is a size without sign, and the motion code holds the direction. The rise is
        // the signed way along the drill axis, which makes a plain arc a helix of rise 0.
        double sweep, rise;
        NcVec startDir, endDir;
    };
    // Rows come in pairs on the same points, so the two senses must add up to a full turn: 90 and
    // 270 degrees. In G18 the positive sense runs from Z to X, which is why G03 from X to Z takes
    // 270 degrees.
    const Row rows[] = {
        {"XY G03 quarter", {"G01 X10.", "G03 X0 Y10. I-10."}, {0, 0, 0}, kPi / 2, 0, {1, 0, 0}, {0, 1, 0}},
        {"XY G02 three quarters", {"G01 X10.", "G02 X0 Y10. I-10."}, {0, 0, 0}, 3 * kPi / 2, 0, {1, 0, 0}, {0, 1, 0}},
        {"XY helix", {"G01 X10.", "G03 X0 Y10. Z-5. I-10."}, {0, 0, 0}, kPi / 2, -5, {1, 0, 0}, {0, 1, 0}},
        {"XY full circle by I", {"G02 X0 Y0 I5."}, {5, 0, 0}, 2 * kPi, 0, {-1, 0, 0}, {-1, 0, 0}},
        {"XY full-circle helix", {"G03 X0 Y0 Z-2. J5."}, {0, 5, 0}, 2 * kPi, -2, {0, -1, 0}, {0, -1, 0}},
        {"ZX G03 from X to Z is the long way", {"G01 X10.", "G18 G03 X0 Z10. I-10."}, {0, 0, 0}, 3 * kPi / 2, 0,
         {0, 0, 0}, {0, 0, 1}},
        {"ZX G02 from X to Z", {"G01 X10.", "G18 G02 X0 Z10. I-10."}, {0, 0, 0}, kPi / 2, 0, {1, 0, 0}, {0, 0, 1}},
        {"ZX helix along Y", {"G01 X10.", "G18 G02 X0 Y3. Z10. I-10."}, {0, 0, 0}, kPi / 2, 3, {1, 0, 0},
         {0, 0, 1}},
        {"YZ G03 from Y to Z", {"G01 Y10.", "G19 G03 Y0 Z10. J-10."}, {0, 0, 0}, kPi / 2, 0, {0, 1, 0}, {0, 0, 1}},
        {"YZ G02 from Y to Z", {"G01 Y10.", "G19 G02 Y0 Z10. J-10."}, {0, 0, 0}, 3 * kPi / 2, 0, {0, 1, 0},
         {0, 0, 1}},
        {"XY half circle by R", {"G01 X10. Z4.", "G02 X-10. R10."}, {0, 0, 4}, kPi, 0, {1, 0, 0}, {-1, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Interpreter t;
        for (const std::string& line : r.lines) t.block(line);
        expect_vec(t.m().centre, r.centre, 1e-12);
        EXPECT_NEAR(t.m().sweep, r.sweep, 1e-12);
        EXPECT_NEAR(t.m().rise, r.rise, 1e-12);
        const size_t drill = size_t(t.s().drillAxis);
        EXPECT_EQ(t.m().normal[drill], 1.0);
        // The centre has no coordinate of its own along the drill axis and takes the start's. In
        // the half-circle row the centre therefore lies at Z4, the height set by the line before.
        EXPECT_EQ(t.m().centre[drill], t.m().start[drill]);
        // A start direction of all zeros marks a row that leaves it untested. A real direction has
        // length 1, so the marker cannot be mistaken for one.
        if (r.startDir != NcVec{0, 0, 0}) expect_vec(t.m().startDir, r.startDir, 1e-12);
        expect_vec(t.m().endDir, r.endDir, 1e-12);
        // The length is the sweep times the mean of the two radii and leaves the rise out. The
        // helix from Z0 to Z-5 thus has the same 15.7 as the flat quarter on radius 10.
        EXPECT_NEAR(t.m().arcLength, r.sweep * (t.m().startRadius + t.m().endRadius) / 2, 1e-9);
    }
}

TEST(BlockArcs, ZeroLengthAndMissingCentre)
{
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        double sweep;
        int32_t alarm;
    };
    // Equal start and end mean opposite things in the two forms: an R gives no direction for a
    // centre and cuts nothing, while I, J or K fix the centre and mean a full turn. A modal arc
    // needs its centre again in each block that moves, but a block with just a feed must not raise
    // the alarm.
    const Row rows[] = {
        {"R mode back to the start cuts nothing", {"G02 X0 Y0 R5."}, 0, 0},
        {"I mode back to the start is a full circle", {"G02 X0 Y0 I5."}, 2 * kPi, 0},
        {"a modal arc without a centre and no move", {"G02 X0 Y0 I5.", "F100."}, 0, 0},
        {"a modal arc moving without a centre word", {"G02 X0 Y0 I5.", "X10."}, 0, 1},
        {"a modal R arc moving without R", {"G02 X10. R5.", "X0"}, 0, 1},
        {"an arc with no centre at all", {"G02 X10."}, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Interpreter t;
        for (const std::string& line : r.lines) t.block(line);
        // The sweep belongs to the last block of the row. When that block is refused it must be 0,
        // not the full turn left by the block before.
        EXPECT_NEAR(t.m().sweep, r.sweep, 1e-12);
        EXPECT_EQ(t.nc.nc_alarm, r.alarm);
    }
}

// Blocks met one after the other: an arc leaves the modal motion at G2, and the block after it
// is not always an arc.
TEST(BlockPairs, AnArcFollowedByABlockThatMakesNoArc)
{
    // From X0 this is a half circle about (5, 0) that ends at X10. It is used as the first block
    // in nearly all rows, because it leaves both a modal G02 and a sweep that the next block has
    // to deal with.
    const char* const arc = "G02 X10. Y0 R5. F200.";
    const std::vector<BlockCase> cases = {
        {"a canned cycle drills its hole", kDialectCommon, nullptr,
         {"G21 G17 G90 G0 X0. Y0. Z20.", arc, "G98 G81 X20. Y0. Z-5. R2. F100."}, [](Interpreter& t) {
             EXPECT_EQ(t.nc.nc_alarm, 0);
             EXPECT_EQ(t.s().cycle, 81);
             EXPECT_EQ(t.s().cycleRun, 1);
             expect_vec(t.m().end, {20, 0, 20});
             // The half turn of the arc must be gone here. The end also stays at Z20, as the depth
             // of the hole is kept apart from the position.
             EXPECT_EQ(t.m().sweep, 0.0);
         }},
        {"a cycle after an I arc", kDialectCommon, nullptr, {"G02 X10. Y0 I5.", "G81 X20. Z-5. R2."},
         [](Interpreter& t) { EXPECT_EQ(t.nc.nc_alarm, 0); }},
        {"the next hole of the cycle", kDialectCommon, nullptr, {arc, "G81 X20. Z-5. R2.", "X30."}, [](Interpreter& t) {
             EXPECT_EQ(t.nc.nc_alarm, 0);
             EXPECT_EQ(t.m().end[0], 30.0);
         }},
        {"G92 sets the system", kDialectCommon, nullptr, {arc, "G92 X0 Y0"}, [](Interpreter& t) {
             EXPECT_EQ(t.nc.nc_alarm, 0);
             expect_vec(t.m().end, {0, 0, 0});
             expect_vec(t.m().start, {0, 0, 0});  // nothing moves
         }},
        {"G53 positions straight at rapid", kDialectCommon, [](Interpreter& t) { t.s().origin = {-100, -50, -300}; },
         {arc, "G53 X-100. Y-40."}, [](Interpreter& t) {
             EXPECT_EQ(t.nc.nc_alarm, 0);
             EXPECT_EQ(t.m().motion, 0);
             // The origin is taken off each given word: -100 + 100 = 0 and -40 + 50 = 10. Z was
             // not given and stays at 0, without the 300 of its origin being applied.
             expect_vec(t.m().end, {0, 10, 0});
         }},
        {"G52 sets the local system", kDialectCommon, nullptr, {arc, "G52 X5."}, [](Interpreter& t) { EXPECT_EQ(t.nc.nc_alarm, 0); }},
        {"G28 returns", kDialectCommon, nullptr, {arc, "G28 X0"}, [](Interpreter& t) { EXPECT_EQ(t.nc.nc_alarm, 0); }},
        {"G04 dwells", kDialectCommon, nullptr, {arc, "G04 P100"}, [](Interpreter& t) { EXPECT_EQ(t.nc.nc_alarm, 0); }},
        {"G10 L2 writes an offset", kDialectCommon, nullptr, {arc, "G10 L2 P1 X5."},
         [](Interpreter& t) { EXPECT_EQ(t.nc.nc_alarm, 0); }},
        {"G68 defines a rotation", kDialectCommon, nullptr, {arc, "G68 X0 Y0 R30."},
         [](Interpreter& t) { EXPECT_EQ(t.nc.nc_alarm, 0); }},
        // A block that moves under the modal arc is still an arc and still needs its centre.
        {"a modal arc with its radius", kDialectCommon, nullptr, {arc, "X20. R5."}, [](Interpreter& t) {
             EXPECT_EQ(t.nc.nc_alarm, 0);
             // From X10 to X20 the chord is 10, which is twice R5, so the arc is again exactly
             // half a turn. R is not kept from the block before, as the next row shows by leaving
             // it out.
             EXPECT_NEAR(t.m().sweep, kPi, 1e-12);
         }},
        {"a modal arc without its radius", kDialectCommon, nullptr, {arc, "X20."},
         [](Interpreter& t) { EXPECT_EQ(t.nc.nc_alarm, 1); }},
    };
    run_block_cases(cases);
}

TEST(BlockArcs, RadiusToleranceAlarm)
{
    struct Row {
        float tolerance;
        const char* line;
        int32_t alarm;
    };
    // What is compared is the difference of the start and end radii about the given centre. With
    // I10. the centre is X10, so X20.9 has radii 10 and 10.9 and passes at tolerance 1, while X21.
    // differs by exactly 1 and is refused. The last row differs by 480 and passes because its
    // tolerance is far larger.
    const Row rows[] = {
        {0.5f, "G02 X20. Y0 I10.", 0},   // radii 10 and 10
        {0.5f, "G02 X21. Y0 I10.", 1},   // 10 and 11
        {1.0f, "G02 X20.9 Y0 I10.", 0},  // 0.9 below the tolerance
        {1.0f, "G02 X21. Y0 I10.", 1},   // exactly the tolerance
        {1000000.0f, "G02 X500. Y0 I10.", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        Interpreter t;
        t.ctl.rTolerance = r.tolerance;
        t.block(r.line);
        EXPECT_EQ(t.nc.nc_alarm, r.alarm);
        EXPECT_EQ(t.m().startRadius, 10.0);
    }
}

// End points reached by incremental words carry rounding noise; the arc is the one the program
// means, whichever side of the start the noise puts the end.
TEST(BlockArcs, RoundingNoiseDoesNotChangeTheArc)
{
    for (int sense : {2, 3}) {
        // The noise lies on both sides of the start and includes zero. Without a small margin, an
        // end a hair on the wrong side would turn a full circle into a sweep of almost nothing,
        // and which side is wrong depends on the sense.
        for (double noise : {-3e-15, -1e-16, 0.0, 1e-16, 3e-15}) {
            SCOPED_TRACE(testing::Message() << "G0" << sense << " noise " << noise);
            Interpreter t;
            // A circle around (0, 0) from (10, 0) that should close on itself.
            t.m().end = {10.0, noise, 0.0};
            // Both positions are given the noise, so the arc starts from the disturbed point
            // whichever of the two the block reads.
            t.s().programmed = t.m().end;
            t.block("G0" + std::to_string(sense) + " X10. Y0 I-10.");
            EXPECT_DOUBLE_EQ(t.m().sweep, 2 * kPi);
            // The same circle by R cuts nothing.
            t.m().end = {10.0, noise, 0.0};
            t.block("G0" + std::to_string(sense) + " X10. Y0 R10.");
            EXPECT_EQ(t.m().sweep, 0.0);
        }
    }
    // Ten increments of 0.1 end a hair away from 1.0: the half circle stays a half circle and
    // the closing full circle stays full.
    Interpreter t;
    t.block("G91 G01 X0.1");
    for (int i = 0; i < 9; ++i) t.block("X0.1");
    // This guards the test itself: if the ten steps summed to exactly 1.0, the arcs below would
    // start without any rounding error and prove nothing.
    ASSERT_NE(t.m().end[0], 1.0);
    t.block("G90 G02 X-1. Y0 I-1.");
    EXPECT_NEAR(t.m().sweep, kPi, 1e-12);
    // The end differs from -1 by the last bit a double can hold at that size. It still has to
    // count as the start point, so the arc closes to a full turn instead of vanishing.
    t.block("G03 X-1.0000000000000002 Y0 I1.");
    EXPECT_DOUBLE_EQ(t.m().sweep, 2 * kPi);
}

TEST(BlockArcs, EndOneUnitAwayIsAShortOrALongArc)
{
    // With 1000 units per mm an end one unit past the start along the circle is a real move.
    Interpreter t;
    // 0.001 over a radius of 10 is an angle of 0.0001. It is the counterpart to the noise test:
    // the margin for closing a circle must stay well below this, or real short arcs would become
    // full circles.
    const double a = 0.001 / 10.0;  // one unit of arc on radius 10
    // Nine decimals are needed because X falls short of 10 by just 0.00000005. With six it would
    // be written as 10.000000 and the end would leave the circle.
    const std::string x = num_format("%.9f", 10 * std::cos(a)), y = num_format("%.9f", 10 * std::sin(a));
    t.m().end = {10, 0, 0};
    t.block("G03 X" + x + " Y" + y + " I-10.");
    EXPECT_NEAR(t.m().sweep, a, 1e-6);
    // The first arc has moved the end, so it is put back. Both senses then run between the same
    // two points, and their sweeps must add up to a full turn.
    t.m().end = {10, 0, 0};
    t.block("G02 X" + x + " Y" + y + " I-10.");
    EXPECT_NEAR(t.m().sweep, 2 * kPi - a, 1e-6);
}

TEST(BlockArcs, HeidenhainCircleCentreIsModal)
{
    Interpreter t(kDialectHeidenhain);
    t.blocks({"G01 X10. Y0", "I0 J0", "G03 X0 Y10."});
    expect_vec(t.m().centre, {0, 0, 0});
    EXPECT_NEAR(t.m().sweep, kPi / 2, 1e-12);
    // The value 2 marks a centre that stays in force, unlike the 1 that the common dialect sets
    // for a single block. That is why the next arc may leave the centre out without an alarm.
    EXPECT_EQ(t.s().ijkGiven, 2);
    t.block("X-10. Y0");  // the same centre goes on
    EXPECT_NEAR(t.m().sweep, kPi / 2, 1e-12);
    EXPECT_EQ(t.nc.nc_alarm, 0);
    // An incremental centre is taken from the start; a line after a centre has no length.
    t.block("G91 I10. J0 G01 X5.");
    // The arc before ended at (-10, 0), so the incremental I10. leads back to (0, 0). Counting
    // from the old centre would give (10, 0).
    expect_vec(t.m().centre, {0, 0, 0});
    EXPECT_EQ(t.m().arcLength, 0.0);
    // The comment after ";" is not read.
    t.block("G90 G01 X1. ; MOVE TO X2.");
    EXPECT_EQ(t.m().end[0], 1.0);
    // The comment holds both an M and an X word. An end still at 1 and no M code show that neither
    // was taken as an address.
    EXPECT_EQ(t.s().mCode, -1);
}

TEST(BlockRotation, LevelsOfG68)
{
    const std::vector<BlockCase> cases = {
        {"plane rotation about the current position", kDialectCommon, nullptr, {"G01 X5. Y6.", "G68 R30."},
         [](Interpreter& t) {
             EXPECT_EQ(t.s().rotationState, 2);
             EXPECT_EQ(t.s().rotationLevels, 1);
             // A plane rotation without centre words turns about the current position, here (5,
             // 6). The spatial form further down uses 0 instead, so the two fallbacks must be kept
             // apart.
             expect_vec(t.s().rotationCentre[0], {5, 6, 0});
             EXPECT_EQ(t.s().rotationAxes[0], (std::array<int32_t, 3>{0, 1, 2}));
             EXPECT_NEAR(t.s().rotationSin[0], 0.5, 1e-15);
             EXPECT_NEAR(t.s().rotationCos[0], std::sqrt(3.0) / 2, 1e-15);
         }},
        {"angle in UNIT(DEG) units", kDialectCommon, [](Interpreter& t) { t.ctl.angleUnits = 1000; }, {"G68 R45000"},
         [](Interpreter& t) { EXPECT_DOUBLE_EQ(t.s().rotationAngle[0], 45.0); }},
        {"plane rotation in G18 uses its axes", kDialectCommon, nullptr, {"G18 G68 R10."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().rotationAxes[0], (std::array<int32_t, 3>{2, 0, 1}));
         }},
        {"no angle takes ROTATION ANGLE", kDialectCommon, [](Interpreter& t) { t.ctl.rotationAngle = 15; }, {"G68 X1."},
         [](Interpreter& t) {
             // X1. is the centre and there is no R, so the angle comes from the setting. A missing
             // angle is not the same as R0, which in the next row clears the rotation.
             EXPECT_EQ(t.s().rotationAngle[0], 15.0);
             EXPECT_EQ(t.s().rotationState, 2);
         }},
        {"a plane rotation of 0 clears the rotation", kDialectCommon, nullptr, {"G68 R30.", "G68 R0"}, [](Interpreter& t) {
             EXPECT_EQ(t.s().rotationLevels, 0);
             EXPECT_EQ(t.s().rotationState, 0);
         }},
        {"a second plane rotation replaces the first", kDialectCommon, nullptr, {"G68 R30.", "G68 R45."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().rotationLevels, 1);
             EXPECT_EQ(t.s().rotationAngle[0], 45.0);
         }},
        {"spatial form: centre 0 and the axis word", kDialectCommon, nullptr, {"G01 X5.", "G68 I1. R20."}, [](Interpreter& t) {
             expect_vec(t.s().rotationCentre[0], {0, 0, 0});
             EXPECT_EQ(t.s().rotationAxes[0], (std::array<int32_t, 3>{1, 2, 0}));
             EXPECT_EQ(t.s().rotationAxisWord[0], 1);
         }},
        {"two spatial levels stack", kDialectCommon, nullptr, {"G68 I1. R20.", "G68 K1. R30."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().rotationLevels, 2);
             EXPECT_EQ(t.s().rotationAxes[1], (std::array<int32_t, 3>{0, 1, 2}));
         }},
        {"a plane rotation after a spatial one takes its place", kDialectCommon, nullptr, {"G68 I1. R20.", "G68 X2. R30."},
         [](Interpreter& t) {
             // Levels stack when both are spatial. A plane rotation starts again at the first
             // level, and the axis word of 0 shows that nothing of the spatial one is left there.
             EXPECT_EQ(t.s().rotationLevels, 1);
             EXPECT_EQ(t.s().rotationAxisWord[0], 0);
             EXPECT_EQ(t.s().rotationAngle[0], 30.0);
             EXPECT_EQ(t.s().rotationCentre[0][0], 2.0);
         }},
        {"a third level is refused, warned, and the program goes on", kDialectCommon, nullptr,
         {"G68 I1. R20.", "G68 K1. R30.", "G68 X9. J1. R40.", "G01 X7."}, [](Interpreter& t) {
             EXPECT_EQ(t.s().rotationLevels, 2);
             EXPECT_EQ(t.s().rotationState, 2);
             // The refused G68 asked for 40 degrees, so a second level still at 30 shows that
             // nothing was overwritten. Its X9. is used up as a centre word, and the following G01
             // has to reach 7 as usual.
             EXPECT_EQ(t.s().rotationAngle[1], 30.0);
             EXPECT_EQ(t.nc.warnings.rotationOverflow, 1);
             EXPECT_EQ(t.m().end[0], 7.0);  // later blocks move again
         }},
    };
    run_block_cases(cases);
}

TEST(BlockEnd, G92ShiftsTheOrigin)
{
    Interpreter t;
    t.s().origin = {100, 100, 100};
    t.s().toolPosition = {10, 20, 0};
    t.m().end = {10, 20, 0};
    t.block("G92 X0 Y0");
    expect_vec(t.m().end, {0, 0, 0});
    // The tool stands at 100 + 10 = 110 on the machine and is now called 0, so the origin becomes
    // 110; in Y it is 100 + 20 = 120. Z has no word and keeps 100. Every stored position moves
    // along with it, or the next block would start with a jump.
    expect_vec(t.s().origin, {110, 120, 100});
    expect_vec(t.nc.workOffsets.g92Shift, {10, 20, 0});
    expect_vec(t.s().toolPosition, {0, 0, 0});
    expect_vec(t.m().cutEnd, {0, 0, 0});
    expect_vec(t.m().start, {0, 0, 0});
    expect_vec(t.s().home, {110, 120, 100});
    EXPECT_EQ(t.s().g92Seen, 1);

    // G92MODE MOVE: the first G92 is a move; a later one shifts.
    Interpreter move;
    // In this mode the first G92 leaves the origin at 0 and takes the tool to X0. By the second
    // the tool stands at 4, and the origin moves there, so the test needs both blocks on the same
    // interpreter.
    move.ctl.g92Mode = 1;
    move.s().toolPosition = {10, 0, 0};
    move.block("G92 X0");
    expect_vec(move.s().origin, {0, 0, 0});
    EXPECT_EQ(move.s().toolPosition[0], 0.0);
    move.s().toolPosition = {4, 0, 0};
    move.block("G92 X0");
    EXPECT_EQ(move.s().origin[0], 4.0);

    // Under G43 the control point stands the length offset above the programmed point: G92
    // X0 Y0 leaves the Z origin alone, and the control point keeps its offset.
    Interpreter g43;
    g43.nc.toolOffsets.hGeometry[2] = 98.25f;
    g43.s().toolPosition = {20, 20, 50};
    g43.blocks({"G90 G43 Z50. H02", "X20. Y20."});
    ASSERT_EQ(g43.s().lengthComp, 1);
    // The control point is set to where the length offset puts it, 50 + 98.25 = 148.25. If G92
    // compared this with the programmed Z50 it would see a difference of 98.25 and move the Z
    // origin by it.
    g43.s().toolPosition = {20, 20, 50 + 98.25};
    const NcVec before = g43.s().origin;
    g43.block("G92 X0 Y0");
    EXPECT_NEAR(g43.s().origin[0], before[0] + 20, 1e-9);
    EXPECT_NEAR(g43.s().origin[1], before[1] + 20, 1e-9);
    EXPECT_NEAR(g43.s().origin[2], before[2], 1e-9) << "Z was not given";
    expect_vec(g43.m().end, {0, 0, 50});
    expect_vec(g43.s().toolPosition, {0, 0, 50 + 98.25});

    // Other dialects shift the origin but keep no G92 shift.
    Interpreter osp(kDialectOsp);
    osp.s().toolPosition = {5, 0, 0};
    osp.block("G92 X0");
    EXPECT_EQ(osp.s().origin[0], 5.0);
    EXPECT_EQ(osp.nc.workOffsets.g92Shift[0], 0.0);
}

TEST(BlockEnd, CheckF0)
{
    struct Row {
        int32_t checkF0;
        double modalFeed;
        std::vector<std::string> lines;
        int32_t alarm;
    };
    // Alarm 2 needs the check switched on, a cutting motion, a feed of 0 and a real move. The full
    // circle counts as a move although it ends where it starts, so comparing end with start is not
    // enough. Each of the other rows takes one of these conditions away.
    const Row rows[] = {
        {1, 0, {"G01 X10."}, 2},
        {1, 0, {"G00 X10."}, 0},
        {1, 100, {"G01 X10."}, 0},
        {1, 0, {"G01 Y0"}, 0},  // no move
        {1, 0, {"G01 Y0.0000001"}, 0},  // less than half a unit
        {1, 0, {"G02 X0 Y0 I5."}, 2},
        {0, 0, {"G01 X10."}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lines[0]);
        Interpreter t;
        t.ctl.checkF0 = r.checkF0;
        t.s().modalFeed = r.modalFeed;
        t.nc_host.hooks.clear_interference_state = [] {};
        for (const std::string& line : r.lines) t.block(line);
        EXPECT_EQ(t.nc.nc_alarm, r.alarm);
    }
}

TEST(BlockStart, EveryBlockStartsFromTheLastEnd)
{
    Interpreter t;
    int cleared = 0;
    // The hook is called once for each block, also for those that do not move. The five lines
    // below must therefore give 5.
    t.nc_host.hooks.clear_interference_state = [&] { ++cleared; };
    t.s().modalFeed = 300;
    // G28, G53 and G04 each set a state meant for one block, and the last line has to find all
    // three cleared. None of them changes the position, so X4. still starts at (1, 2, 3).
    t.blocks({"G01 X1. Y2. Z3.", "G28 X0", "G53", "G04 P1", "X4."});
    expect_vec(t.m().start, {1, 2, 3});
    EXPECT_EQ(t.m().feed, 300.0);
    EXPECT_EQ(t.s().refReturn, 0);
    EXPECT_EQ(t.s().dwell, 0);
    EXPECT_EQ(t.s().machineCoords, 0);
    EXPECT_EQ(cleared, 5);
}

TEST(BlockWarnings, LowerCaseAndInchAreReported)
{
    Interpreter t;
    // Blocks are fed one at a time here, so the line number has to be set by hand. The warning
    // keeps the number of the first line concerned, and later ones just raise the count.
    t.nc.nc_line_count = 4;
    t.block("g01 x10.");
    t.nc.nc_line_count = 5;
    t.block("G01 X1. (lower case in a comment is fine)");
    t.nc.nc_line_count = 6;
    t.block("G01 y3.");
    EXPECT_EQ(t.nc.warnings.lowerCaseLines, 2);
    EXPECT_EQ(t.nc.warnings.lowerCaseFirstLine, 4);
    EXPECT_EQ(t.m().end[0], 1.0);
    EXPECT_EQ(t.m().end[1], 0.0);  // still not read

    t.nc.nc_line_count = 9;
    t.block("G20");
    const bool english = ui_english();
    ui_set_english(true);
    const std::vector<std::string> lines = nc_warning_lines(t.nc.warnings);
    // The language is shared by the whole program, so it is put back before the first assertion. A
    // failing ASSERT leaves the function at once and would otherwise leave English on for later
    // tests.
    ui_set_english(english);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "G20: inch input is read as millimetres (1 blocks, first in line 9)");
    EXPECT_EQ(lines[1], "Lower-case letters were not read as addresses (2 blocks, first in line 4)");
    nc_reset_state(t.nc);
    EXPECT_TRUE(nc_warning_lines(t.nc.warnings).empty());
}

TEST(BlockPlugin, RecordsAreCopied)
{
    Interpreter t;
    // With a slot chosen, the move is taken from the plugin's record and the text of the line is
    // not read. The X99. below would show up in the end point if it were.
    t.nc.read_plugin_slot = 0;
    t.m().end = {10, 0, 0};
    t.nc.plugin_move.motion = 3;
    t.nc.plugin_move.end = {0, 10, 0};
    t.nc.plugin_move.centre = {0, 0, 99};
    t.nc.plugin_move.plane = 17;
    t.nc.plugin_move.feed = 250;
    t.block("ignored X99.");
    EXPECT_EQ(t.m().motion, 3);
    EXPECT_EQ(t.m().moves, 1);
    EXPECT_EQ(t.m().feed, 250.0);
    expect_vec(t.m().start, {10, 0, 0});
    expect_vec(t.m().end, {0, 10, 0});
    // The record gives 99 for Z, but the centre takes the start's height along the tool axis. The
    // other arc values are worked out as for a written block: a quarter turn on radius 10 is 5 *
    // pi long.
    expect_vec(t.m().centre, {0, 0, 0});
    EXPECT_NEAR(t.m().sweep, kPi / 2, 1e-12);
    EXPECT_NEAR(t.m().arcLength, 5 * kPi, 1e-12);

    // A motion number above 1000 is a tool change and carries the tool in the part above 1000, so
    // 1005 selects tool 5. It must leave the end point as it was.
    t.nc.plugin_move.motion = 1005;
    t.s().tool = 2;
    t.nc.comment_hook.plugin_tool_active = 1;
    t.block("");
    EXPECT_EQ(t.s().tWord, 5);
    EXPECT_EQ(t.s().tool, 5);
    EXPECT_EQ(t.nc.comment_hook.plugin_tool_active, 0);
    expect_vec(t.m().end, {0, 10, 0});
    // Exactly 1000 leaves nothing for the tool number. The tool stays 5 and is not set to 0.
    t.nc.plugin_move.motion = 1000;
    t.block("");
    EXPECT_EQ(t.s().tool, 5);
}

// Whatever a line holds, the block ends: no crash, no endless walk, finite positions.
TEST(BlockBadInput, NeverCrashes)
{
    // The fixed lines aim at number overflow, values near the limits of a double, open or stray
    // brackets and words cut off at the end of the text. The line with a zero byte is built with
    // its length of 12, because otherwise the string would stop at that byte and Y5. would be
    // lost.
    std::vector<std::string> lines = {
        "X" + std::string(100, '9') + "\n",
        "G" + std::string(100, '9') + " X1.\n",
        std::string("G01 X1.\0Y5.\n", 12),
        "G02 X1e308 Y-1e308 R1e-308\n",
        "G02 X1 Y1 I0 J0\n",
        "G68 G68 G68 I1 J1 K1 R1e300\n",
        "G54.1P-5 G54P99999999999\n",
        "G04P",
        "G",
        "(((((\n",
        "))))X1.\n",
        "G6.2",
        std::string(300, 'G') + "\n",
        std::string(1000, '.') + "X\n",
    };
    // The seed is fixed and the generator's sequence is defined by the standard, so each run tests
    // the same lines and a failure can be repeated.
    std::mt19937 random(12345);
    for (int i = 0; i < 300; ++i) {
        std::string line;
        const int length = int(random() % 120);
        // All 256 byte values may occur, including zero, line ends and bytes that are negative as
        // a char. Code that uses a character as a table index has to cope with them.
        for (int k = 0; k < length; ++k) line.push_back(char(random() % 256));
        lines.push_back(line);
    }
    // Purely random bytes seldom form a word. Drawing from address letters, digits and signs gets
    // more lines past the first reading and into the code that acts on them.
    const std::string alphabet = "GXYZIJKRPQFLDHTMNOS0123456789.-+ ()/;\n";
    for (int i = 0; i < 300; ++i) {
        std::string line;
        const int length = int(random() % 60);
        for (int k = 0; k < length; ++k) line.push_back(alphabet[random() % alphabet.size()]);
        lines.push_back(line);
    }
    for (Dialect dialect : {kDialectCommon, kDialectOsp, kDialectHeidenhain}) {
        // One interpreter takes all the lines of a dialect, so each line meets whatever state the
        // earlier ones left. Rotations, offsets and open cycles pile up in ways that a fresh start
        // for each line would not reach.
        Interpreter t(dialect);
        for (const std::string& line : lines) {
            t.block(line);
            const std::array<int32_t, 3> axes{t.s().planeAxis1, t.s().planeAxis2, t.s().drillAxis};
            // The three axes are 0, 1 and 2 in some order, so they add up to 3. They are used as
            // array indexes, as is the work system below, and a bad value would read outside the
            // tables.
            ASSERT_EQ(axes[0] + axes[1] + axes[2], 3);
            ASSERT_GE(t.s().workIndex, 0);
            ASSERT_LT(t.s().workIndex, kWorkOffsetCount);
            // Two is the limit for stacked rotations. The G68 lines must be refused beyond it
            // however often they are repeated.
            ASSERT_LE(t.s().rotationLevels, 2);
        }
    }
}
