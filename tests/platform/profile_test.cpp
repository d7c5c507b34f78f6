#include <gtest/gtest.h>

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
