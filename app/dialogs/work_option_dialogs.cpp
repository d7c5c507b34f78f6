// The difference painting and thinning dialogs.
#include "app/dialogs/work_option_dialogs.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/shell/app.h"
#include "app/base/batch.h"
#include "app/shell/command_handlers.h"
#include "app/dialogs/dialog_numbers.h"
#include "app/dialogs/dialogs.h"
#include "app/dialogs/surface_commands.h"
#include "app/dialogs/work_edit.h"
#include "core/lang.h"
#include "platform/numtext.h"

namespace {

using E = DialogEventKind;

// ---- 271: the difference painting ----

constexpr std::array<int32_t, 2> kSideRadios{1322, 1323};
constexpr std::array<int32_t, 2> kDirectionRadios{1325, 1326};
constexpr std::array<int32_t, 2> kKindRadios{1336, 1337};
constexpr int32_t kPenField = 1338, kMarginField = 1324, kWidthField = 1341, kKeepBox = 1352;

// The four choices are a working copy: the constructor reads them from the settings, clicks change
// only the copy, and commit writes them back, so Cancel leaves the settings as they were. The pen
// number and the two lengths are held by the edit fields until commit reads them.
struct DifferencePaint : DialogLogic {
    DifferencePaint(App& a)
        : app(a), side(a.settings.define.difference_area), normal(a.settings.define.difference_normal),
          by_pen(a.settings.define.difference_by_pen), recolour(a.settings.define.difference_recolour_same)
    {
    }
    App& app;
    int32_t side, normal, by_pen, recolour;
    void show(DialogView& view) const
    {
        // Only -1 selects 1323; a stored side of any other value, 0 included, shows as 1322.
        view.check_radio(kSideRadios, side == -1 ? 1323 : 1322);
        view.check_radio(kDirectionRadios, normal ? 1326 : 1325);
        view.check_radio(kKindRadios, by_pen ? 1337 : 1336);
        view.set_enabled(kPenField, by_pen != 0);
        // The box has the opposite sense of the setting: it is checked when recolour is 0.
        view.set_checked(kKeepBox, recolour == 0);
    }
    void init(DialogView& view) override
    {
        const DefineSettings& d = app.settings.define;
        view.set_text(kPenField, num_format("%d", d.difference_pen));
        dlg_set_item_double(view, kMarginField, "%8.3f", d.difference_margin);
        dlg_set_item_double(view, kWidthField, "%8.3f", d.difference_offset);
        show(view);
    }
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Cancel) return 0;
        // A refused commit keeps the dialog open with the fields as typed.
        if (e.kind == E::Ok) return commit(view) ? 1 : kDialogGoOn;
        if (e.kind == E::Clicked) {
            switch (e.id) {
            case 1322: side = 1; break;
            case 1323: side = -1; break;
            case 1325: normal = 0; break;
            case 1326: normal = 1; break;
            case 1336: by_pen = 0; break;
            case 1337: by_pen = 1; break;
            case kKeepBox: recolour = recolour ? 0 : 1; break;
            default: break;
            }
        }
        // The choices are shown again after each event that goes on, so the pen field is enabled
        // or disabled as soon as the kind changes.
        show(view);
        return kDialogGoOn;
    }
    bool commit(const DialogView& view)
    {
        // The range of the pen matters only when by_pen is chosen. The check comes before the
        // first store, so a refused number leaves all the settings untouched.
        const int32_t pen = dlg_get_item_int(view, kPenField, 25);
        if (by_pen && (pen < 1 || pen > 7)) {
            app.messages.message_box("Pen No = 1-7", "Warning");
            return false;
        }
        DefineSettings& d = app.settings.define;
        d.difference_area = side;
        d.difference_pen = pen;
        d.difference_margin = dlg_get_item_double(view, kMarginField);
        d.difference_by_pen = by_pen;
        d.difference_normal = normal;
        d.difference_offset = dlg_get_item_double(view, kWidthField);
        d.difference_recolour_same = recolour;
        return true;
    }
};

// ---- 274: the thinning ----

constexpr int32_t kCountField = 1000, kCountScroll = 1349, kDmfField = 1008, kDmeField = 1009;
constexpr std::array<int32_t, 2> kXEndRadios{1004, 1005};
constexpr std::array<int32_t, 2> kYEndRadios{1006, 1007};
// Milliseconds between two estimates; the timer reads the count field itself, so typing needs no
// event of its own.
constexpr uint32_t kEstimateMs = 100;

// The count has two homes: the edit field, which the timer copies into count, and count, which the
// scroll arrows change and write back to the field. The end choices are kept in add_x and add_y,
// and the settings change only on OK.
struct Thin : DialogLogic {
    explicit Thin(App& a)
        : app(a), count(a.settings.define.thin_count.count), add_x(a.settings.define.thin_count.addXEdge),
          add_y(a.settings.define.thin_count.addYEdge)
    {
    }
    App& app;
    int32_t count, add_x, add_y;
    void show(DialogView& view) const
    {
        view.check_radio(kXEndRadios, add_x ? 1004 : 1005);
        view.check_radio(kYEndRadios, add_y ? 1006 : 1007);
    }
    void init(DialogView& view) override
    {
        view.set_text(kCountField, num_format("%d", count));
        show(view);
        view.timer_ms = kEstimateMs;
    }
    // The count as typed (1 or less counts as 1) and the sizes for it and the ends chosen.
    void estimate(DialogView& view)
    {
        // Storing the typed value in count lets the scroll arrows go on from what the user typed.
        count = std::max(1, dlg_get_item_int(view, kCountField, 25));
        const WorkGrid& g = app.work;
        // The sizes come from the grid as it is held now; nothing is thinned for the estimate.
        const ThinEstimate est = dlg_thin_estimate(g.nx, g.ny, g.topZ - g.bottomZ, count, add_x, add_y,
                                                   app.settings.dmf.dmf_save_level);
        view.set_text(kDmfField, dlg_group_thousands(num_format("%lld", static_cast<long long>(est.dmf_bytes))));
        view.set_text(kDmeField, dlg_group_thousands(num_format("%lld", static_cast<long long>(est.dme_bytes))));
    }
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        switch (e.kind) {
        case E::Cancel: return 0;
        case E::Ok: {
            // The field is read again here because count may lag behind it by one timer interval
            // and has been raised to at least 1. A count below 2 would thin nothing, so it is
            // refused and replaced by 2.
            const int32_t typed = dlg_get_item_int(view, kCountField, 25);
            if (typed < 2) {
                app.messages.message_box("2以上の値を設定して下さい。", "間引き数エラー");
                count = 2;
                view.set_text(kCountField, "2");
                return kDialogGoOn;
            }
            app.settings.define.thin_count = {typed, add_x, add_y};
            return 1;
        }
        case E::Timer: estimate(view); break;
        case E::LineUp:
        case E::LineDown:
            if (e.id != kCountScroll) break;
            // The down arrow stops at 2, the smallest count that OK accepts.
            if (e.kind == E::LineUp) ++count;
            else if (count > 2) --count;
            view.set_text(kCountField, num_format("%d", count));
            break;
        case E::Clicked:
            if (e.id == 1004 || e.id == 1005) add_x = e.id == 1004 ? 1 : 0;
            if (e.id == 1006 || e.id == 1007) add_y = e.id == 1006 ? 1 : 0;
            show(view);
            break;
        default: break;
        }
        return kDialogGoOn;
    }
};

// Points along one side after thinning: every n-th of `points`, plus the last one when the ends
// are added and the step does not reach it; at least 2.
int64_t thinned(int64_t points, int64_t n, int32_t add)
{
    // With 11 points and n = 4, steps is 10 / 4 = 2, giving 3 points (0, 4, 8). With the ends
    // added, 4 * 2 = 8 falls short of 10, so the last point makes 4. With 2 points and n = 5,
    // steps is 0 and the single point is raised to 2.
    const int64_t steps = (points - 1) / n;
    int64_t c = steps + 1;
    if (add && n * steps < points - 1) ++c;
    return std::max<int64_t>(2, c);
}

}  // namespace

ThinEstimate dlg_thin_estimate(int32_t nx, int32_t ny, double height, int32_t count, int32_t add_x, int32_t add_y,
                               int32_t save_level)
{
    ThinEstimate e;
    // A count of 0 or less becomes 1, which keeps the divisions below valid.
    const int64_t n = std::max(1, count);
    e.cx = thinned(nx, n, add_x);
    e.cy = thinned(ny, n, add_y);
    // A height of 50 with n = 4 gives ceil(12.5) + 1 = 14 layers.
    const double layers = std::ceil(height / double(n)) + 1.0;
    // The finite test and the cap of 1e12 come before the conversion, because converting a double
    // that does not fit into int64_t is undefined. A height that is zero, negative or not finite
    // gives 2.
    e.cz = std::isfinite(layers) && layers > 2.0 ? int64_t(std::min(layers, 1e12)) : 2;
    // Bytes for each grid point: 4 at save level 1, 5 at level 2 and 9 at any other level.
    const int64_t s = save_level == 1 ? 4 : save_level == 2 ? 5 : 9;
    // For cx = 4, cy = 3, cz = 2 at save level 1 this gives 168 + 12 * 4 = 216 bytes, and for the
    // .DME file 152 + 30 * (12 + 6 + 8) = 932. The products are formed in 64 bits because the
    // counts are int64_t.
    e.dmf_bytes = 168 + e.cx * e.cy * s;
    e.dme_bytes = 152 + 30 * (e.cx * e.cy + e.cy * e.cz + e.cx * e.cz);
    return e;
}

int dlg_diff_paint_proc(App& app)
{
    DifferencePaint logic(app);
    return app_dialog_run(app, 271, logic);
}

int dlg_thin_proc(App& app)
{
    Thin logic(app);
    return app_dialog_run(app, 274, logic);
}

int64_t handle_difference_painting(App& app, uint32_t, int64_t param)
{
    // The batch's difference step paints without its dialog.
    if (app.command_line.batch_diff_paint) return app_difference_command(app, param);
    // The painting follows only when commit has stored the choices; after Cancel the work is left
    // alone.
    if (dlg_diff_paint_proc(app) == 1) app_work_paint_difference(app);
    return 0;
}

// OK thins the held grid by the count and ends the dialog stored.
int64_t handle_thin(App& app, uint32_t, int64_t)
{
    // The dialog accepts only counts from 2 up, which is also the least that app_work_thin takes.
    // The values are passed on from the settings that OK has just stored.
    if (dlg_thin_proc(app) == 1) {
        const ThinCount& t = app.settings.define.thin_count;
        app_work_thin(app, ThinParams{t.count, t.addXEdge, t.addYEdge});
    }
    return 0;
}
