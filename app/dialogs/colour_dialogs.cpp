// The colour edit copy and the colour dialogs.
#include "app/dialogs/colour_dialogs.h"

#include <array>

#include "app/shell/app.h"
#include "app/display/app_view.h"
#include "app/shell/command_handlers.h"
#include "app/dialogs/dialog_numbers.h"
#include "app/dialogs/dialogs.h"
#include "platform/numtext.h"
#include "view/draw_resources.h"

namespace {

using E = DialogEventKind;

// Lets the user edit the colours and the discoloration range, and applies them on OK. The colour
// dialog works on app.dialogs.colour_edit, filled from the applied table as it opens; commit
// carries that copy into app.settings.colours. The range dialog keeps its mode in its logic and
// its limits in the fields until OK. The command handlers redraw only after a result of 1. This
// test decides whether drawing resources are remade or the table is merely copied.
bool view_shown(const App& app) { return !app_batch(app) && app.display == &app.view_display; }

// ---- 218: the colours ----

struct ColourPair {
    int32_t button, swatch;
    int slot;  // in the colour table
};
// The order is not slot order, so find a slot by its field and not by index: the ninth entry holds
// slot 9 and the eleventh slot 8. Slot 14 has no pair, so this dialog never edits it.
constexpr std::array<ColourPair, 24> kColourPairs{{
    {1023, 1027, 0},  {1020, 1030, 1},  {1021, 1031, 2},  {1022, 1032, 3},  {1047, 1040, 4},
    {1044, 1041, 5},  {1045, 1042, 6},  {1046, 1043, 7},  {1038, 1035, 9},  {1039, 1036, 10},
    {1037, 1034, 8},  {1025, 1029, 11}, {1024, 1028, 12}, {1049, 1048, 13}, {1053, 1052, 15},
    {1051, 1050, 16}, {1055, 1054, 17}, {1061, 1059, 18}, {1063, 1062, 19}, {1065, 1064, 20},
    {1067, 1066, 21}, {1058, 1056, 22}, {1060, 1057, 23}, {1026, 1033, 24},
}};
constexpr int32_t kToolTopButton = 1049;
constexpr int32_t kPenColourBox = 1351;

// Button and swatch lead to the same pair, so a Clicked event from either opens the chooser: 1023
// and 1027 both give slot 0. Other ids give null, which on_event ignores.
const ColourPair* pair_of(int32_t id)
{
    for (const ColourPair& p : kColourPairs)
        if (p.button == id || p.swatch == id) return &p;
    return nullptr;
}

// Cancel needs no undo: colour edits stay in the edit copy, which the next init overwrites, and
// `specified` dies with this object.
struct ColourSettings : DialogLogic {
    explicit ColourSettings(App& a) : app(a), specified(a.settings.define.tool_top_specified) {}
    App& app;
    int32_t specified;  // the tool-top colour mode being edited: 1 its own colour, 0 the pen's

    ColourTable& edit() { return app.dialogs.colour_edit; }
    void show_mode(DialogView& view) const
    {
        view.set_checked(kPenColourBox, specified == 0);
        view.set_enabled(kToolTopButton, specified == 1);
    }
    void init(DialogView& view) override
    {
        // The copy must be taken first, since the swatches below are painted from it.
        dlg_colours_save_copy(app);
        for (const ColourPair& p : kColourPairs) view.set_colour(p.swatch, dlg_swatch_rgb(edit().colours[size_t(p.slot)]));
        show_mode(view);
    }
    // The chooser starts from the edited colour with the program's custom colours and hands
    // the custom colours back whatever the user does.
    void choose(DialogView& view, const ColourPair& p)
    {
        ColourRequest request;
        request.colour = dlg_swatch_rgb(edit().colours[size_t(p.slot)]);
        for (size_t k = 0; k < 16; ++k) request.custom[k] = dlg_swatch_rgb(app.state.custom_colours[k]);
        const int chosen = app.platform.colour_dialog(request);
        for (size_t k = 0; k < 16; ++k) app.state.custom_colours[k] = dlg_colour_ref(request.custom[k]);
        if (!chosen) return;
        edit().colours[size_t(p.slot)] = dlg_colour_ref(request.colour);
        view.set_colour(p.swatch, request.colour);
    }
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Cancel) return 0;
        if (e.kind == E::Ok) {
            commit();
            return 1;
        }
        if (e.kind != E::Clicked) return kDialogGoOn;
        if (e.id == kPenColourBox) {
            specified = specified ? 0 : 1;
            show_mode(view);
        } else if (const ColourPair* p = pair_of(e.id)) {
            choose(view, *p);
        }
        return kDialogGoOn;
    }
    void commit()
    {
        // Applied first, so that the pen update below is given the table with the new colours
        // already in it.
        dlg_colours_rebuild_pens(app);
        DefineSettings& define = app.settings.define;
        if (specified != define.tool_top_specified) {
            define.tool_top_specified = specified;
            draw_update_tool_top_pen(app.resources, app.settings.colours, specified, app.current_tool.pen);
        }
    }
};

// ---- 217: the discoloration range ----

constexpr int32_t kModeBox = 1017, kUpperField = 1019, kLowerField = 1018;
constexpr int32_t kUpperFromPick = 1169, kLowerFromPick = 1170;

// `mode` is a working copy written back on OK; the limits are read from the fields only then, so
// Cancel leaves all three settings alone.
struct DiscolourRange : DialogLogic {
    explicit DiscolourRange(App& a) : app(a), mode(a.settings.define.discoloration) {}
    App& app;
    int32_t mode;
    void show_mode(DialogView& view) const
    {
        view.set_checked(kModeBox, mode != 0);
        for (int32_t id : {kUpperField, kLowerField, kUpperFromPick, kLowerFromPick}) view.set_enabled(id, mode != 0);
    }
    void init(DialogView& view) override
    {
        dlg_set_item_double(view, kUpperField, "%9.3f", app.settings.define.discoloration_upper);
        dlg_set_item_double(view, kLowerField, "%9.3f", app.settings.define.discoloration_lower);
        show_mode(view);
    }
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Cancel) return 0;
        if (e.kind == E::Ok) {
            DefineSettings& define = app.settings.define;
            define.discoloration = mode;
            define.discoloration_upper = num_to_float(dlg_get_item_double(view, kUpperField));
            define.discoloration_lower = num_to_float(dlg_get_item_double(view, kLowerField));
            return 1;
        }
        if (e.kind != E::Clicked) return kDialogGoOn;
        if (e.id == kModeBox) {
            mode = mode ? 0 : 1;
            show_mode(view);
        } else if (e.id == kUpperFromPick || e.id == kLowerFromPick) {
            // The Z of the last picked work point, in the precision the level is kept in.
            const float z = num_to_float(app.pick.picked_point[2]);
            dlg_set_item_double(view, e.id == kUpperFromPick ? kUpperField : kLowerField, "%9.3f", z);
        }
        return kDialogGoOn;
    }
};

}  // namespace

void dlg_colours_save_copy(App& app) { app.dialogs.colour_edit = app.settings.colours; }

// Copies slot by slot and not as a whole, because the current tool's slot is derived and the edit
// copy's value there must not replace the applied one.
void dlg_colours_restore_copy(App& app)
{
    auto& applied = app.settings.colours.colours;
    for (int s = 0; s < kColourSlots; ++s)
        if (s != kCurrentToolColourSlot) applied[size_t(s)] = app.dialogs.colour_edit.colours[size_t(s)];
}

uint32_t dlg_colours_rebuild_pens(App& app)
{
    if (!view_shown(app)) {
        dlg_colours_restore_copy(app);
        return 0;
    }
    const uint32_t rebuilt = draw_apply_colours(app.resources, app.settings.colours, app.dialogs.colour_edit,
                                                app.settings.define, app.current_tool.pen);
    // The drawing context holds its own background colour, so it must follow a remade brush or it
    // would keep the old one. Without a surface it is left alone.
    if ((rebuilt & kRebuiltBackgroundBrush) && app.draw_dc.surface)
        app.draw_dc.background = app.resources.backgroundBrush.colour;
    return rebuilt;
}

int dlg_colour_proc(App& app)
{
    ColourSettings logic(app);
    return app_dialog_run(app, 218, logic);
}

int dlg_discolour_proc(App& app)
{
    DiscolourRange logic(app);
    return app_dialog_run(app, 217, logic);
}

namespace {

// The work drawn again in the colours now in force.
void show_new_colours(App& app)
{
    if (view_shown(app)) app_redraw_view(app, false, true);
    // These two calls run even when no view is shown.
    app.subsystems.view_restore_cursor(app);
    app.subsystems.snd_play_workset(app);
}

}  // namespace

int64_t handle_colours(App& app, uint32_t, int64_t)
{
    if (dlg_colour_proc(app) == 1) show_new_colours(app);
    return 0;
}

int64_t handle_discolour(App& app, uint32_t, int64_t)
{
    // A reference, so the test below reads the limits the dialog has just stored. With upper 5 and
    // lower 10 the settings are kept but nothing is redrawn; equal limits do redraw.
    const DefineSettings& d = app.settings.define;
    if (dlg_discolour_proc(app) == 1 && !(d.discoloration_upper < d.discoloration_lower)) show_new_colours(app);
    return 0;
}
