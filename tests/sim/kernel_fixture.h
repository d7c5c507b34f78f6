// A work grid, a tool and the interpreter values a stamp reads, for the cutting-kernel tests.
#pragma once
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sim/kernel.h"
#include "tests/core/tool_fixture.h"
#include "tests/work/work_test_util.h"

// A projection that depends only on its arguments, so that it may run on several threads.
struct PlainProjection : RecordingDisplay {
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
