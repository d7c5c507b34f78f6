// Canned drilling cycles expanded into the pending point list.
#include "nc/nc_cycles.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The peck loop hands the feed to the bottom once a pass holds more points than this, so that
// the longest pass (its return included) still fits the list.
constexpr size_t kPeckPointLimit = 995;

struct CyclePoint {
    int32_t motion;
    NcVec point;
};

struct CycleLevels {
    int32_t toolAxis = 2;
    double rLevel = 0, bottom = 0, returnLevel = 0;
};

bool valid_plane_axes(const NcDrillCycle& c)
{
    return c.planeAxis1 >= 0 && c.planeAxis1 <= 2 && c.planeAxis2 >= 0 && c.planeAxis2 <= 2 &&
           c.planeAxis1 != c.planeAxis2;
}

CycleLevels cycle_levels(const NcDrillCycle& c)
{
    CycleLevels lv;
    lv.toolAxis = 3 - c.planeAxis1 - c.planeAxis2;
    if (c.heidenhain) {
        lv.rLevel = c.initialLevel;
        lv.bottom = c.initialLevel + (c.bottom - c.r);
    } else if (!c.incremental) {
        lv.rLevel = c.r;
        lv.bottom = c.bottom;
    } else {
        lv.rLevel = c.initialLevel + c.r;
        lv.bottom = lv.rLevel + c.bottom;
    }
    if (c.repeat > 1) lv.returnLevel = c.initialLevel;
    else if (c.returnMode == 0) lv.returnLevel = lv.rLevel;
    else if (c.returnMode == 2) lv.returnLevel = c.thirdLevel;
    else lv.returnLevel = c.initialLevel;
    return lv;
}

// The cycles that feed back out of the hole (tapping, boring with feed out) instead of rapid.
bool feeds_out(int32_t cycle)
{
    switch (cycle) {
    case 74: case 84: case 85: case 87: case 88: case 89: return true;
    default: return false;
    }
}

// The peck retract of G73 or the re-approach clearance of G83.
double peck_clearance(const NcDrillCycle& c)
{
    if (c.heidenhain) {
        double q = std::fabs(c.q);
        return q > 30.0 ? std::min(q * 0.02, 7.0) : 0.6;
    }
    return c.cycle == 73 ? c.g73Retract : c.g83Clearance;
}

// One pass over one hole, the list counted from the pass's first point.
void make_pass(const NcDrillCycle& c, const CycleLevels& lv, const NcVec& start, const NcVec& end,
               std::vector<CyclePoint>& out)
{
    out.clear();
    const int32_t t = lv.toolAxis;
    auto add = [&](int32_t motion, double level) {
        NcVec p = end;
        p[size_t(t)] = level;
        out.push_back({motion, p});
    };
    const size_t a1 = size_t(c.planeAxis1), a2 = size_t(c.planeAxis2);

    if (start[a1] != end[a1] || start[a2] != end[a2]) add(0, start[size_t(t)]);
    if (c.repeat == 0) return;
    if (start[size_t(t)] != lv.rLevel) add(0, lv.rLevel);
    if (c.clearance > 0) add(0, lv.rLevel - c.clearance);

    if (c.cycle == 73 || c.cycle == 83) {
        // A peck depth of 0 would never reach the bottom and a negative one would peck upwards:
        // the depth counts downwards by its size, and without one the hole is one feed.
        const double q = std::fabs(c.q);
        const bool oneFeed = !(q > 0) || c.runKind == 2 || c.runKind == 3;
        const double clear = peck_clearance(c);
        for (int32_t i = 1;; ++i) {
            double depth = lv.rLevel - i * q;
            if (oneFeed || depth <= lv.bottom || out.size() > kPeckPointLimit) {
                add(1, lv.bottom);
                break;
            }
            add(1, depth);
            if (c.cycle == 73) {
                add(0, depth + clear);
            } else {
                add(0, lv.rLevel);
                add(0, depth + clear);
            }
        }
    } else {
        add(1, lv.bottom);
    }

    if (feeds_out(c.cycle)) {
        add(1, lv.rLevel);
        if (c.returnMode != 0) add(0, lv.returnLevel);
    } else {
        add(0, lv.returnLevel);
    }
}

// The next hole of a repeated cycle: the start takes the hole, the hole advances by the same
// plane increment again.
void advance_hole(const NcDrillCycle& c, NcVec& start, NcVec& end)
{
    for (int32_t a : {c.planeAxis1, c.planeAxis2}) {
        double next = end[size_t(a)] + (end[size_t(a)] - start[size_t(a)]);
        start[size_t(a)] = end[size_t(a)];
        end[size_t(a)] = next;
    }
}

// Appends whole passes from list.cycleRest while they fit.
int32_t fill_passes(PendingPointList& list, int32_t& count)
{
    NcDrillCycleRest& rest = list.cycleRest;
    count = 0;
    list.index = 0;
    const CycleLevels lv = cycle_levels(rest.cycle);
    std::vector<CyclePoint> pass;
    pass.reserve(16);
    while (rest.passesLeft > 0) {
        make_pass(rest.cycle, lv, rest.start, rest.end, pass);
        if (pass.size() > list.point.size() - size_t(count)) break;  // waits for the next refill
        for (const CyclePoint& p : pass) {
            list.motion[size_t(count)] = p.motion;
            list.point[size_t(count)] = p.point;
            ++count;
        }
        if (--rest.passesLeft > 0) advance_hole(rest.cycle, rest.start, rest.end);
    }
    // A pass never outgrows an empty list; should one, nothing stale is left behind.
    if (count == 0) rest.passesLeft = 0;
    return count;
}

} // namespace

NcDrillCycle nc_drill_cycle_input(const NcContext& nc)
{
    const NcState& s = nc.state;
    const ControllerDef& ctl = nc.ctl;
    NcDrillCycle c;
    c.cycle = s.cycle;
    c.heidenhain = ctl.dialect == kDialectHeidenhain ? 1 : 0;
    if (c.heidenhain) {
        c.bottom = s.cycleDepth;
        c.r = s.cycleSetUp;
        c.q = s.cyclePeck;
        c.p = s.cycleDwell;
    } else {
        c.bottom = s.cycleBottom;
        c.r = s.cycleR;
        c.q = s.cycleQ;
        c.p = s.cycleP;
    }
    c.repeat = s.cycleRepeat;
    c.incremental = s.cycleSavedIncremental;
    c.returnMode = s.returnInitial;
    c.initialLevel = s.cycleInitialLevel;
    c.thirdLevel = s.ospG71Level;
    c.planeAxis1 = s.planeAxis1;
    c.planeAxis2 = s.planeAxis2;
    c.clearance = s.cycle >= 70 && s.cycle < 90 ? ctl.cycleClearance[size_t(s.cycle - 70)] : 0.0;
    // The run's copies: an OSP K word of the cycle changes them for the rest of the run.
    c.g73Retract = nc.g73Peck;
    c.g83Clearance = nc.g83Peck;
    c.runKind = nc.run_kind;
    return c;
}

void nc_expand_drill_cycle(const NcDrillCycle& cycle, NcVec& start, NcVec& end, PendingPointList& list,
                           int32_t& count, int32_t& error)
{
    count = 0;
    error = 0;
    list.index = 0;
    NcDrillCycleRest& rest = list.cycleRest;
    rest.passesLeft = 0;
    if (!valid_plane_axes(cycle)) return;

    rest.cycle = cycle;
    rest.start = start;
    rest.end = end;
    rest.passesLeft = cycle.incremental && cycle.repeat > 1 ? cycle.repeat : 1;
    fill_passes(list, count);

    // The block ends on the last hole, whether or not its points are in the list yet.
    start = rest.start;
    end = rest.end;
    for (int32_t k = 1; k < rest.passesLeft; ++k) advance_hole(cycle, start, end);
}

void nc_expand_drill_cycle(NcContext& nc)
{
    int32_t error = 0;
    nc_expand_drill_cycle(nc_drill_cycle_input(nc), nc.move.start, nc.move.end, nc.pending.points,
                          nc.state.pendingPoints, error);
}

int32_t nc_refill_drill_cycle(PendingPointList& list, int32_t& count)
{
    if (list.cycleRest.passesLeft <= 0) return 0;
    return fill_passes(list, count) > 0 ? 1 : 0;
}

int32_t nc_refill_drill_cycle(NcContext& nc) { return nc_refill_drill_cycle(nc.pending.points, nc.state.pendingPoints); }
