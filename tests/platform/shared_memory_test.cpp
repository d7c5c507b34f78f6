// Named shared memory: made private to its owner, opened only when it is the owner's and
// large enough, and its name removed by its maker.
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/shared_memory.h"

namespace {

std::string unique_name(const char* tag) { return std::string("/VLSHMTEST") + tag + std::to_string(getpid()); }

// Makes a block as another instance would.
void make_block(const std::string& name, off_t size)
{
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

bool exists(const std::string& name)
{
    int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

TEST(SharedMemory, OpensOnlyTheOwnersBlocksOfTheNeededSize) {
    enum Setup { kNone, kOwn, kOwnSmall, kOtherOwner };
    struct Case { const char* what; Setup setup; size_t bytes; uid_t owner; int rc; bool created; };
    const uid_t me = geteuid();
    const Case cases[] = {
        {"no block: made", kNone, 4096, me, kShmOk, true},
        {"own block, larger: opened", kOwn, 1000, me, kShmOk, false},
        {"own block, exact size: opened", kOwn, 4096, me, kShmOk, false},
        {"own block, too small", kOwnSmall, 4096, me, kShmTooSmall, false},
        {"owner expected differs", kOwn, 1000, me + 1, kShmNotOwner, false},
        {"block of another user", kOtherOwner, 1000, me, kShmNotOwner, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = unique_name("own");
        if (c.setup == kOwn || c.setup == kOtherOwner) make_block(name, 4096);
        if (c.setup == kOwnSmall) make_block(name, 100);
        if (c.setup == kOtherOwner) {
            if (me != 0) {
                shm_unlink(name.c_str());
                continue;  // only root can give a block away; the seam row covers the test
            }
            int fd = shm_open(name.c_str(), O_RDWR, 0);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(fchown(fd, 4242, 4242), 0);
            close(fd);
        }
        SharedMemory block;
        EXPECT_EQ(shm_map_owned_by(block, name, c.bytes, c.owner), c.rc);
        EXPECT_EQ(block.created, c.created);
        if (c.rc == kShmOk) {
            ASSERT_NE(block.data, nullptr);
            EXPECT_EQ(block.size, c.bytes);
            EXPECT_EQ(block.name, name);
        } else {
            EXPECT_EQ(block.data, nullptr);
        }
        shm_release(block);
        EXPECT_EQ(exists(name), c.setup != kNone) << "only the maker removes the name";
        shm_unlink(name.c_str());
    }
}

TEST(SharedMemory, NewBlockIsPrivateAndZeroedWhateverTheUmask) {
    const std::string name = unique_name("mode");
    mode_t old = umask(0);
    SharedMemory block;
    int rc = shm_map(block, name.substr(1), 8192);  // the leading '/' is added
    umask(old);
    ASSERT_EQ(rc, kShmOk);
    EXPECT_EQ(block.name, name);
    int fd = shm_open(name.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_size, 8192);
    const unsigned char* bytes = static_cast<const unsigned char*>(block.data);
    for (size_t i = 0; i < 8192; ++i) ASSERT_EQ(bytes[i], 0) << i;

    // A second mapping of the name sees the first one's writes.
    std::memset(block.data, 0x5A, 16);
    SharedMemory second;
    ASSERT_EQ(shm_map(second, name, 16), kShmOk);
    EXPECT_FALSE(second.created);
    EXPECT_EQ(static_cast<const unsigned char*>(second.data)[15], 0x5A);
    shm_release(second);
    EXPECT_TRUE(exists(name));
    shm_release(block);
    EXPECT_FALSE(exists(name));
}

TEST(SharedMemory, RefusesBadNamesAndEmptySizes) {
    struct Case { std::string name; size_t bytes; int rc; };
    const Case cases[] = {
        {"", 16, kShmBadName},
        {"/", 16, kShmBadName},
        {"a/b", 16, kShmBadName},
        {"//x", 16, kShmBadName},
        {unique_name("zero"), 0, kShmFailed},
    };
    for (const Case& c : cases) {
        SharedMemory block;
        EXPECT_EQ(shm_map(block, c.name, c.bytes), c.rc) << c.name;
        EXPECT_EQ(block.data, nullptr);
        EXPECT_FALSE(exists(shm_object_name(c.name))) << c.name;
    }
}

} // namespace
