// Geometry helpers and root solvers.
#include "core/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Solves polynomials up to degree four, does small vector and complex arithmetic, and finds the
// bounding boxes of arcs. Each solver hands over to the next lower degree when its leading
// coefficient is zero, and the quartic also takes a root of a helper cubic. The arc functions turn
// the start point into an angle, build the swept interval from it and test which axis directions
// lie inside, because an arc can reach beyond its end points only there. Angles are in radians,
// and motion 2 turns clockwise while other values turn counterclockwise.
constexpr double kPi = std::numbers::pi;
constexpr double kAngleTolerance = 0.00001;

// True when the angle alpha lies in [lower, upper] within the crossing tolerance.
bool crosses(double alpha, double lower, double upper)
{
    // The tolerance widens both ends, so an arc that stops on an axis direction still counts as
    // reaching it after rounding.
    return alpha - kAngleTolerance <= upper && alpha + kAngleTolerance >= lower;
}

// The angle of (dx, dy) in [0, 2π) from the cosine dx/length, clamped against rounding.
double direction_angle(double dx, double dy, double length)
{
    // acos covers just 0 to π, so the sign of dy picks the half: (0, -1) gives π/2, then 3π/2. The
    // length must not be zero.
    double theta = std::acos(std::clamp(dx / length, -1.0, 1.0));
    return dy < 0.0 ? 2.0 * kPi - theta : theta;
}

// The swept interval of an arc that starts at angle `start`.
void swept_interval(int32_t motion, double start, double sweep, double& lower, double& upper)
{
    // The interval may reach below zero, which is why callers also test axis angles less a full
    // turn. Counterclockwise from 3π/2 by π would end at 5π/2, so it becomes -π/2 to π/2.
    if (motion == 2) {
        lower = start - sweep;
        upper = start;
    } else if (start + sweep < 2.0 * kPi) {
        lower = start;
        upper = start + sweep;
    } else {
        lower = start - 2.0 * kPi;
        upper = start + sweep - 2.0 * kPi;
    }
}

// A sweep near zero is not taken for a full circle; 6.28 is, being 0.0032 short of 2π.
bool full_circle(double sweep) { return std::fabs(2.0 * kPi - sweep) < 0.01; }

GeoComplex half(GeoComplex u) { return {u.re / 2.0, u.im / 2.0}; }

GeoComplex plus(GeoComplex u, GeoComplex v) { return {u.re + v.re, u.im + v.im}; }

GeoComplex minus(GeoComplex u, GeoComplex v) { return {u.re - v.re, u.im - v.im}; }

GeoComplex negate(GeoComplex u) { return {-u.re, -u.im}; }

// The four roots of the depressed quartic from g, h and the resolvent root z, shifted back.
void quartic_roots(GeoComplex g, GeoComplex h, double z, GeoComplex u, double shift,
                   std::array<GeoComplex, 4>& roots)
{
    // The quartic is split into y² - g·y + (z + h) and y² + g·y + (z - h), each solved by the
    // quadratic formula. u stands for g², so both signs of g give the same discriminants.
    GeoComplex k1, k2;
    GeoComplex zc{z, 0.0};
    GeoComplex zh = plus(zc, h);
    GeoComplex zl = minus(zc, h);
    geo_complex_sqrt(k1, minus(u, {4.0 * zh.re, 4.0 * zh.im}));
    geo_complex_sqrt(k2, minus(u, {4.0 * zl.re, 4.0 * zl.im}));
    roots[0] = half(plus(g, k1));
    roots[1] = half(minus(g, k1));
    roots[2] = half(plus(negate(g), k2));
    roots[3] = half(minus(negate(g), k2));
    for (GeoComplex& r : roots) r.re -= shift;
}

GeoComplex times(GeoComplex u, GeoComplex v) { return {u.re * v.re - u.im * v.im, u.re * v.im + u.im * v.re}; }

// How far an attempt's roots are from being roots of the normalised quartic: the largest
// |P(x)| over the four roots, relative to the size the terms have for roots of the
// polynomial's own scale. Every root counts, in complex arithmetic: a wrong attempt can share
// one true root with the right one, and rounding can give a real pair tiny imaginary parts.
double quartic_residual(const std::array<GeoComplex, 4>& roots, double A, double B, double C, double D)
{
    // rho bounds the size of the roots; rho^(4-i) is the size coefficient i has then.
    double rho = std::max({std::fabs(A), std::sqrt(std::fabs(B)), std::cbrt(std::fabs(C)),
                           std::sqrt(std::sqrt(std::fabs(D)))});
    double worst = 0.0;
    for (const GeoComplex& x : roots) {
        // Horner's scheme for ((x + A)·x + B)·x + C)·x + D.
        GeoComplex v = plus(x, {A, 0.0});
        v = plus(times(v, x), {B, 0.0});
        v = plus(times(v, x), {C, 0.0});
        v = plus(times(v, x), {D, 0.0});
        double value = geo_complex_abs(v);
        double ax = geo_complex_abs(x);
        double size = (((ax + rho) * ax + rho * rho) * ax + rho * rho * rho) * ax + rho * rho * rho * rho;
        // The size is zero when all coefficients and the root are zero; the division would then
        // give NaN.
        double residual = size > 0.0 ? value / size : value;
        if (!(residual <= worst)) worst = residual;  // NaN counts as the worst
    }
    return worst;
}

} // namespace

// Half is added away from zero before truncating, so 2.5 gives 3 and -2.5 gives -3. The limits are
// applied before the cast, which is undefined outside the int32 range.
int32_t geo_round_half_away(double x)
{
    double r;
    if (x > 0.0) {
        r = std::trunc(x + 0.5);
    } else if (x < 0.0) {
        r = std::trunc(x - 0.5);
    } else {
        return 0;  // zero and NaN
    }
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return int32_t(r);
}

// Each component depends on its own index alone, so out may be a or b.
void geo_vec3_add(const GeoVec3& a, const GeoVec3& b, GeoVec3& out)
{
    for (int i = 0; i < 3; ++i) out[i] = a[i] + b[i];
}

void geo_vec3_sub(const GeoVec3& a, const GeoVec3& b, GeoVec3& out)
{
    for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

void geo_vec3_cross(const GeoVec3& a, const GeoVec3& b, GeoVec3& out)
{
    GeoVec3 r{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    out = r;  // out may be a or b
}

double geo_vec3_dot(const GeoVec3& a, const GeoVec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double geo_vec3_length(const GeoVec3& a) { return std::sqrt(geo_vec3_dot(a, a)); }

double geo_vec3_distance(const GeoVec3& a, const GeoVec3& b)
{
    GeoVec3 d;
    geo_vec3_sub(a, b, d);
    return geo_vec3_length(d);
}

// s and c are the sine and cosine of the turn. About axis 2 with s = 1 and c = 0, (1, 0, 0)
// becomes (0, 1, 0).
void geo_rotate_point(GeoVec3& p, int32_t swingAxis, double s, double c)
{
    int i, j;  // the two coordinates that turn, in right-handed order
    if (swingAxis == 0) {
        i = 1, j = 2;
    } else if (swingAxis == 1) {
        i = 2, j = 0;
    } else {
        i = 0, j = 1;
    }
    // Both old values are needed for the second result, after p[i] has been overwritten.
    double u = p[i], v = p[j];
    p[i] = u * c - v * s;
    p[j] = u * s + v * c;
}

void geo_complex_add(GeoComplex& out, GeoComplex u, GeoComplex v) { out = plus(u, v); }

void geo_complex_sub(GeoComplex& out, GeoComplex u, GeoComplex v) { out = minus(u, v); }

double geo_complex_abs(GeoComplex u) { return std::sqrt(u.re * u.re + u.im * u.im); }

void geo_complex_sqrt(GeoComplex& out, GeoComplex u)
{
    // Half-angle formulas on the modulus give the root with a real part of zero or more: -3 + 4i
    // has modulus 5 and root 1 + 2i.
    double m = geo_complex_abs(u);
    // m >= |re| up to rounding; the max keeps a rounding below zero out of the square roots.
    double re = std::sqrt(std::max(0.0, (u.re + m) / 2.0));
    double im = std::sqrt(std::max(0.0, (m - u.re) / 2.0));
    // A zero imaginary part takes the negative branch, so the root of -4 is -2i.
    out = {re, u.im > 0.0 ? im : -im};
}

void geo_complex_sqrt_neg(GeoComplex& out, GeoComplex u)
{
    geo_complex_sqrt(out, u);
    out = negate(out);
}

// With a zero there is no single root, and the result is 0, which looks the same as a true root at
// 0.
void geo_solve_linear(double a, double b, double& out) { out = a == 0.0 ? 0.0 : -b / a; }

void geo_solve_quadratic(double a, double b, double c, std::array<GeoComplex, 2>& roots)
{
    // Just roots[0] is written here; roots[1] keeps the caller's value.
    if (a == 0.0) {
        double x;
        geo_solve_linear(b, c, x);
        roots[0] = {x, 0.0};
        return;
    }
    double p = b / a;
    // The discriminant after dividing by a. For x² - 3x + 2 it is 9 - 8 = 1, giving 2 and then 1,
    // the larger root first.
    double d = p * p - 4.0 * c / a;
    if (d >= 0.0) {
        double s = std::sqrt(d);
        roots[0] = {-p / 2.0 + s / 2.0, 0.0};
        roots[1] = {-p / 2.0 - s / 2.0, 0.0};
    } else {
        double s = std::sqrt(-d);
        roots[0] = {-p / 2.0, s / 2.0};
        roots[1] = {-p / 2.0, -s / 2.0};
    }
}

void geo_solve_cubic(double a, double b, double c, double d, std::array<GeoComplex, 3>& roots)
{
    if (a == 0.0) {
        // Starting from the caller's values keeps a root that the quadratic does not write as it
        // was.
        std::array<GeoComplex, 2> two{roots[0], roots[1]};
        geo_solve_quadratic(b, c, d, two);
        roots[0] = two[0];
        roots[1] = two[1];
        return;
    }
    double p = b / a, q = c / a, r = d / a;
    if (r == 0.0) {
        // x·(x² + p·x + q): these roots need no shift.
        roots[0] = {0.0, 0.0};
        double disc = p * p - 4.0 * q;
        if (disc >= 0.0) {
            double s = std::sqrt(disc);
            roots[1] = {(s - p) / 2.0, 0.0};
            roots[2] = {-(p + s) / 2.0, 0.0};
        } else {
            double s = std::sqrt(-disc);
            roots[1] = {-p / 2.0, s / 2.0};
            roots[2] = {-p / 2.0, -s / 2.0};
        }
        return;
    }
    // With x = t - p/3 the cubic becomes t³ + 3Q·t + 2R. D below zero means three different real
    // roots, above zero one real root and a conjugate pair.
    double Q = (3.0 * q - p * p) / 9.0;
    double R = (2.0 * p * p * p - 9.0 * p * q + 27.0 * r) / 54.0;
    double Q3 = Q * Q * Q;
    double D = Q3 + R * R;
    // The test is relative to the size of the terms, and <= lets a triple root through, where both
    // are zero. x³ - 3x + 2 has Q = -1, R = 1 and D = 0, so s = -1 and the roots are -2, 1, 1.
    if (std::fabs(D) <= kGeoEpsilon * (std::fabs(Q3) + R * R)) {
        // A double (or triple) root: the two terms cancel within rounding.
        double s = std::cbrt(-R);
        roots[0] = {2.0 * s, 0.0};
        roots[1] = {-s, 0.0};
        roots[2] = {-s, 0.0};
    } else if (D < 0.0) {
        // D below zero forces Q below zero, so these square roots are real. The angle phi lies in
        // 0 to π/3, which puts the largest root first: x³ - 7x + 6 gives 2, 1, -3.
        double m = std::sqrt(-Q);
        // Rounding near a triple root can push the cosine just past ±1.
        double phi = std::acos(std::clamp(-R / std::sqrt(-Q3), -1.0, 1.0)) / 3.0;
        roots[0] = {2.0 * m * std::cos(phi), 0.0};
        roots[1] = {-2.0 * m * std::cos(phi + kPi / 3.0), 0.0};
        roots[2] = {-2.0 * m * std::cos(phi - kPi / 3.0), 0.0};
    } else {
        // Cardano's formula; cbrt accepts negative arguments, so S and T stay real. The real root
        // goes into roots[0], where the quartic looks for it.
        double sd = std::sqrt(D);
        double S = std::cbrt(sd - R);
        double T = std::cbrt(-(R + sd));
        double im = (S - T) * std::sqrt(3.0) / 2.0;
        roots[0] = {S + T, 0.0};
        roots[1] = {-(S + T) / 2.0, im};
        roots[2] = {-(S + T) / 2.0, -im};
    }
    for (GeoComplex& root : roots) root.re -= p / 3.0;
}

void geo_solve_quartic(double a, double b, double c, double d, double e, std::array<GeoComplex, 4>& roots)
{
    if (a == 0.0) {
        std::array<GeoComplex, 3> three{roots[0], roots[1], roots[2]};
        geo_solve_cubic(b, c, d, e, three);
        for (int i = 0; i < 3; ++i) roots[size_t(i)] = three[size_t(i)];
        return;
    }
    // Substituting x = y - A/4 removes the cubic term and leaves y⁴ + p·y² + q·y + r.
    double A = b / a, B = c / a, C = d / a, D = e / a;
    double A2 = A * A;
    double p = B - 3.0 * A2 / 8.0;
    double q = A2 * A / 8.0 - A * B / 2.0 + C;
    double r = -A * C / 4.0 + A2 * B / 16.0 - 3.0 * A2 * A2 / 256.0 + D;

    std::array<GeoComplex, 3> resolvent{};
    geo_solve_cubic(1.0, -p / 2.0, -r, (4.0 * p * r - q * q) / 8.0, resolvent);
    // The cubic puts a real root first in each of its cases, so taking the real part loses
    // nothing.
    double z = resolvent[0].re;

    // This z makes (y² + z)² equal to (g·y - h)², with g² = u, h² = v and g·h = q/2. For y⁴ - 7y²
    // + 6y, z is 1, g is 3 and h is 1, and the roots come out as 2, 1, 0 and -3.
    GeoComplex u{2.0 * z - p, 0.0};
    GeoComplex v{z * z - r, 0.0};
    GeoComplex g, h;
    geo_complex_sqrt(g, u);
    geo_complex_sqrt(h, v);
    quartic_roots(g, h, z, u, A / 4.0, roots);
    double first = quartic_residual(roots, A, B, C, D);
    if (first <= kGeoEpsilon) return;

    // The square root of U has the wrong sign for this polynomial: try the other one.
    std::array<GeoComplex, 4> kept = roots;
    // The square roots fix g·h just up to its sign. With -6y in that example g·h must be -3, so g
    // becomes -3 and the roots are -1, -2, 3 and 0.
    geo_complex_sqrt_neg(g, u);
    quartic_roots(g, h, z, u, A / 4.0, roots);
    double second = quartic_residual(roots, A, B, C, D);
    // The second attempt stays if it is within tolerance or beats the first; otherwise the saved
    // roots return.
    if (second <= kGeoEpsilon || second < first) return;
    roots = kept;
}

// The direction runs from q to p in X and Y. A distance under 0.001 has no usable direction and
// gives 0. An axis direction belongs to the quadrant that starts there, so straight up is 2.
int32_t geo_direction_quadrant(const GeoVec3& p, const GeoVec3& q)
{
    double dx = p[0] - q[0], dy = p[1] - q[1];
    double length = std::sqrt(dx * dx + dy * dy);
    if (!(length >= 0.001)) return 0;
    double theta = direction_angle(dx, dy, length);
    if (theta < kPi / 2.0) return 1;
    if (theta < kPi) return 2;
    if (theta < 3.0 * kPi / 2.0) return 3;
    return 4;
}

void geo_arc_extent_in_plane(int32_t axis1, int32_t axis2, int32_t axis3, int32_t motion,
                             const GeoVec3& start, const GeoVec3& end, const GeoVec3& centre,
                             double radius, double sweep, GeoVec3& min, GeoVec3& max)
{
    auto ax = [](int32_t a) { return size_t(std::clamp(a, 0, 2)); };
    size_t i = ax(axis1), j = ax(axis2), k = ax(axis3);
    // The third axis is taken to run steadily from start to end, so its end points bound it.
    min[k] = std::min(start[k], end[k]);
    max[k] = std::max(start[k], end[k]);
    // On a full circle the end points nearly coincide and say nothing about the extent.
    if (full_circle(sweep)) {
        min[i] = centre[i] - radius;
        max[i] = centre[i] + radius;
        min[j] = centre[j] - radius;
        max[j] = centre[j] + radius;
        return;
    }
    min[i] = std::min(start[i], end[i]);
    max[i] = std::max(start[i], end[i]);
    min[j] = std::min(start[j], end[j]);
    max[j] = std::max(start[j], end[j]);
    double dx = start[i] - centre[i], dy = start[j] - centre[j];
    double length = std::sqrt(dx * dx + dy * dy);
    // Without a usable start direction the box of the end points stands.
    if (!(length >= 0.001)) return;
    double lower, upper;
    swept_interval(motion, direction_angle(dx, dy, length), sweep, lower, upper);
    // Each axis direction inside the sweep pushes one side out to the full radius. A half turn
    // from (10, 0) to (-10, 0) about the origin crosses π/2, so Y reaches 10 although both ends
    // have Y = 0.
    if (crosses(0.0, lower, upper)) max[i] = std::max(max[i], centre[i] + radius);
    if (crosses(kPi / 2.0, lower, upper) || crosses(-3.0 * kPi / 2.0, lower, upper))
        max[j] = std::max(max[j], centre[j] + radius);
    if (crosses(kPi, lower, upper) || crosses(-kPi, lower, upper)) min[i] = std::min(min[i], centre[i] - radius);
    if (crosses(3.0 * kPi / 2.0, lower, upper) || crosses(-kPi / 2.0, lower, upper))
        min[j] = std::min(min[j], centre[j] - radius);
}

// Bounds the path with the tool's width added. Z is not touched, and neither is the box when the
// start lies within 0.001 of the centre, unless the arc is a full circle.
void geo_arc_extent_xy(int32_t motion, const GeoVec3& start, const GeoVec3& end, const GeoVec3& centre,
                       double radius, double sweep, double toolRadius, GeoVec3& min, GeoVec3& max)
{
    double h = radius + toolRadius;
    if (full_circle(sweep)) {
        for (int a = 0; a < 2; ++a) {
            min[a] = centre[a] - h;
            max[a] = centre[a] + h;
        }
        return;
    }
    double dx = start[0] - centre[0], dy = start[1] - centre[1];
    double length = std::sqrt(dx * dx + dy * dy);
    if (!(length >= 0.001)) return;
    double ux = dx / length, uy = dy / length;
    // The start is widened along its radius: at (10, 0) about the origin with tool radius 2, X
    // spans 8 to 12 and Y stays 0. The min and max cover either sign of ux.
    min[0] = std::min(start[0] + toolRadius * ux, start[0] - toolRadius * ux);
    max[0] = std::max(start[0] + toolRadius * ux, start[0] - toolRadius * ux);
    min[1] = std::min(start[1] + toolRadius * uy, start[1] - toolRadius * uy);
    max[1] = std::max(start[1] + toolRadius * uy, start[1] - toolRadius * uy);

    // The end point widened toward the outside of the turn, by the quadrant it ends in.
    auto raise = [&](int a) { max[a] = std::max(max[a], end[a] + toolRadius); };
    auto lower = [&](int a) { min[a] = std::min(min[a], end[a] - toolRadius); };
    // The quadrant and turn give the heading at the end: counterclockwise in quadrant 1 moves
    // toward -X and +Y, so those two sides are widened. Quadrant 0 adds nothing.
    int32_t quadrant = geo_direction_quadrant(end, centre);
    bool clockwise = motion == 2;
    switch (quadrant) {
    case 1: clockwise ? (raise(0), lower(1)) : (lower(0), raise(1)); break;
    case 2: clockwise ? (raise(0), raise(1)) : (lower(0), lower(1)); break;
    case 3: clockwise ? (lower(0), raise(1)) : (raise(0), lower(1)); break;
    case 4: clockwise ? (lower(0), lower(1)) : (raise(0), raise(1)); break;
    default: break;
    }

    double lo, up;
    swept_interval(motion, direction_angle(dx, dy, length), sweep, lo, up);
    // Plain assignment suffices because h is the farthest reach of the tool's outer edge: radius
    // 10 and tool radius 2 give centre + 12. The same direction is tested as 0 and as 2π, since an
    // interval can end just under 2π.
    if (crosses(0.0, lo, up) || crosses(2.0 * kPi, lo, up)) max[0] = centre[0] + h;
    if (crosses(kPi / 2.0, lo, up) || crosses(-3.0 * kPi / 2.0, lo, up)) max[1] = centre[1] + h;
    if (crosses(kPi, lo, up) || crosses(-kPi, lo, up)) min[0] = centre[0] - h;
    if (crosses(3.0 * kPi / 2.0, lo, up) || crosses(-kPi / 2.0, lo, up)) min[1] = centre[1] - h;
}
