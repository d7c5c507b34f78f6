// Canned drilling cycles: the moves of each cycle code, levels, pecks, repeats, and the inputs
// taken from the interpreter.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "nc/nc_cycles.h"
#include "tests/nc/test_nc_host.h"

namespace {

// One point of a cycle: motion and tool-axis level (the plane coordinates are checked apart).
struct Step {
    // Here 0 is a rapid move and 1 a feed; show() prints them as R and F.
    int32_t motion;
    double level;
    // The comparison is exact, without tolerance, so the levels in the tables must be numbers the
    // expansion reaches without rounding, such as 1.5 or -5.
    bool operator==(const Step&) const = default;
};

// Builds the text for a failed comparison, e.g. " R50.000000 F-5.000000", because gtest cannot
// print a vector of Step readably by itself.
std::string show(const std::vector<Step>& steps)
{
    std::string s;
    for (const Step& p : steps) s += (p.motion ? " F" : " R") + std::to_string(p.level);
    return s;
}

// The usual hole of the tests: G90, from (0, 0, 50) to X10 Y10, R2, Z-5, initial level 50.
NcDrillCycle base_cycle(int32_t code)
{
    NcDrillCycle c;
    c.cycle = code;
    c.bottom = -5;
    c.r = 2;
    c.q = 2;
    c.repeat = 1;
    // Return mode 1 goes back to the initial level, 0 to the R level and 2 to the third level. The
    // three levels 50, 2 and 30 differ, so the last point of a cycle tells which mode was used.
    c.returnMode = 1;
    c.initialLevel = 50;
    c.thirdLevel = 30;
    c.g73Retract = 1.0;
    c.g83Clearance = 1.0;
    return c;
}

// The result of one expansion. steps and points run in parallel, one entry per list point. start
// and end hold what the expansion left in its reference arguments, and count and error begin at -1
// so that an output never written shows up.
struct Expanded {
    std::vector<Step> steps;
    std::vector<NcVec> points;
    NcVec start{}, end{};
    int32_t count = -1, error = -1;
};

// Expands into a fresh list (heap: the list is large) and checks that every point stands over
// the hole.
Expanded expand(const NcDrillCycle& c, NcVec start, NcVec end, PendingPointList* keep = nullptr)
{
    auto owned = std::make_unique<PendingPointList>();
    PendingPointList& list = keep ? *keep : *owned;
    list.cycleRest.passesLeft = 77;  // stale state from an earlier block must not matter
    Expanded e;
    // The programmed hole is copied first, because the expansion may move start and end: with G91
    // and several repeats they come back as the last two holes.
    NcVec hole = end;
    nc_expand_drill_cycle(c, start, end, list, e.count, e.error);
    e.start = start;
    e.end = end;
    // The axes are numbered 0, 1 and 2 and add up to 3, so taking away the two plane axes leaves
    // the tool axis. Plane axes 1 and 2 give 3 - 1 - 2 = 0, the X axis.
    const int32_t t = 3 - c.planeAxis1 - c.planeAxis2;
    // The bound of 1000 keeps the reads inside the list even if a wrong count comes back; the
    // tests then fail on the count instead of reading past the end.
    for (int32_t i = 0; i < e.count && i < 1000; ++i) {
        e.steps.push_back({list.motion[size_t(i)], list.point[size_t(i)][size_t(t)]});
        e.points.push_back(list.point[size_t(i)]);
        // With G91 and more than one repeat each pass stands over another hole, so a comparison
        // with the one programmed hole holds only for the other cases.
        if (c.repeat <= 1 || !c.incremental) {
            EXPECT_EQ(list.point[size_t(i)][size_t(c.planeAxis1)], hole[size_t(c.planeAxis1)]) << i;
            EXPECT_EQ(list.point[size_t(i)][size_t(c.planeAxis2)], hole[size_t(c.planeAxis2)]) << i;
        }
    }
    return e;
}

// Compares the whole point list of each cycle code. G81, G82, G76 and G86 leave the bottom in one
// rapid; G84, G85, G74 and G87 to G89 feed back to the R level first and add a rapid only if the
// return level is another one. G83 and G73 peck.
TEST(DrillCycle, PointStreamPerCycleCode)
{
    struct Case {
        const char* name;
        int32_t code;
        int32_t returnMode;
        std::vector<Step> want;
    };
    // Pecks with R2, Q2 and a clearance of 1: the feeds go to 0, -2 and -4, and the last is cut to
    // -5 instead of -6. G83 leaves the hole to 2 after each peck and comes back to 1 above the old
    // bottom (1, -1, -3); G73 only lifts by 1 within the hole.
    const std::vector<Case> cases = {
        {"G81 G98", 81, 1, {{0, 50}, {0, 2}, {1, -5}, {0, 50}}},
        {"G81 G99", 81, 0, {{0, 50}, {0, 2}, {1, -5}, {0, 2}}},
        {"G81 third level", 81, 2, {{0, 50}, {0, 2}, {1, -5}, {0, 30}}},
        {"G82 G98", 82, 1, {{0, 50}, {0, 2}, {1, -5}, {0, 50}}},
        {"G76 G98", 76, 1, {{0, 50}, {0, 2}, {1, -5}, {0, 50}}},
        {"G86 G99", 86, 0, {{0, 50}, {0, 2}, {1, -5}, {0, 2}}},
        {"G85 G98", 85, 1, {{0, 50}, {0, 2}, {1, -5}, {1, 2}, {0, 50}}},
        {"G85 G99", 85, 0, {{0, 50}, {0, 2}, {1, -5}, {1, 2}}},
        {"G84 G98", 84, 1, {{0, 50}, {0, 2}, {1, -5}, {1, 2}, {0, 50}}},
        {"G74 G99", 74, 0, {{0, 50}, {0, 2}, {1, -5}, {1, 2}}},
        {"G87 third level", 87, 2, {{0, 50}, {0, 2}, {1, -5}, {1, 2}, {0, 30}}},
        {"G88 G98", 88, 1, {{0, 50}, {0, 2}, {1, -5}, {1, 2}, {0, 50}}},
        {"G89 G98", 89, 1, {{0, 50}, {0, 2}, {1, -5}, {1, 2}, {0, 50}}},
        {"G83 G98", 83, 1,
         {{0, 50}, {0, 2}, {1, 0}, {0, 2}, {0, 1}, {1, -2}, {0, 2}, {0, -1}, {1, -4}, {0, 2}, {0, -3}, {1, -5}, {0, 50}}},
        {"G73 G99", 73, 0, {{0, 50}, {0, 2}, {1, 0}, {0, 1}, {1, -2}, {0, -1}, {1, -4}, {0, -3}, {1, -5}, {0, 2}}},
    };
    for (const Case& k : cases) {
        NcDrillCycle c = base_cycle(k.code);
        c.returnMode = k.returnMode;
        // The start lies away from the hole, so every list opens with a rapid to X10 Y10 at level
        // 50 before the approach to R.
        Expanded e = expand(c, {0, 0, 50}, {10, 10, 50});
        EXPECT_EQ(e.error, 0) << k.name;
        EXPECT_EQ(e.count, int32_t(k.want.size())) << k.name;
        EXPECT_EQ(e.steps, k.want) << k.name << ":" << show(e.steps);
        // A single pass leaves the end of the block as it was programmed, whatever level the cycle
        // returns to.
        EXPECT_EQ(e.end, (NcVec{10, 10, 50})) << k.name;
    }
}

// Covers the points that drop out or are added, and the ways a level is worked out. Only the
// changed inputs appear in each row; the rest comes from base_cycle().
TEST(DrillCycle, OptionalPointsAndLevels)
{
    // Each row has its own start, since the positioning and approach points depend on where the
    // tool stands.
    struct Case {
        const char* name;
        NcDrillCycle cycle;
        NcVec start;
        std::vector<Step> want;
    };
    // Returns an edited copy of the usual cycle, so a row states just its difference. For G91 the
    // levels chain: R is 50 - 48 = 2 and the bottom 2 - 7 = -5. For HEIDENHAIN the surface lies at
    // 52 - 2 = 50, and a depth of -20 puts the bottom at 30.
    auto with = [](int32_t code, auto edit) {
        NcDrillCycle c = base_cycle(code);
        edit(c);
        return c;
    };
    const std::vector<Case> cases = {
        {"already over the hole: no positioning", base_cycle(81), {10, 10, 50}, {{0, 2}, {1, -5}, {0, 50}}},
        {"already at the R level: no approach", base_cycle(81), {0, 0, 2}, {{0, 2}, {1, -5}, {0, 50}}},
        {"cycle clearance below R", with(81, [](NcDrillCycle& c) { c.clearance = 0.5; }), {0, 0, 50},
         {{0, 50}, {0, 2}, {0, 1.5}, {1, -5}, {0, 50}}},
        {"K0 positions only", with(83, [](NcDrillCycle& c) { c.repeat = 0; }), {0, 0, 50}, {{0, 50}}},
        {"K0 over the hole: nothing", with(81, [](NcDrillCycle& c) { c.repeat = 0; }), {10, 10, 50}, {}},
        {"G91 levels from the initial level",
         with(81, [](NcDrillCycle& c) { c.incremental = 1; c.r = -48; c.bottom = -7; }), {0, 0, 50},
         {{0, 50}, {0, 2}, {1, -5}, {0, 50}}},
        {"HEIDENHAIN: R at the initial level, depth below the surface",
         with(81, [](NcDrillCycle& c) { c.heidenhain = 1; c.initialLevel = 52; c.r = 2; c.bottom = -20; }), {0, 0, 52},
         {{0, 52}, {1, 30}, {0, 52}}},
        {"skip-cut run: G83 in one feed", with(83, [](NcDrillCycle& c) { c.runKind = 2; }), {0, 0, 50},
         {{0, 50}, {0, 2}, {1, -5}, {0, 50}}},
        {"cut-and-show run: G73 in one feed", with(73, [](NcDrillCycle& c) { c.runKind = 3; }), {0, 0, 50},
         {{0, 50}, {0, 2}, {1, -5}, {0, 50}}},
        {"Q0: one feed", with(83, [](NcDrillCycle& c) { c.q = 0; }), {0, 0, 50}, {{0, 50}, {0, 2}, {1, -5}, {0, 50}}},
        {"negative Q pecks downwards", with(73, [](NcDrillCycle& c) { c.q = -2; c.returnMode = 0; }), {0, 0, 50},
         {{0, 50}, {0, 2}, {1, 0}, {0, 1}, {1, -2}, {0, -1}, {1, -4}, {0, -3}, {1, -5}, {0, 2}}},
        {"bottom above the R level: one feed", with(83, [](NcDrillCycle& c) { c.bottom = 5; }), {0, 0, 50},
         {{0, 50}, {0, 2}, {1, 5}, {0, 50}}},
        {"a peck ending exactly on the bottom", with(73, [](NcDrillCycle& c) { c.bottom = -4; c.returnMode = 0; }),
         {0, 0, 50}, {{0, 50}, {0, 2}, {1, 0}, {0, 1}, {1, -2}, {0, -1}, {1, -4}, {0, 2}}},
    };
    for (const Case& k : cases) {
        // The end takes its tool-axis level from the start, so the positioning move stays level:
        // from (0, 0, 2) the first point is at 2, which is the R level already, and the separate
        // approach is left out.
        Expanded e = expand(k.cycle, k.start, {10, 10, k.start[2]});
        EXPECT_EQ(e.steps, k.want) << k.name << ":" << show(e.steps);
    }
}

// In this dialect the lift after a peck depends on Q. The four rows agree with Q / 50 held between
// 0.6 and 7: 10 / 50 = 0.2 becomes 0.6, 100 / 50 gives 2, and 500 / 50 = 10 becomes 7.
TEST(DrillCycle, HeidenhainPeckRetractFollowsThePeckDepth)
{
    struct Case {
        double q;
        double retract;
    };
    const Case cases[] = {{10, 0.6}, {30, 0.6}, {100, 2.0}, {500, 7.0}};
    for (const Case& k : cases) {
        NcDrillCycle c = base_cycle(73);
        c.heidenhain = 1;
        c.initialLevel = 0;
        c.r = 0;
        // With three pecks to go, the first feed cannot be the last one, so the point after it is
        // the peck retract and not the return from the hole.
        c.bottom = -3 * k.q;  // three pecks
        c.q = k.q;
        c.g73Retract = 99;    // the controller value does not apply to this dialect
        // The start is over the hole and at the R level already. No positioning or approach point
        // comes first, and steps[0] is the first feed.
        Expanded e = expand(c, {10, 10, 0}, {10, 10, 0});
        // Has to be an ASSERT, because the next lines index the first two steps.
        ASSERT_GE(e.count, 2) << k.q;
        EXPECT_EQ(e.steps[0], (Step{1, -k.q})) << k.q;
        // Compared with a small tolerance, since sums such as -10 + 0.6 may round differently here
        // and in the expansion. For Q100 the expected level is -100 + 2 = -98.
        EXPECT_DOUBLE_EQ(e.steps[1].level, -k.q + k.retract) << k.q;
        EXPECT_EQ(e.steps[1].motion, 0) << k.q;
    }
}

// The R level, the bottom and the return level must be applied along X when the plane is Y and Z,
// while Y10 Z10 stay fixed as the hole position.
TEST(DrillCycle, PlaneAxesDecideTheToolAxis)
{
    // G19: plane Y, Z, tool axis X.
    NcDrillCycle c = base_cycle(81);
    // The tool axis is not an input of its own; it follows from these two.
    c.planeAxis1 = 1;
    c.planeAxis2 = 2;
    Expanded e = expand(c, {50, 0, 0}, {50, 10, 10});
    ASSERT_EQ(e.count, 4);
    EXPECT_EQ(e.points[0], (NcVec{50, 10, 10}));
    EXPECT_EQ(e.points[1], (NcVec{2, 10, 10}));
    EXPECT_EQ(e.points[2], (NcVec{-5, 10, 10}));
    EXPECT_EQ(e.points[3], (NcVec{50, 10, 10}));
}

// A tiny Q must not overrun the list. The pecking is cut short near the limit, but the hole still
// reaches its bottom and the tool still leaves it.
TEST(DrillCycle, FinePecksStopBeforeTheListIsFull)
{
    for (int32_t code : {73, 83}) {
        NcDrillCycle c = base_cycle(code);
        // From 2 down to -5 this would take 7000 pecks, far more than 1000 points can describe.
        c.q = 0.001;
        c.returnMode = 0;
        Expanded e = expand(c, {0, 0, 50}, {10, 10, 50});
        ASSERT_LE(e.count, 1000) << code;
        // The lower bound proves that the list was really used up and that the pecking did not
        // stop much too early.
        ASSERT_GT(e.count, 995) << code;
        // The feed that passes the limit goes to the bottom and the return follows.
        EXPECT_EQ(e.steps[size_t(e.count - 2)], (Step{1, -5})) << code;
        EXPECT_EQ(e.steps[size_t(e.count - 1)], (Step{0, 2})) << code;
        int32_t feeds = 0;
        // Starts at the R level, so the first feed must already go below 2.
        double deepest = 2;
        for (const Step& s : e.steps) {
            if (s.motion != 1) continue;
            ++feeds;
            EXPECT_LT(s.level, deepest) << code;  // every feed goes deeper than the one before
            deepest = s.level;
        }
        // G73 spends two points on a peck and G83 three, so about 1000 points hold some 500 or 330
        // feeds. The limit of 200 leaves room for both.
        EXPECT_GT(feeds, 200) << code;
    }
}

// With G91 the move from start to end is applied again on each pass: 0 to 10, then 20, then 30.
// With G90 the repeats would drill the same place, so one hole is expected.
TEST(DrillCycle, IncrementalRepeatDrillsEveryHole)
{
    struct Case {
        const char* name;
        int32_t incremental, repeat, returnMode;
        std::vector<double> holes;
        // With more than one repeat the return goes to the initial level even in return mode 0.
        // Only K1 obeys that mode and stops at R2.
        double returnLevel;
    };
    const Case cases[] = {
        {"G91 K3", 1, 3, 1, {10, 20, 30}, 50},
        {"G91 K3 G99 still returns to the initial level", 1, 3, 0, {10, 20, 30}, 50},
        {"G90 K3 drills one hole, returning to the initial level", 0, 3, 0, {10}, 50},
        {"G91 K1", 1, 1, 0, {10}, 2},
    };
    for (const Case& k : cases) {
        NcDrillCycle c = base_cycle(81);
        c.incremental = k.incremental;
        c.repeat = k.repeat;
        c.returnMode = k.returnMode;
        // These offsets give the same levels as the absolute words, R2 and Z-5, so both kinds of
        // row expect the same shape of hole.
        if (k.incremental) {
            c.r = -48;
            c.bottom = -7;
        }
        Expanded e = expand(c, {0, 0, 50}, {10, 0, 50});
        std::vector<double> holes;
        for (size_t i = 0; i < e.points.size(); ++i) {
            EXPECT_EQ(e.points[i][1], 0.0) << k.name;
            // G81 has one feed per hole, so each feed adds exactly one entry to the list of holes.
            if (e.steps[i].motion == 1) holes.push_back(e.points[i][0]);
        }
        EXPECT_EQ(holes, k.holes) << k.name;
        // Four points per hole: positioning, approach, feed and return.
        ASSERT_EQ(e.count, int32_t(4 * k.holes.size())) << k.name;
        EXPECT_EQ(e.steps.back(), (Step{0, k.returnLevel})) << k.name;
        EXPECT_EQ(e.end, (NcVec{k.holes.back(), 0, 50})) << k.name;
        // The start comes back as the hole before the last one, e.g. 20 for the holes 10, 20, 30.
        // The next block then sees the last pass as its previous move. With one hole the start
        // stays at 0.
        EXPECT_EQ(e.start[0], k.holes.size() > 1 ? k.holes[k.holes.size() - 2] : 0.0) << k.name;
    }
}

// Hands out a cycle as the next-move generator does, refilling the list whenever it drains.
std::vector<std::pair<int32_t, NcVec>> drain(NcDrillCycle c, NcVec start, NcVec end, PendingPointList& list,
                                            int32_t& refills)
{
    // The cycle, start and end are the function's own copies, so the expansion can move them
    // without changing the values of the calling test.
    std::vector<std::pair<int32_t, NcVec>> out;
    int32_t count = 0, error = 0;
    nc_expand_drill_cycle(c, start, end, list, count, error);
    refills = 0;
    while (count > 0) {
        EXPECT_LE(count, 1000);
        // Each filling must be read from its beginning, so an index left over from the previous
        // one would skip points.
        EXPECT_EQ(list.index, 0);
        for (int32_t i = 0; i < count; ++i) out.emplace_back(list.motion[size_t(i)], list.point[size_t(i)]);
        // A return of 0 means that no passes are left; otherwise count is the size of the new
        // filling.
        if (!nc_refill_drill_cycle(list, count)) break;
        ++refills;
        // Stops a refill that never reports its end from hanging the test.
        if (refills > 10000) break;
    }
    return out;
}

// A hole is never split between two fillings: 1000 / 4 gives 250 holes at first, and the other 50
// follow as 200 points in a single refill.
TEST(DrillCycle, RepeatBeyondTheListIsHandedOutInParts)
{
    // G91 G81 X10 K300: 1200 points, more than the list holds.
    auto list = std::make_unique<PendingPointList>();
    NcDrillCycle c = base_cycle(81);
    c.incremental = 1;
    c.repeat = 300;
    c.r = -48;
    c.bottom = -7;
    NcVec start{0, 0, 50}, end{10, 0, 50};
    {
        int32_t count = 0, error = 0;
        // Works on copies, because the same start and end are used again for drain(). That second
        // expansion also has to begin anew although 50 holes of this one are still waiting in the
        // list.
        NcVec s = start, e = end;
        nc_expand_drill_cycle(c, s, e, *list, count, error);
        EXPECT_EQ(count, 1000);  // 250 whole holes
        EXPECT_EQ(e, (NcVec{3000, 0, 50}));  // the block ends on the last hole all the same
        EXPECT_EQ(s, (NcVec{2990, 0, 50}));
    }
    int32_t refills = 0;
    auto points = drain(c, start, end, *list, refills);
    EXPECT_EQ(refills, 1);
    ASSERT_EQ(points.size(), 1200u);
    for (size_t h = 0; h < 300; ++h) {
        // Hole h counts from 0 and stands at 10 * (h + 1), so the last one, 299, is at X3000.
        const double x = 10.0 * double(h + 1);
        const std::pair<int32_t, NcVec> want[] = {
            {0, {x, 0, 50}}, {0, {x, 0, 2}}, {1, {x, 0, -5}}, {0, {x, 0, 50}}};
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(points[4 * h + k].first, want[k].first) << "hole " << h << " point " << k;
            EXPECT_EQ(points[4 * h + k].second, want[k].second) << "hole " << h << " point " << k;
        }
    }
    // Drained: nothing more to come.
    int32_t count = 5;
    EXPECT_EQ(nc_refill_drill_cycle(*list, count), 0);
}

// The pecks must not be thinned out to squeeze several holes into one list. From 2 to -5 with
// Q0.035 there are about 200 pecks of three points each, and two such holes would pass 1000.
TEST(DrillCycle, EveryRepeatedHoleGetsItsFullPecks)
{
    // About 600 points per hole: each hole goes into the list on its own, with the same pecks.
    auto list = std::make_unique<PendingPointList>();
    NcDrillCycle c = base_cycle(83);
    c.incremental = 1;
    c.repeat = 3;
    c.r = -48;
    c.bottom = -7;
    c.q = 0.035;
    int32_t refills = 0;
    auto points = drain(c, {0, 0, 50}, {0, 5, 50}, *list, refills);
    EXPECT_EQ(refills, 2);
    std::vector<std::vector<std::pair<int32_t, double>>> holes(3);
    for (const auto& [motion, p] : points) {
        // Finds the hole from its Y value: 5, 10 and 15 become 0, 1 and 2. Adding 0.5 makes the
        // cast round to the nearest number instead of cutting off.
        int32_t h = int32_t(p[1] / 5.0 + 0.5) - 1;
        // Both bounds are checked before h is used as an index.
        ASSERT_GE(h, 0);
        ASSERT_LT(h, 3);
        holes[size_t(h)].emplace_back(motion, p[2]);
    }
    EXPECT_GT(holes[0].size(), 500u);
    // Motions and levels are compared exactly, so a later hole may not differ from the first in
    // even one peck.
    EXPECT_EQ(holes[1], holes[0]);
    EXPECT_EQ(holes[2], holes[0]);
}

// 400 repeats of four points need 1600 places, so 150 holes are still to come when the reset
// arrives. None of them may turn up in a later refill.
TEST(DrillCycle, ResetForgetsHolesStillToCome)
{
    ControllerDef ctl;
    OffsetMemories mem;
    TestNcHost nc_host;
    auto nc = std::make_unique<NcContext>(ctl, mem, nc_host);
    nc->state.cycle = 81;
    nc->state.cycleRepeat = 400;
    nc->state.cycleSavedIncremental = 1;
    nc->state.cycleInitialLevel = 50;
    nc->state.cycleR = -48;
    nc->state.cycleBottom = -7;
    nc->move.start = {0, 0, 50};
    nc->move.end = {10, 0, 50};
    nc_expand_drill_cycle(*nc);
    // Makes sure that the list is full and holes are left over; without that the checks after the
    // reset would prove nothing.
    ASSERT_EQ(nc->state.pendingPoints, 1000);
    nc_reset_state(*nc);
    EXPECT_EQ(nc_refill_drill_cycle(*nc), 0);
    EXPECT_EQ(nc->state.pendingPoints, 0);
}

// Checks how the interpreter state and the controller settings are gathered into an NcDrillCycle,
// without expanding it.
TEST(DrillCycle, InputsFromTheContext)
{
    struct Case {
        const char* name;
        Dialect dialect;
        int32_t cycle;
        double bottom, r, q, p, clearance;
        double g73, g83;          // the controller's values
        // A value other than 0 takes the place of the controller's. In the last row 0.5 and 3.5
        // win over 0.25 and 2.
        double runG73, runG83;    // the run's own values after an OSP K word; 0 none
    };
    const Case cases[] = {
        {"common G83", kDialectCommon, 83, -5, 2, 1.5, 0.25, 0.75, 0.5f, 0.125f, 0, 0},
        {"HEIDENHAIN takes its own cycle values", kDialectHeidenhain, 83, -20, 3, 4, 0.5, 0, 0.5f, 0.125f, 0, 0},
        {"OSP G73", kDialectOsp, 73, -9, 1, 2, 0, 1.25, 0.25f, 2.0f, 0, 0},
        {"OSP K words of the run replace the controller's", kDialectOsp, 83, -9, 1, 2, 0, 0, 0.25f, 2.0f, 0.5f, 3.5f},
    };
    for (const Case& k : cases) {
        ControllerDef ctl;
        OffsetMemories mem;
        TestNcHost nc_host;
        auto nc = std::make_unique<NcContext>(ctl, mem, nc_host);
        // Set after the context was built and still expected to count, so the context reads the
        // controller by reference, and ctl, mem and nc_host must outlive it.
        ctl.dialect = k.dialect;
        // The clearances are stored from cycle 70 on: G83 uses entry 13 and G73 entry 3.
        ctl.cycleClearance[size_t(k.cycle - 70)] = k.clearance;
        // The peck values in the table are binary fractions such as 0.125, so passing through
        // float loses nothing and the exact comparisons below hold.
        ctl.g73Peck = float(k.g73);
        ctl.g83Peck = float(k.g83);
        nc_reset_state(*nc);
        // Written after the reset, so the reset cannot overwrite the run's own values.
        if (k.runG73 != 0) nc->g73Peck = float(k.runG73);
        if (k.runG83 != 0) nc->g83Peck = float(k.runG83);
        NcState& s = nc->state;
        s.cycle = k.cycle;
        // The words of the other dialect hold values that must not be taken.
        if (k.dialect == kDialectHeidenhain) {
            s.cycleDepth = k.bottom, s.cycleSetUp = k.r, s.cyclePeck = k.q, s.cycleDwell = k.p;
            s.cycleBottom = 111, s.cycleR = 111, s.cycleQ = 111, s.cycleP = 111;
        } else {
            s.cycleBottom = k.bottom, s.cycleR = k.r, s.cycleQ = k.q, s.cycleP = k.p;
            s.cycleDepth = 111, s.cycleSetUp = 111, s.cyclePeck = 111, s.cycleDwell = 111;
        }
        s.cycleRepeat = 3;
        s.cycleSavedIncremental = 1;
        s.returnInitial = 2;
        s.cycleInitialLevel = 40;
        s.ospG71Level = 25;
        // Plane axes 2 and 0 leave Y as the tool axis, a choice that no other test here makes.
        s.planeAxis1 = 2;
        s.planeAxis2 = 0;
        nc->run_kind = 2;
        NcDrillCycle c = nc_drill_cycle_input(*nc);
        EXPECT_EQ(c.cycle, k.cycle) << k.name;
        EXPECT_EQ(c.heidenhain, k.dialect == kDialectHeidenhain ? 1 : 0) << k.name;
        EXPECT_EQ(c.bottom, k.bottom) << k.name;
        EXPECT_EQ(c.r, k.r) << k.name;
        EXPECT_EQ(c.q, k.q) << k.name;
        EXPECT_EQ(c.p, k.p) << k.name;
        EXPECT_EQ(c.clearance, k.clearance) << k.name;
        EXPECT_EQ(c.g73Retract, k.runG73 != 0 ? k.runG73 : k.g73) << k.name;
        EXPECT_EQ(c.g83Clearance, k.runG83 != 0 ? k.runG83 : k.g83) << k.name;
        EXPECT_EQ(c.repeat, 3) << k.name;
        EXPECT_EQ(c.incremental, 1) << k.name;
        EXPECT_EQ(c.returnMode, 2) << k.name;
        EXPECT_EQ(c.initialLevel, 40) << k.name;
        // The third return level is taken from the G71 level of the state.
        EXPECT_EQ(c.thirdLevel, 25) << k.name;
        EXPECT_EQ(c.planeAxis1, 2) << k.name;
        EXPECT_EQ(c.planeAxis2, 0) << k.name;
        EXPECT_EQ(c.runKind, 2) << k.name;
    }
}

// Runs the same G83 as the point stream test, but through the context: inputs from the state,
// start and end from the move, and the points into the pending store.
TEST(DrillCycle, ContextExpansionFillsThePendingStore)
{
    ControllerDef ctl;
    OffsetMemories mem;
    TestNcHost nc_host;
    auto nc = std::make_unique<NcContext>(ctl, mem, nc_host);
    ctl.g83Peck = 1.0f;
    NcState& s = nc->state;
    s.cycle = 83;
    s.cycleR = 2;
    s.cycleBottom = -5;
    s.cycleQ = 2;
    s.cycleRepeat = 1;
    s.returnInitial = 1;
    s.cycleInitialLevel = 50;
    nc->move.start = {0, 0, 50};
    nc->move.end = {10, 10, 50};
    nc_expand_drill_cycle(*nc);
    // Thirteen points: positioning, approach, four feeds, two rapids after each of the first
    // three, and the return.
    ASSERT_EQ(s.pendingPoints, 13);
    // Point 4 is the rapid back into the hole after the first peck: the bottom at 0 plus the
    // controller's clearance of 1.
    EXPECT_EQ(nc->pending.points.point[4], (NcVec{10, 10, 1}));
    // Point 11 is the last feed, cut to the bottom at -5; only the return follows it.
    EXPECT_EQ(nc->pending.points.motion[11], 1);
    EXPECT_EQ(nc->pending.points.point[11], (NcVec{10, 10, -5}));
}

} // namespace
