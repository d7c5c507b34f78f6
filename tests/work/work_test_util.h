// Helpers of the work-grid tests: a display that records what the work model asks of it, and
// grids built to a given size and DATA_LEVEL.
#pragma once
#include <array>
#include <vector>

#include "core/display.h"
#include "work/work_grid.h"

// Keeps the view centre and eye distance as the display would, and counts decimations.
struct RecordingDisplay : NullDisplayHost {
    const WorkGrid* grid = nullptr;
    double centreX = 0, centreY = 0, eyeDistance = 0;
    int decimations = 0;
    void draw_view_centre_on_stock() override
    {
        if (!grid) return;
        centreX = grid->nx * grid->pitch * 0.5;
        centreY = grid->ny * grid->pitch * 0.5;
    }
    void view_centre(double& x, double& y) const override
    {
        x = centreX;
        y = centreY;
    }
    void view_move_centre(double dx, double dy) override
    {
        centreX += dx;
        centreY += dy;
    }
    void view_set_eye_distance(double d) override { eyeDistance = d; }
    int draw_set_decimation(int flag) override
    {
        if (flag) ++decimations;
        return 1;
    }
};

// The layer switches of a DATA_LEVEL.
inline void set_data_level(WorkGrid& grid, int level)
{
    grid.config.keepLineLayer = (level == 1 || level == 3) ? 1 : 0;
    grid.config.keepUndoLayer = level <= 2 ? 1 : 0;
}

// The NC values kept with the undo copy, owned by the test.
struct TestNc {
    std::array<double, 3> toolPosition{};
    std::array<double, 3> origin{};
    UndoNcLink link() { return {toolPosition, origin}; }
};

// A defined block; the test fails when it cannot be made.
struct TestWork {
    WorkGrid grid;
    WorkState state;
    RecordingDisplay display;
    DefineSettings define;
    TestNc nc;
    explicit TestWork(int level = 1) { set_data_level(grid, level); display.grid = &grid; }
    int define_block(std::array<double, 3> lo, std::array<double, 3> hi, double pitch)
    {
        return work_define_block(grid, state, display, define, lo, hi, pitch, nc.link());
    }
};

// The current layers as values (empty when there are none).
inline std::vector<float> heights_of(const WorkGrid& g)
{
    return g.heights ? std::vector<float>(g.heights, g.heights + g.cellCount) : std::vector<float>{};
}
inline std::vector<uint8_t> paint_of(const WorkGrid& g)
{
    return g.paint ? std::vector<uint8_t>(g.paint, g.paint + g.cellCount) : std::vector<uint8_t>{};
}
