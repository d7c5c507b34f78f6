// The simple settings dialogs.
#include "app/dialogs/settings_dialogs.h"

#include <array>
#include <cmath>

#include "app/shell/app.h"
#include "app/dialogs/dialog_numbers.h"
#include "app/dialogs/dialogs.h"
#include "core/lang.h"
#include "platform/numtext.h"

namespace {

using E = DialogEventKind;

// The common shape: Cancel ends with 0; OK commits and ends with 1, unless commit refuses
// (the dialog then stays open); every other event goes to on_control.
struct SettingsDialog : DialogLogic {
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Cancel) return 0;
        if (e.kind == E::Ok) return commit(view) ? 1 : kDialogGoOn;
        return on_control(view, e);
    }
    // Writes the working copy or the fields into the settings. A commit that returns false must
    // leave them as they were, because the dialog stays open and can still be cancelled.
    virtual bool commit(DialogView& view) = 0;
    // Dialogs made of edit fields alone keep this default: they read their fields in commit and
    // need no click handling.
    virtual int on_control(DialogView&, const DialogEvent&) { return kDialogGoOn; }
};

// ---- 127: resize the work with the window ----

constexpr std::array<int32_t, 2> kResizeRadios{124, 126};

// Clicks change copy, and value, a reference to the live setting, is written in commit. Cancel
// therefore has nothing to undo.
struct ResizeRule : SettingsDialog {
    explicit ResizeRule(int32_t& v) : value(v), copy(v) {}
    int32_t& value;
    int32_t copy;
    // Any nonzero setting selects 126. A stored 5 would be written back as 5 unless a radio is
    // clicked, which makes it 0 or 1.
    void init(DialogView& view) override { view.check_radio(kResizeRadios, copy ? 126 : 124); }
    int on_control(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Clicked && (e.id == 124 || e.id == 126)) {
            copy = e.id == 126 ? 1 : 0;
            view.check_radio(kResizeRadios, e.id);
        }
        return kDialogGoOn;
    }
    bool commit(DialogView&) override
    {
        value = copy;
        return true;
    }
};

// ---- 162: the zoom step rate ----

struct ExpandRate : SettingsDialog {
    // There is no working copy here: the edit field itself holds the new rate until commit reads
    // it.
    ExpandRate(App& a, double& v) : app(a), value(v) {}
    App& app;
    double& value;
    // OK reads this text back, so the rate keeps the digits shown: 1.256 appears as 1.26 and is
    // stored as 1.26 even when the field was not touched.
    void init(DialogView& view) override { dlg_set_item_double(view, 164, "%4.2f", value); }
    bool commit(DialogView& view) override
    {
        // The test below asks for not above 0 rather than for 0 or less, so that a NaN, which
        // fails every such comparison, is refused too.
        const double rate = dlg_get_item_double(view, 164);
        // The view divides by the rate and multiplies with it: 0 or less would lose the view.
        if (!(rate > 0.0)) {
            app.messages.message_box(ui_text("拡大縮小率は0より大きい数値で指定してください。",
                                             "The expand rate must be a number above 0."),
                                     view.caption);
            return false;
        }
        value = rate;
        return true;
    }
};

// ---- 137: the manual editing tools ----

constexpr std::array<int32_t, 8> kToolFields{129, 130, 131, 132, 133, 134, 135, 136};

// sizes points into the settings and is matched to kToolFields by position: weldingHeight with
// 129, weldingWidth with 130, up to heraWidth with 136. A new size must go into both arrays at the
// same place.
struct ToolParameters : SettingsDialog {
    explicit ToolParameters(EditToolSizes& s)
        : sizes{&s.weldingHeight, &s.weldingWidth, &s.grinderDepth, &s.grinderWidth,
                &s.paperDepth,    &s.paperWidth,   &s.brushWidth,   &s.heraWidth}
    {
    }
    std::array<float*, 8> sizes;
    void init(DialogView& view) override
    {
        for (size_t k = 0; k < sizes.size(); ++k) dlg_set_item_double(view, kToolFields[k], "%4.2f", *sizes[k]);
    }
    bool commit(DialogView& view) override
    {
        // The settings are written through the pointers here and nowhere else in the dialog, so
        // Cancel leaves them untouched. The fields give doubles and the settings hold floats,
        // hence the narrowing.
        for (size_t k = 0; k < sizes.size(); ++k) *sizes[k] = num_to_float(dlg_get_item_double(view, kToolFields[k]));
        return true;
    }
};

// ---- 207: what is restored and saved ----

struct InitialCondition : SettingsDialog {
    explicit InitialCondition(SaveSettings& s)
        : flags{&s.save_display,          &s.view_panel,           &s.view_tool_window,    &s.save_colour_flags[0],
                &s.save_colour_flags[1], &s.save_colour_flags[2], &s.save_colour_flags[3]}
    {
        // The flags are copied once at construction. Clicks then work on copy, and the pointers
        // are used again in commit.
        for (size_t k = 0; k < flags.size(); ++k) copy[k] = *flags[k];
    }
    // The order follows flags, not the numbers: 213 stands third for view_tool_window and 212 last
    // for save_colour_flags[3]. Sorting the ids would tie boxes to the wrong flags.
    static constexpr std::array<int32_t, 7> kBoxes{209, 210, 213, 211, 214, 215, 212};
    std::array<int32_t*, 7> flags;
    std::array<int32_t, 7> copy{};
    void init(DialogView& view) override
    {
        for (size_t k = 0; k < kBoxes.size(); ++k) view.set_checked(kBoxes[k], copy[k] != 0);
    }
    int on_control(DialogView& view, const DialogEvent& e) override
    {
        for (size_t k = 0; k < kBoxes.size(); ++k) {
            if (e.kind != E::Clicked || e.id != kBoxes[k]) continue;
            // The copy decides and the box follows it, so the two cannot drift apart. A stored
            // value above 1 goes to 0 on the first click and to 1 on the next.
            copy[k] = copy[k] ? 0 : 1;
            view.set_checked(kBoxes[k], copy[k] != 0);
        }
        return kDialogGoOn;
    }
    bool commit(DialogView&) override
    {
        for (size_t k = 0; k < flags.size(); ++k) *flags[k] = copy[k];
        return true;
    }
};

// ---- 236: the optional block-skip levels ----

struct BlockSkip : SettingsDialog {
    explicit BlockSkip(ControllerDef& c) : ctl(c), copy(c.blockSkipLevel) {}
    ControllerDef& ctl;
    // The index is the level itself. Entry 0 has no box and passes through commit unchanged.
    std::array<uint8_t, 10> copy;
    // Level 1 is box 1169 and level 9 is box 1177. on_control turns an id back into a level by
    // taking off the same 1168.
    static int32_t box(int32_t level) { return 1168 + level; }
    void init(DialogView& view) override
    {
        for (int32_t level = 1; level <= 9; ++level) view.set_checked(box(level), copy[size_t(level)] != 0);
    }
    int on_control(DialogView& view, const DialogEvent& e) override
    {
        const int32_t level = e.id - 1168;
        // The range is tested before copy is indexed, because clicks on other controls arrive here
        // too: id 1168 would give level 0 and smaller ids a negative one.
        if (e.kind == E::Clicked && level >= 1 && level <= 9) {
            copy[size_t(level)] = copy[size_t(level)] ? 0 : 1;
            view.set_checked(e.id, copy[size_t(level)] != 0);
        }
        return kDialogGoOn;
    }
    bool commit(DialogView&) override
    {
        ctl.blockSkipLevel = copy;
        // blockSkip sums up the levels and is built afresh, so clearing the last level also clears
        // it. With level 3 alone on it becomes 1; entry 0 does not count.
        ctl.blockSkip = 0;
        for (int32_t level = 1; level <= 9; ++level)
            if (copy[size_t(level)]) ctl.blockSkip = 1;
        return true;
    }
};

// ---- 220: the removed volume ----

struct CutVolume : DialogLogic {
    // Takes plain values, not references, since the dialog shows a number and has nothing to
    // commit. That is also why it does without SettingsDialog.
    CutVolume(double v, int32_t m3) : volume(v), in_m3(m3) {}
    double volume;
    int32_t in_m3;
    void init(DialogView& view) override { view.set_text(1036, dlg_volume_text(volume, in_m3)); }
    // OK ends with 1; any other command, and closing the window, with 0.
    int on_event(DialogView&, const DialogEvent& e) override
    {
        if (e.kind == E::Ok) return 1;
        // These kinds are let through by name because whatever is left over counts as a command
        // and closes the dialog.
        if (e.kind == E::Changed || e.kind == E::LineUp || e.kind == E::LineDown) return kDialogGoOn;
        return 0;
    }
};

// ---- 273: the merge rule ----

constexpr std::array<int32_t, 2> kMergeRadios{1342, 1343};

struct MergeRule : SettingsDialog {
    explicit MergeRule(int32_t& r) : rule(r), copy(r) {}
    int32_t& rule;
    int32_t copy;
    // -1 selects 1343 and any other value 1342. A click stores 1 for 1342 and -1 for 1343.
    void init(DialogView& view) override { view.check_radio(kMergeRadios, copy == -1 ? 1343 : 1342); }
    int on_control(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind == E::Clicked && (e.id == 1342 || e.id == 1343)) {
            copy = e.id == 1342 ? 1 : -1;
            view.check_radio(kMergeRadios, e.id);
        }
        return kDialogGoOn;
    }
    bool commit(DialogView&) override
    {
        rule = copy;
        return true;
    }
};

// ---- 219 and 272: pens and their swatches ----

constexpr std::array<int32_t, 7> kPenButtons{1020, 1021, 1022, 1047, 1044, 1045, 1046};
constexpr std::array<int32_t, 7> kPenSwatches{1030, 1031, 1032, 1040, 1041, 1042, 1043};
constexpr int32_t kPaintRadio = 1025, kPaintSwatch = 1029;
constexpr int kPaintColourSlot = 11;
// Stored in emphasis_pen in place of a pen number when the paint is chosen; it lies outside the
// pens 1 to 7.
constexpr int32_t kPaintMark = 99;

void paint_pen_swatches(DialogView& view, const ColourTable& colours)
{
    // A pen's number is its index in the colour table, so the first swatch shows entry 1 and entry
    // 0 is passed over.
    for (size_t k = 0; k < kPenSwatches.size(); ++k) view.set_colour(kPenSwatches[k], dlg_swatch_rgb(colours.colours[k + 1]));
}

// The pen (1 to 7) of a pen button or its swatch, else 0.
int32_t pen_of(int32_t id)
{
    // 1047 and 1040 both stand at index 3 and give 4. Pens start at 1, so callers can use 0 as "no
    // pen" directly in a condition.
    for (size_t k = 0; k < kPenButtons.size(); ++k)
        if (id == kPenButtons[k] || id == kPenSwatches[k]) return int32_t(k) + 1;
    return 0;
}

// A click on a pen is the answer: it writes pen through the reference and closes the dialog with
// 1. No working copy is needed, and an OK event just leaves the dialog open.
struct StripPen : DialogLogic {
    StripPen(int32_t& p, const ColourTable& c) : pen(p), colours(c) {}
    int32_t& pen;
    const ColourTable& colours;
    void init(DialogView& view) override
    {
        // Drops the pen of an earlier call, so that Cancel leaves 0.
        pen = 0;
        paint_pen_swatches(view, colours);
    }
    int on_event(DialogView&, const DialogEvent& e) override
    {
        if (e.kind == E::Cancel) return 0;
        if (e.kind != E::Clicked) return kDialogGoOn;
        // 1024 is in neither pen array, so pen_of would give 0 for it. It is handled first and
        // answers 8, one past the pens.
        if (e.id == 1024) {
            pen = 8;
            return 1;
        }
        if (const int32_t p = pen_of(e.id)) {
            pen = p;
            return 1;
        }
        return kDialogGoOn;
    }
};

// The chosen pen lives in copy and the width in field 1341 until OK. commit then writes both into
// the dialog values, where app_emphasis_command reads them.
struct EmphasisPen : SettingsDialog {
    EmphasisPen(DialogValues& v, const ColourTable& c) : values(v), colours(c), copy(v.emphasis_pen) {}
    DialogValues& values;
    const ColourTable& colours;
    int32_t copy;
    static std::array<int32_t, 8> radios()
    {
        std::array<int32_t, 8> r{};
        for (size_t k = 0; k < kPenButtons.size(); ++k) r[k] = kPenButtons[k];
        r[7] = kPaintRadio;
        return r;
    }
    void show(DialogView& view) const
    {
        // Copy 4 checks button 1047 and copy 99 checks the paint radio. Any other value gives 0,
        // which matches no radio, so none is checked.
        const int32_t checked = copy >= 1 && copy <= 7 ? kPenButtons[size_t(copy - 1)] : copy == kPaintMark ? kPaintRadio : 0;
        view.check_radio(radios(), checked);
    }
    void init(DialogView& view) override
    {
        paint_pen_swatches(view, colours);
        view.set_colour(kPaintSwatch, dlg_swatch_rgb(colours.colours[kPaintColourSlot]));
        show(view);
        dlg_set_item_double(view, 1341, "%8.3f", values.emphasis_width);
    }
    int on_control(DialogView& view, const DialogEvent& e) override
    {
        if (e.kind != E::Clicked) return kDialogGoOn;
        // A swatch counts as its button. Clicks elsewhere leave copy alone, and show then sets the
        // radios from copy again, which also moves the mark after a swatch click.
        if (const int32_t p = pen_of(e.id)) copy = p;
        else if (e.id == kPaintRadio || e.id == kPaintSwatch) copy = kPaintMark;
        show(view);
        return kDialogGoOn;
    }
    bool commit(DialogView& view) override
    {
        values.emphasis_pen = copy;
        values.emphasis_width = dlg_get_item_double(view, 1341);
        return true;
    }
};

// The first `n` characters of a UTF-8 text (a character is never split).
std::string utf8_prefix(const std::string& text, size_t n)
{
    // at counts bytes and count counts characters. Each round takes a lead byte and then its
    // continuation bytes, those of the form 10xxxxxx. With n = 1 a text starting with 立 stops at
    // byte 3, after the whole character.
    size_t at = 0;
    for (size_t count = 0; at < text.size() && count < n; ++count) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at);
}

}  // namespace

std::string dlg_volume_text(double volume_mm3, int32_t in_m3)
{
    // A cubic metre is 1e9 cubic millimetres, so 2.5e9 shows as "2.500000 (Cubic m)", 18
    // characters. In millimetres the same volume is "2500000000.000 (Cubic mm)", 25 characters,
    // and the cut to 24 takes off the closing bracket.
    const std::string text = in_m3 ? num_format(ui_text("%f (立方m)", "%f (Cubic m)"), volume_mm3 * 1.0e-9)
                                   : num_format(ui_text("%.3f (立法mm)", "%.3f (Cubic mm)"), volume_mm3);
    return utf8_prefix(text, kDlgFieldChars);
}

int dlg_resize_rule(App& app)
{
    ResizeRule logic(app.settings.define.update_full);
    return app_dialog_run(app, 127, logic);
}

int dlg_expand_rate(App& app)
{
    ExpandRate logic(app, app.settings.define.expand_rate);
    return app_dialog_run(app, 162, logic, DialogNumbers::ByTheDialog);
}

int dlg_tool_parameters(App& app)
{
    ToolParameters logic(app.settings.define.edit_tool_sizes);
    return app_dialog_run(app, 137, logic);
}

int dlg_initial_condition(App& app)
{
    InitialCondition logic(app.settings.save);
    return app_dialog_run(app, 207, logic);
}

int dlg_block_skip(App& app)
{
    BlockSkip logic(app.controller);
    return app_dialog_run(app, 236, logic);
}

int dlg_cut_volume(App& app)
{
    CutVolume logic(app.work_state.removed_volume, app.settings.define.volume_in_m3);
    return app_dialog_run(app, 220, logic);
}

int dlg_merge_rule(App& app)
{
    MergeRule logic(app.dialogs.values.merge_rule);
    return app_dialog_run(app, 273, logic);
}

int dlg_strip_pen(App& app)
{
    StripPen logic(app.dialogs.values.strip_pen, app.settings.colours);
    // Cleared before the run as well as in init, so that no earlier pen remains if the run ends
    // before init is reached.
    app.dialogs.values.strip_pen = 0;
    return app_dialog_run(app, 219, logic);
}

int dlg_emphasis_pen(App& app)
{
    EmphasisPen logic(app.dialogs.values, app.settings.colours);
    return app_dialog_run(app, 272, logic);
}
