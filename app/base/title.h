// Small services of the shell: the main window's title, which sums up the loaded files, the
// display mode, a paused run and the check modes; the frame corrections for placing the companion
// windows; the message pump of long operations; the end of a view-turn animation; the hit test of
// panel buttons; and two path-splitting helpers.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window.h"

// What the title shows; all read, none written.
struct TitleInputs {
    std::string machine_name;      // the machine definition's NAME, empty when absent
    int32_t nc_selected = 0;       // an NC program is selected (g_nc_selected above 0)
    std::string nc_path;
    std::string work_path;         // the work file's path, empty when none
    std::string tool_table_path, controller_path, machine_path;
    int32_t work_exists = 0;
    int32_t colour_by_direction = 0;  // 0 by tool pens, 1 by cut direction
    int32_t mesh_step = 1;         // the display decimation step
    int32_t paused = 0;            // a run is paused
    int32_t go_esc_blink = 0;      // the blink phase of a paused run
    int32_t waiting_for_file = 0;  // the paused run waits for a wait file
    int32_t wait_m_code = 0;       // the M code it waits on
    int32_t offset_alarm = 0;      // the NC offset alarm is set
    int32_t interference_pending = 0;
    // The check modes: interference 0-2, holder 0-4, flute length 0-3, chip width 0-3.
    int32_t check_interference = 0, check_holder = 0, check_flute_length = 0, check_chip_width = 0;
    int32_t sync_mode = 0;         // SYNC MODE
    int32_t closing = 0;           // the window closes when the work in progress ends
};

// The title for the inputs in the active language; none while a paused run waits for a wait
// file under instance synchronisation (the title is then left as it is).
std::optional<std::string> app_title_text(const TitleInputs& in);

// Rebuilds and sets the window's title.
void app_update_title(Platform& window, const TitleInputs& in);

// The frame corrections for an OS version code and frame border.
void app_frame_metrics(int32_t os_version_code, int32_t frame_border, int32_t& a, int32_t& b);

// The pump of long operations: at most one queued message every 3000 ms, dispatched only from
// OS build 19041 on with the new input method (IME VERSION not "OLD"), else dropped. Timer ticks
// never reach the window procedure inside long work. Returns 1 when a message was taken.
int app_pump_messages(Platform& window, int32_t os_build, int32_t ime_new);

// Ends a view-turn or light-turn animation: the arrow cursor, the timer stopped, the flag cleared.
void app_stop_view_animation(Platform& window, uint32_t timer_id, int32_t& view_animating);

// 1 when the last mouse point lies in x0 <= x < x1 and y0 <= y < y1, else 0.
int app_mouse_in_rect(Point last_mouse, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The file name of a path without its folder ('/' and '\' both separate), with its extension
// (dot included) when asked; the extension starts at the name's last dot.
std::string sys_path_file_name(std::string_view path, bool with_extension);

// The drive and folder of a path with the trailing separator; empty when it has none.
std::string sys_path_drive_dir(std::string_view path);
