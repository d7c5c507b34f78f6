// The definition reload watch: when the user comes back to the window after editing the tool
// table, its holder file, the controller or the machine definition, the changed file is told and
// read again, and the display follows.
#pragma once

struct App;

// Reloads every definition file written since its reader read it (a new last-write time or a new
// size), each after its message, and tells once of a file that was not found. Does nothing while
// a run is running or paused, or while the current folder is not the one the program started in.
void app_watch_definition_files(App& app);

// A definition file read again with what follows it in the window; the watch and the commands
// that choose a file share them. Each clears the drop flag.
// The tool table: the title and "toolchg.wav" (the tool itself is redrawn by app_redraw_tool).
void app_tool_table_read_again(App& app);
// The controller: "workset.wav" and the whole window repainted, so that the panel shows its name.
void app_controller_read_again(App& app);
// The machine: the initial tool selected again for it, the title, "workset.wav", the tool redrawn.
void app_machine_read_again(App& app);
// The tool window repainted and, with a work held and TOOL DISPLAY on, the tool in the view.
void app_redraw_tool(App& app);
