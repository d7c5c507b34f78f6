// The offset-memory and coordinate dialogs.
#include "app/dialogs/offset_dialogs.h"

#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/display/app_panel.h"
#include "app/shell/command_handlers.h"
#include "app/dialogs/dialog_numbers.h"
#include "app/dialogs/dialogs.h"
#include "core/command_ids.h"
#include "core/lang.h"
#include "core/offsets.h"
#include "platform/numtext.h"

namespace {

using E = DialogEventKind;

// Dialogs 234 and 263 share these two ids. In 234 the rows count from 1, so labels run from 1071
// to 1090, geometry fields from 1091 to 1110 and wear fields from 1111 to 1130, just between the
// tabs and the box; a 21st row would run into the next group.
constexpr int32_t kTabs = 1070, kWriteBackBox = 1131;
constexpr int32_t kAxisLabels[3] = {1189, 1190, 1191};

// `after` follows the axis letter, so an axis named X reads "X :" in 155 and "X " in 263; both use
// the same label ids.
void label_axes(DialogView& view, const ControllerDef& ctl, const char* after)
{
    // The letter is made a string first: adding `after` straight to a char would move the pointer
    // instead of joining text.
    for (size_t k = 0; k < 3; ++k) view.set_text(kAxisLabels[k], std::string(1, ctl.axisName[k]) + after);
}

// The write-back failed: the controller file and its backup are as they were.
void tell_not_written(App& app)
{
    // The second argument names the file that was meant. The offsets in memory keep their new
    // values, since both callers store them before they try to write.
    app.messages.message_box(ui_text("制御装置定義ファイルにオフセットを書き込めませんでした。",
                                     "The offsets could not be written into the controller definition."),
                             app.settings.table.controller_path);
}

// ---- 155: the control point ----

constexpr int32_t kPointFields[3] = {156, 157, 158};

// `point` is the caller's array and is written only on OK.
struct ControlPoint : DialogLogic {
    ControlPoint(const ControllerDef& c, std::array<double, 3>& p) : ctl(c), point(p) {}
    const ControllerDef& ctl;
    std::array<double, 3>& point;
    void init(DialogView& view) override
    {
        label_axes(view, ctl, " :");
        for (size_t k = 0; k < 3; ++k) dlg_set_item_double(view, kPointFields[k], "%9.3f", point[k]);
    }
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Cancel) return 0;
        if (e.kind != E::Ok) return kDialogGoOn;
        for (size_t k = 0; k < 3; ++k) point[k] = dlg_get_item_double(view, kPointFields[k]);
        return 1;
    }
};

// ---- 225: the origin window ----

constexpr int32_t kOriginSame = 1049;
constexpr int32_t kOriginFields[3] = {1050, 1051, 1052};

// The origin is copied because this window is modeless and outlives the call that opens it. It
// shows the origin of that moment until it is opened again.
struct OriginDisplay : DialogLogic {
    explicit OriginDisplay(const std::array<double, 3>& o) : origin(o) {}
    std::array<double, 3> origin;
    void init(DialogView& view) override
    {
        for (size_t k = 0; k < 3; ++k) dlg_set_item_double(view, kOriginFields[k], "%9.3f", origin[k]);
        // The test is exact while the fields show three decimals: an origin of 0.0001 appears as
        // 0.000 and still counts as shifted. With three zeros the dialog's own text stays.
        if (origin[0] != 0.0 || origin[1] != 0.0 || origin[2] != 0.0)
            view.set_text(kOriginSame, ui_text("下記のようにズレがあります", "different from Machine One."));
    }
    int on_event(DialogView&, const DialogEvent& e) override
    {
        switch (e.kind) {
        case E::Ok:
        case E::Cancel:
        case E::Clicked:
        case E::Mouse: return 0;
        default: return kDialogGoOn;
        }
    }
};

// ---- 234: the D or H codes ----

constexpr int32_t kCodePages = 50, kCodesPerPage = 20, kLastCode = 999;

// A page's text reaches the working copy when its tab is left or on OK, and the copy reaches the
// memory only in commit, so Cancel drops the edits of all pages.
struct ToolCodes : DialogLogic {
    ToolCodes(App& a, int32_t w)
        : app(a), which(w), wear_edited(a.controller.toolOffsetLayout > 1),
          geometry(w ? a.offsets.toolOffsets.hGeometry : a.offsets.toolOffsets.dGeometry),
          wear(w ? a.offsets.toolOffsets.hWear : a.offsets.toolOffsets.dWear), work_geometry(geometry), work_wear(wear)
    {
    }
    App& app;
    int32_t which;
    bool wear_edited;  // G10MODE above FANUC-A
    // These refer into app.offsets, so assigning to them in commit changes the real memory. They
    // must be declared ahead of the copies: members are initialised in declaration order, and the
    // copies are filled from them.
    std::array<float, 1000>& geometry;
    std::array<float, 1000>& wear;
    std::array<float, 1000> work_geometry, work_wear;
    int32_t page = 0;

    static int32_t label(int32_t row) { return 1070 + row; }
    static int32_t geometry_field(int32_t row) { return 1090 + row; }
    static int32_t wear_field(int32_t row) { return 1110 + row; }

    void init(DialogView& view) override
    {
        view.caption = which ? ui_text("工具長補正値(H-CODE)設定", "Setting of H-CODE")
                             : ui_text("工具径補正値(D-CODE)設定", "Setting of D-CODE");
        std::vector<std::string> tabs;
        // Each tab bears the first code of its page: 01, 21, 41 and so on to 981.
        for (int32_t k = 0; k < kCodePages; ++k)
            tabs.push_back(num_format(k < 5 ? "%02d" : "%d", kCodesPerPage * k + 1));
        view.set_items(kTabs, std::move(tabs));
        view.set_checked(kWriteBackBox, app.dialogs.values.offsets_write_back != 0);
        show(view);
    }
    void show(DialogView& view) const
    {
        for (int32_t r = 1; r <= kCodesPerPage; ++r) {
            // Codes count from 1 and entry 0 of the arrays is left alone. Page 49 covers 981 to
            // 1000, so its row 20 is blanked and disabled; 1000 as an index would run past the
            // array.
            const int32_t code = kCodesPerPage * page + r;
            const bool exists = code <= kLastCode;
            view.set_enabled(label(r), exists);
            view.set_enabled(geometry_field(r), exists);
            view.set_enabled(wear_field(r), exists && wear_edited);
            if (!exists) {
                for (int32_t id : {label(r), geometry_field(r), wear_field(r)}) view.set_text(id, "");
                continue;
            }
            view.set_text(label(r), num_format(which ? "H%02d" : "D%02d", code));
            dlg_set_item_double(view, geometry_field(r), "%9.3f", work_geometry[size_t(code)]);
            // When wear is not edited its field is emptied, and read_back must then leave
            // work_wear alone, or the blank text would be taken for a value.
            if (wear_edited) dlg_set_item_double(view, wear_field(r), "%9.3f", work_wear[size_t(code)]);
            else view.set_text(wear_field(r), "");
        }
    }
    void read_back(const DialogView& view)
    {
        for (int32_t r = 1; r <= kCodesPerPage; ++r) {
            const int32_t code = kCodesPerPage * page + r;
            if (code > kLastCode) break;
            work_geometry[size_t(code)] = num_to_float(dlg_get_item_double(view, geometry_field(r)));
            if (wear_edited) work_wear[size_t(code)] = num_to_float(dlg_get_item_double(view, wear_field(r)));
        }
    }
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Cancel) return 0;
        if (e.kind == E::Ok) return commit(view);
        if (e.kind == E::Tab && e.id == kTabs) {
            // read_back works out the codes from `page`, so it must run while that still names the
            // page being left. Going from page 0 to 3, row 5 is stored as code 5, then shown as
            // code 65.
            read_back(view);
            page = view.selected(kTabs);
            show(view);
        } else if (e.kind == E::Clicked && e.id == kWriteBackBox) {
            // The flag is not part of the working copy: it changes at the click, even if Cancel
            // follows, and 263 opens with the same state.
            int32_t& flag = app.dialogs.values.offsets_write_back;
            flag = flag ? 0 : 1;
            view.set_checked(kWriteBackBox, flag != 0);
        }
        return kDialogGoOn;
    }
    int commit(const DialogView& view)
    {
        read_back(view);
        // The comparison must come before the copies are stored; afterwards both sides would be
        // equal and the file would not be rewritten.
        bool changed = false;
        for (int32_t code = 1; code <= kLastCode; ++code)
            changed = changed || work_geometry[size_t(code)] != geometry[size_t(code)] ||
                      (wear_edited && work_wear[size_t(code)] != wear[size_t(code)]);
        geometry = work_geometry;
        if (wear_edited) wear = work_wear;
        // The tests run left to right, so the save is called only with the box checked and a value
        // changed. A failure is reported, but the dialog still ends as OK.
        if (app.dialogs.values.offsets_write_back && changed &&
            ctl_save_tool_offsets(which, app.settings.table.controller_path, app.controller, app.offsets,
                                  app.def_files) != 1)
            tell_not_written(app);
        return 1;
    }
};

// ---- 263: the work coordinate systems ----

constexpr int32_t kSystemPages = 20, kSystemsPerPage = 10, kLastSystem = 200;

// This pages through a copy as ToolCodes does, but a field's value also reaches the copy when the
// field loses the focus.
struct WorkCoordinates : DialogLogic {
    explicit WorkCoordinates(App& a) : app(a), table(a.offsets.workOffsets.offset), work(table) {}
    App& app;
    std::array<std::array<double, 3>, 201>& table;
    std::array<std::array<double, 3>, 201> work;
    int32_t page = 0;

    static int32_t label(int32_t row) { return 1279 + row; }
    // Each row takes three ids: row 1 has 1290 to 1292 and row 10 ends at 1319.
    static int32_t field(int32_t row, int32_t axis) { return 1290 + 3 * (row - 1) + axis; }
    // The system and axis of one of the 30 fields, or false.
    bool field_at(int32_t id, int32_t& entry, int32_t& axis) const
    {
        // This inverts field(): id 1304 gives k = 14, which on page 2 is entry 20 + 4 + 1 = 25 and
        // axis 2.
        const int32_t k = id - 1290;
        if (k < 0 || k >= 3 * kSystemsPerPage) return false;
        entry = kSystemsPerPage * page + k / 3 + 1;
        axis = k % 3;
        return true;
    }

    void init(DialogView& view) override
    {
        label_axes(view, app.controller, " ");
        std::vector<std::string> tabs;
        for (int32_t k = 0; k < kSystemPages; ++k) tabs.push_back(num_format("%d", kSystemsPerPage * k + 1));
        view.set_items(kTabs, std::move(tabs));
        view.set_checked(kWriteBackBox, app.dialogs.values.offsets_write_back != 0);
        show(view);
    }
    void show_value(DialogView& view, int32_t id, double value) const
    {
        view.set_text(id, num_format("%10.3f", value).substr(0, kDlgFieldChars));
    }
    void show(DialogView& view) const
    {
        const bool osp = app.controller.productOsp != 0;
        for (int32_t r = 1; r <= kSystemsPerPage; ++r) {
            const int32_t entry = kSystemsPerPage * page + r;
            view.set_enabled(label(r), true);
            // With productOsp set the label is the bare number. Otherwise entries 1 to 6 read
            // 1(G54) to 6(G59), and a new count starts after them, from 7(P1) to 200(P194).
            view.set_text(label(r), osp               ? num_format("%d", entry)
                                    : page == 0 && r <= 6 ? num_format("%d(G5%d)", r, r + 3)
                                                          : num_format("%d(P%d)", entry, entry - 6));
            for (int32_t a = 0; a < 3; ++a) show_value(view, field(r, a), work[size_t(entry)][size_t(a)]);
        }
    }
    // Every field of the page is read as focus loss reads it: an expression a field still holds
    // counts as typed.
    void read_back(const DialogView& view)
    {
        for (int32_t r = 1; r <= kSystemsPerPage; ++r)
            for (int32_t a = 0; a < 3; ++a)
                work[size_t(kSystemsPerPage * page + r)][size_t(a)] = dlg_get_item_expr(view, field(r, a));
    }
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Cancel) return 0;
        if (e.kind == E::Ok) return commit(view);
        int32_t entry = 0, axis = 0;
        if (e.kind == E::Tab && e.id == kTabs) {
            read_back(view);
            page = view.selected(kTabs);
            show(view);
        } else if (e.kind == E::FocusLost && field_at(e.id, entry, axis) && dlg_text_is_number(view.text(e.id), true)) {
            // A text that is no number stays as typed, for OK to name it.
            work[size_t(entry)][size_t(axis)] = dlg_get_item_expr(view, e.id);
            // The value goes back in the field's format, so a typed 10 becomes 10.000.
            show_value(view, e.id, work[size_t(entry)][size_t(axis)]);
        } else if (e.kind == E::Clicked && e.id == kWriteBackBox) {
            int32_t& flag = app.dialogs.values.offsets_write_back;
            flag = flag ? 0 : 1;
            view.set_checked(kWriteBackBox, flag != 0);
        }
        return kDialogGoOn;
    }
    int commit(const DialogView& view)
    {
        read_back(view);
        bool changed = false;
        for (int32_t entry = 1; entry <= kLastSystem; ++entry) changed = changed || work[size_t(entry)] != table[size_t(entry)];
        // The table is stored before the save, which is handed app.offsets and not the copy.
        table = work;
        if (app.dialogs.values.offsets_write_back && changed &&
            ctl_save_work_offsets(app.settings.table.controller_path, app.controller, app.offsets, app.def_files) != 1)
            tell_not_written(app);
        return 1;
    }
};

// The panel's cells after a dialog its buttons opened: drawn again, raised.
void redraw_panel(App& app)
{
    app.state.panel_dirty = 1;
    app.platform.window_invalidate(&app.state.view_rect);
}

}  // namespace

int dlg_control_point_proc(App& app, std::array<double, 3>& point)
{
    ControlPoint logic(app.controller, point);
    return app_dialog_run(app, 155, logic);
}

int dlg_dcode_proc(App& app, int32_t which)
{
    // Any `which` but 0 means the H codes, so the dialog sees only 0 or 1.
    ToolCodes logic(app, which ? 1 : 0);
    return app_dialog_run(app, 234, logic);
}

int dlg_work_coord_proc(App& app)
{
    WorkCoordinates logic(app);
    // The fields are read with dlg_get_item_expr, so the dialog is run in the matching number
    // mode.
    return app_dialog_run(app, 263, logic, DialogNumbers::Expressions);
}

void dlg_origin_display_open(App& app, Point at)
{
    AppModeless& w = app.dialogs.origin_window;
    // If the window does not open there is nothing to place. It is moved before it is shown, so
    // that it does not appear elsewhere first.
    if (!app_modeless_open(app, 225, std::make_unique<OriginDisplay>(app.nc.state.origin), w)) return;
    app.platform.modeless_move(w.id, at);
    app.platform.modeless_show(w.id, true);
}

void dlg_origin_display_close(App& app) { app_modeless_close(app, app.dialogs.origin_window); }

int64_t handle_control_point(App& app, uint32_t, int64_t)
{
    std::array<double, 3> point = app.nc.state.toolPosition;
    if (dlg_control_point_proc(app, point) == 1) {
        // The point is stored before the panel draws, because that call is handed only `app`.
        app.nc.state.toolPosition = point;
        app_panel_draw_control_point(app, 1);
        // The tool picture leaves the old point for the new one.
        if (app.settings.define.tool_display && app.work.shape != 0) app.display->draw_move_tool(point.data());
        app.display->draw_axis_triad();
    }
    redraw_panel(app);
    return 0;
}

int64_t handle_offsets(App& app, uint32_t id, int64_t)
{
    // Any id but ToolLengthOffsets opens the D codes. The panel is redrawn whatever the dialog
    // returned.
    dlg_dcode_proc(app, id == cmd_id(CommandId::ToolLengthOffsets) ? 1 : 0);
    redraw_panel(app);
    return 0;
}

int64_t handle_work_coordinates(App& app, uint32_t, int64_t)
{
    dlg_work_coord_proc(app);
    redraw_panel(app);
    return 0;
}
