// NURBS curves: the curve of a G6.2 block (knot letter K) or a G132 block (knot letter Q) read
// from its lines into the curve buffers and checked, and its evaluation: the B-spline basis, the
// rational curve point, the length of a knot span and of the curve, the points a run steps
// through, and the points the path drawing joins (handed to a sink the view implements).
// Only a curve that was read completely and passed its checks is evaluated.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "nc/nc_state.h"

struct NcContext;

constexpr int32_t kNurbsMaxPoints = 1000;  // control points
constexpr int32_t kNurbsMaxKnots = 1010;
constexpr int32_t kNurbsMaxOrder = 16;
// The most parts a span is stepped or drawn in; no real span comes near it.
constexpr int32_t kNurbsMaxSpanParts = 100000000;

// The interpreter's alarm of a curve that cannot be used (AlarmCode 100 + it).
constexpr int32_t kNcAlarmNurbs = 14;

// Why a curve cannot be used.
enum NurbsFault : int32_t {
    kNurbsOk = 0,
    kNurbsTooManyPoints = 1,   // more than kNurbsMaxPoints control points
    kNurbsTooManyKnots = 2,    // more than kNurbsMaxKnots knots
    kNurbsBadOrder = 3,        // an order below 1 or above kNurbsMaxOrder
    kNurbsTooFewPoints = 4,    // fewer control points than the order
    kNurbsDecreasingKnot = 5,  // a knot below the one before it
    kNurbsBadWeight = 6,       // a weight not above 0
    kNurbsNotFinite = 7,       // a value (or a point of the curve) that is not finite
    kNurbsInputEnded = 8,      // the program ends before the last knot
    kNurbsCompensation = 9,    // read while cutter compensation is on with an offset
    kNurbsNoCurve = 10,        // a curve move without a curve read for it
};

// The current curve, one at a time. Coordinates are program coordinates after sign flips,
// incremental addition and scaling.
struct NurbsCurve {
    std::vector<double> x, y, z;  // kNurbsMaxPoints each once allocated
    std::vector<double> weight;   // kNurbsMaxPoints; 1.0 where a line gives no R
    std::vector<double> knots;    // kNurbsMaxKnots
    int32_t order = 4;            // k: the P word of the first line, 4 when absent
    int32_t pointCount = 0;       // n
    int32_t knotCount = 0;        // n + k
    int32_t allocated = 0;        // the five buffers exist
    char knotLetter = 'K';        // 'K' for G6.2, 'Q' for G132, set before the reader runs
    int32_t valid = 0;            // read completely and checked
    int32_t fault = kNurbsOk;     // NurbsFault of the last curve read
    int32_t faultLine = 0;        // the line it was found on
};

// Allocates the five buffers and sets `allocated`.
void nc_nurbs_alloc(NurbsCurve& curve);

// Frees them; `allocated` and `valid` become 0.
void nc_nurbs_free(NurbsCurve& curve);

// Reads the curve from position `start` of the current line (NcContext.nc_line) and the lines
// after it through nc_read_next_line, with the knot letter of NcContext.nurbs: on each line the
// knot letter (the knot, as written), the axis letters (coordinate words), R (the weight, as
// written), and on the first line P (the order) and F (the feed, by the FEEDRATE rule; the
// modal feed stays); comments are passed over. A line that gives none of the axes and R ends the
// control points; `order` knot-only lines end the curve. Missing coordinates are the previous
// point's, a missing weight is 1.0, a missing knot 0. The curve is then checked; a fault raises
// alarm kNcAlarmNurbs (NcContext.nc_alarm) with the fault and its line in the curve. Afterwards
// NcMove.start and end hold the last control point and NcMove.moves is 1.
void nc_read_nurbs_block(NcContext& nc, int32_t start);

// The checks of a whole curve before it is evaluated: its shape fits the buffers (order 1 to
// 16, at least `order` control points, at most 1000, knotCount = pointCount + order at most
// 1010), the knots do not decrease, every weight is above 0, and every value, the knot range
// and the curve's length are finite. Returns kNurbsOk or the NurbsFault found first.
int32_t nc_nurbs_check(const NurbsCurve& curve);

// Raises alarm kNcAlarmNurbs for the current move's curve with `fault` (a NurbsFault) at the
// move's line; the curve is not evaluated any more.
void nc_nurbs_raise(NcContext& nc, int32_t fault);

// The `order` basis functions that are not zero at u in knot span `span` (Cox-de Boor; a term
// whose knot difference is 0 counts 0), for control points span - order + 1 to span, into out.
// u may equal either end of the span. Returns 1, or 0 (out all 0) when the order, the span or
// the knots given do not fit.
int nc_nurbs_basis(int32_t order, int32_t pointCount, std::span<const double> knots, int32_t span, double u,
                   std::span<double> out);

// The rational curve point at u in span `span`: sum(w N P) / sum(w N) over the span's control
// points. Returns 1, or 0 (out left alone) when the span does not fit or the point is not finite.
int nc_nurbs_point(const NurbsCurve& curve, int32_t span, double u, NcVec& out);

// 1 when span s lies among the curve's spans order - 1 to pointCount - 1 and has width.
int nc_nurbs_span_usable(const NurbsCurve& curve, int32_t span);

// The length of span s: the ten chords between 11 evenly spaced parameters from its start to its
// end knot. 0 for a span that is not usable.
double nc_nurbs_span_length(const NurbsCurve& curve, int32_t span);

// The sum of the usable spans' lengths; 0 for a curve that is not valid.
double nc_nurbs_length(const NurbsCurve& curve);

// The parts a span of this length is stepped and drawn in: trunc(length / movePitch) + 1, at
// most kNurbsMaxSpanParts; a move pitch of 0 or less (or not a number) counts as 1.
int32_t nc_nurbs_span_parts(double spanLength, double movePitch);

// One point of the curve as a run steps through it: point j of the `parts` of span `span`, at
// parameter t (exactly the end knot at j = parts).
struct NurbsStep {
    int32_t span = 0, j = 0, parts = 0;
    double t = 0;
    NcVec point{};           // program coordinates
    int32_t firstOfCurve = 0;
    int32_t lastOfCurve = 0;
};

// Results of nc_nurbs_steps.
enum NurbsStepsResult : int32_t {
    kNurbsStepsDone = 1,
    kNurbsStepsStopped = 0,   // `each` asked to stop
    kNurbsStepsNotFinite = -1, // a point was not finite; the steps before it were handed out
    kNurbsStepsNoCurve = -2,   // the curve is not valid: nothing was handed out
};

// Hands every point a run steps through to `each`, span by span from the first usable span to
// the last, j = 1 to parts; `each` returns false to stop. Returns a NurbsStepsResult.
int32_t nc_nurbs_steps(const NurbsCurve& curve, double movePitch, const std::function<bool(const NurbsStep&)>& each);

// Where the path drawing puts the points of a curve: the view projects and joins them.
struct NurbsPointSink {
    virtual ~NurbsPointSink() = default;
    // A point on the cutting side (rotated, mirrored, with the tool-length offset); `join` 0 for
    // the first point of the curve, which only starts the line, else 1: a line from the last one.
    virtual void nurbs_point(const NcVec& point, int32_t join) = 0;
    // The construction-point mark at the first point of a span; the curve's pen is selected
    // again afterwards.
    virtual void nurbs_span_mark(const NcVec& point) = 0;
};

// The current curve as the path drawing shows it: each usable span in nc_nurbs_span_parts
// parts, the m + 1 points from its start to its end knot through the G68 rotation and the
// mirror, raised by the tool-length offset on the tool axis while length compensation is on;
// with `constructionPoint` a mark at the first point of every span. Stops at a point that is
// not finite. Returns 1 when the curve was drawn whole, else 0.
int nc_nurbs_draw(const NcContext& nc, double movePitch, int32_t constructionPoint, NurbsPointSink& sink);
