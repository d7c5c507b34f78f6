// The command line: files to load, start-up values and the batch steps to run unattended. The
// parser fills a CommandLine and writes the values that velmor.ini also holds straight into the
// Settings, with a cl_*_given flag; the settings reader then skips those keys.
//
// Options begin with "-" (a "/" starts an absolute path); their letters may be either case.
// Other words are file names, classified by their extension.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Settings;

struct CommandLine {
    // Files. The settings, tool-table, controller, machine and basic-model names go into
    // Settings (paths.settingsName, table.*_path, dmf.basic_model_path).
    int32_t cl_settings_given = 0;
    int32_t cl_colour_file_given = 0;
    std::string cl_colour_file;
    int32_t cl_tool_table_given = 0;     // Settings::table.tool_table_path holds the name
    int32_t cl_initial_tool = 0;         // tool number to start with; 0 none
    int32_t cl_controller_given = 0;     // ... controller_path
    int32_t cl_machine_given = 0;        // ... machine_path
    std::string work_file_path;
    int32_t cl_work_given = 0;           // a work file, a turned or turned-over work, or a box
    int32_t cl_work_box_given = 0;       // Settings::dmf.block_min/block_max hold the box
    std::string nc_path;
    int32_t nc_given = 0;
    std::string nc_unopened;             // the last NC program name that did not open, as given
    std::string output_path;
    std::string output_named;            // the -O name as given, before ".DMF" or a suffix was taken
    int32_t output_kind = 0;             // save kind of the work save; 0 none

    // Start-up values. The control point, pitches and window rectangle go into Settings.
    int32_t cl_control_point_given = 0;  // Settings::define.control_point holds it
    int32_t cl_window_given = 0;         // Settings::save.window_rect holds it
    int32_t font_height = 13;
    int32_t ideal_processor = -1;        // -1 none

    // Load the work turned about an axis.
    int32_t swing_on = 0;
    int32_t swing_axis = 0;              // 0 X, 1 Y, 2 Z
    std::array<double, 3> swing_centre{};
    double swing_angle = 90.0;           // degrees
    double swing_sin = 1.0, swing_cos = 0.0;

    // Turn the loaded work over.
    int32_t turn_on_load = 0;
    int32_t turn_over_axis = 1;          // 1 X, 2 Y
    int32_t turn_keep_mark = 0, turn_keep_pen = 0, turn_keep_side = 0;

    // Run and report requests.
    int32_t run_request = -1;            // -1 none, 0 to 7 from -X0 to -X7
    int32_t report_request = 0;          // 0 none, 1, 5, 6
    int32_t report_after_run = 0;
    int32_t high_speed_request = 0;
    int32_t sim_plugin_request = 0;      // simulation plug-in 1 to 3; 0 none
    int32_t cl_no_open_results = 0;
    int32_t cl_no_open_reports = 0;
    int32_t cl_unattended_run = 0;       // -X5, -X6 or -X7
    int32_t batch_mode = 0;              // minimised, messages into the log, no settings written at exit

    // Work steps: one work operation run unattended on the named work before it is saved.
    int32_t step_offset = 0;             // offset code (Settings::define.offset_value holds the value)
    int32_t step_merge = 0;              // 1 higher priority, -1 lower priority
    std::string merge_model_path;
    int32_t step_move = 0;               // 1 by the amounts, 2 to the minimum position
    std::array<double, 3> move_amount{};
    int32_t step_rotate = 0;             // rotate and mirror mode 1 to 5
    int32_t step_paint = 0;              // 1 paint the whole work, 2 strip the paint
    int32_t step_strip_pen = 0;          // pen 1 to 7, 8 all pens
    int32_t step_mod_plugin = 0;         // MOD plug-in slot 1 to 3; -1 the module named is not loaded
    int32_t step_difference = 0;         // difference step (the DIFFERENCE values are set)
    int32_t batch_diff_paint = 0;        // the batch asks for difference painting: no dialog

    int32_t startup_steps_pending = 0;   // something to load or run once the window is up

    // What the command line got wrong, for the start-up to tell: options not taken because
    // their required list is missing or not closed (each as its word), and the run level (2 to
    // 7) asked for with no NC program named (0 none; then nothing is saved either).
    std::vector<std::string> malformed_options;
    int32_t run_without_program = 0;
};

// A work-loading or work-saving plug-in slot as the command line sees it.
struct PluginExtensionSlot {
    int32_t loaded = 0;
    std::string extensions;  // ";"-separated, each with its dot: ".ABC;.XYZ"
};

// What the parser needs to know of the loaded plug-ins and the system.
struct CommandLineEnvironment {
    std::array<PluginExtensionSlot, 3> load_slots;  // LOAD slots 1 to 3
    std::array<PluginExtensionSlot, 3> save_slots;  // SAVE slots 1 to 3
    // Slot (1 to 3, 0 not loaded) under which the modules vlmod, vlmod1, vlmod2 and vlmod3 were loaded.
    std::array<int32_t, 4> mod_slots{};
    int32_t mod_slot_count = 0;     // loaded MOD slots
    int32_t os_version_code = 100;  // 13 and below and 22 expand bare names to their names on disk
};

// The arguments after the program name as one command-line text: joined with blanks; an
// argument that holds a blank or a tab is put in double quotes, unless it begins with "-" (an
// option with its value in one argument is passed as it stands, so a value with blanks must
// be a separate argument). Empty arguments are left out. A double quote inside a quoted
// argument cannot be passed.
std::string cfg_join_arguments(int argc, const char* const* argv);

// Reads the command line (the text after the program name) once at start-up, before the
// settings file is read. Sets the files, start-up values and batch requests, then the end
// checks drop the requests that cannot be carried out. Reads nothing beyond the text; a
// missing number in a list reads as 0. Nothing is reported here: names that do not exist are
// found missing by the loaders, except the NC program name, which is tested by opening it;
// malformed options and a run level without a program are left in `cl` for the start-up.
void cfg_parse_command_line(CommandLine& cl, Settings& settings, const CommandLineEnvironment& env,
                            std::string_view text);

// Takes one model file name (quoted, or up to a blank) from `pos`, after any blanks, into
// `out`, and appends ".DMF" unless it ends in ".DMF", ".DMFZ", ".STL" or an extension of a
// loaded LOAD plug-in slot. Leaves `pos` on the name's last character or on its closing quote
// (one before the next position to scan); with no name, `out` is empty and `pos` is one before
// where the name would start.
void cfg_parse_model_arg(int32_t& pos, std::string_view text, std::string& out, const CommandLineEnvironment& env);

// Every value the command line sets, one line per value group.
std::string cfg_dump_command_line(const CommandLine& cl, const Settings& settings);
