// The data check's machining time: feed moves joined into stretches, and stretches and rapid
// moves timed by trapezoidal speed profiles.
#include "nc/nc_check_time.h"

#include <algorithm>
#include <cmath>

namespace {

// Feed moves gather in the one stretch held in NcTimer; a corner or a feed change closes it, which
// books its time and then its length. Rapid moves bypass the stretch and are booked at once. Both
// use the same speed-profile formula and add to the tool entry that toolIndex selects at the
// moment of booking. The last stretch stays unbooked until nc_time_flush, so a flush must come
// before a tool change for that stretch to count for the old tool.
double norm(const NcVec& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The axis whose |component| is largest; on a tie the earlier of X, Y, Z.
size_t dominant_axis(const NcVec& d)
{
    size_t k = 0;
    for (size_t i = 1; i < 3; ++i)
        if (std::fabs(d[i]) > std::fabs(d[k])) k = i;
    return k;
}

void book_stretch_lengths(NcTimer& t)
{
    NcCheckResult& r = t.result;
    const double L = t.stretch.length;
    r.feedLength += L;
    // The same test splits the times in nc_time_segment, so cutting length and cutting time cover
    // the same stretches.
    if (t.stretch.feed < t.rapidThreshold) {
        r.cutLength += L;
        r.toolCutLength[size_t(r.toolIndex)] += L;
    } else {
        r.rapidLength += L;
    }
    r.toolPathLength[size_t(r.toolIndex)] += L;
}

// Closes the pending stretch at the start of `move` with the given exit speed; the next
// stretch begins with `move` and enters at `nextEntry`.
void close_and_start(NcTimer& t, const NcTimeMove& move, double L, const NcVec& B, double exitSpeed, double nextEntry)
{
    NcTimeStretch& s = t.stretch;
    // The timing reads firstPoint, lastPoint and count from the stretch itself, so it must run
    // before they are overwritten for the new move.
    s.lastPoint = move.start;
    nc_time_segment(t, s.motion, s.length, s.entrySpeed, s.feed, exitSpeed);
    book_stretch_lengths(t);
    s.firstPoint = move.start;
    s.lastPoint = move.end;
    s.length = L;
    s.feed = move.feed;
    s.direction = B;
    s.count = 1;
    s.motion = move.motion;
    s.entrySpeed = nextEntry;
}

}  // namespace

void nc_check_next_tool_entry(NcCheckResult& r)
{
    ++r.toolIndex;
    const size_t need = size_t(r.toolIndex) + 1;
    if (r.toolNumber.size() < need) {
        // At least doubling keeps regrowth rare: index 201 needs 202 entries and turns 201 into
        // 402.
        const size_t size = std::max(need, r.toolNumber.size() * 2);
        r.toolNumber.resize(size, 0);
        r.toolCutLength.resize(size, 0.0);
        r.toolPathLength.resize(size, 0.0);
        r.toolTime.resize(size, 0.0);
    }
}

void nc_time_reset(NcTimer& t)
{
    t.stretch.feed = 0;
    t.stretch.entrySpeed = 0;
    t.stretch.length = 0;
    t.stretch.motion = 0;
    t.stretch.count = 0;
}

void nc_time_add_move(NcTimer& t, const NcTimeMove& move, double L, const NcVec& A, const NcVec& B)
{
    NcTimeStretch& s = t.stretch;
    auto join = [&] {
        s.lastPoint = move.end;
        s.length += L;
        // Only the latest direction is kept, so a run of 1-degree turns stays joined however far
        // it bends in total.
        s.direction = B;
        s.count += 1;
        s.motion = move.motion;
    };
    if (s.length == 0) {
        s.feed = move.feed;
        s.firstPoint = move.start;
        join();
        return;
    }
    const double na = norm(A), nd = norm(s.direction);
    // Without a direction on either side there is no angle to measure, so the corner counts as a
    // full stop.
    if (na == 0 || nd == 0) {
        close_and_start(t, move, L, B, 0.0, 0.0);
        return;
    }
    // Rounding can push the cosine just past 1, where acos would give NaN.
    const double c = std::clamp((A[0] * s.direction[0] + A[1] * s.direction[1] + A[2] * s.direction[2]) / (na * nd), -1.0, 1.0);
    const double angle = std::acos(c) * 57.29577951308232;
    if (angle > double(t.smoothAngle)) {
        close_and_start(t, move, L, B, 0.0, 0.0);
        return;
    }
    if (move.feed == s.feed) {
        join();
        return;
    }
    // Nearly straight on, the junction is passed at the lower feed: from 1000 to 600 mm/min, the
    // old stretch leaves and the new one enters at 600.
    const double exitSpeed = std::min(s.feed, move.feed);
    close_and_start(t, move, L, B, exitSpeed, exitSpeed);
}

void nc_time_flush(NcTimer& t)
{
    NcTimeStretch& s = t.stretch;
    if (s.length > 0) {
        nc_time_segment(t, s.motion, s.length, s.entrySpeed, s.feed, 0.0);
        book_stretch_lengths(t);
    }
    nc_time_reset(t);
}

void nc_time_segment(NcTimer& t, int32_t motion, double length, double entrySpeed, double feed, double exitSpeed)
{
    const NcTimeStretch& s = t.stretch;
    double time;
    // A single straight move is timed on its dominant axis, with speeds scaled by that axis's
    // share. For a move of (30, 40, 0), D is 40 and f is 0.8. Joined stretches and arcs use the
    // path length and the X acceleration.
    if (motion == 1 && s.count == 1) {
        const NcVec d{s.firstPoint[0] - s.lastPoint[0], s.firstPoint[1] - s.lastPoint[1], s.firstPoint[2] - s.lastPoint[2]};
        const size_t k = dominant_axis(d);
        const double D = std::fabs(d[k]);
        const double f = length > 0 ? D / length : 0.0;
        time = nc_time_trapezoid(D, entrySpeed * f / 60.0, feed * f / 60.0, exitSpeed * f / 60.0, t.machine.acceleration[k]);
    } else {
        time = nc_time_trapezoid(length, entrySpeed / 60.0, feed / 60.0, exitSpeed / 60.0, t.machine.acceleration[0]);
    }
    NcCheckResult& r = t.result;
    r.feedTime += time;
    if (feed >= t.rapidThreshold) r.rapidTime += time;
    else r.cutTime += time;
    r.toolTime[size_t(r.toolIndex)] += time;
}

void nc_time_rapid(NcTimer& t, const NcVec& start, const NcVec& end)
{
    const NcVec d{start[0] - end[0], start[1] - end[1], start[2] - end[2]};
    const double L = norm(d);
    if (L == 0) return;
    NcCheckResult& r = t.result;
    r.g00Length += L;
    r.rapidLength += L;
    const size_t k = dominant_axis(d);
    // A rapid always starts and ends at rest.
    const double time = nc_time_trapezoid(std::fabs(d[k]), 0.0, t.machine.rapid[k] / 60.0, 0.0, t.machine.rapidAcceleration[k]);
    r.g00Time += time;
    r.rapidTime += time;
    r.toolTime[size_t(r.toolIndex)] += time;
    r.toolPathLength[size_t(r.toolIndex)] += L;
}

double nc_time_trapezoid(double D, double vs, double vt, double ve, double G)
{
    if (vs == 0) vs = 10.0;
    if (vt == 0) vt = 10.0;
    if (ve == 0) ve = 10.0;
    // Converts g to mm/s².
    const double a = G * 9800.0;
    // Without an acceleration the speed changes at once.
    if (!(a > 0)) return D / vt;
    const double tAcc = (vt - vs) / a, tDec = (vt - ve) / a;
    const double dAcc = tAcc * (vt + vs) * 0.5, dDec = 0.5 * (vt + ve) * tDec;
    // The full speed is reached: D 100, vs and ve 10, vt 100 and a 980 use about 10.1 mm for both
    // ramps and take about 1.08 s.
    if (dAcc + dDec < D) return (D - dAcc - dDec) / vt + tDec + tAcc;
    // Too short to reach vt: the peak is where both ramps together fill D. With D 5 in that
    // example it is about 70.7 mm/s.
    const double vPeak = std::sqrt(0.5 * ve * ve + 0.5 * vs * vs + a * D);
    return (vPeak - ve) / a + (vPeak - vs) / a;
}
