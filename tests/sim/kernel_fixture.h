// A work grid, a tool and the interpreter values a stamp reads, for the cutting-kernel tests.
#pragma once
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/kernel.h"
#include "tests/core/tool_fixture.h"
#include "tests/work/work_test_util.h"

// A projection that depends only on its arguments, so that it may run on several threads.
struct PlainProjection : PointByPoint<RecordingDisplay> {
    void draw_project_point16(double x, double y, double z, int16_t* sx, int16_t* sy) override
    {
        *sx = int16_t(std::lround(x * 7.0 + z * 3.0));
        *sy = int16_t(std::lround(y * -5.0 + z * 2.0));
    }
};

struct KernelFixture {
    ToolFixture tools;
    TestWork work{1};
    PlainProjection display;
    RunState run;
    NcState nc;
    NcMove move;
    KernelState ks;
    int32_t toolLimitKind = 0;
    int32_t batchMode = 0;
    int32_t subDepth = 0, lineCount = 0;
    int32_t radiusOffsetPaint = 0;

    KernelFixture()
    {
        tools.settings.checks.holder = 2;
        run.kind = 1;
        move.motion = 1;
        move.plane = 17;
        // The stamps' bands do not depend on how busy the test machine is: it looks idle, with
        // more cores than any test asks for.
        ks.pool.usableCores = 64;
        ks.pool.readyCount = [](FreeCores&) { return int32_t(0); };
    }

    // An nx by ny block of pitch p whose top is at `top`, point (0, 0) at (ox, oy).
    void block(int32_t nx, int32_t ny, double p, double top, double ox = 0, double oy = 0)
    {
        work.display.grid = &work.grid;
        ASSERT_EQ(work.define_block({ox, oy, top - 50}, {ox + (nx - 1) * p, oy + (ny - 1) * p, top}, p), 1);
        ASSERT_EQ(work.grid.nx, nx);
        ASSERT_EQ(work.grid.ny, ny);
        std::fill_n(work.grid.heights, work.grid.cellCount, float(top));
        std::fill_n(work.grid.paint, work.grid.cellCount, uint8_t(0));
        if (!work.grid.lines.empty()) std::fill_n(work.grid.lines.data(), work.grid.cellCount, 0);
        std::fill_n(work.grid.screenXY.data(), 2 * size_t(work.grid.cellCount), int16_t(0));
        sim_set_grid_params(ks.grid, work.grid);
        tools.gridPitch = p;
    }

    // Reads a tool table and makes tool 1 current as a tool change does.
    void tool(const std::string& table, int32_t n = 1)
    {
        tools.read(table);
        tools.change(n);
        nc.tool = n;
    }

    KernelInputs inputs()
    {
        KernelInputs in{tools.tool, tools.settings, nc, move, work.grid, work.state, run, display, 0, 0, 0, 0, KernelAxes{}, 0};
        in.toolLimitKind = toolLimitKind;
        in.batchMode = batchMode;
        in.ncSubDepth = subDepth;
        in.ncLineCount = lineCount;
        in.radiusOffsetPaint = radiusOffsetPaint;
        return in;
    }

    // A stamp at program position (x, y, z) after a step (dx, dy, dz): the control point moves
    // there from the previous one.
    int32_t stamp(double x, double y, double z, double dx = 0, double dy = 0, double dz = 0, int32_t step = 1)
    {
        ks.step_position = {x, y, z};
        nc.previous_control_point = {x - dx, y - dy, z - dz};
        nc.toolPosition = {x, y, z};
        const KernelInputs in = inputs();
        return sim_stamp_tool(ks, in, run.kind, step, dx, dy, dz);
    }

    float& h(int32_t ix, int32_t iy) { return work.grid.heights[size_t(iy) * size_t(work.grid.nx) + size_t(ix)]; }
    uint8_t& paint(int32_t ix, int32_t iy) { return work.grid.paint[size_t(iy) * size_t(work.grid.nx) + size_t(ix)]; }
    int32_t line(int32_t ix, int32_t iy) { return work.grid.lines[size_t(iy) * size_t(work.grid.nx) + size_t(ix)]; }
};

// Sum of (before - after) over the grid with edge rows and columns weighing half.
inline double removed_volume(const std::vector<float>& before, const WorkGrid& g)
{
    double v = 0;
    for (int32_t iy = 0; iy < g.ny; ++iy)
        for (int32_t ix = 0; ix < g.nx; ++ix) {
            double w = g.cellArea;
            if (iy == 0 || iy == g.lastRow) w /= 2;
            if (ix == 0 || ix == g.lastCol) w /= 2;
            const size_t k = size_t(iy) * size_t(g.nx) + size_t(ix);
            v += (double(before[k]) - double(g.heights[k])) * w;
        }
    return v;
}

// A stamp's results and the grid's layers after a sequence of stamps, as bits, for tests that
// compare two ways of making the same cuts.
struct KernelOutcome {
    std::vector<std::vector<uint64_t>> stamps;  // every stamp's results
    std::vector<float> heights;
    std::vector<uint8_t> paint;
    std::vector<int32_t> lines;
    std::vector<int16_t> screen;

    // Everything the last stamp produced.
    void add_stamp(const KernelFixture& f)
    {
        auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
        const StampResult& r = f.ks.result;
        const EngagementStats& e = f.ks.engagement;
        const RequiredValues& q = f.ks.required;
        const DirtyRect& d = f.ks.screen.dirty;
        stamps.push_back({uint64_t(r.cut), uint64_t(r.contact), uint64_t(r.hitArbor), uint64_t(r.hitTaper),
                          uint64_t(r.hitLength), uint64_t(r.hitBottom), uint64_t(r.hitAttachment), bits(r.volume),
                          bits(r.moment), uint64_t(r.cutClass), uint64_t(r.lastSide), uint64_t(e.tool),
                          bits(e.minRadius), bits(e.minRise), bits(e.maxRadius), bits(e.maxRise), bits(e.position[0]),
                          bits(q.length), bits(q.neckLength), bits(q.taperLength), bits(q.taperSlope), bits(q.height),
                          bits(q.tipWidth), bits(q.centerHeight), uint64_t(d.xmin), uint64_t(d.xmax), uint64_t(d.ymin),
                          uint64_t(d.ymax), uint64_t(f.run.watchHit), uint64_t(f.work.grid.paintState),
                          uint64_t(f.work.grid.shape)});
    }
    // The layers of the grid as they are now.
    void take_layers(const WorkGrid& g)
    {
        heights = heights_of(g);
        paint = paint_of(g);
        lines.assign(g.lines.data(), g.lines.data() + g.cellCount);
        screen.assign(g.screenXY.data(), g.screenXY.data() + 2 * size_t(g.cellCount));
    }
};

inline void expect_same_outcome(const KernelOutcome& want, const KernelOutcome& got, const std::string& what)
{
    ASSERT_EQ(want.stamps.size(), got.stamps.size()) << what;
    for (size_t i = 0; i < want.stamps.size(); ++i) EXPECT_EQ(want.stamps[i], got.stamps[i]) << what << " stamp " << i;
    // Bit for bit: a height that is no number equals itself.
    EXPECT_TRUE(want.heights.size() == got.heights.size() &&
                std::memcmp(want.heights.data(), got.heights.data(), want.heights.size() * sizeof(float)) == 0)
        << what;
    EXPECT_TRUE(want.paint == got.paint) << what;
    EXPECT_TRUE(want.lines == got.lines) << what;
    EXPECT_TRUE(want.screen == got.screen) << what;
}
