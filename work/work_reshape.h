// Grid reshaping: operations that change the geometry of the whole work rather than cutting it.
// The Z cut levels the work down to a height and up to a minimum; the crop keeps an XY
// rectangle and then applies the Z cut; rotation and mirroring; the Move; the turn-over of a
// pressing load; thinning. Each acts on the held grid's layers in place. The commands save
// undo before (the rotation, crop and Move read the other buffer pair as the work before the
// operation) and complete what changed size (app/dialogs/work_edit.h).
#pragma once
#include <array>
#include <cstdint>

#include "core/display.h"
#include "work/work_grid.h"

struct ZCutParams {
    float level = 0;      // L: points above it are cut to it
    float minimum = 0;    // M: points below it are raised to it
    int32_t drop = 0;     // points at or above L drop to the bottom instead
    int32_t follow = 0;   // points lying at the bottom follow to M
};

// The Z cut rule over every point, compared in single precision: above L gives L (with drop:
// at or above L gives the bottom), else below M (or, with follow, at the bottom) gives M.
// Changed points lose their paint and line number. Then bottomZ = baseZ = M and topZ = L.
void work_z_cut(WorkGrid& grid, const ZCutParams& zc);

// Keeps the grid points of the rectangle, clamped to the work; the origin moves to the first
// kept point and the extents to the last, and the view centre follows. Then the Z cut rule
// runs unless the kept points already lie within it. The basic model, laid out for the old
// grid, is freed. Returns 1, or 0 (nothing changed) for a rectangle that keeps fewer than two
// points along X or Y or is not a number.
int work_crop_to_rect(WorkGrid& grid, DisplayHost& display, const ZCutParams& zc, double x0, double y0, double x1,
                      double y1);

// Rotation and mirror modes.
constexpr int32_t kRotatePlus90 = 1;
constexpr int32_t kRotate180 = 2;
constexpr int32_t kRotateMinus90 = 3;
constexpr int32_t kMirrorX = 4;
constexpr int32_t kMirrorY = 5;

// Moves every point's height and paint as the mode turns or mirrors the grid, the minimum
// corner with it; clears the line layer. For the quarter turns the caller exchanges nx and ny
// afterwards. Returns 1; 0 for another mode (nothing moves); -9 when, without the undo pair,
// the copy of the work cannot be had (nothing changed).
int work_rotate_mirror(WorkGrid& grid, int32_t mode);

constexpr int32_t kMoveByAmounts = 1;
constexpr int32_t kMoveToMinimum = 2;

// Shifts the work by (dx, dy, dz) (mode 1) or puts its minimum corner at (x, y, z) (mode 2):
// origin, bottom, top, base and box follow, heights are taken from the undo copy. Paint and
// line numbers stay. Returns 1, or 0 for another mode.
int work_move(WorkGrid& grid, int32_t mode, const std::array<double, 3>& values);

// The paint bits a turn-over keeps: bit 0 (mark), bits 1-3 (pen), bits 4-7 (cut side).
uint8_t work_turn_keep_mask(int32_t keepMark, int32_t keepPen, int32_t keepSide);

// Mirrors the work in X (axis 1) or Y (axis 2) and turns its heights upside down, so that its
// old top lands 10 above the bottom; paint is masked, line numbers cleared, topZ recomputed.
// Works in place; with the undo pair the other pair holds the turned work too.
void work_turn_over(WorkGrid& grid, int32_t axis, uint8_t keepMask);

struct ThinParams {
    int32_t count = 2;  // k: every k-th point is kept
    int32_t addX = 0;   // 1: a last column is added at the last point when the count does not reach it
    int32_t addY = 0;
};

// Keeps every k-th point and multiplies the pitch by k; nx, ny and the extents follow. The
// caller refreshes the rest. The basic model, laid out for the old grid, is freed. Returns 1,
// or 0 for a count below 2.
int work_thin_grid(WorkGrid& grid, const ThinParams& thin);
