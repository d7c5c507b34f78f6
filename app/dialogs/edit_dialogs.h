// The dialogs of the work editing commands: rotate or mirror (223), move (224), offset (201)
// and the XYZ cut (216). Each edits the values below (or the offset's settings) and returns 1
// when the operation is to run, 0 when it is cancelled (and in batch mode, where nobody answers).
#pragma once
#include <array>
#include <cstdint>

struct App;
class DialogView;

// What the dialogs keep between calls.
struct EditDialogValues {
    int32_t rotate_mode = 1;                 // 1 +90, 2 180, 3 -90 degrees, 4 mirror in X, 5 in Y
    int32_t move_mode = 1;                   // 1 by the amounts, 2 to the minimum corner
    std::array<double, 3> move_amount{};     // X, Y, Z
    std::array<double, 3> move_target{};     // minimum X, Y, Z
    // The XYZ cut: the Z level and minimum, the window with its enable flags (X maximum,
    // Y maximum, X minimum, Y minimum) and the two option flags.
    float zcut_top = 0, zcut_bottom = 0;
    double cut_max_x = 0, cut_max_y = 0, cut_min_x = 0, cut_min_y = 0;
    std::array<int32_t, 4> cut_enabled{};
    int32_t cut_drop = 0, cut_follow = 0;
    int32_t painted_all = 0;                 // 1 after paint all, 0 after strip paint
    // The swing of a model being loaded: axis 0 X, 1 Y, 2 Z, the centre and the angle, each in
    // single precision.
    int32_t swing_axis = 0;
    std::array<double, 3> swing_centre{};
    double swing_angle = 90.0;
    // The turn-over of a model being loaded: 1 about X, 2 about Y; keep paint, pen colours,
    // cut-direction colours.
    int32_t reverse_direction = 1;
    std::array<int32_t, 3> turn_keep{};
};

int dlg_rotate_mirror(App& app);  // 223: EditDialogValues::rotate_mode
int dlg_move(App& app);           // 224: the move mode, amounts or target corner
int dlg_offset(App& app);         // 201: the direction, the painted-only options, OFFSET VALUE
int dlg_xyz_cut(App& app);        // 216: the Z values, the window, the option flags
// 235 and 159 for the model being loaded, of WorkFileKind `kind`: the swing (without the Z axis
// for a work file, a plug-in format or a .DME model: kind 1, or 6 and above) and the turn-over
// (the keep boxes disabled for an STL model, kind 2).
int dlg_swing(App& app, int32_t kind);
int dlg_reverse(App& app, int32_t kind);

// The XYZ cut's limits against the work and the pitch, as the dialog snaps them whenever it is
// drawn and on OK: a maximum within (its minimum + p .. the work's maximum), a minimum within
// (the work's minimum .. its maximum - p), each on the grid from the work's minimum. Returns
// the value to show; with a pitch of 0 or less the value stays as it is.
double dlg_snap_cut_max(double v, double other_min, double work_min, double work_max, double pitch);
double dlg_snap_cut_min(double v, double other_max, double work_min, double pitch);
