// The command line: scanning, bare file names by extension, the options and the end checks.
#include "core/command_line.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "core/settings.h"
#include "core/textio.h"
#include "platform/numtext.h"
#include "platform/paths.h"

namespace {

constexpr size_t kMaxBareName = 255;   // a bare file name is cut to this many bytes
constexpr int kMaxShortcutHops = 40;   // a chain of links longer than this is a loop
constexpr double kDegToRad = 0.017453292519943295;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// What a parenthesised list of numbers may hold before its ")".
bool is_list_char(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '+' || c == '-' || c == 'e' || c == 'E' ||
           is_blank(c);
}

enum ListRead { kListNone, kListOk, kListMalformed };

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool ends_with(std::string_view name, std::string_view end) { return path_ext_is(name, end); }

// True when the slot is loaded and the name ends in one of its ";"-separated extensions.
bool ext_in_list(const PluginExtensionSlot& slot, std::string_view name)
{
    if (!slot.loaded) return false;
    std::string_view list = slot.extensions;
    while (!list.empty()) {
        size_t semi = list.find(';');
        std::string_view ext = list.substr(0, semi);
        if (!ext.empty() && ends_with(name, ext)) return true;
        if (semi == std::string_view::npos) break;
        list.remove_prefix(semi + 1);
    }
    return false;
}

bool load_plugin_ext(const CommandLineEnvironment& env, std::string_view name)
{
    for (const PluginExtensionSlot& slot : env.load_slots)
        if (ext_in_list(slot, name)) return true;
    return false;
}

bool is_model_name(const CommandLineEnvironment& env, std::string_view name)
{
    return ends_with(name, ".DMF") || ends_with(name, ".DMFZ") || ends_with(name, ".STL") || load_plugin_ext(env, name);
}

std::string with_ext(std::string name, std::string_view ext)
{
    if (!ends_with(name, ext)) name += ext;
    return name;
}

// The difference values of a -XD option, applied only when the step survives the end checks,
// so that a dropped step leaves the values to the settings file.
struct DifferenceValues {
    int32_t area = 1;
    double margin = 0.0;
    int32_t normal = 0;
    int32_t by_pen = 0, pen = 1;
    int32_t recolour_same = 1;
    double offset = 0.0;
};

struct Parser {
    CommandLine& cl;
    Settings& s;
    const CommandLineEnvironment& env;
    std::string_view text;
    size_t pos = 0;
    size_t optionStart = 0;  // the "-" of the option being read
    DifferenceValues difference;

    size_t n() const { return text.size(); }
    char at(size_t i) const { return i < text.size() ? text[i] : '\0'; }
    void skip_blanks()
    {
        while (pos < n() && is_blank(text[pos])) ++pos;
    }
    size_t next_blank(size_t from) const
    {
        while (from < n() && !is_blank(text[from])) ++from;
        return from;
    }
    // The index after the next blank from `from`, or the end of the text.
    size_t after_next_blank(size_t from) const
    {
        size_t b = next_blank(from);
        return b < n() ? b + 1 : n();
    }

    // A name or value: in double quotes up to the next quote (or the end), else up to a blank
    // (or a comma when `commaEnds`). `pos` moves past it and its closing quote.
    std::string take_value(bool commaEnds = false, bool* quoted = nullptr)
    {
        if (quoted) *quoted = false;
        if (at(pos) == '"') {
            if (quoted) *quoted = true;
            size_t begin = pos + 1;
            size_t end = text.find('"', begin);
            if (end == std::string_view::npos) end = n();
            pos = end < n() ? end + 1 : n();
            return std::string(text.substr(begin, end - begin));
        }
        size_t begin = pos;
        while (pos < n() && !is_blank(text[pos]) && !(commaEnds && text[pos] == ',')) ++pos;
        return std::string(text.substr(begin, pos - begin));
    }

    // A model name after blanks; `pos` moves past it.
    std::string take_model()
    {
        int32_t p = int32_t(pos);
        std::string out;
        cfg_parse_model_arg(p, text, out, env);
        pos = size_t(p + 1);
        return out;
    }

    // A parenthesised list at `pos` (after blanks when `blanksFirst`): the first number after
    // "(" and the number after each comma, missing ones 0. Returns kListNone, `pos` unchanged,
    // when no "(" is there; kListOk with `pos` behind the ")". A list that is not closed before
    // anything but numbers, commas and blanks (a ")" missing, or the next option or name
    // reached) is kListMalformed: nothing is read and `pos` stays, so that the caller skips
    // only the option's own word.
    template <typename T, size_t N>
    ListRead read_list(std::array<T, N>& out, bool blanksFirst = true)
    {
        size_t p = pos;
        if (blanksFirst)
            while (p < n() && is_blank(text[p])) ++p;
        if (at(p) != '(') return kListNone;
        size_t close = p + 1;
        while (close < n() && text[close] != ')' && is_list_char(text[close])) ++close;
        if (at(close) != ')') return kListMalformed;
        std::string_view list = text.substr(p + 1, close - (p + 1));
        out.fill(T{});
        for (size_t k = 0; k < N; ++k) {
            if constexpr (std::is_integral_v<T>) out[k] = num_parse_int(list);
            else out[k] = num_parse_double(list);
            size_t comma = list.find(',');
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
        pos = close + 1;
        return kListOk;
    }

    // An option whose list is missing or not closed: it is not taken, its word (from its "-"
    // at `optionStart` up to the next blank) is kept for the message, and the scan goes on
    // behind that word, so that the words after it keep their meaning.
    void malformed(size_t optionStart)
    {
        const size_t end = next_blank(optionStart);
        cl.malformed_options.emplace_back(text.substr(optionStart, end - optionStart));
        pos = end;
    }

    // An integer after blanks. Returns false, `pos` unchanged, when no digits are there;
    // otherwise `pos` is on the first character of the number (its sign or first digit) and
    // `used` is its length.
    bool peek_int(int32_t& value, size_t& used)
    {
        size_t p = pos;
        while (p < n() && is_blank(text[p])) ++p;
        value = num_parse_int(text.substr(p), &used);
        if (used == 0) return false;
        pos = p;
        return true;
    }

    void run();
    void bare_name();
    void classify(std::string name, bool quoted, size_t nameBegin, size_t& nameEnd);
    void option();
    void option_settings();
    void option_work();
    void option_output();
    void option_batch();
    void batch_run(int32_t kind);
    void batch_difference();
    void end_checks();
};

void Parser::run()
{
    for (;;) {
        skip_blanks();
        if (pos >= n()) return;
        if (text[pos] == '-') {
            optionStart = pos++;
            option();
        } else {
            bare_name();
        }
    }
}

void Parser::bare_name()
{
    bool quoted = text[pos] == '"';
    size_t begin = quoted ? pos + 1 : pos;
    size_t end = quoted ? text.find('"', begin) : next_blank(pos);
    if (end == std::string_view::npos) end = n();
    classify(std::string(text.substr(begin, end - begin)), quoted, begin, end);
    pos = end;
    if (at(pos) == '"') ++pos;
}

// Stores the bare name by its kind. An NC program name that does not open and is not quoted
// grows by the blank and the next word and is classified again, so that an unquoted path
// with blanks is found; `nameEnd` then moves with it.
void Parser::classify(std::string name, bool quoted, size_t nameBegin, size_t& nameEnd)
{
    const std::string first = name;
    for (;;) {
        if (name.size() > kMaxBareName) name.resize(kMaxBareName);
        if (env.os_version_code <= 13 || env.os_version_code == 22) {
            std::string longName;
            if (txt_long_path_name(name, longName, kMaxBareName + 1)) name = longName;
        }
        for (int hops = 0;; ++hops) {
            if (ends_with(name, ".INI")) {
                if (!cl.cl_settings_given) {
                    s.paths.settingsName = name;
                    cl.cl_settings_given = 1;
                }
                return;
            }
            if (ends_with(name, ".CTC")) {
                if (!cl.cl_colour_file_given) {
                    cl.cl_colour_file = name;
                    cl.cl_colour_file_given = 1;
                }
                return;
            }
            if (ends_with(name, ".TTL")) {
                if (!cl.cl_tool_table_given) {
                    s.table.tool_table_path = name;
                    cl.cl_tool_table_given = 1;
                }
                return;
            }
            if (ends_with(name, ".CTL")) {
                if (!cl.cl_controller_given) {
                    s.table.controller_path = name;
                    cl.cl_controller_given = 1;
                }
                return;
            }
            if (ends_with(name, ".MTL")) {
                if (!cl.cl_machine_given) {
                    s.table.machine_path = name;
                    cl.cl_machine_given = 1;
                }
                return;
            }
            if (is_model_name(env, name)) {
                if (!cl.cl_work_given) {
                    cl.work_file_path = name;
                    cl.cl_work_given = 1;
                }
                return;
            }
            // A link is followed and its target classified; one that cannot be followed (or a
            // loop of links) is taken for an NC program name.
            if (hops >= kMaxShortcutHops || !cfg_resolve_shortcut(name)) break;
        }

        if (path_readable(name)) {
            cl.nc_path = name;
            cl.nc_given = 1;
            return;
        }
        cl.nc_path.clear();
        cl.nc_given = 0;
        if (quoted || nameEnd >= n()) {
            cl.nc_unopened = first;
            return;
        }
        nameEnd = next_blank(nameEnd + 1);
        name = std::string(text.substr(nameBegin, nameEnd - nameBegin));
    }
}

void Parser::option()
{
    if (pos >= n()) return;
    switch (upper(text[pos])) {
    case 'I':
        ++pos;
        option_settings();
        return;
    case 'T': {
        ++pos;
        skip_blanks();
        std::string name = take_value(true);
        if (!name.empty()) {
            s.table.tool_table_path = with_ext(name, ".TTL");
            cl.cl_tool_table_given = 1;
        }
        if (at(pos) == ',') {
            ++pos;
            size_t used = 0;
            cl.cl_initial_tool = num_parse_int(text.substr(pos), &used);
            pos += used;
        }
        return;
    }
    case 'C':
    case 'M': {
        bool controller = upper(text[pos]) == 'C';
        ++pos;
        skip_blanks();
        std::string name = take_value();
        if (name.empty()) return;
        if (controller) {
            s.table.controller_path = with_ext(name, ".CTL");
            cl.cl_controller_given = 1;
        } else {
            s.table.machine_path = with_ext(name, ".MTL");
            cl.cl_machine_given = 1;
        }
        return;
    }
    case 'K': {
        ++pos;
        std::string name = take_model();
        if (!name.empty()) s.dmf.basic_model_path = name;
        return;
    }
    case 'D':
        ++pos;
        option_work();
        return;
    case 'S': {
        ++pos;
        std::array<double, 3> point{};
        if (read_list(point) != kListOk) return malformed(optionStart);
        s.define.control_point = point;
        cl.cl_control_point_given = 1;
        return;
    }
    case 'P': {
        ++pos;
        std::array<double, 2> pitch{};
        if (read_list(pitch) != kListOk) return malformed(optionStart);
        // A pitch that is not positive is not taken: the settings file gives it.
        if (pitch[0] > 0.0) s.define.work_pitch = s.define.work_pitch_setting = pitch[0];
        if (pitch[1] > 0.0) s.define.move_pitch = pitch[1];
        return;
    }
    case 'O':
        ++pos;
        option_output();
        return;
    case '(': {
        std::array<int32_t, 4> rect{};
        if (read_list(rect, false) != kListOk) return malformed(optionStart);
        s.save.window_rect.x = rect[0];
        s.save.window_rect.y = rect[1];
        s.save.window_rect.width = rect[2];
        s.save.window_rect.height = rect[3];
        cl.cl_window_given = 1;
        return;
    }
    case 'F': {
        ++pos;
        int32_t value = 0;
        size_t used = 0;
        if (peek_int(value, used)) {
            cl.font_height = value;
            pos = after_next_blank(pos);
        }
        return;
    }
    case 'G': {
        ++pos;
        int32_t value = 0;
        size_t used = 0;
        if (peek_int(value, used)) {
            cl.ideal_processor = value;
            size_t firstDigit = at(pos) == '-' || at(pos) == '+' ? pos + 1 : pos;
            // Two characters after the first digit, but never inside a longer number.
            pos = std::min(n(), std::max(firstDigit + 2, pos + used));
        }
        return;
    }
    case 'V': {
        ++pos;
        cl.report_request = 1;
        if (pos >= n()) return;
        char c = upper(text[pos++]);
        if (c == '5' || c == '6') cl.report_request = c - '0';
        else if (c == 'A') cl.report_after_run = 1;
        return;
    }
    case 'X':
        ++pos;
        option_batch();
        return;
    default:
        ++pos;  // an unknown letter is skipped
        return;
    }
}

// -I name (settings file) and -IC name (colour file; the C must be followed by a blank).
void Parser::option_settings()
{
    if (upper(at(pos)) == 'C' && is_blank(at(pos + 1))) {
        ++pos;
        skip_blanks();
        std::string name = take_value();
        if (name.empty()) return;
        cl.cl_colour_file = with_ext(name, ".CTC");
        cl.cl_colour_file_given = 1;
        return;
    }
    skip_blanks();
    std::string name = take_value();
    if (name.empty()) return;
    s.paths.settingsName = with_ext(name, ".INI");
    cl.cl_settings_given = 1;
}

// -D name, -D(box), -DX/-DY/-DZ [(p,q,deg)] name, -DPX/-DPY [flags] name.
void Parser::option_work()
{
    char c = upper(at(pos));
    if (c == '(') {
        std::array<double, 6> box{};
        if (read_list(box, false) != kListOk) return malformed(optionStart);
        s.dmf.block_max = {box[0], box[1], box[2]};
        s.dmf.block_min = {box[3], box[4], box[5]};
        cl.work_file_path.clear();
        cl.cl_work_given = 1;
        cl.cl_work_box_given = 1;
        return;
    }
    if (c == 'X' || c == 'Y' || c == 'Z') {
        ++pos;
        int32_t axis = c - 'X';
        std::array<double, 3> list{};
        const ListRead turned = read_list(list);
        if (turned == kListMalformed) return malformed(optionStart);
        std::string name = take_model();
        if (name.empty()) return;
        if (turned == kListOk) {
            // The centre lies across the axis: for X in y and z, for Y in x and z, for Z in x and y.
            static constexpr size_t kAcross[3][2] = {{1, 2}, {0, 2}, {0, 1}};
            cl.swing_centre[kAcross[axis][0]] = list[0];
            cl.swing_centre[kAcross[axis][1]] = list[1];
            cl.swing_angle = list[2];
            cl.swing_sin = std::sin(list[2] * kDegToRad);
            cl.swing_cos = std::cos(list[2] * kDegToRad);
        }
        cl.swing_on = 1;
        cl.swing_axis = axis;
        cl.work_file_path = name;
        cl.cl_work_given = 1;
        return;
    }
    if (c == 'P' && (upper(at(pos + 1)) == 'X' || upper(at(pos + 1)) == 'Y')) {
        int32_t axis = upper(at(pos + 1)) == 'X' ? 1 : 2;
        pos += 2;
        int32_t keep[3] = {0, 0, 0};
        // Up to three flag characters before the next blank.
        for (int k = 0; k < 3 && pos < n() && !is_blank(text[pos]); ++k, ++pos) keep[k] = text[pos] == '1';
        std::string name = take_model();
        if (name.empty()) return;
        cl.turn_on_load = 1;
        cl.turn_over_axis = axis;
        cl.turn_keep_mark = keep[0];
        cl.turn_keep_pen = keep[1];
        cl.turn_keep_side = keep[2];
        cl.work_file_path = name;
        cl.cl_work_given = 1;
        return;
    }
    std::string name = take_model();
    if (name.empty()) return;
    cl.work_file_path = name;
    cl.cl_work_given = 1;
}

// -O name: the output work file and its save kind from the name's end.
void Parser::option_output()
{
    skip_blanks();
    bool quoted = false;
    std::string name = take_value(false, &quoted);
    if (name.empty()) return;  // no name: nothing to save
    cl.output_named = name;
    bool saveExt = false;
    for (const PluginExtensionSlot& slot : env.save_slots) saveExt = saveExt || ext_in_list(slot, name);
    if (!(ends_with(name, ".DMF") || ends_with(name, ".DMFZ") || ends_with(name, ".STL") || ends_with(name, ".WRL") ||
          ends_with(name, ",b2") || ends_with(name, ",b") || ends_with(name, ",z") || saveExt))
        name += ".DMF";

    int32_t kind = 1;
    if (ends_with(name, ".STL")) {
        kind = 2;
    } else if (ends_with(name, ".STL,b")) {
        kind = 3;
        name.resize(name.size() - 2);
    } else if (ends_with(name, ".STL,b2")) {
        kind = 4;
        name.resize(name.size() - 3);
    } else if (ends_with(name, ".WRL")) {
        kind = 5;
    } else if (ends_with(name, ".WRL,z")) {
        kind = 6;
        name.resize(name.size() - 2);
    } else {
        for (int32_t k = 0; k < 3; ++k)
            if (ext_in_list(env.save_slots[size_t(k)], name)) {
                kind = 7 + k;
                break;
            }
    }

    // A quoted name may carry its suffix behind the closing quote.
    if (quoted && at(pos) == ',') {
        char c = upper(at(pos + 1));
        size_t length = c == 'B' && at(pos + 2) == '2' ? 3 : c == 'B' || c == 'Z' ? 2 : 0;
        if (length > 0 && (pos + length >= n() || is_blank(at(pos + length)))) {
            if (kind == 2 && c == 'B') kind = length == 3 ? 4 : 3;
            else if (kind == 5 && c == 'Z') kind = 6;
            pos += length;
        }
    }
    cl.output_path = name;
    cl.output_kind = kind;
}

void Parser::option_batch()
{
    skip_blanks();
    if (pos >= n()) return;
    char c = upper(text[pos]);
    if (c >= '0' && c <= '7') {
        ++pos;
        batch_run(c - '0');
        return;
    }
    switch (c) {
    case 'O': {  // offset step: mode and value
        ++pos;
        cl.batch_mode = 1;
        char mode = upper(at(pos));
        char digit = at(pos + 1);
        int32_t code = 0;
        if (mode == 'Z') code = digit == '2' ? 12 : 11;
        else if (mode == 'N') code = digit == '2' ? 2 : digit == '3' ? 3 : 1;
        else if (mode == 'H') code = digit == '2' ? 22 : digit == '3' ? 23 : 21;
        if (code != 0) pos += (code % 10 == 1) ? 1 : 2;
        cl.step_offset = code;
        size_t p = pos;
        while (p < n() && is_blank(text[p])) ++p;
        size_t used = 0;
        double value = num_parse_double(text.substr(p), &used);
        s.define.offset_value = num_to_float(value);
        if (used > 0) pos = after_next_blank(p);
        return;
    }
    case 'A': {  // merge step
        ++pos;
        cl.batch_mode = 1;
        char which = upper(at(pos));
        int32_t merge = which == 'H' ? 1 : which == 'L' ? -1 : 0;
        if (merge != 0) ++pos;
        cl.merge_model_path = take_model();
        cl.step_merge = cl.merge_model_path.empty() ? 0 : merge;
        return;
    }
    case 'M': {  // move step
        ++pos;
        char which = upper(at(pos));
        if (which != 'S' && which != 'O') return;
        ++pos;
        std::array<double, 3> amount{};
        if (read_list(amount) != kListOk) return malformed(optionStart);
        pos = std::min(n(), pos + 1);
        cl.move_amount = amount;
        cl.step_move = which == 'S' ? 1 : 2;
        cl.batch_mode = 1;
        return;
    }
    case 'R': {  // rotate step
        ++pos;
        char d = at(pos);
        if (d < '1' || d > '5') return;
        ++pos;
        cl.step_rotate = d - '0';
        cl.batch_mode = 1;
        return;
    }
    case 'P': {  // paint steps
        ++pos;
        char a = upper(at(pos)), b = upper(at(pos + 1));
        if (a == 'P' || a == 'C') {
            cl.step_paint = a == 'P' ? 1 : 2;
            cl.batch_mode = 1;
        } else if (a >= '1' && a <= '7' && b == 'C') {
            cl.step_strip_pen = a - '0';
            cl.batch_mode = 1;
        } else if (a == 'A' && b == 'C') {
            cl.step_strip_pen = 8;
            cl.batch_mode = 1;
        }
        pos = after_next_blank(pos);
        return;
    }
    case 'V': {  // MOD plug-in step
        static constexpr std::string_view kName = "VLMOD";
        // Recognised with or without a module: a step that names one not loaded must fail, not
        // be read as other letters or pass for done.
        bool named = pos + kName.size() <= n();
        for (size_t k = 0; named && k < kName.size(); ++k) named = upper(text[pos + k]) == kName[k];
        if (!named) {
            ++pos;  // skipped like an unknown letter
            return;
        }
        pos += kName.size();
        size_t module = 0;
        if (at(pos) >= '1' && at(pos) <= '3') module = size_t(text[pos++] - '0');
        int32_t slot = env.mod_slots[module];
        cl.step_mod_plugin = slot >= 1 && slot <= 3 ? slot : -1;
        cl.batch_mode = 1;
        return;
    }
    case 'D':
        ++pos;
        batch_difference();
        return;
    default:
        ++pos;
        return;
    }
}

// -X0 to -X7 with the suffix letters of each run kind; the rest of the word is ignored.
void Parser::batch_run(int32_t kind)
{
    cl.run_request = kind;
    if (kind >= 5) cl.cl_unattended_run = 1;
    if (kind >= 6) cl.batch_mode = 1;
    bool suffixes = kind >= 3 && kind <= 6;
    bool plugin = kind >= 4;
    while (suffixes && pos < n()) {
        char c = upper(text[pos]);
        if (c == 'F') {
            cl.high_speed_request = 1;
        } else if (c == 'N') {
            if (kind >= 5) cl.cl_no_open_reports = 1;
            else cl.cl_no_open_results = 1;
        } else if (c == 'S' && plugin) {
            char d = at(pos + 1);
            if (d >= '1' && d <= '3') {
                cl.sim_plugin_request = d - '0';
                ++pos;
            } else {
                cl.sim_plugin_request = 1;
            }
        } else {
            break;
        }
        ++pos;
    }
    pos = next_blank(pos);
}

// -XD[+|-]margin h|n [p|pen][k][,offset]
void Parser::batch_difference()
{
    cl.step_difference = 1;
    cl.batch_diff_paint = 1;
    cl.batch_mode = 1;
    DifferenceValues& d = difference;
    d = DifferenceValues{s.define.difference_area, 0.0, s.define.difference_normal, s.define.difference_by_pen,
                         s.define.difference_pen, s.define.difference_recolour_same, 0.0};
    if (at(pos) == '+' || at(pos) == '-') d.area = text[pos++] == '+' ? 1 : -1;
    size_t used = 0;
    d.margin = num_parse_double(text.substr(pos), &used);
    pos += used;
    char c = upper(at(pos));
    if (c == 'H' || c == 'N') {
        d.normal = c == 'N' ? 1 : 0;
        ++pos;
        char p = at(pos);
        if (upper(p) == 'P' || pos >= n() || is_blank(p)) {
            d.by_pen = 0;
            if (upper(p) == 'P') ++pos;
        } else if (p >= '0' && p <= '9') {
            int32_t pen = p - '0';
            ++pos;
            if (at(pos) >= '0' && at(pos) <= '9') pen = pen * 10 + (text[pos++] - '0');
            d.by_pen = 1;
            d.pen = pen;  // the painting refuses a pen that is not 1 to 7 or 99
        }
        if (upper(at(pos)) == 'K') {
            d.recolour_same = 0;
            ++pos;
        }
        if (at(pos) == ',') {
            ++pos;
            d.offset = num_parse_double(text.substr(pos), &used);
            pos += used;
        }
    }
    pos = after_next_blank(pos);
}

void Parser::end_checks()
{
    // An unattended run of a program that does not open is not dropped: the program's selection
    // reports it and the run fails, instead of a save of the uncut work passing for its result.
    if (!cl.nc_given && !cl.nc_unopened.empty() && cl.run_request > 4) {
        cl.nc_path = cl.nc_unopened;
        cl.nc_given = 1;
    }
    if (!cl.nc_given) {
        if (cl.run_request >= 2) cl.run_without_program = cl.run_request;
        cl.run_request = -1;
    }

    int32_t* steps[] = {&cl.step_offset, &cl.step_merge,     &cl.step_move,       &cl.step_rotate,
                        &cl.step_paint,  &cl.step_strip_pen, &cl.step_mod_plugin, &cl.step_difference};
    for (int32_t* step : steps) {
        if (*step == 0) continue;
        if (!cl.cl_work_given || cl.output_kind == 0) *step = 0;
        cl.nc_given = 0;
        cl.run_request = -1;
    }
    bool anyStep = false;
    for (int32_t* step : steps) anyStep = anyStep || *step != 0;
    if (anyStep) cl.run_without_program = 0;  // the work step is what was asked for

    if (cl.run_request < 2 && !anyStep) {
        if (cl.run_request == -1 && cl.output_kind > 0 &&
            ((cl.cl_work_given && !cl.nc_given) || (cl.nc_given && !cl.cl_work_given)))
            cl.batch_mode = 1;
        else
            cl.output_kind = 0;
    }
    // A run was asked for but cannot be made: a save would pass the uncut work for its result.
    if (cl.run_without_program) cl.output_kind = 0;

    if (cl.run_request > 0) cl.report_request = std::min(cl.report_request, 1);
    else if (cl.report_request == 6) cl.batch_mode = 1;

    cl.startup_steps_pending = cl.cl_work_given || cl.nc_given || anyStep ? 1 : 0;

    if (cl.step_difference != 0) {
        DefineSettings& d = s.define;
        d.difference_area = difference.area;
        d.difference_margin = difference.margin;
        d.difference_normal = difference.normal;
        d.difference_by_pen = difference.by_pen;
        d.difference_pen = difference.pen;
        d.difference_recolour_same = difference.recolour_same;
        d.difference_offset = difference.offset;
    }
}

} // namespace

std::string cfg_join_arguments(int argc, const char* const* argv)
{
    std::string out;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i] ? argv[i] : "";
        if (arg.empty()) continue;
        if (!out.empty()) out += ' ';
        bool blank = arg.find_first_of(" \t") != std::string_view::npos;
        if (blank && arg[0] != '-') {
            out += '"';
            out += arg;
            out += '"';
        } else {
            out += arg;
        }
    }
    return out;
}

void cfg_parse_model_arg(int32_t& pos, std::string_view text, std::string& out, const CommandLineEnvironment& env)
{
    out.clear();
    size_t p = pos < 0 ? 0 : size_t(pos);
    while (p < text.size() && is_blank(text[p])) ++p;
    if (p < text.size() && text[p] == '"') {
        size_t close = text.find('"', p + 1);
        size_t end = close == std::string_view::npos ? text.size() : close;
        out = std::string(text.substr(p + 1, end - (p + 1)));
        pos = int32_t(close == std::string_view::npos ? text.size() - 1 : close);
    } else {
        size_t end = p;
        while (end < text.size() && !is_blank(text[end])) ++end;
        out = std::string(text.substr(p, end - p));
        pos = int32_t(end) - 1;  // one before p when the name is empty
    }
    if (!out.empty() && !is_model_name(env, out)) out += ".DMF";
}

void cfg_parse_command_line(CommandLine& cl, Settings& settings, const CommandLineEnvironment& env,
                            std::string_view text)
{
    // Positions are int32 in the model-name interface; a longer text is never a command line.
    if (text.size() >= size_t(std::numeric_limits<int32_t>::max())) text = text.substr(0, 0);
    Parser parser{cl, settings, env, text, 0, 0, {}};
    parser.run();
    parser.end_checks();
}
