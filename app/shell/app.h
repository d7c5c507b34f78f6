// The application shell: the one application object that owns every state block, the start-up
// and teardown of app_winmain, the main window procedure and the command dispatch with its run
// gate. Everything runs on the main thread.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/base/app_links.h"
#include "app/input/app_mouse.h"
#include "links/plugin_host.h"
#include "app/display/app_panel.h"
#include "app/base/program_sounds.h"
#include "app/display/app_tool_view.h"
#include "app/display/app_view.h"
#include "app/shell/companions.h"
#include "app/dialogs/dialogs.h"
#include "app/shell/menus.h"
#include "app/base/message_host.h"
#include "app/run/run_commands.h"
#include "app/run/run_parts.h"
#include "app/shell/subsystems.h"
#include "app/base/sys_info.h"
#include "app/base/timers.h"
#include "core/command_line.h"
#include "core/controller.h"
#include "core/current_tool.h"
#include "core/deffile.h"
#include "core/display.h"
#include "core/machine.h"
#include "core/offsets.h"
#include "core/settings.h"
#include "core/textio.h"
#include "core/tooltable.h"
#include "links/sync.h"
#include "nc/nc_check_time.h"
#include "nc/nc_context.h"
#include "platform/menu.h"
#include "platform/shared_memory.h"
#include "platform/window.h"
#include "view/pick.h"
#include "work/dmf.h"
#include "work/work_grid.h"

// What the launcher hands to app_winmain.
struct AppStart {
    std::vector<std::string> args;  // the command line after the program name
    int32_t show_state = 1;         // how the program was asked to show its window
    std::string current_dir;        // ending in '/'; where velmor.mes is looked for first
    std::string program_dir;        // ending in '/'; where it is looked for next
    int32_t force_batch = 0;        // the launcher chose batch mode (see app_batch_requested)
};

// Where a run stands, as the command gate sees it.
enum class RunPhase : int32_t { Idle = 0, Running = 1, Paused = 2 };

// What a command does to a run in progress. Free commands act in every phase. Work commands
// replace or reshape the work, Source commands change what a run reads (the NC program, a
// definition, the control point), Run commands start a run: the three are refused while a run
// is running or paused, except that the paused run's own command resumes it. Exit waits for a
// running run to return.
enum class GateClass : int32_t { Free, Work, Source, Run, Exit };

// Which subsystem call the shell routes a command through before its handler: the Palette,
// Exit and run groups the shell carries out itself; the others go through AppSubsystems, whose
// program's implementation calls the row's handler.
enum class CommandGroup : int32_t {
    Palette,      // cursor modes of the right-button palette (the shell's own)
    Exit,         // destroy the main window (the shell's own)
    Option,
    NcProgram,
    LoadWork,
    EditWork,
    Print,
    SaveWork,
    DefineWork,
    FilesDialogs,
    RunNormal,
    RunHighSpeed,
    RunPlugin,
};

// Whether a command's menu item is enabled in the App's present state.
using CommandEnable = bool (*)(App& app, uint32_t id);
// Carries out a command: the identifier and the message's lParam, the window procedure's result.
using CommandHandler = int64_t (*)(App& app, uint32_t id, int64_t param);

// One row of the command table (core/commands.def).
struct CommandRow {
    uint32_t id;
    CommandGroup group;
    GateClass gate;
    bool needs_work;        // returns at once while no work is held
    CommandEnable enabled;  // its menu item's enable
    CommandHandler handler; // what carries it out (app/shell/command_handlers.h)
    const char* japanese;   // what the messages call it; null: "command"
    const char* english;
};

// The complete command table, one row per identifier.
std::span<const CommandRow> app_command_table();
// The row of an identifier, or null when no handler takes it.
const CommandRow* app_find_command(uint32_t id);

struct RunGate {
    RunPhase phase = RunPhase::Idle;
    uint32_t resume_command = 0;  // while paused: the command that continues the run
    int32_t close_pending = 0;    // an exit that arrived while running, carried out when it returns
};

struct Size32 {
    int32_t width = 0, height = 0;
    bool operator==(const Size32&) const = default;
};

// The shell's process-wide values.
struct AppState {
    // Start-up.
    int32_t os_version_code = 0, os_build = 0;
    std::string os_description;                // the system's name and release, for the version box
    std::string os_service_pack = "     ";     // five blanks: no service pack on this system
    int32_t wheel_mode = 0;                    // 0 none, 2 system wheel messages
    uint32_t wheel_roll_message = 0xFFFFFFFFu; // never registered on this platform
    uint32_t wheel_scroll_lines = 0;
    int32_t processor_count = 1;
    int32_t ideal_processor = -1;
    int32_t vista_class = 0, composition_on = 0;
    std::vector<std::thread> thread_handles;   // one per worker of the larger worker count
    std::vector<int32_t> thread_exit_codes;
    int32_t worker_slots_allocated = 0, row_slices_allocated = 0;
    std::vector<TracePoint> trace_points;      // kTracePointCount entries once allocated
    std::vector<uint8_t> trace_pen_flags;      // 1 the stroke goes on, 0 pen up; first entry 1
    int32_t trace_count = 0;
    int32_t trace_last = -1;                   // the record the last pick or stroke wrote, -1 none
    int32_t close_waiting = 0;                 // a close waits for the work in progress
    SharedMemory sync_map_view;                // the instance-synchronisation block
    SyncLockStep sync_lockstep;                // this instance's lock-step view and presence lock
    int32_t sync_escape = 0;                   // this instance's ESC aborted the lock-step
    int32_t exit_code = 0;                     // -1 once a run or a key asked for it
    std::string mes_file_path;                 // the message file found, empty when none
    CompanionLabels labels = app_default_labels(false);  // English ones from the message file
    std::function<MemoryStatus()> memory_status = sys_memory_status;  // the version box's figures

    // Main window.
    int32_t main_window = 0;                   // 1 while the main window exists
    int32_t first_paint_done = 0;              // the first paint's sound has played
    int32_t font_height = 0;                   // 0: the default height
    Rect view_rect;
    Size32 view_size, restore_view_size;
    Menu palette_menu;
    int32_t frame_border = 0, frame_correction_a = 0, frame_correction_b = 0;
    int32_t resize_timer_pending = 0;
    uint32_t last_resize_time = 0;
    int32_t reload_watch_state = 0;            // 1 once the window exists, 2 while the watch runs
    std::array<uint32_t, 16> custom_colours{};
    std::string trace_nc_name;
    int32_t pump_during_work = 0;
    int32_t file_named_by_drop = 0;
    std::string dropped_definition;            // the definition file a drop names, until it is read
    int32_t drop_in_progress = 0;
    std::string work_file_path;                // the work file: named, chosen or loaded; empty for a defined block
    std::string work_title_name;               // the last loaded work file's name without extension
    int32_t work_loaded = 0;                   // the last work load found the file it was named
    int32_t startup_work_pending = 0;          // an NC program or batch steps were given
    int32_t startup_timer = 0;                 // timer 7 armed
    int32_t redraw_all = 0;                    // the next paint redraws the whole work
    int32_t panel_dirty = 0;                   // the next paint redraws the information panel
    int32_t palette_click_pending = 0;
    int32_t cursor_mode = 11;                  // CursorMode; 11 turn
    int32_t command_menu_shown = 0;            // the companion windows are shown (their menu marks)
    int32_t tool_window_shown = 0;
    int32_t printer_ready = 0;                 // the print command has fetched its printer
    // The difference display of the keys L, + and -: 0 none, 1 both sides, 2 the plus side, 3
    // the minus side; and the status of the last overlay drawn (0 drawn).
    int32_t difference_display = 0;
    int32_t difference_result = 0;

    RunGate gate;
    int32_t destroy_done = 0;                  // the window's destroy steps have run
    int32_t teardown_done = 0;                 // the program's teardown has run

    // Batch mode: the BatchExit code of the first step that failed, 0 while none has, and of
    // the first step that was done but found problems.
    int32_t batch_failure = 0;
    int32_t end_signal_told = 0;               // an end signal was logged and recorded
    int32_t batch_warning = 0;
};

// The application object: one instance of every state block. It is the main window's procedure.
struct App : WindowProc {
    App(Platform& platform, AppSubsystems& subsystems, AppStart start = {});
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    Platform& platform;
    AppSubsystems& subsystems;
    AppStart start;

    AppState state;
    TimerState timers;
    CommandLine command_line;
    Settings settings;
    DefFileState def_files;
    ControllerDef controller;
    OffsetMemories offsets;
    AppNcHost nc_host{*this};  // what the interpreter calls outside itself
    NcContext nc;
    ToolTableState tool_table;
    CurrentTool current_tool;
    MachineDef machine;
    WorkGrid work;
    WorkState work_state;
    DmfState dmf_state;
    // The display the work model draws through; nothing is drawn until the view takes it over
    // (outside batch mode, once the pens and brushes exist).
    NullDisplayHost no_display;
    DisplayHost* display = &no_display;
    LogState log;
    AppMessageHost messages;
    AppRunState run;  // the normal run: its state blocks, kept across a pause
    NcCheckResult check;  // what the last data check found
    AppNcRunHost nc_run_host{*this};  // what the interpreter's reset clears on the run side
    AppRunParts run_parts{*this};  // what every run is built from (app/run/run_parts.h)
    AppDialogs dialogs;  // what the dialogs remember, and the values the work commands take from them

    // The work view: camera, screen grid, drawing state with the back buffer (at least the
    // desktop's size, grown with the window), pens and brushes, the shared window drawing context,
    // the display over them and the view the timers turn.
    ViewState view;
    ScreenGrid screen;
    DrawState draw;
    DrawResources resources;
    RasterDC draw_dc;
    AppViewDisplay view_display;
    AppTimerView timer_view;
    WindowDrawing window_drawing;
    // The tool picture with the axis overlays, and the companion windows.
    AppToolView tool_view;
    AppCompanions companions{*this};
    // The information panel and the picks of the view.
    AppPanel panel;
    PickState pick;
    // The mouse and the modifier keys of the view, and the strokes and origin window it reaches.
    ViewMouseState mouse;
    CoreViewTools core_tools;
    AppViewTools* view_tools = &core_tools;
    // The editor, the sounds and the offset-exchange module: the program's own, or a test's.
    CoreLinks core_links;
    AppLinks* links = &core_links;
    // The wave images of SOUND ON and the voice they play on (the program's, or a test's).
    SoundBank sound_bank;
    SdlSoundPlayer sdl_sound;
    SoundPlayer* sound = &sdl_sound;
    // The plug-in modules, loaded at start-up from the program folder.
    PluginSet plugins;
    std::unique_ptr<ProgressSources> plugin_progress;  // the selected reader for the progress display

    // When set, every start-up and teardown step appends its name (tests read the order).
    std::vector<std::string>* step_log = nullptr;

    int64_t window_proc(const Msg& msg) override;
};

inline bool app_batch(const App& app) { return app.command_line.batch_mode != 0; }
// Nobody is there to act: batch mode, or a command line whose run level (5 to 7) ends the
// program itself. A failed step then ends the steps, nothing after it is saved as if it had
// succeeded, and the exit code says what failed.
inline bool app_unattended(const App& app) { return app_batch(app) || app.command_line.cl_unattended_run != 0; }

// The launcher's batch decision, made before the platform is chosen: the environment variable
// VELMOR_BATCH set to anything but "" or "0", or a command line (the arguments after the
// program name) that asks for batch mode itself.
int32_t app_batch_requested(const char* env_value, const std::vector<std::string>& args = {});

// Start-up, message loop and teardown. Returns 0 when the main window cannot be created, -1
// when a run or key set the exit code to -1, else the exit value of the quit message. In batch
// mode it returns app_batch_exit_code instead.
int app_winmain(App& app);

// The window procedure of the main window.
int64_t app_main_wnd_proc(App& app, const Msg& msg);
// WM_COMMAND: the command table, the run gate and the handlers.
int64_t app_on_command(App& app, const Msg& msg);

// True when the gate lets the command act now (Free always; Work, Source and Run only while no
// run is running or paused, except the paused run's own command; Exit always, deferred while
// running).
bool app_gate_allows(const App& app, uint32_t id);

// Ends the program the one way: destroys the main window (its destroy steps run once, then the
// message loop ends and app_winmain tears down). Safe to call again and from any handler;
// while a run is running the exit waits until the run returns.
void app_request_exit(App& app);

// The teardown of the program, once; app_winmain calls it after the message loop.
void app_teardown(App& app);

// GO of a paused run (the GO cell and the G key): unless the run waits for a wait file, the
// interference state and the offset alarm are cleared and the run's own command is posted.
// Returns 1 when it resumed the run.
int app_resume_paused_run(App& app);
// ESC of a paused run (the ESC cell with `key` false, the escape key with it true): ends the
// paused run and opens the gate. With the key, an unattended run ends with exit code -1.
void app_stop_paused_run(App& app, bool key = false);
// The operator's ESC of a paused run: in lock-step it writes the abort that ends every
// instance's run at its barrier (this one's as an operator's stop); otherwise as above.
void app_escape_paused_run(App& app, bool key);
