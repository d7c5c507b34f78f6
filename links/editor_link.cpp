// The external editor; see editor_link.h.
#include "links/editor_link.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "platform/file_io.h"
#include "platform/paths.h"

namespace {

// Starts the external editor on a program file and lets it follow the current line.
// ext_open_nc_in_editor recognises the editor by the end of its path, which may rewrite the option
// template and unload an editor module, then builds the argument list and spawns the process.
// EditorLink carries the state between calls: whether an editor is connected, which file it shows
// and whether it can follow lines. The module's functions are optional, so each is tested before
// it is called.
bool iequal(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char can hold for bytes
               // above 127 in a path; hence the cast.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// True when `program` ends with `name`, or with `name` and ".exe", without regard to case.
bool ends_with_name(std::string_view program, std::string_view name)
{
    auto ends = [&](std::string_view tail) {
        return program.size() >= tail.size() && iequal(program.substr(program.size() - tail.size()), tail);
    };
    if (ends(name)) return true;
    // The length is checked first, since the subtractions are unsigned and would wrap for a short
    // path. "/x/Notepad.EXE" matches notepad.
    return program.size() >= name.size() + 4 && iequal(program.substr(program.size() - 4), ".exe") &&
           iequal(program.substr(program.size() - 4 - name.size(), name.size()), name);
}

// The length of the editor's name at the end of `program`, ".exe" included; 0 when it is not there.
size_t name_length_at_end(std::string_view program, std::string_view name)
{
    // Returns the length to cut off to get the editor's folder: 5 for a path ending in "maruo", 9
    // for one ending in "maruo.exe".
    if (program.size() >= name.size() && iequal(program.substr(program.size() - name.size()), name)) return name.size();
    if (program.size() >= name.size() + 4 && iequal(program.substr(program.size() - 4), ".exe") &&
        iequal(program.substr(program.size() - 4 - name.size(), name.size()), name))
        return name.size() + 4;
    return 0;
}

// Splits at blanks and tabs. Quotes keep blanks inside a word and are dropped, even in the middle
// of it: /a "b c"d gives "/a" and "b cd". A pair of quotes alone gives an empty word, and an
// unclosed quote runs to the end.
std::vector<std::string> split_words(std::string_view text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= text.size()) break;
        std::string word;
        bool quoted = false;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && (c == ' ' || c == '\t')) break;
            word += c;
        }
        words.push_back(std::move(word));
    }
    return words;
}

// Starts the editor; the settings' default "notepad", which this system does not have, and an
// empty program open the file with the desktop's associated program instead.
bool start_editor(EditorLink& link, const std::vector<std::string>& argv, const std::string& path)
{
    // argv must hold at least the program, as its first entry is read unchecked. Only an empty
    // program or plain "notepad" gets the fallback; another program that fails to start is
    // reported at once.
    const bool plain = argv[0].empty() || iequal(argv[0], "notepad");
    if (!argv[0].empty() && link.spawn && link.spawn(argv)) return true;
    if (plain && link.spawn && link.spawn({"xdg-open", path})) return true;
    if (link.cannot_start) link.cannot_start(argv[0].empty() ? std::string("xdg-open") : argv[0]);
    return false;
}

}  // namespace

EditorChoice ext_classify_editor(std::string_view program, std::string_view option, int32_t kind)
{
    EditorChoice c{kind, std::string(option), false};
    auto own_driving = [&](int32_t k, const char* lineOption) {
        c.kind = k;
        c.unload_module = true;
        // Only a template of two characters, such as "%1", is replaced; a longer one is kept.
        if (c.option.size() == 2) c.option = lineOption;
    };
    if (ends_with_name(program, "maruo") || ends_with_name(program, "hidemaru")) own_driving(kEditorMacro, "/j%2 %1");
    else if (ends_with_name(program, "terapad")) own_driving(kEditorPrivateMsg, "/j=%2 %1");
    else if (ends_with_name(program, "k2editor")) own_driving(kEditorRegistered, "/j%2 %1");
    else if (ends_with_name(program, "notepad")) {
        c.kind = kEditorPlain;
        c.unload_module = true;
    }
    return c;
}

std::vector<std::string> ext_editor_argv(const std::string& program, std::string_view option,
                                         const std::string& ncPath, int32_t line)
{
    const std::string lineText = std::to_string(std::max(line, 1));
    std::vector<std::string> argv{program};
    for (const std::string& word : split_words(option)) {
        std::string out;
        for (size_t i = 0; i < word.size(); ++i) {
            if (word[i] == '%' && i + 1 < word.size() && (word[i + 1] == '1' || word[i + 1] == '2')) {
                out += word[i + 1] == '1' ? ncPath : lineText;
                ++i;
            } else {
                out += word[i];
            }
        }
        argv.push_back(std::move(out));
    }
    return argv;
}

int32_t ext_macro_command_id(int32_t macroNo, int32_t previous)
{
    if (macroNo == -1) return 283;
    // The ids lie in separate runs: 0 to 15 give 145 to 160, 16 to 30 give 205 to 219, and 31 to
    // 80 give 234 to 283. A larger number keeps the previous id.
    if (macroNo < 16) return macroNo + 145;
    if (macroNo <= 30) return macroNo + 189;
    if (macroNo <= 80) return macroNo + 203;
    return previous;
}

std::string ext_jump_macro_path(std::string_view program, std::string_view macroName)
{
    // A name with a separator is a path already. A bare name is put in the editor's folder:
    // "/opt/maruo.exe" and "a.mac" give "/opt/a.mac". For other editors the result is empty, which
    // ext_write_jump_macro refuses.
    if (path_has_separator(macroName)) return path_from_stored(macroName);
    for (const char* name : {"hidemaru", "maruo"}) {
        const size_t n = name_length_at_end(program, name);
        if (n == 0) continue;
        return path_from_stored(std::string(program.substr(0, program.size() - n)) + std::string(macroName));
    }
    return {};
}

bool ext_write_jump_macro(const std::string& path, int32_t line)
{
    if (path.empty()) return false;
    std::array<char, 48> text{};
    const int n = std::snprintf(text.data(), text.size(), "moveto 0,%d;\n", std::max(line, 1) - 1);
    return file_replace_all(path, text.data(), size_t(n)) == kFileOk;
}

bool ext_shell_open(EditorLink& link, const std::string& program, const std::string& file)
{
    const std::string path = path_absolute(path_from_stored(file));
    return start_editor(link, {program, path}, path);
}

void ext_open_nc_in_editor(EditorLink& link, std::string& program, std::string& option, int32_t& kind,
                           int32_t macroNo, const std::string& macroName, const std::string& ncPath, int32_t line)
{
    const std::string path = path_absolute(path_from_stored(ncPath));
    // The editor already shows this program: it is left as it is.
    if (link.connected && link.shown_path == path) return;

    const EditorChoice choice = ext_classify_editor(program, option, kind);
    // Kind and option are references, so the caller's values change along with the choice.
    kind = choice.kind;
    option = choice.option;
    // Unloading puts the stored template back into option, which undoes the rewrite made just
    // above; that is why the editor is classified a second time.
    if (choice.unload_module && link.module.loaded) {
        ext_unload_editor_module(link, option);
        // The rewrite of the template applies to what the settings file says.
        option = ext_classify_editor(program, option, kind).option;
    }
    if (kind == kEditorMacro) {
        link.macro_command_id = ext_macro_command_id(macroNo, link.macro_command_id);
        ext_write_jump_macro(ext_jump_macro_path(program, macroName), 1);
    }

    // Cleared before the start, so a failed one does not leave the old file marked as shown.
    link.connected = 0;
    link.shown_path.clear();
    if (!start_editor(link, ext_editor_argv(program, option, path, line), path)) return;
    // Asked only now, because the answer depends on the module, which may have been unloaded
    // above.
    link.can_follow = ext_can_follow_lines(link, kind);
    // Only an editor module finds the started editor here and reports the connection.
    if (link.module.find_window) {
        // Without this call connected stays 0, and the next request for the same file starts the
        // editor again.
        link.module.find_window(path.c_str(), &link.connected);
        if (link.connected) link.shown_path = path;
    }
}

void ext_jump_to_line(EditorLink& link, int32_t, int32_t line, int32_t progress)
{
    // The module receives the address of a parameter, which is valid only during the call. jump2
    // takes the progress and is preferred; jump takes the line.
    if (link.module.jump2) link.module.jump2(&progress);
    else if (link.module.jump) link.module.jump(&line);
}

void ext_follow_line(EditorLink& link, int32_t line, int32_t progress)
{
    if (!link.module.loaded) return;
    // The first line goes to the top directly when the module offers that; otherwise it is treated
    // like any other line.
    if (line == 1 && link.module.top) link.module.top();
    else if (link.module.down2) link.module.down2(&progress);
    else if (link.module.down) link.module.down(&line);
}

void ext_close_editor(EditorLink& link, int32_t kind)
{
    if (link.module.loaded) {
        if (link.module.exit) link.module.exit(kind);
        return;
    }
    // Without a module only the link is marked as not connected; no process is ended here.
    link.connected = 0;
}

int32_t ext_can_follow_lines(const EditorLink& link, int32_t kind)
{
    return link.module.jump || kind == kEditorMacro || kind == kEditorPrivateMsg || kind == kEditorRegistered ? 1 : 0;
}

void ext_unload_editor_module(EditorLink& link, std::string& option)
{
    // The function pointers are cleared before the module is released, so none is left in the link
    // that points into it. The option falls back to "%1", the file alone, when there is no way to
    // read the stored one again.
    link.module = EditorModule{};
    if (link.release_module) link.release_module();
    option = link.reread_option ? link.reread_option() : std::string("%1");
}
