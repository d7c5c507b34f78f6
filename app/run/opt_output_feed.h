// What the App feeds the optimising run's outputs (the App's side; the outputs themselves are
// links/opt_output.h): names from the settings and the NC path, the current tool, the work under
// an escape and the interpreter's move at every step.
#pragma once
#include <cstdint>
#include <string>

struct App;

// The targets of the optimised NC and the cut data for the settings now (empty when not written).
std::string app_opt_nc_target(const App& app);
std::string app_opt_cut_target(const App& app);

// Refuses outputs that would replace the NC program being read or leave their folder: tells it
// (a box, or a log line with batch exit 5) and returns false.
bool app_opt_check_names(App& app);

// The run's hooks.
void app_opt_open(App& app);
void app_opt_step(App& app, int32_t cut, int32_t step);
void app_opt_start_position(App& app);
void app_opt_block_words(App& app, int32_t tWord, int32_t mWord, int32_t sValue);
void app_opt_cut_data_tool(App& app, int32_t tool);
// The end of the run: renamed over their targets unless a batch run ended early.
void app_opt_close(App& app);
// Outside batch mode the files asked for are opened with the associated program.
void app_opt_open_results(App& app, bool optNc, bool cutData);
