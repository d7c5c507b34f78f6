// Files and paths: the case-insensitive fallback, separators and extensions, the program and
// current folders, regular files only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/paths.h"
#include "tests/test_util.h"

TEST(Paths, CaseInsensitiveFallbackForWindowsNames)
{
    TempDir dir;
    write_file(dir.file("ATC.TTL"), "MAGAZINE 1\n");
    EXPECT_EQ(path_find_case_insensitive(dir.file("atc.ttl")), dir.file("ATC.TTL"));
    EXPECT_EQ(path_find_case_insensitive(dir.path + "\\atc.ttl"), dir.file("ATC.TTL"));
    EXPECT_EQ(path_find_case_insensitive(dir.file("none.ttl")), dir.file("none.ttl"));
    FILE* f = path_fopen(dir.file("Atc.Ttl"), "r");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(path_fopen(dir.file("other.ttl"), "r"), nullptr);
    EXPECT_TRUE(path_readable(dir.file("atc.TTL")));
    EXPECT_FALSE(path_readable(dir.path));  // a folder is not a file to read
}

TEST(Paths, SeparatorsAndExtensions)
{
    EXPECT_EQ(path_from_stored("C:\\data\\a.ttl"), "C:/data/a.ttl");
    EXPECT_TRUE(path_has_separator("data\\a.ttl"));
    EXPECT_FALSE(path_has_separator("a.ttl"));
    EXPECT_TRUE(path_ext_is("WORK.dmfz", ".DMFZ"));
    EXPECT_FALSE(path_ext_is("WORK.dmf", ".DMFZ"));
    EXPECT_FALSE(path_ext_is("Z", ".DMFZ"));
}

TEST(Paths, ProgramAndCurrentFolderAreAbsolute)
{
    std::string program = path_program_dir();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.front(), '/');
    EXPECT_EQ(program.back(), '/');
    std::string current = path_current_dir();
    EXPECT_EQ(current.front(), '/');
    EXPECT_EQ(current.back(), '/');
    EXPECT_EQ(path_absolute("a/../b.ini"), current + "b.ini");
    EXPECT_EQ(path_absolute("/x/./y"), "/x/y");
}

// Inputs are read from regular files only: a FIFO would wait for a writer and a device may
// never end. Each refusal comes at once (the FIFO has no writer, so a blocking open would hang
// this test), a link to a regular file is followed.
TEST(Paths, ReadingOpensRegularFilesOnly)
{
    TempDir dir;
    write_file(dir.file("plain.nc"), "G0X0\n");
    ASSERT_EQ(::mkfifo(dir.file("fifo.nc").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder.nc"));
    std::filesystem::create_symlink(dir.file("plain.nc"), dir.file("link.nc"));
    std::filesystem::create_symlink(dir.file("fifo.nc"), dir.file("link_to_fifo.nc"));
    std::filesystem::create_symlink("/dev/zero", dir.file("zero.nc"));
    struct Case {
        const char* name;
        bool opens;
        bool not_regular;  // exists, but is no regular file
    };
    const Case cases[] = {
        {"plain.nc", true, false},        {"PLAIN.NC", true, false},      {"link.nc", true, false},
        {"fifo.nc", false, true},         {"link_to_fifo.nc", false, true}, {"folder.nc", false, true},
        {"zero.nc", false, true},         {"missing.nc", false, false},
    };
    for (const Case& c : cases) {
        FILE* f = path_fopen(dir.file(c.name), "rb");
        EXPECT_EQ(f != nullptr, c.opens) << c.name;
        if (f) {
            char text[8] = {};
            EXPECT_EQ(std::fread(text, 1, sizeof text, f), 5u) << c.name << ": reads the file itself";
            std::fclose(f);
        } else if (c.not_regular) {
            EXPECT_TRUE(errno == EISDIR || errno == EINVAL) << c.name << ": errno " << errno;
        }
        EXPECT_EQ(path_readable(dir.file(c.name)), c.opens) << c.name;
        EXPECT_EQ(path_exists_not_regular(dir.file(c.name)), c.not_regular) << c.name;
    }
    // Writing is not changed: a new file is made.
    FILE* out = path_fopen(dir.file("new.txt"), "wb");
    ASSERT_NE(out, nullptr);
    std::fclose(out);
}
