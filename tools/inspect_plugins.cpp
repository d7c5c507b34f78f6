// velmor-inspect plugins [--dir DIR]: the plug-in modules the program would load from DIR (its own
// program folder by default), slot by slot, after their initialisation, as the program sees them.
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/command_ids.h"
#include "links/plugin_host.h"
#include "platform/paths.h"
#include "tools/inspect.h"

// Loads and initialises the plug-in modules of one folder into a PluginSet, prints what the set
// then holds, and releases it again. The listing goes family by family through the slots, then
// shows the MOD file entries and the modules that stand alone. Everything is read from the set, so
// the printing has to stay between initialisation and release.
int inspect_plugins(int argc, char** argv)
{
    std::string dir;
    if (argc == 4 && std::string_view(argv[2]) == "--dir") {
        std::error_code ec;
        // The path is made absolute and its dot parts are resolved as text, without following
        // links. From /work, plug/../mods/ becomes /work/mods/, and the loop below takes off the
        // last slash but leaves a lone root slash.
        dir = std::filesystem::absolute(argv[3], ec).lexically_normal().string();
    } else if (argc == 2) {
        dir = path_program_dir();
    } else {
        std::fputs("usage: velmor-inspect plugins [--dir DIR]\n", stderr);
        return 2;
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    PluginSet set;
    plug_load_modules(set, dir);
    plug_init_modules(set, true);
    std::printf("folder %s\n", dir.c_str());
    for (int32_t f = 0; f < kPlugFamilyCount; ++f) {
        const auto family = PluginFamilyId(f);
        std::printf("%s slots %d\n", plug_family_name(family), int(set.family[size_t(f)].count));
        // All three slots are looked at whatever the count says, and empty ones are passed over,
        // so a printed slot number is the real index and may leave gaps.
        for (int32_t i = 0; i < 3; ++i) {
            const PluginSlot& s = set.family[size_t(f)].slot[size_t(i)];
            if (!s.module.loaded()) continue;
            const std::string file = std::filesystem::path(s.module.file).filename().string();
            std::printf("  slot %d %s%s", int(i), file.c_str(), s.module.underscore ? " (underscore names)" : "");
            switch (family) {
            case kPlugRead:
                std::printf(" endings \"%s\" kind \"%s\" colours %d", s.endings.c_str(), s.kind_name.c_str(),
                            int(s.colour_count));
                for (int32_t c = 0; c < s.colour_count; ++c) std::printf(" %06x", unsigned(s.colours[size_t(c)]));
                break;
            // Command numbers run on from the first plug-in command: slot 2 has the number of
            // SimPlugin1 plus 2.
            case kPlugSim: std::printf(" command %d menu \"%s\"", int(cmd_id(CommandId::SimPlugin1) + i), s.menu_text.c_str()); break;
            case kPlugLoad:
                // Slots 0 to 2 give the work kinds 6 to 8; for the save family below they give 7
                // to 9.
                std::printf(" work kind %d endings \"%s\" kind \"%s\"", int(6 + i), s.endings.c_str(), s.kind_name.c_str());
                break;
            case kPlugMod: std::printf(" command %d menu \"%s\"", int(cmd_id(CommandId::ModPlugin1) + i), s.menu_text.c_str()); break;
            case kPlugSave:
                std::printf(" save kind %d endings \"%s\" kind \"%s\"", int(7 + i), s.endings.c_str(), s.kind_name.c_str());
                break;
            default: break;
            }
            std::printf("\n");
        }
    }
    const auto& mod = set.mod_file_slot;
    std::printf("MOD files %d %d %d %d\n", int(mod[0]), int(mod[1]), int(mod[2]), int(mod[3]));
    // The names stand in the index order of set.single, and the loop runs to kPlugSingleCount, so
    // list and count must change together.
    const char* singles[] = {"vlnccom", "vleditor", "vlsync"};
    for (int32_t s = 0; s < kPlugSingleCount; ++s)
        std::printf("%s %s\n", singles[s], set.single[size_t(s)].loaded() ? "loaded" : "none");
    // Freeing comes before unloading, while the modules are still loaded.
    plug_free_modules(set);
    plug_unload_modules(set);
    return std::ferror(stdout) ? 1 : 0;
}
