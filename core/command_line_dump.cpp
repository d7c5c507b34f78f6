// What the command line set, one line per group of values, for checking a command line by eye.
#include <initializer_list>
#include <string>

#include "core/command_line.h"
#include "core/settings.h"
#include "platform/numtext.h"

#include "core/dump.h"

using namespace dump;

namespace {


} // namespace

// Builds one text out of two sources: the parsed CommandLine and the Settings that hold the
// resulting values. One Dump collects every group in the order of the calls, and its text is
// returned at the end. Where a value is kept in Settings, its line sets it beside the matching
// cl_..._given flag from CommandLine, so a reader can tell whether the command line supplied it.
// Both inputs are const, so the dump can be taken at any point without changing the state it
// shows.
std::string cfg_dump_command_line(const CommandLine& cl, const Settings& s)
{
    // Both names are references into `s`, so the dump shows the settings as they stand at the call
    // and copies neither structure.
    const DefineSettings& d = s.define;
    const WindowRect& w = s.save.window_rect;
    Dump o;
    // The name comes from Settings and the flag from CommandLine. A name can therefore appear with
    // the flag at 0, which means the value was there without the command line giving it.
    o.key("settings", {{"settings_name", q(s.paths.settingsName)}, {"cl_settings_given", v(cl.cl_settings_given)}});
    o.key("colours", {{"cl_colour_file", q(cl.cl_colour_file)}, {"cl_colour_file_given", v(cl.cl_colour_file_given)}});
    o.key("tool table", {{"tool_table_path", q(s.table.tool_table_path)},
                          {"cl_tool_table_given", v(cl.cl_tool_table_given)},
                          {"cl_initial_tool", v(cl.cl_initial_tool)}});
    o.key("controller", {{"controller_path", q(s.table.controller_path)},
                          {"cl_controller_given", v(cl.cl_controller_given)}});
    o.key("machine", {{"machine_path", q(s.table.machine_path)}, {"cl_machine_given", v(cl.cl_machine_given)}});
    // One line spans both sources: the path and the two flags are the command line's, while the
    // block corners are read from s.dmf, where the block in force is held. The corners are printed
    // whatever cl_work_box_given says.
    o.key("work", {{"work_file_path", q(cl.work_file_path)},
                    {"cl_work_given", v(cl.cl_work_given)},
                    {"cl_work_box_given", v(cl.cl_work_box_given)},
                    {"block_min", list(s.dmf.block_min)},
                    {"block_max", list(s.dmf.block_max)}});
    o.key("basic model", {{"basic_model_path", q(s.dmf.basic_model_path)}});
    o.key("nc", {{"nc_path", q(cl.nc_path)}, {"nc_given", v(cl.nc_given)}});
    o.key("output", {{"output_path", q(cl.output_path)}, {"output_kind", v(cl.output_kind)}});
    o.key("control point", {{"control_point", list(d.control_point)},
                             {"cl_control_point_given", v(cl.cl_control_point_given)}});
    o.key("pitches", {{"work_pitch", v(d.work_pitch)},
                       {"work_pitch_setting", v(d.work_pitch_setting)},
                       {"move_pitch", v(d.move_pitch)}});
    o.key("window", {{"x", v(w.x)},
                      {"y", v(w.y)},
                      {"width", v(w.width)},
                      {"height", v(w.height)},
                      {"cl_window_given", v(cl.cl_window_given)}});
    o.key("font", {{"font_height", v(cl.font_height)}});
    o.key("processor", {{"ideal_processor", v(cl.ideal_processor)}});
    // Sine and cosine are written with six fixed decimals so that they can be compared with the
    // angle by eye; an angle of 30 degrees belongs with 0.500000 and 0.866025.
    o.key("swing", {{"swing_on", v(cl.swing_on)},
                     {"swing_axis", v(cl.swing_axis)},
                     {"swing_centre", list(cl.swing_centre)},
                     {"swing_angle", v(cl.swing_angle)},
                     {"swing_sin", num_format("%.6f", cl.swing_sin)},
                     {"swing_cos", num_format("%.6f", cl.swing_cos)}});
    o.key("turn over", {{"turn_on_load", v(cl.turn_on_load)},
                         {"turn_over_axis", v(cl.turn_over_axis)},
                         {"turn_keep_mark", v(cl.turn_keep_mark)},
                         {"turn_keep_pen", v(cl.turn_keep_pen)},
                         {"turn_keep_side", v(cl.turn_keep_side)}});
    o.key("run", {{"run_request", v(cl.run_request)},
                   {"high_speed_request", v(cl.high_speed_request)},
                   {"sim_plugin_request", v(cl.sim_plugin_request)},
                   {"cl_unattended_run", v(cl.cl_unattended_run)}});
    o.key("report", {{"report_request", v(cl.report_request)}, {"report_after_run", v(cl.report_after_run)}});
    o.key("open", {{"cl_no_open_results", v(cl.cl_no_open_results)},
                    {"cl_no_open_reports", v(cl.cl_no_open_reports)}});
    o.key("batch", {{"batch_mode", v(cl.batch_mode)}, {"startup_steps_pending", v(cl.startup_steps_pending)}});
    // The switch for the step belongs to the command line, but its amount is a define setting. The
    // amount is printed even when the step is off.
    o.key("offset step", {{"step_offset", v(cl.step_offset)}, {"offset_value", v(d.offset_value)}});
    o.key("merge step", {{"step_merge", v(cl.step_merge)}, {"merge_model_path", q(cl.merge_model_path)}});
    o.key("move step", {{"step_move", v(cl.step_move)}, {"move_amount", list(cl.move_amount)}});
    o.key("rotate step", {{"step_rotate", v(cl.step_rotate)}});
    o.key("paint steps", {{"step_paint", v(cl.step_paint)}, {"step_strip_pen", v(cl.step_strip_pen)}});
    o.key("mod step", {{"step_mod_plugin", v(cl.step_mod_plugin)}});
    // Only step_difference comes from the command line here; the seven values after it are define
    // settings and show what the step would work with.
    o.key("difference step", {{"step_difference", v(cl.step_difference)},
                               {"difference_area", v(d.difference_area)},
                               {"difference_margin", v(d.difference_margin)},
                               {"difference_normal", v(d.difference_normal)},
                               {"difference_by_pen", v(d.difference_by_pen)},
                               {"difference_pen", v(d.difference_pen)},
                               {"difference_recolour_same", v(d.difference_recolour_same)},
                               {"difference_offset", v(d.difference_offset)}});
    return o.out;
}
