// The plug-in host's loader, initialisation and release with the test modules under
// tests/plugins, copied under the host's file names into a private folder.
#include "links/plugin_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <filesystem>
#include <utility>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// The test modules to copy and the names they take.
struct Files {
    // Each pair is the module to copy and the name it takes, both without the .so ending.
    std::vector<std::pair<const char*, const char*>> list;
    // Left implicit so that a braced list can be passed straight to ModuleFolder.
    Files(std::initializer_list<std::pair<const char*, const char*>> l) : list(l) {}
};

// A private program folder with the named test modules under the host's names.
struct ModuleFolder {
    TempDir dir;
    explicit ModuleFolder(const Files& modules, std::string script = "")
    {
        for (const auto& [module, name] : modules.list)
            fs::copy_file(std::string(VELMOR_TEST_PLUGIN_DIR) + "/" + module + ".so", dir.file(std::string(name) + ".so"));
        // The environment belongs to the whole process and each new folder overwrites it, so a
        // test with several folders loads one before it builds the next. Both variables are set
        // before any module is loaded.
        setenv("VLTEST_LOG", dir.file("calls.log").c_str(), 1);
        setenv("VLTEST_SCRIPT", script.c_str(), 1);
    }
    // Unloads while the folder still exists, since dir is destroyed only after this body has run.
    // It may run on a set that a test has already unloaded.
    ~ModuleFolder() { plug_unload_modules(set); }
    PluginSet& load()
    {
        plug_load_modules(set, dir.path);
        return set;
    }
    std::string log() const { return read_file(dir.file("calls.log")); }
    PluginSet set;
};

const PluginSlot& slot(const PluginSet& set, PluginFamilyId f, int i) { return set.family[size_t(f)].slot[size_t(i)]; }
std::string file_name(const PluginSlot& s) { return fs::path(s.module.file).filename().string(); }

TEST(PluginHost, NoModulesLeavesEveryFamilyEmpty)
{
    ModuleFolder folder({});
    PluginSet& set = folder.load();
    for (const PluginFamilySlots& f : set.family) EXPECT_EQ(f.count, 0);
    for (const PluginModule& m : set.single) EXPECT_FALSE(m.loaded());
    // Starting and freeing an empty set must be harmless and call nothing.
    plug_init_modules(set, false);
    plug_free_modules(set);
    EXPECT_EQ(folder.log(), "");
}

// Which module takes which slot, by the files present.
TEST(PluginHost, SlotsFollowTheAcceptedModules)
{
    struct Case {
        const char* what;
        Files files;
        PluginFamilyId family;
        std::vector<const char*> slots;  // file names of slots 0.. in use
    };
    // Slots fill without gaps in the order of the names, so vlsim and vlsim2 take slots 0 and 1. A
    // module that is refused uses up no slot: the next accepted one moves into its place.
    const Case cases[] = {
        {"a gap in the names", {{"test_sim", "vlsim"}, {"test_sim", "vlsim2"}}, kPlugSim, {"vlsim.so", "vlsim2.so"}},
        {"no more than three", {{"test_mod", "vlmod"}, {"test_mod", "vlmod1"}, {"test_mod", "vlmod2"}, {"test_mod", "vlmod3"}},
         kPlugMod, {"vlmod.so", "vlmod1.so", "vlmod2.so"}},
        {"underscore names only", {{"test_sim_underscore", "vlsim1"}}, kPlugSim, {"vlsim1.so"}},
        {"a missing required entry passes the slot on", {{"test_sim_no_cutwork", "vlsim"}, {"test_sim", "vlsim1"}},
         kPlugSim, {"vlsim1.so"}},
        {"a reader without its path entry", {{"test_read_no_path", "vlread"}, {"test_read", "vlread3"}}, kPlugRead,
         {"vlread3.so"}},
        {"a module under another family's name is no module", {{"test_mod", "vlsim"}}, kPlugSim, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleFolder folder(c.files);
        const PluginSet& set = folder.load();
        // ASSERT, because the loop below indexes the slots by this count.
        ASSERT_EQ(set.family[size_t(c.family)].count, int32_t(c.slots.size()));
        for (size_t i = 0; i < c.slots.size(); ++i) {
            EXPECT_TRUE(plug_slot_loaded(set, c.family, int32_t(i)));
            EXPECT_EQ(file_name(slot(set, c.family, int(i))), c.slots[i]);
        }
        // The slot just past the last one in use must read as empty; with three modules this asks
        // for slot 3.
        EXPECT_FALSE(plug_slot_loaded(set, c.family, int32_t(c.slots.size())));
    }
}

TEST(PluginHost, ModFileTableRecordsTheSlotOfEachName)
{
    ModuleFolder folder({{"test_mod", "vlmod"}, {"test_mod", "vlmod1"}, {"test_mod", "vlmod2"}, {"test_mod", "vlmod3"}});
    // Entry i belongs to the i-th name, vlmod to vlmod3, and holds its slot number plus one, with
    // 0 for no slot. The fourth module finds the family full and gets 0.
    EXPECT_EQ(folder.load().mod_file_slot, (std::array<int32_t, 4>{1, 2, 3, 0}));

    ModuleFolder gap({{"test_mod", "vlmod1"}, {"test_mod", "vlmod3"}});
    // vlmod1 takes slot 0 and vlmod3 slot 1, recorded as 1 and 2 at their own positions.
    EXPECT_EQ(gap.load().mod_file_slot, (std::array<int32_t, 4>{0, 1, 0, 2}));
}

TEST(PluginHost, UnderscoreModuleIsCalledLikeAPlainOne)
{
    ModuleFolder folder({{"test_sim_underscore", "vlsim"}});
    PluginSet& set = folder.load();
    const PluginModule& m = slot(set, kPlugSim, 0).module;
    ASSERT_TRUE(m.loaded());
    EXPECT_TRUE(m.underscore);
    // Entries are looked up by the same indices as for a plain module, whatever names the file
    // exports.
    for (const int32_t e : {kSimMenuItem, kSimInit, kSimGetWork, kSimCutWork, kSimEnd, kSimFree}) EXPECT_NE(m.raw(e), nullptr);
    plug_init_modules(set, true);
    EXPECT_EQ(slot(set, kPlugSim, 0).menu_text, "vlsim");
    // The true passed to plug_init_modules reaches the module as the 1 logged here.
    EXPECT_NE(folder.log().find("vlsim VLSIMMENUITEM 1"), std::string::npos);
}

TEST(PluginHost, InitZeroReleasesTheModuleAndKeepsTheOtherSlots)
{
    // The script names one module, so vlsim1 keeps its normal answer.
    ModuleFolder folder({{"test_sim", "vlsim"}, {"test_sim", "vlsim1"}}, "vlsim:init=0");
    PluginSet& set = folder.load();
    plug_init_modules(set, false);
    EXPECT_FALSE(plug_slot_loaded(set, kPlugSim, 0));
    // The second module stays in slot 1 and does not move down, so slot numbers remain valid after
    // a release.
    EXPECT_TRUE(plug_slot_loaded(set, kPlugSim, 1));
    EXPECT_EQ(slot(set, kPlugSim, 1).menu_text, "vlsim1");
    EXPECT_EQ(slot(set, kPlugSim, 0).module.get<VLSIMCUTWORK_fn>(kSimCutWork), nullptr);
    // The released module is never called again.
    plug_free_modules(set);
    const std::string log = folder.log();
    // The space after vlsim keeps this search from matching the calls of vlsim1. The menu text is
    // asked for only after a successful start, so even that call is absent.
    EXPECT_EQ(log.find("vlsim VLSIMMENUITEM"), std::string::npos);
    EXPECT_EQ(log.find("vlsim VLSIMFREE"), std::string::npos);
    EXPECT_NE(log.find("vlsim1 VLSIMFREE"), std::string::npos);
}

TEST(PluginHost, ReaderEndingsAndColoursAreTakenAtLoading)
{
    ModuleFolder folder({{"test_read", "vlread"}}, "endings=RDP;xyz");
    const PluginSet& set = folder.load();
    // Nothing has been initialised here, so the endings and colours must come from loading alone.
    const PluginSlot& s = slot(set, kPlugRead, 0);
    EXPECT_EQ(s.endings, "RDP;xyz");
    EXPECT_EQ(s.colour_count, 2);
    EXPECT_EQ(s.colours[0], 0x0000FFu);
    // The match ignores case and the folder part; -1 means that no reader takes the name.
    EXPECT_EQ(plug_slot_for_name(set, kPlugRead, "/a/part.rdp"), 0);
    EXPECT_EQ(plug_slot_for_name(set, kPlugRead, "part.XYZ"), 0);
    EXPECT_EQ(plug_slot_for_name(set, kPlugRead, "part.nc"), -1);
}

// Answers that would overrun the host: a path colour count above ten, a menu text that fills
// its buffer without a terminator.
TEST(PluginHost, BadAnswersAreClampedAndCut)
{
    ModuleFolder colours({{"test_read", "vlread"}}, "colours=50");
    EXPECT_EQ(slot(colours.load(), kPlugRead, 0).colour_count, VL_COLOURS);
    ModuleFolder negative({{"test_read", "vlread"}}, "colours=-3");
    EXPECT_EQ(slot(negative.load(), kPlugRead, 0).colour_count, 0);

    // Built only after the earlier folders have loaded, because the script is shared through the
    // environment.
    ModuleFolder menu({{"test_sim", "vlsim"}}, "menunul=1");
    PluginSet& set = menu.load();
    plug_init_modules(set, false);
    // One byte of the buffer is kept for the terminator, so one character fewer than its size
    // survives.
    EXPECT_EQ(slot(set, kPlugSim, 0).menu_text, std::string(VL_NAME_SIZE - 1, 'M'));
}

TEST(PluginHost, FreeAndReleaseFollowTheFamilyOrder)
{
    // The modules are listed in a different order from the expected one, so the calls must follow
    // the families and not this list.
    ModuleFolder folder({{"test_mod", "vlmod"}, {"test_read", "vlread"}, {"test_sim", "vlsim"}, {"test_sim", "vlsim1"}});
    PluginSet& set = folder.load();
    plug_init_modules(set, false);
    plug_free_modules(set);
    const std::string log = folder.log();
    const size_t read = log.find("vlread VLREADFREE"), sim0 = log.find("vlsim VLSIMFREE"),
                 sim1 = log.find("vlsim1 VLSIMFREE"), mod = log.find("vlmod VLMODFREE");
    // Checking the last position is enough: npos is the largest size_t, so the chain of
    // comparisons below fails if an earlier entry is absent.
    ASSERT_NE(mod, std::string::npos);
    EXPECT_LT(read, sim0);
    EXPECT_LT(sim0, sim1);
    EXPECT_LT(sim1, mod);
    plug_unload_modules(set);
    EXPECT_FALSE(plug_slot_loaded(set, kPlugSim, 0));
    EXPECT_FALSE(plug_slot_loaded(set, kPlugMod, 0));
}

// Only the absolute program folder is searched: a relative folder loads nothing, even with the
// modules in the current folder and the library path pointing there.
TEST(PluginHost, RelativeFolderLoadsNothing)
{
    ModuleFolder folder({{"test_sim", "vlsim"}});
    const fs::path before = fs::current_path();
    fs::current_path(folder.dir.path);
    // A separate set, because the one in folder is never loaded in this test.
    PluginSet set;
    plug_load_modules(set, ".");
    plug_load_modules(set, "");
    // The current folder is process-wide and must be restored before the temporary one is removed.
    fs::current_path(before);
    EXPECT_EQ(set.family[kPlugSim].count, 0);
}

TEST(PluginHost, EndingsMatchTheEndOfTheName)
{
    struct Case {
        const char* endings;
        const char* name;
        bool match;
    };
    // Endings are separated by semicolons and empty items match nothing, so ";;" fits no name. The
    // whole ending must fit: "x.de" fails against def, and "ger" is shorter than longer. No dot is
    // required, so the name abc matches abc itself.
    const Case cases[] = {
        {"abc", "x.ABC", true}, {"abc;def", "x.def", true}, {"abc;def", "x.de", false}, {"", "x.abc", false},
        {";;", "x", false},     {"abc;", "abc", true},      {"longer", "ger", false},   {"ABC", "x.abc", true},
    };
    for (const Case& c : cases) EXPECT_EQ(plug_endings_match(c.endings, c.name), c.match) << c.endings << " " << c.name;
}

}  // namespace
