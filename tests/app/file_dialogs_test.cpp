// The file dialogs of the application on the headless platform: filters and titles by kind,
// language and loaded plug-ins, the remembered filter numbers, the save kind, the OK button of
// the special loads, the NC pattern, what a cancel leaves, batch mode, and the text helpers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/core_subsystems.h"
#include "app/dialogs/file_dialogs.h"
#include "core/lang.h"
#include "platform/headless/headless.h"
#include "test_util.h"
#include "tests/app/log_lines.h"

namespace {

// The application, without its window: the dialogs need only the platform and the state.
struct Shell {
    // The language is switched in the body, when platform, core and app are already built, so the
    // dialogs have to look it up when they open, not when App is constructed.
    explicit Shell(bool english = false)
    {
        ui_set_english(english);
        // Log lines go to this test's own folder; the batch test reads velmor.log back from there.
        app.settings.output.log_dir = dir.dir();
    }
    // The language is global and outlives the Shell, so it goes back to Japanese for later tests
    // that do not set it themselves.
    ~Shell() { ui_set_english(false); }
    TempDir dir;
    HeadlessPlatform platform;
    CoreSubsystems core;
    // app is initialised from platform and core and must stay declared after them: members are
    // built in this order and destroyed in reverse, so app goes first.
    App app{platform, core};
    // At least one dialog must have been shown, since back() on an empty list is undefined; hence
    // the size assertions before it in several tests. Fetch it again after another dialog has
    // opened.
    const FileDialogRequest& last() const { return platform.file_dialogs.back().request; }
};

// Keeps the order of the filters, so comparing the result with a list checks count, order and text
// at once. The custom filter is separate and not included.
std::vector<std::string> descriptions(const FileDialogRequest& r)
{
    std::vector<std::string> out;
    for (const FileFilter& f : r.filters) out.push_back(f.description);
    return out;
}

// One string per filter: a filter with two patterns stays a single entry such as "*.DEF;*.GHI".
std::vector<std::string> patterns(const FileDialogRequest& r)
{
    std::vector<std::string> out;
    for (const FileFilter& f : r.filters) out.push_back(f.patterns);
    return out;
}

// Fills only the slots named, which must be 0 to 2; the others keep their initial state. {0, 2}
// gives .ABC and .XYZ and leaves slot 1 unloaded between them.
void load_plugins(std::array<PluginFileKind, 3>& slots, std::initializer_list<int> loaded)
{
    const char* kinds[3] = {"Kind A(*.ABC)", "Kind B(*.DEF;*.GHI)", "Kind C(*.XYZ)"};
    // A plug-in lists bare extensions while a dialog wants wildcards, so ".DEF;.GHI" has to arrive
    // as "*.DEF;*.GHI". Slot 1 has two extensions to exercise that.
    const char* exts[3] = {".ABC", ".DEF;.GHI", ".XYZ"};
    for (int slot : loaded) slots[size_t(slot)] = {1, kinds[slot], exts[slot]};
}

}  // namespace

TEST(FileDialogs, OpenFiltersAndTitlesByKindAndLanguage)
{
    struct Case {
        int32_t kind;
        bool english;
        std::vector<std::string> filters;
        std::vector<std::string> patterns;
        const char* title;
        int32_t initial;
    };
    // The order counts, because filters are chosen by number: the third, which takes in both model
    // formats, is the one the model dialogs start on.
    const std::vector<std::string> model_ja{"DMFﾌｧｲﾙ(*.DMF;*.DMFZ)", "STLﾌｫｰﾏｯﾄ(*.STL)", "形状ﾌｧｲﾙ(*.DMF;*.DMFZ;*.STL)"};
    const std::vector<std::string> model_en{"DMF(*.DMF;*.DMFZ)", "STL Format(*.STL)", "MODEL(*.DMF;*.DMFZ;*.STL)"};
    const std::vector<std::string> model_patterns{"*.DMF;*.DMFZ", "*.STL", "*.DMF;*.DMFZ;*.STL"};
    // Filter numbers count from 1, so initial 3 means "*.DMF;*.DMFZ;*.STL". The patterns are the
    // same in both languages; only descriptions and titles change. The optimised NC kind has an
    // empty title.
    const Case cases[] = {
        {kFileToolTable, false, {"工具設定ﾌｧｲﾙ(*.TTL)"}, {"*.TTL"}, "工具設定ファイル", 1},
        {kFileToolTable, true, {"TTL(*.TTL)"}, {"*.TTL"}, "TTL", 1},
        {kFileController, false, {"ｺﾝﾄﾛ-ﾗ定義ﾌｧｲﾙ(*.CTL)"}, {"*.CTL"}, "コントローラ定義ファイル", 1},
        {kFileController, true, {"CTL(*.CTL)"}, {"*.CTL"}, "CTL", 1},
        {kFileWork, false, model_ja, model_patterns, "被切削材定義ファイル", 3},
        {kFileWork, true, model_en, model_patterns, "DMF", 3},
        {kFileOptimisedNc, false, {"出力NCﾃﾞ-ﾀﾌｧｲﾙ(*.NC)"}, {"*.NC"}, "", 1},
        {kFileOptimisedNc, true, {"Output NC-data File(*.NC)"}, {"*.NC"}, "", 1},
        {kFileMachine, false, {"機械定義ﾌｧｲﾙ(*.MTL)"}, {"*.MTL"}, "機械定義ファイル", 1},
        {kFileMachine, true, {"MTL(*.MTL)"}, {"*.MTL"}, "MTL", 1},
        {kFileBasicModel, false, model_ja, model_patterns, "基準形状ファイル", 3},
        {kFileBasicModel, true, model_en, model_patterns, "Basis Model", 3},
    };
    for (const Case& c : cases) {
        // A new Shell for each case, so no remembered filter or earlier dialog reaches the next
        // one.
        Shell s(c.english);
        // Both strings hold recognisable values, so that a cancel which wrote to either would
        // show.
        std::string folder = "/work/folder/", path = "kept";
        EXPECT_EQ(dlg_open_file(s.app, c.kind, folder, path), 0) << "no answer: cancelled";
        // Stops here if nothing was shown, as last() below needs an entry.
        ASSERT_EQ(s.platform.file_dialogs.size(), 1u);
        const FileDialogRequest& r = s.last();
        const std::string where = std::to_string(c.kind) + (c.english ? " en" : " ja");
        EXPECT_EQ(r.mode, FileDialogMode::Open) << where;
        EXPECT_EQ(descriptions(r), c.filters) << where;
        EXPECT_EQ(patterns(r), c.patterns) << where;
        EXPECT_EQ(r.title, c.title) << where;
        EXPECT_EQ(r.initial_filter, c.initial) << where;
        EXPECT_EQ(r.folder, "/work/folder/") << where;
        EXPECT_EQ(r.file_name, "") << where << ": the name box starts empty";
        EXPECT_TRUE(r.must_exist) << where;
        // None of these kinds uses the separate custom filter; the NC dialog further down does.
        EXPECT_TRUE(r.custom.patterns.empty()) << where;
        EXPECT_EQ(r.ok_label, c.english ? "" : "開く(&O)") << where;
        EXPECT_EQ(folder, "/work/folder/") << where;
        EXPECT_EQ(path, "kept") << where;
    }
}

// LOAD plug-ins add filters to the two model dialogs, READ plug-ins to the NC dialog, SAVE
// plug-ins to the work-save dialog, each in slot order and only for loaded slots.
TEST(FileDialogs, LoadedPluginsAddTheirKindsInSlotOrder)
{
    struct Case {
        const char* name;
        std::function<void(Shell&)> open;
        // A pointer to member picks which of the three slot arrays the case fills, so one loop
        // serves LOAD, READ and SAVE.
        std::array<PluginFileKind, 3> FileDialogState::*family;
        // The numbers behind an initializer_list live as long as the table here, because the table
        // is initialised in place. A Case copied out of it would not keep them alive.
        std::initializer_list<int> loaded;
        size_t fixed;  // filters before the plug-in ones
        std::vector<std::string> added;
    };
    auto work = [](Shell& s) {
        std::string f, p;
        dlg_open_file(s.app, kFileWork, f, p);
    };
    auto basic = [](Shell& s) {
        std::string f, p;
        dlg_open_file(s.app, kFileBasicModel, f, p);
    };
    auto tools = [](Shell& s) {
        std::string f, p;
        dlg_open_file(s.app, kFileToolTable, f, p);
    };
    auto save_work = [](Shell& s) {
        std::string f, p = "part";
        dlg_save_file(s.app, kSaveDialogWork, f, p);
    };
    auto save_nc = [](Shell& s) {
        std::string f, p = "part";
        dlg_save_file(s.app, kSaveDialogNc, f, p);
    };
    // The NC dialog takes the user's pattern through the path argument, so it gets "*.NC" where
    // the other open dialogs get an empty string.
    auto nc = [](Shell& s) {
        std::string f, p = "*.NC";
        dlg_open_nc_file(s.app, f, p);
    };
    // The cases with nothing added prove the separation: a READ plug-in leaves the work dialog at
    // 3 filters, a LOAD one leaves the tool table at 1. With LOAD slots 0 and 2 the work dialog
    // has 3 + 2 = 5, and the empty slot 1 leaves no gap.
    const Case cases[] = {
        {"work, no LOAD plug-in", work, &FileDialogState::load_plugins, {}, 3, {}},
        {"work, LOAD slots 0 and 2", work, &FileDialogState::load_plugins, {0, 2}, 3, {"*.ABC", "*.XYZ"}},
        {"work, LOAD slot 1 of two extensions", work, &FileDialogState::load_plugins, {1}, 3, {"*.DEF;*.GHI"}},
        {"basic model, all LOAD slots", basic, &FileDialogState::load_plugins, {0, 1, 2}, 3,
         {"*.ABC", "*.DEF;*.GHI", "*.XYZ"}},
        {"work ignores READ plug-ins", work, &FileDialogState::read_plugins, {0}, 3, {}},
        {"tool table ignores LOAD plug-ins", tools, &FileDialogState::load_plugins, {0}, 1, {}},
        {"work save, SAVE slot 2", save_work, &FileDialogState::save_plugins, {2}, 6, {"*.XYZ"}},
        {"NC save ignores SAVE plug-ins", save_nc, &FileDialogState::save_plugins, {0}, 1, {}},
        {"NC open, READ slot 1", nc, &FileDialogState::read_plugins, {1}, 2, {"*.DEF;*.GHI"}},
    };
    for (const Case& c : cases) {
        Shell s;
        // The slots are filled before the dialog opens, since the filter list is built for that
        // request.
        load_plugins(s.app.dialogs.files.*c.family, c.loaded);
        c.open(s);
        ASSERT_EQ(s.platform.file_dialogs.size(), 1u) << c.name;
        const std::vector<std::string> got = patterns(s.last());
        // The size is asserted first: the next line steps c.fixed entries into the list, which is
        // only valid if there are that many.
        ASSERT_EQ(got.size(), c.fixed + c.added.size()) << c.name;
        // Only the tail is compared, which shows that the plug-in filters follow the built-in ones
        // and never come between them.
        EXPECT_EQ(std::vector<std::string>(got.begin() + long(c.fixed), got.end()), c.added) << c.name;
    }
}

TEST(FileDialogs, ExtensionHelpers)
{
    struct Pattern {
        const char* list;
        const char* want;
    };
    // A star goes before each entry, including the first, so ".ABC;.DEF" becomes "*.ABC;*.DEF" and
    // an empty list still gives a lone "*".
    const Pattern to_pattern[] = {
        {".ABC", "*.ABC"}, {".ABC;.DEF", "*.ABC;*.DEF"}, {".A;.B;.C", "*.A;*.B;*.C"}, {"", "*"},
    };
    for (const Pattern& c : to_pattern) EXPECT_EQ(sys_ext_list_to_pattern(c.list), c.want) << c.list;

    struct InList {
        int32_t present;
        const char* name;
        const char* list;
        int want;
    };
    // The whole extension must equal a whole entry, so neither ".DMFX" nor ".st" passes on a
    // shared beginning. With present at 0 the answer is 0 even when the extension is listed.
    const InList in_list[] = {
        {1, "a.Dmf", ".DMF", 1},         // case does not matter
        {1, "a.DMFX", ".DMF", 0},        // an extension that only begins with a listed one
        {1, "part.stl", ".DMF;.STL", 1}, // the second of two
        {1, "part.st", ".DMF;.STL", 0},
        {0, "a.DMF", ".DMF", 0},         // no module loaded
        {1, "a.DMF", "", 0},
        {1, "a.DMF", ".DMF;", 1},        // an empty entry matches nothing, the other still does
        {1, "a.TXT", ".DMF;;", 0},
    };
    for (const InList& c : in_list)
        EXPECT_EQ(sys_ext_in_list(c.present, c.name, c.list), c.want) << c.name << " in " << c.list;

    struct Dir {
        const char* path;
        const char* want;
    };
    // The cut comes after the last separator of either kind, which is kept. In "C:\\NC/sub\\c.nc"
    // that is the backslash, in "/home/u\\mixed/b.nc" the slash; without a separator the result is
    // empty.
    const Dir dirs[] = {
        {"/home/u/parts/a.dmf", "/home/u/parts/"},
        {"C:\\NC\\job.nc", "C:\\NC\\"},
        {"/home/u\\mixed/b.nc", "/home/u\\mixed/"},
        {"C:\\NC/sub\\c.nc", "C:\\NC/sub\\"},
        {"noslash.nc", ""},
        {"/", "/"},
    };
    for (const Dir& c : dirs) EXPECT_EQ(sys_path_directory(c.path), c.want) << c.path;
}

// The chosen path and its folder come back; the model dialogs and every save kind remember the
// filter, the other open kinds always start on their first; a cancel changes nothing.
TEST(FileDialogs, ChoiceMemoryAndCancel)
{
    // One Shell serves the whole test, because each step relies on what the earlier dialogs left
    // behind; the order of the blocks matters.
    Shell s;
    FileDialogState& st = s.app.dialogs.files;
    std::string folder = "/start/", path = "old.dmf";

    // An answer holds the cancel flag, the path and the filter number. Each dialog uses up one,
    // and a dialog that finds none left counts as cancelled.
    s.platform.file_answers.push_back({false, "/data/parts/a.STL", 2});
    ASSERT_EQ(dlg_open_file(s.app, kFileWork, folder, path), 1);
    EXPECT_EQ(path, "/data/parts/a.STL");
    EXPECT_EQ(folder, "/data/parts/");
    EXPECT_EQ(st.open_filter[kFileWork], 2);
    EXPECT_EQ(st.open_filter[kFileBasicModel], 3) << "each model kind keeps its own";

    // The cancelled answer carries an empty path and filter 0, so copying either back would spoil
    // the values checked below.
    s.platform.file_answers.push_back({true, "", 0});
    EXPECT_EQ(dlg_open_file(s.app, kFileWork, folder, path), 0);
    EXPECT_EQ(s.last().initial_filter, 2) << "the work dialog opens on the filter chosen last";
    EXPECT_EQ(path, "/data/parts/a.STL");
    EXPECT_EQ(folder, "/data/parts/");
    EXPECT_EQ(st.open_filter[kFileWork], 2);

    std::string tool_folder = "/t/", tool_path = "atc.ttl";
    s.platform.file_answers.push_back({false, "/t/b.ttl", 1});
    ASSERT_EQ(dlg_open_file(s.app, kFileToolTable, tool_folder, tool_path), 1);
    // The tool table has a single filter, so 5 could only appear in the next request if the stored
    // number were used.
    st.open_filter[kFileToolTable] = 5;  // whatever it holds
    dlg_open_file(s.app, kFileToolTable, tool_folder, tool_path);
    EXPECT_EQ(s.last().initial_filter, 1) << "the tool-table dialog always opens on its first filter";

    // Save: filter 5 of the work dialog is the save kind and the next work save's filter; the NC
    // and picture dialogs keep theirs.
    std::string save_folder = "/out/", save_path = "part.dmf";
    // Filter 5 of the six work formats is the VRML facet output, so the number names a format as
    // well as a list position.
    s.platform.file_answers.push_back({false, "/out/part.wrl", 5});
    ASSERT_EQ(dlg_save_file(s.app, kSaveDialogWork, save_folder, save_path), 1);
    EXPECT_EQ(st.save_kind, 5);
    EXPECT_EQ(save_path, "/out/part.wrl");
    EXPECT_EQ(save_folder, "/out/");
    // Neither dialog has an answer waiting, so both are cancelled. Opening on 1 right after the
    // work save chose 5 shows that the number is not shared.
    for (int32_t kind : {kSaveDialogNc, kSaveDialogPicture}) {
        std::string f = "/o/", p = "x";
        dlg_save_file(s.app, kind, f, p);
        EXPECT_EQ(s.last().initial_filter, 1) << kind;
        EXPECT_EQ(p, "x") << kind;
        EXPECT_EQ(f, "/o/") << kind;
    }
    EXPECT_EQ(st.save_kind, 5) << "cancelled saves leave the save kind";
    // The two cancelled dialogs in between must not have disturbed the work dialog's own filter.
    dlg_save_file(s.app, kSaveDialogWork, save_folder, save_path);
    EXPECT_EQ(s.last().initial_filter, 5);
}

// A folder of the settings such as "./" is taken from the current folder at start-up, whatever
// folder the process stands in; an absolute one is passed as it is.
TEST(FileDialogs, RelativeFoldersStartInTheCurrentFolder)
{
    struct Case {
        const char* folder;
        const char* shown;
    };
    // The current folder is simply put in front: "/home/user/parts/" and "./" give
    // "/home/user/parts/./", with no tidying. An empty folder stays empty and is not replaced by
    // the current one.
    const Case cases[] = {{"./", "/home/user/parts/./"}, {"nc", "/home/user/parts/nc"},
                          {"/abs/nc/", "/abs/nc/"}, {"", ""}};
    for (const Case& c : cases) {
        Shell s;
        s.app.settings.paths.currentDir = "/home/user/parts/";
        std::string folder = c.folder, path = "*.NC";
        dlg_open_nc_file(s.app, folder, path);
        // The save dialog gets its own copies, so both requests start from the same unchanged
        // folder setting.
        std::string save_folder = c.folder, save_path = "x";
        dlg_save_file(s.app, kSaveDialogWork, save_folder, save_path);
        ASSERT_EQ(s.platform.file_dialogs.size(), 2u);
        // Entry 0 is the NC open dialog and entry 1 the work save, in the order they were called.
        EXPECT_EQ(s.platform.file_dialogs[0].request.folder, c.shown) << c.folder;
        EXPECT_EQ(s.platform.file_dialogs[1].request.folder, c.shown) << c.folder;
        EXPECT_EQ(folder, c.folder) << "a cancel leaves the folder as it was";
    }
}

TEST(FileDialogs, SaveDialogsProposeTheNameAsItIs)
{
    struct Case {
        int32_t kind;
        bool english;
        const char* title;
        std::vector<std::string> filters;
    };
    // The order of the work formats must hold in both languages, because the number chosen becomes
    // the save kind: 1 is DMF, 2 to 4 the STL variants, 5 and 6 the VRML ones.
    const Case cases[] = {
        {kSaveDialogWork, false, "形状データを保存",
         {"被切削材定義ﾌｧｲﾙ(*.DMF)", "STLﾌｫｰﾏｯﾄ/ﾃｷｽﾄ(*.STL)", "STLﾌｫｰﾏｯﾄ/ﾊﾞｲﾅﾘ/ｲﾝﾃﾙ系(*.STL)",
          "STLﾌｫｰﾏｯﾄ/ﾊﾞｲﾅﾘ/ﾓﾄﾛｰﾗ系(*.STL)", "VRML2.0/多面体出力(*.WRL)", "VRML2.0/格子点出力(*.WRL)"}},
        {kSaveDialogWork, true, "Save Work",
         {"DMF(*.DMF)", "STL Format/Text(*.STL)", "STL Format/Binary/Intel(*.STL)", "STL Format/Binary/Motorola(*.STL)",
          "VRML2.0/Facet(*.WRL)", "VRML2.0/Points(*.WRL)"}},
        {kSaveDialogNc, false, "NCデータを保存", {"出力NCﾃﾞ-ﾀﾌｧｲﾙ(*.NC)"}},
        {kSaveDialogNc, true, "Save NC-data", {"NC-data File(*.NC)"}},
        {kSaveDialogPicture, false, "画像保存", {"画像ﾌｧｲﾙ(*.PNG)"}},
        {kSaveDialogPicture, true, "Save Image", {"Image File(*.PNG)"}},
    };
    for (const Case& c : cases) {
        Shell s(c.english);
        std::string folder = "/o/", path = "part.v2.dmf";
        dlg_save_file(s.app, c.kind, folder, path);
        const FileDialogRequest& r = s.last();
        EXPECT_EQ(r.mode, FileDialogMode::Save) << c.title;
        EXPECT_EQ(r.title, c.title);
        EXPECT_EQ(descriptions(r), c.filters) << c.title;
        EXPECT_EQ(r.file_name, "part.v2.dmf") << c.title << ": a name with dots is proposed whole";
        EXPECT_TRUE(r.overwrite_prompt) << c.title;
        EXPECT_FALSE(r.must_exist) << c.title;
        EXPECT_EQ(r.ok_label, c.english ? "" : "保存(&S)") << c.title;
    }
}

TEST(FileDialogs, TheOkButtonNamesTheSpecialLoad)
{
    struct Case {
        const char* name;
        std::function<void(FileDialogState&)> set;
        const char* english;
        const char* japanese;
    };
    // The last two cases set two flags at once to fix the precedence: swing wins over merge,
    // turn-over over basic model.
    const Case cases[] = {
        {"plain load", [](FileDialogState&) {}, "", "開く(&O)"},
        {"swing", [](FileDialogState& s) { s.swing_on = 1; }, "&GO", "これを振る"},
        {"turn-over", [](FileDialogState& s) { s.turn_over_load = 1; }, "&Reverse", "これを反転"},
        {"basic model", [](FileDialogState& s) { s.basic_model_load = 1; }, "&OK", "これを基準に"},
        {"merge", [](FileDialogState& s) { s.merge_mode = 1; }, "&Merge", "これをマージ"},
        {"swing before merge", [](FileDialogState& s) { s.swing_on = 1, s.merge_mode = 1; }, "&GO", "これを振る"},
        {"turn-over before basic", [](FileDialogState& s) { s.turn_over_load = 1, s.basic_model_load = 1; }, "&Reverse",
         "これを反転"},
    };
    for (const Case& c : cases) {
        for (bool english : {false, true}) {
            // Flags live in the state of the App, so a new Shell keeps one case from adding to the
            // next.
            Shell s(english);
            c.set(s.app.dialogs.files);
            std::string f, p;
            dlg_open_file(s.app, kFileWork, f, p);
            EXPECT_EQ(s.last().ok_label, english ? c.english : c.japanese) << c.name;
            // An empty English label marks the plain load, so this expects the special loads, and
            // only those, to be resizable, in either language.
            EXPECT_EQ(s.last().resizable, *c.english != 0) << c.name;
            // These two labels depend on the language alone, whichever special load is on.
            EXPECT_EQ(s.last().cancel_label, english ? "" : "キャンセル") << c.name;
            EXPECT_EQ(s.last().file_name_label, english ? "" : "ファイル名(&N):") << c.name;
        }
    }
}

// The NC dialog opens on the user's pattern: as its own filter beside the list, or as the
// first filter of the list on a system of the newer class; the filter chosen is remembered.
TEST(FileDialogs, NcDialogOpensOnTheUsersPattern)
{
    // The length is 1 + 120 + 3 = 124 characters, and the pattern must come through uncut.
    const std::string long_pattern = "*" + std::string(120, 'P') + ".NC";  // beyond any fixed buffer
    struct Case {
        bool english;
        int32_t vista;
        std::string pattern;
        std::string custom_description;  // empty: no custom filter
        std::vector<std::string> filters;
    };
    // With vista at 0 the pattern is the custom filter and the list has two entries. With 1 the
    // custom filter is empty and the list has three, the first showing the pattern in its
    // description, as in "user specified files(*.TAP)".
    const Case cases[] = {
        {false, 0, "*.NC", "ユーザー指定", {"NCファイル(*.NC)", "すべてのﾌｧｲﾙ(*.*)"}},
        {true, 0, "*.TAP", "user specified files", {"NC-File(*.NC)", "All(*.*)"}},
        {true, 0, long_pattern, "user specified files", {"NC-File(*.NC)", "All(*.*)"}},
        {true, 1, "*.TAP", "", {"user specified files(*.TAP)", "NC-File(*.NC)", "All(*.*)"}},
        {false, 1, "*.NC", "", {"ユーザー指定(*.NC)", "NCファイル(*.NC)", "すべてのﾌｧｲﾙ(*.*)"}},
    };
    for (const Case& c : cases) {
        Shell s(c.english);
        s.app.state.vista_class = c.vista;
        // path works both ways: the pattern goes in, and the chosen file comes out.
        std::string folder = "/nc/", path = c.pattern;
        s.platform.file_answers.push_back({false, "/nc/jobs/p1.nc", 2});
        ASSERT_EQ(dlg_open_nc_file(s.app, folder, path), 1) << c.pattern;
        // r refers into the platform's list, so it is read only before the second dialog below
        // adds to that list.
        const FileDialogRequest& r = s.last();
        EXPECT_EQ(r.title, c.english ? "NC DATA FILE" : "NCデータファイル");
        EXPECT_EQ(r.initial_filter, 0) << "the first NC dialog filters by the user's pattern";
        EXPECT_EQ(r.custom.description, c.custom_description);
        EXPECT_EQ(r.custom.patterns, c.custom_description.empty() ? "" : c.pattern);
        EXPECT_EQ(descriptions(r), c.filters);
        if (c.vista) {
            EXPECT_EQ(r.filters.front().patterns, c.pattern);
        }
        EXPECT_EQ(r.file_name, "") << "the name box starts empty";
        EXPECT_TRUE(r.must_exist);
        EXPECT_EQ(path, "/nc/jobs/p1.nc");
        EXPECT_EQ(folder, "/nc/jobs/");

        // path now holds the chosen file, so the second dialog is given the pattern afresh. No
        // answer is left, and it is cancelled.
        std::string again = c.pattern;
        dlg_open_nc_file(s.app, folder, again);
        EXPECT_EQ(s.last().initial_filter, 2) << "the filter chosen last";
        EXPECT_EQ(again, c.pattern) << "cancelled: the pattern stays";
        EXPECT_EQ(folder, "/nc/jobs/");
    }
}

// In batch mode nobody answers: no dialog is shown, each is cancelled and logged.
TEST(FileDialogs, BatchModeCancelsAndLogs)
{
    Shell s(true);
    s.app.command_line.batch_mode = 1;
    // This answer would be accepted if a dialog reached the platform, so the zeros below show that
    // batch mode stops the call earlier.
    s.platform.file_answers.push_back({false, "/x/a.dmf", 1});
    std::string folder = "/f/", path = "p";
    EXPECT_EQ(dlg_open_file(s.app, kFileWork, folder, path), 0);
    EXPECT_EQ(dlg_save_file(s.app, kSaveDialogPicture, folder, path), 0);
    EXPECT_EQ(dlg_open_nc_file(s.app, folder, path), 0);
    // This kind has no title, so its log line falls back on the filter description, as the last
    // expected message shows.
    EXPECT_EQ(dlg_open_file(s.app, kFileOptimisedNc, folder, path), 0);
    EXPECT_TRUE(s.platform.file_dialogs.empty());
    EXPECT_EQ(path, "p");
    EXPECT_EQ(folder, "/f/");
    // The whole list is compared, so a missing, extra or reordered message fails as well.
    EXPECT_EQ(log_messages(s.dir.file("velmor.log")),
              (std::vector<std::string>{"DMF: cancelled in batch mode", "Save Image: cancelled in batch mode",
                                        "NC DATA FILE: cancelled in batch mode",
                                        "Output NC-data File(*.NC): cancelled in batch mode"}));
}
