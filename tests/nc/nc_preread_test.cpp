// Read-ahead compensation: the same path as compensation without PRE READ over random
// compensated contours, the call-by-call behaviour of its cases (start-up, plunges, outside
// corners, G40 with and without a move in the plane, long waits), the prefetch tests as a table,
// and hostile programs that must end cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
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
#include "tests/nc/test_nc_host.h"

namespace {

constexpr double kPi = std::numbers::pi;

NcVec v(double x, double y, double z = 0) { return {x, y, z}; }

// What one call of the generator left, as the run sees it after the skip test.
struct Step {
    // phase, replaying, index and count are copied after the call, so a check reads the state the
    // call left behind rather than the one it started from.
    int32_t phase = 0, replaying = 0, index = 0, count = 0;  // compPhase and the line queue after the call
    int32_t skip = 0, moves = 0, queued = 0, line = 0, motion = 0, lineRead = 0, ready = 0;
    NcVec start{}, end{}, centre{}, cutEnd{};
    int32_t shown = 0;  // the line the panel and the stop modes showed before the call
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
    TestNcHost nc_host;
    // Members are initialised in declaration order, so the context has to stay below ctl, mem and
    // nc_host, from which it is built.
    std::unique_ptr<NcContext> owned = std::make_unique<NcContext>(ctl, mem, nc_host);
    NcContext& nc = *owned;
    NcMoveGenerator gen;
    // call() moves each alarm here and clears it in the context, so a program goes on past an
    // alarm and two runs can be compared by their alarm codes in order.
    std::vector<int32_t> alarms;

    // The tests pass 0 for the reference run without PRE READ and 10 for the read-ahead run.
    // Everything else is set alike, so a difference between two runs comes from read-ahead.
    explicit Program(int32_t preRead)
    {
        ctl.decimalPoint = 3;
        ctl.g00Mode = kG00Line;
        ctl.preRead = preRead;
        // The index is the D number. With 2 here a path offset to the left of a line going up at
        // X10 runs at X8, which is where the 8s in the expected points come from.
        mem.toolOffsets.dGeometry[1] = 2;
    }

    // Returns void because ASSERT_EQ needs a function without a return value. A failed open leaves
    // only this function; the caller goes on to its loop, which its limit bounds.
    void open(const std::string& text)
    {
        write_file(dir.file("p.nc"), text);
        nc_reset_state(nc);
        ASSERT_EQ(nc_open_main_file(nc, dir.file("p.nc")), 1);
    }

    // Does one generator call and then what the run does with its result: asks the skip tests,
    // moves to the cutting side if the move is kept, and copies the outcome, since the context is
    // overwritten by the next call.
    Step call()
    {
        // Has to be read before the generator runs, because the call may move on in the line queue
        // and change the line that is shown.
        const int32_t shown = nc_executed_line(nc).line;
        nc_next_move(nc, gen);
        if (nc.nc_alarm != 0) {
            alarms.push_back(nc.nc_alarm);
            nc.nc_alarm = 0;
        }
        Step s;
        // The prefetch skip test is asked only with PRE READ on, and only if the generator has not
        // already marked the move as skipped. Without PRE READ the generator's own flag decides
        // alone.
        s.skip = nc.nc_skip_move || (nc.ctl.preRead != 0 && nc_prefetch_skip(nc)) ? 1 : 0;
        // Runs before the fields are copied, so the step holds the move as it stands after this
        // change. A skipped move and the call that ends the program are left as they are.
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
        s.cutEnd = m.cutEnd;
        s.shown = shown;
        s.ready = nc_prefetch_ready(nc);
        return s;
    }

    // Every call up to the end of the program.
    std::vector<Step> steps(const std::string& text, int32_t limit = 200000)
    {
        open(text);
        std::vector<Step> out;
        // The limit turns a generator that makes no progress into a test failure instead of a
        // hang. It is ten times the 20000 waiting blocks of the longest hostile programs here.
        for (int32_t guard = 0; guard < limit; ++guard) {
            // The end is tested before each call, so the call that reached it is still the last
            // entry. The check of G40 with a move in the plane relies on this when it takes the
            // entry before the last as the cancel move.
            if (nc.nc_end_state >= 2) return out;
            out.push_back(call());
        }
        ADD_FAILURE() << "the program never ended";
        return out;
    }

    // The moves a run cuts.
    std::vector<Step> cuts(const std::string& text)
    {
        // Read-ahead spends calls on lines it only holds, so the number of calls differs between
        // the two forms. Dropping skipped calls and those without motion leaves lists that can be
        // compared entry by entry.
        std::vector<Step> out;
        for (const Step& s : steps(text))
            if (s.cut()) out.push_back(s);
        return out;
    }
};

// Three decimals match the rounding to 0.001 in random_program, so the written text gives exactly
// the position the generator tracks.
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
    // x, y and z follow the position the program text has reached, and heading is the direction of
    // travel in radians. The words are absolute under G90, so these have to be kept in step with
    // what is written.
    double x = 0, y = 0, heading = 0, z = 0;
    // Turns by an angle relative to the current heading, advances x and y, and returns the words
    // for the new point. Rounding the tracked position keeps errors from building up: 10 along 45
    // degrees from X0 Y0 is kept as 7.071, just as it is written.
    auto line_to = [&](double length, double turn) {
        heading += turn;
        x = std::round((x + length * std::cos(heading)) * 1000) / 1000;
        y = std::round((y + length * std::sin(heading)) * 1000) / 1000;
        return xy(x, y);
    };
    const int32_t stretches = 1 + int32_t(rng() % 3);
    for (int32_t k = 0; k < stretches; ++k) {
        // One stretch in three starts with a reference return. The G1 Z block after it goes back
        // to the tracked depth and restores linear motion for what follows.
        if (rng() % 3 == 0) p += "G28 Z10\nG1 Z" + num(z) + "\n";
        // The approach and the start-up turn by at most 90 degrees to either side; sharper turns
        // are left to the blocks inside the stretch.
        p += "G1 " + line_to(10 + 20 * U(rng), (U(rng) - 0.5) * kPi) + "\n";
        const std::string side = rng() % 2 ? "G41 D1 " : "G42 D1 ";
        // One stretch in four switches compensation on with a tool-axis move only, so the start-up
        // has to wait over two Z blocks for its first move in the plane. The second Z returns to
        // the tracked depth, so z needs no update.
        if (rng() % 4 == 0) p += side + "Z" + num(z - 1) + "\nZ" + num(z) + "\n" + "G1 " + line_to(10 + 20 * U(rng), (U(rng) - 0.5) * kPi) + "\n";
        else p += side + line_to(10 + 20 * U(rng), (U(rng) - 0.5) * kPi) + "\n";
        const int32_t blocks = 3 + int32_t(rng() % 12);
        for (int32_t b = 0; b < blocks; ++b) {
            // Of ten values, 0 to 3 give a line, 4 and 5 an arc, and 6 to 9 one each a plunge, a
            // retract and return, a G39 and a block without a move.
            const uint32_t kind = rng() % 10;
            if (kind <= 3) {
                // Maps a draw from 0 to 1 onto -170 to 170 degrees: 0.75 gives a turn of 85
                // degrees to the left. Stopping short of 180 leaves exact reversals to the table
                // of written programs.
                p += "G1 " + line_to(8 + 25 * U(rng), (U(rng) * 2 - 1) * kPi * 170 / 180) + "\n";
            } else if (kind <= 5) {
                // An arc about a centre beside the heading, for 20 to 270 degrees.
                const bool cw = rng() % 2;
                // The radius runs from 6 to 21. With D1 at 2, an arc offset towards its centre
                // still keeps a radius of about 4, so arcs do not vanish under the offset.
                const double r = 6 + 15 * U(rng);
                // The centre lies square to the heading, right of it for G2 and left for G3, so
                // the arc leaves tangent to the move before it. This local hides the outer side,
                // which holds the G41 or G42 text.
                const double side = cw ? -kPi / 2 : kPi / 2;
                const double cx = std::round((x + r * std::cos(heading + side)) * 1000) / 1000;
                const double cy = std::round((y + r * std::sin(heading + side)) * 1000) / 1000;
                const double a0 = std::atan2(y - cy, x - cx);
                const double sweep = (20 + 250 * U(rng)) * kPi / 180;
                const double a1 = cw ? a0 - sweep : a0 + sweep;
                // The end is placed with the distance from the start to the rounded centre, not
                // with r, so start and end lie on the same circle up to the final rounding to
                // 0.001.
                const double ex = std::round((cx + std::hypot(x - cx, y - cy) * std::cos(a1)) * 1000) / 1000;
                const double ey = std::round((cy + std::hypot(x - cx, y - cy) * std::sin(a1)) * 1000) / 1000;
                p += std::string(cw ? "G2 " : "G3 ") + xy(ex, ey) + " I" + num(cx - x) + " J" + num(cy - y) + "\n";
                // The new heading is the tangent at the arc's end. From X0 Y0 with heading 0, a G3
                // of radius 10 has its centre at X0 Y10 and starts at -90 degrees; after 90
                // degrees it ends at X10 Y10, heading 90 degrees.
                heading = a1 + (cw ? -kPi / 2 : kPi / 2);
                x = ex;
                y = ey;
                // G2 and G3 are modal. Without this block the Z blocks and the G40 line that
                // follow, which carry no motion code, would be taken as arcs.
                p += "G1\n";
            } else if (kind == 6) {
                // Whole depths from -1 to -5. A draw may repeat the current depth, which gives a
                // tool-axis block that moves nothing.
                z = -std::round(1 + 4 * U(rng));
                p += "Z" + num(z) + "\n";
            } else if (kind == 7) {
                // The retract is undone by the second block, so z stays valid without an update.
                p += "Z" + num(z + 3) + "\nZ" + num(z) + "\n";
            } else if (kind == 8) {
                p += "G39\n";
            } else {
                p += rng() % 2 ? "M08\n" : "(A COMMENT)\n";
            }
        }
        const bool last = k + 1 == stretches;
        // A stretch that is not the last draws only 0 or 1, so its compensation is cancelled
        // before the next one begins. The last may also draw 2, a G40 with nothing in the plane
        // after it, or 3, no G40 at all.
        const uint32_t end = rng() % (last ? 4 : 2);
        if (end == 0) {
            p += "G40 " + line_to(10 + 10 * U(rng), (U(rng) - 0.5) * kPi) + "\n";
        } else if (end == 1 || end == 2) {
            p += rng() % 2 ? "G40\n" : "G40 Z" + num(z + 2) + "\n";
            if (rng() % 2) p += "Z" + num(z + 5) + "\n";
            if (rng() % 2) p += "M09\n";
            // The cancel: a move in both axes, in one only, or (at the end) none.
            if (end == 2 && last) continue;
            // Called for its effect on x and y; the text it returns is dropped because the next
            // line may write only one axis.
            line_to(10 + 10 * U(rng), (U(rng) - 0.5) * kPi);
            // When only X is written, the machine's Y lags behind the tracked y. The next stretch
            // starts with an approach that gives both axes, which brings them together again.
            p += rng() % 3 == 0 ? "G1 X" + num(x) + "\n" : "G1 " + xy(x, y) + "\n";
        }
    }
    return p;
}

// Compares what is cut and from which line, not the phase, the queue or the lines read, since
// those differ between the two forms by design.
void expect_same_stream(const std::vector<Step>& got, const std::vector<Step>& want, const std::string& name)
{
    // Has to be an ASSERT: the loop below indexes got by the length of want.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < want.size(); ++i) {
        const std::string what = name + "move " + std::to_string(i);
        EXPECT_EQ(got[i].motion, want[i].motion) << what;
        EXPECT_EQ(got[i].line, want[i].line) << what;
        for (size_t a = 0; a < 3; ++a) {
            // The tolerance only leaves room for floating-point noise, so both forms have to
            // arrive at practically the same numbers, not just points close on the part.
            EXPECT_NEAR(got[i].start[a], want[i].start[a], 1e-9) << what << ": start axis " << a;
            EXPECT_NEAR(got[i].end[a], want[i].end[a], 1e-9) << what << ": end axis " << a;
            EXPECT_NEAR(got[i].cutEnd[a], want[i].cutEnd[a], 1e-9) << what << ": cutting end axis " << a;
            // The centre is compared only for arcs; for a line it carries no meaning that the two
            // forms would have to share.
            if (want[i].motion == 2 || want[i].motion == 3) {
                EXPECT_NEAR(got[i].centre[a], want[i].centre[a], 1e-9) << what << ": centre axis " << a;
            }
        }
        // Stops at the first move that differs, since the moves after it would mostly repeat the
        // same failure. The test also sees failures recorded earlier in the same test.
        if (::testing::Test::HasFailure()) return;
    }
}

// ---- The same path with and without PRE READ ----

TEST(ReadAhead, RandomCompensatedContoursGoTheSameWayAsWithoutPreRead)
{
    // The fixed seed gives the same draws on each run. All programs come from one stream, so a
    // draw added to or taken from random_program changes the programs after it as well.
    std::mt19937 rng(3112);
    for (int32_t k = 0; k < 600; ++k) {
        const std::string text = random_program(rng);
        Program plain(0), ahead(10);
        // ONLY G40 RESET in every third program: the block after a G40 alone cancels.
        plain.ctl.onlyG40 = ahead.ctl.onlyG40 = k % 3 == 2 ? 2 : 1;
        const std::vector<Step> want = plain.cuts(text);
        const std::vector<Step> got = ahead.cuts(text);
        // The name carries the whole program text, so a failure can be reproduced from the message
        // without running the generator up to that program.
        expect_same_stream(got, want, "program " + std::to_string(k) + ":\n" + text + "\n");
        EXPECT_EQ(ahead.alarms, plain.alarms) << text;
        // Has to hold for programs that end without a G40 too: read-ahead must leave compensation
        // and empty its queue by itself at the end.
        EXPECT_EQ(ahead.nc.state.compPhase, 0) << text;
        EXPECT_EQ(ahead.nc.line_queue.count, 0) << text;
        EXPECT_EQ(ahead.nc.warnings.compensationEnd, plain.nc.warnings.compensationEnd) << text;
        // Ends the test at the first failing program, so its text is not buried under those of
        // later ones.
        if (::testing::Test::HasFailure()) return;
    }
}

// Programs of the compensation fixtures and of what compensation must survive: corners, G39,
// plunges, the cancel forms, the end, G52, a mirror, a rotation, a tool-length offset, a work
// system, a subprogram, a canned cycle and a reference return around a compensated stretch.
TEST(ReadAhead, ProgramsGoTheSameWayAsWithoutPreRead)
{
    struct Case {
        const char* name;
        // The value 1 is the setting the case names below call OFFSET, and 2 the one they call
        // RESET. It matters where a G40 comes without a move in the plane.
        int32_t onlyG40;
        std::string program;
    };
    const std::string approach = "G90 G1 F100 X-10 Y0\n";
    // A case needs no expected points, because the run without PRE READ supplies them. Adding one
    // takes just a name, the G40 setting and a program that cuts something.
    std::vector<Case> cases = {
        {"inside corner", 1, approach + "G42 D1 X0 Y0\nX10\nX10 Y-10\nG40 X0 Y-20\n"},
        {"outside corner", 1, approach + "G42 D1 X0 Y0\nX10\nX10 Y10\nG40 X0 Y20\n"},
        {"outside above 90 degrees", 1, approach + "G41 D1 X0 Y0\nX10\nX0 Y-10\nX-5 Y5\nG40 X-20\n"},
        {"corner arc", 1, approach + "G42 D1 X0 Y0\nX10\nG39\nX10 Y10\nG40 X0 Y20\n"},
        {"G39 waits", 1, approach + "G41 D1 X0 Y0\nG39\nX10\nX10 Y10\nX0 Y10\nX0 Y20\nG40 X-10 Y20\n"},
        {"G41 with a tool-axis move", 1, approach + "G41 D1 Z-5\nX0\nX10 Y10\nG40 X20\n"},
        {"G41 then G40 without a move in the plane", 1, approach + "G41 D1 Z-5\nZ-2\nG40 X5\nX20\n"},
        {"G40 right after the start-up move", 1, approach + "G41 D1 X0 Y0\nG40 X10\n"},
        {"G40 alone in the start-up", 1, approach + "G41 D1 X0 Y0\nZ2\nG40\nZ5\nX20 Y5\n"},
        {"G40 alone, OFFSET", 1, approach + "G41 D1 X0 Y0\nX10\nX10 Y10\nG40\nZ5\nX30 Y30\n"},
        {"G40 alone, RESET", 2, approach + "G41 D1 X0 Y0\nX10\nX10 Y10\nG40\nZ5\nX30 Y30\n"},
        {"G40 alone, one axis after it", 1, approach + "G41 D1 X0 Y0\nX10\nX10 Y10\nG40\nX30\nY0\n"},
        {"G40 alone, incremental after it", 1, approach + "G41 D1 X0 Y0\nX10\nX10 Y10\nG40\nG91 X5\nY-5\nG90\n"},
        {"the end under compensation", 1, approach + "G41 D1 X0 Y0\nX10\nX10 Y10\n"},
        {"the end in the start-up", 1, approach + "G41 D1 X0 Y0\nZ5\n"},
        {"the end before any move in the plane", 1, approach + "G41 D1 Z5\nZ3\n"},
        {"a G40 waits at the end, OFFSET", 1, approach + "G41 D1 X0 Y0\nX10\nG40 Z3\n"},
        {"a G40 waits at the end, RESET", 2, approach + "G41 D1 X0 Y0\nX10\nG40 Z3\n"},
        {"a reversal", 1, approach + "G41 D1 X0 Y0\nX10\nX0\nG40 X0 Y-10\n"},
        {"plunge at an inside corner", 1, approach + "G41 D1 X0 Y0\nX10\nZ-5\nX10 Y10\nG40 X0 Y20\n"},
        {"plunge at an outside corner", 1, approach + "G41 D1 X0 Y0\nX10\nZ-5\nX10 Y-10\nG40 X0 Y20\n"},
        {"plunges and blocks without moves", 1,
         approach + "G41 D1 X0 Y0\nM08\nX10\nZ-5\nM09\nZ-4\n(NOTE)\nZ-6\nX0 Y-10\nG40 X-10\n"},
        {"arcs", 1, approach + "G41 D1 X0 Y0\nX10\nG3 X0 Y10 I-10 J0\nG2 X-10 Y20 I0 J10\nG1 X-20\nG40 X-30 Y0\n"},
        {"G52 junction", 1, approach + "G41 D1 X0 Y0\nX10\nG52 X5 Y0\nX20\nG40 X30\n"},
        {"G52 at the end", 1, approach + "G41 D1 X0 Y0\nX10\nG52 X5 Y0\n"},
        {"mirror while a move is held", 1, approach + "G41 D1 X0\nX10\nG51.1 X50\nX10 Y10\nG40 X20 Y10\n"},
        {"mirror",
         1,
         "G0 X0 Y0 Z5\nG41 D1 G1 X10 Y0\nG2 X20 Y0 I5 J0\nG51.1 X50\nG0 X10 Y0\nG2 X20 Y0 I5 J0\n"
         "G3 X30 Y0 R5\nG1 X45 Y5\nG51.1 Y0\nG2 X35 Y5 R5\nG50.1 X0 Y0\nG0 X10 Y0\nG40 G1 X0 Y0\n"},
        {"rotation", 1, "G41 D1 G1 X0 Y0\nX10\nG68 X0 Y0 R30.\nX20\nX20 Y10\nG69\nX30\nG40 X40\n"},
        {"tool-length offset", 1, "G41 D1 G1 X0 Y0\nX10\nG43 H1 Z2\nX20 Y5\nG49 Z0\nX30\nG40 X40\n"},
        {"work system", 1, "G41 D1 G1 X0 Y0\nX10\nG55\nX20\nY10\nG54\nX5\nG40 X0\n"},
        {"a mirror before any move in the plane", 1, approach + "G41 D1 Z-2\nG51.1 X50\nX10 Y10\nX20\nG40 X30\n"},
        {"a mirror in the start-up", 1, approach + "G41 D1 X0 Y0\nG51.1 X50\nX10 Y10\nX20\nG40 X30\n"},
        {"a subprogram under compensation", 1,
         approach + "G41 D1 X0 Y0\nX10\nM98<SUB.NC>\nX30 Y-10\nG40 X40\n"},
        {"a cycle and a reference return around it", 1,
         "G90 G0 X0 Y0 Z10\nG81 X5 Y5 Z-2 R2 F100\nX10\nG80\nG28 Z20\nG1 Z0\nG41 D1 X10 Y0\nX20\nG40 X30\n"
         "G91 G28 Z5\nG90 G0 X0 Y0\n"},
    };
    for (const char* fixture : {"comp_arcs", "comp_cornerarc", "comp_g40alone", "comp_inside", "comp_noend",
                                "comp_obtuse", "comp_outside", "comp_plunge"})
        cases.push_back({fixture, 1, read_file(std::string(VELMOR_TEST_DATA) + "/nc/" + fixture + ".nc")});
    for (const Case& c : cases) {
        Program plain(0), ahead(10);
        // Both runs get the same settings and their own copy of the subprogram, as each Program
        // has its own folder.
        for (Program* p : {&plain, &ahead}) {
            p->ctl.onlyG40 = c.onlyG40;
            p->mem.toolOffsets.hGeometry[1] = 50;
            p->mem.workOffsets.offset[2] = {100, 50, 0};
            // The subprogram is called while the move to X10 is held, so its first line settles a
            // corner begun in the main program, and its last move is in turn settled by a line
            // after the return.
            write_file(p->dir.file("SUB.NC"), "X20\nZ-3\nX20 Y10\nM99\n");
        }
        const std::vector<Step> want = plain.cuts(c.program);
        const std::vector<Step> got = ahead.cuts(c.program);
        // Two empty lists would compare as equal, so a program that cuts nothing must fail here
        // rather than pass unnoticed.
        ASSERT_FALSE(want.empty()) << c.name;
        expect_same_stream(got, want, std::string(c.name) + ":\n");
        EXPECT_EQ(ahead.alarms, plain.alarms) << c.name;
        EXPECT_EQ(ahead.nc.warnings.compensationEnd, plain.nc.warnings.compensationEnd) << c.name;
        EXPECT_EQ(ahead.nc.warnings.compensationEndLine, plain.nc.warnings.compensationEndLine) << c.name;
        EXPECT_EQ(ahead.nc.state.compPhase, 0) << c.name;
        EXPECT_EQ(ahead.nc.line_queue.count, 0) << c.name;
    }
}

// ---- The cases of the read-ahead form, call by call ----

void expect_point(const NcVec& got, const NcVec& want, const std::string& what)
{
    for (size_t a = 0; a < 3; ++a) EXPECT_NEAR(got[a], want[a], 1e-6) << what << ", axis " << a;
}

// The calls that hand out a move the run cuts, in order.
std::vector<size_t> cut_calls(const std::vector<Step>& steps)
{
    // Returns indices into the calls rather than the steps, so that a check can tell whether two
    // moves came from neighbouring calls or had other calls between them.
    std::vector<size_t> out;
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i].cut()) out.push_back(i);
    return out;
}

// Entry i of the steps is generator call i, counted from 0. The checks therefore fix not only
// where a move goes but also which call hands it out and how many lines had been read by then.
TEST(ReadAhead, CasesCallByCall)
{
    const double r2 = std::sqrt(2.0);
    struct Case {
        const char* name;
        std::string program;
        std::function<void(const std::vector<Step>&, const std::string&)> check;
    };
    std::string fortyPlunges, thirtyLines;
    // Depths alternate with Z0, so each of the 40 blocks really moves: Z-1, Z0, Z-3, Z0, Z-5, Z0,
    // Z-2 and so on.
    for (int32_t i = 0; i < 40; ++i) fortyPlunges += i % 2 ? "Z0\n" : "Z-" + std::to_string(1 + i % 5) + "\n";
    // Every third line is a depth, ten in all, running -1, -4, -3, -2 and round again. No two
    // neighbours are equal, so each one counts as a move in the check below.
    for (int32_t i = 0; i < 30; ++i) thirtyLines += i % 3 ? "M08\n" : "Z-" + std::to_string(1 + i % 4) + "\n";
    const Case cases[] = {
        {"G41 on X0 to X10, then X10 Y10", "G90 G1 F100 X0 Y0\nG41 D1 X10\nX10 Y10\nG40 X0 Y10\n",
         [](const std::vector<Step>& s, const std::string& n) {
             ASSERT_GE(s.size(), 5u) << n;
             // The G41 block: the start-up offsets, nothing handed out.
             EXPECT_EQ(s[1].lineRead, 2) << n;
             EXPECT_EQ(s[1].phase, 2) << n;
             EXPECT_EQ(s[1].skip, 1) << n;
             EXPECT_EQ(s[1].replaying, 0) << n;
             // The call that reads X10 Y10 hands out the start-up move, square to the next
             // move's offset start, and starts the replay.
             EXPECT_EQ(s[2].lineRead, 3) << n;
             EXPECT_EQ(s[2].phase, 3) << n;
             EXPECT_EQ(s[2].skip, 0) << n;
             EXPECT_EQ(s[2].line, 2) << n;
             // G41 lies to the left of travel. The next move goes up in Y, so its left is towards
             // minus X and its offset start is X10 - 2 = X8 at Y0.
             expect_point(s[2].end, v(8, 0), n + ": start-up move");
             EXPECT_EQ(s[2].replaying, 1) << n;
             EXPECT_EQ(s[2].index, 1) << n;
             EXPECT_EQ(s[2].count, 2) << n;
         }},
        {"G41 with a tool-axis move first", "G90 G1 F100 X0 Y0\nG41 D1 Z-1\nX10\nX10 Y10\nG40 X0 Y10\n",
         [](const std::vector<Step>& s, const std::string& n) {
             ASSERT_GE(s.size(), 5u) << n;
             EXPECT_EQ(s[1].phase, 1) << n;
             EXPECT_EQ(s[1].skip, 1) << n;
             EXPECT_EQ(s[2].phase, 2) << n;
             EXPECT_EQ(s[2].skip, 1) << n;
             // The held plunge goes out before the next line is read, with its own line.
             EXPECT_EQ(s[3].lineRead, 3) << n;
             EXPECT_EQ(s[3].skip, 0) << n;
             EXPECT_EQ(s[3].line, 2) << n;
             // The plunge happens at X0 Y0, the uncompensated point, because the start-up move has
             // not gone out yet.
             expect_point(s[3].end, v(0, 0, -1), n + ": plunge");
             EXPECT_EQ(s[4].lineRead, 4) << n;
             expect_point(s[4].end, v(8, 0, -1), n + ": start-up move");
         }},
        {"a plunge between two moves in the plane", "G90 G1 F100 X-10 Y0\nG41 D1 X0 Y0\nX10\nZ-5\nX10 Y10\nG40 X0 Y20\n",
         [](const std::vector<Step>& s, const std::string& n) {
             // The size serves as the not-found value, so the ASSERT below fails if no call
             // plunges from Z0 to Z-5.
             size_t at = s.size();
             for (size_t i = 0; i < s.size(); ++i)
                 if (s[i].cut() && s[i].end[2] == -5 && s[i].start[2] == 0) at = i;
             ASSERT_LT(at, s.size()) << n;
             EXPECT_EQ(s[at].line, 4) << n << ": its own line";
             EXPECT_EQ(s[at].shown, 4) << n << ": the replay showed it";
             EXPECT_EQ(s[at].queued, 1) << n;
             EXPECT_EQ(s[at].lineRead, 5) << n << ": no line read for it";
             // The offset of the move along X runs at Y2 and that of the move up in Y at X8. They
             // cross at X8 Y2, where the trimmed move ends, and the plunge goes down there.
             expect_point(s[at].end, v(8, 2, -5), n + ": after the trimmed move");
         }},
        {"an outside corner above 90 degrees",
         "G90 G1 F100 X-10 Y0\nG41 D1 X0 Y0\nX10\nX0 Y-10\nX-10 Y-10\nG40 X-20 Y-10\n",
         [r2](const std::vector<Step>& s, const std::string& n) {
             const std::vector<size_t> c = cut_calls(s);
             size_t k = 0;
             while (k < c.size() && s[c[k]].line != 3) ++k;
             ASSERT_LT(k + 4, c.size()) << n;
             // The move before the corner goes out with the call that reads the line after it.
             EXPECT_EQ(s[c[k]].lineRead, 4) << n;
             // The offset line ends square to the corner at X10, 2 to the left of travel along X,
             // which gives Y2.
             expect_point(s[c[k]].end, v(10, 2), n + ": the move before the corner");
             // The first corner point on the next call, without a line.
             EXPECT_EQ(c[k + 1], c[k] + 1) << n;
             EXPECT_EQ(s[c[k + 1]].lineRead, 4) << n;
             EXPECT_EQ(s[c[k + 1]].queued, 1) << n;
             // The first point carries the offset line on by the offset amount in the direction of
             // travel, from X10 to X12.
             expect_point(s[c[k + 1]].end, v(12, 2), n + ": first corner point");
             // The second point after the next line has been read, then the junction point.
             EXPECT_EQ(s[c[k + 2]].lineRead, 5) << n;
             // The next move runs at -135 degrees, so its offset start is X10+1.414 Y-1.414. Going
             // back from there by 2 against the travel adds 1.414 to each axis and gives X12.828
             // Y0.
             expect_point(s[c[k + 2]].end, v(10 + 2 * r2, 0), n + ": second corner point");
             EXPECT_EQ(s[c[k + 3]].lineRead, 5) << n;
             expect_point(s[c[k + 3]].end, v(10 + r2, -r2), n + ": junction point");
             // The three corner points carry the line of the move after the corner, not of the one
             // before it.
             for (size_t i = 1; i <= 3; ++i) EXPECT_EQ(s[c[k + i]].line, 4) << n << ": corner point " << i;
             // Then the move after the corner.
             EXPECT_EQ(s[c[k + 4]].line, 4) << n;
             EXPECT_EQ(s[c[k + 4]].queued, 0) << n;
             expect_point(s[c[k + 4]].start, v(10 + r2, -r2), n + ": the move after the corner");
         }},
        {"G40 with a move in the plane", "G90 G1 F100 X-10 Y0\nG41 D1 X0 Y0\nX10\nX10 Y10\nG40 X0 Y20\n",
         [](const std::vector<Step>& s, const std::string& n) {
             ASSERT_GE(s.size(), 2u) << n;
             const Step& last = s[s.size() - 2];  // the call before the end
             const Step& before = s[s.size() - 3];
             EXPECT_EQ(before.lineRead, 5) << n;
             EXPECT_EQ(before.phase, 5) << n;
             EXPECT_EQ(before.line, 4) << n << ": the move before the cancel";
             // The move up to Y10 ends square at its own end point, still offset to X8, because
             // the cancel gives it no corner to trim against.
             expect_point(before.end, v(8, 10), n + ": the move before the cancel");
             EXPECT_EQ(last.line, 5) << n;
             // The cancel move ends on the programmed point itself, without an offset.
             expect_point(last.end, v(0, 20), n + ": the cancel move");
             EXPECT_EQ(last.phase, 0) << n;
             EXPECT_EQ(last.count, 0) << n;
         }},
        {"G40 without a move in the plane", "G90 G1 F100 X-10 Y0\nG41 D1 X0 Y0\nX10\nX10 Y10\nG40\nX20 Y20\n",
         [](const std::vector<Step>& s, const std::string& n) {
             size_t at = 0;
             while (at < s.size() && s[at].lineRead < 5) ++at;
             ASSERT_LT(at + 2, s.size()) << n;
             // The G40 block: the held move goes out along its offset path.
             EXPECT_EQ(s[at].phase, 4) << n;
             EXPECT_EQ(s[at].skip, 0) << n;
             expect_point(s[at].end, v(8, 10), n + ": the held move");
             // Then straight to phase 0, nothing handed out and nothing queued.
             EXPECT_EQ(s[at + 1].phase, 0) << n;
             EXPECT_EQ(s[at + 1].lineRead, 5) << n;
             EXPECT_FALSE(s[at + 1].cut()) << n;
             EXPECT_EQ(s[at + 1].count, 0) << n;
             // The next move in the plane cancels from where the held move ended.
             EXPECT_EQ(s[at + 2].lineRead, 6) << n;
             expect_point(s[at + 2].start, v(8, 10), n + ": the cancel move");
             expect_point(s[at + 2].end, v(20, 20), n + ": the cancel move");
         }},
        {"40 tool-axis blocks between two moves in the plane",
         "G90 G1 F100 X-10 Y0\nG41 D1 X0 Y0\nX10\n" + fortyPlunges + "X10 Y10\nG40 X0 Y20\n",
         [](const std::vector<Step>& s, const std::string& n) {
             int32_t plunges = 0, widest = 0;
             for (const Step& x : s) {
                 widest = std::max(widest, x.count);
                 // Counts only the cuts that change Z, so the moves in the plane around the
                 // plunges stay out of the total.
                 if (!x.cut() || x.start[2] == x.end[2]) continue;
                 ++plunges;
                 EXPECT_EQ(x.shown, x.line) << n << ": the replay shows the line of each";
                 EXPECT_EQ(x.end[2], x.line % 2 ? 0.0 : -double(1 + (x.line - 4) % 5)) << n << ", line " << x.line;
             }
             EXPECT_EQ(plunges, 40) << n;
             // The 40 tool-axis lines and the moves in the plane on either side of them make 42.
             EXPECT_GE(widest, 42) << n << ": the queue holds every line";
         }},
        {"30 lines between G41 and the first move in the plane",
         "G90 G1 F100 X-10 Y0\nG41 D1\n" + thirtyLines + "X0 Y0\nX10\nG40 X20 Y10\n",
         [](const std::vector<Step>& s, const std::string& n) {
             int32_t depths = 0, widest = 0;
             for (const Step& x : s) {
                 widest = std::max(widest, x.count);
                 if (x.cut() && x.start[2] != x.end[2]) ++depths;
             }
             // Only the ten Z lines among the 30 may come out as tool-axis moves; the M08 lines
             // must not add any.
             EXPECT_EQ(depths, 10) << n;
             EXPECT_GE(widest, 32) << n;
         }},
    };
    for (const Case& c : cases) {
        Program ahead(10), plain(0);
        const std::vector<Step> steps = ahead.steps(c.program);
        c.check(steps, c.name);
        // Whatever the case, the moves are those without PRE READ.
        std::vector<Step> got;
        // Filters the steps already taken instead of calling cuts(), which would open and run the
        // program a second time on the same context.
        for (const Step& x : steps)
            if (x.cut()) got.push_back(x);
        expect_same_stream(got, plain.cuts(c.program), std::string(c.name) + ":\n");
    }
}

// ---- The prefetch tests ----

// A generator state set by hand: the phase, the replay, the corner segments, the held moves.
struct PrefetchState {
    // As the cases below name them, the phases are 0 off, 1 G41 read, 2 start-up offsets taken, 3
    // active, 4 leaving and 5 cancel due.
    int32_t phase = 0, replaying = 0, index = 0;
    int32_t active = 0;    // active corner points waiting
    int32_t finished = 0;  // the last active point is out: the move it waited for is due
    int32_t single = 0;    // the first point of an outside corner waits
    int32_t held = 0;      // held tool-axis moves waiting (released)
};

void set_state(NcContext& nc, const PrefetchState& p)
{
    nc.state.compPhase = p.phase;
    LineQueue& q = nc.line_queue;
    // Four lines are queued whatever the case, so the replay indices used in the tables, up to 3,
    // stay inside the queue.
    q.text = {"N1\n", "N2\n", "N3\n", "N4\n"};
    q.line = {1, 2, 3, 4};
    q.count = 4;
    q.index = p.index;
    q.replaying = p.replaying;
    CornerSegmentList& l = nc.pending.preread.segments;
    l.active.count = p.active ? 2 : 0;
    // An index of -1 marks that the last active point has gone out; 0 leaves the list at its first
    // point.
    l.index = p.finished ? -1 : 0;
    l.single.flag = p.single;
    AxisMoveQueue& axis = nc.pending.axisMoves;
    axis = AxisMoveQueue{};
    for (int32_t i = 0; i < p.held; ++i) nc_hold_axis_move(axis, -1.0 - i, 1, 2 + i);
    nc.pending.preread.released = p.held ? 1 : 0;
}

// The table shows one rule: with compensation off the answer is 0, and in the other phases it is 0
// just while a replay runs with neither a corner point nor the move after the points waiting.
TEST(ReadAhead, PrefetchReadyOverPhasesReplayAndWaitingMoves)
{
    struct Case {
        const char* name;
        PrefetchState state;
        int32_t want;
    };
    // The inner braces fill PrefetchState in field order: phase, replaying, index, active,
    // finished, single, held. A seventh value of 2 thus means two held moves, and inserting a
    // field would shift these rows.
    const Case cases[] = {
        {"off", {0, 0, 0}, 0},
        {"off, a queue left replaying", {0, 1, 1}, 0},
        {"G41 read, no move in the plane yet", {1, 0, 0}, 1},
        {"start-up offsets taken", {2, 0, 0}, 1},
        {"start-up, held moves", {2, 0, 0, 0, 0, 0, 2}, 1},
        {"active, not replaying", {3, 0, 0}, 1},
        {"active, replaying", {3, 1, 1}, 0},
        {"active, replaying, held moves to show", {3, 1, 1, 0, 0, 0, 2}, 0},
        {"active, replaying, corner points", {3, 1, 1, 1}, 1},
        {"active, replaying, the move after the points", {3, 1, 1, 0, 1}, 1},
        {"active, replaying, a first corner point at replay 0", {3, 1, 0, 0, 0, 1}, 1},
        {"active, replaying, a first corner point at replay 1", {3, 1, 1, 0, 0, 1}, 1},
        {"leaving, replaying", {4, 1, 1}, 0},
        {"leaving, replaying, corner points", {4, 1, 1, 1}, 1},
        {"leaving, after the replay", {4, 0, 0}, 1},
        {"leaving, after the replay, held moves", {4, 0, 0, 0, 0, 0, 1}, 1},
        {"cancel due, replaying", {5, 1, 1}, 0},
        {"cancel due, replaying, the move after the points", {5, 1, 1, 0, 1}, 1},
        {"cancel due, after the replay", {5, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        Program p(10);
        set_state(p.nc, c.state);
        EXPECT_EQ(nc_prefetch_ready(p.nc), c.want) << c.name;
    }
}

// In the table, phase 0 and phase 4 keep a call even when nothing moved, and phase 1 skips it even
// when something did. Phases 2 and 3 depend on what the call handed out.
TEST(ReadAhead, PrefetchSkipOverPhasesReplayAndHandedOutMoves)
{
    struct Case {
        const char* name;
        int32_t phase, replaying, index;
        int32_t lastBlock;  // the last block read moved in the plane
        int32_t heldOut;    // the call handed out a held tool-axis move
        int32_t queued, moves;
        int32_t want;
    };
    const Case cases[] = {
        {"off", 0, 0, 0, 0, 0, 0, 1, 0},
        {"off, nothing moved", 0, 0, 0, 0, 0, 0, 0, 0},
        {"G41 read: a tool-axis block held", 1, 0, 0, 0, 0, 0, 1, 1},
        {"G41 read, a move", 1, 0, 0, 1, 0, 0, 1, 1},
        {"start-up offsets taken", 2, 0, 0, 0, 0, 0, 1, 1},
        {"start-up, a held move handed out", 2, 0, 1, 0, 1, 1, 1, 0},
        {"active: the move before a junction", 3, 1, 1, 1, 0, 0, 1, 0},
        {"active: a tool-axis block read and held", 3, 0, 0, 0, 0, 0, 1, 1},
        {"active: a held move handed out", 3, 1, 2, 1, 1, 1, 1, 0},
        {"active: the replay moved on", 3, 1, 2, 1, 0, 0, 0, 1},
        {"active: the replay past its first line", 3, 1, 2, 1, 0, 0, 1, 1},
        {"active: a corner point after held moves", 3, 1, 3, 1, 0, 1, 1, 0},
        {"active: the replay ended, nothing moved", 3, 0, 0, 1, 0, 0, 0, 1},
        {"active: a move after the replay", 3, 0, 0, 1, 0, 0, 1, 0},
        {"leaving", 4, 1, 1, 0, 0, 0, 1, 0},
        {"leaving, nothing moved", 4, 1, 2, 0, 0, 0, 0, 0},
        {"cancel due", 5, 1, 1, 1, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        Program p(10);
        PrefetchState state;
        state.phase = c.phase;
        state.replaying = c.replaying;
        state.index = c.index;
        // Two moves are held in each case, so a position of 0 or 1 in the held queue is always a
        // valid one.
        state.held = 2;
        set_state(p.nc, state);
        NcPrereadState& st = p.nc.pending.preread;
        st.lastBlock = c.lastBlock;
        st.axisIndexAtCall = 0;
        // Whether the call handed out a held move shows in the queue's position against the one
        // noted at the start of the call: 0 against 0 means none, 1 against 0 means one went out.
        p.nc.pending.axisMoves.index = c.heldOut;
        p.nc.move.queued = c.queued;
        p.nc.move.moves = c.moves;
        EXPECT_EQ(nc_prefetch_skip(p.nc), c.want) << c.name;
        // Asking must not change the state, so the second answer has to equal the first.
        EXPECT_EQ(nc_prefetch_skip(p.nc), c.want) << c.name << ": asked again";
    }
}

// ---- Hostile programs ----

// However a program is made, the read-ahead form reads inside its tables, ends, and hands out
// finite moves: random word soups of compensation codes, long waits, alarms and an end
// character under compensation, a subprogram that ends while a move is held.
TEST(ReadAhead, HostileProgramsEndCleanly)
{
    std::vector<std::pair<std::string, std::string>> programs;
    std::mt19937 rng(31);
    const char* const words[] = {"G1", "G0", "G2", "G3", "G39", "G40", "G41", "G42", "D1", "D2", "Z-1", "G52 X3",
                                 "G51.1 X5", "G50.1 X0", "G28 Z5", "M08", "G91", "G90", ""};
    for (int32_t k = 0; k < 150; ++k) {
        std::string text;
        for (int32_t line = 0; line < 40; ++line) {
            text += words[rng() % std::size(words)];
            text += " ";
            text += words[rng() % std::size(words)];
            // Points lie on a grid of 25, from 0 to 20 in steps of 5, so repeated points,
            // reversals and moves of zero length turn up often.
            const int32_t x = int32_t(rng() % 5) * 5, y = int32_t(rng() % 5) * 5;
            if (rng() % 4) text += " X" + std::to_string(x) + " Y" + std::to_string(y);
            if (rng() % 3 == 0) text += " R" + std::to_string(int32_t(rng() % 20) - 10);
            else if (rng() % 3 == 0) text += " I" + std::to_string(int32_t(rng() % 11) - 5) + " J3";
            text += "\n";
        }
        programs.push_back({"soup " + std::to_string(k), text});
    }
    // All 20000 tool-axis blocks have to wait for X10 Y10, since the move to X10 cannot be settled
    // before the next move in the plane is known.
    std::string longWait = "G1 F100 X-10\nG41 D1 X0 Y0\nX10\n";
    for (int32_t i = 0; i < 20000; ++i) longWait += i % 2 ? "Z0\n" : "Z-1\n";
    longWait += "X10 Y10\nG40 X0\n";
    programs.push_back({"20000 tool-axis blocks under compensation", longWait});
    std::string longStart = "G1 F100 X-10\nG41 D1\n";
    for (int32_t i = 0; i < 20000; ++i) longStart += "M08\n";
    longStart += "X0 Y0\nX10\n";
    programs.push_back({"20000 blocks before the first move in the plane", longStart});
    // The second % stands under compensation with a move and a plunge still waiting. X99 follows
    // it only to show up in the final check if reading went on past the end character.
    programs.push_back({"an end character under compensation", "%\nG1 X-10\nG41 D1 X0 Y0\nX10\nZ-2\n%\nX99\n"});
    // HELD.NC has no M99 and stops after X20 Y5, so the file runs out while that move still waits
    // for its follower.
    programs.push_back({"a subprogram that ends with a move held", "G1 X-10\nG41 D1 X0 Y0\nM98<HELD.NC>\nG40 X0 Y-10\n"});
    // The @ is not among the characters listed in checkChars below, which is what makes this line
    // raise its alarm.
    programs.push_back({"a character alarm under compensation", "G1 X-10\nG41 D1 X0 Y0\nX10\nX10 Y10 @\nX0\n"});
    programs.push_back({"a line too long under compensation",
                        "G1 X-10\nG41 D1 X0 Y0\nX10\n(" + std::string(70000, 'A') + ")\nX0\n"});
    for (const auto& [name, text] : programs) {
        for (const int32_t onlyG40 : {1, 2}) {
            Program p(10);
            p.ctl.onlyG40 = onlyG40;
            // Only a program that begins with % is run with a start character; the others are read
            // from their first line.
            p.ctl.startChar = text.starts_with("%") ? '%' : ' ';
            p.ctl.checkChars = std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ.-+()<>%# ");
            p.ctl.checkCharsLength = int32_t(p.ctl.checkChars->size());
            // With D2 at 7 the offset is larger than the 5 between neighbouring grid points, so
            // the soups also contain moves shorter than their own offset.
            p.mem.toolOffsets.dGeometry[2] = 7;
            write_file(p.dir.file("HELD.NC"), "X20\nX20 Y5\n");
            for (const Step& x : p.steps(text)) {
                // A failure already recorded, such as a program that never ended, leaves the loop
                // before its possibly 200000 steps are looked at.
                if (::testing::Test::HasFailure()) break;
                for (const NcVec* q : {&x.start, &x.end, &x.centre, &x.cutEnd})
                    for (double c : *q) ASSERT_TRUE(std::isfinite(c)) << name;
                ASSERT_TRUE(std::isfinite(x.sweep)) << name;
            }
            // One entry may remain here, where the earlier tests ask for none, because these
            // programs can also stop at an alarm or an end character.
            EXPECT_LE(p.nc.line_queue.count, 1) << name << ": nothing left queued";
            EXPECT_NE(p.nc.move.end[0], 99) << name << ": nothing after the end character";
        }
    }
}

}  // namespace
