// The plug-in host; see plugin_host.h.
#include "links/plugin_host.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <utility>

namespace {

// Finds shared objects in one folder, checks who could have changed them, opens them and calls
// their entries. plug_load_modules fills a PluginSet: open_module yields a handle, resolve turns a
// name table into a table of entry pointers, and modules without their required entries are closed
// again. plug_init_modules runs next and may release a module whose INIT declines.
// plug_free_modules must run before plug_unload_modules, because the FREE entries live in the code
// that dlclose unmaps. The name tables are tied to the entry enums by position alone, so both must
// change together.
constexpr const char* kReadNames[kReadEntryCount] = {
    "VLREADSUFFIX", "VLREADINIT", "VLREADKIND", "VLREADPATHCOLOR", "VLREADTOTALBLOCK", "VLREADOPEN", "VLREADTOOL",
    "VLREADTOOLLEN", "VLREADARBOR", "VLREADSTARTPOINT", "VLREADPATH", "VLREADCLOSE", "VLREADFREE"};
constexpr const char* kSimNames[kSimEntryCount] = {
    "VLSIMMENUITEM", "VLSIMINIT", "VLSIMPARAMETER", "VLSIMPATHTYPE", "VLSIMGETWORK", "VLSIMSTART",
    "VLSIMGETTOOL", "VLSIMGETTOOLLEN", "VLSIMGETARBOR", "VLSIMCUTWORK", "VLSIMEND", "VLSIMFREE"};
constexpr const char* kLoadNames[kLoadEntryCount] = {
    "VLLOADSUFFIX", "VLLOADINIT", "VLLOADKIND", "VLLOADPARAMETER", "VLLOADSTARTPOINT", "VLLOADGETWORKSIZE",
    "VLLOADLOADWORK", "VLLOADFREE"};
constexpr const char* kModNames[kModEntryCount] = {"VLMODMENUITEM",      "VLMODINIT",    "VLMODPARAMETER",
                                                   "VLMODGETBASICMODEL", "VLMODMODWORK", "VLMODFREE"};
constexpr const char* kSaveNames[kSaveEntryCount] = {
    "VLSAVESUFFIX", "VLSAVEINIT", "VLSAVEKIND", "VLSAVEPARAMETER", "VLSAVEGETBASICMODEL", "VLSAVEGETSAVELEVEL",
    "VLSAVESAVEWORK", "VLSAVEFREE"};
constexpr const char* kNcComNames[kNcComEntryCount] = {
    "VLNCCOMTOOL", "VLNCCOMTOOLF", "VLNCCOMINIT", "VLNCCOMTOOLLEN", "VLNCCOMTOOLLENF", "VLNCCOMARBOR",
    "VLNCCOMARBORF", "VLNCCOMFREE"};
constexpr const char* kEditorNames[kEditorEntryCount] = {
    "VLEDITORFINDWINDOW", "VLEDITOREXECPROGRAM", "VLEDITOREXECOPTION", "VLEDITORTOP", "VLEDITORDOWN",
    "VLEDITORDOWN2", "VLEDITORJUMP", "VLEDITORJUMP2", "VLEDITOREXIT"};
constexpr const char* kSyncNames[kSyncEntryCount] = {"VLSYNCGET", "VLSYNCPUT", "VLSYNCINIT", "VLSYNCGETNAME",
                                                     "VLSYNCFREE"};

// One row of what the loader needs per family. A module that lacks an entry listed in required is
// closed again; init and free are indexes into the family's name table.
struct FamilyInfo {
    const char* name;
    const char* base;
    std::vector<int32_t> required;
    int32_t init, free;
};

const FamilyInfo& family_info(PluginFamilyId f)
{
    // Built at the first call and indexed directly by PluginFamilyId, so the rows must keep the
    // enum's order and f must be a real family, not kPlugFamilyCount.
    static const FamilyInfo kInfo[kPlugFamilyCount] = {
        {"READ", "vlread", {kReadKind, kReadPath}, kReadInit, kReadFree},
        {"SIM", "vlsim", {kSimGetWork, kSimCutWork}, kSimInit, kSimFree},
        {"LOAD", "vlload", {kLoadKind, kLoadGetWorkSize, kLoadLoadWork}, kLoadInit, kLoadFree},
        {"MOD", "vlmod", {kModModWork}, kModInit, kModFree},
        {"SAVE", "vlsave", {kSaveKind, kSaveSaveWork}, kSaveInit, kSaveFree},
    };
    return kInfo[f];
}

// Whether a file or folder could be changed by someone but this user and root: the reason, or
// -1 when it could not.
int32_t distrust_of(const struct stat& st, bool folder)
{
    // Ownership is tested before the mode, so a file that fails both is reported by its owner. For
    // the mode, 0755 passes, while 0775 has the group write bit and fails.
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return folder ? kPlugFolderOwner : kPlugFileOwner;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return folder ? kPlugFolderWritable : kPlugFileWritable;
    return -1;
}

std::string folder_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // A file directly under the root has its slash at 0, where substr would give an empty name
    // that stat cannot find. "/a/b.so" gives "/a" and "/b.so" gives "/".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Opens `<folder>/<base>.so` by its absolute path: a relative folder, or a name that is no
// regular file, opens nothing. A file that someone else could have changed is refused into
// `refused`, and nothing of it runs.
void* open_module(const std::string& folder, const std::string& base, std::string& file,
                  std::vector<PluginRefusal>& refused)
{
    if (folder.empty() || folder.front() != '/') return nullptr;
    // The caller's string is filled before the file is known to exist, so it holds the path tried
    // even when null is returned.
    file = folder;
    if (file.back() != '/') file += '/';
    file += base + ".so";
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    // The file is loaded by its real path; the folders of the name and of the real file are both
    // checked, since either can swap what the name leads to.
    char* real = ::realpath(file.c_str(), nullptr);
    if (!real) return nullptr;
    // Copied so that the malloc'd buffer can be freed at once, ahead of the several returns below.
    const std::string target = real;
    std::free(real);
    // With /p/vlsim.so linked to /q/x.so this checks /q/x.so, then /q, then /p. The first failure
    // ends the loop, so a module adds at most one refusal.
    const std::pair<std::string, bool> checks[] = {
        {target, false}, {folder_of(target), true}, {folder_of(file), true}};
    for (const auto& [path, is_folder] : checks) {
        struct stat at{};
        // A path that vanished since the first stat counts as not found and leaves no refusal.
        if (::stat(path.c_str(), &at) != 0) return nullptr;
        const int32_t why = distrust_of(at, is_folder);
        if (why < 0) continue;
        // The mask drops the file type bits and keeps the permission bits: 0100664 is recorded as
        // 0664.
        refused.push_back({file, PluginDistrust(why), path, uint32_t(at.st_uid), uint32_t(at.st_mode & 07777)});
        return nullptr;
    }
    // Opening runs the module's initialisers, so every check has to come first. RTLD_NOW makes an
    // unresolvable symbol fail here rather than at a later call, and RTLD_LOCAL keeps the same
    // entry names in several modules of a family apart.
    return ::dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* lookup(void* handle, const char* name, bool underscore)
{
    const std::string symbol = underscore ? std::string("_") + name : std::string(name);
    return ::dlsym(handle, symbol.c_str());
}

// Resolves every entry in the form the probes decide: plain when one of the probes exists
// plainly, else underscored when one exists so, else none (false).
bool resolve(PluginModule& m, std::span<const char* const> names, std::span<const int32_t> probes)
{
    // Plain names are tried first, so a module that exports probes in both forms is taken as
    // plain. The form is chosen once for the whole module: an entry present only in the other form
    // stays null.
    for (const bool underscore : {false, true}) {
        const bool found = std::any_of(probes.begin(), probes.end(),
                                       [&](int32_t p) { return lookup(m.handle, names[size_t(p)], underscore); });
        if (!found) continue;
        m.underscore = underscore;
        // Sized to the name table even where entries are missing, so that an index from the
        // family's enum is in range and a missing entry reads as null.
        m.entries.assign(names.size(), nullptr);
        for (size_t i = 0; i < names.size(); ++i) m.entries[i] = lookup(m.handle, names[i], underscore);
        return true;
    }
    return false;
}

void call_init(PluginModule& m, int32_t entry)
{
    if (!m.loaded()) return;
    // Starts at 1 so that a module without INIT, or one that writes nothing to the flag, stays
    // loaded. Only an exact 0 releases it.
    int32_t ok = 1;
    if (auto init = m.get<VLSIMINIT_fn>(entry)) init(&ok);
    // Releasing also nulls the entries, so FREE is not called later for a module that declined to
    // start.
    if (ok == 0) plug_release(m);
}

void call_free(const PluginModule& m, int32_t entry)
{
    // A released module needs no test of its own, since get returns null for it. Nothing is marked
    // as done here: a second call would run FREE again.
    if (auto fn = m.get<VLSIMFREE_fn>(entry)) fn();
}

}  // namespace

std::span<const char* const> plug_entry_names(PluginFamilyId family)
{
    // Each returned span carries its table's length, which resolve uses to size the entries.
    switch (family) {
    case kPlugRead: return kReadNames;
    case kPlugSim: return kSimNames;
    case kPlugLoad: return kLoadNames;
    case kPlugMod: return kModNames;
    case kPlugSave: return kSaveNames;
    default: return {};
    }
}

std::span<const char* const> plug_single_entry_names(PluginSingleId single)
{
    switch (single) {
    case kPlugNcCom: return kNcComNames;
    case kPlugEditor: return kEditorNames;
    case kPlugSync: return kSyncNames;
    default: return {};
    }
}

std::array<std::string, 4> plug_family_bases(PluginFamilyId family)
{
    const std::string base = family_info(family).base;
    return {base, base + "1", base + "2", base + "3"};
}

const char* plug_family_name(PluginFamilyId family) { return family_info(family).name; }

void plug_release(PluginModule& m)
{
    // Safe to repeat, as a null handle is skipped. The entries must be nulled with the handle
    // because they point into code that may now be unmapped; their number, the file path and the
    // underscore flag are kept.
    if (m.handle) ::dlclose(m.handle);
    m.handle = nullptr;
    m.entries.assign(m.entries.size(), nullptr);
}

void plug_load_modules(PluginSet& set, const std::string& folder)
{
    set.folder = folder;
    // Only the refusals start afresh. Slots and their counts continue from what the set holds, so
    // the function expects a set with no modules in it.
    set.refused.clear();
    for (int32_t f = 0; f < kPlugFamilyCount; ++f) {
        const auto family = PluginFamilyId(f);
        const FamilyInfo& info = family_info(family);
        PluginFamilySlots& slots = set.family[size_t(f)];
        const auto bases = plug_family_bases(family);
        // Index 0 is SUFFIX or MENUITEM, depending on the family. A module must export it in one
        // of the two forms to be accepted at all.
        const int32_t probe[] = {0};
        // Four names compete for three slots, filled without gaps: if vlsim is absent and vlsim1
        // loads, vlsim1 gets slot 0. Once three have loaded, the fourth name is not tried.
        for (size_t n = 0; n < bases.size() && slots.count < 3; ++n) {
            PluginModule m;
            m.handle = open_module(folder, bases[n], m.file, set.refused);
            if (!m.handle) continue;
            // resolve has to run first, since raw reads the entries it fills.
            const bool accepted =
                resolve(m, plug_entry_names(family), probe) &&
                std::all_of(info.required.begin(), info.required.end(), [&](int32_t e) { return m.raw(e); });
            if (!accepted) {
                // PluginModule has no destructor that closes the handle, so a rejected module must
                // be released by hand before m goes out of scope.
                plug_release(m);
                continue;
            }
            slots.slot[size_t(slots.count)].module = std::move(m);
            ++slots.count;
            // Stored after the count was raised, which makes it the slot number plus one. If vlmod
            // is absent and vlmod1 loads first, element 0 keeps its value and element 1 becomes 1.
            if (family == kPlugMod) set.mod_file_slot[n] = slots.count;
        }
    }

    static const char* const kSingleBases[kPlugSingleCount] = {"vlnccom", "vleditor", "vlsync"};
    // One probe of a list is enough: a vlnccom module with only the TOOLF entry is accepted, and
    // so is a vlsync module that can only put. No further entries are required of single modules.
    static const std::vector<int32_t> kSingleProbes[kPlugSingleCount] = {
        {kNcComTool, kNcComToolF}, {kEditorFindWindow}, {kSyncGet, kSyncPut}};
    for (int32_t s = 0; s < kPlugSingleCount; ++s) {
        PluginModule& m = set.single[size_t(s)];
        m.handle = open_module(folder, kSingleBases[s], m.file, set.refused);
        if (m.handle && !resolve(m, plug_single_entry_names(PluginSingleId(s)), kSingleProbes[s])) plug_release(m);
    }

    // Empty slots are visited too; get returns null for them and they are passed over. These
    // questions are asked before any INIT has run.
    for (PluginSlot& slot : set.family[kPlugRead].slot) {
        if (auto suffix = slot.module.get<VLREADSUFFIX_fn>(kReadSuffix))
            slot.endings = plug_text_call(suffix, VL_ENDINGS_SIZE);
        if (auto colours = slot.module.get<VLREADPATHCOLOR_fn>(kReadPathColor)) {
            int32_t count = 0;
            std::array<uint32_t, VL_COLOURS> values{};
            colours(&count, values.data());
            // The count comes from the module, so it is limited to the array's size before later
            // code uses it as a loop bound.
            slot.colour_count = std::clamp(count, 0, int32_t(VL_COLOURS));
            slot.colours = values;
        }
    }
    // SUFFIX is entry 0 in both the LOAD and the SAVE enum, which is what lets one literal index
    // serve both.
    for (const int32_t f : {int32_t(kPlugLoad), int32_t(kPlugSave)})
        for (PluginSlot& slot : set.family[size_t(f)].slot)
            if (auto suffix = slot.module.get<VLLOADSUFFIX_fn>(0)) slot.endings = plug_text_call(suffix, VL_ENDINGS_SIZE);
}

void plug_init_modules(PluginSet& set, bool english)
{
    // Kept in the set rather than in a local because its address is what the text entries receive.
    set.english = english ? 1 : 0;
    for (int32_t f = 0; f < kPlugFamilyCount; ++f) {
        const FamilyInfo& info = family_info(PluginFamilyId(f));
        for (PluginSlot& slot : set.family[size_t(f)].slot) {
            call_init(slot.module, info.init);
            // INIT may just have released the module, in which case its texts are not asked for.
            if (!slot.module.loaded()) continue;
            // KIND of READ, LOAD and SAVE and MENUITEM of SIM and MOD share one form.
            const int32_t textEntry = f == kPlugSim || f == kPlugMod ? 0 : 2;
            auto fn = slot.module.get<VLREADKIND_fn>(textEntry);
            if (!fn) continue;
            std::string& target = textEntry == 0 ? slot.menu_text : slot.kind_name;
            target = plug_text_call(fn, VL_NAME_SIZE, static_cast<const int32_t*>(&set.english));
        }
    }
    // The editor module is left out, as its table has neither an INIT nor a FREE entry.
    call_init(set.single[kPlugNcCom], kNcComInit);
    call_init(set.single[kPlugSync], kSyncInit);
}

void plug_free_modules(PluginSet& set)
{
    // The modules stay open and their entries stay set; only plug_unload_modules closes them.
    for (int32_t f = 0; f < kPlugFamilyCount; ++f)
        for (const PluginSlot& slot : set.family[size_t(f)].slot) call_free(slot.module, family_info(PluginFamilyId(f)).free);
    call_free(set.single[kPlugNcCom], kNcComFree);
    call_free(set.single[kPlugSync], kSyncFree);
}

void plug_unload_modules(PluginSet& set)
{
    // Endings, names and slot counts survive the release, so whether a slot is usable must be
    // asked of loaded(), not of count.
    for (PluginFamilySlots& family : set.family)
        for (PluginSlot& slot : family.slot) plug_release(slot.module);
    for (PluginModule& m : set.single) plug_release(m);
}

bool plug_slot_loaded(const PluginSet& set, PluginFamilyId family, int32_t slot)
{
    if (family < 0 || family >= kPlugFamilyCount || slot < 0 || slot > 2) return false;
    return set.family[size_t(family)].slot[size_t(slot)].module.loaded();
}

bool plug_endings_match(std::string_view endings, std::string_view name)
{
    // Folds only A to Z, independent of the locale; other bytes, such as those of UTF-8 text, must
    // match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    size_t start = 0;
    while (start <= endings.size()) {
        // The last piece has no semicolon after it, so npos is cut down to the list's length. For
        // "abc;xyz" the pieces are 0 to 3 and 4 to 7, then start becomes 8 and the loop ends.
        const size_t end = std::min(endings.find(';', start), endings.size());
        const std::string_view e = endings.substr(start, end - start);
        // The size test keeps the iterator from going back past the start of name. No dot is
        // demanded: "abc" matches "part.ABC" and also "xabc".
        if (!e.empty() && e.size() <= name.size() &&
            std::equal(e.begin(), e.end(), name.end() - std::ptrdiff_t(e.size()),
                       [&](char a, char b) { return lower(a) == lower(b); }))
            return true;
        start = end + 1;
    }
    return false;
}

int32_t plug_slot_for_name(const PluginSet& set, PluginFamilyId family, std::string_view name)
{
    for (int32_t i = 0; i < 3; ++i) {
        const PluginSlot& slot = set.family[size_t(family)].slot[size_t(i)];
        // loaded() is needed because a released slot keeps its endings. When two slots claim the
        // same ending, the lower one wins.
        if (slot.module.loaded() && plug_endings_match(slot.endings, name)) return i;
    }
    return -1;
}

std::string plug_dotted_endings(std::string_view endings)
{
    std::string out;
    size_t start = 0;
    while (start <= endings.size()) {
        const size_t end = std::min(endings.find(';', start), endings.size());
        const std::string_view e = endings.substr(start, end - start);
        if (!e.empty()) {
            // The separator is written only ahead of a second or later kept ending, so dropped
            // ones leave no doubled semicolon: ";abc;;.x" gives ".abc;.x".
            if (!out.empty()) out += ';';
            if (e.front() != '.') out += '.';
            out += e;
        }
        start = end + 1;
    }
    return out;
}
