// Drawing of a move's path on the window.
#include "view/move_path.h"

#include <cmath>

#include "sim/run_state.h"
#include "nc/nc_nurbs.h"
#include "sim/run_step.h"

// Turns one move into lines on the shared window. draw_move_path projects program positions to
// screen points and joins them with pens from the set it is given, which draw_path_pens can
// supply. An arc becomes as many chords as draw_arc_segments returns, and in a rotated plane
// draw_offset_point places each chord end in space. A NURBS curve arrives point by point from the
// interpreter through a sink that uses the same projection. The selected pen is state of the
// drawing context, so each path selects its own before drawing.
void draw_offset_point(const NcVec& base, const NcVec& u, const NcVec& v, const NcVec& w, double a, double b,
                       double c, double m, NcVec& out)
{
    NcVec e{};
    double len = 0;
    for (size_t i = 0; i < 3; ++i) {
        e[i] = b * u[i] + c * v[i];
        len += e[i] * e[i];
    }
    len = std::sqrt(len);
    if (len == 0) return;
    for (size_t i = 0; i < 3; ++i) out[i] = base[i] + m * w[i] + a * e[i] / len;
}

// NaN has to leave here, because the cap test below would turn it into the full 65536 lines. With
// arc length 3, h 4 and pitch 0.5 the path is 5 long and gets 10 lines.
int32_t draw_arc_segments(double arcLength, double h, double movePitch)
{
    if (std::isnan(arcLength) || std::isnan(h)) return 0;
    if (!(movePitch > 0)) movePitch = 1.0;
    const double n = std::ceil(std::sqrt(arcLength * arcLength + h * h) / movePitch);
    // Written as a negation so that an infinite length also takes the cap and never reaches the
    // integer cast.
    if (!(n <= kMaxArcSegments)) return kMaxArcSegments;
    return n < 3 ? 3 : int32_t(n);
}

// Both indexes are checked for sign before the cast to size_t and against their own list, so -1 or
// an index past the end falls through to the named sets.
const PathPens& draw_path_pens(const DrawResources& res, int32_t pens, int32_t pluginModule, int32_t pathIndex)
{
    if (pluginModule >= 0 && pathIndex >= 0 && size_t(pluginModule) < res.pluginPathPens.size() &&
        size_t(pathIndex) < res.pluginPathPens[size_t(pluginModule)].size())
        return res.pluginPathPens[size_t(pluginModule)][size_t(pathIndex)];
    if (pens == kPensTopPath) return res.topPathPens;
    if (pens == kPensControlPath) return res.controlPathPens;
    return res.cutPathPens;
}

namespace {

// An axis number outside 0 to 2 would index past the vector, so the caller's default replaces it.
size_t axis(int32_t a, size_t fallback) { return a >= 0 && a <= 2 ? size_t(a) : fallback; }

// The points of a curve as the view draws them: projected, each joined to the one before by a
// two-point line with the curve's pen.
template <typename Project>
struct NurbsRasterSink : NurbsPointSink {
    RasterDC& w;
    const RasterPen& pen;
    const RasterPen& markPen;
    const Project& project;
    // The previous projected point, meaningful once a first point has arrived.
    RasterPoint last{};
    int32_t points = 0;

    NurbsRasterSink(RasterDC& dc, const RasterPen& p, const RasterPen& m, const Project& pr)
        : w(dc), pen(p), markPen(m), project(pr)
    {
    }
    // A point that doesn't join starts a new chain: it draws nothing but still becomes the start
    // of the next line.
    void nurbs_point(const NcVec& point, int32_t join) override
    {
        const RasterPoint q = project(point);
        if (join) {
            const RasterPoint line[2] = {last, q};
            raster_polyline(w, line);
        }
        last = q;
        ++points;
    }
    void nurbs_span_mark(const NcVec& point) override
    {
        const RasterPoint q = project(point);
        const RasterPoint square[5] = {{q.x - 1, q.y - 1}, {q.x - 1, q.y + 1}, {q.x + 1, q.y + 1},
                                       {q.x + 1, q.y - 1}, {q.x - 1, q.y - 1}};
        raster_select_pen(w, markPen);
        raster_polyline(w, square);
        // Later joins draw with whatever pen is selected, so the curve's pen has to come back
        // after the mark.
        raster_select_pen(w, pen);
    }
};

} // namespace

int draw_move_path(MovePathContext& ctx, const NcMove& move, const PathPens& pens)
{
    if (ctx.view.batchMode) return 0;
    RasterDC& w = ctx.window;
    if (!w.surface) return 0;
    raster_set_clip(w, ctx.draw.view_clip_region);
    // Both early returns lie above this change; from here every path runs to the end, where the
    // opaque background is set again.
    w.opaqueBackground = false;  // the gaps of dotted lines keep the picture

    KernelGridParams params;
    params.originX = ctx.grid.originX;
    params.originY = ctx.grid.originY;
    const double toolLength = ctx.runKind == kRunPathTip ? 0.0 : ctx.toolLength;
    // The one route from program coordinates to the window, shared by lines, arcs, curves and the
    // start mark, so that they meet on the same pixels.
    auto project = [&](const NcVec& p) {
        double g[3];
        sim_program_to_grid(params, ctx.axes, p, ctx.nc.origin, toolLength, g);
        int16_t sx, sy;
        draw_project_point16(ctx.view, g[0], g[1], g[2], sx, sy);
        return RasterPoint{sx, sy};
    };

    const double rapidFeed = ctx.settings.checks.rapidFeedThreshold;
    const bool fastLine = move.motion == 1 && !(move.feed < rapidFeed);
    int drawn = 0;
    const RasterPoint start = project(move.cutStart);
    auto line = [&](const RasterPen& pen) {
        const RasterPoint end = project(move.cutEnd);
        raster_select_pen(w, pen);
        raster_move_to(w, start.x, start.y);
        raster_line_to(w, end.x, end.y);
        drawn = 1;
    };

    switch (move.motion) {
    case 0:
        if (!ctx.hideRapid) line(pens.dot);
        break;
    case 1:
        line(fastLine ? pens.dashDot : pens.solid);
        break;
    case 2:
    case 3: {
        const size_t a1 = axis(ctx.nc.planeAxis1, 0), a2 = axis(ctx.nc.planeAxis2, 1), a3 = axis(ctx.nc.drillAxis, 2);
        const bool rotated3d = ctx.nc.rotationState == 2;
        const double h = rotated3d ? move.rise : move.cutEnd[a3] - move.cutStart[a3];
        const int32_t n = draw_arc_segments(move.arcLength, h, ctx.settings.define.move_pitch);
        // Leaving here keeps `drawn` at 0, so an arc with unusable numbers gets no start mark
        // either.
        if (n < 1 || !std::isfinite(move.sweep)) break;
        double step = move.sweep / n;
        // Motion 2 turns the other way: with the start direction along the first axis, a quarter
        // turn ends on the negative side of the second.
        if (move.motion == 2) step = -step;
        raster_select_pen(w, pens.solid);
        raster_move_to(w, start.x, start.y);
        const NcVec& c = move.cutCentre;
        const NcVec& u = move.startDir;
        NcVec p = move.cutStart;
        for (int32_t i = 1; i <= n; ++i) {
            const double f = double(i) / n;
            const double theta = i * step;
            // The radius blends linearly, so the last chord ends on endRadius: from 10 to 12 in 4
            // chords it reads 10.5, 11, 11.5, 12.
            const double r = (1.0 - f) * move.startRadius + f * move.endRadius;
            if (!rotated3d) {
                p[a1] = c[a1] + r * (std::cos(theta) * u[a1] - std::sin(theta) * u[a2]);
                p[a2] = c[a2] + r * (std::sin(theta) * u[a1] + std::cos(theta) * u[a2]);
                // Computed from the start each time rather than added up, so rounding doesn't
                // accumulate along a helix.
                p[a3] = move.cutStart[a3] + i * h / n;
            } else {
                // A point without direction stays where the chain is.
                draw_offset_point(c, u, move.startTangent, move.normal, r, std::cos(theta), std::sin(theta),
                                  move.rise * i / n, p);
            }
            const RasterPoint q = project(p);
            raster_line_to(w, q.x, q.y);
        }
        drawn = 1;
        break;
    }
    case 132:
        if (ctx.interpreter) {
            raster_select_pen(w, pens.solid);
            NurbsRasterSink sink(w, pens.solid, ctx.resources.constructionPen, project);
            nc_nurbs_draw(*ctx.interpreter, ctx.settings.define.move_pitch, ctx.settings.define.construction_point,
                          sink);
            drawn = sink.points > 0 ? 1 : 0;
        }
        break;
    default:
        break;
    }

    // NURBS moves are left out because the sink marks their spans itself.
    const bool marked = move.motion >= 0 && move.motion <= 3 && !(ctx.hideRapid && (move.motion == 0 || fastLine));
    if (ctx.settings.define.construction_point && marked && drawn) {
        const int32_t x = start.x, y = start.y;
        const RasterPoint mark[6] = {{x - 1, y - 1}, {x - 1, y + 1}, {x + 1, y + 1},
                                     {x + 1, y - 1}, {x - 1, y - 1}, {x + 1, y + 1}};
        raster_select_pen(w, ctx.resources.constructionPen);
        raster_polyline(w, mark);
    }
    w.opaqueBackground = true;
    return drawn;
}
