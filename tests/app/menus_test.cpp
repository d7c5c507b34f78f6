// The main menu: the readers of the message file and the translation of a menu, the sample
// message file, the check marks and enabled states against the program's state through the
// program's own composition (a paused run among them), and that every enabled item of the menu
// either acts or says once, by its menu text, that it is not available.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/base/batch.h"
#include "app/shell/command_steps.h"
#include "app/shell/menus.h"
#include "core/command_ids.h"
#include "core/lang.h"
#include "links/interference_report.h"
#include "resources/resources.h"
#include "tests/app/app_program.h"

namespace {

const std::string kSamples = std::string(VELMOR_TEST_DATA) + "/../../samples/";

MesFile mes(std::string_view text)
{
    MesFile f;
    app_mes_from_bytes(f, text);
    return f;
}

std::vector<std::string> all_texts(MesFile f)
{
    std::vector<std::string> out;
    for (std::string t; app_mes_next_text(f, t);) out.push_back(t);
    return out;
}

}  // namespace

TEST(MessageFile, MenuTextsAreTakenInOrderFromTheirOwnLinesOnly)
{
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> want;
    };
    const std::string longer(100, 'x');
    const Case cases[] = {
        {"the three kinds of line", "[File(&F)]\n Open(&O)\n  Deep(&D)\n", {"File(&F)", "Open(&O)", "Deep(&D)"}},
        {"a top-level word between the brackets alone", "[Run] and the rest\n[Odd\n", {"Run", "Odd"}},
        {"comments, blank lines and lines of blanks", "# c\n\n \n[A]\n#[B]\n   \n C\n", {"A", "C"}},
        {"unmarked lines are passed over", "Text\n[A]\nplain\n B\n", {"A", "B"}},
        {"CR LF", "[A]\r\n B\r\n\r\n", {"A", "B"}},
        {"three blanks keep the third", "   C\n", {" C"}},
        // A reader in 79-byte pieces would take the rest of these lines as texts of their own.
        {"whole lines, however long", "# " + longer + "[Shifted]\n " + longer + "\n[Next]\n",
         {longer, "Next"}},
        {"the last line without its line end", "[A]\n B", {"A", "B"}},
        {"an empty file", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(all_texts(mes(c.file)), c.want) << c.name;
}

TEST(MessageFile, LabelLinesPassOverEmptyAndCommentLinesOnly)
{
    MesFile f = mes("\n\r\n# comment\n XY\n#\nMenu\n");
    std::vector<std::string> got;
    for (std::string line; app_mes_skip_comments(f, line);) got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{" XY", "Menu"}));
}

TEST(MessageFile, CP932IsDecodedAndCutsFallOnCharacterBoundaries)
{
    // "[ファイル]" and " 開く" in CP932.
    MesFile f = mes("[\x83\x74\x83\x40\x83\x43\x83\x8B]\r\n \x8A\x4A\x82\xAD\r\n");
    EXPECT_EQ(all_texts(f), (std::vector<std::string>{"ファイル", "開く"}));

    struct Cut {
        const char* text;
        size_t max;
        const char* want;
        size_t bytes;  // of the whole text
    };
    const Cut cuts[] = {
        {"Initial", 4, "Init", 7},          {"初期化", 4, "初期", 6},    {"a初期", 4, "a初", 5},
        {"ｽﾞｰﾑ表示", 4, "ｽﾞｰﾑ", 8},          {"ABCメニュー", 8, "ABCメニ", 11}, {"", 4, "", 0},
        {"Ab", 4, "Ab", 2},
    };
    for (const Cut& c : cuts) {
        EXPECT_EQ(app_mes_cut(c.text, c.max), c.want) << c.text;
        EXPECT_EQ(app_mes_bytes(c.text), c.bytes) << c.text;
    }
}

// A menu of our own: top-level entries by position, drop-down entries by command id keeping
// their state, a sub-menu's entry by position and its entries by id, separators without text.
TEST(MessageFile, TranslationFollowsTheTreeAndKeepsTheStates)
{
    static constexpr MenuTemplateItem kRows[] = {
        {0, 0, "ファイル", "File", MenuTplPopup},
        {1, 11, "開く", "Open", MenuTplGreyed},
        {1, 0, nullptr, nullptr, MenuTplSeparator},
        {1, 0, "形式", "Kind", MenuTplPopup},
        {2, 21, "一", "One", MenuTplChecked},
        {2, 22, "二", "Two", 0},
        {1, 12, "終了", "Exit", 0},
        {0, 0, "表示", "View", MenuTplPopup},
        {1, 31, "拡大", "Zoom", 0},
    };
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> texts;  // File, Open, Kind, One, Two, Exit, View, Zoom
        int taken;
        std::string title;
        std::string label1, label2;
    };
    const std::string labels = "Cmd\nAb\n" + std::string(19, '\n');
    const Case cases[] = {
        {"every text, then the labels", "[F]\n O\n K\n  1\n  2\n E\n[V]\n Z\nCommand menu\nAb\n  ZoomIn\n",
         {"F", "O", "K", "1", "2", "E", "V", "Z"}, 8, "Command ", "Ab  (&R)", "  Zo(&F)"},
        {"kinds are not compared with the levels", "[F]\n[O]\n K\n 1\n[2]\n E\n V\n Z\n",
         {"F", "O", "K", "1", "2", "E", "V", "Z"}, 8, "メニュー", "初期(&R)", "最大(&F)"},
        {"a short file keeps the built-in texts", "[F]\n O\n", {"F", "O", "Kind", "One", "Two", "Exit", "View", "Zoom"},
         2, "メニュー", "初期(&R)", "最大(&F)"},
    };
    for (const Case& c : cases) {
        Menu menu;
        ASSERT_EQ(menu_build(menu, kRows, true), 1);
        CompanionLabels l = app_default_labels(true);
        MesFile f = mes(c.file);
        EXPECT_EQ(app_mes_translate(f, menu, l), c.taken) << c.name;
        Menu& file = *menu.sub_menu(0);
        Menu& kind = *file.sub_menu(2);
        const std::vector<std::string> got = {menu.items[0].text, file.items[0].text, file.items[2].text,
                                              kind.items[0].text,  kind.items[1].text, file.items[3].text,
                                              menu.items[1].text, menu.sub_menu(1)->items[0].text};
        EXPECT_EQ(got, c.texts) << c.name;
        EXPECT_TRUE(file.items[0].greyed) << c.name;
        EXPECT_TRUE(kind.items[0].checked) << c.name;
        EXPECT_TRUE(file.items[1].separator) << c.name;
        EXPECT_TRUE(file.items[2].is_popup()) << c.name << ": the sub-menu entry keeps its sub-menu";
        EXPECT_EQ(l.command_menu_title, c.title) << c.name;
        EXPECT_EQ(l.command_menu_labels[0], c.label1) << c.name;
        EXPECT_EQ(l.command_menu_labels[1], c.label2) << c.name;
        EXPECT_EQ(l.command_menu_labels[19], "保存(&B)") << c.name;
    }
}

// samples/velmor.mes holds one text for every entry of the menu (its English twin) and the 20
// labels, each keeping its button's key.
TEST(MessageFile, TheSampleFileFitsTheMenu)
{
    MesFile f;
    ASSERT_EQ(app_mes_read(f, kSamples + "velmor.mes"), 1);
    Menu built, translated;
    ASSERT_EQ(menu_build(built, res_main_menu(), true), 1);
    ASSERT_EQ(menu_build(translated, res_main_menu(), true), 1);
    CompanionLabels labels = app_default_labels(true);
    app_mes_translate(f, translated, labels);
    std::string rest;
    EXPECT_FALSE(app_mes_skip_comments(f, rest)) << "a line left over: " << rest;
    struct Walk {
        static void cmp(const Menu& a, const Menu& b, const std::string& where)
        {
            ASSERT_EQ(a.count(), b.count()) << where;
            for (int i = 0; i < a.count(); ++i) {
                EXPECT_EQ(a.items[size_t(i)].text, b.items[size_t(i)].text) << where << " " << i;
                if (a.items[size_t(i)].is_popup()) cmp(*a.items[size_t(i)].popup, *b.items[size_t(i)].popup, a.items[size_t(i)].text);
            }
        }
    };
    Walk::cmp(built, translated, "menu bar");
    EXPECT_EQ(labels.command_menu_title, "Menu");
    const auto defaults = res_command_menu_labels();
    for (size_t k = 0; k < 20; ++k) {
        const std::string& l = labels.command_menu_labels[k];
        EXPECT_EQ(app_mes_bytes(l), app_mes_bytes(defaults[k])) << l;
        EXPECT_EQ(l.substr(l.size() - 4), std::string(defaults[k]).substr(std::string(defaults[k]).size() - 4)) << l;
    }
}

namespace {

const char* const kIni =
    "[Table]\nTOOL_TABLE=atc.ttl\n"
    "[OUTPUTdata]\nTarget_LOGdir=$D/\n"
    "[DMFdata]\n$DMF"
    "[Define]\nPITCH(WORK)=0.25\nPITCH(MOVE)=0.5\nNEW CONTROL POINTD=BOX-TOP\n$DEFINE";

// A pocket plunged at (5, 4), an M00 under the controller's stop option, then drawn out.
const char* const kProgram = "T1 M06\nG00 X5. Y4. Z8.\nG01 Z3. F100.\nM00\nG01 X8.\nG00 Z8.\nM30\n";

std::string ini(const std::string& dmf, const std::string& define)
{
    std::string s = kIni;
    s.replace(s.find("$DMF"), 4, dmf);
    s.replace(s.find("$DEFINE"), 7, define);
    return s;
}

// The program in its folder with a 10 x 8 x 5 work (unless `work` is false) and job.nc (unless
// `program` is false).
struct Window : Program {
    Window(bool work, bool program, const std::string& dmf = "", const std::string& define = "")
        : Program(args(work, program), ini(dmf, define))
    {
        write_file(dir.file("atc.ttl"), "MAGAZINE 1\nFLAT 2, 10 \"F2\"\nLENGTH 20\n");
        write_file(dir.file("velmor.ctl"), "STOP OPTION=NORMAL\n");
        write_file(dir.file("job.nc"), kProgram);
    }
    static std::vector<std::string> args(bool work, bool program)
    {
        std::vector<std::string> a;
        if (work) a.push_back("-D(10,8,5,0,0,0)");
        if (program) a.push_back("$D/job.nc");
        return a;
    }
    // Runs the program; `part` runs once the start-up steps are done, then the program ends.
    void with(const std::function<void(App&)>& part)
    {
        core.after_steps = [part](App& a) {
            part(a);
            app_request_exit(a);
        };
        run();
    }
};

const MenuItem* item(App& app, uint32_t id) { return app.platform.menu().find(id); }
bool greyed(App& app, uint32_t id) { return item(app, id) && item(app, id)->greyed; }
bool checked(App& app, uint32_t id) { return item(app, id) && item(app, id)->checked; }

// The top-level drop-down at `pos`, and the sub-menu entry that holds `first`.
const MenuItem* drop_down(App& app, int pos) { return app.platform.menu().item_at(pos); }
const MenuItem* sub_menu_of(App& app, uint32_t first)
{
    struct Find {
        static const MenuItem* in(const Menu& m, uint32_t id)
        {
            for (const MenuItem& i : m.items) {
                if (!i.is_popup()) continue;
                if (!i.popup->items.empty() && i.popup->items.front().id == id) return &i;
                if (const MenuItem* deeper = in(*i.popup, id)) return deeper;
            }
            return nullptr;
        }
    };
    return Find::in(app.platform.menu(), first);
}

// Every command entry's greyed state.
std::map<uint32_t, bool> enables(const Menu& m, std::map<uint32_t, bool> out = {})
{
    for (const MenuItem& i : m.items) {
        if (i.is_popup()) out = enables(*i.popup, out);
        else if (!i.separator) out[i.id] = i.greyed;
    }
    return out;
}

std::vector<uint32_t> command_ids(const Menu& m, std::vector<uint32_t> out = {})
{
    for (const MenuItem& i : m.items) {
        if (i.is_popup()) out = command_ids(*i.popup, out);
        else if (!i.separator) out.push_back(i.id);
    }
    return out;
}

const std::vector<uint32_t> kProgramItems = {32773, 32813, 32774, 32775, 32776, 32777, 32778, 32881, 32882, 32831};
const std::vector<uint32_t> kWorkItems = {32786, 32895, 32826, 32827, 32788, 32817, 32896, 32789,
                                          32790, 32820, 32894, 32822, 32851, 32815, 32889};

}  // namespace

TEST(MenuStates, MarksAndEnablesFollowTheState)
{
    struct Case {
        const char* name;
        bool work, program;
        std::string dmf, define;
        std::function<void(App&)> act;  // after the start-up steps
        std::vector<uint32_t> marked, unmarked, grey, enabled;
        int retention_greyed;            // the data-retention sub-menu; -1 not looked at
        int pause_checks;                // a check is in its pause mode; -1 not looked at
    };
    const Case cases[] = {
        {"RunMode 2", true, true, "", "", [](App& a) { a.platform.send_command(32855); },
         {32855}, {32853, 32854, 32856, 32857}, {}, {}, -1, -1},
        {"RunMode from STOP OPTION", true, true, "", "", nullptr, {32854}, {32853, 32855, 32856, 32857}, {}, {}, -1, -1},
        {"INTERFERENCE 2", true, true, "", "INTERFERENCE=STOP\n", nullptr, {32897}, {32837, 32833}, {}, {}, -1, 1},
        {"INTERFERENCE 1", true, true, "", "INTERFERENCE=YES\n", nullptr, {32833}, {32837, 32897}, {}, {}, -1, 0},
        {"ARBOR CHECK 4, HEIGHT CHECK 3", true, true, "", "ARBOR CHECK=STOP\nHEIGHT CHECK=STOP\n", nullptr,
         {32898, 32899}, {32838, 32874, 32880, 32839, 32845, 32847, 32846}, {}, {}, -1, 1},
        {"SAVE_LEVEL 3", true, true, "SAVE_LEVEL=3\n", "", nullptr, {32866}, {32864, 32865}, {}, {}, -1, -1},
        {"mesh on", true, true, "", "MESH MODE=YES\n", nullptr, {32872, 32843}, {32844}, {32843, 32844}, {}, -1, -1},
        {"mesh off, colour by cut direction", true, true, "", "COLOR MODE=DIRECTION\n", nullptr, {32844},
         {32872, 32843}, {32820}, {32843, 32844}, -1, -1},
        {"switches of the display", true, true, "", "SOUND=ON\nPATH(START)=YES\nBOUNDARY BOX=OFF\nPROGRESS BAR=OFF\n",
         nullptr, {32794, 32796, 32798, 32828, 32883}, {32840, 32829, 32800, 213, 32816}, {}, {}, -1, -1},
        {"no program", true, false, "", "", nullptr, {}, {}, kProgramItems, {}, -1, -1},
        {"a program", true, true, "", "", nullptr, {}, {}, {}, kProgramItems, -1, -1},
        {"no work", false, true, "", "", nullptr, {}, {}, kWorkItems, {}, 0, -1},
        {"a work", true, true, "", "", nullptr, {32867}, {}, {32893}, kWorkItems, 1, -1},
        {"a DATA_LEVEL 3 work", true, true, "DATA_LEVEL=3\n", "", nullptr, {32869}, {32867}, {32822}, {32786, 32815},
         1, -1},
        {"a DATA_LEVEL 2 work", true, true, "DATA_LEVEL=2\n", "", nullptr, {32868}, {}, {}, {32822}, 1, -1},
        {"a basic model", true, true, "BASIC MODEL=model.dmf\n", "", nullptr, {}, {}, {}, {32893}, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(c.work, c.program, c.dmf, c.define);
        write_file(w.dir.file("model.dmf"), "");
        w.with([&](App& a) {
            if (c.act) c.act(a);
            for (uint32_t id : c.marked) EXPECT_TRUE(checked(a, id)) << id;
            for (uint32_t id : c.unmarked) EXPECT_FALSE(checked(a, id)) << id;
            for (uint32_t id : c.grey) EXPECT_TRUE(greyed(a, id)) << id;
            for (uint32_t id : c.enabled) EXPECT_FALSE(greyed(a, id)) << id;
            if (c.retention_greyed >= 0) {
                ASSERT_NE(sub_menu_of(a, 32867), nullptr);
                EXPECT_EQ(sub_menu_of(a, 32867)->greyed, c.retention_greyed != 0);
            }
            if (c.pause_checks >= 0) {
                EXPECT_EQ(msg_pause_mode_present(a.settings.checks), c.pause_checks);
            }
        });
    }
}

// A paused real cut greys by identifier what the gate refuses, the definition-file drop-down
// whole, and keeps its own command to resume it; once resumed and ended the menu is as before.
TEST(MenuStates, APausedRunGreysWhatTheGateRefuses)
{
    Window w(true, true);
    std::map<uint32_t, bool> before, paused, after;
    bool definitions_greyed = false, nc_greyed = true;
    int syncs = 0;
    w.with([&](App& a) {
        before = enables(a.platform.menu());
        const int synced = w.platform.menu_syncs;
        a.platform.send_command(kCmdRealCut);
        ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
        syncs = w.platform.menu_syncs - synced;
        paused = enables(a.platform.menu());
        definitions_greyed = drop_down(a, 3)->greyed;
        nc_greyed = drop_down(a, 0)->greyed;
        a.platform.send_command(kCmdRealCut);
        EXPECT_EQ(a.state.gate.phase, RunPhase::Idle);
        after = enables(a.platform.menu());
    });
    for (uint32_t id : {32771u, 32772u, 32773u, 32784u, 32850u, 32785u, 32787u, 32901u, 32895u, 32826u, 32827u,
                        32788u, 32817u, 32896u, 32789u, 32790u, 32820u, 32894u, 32893u, 154u, 32781u, 32782u,
                        32783u, 32775u, 32776u, 32777u, 32778u, 32831u, 32881u, 32882u, 32867u})
        EXPECT_TRUE(paused[id]) << id << " is refused while paused";
    for (uint32_t id : {32774u, 32841u, 32842u, 32884u, 32852u, 32853u, 32837u, 32786u, 32822u, 32851u, 32815u,
                        32889u, 32813u, 105u, 32812u})
        EXPECT_FALSE(paused[id]) << id << " acts while paused";
    EXPECT_TRUE(definitions_greyed) << "every entry of the definition files is refused";
    EXPECT_FALSE(nc_greyed);
    EXPECT_GE(syncs, 1) << "the menu bar is redrawn when the run pauses";
    EXPECT_EQ(after, before);
    EXPECT_FALSE(before[32774]);
}

// With a work and a program, every enabled item of the menu leaves an effect (a dialog, a box, a
// file or print dialog, a mark, a run, a program started) or exactly one "not available" box naming it by its text.
TEST(MenuStates, EveryEnabledItemActsOrSaysOnceThatItIsNotAvailable)
{
    Window w(true, true, "", "PROGRESS BAR=OFF\n");
    write_file(w.dir.file("job.nc"), "T1 M06\nG00 X5. Y4. Z8.\nG01 Z3. F100.\nG01 X8.\nG00 Z8.\nM30\n");
    std::vector<std::string> silent, twice;
    size_t tried = 0;
    w.with([&](App& a) {
        HeadlessPlatform& p = w.platform;
        for (uint32_t id : command_ids(a.platform.menu())) {
            if (id == 105 || greyed(a, id)) continue;
            ++tried;
            const std::string text = app_menu_item_text(a.platform.menu(), id);
            const size_t boxes = p.boxes.size(), dialogs = p.dialogs.size(), files = p.file_dialogs.size();
            const size_t prints = p.print.shown.size(), runs = w.core.runs.size(), spawns = p.spawned.size();
            const auto marks_before = [&] {
                std::vector<bool> m;
                for (uint32_t k : command_ids(a.platform.menu())) m.push_back(checked(a, k));
                return m;
            };
            const std::vector<bool> marks = marks_before();
            // The paint commands act on the work's paint layer alone.
            const auto paint_now = [&] { return std::vector<uint8_t>(a.work.paint, a.work.paint + a.work.cellCount); };
            const std::vector<uint8_t> paint = paint_now();
            a.platform.send_command(id);
            p.run_until_idle();
            size_t unavailable = 0;
            bool names_it = false;
            for (size_t k = boxes; k < p.boxes.size(); ++k) {
                if (p.boxes[k].caption != "未対応") continue;
                ++unavailable;
                names_it = p.boxes[k].text.find("「" + text + "」") != std::string::npos;
            }
            const std::string what = std::to_string(id) + " " + text;
            if (unavailable > 0) {
                EXPECT_TRUE(names_it) << what << ": " << p.boxes.back().text;
                if (unavailable != 1 || p.boxes.size() - boxes != 1) twice.push_back(what);
                continue;
            }
            // A mark shows the setting the item chose (also one chosen already).
            const bool acted = checked(a, id) || p.boxes.size() > boxes || p.dialogs.size() > dialogs || p.file_dialogs.size() > files ||
                               p.print.shown.size() > prints || w.core.runs.size() > runs || p.spawned.size() > spawns ||
                               marks_before() != marks || paint_now() != paint;
            if (!acted) silent.push_back(what);
        }
        a.platform.send_command(105);
        EXPECT_FALSE(a.platform.window_exists()) << "105 ends the program";
    });
    EXPECT_GT(tried, 60u);
    EXPECT_EQ(silent, std::vector<std::string>{}) << "items that did nothing and said nothing";
    EXPECT_EQ(twice, std::vector<std::string>{}) << "items that said more than once that they are not available";
}

// In English the menu takes the texts of the message file, the tool labels their English forms,
// and an item that is not available is named by its English text.
TEST(MenuStates, TheMessageFileGivesTheMenuItsEnglishTexts)
{
    Window w(true, true);
    std::string mes = read_file(kSamples + "velmor.mes");
    mes.replace(mes.find("[NC Data(&N)]"), 13, "[Program(&P)]");
    mes.replace(mes.find(" Verification Report(&V)"), 24, " Report(&V)");
    mes.replace(mes.find("\nMenu\nInit\n"), 11, "\nCommands\nStart\n");
    write_file(w.dir.file("velmor.mes"), mes);
    std::string box, unavailable;
    w.with([&](App& a) {
        EXPECT_TRUE(ui_english());
        EXPECT_EQ(a.platform.menu().items[0].text, "Program(&P)");
        EXPECT_EQ(item(a, 32773)->text, "Report(&V)");
        EXPECT_FALSE(greyed(a, 32773)) << "a program is selected";
        EXPECT_EQ(a.state.labels.command_menu_title, "Commands");
        EXPECT_EQ(a.state.labels.command_menu_labels[0], "Star(&R)");
        EXPECT_EQ(a.state.labels.tool_info_labels[0], "Dia ");
        // The report is written in English and handed to the launcher.
        const size_t spawns = w.platform.spawned.size();
        a.platform.send_command(32773);
        ASSERT_EQ(w.platform.spawned.size(), spawns + 1);
        EXPECT_EQ(w.platform.spawned.back().argv, (std::vector<std::string>{"xdg-open", w.dir.file("verify.txt")}));
        EXPECT_EQ(read_file(w.dir.file("verify.txt")).rfind("<<< \"" + a.nc.nc_path + "\" Cutting Information >>>\n", 0), 0u);
        // An item that is not available is named by its English text (every menu command is
        // built now, so the refusal is called directly).
        EXPECT_EQ(app_menu_item_text(a.platform.menu(), 32831).rfind("Cut and Write the Optimised NC Program", 0), 0u);
        unavailable = "\"" + app_menu_item_text(a.platform.menu(), 32831) +
                      "\": the optimised NC output is not available in this build.";
        app_command_unavailable(a, 32831, "the optimised NC output");
        if (!w.platform.boxes.empty()) box = w.platform.boxes.back().text;
    });
    ui_set_english(false);
    EXPECT_EQ(box, unavailable);
}

TEST(MenuStates, ItemTextsAsMessagesNameThem)
{
    Menu m;
    m.items.push_back(menu_command(1, "加工して結果表示(&T or F5キー)"));
    m.items.push_back(menu_command(2, "Save && Exit(&X)\tCtrl+S"));
    EXPECT_EQ(app_menu_item_text(m, 1), "加工して結果表示(T or F5キー)");
    EXPECT_EQ(app_menu_item_text(m, 2), "Save & Exit(X)");
    EXPECT_EQ(app_menu_item_text(m, 3), "");
}

// Every item of one pop-up menu has its own mnemonic, in the built-in Japanese menu and in the
// English one of the samples' message file alike (the Display menu had two "(C)").
TEST(MenuStates, EachItemOfAPopupHasItsOwnMnemonic)
{
    struct Case {
        const char* name;
        bool message_file;
    };
    for (const Case& c : {Case{"Japanese", false}, Case{"English", true}}) {
        Window w(true, true);
        if (c.message_file) std::filesystem::copy_file(kSamples + "velmor.mes", w.dir.file("velmor.mes"));
        std::vector<std::string> doubled;
        w.with([&](App& a) {
            EXPECT_EQ(ui_english(), c.message_file) << c.name;
            std::function<void(const Menu&, const std::string&)> walk = [&](const Menu& m, const std::string& where) {
                std::map<char, std::string> seen;
                for (const MenuItem& item : m.items) {
                    if (item.is_popup()) walk(*item.popup, item.text);
                    const size_t amp = item.text.find('&');
                    if (item.separator || amp == std::string::npos || amp + 1 >= item.text.size()) continue;
                    const char key = char(std::toupper((unsigned char)item.text[amp + 1]));
                    const auto [at, fresh] = seen.emplace(key, item.text);
                    if (!fresh) doubled.push_back(where + ": \"" + at->second + "\" and \"" + item.text + "\"");
                }
            };
            walk(a.platform.menu(), "menu bar");
        });
        ui_set_english(false);
        EXPECT_TRUE(doubled.empty()) << c.name << ": " << ::testing::PrintToString(doubled);
    }
}
