// The view model of a dialog.
#include "platform/dialog.h"

#include <utility>

// Builds the state of a dialog's controls from its template and lets the dialog's logic reach it
// by identifier. The constructor makes one entry per template control in template order, and the
// accessors go through find, a linear search that returns the first match. A read of a missing
// control gives a neutral value and a write to it does nothing, so logic needs no test first. The
// view keeps only a pointer to the template, which must outlive it.
DialogView::DialogView(const DialogTemplate& tmpl, bool english) : tmpl_(&tmpl)
{
    caption = english && tmpl.english_caption ? tmpl.english_caption : tmpl.caption;
    controls.reserve(tmpl.controls.size());
    for (const DialogControl& c : tmpl.controls) {
        ControlState s;
        s.id = c.id;
        s.kind = c.kind;
        s.text = english && c.english ? c.english : (c.text ? c.text : "");
        controls.push_back(std::move(s));
    }
}

ControlState* DialogView::find(int32_t id)
{
    // Labels and frames share kCtlNoId, so a search for it would return whichever came first.
    if (id == kCtlNoId) return nullptr;
    for (ControlState& c : controls)
        if (c.id == id) return &c;
    return nullptr;
}

const ControlState* DialogView::find(int32_t id) const
{
    return const_cast<DialogView*>(this)->find(id);
}

const std::string& DialogView::text(int32_t id) const
{
    static const std::string kNone;
    const ControlState* c = find(id);
    return c ? c->text : kNone;
}

void DialogView::set_text(int32_t id, std::string_view text)
{
    if (ControlState* c = find(id)) c->text = std::string(text);
}

bool DialogView::checked(int32_t id) const
{
    const ControlState* c = find(id);
    return c && c->checked;
}

void DialogView::set_checked(int32_t id, bool on)
{
    if (ControlState* c = find(id)) c->checked = on;
}

bool DialogView::enabled(int32_t id) const
{
    const ControlState* c = find(id);
    return c && c->enabled;
}

void DialogView::set_enabled(int32_t id, bool on)
{
    if (ControlState* c = find(id)) c->enabled = on;
}

bool DialogView::visible(int32_t id) const
{
    const ControlState* c = find(id);
    return c && c->visible;
}

void DialogView::set_visible(int32_t id, bool on)
{
    if (ControlState* c = find(id)) c->visible = on;
}

void DialogView::set_colour(int32_t id, uint32_t rgb)
{
    if (ControlState* c = find(id)) c->colour = rgb & 0xFFFFFFu;
}

void DialogView::set_items(int32_t id, std::vector<std::string> items)
{
    if (ControlState* c = find(id)) {
        c->items = std::move(items);
        // A shorter list can leave the choice past its end: with tab 3 selected and two new labels
        // it returns to 0.
        if (c->selected >= int32_t(c->items.size())) c->selected = 0;
    }
}

int32_t DialogView::selected(int32_t id) const
{
    const ControlState* c = find(id);
    return c ? c->selected : 0;
}

void DialogView::check_radio(std::span<const int32_t> group, int32_t id)
{
    for (int32_t member : group) set_checked(member, member == id);
}
