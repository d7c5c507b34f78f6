// Named shared memory that other running instances of the program open by name: POSIX shared
// memory objects, readable and writable by their owner only.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

// One mapped block. The process that made the name removes it again when it lets go, so a
// name lives while its maker holds it; a process that only opened it leaves the name alone.
struct SharedMemory {
    std::string name;      // with its leading '/'
    void* data = nullptr;  // `size` bytes, read-write, shared
    size_t size = 0;
    bool created = false;  // this process made the name
};

// Results of shm_map.
constexpr int kShmOk = 1;
constexpr int kShmFailed = 0;      // the system refused (no memory, no space, no access)
constexpr int kShmBadName = -1;    // empty, or holding a '/' after the leading one
constexpr int kShmNotOwner = -2;   // the block of that name belongs to another user
constexpr int kShmTooSmall = -3;   // the block of that name is smaller than asked for
constexpr int kShmNotRegular = -4; // the name is not a plain memory object

// The object name of a program name: "/" + name (a name that has its '/' keeps it).
std::string shm_object_name(std::string_view name);

// Maps `bytes` bytes (at least 1) of the block `name` (with or without its leading '/'). A new
// block is made with mode 0600 and its pages reserved, so that running out of memory shows
// here and not as a fault at the first write; a new block reads as zeros. An existing block is
// opened when it belongs to `owner` and holds at least `bytes` bytes; its first `bytes` bytes
// are mapped. On failure `out` stays empty.
int shm_map(SharedMemory& out, std::string_view name, size_t bytes);
int shm_map_owned_by(SharedMemory& out, std::string_view name, size_t bytes, uid_t owner);

// Unmaps the block and, when this process made it, removes its name. Safe on an empty block.
void shm_release(SharedMemory& block);
