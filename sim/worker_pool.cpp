// The cutting worker pool.
#include "sim/worker_pool.h"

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

// Waits until the slot's state is no longer `from`: a short spin, then an atomic wait.
int32_t wait_while(const std::atomic<int32_t>& state, int32_t from, int32_t spins)
{
    int32_t s = state.load(std::memory_order_acquire);
    for (int32_t i = 0; s == from && i < spins; ++i) {
        cpu_relax();
        s = state.load(std::memory_order_acquire);
    }
    while (s == from) {
        state.wait(from, std::memory_order_acquire);
        s = state.load(std::memory_order_acquire);
    }
    return s;
}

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
    const int32_t spins = slot.pool->spinCount;
    slot.state.store(kDone, std::memory_order_release);
    slot.state.notify_all();
    for (;;) {
        const int32_t s = wait_while(slot.state, kDone, spins);
        if (s == kQuit) return;
        sim_stamp_rows(*slot.pool->job, slot);
        slot.state.store(kDone, std::memory_order_release);
        slot.state.notify_all();
    }
}

void thr_start_workers(WorkerPool& pool, int32_t threadnc)
{
    thr_stop_workers(pool);
    pool.threadnc = threadnc < 0 ? 0 : threadnc;
    pool.slots.clear();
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
    // Every thread reports done once before the first stamp.
    for (auto& slot : pool.slots)
        if (slot->isThread) wait_while(slot->state, kRun, pool.spinCount);
    pool.started = 1;
}

void thr_stop_workers(WorkerPool& pool)
{
    for (auto& slot : pool.slots) {
        if (!slot->isThread) continue;
        slot->state.store(kQuit, std::memory_order_release);
        slot->state.notify_all();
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

WorkerSlot& thr_band_slot(WorkerPool& pool, int32_t k, int32_t bands)
{
    if (bands <= 1) return pool.direct;
    return *pool.slots[size_t(k)];
}

int32_t thr_run_bands(WorkerPool& pool, const StampJob& job, int32_t firstRow, int32_t endRow, int split)
{
    const int32_t n = pool.started ? pool.threadnc : 0;
    if (!split || n <= 1) {
        pool.direct.firstRow = firstRow;
        pool.direct.lastRow = endRow;
        pool.direct.index = 0;
        sim_stamp_rows(job, pool.direct);
        return 1;
    }
    pool.job = &job;
    // Band k ends at first + ((last - first)(k + 1)) div n; the next one starts a row later.
    int32_t start = firstRow;
    const int64_t span = int64_t(endRow) - int64_t(firstRow);
    for (int32_t k = 0; k < n; ++k) {
        WorkerSlot& slot = *pool.slots[size_t(k)];
        slot.firstRow = start;
        slot.lastRow = int32_t(int64_t(firstRow) + span * (k + 1) / n);
        start = slot.lastRow + 1;
        if (slot.isThread) {
            slot.state.store(kRun, std::memory_order_release);
            slot.state.notify_all();
        }
    }
    // The last band, and the bands whose threads could not be made, run here.
    sim_stamp_rows(job, *pool.slots[size_t(n - 1)]);
    for (int32_t k = 0; k + 1 < n; ++k)
        if (!pool.slots[size_t(k)]->isThread) sim_stamp_rows(job, *pool.slots[size_t(k)]);
    for (int32_t k = 0; k + 1 < n; ++k) {
        WorkerSlot& slot = *pool.slots[size_t(k)];
        if (slot.isThread) wait_while(slot.state, kRun, pool.spinCount);
    }
    pool.job = nullptr;
    return n;
}
