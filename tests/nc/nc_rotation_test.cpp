// G68 coordinate rotation of points, vectors, arcs and the cutting-side move.
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

#include "nc/nc_rotation.h"
#include "tests/nc/test_nc_host.h"

namespace {

// Runs points, vectors and one arc through the rotation functions and compares them with results
// worked out by hand. Cases that need stacked levels build a fresh interpreter, push up to two
// levels with level(), adjust the state, and then call the function under test, which reads the
// levels from that state. level() leaves rotationState at 2, the value at which rotation takes
// effect, so a case for another phase must overwrite it afterwards.
constexpr double kPi = 3.14159265358979323846;

// Member order matters: the context is built over ctl, mem and nc_host, and s is bound to the
// state inside that context.
struct Interp {
    ControllerDef ctl;
    OffsetMemories mem;
    TestNcHost nc_host;
    std::unique_ptr<NcContext> nc = std::make_unique<NcContext>(ctl, mem, nc_host);
    NcState& s = nc->state;

    // Stacks one level as the block interpreter leaves it.
    void level(int32_t axisWord, std::array<int32_t, 3> axes, NcVec centre, double degrees)
    {
        // The old count is the new level's index. The rotation arrays hold two entries, so one
        // Interp takes at most two calls.
        size_t i = size_t(s.rotationLevels++);
        s.rotationAxisWord[i] = axisWord;
        s.rotationAxes[i] = axes;
        s.rotationCentre[i] = centre;
        s.rotationAngle[i] = degrees;
        s.rotationCos[i] = std::cos(degrees * kPi / 180.0);
        s.rotationSin[i] = std::sin(degrees * kPi / 180.0);
        s.rotationState = 2;
    }
};

// The cosine of 90 degrees comes out near 6e-17 instead of 0, so turned coordinates are compared
// within 1e-9.
void expect_near(const NcVec& got, const NcVec& want, const char* name)
{
    for (size_t a = 0; a < 3; ++a) EXPECT_NEAR(got[a], want[a], 1e-9) << name << " axis " << a;
}

TEST(Rotation, PointThroughLevelsScalingAndMirror)
{
    struct Case {
        const char* name;
        void (*setUp)(Interp&);
        NcVec point, want;
    };
    // Axis word 0 turns within the first two axes of the triple: (20, 0) lies (10, 0) from the
    // centre, turns to (0, 10) and lands on (10, 10); the centre's 7 on the third axis has no
    // effect.
    const Case cases[] = {
        {"plane form about (10, 0) by 90 degrees",
         [](Interp& n) { n.level(0, {0, 1, 2}, {10, 0, 7}, 90); }, {20, 0, 3}, {10, 10, 3}},
        {"plane form in G18: Z and X turn, Y stays",
         [](Interp& n) { n.level(0, {2, 0, 1}, {0, 0, 0}, 90); }, {0, 4, 5}, {5, 4, 0}},
        {"two levels: the last defined goes first",
         [](Interp& n) {
             // Z goes first and takes (1, 0, 0) to (0, 1, 0), then X takes that to (0, 0, 1). The
             // opposite order would end at (0, 1, 0).
             n.level(1, {1, 2, 0}, {0, 0, 0}, 90);  // about X
             n.level(3, {0, 1, 2}, {0, 0, 0}, 90);  // about Z
         },
         {1, 0, 0}, {0, 0, 1}},
        {"spatial form turns about the origin, then shifts by the centre",
         [](Interp& n) { n.level(3, {0, 1, 2}, {10, 20, 30}, 90); }, {1, 0, 0}, {10, 21, 30}},
        {"G68 block itself: nothing turns",
         [](Interp& n) {
             n.level(0, {0, 1, 2}, {10, 0, 0}, 90);
             n.s.rotationState = 1;
         },
         {20, 0, 0}, {20, 0, 0}},
        {"G69 read: nothing turns",
         [](Interp& n) {
             n.level(0, {0, 1, 2}, {10, 0, 0}, 90);
             n.s.rotationState = 3;
         },
         {20, 0, 0}, {20, 0, 0}},
        {"G51 scaling moves the centre like a programmed point",
         [](Interp& n) {
             // Only the centre is scaled here, from 10 to 20; the point at 30 is then 10 away and
             // turns to (20, 10).
             n.level(0, {0, 1, 2}, {10, 0, 0}, 90);
             n.s.scaling = 1;
             n.s.scaleCommon = 1;
             n.s.scaleFactor = 2;
         },
         {30, 0, 0}, {20, 10, 0}},
        {"mirrored X about 5 alone",
         [](Interp& n) {
             n.s.mirror = {1, 0, 0};
             n.s.mirrorActive = 1;
             n.s.mirrorCentre = {5, 0, 0};
         },
         {8, 3, 1}, {2, 3, 1}},
        {"the mirror follows the rotation",
         [](Interp& n) {
             // Rotation gives (10, 10), and mirroring X about 5 gives 2 * 5 - 10 = 0. Mirroring
             // first would end at (10, -20).
             n.level(0, {0, 1, 2}, {10, 0, 0}, 90);
             n.s.mirror = {1, 0, 0};
             n.s.mirrorActive = 1;
             n.s.mirrorCentre = {5, 0, 0};
         },
         {20, 0, 0}, {0, 10, 0}},
    };
    for (const Case& k : cases) {
        Interp n;
        k.setUp(n);
        NcVec p = k.point;
        nc_rotate_point(*n.nc, p);
        expect_near(p, k.want, k.name);
        // The control points of a curve go the same way.
        std::vector<NcVec> pts = {k.point, k.point, {0, 0, 0}};
        // The origin's result differs from case to case, so the single-point function supplies the
        // expected value for the third control point.
        NcVec origin{0, 0, 0};
        nc_rotate_point(*n.nc, origin);
        nc_rotate_move(*n.nc, pts);
        expect_near(pts[0], k.want, k.name);
        expect_near(pts[1], k.want, k.name);
        expect_near(pts[2], origin, k.name);
    }
}

TEST(Rotation, VectorTurnsWithoutCentre)
{
    struct Case {
        std::array<int32_t, 3> axes;
        double degrees;
        NcVec v, want;
    };
    // The triple names the turning axes in order, then the one that stays. With {2, 0, 1} and -90
    // degrees, X = 1 turns into Z = 1 and Y keeps its 7.
    const Case cases[] = {
        {{0, 1, 2}, 90, {1, 0, 0}, {0, 1, 0}},
        {{0, 1, 2}, 180, {1, 2, 3}, {-1, -2, 3}},
        {{1, 2, 0}, 90, {5, 1, 0}, {5, 0, 1}},
        {{2, 0, 1}, -90, {1, 7, 0}, {0, 7, 1}},
        {{0, 1, 2}, 30, {2, 0, 0}, {std::sqrt(3.0), 1, 0}},
    };
    for (const Case& k : cases) {
        NcVec v = k.v;
        nc_rotate_vector(v, k.axes, std::cos(k.degrees * kPi / 180), std::sin(k.degrees * kPi / 180));
        expect_near(v, k.want, "vector");
    }
}

TEST(Rotation, AxisTripleOutsideTheAxesLeavesThePoint)
{
    NcState s;
    NcVec p{1, 2, 3};
    // Cosine 0 and sine 1 would be a quarter turn, so an exact match proves that the triple was
    // refused. Index 3 tests above the range, -1 below it.
    nc_rotate_about_centre(s, p, {0, 3, 2}, 0, 1, {0, 0, 0});
    EXPECT_EQ(p, (NcVec{1, 2, 3}));
    nc_rotate_vector(p, {-1, 1, 2}, 0, 1);
    EXPECT_EQ(p, (NcVec{1, 2, 3}));
}

TEST(Rotation, CuttingSideArc)
{
    Interp n;
    n.level(0, {0, 1, 2}, {10, 0, 0}, 90);
    NcMove& m = n.nc->move;
    m.motion = 3;
    m.cutEnd = {20, 0, 1};
    m.centre = {15, 0, 1};
    // The cutting centre has its own Z, which must survive the turn in the XY plane.
    m.cutCentre = {15, 0, 4};
    m.startDir = {1, 0, 0};
    m.normal = {0, 0, 1};
    nc_rotate_cutting_side(*n.nc);
    expect_near(m.cutEnd, {10, 10, 1}, "cutEnd");
    expect_near(m.centre, {10, 5, 1}, "centre");
    expect_near(m.cutCentre, {10, 5, 4}, "cutCentre");
    expect_near(m.startDir, {0, 1, 0}, "startDir");
    expect_near(m.normal, {0, 0, 1}, "normal");
    // The test never sets startTangent: the call derives it from the turned vectors, as normal x
    // startDir = (0, 0, 1) x (0, 1, 0) = (-1, 0, 0).
    expect_near(m.startTangent, {-1, 0, 0}, "startTangent");
}

TEST(Rotation, CuttingSideLineAndTheG68Block)
{
    struct Case {
        const char* name;
        int32_t gCode, state;
        NcVec want;
    };
    // The second case keeps state 2, so there the G code alone must hold the rotation back.
    const Case cases[] = {
        {"active", 1, 2, {10, 10, 0}},
        {"the G68 block itself", 68, 2, {20, 0, 0}},
        {"definition phase", 1, 1, {20, 0, 0}},
    };
    for (const Case& k : cases) {
        Interp n;
        n.level(0, {0, 1, 2}, {10, 0, 0}, 90);
        n.s.rotationState = k.state;
        n.s.gCode = k.gCode;
        NcMove& m = n.nc->move;
        m.motion = 1;
        m.cutEnd = {20, 0, 0};
        m.centre = {1, 2, 3};
        m.startDir = {1, 0, 0};
        nc_rotate_cutting_side(*n.nc);
        expect_near(m.cutEnd, k.want, k.name);
        // A line carries no arc data to turn.
        EXPECT_EQ(m.centre, (NcVec{1, 2, 3})) << k.name;
        EXPECT_EQ(m.startDir, (NcVec{1, 0, 0})) << k.name;
    }
}

} // namespace
