// Whole-file reading and safe replacement: a replaced file changes only when everything was
// written, keeps its mode and its links, and a failed save leaves no stray file behind.
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_io.h"
#include "tests/test_util.h"

namespace {

// Runs whole-file reads and saves against real files in a TempDir that each test makes for itself.
// A save is either one call to file_replace_all or a sequence: file_replace_open fills a
// FileReplace, the write and seek calls work on its temporary, and commit or abandon ends it. The
// tests then compare the target's bytes and mode, and count the folder's entries to show that no
// temporary remains. The last two tests look at the temporaries' names, which tell a later save
// whose leftovers it may remove.
size_t files_in(const std::string& dir)
{
    size_t n = 0;
    // is_regular_file follows links, so the is_symlink test is what counts a dangling link or a
    // link to a folder; an entry adds at most 1.
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file() || e.is_symlink();
    return n;
}

TEST(FileReplace, WritesAllOrLeavesTheOldFile) {
    TempDir dir;
    const std::string target = dir.file("work.dmf");
    ASSERT_EQ(file_replace_all(target, "first", 5), kFileOk);
    EXPECT_EQ(read_file(target), "first");

    // An abandoned write leaves the old content and nothing beside it.
    FileReplace f;
    ASSERT_EQ(file_replace_open(f, target), kFileOk);
    // The temporary lies in the target's own folder, because a rename cannot cross file systems.
    EXPECT_EQ(f.temp.substr(0, dir.dir().size()), dir.dir());
    EXPECT_TRUE(file_replace_puts(f, "second, longer"));
    EXPECT_EQ(read_file(target), "first");
    file_replace_abandon(f);
    EXPECT_EQ(read_file(target), "first");
    EXPECT_EQ(files_in(dir.path), 1u);

    ASSERT_EQ(file_replace_open(f, target), kFileOk);
    file_replace_puts(f, "0000 tail");
    // Going back to 0 overwrites only the first four bytes, so "0000 tail" becomes "1234 tail";
    // the commit must keep the full length although the position is then 4.
    ASSERT_TRUE(file_replace_seek(f, 0));
    file_replace_puts(f, "1234");
    EXPECT_EQ(file_replace_commit(f), kFileOk);
    EXPECT_EQ(read_file(target), "1234 tail");
    EXPECT_EQ(files_in(dir.path), 1u);
}

TEST(FileReplace, KeepsTheModeAndFollowsALink) {
    TempDir dir;
    const std::string real = dir.file("real.stl"), link = dir.file("link.stl");
    write_file(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    ASSERT_EQ(file_replace_all(link, "new", 3), kFileOk);
    struct stat st;
    // lstat looks at the link itself, while the stat below follows it to the real file.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // A temporary starts with mode 0600, so 0640 here shows that the old file's mode was carried
    // over.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(real), "new");
    // Windows-style separators name the same file.
    std::string stored = dir.path + "\\real.stl";
    // A backslash is an ordinary character in a Linux file name; unconverted, this save would make
    // a second file and real.stl would still read "new".
    ASSERT_EQ(file_replace_all(stored, "newer", 5), kFileOk);
    EXPECT_EQ(read_file(real), "newer");
}

TEST(FileReplace, RefusesWhatIsNotAPlainFileOrCannotBeMade) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder"));
    FileReplace f;
    EXPECT_EQ(file_replace_open(f, dir.file("folder")), kFileFailed);
    EXPECT_EQ(file_replace_open(f, dir.file("missing/x.dmf")), kFileFailed);
    // dir.dir() ends with a slash, so this target has no file name at all.
    EXPECT_EQ(file_replace_open(f, dir.dir()), kFileFailed);
    // A device is never renamed over, not even by root.
    EXPECT_EQ(file_replace_all("/dev/full", "x", 1), kFileFailed);
    struct stat st;
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(f.temp.empty());
}

TEST(FileReplace, AWriteThatHitsTheFileSizeLimitFailsAndKeepsTheOldFile) {
    TempDir dir;
    const std::string target = dir.file("big.dmf");
    const std::string old(3000, 'o');
    write_file(target, old);
    // The limit is set in a child because it holds for a whole process, and a lowered hard limit
    // cannot be raised again without privilege.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A full disk as a file-size limit: writes past 4096 bytes fail with EFBIG.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
        std::string big(1 << 20, 'n');
        FileReplace f;
        if (file_replace_open(f, target) != kFileOk) _exit(11);
        // The result is ignored here: 1 MiB cannot fit under 4096 bytes, and the commit must still
        // report the earlier failure, with its errno kept in f.error.
        file_replace_write(f, big.data(), big.size());
        int rc = file_replace_commit(f);
        // _exit skips destructors and exit handlers, so the child does not run on into the
        // parent's cleanup; codes 10, 11 and 12 tell which step went wrong.
        _exit(rc == kFileFailed && f.error == EFBIG ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(target), old);
    EXPECT_EQ(files_in(dir.path), 1u);
}

TEST(FileReadAll, ReadsWholeFilesWithinTheLimit) {
    TempDir dir;
    // The explicit length 5 keeps the zero byte and what follows it; as a plain C string the text
    // would end after "ab".
    write_file(dir.file("a.bin"), std::string("ab\0cd", 5));
    std::vector<uint8_t> out;
    ASSERT_EQ(file_read_all(dir.file("a.bin"), 5, out), kFileOk);
    EXPECT_EQ(std::string(out.begin(), out.end()), std::string("ab\0cd", 5));
    // The limit is inclusive: 5 bytes pass at 5 and are refused at 4, and the refusal empties the
    // vector that the call before had filled.
    EXPECT_EQ(file_read_all(dir.file("a.bin"), 4, out), kFileNoResources);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(file_read_all(dir.file("none.bin"), 100, out), kFileFailed);
    EXPECT_EQ(file_read_all(dir.path, 100, out), kFileFailed);
    // The case-insensitive fallback of stored names.
    ASSERT_EQ(file_read_all(dir.file("A.BIN"), 5, out), kFileOk);
    EXPECT_EQ(out.size(), 5u);
    uint8_t head[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // Asking for 8 bytes of a 5-byte file is no error; the return value tells how much of head is
    // valid.
    EXPECT_EQ(file_read_head(dir.file("a.bin"), head, 8), 5u);
    EXPECT_EQ(head[0], 'a');
    EXPECT_EQ(file_read_head(dir.file("none.bin"), head, 8), 0u);
}

} // namespace

// A save removes the temporaries that an ended process left beside its own target, and only
// those: a live process's, another target's, another user's kind of name, a link or a folder
// of that name stay.
TEST(FileTemp, ASaveRemovesTheStaleTemporariesOfItsTarget)
{
    TempDir dir;
    const pid_t gone = ended_process_id();
    ASSERT_GT(gone, 0);
    // The parent is certainly running and is not this process, so its temporary must count as in
    // use.
    const pid_t live = ::getppid();
    struct Entry {
        std::string name;
        char kind;  // 'f' file, 'l' link, 'd' folder
        bool stays;
    };
    // Only the first two rows match fully: leading dot, target name, ended process number and six
    // letters or digits. The others each miss one condition, such as a suffix of five or seven
    // characters, a "-" in it, or no process number.
    const std::vector<Entry> entries = {
        {temp_name_of("t.dmf", gone), 'f', false},
        {temp_name_of("t.dmf", gone, "000000"), 'f', false},
        {temp_name_of("t.dmf", live), 'f', true},
        {temp_name_of("t.dmf", 1), 'f', true},
        {temp_name_of("t.dmf", ::getpid()), 'f', true},
        {temp_name_of("u.dmf", gone), 'f', true},
        {temp_name_of("t.dmf", gone, "Ab3xY"), 'f', true},
        {temp_name_of("t.dmf", gone, "Ab3xYzz"), 'f', true},
        {temp_name_of("t.dmf", gone, "Ab-xYz"), 'f', true},
        {".t.dmf.Ab3xYz", 'f', true},
        {".t.dmf.x" + std::to_string(gone) + ".Ab3xYz", 'f', true},
        {"t.dmf." + std::to_string(gone) + ".Ab3xYz", 'f', true},
        {temp_name_of("t.dmf", gone, "Lnk3xY"), 'l', true},
        {temp_name_of("t.dmf", gone, "Dir3xY"), 'd', true},
    };
    write_file(dir.file("victim"), "kept");
    for (const Entry& e : entries) {
        if (e.kind == 'f') write_file(dir.file(e.name), "left over");
        if (e.kind == 'l') std::filesystem::create_symlink(dir.file("victim"), dir.file(e.name));
        if (e.kind == 'd') std::filesystem::create_directory(dir.file(e.name));
    }
    ASSERT_EQ(file_replace_all(dir.file("t.dmf"), "work", 4), kFileOk);
    // symlink_status does not follow links, so the "Lnk3xY" row is judged by the link itself and
    // not by the victim it points to.
    for (const Entry& e : entries)
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(dir.file(e.name))), e.stays) << e.name;
    EXPECT_EQ(read_file(dir.file("t.dmf")), "work");
    EXPECT_EQ(read_file(dir.file("victim")), "kept");
}

// A temporary is made exclusively and named after its target and this process.
TEST(FileTemp, TemporariesCarryTheTargetAndTheProcess)
{
    TempDir dir;
    std::string made;
    const int fd = file_temp_beside(dir.file("t.ini"), made);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string prefix = dir.dir() + ".t.ini." + std::to_string(::getpid()) + ".";
    EXPECT_EQ(made.substr(0, prefix.size()), prefix);
    // The six characters after the prefix are the suffix length that the stale-file check above
    // accepts.
    EXPECT_EQ(made.size(), prefix.size() + 6);
    struct stat st;
    ASSERT_EQ(::lstat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string none;
    EXPECT_LT(file_temp_beside(dir.file("missing/t.ini"), none), 0);
    EXPECT_TRUE(none.empty());
}
