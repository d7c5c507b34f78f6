// The cutting worker pool: threads that live for one run and help with the rows of every stamp
// large enough to share. A stamp's rows are cut into bands of about equal work, as the bands'
// measured times taught; each thread taking part first cuts a run of neighbouring bands (about
// the rows it cut in the stamp before), then takes bands left in the others' runs, so that a
// worker that the system does not run at the moment holds nothing up. A stamp asks for no more
// threads than there are free cores, and for fewer, or none, while the workers do not pay (see
// ShareTuner). An idle worker spins for a bounded time (measured on a monotonic clock), then
// parks on an atomic wait and takes no processor time; nothing is suspended or terminated from
// outside.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/processor_load.h"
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

// How many workers a shared stamp asks for. It starts at what the free cores allow and follows
// what sharing brings on this machine at this moment, measured over every few shared stamps:
// - what they took against what one thread alone would have: when the workers cost more than
//   they bring, half as many, down to none for a while (the rests grow while the tries after
//   them keep failing, and end early when more cores come free); a window after the first
//   whose first stamps take more than twice as long as alone ends there, so that a try costs a
//   few stamps;
// - what they took per cell of their windows against the count before: more workers while that
//   pays, back to the count before when it does not, and no more than that for a while; now and
//   then fewer workers, kept when the stamps are no slower with them (the tries grow rarer while
//   they fail).
// What one thread alone takes is measured now and then on a stamp that is not shared (the second
// of two, so that its rows are in the caller's cache), per cell of its window; the pace of a
// shared stamp's fastest band bounds it. A machine busy with other work thus gets fewer workers
// and no slower a run.
struct ShareTuner {
    int32_t active = -1;        // workers asked; -1 not set yet (as many as the free cores allow)
    int32_t stamps = 0;         // shared stamps measured at this count
    int32_t windows = 0;        // windows of shared stamps decided on
    double cells = 0;           // their windows' cells
    double alone = 0, shared = 0;  // their estimated time on one thread alone and their time, seconds
    int32_t restStamps = 0;     // stamps left to run unshared before one worker is tried again
    int32_t restLength = 0;     // the rest after the next try that does not pay; 0 the first
    int32_t restFree = 0;       // the workers the free cores allowed when the rest began
    int32_t triedFrom = 0;      // the count before the one being tried; 0 none tried
    double triedPace = 0;       // what that count took per cell, seconds
    int32_t fewerIn = 0;        // measured windows before fewer workers are tried
    int32_t fewerEvery = 0;     // windows between those tries; 0 the first
    int32_t ceiling = 0;        // counts from this up are not tried; 0 no limit
    int32_t ceilingStamps = 0;  // shared stamps before the ceiling is lifted
    int32_t measureIn = 32;     // stamps before the next unshared one is measured (the first after a few shared)
    int32_t measuring = 0;      // unshared stamps still to run for the measure (the last is timed)
    int32_t timed = 0;          // the stamp just given 0 workers is timed
    std::array<double, 3> alonePace{};  // the last measures, seconds per cell; 0 none
    int32_t nextPace = 0;       // where the next measure goes
};

// The processor cores a run's stamps may count on, followed as the run goes: the processors the
// process may use, less the threads of other programs ready to run (the system's ready threads
// less the pool's own that are not parked), averaged over looks some milliseconds apart.
struct FreeCores {
    int32_t usable = 1;          // processors the process may run on
    float others = -1;           // other threads ready to run, averaged; -1 not looked at yet
    std::chrono::steady_clock::time_point next{};  // when to look again
    ReadyThreadsReader reader;
};

// Threads ready to run in the whole system, the caller's included; -1 when not known.
// Replaceable so that a test can set how busy the machine looks.
using ReadyCountFn = int32_t (*)(FreeCores& cores);
int32_t thr_system_ready_threads(FreeCores& cores);

// The bands of a shared stamp still to take from one thread's run.
struct alignas(128) BandRun {
    std::atomic<uint64_t> claim{0};
    // Written before `claim` for each stamp: the stamp, when it was dealt out and the rows of
    // the run's first band, so that a worker finds on the line it watches all it needs to start.
    const StampJob* job = nullptr;
    std::chrono::steady_clock::time_point dealt;
    int32_t firstBand = -1, firstRow = 0, lastRow = -1;
};

// One band of rows of a stamp and what it collected, written by the thread that cut it.
struct alignas(128) RowBand {
    int32_t firstRow = 0;
    int32_t lastRow = -1;  // inclusive; a band that ends before it starts is empty
    int64_t nanos = 0;     // how long it took from when it was dealt out or taken (shared stamps only)
    int64_t walkNanos = 0; // how long its walk took (shared stamps only)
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
    ReadyCountFn readyCount = thr_system_ready_threads;
    int32_t usableCores = 0;       // the processors to count on; 0 those the process may run on
    int32_t lookMicros = 2000;     // how often the free cores are looked at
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
    // One tuner for each size of stamp: what sharing brings grows with the stamp's window (the
    // cost of dealing a stamp out and waiting for it does not).
    std::array<ShareTuner, 3> tuners;
    FreeCores cores;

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

// The tuner of stamps whose window has `cells` cells: below 12,000 cells, below 48,000, and more.
ShareTuner& thr_share_tuner(WorkerPool& pool, double cells);

// The workers the free cores allow a shared stamp now: one fewer than the free cores (the caller
// takes a band too), at least 1 and at most `threads`. Looks at the system's ready threads when
// `lookMicros` have passed since the last look.
int32_t thr_free_workers(WorkerPool& pool, int32_t threads);

// Workers a shared stamp asks for now (at most `allowed`, what the free cores allow; 0 runs it
// unshared), and the tuner's account of one shared stamp: its time and the estimate of its time
// on one thread alone, in seconds, and its window's cells.
int32_t thr_share_count(ShareTuner& tuner, int32_t allowed);
void thr_share_result(ShareTuner& tuner, int32_t allowed, double alone, double shared, double cells);
// Whether the unshared stamp that thr_share_count just gave is to be timed, and the account of
// it: seconds per cell of its window.
int32_t thr_time_alone(const ShareTuner& tuner);
void thr_alone_result(ShareTuner& tuner, double pace);
// The measured pace of one thread alone: the middle one of the last three measures (one that
// the system held back does not count), the least of fewer; 0 when none.
double thr_alone_pace(const ShareTuner& tuner);

// Runs the rows firstRow..endRow of `job`: shared among the pool's threads when `split` is set,
// the pool runs and the window holds at least minParallelCells cells, else as one band here.
// Waits for every band. Leaves the band results in thr_band_slot(pool, k, bands) and returns
// the number of bands, in row order.
int32_t thr_run_bands(WorkerPool& pool, const StampJob& job, int32_t firstRow, int32_t endRow, int split);

// Band k of the last thr_run_bands that made `bands` bands.
RowBand& thr_band_slot(WorkerPool& pool, int32_t k, int32_t bands);
