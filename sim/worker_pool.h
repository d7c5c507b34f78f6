// The cutting worker pool: threads that live for one run, each serving one band of rows of
// every stamp, the last band always run by the calling thread. A worker parks on its state word
// (a short spin, then an atomic wait) and is released by a store and a notify; nothing is
// suspended or terminated from outside.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "sim/kernel_types.h"

struct StampJob;
struct WorkerPool;

// The control block of one band.
struct WorkerSlot {
    int32_t firstRow = 0;
    int32_t lastRow = -1;             // inclusive; a band that ends before it starts is empty
    std::atomic<int32_t> state{2};    // 1 run, 2 done (parked), -1 quit
    int32_t isThread = 0;             // served by its own worker thread
    int32_t index = 0;                // band number
    WorkerPool* pool = nullptr;
    std::thread thread;
    BandResult band;
};

// Creates the thread of a slot. Returns 1, or 0 when no thread could be made (the slot's band
// then runs on the calling thread). Replaceable so that a test can make creation fail.
using WorkerSpawnFn = int (*)(WorkerSlot& slot);
int thr_spawn_worker_thread(WorkerSlot& slot);

struct WorkerPool {
    int32_t threadnc = 0;          // the slot count: [Define] threadnc, 0 none
    int32_t started = 0;           // thr_start_workers has run and thr_stop_workers not yet
    // Window size (cells) below which a stamp is run by the calling thread alone: waking the
    // workers costs more than it saves there.
    int64_t minParallelCells = 12000;
    // Spin iterations of a parked worker before it waits on its state word.
    int32_t spinCount = 4000;
    WorkerSpawnFn spawn = thr_spawn_worker_thread;
    std::vector<std::unique_ptr<WorkerSlot>> slots;  // threadnc slots once started
    WorkerSlot direct;                               // the single band of an unsplit stamp
    const StampJob* job = nullptr;                   // the stamp the released workers run

    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();
};

// Creates and parks the worker threads of a run: threadnc - 1 threads (none when threadnc is 0
// or 1). A thread that cannot be created leaves its slot to the calling thread. Starting a pool
// that is running stops it first.
void thr_start_workers(WorkerPool& pool, int32_t threadnc);

// Ends the worker threads: each is told to quit and joined. Does nothing for a pool that is
// not running.
void thr_stop_workers(WorkerPool& pool);

// Number of worker threads running.
int32_t thr_worker_thread_count(const WorkerPool& pool);

// The thread procedure of a worker slot: waits for the run signal, processes its band, reports
// done, until told to quit.
void sim_stamp_worker(WorkerSlot& slot);

// Runs the bands of `job` over rows firstRow..endRow: split into the pool's threadnc bands when
// the pool allows it, the workers' bands released first and the last band run here, then waits
// for every band. With `split` 0 the rows form one band run here. Leaves the band results in
// the slots; returns the number of bands (their slots are pool_band_slot(pool, k)).
int32_t thr_run_bands(WorkerPool& pool, const StampJob& job, int32_t firstRow, int32_t endRow, int split);

// Slot of band k of the last thr_run_bands.
WorkerSlot& thr_band_slot(WorkerPool& pool, int32_t k, int32_t bands);
