// What the command line settled before the settings file is read. The parser fills these; the
// settings reader skips every key whose value the command line already gave.
#pragma once
#include <cstdint>
#include <string>

struct CommandLine {
    int32_t cl_settings_given = 0;
    int32_t cl_colour_file_given = 0;
    std::string cl_colour_file;
    int32_t cl_tool_table_given = 0;     // Settings::table.tool_table_path holds the name
    int32_t cl_controller_given = 0;     // ... controller_path
    int32_t cl_machine_given = 0;        // ... machine_path
    int32_t cl_work_given = 0;
    int32_t cl_work_box_given = 0;       // Settings::dmf.block_min/block_max hold the box
    int32_t cl_control_point_given = 0;  // Settings::define.control_point holds it
    int32_t cl_window_given = 0;         // Settings::save.window_rect holds it
    int32_t step_offset = 0;             // offset step requested (Settings::define.offset_value holds the value)
    int32_t step_difference = 0;         // difference step requested (the DIFFERENCE values are set)
    int32_t batch_mode = 0;
};
