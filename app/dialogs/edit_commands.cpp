// The work editing commands from their dialogs and the paint commands; see edit_commands.h.
#include "app/dialogs/edit_commands.h"

#include <string>

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "app/dialogs/edit_dialogs.h"
#include "app/dialogs/settings_dialogs.h"
#include "app/dialogs/surface_commands.h"
#include "app/dialogs/work_edit.h"
#include "core/lang.h"
#include "work/work_reshape.h"

namespace {

// The busy cursor while a command works, the arrow after it; none in batch mode.
struct BusyCursor {
    // A scope guard: the destructor brings the arrow back when the enclosing block ends, also on
    // an early return or an exception. The App is held by reference and must outlive the guard.
    explicit BusyCursor(App& a) : app(a)
    {
        if (!app_batch(app)) app.platform.set_cursor(CursorShape::Wait);
    }
    ~BusyCursor()
    {
        if (!app_batch(app)) app.platform.set_cursor(CursorShape::Arrow);
    }
    App& app;
};

bool sound_on(const App& app) { return app.settings.define.sound_on != 0; }

// The basic model no longer fits a work that moved or turned: the difference painting waits
// for a new one.
void after_basic_model_dropped(App& app) { app.subsystems.app_update_menu(app); }

}  // namespace

void app_redraw_with_sound(App& app, const ToolSound& sound)
{
    if (app_batch(app)) return;
    app.display->draw_project_grid();
    app.state.redraw_all = 1;
    // Without a tool sound nothing plays, not even `first` or `put_away`: this flag rules the
    // whole sequence.
    const bool play = sound_on(app) && sound.tool;
    if (play) {
        if (sound.first) app.links->snd_play(sound.first, true);
        // With `wait` false the sound runs on during the window update below, and snd_stop_all
        // cuts it off afterwards.
        app.links->snd_play(sound.tool, sound.wait);
    }
    app.platform.window_invalidate(&app.state.view_rect);
    app.platform.window_update();
    if (!play) return;
    app.links->snd_stop_all();
    app.platform.sleep_ms(200);
    if (sound.put_away) app.links->snd_play(sound.put_away, false);
}

int64_t app_rotate_from_dialog(App& app)
{
    if (!app_needs_work(app, "回転・ミラー", "rotate or mirror the work")) return 0;
    if (dlg_rotate_mirror(app) != 1) return 0;
    {
        // The inner block ends the busy cursor before the menus are updated.
        BusyCursor busy(app);
        app_work_rotate(app, app.dialogs.edit.rotate_mode);
    }
    after_basic_model_dropped(app);
    return 0;
}

int64_t app_move_from_dialog(App& app)
{
    if (!app_needs_work(app, "移動", "move the work")) return 0;
    if (dlg_move(app) != 1) return 0;
    const EditDialogValues& v = app.dialogs.edit;
    {
        BusyCursor busy(app);
        // OK in the dialog writes just the array of the chosen mode, so the same mode must pick
        // the array here: the other one may still hold values from an earlier move.
        app_work_move(app, v.move_mode, v.move_mode == 2 ? v.move_target : v.move_amount);
    }
    after_basic_model_dropped(app);
    return 0;
}

int64_t app_offset_from_dialog(App& app)
{
    if (!app_needs_work(app, "オフセット", "offset the work")) return 0;
    if (dlg_offset(app) != 1) return 0;
    // No values are passed: dlg_offset has left the direction and the box states in app.work_state
    // and the distance in the settings.
    app_work_offset(app);
    return 0;
}

int64_t app_xyz_cut_command(App& app)
{
    if (!app_needs_work(app, "XYZカット", "the XYZ cut")) return 0;
    if (dlg_xyz_cut(app) != 1) return 0;
    const EditDialogValues& v = app.dialogs.edit;
    const ZCutParams zc{v.zcut_top, v.zcut_bottom, v.cut_drop, v.cut_follow};
    BusyCursor busy(app);
    // The enable flags are not passed on. A limit that is switched off holds the work's own
    // extent, put there by the dialog, so all four values can be handed over as they are.
    app_work_xyz_cut(app, zc, v.cut_min_x, v.cut_min_y, v.cut_max_x, v.cut_max_y);
    return 0;
}

int64_t app_paint_all_command(App& app, bool paint)
{
    if (!app_needs_work(app, paint ? "全面ペンキ" : "ペンキ除去", paint ? "paint the whole work" : "strip the paint"))
        return 0;
    WorkGrid& w = app.work;
    app.dialogs.edit.painted_all = paint ? 1 : 0;
    {
        BusyCursor busy(app);
        // Only the mark bit changes, so the pen bits in the same byte survive. The casts bring the
        // int results of the bit operations back to a byte.
        for (uint32_t i = 0; i < w.cellCount; ++i)
            w.paint[i] = paint ? uint8_t(w.paint[i] | PaintBits::mark) : uint8_t(w.paint[i] & ~PaintBits::mark);
        w.paintState = paint ? 1 : 0;
    }
    // For shape 1 the tool sound plays to its end before the window is updated; for other shapes
    // the update does not wait for it.
    const bool wait = w.shape == 1;
    app_redraw_with_sound(app, paint ? ToolSound{nullptr, "hake.wav", "kanoku.wav", wait}
                                     : ToolSound{"hera1.wav", "hera2.wav", "heraoku.wav", wait});
    return 0;
}

// Outside batch mode the `pen` handed in is replaced by the dialog's choice. The return value is 0
// on each path; a refused pen is reported through app_step_failed instead.
int64_t app_strip_pen_command(App& app, int64_t pen)
{
    if (!app_needs_work(app, "ペン色除去", "strip a pen colour")) return 0;
    if (!app_batch(app)) {
        if (dlg_strip_pen(app) != 1) return 0;
        pen = app.dialogs.values.strip_pen;
    }
    // The pen indexes the pens' bits: only 1 to 7 and 8 (all) are taken.
    if (pen < 1 || pen > 8) {
        app.messages.message_box(ui_english() ? "Pen " + std::to_string(pen) + " cannot be stripped: the pens are 1 to 7, or 8 for all."
                                              : "ペン" + std::to_string(pen) + "ははがせません。ペンは1から7、全部は8です。",
                                 "Clear Penki");
        app_step_failed(app, kBatchExitInput);
        return 0;
    }
    WorkGrid& w = app.work;
    {
        BusyCursor busy(app);
        // The pen is a number in a bit field, not one bit per pen, so the whole field is compared:
        // stripping pen 1 leaves pen 3 alone, although both numbers have the lowest bit set. For 8
        // the comparison is bypassed and each point loses its pen.
        const uint8_t code = uint8_t(pen << PaintBits::penShift);
        for (uint32_t i = 0; i < w.cellCount; ++i) {
            const uint8_t bits = w.paint[i] & PaintBits::penMask;
            if (pen == 8 || bits == code) w.paint[i] = uint8_t(w.paint[i] & ~PaintBits::penMask);
        }
    }
    if (!app_batch(app)) app_redraw_view(app, true, false);
    return 0;
}

int64_t app_removed_volume_command(App& app)
{
    if (!app_needs_work(app, "除去体積", "the removed volume")) return 0;
    work_removed_volume(app.work, app.work_state);
    dlg_cut_volume(app);
    return 0;
}


