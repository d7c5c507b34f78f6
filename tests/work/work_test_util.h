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

// A test display that projects points of its own: its rows are projected point by point, as by
// a display that knows no faster way.
template <class Base>
struct PointByPoint : Base {
    void draw_project_row16(int32_t ix0, int32_t dir, int32_t count, double pitch, double y, const float* z,
                            int16_t* sx, int16_t* sy) override
    {
        DisplayHost::draw_project_row16(ix0, dir, count, pitch, y, z, sx, sy);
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

// Bytes built field by field in little-endian order, as a file of another program would be.
struct LeBytes {
    std::vector<uint8_t> bytes;
    LeBytes& u8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    LeBytes& u32(uint32_t v)
    {
        for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(v >> (8 * k)));
        return *this;
    }
    LeBytes& i32(int32_t v) { return u32(uint32_t(v)); }
    LeBytes& f32(float v)
    {
        uint32_t u;
        static_assert(sizeof u == sizeof v);
        __builtin_memcpy(&u, &v, 4);
        return u32(u);
    }
    LeBytes& f64(double v)
    {
        uint64_t u;
        __builtin_memcpy(&u, &v, 8);
        for (int k = 0; k < 8; ++k) bytes.push_back(uint8_t(u >> (8 * k)));
        return *this;
    }
    LeBytes& text(const char* s, size_t n)
    {
        // Byte by byte: g++ 12 at -O2 takes the range insert into a fresh vector for an overflow.
        for (size_t i = 0; i < n; ++i) bytes.push_back(uint8_t(s[i]));
        return *this;
    }
};

// Everything of a held work that a refused load must leave as it was.
struct WorkSnapshot {
    int32_t nx, ny, shape, allocated, paintState;
    uint32_t cellCount;
    double pitch, originX, originY, bottomZ, baseZ, topZ, maxX, maxY;
    const float* heights;
    std::vector<float> heightValues;
    std::vector<uint8_t> paintValues;
    std::vector<int32_t> lineValues;
    explicit WorkSnapshot(const WorkGrid& g)
        : nx(g.nx), ny(g.ny), shape(g.shape), allocated(g.allocated), paintState(g.paintState),
          cellCount(g.cellCount), pitch(g.pitch), originX(g.originX), originY(g.originY), bottomZ(g.bottomZ),
          baseZ(g.baseZ), topZ(g.topZ), maxX(g.maxX), maxY(g.maxY), heights(g.heights), heightValues(heights_of(g)),
          paintValues(paint_of(g)),
          lineValues(g.lines.empty() ? std::vector<int32_t>{}
                                     : std::vector<int32_t>(g.lines.data(), g.lines.data() + g.cellCount))
    {
    }
    bool operator==(const WorkSnapshot&) const = default;
};

// Fields of a byte image, read with shifts.
inline uint64_t le_u64_at(const std::vector<uint8_t>& b, size_t at)
{
    uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = (v << 8) | b.at(at + size_t(k));
    return v;
}
inline int32_t le_i32_at(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | b.at(at + size_t(k));
    return int32_t(v);
}
inline double le_f64_at(const std::vector<uint8_t>& b, size_t at)
{
    uint64_t u = le_u64_at(b, at);
    double d;
    __builtin_memcpy(&d, &u, 8);
    return d;
}
