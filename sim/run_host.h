// What the run driver asks of the parts around it. RunHost is the application shell: keys,
// the main window, the message pump, timers, posted commands, the clock and the pictures and
// dialogs of a run. RunServices are the cutting kernel and its worker pool, the NC input, the
// plug-ins, the outputs, the editor link, the instance synchronisation and the sounds. The
// application implements both and hands them in; tests hand in fakes.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// Key codes the run polls, in the numbering of the platform's key table. (platform/window.h
// cannot be included beside core/settings.h: both declare a WindowPlacement.)
namespace run_key {
constexpr uint32_t tab = 0x09, shift = 0x10, pause = 0x13, escape = 0x1B, space = 0x20;
}

struct RunHost {
    virtual ~RunHost() = default;

    // ---- keys, window, pump, timers, commands, clock ----

    // The asynchronous key state: the key (a vk code) is down now.
    virtual bool key_down(uint32_t key) = 0;
    // The program was asked to end from outside (a termination signal): a running run ends as
    // the operator's stop, whatever the window and the sync mode.
    virtual bool end_requested() = 0;
    virtual bool main_window_foreground() = 0;
    // Brings the main window to the front and gives it the keyboard focus.
    virtual void main_window_activate() = 0;
    // app_pump_messages: lets the window handle at most one queued message, throttled. Returns
    // 1 when it handed a message on (anything may have run then), 0 otherwise.
    virtual int pump_messages() = 0;
    // Arms timer `id` (1 to 7) of the main window. Returns its identifier (the run keeps it as
    // the resume timer's handle), 0 when refused.
    virtual int timer_set(uint32_t id, uint32_t ms) = 0;
    // Stops it. Returns 1, or 0 when it was not armed.
    virtual int timer_kill(uint32_t id) = 0;
    // Queues a command to the main window.
    virtual void post_command(uint32_t id) = 0;
    // Milliseconds of a clock that wraps like a 32-bit tick count.
    virtual uint32_t clock_ms() = 0;
    virtual void show_wait_cursor() = 0;

    // ---- what a run shows ----

    virtual void app_stop_view_animation() = 0;
    // Opens the progress display for one pass over the NC program, captioned in the interface
    // language. Returns 1 when it opened.
    virtual int dlg_progress_open_for_plugin(const std::string& ncPath, std::string_view japanese,
                                             std::string_view english) = 0;
    // The step counter of the progress display.
    virtual int32_t dlg_progress_count() = 0;
    // The optimising dialog; 1 when the user confirmed the run.
    virtual int dlg_optimize_nc() = 0;
    // Takes the main window's drawing context for the run.
    virtual void draw_begin() = 0;
    // The intermediate picture: the information panel and the whole work drawn and shown, the
    // companion windows repainted.
    virtual void show_intermediate_picture() = 0;
    // Copies the view rectangle of the back buffer to the window.
    virtual void copy_view_to_window() = 0;
    // The exit code the program ends with.
    virtual void app_set_exit_code(int code) = 0;
};

struct RunServices {
    virtual ~RunServices() = default;

    // ---- cutting kernel and worker pool ----

    // Hands the work grid's current layers and sizes to the kernel.
    virtual void sim_set_grid_params(float* heights, uint8_t* paint, int32_t* lines, int32_t nx, int32_t ny,
                                     int32_t lastCol, int32_t lastRow, double cellArea) = 0;
    virtual void thr_start_workers() = 0;
    // Names and opens the required-values file, writes its head and resets RequiredValues.
    virtual void sim_open_required_file() = 0;

    // ---- NC input ----

    // Reloads the program held in memory when its file changed.
    virtual void nc_load_program() = 0;
    // Opens the NC program (NcContext.nc_path) as the run's main file, at the main level
    // (nc_open_main_file); it is closed at the end. Returns 1, or 0 when it does not open.
    virtual int nc_open_main_file() = 0;

    // ---- plug-ins ----

    // Opens the program through the reader plug-in and takes the tool data and start point it
    // supplies. Returns 1, or 0 when the plug-in could not open the program.
    virtual int plug_read_tool() = 0;
    // The NC-comment hook on the current line; it may define the current tool.
    virtual void plug_nccom_tool_from_block() = 0;

    // ---- outputs and links ----

    virtual void ext_jump_to_line(int32_t editorKind, int32_t line, int32_t progressCount) = 0;
    // Opens the optimised NC and cut-data outputs.
    virtual void out_open_outputs() = 0;
    // Closes a load-limit report still open, then opens one when the tool has a limit of kind
    // 11 or 12.
    virtual void out_open_limit_report(int32_t tool) = 0;
    // Zeroes the lock-step block of the instance synchronisation.
    virtual void sync_clear_lockstep_block() = 0;
    // SYNC MODE 1 at a block head: the lock-step barrier. 0 go on, 3 pause at this block, 4 end
    // the run as interrupted.
    virtual int32_t sync_barrier() = 0;
    // SYNC MODE 2 at a block head: publishes state 1, the line count and the control point.
    // 1 the run pauses until the peer releases it; 0 the peer has released it already (a run
    // nobody can resume waits here); 4 end the run as interrupted.
    virtual int32_t sync_publish_block(int32_t lineCount, const std::array<double, 3>& controlPoint) = 0;
    // While paused: SYNC MODE 2's published state, SYNC MODE 1's control byte.
    virtual int32_t sync_published_state() = 0;
    virtual int32_t sync_control() = 0;
    // Stops any playing sound.
    virtual void snd_stop_all() = 0;
};
