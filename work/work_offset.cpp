// Grid offset; see work_offset.h.
#include "work/work_offset.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

// A radius in points beyond this cannot have its tables in any memory.
constexpr double kMaxRadiusPoints = 1 << 20;

bool has_undo_pair(const WorkGrid& g) { return !g.heightsB.empty() && !g.paintB.empty(); }
bool current_is_a(const WorkGrid& g) { return g.heights == g.heightsA.data(); }
const float* other_heights(const WorkGrid& g) { return current_is_a(g) ? g.heightsB.data() : g.heightsA.data(); }
const uint8_t* other_paint(const WorkGrid& g) { return current_is_a(g) ? g.paintB.data() : g.paintA.data(); }

// Whether `bytes` more fit beside the work in the memory the layers may take.
bool offset_memory_fits(const WorkGrid& g, double bytes)
{
    const uint64_t limit = g.config.memoryLimit;
    if (limit == UINT64_MAX) return bytes < 1e18;
    const uint64_t held = work_memory_bytes(g);
    return held <= limit && bytes <= double(limit - held);
}

// A copy of `count` values, or false when the memory cannot be had.
template <class T>
bool checked_copy(const T* from, size_t count, std::vector<T>& out)
{
    try {
        out.assign(from, from + count);
        return true;
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

// The source of an offset of the held work: the undo copy when the work has its undo pair
// (the command saved it just before), else a checked copy of the current layers.
struct OffsetSource {
    const float* heights = nullptr;
    const uint8_t* paint = nullptr;
    std::vector<float> heightCopy;
    std::vector<uint8_t> paintCopy;

    bool take(const WorkGrid& g, bool withPaint)
    {
        if (has_undo_pair(g)) {
            heights = other_heights(g);
            paint = other_paint(g);
            return true;
        }
        if (!checked_copy(g.heights, g.cellCount, heightCopy)) return false;
        if (withPaint && !checked_copy(g.paint, g.cellCount, paintCopy)) return false;
        heights = heightCopy.data();
        paint = withPaint ? paintCopy.data() : nullptr;
        return true;
    }
};

// One row of the normal offset: the largest (r > 0) or smallest (r <= 0) of src + profile over
// the ball's footprint. A neighbour is looked at only when even the largest profile value (r,
// at the centre) could beat the best so far: in single precision x + p never exceeds x + r,
// so the skip changes no result.
template <bool Up>
void normal_row(const OffsetKernel& k, int32_t i)
{
    const int32_t nx = k.nx, R = k.R, side = R + 1;
    const float r = k.r;
    const float* src = k.src;
    float* out = k.dst + size_t(i) * size_t(nx);
    const int32_t k0 = std::max(0, i - R), k1 = std::min(k.ny - 1, i + R);
    for (int32_t j = 0; j < nx; ++j) {
        const float f = src[size_t(i) * size_t(nx) + size_t(j)];
        if (work_no_data(f)) continue;
        float best = f + r;
        for (int32_t kk = k0; kk <= k1; ++kk) {
            const int32_t t = kk > i ? kk - i : i - kk;
            const int32_t reach = k.reach[size_t(t)];
            if (reach < 0) continue;
            const float* row = src + size_t(kk) * size_t(nx);
            const float* prof = k.profile.data() + size_t(t) * size_t(side);
            const int32_t l0 = std::max(0, j - reach), l1 = std::min(nx - 1, j + reach);
            for (int32_t l = l0; l <= l1; ++l) {
                const float s = row[l];
                if (Up ? s + r > best : s + r < best) {
                    // Without data a neighbour takes no part (only a minimum could pick it).
                    if (!Up && work_no_data(s)) continue;
                    const float v = s + prof[l < j ? j - l : l - j];
                    if (Up ? v > best : v < best) best = v;
                }
            }
        }
        out[j] = best;
    }
}

// One row of the horizontal offset: the largest or smallest source height over the disc.
template <bool Up>
void horizontal_row(const OffsetKernel& k, int32_t i)
{
    const int32_t nx = k.nx, R = k.R;
    const float* src = k.src;
    float* out = k.dst + size_t(i) * size_t(nx);
    const int32_t k0 = std::max(0, i - R), k1 = std::min(k.ny - 1, i + R);
    for (int32_t j = 0; j < nx; ++j) {
        const float f = src[size_t(i) * size_t(nx) + size_t(j)];
        if (work_no_data(f)) continue;
        float best = f;
        for (int32_t kk = k0; kk <= k1; ++kk) {
            const int32_t reach = k.reach[size_t(kk > i ? kk - i : i - kk)];
            if (reach < 0) continue;
            const float* row = src + size_t(kk) * size_t(nx);
            const int32_t l0 = std::max(0, j - reach), l1 = std::min(nx - 1, j + reach);
            for (int32_t l = l0; l <= l1; ++l) {
                const float s = row[l];
                if (Up ? s > best : (s < best && !work_no_data(s))) best = s;
            }
        }
        out[j] = best;
    }
}

void offset_row(const OffsetKernel& k, int32_t i)
{
    const bool up = k.r > 0;
    if (k.normal) up ? normal_row<true>(k, i) : normal_row<false>(k, i);
    else up ? horizontal_row<true>(k, i) : horizontal_row<false>(k, i);
}

// What the calling thread does between its rows and at every poll: the progress of every band,
// the pump, and the operator's stop handed to the bands.
struct CallerReport {
    OffsetRun& run;
    OffsetKernel& k;
    uint64_t reported = 0;
    void operator()()
    {
        const uint64_t done = k.donePoints.load(std::memory_order_relaxed);
        if (done > reported) {
            run.host.progress_add(done - reported);
            reported = done;
        }
        run.host.progress_refresh();
        run.host.pump();
        if (!k.stop.load(std::memory_order_relaxed) && run.host.stop_requested())
            k.stop.store(1, std::memory_order_relaxed);
    }
};

// The rows of one band; with a report, the calling thread's band.
void offset_rows(OffsetKernel& k, const RowSlice& slice, CallerReport* report)
{
    for (int32_t i = slice.first; i < slice.end; ++i) {
        if (k.stop.load(std::memory_order_relaxed)) return;
        offset_row(k, i);
        k.donePoints.fetch_add(uint64_t(k.nx), std::memory_order_relaxed);
        if (report) (*report)();
    }
}

// The workers of one offset: each ends by counting itself finished; the calling thread waits
// for that count, never for a thread it cannot reach. Whatever way the offset is left, every
// worker is stopped at its next row and joined.
struct OffsetWorkers {
    OffsetKernel& k;
    std::mutex m;
    std::condition_variable cv;
    int32_t finished = 0;
    std::vector<std::thread> threads;

    explicit OffsetWorkers(OffsetKernel& kernel) : k(kernel) {}
    ~OffsetWorkers()
    {
        if (threads.empty()) return;
        k.stop.store(1, std::memory_order_relaxed);
        join();
    }
    // Starts a thread for the band; false when the system gives none.
    bool start(const RowSlice& slice)
    {
        try {
            threads.emplace_back([this, slice] {
                work_offset_band(k, slice);
                {
                    std::lock_guard<std::mutex> lock(m);
                    ++finished;
                }
                cv.notify_all();
            });
            return true;
        } catch (const std::system_error&) {
            return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // Waits up to `ms` for every worker to finish; true when they all have.
    bool wait_all(int32_t ms)
    {
        std::unique_lock<std::mutex> lock(m);
        const size_t started = threads.size();
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return size_t(finished) == started; });
    }
    void join()
    {
        for (std::thread& t : threads)
            if (t.joinable()) t.join();
        threads.clear();
    }
};

// Heights after a whole-work offset: the top, and for a lowering offset the underside.
void follow_heights(WorkGrid& g, float r)
{
    double top = -99999999.9;
    for (uint32_t i = 0; i < g.cellCount; ++i) {
        const float h = g.heights[i];
        if (work_no_data(h)) continue;
        top = std::max(top, double(h));
        if (r < 0.0f && double(h) < g.baseZ) g.bottomZ = g.baseZ = double(h);
    }
    g.topZ = top;
}

// The painted offsets (soft: any point within r can change).
int offset_marked(OffsetRun& run, float r, bool soft)
{
    WorkGrid& g = run.grid;
    const int32_t nx = g.nx, ny = g.ny;
    const double rr = double(r) * double(r);
    const double Rd = std::trunc(std::fabs(double(r)) / g.pitch);
    if (!(Rd >= 0) || Rd > kMaxRadiusPoints) return kOffsetNoMemory;
    const int32_t R = int32_t(Rd), side = R + 1;
    if (!offset_memory_fits(g, double(side) * double(side) * 5.0)) return kOffsetNoMemory;
    OffsetSource src;
    std::vector<float> profile;
    std::vector<uint8_t> inside;
    try {
        profile.assign(size_t(side) * size_t(side), 0.0f);
        inside.assign(size_t(side) * size_t(side), 0);
    } catch (const std::bad_alloc&) {
        return kOffsetNoMemory;
    }
    if (!src.take(g, true)) return kOffsetNoMemory;
    const bool normal = run.state.offset_direction == kOffsetDirNormal;
    for (int32_t t = 0; t <= R; ++t)
        for (int32_t d = 0; d <= R; ++d) {
            const double e = double(d * d + t * t) * g.cellArea;
            if (e > rr) continue;
            inside[size_t(t) * size_t(side) + size_t(d)] = 1;
            if (normal) profile[size_t(t) * size_t(side) + size_t(d)] = rr > 0 ? float(double(r) * std::sqrt(1.0 - e / rr)) : r;
        }

    for (int32_t i = 0; i < ny; ++i) {
        for (int32_t j = 0; j < nx; ++j) {
            const size_t at = size_t(i) * size_t(nx) + size_t(j);
            if (!(src.paint[at] & PaintBits::mark)) continue;
            const float h = src.heights[at];
            if (work_no_data(h)) continue;
            const float limit = r + h;
            for (int32_t kk = std::max(0, i - R); kk <= std::min(ny - 1, i + R); ++kk) {
                const int32_t t = kk > i ? kk - i : i - kk;
                for (int32_t l = std::max(0, j - R); l <= std::min(nx - 1, j + R); ++l) {
                    const int32_t d = l > j ? l - j : j - l;
                    const size_t tab = size_t(t) * size_t(side) + size_t(d);
                    if (!inside[tab]) continue;
                    const size_t to = size_t(kk) * size_t(nx) + size_t(l);
                    if (!soft && !(src.paint[to] & PaintBits::mark)) continue;
                    const float c = g.heights[to];
                    if (work_no_data(c)) continue;
                    const float v = h + profile[tab];
                    if (r <= 0.0f ? (c >= limit && v < c) : (c <= limit && v > c)) g.heights[to] = v;
                }
            }
        }
        run.host.progress_add(uint64_t(nx));
        run.host.progress_refresh();
        run.host.pump();
        if (run.host.stop_requested()) {
            std::memcpy(g.heights, src.heights, size_t(g.cellCount) * sizeof(float));
            return kOffsetCancelled;
        }
    }
    // A changed point only moved on in one direction, so it differs from its source now; it
    // loses its paint and line number. Done here, so that a stop above restores by heights.
    g.paintState = 0;
    for (uint32_t i = 0; i < g.cellCount; ++i) {
        if (g.heights[i] == src.heights[i]) continue;
        g.paint[i] = 0;
        if (!g.lines.empty()) g.lines[i] = 0;
        if (r > 0.0f) g.topZ = std::max(g.topZ, double(g.heights[i]));
    }
    return kOffsetDone;
}

void offset_z(WorkGrid& g, float r, bool markedOnly)
{
    g.paintState = 0;
    // Without the undo pair the current heights are shifted in place.
    const float* src = has_undo_pair(g) ? other_heights(g) : g.heights;
    for (uint32_t i = 0; i < g.cellCount; ++i) {
        if (markedOnly && !(g.paint[i] & PaintBits::mark)) continue;
        if (work_no_data(src[i])) continue;
        g.heights[i] = r + src[i];
        g.paint[i] = 0;
        if (!g.lines.empty()) g.lines[i] = 0;
        g.topZ = std::max(g.topZ, double(g.heights[i]));
    }
    if (r < 0.0f) follow_heights(g, r);
}

}  // namespace

void work_alloc_row_slices(WorkState& state, int32_t count)
{
    state.row_slices.assign(size_t(std::max(count, 1)), RowSlice{});
}

void work_offset_bands(int32_t ny, int32_t threadCount, std::vector<RowSlice>& out)
{
    const int32_t n = std::max(threadCount, 1);
    out.assign(size_t(n), RowSlice{});
    for (int32_t b = 0; b < n; ++b) {
        out[size_t(b)].first = int32_t(int64_t(ny) * b / n);
        out[size_t(b)].end = int32_t(int64_t(ny) * (b + 1) / n);
        out[size_t(b)].ownThread = b < n - 1 ? 1 : 0;
    }
}

int work_offset_build_kernel(OffsetKernel& k, const WorkGrid& grid, float r, int32_t direction)
{
    const double rr = double(r) * double(r);
    const double Rd = std::trunc(std::fabs(double(r)) / grid.pitch);
    if (!(Rd >= 0) || Rd > kMaxRadiusPoints) return kOffsetNoMemory;
    const int32_t R = int32_t(Rd), side = R + 1;
    k.r = r;
    k.R = R;
    k.normal = direction == kOffsetDirHorizontal ? 0 : 1;
    k.nx = grid.nx;
    k.ny = grid.ny;
    const double tableBytes = k.normal ? double(side) * double(side) * sizeof(float) : 0.0;
    if (!offset_memory_fits(grid, tableBytes + double(side) * sizeof(int32_t))) return kOffsetNoMemory;
    try {
        k.reach.assign(size_t(side), -1);
        k.profile.assign(k.normal ? size_t(side) * size_t(side) : 0, 0.0f);
    } catch (const std::bad_alloc&) {
        k.reach.clear();
        k.profile.clear();
        return kOffsetNoMemory;
    }
    const double k2 = std::trunc(rr / grid.cellArea);
    for (int32_t t = 0; t <= R; ++t) {
        const double radicand = k2 - double(t) * double(t);
        if (radicand < 0) continue;
        // A rounding of r / pitch against r^2 / pitch^2 must not reach past the table.
        const int32_t reach = std::min(R, int32_t(std::trunc(std::sqrt(radicand))));
        k.reach[size_t(t)] = reach;
        if (!k.normal) continue;
        for (int32_t d = 0; d <= reach; ++d) {
            const double e = (double(d) * d + double(t) * t) * grid.cellArea;
            float p = 0.0f;
            if (e <= rr) p = rr > 0 ? float(double(r) * std::sqrt(1.0 - e / rr)) : r;
            k.profile[size_t(t) * size_t(side) + size_t(d)] = p;
        }
    }
    return kOffsetDone;
}

void work_offset_band(OffsetKernel& k, const RowSlice& slice)
{
    offset_rows(k, slice, nullptr);
}

int work_offset_grid(OffsetRun& run, float* dst, const float* src, float r, int32_t direction)
{
    OffsetKernel k;
    const int rc = work_offset_build_kernel(k, run.grid, r, direction);
    if (rc != kOffsetDone) return rc;
    k.dst = dst;
    k.src = src;

    std::vector<RowSlice>& slices = run.state.row_slices;
    work_offset_bands(run.grid.ny, run.threadCount, slices);
    CallerReport report{run, k};
    {
        OffsetWorkers workers(k);
        std::vector<size_t> onCaller;
        for (size_t b = 0; b + 1 < slices.size(); ++b) {
            // A band the system gives no thread to runs on the calling thread after its own.
            if (!workers.start(slices[b])) {
                slices[b].ownThread = 0;
                onCaller.push_back(b);
            }
        }
        offset_rows(k, slices.back(), &report);
        for (size_t b : onCaller) offset_rows(k, slices[b], &report);
        if (!workers.threads.empty()) {
            for (;;) {
                const bool all = workers.wait_all(kOffsetPollMs);
                report();
                if (all) break;
            }
            workers.join();
        }
    }
    return k.stop.load(std::memory_order_relaxed) ? kOffsetCancelled : kOffsetDone;
}

int work_offset_whole(OffsetRun& run, float r)
{
    WorkGrid& g = run.grid;
    OffsetSource src;
    if (!src.take(g, false)) return kOffsetNoMemory;
    const int32_t direction = run.state.offset_direction == kOffsetDirHorizontal ? kOffsetDirHorizontal : kOffsetDirNormal;
    const int rc = work_offset_grid(run, g.heights, src.heights, r, direction);
    if (rc == kOffsetCancelled) std::memcpy(g.heights, src.heights, size_t(g.cellCount) * sizeof(float));
    if (rc != kOffsetDone) return rc;
    follow_heights(g, r);
    g.paintState = 0;
    std::memset(g.paint, 0, g.cellCount);
    work_clear_line_layer(g);
    return kOffsetDone;
}

int work_offset_marked(OffsetRun& run, float r)
{
    return offset_marked(run, r, false);
}

int work_offset_marked_soft(OffsetRun& run, float r)
{
    return offset_marked(run, r, true);
}

void work_offset_z(WorkGrid& grid, float r)
{
    offset_z(grid, r, false);
}

void work_offset_z_marked(WorkGrid& grid, float r)
{
    offset_z(grid, r, true);
}
