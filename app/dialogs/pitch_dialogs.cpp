// The pitch and NC optimisation dialogs.
#include "app/dialogs/pitch_dialogs.h"

#include <array>
#include <string>

#include "app/shell/app.h"
#include "app/shell/command_handlers.h"
#include "app/dialogs/dialog_numbers.h"
#include "app/dialogs/dialogs.h"
#include "core/current_tool.h"
#include "core/definition_host.h"
#include "core/lang.h"
#include "links/opt_output.h"
#include "platform/numtext.h"

namespace {

using E = DialogEventKind;

// ---- 139: the pitches ----

constexpr int32_t kWorkPitch = 140, kMovePitch = 141, kMinimumPitch = 142, kCount = 1172, kRate = 1174;
constexpr int32_t kAutoWork = 1171, kAutoMove = 1173, kWorkMark = 1175, kMoveMark = 1176;

// The text fields are the working copy of the pitches, and only commit moves them into `define`.
// The two auto flags differ: a click changes them in `define` at once, and enable and commit read
// them there.
struct Pitch : DialogLogic {
    Pitch(App& a) : app(a), define(a.settings.define) {}
    App& app;
    DefineSettings& define;

    void init(DialogView& view) override
    {
        dlg_set_item_double(view, kWorkPitch, "%5.3f", define.work_pitch);
        dlg_set_item_double(view, kMinimumPitch, "%5.3f", define.min_work_pitch);
        dlg_set_item_double(view, kMovePitch, "%5.3f", define.move_pitch);
        dlg_set_item_double(view, kRate, "%5.3f", define.move_pitch_factor);
        view.set_text(kCount, num_format("%10d", define.auto_pitch_cells));
        enable(view);
    }
    void enable(DialogView& view) const
    {
        const bool auto_work = define.work_pitch_auto != 0, auto_move = define.move_pitch_auto != 0;
        view.set_checked(kAutoWork, auto_work);
        view.set_checked(kAutoMove, auto_move);
        // Each auto flag swaps the fields open for typing: an automatic work pitch closes its own
        // field and opens the count and the minimum; an automatic move pitch closes its field and
        // opens the rate.
        view.set_enabled(kWorkPitch, !auto_work);
        view.set_enabled(kCount, auto_work);
        view.set_enabled(kMinimumPitch, auto_work);
        view.set_enabled(kMovePitch, !auto_move);
        view.set_enabled(kRate, auto_move);
        // The pitch shown is only provisional while it is chosen automatically.
        const bool japanese = !ui_english();
        view.set_text(kWorkMark, japanese && auto_work ? "(仮)" : "");
        // The move pitch is provisional only when it is derived from a work pitch that is itself
        // automatic, so its mark needs both flags.
        view.set_text(kMoveMark, japanese && auto_work && auto_move ? "(仮)" : "");
    }
    // The move pitch kept at work pitch × rate.
    void follow(DialogView& view) const
    {
        // Both factors come from the text, not from `define`, so typing not yet stored counts. The
        // product is written with three decimals and commit reads that text: 0.333 at a rate of
        // 0.25 gives 0.08325, shown and stored as 0.083.
        dlg_set_item_double(view, kMovePitch, "%5.3f",
                            dlg_get_item_double(view, kWorkPitch) * dlg_get_item_double(view, kRate));
    }
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Cancel) return 0;
        // A refused commit keeps the dialog open with the typed text.
        if (e.kind == E::Ok) return commit(view) ? 1 : kDialogGoOn;
        if (e.kind == E::Clicked && e.id == kAutoWork) {
            define.work_pitch_auto = define.work_pitch_auto ? 0 : 1;
            enable(view);
        } else if (e.kind == E::Clicked && e.id == kAutoMove) {
            define.move_pitch_auto = define.move_pitch_auto ? 0 : 1;
            // Only switching on computes the product; switching off leaves the last one in the
            // field to be edited.
            if (define.move_pitch_auto) follow(view);
            enable(view);
        } else if (e.kind == E::Changed && (e.id == kWorkPitch || e.id == kRate) && define.move_pitch_auto) {
            // follow writes kMovePitch, which this branch does not listen to, so the update cannot
            // set off another.
            follow(view);
        }
        return kDialogGoOn;
    }
    // The values are checked before any is stored: a refused OK leaves every pitch as it was.
    // A move pitch of 0 would never move the tool on, so it is refused like one below 0; the
    // work pitch is checked while it is typed (not chosen automatically).
    bool commit(const DialogView& view)
    {
        const int32_t count = dlg_get_item_int(view, kCount, 25);
        const double work = dlg_get_item_double(view, kWorkPitch);
        const double minimum = dlg_get_item_double(view, kMinimumPitch);
        const double move = dlg_get_item_double(view, kMovePitch);
        // The form !(x > 0.0) also refuses NaN, which x <= 0.0 would let through.
        if ((!define.work_pitch_auto && !(work > 0.0)) || !(move > 0.0)) {
            app.messages.message_box(ui_text("ピッチが0.0以下になっています。", "The pitch is 0.0 or less."),
                                     ui_text("警告", "Warning"));
            return false;
        }
        define.auto_pitch_cells = count;
        // The pitch the next work definition is sized with, too.
        define.work_pitch = define.work_pitch_setting = work;
        define.min_work_pitch = minimum;
        define.move_pitch = move;
        define.move_pitch_factor = num_to_float(dlg_get_item_double(view, kRate));
        return true;
    }
};

// ---- 227: the optimising run ----

constexpr std::array<int32_t, 3> kCutRadios{1060, 1061, 1062};
// A button's place in its list is the stored value, whatever the order of the ids: 1055 stands for
// 0 and 1054 for 1. Sorting the ids would change what a saved setting selects.
constexpr std::array<int32_t, 4> kAirRadios{1055, 1054, 1057, 1056};
constexpr std::array<int32_t, 5> kCutDataRadios{1067, 1068, 1069, 1073, 1074};
constexpr std::array<int32_t, 3> kNcRadios{1070, 1071, 1072};
constexpr int32_t kCutDataName = 1257, kNcName = 1258, kCutDataAuto = 1259, kNcAuto = 1260;
constexpr int32_t kEscapeHeight = 1261, kEscapeLabel = 1262;

// The result is the value of a clicked id, or -1 when the id is not in this group; 1073 in
// kCutDataRadios gives 3.
template <size_t N>
int32_t value_of(const std::array<int32_t, N>& radios, int32_t id)
{
    for (size_t k = 0; k < N; ++k)
        if (radios[k] == id) return int32_t(k);
    return -1;
}

template <size_t N>
void check(DialogView& view, const std::array<int32_t, N>& radios, int32_t value)
{
    // The range test guards the index: a setting outside the list, such as 7 with four buttons,
    // passes id 0, which none of these buttons has.
    view.check_radio(radios, value >= 0 && value < int32_t(N) ? radios[size_t(value)] : 0);
}

// Clicks change only the working copies; OK stores them and Cancel drops them. The escape height
// has no copy and stays in its field until OK. nc_path and nc_dir are views, so the strings behind
// them must outlive the dialog.
struct OptimizeNc : DialogLogic {
    OptimizeNc(OptimizeSettings& s, std::string_view ncPath, std::string_view ncDir)
        : settings(s), nc_path(ncPath), nc_dir(ncDir), cut(s.opt_cut), air(s.opt_aircut), cut_data(s.cut_data_mode),
          cut_data_auto(s.cut_data_auto_name), nc(s.opt_nc_mode), nc_auto(s.opt_nc_auto_name)
    {
    }
    OptimizeSettings& settings;
    std::string_view nc_path, nc_dir;
    int32_t cut, air, cut_data, cut_data_auto, nc, nc_auto;

    // The names the outputs get with the working choices; a "No" output keeps the name shown.
    void show_names(DialogView& view) const
    {
        // The names are worked out on a copy, so a preview leaves the real settings untouched
        // until OK.
        OptimizeSettings s = settings;
        s.cut_data_mode = cut_data;
        s.cut_data_auto_name = cut_data_auto;
        s.opt_nc_auto_name = nc_auto;
        if (cut_data != 0) view.set_text(kCutDataName, out_cutdata_file_name(s, nc_path, nc_dir));
        if (nc != 0) view.set_text(kNcName, out_optnc_file_name(s, nc_path, nc_dir));
    }

    void init(DialogView& view) override
    {
        // The height is set here and not in show, which runs again after clicks and other events
        // and would overwrite what is being typed.
        dlg_set_item_double(view, kEscapeHeight, "%8.3f", settings.opt_escape_height);
        show(view);
    }
    // The radios from the working copies, and at least one output: while one output is "No",
    // the other cannot be "No" too and the controls of the output left out are disabled.
    void show(DialogView& view) const
    {
        check(view, kCutRadios, cut);
        check(view, kAirRadios, air);
        check(view, kCutDataRadios, cut_data);
        check(view, kNcRadios, nc);
        view.set_checked(kCutDataAuto, cut_data_auto != 0);
        view.set_checked(kNcAuto, nc_auto != 0);
        show_names(view);
        const bool cut_data_on = cut_data != 0, nc_on = nc != 0;
        // Index 0 is the "No" button, open only while the other output is on. With cut_data 0 and
        // nc 1 the NC "No" is disabled, so nc cannot be clicked to 0 until cut data is chosen
        // again.
        view.set_enabled(kNcRadios[0], cut_data_on);
        view.set_enabled(kCutDataName, cut_data_on);
        view.set_enabled(kCutDataAuto, cut_data_on);
        view.set_enabled(kCutDataRadios[0], nc_on);
        for (int32_t id : {kEscapeHeight, kEscapeLabel, kNcName, kNcAuto}) view.set_enabled(id, nc_on);
        for (int32_t id : kCutRadios) view.set_enabled(id, nc_on);
        for (int32_t id : kAirRadios) view.set_enabled(id, nc_on);
    }
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Cancel) return 0;
        if (e.kind == E::Ok) {
            settings.opt_escape_height = num_to_float(dlg_get_item_double(view, kEscapeHeight));
            settings.opt_cut = cut;
            settings.opt_aircut = air;
            settings.cut_data_mode = cut_data;
            settings.cut_data_auto_name = cut_data_auto;
            settings.opt_nc_mode = nc;
            settings.opt_nc_auto_name = nc_auto;
            return 1;
        }
        if (e.kind == E::Clicked) {
            int32_t v = 0;
            // The groups share no ids, so at most one matches, and -1 passes the click on to the
            // next test.
            if ((v = value_of(kCutRadios, e.id)) >= 0) cut = v;
            else if ((v = value_of(kAirRadios, e.id)) >= 0) air = v;
            else if ((v = value_of(kCutDataRadios, e.id)) >= 0) cut_data = v;
            else if ((v = value_of(kNcRadios, e.id)) >= 0) nc = v;
            else if (e.id == kCutDataAuto) cut_data_auto = cut_data_auto ? 0 : 1;
            else if (e.id == kNcAuto) nc_auto = nc_auto ? 0 : 1;
        }
        show(view);
        return kDialogGoOn;
    }
};

}  // namespace

int dlg_pitch_proc(App& app)
{
    Pitch logic(app);
    return app_dialog_run(app, 139, logic);
}

int dlg_optimize_nc_proc(App& app)
{
    OptimizeNc logic(app.settings.optimize, app.nc.nc_path, app.settings.nc.nc_dir);
    return app_dialog_run(app, 227, logic);
}

void app_pitch_take_without_work(App& app)
{
    const double pitch = app.settings.define.work_pitch;
    app.work.pitch = pitch;
    // The area has to follow the pitch: 0.5 gives 0.25.
    app.work.cellArea = pitch * pitch;
    NullDefinitionHost host;
    const ToolContext ctx{app.settings, app.machine, host, pitch};
    // The initial tool is selected again because the selection takes the pitch, which may just
    // have changed.
    ttl_select_tool(app.current_tool, app.tool_table, ctx, app.tool_table.initial_tool, 0, pitch);
}

int64_t handle_pitch(App& app, uint32_t, int64_t)
{
    if (dlg_pitch_proc(app) == 1) {
        const double pitch = app.settings.define.work_pitch;
        // A held work keeps its pitch: going from 0.5 to 0.2 only brings the message, and
        // app.work.pitch stays 0.5. Without a work the new pitch is taken at once.
        if (app.work.shape != 0) {
            if (pitch != app.work.pitch)
                app.messages.message_box(ui_text("被切削材の精度は、再定義時に反映されます。",
                                                 "Work pitch is reflected, When redefining work."),
                                         "velmor");
        } else {
            app_pitch_take_without_work(app);
        }
    }
    app.state.panel_dirty = 1;
    app.platform.window_invalidate(&app.state.view_rect);
    return 0;
}
