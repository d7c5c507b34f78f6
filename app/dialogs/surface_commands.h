// The work commands that move the work's surface or paint where it departs from the basic
// model, with what the shell completes around them: the offset (OffsetWork) with its undo snapshot,
// progress, escape key and view; the difference painting (DifferencePainting) and the emphasis of a pen
// (EmphasisePenPaint); the difference keys L, + and - with their overlay, drawn once on the window or as
// part of every full redraw (DIFFERENCE MODE ALWAYS). The batch steps call the commands with
// their lParam; the dialogs of the window call the app_work_* bodies with what the user chose.
#pragma once
#include <cstdint>

#include "platform/raster.h"
#include "platform/window.h"
#include "work/work_offset.h"

struct App;

// What an offset in the program reports to: the progress display when PROGRESS BAR is on, the
// pump when the window may work during long work, and the escape key (ESCAPE KEY) outside
// batch mode; in batch mode nothing stops it.
struct AppOffsetHost : WorkOffsetHost {
    explicit AppOffsetHost(App& a);
    ~AppOffsetHost() override;
    void progress_open(uint64_t total, std::string_view japanese, std::string_view english) override;
    void progress_add(uint64_t units) override;
    void progress_refresh() override;
    void progress_close() override;
    void pump() override;
    bool stop_requested() override;
    App& app;
    int32_t open = 0;
};

// The offset run of the held work with MULTI THREAD bands.
OffsetRun app_offset_run(App& app, WorkOffsetHost& host);

// Command OffsetWork with lParam 1-3, 11, 12, 21-23 (the batch codes of -XO): they choose direction,
// painted only and soft boundary, another positive code keeps them. lParam 0 is the dialog's
// (app_edit_command).
int64_t app_offset_command(App& app, int64_t code);

// The offset of OFFSET VALUE with the options of WorkState: nothing for 0 or for a horizontal
// offset of an uncut block; else undo saved and, for a shaped work along the normal or
// horizontally, the offset under the progress "Offset" (the escape key cancels it: the work as
// before, "The offset was cancelled."), otherwise the Z offset; then the view. Returns 1 when
// the work moved; 0 when nothing was done, cancelled, or the memory could not be had (reported,
// the work unchanged).
int app_work_offset(App& app);

// Command DifferencePainting of the batch's difference step (-XD): paints. The interactive command is the
// dialog's.
int64_t app_difference_command(App& app, int64_t param);

// Difference painting by the DIFFERENCE settings: the basic model loaded when needed ("Please
// select!" without one), undo saved, the points painted, the marks grown by DIFFERENCE OFFSET,
// the view. A pen that is not 1 to 7 (or 99, the paint) is refused before anything changes.
// Returns 1 when painted.
int app_work_paint_difference(App& app);

// Command EmphasisePenPaint: in batch mode lParam is the pen to emphasise (1 to 7, 99 the paint mark),
// else dialog 272 chooses the pen and the width; the marks are grown by the emphasis width
// after an undo snapshot, and outside batch mode the view is drawn again.
int64_t app_emphasis_command(App& app, int64_t pen);

// The difference key of a key message: 'L', '+' or '-' (letters in both cases, the keypad's
// plus and minus too), else 0.
int32_t app_difference_key_of(const Msg& msg);

// The difference keys: without a basic-model file name nothing; the model loaded when not held
// (a failed load ends the key). DIFFERENCE MODE ALWAYS switches the display state (L both sides,
// + above, - below; the same key again switches it off) and redraws; otherwise the overlay is
// drawn once on the window and stays until the next full redraw.
void app_difference_key(App& app, int32_t key);

