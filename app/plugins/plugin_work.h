// The work-model modules as the work commands use them: a work-modifier module run on the held
// work (commands ModPlugin1 to ModPlugin3), a work read by a work-reader module, and a work written by a
// work-writer module (save kinds 7 to 9). Every value a module hands back is checked before the
// program takes it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "app/shell/subsystems.h"  // kPlugLoadDeclined, kPlugLoadRefused

struct App;

// Command ModPlugin1 + slot: PARAMETER (0 ends the command), GETBASICMODEL when the module has it
// (after the basic model named is loaded; without one held the command shows "Please select!"
// and changes nothing), the undo copy, then MODWORK on the work's own layers and the refresh
// after a size change. Of the corners the module answers, the origin's X and Y are taken; the
// far corner follows from the origin, the pitch and the counts. A module that answers a grid
// the layers cannot hold (more points than the work had, a side below 2), a pitch that is not
// finite and positive, corners or heights that are not finite gets the work back as it was
// before the call, with a message; the step fails in batch mode. Returns 1 when the work took
// the module's answer.
int app_mod_plugin_run(App& app, int32_t slot);

// The save kind of a filter of the work save dialog: the six fixed kinds, then one filter per
// loaded work-writer slot in slot order (a slot released at window creation has none), which
// gives save kind 7 + its slot.
int32_t app_plug_save_kind_of_filter(const App& app, int32_t filter);
// The first ending of work-writer slot `slot` with its dot, for a name typed without one; ""
// without a loaded slot.
std::string app_plug_save_extension(const App& app, int32_t slot);

// Save kind 7 + slot: PARAMETER (0 saves nothing: silently in the window, a log line and a
// failed step in batch mode), GETBASICMODEL when the module has it (without a basic model held:
// "Please select!", in batch mode as a log line, nothing saved and the step failed),
// GETSAVELEVEL with SAVE_LEVEL, then SAVEWORK into a new file beside `path`, which replaces
// `path` only when the module wrote it; a module that left nothing there fails the save and
// the old file stays whole. Returns 1 when saved, 0 when the module declined, -1 on a failure
// (reported and recorded for the batch exit).
int app_save_through_plugin(App& app, int32_t slot, const std::string& path);

// The work-reader slot (0 to 2) whose endings end `name`, or -1.
int32_t app_plug_load_slot_for_name(const App& app, std::string_view name);

// A work from work-reader slot `slot` (work file kind 6 + slot): PARAMETER (anything but 1 ends
// the load, nothing changed: kPlugLoadDeclined), STARTPOINT, GETWORKSIZE (pitch 0: the pitch is
// chosen as for a model; below 0 ends the load, nothing changed), the grid built beside the held
// work, LOADWORK into it, and the build made the work, its paint and line numbers as the module
// filled them. A size or a corner that is not finite, a box without extent, a grid above the
// limits, or a LOADWORK answer with more points than were given or heights that are not finite
// leave the held work as it was, with a message. Then the control point by the module's start
// point mode. Returns kWorkFileOk, kPlugLoadDeclined (nothing said), kPlugLoadRefused (reported
// here), or a load failure of the work model for the caller to report.
int app_load_plugin_work(App& app, int32_t slot, const std::string& path);

// A basic or merge model from work-reader slot `slot` onto the work's grid (`target`, cellCount
// floats): GETWORKSIZE (pitch 0: the work's pitch) and LOADWORK, straight into the target when
// the model's grid is the work's, else into a grid of its own resampled onto the work. Returns
// kWorkFileOk, or kPlugLoadDeclined, kPlugLoadRefused or kWorkFileNoResources, all reported
// under `caption` but the first.
int app_load_plugin_model(App& app, int32_t slot, const std::string& path, const char* caption, float* target);
