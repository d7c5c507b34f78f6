// Definition dumps: tool table, machine, colours, current tool.
#include "core/tool_dump.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "platform/numtext.h"

#include "core/dump.h"

using namespace dump;

namespace {


// Builds text dumps of the tool table, the machine, the colours and the current tool from state
// that is only read. Each public function fills its own Dump with sections and keyed name-value
// groups, then returns the collected text. Counts taken from the data are clamped before they size
// a list, while the count itself is printed as stored. Holders go through one shared helper, so a
// table slot, the table's own arbor and the current tool show theirs in the same layout.
std::string name_of(const std::optional<std::string>& name) { return name ? q(*name) : "none"; }

// Diameters come from the holder's own entry function, heights and the third column straight from
// its arrays. The raw rows value is printed beside them, so a count outside the limits can still
// be seen.
void dump_holder(Dump& d, const char* key, const ArborDef& h)
{
    std::string diameters = "(";
    // The bound is inclusive, so up to kArborMaxRows + 1 diameters are listed, one more than the
    // most heights the clamped row count allows.
    for (int32_t k = 0; k < h.diameter_count() && k <= kArborMaxRows; ++k)
        diameters += (k ? "," : "") + v(h.entry(k));
    diameters += ")";
    // A negative count would become a huge size_t, so it is clamped before the conversion.
    size_t rows = size_t(std::clamp(h.rows, 0, kArborMaxRows));
    // The third column is listed only for the kArborTriples form; for other forms a length of 0 is
    // passed, so its values are not shown as if they were in use.
    d.key(key, {{"defined", v(h.defined)},
                 {"form", v(h.form)},
                 {"rows", v(h.rows)},
                 {"diameters", diameters},
                 {"heights", list(h.column2, rows)},
                 {"column3", list(h.column3, h.form == kArborTriples ? rows : 0)}});
}

// The index i selects the same tool in several parallel arrays: slot, length, holder, limit,
// feeds, shift and pen. All of them must reach at least as far as tool_slots.
void dump_slot(Dump& d, const ToolTableState& t, size_t i)
{
    const ToolSlot& s = t.tool_slots[i];
    d.section("Slot " + std::to_string(i));
    d.key("ToolSlot", {{"used", v(s.used)}, {"kind", v(s.kind)}, {"name", name_of(s.name)}});
    d.key("sizes", {{"diameter", v(s.diameter)},
                     {"cornerRadius", v(s.cornerRadius)},
                     {"aux1", v(s.aux1)},
                     {"flatRadius", v(s.flatRadius)},
                     {"cornerHeight", v(s.cornerHeight)},
                     {"bottomAngle", v(s.bottomAngle)},
                     {"tipDiameter", v(s.tipDiameter)}});
    // The key "sizes" is used twice for one slot, so a reader of the dump has to tell the two
    // groups apart by their field names.
    d.key("sizes", {{"sideAngle", v(s.sideAngle)},
                     {"taperEndDiameter", v(s.taperEndDiameter)},
                     {"edgeWidth", v(s.edgeWidth)},
                     {"aux2", v(s.aux2)},
                     {"aux3", v(s.aux3)},
                     {"fluteLength", v(s.fluteLength)}});
    const ToolLengthDef& len = t.tool_length_defs[i];
    d.key("ToolLengthDef", {{"type", v(len.type)}, {"value", list(len.value)}});
    dump_holder(d, "ArborDef", t.tool_arbors[i]);
    const ToolLimit& lim = t.tool_limits[i];
    d.key("ToolLimit", {{"kind", v(lim.kind)}, {"value", list(lim.value)}});
    const ToolFeedTable& f = t.tool_feed_tables[i];
    for (size_t c = 0; c < 4; ++c) {
        // Undefined classes leave no line; the printed class number keeps its index, so the
        // numbers may have gaps.
        if (!f.defined[c]) continue;
        // There is one more feed than thresholds: a count of 3 lists 4 feeds and 3 thresholds, and
        // the limit of 19 gives at most 20 feeds.
        size_t count = size_t(std::clamp(f.count[c], 0, 19));
        d.key("ToolFeedTable", {{"class", v(int32_t(c))},
                                 {"count", v(f.count[c])},
                                 {"feed", list(f.feed[c], count + 1)},
                                 {"threshold", list(f.threshold[c], count)}});
    }
    d.key("slot", {{"shift", v(t.tool_shift[i])}, {"pen", v(t.tool_pen[i])}});
}

// Gives the same "(red,green,blue)" decimal text that cfg_write_colour_key stores, so a dump can
// be compared with the ini file directly.
std::string colour(ColourRef c)
{
    return num_format("(%d,%d,%d)", colour_red(c), colour_green(c), colour_blue(c));
}

} // namespace

// The file states and table-wide values come first, then the slots in index order.
std::string ttl_dump_tool_table(const ToolTableState& t, const DefFileState& files)
{
    Dump d;
    d.section("ToolTable");
    d.key("status", {{"tool_table", v(files.def_file_status[kDefFileToolTable])},
                      {"holder_file", v(files.def_file_status[kDefFileHolder])}});
    d.key("table", {{"max_magazine", v(t.max_magazine)},
                     {"initial_tool", v(t.initial_tool)},
                     {"initial_t_number", v(t.initial_t_number)},
                     {"magazine_pots", v(t.magazine_pots)}});
    d.key("table_arbor_path", {{"path", q(t.table_arbor_path)}});
    dump_holder(d, "table_arbor", t.table_arbor);
    // Slot 0 is dumped even when it is not marked used; later slots appear only when used, under
    // their real index.
    for (size_t i = 0; i < t.tool_slots.size(); ++i)
        if (i == 0 || t.tool_slots[i].used) dump_slot(d, t, i);
    return d.out;
}

std::string mtl_dump_machine(const MachineDef& m, const DefFileState& files)
{
    Dump d;
    d.section("Machine");
    d.key("status", {{"machine", v(files.def_file_status[kDefFileMachine])}});
    d.key("NAME", {{"name", q(m.name)}, {"nameLength", v(m.nameLength)}});
    d.key("ATC TYPE", {{"atcKind", v(m.atcKind)},
                        {"tWordMode", v(m.tWordMode)},
                        {"tSplitA", v(m.tSplitA)},
                        {"tSplitB", v(m.tSplitB)}});
    d.key("TOOL CHANGE TIME", {{"toolChangeTime", v(m.toolChangeTime)}});
    d.key("RAPID", {{"rapid", list(m.rapid)}, {"rapidAcceleration", list(m.rapidAcceleration)}});
    d.key("FEED", {{"maxFeed", list(m.maxFeed)}, {"acceleration", list(m.acceleration)}});
    d.key("INI", {{"mountedAttachment", v(m.mountedAttachment)}});
    // Limits the listed attachment numbers to kMaxAttachments, while attachmentCount is printed
    // unclamped.
    size_t count = size_t(std::clamp(m.attachmentCount, 0, kMaxAttachments));
    d.key("ATTACHMENT", {{"attachmentCount", v(m.attachmentCount)},
                          {"attachmentNumber", list(m.attachmentNumber, count)}});
    // This walks the whole attachments array, independent of attachmentCount. Entries without a
    // shape are skipped, and the key carries the array index, so the numbering can jump.
    for (size_t n = 0; n < m.attachments.size(); ++n) {
        const AttachmentDef& a = m.attachments[n];
        if (a.shape == kAttachmentNone) continue;
        size_t rows = size_t(std::clamp(a.rows, 0, kMaxAttachmentRows));
        d.key("attachment " + std::to_string(n),
               {{"shape", v(a.shape)}, {"rows", v(a.rows)}, {"width", list(a.width, rows)}, {"height", list(a.height, rows)}});
    }
    // The lookup has to run before the line is built, since it receives mounted to fill in. Shape
    // and rows are printed whatever it returns, so read them together with "found".
    AttachmentDef mounted;
    bool any = mtl_mounted_attachment(m, mounted);
    d.key("mounted", {{"found", v(int32_t(any))}, {"shape", v(mounted.shape)}, {"rows", v(mounted.rows)}});
    return d.out;
}

std::string cfg_dump_colours(const ColourTable& c)
{
    Dump d;
    d.section("Colours");
    // The number in the key is the colour's index in the table, the one a slot in kColourKeys
    // refers to.
    for (size_t i = 0; i < c.colours.size(); ++i) d.key("slot " + std::to_string(i), {{"colour", colour(c.colours[i])}});
    return d.out;
}

// Shows the copied tool definition first and then the further radii, slopes and squared values
// held beside it, so the two can be checked against each other.
std::string ttl_dump_current_tool(const CurrentTool& t)
{
    Dump d;
    d.section("CurrentTool");
    d.key("copy", {{"kind", v(t.kind)}, {"name", name_of(t.name)}, {"length", v(t.length)}, {"pen", v(t.pen)},
                    {"penBits", v(int32_t(t.penBits))}});
    d.key("sizes", {{"diameter", v(t.diameter)},
                     {"cornerRadius", v(t.cornerRadius)},
                     {"flatRadius", v(t.flatRadius)},
                     {"cornerHeight", v(t.cornerHeight)},
                     {"bottomAngle", v(t.bottomAngle)},
                     {"tipDiameter", v(t.tipDiameter)},
                     {"sideAngle", v(t.sideAngle)},
                     {"taperEndDiameter", v(t.taperEndDiameter)},
                     {"edgeWidth", v(t.edgeWidth)},
                     {"fluteLength", v(t.fluteLength)}});
    d.key("lengthDef", {{"type", v(t.lengthDef.type)}, {"L", list(t.lengthDef.value)}});
    // The holder definition is dumped even when holderOn is zero; only the step lists further down
    // depend on that flag.
    dump_holder(d, "holder", t.holder);
    d.key("holderOn", {{"holderOn", v(t.holderOn)}});
    d.key("corner", {{"cornerR", v(t.cornerR)}, {"cornerR2", v(t.cornerR2)}, {"arcCentreR", v(t.arcCentreR)},
                      {"centreRise", v(t.centreRise)}});
    d.key("bottom", {{"tipFlatR", v(t.tipFlatR)}, {"tipFlatR2", v(t.tipFlatR2)}, {"bottomSlope", v(t.bottomSlope)},
                      {"ovalA", v(t.ovalA)}, {"ovalB", v(t.ovalB)}, {"ovalA2", v(t.ovalA2)},
                      {"ovalEndHeight", v(t.ovalEndHeight)}});
    d.key("side", {{"sideSlope", v(t.sideSlope)}, {"sideOffset", v(t.sideOffset)}});
    d.key("zones", {{"zone0R", v(t.zone0R)}, {"zone1R", v(t.zone1R)}, {"cutterR", v(t.cutterR)},
                     {"zone0R2", v(t.zone0R2)}, {"zone1R2", v(t.zone1R2)}, {"cutterR2", v(t.cutterR2)}});
    d.key("neck", {{"shankR", v(t.shankR)}, {"shankR2", v(t.shankR2)}, {"neckSlope1", v(t.neckSlope1)},
                    {"neckSlope2", v(t.neckSlope2)}, {"neck2R", v(t.neck2R)}, {"neck2R2", v(t.neck2R2)},
                    {"neck2Rise", v(t.neck2Rise)}, {"stickOut", v(t.stickOut)}});
    // Without a holder no steps are listed. Otherwise there is one more than the rows, and the
    // comparison adds another 1 for the triples form: 3 rows give 4 steps, or 5 with triples.
    size_t steps = t.holderOn ? size_t(std::clamp(t.holder.rows, 0, kArborMaxRows)) + 1 + (t.holder.form == kArborTriples) : 0;
    d.key("holderSteps", {{"holderStepR", list(t.holderStepR, steps)},
                           {"holderStepR2", list(t.holderStepR2, steps)},
                           {"holderStepHeight", list(t.holderStepHeight, steps)}});
    d.key("reach", {{"reachR", v(t.reachR)}, {"reachR2", v(t.reachR2)}, {"reachHeight", v(t.reachHeight)}});
    // The added 1 keeps this at least 1, so attach - 1 below cannot wrap around. An attachCount of
    // 2 lists 3 radii and heights but 2 half widths.
    size_t attach = size_t(std::clamp(t.attachCount, 0, kMaxAttachmentRows)) + 1;
    d.key("attachment", {{"shape", v(t.attachment.shape)}, {"attachOn", v(t.attachOn)},
                          {"attachCount", v(t.attachCount)}, {"attachR", list(t.attachR, attach)},
                          {"attachHeight", list(t.attachHeight, attach)}, {"attachOuterR", v(t.attachOuterR)},
                          {"displayHalfWidth", list(t.attachDisplayHalfWidth, attach - 1)}});
    d.key("special", {{"deadCentreR2", v(t.deadCentreR2)}, {"radiusMillR2", v(t.radiusMillR2)}});
    d.key("clearance", {{"clearance", v(t.clearance)}, {"holderClearance", v(t.holderClearance)},
                         {"cutterRBand", v(t.cutterRBand)}, {"shankRBand", v(t.shankRBand)}});
    // Three groups share the key "margins"; the field prefixes none, neck2 and shank tell them
    // apart.
    d.key("margins", {{"marginR", v(t.marginR)}, {"marginR2", v(t.marginR2)}, {"margin", v(t.margin)}});
    d.key("margins", {{"neck2MarginR", v(t.neck2MarginR)}, {"neck2MarginR2", v(t.neck2MarginR2)},
                       {"neck2Margin", v(t.neck2Margin)}});
    d.key("margins", {{"shankMarginR", v(t.shankMarginR)}, {"shankMarginR2", v(t.shankMarginR2)},
                       {"shankMargin", v(t.shankMargin)}});
    d.key("optimiser", {{"opt_feed_limit", v(t.opt_feed_limit)}, {"opt_feed_start", v(t.opt_feed_start)},
                         {"tool_is_temporary", v(t.tool_is_temporary)}});
    return d.out;
}
