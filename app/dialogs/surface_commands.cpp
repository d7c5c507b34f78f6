// The offset, difference and emphasis commands and the difference keys; see surface_commands.h.
#include "app/dialogs/surface_commands.h"

#include <cassert>
#include <new>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "app/dialogs/work_commands.h"
#include "app/dialogs/settings_dialogs.h"
#include "app/dialogs/work_edit.h"
#include "core/lang.h"
#include "view/difference_overlay.h"
#include "work/work_difference.h"

namespace {

// Guards the redraws and the difference keys: false in batch, and while app.display is something
// other than the app's own view.
bool view_live(const App& app) { return !app_batch(app) && app.display == &app.view_display; }

bool basic_model_held(const WorkGrid& w)
{
    // A held model counts only if it was sized for the present grid. After a change of cellCount
    // it no longer does, and app_work_paint_difference then needs a model path.
    return !w.basic.empty() && uint32_t(w.basicCapCells) == w.cellCount;
}

// The options of an offset batch code: direction, painted only, soft boundary (-1 unchanged).
struct OffsetCode {
    int64_t code;
    int32_t direction, paintOnly, soft;
};
// The Z codes leave the soft flag alone because app_work_offset does not look at it on the Z
// branch. Code 12 thus sets direction Z and painted only, and keeps offset_soft for a later normal
// or horizontal offset.
constexpr OffsetCode kOffsetCodes[] = {
    {1, kOffsetDirNormal, 0, 0},      {2, kOffsetDirNormal, 1, 0},      {3, kOffsetDirNormal, 1, 1},
    {11, kOffsetDirZ, 0, -1},         {12, kOffsetDirZ, 1, -1},         {21, kOffsetDirHorizontal, 0, 0},
    {22, kOffsetDirHorizontal, 1, 0}, {23, kOffsetDirHorizontal, 1, 1},
};

void report_bad_pen(App& app, int64_t pen, const char* caption)
{
    // pen is 64 bits wide here so that a number too large for a pen is still reported as it was
    // given.
    const std::string number = std::to_string(pen);
    app.messages.message_box(ui_english() ? "Pen " + number + " cannot paint: the pens are 1 to 7, or 99 for the paint."
                                          : "ペン" + number + "では塗れません。ペンは1から7、ペンキは99です。",
                             caption);
    app_step_failed(app, kBatchExitInput);
}

// The tool sound of an offset around its redraw, and the put-away sound after it.
void offset_redraw(App& app, float r)
{
    if (!view_live(app)) return;
    const bool sound = app.settings.define.sound_on != 0;
    app.display->draw_view_centre_on_stock();
    app.display->draw_project_grid();
    app.state.redraw_all = 1;
    if (sound) app.links->snd_play(r > 0 ? "welding.wav" : "grinder2.wav", app.work.shape == 1);
    app.platform.window_invalidate(&app.state.view_rect);
    app.platform.window_update();
    // Without sound there is nothing to stop, and the pause before the closing sound would only
    // delay the user.
    if (!sound) return;
    app.links->snd_stop_all();
    app.platform.sleep_ms(200);
    app.links->snd_play(r > 0 ? "weldoku.wav" : "grindoff.wav", false);
}

// The view after a painting: panel and work drawn again.
void paint_redraw(App& app)
{
    if (!view_live(app)) return;
    app.state.panel_dirty = 1;
    app.state.redraw_all = 1;
    app.display->draw_project_grid();
    app.platform.window_invalidate(&app.state.view_rect);
    app.platform.window_update();
}

// The busy cursor while a command works, the arrow after it.
struct BusyCursor {
    explicit BusyCursor(App& a) : app(a)
    {
        if (!app_batch(app)) app.platform.set_cursor(CursorShape::Wait);
    }
    // Being a destructor, this also brings the arrow back on early returns, such as the
    // out-of-memory one in app_emphasis_command.
    ~BusyCursor()
    {
        if (!app_batch(app)) app.platform.set_cursor(CursorShape::Arrow);
    }
    App& app;
};

}  // namespace

// ---- what an offset reports to ----

AppOffsetHost::AppOffsetHost(App& a) : app(a) {}
// Closes the bar however the offset ends. A second close does no harm, since progress_close sets
// open to 0.
AppOffsetHost::~AppOffsetHost() { progress_close(); }

void AppOffsetHost::progress_open(uint64_t total, std::string_view japanese, std::string_view english)
{
    // With the bar switched off open is not set here, so the add, refresh and close calls do
    // nothing and callers need not check the setting.
    if (!app.settings.define.progress_bar) return;
    dlg_progress_open(app.run.progress, ProgressCount, total, "", japanese, english);
    open = 1;
}

void AppOffsetHost::progress_add(uint64_t units)
{
    if (open) dlg_progress_add(app.run.progress, units);
}

void AppOffsetHost::progress_refresh()
{
    if (open) dlg_progress_update(app.run.progress);
}

void AppOffsetHost::progress_close()
{
    if (!open) return;
    dlg_progress_close(app.run.progress);
    open = 0;
}

void AppOffsetHost::pump()
{
    // Messages taken here meet the gate that AppWorkScope holds closed.
    if (app.state.pump_during_work) app.platform.pump_messages(true);
}

bool AppOffsetHost::stop_requested()
{
    // The key's state is asked for directly, so stopping does not depend on pump having taken
    // messages. A batch run cannot be stopped this way.
    return !app_batch(app) && app.platform.key_is_down(uint32_t(app.settings.define.escape_key));
}

OffsetRun app_offset_run(App& app, WorkOffsetHost& host)
{
    // The run works through host, so host must outlive it. The callers declare the host first and
    // the run after it in the same block.
    return OffsetRun{app.work, app.work_state, host, app.settings.define.offset_thread_count};
}

// ---- the offset ----

int64_t app_offset_command(App& app, int64_t code)
{
    assert(code > 0 && "lParam 0 goes to the dialog");
    WorkState& s = app.work_state;
    // A code that is not in the table changes no option, and the offset runs with those already
    // set.
    for (const OffsetCode& c : kOffsetCodes) {
        if (c.code != code) continue;
        s.offset_direction = c.direction;
        s.offset_paint_only = c.paintOnly;
        if (c.soft >= 0) s.offset_soft = c.soft;
    }
    app_work_offset(app);
    return 0;
}

int app_work_offset(App& app)
{
    if (!app_needs_work(app, "オフセット", "offset the work")) return 0;
    WorkGrid& w = app.work;
    const WorkState& s = app.work_state;
    const float r = app.settings.define.offset_value;
    // A zero offset would change nothing. It leaves before work_save_undo, so the undo state stays
    // as it was.
    if (r == 0.0f) return 0;
    if (w.shape != 2 && s.offset_direction == kOffsetDirHorizontal) return 0;

    // rc stands outside the block so that the outcome is reported after the host, the cursor and
    // the work scope have ended: a message box then appears with the bar closed and the arrow
    // back.
    int rc = kOffsetDone;
    {
        AppWorkScope scope(app);
        BusyCursor busy(app);
        work_save_undo(w, app_undo_link(app));
        // Shapes other than 2 are offset in Z even when the direction is normal. Shape 2 in
        // another direction goes through the run, which can report progress, be cancelled or run
        // out of memory; the Z branch leaves rc at done.
        if (w.shape != 2 || s.offset_direction == kOffsetDirZ) {
            if (s.offset_paint_only) work_offset_z_marked(w, r);
            else work_offset_z(w, r);
        } else {
            AppOffsetHost host(app);
            host.progress_open(w.cellCount, "オフセット中", "Offset");
            OffsetRun run = app_offset_run(app, host);
            // The soft flag matters only for a painted-only offset; a whole offset passes it by.
            if (!s.offset_paint_only) rc = work_offset_whole(run, r);
            else if (s.offset_soft) rc = work_offset_marked_soft(run, r);
            else rc = work_offset_marked(run, r);
        }
    }
    if (rc == kOffsetNoMemory) {
        work_report_memory_over(app.messages);
        app_step_failed(app, kBatchExitWork);
        return 0;
    }
    if (rc == kOffsetCancelled) {
        app.messages.message_box(ui_text("オフセットを中止しました。", "The offset was cancelled."), "velmor");
        return 0;
    }
    offset_redraw(app, r);
    return 1;
}

// ---- the difference painting and the emphasis ----

int64_t app_difference_command(App& app, int64_t)
{
    assert(app.command_line.batch_diff_paint && "the interactive command goes to the dialog");
    app_work_paint_difference(app);
    return 0;
}

int app_work_paint_difference(App& app)
{
    if (!app_needs_work(app, "差分塗り", "difference painting")) return 0;
    const DefineSettings& d = app.settings.define;
    // The pen is checked only when it will be used. Otherwise the paint mark is taken and a bad
    // difference_pen does not matter.
    if (d.difference_by_pen && !work_pen_valid(d.difference_pen)) {
        report_bad_pen(app, d.difference_pen, "Difference");
        return 0;
    }
    WorkGrid& w = app.work;
    if (!basic_model_held(w) && app.settings.dmf.basic_model_path.empty()) {
        app.messages.message_box("Please select!", "Basic Model");
        app_step_failed(app, kBatchExitInput);
        return 0;
    }
    if (!app_basic_model(app)) return 0;  // the loader said why

    int rc = kDifferenceDone;
    // Holds one entry per cell. It outlives the block because work_paint_difference is given it
    // first and work_grow_marks_list afterwards.
    std::vector<int32_t> flags;
    {
        AppWorkScope scope(app);
        BusyCursor busy(app);
        try {
            flags.assign(w.cellCount, 0);
        } catch (const std::bad_alloc&) {
            // The list is allocated before the undo is saved, so running out of memory here leaves
            // both the work and its undo state untouched. It then shares the message of a run that
            // ran out.
            rc = kOffsetNoMemory;
        }
        if (rc == kDifferenceDone) {
            work_save_undo(w, app_undo_link(app));
            AppOffsetHost host(app);
            if (d.difference_normal) host.progress_open(w.cellCount, "差分計算中", "Checking of Difference");
            OffsetRun run = app_offset_run(app, host);
            rc = work_paint_difference(run, d, flags.data());
        }
    }
    if (rc == kOffsetNoMemory) {
        work_report_memory_over(app.messages);
        app_step_failed(app, kBatchExitWork);
        return 0;
    }
    if (rc == kOffsetCancelled) {
        app.messages.message_box(ui_text("差分塗りを中止しました。", "The difference painting was cancelled."), "velmor");
        return 0;
    }
    // Growing comes after the cancel and memory checks, so it does not start from a half-finished
    // list.
    if (d.difference_offset > 0.0) {
        const int32_t pen = d.difference_by_pen ? d.difference_pen : kPenPaintMark;
        work_grow_marks_list(w, app.work_state, pen, d.difference_offset, flags.data());
    }
    paint_redraw(app);
    return 1;
}

int64_t app_emphasis_command(App& app, int64_t pen)
{
    if (!app_needs_work(app, "強調表示", "emphasise a pen")) return 0;
    if (!app_batch(app)) {
        if (dlg_emphasis_pen(app) != 1) return 0;
        // Interactively the dialog's pen replaces the argument; in batch the argument itself is
        // used.
        pen = app.dialogs.values.emphasis_pen;
    }
    // The upper bound is tested before the cast, which could wrap: 4294967297 would become 1 and
    // pass as pen 1.
    if (pen > INT32_MAX || !work_pen_valid(int32_t(pen))) {
        report_bad_pen(app, pen, "Emphasis");
        return 0;
    }
    app.dialogs.values.emphasis_pen = int32_t(pen);
    work_save_undo(app.work, app_undo_link(app));
    {
        BusyCursor busy(app);
        if (work_grow_marks(app.work, app.work_state, int32_t(pen), app.dialogs.values.emphasis_width) != 1) {
            work_report_memory_over(app.messages);
            app_step_failed(app, kBatchExitWork);
            return 0;
        }
    }
    if (!app_batch(app)) app_redraw_view(app, true, false);
    return 0;
}

// ---- the difference keys and the overlay ----

int32_t app_difference_key_of(const Msg& msg)
{
    if (msg.kind != MsgKind::KeyDown) return 0;
    // Character and key code are both tested, so L works in either case, and plus and minus work
    // from the main keys as well as the number pad.
    if (msg.ch == 'L' || msg.ch == 'l' || msg.id == 'L') return 'L';
    if (msg.ch == '+' || msg.id == vk::add) return '+';
    if (msg.ch == '-' || msg.id == vk::subtract) return '-';
    return 0;
}

void app_difference_key(App& app, int32_t key)
{
    AppState& st = app.state;
    // Cleared before the early returns, so that a result from an earlier key is not taken for this
    // one's.
    st.difference_result = 0;
    if (app.settings.dmf.basic_model_path.empty()) return;
    if (!app_basic_model(app)) return;
    // Anything but L and + counts as minus, so a 0 from app_difference_key_of must be filtered out
    // before the call.
    const int32_t wanted = key == 'L' ? 1 : key == '+' ? 2 : 3;
    if (!view_live(app)) return;
    if (app.settings.define.difference_always) {
        // The same key again switches the display off: L gives 1, a second L gives 0, while +
        // after L goes straight to 2.
        st.difference_display = st.difference_display == wanted ? 0 : wanted;
        st.panel_dirty = 1;
        st.redraw_all = 1;
        app.display->draw_project_grid();
        BusyCursor busy(app);
        app.platform.window_invalidate(&st.view_rect);
        app.platform.window_update();
        // The result was zeroed on entry, so a value above 0 was set during the repaint just
        // forced. Testing it before window_update would miss it.
        if (st.difference_result > 0) st.difference_display = 0;
        return;
    }
    BusyCursor busy(app);
    RasterDC& dc = app_view_window_dc(app);
    // Here the overlay is drawn at once on the view's own context instead of through a repaint.
    // There is no toggle on this path: the same key draws it again.
    st.difference_result = app_draw_difference(app, dc, wanted);
    // The context is shared with later drawing, which a clip left by the overlay would cut off.
    raster_clear_clip(dc);
    st.difference_display = wanted;
    app_view_window_drawn(app, st.view_rect);
    app_view_show_drawn(app);
}
