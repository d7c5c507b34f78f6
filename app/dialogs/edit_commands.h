// The work editing commands from their dialogs, and the paint commands: paint all (PaintEverything),
// strip paint (StripPaint), strip a pen (StripPenColour) and the removed volume (RemovedVolume). The batch branches
// of rotate, move and offset are in work_edit.h and surface_commands.h.
#pragma once
#include <cstdint>

struct App;

// The tool sound of an editing command around its redraw: `first` (if any) played to its end,
// then `tool` (to its end with `wait`, else until the window was updated), then after 200 ms the
// put-away sound. Silent without SOUND.
struct ToolSound {
    const char* first = nullptr;
    const char* tool = nullptr;
    const char* put_away = nullptr;
    bool wait = true;
};

// The view after an editing command, outside batch mode: reprojected and drawn in full, with
// the command's sounds around the update.
void app_redraw_with_sound(App& app, const ToolSound& sound);

// Commands from the dialogs: RotateMirrorWork (223), MoveWork (224), OffsetWork (201), CutAtXyz (216). Cancel
// changes nothing; OK runs the operation.
int64_t app_rotate_from_dialog(App& app);
int64_t app_move_from_dialog(App& app);
int64_t app_offset_from_dialog(App& app);
int64_t app_xyz_cut_command(App& app);

// PaintEverything and StripPaint: the paint mark set on, or cleared from, every point; the pens stay.
int64_t app_paint_all_command(App& app, bool paint);
// StripPenColour: the batch step hands the pen in lParam (1 to 7 a pen, 8 all pens; any other is
// refused with a message), else dialog 219 chooses it. No undo snapshot.
int64_t app_strip_pen_command(App& app, int64_t pen);
// RemovedVolume: the volume between the work and its undo copy, shown in dialog 220.
int64_t app_removed_volume_command(App& app);

