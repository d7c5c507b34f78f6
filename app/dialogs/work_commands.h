// The work commands the shell carries out itself: loading the work from the work dialog, a drop
// or the command line (with no name, a new block of the work box), the basic model, the merge
// of a model into the work, and saving the work from the save dialog or in a save kind.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/command_ids.h"
#include "work/work_load.h"

struct App;

// What the work model's long loads report to here: the progress display when PROGRESS BAR is
// on, and the window's pump when the program lets the window work during long work.
struct AppLoadHost : WorkLoadHost {
    explicit AppLoadHost(App& a) : app(a) {}
    void progress_open(uint64_t total, std::string_view japanese, std::string_view english) override;
    void progress_add(uint64_t units) override;
    void progress_refresh() override;
    void progress_close() override;
    void pump() override;
    App& app;
    int32_t open = 0;
};

// Holds the run gate closed while long work that pumps runs (a load, a model): commands that
// would change the work, its sources or start a run are refused, input only feeds the key
// table, and a close request waits for the end of the work.
struct AppWorkScope {
    explicit AppWorkScope(App& a);
    ~AppWorkScope();
    AppWorkScope(const AppWorkScope&) = delete;
    AppWorkScope& operator=(const AppWorkScope&) = delete;
    App& app;
    bool closed = false;
};

// Command LoadWork. Without a file named by a drop or the command line, the work dialog offers
// the work folder; a cancel changes nothing but the one-shot flags of a load. A named file is
// looked up in the work folder (then, when the user accepts, in the program folder); a missing
// one is reported ("The Work data does not exist.", a log line in the unattended modes) and
// state.work_loaded stays 0. The file's kind follows its name: a .DMF or .DMFZ work file (a
// compressed one by its content, a .DMFZ that is not compressed is refused), a .DME model, or
// an STL model whose content decides (a file that is no STL gets "Data Destroyed!"). The
// command line's swing (-DX, -DY, -DZ) turns the load and its turn-over (-DPX, -DPY) turns the
// loaded work over. The new work is built beside the held one and replaces it only when it is
// complete: a refused file leaves the held work, its layers, its file name and the menu as they
// were (no work at all only after an allocation failure). A loaded file becomes the work file
// and gives the work title name; one chosen in the dialog also becomes the basic model unless
// BASIC MODEL or -K fixed one. An empty name makes a uniform block of the work box
// (settings.dmf.block_min..block_max) through app_size_work_grid and app_set_up_work_grid. The
// control point then follows NEW CONTROL POINTD unless the command line gave it; undo is
// saved, STL FILTER or BOTTOM FILTER applied, and with STL CHECK the facets of an STL file are
// drawn over the work. A failure is recorded for the batch exit.
// `id` LoadWorkTurnAxis and LoadWorkTurnOver are the turned loads of the menu: after the work dialog, dialog 235 (the
// swing the file is read with) or 159 (the turn-over of the loaded work, with "press.wav")
// follows, offering what the chosen file's kind allows; a cancel of either changes nothing. A
// work so turned leaves no basic model. A drop or the command line skips both dialogs.
int64_t app_load_work(App& app, uint32_t id = cmd_id(CommandId::LoadWork));

// The basic model: the one held when it fits the work's grid, else the file the command line
// (-K), the settings (BASIC MODEL) or a drop named, loaded onto the work's grid. Returns 1 when
// a basic model is held afterwards; 0 when none is named or it did not load (reported).
int app_basic_model(App& app);

// Command BasicModel: the dropped file, else the one chosen in the basic-model dialog, becomes the
// basic model (no longer fixed by the settings); a failed load keeps the model and its file
// held before.
int64_t app_choose_basic_model(App& app);

// Command MergeWork. lParam 1 (Higher) or -1 (Lower), from the batch step -XAH or -XAL: the model
// the command line named is loaded onto the work's grid and merged into the work after an undo
// snapshot. lParam 0: the model is chosen in the work dialog and the rule in dialog 273, and the
// merged work is redrawn.
int64_t app_merge_model(App& app, int64_t rule);

// Command SaveWork. With a save kind (1 .DMF, or .DMFZ by the name; 2 to 4 STL; 5, 6 VRML) it writes
// the work to the command line's output file, which lands in the start-up work folder when it
// names no folder. With 0 the save dialog proposes the work file's name without its extension
// (else the last output) and its filter gives the kind; a name typed without an extension takes
// the filter's (".dmf", ".stl", ".wrl"), and a .DMFZ name is compressed here too. A failed save
// keeps any old file whole, is reported and recorded for the batch exit.
int64_t app_save_work(App& app, int64_t kind);

// Raises PITCH(MOVE) to the smallest step a grid of `workPitch` can show (a thousandth of it,
// at least MINIMUM PITCH(WORK)) and says so in the log, so that a tiny move pitch cannot make a
// run step for ever. Called when the pitches are read and whenever a work sets the grid pitch.
void app_limit_move_pitch(App& app, double workPitch);
