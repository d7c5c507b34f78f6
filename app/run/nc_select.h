// Choosing the NC program (commands SelectNcProgram and SelectNcAndFitWork): from the NC file dialog, a drop or the
// command line, through one path that finds the file, resets the reading state, enables the run
// commands and decides whether a work is fitted to the program; and the run keys F5, F6 and F7.
#pragma once
#include <cstdint>

#include "platform/window.h"

struct App;

// Commands SelectNcProgram and SelectNcAndFitWork. Without a program named by the command line or a drop, the NC file
// dialog offers the NC folder with the pattern Target_NCfile of [NCdata] (read from the settings
// file at each selection, "*.NC" by default). A named program is looked up in the NC folder, with
// ".NC" appended, then (when the user accepts) in the program folder; a missing one is reported
// (NC alarm 101; at the unattended levels a log line and the end of the program). Every
// selection, a cancelled dialog too, resets the reading state; a chosen program becomes current
// with the run commands enabled, the title and the panel's NC cells renewed, and a memory-held
// program read again. Then the work decision: a later program on a held work (SelectNcProgram) clears the
// line numbers of the cells; with no work SelectNcProgram offers the fitting, and SelectNcAndFitWork fits a work to
// the program, asking first when a work is held (app_fit_work_to_program). SELECT OPEN opens
// the program in the editor.
int64_t app_select_nc_program(App& app, uint32_t id);

// Whether app_fit_work_to_program can fit a work in this build.
bool app_fit_work_available();

// Fits a new work to the program, for command `id` (SelectNcProgram or SelectNcAndFitWork, or an unattended run): the
// data check's box of the cutting moves (without any in X or Y, of the rapids: 10 deep, its top
// 5 below the lowest rapid), widened by WORK MARGIN(X) and (Y), 10 below the lowest cut and
// WORK MARGIN(Z) above, on a grid of whole cells; the control point where the program starts.
// An NC alarm of the check or a program that moves nowhere is told and changes nothing. Returns
// 1 when a work was fitted, else 0.
int app_fit_work_to_program(App& app, uint32_t id);

