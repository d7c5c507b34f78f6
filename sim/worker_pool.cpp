// The cutting worker pool.
#include "sim/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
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

// Bands per thread of a shared stamp: enough that a thread the system holds back leaves little
// for the others to wait for, few enough that the merge stays small.
constexpr int32_t kBandsPerThread = 3;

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

uint64_t claim_word(uint32_t epoch, uint32_t next, uint32_t count)
{
    return (uint64_t(epoch) << 32) | (uint64_t(next) << 16) | uint64_t(count);
}

// Takes and runs bands of stamp `epoch` until none is left; returns the work of the bands taken.
// The job is read only after a band was taken: until that band is done the stamp cannot end,
// so the job stays valid.
double take_bands(WorkerPool& pool, uint32_t epoch)
{
    double work = 0;
    for (;;) {
        uint64_t c = pool.claim.load(std::memory_order_acquire);
        uint32_t band;
        for (;;) {
            const uint32_t next = uint32_t(c >> 16) & 0xFFFF, count = uint32_t(c) & 0xFFFF;
            if (uint32_t(c >> 32) != epoch || next >= count) return work;
            if (pool.claim.compare_exchange_weak(c, claim_word(epoch, next + 1, count), std::memory_order_acq_rel,
                                                 std::memory_order_acquire)) {
                band = next;
                break;
            }
        }
        RowBand& b = *pool.bands[band];
        sim_stamp_rows(*pool.job, b.firstRow, b.lastRow, b.band);
        work += pool.bandWeight[band];
        if (pool.remaining.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
            pool.callerParked.load(std::memory_order_seq_cst))
            pool.remaining.notify_all();
    }
}

// Waits until the slot is asked for a stamp other than `seen`; returns that stamp's number.
uint32_t wait_for_stamp(WorkerSlot& slot, uint32_t seen)
{
    const WorkerPool& pool = *slot.pool;
    auto same = [&] { return slot.go.load(std::memory_order_acquire) == seen; };
    if (!spin_while(same, pool.spinMicros, pool.spinCount)) {
        slot.parked.store(1, std::memory_order_seq_cst);
        while (slot.go.load(std::memory_order_seq_cst) == seen) slot.go.wait(seen, std::memory_order_seq_cst);
        slot.parked.store(0, std::memory_order_relaxed);
    }
    return slot.go.load(std::memory_order_acquire);
}

// Asks the slot's worker for stamp `epoch`, waking it when it is parked.
void ask_worker(WorkerSlot& slot, uint32_t epoch)
{
    slot.go.store(epoch, std::memory_order_seq_cst);
    if (slot.parked.load(std::memory_order_seq_cst)) slot.go.notify_one();
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Shared stamps measured before the tuner decides, and stamps run alone before it tries a
// worker again once none paid.
constexpr int32_t kTuneStamps = 32;
constexpr int32_t kRestStamps = 1000;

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
    uint32_t seen = slot.go.load(std::memory_order_acquire);
    slot.state.store(kDone, std::memory_order_release);
    slot.state.notify_all();
    for (;;) {
        seen = wait_for_stamp(slot, seen);
        if (pool.quit.load(std::memory_order_acquire)) {
            slot.state.store(kQuit, std::memory_order_release);
            return;
        }
        slot.state.store(kRun, std::memory_order_relaxed);
        take_bands(pool, seen);
        slot.state.store(kDone, std::memory_order_relaxed);
    }
}

void thr_start_workers(WorkerPool& pool, int32_t threadnc)
{
    thr_stop_workers(pool);
    pool.threadnc = threadnc < 0 ? 0 : threadnc;
    pool.slots.clear();
    pool.quit.store(0, std::memory_order_relaxed);
    pool.claim.store(0, std::memory_order_relaxed);
    pool.tuner = ShareTuner{};
    if (pool.threadnc == 0) return;
    pool.slots.reserve(size_t(pool.threadnc));
    for (int32_t i = 0; i < pool.threadnc; ++i) {
        auto slot = std::make_unique<WorkerSlot>();
        slot->index = i;
        slot->pool = &pool;
        pool.slots.push_back(std::move(slot));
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

RowBand& thr_band_slot(WorkerPool& pool, int32_t k, int32_t bands)
{
    if (bands <= 1) return pool.direct;
    return *pool.bands[size_t(k)];
}

int32_t thr_split_rows(int32_t firstRow, int32_t endRow, double centreRow, double radius, int32_t count,
                       std::vector<std::pair<int32_t, int32_t>>& out, std::vector<double>* weights)
{
    out.clear();
    if (weights) weights->clear();
    if (endRow < firstRow || count < 1) return 0;
    const int32_t rows = endRow - firstRow + 1;
    if (count > rows) count = rows;
    // A row's weight is its chord through the circle, plus one cell for the walk's set-up.
    auto weight = [&](int32_t iy) {
        const double d = double(iy) - centreRow;
        const double c = radius * radius - d * d;
        return 1.0 + (c > 0 ? 2.0 * std::sqrt(c) : 0.0);
    };
    double total = 0;
    for (int32_t iy = firstRow; iy <= endRow; ++iy) total += weight(iy);
    double sum = 0, closed = 0;
    int32_t start = firstRow;
    for (int32_t iy = firstRow; iy <= endRow; ++iy) {
        sum += weight(iy);
        const int32_t made = int32_t(out.size());
        // Close the band before the row whose middle lies past the band's share, leaving a
        // row for each band still to come.
        const bool share = iy < endRow && sum + weight(iy + 1) / 2 > total * double(made + 1) / double(count);
        const bool mustLeave = endRow - iy == count - made - 1;
        if (iy == endRow || (made + 1 < count && (share || mustLeave))) {
            out.emplace_back(start, iy);
            if (weights) weights->push_back(sum - closed);
            closed = sum;
            start = iy + 1;
        }
    }
    return int32_t(out.size());
}

int32_t thr_share_count(ShareTuner& t, int32_t threads)
{
    if (t.active < 0 || t.active > threads) t.active = threads;
    if (t.active == 0) {
        if (t.restStamps > 0) {
            --t.restStamps;
            return 0;
        }
        t.active = threads > 0 ? 1 : 0;
    }
    return t.active;
}

void thr_share_result(ShareTuner& t, int32_t threads, double alone, double shared)
{
    t.alone += alone;
    t.shared += shared;
    if (++t.stamps < kTuneStamps) return;
    const double speedup = t.shared > 0 ? t.alone / t.shared : 0.0;
    const int32_t k = t.active;
    if (speedup < 1.0) {
        // The workers cost more than they bring: fewer, or none for a while.
        t.active = k - std::max(1, k / 3);
        if (t.active == 0) t.restStamps = kRestStamps;
    } else if (speedup > 0.6 * double(k + 1) && k < threads) {
        t.active = std::min(threads, k + std::max(1, k / 2));
    } else if (speedup < 0.35 * double(k + 1) && k > 1) {
        t.active = k - std::max(1, k / 4);
    }
    t.stamps = 0;
    t.alone = t.shared = 0;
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

}  // namespace

int32_t thr_run_bands(WorkerPool& pool, const StampJob& job, int32_t firstRow, int32_t endRow, int split)
{
    const int32_t threads = pool.started ? thr_worker_thread_count(pool) : 0;
    if (!split || threads == 0 || pool.threadnc <= 1 || endRow <= firstRow) return run_alone(pool, job, firstRow, endRow);
    const int32_t asked = pool.tune ? thr_share_count(pool.tuner, threads) : threads;
    if (asked == 0) return run_alone(pool, job, firstRow, endRow);

    const Clock::time_point began = Clock::now();
    std::vector<std::pair<int32_t, int32_t>>& rows = pool.splitRows;
    const double p = job.ks->grid.pitch;
    const int32_t want = std::min<int32_t>((asked + 1) * kBandsPerThread, 0xFFFF);
    const int32_t n = thr_split_rows(firstRow, endRow, job.tip[1] / p, job.reach / p, want, rows, &pool.bandWeight);
    if (n <= 1) return run_alone(pool, job, firstRow, endRow);
    while (pool.bands.size() < size_t(n)) pool.bands.push_back(std::make_unique<RowBand>());
    double total = 0;
    for (int32_t k = 0; k < n; ++k) {
        pool.bands[size_t(k)]->firstRow = rows[size_t(k)].first;
        pool.bands[size_t(k)]->lastRow = rows[size_t(k)].second;
        total += pool.bandWeight[size_t(k)];
    }
    pool.bandCount = n;
    pool.job = &job;
    pool.remaining.store(n, std::memory_order_relaxed);
    const uint32_t epoch = ++pool.epoch;
    pool.claim.store(claim_word(epoch, 0, uint32_t(n)), std::memory_order_seq_cst);
    int32_t woken = 0;
    for (auto& slot : pool.slots) {
        if (woken == asked) break;
        if (!slot->isThread) continue;
        ask_worker(*slot, epoch);
        ++woken;
    }

    // The caller takes bands too, then waits for the ones still being cut.
    const Clock::time_point own = Clock::now();
    const double ownWork = take_bands(pool, epoch);
    const double ownTime = seconds_since(own);
    auto busy = [&] { return pool.remaining.load(std::memory_order_acquire) != 0; };
    if (!spin_while(busy, pool.spinMicros * 4, pool.spinCount)) {
        pool.callerParked.store(1, std::memory_order_seq_cst);
        for (int32_t r; (r = pool.remaining.load(std::memory_order_seq_cst)) != 0;)
            pool.remaining.wait(r, std::memory_order_seq_cst);
        pool.callerParked.store(0, std::memory_order_relaxed);
    }
    pool.job = nullptr;
    if (pool.tune && ownWork > 0) thr_share_result(pool.tuner, threads, ownTime / ownWork * total, seconds_since(began));
    return n;
}
