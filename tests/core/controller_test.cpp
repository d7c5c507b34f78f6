// The controller definition reader: value words and numbers, the axis orientation, what a read
// resets and keeps, missing files, names in any case, CR LF and long lines.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/controller.h"
#include "core/controller_text.h"
#include "core/offsets.h"
#include "tests/test_util.h"

namespace {

// Records what the reader set in the interpreter.
struct RecordingHost : CtlInterpreterHost {
    // Each hook appends one word, so comparing the whole vector checks the order of the calls and
    // also that no other hook ran.
    std::vector<std::string> calls;
    // -99 stands for "not called". A case that still finds it proves that the reader left the hook
    // alone, as INITIAL PLANE=XZ does for the plane.
    int32_t workIndex = -99;
    int32_t plane = -99;
    std::array<double, 3> scale{-99, -99, -99};
    std::array<int32_t, 3> finishPlaneMap{};
    std::array<double, 3> finishG54{};
    // Puts in the values from which later hooks start. After SCALE(Y)=0.5 the scale is {1, 0.5,
    // 1}: the two ones come from here, not from the reader.
    void ctl_reset_interpreter_values() override
    {
        calls.push_back("reset");
        workIndex = 1;
        scale = {1, 1, 1};
    }
    void ctl_free_program_buffers() override { calls.push_back("free"); }
    void ctl_set_work_index(int32_t w) override { calls.push_back("work"); workIndex = w; }
    void ctl_set_initial_plane(int32_t p) override { calls.push_back("plane"); plane = p; }
    // The axis goes straight into a three-element array, so it must be 0, 1 or 2 for X, Y and Z.
    void ctl_set_scale_axis_factor(int32_t axis, double f) override
    {
        calls.push_back("scale");
        scale[size_t(axis)] = f;
    }
    void ctl_alloc_program_index() override { calls.push_back("alloc"); }
    // Takes a copy during the call instead of keeping a reference, so a test can tell that the
    // plane map was already worked out when the hook ran.
    void ctl_finish_read(const ControllerDef& ctl, const WorkOffsetTable& work) override
    {
        calls.push_back("finish");
        finishPlaneMap = ctl.planeMap;
        finishG54 = work.offset[1];
    }
};

// Holds what one reader call works on. Reading twice on the same object shows what the second read
// resets and what it keeps, so tests of that kind must not make a new one in between.
struct CtlRun {
    TempDir dir;
    ControllerDef ctl;
    OffsetMemories mem;
    DefFileState files;
    RecordingHost host;
    std::string path() const { return dir.file("test.ctl"); }
    // Successive reads of one object use the same path. The definition, memories, file state and
    // host carry over from one read to the next, and just the text changes.
    void read(const std::string& text)
    {
        write_file(path(), text);
        ctl_read_controller_file(path(), ctl, mem, files, &host, dir.path);
    }
};

// The text is the whole definition file and may hold several lines; the check runs once the read
// is over.
struct LineCase {
    const char* text;
    std::function<void(const CtlRun&)> check;
};

// Each case gets its own CtlRun, so no setting leaks from one line to the next. A failed ASSERT
// leaves this helper at once, and the cases behind it are then not run.
void run_cases(const std::vector<LineCase>& cases)
{
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.text);
        CtlRun r;
        r.read(c.text);
        // 1 is the status of a file that was read; a missing file gives -1.
        ASSERT_EQ(r.files.def_file_status[kDefFileController], 1);
        c.check(r);
    }
}

} // namespace

TEST(ControllerRead, ValueWordsAndNumbers)
{
    // Several cases expect the plain default, which shows that the line had no effect: UNIT=0.1
    // and UNIT(FOO) leave unitsPerMm at 1000. With UNIT=0.0001 in front, the refused 0.1 leaves
    // 10000 standing, so a bad value does not fall back to the default.
    run_cases({
        {"UNIT=0.0001\n", [](const CtlRun& r) {
             // The count is the reciprocal of the increment, 1 / 0.0001 = 10000, and the half
             // increment is 0.0001 / 2 = 0.00005.
             EXPECT_EQ(r.ctl.unitsPerMm, 10000);
             EXPECT_DOUBLE_EQ(r.ctl.halfIncrement, 0.00005);
         }},
        {"UNIT 1/10000\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.unitsPerMm, 10000); }},
        {"UNIT=.01\n", [](const CtlRun& r) {
             EXPECT_EQ(r.ctl.unitsPerMm, 100);
             // Here the two fields part: the count follows .01 and becomes 100, but the half
             // increment is 0.0005, half of 1/1000 and not half of 1/100.
             EXPECT_DOUBLE_EQ(r.ctl.halfIncrement, 0.0005);
         }},
        {"UNIT=0.1\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.unitsPerMm, 1000); }},
        {"UNIT=0.0001\nUNIT=0.1\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.unitsPerMm, 10000); }},
        {"UNIT(FOO)=0.0001\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.unitsPerMm, 1000); }},
        {"UNIT(SCALE)=1/10000\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.scaleUnits, 1000); }},
        {"UNIT(SCALE)=0.00001\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.scaleUnits, 100000); }},
        {"unit(deg)=1/100000\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.angleUnits, 100000); }},
        {"DECIMAL POINT=NORMAL\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.decimalPoint, 3); }},
        {"DECIMAL POINT=NO\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.decimalPoint, 0); }},
        {"DECIMAL POINT=yes\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.decimalPoint, 1); }},
        {"DECIMAL POINT=CALC\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.decimalPoint, 2); }},
        {"PRODUCT=MAZAK\n", [](const CtlRun& r) {
             // The product flag and the dialect are separate results. This product sets its own
             // flag and clears the default one, yet stays in the common dialect.
             EXPECT_EQ(r.ctl.productMazak, 1);
             EXPECT_EQ(r.ctl.productDefault, 0);
             EXPECT_EQ(r.ctl.dialect, kDialectCommon);
         }},
        {"PRODUCT=HEIDENHAIN\n", [](const CtlRun& r) {
             // This product changes the dialect as well as its flag. The work index is 1, unlike
             // the OSP product, which gives 0.
             EXPECT_EQ(r.ctl.dialect, kDialectHeidenhain);
             EXPECT_EQ(r.ctl.productHeidenhain, 1);
             EXPECT_EQ(r.host.workIndex, 1);
         }},
        {"PRODUCT=OTHER\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.productDefault, 1); }},
        {"PRE READ=NEW\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.preRead, 10); }},
        {"PRE READ=NEW 4\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.preRead, 4); }},
        {"PRE READ=OFF\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.preRead, 0); }},
        {"ONLY G40=RESET\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.onlyG40, 2); }},
        {"INITIAL PLANE=G19\n", [](const CtlRun& r) {
             // The plane is both kept in the definition and handed to the interpreter, so the two
             // must agree.
             EXPECT_EQ(r.ctl.initialPlane, 19);
             EXPECT_EQ(r.host.plane, 19);
         }},
        {"INITIAL PLANE=XZ\n", [](const CtlRun& r) {
             // XZ is not taken as a plane word: the definition holds 17 and the host still has its
             // -99, so nothing was handed on.
             EXPECT_EQ(r.ctl.initialPlane, 17);
             EXPECT_EQ(r.host.plane, -99);
         }},
        {"RETURN LEVEL=R\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.returnLevel, 0); }},
        {"RETURN LEVEL=G99\nRETURN LEVEL=G98\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.returnLevel, 1); }},
        {"CHECK F0=NO\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.checkF0, 0); }},
        {"CHECK RADIUS OFFSET=LIST+PENKI\n", [](const CtlRun& r) {
             // Words joined by + add up. LIST and PENKI each set their own field, the general
             // check is on with them, and STOP stays 0 because it is not named.
             EXPECT_EQ(r.ctl.radiusOffsetList, 1);
             EXPECT_EQ(r.ctl.radiusOffsetPaint, 1);
             EXPECT_EQ(r.ctl.radiusOffsetCheck, 1);
             EXPECT_EQ(r.ctl.radiusOffsetStop, 0);
         }},
        {"CHECK RADIUS OFFSET=STOP + OPEN\n", [](const CtlRun& r) {
             // Blanks around the + are accepted. OPEN shares a field with LIST, where LIST gives 1
             // and OPEN gives 2.
             EXPECT_EQ(r.ctl.radiusOffsetStop, 1);
             EXPECT_EQ(r.ctl.radiusOffsetList, 2);
         }},
        {"CHECK RADIUS OFFSET=NONE\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.radiusOffsetCheck, 0); }},
        {"FEEDRATE=INDIRECT\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.feedMode, 1); }},
        {"FEEDRATE=AUTO1\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.feedMode, 2); }},
        {"TOOL OFFSET MEMORY=a\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.toolOffsetLayout, 1); }},
        {"G10MODE=FANUC-B\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.toolOffsetLayout, 2); }},
        {"G00MODE=ASYNC\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.g00Mode, 1); }},
        {"G00MODE=ASYNC2\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.g00Mode, 2); }},
        {"G00MODE=UNKNOWN\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.g00Mode, 9); }},
        {"STOP OPTION=M01\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.RunMode, 2); }},
        {"STOP OPTION=SINGLE\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.RunMode, 3); }},
        {"CYCLE(D)=2\nG73_D=0.5\n", [](const CtlRun& r) {
             // CYCLE(D) sets the same field as G83_D, which another test uses, while G73_D has a
             // field of its own.
             EXPECT_FLOAT_EQ(r.ctl.g83Peck, 2.0f);
             EXPECT_FLOAT_EQ(r.ctl.g73Peck, 0.5f);
         }},
        {"G74 CLEARANCE 2.5\nG7 CLEARANCE 9\nG90 CLEARANCE 9\nG69 CLEARANCE 9\n", [](const CtlRun& r) {
             // G74 lands at index 4, which fits the G number less 70. By that rule G69 would be -1
             // and G90 would be 20, both just outside the twenty entries, so they must write
             // nothing; the same goes for G7.
             for (size_t i = 0; i < 20; ++i) EXPECT_EQ(r.ctl.cycleClearance[i], i == 4 ? 2.5 : 0.0) << i;
         }},
        {"SCALE EFFECT(z)=OFF\nSCALE EFFECT(X)=ON\n", [](const CtlRun& r) {
             // The axis letter may be in either case, and Y, which no line names, stays on.
             EXPECT_EQ(r.ctl.scaleAxisOn, (std::array<int32_t, 3>{1, 1, 0}));
         }},
        {"SCALE(Y)=0.5\n", [](const CtlRun& r) { EXPECT_EQ(r.host.scale, (std::array<double, 3>{1, 0.5, 1})); }},
        {"NAME COLOR=(1.9,-2.9,1e30,4,5)\n", [](const CtlRun& r) {
             // Fractions are cut towards zero, so 1.9 gives 1 and -2.9 gives -2. 1e30 does not fit
             // and is held at the largest int32_t, and the sixth number, which is not given, stays
             // 0.
             EXPECT_EQ(r.ctl.nameColour, (std::array<int32_t, 6>{1, -2, 2147483647, 4, 5, 0}));
         }},
        {"CHAR(X)=U\n", [](const CtlRun& r) {
             // One CHAR line has to change three fields together: the name, the word letter and
             // the label with its leading tab. An empty value, as in the CHAR(Y) case, leaves the
             // name alone.
             EXPECT_EQ(r.ctl.axisName[0], 'U');
             EXPECT_EQ(r.ctl.axisWord[0], 'U');
             EXPECT_EQ(r.ctl.axisLabels[0], "\tU");
         }},
        {"CHAR(Y)=\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.axisName[1], 'Y'); }},
        {"RUN TYPE=MEMORY\n", [](const CtlRun& r) {
             // Running from memory adds "alloc" to the calls of a plain read. It comes after the
             // buffers are freed and before the finish.
             EXPECT_EQ(r.ctl.runFromMemory, 1);
             EXPECT_EQ(r.host.calls, (std::vector<std::string>{"reset", "free", "alloc", "finish"}));
         }},
        {"D-CODE VALUE=AUTO\nH-CODE VALUE=MANUAL\n", [](const CtlRun& r) {
             // The two settings are independent, so the case gives them opposite values to catch
             // one being written into the other.
             EXPECT_EQ(r.ctl.dCodeAuto, 1);
             EXPECT_EQ(r.ctl.hCodeAuto, 0);
         }},
        // A keyword matches only at the start of the line.
        {" UNIT=0.0001\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.unitsPerMm, 1000); }},
    });
}

TEST(ControllerRead, AxisOrientation)
{
    run_cases({
        {"", [](const CtlRun& r) {
             // An empty file still counts as read, and every plane then maps to itself with the
             // tool along Z.
             EXPECT_EQ(r.ctl.planeMap, (std::array<int32_t, 3>{17, 18, 19}));
             EXPECT_EQ(r.ctl.machineAxis1, 0);
             EXPECT_EQ(r.ctl.machineAxis2, 1);
             EXPECT_EQ(r.ctl.toolAxis, 2);
         }},
        {"Z-CODE=-Y\n", [](const CtlRun& r) {
             // The arrays are indexed in different ways. The letters Z and K move to slot 1, the
             // machine's Y, whereas the reversal is noted at slot 2, that of the NC letter Z.
             EXPECT_EQ(r.ctl.axisWord[1], 'Z');
             EXPECT_EQ(r.ctl.arcWord[1], 'K');
             EXPECT_EQ(r.ctl.axisReversed, (std::array<int32_t, 3>{0, 0, 1}));
         }},
        {"X-CODE=Y\nY-CODE=X\n", [](const CtlRun& r) { EXPECT_EQ(r.ctl.planeMap[0], -17); }},
        {"X-CODE=-X\n", [](const CtlRun& r) {
             // Turning X round flips the two planes that contain X, 17 and 18, and leaves 19, the
             // YZ plane, as it was.
             EXPECT_EQ(r.ctl.planeMap, (std::array<int32_t, 3>{-17, -18, 19}));
         }},
        // The machine's Y and Z carry the NC letters Z and Y: the ZX plane is what the display
        // shows as its XY plane, so it gives the axis indices.
        {"Y-CODE=Z\nZ-CODE=Y\n", [](const CtlRun& r) {
             // Swapping two axes turns the handedness round, so all three signs are negative. The
             // entry that holds 17 without its sign is that of the ZX plane, so the axis indices
             // are 2 and 0, and the remaining axis, 1, is the tool's.
             EXPECT_EQ(r.ctl.planeMap, (std::array<int32_t, 3>{-18, -17, -19}));
             EXPECT_EQ(r.ctl.machineAxis1, 2);
             EXPECT_EQ(r.ctl.machineAxis2, 0);
             EXPECT_EQ(r.ctl.toolAxis, 1);
             // The finish hook must see the finished map, so the map has to be worked out before
             // the hook is called.
             EXPECT_EQ(r.host.finishPlaneMap, r.ctl.planeMap);
         }},
    });
}

TEST(ControllerRead, ResetsBeforeReadingAndKeepsWhatIsKept)
{
    CtlRun r;
    // The first read fills both kinds of fields, those that a later read resets and those that it
    // keeps, with values other than their defaults.
    r.read("NAME(MAX20)=First\nR-TOLERANCE=0.5\nSMOOTH ANGLE=7\nG83_D=4\nUNIT=0.0001\nPRODUCT=OSP\n"
           "Y-CODE=Z\nZ-CODE=Y\nMEMORY D05= 5\nMEMORY F2= 300\nMEMORY REF-PT1= (1,2,3)\nREPLACE \"A\" \"B\"\n"
           "WAIT M-CODE=100\nEOR=%\nCHECK CHAR=\"G\"\n");
    EXPECT_EQ(r.ctl.dialect, kDialectOsp);
    // The OSP dialect starts from work index 0. The last check below then shows that the next read
    // brings back 1.
    EXPECT_EQ(r.host.workIndex, 0);
    // A new host drops the calls and values of the first read, so what is checked below belongs to
    // the second one.
    r.host = RecordingHost{};
    // This text sets just the angle unit, so the other values below were either reset or carried
    // over.
    r.read("UNIT(DEG)=0.001\n");
    // The name, the tolerance, the smoothing angle and the peck depth carry over when a definition
    // does not give them.
    EXPECT_EQ(r.ctl.name, "First");
    EXPECT_FLOAT_EQ(r.ctl.rTolerance, 0.5f);
    EXPECT_FLOAT_EQ(r.ctl.smoothAngle, 7.0f);
    EXPECT_FLOAT_EQ(r.ctl.g83Peck, 4.0f);
    // From here on come the values that go back to their defaults before the text is read.
    EXPECT_EQ(r.ctl.unitsPerMm, 1000);
    EXPECT_EQ(r.ctl.dialect, kDialectCommon);
    EXPECT_EQ(r.ctl.productDefault, 1);
    EXPECT_EQ(r.ctl.axisWord, (std::array<char, 3>{'X', 'Y', 'Z'}));
    EXPECT_EQ(r.ctl.planeMap, (std::array<int32_t, 3>{17, 18, 19}));
    EXPECT_EQ(r.mem.toolOffsets.dGeometry[5], 0.0f);
    EXPECT_EQ(r.mem.feedTable[2], 300.0f);     // the feed table is not reset
    // Since the coordinates stay behind, the flag must be tested before they are used. Point 1 is
    // stored at index 0.
    EXPECT_EQ(r.mem.refPointDefined[0], 0);    // the flags are, the coordinates are not
    EXPECT_EQ(r.mem.refPoint[0][1], 2.0f);
    EXPECT_EQ(r.ctl.replaceCount, 0);
    EXPECT_EQ(r.ctl.waitCount, 0);
    EXPECT_EQ(r.ctl.startChar, ' ');
    // The optional is emptied, which is not the same as holding an empty string: CHECK CHAR=""
    // leaves a present value of length 0.
    EXPECT_FALSE(r.ctl.checkChars.has_value());
    // There is no "work" entry, so the work index of 1 comes from the interpreter's own reset and
    // not from a call by the reader.
    EXPECT_EQ(r.host.calls, (std::vector<std::string>{"reset", "free", "finish"}));
    EXPECT_EQ(r.host.workIndex, 1);
}

TEST(ControllerRead, MissingFileLeavesDefaultsAndKeepsDerivedValues)
{
    CtlRun r;
    r.read("Y-CODE=Z\nZ-CODE=Y\nUNIT=0.0001\nMEMORY G54= (1,2,3)\n");
    // Makes sure that the first read really moved the map away from its default; otherwise the
    // comparison after the missing file would prove nothing.
    ASSERT_EQ(r.ctl.planeMap[1], -17);
    int64_t before = r.files.def_file_time[kDefFileController];
    EXPECT_NE(before, 0);
    r.host = RecordingHost{};
    ctl_read_controller_file(r.dir.file("none.ctl"), r.ctl, r.mem, r.files, &r.host, r.dir.path);
    EXPECT_EQ(r.files.def_file_status[kDefFileController], -1);
    EXPECT_EQ(r.ctl.unitsPerMm, 1000);
    // The letters are back to X, Y, Z while the map below is still that of the earlier axes. The
    // map is derived once a file has been read, and here none was.
    EXPECT_EQ(r.ctl.axisWord, (std::array<char, 3>{'X', 'Y', 'Z'}));
    EXPECT_EQ(r.ctl.planeMap, (std::array<int32_t, 3>{-18, -17, -19}));
    EXPECT_EQ(r.ctl.machineAxis1, 2);
    // The work offsets are cleared even though no file is found, so the old definition's offsets
    // do not live on.
    EXPECT_EQ(r.mem.workOffsets.offset[1], (std::array<double, 3>{0, 0, 0}));
    // "finish" is absent: after a missing file the host gets the reset and the freeing, but no end
    // of the read.
    EXPECT_EQ(r.host.calls, (std::vector<std::string>{"reset", "free"}));
}

TEST(ControllerRead, FindsTheFileWhateverTheCaseOfItsName)
{
    CtlRun r;
    write_file(r.dir.file("SHOP.CTL"), "UNIT=0.0001\n");
    // The name asked for differs from the one on disk in case alone. The reader also has to work
    // without a host, which is what nullptr means here.
    ctl_read_controller_file(r.dir.file("shop.ctl"), r.ctl, r.mem, r.files, nullptr, r.dir.path);
    EXPECT_EQ(r.files.def_file_status[kDefFileController], 1);
    EXPECT_EQ(r.ctl.unitsPerMm, 10000);
    // The time has to be taken from the file that was found under its other spelling, so it must
    // not stay 0.
    EXPECT_NE(r.files.def_file_time[kDefFileController], 0);
}

TEST(ControllerRead, CrLfFilesGiveTheSameDefinition)
{
    const std::string files[] = {
        std::string(VELMOR_TEST_DATA) + "/controller/every_keyword.ctl",
        std::string(VELMOR_TEST_DATA) + "/../../samples/velmor.ctl",
        std::string(VELMOR_TEST_DATA) + "/../../samples/velmor_osp.ctl",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string lf = read_file(file);
        // Two empty texts would give equal definitions and the comparison would pass without
        // testing anything.
        ASSERT_FALSE(lf.empty());
        std::string crlf;
        // Doubles just the line feeds, so the two texts differ in their line ends and in nothing
        // else.
        for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        CtlRun a, b;
        a.read(lf);
        b.read(crlf);
        // Comparing the dumps covers all that they print, so a stray carriage return in a name or
        // a list shows up without a check of its own.
        EXPECT_EQ(ctl_dump_controller(a.ctl, a.mem, a.files), ctl_dump_controller(b.ctl, b.mem, b.files));
    }
}

TEST(ControllerRead, LongLinesAreReadInPieces)
{
    // A line longer than the piece the reader takes is read as two lines; the keyword in the
    // second piece counts, and nothing overruns.
    CtlRun r;
    // The semicolon and 1022 letters make 1023 characters, so UNIT starts the second piece if a
    // piece holds 1023. As a keyword counts just at the start of a line, a piece of another size
    // would leave the unit at 1000. The name line also runs over one piece.
    std::string line = ";" + std::string(1022, 'x') + "UNIT=0.0001\n" + "NAME(MAX20)=" + std::string(2000, 'n') + "\n";
    r.read(line);
    EXPECT_EQ(r.ctl.unitsPerMm, 10000);
    // The length is that of the stored name, cut at 512, and not of the 2000 letters in the file.
    EXPECT_EQ(r.ctl.nameLength, 512);
    EXPECT_EQ(r.ctl.name, std::string(512, 'n'));
}
