// The work definition dialogs 148 and 275; see work_dialogs.h.
#include "app/dialogs/work_dialogs.h"

#include <array>

#include "app/shell/app.h"
#include "app/dialogs/dialog_numbers.h"
#include "app/dialogs/dialogs.h"
#include "app/dialogs/offset_dialogs.h"
#include "app/dialogs/pitch_dialogs.h"
#include "core/lang.h"
#include "platform/numtext.h"
#include "platform/profile.h"

namespace {

using E = DialogEventKind;

// Both dialogs carry these control ids, so the shared base class can fill and read them without
// knowing which of the two is open.
constexpr int32_t kPitchField = 140;
constexpr int32_t kPitchDetail = 1350;
// The order carries meaning: a radio's index here is the value stored in new_control_point, so
// 1243 at index 1 stands for rule 1, the current point raised to the top.
constexpr std::array<int32_t, 3> kRuleRadios{1242, 1243, 1244};
constexpr int32_t kPointText = 1246;
constexpr int32_t kPointButton = 1245;

// What 148 and 275 share: the pitch field, the control-point rule and the specified point.
struct WorkBoxDialog : DialogLogic {
    explicit WorkBoxDialog(App& a) : app(a) {}
    App& app;

    // Fills the shared controls first, then hands over to init_box for the fields of the dialog at
    // hand.
    void init(DialogView& view) override
    {
        DefineSettings& d = app.settings.define;
        dlg_set_item_double(view, kPitchField, "%5.3f", d.work_pitch_setting);
        view.set_enabled(kPitchField, d.work_pitch_auto == 0);
        // The range test guards the array index below; a rule outside 0 to 2 leaves the radios as
        // they are instead of reading past the array.
        if (d.new_control_point >= 0 && d.new_control_point <= 2)
            view.check_radio(kRuleRadios, kRuleRadios[size_t(d.new_control_point)]);
        const std::array<double, 3>& p = d.specified_point;
        view.set_text(kPointText, num_format("( %.3f, %.3f, %.3f )", p[0], p[1], p[2]));
        init_box(view);
    }

    // A result of 0 or 1 ends the dialog, and kDialogGoOn keeps it open. The base class claims the
    // clicks on its own controls before a derived dialog sees one.
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Cancel) return 0;
        if (e.kind == E::Ok) {
            // A disabled pitch field stores the value it shows.
            app.settings.define.work_pitch_setting = dlg_get_item_double(view, kPitchField);
            // The numbers are judged after the dialog has closed, by app_work_box_valid for the
            // corners and by field_positive for the sizes.
            commit_box(view);
            return 1;
        }
        if (e.kind != E::Clicked) return kDialogGoOn;
        for (size_t k = 0; k < kRuleRadios.size(); ++k) {
            if (e.id != kRuleRadios[k]) continue;
            // The rule holds at once, also when the dialog is cancelled.
            app.settings.define.new_control_point = int32_t(k);
            view.check_radio(kRuleRadios, e.id);
            return kDialogGoOn;
        }
        if (e.id == kPointButton) {
            specify_point(view);
            return kDialogGoOn;
        }
        if (e.id == kPitchDetail) {
            pitch_detail(view);
            return kDialogGoOn;
        }
        // What arrives here is a click on an id the base does not know, such as a position radio
        // of 275; for 148 it falls into the empty default.
        on_click(view, e.id);
        return kDialogGoOn;
    }

    // The specified point from dialog 155, kept in the settings file at once.
    void specify_point(DialogView& view)
    {
        DefineSettings& d = app.settings.define;
        // Dialog 155 edits a copy, so that cancelling it leaves the specified point alone.
        std::array<double, 3> p = d.specified_point;
        if (dlg_control_point_proc(app, p) != 1) return;
        d.specified_point = p;
        // One string serves the field and the settings file, so both carry three decimals: 1.23456
        // is written as 1.235, while the setting in memory keeps the value dialog 155 gave.
        const std::string text = num_format("(%.3f,%.3f,%.3f)", p[0], p[1], p[2]);
        view.set_text(kPointText, text);
        const std::string& path = app.settings.paths.settingsPath;
        // Without a settings file there is nothing to write and no message; the point then holds
        // in memory alone.
        if (path.empty() || profile_write_string(path, "Define", "SPECIFIED POINT", text) == 1) return;
        app.messages.message_box(ui_text("SPECIFIED POINTを設定ファイルに書き込めませんでした。",
                                         "SPECIFIED POINT could not be written to the settings file."),
                                 path);
    }

    // The pitch dialog 139; without a work its pitch becomes the current one.
    void pitch_detail(DialogView& view)
    {
        // This has to be a reference: the calls below may change the settings, and the field is
        // refilled from them afterwards.
        const DefineSettings& d = app.settings.define;
        // While a work is held its grid keeps its own pitch, so the pitch chosen here is not made
        // the current one.
        if (dlg_pitch_proc(app) == 1 && app.work.shape == 0) app_pitch_take_without_work(app);
        dlg_set_item_double(view, kPitchField, "%5.3f", d.work_pitch_setting);
        view.set_enabled(kPitchField, d.work_pitch_auto == 0);
        app.state.panel_dirty = 1;
        app.platform.window_invalidate(&app.state.view_rect);
    }

    // Hooks for the box fields: init_box runs at the end of init, commit_box on OK after the pitch
    // was stored.
    virtual void init_box(DialogView& view) = 0;
    virtual void commit_box(const DialogView& view) = 0;
    virtual void on_click(DialogView&, int32_t) {}
};

// ---- 148: two corners ----

constexpr std::array<int32_t, 3> kMinFields{142, 143, 144};
// The index is the axis in both arrays, matching block_min and block_max: index 1 pairs 143 with
// 146 for Y.
constexpr std::array<int32_t, 3> kMaxFields{145, 146, 147};

struct WorkCorners : WorkBoxDialog {
    using WorkBoxDialog::WorkBoxDialog;
    void init_box(DialogView& view) override
    {
        // When a work is held, app_define_work_corners has already copied its box into these
        // settings, so the fields open with that work's corners.
        const DmfSettings& dmf = app.settings.dmf;
        for (size_t k = 0; k < 3; ++k) {
            dlg_set_item_double(view, kMinFields[k], "%8.3f", dmf.block_min[k]);
            dlg_set_item_double(view, kMaxFields[k], "%8.3f", dmf.block_max[k]);
        }
    }
    void commit_box(const DialogView& view) override
    {
        DmfSettings& dmf = app.settings.dmf;
        for (size_t k = 0; k < 3; ++k) {
            dmf.block_min[k] = dlg_get_item_double(view, kMinFields[k]);
            dmf.block_max[k] = dlg_get_item_double(view, kMaxFields[k]);
        }
    }
};

// ---- 275: size and place from the work origin ----

// Per axis the three position radios (side -1, 0, 1) and the size field with its two margins.
constexpr std::array<std::array<int32_t, 3>, 3> kSideRadios{{{1354, 1355, 1356}, {1364, 1365, 1366}, {1374, 1375, 1376}}};
// The second index follows initial_size2.values: 0 the size, 1 the margin at the minimum side, 2
// the one at the maximum side. With work offsets of 0, an X size of 100 centred on the origin with
// margins 5 and 10 runs from -55 to 60.
constexpr std::array<std::array<int32_t, 3>, 3> kSizeFields{{{1358, 1360, 1362}, {1368, 1370, 1372}, {1378, 1380, 1382}}};

struct WorkOrigin : WorkBoxDialog {
    explicit WorkOrigin(App& a) : WorkBoxDialog(a), sides(a.settings.dmf.initial_size2.side) {}
    std::array<int32_t, 3> sides;  // the working copy of the positions

    // Maps by sign, as define_from_origin does: -1 checks the first radio, 0 the second and 1 the
    // third, and a stored value such as 4 counts as 1.
    void check_side(DialogView& view, size_t axis)
    {
        const int32_t side = sides[axis] < 0 ? 0 : sides[axis] > 0 ? 2 : 1;
        view.check_radio(kSideRadios[axis], kSideRadios[axis][size_t(side)]);
    }
    void init_box(DialogView& view) override
    {
        const InitialSize2& box = app.settings.dmf.initial_size2;
        for (size_t axis = 0; axis < 3; ++axis) {
            check_side(view, axis);
            for (size_t k = 0; k < 3; ++k) dlg_set_item_double(view, kSizeFields[axis][k], "%8.3f", box.values[axis][k]);
        }
    }
    void on_click(DialogView& view, int32_t id) override
    {
        for (size_t axis = 0; axis < 3; ++axis)
            for (size_t side = 0; side < 3; ++side)
                if (kSideRadios[axis][side] == id) {
                    // The reverse of check_side: radio 1376 has index 2 and gives X side 1, which
                    // puts the block's maximum on the origin before offsets and margins. The
                    // change stays in the working copy until OK.
                    sides[axis] = int32_t(side) - 1;
                    check_side(view, axis);
                }
    }
    void commit_box(const DialogView& view) override
    {
        DmfSettings& dmf = app.settings.dmf;
        dmf.initial_size2.side = sides;
        for (size_t axis = 0; axis < 3; ++axis)
            for (size_t k = 0; k < 3; ++k) dmf.initial_size2.values[axis][k] = dlg_get_item_double(view, kSizeFields[axis][k]);
        // Set on OK even when the numbers are the same as before; Cancel does not touch it.
        dmf.initial_size2_known = 1;
    }
};

}  // namespace

int dlg_work_corners(App& app)
{
    WorkCorners logic(app);
    return app_dialog_run(app, 148, logic);
}

int dlg_work_origin(App& app)
{
    WorkOrigin logic(app);
    return app_dialog_run(app, 275, logic);
}
