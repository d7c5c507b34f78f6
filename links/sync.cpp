// Instance synchronisation; see sync.h.
#include "links/sync.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic_ref<uint8_t> byte_at(const SyncLockStep& s, int32_t index)
{
    return std::atomic_ref<uint8_t>(s.block[size_t(index)]);
}

bool in_range(const SyncLockStep& s, int32_t index) { return index >= 0 && index < s.total; }

// Own state 2 or 3 at the leader, all others arrived: every state that is not 9 becomes 1,
// each by a compare-and-exchange from the value it was seen with, so that a peer that moves
// from 2 to 3 meanwhile is released from 3; then own state 0.
void release_all(SyncLockStep& s, uint8_t own_state)
{
    for (int32_t i = 0; i < s.total; ++i) {
        if (i == s.own) continue;
        auto b = byte_at(s, i);
        uint8_t v = b.load(std::memory_order_acquire);
        while ((v == kSyncWaiting || v == kSyncStopping) &&
               !b.compare_exchange_weak(v, kSyncReleased, std::memory_order_acq_rel, std::memory_order_acquire)) {
        }
    }
    uint8_t expected = own_state;
    byte_at(s, s.own).compare_exchange_strong(expected, kSyncIdle, std::memory_order_acq_rel);
}

// One round over the block, read afresh. Returns a SyncResult, or -1 to go on polling.
int32_t barrier_round(SyncLockStep& s)
{
    auto own = byte_at(s, s.own);
    uint8_t st = own.load(std::memory_order_acquire);
    switch (st) {
    case kSyncIdle:
        own.compare_exchange_strong(st, kSyncWaiting, std::memory_order_acq_rel);
        return -1;
    case kSyncReleased:
        return own.compare_exchange_strong(st, kSyncIdle, std::memory_order_acq_rel) ? kSyncGo : -1;
    case kSyncWaiting:
    case kSyncStopping: {
        const uint8_t control = sync_control(s);
        // An abort ends every waiting instance, whether it waits to go on or to stop.
        if (control == kSyncControlAbort) return kSyncAbort;
        if (!sync_others_waiting(s)) return -1;
        if (control == kSyncControlStop) {
            if (st == kSyncWaiting) {
                own.compare_exchange_strong(st, kSyncStopping, std::memory_order_acq_rel);
                return -1;
            }
            return sync_others_stopping(s) ? kSyncPause : -1;
        }
        if (sync_leader_index(s) != s.own) return -1;
        release_all(s, st);
        return kSyncGo;
    }
    default:
        return -1;
    }
}

uint32_t ms_since(Clock::time_point t)
{
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// The bytes of the refusal marks: one per SYNC NO 1 to 8, then one for a number outside.
constexpr off_t kRefusalFirst = 16;
constexpr off_t kRefusalCount = kSyncMaxInstances + 1;

// The first lock that another open object holds on `len` bytes from `start` and that a lock of
// `type` would meet: its first byte, -1 when there is none, -2 when it cannot be told.
off_t lock_held_at(int fd, short type, off_t start, off_t len)
{
    struct flock l{};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = len;
    if (fd < 0 || ::fcntl(fd, F_OFD_GETLK, &l) != 0) return -2;
    return l.l_type == F_UNLCK ? -1 : l.l_start;
}

}  // namespace

uint8_t sync_state(const SyncLockStep& s, int32_t index)
{
    return in_range(s, index) ? byte_at(s, index).load(std::memory_order_acquire) : uint8_t(kSyncNotTakingPart);
}

uint8_t sync_control(const SyncLockStep& s) { return byte_at(s, s.total).load(std::memory_order_acquire); }

void sync_set_control(SyncLockStep& s, uint8_t value) { byte_at(s, s.total).store(value, std::memory_order_release); }

int32_t sync_leader_index(const SyncLockStep& s)
{
    for (int32_t i = 0; i < s.total; ++i)
        if (sync_state(s, i) != kSyncNotTakingPart) return i;
    return 0;
}

int32_t sync_others_waiting(const SyncLockStep& s)
{
    for (int32_t i = 0; i < s.total; ++i) {
        if (i == s.own) continue;
        const uint8_t v = sync_state(s, i);
        if (v != kSyncWaiting && v != kSyncStopping && v != kSyncNotTakingPart) return 0;
    }
    return 1;
}

int32_t sync_others_stopping(const SyncLockStep& s)
{
    for (int32_t i = 0; i < s.total; ++i) {
        if (i == s.own) continue;
        const uint8_t v = sync_state(s, i);
        if (v != kSyncStopping && v != kSyncNotTakingPart) return 0;
    }
    return 1;
}

void sync_clear_block(SyncLockStep& s)
{
    for (size_t i = 0; i < kSyncLockStepBytes; ++i)
        std::atomic_ref<uint8_t>(s.block[i]).store(0, std::memory_order_release);
}

void sync_end_lockstep(SyncLockStep& s)
{
    byte_at(s, s.own).store(kSyncWaiting, std::memory_order_release);
    sync_set_control(s, kSyncControlAbort);
}

int32_t sync_barrier(SyncLockStep& s, SyncWaitHooks& hooks)
{
    s.silent_peer = 0;
    // A peer seen once is known to have joined: from then on its missing lock means it died.
    for (int32_t i = 0; i < s.total && i < kSyncMaxInstances; ++i)
        if (i != s.own && !s.seen_alive[size_t(i)] && sync_peer_present(s, i) == 1) s.seen_alive[size_t(i)] = true;
    const Clock::time_point start = Clock::now();
    Clock::time_point last_input = start, last_check = start;
    uint32_t rounds = 0;
    for (;;) {
        const int32_t r = barrier_round(s);
        if (r >= 0) return r;
        // Back off: yield at first, then sleep a little longer each time, never above 1 ms.
        ++rounds;
        if (rounds < 200) std::this_thread::yield();
        else std::this_thread::sleep_for(std::chrono::microseconds(std::min<uint32_t>(rounds - 150, 1000)));
        if (rounds < 200) continue;

        if (ms_since(last_input) >= 50) {
            last_input = Clock::now();
            if (hooks.end_requested()) return kSyncAbort;
            if (hooks.escape_pressed()) {
                sync_set_control(s, kSyncControlAbort);
                return kSyncEscape;
            }
        }
        if (ms_since(last_check) < s.limits.liveness_poll_ms) continue;
        last_check = Clock::now();
        const uint32_t waited = ms_since(start);
        for (int32_t i = 0; i < s.total && i < kSyncMaxInstances; ++i) {
            if (i == s.own || sync_state(s, i) == kSyncNotTakingPart) continue;
            const int32_t present = sync_peer_present(s, i);
            if (present != 0) {
                s.seen_alive[size_t(i)] = true;  // present, or it cannot be told: waited for
                continue;
            }
            // A peer that was there and whose lock is gone has died; one never seen is waited
            // for until the join limit, unless an instance has marked the block as one it
            // could not join.
            if (s.seen_alive[size_t(i)] || waited >= s.limits.never_joined_ms) {
                s.silent_peer = i + 1;
                return kSyncPeerGone;
            }
            const int32_t refused = sync_refused_peer(s);
            if (refused >= 0) {
                s.silent_peer = refused;
                return kSyncPeerRefused;
            }
        }
    }
}

bool sync_presence_take(SyncLockStep& s, const std::string& name)
{
    sync_presence_drop(s);
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat st{};
    struct flock l{};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = s.own;
    l.l_len = 1;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || ::fcntl(fd, F_OFD_SETLK, &l) != 0) {
        ::close(fd);
        return false;
    }
    s.lock_fd = fd;
    return true;
}

void sync_presence_drop(SyncLockStep& s)
{
    if (s.lock_fd >= 0) ::close(s.lock_fd);
    s.lock_fd = -1;
}

int32_t sync_peer_present(const SyncLockStep& s, int32_t index)
{
    if (s.lock_fd < 0) return -1;
    struct flock l{};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = index;
    l.l_len = 1;
    if (::fcntl(s.lock_fd, F_OFD_GETLK, &l) != 0) return -1;
    return l.l_type == F_UNLCK ? 0 : 1;
}

bool sync_refusal_mark(int fd, int32_t number)
{
    if (fd < 0) return false;
    struct flock l{};
    l.l_type = F_RDLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kRefusalFirst + (number >= 1 && number <= kSyncMaxInstances ? number - 1 : kSyncMaxInstances);
    l.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

int32_t sync_refused_peer(const SyncLockStep& s)
{
    const off_t at = lock_held_at(s.lock_fd, F_WRLCK, kRefusalFirst, kRefusalCount);
    if (at < 0) return -1;
    const off_t k = at - kRefusalFirst;
    return k >= 0 && k < kSyncMaxInstances ? int32_t(k) + 1 : 0;
}

bool sync_refusal_wait(int fd, uint32_t limit_ms, SyncWaitHooks& hooks)
{
    const Clock::time_point start = Clock::now();
    bool seen = false;
    for (;;) {
        if (hooks.end_requested()) return false;
        // The joined instances hold their presence locks on their own bytes.
        const off_t at = lock_held_at(fd, F_WRLCK, 0, kSyncMaxInstances);
        if (at == -2) return true;
        if (at >= 0) seen = true;
        else if (seen || ms_since(start) >= limit_ms) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// ---- publishing ----

namespace {

std::atomic_ref<int32_t> i32_at(uint8_t* block, size_t offset)
{
    return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(block + offset));
}
std::atomic_ref<uint64_t> u64_at(uint8_t* block, size_t offset)
{
    return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(block + offset));
}

}  // namespace

void sync_publish_block(uint8_t* block, int32_t line, const double point[3])
{
    i32_at(block, 4).store(line, std::memory_order_relaxed);
    for (size_t k = 0; k < 3; ++k) u64_at(block, 8 + 8 * k).store(std::bit_cast<uint64_t>(point[k]), std::memory_order_relaxed);
    i32_at(block, 0).store(1, std::memory_order_release);
}

void sync_publish_end(uint8_t* block) { i32_at(block, 0).store(2, std::memory_order_release); }

int32_t sync_published_state(const uint8_t* block)
{
    return i32_at(const_cast<uint8_t*>(block), 0).load(std::memory_order_acquire);
}

SyncPublished sync_read_published(const uint8_t* block)
{
    uint8_t* b = const_cast<uint8_t*>(block);
    SyncPublished p;
    p.state = i32_at(b, 0).load(std::memory_order_acquire);
    p.line = i32_at(b, 4).load(std::memory_order_relaxed);
    p.x = std::bit_cast<double>(u64_at(b, 8).load(std::memory_order_relaxed));
    p.y = std::bit_cast<double>(u64_at(b, 16).load(std::memory_order_relaxed));
    p.z = std::bit_cast<double>(u64_at(b, 24).load(std::memory_order_relaxed));
    return p;
}
