// Named shared memory on POSIX shm objects, with byte locks of the open object as the record of
// who holds a block; see shared_memory.h.
#include "platform/shared_memory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lock bytes, far beyond any block's data so that they never meet the locks a user of the
// block places on its own bytes (the synchronisation's presence locks).
constexpr off_t kGateByte = off_t(1) << 40;
constexpr off_t kPresenceByte = kGateByte + 1;
constexpr off_t kClaimByte = kGateByte + 2;

struct flock lock_of(short type, off_t at)
{
    struct flock l{};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = 1;
    return l;
}

bool set_lock(int fd, short type, off_t at)
{
    struct flock l = lock_of(type, at);
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// The gate is held for a few system calls only; a holder that dies drops it with its process.
bool gate_enter(int fd)
{
    struct flock l = lock_of(F_WRLCK, kGateByte);
    while (::fcntl(fd, F_OFD_SETLKW, &l) != 0)
        if (errno != EINTR) return false;
    return true;
}

void gate_leave(int fd) { set_lock(fd, F_UNLCK, kGateByte); }

// Whether another open object holds a lock on `at` that a lock of `type` would meet. When the
// system cannot tell, the block counts as held: it is then neither replaced nor removed.
bool others_hold(int fd, short type, off_t at)
{
    struct flock l = lock_of(type, at);
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return true;
    return l.l_type != F_UNLCK;
}

int open_failure(int error)
{
    switch (error) {
    case EACCES: return kShmNotOwner;  // mode 0600: the block of another user
    case ELOOP:   // a symbolic link (the object is opened without following it)
    case EISDIR:
    case EINVAL:  // what the C library makes of EISDIR; the name itself was checked before
    case ENXIO: return kShmNotRegular;
    case ENAMETOOLONG: return kShmBadName;
    default: return kShmFailed;
    }
}

// Maps the object through an open file of its own: a mapping keeps its file alive, so the locks
// of a file that is also mapped could outlive the process that held them (until its memory is
// torn down, which another process can delay). The locks' file is never mapped, and goes with
// the process's open files.
void* map_beside(const std::string& object, const struct stat& locked, size_t bytes)
{
    const int fd = ::shm_open(object.c_str(), O_RDWR, 0);
    if (fd < 0) return MAP_FAILED;
    struct stat st{};
    void* data = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && st.st_ino == locked.st_ino && st.st_dev == locked.st_dev)
        data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return data;
}

}  // namespace

std::string shm_object_name(std::string_view name)
{
    if (!name.empty() && name.front() == '/') return std::string(name);
    return "/" + std::string(name);
}

int shm_map(SharedMemory& out, std::string_view name, size_t bytes, ShmMode mode)
{
    return shm_map_owned_by(out, name, bytes, geteuid(), mode);
}

int shm_map_owned_by(SharedMemory& out, std::string_view name, size_t bytes, uid_t owner, ShmMode mode)
{
    shm_release(out);
    const std::string object = shm_object_name(name);
    if (object.size() < 2 || object.find('/', 1) != std::string::npos || object.find('\0') != std::string::npos)
        return kShmBadName;
    if (bytes == 0) return kShmFailed;

    // A try ends early when the object went between its opening and the gate (its last holder
    // removed it) or was found stale and removed here: the name is then opened anew. Each such
    // try means that another process has had the name and let it go meanwhile, so the tries are
    // bounded by the processes that come and go at once, not by the few a crash leaves.
    for (int attempt = 0; attempt < 256; ++attempt) {
        const int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0) return open_failure(errno);
        auto fail = [fd](int rc) {
            ::close(fd);  // drops the gate and every lock taken here
            return rc;
        };
        struct stat st{};
        if (!gate_enter(fd) || ::fstat(fd, &st) != 0) return fail(kShmFailed);
        if (st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        if (!S_ISREG(st.st_mode)) return fail(kShmNotRegular);
        if (st.st_uid != owner) return fail(kShmNotOwner);

        const bool held = others_hold(fd, F_WRLCK, kPresenceByte);
        if (!held && st.st_size != 0 && mode.use == ShmUse::Tracked) {
            // Nobody holds it: its maker ended without letting go (killed). Made afresh.
            ::shm_unlink(object.c_str());
            ::close(fd);
            continue;
        }
        const bool make = !held && st.st_size == 0;
        // Reserve the pages now: a block of tmpfs that runs out of room would otherwise fault
        // on the first write to a missing page.
        if (make && (::fchmod(fd, 0600) != 0 || ::posix_fallocate(fd, 0, off_t(bytes)) != 0)) {
            ::shm_unlink(object.c_str());
            return fail(kShmFailed);
        }
        if (!make && (st.st_size < 0 || uint64_t(st.st_size) < uint64_t(bytes))) return fail(kShmTooSmall);

        int rc = kShmOk;
        if (!set_lock(fd, F_RDLCK, kPresenceByte)) rc = kShmFailed;
        else if (mode.claim != ShmClaim::None &&
                 !set_lock(fd, mode.claim == ShmClaim::Alone ? F_WRLCK : F_RDLCK, kClaimByte))
            rc = (errno == EAGAIN || errno == EACCES) ? kShmHeld : kShmFailed;
        void* data = rc == kShmOk ? map_beside(object, st, bytes) : MAP_FAILED;
        if (rc == kShmOk && data == MAP_FAILED) rc = kShmFailed;
        if (rc != kShmOk) {
            if (make) ::shm_unlink(object.c_str());
            return fail(rc);
        }
        gate_leave(fd);
        out.name = object;
        out.data = data;
        out.size = bytes;
        out.created = make;
        out.tracked = mode.use == ShmUse::Tracked;
        out.fd = fd;
        return kShmOk;
    }
    return kShmFailed;
}

void shm_release(SharedMemory& block)
{
    if (block.data) ::munmap(block.data, block.size);
    if (block.fd >= 0) {
        struct stat st{};
        if (!block.name.empty() && gate_enter(block.fd) && ::fstat(block.fd, &st) == 0 && st.st_nlink != 0) {
            const bool remove = block.tracked ? !others_hold(block.fd, F_WRLCK, kPresenceByte) : block.created;
            if (remove) ::shm_unlink(block.name.c_str());
        }
        ::close(block.fd);
    }
    block = SharedMemory{};
}
