// Reading velmor.ini: where it is found, how each key's value is taken, and the order of reading.
#include "core/settings.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "core/scan.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace {

// Fills Settings from the ini file in one pass. cfg_read_settings fixes the paths, loads the file
// once and hands a Reader to one function per group of sections; these fetch a value as text with
// a default text, then match it by keyword prefix or parse it with the scanners of core/scan.h.
// The order of the readers matters, because later values build on stored ones: folders before the
// file names resolved in them, work pitch before an automatic move pitch. Flags in CommandLine
// keep values that were given there from being read over. The cfg_ functions at the end also serve
// callers outside this pass.
constexpr double kRadToDeg = 57.29577951308232;

// The value begins with the keyword (compared without regard to case over the keyword's length).
bool kw(std::string_view value, std::string_view keyword)
{
    // The length test comes first because a string_view need not end in NUL, so strncasecmp must
    // not run past its end. This is a prefix match: "NO" also accepts "NORMAL" or "NO_OLD", so
    // where one keyword begins another, the longer one has to be tested first.
    return value.size() >= keyword.size() && strncasecmp(value.data(), std::string(keyword).c_str(), keyword.size()) == 0;
}

// Index of the first keyword of the list the value begins with, or -1.
int kw_index(std::string_view value, std::initializer_list<std::string_view> keywords)
{
    int i = 0;
    // The first match wins, so the order of the list is part of its meaning, and callers use the
    // index as a stored code or as a row of a table. Inserting a keyword in the middle shifts the
    // codes behind it.
    for (std::string_view k : keywords) {
        if (kw(value, k)) return i;
        ++i;
    }
    return -1;
}

double number(std::string_view value) { return num_parse_double(value); }

// An angle in degrees brought into [0, 360).
float view_azimuth_in_turn(float degrees)
{
    // fmod keeps the sign of its argument, so a negative angle needs one turn added: -45 stays -45
    // and becomes 315, while 725 becomes 5.
    double a = std::fmod(double(degrees), 360.0);
    if (a < 0) a += 360.0;
    const float f = num_to_float(a);
    return f >= 360.0f ? 0.0f : f;  // a tiny negative angle rounds up to a whole turn
}

float first_float(std::string_view value)
{
    // The scanner skips ahead to the first number start, so leading text such as a bracket does no
    // harm: "(3.5)" gives 3.5. A value without a number gives 0, not the default text of the key.
    int32_t pos = 0;
    float f = 0;
    txt_read_float(pos, value, f);
    return f;
}

std::array<double, 3> list3(std::string_view value)
{
    std::array<double, 3> out{};
    // The scanner leaves pos on the start of the number it read, so the next call finds the comma
    // behind that number. "(1,2)" gives 1, 2 and 0, since a missing comma reads as 0.
    int32_t pos = 0;
    txt_read_double(pos, value, out[0]);
    txt_read_double_after_comma(pos, value, out[1]);
    txt_read_double_after_comma(pos, value, out[2]);
    return out;
}

// Reads keys of one file.
struct Reader {
    // Held by reference: the loaded ProfileFile must outlive the Reader, as the local one in
    // cfg_read_settings does.
    const ProfileFile& file;
    std::string get(const char* section, const char* key, std::string_view fallback, size_t size = 256) const
    {
        return profile_get_string(file, section, key, fallback, size);
    }
    int32_t get_int(const char* section, const char* key, int32_t fallback) const
    {
        return profile_get_int(file, section, key, fallback);
    }
};

void locate_files(Settings& s, const SettingsEnvironment& env)
{
    AppPaths& p = s.paths;
    p.currentDir = env.currentDir.empty() ? path_current_dir() : env.currentDir;
    // The folder must end in a separator, because file names are appended to it directly, here and
    // for the colour file.
    if (p.currentDir.empty() || !path_is_separator(p.currentDir.back())) p.currentDir += '/';

    if (path_has_separator(p.settingsName)) p.settingsPath = path_absolute(p.settingsName);
    else p.settingsPath = p.currentDir + p.settingsName;

    if (!env.programPath.empty()) {
        p.programPath = env.programPath;
        // Takes the last separator of either kind. The npos test on slash is needed because npos
        // is the largest size_t, so "back > slash" alone would miss a path with backslashes only.
        // A separator at index 0 or 1 counts as no folder: "/velmor" gives currentDir, while
        // "/opt/velmor" gives "/opt/".
        size_t slash = txt_strrchr_dbcs(p.programPath, '/');
        size_t back = txt_strrchr_dbcs(p.programPath, '\\');
        if (back != std::string::npos && (slash == std::string::npos || back > slash)) slash = back;
        p.programDir = (slash == std::string::npos || slash + 1 <= 2) ? p.currentDir : p.programPath.substr(0, slash + 1);
    } else {
        p.programDir = path_program_dir();
        // Without a program path from the environment, programPath holds the folder itself, with
        // no file name behind it.
        p.programPath = p.programDir;
    }

    // A readable file at the path chosen above wins over one in the program folder. The fallback
    // is taken without a readability test, so settingsPath may name a file that cannot be opened.
    if (path_readable(p.settingsPath)) p.settingsPath = path_find_case_insensitive(p.settingsPath);
    else p.settingsPath = path_find_case_insensitive(p.programDir + p.settingsName);

    const char* help = "HELP/index.htm";
    // The test is made with the relative name, so it depends on the process's current folder, and
    // on success helpPath stays relative.
    p.helpPath = path_readable(help) ? std::string(help) : p.programDir + help;
}

void read_dmf_section(Settings& s, const Reader& r, const CommandLine& cl)
{
    DmfSettings& d = s.dmf;
    d.dmf_dir = r.get("DMFdata", "Target_DMFdir", s.paths.currentDir);
    d.dmf_dir_start = d.dmf_dir;
    std::string v = r.get("DMFdata", "SAVE_LEVEL", "1");
    // Just the first character counts; a value beginning with anything but 2 or 3 gives level 1.
    d.dmf_save_level = v.starts_with('2') ? 2 : v.starts_with('3') ? 3 : 1;
    v = r.get("DMFdata", "DATA_LEVEL", "1");
    // Both layers are kept unless the level says otherwise: 2 drops the line layer, 3 the undo
    // layer, 4 both. Setting them to 1 first makes level 1 and unknown values keep both.
    d.keep_line_layer = 1;
    d.keep_undo_layer = 1;
    if (v.starts_with('2')) d.keep_line_layer = 0;
    else if (v.starts_with('3')) d.keep_undo_layer = 0;
    else if (v.starts_with('4')) d.keep_line_layer = d.keep_undo_layer = 0;
    d.stl_filter = kw(r.get("DMFdata", "STL FILTER", "OFF"), "ON") ? 1 : 0;
    v = r.get("DMFdata", "BOTTOM FILTER", "OFF");
    d.bottom_filter = kw(v, "ON") ? 1 : kw(v, "YES") ? 2 : 0;
    d.stl_check = kw(r.get("DMFdata", "STL CHECK", "OFF"), "ON") ? 1 : 0;
    d.dmf_int_values = kw(r.get("DMFdata", "VALUE TYPE", "REAL"), "INT") ? 1 : 0;
    // The two size keys are skipped only when both flags are set. With just one of them set, the
    // file's sizes are read and stored.
    if (!(cl.cl_work_given && cl.cl_work_box_given)) {
        cfg_parse_initial_size(s, r.get("DMFdata", "INITIAL SIZE", "(0,0,0,100,100,30)"));
        cfg_parse_initial_size2(s, r.get("DMFdata", "INITIAL SIZE2", "(LEFT,100,0,0,FRONT,200,0,0,BOTTOM,50,0,0)"));
        d.initial_size2_known = 1;
    }
    // A model path already held in the settings wins, then BASIC MODEL, then BASIC DMF. The name
    // is resolved against dmf_dir, which therefore has to be read before this point. With no name
    // at all, basic_model_named is left as it was.
    std::string model = d.basic_model_path;
    if (model.empty()) model = r.get("DMFdata", "BASIC MODEL", "", 258);
    if (model.empty()) model = r.get("DMFdata", "BASIC DMF", "", 258);
    if (!model.empty()) {
        d.basic_model_named = 1;
        d.basic_model_path = txt_resolve_file(s.paths, d.dmf_dir, model);
    }
    d.share_mode = kw(r.get("DMFdata", "SHARE MODE", "NO"), "YES") ? 1 : 0;
    d.share_name = r.get("DMFdata", "SHARE NAME", "VELMORDMF", 36);
    int32_t display = num_parse_int(r.get("DMFdata", "SYNC DISPLAY", "0"));
    // The display number counts only in share mode; otherwise it is forced to 0, and a negative
    // one is raised to 0.
    d.sync_display = d.share_mode == 1 ? std::max(display, 0) : 0;
}

void read_output_sections(Settings& s, const Reader& r)
{
    s.nc.nc_dir = r.get("NCdata", "Target_NCdir", s.paths.currentDir);

    OutputSettings& o = s.output;
    o.log_dir = r.get("OUTPUTdata", "Target_LOGdir", "");
    o.length_dir = r.get("OUTPUTdata", "Target_LENGTHdir", "");
    o.verify_dir = r.get("OUTPUTdata", "Target_VERIFYdir", "");
    o.verify_suffix = r.get("OUTPUTdata", "VERIFY SUFFIX", "txt", 10);
    o.length_append = kw(r.get("OUTPUTdata", "CREATE MODE(LENGTH)", "NEW"), "APPEN") ? 1 : 0;
    o.verify_append = kw(r.get("OUTPUTdata", "CREATE MODE(VERIFY)", "NEW"), "APPEN") ? 1 : 0;
    std::string v = r.get("OUTPUTdata", "NAMING MODE(LENGTH)", "NO");
    o.length_naming = kw(v, "FIXED") ? 1 : kw(v, "AUTO") ? 2 : 0;
    // Unlike the length file, this has no mode 0: a value other than "AUTO", even "NO", gives 1.
    o.verify_naming = kw(r.get("OUTPUTdata", "NAMING MODE(VERIFY)", "FIXED"), "AUTO") ? 2 : 1;
    o.machine_type = kw(r.get("OUTPUTdata", "MACHINE TYPE", "MC"), "LATHE") ? 2 : 1;

    OptimizeSettings& p = s.optimize;
    p.opt_torque = kw(r.get("Optimize", "V-VALUE", "VOLUME"), "TORQUE") ? 1 : 0;
    v = r.get("Optimize", "OPT-CUT", "OPTIMIZE");
    p.opt_cut = kw(v, "NO") ? 0 : kw(v, "ESCAPE") ? 2 : 1;
    int i = kw_index(r.get("Optimize", "OPT-AIRCUT", "ESCAPE"), {"NO", "ESCAPE", "MAXOPTF"});
    // A value outside the list gets its own code 3, distinct from NO 0, ESCAPE 1 and MAXOPTF 2.
    p.opt_aircut = i < 0 ? 3 : i;
    // "BINARY-OPEN" must stand before "BINARY", which is a prefix of it. The table then turns the
    // list position into the stored mode: BINARY-OPEN, at index 2, gives 4 and BINARY gives 3.
    // Mode 2 is left for a value that matches none of them.
    i = kw_index(r.get("Optimize", "CUT-DATA", "NO"), {"NO", "YES", "BINARY-OPEN", "BINARY"});
    static constexpr int32_t kCutData[] = {0, 1, 4, 3};
    p.cut_data_mode = i < 0 ? 2 : kCutData[i];
    p.cut_data_auto_name = kw(r.get("Optimize", "CUT-DATA NAME MODE", "FIXED"), "AUTO") ? 1 : 0;
    p.cut_data_suffix_txt = r.get("Optimize", "CUT-DATA SUFFIX(TXT)", "TXT", 16);
    p.cut_data_suffix_bin = r.get("Optimize", "CUT-DATA SUFFIX(BIN)", "BIN", 16);
    i = kw_index(r.get("Optimize", "OPT-NC", "OPEN"), {"NO", "YES"});
    // The default "OPEN" is deliberately absent from the list as far as the code goes: it falls
    // through to 2, as other unknown values do.
    p.opt_nc_mode = i < 0 ? 2 : i;
    p.opt_nc_auto_name = kw(r.get("Optimize", "OPT-NC NAME MODE", "FIXED"), "AUTO") ? 1 : 0;
    p.opt_nc_suffix = r.get("Optimize", "OPT-NC SUFFIX", "ONC", 16);
    (void)r.get("Optimize", "V-APPROACH", "0.1");
    p.opt_approach = 0.0f;
    p.opt_escape_width = first_float(r.get("Optimize", "ESCAPE-WIDTH", "0.0"));
    p.opt_escape_height = first_float(r.get("Optimize", "ESCAPE-HEIGHT", "3.0"));
    p.opt_nc_dir = r.get("Optimize", "Target_OPT-NCdir", "");
    p.cut_data_dir = r.get("Optimize", "Target_CUT-DATAdir", "");
    p.peak_filter = kw(r.get("Optimize", "PEAK FILTER", "ON"), "OFF") ? 0 : 1;
}

void set_light_vector(DefineSettings& d, std::array<double, 3> v)
{
    double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negated comparison so that a NaN length is caught together with zero; an
    // infinite length would make the division useless.
    if (!(length > 0.0) || !std::isfinite(length)) v = {0, 0, 1};  // no direction: light from above
    else v = {v[0] / length, v[1] / length, v[2] / length};
    d.light_vector = v;
    // r is the horizontal part of the unit vector. When it is 0 the light is vertical and has no
    // azimuth, and dividing by r below would give NaN, so both angles are set to 0.
    double r = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    if (r == 0.0) {
        d.light_azimuth = d.light_elevation = 0.0;
        return;
    }
    // acos covers just 0 to 180 degrees, so the sign of y picks the half turn: (0,-1,0) gives
    // acos(0) = 90 and then 270. The clamp keeps a quotient that rounding pushed just past 1 from
    // becoming NaN.
    double a = std::acos(std::clamp(v[0] / r, -1.0, 1.0)) * kRadToDeg;
    d.light_azimuth = v[1] < 0.0 ? 360.0 - a : a;
    // Taken from the horizontal part, this angle is measured from the vertical: (0,0,1) gives 0
    // and (1,0,0) gives 90.
    d.light_elevation = std::asin(std::min(r, 1.0)) * kRadToDeg;
}

// "NO"/"OFF" no threads; "ON"/"YES" one per processor; else the integer given.
void thread_counts(std::string_view value, int32_t processors, int32_t& count, int32_t& extra)
{
    if (kw(value, "NO") || kw(value, "OFF")) count = 0;
    else if (kw(value, "ON") || kw(value, "YES")) count = std::max(1, processors);
    else count = num_parse_int(value);
    // The limit applies to a processor count as well as to a number from the file, and a negative
    // number becomes 0. The extra count is one less than the total: 8 gives 7, while 1 and 0 both
    // give 0.
    count = std::clamp(count, 0, kMaxThreads);
    extra = std::max(count - 1, 0);
}

void read_pitches(Settings& s, const Reader& r)
{
    DefineSettings& d = s.define;
    d.min_work_pitch = number(r.get("Define", "MINIMUM PITCH(WORK)", "0.001"));
    // The negated comparison also replaces NaN. The minimum has to be positive because
    // cfg_move_pitch_floor builds on it.
    if (!(d.min_work_pitch > 0.0)) d.min_work_pitch = 0.001;
    // Zero means not set yet. A pitch that is already there before the read is kept, and then the
    // automatic flag and the setting copy are not touched either.
    if (d.work_pitch == 0.0) {
        std::string v = r.get("Define", "PITCH(WORK)", "1.0");
        if (kw(v, "AUTO")) {
            d.work_pitch = d.work_pitch_setting = 1.0;
            d.work_pitch_auto = 1;
            // The cell count follows the word directly: "AUTO50000" gives 50000. A count that is
            // not above 0 is replaced by 20000. The pitch itself is just put at 1.0 here.
            int32_t cells = num_parse_int(std::string_view(v).substr(4));
            d.auto_pitch_cells = cells > 0 ? cells : 20000;
        } else {
            d.work_pitch_auto = 0;
            double pitch = number(v);
            d.work_pitch = d.work_pitch_setting = pitch > 0.0 ? pitch : 1.0;
        }
    }
    if (d.move_pitch == 0.0) {
        std::string v = r.get("Define", "PITCH(MOVE)", "1.0");
        if (kw(v, "AUTO")) {
            d.move_pitch_auto = 1;
            double factor = number(std::string_view(v).substr(4));
            d.move_pitch_factor = factor > 0.0 ? factor : 1.0;
            // Uses the work pitch settled above, so this block must stay behind that one:
            // "AUTO0.5" with a work pitch of 2.0 gives 1.0.
            d.move_pitch = d.move_pitch_factor * d.work_pitch;
        } else {
            d.move_pitch_auto = 0;
            double pitch = number(v);
            d.move_pitch = pitch > 0.0 ? pitch : 1.0;
        }
    }
}

void read_checks(Settings& s, const Reader& r)
{
    DefineSettings& d = s.define;
    CheckModes& c = s.checks;
    int i = kw_index(r.get("Define", "INTERFERENCE", "YES"), {"NO", "TOOL", "ARBOR", "STOP"});
    // One key sets two modes, as pairs of interference and holder: NO gives 0 and 1, TOOL 1 and 1,
    // ARBOR 0 and 3, STOP 2 and 3. The default "YES" is in no row and gives 1 and 3.
    static constexpr int32_t kInterference[][2] = {{0, 1}, {1, 1}, {0, 3}, {2, 3}};
    c.interference = i < 0 ? 1 : kInterference[i][0];
    c.holder = i < 0 ? 3 : kInterference[i][1];
    i = kw_index(r.get("Define", "LENGTH TYPE", "TYPE1"), {"TYPE2", "TYPE3", "TYPE4"});
    d.length_type = i < 0 ? 1 : i + 2;
    i = kw_index(r.get("Define", "ARBOR CHECK", "NG"), {"NO", "OUTPUT", "CUT", "YES", "STOP"});
    // ARBOR CHECK overrides the holder mode derived from INTERFERENCE, so it must be read after
    // it. The default "NG" matches no keyword, which leaves that mode standing when the key is
    // absent.
    if (i >= 0) c.holder = i;
    // Shared by the two checks below: NO 0, OUTPUT 1, STOP 3. A value outside the list gives 2.
    static constexpr int32_t kCheck[] = {0, 1, 3};
    i = kw_index(r.get("Define", "HEIGHT CHECK", "NO"), {"NO", "OUTPUT", "STOP"});
    c.fluteLength = i < 0 ? 2 : kCheck[i];
    i = kw_index(r.get("Define", "CHIP-W CHECK", "NO"), {"NO", "OUTPUT", "STOP"});
    c.chipWidth = i < 0 ? 2 : kCheck[i];

    std::string v = r.get("Define", "SPINDLE CHECK", "NO");
    c.spindle = kw(v, "NO") ? 0 : kw(v, "STOP") ? 2 : 1;
    d.spindle_range_given = 0;
    d.spindle_low = d.spindle_high = 0.0;
    if (c.spindle != 0) {
        // Skips the three letters of "YES"; what is left of a longer word is passed over by the
        // search for a digit. "STOP100,5000" leaves "P100,5000" and gives 100 and 5000. A failed
        // search hands npos on to the next step, so the range counts as given only with two
        // numbers and a comma between them.
        std::string_view rest = v.size() > 3 ? std::string_view(v).substr(3) : std::string_view();
        size_t low = rest.find_first_of("0123456789-.");
        size_t comma = low == std::string_view::npos ? low : rest.find(',', low);
        size_t high = comma == std::string_view::npos ? comma : rest.find_first_of("0123456789-.", comma);
        if (high != std::string_view::npos) {
            d.spindle_low = number(rest.substr(low));
            d.spindle_high = number(rest.substr(high));
            d.spindle_range_given = 1;
        }
    }
    // The code for stopping differs from check to check: 2, 4, 3, 3 and 2. The flag is just set
    // here, not cleared, and the test needs the final holder mode, so it follows the reading of
    // all five.
    if (c.interference == 2 || c.holder == 4 || c.fluteLength == 3 || c.chipWidth == 3 || c.spindle == 2)
        d.pause_check_configured = 1;

    v = r.get("Define", "RAPID FEEDRATE", "999999999.0");
    c.rapidFeedThreshold = kw(v, "NO") ? 999999999.0 : number(v);

    v = r.get("Define", "TOOL CLEARANCE", "NO");
    // A value that begins with neither NO nor YES is taken as the clearance itself: "0.5" gives
    // mode 2 and 0.5. In modes 0 and 1 the stored clearance is 0.
    d.tool_clearance_mode = kw(v, "NO") ? 0 : kw(v, "YES") ? 1 : 2;
    d.tool_clearance = d.tool_clearance_mode == 2 ? number(v) : 0.0;
    v = r.get("Define", "ARBOR CLEARANCE", "NO");
    d.arbor_clearance_mode = kw(v, "NO") ? 0 : kw(v, "YES") ? 1 : 2;
    d.arbor_clearance = d.arbor_clearance_mode == 2 ? number(v) : 0.0;
}

// "NO" 0, "ON" 1, "OFF" 0; another value keeps 1.
int32_t no_on_off(std::string_view v)
{
    int i = kw_index(v, {"NO", "ON", "OFF"});
    return i == 1 || i < 0 ? 1 : 0;
}

void read_define_first(Settings& s, const Reader& r, const CommandLine& cl, const SettingsEnvironment& env)
{
    DefineSettings& d = s.define;
    set_light_vector(d, list3(r.get("Define", "LIGHT VECTOR", "(0.0,0.0,1.0)")));
    std::string v = r.get("Define", "OPTIMIZE DRAWING", "YES");
    // "NO_OLD" is tested before "NO", which would also match it.
    d.optimize_drawing = kw(v, "NO_OLD") ? 1 : kw(v, "NO") ? 0 : 2;
    d.optimize_drawing_setting = d.optimize_drawing;
    d.optimize_dots = std::max(first_float(r.get("Define", "OPTIMIZE DOTS", "3")), 1.0f);
    d.mesh_mode = kw(r.get("Define", "MESH MODE", "NO"), "YES") ? 1 : 0;
    v = r.get("Define", "DISPLAY GUIDANCE", "DETAIL");
    d.display_guidance = kw(v, "NO") ? 0 : kw(v, "YES") ? 1 : 2;
    v = r.get("Define", "TARGET AREA", "NO");
    d.target_area_on = kw(v, "NO") ? 0 : 1;
    // A value that does not begin with NO switches the area on; numbers missing from it read as 0,
    // so "YES" alone gives six zeros.
    if (d.target_area_on) {
        int32_t pos = 0;
        txt_read_double(pos, v, d.target_area[0]);
        for (int k = 1; k < 6; ++k) txt_read_double_after_comma(pos, v, d.target_area[k]);
    }
    d.colour_by_direction = kw(r.get("Define", "COLOR MODE", "TOOL-PEN"), "TOOL-PEN") ? 0 : 1;
    d.tool_top_specified = kw(r.get("Define", "TOOL-TOP COLOR MODE", "SPECIFIED"), "PEN") ? 0 : 1;
    for (const ColourKey& key : kColourKeys) {
        // The default colour is written out as text so that it goes through the same parser as a
        // colour from the file. The slot, not the position in kColourKeys, decides where the
        // result is stored.
        std::string fallback = num_format("(%d,%d,%d)", key.r, key.g, key.b);
        s.colours.colours[size_t(key.slot)] = cfg_parse_colour(r.get("Define", key.key, fallback));
    }
    d.work_margin[0] = first_float(r.get("Define", "WORK MARGIN(X)", "0.0"));
    d.work_margin[1] = first_float(r.get("Define", "WORK MARGIN(Y)", "0.0"));
    d.work_margin[2] = first_float(r.get("Define", "WORK MARGIN(Z)", "0.0"));
    if (!cl.cl_control_point_given) d.control_point = list3(r.get("Define", "CONTROL POINT", "(0.0,0.0,0.0)"));
    int i = kw_index(r.get("Define", "NEW CONTROL POINTD", "BOX-TOP"), {"BOX-TOP", "CURRENT", "SPECIFY"});
    // An unknown word gives -1, raised to 0, which is BOX-TOP.
    d.new_control_point_dmf = std::max(i, 0);
    i = kw_index(r.get("Define", "NEW CONTROL POINT", "BOX-TOP"), {"BOX-TOP", "CURRENT", "SPECIFY"});
    d.new_control_point = std::max(i, 0);
    d.specified_point_dmf = list3(r.get("Define", "SPECIFIED POINTD", "(0.0,0.0,100.0)"));
    d.specified_point = list3(r.get("Define", "SPECIFIED POINT", "(0.0,0.0,100.0)"));
    i = kw_index(r.get("Define", "TOOL BASE POINT", "BOTTOM"),
                 {"BALL-CENTER", "F-CENTER", "R-HEIGHT", "LENGTH-TOP", "ARBOR-TOP"});
    d.tool_base_point = i + 1;  // -1 (bottom) gives 0
    read_pitches(s, r);

    EditToolSizes& e = d.edit_tool_sizes;
    e.weldingHeight = num_to_float(number(r.get("Define", "WELDING(HEIGHT)", "0.5")));
    e.weldingWidth = num_to_float(number(r.get("Define", "WELDING(WIDTH)", "5.0")));
    e.weldingPen = num_parse_int(r.get("Define", "WELDING(PEN)", "0"));
    e.grinderDepth = num_to_float(number(r.get("Define", "GRINDER(DEPTH)", "1.0")));
    e.grinderWidth = num_to_float(number(r.get("Define", "GRINDER(WIDTH)", "3.0")));
    e.grinderPen = num_parse_int(r.get("Define", "GRINDER(PEN)", "0"));
    e.paperDepth = num_to_float(number(r.get("Define", "PAPER(DEPTH)", "0.1")));
    e.paperWidth = num_to_float(number(r.get("Define", "PAPER(WIDTH)", "1.0")));
    e.paperPen = num_parse_int(r.get("Define", "PAPER(PEN)", "0"));
    e.brushWidth = num_to_float(number(r.get("Define", "BRUSH(WIDTH)", "1.0")));
    e.heraWidth = num_to_float(number(r.get("Define", "HERA(WIDTH)", "1.0")));

    read_checks(s, r);

    d.path_start = kw(r.get("Define", "PATH(START)", "NO"), "YES") ? 1 : 0;
    d.path_result = kw(r.get("Define", "PATH(RESULT)", "YES"), "YES") ? 1 : 0;
    d.tool_display = kw(r.get("Define", "TOOL DISPLAY", "ON"), "OFF") ? 0 : 1;
    d.construction_point = kw(r.get("Define", "CONSTRUCTION POINT", "OFF"), "ON") ? 1 : 0;
    d.boundary_box = kw(r.get("Define", "BOUNDARY BOX", "ON"), "OFF") ? 0 : 1;
    d.basic_axis = no_on_off(r.get("Define", "BASIC AXIS", "YES"));
    d.progress_bar = no_on_off(r.get("Define", "PROGRESS BAR", "YES"));
    d.progress_name = r.get("Define", "PROGRESS NAME", "", 24);
    v = r.get("Define", "UPDATE", "NO");
    d.update_full = kw(v, "YES") || kw(v, "FULL") ? 1 : 0;
    d.sound_on = kw(r.get("Define", "SOUND", "OFF"), "OFF") ? 0 : 1;
    d.ignore_g00 = kw(r.get("Define", "IGNORE G00", "NO"), "YES") ? 1 : 0;
    d.difference_always = kw(r.get("Define", "DIFFERENCE MODE", "TMP"), "ALWAYS") ? 1 : 0;
    thread_counts(r.get("Define", "threadnc", "NO"), env.processorCount, d.cut_thread_count, d.cut_thread_extra);
    thread_counts(r.get("Define", "MULTI THREAD", "YES"), env.processorCount, d.offset_thread_count,
                  d.offset_thread_extra);
    d.volume_in_m3 = kw(r.get("Define", "VOLUME UNIT", "mm3"), "m3") ? 1 : 0;
    if (cl.step_offset == 0) d.offset_value = num_to_float(number(r.get("Define", "OFFSET VALUE", "5.0")));
    v = r.get("Define", "STOP KEY", "CTRL");
    d.stop_key = kw(v, "SPACE") ? 0x20 : kw(v, "PAUSE") ? 0x13 : 0x11;
    v = r.get("Define", "ESCAPE KEY", "ESC");
    d.escape_key = kw(v, "BREAK") ? 0x03 : kw(v, "PAUSE") ? 0x13 : 0x1B;
    // Only cleared here; cfg_read_settings sets it to 1 before the readers run.
    if (kw(r.get("Define", "PERSPECTIVE", "ON"), "OFF")) d.perspective = 0;
    d.discoloration = kw(r.get("Define", "DISCOLORATION MODE", "OFF"), "ON") ? 1 : 0;
    d.discoloration_upper = num_to_float(number(r.get("Define", "DISCOLORATION UPPER LEVEL", "0.0")));
    d.discoloration_lower = num_to_float(number(r.get("Define", "DISCOLORATION LOWER LEVEL", "0.0")));
    // A difference step given beforehand keeps this whole group as it stands. Several fields in it
    // are written just for the keyword that departs from the default, so otherwise they too keep
    // their earlier value.
    if (cl.step_difference == 0) {
        if (kw(r.get("Define", "DIFFERENCE AREA", "PLUS"), "MINUS")) d.difference_area = -1;
        d.difference_margin = number(r.get("Define", "DIFFERENCE MARGIN", "0.01"));
        if (kw(r.get("Define", "DIFFERENCE DIRECTION", "HEIGHT"), "NORMAL")) d.difference_normal = 1;
        v = r.get("Define", "DIFFERENCE COLOR", "PENKI");
        // "PENKI" also begins with "PEN" and has to be excluded. The pen number follows the word:
        // "PEN3" gives 3, while "PEN" alone or "PEN9" gives 1, as the range is 1 to 7.
        if (kw(v, "PEN") && !kw(v, "PENKI")) {
            d.difference_by_pen = 1;
            int32_t pen = v.size() > 3 ? num_parse_int(std::string_view(v).substr(3)) : 0;
            d.difference_pen = pen >= 1 && pen <= 7 ? pen : 1;
        }
        if (kw(r.get("Define", "DIFFERENCE KEEP SAME COLOR", "NO"), "YES")) d.difference_recolour_same = 0;
        d.difference_offset = number(r.get("Define", "DIFFERENCE OFFSET", "0.0"));
    }
    d.ime_new = kw(r.get("Define", "IME VERSION", "NEW"), "OLD") ? 0 : 1;
}

void read_table_files(Settings& s, const Reader& r, const CommandLine& cl)
{
    TableSettings& t = s.table;
    // When the name came with the command line, the path field already holds it and is resolved in
    // place. The folders must have been read before, which cfg_read_settings does ahead of the
    // section readers.
    std::string name = cl.cl_tool_table_given ? t.tool_table_path : r.get("Table", "TOOL_TABLE", kDefaultToolTable, 258);
    t.tool_table_path = txt_resolve_file(s.paths, t.ttl_dir, name);
    name = cl.cl_controller_given ? t.controller_path : r.get("Table", "CONTROLLER_TABLE", kDefaultController, 258);
    t.controller_path = txt_resolve_file(s.paths, t.ctl_dir, name);
    name = cl.cl_machine_given ? t.machine_path : r.get("Table", "MACHINE_TABLE", kDefaultMachine, 258);
    t.machine_path = txt_resolve_file(s.paths, t.mtl_dir, name);
}

void read_editor_sections(Settings& s, const Reader& r, const SettingsHooks& hooks)
{
    EditorSettings& e = s.editor;
    e.exec_program = r.get("ExecEditor", "EXEC_PROGRAM", "notepad");
    if (hooks.editorExecProgram) {
        hooks.editorExecProgram(e.exec_program);
        // The cut to 255 characters comes after the hook has run, so it also bounds a text the
        // hook has changed. An editor_kind of 99 is set just when this hook is installed.
        e.exec_program = e.exec_program.substr(0, std::min<size_t>(e.exec_program.size(), 255));
        e.editor_kind = 99;
    }
    e.exec_option = r.get("ExecEditor", "EXEC_OPTION", "%1");
    if (hooks.editorExecOption) {
        hooks.editorExecOption(e.exec_option);
        e.exec_option = e.exec_option.substr(0, std::min<size_t>(e.exec_option.size(), 255));
    }
    e.exec_macro_no = num_parse_int(r.get("ExecEditor", "EXEC_MACRO_NO", "-1"));
    e.exec_macro_name = r.get("ExecEditor", "EXEC_MACRO_NAME", "VELMORJUMP.MAC");
    if (kw(r.get("ExecEditor", "SELECT OPEN", "NO"), "YES")) e.editor_select_open = 1;
    if (kw(r.get("ExecEditor", "CLOSE END", "NO"), "YES")) e.editor_close_end = 1;
    static constexpr const char* kEditors[] = {"EXEC_TTL_EDITOR", "EXEC_CTL_EDITOR", "EXEC_MTL_EDITOR",
                                               "EXEC_INI_EDITOR", "EXEC_DEF_EDITOR", "EXEC_MON_EDITOR"};
    // The default for the six editors is exec_program as the hook left it, so this must follow the
    // hook call. The position in kEditors is the index in exec_file_editors.
    for (size_t k = 0; k < 6; ++k) e.exec_file_editors[k] = r.get("ExecEditor", kEditors[k], e.exec_program);
    e.exec_self_option = r.get("ExecSelf", "EXEC_OPTION", kDefaultExecSelfOption);
}

void read_define_second(Settings& s, const Reader& r, const SettingsHooks& hooks)
{
    DefineSettings& d = s.define;
    // The drawing order follows from the azimuth within 0..360 and from a tilt within 0..90, the
    // ranges the mouse keeps them in: an azimuth of -45 is the view of 315.
    d.view_azimuth = d.view_azimuth_start = view_azimuth_in_turn(num_to_float(number(r.get("Define", "ANGLE-A", "315.0"))));
    d.view_elevation = d.view_elevation_start =
        std::clamp(num_to_float(number(r.get("Define", "ANGLE-B", "45.0"))), 0.0f, 90.0f);
    d.expand_rate = number(r.get("Define", "EXPAND RATE", "5.0"));
    // Clamped before the hook below is called, so the arrays are requested for a number within the
    // magazine limits.
    d.max_magazine = std::clamp(num_parse_int(r.get("Define", "MAX MAGAZINE", "200")), kMinMagazine, kMaxMagazine);
    if (hooks.allocToolArrays) hooks.allocToolArrays(d.max_magazine);
    d.thin_count.count = std::max(num_parse_int(r.get("Define", "THIN COUNT", "5")), 2);
    d.thin_count.addXEdge = kw(r.get("Define", "THIN X-EDGE", "ADD"), "ADD") ? 1 : 0;
    d.thin_count.addYEdge = kw(r.get("Define", "THIN Y-EDGE", "ADD"), "ADD") ? 1 : 0;
}

void read_mouse_save_sync(Settings& s, const Reader& r, const CommandLine& cl, const SettingsEnvironment& env)
{
    int32_t start = env.osVersionCode == 1 ? 1 : 0;
    int i = kw_index(r.get("Mouse", "MOVE SWITCH", start ? "RBUTTONDOWN" : "RBUTTONCLICK"),
                     {"RBUTTONDOWN", "RBUTTONCLICK"});
    // A word outside the list falls back to the same start value that chose the default text.
    s.mouse.move_on_rbutton_down = i == 0 ? 1 : i == 1 ? 0 : start;
    s.mouse.wheel_zoom_reverse = kw(r.get("Mouse", "WHEEL ZOOM", "NO"), "REVERSE") ? 1 : 0;

    SaveSettings& v = s.save;
    v.save_display = r.get_int("Save", "DISPLAY", 0);
    v.save_colour_flags[0] = r.get_int("Save", "WORK COLOR", 0);
    v.save_colour_flags[1] = r.get_int("Save", "TOOL COLOR", 0);
    v.save_colour_flags[2] = r.get_int("Save", "LINE COLOR", 0);
    v.save_colour_flags[3] = r.get_int("Save", "BACKGROUND", 0);
    if (!cl.cl_window_given) {
        v.window_rect.x = r.get_int("Save", "X", -1);
        v.window_rect.y = r.get_int("Save", "Y", -1);
        v.window_rect.height = r.get_int("Save", "HEIGHT", -1);
        v.window_rect.width = r.get_int("Save", "WIDE", -1);
    }
    v.window_show = r.get_int("Save", "SHOW", 1);
    v.view_panel = r.get_int("Save", "VIEW_P", 0);
    v.view_tool_window = r.get_int("Save", "VIEW_T", 0);

    SyncSettings& y = s.sync;
    i = kw_index(r.get("Sync", "SYNC MODE", "NO"), {"SYNC", "MAPFILE"});
    // No match is -1, so the mode is 0 without sync, 1 for SYNC and 2 for MAPFILE.
    y.sync_mode = uint8_t(i + 1);
    y.sync_share_name = r.get("Sync", "SHARE NAME", "VELMORSYNC", 36);
    y.sync_total = uint8_t(std::clamp(num_parse_int(r.get("Sync", "SYNC TOTAL", "0")), 0, 255));
    // The file counts from 1, the index from 0. Clamping before the cast to uint8_t prevents a
    // wrap, and an index beyond the total becomes the last one: total 4 with number 9 gives 8 and
    // then 3. With a total of 0 the index is 0.
    int32_t index = std::clamp(num_parse_int(r.get("Sync", "SYNC NO", "0")) - 1, 0, 255);
    if (index >= y.sync_total) index = y.sync_total > 0 ? y.sync_total - 1 : 0;
    y.sync_index = uint8_t(index);
}

} // namespace

void cfg_parse_initial_size(Settings& s, std::string_view value)
{
    size_t open = value.find('(');
    // Without a bracket the box stays unchanged. Once there is one, all six numbers are stored,
    // the missing ones as 0, and minimum and maximum are not put in order.
    if (open == std::string_view::npos) return;
    int32_t pos = int32_t(open);
    double v[6] = {};
    txt_read_double(pos, value, v[0]);
    for (int k = 1; k < 6; ++k) txt_read_double_after_comma(pos, value, v[k]);
    s.dmf.block_min = {v[0], v[1], v[2]};
    s.dmf.block_max = {v[3], v[4], v[5]};
}

void cfg_parse_initial_size2(Settings& s, std::string_view value)
{
    InitialSize2& out = s.dmf.initial_size2;
    static constexpr std::string_view kStarts[3] = {"LRC", "FBC", "BTC"};
    static constexpr std::string_view kMinus[3] = {"LEFT", "FRONT", "BOTTOM"};
    static constexpr std::string_view kPlus[3] = {"RIGHT", "BACK", "TOP"};
    size_t from = 0;
    for (size_t axis = 0; axis < 3; ++axis) {
        // Looks for a letter that can begin one of the three words of this axis, C standing for
        // the middle. The words are matched in capitals only. In
        // "(LEFT,100,0,0,FRONT,200,0,0,...)" the first axis gets side -1 and 100, 0, 0. A missing
        // word ends the parse and leaves this axis and the following ones as they were.
        size_t word = value.find_first_of(kStarts[axis], from);
        if (word == std::string_view::npos) return;
        std::string_view w = value.substr(word);
        out.side[axis] = w.starts_with(kMinus[axis]) ? -1 : w.starts_with(kPlus[axis]) ? 1 : 0;
        int32_t pos = int32_t(word);
        for (size_t k = 0; k < 3; ++k) txt_read_double_after_comma(pos, value, out.values[axis][k]);
        // pos stands on the last number read, past the letters of this axis's word, so the next
        // search cannot match inside it.
        from = size_t(pos);
    }
}

void cfg_init_panel_cells(PanelCells& p)
{
    // The four numbers of a cell are left, top, right and bottom.
    p.ncLabel = {140, 0, 220, 15};
    p.ncText = {220, 0, 0, 15};
    p.panelColumn = {0, 0, 140, 0};
    p.controllerName = {5, 5, 135, 20};
    p.controlPointTitle = {5, 22, 135, 37};
    for (int k = 0; k < 3; ++k) {
        // Rows of 15 start at 37, 52 and 67 and end at 82, where the row of code buttons begins; a
        // change of the row height has to move the cells below too.
        int top = 37 + 15 * k;
        p.plusButton[size_t(k)] = {5, top, 20, top + 15};
        p.minusButton[size_t(k)] = {20, top, 35, top + 15};
        p.axisLabel[size_t(k)] = {35, top, 65, top + 15};
        p.axisValue[size_t(k)] = {65, top, 135, top + 15};
    }
    p.dCodeButton = {5, 82, 70, 97};
    p.hCodeButton = {70, 82, 135, 97};
    p.workpieceButton = {5, 97, 70, 112};
    p.getButton = {71, 97, 103, 112};
    p.putButton = {103, 97, 135, 112};
    p.m01StopButton = {5, 117, 48, 132};
    p.singleBlockButton = {48, 117, 91, 132};
    p.definedStopsButton = {91, 117, 135, 132};
    p.nonStopButton = {5, 132, 55, 147};
    p.goButton = {55, 132, 95, 147};
    p.escButton = {95, 132, 135, 147};
    for (int k = 0; k < 12; ++k) {
        int top = 150 + 15 * k;
        p.measuredLabel[size_t(k)] = {5, top, 65, top + 15};
        p.measuredValue[size_t(k)] = {65, top, 135, top + 15};
    }
    // The first row departs from the two columns: its label runs to the right edge and its value
    // starts at 0, so the two cells overlap.
    p.measuredLabel[0].right = 135;
    p.measuredValue[0].left = 0;
    for (int k = 0; k < 7; ++k) {
        int top = 333 + 15 * k;
        p.workLabel[size_t(k)] = {5, top, 65, top + 15};
        p.workValue[size_t(k)] = {65, top, 135, top + 15};
    }
}

double cfg_move_pitch_floor(const DefineSettings& define, double workPitch)
{
    // The floor is a thousandth of the work pitch, but not below the minimum pitch: a work pitch
    // of 5 with a minimum of 0.001 gives 0.005. A zero, negative or non-finite work pitch leaves
    // just the minimum, and an unset minimum counts as 0.001, so the result is positive.
    const double thousandth = std::isfinite(workPitch) && workPitch > 0.0 ? workPitch * 0.001 : 0.0;
    return std::max(thousandth, define.min_work_pitch > 0.0 ? define.min_work_pitch : 0.001);
}

bool cfg_limit_move_pitch(DefineSettings& define, double workPitch)
{
    const double floor = cfg_move_pitch_floor(define, workPitch);
    // The finite test is needed because an infinite pitch would pass the comparison; it is
    // replaced by the floor like a NaN or a pitch that is too small. The return value tells
    // whether move_pitch was changed.
    if (std::isfinite(define.move_pitch) && define.move_pitch >= floor) return false;
    define.move_pitch = floor;
    return true;
}

void cfg_read_settings(Settings& s, CommandLine& cl, const SettingsEnvironment& env, const SettingsHooks& hooks)
{
    locate_files(s, env);
    // Set before the readers, which change these fields just for "OFF" or "YES" and would
    // otherwise leave a value from an earlier read.
    s.define.perspective = 1;
    s.editor.editor_select_open = 0;
    s.editor.editor_close_end = 0;
    s.panel_content = 0;
    cfg_init_panel_cells(s.panel);

    ProfileFile file;
    profile_load(file, s.paths.settingsPath);
    const Reader r{file};

    s.table.ttl_dir = r.get("Table", "Target_TTLdir", s.paths.currentDir);
    s.table.ctl_dir = r.get("Table", "Target_CTLdir", s.paths.currentDir);
    s.table.mtl_dir = r.get("Table", "Target_MTLdir", s.paths.currentDir);
    read_dmf_section(s, r, cl);
    read_output_sections(s, r);
    read_define_first(s, r, cl, env);
    read_table_files(s, r, cl);
    read_editor_sections(s, r, hooks);
    read_define_second(s, r, hooks);
    read_mouse_save_sync(s, r, cl, env);

    if (cl.cl_colour_file_given) {
        std::string path = path_has_separator(cl.cl_colour_file) ? cl.cl_colour_file
                                                                  : s.paths.currentDir + cl.cl_colour_file;
        // Runs after the colour keys were read, so the file can replace them. The copy is restored
        // only when the read hook is installed and reports success.
        if (hooks.readColourFile && hooks.readColourFile(path) && hooks.coloursRestoreCopy) hooks.coloursRestoreCopy();
        // Cleared whether or not the file could be read, so a second call with the same
        // CommandLine does not load it again.
        cl.cl_colour_file_given = 0;
    }
    // Placed last because these values override what the readers took from the file; moved ahead
    // of them, they would be overwritten.
    if (cl.batch_mode) {
        s.define.progress_bar = 1;
        s.save.view_tool_window = 0;
        s.define.tool_display = 0;
        s.define.path_result = 0;
    }
}
