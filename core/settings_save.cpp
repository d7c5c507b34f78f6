// Writing the settings kept across runs back into velmor.ini when the main window goes.
#include <cmath>
#include <limits>

#include "core/settings.h"
#include "platform/numtext.h"
#include "platform/profile.h"

namespace {

// Turns the live settings into the text of ini keys and stores them through one ProfileFile,
// loaded first and saved last. The format functions only build strings, and the writers put those
// strings under a section and key. Groups that are switched off are skipped, so their keys are not
// set from the current settings. The window placement is also copied back into the settings passed
// in.
void set_int(ProfileFile& profile, const char* section, const char* key, int32_t value)
{
    profile_set_string(profile, section, key, num_format("%d", value));
}

// Writes the colour keys kColourKeys[first] to kColourKeys[last].
void write_colours(ProfileFile& profile, const ColourTable& table, size_t first, size_t last)
{
    for (size_t k = first; k <= last; ++k)
        cfg_write_colour_key(profile, kColourKeys[k].key, table.colours[size_t(kColourKeys[k].slot)]);
}

} // namespace

// Whole numbers get no point and others at most six decimals: 50 gives "50", while 0.25 goes
// through "0.250000" to "0.25".
std::string txt_format_number(double value)
{
    // Without this, "%f" would put "nan" or "inf" into the value.
    if (!std::isfinite(value)) return "0";
    // Only a value inside the int32 range can equal its truncation to one.
    if (value >= double(std::numeric_limits<int32_t>::min()) && value <= double(std::numeric_limits<int32_t>::max()) &&
        value == double(int32_t(value)))
        return num_format("%d", int32_t(value));
    // Stripping stops at the point, so zeros of the whole part are never lost. The point itself
    // stays: 3000000000, beyond int32, gives "3000000000.".
    std::string text = num_format("%f", value);
    while (!text.empty() && text.back() == '0') text.pop_back();
    return text;
}

// Minimum corner first, then maximum: (0,0,0) and (100,50,25.5) give "(0,0,0,100,50,25.5)".
std::string cfg_format_initial_size(const std::array<double, 3>& blockMin, const std::array<double, 3>& blockMax)
{
    std::string out = "(";
    for (size_t k = 0; k < 3; ++k) out += txt_format_number(blockMin[k]) + ",";
    for (size_t k = 0; k < 3; ++k) out += txt_format_number(blockMax[k]) + (k < 2 ? "," : ")");
    return out;
}

// Four fields per axis, the side word and then its three values, twelve in all. Sides -1, 0 and 1
// on the three axes give the words LEFT, CENTER and TOP.
std::string cfg_format_initial_size2(const InitialSize2& size2)
{
    static constexpr const char* kMinus[3] = {"LEFT", "FRONT", "BOTTOM"};
    static constexpr const char* kPlus[3] = {"RIGHT", "BACK", "TOP"};
    std::string out = "(";
    for (size_t axis = 0; axis < 3; ++axis) {
        int32_t side = size2.side[axis];
        out += side == -1 ? kMinus[axis] : side == 1 ? kPlus[axis] : "CENTER";
        for (size_t k = 0; k < 3; ++k) out += "," + txt_format_number(size2.values[axis][k]);
        out += axis < 2 ? "," : ")";
    }
    return out;
}

void cfg_write_colour_key(ProfileFile& profile, const char* key, ColourRef colour)
{
    profile_set_string(profile, "Define", key,
                       num_format("(%d,%d,%d)", colour_red(colour), colour_green(colour), colour_blue(colour)));
}

int cfg_save_settings(Settings& s, const ExitPlacement& placement, const std::array<double, 3>& blockMin,
                      const std::array<double, 3>& blockMax)
{
    const std::string& path = s.paths.settingsPath;
    if (path.empty()) return 0;
    ProfileFile profile;
    if (!profile_load_for_write(profile, path)) return 0;

    SaveSettings& v = s.save;
    set_int(profile, "Save", "DISPLAY", v.save_display);
    // A minimised window, or DISPLAY other than 1, leaves both the placement keys and the
    // placement in the settings unchanged.
    if (v.save_display == 1 && !placement.minimised) {
        const Rect32& r = placement.normal;
        // The height comes before the width: left 100, top 50, right 900, bottom 650 give 100, 50,
        // 600, 800.
        v.window_rect = {r.left, r.top, r.bottom - r.top, r.right - r.left};
        v.window_show = placement.show_command;
        set_int(profile, "Save", "SHOW", placement.show_command);
        set_int(profile, "Save", "X", v.window_rect.x);
        set_int(profile, "Save", "Y", v.window_rect.y);
        set_int(profile, "Save", "HEIGHT", v.window_rect.height);
        set_int(profile, "Save", "WIDE", v.window_rect.width);
    }
    set_int(profile, "Save", "VIEW_P", v.view_panel);
    set_int(profile, "Save", "VIEW_T", v.view_tool_window);

    // Each flag is written even when its group is off. The index ranges below rely on the order of
    // kColourKeys, so a key inserted there shifts them.
    const std::array<int32_t, 4>& flags = v.save_colour_flags;
    set_int(profile, "Save", "WORK COLOR", flags[0]);
    if (flags[0] == 1) write_colours(profile, s.colours, 0, 12);
    set_int(profile, "Save", "TOOL COLOR", flags[1]);
    if (flags[1] == 1) {
        profile_set_string(profile, "Define", "TOOL-TOP COLOR MODE",
                           s.define.tool_top_specified == 1 ? "SPECIFIED" : "PEN COLOR");
        write_colours(profile, s.colours, 13, 16);
    }
    set_int(profile, "Save", "LINE COLOR", flags[2]);
    // Any nonzero flag writes this group; the other three need exactly 1.
    if (flags[2] != 0) write_colours(profile, s.colours, 17, 22);
    set_int(profile, "Save", "BACKGROUND", flags[3]);
    if (flags[3] == 1) write_colours(profile, s.colours, 23, 23);

    profile_set_string(profile, "DMFdata", "INITIAL SIZE", cfg_format_initial_size(blockMin, blockMax));
    // Not read when the command line gave a box: the user's value stays unless the dialog set one.
    if (s.dmf.initial_size2_known)
        profile_set_string(profile, "DMFdata", "INITIAL SIZE2", cfg_format_initial_size2(s.dmf.initial_size2));
    return profile_save(profile, path);
}
