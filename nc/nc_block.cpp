// Block interpreter: the walk, the G codes, the coordinate and centre words, the arc geometry
// and the end of the block.
#include "nc/nc_block.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "nc/nc_block_walk.h"
#include "nc/nc_nurbs.h"
#include "nc/nc_words.h"
#include "platform/numtext.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

size_t ax(int32_t a) { return size_t(a >= 0 && a <= 2 ? a : 0); }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// 1 when the NC letter driving machine axis `a` runs reversed.
bool axis_flipped(const ControllerDef& ctl, int32_t a)
{
    char letter = ctl.axisWord[ax(a)];
    if (letter >= 'X' && letter <= 'Z') return ctl.axisReversed[size_t(letter - 'X')] != 0;
    return ctl.axisReversed[ax(a)] != 0;
}

// True when the two characters just before the next word are "." and `digit`; with
// `skipBlanks`, blanks and tabs before the next word are passed over first.
bool point_digit_before(const NcBlockWalk& w, char digit, bool skipBlanks)
{
    int32_t q = w.pos - 1;
    if (q >= int32_t(w.text.size())) q = int32_t(w.text.size()) - 1;
    if (skipBlanks)
        while (q >= 0 && is_blank(w.text[size_t(q)])) --q;
    return q >= 1 && w.text[size_t(q)] == digit && w.text[size_t(q - 1)] == '.';
}

// Two points are one when they differ by less than half an NC unit on each axis given, so
// that the rounding noise of incremental words does not change what an arc or a block means.
bool same_in_units(const NcContext& nc, double a, double b) { return nc_round_to_units(nc, b - a) == 0; }

bool same_in_plane(const NcContext& nc, const NcVec& a, const NcVec& b)
{
    const NcState& s = nc.state;
    return same_in_units(nc, a[ax(s.planeAxis1)], b[ax(s.planeAxis1)]) &&
           same_in_units(nc, a[ax(s.planeAxis2)], b[ax(s.planeAxis2)]);
}

float offset_sum(const std::array<float, 1000>& geometry, const std::array<float, 1000>& wear, int32_t n)
{
    if (n < 0 || n > 999) return 0.0f;
    return geometry[size_t(n)] + wear[size_t(n)];
}

// Re-expresses the current position in work system n and makes it the origin in use.
void change_work_system(NcContext& nc, int32_t n)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    const WorkOffsetTable& w = nc.workOffsets;
    for (size_t a = 0; a < 3; ++a) {
        const double oldOrigin = s.origin[a];
        const double newOrigin = w.g92Shift[a] + w.offset[0][a] + w.offset[size_t(n)][a] + w.local[size_t(n)][a];
        const double shift = oldOrigin - newOrigin;
        m.cutEnd[a] += shift;
        s.origin[a] = newOrigin;
        m.end[a] += shift;
        s.toolPosition[a] = m.end[a];
        // Incremental words go on from where the tool is, in the new system.
        s.programmed[a] += shift;
    }
    s.workIndex = n;
}

// The start direction, radii, sweep and length of an arc whose centre and start direction are
// known. `sense` 2 clockwise, 3 counter-clockwise.
void finish_arc(NcContext& nc, int32_t sense)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    const size_t p = ax(s.planeAxis1), q = ax(s.planeAxis2), t = ax(s.drillAxis);
    m.endDir = {0, 0, 0};
    m.endDir[p] = m.end[p] - m.centre[p];
    m.endDir[q] = m.end[q] - m.centre[q];
    m.startDir[t] = 0.0;
    const double r1 = std::hypot(m.startDir[p], m.startDir[q]);
    const double r2 = std::hypot(m.endDir[p], m.endDir[q]);
    if (std::fabs(r1 - r2) >= double(nc.ctl.rTolerance)) nc.nc_alarm = 1;
    m.startRadius = r1;
    m.endRadius = r2;
    if (r1 > 0.0) {
        m.startDir[p] /= r1;
        m.startDir[q] /= r1;
    }
    if (r2 > 0.0) {
        m.endDir[p] /= r2;
        m.endDir[q] /= r2;
    }
    if (same_in_plane(nc, m.start, m.end)) {
        m.sweep = kTwoPi;
    } else {
        const double cross = m.startDir[p] * m.endDir[q] - m.startDir[q] * m.endDir[p];
        const double dot = m.startDir[p] * m.endDir[p] + m.startDir[q] * m.endDir[q];
        double ccw = std::atan2(cross, dot);  // (-pi, pi]
        if (ccw < 0.0) ccw += kTwoPi;
        // End and start directions that part by less than half an NC unit along the arc are
        // one direction: the arc goes all the way round.
        const double apart = std::min(ccw, kTwoPi - ccw) * std::max(r1, r2);
        if (nc_round_to_units(nc, apart) == 0) m.sweep = kTwoPi;
        else m.sweep = sense == 3 ? ccw : kTwoPi - ccw;
    }
    m.arcLength = m.sweep * (r1 + r2) / 2.0;
}

void arc_axes(NcContext& nc)
{
    NcMove& m = nc.move;
    const size_t t = ax(nc.state.drillAxis);
    m.rise = m.end[t] - m.start[t];
    m.normal = {0, 0, 0};
    m.normal[t] = 1.0;
}

// A path record of the reader plug-in in place of a parsed block.
void copy_plugin_record(NcContext& nc)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    const PluginMove& r = nc.plugin_move;
    m.start = m.end;
    if (r.motion >= 1000) {
        nc.comment_hook.plugin_tool_active = 0;
        s.tWord = r.motion - 1000;
        if (s.tWord > 0) s.tool = s.toolRequest = s.tWord;
        return;
    }
    m.end = r.end;
    m.centre = r.centre;
    m.feed = r.feed;
    m.motion = r.motion;
    m.plane = r.plane;
    m.moves = 1;
    if (r.motion == 2 || r.motion == 3) {
        nc_set_plane_axes(nc);
        const size_t p = ax(s.planeAxis1), q = ax(s.planeAxis2), t = ax(s.drillAxis);
        arc_axes(nc);
        m.centre[t] = m.start[t];
        m.startDir = {0, 0, 0};
        m.startDir[p] = m.start[p] - m.centre[p];
        m.startDir[q] = m.start[q] - m.centre[q];
        finish_arc(nc, r.motion);
    }
}

void start_block(NcContext& nc)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    m.start = m.end;
    if (nc.ctl.dialect != kDialectHeidenhain) {
        s.ijk = {0, 0, 0};
        s.ijkGiven = 0;
    }
    m.feed = s.modalFeed;
    nc.host.clear_interference_state();
    m.offsetInterference = 0;
    s.offsetAlarm = 0;  // a run paused on it goes on with the next block, whichever way it resumes
    s.refReturn = 0;
    s.dwell = 0;
    s.cycleRun = 0;
    s.machineCoords = 0;
    s.localShift = 0;
}

void start_cycle(NcContext& nc, int32_t g)
{
    NcState& s = nc.state;
    s.cycleSavedIncremental = s.incremental;
    s.cycle = g;
    s.cycleInitialLevel = nc.move.start[ax(s.drillAxis)];
    s.cycleRepeat = 1;
}

void define_rotation(NcContext& nc, NcBlockWalk& w)
{
    NcState& s = nc.state;
    s.rotationState = 1;
    if (s.rotationLevels > 0 && s.rotationAxisWord[0] == 0) s.rotationLevels = 0;
    const int32_t level = s.rotationLevels;
    if (level >= 2) {
        // No room for a third level: its words are read and dropped, the two levels stay.
        w.rotationIgnored = true;
        NcWarnings& warn = nc.warnings;
        if (warn.rotationOverflow++ == 0) warn.rotationOverflowLine = nc.nc_line_count;
        return;
    }
    bool spatial = false;
    for (size_t i = size_t(w.pos); i < w.text.size(); ++i)
        for (char letter : nc.ctl.arcWord)
            if (w.text[i] == letter) spatial = true;
    s.rotationAngle[size_t(level)] = 0.0;
    s.rotationAxisWord[size_t(level)] = 0;
    s.rotationCentre[size_t(level)] = spatial ? NcVec{0, 0, 0} : nc.move.end;
}

void g_code(NcContext& nc, NcBlockWalk& w)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    const ControllerDef& ctl = nc.ctl;
    const Dialect dialect = ctl.dialect;
    int32_t p = w.pos + 1;
    int32_t g = nc_scan_int_to_letter(p, w.text);
    w.pos = p;
    if (dialect == kDialectOsp && (g == 274 || g == 283 || g == 284)) g -= 200;
    if (nc.nc_check_mode && g >= 0 && g < 200) nc.nc_used_g[size_t(g)] = 1;
    s.gCode = g;
    const bool common = dialect == kDialectCommon, osp = dialect == kDialectOsp, iso = dialect == kDialectHeidenhain;

    switch (g) {
    case 0:
    case 1:
        m.motion = g;
        s.arcMotion = g;
        s.cycleR = 0.0;
        s.cycle = 80;
        return;
    case 2:
    case 3:
        m.motion = m.plane < 0 ? 5 - g : g;
        s.arcMotion = m.motion;
        s.arcSeen = 1;
        s.cycleR = 0.0;
        s.cycle = 80;
        return;
    case 4:
        s.dwell = 1;
        if (iso) return;
        for (size_t i = size_t(w.pos); i + 1 < w.text.size(); ++i) {
            const char c = w.text[i];
            if (c == 'P' || (common && c == 'X') || (osp && c == 'F')) {
                s.cycleP = nc_read_value_inc(nc, int32_t(i + 1), w.text);
                w.pos = int32_t(i + 1);
                return;
            }
        }
        w.pos = int32_t(w.text.size());
        return;
    case 6:
        if (point_digit_before(w, '2', true)) {
            nc.nurbs.knotLetter = 'K';
            nc_read_nurbs_block(nc, w.pos);
            m.motion = 132;
            w.end = true;
        }
        return;
    case 132:
        nc.nurbs.knotLetter = 'Q';
        nc_read_nurbs_block(nc, w.pos);
        m.motion = 132;
        w.end = true;
        return;
    case 10:
        if (common && ctl.toolOffsetLayout >= 1) s.g10Active = 1;
        return;
    case 15:
    case 16:
        if (osp) s.ospG15 = g == 15 ? 2 : 1;
        return;
    case 17:
    case 18:
    case 19:
        m.plane = g;
        nc_set_plane_axes(nc);
        return;
    case 20:
        // Inch input is not converted: the program runs in millimetres, and says so.
        if (nc.warnings.inchBlocks++ == 0) nc.warnings.inchFirstLine = nc.nc_line_count;
        return;
    case 27: s.refReturn = 3; return;
    case 28:
        s.refReturn = 1;
        s.refPointIndex = 0;
        return;
    case 29: s.refReturn = 2; return;
    case 30:
        s.refReturn = 1;
        s.refPointIndex = 1;
        return;
    case 39: s.cornerArc = 1; return;
    case 40:
        s.compSide = 0;
        if (ctl.preRead == 0) {
            if (s.compPhase == 1) s.compPhase = 2;
        } else if (s.compPhase == 3) {
            s.compPhase = 4;
        } else if (s.compPhase <= 2) {
            s.compPhase = 0;
        }
        return;
    case 41:
    case 42: {
        int32_t side = g == 41 ? 1 : -1;
        if (m.plane < 0) side = -side;
        if (s.compSideTurned) side = -side;
        s.compSide = side;
        const ToolOffsetMemory& t = nc.toolOffsets;
        if (iso) {
            const int32_t slot = s.tool;
            const float geometry = slot >= 0 && slot <= 999 ? t.dGeometry[size_t(slot)] : 0.0f;
            if (geometry == 0.0f) {
                const double diameter = nc.host.tool_diameter();
                m.radiusOffset = side * diameter / 2.0;
            } else {
                m.radiusOffset = side * double(offset_sum(t.dGeometry, t.dWear, slot));
            }
        } else {
            m.radiusOffset = side * double(offset_sum(t.dGeometry, t.dWear, s.dNumber));
        }
        if (s.compPhase == 0) s.compPhase = 1;
        return;
    }
    case 43:
    case 44:
        if (!common) return;
        {
            const double v = double(offset_sum(nc.toolOffsets.hGeometry, nc.toolOffsets.hWear, s.hNumber));
            m.lengthOffset = g == 43 ? v : -v;
            m.lengthOffsetSet = m.lengthOffset;
            s.lengthComp = g == 43 ? 1 : -1;
        }
        return;
    case 49:
        if (!common) return;
        if (s.lengthComp != 0 && ctl.g49Mode) s.lengthCancelPending = 1;
        m.lengthOffset = 0.0;
        s.lengthComp = 0;
        return;
    case 50:
        if (common && point_digit_before(w, '1', true)) s.gCode = 501;
        else s.scaling = 0;
        return;
    case 51:
        if (common) {
            if (point_digit_before(w, '1', true)) {
                s.gCode = 511;
            } else {
                s.scaleCentre = m.end;
                s.scaling = 1;
                s.scaleCommon = 0;
            }
        } else {
            s.scaleFactor = 1.0;
            s.scaleCentre = m.end;
            s.scaling = 1;
            s.scaleCommon = 1;
        }
        return;
    case 52:
        if (common) s.localShift = 1;
        return;
    case 53:
        if (common) {
            s.machineCoords = 1;
        } else {
            m.lengthOffset = 0.0;
            s.lengthComp = 0;
        }
        return;
    case 65:
    case 66:
    case 67:
        w.end = true;
        return;
    case 68:
        if (common) define_rotation(nc, w);
        return;
    case 69:
        if (common) s.rotationState = 3;
        return;
    case 90:
    case 91:
        s.incremental = g - 90;
        return;
    case 98:
    case 99:
        s.returnInitial = g == 98 ? 1 : 0;
        return;
    default: break;
    }

    if (g == 56 && !common) {
        const double v = double(offset_sum(nc.toolOffsets.hGeometry, nc.toolOffsets.hWear, s.hNumber));
        m.lengthOffset = v;
        m.lengthOffsetSet = v;
        s.lengthComp = 1;
        return;
    }
    if (g >= 54 && g <= 59 && common) {
        int32_t n = g - 53;
        if (g == 54 && size_t(w.pos) < w.text.size() && w.text[size_t(w.pos)] == 'P') {
            int32_t after = w.pos + 1;
            const int32_t number = nc_scan_int_to_letter(after, w.text);
            w.pos = after;
            if (number < 1 || number > kWorkOffsetCount - 7) return;  // no such work system
            n = number + 6;
        } else if (g == 54 && point_digit_before(w, '1', false)) {
            n = 7;
        }
        change_work_system(nc, n);
        return;
    }
    if (iso && g >= 70 && g <= 89) {
        s.definedCycle = g;
        return;
    }
    if (g == 71 && osp) {
        s.ospG71 = 1;
        return;
    }
    if (g == 73 || g == 74 || g == 76 || (g >= 81 && g <= 89)) {
        start_cycle(nc, g);
        return;
    }
    if (g >= 70 && g <= 79) {
        s.cycleSavedIncremental = s.incremental;
        s.cycleR = 0.0;
        s.cycle = 80;
        return;
    }
    if (g == 80) {
        s.cycle = 80;
        s.cycleSavedIncremental = s.incremental;
        if (s.returnInitial == 0) s.programmed[ax(s.drillAxis)] = m.start[ax(s.drillAxis)];
        s.cycleR = 0.0;
    }
}

void coordinate_word(NcContext& nc, NcBlockWalk& w, int32_t a)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    const ControllerDef& ctl = nc.ctl;
    const size_t i = ax(a);
    if (s.lengthCancelPending == 1 && s.gCode != 49) s.lengthCancelPending = 2;
    s.cycleRun = 1;
    int32_t p = w.pos + 1;
    const double value = nc_read_value(nc, p, w.text);
    w.pos = p;
    const bool inc = s.incremental != 0;

    if (s.cycle != 80 && a == s.drillAxis) {
        s.cycleBottom = value;
    } else if (s.gCode == 52 && ctl.dialect == kDialectCommon) {
        const size_t n = size_t(s.workIndex >= 0 && s.workIndex < kWorkOffsetCount ? s.workIndex : 0);
        nc.workOffsets.local[n][i] = inc ? nc.workOffsets.local[n][i] + value : value;
    } else if (s.gCode == 53) {
        s.programmed[i] = m.end[i] = value - s.origin[i];
        m.moves = 1;
    } else if (s.gCode == 51) {
        s.scaleCentre[i] = value;
    } else if (s.gCode == 501) {
        s.mirrorCentre[i] = value;
        s.mirror[i] = 0;
        s.mirrorActive = s.mirror[0] || s.mirror[1] || s.mirror[2] ? 1 : 0;
    } else if (s.gCode == 511) {
        s.mirrorCentre[i] = value;
        s.mirror[i] = 1;
        s.mirrorActive = 1;
    } else if (s.rotationState == 1) {
        if (s.rotationLevels < 2) s.rotationCentre[size_t(s.rotationLevels)][i] = value;
    } else if (s.refReturn == 1) {
        // An incremental via point goes on from where the tool is, less the tool-length offset
        // that the cutting side carries on the tool axis: the via point is the program's.
        const bool lengthAxis = s.lengthComp != 0 && a == ctl.toolAxis;
        const double here = m.cutEnd[i] - (lengthAxis ? m.lengthOffset : 0.0);
        s.refVia[i] = double(num_to_float(inc ? value + here : value));
        s.refViaGiven |= 1 << i;
    } else if (s.refReturn == 2) {
        s.g29Point[i] = double(num_to_float(inc ? value + s.refVia[i] : value));
        s.g29Given |= 1 << i;
    } else if (s.g10L == 2) {
        if (w.g10Number >= 0 && w.g10Number < kWorkOffsetCount) {
            std::array<double, 3>& entry = nc.workOffsets.offset[size_t(w.g10Number)];
            entry[i] = inc ? entry[i] + value : value;
        }
    } else if (a == 2 && ctl.dialect == kDialectOsp && s.ospG71) {
        double v = axis_flipped(ctl, a) ? -value : value;
        if (s.scaling && s.gCode != 92) nc_scale_axis_value(nc, a, v);
        m.end[2] = v;
        s.ospG71Level = v;
        s.ospG71 = 0;
        m.axisGiven[2] = 1;
        m.moves = 1;
    } else {
        nc_block_coordinate(nc, a, value);
    }
}

void centre_word(NcContext& nc, NcBlockWalk& w, int32_t a)
{
    NcState& s = nc.state;
    const ControllerDef& ctl = nc.ctl;
    const size_t i = ax(a);
    const int32_t p = w.pos + 1;
    if (s.gCode == 51) {
        if (ctl.dialect == kDialectCommon) s.scaleAxisFactor[i] = nc_read_value_div(nc, p, w.text, ctl.scaleUnits);
        else if (ctl.dialect == kDialectOsp) s.scaleAxisFactor[i] = nc_read_value_div(nc, p, w.text, 1);
        w.pos = p;
        return;
    }
    int32_t after = p;
    double v = nc_read_value(nc, after, w.text);
    w.pos = after;
    if (axis_flipped(ctl, a)) v = -v;
    s.ijk[i] = v;
    if (ctl.dialect == kDialectCommon && s.rotationState == 1) {
        if (s.rotationLevels < 2 && v != 0.0) s.rotationAxisWord[size_t(s.rotationLevels)] = a + 1;
        return;
    }
    if (s.scaling && ctl.scaleAxisOn[i]) s.ijk[i] *= s.scaleCommon == 1 ? s.scaleFactor : s.scaleAxisFactor[i];
    s.ijkGiven = 1;
    s.arcMode = 1;
}

void r_word(NcContext& nc, NcBlockWalk& w)
{
    NcState& s = nc.state;
    const ControllerDef& ctl = nc.ctl;
    const int32_t p = w.pos + 1;
    if (ctl.dialect == kDialectCommon && s.gCode == 68) {
        if (s.rotationLevels < 2) s.rotationAngle[size_t(s.rotationLevels)] = nc_read_value_div(nc, p, w.text, ctl.angleUnits);
        w.pos = p;
        return;
    }
    if (s.g10Active) {
        nc_word_g10_value(nc, w);
        return;
    }
    if (ctl.dialect == kDialectOsp && nc_word_osp_return(nc, w)) return;
    int32_t after = p;
    const double v = nc_read_value(nc, after, w.text);
    w.pos = after;
    if (s.cycle == 80) {
        s.arcMode = 2;
        nc.move.startRadius = v;
        w.radiusWord = true;
    } else {
        s.cycleR = v;
    }
}

bool text_at_no_case(std::string_view text, size_t at, std::string_view word)
{
    if (at + word.size() > text.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = text[at + i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c != word[i]) return false;
    }
    return true;
}

void walk(NcContext& nc, NcBlockWalk& w)
{
    const ControllerDef& ctl = nc.ctl;
    const NcState& s = nc.state;
    const int32_t length = int32_t(w.text.size());
    while (!w.end && w.pos < length - 1) {
        const int32_t before = w.pos;
        const char c = w.text[size_t(w.pos)];
        if (c == 'G') g_code(nc, w);
        else if (c == 'T') nc_word_t(nc, w);
        else if (c == 'M') nc_word_m(nc, w);
        else if (c == ctl.axisWord[0]) coordinate_word(nc, w, 0);
        else if (c == ctl.axisWord[1]) coordinate_word(nc, w, 1);
        else if (c == ctl.axisWord[2]) coordinate_word(nc, w, 2);
        else if (c == 'K' && s.cycle != 80) nc_word_cycle_k(nc, w);
        else if (c == ctl.arcWord[0]) centre_word(nc, w, 0);
        else if (c == ctl.arcWord[1]) centre_word(nc, w, 1);
        else if (c == ctl.arcWord[2]) centre_word(nc, w, 2);
        else if (ctl.dialect == kDialectOsp && text_at_no_case(w.text, size_t(w.pos), "CALL")) nc_word_osp_call(nc, w);
        else if (c == 'R') r_word(nc, w);
        else if (c == 'P' || c == 'Q' || c == 'L' || c == 'D' || c == 'H' || c == 'F' || c == 'O' || c == 'S' || c == 'N')
            nc_word_other(nc, w);
        else if (c == '(') nc_word_comment(nc, w);
        else if (ctl.dialect == kDialectHeidenhain && c == ';') w.end = true;
        else {
            if (c >= 'a' && c <= 'z') w.lowerCase = true;
            ++w.pos;
        }
        if (w.pos <= before && !w.end) w.pos = before + 1;  // every word moves the walk on
    }
}

// G68: stacks the level defined in this block.
void push_rotation(NcContext& nc, NcBlockWalk& w)
{
    NcState& s = nc.state;
    if (w.rotationIgnored) {
        s.rotationState = 2;
        return;
    }
    const int32_t level = s.rotationLevels;
    if (level < 0 || level >= 2) return;
    const size_t l = size_t(level);
    double angle = s.rotationAngle[l];
    if (angle == 0.0 && s.rotationAxisWord[l] == 0) {
        angle = nc.ctl.rotationAngle;
        s.rotationAngle[l] = angle;
    }
    switch (s.rotationAxisWord[l]) {
    case 1: s.rotationAxes[l] = {1, 2, 0}; break;
    case 2: s.rotationAxes[l] = {2, 0, 1}; break;
    case 3: s.rotationAxes[l] = {0, 1, 2}; break;
    default: s.rotationAxes[l] = {s.planeAxis1, s.planeAxis2, s.drillAxis}; break;
    }
    const double radians = angle * std::numbers::pi / 180.0;
    s.rotationSin[l] = std::sin(radians);
    s.rotationCos[l] = std::cos(radians);
    s.rotationLevels = level + 1;
    if (s.rotationLevels == 2 && s.rotationAxisWord[0] != 0 && s.rotationAxisWord[1] == 0) {
        s.rotationAngle[0] = s.rotationAngle[1];
        s.rotationSin[0] = s.rotationSin[1];
        s.rotationCos[0] = s.rotationCos[1];
        s.rotationAxes[0] = s.rotationAxes[1];
        s.rotationCentre[0] = s.rotationCentre[1];
        s.rotationAxisWord[0] = 0;
        s.rotationAxisWord[1] = 0;
        s.rotationLevels = 1;
    }
    s.rotationState = 2;
    if (s.rotationLevels == 1 && s.rotationAxisWord[0] == 0 && s.rotationAngle[0] == 0.0) {
        s.rotationLevels = 0;
        s.rotationState = 0;
    }
}

void arc_geometry(NcContext& nc, const NcBlockWalk& w)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    const size_t p = ax(s.planeAxis1), q = ax(s.planeAxis2), t = ax(s.drillAxis);
    arc_axes(nc);
    const bool samePlace = same_in_plane(nc, m.start, m.end);
    // An arc that moves in the plane needs its centre in the block: I, J, K, or R (in the
    // HEIDENHAIN dialect the circle centre is modal). Without it the arc is not cut.
    bool centreGiven = true;
    if (s.arcMode == 1) {
        m.startDir[t] = 0.0;
        if (nc.ctl.dialect == kDialectHeidenhain) {
            m.startDir[p] = m.start[p] - m.centre[p];
            m.startDir[q] = m.start[q] - m.centre[q];
        } else if (s.ijkGiven) {
            for (size_t a = 0; a < 3; ++a) {
                m.centre[a] = m.start[a] + s.ijk[a];
                m.startDir[a] = -s.ijk[a];
            }
            m.startDir[t] = 0.0;
        } else {
            centreGiven = false;
        }
    } else if (s.arcMode == 2) {
        centreGiven = w.radiusWord;
        if (!samePlace && centreGiven) {
            const double r = m.startRadius;
            m.halfChord = {0, 0, 0};
            m.halfChord[p] = (m.end[p] - m.start[p]) / 2.0;
            m.halfChord[q] = (m.end[q] - m.start[q]) / 2.0;
            const double half = std::hypot(m.halfChord[p], m.halfChord[q]);
            const double h2 = r * r - half * half;
            const double h = h2 > 0.0 ? std::sqrt(h2) : 0.0;
            double up = m.halfChord[q] / half, uq = -m.halfChord[p] / half;
            if ((s.arcMotion == 2 && r < 0.0) || (s.arcMotion == 3 && r > 0.0)) {
                up = -up;
                uq = -uq;
            }
            m.centre[p] = m.start[p] + m.halfChord[p] + up * h;
            m.centre[q] = m.start[q] + m.halfChord[q] + uq * h;
            m.startDir = {0, 0, 0};
            m.startDir[p] = m.start[p] - m.centre[p];
            m.startDir[q] = m.start[q] - m.centre[q];
        }
    } else {
        centreGiven = false;
    }
    m.centre[t] = m.start[t];
    if ((s.arcMode == 2 || s.ijkGiven == 0) && samePlace) {
        m.sweep = 0.0;
        m.arcLength = 0.0;
        return;
    }
    if (!centreGiven) {
        nc.nc_alarm = 1;
        m.sweep = 0.0;
        m.arcLength = 0.0;
        return;
    }
    finish_arc(nc, s.arcMotion);
}

void end_block(NcContext& nc, NcBlockWalk& w)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    const ControllerDef& ctl = nc.ctl;
    WorkOffsetTable& work = nc.workOffsets;

    // 1. A rotation defined in this block is stacked.
    if (s.rotationState == 1 && ctl.dialect == kDialectCommon) push_rotation(nc, w);

    // 2. The HEIDENHAIN circle centre.
    if (ctl.dialect == kDialectHeidenhain && s.ijkGiven == 1) {
        const size_t p = ax(s.planeAxis1), q = ax(s.planeAxis2);
        m.centre[p] = s.incremental ? m.start[p] + s.ijk[p] : s.ijk[p];
        m.centre[q] = s.incremental ? m.start[q] + s.ijk[q] : s.ijk[q];
        s.ijkGiven = 2;
    }

    // 3. Arc geometry. A block that runs a canned cycle, sets the G92 system or positions in
    // machine coordinates makes no arc, whatever the modal motion: the cycle hands out its own
    // points, G92 moves nothing, and a G53 positioning goes straight at rapid as a machine does.
    if (m.motion == 2 || m.motion == 3) {
        if (s.machineCoords && m.moves) m.motion = 0;
        else if (s.cycle == 80 && s.gCode != 92) arc_geometry(nc, w);
    }

    // 4. A HEIDENHAIN centre makes no length on a move that is not an arc.
    if (ctl.dialect == kDialectHeidenhain && s.ijkGiven != 0 && m.motion != 2 && m.motion != 3) m.arcLength = 0.0;

    // 5. G10 lasts one block.
    s.g10L = 0;
    s.g10Active = 0;

    // 6. OSP G16: the given axes become machine coordinates of the common system.
    if (s.ospG15 == 1) {
        const size_t n = size_t(s.workIndex >= 0 && s.workIndex < kWorkOffsetCount ? s.workIndex : 0);
        for (size_t a = 0; a < 3; ++a)
            if (m.axisGiven[a]) m.end[a] += s.origin[a] + work.offset[n][a];
        s.workIndex = 0;
        s.toolPosition = m.end;
    }
    s.ospG15 = 0;

    // 7. G92 makes the position programmed the current one. The current position is the control
    // point, which carries the tool-length offset on the tool axis: that part is not the
    // program's, so an axis G92 leaves alone keeps its origin under G43 too.
    if (s.gCode == 92) {
        const bool first = s.g92Seen == 0;
        const size_t toolAxis = size_t(ctl.toolAxis >= 0 && ctl.toolAxis <= 2 ? ctl.toolAxis : 2);
        const double length = s.lengthComp != 0 ? m.lengthOffset : 0.0;
        if (!(ctl.g92Mode && first)) {
            for (size_t a = 0; a < 3; ++a) {
                const double shift = s.toolPosition[a] - (a == toolAxis ? length : 0.0) - m.end[a];
                if (ctl.dialect == kDialectCommon) work.g92Shift[a] += shift;
                s.origin[a] += shift;
            }
        }
        s.programmed = m.end;
        s.toolPosition = m.end;
        s.toolPosition[toolAxis] += length;
        m.cutEnd = s.toolPosition;
        m.cutStart = s.toolPosition;
        m.start = m.end;
        if (first) {
            for (size_t a = 0; a < 3; ++a) s.home[a] = m.end[a] + s.origin[a];
            s.g92Seen = 1;
        }
    }

    // 8. G52 moves the origin by the local offset of the active system.
    if (s.gCode == 52 && ctl.dialect == kDialectCommon) {
        const size_t n = size_t(s.workIndex >= 0 && s.workIndex < kWorkOffsetCount ? s.workIndex : 0);
        s.originBeforeG52 = s.origin;
        for (size_t a = 0; a < 3; ++a)
            s.origin[a] = work.g92Shift[a] + work.offset[0][a] + work.offset[n][a] + work.local[n][a];
        s.originAfterG52 = s.origin;
    }

    // The side of compensation turns while exactly one plane axis is mirrored, and turns back
    // when that ends, whether or not an arc comes between.
    const int32_t turned = s.mirrorActive && nc_arc_mirrored(nc) ? 1 : 0;
    if (turned != s.compSideTurned) {
        s.compSide = -s.compSide;
        if (s.compSide != 0) m.radiusOffset = -m.radiusOffset;  // it is side times the D offset
        s.compSideTurned = turned;
    }

    // 9. CHECK F0.
    if (ctl.checkF0 && m.motion != 0 && m.feed == 0.0) {
        // A full circle and a NURBS curve end where they start and still move.
        bool moved = m.motion == 132 || ((m.motion == 2 || m.motion == 3) && m.sweep > 0.0);
        for (size_t a = 0; a < 3; ++a) moved = moved || !same_in_units(nc, m.start[a], m.end[a]);
        if (moved) nc.nc_alarm = 2;
    }

    if (w.lowerCase && nc.warnings.lowerCaseLines++ == 0) nc.warnings.lowerCaseFirstLine = nc.nc_line_count;
}

// The line as the walk reads it: up to a NUL byte, in the HEIDENHAIN dialect up to the ";"
// that starts the comment (outside parentheses), ending in "\n".
std::string block_text(const NcContext& nc, std::string_view line)
{
    const size_t nul = line.find('\0');
    std::string text(line.substr(0, nul));
    if (nc.ctl.dialect == kDialectHeidenhain) {
        int depth = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '(') depth = 1;
            else if (text[i] == ')') depth = 0;
            else if (text[i] == ';' && depth == 0) {
                text.resize(i);
                break;
            }
        }
    }
    if (text.empty() || text.back() != '\n') text.push_back('\n');
    return text;
}

} // namespace

void nc_block_coordinate(NcContext& nc, int32_t a, double value)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    const size_t i = ax(a);
    double v = axis_flipped(nc.ctl, a) ? -value : value;
    if (s.incremental != 0 && s.gCode != 92) v += s.programmed[i];
    s.programmed[i] = v;
    if (s.scaling && s.gCode != 92) nc_scale_axis_value(nc, a, v);
    m.end[i] = v;
    m.axisGiven[i] = 1;
    m.moves = 1;
}

void nc_interpret_block(NcContext& nc, std::string_view line)
{
    if (nc.read_plugin_slot >= 0) {
        copy_plugin_record(nc);
        return;
    }
    // The comment hook and the NURBS reader read the current line.
    if (line.data() != nc.nc_line.data() || line.size() != nc.nc_line.size()) nc.nc_line.assign(line);
    NcBlockWalk w;
    w.text = block_text(nc, nc.nc_line);
    start_block(nc);
    walk(nc, w);
    end_block(nc, w);
}
