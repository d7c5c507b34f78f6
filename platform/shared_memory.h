// Named shared memory that other running instances of the program open by name: POSIX shared
// memory objects, readable and writable by their owner only.
//
// Every holder keeps the object open and holds a shared lock on a presence byte of it (byte
// locks of the open file, placed far beyond the data, which the system drops with the process,
// also after kill -9). Making, opening and removing a name all happen under an exclusive lock
// on a gate byte, so a block is never seen before its maker has sized it, and a name is never
// removed while another process is opening it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

// Who may hold a block besides this program's instances, which decides what an existing block
// without a holder means and who removes the name.
enum class ShmUse : uint8_t {
    // Other programs may make and hold it (a synchronisation peer): an existing block is opened
    // as it is, and the name is removed by the process that made it.
    Open,
    // Held by instances of this program only (the work layers): a block that no process holds
    // any more was left by a crash and is made afresh; the last holder removes the name.
    Tracked,
};

// The claim of a block's writer, held while the block is mapped.
enum class ShmClaim : uint8_t {
    None,      // a reader: claims nothing, is never refused for a writer
    Alone,     // the only writer: refused while anybody else holds a claim
    Together,  // one of writers that coordinate among themselves: refused while one writes alone
};

struct ShmMode {
    ShmUse use = ShmUse::Open;
    ShmClaim claim = ShmClaim::None;
};

// One mapped block.
struct SharedMemory {
    std::string name;      // with its leading '/'
    void* data = nullptr;  // `size` bytes, read-write, shared
    size_t size = 0;
    bool created = false;  // this process made the block (a stale one made afresh counts)
    bool tracked = false;  // mapped with ShmUse::Tracked
    int fd = -1;           // the open object, carrying this process's locks
};

// Results of shm_map.
constexpr int kShmOk = 1;
constexpr int kShmFailed = 0;      // the system refused (no memory, no space, no access)
constexpr int kShmBadName = -1;    // empty, or holding a '/' after the leading one
constexpr int kShmNotOwner = -2;   // the block of that name belongs to another user
constexpr int kShmTooSmall = -3;   // the block of that name is smaller than asked for
constexpr int kShmNotRegular = -4; // the name is not a plain memory object (a link, a folder)
constexpr int kShmHeld = -5;       // another live process holds a claim that excludes this one

// The object name of a program name: "/" + name (a name that has its '/' keeps it).
std::string shm_object_name(std::string_view name);

// Maps `bytes` bytes (at least 1) of the block `name` (with or without its leading '/'). A new
// block is made with mode 0600 and its pages reserved, so that running out of memory shows
// here and not as a fault at the first write; a new block reads as zeros. An existing block is
// opened when it belongs to `owner` and holds at least `bytes` bytes; its first `bytes` bytes
// are mapped. With a claim, the claim is taken before anything is written. On failure `out`
// stays empty and nothing of another holder's block has changed.
int shm_map(SharedMemory& out, std::string_view name, size_t bytes, ShmMode mode = {});
int shm_map_owned_by(SharedMemory& out, std::string_view name, size_t bytes, uid_t owner, ShmMode mode = {});

// Unmaps the block and drops its locks. The name is removed when this process made an Open
// block, or when it is the last holder of a Tracked one. Safe on an empty block.
void shm_release(SharedMemory& block);
