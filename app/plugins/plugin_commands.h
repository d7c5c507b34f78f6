// The plug-in host as the program uses it: loading at start-up, the menu items at window
// creation, FREE and release at the end, the reader's records, and the run through a simulation
// module (commands SimPlugin1 to SimPlugin3).
#pragma once
#include <cstdint>
#include <string>

#include "app/base/progress.h"
#include "app/shell/subsystems.h"
#include "core/command_line.h"
#include "links/plugin_host.h"
#include "nc/nc_state.h"

struct App;

// Start-up: the modules of the program folder (App.start.program_dir).
void app_plug_load(App& app);
// Once the command line and the settings are read: which module files were not loaded for
// their owner or permissions, and why (a box, or the log when nobody is there to click it).
void app_plug_tell_refused(App& app);
// What the command line learns of the loaded modules (the MOD file-name table).
void app_plug_command_line_env(const App& app, CommandLineEnvironment& env);
// Window creation: INIT, KIND and MENUITEM, then the SIM items into 加工 at 6 + slot (greyed, with
// the F8 and F9 hints for slots 0 and 1), the MOD items into 被切削材 at 13 + slot and, with
// vlnccom, its switch at the top of 設定ファイル.
void app_plug_init(App& app);
void app_plug_free(App& app);
void app_plug_unload(App& app);
bool app_plug_slot_loaded(const App& app, PluginFamily family, int32_t slot);

// The selected reader's OPEN for the program (1), or 0 when no reader is selected or loaded.
int app_plug_read_open(App& app);
// One record of the selected reader, as the interpreter reads it; 0 without one (the program
// ended). Its text buffer is zeroed and cut at its last byte; a colour index outside the
// module's colours is none.
int32_t app_plug_read_record(App& app, PluginMove& record);
// The selected reader's CLOSE, when it has one.
void app_plug_read_close(App& app);
// What the progress display asks of the selected reader; null without one.
ProgressSources* app_plug_progress_sources(App& app);

// Commands SimPlugin1 + slot: the NC program through the slot's simulation module.
RunOutcome app_run_plugin(App& app, int32_t slot);

// The threshold of X or Y change above which a line or rapid goes to the module whole.
constexpr double PLUGIN_MIN_XY_STEP = 0.1;
