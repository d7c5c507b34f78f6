// The kernel fixture as a high-speed run sets it up (no clearance band, the kernel on the
// calling thread), with the moves a sweep takes: lines, and arcs given by their circle.
#pragma once
#include <cmath>
#include <vector>

#include "sim/sweep.h"
#include "tests/sim/kernel_fixture.h"

constexpr double kSweepPi = 3.14159265358979323846;

// An arc as the interpreter hands it out: in the plane of axes a1 and a2 (CCW from a1 toward a2
// is motion 3), about `centre` (its third coordinate is the start's), radius r, from angle
// `start` through the signed angle `turn` (positive CCW).
struct ArcSpec {
    int32_t plane = 17;
    NcVec centre{};
    double r = 1, start = 0, turn = 1;

    int32_t a1() const { return plane == 17 ? 0 : plane == 18 ? 2 : 1; }
    int32_t a2() const { return plane == 17 ? 1 : plane == 18 ? 0 : 2; }
    int32_t normal() const { return plane == 17 ? 2 : plane == 18 ? 1 : 0; }
    // The point at fraction f of the arc.
    NcVec at(double f) const
    {
        const double a = start + f * turn;
        NcVec p = centre;
        p[size_t(a1())] += r * std::cos(a);
        p[size_t(a2())] += r * std::sin(a);
        return p;
    }
    NcVec dir(double f) const
    {
        const double a = start + f * turn;
        NcVec d{};
        d[size_t(a1())] = std::cos(a);
        d[size_t(a2())] = std::sin(a);
        return d;
    }
};

struct SweepFixture : KernelFixture {
    SweepFixture()
    {
        run.highSpeed = 1;
        run.kind = kRunCutResult;
        tools.highSpeed = true;
        tools.settings.checks = CheckModes{};
        tools.settings.checks.interference = 0;
        tools.settings.checks.holder = 0;
        move.line = 7;
    }

    void set_plane(int32_t plane)
    {
        move.plane = plane;
        nc.planeAxis1 = plane == 17 ? 0 : plane == 18 ? 2 : 1;
        nc.planeAxis2 = plane == 17 ? 1 : plane == 18 ? 0 : 2;
        nc.drillAxis = plane == 17 ? 2 : plane == 18 ? 1 : 0;
    }

    // Sweeps the line or rapid from a to b (program coordinates).
    int32_t sweep_line(const NcVec& a, const NcVec& b, int32_t motion = 1)
    {
        set_plane(17);
        move.motion = motion;
        move.cutStart = a;
        move.cutEnd = b;
        nc.previous_control_point = a;
        nc.toolPosition = b;
        return sim_sweep_planar_move(ks, inputs(), move, run.kind);
    }

    // Makes `arc` the move as the interpreter would.
    void set_arc(const ArcSpec& arc)
    {
        set_plane(arc.plane);
        move.motion = arc.turn > 0 ? 3 : 2;
        move.cutStart = arc.at(0);
        move.cutEnd = arc.at(1);
        move.cutCentre = arc.centre;
        move.startRadius = move.endRadius = arc.r;
        move.startDir = arc.dir(0);
        move.endDir = arc.dir(1);
        move.sweep = std::fabs(arc.turn);
        move.arcLength = move.sweep * arc.r;
        nc.previous_control_point = move.cutStart;
        nc.toolPosition = move.cutEnd;
    }

    int32_t sweep_arc(const ArcSpec& arc)
    {
        set_arc(arc);
        return sim_sweep_planar_move(ks, inputs(), move, run.kind);
    }

    std::vector<float> heights() const { return heights_of(work.grid); }
    std::vector<uint8_t> paints() const { return paint_of(work.grid); }
    // Grid point (ix, iy) in program coordinates (the work origin of the NC is 0).
    double x(int32_t ix) const { return work.grid.originX + ix * work.grid.pitch; }
    double y(int32_t iy) const { return work.grid.originY + iy * work.grid.pitch; }
};
