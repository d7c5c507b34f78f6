// Opening a modal dialog.
#include "app/dialogs/dialogs.h"

#include <cassert>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/dialogs/dialog_numbers.h"
#include "core/lang.h"
#include "resources/resources.h"

// Opens modal and modeless dialogs from compiled-in templates. A modal run wraps the caller's
// logic in NumberFields, which sits between it and the platform, checks typed fields before OK or
// a tab change and names the first bad one through field_name and label_name. A modeless dialog
// gets its logic unwrapped and lives in a slot that owns view and logic until closed. In batch
// mode neither kind is shown and the logic's init is not called.
void app_dialog_cancelled_in_batch(App& app, std::string_view caption)
{
    app.messages.log_entry(std::string(caption) + ": " +
                           ui_text("バッチモードのためキャンセルしました", "cancelled in batch mode"));
}

namespace {

// A label as a name: without its mnemonic, the tabs of the panel convention and a closing colon.
std::string label_name(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // "A && B" keeps the first '&' because another follows, then drops the second because a
        // blank follows, giving "A & B".
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
        out += text[i] == '\t' ? ' ' : text[i];
    }
    for (;;) {
        while (!out.empty() && (out.back() == ' ' || out.back() == ':')) out.pop_back();
        // The full-width colon is several bytes long, so it is matched as a suffix; the loop then
        // goes round again for blanks or colons that stood before it.
        const std::string_view wide_colon = "：";
        if (out.size() >= wide_colon.size() && out.compare(out.size() - wide_colon.size(), wide_colon.size(), wide_colon) == 0)
            out.resize(out.size() - wide_colon.size());
        else
            break;
    }
    const size_t first = out.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : out.substr(first);
}

bool inside(const DialogControl& box, const DialogControl& c)
{
    return c.x >= box.x && c.y >= box.y && c.x + c.w <= box.x + box.w && c.y + c.h <= box.y + box.h;
}

// The field as the user reads it: the frame around it and the label before it ("X Position and
// Width / Left Margin"), or its number when it has neither.
std::string field_name(const DialogView& view, size_t field)
{
    const auto& controls = view.tmpl().controls;
    std::string label, group;
    // Walks back in template order, not by position on screen, to the nearest Static whose cleaned
    // text is not empty.
    for (size_t i = field; i-- > 0 && label.empty();)
        if (controls[i].kind == ControlKind::Static) label = label_name(view.controls[i].text);
    // No early exit: with nested frames the last enclosing one in template order gives the name.
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].kind == ControlKind::Group && inside(controls[i], controls[field]))
            group = label_name(view.controls[i].text);
    if (label.empty() && group.empty()) return "#" + std::to_string(controls[field].id);
    return group.empty() ? label : label.empty() ? group : group + " / " + label;
}

// Lets OK and a change of page through to the dialog's logic only while every field the user can
// type into holds a number, so that a typing error never reads as 0.
struct NumberFields : DialogLogic {
    NumberFields(App& a, DialogLogic& l, DialogNumbers n)
        : app(a), inner(l), expressions(n == DialogNumbers::Expressions), by_the_dialog(n == DialogNumbers::ByTheDialog)
    {
    }
    App& app;
    DialogLogic& inner;
    bool expressions, by_the_dialog;
    std::vector<int32_t> pages;  // the tab chosen of every control, as the logic last saw it

    void init(DialogView& view) override
    {
        inner.init(view);
        remember_pages(view);
    }
    int on_event(DialogView& view, const DialogEvent& e) override
    {
        if (!by_the_dialog && (e.kind == DialogEventKind::Ok || e.kind == DialogEventKind::Tab) && !all_numbers(view)) {
            // The view may already hold the refused tab change, so the selections from before it
            // are put back.
            for (size_t i = 0; i < view.controls.size() && i < pages.size(); ++i) view.controls[i].selected = pages[i];
            return kDialogGoOn;
        }
        const int result = inner.on_event(view, e);
        // Taken after the logic has run, so that selections it changes itself are remembered too.
        remember_pages(view);
        return result;
    }
    void remember_pages(const DialogView& view)
    {
        pages.resize(view.controls.size());
        for (size_t i = 0; i < view.controls.size(); ++i) pages[i] = view.controls[i].selected;
    }
    bool all_numbers(const DialogView& view)
    {
        const auto& controls = view.tmpl().controls;
        for (size_t i = 0; i < controls.size(); ++i) {
            // Template and view controls pair up by index. Fields the user cannot type into are
            // passed over, so a hidden or disabled one never blocks OK.
            const ControlState& c = view.controls[i];
            if (controls[i].kind != ControlKind::Field || (controls[i].flags & CtlReadOnly) || !c.enabled || !c.visible)
                continue;
            if (dlg_text_is_number(c.text, expressions)) continue;
            const std::string name = field_name(view, i);
            app.messages.message_box(ui_english() ? "\"" + name + "\" is not a number: " + c.text
                                                  : "「" + name + "」が数値ではありません: " + c.text,
                                     view.caption);
            return false;
        }
        return true;
    }
};

}  // namespace

int app_dialog_run(App& app, int32_t id, DialogLogic& logic, DialogNumbers numbers)
{
    const DialogTemplate* tmpl = res_dialog(id);
    assert(tmpl && "every dialog's template is compiled in");
    if (!tmpl) return 0;
    // Built before the batch test because its caption goes into the log line.
    DialogView view(*tmpl, ui_english());
    if (app_batch(app)) {
        app_dialog_cancelled_in_batch(app, view.caption);
        return 0;
    }
    NumberFields checked(app, logic, numbers);
    checked.init(view);
    return app.platform.dialog_run(view, checked);
}

int app_modeless_open(App& app, int32_t id, std::unique_ptr<DialogLogic> logic, AppModeless& slot)
{
    // The old dialog goes first, so a failure further down leaves the slot empty.
    app_modeless_close(app, slot);
    const DialogTemplate* tmpl = res_dialog(id);
    assert(tmpl && "every dialog's template is compiled in");
    if (!tmpl || app_batch(app)) return 0;
    auto view = std::make_unique<DialogView>(*tmpl, ui_english());
    logic->init(*view);
    const int32_t made = app.platform.modeless_open(*view, *logic);
    if (made == 0) return 0;
    // Filled only once the platform has made the dialog; a return before this point destroys the
    // view and logic here. Both live on the heap, so what the platform was handed stays in place
    // through the moves.
    slot.id = made;
    slot.view = std::move(view);
    slot.logic = std::move(logic);
    return 1;
}

void app_modeless_close(App& app, AppModeless& slot)
{
    // The platform is told to close the dialog before the slot destroys the view and logic it
    // works on.
    if (slot.id != 0) app.platform.modeless_close(slot.id);
    slot = AppModeless{};
}

uint32_t dlg_swatch_rgb(ColourRef c)
{
    return uint32_t(colour_red(c)) << 16 | uint32_t(colour_green(c)) << 8 | uint32_t(colour_blue(c));
}

// Inverse of dlg_swatch_rgb; the masks drop anything above the low 24 bits.
ColourRef dlg_colour_ref(uint32_t rgb) { return colour_rgb(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)); }
