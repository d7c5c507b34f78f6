// The dialogs of the work editing commands; see edit_dialogs.h.
#include "app/dialogs/edit_dialogs.h"

#include <cmath>

#include "app/shell/app.h"
#include "app/dialogs/dialog_numbers.h"
#include "app/dialogs/dialogs.h"
#include "core/lang.h"
#include "platform/numtext.h"

namespace {

using E = DialogEventKind;

// ---- 223: rotate or mirror ----

constexpr std::array<int32_t, 5> kRotateRadios{1040, 1041, 1042, 1038, 1039};

// Clicks change `copy` alone, and OK writes it through the reference, so Cancel leaves the stored
// mode as it was. A stored mode outside 1 to 5 opens as 1, which also keeps the table index in
// init within bounds.
struct RotateMirror : DialogLogic {
    explicit RotateMirror(int32_t& m) : mode(m), copy(m >= 1 && m <= 5 ? m : 1) {}
    int32_t& mode;
    int32_t copy;
    void init(DialogView& view) override { view.check_radio(kRotateRadios, kRotateRadios[size_t(copy - 1)]); }
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Cancel) return 0;
        if (e.kind == E::Ok) {
            mode = copy;
            return 1;
        }
        for (size_t k = 0; k < kRotateRadios.size(); ++k) {
            if (e.kind != E::Clicked || e.id != kRotateRadios[k]) continue;
            // The mode is the place in kRotateRadios plus one, not the order of the ids: a click
            // on 1040 gives 1, one on 1038 gives 4. Reordering the table would change the meaning
            // of the stored modes.
            copy = int32_t(k) + 1;
            view.check_radio(kRotateRadios, e.id);
        }
        return kDialogGoOn;
    }
};

// ---- 224: move ----

constexpr std::array<int32_t, 2> kMoveRadios{1043, 1044};
constexpr std::array<int32_t, 3> kMoveAmounts{1045, 1046, 1047};
// The ids are not in numeric order: 1050 is Y and 1049 is Z. The place in the table is the index
// into move_target.
constexpr std::array<int32_t, 3> kMoveTargets{1048, 1050, 1049};  // X, Y, Z

struct Move : DialogLogic {
    Move(EditDialogValues& v, const WorkGrid& w) : values(v), work(w) {}
    EditDialogValues& values;
    const WorkGrid& work;
    // Only the three fields of the chosen mode can be edited; the other three stay visible but
    // disabled.
    void show_mode(DialogView& view) const
    {
        const bool by_amounts = values.move_mode != 2;
        view.check_radio(kMoveRadios, by_amounts ? 1043 : 1044);
        for (int32_t id : kMoveAmounts) view.set_enabled(id, by_amounts);
        for (int32_t id : kMoveTargets) view.set_enabled(id, !by_amounts);
    }
    void init(DialogView& view) override
    {
        // Whatever is not 2 becomes 1 here, so on_event can rely on the mode being 1 or 2.
        if (values.move_mode != 2) values.move_mode = 1;
        for (size_t k = 0; k < 3; ++k) dlg_set_item_double(view, kMoveAmounts[k], "%8.3f", values.move_amount[k]);
        // The amounts come back as last entered, but the target fields start from the work's
        // present minimum corner, not from the last target.
        const std::array<double, 3> corner{work.originX, work.originY, work.bottomZ};
        for (size_t k = 0; k < 3; ++k) dlg_set_item_double(view, kMoveTargets[k], "%8.3f", corner[k]);
        show_mode(view);
    }
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Cancel) return 0;
        if (e.kind == E::Ok) {
            const bool by_amounts = values.move_mode == 1;
            // Just the array of the chosen mode is overwritten; the other keeps its earlier
            // values.
            std::array<double, 3>& out = by_amounts ? values.move_amount : values.move_target;
            for (size_t k = 0; k < 3; ++k) out[k] = dlg_get_item_double(view, (by_amounts ? kMoveAmounts : kMoveTargets)[k]);
            return 1;
        }
        // The mode is taken at once, not on a copy.
        if (e.kind == E::Clicked && (e.id == 1043 || e.id == 1044)) {
            // A Cancel after this click therefore keeps the new mode for the next opening, while
            // the numbers typed are dropped.
            values.move_mode = e.id == 1043 ? 1 : 2;
            show_mode(view);
        }
        return kDialogGoOn;
    }
};

// ---- 201: offset ----

constexpr std::array<int32_t, 3> kOffsetRadios{204, 205, 207};  // normal, Z, horizontal
constexpr int32_t kPaintOnlyBox = 1264, kSoftBox = 1265;

// The direction and the value are written on OK, while the two box flags are changed directly in
// `state`. `value` refers to the offset in the settings, so it is kept between calls there and not
// in EditDialogValues.
struct Offset : DialogLogic {
    Offset(WorkState& s, float& v, bool undo) : state(s), value(v), undo_kept(undo) {}
    WorkState& state;
    float& value;
    bool undo_kept;
    int32_t copy = 1;
    void show(DialogView& view) const
    {
        view.check_radio(kOffsetRadios, kOffsetRadios[size_t(copy - 1)]);
        view.set_checked(kPaintOnlyBox, state.offset_paint_only != 0);
        view.set_checked(kSoftBox, state.offset_soft != 0);
        // The soft option needs painted-only to be on and a direction other than Z (2), so its box
        // follows both after each click.
        view.set_enabled(kSoftBox, state.offset_paint_only != 0 && copy != 2);
    }
    void init(DialogView& view) override
    {
        copy = state.offset_direction >= 1 && state.offset_direction <= 3 ? state.offset_direction : 1;
        // The normal offset works from the undo copy: without the undo layer it cannot be had.
        if (!undo_kept) {
            // Z is preselected whatever direction was stored. Just the normal radio is disabled,
            // so horizontal can still be picked.
            copy = 2;
            view.set_enabled(204, false);
        }
        dlg_set_item_double(view, 206, "%8.3f", value);
        show(view);
    }
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Cancel) return 0;
        if (e.kind == E::Ok) {
            state.offset_direction = copy;
            value = num_to_float(dlg_get_item_double(view, 206));
            return 1;
        }
        if (e.kind != E::Clicked) return kDialogGoOn;
        for (size_t k = 0; k < kOffsetRadios.size(); ++k)
            if (e.id == kOffsetRadios[k]) copy = int32_t(k) + 1;
        // The two boxes act at once; Cancel does not restore them.
        if (e.id == kPaintOnlyBox) {
            state.offset_paint_only = state.offset_paint_only ? 0 : 1;
            // With painted-only off the soft box is disabled and the user could not clear it, so
            // the flag is cleared along with it.
            if (!state.offset_paint_only) state.offset_soft = 0;
        }
        if (e.id == kSoftBox) state.offset_soft = state.offset_soft ? 0 : 1;
        show(view);
        return kDialogGoOn;
    }
};

// ---- 216: the XYZ cut ----

constexpr std::array<int32_t, 4> kCutBoxes{1255, 1256, 1257, 1258};   // XMAX, YMAX, XMIN, YMIN
constexpr std::array<int32_t, 4> kCutFields{1016, 1018, 1015, 1017};
constexpr std::array<int32_t, 4> kCutBars{1253, 1254, 1251, 1252};
constexpr int32_t kZTopField = 1014, kZBottomField = 1019, kDropBox = 1181, kFollowBox = 1182;

void dlg_msg_cannot_enlarge(App& app)
{
    app.messages.message_box(ui_text("大きくすることは出来ません", "It cannot enlarge."), "velmor");
}

// The four limits share one index k through the id tables, `limits` and cut_enabled: 0 X maximum,
// 1 Y maximum, 2 X minimum, 3 Y minimum. `limits` points into `values`, so edits land there at
// once, even if Cancel follows; init sets them afresh at each opening.
struct XyzCut : DialogLogic {
    XyzCut(App& a, EditDialogValues& v, const WorkGrid& w)
        : app(a), values(v), work(w), limits{&v.cut_max_x, &v.cut_max_y, &v.cut_min_x, &v.cut_min_y}
    {
    }
    App& app;
    EditDialogValues& values;
    const WorkGrid& work;
    std::array<double*, 4> limits;

    double extent(size_t k) const
    {
        // The order must match the id tables and `limits`: the maxima at 0 and 1, the minima two
        // places further on.
        const double e[4] = {work.maxX, work.maxY, work.originX, work.originY};
        return e[k];
    }
    // The axis of limit k (0 X, 1 Y), its maximum and its minimum.
    static size_t axis(size_t k) { return k % 2; }
    // For either limit of an axis this gives that axis's maximum, and min_of its minimum: k = 3 (Y
    // minimum) has axis 1, so its maximum is limit 1 and its minimum limit 3.
    double& max_of(size_t k) { return *limits[axis(k)]; }
    double& min_of(size_t k) { return *limits[axis(k) + 2]; }
    double pitch() const { return work.pitch; }

    void show_limit(DialogView& view, size_t k) const { dlg_set_item_double(view, kCutFields[k], "%9.3f", *limits[k]); }
    void enable_limit(DialogView& view, size_t k, bool on) const
    {
        view.set_enabled(kCutFields[k], on);
        view.set_enabled(kCutBars[k], on);
    }

    // What a repaint does: every enabled limit snapped to the grid within its bounds.
    void snap(DialogView& view)
    {
        // Written as a negation so that a pitch that is not a number is turned away as well as
        // zero and negative ones.
        if (!(pitch() > 0.0)) return;
        // The minima first: a maximum then never leaves the work for a minimum typed past it.
        for (size_t k : {2u, 3u, 0u, 1u}) {
            // A limit that is off already holds the work's extent and is left alone.
            if (!values.cut_enabled[k]) continue;
            const size_t a = axis(k);
            const double lo = extent(a + 2), hi = extent(a);
            const double snapped = k < 2 ? dlg_snap_cut_max(*limits[k], min_of(k), lo, hi, pitch())
                                         : dlg_snap_cut_min(*limits[k], max_of(k), lo, pitch());
            // An unchanged limit is not written back, so the text in its field stays as typed.
            if (snapped == *limits[k]) continue;
            *limits[k] = snapped;
            show_limit(view, k);
        }
    }

    void init(DialogView& view) override
    {
        values.zcut_top = num_to_float(work.topZ);
        values.zcut_bottom = num_to_float(work.bottomZ);
        dlg_set_item_double(view, kZTopField, "%12.5f", values.zcut_top);
        dlg_set_item_double(view, kZBottomField, "%12.5f", values.zcut_bottom);
        // Each opening starts with the four limits off and at the work's extents, and with both
        // options cleared; nothing of an earlier cut is carried over.
        values.cut_enabled = {};
        values.cut_drop = values.cut_follow = 0;
        const bool can_snap = pitch() > 0.0;
        for (size_t k = 0; k < 4; ++k) {
            *limits[k] = extent(k);
            show_limit(view, k);
            enable_limit(view, k, false);
            view.set_checked(kCutBoxes[k], false);
            // The limits step and snap by the pitch: without one they stay off.
            view.set_enabled(kCutBoxes[k], can_snap);
        }
        view.set_checked(kDropBox, false);
        view.set_checked(kFollowBox, false);
    }

    // Moves a limit by one pitch. Going outward past the work brings the message; going inward, a
    // step that would bring the limits closer than one pitch is ignored silently. With a pitch of
    // 0.5 and a minimum of 4, a maximum of 5 steps down to 4.5 and then stays.
    void step(DialogView& view, size_t k, bool up)
    {
        const double p = pitch();
        double& v = *limits[k];
        const size_t a = axis(k);
        if (k < 2) {
            if (up && v < extent(a)) v += p;
            else if (up) dlg_msg_cannot_enlarge(app);
            else if (v > min_of(k) + p) v -= p;
        } else {
            if (!up && v > extent(a + 2)) v -= p;
            else if (!up) dlg_msg_cannot_enlarge(app);
            else if (v < max_of(k) - p) v += p;
        }
        show_limit(view, k);
    }

    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Cancel) return 0;
        // Typing returns before the snap below, so a half-typed number is not corrected under the
        // user's hands; the next event of another kind snaps it.
        if (e.kind == E::Changed) {
            if (e.id == kZTopField) values.zcut_top = num_to_float(dlg_get_item_double(view, kZTopField));
            if (e.id == kZBottomField) values.zcut_bottom = num_to_float(dlg_get_item_double(view, kZBottomField));
            for (size_t k = 0; k < 4; ++k)
                if (e.id == kCutFields[k] && values.cut_enabled[k]) *limits[k] = dlg_get_item_double(view, e.id);
            return kDialogGoOn;
        }
        // Whatever else happens, the dialog is drawn again first.
        snap(view);
        // The limits were snapped just above, so OK hands over corrected values; only the Z fields
        // are read again, and they are not checked against the work.
        if (e.kind == E::Ok) {
            values.zcut_top = num_to_float(dlg_get_item_double(view, kZTopField));
            values.zcut_bottom = num_to_float(dlg_get_item_double(view, kZBottomField));
            return 1;
        }
        for (size_t k = 0; k < 4; ++k) {
            if (e.kind == E::Clicked && e.id == kCutBoxes[k] && pitch() > 0.0) {
                values.cut_enabled[k] = values.cut_enabled[k] ? 0 : 1;
                view.set_checked(kCutBoxes[k], values.cut_enabled[k] != 0);
                // Switching a limit off puts the work's extent back, so that the value no longer
                // narrows the window when the command passes all four.
                if (!values.cut_enabled[k]) {
                    *limits[k] = extent(k);
                    show_limit(view, k);
                }
                enable_limit(view, k, values.cut_enabled[k] != 0);
            }
            if ((e.kind == E::LineUp || e.kind == E::LineDown) && e.id == kCutBars[k] && values.cut_enabled[k])
                step(view, k, e.kind == E::LineUp);
        }
        // Both option boxes act on the stored flags at once; init clears them at the next opening.
        if (e.kind == E::Clicked && e.id == kDropBox) {
            values.cut_drop = values.cut_drop ? 0 : 1;
            view.set_checked(kDropBox, values.cut_drop != 0);
        }
        if (e.kind == E::Clicked && e.id == kFollowBox) {
            values.cut_follow = values.cut_follow ? 0 : 1;
            view.set_checked(kFollowBox, values.cut_follow != 0);
        }
        return kDialogGoOn;
    }
};

// ---- 235: the swing of a model being loaded ----

constexpr std::array<int32_t, 3> kSwingRadios{1141, 1142, 1143};
constexpr std::array<int32_t, 3> kSwingCentre{1146, 1147, 1149};  // X, Y, Z

// Rounds to single precision but keeps the type double: 0.1 becomes about 0.1000000015.
double single(double v) { return double(num_to_float(v)); }

// The axis is chosen on `copy` and stored on OK together with the centre and the angle, so Cancel
// changes none of them.
struct Swing : DialogLogic {
    Swing(EditDialogValues& v, int32_t k) : values(v), kind(k) {}
    EditDialogValues& values;
    int32_t kind;
    int32_t copy = 0;
    // A work file, a plug-in format or a .DME model has no Z swing.
    bool without_z() const { return kind == 1 || kind >= 6; }
    void show(DialogView& view) const
    {
        view.check_radio(kSwingRadios, kSwingRadios[size_t(copy)]);
        // The centre's coordinate along the swing axis is disabled, since a rotation about an axis
        // does not depend on where along it the centre lies: for axis X (0) only Y and Z can be
        // entered.
        for (size_t k = 0; k < 3; ++k) view.set_enabled(kSwingCentre[k], int32_t(k) != copy);
    }
    void init(DialogView& view) override
    {
        // `copy` indexes kSwingRadios, so a stored axis outside 0 to 2 falls back to X.
        copy = values.swing_axis >= 0 && values.swing_axis <= 2 ? values.swing_axis : 0;
        if (without_z()) {
            view.set_visible(1143, false);
            // A stored Z axis would select the hidden radio, so X is taken instead. The stored
            // axis itself changes only on OK.
            if (copy == 2) copy = 0;
        }
        for (size_t k = 0; k < 3; ++k) dlg_set_item_double(view, kSwingCentre[k], "%8.3f", values.swing_centre[k]);
        dlg_set_item_double(view, 1148, "%8.3f", values.swing_angle);
        show(view);
    }
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Cancel) return 0;
        if (e.kind == E::Ok) {
            values.swing_axis = copy;
            // The disabled coordinate is read back too, so all three are stored.
            for (size_t k = 0; k < 3; ++k) values.swing_centre[k] = single(dlg_get_item_double(view, kSwingCentre[k]));
            values.swing_angle = single(dlg_get_item_double(view, 1148));
            return 1;
        }
        for (size_t k = 0; k < 3; ++k)
            if (e.kind == E::Clicked && e.id == kSwingRadios[k]) copy = int32_t(k);
        show(view);
        return kDialogGoOn;
    }
};

// ---- 159: the turn-over of a model being loaded ----

constexpr std::array<int32_t, 2> kReverseRadios{161, 162};
constexpr std::array<int32_t, 3> kKeepBoxes{1330, 1331, 1332};

// The direction and the keep flags are both edited as copies and stored together on OK. A stored
// direction other than 2 opens as 1.
struct Reverse : DialogLogic {
    Reverse(EditDialogValues& v, int32_t k) : values(v), kind(k), direction(v.reverse_direction == 2 ? 2 : 1), keep(v.turn_keep) {}
    EditDialogValues& values;
    int32_t kind;
    int32_t direction;
    std::array<int32_t, 3> keep;
    void show(DialogView& view) const
    {
        view.check_radio(kReverseRadios, direction == 2 ? 162 : 161);
        for (size_t k = 0; k < 3; ++k) view.set_checked(kKeepBoxes[k], keep[k] != 0);
    }
    void init(DialogView& view) override
    {
        // An STL model has no marks to keep.
        for (int32_t id : kKeepBoxes) view.set_enabled(id, kind != 2);
        show(view);
    }
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Cancel) return 0;
        if (e.kind == E::Ok) {
            values.reverse_direction = direction;
            values.turn_keep = keep;
            return 1;
        }
        if (e.kind != E::Clicked) return kDialogGoOn;
        if (e.id == 161 || e.id == 162) direction = e.id == 161 ? 1 : 2;
        for (size_t k = 0; k < 3; ++k)
            if (e.id == kKeepBoxes[k]) keep[k] = keep[k] ? 0 : 1;
        show(view);
        return kDialogGoOn;
    }
};

// Rounds to the nearest grid point, halves upward: with origin 10 and pitch 0.5, 11.3 gives
// trunc(2.6 + 0.5) = 3 steps, so 11.5, and 11.2 gives 2 steps, so 11.0. Truncation rounds this way
// only for values at or above the origin, and the pitch must not be zero.
double snap_to_grid(double v, double origin, double pitch)
{
    return origin + std::trunc((v - origin) / pitch + 0.5) * pitch;
}

}  // namespace

// The bounds are tested before the grid, and a bound is returned as it is, without rounding. With
// a work from 0 to 10, a minimum of 3 and pitch 1: 12 gives 10, 2 gives 4, and 6.6 gives 7.
double dlg_snap_cut_max(double v, double other_min, double work_min, double work_max, double pitch)
{
    if (!(pitch > 0.0)) return v;
    if (v > work_max) return work_max;
    if (v < other_min + pitch) return other_min + pitch;
    return snap_to_grid(v, work_min, pitch);
}

// The mirror case of dlg_snap_cut_max. With a work minimum of 0, a maximum of 8 and pitch 1: -1
// gives 0, 7.6 gives 7, and 3.4 gives 3. The first test also keeps values below the origin away
// from snap_to_grid.
double dlg_snap_cut_min(double v, double other_max, double work_min, double pitch)
{
    if (!(pitch > 0.0)) return v;
    if (v < work_min) return work_min;
    if (v > other_max - pitch) return other_max - pitch;
    return snap_to_grid(v, work_min, pitch);
}

int dlg_rotate_mirror(App& app)
{
    // The logic object lives on the stack for this one run; what must outlast it is written
    // through its reference into app.dialogs.edit.
    RotateMirror logic(app.dialogs.edit.rotate_mode);
    return app_dialog_run(app, 223, logic);
}

int dlg_move(App& app)
{
    Move logic(app.dialogs.edit, app.work);
    return app_dialog_run(app, 224, logic);
}

int dlg_offset(App& app)
{
    // The dialog needs to know whether the undo layer is kept, because that decides if the normal
    // offset can be chosen.
    Offset logic(app.work_state, app.settings.define.offset_value, app.work.config.keepUndoLayer != 0);
    return app_dialog_run(app, 201, logic);
}

int dlg_xyz_cut(App& app)
{
    // The app itself is handed over too, for the message shown when a step would go beyond the
    // work.
    XyzCut logic(app, app.dialogs.edit, app.work);
    return app_dialog_run(app, 216, logic);
}

int dlg_swing(App& app, int32_t kind)
{
    Swing logic(app.dialogs.edit, kind);
    return app_dialog_run(app, 235, logic);
}

int dlg_reverse(App& app, int32_t kind)
{
    // `kind` only decides whether the keep boxes are enabled; the choices go to app.dialogs.edit
    // for the loading code to use.
    Reverse logic(app.dialogs.edit, kind);
    return app_dialog_run(app, 159, logic);
}
