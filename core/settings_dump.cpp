// The settings as the program holds them, one line per key, for checking a settings file by eye.
#include <initializer_list>
#include <string>

#include "core/settings.h"
#include "platform/numtext.h"

#include "core/dump.h"

using namespace dump;

namespace {


// Splits the packed colour into its three channels and prints them in decimal, so red 255, green
// 128, blue 0 gives "(255,128,0)". That is the form cfg_write_colour_key gives a colour key in the
// settings file, so a dumped colour can be compared with the file character by character.
std::string colour(ColourRef c)
{
    return num_format("(%d,%d,%d)", colour_red(c), colour_green(c), colour_blue(c));
}

} // namespace

// Builds the text in one pass: section opens a group, and the key calls after it belong to that
// group, so the order of the statements is the order of the output. Each key call pairs the key's
// name in the settings file with one or more held fields, labelled mostly by field name. Settings
// are only read. Nothing walks the structures by itself, so a new field stays invisible here until
// it gets its own entry under the right section.
std::string cfg_dump_settings(const Settings& s)
{
    Dump d;
    const TableSettings& t = s.table;
    d.section("Files");
    // The path comes first because it tells which file the rest belongs to; it is also the file
    // cfg_save_settings writes back to.
    d.key("settings", {{"settings_path", q(s.paths.settingsPath)}});
    d.key("help", {{"help_path", q(s.paths.helpPath)}});

    d.section("Table");
    d.key("Target_TTLdir", {{"ttl_dir", q(t.ttl_dir)}});
    d.key("Target_CTLdir", {{"ctl_dir", q(t.ctl_dir)}});
    d.key("Target_MTLdir", {{"mtl_dir", q(t.mtl_dir)}});
    // The three table entries show resolved paths, so the text can differ from what the file holds
    // under the same key.
    d.key("TOOL_TABLE", {{"tool_table_path", q(t.tool_table_path)}});
    d.key("CONTROLLER_TABLE", {{"controller_path", q(t.controller_path)}});
    d.key("MACHINE_TABLE", {{"machine_path", q(t.machine_path)}});

    const DmfSettings& m = s.dmf;
    d.section("DMFdata");
    d.key("Target_DMFdir", {{"dmf_dir", q(m.dmf_dir)}, {"dmf_dir_start", q(m.dmf_dir_start)}});
    d.key("SAVE_LEVEL", {{"dmf_save_level", v(m.dmf_save_level)}});
    d.key("DATA_LEVEL", {{"keep_line_layer", v(m.keep_line_layer)}, {"keep_undo_layer", v(m.keep_undo_layer)}});
    d.key("STL FILTER", {{"stl_filter", v(m.stl_filter)}});
    d.key("BOTTOM FILTER", {{"bottom_filter", v(m.bottom_filter)}});
    d.key("STL CHECK", {{"stl_check", v(m.stl_check)}});
    d.key("VALUE TYPE", {{"dmf_int_values", v(m.dmf_int_values)}});
    // The file keeps the box as one group of six numbers, minimum corner first; here the corners
    // are two lists. With the defaults they hold 0, 0, 0 and 100, 100, 30.
    d.key("INITIAL SIZE", {{"block_min", list(m.block_min)}, {"block_max", list(m.block_max)}});
    const InitialSize2& i2 = m.initial_size2;
    // The first index of values is the axis, so each row holds the three numbers of one axis and
    // side[k] belongs to row k. The defaults, side -1 throughout with 100, 200 and 50 leading the
    // rows, correspond to "(LEFT,100,0,0,FRONT,200,0,0,BOTTOM,50,0,0)" in the file. The same
    // numbers appear whether they were read or are defaults; initial_size2_known, which decides
    // whether they are written back, is not part of this line.
    d.key("INITIAL SIZE2", {{"side", list(i2.side)},
                            {"x", list(i2.values[0])},
                            {"y", list(i2.values[1])},
                            {"z", list(i2.values[2])}});
    d.key("BASIC MODEL", {{"basic_model_named", v(m.basic_model_named)}, {"basic_model_path", q(m.basic_model_path)}});
    d.key("SHARE MODE", {{"share_mode", v(m.share_mode)}});
    // The Sync section has a SHARE NAME key too, held in a different field; only the section
    // heading tells the two apart.
    d.key("SHARE NAME", {{"share_name", q(m.share_name)}});
    d.key("SYNC DISPLAY", {{"sync_display", v(m.sync_display)}});

    d.section("NCdata");
    d.key("Target_NCdir", {{"nc_dir", q(s.nc.nc_dir)}});

    const OutputSettings& o = s.output;
    d.section("OUTPUTdata");
    d.key("Target_LOGdir", {{"log_dir", q(o.log_dir)}});
    d.key("Target_LENGTHdir", {{"length_dir", q(o.length_dir)}});
    d.key("Target_VERIFYdir", {{"verify_dir", q(o.verify_dir)}});
    d.key("VERIFY SUFFIX", {{"verify_suffix", q(o.verify_suffix)}});
    d.key("CREATE MODE(LENGTH)", {{"length_append", v(o.length_append)}});
    d.key("CREATE MODE(VERIFY)", {{"verify_append", v(o.verify_append)}});
    d.key("NAMING MODE(LENGTH)", {{"length_naming", v(o.length_naming)}});
    d.key("NAMING MODE(VERIFY)", {{"verify_naming", v(o.verify_naming)}});
    d.key("MACHINE TYPE", {{"machine_type", v(o.machine_type)}});

    const OptimizeSettings& p = s.optimize;
    d.section("Optimize");
    d.key("V-VALUE", {{"opt_torque", v(p.opt_torque)}});
    d.key("OPT-CUT", {{"opt_cut", v(p.opt_cut)}});
    d.key("OPT-AIRCUT", {{"opt_aircut", v(p.opt_aircut)}});
    d.key("CUT-DATA", {{"cut_data_mode", v(p.cut_data_mode)}});
    d.key("CUT-DATA NAME MODE", {{"cut_data_auto_name", v(p.cut_data_auto_name)}});
    d.key("CUT-DATA SUFFIX(TXT)", {{"cut_data_suffix_txt", q(p.cut_data_suffix_txt)}});
    d.key("CUT-DATA SUFFIX(BIN)", {{"cut_data_suffix_bin", q(p.cut_data_suffix_bin)}});
    d.key("OPT-NC", {{"opt_nc_mode", v(p.opt_nc_mode)}});
    d.key("OPT-NC NAME MODE", {{"opt_nc_auto_name", v(p.opt_nc_auto_name)}});
    d.key("OPT-NC SUFFIX", {{"opt_nc_suffix", q(p.opt_nc_suffix)}});
    d.key("V-APPROACH", {{"opt_approach", v(p.opt_approach)}});
    d.key("ESCAPE-WIDTH", {{"opt_escape_width", v(p.opt_escape_width)}});
    d.key("ESCAPE-HEIGHT", {{"opt_escape_height", v(p.opt_escape_height)}});
    d.key("Target_OPT-NCdir", {{"opt_nc_dir", q(p.opt_nc_dir)}});
    d.key("Target_CUT-DATAdir", {{"cut_data_dir", q(p.cut_data_dir)}});
    d.key("PEAK FILTER", {{"peak_filter", v(p.peak_filter)}});

    const DefineSettings& f = s.define;
    // The check modes live in their own structure, yet their keys belong to [Define], so the lines
    // below draw on both f and c.
    const CheckModes& c = s.checks;
    d.section("Define");
    d.key("LIGHT VECTOR", {{"light_vector", list(f.light_vector)},
                           {"light_azimuth", v(f.light_azimuth)},
                           {"light_elevation", v(f.light_elevation)}});
    d.key("OPTIMIZE DRAWING",
          {{"optimize_drawing", v(f.optimize_drawing)}, {"optimize_drawing_setting", v(f.optimize_drawing_setting)}});
    d.key("OPTIMIZE DOTS", {{"optimize_dots", v(f.optimize_dots)}});
    d.key("MESH MODE", {{"mesh_mode", v(f.mesh_mode)}});
    d.key("DISPLAY GUIDANCE", {{"display_guidance", v(f.display_guidance)}});
    d.key("TARGET AREA", {{"target_area_on", v(f.target_area_on)}, {"target_area", list(f.target_area)}});
    d.key("COLOR MODE", {{"colour_by_direction", v(f.colour_by_direction)}});
    d.key("TOOL-TOP COLOR MODE", {{"tool_top_specified", v(f.tool_top_specified)}});
    // Colour keys come from the shared table kColourKeys, so an entry added there appears here
    // without further change. Each slot must be a valid index into the colour array, since the
    // lookup has no range check. Printing the slot beside the colour shows which table entry a key
    // controls.
    for (const ColourKey& k : kColourKeys)
        d.key(k.key, {{"slot", v(int32_t(k.slot))}, {"colour", colour(s.colours.colours[size_t(k.slot)])}});
    d.key("WORK MARGIN", {{"work_margin", list(f.work_margin)}});
    d.key("CONTROL POINT", {{"control_point", list(f.control_point)}});
    // The trailing D in a key name marks the variant held in the _dmf field. The two pairs below
    // differ by that one letter, so keep key and field matched when editing.
    d.key("NEW CONTROL POINTD", {{"new_control_point_dmf", v(f.new_control_point_dmf)}});
    d.key("NEW CONTROL POINT", {{"new_control_point", v(f.new_control_point)}});
    d.key("SPECIFIED POINTD", {{"specified_point_dmf", list(f.specified_point_dmf)}});
    d.key("SPECIFIED POINT", {{"specified_point", list(f.specified_point)}});
    d.key("TOOL BASE POINT", {{"tool_base_point", v(f.tool_base_point)}});
    d.key("MINIMUM PITCH(WORK)", {{"min_work_pitch", v(f.min_work_pitch)}});
    // A work_pitch of 0 means no pitch has been given yet, not a pitch of zero. The automatic flag
    // and its cell count share the line because they bear on the same pitch.
    d.key("PITCH(WORK)", {{"work_pitch", v(f.work_pitch)},
                          {"work_pitch_setting", v(f.work_pitch_setting)},
                          {"work_pitch_auto", v(f.work_pitch_auto)},
                          {"auto_pitch_cells", v(f.auto_pitch_cells)}});
    // This is the held value, which cfg_limit_move_pitch may have raised above the one in the
    // file. With a minimum work pitch of 0.001, a work pitch of 0.5 gives a floor of 0.001,
    // because 0.5 / 1000 is smaller; a work pitch of 5 gives 0.005.
    d.key("PITCH(MOVE)", {{"move_pitch", v(f.move_pitch)},
                          {"move_pitch_auto", v(f.move_pitch_auto)},
                          {"move_pitch_factor", v(f.move_pitch_factor)}});
    const EditToolSizes& e = f.edit_tool_sizes;
    d.key("WELDING", {{"height", v(e.weldingHeight)}, {"width", v(e.weldingWidth)}, {"pen", v(e.weldingPen)}});
    d.key("GRINDER", {{"depth", v(e.grinderDepth)}, {"width", v(e.grinderWidth)}, {"pen", v(e.grinderPen)}});
    d.key("PAPER", {{"depth", v(e.paperDepth)}, {"width", v(e.paperWidth)}, {"pen", v(e.paperPen)}});
    d.key("BRUSH(WIDTH)", {{"width", v(e.brushWidth)}});
    d.key("HERA(WIDTH)", {{"width", v(e.heraWidth)}});
    d.key("INTERFERENCE", {{"interference", v(c.interference)}});
    d.key("LENGTH TYPE", {{"length_type", v(f.length_type)}});
    // The mode numbers are not shared between the checks: 3 means check here, but pause for HEIGHT
    // CHECK and CHIP-W CHECK, while INTERFERENCE and SPINDLE CHECK already pause at 2. Read each
    // number against its own field in CheckModes.
    d.key("ARBOR CHECK", {{"holder", v(c.holder)}});
    d.key("HEIGHT CHECK", {{"flute_length", v(c.fluteLength)}});
    d.key("CHIP-W CHECK", {{"chip_width", v(c.chipWidth)}});
    // The mode comes from the check modes and the range from the define group. The limits are
    // printed even when spindle_range_given is 0, so 0 and 0 may simply be the untouched defaults.
    d.key("SPINDLE CHECK", {{"spindle", v(c.spindle)},
                            {"spindle_range_given", v(f.spindle_range_given)},
                            {"spindle_low", v(f.spindle_low)},
                            {"spindle_high", v(f.spindle_high)}});
    d.key("checks", {{"pause_check_configured", v(f.pause_check_configured)}});
    d.key("RAPID FEEDRATE", {{"rapid_feed_threshold", v(c.rapidFeedThreshold)}});
    d.key("TOOL CLEARANCE", {{"tool_clearance_mode", v(f.tool_clearance_mode)}, {"tool_clearance", v(f.tool_clearance)}});
    d.key("ARBOR CLEARANCE",
          {{"arbor_clearance_mode", v(f.arbor_clearance_mode)}, {"arbor_clearance", v(f.arbor_clearance)}});
    d.key("PATH(START)", {{"path_start", v(f.path_start)}});
    d.key("PATH(RESULT)", {{"path_result", v(f.path_result)}});
    d.key("TOOL DISPLAY", {{"tool_display", v(f.tool_display)}});
    d.key("CONSTRUCTION POINT", {{"construction_point", v(f.construction_point)}});
    d.key("BOUNDARY BOX", {{"boundary_box", v(f.boundary_box)}});
    d.key("BASIC AXIS", {{"basic_axis", v(f.basic_axis)}});
    d.key("PROGRESS BAR", {{"progress_bar", v(f.progress_bar)}});
    d.key("PROGRESS NAME", {{"progress_name", q(f.progress_name)}});
    d.key("UPDATE", {{"update_full", v(f.update_full)}});
    d.key("SOUND", {{"sound_on", v(f.sound_on)}});
    d.key("WEB PAGE", {{"web_page", q(f.web_page)}});
    d.key("IGNORE G00", {{"ignore_g00", v(f.ignore_g00)}});
    d.key("DIFFERENCE MODE", {{"difference_always", v(f.difference_always)}});
    d.key("threadnc", {{"cut_thread_count", v(f.cut_thread_count)}, {"cut_thread_extra", v(f.cut_thread_extra)}});
    d.key("MULTI THREAD",
          {{"offset_thread_count", v(f.offset_thread_count)}, {"offset_thread_extra", v(f.offset_thread_extra)}});
    d.key("VOLUME UNIT", {{"volume_in_m3", v(f.volume_in_m3)}});
    d.key("OFFSET VALUE", {{"offset_value", v(f.offset_value)}});
    // Key codes are printed in hexadecimal with at least two digits, the usual notation for
    // virtual-key codes: the default 17 appears as 0x11, and 8 would appear as 0x08. The cast is
    // there because %X takes an unsigned argument.
    d.key("STOP KEY", {{"stop_key", num_format("0x%02X", unsigned(f.stop_key))}});
    d.key("ESCAPE KEY", {{"escape_key", num_format("0x%02X", unsigned(f.escape_key))}});
    d.key("PERSPECTIVE", {{"perspective", v(f.perspective)}});
    d.key("DISCOLORATION MODE", {{"discoloration", v(f.discoloration)}});
    d.key("DISCOLORATION UPPER LEVEL", {{"discoloration_upper", v(f.discoloration_upper)}});
    d.key("DISCOLORATION LOWER LEVEL", {{"discoloration_lower", v(f.discoloration_lower)}});
    d.key("DIFFERENCE AREA", {{"difference_area", v(f.difference_area)}});
    d.key("DIFFERENCE MARGIN", {{"difference_margin", v(f.difference_margin)}});
    d.key("DIFFERENCE DIRECTION", {{"difference_normal", v(f.difference_normal)}});
    d.key("DIFFERENCE COLOR", {{"difference_by_pen", v(f.difference_by_pen)}, {"difference_pen", v(f.difference_pen)}});
    d.key("DIFFERENCE KEEP SAME COLOR", {{"difference_recolour_same", v(f.difference_recolour_same)}});
    d.key("DIFFERENCE OFFSET", {{"difference_offset", v(f.difference_offset)}});
    d.key("IME VERSION", {{"ime_new", v(f.ime_new)}});
    d.key("ANGLE-A", {{"view_azimuth", v(f.view_azimuth)}, {"view_azimuth_start", v(f.view_azimuth_start)}});
    d.key("ANGLE-B", {{"view_elevation", v(f.view_elevation)}, {"view_elevation_start", v(f.view_elevation_start)}});
    d.key("EXPAND RATE", {{"expand_rate", v(f.expand_rate)}});
    d.key("MAX MAGAZINE", {{"max_magazine", v(f.max_magazine)}});
    d.key("THIN COUNT", {{"count", v(f.thin_count.count)}});
    d.key("THIN X-EDGE", {{"add", v(f.thin_count.addXEdge)}});
    d.key("THIN Y-EDGE", {{"add", v(f.thin_count.addYEdge)}});

    const EditorSettings& x = s.editor;
    d.section("ExecEditor");
    // An editor_kind of 99 tells that the program name came from the editor plug-in, which
    // explains a difference from the file.
    d.key("EXEC_PROGRAM", {{"exec_program", q(x.exec_program)}, {"editor_kind", v(x.editor_kind)}});
    d.key("EXEC_OPTION", {{"exec_option", q(x.exec_option)}});
    d.key("EXEC_MACRO_NO", {{"exec_macro_no", v(x.exec_macro_no)}});
    d.key("EXEC_MACRO_NAME", {{"exec_macro_name", q(x.exec_macro_name)}});
    d.key("SELECT OPEN", {{"editor_select_open", v(x.editor_select_open)}});
    d.key("CLOSE END", {{"editor_close_end", v(x.editor_close_end)}});
    // The names must stay in the order of exec_file_editors: tool table, controller, machine,
    // settings, report template, message file. Index 3, for example, pairs EXEC_INI_EDITOR with
    // the program that opens the settings; swapping two names would label the programs wrongly
    // without any error.
    static constexpr const char* kEditors[] = {"EXEC_TTL_EDITOR", "EXEC_CTL_EDITOR", "EXEC_MTL_EDITOR",
                                               "EXEC_INI_EDITOR", "EXEC_DEF_EDITOR", "EXEC_MON_EDITOR"};
    // The bound 6 is the length of both arrays, so a further editor needs the array in
    // EditorSettings, the name list and this bound changed together.
    for (size_t k = 0; k < 6; ++k) d.key(kEditors[k], {{"program", q(x.exec_file_editors[k])}});
    d.section("ExecSelf");
    d.key("EXEC_OPTION", {{"exec_self_option", q(x.exec_self_option)}});

    d.section("Mouse");
    d.key("MOVE SWITCH", {{"move_on_rbutton_down", v(s.mouse.move_on_rbutton_down)}});
    d.key("WHEEL ZOOM", {{"wheel_zoom_reverse", v(s.mouse.wheel_zoom_reverse)}});

    const SaveSettings& w = s.save;
    d.section("Save");
    d.key("DISPLAY", {{"save_display", v(w.save_display)}});
    // The index fixes the meaning: 0 work, 1 tool, 2 line, 3 background. These flags only say
    // which colour groups are written back at exit; the colours themselves are listed under
    // Define.
    d.key("WORK COLOR", {{"flag", v(w.save_colour_flags[0])}});
    d.key("TOOL COLOR", {{"flag", v(w.save_colour_flags[1])}});
    d.key("LINE COLOR", {{"flag", v(w.save_colour_flags[2])}});
    d.key("BACKGROUND", {{"flag", v(w.save_colour_flags[3])}});
    // Height comes before width, as in the key name, so the last two numbers are easily misread.
    // An untouched rectangle prints as (-1,-1,-1,-1).
    d.key("X Y HEIGHT WIDE", {{"window_rect", num_format("(%d,%d,%d,%d)", w.window_rect.x, w.window_rect.y,
                                                          w.window_rect.height, w.window_rect.width)}});
    d.key("SHOW", {{"window_show", v(w.window_show)}});
    d.key("VIEW_P", {{"view_panel", v(w.view_panel)}});
    d.key("VIEW_T", {{"view_tool_window", v(w.view_tool_window)}});

    const SyncSettings& y = s.sync;
    d.section("Sync");
    // The Sync numbers are stored as uint8_t, normally an alias of unsigned char. Widening them
    // hands v a plain integer, so mode 2 arrives as the number 2 and cannot be taken for a
    // character.
    d.key("SYNC MODE", {{"sync_mode", v(int32_t(y.sync_mode))}});
    d.key("SHARE NAME", {{"sync_share_name", q(y.sync_share_name)}});
    d.key("SYNC TOTAL", {{"sync_total", v(int32_t(y.sync_total))}});
    d.key("SYNC NO", {{"sync_index", v(int32_t(y.sync_index))}});
    return d.out;
}
