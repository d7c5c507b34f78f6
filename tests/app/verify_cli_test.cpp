// The data check and its report through the velmor binary, in fresh folders with the samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/base/batch.h"
#include "platform/numtext.h"
#include "test_util.h"
#include "tests/app/spawn_util.h"
#include "tests/app/work_file_util.h"
#include "work/work_grid.h"

namespace {

const std::string kVerifySamples = std::string(VELMOR_TEST_DATA) + "/../../samples/";

struct CheckFolder {
    TempDir dir;
    CheckFolder()
    {
        for (const auto& e : std::filesystem::directory_iterator(kVerifySamples))
            if (e.path().filename() != "velmor.mes")
                std::filesystem::copy_file(e.path(), dir.file(e.path().filename().string()));
    }
    int velmor(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv = {VELMOR_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        return spawn(dir.path, argv, {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "LC_NUMERIC=de_DE.UTF-8"}).rc;
    }
    // The settings file with one key changed.
    void set_output_key(const std::string& key, const std::string& value)
    {
        std::string ini = read_file(dir.file("velmor.ini"));
        const size_t at = ini.find(key + "=");
        ASSERT_NE(at, std::string::npos) << key;
        const size_t end = ini.find('\n', at);
        ini.replace(at, end - at, key + "=" + value);
        write_file(dir.file("velmor.ini"), ini);
    }
    std::string log() const { return read_file(dir.file("velmor.log")); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir.file(name)); }
};

const char* const kSampleBox = "-D(100,80,30,0,0,0)";

// The number after `key` in a report.
double value_after(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key);
    if (at == std::string::npos) return -1e300;
    size_t used = 0;
    std::string_view rest = std::string_view(text).substr(at + key.size());
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return num_parse_double(rest, &used);
}

TEST(VerifyBatch, ReportOfThePocketWithoutTemplate)
{
    CheckFolder f;
    ASSERT_EQ(f.velmor({kSampleBox, "-V6", "pocket.nc"}), kBatchExitOk) << f.log();
    const std::string report = read_file(f.dir.file("verify.txt"));
    EXPECT_EQ(report.rfind("<<< \"", 0), 0u) << report;
    EXPECT_NE(report.find("pocket.nc\" の加工情報出力 >>>\n"), std::string::npos) << report;
    // The pocket is cut with feed moves: their path and time are there.
    EXPECT_GT(value_after(report, "切削送り長さ:"), 100) << report;
    EXPECT_GT(value_after(report, "全加工時間:"), 10) << report;
}

TEST(VerifyBatch, ReportAfterTheRunHasTheRemovedVolumeOfTheSavedWork)
{
    CheckFolder f;
    write_file(f.dir.file("verify_form.def"), "VOLUME $VOLUME\nLINES $LINES\n$GCODEW/$GCODE\n");
    ASSERT_EQ(f.velmor({kSampleBox, "-X6", "-VA", "-O", "pocket.dmf", "pocket.nc"}), kBatchExitOk) << f.log();
    const std::string report = read_file(f.dir.file("verify.txt"));
    WorkGrid grid;
    ASSERT_TRUE(load_work_file(f.dir.file("pocket.dmf"), grid));
    // The work before the run was the box of top 30: the volume against it, edges weighing half.
    double volume = 0;
    for (int32_t y = 0; y < grid.ny; ++y)
        for (int32_t x = 0; x < grid.nx; ++x) {
            const double w = (y == 0 || y == grid.ny - 1 ? 0.5 : 1.0) * (x == 0 || x == grid.nx - 1 ? 0.5 : 1.0);
            volume += (double(grid.heights[size_t(y) * size_t(grid.nx) + size_t(x)]) - 30.0) * grid.cellArea * w;
        }
    ASSERT_LT(volume, -1000) << "the pocket removes material";
    EXPECT_NEAR(value_after(report, "VOLUME"), volume, 0.0006) << report;
    const std::string program = read_file(f.dir.file("pocket.nc"));
    EXPECT_EQ(value_after(report, "LINES"), double(std::count(program.begin(), program.end(), '\n'))) << report;
    // G54 is listed with the work systems only.
    EXPECT_NE(report.find("\n54/00,"), std::string::npos) << report;
    EXPECT_EQ(report.find(",54,"), std::string::npos) << report;
}

TEST(VerifyBatch, AlarmOfTheCheckWritesNoReport)
{
    struct Case {
        const char* program;
        const char* logged;
    };
    const Case cases[] = {
        {"%\nG90 G0 X10 Y10 Z50\nG1 Z20\nX50\n%\n", "zero.nc(3) - 送り速度が0です!"},
        {"G90 G0 X10 Y10 Z50\n", "開始コード(%)が見つかりません!"},  // the sample controller's start character
    };
    for (const Case& c : cases) {
        CheckFolder f;
        write_file(f.dir.file("zero.nc"), c.program);
        EXPECT_EQ(f.velmor({kSampleBox, "-V6", "zero.nc"}), kBatchExitNcAlarm) << f.log();
        EXPECT_FALSE(f.exists("verify.txt"));
        EXPECT_NE(f.log().find(c.logged), std::string::npos) << f.log();
    }
}

TEST(VerifyBatch, ReportThatCannotBeCreatedEndsWithTheWriteCode)
{
    CheckFolder f;
    write_file(f.dir.file("blocker"), "a file where the folder would be\n");
    f.set_output_key("Target_VERIFYdir", f.dir.file("blocker/reports"));
    EXPECT_EQ(f.velmor({kSampleBox, "-V6", "pocket.nc"}), kBatchExitSave) << f.log();
    EXPECT_FALSE(f.exists("verify.txt"));
}

TEST(VerifyBatch, AutoNamingPutsTheReportBesideTheProgram)
{
    CheckFolder f;
    f.set_output_key("NAMING MODE(VERIFY)", "AUTO");
    std::filesystem::create_directory(f.dir.file("jobs.v2"));
    std::filesystem::copy_file(f.dir.file("pocket.nc"), f.dir.file("jobs.v2/pocket.nc"));
    ASSERT_EQ(f.velmor({kSampleBox, "-V6", f.dir.file("jobs.v2/pocket.nc")}), kBatchExitOk) << f.log();
    EXPECT_TRUE(f.exists("jobs.v2/pocket_verify.txt"));
    EXPECT_FALSE(f.exists("verify.txt"));
}

// Without a work named, the unattended run fits one to the program's cutting moves, widened by
// the margins and 10 below the lowest cut, cuts it and saves it.
TEST(VerifyBatch, UnattendedRunFitsTheWorkToTheProgram)
{
    CheckFolder f;
    f.set_output_key("WORK MARGIN(X)", "8.0");
    f.set_output_key("WORK MARGIN(Y)", "4.0");
    f.set_output_key("WORK MARGIN(Z)", "1.0");
    write_file(f.dir.file("verify_form.def"), "$MINX2 $MINY2 $MINZ2 $MAXX2 $MAXY2 $MAXZ2\n");
    ASSERT_EQ(f.velmor({"-V6", "pocket.nc"}), kBatchExitOk) << f.log();
    const std::string extents = read_file(f.dir.file("verify.txt"));
    std::array<double, 6> cut{};
    std::string_view rest = extents;
    for (double& v : cut) {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        size_t used = 0;
        v = num_parse_double(rest, &used);
        ASSERT_GT(used, 0u) << extents;
        rest.remove_prefix(used);
    }
    ASSERT_EQ(f.velmor({"-X6", "-O", "fitted.dmf", "pocket.nc"}), kBatchExitOk) << f.log();
    WorkGrid grid;
    ASSERT_TRUE(load_work_file(f.dir.file("fitted.dmf"), grid));
    EXPECT_NEAR(grid.originX, cut[0] - 8.0, 1e-9);
    EXPECT_NEAR(grid.originY, cut[1] - 4.0, 1e-9);
    EXPECT_NEAR(grid.baseZ, cut[2] - 10.0, 1e-4);
    // The last grid point lies within a cell of the box's end.
    EXPECT_NEAR(grid.originX + double(grid.nx - 1) * grid.pitch, cut[3] + 8.0, grid.pitch);
    EXPECT_NEAR(grid.originY + double(grid.ny - 1) * grid.pitch, cut[4] + 4.0, grid.pitch);
    // The corners of the margin stay at the top of the box; the pocket is cut to its floor.
    float lowest = grid.heights[0], highest = grid.heights[0];
    for (uint32_t i = 0; i < grid.cellCount; ++i) {
        lowest = std::min(lowest, grid.heights[i]);
        highest = std::max(highest, grid.heights[i]);
    }
    EXPECT_NEAR(highest, cut[5] + 1.0, 1e-4);
    EXPECT_NEAR(lowest, cut[2], 1e-3);
}

}  // namespace

// In English the report holds no Japanese character: every byte of the report without a template
// is ASCII, its note on the missing template included.
TEST(VerifyBatch, TheEnglishReportIsAscii)
{
    CheckFolder f;
    std::filesystem::copy_file(kVerifySamples + "velmor.mes", f.dir.file("velmor.mes"));
    ASSERT_EQ(f.velmor({kSampleBox, "-V6", "pocket.nc"}), kBatchExitOk) << f.log();
    const std::string report = read_file(f.dir.file("verify.txt"));
    EXPECT_NE(report.find("pocket.nc\" Cutting Information >>>\n*:\"verify_form.def\" is not found.\n"), std::string::npos)
        << report;
    const auto wide = std::find_if(report.begin(), report.end(), [](char c) { return (unsigned char)c >= 0x80; });
    EXPECT_EQ(wide, report.end()) << "a byte past ASCII at " << (wide - report.begin()) << ": " << report;
}
