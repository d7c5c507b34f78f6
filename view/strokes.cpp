// The mouse strokes over the work; see strokes.h.
#include "view/strokes.h"

#include "view/work_draw.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns one cursor step into a change of the grid, a record in the trace list and a redraw. The
// mark and the editing stroke take the same path: the host names the cell under the cursor, the
// cells from the last stroke cell to it are walked, and a square around each is stamped, clipped
// to the grid. Each stamped step collects its own dirty rectangle and has the host redraw it.
// Calls are joined into one stroke only by the trace count, the pen byte of the last record and
// the last stroke cell, so finish_record must close a step before the next one begins.
struct Cell {
    int32_t column = -1, row = -1;
    bool operator==(const Cell&) const = default;
};

// Row by row: with nx 100, column 5 of row 2 is index 205. The factors are widened before the
// product, so a large grid does not overflow 32 bits. The cell must lie in the grid, as a negative
// value would wrap to a huge index.
size_t index_of(const WorkGrid& g, int32_t column, int32_t row) { return size_t(row) * size_t(g.nx) + size_t(column); }

bool trace_usable(const StrokeContext& c)
{
    // Records are stored by index and not appended, so both lists must have their full length
    // beforehand. A count equal to kTracePointCount is valid: it is the full list that
    // finish_record starts again.
    return c.tracePoints.size() >= size_t(kTracePointCount) && c.tracePens.size() >= size_t(kTracePointCount) &&
           c.traceCount >= 0 && c.traceCount <= kTracePointCount;
}

// The stroke that went on to the current record left the work: its last record lifts the pen.
void lift_pen(StrokeContext& c)
{
    // The cleared pen byte makes stroke_goes_on fail, so a stroke that comes back onto the work
    // starts at its new cell and draws no line across the gap.
    if (c.traceCount > 0 && size_t(c.traceCount) <= c.tracePens.size()) c.tracePens[size_t(c.traceCount - 1)] = 0;
}

// The record being written takes the point of a cell with the pen down.
void write_record(StrokeContext& c, int32_t column, int32_t row, float z)
{
    // With a full list the step still changes the grid, but leaves no record.
    if (c.traceCount >= kTracePointCount) return;
    const WorkGrid& g = c.grid;
    // The count is not raised here, so further calls within one step overwrite the same record
    // until finish_record counts it. With column 10, pitch 0.5, originX -20 and origin[0] 5, x is
    // 5 - 20 - 5 = -20.
    c.tracePoints[size_t(c.traceCount)] = TracePoint{float(column * g.pitch + g.originX - c.origin[0]),
                                                     float(row * g.pitch + g.originY - c.origin[1]),
                                                     float(double(z) - c.origin[2])};
    c.tracePens[size_t(c.traceCount)] = 1;
}

// The stroke goes on from the last stroke cell while the last record keeps its pen down.
bool stroke_goes_on(const StrokeContext& c)
{
    // The count is tested first because it guards the index of the pen byte. The bounds reject the
    // -1 that stands for no cell, and a stored cell outside the present grid.
    return c.traceCount > 0 && c.tracePens[size_t(c.traceCount - 1)] == 1 && c.pick.last_stroke_column >= 0 &&
           c.pick.last_stroke_row >= 0 && c.pick.last_stroke_column < c.grid.nx && c.pick.last_stroke_row < c.grid.ny;
}

int32_t step_count(Cell from, Cell to)
{
    // The straight distance in cells, rounded to the nearest whole: from (2,3) to (5,7) it is 5
    // steps. A cursor that stayed in its cell gives 1, so the loops of the callers run at least
    // once.
    const float dc = float(to.column - from.column), dr = float(to.row - from.row);
    return std::max(1, int32_t(0.5f + std::sqrt(dc * dc + dr * dr)));
}

// Step i of n from `from` to `to`, in single precision with the 0.1 added in double.
Cell step_cell(Cell from, Cell to, int32_t i, int32_t n)
{
    // The last step is the target itself, so rounding cannot leave the stroke short of the cursor
    // cell.
    if (i == n) return to;
    auto along = [&](int32_t a, int32_t b) {
        // Cells are not negative, so the cast rounds down; the 0.1 lifts a value just below a
        // whole number over it. From 2 to 5 in 5 steps the values 2.6, 3.2, 3.8 and 4.4 give cells
        // 2, 3, 3 and 4.
        const float t = float(a) + float(b - a) * float(i) / float(n);
        return int32_t(double(t) + 0.1);
    };
    return Cell{along(from.column, to.column), along(from.row, to.row)};
}

// After the steps: the record is complete, or the full list starts again.
void finish_record(StrokeContext& c, Cell last, bool recorded)
{
    if (c.traceCount < kTracePointCount) {
        // A grinder step that cut nothing leaves the count alone, yet the stroke cell below still
        // moves on, so the next step does not walk the same cells again.
        if (recorded) {
            ++c.traceCount;
            c.host.draw_status_position();
        }
        c.pick.last_stroke_column = last.column;
        c.pick.last_stroke_row = last.row;
    } else {
        // Reached on the call after the one that filled the last record. The next step then writes
        // record 0 and starts at its own cell.
        c.traceCount = 0;
        c.pick.last_stroke_column = c.pick.last_stroke_row = -1;
    }
}

int32_t half_size(float width, double pitch)
{
    // Whole cells on each side of the centre: width 10 at pitch 2 gives 2, a square of 5 by 5
    // cells, and width 3 gives 0, the centre cell alone. The cap is a quarter of the integer
    // range, so adding it to a column or row in square_around cannot overflow.
    const double e = std::trunc(double(width) * 0.5 / pitch);
    // A pitch so fine against the width that the brush would outgrow any grid covers the grid.
    return e >= 0 && e < double(INT32_MAX / 4) ? int32_t(e) : INT32_MAX / 4;
}

struct Square {
    int32_t c0, c1, r0, r1;
};
Square square_around(const WorkGrid& g, Cell at, int32_t e)
{
    // Both ends are inclusive. Column 1 with e 3 gives columns 0 to 4; a centre inside the grid
    // leaves at least one cell.
    return Square{std::max(at.column - e, 0), std::min(at.column + e, g.nx - 1), std::max(at.row - e, 0),
                  std::min(at.row + e, g.ny - 1)};
}

bool is_vertex(const ScreenGrid& s, const WorkGrid& g, int32_t column, int32_t row)
{
    // The last column and row are displayed even off the step: with step 3 and 11 columns these
    // are 0, 3, 6, 9 and 10. The lower limit of 1 keeps the remainder from dividing by zero.
    const int32_t step = std::max(s.meshStep, 1);
    return (column % step == 0 || column == g.nx - 1) && (row % step == 0 || row == g.ny - 1);
}

bool screen_on(const StrokeContext& c) { return !c.view.batchMode && screen_grid_usable(c.grid); }

}  // namespace

uint8_t view_pen_pattern(int32_t pen)
{
    return pen >= 0 && pen < int32_t(paint_patterns.size()) ? paint_patterns[size_t(pen)] : paint_patterns[0];
}

void view_widen_by_facet_corners(DirtyRect& dirty, const ScreenGrid& s, const WorkGrid& g, int32_t column, int32_t row)
{
    if (s.columnCount < 1 || s.rowCount < 1 || g.screenXY.count() < 2 * size_t(g.cellCount)) return;
    const int32_t step = std::max(s.meshStep, 1);
    // Finds the displayed points on both sides of v. With step 3, 11 points and a count of 5, v 7
    // gives 6 and 9, and v 6 gives 6 twice, as it is a displayed point itself.
    auto bracket = [&](int32_t v, int32_t count, int32_t points, int32_t& lo, int32_t& hi) {
        const int32_t j = std::min(v / step, count - 1);
        lo = j >= count - 1 ? points - 1 : j * step;
        if (lo > v) lo = (j - 1) * step;
        hi = lo == v || j + 1 > count - 1 ? lo : (j + 1 >= count - 1 ? points - 1 : (j + 1) * step);
    };
    int32_t c0, c1, r0, r1;
    bracket(column, s.columnCount, g.nx, c0, c1);
    bracket(row, s.rowCount, g.ny, r0, r1);
    // The table holds the x of every cell first and the y values cellCount further on, which is
    // why twice the cell count was required above.
    const int16_t* x = g.screenXY.data();
    const int16_t* y = x + g.cellCount;
    for (int32_t r : {r0, r1})
        for (int32_t cc : {c0, c1}) {
            const size_t k = index_of(g, cc, r);
            dirty.grow(x[k], y[k]);
        }
}

void view_trace_mark_stroke(StrokeContext& c, float width, bool brush, bool spatulaOn)
{
    WorkGrid& g = c.grid;
    if (g.shape == 0 || width == 0 || !(g.pitch > 0) || !trace_usable(c)) return;
    Cell current;
    // The call also moves the mouse points on, which the spatula's direction test below reads, so
    // it must come before that test.
    if (!c.host.cursor_cell(current.column, current.row)) {
        lift_pen(c);
        return;
    }
    const int32_t e = half_size(width, g.pitch);
    if (!brush && !spatulaOn) {
        if (c.sound) c.host.play_sound("hera1.wav", false);
        c.pick.last_stroke_column = current.column;
        c.pick.last_stroke_row = current.row;
        return;
    }
    const Cell start = stroke_goes_on(c) ? Cell{c.pick.last_stroke_column, c.pick.last_stroke_row} : current;
    write_record(c, current.column, current.row, g.heights[index_of(g, current.column, current.row)]);

    const int32_t n = step_count(start, current);
    // The spatula scrapes only while the cursor moves up the screen or stays level.
    const bool movedDown = c.pick.last_mouse.y > c.pick.previous_mouse.y;
    bool sounded = false;
    Cell last = start;
    for (int32_t i = 1; i <= n; ++i) {
        const Cell at = step_cell(start, current, i, n);
        // Set before the skip, so a spatula that moves down scrapes nothing but still takes the
        // stroke cell along.
        last = at;
        if (!brush && movedDown) continue;
        if (c.sound && !sounded) {
            c.host.play_sound(brush ? "hake.wav" : "hera2.wav", true);
            sounded = true;
        }
        c.screen.dirty.reset();
        const Square sq = square_around(g, at, e);
        const bool screen = screen_on(c);
        for (int32_t r = sq.r0; r <= sq.r1; ++r)
            for (int32_t col = sq.c0; col <= sq.c1; ++col) {
                uint8_t& p = g.paint[index_of(g, col, r)];
                if (brush) {
                    // Only the mark bit is set, so the pen code in the other bits outlives
                    // painting and scraping.
                    p = uint8_t(p | PaintBits::mark);
                    c.paintedAll = 2;
                    g.paintState = 2;
                    g.shape = 2;
                } else {
                    // Only a wholly painted work becomes mixed by scraping; on a work without
                    // marks the state 0 stays true.
                    if (c.paintedAll == 1) c.paintedAll = 2;
                    if (g.paintState == 1) g.paintState = 2;
                    p = uint8_t(p & ~PaintBits::mark);
                }
                if (screen) view_widen_by_facet_corners(c.screen.dirty, c.screen, g, col, r);
            }
        c.host.redraw_region();
    }
    finish_record(c, last, true);
}

void view_edit_stroke(StrokeContext& c, int32_t tool, float dz, float width, int32_t pen)
{
    WorkGrid& g = c.grid;
    if (g.shape == 0 || dz == 0 || !(g.pitch > 0) || !trace_usable(c)) return;
    if (tool != kEditWeld && tool != kEditGrind && tool != kEditSand) return;
    Cell current;
    if (!c.host.cursor_cell(current.column, current.row)) {
        lift_pen(c);
        return;
    }
    // Welder and sandpaper act once per cell entered.
    if (c.traceCount > 0 && current == Cell{c.pick.last_stroke_column, c.pick.last_stroke_row}) return;

    const int32_t e = half_size(width, g.pitch);
    // The square of half the width, compared with squared distances to save a root per cell. Width
    // 10 gives 25; at pitch 2 the offset (2,1) gives 20 and is welded, (2,2) gives 32 and is not.
    const double reach = double(width) * double(width) * 0.25;
    const double pitch2 = g.pitch * g.pitch;
    const uint8_t pattern = view_pen_pattern(pen);
    // Only the grinder covers the cells in between. For the other tools start and cursor cell are
    // the same, which makes a single step.
    const Cell start = tool == kEditGrind && stroke_goes_on(c) ? Cell{c.pick.last_stroke_column, c.pick.last_stroke_row}
                                                               : current;
    const int32_t n = step_count(start, current);
    const bool screen = screen_on(c);
    int16_t* sx = screen ? g.screenXY.data() : nullptr;
    int16_t* sy = screen ? sx + g.cellCount : nullptr;

    c.cutState = 0;
    bool grinding = false, recorded = false, menuEnabled = false;
    Cell last = start;
    for (int32_t i = 1; i <= n; ++i) {
        const Cell at = step_cell(start, current, i, n);
        last = at;
        const size_t atIndex = index_of(g, at.column, at.row);
        // Height and level state are read before the stamp changes them; the record needs the
        // values from before it.
        const float h = g.heights[atIndex];
        const bool levelSet = c.grindLevel != kGrindLevelUnset;
        if (tool == kEditWeld) {
            c.cutState = kCutStateInterference;
            if (c.sound) c.host.play_sound("welding.wav", false);
        } else if (tool == kEditGrind) {
            // With the level fixed, a step counts only where one cut of dz reaches the level from
            // above: at level 9 and dz -1 a centre of 9.5 is ground, while 12 and 9 are passed
            // over without a record.
            if (levelSet && !(c.grindLevel < h && h + dz <= c.grindLevel)) continue;
            if (!grinding) {
                if (c.sound) c.host.play_sound("grinder2.wav", true);
                c.host.set_grinding_cursor();
                grinding = true;
            }
        } else if (c.sound) {
            c.host.play_sound("paper.wav", false);
        }

        // The stroke point.
        write_record(c, at.column, at.row, tool == kEditGrind && levelSet ? c.grindLevel : dz + h);
        recorded = true;
        g.shape = 2;
        c.screen.dirty.reset();
        const Square sq = square_around(g, at, e);
        bool raised = false;
        float highest = 0;
        for (int32_t col = sq.c0; col <= sq.c1; ++col)
            for (int32_t r = sq.r0; r <= sq.r1; ++r) {
                const int32_t dc = col - at.column, dr = r - at.row;
                if (tool == kEditWeld && double(dc * dc + dr * dr) * pitch2 > reach) continue;
                const size_t k = index_of(g, col, r);
                float& cell = g.heights[k];
                bool changed = true;
                if (tool != kEditGrind) {
                    cell = cell + dz;
                } else if (c.grindLevel == kGrindLevelUnset) {
                    // The first cell visited, at the lowest column and row of the square, fixes
                    // the level for the other cells and for later steps. A first cell of 10 with
                    // dz -1 sets it to 9.
                    cell = cell + dz;
                    c.grindLevel = cell;
                } else if (cell + dz <= c.grindLevel && c.grindLevel < cell) {
                    cell = c.grindLevel;
                } else {
                    changed = false;
                }
                if (changed) {
                    // The whole byte is replaced, mark bit included, unlike in a mark stroke.
                    g.paint[k] = pattern;
                    // The mark set on one cell, or cleared on one of a wholly painted work,
                    // leaves the marks mixed.
                    if (pattern & PaintBits::mark) g.paintState = c.paintedAll = 2;
                    else {
                        if (g.paintState == 1) g.paintState = 2;
                        if (c.paintedAll == 1) c.paintedAll = 2;
                    }
                    if (g.lines.count() >= size_t(g.cellCount)) g.lines[k] = 0;
                    if (!menuEnabled) {
                        c.host.enable_paint_all();
                        menuEnabled = true;
                    }
                    // The flag lets the first raised cell count whatever its sign; against the
                    // starting 0 alone, a top of -5 would be lost.
                    if (dz > 0 && (!raised || cell > highest)) {
                        highest = cell;
                        raised = true;
                    }
                }
                if (!screen) continue;
                // The old screen point is taken before the projection overwrites it and the new
                // one after, so the redraw covers both the place the vertex leaves and the one it
                // moves to.
                if (is_vertex(c.screen, g, col, r)) c.screen.dirty.grow(sx[k], sy[k]);
                draw_project_grid_point(c.view, g, c.draw, col, r, sx[k], sy[k]);
                c.screen.dirty.grow(sx[k], sy[k]);
                view_widen_by_facet_corners(c.screen.dirty, c.screen, g, col, r);
            }
        c.host.redraw_region();
        // The highest raised cell of the brush, not only the step cell, lifts the top: a run's
        // above-the-work test must not pass through welded material.
        if (raised && double(highest) > g.topZ) {
            g.topZ = highest;
            c.host.draw_work_extents();
        }
    }
    finish_record(c, last, recorded);
    c.cutState = 0;
}
