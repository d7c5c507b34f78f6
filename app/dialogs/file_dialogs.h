// The file dialogs: every file the user picks in the window goes through dlg_open_file,
// dlg_save_file or dlg_open_nc_file. Each builds its filters and title in the interface language,
// adds the file kinds of the loaded plug-ins where the kind allows, starts in the caller's folder,
// remembers the filter chosen, and on success writes the chosen path and its folder back. A
// cancelled dialog (and every dialog in batch mode, which logs a line) changes nothing.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialogs/dialogs.h"
#include "platform/dialog.h"

struct App;

// FileDialogKind: what an open dialog is for.
enum FileDialogKind : int32_t {
    kFileToolTable = 0,
    kFileController = 1,
    kFileWork = 2,       // also the merge model
    kFileOptimisedNc = 3,
    kFileMachine = 4,
    kFileBasicModel = 5,
};

// The kinds of a save dialog.
enum SaveDialogKind : int32_t { kSaveDialogWork = 1, kSaveDialogNc = 2, kSaveDialogPicture = 3 };

// The folder part of `path` through its last separator ('/' or '\'); "" when it has none.
std::string sys_path_directory(std::string_view path);

// 1 when `present` is not 0 and `name` ends with one of the ";"-separated extensions of `list`
// (letters compared without regard to case), else 0. An empty entry of the list matches nothing.
int sys_ext_in_list(int32_t present, std::string_view name, std::string_view list);

// The filter pattern of an extension list: with a ";" every "." becomes "*." (".ABC;.DEF" gives
// "*.ABC;*.DEF"), without one "*" goes in front (".ABC" gives "*.ABC").
std::string sys_ext_list_to_pattern(std::string_view list);

// Appends, for each of the first `count` slots whose module is loaded, its kind as a filter
// with the pattern of its extension list.
void dlg_filter_add_plugins(std::vector<FileFilter>& filters, int32_t count, std::span<const PluginFileKind> slots);

// The open dialog of `kind`. Returns 1 when the user chose a file: `path` is the file, `folder`
// its folder, and kinds 2 and 5 remember the filter. Otherwise 0 and nothing changed.
int dlg_open_file(App& app, int32_t kind, std::string& folder, std::string& path);

// The save dialog of `kind` (SaveDialogKind), proposing the name in `path`. Returns 1 when the
// user confirmed a name: `path`, `folder`, the kind's filter and FileDialogState::save_kind take
// the choice; an NC or picture name without an extension gets ".nc" or ".png". Otherwise 0 and
// nothing changed.
int dlg_save_file(App& app, int32_t kind, std::string& folder, std::string& path);

// The NC-program dialog; `path` holds the user's pattern (Target_NCfile) on entry and the chosen
// program on success. Returns 1 when a program was chosen (the filter is remembered), else 0.
int dlg_open_nc_file(App& app, std::string& folder, std::string& path);

