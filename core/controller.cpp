// Controller definition reader and the axis orientation.
#include "core/controller.h"

#include <initializer_list>

#include "core/controller_text.h"
#include "core/ctl_lines.h"
#include "core/offsets.h"
#include "core/scan.h"
#include "platform/numtext.h"
#include "platform/paths.h"

namespace {

// Reads a controller definition line by line into a ControllerDef and the offset memories, then
// derives how the machine axes lie on the display. ctl_read_controller_file resets everything
// first and hands each line to read_line, which finds the first matching row of kKeywords and
// calls its handler with the position behind the keyword. The handlers share one CtlReader and
// mostly leave a field at its reset value when the written value is unknown. Labels and
// orientation are worked out after the last line, because they depend on several keywords that may
// come in any order.
struct CtlReader {
    ControllerDef& ctl;
    OffsetMemories& mem;
    // Null when no interpreter is attached, so each handler tests it before a call; the values in
    // `ctl` are set either way.
    CtlInterpreterHost* nc;
};

// The index of the first of `words` that stands at `pos` after blanks and equals signs, or -1.
int value_word(std::string_view line, int32_t pos, std::initializer_list<const char*> words)
{
    // `pos` is a copy, so the caller's position stays where it was. read_check_radius_offset
    // relies on this when it searches on from the same place.
    txt_skip_blank_equal(pos, line);
    int index = 0;
    for (const char* w : words) {
        // The test is a prefix test and the first hit wins, so a word that begins another must
        // stand after it in the list, as NO does after NORMAL.
        if (txt_keyword_at(line, pos, w)) return index;
        ++index;
    }
    return -1;
}

// The same for a unit value, compared at the first character of the number-start set behind
// the keyword.
int unit_word(std::string_view line, int32_t pos, std::initializer_list<const char*> words)
{
    // Text between the keyword and the number is passed over, so the value need not follow
    // directly. The newline is in the set to end the search there; no unit word matches it and the
    // result is -1.
    size_t start = line.find_first_of("1234567890-.\n", size_t(pos));
    if (start == std::string_view::npos) return -1;
    return value_word(line, int32_t(start), words);
}

double read_double(std::string_view line, int32_t pos)
{
    // Starts at 0 so that the result is defined even if the reader stores nothing.
    double v = 0;
    txt_skip_blank_equal(pos, line);
    txt_read_double(pos, line, v);
    return v;
}

float read_float(std::string_view line, int32_t pos)
{
    float v = 0;
    txt_skip_blank_equal(pos, line);
    txt_read_float(pos, line, v);
    return v;
}

// Sets `field` to values[k] when the k-th word is the line's value.
void pick(int32_t& field, int k, std::initializer_list<int32_t> values)
{
    // Words and values are parallel lists. An index of -1 leaves the field alone, which is how an
    // unknown value keeps the default.
    if (k >= 0 && size_t(k) < values.size()) field = values.begin()[k];
}

using Handler = void (*)(CtlReader& r, std::string_view line, int32_t pos, int32_t arg);
using Matcher = bool (*)(std::string_view line);

// One row of the dispatch table. The length of `word` gives the handler its start position even
// when `match` does the testing, so the word must be as long as the text that `match` accepts if
// the handler uses that position.
struct Keyword {
    const char* word;
    Handler read;
    // Its meaning belongs to the handler: an axis index, a variant of the keyword or a case number
    // in read_yes.
    int32_t arg = 0;
    Matcher match = nullptr;  // a test of its own in place of the plain prefix
};

void read_name(CtlReader& r, std::string_view line, int32_t pos, int32_t) { ctl_read_name(r.ctl, line, pos); }
void read_replace(CtlReader& r, std::string_view line, int32_t pos, int32_t) { ctl_read_replace(r.ctl, line, pos); }

void read_name_colour(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    txt_skip_blank_equal(pos, line);
    double v = 0;
    txt_read_double(pos, line, v);
    r.ctl.nameColour[0] = txt_trunc_int(v);
    // The first value follows the keyword directly, so only entries 1 to 5 look for a comma first.
    for (size_t i = 1; i < 6; ++i) {
        txt_read_double_after_comma(pos, line, v);
        r.ctl.nameColour[i] = txt_trunc_int(v);
    }
}

// UNIT(SCALE) (arg 0) and UNIT(DEG) (arg 1); a written 1/10000 is taken as 1/1000.
void read_unit_factor(CtlReader& r, std::string_view line, int32_t pos, int32_t arg)
{
    int32_t& field = arg == 0 ? r.ctl.scaleUnits : r.ctl.angleUnits;
    // 1/100000 must stand before 1/1000, which is a prefix of it; in the other order the finer
    // unit would never be found.
    int k = unit_word(line, pos, {"1/100000", "0.00001", ".00001", "1/1000", "0.001", ".001"});
    if (k >= 0) field = k < 3 ? 100000 : 1000;
}

// The bracket test keeps any other UNIT(...) line from being read as the length unit; UNIT(SCALE)
// and UNIT(DEG) have already been taken by earlier rows.
bool match_unit(std::string_view line) { return txt_keyword_at(line, 0, "UNIT") && ctl_at(line, 4) != '('; }

void read_unit(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    int k = unit_word(line, pos,
                      {"1/10000", "0.0001", ".0001", "1/1000", "0.001", ".001", "1/100", "0.01", ".01"});
    if (k < 0) return;
    // Each unit has three spellings in a row, so the index picks the group: ".0001" is k = 2 and
    // gives 10000, "1/1000" is k = 3 and gives 1000, "0.01" is k = 7 and gives 100.
    r.ctl.unitsPerMm = k < 3 ? 10000 : k < 6 ? 1000 : 100;
    r.ctl.halfIncrement = r.ctl.unitsPerMm == 10000 ? 0.00005 : 0.0005;
}

void read_decimal_point(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    int k = value_word(line, pos, {"NORMAL", "NO", "YES"});
    // Unlike most handlers this one writes for an unknown value too: it stores 2, so a DECIMAL
    // POINT line never leaves the reset value 0 unless it says NO.
    r.ctl.decimalPoint = k == 0 ? 3 : k == 1 ? 0 : k == 2 ? 1 : 2;
}

void read_product(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    ControllerDef& c = r.ctl;
    // MAZAK and SIEMENS set only their flags and leave the dialect as it is. No case clears
    // another product's flag, so two PRODUCT lines add up.
    switch (value_word(line, pos, {"OSP", "MAZAK", "SIEMENS", "HEIDENHAIN"})) {
    case 0:
        c.dialect = kDialectOsp;
        c.productOsp = 1;
        c.productDefault = 0;
        // Replaces the index 1 that ctl_reset_interpreter_values set before the first line was
        // read.
        if (r.nc) r.nc->ctl_set_work_index(0);
        break;
    case 1: c.productMazak = 1; c.productDefault = 0; break;
    case 2: c.productSiemens = 1; c.productDefault = 0; break;
    case 3: c.dialect = kDialectHeidenhain; c.productHeidenhain = 1; c.productDefault = 0; break;
    default: break;
    }
}

void read_pre_read(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    // A digit anywhere behind the keyword decides, and NEW is looked for only when there is none.
    for (size_t i = size_t(pos); i < line.size(); ++i) {
        if (ctl_is_digit(line[i])) {
            r.ctl.preRead = num_parse_int(line.substr(i));
            return;
        }
    }
    if (value_word(line, pos, {"NEW"}) == 0) r.ctl.preRead = 10;
}

void read_only_g40(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    pick(r.ctl.onlyG40, value_word(line, pos, {"OFFSET", "RESET"}), {1, 2});
}

void read_initial_plane(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    int k = value_word(line, pos, {"XY", "G17", "ZX", "G18", "YZ", "G19"});
    if (k < 0) return;
    // Two spellings per plane, so halving the index gives the plane: ZX is k = 2 and G18 is k = 3,
    // and both yield 18.
    r.ctl.initialPlane = 17 + k / 2;
    if (r.nc) r.nc->ctl_set_initial_plane(r.ctl.initialPlane);
}

void read_return_level(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    pick(r.ctl.returnLevel, value_word(line, pos, {"R", "G99", "INITIAL", "G98"}), {0, 0, 1, 1});
}

// A YES or a single value word that sets the flag at `arg` to 1 (or 0 for CONCAVE-ARC FEED).
void read_yes(CtlReader& r, std::string_view line, int32_t pos, int32_t arg)
{
    ControllerDef& c = r.ctl;
    // The case numbers are the `arg` values in kKeywords, so a row and its case must change
    // together. Any other word leaves the default, so a line can move a flag away from its default
    // but not back to it.
    switch (arg) {
    case 0: if (value_word(line, pos, {"YES"}) == 0) c.checkF0 = 1; break;
    case 1: if (value_word(line, pos, {"YES"}) == 0) c.codeCheck = 1; break;
    case 2: if (value_word(line, pos, {"YES"}) == 0) c.checkReverseArc = 1; break;
    case 3: if (value_word(line, pos, {"LINE"}) == 0) c.g00PathLine = 1; break;
    case 4: if (value_word(line, pos, {"KEEP"}) == 0) c.concaveArcFeed = 0; break;
    case 5: if (value_word(line, pos, {"IGNORE"}) == 0) c.ignoreCycleL0 = 1; break;
    case 6: if (value_word(line, pos, {"IGNORE"}) == 0) c.ignoreCycleK0 = 1; break;
    case 7: if (value_word(line, pos, {"AUTO"}) == 0) c.dCodeAuto = 1; break;
    case 8: if (value_word(line, pos, {"AUTO"}) == 0) c.hCodeAuto = 1; break;
    default: break;
    }
}

void read_r_tolerance(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    r.ctl.rTolerance = read_float(line, pos);
}

void read_check_char(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    ctl_read_check_chars(r.ctl, line, pos);
}

void read_check_radius_offset(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    ControllerDef& c = r.ctl;
    txt_skip_blank_equal(pos, line);
    for (;;) {
        // Options are joined by plus signs, and each pass reads one. STOP+OPEN sets
        // radiusOffsetStop to 1, then radiusOffsetList to 2. LIST and OPEN share a field, so the
        // later one wins; an unknown word is skipped and the search goes on at the next plus.
        switch (value_word(line, pos, {"STOP", "LIST", "OPEN", "PENKI"})) {
        case 0: c.radiusOffsetStop = 1; break;
        case 1: c.radiusOffsetList = 1; break;
        case 2: c.radiusOffsetList = 2; break;
        case 3: c.radiusOffsetPaint = 1; break;
        default: break;
        }
        size_t plus = line.find('+', size_t(pos));
        if (plus == std::string_view::npos) break;
        pos = int32_t(plus) + 1;
    }
    // Derived from the parts, so the check is switched on only if at least one known option was
    // found.
    if (c.radiusOffsetStop || c.radiusOffsetList || c.radiusOffsetPaint) c.radiusOffsetCheck = 1;
}

void read_smooth_angle(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    r.ctl.smoothAngle = read_float(line, pos);
}

void read_feedrate(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    pick(r.ctl.feedMode, value_word(line, pos, {"DIRECT", "INDIRECT", "AUTO1", "AUTO2"}), {0, 1, 2, 3});
}

void read_tool_offset_memory(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    pick(r.ctl.toolOffsetLayout, value_word(line, pos, {"A", "B", "C"}), {1, 2, 3});
}

void read_g10_mode(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    // Writes the same field as TOOL OFFSET MEMORY; when a file has both keywords, the later line
    // counts.
    pick(r.ctl.toolOffsetLayout, value_word(line, pos, {"FANUC-A", "FANUC-B", "FANUC-C"}), {1, 2, 3});
}

void read_g92_mode(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    pick(r.ctl.g92Mode, value_word(line, pos, {"NORMAL", "MOVE"}), {0, 1});
}

void read_g49_mode(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    pick(r.ctl.g49Mode, value_word(line, pos, {"NORMAL", "KEEP"}), {0, 1});
}

void read_g00_mode(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    // Plain ASYNC stands behind ASYNC1 and ASYNC2 because it is a prefix of both, and it gives the
    // same mode as ASYNC1.
    pick(r.ctl.g00Mode, value_word(line, pos, {"LINE", "ASYNC1", "ASYNC2", "ASYNC", "UNKNOWN"}), {0, 1, 2, 1, 9});
}

void read_block_skip(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    ctl_read_block_skip(r.ctl, line, pos);
}

void read_stop_character(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    ctl_read_stop_patterns(r.ctl, line, pos);
}

void read_stop_option(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    pick(r.ctl.RunMode, value_word(line, pos, {"NONE", "NORMAL", "M01", "SINGLE", "DEFINE"}), {0, 1, 2, 3, 4});
}

void read_wait_codes(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    ctl_read_wait_codes(r.ctl, line, pos);
}

// CYCLE(D) (arg 0) sets both pecks, G73_D (1) and G83_D (2) one each.
void read_peck(CtlReader& r, std::string_view line, int32_t pos, int32_t arg)
{
    float v = read_float(line, pos);
    // Each test excludes the other keyword's argument, so arg 0 passes both.
    if (arg != 2) r.ctl.g73Peck = v;
    if (arg != 1) r.ctl.g83Peck = v;
}

// Lets a single table row serve all cycles from G70 to G89; the row's own word supplies only the
// length.
bool match_clearance(std::string_view line)
{
    if (ctl_upper(ctl_at(line, 0)) != 'G' || !ctl_is_digit(ctl_at(line, 1)) || !ctl_is_digit(ctl_at(line, 2)))
        return false;
    int n = (line[1] - '0') * 10 + (line[2] - '0');
    // The range keeps n - 70 within 0 to 19, the entries of cycleClearance, and read_clearance
    // depends on it.
    return n >= 70 && n <= 89 && txt_keyword_at(line, 3, " CLEARANCE");
}

void read_clearance(CtlReader& r, std::string_view line, int32_t, int32_t)
{
    // Needs no checks because match_clearance has accepted the line. For "G83 CLEARANCE" n is 83,
    // the entry is 13, and the value is read from position 13, behind the 13 characters of the
    // keyword.
    int n = (line[1] - '0') * 10 + (line[2] - '0');
    r.ctl.cycleClearance[size_t(n - 70)] = read_double(line, 13);
}

int axis_letter(char c)
{
    switch (ctl_upper(c)) {
    case 'X': return 0;
    case 'Y': return 1;
    case 'Z': return 2;
    default: return -1;
    }
}

void read_scale_effect(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    // The keyword ends with the opening bracket, so `pos` is at the axis letter. "SCALE
    // EFFECT(Y)=OFF" gives axis 1, steps over the closing bracket and clears scaleAxisOn[1].
    int axis = axis_letter(ctl_at(line, pos));
    if (axis < 0) return;
    pos += 1;
    if (ctl_at(line, pos) == ')') pos += 1;
    if (value_word(line, pos, {"OFF"}) == 0) r.ctl.scaleAxisOn[size_t(axis)] = 0;
}

void read_scale(CtlReader& r, std::string_view line, int32_t pos, int32_t axis)
{
    // The factor is kept by the interpreter alone; ControllerDef has no field for it, so without
    // an interpreter the line has no effect.
    if (r.nc) r.nc->ctl_set_scale_axis_factor(axis, read_double(line, pos));
}

void read_rotation_angle(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    r.ctl.rotationAngle = read_double(line, pos);
}

void read_char(CtlReader& r, std::string_view line, int32_t pos, int32_t axis)
{
    txt_skip_blank_equal(pos, line);
    char c = ctl_at(line, pos);
    // Only a visible ASCII character can stand for an axis letter of the NC words.
    if (c <= ' ' || c > '~') return;
    // Sets the shown letter and the NC letter together. An X-CODE, Y-CODE or Z-CODE line writes
    // axisWord too, so for that array the order of the lines in the file matters.
    r.ctl.axisName[size_t(axis)] = c;
    r.ctl.axisWord[size_t(axis)] = c;
}

void read_axis_code(CtlReader& r, std::string_view line, int32_t pos, int32_t letter)
{
    txt_skip_blank_equal(pos, line);
    bool reversed = ctl_at(line, pos) == '-';
    int machine = axis_letter(ctl_at(line, reversed ? pos + 1 : pos));
    // Leaves before anything is written, so a line without a machine axis changes none of the
    // three arrays.
    if (machine < 0) return;
    r.ctl.axisWord[size_t(machine)] = "XYZ"[letter];
    r.ctl.arcWord[size_t(machine)] = "IJK"[letter];
    r.ctl.axisReversed[size_t(letter)] = reversed ? 1 : 0;
}

// Passes the whole line on without the position, because MEMORY lines and lone D, H and F lines
// both come here.
void read_memory(CtlReader& r, std::string_view line, int32_t, int32_t) { ctl_read_memory_line(line, r.mem); }

void read_eor(CtlReader& r, std::string_view line, int32_t pos, int32_t) { ctl_read_start_char(r.ctl, line, pos); }

void read_run_type(CtlReader& r, std::string_view line, int32_t pos, int32_t)
{
    if (value_word(line, pos, {"MEMORY"}) != 0) return;
    r.ctl.runFromMemory = 1;
    // Comes after ctl_free_program_buffers, which ran before the first line, so the index is not
    // freed again by this read.
    if (r.nc) r.nc->ctl_alloc_program_index();
}

bool match_lone_offset(std::string_view line)
{
    char c = ctl_upper(ctl_at(line, 0));
    // The digit right behind the letter separates an offset such as D12 from keywords such as
    // D-CODE VALUE or FEEDRATE.
    return (c == 'D' || c == 'H' || c == 'F') && ctl_is_digit(ctl_at(line, 1));
}

// The keywords in the order they are tested; longer keywords stand before their prefixes.
const Keyword kKeywords[] = {
    {"NAME(MAX20)", read_name},
    {"REPLACE", read_replace},
    {"NAME COLOR", read_name_colour},
    {"UNIT(SCALE)", read_unit_factor, 0},
    {"UNIT(DEG)", read_unit_factor, 1},
    {"UNIT", read_unit, 0, match_unit},
    {"DECIMAL POINT", read_decimal_point},
    {"PRODUCT", read_product},
    {"PRE READ", read_pre_read},
    {"ONLY G40", read_only_g40},
    {"INITIAL PLANE", read_initial_plane},
    {"RETURN LEVEL", read_return_level},
    {"CHECK F0", read_yes, 0},
    {"R-TOLERANCE", read_r_tolerance},
    {"CODE CHECK", read_yes, 1},
    {"CHECK CHAR", read_check_char},
    {"CHECK RADIUS OFFSET", read_check_radius_offset},
    {"CHECK REVERSE ARC", read_yes, 2},
    {"SMOOTH ANGLE", read_smooth_angle},
    {"FEEDRATE", read_feedrate},
    {"TOOL OFFSET MEMORY", read_tool_offset_memory},
    {"G10MODE", read_g10_mode},
    {"G92MODE", read_g92_mode},
    {"G49MODE", read_g49_mode},
    {"G00MODE", read_g00_mode},
    {"G00PATH", read_yes, 3},
    {"OPTIONAL BLOCK SKIP", read_block_skip},
    {"STOP CHARACTER", read_stop_character},
    {"CONCAVE-ARC FEED", read_yes, 4},
    {"STOP OPTION", read_stop_option},
    {"WAIT M-CODE", read_wait_codes},
    {"CYCLE(D)", read_peck, 0},
    {"G73_D", read_peck, 1},
    {"G83_D", read_peck, 2},
    {"G70 CLEARANCE", read_clearance, 0, match_clearance},
    {"CYCLE(L0)", read_yes, 5},
    {"CYCLE(K0)", read_yes, 6},
    {"SCALE EFFECT(", read_scale_effect},
    {"SCALE(X)", read_scale, 0},
    {"SCALE(Y)", read_scale, 1},
    {"SCALE(Z)", read_scale, 2},
    {"ROTATION ANGLE", read_rotation_angle},
    {"CHAR(X)", read_char, 0},
    {"CHAR(Y)", read_char, 1},
    {"CHAR(Z)", read_char, 2},
    {"X-CODE", read_axis_code, 0},
    {"Y-CODE", read_axis_code, 1},
    {"Z-CODE", read_axis_code, 2},
    {"MEMORY", read_memory},
    {"EOR", read_eor},
    {"D-CODE VALUE", read_yes, 7},
    {"H-CODE VALUE", read_yes, 8},
    {"RUN TYPE", read_run_type},
    {"D0", read_memory, 0, match_lone_offset},
};

void read_line(CtlReader& r, std::string_view line)
{
    // The first matching row ends the search, so a line reaches at most one handler, and a line
    // that no row matches is ignored.
    for (const Keyword& k : kKeywords) {
        bool matched = k.match ? k.match(line) : txt_keyword_at(line, 0, k.word);
        if (!matched) continue;
        k.read(r, line, int32_t(std::string_view(k.word).size()), k.arg);
        return;
    }
}

// Every field with a default back to it; the name, the tolerance, the smooth angle, the pecks
// and the derived axis values are kept.
void reset_defaults(ControllerDef& ctl)
{
    // Starting from a fresh object means that a field added to ControllerDef is reset by itself;
    // one that must survive a read has to be carried over here.
    ControllerDef fresh;
    fresh.name = std::move(ctl.name);
    fresh.nameLength = ctl.nameLength;
    fresh.rTolerance = ctl.rTolerance;
    fresh.smoothAngle = ctl.smoothAngle;
    fresh.g83Peck = ctl.g83Peck;
    fresh.g73Peck = ctl.g73Peck;
    fresh.planeMap = ctl.planeMap;
    fresh.machineAxis1 = ctl.machineAxis1;
    fresh.machineAxis2 = ctl.machineAxis2;
    fresh.toolAxis = ctl.toolAxis;
    fresh.axisLabels = std::move(ctl.axisLabels);
    ctl = std::move(fresh);
    ctl_clear_text_lists(ctl);
}

} // namespace

void ctl_read_controller_file(const std::string& controller_path, ControllerDef& ctl, OffsetMemories& mem,
                              DefFileState& files, CtlInterpreterHost* nc, std::string_view wait_dir)
{
    // Runs before the file is opened, so a failed open leaves defaults rather than the previous
    // controller's values.
    reset_defaults(ctl);
    ctl_clear_offset_memories(mem);
    if (nc) {
        // Must precede the lines, since PRODUCT, INITIAL PLANE and SCALE lines write to the
        // interpreter while they are read.
        nc->ctl_reset_interpreter_values();
        nc->ctl_free_program_buffers();
    }

    def_file_record(files, kDefFileController, controller_path);
    FILE* f = path_fopen(controller_path, "rb");
    if (!f) {
        // Leaves before the orientation and ctl_finish_read, so the derived axis values stay those
        // of the last successful read.
        files.def_file_status[kDefFileController] = -1;
        return;
    }
    files.def_file_status[kDefFileController] = 1;
    CtlReader reader{ctl, mem, nc};
    std::string piece;
    while (ctl_next_piece(f, piece)) read_line(reader, ctl_line_text(piece));
    std::fclose(f);

    // Waits for the end of the file, when the list of wait codes and their files is complete.
    ctl_delete_wait_files(ctl, wait_dir);
    for (size_t i = 0; i < 3; ++i) ctl.axisLabels[i] = std::string("\t") + ctl.axisName[i];
    // Has to come before ctl_finish_read, which takes the plane axes from the new planeMap.
    ctl_axis_orientation(ctl);
    if (nc) nc->ctl_finish_read(ctl, mem.workOffsets);
}

void ctl_axis_orientation(ControllerDef& ctl)
{
    struct Plane {
        size_t first, second;  // machine axes of the plane
        int32_t axis1, axis2, tool;  // the axis indices when this plane is shown as the display's XY
    };
    // In the order of planeMap: machine planes XY, ZX and YZ. `tool` is the axis left over by the
    // other two.
    static const Plane kPlanes[3] = {{0, 1, 0, 1, 2}, {2, 0, 2, 0, 1}, {1, 2, 1, 2, 0}};
    const std::array<char, 3>& d = ctl.axisName;
    for (size_t p = 0; p < 3; ++p) {
        const Plane& pl = kPlanes[p];
        char a = ctl.axisWord[pl.first];
        char b = ctl.axisWord[pl.second];
        // The signs multiply, so one reversed axis turns the plane over and two cancel out.
        int32_t s = (ctl.axisReversed[pl.first] ? -1 : 1) * (ctl.axisReversed[pl.second] ? -1 : 1);
        int32_t code;
        // Compares the NC letters that drive the plane with the shown letters; a negative code
        // means the pair is swapped. With X-CODE=Y and Y-CODE=X, axisWord is Y, X, Z and the three
        // codes become -17, -19 and -18. The last branch takes every remaining pair without
        // testing it.
        if (a == d[0] && b == d[1]) code = 17;
        else if (a == d[1] && b == d[0]) code = -17;
        else if (a == d[2] && b == d[0]) code = 18;
        else if (a == d[0] && b == d[2]) code = -18;
        else if (a == d[1] && b == d[2]) code = 19;
        else code = -19;
        ctl.planeMap[p] = code * s;
        // Uses the code before the reversal sign, as a mirrored plane is still the one shown as
        // XY. If no plane qualifies, the three indices keep their earlier values.
        if (code == 17 || code == -17) {
            ctl.machineAxis1 = pl.axis1;
            ctl.machineAxis2 = pl.axis2;
            ctl.toolAxis = pl.tool;
        }
    }
}
