#include <gtest/gtest.h>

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
