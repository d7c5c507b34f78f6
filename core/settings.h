// Settings: the values of velmor.ini, grouped by section, read once at start-up by
// cfg_read_settings. Field names are the program-wide names of the values.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/colours.h"
#include "core/command_line.h"
#include "core/textio.h"
#include "platform/profile.h"

struct Rect32 {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Rectangles of the information-panel cells in client pixels; the display adjusts the edges
// that follow the client size (left 0 here). Index k of the repeated cells is X, Y, Z.
struct PanelCells {
    Rect32 ncLabel, ncText, panelColumn;
    Rect32 controllerName, controlPointTitle;
    std::array<Rect32, 3> plusButton, minusButton, axisLabel, axisValue;
    Rect32 dCodeButton, hCodeButton, workpieceButton, getButton, putButton;
    Rect32 m01StopButton, singleBlockButton, definedStopsButton;
    Rect32 nonStopButton, goButton, escButton;
    std::array<Rect32, 12> measuredLabel, measuredValue;  // row 0: the title and its right cell
    std::array<Rect32, 7> workLabel, workValue;
};

// Check settings of a run: off, compute the required value, stop, pause.
struct CheckModes {
    int32_t interference = 1;  // 0 off, 1 check, 2 pause
    int32_t holder = 3;        // 0 off, 1 output, 2 cut, 3 check, 4 pause
    int32_t fluteLength = 0;   // 0 off, 1 output, 2 check, 3 pause
    int32_t chipWidth = 0;     // 0 off, 1 output, 2 check, 3 pause
    int32_t spindle = 0;       // 0 off, 1 check, 2 pause
    double rapidFeedThreshold = 999999999.0;  // mm/min at or above which a feed counts as rapid
};

// INITIAL SIZE2: per axis a reference side (-1, 0, +1) and three numbers.
struct InitialSize2 {
    std::array<int32_t, 3> side{-1, -1, -1};
    std::array<std::array<double, 3>, 3> values{{{100, 0, 0}, {200, 0, 0}, {50, 0, 0}}};
};

// Sizes of the mouse editing tools of the view (mm; pens 0 to 8).
struct EditToolSizes {
    float weldingHeight = 0.5f, weldingWidth = 5.0f;
    int32_t weldingPen = 0;
    float grinderDepth = 1.0f, grinderWidth = 3.0f;
    int32_t grinderPen = 0;
    float paperDepth = 0.1f, paperWidth = 1.0f;
    int32_t paperPen = 0;
    float brushWidth = 1.0f, heraWidth = 1.0f;
};

struct ThinCount {
    int32_t count = 5;  // at least 2
    int32_t addXEdge = 1, addYEdge = 1;
};

struct WindowRect {
    int32_t x = -1, y = -1, height = -1, width = -1;
};

struct TableSettings {
    std::string ttl_dir, ctl_dir, mtl_dir;
    std::string tool_table_path;    // resolved
    std::string controller_path;    // resolved
    std::string machine_path;       // resolved
};

struct DmfSettings {
    std::string dmf_dir, dmf_dir_start;
    int32_t dmf_save_level = 1;
    int32_t keep_line_layer = 1, keep_undo_layer = 1;
    int32_t stl_filter = 0, bottom_filter = 0, stl_check = 0;
    int32_t dmf_int_values = 0;
    std::array<double, 3> block_min{0, 0, 0};      // initial work box
    std::array<double, 3> block_max{100, 100, 30};
    InitialSize2 initial_size2;
    int32_t initial_size2_known = 0;  // read from the file or set in its dialog: written back at exit
    std::string basic_model_path;  // resolved; set by the command line or BASIC MODEL
    int32_t basic_model_named = 0;
    int32_t share_mode = 0;
    std::string share_name = "VELMORDMF";
    int32_t sync_display = 0;  // redraw every that many blocks with work sharing
};

struct NcSettings {
    std::string nc_dir;
};

struct OutputSettings {
    std::string log_dir, length_dir, verify_dir;
    std::string verify_suffix = "txt";
    int32_t length_append = 0, verify_append = 0;
    int32_t length_naming = 0;  // 0 no, 1 fixed, 2 auto
    int32_t verify_naming = 1;  // 1 fixed, 2 auto
    int32_t machine_type = 1;   // 1 machining centre, 2 lathe
};

struct OptimizeSettings {
    int32_t opt_torque = 0;
    int32_t opt_cut = 1;
    int32_t opt_aircut = 1;
    int32_t cut_data_mode = 0;
    int32_t cut_data_auto_name = 0;
    std::string cut_data_suffix_txt = "TXT", cut_data_suffix_bin = "BIN";
    int32_t opt_nc_mode = 2;
    int32_t opt_nc_auto_name = 0;
    std::string opt_nc_suffix = "ONC";
    float opt_approach = 0.0f;  // V-APPROACH is accepted and has no effect
    float opt_escape_width = 0.0f, opt_escape_height = 3.0f;
    std::string opt_nc_dir, cut_data_dir;
    int32_t peak_filter = 1;
};

struct DefineSettings {
    // View and drawing.
    std::array<double, 3> light_vector{0, 0, 1};
    double light_azimuth = 0, light_elevation = 0;
    int32_t optimize_drawing = 2, optimize_drawing_setting = 2;
    float optimize_dots = 3.0f;
    int32_t mesh_mode = 0;
    int32_t display_guidance = 2;
    int32_t target_area_on = 0;
    std::array<double, 6> target_area{};
    int32_t colour_by_direction = 0;
    int32_t tool_top_specified = 1;
    // Work and pitches.
    std::array<float, 3> work_margin{};
    std::array<double, 3> control_point{};  // the initial NcState.toolPosition
    int32_t new_control_point_dmf = 0, new_control_point = 0;
    std::array<double, 3> specified_point_dmf{0, 0, 100}, specified_point{0, 0, 100};
    int32_t tool_base_point = 0;
    double min_work_pitch = 0.001;
    double work_pitch = 0;           // the initial WorkGrid.pitch; 0 until given
    double work_pitch_setting = 0;
    int32_t work_pitch_auto = 0;
    int32_t auto_pitch_cells = 20000;
    double move_pitch = 0;           // 0 until given
    int32_t move_pitch_auto = 0;
    double move_pitch_factor = 1.0;
    EditToolSizes edit_tool_sizes;
    // Checks of a run.
    int32_t length_type = 1;
    int32_t spindle_range_given = 0;
    double spindle_low = 0, spindle_high = 0;
    int32_t pause_check_configured = 0;
    int32_t tool_clearance_mode = 0, arbor_clearance_mode = 0;
    double tool_clearance = 0, arbor_clearance = 0;
    // Display switches.
    int32_t path_start = 0, path_result = 1, tool_display = 1, construction_point = 0;
    int32_t boundary_box = 1, basic_axis = 1, progress_bar = 1;
    std::string progress_name;
    int32_t update_full = 0, sound_on = 0, ignore_g00 = 0, difference_always = 0;
    // Threads.
    int32_t cut_thread_count = 0, cut_thread_extra = 0;
    int32_t offset_thread_count = 0, offset_thread_extra = 0;
    int32_t volume_in_m3 = 0;
    float offset_value = 5.0f;
    int32_t stop_key = 0x11, escape_key = 0x1B;  // virtual-key codes
    int32_t perspective = 1;
    int32_t discoloration = 0;
    float discoloration_upper = 0, discoloration_lower = 0;
    // Difference painting.
    int32_t difference_area = 1;
    double difference_margin = 0.01;
    int32_t difference_normal = 0;
    int32_t difference_by_pen = 0, difference_pen = 1;
    int32_t difference_recolour_same = 1;
    double difference_offset = 0;
    int32_t ime_new = 1;
    // Second group.
    float view_azimuth = 315, view_azimuth_start = 315;
    float view_elevation = 45, view_elevation_start = 45;
    double expand_rate = 5.0;
    int32_t max_magazine = 200;
    ThinCount thin_count;
};

struct EditorSettings {
    std::string exec_program = "notepad";
    std::string exec_option = "%1";
    int32_t editor_kind = 0;  // 99 when the editor plug-in set the program
    int32_t exec_macro_no = -1;
    std::string exec_macro_name = "VELMORJUMP.MAC";
    int32_t editor_select_open = 0, editor_close_end = 0;
    // Programs that open the tool table, controller, machine, settings, report template, message file.
    std::array<std::string, 6> exec_file_editors;
    std::string exec_self_option;  // [ExecSelf] EXEC_OPTION
};

struct MouseSettings {
    int32_t move_on_rbutton_down = 0;
    int32_t wheel_zoom_reverse = 0;
};

struct SaveSettings {
    int32_t save_display = 0;
    std::array<int32_t, 4> save_colour_flags{};  // work, tool, line, background
    WindowRect window_rect;
    int32_t window_show = 1;
    int32_t view_panel = 0, view_tool_window = 0;
};

struct SyncSettings {
    uint8_t sync_mode = 0;  // 0 none, 1 lock-step, 2 mapped file
    std::string sync_share_name = "VELMORSYNC";
    uint8_t sync_total = 0;
    uint8_t sync_index = 0;
};

struct Settings {
    AppPaths paths;
    TableSettings table;
    DmfSettings dmf;
    NcSettings nc;
    OutputSettings output;
    OptimizeSettings optimize;
    DefineSettings define;
    EditorSettings editor;
    MouseSettings mouse;
    SaveSettings save;
    SyncSettings sync;
    CheckModes checks;
    ColourTable colours;
    PanelCells panel;
    int32_t panel_content = 0;
};

// What the settings reader calls in other parts of the program; each may be left empty.
struct SettingsHooks {
    std::function<void(std::string& program)> editorExecProgram;  // VLEDITOREXECPROGRAM
    std::function<void(std::string& option)> editorExecOption;    // VLEDITOREXECOPTION
    std::function<void(int32_t maxMagazine)> allocToolArrays;
    std::function<bool(const std::string& path)> readColourFile;  // true on success
    std::function<void()> coloursRestoreCopy;
};

// What the reader needs to know of the machine.
struct SettingsEnvironment {
    int32_t processorCount = 1;
    int32_t osVersionCode = 100;   // 1 is the old system whose right button moves on button-down
    std::string currentDir;        // empty: the process's current folder
    std::string programPath;       // empty: /proc/self/exe
};

// Where a clamped setting is limited.
constexpr int32_t kMaxThreads = 256;
constexpr int32_t kMinMagazine = 11;
constexpr int32_t kMaxMagazine = 10000;

// Default definition file names of [Table].
constexpr const char* kDefaultToolTable = "atc.ttl";
constexpr const char* kDefaultController = "velmor.ctl";
constexpr const char* kDefaultMachine = "velmor.mtl";
constexpr const char* kDefaultExecSelfOption = "-X2 sample.nc";

// Finds and reads the settings file (the name in settings.paths.settingsName), key by key in
// the program's order, and fills `settings`. Keys that the command line settled are skipped;
// a missing file, section or key gives the defaults. A colour file named on the command line
// is read last and its request cleared.
void cfg_read_settings(Settings& settings, CommandLine& cl, const SettingsEnvironment& env,
                       const SettingsHooks& hooks = {});

// The smallest move pitch a grid of `workPitch` can show: a thousandth of that pitch, and never
// below MINIMUM PITCH(WORK). A finer pitch only multiplies the steps of every move.
double cfg_move_pitch_floor(const DefineSettings& define, double workPitch);

// Raises PITCH(MOVE) to cfg_move_pitch_floor when it is below it (or not a number). Returns
// true when it was raised.
bool cfg_limit_move_pitch(DefineSettings& define, double workPitch);

// The two initial-size values.
void cfg_parse_initial_size(Settings& settings, std::string_view value);
void cfg_parse_initial_size2(Settings& settings, std::string_view value);

// The initial information-panel rectangles.
void cfg_init_panel_cells(PanelCells& panel);

// The main window's placement as the shell reads it when the window goes.
struct ExitPlacement {
    int32_t minimised = 0;
    Rect32 normal;             // the normal (restored) position: left, top, right, bottom
    int32_t show_command = 1;  // the show state to start with next time
};

// Writes the settings the program keeps across runs back into the settings file that was read
// (settings.paths.settingsPath): the window placement (when [Save] DISPLAY is 1 and the window
// is not minimised; window_rect is taken from it), the companion windows, the colour groups
// their [Save] flags ask for, and the initial work box `blockMin`..`blockMax` with INITIAL SIZE2
// (only when it was read or set in its dialog).
// Every other line of the file stays as it was. Returns 1, or 0 when the file could not be
// written; the old file is then whole.
int cfg_save_settings(Settings& settings, const ExitPlacement& placement, const std::array<double, 3>& blockMin,
                      const std::array<double, 3>& blockMax);

// Sets a colour key of [Define] as "(r,g,b)".
void cfg_write_colour_key(ProfileFile& profile, const char* key, ColourRef colour);

// A number as the settings file keeps it: an integral value as an integer ("100"), any other
// with six decimals and the trailing zeros removed ("12.5", "0." for 0.0000001). A value that
// is not finite is written as 0.
std::string txt_format_number(double value);

// "(min x,min y,min z,max x,max y,max z)" and "(LEFT,100,0,0,FRONT,200,0,0,BOTTOM,50,0,0)".
std::string cfg_format_initial_size(const std::array<double, 3>& blockMin, const std::array<double, 3>& blockMax);
std::string cfg_format_initial_size2(const InitialSize2& size2);

// Every setting as held, one line per key, section by section.
std::string cfg_dump_settings(const Settings& settings);
