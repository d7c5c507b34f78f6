// The simple settings dialogs: each sets one group of values on a working copy that OK commits
// and returns 1 for OK, 0 for Cancel (and in batch mode, where nobody answers).
//   127 whether the work view follows the window's size (UPDATE)
//   162 the zoom step rate (EXPAND RATE)
//   137 the sizes of the manual editing tools
//   207 what the program restores at start and saves at exit (the [Save] flags)
//   236 the optional block-skip levels of the controller
//   220 the removed volume, shown
//   273 the merge rule, 219 the pen whose marks are stripped, 272 the pen or paint mark to
//       emphasise: parameters of the work commands that open them
#pragma once
#include <cstdint>
#include <string>

struct App;

int dlg_resize_rule(App& app);        // 127
int dlg_expand_rate(App& app);        // 162
int dlg_tool_parameters(App& app);    // 137
int dlg_initial_condition(App& app);  // 207
int dlg_block_skip(App& app);         // 236
int dlg_cut_volume(App& app);         // 220, over WorkState::removed_volume
int dlg_merge_rule(App& app);         // 273, DialogValues::merge_rule
int dlg_strip_pen(App& app);          // 219, DialogValues::strip_pen (0 while open, and after Cancel)
int dlg_emphasis_pen(App& app);       // 272, DialogValues::emphasis_pen and emphasis_width

// The text of dialog 220 for a volume in cubic millimetres, in the unit of VOLUME UNIT, cut to
// 24 characters.
std::string dlg_volume_text(double volume_mm3, int32_t in_m3);

// The commands that open a settings dialog: StartUpState (207), EditingToolSizes (137), ZoomRate
// (162), FitWhenResized (127) and OptionalBlockSkip (236); their handlers are in
// app/shell/command_handlers.cpp.
