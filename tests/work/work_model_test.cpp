// Turned and reference models: work files turned about X or Y (in files and in memory), the
// resampling onto the work's grid, basic and merge models from work files and STL files, the
// merge rules, and what a model load refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "tests/test_util.h"
#include "tests/work/stl_test_util.h"
#include "work/dmf.h"
#include "work/work_files.h"
#include "work/work_model.h"

namespace {

// A work of nx x ny points at pitch `pitch` from (x0, y0) with heights h(ix, iy), bottom 0,
// saved as a work file at `path` with SAVE_LEVEL `level`.
template <class H>
void save_work(const std::string& path, int32_t nx, int32_t ny, double pitch, double x0, double y0, H h, int level = 1)
{
    TestWork w;
    ASSERT_EQ(w.define_block({x0, y0, 0}, {x0 + (nx - 1) * pitch, y0 + (ny - 1) * pitch, 1}, pitch), 1);
    ASSERT_EQ(w.grid.nx, nx);
    ASSERT_EQ(w.grid.ny, ny);
    for (int32_t iy = 0; iy < ny; ++iy)
        for (int32_t ix = 0; ix < nx; ++ix) w.grid.heights[size_t(iy) * size_t(nx) + size_t(ix)] = h(ix, iy);
    w.grid.shape = 2;
    for (uint32_t i = 0; i < w.grid.cellCount; ++i) {
        w.grid.paint[i] = 0x55;
        w.grid.lines[i] = 7;
    }
    DmfState state;
    DmfSettings dmf;
    dmf.dmf_save_level = level;
    ASSERT_EQ(work_save_file(w.grid, state, dmf, kSaveDmf, path, 0), kWorkFileOk);
}

// The image of a work file in memory, checked.
struct Image {
    std::vector<uint8_t> bytes;
    DmfImage image;
    explicit Image(const std::string& path)
    {
        DmfState state;
        const WorkGrid none;  // no work held, no memory limit of its own
        EXPECT_EQ(dmf_read_file(path, state, none, dmf_name_is_compressed(path), bytes, image), kWorkFileOk);
    }
};

// A turned load of a work file, as the load command runs it.
struct Turned {
    int rc = 0;
    WorkBuild build;
};

Turned turn(const std::string& path, const SwingParams& swing)
{
    Image img(path);
    Turned t;
    DmfState state;
    DmfRotatedSource source;
    WorkGrid limits;
    t.rc = dmf_scan_rotated(img.image, state, swing, limits, t.build, source);
    if (t.rc != 1) return t;
    EXPECT_EQ(work_build_alloc(limits, t.build), 1);
    dmf_read_rotated(img.image, swing, source, t.build);
    return t;
}

SwingParams about(int32_t axis, double degrees)
{
    const double r = degrees * 3.14159265358979323846 / 180.0;
    SwingParams s{1, axis, {0, 0, 0}, degrees, std::sin(r), std::cos(r)};
    if (degrees == 90) s.sine = 1, s.cosine = 0;
    return s;
}

float at(const std::vector<float>& h, int32_t nx, int32_t ix, int32_t iy) { return h[size_t(iy) * size_t(nx) + size_t(ix)]; }

// The held work a model is loaded onto: nx x ny points at pitch 1 from the origin, flat at
// `top` over a bottom at 0.
struct HeldWork {
    TestWork w;
    DmfState state;
    RecordingLoadHost host;
    RecordingMessageHost messages;
    HeldWork(int32_t nx, int32_t ny, double top = 10)
    {
        EXPECT_EQ(w.define_block({0, 0, 0}, {double(nx - 1), double(ny - 1), top}, 1.0), 1);
    }
    std::vector<float> model(const std::string& path, int mode = kModelMerge, int* rc = nullptr)
    {
        std::vector<float> out;
        const int got = mode == kModelMerge
                            ? work_load_merge_model(host, messages, w.grid, state, path, -1, out)
                            : work_load_basic_model(host, messages, w.grid, state, path, -1);
        if (rc) *rc = got;
        if (mode == kModelBasic && got == kWorkFileOk) out.assign(w.grid.basic.data(), w.grid.basic.data() + w.grid.cellCount);
        return out;
    }
};

}  // namespace

TEST(TurnedLoad, ABlockTurnedAboutYStandsOnItsEnd)
{
    // 10 x 5 mm, 3 high: about Y by 90 degrees X becomes -Z and Z becomes X.
    TempDir dir;
    for (int level : {1, 3}) {
        SCOPED_TRACE(level);
        const std::string path = dir.file("block.dmf");
        save_work(path, 11, 6, 1.0, 0, 0, [](int32_t, int32_t) { return 3.0f; }, level);
        const Turned t = turn(path, about(1, 90));
        ASSERT_EQ(t.rc, 1);
        EXPECT_EQ(t.build.nx, 4) << "the 3 of Z with the +1.5 rounding";
        EXPECT_EQ(t.build.ny, 6) << "Y stays";
        EXPECT_DOUBLE_EQ(t.build.originX, 0.0);
        EXPECT_DOUBLE_EQ(t.build.bottomZ, -10.0);
        EXPECT_DOUBLE_EQ(t.build.baseZ, -10.0);
        EXPECT_DOUBLE_EQ(t.build.topZ, 0.0);
        EXPECT_DOUBLE_EQ(t.build.blockMax[0], 3.0);
        for (float h : t.build.heights) EXPECT_NEAR(h, 0.0f, 1e-6) << "the old end face is the top";
    }
}

TEST(TurnedLoad, AboutXTurnsTheColumnsProfiles)
{
    // A ramp rising along Y (z = y) turned by -90 degrees about X: y' = z, z' = -y.
    TempDir dir;
    const std::string path = dir.file("ramp.dmf");
    save_work(path, 3, 5, 1.0, 0, 0, [](int32_t, int32_t iy) { return float(iy); });
    const Turned t = turn(path, about(0, -90));
    ASSERT_EQ(t.rc, 1);
    EXPECT_EQ(t.build.nx, 3) << "X stays";
    EXPECT_EQ(t.build.ny, 5);
    EXPECT_DOUBLE_EQ(t.build.originY, 0.0);
    EXPECT_NEAR(t.build.bottomZ, -4.0, 1e-12);
    // The ramp's surface z = y becomes the line z' = -y' from (0, 0) to (4, -4); the old
    // bottom y = 0.. at z 0 becomes the side y' = 0. The highest line over a row is the ramp's.
    for (int32_t iy = 0; iy < 5; ++iy)
        for (int32_t ix = 0; ix < 3; ++ix) EXPECT_NEAR(at(t.build.heights, 3, ix, iy), -float(iy), 1e-5) << ix << "," << iy;
}

TEST(TurnedLoad, ATurnAboutZIsRefused)
{
    TempDir dir;
    const std::string path = dir.file("block.dmf");
    save_work(path, 3, 3, 1.0, 0, 0, [](int32_t, int32_t) { return 1.0f; });
    EXPECT_EQ(turn(path, about(2, 90)).rc, kWorkFileNoTurn);
    TestWork w;
    ASSERT_EQ(w.define_block({0, 0, 0}, {4, 4, 2}, 1.0), 1);
    DmfState dmf;
    EXPECT_EQ(work_swing_held(w.grid, w.state, dmf, w.display, w.define, about(2, 45)), kWorkFileNoTurn);
    EXPECT_EQ(w.grid.nx, 5) << "the held work stays";
}

TEST(TurnedLoad, TheHeldWorkTurnsInMemory)
{
    // The same block as a file and as the held work gives the same turned grid; no file is made.
    TempDir dir;
    const std::string path = dir.file("block.dmf");
    save_work(path, 11, 6, 1.0, 0, 0, [](int32_t, int32_t) { return 3.0f; });
    const Turned fromFile = turn(path, about(1, 90));
    TestWork w;
    ASSERT_EQ(w.define_block({0, 0, 0}, {10, 5, 3}, 1.0), 1);
    DmfState dmf;
    ASSERT_EQ(work_swing_held(w.grid, w.state, dmf, w.display, w.define, about(1, 90)), kWorkFileOk);
    EXPECT_EQ(w.grid.nx, fromFile.build.nx);
    EXPECT_EQ(w.grid.ny, fromFile.build.ny);
    EXPECT_DOUBLE_EQ(w.grid.bottomZ, fromFile.build.bottomZ);
    EXPECT_EQ(heights_of(w.grid), fromFile.build.heights);
    EXPECT_EQ(w.grid.shape, 2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator()), 1);
}

TEST(Resample, TrianglesOfTheSourceCellsAndNoDataBeyond)
{
    // A 3 x 2 source at pitch 2 onto a 5 x 4 target at pitch 1, worked by hand.
    const float source[6] = {0, 4, 2, 8, 0, 6};
    const float want[4][5] = {{0, 2, 4, 3, 2}, {4, 6, 2, 1, 4}, {8, 4, 0, 3, 6},
                              {kModelNoData, kModelNoData, kModelNoData, kModelNoData, kModelNoData}};
    std::vector<float> target(20, 0.0f);
    RecordingLoadHost host;
    dmf_resample({3, 2, 0, 0, 2.0}, source, {5, 4, 0, 0, 1.0}, target.data(), host);
    for (int32_t iy = 0; iy < 4; ++iy)
        for (int32_t ix = 0; ix < 5; ++ix) EXPECT_FLOAT_EQ(at(target, 5, ix, iy), want[iy][ix]) << ix << "," << iy;
    EXPECT_EQ(host.units, 20u) << "once per target point";
    // Shifted: target points left of the source have no data either.
    dmf_resample({3, 2, 1, 0, 2.0}, source, {5, 4, 0, 0, 1.0}, target.data(), host);
    EXPECT_EQ(target[0], kModelNoData);
    EXPECT_FLOAT_EQ(target[1], 0.0f);
}

TEST(ModelLoad, WorkFilesSameGridDirectlyOthersResampled)
{
    TempDir dir;
    HeldWork held(5, 4);
    const std::string same = dir.file("same.dmf"), coarse = dir.file("coarse.dmf");
    save_work(same, 5, 4, 1.0, 0, 0, [](int32_t ix, int32_t iy) { return float(ix + 10 * iy); });
    const float source[6] = {0, 4, 2, 8, 0, 6};
    save_work(coarse, 3, 2, 2.0, 0, 0, [&](int32_t ix, int32_t iy) { return source[iy * 3 + ix]; });

    int rc = 0;
    std::vector<float> got = held.model(same, kModelBasic, &rc);
    ASSERT_EQ(rc, kWorkFileOk);
    for (int32_t iy = 0; iy < 4; ++iy)
        for (int32_t ix = 0; ix < 5; ++ix) EXPECT_FLOAT_EQ(at(got, 5, ix, iy), float(ix + 10 * iy));
    EXPECT_TRUE(held.host.captions.empty()) << "read directly, without the progress display";

    got = held.model(coarse, kModelMerge, &rc);
    ASSERT_EQ(rc, kWorkFileOk);
    EXPECT_EQ(held.host.captions, std::vector<std::string>{"Set Z-Value"});
    EXPECT_FLOAT_EQ(at(got, 5, 3, 1), 1.0f);
    EXPECT_EQ(at(got, 5, 2, 3), kModelNoData) << "beyond the last row";
    EXPECT_TRUE(held.messages.boxes.empty());
}

TEST(ModelLoad, CompressedWorkFilesAreModelsToo)
{
    TempDir dir;
    HeldWork held(4, 3);
    const std::string path = dir.file("model.dmfz");
    save_work(path, 4, 3, 1.0, 0, 0, [](int32_t ix, int32_t) { return float(ix); });
    ASSERT_EQ(dmf_is_compressed(path), 1);
    int rc = 0;
    const std::vector<float> got = held.model(path, kModelBasic, &rc);
    ASSERT_EQ(rc, kWorkFileOk);
    EXPECT_FLOAT_EQ(got[3], 3.0f);
}

TEST(ModelLoad, RefusedModelsAreReportedAndLeaveTheOldBasicModel)
{
    TempDir dir;
    const std::string good = dir.file("good.dmf");
    save_work(good, 4, 3, 1.0, 0, 0, [](int32_t ix, int32_t iy) { return float(ix * iy); });
    // One row of 8 points at pitch 0.5, written field by field.
    const std::string oneRow = dir.file("row.dmf");
    LeBytes row;
    row.text("VELMOR          ", 16);
    for (double t : {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0}) row.f64(t);
    row.i32(8).i32(1).i32(2).f64(0.5).f64(0.5).f64(0.0).i32(0).i32(0);
    for (int k = 0; k < 8; ++k) row.f32(float(k));
    row.i32(0).i32(1).f32(0.0f);
    write_file(oneRow, std::string(row.bytes.begin(), row.bytes.end()));
    write_file(dir.file("empty.stl"), "solid x\nfacet normal 0 0 1\nendfacet\nendsolid\n");
    write_file(dir.file("text.stl"), "not a model\n");
    write_file(dir.file("model.xyz"), "?");
    write_file(dir.file("short.dmf"), "VELMOR");
    write_file(dir.file("outside.stl"), stl_binary(flat_square(50, 50, 60, 60, 4), false));
    struct Case {
        const char* name;
        std::string file;
        int rc;
        const char* text;
    };
    const Case cases[] = {
        // No work file holds a single row: the model is refused as the work would be.
        {"a single row is no work file", oneRow, kWorkFileBroken, "Broken Data?"},
        {"an STL without a facet", dir.file("empty.stl"), kWorkFileDestroyed, "Data Destroyed!"},
        {"a name ending in STL that is no STL", dir.file("text.stl"), kWorkFileDestroyed, "Data Destroyed!"},
        {"a name of no model kind", dir.file("model.xyz"), kWorkFileDestroyed, "Data Destroyed!"},
        {"a broken work file", dir.file("short.dmf"), kWorkFileBroken, "Broken Data?"},
        {"a missing work file", dir.file("missing.dmf"), kWorkFileWriteError, "The file cannot be read."},
    };
    for (const Case& c : cases) {
        HeldWork held(4, 3);
        int rc = 0;
        ASSERT_FALSE(held.model(good, kModelBasic, &rc).empty()) << c.name;
        const std::vector<float> before(held.w.grid.basic.data(), held.w.grid.basic.data() + 12);
        held.model(c.file, kModelBasic, &rc);
        EXPECT_EQ(rc, c.rc) << c.name;
        ASSERT_EQ(held.messages.boxes.size(), 1u) << c.name;
        EXPECT_EQ(held.messages.boxes[0].text, c.text) << c.name;
        ASSERT_FALSE(held.w.grid.basic.empty()) << c.name;
        EXPECT_EQ(std::vector<float>(held.w.grid.basic.data(), held.w.grid.basic.data() + 12), before) << c.name;
        std::vector<float> merge = held.model(c.file, kModelMerge, &rc);
        EXPECT_EQ(rc, c.rc) << c.name;
        EXPECT_TRUE(merge.empty()) << c.name << ": an unfilled model is never used";
    }
    // A model that lies beside the work loads, with no data on the work's points.
    HeldWork held(4, 3);
    int rc = 0;
    const std::vector<float> beside = held.model(dir.file("outside.stl"), kModelMerge, &rc);
    ASSERT_EQ(rc, kWorkFileOk);
    for (float h : beside) EXPECT_EQ(h, kModelNoData);
}

TEST(Merge, HigherAndLowerPriority)
{
    struct Case {
        const char* name;
        int priority;
        std::vector<float> model;
        std::vector<float> want;
        double top;
    };
    // A work at 10 over a bottom at 0, 3 x 2 points.
    const float nd = kModelNoData;
    const Case cases[] = {
        {"higher takes the model above", 1, {12, 8, nd, 10, 15, nd}, {12, 10, 10, 10, 15, 10}, 15},
        {"lower takes the model below", -1, {12, 8, nd, 4, 15, nd}, {10, 8, 10, 4, 10, 10}, 10},
        {"lower ignores heights below the bottom", -1, {-5, 3, -0.5f, nd, 0, 10}, {10, 3, 10, 10, 0, 10}, 10},
        {"lower from a work cut down", -1, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, 1},
    };
    for (const Case& c : cases) {
        HeldWork held(3, 2);
        WorkGrid& g = held.w.grid;
        for (uint32_t i = 0; i < 6; ++i) {
            g.paint[i] = 0x21;
            g.lines[i] = 9;
        }
        g.paintState = 1;
        work_merge_model(g, c.model.data(), c.priority);
        for (uint32_t i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(g.heights[i], c.want[i]) << c.name << " point " << i;
            const bool changed = c.want[i] != 10.0f;
            EXPECT_EQ(g.paint[i], changed ? 0 : 0x21) << c.name << " point " << i;
            EXPECT_EQ(g.lines[i], changed ? 0 : 9) << c.name << " point " << i;
        }
        EXPECT_DOUBLE_EQ(g.topZ, c.top) << c.name;
        EXPECT_DOUBLE_EQ(g.blockMax[2], c.top) << c.name;
        EXPECT_EQ(g.shape, 2) << c.name;
        EXPECT_EQ(g.paintState, 2) << c.name << ": painted points were cleared";
    }
}

TEST(Merge, UncoveredPointsNeverChangeForAnyModelKind)
{
    // A boss of 4 x 4 at height 15 over part of a work at 10; the rest of the work has no model.
    TempDir dir;
    const std::string stl = dir.file("boss.stl"), dmf = dir.file("boss.dmf");
    write_file(stl, stl_binary(flat_square(1, 1, 4, 4, 15), false));
    save_work(dmf, 4, 4, 1.0, 1, 1, [](int32_t, int32_t) { return 15.0f; });
    for (const std::string& path : {stl, dmf}) {
        for (int priority : {1, -1}) {
            HeldWork held(8, 6);
            int rc = 0;
            const std::vector<float> model = held.model(path, kModelMerge, &rc);
            ASSERT_EQ(rc, kWorkFileOk) << path;
            work_merge_model(held.w.grid, model.data(), priority);
            for (int32_t iy = 0; iy < 6; ++iy)
                for (int32_t ix = 0; ix < 8; ++ix) {
                    const bool covered = ix >= 1 && ix <= 4 && iy >= 1 && iy <= 4;
                    const float want = covered && priority == 1 ? 15.0f : 10.0f;
                    EXPECT_FLOAT_EQ(held.w.grid.heights[size_t(iy) * 8 + size_t(ix)], want)
                        << path << " priority " << priority << " at " << ix << "," << iy;
                }
        }
    }
}
