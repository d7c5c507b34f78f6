// Offset memories: the MEMORY lines, and their write-back into the controller file with its
// layouts, dialects, failures and links.
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/controller.h"
#include "core/offsets.h"
#include "tests/test_util.h"

namespace {

// Compares two sets of memories table by table. A failure names the table that differs, not the
// entry. The defined flags are compared along with the reference points, since a point at zero may
// be either set or unset.
void expect_same_tables(const OffsetMemories& a, const OffsetMemories& b)
{
    EXPECT_TRUE(a.toolOffsets.dGeometry == b.toolOffsets.dGeometry);
    EXPECT_TRUE(a.toolOffsets.dWear == b.toolOffsets.dWear);
    EXPECT_TRUE(a.toolOffsets.hGeometry == b.toolOffsets.hGeometry);
    EXPECT_TRUE(a.toolOffsets.hWear == b.toolOffsets.hWear);
    EXPECT_TRUE(a.feedTable == b.feedTable);
    EXPECT_TRUE(a.workOffsets.offset == b.workOffsets.offset);
    EXPECT_TRUE(a.refPointDefined == b.refPointDefined);
    EXPECT_TRUE(a.refPoint == b.refPoint);
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Holds one temporary folder and the state that a controller read fills. The tests read a text,
// change mem directly, save, and then look at the file, its backup or a second read. The save
// needs ctl and files from the read, so the read comes first.
struct SaveRun {
    TempDir dir;
    ControllerDef ctl;
    OffsetMemories mem;
    DefFileState files;
    std::string path() const { return dir.file("shop.ctl"); }
    void read(const std::string& text)
    {
        write_file(path(), text);
        reread();
    }
    // Reads into the same ctl and mem again. Values the file doesn't hold must not survive this:
    // the layout test expects a wear that was never written to come back as 0.
    void reread() { ctl_read_controller_file(path(), ctl, mem, files, nullptr, dir.path); }
    std::string text() const { return read_file(path()); }
    std::string bak() const { return read_file(path() + ".bak"); }
};

// Makes the n-th fallible file operation of a write-back fail (0: none) and counts them.
struct FailingOps : CtlWriteOps {
    // The count is raised before it is compared, so the first operation is number 1 and a failAt
    // of 0 never matches.
    int failAt = 0;
    int calls = 0;
    bool fails() { return ++calls == failAt; }
    // A simulated failure returns before the real call, so the disk is left as a failed open would
    // leave it.
    FILE* open_read(const std::string& p) override { return fails() ? nullptr : CtlWriteOps::open_read(p); }
    FILE* open_temp_beside(const std::string& base, std::string& made) override
    {
        return fails() ? nullptr : CtlWriteOps::open_temp_beside(base, made);
    }
    bool write(FILE* f, std::string_view bytes) override { return fails() ? false : CtlWriteOps::write(f, bytes); }
    bool close(FILE* f) override
    {
        // The real close comes first, even when a failure is then reported, so that the stream
        // isn't leaked.
        bool closed = CtlWriteOps::close(f);
        return fails() ? false : closed;
    }
    bool rename(const std::string& from, const std::string& to) override
    {
        return fails() ? false : CtlWriteOps::rename(from, to);
    }
};

} // namespace

TEST(OffsetMemory, MemoryLinesFillTheirEntryAndNothingElse)
{
    struct Case {
        const char* line;
        int result;
        // Applied to an empty memory, this builds the complete expected state, so a line that also
        // touches another entry fails the comparison.
        std::function<void(OffsetMemories&)> expect;  // the change from an empty memory
    };
    // The tool lines give geometry and then an optional wear, parted by a blank, a tab or a comma.
    // Among work offsets EXOFS is entry 0, G54 to G59 are entries 1 to 6, and WK takes its entry
    // from its number. A missing third coordinate, as in (4,5), reads as 0.
    const Case cases[] = {
        {"MEMORY D05= 5.5 0.2\n", 1, [](OffsetMemories& m) {
             m.toolOffsets.dGeometry[5] = 5.5f;
             m.toolOffsets.dWear[5] = 0.2f;
         }},
        {"MEMORY D05= 5.5\n", 1, [](OffsetMemories& m) { m.toolOffsets.dGeometry[5] = 5.5f; }},
        {"MEMORY D105= 4\n", 1, [](OffsetMemories& m) { m.toolOffsets.dGeometry[105] = 4.0f; }},
        {"MEMORY D5=7\n", 1, [](OffsetMemories& m) { m.toolOffsets.dGeometry[5] = 7.0f; }},
        {"MEMORY H07= 100.25,-0.05\n", 1, [](OffsetMemories& m) {
             m.toolOffsets.hGeometry[7] = 100.25f;
             m.toolOffsets.hWear[7] = -0.05f;
         }},
        {"memory h3\t12.5\t0.5\n", 1, [](OffsetMemories& m) {
             m.toolOffsets.hGeometry[3] = 12.5f;
             m.toolOffsets.hWear[3] = 0.5f;
         }},
        {"MEMORY F3= 1200\n", 1, [](OffsetMemories& m) { m.feedTable[3] = 1200.0f; }},
        {"MEMORY EXOFS= (1.5,-2,3)\n", 1, [](OffsetMemories& m) { m.workOffsets.offset[0] = {1.5, -2, 3}; }},
        {"MEMORY WK105= (1,2,3)\n", 1, [](OffsetMemories& m) { m.workOffsets.offset[105] = {1, 2, 3}; }},
        {"MEMORY WK7=(4,5)\n", 1, [](OffsetMemories& m) { m.workOffsets.offset[7] = {4, 5, 0}; }},
        {"MEMORY G54= (10,20,30)\n", 1, [](OffsetMemories& m) { m.workOffsets.offset[1] = {10, 20, 30}; }},
        {"MEMORY G59=(1,2,3)", 1, [](OffsetMemories& m) { m.workOffsets.offset[6] = {1, 2, 3}; }},
        {"MEMORY REF-PT3= (1,2,3)\n", 1, [](OffsetMemories& m) {
             // Reference points are numbered from 1 in the file and from 0 in the table, so
             // REF-PT3 fills index 2.
             m.refPointDefined[2] = 1;
             m.refPoint[2] = {1, 2, 3};
         }},
        {"MEMORY REF-PT= (4,5,6)\n", 1, [](OffsetMemories& m) {
             // Without a number the line means the first point, index 0.
             m.refPointDefined[0] = 1;
             m.refPoint[0] = {4, 5, 6};
         }},
        {"D12 1.25\n", 1, [](OffsetMemories& m) { m.toolOffsets.dGeometry[12] = 1.25f; }},
        {"H12=50,1\n", 1, [](OffsetMemories& m) {
             // The word MEMORY may be left out: a bare D, H or F line fills the same tables.
             m.toolOffsets.hGeometry[12] = 50.0f;
             m.toolOffsets.hWear[12] = 1.0f;
         }},
        {"F9 500\n", 1, [](OffsetMemories& m) { m.feedTable[9] = 500.0f; }},
        // Entries outside the tables, and G50 to G53, which name no work offset: nothing.
        {"MEMORY G50= (1,2,3)\n", 1, [](OffsetMemories&) {}},
        {"MEMORY G51= (1,2,3)\n", 1, [](OffsetMemories&) {}},
        {"MEMORY G52= (1,2,3)\n", 1, [](OffsetMemories&) {}},
        {"MEMORY G53= (1,2,3)\n", 1, [](OffsetMemories&) {}},
        {"MEMORY G5= (1,2,3)\n", 1, [](OffsetMemories&) {}},
        {"MEMORY D1e20= 5\n", 1, [](OffsetMemories&) {}},
        {"MEMORY D1e999= 5\n", 1, [](OffsetMemories&) {}},
        {"MEMORY D-nan= 5\n", 1, [](OffsetMemories&) {}},
        {"MEMORY Dinf= 5\n", 1, [](OffsetMemories&) {}},
        {"MEMORY D1000= 5\n", 1, [](OffsetMemories&) {}},
        {"MEMORY D-1= 5\n", 1, [](OffsetMemories&) {}},
        {"MEMORY F1000= 5\n", 1, [](OffsetMemories&) {}},
        {"MEMORY WK201= (1,2,3)\n", 1, [](OffsetMemories&) {}},
        {"MEMORY WK-3= (1,2,3)\n", 1, [](OffsetMemories&) {}},
        {"MEMORY XYZ= 1\n", 1, [](OffsetMemories&) {}},
        {"DX 5\n", 0, [](OffsetMemories&) {}},
        {"UNIT=0.001\n", 0, [](OffsetMemories&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        OffsetMemories got, want;
        // The result tells whether the line was taken as a memory line, not whether anything was
        // stored. D1000 is past the table and returns 1 with nothing changed, while DX has no
        // number and returns 0. Numbers such as 1e20, inf or -nan must likewise never reach a
        // table as an index.
        EXPECT_EQ(ctl_read_memory_line(c.line, got), c.result);
        c.expect(want);
        expect_same_tables(got, want);
    }
}

// A first argument of 0 saves the D entries and 1 saves the H entries. Lines of the chosen letter
// are rewritten where they stand, lines of entries that are now zero are dropped, and entries
// without a line are appended at the end.
TEST(OffsetWriteBack, ToolSaveReplacesOnlyTheLinesOfItsLetter)
{
    SaveRun r;
    const std::string original =
        "NAME(MAX20)=M\r\n"
        "MEMORY D01= 5.000000,0.000000\n"
        "; note\n"
        "MEMORY H01= 100.000000,0.000000\n"
        "MEMORY D07= 2.000000,0.000000\r\n"
        "D09 1.5\n"
        "MEMORY WK7= (1.000000,2.000000,3.000000)\n"
        "MEMORY D1000= 9\n"
        "EOR=%\n";
    r.read(original);
    // Shows that the short form without MEMORY was read, which the save below depends on.
    ASSERT_EQ(r.mem.toolOffsets.dGeometry[9], 1.5f);
    r.mem.toolOffsets.dGeometry[1] = 6.0f;
    r.mem.toolOffsets.dWear[1] = 0.1f;
    // Entry 7 now has neither geometry nor wear, so its line disappears from the file.
    r.mem.toolOffsets.dGeometry[7] = 0.0f;
    // The short D09 line keeps its place but is written back in the full MEMORY form.
    r.mem.toolOffsets.dGeometry[9] = 2.5f;
    // Entry 3 has no line yet, so it goes to the end, even behind the EOR line.
    r.mem.toolOffsets.dGeometry[3] = 4.0f;
    r.mem.toolOffsets.hGeometry[1] = 55.0f;  // not the letter being saved
    ASSERT_EQ(ctl_save_tool_offsets(0, r.path(), r.ctl, r.mem, r.files), 1);
    // The D1000 line names no table entry and passes through unchanged, as do the note and the
    // line endings of untouched lines.
    EXPECT_EQ(r.text(),
              "NAME(MAX20)=M\r\n"
              "MEMORY D01= 6.000000,0.100000\n"
              "; note\n"
              "MEMORY H01= 100.000000,0.000000\n"
              "MEMORY D09= 2.500000,0.000000\n"
              "MEMORY WK7= (1.000000,2.000000,3.000000)\n"
              "MEMORY D1000= 9\n"
              "EOR=%\n"
              "MEMORY D03= 4.000000,0.000000\n");
    EXPECT_EQ(r.bak(), original);
    // The exact list of names also proves that no temporary file is left behind.
    EXPECT_EQ(names_in(r.dir.path), (std::vector<std::string>{"shop.ctl", "shop.ctl.bak"}));

    // The H value changed before the first save is written only now, and the D lines stay as that
    // save left them.
    ASSERT_EQ(ctl_save_tool_offsets(1, r.path(), r.ctl, r.mem, r.files), 1);
    EXPECT_EQ(r.text(),
              "NAME(MAX20)=M\r\n"
              "MEMORY D01= 6.000000,0.100000\n"
              "; note\n"
              "MEMORY H01= 55.000000,0.000000\n"
              "MEMORY D09= 2.500000,0.000000\n"
              "MEMORY WK7= (1.000000,2.000000,3.000000)\n"
              "MEMORY D1000= 9\n"
              "EOR=%\n"
              "MEMORY D03= 4.000000,0.000000\n");
}

// Saves one entry under each layout. FANUC-B and FANUC-C write geometry and wear, FANUC-A writes
// geometry alone. An entry gets a line only if a value its layout can hold is not zero: a wear of
// 0.1 with no geometry is written under FANUC-B and skipped under FANUC-A.
TEST(OffsetWriteBack, ToolLinesFollowTheLayout)
{
    struct Case {
        const char* layout;
        float g, w;
        const char* line;  // what a save of D3 writes
    };
    const Case cases[] = {
        {"G10MODE=FANUC-C\n", 6.0f, 0.1f, "MEMORY D03= 6.000000,0.100000\n"},
        {"G10MODE=FANUC-B\n", 0.0f, 0.1f, "MEMORY D03= 0.000000,0.100000\n"},
        {"G10MODE=FANUC-A\n", 6.0f, 0.1f, "MEMORY D03= 6.000000\n"},
        {"G10MODE=FANUC-A\n", 0.0f, 0.1f, ""},
        {"G10MODE=FANUC-C\n", 0.0f, 0.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + c.line);
        SaveRun r;
        r.read(c.layout);
        r.mem.toolOffsets.dGeometry[3] = c.g;
        r.mem.toolOffsets.dWear[3] = c.w;
        ASSERT_EQ(ctl_save_tool_offsets(0, r.path(), r.ctl, r.mem, r.files), 1);
        EXPECT_EQ(r.text(), std::string(c.layout) + c.line);
        r.reread();
        EXPECT_EQ(r.mem.toolOffsets.dGeometry[3], c.g);
        // Layout 1 is the FANUC-A case here. Its line has no wear, so the 0.1 held before the save
        // reads back as 0.
        EXPECT_EQ(r.mem.toolOffsets.dWear[3], r.ctl.toolOffsetLayout == 1 ? 0.0f : c.w);
    }
}

// Six decimals as the file has them, and more where the held value needs them to read back the
// same: a float32 offset to the float, a work offset to the double.
TEST(OffsetWriteBack, ValuesAreWrittenWithTheDigitsTheyNeedToReadBackTheSame)
{
    struct ToolCase {
        float g, w;
        const char* line;  // the D05 line written, "" when only the read-back is checked
    };
    // 6.0f is filled up to six decimals, while 5.66666666f gets the seven it needs. Small values
    // are written out without an exponent, as with 1e-7f, because the expected lines are plain
    // decimals. The last row holds the largest float and the smallest one above zero, negated.
    const ToolCase tools[] = {
        {5.66666666f, 0.0f, "MEMORY D05= 5.6666665,0.000000\n"},
        {1.0f / 3.0f, -0.0000123f, "MEMORY D05= 0.33333334,-0.0000123\n"},
        {6.0f, 0.1f, "MEMORY D05= 6.000000,0.100000\n"},
        {123456.79f, 1e-7f, "MEMORY D05= 123456.790000,0.0000001\n"},
        // Its shortest text, read as a double and narrowed, lands between two floats.
        {0x1.5c87fap-84f, 0.0f, ""},
        {3.4028235e38f, -1.4e-45f, ""},
    };
    for (const ToolCase& c : tools) {
        // Hexadecimal output shows the exact value, where two neighbouring floats could print
        // alike in decimal.
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.g << " " << c.w);
        SaveRun r;
        r.read("G10MODE=FANUC-C\n");
        r.mem.toolOffsets.dGeometry[5] = c.g;
        r.mem.toolOffsets.dWear[5] = c.w;
        ASSERT_EQ(ctl_save_tool_offsets(0, r.path(), r.ctl, r.mem, r.files), 1);
        if (*c.line) {
            EXPECT_EQ(r.text(), std::string("G10MODE=FANUC-C\n") + c.line);
        }
        r.reread();
        // The comparison is exact on purpose, since a tolerance would hide the loss of a last
        // digit.
        EXPECT_EQ(r.mem.toolOffsets.dGeometry[5], c.g) << r.text();
        EXPECT_EQ(r.mem.toolOffsets.dWear[5], c.w) << r.text();
    }
    struct WorkCase {
        std::array<double, 3> v;
        const char* line;
    };
    // Work offsets are doubles, so 100.0 / 3.0 takes 17 significant digits. The last row covers
    // the ends of the range: the largest magnitude, the smallest value above zero and the smallest
    // normal one.
    const WorkCase works[] = {
        {{5.66666666, 100.0 / 3.0, -250.125}, "MEMORY G55= (5.66666666,33.333333333333336,-250.125000)\n"},
        {{1e-9, -0.1, 1e15 + 0.5}, "MEMORY G55= (0.000000001,-0.100000,1000000000000000.500000)\n"},
        {{-1.7976931348623157e308, 4.9406564584124654e-324, -2.2250738585072014e-308}, ""},
    };
    for (const WorkCase& c : works) {
        SCOPED_TRACE(testing::Message() << c.v[0] << " " << c.v[1] << " " << c.v[2]);
        SaveRun r;
        // Starting from an empty file makes the saved text exactly the one line under test.
        r.read("");
        // Entry 2 is the one that G55 names.
        r.mem.workOffsets.offset[2] = c.v;
        ASSERT_EQ(ctl_save_work_offsets(r.path(), r.ctl, r.mem, r.files), 1);
        if (*c.line) {
            EXPECT_EQ(r.text(), c.line);
        }
        r.reread();
        EXPECT_TRUE(r.mem.workOffsets.offset[2] == c.v) << r.text();
    }
}

// Runs the same save under two heads. The dialect decides only how an appended line is named:
// entry 2 becomes G55 by default and WK2 under PRODUCT=OSP. Entry 8 is WK8 in both, as G54 to G59
// reach only entry 6.
TEST(OffsetWriteBack, WorkSaveReplacesWorkLinesAndAppendsByDialect)
{
    struct Case {
        const char* head;
        const char* appended;  // the lines for entries 2 and 8
    };
    const Case cases[] = {
        {"", "MEMORY G55= (1.000000,2.000000,3.000000)\nMEMORY WK8= (-4.500000,0.000000,0.000000)\n"},
        {"PRODUCT=OSP\n", "MEMORY WK2= (1.000000,2.000000,3.000000)\nMEMORY WK8= (-4.500000,0.000000,0.000000)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        SaveRun r;
        const std::string body =
            "MEMORY G54= (1.000000,1.000000,1.000000)\n"
            "MEMORY EXOFS= (9,9,9)\n"
            "MEMORY WK9= (5.000000,5.000000,5.000000)\n"
            "MEMORY G50= (7,7,7)\n"
            "MEMORY D01= 5.000000,0.000000\n";
        r.read(std::string(c.head) + body);
        // This entry already has a G54 line, which keeps that name under both heads, OSP included.
        r.mem.workOffsets.offset[1] = {-250.125, 10, 0};
        // All three coordinates are zero, so the WK9 line is removed.
        r.mem.workOffsets.offset[9] = {0, 0, 0};
        r.mem.workOffsets.offset[2] = {1, 2, 3};
        r.mem.workOffsets.offset[8] = {-4.5, 0, 0};
        r.mem.workOffsets.offset[0] = {1, 1, 1};  // the common offset is never written
        ASSERT_EQ(ctl_save_work_offsets(r.path(), r.ctl, r.mem, r.files), 1);
        // The EXOFS and G50 lines stay as they were, since the save replaces neither, and so does
        // the tool line.
        EXPECT_EQ(r.text(), std::string(c.head) +
                                "MEMORY G54= (-250.125000,10.000000,0.000000)\n"
                                "MEMORY EXOFS= (9,9,9)\n"
                                "MEMORY G50= (7,7,7)\n"
                                "MEMORY D01= 5.000000,0.000000\n" +
                                c.appended);
        EXPECT_EQ(r.bak(), std::string(c.head) + body);
    }
}

TEST(OffsetWriteBack, ReadSaveReadKeepsTheTables)
{
    // FANUC-A is left out because it doesn't store wear, so the tables could not come back equal.
    const char* layouts[] = {"G10MODE=FANUC-B\n", "G10MODE=FANUC-C\n"};
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout);
        SaveRun r;
        r.read(std::string(layout) + read_file(std::string(VELMOR_TEST_DATA) + "/../../samples/velmor.ctl"));
        ToolOffsetMemory& t = r.mem.toolOffsets;
        // Steps through entries 0, 7, 14 and so on up to 994. Entry 7, for example, gets a D
        // geometry of -38.25 and a wear of -0.015; entries divisible by 3 get a D wear of 0.
        for (int n = 0; n < 1000; n += 7) {
            t.dGeometry[size_t(n)] = float(n) * 0.25f - 40.0f;
            t.dWear[size_t(n)] = n % 3 ? -0.015f : 0.0f;
            t.hGeometry[size_t(n)] = 1234.567f - float(n);
            t.hWear[size_t(n)] = n % 5 ? 0.002f : 0.0f;
        }
        t.dGeometry[0] = t.dWear[0] = t.hGeometry[0] = t.hWear[0] = 0.0f;  // entry 0 has no line to keep it
        // Starts at 1 because entry 0, the common offset, is never written by a save.
        for (int n = 1; n < 201; n += 3) r.mem.workOffsets.offset[size_t(n)] = {n * -1.5, n * 0.125, 100.0 - n};
        // Copied before saving, since the later read overwrites r.mem.
        OffsetMemories want = r.mem;
        ASSERT_EQ(ctl_save_tool_offsets(0, r.path(), r.ctl, r.mem, r.files), 1);
        // The three saves go into the same file one after another, so each must keep the lines
        // that the others wrote.
        ASSERT_EQ(ctl_save_tool_offsets(1, r.path(), r.ctl, r.mem, r.files), 1);
        ASSERT_EQ(ctl_save_work_offsets(r.path(), r.ctl, r.mem, r.files), 1);
        r.reread();
        expect_same_tables(r.mem, want);
    }
}

// First counts the file operations of a successful save, then repeats the save once for each of
// them with that one failing. Whatever step fails, the folder must look as it did before.
TEST(OffsetWriteBack, AFailureLeavesTheFileAndItsBackupAsTheyWere)
{
    const std::string original = "NAME(MAX20)=M\nMEMORY D01= 5.000000,0.000000\nMEMORY G54= (1,2,3)\nEOR=%\n";
    const std::string oldBak = "an older backup\n";
    using Save = std::function<int(SaveRun&, CtlWriteOps*)>;
    const Save saves[] = {
        [](SaveRun& r, CtlWriteOps* ops) { return ctl_save_tool_offsets(0, r.path(), r.ctl, r.mem, r.files, ops); },
        [](SaveRun& r, CtlWriteOps* ops) { return ctl_save_work_offsets(r.path(), r.ctl, r.mem, r.files, ops); },
    };
    for (const Save& save : saves) {
        // A run without failures counts the operations that can fail.
        int operations = 0;
        {
            // A run of its own, so that nothing the counted save writes reaches the failing runs.
            SaveRun r;
            r.read(original);
            FailingOps counter;
            ASSERT_EQ(save(r, &counter), 1);
            operations = counter.calls;
        }
        // Guards the loop below, which would check little or nothing if the save did not go
        // through the given operations.
        ASSERT_GE(operations, 10);
        for (int k = 1; k <= operations; ++k) {
            SCOPED_TRACE("failing operation " + std::to_string(k));
            SaveRun r;
            r.read(original);
            // With an older backup in place, a failed save that had already replaced it would
            // show.
            write_file(r.path() + ".bak", oldBak);
            // Both tables are changed so that either save has something new to write, and a file
            // replaced despite the failure would differ from the original.
            r.mem.toolOffsets.dGeometry[1] = 8.0f;
            r.mem.workOffsets.offset[1] = {4, 5, 6};
            FailingOps ops;
            ops.failAt = k;
            int64_t timeBefore = r.files.def_file_time[kDefFileController];
            EXPECT_EQ(save(r, &ops), 0);
            EXPECT_EQ(r.text(), original);
            EXPECT_EQ(r.bak(), oldBak);
            // Temporaries made before the failing step must be gone as well.
            EXPECT_EQ(names_in(r.dir.path), (std::vector<std::string>{"shop.ctl", "shop.ctl.bak"}));
            // The recorded time still belongs to the contents that were read, so a failed save
            // must not move it.
            EXPECT_EQ(r.files.def_file_time[kDefFileController], timeBefore);
        }
    }
}

// The file on disk is SHOP.CTL while the read and the save both ask for shop.ctl. The save must
// write to the file that was found instead of creating a second one in lower case.
TEST(OffsetWriteBack, SaveTakesTheNewTimeAndWritesTheFileItRead)
{
    SaveRun r;
    std::string upper = r.dir.file("SHOP.CTL");
    write_file(upper, "MEMORY D01= 1.000000,0.000000");  // no line feed at the end
    ctl_read_controller_file(r.path(), r.ctl, r.mem, r.files, nullptr, r.dir.path);
    ASSERT_EQ(r.mem.toolOffsets.dGeometry[1], 1.0f);
    r.mem.toolOffsets.dGeometry[2] = 2.0f;
    // Cleared so that a save which doesn't record a new time is noticed.
    r.files.def_file_time[kDefFileController] = 0;
    ASSERT_EQ(ctl_save_tool_offsets(0, r.path(), r.ctl, r.mem, r.files), 1);
    // The backup takes its name from the file found, not from the path asked for.
    EXPECT_EQ(names_in(r.dir.path), (std::vector<std::string>{"SHOP.CTL", "SHOP.CTL.bak"}));
    // The first line had no line feed, so one is added before the new line.
    EXPECT_EQ(read_file(upper), "MEMORY D01= 1.000000,0.000000\nMEMORY D02= 2.000000,0.000000\n");
    EXPECT_NE(r.files.def_file_time[kDefFileController], 0);
    EXPECT_EQ(r.files.def_file_time[kDefFileController], def_file_write_time(upper));
}

// Without a line feed put in first, the file would read EOR=%MEMORY H04= and so on, a single line
// that spoils both entries. The second read confirms that each is still understood.
TEST(OffsetWriteBack, AppendedLinesStartOnTheirOwnLine)
{
    SaveRun r;
    r.read("EOR=%");
    r.mem.toolOffsets.hGeometry[4] = 10.0f;
    ASSERT_EQ(ctl_save_tool_offsets(1, r.path(), r.ctl, r.mem, r.files), 1);
    EXPECT_EQ(r.text(), "EOR=%\nMEMORY H04= 10.000000,0.000000\n");
    r.reread();
    EXPECT_EQ(r.ctl.startChar, '%');
    EXPECT_EQ(r.mem.toolOffsets.hGeometry[4], 10.0f);
}

TEST(OffsetWriteBack, MissingFileWritesNothing)
{
    SaveRun r;
    // Gives the tool save a value to write, so that an empty folder afterwards is due to the
    // missing file and not to an empty table.
    r.mem.toolOffsets.dGeometry[1] = 1.0f;
    EXPECT_EQ(ctl_save_tool_offsets(0, r.path(), r.ctl, r.mem, r.files), 0);
    EXPECT_EQ(ctl_save_work_offsets(r.path(), r.ctl, r.mem, r.files), 0);
    EXPECT_TRUE(names_in(r.dir.path).empty());
}

// No write-back follows a link planted under a name it writes: the old fixed "<file>.new", a
// temporary's name or the ".bak" name. A controller file that is itself a link stays one: the
// file it names gets the new offsets, with its ".bak" beside it. Temporaries that an ended
// process left are removed; nothing of this run is left behind.
TEST(OffsetWriteBack, PlantedLinksAreNeverWrittenThroughAndALinkedFileStaysLinked)
{
    const std::string original = "NAME(MAX20)=M\nMEMORY D01= 5.000000,0.000000\n";
    // The names of temporaries carry a process id. One of a process that has ended marks them as
    // left over.
    const pid_t gone = ended_process_id();
    struct Case {
        const char* name;
        std::vector<std::string> planted;  // links to the victim, in the folder of the file
        bool ctl_is_link;                  // shop.ctl links to shared/real.ctl
    };
    const Case cases[] = {
        {"a link as the old new-file name", {"shop.ctl.new"}, false},
        {"a link as the backup", {"shop.ctl.bak"}, false},
        {"links as the temporaries of an ended process",
         {temp_name_of("shop.ctl", gone), temp_name_of("shop.ctl.bak", gone)}, false},
        {"a controller file that is a link", {}, true},
        {"a linked controller file with a link as the backup", {"real.ctl.bak"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveRun r;
        // The links are planted where the real file lives, because the temporaries and the backup
        // are made beside that file and not beside the link.
        const std::string folder = c.ctl_is_link ? r.dir.file("shared") : r.dir.path;
        const std::string real = c.ctl_is_link ? folder + "/real.ctl" : r.path();
        write_file(real, original);
        // The target is relative, so it is resolved from the folder that holds shop.ctl.
        if (c.ctl_is_link) std::filesystem::create_symlink("shared/real.ctl", r.path());
        write_file(r.dir.file("victim.txt"), "victim");
        for (const std::string& p : c.planted) std::filesystem::create_symlink(r.dir.file("victim.txt"), folder + "/" + p);
        // Stale temporaries of both targets, left by a process that was killed.
        write_file(folder + "/" + temp_name_of(std::filesystem::path(real).filename().string(), gone, "Zz9Zz9"), "x");
        write_file(folder + "/" + temp_name_of(std::filesystem::path(real).filename().string() + ".bak", gone, "Zz9Zz9"),
                   "x");
        r.reread();
        r.mem.toolOffsets.dGeometry[1] = 8.0f;
        ASSERT_EQ(ctl_save_tool_offsets(0, r.path(), r.ctl, r.mem, r.files), 1);

        // Had a write gone through one of the planted links, it would have changed this text.
        EXPECT_EQ(read_file(r.dir.file("victim.txt")), "victim");
        EXPECT_EQ(read_file(real), "NAME(MAX20)=M\nMEMORY D01= 8.000000,0.000000\n");
        EXPECT_EQ(read_file(real + ".bak"), original);
        // A link planted under the backup's name is replaced by a regular file, not followed.
        EXPECT_FALSE(std::filesystem::is_symlink(real + ".bak"));
        // Renaming a new file over shop.ctl itself would turn the link into a regular file; this
        // catches that.
        EXPECT_EQ(std::filesystem::is_symlink(r.path()), c.ctl_is_link);
        std::vector<std::string> want = {std::filesystem::path(real).filename().string(),
                                         std::filesystem::path(real).filename().string() + ".bak"};
        // The backup's name is already in the list. Links under other names stay, even those named
        // like temporaries, while the regular leftover files written above must be gone.
        for (const std::string& p : c.planted)
            if (p != want[1]) want.push_back(p);  // a planted link under another name is not ours to remove
        // In the linked cases the victim lies one folder up, outside the folder being listed.
        if (!c.ctl_is_link) want.push_back("victim.txt");
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names_in(folder), want);
        if (c.ctl_is_link) {
            // Nothing may be added beside the link, so its own folder has neither a backup nor a
            // temporary.
            EXPECT_EQ(names_in(r.dir.path), (std::vector<std::string>{"shared", "shop.ctl", "victim.txt"}));
        }
        // Reads through shop.ctl once more, so in the linked cases the new value must be reachable
        // by way of the link.
        r.reread();
        EXPECT_EQ(r.mem.toolOffsets.dGeometry[1], 8.0f);
    }
}
