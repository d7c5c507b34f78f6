// The external editor: which editor the configured program is, the argument list that opens the
// NC program at a line, the jump macro of the macro-driven editors, and the entries of an editor
// module, which alone can make a started editor follow the run here (the known editors are driven
// by window messages of another system).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The editor kinds of EditorSettings.editor_kind.
enum EditorKind : int32_t {
    kEditorPlain = 0,       // opened only, no line following
    kEditorMacro = 1,       // driven by a jump macro and menu commands
    kEditorPrivateMsg = 2,  // driven by a private window message
    kEditorRegistered = 3,  // driven by a registered window message
    kEditorModule = 99,     // the editor module set the program
};

// The editor module's entries; null where the module has none. The plug-in host fills them.
struct EditorModule {
    void (*find_window)(const char* ncPath, int32_t* connected) = nullptr;  // VLEDITORFINDWINDOW
    void (*exec_program)(char* program) = nullptr;                         // VLEDITOREXECPROGRAM, 256 bytes
    void (*exec_option)(char* option) = nullptr;                           // VLEDITOREXECOPTION, 256 bytes
    void (*top)() = nullptr;                                               // VLEDITORTOP
    void (*down2)(int32_t* progress) = nullptr;                            // VLEDITORDOWN2
    void (*down)(int32_t* line) = nullptr;                                 // VLEDITORDOWN
    void (*jump2)(int32_t* progress) = nullptr;                            // VLEDITORJUMP2
    void (*jump)(int32_t* line) = nullptr;                                 // VLEDITORJUMP
    void (*exit)(int32_t kind) = nullptr;                                  // VLEDITOREXIT
    bool loaded = false;
};

// What the program's name says of the editor: its kind (`kind` when the name is none of the
// known ones), the option template (a two-character template becomes the editor's own line
// option), and whether a loaded editor module gives way to the editor's own driving.
struct EditorChoice {
    int32_t kind = kEditorPlain;
    std::string option;
    bool unload_module = false;
};
EditorChoice ext_classify_editor(std::string_view program, std::string_view option, int32_t kind);

// The argument list that opens `ncPath` at `line`: the program whole as the first word, then the
// option template split into words at blanks (a double-quoted group is one word, its quotes
// dropped), "%1" replaced by `ncPath` and "%2" by the line (at least 1) inside the words. Any
// other '%' stays as written. Whatever the path holds, it stays inside its word.
std::vector<std::string> ext_editor_argv(const std::string& program, std::string_view option,
                                         const std::string& ncPath, int32_t line);

// The menu command that runs the jump macro for EXEC_MACRO_NO `macroNo`; `previous` when the
// number names none.
int32_t ext_macro_command_id(int32_t macroNo, int32_t previous);

// Where the jump macro is written: EXEC_MACRO_NAME itself when it names a folder, else beside
// the editor program (its name at the end of EXEC_PROGRAM replaced by the macro's). Empty when
// there is no such place.
std::string ext_jump_macro_path(std::string_view program, std::string_view macroName);

// Writes the jump macro "moveto 0,<line - 1>;\n" (line 0 counts as 1) by replacing the file.
// False when it cannot be written.
bool ext_write_jump_macro(const std::string& path, int32_t line);

// The connection to the started editor and the calls that drive it.
struct EditorLink {
    // Starts a program by argument list; false when it cannot be started.
    std::function<bool(const std::vector<std::string>& argv)> spawn;
    // Tells that the program `name` cannot be started.
    std::function<void(const std::string& name)> cannot_start;
    // Reads EXEC_OPTION again from the settings file, undoing what the module wrote.
    std::function<std::string()> reread_option;
    // Releases the editor module's library once its entries are cleared.
    std::function<void()> release_module;

    EditorModule module;
    int32_t connected = 0;      // the editor shows the current NC program and follows the run
    int32_t can_follow = 0;     // ext_can_follow_lines when the editor was started
    std::string shown_path;     // the NC path the connected editor shows
    int32_t macro_command_id = 283;
};

// Opens `file` with `program` (or, with no program, with the desktop's associated program).
// Returns false when the program could not be started (and that was told).
bool ext_shell_open(EditorLink& link, const std::string& program, const std::string& file);

// Opens the NC program `ncPath` in EXEC_PROGRAM at `line` and connects to the editor. `kind`
// and `option` are the settings' and are rewritten for a known editor.
void ext_open_nc_in_editor(EditorLink& link, std::string& program, std::string& option, int32_t& kind,
                           int32_t macroNo, const std::string& macroName, const std::string& ncPath, int32_t line);

// Makes the editor show `line`; `progress` goes to a module that jumps by progress count.
void ext_jump_to_line(EditorLink& link, int32_t kind, int32_t line, int32_t progress);
// Makes the editor follow the executed line; `progress` as above.
void ext_follow_line(EditorLink& link, int32_t line, int32_t progress);
// Closes the file in the editor.
void ext_close_editor(EditorLink& link, int32_t kind);
// 1 when the editor can be made to show lines.
int32_t ext_can_follow_lines(const EditorLink& link, int32_t kind);
// Releases the editor module: its entries are cleared and EXEC_OPTION is read again.
void ext_unload_editor_module(EditorLink& link, std::string& option);
