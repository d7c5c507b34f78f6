// Geometry helpers: rounding, three-component vectors, complex numbers, polynomial roots up to
// degree four, the boxes of circular arcs and the rotation of a point. No function keeps state.
#pragma once
#include <array>
#include <cstdint>

using GeoVec3 = std::array<double, 3>;  // x, y, z

struct GeoComplex {
    double re = 0.0;
    double im = 0.0;
};

// Largest difference that counts as zero in the root solvers (the double epsilon).
constexpr double kGeoEpsilon = 2.220446049250313e-16;

// x + 0.5 truncated toward zero for x > 0, x - 0.5 truncated for x < 0, 0 for 0; values beyond
// the int32 range give its ends.
int32_t geo_round_half_away(double x);

void geo_vec3_add(const GeoVec3& a, const GeoVec3& b, GeoVec3& out);
void geo_vec3_sub(const GeoVec3& a, const GeoVec3& b, GeoVec3& out);
void geo_vec3_cross(const GeoVec3& a, const GeoVec3& b, GeoVec3& out);
double geo_vec3_dot(const GeoVec3& a, const GeoVec3& b);
double geo_vec3_length(const GeoVec3& a);
double geo_vec3_distance(const GeoVec3& a, const GeoVec3& b);

// Turns p in place, right-handed by the angle whose sine and cosine are given, about the axis
// `swingAxis` through the origin: 0 X, 1 Y, any other code Z.
void geo_rotate_point(GeoVec3& p, int32_t swingAxis, double sine, double cosine);

void geo_complex_add(GeoComplex& out, GeoComplex u, GeoComplex v);
void geo_complex_sub(GeoComplex& out, GeoComplex u, GeoComplex v);
double geo_complex_abs(GeoComplex u);
// The square root with a real part >= 0; its imaginary part is negative unless u.im > 0, so
// the root of a negative real number is a negative imaginary number.
void geo_complex_sqrt(GeoComplex& out, GeoComplex u);
// The negated value of geo_complex_sqrt.
void geo_complex_sqrt_neg(GeoComplex& out, GeoComplex u);

// Root of a·x + b = 0; 0 when a = 0.
void geo_solve_linear(double a, double b, double& out);

// Roots of a·x² + b·x + c = 0: real roots the larger first, a complex pair the positive
// imaginary part first. With a = 0 the linear root goes to roots[0] and roots[1] is untouched.
void geo_solve_quadratic(double a, double b, double c, std::array<GeoComplex, 2>& roots);

// Roots of a·x³ + b·x² + c·x + d = 0. roots[0] is always real. Three distinct real roots come
// largest first; a double root comes after the single one; otherwise the real root, then the
// pair with the positive imaginary part first. With a = 0 the quadratic solver fills
// roots[0..1] and roots[2] is untouched.
void geo_solve_cubic(double a, double b, double c, double d, std::array<GeoComplex, 3>& roots);

// Roots of a·x⁴ + b·x³ + c·x² + d·x + e = 0 by the resolvent cubic, as two pairs
// (g + k1)/2, (g - k1)/2, (-g + k2)/2, (-g - k2)/2 shifted by -b/(4a). With a = 0 the cubic
// solver fills roots[0..2] and roots[3] is untouched.
void geo_solve_quartic(double a, double b, double c, double d, double e, std::array<GeoComplex, 4>& roots);

// Quadrant 1 to 4 of the direction of p - q in the XY plane; 0 when shorter than 0.001.
int32_t geo_direction_quadrant(const GeoVec3& p, const GeoVec3& q);

// Box of an arc in the plane of axis1 and axis2 (axis3 the third axis) without a tool radius.
// `motion` 2 is clockwise, any other value counter-clockwise; `sweep` is the swept angle in
// radians, in (0, 2π]; a sweep within 0.01 of 2π is a full circle.
void geo_arc_extent_in_plane(int32_t axis1, int32_t axis2, int32_t axis3, int32_t motion,
                             const GeoVec3& start, const GeoVec3& end, const GeoVec3& centre,
                             double radius, double sweep, GeoVec3& min, GeoVec3& max);

// Box in X and Y of the region a tool of radius `toolRadius` sweeps along an arc in the XY
// plane; Z of min and max is not touched. Nothing is written when the start lies closer than
// 0.001 to the centre (unless the arc is a full circle).
void geo_arc_extent_xy(int32_t motion, const GeoVec3& start, const GeoVec3& end, const GeoVec3& centre,
                       double radius, double sweep, double toolRadius, GeoVec3& min, GeoVec3& max);
