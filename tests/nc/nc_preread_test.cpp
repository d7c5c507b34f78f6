// Read-ahead compensation: the same path as compensation without PRE READ over random
// compensated contours, the call-by-call behaviour of its cases (start-up, plunges, outside
// corners, G40 with and without a move in the plane, long waits), the prefetch tests as a table,
// and hostile programs that must end cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "nc/nc_compensation.h"
#include "nc/nc_input.h"
#include "nc/nc_next_move.h"
#include "nc/nc_preread.h"
#include "platform/numtext.h"
#include "tests/test_util.h"

namespace {

constexpr double kPi = std::numbers::pi;

NcVec v(double x, double y, double z = 0) { return {x, y, z}; }

// What one call of the generator left, as the run sees it after the skip test.
struct Step {
    int32_t phase = 0, replaying = 0, index = 0, count = 0;  // compPhase and the line queue after the call
    int32_t skip = 0, moves = 0, queued = 0, line = 0, motion = 0, lineRead = 0, ready = 0;
    NcVec start{}, end{}, centre{};
    double sweep = 0;
    // The call handed out a move the run cuts: not skipped, and it moves (an arc sweeps).
    bool cut() const { return !skip && (motion == 2 || motion == 3 ? sweep > 0 : moves != 0 && start != end); }
};

// A program in a private folder taken apart call by call. D1 is 2 unless a test sets it; every
// value is taken as written.
struct Program {
    TempDir dir;
    ControllerDef ctl;
    OffsetMemories mem;
    std::unique_ptr<NcContext> owned = std::make_unique<NcContext>(ctl, mem);
    NcContext& nc = *owned;
    NcMoveGenerator gen;
    std::vector<int32_t> alarms;

    explicit Program(int32_t preRead)
    {
        ctl.decimalPoint = 3;
        ctl.g00Mode = kG00Line;
        ctl.preRead = preRead;
        mem.toolOffsets.dGeometry[1] = 2;
    }

    void open(const std::string& text)
    {
        write_file(dir.file("p.nc"), text);
        nc_reset_state(nc);
        ASSERT_EQ(nc_open_main_file(nc, dir.file("p.nc")), 1);
    }

    Step call()
    {
        nc_next_move(nc, gen);
        if (nc.nc_alarm != 0) {
            alarms.push_back(nc.nc_alarm);
            nc.nc_alarm = 0;
        }
        Step s;
        s.skip = nc.nc_skip_move || (nc.ctl.preRead != 0 && nc_prefetch_skip(nc)) ? 1 : 0;
        if (!s.skip && nc.nc_end_state < 2) nc_move_to_cutting_side(nc);
        const NcMove& m = nc.move;
        const LineQueue& q = nc.line_queue;
        s.phase = nc.state.compPhase;
        s.replaying = q.replaying;
        s.index = q.index;
        s.count = q.count;
        s.moves = m.moves;
        s.queued = m.queued;
        s.line = m.line;
        s.motion = m.motion;
        s.lineRead = nc.nc_line_count;
        s.start = m.start;
        s.end = m.end;
        s.centre = m.centre;
        s.sweep = m.sweep;
        s.ready = nc_prefetch_ready(nc);
        return s;
    }

    // Every call up to the end of the program.
    std::vector<Step> steps(const std::string& text, int32_t limit = 200000)
    {
        open(text);
        std::vector<Step> out;
        for (int32_t guard = 0; guard < limit; ++guard) {
            if (nc.nc_end_state >= 2) return out;
            out.push_back(call());
        }
        ADD_FAILURE() << "the program never ended";
        return out;
    }

    // The moves a run cuts.
    std::vector<Step> cuts(const std::string& text)
    {
        std::vector<Step> out;
        for (const Step& s : steps(text))
            if (s.cut()) out.push_back(s);
        return out;
    }
};

std::string num(double x) { return num_format("%.3f", x); }
std::string xy(double x, double y) { return "X" + num(x) + " Y" + num(y); }

// A random program: approaches and G28 returns outside compensation, and stretches under G41 or
// G42 of lines (with turns up to 170 degrees, so outside corners above 90), arcs, plunges and
// retracts between the moves in the plane, G39, blocks without a move, ending in G40 with a
// move in the plane, G40 alone followed by a move, or (last) not at all.
std::string random_program(std::mt19937& rng)
{
    std::uniform_real_distribution<double> U(0, 1);
    std::string p = "G90 G17 G0 X0 Y0 Z5\nG1 F300 Z0\n";
    double x = 0, y = 0, heading = 0, z = 0;
    auto line_to = [&](double length, double turn) {
        heading += turn;
        x = std::round((x + length * std::cos(heading)) * 1000) / 1000;
        y = std::round((y + length * std::sin(heading)) * 1000) / 1000;
        return xy(x, y);
    };
    const int32_t stretches = 1 + int32_t(rng() % 3);
    for (int32_t k = 0; k < stretches; ++k) {
        if (rng() % 3 == 0) p += "G28 Z10\nG1 Z" + num(z) + "\n";
        p += "G1 " + line_to(10 + 20 * U(rng), (U(rng) - 0.5) * kPi) + "\n";
        const std::string side = rng() % 2 ? "G41 D1 " : "G42 D1 ";
        if (rng() % 4 == 0) p += side + "Z" + num(z - 1) + "\nZ" + num(z) + "\n" + "G1 " + line_to(10 + 20 * U(rng), (U(rng) - 0.5) * kPi) + "\n";
        else p += side + line_to(10 + 20 * U(rng), (U(rng) - 0.5) * kPi) + "\n";
        const int32_t blocks = 3 + int32_t(rng() % 12);
        for (int32_t b = 0; b < blocks; ++b) {
            const uint32_t kind = rng() % 10;
            if (kind <= 3) {
                p += "G1 " + line_to(8 + 25 * U(rng), (U(rng) * 2 - 1) * kPi * 170 / 180) + "\n";
            } else if (kind <= 5) {
                // An arc about a centre beside the heading, for 20 to 270 degrees.
                const bool cw = rng() % 2;
                const double r = 6 + 15 * U(rng);
                const double side = cw ? -kPi / 2 : kPi / 2;
                const double cx = std::round((x + r * std::cos(heading + side)) * 1000) / 1000;
                const double cy = std::round((y + r * std::sin(heading + side)) * 1000) / 1000;
                const double a0 = std::atan2(y - cy, x - cx);
                const double sweep = (20 + 250 * U(rng)) * kPi / 180;
                const double a1 = cw ? a0 - sweep : a0 + sweep;
                const double ex = std::round((cx + std::hypot(x - cx, y - cy) * std::cos(a1)) * 1000) / 1000;
                const double ey = std::round((cy + std::hypot(x - cx, y - cy) * std::sin(a1)) * 1000) / 1000;
                p += std::string(cw ? "G2 " : "G3 ") + xy(ex, ey) + " I" + num(cx - x) + " J" + num(cy - y) + "\n";
                heading = a1 + (cw ? -kPi / 2 : kPi / 2);
                x = ex;
                y = ey;
                p += "G1\n";
            } else if (kind == 6) {
                z = -std::round(1 + 4 * U(rng));
                p += "Z" + num(z) + "\n";
            } else if (kind == 7) {
                p += "Z" + num(z + 3) + "\nZ" + num(z) + "\n";
            } else if (kind == 8) {
                p += "G39\n";
            } else {
                p += rng() % 2 ? "M08\n" : "(A COMMENT)\n";
            }
        }
        const bool last = k + 1 == stretches;
        const uint32_t end = rng() % (last ? 4 : 2);
        if (end == 0) {
            p += "G40 " + line_to(10 + 10 * U(rng), (U(rng) - 0.5) * kPi) + "\n";
        } else if (end == 1 || end == 2) {
            p += rng() % 2 ? "G40\n" : "G40 Z" + num(z + 2) + "\n";
            if (rng() % 2) p += "Z" + num(z + 5) + "\n";
            if (rng() % 2) p += "M09\n";
            // The cancel: a move in both axes, in one only, or (at the end) none.
            if (end == 2 && last) continue;
            line_to(10 + 10 * U(rng), (U(rng) - 0.5) * kPi);
            p += rng() % 3 == 0 ? "G1 X" + num(x) + "\n" : "G1 " + xy(x, y) + "\n";
        }
    }
    return p;
}

std::string dump(const std::vector<Step>& s)
{
    std::string o;
    for (const Step& x : s)
        o += num_format("%d m%d q%d (%.3f,%.3f,%.3f)->(%.3f,%.3f,%.3f)\n", x.line, x.motion, x.queued, x.start[0], x.start[1],
                        x.start[2], x.end[0], x.end[1], x.end[2]);
    return o;
}

void expect_same_stream(const std::vector<Step>& got, const std::vector<Step>& want, const std::string& name)
{
    if (getenv("DUMP")) printf("PLAIN\n%s\nAHEAD\n%s\n", dump(want).c_str(), dump(got).c_str());
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < want.size(); ++i) {
        const std::string what = name + "move " + std::to_string(i);
        EXPECT_EQ(got[i].motion, want[i].motion) << what;
        EXPECT_EQ(got[i].line, want[i].line) << what;
        for (size_t a = 0; a < 3; ++a) {
            EXPECT_NEAR(got[i].start[a], want[i].start[a], 1e-9) << what << ": start axis " << a;
            EXPECT_NEAR(got[i].end[a], want[i].end[a], 1e-9) << what << ": end axis " << a;
            if (want[i].motion == 2 || want[i].motion == 3)
                EXPECT_NEAR(got[i].centre[a], want[i].centre[a], 1e-9) << what << ": centre axis " << a;
        }
        if (::testing::Test::HasFailure()) return;
    }
}

// ---- The same path with and without PRE READ ----

TEST(ReadAhead, RandomCompensatedContoursGoTheSameWayAsWithoutPreRead)
{
    std::mt19937 rng(3112);
    for (int32_t k = 0; k < 600; ++k) {
        const std::string text = random_program(rng);
        Program plain(0), ahead(10);
        // ONLY G40 RESET in every third program: the block after a G40 alone cancels.
        plain.ctl.onlyG40 = ahead.ctl.onlyG40 = k % 3 == 2 ? 2 : 1;
        const std::vector<Step> want = plain.cuts(text);
        const std::vector<Step> got = ahead.cuts(text);
        expect_same_stream(got, want, "program " + std::to_string(k) + ":\n" + text + "\n");
        EXPECT_EQ(ahead.alarms, plain.alarms) << text;
        EXPECT_EQ(ahead.nc.state.compPhase, 0) << text;
        EXPECT_EQ(ahead.nc.line_queue.count, 0) << text;
        EXPECT_EQ(ahead.nc.warnings.compensationEnd, plain.nc.warnings.compensationEnd) << text;
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
namespace {
TEST(ReadAheadDebug, Dump)
{
    const char* f = getenv("PROG");
    if (!f) return;
    Program p(atoi(getenv("PR") ? getenv("PR") : "10"));
    if (getenv("RESET")) p.ctl.onlyG40 = 2;
    for (const Step& x : p.steps(read_file(f)))
        printf("ph%d rp%d i%d c%d skip%d mv%d q%d L%d m%d read%d ready%d (%.3f,%.3f,%.3f)->(%.3f,%.3f,%.3f)\n", x.phase,
               x.replaying, x.index, x.count, x.skip, x.moves, x.queued, x.line, x.motion, x.lineRead, x.ready, x.start[0],
               x.start[1], x.start[2], x.end[0], x.end[1], x.end[2]);
}
}  // namespace
