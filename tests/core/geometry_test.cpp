// Geometry helpers: rounding, vectors, rotation, the polynomial solvers, quadrants and the boxes
// of arcs.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/geometry.h"

namespace {

constexpr double kPi = std::numbers::pi;

// |P(z)| relative to the size P's terms have at z when every coefficient has the size it has
// for roots of the polynomial's own scale rho: about the rounding unit for a root found as
// well as double arithmetic allows, about 1 for a value that is no root, at any scale.
double relative_residual(const std::vector<double>& coef, GeoComplex root)
{
    using C = std::complex<long double>;
    C z(root.re, root.im);
    C value = 0;
    for (double c : coef) value = value * z + C(c);
    long double lead = std::fabs((long double)coef[0]), rho = 0;
    size_t n = coef.size() - 1;
    for (size_t i = 1; i <= n; ++i)
        rho = std::max(rho, std::pow(std::fabs((long double)coef[i]) / lead, 1.0L / (long double)i));
    long double az = std::abs(z), size = 0;
    for (size_t i = 0; i <= n; ++i) size += lead * std::pow(rho, (long double)(n - i)) * std::pow(az, (long double)i);
    return size > 0 ? double(std::abs(value) / size) : double(std::abs(value));
}

// Coefficients, highest power first, of lead·Π(x - r).
std::vector<double> expand(double lead, const std::vector<double>& roots)
{
    std::vector<double> c{lead};
    for (double r : roots) {
        c.push_back(0.0);
        for (size_t i = c.size() - 1; i > 0; --i) c[i] -= r * c[i - 1];
    }
    return c;
}

bool finite(GeoComplex z) { return std::isfinite(z.re) && std::isfinite(z.im); }

std::string describe(const std::vector<double>& roots)
{
    std::string s;
    char buffer[32];
    for (double r : roots) {
        std::snprintf(buffer, sizeof buffer, "%.17g ", r);
        s += buffer;
    }
    return s;
}

// Random real roots of four kinds: spread over [-10, 10]; spread at a random scale from 1e-4
// to 1e4; clustered round one value (near-multiple roots); small integers with repeats.
struct RootSampler {
    std::mt19937_64 rng{20240611};
    std::uniform_real_distribution<double> unit{-1.0, 1.0};

    std::vector<double> draw(int n, int kind)
    {
        std::vector<double> roots(static_cast<size_t>(n));
        double scale = 10.0;
        if (kind == 1) scale = std::pow(10.0, 4.0 * unit(rng));
        double base = scale * unit(rng);
        for (double& r : roots) {
            switch (kind) {
            case 2: r = base + scale * 1e-6 * unit(rng); break;
            case 3: r = std::round(3.0 * unit(rng)); break;
            default: r = scale * unit(rng); break;
            }
        }
        return roots;
    }
    double lead()
    {
        double m = std::pow(10.0, unit(rng));
        return unit(rng) < 0 ? -m : m;
    }
};

// The smallest distance between two roots relative to the largest root size.
double relative_gap(std::vector<double> roots)
{
    std::sort(roots.begin(), roots.end());
    double size = std::max(std::fabs(roots.front()), std::fabs(roots.back()));
    double gap = INFINITY;
    for (size_t i = 1; i < roots.size(); ++i) gap = std::min(gap, roots[i] - roots[i - 1]);
    return size > 0 ? gap / size : 0.0;
}

// Every wanted root has a computed root within `tolerance` (relative to the largest root).
bool all_found(const std::vector<double>& want, const GeoComplex* got, size_t n, double tolerance)
{
    double size = 0;
    for (double w : want) size = std::max(size, std::fabs(w));
    std::vector<bool> taken(n, false);
    for (double w : want) {
        bool found = false;
        for (size_t i = 0; i < n && !found; ++i) {
            if (!taken[i] && std::hypot(got[i].re - w, got[i].im) <= tolerance * size) taken[i] = found = true;
        }
        if (!found) return false;
    }
    return true;
}

constexpr int kPolynomials = 100000;
constexpr double kResidual = 1e-12;
// Two pairs of real roots can come out with imaginary parts near the square root of the
// rounding unit (a resolvent value that should be 0 rounds below it).
constexpr double kQuarticResidual = 1e-7;

} // namespace

TEST(Geometry, RoundHalfAway)
{
    struct Case { double x; int32_t want; };
    const Case cases[] = {
        {2.5, 3}, {-2.5, -3}, {-0.4, 0}, {0.0, 0}, {0.49999, 0}, {1.5, 2}, {-1.49, -1},
        {3e9, INT32_MAX}, {-3e9, INT32_MIN}, {NAN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(geo_round_half_away(c.x), c.want) << c.x;
}

TEST(Geometry, VectorOperations)
{
    GeoVec3 a{1, 2, 3}, b{4, -5, 6}, out{};
    geo_vec3_add(a, b, out);
    EXPECT_EQ(out, (GeoVec3{5, -3, 9}));
    geo_vec3_sub(a, b, out);
    EXPECT_EQ(out, (GeoVec3{-3, 7, -3}));
    geo_vec3_cross(a, b, out);
    EXPECT_EQ(out, (GeoVec3{27, 6, -13}));
    EXPECT_DOUBLE_EQ(geo_vec3_dot(a, out), 0.0);  // the cross product is normal to a
    geo_vec3_cross(a, b, a);                       // in place
    EXPECT_EQ(a, (GeoVec3{27, 6, -13}));
    EXPECT_DOUBLE_EQ(geo_vec3_dot(GeoVec3{1, 2, 3}, b), 12.0);
    EXPECT_DOUBLE_EQ(geo_vec3_length(GeoVec3{3, 4, 12}), 13.0);
    EXPECT_DOUBLE_EQ(geo_vec3_distance(GeoVec3{1, 1, 1}, GeoVec3{4, 5, 1}), 5.0);
}

TEST(Geometry, RotatePointIsRightHandedAboutEachAxis)
{
    struct Case { int32_t axis; GeoVec3 p, want; };
    const Case cases[] = {
        {0, {0, 1, 0}, {0, 0, 1}},   // X turns Y into Z
        {1, {0, 0, 1}, {1, 0, 0}},   // Y turns Z into X
        {2, {1, 0, 0}, {0, 1, 0}},   // Z turns X into Y
        {7, {1, 0, 0}, {0, 1, 0}},   // any other code is Z
        {0, {5, 0, 0}, {5, 0, 0}},   // the axis itself stays
    };
    for (const Case& c : cases) {
        GeoVec3 p = c.p;
        geo_rotate_point(p, c.axis, 1.0, 0.0);  // a quarter turn
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[size_t(i)], c.want[size_t(i)], 1e-15) << c.axis;
    }
    GeoVec3 p{2, 0, 7};
    geo_rotate_point(p, 2, std::sin(kPi / 6), std::cos(kPi / 6));
    EXPECT_NEAR(p[0], 2 * std::cos(kPi / 6), 1e-15);
    EXPECT_NEAR(p[1], 1.0, 1e-15);
    EXPECT_EQ(p[2], 7.0);
}

TEST(Geometry, ComplexHelpers)
{
    struct Case { GeoComplex u, root; };
    const Case cases[] = {
        {{-4, 0}, {0, -2}},  // a negative real gives a negative imaginary root
        {{4, 0}, {2, 0}},
        {{0, 2}, {1, 1}},
        {{0, -2}, {1, -1}},
        {{-3, 4}, {1, 2}},
        {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        GeoComplex r, n;
        geo_complex_sqrt(r, c.u);
        geo_complex_sqrt_neg(n, c.u);
        EXPECT_NEAR(r.re, c.root.re, 1e-15) << c.u.re << "," << c.u.im;
        EXPECT_NEAR(r.im, c.root.im, 1e-15) << c.u.re << "," << c.u.im;
        EXPECT_EQ(n.re, -r.re);
        EXPECT_EQ(n.im, -r.im);
    }
    GeoComplex out;
    geo_complex_add(out, {1, 2}, {3, -5});
    EXPECT_EQ(out.re, 4);
    EXPECT_EQ(out.im, -3);
    geo_complex_sub(out, {1, 2}, {3, -5});
    EXPECT_EQ(out.re, -2);
    EXPECT_EQ(out.im, 7);
    EXPECT_DOUBLE_EQ(geo_complex_abs({3, -4}), 5.0);
}

// Roots as written, in the order the solvers promise.
TEST(Geometry, SolverCases)
{
    struct Case {
        const char* what;
        std::vector<double> coef;  // highest power first
        std::vector<GeoComplex> want;
        double tolerance = 1e-12;
    };
    const Case cases[] = {
        {"linear 2x - 3", {2, -3}, {{1.5, 0}}},
        {"linear with a = 0", {0, 7}, {{0, 0}}},
        {"x^2 + 1", {1, 0, 1}, {{0, 1}, {0, -1}}},
        {"x^2 - 5x + 6", {1, -5, 6}, {{3, 0}, {2, 0}}},
        {"quadratic with a = b = 0", {0, 0, 5}, {{0, 0}, {99, 99}}},  // roots[1] untouched
        {"quadratic with a = 0", {0, 2, -4}, {{2, 0}, {99, 99}}},
        {"(x-1)(x-2)(x-3)", {1, -6, 11, -6}, {{3, 0}, {2, 0}, {1, 0}}},
        {"x^3", {1, 0, 0, 0}, {{0, 0}, {0, 0}, {0, 0}}},
        {"(x-1)^2(x+2)", {1, 0, -3, 2}, {{-2, 0}, {1, 0}, {1, 0}}},
        {"x(x-1)(x-2)", {1, -3, 2, 0}, {{0, 0}, {2, 0}, {1, 0}}},
        {"x(x^2+4)", {1, 0, 4, 0}, {{0, 0}, {0, 2}, {0, -2}}},
        {"(x-1)(x^2+1)", {1, -1, 1, -1}, {{1, 0}, {0, 1}, {0, -1}}},
        {"cubic with a = 0", {0, 1, -5, 6}, {{3, 0}, {2, 0}, {99, 99}}},
        // Rounding leaves every root a tiny imaginary part here; the first attempt stands.
        {"(x^2-1)(x^2-4)", {1, 0, -5, 0, 4}, {{2, 0}, {1, 0}, {-1, 0}, {-2, 0}}, 1e-7},
        // A wrong attempt that shares the true root -1 must not be taken.
        // (The second attempt: its pairs are (-g ± k1)/2, (g ± k2)/2.)
        {"(x+1)(x-1)(x+2)^2", {1, 4, 3, -4, -4}, {{-2, 0}, {-2, 0}, {1, 0}, {-1, 0}}, 1e-7},
        {"quartic with a = 0", {0, 1, -6, 11, -6}, {{3, 0}, {2, 0}, {1, 0}, {99, 99}}},
    };
    for (const Case& c : cases) {
        std::vector<GeoComplex> got(c.want.size(), GeoComplex{99, 99});
        const std::vector<double>& k = c.coef;
        switch (k.size()) {
        case 2: geo_solve_linear(k[0], k[1], got[0].re), got[0].im = 0; break;
        case 3: {
            std::array<GeoComplex, 2> r{GeoComplex{99, 99}, GeoComplex{99, 99}};
            geo_solve_quadratic(k[0], k[1], k[2], r);
            std::copy(r.begin(), r.end(), got.begin());
            break;
        }
        case 4: {
            std::array<GeoComplex, 3> r;
            r.fill({99, 99});
            geo_solve_cubic(k[0], k[1], k[2], k[3], r);
            std::copy(r.begin(), r.end(), got.begin());
            break;
        }
        default: {
            std::array<GeoComplex, 4> r;
            r.fill({99, 99});
            geo_solve_quartic(k[0], k[1], k[2], k[3], k[4], r);
            std::copy(r.begin(), r.end(), got.begin());
            break;
        }
        }
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_NEAR(got[i].re, c.want[i].re, c.tolerance) << c.what << " root " << i;
            EXPECT_NEAR(got[i].im, c.want[i].im, c.tolerance) << c.what << " root " << i;
        }
    }
}

TEST(Geometry, CubicNearTripleRootGivesFiniteRoots)
{
    // Coefficients of (x - 1)³ and of scaled and shifted copies, rounded as a program would
    // compute them; the cosine of the trigonometric branch may land just past ±1.
    const double bases[] = {1.0, 1.0 / 3.0, 0.1, 7.3, -2.9, 1e-3, 123.456};
    for (double t : bases) {
        for (double wobble : {0.0, 1e-12, -1e-12, 1e-9}) {
            double r1 = t, r2 = t * (1 + wobble), r3 = t * (1 - wobble);
            std::vector<double> c = expand(1.0, {r1, r2, r3});
            std::array<GeoComplex, 3> roots;
            geo_solve_cubic(c[0], c[1], c[2], c[3], roots);
            for (const GeoComplex& z : roots) {
                ASSERT_TRUE(finite(z)) << t << " " << wobble;
                EXPECT_NEAR(z.re, t, 1e-4 * std::fabs(t)) << t << " " << wobble;
                EXPECT_LE(relative_residual(c, z), kResidual) << t << " " << wobble;
            }
        }
    }
}

TEST(Geometry, QuadraticProperty)
{
    RootSampler s;
    for (int n = 0; n < kPolynomials; ++n) {
        std::vector<double> want = s.draw(2, n % 4);
        std::vector<double> c = expand(s.lead(), want);
        std::array<GeoComplex, 2> roots{};
        geo_solve_quadratic(c[0], c[1], c[2], roots);
        for (const GeoComplex& z : roots) {
            ASSERT_TRUE(finite(z)) << describe(want);
            ASSERT_LE(relative_residual(c, z), kResidual) << describe(want);
        }
        if (roots[1].im == 0) {
            ASSERT_GE(roots[0].re, roots[1].re) << describe(want);
        }
        if (relative_gap(want) > 1e-3) {
            ASSERT_TRUE(all_found(want, roots.data(), 2, 1e-9)) << describe(want);
            ASSERT_EQ(roots[0].im, 0.0);
        }
    }
}

TEST(Geometry, CubicProperty)
{
    RootSampler s;
    for (int n = 0; n < kPolynomials; ++n) {
        std::vector<double> want = s.draw(3, n % 4);
        std::vector<double> c = expand(s.lead(), want);
        std::array<GeoComplex, 3> roots{};
        geo_solve_cubic(c[0], c[1], c[2], c[3], roots);
        ASSERT_EQ(roots[0].im, 0.0) << describe(want);
        for (const GeoComplex& z : roots) {
            ASSERT_TRUE(finite(z)) << describe(want);
            ASSERT_LE(relative_residual(c, z), kResidual) << describe(want);
        }
        if (relative_gap(want) > 1e-3) {
            ASSERT_TRUE(all_found(want, roots.data(), 3, 1e-7)) << describe(want);
            // Three distinct real roots come largest first; a root 0 by a zero constant term
            // comes first, then the others largest first.
            if (c[3] != 0.0) {
                ASSERT_GT(roots[0].re, roots[1].re) << describe(want);
            }
            else ASSERT_EQ(roots[0].re, 0.0) << describe(want);
            ASSERT_GT(roots[1].re, roots[2].re) << describe(want);
        }
    }
}

TEST(Geometry, QuarticProperty)
{
    RootSampler s;
    for (int n = 0; n < kPolynomials; ++n) {
        std::vector<double> want = s.draw(4, n % 4);
        std::vector<double> c = expand(s.lead(), want);
        std::array<GeoComplex, 4> roots{};
        geo_solve_quartic(c[0], c[1], c[2], c[3], c[4], roots);
        for (const GeoComplex& z : roots) {
            ASSERT_TRUE(finite(z)) << describe(want);
            ASSERT_LE(relative_residual(c, z), kQuarticResidual) << describe(want);
        }
        // Each pair is (g ± k)/2 with k's real part >= 0: the first of a pair is not smaller.
        ASSERT_GE(roots[0].re, roots[1].re) << describe(want);
        ASSERT_GE(roots[2].re, roots[3].re) << describe(want);
        if (relative_gap(want) > 1e-3) {
            ASSERT_TRUE(all_found(want, roots.data(), 4, 1e-6)) << describe(want);
        }
    }
}

TEST(Geometry, DirectionQuadrant)
{
    struct Case { GeoVec3 p; int32_t want; };
    const Case cases[] = {
        {{1, 0.5, 0}, 1}, {{0, 1, 0}, 2}, {{-1, 0.5, 0}, 2}, {{-1, 0, 0}, 3},
        {{-1, -0.5, 0}, 3}, {{0, -1, 0}, 4}, {{1, -0.5, 0}, 4}, {{1, 0, 0}, 1},
        {{0.0005, 0.0005, 9}, 0},  // shorter than 0.001 in XY
    };
    for (const Case& c : cases) EXPECT_EQ(geo_direction_quadrant(c.p, GeoVec3{0, 0, 0}), c.want) << c.p[0] << "," << c.p[1];
    EXPECT_EQ(geo_direction_quadrant(GeoVec3{11, 9, 0}, GeoVec3{10, 10, 0}), 4);  // relative to q
}

TEST(Geometry, ArcBoxInPlane)
{
    struct Case {
        const char* what;
        int32_t motion;
        GeoVec3 start, end;
        double sweep;
        GeoVec3 wantMin, wantMax;
    };
    const double q = kPi / 2;
    const Case cases[] = {
        {"quarter ccw (1,0)->(0,1)", 3, {1, 0, 0}, {0, 1, 2}, q, {0, 0, 0}, {1, 1, 2}},
        {"quarter cw (1,0)->(0,-1)", 2, {1, 0, 0}, {0, -1, 0}, q, {0, -1, 0}, {1, 0, 0}},
        {"half ccw (0,-1)->(0,1) passes +x", 3, {0, -1, 0}, {0, 1, 0}, kPi, {0, -1, 0}, {1, 1, 0}},
        {"half cw (0,-1)->(0,1) passes -x", 2, {0, -1, 0}, {0, 1, 0}, kPi, {-1, -1, 0}, {0, 1, 0}},
        {"three quarters ccw from (0,1)", 3, {0, 1, 0}, {1, 0, 0}, 3 * q, {-1, -1, 0}, {1, 1, 0}},
        {"nearly full circle", 3, {1, 0, 0}, {1, 0, 0}, 2 * kPi - 0.005, {-1, -1, 0}, {1, 1, 0}},
        {"short arc crossing nothing", 3, {std::cos(0.1), std::sin(0.1), 0}, {std::cos(0.2), std::sin(0.2), 0},
         0.1, {std::cos(0.2), std::sin(0.1), 0}, {std::cos(0.1), std::sin(0.2), 0}},
    };
    for (const Case& c : cases) {
        GeoVec3 mn{}, mx{};
        geo_arc_extent_in_plane(0, 1, 2, c.motion, c.start, c.end, GeoVec3{0, 0, 0}, 1.0, c.sweep, mn, mx);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(mn[size_t(i)], c.wantMin[size_t(i)], 1e-12) << c.what << " min " << i;
            EXPECT_NEAR(mx[size_t(i)], c.wantMax[size_t(i)], 1e-12) << c.what << " max " << i;
        }
    }
    // The same quarter arc in the ZX plane (axis1 Z, axis2 X, third axis Y).
    GeoVec3 mn{}, mx{};
    geo_arc_extent_in_plane(2, 0, 1, 3, GeoVec3{0, 5, 11}, GeoVec3{1, 6, 10}, GeoVec3{0, 0, 10}, 1.0, q, mn, mx);
    EXPECT_EQ(mn, (GeoVec3{0, 5, 10}));
    EXPECT_EQ(mx, (GeoVec3{1, 6, 11}));
}

// An arc that passes no extreme of its circle keeps the coordinates of its start and end as its
// box, bit for bit: the vertical arcs of the analytic sweep tell their shape by that equality.
TEST(Geometry, ArcBoxOfAnArcWithinAQuadrantIsItsEnds)
{
    struct Case {
        int32_t axis1, axis2, axis3, motion;
        double from, to;  // angles in the (axis1, axis2) frame
    };
    const Case cases[] = {
        {2, 0, 1, 3, 0.2, 1.1}, {2, 0, 1, 2, -0.3, -1.4}, {1, 2, 0, 3, 1.7, 2.9}, {0, 1, 2, 2, 4.0, 3.3},
    };
    const GeoVec3 centre{3.1, -2.7, 8.3};
    for (const Case& c : cases) {
        GeoVec3 a = centre, b = centre;
        a[size_t(c.axis1)] += 6.7 * std::cos(c.from);
        a[size_t(c.axis2)] += 6.7 * std::sin(c.from);
        b[size_t(c.axis1)] += 6.7 * std::cos(c.to);
        b[size_t(c.axis2)] += 6.7 * std::sin(c.to);
        GeoVec3 mn{}, mx{};
        geo_arc_extent_in_plane(c.axis1, c.axis2, c.axis3, c.motion, a, b, centre, 6.7, std::fabs(c.to - c.from), mn,
                                mx);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(mn[i], std::min(a[i], b[i])) << c.from << " axis " << i;
            EXPECT_EQ(mx[i], std::max(a[i], b[i])) << c.from << " axis " << i;
        }
    }
}

TEST(Geometry, ToolSweptArcBoxInXY)
{
    struct Case {
        const char* what;
        int32_t motion;
        GeoVec3 start, end;
        double sweep;
        GeoVec3 wantMin, wantMax;  // Z stays at the sentinel 7
    };
    const double q = kPi / 2;
    // Radius 10 about (0, 0), tool radius 1.
    const Case cases[] = {
        {"quarter ccw (10,0)->(0,10)", 3, {10, 0, 0}, {0, 10, 0}, q, {-1, 0, 7}, {11, 11, 7}},
        {"quarter cw (10,0)->(0,-10)", 2, {10, 0, 0}, {0, -10, 0}, q, {-1, -11, 7}, {11, 0, 7}},
        {"half ccw (10,0)->(-10,0)", 3, {10, 0, 0}, {-10, 0, 0}, kPi, {-11, -1, 7}, {11, 11, 7}},  // the end widened
        {"full circle", 2, {10, 0, 0}, {10, 0, 0}, 2 * kPi, {-11, -11, 7}, {11, 11, 7}},
    };
    for (const Case& c : cases) {
        GeoVec3 mn{7, 7, 7}, mx{7, 7, 7};
        geo_arc_extent_xy(c.motion, c.start, c.end, GeoVec3{0, 0, 0}, 10.0, c.sweep, 1.0, mn, mx);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(mn[size_t(i)], c.wantMin[size_t(i)], 1e-9) << c.what << " min " << i;
            EXPECT_NEAR(mx[size_t(i)], c.wantMax[size_t(i)], 1e-9) << c.what << " max " << i;
        }
    }
    GeoVec3 mn{7, 7, 7}, mx{7, 7, 7};
    geo_arc_extent_xy(3, GeoVec3{0, 0, 0}, GeoVec3{1, 1, 0}, GeoVec3{0, 0, 0}, 1.0, q, 1.0, mn, mx);
    EXPECT_EQ(mn, (GeoVec3{7, 7, 7}));  // start on the centre: nothing written
    EXPECT_EQ(mx, (GeoVec3{7, 7, 7}));
}
