// Block interpreter: the tool, spindle, offset, feed, sequence and cycle words, the G10 offset
// values, comments, subprogram calls and returns of every dialect, and the dialect words.
#include <climits>
#include <cmath>

#include "core/textio.h"
#include "nc/nc_block.h"
#include "nc/nc_block_walk.h"
#include "nc/nc_input.h"
#include "nc/nc_words.h"
#include "platform/numtext.h"
#include "platform/paths.h"

namespace {

// Folds ASCII letters only and ignores the locale, so any other byte comes back unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Only the text is folded, so `word` must be given in upper case; a lower-case letter in it would
// never match.
bool text_at_no_case(std::string_view text, size_t at, std::string_view word)
{
    // Checked before the loop so that a word cut short by the end of the line is a mismatch and
    // not a read past the text.
    if (at + word.size() > text.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (upper(text[at + i]) != word[i]) return false;
    return true;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Reads the integer behind the address letter at w.pos and moves w.pos to where the scan stopped.
// A handler that still needs the letter's place must save it first, as nc_word_m does.
int32_t scan_int(NcBlockWalk& w)
{
    int32_t p = w.pos + 1;
    const int32_t v = nc_scan_int_to_letter(p, w.text);
    w.pos = p;
    return v;
}

// A D or H number: 0 to 999, anything else 0.
int32_t offset_number(int32_t n) { return n >= 0 && n <= 999 ? n : 0; }

// The tests short-circuit: the host is asked nothing while run_kind is 0 or below, and the follow
// setting is read only with an editor connected.
bool editor_follows(const NcContext& nc)
{
    return nc.run_kind > 0 && nc.host.editor_connected() && nc.host.editor_follows_lines();
}

void jump_editor(NcContext& nc, int32_t line)
{
    nc.host.jump_to_line(line, 0);
}

// Cancels the tool-length offset as G49 does.
void cancel_length(NcContext& nc)
{
    // Must stand before lengthComp is cleared below, because the pending mark is set only when an
    // offset was in force.
    if (nc.state.lengthComp != 0 && nc.ctl.g49Mode) nc.state.lengthCancelPending = 1;
    nc.move.lengthOffset = 0.0;
    nc.state.lengthComp = 0;
}

// The K or L repeat count of a cycle. A count beyond kNcMaxRepeat stops the program: a
// mistyped count would otherwise expand into more holes than any part has. The block itself
// then makes one pass, so that nothing expands before the alarm ends the run.
void set_repeat_count(NcContext& nc, int32_t count)
{
    // Zero and negative counts are stored as they come; the K and L handlers turn a 0 into 1
    // afterwards if the controller is set to ignore it. 9999 still passes, 10000 raises the alarm.
    nc.state.cycleRepeat = count;
    if (count <= kNcMaxRepeat) return;
    nc.nc_alarm = 13;
    nc.state.cycleRepeat = 1;
}

// Stops the program on a call that cannot be made.
void call_alarm(NcContext& nc, int32_t alarm, std::string_view name)
{
    nc.nc_alarm = alarm;
    nc.nc_alarm_name.assign(name);
}

// A subprogram name from NC text names a file in the program's folder or below it: no
// absolute path, no drive, no ".." part.
bool name_stays_in_folder(std::string_view name)
{
    // An empty name would make the path the folder itself; returning here also makes name[0] below
    // valid.
    if (name.empty()) return false;
    if (path_is_separator(name[0])) return false;
    // Refuses both "C:\X" and the drive-relative "C:X".
    if (name.size() >= 2 && name[1] == ':') return false;
    size_t start = 0;
    // Walks the name part by part. For "A/../B" the first part is "A", the next starts at 2, is
    // ".." and ends the check. The `<=` admits an empty last part after a trailing separator, for
    // which substr is still valid.
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !path_is_separator(name[end])) ++end;
        // Only a whole part equal to ".." is refused; dots inside a name, as in "A..B", pass.
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// Opens subprogram file `name` as the next level. Returns 1; 0 when it does not open (alarm 9
// with `reportMissing`); -1 for a name that leaves the folder (alarm 12) or a fifth level
// (alarm 10).
int open_file_level(NcContext& nc, const std::string& name, bool reportMissing)
{
    // Levels 1 to 4 hold subprograms and 0 is the main program, so at depth 4 there is no slot
    // left. Testing this first keeps the index below in range.
    if (nc.nc_sub_depth >= 4) {
        call_alarm(nc, 10, name);
        return -1;
    }
    if (!name_stays_in_folder(name)) {
        call_alarm(nc, 12, name);
        return -1;
    }
    // Folder and name are joined with nothing between them, so sub.directory has to end in a
    // separator. The path is stored even if the file then fails to open.
    nc.sub.path = nc.sub.directory + name;
    FILE* f = txt_fopen(nc.sub.path, "rb");
    if (!f) {
        if (reportMissing) call_alarm(nc, 9, name);
        return 0;
    }
    SubprogramLevel& level = nc.sub.level[size_t(nc.nc_sub_depth + 1)];
    // Clears what an earlier call left in this slot, such as the section and offset of a call into
    // memory.
    level = SubprogramLevel{};
    // The level owns the file from here on; resetting the level in return_from_level gives it up.
    level.file.reset(f);
    level.inMemory = 0;
    level.name = name;
    level.line = 0;
    nc.nc_sub_start_line = 0;
    // The depth is raised only once the level is filled; each failure above returns with the
    // caller's level still current.
    nc.nc_sub_depth += 1;
    return 1;
}

// With fourDigits 7 becomes "O0007", without it "O7"; from 1000 on both forms are the same, which
// call_by_number relies on.
std::string program_name(int32_t n, bool fourDigits)
{
    return fourDigits && n < 1000 ? num_format("O%04d", n) : num_format("O%d", n);
}

// M98 P n in memory mode: the O section n of the program held in memory.
void call_section(NcContext& nc, int32_t n)
{
    const std::string name = program_name(n, true);
    if (nc.nc_sub_depth >= 4) {
        call_alarm(nc, 10, name);
        return;
    }
    // When the program does not run from memory no section is searched, and the call ends in alarm
    // 9 like an unknown number.
    const int32_t section = nc.ctl.runFromMemory ? nc_find_program_number(nc.program.index, n) : -1;
    if (section < 0) {
        call_alarm(nc, 9, name);
        return;
    }
    SubprogramLevel& level = nc.sub.level[size_t(nc.nc_sub_depth + 1)];
    level = SubprogramLevel{};
    level.inMemory = 1;
    level.name = name;
    level.section = section;
    level.offset = 0;
    // A section counts its lines from its place in the whole program, not from 0 as a file level
    // does, so its line numbers can be used to move the editor.
    level.line = nc.program.index.startLine[size_t(section)];
    nc.nc_sub_start_line = level.line;
    nc.nc_sub_depth += 1;
}

// A call with a repeat count (L or K above 1 in the block) cannot be run as written.
bool repeat_count_given(const NcBlockWalk& w)
{
    // The whole line is searched, not just the part behind the call, because the call ends the
    // walk and a later L or K would never be read. Letters inside comments and <names> do not
    // count.
    bool comment = false, name = false;
    for (size_t i = 0; i + 1 < w.text.size(); ++i) {
        const char c = w.text[i];
        if (c == '(') comment = true;
        else if (c == ')') comment = false;
        else if (c == '<') name = true;
        else if (c == '>') name = false;
        else if (!comment && !name && (c == 'L' || c == 'K')) {
            // A local position, so the look-ahead does not move the walk. "M98 P7 L3" scans 3 and
            // reports a repeat; L1 is an ordinary single call.
            int32_t p = int32_t(i + 1);
            if (nc_scan_int_to_letter(p, w.text) > 1) return true;
        }
    }
    return false;
}

// M98 P n and M198 P n.
void call_by_number(NcContext& nc, NcBlockWalk& w, int32_t n)
{
    // Set before any return, so the rest of the block is skipped whether the call succeeds or
    // raises an alarm.
    w.end = true;
    if (repeat_count_given(w)) {
        call_alarm(nc, 11, program_name(n, true));
        return;
    }
    if (nc.state.mCode == 98) {
        call_section(nc, n);
        return;
    }
    // Below 1000 a file may be named either way: "O7" is tried silently, then "O0007" with the
    // alarm. A result of 1 (opened) or -1 (alarm already set) stops the second try. From 1000 on
    // the names are equal, so the first try reports the failure itself.
    if (open_file_level(nc, program_name(n, false), n >= 1000) != 0 || n >= 1000) return;
    open_file_level(nc, program_name(n, true), true);
}

// M99 and the OSP RTS: back to the parent level.
void return_from_level(NcContext& nc)
{
    // The old depth is kept because the finished level is cleared by it at the end, after the
    // parent's line has been restored.
    const int32_t depth = nc.nc_sub_depth;
    if (depth <= 0) return;
    nc.nc_sub_depth = depth - 1;
    if (nc.nc_sub_depth == 0) {
        // The main program's line comes from nc_line_count, since only subprogram levels keep
        // their own line.
        nc.nc_sub_line = nc.nc_line_count;
        if (editor_follows(nc)) jump_editor(nc, nc.nc_sub_line);
    } else {
        const SubprogramLevel& parent = nc.sub.level[size_t(nc.nc_sub_depth)];
        nc.nc_sub_line = parent.line;
        // The editor moves only for a parent held in memory; a file parent counts lines from its
        // own start, which would point to a wrong place in the program.
        if (parent.inMemory && editor_follows(nc)) jump_editor(nc, nc.nc_sub_line);
    }
    // Clears the level just left, not the parent, and with it the file it may hold. The test keeps
    // the index inside the four subprogram levels.
    if (depth <= 4) nc.sub.level[size_t(depth)] = SubprogramLevel{};
}

// The feed table entry of an F word used as an index.
void indexed_feed(NcContext& nc, double value)
{
    NcState& s = nc.state;
    // The fraction is dropped, so 3.9 picks entry 3. The range is tested on the double before the
    // conversion, which sends a huge value or a NaN to the branch for a missing entry instead of
    // into an undefined cast.
    const double index = std::trunc(value);
    if (index >= 0.0 && index < double(kFeedTableCount)) {
        s.fIndex = int32_t(index);
        s.modalFeed = double(nc.feedTable[size_t(s.fIndex)]);
    } else {
        // No such entry: the feed is 0 (CHECK F0 stops a move with it), and the run says so.
        s.fIndex = 0;
        s.modalFeed = 0.0;
        // Counts each bad index but keeps the line of the first one only.
        if (nc.warnings.feedIndexBad++ == 0) nc.warnings.feedIndexBadLine = nc.nc_line_count;
    }
    nc.move.feed = s.modalFeed;
}

void f_word(NcContext& nc, NcBlockWalk& w)
{
    NcState& s = nc.state;
    int32_t p = w.pos + 1;
    // While rigid tapping in cycle 74 or 84, F is the tapping feed: neither the modal feed nor the
    // move's feed changes.
    if (s.rigidTap && (s.cycle == 74 || s.cycle == 84)) {
        s.rigidTapFeed = nc_read_value_plain(nc, p, w.text);
        w.pos = p;
        return;
    }
    const int32_t from = p;
    const double value = nc_read_value_plain(nc, p, w.text);
    // The number of characters read, not the value, tells an index from a feed in modes 2 and 3.
    const int32_t textLength = p - from;
    w.pos = p;
    nc.move.feed = value;
    switch (nc.ctl.feedMode) {
    case 1: indexed_feed(nc, value); break;
    case 2:
    case 3:
        // Mode 2 takes up to one character as an index, mode 3 up to two. In mode 3, F12 picks
        // table entry 12 while F120 is a feed of 120.
        if (textLength <= nc.ctl.feedMode - 1) indexed_feed(nc, value);
        else s.modalFeed = value;
        break;
    default: s.modalFeed = value; break;
    }
}

void d_word(NcContext& nc, NcBlockWalk& w)
{
    NcState& s = nc.state;
    const int32_t n = offset_number(scan_int(w));
    s.dNumber = n;
    ToolOffsetMemory& t = nc.toolOffsets;
    float value = t.dGeometry[size_t(n)];
    // With dCodeAuto half the tool's diameter replaces the table value and is written back, so the
    // table shows what was used. D0 is left out and keeps its stored entry.
    if (n >= 1 && nc.ctl.dCodeAuto) {
        value = num_to_float(nc.host.tool_diameter() / 2.0);
        t.dGeometry[size_t(n)] = value;
    }
    // Uses the compensation side in force when D is read. With compSide 0 the result is 0 whatever
    // the table holds; with 1, geometry 5.0 and wear -0.1 give 4.9.
    nc.move.radiusOffset = double(s.compSide) * double(value + t.dWear[size_t(n)]);
}

void h_word(NcContext& nc, NcBlockWalk& w)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    const int32_t number = scan_int(w);
    // Under OSP G15 or G16, H is a work-offset number and not a tool length, so the tool-offset
    // code below must not see it.
    if (nc.ctl.dialect == kDialectOsp && s.ospG15 != 0 && (s.gCode == 15 || s.gCode == 16)) {
        // A number outside the table changes neither the work index nor the origin; the word
        // itself has already been read.
        if (number < 0 || number >= kWorkOffsetCount) return;
        s.workIndex = number;
        // Only the value 2 shifts the origin at once; otherwise the number is just stored in
        // workIndex.
        if (s.ospG15 == 2) {
            const std::array<double, 3>& entry = nc.workOffsets.offset[size_t(number)];
            for (size_t a = 0; a < 3; ++a) {
                // The origin changes but the machine position must not, so the positions take up
                // the difference. With origin 100, new entry 150 and end 20, the end becomes 20 +
                // 100 - 150 = -30, and 150 - 30 is still 120.
                const double old = s.origin[a];
                s.origin[a] = entry[a];
                m.cutEnd[a] += old - entry[a];
                s.toolPosition[a] = m.end[a] + old - entry[a];
                m.end[a] = s.toolPosition[a];
            }
        }
        return;
    }
    const int32_t n = offset_number(number);
    s.hNumber = n;
    // H0 switches the compensation off, not just the offset, so a later H in the same state yields
    // 0 until lengthComp is set again.
    if (n == 0) {
        m.lengthOffset = 0.0;
        s.lengthComp = 0;
        return;
    }
    ToolOffsetMemory& t = nc.toolOffsets;
    float value = t.hGeometry[size_t(n)];
    // With hCodeAuto the tool's own length overwrites the table entry; H0 has returned above and
    // never does this.
    if (nc.ctl.hCodeAuto) {
        value = num_to_float(nc.host.tool_length());
        t.hGeometry[size_t(n)] = value;
    }
    m.lengthOffset = double(s.lengthComp) * double(value + t.hWear[size_t(n)]);
    m.lengthOffsetSet = m.lengthOffset;
}

void s_word(NcContext& nc, NcBlockWalk& w)
{
    NcState& s = nc.state;
    // After M29 the S word is the tapping speed and turns rigid tapping on; the modal spindle
    // speed stays as it was.
    if (s.mCode == 29) {
        int32_t p = w.pos + 1;
        s.rigidTap = 1;
        s.rigidTapSpeed = nc_read_value_plain(nc, p, w.text);
        w.pos = p;
        return;
    }
    s.spindleSpeed = scan_int(w);
    s.spindleSpeedValue = double(s.spindleSpeed);
}

// What P means depends on the state, and the first match wins: scale factor, G10 number, then
// dwell, reference point or call, then cycle parameter. The order of the tests matters, for
// instance a pending dwell takes the P before a call does.
void p_word(NcContext& nc, NcBlockWalk& w)
{
    NcState& s = nc.state;
    const ControllerDef& ctl = nc.ctl;
    const int32_t p = w.pos + 1;
    if (s.gCode == 51) {
        if (ctl.dialect == kDialectCommon || ctl.dialect == kDialectOsp) {
            s.scaleFactor = nc_read_value_div(nc, p, w.text, ctl.dialect == kDialectCommon ? ctl.scaleUnits : 1);
            s.scaleCommon = 1;
        }
        // p is const and still right behind the letter; the walk steps over the digits itself. The
        // readers that do move the position get a variable of their own.
        w.pos = p;
        return;
    }
    if (s.g10Active || s.g10L == 2 || s.g10L == 20) {
        w.g10Number = scan_int(w);
        if (s.g10L == 20) {
            // L20 is turned into L2 once the number is shifted, so a second P in the block is not
            // shifted again. P1 gives offset number 7; the cap on the next line prevents an
            // overflow near INT32_MAX.
            s.g10L = 2;
            w.g10Number = w.g10Number > INT32_MAX - 6 ? INT32_MAX : w.g10Number + 6;
        }
        return;
    }
    const bool calling = s.mCode == 98 || s.mCode == 198;
    if (calling || (s.cycle == 80 && s.definedCycle == 80)) {
        if (s.dwell) {
            s.cycleP = nc_read_value_inc(nc, p, w.text);
            w.pos = p;
        } else if (s.gCode == 30) {
            const int32_t n = scan_int(w);
            // P counts from 1 and the index from 0, so P2 gives 1. INT32_MIN is kept because
            // subtracting from it would overflow.
            s.refPointIndex = n == INT32_MIN ? INT32_MIN : n - 1;
        } else if (calling) {
            call_by_number(nc, w, scan_int(w));
        } else {
            int32_t after = p;
            s.cycleP = nc_read_value_plain(nc, after, w.text);
            w.pos = after;
        }
        return;
    }
    if (ctl.dialect == kDialectHeidenhain) {
        // The parameter reader expects the position at the parameter number, right behind the P.
        w.pos = p;
        nc_read_cycle_params(nc, w);
        return;
    }
    s.cycleP = nc_read_value_inc(nc, p, w.text);
    w.pos = p;
}

void l_word(NcContext& nc, NcBlockWalk& w)
{
    NcState& s = nc.state;
    const ControllerDef& ctl = nc.ctl;
    const int32_t l = scan_int(w);
    // These L values choose a work-offset G10. They are tested before the arc and repeat cases so
    // that they never count as a repeat.
    if (ctl.dialect == kDialectCommon && s.gCode == 10 && (l == 2 || l == 20)) {
        s.g10L = l;
    } else if (ctl.dialect == kDialectCommon && (nc.move.motion == 2 || nc.move.motion == 3)) {
        // ignored on an arc block
    } else if (s.g10Active) {
        s.g10L = l;
    } else {
        if (ctl.dialect == kDialectHeidenhain) s.cycleRepeat = 1;
        else set_repeat_count(nc, l);
        // Has to follow the assignment above, as it replaces the 0 just stored: with
        // ignoreCycleL0, L0 in an active cycle still makes one pass.
        if (l == 0 && s.cycle != 80 && ctl.ignoreCycleL0) s.cycleRepeat = 1;
    }
}

void n_word(NcContext& nc, NcBlockWalk& w)
{
    if (nc.ctl.dialect == kDialectOsp && text_at_no_case(w.text, size_t(w.pos) + 1, "CYL")) {
        nc.state.ospNoCycle = 1;
        // Steps over all four letters of "NCYL"; otherwise the walk would take C, Y and L as words
        // of their own.
        w.pos += 4;
        return;
    }
    nc.state.sequenceNumber = scan_int(w);
}

} // namespace

bool nc_tool_name_equal(std::string_view slotName, std::string_view name)
{
    // Equal lengths are required first, so the loop can index both names by the same i.
    if (slotName.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (upper(slotName[i]) != upper(name[i])) return false;
    return true;
}

int32_t nc_find_tool_by_name(const NcContext& nc, std::string_view name)
{
    const int32_t slot = nc.host.find_tool_by_name(name);
    return slot > 0 ? slot : 0;
}

namespace {

// Kept apart from nc_word_t because it has several early returns, and the tool request there must
// follow whichever one is taken.
void word_t_value(NcContext& nc, NcBlockWalk& w);

}  // namespace

void nc_word_t(NcContext& nc, NcBlockWalk& w)
{
    word_t_value(nc, w);
    // A T word that names a tool asks the run for it; the run clears the request once served.
    NcState& s = nc.state;
    if (s.tWord > 0 && s.tool > 0) s.toolRequest = s.tool;
}

namespace {

void word_t_value(NcContext& nc, NcBlockWalk& w)
{
    NcState& s = nc.state;
    const ControllerDef& ctl = nc.ctl;
    if (ctl.productSiemens) {
        // Siemens form T="NAME" or T=number. Without the equals sign the word falls through to the
        // forms below.
        const int32_t equal = nc_skip_blanks_match(w.text, w.pos, '=');
        if (equal >= 0) {
            const int32_t quote = nc_skip_blanks_match(w.text, equal, '"');
            if (quote >= 0) {
                size_t close = w.text.find('"', size_t(quote) + 1);
                // With no closing quote the name runs up to the final "\n", which every block text
                // ends in.
                if (close == std::string::npos) close = w.text.size() - 1;
                s.tWord = nc_find_tool_by_name(nc, std::string_view(w.text).substr(size_t(quote) + 1, close - size_t(quote) - 1));
                // An unknown name gives 0, and that 0 also replaces the current tool and any
                // earlier request.
                s.tool = s.toolRequest = s.tWord;
            } else {
                int32_t p = equal + 1;
                s.tWord = nc_scan_int_to_letter(p, w.text);
                if (s.tWord >= 0) s.tool = s.toolRequest = s.tWord;
            }
            w.end = true;
            return;
        }
    }
    if ((ctl.productHeidenhain || ctl.dialect == kDialectHeidenhain) && text_at_no_case(w.text, size_t(w.pos), "TOOL CALL")) {
        // "TOOL CALL" has nine characters, so this also passes the one behind it. The final "\n"
        // guarantees that one exists, so p is at most the text's length.
        int32_t p = w.pos + 10;
        s.tWord = nc_scan_int_to_letter(p, w.text);
        if (s.tWord >= 0) s.tool = s.toolRequest = s.tWord;
        w.end = true;
        return;
    }
    s.tWord = scan_int(w);
    if (nc.tWordMode == 4 && s.tWord >= 0) {
        // Limited to 0 to 9 digits so that the divisor, at most 1000000000, fits an int32_t.
        const int32_t digits = nc.tSplitB < 0 ? 0 : nc.tSplitB > 9 ? 9 : nc.tSplitB;
        int32_t divisor = 1;
        for (int32_t i = 0; i < digits; ++i) divisor *= 10;
        // Splits the number into tool and H: with two digits T1203 gives tool 12 and H 3. With no
        // digits the divisor is 1, H is 0 and the length offset is cancelled.
        const int32_t tool = s.tWord / divisor;
        const int32_t h = s.tWord % divisor;
        s.tool = s.toolRequest = tool;
        s.tWord = tool;
        s.hNumber = offset_number(h);
        if (s.hNumber == 0) {
            cancel_length(nc);
        } else {
            const ToolOffsetMemory& t = nc.toolOffsets;
            // The offset is always added here, without the sign lengthComp may have had, and
            // lengthComp is set to 1 to match.
            nc.move.lengthOffset = double(t.hGeometry[size_t(s.hNumber)] + t.hWear[size_t(s.hNumber)]);
            nc.move.lengthOffsetSet = nc.move.lengthOffset;
            s.lengthComp = 1;
        }
        return;
    }
    if (s.tWord >= 0) s.tool = s.toolRequest = s.tWord;
}

}  // namespace

void nc_word_m(NcContext& nc, NcBlockWalk& w)
{
    NcState& s = nc.state;
    NcMove& m = nc.move;
    const ControllerDef& ctl = nc.ctl;
    // Saved because scan_int moves w.pos, and the search for a <name> below starts again from the
    // letter.
    const int32_t letter = w.pos;
    const int32_t code = scan_int(w);
    // The table of used codes is filled in check mode only, for codes 0 to 199.
    if (nc.nc_check_mode && code >= 0 && code < 200) nc.nc_used_m[size_t(code)] = 1;
    s.mCode = code;
    if (ctl.dialect == kDialectOsp) {
        if (code == 52) s.returnInitial = 1;
        else if (code == 53) s.returnInitial = 2;
        else if (code == 54) s.returnInitial = 0;
    }
    // Here M99 runs the cycle defined earlier, once, from the current start level and with the
    // cycle's own feed. It returns before the subprogram return below can see the code.
    if (ctl.dialect == kDialectHeidenhain && code == 99) {
        s.cycle = s.definedCycle;
        s.cycleInitialLevel = m.start[size_t(s.drillAxis)];
        m.feed = s.cycleFeed;
        s.mCode = 0;
        s.cycleRepeat = 1;
        s.cycleRun = 1;
        return;
    }
    if (code == 3) m.spindle = 1;
    else if (code == 4) m.spindle = -1;
    else if (code == 5) m.spindle = 0;
    // M98<NAME>: the name in angle brackets right after the code (blanks between allowed).
    size_t open = size_t(letter) + 1;
    while (open < w.text.size() && ((w.text[open] >= '0' && w.text[open] <= '9') || w.text[open] == ' ' ||
                                    w.text[open] == '\t'))
        ++open;
    // M98 P7 stops at the P and fails this test; p_word then makes the call, because mCode is
    // already 98.
    if ((code == 98 || code == 198) && ctl.dialect == kDialectCommon && open < w.text.size() && w.text[open] == '<') {
        const size_t close = w.text.find('>', open);
        // Without a closing bracket no call is made here and the walk goes on.
        if (close != std::string::npos) {
            const std::string name = w.text.substr(open + 1, close - open - 1);
            if (repeat_count_given(w)) call_alarm(nc, 11, name);
            else open_file_level(nc, name, true);
            w.end = true;
            return;
        }
    }
    if ((code == 2 || code == 30) && ctl.runFromMemory) {
        // State 1 says that points are still pending at the program end, 2 that none are.
        nc.nc_end_state = s.pendingPoints > 0 ? 1 : 2;
        w.end = true;
        return;
    }
    // At the main level M99 does nothing here and the rest of the block is still read.
    if (code == 99 && ctl.dialect != kDialectHeidenhain && nc.nc_sub_depth > 0) {
        return_from_level(nc);
        w.end = true;
    }
}

void nc_word_cycle_k(NcContext& nc, NcBlockWalk& w)
{
    NcState& s = nc.state;
    if (nc.ctl.dialect == kDialectOsp) {
        int32_t p = w.pos + 1;
        const double v = nc_read_value(nc, p, w.text);
        w.pos = p;
        // In this dialect K is a peck depth, kept separately for cycles 83 and 73. In another
        // cycle the value is read and dropped, so that the walk still gets past it.
        if (s.cycle == 83) nc.g83Peck = num_to_float(v);
        else if (s.cycle == 73) nc.g73Peck = num_to_float(v);
        return;
    }
    const int32_t k = scan_int(w);
    if (nc.ctl.dialect == kDialectHeidenhain) s.cycleRepeat = 1;
    else set_repeat_count(nc, k);
    // Corrects the 0 stored just above, so K0 makes one pass when the controller ignores it.
    if (k == 0 && nc.ctl.ignoreCycleK0) s.cycleRepeat = 1;
}

void nc_word_osp_call(NcContext& nc, NcBlockWalk& w)
{
    w.end = true;
    size_t i = size_t(w.pos) + 4;
    while (i < w.text.size() && !is_letter(w.text[i]) && w.text[i] != '(' && w.text[i] != '\n') ++i;
    // Nothing but a comment or the line end follows the word, so there is no subprogram to look
    // for.
    if (i >= w.text.size() || !is_letter(w.text[i])) {
        call_alarm(nc, 9, "");
        return;
    }
    // "CALL O12" in memory mode calls section 12; without memory mode the same text is taken as a
    // file name.
    if (upper(w.text[i]) == 'O' && nc.ctl.runFromMemory) {
        int32_t p = int32_t(i + 1);
        call_section(nc, nc_scan_int_to_letter(p, w.text));
        return;
    }
    // The rest of the line is the file name; blanks after it are not part of it.
    size_t end = w.text.size() - 1;
    while (end > i && (w.text[end - 1] == ' ' || w.text[end - 1] == '\t' || w.text[end - 1] == '\r')) --end;
    open_file_level(nc, w.text.substr(i, end - i), true);
}

void nc_word_other(NcContext& nc, NcBlockWalk& w)
{
    NcState& s = nc.state;
    switch (w.text[size_t(w.pos)]) {
    case 'P': p_word(nc, w); return;
    case 'Q': {
        int32_t p = w.pos + 1;
        s.cycleQ = nc_read_value(nc, p, w.text);
        w.pos = p;
        // In an active cycle the sign of Q carries no meaning in this dialect: Q-5 is stored as 5.
        if (nc.ctl.dialect == kDialectHeidenhain && s.cycle != 80) s.cycleQ = std::fabs(s.cycleQ);
        return;
    }
    case 'L': l_word(nc, w); return;
    case 'D': d_word(nc, w); return;
    case 'H': h_word(nc, w); return;
    case 'F': f_word(nc, w); return;
    case 'S': s_word(nc, w); return;
    case 'O': s.programNumber = scan_int(w); return;
    case 'N': n_word(nc, w); return;
    // Steps over one character so that the walk advances on a letter none of the cases takes.
    default: ++w.pos; return;
    }
}

void nc_word_comment(NcContext& nc, NcBlockWalk& w)
{
    if (nc.read_plugin_slot < 0) nc.host.nccom_tool_from_block(nc);
    nc_skip_comment(w.pos, w.text);
}

void nc_word_g10_value(NcContext& nc, NcBlockWalk& w)
{
    NcState& s = nc.state;
    int32_t p = w.pos + 1;
    const double v = nc_read_value(nc, p, w.text);
    // Moved on before the number is checked, so the value of a rejected offset is still passed
    // over.
    w.pos = p;
    // P has to stand before R in the block; with no P read yet the number is 0 and entry 0 is
    // written.
    const int32_t n = w.g10Number;
    if (n < 0 || n > 999) return;
    ToolOffsetMemory& t = nc.toolOffsets;
    const size_t i = size_t(n);
    auto write = [&](std::array<float, 1000>& table) {
        // In incremental mode the value is added to each table's own entry: 10.0 and R-0.1 give
        // 9.9. In absolute mode it replaces the entry.
        table[i] = num_to_float(s.incremental ? double(table[i]) + v : v);
    };
    const int32_t l = s.g10L;
    // Layout 1 keeps one value per number in both geometry tables. Layout 2 separates geometry
    // (L10) from wear (any other L) but treats H and D alike. Otherwise the L value picks one of
    // four tables, with D wear for whatever is left.
    switch (nc.ctl.toolOffsetLayout) {
    case 1:
        write(t.hGeometry);
        write(t.dGeometry);
        break;
    case 2:
        if (l == 10) {
            write(t.hGeometry);
            write(t.dGeometry);
        } else {
            write(t.hWear);
            write(t.dWear);
        }
        break;
    default:
        if (l == 10) write(t.hGeometry);
        else if (l == 11 || l == 1) write(t.hWear);
        else if (l == 12) write(t.dGeometry);
        else write(t.dWear);
        break;
    }
}

bool nc_word_osp_return(NcContext& nc, NcBlockWalk& w)
{
    // On a mismatch pos stays at the R, so the caller can still read it as an ordinary word.
    if (w.text.compare(size_t(w.pos), 3, "RTS") != 0) return false;
    // At the main level there is nothing to return to: the word is passed over.
    if (nc.nc_sub_depth > 0) return_from_level(nc);
    w.end = true;
    return true;
}

void nc_read_cycle_params(NcContext& nc, NcBlockWalk& w)
{
    NcState& s = nc.state;
    int32_t p = w.pos;
    // Skips one leading zero, so P01 and P1 name the same parameter.
    if (size_t(p) < w.text.size() && w.text[size_t(p)] == '0') ++p;
    if (size_t(p) >= w.text.size()) {
        w.pos = p;
        return;
    }
    const char digit = w.text[size_t(p)];
    ++p;
    // Pecking cycles have the peck depth as parameter 3, which moves dwell to 4 and feed to 5; in
    // the others dwell is 3, feed is 4 and 5 is ignored. The defined cycle decides, as the
    // parameters come before M99 makes it active.
    const bool peck = s.definedCycle == 73 || s.definedCycle == 83;
    int32_t after = p;
    switch (digit) {
    case '1': s.cycleSetUp = nc_read_value_inc2(nc, p, w.text); break;
    case '2':
        s.cycleDepth = nc_read_value(nc, after, w.text);
        // Giving a depth also marks the cycle to run.
        s.cycleRun = 1;
        break;
    case '3':
        if (peck) s.cyclePeck = nc_read_value(nc, after, w.text);
        else s.cycleDwell = nc_read_value_inc(nc, p, w.text);
        break;
    case '4':
        if (peck) s.cycleDwell = nc_read_value_inc(nc, p, w.text);
        else s.cycleFeed = nc_read_value_plain(nc, after, w.text);
        break;
    case '5':
        if (peck) s.cycleFeed = nc_read_value_plain(nc, after, w.text);
        break;
    default: break;
    }
    // Some readers advance `after` and others get p, so the farther of the two is where the walk
    // goes on, never before the parameter digit.
    w.pos = after > p ? after : p;
}
