// The run's rapid split under G00MODE UNKNOWN asks the held work where it stands above the
// level of the move: a rapid across the block goes by the first such point, not round the box.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/command_ids.h"
#include "tests/app/app_program.h"

namespace {

const std::string kSamples = std::string(VELMOR_TEST_DATA) + "/../../samples/";

std::string replaced(std::string text, const std::string& key, const std::string& value)
{
    const size_t at = text.find(key);
    EXPECT_NE(at, std::string::npos) << key;
    if (at != std::string::npos) text.replace(at, key.size(), value);
    return text;
}

TEST(HeightQueriesRun, UnknownRapidGoesByTheFirstPointAboveItsLevel)
{
    const std::string ini = replaced(read_file(kSamples + "velmor.ini"), "INTERFERENCE=YES", "INTERFERENCE=NO");
    Program p({"-D(100,80,30,0,0,0)", "-P(0.5,0.5)", "$D/rapid.nc"}, ini);
    for (const char* name : {"atc.ttl", "bt40.atl", "velmor.mtl", "velmor.ctc"})
        std::filesystem::copy_file(kSamples + name, p.dir.file(name));
    write_file(p.dir.file("velmor.ctl"),
               replaced(read_file(kSamples + "velmor.ctl"), "G00MODE=LINE", "G00MODE=UNKNOWN"));
    // Down to 20 over (10, 10), above the block's top at 30, then the unknown rapid to (60, 50).
    write_file(p.dir.file("rapid.nc"), "%\nG90 G54 G17 G40 G49 G80\nT2 M06\nG00 X10. Y10.\nG43 Z50. H02\n"
                                       "G00 X60. Y50. Z20.\nM30\n%\n");
    std::vector<float> heights;
    double pitch = 0, ox = 0, oy = 0;
    int32_t nx = 0;
    p.core.after_steps = [&](App& a) {
        a.platform.send_command(kCmdRealCut);
        heights.assign(a.work.heights, a.work.heights + a.work.cellCount);
        pitch = a.work.pitch;
        ox = a.work.originX;
        oy = a.work.originY;
        nx = a.work.nx;
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0) << p.log();
    ASSERT_GT(pitch, 0);
    auto at = [&](double x, double y) {
        const size_t k = size_t(std::lround((y - oy) / pitch)) * size_t(nx) + size_t(std::lround((x - ox) / pitch));
        return k < heights.size() ? heights[k] : -1.0f;
    };
    // The tool went from (10, 10) straight to the end: the diagonal is cut at 20, the box's
    // other corners are untouched.
    EXPECT_NEAR(at(35, 30), 20.0f, 0.05) << p.log();
    EXPECT_NEAR(at(10, 10), 20.0f, 0.05);
    EXPECT_FLOAT_EQ(at(10, 50), 30.0f);
    EXPECT_FLOAT_EQ(at(60, 10), 30.0f);
}

}  // namespace
