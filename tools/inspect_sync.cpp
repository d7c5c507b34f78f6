// velmor-inspect sync: prints the synchronisation block of a running instance, read only.
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "links/sync.h"
#include "platform/numtext.h"
#include "platform/shared_memory.h"
#include "tools/inspect.h"

// sync NAME [--total N]: a block of 9 bytes is a lock-step block (its bytes, or with the total
// each instance's state and the control byte), one of 120 the published record.
int inspect_sync(int argc, char** argv)
{
    if (argc < 3) return 2;
    const std::string name = shm_object_name(argv[2]);
    // -1 stands for no total given.
    int32_t total = -1;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--total" && i + 1 < argc) total = num_parse_int(argv[++i]);
        else return 2;
    }
    // Opened without O_CREAT, so a missing block is reported and not created.
    const int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        std::printf("no block %s\n", name.c_str());
        return 1;
    }
    struct stat st{};
    // The block must belong to the effective user and have exactly the lock-step size or at least
    // that of the record: 9, 120 and 4096 bytes pass, 50 do not. This also keeps the reads below
    // within the object.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() ||
        (size_t(st.st_size) != kSyncLockStepBytes && size_t(st.st_size) < kSyncPublishBytes)) {
        ::close(fd);
        std::printf("%s is no synchronisation block of this user\n", name.c_str());
        return 1;
    }
    // A larger object is mapped only as far as the record goes.
    const size_t size = size_t(st.st_size) == kSyncLockStepBytes ? kSyncLockStepBytes : kSyncPublishBytes;
    // The mapping stays valid after the descriptor is closed.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return 1;
    const auto* bytes = static_cast<const uint8_t*>(map);
    if (size == kSyncLockStepBytes) {
        SyncLockStep s;
        // The cast only fits the pointer to the struct. The pages are mapped read-only, so a write
        // through block would fault; use calls that only read.
        s.block = const_cast<uint8_t*>(bytes);
        // A total outside the range, such as 0, falls back to the plain bytes.
        if (total >= 1 && total <= kSyncMaxInstances) {
            s.total = total;
            // Instances are printed from 1 but indexed from 0.
            for (int32_t i = 0; i < total; ++i) std::printf("state %d: %d\n", i + 1, int(sync_state(s, i)));
            std::printf("control: %d\n", int(sync_control(s)));
        } else {
            std::printf("lock-step bytes:");
            for (size_t i = 0; i < kSyncLockStepBytes; ++i) std::printf(" %d", int(bytes[i]));
            std::printf("\n");
        }
    } else {
        const SyncPublished p = sync_read_published(bytes);
        std::printf("state: %d\nline: %d\npoint: %s %s %s\n", int(p.state), int(p.line), num_format("%.4f", p.x).c_str(),
                    num_format("%.4f", p.y).c_str(), num_format("%.4f", p.z).c_str());
    }
    ::munmap(map, size);
    return 0;
}
