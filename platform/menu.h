// Menus as data: the menu bar and the pop-up menus that the shell builds from its resource tables
// and changes as the program's state changes. The window layer shows them; nothing here knows a
// toolkit.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct Menu;

// One entry of a menu: a command, a separator, or the entry that opens a sub-menu.
struct MenuItem {
    uint32_t id = 0;              // command identifier; 0 for separators and sub-menu entries
    std::string text;             // UTF-8; '&' marks the mnemonic, '\t' starts the key hint
    bool separator = false;
    bool checked = false;
    bool greyed = false;
    bool column_break = false;    // the entry starts a new column of a pop-up menu
    int32_t bitmap = 0;           // bitmap resource number of a picture item, 0 for text items
    std::unique_ptr<Menu> popup;  // the sub-menu this entry opens, null for other entries

    bool is_popup() const { return popup != nullptr; }
};

// A list of entries. Sub-menus are owned by their entries and keep their address when entries
// are inserted around them, so a `Menu*` taken with sub_menu() stays valid.
struct Menu {
    std::vector<MenuItem> items;

    int count() const { return static_cast<int>(items.size()); }
    // The entry at `pos`, or null when `pos` is outside the menu.
    MenuItem* item_at(int pos);
    const MenuItem* item_at(int pos) const;
    // The sub-menu opened by the entry at `pos`, or null when that entry opens none.
    Menu* sub_menu(int pos);
    // The command of the entry at `pos`: 0 for a separator, kMenuPopupId for a sub-menu entry,
    // kMenuPopupId also when `pos` is outside the menu.
    uint32_t id_at(int pos) const;
    // The first command entry with `id` in this menu and its sub-menus (menu order, depth first).
    MenuItem* find(uint32_t id);
    const MenuItem* find(uint32_t id) const;

    // By command (searched through the sub-menus). Each returns 1, or 0 when no entry has the id.
    // A changed text keeps the entry's check and grey state.
    int set_text(uint32_t id, std::string_view text);
    int check(uint32_t id, bool on);
    int enable(uint32_t id, bool on);
    // By position in this menu. Return 1, or 0 when `pos` is outside the menu.
    int set_text_at(int pos, std::string_view text);
    int enable_at(int pos, bool on);
    // Inserts before `pos`; a position past the end (or negative) appends. Returns the position.
    int insert_at(int pos, MenuItem item);
    // Removes the entry at `pos`; returns 1, or 0 when `pos` is outside the menu.
    int remove_at(int pos);
};

constexpr uint32_t kMenuPopupId = 0xFFFFFFFFu;

// A command entry with its text and state.
MenuItem menu_command(uint32_t id, std::string_view text, bool greyed = false, bool checked = false);
MenuItem menu_separator();
// An entry that opens an (empty) sub-menu.
MenuItem menu_popup(std::string_view text);

// One row of a menu resource: the entries in menu order, a sub-menu's entries right after its
// own entry with a level one deeper.
enum MenuTemplateFlags : uint8_t {
    MenuTplPopup = 1,      // the entry opens a sub-menu made of the rows that follow
    MenuTplSeparator = 2,
    MenuTplGreyed = 4,
    MenuTplChecked = 8,
    MenuTplBreak = 16,     // the entry starts a new column
};
struct MenuTemplateItem {
    int8_t level;            // 0 for the entries of the menu itself
    uint32_t id;             // command identifier, 0 for separators and sub-menu entries
    const char* japanese;    // null for separators
    const char* english;     // the English twin, null for separators
    uint8_t flags;
    int32_t bitmap = 0;      // bitmap resource number of a picture item
};

// Builds `menu` (emptied first) from a resource table in the chosen language. Returns 1, or 0
// when the table is malformed (a level that rises by more than one, or rises below a row that
// opens no sub-menu, a text missing); the menu is then left empty.
int menu_build(Menu& menu, std::span<const MenuTemplateItem> rows, bool english);
