// NURBS curves: reading, checking and evaluation.
#include "nc/nc_nurbs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "nc/nc_block.h"
#include "nc/nc_context.h"
#include "nc/nc_input.h"
#include "nc/nc_next_move.h"
#include "nc/nc_rotation.h"
#include "nc/nc_words.h"

namespace {

// The buffers hold a curve of this shape: every index the evaluation takes lies inside them.
bool structure_ok(const NurbsCurve& c)
{
    return c.allocated && c.order >= 1 && c.order <= kNurbsMaxOrder && c.pointCount >= c.order &&
           c.pointCount <= kNurbsMaxPoints && c.knotCount == c.pointCount + c.order && c.knotCount <= kNurbsMaxKnots &&
           c.x.size() >= size_t(c.pointCount) && c.y.size() >= size_t(c.pointCount) &&
           c.z.size() >= size_t(c.pointCount) && c.weight.size() >= size_t(c.pointCount) &&
           c.knots.size() >= size_t(c.knotCount);
}

// The parameter of point j of m in [t0, t1]: the end knots exactly at both ends.
double span_parameter(double t0, double t1, int32_t j, int32_t m)
{
    if (j == 0) return t0;
    if (j == m) return t1;
    return t0 + j * ((t1 - t0) / m);
}

// What one line of the curve gave.
struct LineWords {
    std::array<bool, 3> axis{};
    bool weight = false, knot = false;
    double weightValue = 0, knotValue = 0;
};

// The F word of the first line: as written, or a feed-table entry where FEEDRATE takes the value
// as an index (INDIRECT always, AUTO1 and AUTO2 for a value of one or two characters).
double curve_feed(NcContext& nc, int32_t& pos, std::string_view text)
{
    const int32_t from = pos;
    const double value = nc_read_value_plain(nc, pos, text);
    const int32_t textLength = pos - from;
    const int32_t mode = nc.ctl.feedMode;
    const bool indexed = mode == 1 || ((mode == 2 || mode == 3) && textLength <= mode - 1);
    if (!indexed) return value;
    const double index = std::trunc(value);
    if (index >= 0.0 && index < double(kFeedTableCount)) return double(nc.feedTable[size_t(index)]);
    // No such entry: the feed is 0, as for an F word of a block.
    if (nc.warnings.feedIndexBad++ == 0) nc.warnings.feedIndexBadLine = nc.nc_line_count;
    return 0.0;
}

// Scans one line from `pos` to its end (or a NUL) in the order the curve's words are matched.
// Coordinates act as coordinate words only while control points are read.
void scan_line(NcContext& nc, NurbsCurve& c, std::string_view text, int32_t pos, bool first, bool points,
               LineWords& got)
{
    NcState& s = nc.state;
    const std::array<char, 3>& axisWord = nc.ctl.axisWord;
    const int32_t length = int32_t(text.size());
    while (pos >= 0 && pos < length) {
        const char ch = text[size_t(pos)];
        int32_t p = pos + 1;
        if (ch == '(') {
            // A comment's letters are no words.
            nc_skip_comment(p, text);
        } else if (ch == c.knotLetter) {
            got.knotValue = nc_read_value_plain(nc, p, text);
            got.knot = true;
        } else if (ch == axisWord[0] || ch == axisWord[1] || ch == axisWord[2]) {
            const int32_t a = ch == axisWord[0] ? 0 : ch == axisWord[1] ? 1 : 2;
            const double v = nc_read_value(nc, p, text);
            if (points) {
                if (s.lengthCancelPending == 1 && s.gCode != 49) s.lengthCancelPending = 2;
                nc_block_coordinate(nc, a, v);
                got.axis[size_t(a)] = true;
            }
        } else if (ch == 'R') {
            const double v = nc_read_value_plain(nc, p, text);
            if (points) {
                got.weight = true;
                got.weightValue = v;
            }
        } else if (first && ch == 'P') {
            c.order = nc_scan_int_to_letter(p, text);
        } else if (first && ch == 'F') {
            nc.move.feed = curve_feed(nc, p, text);
        }
        pos = std::max(p, pos + 1);
    }
}

std::string_view line_text(const NcContext& nc)
{
    std::string_view text = nc.nc_line;
    const size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

} // namespace

void nc_nurbs_alloc(NurbsCurve& curve)
{
    curve.x.assign(size_t(kNurbsMaxPoints), 0.0);
    curve.y.assign(size_t(kNurbsMaxPoints), 0.0);
    curve.z.assign(size_t(kNurbsMaxPoints), 0.0);
    curve.weight.assign(size_t(kNurbsMaxPoints), 1.0);
    curve.knots.assign(size_t(kNurbsMaxKnots), 0.0);
    curve.allocated = 1;
}

void nc_nurbs_free(NurbsCurve& curve)
{
    for (std::vector<double>* v : {&curve.x, &curve.y, &curve.z, &curve.weight, &curve.knots}) {
        v->clear();
        v->shrink_to_fit();
    }
    curve.allocated = 0;
    curve.valid = 0;
}

void nc_read_nurbs_block(NcContext& nc, int32_t start)
{
    NurbsCurve& c = nc.nurbs;
    NcMove& m = nc.move;
    if (!c.allocated) nc_nurbs_alloc(c);
    // A knot a line does not give reads 0, never a value of an earlier curve.
    std::fill(c.knots.begin(), c.knots.end(), 0.0);
    m.moves = 1;
    c.order = 4;
    c.pointCount = 0;
    c.knotCount = 0;
    c.valid = 0;
    c.fault = kNurbsOk;
    c.faultLine = 0;
    const int32_t firstLine = nc_current_line_number(nc);
    auto fault = [&](int32_t f) {
        if (c.fault != kNurbsOk || f == kNurbsOk) return;
        c.fault = f;
        c.faultLine = nc_current_line_number(nc);
    };

    bool points = true;
    int32_t pos = start;
    for (int32_t i = 0;; ++i) {
        LineWords got;
        scan_line(nc, c, line_text(nc), pos, i == 0, points, got);
        if (i == 0 && (c.order < 1 || c.order > kNurbsMaxOrder)) {
            fault(kNurbsBadOrder);
            break;
        }
        if (points && (got.axis[0] || got.axis[1] || got.axis[2] || got.weight)) {
            if (i >= kNurbsMaxPoints) {
                fault(kNurbsTooManyPoints);
                break;
            }
            // An axis the line does not give is the previous point's, which end still holds.
            const size_t at = size_t(i);
            c.x[at] = m.end[0];
            c.y[at] = m.end[1];
            c.z[at] = m.end[2];
            c.weight[at] = got.weight ? got.weightValue : 1.0;
            if (!(c.weight[at] > 0)) fault(kNurbsBadWeight);
            if (!std::isfinite(c.x[at]) || !std::isfinite(c.y[at]) || !std::isfinite(c.z[at])) fault(kNurbsNotFinite);
        } else if (points) {
            // The line that ends the control points carries the first knot after them; its
            // point is not part of the curve.
            points = false;
            c.pointCount = i;
            c.knotCount = i + c.order;
            if (c.knotCount > kNurbsMaxKnots) {
                fault(kNurbsTooManyKnots);
                break;
            }
            if (c.pointCount < c.order) fault(kNurbsTooFewPoints);
        }
        if (i < kNurbsMaxKnots) {
            const size_t at = size_t(i);
            c.knots[at] = got.knot ? got.knotValue : 0.0;
            if (i > 0 && c.knots[at] < c.knots[at - 1]) fault(kNurbsDecreasingKnot);
        }
        // The knots are complete with the last one; with order 1 that is the line that ended
        // the control points.
        if (!points && i + 1 >= c.knotCount) break;
        if (nc_read_next_line(nc) == 0 || nc_is_start_line(nc, nc.nc_line)) {
            fault(kNurbsInputEnded);
            break;
        }
        if (points) m.start = m.end;
        pos = 0;
    }

    if (c.fault == kNurbsOk) fault(nc_nurbs_check(c));
    // No offset path of a curve is defined: a compensated curve would be cut where the machine
    // does not go.
    if (c.fault == kNurbsOk && nc.state.compSide != 0 && m.radiusOffset != 0) {
        c.fault = kNurbsCompensation;
        c.faultLine = firstLine;
    }
    c.valid = c.fault == kNurbsOk && structure_ok(c) ? 1 : 0;
    // An alarm of the line input that ended the curve (a bad character, a line too long) is the
    // one the run reports.
    if (c.fault != kNurbsOk && nc.nc_alarm == 0) nc.nc_alarm = kNcAlarmNurbs;
}

int32_t nc_nurbs_check(const NurbsCurve& c)
{
    if (c.order < 1 || c.order > kNurbsMaxOrder) return kNurbsBadOrder;
    if (c.pointCount > kNurbsMaxPoints) return kNurbsTooManyPoints;
    if (c.knotCount > kNurbsMaxKnots) return kNurbsTooManyKnots;
    if (c.pointCount < c.order) return kNurbsTooFewPoints;
    if (!structure_ok(c)) return kNurbsTooFewPoints;
    for (int32_t i = 0; i < c.knotCount; ++i) {
        if (!std::isfinite(c.knots[size_t(i)])) return kNurbsNotFinite;
        if (i > 0 && c.knots[size_t(i)] < c.knots[size_t(i) - 1]) return kNurbsDecreasingKnot;
    }
    for (int32_t i = 0; i < c.pointCount; ++i) {
        const size_t at = size_t(i);
        if (!std::isfinite(c.weight[at]) || !std::isfinite(c.x[at]) || !std::isfinite(c.y[at]) ||
            !std::isfinite(c.z[at]))
            return kNurbsNotFinite;
        if (!(c.weight[at] > 0)) return kNurbsBadWeight;
    }
    // Values that are finite one by one can still make a curve whose length is not.
    const double range = c.knots[size_t(c.knotCount - 1)] - c.knots[0];
    if (!std::isfinite(range) || !std::isfinite(nc_nurbs_length(c))) return kNurbsNotFinite;
    return kNurbsOk;
}

void nc_nurbs_raise(NcContext& nc, int32_t fault)
{
    NurbsCurve& c = nc.nurbs;
    c.fault = fault;
    c.faultLine = nc.move.line;
    c.valid = 0;
    nc.nc_alarm = kNcAlarmNurbs;
}

int nc_nurbs_basis(int32_t order, int32_t, std::span<const double> knots, int32_t span, double u, std::span<double> out)
{
    std::fill(out.begin(), out.end(), 0.0);
    const int32_t k = order;
    if (k < 1 || k > kNurbsMaxOrder || out.size() < size_t(k)) return 0;
    const int64_t first = int64_t(span) - k + 1;
    if (first < 0 || int64_t(span) + k >= int64_t(knots.size())) return 0;
    // Row d holds N(j, d) for j = first + l; column k stays 0 for the term right of the span.
    double n[kNurbsMaxOrder + 1][kNurbsMaxOrder + 1] = {};
    n[1][k - 1] = 1.0;
    const double* t = knots.data() + first;
    for (int32_t d = 2; d <= k; ++d) {
        for (int32_t l = k - d; l <= k - 1; ++l) {
            double value = 0.0;
            const double left = t[l + d - 1] - t[l];
            if (left != 0.0) value += (u - t[l]) / left * n[d - 1][l];
            const double right = t[l + d] - t[l + 1];
            if (right != 0.0) value += (t[l + d] - u) / right * n[d - 1][l + 1];
            n[d][l] = value;
        }
    }
    for (int32_t l = 0; l < k; ++l) out[size_t(l)] = n[k][l];
    return 1;
}

int nc_nurbs_point(const NurbsCurve& curve, int32_t span, double u, NcVec& out)
{
    if (!structure_ok(curve) || span < curve.order - 1 || span > curve.pointCount - 1) return 0;
    std::array<double, kNurbsMaxOrder> basis{};
    const int32_t k = curve.order;
    if (!nc_nurbs_basis(k, curve.pointCount, std::span<const double>(curve.knots.data(), size_t(curve.knotCount)),
                        span, u, basis))
        return 0;
    double sum[3] = {0, 0, 0}, weights = 0;
    for (int32_t j = 0; j < k; ++j) {
        const size_t c = size_t(span - k + 1 + j);
        const double wn = curve.weight[c] * basis[size_t(j)];
        weights += wn;
        sum[0] += wn * curve.x[c];
        sum[1] += wn * curve.y[c];
        sum[2] += wn * curve.z[c];
    }
    const NcVec p{sum[0] / weights, sum[1] / weights, sum[2] / weights};
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return 0;
    out = p;
    return 1;
}

int nc_nurbs_span_usable(const NurbsCurve& curve, int32_t span)
{
    if (!structure_ok(curve) || span < curve.order - 1 || span > curve.pointCount - 1) return 0;
    return curve.knots[size_t(span)] < curve.knots[size_t(span) + 1] ? 1 : 0;
}

double nc_nurbs_span_length(const NurbsCurve& curve, int32_t span)
{
    if (!nc_nurbs_span_usable(curve, span)) return 0.0;
    const double t0 = curve.knots[size_t(span)], t1 = curve.knots[size_t(span) + 1];
    NcVec previous{}, p{};
    if (!nc_nurbs_point(curve, span, t0, previous)) return std::nan("");
    double length = 0;
    for (int32_t i = 1; i <= 10; ++i) {
        if (!nc_nurbs_point(curve, span, span_parameter(t0, t1, i, 10), p)) return std::nan("");
        length += std::hypot(p[0] - previous[0], p[1] - previous[1], p[2] - previous[2]);
        previous = p;
    }
    return length;
}

double nc_nurbs_length(const NurbsCurve& curve)
{
    if (!structure_ok(curve)) return 0.0;
    double length = 0;
    for (int32_t s = curve.order - 1; s <= curve.pointCount - 1; ++s) length += nc_nurbs_span_length(curve, s);
    return length;
}

int32_t nc_nurbs_span_parts(double spanLength, double movePitch)
{
    if (!(movePitch > 0)) movePitch = 1.0;
    const double parts = std::trunc(spanLength / movePitch) + 1.0;
    if (!(parts < double(kNurbsMaxSpanParts))) return std::isnan(parts) ? 1 : kNurbsMaxSpanParts;
    return parts < 1.0 ? 1 : int32_t(parts);
}

int32_t nc_nurbs_steps(const NurbsCurve& curve, double movePitch, const std::function<bool(const NurbsStep&)>& each)
{
    if (!curve.valid || !structure_ok(curve)) return kNurbsStepsNoCurve;
    int32_t last = -1;
    for (int32_t s = curve.order - 1; s <= curve.pointCount - 1; ++s)
        if (nc_nurbs_span_usable(curve, s)) last = s;
    bool first = true;
    for (int32_t s = curve.order - 1; s <= last; ++s) {
        if (!nc_nurbs_span_usable(curve, s)) continue;
        const int32_t m = nc_nurbs_span_parts(nc_nurbs_span_length(curve, s), movePitch);
        const double t0 = curve.knots[size_t(s)], t1 = curve.knots[size_t(s) + 1];
        for (int32_t j = 1; j <= m; ++j) {
            NurbsStep step;
            step.span = s;
            step.j = j;
            step.parts = m;
            step.t = span_parameter(t0, t1, j, m);
            if (!nc_nurbs_point(curve, s, step.t, step.point)) return kNurbsStepsNotFinite;
            step.firstOfCurve = first ? 1 : 0;
            step.lastOfCurve = s == last && j == m ? 1 : 0;
            first = false;
            if (!each(step)) return kNurbsStepsStopped;
        }
    }
    return kNurbsStepsDone;
}

int nc_nurbs_draw(const NcContext& nc, double movePitch, int32_t constructionPoint, NurbsPointSink& sink)
{
    const NurbsCurve& c = nc.nurbs;
    if (!c.valid || !structure_ok(c)) return 0;
    const int32_t toolAxis = nc.ctl.toolAxis;
    const bool lengthOn = nc.state.lengthComp != 0 && toolAxis >= 0 && toolAxis <= 2;
    bool first = true;
    for (int32_t s = c.order - 1; s <= c.pointCount - 1; ++s) {
        if (!nc_nurbs_span_usable(c, s)) continue;
        const int32_t m = nc_nurbs_span_parts(nc_nurbs_span_length(c, s), movePitch);
        const double t0 = c.knots[size_t(s)], t1 = c.knots[size_t(s) + 1];
        for (int32_t j = 0; j <= m; ++j) {
            NcVec p{};
            if (!nc_nurbs_point(c, s, span_parameter(t0, t1, j, m), p)) return 0;
            nc_rotate_point(nc, p);
            if (lengthOn) p[size_t(toolAxis)] += nc.move.lengthOffset;
            sink.nurbs_point(p, first ? 0 : 1);
            first = false;
            if (j == 0 && constructionPoint) sink.nurbs_span_mark(p);
        }
    }
    return 1;
}
