// The menu model: building from a resource table, changes by command and by position.
#include <gtest/gtest.h>

#include "platform/menu.h"

namespace {

// Turns flat tables of rows into trees of menus and then changes those trees. menu_build reads the
// rows in order, and a row one level deeper than the popup before it becomes an entry of that
// popup. Changes by command search down through the sub-menus, while the calls ending in _at
// address one menu's own entries by position, counted from 0.
constexpr uint8_t P = MenuTplPopup;
// Each row holds level, command, Japanese text, English text and flags. The drop from level 2 to 1
// closes "Mode", which makes "Exit" the fourth entry of "File". Command 20 occurs twice so that a
// search has to choose.
constexpr MenuTemplateItem kSmall[] = {
    {0, 0, "ファイル(&F)", "File(&F)", P},
    {1, 10, "開く(&O)", "Open(&O)", 0},
    {1, 0, nullptr, nullptr, MenuTplSeparator},
    {1, 0, "モード(&M)", "Mode(&M)", P},
    {2, 20, "一(&1)", "One(&1)", MenuTplChecked},
    {2, 21, "二(&2)", "Two(&2)", MenuTplGreyed},
    {1, 11, "終了(&X)", "Exit(&X)", 0},
    {0, 0, "表示(&V)", "View(&V)", P},
    {1, 20, "重複", "Duplicate", 0},
};

}  // namespace

TEST(MenuBuild, TreeFromTableInEitherLanguage)
{
    for (bool english : {false, true}) {
        Menu menu;
        ASSERT_EQ(menu_build(menu, kSmall, english), 1);
        ASSERT_EQ(menu.count(), 2);
        Menu* file = menu.sub_menu(0);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->count(), 4);
        EXPECT_EQ(file->id_at(0), 10u);
        EXPECT_EQ(file->id_at(1), 0u) << "separator";
        EXPECT_EQ(file->id_at(2), kMenuPopupId) << "sub-menu entry";
        EXPECT_EQ(file->id_at(3), 11u) << "the sub-menu ended at the level drop";
        // A position past the end gives the same value as a sub-menu entry, so id_at alone cannot
        // tell them apart; count or sub_menu can.
        EXPECT_EQ(file->id_at(4), kMenuPopupId) << "past the end";
        Menu* mode = file->sub_menu(2);
        ASSERT_NE(mode, nullptr);
        EXPECT_TRUE(mode->item_at(0)->checked);
        EXPECT_TRUE(mode->item_at(1)->greyed);
        EXPECT_EQ(menu.item_at(1)->text, english ? "View(&V)" : "表示(&V)");
    }
}

TEST(MenuBuild, MalformedTablesGiveAnEmptyMenu)
{
    struct Case {
        const char* name;
        std::vector<MenuTemplateItem> rows;
    };
    const Case cases[] = {
        {"starts one level down", {{1, 1, "a", "a", 0}}},
        {"level rises by two", {{0, 0, "a", "a", P}, {2, 1, "b", "b", 0}}},
        {"rises below a command", {{0, 1, "a", "a", 0}, {1, 2, "b", "b", 0}}},
        {"rises below a separator", {{0, 0, "a", "a", P}, {1, 0, nullptr, nullptr, MenuTplSeparator}, {2, 2, "b", "b", 0}}},
        {"text missing", {{0, 0, "a", nullptr, P}}},
        {"negative level", {{-1, 0, "a", "a", 0}}},
    };
    for (const Case& c : cases) {
        Menu menu;
        // The old entry makes the count of 0 below meaningful: a refused table must clear the
        // menu, not leave it as it was.
        menu.insert_at(0, menu_command(1, "old"));
        EXPECT_EQ(menu_build(menu, c.rows, true), 0) << c.name;
        EXPECT_EQ(menu.count(), 0) << c.name;
    }
}

TEST(MenuChanges, ByCommandReachIntoSubMenusAndFindTheFirst)
{
    Menu menu;
    ASSERT_EQ(menu_build(menu, kSmall, false), 1);
    EXPECT_EQ(menu.check(21, true), 1);
    EXPECT_TRUE(menu.sub_menu(0)->sub_menu(2)->item_at(1)->checked);
    EXPECT_EQ(menu.set_text(21, "Two(&2)"), 1);
    const MenuItem* two = menu.find(21);
    EXPECT_EQ(two->text, "Two(&2)");
    EXPECT_TRUE(two->greyed) << "a new text keeps the grey state";
    EXPECT_TRUE(two->checked);
    EXPECT_EQ(menu.enable(20, false), 1);
    EXPECT_TRUE(menu.sub_menu(0)->sub_menu(2)->item_at(0)->greyed) << "the first 20 in menu order";
    EXPECT_FALSE(menu.sub_menu(1)->item_at(0)->greyed);
    // The separator's id is 0, yet a search for 0 finds nothing, so separators cannot be changed
    // by command.
    for (uint32_t missing : {0u, 99u}) {
        EXPECT_EQ(menu.check(missing, true), 0);
        EXPECT_EQ(menu.enable(missing, true), 0);
        EXPECT_EQ(menu.set_text(missing, "x"), 0);
        EXPECT_EQ(menu.find(missing), nullptr);
    }
}

TEST(MenuChanges, ByPositionAndInsertion)
{
    Menu menu;
    ASSERT_EQ(menu_build(menu, kSmall, false), 1);
    EXPECT_EQ(menu.enable_at(1, false), 1);
    EXPECT_TRUE(menu.item_at(1)->greyed) << "a whole drop-down greyed by position";
    // The top level has two entries, so position 2 is the first one outside.
    EXPECT_EQ(menu.enable_at(2, false), 0);
    EXPECT_EQ(menu.set_text_at(0, "File(&F)"), 1);
    EXPECT_NE(menu.sub_menu(0), nullptr) << "the entry keeps its drop-down";

    Menu* file = menu.sub_menu(0);
    Menu* mode = file->sub_menu(2);
    EXPECT_EQ(file->insert_at(0, menu_command(30, "Plug-in")), 0);
    // A position past the end or negative appends: "File" has five entries after the first
    // insertion, so the new ones land at 5 and 6.
    EXPECT_EQ(file->insert_at(99, menu_command(31, "Last")), 5);
    EXPECT_EQ(file->insert_at(-1, menu_command(32, "Very last")), 6);
    // The pointer was taken when "Mode" stood at position 2; the insertion at 0 moved its entry to
    // 3 but not the Menu object.
    EXPECT_EQ(file->sub_menu(3), mode) << "a sub-menu keeps its address";
    EXPECT_EQ(file->id_at(0), 30u);
    EXPECT_EQ(file->id_at(1), 10u);
    EXPECT_EQ(file->remove_at(0), 1);
    EXPECT_EQ(file->remove_at(10), 0);
    EXPECT_EQ(file->id_at(0), 10u);
}
