// The STL files of the cut sample work pass an independent mesh checker: one part, no
// disconnected or degenerate facets, nothing fixed, added, removed or reversed, and the
// volume of the grid within 0.1%. Skipped where the checker is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/test_util.h"
#include "tests/work/stl_test_util.h"
#include "work/work_files.h"
#include "work/work_reshape.h"

extern char** environ;

namespace {

std::string find_program(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Runs the program on one file and returns what it printed, or "" when it did not run.
std::string run(const std::string& program, const std::string& file, const std::string& outPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return {};
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return read_file(outPath);
}

// The first number after the colon that follows `key` on its line.
double value_after(const std::string& report, const std::string& key, bool& found)
{
    size_t at = report.find(key);
    found = at != std::string::npos;
    if (!found) return 0;
    size_t colon = report.find(':', at + key.size());
    size_t used = 0;
    double v = num_parse_double(std::string_view(report).substr(colon + 1), &used);
    found = colon != std::string::npos && used > 0;
    return v;
}

// admesh finds one part, nothing to fix, and the volume of the grid within 0.1%.
void expect_sound_solid(const std::string& admesh, const std::string& file, const TempDir& dir, double volume)
{
    std::string report = run(admesh, file, dir.file("report.txt"));
    ASSERT_FALSE(report.empty());
    struct Want { const char* key; double value; };
    const Want zeros[] = {
        {"Total disconnected facets", 0}, {"Degenerate facets", 0}, {"Edges fixed", 0},
        {"Facets removed", 0},            {"Facets added", 0},      {"Facets reversed", 0},
        {"Backwards edges", 0},           {"Normals fixed", 0},     {"Number of parts", 1},
    };
    for (const Want& z : zeros) {
        bool found = false;
        EXPECT_EQ(value_after(report, z.key, found), z.value) << z.key << "\n" << report;
        EXPECT_TRUE(found) << z.key;
    }
    bool found = false;
    double reported = value_after(report, "Volume", found);
    ASSERT_TRUE(found) << report;
    EXPECT_NEAR(reported, volume, std::fabs(volume) * 0.001) << report;
}

TEST(StlChecker, TheCutSampleWorkIsASoundSolid) {
    const std::string admesh = find_program("admesh");
    if (admesh.empty()) GTEST_SKIP() << "admesh is not installed";
    TempDir dir;
    TestWork w;
    make_pocket_work(w);
    ASSERT_EQ(w.grid.nx, 41);
    const double volume = grid_volume(w.grid);
    for (int kind : {kSaveStlText, kSaveStlIntel}) {
        SCOPED_TRACE(kind);
        const std::string file = dir.file(kind == kSaveStlText ? "text.stl" : "binary.stl");
        DmfState state;
        ASSERT_EQ(work_save_file(w.grid, state, DmfSettings{}, kind, file, 0), kWorkFileOk);
        expect_sound_solid(admesh, file, dir, volume);
    }
}

// A Z cut that drops the points above its level to the bottom leaves them below the new
// bottom: the solid still closes and faces outward.
TEST(StlChecker, TheZCutDropResultIsASoundSolid) {
    const std::string admesh = find_program("admesh");
    if (admesh.empty()) GTEST_SKIP() << "admesh is not installed";
    TempDir dir;
    TestWork w;
    make_pocket_work(w);
    work_save_undo(w.grid, w.nc.link());
    work_z_cut(w.grid, ZCutParams{7.0f, 1.0f, 1, 0});
    ASSERT_DOUBLE_EQ(w.grid.bottomZ, 1.0);
    ASSERT_FLOAT_EQ(w.grid.heights[0], -2.0f) << "a point at the old top dropped to the old bottom";
    const std::string file = dir.file("drop.stl");
    DmfState state;
    ASSERT_EQ(work_save_file(w.grid, state, DmfSettings{}, kSaveStlIntel, file, 0), kWorkFileOk);
    // The solid stands on its lowest point: the volume above the work's bottom plus the slab
    // between the two.
    float lowest = w.grid.heights[0];
    for (uint32_t i = 0; i < w.grid.cellCount; ++i) lowest = std::min(lowest, w.grid.heights[i]);
    const double slab = (w.grid.bottomZ - lowest) * (w.grid.maxX - w.grid.originX) * (w.grid.maxY - w.grid.originY);
    expect_sound_solid(admesh, file, dir, grid_volume(w.grid) + slab);
}

} // namespace
