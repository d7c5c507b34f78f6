// Grid reshaping; see work_reshape.h.
#include "work/work_reshape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Both B buffers must exist before the other pair may be read or written, so callers test this
// ahead of other_heights and other_paint.
bool has_undo_pair(const WorkGrid& g) { return !g.heightsB.empty() && !g.paintB.empty(); }

// The current buffer is known only by where grid.heights points; the paint is taken to be on the
// same side, so the two pointers have to switch together.
bool current_is_a(const WorkGrid& g) { return g.heights == g.heightsA.data(); }

float* other_heights(WorkGrid& g) { return current_is_a(g) ? g.heightsB.data() : g.heightsA.data(); }
uint8_t* other_paint(WorkGrid& g) { return current_is_a(g) ? g.paintB.data() : g.paintA.data(); }

// Returns start itself when there are no points or none lies above it, so start has to be below
// any real height.
float highest(const WorkGrid& g, float start)
{
    float top = start;
    for (uint32_t i = 0; i < g.cellCount; ++i) top = std::max(top, g.heights[i]);
    return top;
}

// A uniform block stays one only while every point is still at its top.
void keep_shape_honest(WorkGrid& g)
{
    // Only ever turns 1 into 2, at the first differing point. Callers set topZ first, because that
    // is the height the points are compared with.
    if (g.shape != 1) return;
    const float top = float(g.topZ);
    for (uint32_t i = 0; i < g.cellCount; ++i)
        if (g.heights[i] != top) {
            g.shape = 2;
            return;
        }
}

}  // namespace

void work_z_cut(WorkGrid& grid, const ZCutParams& zc)
{
    if (!grid.heights) return;
    // The old bottom is taken here because bottomZ is overwritten at the end, and both the drop
    // and the follow test need the value from before the cut.
    const float b = float(grid.bottomZ), level = zc.level, minimum = zc.minimum;
    const bool lines = !grid.lines.empty();
    bool kept = false, changed = false;
    for (uint32_t i = 0; i < grid.cellCount; ++i) {
        float& h = grid.heights[i];
        // The first rule that matches wins, so a dropped point is not then raised to the minimum.
        // With bottom 0, L 10, M 2 and no drop or follow, 12 becomes 10, 1 becomes 2 and 5 is
        // kept; with drop, 10 and 12 both become 0.
        if (zc.drop ? h >= level : h > level) {
            h = zc.drop ? b : level;
        } else if ((zc.follow && h == b) || h < minimum) {
            h = minimum;
        } else {
            kept = true;
            continue;
        }
        grid.paint[i] = 0;
        if (lines) grid.lines[i] = 0;
        changed = true;
    }
    // With no point kept, no paint is left and the state is 0. If only some points changed, state
    // 1 becomes 2 and other states stay.
    if (!kept) grid.paintState = 0;
    else if (changed && grid.paintState == 1) grid.paintState = 2;
    grid.bottomZ = grid.baseZ = double(minimum);
    // topZ takes the level even when no point reaches it: a uniform block at 8 cut with L 10 gets
    // topZ 10, and the check that follows then turns its shape into 2.
    grid.topZ = double(level);
    keep_shape_honest(grid);
}

int work_crop_to_rect(WorkGrid& grid, DisplayHost& display, const ZCutParams& zc, double x0, double y0, double x1,
                      double y1)
{
    if (!grid.heights || grid.pitch <= 0) return 0;
    // A NaN would pass through the max, min and clamp below and reach the integer conversion,
    // which is undefined for it.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return 0;
    x0 = std::max(x0, grid.originX);
    y0 = std::max(y0, grid.originY);
    x1 = std::min(x1, grid.maxX);
    y1 = std::min(y1, grid.maxY);
    const double k = 1.0 / grid.pitch;
    auto index = [k](double v, double origin, int32_t last) {
        // Truncation with a tenth of a pitch of tolerance: at pitch 0.5 from origin 0, 1.47 gives
        // 2.94 + 0.1 and so index 3, while 1.4 gives 2.9 and index 2. Clamping comes before the
        // conversion so that the value fits an int32_t.
        return int32_t(std::clamp(std::trunc((v - origin) * k + 0.1), 0.0, double(last)));
    };
    const int32_t ix0 = index(x0, grid.originX, grid.lastCol), ix1 = index(x1, grid.originX, grid.lastCol);
    const int32_t iy0 = index(y0, grid.originY, grid.lastRow), iy1 = index(y1, grid.originY, grid.lastRow);
    // A reversed rectangle gives a negative difference and is refused here too. Nothing has been
    // written yet, so returning 0 leaves the work as it was.
    if (ix1 - ix0 < 1 || iy1 - iy0 < 1) return 0;

    const size_t oldNx = size_t(grid.nx), newNx = size_t(ix1 - ix0 + 1), newNy = size_t(iy1 - iy0 + 1);
    // With the undo pair the rows come from the undo copy; without it they move towards the
    // start of the current buffers, which a row-by-row move allows.
    const bool pair = has_undo_pair(grid);
    const float* srcH = pair ? other_heights(grid) : grid.heights;
    const uint8_t* srcP = pair ? other_paint(grid) : grid.paint;
    for (size_t r = 0; r < newNy; ++r) {
        // With 10 old columns, ix0 2, iy0 1 and 5 kept columns, row 0 goes from 12 to 0 and row 1
        // from 22 to 5. As to never passes from, rising rows do not overwrite a source row still
        // to be read.
        const size_t from = (size_t(iy0) + r) * oldNx + size_t(ix0), to = r * newNx;
        std::memmove(grid.heights + to, srcH + from, newNx * sizeof(float));
        std::memmove(grid.paint + to, srcP + from, newNx);
        // The line numbers have no second buffer here, so they are moved within their own layer
        // even when heights and paint come from the undo copy.
        if (!grid.lines.empty()) std::memmove(grid.lines.data() + to, grid.lines.data() + from, newNx * sizeof(int32_t));
    }

    // Kept in locals because the view shift below needs the old origin as well as the new one.
    const double originX = grid.originX + ix0 * grid.pitch, originY = grid.originY + iy0 * grid.pitch;
    if (ix0 > 0 || iy0 > 0) display.view_move_centre(-(originX - grid.originX), -(originY - grid.originY));
    grid.blockMin[0] = grid.originX = originX;
    grid.blockMin[1] = grid.originY = originY;
    grid.nx = int32_t(newNx);
    grid.ny = int32_t(newNy);
    grid.lastCol = grid.nx - 1;
    grid.lastRow = grid.ny - 1;
    grid.cellCount = uint32_t(newNx * newNy);
    grid.blockMax[0] = grid.maxX = grid.originX + grid.lastCol * grid.pitch;
    grid.blockMax[1] = grid.maxY = grid.originY + grid.lastRow * grid.pitch;
    // cellCount has to be the new count by now, or the scan would take in leftovers of the old
    // grid behind the kept points.
    grid.topZ = double(highest(grid, -9999999.0f));
    work_free_basic_model(grid);

    const double level = double(zc.level);
    // Skipping the cut keeps topZ at the highest kept point instead of raising it to the level.
    // With drop, a top exactly at the level still needs the cut, since such points fall to the
    // bottom.
    if (grid.topZ <= level && (!zc.drop || level != grid.topZ) && double(zc.minimum) == grid.baseZ) {
        keep_shape_honest(grid);
        return 1;
    }
    work_z_cut(grid, zc);
    return 1;
}

int work_rotate_mirror(WorkGrid& grid, int32_t mode)
{
    if (mode < kRotatePlus90 || mode > kMirrorY || !grid.heights) return 0;
    const size_t n = grid.cellCount;
    std::vector<float> copyH;
    std::vector<uint8_t> copyP;
    const float* srcH = nullptr;
    const uint8_t* srcP = nullptr;
    // Source and destination must be different buffers, because a point's new place may hold one
    // not yet moved. The other pair serves as source only if it already holds the work as it is
    // now.
    if (has_undo_pair(grid)) {
        srcH = other_heights(grid);
        srcP = other_paint(grid);
    } else {
        try {
            copyH.assign(grid.heights, grid.heights + n);
            copyP.assign(grid.paint, grid.paint + n);
        } catch (const std::bad_alloc&) {
            return -9;
        }
        srcH = copyH.data();
        srcP = copyP.data();
    }
    const size_t nx = size_t(grid.nx), ny = size_t(grid.ny);
    for (size_t iy = 0; iy < ny; ++iy)
        for (size_t ix = 0; ix < nx; ++ix) {
            size_t d = 0;
            switch (mode) {
            // A quarter turn lays the points out ny to a row. With nx 3 and ny 2, the point ix 2,
            // iy 0 goes from index 2 to 2 * 2 + 1 = 5, the second column of row 2.
            case kRotatePlus90: d = ix * ny + (ny - 1 - iy); break;
            case kRotate180: d = n - 1 - (iy * nx + ix); break;
            case kRotateMinus90: d = (nx - 1 - ix) * ny + iy; break;
            case kMirrorX: d = iy * nx + (nx - 1 - ix); break;
            default: d = (ny - 1 - iy) * nx + ix; break;
            }
            grid.heights[d] = srcH[iy * nx + ix];
            grid.paint[d] = srcP[iy * nx + ix];
        }
    // The work turns or mirrors about the coordinate origin, so each new minimum is an old minimum
    // or a negated old maximum. All are read before the origin and extents below are replaced.
    switch (mode) {
    case kRotatePlus90: grid.blockMin[0] = -grid.maxY, grid.blockMin[1] = grid.originX; break;
    case kRotate180: grid.blockMin[0] = -grid.maxX, grid.blockMin[1] = -grid.maxY; break;
    case kRotateMinus90: grid.blockMin[0] = grid.originY, grid.blockMin[1] = -grid.maxX; break;
    case kMirrorX: grid.blockMin[0] = -grid.maxX, grid.blockMin[1] = grid.originY; break;
    default: grid.blockMin[0] = grid.originX, grid.blockMin[1] = -grid.maxY; break;
    }
    grid.originX = grid.blockMin[0];
    grid.originY = grid.blockMin[1];
    // lastCol and lastRow are not exchanged here, so after a quarter turn these extents still
    // count the columns and rows of the grid before it.
    grid.maxX = grid.blockMax[0] = grid.originX + grid.lastCol * grid.pitch;
    grid.maxY = grid.blockMax[1] = grid.originY + grid.lastRow * grid.pitch;
    work_clear_line_layer(grid);
    return 1;
}

int work_move(WorkGrid& grid, int32_t mode, const std::array<double, 3>& values)
{
    if ((mode != kMoveByAmounts && mode != kMoveToMinimum) || !grid.heights) return 0;
    // With the undo pair this is the buffer not in use; without it, heightsA, where each point is
    // read before its own place is written.
    const float* src = (has_undo_pair(grid) && current_is_a(grid)) ? grid.heightsB.data() : grid.heightsA.data();
    double shift = 0;
    if (mode == kMoveByAmounts) {
        const double dz = values[2];
        grid.blockMin = {grid.originX + values[0], grid.originY + values[1], grid.bottomZ + dz};
        grid.bottomZ += dz;
        grid.blockMax[2] = grid.topZ + dz;
        grid.topZ += dz;
        grid.originX = grid.blockMin[0];
        grid.originY = grid.blockMin[1];
        shift = dz;
        grid.baseZ += dz;
    } else {
        const double z = values[2];
        grid.blockMin = values;
        grid.originX = values[0];
        grid.originY = values[1];
        grid.bottomZ = z;
        // The new top and the shift both need the old base, so baseZ is set last. With base -10,
        // top 20 and z 5, the top becomes 35 and the shift 15.
        grid.topZ = grid.blockMax[2] = grid.topZ + z - grid.baseZ;
        shift = z - grid.baseZ;
        grid.baseZ = z;
    }
    for (uint32_t i = 0; i < grid.cellCount; ++i) grid.heights[i] = float(shift + double(src[i]));
    grid.maxX = grid.blockMax[0] = grid.originX + grid.lastCol * grid.pitch;
    grid.maxY = grid.blockMax[1] = grid.originY + grid.lastRow * grid.pitch;
    return 1;
}

uint8_t work_turn_keep_mask(int32_t keepMark, int32_t keepPen, int32_t keepSide)
{
    // Keeping mark and cut side gives 0xF1, which turns a paint byte of 0x1F into 0x11.
    return uint8_t((keepMark ? 0x01 : 0) | (keepPen ? 0x0E : 0) | (keepSide ? 0xF0 : 0));
}

void work_turn_over(WorkGrid& grid, int32_t axis, uint8_t keepMask)
{
    if ((axis != 1 && axis != 2) || !grid.heights) return;
    // Every height h becomes c - h. With bottom 0 and highest point 30, c is 40: the old top lands
    // at 10 and a point at the bottom rises to 40.
    const float c = float(10.0 + grid.bottomZ + double(highest(grid, -999999.0f)));
    const size_t nx = size_t(grid.nx), ny = size_t(grid.ny);
    float* h = grid.heights;
    uint8_t* p = grid.paint;
    // Pairs of points that trade places, each turned upside down; the middle one of an odd
    // count meets itself.
    auto trade = [&](size_t a, size_t b) {
        // All four values are read before the first write, since each point receives what the
        // other one held.
        const float ha = h[a], hb = h[b];
        const uint8_t pa = p[a], pb = p[b];
        h[a] = c - hb;
        h[b] = c - ha;
        p[a] = uint8_t(pb & keepMask);
        p[b] = uint8_t(pa & keepMask);
    };
    if (axis == 1) {
        // Going only to (nx - 1) / 2 visits each pair once; a full row would swap everything back.
        // Five columns trade 0 with 4 and 1 with 3, and column 2 is its own partner.
        for (size_t iy = 0; iy < ny; ++iy)
            for (size_t ix = 0; ix <= (nx - 1) / 2; ++ix) {
                const size_t a = iy * nx + ix, b = iy * nx + (nx - 1 - ix);
                if (a == b) {
                    h[a] = c - h[a];
                    p[a] = uint8_t(p[a] & keepMask);
                } else {
                    trade(a, b);
                }
            }
    } else {
        for (size_t iy = 0; iy <= (ny - 1) / 2; ++iy)
            for (size_t ix = 0; ix < nx; ++ix) {
                const size_t a = iy * nx + ix, b = (ny - 1 - iy) * nx + ix;
                if (a == b) {
                    h[a] = c - h[a];
                    p[a] = uint8_t(p[a] & keepMask);
                } else {
                    trade(a, b);
                }
            }
    }
    work_clear_line_layer(grid);
    // The top is the turned work's own, not the one it had before.
    grid.topZ = double(highest(grid, -999999.0f));
    // The crop, rotation and Move read the other pair as their source, so without this copy they
    // would start from the work before the turn.
    if (has_undo_pair(grid)) {
        std::memcpy(other_heights(grid), h, grid.cellCount * sizeof(float));
        std::memcpy(other_paint(grid), p, grid.cellCount);
    }
}

int work_thin_grid(WorkGrid& grid, const ThinParams& thin)
{
    const int32_t k = thin.count;
    if (k < 2 || !grid.heights) return 0;
    // With lastCol 10 and k 3 this keeps columns 0, 3, 6 and 9. As 9 falls short of 10, addX makes
    // it five columns, the fifth read from column 10.
    int32_t newNx = grid.lastCol / k + 1, newNy = grid.lastRow / k + 1;
    if (thin.addX && int64_t(newNx - 1) * k < grid.lastCol) newNx = grid.lastCol / k + 2;
    if (thin.addY && int64_t(newNy - 1) * k < grid.lastRow) newNy = grid.lastRow / k + 2;
    // A count past the grid keeps its first and, copied, its last point: a grid of one row or
    // column has no cell to cut, draw or write.
    newNx = std::max(newNx, 2);
    newNy = std::max(newNy, 2);
    grid.pitch = k * grid.pitch;
    const size_t nx = size_t(grid.nx);
    const bool lines = !grid.lines.empty();
    // Every destination index is at most its source index, and both grow: in place.
    for (int32_t iy = 0; iy < newNy; ++iy)
        for (int32_t ix = 0; ix < newNx; ++ix) {
            // An added or forced point can lie past the grid, so its source index is limited to
            // the last row or column; the 64-bit product keeps a large k from overflowing.
            const size_t from = size_t(std::min<int64_t>(int64_t(iy) * k, grid.lastRow)) * nx +
                                size_t(std::min<int64_t>(int64_t(ix) * k, grid.lastCol));
            const size_t to = size_t(iy) * size_t(newNx) + size_t(ix);
            grid.heights[to] = grid.heights[from];
            grid.paint[to] = grid.paint[from];
            if (lines) grid.lines[to] = grid.lines[from];
        }
    // lastCol, lastRow, cellCount and topZ still describe the old grid on return; the loop above
    // relies on the old lastCol and lastRow.
    grid.nx = newNx;
    grid.ny = newNy;
    grid.maxX = (grid.nx - 1) * grid.pitch + grid.originX;
    grid.maxY = (grid.ny - 1) * grid.pitch + grid.originY;
    grid.blockMax[0] = grid.maxX;
    grid.blockMax[1] = grid.maxY;
    work_free_basic_model(grid);
    return 1;
}
