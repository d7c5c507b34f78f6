// The built-in menus, accelerators and labels: the positions the shell addresses by number, the
// English twins beside the Japanese texts, and the commands that start greyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/headless/headless.h"
#include "resources/resources.h"

namespace {

// The character after the first '&', upper-cased; 0 when the text has no mnemonic.
char mnemonic(const std::string& text)
{
    // For "(&F)" the '&' is at 1 and the result is 'F'. An '&' that ends the text counts as no
    // mnemonic, which also keeps the index below in range.
    size_t at = text.find('&');
    if (at == std::string::npos || at + 1 >= text.size()) return 0;
    char c = text[at + 1];
    // Only a to z are folded, so "&f" and "&F" compare equal while digits and signs come back
    // unchanged.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Appends to ids depth first, in menu order. A popup contributes its children's identifiers but
// not one of its own, and separators are skipped.
void collect_ids(const Menu& menu, std::vector<uint32_t>& ids)
{
    for (const MenuItem& item : menu.items) {
        if (item.is_popup()) collect_ids(*item.popup, ids);
        else if (!item.separator) ids.push_back(item.id);
    }
}

// Walks the Japanese and the English tree side by side.
void compare_trees(const Menu& ja, const Menu& en, const std::string& where)
{
    // The loop below uses one index for both trees, so a differing count ends this level. ASSERT
    // returns from this call only, and the caller goes on with its next entry.
    ASSERT_EQ(ja.count(), en.count()) << where;
    for (int i = 0; i < ja.count(); ++i) {
        const MenuItem& a = ja.items[static_cast<size_t>(i)];
        const MenuItem& b = en.items[static_cast<size_t>(i)];
        std::string here = where + "/" + std::to_string(i);
        EXPECT_EQ(a.id, b.id) << here;
        EXPECT_EQ(a.separator, b.separator) << here;
        EXPECT_EQ(a.greyed, b.greyed) << here;
        EXPECT_EQ(a.is_popup(), b.is_popup()) << here;
        if (!a.separator) {
            EXPECT_FALSE(a.text.empty()) << here;
            EXPECT_EQ(mnemonic(a.text), mnemonic(b.text)) << here << " " << a.text << " / " << b.text;
            // Testing the Japanese side is enough, as the line above already holds both mnemonics
            // equal.
            EXPECT_NE(mnemonic(a.text), 0) << here << " " << a.text;
        }
        // EXPECT does not stop the walk, so both sides are tested again before either popup is
        // dereferenced.
        if (a.is_popup() && b.is_popup()) compare_trees(*a.popup, *b.popup, here);
    }
}

}  // namespace

TEST(MainMenu, BothLanguagesHaveTheSameTreeAndMnemonics)
{
    Menu ja, en;
    ASSERT_EQ(menu_build(ja, res_main_menu(), false), 1);
    ASSERT_EQ(menu_build(en, res_main_menu(), true), 1);
    compare_trees(ja, en, "menu");
}

// Positions count from zero. Inserting or removing an entry ahead of a listed one shifts it and
// fails here, even though the identifiers are still right.
TEST(MainMenu, PositionsTheShellAddressesByNumber)
{
    Menu menu;
    ASSERT_EQ(menu_build(menu, res_main_menu(), false), 1);
    ASSERT_EQ(menu.count(), 8);
    // The table below reaches its entries through these pointers, so each of the eight top entries
    // has to be a drop-down.
    for (int p = 0; p < menu.count(); ++p) EXPECT_NE(menu.sub_menu(p), nullptr) << p;
    struct Case {
        int dropdown, pos;
        uint32_t id;
        const char* why;
    };
    // {1, 13, 32896} reads: in the second drop-down, the entry at position 13 has the identifier
    // 32896. The last field only goes into the failure message.
    const Case cases[] = {
        {0, 0, 32771, "NC entries 0-2 are greyed during a pause"},
        {0, 1, 32772, ""},
        {0, 2, 32773, ""},
        {1, 0, 32784, "work entries 0-3 and 7-12 are greyed during a pause"},
        {1, 3, 32787, ""},
        {1, 7, 32895, ""},
        {1, 11, 32817, ""},
        {1, 13, 32896, "work plug-in entries go in at 13, before thinning"},
        {2, 5, 32882, "simulation plug-in entries go in at 6, after the high-speed result run"},
        {2, 19, 32841, "run entry 19 is greyed during a pause"},
        {3, 0, 32781, "the definition-file drop-down is position 3"},
        {7, 3, 104, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(menu.sub_menu(c.dropdown)->id_at(c.pos), c.id) << c.dropdown << "/" << c.pos << " " << c.why;

    Menu* retention = menu.sub_menu(5)->sub_menu(5);
    ASSERT_NE(retention, nullptr) << "the sixth options entry is the data-retention sub-menu";
    std::vector<uint32_t> ids;
    collect_ids(*retention, ids);
    // The vectors are compared element by element, so the order of the four entries counts as well
    // as their presence.
    EXPECT_EQ(ids, (std::vector<uint32_t>{32867, 32868, 32869, 32870}));
}

TEST(MainMenu, EveryCommandOnceAndTheRangeCommandsAreContiguous)
{
    Menu menu;
    ASSERT_EQ(menu_build(menu, res_main_menu(), false), 1);
    std::vector<uint32_t> ids;
    collect_ids(menu, ids);
    std::map<uint32_t, int> seen;
    // An identifier used in two popups reaches 2 here and fails the check below.
    for (uint32_t id : ids) ++seen[id];
    for (auto [id, n] : seen) EXPECT_EQ(n, 1) << id;
    // Commands found by arithmetic on their identifier.
    for (uint32_t id = 32853; id <= 32857; ++id) EXPECT_NE(menu.find(id), nullptr) << id;
    // Both ends are included: 32864, 32865 and 32866 must all exist, since a gap would make the
    // arithmetic name a command that is not there.
    for (uint32_t id = 32864; id <= 32866; ++id) EXPECT_NE(menu.find(id), nullptr) << id;
    // Plug-in commands exist only once their modules are loaded.
    for (uint32_t id : {32911u, 32912u, 32913u, 32931u, 32941u, 32942u, 32943u}) EXPECT_EQ(menu.find(id), nullptr) << id;
}

TEST(MainMenu, EveryGreyedCommandIsEnabledBySelectingAProgramOrHoldingAWork)
{
    // Selecting an NC program enables the report, the editor and the runs; a held work enables
    // the work commands. A command greyed outside these sets could never be used.
    const std::set<uint32_t> enabled_later = {
        32773, 32813, 32774, 32775, 32776, 32777, 32778, 32881, 32882, 32831,
        32786, 32895, 32826, 32827, 32788, 32817, 32896, 32789, 32790, 32820,
        32894, 32822, 32851, 32893, 32815, 32889,
    };
    Menu menu;
    ASSERT_EQ(menu_build(menu, res_main_menu(), false), 1);
    std::vector<uint32_t> ids;
    collect_ids(menu, ids);
    for (uint32_t id : ids) {
        const MenuItem* item = menu.find(id);
        // The comparison works both ways: a greyed command outside the set fails, and so does a
        // command in the set that starts enabled.
        EXPECT_EQ(item->greyed, enabled_later.count(id) == 1) << id << " " << item->text;
    }
}

// Tools stand at even positions with a separator between neighbours, so eleven tools take
// positions 0 to 20.
TEST(Palette, PicturesInTwoColumns)
{
    Menu palette;
    ASSERT_EQ(menu_build(palette, res_palette_menu(), true), 1);
    std::vector<uint32_t> ids;
    collect_ids(palette, ids);
    EXPECT_EQ(ids, (std::vector<uint32_t>{257, 250, 248, 251, 252, 261, 254, 249, 255, 256, 253}));
    std::set<int32_t> bitmaps;
    for (int i = 0; i < palette.count(); ++i) {
        const MenuItem* item = palette.item_at(i);
        if (i % 2 == 1) {
            EXPECT_TRUE(item->separator) << i;
            continue;
        }
        EXPECT_GT(item->bitmap, 0) << item->id;
        bitmaps.insert(item->bitmap);
        // 261 is the sixth tool, at position 10, and the only one with a column break: five tools
        // come before it and six from it on.
        EXPECT_EQ(item->column_break, item->id == 261u) << item->id;
    }
    // Equal pictures collapse in the set, so the sizes match only when no two tools share one.
    EXPECT_EQ(bitmaps.size(), ids.size()) << "a picture of its own for each tool";
    EXPECT_FALSE(palette.item_at(palette.count() - 1)->separator);
}

TEST(Accelerators, AltQuestionMarkAndAltSlashOpenTheVersionBox)
{
    HeadlessPlatform platform;
    // Records what reaches the window, to tell a key press turned into a command from one
    // delivered as a plain key.
    struct Proc : WindowProc {
        std::vector<uint32_t> commands;
        int keys = 0;
        int64_t window_proc(const Msg& m) override
        {
            if (m.kind == MsgKind::Command) commands.push_back(m.id);
            if (m.kind == MsgKind::KeyDown) ++keys;
            return 0;
        }
    } proc;
    auto table = res_accelerators();
    platform.set_accelerators(std::vector<Accelerator>(table.begin(), table.end()));
    ASSERT_EQ(platform.window_create(proc, {}), 1);
    // The first two presses are the same key with different characters, without and with Shift,
    // and each must give command 104. The third has no Alt, so it must arrive as the single
    // KeyDown.
    platform.user_input(msg_key(MsgKind::KeyDown, vk::oem_slash, '/', mods::alt));
    platform.user_input(msg_key(MsgKind::KeyDown, vk::oem_slash, '?', mods::alt | mods::shift));
    platform.user_input(msg_key(MsgKind::KeyDown, vk::oem_slash, '/', 0));
    EXPECT_EQ(proc.commands, (std::vector<uint32_t>{104, 104}));
    EXPECT_EQ(proc.keys, 1);
}

TEST(Labels, CommandMenuAndToolWindow)
{
    auto labels = res_command_menu_labels();
    ASSERT_EQ(labels.size(), 20u);
    std::set<char> marks;
    for (const char* label : labels) {
        std::string s = label;
        // Guards the subtraction in substr, which would wrap round for a shorter label. A label
        // ending in "(&A)" gives "(&" there.
        ASSERT_GE(s.size(), 4u) << s;
        EXPECT_EQ(s.substr(s.size() - 4, 2), "(&") << s;
        EXPECT_EQ(s.back(), ')') << s;
        marks.insert(mnemonic(s));
    }
    EXPECT_EQ(marks.size(), 20u) << "each button has its own key";

    auto tool = res_tool_info_labels();
    ASSERT_EQ(tool.size(), 19u);
    int replaced = 0;
    for (const ResText& t : tool) {
        // Compares the texts, not the pointers. Labels that read the same in both languages are
        // skipped, which leaves seven of the nineteen unchanged.
        if (std::string(t.japanese) == t.english) continue;
        ++replaced;
        EXPECT_EQ(std::string(t.english).size(), 4u) << t.english;
    }
    EXPECT_EQ(replaced, 12) << "English mode replaces twelve of the labels";
}

// Every dialog template: identifiers that a dialog addresses are unique, every control lies
// inside the dialog, a Japanese caption with its English twin, and a way out (OK or Cancel).
TEST(DialogTemplates, IdentifiersAreUniqueAndControlsLieInside)
{
    // Without this an empty table would pass, as the loop would check nothing.
    ASSERT_FALSE(res_dialogs().empty());
    for (const DialogTemplate& t : res_dialogs()) {
        // Compares addresses: the lookup must return this very template, so two templates sharing
        // an identifier cannot both pass.
        EXPECT_EQ(res_dialog(t.id), &t) << t.id;
        ASSERT_NE(t.caption, nullptr);
        ASSERT_NE(t.english_caption, nullptr);
        EXPECT_NE(std::string(t.caption), t.english_caption) << t.id;
        std::set<int32_t> ids;
        bool way_out = false;
        for (const DialogControl& c : t.controls) {
            // Controls marked kCtlNoId may repeat; for the others insert reports false on the
            // second use.
            if (c.id != kCtlNoId) {
                EXPECT_TRUE(ids.insert(c.id).second) << t.id << ": " << c.id << " twice";
            }
            way_out = way_out || (c.kind == ControlKind::Button && (c.id == kIdOk || c.id == kIdCancel));
            EXPECT_GE(c.x, 0) << t.id << "/" << c.id;
            EXPECT_GE(c.y, 0) << t.id << "/" << c.id;
            EXPECT_GT(c.w, 0) << t.id << "/" << c.id;
            EXPECT_GT(c.h, 0) << t.id << "/" << c.id;
            // Touching the edge is allowed: x 10 and width 90 fit a dialog 100 wide.
            EXPECT_LE(c.x + c.w, t.width) << t.id << "/" << c.id;
            EXPECT_LE(c.y + c.h, t.height) << t.id << "/" << c.id;
            EXPECT_NE(c.text, nullptr) << t.id << "/" << c.id;
        }
        EXPECT_TRUE(way_out) << t.id;
    }
    // An identifier that no template has must give null.
    EXPECT_EQ(res_dialog(12345), nullptr);
}
