// Named shared memory on POSIX shm objects.
#include "platform/shared_memory.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks an opened block and maps it; closes fd in every case.
int map_opened(SharedMemory& out, const std::string& object, int fd, size_t bytes, uid_t owner, bool created)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return kShmFailed;
    }
    if (!created) {
        if (!S_ISREG(st.st_mode)) {
            close(fd);
            return kShmNotRegular;
        }
        if (st.st_uid != owner) {
            close(fd);
            return kShmNotOwner;
        }
        if (st.st_size < 0 || uint64_t(st.st_size) < uint64_t(bytes)) {
            close(fd);
            return kShmTooSmall;
        }
    }
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (data == MAP_FAILED) return kShmFailed;
    out.name = object;
    out.data = data;
    out.size = bytes;
    out.created = created;
    return kShmOk;
}

} // namespace

std::string shm_object_name(std::string_view name)
{
    if (!name.empty() && name.front() == '/') return std::string(name);
    return "/" + std::string(name);
}

int shm_map(SharedMemory& out, std::string_view name, size_t bytes)
{
    return shm_map_owned_by(out, name, bytes, geteuid());
}

int shm_map_owned_by(SharedMemory& out, std::string_view name, size_t bytes, uid_t owner)
{
    shm_release(out);
    std::string object = shm_object_name(name);
    if (object.size() < 2 || object.find('/', 1) != std::string::npos || object.find('\0') != std::string::npos)
        return kShmBadName;
    if (bytes == 0) return kShmFailed;

    // Two tries: a block that vanishes between the failed create and the open is made anew.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            // Reserve the pages now: a block of tmpfs that runs out of room would otherwise
            // fault on the first write to a missing page.
            if (fchmod(fd, 0600) != 0 || posix_fallocate(fd, 0, off_t(bytes)) != 0) {
                close(fd);
                shm_unlink(object.c_str());
                return kShmFailed;
            }
            int rc = map_opened(out, object, fd, bytes, owner, true);
            if (rc != kShmOk) shm_unlink(object.c_str());
            return rc;
        }
        if (errno != EEXIST) return kShmFailed;
        fd = shm_open(object.c_str(), O_RDWR, 0600);
        if (fd >= 0) return map_opened(out, object, fd, bytes, owner, false);
        if (errno != ENOENT) return kShmFailed;
    }
    return kShmFailed;
}

void shm_release(SharedMemory& block)
{
    if (block.data) munmap(block.data, block.size);
    if (block.created && !block.name.empty()) shm_unlink(block.name.c_str());
    block = SharedMemory{};
}
