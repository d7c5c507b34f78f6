// Instance synchronisation over one small named block shared by the running instances.
// Lock-step (mode 1): one state byte per instance and a control byte after them; every instance
// waits at each block head until all have arrived, and the first taking part (the leader)
// releases them. Publishing (mode 2): the run writes its state, line and control point and
// waits until a peer writes the state back to 0. Every byte is accessed atomically and every
// change of another instance's byte is a compare-and-exchange, so that no release is lost.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t kSyncLockStepBytes = 9;
constexpr size_t kSyncPublishBytes = 120;
constexpr int32_t kSyncMaxInstances = 8;

// Instance states of the lock-step block.
enum SyncState : uint8_t {
    kSyncIdle = 0,
    kSyncReleased = 1,
    kSyncWaiting = 2,
    kSyncStopping = 3,
    kSyncNotTakingPart = 9,
};
// Values of the control byte.
enum SyncControl : uint8_t { kSyncControlNone = 0, kSyncControlStop = 1, kSyncControlAbort = 2 };

// Results of sync_barrier.
enum SyncResult : int32_t {
    kSyncGo = 0,          // released: the block may run
    kSyncPause = 3,       // a stop was requested: the run pauses at this block
    kSyncAbort = 4,       // aborted: the run ends as interrupted
    kSyncEscape = 5,      // the operator's escape key while waiting (control 2 written)
    kSyncPeerGone = 6,    // a peer died or never joined (SyncLockStep::silent_peer names it)
    kSyncPeerRefused = 7, // a peer waited for could not join (silent_peer: its number, 0 unknown)
};

// What the barrier asks of its caller while it waits.
struct SyncWaitHooks {
    virtual ~SyncWaitHooks() = default;
    // Called about every 50 ms of waiting: take input (recorded, not dispatched); true when the
    // escape key was pressed.
    virtual bool escape_pressed() = 0;
    // The program is asked to end (a signal): the wait ends as an abort.
    virtual bool end_requested() = 0;
};

// Time limits of a wait, in milliseconds.
struct SyncLimits {
    uint32_t dead_peer_ms = 2000;   // a peer seen alive whose lock is gone
    uint32_t never_joined_ms = 60000;  // a peer not seen alive since the wait began
    uint32_t liveness_poll_ms = 100;
};

// One instance's view of the lock-step block.
struct SyncLockStep {
    uint8_t* block = nullptr;  // kSyncLockStepBytes bytes
    int32_t own = 0;           // this instance's index from 0
    int32_t total = 0;         // instances taking part; the control byte's index
    int32_t lock_fd = -1;      // holds a lock on this instance's byte while the program runs
    SyncLimits limits;
    std::array<bool, kSyncMaxInstances> seen_alive{};  // a peer's lock was seen
    int32_t silent_peer = 0;   // after kSyncPeerGone: the peer's number from 1
};

// Reads of the block.
uint8_t sync_state(const SyncLockStep& s, int32_t index);
uint8_t sync_control(const SyncLockStep& s);
void sync_set_control(SyncLockStep& s, uint8_t value);
// The first index whose state is not 9; 0 when all are 9.
int32_t sync_leader_index(const SyncLockStep& s);
// 1 when every other instance's state is 2, 3 or 9.
int32_t sync_others_waiting(const SyncLockStep& s);
// 1 when every other instance's state is 3 or 9.
int32_t sync_others_stopping(const SyncLockStep& s);

// Zeroes every state and the control byte (a run's set-up).
void sync_clear_block(SyncLockStep& s);
// The end of this instance's run: own state 2, control 2.
void sync_end_lockstep(SyncLockStep& s);

// The lock-step barrier. Returns a SyncResult.
int32_t sync_barrier(SyncLockStep& s, SyncWaitHooks& hooks);

// The lock of presence: this instance holds a lock on its own byte of the named block while it
// runs, which the system drops with the process, so that the others can tell a dead peer from
// a slow one. `name` is the block's object name. False when the lock cannot be taken.
bool sync_presence_take(SyncLockStep& s, const std::string& name);
void sync_presence_drop(SyncLockStep& s);
// 1 when instance `index` holds its lock, 0 when nobody does, -1 when it cannot be told.
int32_t sync_peer_present(const SyncLockStep& s, int32_t index);

// The mark of an instance that asked for lock-step on the block and could not join it (its
// SYNC NO taken, settings that cannot synchronise): a shared lock on one byte of the block,
// numbered by its SYNC NO, on `fd`, the block's open object. It lasts while the object stays
// open, so that a partner waiting for this instance ends its wait at once instead of at its
// join limit. False when the lock cannot be taken.
bool sync_refusal_mark(int fd, int32_t number);
// The number of an instance that marked the block (1 to 8, 0 when its number was outside),
// -1 when none did or it cannot be told.
int32_t sync_refused_peer(const SyncLockStep& s);
// In a marked instance: waits until the instances that joined the block have all gone, once
// one was seen, or until none has come within `limit_ms`. False when an end was requested.
bool sync_refusal_wait(int fd, uint32_t limit_ms, SyncWaitHooks& hooks);

// ---- publishing (mode 2) ----

struct SyncPublished {
    int32_t state = 0;
    int32_t line = 0;
    double x = 0, y = 0, z = 0;
};
// Writes the line and point first and state 1 last, with a release store.
void sync_publish_block(uint8_t* block, int32_t line, const double point[3]);
// Published state 2: the run has ended.
void sync_publish_end(uint8_t* block);
// The published state, read with an acquire load.
int32_t sync_published_state(const uint8_t* block);
// The whole record; the payload read after the state, so that a state 1 comes with its payload.
SyncPublished sync_read_published(const uint8_t* block);
