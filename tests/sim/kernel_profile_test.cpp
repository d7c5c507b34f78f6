// The tool's radial profile as the stamp cuts it: heights left by one stamp into a high block,
// point by point along the row of the tip.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/sweep_internal.h"
#include "tests/sim/kernel_fixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct ProfileCase {
    const char* name;
    const char* table;
    double r;     // distance from the axis along the tip's row, a multiple of the pitch
    float want;   // the height left there (100 when the tool does not reach it)
    bool exact;   // single-precision exact; else within 1e-5
};

TEST(KernelProfile, EveryKindAndZone)
{
    const ProfileCase cases[] = {
        {"ball axis", "BALL 10, 30\nLENGTH 50", 0.0, 0.0f, true},
        {"ball r3", "BALL 10, 30\nLENGTH 50", 3.0, 1.0f, true},
        {"ball r4", "BALL 10, 30\nLENGTH 50", 4.0, 2.0f, true},
        {"ball edge", "BALL 10, 30\nLENGTH 50", 5.0, 5.0f, true},
        {"ball beyond", "BALL 10, 30\nLENGTH 50", 5.5, 100.0f, true},
        {"flat axis", "FLAT 10, 30\nLENGTH 50", 0.0, 0.0f, true},
        {"flat edge", "FLAT 10, 30\nLENGTH 50", 5.0, 0.0f, true},
        {"flat beyond", "FLAT 10, 30\nLENGTH 50", 5.5, 100.0f, true},
        {"bull bottom", "BULL 10, 2, 30\nLENGTH 50", 3.0, 0.0f, true},
        {"bull corner", "BULL 10, 2, 30\nLENGTH 50", 4.0, float(2.0 - std::sqrt(3.0)), true},
        {"bull edge", "BULL 10, 2, 30\nLENGTH 50", 5.0, 2.0f, true},
        {"concave corner flat", "BULL 10, -2, 30\nLENGTH 50", 3.0, 0.0f, true},
        {"concave corner arc", "BULL 10, -2, 30\nLENGTH 50", 4.0, float(std::sqrt(3.0)), true},
        {"concave corner edge", "BULL 10, -2, 30\nLENGTH 50", 5.0, 2.0f, true},
        {"drill flat tip", "CUTTER 10, 0, 0, 0, 45; 2, 0, 30\nLENGTH 50", 0.5, 0.0f, true},
        {"drill cone", "CUTTER 10, 0, 0, 0, 45; 2, 0, 30\nLENGTH 50", 3.0, 2.0f, true},
        {"drill cone edge", "CUTTER 10, 0, 0, 0, 45; 2, 0, 30\nLENGTH 50", 5.0, 4.0f, true},
        {"pointed drill", "DRILL 10, 30, 30\nLENGTH 50", 2.0, float(std::tan(30.0 * kPi / 180.0) * 2.0), true},
        {"vertical mill", "VERTICAL 20, 5, 15\nLENGTH 50", 10.0, 0.0f, true},
        {"oval inside", "OVAL 10, 2, 5, 20\nLENGTH 50", 3.0, float(2.0 * (1.0 - std::sqrt(1.0 - 9.0 / 25.0))), true},
        {"oval edge", "OVAL 10, 2, 5, 20\nLENGTH 50", 5.0, 2.0f, true},
        {"taper ball arc", "TAPERBALL 2, 45; 0, 20\nLENGTH 50", 1.0, float(2.0 - std::sqrt(3.0)), true},
        {"taper ball side", "TAPERBALL 2, 45; 0, 20\nLENGTH 50", 2.0, float(2.0 - 2.0 * (std::sqrt(2.0) - 1.0)), false},
        {"neck", "FLAT 10, 20\nLENGTH2 50, 20, 10, 12", 5.5, 25.0f, true},
        {"neck top", "FLAT 10, 20\nLENGTH2 50, 20, 10, 12", 6.0, 30.0f, true},
        {"beyond the neck", "FLAT 10, 20\nLENGTH2 50, 20, 10, 12", 6.5, 100.0f, true},
        {"two-section neck, first section", "FLAT 10, 20\nLENGTH3 50, 20, 10, 30, 60, 40", 8.0,
         float(20.0 + 3.0 / std::tan(30.0 * kPi / 180.0)), false},
        {"two-section neck of LENGTH3A", "FLAT 10, 20\nLENGTH3A 50, 20, 10, 30, 60, 40", 8.0,
         float(20.0 + 3.0 / std::tan(30.0 * kPi / 180.0)), false},
        {"plain holder", "FLAT 10, 20\nLENGTH 50\nARBOR 40, 30", 10.0, 50.0f, true},
        {"plain holder edge", "FLAT 10, 20\nLENGTH 50\nARBOR 40, 30", 20.0, 50.0f, true},
        {"conical holder, first step top", "FLAT 10, 20\nLENGTH 50\nARBOR2 30, 20, 50, 30", 15.0, 70.0f, true},
        {"conical holder, second step", "FLAT 10, 20\nLENGTH 50\nARBOR2 30, 20, 50, 30", 20.0, 85.0f, true},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.name);
        KernelFixture f;
        f.block(101, 81, 0.5, 100);  // tip over point (40, 40) at x = y = 20
        f.tool(std::string("MAGAZINE 1\n") + c.table + "\n");
        f.move.motion = 2;  // an arc step: the full footprint
        f.stamp(20, 20, 0);
        EXPECT_EQ(f.ks.result.cut, 1);
        const float got = f.h(40 + int32_t(std::lround(c.r / 0.5)), 40);
        if (c.exact) {
            EXPECT_EQ(got, c.want);
        }
        else EXPECT_NEAR(got, c.want, 1e-5);
        // The profile is symmetric: the left half gives the same height.
        EXPECT_EQ(f.h(40 - int32_t(std::lround(c.r / 0.5)), 40), got);
    }
}

// A point whose height equals the profile there is not cut; one a step of float above it is, with
// and without the 256-bit registers.
TEST(KernelProfile, PointAtTheProfileIsNotCut)
{
    struct Case {
        const char* table;
        int32_t col;  // column of the point; the tip stands over column 40
        float profile;
        int32_t row = 40;  // its row; the tip's is 40
    };
    const Case cases[] = {
        {"BALL 10, 30\nLENGTH 50", 46, 1.0f},           // r = 3
        {"BULL 10, 2, 30\nLENGTH 50", 48, float(2.0 - std::sqrt(3.0))},  // r = 4
        {"CUTTER 10, 0, 0, 0, 45; 2, 0, 30\nLENGTH 50", 46, 2.0f},      // r = 3 on the cone
        // Off the tip's row: where the ball comes lowest on the row (dy = 2), and beside it.
        {"BALL 10, 30\nLENGTH 50", 40, float(5.0 - std::sqrt(21.0)), 36},
        {"BALL 10, 30\nLENGTH 50", 43, float(5.0 - std::sqrt(18.75)), 44},
    };
    struct Restore {
        ~Restore() { sweep::use_wide_vectors(true); }
    } restore;
    for (const Case& c : cases) {
        for (int variant = 0; variant < 4; ++variant) {
            const bool above = variant % 2 == 1, wide = variant < 2;
            SCOPED_TRACE(std::string(c.table) + (above ? " above" : " equal") + (wide ? "" : " narrow"));
            sweep::use_wide_vectors(wide);
            KernelFixture f;
            f.block(81, 81, 0.5, 100);
            std::fill_n(f.work.grid.heights, f.work.grid.cellCount, -1.0f);
            f.tool(std::string("MAGAZINE 1\n") + c.table + "\n");
            const float start = above ? std::nextafter(c.profile, 10.0f) : c.profile;
            f.h(c.col, c.row) = start;
            f.stamp(20, 20, 0);
            EXPECT_EQ(f.ks.result.cut, above ? 1 : 0);
            EXPECT_EQ(f.h(c.col, c.row), c.profile);
            EXPECT_EQ(f.paint(c.col, c.row) != 0, above);
        }
    }
}

// With ARBOR CHECK 0 nothing beyond the cutting part is cut, however high it stands: in a block
// far above the ball, a stamp lowers the points of its circle and leaves the points of its
// window beyond the circle as they were, with and without the 256-bit registers.
TEST(KernelProfile, NothingBeyondTheCutterIsCutWithoutTheArborCheck)
{
    struct Restore {
        ~Restore() { sweep::use_wide_vectors(true); }
    } restore;
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        sweep::use_wide_vectors(wide);
        KernelFixture f;
        f.tools.settings.checks.holder = 0;
        f.block(81, 81, 0.5, 100);
        f.tool("MAGAZINE 1\nBALL 10, 30\nLENGTH 50\nARBOR 30, 20\n");
        f.stamp(20, 20, 0);
        EXPECT_EQ(f.ks.result.cut, 1);
        // The tip stands over column 40 of row 40; the ball's radius is 10 columns.
        EXPECT_EQ(f.h(40, 40), 0.0f);
        EXPECT_EQ(f.h(49, 40), float(5.0 - std::sqrt(25.0 - 4.5 * 4.5)));
        EXPECT_EQ(f.h(50, 40), 5.0f);
        EXPECT_EQ(f.h(30, 40), 5.0f);
        // Each row of the circle's square beyond its chord, and the rows past it.
        for (int32_t row = 30; row <= 50; ++row) {
            const double dy = 0.5 * (40 - row);
            for (int32_t col = 25; col <= 55; ++col) {
                const double dx = 0.5 * (40 - col);
                if (dx * dx + dy * dy > 25.0) EXPECT_EQ(f.h(col, row), 100.0f) << "column " << col << " row " << row;
                else EXPECT_LT(f.h(col, row), 100.0f) << "column " << col << " row " << row;
            }
        }
    }
}

}  // namespace
