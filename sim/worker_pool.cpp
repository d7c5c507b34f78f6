// The cutting worker pool.
#include "sim/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <system_error>

#include "sim/kernel.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
static inline void cpu_relax() { _mm_pause(); }
#else
static inline void cpu_relax() {}
#endif

namespace {

constexpr int32_t kRun = 1, kDone = 2, kQuit = -1;

// Bands per thread of a shared stamp. One: a band that moves to another thread costs that
// thread the band's rows from the other's cache, more than the finer balance of smaller bands
// brings (measured with BM_StampBallR5 at 8 workers: 21 us a stamp with one band a thread, 23 us
// with two, 25 us with three). A thread the system holds back before it starts leaves its band
// to the first one done; the share tuner asks for fewer workers when that keeps happening.
constexpr int32_t kBandsPerThread = 1;

using Clock = std::chrono::steady_clock;

// Spins while `busy()` holds, at most `micros` microseconds and `count` pauses. Returns true
// when the condition ended within the spin.
template <class Busy>
bool spin_while(Busy busy, int32_t micros, int32_t count)
{
    const Clock::time_point end = Clock::now() + std::chrono::microseconds(micros);
    for (int32_t i = 0; i < count; ++i) {
        if (!busy()) return true;
        cpu_relax();
        // The clock is read every few pauses only: a pause takes tens of cycles.
        if ((i & 15) == 15 && Clock::now() >= end) break;
    }
    return !busy();
}

// Calls fn with an address inside the n bytes at p in every cache line they touch (never one
// outside them: the line's other bytes may belong to memory that is not the caller's to read).
template <class Fn>
void each_line(const void* p, size_t n, Fn fn)
{
    const char* a = static_cast<const char*>(p);
    const char* const end = a + n;
    while (a < end) {
        fn(a);
        a += 64 - (reinterpret_cast<uintptr_t>(a) & 63);
    }
}

// Asks at once for the lines of the stamp's values that the caller wrote for this stamp, so
// that the walk does not meet their misses one after another.
void prefetch_job(const StampJob& job)
{
    auto ask = [](const char* line) { __builtin_prefetch(line); };
    each_line(&job, sizeof job, ask);
    each_line(job.move, sizeof *job.move, ask);
    each_line(&job.ks->grid, sizeof job.ks->grid, ask);
    each_line(job.ks->meshColumns.data(), job.ks->meshColumns.size(), ask);
}

uint64_t claim_word(uint32_t epoch, uint32_t next, uint32_t end)
{
    return (uint64_t(epoch) << 32) | (uint64_t(next) << 16) | uint64_t(end);
}

// Takes one band of stamp `epoch` from `run`: its first when `front`, else its last. Returns
// the band, or -1 when the run has none left.
int32_t claim_band(BandRun& run, uint32_t epoch, bool front)
{
    uint64_t c = run.claim.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t next = uint32_t(c >> 16) & 0xFFFF, end = uint32_t(c) & 0xFFFF;
        if (uint32_t(c >> 32) != epoch || next >= end) return -1;
        const uint64_t taken = front ? claim_word(epoch, next + 1, end) : claim_word(epoch, next, end - 1);
        if (run.claim.compare_exchange_weak(c, taken, std::memory_order_acq_rel, std::memory_order_acquire))
            return int32_t(front ? next : end - 1);
    }
}

// Takes and runs bands of stamp `epoch` until none is left: those of run `own` first, then
// those of the other runs from their ends. The job is read only after a band was taken: until
// that band is done the stamp cannot end, so it stays valid. A thread's first band of its own
// run counts its time from when the stamp was dealt out, so that the learning gives a thread
// that starts late fewer rows; the walk alone is timed too, for the tuner.
void take_bands(WorkerPool& pool, uint32_t epoch, size_t own)
{
    bool first = true;
    const size_t runs = pool.runs.size();
    for (size_t j = 0; j < runs; ++j) {
        BandRun& run = *pool.runs[(own + j) % runs];
        for (int32_t band; (band = claim_band(run, epoch, j == 0)) >= 0;) {
            // The run's line, just taken, holds the stamp and the rows of its first band.
            const StampJob& job = *run.job;
            RowBand& b = *pool.bands[size_t(band)];
            const Clock::time_point taken = Clock::now();
            const Clock::time_point t0 = first && j == 0 ? run.dealt : taken;
            if (first) prefetch_job(job);
            first = false;
            b.cutBy = int32_t(own);
            if (band == run.firstBand) {
                b.firstRow = run.firstRow;
                b.lastRow = run.lastRow;
            } else {
                b.firstRow = pool.splitRows[size_t(band)].first;
                b.lastRow = pool.splitRows[size_t(band)].second;
            }
            sim_stamp_rows(job, b.firstRow, b.lastRow, b.band);
            const Clock::time_point end = Clock::now();
            b.nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(end - t0).count();
            b.walkNanos = std::chrono::duration_cast<std::chrono::nanoseconds>(end - taken).count();
            b.done.store(epoch, std::memory_order_release);
            if (pool.remaining.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
                pool.callerParked.load(std::memory_order_seq_cst))
                pool.remaining.notify_all();
        }
    }
}

uint32_t run_epoch(uint64_t claim) { return uint32_t(claim >> 32); }

// Waits until the worker's run belongs to a stamp other than `seen`, its `go` moves from
// `seenGo` (a parked worker is woken through it) or it is told to quit. The quit is looked at
// too: a worker that read `go` just after the stop moved it would otherwise wait for ever.
void wait_for_stamp(WorkerSlot& slot, const BandRun& run, uint32_t seen, uint32_t seenGo)
{
    const WorkerPool& pool = *slot.pool;
    auto same = [&](std::memory_order order) {
        return run_epoch(run.claim.load(order)) == seen && slot.go.load(order) == seenGo && !pool.quit.load(order);
    };
    if (!spin_while([&] { return same(std::memory_order_acquire); }, pool.spinMicros, pool.spinCount)) {
        slot.parked.store(1, std::memory_order_seq_cst);
        while (same(std::memory_order_seq_cst)) slot.go.wait(seenGo, std::memory_order_seq_cst);
        slot.parked.store(0, std::memory_order_relaxed);
    }
}

// Wakes the slot's worker when it is parked; a spinning one sees its run change.
void wake_worker(WorkerSlot& slot)
{
    if (!slot.parked.load(std::memory_order_seq_cst)) return;
    slot.go.fetch_add(1, std::memory_order_seq_cst);
    slot.go.notify_one();
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Shared stamps measured before the tuner decides, and stamps run alone before it tries a
// worker again once none paid: the first rest, and the longest after tries that kept failing.
constexpr int32_t kTuneStamps = 32;
constexpr int32_t kRestStamps = 1000;
constexpr int32_t kLongestRest = 16000;
// A window after the run's first ends at once, as one that did not pay, once its first few
// stamps took more than twice what one thread alone would have and lost more than a few stamps'
// time: on a machine whose cores are all taken, a worker the system holds back mid-band can hold
// a stamp up for a whole time slice, and the rest of the window would lose as much again.
constexpr int32_t kFailFirstStamps = 4;
constexpr double kFailSlower = 2.0;
constexpr double kFailLostStamps = 4.0;
// Shared stamps between two measures of one thread alone, and unshared stamps during a rest.
constexpr int32_t kMeasureShared = 1024;
constexpr int32_t kMeasureResting = 128;
// Shared stamps for which a count that brought nothing over the one before is not tried again;
// windows between tries of fewer workers, the first and the longest.
constexpr int32_t kCeilingStamps = 2048;
constexpr int32_t kFewerWindows = 16;
constexpr int32_t kLongestFewer = 128;

}  // namespace

int thr_spawn_worker_thread(WorkerSlot& slot)
{
    try {
        slot.thread = std::thread(sim_stamp_worker, std::ref(slot));
    } catch (const std::system_error&) {
        return 0;
    }
    return 1;
}

void sim_stamp_worker(WorkerSlot& slot)
{
    WorkerPool& pool = *slot.pool;
    const BandRun& run = *pool.runs[size_t(slot.index)];
    uint32_t seen = run_epoch(run.claim.load(std::memory_order_acquire));
    uint32_t seenGo = slot.go.load(std::memory_order_acquire);
    slot.state.store(kDone, std::memory_order_release);
    slot.state.notify_all();
    for (;;) {
        wait_for_stamp(slot, run, seen, seenGo);
        if (pool.quit.load(std::memory_order_acquire)) {
            slot.state.store(kQuit, std::memory_order_release);
            return;
        }
        seen = run_epoch(run.claim.load(std::memory_order_acquire));
        seenGo = slot.go.load(std::memory_order_acquire);
        take_bands(pool, seen, size_t(slot.index));
    }
}

void thr_start_workers(WorkerPool& pool, int32_t threadnc)
{
    thr_stop_workers(pool);
    pool.threadnc = threadnc < 0 ? 0 : threadnc;
    pool.slots.clear();
    pool.quit.store(0, std::memory_order_relaxed);
    for (ShareTuner& t : pool.tuners) t = ShareTuner{};
    pool.rowCost = RowCost{};
    if (pool.threadnc == 0) return;
    // The first look at the free cores, before any worker runs: the caller alone is ours.
    pool.cores.usable = pool.usableCores > 0 ? pool.usableCores : cpu_usable_count();
    pool.cores.others = -1;
    pool.cores.next = Clock::time_point{};
    thr_free_workers(pool, 0);
    pool.slots.reserve(size_t(pool.threadnc));
    for (int32_t i = 0; i < pool.threadnc; ++i) {
        auto slot = std::make_unique<WorkerSlot>();
        slot->index = i;
        slot->pool = &pool;
        pool.slots.push_back(std::move(slot));
        if (pool.runs.size() <= size_t(i)) pool.runs.push_back(std::make_unique<BandRun>());
    }
    for (int32_t i = 0; i + 1 < pool.threadnc; ++i) {
        WorkerSlot& slot = *pool.slots[size_t(i)];
        slot.state.store(kRun, std::memory_order_relaxed);
        slot.isThread = pool.spawn(slot) == 1 ? 1 : 0;
        if (!slot.isThread) slot.state.store(kDone, std::memory_order_relaxed);
    }
    // Every thread has read the stamp number before the first stamp changes it.
    for (auto& slot : pool.slots)
        if (slot->isThread)
            while (slot->state.load(std::memory_order_acquire) == kRun) slot->state.wait(kRun, std::memory_order_acquire);
    pool.started = 1;
}

void thr_stop_workers(WorkerPool& pool)
{
    pool.quit.store(1, std::memory_order_release);
    for (auto& slot : pool.slots) {
        if (!slot->isThread) continue;
        slot->go.fetch_add(1, std::memory_order_seq_cst);
        slot->go.notify_all();
    }
    for (auto& slot : pool.slots) {
        if (!slot->isThread) continue;
        if (slot->thread.joinable()) slot->thread.join();
        slot->isThread = 0;
    }
    pool.started = 0;
}

WorkerPool::~WorkerPool() { thr_stop_workers(*this); }

int32_t thr_worker_thread_count(const WorkerPool& pool)
{
    int32_t n = 0;
    for (const auto& slot : pool.slots) n += slot->isThread;
    return n;
}

namespace {

// Calls fn with an address in every line of a band that the merge and the learning read: the
// band's own lines up to its walk's scratch, which the merge does not read, and its row sums.
template <class Fn>
void each_band_line(const RowBand& band, Fn fn)
{
    const char* b = reinterpret_cast<const char*>(&band);
    each_line(b, size_t(reinterpret_cast<const char*>(&band.band.qScratch) - b), fn);
    for (const LineVector<double>* v : {&band.band.rowVolume, &band.band.rowMoment})
        each_line(v->data(), v->size() * sizeof(double), fn);
}

// Reads a byte of every such line, so that the lines move into the caller's cache while it
// waits: prefetches of lines that another core changed did not arrive before the merge on the
// machines measured.
uint32_t touch_band(const RowBand& band)
{
    uint32_t sum = 0;
    each_band_line(band, [&](const char* line) { sum += uint32_t(*static_cast<const volatile char*>(line)); });
    return sum;
}

}  // namespace

void thr_prefetch_band(const RowBand& band)
{
    each_band_line(band, [](const char* line) { __builtin_prefetch(line); });
}

RowBand& thr_band_slot(WorkerPool& pool, int32_t k, int32_t bands)
{
    if (bands <= 1) return pool.direct;
    return *pool.bands[size_t(k)];
}

int32_t thr_split_rows(int32_t firstRow, int32_t endRow, double centreRow, double radius, int32_t count,
                       std::vector<std::pair<int32_t, int32_t>>& out, std::vector<double>* weights,
                       const RowCost* cost)
{
    out.clear();
    if (weights) weights->clear();
    if (endRow < firstRow || count < 1) return 0;
    const int32_t rows = endRow - firstRow + 1;
    if (count > rows) count = rows;
    // A row's weight is its chord through the circle, plus one cell for the walk's set-up,
    // times its learnt factor. The caller works this out before any worker can start, so it is
    // kept short: single precision (the bands only balance the work; the cut does not depend on
    // them), four rows at a time, and the running sum kept as prefix sums.
    thread_local std::vector<float> rowWeight, prefix;
    const size_t padded = (size_t(rows) + 3) & ~size_t(3);
    rowWeight.resize(padded);
    prefix.resize(padded + 1);
    float* const rw = rowWeight.data();
    const int32_t tipRow = int32_t(std::lround(centreRow));
    // Row offsets are taken from the tip's row, so that they stay small whatever the grid.
    const float frac = float(centreRow - double(tipRow)), r2 = float(radius * radius);
    const float first = float(int64_t(firstRow) - tipRow);
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f), rr = _mm_set1_ps(r2);
    const __m128 step = _mm_set_ps(3, 2, 1, 0), base = _mm_set1_ps(first - frac);
    for (; i < padded; i += 4) {
        const __m128 d = _mm_add_ps(_mm_add_ps(base, _mm_set1_ps(float(i))), step);
        const __m128 c = _mm_max_ps(_mm_sub_ps(rr, _mm_mul_ps(d, d)), zero);
        _mm_storeu_ps(rw + i, _mm_add_ps(one, _mm_mul_ps(two, _mm_sqrt_ps(c))));
    }
#endif
    for (; i < padded; ++i) {
        const float d = first - frac + float(i);
        const float c = r2 - d * d;
        rw[i] = 1.0f + (c > 0 ? 2.0f * std::sqrt(c) : 0.0f);
    }
    if (cost && cost->radius >= 0) {
        const int64_t base = int64_t(firstRow) - tipRow + cost->radius;  // the factor of row firstRow
        const int64_t from = std::max<int64_t>(0, -base);
        const int64_t to = std::min<int64_t>(rows, int64_t(cost->factor.size()) - base);
        const std::vector<float>& f = cost->factor;
        for (int64_t k = from; k < to; ++k) rw[k] *= f[size_t(base + k)];
    }
    // Prefix sums: prefix[k] is the weight of the rows before row firstRow + k.
    float* const pre = prefix.data();
    for (size_t k = size_t(rows); k < padded; ++k) rw[k] = 0;
    pre[0] = 0;
    size_t k = 0;
#if defined(__SSE2__)
    // Four at a time: the sums within the four by two shifted adds, then what came before.
    __m128 carry = _mm_setzero_ps();
    for (; k < padded; k += 4) {
        __m128 x = _mm_loadu_ps(rw + k);
        x = _mm_add_ps(x, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(x), 4)));
        x = _mm_add_ps(x, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(x), 8)));
        x = _mm_add_ps(x, carry);
        _mm_storeu_ps(pre + k + 1, x);
        carry = _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 3, 3));
    }
#endif
    for (; k < padded; ++k) pre[k + 1] = pre[k] + rw[k];
    const float total = pre[rows];

    int32_t iy = 0;  // rows from firstRow
    for (int32_t made = 0; iy < rows; ++made) {
        const int32_t start = iy;
        if (made + 1 == count) {
            iy = rows - 1;  // the last band takes the rows left
        } else {
            // Close the band before the row whose middle lies past the band's share, leaving a
            // row for each band still to come.
            const float bound = total * float(made + 1) / float(count);  // the work up to this band's end
            const int32_t lastFree = rows - 1 - (count - made - 1);
            // The middles of the rows rise with the row (every weight is positive): the band
            // ends before the first one past the bound, found by halving.
            int32_t lo = iy + 1, hi = lastFree + 1;  // the first row past the bound is in lo..hi
            while (lo < hi) {
                const int32_t mid = lo + (hi - lo) / 2;
                if (pre[mid] + rw[mid] / 2 > bound) hi = mid;
                else lo = mid + 1;
            }
            iy = lo - 1;
        }
        out.emplace_back(firstRow + start, firstRow + iy);
        if (weights) weights->push_back(double(pre[iy + 1] - pre[start]));
        ++iy;
    }
    return int32_t(out.size());
}

void thr_learn_row_cost(RowCost& cost, const WorkerPool& pool, int32_t bands, double centreRow, double radius)
{
    const int32_t r = int32_t(std::ceil(radius)) + 1;
    if (cost.radius != r) {
        cost.radius = r;
        cost.factor.assign(size_t(2 * r + 1), 1.0f);
    }
    double time = 0, work = 0;
    for (int32_t k = 0; k < bands; ++k) {
        time += double(pool.bands[size_t(k)]->nanos);
        work += pool.bandWeight[size_t(k)];
    }
    if (!(time > 0) || !(work > 0)) return;
    const int32_t tipRow = int32_t(std::lround(centreRow));  // as the split has it
    const int64_t size = int64_t(cost.factor.size());
    float* const factor = cost.factor.data();
    for (int32_t k = 0; k < bands; ++k) {
        const RowBand& b = *pool.bands[size_t(k)];
        const double w = pool.bandWeight[size_t(k)];
        if (!(w > 0)) continue;
        // Half way towards the measured cost, at most a factor 2 a stamp: a band the system
        // held back once moves its rows' weights little.
        const float ratio = float(std::clamp(std::sqrt(double(b.nanos) / time * work / w), 0.5, 2.0));
        const int64_t from = std::max<int64_t>(0, int64_t(b.firstRow) - tipRow + r);
        const int64_t to = std::min<int64_t>(size, int64_t(b.lastRow) - tipRow + r + 1);
        for (int64_t o = from; o < to; ++o) factor[o] = std::min(std::max(factor[o] * ratio, 1.0f / 16), 16.0f);
    }
}

ShareTuner& thr_share_tuner(WorkerPool& pool, double cells)
{
    return pool.tuners[cells < 12000 ? 0 : cells < 48000 ? 1 : 2];
}

int32_t thr_system_ready_threads(FreeCores& cores) { return cores.reader.read(); }

int32_t thr_free_workers(WorkerPool& pool, int32_t threads)
{
    FreeCores& c = pool.cores;
    const Clock::time_point now = Clock::now();
    if (c.others < 0 || now >= c.next) {
        c.next = now + std::chrono::microseconds(pool.lookMicros);
        const int32_t ready = pool.readyCount(c);
        if (ready >= 0) {
            // The caller runs; so does every worker that is not parked (spinning, or ready to).
            int32_t ours = 1;
            for (const auto& slot : pool.slots)
                if (slot->isThread && !slot->parked.load(std::memory_order_relaxed)) ++ours;
            const float seen = float(std::max(0, ready - ours));
            // The count is of one moment: a quarter of each look keeps what is ready for a while.
            c.others = c.others < 0 ? seen : c.others + 0.25f * (seen - c.others);
        }
    }
    const int32_t others = c.others < 0 ? 0 : int32_t(std::lround(c.others));
    return std::clamp(c.usable - others - 1, 1, std::max(threads, 1));
}

int32_t thr_share_count(ShareTuner& t, int32_t allowed)
{
    t.timed = 0;
    if (t.active < 0) t.active = allowed;
    if (t.active > allowed) {
        // Fewer cores free: fewer workers at once, measured anew.
        t.active = allowed;
        t.stamps = 0;
        t.cells = t.alone = t.shared = 0;
        t.triedFrom = 0;
    }
    if (t.active == 0) {
        // A rest ends early when more cores came free than when it began.
        if (t.restStamps > 0 && allowed <= t.restFree + 1) {
            --t.restStamps;
            if (--t.measureIn < 0) {
                t.measureIn = kMeasureResting;
                t.timed = 1;
            }
            return 0;
        }
        // The rest measured one thread alone: the try measures the worker. What the counts
        // above it brought before the rest no longer holds.
        t.restStamps = 0;
        t.measuring = 0;
        t.measureIn = kMeasureShared;
        t.ceiling = t.ceilingStamps = 0;
        t.active = allowed > 0 ? 1 : 0;
    }
    if (t.measuring == 0 && --t.measureIn < 0) {
        t.measureIn = kMeasureShared;
        t.measuring = 2;
    }
    if (t.measuring > 0) {
        t.timed = --t.measuring == 0 ? 1 : 0;
        return 0;
    }
    return t.active;
}

int32_t thr_time_alone(const ShareTuner& t) { return t.timed; }

void thr_alone_result(ShareTuner& t, double pace)
{
    if (!(pace > 0)) return;
    t.alonePace[size_t(t.nextPace)] = pace;
    t.nextPace = (t.nextPace + 1) % int32_t(t.alonePace.size());
}

double thr_alone_pace(const ShareTuner& t)
{
    const std::array<double, 3>& p = t.alonePace;
    if (p[0] > 0 && p[1] > 0 && p[2] > 0) return std::max(std::min(p[0], p[1]), std::min(std::max(p[0], p[1]), p[2]));
    double least = 0;
    for (double v : p)
        if (v > 0 && (least == 0 || v < least)) least = v;
    return least;
}

void thr_share_result(ShareTuner& t, int32_t allowed, double alone, double shared, double cells)
{
    t.alone += alone;
    t.shared += shared;
    t.cells += cells;
    if (t.ceilingStamps > 0 && --t.ceilingStamps == 0) t.ceiling = 0;
    ++t.stamps;
    const bool failing = t.windows > 0 && t.stamps >= kFailFirstStamps && t.shared > kFailSlower * t.alone &&
                         t.shared - t.alone > kFailLostStamps * t.alone / t.stamps;
    if (t.stamps < kTuneStamps && !failing) return;
    ++t.windows;
    const double speedup = t.shared > 0 ? t.alone / t.shared : 0.0;
    const double pace = t.cells > 0 ? t.shared / t.cells : 0.0;
    const int32_t k = t.active;
    auto cap_at = [&](int32_t count) {
        t.ceiling = count;
        t.ceilingStamps = kCeilingStamps;
    };
    if (speedup < 1.0) {
        // The workers cost more than they bring: half as many, or none for a while, the longer
        // the more tries failed one after another.
        t.active = k / 2;
        cap_at(k);
        if (t.active == 0) {
            t.restLength = t.restLength == 0 ? kRestStamps : std::min(2 * t.restLength, kLongestRest);
            t.restStamps = t.restLength;
            t.restFree = allowed;
        }
        t.triedFrom = 0;
    } else if (t.triedFrom > 0) {
        // A count tried against the one before: more workers stay when the stamps got faster,
        // fewer when they got no slower.
        const bool more = k > t.triedFrom;
        if (more ? pace > 0.97 * t.triedPace : pace > t.triedPace) {
            t.active = t.triedFrom;
            if (more) cap_at(k);
            else t.fewerEvery = std::min(2 * t.fewerEvery, kLongestFewer);
        } else if (!more) {
            t.fewerEvery = kFewerWindows;
        }
        t.fewerIn = t.fewerEvery;
        t.triedFrom = 0;
    } else {
        if (k == 1) t.restLength = 0;  // one worker pays: the next rest is a short one again
        if (t.fewerEvery == 0) t.fewerIn = t.fewerEvery = kFewerWindows;
        const int32_t top = t.ceiling > 0 ? std::min(allowed, t.ceiling - 1) : allowed;
        if (k < top || (k > 1 && --t.fewerIn <= 0)) {
            t.triedFrom = k;
            t.triedPace = pace;
            t.active = k < top ? std::min(top, k + std::max(1, k / 2)) : k - std::max(1, k / 4);
        }
    }
    t.stamps = 0;
    t.cells = t.alone = t.shared = 0;
}

namespace {

// One band on the caller, the stamp unshared.
int32_t run_alone(WorkerPool& pool, const StampJob& job, int32_t firstRow, int32_t endRow)
{
    pool.direct.firstRow = firstRow;
    pool.direct.lastRow = endRow;
    sim_stamp_rows(job, firstRow, endRow, pool.direct.band);
    return 1;
}

// Deals the `n` bands of stamp `epoch` out to the first `asked` workers and the caller, in slot
// order, each a run of neighbouring bands of about equal work, the caller the last; wakes the
// parked ones among them.
void deal_bands(WorkerPool& pool, const StampJob& job, int32_t n, int32_t asked, uint32_t epoch)
{
    const std::vector<std::pair<int32_t, int32_t>>& rows = pool.splitRows;
    const Clock::time_point dealt = Clock::now();
    std::vector<int32_t>& part = pool.partSlots;
    part.clear();
    for (auto& slot : pool.slots) {
        if (int32_t(part.size()) == asked) break;
        if (slot->isThread) part.push_back(slot->index);
    }
    part.push_back(int32_t(pool.slots.size() - 1));
    // A member's run is its call: a spinning worker starts when it sees its run change. The
    // runs of the others keep an earlier stamp's number, so that nobody takes a band of them.
    // The stores go out together; the fence orders them before the look at who is parked (a
    // worker marks itself parked before it looks at its run once more).
    const size_t members = part.size();
    for (size_t m = 0; m < members; ++m) {
        const uint32_t a = uint32_t(size_t(n) * m / members), e = uint32_t(size_t(n) * (m + 1) / members);
        BandRun& run = *pool.runs[size_t(part[m])];
        run.job = &job;
        run.dealt = dealt;
        run.firstBand = int32_t(a);
        run.firstRow = rows[a].first;
        run.lastRow = rows[a].second;
        run.claim.store(claim_word(epoch, a, e), std::memory_order_release);
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (size_t m = 0; m + 1 < members; ++m) wake_worker(*pool.slots[size_t(part[m])]);
}

// Waits for the `n` bands of stamp `epoch` that other threads still cut: a bounded spin, then
// parked on the count of bands left. While it waits, the caller reads the lines of the bands
// already done: the merge and the learning then find them in its cache.
void wait_for_bands(WorkerPool& pool, int32_t n, uint32_t epoch)
{
    std::vector<int32_t>& unfetched = pool.unfetched;
    unfetched.clear();
    for (int32_t k = 0; k < n; ++k) unfetched.push_back(k);
    uint32_t touched = 0;
    auto fetch_done = [&] {
        size_t kept = 0;
        for (int32_t k : unfetched) {
            const RowBand& b = *pool.bands[size_t(k)];
            if (b.done.load(std::memory_order_acquire) == epoch) touched += touch_band(b);
            else unfetched[kept++] = k;
        }
        unfetched.resize(kept);
    };
    auto busy = [&] {
        if (!unfetched.empty()) fetch_done();
        return pool.remaining.load(std::memory_order_acquire) != 0;
    };
    if (!spin_while(busy, pool.spinMicros * 4, pool.spinCount)) {
        pool.callerParked.store(1, std::memory_order_seq_cst);
        for (int32_t r; (r = pool.remaining.load(std::memory_order_seq_cst)) != 0;)
            pool.remaining.wait(r, std::memory_order_seq_cst);
        pool.callerParked.store(0, std::memory_order_relaxed);
    }
    pool.touched = touched;
}

// What the `n` bands of the last shared stamp, over a window of `cells` cells, would have taken
// on one thread, in seconds: the window at the measured pace of one thread alone, and at most
// the bands' work at the pace of the fastest band's walk (a band walks slower the more threads
// share: its first rows are not in its cache). A band whose thread the system held back, the
// caller's included, does not count.
double alone_estimate(const WorkerPool& pool, const ShareTuner& tuner, int32_t n, double cells)
{
    double total = 0, fastest = 0;
    for (int32_t k = 0; k < n; ++k) {
        const double w = pool.bandWeight[size_t(k)];
        total += w;
        if (!(w > 0)) continue;
        const double pace = double(pool.bands[size_t(k)]->walkNanos) * 1e-9 / w;
        if (fastest == 0 || pace < fastest) fastest = pace;
    }
    const double bound = fastest * total, measured = thr_alone_pace(tuner) * cells;
    return measured > 0 && measured < bound ? measured : bound;
}

// Cells of the stamp's window.
double window_cells(const StampJob& job, int32_t firstRow, int32_t endRow)
{
    return double(int64_t(endRow) - firstRow + 1) * double(int64_t(job.move->endCol) - job.move->firstCol + 1);
}

// Runs the stamp of `cells` cells unshared and times it for `tuner`: its time per cell.
int32_t run_alone_timed(WorkerPool& pool, ShareTuner& tuner, const StampJob& job, int32_t firstRow, int32_t endRow,
                        double cells)
{
    const Clock::time_point began = Clock::now();
    run_alone(pool, job, firstRow, endRow);
    thr_alone_result(tuner, seconds_since(began) / cells);
    return 1;
}

}  // namespace

int32_t thr_run_bands(WorkerPool& pool, const StampJob& job, int32_t firstRow, int32_t endRow, int split)
{
    const int32_t threads = pool.started ? thr_worker_thread_count(pool) : 0;
    if (!split || threads == 0 || pool.threadnc <= 1 || endRow <= firstRow) return run_alone(pool, job, firstRow, endRow);
    const Clock::time_point began = Clock::now();
    const int32_t allowed = pool.tune ? thr_free_workers(pool, threads) : threads;
    const double cells = window_cells(job, firstRow, endRow);
    ShareTuner& tuner = thr_share_tuner(pool, cells);
    const int32_t asked = pool.tune ? thr_share_count(tuner, allowed) : threads;
    const double p = job.ks->grid.pitch;
    const double centreRow = job.tip[1] / p, radius = job.reach / p;
    if (asked == 0) {
        if (thr_time_alone(tuner)) return run_alone_timed(pool, tuner, job, firstRow, endRow, cells);
        return run_alone(pool, job, firstRow, endRow);
    }

    const int32_t want = std::min<int32_t>((asked + 1) * kBandsPerThread, 0xFFFF);
    const int32_t n = thr_split_rows(firstRow, endRow, centreRow, radius, want, pool.splitRows, &pool.bandWeight,
                                     pool.learn ? &pool.rowCost : nullptr);
    if (n <= 1) return run_alone(pool, job, firstRow, endRow);
    // Each band's rows are written into its slot by the thread that cuts it, so that the slots
    // stay on the lines of the threads that use them.
    while (pool.bands.size() < size_t(n)) pool.bands.push_back(std::make_unique<RowBand>());
    pool.bandCount = n;
    pool.remaining.store(n, std::memory_order_relaxed);
    const uint32_t epoch = ++pool.epoch;
    deal_bands(pool, job, n, asked, epoch);
    // The caller takes bands too, then waits for the ones still being cut.
    take_bands(pool, epoch, pool.slots.size() - 1);
    wait_for_bands(pool, n, epoch);
    if (pool.learn) thr_learn_row_cost(pool.rowCost, pool, n, centreRow, radius);
    if (pool.tune) thr_share_result(tuner, allowed, alone_estimate(pool, tuner, n, cells), seconds_since(began), cells);
    return n;
}
