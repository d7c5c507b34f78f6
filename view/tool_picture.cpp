// The tool picture: rings, projection, box, outline and the move of the picture.
#include "view/tool_picture.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/machine.h"

namespace {

// A zone's sample count: span / pitch truncated, then kept within lo..hi; without a usable
// pitch the fewest.
int32_t sample_count(double span, double pitch, int32_t lo, int32_t hi)
{
    // Written as a negation so that a NaN pitch is caught too.
    if (!(pitch > 0.0)) return lo;
    const double q = span / pitch;
    if (std::isnan(q)) return lo;
    // The limits are compared as doubles before the cast, because casting a double beyond the
    // integer range is undefined. Span 3.2 at pitch 0.5 gives 6.4 and so 6 samples.
    if (q >= double(hi)) return hi;
    if (q <= double(lo)) return lo;
    return std::clamp(int32_t(q), lo, hi);
}

// sqrt of a radicand that inconsistent tool sizes may push below zero.
double root(double v) { return std::sqrt(std::max(v, 0.0)); }

// Appends to two parallel lists, so radius and height at one index describe one ring. The
// last-ring getters need at least one ring; the axis point that draw_build_tool_outline adds first
// provides it.
struct RingBuilder {
    ToolOutline& o;
    void add(double r, double z)
    {
        o.radius.push_back(r);
        o.height.push_back(z);
    }
    int32_t count() const { return int32_t(o.radius.size()); }
    double lastR() const { return o.radius.back(); }
    double lastZ() const { return o.height.back(); }
};

// Steps 8 to 10 share these: the effective length and the length values.
struct Lengths {
    int32_t type;
    double Len, Lu, Lt, Ds, H;
};

void add_flute(RingBuilder& b, const CurrentTool& t, const Lengths& L)
{
    // A side that starts outside the corner zone gets its lower ring on the side line, at the
    // height the slope gives for the cutter radius.
    if (t.cutterR > t.zone1R) b.add(t.cutterR, t.cutterR * t.sideSlope + t.sideOffset);
    if (b.lastZ() < L.H) {
        // On the necked types the neck starts at Lu, so the flute may not pass it: H 30 with Lu 25
        // ends the flute at 25.
        const bool necked = L.type == kLength2 || L.type == kLength3 || L.type == kLength2A || L.type == kLength3A;
        b.add(t.cutterR, necked ? std::min(L.H, L.Lu) : L.H);
    }
}

// Returns the cutting ring count.
int32_t add_neck(RingBuilder& b, const CurrentTool& t, const Lengths& L)
{
    // Without a wider shank or a neck no ring is added, and all rings so far count as cutting.
    if (!(t.shankR > t.cutterR || L.type >= 2)) return b.count();
    // Kept from before the neck rings. The types that return it leave the neck out of the cutting
    // part, while kLength3A and kLength2A return the full count and so include it.
    const int32_t before = b.count();
    b.add(t.cutterR, L.Lu);
    switch (L.type) {
    case kLength3:
    case kLength3A:
        b.add(t.neck2R, L.Lu + L.Lt);
        // The cone from the neck to the shank rises by the difference of the radii times the
        // slope: Lu 20, Lt 10, neck2R 4, Ds 12 and slope 2 give 30 + 2 * 2 = 34.
        b.add(L.Ds / 2.0, L.Lu + L.Lt + (L.Ds / 2.0 - t.neck2R) * t.neckSlope2);
        if (L.type == kLength3) return before;
        if (L.H > L.Lu + t.neck2Rise) b.add(L.Ds / 2.0, L.H);
        return b.count();
    case kLength2: b.add(L.Ds / 2.0, L.Lu + L.Lt); return before;
    case kLength2A:
        b.add(L.Ds / 2.0, L.Lu + L.Lt);
        if (L.H > L.Lu + L.Lt) b.add(L.Ds / 2.0, L.H);
        return b.count();
    default: return before;
    }
}

// The top of the tool and the holder rings; returns the tool ring count.
int32_t add_top(RingBuilder& b, const CurrentTool& t, const ArborDef& holder, const Lengths& L)
{
    const double r = b.lastR();
    if (!holder.defined) {
        // Without a holder the last radius is carried straight up to the length, unless a ring
        // already reaches it. A tool without length values is drawn six radii high, 30 for a
        // radius of 5.
        if (L.type != kLengthNone) {
            if (b.lastZ() < L.Len) b.add(r, L.Len);
        } else {
            b.add(r, 6.0 * r);
        }
        return b.count();
    }
    const int32_t rows = std::clamp(holder.rows, 0, kArborMaxRows);
    // Both getters clamp the index, so the i + 1 of the last row stays inside the tables. The
    // heights come from the tool and the diameters from the holder.
    const auto h = [&](int32_t i) { return t.holderStepHeight[size_t(std::clamp(i, 0, kHolderSteps - 1))]; };
    const auto d = [&](int32_t i) { return double(holder.entry(std::clamp(i, 0, kArborMaxRows))); };
    // The tool ends where the holder begins. This ring is still counted as the tool's, so the
    // holder rings start at index toolRings.
    b.add(r, h(0));
    const int32_t toolRings = b.count();
    if (holder.form == kArborTriples) {
        b.add(d(0) / 2.0, h(0));
        for (int32_t i = 0; i < rows; ++i) {
            // A zero in the third column makes a step: the old diameter goes up first and changes
            // at the top. From diameter 40 to 50 at height 120 the rings are (20,120) and
            // (25,120); otherwise only the second is added and the side slants.
            if (holder.column3[size_t(i)] == 0) b.add(d(i) / 2.0, h(i + 1));
            b.add(d(i + 1) / 2.0, h(i + 1));
        }
    } else if (holder.form == kArborPairs) {
        for (int32_t i = 0; i < rows; ++i) {
            // A row without a diameter adds no ring but keeps its index, so the rows above stay at
            // their own heights.
            if (!(d(i) > 0.0)) continue;
            b.add(d(i) / 2.0, h(i));
            b.add(d(i) / 2.0, h(i + 1));
        }
    } else {
        // Here each row gives only its top ring, and the sides between rows are slanted wherever
        // the diameters differ.
        for (int32_t i = 0; i < rows; ++i)
            if (d(i) > 0.0) b.add(d(i) / 2.0, h(i + 1));
    }
    return toolRings;
}

// Seen straight along the axis, every ring is a circle around the axis point, which the outline
// and the box both use.
bool plan_view(const ViewState& v) { return v.tilt == 0.0; }

// The x of all points come first, then the y, so the y of point i lies pointCount further on.
int16_t sx(const ToolOutline& o, int32_t i) { return o.screen[size_t(i)]; }
int16_t sy(const ToolOutline& o, int32_t i) { return o.screen[size_t(o.pointCount + i)]; }

// The levels of the attachment shown with the tool.
int32_t attachment_levels(const ToolPictureContext& ctx)
{
    if (!ctx.attachment) return 0;
    return std::clamp(ctx.tool.attachment.rows, 0, kMaxAttachmentRows);
}

}  // namespace

void draw_alloc_tool_tables(ToolOutline& outline, int32_t batchMode)
{
    // The flag set here is what lets draw_build_tool_outline work. Batch mode leaves it unset, so
    // no outline is built there.
    if (batchMode || outline.allocated) return;
    outline.allocated = 1;
    outline.radius.reserve(64);
    outline.height.reserve(64);
}

void draw_free_tool_tables(ToolOutline& outline) { outline = ToolOutline{}; }

void draw_build_tool_outline(ToolOutline& o, const CurrentTool& t, const ArborDef& holder, double p, int32_t batchMode)
{
    if (batchMode || !o.allocated) return;
    o.radius.clear();
    o.height.clear();
    RingBuilder b{o};
    const std::array<float, 6>& v = t.lengthDef.value;
    const Lengths L{t.lengthDef.type, v[0], v[1], v[2], v[5], double(t.fluteLength)};
    const double R = t.cornerR, cr = t.arcCentreR, ch = t.centreRise;
    const double br = t.zone0R, ce = t.zone1R, fr = t.tipFlatR;
    const double D2 = double(t.diameter) / 2.0;

    // Ring 0 is the axis point with radius 0. It gives the builder a last ring to read, and its
    // screen point is the circle centre in plan view.
    b.add(0.0, 0.0);
    int32_t cutting = 0;
    if (t.kind == kToolRadius) {
        // The radius mill: the inner face, then the arc of its corner.
        o.height[0] = t.cornerHeight;
        b.add(t.flatRadius, t.cornerHeight);
        // An inner face above the start of the arc needs a wall down to it at the same radius.
        if (t.cornerHeight > t.cornerRadius) b.add(t.flatRadius, t.cornerRadius);
        for (int32_t i = 0; i <= 10; ++i) {
            // Eleven points span the full width 2R of the arc, while u runs from 1 to -1. With D2
            // 25 and R 5 the radius goes from 15 to 25, and the lowest point, height 0, is at i 5
            // and radius 20.
            const double r = D2 - 2.0 * R + 0.2 * R * i;
            // Points that do not lie outside the inner face are left out, so the radii do not run
            // back.
            if (r <= t.flatRadius) continue;
            const double u = 1.0 - 0.2 * i;
            b.add(r, i == 0 || i == 10 ? ch : ch * (1.0 - root(1.0 - u * u)));
        }
        cutting = add_neck(b, t, L);
    } else if (t.kind == kToolOval) {
        const double a = t.ovalA, bb = t.ovalB;
        const int32_t m = sample_count(br, p, 4, 6);
        for (int32_t i = 1; i <= m; ++i) {
            // The last sample takes the zone's end itself, free of the rounding of the division.
            const double r = i == m ? br : i * br / m;
            // The lower quarter of an ellipse with half axes a and bb: a 10, bb 4 and r 6 give 4 *
            // (1 - 0.8) = 0.8. From r = a on the height stays at bb.
            b.add(r, r < a ? bb * (1.0 - root(1.0 - r * r / (a * a))) : bb);
        }
        if (t.flatRadius > t.diameter / 2.0f) {
            const int32_t m2 = sample_count(D2 - br, p, 2, 4);
            const double rc = t.cornerRadius;
            // The end point is left to the ring after the loop, which sets it exactly to ce and
            // ch.
            for (int32_t i = 1; i < m2; ++i) {
                const double r = br + i * (D2 - br) / m2;
                b.add(r, ch - root(rc * rc - (r - cr) * (r - cr)));
            }
            b.add(ce, ch);
        }
        add_flute(b, t, L);
        cutting = add_neck(b, t, L);
    } else {
        // This becomes ring 1, the inner end of the cutting edge; the outline starts there and
        // draws no lines to it from the axis.
        if (t.kind == kToolVertical) b.add(br - t.edgeWidth, 0.0);
        if (br > 0.0) {
            if (fr > 0.0) {
                b.add(fr, 0.0);
                // The slope counts from the edge of the flat tip: br 10, fr 2 and slope 0.25 give
                // height 2.
                b.add(br, (br - fr) * t.bottomSlope);
            } else {
                b.add(br, br * t.bottomSlope);
            }
        }
        if (ce > br) {
            const int32_t m = sample_count(ce - br, p, 5, 10);
            const bool convex = cr == 0.0 || t.cornerRadius > 0.0f;
            // A negative corner radius also samples the start of the zone, which adds a second
            // ring at br where the arc may begin at another height than the bottom.
            for (int32_t i = t.cornerRadius >= 0.0f ? 1 : 0; i <= m; ++i) {
                const double r = i == m ? ce : br + i * (ce - br) / m;
                double z;
                if (convex) {
                    const double d = r - cr;
                    // The lower half of a circle around (cr, ch): cr 10, ch 5, R 5 and r 13 give 5
                    // - 4 = 1, and from r 15 on the height is ch.
                    z = d < R ? ch - root(R * R - d * d) : ch;
                } else {
                    // The upper half of a circle around (cr + R, ch - R): with the same sizes r 12
                    // gives d 3 and height 4. The arc climbs from ch - R at cr to ch at cr + R.
                    const double d = cr + R - r;
                    z = d < R ? ch - R + root(R * R - d * d) : ch - R;
                }
                b.add(r, z);
            }
        }
        add_flute(b, t, L);
        cutting = add_neck(b, t, L);
    }
    const int32_t toolRings = add_top(b, t, holder, L);

    o.ringCount = b.count();
    o.cuttingRings = cutting;
    o.toolRings = toolRings;
    o.anglesPerRing = kToolRingAngles;
    o.pointCount = kToolRingAngles * o.ringCount;
    // The ring points are offsets from the tool axis, so a move of the tool needs only a new
    // projection and no new build.
    o.ringX.assign(size_t(o.pointCount), 0.0);
    o.ringY.assign(size_t(o.pointCount), 0.0);
    for (int32_t k = 0; k < o.ringCount; ++k)
        for (int32_t j = 0; j < kToolRingAngles; ++j) {
            const size_t i = size_t(k * kToolRingAngles + j);
            o.ringX[i] = std::cos(j * kToolRingStep) * o.radius[size_t(k)];
            o.ringY[i] = std::sin(j * kToolRingStep) * o.radius[size_t(k)];
        }
    // The screen points are zero and the attachment corners empty until draw_project_tool fills
    // them, so it must run between a build and the first drawing.
    o.screen.assign(size_t(2 * o.pointCount), 0);
    o.attachCorners.clear();
}

std::array<double, 3> draw_tool_tip(const ToolPictureContext& ctx, const std::array<double, 3>& position)
{
    KernelGridParams grid;
    grid.originX = ctx.gridOriginX;
    grid.originY = ctx.gridOriginY;
    double g[3];
    sim_program_to_grid(grid, ctx.axes, position, ctx.origin, double(ctx.tool.length), g);
    return {g[0], g[1], g[2]};
}

void draw_project_tool(ToolOutline& o, const ToolPictureContext& ctx, const std::array<double, 3>& position)
{
    // Besides saving work, this guards the read of the last ring's height below.
    if (o.ringCount == 0) return;
    const std::array<double, 3> tip = draw_tool_tip(ctx, position);
    for (int32_t k = 0; k < o.ringCount; ++k)
        for (int32_t j = 0; j < kToolRingAngles; ++j) {
            const int32_t i = k * kToolRingAngles + j;
            draw_project_point16(ctx.view, tip[0] + o.ringX[size_t(i)], tip[1] + o.ringY[size_t(i)],
                                 tip[2] + o.height[size_t(k)], o.screen[size_t(i)], o.screen[size_t(o.pointCount + i)]);
        }
    o.attachCorners.clear();
    const int32_t levels = attachment_levels(ctx);
    // The attachment stands on the topmost ring, and each level starts at the top of the one
    // before.
    double base = tip[2] + o.height.back();
    for (int32_t k = 0; k < levels; ++k) {
        const double w = ctx.tool.attachDisplayHalfWidth[size_t(k)];
        const double top = base + double(ctx.tool.attachment.height[size_t(k)]);
        static constexpr double kSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        std::array<RasterPoint, 8> corners{};
        // Corners 0 to 3 are the lower square and 4 to 7 the upper one in the same order, so c and
        // c + 4 are the ends of one upright edge. The outline relies on this.
        for (int32_t c = 0; c < 8; ++c) {
            const double* s = kSigns[c % 4];
            int32_t x = 0, y = 0;
            draw_project_point32(ctx.view, tip[0] + s[0] * w, tip[1] + s[1] * w, c < 4 ? base : top, x, y);
            corners[size_t(c)] = {x, y};
        }
        o.attachCorners.push_back(corners);
        base = top;
    }
}

void draw_tool_bounds(ToolOutline& o, const ToolPictureContext& ctx)
{
    ToolPictureBox box;
    if (o.ringCount == 0) {
        o.box = box;
        return;
    }
    if (plan_view(ctx.view)) {
        const int32_t cx = sx(o, 0), cy = sy(o, 0);
        int64_t half = int64_t(std::clamp(o.radius.back() * ctx.view.scale, 0.0, 1e9));
        const int32_t levels = attachment_levels(ctx);
        if (levels > 0) {
            // The corner of a square lies sqrt(2) half widths from the axis, 14.14 for a half
            // width of 10, so the box holds it at any turn. The pixel added below makes up for the
            // truncation.
            const double reach = ctx.tool.attachDisplayHalfWidth[size_t(levels - 1)] * std::sqrt(2.0);
            half = std::max(half, int64_t(std::clamp(reach * ctx.view.scale + 1.0, 0.0, 1e9)));
        }
        const auto at = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        box = {at(cx - half), at(cy - half), at(cx + half), at(cy + half)};
    } else {
        // In a tilted view the rings are no circles, so the box is gathered from every projected
        // point.
        for (int32_t i = 0; i < o.pointCount; ++i) draw_tool_box_include(box, sx(o, i), sy(o, i), sx(o, i), sy(o, i));
        for (const auto& level : o.attachCorners)
            for (const RasterPoint& c : level) draw_tool_box_include(box, c.x, c.y, c.x, c.y);
    }
    o.box = box;
}

void draw_tool_outline(ToolOutline& o, const ToolPictureContext& ctx, RasterDC& dc)
{
    if (!ctx.slotDefined || o.ringCount == 0 || !dc.surface) return;
    // Pen, clip and background mode belong to the caller and are put back at the end.
    const RasterPen pen = dc.pen;
    const bool clipOn = dc.clipOn;
    const RasterRect clip = dc.clip;
    const bool opaque = dc.opaqueBackground;
    raster_set_clip(dc, ctx.viewRect);
    const DrawResources& res = ctx.resources;
    const CurrentTool& t = ctx.tool;

    // Joins each point of ring k to the same angle on ring k + 1, so k may be at most ringCount -
    // 2.
    auto meridians = [&](int32_t k) {
        for (int32_t j = 0; j < kToolRingAngles; ++j) {
            const int32_t a = k * kToolRingAngles + j, b = a + kToolRingAngles;
            raster_move_to(dc, sx(o, a), sy(o, a));
            raster_line_to(dc, sx(o, b), sy(o, b));
        }
    };
    auto ring = [&](int32_t k) {
        if (k < 0 || k >= o.ringCount) return;
        if (plan_view(ctx.view)) {
            // Limited before the cast, so that a strong zoom cannot ask for a larger circle than
            // the raster code takes.
            const double r = std::clamp(o.radius[size_t(k)] * ctx.view.scale, 0.0, double(kRasterMaxCircle));
            raster_circle(dc, sx(o, 0), sy(o, 0), int32_t(r));
            return;
        }
        std::array<RasterPoint, kToolRingAngles + 1> points{};
        for (int32_t j = 0; j <= kToolRingAngles; ++j) {
            const int32_t i = k * kToolRingAngles + j % kToolRingAngles;
            points[size_t(j)] = {sx(o, i), sy(o, i)};
        }
        // The polyline leaves out its last pixel, which is its first one: the ring is closed.
        raster_polyline(dc, points);
    };

    const int32_t last = o.ringCount - 2;
    if (t.kind != kToolRadius) {
        raster_select_pen(dc, res.toolTopPen);
        for (int32_t k = t.kind == kToolVertical ? 1 : 0; k <= last; ++k) {
            // The pen changes on the segment that leaves the last cutting ring: with 6 cutting
            // rings the segments 0 to 4 keep the top pen and segment 5 takes the side pen. If the
            // tool ends on the same ring, the holder pen is chosen second and wins.
            if (k == o.cuttingRings - 1) raster_select_pen(dc, res.toolSidePen);
            if (k == o.toolRings - 1) raster_select_pen(dc, res.holderPen);
            meridians(k);
        }
    } else {
        raster_select_pen(dc, res.toolSidePen);
        int32_t k = 0;
        // The inner face, and the wall if the build added one, take the side pen; the arc after
        // them takes the top pen.
        if (k <= last) meridians(k++);
        if (t.cornerHeight > t.cornerRadius && k <= last) meridians(k++);
        raster_select_pen(dc, res.toolTopPen);
        for (; k <= o.cuttingRings - 2 && k <= last; ++k) meridians(k);
        raster_select_pen(dc, res.toolSidePen);
        for (; k <= last; ++k) {
            if (k == o.toolRings - 2) raster_select_pen(dc, res.holderPen);
            meridians(k);
        }
    }
    raster_select_pen(dc, res.toolSidePen);
    ring(o.cuttingRings - 1);
    if (t.holderOn) {
        raster_select_pen(dc, res.holderPen);
        for (int32_t k = std::max(o.toolRings - 1, 0); k < o.ringCount; ++k) ring(k);
    }
    if (t.lengthDef.type > 0 && !o.attachCorners.empty()) {
        raster_select_pen(dc, res.attachmentPen);
        for (const auto& c : o.attachCorners) {
            // Starts and ends on corner 3, which closes the square although a polyline leaves out
            // its last pixel.
            const RasterPoint lower[5] = {c[3], c[0], c[1], c[2], c[3]};
            raster_polyline(dc, lower);
            for (int32_t j = 0; j < 4; ++j) {
                raster_move_to(dc, c[size_t(j)].x, c[size_t(j)].y);
                raster_line_to(dc, c[size_t(j + 4)].x, c[size_t(j + 4)].y);
            }
            const RasterPoint upper[5] = {c[7], c[4], c[5], c[6], c[7]};
            raster_polyline(dc, upper);
        }
    }
    if (clipOn) raster_set_clip(dc, clip);
    else raster_clear_clip(dc);
    dc.opaqueBackground = opaque;
    raster_select_pen(dc, pen);
    // The box is taken from the points just drawn. It stays in the outline as the area the next
    // move has to erase.
    draw_tool_bounds(o, ctx);
}

ToolPictureBox draw_tool_erase_box(const ToolPictureBox& box, const RasterRect& v)
{
    ToolPictureBox e;
    // The view rectangle excludes its right and bottom edges, the box includes them, hence the -
    // 1. A picture outside the view gives left above right or top above bottom, which the caller
    // tests.
    e.left = std::max(box.left, v.left);
    e.top = std::max(box.top, v.top);
    e.right = std::min(box.right, v.right - 1);
    // Two more rows are erased below the box; the sum is made in 64 bits because the box may reach
    // the integer limit.
    e.bottom = int32_t(std::min<int64_t>(int64_t(box.bottom) + 2, int64_t(v.bottom) - 1));
    return e;
}

void draw_move_tool(ToolOutline& o, const ToolPictureContext& ctx, RasterDC& window, const RasterSurface& backBuffer,
                    const std::array<double, 3>& position)
{
    if (!ctx.slotDefined || o.ringCount == 0 || !window.surface) return;
    // Only the screen points and corners are replaced here. The box still describes the picture on
    // the window, so the erase must come before draw_tool_outline renews it.
    draw_project_tool(o, ctx, position);
    const ToolPictureBox e = draw_tool_erase_box(o.box, ctx.viewRect);
    // Both edges are inclusive, hence the + 1: columns 10 to 19 are 10 wide. The back buffer is
    // copied from the same place, so it must match the window pixel for pixel.
    if (e.left <= e.right && e.top <= e.bottom)
        raster_blit(window, e.left, e.top, e.right - e.left + 1, e.bottom - e.top + 1, backBuffer, e.left, e.top);
    draw_tool_outline(o, ctx, window);
}
