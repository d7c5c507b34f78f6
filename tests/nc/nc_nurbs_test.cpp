// NURBS curves: the basis and the rational point of curves whose shape is known, span and curve
// lengths, the points a run steps through, the reader on programs of every form it takes, and
// the checks that keep a bad curve from being evaluated.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "core/alarms.h"
#include "nc/nc_nurbs.h"
#include "tests/nc/nc_test_util.h"

namespace {

// This is the weight of the middle control point of a 90 degree arc, the cosine of half its angle.
// At u = 0.5 it gives x = (0.25 + 0.5 * 0.7071) / (0.5 + 0.5 * 0.7071) = 0.7071, which lies on the
// unit circle.
const double kHalfRoot2 = std::sqrt(2.0) / 2.0;

// The coordinates are the plain ones, not multiplied by w, and make_curve copies them unchanged.
struct Pole {
    double x, y, z, w;
};

// A curve put into the buffers as the reader leaves one that passed its checks.
NurbsCurve make_curve(int32_t order, const std::vector<Pole>& poles, const std::vector<double>& knots)
{
    NurbsCurve c;
    // The loops below index straight into the buffers, so these must have their full size before
    // the first write.
    nc_nurbs_alloc(c);
    c.order = order;
    c.pointCount = int32_t(poles.size());
    c.knotCount = int32_t(knots.size());
    for (size_t i = 0; i < poles.size(); ++i) {
        c.x[i] = poles[i].x;
        c.y[i] = poles[i].y;
        c.z[i] = poles[i].z;
        c.weight[i] = poles[i].w;
    }
    for (size_t i = 0; i < knots.size(); ++i) c.knots[i] = knots[i];
    // The flag is set by hand, without nc_nurbs_check, so a test can also build a curve that the
    // check would refuse. With 0 here nc_nurbs_steps would answer kNurbsStepsNoCurve.
    c.valid = 1;
    return c;
}

// The rational quarter circle of radius 1 about the origin from (1, 0) to (0, 1).
NurbsCurve quarter_circle()
{
    // Three points and order 3 need six knots, and with three equal knots at each end span 2 is
    // the only one that has a width.
    return make_curve(3, {{1, 0, 0, 1}, {1, 1, 0, kHalfRoot2}, {0, 1, 0, 1}}, {0, 0, 0, 1, 1, 1});
}

const std::vector<Pole> kCubic = {{0, 0, 0, 1}, {1, 2, 0, 1}, {3, 2, 1, 1}, {4, 0, 2, 1}};

NcVec at(const NurbsCurve& c, int32_t span, double u)
{
    // The point starts at a value that is no expected result, so an evaluation that writes nothing
    // cannot pass for the origin. The expectation does not end the test, and the caller still
    // compares what comes back.
    NcVec p{-1, -1, -1};
    EXPECT_EQ(nc_nurbs_point(c, span, u, p), 1) << "span " << span << " u " << u;
    return p;
}

} // namespace

// Four equal knots at each end clamp the curve to its first and last control point. All weights
// are 1, so the result is the plain cubic Bezier.
TEST(NurbsEvaluation, ClampedCubicEndsAndMiddle)
{
    const NurbsCurve c = make_curve(4, kCubic, {0, 0, 0, 0, 1, 1, 1, 1});
    struct Row {
        const char* name;
        double u;
        NcVec want;
        // At an end the whole weight falls on one control point and the result must match bit for
        // bit. Between the ends rounding is allowed for.
        bool exact;
    };
    // The middle row works out to (16 / 8, 12 / 8, 5 / 8) = (2, 1.5, 0.625).
    const Row rows[] = {
        {"starts at the first control point", 0.0, {0, 0, 0}, true},
        {"ends at the last control point", 1.0, {4, 0, 2}, true},
        // The Bernstein weights at one half: (P0 + 3 P1 + 3 P2 + P3) / 8.
        {"the middle", 0.5, {(0 + 3 * 1 + 3 * 3 + 4) / 8.0, (0 + 3 * 2 + 3 * 2 + 0) / 8.0, (0 + 0 + 3 * 1 + 2) / 8.0},
         false},
    };
    for (const Row& r : rows) {
        // Span 3 runs from knot 0 to knot 1 and serves u = 1 too: the far end is evaluated in the
        // last span that has a width, not in an empty one behind it.
        const NcVec p = at(c, 3, r.u);
        for (size_t a = 0; a < 3; ++a) {
            if (r.exact) {
                EXPECT_EQ(p[a], r.want[a]) << r.name << " axis " << a;
            }
            else EXPECT_NEAR(p[a], r.want[a], 1e-14) << r.name << " axis " << a;
        }
    }
}

// The radius shows whether the weights are divided out: with the weights ignored, u = 0.5 would
// give (0.75, 0.75), a radius of 1.06.
TEST(NurbsEvaluation, RationalQuarterCircleStaysOnItsCircle)
{
    const NurbsCurve c = quarter_circle();
    int32_t sampled = 0;
    // Both start values lie within the arc's range of 0 to pi / 2, so the samples at u = 0 and u =
    // 1 have to replace them. Together the two limits show that the whole quarter is covered, not
    // just a part of the circle.
    double lowestAngle = 1, highestAngle = 0;
    for (int32_t i = 0; i <= 1000; ++i) {
        const NcVec p = at(c, 2, i / 1000.0);
        EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-12) << "u " << i / 1000.0;
        EXPECT_EQ(p[2], 0.0);
        const double angle = std::atan2(p[1], p[0]);
        lowestAngle = std::min(lowestAngle, angle);
        highestAngle = std::max(highestAngle, angle);
        ++sampled;
    }
    EXPECT_EQ(sampled, 1001);
    EXPECT_NEAR(lowestAngle, 0.0, 1e-15);
    EXPECT_NEAR(highestAngle, std::numbers::pi / 2, 1e-15);
    // The points a run steps through lie on the circle as well, and the length is the arc's to
    // the accuracy of ten chords.
    const int32_t result = nc_nurbs_steps(c, 0.01, [](const NurbsStep& s) {
        EXPECT_NEAR(std::hypot(s.point[0], s.point[1]), 1.0, 1e-12) << "t " << s.t;
        return true;
    });
    EXPECT_EQ(result, kNurbsStepsDone);
    // Ten equal chords of this arc add up to 20 * sin(pi / 40) = 1.5692, which is 0.0016 short of
    // pi / 2 and inside the tolerance.
    EXPECT_NEAR(nc_nurbs_length(c), std::numbers::pi / 2, 2e-3);
    EXPECT_LT(nc_nurbs_length(c), std::numbers::pi / 2);  // chords are shorter than the arc
}

// A result is a list of the functions that are not zero on the span, as many as the order,
// followed by zeros up to the end of the buffer.
TEST(NurbsEvaluation, BasisFunctions)
{
    struct Row {
        const char* name;
        int32_t order;
        std::vector<double> knots;
        int32_t span;
        double u;
        std::vector<double> want;  // empty: refused, all 0
    };
    // The cubic row is (3/4)^3, 3 * (1/4) * (3/4)^2, 3 * (1/4)^2 * (3/4) and (1/4)^3. In the
    // uniform row u sits on the knot where the third function only begins, so the first two share
    // the sum of 1. Six knots of order 3 leave span 2 as the only one allowed, which is why spans
    // 1 and 3 are refused.
    const Row rows[] = {
        {"order 1 is 1 on its span", 1, {0, 1, 2}, 1, 1.5, {1}},
        {"order 1 at the span's far end", 1, {0, 1, 2}, 0, 1.0, {1}},
        {"linear halfway", 2, {0, 0, 1, 1}, 1, 0.5, {0.5, 0.5}},
        {"cubic Bezier at a quarter", 4, {0, 0, 0, 0, 1, 1, 1, 1}, 3, 0.25,
         {27 / 64.0, 27 / 64.0, 9 / 64.0, 1 / 64.0}},
        {"uniform quadratic at a knot", 3, {0, 1, 2, 3, 4, 5}, 2, 2.0, {0.5, 0.5, 0}},
        // A double knot: the zero differences count 0 and the rest still sum to 1.
        {"repeated inner knot", 3, {0, 0, 0, 0.5, 0.5, 1, 1, 1}, 4, 0.5, {1, 0, 0}},
        {"span before the first one the order allows", 3, {0, 0, 0, 1, 1, 1}, 1, 0.5, {}},
        {"span past the knots", 3, {0, 0, 0, 1, 1, 1}, 3, 0.5, {}},
        {"order 0", 0, {0, 1}, 0, 0.5, {}},
        {"order above 16", 17, std::vector<double>(40, 0.0), 20, 0.0, {}},
    };
    for (const Row& r : rows) {
        // The buffer holds 17 values, one more than the highest order, and is filled with -7 so
        // that any slot the call leaves untouched shows up. A refused call has to clear it as
        // well.
        std::vector<double> out(17, -7.0);
        const int ok = nc_nurbs_basis(r.order, 0, r.knots, r.span, r.u, out);
        EXPECT_EQ(ok, r.want.empty() ? 0 : 1) << r.name;
        for (size_t i = 0; i < out.size(); ++i) {
            // Slots past the expected values must be 0, and for a refused row that means all 17.
            const double want = i < r.want.size() ? r.want[i] : 0.0;
            EXPECT_NEAR(out[i], want, 1e-15) << r.name << " function " << i;
        }
    }
}

TEST(NurbsEvaluation, SpansOfZeroWidthAreSkipped)
{
    // Order 3 with the inner knot 0.5 doubled: span 3 from 0.5 to 0.5 has no width.
    const NurbsCurve c =
        make_curve(3, {{0, 0, 0, 1}, {2, 2, 0, 1}, {4, 0, 0, 1}, {6, 2, 0, 1}, {8, 0, 0, 1}}, {0, 0, 0, 0.5, 0.5, 1, 1, 1});
    struct Row {
        int32_t span;
        int usable;
    };
    // Five points of order 3 allow spans 2 to 4. Spans 1 and 5 lie outside that range and have
    // equal knots besides, while span 3 is allowed by the order but has no width.
    const Row rows[] = {{1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(nc_nurbs_span_usable(c, r.span), r.usable) << "span " << r.span;
        if (!r.usable) {
            EXPECT_EQ(nc_nurbs_span_length(c, r.span), 0.0) << "span " << r.span;
        }
        else EXPECT_GT(nc_nurbs_span_length(c, r.span), 0.0) << "span " << r.span;
    }
    // The total is the sum over the usable spans, so an empty span adds nothing to it.
    EXPECT_DOUBLE_EQ(nc_nurbs_length(c), nc_nurbs_span_length(c, 2) + nc_nurbs_span_length(c, 4));
    std::vector<int32_t> spans;
    nc_nurbs_steps(c, 1.0, [&](const NurbsStep& s) {
        // A span is noted only when it differs from the one before. The list therefore shows the
        // order of the walk, and a return to an earlier span would appear as an extra entry.
        if (spans.empty() || spans.back() != s.span) spans.push_back(s.span);
        return true;
    });
    EXPECT_EQ(spans, (std::vector<int32_t>{2, 4}));
    // The double knot makes the curve pass through the middle control point.
    EXPECT_EQ(at(c, 2, 0.5), (NcVec{4, 0, 0}));
    // The same parameter is taken from the other side, as the start of span 4 instead of the end
    // of span 2. Equal points mean the curve has no gap across the empty span.
    EXPECT_EQ(at(c, 4, 0.5), (NcVec{4, 0, 0}));
}

TEST(NurbsEvaluation, PointsARunStepsThrough)
{
    // A linear curve (order 2) of two straight spans, 10 and 4.5 long: its span lengths are
    // exact, so the parts per span are trunc(length / pitch) + 1.
    const NurbsCurve line = make_curve(2, {{0, 0, 0, 1}, {10, 0, 0, 1}, {10, 4.5, 0, 1}}, {0, 0, 1, 2, 2});
    const NurbsCurve circle = quarter_circle();
    // The expected parts come from the length the code itself measures, because the walk divides
    // that chord length and not the true arc.
    const double arc = nc_nurbs_span_length(circle, 2);
    struct Row {
        const char* name;
        const NurbsCurve* curve;
        double pitch;
        std::vector<int32_t> parts;  // per usable span
    };
    // With pitch 3 the spans give trunc(3.33) + 1 = 4 and trunc(1.5) + 1 = 2 parts. A span that is
    // an exact multiple of the pitch still gets the extra part, so length 10 at pitch 1 makes 11
    // and each step stays below the pitch.
    const Row rows[] = {
        {"pitch 1", &line, 1.0, {11, 5}},
        {"pitch 0.5", &line, 0.5, {21, 10}},
        {"pitch 3", &line, 3.0, {4, 2}},
        {"pitch longer than the curve", &line, 20.0, {1, 1}},
        {"no pitch counts as 1", &line, 0.0, {11, 5}},
        {"quarter circle", &circle, 0.1, {int32_t(std::trunc(arc / 0.1)) + 1}},
    };
    for (const Row& r : rows) {
        const NurbsCurve& c = *r.curve;
        std::vector<int32_t> parts;
        std::vector<NurbsStep> steps;
        const int32_t result = nc_nurbs_steps(c, r.pitch, [&](const NurbsStep& s) {
            steps.push_back(s);
            return true;
        });
        ASSERT_EQ(result, kNurbsStepsDone) << r.name;
        for (const NurbsStep& s : steps) {
            // Steps count from j = 1 within a span, so the first step of each span supplies its
            // number of parts. The start of the span is not reported, being the end of the one
            // before or the position the run is already at.
            if (s.j == 1) parts.push_back(s.parts);
            const double t0 = c.knots[size_t(s.span)], t1 = c.knots[size_t(s.span) + 1];
            // The last point of a span lies exactly at its end knot; the others evenly between.
            if (s.j == s.parts) {
                // Equality is exact here because t0 plus a rounded sum of fractions could miss the
                // knot by a last digit, and the next span starts from that knot.
                EXPECT_EQ(s.t, t1) << r.name;
            }
            else EXPECT_NEAR(s.t, t0 + s.j * (t1 - t0) / s.parts, 1e-15) << r.name;
        }
        EXPECT_EQ(parts, r.parts) << r.name;
        // front() and back() below need at least one step.
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.front().firstOfCurve, 1) << r.name;
        EXPECT_EQ(steps.back().lastOfCurve, 1) << r.name;
        // The first and last step carry their flags. The sums add that no step in between does,
        // for instance at the border of two spans.
        int32_t firsts = 0, lasts = 0;
        for (const NurbsStep& s : steps) {
            firsts += s.firstOfCurve;
            lasts += s.lastOfCurve;
        }
        EXPECT_EQ(firsts, 1) << r.name;
        EXPECT_EQ(lasts, 1) << r.name;
    }
    // The end knots give the control points themselves on the linear curve.
    std::vector<NcVec> ends;
    nc_nurbs_steps(line, 1.0, [&](const NurbsStep& s) {
        // The list has two entries for three control points, since the start (0, 0, 0) is not a
        // step.
        if (s.j == s.parts) ends.push_back(s.point);
        return true;
    });
    EXPECT_EQ(ends, (std::vector<NcVec>{{10, 0, 0}, {10, 4.5, 0}}));
    // A stop asked for ends the walk; an unchecked curve is not walked at all.
    int32_t seen = 0;
    // The third call returns false and the walk ends there, so the step that asks for the stop has
    // already been handed over and counts in seen.
    EXPECT_EQ(nc_nurbs_steps(line, 1.0, [&](const NurbsStep&) { return ++seen < 3; }), kNurbsStepsStopped);
    EXPECT_EQ(seen, 3);
    NurbsCurve unchecked = line;
    // The data is still the good curve from above. The flag alone decides that no step is handed
    // out.
    unchecked.valid = 0;
    EXPECT_EQ(nc_nurbs_steps(unchecked, 1.0, [&](const NurbsStep&) { return true; }), kNurbsStepsNoCurve);
}

// The count is trunc(length / pitch) + 1, which is at least 1 even for a length of 0.
TEST(NurbsEvaluation, SpanParts)
{
    struct Row {
        double length, pitch;
        int32_t want;
    };
    // Examples are 10 / 0.3 = 33.3, giving 34, and a pitch of -1 that counts as 1, giving 6 for
    // length 5. The quotient 1e303 does not fit an int32_t and has to be limited to
    // kNurbsMaxSpanParts, and a NaN length falls back to one part.
    const Row rows[] = {
        {0, 1, 1}, {0.99, 1, 1}, {1.0, 1, 2}, {10, 1, 11}, {10, 0.3, 34}, {5, -1, 6},
        {1e300, 1e-3, kNurbsMaxSpanParts}, {std::nan(""), 1, 1},
    };
    for (const Row& r : rows) EXPECT_EQ(nc_nurbs_span_parts(r.length, r.pitch), r.want) << r.length << " " << r.pitch;
}

namespace {

// A program read block by block as the run's generator reads it, up to its end or an alarm.
struct CurveProgram : Reader {
    // With 3 a coordinate counts as written. With 0, as in the least-increment row below, X1000
    // becomes 1.
    explicit CurveProgram(int32_t decimalPoint = 3)
    {
        ctl.decimalPoint = decimalPoint;
        nc_reset_state(nc);
    }
    // Tests that have to change the modal state before the first line call open() and run()
    // themselves. Several read() calls on one object go over the same curve buffers.
    void read(const std::string& text)
    {
        open(text);
        run();
    }
    const NurbsCurve& c() const { return nc.nurbs; }
    NcVec pole(int32_t i) const { return {c().x[size_t(i)], c().y[size_t(i)], c().z[size_t(i)]}; }
};

} // namespace

// A curve needs points + order knots: each point line brings one, and the lines after the last
// point bring one more per order. The rows vary what a line may leave out, and the result must be
// the complete curve.
TEST(NurbsReading, ProgramsOfEveryForm)
{
    struct Row {
        const char* name;
        int32_t decimalPoint;  // 3 NORMAL: every value as written
        std::string program;
        int32_t order, points, knots;
        // An empty list means that the row does not compare this part.
        std::vector<NcVec> poles;
        std::vector<double> weights, knotVector;
        NcVec end;
    };
    // The four point lines carry the knots 0, and the four lines with K alone complete the 4 + 4 =
    // 8.
    const std::string cubic = "K0. X0. Y0. Z0. R1.\nK0. X1. Y2.\nK0. X3. Y2. Z1.\nK0. X4. Y0. Z2.\nK1.\nK1.\nK1.\nK1.\n";
    // In the incremental row the first point is (10, 10, 5) + (1, 0, 0) = (11, 10, 5), and the
    // second adds (2, 3, 0) to that point, not to the start. In the G132 row Q carries the knots,
    // so the K9. on its first line must not end up in the knot vector.
    const Row rows[] = {
        {"P4 K0 with X, Y, Z and R on the first line", 3, "G06.2 P4 " + cubic + "G01 X9.\n", 4, 4, 8,
         {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 2}}, {1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}, {4, 0, 2}},
        {"the order 4 when no P is given", 3, "G06.2 " + cubic, 4, 4, 8, {}, {1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1},
         {4, 0, 2}},
        {"weights as written, missing ones 1", 3,
         "G06.2 P3 K0. X0. Y0. Z0. R2.\nK0. X1. Y1. R0.5\nK0. X2. Y0.\nK1.\nK1.\nK1.\n", 3, 3, 6, {}, {2, 0.5, 1},
         {0, 0, 0, 1, 1, 1}, {2, 0, 0}},
        {"missing coordinates from the previous point, on the first line from the position", 3,
         "G00 X5. Y6. Z7.\nG06.2 P2 K0. R1.\nK0. X8.\nK1. Z9.\nK2.\nK2.\n", 2, 3, 5, {{5, 6, 7}, {8, 6, 7}, {8, 6, 9}},
         {1, 1, 1}, {0, 0, 1, 2, 2}, {8, 6, 9}},
        {"incremental coordinates", 3, "G00 X10. Y10. Z5.\nG91 G06.2 P2 K0. X1. Y0. Z0.\nK0. X2. Y3.\nK1.\nK1.\n",
         2, 2, 4, {{11, 10, 5}, {13, 13, 5}}, {1, 1}, {0, 0, 1, 1}, {13, 13, 5}},
        {"G132 with the knot letter Q", 3, "G132 P2 Q0. X0. Y0. K9. Z0.\nQ0. X5. R1.\nQ1.\nQ1.\n", 2, 2, 4,
         {{0, 0, 0}, {5, 0, 0}}, {1, 1}, {0, 0, 1, 1}, {5, 0, 0}},
        // Coordinates in least increments; weights and knots as written.
        {"a least-increment controller", 0, "G06.2 P2 K0 X1000 Y2000 Z0 R1\nK0 X3000 R2\nK1\nK1\n", 2, 2, 4,
         {{1, 2, 0}, {3, 2, 0}}, {1, 2}, {0, 0, 1, 1}, {3, 2, 0}},
        {"comments pass over their letters", 3,
         "G06.2 P2 K0. X0. Y0. Z0. (FIRST POINT R0 K7)\nK0. X4. (XYZ)\n(ONLY A COMMENT) K1.\nK1.\n", 2, 2, 4,
         {{0, 0, 0}, {4, 0, 0}}, {1, 1}, {0, 0, 1, 1}, {4, 0, 0}},
        {"order 1: the line that ends the points carries the last knot", 3,
         "G06.2 P1 K0. X1. Y0. Z0.\nK1. X2.\nK2.\nG01 X7.\n", 1, 2, 3, {{1, 0, 0}, {2, 0, 0}}, {1, 1}, {0, 1, 2},
         {2, 0, 0}},
        {"knot lines leave the position alone", 3, "G06.2 P2 K0. X0. Y0. Z0.\nK0. X3.\nK1.\nK1. X50. Y50. R7.\n", 2,
         2, 4, {{0, 0, 0}, {3, 0, 0}}, {1, 1}, {0, 0, 1, 1}, {3, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CurveProgram t(r.decimalPoint);
        t.read(r.program);
        EXPECT_EQ(t.nc.nc_alarm, 0);
        EXPECT_EQ(t.c().fault, kNurbsOk);
        EXPECT_EQ(t.c().valid, 1);
        EXPECT_EQ(t.c().order, r.order);
        EXPECT_EQ(t.c().pointCount, r.points);
        EXPECT_EQ(t.c().knotCount, r.knots);
        for (size_t i = 0; i < r.poles.size(); ++i) expect_vec(t.pole(int32_t(i)), r.poles[i]);
        for (size_t i = 0; i < r.weights.size(); ++i) EXPECT_EQ(t.c().weight[i], r.weights[i]) << "weight " << i;
        for (size_t i = 0; i < r.knotVector.size(); ++i) EXPECT_EQ(t.c().knots[i], r.knotVector[i]) << "knot " << i;
        // A G01 after the curve replaces the motion and the position, so the state left by the
        // curve can be checked only in the rows without one.
        if (r.program.find("G01 X") == std::string::npos) {
            // G06.2 and G132 both leave the motion code 132.
            EXPECT_EQ(t.m().motion, 132);
            // After the curve both ends of the move stand at the last control point, so the next
            // block starts from there. In the row with X50. Y50. on a knot line this shows that
            // those words did not move it.
            expect_vec(t.m().start, r.end);
            expect_vec(t.m().end, r.end);
            EXPECT_EQ(t.m().moves, 1);
        }
    }
}

// The feed is taken from the first line of the curve and holds for that curve, while the modal
// feed keeps its earlier value.
TEST(NurbsReading, FeedOfTheFirstLine)
{
    struct Row {
        const char* name;
        int32_t feedMode;  // 0 DIRECT, 1 INDIRECT, 2 AUTO1
        const char* first;
        double feed;
    };
    // In AUTO1 the table is used only when F has a single character before the next letter. F3K0.
    // looks up entry 3 and gives 1234, but the blank in "F3 K0." counts as a second character and
    // the feed is 3.
    const Row rows[] = {
        {"plain", 0, "G06.2 P2 F450. K0. X0. Y0. Z0.\n", 450},
        {"from the table", 1, "G06.2 P2 F3 K0. X0. Y0. Z0.\n", 1234},
        {"AUTO1 with one character", 2, "G06.2 P2 F3K0. X0. Y0. Z0.\n", 1234},
        {"AUTO1 with a blank after it", 2, "G06.2 P2 F3 K0. X0. Y0. Z0.\n", 3},
        {"AUTO1 with more", 2, "G06.2 P2 F300. K0. X0. Y0. Z0.\n", 300},
        {"none: the modal feed", 0, "G06.2 P2 K0. X0. Y0. Z0.\n", 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CurveProgram t;
        t.ctl.feedMode = r.feedMode;
        t.mem.feedTable[3] = 1234.0f;
        // The leading G01 sets a modal feed that the curve could disturb, and the F7. on the
        // second line must have no effect.
        t.read(std::string("G01 X0. F100.\n") + r.first + "K0. X1. F7.\nK1.\nK1.\n");
        EXPECT_EQ(t.nc.nc_alarm, 0);
        EXPECT_EQ(t.m().feed, r.feed);
        // With feed mode 1 the F100. of the G01 line is itself a table number, so the modal feed
        // is entry 100 and not the value 100.
        EXPECT_EQ(t.s().modalFeed, r.feedMode == 1 ? double(t.mem.feedTable[100]) : 100.0);
    }
}

// Every check of a curve: the alarm of the table, the fault and the line it was found on; the
// curve is not evaluated afterwards.
TEST(NurbsReading, CurvesThatCannotBeUsed)
{
    std::string many;
    for (int i = 0; i <= 1000; ++i) many += "K0. X" + std::to_string(i) + ".\n";
    std::string tooManyKnots = "G06.2 P16 K0. X0.\n";
    for (int i = 1; i < 1000; ++i) tooManyKnots += "K0. X" + std::to_string(i) + ".\n";
    tooManyKnots += "K1.\n";
    struct Row {
        const char* name;
        std::string program;
        int32_t fault, line;
        bool compensation = false;
    };
    const Row rows[] = {
        {"more than 1000 control points", "G06.2 P2 " + many + "K1.\nK1.\n", kNurbsTooManyPoints, 1001},
        {"more than 1010 knots", tooManyKnots, kNurbsTooManyKnots, 1001},
        {"order 0", "G06.2 P0 K0. X0.\nK0. X1.\nK1.\n", kNurbsBadOrder, 1},
        {"order 17", "G06.2 P17 K0. X0.\nK0. X1.\nK1.\n", kNurbsBadOrder, 1},
        {"a negative order", "G06.2 P-3 K0. X0.\n", kNurbsBadOrder, 1},
        {"fewer points than the order", "G06.2 P4 K0. X0.\nK0. X1.\nK0. X2.\nK1.\nK1.\nK1.\nK1.\n",
         kNurbsTooFewPoints, 4},
        {"no point at all", "G06.2 P2 K0.\nK1.\n", kNurbsTooFewPoints, 1},
        {"decreasing knots", "G06.2 P2 K0. X0.\nK2. X1.\nK1.\nK3.\n", kNurbsDecreasingKnot, 3},
        {"a missing knot after a positive one", "G06.2 P2 K0. X0.\nK1. X1.\nX2.\nK2.\nK2.\n", kNurbsDecreasingKnot, 3},
        {"a weight of 0", "G06.2 P2 K0. X0. R1.\nK0. X1. R0.\nK1.\nK1.\n", kNurbsBadWeight, 2},
        {"a negative weight", "G06.2 P2 K0. X0. R-1.\nK0. X1.\nK1.\nK1.\n", kNurbsBadWeight, 1},
        {"an R without a value", "G06.2 P2 K0. X0. R\nK0. X1.\nK1.\nK1.\n", kNurbsBadWeight, 1},
        {"the program ends inside the knots", "G06.2 P2 K0. X0.\nK0. X1.\nK1.\n", kNurbsInputEnded, 3},
        {"the end character inside the points", "G06.2 P2 K0. X0.\nK0. X1.\n%\nK1.\nK1.\n", kNurbsInputEnded, 3},
        {"under cutter compensation", "G06.2 P2 K0. X0.\nK0. X1.\nK1.\nK1.\n", kNurbsCompensation, 1, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CurveProgram t;
        t.ctl.startChar = '%';
        t.open(r.program);
        if (r.compensation) {
            // The state is set between open() and run(), so compensation is in force when the
            // first line of the curve is read.
            t.s().compSide = 1;
            t.m().radiusOffset = 5.0;
        }
        t.run();
        EXPECT_EQ(t.nc.nc_alarm, kNcAlarmNurbs);
        EXPECT_EQ(t.c().fault, r.fault);
        EXPECT_EQ(t.c().faultLine, r.line);
        EXPECT_EQ(t.c().valid, 0);
        // After each fault the walk refuses the curve as well, so the points already in the
        // buffers cannot be run.
        EXPECT_EQ(nc_nurbs_steps(t.c(), 1.0, [](const NurbsStep&) { return true; }), kNurbsStepsNoCurve);
    }
    // A line the input refuses inside a curve keeps its own alarm; the curve is not used.
    CurveProgram refused;
    // The # on the second line is not among these characters. The run ends with alarm 4 instead of
    // kNcAlarmNurbs, and the curve notes that its input ended.
    refused.ctl.checkChars = std::string("GKXYZRP. \n");
    refused.open("G06.2 P2 K0. X0.\nK0. X1. #\nK1.\nK1.\n");
    refused.run();
    EXPECT_EQ(refused.nc.nc_alarm, 4);
    EXPECT_EQ(refused.c().fault, kNurbsInputEnded);
    EXPECT_EQ(refused.c().valid, 0);

    // Compensation on without an offset changes no path: the curve is used.
    CurveProgram zero;
    zero.open("G06.2 P2 K0. X0.\nK0. X1.\nK1.\nK1.\n");
    // The side is the same as in the refused row above, and only the offset differs, 0 instead of
    // 5.
    zero.s().compSide = 1;
    zero.m().radiusOffset = 0.0;
    zero.run();
    EXPECT_EQ(zero.nc.nc_alarm, 0);
    EXPECT_EQ(zero.c().valid, 1);
}

// The check of a whole curve. Program text cannot spell a value that is not finite (a value
// ends at the next letter and is at most 79 characters long), so those rows put the values into
// the buffers.
TEST(NurbsReading, CheckOfAWholeCurve)
{
    const double inf = INFINITY, nan = std::nan("");
    const std::vector<Pole> line = {{0, 0, 0, 1}, {1, 0, 0, 1}};
    struct Row {
        const char* name;
        int32_t order;
        std::vector<Pole> poles;
        std::vector<double> knots;
        int32_t want;
    };
    // Every row has points + order knots, 2 + 17 = 19 for order 17, so a wrong count cannot be
    // what refuses it. In the last three rows all values are finite and only the arithmetic
    // overflows: 1.7e308 - (-1.7e308) exceeds the range of a double, and so does 1e300 * 1e300.
    const Row rows[] = {
        {"a usable curve", 2, line, {0, 0, 1, 1}, kNurbsOk},
        {"order 0", 0, line, {0, 0}, kNurbsBadOrder},
        {"order 17", 17, line, std::vector<double>(19, 0.0), kNurbsBadOrder},
        {"fewer points than the order", 3, line, {0, 0, 0, 1, 1}, kNurbsTooFewPoints},
        {"decreasing knots", 2, line, {0, 1, 0.5, 1}, kNurbsDecreasingKnot},
        {"a weight of 0", 2, {{0, 0, 0, 1}, {1, 0, 0, 0}}, {0, 0, 1, 1}, kNurbsBadWeight},
        {"an infinite coordinate", 2, {{0, 0, 0, 1}, {inf, 0, 0, 1}}, {0, 0, 1, 1}, kNurbsNotFinite},
        {"a NaN coordinate", 2, {{0, nan, 0, 1}, {1, 0, 0, 1}}, {0, 0, 1, 1}, kNurbsNotFinite},
        {"a NaN weight", 2, {{0, 0, 0, nan}, {1, 0, 0, 1}}, {0, 0, 1, 1}, kNurbsNotFinite},
        {"an infinite knot", 2, line, {0, 0, 1, inf}, kNurbsNotFinite},
        {"a knot range that is not finite", 2, line, {-1.7e308, -1.7e308, 1.7e308, 1.7e308}, kNurbsNotFinite},
        {"a length that is not finite", 2, {{-1.7e308, 0, 0, 1}, {1.7e308, 0, 0, 1}}, {0, 0, 1, 1}, kNurbsNotFinite},
        {"weighted points that overflow", 2, {{1e300, 0, 0, 1e300}, {1e300, 1, 0, 1e300}}, {0, 0, 1, 1},
         kNurbsNotFinite},
    };
    for (const Row& r : rows) {
        NurbsCurve c = make_curve(r.order, r.poles, r.knots);
        EXPECT_EQ(nc_nurbs_check(c), r.want) << r.name;
    }
    // A point that is not finite is never handed out: the walk and the drawing stop before it.
    NurbsCurve c = make_curve(2, {{0, 0, 0, 1}, {1, 0, 0, 1}, {nan, 0, 0, 1}}, {0, 0, 1, 2, 2});
    std::vector<NcVec> points;
    // make_curve marks the curve valid without the check, so the walk itself has to find the NaN.
    // The first span has length 1 and gives trunc(1 / 0.25) + 1 = 5 good points before the second
    // span touches the bad one.
    EXPECT_EQ(nc_nurbs_steps(c, 0.25, [&](const NurbsStep& s) {
                  points.push_back(s.point);
                  return true;
              }),
              kNurbsStepsNotFinite);
    ASSERT_EQ(points.size(), 5u);  // the first span only
    for (const NcVec& p : points) EXPECT_TRUE(std::isfinite(p[0]));
}

TEST(NurbsReading, BuffersAreKeptAndFreed)
{
    CurveProgram t;
    // A program without a curve costs no buffers, since they are made when the first curve is
    // read.
    EXPECT_EQ(t.c().allocated, 0);
    t.read("G06.2 P2 K0. X0.\nK0. X1.\nK1.\nK1.\n");
    EXPECT_EQ(t.c().allocated, 1);
    // The buffers take the full limits and not the size of this two-point curve, so a longer curve
    // fits without a new allocation.
    EXPECT_EQ(t.c().x.size(), size_t(kNurbsMaxPoints));
    EXPECT_EQ(t.c().knots.size(), size_t(kNurbsMaxKnots));
    // A second curve over the first: the knots a line leaves out are 0, not the old ones.
    t.read("G06.2 P2 K5. X0.\nK5. X1.\nK7.\nK7.\n");
    EXPECT_EQ(t.c().knots[0], 5.0);
    // The second line has no K. If the entry were left as it was, the 5 of the previous curve
    // would stay in it.
    t.read("G06.2 P2 K0. X0.\nX1.\nK1.\nK1.\n");
    EXPECT_EQ(t.c().knots[1], 0.0);
    EXPECT_EQ(t.c().valid, 1);
    nc_nurbs_free(t.nc.nurbs);
    EXPECT_EQ(t.c().allocated, 0);
    // Freeing also withdraws the valid flag, because a curve still marked usable would send the
    // walk into empty buffers.
    EXPECT_EQ(t.c().valid, 0);
    EXPECT_TRUE(t.c().x.empty());
    t.read("G06.2 P2 K0. X0.\nK0. X1.\nK1.\nK1.\n");
    EXPECT_EQ(t.c().allocated, 1);
    EXPECT_EQ(t.c().valid, 1);
}

namespace {

// The points the path drawing hands over, and where the span marks go.
struct Recorder : NurbsPointSink {
    // points and joins grow together, one entry per call, so the same index belongs to the same
    // point.
    std::vector<NcVec> points, marks;
    std::vector<int32_t> joins;
    void nurbs_point(const NcVec& p, int32_t join) override
    {
        points.push_back(p);
        joins.push_back(join);
    }
    void nurbs_span_mark(const NcVec& p) override { marks.push_back(p); }
};

} // namespace

// The length offset and the rotation are set after the program is read. The stored control points
// are therefore plain, and the drawing has to apply both itself.
TEST(NurbsDrawing, PointsOnTheCuttingSide)
{
    struct Row {
        const char* name;
        int32_t construction;
        bool lengthOffset, rotated;
    };
    const Row rows[] = {
        {"plain", 0, false, false},
        {"with span marks", 1, false, false},
        {"raised by the length offset", 0, true, false},
        {"turned by G68", 1, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CurveProgram t;
        t.read("G06.2 P2 K0. X0. Y0. Z0.\nK0. X4. Y0.\nK1. X4. Y3.\nK2.\nK2.\n");
        ASSERT_EQ(t.c().valid, 1);
        if (r.lengthOffset) {
            t.s().lengthComp = 1;
            t.m().lengthOffset = 10.0;
        }
        if (r.rotated) {
            // A quarter turn about the origin in the plane.
            t.s().rotationState = 2;
            t.s().rotationLevels = 1;
            t.s().rotationAxes[0] = {0, 1, 2};
            // With cosine 0 and sine 1 a point (x, y) goes to (-y, x), so the curve's end (4, 3)
            // is drawn at (-3, 4).
            t.s().rotationCos[0] = 0.0;
            t.s().rotationSin[0] = 1.0;
            t.s().rotationCentre[0] = {0, 0, 0};
        }
        Recorder rec;
        ASSERT_EQ(nc_nurbs_draw(t.nc, 1.0, r.construction, rec), 1);
        // Two spans of 4 and 3: 5 and 4 parts, each drawn from its start to its end knot.
        ASSERT_EQ(rec.points.size(), size_t(6 + 5));
        // Only the very first point starts a new line. The second span is joined to the first
        // although its start is handed over again.
        EXPECT_EQ(rec.joins.front(), 0);
        for (size_t i = 1; i < rec.joins.size(); ++i) EXPECT_EQ(rec.joins[i], 1);
        auto mapped = [&](NcVec p) {
            if (r.rotated) p = {-p[1], p[0], p[2]};
            if (r.lengthOffset) p[2] += 10.0;
            return p;
        };
        expect_vec(rec.points.front(), mapped({0, 0, 0}), 1e-12);
        // Points 5 and 6 are the end of the first span and the start of the second, the same place
        // handed over twice.
        expect_vec(rec.points[5], mapped({4, 0, 0}), 1e-12);
        expect_vec(rec.points[6], mapped({4, 0, 0}), 1e-12);
        expect_vec(rec.points.back(), mapped({4, 3, 0}), 1e-12);
        if (r.construction) {
            // A mark goes to the start of each span, so two spans give two marks and the end of
            // the curve has none.
            ASSERT_EQ(rec.marks.size(), 2u);
            expect_vec(rec.marks[0], mapped({0, 0, 0}), 1e-12);
            expect_vec(rec.marks[1], mapped({4, 0, 0}), 1e-12);
        } else {
            EXPECT_TRUE(rec.marks.empty());
        }
    }
    // A curve that could not be used draws nothing.
    CurveProgram bad;
    // The weight 0 on the second line makes the reader refuse the curve. Drawing it returns 0 and
    // hands over no point.
    bad.read("G06.2 P2 K0. X0.\nK0. X1. R0.\nK1.\nK1.\n");
    Recorder rec;
    EXPECT_EQ(nc_nurbs_draw(bad.nc, 1.0, 1, rec), 0);
    EXPECT_TRUE(rec.points.empty());
}

namespace {

struct CapturedMessages : MessageNotifier {
    std::vector<std::string> boxes;
    void message_box(std::string_view text, std::string_view caption) override
    {
        // Caption and text are kept as one string, so a comparison covers both.
        boxes.push_back(std::string(caption) + "|" + std::string(text));
    }
    bool question_yes_no(std::string_view, std::string_view) override { return false; }
    void log_append(std::string_view) override {}
};

} // namespace

// Every fault the reader and the run raise has its own words in the alarm, with the line.
TEST(NurbsReading, EveryFaultHasItsMessage)
{
    const int32_t faults[] = {kNurbsTooManyPoints, kNurbsTooManyKnots, kNurbsBadOrder,     kNurbsTooFewPoints,
                              kNurbsDecreasingKnot, kNurbsBadWeight,   kNurbsNotFinite,    kNurbsInputEnded,
                              kNurbsCompensation,   kNurbsNoCurve};
    CapturedMessages unnamed;
    AlarmInputs none;
    none.nurbsFault = 0;
    // Fault 0 names none of the faults and gives the general text, which the loop uses to tell
    // whether a fault has words of its own.
    msg_show_alarm(unnamed, 0, "x.nc", 100 + kNcAlarmNurbs, none);
    ASSERT_EQ(unnamed.boxes.size(), 1u);
    std::set<std::string> seen;
    for (int32_t f : faults) {
        CapturedMessages out;
        AlarmInputs in;
        in.nurbsFault = f;
        in.nurbsLine = 42;
        msg_show_alarm(out, 0, "x.nc", 100 + kNcAlarmNurbs, in);
        // The checks below read boxes[0], so the loop goes on only if exactly one box was shown.
        ASSERT_EQ(out.boxes.size(), 1u) << f;
        EXPECT_NE(out.boxes[0], unnamed.boxes[0]) << f;
        // The line number has to appear right after an opening bracket, which a 42 elsewhere in
        // the text would not satisfy.
        EXPECT_NE(out.boxes[0].find("(42"), std::string::npos) << out.boxes[0];
        seen.insert(out.boxes[0]);
    }
    // The set drops repeated texts, so two faults with the same message would make it smaller than
    // the list.
    EXPECT_EQ(seen.size(), std::size(faults));
}
