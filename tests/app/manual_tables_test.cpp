// The users' manual against the program: the tables of README.md (options, exit codes, menus,
// keys) list what the command-line parser, the batch, the main menu and the window's keyboard
// really take, and its prose keeps to the paragraph length and shows no command numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/input/app_keys.h"
#include "app/base/batch.h"
#include "core/command_line.h"
#include "core/settings.h"
#include "resources/resources.h"
#include "view_input.h"

namespace {

const std::string kReadme = std::string(VELMOR_TEST_DATA) + "/../../README.md";

std::string readme()
{
    std::ifstream in(kReadme, std::ios::binary);
    EXPECT_TRUE(in.good()) << kReadme;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string trim(std::string s)
{
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    size_t k = 0;
    while (k < s.size() && blank(s[k])) ++k;
    return s.substr(k);
}

// The body rows of the table between "<!-- table: NAME -->" and "<!-- end table -->", each as
// its cells: backticks dropped, "\|" read as "|", blanks trimmed.
std::vector<std::vector<std::string>> table(const std::string& text, const std::string& name)
{
    const std::string open = "<!-- table: " + name + " -->";
    const size_t from = text.find(open);
    EXPECT_NE(from, std::string::npos) << "README.md has no table " << name;
    if (from == std::string::npos) return {};
    const size_t to = text.find("<!-- end table -->", from);
    EXPECT_NE(to, std::string::npos) << "the table " << name << " has no end";
    std::istringstream lines(text.substr(from + open.size(), to - from - open.size()));
    std::vector<std::vector<std::string>> rows;
    std::string line;
    int seen = 0;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (line.empty() || line[0] != '|') continue;
        if (++seen <= 2) continue;  // the header and its rule
        std::vector<std::string> cells;
        std::string cell;
        for (size_t k = 1; k < line.size(); ++k) {
            if (line[k] == '\\' && k + 1 < line.size() && line[k + 1] == '|') {
                cell += '|';
                ++k;
            } else if (line[k] == '|') {
                cells.push_back(trim(cell));
                cell.clear();
            } else if (line[k] != '`') {
                cell += line[k];
            }
        }
        rows.push_back(cells);
    }
    return rows;
}

std::vector<std::string> split(const std::string& s, const std::string& by)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = s.find(by, from)) != std::string::npos; from = at + by.size()) out.push_back(s.substr(from, at - from));
    out.push_back(s.substr(from));
    return out;
}

// --- Options ---------------------------------------------------------------------------------

// The head of an option form: "-" and the letters and digits after it, with a "(" right behind
// them ("-D(x1,...)" gives "-D(", "-XO mode value" "-XO", "-(x,y,w,h)" "-(").
std::string option_head(const std::string& form)
{
    std::string head = "-";
    size_t k = 1;
    while (k < form.size() && std::isalnum(static_cast<unsigned char>(form[k]))) head += form[k++];
    if (k < form.size() && form[k] == '(') head += '(';
    return head;
}

struct ParseProbe {
    TempDir dir;
    std::string program;
    ParseProbe() : program(dir.file("p.nc")) { write_file(program, "G0X0\n"); }

    std::string dump(const std::string& text) const
    {
        CommandLine cl;
        Settings s;
        cfg_parse_command_line(cl, s, CommandLineEnvironment{}, text);
        // A malformed option is refused, not taken: it counts as not there.
        if (!cl.malformed_options.empty()) return "malformed";
        return cfg_dump_command_line(cl, s);
    }
    // True when the head followed by one of a few arguments makes the parser set something that
    // the arguments alone do not.
    bool takes(const std::string& head) const
    {
        std::vector<std::string> args = {"", " 1", "(1,2,3,4,5,6)", " x.dmf", " " + program, " x.dmf " + program};
        if (head.back() == '(') args = {"1,2,3,4,5,6)", "1,2,3) x.dmf", "1,2,3,4,5,6) " + program};
        // An option the parser does not know skips its letter alone, so that the rest reads on: a
        // head is taken only when it sets more than any of its tails would.
        for (const std::string& a : args) {
            const std::string got = dump(head + a);
            // A head that swallows the rest of its word and sets nothing is not taken either.
            bool more = got != "malformed" && got != dump(a) && got != dump("");
            for (size_t k = 2; more && k < head.size(); ++k) more = got != dump(head.substr(k) + a);
            if (more) return true;
        }
        return false;
    }
};

TEST(ManualTables, OptionsAreThoseTheParserTakes)
{
    const auto rows = table(readme(), "options");
    ASSERT_GT(rows.size(), 20u);
    std::vector<std::string> heads;
    const ParseProbe probe;
    for (const auto& row : rows) {
        ASSERT_FALSE(row.empty());
        const std::string head = option_head(row[0]);
        EXPECT_GT(head.size(), 1u) << "not an option: " << row[0];
        EXPECT_TRUE(probe.takes(head)) << "README.md lists " << row[0] << ", which the parser does not take";
        heads.push_back(head);
    }
    // Every head the parser takes, up to three characters after the "-" (and "(" behind them),
    // is listed ("-DA" is -D with the name A glued to it).
    std::vector<std::string> candidates;
    const std::string first = "ABCDEFGHIJKLMNOPQRSTUVWXYZ(";
    const std::string next = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (char a : first) {
        candidates.push_back(std::string("-") + a);
        if (a == '(') continue;
        for (char b : next) {
            candidates.push_back(std::string("-") + a + b);
            if (a == 'X' || a == 'D')
                for (char c : next) candidates.push_back(std::string("-") + a + b + c);
        }
    }
    for (std::string c : std::vector<std::string>(candidates))
        if (c != "-(") candidates.push_back(c + "(");
    for (const std::string& c : candidates) {
        if (!probe.takes(c)) continue;
        // Taken as a listed head with more glued to it, as the start of a listed head ("-P" of
        // "-P(": a list may follow after a blank), or as the start of a listed head with one
        // character more ("-XAA": -XA, a merge whose rule is missing, with the name A).
        const std::string bare = c.back() == '(' ? c.substr(0, c.size() - 1) : c;
        const std::string parent = bare.size() > 2 ? bare.substr(0, bare.size() - 1) : bare;
        const bool listed = std::any_of(heads.begin(), heads.end(), [&](const std::string& h) {
            return bare.rfind(h, 0) == 0 || c.rfind(h, 0) == 0 || h.rfind(parent, 0) == 0;
        });
        EXPECT_TRUE(listed) << "the parser takes " << c << ", which README.md's option table does not list";
    }
}

// --- Exit codes ------------------------------------------------------------------------------

TEST(ManualTables, ExitCodesAreThoseOfTheBatch)
{
    std::vector<int32_t> listed;
    for (const auto& row : table(readme(), "exit-codes")) {
        ASSERT_FALSE(row.empty());
        // "128 + n" stands for the signal codes.
        const std::string code = split(row[0], " ")[0];
        ASSERT_FALSE(code.empty());
        listed.push_back(std::stoi(code));
    }
    const std::vector<int32_t> program(std::begin(kBatchExitCodes), std::end(kBatchExitCodes));
    EXPECT_EQ(listed, program);
}

// --- Menus -----------------------------------------------------------------------------------

// A menu text as the manual writes it: without its key mark ("(&S)", "（&S）", "&"), its blanks
// (the ideographic one too) run together.
std::string menu_text(std::string t)
{
    // The key mark is the bracketed group around an "&", in ASCII or full-width brackets (the
    // two kinds are mixed in places), else the "&" alone.
    for (size_t amp; (amp = t.find('&')) != std::string::npos;) {
        const size_t a = t.rfind('(', amp), b = t.rfind("（", amp);
        const size_t open = a == std::string::npos ? b : b == std::string::npos ? a : std::max(a, b);
        const size_t c = t.find(')', amp), d = t.find("）", amp);
        const size_t close = c == std::string::npos ? d : d == std::string::npos ? c : std::min(c, d);
        if (open == std::string::npos || close == std::string::npos) {
            t.erase(amp, 1);
            continue;
        }
        t.erase(open, close + (close == c ? 1 : std::strlen("）")) - open);
    }
    for (size_t at; (at = t.find("　")) != std::string::npos;) t.replace(at, std::strlen("　"), " ");
    std::string out;
    for (char c : t)
        if (!(c == ' ' && (out.empty() || out.back() == ' '))) out += c;
    return trim(out);
}

TEST(ManualTables, MenusAreThoseOfTheProgram)
{
    using Row = std::array<std::string, 3>;  // menu, item, Japanese item
    std::vector<Row> program;
    std::string bar, popup, popupJapanese;
    for (const MenuTemplateItem& m : res_main_menu()) {
        if (m.flags & MenuTplSeparator) continue;
        const bool isPopup = (m.flags & MenuTplPopup) != 0;
        if (m.level == 0) {
            bar = menu_text(m.english);
            continue;
        }
        if (m.level == 1 && isPopup) {
            popup = menu_text(m.english);
            popupJapanese = menu_text(m.japanese);
            continue;
        }
        if (m.level == 1) program.push_back({bar, menu_text(m.english), menu_text(m.japanese)});
        else program.push_back({bar, popup + " › " + menu_text(m.english), menu_text(m.japanese)});
    }
    std::vector<Row> manual;
    for (const auto& row : table(readme(), "menus")) {
        ASSERT_GE(row.size(), 3u);
        manual.push_back({row[0], menu_text(row[1]), menu_text(row[2])});
    }
    const size_t n = std::max(program.size(), manual.size());
    for (size_t k = 0; k < n; ++k) {
        const Row none{"(none)", "", ""};
        const Row& p = k < program.size() ? program[k] : none;
        const Row& m = k < manual.size() ? manual[k] : none;
        EXPECT_EQ(m, p) << "row " << k + 1 << " of the menu table: README.md has \"" << m[0] << " | " << m[1]
                        << "\", the program \"" << p[0] << " | " << p[1] << "\"";
    }
}

// --- Keys ------------------------------------------------------------------------------------

std::string accelerator_name(const Accelerator& a)
{
    std::string name;
    if (a.flags & AccelAlt) name += "Alt+";
    if (a.flags & AccelControl) name += "Ctrl+";
    if (a.flags & AccelShift) name += "Shift+";
    return name + char(a.key);
}

TEST(ManualTables, KeysAreThoseOfTheKeyboardTable)
{
    std::multiset<std::string> manual, program;
    for (const auto& row : table(readme(), "keys")) {
        ASSERT_FALSE(row.empty());
        for (const std::string& key : split(row[0], ", ")) manual.insert(key);
    }
    for (const KeyRow& k : app_key_rows()) program.insert(k.name);
    for (const Accelerator& a : res_accelerators()) program.insert(accelerator_name(a));
    for (const std::string& k : manual)
        EXPECT_EQ(manual.count(k), program.count(k)) << "the key " << k << " in README.md's key table";
    for (const std::string& k : program)
        EXPECT_EQ(program.count(k), manual.count(k)) << "the key " << k << " of the program";
}

// What a key can change that a user sees: commands posted, programs started, boxes, the screen,
// the clipboard, the view, the tool picture, the zoom box, the work and its backup, the control
// point, the run's phase.
struct Seen {
    size_t commands = 0, spawned = 0, boxes = 0, shown = 0, clipboard = 0, menu_syncs = 0;
    float azimuth = 0, tilt = 0;
    double scale = 0;
    std::array<double, 3> centre{};
    int32_t perspective = 0, tool_display = 0, box_armed = 0, mesh = 0;
    std::vector<float> heights, backup;
    std::array<double, 3> control_point{};
    RunPhase phase = RunPhase::Idle;

    bool operator==(const Seen&) const = default;
};

Seen seen(const App& a, const HeadlessPlatform& p)
{
    Seen s;
    for (const Msg& m : p.posted) s.commands += m.kind == MsgKind::Command;
    s.spawned = p.spawned.size();
    s.boxes = p.boxes.size();
    s.shown = p.shown.size();
    s.clipboard = p.clipboard.size();
    s.menu_syncs = size_t(p.menu_syncs);
    s.azimuth = a.view.azimuthSetting;
    s.tilt = a.view.tiltSetting;
    s.scale = a.view.scale;
    s.centre = a.view.centre;
    s.perspective = a.view.perspective;
    s.tool_display = a.settings.define.tool_display;
    s.box_armed = a.mouse.box_armed;
    s.mesh = a.settings.define.mesh_mode;
    s.heights = heights_of(a);
    const WorkGrid& g = a.work;
    const float* other = g.heights == g.heightsA.data() ? g.heightsB.data() : g.heightsA.data();
    if (other) s.backup.assign(other, other + g.cellCount);
    s.control_point = {a.nc.state.toolPosition[0], a.nc.state.toolPosition[1], a.nc.state.toolPosition[2]};
    s.phase = a.state.gate.phase;
    return s;
}

// One press of a key with its held keys.
void press(ViewInput& in, uint32_t code, uint32_t ch, uint32_t held)
{
    if (held & mods::control) in.ctrl_down();
    in.held |= held & mods::shift;
    in.key(code, ch);
    in.held &= ~mods::shift;
    if (held & mods::control) in.ctrl_up();
}

// The window after a cut of pocket.nc into the sample block, with a basic model named: every key
// of the table that acts with a work and a program acts here.
struct KeyProgram {
    PanelProgram p{{"-D(100,80,30,0,0,0)", "-P(2,2)", "-K", "$D/model.stl", "-X4", "$D/pocket.nc"}, true};
    KeyProgram()
    {
        write_file(p.dir.file("model.stl"), "solid m\n"
                                             "facet normal 0 0 1\nouter loop\nvertex 0 0 20\nvertex 100 0 20\nvertex 100 80 20\n"
                                             "endloop\nendfacet\n"
                                             "facet normal 0 0 1\nouter loop\nvertex 0 0 20\nvertex 100 80 20\nvertex 0 80 20\n"
                                             "endloop\nendfacet\nendsolid m\n");
    }
    // Presses the key and tells whether anything a user sees changed; leaves the zoom box
    // disarmed and the mesh display off again.
    bool acts(App& a, ViewInput& in, uint32_t code, uint32_t ch, uint32_t held)
    {
        const Seen before = seen(a, p.platform);
        press(in, code, ch, held);
        const bool changed = !(seen(a, p.platform) == before);
        if (a.mouse.box_armed) in.key(vk::escape);
        if (a.settings.define.mesh_mode) in.letter('H');
        return changed;
    }
};

struct NamedKey {
    std::string name;
    uint32_t code, ch;
};

// The keys a keyboard has, by the names the manual gives them.
std::vector<NamedKey> keyboard()
{
    std::vector<NamedKey> keys;
    for (char c = 'A'; c <= 'Z'; ++c) keys.push_back({std::string(1, c), uint32_t(c), uint32_t(c)});
    for (char c = '0'; c <= '9'; ++c) keys.push_back({std::string(1, c), uint32_t(c), uint32_t(c)});
    for (int k = 0; k < 10; ++k) keys.push_back({std::string(1, char('0' + k)), vk::numpad0 + uint32_t(k), 0});
    for (int k = 0; k < 12; ++k) keys.push_back({"F" + std::to_string(k + 1), vk::f1 + uint32_t(k), 0});
    const NamedKey others[] = {
        {"Esc", vk::escape, 0},       {"Tab", vk::tab, 0},          {"Space", vk::space, ' '},
        {"Enter", vk::enter, 0},      {"Backspace", vk::back, 0},   {"Pause", vk::pause, 0},
        {"Break", vk::cancel, 0},     {"Left", vk::left, 0},        {"Right", vk::right, 0},
        {"Up", vk::up, 0},            {"Down", vk::down, 0},        {"Page Up", vk::page_up, 0},
        {"Page Down", vk::page_down, 0}, {"Home", vk::home, 0},     {"End", vk::end, 0},
        {"Insert", vk::insert, 0},    {"Delete", vk::del, 0},       {"+", vk::add, '+'},
        {"-", vk::subtract, '-'},     {"*", vk::multiply, '*'},     {"/", vk::divide, '/'},
        {"@", vk::oem_at, '@'},       {",", vk::oem_comma, ','},    {".", vk::oem_period, '.'},
        {"?", vk::oem_slash, '?'},    {"+", vk::oem_plus, '+'},     {"-", vk::oem_minus, '-'},
    };
    keys.insert(keys.end(), std::begin(others), std::end(others));
    return keys;
}

// Every row of the keyboard table that acts with a work and a program acts on the window, and
// every key that acts there, alone or with Ctrl or Shift, is a row of the table (or, with Ctrl
// or Shift, the key alone is).
TEST(ManualTables, TheKeyboardTableIsWhatTheWindowTakes)
{
    std::set<std::string> rows;
    for (const KeyRow& k : app_key_rows()) rows.insert(k.name);
    {
        KeyProgram kp;
        kp.p.core.after_steps = [&](App& a) {
            ASSERT_EQ(a.state.gate.phase, RunPhase::Idle);
            ASSERT_NE(a.work.shape, 0);
            ASSERT_NE(seen(a, kp.p.platform).backup, seen(a, kp.p.platform).heights) << "the run cut the work";
            ViewInput in{kp.p.platform};
            // The run keys last: a run keeps a new backup, after which B has nothing new to keep.
            std::vector<KeyRow> idle;
            for (const KeyRow& k : app_key_rows())
                if (k.when == KeyWhen::Idle) idle.push_back(k);
            std::stable_partition(idle.begin(), idle.end(), [](const KeyRow& k) {
                return k.code < vk::f1 + 4 || k.code > vk::f1 + 6;
            });
            for (const KeyRow& k : idle)
                EXPECT_TRUE(kp.acts(a, in, k.code, k.ch, k.mods)) << "the key " << k.name << " does nothing";
        };
        kp.p.run();
    }
    {
        KeyProgram kp;
        kp.p.core.after_steps = [&](App& a) {
            ViewInput in{kp.p.platform};
            for (const NamedKey& k : keyboard()) {
                if (kp.acts(a, in, k.code, k.ch, 0)) {
                    EXPECT_TRUE(rows.count(k.name)) << "the key " << k.name << " acts but is no row of the table";
                }
                for (const auto& [held, prefix] : {std::pair{mods::control, "Ctrl+"}, std::pair{mods::shift, "Shift+"}})
                    if (kp.acts(a, in, k.code, k.ch, held)) {
                        EXPECT_TRUE(rows.count(prefix + k.name) || rows.count(k.name))
                            << "the key " << prefix << k.name << " acts but is no row of the table";
                    }
            }
        };
        kp.p.run();
    }
}

// The rows of a paused run: each ends the pause of ball_m00.nc (G by going on, Esc by ending).
TEST(ManualTables, TheKeysOfAPausedRunActOnIt)
{
    for (const KeyRow& k : app_key_rows()) {
        if (k.when != KeyWhen::PausedRun) continue;
        SCOPED_TRACE(k.name);
        PanelProgram p({"-D(100,80,30,0,0,0)", "-P(1,1)", "-X2", "$D/ball_m00.nc"}, true);
        p.core.after_steps = [&](App& a) {
            ASSERT_EQ(a.state.gate.phase, RunPhase::Paused);
            ViewInput in{p.platform};
            press(in, k.code, k.ch, k.mods);
            EXPECT_NE(a.state.gate.phase, RunPhase::Paused);
        };
        p.run();
    }
}

// --- Prose -----------------------------------------------------------------------------------

// No paragraph of the manual runs over 150 words, and no command number stands in it: a user
// knows a command by its menu text.
TEST(ManualTables, ParagraphsAreShortAndNameNoCommandNumbers)
{
    std::istringstream lines(readme());
    std::string line, paragraph;
    std::vector<std::string> paragraphs;
    bool code = false;
    const auto flush = [&] {
        if (!paragraph.empty()) paragraphs.push_back(paragraph);
        paragraph.clear();
    };
    while (std::getline(lines, line)) {
        if (line.rfind("    ", 0) == 0 && paragraph.empty()) {  // a code block
            code = true;
            continue;
        }
        const std::string t = trim(line);
        if (t.empty()) {
            code = false;
            flush();
            continue;
        }
        if (code) continue;
        // A heading, a table row or a list item starts a paragraph of its own.
        if (t[0] == '#' || t[0] == '|' || t.rfind("- ", 0) == 0 || std::isdigit(static_cast<unsigned char>(t[0])) ||
            t.rfind("<!--", 0) == 0)
            flush();
        paragraph += " " + t;
        if (t[0] == '#' || t[0] == '|') flush();
    }
    flush();
    static const std::regex commandNumber(R"(\b3[0-9]{4}\b)");
    for (const std::string& p : paragraphs) {
        std::istringstream words(p);
        size_t n = 0;
        for (std::string w; words >> w;) ++n;
        EXPECT_LE(n, 150u) << "a paragraph of " << n << " words:" << p.substr(0, 120);
        EXPECT_FALSE(std::regex_search(p, commandNumber)) << "a command number in:" << p.substr(0, 160);
    }
}

}  // namespace
