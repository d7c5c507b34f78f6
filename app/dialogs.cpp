// Opening a modal dialog.
#include "app/dialogs.h"

#include <cassert>
#include <string>

#include "app/app.h"
#include "core/lang.h"
#include "resources/resources.h"

// Runs dialogs from compiled-in templates, either modal to the end or modeless in a slot the
// caller keeps. Both paths look up the template, build its view, let the logic fill that view and
// then hand both to the platform. Batch mode stops either path before the logic's init runs; the
// modal one logs the caption.
void app_dialog_cancelled_in_batch(App& app, std::string_view caption)
{
    app.messages.log_entry(std::string(caption) + ": " +
                           ui_text("バッチモードのためキャンセルしました", "cancelled in batch mode"));
}

int app_dialog_run(App& app, int32_t id, DialogLogic& logic)
{
    const DialogTemplate* tmpl = res_dialog(id);
    assert(tmpl && "every dialog's template is compiled in");
    if (!tmpl) return 0;
    DialogView view(*tmpl, ui_english());
    if (app_batch(app)) {
        app_dialog_cancelled_in_batch(app, view.caption);
        return 0;
    }
    logic.init(view);
    return app.platform.dialog_run(view, logic);
}

int app_modeless_open(App& app, int32_t id, std::unique_ptr<DialogLogic> logic, AppModeless& slot)
{
    app_modeless_close(app, slot);
    const DialogTemplate* tmpl = res_dialog(id);
    assert(tmpl && "every dialog's template is compiled in");
    if (!tmpl || app_batch(app)) return 0;
    auto view = std::make_unique<DialogView>(*tmpl, ui_english());
    logic->init(*view);
    // The platform is given the heap objects themselves, so moving the unique_ptrs into the slot
    // afterwards leaves their addresses valid.
    const int32_t made = app.platform.modeless_open(*view, *logic);
    if (made == 0) return 0;
    slot.id = made;
    slot.view = std::move(view);
    slot.logic = std::move(logic);
    return 1;
}

void app_modeless_close(App& app, AppModeless& slot)
{
    if (slot.id != 0) app.platform.modeless_close(slot.id);
    slot = AppModeless{};
}

uint32_t dlg_swatch_rgb(ColourRef c)
{
    // Red goes to the top byte: 255, 128, 0 gives 0xFF8000.
    return uint32_t(colour_red(c)) << 16 | uint32_t(colour_green(c)) << 8 | uint32_t(colour_blue(c));
}

ColourRef dlg_colour_ref(uint32_t rgb) { return colour_rgb(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)); }
