// The cutting worker pool: threads that live for one run and help with the rows of every stamp
// large enough to share. A stamp's rows are cut into bands of about equal work, as the bands'
// measured times taught; each thread taking part first cuts a run of neighbouring bands (about
// the rows it cut in the stamp before), then takes bands left in the others' runs, so that a
// worker that the system does not run at the moment holds nothing up. An idle worker spins for a bounded
// time (measured on a monotonic clock), then parks on an atomic wait and takes no processor
// time; nothing is suspended or terminated from outside.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "sim/kernel_types.h"

struct StampJob;
struct WorkerPool;

// The control block of one worker thread. A worker learns of a stamp from its run (BandRun);
// what the caller writes (`go`) and what the worker writes (`parked`) lie on lines of their own.
struct alignas(128) WorkerSlot {
    std::atomic<uint32_t> go{0};      // moved by the caller to wake a parked worker or tell it to quit
    int32_t isThread = 0;             // served by its own worker thread
    int32_t index = 0;                // slot number
    WorkerPool* pool = nullptr;
    std::thread thread;
    alignas(128) std::atomic<int32_t> parked{0};  // the worker waits on `go`
    std::atomic<int32_t> state{2};    // 1 starting, 2 waiting for stamps, -1 quit
};

// How many workers a shared stamp asks for. It follows what sharing brings on this machine at
// this moment: each shared stamp compares its time with what the caller alone would have taken
// (the caller's own bands tell its pace), and every few stamps the count grows while workers
// pay and shrinks when they do not, down to none for a while when even one does not pay. A
// machine busy with other work thus gets fewer workers and never a slower run.
struct ShareTuner {
    int32_t active = -1;        // workers asked; -1 not set yet (all threads)
    int32_t stamps = 0;         // shared stamps measured at this count
    double alone = 0, shared = 0;  // their estimated time on the caller alone and their time, seconds
    int32_t restStamps = 0;     // stamps left to run unshared before one worker is tried again
};

// The bands of a shared stamp still to take from one thread's run.
struct alignas(128) BandRun {
    std::atomic<uint64_t> claim{0};
    // Written before `claim` for each stamp: the stamp, when it was dealt out and the rows and
    // weight of the run's first band, so that a worker finds on the line it watches all it
    // needs to start.
    const StampJob* job = nullptr;
    std::chrono::steady_clock::time_point dealt;
    int32_t firstBand = -1, firstRow = 0, lastRow = -1;
    double firstWeight = 0;  // that band's work, as the split weighed it
};

// One band of rows of a stamp and what it collected, written by the thread that cut it.
struct alignas(128) RowBand {
    int32_t firstRow = 0;
    int32_t lastRow = -1;  // inclusive; a band that ends before it starts is empty
    int64_t nanos = 0;     // how long its walk took (shared stamps only)
    std::atomic<uint32_t> done{0};  // the number of the last shared stamp whose walk of it ended
    int32_t cutBy = -1;    // the slot of the thread that cut it (the caller's is the last)
    BandResult band;
};

// Asks for the lines of a band that the merge and the learning read, written by another thread.
void thr_prefetch_band(const RowBand& band);

// What the rows of a shared stamp cost besides their chord, learnt from the stamps before: the
// walk passes quickly over what the last stamp covered and meets uncut material on the leading
// side, so rows near the centre and ahead weigh more than their chord says. One factor per row
// offset from the tip's row (offsets -radius..radius), all 1 for a new tool or a new pool.
struct RowCost {
    int32_t radius = -1;         // rows each side of the tip's row; -1 nothing learnt
    std::vector<float> factor;   // 2 * radius + 1 factors
};

// Creates the thread of a slot. Returns 1, or 0 when no thread could be made (the calling
// thread then does that worker's share). Replaceable so that a test can make creation fail.
using WorkerSpawnFn = int (*)(WorkerSlot& slot);
int thr_spawn_worker_thread(WorkerSlot& slot);

// Cells of a stamp's window below which the calling thread cuts it alone. Measured with
// BM_StampShare (bench/bench_kernel.cpp) at a load average of about 50 on 15 cores: a ball stamp
// of 3,721 cells took 58 us alone and 41 us shared with 2 workers but 61 us with 8; one of 6,561
// cells 111 us alone and 72 us with 4 workers. With one band a thread and the lighter hand-over,
// on a quiet machine (load 8) sharing pays from a few hundred cells (1,681 cells: 18 us alone, 9
// with 8 workers), but with 12 more busy threads on the 15 cores a stamp of 1,681 cells took 19 us
// alone and 21-29 us shared, one of 3,721 cells 60 us alone and 45-61 us shared. Below about
// 4,000 cells what sharing saves on a busy machine is a few microseconds at best; above it the
// share tuner picks how many workers pay.
constexpr int64_t kMinParallelCells = 4000;

struct WorkerPool {
    int32_t threadnc = 0;          // the slot count: [Define] threadnc, 0 none
    int32_t started = 0;           // thr_start_workers has run and thr_stop_workers not yet
    int64_t minParallelCells = kMinParallelCells;
    // How long an idle worker, and the caller waiting for the last band, spin before they park.
    int32_t spinMicros = 40;
    // An upper bound on the pauses of one spin besides its time (tests park sooner with it).
    int32_t spinCount = 1 << 30;
    int32_t tune = 1;              // 0: every shared stamp asks all workers (the sharing benchmark)
    WorkerSpawnFn spawn = thr_spawn_worker_thread;
    std::vector<std::unique_ptr<WorkerSlot>> slots;  // threadnc slots once started; the last one is the caller's
    std::vector<std::unique_ptr<RowBand>> bands;     // the bands of the last shared stamp
    // Between the caller and the workers. The bands of a shared stamp are dealt out in runs of
    // neighbouring bands, one run per thread taking part, so that a thread cuts about the rows it
    // cut in the stamp before and finds them in its own cache. A thread takes the bands of its
    // run from the front; once that is empty it takes the last band of another run. Each run's
    // word holds the stamp's number (high 32 bits), the next band (bits 16-31) and the end of
    // the run (bits 0-15): a worker that wakes late cannot take a band of a later stamp. The
    // store of a member's run is its call for the stamp; the others' runs keep an older number.
    std::vector<std::unique_ptr<BandRun>> runs;      // one per slot: a worker's is its index's
    std::atomic<int32_t> quit{0};
    RowBand direct;                                  // the single band of an unshared stamp
    // Written by the caller alone at every stamp, on lines of their own so that the lines the
    // workers read above stay valid in their caches.
    alignas(64) int32_t bandCount = 0;               // bands of the last shared stamp
    std::vector<double> bandWeight;                  // their work, as thr_split_rows weighs it
    // Their rows. A thread finds the rows and weight of its run's first band on the run's line;
    // it reads these only for a band it takes from further in a run.
    std::vector<std::pair<int32_t, int32_t>> splitRows;
    uint32_t epoch = 0;                              // the number of the last shared stamp
    std::vector<int32_t> unfetched;                  // bands whose lines the waiting caller has not read
    uint32_t touched = 0;                            // what it read (kept so that the reads stay)
    std::vector<int32_t> partSlots;                  // the slots taking part in the last shared stamp
    RowCost rowCost;
    int32_t learn = 1;                               // 0: bands by the chord alone
    ShareTuner tuner;

    alignas(64) std::atomic<int32_t> remaining{0};   // bands of the stamp not yet done
    std::atomic<int32_t> callerParked{0};            // the caller waits on `remaining`

    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();
};

// Creates the worker threads of a run: threadnc - 1 threads (none when threadnc is 0 or 1),
// each waiting for a stamp once this returns. A thread that cannot be created leaves its share
// to the others. Starting a pool that is running stops it first.
void thr_start_workers(WorkerPool& pool, int32_t threadnc);

// Ends the worker threads: each is told to quit and joined. Does nothing for a pool that is
// not running.
void thr_stop_workers(WorkerPool& pool);

// Number of worker threads running.
int32_t thr_worker_thread_count(const WorkerPool& pool);

// The thread procedure of a worker slot: waits for a stamp, takes its bands while any are left,
// until told to quit.
void sim_stamp_worker(WorkerSlot& slot);

// The bands of a shared stamp over rows firstRow..endRow: rows weighted by the chord of a circle
// of `radius` (grid units: rows) about row `centreRow`, cut into `count` bands of about equal
// weight, in row order. Every row lies in exactly one band; returns the number of bands made
// (at most `count`, none empty). With `cost`, a row's chord weight is multiplied by its factor.
int32_t thr_split_rows(int32_t firstRow, int32_t endRow, double centreRow, double radius, int32_t count,
                       std::vector<std::pair<int32_t, int32_t>>& out, std::vector<double>* weights = nullptr,
                       const RowCost* cost = nullptr);

// Learns from the `bands` bands of a shared stamp about row `centreRow`: each band's time
// against its weight moves the factors of its rows towards what the band really cost.
void thr_learn_row_cost(RowCost& cost, const WorkerPool& pool, int32_t bands, double centreRow, double radius);

// Workers a shared stamp asks for now (at most `threads`), and the tuner's account of one shared
// stamp: its time and the caller's estimate of its time alone, in seconds.
int32_t thr_share_count(ShareTuner& tuner, int32_t threads);
void thr_share_result(ShareTuner& tuner, int32_t threads, double alone, double shared);

// Runs the rows firstRow..endRow of `job`: shared among the pool's threads when `split` is set,
// the pool runs and the window holds at least minParallelCells cells, else as one band here.
// Waits for every band. Leaves the band results in thr_band_slot(pool, k, bands) and returns
// the number of bands, in row order.
int32_t thr_run_bands(WorkerPool& pool, const StampJob& job, int32_t firstRow, int32_t endRow, int split);

// Band k of the last thr_run_bands that made `bands` bands.
RowBand& thr_band_slot(WorkerPool& pool, int32_t k, int32_t bands);
