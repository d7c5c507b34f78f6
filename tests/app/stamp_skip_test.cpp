// The program's own runs with the steps that pass over what the step before left covered: the
// work, the required values and the run's end are the same, bit for bit, as when every point is
// walked, for every tool form, check mode and worker count.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/run/run_commands.h"
#include "tests/app/app_program.h"

namespace {

// Level, rising and falling moves, diagonals and moves along the axes, arcs both ways and turns.
const char* const kProgram =
    "%\nT1 M06\nS8000 M03\nG00 Z30.\nX-3. Y3.\nZ20.\nG01 Z6.5 F300.\nX9. Y5. F1500.\nX23. Y7.\nY9. Z6.8\n"
    "X-3. Y11. Z7.2\nX10. Y4. Z6.\nG17 G02 X17. Y7. I3.5 J3.\nG03 X10. Y12. I-3.5 J2.5\nG01 X3. Y13. Z6.5\n"
    "X12. Y9. Z6.9\nX3. Y5.\nG00 Z20.\nM30\n%\n";

struct Outcome {
    std::vector<float> heights;
    std::vector<uint8_t> paint;
    std::vector<int32_t> lines;
    std::vector<uint64_t> required;
    int32_t stopCode = -1;
    int64_t passedOver = 0;
};

uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

Outcome cut(const std::string& tool, const std::string& checks, int32_t threadnc, int32_t skip)
{
    std::string ini = kCoarseIni;
    ini.replace(ini.find("[Define]\n"), 9, "[Define]\nthreadnc=" + std::to_string(threadnc) + "\n" + checks);
    Program p({"-D(20,16,10,0,0,0)", "-P(0.2,0.2)", "$D/job.nc"}, ini);
    write_file(p.dir.file("atc.ttl"), "MAGAZINE 1\n" + tool + "\n");
    write_file(p.dir.file("job.nc"), kProgram);
    Outcome o;
    p.core.after_steps = [&](App& a) {
        a.run.kernel.skipCovered = skip;
        a.platform.send_command(kCmdCutResult);
        o.stopCode = a.run.last_stop_code;
        const WorkGrid& g = a.work;
        o.heights.assign(g.heights, g.heights + g.cellCount);
        o.paint.assign(g.paint, g.paint + g.cellCount);
        if (g.lines.data()) o.lines.assign(g.lines.data(), g.lines.data() + g.cellCount);
        const RequiredValues& r = a.run.kernel.required;
        o.required = {bits(r.length), bits(r.neckLength), bits(r.taperLength), bits(r.taperSlope),
                      bits(r.height),  bits(r.tipWidth),   bits(r.centerHeight)};
        o.passedOver = a.run.kernel.passedOver;
        app_request_exit(a);
    };
    EXPECT_EQ(p.run(), 0);
    return o;
}

TEST(StampSkip, RunsGiveTheSameWorkWithAndWithoutPassingOver)
{
    // A flat bottom leaves the points it covered at the tip's height, where the walk passes
    // over them anyway; a curved one leaves them on its profile.
    struct Tool { const char* table; bool curved; };
    const Tool tools[] = {
        {"BALL 6, 20 \"B6\"\nLENGTH 40\nARBOR 30, 20", true},
        {"FLAT 8, 15 \"F8\"\nLENGTH 30", false},
        {"BULL 8, 1.5, 20 \"R1.5\"\nLENGTH2 40, 12, 4, 8\nARBOR 30, 20", true},
        {"TAPERBALL 1, 5; 6, 20 \"TB\"\nLENGTH 40", true},
        {"DRILL 6, 31, 20 \"D6\"\nLENGTH 40", true},
        {"VERTICAL 10, 3, 10 \"V10\"\nLENGTH 30", false},
    };
    const char* const checks[] = {
        "ARBOR CHECK=NO\nHEIGHT CHECK=NO\nCHIP-W CHECK=NO\n",
        "ARBOR CHECK=YES\nHEIGHT CHECK=OUTPUT\nCHIP-W CHECK=OUTPUT\n",
        "ARBOR CHECK=OUTPUT\nHEIGHT CHECK=NO\nCHIP-W CHECK=NO\n",
    };
    for (const Tool& tool : tools)
        for (const char* check : checks) {
            const std::string what = std::string(tool.table) + " / " + check;
            const Outcome want = cut(tool.table, check, 0, 0);
            ASSERT_FALSE(want.heights.empty()) << what;
            EXPECT_LT(*std::min_element(want.heights.begin(), want.heights.end()), 7.0f) << what << ": it cut";
            EXPECT_EQ(want.passedOver, 0) << what;
            for (int32_t n : {0, 1, 4}) {
                const Outcome got = cut(tool.table, check, n, 1);
                const std::string at = what + " threadnc " + std::to_string(n);
                EXPECT_TRUE(got.heights == want.heights) << at;
                EXPECT_TRUE(got.paint == want.paint) << at;
                EXPECT_TRUE(got.lines == want.lines) << at;
                EXPECT_EQ(got.required, want.required) << at;
                EXPECT_EQ(got.stopCode, want.stopCode) << at;
                if (tool.curved) {
                    EXPECT_GT(got.passedOver, 1000) << at << ": the run passed over points";
                }
            }
        }
}

}  // namespace
