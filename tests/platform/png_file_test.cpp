// PNG files: round trips, refused arguments and names, a full device, and replacing a picture
// whole, through a link too.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/png_file.h"
#include "tests/png_read.h"
#include "tests/test_util.h"

namespace {

struct Rgb {
    int32_t width, height;
    std::vector<uint8_t> bytes;
    std::vector<const uint8_t*> rows;
};

// Random bytes, which do not compress: a picture of w x h is about 3 w h bytes on disk.
Rgb random_picture(int32_t w, int32_t h, uint32_t seed)
{
    Rgb p{w, h, std::vector<uint8_t>(size_t(w) * 3 * size_t(h)), {}};
    std::mt19937 rng(seed);
    for (uint8_t& b : p.bytes) b = uint8_t(rng());
    for (int32_t y = 0; y < h; ++y) p.rows.push_back(p.bytes.data() + size_t(y) * size_t(w) * 3);
    return p;
}

std::vector<std::string> folder_entries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(PngFile, RoundTripGivesTheBufferBack)
{
    struct Case { int32_t w, h; };
    for (const Case c : {Case{1, 1}, Case{3, 2}, Case{17, 5}, Case{640, 48}}) {
        TempDir dir;
        const Rgb pic = random_picture(c.w, c.h, uint32_t(c.w * 100 + c.h));
        ASSERT_EQ(png_write_rgb(dir.file("p.png"), pic.rows.data(), c.w, c.h), 1) << c.w << "x" << c.h;
        PngPicture back;
        ASSERT_TRUE(read_png(dir.file("p.png"), back)) << c.w << "x" << c.h;
        EXPECT_EQ(back.width, c.w);
        EXPECT_EQ(back.height, c.h);
        EXPECT_EQ(back.bitDepth, 8);
        EXPECT_EQ(back.colourType, 2);  // RGB
        EXPECT_EQ(back.interlace, 0);
        EXPECT_TRUE(back.rgb == pic.bytes) << c.w << "x" << c.h;
    }
}

TEST(PngFile, RefusedArgumentsWriteNothing)
{
    TempDir dir;
    const Rgb pic = random_picture(4, 3, 1);
    std::vector<const uint8_t*> holed = pic.rows;
    holed[1] = nullptr;
    struct Case { const char* name; const uint8_t* const* rows; int32_t w, h; };
    const Case cases[] = {
        {"zero width", pic.rows.data(), 0, 3},
        {"negative height", pic.rows.data(), 4, -1},
        {"no rows", nullptr, 4, 3},
        {"a missing row", holed.data(), 4, 3},
        {"wider than the library allows", pic.rows.data(), 2000000, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(png_write_rgb(dir.file("p.png"), c.rows, c.w, c.h), 0) << c.name;
        EXPECT_TRUE(folder_entries(dir.path).empty()) << c.name;
    }
}

TEST(PngFile, UnopenableNamesFail)
{
    TempDir dir;
    const Rgb pic = random_picture(4, 3, 2);
    EXPECT_EQ(png_write_rgb(dir.file("missing/p.png"), pic.rows.data(), 4, 3), 0);
    std::filesystem::create_directory(dir.file("taken.png"));
    EXPECT_EQ(png_write_rgb(dir.file("taken.png"), pic.rows.data(), 4, 3), 0);
    EXPECT_EQ(png_write_rgb("", pic.rows.data(), 4, 3), 0);
    EXPECT_EQ(folder_entries(dir.path), std::vector<std::string>{"taken.png"});
}

// A device is not a picture file: the writer returns 0 for a small and a large picture alike and
// the program goes on (a write that fails inside the library is below).
TEST(PngFile, FullDeviceFailsWithoutAborting)
{
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const Rgb small = random_picture(4, 4, 3);
    const Rgb large = random_picture(600, 400, 4);
    EXPECT_EQ(png_write_rgb("/dev/full", small.rows.data(), 4, 4), 0);
    EXPECT_EQ(png_write_rgb("/dev/full", large.rows.data(), 600, 400), 0);
    // The writer still works afterwards.
    TempDir dir;
    EXPECT_EQ(png_write_rgb(dir.file("after.png"), small.rows.data(), 4, 4), 1);
}

TEST(PngFile, ReplacesAnExistingPictureWhole)
{
    TempDir dir;
    const std::string path = dir.file("view.png");
    write_file(path, "old picture");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const Rgb pic = random_picture(9, 7, 5);
    ASSERT_EQ(png_write_rgb(path, pic.rows.data(), 9, 7), 1);
    PngPicture back;
    ASSERT_TRUE(read_png(path, back));
    EXPECT_TRUE(back.rgb == pic.bytes);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(folder_entries(dir.path), std::vector<std::string>{"view.png"});  // no temporary left
}

// A write that runs out of room (here a file-size limit) keeps the old picture as it was and
// leaves no partial file, whether it was to replace a picture or to make a new one.
TEST(PngFile, FailedWriteKeepsTheOldFile)
{
    TempDir dir;
    const std::string old = dir.file("view.png");
    write_file(old, "old picture");
    const Rgb large = random_picture(300, 300, 6);

    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = saved;
    tight.rlim_cur = 20000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    const int replaced = png_write_rgb(old, large.rows.data(), 300, 300);
    const int made = png_write_rgb(dir.file("new.png"), large.rows.data(), 300, 300);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(read_file(old), "old picture");
    EXPECT_EQ(folder_entries(dir.path), std::vector<std::string>{"view.png"});
}

// A picture saved under a symbolic link replaces the file the link names, beside that file;
// the link stays a link, in whatever folder it lies.
TEST(PngFile, ALinkStaysALinkAndItsFileGetsThePicture)
{
    struct Case {
        const char* name;
        const char* target;  // the link's target, relative to the link's folder
    };
    const Case cases[] = {
        {"a link to a picture", "real.png"},
        {"a link to a picture in another folder", "pictures/real.png"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string target = dir.file(c.target);
        write_file(target, "old picture");
        const std::string link = dir.file("view.png");
        std::filesystem::create_symlink(c.target, link);
        const Rgb pic = random_picture(5, 4, 9);
        ASSERT_EQ(png_write_rgb(link, pic.rows.data(), 5, 4), 1) << c.name;
        ASSERT_TRUE(std::filesystem::is_symlink(link)) << c.name;
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), c.target) << c.name;
        PngPicture back;
        ASSERT_TRUE(read_png(target, back)) << c.name;
        EXPECT_TRUE(back.rgb == pic.bytes) << c.name;
        const auto folder = std::filesystem::path(target).parent_path().string();
        EXPECT_EQ(folder_entries(folder).size(), folder == dir.path ? 2u : 1u) << c.name << ": no temporary left";
    }
}
