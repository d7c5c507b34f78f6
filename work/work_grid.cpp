// Work grid layers: allocation and reuse, a new block, the bottom clamp, the removed volume
// and the one-level undo.
#include "work/work_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

#include "core/lang.h"
#include "platform/numtext.h"
#include "work/work_files.h"

namespace {

// Manages the memory of the work grid: it sizes a block, tests it against the cell cap and the
// free memory, allocates or reuses the layers, fills a new block and keeps one undo step. Heights
// and paint exist as an A pair and, when undo is kept, a B pair; grid.heights and grid.paint point
// into the current one, and undo switches them to the other. work_define_block shows the required
// order: size check, geometry, layers, initial fill, cleared marks, first undo copy. capNx and
// capNy hold the size last allocated for and steer what is reused. In share mode the A pair and
// the line layer live in named shared blocks.
int32_t max_side(int32_t nx, int32_t ny) { return std::max(nx, ny); }

// Eight bytes for each point of the longer side, counted as at least 300, plus 24: a side of 100
// gives 2424 bytes, a side of 1000 gives 8024.
size_t poly_bytes(int32_t m) { return 8 * size_t(std::max(m, 300)) + 24; }

bool has_undo_pair(const WorkGrid& g) { return g.config.keepUndoLayer != 0; }
bool has_line_layer(const WorkGrid& g) { return g.config.keepLineLayer != 0; }

std::string share_name(const WorkGrid& g, const char* suffix) { return g.config.shareName + suffix; }

// The layers that follow from nx, ny and pitch.
void recompute_counts(WorkGrid& g)
{
    // The product is taken in 32 bits, so nx and ny must have passed the cell cap of
    // work_check_size before they get here.
    g.cellCount = uint32_t(g.nx) * uint32_t(g.ny);
    g.lastCol = g.nx - 1;
    g.lastRow = g.ny - 1;
    g.cellArea = g.pitch * g.pitch;
}

void fill_coord_table(WorkGrid& g)
{
    int32_t m = max_side(g.nx, g.ny);
    // One table serves both axes, hence the longer side: a pitch of 0.5 gives 0, 0.5, 1.0 and so
    // on. The loop also stops at the table's own length, so an empty table is left alone.
    for (int32_t k = 0; k < m && size_t(k) < g.coordTable.count(); ++k) g.coordTable[size_t(k)] = k * g.pitch;
}

// The basic model is not released here; it has its own function. The current pointers must be
// nulled along with the layers they point into, and the undo copy goes with them.
void release_layers(WorkGrid& g)
{
    g.polyBuffer.release();
    g.coordTable.release();
    g.screenXY.release();
    g.heightsA.release();
    g.paintA.release();
    g.heightsB.release();
    g.paintB.release();
    g.lines.release();
    g.rowBuffer.release();
    g.colScratch.release();
    g.rowScratch.release();
    g.heights = nullptr;
    g.paint = nullptr;
    g.undoValid = 0;
}

// A layer on the heap, or in its named block. The height block stands for the work: it holds
// the claim to cut it, so that another instance's work is refused before a byte is written.
template <class T>
int heap_or_shared(WorkGrid& g, WorkLayer<T>& layer, size_t count, const char* suffix, bool claims)
{
    if (!g.config.shareMode) return layer.alloc(count);
    // Sole ownership is claimed unless the configuration lets instances cut together; layers other
    // than the heights are mapped without a claim.
    const ShmClaim claim = !claims ? ShmClaim::None : g.config.shareTogether ? ShmClaim::Together : ShmClaim::Alone;
    const std::string name = share_name(g, suffix);
    const int rc = layer.map(name, count, ShmMode{ShmUse::Tracked, claim});
    if (rc == kShmOk) return 1;
    // Keeps the reason and the block's name for work_report_alloc_failed, since the 0 returned
    // looks the same as a failed heap allocation.
    g.shareRefusal = {rc, shm_object_name(name)};
    return 0;
}

// Whether the layers hold a grid of the given size.
bool layers_fit(const WorkGrid& g, int32_t nx, int32_t ny)
{
    if (nx < 1 || ny < 1) return false;
    size_t n = size_t(nx) * size_t(ny);
    size_t m = size_t(max_side(nx, ny));
    // Layers longer than needed also fit. The counts asked for here must match those in
    // work_alloc_grids, or undo would be refused on good layers or let through on short ones.
    if (g.heightsA.count() < n || g.paintA.count() < n || g.screenXY.count() < 2 * n) return false;
    if (has_undo_pair(g) && (g.heightsB.count() < n || g.paintB.count() < n)) return false;
    if (has_line_layer(g) && g.lines.count() < n) return false;
    if (g.coordTable.count() < m || g.polyBuffer.count() < poly_bytes(int32_t(m))) return false;
    if (g.rowBuffer.count() < size_t(nx) || g.colScratch.count() < size_t(nx) + 2) return false;
    return g.rowScratch.count() >= size_t(ny) + 2;
}

} // namespace

bool work_layers_fit(const WorkGrid& grid, int32_t nx, int32_t ny) { return layers_fit(grid, nx, ny); }

uint64_t work_physical_memory()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long size = sysconf(_SC_PAGE_SIZE);
    // An unknown amount becomes UINT64_MAX, which as memoryLimit sets no limit.
    if (pages <= 0 || size <= 0) return UINT64_MAX;
    return uint64_t(pages) * uint64_t(size);
}

void work_configure(WorkGrid& grid, const DmfSettings& dmf)
{
    // These settings decide which layers exist and where, so they take effect on the layers at the
    // next work_alloc_grids. memoryAvailable and shareTogether are left as they were.
    grid.config.keepLineLayer = dmf.keep_line_layer;
    grid.config.keepUndoLayer = dmf.keep_undo_layer;
    grid.config.shareMode = dmf.share_mode;
    grid.config.shareName = dmf.share_name;
    grid.config.memoryLimit = work_physical_memory();
    grid.config.roomToSave = 1;
}

uint64_t work_layer_bytes(const WorkLayerConfig& config, uint64_t nx, uint64_t ny)
{
    uint64_t n = nx * ny;
    uint64_t m = std::max(nx, ny);
    // Per point 4 bytes of height, 1 of paint and 4 of screen position; the rest is the coordinate
    // table, the row and column buffers and the polygon buffer. A 1000 x 1000 grid needs 9,036,056
    // bytes, and 14,036,056 with the undo pair. Any change to a layer's size in work_alloc_grids
    // has to be repeated here.
    uint64_t bytes = 9 * n + 8 * m + 12 * nx + 8 * ny + 8 * std::max<uint64_t>(m, 300) + 56;
    if (config.keepUndoLayer) bytes += 5 * n;
    if (config.keepLineLayer) bytes += 4 * n;
    return bytes;
}

uint64_t work_held_bytes(const WorkGrid& grid)
{
    // Counts what the layers really hold, spare room included, and not what nx and ny would need.
    auto bytes = [](const auto& layer) { return uint64_t(layer.count()) * sizeof(*layer.data()); };
    return bytes(grid.heightsA) + bytes(grid.heightsB) + bytes(grid.paintA) + bytes(grid.paintB) + bytes(grid.lines) +
           bytes(grid.basic) + bytes(grid.coordTable) + bytes(grid.screenXY) + bytes(grid.colScratch) +
           bytes(grid.rowScratch) + bytes(grid.rowBuffer) + bytes(grid.polyBuffer);
}

uint64_t work_memory_for_new_work(const WorkGrid& grid, uint64_t reserved)
{
    const uint64_t now = grid.config.memoryAvailable ? grid.config.memoryAvailable() : UINT64_MAX;
    const uint64_t held = work_held_bytes(grid);
    // What the held work occupies counts as free, because a new work takes its place. The sum
    // stops at UINT64_MAX instead of wrapping. With 2 GB available, 1 GB held and 0.5 GB reserved,
    // 2.5 GB remain, cut to memoryLimit if that is lower.
    uint64_t free = now > UINT64_MAX - held ? UINT64_MAX : now + held;
    free = free > reserved ? free - reserved : 0;
    return std::min(free, grid.config.memoryLimit);
}

int work_check_size(const WorkGrid& grid, int64_t nx, int64_t ny, WorkSize& out, uint64_t reserved)
{
    out = WorkSize{};
    // This refusal leaves `out` all zero, so its byte count of 0 shows that nothing was measured.
    if (nx < 1 || ny < 1 || nx > INT32_MAX || ny > INT32_MAX) return -9;
    // Both factors are below 2^31, so the product cannot wrap in 64 bits, and a product within
    // the cell cap keeps every byte count far below 2^64.
    const uint64_t cells = uint64_t(nx) * uint64_t(ny);
    // The byte count starts at UINT64_MAX, so a grid refused by the cell cap is reported as more
    // than a work can have.
    out = {int32_t(nx), int32_t(ny), cells, UINT64_MAX, work_memory_for_new_work(grid, reserved)};
    if (cells > kWorkMaxCells) return -9;
    out.bytes = work_layer_bytes(grid.config, uint64_t(nx), uint64_t(ny));
    // Room for a later save is asked for up front, so that a work which only just fits is refused
    // now and not found impossible to save after cutting.
    if (grid.config.roomToSave) out.bytes += work_save_bytes(uint64_t(nx), uint64_t(ny));
    return out.bytes > out.available ? -9 : 1;
}

int work_size_block(const WorkGrid& grid, const std::array<double, 3>& boxMin, const std::array<double, 3>& boxMax,
                    double pitch, WorkSize& out)
{
    out = WorkSize{};
    if (!std::isfinite(pitch) || pitch <= 0) return -1;
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(boxMin[size_t(k)]) || !std::isfinite(boxMax[size_t(k)])) return -1;
    // Counted in double and tested before the conversion, so that a huge box is refused
    // instead of wrapping.
    double counts[2];
    for (int k = 0; k < 2; ++k) {
        // One for the extra end point and a half for rounding to the nearest interval: 0 to 10 at
        // pitch 0.5 gives 21.5, so 21 points; 0 to 10.3 gives 22.1, so 22 points.
        double c = std::trunc((boxMax[size_t(k)] - boxMin[size_t(k)]) / pitch + 1.5);
        if (!std::isfinite(c) || c > double(INT32_MAX)) {
            out.bytes = UINT64_MAX;
            out.available = work_memory_for_new_work(grid);
            return -9;
        }
        // A flat or reversed side still gets 2 points, so each axis has at least one interval.
        counts[k] = std::max(2.0, c);
    }
    return work_check_size(grid, int64_t(counts[0]), int64_t(counts[1]), out);
}

// Expects nx and ny to hold the new size while capNx and capNy still hold the old one. Layers are
// judged separately: going from 1000 x 10 to 100 x 100 keeps height layers of 10000 cells but
// releases the row scratch, as ny has grown.
void work_free_grids_if_too_small(WorkGrid& grid)
{
    int32_t m = max_side(grid.nx, grid.ny);
    int32_t c = std::max(grid.capNx, grid.capNy);
    uint64_t n = uint64_t(grid.nx) * uint64_t(grid.ny);
    uint64_t cap = uint64_t(grid.capNx) * uint64_t(grid.capNy);
    size_t cells = size_t(n);
    // Growth below a side of 300 keeps this buffer, because poly_bytes never counts less than 300.
    if ((m > c && m > 300) || grid.polyBuffer.count() < poly_bytes(m)) grid.polyBuffer.release();
    if (m > c || grid.coordTable.count() < size_t(m)) grid.coordTable.release();
    bool pairTooSmall = cap < n || grid.heightsA.count() < cells || grid.paintA.count() < cells ||
                        (has_undo_pair(grid) && (grid.heightsB.count() < cells || grid.paintB.count() < cells));
    // Both pairs and the screen positions go together, so the current and the undo layers are
    // never of different generations.
    if (pairTooSmall || grid.screenXY.count() < 2 * cells) {
        grid.screenXY.release();
        grid.heightsA.release();
        grid.paintA.release();
        grid.heightsB.release();
        grid.paintB.release();
        grid.heights = nullptr;
        grid.paint = nullptr;
        grid.undoValid = 0;
    }
    if (cap < n || grid.lines.count() < cells) grid.lines.release();
    if (grid.nx > grid.capNx || grid.rowBuffer.count() < size_t(grid.nx)) grid.rowBuffer.release();
    if (grid.nx > grid.capNx || grid.colScratch.count() < size_t(grid.nx) + 2) grid.colScratch.release();
    if (grid.ny > grid.capNy || grid.rowScratch.count() < size_t(grid.ny) + 2) grid.rowScratch.release();
}

int work_alloc_grids(WorkGrid& grid, int fillCoordTable)
{
    grid.shareRefusal = WorkShareRefusal{};
    WorkSize size;
    // From here on any failure ends with no work held: the layers are freed and shape becomes 0,
    // even if a smaller work was there before.
    if (work_check_size(grid, grid.nx, grid.ny, size) != 1) {
        work_free_grids(grid);
        return 0;
    }
    if (grid.allocated) work_free_grids_if_too_small(grid);
    else release_layers(grid);

    size_t n = size_t(size.cells);
    size_t m = size_t(max_side(grid.nx, grid.ny));
    bool ok = true;
    // Takes a layer only if it is empty, which is how kept layers are reused. After the first
    // failure the remaining requests do nothing.
    auto need = [&](auto& layer, size_t count) {
        if (ok && layer.empty()) ok = layer.alloc(count) == 1;
    };
    need(grid.polyBuffer, poly_bytes(int32_t(m)));
    need(grid.coordTable, m);
    need(grid.screenXY, 2 * n);
    // Noted before the allocation, since afterwards a new pair can no longer be told from a reused
    // one.
    bool newPair = grid.heightsA.empty();
    if (ok && grid.heightsA.empty()) ok = heap_or_shared(grid, grid.heightsA, n, "_TOP", true) == 1;
    if (ok && grid.paintA.empty()) ok = heap_or_shared(grid, grid.paintA, n, "_TOPC", false) == 1;
    if (has_undo_pair(grid)) {
        need(grid.heightsB, n);
        need(grid.paintB, n);
    } else {
        grid.heightsB.release();
        grid.paintB.release();
    }
    if (has_line_layer(grid)) {
        if (ok && grid.lines.empty()) ok = heap_or_shared(grid, grid.lines, n, "_TOPN", false) == 1;
    } else {
        grid.lines.release();
    }
    need(grid.rowBuffer, size_t(grid.nx));
    need(grid.colScratch, size_t(grid.nx) + 2);
    need(grid.rowScratch, size_t(grid.ny) + 2);
    if (!ok) {
        work_free_grids(grid);
        return 0;
    }
    // A new pair makes A the current one and voids the undo copy. A reused pair keeps its
    // pointers, which may stand on B after an undo.
    if (newPair || !grid.heights) {
        grid.heights = grid.heightsA.data();
        grid.paint = grid.paintA.data();
        grid.undoValid = 0;
    }
    if (fillCoordTable) fill_coord_table(grid);
    // Records the size asked for, not the room in the layers: after 1000 x 1000 and then 500 x
    // 500, a return to 1000 x 1000 allocates the height layers anew.
    grid.capNx = grid.nx;
    grid.capNy = grid.ny;
    return 1;
}

void work_free_grids(WorkGrid& grid)
{
    // The size fields and the basic model stay; shape 0 is what tells the other functions that
    // there is no work.
    release_layers(grid);
    grid.shape = 0;
    grid.allocated = 0;
}

int work_alloc_basic_model(WorkGrid& grid)
{
    // Reused only for exactly the same number of points, and then with its contents as they were,
    // so the caller fills it.
    if (!grid.basic.empty() && grid.cellCount == uint32_t(grid.basicCapCells)) return 1;
    // Set to 0 before the attempt, so that a failed allocation does not leave a count that matches
    // a later grid.
    grid.basicCapCells = 0;
    if (grid.cellCount == 0 || grid.cellCount > kWorkMaxCells || grid.basic.alloc(grid.cellCount) != 1) return 0;
    grid.basicCapCells = int32_t(grid.cellCount);
    return 1;
}

void work_free_basic_model(WorkGrid& grid)
{
    grid.basic.release();
    grid.basicCapCells = 0;
}

uint64_t work_memory_bytes(const WorkGrid& grid)
{
    if (grid.shape == 0) return 0;
    // Worked out from the grid's size, unlike work_held_bytes. A negative size is raised to 0
    // first, since the conversion to unsigned would make it huge.
    uint64_t bytes = work_layer_bytes(grid.config, uint64_t(std::max(grid.nx, 0)), uint64_t(std::max(grid.ny, 0)));
    if (!grid.basic.empty()) bytes += 4 * uint64_t(grid.cellCount);
    return bytes;
}

void work_clear_line_layer(WorkGrid& grid)
{
    if (grid.lines.empty()) return;
    // Bounded by both counts, because cellCount follows the current size while a reused layer may
    // be longer.
    std::memset(grid.lines.data(), 0, std::min<size_t>(grid.cellCount, grid.lines.count()) * sizeof(int32_t));
}

void work_clear_paint_layers(WorkGrid& grid)
{
    if (!grid.paintA.empty()) std::memset(grid.paintA.data(), 0, std::min<size_t>(grid.cellCount, grid.paintA.count()));
    if (!grid.paintB.empty()) std::memset(grid.paintB.data(), 0, std::min<size_t>(grid.cellCount, grid.paintB.count()));
}

void work_init_block(WorkGrid& grid, WorkState& state, DisplayHost& display, DefineSettings& define)
{
    // Only a fresh block is filled; with shape already set the heights are kept and just the view
    // and the colour range are set up again.
    if (grid.shape == 0) {
        if (grid.heights) std::fill_n(grid.heights, grid.cellCount, float(grid.topZ));
        grid.baseZ = grid.bottomZ;
        // A shared work is always drawn and written point by point, so that the whole grid is
        // in the block the other instances read.
        grid.shape = grid.config.shareMode ? 2 : 1;
    }
    // Lies beyond every point index, so no point of the new block is watched.
    state.watch_cell = grid.cellCount + 1;
    // Has to come before view_centre, which reads the centre this call moves.
    display.draw_view_centre_on_stock();
    double cx = 0, cy = 0;
    display.view_centre(cx, cy);
    // The largest value wins: a block 50 high with its centre at 40, 20 compares 500, 300, 800 and
    // 400 and sets 800.
    display.view_set_eye_distance(std::max({10.0 * (grid.topZ - grid.baseZ), 300.0, 20.0 * cx, 20.0 * cy}));
    if (!define.discoloration) {
        define.discoloration_lower = float(grid.bottomZ);
        // The upper limit is two thirds of the way up: a bottom of 0 and a top of 30 give about
        // 20. Limits in use, with discoloration on, are left alone.
        define.discoloration_upper = float(grid.bottomZ + (grid.topZ - grid.bottomZ) * 2.0 * 0.3333333333333333);
    }
}

void work_clamp_min_z(WorkGrid& grid)
{
    if (!grid.heights) return;
    float bottom = float(grid.bottomZ);
    for (uint32_t i = 0; i < grid.cellCount; ++i) grid.heights[i] = std::max(grid.heights[i], bottom);
}

void work_removed_volume(const WorkGrid& grid, WorkState& state)
{
    // Zeroed before the tests, so that without a valid undo copy the result is 0 and not the
    // volume of an earlier cut.
    state.removed_volume = 0.0;
    if (!has_undo_pair(grid) || !grid.undoValid || !grid.heights || grid.ny < 1 || grid.nx < 1) return;
    // The pair that is not current holds the copy.
    const float* undo = grid.heights == grid.heightsA.data() ? grid.heightsB.data() : grid.heightsA.data();
    double volume = 0.0;
    for (int32_t iy = 0; iy < grid.ny; ++iy) {
        // Border points stand for half a cell and corners for a quarter, so the weights add up to
        // the real area: 3 x 3 points at pitch 2 cover 16. Lowering all of them by 1 gives -16, as
        // the sum is current minus undo and removed material counts negative.
        double rowWeight = (iy == 0 || iy == grid.lastRow) ? 0.5 : 1.0;
        size_t row = size_t(iy) * size_t(grid.nx);
        for (int32_t ix = 0; ix < grid.nx; ++ix) {
            double colWeight = (ix == 0 || ix == grid.lastCol) ? 0.5 : 1.0;
            double w = grid.cellArea * rowWeight * colWeight;
            size_t i = row + size_t(ix);
            volume += (double(grid.heights[i]) - double(undo[i])) * w;
        }
    }
    state.removed_volume = volume;
}

void work_save_undo(WorkGrid& grid, const UndoNcLink& nc)
{
    if (!has_undo_pair(grid) || !grid.heights || grid.heightsB.empty()) return;
    UndoRecord& u = grid.undo;
    // The tool position and origin belong to the same step as the heights, so they are recorded
    // with them and come back together.
    std::copy(nc.toolPosition.begin(), nc.toolPosition.end(), u.toolPosition.begin());
    std::copy(nc.origin.begin(), nc.origin.end(), u.origin.begin());
    u.shape = grid.shape;
    u.originX = grid.originX;
    u.originY = grid.originY;
    u.bottomZ = grid.bottomZ;
    u.paintState = grid.paintState;
    u.nx = grid.nx;
    u.ny = grid.ny;
    u.maxX = grid.maxX;
    u.maxY = grid.maxY;
    u.topZ = grid.topZ;
    u.pitch = grid.pitch;
    // The copy goes into the pair not in use, so grid.heights and grid.paint stay valid for the
    // caller. It must be taken before a cut changes the heights.
    bool currentIsA = grid.heights == grid.heightsA.data();
    size_t n = std::min<size_t>(grid.cellCount, grid.heightsA.count());
    if (currentIsA) {
        std::memcpy(grid.paintB.data(), grid.paintA.data(), n);
        std::memcpy(grid.heightsB.data(), grid.heightsA.data(), n * sizeof(float));
    } else {
        std::memcpy(grid.paintA.data(), grid.paintB.data(), n);
        std::memcpy(grid.heightsA.data(), grid.heightsB.data(), n * sizeof(float));
    }
    grid.undoValid = 1;
}

void work_swap_undo(WorkGrid& grid, DisplayHost& display, const UndoNcLink& nc)
{
    // A copy saved before the layers were reallocated no longer describes them.
    if (!has_undo_pair(grid) || !grid.undoValid || !grid.heights || !layers_fit(grid, grid.undo.nx, grid.undo.ny))
        return;
    UndoRecord& u = grid.undo;
    int32_t oldNx = grid.nx, oldNy = grid.ny;
    double oldOriginX = grid.originX, oldOriginY = grid.originY;
    // Values are exchanged, not copied back: the record then holds the undone state, and a second
    // call restores it.
    std::swap(u.maxX, grid.maxX);
    std::swap(u.maxY, grid.maxY);
    std::swap(u.topZ, grid.topZ);
    std::swap(u.originX, grid.originX);
    std::swap(u.originY, grid.originY);
    std::swap(u.bottomZ, grid.bottomZ);
    for (size_t k = 0; k < 3; ++k) {
        // Writes through `nc` into the caller's own tool position and origin.
        std::swap(u.toolPosition[k], nc.toolPosition[k]);
        std::swap(u.origin[k], nc.origin[k]);
    }
    std::swap(u.pitch, grid.pitch);
    std::swap(u.nx, grid.nx);
    std::swap(u.ny, grid.ny);
    std::swap(u.paintState, grid.paintState);
    std::swap(u.shape, grid.shape);
    // Not part of the record; it follows from the bottom just restored.
    grid.baseZ = grid.bottomZ;
    // Everything that follows from the size and the pitch follows the restored geometry: an
    // undone thinning must not be measured or cut with the thinned pitch.
    recompute_counts(grid);
    fill_coord_table(grid);

    if (grid.nx != oldNx || grid.ny != oldNy) {
        display.draw_set_decimation(1);
        // Moves the view against the change of origin: going from an X origin of 10 back to 0
        // shifts the centre by +10.
        display.view_move_centre(-(grid.originX - oldOriginX), -(grid.originY - oldOriginY));
    }
    // No heights are copied; the pointers change pairs, and the state just left becomes the undo
    // copy.
    if (grid.heights == grid.heightsA.data()) {
        grid.heights = grid.heightsB.data();
        grid.paint = grid.paintB.data();
    } else {
        grid.heights = grid.heightsA.data();
        grid.paint = grid.paintA.data();
    }
    // There is a single line layer without an undo copy, so its entries would belong to the state
    // just left.
    work_clear_line_layer(grid);
}

int work_define_block(WorkGrid& grid, WorkState& state, DisplayHost& display, DefineSettings& define,
                      const std::array<double, 3>& boxMin, const std::array<double, 3>& boxMax, double pitch,
                      const UndoNcLink& nc)
{
    WorkSize size;
    int rc = work_size_block(grid, boxMin, boxMax, pitch, size);
    // Sizes are kept only for a refusal for memory; a bad pitch or box (-1) clears them, so that
    // no old numbers are reported.
    state.refused = rc == -9 ? size : WorkSize{};
    // Nothing in the grid has been touched yet, so a refused block leaves the held work as it was.
    // After this line a failed allocation loses it.
    if (rc != 1) return rc;

    grid.pitch = pitch;
    grid.nx = size.nx;
    grid.ny = size.ny;
    recompute_counts(grid);
    grid.originX = boxMin[0];
    grid.originY = boxMin[1];
    grid.bottomZ = boxMin[2];
    grid.topZ = boxMax[2];
    // Taken from the last point and not from the box: 0 to 10.3 at pitch 0.5 has 22 points and
    // ends at 10.5.
    grid.maxX = grid.originX + grid.lastCol * pitch;
    grid.maxY = grid.originY + grid.lastRow * pitch;
    grid.blockMin = boxMin;
    grid.blockMax = {grid.maxX, grid.maxY, boxMax[2]};
    if (work_alloc_grids(grid, 1) != 1) return 0;

    grid.allocated = 1;
    // Shape 0 makes work_init_block fill the heights, which reused layers still hold from the
    // previous work.
    grid.shape = 0;
    grid.paintState = 0;
    work_init_block(grid, state, display, define);
    work_clear_line_layer(grid);
    work_clear_paint_layers(grid);
    // Comes last, so that the first undo copy is the full block with its paint already cleared.
    work_save_undo(grid, nc);
    return 1;
}

void work_report_memory_over(MessageHost& host)
{
    host.message_box("Memory over! Try again!", "Work Size");
}

void work_report_alloc_failed(MessageHost& host, const WorkGrid& grid)
{
    const WorkShareRefusal& r = grid.shareRefusal;
    const std::string& b = r.block;
    std::string japanese, english;
    // `r.rc` is reset at the start of work_alloc_grids, so a failure that is not about sharing
    // reaches the default and gets the plain memory message.
    switch (r.rc) {
    case kShmHeld:
        japanese = "共有の被切削材ブロック「" + b + "」は切削中の別のインスタンスが保持しています。このインスタンスは"
                   "そこに切削しません（別の SHARE NAME を使うか、インスタンスを同期してください）。";
        english = "The shared work block \"" + b + "\" is held by another instance that cuts it: this instance "
                  "does not cut into it (use another SHARE NAME, or run the instances in lock-step).";
        break;
    case kShmNotOwner:
        japanese = "共有の被切削材ブロック「" + b + "」は別のユーザーのものなので開きません。";
        english = "The shared work block \"" + b + "\" belongs to another user: it is not opened.";
        break;
    case kShmTooSmall:
        japanese = "共有の被切削材ブロック「" + b + "」は別のインスタンスがより小さい被切削材で使用中なので開きません。";
        english = "The shared work block \"" + b + "\" is held by another instance for a smaller work: it is not opened.";
        break;
    case kShmNotRegular:
        japanese = "共有の被切削材ブロック「" + b + "」は共有メモリではありません（リンクまたはフォルダ）。開きません。";
        english = "The shared work block \"" + b + "\" is no plain shared memory (a link or a folder): it is not opened.";
        break;
    case kShmBadName:
        japanese = "共有の被切削材ブロックの名前「" + b + "」は使えません（「/」なしの名前が必要です）。";
        english = "The shared work block name \"" + b + "\" cannot be used (a name without '/' is needed).";
        break;
    default: work_report_memory_over(host); return;
    }
    host.message_box(ui_english() ? english : japanese, "Work Size");
}

void work_report_memory_over(MessageHost& host, const WorkSize& refused)
{
    auto amount = [](uint64_t bytes) {
        // UINT64_MAX is the mark for an amount that was not counted or has no limit, so it is put
        // in words instead of digits.
        return bytes == UINT64_MAX ? std::string("more than a work can have")
                                   : num_format("%llu bytes", static_cast<unsigned long long>(bytes));
    };
    host.message_box("Memory over! Try again! (asked " + amount(refused.bytes) + ", free " +
                         amount(refused.available) + ")",
                     "Work Size");
}
