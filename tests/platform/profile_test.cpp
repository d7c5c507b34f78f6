// Profile files: the reading rules, cut values, integers, missing files, and writes that change
// only their own line.
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "platform/profile.h"
#include "tests/test_util.h"

namespace {

ProfileFile load(const std::string& text)
{
    TempDir dir;
    write_file(dir.file("p.ini"), text);
    ProfileFile p;
    EXPECT_TRUE(profile_load(p, dir.file("p.ini")));
    return p;
}

} // namespace

TEST(Profile, PrivateProfileRules)
{
    ProfileFile p = load(
        "\xEF\xBB\xBF[Define]\r\n"
        "  Pitch(Work)  =  0.5  \r\n"
        "QUOTED=\"  spaced value \"\r\n"
        "SINGLE='x'\r\n"
        "HALF=\"open\r\n"
        "EMPTY=\r\n"
        "KEY=first\r\n"
        "key=second\r\n"
        "; COMMENTED=1\r\n"
        "no equals sign here\r\n"
        "[define]\r\n"
        "LATER=in a second section of the same name\r\n"
        "[Other]\r\n"
        "KEY=other\r\n"
        "[Last]\n"
        "TAIL=no final newline");
    struct Case { const char* section; const char* key; const char* want; };
    const Case cases[] = {
        {"DEFINE", "PITCH(WORK)", "0.5"},
        {"Define", "quoted", "  spaced value "},
        {"Define", "SINGLE", "x"},
        {"Define", "HALF", "\"open"},
        {"Define", "EMPTY", ""},
        {"Define", "KEY", "first"},
        {"Define", "COMMENTED", "default"},
        {"Define", "; COMMENTED", "default"},
        {"Define", "LATER", "default"},
        {"Other", "KEY", "other"},
        {"Last", "TAIL", "no final newline"},
        {"Missing", "KEY", "default"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profile_get_string(p, c.section, c.key, "default"), c.want) << c.section << "/" << c.key;
}

TEST(Profile, ValuesAreCutToTheBuffer)
{
    std::string longValue(5000, 'a');
    ProfileFile p = load("[S]\nLONG=" + longValue + "\nNEXT=ok\n");
    EXPECT_EQ(profile_get_string(p, "S", "LONG", "", 256), std::string(255, 'a'));
    EXPECT_EQ(profile_get_string(p, "S", "LONG", "", 10), std::string(9, 'a'));
    EXPECT_EQ(profile_get_string(p, "S", "NEXT", ""), "ok");
    EXPECT_EQ(profile_get_string(p, "S", "MISSING", "a long default", 7), "a long");
    // A UTF-8 character is not cut in half.
    ProfileFile j = load("[S]\nNAME=ab\xE3\x81\x82\n");
    EXPECT_EQ(profile_get_string(j, "S", "NAME", "", 5), "ab");
}

TEST(Profile, Integers)
{
    ProfileFile p = load("[Save]\nX=-12\nY=  40px\nW=wide\n");
    EXPECT_EQ(profile_get_int(p, "Save", "X", 0), -12);
    EXPECT_EQ(profile_get_int(p, "Save", "Y", 0), 40);
    EXPECT_EQ(profile_get_int(p, "Save", "W", 7), 0);
    EXPECT_EQ(profile_get_int(p, "Save", "H", -1), -1);
}

TEST(Profile, MissingFileGivesDefaults)
{
    ProfileFile p;
    EXPECT_FALSE(profile_load(p, "/nonexistent/velmor.ini"));
    EXPECT_EQ(profile_get_string(p, "Table", "TOOL_TABLE", "atc.ttl"), "atc.ttl");
    EXPECT_EQ(profile_get_int(p, "Save", "SHOW", 1), 1);
}

TEST(ProfileWrite, ChangesOnlyItsOwnLine)
{
    struct Case { const char* before; const char* section; const char* key; const char* value; const char* after; };
    const Case cases[] = {
        // The value line keeps its key text, "=" and the blanks after it; the line end stays.
        {"[Save]\r\nX = 5\r\nY=6\r\n", "save", "x", "10", "[Save]\r\nX = 10\r\nY=6\r\n"},
        {"[S]\n  Key\t=\t\"old\"\n", "S", "KEY", "new", "[S]\n  Key\t=\tnew\n"},
        // The first key of the name in the first section of the name.
        {"[S]\nK=1\nK=2\n[s]\nK=3\n", "S", "K", "9", "[S]\nK=9\nK=2\n[s]\nK=3\n"},
        // A commented-out key is not the key.
        {"[S]\n;K=1\n", "S", "K", "2", "[S]\nK=2\n;K=1\n"},
        // A missing key goes after the last key line of its section, before blank lines and comments.
        {"[A]\nX=1\n\n; next\n[B]\nY=2\n", "A", "Z", "3", "[A]\nX=1\nZ=3\n\n; next\n[B]\nY=2\n"},
        {"[A]\r\n; only a comment\r\n[B]\r\n", "A", "Z", "3", "[A]\r\nZ=3\r\n; only a comment\r\n[B]\r\n"},
        // A key in a later section of the same name is not seen; the key goes into the first.
        {"[A]\nX=1\n[B]\n[a]\nZ=0\n", "A", "Z", "3", "[A]\nX=1\nZ=3\n[B]\n[a]\nZ=0\n"},
        // A missing section goes at the end, in the file's line ends; a last line gets its end.
        {"[A]\r\nX=1", "New", "K", "v", "[A]\r\nX=1\r\n[New]\r\nK=v\r\n"},
        {"[A]\nX=1\n", "New", "K", "v", "[A]\nX=1\n[New]\nK=v\n"},
        {"", "New", "K", "v", "[New]\nK=v\n"},
        {"[A]\nX=1", "A", "Y", "2", "[A]\nX=1\nY=2\n"},
        {"[A]\nX=1", "A", "X", "2", "[A]\nX=2"},
        // A byte-order mark, odd lines and an empty value.
        {"\xEF\xBB\xBF[A]\nno equals\nX=\n", "A", "X", "1", "\xEF\xBB\xBF[A]\nno equals\nX=1\n"},
        {"[A]\nX=1\n", "A", "X", "", "[A]\nX=\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        ProfileFile p = load(c.before);
        ASSERT_TRUE(profile_set_string(p, c.section, c.key, c.value));
        EXPECT_EQ(profile_text(p), c.after);
        EXPECT_EQ(profile_get_string(p, c.section, c.key, "missing"), c.value);
    }
}

TEST(ProfileWrite, RefusesWhatWouldBreakTheLineStructure)
{
    struct Case { const char* section; const char* key; const char* value; };
    const Case cases[] = {
        {"S", "K", "two\nlines"}, {"S", "K", "cr\r"}, {"S", "K=", "v"}, {"S]", "K", "v"},
        {"S\n", "K", "v"},        {"", "K", "v"},     {"S", " ", "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ProfileFile p = load("[S]\nK=1\n");
        EXPECT_FALSE(profile_set_string(p, c.section, c.key, c.value));
        EXPECT_EQ(profile_text(p), "[S]\nK=1\n");
    }
}

TEST(ProfileWrite, SaveReplacesTheFileWhole)
{
    TempDir dir;
    std::string path = dir.file("p.ini");
    write_file(path, "; settings\r\n[A]\r\nX=1\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(profile_write_string(path, "A", "X", "2"), 1);
    EXPECT_EQ(read_file(path), "; settings\r\n[A]\r\nX=2\r\n");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A new file is made; nothing else is left beside it.
    EXPECT_EQ(profile_write_string(dir.file("new.ini"), "B", "Y", "3"), 1);
    EXPECT_EQ(read_file(dir.file("new.ini")), "[B]\nY=3\n");
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) files += entry.is_regular_file();
    EXPECT_EQ(files, 2u);

    // Through a symbolic link the file it points to is written and the link stays.
    std::filesystem::create_symlink("p.ini", dir.file("link.ini"));
    EXPECT_EQ(profile_write_string(dir.file("link.ini"), "A", "X", "4"), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ini")));
    EXPECT_EQ(read_file(path), "; settings\r\n[A]\r\nX=4\r\n");

    // A folder in the way, or a missing folder, is a failure.
    std::filesystem::create_directory(dir.file("folder.ini"));
    EXPECT_EQ(profile_write_string(dir.file("folder.ini"), "A", "X", "1"), 0);
    EXPECT_EQ(profile_write_string(dir.file("none/p.ini"), "A", "X", "1"), 0);
}

TEST(ProfileWrite, FailedWriteLeavesTheOldFile)
{
    TempDir dir;
    std::string path = dir.file("p.ini");
    std::string old = "[A]\r\nX=1\r\n; keep me\r\n";
    write_file(path, old);
    ProfileFile p;
    ASSERT_TRUE(profile_load(p, path));
    ASSERT_TRUE(profile_set_string(p, "A", "LONG", std::string(4000, 'v')));

    // Files may not grow beyond 64 bytes: the new file cannot be written.
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = profile_save(p, path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(read_file(path), old);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);  // the new file was removed
    EXPECT_EQ(profile_save(p, path), 1);
    EXPECT_EQ(read_file(path), profile_text(p));
}
