// The controller definition as the program holds it, one line per keyword, for checking a
// controller file by eye.
#include <initializer_list>
#include <string>

#include "core/controller.h"
#include "core/offsets.h"
#include "platform/numtext.h"
#include "platform/textcode.h"

#include "core/dump.h"

using namespace dump;

namespace {



// Writes the controller definition, its text lists and the offset memories into one text.
// ctl_dump_controller passes a single Dump through dump_definition, dump_texts and dump_offsets,
// so the order of those calls is the order of the sections. Single settings are printed whatever
// their value, while the large tables show just the entries that are set, which keeps the text
// short enough to read. The axis letters are passed on with an explicit length because their
// arrays have no terminating zero.
std::string letters(const std::array<char, 3>& a) { return q(std::string_view(a.data(), a.size())); }

// An exact comparison with zero is meant: the tables count as unset at 0, and any other value,
// however small, has to show up.
bool any(const std::array<double, 3>& a) { return a[0] != 0.0 || a[1] != 0.0 || a[2] != 0.0; }

// The keys repeat the spelling of the definition file where a keyword exists, so a line can be
// looked up in the file directly; "file", "axes" and "orientation" are groupings of the dump
// itself.
void dump_definition(Dump& d, const ControllerDef& c, const DefFileState& files)
{
    d.section("Controller");
    // 1 after a read and -1 when the file could not be opened; in the second case the values below
    // are mostly defaults.
    d.key("file", {{"status", v(files.def_file_status[kDefFileController])}});
    d.key("NAME(MAX20)", {{"name", q(c.name)}, {"nameLength", v(c.nameLength)}});
    d.key("NAME COLOR", {{"nameColour", list(c.nameColour)}});
    d.key("UNIT", {{"unitsPerMm", v(c.unitsPerMm)}, {"halfIncrement", v(c.halfIncrement)}});
    d.key("UNIT(DEG)", {{"angleUnits", v(c.angleUnits)}});
    d.key("UNIT(SCALE)", {{"scaleUnits", v(c.scaleUnits)}});
    d.key("DECIMAL POINT", {{"decimalPoint", v(c.decimalPoint)}});
    d.key("PRODUCT", {{"dialect", v(c.dialect)},
                      {"productDefault", v(c.productDefault)},
                      {"productOsp", v(c.productOsp)},
                      {"productMazak", v(c.productMazak)},
                      {"productSiemens", v(c.productSiemens)},
                      {"productHeidenhain", v(c.productHeidenhain)}});
    d.key("PRE READ", {{"preRead", v(c.preRead)}});
    d.key("ONLY G40", {{"onlyG40", v(c.onlyG40)}});
    d.key("INITIAL PLANE", {{"initialPlane", v(c.initialPlane)}});
    d.key("RETURN LEVEL", {{"returnLevel", v(c.returnLevel)}});
    d.key("CHECK F0", {{"checkF0", v(c.checkF0)}});
    d.key("R-TOLERANCE", {{"rTolerance", v(c.rTolerance)}});
    d.key("CODE CHECK", {{"codeCheck", v(c.codeCheck)}});
    d.key("CHECK RADIUS OFFSET", {{"radiusOffsetCheck", v(c.radiusOffsetCheck)},
                                  {"radiusOffsetStop", v(c.radiusOffsetStop)},
                                  {"radiusOffsetList", v(c.radiusOffsetList)},
                                  {"radiusOffsetPaint", v(c.radiusOffsetPaint)}});
    d.key("CHECK REVERSE ARC", {{"checkReverseArc", v(c.checkReverseArc)}});
    d.key("SMOOTH ANGLE", {{"smoothAngle", v(c.smoothAngle)}});
    d.key("FEEDRATE", {{"feedMode", v(c.feedMode)}});
    d.key("TOOL OFFSET MEMORY", {{"toolOffsetLayout", v(c.toolOffsetLayout)}});
    d.key("G92MODE", {{"g92Mode", v(c.g92Mode)}});
    d.key("G49MODE", {{"g49Mode", v(c.g49Mode)}});
    d.key("G00MODE", {{"g00Mode", v(c.g00Mode)}});
    d.key("G00PATH", {{"g00PathLine", v(c.g00PathLine)}});
    d.key("CONCAVE-ARC FEED", {{"concaveArcFeed", v(c.concaveArcFeed)}});
    d.key("STOP OPTION", {{"RunMode", v(c.RunMode)}});
    // Both pecks stand under CYCLE(D), although G73_D and G83_D lines can set them separately.
    d.key("CYCLE(D)", {{"g83Peck", v(c.g83Peck)}, {"g73Peck", v(c.g73Peck)}});
    // A clearance of 0 is left out, so a cycle written with 0 looks like one that was not given.
    // The index is the cycle number less 70: entry 13 is printed as G83.
    for (size_t n = 0; n < c.cycleClearance.size(); ++n)
        if (c.cycleClearance[n] != 0.0)
            d.key(num_format("G%d CLEARANCE", int(n + 70)), {{"cycleClearance", v(c.cycleClearance[n])}});
    d.key("CYCLE(L0)", {{"ignoreCycleL0", v(c.ignoreCycleL0)}});
    d.key("CYCLE(K0)", {{"ignoreCycleK0", v(c.ignoreCycleK0)}});
    d.key("SCALE EFFECT", {{"scaleAxisOn", list(c.scaleAxisOn)}});
    d.key("ROTATION ANGLE", {{"rotationAngle", v(c.rotationAngle)}});
    // Gathers the results of the CHAR and CODE keywords, which write to the same arrays.
    d.key("axes", {{"axisWord", letters(c.axisWord)},
                   {"arcWord", letters(c.arcWord)},
                   {"axisName", letters(c.axisName)},
                   {"axisReversed", list(c.axisReversed)}});
    // These values are derived by ctl_axis_orientation rather than read, so a wrong axis setting
    // can be traced from the line above to its effect here. After a failed open they still belong
    // to the previous read.
    d.key("orientation", {{"planeMap", list(c.planeMap)},
                          {"machineAxis1", v(c.machineAxis1)},
                          {"machineAxis2", v(c.machineAxis2)},
                          {"toolAxis", v(c.toolAxis)},
                          {"axisLabels", q(c.axisLabels[0]) + "," + q(c.axisLabels[1]) + "," + q(c.axisLabels[2])}});
    d.key("D-CODE VALUE", {{"dCodeAuto", v(c.dCodeAuto)}});
    d.key("H-CODE VALUE", {{"hCodeAuto", v(c.hCodeAuto)}});
    d.key("RUN TYPE", {{"runFromMemory", v(c.runFromMemory)}});
}

void dump_texts(Dump& d, const ControllerDef& c)
{
    d.section("Texts");
    d.key("REPLACE", {{"replaceCount", v(c.replaceCount)}});
    // Bounded by the count and by the size of replaceFrom, so a count larger than the list cannot
    // run past its end; replaceTo is taken to be of equal length. The printed numbers start at 1.
    for (size_t i = 0; i < size_t(c.replaceCount) && i < c.replaceFrom.size(); ++i)
        d.key(num_format("REPLACE %d", int(i + 1)), {{"replaceFrom", q(c.replaceFrom[i])},
                                                      {"replaceTo", q(c.replaceTo[i])}});
    // Having no check at all differs from having a list of characters, so the absent case gets a
    // word of its own.
    if (c.checkChars)
        d.key("CHECK CHAR", {{"checkChars", q(*c.checkChars)}, {"checkCharsLength", v(c.checkCharsLength)}});
    else
        d.key("CHECK CHAR", {{"checkChars", "none"}});
    std::array<int32_t, 10> levels{};
    // Widened to int32_t, because uint8_t is a character type and the levels are to be shown as
    // numbers.
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = c.blockSkipLevel[i];
    d.key("OPTIONAL BLOCK SKIP", {{"blockSkipLevel", list(levels)}, {"blockSkip", v(int32_t(c.blockSkip))}});
    std::string patterns = "(";
    // The comma goes before each pattern but the first, so no patterns give "()". The loop trusts
    // stopPatternCount to stay within the 22 entries of the array.
    for (int32_t i = 0; i < c.stopPatternCount; ++i)
        patterns += (i ? "," : "") + q(c.stopPatterns[size_t(i)]);
    d.key("STOP CHARACTER", {{"stopPatternCount", v(c.stopPatternCount)}, {"stopPatterns", patterns + ")"}});
    d.key("WAIT M-CODE", {{"waitCount", v(c.waitCount)}});
    // waitCodes and waitFiles are parallel arrays of ten, and waitCount must not exceed that.
    for (int32_t i = 0; i < c.waitCount; ++i)
        d.key(num_format("WAIT %d", int(i + 1)), {{"waitCodes", v(c.waitCodes[size_t(i)])},
                                                   {"waitFiles", q(c.waitFiles[size_t(i)])}});
    d.key("EOR", {{"startChar", q(c.startChar)}});
}

void dump_offsets(Dump& d, const OffsetMemories& m)
{
    const ToolOffsetMemory& t = m.toolOffsets;
    d.section("Tool offsets");
    // Geometry and wear are printed together when either is set, so an offset with wear alone is
    // not missed. The index is the offset number itself, counted from 0.
    for (size_t n = 0; n < t.dGeometry.size(); ++n)
        if (t.dGeometry[n] != 0.0f || t.dWear[n] != 0.0f)
            d.key(num_format("D%d", int(n)), {{"dGeometry", v(t.dGeometry[n])}, {"dWear", v(t.dWear[n])}});
    for (size_t n = 0; n < t.hGeometry.size(); ++n)
        if (t.hGeometry[n] != 0.0f || t.hWear[n] != 0.0f)
            d.key(num_format("H%d", int(n)), {{"hGeometry", v(t.hGeometry[n])}, {"hWear", v(t.hWear[n])}});
    d.section("Feed table");
    for (size_t n = 0; n < m.feedTable.size(); ++n)
        if (m.feedTable[n] != 0.0f) d.key(num_format("F%d", int(n)), {{"feedTable", v(m.feedTable[n])}});
    const WorkOffsetTable& w = m.workOffsets;
    d.section("Work offsets");
    for (size_t n = 0; n < w.offset.size(); ++n) {
        if (!any(w.offset[n]) && !any(w.local[n])) continue;
        // Entry 0 is the external offset. Entries 1 to 6 are G54 to G59, so n = 1 gives 54 and n =
        // 6 gives 59; from 7 on the entry number is used, as in WK7.
        std::string name = n == 0 ? "EXOFS" : n <= 6 ? num_format("G%d", int(n + 53)) : num_format("WK%d", int(n));
        // An entry with only a local shift is still listed, with its zero offset beside it.
        if (any(w.local[n]))
            d.key(name, {{"offset", list(w.offset[n])}, {"local", list(w.local[n])}});
        else
            d.key(name, {{"offset", list(w.offset[n])}});
    }
    if (any(w.g92Shift)) d.key("G92", {{"g92Shift", list(w.g92Shift)}});
    d.section("Reference points");
    for (size_t n = 0; n < m.refPoint.size(); ++n)
        if (m.refPointDefined[n])
            d.key(num_format("REF-PT%d", int(n + 1)), {{"refPoint", list(m.refPoint[n])}});
}

} // namespace

std::string ctl_dump_controller(const ControllerDef& ctl, const OffsetMemories& mem, const DefFileState& files)
{
    Dump d;
    dump_definition(d, ctl, files);
    dump_texts(d, ctl);
    dump_offsets(d, mem);
    return d.out;
}
