// The stamps of the two tools with a kind of their own: the radius mill, cut to its own profile
// as one band on the calling thread, and the scribing tool, which sets its disc to a fixed depth
// below the surface the work had before the run; with the reference copy that surface needs
// when the work keeps no undo pair.
#include <cstring>
#include <new>

#include "sim/kernel.h"

int32_t sim_stamp_radius_mill(KernelState& ks, const KernelInputs& in, int32_t runKind, int32_t step,
                              int32_t halfCode, double dx, double dy)
{
    // The window and the walk's values are the stamp's own; the workers stay parked. The window
    // is the whole footprint, also behind a step along an axis: the ring, lower than the flat
    // inside it, lowers the points behind the last tip that the flat left standing (after a
    // plunge, the whole disc under the flat). The distance rules still follow the step.
    KernelMoveParams mp;
    StampJob job;
    if (!sim_prepare_stamp(ks, in, runKind, step, 0, dx, dy, job, mp)) return 0;
    mp.halfCode = halfCode;
    job.ringR = in.tool.arcCentreR;
    job.ringR2 = in.tool.zone0R2;
    job.radiusMill = 1;
    const int32_t bands = thr_run_bands(ks.pool, job, job.firstRow, job.endRow, 0);
    sim_merge_bands(ks, in, job, bands);
    if (ks.result.cut) in.grid.shape = 2;
    return ks.result.cut;
}

const float* sim_scribe_reference(const ScribeReference& ref, const WorkGrid& grid)
{
    const size_t n = grid.cellCount;
    if (grid.config.keepUndoLayer && grid.undoValid && grid.heightsA.count() >= n && grid.heightsB.count() >= n)
        return grid.heights == grid.heightsA.data() ? grid.heightsB.data() : grid.heightsA.data();
    return ref.copy && ref.cells == grid.cellCount ? ref.copy.get() : nullptr;
}

int sim_scribe_reference_take(ScribeReference& ref, const WorkGrid& grid)
{
    ref.copy.reset();
    ref.cells = 0;
    const uint64_t bytes = uint64_t(grid.cellCount) * sizeof(float);
    const uint64_t used = work_memory_bytes(grid);
    const uint64_t limit = grid.config.memoryLimit;
    if (grid.heights && grid.cellCount > 0 && used <= limit && bytes <= limit - used)
        ref.copy.reset(new (std::nothrow) float[grid.cellCount]);
    if (!ref.copy) {
        ref.failed = 1;
        return 0;
    }
    std::memcpy(ref.copy.get(), grid.heights, bytes);
    ref.cells = grid.cellCount;
    return 1;
}

int sim_scribe_reference_for_run(ScribeReference& ref, const WorkGrid& grid, const ToolTableState& table)
{
    sim_scribe_reference_free(ref);
    ref.failed = 0;
    if (grid.config.keepUndoLayer) return 1;
    for (const ToolSlot& slot : table.tool_slots)
        if (slot.used && slot.kind == kToolScriber) return sim_scribe_reference_take(ref, grid);
    return 1;
}

void sim_scribe_reference_free(ScribeReference& ref)
{
    ref.copy.reset();
    ref.cells = 0;
}

int32_t sim_stamp_scriber(KernelState& ks, const KernelInputs& in, int32_t runKind, int32_t step)
{
    // What an earlier stamp, perhaps of another tool, left must not pass for this one's: a
    // scriber's rapid after a cut would read as a rapid into the work.
    StampResult& r = ks.result;
    r.cut = r.contact = 0;
    r.hitArbor = r.hitTaper = r.hitLength = r.hitBottom = r.hitAttachment = 0;
    r.volume = r.moment = 0;
    r.cutClass = -1;
    ks.engagement.minRadius = 100000.0;
    ks.engagement.maxRadius = 0;

    const NcMove& move = in.move;
    if (move.motion == 0 || move.feed >= in.settings.checks.rapidFeedThreshold) return 0;

    const float* reference = sim_scribe_reference(ks.scribe, in.grid);
    // A scribing tool the run's set-up did not see (one a plug-in supplies) takes the copy now.
    if (!reference && !ks.scribe.failed && sim_scribe_reference_take(ks.scribe, in.grid))
        reference = sim_scribe_reference(ks.scribe, in.grid);
    if (!reference) return 0;

    if (runKind == 1 || (runKind == 2 && step == 1)) ks.screen.dirty.reset();

    const CurrentTool& tool = in.tool;
    const KernelGridParams& g = ks.grid;
    double tip[3];
    sim_program_to_grid(g, in.axes, ks.step_position, in.nc.origin, tool.length, tip);

    int32_t firstCol, endCol, firstRow, endRow;
    if (!sim_circle_cell_window(tip, tool.cutterR, g.pitch, g.nx, g.ny, 0, 0, 0, firstCol, endCol, firstRow, endRow))
        return 0;
    if (firstCol < 0) firstCol = 0;
    if (endCol >= g.nx) endCol = g.lastCol;
    if (firstRow < 0) firstRow = 0;
    if (endRow >= g.ny) endRow = g.lastRow;

    const float depth = tool.fluteLength;
    const bool markOnly = tool.pen == 0 && depth == 0.0f;
    const uint8_t penBits = tool.penBits;
    const bool highSpeed = in.run.highSpeed != 0;
    const int32_t lineValue = sim_cell_line_value(in);
    const double p = g.pitch;
    const double reachR2 = tool.reachR2;
    const int32_t s = ks.screen.meshStep > 0 ? ks.screen.meshStep : 1;
    const bool screenOn = !in.batchMode && runKind != 3 && g.screenXY;
    const uint32_t watchCell = in.work.watch_cell;
    int32_t scribed = 0;

    for (int32_t iy = firstRow; iy <= endRow; ++iy) {
        const bool edgeRow = iy == 0 || iy == g.lastRow;
        const double w = edgeRow ? g.cellArea / 2 : g.cellArea;
        const int32_t m = edgeRow ? iy : s * (iy / s);
        const double dy = tip[1] - double(iy) * p;
        const size_t rowBase = size_t(iy) * size_t(g.nx);
        bool found = false;
        for (int32_t ix = firstCol; ix <= endCol; ++ix) {
            const double dx = tip[0] - double(ix) * p;
            if (dx * dx + dy * dy > reachR2) {
                if (found) break;
                continue;
            }
            const size_t k = rowBase + size_t(ix);
            const float h = g.heights[k];
            const float z = reference[k] - depth;
            found = true;
            // A point already deeper stays; one exactly at the depth takes the pen and the line
            // again and adds no volume.
            if (z > h) continue;

            if (markOnly) g.paint[k] |= PaintBits::mark;
            else if (highSpeed) g.paint[k] = penBits;
            else g.paint[k] = uint8_t((g.paint[k] & 0xB0) | penBits);
            if (g.lines) g.lines[k] = lineValue;
            scribed = 1;

            double v = (double(h) - double(z)) * w;
            if (ix == 0 || ix == g.lastCol) v *= 0.5;
            r.volume += v;

            if (in.batchMode) {
                g.heights[k] = z;
                continue;
            }
            if (k == size_t(watchCell) && (!ks.watch_by_height || ks.watch_height == h)) in.run.watchHit = 1;
            g.heights[k] = z;

            if (screenOn) {
                int16_t sx, sy;
                const size_t ky = k + size_t(g.cellCount);
                in.display.draw_project_point16(double(ix) * p, double(iy) * p, double(z), &sx, &sy);
                ks.screen.dirty.grow(sx, sy);
                if (iy == m && (ix % s == 0 || ix == g.lastCol)) ks.screen.dirty.grow(g.screenXY[k], g.screenXY[ky]);
                g.screenXY[k] = sx;
                g.screenXY[ky] = sy;
            }
        }
    }
    if (scribed) in.grid.shape = 2;
    if (scribed && screenOn) ks.screen.changed.grow(firstCol, endCol, firstRow, endRow);
    return 0;
}
