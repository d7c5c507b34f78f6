// Grid offset: the work surface grown or shrunk by a signed amount r along the surface normal
// (a ball of radius |r| rolled over it), sideways (a flat disc) or in Z, for the whole work or
// its painted points only. The normal and horizontal offsets of a whole grid split its rows
// into bands computed on worker threads while the calling thread polls them; every band reads
// only the source and writes only its own rows of the destination, so the result is the same,
// bit for bit, for every worker count. The escape key stops every band at its next row; the
// work is then put back as it was. Difference painting offsets a copy of the basic model the
// same way.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "work/work_grid.h"
#include "work/work_load.h"

enum OffsetDirection : int32_t { kOffsetDirNormal = 1, kOffsetDirZ = 2, kOffsetDirHorizontal = 3 };

// Results of the offsets.
constexpr int kOffsetDone = 1;
constexpr int kOffsetCancelled = -2;  // stopped by the operator; the work as it was before
constexpr int kOffsetNoMemory = -9;   // the kernel tables or the source copy could not be had; unchanged

// How often the calling thread looks at the workers, milliseconds.
constexpr int32_t kOffsetPollMs = 100;

// What a long offset reports to: the progress and the pump of a long load, and the operator's
// stop (the escape key outside batch mode). Called on the calling thread only.
struct WorkOffsetHost : WorkLoadHost {
    virtual bool stop_requested() = 0;
};

// What an offset works with besides its buffers.
struct OffsetRun {
    WorkGrid& grid;
    WorkState& state;        // the row slices and the offset options
    WorkOffsetHost& host;
    int32_t threadCount = 0; // MULTI THREAD: 0 one band on the calling thread, N > 0 N bands
};

// The tables of one grid offset, read-only once built, with what the bands share.
struct OffsetKernel {
    float* dst = nullptr;        // written, row by row, each row by one band
    const float* src = nullptr;  // read only; never the same buffer as dst
    float r = 0;                 // signed offset
    int32_t R = 0;               // radius in points: trunc(|r| / pitch)
    int32_t normal = 1;          // 1 along the normal (ball), 0 horizontal (disc)
    int32_t nx = 0, ny = 0;
    std::vector<int32_t> reach;  // reach[t]: columns each side at row distance t; -1 none
    std::vector<float> profile;  // height added at row distance t, column distance d: t * (R + 1) + d
    std::atomic<int32_t> stop{0};          // set by the calling thread; every band reads it per row
    std::atomic<uint64_t> donePoints{0};   // points computed by every band, for the progress
};

// Sizes the row slices for `count` offset bands (at start-up).
void work_alloc_row_slices(WorkState& state, int32_t count);

// The bands of `ny` rows for `threadCount` (MULTI THREAD): with 0 or 1 one band of every row on
// the calling thread; with N, band b covers trunc(ny * b / N) to trunc(ny * (b + 1) / N), the
// last one on the calling thread and the others on threads of their own.
void work_offset_bands(int32_t ny, int32_t threadCount, std::vector<RowSlice>& out);

// The reach and profile tables for r on the grid's pitch. Returns kOffsetDone, or
// kOffsetNoMemory when the (R + 1)^2 table does not fit the memory.
int work_offset_build_kernel(OffsetKernel& k, const WorkGrid& grid, float r, int32_t direction);

// Computes the rows of one band: the point rule for every point with data (a point without
// data is not written); neighbours without data take no part. Stops at the next row once
// k.stop is set.
void work_offset_band(OffsetKernel& k, const RowSlice& slice);

// Offsets src into dst along `direction` (normal or horizontal) in the bands of
// run.threadCount: the workers run on their own threads, the calling thread runs the last band
// and then polls every kOffsetPollMs (progress, pump, stop). Returns kOffsetDone,
// kOffsetCancelled (dst partly written) or kOffsetNoMemory (dst untouched).
int work_offset_grid(OffsetRun& run, float* dst, const float* src, float r, int32_t direction);

// Normal or horizontal offset (run.state.offset_direction) of the whole work from its undo
// copy (a checked temporary copy of the heights without the undo pair); then topZ from the
// points, paintState 0, for r < 0 bottomZ and baseZ lowered to the lowest point below them,
// and every paint byte and line number 0. Cancelled or out of memory, the work is unchanged.
int work_offset_whole(OffsetRun& run, float r);

// Painted points push their offset (run.state.offset_direction, r) onto the painted points
// within r; the changed points lose their paint and line number. Cancelled or out of memory,
// the work is unchanged.
int work_offset_marked(OffsetRun& run, float r);
// The same, except that every point within r of a painted point can change.
int work_offset_marked_soft(OffsetRun& run, float r);

// Every point = its undo copy + r (in place without the undo pair), in single precision, paint
// and line number 0; topZ follows, and for r < 0 bottomZ and baseZ follow the lowest point.
// Points without data stay as they are.
void work_offset_z(WorkGrid& grid, float r);
// The same for the points whose paint has bit 0 set; the others keep height, paint and line.
void work_offset_z_marked(WorkGrid& grid, float r);
