// The data check: the program walked by the next-move generator, its codes, tools, extents,
// lengths and times collected per tool and in total.
#include "nc/nc_check.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/geometry.h"
#include "nc/nc_input.h"
#include "nc/nc_next_move.h"
#include "nc/nc_nurbs.h"
#include "nc/nc_preread.h"
#include "nc/nc_rotation.h"

namespace {

// Runs an NC program without cutting and sums up what it does in an NcCheckResult.
// nc_check_program resets the result, the timer and the interpreter, opens the input and calls
// Check::step until the end state reaches 2 or an alarm stops it. A step takes one move from the
// generator, serves the tool request, brings the move to its cutting side, then books times, codes
// and extents. The tool change comes first because machine coordinates depend on the selected
// tool's length. Path times gather in the timer, so it must be flushed before the result is
// complete.
constexpr int32_t kMotionRapid = 0, kMotionLine = 1, kMotionNurbs = 132;

bool is_arc(int32_t motion) { return motion == 2 || motion == 3; }

bool slot_defined(const ToolTableState& table, int32_t n)
{
    // Testing n > 0 before the cast keeps a negative number from turning into a huge index; 0
    // means no tool.
    return n > 0 && size_t(n) < table.tool_slots.size() && table.tool_slots[size_t(n)].used;
}

NcVec sub(const NcVec& a, const NcVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double norm(const NcVec& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void reset_result(NcCheckResult& r, int32_t currentTool, int32_t maxMagazine)
{
    r = NcCheckResult{};
    r.toolNumber[1] = currentTool;
    // One entry more than the magazine holds, so that a tool number indexes the map directly: 20
    // gives entries 0 to 20. A negative magazine size still leaves entry 0.
    r.toolUseMap.assign(size_t(std::max(maxMagazine, 0)) + 1, 0);
}

struct Check {
    NcCheckSetup& c;
    NcCheckResult& r;
    NcTimer timer;
    NcMoveGenerator gen;
    // The directions the last short arc hands over: those of the previous line, zero after a
    // longer arc or a curve.
    NcVec handedDirection{};

    Check(NcCheckSetup& setup, NcCheckResult& result)
        : c(setup), r(result), timer{setup.machine, result, setup.rapidThreshold, setup.nc.ctl.smoothAngle}
    {
        gen.rapid = nc_rapid_setup(setup.machine, 1.0);
    }

    // Works on the shared current tool, whose length machine_point subtracts; changing
    // c.currentTool without this call would leave extents computed with the old length.
    void select(int32_t n) { ttl_select_tool(c.tool, c.table, c.toolContext, n, 0, c.gridPitch); }

    void book_tool_change()
    {
        r.g00Time += c.machine.toolChangeTime;
        r.rapidTime += c.machine.toolChangeTime;
        // An entry without time is reused: after two changes with nothing timed between them,
        // tool_change overwrites the first tool's number with the second's.
        if (r.toolTime[size_t(r.toolIndex)] > 0) nc_check_next_tool_entry(r);
        // The tool changed in is used, also when its T word stood on a block without a move.
        if (c.currentTool > 0 && size_t(c.currentTool) < r.toolUseMap.size()) r.toolUseMap[size_t(c.currentTool)] = 1;
    }

    // The tool request of the block, by ATC TYPE.
    void tool_change()
    {
        NcState& st = c.nc.state;
        const int32_t req = st.toolRequest;
        if (req == 0) return;
        const bool m06 = st.mCode == 6;
        const int32_t atc = c.machine.atcKind;
        // T and M6 in one block: the tool prepared earlier goes into the spindle and T names the
        // next one. With 5 prepared, T7 M6 mounts 5 and prepares 7. If no defined tool was
        // prepared, the spindle keeps its tool, yet the change is booked and 7 is prepared.
        if (atc == kAtcWait2 && m06 && st.tWord != 0) {
            if (slot_defined(c.table, req)) {
                if (slot_defined(c.table, c.preparedTool)) {
                    c.currentTool = c.preparedTool;
                    select(c.currentTool);
                }
                book_tool_change();
                c.preparedTool = req;
            }
            // Cleared for an undefined slot too, so that the same request is not tried again on
            // later blocks.
            st.toolRequest = 0;
        } else if (atc == kAtcDirect || m06 || c.nc.read_plugin_slot >= 0) {
            // Here the requested tool itself is mounted. A direct changer or a reader plug-in
            // needs no M6; the waiting kinds arrive with an M6, for instance one without a T word
            // that fetches the tool an earlier T prepared.
            if (slot_defined(c.table, req)) {
                c.currentTool = c.preparedTool = req;
                select(req);
                book_tool_change();
            }
            st.toolRequest = 0;
        } else if (slot_defined(c.table, req) && req != c.preparedTool) {
            // A T word while waiting prepares the tool; the request stays for the M6 to come.
            c.preparedTool = req;
        }
        // Written after booking, because booking may have moved on to a new entry, which then gets
        // the new tool's number.
        r.toolNumber[size_t(r.toolIndex)] = c.currentTool;
    }

    // A point on the cutting side in machine coordinates: plus the origin, less the tool length
    // on the tool axis.
    NcVec machine_point(const NcVec& p) const
    {
        NcVec out = p;
        const NcState& st = c.nc.state;
        for (size_t a = 0; a < 3; ++a) out[a] += st.origin[a];
        const int32_t t = c.nc.ctl.toolAxis;
        // A tool axis outside 0 to 2 leaves the length out altogether.
        if (t >= 0 && t < 3) out[size_t(t)] -= double(c.tool.length);
        return out;
    }

    void extent(const NcVec& p, bool cutting)
    {
        for (size_t a = 0; a < 3; ++a) {
            r.maxAll[a] = std::max(r.maxAll[a], p[a]);
            r.minAll[a] = std::min(r.minAll[a], p[a]);
            // A cutting point also enters the overall box, so the cutting box never reaches beyond
            // it.
            if (cutting) {
                r.maxCut[a] = std::max(r.maxCut[a], p[a]);
                r.minCut[a] = std::min(r.minCut[a], p[a]);
            }
        }
    }

    void extents_of_move()
    {
        const NcMove& m = c.nc.move;
        const NcState& st = c.nc.state;
        // A line, arc or curve at or above the rapid threshold counts as positioning and widens
        // the overall box alone.
        const bool cutting = m.motion != kMotionRapid && m.feed < c.rapidThreshold;
        if (m.motion == kMotionRapid || m.motion == kMotionLine) {
            // The end point alone is entered. The start of a cutting line that follows a rapid is
            // therefore in the overall box, through the rapid's end, but not in the cutting box.
            extent(machine_point(m.cutEnd), cutting);
        } else if (is_arc(m.motion)) {
            if (m.arcLength <= 0) return;
            GeoVec3 lo{}, hi{};
            geo_arc_extent_in_plane(st.planeAxis1, st.planeAxis2, st.drillAxis, m.motion, m.cutStart, m.cutEnd,
                                    m.cutCentre, m.startRadius, m.sweep, lo, hi);
            // Two opposite corners are enough, since machine_point merely shifts them and the box
            // stays parallel to the axes.
            extent(machine_point(lo), cutting);
            extent(machine_point(hi), cutting);
        } else if (m.motion == kMotionNurbs) {
            const NurbsCurve& curve = c.nc.nurbs;
            if (!curve.valid) return;
            std::vector<NcVec> points(size_t(curve.pointCount));
            for (size_t i = 0; i < points.size(); ++i) points[i] = {curve.x[i], curve.y[i], curve.z[i]};
            // The points come straight from the curve and not from the move, so the rotation has
            // to be applied here, before the origin is added.
            nc_rotate_move(c.nc, points);
            const bool lengthOn = st.lengthComp != 0;
            const int32_t t = c.nc.ctl.toolAxis;
            for (const NcVec& q : points) {
                NcVec p = q;
                for (size_t a = 0; a < 3; ++a) p[a] += st.origin[a];
                // With length compensation on, the offset cancels against the tool length: length
                // 100 and offset 98 lower the point by 2, without compensation by 100.
                if (t >= 0 && t < 3) p[size_t(t)] -= double(c.tool.length) - (lengthOn ? m.lengthOffset : 0.0);
                extent(p, cutting);
            }
        }
    }

    void feeds(double feed)
    {
        // A missing feed must not become the minimum of 0.
        if (feed <= 0) return;
        r.maxFeed = std::max(r.maxFeed, feed);
        if (feed < c.rapidThreshold) r.maxCutFeed = std::max(r.maxCutFeed, feed);
        r.minFeed = std::min(r.minFeed, feed);
    }

    // The stretch feed of the move: its feed, or in a rigid tap F times the tap's S.
    double stretch_feed() const
    {
        const NcState& st = c.nc.state;
        // F 1.25 with S 800 gives a feed of 1000. This value goes to the timer; the feed extremes
        // still take the move's own feed.
        if (st.rigidTap && (st.cycle == 74 || st.cycle == 84)) return st.rigidTapFeed * st.rigidTapSpeed;
        return c.nc.move.feed;
    }

    double dwell_value() const
    {
        const NcState& st = c.nc.state;
        return c.nc.ctl.dialect == kDialectHeidenhain ? st.cycleDwell : st.cycleP;
    }

    // Lengths, times, codes and feeds of the move just built.
    void account(bool dwell)
    {
        NcContext& nc = c.nc;
        NcState& st = nc.state;
        NcMove& m = nc.move;
        if (dwell) {
            // Moves collected so far are timed before the pause is added, so that the dwell
            // separates them from those that follow.
            nc_time_flush(timer);
            const double p = dwell_value();
            if (m.motion == kMotionRapid) {
                r.g00Time += p;
                r.rapidTime += p;
            } else {
                r.feedTime += p;
                r.cutTime += p;
            }
            r.toolTime[size_t(r.toolIndex)] += p;
            // A dwell marks no D, H or T number and touches no feed extremes.
            return;
        }
        if (st.dNumber > 0 && st.dNumber < 1000) r.usedD[size_t(st.dNumber)] = 1;
        if (st.hNumber > 0 && st.hNumber < 1000) r.usedH[size_t(st.hNumber)] = 1;
        // Marks a T that is merely prepared as well; book_tool_change marks the one mounted.
        if (st.tWord > 0 && size_t(st.tWord) < r.toolUseMap.size()) r.toolUseMap[size_t(st.tWord)] = 1;

        const NcTimeMove tm{m.cutStart, m.cutEnd, m.motion, stretch_feed()};
        const NcVec zero{};
        if (m.motion == kMotionRapid) {
            nc_time_flush(timer);
            nc_time_rapid(timer, m.cutStart, m.cutEnd);
        } else if (m.motion == kMotionLine) {
            const NcVec d = sub(m.cutEnd, m.cutStart);
            const double L = norm(d);
            // A line without length leaves here, before the feed extremes and the cycle dwell.
            if (L <= 0) return;
            nc_time_add_move(timer, tm, L, d, d);
            handedDirection = d;
            feeds(m.feed);
            cycle_dwell();
        } else if (is_arc(m.motion)) {
            // Adds the travel along the drill axis for a helix: 30 in the plane and 40 in depth
            // give 50.
            const double L = std::hypot(m.arcLength, m.cutEnd[size_t(st.drillAxis)] - m.cutStart[size_t(st.drillAxis)]);
            if (L > 0.0001) {
                nc_time_add_move(timer, tm, L, zero, zero);
                handedDirection = zero;
            } else if (L > 0) {
                // handedDirection is left as it is, so several tiny arcs in a row all carry the
                // direction of the same line.
                nc_time_add_move(timer, tm, L, handedDirection, handedDirection);
            }
            feeds(m.feed);
        } else if (m.motion == kMotionNurbs) {
            // An invalid curve has length 0: it adds no time, but its feed still counts.
            const double L = nc.nurbs.valid ? nc_nurbs_length(nc.nurbs) : 0.0;
            if (L > 0) {
                nc_time_add_move(timer, tm, L, zero, zero);
                handedDirection = zero;
            }
            feeds(m.feed);
        }
    }

    // A line going down inside a dwelling drill cycle dwells at its bottom.
    void cycle_dwell()
    {
        const NcState& st = c.nc.state;
        const NcMove& m = c.nc.move;
        const int32_t cy = st.cycle;
        if (cy != 76 && cy != 82 && cy != 88 && cy != 89) return;
        // The retract goes up and adds nothing. In cycle 82 with a dwell value of 0.5, the line
        // down adds 0.5 to the feed, cutting and tool times.
        if (!(m.cutEnd[2] < m.cutStart[2])) return;
        const double p = dwell_value();
        r.feedTime += p;
        r.cutTime += p;
        r.toolTime[size_t(r.toolIndex)] += p;
    }

    // What the generator handed out this call; a block without a position moves nothing.
    bool produced() const
    {
        const NcMove& m = c.nc.move;
        if (m.motion == kMotionRapid || m.motion == kMotionLine) return m.moves != 0;
        if (is_arc(m.motion)) return m.sweep > 0;
        return m.motion == kMotionNurbs;
    }

    bool same_point(const NcVec& a, const NcVec& b) const { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

    // One call of the generator; false when the check ends.
    bool step()
    {
        NcContext& nc = c.nc;
        NcState& st = nc.state;
        NcMove& m = nc.move;
        nc_next_move(nc, gen);
        if (nc.nc_alarm > 0) return false;
        // The call that finds the end reads no block: its dwell flag is the last block's.
        const bool dwell = st.dwell && !(nc.nc_end_state >= 2 && m.moves == 0);
        r.maxSpindle = std::max(r.maxSpindle, st.spindleSpeedValue);
        // Blocks before the start character and skipped blocks end here, with no tool change or
        // move booked; their spindle speed has already counted.
        if (!nc.nc_start_seen || nc.nc_skip_move || (nc.ctl.preRead && nc_prefetch_skip(nc))) return true;

        tool_change();

        // The tool request of such a block has been served by now; its axis words are not booked
        // as a move.
        if (st.gCode == 92 || st.gCode == 68) return true;
        if (st.rotationState == 2) {
            if ((m.motion == kMotionRapid || m.motion == kMotionLine) && same_point(m.start, m.end)) return true;
            if (is_arc(m.motion) && m.arcLength == 0) return true;
        }
        if (st.lengthCancelPending == 1) {
            if (m.lengthOffsetSet != 0) {
                const size_t t = size_t(nc.ctl.toolAxis);
                // The held cancel: the move is taken as its own cutting side, with the offset
                // still on it, and is not accounted.
                m.cutStart = m.start;
                m.cutEnd = m.end;
                // All four points are shifted once, after the copies were made: an end of 5 with
                // an offset of 100 becomes 105 in both m.end and m.cutEnd. Zeroing the offset
                // afterwards keeps it from being added again.
                for (NcVec* p : {&m.start, &m.end, &m.cutStart, &m.cutEnd}) (*p)[t] += m.lengthOffsetSet;
                m.lengthOffsetSet = 0.0;
                return true;
            }
        } else if (st.lengthCancelPending == 2) {
            st.lengthCancelPending = 0;
        }

        nc_move_to_cutting_side(nc);
        if (c.progressBar && nc.nc_sub_depth == 0) c.host.progress_update();
        st.toolPosition = m.cutEnd;
        // Bringing the move to its cutting side can raise an alarm too; the check then stops
        // before booking that move.
        if (nc.nc_alarm > 0) return false;

        // A dwell is booked even when its block moves nothing.
        if (!dwell && !produced()) return true;
        account(dwell);
        if (!dwell) extents_of_move();
        return true;
    }
};

}  // namespace

int nc_check_program(NcCheckSetup& c, NcCheckResult& result)
{
    NcContext& nc = c.nc;
    nc.nc_checking = 1;
    if (nc.ctl.runFromMemory) nc_load_program(nc);
    // Tool changes overwrite both numbers during the run, so they are kept here for the end.
    const int32_t initialTool = c.currentTool, initialPrepared = c.preparedTool;
    if (c.progressBar) c.host.progress_open(nc.nc_path, kNcCheckCaptionJa, kNcCheckCaptionEn);
    reset_result(result, c.currentTool, c.maxMagazine);
    Check check(c, result);
    nc_time_reset(check.timer);
    nc_reset_state(nc);

    int opened = 0;
    bool toolSupplied = false;
    if (nc.read_plugin_slot >= 0) {
        const int r = c.host.plug_read_open();
        opened = r > 0 ? 1 : 0;
        // A tool supplied by the plug-in stays selected after the check, as the restore below is
        // skipped.
        toolSupplied = r == 2;
    } else {
        opened = nc_open_main_file(nc, nc.nc_path);
    }

    if (opened) {
        while (nc.nc_end_state < 2 && check.step()) {
        }
        // Replaces whatever alarm was raised before the start character.
        if (!nc.nc_start_seen) nc.nc_alarm = 3;
    }

    if (nc.read_plugin_slot >= 0) {
        // A plug-in is closed only after a successful open, while the file input is closed in
        // either case.
        if (opened) c.host.plug_read_close();
    } else {
        nc_close_input(nc);
    }
    if (!toolSupplied) {
        c.currentTool = initialTool;
        c.preparedTool = initialPrepared;
        // Restoring the numbers is not enough: the shared current tool must be selected again to
        // match them.
        check.select(initialTool);
    }
    // Books the moves still waiting in the timer; without this the time of the last stretch would
    // be missing.
    nc_time_flush(check.timer);
    // Reached after an alarm as well, so an aborted check does not keep the curve's memory.
    if (nc.nurbs.allocated) nc_nurbs_free(nc.nurbs);
    result.lineCount = nc.nc_line_count;
    // An alarm inside a subprogram can leave the depth above 0.
    nc.nc_sub_depth = 0;
    if (c.progressBar) c.host.progress_close();
    c.host.close_alarm_report();
    nc.nc_checking = 0;
    return opened;
}
