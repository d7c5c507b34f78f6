// The velmor program with a path reader that supplies its tool and a simulation module beside
// it: a private copy of the program and the test modules, run unattended.
#include <filesystem>
#include <string>

// The program started is the private copy, not the build's own (which has no modules beside it).
static std::string g_velmor_copy;
#define VELMOR_EXE g_velmor_copy
#include "tests/app/program_run.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text, const std::string& entry)
{
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = text.find(entry, at)) != std::string::npos) {
        const size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// The batch run of a program read through the reader: the simulation module gets the reader's
// tool after the table's and cuts from the reader's start point.
TEST(PluginToolProgram, BatchRunTakesTheReadersTool)
{
    ProgramFolder f;
    const std::string bin = f.root.file("bin");
    fs::create_directories(bin);
    g_velmor_copy = bin + "/velmor";
    fs::copy_file(VELMOR_BUILT_EXE, g_velmor_copy);
    for (const auto& [file, name] : {std::pair{"test_read_tools", "vlread"}, std::pair{"test_sim", "vlsim"}})
        fs::copy_file(std::string(VELMOR_TEST_PLUGIN_DIR) + "/" + file + ".so", bin + "/" + name + ".so");
    write_file(f.in_start("job.rdp"), "records\n");
    ProgramOptions o;
    o.env = {"VLTEST_LOG=" + f.root.file("calls.log"),
             "VLTEST_SCRIPT=tool=7,10,2,0,0,0,0,0,0,0,20|startpoint=5,6,50"};
    const std::vector<std::string> args = {"-D(100,80,30,0,0,0)", "-X6s1", "-O", "out.dmf", "job.rdp"};
    EXPECT_EQ(run_velmor(f, args, o), 0) << read_file(f.root.file("run.err")) << f.log();
    const std::string calls = read_file(f.root.file("calls.log"));
    const auto tools = lines_of(calls, "VLSIMGETTOOL ");
    ASSERT_EQ(tools.size(), 2u) << calls;
    EXPECT_EQ(tools[1], "VLSIMGETTOOL 3 10.000 2.000 3.000 2.000");
    const auto cuts = lines_of(calls, "VLSIMCUTWORK ");
    ASSERT_EQ(cuts.size(), 3u) << calls;
    EXPECT_EQ(cuts[0].substr(0, 48), "VLSIMCUTWORK 10 0 5.0000 6.0000 50.0000 10.0000 ");
    EXPECT_TRUE(fs::exists(f.in_start("out.dmf")));
}

}  // namespace
