// The machine definition reader and the colour file.
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "tests/core/tool_fixture.h"

// Each case gives one short text to a fresh fixture, requires the machine file's status to be 1,
// and then checks the MachineDef that the read filled in. Since no case shares a fixture, a field
// the text doesn't name still shows its starting value, and several checks rely on that.
TEST(Machine, Keywords)
{
    struct Case {
        const char* what;
        std::string text;
        std::function<void(const MachineDef&)> check;
    };
    // The first two cases hold the same two kinds of line in opposite order. A feed rate without
    // an axis writes X, Y and Z, so it overwrites an earlier Z value of 2000, while a later Z line
    // changes Z alone.
    const Case cases[] = {
        {"feed for all axes, then Z", "MAXIMUM FEEDRATE 5000\nMAXIMUM FEEDRATE(Z) 2000\n",
         [](const MachineDef& m) { EXPECT_EQ(m.maxFeed, (std::array<float, 3>{5000, 5000, 2000})); }},
        {"Z, then all axes", "MAXIMUM FEEDRATE(Z) 2000\nMAXIMUM FEEDRATE 5000\n",
         [](const MachineDef& m) { EXPECT_EQ(m.maxFeed, (std::array<float, 3>{5000, 5000, 5000})); }},
        {"ATC DIRECT with a split T word", "ATC TYPE DIRECT T2,4\n",
         [](const MachineDef& m) {
             EXPECT_EQ(m.atcKind, kAtcDirect);
             EXPECT_EQ(m.tWordMode, 4);
             EXPECT_EQ(m.tSplitA, 2);
             EXPECT_EQ(m.tSplitB, 4);
         }},
        {"ATC WAIT2", "ATC TYPE=WAIT2\n", [](const MachineDef& m) { EXPECT_EQ(m.atcKind, kAtcWait2); }},
        {"ATC WAIT", "atc type = wait\n", [](const MachineDef& m) { EXPECT_EQ(m.atcKind, kAtcWait); }},
        {"rates and accelerations",
         "TOOL CHANGE TIME=4.5\nRAPID(X)=1\nRAPID(Y)=2\nRAPID(Z)=3\nRAPID ACCELERATION(X)=0.4\n"
         "RAPID ACCELERATION(Z)=0.6\nACCELERATION(Y)=0.7\nMAXIMUM ACCELERATION(Z)=0.8\nMAXIMUM FEEDRATE(X)=9\n",
         [](const MachineDef& m) {
             EXPECT_EQ(m.toolChangeTime, 4.5f);
             EXPECT_EQ(m.rapid, (std::array<float, 3>{1, 2, 3}));
             // Only X and Z are named in the text, so Y still has its starting 0.1.
             EXPECT_EQ(m.rapidAcceleration, (std::array<float, 3>{0.4f, 0.1f, 0.6f}));
             // ACCELERATION(Y) and MAXIMUM ACCELERATION(Z) land in the same array. X is named by
             // neither and stays at 0.3.
             EXPECT_EQ(m.acceleration, (std::array<float, 3>{0.3f, 0.7f, 0.8f}));
             EXPECT_EQ(m.maxFeed, (std::array<float, 3>{9, 10000, 10000}));
         }},
        {"attachments", "INI=2\nATTACHMENT 3\nATTACHMENT 2 SQUARE 80, 30, 60, 50\n",
         [](const MachineDef& m) {
             EXPECT_EQ(m.attachmentCount, 2);
             // attachmentNumber follows the order of the lines, so slot 0 holds the 3 of the first
             // line, while attachments is indexed by the number itself.
             EXPECT_EQ(m.attachmentNumber[0], 3);
             EXPECT_EQ(m.attachments[3].shape, kAttachmentNone);  // counted, no outline
             const AttachmentDef& a = m.attachments[2];
             EXPECT_EQ(a.shape, kAttachmentSquare);
             // The four values are taken as width and height pairs: 80, 30 makes row 0 and 60, 50
             // makes row 1.
             EXPECT_EQ(a.rows, 2);
             EXPECT_EQ(a.width[0], 80);
             EXPECT_EQ(a.height[0], 30);
             EXPECT_EQ(a.width[1], 60);
             EXPECT_EQ(a.height[1], 50);
             AttachmentDef mounted;
             EXPECT_TRUE(mtl_mounted_attachment(m, mounted));
             EXPECT_EQ(mounted.rows, 2);
         }},
        {"five steps at most, ending at a zero width",
         "INI=1\nATTACHMENT 0 SQUARE 1,1,2,2,3,3,4,4,5,5,6,6\nATTACHMENT 1 SQUARE 9, 1, 0, 4, 8, 8\n",
         [](const MachineDef& m) {
             // Six pairs are given and the sixth is dropped.
             EXPECT_EQ(m.attachments[0].rows, 5);
             // The second pair has width 0, which ends the list, so the 8, 8 behind it isn't
             // counted either.
             EXPECT_EQ(m.attachments[1].rows, 1);
         }},
        {"an eleventh attachment line is ignored", [] {
             std::string t = "INI=11\n";
             // The numbers run from 0 to 9 and then 0 again, so the eleventh line repeats a number
             // already used.
             for (int i = 0; i < 11; ++i) t += "ATTACHMENT " + std::to_string(i % 10) + " SQUARE 10, 10\n";
             return t;
         }(),
         [](const MachineDef& m) {
             EXPECT_EQ(m.attachmentCount, 10);
             AttachmentDef mounted;
             // INI=11 asks for more than the ten lines that were counted, so nothing is mounted
             // and the result has no shape.
             EXPECT_FALSE(mtl_mounted_attachment(m, mounted));
             EXPECT_EQ(mounted.shape, kAttachmentNone);
         }},
        {"no INI line mounts nothing", "ATTACHMENT 0 SQUARE 10, 10\n",
         [](const MachineDef& m) {
             AttachmentDef mounted;
             EXPECT_FALSE(mtl_mounted_attachment(m, mounted));
         }},
        {"a number outside the table has no outline", "INI=1\nATTACHMENT 12 SQUARE 10, 10\n",
         [](const MachineDef& m) {
             AttachmentDef mounted;
             EXPECT_FALSE(mtl_mounted_attachment(m, mounted));
             // Looks at the whole table, because a number such as 12 must not end up in some other
             // slot.
             for (const AttachmentDef& a : m.attachments) EXPECT_EQ(a.shape, kAttachmentNone);
         }},
        {"name", "NAME = VMC-640 sample  \r\n",
         [](const MachineDef& m) {
             // The blank after the equals sign and the line ending are dropped, but the two
             // trailing blanks belong to the name and count towards its 16 bytes.
             EXPECT_EQ(m.name, "VMC-640 sample  ");
             EXPECT_EQ(m.nameLength, 16);
         }},
        {"name on a last line ended by a lone CR", "RAPID(X)=500\nNAME=VMC\r",
         [](const MachineDef& m) { EXPECT_EQ(m.name, "VMC"); }},
        {"name cut at 255 bytes", "NAME=" + std::string(300, 'x') + "\n",
         [](const MachineDef& m) { EXPECT_EQ(m.nameLength, 255); }},
    };
    for (const Case& c : cases) {
        ToolFixture f;
        f.read_machine(c.text);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(f.files.def_file_status[kDefFileMachine], 1);
        c.check(f.machine);
    }
}

// Reads several files into one fixture. The modes return to their starting values at each read,
// even a failed one, while plain values last until a line names them again.
TEST(Machine, ReadStartsItsModesAfreshAndKeepsOtherValues)
{
    ToolFixture f;
    f.read_machine("NAME=first\nATC TYPE DIRECT T1,2\nRAPID(X)=500\nINI=1\nATTACHMENT 0 SQUARE 10, 10\n");
    ASSERT_EQ(f.host.syncNames, (std::vector<std::string>{"first"}));
    // Set by hand so that the next read has something to clear.
    f.tool.attachment.shape = kAttachmentSquare;
    f.read_machine("ATTACHMENT 0\nINI=1\n");
    EXPECT_EQ(f.machine.tWordMode, 0);
    EXPECT_EQ(f.machine.atcKind, kAtcDirect);
    EXPECT_EQ(f.machine.rapid[0], 500);   // not named: kept
    EXPECT_EQ(f.machine.name, "first");
    EXPECT_EQ(f.tool.attachment.shape, kAttachmentNone);
    AttachmentDef mounted;
    mtl_mounted_attachment(f.machine, mounted);
    EXPECT_EQ(mounted.shape, kAttachmentNone);  // the earlier file's outline is gone

    f.read_machine("ATC TYPE=WAIT\nTOOL CHANGE TIME=9\n");
    write_file(f.dir.file("m.mtl"), "");
    // Both modes are moved off their starting values first; otherwise the reset by the failing
    // read below would not show.
    f.machine.atcKind = kAtcWait;
    f.machine.tWordMode = 4;
    mtl_read_machine_file(f.machine, f.tool, f.files, f.dir.file("gone.mtl"), f.host);
    // A file that can't be read gives -1, where a successful read gives 1.
    EXPECT_EQ(f.files.def_file_status[kDefFileMachine], -1);
    EXPECT_EQ(f.machine.atcKind, kAtcDirect);
    EXPECT_EQ(f.machine.tWordMode, 0);
    // The 9 comes from the earlier read and outlives the failed one.
    EXPECT_EQ(f.machine.toolChangeTime, 9);
}

TEST(ColourFile, NamedColoursOnly)
{
    ToolFixture f;
    ColourTable colours = f.settings.colours;
    const ColourTable before = colours;
    // The lines differ in spacing, equals sign, letter case and line ending, and still count. The
    // last one changes no slot, which the loop below confirms by expecting the old colour there.
    write_file(f.dir.file("c.ctc"),
               "WORK COLOR2 (0,0,255)\n"
               "PEN7 COLOR=WHITE\r\n"
               "BACKGROUND COLOR = black\n"
               "PEN1 COLOR(10,20,30)\n"
               "ARBOR COLOR=(300,-5,7.9)\n"
               "TOOL-SIDE COLOUR=(1,1,1)\n");
    EXPECT_EQ(cfg_read_colour_file(colours, f.dir.file("c.ctc"), f.host), 1);
    ASSERT_EQ(f.host.savedColours.size(), 1u);
    EXPECT_EQ(f.host.savedColours[0].colours, before.colours);  // saved before reading
    // Compares each slot, named or not, so a colour written to the wrong place is caught as well.
    for (size_t i = 0; i < colours.colours.size(); ++i) {
        ColourRef want = before.colours[i];
        switch (i) {
        case 12: want = colour_rgb(0, 0, 255); break;
        case 7: want = colour_rgb(255, 255, 255); break;
        case 24: want = colour_rgb(0, 0, 0); break;
        case 1: want = colour_rgb(10, 20, 30); break;
        // Components are brought into 0 to 255 and lose their fraction: 300 becomes 255, -5
        // becomes 0 and 7.9 becomes 7.
        case 16: want = colour_rgb(255, 0, 7); break;
        default: break;
        }
        EXPECT_EQ(colours.colours[i], want) << "slot " << i;
    }
    EXPECT_EQ(cfg_read_colour_file(colours, f.dir.file("gone.ctc"), f.host), 0);
    // The count stays at 1: a missing file must not save the colours again.
    EXPECT_EQ(f.host.savedColours.size(), 1u);
}
