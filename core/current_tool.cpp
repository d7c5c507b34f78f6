// Current tool and its cutting profile.
#include "core/current_tool.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "core/definition_host.h"
#include "core/geometry.h"
#include "core/settings.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// Angles of a tool outline are kept below a right angle, where slopes and tangents would
// become infinite; the smallest angle of a second neck section is kept above zero likewise.
constexpr double kMaxOutlineAngle = 89.9;
constexpr double kMinNeckAngle = 0.01;

// tan of an angle in degrees; exactly 45 degrees gives 1 without rounding.
double tan_degrees(double degrees) { return degrees == 45.0 ? 1.0 : std::tan(degrees * kDegree); }

// Returns degrees. A negative angle counts as 0 and anything steeper than 89.9 is held there, so
// the tangents taken from the result stay finite.
double outline_angle(float degrees) { return std::clamp(double(degrees), 0.0, kMaxOutlineAngle); }

double sq(double v) { return v * v; }

// Paint value of pens 0 to 8.
uint8_t pen_bits(int32_t pen)
{
    static constexpr uint8_t kBits[] = {0, 2, 4, 6, 8, 10, 12, 14, 1};
    // A pen outside 0 to 8 gets the same value as pen 0. Pen 3 gives 6, while pen 8 leaves the
    // even series and gives 1.
    return pen >= 0 && pen <= 8 ? kBits[pen] : 0;
}

// The colour the tool top is drawn in.
ColourRef tool_top_colour(const Settings& s, int32_t pen)
{
    if (s.define.tool_top_specified) return s.colours.colours[13];
    if (pen >= 1 && pen <= 7) return s.colours.colours[size_t(pen)];
    if (pen == 8) return s.colours.colours[11];  // the paint colour
    return s.colours.colours[0];                // no pen: the work colour
}

// Copies only the slot's own shape values; length, holder, feeds and pen come from parallel
// tables. The flute length must be taken afresh here, because derive_neck may raise it afterwards.
void copy_slot(CurrentTool& t, const ToolSlot& s)
{
    t.kind = s.kind;
    t.diameter = s.diameter;
    t.cornerRadius = s.cornerRadius;
    t.aux1 = s.aux1;
    t.flatRadius = s.flatRadius;
    t.cornerHeight = s.cornerHeight;
    t.bottomAngle = s.bottomAngle;
    t.tipDiameter = s.tipDiameter;
    t.sideAngle = s.sideAngle;
    t.taperEndDiameter = s.taperEndDiameter;
    t.edgeWidth = s.edgeWidth;
    t.aux2 = s.aux2;
    t.aux3 = s.aux3;
    t.fluteLength = s.fluteLength;
    t.name = s.name;
}

// Bottom, corner arc and side zones.
void derive_cutter(CurrentTool& t)
{
    const bool oval = t.kind == kToolOval;
    // A negative diameter is no tool outline; its profile is bounded at the axis.
    const double R = std::max(double(t.diameter) / 2.0, 0.0);
    // A negative corner radius still gives a real arc of that size. Its sign is used again below,
    // where it makes cornerHeight the height of the arc centre.
    double rc = std::fabs(double(t.cornerRadius));
    if (oval) rc = t.flatRadius == t.diameter / 2.0f ? 0.0 : double(t.cornerRadius);
    const double bottomDeg = outline_angle(t.bottomAngle), sideDeg = outline_angle(t.sideAngle);
    const double a1 = bottomDeg * kDegree, a2 = sideDeg * kDegree;
    // The corner arc touches the bottom and side lines at a distance of rc / tanW from where they
    // meet. With both angles 0, tanW is exactly 1 and the distance is rc. With 45 and 45 the two
    // lines are one, tanW becomes huge and the distance vanishes.
    const double tanW = tan_degrees((bottomDeg + sideDeg) / 2.0 + 45.0);
    t.cornerR = rc;

    t.tipFlatR = t.kind == kToolDrill && t.bottomAngle > 0.0f && t.tipDiameter > 0.0f ? double(t.tipDiameter) / 2.0 : 0.0;

    if (oval) {
        t.ovalA = t.flatRadius;
        t.ovalB = t.cornerHeight;
        t.ovalA2 = sq(t.flatRadius);
        // Other kinds have a slope of zero or more, so -1 cannot be mistaken for a real bottom
        // slope.
        t.bottomSlope = -1.0;
    } else {
        t.bottomSlope = bottomDeg == 0.0 ? 0.0 : tan_degrees(bottomDeg);
    }
    t.cornerR2 = rc * rc;

    if (sideDeg > 0.0 && !oval) {
        // The side is the line height = sideSlope * radius + sideOffset, placed to meet the bottom
        // line at radius R. With R 5, a flat bottom and a side of 45 degrees the slope is 1 and
        // the offset -5, so radius 7 lies at height 2.
        t.sideSlope = 1.0 / tan_degrees(sideDeg);
        t.sideOffset = (t.bottomSlope - t.sideSlope) * R - t.tipFlatR * t.bottomSlope;
    }

    // Where the corner arc starts.
    double p0;
    // A ball has no bottom zone: its arc begins at the axis. For a flat end mill of diameter 10
    // with corner radius 1, the arc begins at radius 4.
    if (t.kind == kToolBall || t.kind == kToolTaperBall) p0 = 0.0;
    else if (oval) p0 = rc != 0.0 ? ttl_oval_contact_radius(t.flatRadius, t.cornerHeight, rc, t.diameter) : R;
    else if (bottomDeg == 0.0 && sideDeg == 0.0) p0 = R - rc;
    else p0 = R - rc * std::cos(a1) / tanW;

    if (oval) {
        double a = t.flatRadius, b = t.cornerHeight;
        t.zone0R = p0;
        // An oval whose half axis ends within the tool radius has no corner arc to join, so its
        // full height b is used. Otherwise the oval is cut off at p0, where the arc takes over.
        if (a <= R) {
            t.centreRise = b;
            t.arcCentreR = R;
            t.ovalEndHeight = b;
        } else {
            // tt is how far the contact point lies outside the arc centre, and s how far it lies
            // below the oval's centre. The contact height is therefore b - s, and the arc centre
            // sits above it by the root of rc * rc - tt * tt. Both roots are held at zero so that
            // rounding cannot make them NaN.
            double tt = p0 - (R - rc);
            double s = b * std::sqrt(std::max(0.0, 1.0 - sq(p0) / sq(a)));
            t.centreRise = b - (s - std::sqrt(std::max(0.0, rc * rc - tt * tt)));
            t.arcCentreR = R - rc;
            t.ovalEndHeight = b - s;
        }
    } else {
        t.arcCentreR = p0 - rc * std::sin(a1);
        t.zone0R = p0;
        // A corner radius within 0.001 of the tool radius is treated as a full ball: the arc
        // centre and the arc start snap to the axis, so no sliver of flat bottom remains.
        if (bottomDeg == 0.0 && sideDeg == 0.0 && std::fabs(R - rc) < 0.001) t.arcCentreR = t.zone0R = 0.0;
        t.centreRise = t.cornerRadius < 0.0f ? double(t.cornerHeight)
                                            : (p0 - t.tipFlatR) * t.bottomSlope + rc * std::cos(a1);
    }

    if (!oval && sideDeg != 0.0) {
        t.zone1R = R + rc * std::sin(a2) / tanW;
        // A given end diameter wins. Otherwise the side is followed up to the flute end: with R 5,
        // a flat bottom, flute length 20 and 45 degrees, the radius there is 25.
        t.cutterR = t.taperEndDiameter > 0.0f ? double(t.taperEndDiameter) / 2.0
                                              : R + (double(t.fluteLength) - R * t.bottomSlope) * tan_degrees(sideDeg);
        // A flute that ends inside a steep bottom would give a radius below zero.
        t.cutterR = std::max(t.cutterR, 0.0);
    } else {
        // Ovals come here too, whatever their side angle. With slope 0 the side line reduces to
        // the constant height of the arc centre, where a straight side begins.
        t.zone1R = t.cutterR = R;
        t.sideSlope = 0.0;
        t.sideOffset = t.centreRise;
    }

    // The squares must be taken after the last change to their radii; derive_neck already relies
    // on cutterR2.
    t.tipFlatR2 = sq(t.tipFlatR);
    t.zone0R2 = sq(t.zone0R);
    t.zone1R2 = sq(t.zone1R);
    t.cutterR2 = sq(t.cutterR);
    t.radiusMillR2 = t.kind == kToolRadius ? sq(t.flatRadius) : 0.0;
    t.deadCentreR2 = t.kind == kToolVertical ? sq(R - t.edgeWidth) : 0.0;
}

// The neck from the flute end to the shank of half diameter S.
void derive_neck(CurrentTool& t, double S)
{
    const std::array<float, 6>& L = t.lengthDef.value;
    const int32_t type = t.lengthDef.type;
    t.stickOut = L[0];
    // The shank starts out as wide as the cutter, and length types without a neck branch below
    // keep it so. This needs cutterR from derive_cutter.
    t.shankR = t.cutterR;
    t.shankR2 = t.cutterR2;
    if (type == kLength2 || type == kLength2A) {
        // A shank no wider than the cutter is raised to the cutter radius. This also keeps the
        // division below away from zero.
        if (S <= t.cutterR) {
            t.neckSlope2 = 0.0;
            S = t.cutterR;
        } else {
            // Slopes here are height per radius: a neck 10 high that widens from radius 5 to 8 has
            // a slope of about 3.33.
            t.neckSlope2 = double(L[2]) / (S - t.cutterR);
        }
        t.shankR = S;
        t.shankR2 = S * S;
        // The flute is lengthened to cover the neck, never shortened. The cutter radius has
        // already been worked out from the slot's own flute length and does not change.
        if (type == kLength2A) t.fluteLength = std::max(t.fluteLength, txt_to_float_bounded(double(L[1]) + L[2]));
    } else if (type == kLength3 || type == kLength3A) {
        if (S <= t.cutterR) {
            t.shankR = t.cutterR;
            t.neckSlope1 = t.neckSlope2 = 0.0;
            t.neck2R = t.cutterR;
            t.neck2R2 = t.cutterR2;
            t.neck2Rise = L[2];
        } else {
            t.shankR = S;
            t.shankR2 = S * S;
            t.neckSlope2 = 1.0 / tan_degrees(std::clamp(double(L[4]), kMinNeckAngle, kMaxOutlineAngle));
            double angle1 = std::min(double(L[3]), kMaxOutlineAngle);
            // The negated test also sends NaN to the straight section, which keeps the cutter
            // radius over its whole height.
            if (!(angle1 > 0.0)) {
                t.neckSlope1 = DBL_MAX;  // a straight first section
                t.neck2R = t.cutterR;
            } else {
                t.neckSlope1 = 1.0 / tan_degrees(angle1);
                t.neck2R = t.cutterR + double(L[2]) / t.neckSlope1;
            }
            t.neck2R2 = sq(t.neck2R);
            // The height of both sections together. With cutter radius 5, a straight first section
            // 10 high, a second at 45 degrees and shank radius 8, it is 10 + 3 = 13.
            t.neck2Rise = double(L[2]) + (S - t.neck2R) * t.neckSlope2;
        }
        if (type == kLength3A) t.fluteLength = std::max(t.fluteLength, txt_to_float_bounded(L[1] + t.neck2Rise));
    }
}

// Holder steps from the shank up, from the (enlarged) holder copy.
void derive_holder(CurrentTool& t)
{
    const double L1 = t.lengthDef.value[0];
    // The same CurrentTool is filled again at each selection, so steps of a longer previous holder
    // have to be wiped.
    t.holderStepR.fill(0.0);
    t.holderStepR2.fill(0.0);
    t.holderStepHeight.fill(0.0);
    if (!t.holderOn) {
        t.reachR = t.shankR;
        t.reachR2 = t.shankR2;
        t.reachHeight = L1;
        return;
    }
    const ArborDef& h = t.holder;
    const int32_t rows = std::clamp(h.rows, 0, kArborMaxRows);
    t.holderStepR[0] = t.shankR;
    t.holderStepHeight[0] = L1;
    for (int32_t k = 1; k <= rows; ++k) {
        size_t i = size_t(k);
        // A step is never narrower than the one below it, starting from the shank. Heights add up
        // from the stick-out: 50 with rows of 20 and 30 gives 70 and 100.
        t.holderStepR[i] = std::max(double(h.entry(k - 1)) / 2.0, t.holderStepR[i - 1]);
        t.holderStepHeight[i] = double(h.column2[i - 1]) + t.holderStepHeight[i - 1];
    }
    int32_t last = rows;
    // This form carries one diameter more than it has rows. It becomes an extra radius step at the
    // top, while the reach height stays that of the last row.
    if (h.form == kArborTriples) {
        t.reachR = std::max(double(h.entry(rows)) / 2.0, t.holderStepR[size_t(rows)]);
        t.holderStepR[size_t(rows + 1)] = t.reachR;
        last = rows + 1;
    } else {
        t.reachR = t.holderStepR[size_t(rows)];
    }
    t.reachHeight = t.holderStepHeight[size_t(rows)];
    t.reachR2 = sq(t.reachR);
    for (int32_t k = 0; k <= last; ++k) t.holderStepR2[size_t(k)] = sq(t.holderStepR[size_t(k)]);
}

// Stacks the attachment on the holder's top, or on the shank when there is no holder, so
// derive_holder must have set reachR and reachHeight. Unlike holder steps, its widths may shrink
// going up.
void derive_attachment(CurrentTool& t, bool machineAttachments)
{
    t.attachR.fill(0.0);
    t.attachHeight.fill(0.0);
    t.attachCount = 0;
    t.attachOuterR = 0.0;
    if (!machineAttachments || t.attachment.shape == kAttachmentNone) return;
    const int32_t rows = std::clamp(t.attachment.rows, 0, kMaxAttachmentRows);
    t.attachCount = rows;
    t.attachR[0] = t.reachR;
    t.attachHeight[0] = t.reachHeight;
    for (int32_t k = 1; k <= rows; ++k) {
        size_t i = size_t(k);
        t.attachR[i] = double(t.attachment.width[i - 1]) / 2.0;
        t.attachHeight[i] = double(t.attachment.height[i - 1]) + t.attachHeight[i - 1];
    }
    t.attachOuterR = t.attachR[size_t(rows)];
}

} // namespace

double ttl_clearance_diameter(double w, const Settings& s, double p)
{
    // Mode 2 adds a fixed clearance on each side. Otherwise the grid pitch decides: width 10 with
    // pitch 1 gives 2 * sqrt(36 + 0.25), about 12.04.
    if (s.define.arbor_clearance_mode == 2) return w + 2.0 * s.define.arbor_clearance;
    return 2.0 * std::sqrt(sq(w / 2.0 + p) + sq(p / 2.0));
}

// Finds the radius at which an oval with half axes a and b runs smoothly into a corner arc of
// radius rc. Both share a normal there, which gives a polynomial in the radius; only a root
// between the arc centre and the tool edge counts. No such root gives 0.
double ttl_oval_contact_radius(double a, double b, double rc, double D)
{
    const double h = D / 2.0, d = h - rc;
    if (!(a > 0.0)) return 0.0;  // no oval
    auto between = [&](GeoComplex z) { return z.re > d && z.re < h; };
    // For a circle the quartic's n would divide by zero, and a quadratic suffices. With a = b =
    // 20, rc 2 and D 20 the roots are about 7.27 and 8.89; only the second lies between 8 and 10.
    if (a * a == b * b) {
        // The roots are preset to d, which the strict test rejects, so a preset value cannot pass
        // as a solution.
        std::array<GeoComplex, 2> roots{GeoComplex{d, 0}, GeoComplex{d, 0}};
        geo_solve_quadratic(sq(b / a) * sq(rc / a) - 1.0, 2.0 * d, -d * d, roots);
        for (const GeoComplex& z : roots)
            if (between(z)) return z.re;
        return 0.0;
    }
    const double m = a * a * a * a, n = 1.0 / (a * a - b * b);
    std::array<GeoComplex, 4> roots{GeoComplex{d, 0}, GeoComplex{d, 0}, GeoComplex{d, 0}, GeoComplex{d, 0}};
    geo_solve_quartic(1.0, -2.0 * d, d * d + b * b * rc * rc * n - m * n, 2.0 * m * d * n, -m * d * d * n, roots);
    for (const GeoComplex& z : roots)
        if (between(z)) return z.re;
    return 0.0;
}

// Loads slot n into t, then derives the profile from the bottom up. `pitch` enlarges the shank,
// holder and attachment, and a nonzero `refresh` allows the display to be updated.
void ttl_select_tool(CurrentTool& t, const ToolTableState& table, const ToolContext& ctx, int32_t n,
                     int32_t refresh, double pitch)
{
    // A slot outside the magazine, or one no MAGAZINE line defined, leaves the tool in force.
    if (n < 0 || size_t(n) >= table.tool_slots.size()) return;
    const size_t i = size_t(n);
    const ToolSlot& slot = table.tool_slots[i];
    if (!slot.used) return;
    const Settings& s = ctx.settings;
    const MachineDef& machine = ctx.machine;

    copy_slot(t, slot);
    t.lengthDef = table.tool_length_defs[i];
    // A copy, so the enlargement below neither alters the table nor builds up over repeated
    // selections.
    t.holder = table.tool_arbors[i];
    t.holderOn = t.holder.defined;
    t.feedTable = table.tool_feed_tables[i];

    const float shift = table.tool_shift[i];
    t.length = n == 0 && shift == kNoToolLength ? 0.0f : shift;
    // Slot 0 without a pen of its own keeps the pen already in force.
    if (n > 0 || table.tool_pen[0] >= 0) {
        t.pen = table.tool_pen[i];
        t.penBits = pen_bits(t.pen);
    }

    // The mounted attachment.
    const bool machineAttachments = machine.attachmentCount > 0;
    if (machineAttachments) {
        mtl_mounted_attachment(machine, t.attachment);
        if (t.lengthDef.type == kLengthNone) t.attachment.shape = kAttachmentNone;
        // Taken before the clearance is added, so these half widths keep the attachment's real
        // size.
        t.attachDisplayHalfWidth.fill(0.0);
        if (t.attachment.shape != kAttachmentNone)
            for (int32_t k = 0; k < t.attachment.rows; ++k)
                t.attachDisplayHalfWidth[size_t(k)] = 0.5 * t.attachment.width[size_t(k)];
    }
    t.attachOn = s.checks.holder >= 1 && machineAttachments && t.attachment.shape != kAttachmentNone ? 1 : 0;

    // ARBOR CLEARANCE enlarges the shank, the holder and the attachment.
    double shankDiameter = t.lengthDef.value[5];
    if (pitch > 0.0 && s.define.arbor_clearance_mode > 0) {
        if (t.lengthDef.type >= 2 && t.lengthDef.type <= 9) shankDiameter = ttl_clearance_diameter(shankDiameter, s, pitch);
        int32_t count = std::clamp(t.holder.diameter_count(), 0, kArborMaxRows + 1);
        for (int32_t k = 0; k < count; ++k)
            t.holder.set_entry(k, txt_to_float_bounded(ttl_clearance_diameter(t.holder.entry(k), s, pitch)));
        if (machineAttachments && t.attachment.shape != kAttachmentNone) {
            double grow = 2.0 * (s.define.arbor_clearance_mode == 2 ? s.define.arbor_clearance : pitch);
            for (int32_t k = 0; k < t.attachment.rows; ++k)
                t.attachment.width[size_t(k)] = txt_to_float_bounded(t.attachment.width[size_t(k)] + grow);
        }
    }

    // The order matters: the neck needs the cutter radius, the holder needs the shank, and the
    // attachment needs the holder's reach.
    derive_cutter(t);
    derive_neck(t, shankDiameter / 2.0);
    derive_holder(t);
    derive_attachment(t, machineAttachments);

    // Feed values of the optimiser.
    const ToolFeedTable& f = t.feedTable;
    if (!f.defined[0]) {
        t.opt_feed_limit = std::max({machine.maxFeed[0], machine.maxFeed[1], machine.maxFeed[2]});
        t.opt_feed_start = 50.0f;
    } else {
        t.opt_feed_limit = f.feed[0][size_t(std::clamp(f.count[0], 0, 19))];
        t.opt_feed_start = f.feed[0][0];
    }

    if (refresh && s.define.tool_display) {
        ColourRef wanted = tool_top_colour(s, t.pen);
        if (ctx.host.tool_top_pen_exists() && ctx.host.tool_top_pen_colour() != wanted)
            ctx.host.tool_top_pen_recreate(wanted);
        // The outline gets the holder from the table, without the clearance that t.holder may
        // carry.
        ctx.host.draw_build_tool_outline(t, table.tool_arbors[i]);
    }
    if (n > 0) t.tool_is_temporary = 0;

    // The clearance and margin values follow the neck and holder of this selection, so one
    // selection gives what two give.
    ttl_derive_tool_values(t, ctx);
}

// Works from the radii already in t and leaves cutterR and shankR unchanged, so repeating it with
// the same context does not add clearance twice.
void ttl_derive_tool_values(CurrentTool& t, const ToolContext& ctx)
{
    const Settings& s = ctx.settings;
    const double p = ctx.gridPitch;
    const int32_t type = t.lengthDef.type;
    const int32_t mode = s.define.tool_clearance_mode;

    if (ctx.highSpeedRun) {
        t.clearance = t.holderClearance = 0.0;
    } else if (!ctx.optimisingRun && mode != 1) {
        t.clearance = t.holderClearance = mode == 2 ? s.define.tool_clearance : 0.0;
    } else {
        t.clearance = std::sqrt(sq(t.cutterR + p) + p * p / 4.0) - t.cutterR;
        if (type > 10) t.holderClearance = std::sqrt(p * p / 4.0 + sq(p + t.shankR)) - t.shankR;
    }
    t.cutterRBand = t.cutterR + t.clearance;
    if (type > 10) t.shankRBand = t.shankR + t.holderClearance;

    // Without a length definition the margin values below are left as they were.
    if (type <= 0) return;
    const double k = p * p / 4.0;  // a quarter of a cell's area
    const bool plain = s.define.length_type == 3 || s.define.length_type == 4;
    // Widens a radius by one pitch and half a cell sideways: radius 5 with pitch 1 becomes about
    // 6.02. In the plain case the radius is returned unchanged and the margin is 0.
    auto enlarge = [&](double r) { return plain ? r : std::sqrt(sq(r + p) + k); };
    t.marginR = enlarge(t.cutterR);
    t.margin = t.marginR - t.cutterR;
    switch (type) {
    case kLength2:
    case kLength2A:
        t.shankMarginR = enlarge(t.shankR);
        t.shankMargin = t.shankMarginR - t.shankR;
        // This type has a single neck section, so the second-neck values repeat those of the
        // cutter.
        t.neck2MarginR = t.marginR;
        t.neck2Margin = t.margin;
        break;
    case kLength3:
    case kLength3A:
        t.neck2MarginR = enlarge(t.neck2R);
        t.neck2Margin = t.neck2MarginR - t.neck2R;
        t.shankMarginR = enlarge(t.shankR);
        t.shankMargin = t.shankMarginR - t.shankR;
        break;
    case kLength1:
        t.shankMarginR = t.neck2MarginR = t.marginR;
        t.shankMargin = t.neck2Margin = t.margin;
        break;
    default: break;
    }
    t.marginR2 = sq(t.marginR);
    t.neck2MarginR2 = sq(t.neck2MarginR);
    t.shankMarginR2 = sq(t.shankMarginR);
    if (t.holderOn) {
        // Replaces the bare shank radius that derive_holder put in step 0, so this must run after
        // it; the higher steps are left alone.
        t.holderStepR[0] = t.shankMarginR;
        t.holderStepR2[0] = t.shankMarginR2;
    }
}
