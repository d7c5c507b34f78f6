// The .DMF image: its byte layout, exact round trips at every save level and value type, the
// integer rounding, the placement rules of the readers, and the refusal of hostile headers
// with the held work unchanged.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/work/work_test_util.h"
#include "work/dmf.h"

namespace {

// A shaped work of nx by ny points with heights, paint and line numbers that differ per point;
// the heights are not multiples of the integer unit.
void make_shaped(TestWork& w, int32_t nx, int32_t ny, double pitch = 0.5)
{
    // The point count is the span divided by the pitch, plus one, so the far corner lies n - 1
    // pitches away: 13 points at 0.5 run from -3 to 3. A failed ASSERT here leaves this helper
    // alone; the calling test carries on.
    ASSERT_EQ(w.define_block({-3, 2, -1}, {-3 + (nx - 1) * pitch, 2 + (ny - 1) * pitch, 4}, pitch), 1);
    ASSERT_EQ(w.grid.nx, nx);
    ASSERT_EQ(w.grid.ny, ny);
    for (uint32_t i = 0; i < w.grid.cellCount; ++i) {
        // Heights fall by 0.0123 per point, start over after 97 points, and each fifth point sits
        // 5.5 lower. Point 0 is at -1.5, below the bottom of -1.25 set further down, so round
        // trips also cover points under the bottom.
        w.grid.heights[i] = 4.0f - 0.0123f * float(i % 97) + (i % 5 == 0 ? -5.5f : 0.0f);
        // The cast keeps the low eight bits: point 36 gets 253 and point 37 wraps from 260 to 4,
        // so paint values with the top bit set occur too.
        w.grid.paint[i] = uint8_t(i * 7 + 1);
        // Without a line layer the vector is empty and must not be indexed. Points 0 to 13 get
        // negative numbers, -40 to -1, so the sign is tested as well.
        if (!w.grid.lines.empty()) w.grid.lines[i] = int32_t(i * 3) - 40;
    }
    // Shape 2 makes the encoder write one value per point; left as a uniform block, the grid would
    // be saved as a single height and the pattern lost.
    w.grid.shape = 2;
    w.grid.baseZ = -1.25;
}

std::vector<uint8_t> image_of(const WorkGrid& g, int level, int intValues, const DmfState& state = DmfState{})
{
    std::vector<uint8_t> out;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failed encode the caller still gets whatever is in the buffer.
    EXPECT_EQ(dmf_encode(g, state, level, intValues, out), kDmfOk);
    return out;
}

int load_image(TestWork& w, DmfState& state, const std::vector<uint8_t>& bytes, int bottomFilter = 0)
{
    DmfImage image;
    // The header is judged before the work is handed over, so a refusal at this step returns its
    // code with the grid and state never passed on.
    int rc = dmf_read_header(bytes, image);
    if (rc != kDmfOk) return rc;
    return dmf_load(image, w.grid, w.state, state, w.display, w.define, bottomFilter, w.nc.link());
}

// The header of a file written by hand: identity placement at (ox, oy, oz).
LeBytes header(int32_t nx, int32_t ny, double pitch, double unit, int32_t layerMode, int32_t storage, double ox = 0,
               double oy = 0, double oz = 0)
{
    // Field offsets follow from the order of the writes: tag at 0, nine rotation values at 16,
    // origin at 88, nx at 112, ny at 116, the two pitches at 124 and 132, unit at 140, layer mode
    // at 148, storage at 152. The layers start at 156, and the tests read single fields back at
    // these places.
    LeBytes b;
    b.text("VELMOR          ", 16);
    for (double t : {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}) b.f64(t);
    b.f64(ox).f64(oy).f64(oz);
    // A unit of 0.0 means float32 heights; a nonzero unit means int32 counts of that unit. Storage
    // 0 is a value per point, storage 1 a single height for the whole grid.
    b.i32(nx).i32(ny).i32(2).f64(pitch).f64(pitch).f64(unit).i32(layerMode).i32(storage);
    return b;
}

TEST(DmfImage, BytesAreLaidOutFieldByFieldInLittleEndianOrder) {
    TestWork w(1);  // with the line layer
    ASSERT_EQ(w.define_block({10, 20, -2}, {10.5, 20.5, 3}, 0.5), 1);
    // These heights are exact in float32 and also whole thousandths, so the same grid serves the
    // float image and the integer image further down without any rounding.
    const float h[4] = {3.0f, 2.5f, -1.75f, 0.125f};
    const uint8_t paint[4] = {0x01, 0x82, 0x00, 0x3F};
    const int32_t lines[4] = {7, -1, 0, 123456};
    for (int i = 0; i < 4; ++i) {
        w.grid.heights[i] = h[i];
        w.grid.paint[i] = paint[i];
        w.grid.lines[size_t(i)] = lines[i];
    }
    w.grid.shape = 2;

    // The third origin value is written as 0.0 although the block's bottom is at -2. The bottom
    // travels in the trailer instead.
    LeBytes want = header(2, 2, 0.5, 0.0, 5, 0, 10, 20, 0.0);
    for (float v : h) want.f32(v);
    for (uint8_t v : paint) want.u8(v);
    for (int32_t v : lines) want.i32(v);
    // The twelve-byte trailer ends with the bottom, in the same value type as the heights: float32
    // here, -2000 units in the integer image.
    want.i32(0).i32(1).f32(-2.0f);
    EXPECT_EQ(image_of(w.grid, 3, 0), want.bytes);

    // Integer heights in the current unit: the unit as the double of its float32.
    DmfState state;
    // Save level 2 leaves the lines out, so the layer mode is 1 instead of 5. The default state
    // supplies the unit 0.001f, which is widened to double and therefore differs from the double
    // 0.001.
    LeBytes wantInt = header(2, 2, 0.5, double(0.001f), 1, 0, 10, 20, 0.0);
    for (int32_t v : {3000, 2500, -1750, 125}) wantInt.i32(v);
    for (uint8_t v : paint) wantInt.u8(v);
    wantInt.i32(0).i32(1).i32(-2000);
    EXPECT_EQ(image_of(w.grid, 2, 1, state), wantInt.bytes);
    EXPECT_EQ(le_f64_at(wantInt.bytes, 140), 0.0010000000474974513);
}

TEST(DmfImage, SizesAndLayerModesOfTheSaveLevels) {
    // A uniform block of 200 x 100 points: one value for the whole grid.
    TestWork uniform(1);
    ASSERT_EQ(uniform.define_block({0, 0, 0}, {199, 99, 5}, 1.0), 1);
    std::vector<uint8_t> img = image_of(uniform.grid, 1, 0);
    // 156 bytes of header, 4 for the one height and 12 of trailer. The 20000 points do not enter
    // the size.
    EXPECT_EQ(img.size(), 172u);
    EXPECT_EQ(le_i32_at(img, 152), 1);

    struct Case { int dataLevel, saveLevel; int32_t layerMode; size_t size; };
    // The fixed part is 168 bytes. A point adds 4 bytes of height, 1 of paint from level 2 on, and
    // 4 of line number at level 3, so nine bytes per point give 168 + 180000 = 180168.
    const Case cases[] = {
        {1, 1, 0, 168 + 4 * 20000},
        {1, 2, 1, 168 + 5 * 20000},
        {1, 3, 5, 180168},            // heights, paint and lines
        {2, 3, 1, 168 + 5 * 20000},   // level 3 without a line layer writes no lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "data level " << c.dataLevel << " save level " << c.saveLevel);
        TestWork w(c.dataLevel);
        make_shaped(w, 200, 100, 1.0);
        std::vector<uint8_t> b = image_of(w.grid, c.saveLevel, 0);
        EXPECT_EQ(b.size(), c.size);
        EXPECT_EQ(le_i32_at(b, 148), c.layerMode);
        EXPECT_EQ(le_i32_at(b, 152), 0);
    }
}

TEST(DmfImage, RoundTripsAtEverySaveLevelAndValueType) {
    for (int dataLevel : {1, 2}) {
        for (int shaped : {0, 1}) {
            for (int level : {1, 2, 3}) {
                for (int intValues : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << "data level " << dataLevel << (shaped ? " shaped" : " uniform")
                                                    << " save level " << level << " int " << intValues);
                    TestWork src(dataLevel);
                    if (shaped) {
                        make_shaped(src, 13, 7);
                    } else {
                        // The same 13 by 7 points as the shaped work, so the grid checks below
                        // serve both. The top of 4.0123 is not a whole number of units: as
                        // integers it is stored as 4012 and comes back near 4.012.
                        ASSERT_EQ(src.define_block({-3, 2, -1.25}, {3, 5, 4.0123}, 0.5), 1);
                        std::fill_n(src.grid.paint, src.grid.cellCount, uint8_t(0x41));
                        if (!src.grid.lines.empty())
                            std::fill_n(src.grid.lines.data(), src.grid.cellCount, 77);
                    }
                    DmfState state;
                    std::vector<uint8_t> first = image_of(src.grid, level, intValues, state);

                    TestWork dst(dataLevel);
                    DmfState readState;
                    // A unit that no file here carries. It must still be there after a float file
                    // is read and be replaced by 0.001f after an integer file, so the check below
                    // tells the two cases apart.
                    readState.dmf_unit = 0.5f;
                    ASSERT_EQ(load_image(dst, readState, first), kDmfOk);
                    const WorkGrid& g = dst.grid;
                    EXPECT_EQ(g.nx, src.grid.nx);
                    EXPECT_EQ(g.ny, src.grid.ny);
                    EXPECT_EQ(g.cellCount, src.grid.cellCount);
                    EXPECT_EQ(g.pitch, 0.5);
                    EXPECT_EQ(g.cellArea, 0.25);
                    EXPECT_EQ(g.originX, -3);
                    EXPECT_EQ(g.originY, 2);
                    EXPECT_EQ(g.maxX, src.grid.maxX);
                    EXPECT_EQ(g.maxY, src.grid.maxY);
                    EXPECT_EQ(g.shape, shaped ? 2 : 1);
                    EXPECT_EQ(g.allocated, 1);
                    EXPECT_EQ(g.paintState, 0);
                    EXPECT_EQ(g.undoValid, 1);
                    // The table holds offsets from the origin, not absolute positions: the last
                    // column, 12, is at 12 * 0.5 = 6, while its x is 3.
                    EXPECT_EQ(g.coordTable[12], 6.0);
                    EXPECT_EQ(readState.dmf_file_int, intValues);
                    EXPECT_EQ(readState.dmf_unit, intValues ? 0.001f : 0.5f);

                    std::vector<float> want = heights_of(src.grid), got = heights_of(g);
                    // The expected top comes from the heights that were read, not from the source,
                    // because integer rounding may have moved the highest point.
                    float top = -99999.0f;
                    for (size_t i = 0; i < want.size(); ++i) {
                        if (intValues) {
                            // Within half a unit, and on the unit grid.
                            EXPECT_NEAR(got[i], want[i], 0.0005 + 1e-6) << i;
                            double units = double(got[i]) / double(0.001f);
                            EXPECT_NEAR(units, std::round(units), 1e-3) << i;
                        } else {
                            EXPECT_EQ(got[i], want[i]) << i;
                        }
                        top = std::max(top, got[i]);
                    }
                    EXPECT_EQ(g.topZ, top);
                    // The reader multiplies the stored -1250 by the unit in float32 and then
                    // widens it, so the expected value is computed the same way rather than
                    // written as -1.25.
                    EXPECT_EQ(g.baseZ, intValues ? double(-1250.0f * 0.001f) : -1.25);
                    EXPECT_EQ(g.bottomZ, g.baseZ);
                    EXPECT_EQ(g.blockMin[2], g.baseZ);
                    EXPECT_EQ(g.blockMax[2], g.topZ);

                    std::vector<uint8_t> paint = paint_of(g);
                    for (uint32_t i = 0; i < g.cellCount; ++i) {
                        // Level 1 stores no paint, so the reader has to give zeros; the line
                        // numbers below are likewise zero unless the file was saved at level 3.
                        EXPECT_EQ(paint[i], level >= 2 ? src.grid.paint[i] : 0) << i;
                        if (!g.lines.empty()) {
                            EXPECT_EQ(g.lines[i], level == 3 ? src.grid.lines[i] : 0) << i;
                        }
                    }
                    // What was read writes the same bytes again.
                    EXPECT_EQ(image_of(g, level, intValues, readState), first);
                }
            }
        }
    }
}

TEST(DmfImage, IntegerHeightsRoundHalfAwayFromZeroAndReadInFloat32) {
    struct Case { float z; int32_t stored; };
    const Case cases[] = {
        {-0.0004f, 0}, {0.0016f, 2}, {-0.0016f, -2}, {1.0f, 1000}, {12.3456f, 12346},
        {0.0015f, 1},     // float32 0.0015 times 1/unit stays just below 1.5
        {0.0f, 0}, {-2.5f, -2500}, {3.0e9f, INT32_MAX}, {-3.0e9f, INT32_MIN}, {NAN, 0},
    };
    // Counts past the int32 range stop at its ends instead of wrapping: 3.0e9 would be 3e12 units
    // and gives INT32_MAX. A NaN becomes 0.
    for (const Case& c : cases) EXPECT_EQ(dmf_to_units(c.z, 0.001f), c.stored) << c.z;

    LeBytes b = header(2, 2, 1.0, double(0.001f), 0, 0);
    b.i32(12346).i32(-2).i32(0).i32(0).i32(0).i32(1).i32(-500);
    TestWork w;
    DmfState state;
    ASSERT_EQ(load_image(w, state, b.bytes), kDmfOk);
    // The product must be taken in float32: 12346 times 0.001f in double would be about
    // 12.3460005864, while the nearest float32 is the value here.
    EXPECT_EQ(double(w.grid.heights[0]), 12.346000671386719);
    EXPECT_EQ(w.grid.heights[1], -0.002f);
    EXPECT_EQ(w.grid.baseZ, double(-500.0f * 0.001f));
}

TEST(DmfImage, AFileUnitBecomesTheUnitOfTheNextSave) {
    LeBytes b = header(2, 2, 1.0, double(0.01f), 0, 1);
    // Storage 1 with the count 150, then the trailer. At a unit of 0.01 the height is 1.5 for the
    // whole grid, which is why point 1 can be checked although one value was stored.
    b.i32(150).i32(0).i32(1).i32(0);
    TestWork w;
    DmfState state;
    ASSERT_EQ(load_image(w, state, b.bytes), kDmfOk);
    EXPECT_EQ(w.grid.heights[1], 1.5f);
    EXPECT_EQ(state.dmf_unit, 0.01f);
    // Saving with the state filled by the load keeps the file's unit, so the count is 150 again;
    // the default unit would have made it 1500.
    std::vector<uint8_t> again = image_of(w.grid, 1, 1, state);
    EXPECT_EQ(le_f64_at(again, 140), double(0.01f));
    EXPECT_EQ(le_i32_at(again, 156), 150);
}

TEST(DmfImage, PlacementFromTheTransform) {
    // The identity rotation: the origin is t9..t11. Anything else: the last column of a 3 x 4
    // matrix, unrotated. The third value stands as the bottom until the trailer gives it.
    struct Case { std::array<double, 12> t; double x, y; };
    // In the second case the nine leading values are not the identity, so the twelve are taken as
    // three rows of four and x and y come from indices 3 and 7: 11 and 12. In the last case the
    // finite 7 does not save the NaN and the infinity beside it.
    const Case cases[] = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7}, 5, 6},
        {{0, -1, 0, 11, 1, 0, 0, 12, 0, 0, 1, 13}, 11, 12},
        {{1, 0, 0, 21, 0, 1, 0, 22, 0, 0, 1.0000001, 23}, 21, 22},  // t8 not exactly 1
        {{1, 0, 0, 0, 1, 0, 0, 0, 1, NAN, INFINITY, 7}, 0, 0},       // not finite: 0
    };
    for (const Case& c : cases) {
        LeBytes b;
        b.text("VELMOR          ", 16);
        for (double v : c.t) b.f64(v);
        b.i32(3).i32(2).i32(2).f64(1.0).f64(1.0).f64(0.0).i32(0).i32(1).f32(2.0f);
        b.i32(0).i32(1).f32(-4.0f);
        DmfImage image;
        ASSERT_EQ(dmf_read_header(b.bytes, image), kDmfOk);
        EXPECT_EQ(image.origin[0], c.x);
        EXPECT_EQ(image.origin[1], c.y);
        TestWork w;
        DmfState state;
        ASSERT_EQ(load_image(w, state, b.bytes), kDmfOk);
        EXPECT_EQ(w.grid.originX, c.x);
        EXPECT_EQ(w.grid.originY, c.y);
        EXPECT_EQ(w.grid.maxX, c.x + 2);
        EXPECT_EQ(w.grid.maxY, c.y + 1);
        // The trailer's -4 wins over the third placement value, which is 7, 13 or 23 in these
        // cases.
        EXPECT_EQ(w.grid.bottomZ, -4.0);
        EXPECT_EQ(w.grid.blockMin[0], c.x);
    }
}

TEST(DmfImage, LinesOfAFileAreSkippedWithoutALineLayer) {
    LeBytes b = header(2, 2, 1.0, 0.0, 5, 0);
    for (float v : {1.0f, 2.0f, 3.0f, 4.0f}) b.f32(v);
    for (uint8_t v : {9, 8, 7, 6}) b.u8(v);
    // Sixteen bytes the reader has to step over even though it has nowhere to keep them. Taking
    // the trailer straight after the paint would read the bits of 13 as the bottom instead of
    // -3.5.
    for (int32_t v : {11, 12, 13, 14}) b.i32(v);
    b.i32(0).i32(1).f32(-3.5f);
    TestWork w(2);  // no line layer
    DmfState state;
    ASSERT_EQ(load_image(w, state, b.bytes), kDmfOk);
    EXPECT_TRUE(w.grid.lines.empty());
    EXPECT_EQ(paint_of(w.grid), (std::vector<uint8_t>{9, 8, 7, 6}));
    EXPECT_EQ(w.grid.baseZ, -3.5);
    EXPECT_EQ(w.grid.topZ, 4.0);

    // A stored value that is not a finite float reads as 0.
    LeBytes nan = header(2, 2, 1.0, 0.0, 0, 0);
    nan.f32(NAN).f32(INFINITY).f32(-INFINITY).f32(-NAN).i32(0).i32(1).f32(0.0f);
    ASSERT_EQ(load_image(w, state, nan.bytes), kDmfOk);
    EXPECT_EQ(heights_of(w.grid), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    // So does an integer whose product with a huge unit overflows float32.
    LeBytes huge = header(2, 2, 1.0, 1e35, 0, 0);
    // INT32_MAX * 1e35 is about 2e44, past the float32 limit of 3.4e38, so it reads as 0, and so
    // does the bottom. The count 2 gives 2e35, which fits and is kept; the unit itself is
    // therefore valid.
    huge.i32(INT32_MAX).i32(2).i32(0).i32(0).i32(0).i32(1).i32(-INT32_MAX);
    ASSERT_EQ(load_image(w, state, huge.bytes), kDmfOk);
    EXPECT_EQ(heights_of(w.grid), (std::vector<float>{0.0f, 2.0f * float(1e35), 0.0f, 0.0f}));
    EXPECT_EQ(w.grid.baseZ, 0.0);
}

TEST(DmfImage, BottomFilterRaisesPointsBelowTheBottom) {
    LeBytes b = header(2, 2, 1.0, 0.0, 0, 0);
    b.f32(-5.0f).f32(3.0f).f32(-5.0f).f32(3.0f).i32(0).i32(1).f32(-1.0f);
    for (int filter : {0, 1}) {
        TestWork w;
        DmfState state;
        ASSERT_EQ(load_image(w, state, b.bytes, filter), kDmfOk);
        // With the filter on, -5 is lifted to the trailer's bottom of -1, not to 0; the point at 3
        // is above it and stays in both runs.
        EXPECT_EQ(w.grid.heights[0], filter ? -1.0f : -5.0f);
        EXPECT_EQ(w.grid.heights[1], 3.0f);
    }
}

TEST(DmfImage, SharedWorksAreAlwaysReadPointByPoint) {
    TestWork w;
    w.grid.config.shareMode = 1;
    // The process id keeps the share name distinct when several test processes run at once.
    w.grid.config.shareName = "velmor-dmf-test-" + std::to_string(::getpid());
    LeBytes b = header(3, 2, 1.0, 0.0, 0, 1);
    b.f32(2.0f).i32(0).i32(1).f32(0.0f);
    DmfState state;
    ASSERT_EQ(load_image(w, state, b.bytes), kDmfOk);
    // The file holds a single value with storage 1, yet the grid must come out as shape 2 with
    // that value written to all six points.
    EXPECT_EQ(w.grid.shape, 2);
    EXPECT_EQ(heights_of(w.grid), std::vector<float>(6, 2.0f));
    work_free_grids(w.grid);
}

TEST(DmfImage, HostileHeadersAreRefusedAndTheHeldWorkStays) {
    struct Case { const char* what; std::vector<uint8_t> bytes; int rc; };
    std::vector<Case> cases;
    // The valid image takes 156 + 12 * 4 + 12 + 12 = 228 bytes. The cuts below stop inside the
    // tag, right after the header, and one byte before the end.
    LeBytes validBytes = header(4, 3, 1.0, 0.0, 1, 0);
    for (int i = 0; i < 12; ++i) validBytes.f32(float(i));
    for (int i = 0; i < 12; ++i) validBytes.u8(uint8_t(i));
    validBytes.i32(0).i32(1).f32(0.0f);
    const std::vector<uint8_t> valid = validBytes.bytes;
    cases.push_back({"empty", {}, kDmfBroken});
    cases.push_back({"ten bytes", std::vector<uint8_t>(valid.begin(), valid.begin() + 10), kDmfBroken});
    cases.push_back({"header only", std::vector<uint8_t>(valid.begin(), valid.begin() + 156), kDmfBroken});
    {
        std::vector<uint8_t> b = valid;
        b.pop_back();
        cases.push_back({"one byte short of the trailer", b, kDmfBroken});
    }
    {
        // 65537 x 65537 wraps to 131073 in 32 bits; the file holds that many points.
        LeBytes b = header(65537, 65537, 1.0, 0.0, 0, 0);
        // The bytes supplied match the wrapped count, since 65537 squared is 2^32 + 131073. A size
        // check in 32 bits would accept this file; the count has to be formed in a wider type.
        b.bytes.resize(b.bytes.size() + 131073 * 4 + 12);
        cases.push_back({"nx * ny past 32 bits", b.bytes, kDmfBroken});
    }
    {
        LeBytes b = header(INT32_MAX, INT32_MAX, 1.0, 0.0, 5, 0);
        // INT32_MAX squared still fits 64 bits at about 4.6e18, but nine bytes per point make
        // 4.1e19, past the unsigned limit of 1.8e19. The check must not wrap there either.
        b.bytes.resize(b.bytes.size() + 4096);
        cases.push_back({"nx * ny * 9 past 64 bits", b.bytes, kDmfBroken});
    }
    {
        // A uniform block is one value whatever its size: the file fits, the grid does not.
        LeBytes b = header(65536, 65536, 1.0, 0.0, 0, 1);
        // 2^32 points would need 16 GiB for the heights alone, and the count is 0 in 32 bits. The
        // file itself is complete, hence a different result code from the broken ones.
        b.f32(1.0f).i32(0).i32(1).f32(0.0f);
        cases.push_back({"a uniform block too big to hold", b.bytes, kDmfNoResources});
    }
    struct Field { const char* what; int32_t nx, ny; double pitch, unit; int32_t layerMode; };
    // The twelve heights written below suit 4 x 3, 1 x 12 and 12 x 1 alike, so rows and columns
    // are refused for their shape and not for missing data. As float32 the unit 1e-50 becomes 0
    // and 1e300 infinite. Layer mode 5 would need 276 bytes where the file has 216.
    const Field fields[] = {
        {"nx 0", 0, 3, 1.0, 0.0, 0},           {"ny negative", 4, -3, 1.0, 0.0, 0},
        {"a single column", 1, 12, 1.0, 0.0, 0}, {"a single row", 12, 1, 1.0, 0.0, 0},
        {"a single point", 1, 1, 1.0, 0.0, 0},
        {"nx negative", -4, 3, 1.0, 0.0, 0},   {"pitch 0", 4, 3, 0.0, 0.0, 0},
        {"pitch negative", 4, 3, -1.0, 0.0, 0}, {"pitch not a number", 4, 3, NAN, 0.0, 0},
        {"pitch infinite", 4, 3, INFINITY, 0.0, 0}, {"unit not a number", 4, 3, 1.0, NAN, 0},
        {"unit below float32", 4, 3, 1.0, 1e-50, 0}, {"unit above float32", 4, 3, 1.0, 1e300, 0},
        {"layer mode says lines the file lacks", 4, 3, 1.0, 0.0, 5},
    };
    for (const Field& f : fields) {
        LeBytes b = header(f.nx, f.ny, f.pitch, f.unit, f.layerMode, 0);
        for (int i = 0; i < 12; ++i) b.f32(1.0f);
        b.i32(0).i32(1).f32(0.0f);
        cases.push_back({f.what, b.bytes, kDmfBroken});
    }

    TestWork w(1);
    make_shaped(w, 9, 5);
    // One snapshot serves the whole loop: the work is not rebuilt between cases, so a change made
    // by one refusal would also show in those after it.
    const WorkSnapshot before(w.grid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DmfState state;
        // A unit unlike the default, so that a refused load which resets or overwrites the state
        // is noticed.
        state.dmf_unit = 0.25f;
        EXPECT_EQ(load_image(w, state, c.bytes), c.rc);
        EXPECT_TRUE(WorkSnapshot(w.grid) == before);
        EXPECT_EQ(state.dmf_unit, 0.25f);
    }
    // The valid image itself loads, and bytes after the trailer are ignored.
    std::vector<uint8_t> longer = valid;
    longer.push_back(0xEE);
    DmfState state;
    EXPECT_EQ(load_image(w, state, longer), kDmfOk);
    EXPECT_EQ(w.grid.nx, 4);
    EXPECT_EQ(w.grid.heights[11], 11.0f);
}

TEST(DmfImage, HeightsOnlyReadIntoACallersGrid) {
    LeBytes b = header(3, 2, 0.25, double(0.001f), 5, 0);
    for (int32_t v : {1000, 2000, 3000, -1000, -2000, 500}) b.i32(v);
    // Zero bytes in place of the six paint values and six line numbers, five bytes per point, so
    // that the image has the full size its layer mode calls for.
    b.bytes.resize(b.bytes.size() + 6 * 5);
    b.i32(0).i32(1).i32(0);
    DmfImage image;
    ASSERT_EQ(dmf_read_header(b.bytes, image), kDmfOk);
    DmfState state;
    std::vector<float> out(6, -7.0f);
    double pitch = 0;
    // 2 x 3 has the same six points as 3 x 2, so comparing the counts would not be enough; both
    // dimensions must match. The result is 0 and the caller's values stay as they were.
    EXPECT_EQ(dmf_read_heights(image, state, 2, 3, pitch, out), 0);  // another size
    EXPECT_EQ(out[0], -7.0f);
    ASSERT_EQ(dmf_read_heights(image, state, 3, 2, pitch, out), 1);
    EXPECT_EQ(pitch, 0.25);
    EXPECT_EQ(out, (std::vector<float>{1000 * 0.001f, 2000 * 0.001f, 3000 * 0.001f, -1000 * 0.001f, -2000 * 0.001f,
                                        500 * 0.001f}));
    EXPECT_EQ(state.dmf_file_int, 1);
}

} // namespace
