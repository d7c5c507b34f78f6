// STL import: the type detection, the ASCII scanner's numbers, the two passes (extents and
// pitch, then the rasterised heights), the point-in-facet classes and their faster form, the
// dip filter, the outline drawing, and what the readers do with broken files.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "tests/test_util.h"
#include "tests/work/stl_test_util.h"
#include "tests/work/work_test_util.h"
#include "work/stl_import.h"
#include "work/work_pitch.h"

namespace {

// One pass of a file in a fresh folder.
struct StlCase {
    // Declared before `path`, so it is constructed first and destroyed last; the constructor body
    // asks it for the path of the file.
    TempDir dir;
    std::string path;
    // The bytes come as a view with its own length, so a binary file with zero bytes inside keeps
    // its full size; a plain C string would end at the first of them.
    explicit StlCase(std::string_view bytes, const char* name = "part.stl")
    {
        path = dir.file(name);
        write_file(path, bytes);
    }
};

DefineSettings pitch_setting(double pitch)
{
    DefineSettings d;
    d.work_pitch_setting = pitch;
    return d;
}

// The first pass, the sizing and the second pass, as the work load runs them; -1 nx when a
// pass failed (its code in `rc`).
struct Loaded {
    // Holds results of two conventions: the passes succeed with kWorkFileOk, the sizing with 1.
    // After a full run it is the code of the second pass.
    int rc = 0;
    StlExtents extents;
    WorkBuild build;
};

// `define` is taken by value because the sizing writes the pitch it chose back into the settings.
// The caller's settings stay as they were, so one DefineSettings can serve several cases.
Loaded load(const std::string& path, int kind, DefineSettings define, const SwingParams& swing = {})
{
    Loaded out;
    RecordingLoadHost host;
    WorkGrid limits;
    out.rc = stl_scan_min_max(host, kind, path, swing, out.extents);
    if (out.rc != kWorkFileOk) return out;
    // Sizing needs the extents of the first pass and must come before the allocation, which takes
    // nx and ny from the build.
    out.rc = stl_size_grid(limits, define, out.extents, out.build);
    if (out.rc != 1) return out;
    if (work_build_alloc(limits, out.build) != 1) {
        out.rc = kWorkFileNoResources;
        return out;
    }
    // The file is read again with the same kind and swing as in the first pass; other values would
    // put vertices outside the extents that sized the grid.
    out.rc = stl_calc_z(host, kind, path, swing, out.build);
    // EXPECT and not ASSERT: a gtest ASSERT returns void, which does not compile in a function
    // that returns a value. The early returns above skip this check.
    EXPECT_EQ(host.open, host.closed) << path << ": every progress display is closed";
    return out;
}

// Row by row with x running fastest: in a grid with nx 5, point (1, 2) is element 2 * 5 + 1 = 11.
// The indexes are not checked. They are widened before the product so that it is formed in size_t.
float at(const WorkBuild& b, int32_t ix, int32_t iy) { return b.heights[size_t(iy) * size_t(b.nx) + size_t(ix)]; }

std::string zeros(size_t n) { return std::string(n, '\0'); }

}  // namespace

TEST(StlDetect, BinaryTestsComeBeforeTheWordFacet)
{
    // Two facets make a file of 84 + 2 * 50 = 184 bytes, the size against which the counts below
    // are judged.
    const std::vector<StlFileFacet> two = flat_square(0, 0, 1, 1, 0);
    auto with_count = [&](bool big, int64_t count, const std::string& header) {
        return stl_binary(two, big, header, count);
    };
    struct Case {
        const char* name;
        std::string bytes;
        int want;
    };
    // A count fits when 84 + 50 * count is within the 184 bytes: 1 needs 134 and passes with 50
    // bytes to spare, 3 needs 234 and fails. A count of 0 passes for a file of exactly 84 bytes. A
    // big-endian 2 read as little-endian is 33554432, far too large, which leaves the Motorola
    // order. The word "facet", in any case of letters, decides where no binary count fits; its
    // last accepted start is byte 249.
    const Case cases[] = {
        {"count n, facet in the header", with_count(false, 2, "solid facet"), kFileKindStlIntel},
        {"count n in Motorola order", with_count(true, 2, "binary"), kFileKindStlMotorola},
        {"a smaller count: trailing bytes", with_count(false, 1, "binary"), kFileKindStlIntel},
        {"a larger count", with_count(false, 3, "binary"), kFileKindNone},
        {"a larger count, facet in the header", with_count(false, 3, "facet"), kFileKindStlText},
        {"a count of 0 with records", with_count(false, 0, "binary"), kFileKindNone},
        {"84 bytes, count 0", std::string(84, '\0'), kFileKindStlIntel},
        {"83 bytes", zeros(83), kFileKindNone},
        {"0 bytes", "", kFileKindNone},
        {"text with facet on the solid line", "solid FaCeT\nendsolid\n", kFileKindStlText},
        {"facet beginning at byte 249", std::string(249, ' ') + "facet normal 0 0 1\n", kFileKindStlText},
        {"facet beginning at byte 250", std::string(250, ' ') + "facet normal 0 0 1\n", kFileKindNone},
        {"text without the word", "solid x\nendsolid x\n", kFileKindNone},
    };
    for (const Case& c : cases) {
        StlCase f(c.bytes);
        EXPECT_EQ(stl_detect_type(f.path), c.want) << c.name;
    }
    // A file that cannot be opened gives the same answer as one of unknown type, so a caller
    // cannot tell the two apart by this result.
    EXPECT_EQ(stl_detect_type("/nonexistent/part.stl"), kFileKindNone);
}

TEST(StlDetect, ShortFilesReadTheirMissingBytesAsZero)
{
    // 83 bytes whose last count byte is missing: the count would read 0 = n, but a file this
    // short holds no binary facet.
    EXPECT_EQ(stl_detect_type_of(std::span<const uint8_t>(), 83), kFileKindNone);
    // The five elements not listed are zero. Ten bytes are enough for the text kind, since the
    // word alone decides and the 84-byte minimum applies to binary files.
    const uint8_t head[10] = {'f', 'a', 'c', 'e', 't'};
    EXPECT_EQ(stl_detect_type_of(head, 10), kFileKindStlText);
    EXPECT_EQ(stl_detect_type_of(std::span<const uint8_t>(head, 3), 3), kFileKindNone) << "a cut-off word";
}

TEST(StlScanner, VertexNumbersSkipPlusSignsAndIgnoreTheLocale)
{
    // The scanner's numbers are read back through the extents: the same line stands for all three
    // vertices, so the lowest and the highest corner both equal the parsed vertex.
    struct Case {
        const char* line;
        StlVertex want;
    };
    // In "1,5 2 3" the number ends at the comma and the rest of that word is dropped, so the next
    // value is 2 and not 5. The expected values are exact in binary, which allows the plain
    // comparison below.
    const Case cases[] = {
        {"Vertex 1.5 -2 +3", {1.5, -2, 3}},
        {"  VERTEX\t1.5e1\t-.25\t7", {15, -0.25, 7}},
        {"vertex 1,5 2 3", {1, 2, 3}},  // a comma is no decimal point
        {"vertex 4 5", {4, 5, 0}},      // a missing number reads as 0
    };
    for (const Case& c : cases) {
        std::string text = "solid s\nfacet normal 0 0 1\nouter loop\n";
        text += std::string(c.line) + "\n" + c.line + "\n" + c.line + "\nendloop\nendfacet\nendsolid\n";
        StlCase f(text);
        RecordingLoadHost host;
        StlExtents e;
        ASSERT_EQ(stl_scan_min_max(host, kFileKindStlText, f.path, {}, e), kWorkFileOk) << c.line;
        EXPECT_EQ(e.lo, c.want) << c.line;
        EXPECT_EQ(e.hi, c.want) << c.line;
        EXPECT_EQ(e.facets, 1u) << c.line;
        // The facet is counted but not as usable, and the scan still returns kWorkFileOk: a file
        // without usable facets is no error of the first pass.
        EXPECT_EQ(e.usable, 0u) << c.line << ": three equal vertices";
    }
}

TEST(StlScanner, LoopsKeepThreeVerticesAndEndsStopTheFile)
{
    struct Case {
        const char* name;
        std::string body;
        uint64_t facets;
        StlVertex hi;
    };
    // `hi` is the maximum of each axis on its own, so {1, 1, 0} comes from the vertices (1, 0, 0)
    // and (0, 1, 0) together. A loop with two vertices adds nothing to the extents, which keep
    // their start value -9999999. "end loop" and "end solid" in two words count like the joined
    // forms.
    const Case cases[] = {
        {"a fourth vertex is ignored", "outer loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nvertex 9 9 9\nendloop\n", 1,
         {1, 1, 0}},
        {"a loop of two vertices is no facet", "outer loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\n", 0, {-9999999, -9999999, -9999999}},
        {"outer restarts the vertices", "outer loop\nvertex 5 5 5\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nend loop\n",
         1, {1, 1, 0}},
        {"nothing after endsolid", "outer loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nend solid\n"
                                   "outer loop\nvertex 8 8 8\nvertex 9 8 8\nvertex 8 9 8\nendloop\n",
         1, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        // Most bodies have no endsolid, so these cases also show that the plain end of the file
        // closes the scan with kWorkFileOk.
        StlCase f("solid s\nfacet normal 0 0 1\n" + c.body);
        RecordingLoadHost host;
        StlExtents e;
        ASSERT_EQ(stl_scan_min_max(host, kFileKindStlText, f.path, {}, e), kWorkFileOk) << c.name;
        EXPECT_EQ(e.facets, c.facets) << c.name;
        EXPECT_EQ(e.hi, c.hi) << c.name;
    }
}

TEST(StlPasses, BrokenFilesGetTheirCodeAndSizeNothing)
{
    const std::vector<StlFileFacet> good = flat_square(0, 0, 10, 10, 5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string intel = stl_binary(good, false);
    const std::string text = stl_text(good);
    // Padded to 1024 bytes: 84 of header and count, 100 of records, 840 of filler. 4e9 fits an
    // unsigned 32-bit count but not a signed one, and 4e9 * 50 = 2e11 bytes does not fit 32 bits
    // at all, so the size check must use wider numbers.
    const std::string count4e9 = stl_binary(good, false, "dme", 4000000000LL) + std::string(1024 - 84 - 100, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        bool dme;  // named .DME: read as binary without the detection
        int want;
    };
    // The cuts are measured on the 184 bytes of `good`: less 20, the count of 2 no longer fits;
    // less 25, the second record, which starts at byte 134, has 25 of its 50 bytes; at 60 bytes
    // even the header is incomplete. The 1e30 square is well-formed but would need about 2e30
    // columns at pitch 1, hence the other code.
    const Case cases[] = {
        {"truncated binary", intel.substr(0, intel.size() - 20), false, kWorkFileDestroyed},
        {"a count past the end", stl_binary(good, false, "binary", 5), false, kWorkFileDestroyed},
        {"a .DME count past the end", stl_binary(good, false, "dme", 5), true, kWorkFileDestroyed},
        {"a short .DME record", intel.substr(0, intel.size() - 25), true, kWorkFileDestroyed},
        {"a .DME header cut short", intel.substr(0, 60), true, kWorkFileDestroyed},
        {"a count of 4e9 in 1 KB", count4e9, false, kWorkFileDestroyed},
        {"a .DME count of 4e9 in 1 KB", count4e9, true, kWorkFileDestroyed},
        {"only NaN vertices", stl_binary({facet({nan, 0, 0}, {1, nan, 0}, {0, 1, 0})}, false), false, kWorkFileDestroyed},
        {"only degenerate facets", stl_binary({facet({1, 1, 1}, {1, 1, 1}, {2, 2, 2})}, false), false, kWorkFileDestroyed},
        {"a 10,000-character line", text.substr(0, 40) + std::string(10000, 'v') + "\n" + text.substr(40), false,
         kWorkFileDestroyed},
        {"1e30 coordinates", stl_binary(flat_square(-1e30f, -1e30f, 1e30f, 1e30f, 0), false), false, kWorkFileNoResources},
        {"no vertex at all", "solid x\nfacet normal 0 0 1\nendfacet\nendsolid x\n", false, kWorkFileDestroyed},
        {"a file that is no STL", "solid x\nendsolid x\n", false, kWorkFileDestroyed},
    };
    for (const Case& c : cases) {
        StlCase f(c.bytes, c.dme ? "part.dme" : "part.stl");
        const int kind = c.dme ? kFileKindDme : stl_detect_type(f.path);
        // A file without a known kind cannot be given to the passes, so the test itself sets
        // kWorkFileDestroyed for it. The .DME cases skip the detection and bring the bad bytes to
        // the reader.
        const Loaded got = kind == kFileKindNone ? Loaded{kWorkFileDestroyed, {}, {}} : load(f.path, kind, pitch_setting(1.0));
        EXPECT_EQ(got.rc, c.want) << c.name << " (kind " << kind << ")";
        // `load` allocates the heights only after the scan and the sizing have succeeded, so an
        // empty array shows that no grid memory is left behind by a broken file.
        EXPECT_TRUE(got.build.heights.empty()) << c.name;
    }
    // A NaN facet beside good ones is skipped: the extents are the good ones'.
    std::vector<StlFileFacet> withNan = good;
    // One NaN coordinate must drop the whole facet: its other two vertices lie at z 0 and would
    // pull the lowest z from 5 down to 0 if they were counted.
    withNan.push_back(facet({nan, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    StlCase f(stl_binary(withNan, false));
    const Loaded got = load(f.path, kFileKindStlIntel, pitch_setting(1.0));
    ASSERT_EQ(got.rc, kWorkFileOk);
    EXPECT_EQ(got.extents.lo, (StlVertex{0, 0, 5}));
    EXPECT_EQ(got.extents.hi, (StlVertex{10, 10, 5}));
    EXPECT_EQ(got.build.nx, 11);
    for (float h : got.build.heights) EXPECT_FLOAT_EQ(h, 5.0f);
}

TEST(StlPasses, ExtentsPitchAndGridSize)
{
    struct Case {
        const char* name;
        float width, depth;
        DefineSettings define;
        double pitch;
        int32_t nx, ny;
        double maxX;
    };
    DefineSettings autoPitch;
    autoPitch.work_pitch_auto = 1;
    // A value that AUTO has to replace: if the setting were used as it stands, the first case
    // would come out at pitch 3 and not 1.
    autoPitch.work_pitch_setting = 3.0;
    DefineSettings autoMin = autoPitch;
    autoMin.min_work_pitch = 2.0;
    // Points per axis are size / pitch + 1.001, cut to an integer, with at least 2. So 10 / 0.5 +
    // 1.001 = 21.001 gives 21. As a float, 4.9995 is stored about 2e-7 too low, so its sum stays
    // just under 11 and gives 10. The width of 0.5 would give 1 and is raised to 2, which moves
    // maxX out to 1, past the model's edge.
    const Case cases[] = {
        {"AUTO on 100 x 100: 0.5 would need 201 x 201", 100, 100, autoPitch, 1.0, 101, 101, 100},
        {"AUTO raised to MINIMUM PITCH(WORK)", 100, 100, autoMin, 2.0, 51, 51, 100},
        {"a model 0.5 wide at pitch 1", 0.5f, 10, pitch_setting(1.0), 1.0, 2, 11, 1},
        {"the +1.001 rounding", 10.0f, 4.9995f, pitch_setting(0.5), 0.5, 21, 10, 10},
    };
    for (const Case& c : cases) {
        StlCase f(stl_binary(flat_square(0, 0, c.width, c.depth, 1), false));
        const Loaded got = load(f.path, kFileKindStlIntel, c.define);
        ASSERT_EQ(got.rc, kWorkFileOk) << c.name;
        EXPECT_DOUBLE_EQ(got.build.pitch, c.pitch) << c.name;
        EXPECT_EQ(got.build.nx, c.nx) << c.name;
        EXPECT_EQ(got.build.ny, c.ny) << c.name;
        EXPECT_DOUBLE_EQ(got.build.blockMax[0], c.maxX) << c.name << ": maxX lies on the last grid point";
    }
    // The choice stays in the settings: a later box that no candidate fits keeps it.
    DefineSettings d = autoPitch;
    StlCase f(stl_binary(flat_square(0, 0, 100, 100, 1), false));
    ASSERT_EQ(load(f.path, kFileKindStlIntel, d).rc, kWorkFileOk);
    StlExtents e;
    RecordingLoadHost host;
    // `load` worked on a copy, so `d` still holds 3.0 here. The scan and the sizing are called
    // directly to see the chosen pitch arrive in `d` itself.
    ASSERT_EQ(stl_scan_min_max(host, kFileKindStlIntel, f.path, {}, e), kWorkFileOk);
    WorkBuild b;
    ASSERT_EQ(stl_size_grid(WorkGrid{}, d, e, b), 1);
    EXPECT_DOUBLE_EQ(d.work_pitch_setting, 1.0);
}

TEST(StlPasses, RasterisedHeights)
{
    // A ridge: two facets meeting along x = 2 at height 4, falling to 0 at x = 0 and x = 4.
    const std::vector<StlFileFacet> ridge = {
        facet({0, 0, 0}, {2, 0, 4}, {0, 2, 0}), facet({2, 2, 4}, {0, 2, 0}, {2, 0, 4}),
        facet({2, 0, 4}, {4, 0, 0}, {2, 2, 4}), facet({4, 2, 0}, {2, 2, 4}, {4, 0, 0}),
    };
    // The same ridge must give the same grid in all three forms. Text has no byte order, so `big`
    // plays no part when `form` is 1.
    for (bool big : {false, true}) {
        for (int form = 0; form < 2; ++form) {
            SCOPED_TRACE(form == 0 ? (big ? "Motorola" : "Intel") : "text");
            StlCase f(form == 0 ? stl_binary(ridge, big) : stl_text(ridge));
            const int kind = form == 0 ? (big ? kFileKindStlMotorola : kFileKindStlIntel) : kFileKindStlText;
            ASSERT_EQ(stl_detect_type(f.path), kind);
            const Loaded got = load(f.path, kind, pitch_setting(1.0));
            ASSERT_EQ(got.rc, kWorkFileOk);
            ASSERT_EQ(got.build.nx, 5);
            ASSERT_EQ(got.build.ny, 3);
            // On the left slope z = 2x, on the right one z = 8 - 2x. Column x = 2 lies on the
            // shared edge, where both planes give 4.
            const float want[5] = {0, 2, 4, 2, 0};
            for (int32_t iy = 0; iy < 3; ++iy)
                for (int32_t ix = 0; ix < 5; ++ix) EXPECT_NEAR(at(got.build, ix, iy), want[ix], 1e-5) << ix << "," << iy;
            EXPECT_DOUBLE_EQ(got.build.bottomZ, 0.0);
            EXPECT_DOUBLE_EQ(got.build.topZ, 4.0);
            EXPECT_DOUBLE_EQ(got.build.baseZ, 0.0);
        }
    }
}

TEST(StlPasses, SharedEdgesTakeTheHigherFacetAndZeroNormalsAreComputed)
{
    // A step: the left square at 2, the right one at 6; the column on the shared edge x = 2
    // takes 6. The right square's normals are stored as (0, 0, 0).
    std::vector<StlFileFacet> step = flat_square(0, 0, 2, 2, 2);
    for (StlFileFacet f : flat_square(2, 0, 4, 2, 6)) {
        // With a zero normal the plane cannot be solved for z, as that would divide by its z part;
        // the reader has to work the normal out from the vertices.
        f.normal = {0, 0, 0};
        step.push_back(f);
    }
    StlCase f(stl_binary(step, false));
    const Loaded got = load(f.path, kFileKindStlIntel, pitch_setting(1.0));
    ASSERT_EQ(got.rc, kWorkFileOk);
    const float want[5] = {2, 2, 6, 6, 6};
    for (int32_t iy = 0; iy < 3; ++iy)
        for (int32_t ix = 0; ix < 5; ++ix) EXPECT_FLOAT_EQ(at(got.build, ix, iy), want[ix]) << ix << "," << iy;
}

TEST(StlPasses, AFacetFarOutsideItsZRangeGivesTheBottom)
{
    // A normal that contradicts the vertices puts the plane far off: the point takes the bottom.
    std::vector<StlFileFacet> facets = flat_square(0, 0, 4, 4, 0);
    // The plane through (1, 1, 3) with this normal is z = 3 - 90 * (x - 1). At (1, 1) it gives 3.
    // At (2, 2) it gives -87, far from the facet's own z of 3, so that point takes the bottom, 0.
    facets.push_back(facet({1, 1, 3}, {3, 1, 3}, {1, 3, 3}, {0.9, 0, 0.01}));
    StlCase f(stl_binary(facets, false));
    const Loaded got = load(f.path, kFileKindStlIntel, pitch_setting(1.0));
    ASSERT_EQ(got.rc, kWorkFileOk);
    EXPECT_FLOAT_EQ(at(got.build, 1, 1), 3.0f) << "on the facet's own vertex the plane passes through it";
    EXPECT_FLOAT_EQ(at(got.build, 2, 2), 0.0f) << "far off the plane: the bottom";
}

TEST(StlPasses, TurnedLoadsTurnEveryVertex)
{
    // A 10 x 4 plate at height 1 turned 90 degrees about X through (0, 0, 0): Y becomes Z.
    StlCase f(stl_binary(flat_square(0, 0, 10, 4, 1), false));
    // The turn takes (x, y, z) to (x, -z, y): the height 1 becomes y = -1 and the depth 0 to 4
    // becomes the z range. The checks allow 1e-12 because the cosine of 90 degrees is not exactly
    // 0 in double.
    SwingParams swing{1, 0, {0, 0, 0}, 90, 1, 0};
    RecordingLoadHost host;
    StlExtents e;
    ASSERT_EQ(stl_scan_min_max(host, kFileKindStlIntel, f.path, swing, e), kWorkFileOk);
    EXPECT_NEAR(e.lo[1], -1, 1e-12);
    EXPECT_NEAR(e.hi[1], -1, 1e-12);
    EXPECT_NEAR(e.lo[2], 0, 1e-12);
    EXPECT_NEAR(e.hi[2], 4, 1e-12);
    // Usable means that the facet has an area in space. These two stand upright and cover nothing
    // seen from above, yet they count, and the load below succeeds without a facet to rasterise.
    EXPECT_EQ(e.usable, 2u);
    // Standing on edge it has no facet to rasterise: the grid is the bottom.
    const Loaded got = load(f.path, kFileKindStlIntel, pitch_setting(1.0), swing);
    ASSERT_EQ(got.rc, kWorkFileOk);
    for (float h : got.build.heights) EXPECT_FLOAT_EQ(h, 0.0f);
}

TEST(StlPasses, ABasicModelKeepsNoDataWhereNoFacetLies)
{
    StlCase f(stl_binary(flat_square(0, 0, 2, 2, 3), false));
    const StlFrame frame{6, 4, 1.0, 0.0, 0.0, -1.0};
    // Filled with 0 and not with kModelNoData, so the no-data values found below must have been
    // written by the call. Its 24 elements are the 6 x 4 points of the frame.
    std::vector<float> grid(24, 0.0f);
    RecordingLoadHost host;
    uint64_t rasterised = 0;
    ASSERT_EQ(stl_calc_model_z(host, frame, grid.data(), kFileKindStlIntel, f.path, 0, &rasterised), kWorkFileOk);
    // Counts facets, not grid points: the square has 2 facets but covers 9 points.
    EXPECT_EQ(rasterised, 2u);
    EXPECT_EQ(host.captions, std::vector<std::string>{"Calculating Basic Z-Value"});
    for (int32_t iy = 0; iy < 4; ++iy)
        for (int32_t ix = 0; ix < 6; ++ix) {
            // Points on the border of the square belong to it, so columns and rows 0 to 2 are
            // covered, which makes 9 of the 24 points.
            const float want = (ix <= 2 && iy <= 2) ? 3.0f : kModelNoData;
            EXPECT_EQ(grid[size_t(iy) * 6 + size_t(ix)], want) << ix << "," << iy;
        }
}

TEST(StlPasses, ProgressAndPumpFollowTheBytesRead)
{
    const std::vector<StlFileFacet> facets = flat_square(0, 0, 4, 4, 1);
    for (int form = 0; form < 2; ++form) {
        const std::string bytes = form == 0 ? stl_binary(facets, false) : stl_text(facets);
        StlCase f(bytes);
        RecordingLoadHost host;
        StlExtents e;
        const int kind = form == 0 ? kFileKindStlIntel : kFileKindStlText;
        ASSERT_EQ(stl_scan_min_max(host, kind, f.path, {}, e), kWorkFileOk);
        EXPECT_EQ(host.captions, std::vector<std::string>{"Checking Min-Max"});
        EXPECT_EQ(host.totals, std::vector<uint64_t>{bytes.size()});
        // The units must add up to the whole file, so the header of a binary file and the line
        // ends of a text count as well.
        EXPECT_EQ(host.units, bytes.size()) << "every byte counted once";
        EXPECT_EQ(host.closed, 1);
        // Binary: one pump per record; text: one per line holding a scanner letter.
        EXPECT_EQ(host.pumps, form == 0 ? 2 : 1 + 2 * 7 + 1);
    }
}

TEST(StlPointInTriangle, ClassesOfPoints)
{
    StlFacet f;
    f.v = {StlVertex{0, 0, 0}, StlVertex{10, 0, 0}, StlVertex{0, 10, 0}};
    struct Case {
        double x, y;
        int want;
        const char* name;
    };
    // Class 1 is a vertex, 2 an edge, 3 the inside, 0 the outside. The vertex test wins over the
    // others: (0.005, 0.005) is also inside, and (10, 0.009) lies slightly outside, since x + y is
    // over 10, yet both are class 1. The edge tolerance is narrower than that of the vertices, as
    // a point 0.02 away from an edge is already inside.
    const Case cases[] = {
        {0.005, 0.005, 1, "within 0.01 of a vertex"}, {10.0, 0.009, 1, "near the second vertex"},
        {5, 0, 2, "on an edge"},                       {5, 5, 2, "on the long edge"},
        {2, 2, 3, "inside"},                           {0.02, 5, 3, "just inside an edge"},
        {-1, 5, 0, "outside"},                         {20, 0, 0, "on an edge's line beyond the vertex"},
        {6, 6, 0, "beyond the long edge"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stl_point_in_triangle(f, c.x, c.y), c.want) << c.name;
        EXPECT_EQ(stl_point_in_triangle_fast(f, c.x, c.y), c.want) << c.name;
    }
}

TEST(StlPointInTriangle, TheFastFormGivesTheSameClassEverywhere)
{
    // A fixed seed, so a failing facet and point come back on the next run with the same standard
    // library.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(-20, 20);
    int64_t compared = 0, near_lines = 0;
    for (int t = 0; t < 300; ++t) {
        StlFacet f;
        for (StlVertex& v : f.v) v = {coord(rng), coord(rng), 0};
        // The third corner takes x from the first and y from the second, which gives one vertical
        // and one horizontal edge, where a slope would divide by zero.
        if (t % 3 == 0) f.v[2] = {f.v[0][0], f.v[1][1], 0};  // axis-aligned legs
        for (int i = 0; i < 400; ++i) {
            double x = coord(rng), y = coord(rng);
            if (i % 4 == 1) {
                // On and near the line of an edge, inside the segment and beyond it.
                const size_t e = size_t(i / 4) % 3;
                const StlVertex& a = f.v[e];
                const StlVertex& b = f.v[(e + 1) % 3];
                // From -0.5 to 1.5, about half of the points fall within the segment and the rest
                // on its line beyond either end, where the class must not be "on an edge".
                const double s = std::uniform_real_distribution<double>(-0.5, 1.5)(rng);
                const double off = std::uniform_real_distribution<double>(-1e-6, 1e-6)(rng);
                x = a[0] + s * (b[0] - a[0]) + off;
                y = a[1] + s * (b[1] - a[1]) - off;
                ++near_lines;
            }
            ASSERT_EQ(stl_point_in_triangle_fast(f, x, y), stl_point_in_triangle(f, x, y))
                << "facet " << t << " point " << x << "," << y;
            ++compared;
        }
        // The grid points of a pitch over the facet, as the rasteriser asks.
        for (double x = -20; x <= 20; x += 0.5)
            for (double y = -20; y <= 20; y += 0.5) {
                // The step 0.5 is exact in binary, so each axis has 81 values and ends on 20
                // itself.
                ASSERT_EQ(stl_point_in_triangle_fast(f, x, y), stl_point_in_triangle(f, x, y)) << x << "," << y;
                ++compared;
            }
    }
    // Guards against loops that compare too little: the run makes 300 * 100 = 30000 points near
    // lines and 300 * (400 + 81 * 81) = 2088300 comparisons.
    EXPECT_GT(near_lines, 10000);
    EXPECT_GT(compared, 1000000);
}

TEST(StlDipFilter, FillsSinglePointDipsAtTheBottom)
{
    struct Case {
        const char* name;
        std::vector<float> row;
        std::vector<float> want;
    };
    // A point is filled when it lies at the bottom and both neighbours stand more than 0.1 above
    // it; it takes their mean, so 4, 0, 6, 0, 2 gives 5 and 4. Two bottom points side by side each
    // have a neighbour that is too low, so both stay.
    const Case cases[] = {
        {"5, b, 5", {5, 0, 5}, {5, 5, 5}},
        {"5, b, b, 5 stays", {5, 0, 0, 5}, {5, 0, 0, 5}},
        {"a dip above the bottom stays", {5, 1, 5}, {5, 1, 5}},
        {"neighbours too low", {0.05f, 0, 5}, {0.05f, 0, 5}},
        {"uneven neighbours take the mean", {4, 0, 6, 0, 2}, {4, 5, 6, 4, 2}},
    };
    for (const Case& c : cases) {
        TestWork w;
        const float n = float(c.row.size() - 1);
        // A depth of 0.5 at pitch 1 gives the least grid of two rows. No point then lies between
        // two others of its column, so the values that change come from the row pass.
        ASSERT_EQ(w.define_block({0, 0, 0}, {n, 0.5, 10}, 1.0), 1) << c.name;
        ASSERT_EQ(w.grid.nx, int32_t(c.row.size())) << c.name;
        ASSERT_EQ(w.grid.ny, 2) << c.name;
        // The same values in both rows: the row pass, then the column pass on the filled rows.
        for (int32_t iy = 0; iy < 2; ++iy)
            for (size_t ix = 0; ix < c.row.size(); ++ix) w.grid.heights[size_t(iy) * c.row.size() + ix] = c.row[ix];
        work_filter_dips(w.grid);
        for (int32_t iy = 0; iy < 2; ++iy)
            for (size_t ix = 0; ix < c.row.size(); ++ix)
                EXPECT_FLOAT_EQ(w.grid.heights[size_t(iy) * c.row.size() + ix], c.want[ix]) << c.name << " " << ix;
    }
    // Columns: a dip between two raised points of a column.
    TestWork w;
    ASSERT_EQ(w.define_block({0, 0, 0}, {0.5, 2, 10}, 1.0), 1);
    ASSERT_EQ(w.grid.nx, 2);
    ASSERT_EQ(w.grid.ny, 3);
    // Three rows of two points: (5, 0), (0, 0), (7, 1). Element 2 lies between 5 and 7 in its
    // column and becomes 6; element 3 lies between 0 and 1 and stays. With two columns the row
    // pass has no point between two others.
    const float column[6] = {5, 0, 0, 0, 7, 1};
    std::copy_n(column, 6, w.grid.heights);
    work_filter_dips(w.grid);
    EXPECT_FLOAT_EQ(w.grid.heights[2], 6.0f);
    EXPECT_FLOAT_EQ(w.grid.heights[3], 0.0f) << "its neighbour 1 is not raised by more than 0.1";
}

TEST(StlOutline, EveryFacetIsDrawnClosedAtItsProjection)
{
    // A projection simple enough to check by hand. z goes into the screen x, so a height that is
    // lost or moved to the origin would show in the result.
    struct Projecting : PointByPoint<NullDisplayHost> {
        void draw_project_point16(double x, double y, double z, int16_t* sx, int16_t* sy) override
        {
            *sx = int16_t(std::lround(10 * x + z));
            *sy = int16_t(std::lround(-10 * y));
        }
    } display;
    struct Sink : StlOutlineSink {
        std::vector<std::array<int16_t, 4>> xs, ys;
        void draw_facet_outline(const std::array<int16_t, 4>& x, const std::array<int16_t, 4>& y) override
        {
            xs.push_back(x);
            ys.push_back(y);
        }
    } sink;
    StlCase f(stl_binary({facet({1, 2, 3}, {4, 2, 3}, {1, 6, 0})}, false));
    RecordingLoadHost host;
    ASSERT_EQ(stl_draw_wireframe(host, kFileKindStlIntel, f.path, {}, 1.0, 2.0, display, sink), kWorkFileOk);
    ASSERT_EQ(sink.xs.size(), 1u);
    // Less the origin the vertices are (0, 0, 3), (3, 0, 3) and (0, 4, 0), which project to (3,
    // 0), (33, 0) and (0, -40). The origin shifts x and y but not z. The fourth point repeats the
    // first and closes the outline.
    EXPECT_EQ(sink.xs[0], (std::array<int16_t, 4>{3, 33, 0, 3})) << "relative to the origin (1, 2)";
    EXPECT_EQ(sink.ys[0], (std::array<int16_t, 4>{0, 0, -40, 0}));
    EXPECT_EQ(host.pumps, 1);
}

TEST(StlRoundTrip, AnExportedWorkImportsAsTheSameGrid)
{
    // The cut sample work saved in the three STL kinds and read back at its own pitch.
    TempDir dir;
    TestWork w;
    make_pocket_work(w);
    // The failure message at the end splits the flat index by this width of 41.
    ASSERT_EQ(w.grid.nx, 41);
    struct Case {
        int saveKind, kind;
    };
    const Case cases[] = {{kSaveStlText, kFileKindStlText},
                          {kSaveStlIntel, kFileKindStlIntel},
                          {kSaveStlMotorola, kFileKindStlMotorola}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saveKind);
        // All three kinds use one file name, each save replacing the last, so the detection has to
        // go by the content.
        const std::string path = dir.file("work.stl");
        DmfState state;
        ASSERT_EQ(work_save_file(w.grid, state, DmfSettings{}, c.saveKind, path, 0), kWorkFileOk);
        ASSERT_EQ(stl_detect_type(path), c.kind);
        // An STL file carries no pitch, so the work's own must be given for the grid points to
        // fall on the same places again. Size, origin and bottom then have to come back from the
        // extents alone.
        const Loaded got = load(path, c.kind, pitch_setting(w.grid.pitch));
        ASSERT_EQ(got.rc, kWorkFileOk);
        EXPECT_EQ(got.build.nx, w.grid.nx);
        EXPECT_EQ(got.build.ny, w.grid.ny);
        EXPECT_DOUBLE_EQ(got.build.originX, w.grid.originX);
        EXPECT_DOUBLE_EQ(got.build.originY, w.grid.originY);
        EXPECT_DOUBLE_EQ(got.build.bottomZ, w.grid.bottomZ);
        for (uint32_t i = 0; i < w.grid.cellCount; ++i)
            ASSERT_NEAR(got.build.heights[i], w.grid.heights[i], 1e-4) << "point " << i % 41 << "," << i / 41;
    }
}
