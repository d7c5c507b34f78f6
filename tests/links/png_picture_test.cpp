// The PNG picture of the view: the rectangle saved top row first, its colours, and the
// snapshot's file name.
#include <gtest/gtest.h>

#include <filesystem>

#include "links/png_picture.h"
#include "tests/png_read.h"
#include "tests/test_util.h"

namespace {

// A surface whose every pixel tells where it is: red = x, green = y, blue = 200.
RasterSurface marked_surface(int32_t w, int32_t h)
{
    RasterSurface s;
    // EXPECT and not ASSERT, since a fatal check can only stand in a function that returns void.
    EXPECT_EQ(raster_create(s, w, h), 1);
    // The coordinates are stored as colour values, so a surface may be at most 256 pixels each way
    // for every pixel to stay distinct.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) s.row(y)[x] = raster_rgb(x, y, 200);
    return s;
}

} // namespace

TEST(PngPicture, SavesTheRectangleTopRowFirst)
{
    const RasterSurface view = marked_surface(40, 30);
    struct Case { int32_t x, y, w, h; };
    // Inside; reaching past the right and bottom edges; starting left of and above the surface.
    for (const Case c : {Case{5, 3, 20, 10}, Case{30, 25, 15, 8}, Case{-4, -2, 10, 6}}) {
        TempDir dir;
        ASSERT_EQ(png_save_window(dir.file("v.png"), view, c.x, c.y, c.w, c.h), 1);
        PngPicture pic;
        ASSERT_TRUE(read_png(dir.file("v.png"), pic));
        ASSERT_EQ(pic.width, c.w);
        ASSERT_EQ(pic.height, c.h);
        // Wrong pixels are counted and checked once, so a shifted picture gives one failure and
        // not hundreds.
        int wrong = 0;
        for (int32_t row = 0; row < c.h; ++row)
            for (int32_t col = 0; col < c.w; ++col) {
                const int32_t sx = c.x + col, sy = c.y + row;
                // The picture keeps the size asked for, and what lies off the surface is black.
                // For the case at 30,25 that is columns 10 to 14 and rows 5 to 7; for the one at
                // -4,-2 it is the first four columns and first two rows. Blue 200 tells the
                // surface's own pixel 0,0 from that black.
                const bool inside = sx >= 0 && sx < 40 && sy >= 0 && sy < 30;
                const uint8_t* px = pic.rgb.data() + (size_t(row) * size_t(c.w) + size_t(col)) * 3;
                const int want[3] = {inside ? sx : 0, inside ? sy : 0, inside ? 200 : 0};
                if (px[0] != want[0] || px[1] != want[1] || px[2] != want[2]) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.x << "," << c.y;
    }
}

TEST(PngPicture, PureRedStaysPureRed)
{
    RasterSurface view;
    ASSERT_EQ(raster_create(view, 3, 2, raster_rgb(255, 0, 0)), 1);
    TempDir dir;
    ASSERT_EQ(png_save_window(dir.file("red.png"), view, 0, 0, 3, 2), 1);
    PngPicture pic;
    ASSERT_TRUE(read_png(dir.file("red.png"), pic));
    // Six pixels of three bytes with no padding between rows. Red and blue exchanged would show as
    // 0, 0, 255.
    EXPECT_EQ(pic.rgb, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}));
}

TEST(PngPicture, EmptyRectangleWritesNothing)
{
    const RasterSurface view = marked_surface(4, 4);
    TempDir dir;
    EXPECT_EQ(png_save_window(dir.file("v.png"), view, 0, 0, 0, 4), 0);
    EXPECT_EQ(png_save_window(dir.file("v.png"), view, 0, 0, 4, -1), 0);
    // Both refusals must come before the file is created, or an empty one would be left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("v.png")));
}

TEST(PngPicture, SnapshotTakesTheFirstNameThatCanBeWritten)
{
    const RasterSurface view = marked_surface(8, 8);
    struct Case { int blocked; const char* want; };  // tmp.png, tmp1.png, ... blocked by folders
    // With ten folders tmp.png to tmp9.png are all taken, and the save gives up without trying
    // tmp10.png.
    for (const Case c : {Case{0, "tmp.png"}, Case{1, "tmp1.png"}, Case{4, "tmp4.png"}, Case{10, ""}}) {
        TempDir dir;
        for (int k = 0; k < c.blocked; ++k)
            std::filesystem::create_directory(dir.file(k == 0 ? "tmp.png" : "tmp" + std::to_string(k) + ".png"));
        // A non-empty start value shows that a failed save clears the name.
        std::string written = "stale";
        const int got = png_save_snapshot(dir.path, view, 0, 0, 8, 8, written);
        if (*c.want) {
            EXPECT_EQ(got, 1) << c.blocked;
            EXPECT_EQ(written, dir.file(c.want));
            PngPicture pic;
            EXPECT_TRUE(read_png(written, pic));
        } else {
            EXPECT_EQ(got, 0);
            EXPECT_EQ(written, "");
        }
    }
}
