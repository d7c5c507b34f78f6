// Menus as data.
#include "platform/menu.h"

// Looks up, edits and builds trees of menu entries, where a sub-menu belongs to the entry that
// opens it. Calls by position stay in one menu, while calls by command id go through find, which
// descends into the sub-menus. menu_build makes such a tree from a flat table, keeping a stack of
// the menus that can still receive rows. Entry pointers point into the items vector, so inserting
// or removing entries in the same menu can invalidate them.
MenuItem* Menu::item_at(int pos)
{
    return pos >= 0 && pos < count() ? &items[static_cast<size_t>(pos)] : nullptr;
}

const MenuItem* Menu::item_at(int pos) const
{
    return pos >= 0 && pos < count() ? &items[static_cast<size_t>(pos)] : nullptr;
}

Menu* Menu::sub_menu(int pos)
{
    MenuItem* item = item_at(pos);
    return item ? item->popup.get() : nullptr;
}

uint32_t Menu::id_at(int pos) const
{
    const MenuItem* item = item_at(pos);
    if (!item || item->is_popup()) return kMenuPopupId;
    return item->separator ? 0 : item->id;
}

const MenuItem* Menu::find(uint32_t id) const
{
    for (const MenuItem& item : items) {
        // The id of a sub-menu entry is not compared, so set_text, check and enable cannot reach
        // it; set_text_at and enable_at can.
        if (item.is_popup()) {
            if (const MenuItem* inner = item.popup->find(id)) return inner;
        } else if (!item.separator && item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

MenuItem* Menu::find(uint32_t id)
{
    // The cast to const selects the other overload; without it this function would call itself
    // forever.
    return const_cast<MenuItem*>(static_cast<const Menu*>(this)->find(id));
}

int Menu::set_text(uint32_t id, std::string_view text)
{
    MenuItem* item = find(id);
    if (!item) return 0;
    item->text = std::string(text);
    return 1;
}

int Menu::check(uint32_t id, bool on)
{
    MenuItem* item = find(id);
    if (!item) return 0;
    item->checked = on;
    return 1;
}

int Menu::enable(uint32_t id, bool on)
{
    MenuItem* item = find(id);
    if (!item) return 0;
    item->greyed = !on;
    return 1;
}

int Menu::set_text_at(int pos, std::string_view text)
{
    MenuItem* item = item_at(pos);
    if (!item) return 0;
    item->text = std::string(text);
    return 1;
}

int Menu::enable_at(int pos, bool on)
{
    MenuItem* item = item_at(pos);
    if (!item) return 0;
    item->greyed = !on;
    return 1;
}

int Menu::insert_at(int pos, MenuItem item)
{
    // A position equal to count() is valid and means the end: with 3 entries, 7 and -1 both become
    // 3.
    if (pos < 0 || pos > count()) pos = count();
    items.insert(items.begin() + pos, std::move(item));
    return pos;
}

int Menu::remove_at(int pos)
{
    if (!item_at(pos)) return 0;
    items.erase(items.begin() + pos);
    return 1;
}

MenuItem menu_command(uint32_t id, std::string_view text, bool greyed, bool checked)
{
    MenuItem item;
    item.id = id;
    item.text = std::string(text);
    item.greyed = greyed;
    item.checked = checked;
    return item;
}

MenuItem menu_separator()
{
    MenuItem item;
    item.separator = true;
    return item;
}

MenuItem menu_popup(std::string_view text)
{
    MenuItem item;
    item.text = std::string(text);
    item.popup = std::make_unique<Menu>();
    return item;
}

int menu_build(Menu& menu, std::span<const MenuTemplateItem> rows, bool english)
{
    menu.items.clear();
    // The menu that receives the rows of each level; open[level] is null below a command row.
    std::vector<Menu*> open{&menu};
    int level = 0;
    for (const MenuTemplateItem& row : rows) {
        // The stack size also matters: a first row of level 1 passes the rise test but finds only
        // one open menu, so it is refused.
        if (row.level < 0 || row.level > level + 1 || static_cast<size_t>(row.level) >= open.size() ||
            !open[static_cast<size_t>(row.level)]) {
            menu.items.clear();
            return 0;
        }
        level = row.level;
        // Drops the menus deeper than this row. With a sub-menu's command just read, the stack is
        // {menu, sub, null}; a row of level 0 cuts it to {menu}, one of level 1 to {menu, sub}.
        open.resize(static_cast<size_t>(level) + 1);
        Menu* into = open.back();
        if (row.flags & MenuTplSeparator) {
            into->items.push_back(menu_separator());
            open.push_back(nullptr);
            continue;
        }
        const char* text = english ? row.english : row.japanese;
        if (!text) {
            menu.items.clear();
            return 0;
        }
        MenuItem item;
        if (row.flags & MenuTplPopup) {
            item = menu_popup(text);
        } else {
            item = menu_command(row.id, text);
        }
        item.greyed = (row.flags & MenuTplGreyed) != 0;
        item.checked = (row.flags & MenuTplChecked) != 0;
        item.column_break = (row.flags & MenuTplBreak) != 0;
        item.bitmap = row.bitmap;
        // Taken before the move, which leaves item.popup null. The Menu itself is on the heap, so
        // the pointer holds when the vector grows.
        Menu* sub = item.popup.get();
        into->items.push_back(std::move(item));
        open.push_back(sub);
    }
    return 1;
}
