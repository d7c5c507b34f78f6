// The current tool: a copy of one magazine slot plus the radial cutting profile the kernel
// evaluates (heights above the tool tip as a function of the radius r), its neck, holder and
// attachment steps, clearance radii and pen.
//
// From the axis outward the profile has these zones: bottom (flat, cone with a flat tip, or
// oval) to zone0R, corner arc to zone1R, side taper to cutterR, neck to shankR, holder steps to
// reachR, attachment steps to attachOuterR.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/arbor.h"
#include "core/machine.h"
#include "core/tooltable.h"

struct DefinitionHost;
struct Settings;

constexpr int32_t kHolderSteps = kArborMaxRows + 2;
constexpr int32_t kAttachSteps = kMaxAttachmentRows + 1;

struct CurrentTool {
    // Copies of the slot.
    int32_t kind = 0;  // ToolKind
    float diameter = 0, cornerRadius = 0, aux1 = 0, flatRadius = 0, cornerHeight = 0;
    float bottomAngle = 0, tipDiameter = 0, sideAngle = 0, taperEndDiameter = 0, edgeWidth = 0;
    float aux2 = 0, aux3 = 0;
    float fluteLength = 0;  // raised to the neck for length types 12 and 13
    std::optional<std::string> name;
    ToolLengthDef lengthDef;  // value[0..5] are L1..L6
    ArborDef holder;          // enlarged by ARBOR CLEARANCE when selected with a pitch
    int32_t holderOn = 0;
    ToolFeedTable feedTable;
    AttachmentDef attachment;  // the mounted attachment, enlarged like the holder

    float length = 0;  // tool length: the slot's shift
    int32_t pen = 0;
    uint8_t penBits = 0;  // paint value of the pen

    double cornerR = 0, cornerR2 = 0;           // corner-arc radius (absolute) and its square
    double arcCentreR = 0, centreRise = 0;      // corner-arc centre: radius, height above the tip
    double tipFlatR = 0, tipFlatR2 = 0;         // flat tip of a drill
    double bottomSlope = 0;                     // tan of the bottom angle; -1 marks an oval
    double sideSlope = 0, sideOffset = 0;       // side: z = tip + sideOffset + r·sideSlope
    double zone0R = 0, zone1R = 0, cutterR = 0; // outer radius of bottom, corner arc, side
    double zone0R2 = 0, zone1R2 = 0, cutterR2 = 0;
    double ovalA = 0, ovalB = 0, ovalA2 = 0;    // oval semi-axes and ovalA²
    double shankR = 0, shankR2 = 0;             // outer radius of the neck; cutterR without one
    // Neck: from (cutterR, L2) to (shankR, L2 + L3) with slope neckSlope2 (one section), or in
    // two sections meeting at (neck2R, L2 + L3), the second rising neck2Rise in all.
    double neckSlope1 = 0, neckSlope2 = 0, neck2R = 0, neck2R2 = 0, neck2Rise = 0;
    double stickOut = 0;  // L1: height of the holder's lower end above the tip
    std::array<double, kHolderSteps> holderStepR{}, holderStepR2{}, holderStepHeight{};
    double reachR = 0, reachR2 = 0, reachHeight = 0;  // outermost holder radius, holder top
    int32_t attachOn = 0, attachCount = 0;
    std::array<double, kAttachSteps> attachR{}, attachHeight{};
    double attachOuterR = 0;
    double deadCentreR2 = 0;  // vertical mill: (R - edgeWidth)²
    double radiusMillR2 = 0;  // radius mill: flatRadius²
    double clearance = 0, holderClearance = 0, cutterRBand = 0, shankRBand = 0;
    // Radii enlarged by a cell for the required-length estimates.
    double marginR = 0, marginR2 = 0, margin = 0;
    double neck2MarginR = 0, neck2MarginR2 = 0, neck2Margin = 0;
    double shankMarginR = 0, shankMarginR2 = 0, shankMargin = 0;

    // For the display only: the attachment's unenlarged half widths and the height of the
    // oval's end above the tip.
    std::array<double, kMaxAttachmentRows> attachDisplayHalfWidth{};
    double ovalEndHeight = 0;

    // Program-wide values that follow the current tool: the optimiser's feed limit and start
    // feed, and whether a plug-in supplied the tool.
    float opt_feed_limit = 0, opt_feed_start = 0;
    int32_t tool_is_temporary = 0;
};

// What the tool selection reads besides the tool table.
struct ToolContext {
    const Settings& settings;
    const MachineDef& machine;
    DefinitionHost& host;
    double gridPitch = 0;        // WorkGrid.pitch; a cell's area is its square
    bool highSpeedRun = false;   // the run sweeps its moves analytically
    bool optimisingRun = false;  // the run optimises feeds
};

// Makes slot n the current tool. refresh 1 also renews the tool-top pen and the display's tool
// outline; pitch > 0 applies the ARBOR CLEARANCE enlargement to the neck, holder and attachment.
// A slot that is not defined (or outside the magazine) leaves the current tool as it was.
void ttl_select_tool(CurrentTool& tool, const ToolTableState& table, const ToolContext& ctx, int32_t n,
                     int32_t refresh, double pitch);

// Recomputes the clearances, band radii and margin radii from the current radii, the length
// type, the grid pitch and the run; the run set-up calls it again.
void ttl_derive_tool_values(CurrentTool& tool, const ToolContext& ctx);

// The radius where an oval bottom of semi-axes a and b meets a corner arc of radius rc on a
// tool of diameter D; 0 when no root lies strictly between D/2 - rc and D/2.
double ttl_oval_contact_radius(double a, double b, double rc, double D);

// A holder or shank diameter enlarged by the ARBOR CLEARANCE setting for the grid pitch.
double ttl_clearance_diameter(double w, const Settings& settings, double pitch);
