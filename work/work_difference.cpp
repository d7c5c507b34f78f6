// Difference painting and paint growth; see work_difference.h.
#include "work/work_difference.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "work/work_files.h"

namespace {

// Pen n's code in bits 1-3, and the paint mark's bit 0 for the pen after the last.
constexpr uint8_t kPatternBytes[9] = {0, 2, 4, 6, 8, 10, 12, 14, 1};

// The model layer counts only when it is present and was made for exactly the present cell count;
// otherwise indexing it with this grid's cell numbers would be wrong.
bool basic_fits(const WorkGrid& g)
{
    return !g.basic.empty() && g.basic.count() >= g.cellCount && uint32_t(g.basicCapCells) == g.cellCount;
}

bool inside_grid(const WorkGrid& g, int32_t ix, int32_t iy)
{
    return ix >= 0 && iy >= 0 && ix < g.nx && iy < g.ny;
}

// Points (l, k) of the growth window around (ix, iy) within rho in 3D of the source height.
template <class Paint>
void grow_around(WorkGrid& g, int32_t ix, int32_t iy, int32_t R, double rho2, Paint paint)
{
    const double hs = g.heights[size_t(iy) * size_t(g.nx) + size_t(ix)];
    // The window is cut off at the grid's edges, so the source may lie off its centre and no index
    // leaves the layers.
    const int32_t k0 = std::max(0, iy - R), k1 = std::min(g.lastRow, iy + R);
    const int32_t l0 = std::max(0, ix - R), l1 = std::min(g.lastCol, ix + R);
    for (int32_t k = k0; k <= k1; ++k)
        for (int32_t l = l0; l <= l1; ++l) {
            // The squared distance in the plane alone can rule a point out before its height is
            // read. The height difference is added below, so paint does not climb a step taller
            // than the radius.
            const double e = (double(l - ix) * (l - ix) + double(k - iy) * (k - iy)) * g.cellArea;
            if (e > rho2) continue;
            const size_t at = size_t(k) * size_t(g.nx) + size_t(l);
            const double dz = double(g.heights[at]) - hs;
            if (e + dz * dz <= rho2) paint(g.paint[at]);
        }
}

// The window of the growth and the painting of one point by the pen.
struct Growth {
    int32_t R = 1;
    double rho2 = 0;
    int32_t pen = kPenPaintMark;
    uint8_t patternByte = 0;
    void operator()(uint8_t& byte) const
    {
        // The mark only sets bit 0, while a pen replaces bits 1-3 and keeps the rest: pen 2 turns
        // 0x83 into 0x85.
        if (pen == kPenPaintMark) byte |= PaintBits::mark;
        else byte = uint8_t((byte & 0xF1) | patternByte);
    }
};

bool growth_of(const WorkGrid& g, WorkState& state, int32_t pen, double radius, Growth& out)
{
    // Written as a negated comparison so that a NaN radius is refused along with negative ones.
    if (!(radius >= 0) || !work_pen_valid(pen) || g.pitch <= 0) return false;
    const double steps = std::trunc(radius / g.pitch);
    // Clamped as a double before the cast, since a huge radius would overflow int32_t. Radius 0.25
    // at pitch 0.1 gives 2 steps. A radius below one pitch still gets a window of 1, but the
    // distance test then leaves only the source point.
    out.R = int32_t(std::clamp(steps, 1.0, double(std::max(g.nx, g.ny))));
    out.rho2 = radius * radius;
    out.pen = pen;
    // This changes the shared paint pattern, which work_grow_marks reads back afterwards; the
    // paint mark leaves that pattern as it was.
    if (pen != kPenPaintMark) work_set_paint_pattern(state.paint_pattern, pen);
    out.patternByte = state.paint_pattern.patternByte;
    return true;
}

// The search of step 5 of the gap: every model point of the window nearer than the gap so far
// takes it. `model(k)` gives row k of the model (null: not readable).
template <class Rows>
int search_gap(const WorkGrid& g, int32_t ix, int32_t iy, float h, double b, Rows model, GapResult& out)
{
    const double d = double(h) - b;
    const double p = g.pitch;
    out.signedGap = float(d);
    out.modelPoint = out.nearPoint = {ix * p, iy * p, b};
    // Within one pitch the vertical difference is taken as the gap without a search, and below
    // 1e-6 it becomes exactly zero.
    if (std::fabs(d) <= p) {
        if (std::fabs(d) >= 1e-6) out.gap = float(d);
        else out.signedGap = out.gap = 0;
        return kGapDone;
    }
    double gap = std::fabs(d);
    // The point straight above or below is already at distance gap, so columns farther away than
    // that cannot improve it. A gap of 0.35 at pitch 0.1 searches 4 cells each way, limited to the
    // grid's longer side.
    const int32_t R = int32_t(std::min(std::ceil(gap / p), double(std::max(g.nx, g.ny))));
    const int32_t k0 = std::max(0, iy - R), k1 = std::min(g.lastRow, iy + R);
    const int32_t l0 = std::max(0, ix - R), l1 = std::min(g.lastCol, ix + R);
    for (int32_t k = k0; k <= k1; ++k) {
        const float* row = model(k);
        // A missing row abandons the search with signedGap and the points already filled in, so
        // callers must go by the return code.
        if (!row) return kGapOutside;
        for (int32_t l = l0; l <= l1; ++l) {
            const float m = row[l];
            if (work_no_data(m)) continue;
            const double s = (double(k - iy) * (k - iy) + double(l - ix) * (l - ix)) * g.cellArea;
            double dist;
            std::array<double, 3> candidate{l * p, k * p, double(m)};
            // With h = 5, b = 2 and pitch 1, a direct neighbour at m = 4 is on the same side as b
            // and lies sqrt(1 + 1) = 1.41 away. One at m = 6 is on the other side, so only the
            // horizontal distance 1 counts and the near point gets height 5.
            if ((d >= 0 && m <= h) || (d < 0 && m > h)) {
                dist = std::sqrt((double(h) - m) * (double(h) - m) + s);
            } else {
                // The model crosses the height of the point there.
                dist = std::sqrt(s);
                candidate[2] = h;
            }
            if (dist < gap) {
                gap = dist;
                out.nearPoint = candidate;
            }
        }
    }
    // The distance is positive throughout the search; the sign goes back on here, negative when
    // the work is below the model.
    out.gap = float(d < 0 ? -gap : gap);
    return kGapDone;
}

// The rows of a work file read whole, converted as the readers convert its heights.
struct ImageRows : DmfRowSource {
    // Held by reference, so the image must outlive this object.
    const DmfImage& image;
    std::vector<float> buffer;
    explicit ImageRows(const DmfImage& i) : image(i), buffer(size_t(i.header.nx)) {}
    // Every call refills the one buffer, so a returned pointer holds its row only until the next
    // call. A row outside the file gives null, which ends the gap search.
    const float* row(int32_t iy) override
    {
        if (iy < 0 || iy >= image.header.ny) return nullptr;
        const uint64_t first = uint64_t(iy) * uint64_t(image.header.nx);
        for (size_t ix = 0; ix < buffer.size(); ++ix) buffer[ix] = dmf_stored_height(image, first + ix);
        return buffer.data();
    }
};

}  // namespace

void work_set_paint_pattern(PaintPattern& pattern, int32_t pen)
{
    // A pen outside 0 to 8 takes the byte of the paint mark. For pens 0 to 7 the code is the byte
    // shifted right by one: pen 3 has byte 6 and code 3.
    const int32_t index = pen >= 0 && pen <= 8 ? pen : 8;
    pattern.patternByte = kPatternBytes[index];
    pattern.patternCode = pen < 8 ? pen : pen + 24;
}

void work_paint_cell(WorkGrid& grid, const PaintPattern& pattern, bool byPen, uint8_t& byte)
{
    // Unlike the growth, this clears bit 6 together with bits 1-3: pen 2 turns 0x4F into 0x05,
    // with the mark in bit 0 kept.
    if (byPen) byte = uint8_t((byte & 0xB1) | pattern.patternByte);
    else byte |= PaintBits::mark;
    grid.paintState = 2;
    // Leaving shape at 2 also makes work_gap_at_cell search the neighbourhood instead of taking
    // its shortcut for shape 1.
    grid.shape = 2;
}

void work_unpaint_cell(const PaintPattern& pattern, bool byPen, uint8_t& byte)
{
    if (byPen) {
        // Only the current pen's own colour is removed. Bit 6 takes part in the comparison, so a
        // byte with it set does not match a pen code below 8.
        if (((byte & 0x4E) >> 1) == pattern.patternCode) byte &= 0xB1;
    } else {
        byte &= uint8_t(~PaintBits::mark);
    }
}

int work_paint_difference(OffsetRun& run, const DefineSettings& define, int32_t* flags)
{
    WorkGrid& g = run.grid;
    const uint32_t n = g.cellCount;
    // The flags need cellCount entries. They are cleared before anything can fail, and afterwards
    // serve as the sources for work_grow_marks_list.
    std::fill_n(flags, n, 0);
    // The pen of the paint mark paints as the mark does.
    const bool byPen = define.difference_by_pen != 0 && define.difference_pen != kPenPaintMark;
    if (byPen) work_set_paint_pattern(run.state.paint_pattern, define.difference_pen);
    const PaintPattern& pattern = run.state.paint_pattern;
    const bool plus = define.difference_area >= 0;
    const double margin = define.difference_margin;

    const float* model = g.basic.data();
    std::vector<float> offsetModel;
    double allowance = margin;
    if (define.difference_normal) {
        // The model grown (plus) or shrunk (minus) by the margin along its normal: always the
        // ball, whatever the last offset chose.
        try {
            offsetModel.assign(model, model + n);
        } catch (const std::bad_alloc&) {
            return kOffsetNoMemory;
        }
        const float r = float(plus ? margin : -margin);
        const int rc = work_offset_grid(run, offsetModel.data(), model, r, kOffsetDirNormal);
        if (rc != kOffsetDone) return rc;
        model = offsetModel.data();
        // The margin is already in the offset surface; using it again below would count it twice.
        allowance = 0;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const float b = model[i];
        // Points without a model keep their paint, even when recolouring is on.
        if (work_no_data(b)) continue;
        const double h = g.heights[i];
        // The comparison is strict, so a difference equal to the allowance is not painted. With
        // plus, margin 0.1 and model 5.0, a height of 5.2 is painted and 5.05 is not.
        const bool painted = plus ? double(b) < h - allowance : double(b) > h + allowance;
        if (painted) {
            work_paint_cell(g, pattern, byPen, g.paint[i]);
            flags[i] = 1;
        } else if (define.difference_recolour_same == 1) {
            work_unpaint_cell(pattern, byPen, g.paint[i]);
        }
    }
    return kDifferenceDone;
}

void work_grow_marks_list(WorkGrid& grid, WorkState& state, int32_t pen, double radius, const int32_t* flags)
{
    Growth growth;
    if (!growth_of(grid, state, pen, radius, growth)) return;
    // Sources come from the flags and not from the paint, so freshly grown paint does not spread
    // further.
    for (int32_t iy = 0; iy < grid.ny; ++iy)
        for (int32_t ix = 0; ix < grid.nx; ++ix)
            if (flags[size_t(iy) * size_t(grid.nx) + size_t(ix)] != 0) grow_around(grid, ix, iy, growth.R, growth.rho2, growth);
}

int work_grow_marks(WorkGrid& grid, WorkState& state, int32_t pen, double radius)
{
    Growth growth;
    if (!growth_of(grid, state, pen, radius, growth)) return 1;
    std::vector<uint8_t> before;
    try {
        // Sources are looked up in this copy; reading the live paint would let points painted a
        // moment ago act as sources and spread far past the radius.
        before.assign(grid.paint, grid.paint + grid.cellCount);
    } catch (const std::bad_alloc&) {
        return kOffsetNoMemory;
    }
    // Read only after growth_of has set the pattern for this pen.
    const int32_t code = state.paint_pattern.patternCode;
    for (int32_t iy = 0; iy < grid.ny; ++iy)
        for (int32_t ix = 0; ix < grid.nx; ++ix) {
            const uint8_t byte = before[size_t(iy) * size_t(grid.nx) + size_t(ix)];
            const bool source = pen == kPenPaintMark ? (byte & PaintBits::mark) != 0 : ((byte & 0x0E) >> 1) == code;
            if (source) grow_around(grid, ix, iy, growth.R, growth.rho2, growth);
        }
    return 1;
}

int work_gap_at_cell(const WorkGrid& grid, int32_t ix, int32_t iy, GapResult& out)
{
    out = GapResult{};
    if (!inside_grid(grid, ix, iy) || !basic_fits(grid)) return kGapOutside;
    const size_t at = size_t(iy) * size_t(grid.nx) + size_t(ix);
    const float b = grid.basic[at];
    if (work_no_data(b)) return kGapNoModel;
    const float h = grid.heights[at];
    // For shape 1 the vertical difference is the gap, whatever its size.
    if (grid.shape == 1) {
        const double d = double(h) - double(b);
        out.signedGap = out.gap = float(d);
        out.modelPoint = out.nearPoint = {ix * grid.pitch, iy * grid.pitch, double(b)};
        return kGapDone;
    }
    const float* basic = grid.basic.data();
    return search_gap(grid, ix, iy, h, double(b),
                      [&](int32_t k) { return basic + size_t(k) * size_t(grid.nx); }, out);
}

int work_gap_from_rows(const WorkGrid& grid, DmfRowSource& rows, int32_t ix, int32_t iy, GapResult& out)
{
    out = GapResult{};
    if (!inside_grid(grid, ix, iy)) return kGapOutside;
    const float* own = rows.row(iy);
    if (!own) return kGapOutside;
    // Copied out before the search, whose row calls may overwrite the buffer that own points into.
    const float z = own[ix];
    const float h = grid.heights[size_t(iy) * size_t(grid.nx) + size_t(ix)];
    return search_gap(grid, ix, iy, h, double(z), [&](int32_t k) { return rows.row(k); }, out);
}

int work_gap_to_dmf(const WorkGrid& grid, DmfState& state, std::string_view path, int32_t ix, int32_t iy,
                    GapResult& out)
{
    // A fitting model layer in memory takes precedence, and the file is then not opened.
    if (basic_fits(grid)) return work_gap_at_cell(grid, ix, iy, out);
    out = GapResult{};
    if (!inside_grid(grid, ix, iy)) return kGapOutside;
    std::vector<uint8_t> bytes;
    DmfImage image;
    if (dmf_read_file(path, state, grid, dmf_name_is_compressed(path), bytes, image) != kWorkFileOk)
        return kGapOutside;
    // Any nonzero result of the grid comparison is passed on as this function's own result.
    if (const int same = dmf_same_grid(grid, image); same != 0) return same;
    // Asking for a gap thus also updates the shared file state when the file gives a unit; zero
    // leaves it alone.
    if (image.unit != 0.0f) {
        state.dmf_unit = image.unit;
        state.dmf_file_int = 1;
    }
    // With this storage the first stored height stands for the whole model, so the vertical
    // difference is the gap and no rows are read.
    if (image.header.storage == 1) {
        const float z = dmf_stored_height(image, 0);
        const float h = grid.heights[size_t(iy) * size_t(grid.nx) + size_t(ix)];
        out.signedGap = out.gap = h - z;
        out.modelPoint = out.nearPoint = {ix * grid.pitch, iy * grid.pitch, double(z)};
        return kGapDone;
    }
    ImageRows rows(image);
    return work_gap_from_rows(grid, rows, ix, iy, out);
}
