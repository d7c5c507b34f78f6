// Difference painting and paint growth: the points where the work stands above the basic model
// by more than a margin (plus side, material left) or below it (minus side, overcut), measured
// vertically or against the model offset along its normal, painted in the paint mark or a pen
// colour; the growth of marks by a 3D radius; and the gap between the work and the model at a
// picked point, against the basic model held or, without one, against its .DMF file.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "core/settings.h"
#include "work/dmf.h"
#include "work/work_grid.h"
#include "work/work_offset.h"

// The pen that stands for the plain paint mark in growth and painting.
constexpr int32_t kPenPaintMark = 99;

// Whether a pen may paint: 1 to 7, or kPenPaintMark.
inline bool work_pen_valid(int32_t pen) { return (pen >= 1 && pen <= 7) || pen == kPenPaintMark; }

// The pattern of pen 1 to 7 (its code in bits 1-3), or of the paint mark. Other pens are not
// taken: the caller checks work_pen_valid first.
void work_set_paint_pattern(PaintPattern& pattern, int32_t pen);

// Paints one point: by pen, bits 1-3 take the pen and bit 6 is cleared, bits 0, 4, 5 and 7 kept;
// otherwise bit 0 is set. The work becomes shaped with mixed paint.
void work_paint_cell(WorkGrid& grid, const PaintPattern& pattern, bool byPen, uint8_t& byte);
// Removes the current colour from one point: by pen only when its bits 1-3 and 6 are the pen's;
// otherwise bit 0 is cleared.
void work_unpaint_cell(const PaintPattern& pattern, bool byPen, uint8_t& byte);

// Results of the difference painting beside kOffsetCancelled and kOffsetNoMemory.
constexpr int kDifferenceDone = 0;

// The difference rule of the DIFFERENCE settings over every point; flags[i] (cellCount
// entries) = 1 where point i was painted, else 0. The normal direction compares with a copy of
// the model offset by the margin along its normal (the ball, on the offset's workers). Points
// where the model has no data are never painted and keep their paint. Returns
// kDifferenceDone, or kOffsetCancelled / kOffsetNoMemory with the paint unchanged. Needs the
// basic model of the grid's size and a valid pen when painting by pen.
int work_paint_difference(OffsetRun& run, const DefineSettings& define, int32_t* flags);

// Grows paint around the flagged points: every point within `radius` in 3D of one takes the
// pen (or, for kPenPaintMark, bit 0). Points painted here do not become sources.
void work_grow_marks_list(WorkGrid& grid, WorkState& state, int32_t pen, double radius, const int32_t* flags);
// The same around the points that carry the pen (or bit 0) when the growth begins. Returns 1,
// or kOffsetNoMemory (nothing painted) when the copy of the paint layer cannot be had.
int work_grow_marks(WorkGrid& grid, WorkState& state, int32_t pen, double radius);

// The gap between the work and a model at a picked point.
struct GapResult {
    float signedGap = 0;                  // work height minus model height there
    float gap = 0;                        // shortest distance to the model, with the sign of signedGap
    std::array<double, 3> modelPoint{};   // the model under the point, relative to the work origin
    std::array<double, 3> nearPoint{};    // the model point the shortest gap reaches
};

// Results of the gap measures.
constexpr int kGapDone = 0;
constexpr int kGapOutside = 1;   // outside the grid, or the file does not read
constexpr int kGapNoModel = 2;   // the basic model has no height there

// The gap to the basic model held beside the work at point (ix, iy). Model points without data
// are never reached.
int work_gap_at_cell(const WorkGrid& grid, int32_t ix, int32_t iy, GapResult& out);

// The rows of a model file as the reference-file gap reads them: row iy converted to heights
// (nx floats), valid until the next call; null when it cannot be read.
struct DmfRowSource {
    virtual ~DmfRowSource() = default;
    virtual const float* row(int32_t iy) = 0;
};

// The gap at (ix, iy) against a model of the grid's layout given row by row: the point's own
// row first, then the rows of the search window in order. Returns kGapDone or kGapOutside.
int work_gap_from_rows(const WorkGrid& grid, DmfRowSource& rows, int32_t ix, int32_t iy, GapResult& out);

// With the basic model held, work_gap_at_cell. Otherwise the gap to the work file at `path`:
// kGapOutside for a point outside the grid or a file that does not read, 2 to 4 for a file of
// another origin, size or pitch (dmf_same_grid_check), else kGapDone.
int work_gap_to_dmf(const WorkGrid& grid, DmfState& state, std::string_view path, int32_t ix, int32_t iy,
                    GapResult& out);
