// The definition reload watch: when the user comes back to the window after editing the tool
// table, its holder file, the controller or the machine definition, the changed file is told and
// read again, and the display follows.
#pragma once

struct App;

// Reloads every definition file written since its reader read it (a new last-write time or a new
// size), each after its message, and tells once of a file that was not found. Does nothing while
// a run is running or paused, or while the current folder is not the one the program started in.
void app_watch_definition_files(App& app);
