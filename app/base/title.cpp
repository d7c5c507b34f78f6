// Window title, frame corrections, the pump of long work and the small helpers beside them.
#include "app/base/title.h"

#include "core/lang.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/textcode.h"

namespace {

// One letter per check mode value; a value outside the table shows as '?'.
char mode_letter(std::string_view letters, int32_t mode)
{
    // The sign is tested first, because a negative mode cast to size_t would become a huge index.
    if (mode < 0 || size_t(mode) >= letters.size()) return '?';
    return letters[size_t(mode)];
}

// A file name as the user reads it: file and definition names may be CP932.
std::string shown_name(std::string_view path, bool with_extension)
{
    return text_for_display(sys_path_file_name(path, with_extension));
}

// The colon of a drive letter in a path stored on Windows ("C:name").
bool is_drive_colon(std::string_view path, size_t i)
{
    // Only index 1 can hold a drive colon, and callers pass i below path.size(), so path[0] and
    // path[1] exist here.
    if (i != 1 || path[1] != ':') return false;
    const char c = path[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// Builds the title from left to right; nullopt tells app_update_title to leave the present title
// as it is.
std::optional<std::string> app_title_text(const TitleInputs& in)
{
    const bool waiting = in.paused && in.waiting_for_file;
    if (waiting && in.sync_mode != 0) return std::nullopt;

    std::string t = text_for_display(in.machine_name);
    if (waiting) {
        // The M code appears only while go_esc_blink is set, so repeated calls with the flag
        // toggling make it blink.
        if (in.go_esc_blink) t += num_format(" - M%d", in.wait_m_code);
    } else {
        t += " - ";
        t += in.nc_selected ? shown_name(in.nc_path, true) : std::string(ui_text("NCデータ未選択", "Not Selected"));
        if (!in.work_path.empty()) t += "/" + shown_name(in.work_path, true);
        t += "(" + shown_name(in.tool_table_path, false) + "," + shown_name(in.controller_path, false) + "," +
             shown_name(in.machine_path, false) + ")";
        if (in.work_exists) {
            t += in.colour_by_direction ? ui_text(" 方向色", " Cut Color") : ui_text(" ペン色", " Pen Color");
            // The number shown is the count skipped: mesh_step 3 gives "/Skip:2", and 1 adds
            // nothing.
            if (in.mesh_step > 1) t += ui_text("/粗さ:", "/Skip:") + num_format("%d", in.mesh_step - 1);
            if (in.paused && in.go_esc_blink) {
                t += " --- ";
                // An offset alarm takes precedence over a pending interference, and plain "STOP"
                // is left for a pause with neither.
                if (in.offset_alarm)
                    t += "OFFSET ALARM";
                else if (in.interference_pending)
                    t += ui_text("干渉", "INTERFERENCE");
                else
                    t += ui_text("停止中", "STOP");
                t += "! (G or ESC)";
            }
        }
    }
    t += ui_text(" 干渉チェック-", "Check-");
    // Each check has its own letter table, so the same value can read differently: modes 1, 2, 0,
    // 3 give "YCNS".
    t += mode_letter("NYS", in.check_interference);
    t += mode_letter("NOCYS", in.check_holder);
    t += mode_letter("NOYS", in.check_flute_length);
    t += mode_letter("NOYS", in.check_chip_width);
    if (in.closing) t = ui_text("終了待ち: 処理が終わると閉じます - ", "Closing when the work in progress ends - ") + t;
    return t;
}

void app_update_title(Platform& window, const TitleInputs& in)
{
    if (std::optional<std::string> title = app_title_text(in)) window.window_set_title(*title);
}

void app_frame_metrics(int32_t code, int32_t border, int32_t& a, int32_t& b)
{
    // Codes 75, 175 and 275 share family 75; a negative code leaves a negative remainder, but
    // `known` rejects it anyway.
    const int32_t family = code % 100;
    const bool known = code >= 0 && code < 300;
    if (known && family >= 70 && family <= 99) {
        a = 2;
        b = 7;
    } else if (known && family >= 60 && family <= 69) {
        if (border > 4) {
            // A border of 8 gives a = -5 and b = -15; borders up to 4 get no correction.
            a = 3 - border;
            b = 9 - 3 * border;
        } else {
            a = 0;
            b = 0;
        }
    } else {
        // Every other code lands here, including those from 300 up: a border of 8 gives a = -4 and
        // b = -12.
        a = 4 - border;
        b = 12 - 3 * border;
    }
}

int app_pump_messages(Platform& window, int32_t os_build, int32_t ime_new)
{
    return window.pump_messages(os_build >= 19041 && ime_new != 0);
}

void app_stop_view_animation(Platform& window, uint32_t timer_id, int32_t& view_animating)
{
    // Only the flag is reset here; the App overload in timers.cpp zeroes its stored timer
    // identifier after this call, since timer_id is passed by value.
    window.set_cursor(CursorShape::Arrow);
    window.timer_kill(timer_id);
    view_animating = 0;
}

int app_mouse_in_rect(Point m, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // The right and bottom edges are excluded, so a point on the border of two adjoining
    // rectangles belongs to just one.
    return (m.x >= x0 && m.x < x1 && m.y >= y0 && m.y < y1) ? 1 : 0;
}

std::string sys_path_file_name(std::string_view path, bool with_extension)
{
    size_t start = 0;
    // The last separator or drive colon wins: "C:name" starts at 2, and a path ending in a
    // separator yields an empty name.
    for (size_t i = 0; i < path.size(); ++i)
        if (path_is_separator(path[i]) || is_drive_colon(path, i)) start = i + 1;
    std::string_view name = path.substr(start);
    if (!with_extension) {
        // Only the last extension goes: "a.b.nc" becomes "a.b", and ".nc" becomes empty.
        const size_t dot = name.rfind('.');
        if (dot != std::string_view::npos) name = name.substr(0, dot);
    }
    return std::string(name);
}

std::string sys_path_drive_dir(std::string_view path)
{
    // Cuts at the same place as sys_path_file_name, so this part plus the name with extension
    // gives back the whole path; without a separator it is empty.
    size_t end = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (path_is_separator(path[i]) || is_drive_colon(path, i)) end = i + 1;
    return std::string(path.substr(0, end));
}
