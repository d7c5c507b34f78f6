// STL and VRML export: the file forms, the merged quads, closed solids whose volume is the
// grid's, the binary header and byte orders, the numbers as printf's "%f" writes them, and the
// grids no file of a kind can hold.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <filesystem>
#include <random>

#include "platform/numtext.h"
#include "tests/test_util.h"
#include "tests/work/stl_test_util.h"
#include "work/export.h"
#include "work/work_files.h"

namespace {

// The components 127, 127 and 255 divided by 255 give the 0.498039 0.498039 1.000000 expected in
// the VRML text.
constexpr ColourRef kWorkColour = colour_rgb(127, 127, 255);

std::string save(const WorkGrid& g, int kind, const std::string& path)
{
    DmfState state;
    // Goes through the save command rather than a writer, so the choice of writer by kind is
    // exercised too. The bytes come back even after a failed save, and the caller's own checks
    // then fail as well.
    EXPECT_EQ(work_save_file(g, state, DmfSettings{}, kind, path, kWorkColour), kWorkFileOk);
    return read_file(path);
}

StlFile read_stl(const std::string& bytes, int kind)
{
    if (kind == kSaveStlText) return stl_read_text(bytes);
    // The flag asks for big-endian words, which is the one difference between the two binary kinds
    // as far as the reader is concerned.
    return stl_read_binary(bytes, kind == kSaveStlMotorola);
}

TEST(StlExport, AUniformBlockIsTwelveFacets) {
    TempDir dir;
    TestWork w;
    ASSERT_EQ(w.define_block({0, 0, 0}, {100, 100, 20}, 1.0), 1);
    ASSERT_EQ(w.grid.nx, 101);
    std::string binary = save(w.grid, kSaveStlIntel, dir.file("a.stl"));
    // An 80-byte title, a 4-byte count and 12 facets of 50 bytes make 684. The 100 x 100 cells of
    // the top are merged into one quad, so each of the six faces takes two facets.
    EXPECT_EQ(binary.size(), 684u);
    StlFile stl = stl_read_binary(binary, false);
    ASSERT_TRUE(stl.ok);
    EXPECT_EQ(stl.count, 12u);
    EXPECT_EQ(stl.title, "a.stl" + std::string(75, ' '));
    // An empty string is the helper's answer for a solid without a fault; otherwise the text shows
    // up in the failure message.
    EXPECT_EQ(stl_closed_solid_fault(stl), "");
    EXPECT_DOUBLE_EQ(stl_volume(stl), 100.0 * 100.0 * 20.0);

    StlFile text = stl_read_text(save(w.grid, kSaveStlText, dir.file("t.stl")));
    ASSERT_TRUE(text.ok);
    EXPECT_EQ(text.facets.size(), 12u);
}

TEST(StlExport, TextFacetsAreWrittenLineByLine) {
    TempDir dir;
    TestWork w;
    // One cell with four points is the smallest grid that can be written, so the top is a single
    // quad and the facet order is easy to follow.
    ASSERT_EQ(w.define_block({0, 0, 0}, {1, 1, 1}, 1.0), 1);
    std::string text = save(w.grid, kSaveStlText, dir.file("t.stl"));
    // The top quad first: (V0, V1, V2), then (V3, V2, V1).
    const std::string head =
        "solid\n"
        "  facet normal 0.000000 0.000000 1.000000\n"
        "    outer loop\n"
        "      vertex 0.000000 0.000000 1.000000\n"
        "      vertex 1.000000 0.000000 1.000000\n"
        "      vertex 0.000000 1.000000 1.000000\n"
        "    endloop\n"
        "  endfacet\n"
        "  facet normal 0.000000 0.000000 1.000000\n"
        "    outer loop\n"
        "      vertex 1.000000 1.000000 1.000000\n"
        "      vertex 0.000000 1.000000 1.000000\n"
        "      vertex 1.000000 0.000000 1.000000\n"
        "    endloop\n"
        "  endfacet\n"
        "  facet normal 0.000000 -1.000000 0.000000\n";
    // Compares the two facets of the top and the first line of the wall facing -Y; the rest of the
    // text is covered by the ending alone.
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_TRUE(text.ends_with("  endfacet\nendsolid\n"));
    // Lines end in a bare line feed, so a carriage return anywhere in the text is an error.
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(StlExport, MotorolaOrderReversesEveryWordOfIntelOrder) {
    TempDir dir;
    TestWork w;
    make_pocket_work(w);
    std::string intel = save(w.grid, kSaveStlIntel, dir.file("i.stl"));
    std::string motorola = save(w.grid, kSaveStlMotorola, dir.file("m.stl"));
    ASSERT_EQ(intel.size(), motorola.size());
    EXPECT_EQ(intel.substr(0, 1), "i");
    // The titles differ because the file names do, and they are text, so they are not reversed.
    // The expected bytes therefore start from the Motorola file's own title.
    EXPECT_EQ(motorola.substr(0, 80), "m.stl" + std::string(75, ' '));
    std::string expect = motorola.substr(0, 80);
    // Appends the four bytes of the Intel word at the given offset, last byte first.
    auto reversed = [&](size_t at) {
        for (int k = 3; k >= 0; --k) expect += intel[at + size_t(k)];
    };
    reversed(80);
    // A facet is 50 bytes: twelve 4-byte floats, namely the normal and three corners, then a
    // 2-byte field. The records start at 84, after the count at 80. The last two bytes are copied
    // in place, not swapped.
    for (size_t at = 84; at + 50 <= intel.size(); at += 50) {
        for (size_t k = 0; k < 12; ++k) reversed(at + 4 * k);
        expect += intel.substr(at + 48, 2);
    }
    EXPECT_TRUE(expect == motorola);
    EXPECT_EQ(stl_read_binary(motorola, true).facets.size(), stl_read_binary(intel, false).facets.size());
}

TEST(StlExport, EveryWorkIsAClosedSolidOfTheGridsVolume) {
    struct Case { const char* what; void (*make)(TestWork&); bool planar; };
    const Case cases[] = {
        {"uniform block", [](TestWork& w) { w.define_block({-1, -1, -1}, {4, 3, 2}, 0.5); }, true},
        {"pocket work", make_pocket_work, true},
        {"ramp along X", [](TestWork& w) {
             w.define_block({0, 0, 0}, {6, 4, 9}, 1.0);
             // The integer quotient is the row number, so the height is constant within a row of
             // seven points and rises from 1 to 5 over the five rows.
             for (uint32_t i = 0; i < w.grid.cellCount; ++i) w.grid.heights[i] = 1.0f + float(i / uint32_t(w.grid.nx));
             w.grid.shape = 2;
         }, true},
        {"ramp along Y", [](TestWork& w) {
             w.define_block({0, 0, 0}, {6, 4, 9}, 1.0);
             // The remainder is the column number, so here the height changes within a row, from 1
             // to 7, and is the same in each row.
             for (uint32_t i = 0; i < w.grid.cellCount; ++i) w.grid.heights[i] = 1.0f + float(i % uint32_t(w.grid.nx));
             w.grid.shape = 2;
         }, true},
        {"cut to the bottom along an edge", [](TestWork& w) {
             w.define_block({0, 0, 0}, {8, 6, 3}, 1.0);
             // Row 0 drops to the bottom, and so do the first four points of the last column,
             // index 8 of 9. The top surface meets the bottom face there, and the solid still has
             // to close without a wall of height zero.
             for (int32_t ix = 0; ix < w.grid.nx; ++ix) w.grid.heights[size_t(ix)] = 0.0f;
             for (int32_t iy = 0; iy < 4; ++iy) w.grid.heights[size_t(iy) * 9 + 8] = 0.0f;
             w.grid.shape = 2;
         }, false},
        {"rough", [](TestWork& w) {
             w.define_block({0, 0, 0}, {12, 9, 5}, 1.0);
             // A fixed seed gives the same rough surface on each run. The heights are 1 to 4.5 in
             // steps of 0.5, so equal neighbours occur among unequal ones.
             std::mt19937 rng(3);
             for (uint32_t i = 0; i < w.grid.cellCount; ++i) w.grid.heights[i] = 1.0f + float(rng() % 8) * 0.5f;
             w.grid.shape = 2;
         }, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        TestWork w;
        c.make(w);
        // The makers return nothing and drop the result of define_block, so an empty grid is
        // caught here before it is exported.
        ASSERT_GT(w.grid.cellCount, 0u) << c.what;
        for (int kind : {kSaveStlText, kSaveStlIntel, kSaveStlMotorola}) {
            SCOPED_TRACE(testing::Message() << c.what << " kind " << kind);
            StlFile stl = read_stl(save(w.grid, kind, dir.file("s.stl")), kind);
            ASSERT_TRUE(stl.ok);
            if (kind != kSaveStlText) {
                // A binary file states its facet count in the header, and it has to agree with the
                // records found. The text form has no count to compare.
                EXPECT_EQ(stl.count, stl.facets.size());
            }
            EXPECT_EQ(stl_closed_solid_fault(stl), "");
            // Merged quads are planar, so only single cells with four different corners are
            // split off the grid's measure.
            double want = grid_volume(w.grid), got = stl_volume(stl);
            // A fraction of the volume, not an absolute amount. A cell whose four corners do not
            // lie in one plane has a volume that depends on the diagonal chosen, so the works that
            // have such cells get 5 percent.
            double tolerance = c.planar ? 1e-6 : 0.05;
            EXPECT_NEAR(got, want, want * tolerance);
        }
    }
}

TEST(StlExport, WorksAtTheBottomHaveNoWalls) {
    TempDir dir;
    TestWork w;
    ASSERT_EQ(w.define_block({0, 0, 2}, {5, 5, 3}, 1.0), 1);
    // The block runs from 2 to 3 and its points are set to the bottom, 2. What is left has no
    // thickness: two facets facing up, two facing down, and nothing between them.
    std::fill_n(w.grid.heights, w.grid.cellCount, 2.0f);
    StlFile stl = stl_read_binary(save(w.grid, kSaveStlIntel, dir.file("flat.stl")), false);
    ASSERT_EQ(stl.facets.size(), 4u);
    int up = 0, down = 0;
    for (const StlFileFacet& f : stl.facets) {
        // The comparison adds 1 or 0, so the two sums count the facets by direction and must
        // account for all four.
        up += f.normal[2] == 1.0;
        down += f.normal[2] == -1.0;
    }
    EXPECT_EQ(up, 2);
    EXPECT_EQ(down, 2);
}

// A work cut below its bottom (a run through the stock, a Z cut's drop) still closes a solid
// that faces outward: its bottom face lies at the lowest point.
TEST(StlExport, PointsBelowTheBottomKeepTheSolidFacingOut) {
    TempDir dir;
    TestWork w;
    ASSERT_EQ(w.define_block({0, 0, 0}, {6, 4, 3}, 1.0), 1);
    // Column 2 of each seven-point row goes to -1 while the stated bottom stays at 0, which makes
    // a groove through the whole depth of the block.
    for (int32_t iy = 0; iy < w.grid.ny; ++iy) w.grid.heights[size_t(iy) * 7 + 2] = -1.0f;
    w.grid.shape = 2;
    for (int kind : {kSaveStlText, kSaveStlIntel}) {
        SCOPED_TRACE(kind);
        StlFile stl = read_stl(save(w.grid, kind, dir.file("s.stl")), kind);
        ASSERT_TRUE(stl.ok);
        EXPECT_EQ(stl_closed_solid_fault(stl), "");
        // Above -1: the grid's volume over its bottom at 0 and the slab of 1 under it.
        EXPECT_NEAR(stl_volume(stl), grid_volume(w.grid) + 1.0 * 6 * 4, 1e-6);
        // Starts far above the work so that the first corner replaces it. The result must be the
        // groove's depth, not the bottom of 0.
        float lowest = 1e30f;
        for (const StlFileFacet& f : stl.facets)
            for (const auto& v : f.v) lowest = std::min(lowest, v[2]);
        EXPECT_FLOAT_EQ(lowest, -1.0f);
    }
}

TEST(StlExport, BinaryTitleIsTheFileNameInEightyBytes) {
    struct Case { std::string path, title; };
    const std::string long100(100, 'x');
    // Both the slash and the backslash end a directory, on whichever platform the test runs. The
    // last name has 104 characters, is cut after 80, and so loses its extension as well.
    const Case cases[] = {
        {"a.stl", "a.stl"},
        {"/tmp/some folder/part 7.STL", "part 7.STL"},
        {"C:\\work\\out\\mold.stl", "mold.stl"},
        {"dir/" + long100 + ".stl", std::string(80, 'x')},
    };
    for (const Case& c : cases) {
        std::array<char, 80> t = stl_binary_title(c.path);
        std::string got(t.begin(), t.end());
        std::string want = c.title + std::string(80 - c.title.size(), ' ');
        EXPECT_EQ(got, want) << c.path;
    }
}

TEST(VrmlExport, FaceSetOfAFlatGrid) {
    TempDir dir;
    TestWork w;
    ASSERT_EQ(w.define_block({0, 0, 0}, {2, 1, 1}, 1.0), 1);
    // Points 0 to 5 are the grid, numbered iy * 3 + ix, and 6 to 9 are the corners of the bottom.
    // The flat top is the one face 0 2 5 3. A wall runs along the grid points of its edge and
    // returns over two bottom corners, as in 2, 1, 0, 6 7, so that no edge point is left out.
    const std::string want =
        "#VRML V2.0 utf8\n"
        "Shape {\n"
        " appearance Appearance {\n"
        "  material Material {\n"
        "   diffuseColor 0.498039 0.498039 1.000000\n"
        "  }\n"
        " }\n"
        "  geometry IndexedFaceSet {\n"
        "    coord Coordinate {\n"
        "      point [\n"
        "        0.000000 0.000000 1.000000,\n"
        "        1.000000 0.000000 1.000000,\n"
        "        2.000000 0.000000 1.000000,\n"
        "        0.000000 1.000000 1.000000,\n"
        "        1.000000 1.000000 1.000000,\n"
        "        2.000000 1.000000 1.000000,\n"
        "        0.000000 0.000000 0.000000,\n"
        "        2.000000 0.000000 0.000000,\n"
        "        0.000000 1.000000 0.000000,\n"
        "        2.000000 1.000000 0.000000\n"
        "      ]\n"
        "    }\n"
        "    coordIndex [\n"
        "  0 2 5 3 -1,\n"
        "2,\n1,\n0,\n6 7 -1,\n"
        "5,\n2,\n7 9 -1,\n"
        "3,\n4,\n5,\n9 8 -1,\n"
        "0,\n3,\n8 6 -1,\n"
        "6 8 9 7 -1\n"
        "    ]\n"
        "  }\n"
        "}\n";
    EXPECT_EQ(save(w.grid, kSaveVrmlFacets, dir.file("f.wrl")), want);
}

TEST(VrmlExport, ARaisedPointSplitsItsFourCellsIntoTriangles) {
    TempDir dir;
    TestWork w;
    ASSERT_EQ(w.define_block({0, 0, 0}, {6, 6, 1}, 1.0), 1);
    // Point 24, column 3 of row 3, lies inside the 7 x 7 grid and touches four cells. Each has one
    // corner higher than the other three and cannot be a flat quad.
    w.grid.heights[3 * 7 + 3] = 2.0f;
    w.grid.shape = 2;
    std::string text = save(w.grid, kSaveVrmlFacets, dir.file("p.wrl"));
    size_t triangles = 0, quads = 0;
    size_t pos = text.find("coordIndex [\n");
    ASSERT_NE(pos, std::string::npos);
    for (size_t end; (end = text.find('\n', pos + 1)) != std::string::npos; pos = end) {
        std::string line = text.substr(pos + 1, end - pos - 1);
        // Keeps the lines that hold a whole top face: two leading spaces and a closing -1 with a
        // comma. Wall faces are spread over several lines and the bottom face is not indented, so
        // neither is counted.
        if (!line.starts_with("  ") || !line.ends_with(" -1,")) continue;
        size_t words = 0;
        // Counts the places where a word begins, meaning a character that is not a space after a
        // space or at the start. The -1 is a word too, so a triangle has four and a quad five.
        for (size_t k = 0; k < line.size(); ++k) words += line[k] != ' ' && (k == 0 || line[k - 1] == ' ');
        triangles += words == 4;
        quads += words == 5;
    }
    // Two triangles for each of the four cells around the raised point.
    EXPECT_EQ(triangles, 8u);
    // The flat runs around it: rows 0-2 whole, then the cells left and right of the point
    // (split at its column), then rows 4-5.
    EXPECT_GE(quads, 3u);
    // The triangles of a cell share its diagonal: no point of the raised cells is left out.
    EXPECT_NE(text.find("  17 18 24 -1,\n"), std::string::npos);
    // With the face above, this makes up the cell of points 17, 18, 24 and 25. Both triangles
    // contain 18 and 24, the ends of the shared diagonal, and 24 is the raised point.
    EXPECT_NE(text.find("  25 24 18 -1,\n"), std::string::npos);
}

TEST(VrmlExport, ElevationGridListsRowsFromTheBackAndColoursTheWork) {
    TempDir dir;
    TestWork w;
    ASSERT_EQ(w.define_block({5, 5, 0}, {6, 5.5, 1}, 0.5), 1);
    ASSERT_EQ(w.grid.nx, 3);
    ASSERT_EQ(w.grid.ny, 2);
    // Six different values, so a swapped row or column shows. Row 1, holding 4, 5 and 6.25, has to
    // come first in the file, followed by row 0.
    const float h[6] = {1, 2, 3, 4, 5, 6.25f};
    std::copy(h, h + 6, w.grid.heights);
    DmfState state;
    // The colour components are divided by 255: 255 gives 1.000000 and 51 gives 0.200000.
    ASSERT_EQ(work_save_file(w.grid, state, DmfSettings{}, kSaveVrmlPoints, dir.file("e.wrl"), colour_rgb(255, 0, 51)),
              kWorkFileOk);
    EXPECT_EQ(read_file(dir.file("e.wrl")),
              "#VRML V2.0 utf8\n"
              "Shape {\n"
              " appearance Appearance {\n"
              "  material Material {\n"
              "   diffuseColor 1.000000 0.000000 0.200000\n"
              "  }\n"
              " }\n"
              " geometry ElevationGrid {\n"
              "  xDimension 3\n"
              "  zDimension 2\n"
              "  xSpacing 0.500000\n"
              "  zSpacing 0.500000\n"
              "  height[\n"
              "  4.000000,\n"
              "  5.000000,\n"
              "  6.250000,\n"
              "  1.000000,\n"
              "  2.000000,\n"
              "  3.000000\n"
              "  ]\n"
              " }\n"
              "}\n");
}

TEST(Export, KindsOutsideTheirRangeWriteNothing) {
    TempDir dir;
    TestWork w;
    ASSERT_EQ(w.define_block({0, 0, 0}, {2, 2, 1}, 1.0), 1);
    // The STL writer itself refuses kinds that are not its own, without the save command in front
    // of it. The kinds given here are the .DMF image and the elevation grid.
    EXPECT_EQ(stl_write_work(w.grid, kSaveDmf, dir.file("x.stl"), 0), kFileFailed);
    EXPECT_EQ(stl_write_work(w.grid, kSaveVrmlPoints, dir.file("x.stl"), 0), kFileFailed);
    DmfState state;
    EXPECT_EQ(work_save_file(w.grid, state, DmfSettings{}, 7, dir.file("x.stl"), 0), kWorkFileWriteError);
    // A grid with no points gives the plain failure code, unlike a grid of a single row or point,
    // which is refused with a reason of its own.
    WorkGrid none;
    EXPECT_EQ(stl_write_work(none, kSaveStlText, dir.file("x.stl"), 0), kFileFailed);
    EXPECT_EQ(vrml_write_elevation_grid(none, dir.file("x.wrl"), 0), kFileFailed);
    // Checked after the calls above: a refusal has to come before the file is opened, or an empty
    // file would be left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.stl")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.wrl")));
}

// The number formatter of the text kinds against the C runtime's "%f", value by value: the
// cases where rounding is hard (exact ties, which go to the even digit, and their neighbours),
// the ends of the ranges, and 400,000 values of random bits across every exponent.
TEST(Export, NumbersFormatAsPrintfDoes) {
    auto formatted = [](double v) {
        // The largest double has 309 digits before the point; with sign, point and six decimals
        // that is 317 characters, within the 400. The string is built from the returned length, so
        // no terminator is relied on.
        char text[400];
        return std::string(text, stl_format_fixed(text, v));
    };
    const double cases[] = {
        0.0, -0.0, 1.0, -1.0, 0.1, 0.0078125 /* 7812.5 millionths: to the even 7812 */, 0.0234375 /* up to 23438 */,
        -0.0078125, 0.5, 2.5e-7, 5e-7, 4.9999999999999998e-7, 5.0000000000000002e-7, 1.5e-6, 0.9999995,
        0.99999949999999995, 9.9999995, 123456.7890625, 1e-320 /* denormal */, 4.9406564584124654e-324,
        1e13, 1.8446744073709e13, 1.8446744073710e13 /* past 2^64 millionths */, 4503599627370496.5, 9.2e18, 1e300,
        -1e300, 1.7976931348623157e308, std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), double(3.4028235e38f), double(1.17549435e-38f), 0.30000000000000004,
    };
    for (double v : cases) EXPECT_EQ(formatted(v), num_format("%f", v)) << num_format("%.17g", v);
    // Kept out of the table because a NaN cannot be compared as a number; here the texts are
    // compared.
    EXPECT_EQ(formatted(std::nan("")), num_format("%f", std::nan("")));
    std::mt19937_64 rng(29);
    int wrong = 0;
    // Stops after five mismatches so that a general error does not flood the log; the fixed seed
    // brings the same values back on the next run.
    for (int k = 0; k < 400000 && wrong < 5; ++k) {
        // Random bits with the exponent held to where the values of a work lie now and then.
        uint64_t bits = rng();
        // Odd rounds keep the sign and the 52 fraction bits and replace the exponent, giving
        // magnitudes from 2^-40 up to just under 2^40. Even rounds keep the raw bits, and most of
        // those are far too large or too small to have interesting decimals.
        if (k % 2) bits = (bits & 0x800FFFFFFFFFFFFFull) | (uint64_t(1023 - 40 + rng() % 80) << 52);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // Raw bits can form a NaN with any sign and payload, whose printed form is not what this
        // loop is about. Infinities stay in.
        if (std::isnan(v)) continue;
        const std::string want = num_format("%f", v);
        if (formatted(v) != want) {
            ++wrong;
            ADD_FAILURE() << num_format("%.17g", v) << ": " << formatted(v) << " against " << want;
        }
    }
}

// Every height of an elevation grid is written as the C runtime's "%f" writes it: rounded to
// six decimals from the exact binary value, ties and all, whatever the magnitude.
TEST(VrmlExport, NumbersAreWrittenAsPrintfWritesThem) {
    const float values[] = {
        0.0f, -0.0f, 1.0f, -1.0f, 0.1f, -0.1f, 0.0000005f, -0.0000005f, 0.0000015f, 0.0000025f, 0.00000049f,
        1e-7f, -1e-7f, 1e-30f, 1.4e-45f /* smallest denormal */, 0.125f, 0.5000005f, 2.5e-6f, 12.3456f,
        123456.789f, -98765.4321f, 16777216.0f, 3.0e9f, 1e20f, -1e30f, 3.4028235e38f, -3.4028235e38f,
        0.333333343f, 29.999998f, 1234.5675f, 7.0000005f,
    };
    std::mt19937 rng(17);
    std::vector<float> heights(std::begin(values), std::end(values));
    // The fixed values are followed by random ones until 128 are reached. The power of ten runs
    // from -4 to 4, so the added magnitudes lie between zero and ten million.
    std::uniform_real_distribution<float> spread(-1000.0f, 1000.0f);
    while (heights.size() < 64 * 2) heights.push_back(spread(rng) * float(std::pow(10.0, int(rng() % 9) - 4)));
    TempDir dir;
    TestWork w;
    // A length of 63 at pitch 1 gives 64 columns, and two rows make the 128 points the list was
    // filled up to.
    ASSERT_EQ(w.define_block({0, 0, 0}, {63, 1, 1}, 1.0), 1);
    ASSERT_EQ(w.grid.cellCount, heights.size());
    std::copy(heights.begin(), heights.end(), w.grid.heights);
    w.grid.shape = 2;
    DmfState state;
    ASSERT_EQ(work_save_file(w.grid, state, DmfSettings{}, kSaveVrmlPoints, dir.file("e.wrl"), 0), kWorkFileOk);
    const std::string text = read_file(dir.file("e.wrl"));
    size_t at = text.find("  height[\n");
    ASSERT_NE(at, std::string::npos);
    // Steps over the ten characters of the height line, its line feed included, to the first
    // number.
    at += 10;
    // Rows from the back: row 1, then row 0.
    for (int32_t iy = 1; iy >= 0; --iy)
        for (int32_t ix = 0; ix < 64; ++ix) {
            const float v = heights[size_t(iy * 64 + ix)];
            // The final number has no comma after it, and it is the last point of row 0 because
            // the rows are written from the back.
            const bool last = iy == 0 && ix == 63;
            const std::string want = num_format(last ? "  %f\n" : "  %f,\n", double(v));
            // ASSERT, because the position moves on by the length of the expected text: after one
            // mismatch the following comparisons would no longer line up.
            ASSERT_EQ(text.substr(at, want.size()), want) << "the height " << num_format("%.9g", double(v));
            at += want.size();
        }
    // Nothing but the closing brackets may follow, so surplus numbers are caught as well.
    EXPECT_EQ(text.substr(at), "  ]\n }\n}\n");
}

// A grid of one row or column has no cell, and neighbouring points whose coordinates come out the
// same leave nothing but empty facets: no kind writes either; the reason is the result, and no
// file is made. A fine pitch that the coordinates still tell apart is written.
TEST(Export, GridsNoFileCanHoldAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        int32_t nx, ny;
        double origin, pitch;
        int stl, text, vrmlPoints;  // binary STL, text STL and VRML faces, elevation grid
    };
    // At 1e10 neighbouring float32 values are 1024 apart, so a pitch of 0.01 gives equal corners,
    // while the elevation grid writes the spacing alone, 0.010000. At 1e-7 from 0 the float32
    // values still differ, but six decimals turn the coordinates and the spacing into 0.000000.
    const Case cases[] = {
        {"a single point", 1, 1, 0, 1.0, kExportTooFewPoints, kExportTooFewPoints, kExportTooFewPoints},
        {"one row", 5, 1, 0, 1.0, kExportTooFewPoints, kExportTooFewPoints, kExportTooFewPoints},
        {"one column", 1, 5, 0, 1.0, kExportTooFewPoints, kExportTooFewPoints, kExportTooFewPoints},
        {"pitch 1e-300", 4, 3, 0, 1e-300, kExportPitchTooFine, kExportPitchTooFine, kExportPitchTooFine},
        {"pitch 0.01 far from the origin", 4, 3, 1e10, 0.01, kExportPitchTooFine, kExportPitchTooFine, kFileOk},
        {"pitch 1e-7: only the six decimals coincide", 4, 3, 0, 1e-7, kFileOk, kExportPitchTooFine,
         kExportPitchTooFine},
        {"pitch 0.001 is written", 4, 3, 5, 0.001, kFileOk, kFileOk, kFileOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Built by hand: no operation of the program makes the first three.
        WorkGrid g;
        g.nx = c.nx;
        g.ny = c.ny;
        g.lastCol = c.nx - 1;
        g.lastRow = c.ny - 1;
        // Counts points despite the name: a 4 x 3 grid has 12 of them and only 3 x 2 cells between
        // them.
        g.cellCount = uint32_t(c.nx * c.ny);
        g.pitch = c.pitch;
        g.originX = g.originY = c.origin;
        g.maxX = c.origin + g.lastCol * c.pitch;
        g.maxY = c.origin + g.lastRow * c.pitch;
        g.bottomZ = g.baseZ = 0;
        ASSERT_EQ(g.heightsA.alloc(g.cellCount), 1);
        ASSERT_EQ(g.paintA.alloc(g.cellCount), 1);
        std::fill_n(g.heightsA.data(), g.cellCount, 2.0f);
        std::fill_n(g.paintA.data(), g.cellCount, uint8_t(0));
        // The plain pointers refer to the buffers allocated just above, so they can be set only
        // once both allocations have succeeded.
        g.heights = g.heightsA.data();
        g.paint = g.paintA.data();
        g.shape = 2;
        const std::string path = dir.file("out");
        for (int kind : {kSaveStlText, kSaveStlIntel, kSaveStlMotorola, kSaveVrmlFacets, kSaveVrmlPoints}) {
            // VRML faces share the expectation of text STL because both write coordinates with six
            // decimals; the two binary kinds store float32.
            const int want = kind == kSaveVrmlPoints ? c.vrmlPoints
                             : kind == kSaveStlText || kind == kSaveVrmlFacets ? c.text
                                                                               : c.stl;
            EXPECT_EQ(export_grid_check(g, kind), want) << "kind " << kind;
            // The writers are called without the check in front and must reach the same answer
            // themselves. VRML faces go through the STL writer; the elevation grid has its own.
            const int rc = kind == kSaveVrmlPoints ? vrml_write_elevation_grid(g, path, 0) : stl_write_work(g, kind, path, 0);
            EXPECT_EQ(rc, want) << "kind " << kind;
            EXPECT_EQ(std::filesystem::exists(path), want == kFileOk) << "kind " << kind;
            // The next kind writes to the same path, so a file left here would pass for its output
            // in the existence check.
            std::filesystem::remove(path);
        }
        // The save command says why, and the .DMF of a single row or column is not written either:
        // no reader takes it.
        DmfState state;
        const int dmf = work_save_file(g, state, DmfSettings{}, kSaveDmf, path + ".dmf", 0);
        // A fine pitch is no obstacle for the .DMF image, which stores the origin and the pitch as
        // doubles instead of a coordinate per point.
        EXPECT_EQ(dmf, c.nx < 2 || c.ny < 2 ? kWorkFileTooFewPoints : kWorkFileOk);
        // The save command turns the exporter's reason into its own result code, so a caller can
        // tell too few points from a pitch that is too fine.
        EXPECT_EQ(work_save_file(g, state, DmfSettings{}, kSaveStlIntel, path, 0),
                  c.stl == kExportTooFewPoints ? kWorkFileTooFewPoints
                  : c.stl == kExportPitchTooFine ? kWorkFilePitchTooFine
                                                 : kWorkFileOk);
    }
}

} // namespace
