// The current tool: the cutting profile of each shape, clearances, margins, necks, holders and
// attachments, and finite values from bad input.
#include <cfloat>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <string>

#include "tests/core/tool_fixture.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Height of the corner arc above the tip at radius r (the lower half of its circle).
double arc_height(const CurrentTool& t, double r)
{
    // The max keeps the root real when rounding puts r slightly beyond the arc. For BULL 10, 2 the
    // centre is at r = 3 and height 2, so the arc is at 0 for r = 3 and at 2 for r = 5.
    return t.centreRise - std::sqrt(std::max(0.0, t.cornerR2 - (r - t.arcCentreR) * (r - t.arcCentreR)));
}

// The slope starts at the edge of the tip flat, where the height is 0. Inside the flat the result
// would be negative, so r must not be smaller than tipFlatR.
double bottom_height(const CurrentTool& t, double r) { return (r - t.tipFlatR) * t.bottomSlope; }

// sideOffset is the height of the side's line carried on to the axis, at r = 0, and not the height
// at which the side starts.
double side_height(const CurrentTool& t, double r) { return t.sideOffset + r * t.sideSlope; }

// The margin fields that a second selection could change.
std::vector<double> margins(const CurrentTool& t)
{
    // Both sides of a comparison call this, so the order of the values does not matter as long as
    // there is one list.
    return {t.clearance, t.holderClearance, t.cutterRBand, t.shankRBand, t.marginR, t.marginR2, t.margin,
            t.neck2MarginR, t.neck2MarginR2, t.neck2Margin, t.shankMarginR, t.shankMarginR2, t.shankMargin,
            t.holderStepR[0], t.holderStepR2[0]};
}

// INI counts the ATTACHMENT lines and not the outline numbers: 2 picks the second line, which is
// outline 4 with its two squares.
const char* const kMachine =
    "INI=2\nATTACHMENT 3 SQUARE 100, 20\nATTACHMENT 4 SQUARE 160, 40, 220, 60\n";

} // namespace

TEST(CurrentTool, ProfileOfEachShape)
{
    struct Case {
        const char* line;
        std::function<void(const CurrentTool&)> check;
    };
    const Case cases[] = {
        {"BALL 10", [](const CurrentTool& t) {
             // A ball has no bottom zone: the arc starts on the axis, its centre is one radius up,
             // and it ends at the cutter's edge.
             EXPECT_EQ(t.zone0R, 0);
             EXPECT_EQ(t.arcCentreR, 0);
             EXPECT_EQ(t.centreRise, 5);
             EXPECT_EQ(t.zone1R, 5);
             EXPECT_EQ(t.cutterR, 5);
             EXPECT_EQ(t.cutterR2, 25);
         }},
        {"FLAT 10", [](const CurrentTool& t) {
             // The corner has no radius here, so the bottom runs to the edge and the three radii
             // meet at 5.
             EXPECT_EQ(t.zone0R, 5);
             EXPECT_EQ(t.arcCentreR, 5);
             EXPECT_EQ(t.zone1R, 5);
             EXPECT_EQ(t.cutterR, 5);
             EXPECT_EQ(t.centreRise, 0);
         }},
        {"BULL 10, 2", [](const CurrentTool& t) {
             // The corner radius of 2 leaves 5 - 2 = 3 for the flat bottom, and the side starts at
             // the height of the arc's centre.
             EXPECT_EQ(t.zone0R, 3);
             EXPECT_EQ(t.arcCentreR, 3);
             EXPECT_EQ(t.centreRise, 2);
             EXPECT_EQ(t.sideOffset, 2);
         }},
        {"CUTTER 10, 0, 0, 0, 45; 2, 0, 20", [](const CurrentTool& t) {
             // The exact comparison has a point: std::tan of kPi / 4 comes out just under 1.
             EXPECT_EQ(t.bottomSlope, 1.0);  // tan 45 exactly
             EXPECT_EQ(t.tipFlatR, 1);
             EXPECT_EQ(t.tipFlatR2, 1);
             EXPECT_EQ(bottom_height(t, 3), 2);
             // With no corner radius the centre lies on the cutting edge: 4 out from the tip flat
             // at slope 1 is 4 up.
             EXPECT_EQ(t.centreRise, 4);
         }},
        {"BULL 10, -2", [](const CurrentTool& t) {  // a concave corner given by its centre height
             // The minus sign marks the concave form and does not stay in the radius, which is 2.
             // The tool is then handled as a drill.
             EXPECT_EQ(t.kind, kToolDrill);
             EXPECT_EQ(t.cornerR, 2);
             EXPECT_EQ(t.centreRise, 2);
         }},
        {"VERTICAL 20, 5, 15", [](const CurrentTool& t) { EXPECT_EQ(t.deadCentreR2, 25); }},
        {"RADIUS 20, 3, 2", [](const CurrentTool& t) {
             // 7 is 20 / 2 - 3, and 8 fits 3 * 3 - (3 - 2) * (3 - 2), all from the numbers of the
             // line.
             EXPECT_NEAR(t.radiusMillR2, std::pow(7 - std::sqrt(8.0), 2), 1e-5);
             EXPECT_EQ(t.deadCentreR2, 0);
         }},
        {"OVAL 10, 4, 6, 20", [](const CurrentTool& t) {
             // -1 is no real gradient, since an oval's bottom rises outwards, so bottom_height()
             // does not apply to this shape.
             EXPECT_EQ(t.bottomSlope, -1);
             EXPECT_EQ(t.ovalA2, 36);
             EXPECT_EQ(t.zone0R, 5);
             // With half axes 6 and 4 the height at the edge is 4 - 4 * 0.553, about 1.79. Without
             // a corner arc the oval runs right to the edge.
             EXPECT_NEAR(t.centreRise, 4 - 4 * std::sqrt(1 - 25.0 / 36), 1e-12);  // the oval at r = 5
         }},
        {"OVAL 12, 4, 6, 20", [](const CurrentTool& t) {  // as wide as the tool
             // At r = 6 the root is 0, so the oval has risen by its whole half axis, 4.
             EXPECT_EQ(t.cornerR, 0);
             EXPECT_EQ(t.centreRise, 4);
             EXPECT_EQ(t.arcCentreR, 6);
         }},
    };
    for (const Case& c : cases) {
        ToolFixture f;
        // The read already leaves the tool in f.tool, so no change() is needed before the check.
        f.read(std::string("MAGAZINE 1\n") + c.line + "\nLENGTH 50\n");
        SCOPED_TRACE(c.line);
        c.check(f.tool);
    }
}

TEST(CurrentTool, ZonesMeetWhereTheyEnd)
{
    // Bottom, corner arc and side must join without a step, and the corner arc must meet the
    // side at its tangent.
    const char* lines[] = {
        "BULL 10, 2",
        "TAPERBALL 1, 3; 0, 30",
        "TAPERBALL 2.5, 10; 0, 30",
        "CUTTER 6, 1, 0, 1, 0, 5; 0, 25",
        "CUTTER 10, 1, 0, 1, 20, 0, 30",
        "CUTTER 10, 1, 0, 1, 20, 5; 0, 30",
        "CUTTER 10, 0.5, 0, 0.5, 30; 1, 8; 0, 30",
        "OVALR 10, 4, 6, 1.5, 20",
        "OVALR 10, 3, 5.5, 1, 20",
    };
    for (const char* line : lines) {
        ToolFixture f;
        f.read(std::string("MAGAZINE 1\n") + line + "\nLENGTH 50\n");
        const CurrentTool& t = f.tool;
        SCOPED_TRACE(line);
        if (t.kind == kToolOval) {
            double r = t.zone0R, a = t.ovalA, b = t.ovalB;
            // The oval and the corner arc must meet away from the axis; a contact radius of 0 is
            // what the search gives when there is no contact.
            ASSERT_GT(r, 0);
            double oval = b - b * std::sqrt(1 - r * r / (a * a));
            EXPECT_NEAR(oval, arc_height(t, r), 1e-9);
            // The derivative of the oval's height by r. Equal heights alone would allow a kink, so
            // this slope is compared with that of the arc.
            double ovalSlope = (b / (a * a)) * r / std::sqrt(1 - r * r / (a * a));
            double arcSlope = (r - t.arcCentreR) / std::sqrt(t.cornerR2 - std::pow(r - t.arcCentreR, 2));
            EXPECT_NEAR(ovalSlope, arcSlope, 1e-7);
            EXPECT_NEAR(arc_height(t, t.zone1R), side_height(t, t.zone1R), 1e-9);
            // An oval has no straight bottom, so the checks below do not fit it.
            continue;
        }
        // A taper ball's diameter is derived and kept in single precision: its side is off the
        // tangent by that rounding.
        const double tolerance = t.kind == kToolTaperBall ? 1e-6 : 1e-9;
        EXPECT_NEAR(bottom_height(t, t.zone0R), arc_height(t, t.zone0R), tolerance);
        EXPECT_NEAR(arc_height(t, t.zone1R), side_height(t, t.zone1R), tolerance);
        // The quotient below grows without bound as dx nears the corner radius, so it is formed
        // just where the side leans. The tolerance is scaled by the slope for the same reason.
        if (t.sideSlope > 0) {
            // The arc's slope at zone1R is the side's.
            double dx = t.zone1R - t.arcCentreR;
            EXPECT_NEAR(dx / std::sqrt(t.cornerR2 - dx * dx), t.sideSlope, 2e-5 * t.sideSlope);
        }
        // The zones must follow one another outwards, or a radius could fall into two of them or
        // none.
        EXPECT_LE(t.zone0R, t.zone1R);
        EXPECT_LE(t.zone1R, t.cutterR);
    }
}

TEST(CurrentTool, OvalContactRadiusIsATangent)
{
    struct Case { double a, b, rc, D; };
    const Case cases[] = {{6, 4, 1.5, 10}, {5.5, 3, 1, 10}, {8, 8, 2, 12}, {7, 7, 1, 10}, {4.5, 6, 0.8, 8}};
    for (const Case& c : cases) {
        double r = ttl_oval_contact_radius(c.a, c.b, c.rc, c.D);
        // h is the cutter's radius and d that of the arc's centre: for D = 10 and rc = 1.5 they
        // are 5 and 3.5, and the contact must lie between the two.
        double h = c.D / 2, d = h - c.rc;
        // Both limits are strict. At d the arc is still level, and at h its root is 0 and the
        // slope below could not be formed.
        ASSERT_GT(r, d) << c.a << " " << c.b;
        ASSERT_LT(r, h) << c.a << " " << c.b;
        double ovalSlope = (c.b / (c.a * c.a)) * r / std::sqrt(1 - r * r / (c.a * c.a));
        double arcSlope = (r - d) / std::sqrt(c.rc * c.rc - (r - d) * (r - d));
        EXPECT_NEAR(ovalSlope, arcSlope, 1e-7) << c.a << " " << c.b;
    }
    // 0 is the answer for "no contact". Here the oval ends at r = 4, and 5 - 1 = 4 is just where
    // the arc begins.
    EXPECT_EQ(ttl_oval_contact_radius(4, 6, 1, 10), 0.0);  // the oval ends inside the arc's reach
    // A half axis of zero or less gives the same answer, so the divisions by its square are not
    // reached with 0.
    EXPECT_EQ(ttl_oval_contact_radius(0, 4, 1, 10), 0.0);
    EXPECT_EQ(ttl_oval_contact_radius(-3, 3, 1, 10), 0.0);
}

TEST(CurrentTool, SlotZeroLengthMarkerAndUndefinedSlots)
{
    ToolFixture f;
    f.read("MAGAZINE 1\nBALL 10\nLENGTH 50\nSHIFT 2\nMAGAZINE 2\nFLAT 4\n");
    f.change(1);
    // SHIFT takes the place of the LENGTH above it, so the length is 2 and not 50.
    EXPECT_EQ(f.tool.length, 2);
    std::string before = ttl_dump_current_tool(f.tool);
    // Slot 0 is among them because nothing has been put into it yet. The whole dump is compared,
    // so even a partly changed tool would show.
    for (int32_t n : {3, 0, -1, 21, 5000}) {
        f.change(n);  // not defined, or outside the magazine
        EXPECT_EQ(ttl_dump_current_tool(f.tool), before) << n;
    }

    // A tool supplied into slot 0 from outside the file.
    f.table.tool_slots[0] = f.table.tool_slots[2];
    // The marker stands for "no length given" and must come out as 0, not as a number. Further
    // down a real 3 goes through unchanged.
    f.table.tool_shift[0] = kNoToolLength;
    f.table.tool_pen[0] = -1;
    f.tool.pen = 6;
    // Selecting slot 0 keeps this flag, and selecting slot 1 at the end clears it.
    f.tool.tool_is_temporary = 1;
    f.change(0);
    EXPECT_EQ(f.tool.kind, kToolFlat);
    EXPECT_EQ(f.tool.length, 0);
    EXPECT_EQ(f.tool.pen, 6);  // a negative pen of slot 0 keeps the pen
    EXPECT_EQ(f.tool.tool_is_temporary, 1);
    f.table.tool_shift[0] = 3;
    f.change(0);
    EXPECT_EQ(f.tool.length, 3);
    f.change(1);
    EXPECT_EQ(f.tool.tool_is_temporary, 0);
}

TEST(CurrentTool, Clearances)
{
    struct Case {
        const char* what;
        int32_t mode;
        double number;
        bool highSpeed, optimising;
        double pitch;
        const char* length;
        double wantClearance, wantHolderClearance;
    };
    // Half of the 12 in the LENGTH2A line.
    const double shank = 6;
    // With YES the clearance is sqrt((r + pitch)^2 + pitch^2 / 4) - r. For r = 5 and pitch 1 that
    // is sqrt(36.25) - 5, about 1.02. Optimising turns NO into YES, and a high-speed run sets even
    // a given number to 0.
    const Case cases[] = {
        {"YES", 1, 0, false, false, 1, "LENGTH 50", std::sqrt(36.25) - 5, 0},
        {"NO", 0, 0, false, false, 1, "LENGTH 50", 0, 0},
        {"a number", 2, 0.3, false, false, 1, "LENGTH 50", 0.3, 0.3},
        {"NO while optimising", 0, 0, false, true, 1, "LENGTH 50", std::sqrt(36.25) - 5, 0},
        {"YES in a high-speed run", 1, 0, true, false, 1, "LENGTH 50", 0, 0},
        {"a number in a high-speed run", 2, 0.3, true, false, 1, "LENGTH 50", 0, 0},
        {"YES with a shank band", 1, 0, false, false, 0.5, "LENGTH2A 50, 20, 5, 12",
         std::sqrt(5.5 * 5.5 + 0.0625) - 5, std::sqrt(0.0625 + (0.5 + shank) * (0.5 + shank)) - shank},
    };
    for (const Case& c : cases) {
        ToolFixture f;
        // The settings, the run flags and the pitch go in before the read, because the checks look
        // at the tool as the read leaves it.
        f.settings.define.tool_clearance_mode = c.mode;
        f.settings.define.tool_clearance = c.number;
        f.highSpeed = c.highSpeed;
        f.optimising = c.optimising;
        f.gridPitch = c.pitch;
        f.read(std::string("MAGAZINE 1\nFLAT 10, 20\n") + c.length + "\n");
        EXPECT_NEAR(f.tool.clearance, c.wantClearance, 1e-12) << c.what;
        EXPECT_NEAR(f.tool.holderClearance, c.wantHolderClearance, 1e-12) << c.what;
        EXPECT_NEAR(f.tool.cutterRBand, 5 + c.wantClearance, 1e-12) << c.what;
        // A shank band is looked at for length types above 10. The radius of 6 belongs to the
        // LENGTH2A case alone.
        if (f.tool.lengthDef.type > 10) {
            EXPECT_NEAR(f.tool.shankRBand, shank + c.wantHolderClearance, 1e-12) << c.what;
        }
    }
}

TEST(CurrentTool, Margins)
{
    struct Case {
        const char* length;
        int32_t lengthTypeSetting;
        double marginR, neck2MarginR, shankMarginR;
    };
    const double p = 0.5, k = p * p / 4;
    // The enlarged radius for a pitch of 0.5: grow(5) is sqrt(5.5 * 5.5 + 0.0625), about 5.506.
    auto grow = [&](double r) { return std::sqrt((r + p) * (r + p) + k); };
    // The top of the neck's first section: 10 long at 10 degrees from a radius of 5, about 6.76.
    const double neck2 = 5 + 10 * std::tan(10 * kPi / 180);
    // Where a length has no second neck or no shank of its own, the cutter's margin stands in for
    // it. Length type settings 3 and 4 leave the plain radii.
    const Case cases[] = {
        {"LENGTH 50", 1, grow(5), grow(5), grow(5)},
        {"LENGTH2 50, 20, 10, 12", 1, grow(5), grow(5), grow(6)},
        {"LENGTH3 50, 20, 10, 10, 30, 14", 2, grow(5), grow(neck2), grow(7)},
        {"LENGTH3 50, 20, 10, 10, 30, 14", 3, 5, neck2, 7},  // TYPE3: unenlarged
        {"LENGTH2A 50, 20, 10, 12", 4, 5, 5, 6},
    };
    for (const Case& c : cases) {
        ToolFixture f;
        f.gridPitch = p;
        f.settings.define.length_type = c.lengthTypeSetting;
        f.read(std::string("ARBOR 40, 30\nMAGAZINE 1\nFLAT 10, 20\n") + c.length + "\n");
        const CurrentTool& t = f.tool;
        SCOPED_TRACE(c.length);
        EXPECT_NEAR(t.marginR, c.marginR, 1e-12);
        EXPECT_NEAR(t.neck2MarginR, c.neck2MarginR, 1e-12);
        EXPECT_NEAR(t.shankMarginR, c.shankMarginR, 1e-12);
        // margin is just the enlargement, while marginR includes the tool's radius. The two must
        // not be mixed up.
        EXPECT_NEAR(t.margin, c.marginR - 5, 1e-12);
        EXPECT_NEAR(t.marginR2, c.marginR * c.marginR, 1e-9);
        EXPECT_NEAR(t.shankMarginR2, c.shankMarginR * c.shankMarginR, 1e-9);
        EXPECT_EQ(t.holderStepR[0], t.shankMarginR);  // the holder starts at the shank's margin
    }
}

TEST(CurrentTool, OneSelectionGivesWhatTwoGive)
{
    const std::string text =
        "ARBOR 40, 30\n"
        "MAGAZINE 1\nBALL 4, 20\nLENGTH 40\n"
        "MAGAZINE 2\nFLAT 10, 20\nLENGTH2 50, 20, 10, 14\nARBOR2 30, 20, 50, 30\n"
        "MAGAZINE 3\nBULL 12, 2, 30\nLENGTH3 80, 30, 15, 3, 30, 20\nARBOR3 24, 30, 1, 28, 45, 2, 40\n"
        "MAGAZINE 4\nTAPERBALL 1, 3; 10, 30\nLENGTH2A 50, 30, 10, 12\n"
        "MAGAZINE 5\nCUTTER 6, 1, 0, 1, 0, 5; 12, 25\nLENGTH3A 60, 25, 10, 0, 20, 14\n"
        "MAGAZINE 6\nVERTICAL 20, 5, 15\nLENGTH 75\n";
    // Goes through the three arbor clearance modes, since an enlargement left over from the tool
    // before would show in some of them alone.
    for (int32_t clearance : {0, 1, 2}) {
        for (int32_t n = 1; n <= 6; ++n) {
            ToolFixture once, twice;
            for (ToolFixture* f : {&once, &twice}) {
                f->settings.define.arbor_clearance_mode = clearance;
                // The number counts in mode 2; the other modes work without it.
                f->settings.define.arbor_clearance = 0.4;
                f->settings.define.tool_clearance_mode = 1;
                f->gridPitch = 0.25;
                f->read_machine(kMachine);
                f->read(text);
                // The tool before must be a different one, so that fields left over from it can
                // show. Slot 6 therefore takes slot 3 as its forerunner.
                f->change(n == 6 ? 3 : 6);  // another tool in the spindle before
            }
            // One fixture goes through a single select() and the other through change(). Both get
            // the same pitch.
            once.select(n, 0, once.gridPitch);
            twice.change(n);
            // The margins are compared as doubles with no tolerance, so even a last-digit
            // difference between the two ways counts.
            EXPECT_EQ(margins(once.tool), margins(twice.tool)) << "slot " << n << " clearance " << clearance;
            EXPECT_EQ(ttl_dump_current_tool(once.tool), ttl_dump_current_tool(twice.tool)) << n;
        }
    }
}

TEST(CurrentTool, ArborClearanceEnlargesHolderShankAndAttachment)
{
    struct Case {
        int32_t mode;
        double number;
        double pitch;  // of the selection
        double wantReachR, wantShankR, wantAttachR;
    };
    const double p = 0.5;
    // grown(40) is sqrt(20.5 * 20.5 + 0.0625), about 20.502, and grown(12) is about 6.505. The
    // attachment grows by the bare pitch instead, from 50 to 50.5.
    auto grown = [&](double d) { return std::sqrt((d / 2 + p) * (d / 2 + p) + p * p / 4); };
    const Case cases[] = {
        {0, 0, p, 20, 6, 50},
        {1, 0, 0, 20, 6, 50},  // no enlargement without a pitch
        {1, 0, p, grown(40), grown(12), 50.5},
        {2, 0.4, p, 20.4, 6.4, 50.4},
    };
    for (const Case& c : cases) {
        ToolFixture f;
        f.gridPitch = p;
        f.settings.define.arbor_clearance_mode = c.mode;
        f.settings.define.arbor_clearance = c.number;
        f.read_machine("INI=1\nATTACHMENT 0 SQUARE 100, 20\n");
        f.read("MAGAZINE 1\nFLAT 10, 20\nLENGTH2 50, 20, 10, 12\nARBOR 40, 30\n");
        // The read has already selected the tool with the fixture's pitch. This selection has to
        // start again from the table: adding to the result of the first would give 20.8 in the
        // last case instead of 20.4.
        f.select(1, 0, c.pitch);
        SCOPED_TRACE(c.mode);
        EXPECT_NEAR(f.tool.reachR, c.wantReachR, 1e-6);
        EXPECT_NEAR(f.tool.shankR, c.wantShankR, 1e-6);
        EXPECT_NEAR(f.tool.attachOuterR, c.wantAttachR, 1e-5);  // a single-precision width
        EXPECT_EQ(f.tool.attachDisplayHalfWidth[0], 50);     // the display's copy stays
        EXPECT_EQ(f.table.tool_arbors[1].firstValue, 40);   // and so does the table's holder
    }
}

TEST(CurrentTool, NecksAndHolders)
{
    ToolFixture f;
    f.read("MAGAZINE 1\nFLAT 10, 20\nLENGTH2 50, 20, 10, 14\n"
           "MAGAZINE 2\nFLAT 10, 20\nLENGTH2 50, 20, 10, 8\n"  // shank thinner than the cutter
           "MAGAZINE 3\nFLAT 10, 20\nLENGTH3 50, 20, 10, 0, 45, 14\n"
           "MAGAZINE 4\nFLAT 10, 20\nLENGTH3A 50, 20, 10, 45, 45, 40\n"
           "MAGAZINE 5\nFLAT 10, 20\nLENGTH 50\nARBOR3 24, 30, 1, 28, 45, 2, 40\n"
           "MAGAZINE 6\nFLAT 10, 20\nLENGTH2A 50, 20, 10, 14\n");
    f.change(1);
    EXPECT_EQ(f.tool.shankR, 7);
    EXPECT_EQ(f.tool.neckSlope2, 5);  // 10 up over 2 out
    f.change(2);
    // A shank of 8 would have a radius of 4, less than the cutter's, so it is raised to 5. The
    // neck then has no width and its slope is 0.
    EXPECT_EQ(f.tool.shankR, 5);
    EXPECT_EQ(f.tool.neckSlope2, 0);
    f.change(3);
    // DBL_MAX stands for an endless slope, as a neck angle of 0 goes straight up. It keeps the
    // field finite.
    EXPECT_EQ(f.tool.neckSlope1, DBL_MAX);  // a straight first section
    EXPECT_EQ(f.tool.neck2R, 5);
    EXPECT_EQ(f.tool.neckSlope2, 1);
    // The straight section is 10 long, and from radius 5 to 7 at 45 degrees takes another 2.
    EXPECT_EQ(f.tool.neck2Rise, 12);
    f.change(4);
    // 10 long at 45 degrees takes the radius from 5 to 15. The shank's 20 is 5 further out, so the
    // rise below is 10 + 5.
    EXPECT_EQ(f.tool.neck2R, 15);
    EXPECT_EQ(f.tool.neck2Rise, 15);
    EXPECT_EQ(f.tool.fluteLength, 35);  // raised to the neck's top
    f.change(5);
    // These steps are half of 24, 28 and 40 in the ARBOR3 line; the last is also the holder's
    // reach.
    EXPECT_EQ(f.tool.holderStepR[1], 12);
    EXPECT_EQ(f.tool.holderStepR[2], 14);
    EXPECT_EQ(f.tool.holderStepR[3], 20);
    EXPECT_EQ(f.tool.reachR, 20);
    // The tool's length of 50 plus the 30 and 45 of the ARBOR3 line.
    EXPECT_EQ(f.tool.reachHeight, 125);
    f.change(6);
    // The flute of 20 and the neck of 10, by the same raising as for slot 4.
    EXPECT_EQ(f.tool.fluteLength, 30);
}

TEST(CurrentTool, AttachmentPenAndFeed)
{
    ToolFixture f;
    f.settings.define.tool_top_specified = 0;
    f.read_machine(kMachine);
    f.read("ARBOR 40, 30\n"
           "MAGAZINE 1\nBALL 10\nLENGTH 50\nPEN 3\nOPT-F 900, 2, 700\n"
           "MAGAZINE 2\nBALL 10\nPEN 3\n"  // no length: no attachment
           "MAGAZINE 3\nBALL 10\nLENGTH 50\n");
    // The reads have used the pen already, so the list is emptied to hold what the changes below
    // do.
    f.host.recreated.clear();
    // Gives the host a colour other than that of pen 3, so that the first change has to make a new
    // pen.
    f.host.penColour = 0;
    f.change(1);
    EXPECT_EQ(f.tool.attachOn, 1);
    EXPECT_EQ(f.tool.attachCount, 2);  // the second ATTACHMENT line names outline 4
    // Half of the 160 of the first square; index 0 is the one below it.
    EXPECT_EQ(f.tool.attachR[1], 80);
    EXPECT_EQ(f.tool.attachHeight[2], 50 + 30 + 40 + 60);
    EXPECT_EQ(f.tool.penBits, 6);
    // The line gives the start first and the limit last, with another number between them.
    EXPECT_EQ(f.tool.opt_feed_limit, 700);
    EXPECT_EQ(f.tool.opt_feed_start, 900);
    EXPECT_EQ(f.host.recreated, (std::vector<ColourRef>{f.settings.colours.colours[3]}));

    f.change(2);
    EXPECT_EQ(f.tool.attachOn, 0);
    EXPECT_EQ(f.tool.attachCount, 0);
    // Without an OPT-F line the defaults come back. The 700 and 900 of the tool before must not
    // stay.
    EXPECT_EQ(f.tool.opt_feed_limit, 10000);
    EXPECT_EQ(f.tool.opt_feed_start, 50);
    EXPECT_EQ(f.host.recreated.size(), 1u);  // same colour: the pen stays

    f.change(3);
    EXPECT_EQ(f.host.recreated.back(), f.settings.colours.colours[0]);  // pen 0: the work colour

    // With the holder check off there is no attachment, even for the slot that had one above.
    f.settings.checks.holder = 0;
    f.change(1);
    EXPECT_EQ(f.tool.attachOn, 0);

    // The count is taken first, so that the check shows whether this one change drew an outline.
    int outlines = f.host.outlines;
    f.settings.define.tool_display = 0;
    f.change(1);
    EXPECT_EQ(f.host.outlines, outlines);
}

TEST(CurrentTool, BadInputGivesFiniteValues)
{
    // These lines aim at the weak spots of the formulas: right angles, whose tangent has no bound,
    // negative angles and sizes, ovals with a half axis of zero or less, corners wider than the
    // tool, and numbers near the top of single precision.
    const char* tools[] = {
        "CUTTER 10, 5, 0, 5, 90; 4, 90; 20, 30",
        "CUTTER 10, 2, 0, 2, 90, 0, 30",
        "CUTTER 10, 2, 0, 2, 45, 45; 0, 30",
        "CUTTER 10, 2, 0, 2, -30, -30, 30",
        "DRILL 10, 90, 30",
        "TAPERBALL 2, 90; 5, 30",
        "TAPERBALL 2, 89.999; 0, 30",
        "OVALR 10, 0, 0, 2, 20",
        "OVALR 10, 4, -6, 2, 20",
        "OVALR 10, 5, 5, 5, 20",
        "OVALR 10, 4, 6, 20, 20",
        "BALL 3e38, 3e38",
        "BULL -10, 30, 5",
    };
    // A neck of zero length or with almost no width brings divisions by zero or by nearly nothing;
    // the 3e38 lines bring sums and squares that no longer fit a float.
    const char* lengths[] = {
        "LENGTH 50",
        "LENGTH2 50, 20, 0, 12",                // a neck of zero length
        "LENGTH2 50, 20, 10, 10.00001",
        "LENGTH3 50, 20, 0, 0, 0, 12",          // zero length and zero angles
        "LENGTH3 50, 20, 10, 90, 90, 12",
        "LENGTH3A 3e38, 3e38, 3e38, 0, 0, 3e38",
        "LENGTH2A 3e38, 3e38, 3e38, 3e38",
    };
    // The attachment number and the ordinal of INI are both used to look something up, so each is
    // tried outside its range.
    const char* machines[] = {
        "INI=1\nATTACHMENT 12 SQUARE 80, 30\n",   // number out of range
        "INI=1\nATTACHMENT -1 SQUARE 80, 30\n",
        "INI=7\nATTACHMENT 1 SQUARE 80, 30\n",     // ordinal beyond the lines
        "INI=1\nATTACHMENT 1 SQUARE 3e38, 3e38, 3e38, 3e38\n",
    };
    for (const char* machine : machines) {
        for (const char* tool : tools) {
            for (const char* length : lengths) {
                // 4 machines, 13 tools and 7 lengths make 364 combinations, and each starts from a
                // new fixture, so a bad value cannot be carried from one to another.
                ToolFixture f;
                f.settings.define.arbor_clearance_mode = 1;
                f.settings.define.tool_clearance_mode = 1;
                f.read_machine(machine);
                f.read(std::string("ARBOR3 3e38, 3e38, 1e20, 3e38\nMAGAZINE 1\n") + tool + "\n" + length + "\n");
                f.change(1);
                std::vector<std::string> bad = non_finite_fields(ttl_dump_current_tool(f.tool));
                // The message is put together just when the check fails, so front() is not called
                // on an empty list.
                EXPECT_TRUE(bad.empty()) << tool << " / " << length << " / " << machine << ": " << bad.front();
                // A negative diameter, as in BULL -10, must not come through as a negative radius.
                EXPECT_GE(f.tool.cutterR, 0) << tool << " / " << length;
            }
        }
    }
    // A number outside the range means no attachment at all; it is not moved to the nearest
    // outline.
    ToolFixture f;
    f.read_machine("INI=1\nATTACHMENT 12 SQUARE 80, 30\n");
    f.read("MAGAZINE 1\nBALL 10\nLENGTH 50\n");
    EXPECT_EQ(f.tool.attachOn, 0);
    EXPECT_EQ(f.tool.attachCount, 0);
}
