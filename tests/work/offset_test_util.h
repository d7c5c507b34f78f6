// Helpers of the offset and difference tests: a host that counts what an offset reports and
// stops it when told, and shaped works built from a height function.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/work/work_test_util.h"
#include "work/work_offset.h"

// Counts the progress and the pumps; asks to stop from its `stopAt`-th stop poll on (0 never).
struct ScriptedOffsetHost : WorkOffsetHost {
    uint64_t total = 0, added = 0;
    int opened = 0, closed = 0, refreshes = 0, pumps = 0, polls = 0;
    int stopAt = 0;
    void progress_open(uint64_t t, std::string_view, std::string_view) override
    {
        ++opened;
        total = t;
    }
    void progress_add(uint64_t units) override { added += units; }
    void progress_refresh() override { ++refreshes; }
    void progress_close() override { ++closed; }
    void pump() override { ++pumps; }
    bool stop_requested() override
    {
        ++polls;
        return stopAt > 0 && polls >= stopAt;
    }
};

// A work of nx by ny points at `pitch` from (0, 0), shaped by `height(ix, iy)`, its undo copy
// saved; DATA_LEVEL `level`.
struct ShapedWork : TestWork {
    ShapedWork(int32_t nx, int32_t ny, double pitch, const std::function<float(int32_t, int32_t)>& height,
               int level = 1)
        : TestWork(level)
    {
        if (define_block({0, 0, 0}, {(nx - 1) * pitch, (ny - 1) * pitch, 10}, pitch) != 1) return;
        double top = -1e30;
        for (int32_t iy = 0; iy < ny; ++iy)
            for (int32_t ix = 0; ix < nx; ++ix) {
                const float h = height(ix, iy);
                at(ix, iy) = h;
                top = std::max(top, double(h));
            }
        grid.topZ = top;
        grid.shape = 2;
        work_save_undo(grid, nc.link());
    }
    float& at(int32_t ix, int32_t iy) { return grid.heights[size_t(iy) * size_t(grid.nx) + size_t(ix)]; }
    uint8_t& paint_at(int32_t ix, int32_t iy) { return grid.paint[size_t(iy) * size_t(grid.nx) + size_t(ix)]; }
    // The basic model of the grid's size from `height` (kModelNoData where there is none).
    void model(const std::function<float(int32_t, int32_t)>& height)
    {
        if (work_alloc_basic_model(grid) != 1) return;
        for (int32_t iy = 0; iy < grid.ny; ++iy)
            for (int32_t ix = 0; ix < grid.nx; ++ix) grid.basic[size_t(iy) * size_t(grid.nx) + size_t(ix)] = height(ix, iy);
    }
    OffsetRun run(WorkOffsetHost& host, int32_t threads = 0) { return OffsetRun{grid, state, host, threads}; }
};
