// Rapid-move splitting and the cutter-radius offset path.
#include "nc/nc_rapid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "nc/nc_words.h"

namespace {

// A point past the fixed capacity of the list is dropped without a sign, so count never exceeds
// the array size.
void append(RapidSplitList& list, const NcVec& p)
{
    if (list.count < int32_t(list.point.size())) list.point[size_t(list.count++)] = p;
}

// Every moving axis at one speed: the axis with the shortest travel arrives first.
void split_async1(const NcVec& start, const NcVec& end, RapidSplitList& list)
{
    const double dx = std::fabs(end[0] - start[0]), dy = std::fabs(end[1] - start[1]),
                 dz = std::fabs(end[2] - start[2]);
    // These are the cases where all moving axes have equal travel, a single moving axis included.
    // They arrive together, so the path is already straight and count stays 0.
    if ((dx == 0 && (dy == 0 || dy == dz)) || (dy == 0 && (dz == 0 || dz == dx)) ||
        (dz == 0 && (dx == 0 || dx == dy)) || (dx == dy && dy == dz))
        return;
    std::array<double, 3> t{dx, dy, dz};
    std::sort(t.begin(), t.end());
    // The sorted travels become the stretches between arrivals. Travels of 10, 4 and 7 give steps
    // 4, 3 and 3: all three axes move 4, the two still under way move 3, and the last one moves 3
    // more. Equal or zero travels leave a zero step, which the loop skips so that no point is
    // doubled.
    const double steps[3] = {t[0], t[1] - t[0], t[2] - t[1]};
    NcVec p = start;
    std::array<bool, 3> arrived{dx == 0, dy == 0, dz == 0};
    for (double step : steps) {
        if (step == 0) continue;
        for (size_t a = 0; a < 3; ++a) {
            if (arrived[a]) continue;
            p[a] += end[a] > start[a] ? step : -step;
            // The steps are differences of doubles, so their sum can miss the end by a rounding
            // error. Snapping within 1e-5 puts the axis exactly on its end and marks it arrived;
            // without the mark the following steps would carry it past.
            if (std::fabs(end[a] - p[a]) <= 1e-5) {
                p[a] = end[a];
                arrived[a] = true;
            }
        }
        append(list, p);
    }
}

bool same_drive(const NcRapidMachine& m, size_t a, size_t b)
{
    return m.rapid[a] == m.rapid[b] && m.rapidAcceleration[a] == m.rapidAcceleration[b];
}

// Speed profile of one axis, in seconds: ramp up, cruise, ramp down. For distance 30, rapid 6000
// and acceleration 1, speed is 100 and accel 1000; both ramps together use 100 * 100 / 1000 = 10,
// which leaves cruise 20, rampTime 0.1, brakeStart 0.3, totalTime 0.4 and rampDistance 5.
RapidAxisProfile axis_profile(double distance, double rapidPerMinute, double acceleration)
{
    RapidAxisProfile p;
    p.distance = distance;
    p.speed = rapidPerMinute * (1.0 / 60.0);
    p.accel = acceleration * 1000.0;
    // An axis that stands still may have a zero rate and acceleration, as split_async2 checks the
    // moving axes only; leaving here avoids dividing zero by zero.
    if (distance == 0) return p;
    p.cruise = distance - p.speed * p.speed / p.accel;
    if (p.cruise > 0) {
        p.rampTime = p.speed / p.accel;
        p.totalTime = 2.0 * p.rampTime + p.cruise / p.speed;
        p.brakeStart = p.cruise / p.speed + p.rampTime;
        p.rampDistance = p.rampTime * p.rampTime * p.accel * 0.5;
    } else {
        // Too short to reach full speed: half the distance is spent speeding up and half braking,
        // so distance / 2 = accel * t * t / 2. Distance 2.5 at accel 1000 gives a ramp of 0.05 s
        // and a total of 0.1 s.
        p.rampTime = std::sqrt(distance / p.accel);
        p.totalTime = 2.0 * p.rampTime;
    }
    return p;
}

bool usable_drive(double rapid, double acceleration)
{
    return std::isfinite(rapid) && std::isfinite(acceleration) && rapid > 0 && acceleration > 0;
}

// Every axis on its own speed profile, all starting together. Returns false when an axis that
// moves has no usable rate or acceleration, so that the caller takes another path.
bool split_async2(const NcRapidSetup& setup, const NcVec& start, const NcVec& end, RapidSplitList& list)
{
    const NcRapidMachine& m = setup.machine;
    const double d[3] = {std::fabs(end[0] - start[0]), std::fabs(end[1] - start[1]), std::fabs(end[2] - start[2])};
    const int32_t moving = (d[0] != 0) + (d[1] != 0) + (d[2] != 0);
    if (moving <= 1) return true;
    // Two axes with equal travels on equal drives arrive together: the path stays straight.
    if (d[0] == d[1]) {
        if (d[2] == 0 && same_drive(m, 0, 1)) return true;
        if (d[2] > 0 && same_drive(m, 0, 1) && same_drive(m, 1, 2)) return true;
    } else if (d[1] == d[2]) {
        if (same_drive(m, 1, 2)) return true;
    } else if (d[0] == d[2]) {
        if (same_drive(m, 2, 0)) return true;
    }

    for (size_t a = 0; a < 3; ++a)
        if (d[a] != 0 && !usable_drive(m.rapid[a], m.rapidAcceleration[a])) return false;

    std::array<RapidAxisProfile, 3> prof;
    for (size_t a = 0; a < 3; ++a) prof[a] = axis_profile(d[a], m.rapid[a], m.rapidAcceleration[a]);
    size_t dom;
    // The axis that takes longest sets the duration of the whole move. On a tie X goes before Y,
    // and both before Z.
    if (prof[2].totalTime > std::max(prof[0].totalTime, prof[1].totalTime)) dom = 2;
    else if (prof[0].totalTime < prof[1].totalTime) dom = 1;
    else dom = 0;

    const double steps = setup.movePitch > 0 ? std::ceil(d[dom] / setup.movePitch) : 1.0;
    // A count beyond the int range (or from a pitch that is not a number) is held to it.
    const double maxCount = double(std::numeric_limits<int32_t>::max() - 1);
    // The negated test also sends a count that is not a number to 1, and a count of 1 leaves the
    // move unsplit.
    const int32_t n = !(steps > 1) ? 1 : steps >= maxCount ? int32_t(maxCount) : int32_t(steps);
    if (n == 1) return true;
    // No points are stored here, so count may exceed the capacity of list.point;
    // nc_next_pending_point computes each one from the profiles. A dominant travel of 30 at pitch
    // 4 gives 8 points, and with a total of 0.4 s a dt of 0.05 s.
    list.count = n;
    list.onDemand = 1;
    list.profile = prof;
    list.start = start;
    list.end = end;
    list.dt = prof[dom].totalTime / n;
    return true;
}

// The rapid path is unknown: the tool first goes to the end level, then sweeps the box.
void split_unknown(const NcRapidSetup& setup, const NcVec& start, const NcVec& end, RapidSplitList& list)
{
    const bool mx = end[0] != start[0], my = end[1] != start[1], mz = end[2] != start[2];
    if (int32_t(mx) + int32_t(my) + int32_t(mz) <= 1) return;
    if (mz) append(list, {start[0], start[1], end[2]});
    std::array<double, 2> cell{};
    if (setup.cellAboveZ && setup.cellAboveZ(start, end, end[2], cell) == 1) {
        append(list, {cell[0], cell[1], end[2]});
    } else if (mx && my) {
        // With no higher grid point found, the corners are visited so that the path covers all
        // four sides and one diagonal of the rectangle. From (0,0) to (10,5) it runs (0,5),
        // (10,5), (0,0), (10,0), and the append below closes it at (10,5).
        append(list, {start[0], end[1], end[2]});
        append(list, {end[0], end[1], end[2]});
        append(list, {start[0], start[1], end[2]});
        append(list, {end[0], start[1], end[2]});
    }
    append(list, end);
}

} // namespace

void nc_split_rapid(const NcContext& nc, const NcRapidSetup& setup, int32_t mode, const NcVec& start,
                    const NcVec& end, RapidSplitList& list)
{
    // Cleared before the early returns, so that an unsplit move cannot show the points of the
    // split before it.
    list.count = 0;
    list.index = 0;
    list.onDemand = 0;
    if (mode == kG00Line || nc.state.rotationState > 0) return;
    if (nc.ctl.g00PathLine && nc.run_kind > 3) return;
    switch (mode) {
    case kG00Async1: split_async1(start, end, list); break;
    case kG00Async2:
        // split_async2 returns false before it writes to the list, so the fallback starts from an
        // empty one.
        if (!split_async2(setup, start, end, list)) split_async1(start, end, list);
        break;
    case kG00Unknown: split_unknown(setup, start, end, list); break;
    default: break;
    }
}

void nc_next_pending_point(const RapidSplitList& list, int32_t count, int32_t k, NcVec& out)
{
    // The last point is copied rather than computed, so the move ends exactly on its target
    // whatever rounding k * dt carries.
    if (k >= count) {
        out = list.end;
        return;
    }
    const double t = k > 0 ? k * list.dt : 0.0;
    for (size_t a = 0; a < 3; ++a) {
        const RapidAxisProfile& p = list.profile[a];
        const double s0 = list.start[a], e = list.end[a];
        if (p.distance == 0) {
            out[a] = s0;
            continue;
        }
        double s;
        if (t <= p.rampTime) {
            // Distance covered at time t. With the 30-long profile described at axis_profile and
            // dt 0.05, point 3 (t = 0.15) is cruising at 0.05 * 100 + 5 = 10, and point 7 (t =
            // 0.35) is braking at 30 - 0.5 * 1000 * 0.05 * 0.05 = 28.75.
            s = 0.5 * p.accel * t * t;
        } else if (p.cruise > 0 && t <= p.brakeStart) {
            // Without a cruise phase this branch is passed over, and the axis goes from speeding
            // up straight to braking.
            s = (t - p.rampTime) * p.speed + p.rampDistance;
        } else if (t >= p.totalTime) {
            // An axis with a shorter profile has arrived and waits at its end while the others go
            // on.
            out[a] = e;
            continue;
        } else {
            double left = p.totalTime - t;
            s = p.distance - 0.5 * p.accel * left * left;
        }
        out[a] = e <= s0 ? s0 - s : s0 + s;
    }
}

void nc_rapid_split_point(const RapidSplitList& list, int32_t k, NcVec& out)
{
    if (list.onDemand) {
        nc_next_pending_point(list, list.count, k, out);
        return;
    }
    const int32_t last = std::min(list.count, int32_t(list.point.size()));
    if (last <= 0) return;
    // k counts from 1 and is clamped to the stored points; with none stored, out keeps what the
    // caller had in it.
    out = list.point[size_t(std::clamp(k, 1, last) - 1)];
}

void nc_apply_offsets(NcContext& nc, int32_t mode)
{
    const NcMove& m = nc.move;
    MoveHistory& h = nc.pending.history;
    const OffsetRecord current = h.currentOffset;
    OffsetRecord& out = h.freshOffset;
    out = OffsetRecord{};
    out.feed = m.feed;

    const size_t p1 = size_t(nc.state.planeAxis1), p2 = size_t(nc.state.planeAxis2);
    // A negative axis number turns into a huge size_t, so this test catches it too. The record
    // then carries only the feed, and the last offset vector is unchanged.
    if (p1 > 2 || p2 > 2 || p1 == p2) return;
    const double d = m.radiusOffset;
    // A reference into the history: what is written here is what a following move without length
    // in the plane takes over.
    NcVec& vec = h.lastOffsetVector;

    if (m.motion == 0 || m.motion == 1) {
        // The offset vector in single precision; a move without length in the plane has no
        // normal and keeps the offset of the move before it.
        const float ex = float(m.end[p1] - m.start[p1]);
        const float ey = float(m.end[p2] - m.start[p2]);
        const float sx = ex * ex, sy = ey * ey;
        const float sum = sx + sy;
        NcVec ov = vec;
        if (sum > 0) {
            const double len = std::sqrt(double(sum));
            ov = {};
            // The direction turned a quarter to the left and scaled to d, so a positive d lies
            // left of the travel. A move of (3, 4) with d = 5 gives (-4, 3).
            ov[p1] = float(d * (double(-ey) / len));
            ov[p2] = float(d * (double(ex) / len));
        }
        if (mode == kOffsetStartUp) {
            out.start = m.start;
            out.end = m.end;
            out.end[p1] += ov[p1];
            out.end[p2] += ov[p2];
            vec = ov;
        } else if (mode == kOffsetNormal) {
            out.start = m.start;
            out.start[p1] += ov[p1];
            out.start[p2] += ov[p2];
            out.end = m.end;
            out.end[p1] += ov[p1];
            out.end[p2] += ov[p2];
            vec = ov;
        } else {
            out.start = m.end;
            // The cancel move begins in the plane where the current offset path ended, so the two
            // join without a gap.
            out.start[p1] = current.end[p1];
            out.start[p2] = current.end[p2];
            out.end = m.end;
            vec = {};
        }
        return;
    }

    // Arc.
    const double dp = double(float(m.motion == 2 ? d : -d));
    // dp is the signed change of radius: for motion 2 a positive d enlarges the arc, for the other
    // direction it shrinks it. Radius 10 with d = 2 becomes 12 or 8. The points are shifted by the
    // same dp, which relies on startDir and endDir being unit vectors pointing away from the
    // centre.
    const double r1 = m.startRadius, r2 = m.endRadius;
    if (mode == kOffsetStartUp) {
        out.startRadius = r1;
        out.start = m.start;
    } else {
        out.startRadius = r1 + dp;
        out.start = m.start;
        out.start[p1] += m.startDir[p1] * dp;
        out.start[p2] += m.startDir[p2] * dp;
        // The feed is scaled by the ratio of offset to programmed radius when the arc shrinks:
        // radius 10, dp -2 and feed 100 give 80. An offset radius no larger than one increment
        // keeps the programmed feed.
        const double inner = std::fabs(r1 + dp);
        const double increment = nc.ctl.unitsPerMm > 0 ? 1.0 / nc.ctl.unitsPerMm : 0.0;
        // A zero start radius gives no ratio to scale by; the feed stays.
        if (nc.ctl.concaveArcFeed != 0 && dp < 0 && r1 > 0 && inner > increment)
            out.feed = std::max(0.0, inner * m.feed / r1);
    }
    if (mode == kOffsetStartUp || mode == kOffsetNormal) {
        out.endRadius = r2 + dp;
        out.end = m.end;
        out.end[p1] += m.endDir[p1] * dp;
        out.end[p2] += m.endDir[p2] * dp;
        vec = {};
        vec[p1] = m.endDir[p1] * dp;
        vec[p2] = m.endDir[p2] * dp;
    } else {
        out.endRadius = r2;
        out.end = m.end;
        vec = {};
    }
    const double radii = std::fabs(out.startRadius + out.endRadius);
    // Mean offset radius times the swept angle, the angle being arcLength / r1. With both radii
    // going from 10 to 12, a length of 15 becomes 24 * 15 / 10 * 0.5 = 18. A zero start radius
    // cannot give the angle, so sweep is used.
    out.arcLength = r1 != 0 ? radii * m.arcLength / r1 * 0.5 : radii * m.sweep * 0.5;
    // An alarm the block raised already (a curve that cannot be compensated) is the one reported.
    if (nc.ctl.checkReverseArc && nc.nc_alarm == 0 &&
        (nc_round_to_units(nc, out.startRadius) < 0 || nc_round_to_units(nc, out.endRadius) < 0))
        nc.nc_alarm = 6;
}
