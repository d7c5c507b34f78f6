// The controller's text lists: name and substitutions, block-skip levels, stop patterns, wait
// codes and their wait files, the start character.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/controller.h"
#include "core/controller_text.h"
#include "core/offsets.h"
#include "tests/test_util.h"

namespace {

// Reads the text with new memories and no host and gives back the definition alone. The folder is
// also where wait files are looked for, so a call can delete a file there.
ControllerDef read_text(const std::string& text, const std::string& folder)
{
    ControllerDef ctl;
    OffsetMemories mem;
    DefFileState files;
    write_file(folder + "/t.ctl", text);
    ctl_read_controller_file(folder + "/t.ctl", ctl, mem, files, nullptr, folder);
    return ctl;
}

// The text is held by value because some cases build it with repeat_lines, and a pointer to that
// temporary would dangle.
struct TextCase {
    std::string text;
    std::function<void(const ControllerDef&)> check;
};

void run_cases(const std::vector<TextCase>& cases)
{
    for (const TextCase& c : cases) {
        // The repeated lines run to hundreds of characters, so the trace shows just the start.
        SCOPED_TRACE(c.text.substr(0, 200));
        // A folder per case keeps the files of one case away from the next.
        TempDir dir;
        c.check(read_text(c.text, dir.path));
    }
}

// Builds the texts that run over the limits of the lists. A count of zero or less gives an empty
// text.
std::string repeat_lines(const std::string& line, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) out += line;
    return out;
}

} // namespace

TEST(ControllerText, NameAndSubstitutions)
{
    run_cases({
        {"NAME(MAX20)= Mill 5\n", [](const ControllerDef& c) {
             // The blank after the equals sign is dropped and the one inside the name stays, hence
             // a length of 6.
             EXPECT_EQ(c.name, "Mill 5");
             EXPECT_EQ(c.nameLength, 6);
         }},
        {"NAME(MAX20)\n", [](const ControllerDef& c) { EXPECT_EQ(c.name, ""); }},
        {"REPLACE \"ABC\" \"DEF\"\n", [](const ControllerDef& c) {
             ASSERT_EQ(c.replaceCount, 1);
             EXPECT_EQ(c.replaceFrom[0], "ABC");
             EXPECT_EQ(c.replaceTo[0], "DEF");
         }},
        {"REPLACE \"X\" \"\"\n", [](const ControllerDef& c) {
             // An empty replacement is allowed and removes the text found. An empty search text is
             // refused in a case below, since it has nothing to match.
             ASSERT_EQ(c.replaceCount, 1);
             EXPECT_EQ(c.replaceTo[0], "");
         }},
        {"REPLACE 'A' \"B\"\n", [](const ControllerDef& c) { EXPECT_EQ(c.replaceCount, 0); }},
        {"REPLACE \"\" \"B\"\n", [](const ControllerDef& c) { EXPECT_EQ(c.replaceCount, 0); }},
        {"REPLACE \"A\" \"B\n", [](const ControllerDef& c) { EXPECT_EQ(c.replaceCount, 0); }},
        {"REPLACE A B\n", [](const ControllerDef& c) { EXPECT_EQ(c.replaceCount, 0); }},
        {"REPLACE 'G 1' to 'G01' \"\n", [](const ControllerDef& c) {
             // Both texts may stand in single quotes, and the word between them and the stray
             // double quote at the end are passed over. Opening with one kind of quote and going
             // on with the other, as in 'A' "B", gives no entry.
             ASSERT_EQ(c.replaceCount, 1);
             EXPECT_EQ(c.replaceFrom[0], "G 1");
             EXPECT_EQ(c.replaceTo[0], "G01");
         }},
        {repeat_lines("REPLACE \"A\" \"B\"\n", 40), [](const ControllerDef& c) {
             // Forty lines give thirty entries. The count and both vectors have to stop together,
             // or an index below the count could run past one of them.
             EXPECT_EQ(c.replaceCount, 30);
             EXPECT_EQ(c.replaceFrom.size(), 30u);
             EXPECT_EQ(c.replaceTo.size(), 30u);
         }},
        {"CHECK CHAR=\"GXY.\"\n", [](const ControllerDef& c) {
             ASSERT_TRUE(c.checkChars.has_value());
             EXPECT_EQ(*c.checkChars, "GXY.");
             EXPECT_EQ(c.checkCharsLength, 4);
         }},
        {"CHECK CHAR=\"\"\n", [](const ControllerDef& c) {
             // A pair of quotes with nothing inside still defines the list; a missing closing
             // quote leaves it undefined.
             ASSERT_TRUE(c.checkChars.has_value());
             EXPECT_EQ(c.checkCharsLength, 0);
         }},
        {"CHECK CHAR=\"GXY\n", [](const ControllerDef& c) { EXPECT_FALSE(c.checkChars.has_value()); }},
    });
}

TEST(ControllerText, BlockSkipLevels)
{
    using Levels = std::array<uint8_t, 10>;
    run_cases({
        {"OPTIONAL BLOCK SKIP=0, 3\n", [](const ControllerDef& c) {
             // Level 0 is counted as level 1, so entry 0 stays clear. Entry 3 comes from the
             // second number, and the switch goes on with them.
             EXPECT_EQ(c.blockSkipLevel, (Levels{0, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
             EXPECT_EQ(c.blockSkip, 1);
         }},
        {"OPTIONAL BLOCK SKIP=10, 1e30, -4\n", [](const ControllerDef& c) {
             // Ten entries take levels up to 9, so numbers far outside must not be used as an
             // index. Of these three, nothing but level 1 comes out.
             EXPECT_EQ(c.blockSkipLevel, (Levels{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
         }},
        {"OPTIONAL BLOCK SKIP=12\n", [](const ControllerDef& c) {
             // A list that yields no level also leaves the switch off.
             EXPECT_EQ(c.blockSkipLevel, Levels{});
             EXPECT_EQ(c.blockSkip, 0);
         }},
        {"OPTIONAL BLOCK SKIP=9,,5", [](const ControllerDef& c) {
             // The empty item between two commas is passed over and sets no level 1. The text has
             // no line feed either, and its last number still counts.
             EXPECT_EQ(c.blockSkipLevel, (Levels{0, 0, 0, 0, 0, 1, 0, 0, 0, 1}));
         }},
        // A comma with no number behind it reads 0, which counts as level 1, and ends the list.
        {"OPTIONAL BLOCK SKIP=2,", [](const ControllerDef& c) {
             EXPECT_EQ(c.blockSkipLevel, (Levels{0, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
         }},
    });
}

TEST(ControllerText, StopPatterns)
{
    run_cases({
        {"STOP CHARACTER = M06,M30 T\n", [](const ControllerDef& c) {
             // Commas and blanks both separate patterns, and blanks around the equals sign do no
             // harm.
             ASSERT_EQ(c.stopPatternCount, 3);
             EXPECT_EQ(c.stopPatterns[0], "M06");
             EXPECT_EQ(c.stopPatterns[1], "M30");
             EXPECT_EQ(c.stopPatterns[2], "T");
             EXPECT_EQ(c.stopPatternLength[1], 3);
         }},
        {"STOP CHARACTER M06\n", [](const ControllerDef& c) { EXPECT_EQ(c.stopPatternCount, 0); }},
        {"STOP CHARACTER=M06\nSTOP CHARACTER=\tT1 ,, \n", [](const ControllerDef& c) {
             // A second line adds to the list instead of replacing it. The tab, the blanks and the
             // empty items between commas give no patterns, so the total is two.
             ASSERT_EQ(c.stopPatternCount, 2);
             EXPECT_EQ(c.stopPatterns[1], "T1");
         }},
        // The last line without its line feed keeps its last character.
        {"STOP CHARACTER=M30", [](const ControllerDef& c) {
             ASSERT_EQ(c.stopPatternCount, 1);
             EXPECT_EQ(c.stopPatterns[0], "M30");
         }},
        {"STOP CHARACTER=ABCDEFGHI,ABCDEFGHIJ,M00\n", [](const ControllerDef& c) {
             // Nine characters are the most a pattern may have. The one with ten is dropped as a
             // whole, not cut, and the reading goes on with M00.
             ASSERT_EQ(c.stopPatternCount, 2);
             EXPECT_EQ(c.stopPatterns[0], "ABCDEFGHI");
             EXPECT_EQ(c.stopPatterns[1], "M00");
         }},
        {repeat_lines("STOP CHARACTER=A,B,C,D,E\n", 6), [](const ControllerDef& c) {
             // Six lines hold 30 patterns and 22 are kept. Index 21 is 4 * 5 + 1, the second
             // pattern of the fifth line, which is B.
             EXPECT_EQ(c.stopPatternCount, 22);
             EXPECT_EQ(c.stopPatterns[21], "B");
         }},
    });
}

TEST(ControllerText, WaitCodesAndStartCharacter)
{
    run_cases({
        {"WAIT M-CODE=100, 101, DONE\n", [](const ControllerDef& c) {
             // A number opens a new code, and a name goes to the code before it. 100 has no name
             // behind it and gets "waitfile", while DONE belongs to 101.
             ASSERT_EQ(c.waitCount, 2);
             EXPECT_EQ(c.waitCodes[0], 100);
             EXPECT_EQ(c.waitFiles[0], "waitfile");
             EXPECT_EQ(c.waitCodes[1], 101);
             EXPECT_EQ(c.waitFiles[1], "DONE");
         }},
        {"WAIT M-CODE=READY, 200,  go on  ,300\n", [](const ControllerDef& c) {
             // READY has no code in front of it and is dropped. The blanks around "go on" go, the
             // one inside stays.
             ASSERT_EQ(c.waitCount, 2);
             EXPECT_EQ(c.waitFiles[0], "go on");
             EXPECT_EQ(c.waitFiles[1], "waitfile");
         }},
        {"WAIT M-CODE=100,abcdefghijklmn\nWAIT M-CODE=101,abcdefghijklmnopqrstuvwxyz1234\n", [](const ControllerDef& c) {
             // A name of 14 characters is kept. One of 30 is not taken, but its code stays and has
             // the default file.
             ASSERT_EQ(c.waitCount, 2);
             EXPECT_EQ(c.waitFiles[0], "abcdefghijklmn");
             EXPECT_EQ(c.waitFiles[1], "waitfile");
         }},
        {"WAIT M-CODE=1,2,3,4,5,6,7,8,9,10,11,LATE\n", [](const ControllerDef& c) {
             // Ten codes are the limit. LATE follows the eleventh, which was dropped, so it must
             // not slip back to code 10.
             ASSERT_EQ(c.waitCount, 10);
             EXPECT_EQ(c.waitCodes[9], 10);
             EXPECT_EQ(c.waitFiles[9], "waitfile");
         }},
        {"EOR = %\n", [](const ControllerDef& c) { EXPECT_EQ(c.startChar, '%'); }},
        {"EOR %\n", [](const ControllerDef& c) { EXPECT_EQ(c.startChar, ' '); }},
        {"EOR=\n", [](const ControllerDef& c) { EXPECT_EQ(c.startChar, ' '); }},
    });
}

// A run creates the wait file of its code: a name with a folder part is refused when the
// definition is read, and its code goes with it so that no other file is waited for; the
// refusal is kept for the reader's caller to tell. Plain names around it stay.
TEST(ControllerText, WaitFileNamesWithAFolderPartAreRefusedWithTheirCode)
{
    // The three lists are what the definition should hold after the read; the codes and the files
    // go in pairs by index.
    struct Case {
        const char* list;
        std::vector<int32_t> codes;        // the wait codes that stay
        std::vector<std::string> files;    // their files
        std::vector<std::string> refused;  // the names refused
    };
    // In the third list 101 goes with its name, and 100 and 102 must keep their own files after
    // the gap closes. In the fourth, LATE follows a code that is gone, so it is given to neither
    // 100 nor the later 101. A backslash counts as a folder mark too.
    const Case cases[] = {
        {"100,x/../../b.txt", {}, {}, {"x/../../b.txt"}},
        {"100,x\\..\\..\\b.txt", {}, {}, {"x\\..\\..\\b.txt"}},
        {"100,A,101,sub/B,102,C", {100, 102}, {"A", "C"}, {"sub/B"}},
        {"100,sub/B,LATE,101", {101}, {"waitfile"}, {"sub/B"}},
        {"100,DONE", {100}, {"DONE"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        TempDir dir;
        const ControllerDef ctl = read_text(std::string("WAIT M-CODE=") + c.list + "\n", dir.path);
        // Must hold before the loop, which uses the expected size to index the definition's lists.
        ASSERT_EQ(ctl.waitCount, int32_t(c.codes.size()));
        for (size_t i = 0; i < c.codes.size(); ++i) {
            EXPECT_EQ(ctl.waitCodes[i], c.codes[i]);
            EXPECT_EQ(ctl.waitFiles[i], c.files[i]);
        }
        std::vector<std::string> refused;
        for (const auto& r : ctl.refusedWaitFiles) {
            refused.push_back(r.name);
            // The name alone does not tell the code, since sub/B follows 101 in one list and 100
            // in another. The text of the list decides which is expected.
            EXPECT_EQ(r.code, r.name == "sub/B" && std::string(c.list).find("101,sub") != std::string::npos ? 101 : 100);
        }
        EXPECT_EQ(refused, c.refused);
    }
    // A read without the line forgets the refusals of the one before.
    TempDir dir;
    // The same definition is read into twice here. read_text would start from a new one, and the
    // refusals would then be gone whatever the reader did.
    ControllerDef ctl;
    OffsetMemories mem;
    DefFileState files;
    write_file(dir.file("t.ctl"), "WAIT M-CODE=100,a/b\n");
    ctl_read_controller_file(dir.file("t.ctl"), ctl, mem, files, nullptr, dir.path);
    ASSERT_EQ(ctl.refusedWaitFiles.size(), 1u);
    write_file(dir.file("t.ctl"), "EOR=%\n");
    ctl_read_controller_file(dir.file("t.ctl"), ctl, mem, files, nullptr, dir.path);
    EXPECT_TRUE(ctl.refusedWaitFiles.empty());
}

TEST(ControllerText, WaitFilesAreDeletedOnlyWhenEmptyAndInTheFolder)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* list;       // the WAIT M-CODE items
        const char* file;       // made beside the definition (or in the folder the name gives)
        std::string content;    // what the file holds
        bool link;              // the file is a link to an empty file elsewhere
        bool folder;            // a folder of that name instead of a file
        bool deleted;
    };
    // The first two cases are deleted. The others differ in one respect: content, a link, a
    // folder, a name that leads elsewhere, or a name that the definition does not give.
    const Case cases[] = {
        {"100", "waitfile", "", false, false, true},
        {"100,DONE", "DONE", "", false, false, true},
        {"100,DONE", "DONE", "keep me", false, false, false},
        {"100,DONE", "DONE", "", true, false, false},
        {"100,DONE", "DONE", "", false, true, false},
        {"100,sub/DONE", "sub/DONE", "", false, false, false},
        {"100,sub\\DONE", "sub\\DONE", "", false, false, false},
        {"100,../DONE", "../DONE", "", false, false, false},
        {"100,..", "..", "", false, false, false},
        {"100,OTHER", "DONE", "", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.file);
        TempDir outer;
        // The definition folder lies inside another temporary one, so ../DONE and the link's
        // target are still within what the test owns.
        std::string folder = outer.file("defs");
        fs::create_directories(folder);
        // On POSIX a backslash is an ordinary character in a file name, so sub\DONE is a file in
        // this very folder, and it must stay all the same.
        std::string target = folder + "/" + c.file;
        std::string elsewhere = outer.file("elsewhere");
        if (c.folder) {
            fs::create_directories(target);
        } else if (c.link) {
            // The target is empty, so being a link is the one thing that can save it.
            write_file(elsewhere, "");
            fs::create_symlink(elsewhere, target);
        } else if (std::string(c.file) != "..") {
            // ".." is a folder that is already there, so nothing is written for it.
            write_file(target, c.content);
        }
        // The result is not needed: deleting the file is a side effect of reading the definition.
        read_text(std::string("WAIT M-CODE=") + c.list + "\n", folder);
        // Looks at the link itself. A plain exists() would follow it and report a link whose
        // target is gone as missing.
        bool exists = fs::exists(fs::symlink_status(target));
        EXPECT_EQ(!exists, c.deleted);
        if (c.link) {
            EXPECT_TRUE(fs::exists(elsewhere));
        }
        // The definition file has to survive, above all in the ".." case.
        EXPECT_TRUE(fs::exists(folder + "/t.ctl"));
    }
}

TEST(ControllerText, DeletableNames)
{
    EXPECT_TRUE(ctl_wait_file_deletable_name("waitfile"));
    // Two dots are refused as a whole name, not as a part of one.
    EXPECT_TRUE(ctl_wait_file_deletable_name("a..b"));
    EXPECT_FALSE(ctl_wait_file_deletable_name(""));
    EXPECT_FALSE(ctl_wait_file_deletable_name("."));
    EXPECT_FALSE(ctl_wait_file_deletable_name(".."));
    // Absolute paths are refused in both styles, with a slash and with a drive letter and
    // backslash.
    EXPECT_FALSE(ctl_wait_file_deletable_name("/tmp/x"));
    EXPECT_FALSE(ctl_wait_file_deletable_name("C:\\x"));
}
