// Tool table reader.
#include "core/tooltable.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <string_view>

#include "core/current_tool.h"
#include "core/definition_host.h"
#include "core/lang.h"
#include "core/scan.h"
#include "core/settings.h"
#include "platform/numtext.h"

namespace {

// Turns the text of a tool table into the per-slot arrays and leaves the initial tool selected.
// ttl_read_tool_table empties the slots, then takes the file line by line; a MAGAZINE line chooses
// the slot that the following lines fill. scan_line walks a line with one shared position,
// offering each word first to read_kind_keyword and then to read_attribute. Order within a slot
// matters: lengths look at the kind read so far, and percent limits at the diameter read so far.
// After the last line, lengths and holders are tidied, shifts are adjusted to the base point, and
// only then is the tool selected.
constexpr size_t kLineBytes = 1024;
constexpr double kDegree = std::numbers::pi / 180.0;

// The line as a C string: up to its first NUL.
std::string_view c_text(std::string_view line)
{
    size_t nul = line.find('\0');
    return nul == std::string_view::npos ? line : line.substr(0, nul);
}

// Gives NUL for a position outside the line, so a caller can test the character behind a keyword
// without checking the length first.
char at(std::string_view line, int32_t pos)
{
    return pos >= 0 && size_t(pos) < line.size() ? line[size_t(pos)] : '\0';
}

// The first index from `pos` whose byte is an ASCII letter, "(" or a line feed; -1 when none.
int32_t find_scan_stop(std::string_view line, int32_t pos)
{
    // A negative position counts as 0; one behind the end runs no turn and gives -1.
    for (size_t i = size_t(std::max(pos, 0)); i < line.size(); ++i) {
        char c = line[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '(' || c == '\n') return int32_t(i);
    }
    return -1;
}

int32_t find_char(std::string_view line, int32_t pos, char c)
{
    // A position at or behind the end finds nothing, so callers may pass the place where a number
    // stopped, even if that is the end of the line.
    if (pos < 0 || size_t(pos) >= line.size()) return -1;
    size_t i = line.find(c, size_t(pos));
    return i == std::string_view::npos ? -1 : int32_t(i);
}

// tan of an angle in degrees; exactly 45 degrees gives 1 without rounding.
double tan_degrees(double degrees) { return degrees == 45.0 ? 1.0 : std::tan(degrees * kDegree); }

// Reads the values of a kind keyword: the first number, then each after a comma.
struct ValueReader {
    std::string_view line;
    // A reference to the caller's scan position: each read moves it on, so the name and the next
    // keyword are looked for behind the values.
    int32_t& pos;
    // Only next() clears this. after_semicolon() leaves it alone, as it reads an extra belonging
    // to the value before it.
    bool first = true;
    float next()
    {
        float v = 0.0f;
        if (first) txt_read_float(pos, line, v);
        else txt_read_float_after_comma(pos, line, v);
        first = false;
        return v;
    }
    float after_semicolon()
    {
        float v = 0.0f;
        txt_read_float_after_semicolon(pos, line, v);
        return v;
    }
};

// Clears the fields a keyword neither reads nor derives. start_slot keeps the sizes of a slot
// defined twice, so without this an old angle or edge width would survive under the new kind.
void zero_shape(ToolSlot& s, bool flat, bool corner, bool bottom, bool tip, bool side, bool edge)
{
    if (flat) s.flatRadius = 0;
    if (corner) s.cornerHeight = 0;
    if (bottom) s.bottomAngle = 0;
    if (tip) s.tipDiameter = 0;
    if (side) s.sideAngle = 0;
    if (edge) s.edgeWidth = 0;
}

int32_t classify_cutter(const ToolSlot& s)
{
    bool straight = s.bottomAngle == 0.0f && s.sideAngle == 0.0f;
    // Tested before the bull case, which a ball would also meet. Diameter 10 with corner radius 5
    // is a ball, with 0 a flat end mill, with 1 a bull nose.
    if (straight && s.diameter == 2.0f * s.cornerRadius) return kToolBall;
    if (straight && s.diameter > 0.0f && s.cornerRadius == 0.0f) return kToolFlat;
    if (straight && s.diameter > 0.0f && s.cornerRadius > 0.0f) return kToolBull;
    if (s.cornerRadius > 0.0f && s.cornerRadius == s.cornerHeight && s.flatRadius == 0.0f && s.bottomAngle == 0.0f &&
        s.sideAngle > 0.0f) {
        double a = double(s.sideAngle) * kDegree;
        // The diameter at which the taper's side, extended downwards, reaches the height of the
        // ball's lowest point. Radius 5 with 10 degrees gives about 8.391.
        double d = 2.0 * double(s.cornerRadius) * (std::cos(a) + std::sin(a) * std::tan(a) - std::tan(a));
        // The tolerance is absolute, so the diameter in the line must be precise: in that example
        // 8.391 passes as a taper ball, while 8.39 falls back to the drill kind.
        return std::fabs(double(s.diameter) - d) < 0.00001 ? kToolTaperBall : kToolDrill;
    }
    return kToolDrill;
}

bool name_starts_kegaki(const std::optional<std::string>& name)
{
    return name && txt_keyword_at(*name, 0, "KEGAKI");
}

// A kind keyword at `start`: reads its values into the slot. Returns false when none matches.
bool read_kind_keyword(ToolSlot& s, std::string_view line, int32_t start, int32_t& pos, bool& drillTaken)
{
    // The first match wins, so OVALR has to stand before OVAL, which is also the beginning of the
    // longer word.
    static constexpr std::string_view kKinds[] = {"CUTTER", "DRILL", "BALL", "FLAT", "BULL", "KEGAKI",
                                                  "TAPERBALL", "VERTICAL", "OVALR", "OVAL", "T-THROW", "RADIUS"};
    std::string_view keyword;
    for (std::string_view k : kKinds) {
        if (txt_keyword_at(line, start, k)) {
            keyword = k;
            break;
        }
    }
    if (keyword.empty()) return false;
    pos = start + int32_t(keyword.size());
    ValueReader v{line, pos};

    if (keyword == "CUTTER") {
        s.diameter = v.next();
        s.cornerRadius = v.next();
        s.flatRadius = v.next();
        s.cornerHeight = v.next();
        s.bottomAngle = v.next();
        // The value behind the semicolon is looked for only when the angle is above 0; otherwise
        // the field is cleared. The same holds for the side angle and the taper end below.
        s.tipDiameter = s.bottomAngle > 0.0f ? v.after_semicolon() : 0.0f;
        s.sideAngle = v.next();
        s.taperEndDiameter = s.sideAngle > 0.0f ? v.after_semicolon() : 0.0f;
        s.fluteLength = v.next();
        s.edgeWidth = 0;
        // A taper end of 0 means none was given and stays 0; bounding it would turn it into a real
        // diameter.
        if (s.taperEndDiameter > 0.0f)
            geo_taper_tool_extent(s.diameter, s.cornerRadius, s.bottomAngle, s.sideAngle, s.fluteLength,
                                  s.taperEndDiameter);
        // CUTTER names no kind, so it is worked out from the sizes. This has to follow the reads
        // above.
        s.kind = classify_cutter(s);
    } else if (keyword == "DRILL") {
        s.kind = kToolDrill;
        s.diameter = v.next();
        s.bottomAngle = v.next();
        s.fluteLength = v.next();
        s.cornerRadius = 0;
        // With no corner radius the flat measure takes the whole radius: a diameter of 10 stores
        // 5.
        s.flatRadius = s.diameter / 2.0f;
        // A drill has no side taper: its corner height does not depend on a taper angle an
        // earlier definition of the slot may have left.
        s.cornerHeight = 0;
        zero_shape(s, false, false, false, false, true, true);
        // Stops scan_line from trying further kind keywords on this line; attributes behind the
        // drill are still read.
        drillTaken = true;
    } else if (keyword == "BALL") {
        s.kind = kToolBall;
        s.diameter = v.next();
        s.fluteLength = v.next();
        s.cornerRadius = s.cornerHeight = s.diameter / 2.0f;
        zero_shape(s, true, false, true, true, true, true);
    } else if (keyword == "FLAT" || keyword == "KEGAKI") {
        s.diameter = v.next();
        s.fluteLength = v.next();
        s.cornerRadius = 0;
        zero_shape(s, true, true, true, true, true, true);
    } else if (keyword == "BULL") {
        s.diameter = v.next();
        s.cornerRadius = v.next();
        s.fluteLength = v.next();
        float r = s.cornerRadius;
        // The sign of the corner radius chooses the kind. Diameter 10 with radius 1 is a bull nose
        // with a flat radius of 4. Radius -2 is stored under the drill kind with corner height 2,
        // while cornerRadius itself keeps its minus sign.
        if (r > 0.0f) {
            s.kind = kToolBull;
            s.flatRadius = txt_to_float_bounded(double(s.diameter) / 2.0 - r);
            s.cornerHeight = r;
        } else if (r == 0.0f) {
            s.kind = kToolFlat;
            s.flatRadius = s.cornerHeight = 0;
        } else {
            s.kind = kToolDrill;
            s.flatRadius = 0;
            s.cornerHeight = -r;  // exact: negation does not round
        }
        zero_shape(s, false, false, true, true, true, true);
    } else if (keyword == "TAPERBALL") {
        s.kind = kToolTaperBall;
        s.cornerRadius = v.next();
        s.sideAngle = v.next();
        s.taperEndDiameter = v.after_semicolon();
        s.fluteLength = v.next();
        double a = double(s.sideAngle) * kDegree;
        // The line gives no diameter, so it is derived with the formula that classify_cutter
        // checks against. It must be set before the taper end is bounded, which starts from it.
        double d = 2.0 * double(s.cornerRadius) * (std::cos(a) + std::sin(a) * std::tan(a) - std::tan(a));
        s.diameter = txt_to_float_bounded(d);
        zero_shape(s, true, true, true, true, false, true);
        if (s.taperEndDiameter > 0.0f)
            geo_taper_tool_extent(s.diameter, s.cornerRadius, 0.0f, s.sideAngle, s.fluteLength, s.taperEndDiameter);
    } else if (keyword == "VERTICAL") {
        s.kind = kToolVertical;
        s.diameter = v.next();
        s.edgeWidth = v.next();
        s.fluteLength = v.next();
        s.cornerRadius = 0;
        zero_shape(s, true, true, true, true, true, false);
    } else if (keyword == "OVALR" || keyword == "OVAL") {
        s.kind = kToolOval;
        s.diameter = v.next();
        s.cornerHeight = v.next();
        s.flatRadius = v.next();
        // Only OVALR has a corner radius in this place. For OVAL nothing may be read here, or the
        // flute length would be taken as the radius.
        s.cornerRadius = keyword == "OVALR" ? v.next() : 0.0f;
        s.fluteLength = v.next();
        zero_shape(s, false, false, true, true, true, true);
    } else if (keyword == "T-THROW") {
        s.diameter = v.next();
        s.fluteLength = v.next();
        s.cornerRadius = v.next();
        v.next();  // two values that are read and not kept
        v.next();
        float r = s.cornerRadius;
        // The flute reaches at least to the top of the corner arc: a length of 1 with radius 3
        // becomes 3.
        s.fluteLength = std::max(s.fluteLength, r);
        s.flatRadius = txt_to_float_bounded(double(s.diameter) / 2.0 - r);
        s.cornerHeight = r;
        zero_shape(s, false, false, true, true, true, true);
        // Diameter 10 with radius 5 is a ball, with radius 1 a bull nose, with 0 a flat end mill.
        s.kind = r == 0.0f ? kToolFlat : (s.diameter == 2.0f * r ? kToolBall : kToolBull);
    } else {  // RADIUS
        s.kind = kToolRadius;
        s.diameter = v.next();
        s.cornerRadius = v.next();
        s.cornerHeight = v.next();
        double r = s.cornerRadius, c = s.cornerHeight;
        // The horizontal reach of an arc of radius r over the height c; from c = r on it is the
        // full radius. With r 5 and c 2 it is sqrt(25 - 9) = 4, so a diameter of 30 leaves a flat
        // radius of 15 - 5 - 4 = 6. The lower bound of 0 keeps the root defined when c is
        // negative.
        double t = r > c ? std::sqrt(std::max(0.0, r * r - (r - c) * (r - c))) : r;
        s.flatRadius = txt_to_float_bounded(double(s.diameter) / 2.0 - r - t);
        // RADIUS has no flute length of its own in the line; the corner radius stands in for it.
        s.fluteLength = s.cornerRadius;
        zero_shape(s, false, false, true, true, true, true);
    }

    ttl_read_quoted_name(pos, line, s.name);
    // The kind of a FLAT tool depends on its name, so it can be set only after the name has been
    // read. KEGAKI gives the scribing kind whatever the name is.
    if (keyword == "FLAT") s.kind = name_starts_kegaki(s.name) ? kToolScriber : kToolFlat;
    if (keyword == "KEGAKI") s.kind = kToolScriber;
    if (keyword == "DRILL" && !s.name) s.name = ui_text("ドリル", "Drill");
    return true;
}

// A limit value given in percent becomes that share of the area of a circle of the diameter.
void scale_if(float& v, bool percent, float diameter)
{
    if (percent) ttl_scale_percent(v, diameter);
}

// True when a "%" stands from `pos` on before the next comma (or before the line's end).
bool percent_before_next_comma(std::string_view line, int32_t pos)
{
    // Called with the position behind a number, so the sign belongs to that number: for "%,20" it
    // is found, for ",20%" it lies behind the comma and counts for the next value.
    int32_t percent = find_char(line, pos, '%');
    if (percent < 0) return false;
    int32_t comma = find_char(line, pos, ',');
    return comma < 0 || percent < comma;
}

// Reads one limit for all four entries, or four separated by commas. The diameter is the one the
// slot holds now, so a percent limit needs its kind keyword earlier in the table.
void read_limit(ToolLimit& limit, float diameter, std::string_view line, int32_t& pos)
{
    txt_read_float(pos, line, limit.value[0]);
    if (find_char(line, pos, ',') < 0) {
        // Scaled before it is copied, so the four entries get the converted value and the
        // conversion runs once.
        scale_if(limit.value[0], find_char(line, pos, '%') >= 0, diameter);
        limit.value[1] = limit.value[2] = limit.value[3] = limit.value[0];
        return;
    }
    scale_if(limit.value[0], percent_before_next_comma(line, pos), diameter);
    for (size_t i = 1; i < 4; ++i) {
        txt_read_float_after_comma(pos, line, limit.value[i]);
        // The last value has no comma to end it, so a percent sign anywhere in the rest of the
        // line counts for it.
        bool percent = i < 3 ? percent_before_next_comma(line, pos) : find_char(line, pos, '%') >= 0;
        scale_if(limit.value[i], percent, diameter);
    }
}

void read_feed_table(ToolFeedTable& f, std::string_view line, int32_t start, int32_t& pos)
{
    // Steps over the five characters of OPT-F and one separator to the class letter. Any character
    // other than D, U or V, or the end of the line, selects the general class 0.
    pos = start + 6;
    char sel = at(line, pos);
    size_t c = 0;
    if (sel == 'D' || sel == 'd') c = 3;
    else if (sel == 'U' || sel == 'u') c = 2;
    else if (sel == 'V' || sel == 'v') c = 1;
    f.defined[c] = 1;
    txt_read_float(pos, line, f.feed[c][0]);
    int32_t i = 0;
    // Reads pairs of threshold and feed behind the first feed. The values 500,2,400,5,300 give
    // feeds 500, 400, 300, thresholds 2 and 5, and a count of 2. A 0 in either place ends the
    // table. The bound of 19 matches the threshold array; feed has one entry more.
    while (i < 19) {
        float v = 0.0f;
        txt_read_float_after_comma(pos, line, v);
        if (v == 0.0f) break;
        f.threshold[c][size_t(i)] = v;
        txt_read_float_after_comma(pos, line, v);
        if (v == 0.0f) break;
        // Counted only once the feed is known to be nonzero, so a threshold without a feed lies
        // behind count and is not part of the table.
        ++i;
        f.feed[c][size_t(i)] = v;
    }
    f.count[c] = i;
}

// What an attribute keyword did to the scan of its line.
enum class Attribute { None, Handled, EndOfLine };

// Tries the attribute words at start and writes only to this slot's entries. None leaves pos
// unchanged; EndOfLine tells scan_line to drop the rest of the line, so pos does not matter then.
Attribute read_attribute(ToolTableState& t, int32_t slot, std::string_view line, int32_t start, int32_t& pos,
                         std::string_view toolTablePath)
{
    ToolSlot& s = t.tool_slots[size_t(slot)];
    ToolLengthDef& len = t.tool_length_defs[size_t(slot)];
    // For these kinds the A forms of the length keywords are stored as the plain forms. The kind
    // is the one known at this moment, so a length standing before its kind keyword is judged by
    // the slot's earlier kind.
    bool machineLength = s.kind == kToolVertical || s.kind == 7 || s.kind == 8 || s.kind == kToolRadius;
    bool scriber = s.kind == kToolScriber;
    auto read_lengths = [&](int32_t skip, int32_t type, std::initializer_list<size_t> fields) {
        pos = start + skip;
        ValueReader v{line, pos};
        // The list names the target entry of each value in turn. LENGTH2 with 50,20,30,10 fills
        // entries 0, 1, 2 and 5; the neck angles in 3 and 4 are not touched.
        for (size_t i : fields) len.value[i] = v.next();
        if (!scriber) len.type = type;  // the end of the read clears a scribing tool's anyway
        return Attribute::Handled;
    };
    // Longer keywords come first, because LENGTH is also the beginning of the others and would
    // take their lines.
    if (txt_keyword_at(line, start, "LENGTH2A")) return read_lengths(8, machineLength ? kLength2 : kLength2A, {0, 1, 2, 5});
    if (txt_keyword_at(line, start, "LENGTH2")) return read_lengths(7, kLength2, {0, 1, 2, 5});
    if (txt_keyword_at(line, start, "LENGTH3A"))
        return read_lengths(8, machineLength ? kLength3 : kLength3A, {0, 1, 2, 3, 4, 5});
    if (txt_keyword_at(line, start, "LENGTH3")) return read_lengths(7, kLength3, {0, 1, 2, 3, 4, 5});
    if (txt_keyword_at(line, start, "LENGTH")) return read_lengths(6, kLength1, {0});

    int32_t length = 0;
    int32_t form = atl_arbor_keyword_at(line, start, length);
    if (form >= 0) {
        pos = atl_read_arbor_rows(form, start + length + 1, line, t.tool_arbors[size_t(slot)], !scriber);
        return Attribute::Handled;
    }
    if (txt_keyword_at(line, start, "ATL")) {
        std::string name;
        // The name goes into a local string and no file state is passed, so a slot's ATL line does
        // not replace the path kept for the table's own holder.
        atl_read_atl_line(line, start, name, t.tool_arbors[size_t(slot)], toolTablePath, nullptr);
        return Attribute::EndOfLine;
    }
    if (txt_keyword_at(line, start, "SHIFT")) {
        pos = start + 6;
        txt_read_float(pos, line, t.tool_shift[size_t(slot)]);
        return Attribute::Handled;
    }
    if (txt_keyword_at(line, start, "PEN")) {
        pos = start + 4;
        float v = 0.0f;
        txt_read_float(pos, line, v);
        // Held to the eight pens: 9 becomes 7, and a negative number becomes 0.
        t.tool_pen[size_t(slot)] = std::clamp(txt_trunc_int(v), 0, 7);
        return Attribute::Handled;
    }
    bool limits = txt_keyword_at(line, start, "LIMITS");
    if (limits || txt_keyword_at(line, start, "LIMIT")) {
        int32_t after = start + (limits ? 6 : 5);
        bool p = at(line, after) == 'P' || at(line, after) == 'p';
        ToolLimit& limit = t.tool_limits[size_t(slot)];
        // The tens digit marks the P form: LIMIT is 1, LIMITP 11, LIMITS 2 and LIMITSP 12.
        limit.kind = (limits ? 2 : 1) + (p ? 10 : 0);
        // Steps over the P, when there is one, and one separator.
        pos = after + (p ? 2 : 1);
        read_limit(limit, s.diameter, line, pos);
        return Attribute::Handled;
    }
    if (txt_keyword_at(line, start, "OPT-F")) {
        read_feed_table(t.tool_feed_tables[size_t(slot)], line, start, pos);
        return Attribute::Handled;
    }
    // Gives up the rest of the line, so that words inside the text behind it are not taken for
    // keywords.
    if (txt_keyword_at(line, start, "NAME=")) return Attribute::EndOfLine;
    return Attribute::None;
}

// Scans one line from `pos` for the current slot's keywords.
void scan_line(ToolTableState& t, int32_t slot, std::string_view rawLine, int32_t pos, std::string_view toolTablePath)
{
    std::string_view line = c_text(rawLine);
    const int32_t last = int32_t(line.size()) - 1;
    bool drillTaken = false;
    txt_skip_blank_equal(pos, line);
    while (pos >= 0 && pos <= last) {
        int32_t start = pos;
        // Once DRILL has been read the call is skipped by the short circuit, and each later word
        // goes straight to the attributes.
        bool handled = !drillTaken && read_kind_keyword(t.tool_slots[size_t(slot)], line, start, pos, drillTaken);
        if (!handled) {
            Attribute a = read_attribute(t, slot, line, start, pos, toolTablePath);
            if (a == Attribute::EndOfLine) return;
            handled = a == Attribute::Handled;
        }
        // An unknown word is not skipped whole: the search goes on from its second byte, so the
        // letters inside it are tried as well.
        if (!handled) pos = start + 1;
        // Every step moves forward, so a line ends however its words are malformed.
        int32_t next = find_scan_stop(line, std::max(pos, start + 1));
        // A stop on the last byte ends the scan, since no keyword is a single character long;
        // usually that byte is the line feed.
        if (next < 0 || next >= last) return;
        pos = next;
    }
}

// Resets everything the reader fills for one slot. tool_use_map is left alone, as it is not the
// reader's; only a new allocation clears it.
void clear_slot(ToolTableState& t, size_t i)
{
    t.tool_slots[i] = ToolSlot{};
    t.tool_length_defs[i] = ToolLengthDef{};
    t.tool_arbors[i] = ArborDef{};
    t.tool_limits[i] = ToolLimit{};
    t.tool_feed_tables[i] = ToolFeedTable{};
    t.tool_shift[i] = 0.0f;
    t.tool_pen[i] = 0;
}

// A MAGAZINE line: starts slot n.
void start_slot(ToolTableState& t, int32_t n)
{
    size_t i = size_t(n);
    // Only grows during a read, from the 11 set at its start: a table whose highest slot is 5
    // still reports 11, one with slot 20 reports 20.
    t.magazine_pots = std::max(t.magazine_pots, n);
    t.tool_slots[i].used = 1;
    t.tool_length_defs[i].type = kLengthNone;
    // Copies the table's holder as it stands now. Since that holder can change only before the
    // first MAGAZINE line, each slot starts with the same one and may replace it with its own.
    if (t.table_arbor.defined) t.tool_arbors[i] = t.table_arbor;
    else t.tool_arbors[i].defined = 0;
    t.tool_shift[i] = 0.0f;
    t.tool_pen[i] = 0;
    // Only the flags are reset; they tell whether a class has a table.
    t.tool_feed_tables[i].defined = {};
}

// Adds the configured base point's offset to each shift. It adds to the stored value, so it may
// run only once after a read. In mode 1 a ball of radius 5 with SHIFT 2 ends at 7. Modes 2 and 5
// use `tool` as working space, so the initial tool must be selected afterwards.
void adjust_base_points(ToolTableState& t, CurrentTool& tool, const ToolContext& ctx)
{
    int32_t mode = ctx.settings.define.tool_base_point;
    if (mode < 1 || mode > 5) return;
    for (size_t i = 0; i < t.tool_slots.size(); ++i) {
        const ToolSlot& s = t.tool_slots[i];
        double add = 0.0;
        switch (mode) {
        case 1: add = s.kind == kToolBall || s.kind == kToolTaperBall ? s.cornerRadius : 0.0f; break;
        case 3: add = s.bottomAngle == 0.0f ? s.cornerRadius : 0.0f; break;
        case 4: add = t.tool_length_defs[i].value[0]; break;
        default:
            // Only a defined slot has a profile of its own to measure.
            if (!s.used) continue;
            ttl_select_tool(tool, t, ctx, int32_t(i), 1, 0.0);
            add = mode == 2 ? tool.centreRise : tool.reachHeight;
            break;
        }
        t.tool_shift[i] = txt_to_float_bounded(double(t.tool_shift[i]) + add);
    }
}

} // namespace

// Slot numbers index the arrays directly, hence one entry more than the highest number: a request
// for 5 is raised to 11 and gives 12 entries. Existing contents are lost, even when the size stays
// the same.
void ttl_alloc_tool_arrays(ToolTableState& t, int32_t maxMagazine)
{
    int32_t m = std::clamp(maxMagazine, kMinMagazine, kMaxMagazine);
    size_t n = size_t(m) + 1;
    t.max_magazine = m;
    t.tool_slots.assign(n, ToolSlot{});
    t.tool_length_defs.assign(n, ToolLengthDef{});
    t.tool_arbors.assign(n, ArborDef{});
    t.tool_limits.assign(n, ToolLimit{});
    t.tool_feed_tables.assign(n, ToolFeedTable{});
    t.tool_shift.assign(n, 0.0f);
    t.tool_pen.assign(n, 0);
    t.tool_use_map.assign(n, 0);
}

void ttl_free_tool_arrays(ToolTableState& t)
{
    t.tool_slots = {};
    t.tool_length_defs = {};
    t.tool_arbors = {};
    t.tool_limits = {};
    t.tool_feed_tables = {};
    t.tool_shift = {};
    t.tool_pen = {};
    t.tool_use_map = {};
    // No accepted slot count is 0, so the next read sees a difference and allocates again.
    t.max_magazine = 0;
}

void ttl_read_tool_table(ToolTableState& t, CurrentTool& tool, DefFileState& files, const ToolContext& ctx,
                         int32_t clInitialTool)
{
    const std::string& path = ctx.settings.table.tool_table_path;
    int32_t wanted = std::clamp(ctx.settings.define.max_magazine, kMinMagazine, kMaxMagazine);
    if (t.max_magazine != wanted || t.tool_slots.size() != size_t(wanted) + 1) ttl_alloc_tool_arrays(t, wanted);

    // Every read starts from empty slots, so that a reload never mixes two files.
    for (size_t i = 0; i < t.tool_slots.size(); ++i) clear_slot(t, i);
    ctx.host.engagement_forget_tool();
    // Only the table's own ATL line passes `files` on, so a table without one would otherwise keep
    // the holder status of the table read before.
    files.def_file_status[kDefFileHolder] = 0;
    t.initial_tool = t.initial_t_number = 1;
    t.magazine_pots = 11;

    FILE* f = txt_open_def_file(path);
    if (!f) {
        files.def_file_status[kDefFileToolTable] = -1;
        return;
    }
    txt_file_write_time(f, files.def_file_time[kDefFileToolTable], &files.def_file_size[kDefFileToolTable]);
    files.def_file_status[kDefFileToolTable] = 1;
    t.table_arbor.defined = 0;

    int32_t slot = 0;
    bool inMagazine = false;
    std::string line;
    while (txt_read_def_line(f, line, kLineBytes)) {
        if (line[0] == 'I') {
            int32_t pos = 1;
            float v = 0.0f;
            txt_read_float(pos, line, v);
            t.initial_tool = t.initial_t_number = txt_trunc_int(v);
            continue;
        }
        if (line[0] == '#') continue;
        // Ahead of the first MAGAZINE line a holder at the start of a line belongs to the whole
        // table. Later the same words reach scan_line and belong to the current slot. Other lines
        // before the first MAGAZINE fill slot 0.
        if (!inMagazine) {
            if (txt_keyword_at(line, 0, "ATL")) {
                atl_read_atl_line(line, 0, t.table_arbor_path, t.table_arbor, path, &files);
                continue;
            }
            int32_t length = 0;
            int32_t form = atl_arbor_keyword_at(line, 0, length);
            if (form >= 0) {
                atl_read_arbor_rows(form, length + 1, line, t.table_arbor, true);
                continue;
            }
        }
        int32_t pos = 0;
        if (txt_keyword_at(line, 0, "MAGAZINE")) {
            int32_t n = num_parse_int(std::string_view(line).substr(8));
            if (n < 1 || n > t.max_magazine) break;  // the rest of the file is ignored
            inMagazine = true;
            start_slot(t, n);
            slot = n;
            // With a number of several digits this position is still inside it, as at the 2 of
            // "MAGAZINE 12"; no keyword matches there and the scan moves on to the next letter.
            pos = 10;
        }
        scan_line(t, slot, line, pos, path);
    }
    std::fclose(f);

    for (size_t i = 0; i < t.tool_slots.size(); ++i) {
        // Done after the whole file, because the kind may be read later than the length. The order
        // of the two tests matters: a scribing tool loses its length first and therefore its
        // holder as well.
        if (t.tool_slots[i].kind == kToolScriber) t.tool_length_defs[i].type = kLengthNone;
        if (t.tool_length_defs[i].type == kLengthNone) t.tool_arbors[i].defined = 0;
    }
    ctx.host.draw_alloc_tool_tables();
    adjust_base_points(t, tool, ctx);

    if (clInitialTool > 0) t.initial_tool = t.initial_t_number = clInitialTool;
    ttl_select_tool(tool, t, ctx, t.initial_tool, 1, 0.0);
    ttl_select_tool(tool, t, ctx, t.initial_tool, 0, ctx.gridPitch);
    ctx.host.tool_view_step_reset();
    ctx.host.nc_clear_kept_comment_tool();
}

void geo_taper_tool_extent(float diameter, float cornerRadius, float bottomAngle, float sideAngle,
                           float fluteLength, float& taperEnd)
{
    // Limits the taper end from both sides. With diameter 10, no corner radius, a flat bottom, 10
    // degrees of taper and a flute of 20, low is 10 and high about 17.053: a taper end of 30
    // becomes 17.053, one of 8 becomes 10.
    double r = double(diameter) / 2.0;
    double b = bottomAngle, s = sideAngle, L = fluteLength;
    double low = 2.0 * (r + double(cornerRadius) * std::sin(s * kDegree) / tan_degrees((b + s) / 2.0 + 45.0));
    // r * tan(b) is the height of the bottom cone, which is taken off the flute length because the
    // side taper starts above it.
    double high = 2.0 * (r + (L - r * tan_degrees(b)) * tan_degrees(s));
    // A bound that is not a number (a degenerate angle) bounds nothing.
    float t = taperEnd;
    if (low == low) t = txt_to_float_bounded(std::max(double(t), low));
    // Applied after the lower bound, so the upper one wins if the two cross.
    if (high == high) t = txt_to_float_bounded(std::min(double(t), high));
    taperEnd = t;
}
