// The work grid: sizing and its limits, layer allocation and reuse, a new block, the bottom
// clamp, the removed volume and undo.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "tests/work/work_test_util.h"

namespace {

using Box = std::array<double, 3>;

// A side gets its length over the pitch plus 1.5, cut to a whole number: 10 at pitch 1 gives 11.5,
// so 11 points, and 5 gives 6, which makes 66 cells. The expected code is 1 for a grid that can be
// had, -9 for one that is too large, and -1 for a pitch that is zero, negative or NaN or a corner
// that is not finite.
TEST(WorkSize, BoxGivesGridOrIsRefusedInSixtyFourBits) {
    const double nan = std::nan("");
    const double inf = INFINITY;
    struct Case { Box lo, hi; double pitch; int rc; int32_t nx, ny; uint64_t cells; };
    const Case cases[] = {
        {{0, 0, 0}, {10, 5, 3}, 1.0, 1, 11, 6, 66},
        {{0, 0, 0}, {10, 5, 3}, 0.3, 1, 34, 18, 612},            // 10/0.3 + 1.5 = 34.8
        {{-5, 2, 0}, {5, 3, 1}, 0.5, 1, 21, 3, 63},
        {{0, 0, 0}, {0.5, 0.5, 1}, 1.0, 1, 2, 2, 4},             // never fewer than two
        {{0, 0, 0}, {32767, 32767, 1}, 1.0, 1, 32768, 32768, uint64_t(1) << 30},  // the cell cap itself
        // A refusal still says what was asked.
        {{0, 0, 0}, {32768, 32767, 1}, 1.0, -9, 32769, 32768, 1073774592},  // one column past the cap
        {{0, 0, 0}, {100000, 100000, 1}, 1.0, -9, 100001, 100001, 10000200001},
        {{0, 0, 0}, {65535, 65536, 1}, 1.0, -9, 65536, 65537, 4295032832},  // 65536 in 32 bits
        {{0, 0, 0}, {1e12, 1, 1}, 1.0, -9, 0, 0, 0},             // a side beyond int32
        {{0, 0, 0}, {1e300, 1, 1}, 1e-300, -9, 0, 0, 0},         // count overflows the double
        {{0, 0, 0}, {10, 5, 3}, 0.0, -1, 0, 0, 0},
        {{0, 0, 0}, {10, 5, 3}, -1.0, -1, 0, 0, 0},
        {{0, 0, 0}, {10, 5, 3}, nan, -1, 0, 0, 0},
        {{0, 0, 0}, {inf, 5, 3}, 1.0, -1, 0, 0, 0},
        {{0, nan, 0}, {10, 5, 3}, 1.0, -1, 0, 0, 0},
    };
    WorkGrid grid;  // no memory limit: only the cell cap
    // The answer of the machine is replaced by the largest value, so the results do not depend on
    // the memory free where the test runs.
    grid.config.memoryAvailable = [] { return UINT64_MAX; };
    for (const Case& c : cases) {
        WorkSize size;
        SCOPED_TRACE(testing::Message() << c.hi[0] << " x " << c.hi[1] << " pitch " << c.pitch);
        EXPECT_EQ(work_size_block(grid, c.lo, c.hi, c.pitch, size), c.rc);
        // Past the cell cap the counts are still filled in, 32769 x 32768 for instance, while a
        // side that does not fit int32 or a box with bad input leaves all three at zero.
        EXPECT_EQ(size.nx, c.nx);
        EXPECT_EQ(size.ny, c.ny);
        EXPECT_EQ(size.cells, c.cells);
        if (c.rc == 1) {
            // The byte count of an accepted size has to agree with work_layer_bytes, which other
            // tests use to work out their limits.
            EXPECT_EQ(size.bytes, work_layer_bytes(grid.config, uint64_t(c.nx), uint64_t(c.ny)));
        } else if (c.rc == -9) {
            EXPECT_EQ(size.bytes, UINT64_MAX) << "past the cell cap: more than a work can have";
        }
    }
}

// Each level is tried at its exact byte count and one byte below it, then the estimate is compared
// with what the grid reports once its layers exist.
TEST(WorkSize, BytesPerDataLevelAndTheMemoryLimit) {
    // 10 x 10 points: 9n + 8M + 12nx + 8ny + 8*300 + 56 = 3636, +5n undo pair, +4n line layer.
    struct Case { int level; uint64_t bytes; };
    // The base of 3636 is 900 + 80 + 120 + 80 + 2400 + 56. Level 1 adds 500 for the undo pair and
    // 400 for the lines, level 2 the 500 alone, level 3 the 400 alone, and level 4 neither.
    const Case cases[] = {{1, 4536}, {2, 4136}, {3, 4036}, {4, 3636}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        TestWork w(c.level);
        WorkSize size;
        w.grid.config.memoryLimit = c.bytes;
        EXPECT_EQ(work_check_size(w.grid, 10, 10, size), 1);
        EXPECT_EQ(size.bytes, c.bytes);
        // The limit is inclusive: at level 4, 3636 bytes pass under a limit of 3636 and are
        // refused under 3635.
        w.grid.config.memoryLimit = c.bytes - 1;
        EXPECT_EQ(work_check_size(w.grid, 10, 10, size), -9);

        w.grid.config.memoryLimit = c.bytes;
        // A box of 9 x 9 at pitch 1 gives the same 10 x 10 points as the check above, so the bytes
        // held must equal the bytes foretold.
        ASSERT_EQ(w.define_block({0, 0, 0}, {9, 9, 1}, 1.0), 1);
        EXPECT_EQ(work_memory_bytes(w.grid), c.bytes);
        ASSERT_EQ(work_alloc_basic_model(w.grid), 1);
        // The basic model is one float a cell, 100 x 4 = 400 bytes, counted only while it is
        // allocated and not part of the size check above.
        EXPECT_EQ(work_memory_bytes(w.grid), c.bytes + 400);
        work_free_basic_model(w.grid);
        EXPECT_EQ(work_memory_bytes(w.grid), c.bytes);
        work_free_grids(w.grid);
        EXPECT_EQ(work_memory_bytes(w.grid), 0u);
    }
}

// A refusal must come before anything is written to the grid, so the held work is given heights,
// paint and a shape that a fresh block would not have, and all of them are looked at after every
// refused call.
TEST(WorkSize, RefusedBoxLeavesTheHeldWorkAsItWas) {
    TestWork w;
    w.grid.config.memoryLimit = 100000;
    ASSERT_EQ(w.define_block({1, 2, -3}, {6, 5, 4}, 1.0), 1);
    w.grid.heights[7] = -1.25f;
    w.grid.paint[7] = PaintBits::mark;
    w.grid.shape = 2;
    const std::vector<float> heights = heights_of(w.grid);
    const std::vector<uint8_t> paint = paint_of(w.grid);
    // The address is kept as well as the values, since layers that were freed and filled again
    // with equal heights would pass a comparison of values alone.
    const float* heightsPtr = w.grid.heights;

    struct Case { const char* what; Box lo, hi; double pitch; int rc; };
    const Case cases[] = {
        {"over the memory limit", {0, 0, 0}, {1000, 1000, 1}, 1.0, -9},
        {"over the cell cap", {0, 0, 0}, {100000, 100000, 1}, 1.0, -9},
        {"small only when wrapped in 32 bits", {0, 0, 0}, {65535, 65536, 1}, 1.0, -9},
        {"side beyond int32", {0, 0, 0}, {1e15, 1, 1}, 1.0, -9},
        {"no pitch", {0, 0, 0}, {10, 10, 1}, 0.0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(w.define_block(c.lo, c.hi, c.pitch), c.rc);
        EXPECT_EQ(w.grid.nx, 6);
        EXPECT_EQ(w.grid.ny, 4);
        EXPECT_EQ(w.grid.cellCount, 24u);
        EXPECT_EQ(w.grid.originX, 1.0);
        EXPECT_EQ(w.grid.topZ, 4.0);
        EXPECT_EQ(w.grid.shape, 2);
        EXPECT_EQ(w.grid.allocated, 1);
        EXPECT_EQ(w.grid.heights, heightsPtr);
        EXPECT_EQ(heights_of(w.grid), heights);
        EXPECT_EQ(paint_of(w.grid), paint);
    }
}

// The memory a test says the machine has now.
uint64_t g_available = 0;
// The grid asks through its config at each check, so a test changes the answer by setting
// g_available between calls.
uint64_t fake_available() { return g_available; }

// A new work is checked against the memory there is now plus what the held work would give
// back, before anything is freed: a refusal keeps the held work and says what was asked and
// what there was.
TEST(WorkSize, CheckedAgainstTheMemoryThereIsNowAndWhatTheHeldWorkFrees) {
    // Level 4 has neither undo pair nor line layer, so the 10 x 10 work takes 3636 bytes.
    TestWork w(4);
    w.grid.config.memoryAvailable = fake_available;
    const uint64_t small = work_layer_bytes(w.grid.config, 10, 10);     // a 9 x 9 box at pitch 1
    const uint64_t larger = work_layer_bytes(w.grid.config, 20, 10);    // 19 x 9
    // Nothing is held yet, so the first block must fit in the free memory alone, and it does so
    // with no byte to spare.
    g_available = small;
    ASSERT_EQ(w.define_block({0, 0, 0}, {9, 9, 1}, 1.0), 1);
    EXPECT_EQ(work_held_bytes(w.grid), work_memory_bytes(w.grid)) << "the layers hold what the count says";
    const WorkSnapshot before(w.grid);

    struct Case { const char* what; uint64_t now; uint64_t limit; int rc; uint64_t free; };
    // The memory that counts is the free memory plus the held bytes, cut to the limit. With larger
    // - small free and small held the sum is exactly larger, which is enough. In the last row the
    // plain sum of UINT64_MAX - 1 and the held bytes would wrap in 64 bits, yet the answer must be
    // the limit, larger - 1.
    const Case cases[] = {
        {"nothing free: the held work's bytes alone are too few", 0, UINT64_MAX, -9, small},
        {"free now and the held work together are enough", larger - small, UINT64_MAX, 1, larger},
        {"one byte short", larger - small - 1, UINT64_MAX, -9, larger - 1},
        {"the memory limit stays a cap", UINT64_MAX - 1, larger - 1, -9, larger - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_available = c.now;
        w.grid.config.memoryLimit = c.limit;
        WorkSize size;
        EXPECT_EQ(work_check_size(w.grid, 20, 10, size), c.rc);
        EXPECT_EQ(size.bytes, larger);
        EXPECT_EQ(size.available, c.free);
        // The accepted size is only checked, not defined, because a new block would replace the 10
        // x 10 work whose bytes the later rows and the snapshot count on.
        if (c.rc != -9) continue;
        EXPECT_EQ(w.define_block({0, 0, 0}, {19, 9, 1}, 1.0), -9);
        EXPECT_TRUE(WorkSnapshot(w.grid) == before);
        // define_block hands the refused size on through the state, and the message below is built
        // from it.
        EXPECT_EQ(w.state.refused.bytes, larger);
        EXPECT_EQ(w.state.refused.available, c.free);
        RecordingMessageHost host;
        work_report_memory_over(host, w.state.refused);
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].caption, "Work Size");
        EXPECT_EQ(host.boxes[0].text, "Memory over! Try again! (asked " + std::to_string(larger) + " bytes, free " +
                                          std::to_string(c.free) + " bytes)");
    }
    // Bytes held beside the new work (an image being read) count against it.
    g_available = larger;
    // The last row left the limit at larger - 1, which would refuse both checks below whatever
    // memory was free.
    w.grid.config.memoryLimit = UINT64_MAX;
    WorkSize size;
    // Free and held memory come to larger + small. Taking off small leaves exactly larger, and one
    // byte more leaves larger - 1, which is refused.
    EXPECT_EQ(work_check_size(w.grid, 20, 10, size, small), 1);
    EXPECT_EQ(work_check_size(w.grid, 20, 10, size, small + 1), -9);
    EXPECT_EQ(size.available, larger - 1);
    // This is again the exact amount, but now the block is really made: it can succeed only if the
    // held layers are counted as memory to be had.
    g_available = larger - small;
    EXPECT_EQ(w.define_block({0, 0, 0}, {19, 9, 1}, 1.0), 1) << "the held work's memory is reused";
    EXPECT_EQ(w.grid.nx, 20);
}

// Turning 1000 x 10 into 10 x 1000 keeps the 10000 cells, so the layers sized by the cell count
// fit as they are. The sizes are set straight on the grid and work_alloc_grids is called without
// define_block, so that only the allocation is tested.
TEST(WorkAlloc, ReusesTheLayersThatStillFit) {
    TestWork w;
    WorkGrid& g = w.grid;
    g.nx = 1000;
    g.ny = 10;
    g.pitch = 1;
    ASSERT_EQ(work_alloc_grids(g, 1), 1);
    g.allocated = 1;
    // rowScratch is left out of the list since it has ny + 2 entries: 12 for the first size, 1002
    // for the second, so it must be allocated anew.
    const void* kept[] = {g.heightsA.data(), g.heightsB.data(), g.paintA.data(), g.paintB.data(), g.lines.data(),
                          g.screenXY.data(), g.coordTable.data(), g.polyBuffer.data(), g.rowBuffer.data(),
                          g.colScratch.data()};
    EXPECT_EQ(g.rowScratch.count(), 12u);

    g.nx = 10;
    g.ny = 1000;
    ASSERT_EQ(work_alloc_grids(g, 1), 1);
    const void* after[] = {g.heightsA.data(), g.heightsB.data(), g.paintA.data(), g.paintB.data(), g.lines.data(),
                           g.screenXY.data(), g.coordTable.data(), g.polyBuffer.data(), g.rowBuffer.data(),
                           g.colScratch.data()};
    // An equal address shows that the layer was reused and not freed and allocated again.
    for (size_t i = 0; i < std::size(kept); ++i) EXPECT_EQ(after[i], kept[i]) << "layer " << i;
    EXPECT_EQ(g.rowScratch.count(), 1002u);  // the only layer the new size did not fit
    // The capacities follow the latest size, not the largest one seen: capNx drops from 1000 to 10
    // although the longer buffers are kept.
    EXPECT_EQ(g.capNx, 10);
    EXPECT_EQ(g.capNy, 1000);
    EXPECT_EQ(g.heights, g.heightsA.data());

    // A larger grid gets new layers, and the new heightsA becomes the current buffer.
    g.nx = 200;
    g.ny = 200;
    ASSERT_EQ(work_alloc_grids(g, 1), 1);
    // 200 x 200 is 40000 cells, more than the 10000 held, and screenXY has two entries a cell.
    EXPECT_EQ(g.heightsA.count(), 40000u);
    EXPECT_EQ(g.screenXY.count(), 80000u);
    EXPECT_EQ(g.lines.count(), 40000u);
    EXPECT_EQ(g.heights, g.heightsA.data());
    EXPECT_EQ(g.paint, g.paintA.data());
    EXPECT_EQ(g.coordTable[199], 199.0);
}

// Code that uses heightsB, paintB or lines has to ask first whether the layer is there, since
// levels 2 to 4 each lack at least one of them.
TEST(WorkAlloc, DataLevelChoosesTheLayers) {
    struct Case { int level; bool undoPair, lineLayer; };
    const Case cases[] = {{1, true, true}, {2, true, false}, {3, false, true}, {4, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        TestWork w(c.level);
        ASSERT_EQ(w.define_block({0, 0, 0}, {4, 3, 1}, 1.0), 1);
        EXPECT_EQ(!w.grid.heightsB.empty(), c.undoPair);
        EXPECT_EQ(!w.grid.paintB.empty(), c.undoPair);
        EXPECT_EQ(!w.grid.lines.empty(), c.lineLayer);
        EXPECT_EQ(w.grid.heightsA.count(), 20u);
        EXPECT_EQ(w.grid.coordTable.count(), 5u);
        EXPECT_EQ(w.grid.polyBuffer.count(), 2424u);
        work_free_grids(w.grid);
        EXPECT_TRUE(w.grid.heightsA.empty());
        EXPECT_TRUE(w.grid.lines.empty());
        // Freeing also clears the current pointer, the shape and the allocated flag, so nothing
        // goes on pointing into a freed layer or takes the grid for a held work.
        EXPECT_EQ(w.grid.heights, nullptr);
        EXPECT_EQ(w.grid.shape, 0);
        EXPECT_EQ(w.grid.allocated, 0);
    }
}

TEST(WorkBlock, DefineMakesAUniformBlockAndCentresTheView) {
    TestWork w;
    w.grid.config.memoryLimit = 1 << 20;
    // With discoloration off the block sets the colour band itself, which the last checks rely on;
    // with it on the band is kept, as the next test shows.
    w.define.discoloration = 0;
    ASSERT_EQ(w.define_block({0, 0, -5}, {100, 40, 30}, 1.0), 1);
    const WorkGrid& g = w.grid;
    EXPECT_EQ(g.nx, 101);
    EXPECT_EQ(g.ny, 41);
    EXPECT_EQ(g.lastCol, 100);
    EXPECT_EQ(g.maxX, 100.0);
    EXPECT_EQ(g.maxY, 40.0);
    EXPECT_EQ(g.baseZ, -5.0);
    EXPECT_EQ(g.blockMax[2], 30.0);
    EXPECT_EQ(g.shape, 1);
    EXPECT_EQ(g.allocated, 1);
    EXPECT_EQ(g.cellArea, 1.0);
    EXPECT_EQ(g.coordTable[37], 37.0);
    for (uint32_t i = 0; i < g.cellCount; ++i) {
        ASSERT_EQ(g.heights[i], 30.0f);
        ASSERT_EQ(g.paintA[i], 0);
        ASSERT_EQ(g.paintB[i], 0);
        ASSERT_EQ(g.lines[i], 0);
    }
    // The last cell is cellCount - 1 = 4140, so a watch cell of 4142 lies outside the grid and
    // belongs to no point.
    EXPECT_EQ(w.state.watch_cell, g.cellCount + 1);
    // Centre (50.5, 20.5): eye distance max(10 * 35, 300, 20 * 50.5, 20 * 20.5).
    EXPECT_DOUBLE_EQ(w.display.eyeDistance, 1010.0);
    EXPECT_EQ(w.define.discoloration_lower, -5.0f);
    // The band runs from the bottom over two thirds of the height: -5 + 35 * 2 / 3 is about 18.33.
    EXPECT_EQ(w.define.discoloration_upper, float(-5.0 + 35.0 * 2.0 * 0.3333333333333333));
    // The saved copy is the block itself.
    work_removed_volume(g, w.state);
    EXPECT_EQ(w.state.removed_volume, 0.0);
}

// Only a work of shape 0 is filled with topZ, and the share mode then decides whether it becomes
// shape 1 or 2. Shapes 1 and 2 keep both their heights and their shape, but the watch cell and the
// view are set anew in every case.
TEST(WorkBlock, InitOnAShapedWorkKeepsItsHeights) {
    struct Case { int shapeBefore; int shareMode; int shapeAfter; bool filled; };
    const Case cases[] = {{0, 0, 1, true}, {0, 1, 2, true}, {1, 0, 1, false}, {2, 0, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shapeBefore << " share " << c.shareMode);
        TestWork w;
        ASSERT_EQ(w.define_block({0, 0, 0}, {3, 2, 10}, 1.0), 1);
        w.grid.config.shareMode = c.shareMode;  // only the shape rule is tested here
        w.grid.heights[5] = 2.5f;
        // The top is moved away from the 10 the block was made with, so a filled point reads 20
        // and a kept one 10 or 2.5.
        w.grid.topZ = 20;
        w.grid.shape = c.shapeBefore;
        w.define.discoloration = 1;
        w.define.discoloration_lower = 7;
        w.define.discoloration_upper = 8;
        w.state.watch_cell = 3;
        w.display.eyeDistance = 0;
        work_init_block(w.grid, w.state, w.display, w.define);
        EXPECT_EQ(w.grid.shape, c.shapeAfter);
        EXPECT_EQ(w.grid.heights[5], c.filled ? 20.0f : 2.5f);
        EXPECT_EQ(w.grid.heights[0], c.filled ? 20.0f : 10.0f);
        // The grid is 4 x 3, so the watch cell goes from 3 to 12 + 1.
        EXPECT_EQ(w.state.watch_cell, 13u);
        EXPECT_DOUBLE_EQ(w.display.eyeDistance, 300.0);  // max(200, 300, 40, 30)
        EXPECT_EQ(w.define.discoloration_lower, 7.0f);    // discoloration on: band kept
        EXPECT_EQ(w.define.discoloration_upper, 8.0f);
    }
}

TEST(WorkBlock, ClampRaisesOnlyPointsBelowTheBottom) {
    TestWork w;
    ASSERT_EQ(w.define_block({0, 0, 1.5}, {2, 1, 5}, 1.0), 1);  // 3 x 2
    // The values lie just below the bottom of 1.5, exactly on it, above it and very far below, so
    // both the comparison and the value written are tested.
    const float before[6] = {-1.0f, 1.4999f, 1.5f, 2.0f, -1e30f, 5.0f};
    std::copy(std::begin(before), std::end(before), w.grid.heights);
    work_clamp_min_z(w.grid);
    const float want[6] = {1.5f, 1.5f, 1.5f, 2.0f, 1.5f, 5.0f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(w.grid.heights[i], want[i]) << i;
}

TEST(WorkBlock, ClearsReachEveryPresentLayer) {
    // Level 1 has every layer and level 4 lacks paintB and lines, so the clears must also cope
    // with layers that are empty.
    for (int level : {1, 4}) {
        SCOPED_TRACE(level);
        TestWork w(level);
        ASSERT_EQ(w.define_block({0, 0, 0}, {3, 3, 1}, 1.0), 1);
        // Paint is one byte a cell, so the cell count is also the byte count; the line numbers are
        // wider and are filled by element below.
        std::memset(w.grid.paintA.data(), 0xFF, w.grid.cellCount);
        if (!w.grid.paintB.empty()) std::memset(w.grid.paintB.data(), 0x3C, w.grid.cellCount);
        if (!w.grid.lines.empty()) std::fill_n(w.grid.lines.data(), w.grid.cellCount, 99);
        work_clear_paint_layers(w.grid);
        work_clear_line_layer(w.grid);
        for (uint32_t i = 0; i < w.grid.cellCount; ++i) {
            ASSERT_EQ(w.grid.paintA[i], 0);
            if (!w.grid.paintB.empty()) {
                ASSERT_EQ(w.grid.paintB[i], 0);
            }
            if (!w.grid.lines.empty()) {
                ASSERT_EQ(w.grid.lines[i], 0);
            }
        }
    }
}

TEST(WorkBasicModel, KeepsItsBufferWhileTheCellCountStays) {
    TestWork w;
    ASSERT_EQ(w.define_block({0, 0, 0}, {9, 4, 1}, 1.0), 1);  // 10 x 5
    ASSERT_EQ(work_alloc_basic_model(w.grid), 1);
    EXPECT_EQ(w.grid.basic.count(), 50u);
    EXPECT_EQ(w.grid.basicCapCells, 50);
    const float* first = w.grid.basic.data();
    // A mark in the last cell shows that the second call neither replaces nor clears the buffer,
    // so a caller that needs an empty model must fill it itself.
    w.grid.basic[49] = kModelNoData;
    ASSERT_EQ(work_alloc_basic_model(w.grid), 1);
    EXPECT_EQ(w.grid.basic.data(), first);
    EXPECT_EQ(w.grid.basic[49], kModelNoData);
    // Going from 50 to 100 cells makes the next call allocate again.
    ASSERT_EQ(w.define_block({0, 0, 0}, {9, 9, 1}, 1.0), 1);  // 10 x 10
    ASSERT_EQ(work_alloc_basic_model(w.grid), 1);
    EXPECT_EQ(w.grid.basic.count(), 100u);
    EXPECT_EQ(w.grid.basicCapCells, 100);
    work_free_basic_model(w.grid);
    EXPECT_TRUE(w.grid.basic.empty());
    EXPECT_EQ(w.grid.basicCapCells, 0);
}

// A grid of the given size at the bottom 0 and top 0, its undo copy saved.
void make_flat(TestWork& w, int32_t nx, int32_t ny, double pitch)
{
    WorkGrid& g = w.grid;
    g.nx = nx;
    g.ny = ny;
    g.pitch = pitch;
    // The fields that follow from the size are set by hand because a box gives at least two points
    // a side, while the volume tests also need grids of 3 x 1 and 1 x 1.
    g.cellCount = uint32_t(nx * ny);
    g.lastCol = nx - 1;
    g.lastRow = ny - 1;
    g.cellArea = pitch * pitch;
    ASSERT_EQ(work_alloc_grids(g, 1), 1);
    g.allocated = 1;
    std::fill_n(g.heights, g.cellCount, 0.0f);
    work_clear_paint_layers(g);
    // The volume is measured against the saved copy, so the copy must be taken while the heights
    // are still flat; each later change then counts in full.
    work_save_undo(g, w.nc.link());
}

TEST(WorkVolume, MatchesTheHandComputedValue) {
    struct Change { int32_t ix, iy; float dz; };
    struct Case { const char* what; int32_t nx, ny; double pitch; std::vector<Change> changes; double want; };
    // A point counts its height change times the pitch squared, halved for lying on an edge in X
    // and halved again for one in Y. The first pocket is 9 * 1.5 = 13.5, the one on the edge 3 *
    // 0.5 + 3 = 4.5. A grid one point wide has that point on the edge, so the 1 x 1 grid at pitch
    // 2 gives 4 * 0.25 = 1.
    const Case cases[] = {
        {"interior pocket 3 x 3, 1.5 deep", 8, 6, 1.0,
         {{2, 1, -1.5f}, {3, 1, -1.5f}, {4, 1, -1.5f}, {2, 2, -1.5f}, {3, 2, -1.5f}, {4, 2, -1.5f},
          {2, 3, -1.5f}, {3, 3, -1.5f}, {4, 3, -1.5f}}, -13.5},
        {"pocket on the first row: edge points weigh half", 8, 6, 1.0,
         {{2, 0, -1}, {3, 0, -1}, {4, 0, -1}, {2, 1, -1}, {3, 1, -1}, {4, 1, -1}}, -4.5},
        {"corner point weighs a quarter", 8, 6, 1.0, {{7, 5, -2}}, -0.5},
        {"material added is positive, pitch 2", 8, 6, 2.0, {{3, 3, 1}}, 4.0},
        {"single row weighs half, not a quarter", 3, 1, 1.0, {{1, 0, -1}}, -0.5},
        {"single point of a 1 x 1 grid", 1, 1, 2.0, {{0, 0, -1}}, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWork w;
        make_flat(w, c.nx, c.ny, c.pitch);
        // Heights are stored row by row, so a point is at iy * nx + ix.
        for (const Change& ch : c.changes) w.grid.heights[size_t(ch.iy * c.nx + ch.ix)] += ch.dz;
        work_removed_volume(w.grid, w.state);
        EXPECT_DOUBLE_EQ(w.state.removed_volume, c.want);
    }
}

TEST(WorkVolume, WholeBlockCutToItsBottom) {
    struct Case { Box lo, hi; double pitch; double want; };
    // The edge weights make the points add up to the true area of the box at any pitch: 11 x 6
    // points at pitch 1 and 21 x 11 at pitch 0.5 both weigh 10 * 5 = 50, times 3 deep gives 150.
    // Removed material is negative.
    const Case cases[] = {
        {{0, 0, 0}, {10, 5, 3}, 1.0, -150.0},
        {{0, 0, 0}, {10, 5, 3}, 0.5, -150.0},
        {{-4, 10, -2}, {4, 14, 0.5}, 0.25, -80.0},
    };
    for (const Case& c : cases) {
        TestWork w;
        ASSERT_EQ(w.define_block(c.lo, c.hi, c.pitch), 1);
        // No save is needed before the cut, since define_block already left the uncut block as the
        // saved copy.
        std::fill_n(w.grid.heights, w.grid.cellCount, float(c.lo[2]));
        work_removed_volume(w.grid, w.state);
        EXPECT_NEAR(w.state.removed_volume, c.want, 1e-9) << c.pitch;
    }
}

TEST(WorkUndo, SaveAndSwapRoundTripExactly) {
    // These are the two levels with an undo pair; they differ in the line layer, which the swap
    // treats apart from the rest.
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        TestWork w(level);
        WorkGrid& g = w.grid;
        w.nc.toolPosition = {1, 2, 3};
        w.nc.origin = {4, 5, 6};
        ASSERT_EQ(w.define_block({1, 2, 0}, {6, 5, 10}, 1.0), 1);
        g.heights[3] = 9.5f;
        g.paint[3] = PaintBits::mark | PaintBits::sideUp;
        // This save replaces the copy made with the block, so the undo must bring back the height
        // of 9.5 and the marks just set, not the plain block.
        work_save_undo(g, w.nc.link());
        const std::vector<float> savedHeights = heights_of(g);
        const std::vector<uint8_t> savedPaint = paint_of(g);

        // The last operation: a cut with marks, lines and a moved tool.
        for (uint32_t i = 0; i < g.cellCount; i += 2) g.heights[i] = 7.0f - float(i) * 0.125f;
        g.paint[10] = PaintBits::mark | (3 << PaintBits::penShift);
        if (!g.lines.empty()) g.lines[10] = 120;
        g.shape = 2;
        g.paintState = 2;
        g.topZ = 10.5;
        w.nc.toolPosition = {-1, -2, 50};
        w.nc.origin = {0, 0, -10};
        const std::vector<float> cutHeights = heights_of(g);
        const std::vector<uint8_t> cutPaint = paint_of(g);

        // The swap makes the B layers current and exchanges the shape, paint state, top, tool
        // position and origin with the saved ones, so the same call serves as undo and as redo.
        work_swap_undo(g, w.display, w.nc.link());
        EXPECT_EQ(g.heights, g.heightsB.data());
        EXPECT_EQ(g.paint, g.paintB.data());
        EXPECT_EQ(heights_of(g), savedHeights);
        EXPECT_EQ(paint_of(g), savedPaint);
        EXPECT_EQ(g.shape, 1);
        EXPECT_EQ(g.paintState, 0);
        EXPECT_EQ(g.topZ, 10.0);
        EXPECT_EQ(w.nc.toolPosition, (std::array<double, 3>{1, 2, 3}));
        EXPECT_EQ(w.nc.origin, (std::array<double, 3>{4, 5, 6}));
        EXPECT_EQ(w.display.decimations, 0);  // same size: the view stays

        work_swap_undo(g, w.display, w.nc.link());  // redo
        EXPECT_EQ(g.heights, g.heightsA.data());
        EXPECT_EQ(heights_of(g), cutHeights);
        EXPECT_EQ(paint_of(g), cutPaint);
        EXPECT_EQ(g.shape, 2);
        EXPECT_EQ(g.paintState, 2);
        EXPECT_EQ(g.topZ, 10.5);
        EXPECT_EQ(w.nc.toolPosition, (std::array<double, 3>{-1, -2, 50}));
        EXPECT_EQ(w.nc.origin, (std::array<double, 3>{0, 0, -10}));
        // Line numbers have no saved copy: the 120 written before the undo does not come back with
        // the redo, and the whole layer is zero. At level 2 the layer is empty and the loop does
        // not run.
        for (uint32_t i = 0; !g.lines.empty() && i < g.cellCount; ++i) ASSERT_EQ(g.lines[i], 0) << i;

        // Saving from the B side copies B into A.
        work_swap_undo(g, w.display, w.nc.link());
        g.heights[0] = -3.0f;
        work_save_undo(g, w.nc.link());
        EXPECT_EQ(g.heightsA[0], -3.0f);
        work_removed_volume(g, w.state);
        EXPECT_EQ(w.state.removed_volume, 0.0);
    }
}

TEST(WorkUndo, SwapAcrossASizeChangeRestoresWhatFollowsFromIt) {
    TestWork w;
    WorkGrid& g = w.grid;
    ASSERT_EQ(w.define_block({0, 0, 0}, {5, 3, 2}, 1.0), 1);  // 6 x 4, pitch 1
    work_save_undo(g, w.nc.link());
    // A thinning in place: every other point, pitch 2, and a shifted origin.
    g.nx = 3;
    g.ny = 2;
    g.pitch = 2.0;
    g.cellCount = 6;
    g.lastCol = 2;
    g.lastRow = 1;
    g.cellArea = 4.0;
    g.originX = 10;
    g.originY = 20;
    for (int k = 0; k < 3; ++k) g.coordTable[size_t(k)] = 2.0 * k;
    w.display.centreX = 5;
    w.display.centreY = 5;

    // The swap has to bring back the counts, last column and row, cell area and coordinate table
    // along with the size, or later code would walk 24 cells with the numbers of a grid of 6.
    work_swap_undo(g, w.display, w.nc.link());
    EXPECT_EQ(g.nx, 6);
    EXPECT_EQ(g.ny, 4);
    EXPECT_EQ(g.cellCount, 24u);
    EXPECT_EQ(g.lastCol, 5);
    EXPECT_EQ(g.lastRow, 3);
    EXPECT_EQ(g.pitch, 1.0);
    EXPECT_EQ(g.cellArea, 1.0);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(g.coordTable[size_t(k)], double(k));
    EXPECT_EQ(g.originX, 0.0);
    // A swap that changes the size raises this count, while the swap between equal sizes in the
    // test before leaves it at 0.
    EXPECT_EQ(w.display.decimations, 1);
    // The centre is moved against the origin so that the view stays on the same place: 5 - (0 -
    // 10) = 15 in X and 5 - (0 - 20) = 25 in Y.
    EXPECT_EQ(w.display.centreX, 15.0);  // lowered by (0 - 10)
    EXPECT_EQ(w.display.centreY, 25.0);

    work_swap_undo(g, w.display, w.nc.link());
    EXPECT_EQ(g.nx, 3);
    EXPECT_EQ(g.cellCount, 6u);
    EXPECT_EQ(g.cellArea, 4.0);
    EXPECT_EQ(g.coordTable[2], 4.0);
    EXPECT_EQ(w.display.decimations, 2);
    // The redo moves the origin back by 10 and 20, which brings both centres to 5 again.
    EXPECT_EQ(w.display.centreX, 5.0);
    EXPECT_EQ(w.display.centreY, 5.0);
}

// Without the pair, saving and swapping must leave everything alone, including the size and the
// tool position, so callers may call them at any level.
TEST(WorkUndo, NothingWithoutTheUndoPair) {
    for (int level : {3, 4}) {
        SCOPED_TRACE(level);
        TestWork w(level);
        WorkGrid& g = w.grid;
        ASSERT_EQ(w.define_block({0, 0, 0}, {4, 4, 1}, 1.0), 1);
        g.heights[2] = -4.0f;
        w.nc.toolPosition = {9, 9, 9};
        work_save_undo(g, w.nc.link());
        g.heights[2] = -5.0f;
        g.nx = 2;  // would be restored by a swap
        work_swap_undo(g, w.display, w.nc.link());
        EXPECT_EQ(g.nx, 2);
        EXPECT_EQ(g.heights, g.heightsA.data());
        EXPECT_EQ(g.heights[2], -5.0f);
        EXPECT_EQ(w.nc.toolPosition, (std::array<double, 3>{9, 9, 9}));
        work_removed_volume(g, w.state);
        // The heights did change, but with no copy to compare them with the volume is reported as
        // zero.
        EXPECT_EQ(w.state.removed_volume, 0.0);
    }
}

TEST(WorkUndo, CopyOfLayersSinceReallocatedIsNotRestored) {
    TestWork w;
    WorkGrid& g = w.grid;
    ASSERT_EQ(w.define_block({0, 0, 0}, {9, 9, 1}, 1.0), 1);  // 10 x 10, copy saved
    g.nx = 40;
    g.ny = 40;
    g.cellCount = 1600;
    g.lastCol = g.lastRow = 39;
    // 1600 cells do not fit the 100 held, so both sides of the pair are replaced and the new B
    // side holds no saved work.
    ASSERT_EQ(work_alloc_grids(g, 1), 1);  // new pair: the saved copy is gone
    std::fill_n(g.heights, g.cellCount, 1.0f);
    // The swap must see that the copy is gone and do nothing; otherwise it would set the size back
    // to 10 x 10 and make a layer current that was never filled.
    work_swap_undo(g, w.display, w.nc.link());
    EXPECT_EQ(g.nx, 40);
    EXPECT_EQ(g.heights, g.heightsA.data());
    work_removed_volume(g, w.state);
    // Every height is 1, yet the volume is zero, since the lost copy must not be used for the
    // comparison either.
    EXPECT_EQ(w.state.removed_volume, 0.0);
}

} // namespace
