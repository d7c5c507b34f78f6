// The optimising run through the velmor program, unattended in a fresh folder: four slots of
// known engagement get the feeds of their tool's table in the optimised program, which cuts the
// same work again without an alarm; outputs that cannot be written, or would replace the program
// being read, fail with exit 5 and leave the files on disk as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/numtext.h"
#include "test_util.h"
#include "tests/app/spawn_util.h"
#include "tests/app/work_file_util.h"

namespace {

const std::string kSamples = std::string(VELMOR_TEST_DATA) + "/../../samples/";
const std::string kBox = "-D(100,80,30,0,0,0)";
constexpr double kSlotY[4] = {15.13, 32.13, 49.13, 66.13};  // sides off the 0.25 grid
constexpr double kSlotZ[4] = {27.0, 28.0, 29.0, 29.8};      // depths 3, 2, 1 and 0.2
constexpr int kSlotFeed[4] = {200, 400, 800, 1200};

// The slots program: each slot runs in from outside the work, across it and out again.
std::string slots_program()
{
    std::string p = "%\nG90 G17\nT1 M06\nS3000 M03\n";
    for (int i = 0; i < 4; ++i) {
        p += num_format("G00 X-10. Y%.2f Z35.\nZ%.1f\nG01 X110. F500\nG00 Z35.\n", kSlotY[i], kSlotZ[i]);
    }
    return p + "M30\n%\n";
}

// The samples with a tool table of one flat D10 whose feeds follow its load.
struct Folder {
    TempDir dir;
    Folder()
    {
        for (const auto& e : std::filesystem::directory_iterator(kSamples))
            if (e.path().filename() != "velmor.mes")
                std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
        write_file(dir.file("atc.ttl"), "I1\nMAGAZINE 1\nFLAT 10, 30 \"Flat D10\"\nLENGTH 60\n"
                                        "OPT-F 200, 25, 400, 15, 800, 5, 1200\n");
        write_file(dir.file("slots.nc"), slots_program());
    }
    int velmor(const std::vector<std::string>& args, int fsize_blocks = 0) const
    {
        const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "LC_NUMERIC=de_DE.UTF-8"};
        std::vector<std::string> argv = {VELMOR_EXE};
        if (fsize_blocks > 0)
            argv = {"/bin/sh", "-c", "ulimit -f " + std::to_string(fsize_blocks) + " && exec \"$0\" \"$@\"", VELMOR_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        return spawn(dir.path, argv, env).rc;
    }
    std::string log() const { return read_file(dir.file("velmor.log")); }
    std::string file(const std::string& name) const { return read_file(dir.file(name)); }
    // The names of the folder, so that a temporary left behind shows.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A straight G01 stretch of the optimised program, with its modal feed.
struct Stretch {
    double x0, x1, y;
    int feed;
};

// The words of a line of the optimised program: each letter with its value, and the value in mm
// (decimal words are in mm, integer words in NC units of 0.001 mm).
struct Word {
    char letter;
    double value, mm;
};

std::vector<Word> words_of(const std::string& line)
{
    std::vector<Word> out;
    for (size_t i = 0; i < line.size();) {
        const char letter = line[i++];
        size_t used = 0;
        const std::string_view rest = std::string_view(line).substr(i);
        const double v = num_parse_double(rest, &used);
        const bool decimal = rest.substr(0, used).find('.') != std::string_view::npos;
        i += used;
        out.push_back({letter, v, decimal ? v : v / 1000.0});
    }
    return out;
}

// Reads the program word by word.
std::vector<Stretch> feed_stretches(const std::string& program)
{
    std::vector<Stretch> out;
    std::istringstream lines(program);
    std::string line;
    double pos[3] = {0, 0, 0};
    int motion = 0, feed = 0;
    while (std::getline(lines, line)) {
        double next[3] = {pos[0], pos[1], pos[2]};
        for (const Word& w : words_of(line)) {
            if (w.letter == 'G' && (w.value == 0 || w.value == 1)) motion = int(w.value);
            if (w.letter == 'F') feed = int(w.value);
            if (w.letter >= 'X' && w.letter <= 'Z') next[w.letter - 'X'] = w.mm;
        }
        if (motion == 1 && next[0] != pos[0] && next[1] == pos[1] && next[2] == pos[2])
            out.push_back({std::min(pos[0], next[0]), std::max(pos[0], next[0]), pos[1], feed});
        std::copy(next, next + 3, pos);
    }
    return out;
}

}  // namespace

TEST(OptimisingRun, SlotsGetTheirFeedsAndTheProgramCutsTheSameWork)
{
    Folder f;
    ASSERT_EQ(f.velmor({kBox, "-X7", "-O", "a.dmf", "slots.nc"}), 0) << f.log();
    const std::string program = f.file("OPTNC.NC");
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.substr(0, 2), "%\n");
    EXPECT_EQ(program.substr(program.size() - 2), "%\n");

    // The stretch that covers the middle of each slot carries the feed of its load.
    const std::vector<Stretch> stretches = feed_stretches(program);
    for (int i = 0; i < 4; ++i) {
        int found = 0;
        for (const Stretch& s : stretches)
            if (std::fabs(s.y - kSlotY[i]) < 1e-6 && s.x0 < 50 && s.x1 > 50) {
                ++found;
                EXPECT_EQ(s.feed, kSlotFeed[i]) << "slot " << i << "\n" << program;
            }
        EXPECT_EQ(found, 1) << "slot " << i << "\n" << program;
    }

    // The optimised program runs without an alarm and cuts the same work.
    ASSERT_EQ(f.velmor({kBox, "-X6", "-O", "b.dmf", "OPTNC.NC"}), 0) << f.log();
    WorkGrid a, b;
    ASSERT_TRUE(load_work_file(f.dir.file("a.dmf"), a));
    ASSERT_TRUE(load_work_file(f.dir.file("b.dmf"), b));
    ASSERT_EQ(a.nx, b.nx);
    ASSERT_EQ(a.ny, b.ny);
    double va = 0, vb = 0, worst = 0;
    for (size_t k = 0; k < size_t(a.nx) * size_t(a.ny); ++k) {
        worst = std::max(worst, std::fabs(double(a.heights[k]) - double(b.heights[k])));
        va += 30.0 - double(a.heights[k]);
        vb += 30.0 - double(b.heights[k]);
    }
    EXPECT_LE(worst, 0.005);
    ASSERT_GT(va, 0);
    EXPECT_LE(std::fabs(va - vb) / va, 0.001) << va << " " << vb;
}

// An arc block of the optimised program: its plane and motion, where it starts and ends and the
// centre its I, J and K words give.
struct ArcBlock {
    int plane, motion;
    double start[3], end[3], centre[3];
    bool given[3];  // which of I, J, K stood in the block
};

// The arc blocks of a program.
std::vector<ArcBlock> arc_blocks(const std::string& program)
{
    std::vector<ArcBlock> out;
    std::istringstream lines(program);
    std::string line;
    double pos[3] = {0, 0, 0};
    int motion = 0, plane = 17;
    while (std::getline(lines, line)) {
        double next[3] = {pos[0], pos[1], pos[2]}, offset[3] = {0, 0, 0};
        bool given[3] = {false, false, false};
        for (const Word& w : words_of(line)) {
            if (w.letter == 'G' && w.value >= 0 && w.value <= 3) motion = int(w.value);
            if (w.letter == 'G' && w.value >= 17 && w.value <= 19) plane = int(w.value);
            if (w.letter >= 'X' && w.letter <= 'Z') next[w.letter - 'X'] = w.mm;
            if (w.letter >= 'I' && w.letter <= 'K') {
                offset[w.letter - 'I'] = w.mm;
                given[w.letter - 'I'] = true;
            }
        }
        if ((motion == 2 || motion == 3) && (next[0] != pos[0] || next[1] != pos[1] || next[2] != pos[2])) {
            ArcBlock b{plane, motion, {}, {}, {}, {given[0], given[1], given[2]}};
            for (int a = 0; a < 3; ++a) {
                b.start[a] = pos[a];
                b.end[a] = next[a];
                b.centre[a] = pos[a] + offset[a];
            }
            out.push_back(b);
        }
        std::copy(next, next + 3, pos);
    }
    return out;
}

// Arcs in the three planes, both ways round, their centre offsets of both signs, cut 2 to 10
// deep by a flat D10 whose SHIFT is its H01 (the tool's sides off the 0.25 grid): the optimised
// program writes them as arcs whose centres are as far from their ends as from their starts,
// and it cuts the same work again, but for the scallops of steps that now fall elsewhere on
// the arcs.
TEST(OptimisingRun, ArcsOfEachPlaneComeOutAsArcs)
{
    Folder f;
    write_file(f.dir.file("atc.ttl"), "I1\nMAGAZINE 1\nFLAT 10, 30 \"Flat D10\"\nLENGTH 60\nSHIFT 125.5\n"
                                      "OPT-F 200, 25, 400, 15, 800, 5, 1200\n");
    write_file(f.dir.file("arcs.nc"),
               "%\nG90 G54 G17\nT1 M06\nS3000 M03\nG00 X20.13 Y20.13\nG43 Z40. H01\nG01 Z28. F300.\n"
               "G02 X40.13 Y20.13 I10. J0.\nG03 X60.13 Y20.13 I10.\nG02 X70.13 Y30.13 J10.\n"
               "G03 X60.13 Y40.13 I-10.\nG02 X50.13 Y30.13 J-10.\nG18 G02 X40.13 Z28. I-5.\nG03 X30.13 Z28. I-5.\n"
               "G02 X26.13 Z24. K-4.\nG03 X30.13 Z28. I4.\nG19 G02 Y40.13 Z28. J5.\nG03 Y36.13 Z24. K-4.\n"
               "G03 Y40.13 Z20. J4.\nG00 Z40.\nM30\n%\n");
    ASSERT_EQ(f.velmor({kBox, "-X7", "-O", "a.dmf", "arcs.nc"}), 0) << f.log();
    const std::string program = f.file("OPTNC.NC");
    const std::vector<ArcBlock> arcs = arc_blocks(program);
    ASSERT_FALSE(arcs.empty()) << program;
    std::map<std::pair<int, int>, int> kinds;  // (plane, motion): blocks
    int positive[3] = {0, 0, 0}, negative[3] = {0, 0, 0};
    for (const ArcBlock& b : arcs) {
        ++kinds[{b.plane, b.motion}];
        const double r0 = std::hypot(b.start[0] - b.centre[0], b.start[1] - b.centre[1], b.start[2] - b.centre[2]);
        const double r1 = std::hypot(b.end[0] - b.centre[0], b.end[1] - b.centre[1], b.end[2] - b.centre[2]);
        // Every coordinate and offset is rounded to 0.001.
        EXPECT_NEAR(r0, r1, 0.002) << "G" << b.plane << " G0" << b.motion << " from " << b.start[0] << ","
                                   << b.start[1] << "," << b.start[2] << "\n" << program;
        for (int a = 0; a < 3; ++a) {
            const double d = b.centre[a] - b.start[a];
            if (b.given[a] && d > 0) ++positive[a];
            if (b.given[a] && d < 0) ++negative[a];
        }
    }
    for (int plane : {17, 18, 19})
        for (int motion : {2, 3}) {
            const int blocks = kinds[{plane, motion}];
            EXPECT_GT(blocks, 0) << "G" << plane << " G0" << motion << "\n" << program;
        }
    for (int a = 0; a < 3; ++a) {
        EXPECT_GT(positive[a], 0) << "a positive " << "IJK"[a] << "\n" << program;
        EXPECT_GT(negative[a], 0) << "a negative " << "IJK"[a] << "\n" << program;
    }

    // The optimised program passes the arc checks of the controller and cuts the same work.
    ASSERT_EQ(f.velmor({kBox, "-X6", "-O", "b.dmf", "OPTNC.NC"}), 0) << f.log();
    WorkGrid a, b;
    ASSERT_TRUE(load_work_file(f.dir.file("a.dmf"), a));
    ASSERT_TRUE(load_work_file(f.dir.file("b.dmf"), b));
    ASSERT_EQ(a.cellCount, b.cellCount);
    double va = 0, vb = 0, worst = 0;
    for (size_t k = 0; k < a.cellCount; ++k) {
        worst = std::max(worst, std::fabs(double(a.heights[k]) - double(b.heights[k])));
        va += 30.0 - double(a.heights[k]);
        vb += 30.0 - double(b.heights[k]);
    }
    ASSERT_GT(va, 0);
    EXPECT_LE(worst, 0.05);
    EXPECT_LE(std::fabs(va - vb) / va, 0.0001) << va << " " << vb;
}

// An escape comes down at rapid to where the program goes on, whatever V-APPROACH says: the
// optimised program of the slots is the same for each value.
TEST(OptimisingRun, EscapesComeDownAtRapidWhateverVApproachSays)
{
    std::string first;
    for (const char* value : {"0.1", "5", "0"}) {
        SCOPED_TRACE(value);
        Folder f;
        std::string ini = f.file("velmor.ini");
        const size_t at = ini.find("V-APPROACH=0.1\n");
        ASSERT_NE(at, std::string::npos);
        ini.replace(at, 15, std::string("V-APPROACH=") + value + "\n");
        write_file(f.dir.file("velmor.ini"), ini);
        ASSERT_EQ(f.velmor({kBox, "-X7", "-O", "a.dmf", "slots.nc"}), 0) << f.log();
        const std::string program = f.file("OPTNC.NC");
        if (first.empty()) {
            first = program;
            // Each slot is entered from an escape: across at rapid, then down at rapid.
            EXPECT_NE(program.find("G00"), std::string::npos) << program;
        }
        EXPECT_EQ(program, first);
    }
}

TEST(OptimisingRun, TextCutDataAndTheToolAndSpindleLines)
{
    Folder f;
    std::string ini = f.file("velmor.ini");
    ini.replace(ini.find("CUT-DATA=NO"), 11, "CUT-DATA=YES");
    write_file(f.dir.file("velmor.ini"), ini);
    ASSERT_EQ(f.velmor({kBox, "-X7", "-O", "a.dmf", "slots.nc"}), 0) << f.log();
    const std::string text = f.file("CUTDATA.TXT");
    EXPECT_EQ(text.substr(0, 2), "%\n");
    // A cutting step in the middle of the first slot: class A at the optimised feed 200.
    EXPECT_NE(text.find("G01X50.000000Y15.130000Z27.000000F500(A"), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("F200)\n"), std::string::npos);
    EXPECT_NE(text.find("\nT01\n"), std::string::npos) << "the tool change";
    // The tool change and the spindle as lines of their own in the optimised program.
    const std::string program = f.file("OPTNC.NC");
    EXPECT_NE(program.find("\nT01M06\n"), std::string::npos) << program;
    EXPECT_NE(program.find("\nM03S3000\n"), std::string::npos) << program;
}

namespace {

// The step lines of cut data ("N..."), each as its words without the step number, and its numbers.
struct StepLine {
    std::string words;
    std::vector<double> numbers;
};

std::vector<StepLine> step_lines(const std::string& text)
{
    std::vector<StepLine> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] != 'N') continue;
        StepLine s;
        const size_t open = line.find('(');
        line.erase(open, line.find(')') - open + 1);  // the step number, which binary data lacks
        for (size_t i = 0; i < line.size();) {
            size_t used = 0;
            const double v = (line[i] == '-' || (line[i] >= '0' && line[i] <= '9'))
                                 ? num_parse_double(std::string_view(line).substr(i), &used)
                                 : 0.0;
            if (used == 0) {
                s.words += line[i++];
                continue;
            }
            s.numbers.push_back(v);
            s.words += '#';
            i += used;
        }
        out.push_back(s);
    }
    return out;
}

}  // namespace

TEST(OptimisingRun, BinaryCutDataReadsAsTheTextOfTheSameRun)
{
    Folder text, binary;
    for (Folder* f : {&text, &binary}) {
        std::string ini = f->file("velmor.ini");
        ini.replace(ini.find("CUT-DATA=NO"), 11, f == &text ? "CUT-DATA=YES" : "CUT-DATA=BINARY");
        write_file(f->dir.file("velmor.ini"), ini);
        ASSERT_EQ(f->velmor({kBox, "-X7", "-O", "a.dmf", "slots.nc"}), 0) << f->log();
    }
    const Outcome printed = spawn(binary.dir.path, {VELMOR_INSPECT, "cutdata", "CUTDATA.BIN"}, {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(printed.rc, 0);
    const std::vector<StepLine> want = step_lines(text.file("CUTDATA.TXT")), got = step_lines(printed.out);
    ASSERT_GT(want.size(), 100u);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].words, want[i].words) << "step line " << i;
        ASSERT_EQ(got[i].numbers.size(), want[i].numbers.size());
        for (size_t k = 0; k < want[i].numbers.size(); ++k)
            EXPECT_NEAR(got[i].numbers[k], want[i].numbers[k], 1e-4) << "step line " << i << " number " << k;
    }
}

TEST(OptimisingRun, FailuresLeaveTheFilesWhole)
{
    {
        // A file-size limit: the optimised program cannot be written in full.
        Folder f;
        std::string many = "%\n";
        for (int i = 0; i < 60; ++i) many += num_format("G00 X-10. Y%d.1 Z35.\nZ29.\nG01 X110. F500\nG00 Z35.\n", 5 + i);
        write_file(f.dir.file("many.nc"), many + "M30\n%\n");
        write_file(f.dir.file("OPTNC.NC"), "old\n");
        const auto before = f.names();
        EXPECT_EQ(f.velmor({kBox, "-X7", "many.nc"}, 2), 5) << f.log();
        EXPECT_EQ(f.file("OPTNC.NC"), "old\n");
        EXPECT_NE(f.log().find("OPTNC.NC"), std::string::npos) << f.log();
        auto after = f.names();
        after.erase(std::remove(after.begin(), after.end(), "velmor.log"), after.end());
        EXPECT_EQ(after, before);
    }
    {
        // A folder that is not one.
        Folder f;
        write_file(f.dir.file("notadir"), "x");
        std::string ini = f.file("velmor.ini");
        ini.replace(ini.find("Target_OPT-NCdir="), 17, "Target_OPT-NCdir=notadir");
        write_file(f.dir.file("velmor.ini"), ini);
        EXPECT_EQ(f.velmor({kBox, "-X7", "-O", "a.dmf", "slots.nc"}), 5) << f.log();
        EXPECT_NE(f.log().find("notadir"), std::string::npos) << f.log();
    }
    {
        // The optimised program optimised again into itself.
        Folder f;
        write_file(f.dir.file("OPTNC.NC"), slots_program());
        EXPECT_EQ(f.velmor({kBox, "-X7", "-O", "a.dmf", "OPTNC.NC"}), 5) << f.log();
        EXPECT_EQ(f.file("OPTNC.NC"), slots_program());
    }
    {
        // An NC alarm: nothing is replaced.
        Folder f;
        write_file(f.dir.file("OPTNC.NC"), "old\n");
        write_file(f.dir.file("bad.nc"), "%\nG01 X50. Y15. Z27. F0\nG02 X10. Y10. R0.001\nM30\n%\n");
        EXPECT_EQ(f.velmor({kBox, "-X7", "-O", "a.dmf", "bad.nc"}), 3) << f.log();
        EXPECT_EQ(f.file("OPTNC.NC"), "old\n");
    }
}
