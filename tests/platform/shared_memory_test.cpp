// Named shared memory: made private to its owner, opened only when it is the owner's and
// large enough, its name removed by its maker (or its last holder), stale blocks made afresh,
// and the claims of the writers.
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <vector>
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

// A block nobody holds (its maker was killed): a tracked one is made afresh at the size asked
// and read as zeros; an open one, which another program may hold without this program's
// record, is opened as it is.
TEST(SharedMemory, ABlockNobodyHoldsIsMadeAfreshOnlyWhenTracked) {
    struct Case { const char* what; ShmUse use; bool created; unsigned char first; };
    const Case cases[] = {
        {"tracked: made afresh", ShmUse::Tracked, true, 0},
        {"open: opened as it is", ShmUse::Open, false, 0x5A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = unique_name("stale");
        make_block(name, 100);
        int fd = shm_open(name.c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "\x5A", 1), 1);
        close(fd);
        SharedMemory block;
        ASSERT_EQ(shm_map(block, name, c.use == ShmUse::Tracked ? 4096 : 64, {c.use, ShmClaim::None}), kShmOk);
        EXPECT_EQ(block.created, c.created);
        EXPECT_EQ(static_cast<const unsigned char*>(block.data)[0], c.first);
        shm_release(block);
        EXPECT_EQ(exists(name), !c.created);
        shm_unlink(name.c_str());
    }
}

// Of a tracked block the last holder removes the name, whoever made it.
TEST(SharedMemory, TheLastHolderOfATrackedBlockRemovesIt) {
    const std::string name = unique_name("last");
    const ShmMode tracked{ShmUse::Tracked, ShmClaim::None};
    SharedMemory maker, other;
    ASSERT_EQ(shm_map(maker, name, 4096, tracked), kShmOk);
    ASSERT_EQ(shm_map(other, name, 4096, tracked), kShmOk);
    EXPECT_TRUE(maker.created);
    EXPECT_FALSE(other.created);
    shm_release(maker);
    EXPECT_TRUE(exists(name)) << "held by the other";
    shm_release(other);
    EXPECT_FALSE(exists(name));
}

// A writer alone excludes every other writer; writers together exclude only one alone; a
// reader claims nothing.
TEST(SharedMemory, ClaimsOfTheWriters) {
    struct Case { const char* what; ShmClaim first, second; int rc; };
    const Case cases[] = {
        {"alone, alone", ShmClaim::Alone, ShmClaim::Alone, kShmHeld},
        {"alone, together", ShmClaim::Alone, ShmClaim::Together, kShmHeld},
        {"together, alone", ShmClaim::Together, ShmClaim::Alone, kShmHeld},
        {"together, together", ShmClaim::Together, ShmClaim::Together, kShmOk},
        {"reader, alone", ShmClaim::None, ShmClaim::Alone, kShmOk},
        {"alone, reader", ShmClaim::Alone, ShmClaim::None, kShmOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = unique_name("claim");
        SharedMemory first, second;
        ASSERT_EQ(shm_map(first, name, 64, {ShmUse::Tracked, c.first}), kShmOk);
        static_cast<unsigned char*>(first.data)[0] = 7;
        EXPECT_EQ(shm_map(second, name, 64, {ShmUse::Tracked, c.second}), c.rc);
        EXPECT_EQ(second.data == nullptr, c.rc != kShmOk);
        EXPECT_EQ(static_cast<const unsigned char*>(first.data)[0], 7);
        shm_release(second);
        EXPECT_TRUE(exists(name)) << "a refused or second holder leaves the first one's block";
        shm_release(first);
        EXPECT_FALSE(exists(name));
    }
}

// A name that is a link or a folder in the folder of the shared memory is no block.
TEST(SharedMemory, ALinkOrAFolderIsNoBlock) {
    namespace fs = std::filesystem;
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "shared memory is not in /dev/shm here";
    const std::string target = unique_name("target");
    make_block(target, 4096);
    struct Case { const char* what; std::string name; };
    const Case cases[] = {{"link", unique_name("link")}, {"folder", unique_name("dir")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/dev/shm" + c.name;
        if (std::string(c.what) == "link") fs::create_symlink("/dev/shm" + target, path);
        else fs::create_directory(path);
        for (ShmUse use : {ShmUse::Open, ShmUse::Tracked}) {
            SharedMemory block;
            EXPECT_EQ(shm_map(block, c.name, 16, {use, ShmClaim::None}), kShmNotRegular);
            EXPECT_EQ(block.data, nullptr);
        }
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << "left as it was";
        fs::remove(path);
    }
    shm_unlink(target.c_str());
}

// Processes that map one new name at the same moment all get the whole block: none opens it
// before its maker has sized it.
TEST(SharedMemory, ProcessesMappingOneNameAtOnceAllGetTheWholeBlock) {
    for (ShmUse use : {ShmUse::Open, ShmUse::Tracked}) {
        for (int round = 0; round < 20; ++round) {
            const std::string name = unique_name("race");
            int go[2];
            ASSERT_EQ(pipe(go), 0);
            std::vector<pid_t> children;
            for (int k = 0; k < 6; ++k) {
                const pid_t pid = fork();
                ASSERT_GE(pid, 0);
                if (pid == 0) {
                    close(go[1]);
                    char token;
                    if (read(go[0], &token, 1) != 0) _exit(3);  // all start when the pipe closes
                    SharedMemory block;
                    const int rc = shm_map(block, name, size_t(1) << 20, {use, ShmClaim::None});
                    _exit(rc == kShmOk ? 0 : 10 - rc);
                }
                children.push_back(pid);
            }
            close(go[0]);
            close(go[1]);
            for (pid_t pid : children) {
                int status = 0;
                ASSERT_EQ(waitpid(pid, &status, 0), pid);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    << (use == ShmUse::Tracked ? "tracked" : "open") << ", round " << round
                    << ": shm_map gave " << (10 - WEXITSTATUS(status));
            }
            shm_unlink(name.c_str());
        }
    }
}

} // namespace
