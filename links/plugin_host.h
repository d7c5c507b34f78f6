// The plug-in host: the modules of the five families (READ, SIM, LOAD, MOD, SAVE; up to three
// slots each) and the three single modules, loaded once at start-up from the program folder and
// released at program end. Every entry pointer is null when the module lacks the entry; every
// caller tests it. The entries' types are those of links/vlplugin.h.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "links/vlplugin.h"

enum PluginFamilyId : int32_t { kPlugRead = 0, kPlugSim, kPlugLoad, kPlugMod, kPlugSave, kPlugFamilyCount };
enum PluginSingleId : int32_t { kPlugNcCom = 0, kPlugEditor, kPlugSync, kPlugSingleCount };

// Entry indexes of each family; the first is the family's probe.
enum PlugReadEntry : int32_t {
    kReadSuffix, kReadInit, kReadKind, kReadPathColor, kReadTotalBlock, kReadOpen, kReadTool, kReadToolLen,
    kReadArbor, kReadStartPoint, kReadPath, kReadClose, kReadFree, kReadEntryCount
};
enum PlugSimEntry : int32_t {
    kSimMenuItem, kSimInit, kSimParameter, kSimPathType, kSimGetWork, kSimStart, kSimGetTool, kSimGetToolLen,
    kSimGetArbor, kSimCutWork, kSimEnd, kSimFree, kSimEntryCount
};
enum PlugLoadEntry : int32_t {
    kLoadSuffix, kLoadInit, kLoadKind, kLoadParameter, kLoadStartPoint, kLoadGetWorkSize, kLoadLoadWork,
    kLoadFree, kLoadEntryCount
};
enum PlugModEntry : int32_t {
    kModMenuItem, kModInit, kModParameter, kModGetBasicModel, kModModWork, kModFree, kModEntryCount
};
enum PlugSaveEntry : int32_t {
    kSaveSuffix, kSaveInit, kSaveKind, kSaveParameter, kSaveGetBasicModel, kSaveGetSaveLevel, kSaveSaveWork,
    kSaveFree, kSaveEntryCount
};
enum PlugNcComEntry : int32_t {
    kNcComTool, kNcComToolF, kNcComInit, kNcComToolLen, kNcComToolLenF, kNcComArbor, kNcComArborF, kNcComFree,
    kNcComEntryCount
};
enum PlugEditorEntry : int32_t {
    kEditorFindWindow, kEditorExecProgram, kEditorExecOption, kEditorTop, kEditorDown, kEditorDown2, kEditorJump,
    kEditorJump2, kEditorExit, kEditorEntryCount
};
enum PlugSyncEntry : int32_t { kSyncGet, kSyncPut, kSyncInit, kSyncGetName, kSyncFree, kSyncEntryCount };

// One loaded module: its handle, its file and its entries by the index of its family's table.
struct PluginModule {
    void* handle = nullptr;
    std::string file;               // absolute path of the shared object
    bool underscore = false;        // the entries carry a leading underscore
    std::vector<void*> entries;     // null where the module lacks the entry

    bool loaded() const { return handle != nullptr; }
    void* raw(int32_t entry) const
    {
        return handle && entry >= 0 && size_t(entry) < entries.size() ? entries[size_t(entry)] : nullptr;
    }
    // The entry as its function type, null when absent or the module is released.
    template <class Fn> Fn get(int32_t entry) const { return reinterpret_cast<Fn>(raw(entry)); }
};

// A family slot: the module and what the host asked of it at loading and window creation.
struct PluginSlot {
    PluginModule module;
    std::string endings;           // READ, LOAD, SAVE: endings list ("abc;xyz")
    std::string kind_name;         // READ, LOAD, SAVE: the file kind's name
    std::string menu_text;         // SIM, MOD: the menu item's text as inserted
    int32_t colour_count = 0;      // READ: path colours, 0 to 10
    std::array<uint32_t, VL_COLOURS> colours{};
};

struct PluginFamilySlots {
    std::array<PluginSlot, 3> slot;
    int32_t count = 0;             // slots in use, 0 to 3
};

// A module file that was found and not loaded, because someone besides this user and root
// could have changed it: it or its folder belongs to another user, or is writable by group or
// others.
enum PluginDistrust : int32_t {
    kPlugFileOwner,      // the file belongs to another user
    kPlugFileWritable,   // the file is writable by group or others
    kPlugFolderOwner,    // its folder belongs to another user
    kPlugFolderWritable, // its folder is writable by group or others
};
struct PluginRefusal {
    std::string file;       // the module's path as looked for
    PluginDistrust why = kPlugFileOwner;
    std::string path;       // the file or folder at fault (a link's target for a link)
    uint32_t owner = 0;     // its owner
    uint32_t mode = 0;      // its permission bits
};

struct PluginSet {
    std::array<PluginFamilySlots, kPlugFamilyCount> family;
    // For the MOD file names vlmod, vlmod1, vlmod2, vlmod3: the slot number plus one the module
    // loaded from that name received, 0 when none.
    std::array<int32_t, 4> mod_file_slot{};
    std::array<PluginModule, kPlugSingleCount> single;
    int32_t english = 0;           // the host's copy of the English flag handed to KIND and MENUITEM
    std::string folder;            // where the modules were looked for
    std::vector<PluginRefusal> refused;  // module files found and not loaded, in the order tried
};

// The entry names of a family or a single module, in the order of its entry enum.
std::span<const char* const> plug_entry_names(PluginFamilyId family);
std::span<const char* const> plug_single_entry_names(PluginSingleId single);
// The file base names of a family ("vlsim", "vlsim1", ...).
std::array<std::string, 4> plug_family_bases(PluginFamilyId family);
const char* plug_family_name(PluginFamilyId family);  // "READ", "SIM", ...

// Loads every family and single module from `folder` (absolute, the program folder): each as
// `<folder>/<base>.so` by its absolute path only, so that nothing is picked up from the current
// folder or the library path, and only when the file and its folder (for a link, the link's
// folder and its target's) belong to this user or root and are writable by nobody else;
// the files refused for that are listed in set.refused. Then asks the READ, LOAD and SAVE slots for their endings and the
// READ slots for their path colours.
void plug_load_modules(PluginSet& set, const std::string& folder);

// Window creation: INIT of every module (0 releases it), KIND of the READ, LOAD and SAVE slots,
// MENUITEM of the SIM and MOD slots into their menu_text (without key hints).
void plug_init_modules(PluginSet& set, bool english);

// Window destruction: the FREE entry of every module still loaded, READ, SIM, LOAD, MOD, SAVE
// slots in slot order, then vlnccom and vlsync.
void plug_free_modules(PluginSet& set);

// Program end: releases every module, READ ... SAVE slots in order, then vlnccom, vleditor,
// vlsync.
void plug_unload_modules(PluginSet& set);

// Releases one module and clears its entries.
void plug_release(PluginModule& module);

// True when the slot of the family holds a module.
bool plug_slot_loaded(const PluginSet& set, PluginFamilyId family, int32_t slot);

// True when one of the `;`-separated endings of `endings` ends `name`, without regard to case.
// An empty ending matches nothing.
bool plug_endings_match(std::string_view endings, std::string_view name);

// The endings list with a leading dot on every ending ("rdp;.xyz" gives ".rdp;.xyz"); empty
// endings are dropped.
std::string plug_dotted_endings(std::string_view endings);

// The first slot of the family (READ, LOAD or SAVE) whose endings match `name`, or -1.
int32_t plug_slot_for_name(const PluginSet& set, PluginFamilyId family, std::string_view name);

// Calls an entry that fills a text buffer of `size` bytes: the buffer is zeroed first and its
// last byte forced to NUL after, so a module that writes no terminator cannot run past it.
template <class Fn, class... Before>
std::string plug_text_call(Fn fn, size_t size, Before... before)
{
    std::vector<char> buffer(size, '\0');
    fn(before..., buffer.data());
    buffer[size - 1] = '\0';
    return std::string(buffer.data());
}
