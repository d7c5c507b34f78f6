// Tool table (.TTL): per magazine slot a tool kind with its sizes and name, its length
// definition, holder, shift, pen, load limits and feed-optimisation table; the arrays that hold
// them, the reader that fills them, and the bound of a tapered tool's taper end.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/arbor.h"
#include "core/deffile.h"

struct CurrentTool;
struct ToolContext;

enum ToolKind : int32_t {
    kToolDrill = 0,
    kToolBall = 1,
    kToolFlat = 2,
    kToolBull = 3,
    kToolTaperBall = 4,
    kToolVertical = 5,
    kToolOval = 6,
    kToolRadius = 9,
    kToolScriber = 99,
};

// One tool; sizes in mm, angles in degrees.
struct ToolSlot {
    int32_t used = 0;  // 1 when a MAGAZINE line defined the slot
    int32_t kind = 0;  // ToolKind
    float diameter = 0;
    float cornerRadius = 0;  // corner or ball radius; negative for a concave corner
    float aux1 = 0;          // set by other producers of tool records, never by the reader
    float flatRadius = 0;    // radius of the flat bottom; oval kinds: the oval's width
    float cornerHeight = 0;  // height of the corner arc; oval kinds: the oval's height
    float bottomAngle = 0;   // rise of the bottom cone over the horizontal
    float tipDiameter = 0;   // flat tip of a pointed bottom
    float sideAngle = 0;     // taper of the side from the vertical
    float taperEndDiameter = 0;
    float edgeWidth = 0;  // cutting edge width of a vertical mill
    float aux2 = 0, aux3 = 0;
    float fluteLength = 0;
    std::optional<std::string> name;
};

enum ToolLengthType : int32_t {
    kLengthNone = 0,
    kLength1 = 1,   // LENGTH: stick-out only
    kLength2 = 2,   // LENGTH2: one neck section
    kLength3 = 3,   // LENGTH3: two neck sections
    kLength2A = 12,
    kLength3A = 13,
};

struct ToolLengthDef {
    int32_t type = 0;  // ToolLengthType
    // L1 stick-out (holder's lower end above the tip), L2 flute end, L3 neck height, L4 and L5
    // the neck sections' angles from the vertical, L6 shank diameter.
    std::array<float, 6> value{};
};

struct ToolLimit {
    int32_t kind = 0;  // 0 none, 1 LIMIT, 11 LIMITP, 2 LIMITS, 12 LIMITSP
    std::array<float, 4> value{};
};

// Feed tables by cut-direction class c (0 general, 1 vertical, 2 up-cut, 3 down-cut): feed[c][0]
// below threshold[c][0], feed[c][i+1] from threshold[c][i] on; count[c] thresholds.
struct ToolFeedTable {
    std::array<int32_t, 4> defined{};
    std::array<int32_t, 4> count{};
    std::array<std::array<float, 20>, 4> feed{};
    std::array<std::array<float, 19>, 4> threshold{};
};

// The no-length marker the interpreter's reset writes into slot 0's shift.
constexpr float kNoToolLength = -0.0123f;

// The tool table's state: every per-slot array has max_magazine + 1 entries, indexed by
// magazine number; entry 0 is the slot of no tool.
struct ToolTableState {
    int32_t max_magazine = 0;
    std::vector<ToolSlot> tool_slots;
    std::vector<ToolLengthDef> tool_length_defs;
    std::vector<ArborDef> tool_arbors;
    std::vector<ToolLimit> tool_limits;
    std::vector<ToolFeedTable> tool_feed_tables;
    std::vector<float> tool_shift;        // SHIFT plus the base-point adjustment
    std::vector<int32_t> tool_pen;        // 0 to 7
    std::vector<uint8_t> tool_use_map;    // written by the data check
    int32_t initial_tool = 1;             // selected after reading
    int32_t initial_t_number = 1;         // the same number as the current T number
    int32_t magazine_pots = 11;           // highest magazine number read, at least 11
    ArborDef table_arbor;                 // the table's own holder, copied by new slots
    std::string table_arbor_path;         // holder file of the table's own ATL line
};

// Allocates the per-slot arrays for maxMagazine + 1 slots (limited to 11..10000), cleared.
void ttl_alloc_tool_arrays(ToolTableState& table, int32_t maxMagazine);

// Frees every slot name and the arrays.
void ttl_free_tool_arrays(ToolTableState& table);

// Reads the tool table named by the settings' tool_table_path into `table`, then selects the
// initial tool into `tool` (the command line's `clInitialTool` when above 0). The outcome is
// the tool-table entry of `files`: 1 read, -1 not opened (every slot cleared, no tool selected).
void ttl_read_tool_table(ToolTableState& table, CurrentTool& tool, DefFileState& files, const ToolContext& ctx,
                         int32_t clInitialTool);

// Bounds a taper end diameter between the diameter where the corner arc meets the taper and
// the diameter at the end of the flute.
void geo_taper_tool_extent(float diameter, float cornerRadius, float bottomAngle, float sideAngle,
                           float fluteLength, float& taperEnd);
