// The work save through the velmor program in a private folder: outputs that name a folder or a
// device, works that no file of a kind can hold, an end signal while the save is under way, and
// saves of works as large as an address-space limit admits. Each case checks the exit code, the
// log, what became of the output and that no temporary file is left.
#include <poll.h>
#include <sys/inotify.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/base/batch.h"
#include "platform/byteorder.h"
#include "platform/numtext.h"
#include "tests/app/program_run.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kOldOutput = "an old result\n";

// A .DMF image of an nx by ny grid at `pitch` with the heights `height(i)`, paint and line
// numbers (layer mode 5), bottom 0.
template <class Height>
std::string dmf_image(int32_t nx, int32_t ny, double pitch, Height&& height)
{
    const size_t n = size_t(nx) * size_t(ny);
    std::vector<uint8_t> b(156 + 9 * n + 12, 0);
    std::memcpy(b.data(), "VELMOR          ", 16);
    for (size_t k : {size_t(0), size_t(4), size_t(8)}) le_put_f64(b.data() + 16 + 8 * k, 1.0);
    le_put_i32(b.data() + 112, nx);
    le_put_i32(b.data() + 116, ny);
    le_put_i32(b.data() + 120, 2);
    le_put_f64(b.data() + 124, pitch);
    le_put_f64(b.data() + 132, pitch);
    le_put_i32(b.data() + 148, 5);
    uint8_t* at = b.data() + 156;
    for (size_t i = 0; i < n; ++i, at += 4) le_put_f32(at, height(i));
    for (size_t i = 0; i < n; ++i) *at++ = uint8_t(i * 7);
    for (size_t i = 0; i < n; ++i, at += 4) le_put_i32(at, int32_t(i / 97));
    le_put_i32(at + 4, 1);
    return std::string(b.begin(), b.end());
}

// Replaces one line of the sample velmor.ini.
void edit_ini(const ProgramFolder& f, const std::string& from, const std::string& to)
{
    std::string ini = read_file(f.in_start("velmor.ini"));
    const size_t at = ini.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ini.replace(at, from.size(), to);
    write_file(f.in_start("velmor.ini"), ini);
}

// An output that names a folder or a device is refused as it stands, with the reason and exit
// code 5: no work file is made beside it under the name with ".DMF" added, and a folder or
// device given with the extension is not written either. A file in a folder is saved.
TEST(SaveProgram, OutputsThatNameAFolderOrADeviceAreRefused)
{
    struct Case {
        const char* name;
        std::string output;
        std::string made_beside;  // what the refused save must not create ("" none to check)
        const char* reason;       // part of the log
        bool saved = false;
    };
    const Case cases[] = {
        {"the null device", "/dev/null", "/dev/null.DMF", "出力先「/dev/null」はデバイスなどでファイルではありません"},
        {"the full device", "/dev/full", "/dev/full.DMF", "出力先「/dev/full」はデバイスなどでファイルではありません"},
        {"a folder", "sub", "sub.DMF", "sub」はフォルダでファイルではありません"},
        {"a folder named as a work file", "box.dmf", "", "box.dmf」はフォルダでファイルではありません"},
        {"a link to the null device", "null", "null.DMF", "null」はデバイスなどでファイルではありません"},
        {"a file in the folder", "sub/out.dmf", "", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder f;
        write_file(f.in_start("part.dmf"), read_file(std::string(VELMOR_TEST_DATA) + "/work/small.dmf"));
        fs::create_directory(f.in_start("sub"));
        fs::create_directory(f.in_start("box.dmf"));
        fs::create_symlink("/dev/null", f.in_start("null"));
        const std::string beside =
            c.made_beside.empty() || c.made_beside[0] == '/' ? c.made_beside : f.in_start(c.made_beside);
        const bool existed = !beside.empty() && fs::exists(beside);
        f.snapshot();
        const int rc = run_velmor(f, {"part.dmf", "-O", c.output});
        const std::string log = f.log();
        if (c.saved) {
            EXPECT_EQ(rc, 0) << log;
            EXPECT_TRUE(fs::is_regular_file(f.in_start(c.output)));
        } else {
            EXPECT_EQ(rc, kBatchExitSave) << log;
            EXPECT_TRUE(text_contains(log, c.reason)) << log;
            if (!beside.empty() && !existed) {
                EXPECT_FALSE(fs::exists(beside)) << beside << " was made";
            }
            EXPECT_TRUE(fs::is_directory(f.in_start("box.dmf")));
            EXPECT_TRUE(fs::is_symlink(f.in_start("null")));
        }
        f.expect_outside_unchanged(c.name);
        f.expect_no_temporaries(c.name);
    }
}

// A work of pitch 1e-300 loads, but every STL and VRML coordinate of it would be the same: the
// export is refused with the reason (exit 5) and the old file stays; the .DMF is written. A
// work file of one row is refused when it is read (exit 2).
TEST(SaveProgram, WorksNoFileOfTheKindCanHoldAreRefusedWithTheReason)
{
    const std::string fine = dmf_image(4, 3, 1e-300, [](size_t i) { return float(i % 3) + 1.0f; });
    const std::string row = dmf_image(6, 1, 1.0, [](size_t) { return 2.0f; });
    struct Case {
        const char* name;
        const std::string* work;
        std::string output, file;
        int rc;
        const char* log;
    };
    const char* tooFine = "ピッチが細かすぎる";
    const Case cases[] = {
        {"text STL of pitch 1e-300", &fine, "out.stl", "out.stl", kBatchExitSave, tooFine},
        {"binary STL of pitch 1e-300", &fine, "out.stl,b", "out.stl", kBatchExitSave, tooFine},
        {"VRML faces of pitch 1e-300", &fine, "out.wrl", "out.wrl", kBatchExitSave, tooFine},
        {"VRML elevation grid of pitch 1e-300", &fine, "out.wrl,z", "out.wrl", kBatchExitSave, tooFine},
        {"the work file of pitch 1e-300", &fine, "out.dmf", "out.dmf", 0, nullptr},
        {"a work file of one row", &row, "out.stl", "out.stl", kBatchExitInput, "Broken Data?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder f;
        write_file(f.in_start("part.dmf"), *c.work);
        write_file(f.in_start(c.file), kOldOutput);
        f.snapshot();
        const int rc = run_velmor(f, {"part.dmf", "-O", c.output});
        const std::string log = f.log();
        EXPECT_EQ(rc, c.rc) << log;
        if (c.log) {
            EXPECT_TRUE(text_contains(log, c.log)) << log;
            EXPECT_EQ(read_file(f.in_start(c.file)), kOldOutput);
        } else {
            // The work as the settings' SAVE_LEVEL 2 writes it: heights and paint of 4 x 3 points.
            const std::string saved = read_file(f.in_start(c.file));
            ASSERT_EQ(saved.size(), 168u + 12 * 5);
            EXPECT_EQ(saved.substr(112, 8), fine.substr(112, 8));
            EXPECT_EQ(saved.substr(124, 16), fine.substr(124, 16)) << "the pitch";
        }
        f.expect_outside_unchanged(c.name);
        f.expect_no_temporaries(c.name);
    }
}

// Waits for a file whose name starts with `prefix` to be made in `dir`; false after `seconds`
// or when `ended` says the program is gone.
bool wait_for_new_file(int fd, const std::string& prefix, double seconds, const std::function<bool()>& ended)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    alignas(inotify_event) char buffer[8192];
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) {
            if (ended()) return false;
            continue;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->len > 0 && std::string(e->name).rfind(prefix, 0) == 0) return true;
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    return false;
}

// SIGTERM while a load-and-save batch writes its output: the save is abandoned at its next
// block, the old file stays whole, its temporary is removed, the log says so, and the program
// ends with 128 + 15. The signal is sent the moment the temporary appears.
TEST(SaveProgram, AnEndSignalDuringTheSaveKeepsTheOldFile)
{
    std::mt19937 rng(23);
    const std::string rough =
        dmf_image(2000, 1500, 0.05, [&](size_t) { return float(rng() % 1000000) * 0.00001f; });
    for (const char* output : {"out.dmfz", "out.dmf", "out.stl"}) {
        SCOPED_TRACE(output);
        ProgramFolder f;
        write_file(f.in_start("big.dmf"), rough);
        write_file(f.in_start(output), kOldOutput);
        f.snapshot();
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, f.start.c_str(), IN_CREATE), 0);
        ProgramChild child = start_velmor(f, {"big.dmf", "-O", output});
        const bool saving = wait_for_new_file(watch, std::string(".") + output + ".", 120, [&] {
            siginfo_t info{};
            return ::waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child.pid;
        });
        ::close(watch);
        ASSERT_TRUE(saving) << "the save began: " << f.log();
        ::kill(child.pid, SIGTERM);
        EXPECT_EQ(child.wait(120), kBatchExitSignalBase + SIGTERM) << read_file(f.root.file("run.err"));
        const std::string log = f.log();
        EXPECT_TRUE(text_contains(log, "SIGTERM")) << log;
        EXPECT_TRUE(text_contains(log, "の保存を中止しました。元のファイルはそのままです。")) << log;
        EXPECT_EQ(read_file(f.in_start(output)), kOldOutput);
        f.expect_outside_unchanged(output);
        f.expect_no_temporaries(output);
    }
}

// Under an address-space limit the largest work the program admits is cut and saved in every
// kind, and one a little larger is refused before the cut (exit 7) with nothing saved: a save
// never runs out of memory after the cut. The boundary is found by halving, each try a whole
// run; any other outcome fails at once.
TEST(SaveProgram, UnderAnAddressSpaceLimitAWorkIsSavedOrRefusedBeforeTheCut)
{
    if (kSanitizedBuild) GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
    ProgramOptions limited;
    limited.address_space = uint64_t(200) << 20;
    const std::string program = "%\nT2 M06\nG00 X5. Y5.\nG43 Z40. H02\nG01 Z28. F1000.\nG01 X15.\nG00 Z50.\nM30\n%\n";
    // Tries a work of `width` x 80 mm at pitch 0.02 saved as `output`: true saved, false refused.
    auto attempt = [&](double width, const std::string& output, bool& decided) {
        ProgramFolder f;
        // The cutting workers stay off: the test is of the save.
        edit_ini(f, "threadnc=YES", "threadnc=NO");
        write_file(f.in_start("job.nc"), program);
        write_file(f.in_start("out.dmf"), kOldOutput);
        f.snapshot();
        const std::string box = "-D(" + num_format_fixed(width, 3) + ",80,30,0,0,0)";
        const int rc = run_velmor(f, {box, "-P(0.02,0.02)", "-X6", "-O", output, "job.nc"}, limited, 300);
        const std::string log = f.log();
        const std::string file = output.substr(0, output.find(','));
        decided = false;
        if (rc == 0) {
            EXPECT_GT(fs::file_size(f.in_start(file)), 100u) << output;
            EXPECT_FALSE(text_contains(log, "Memory over")) << log;
        } else if (rc == kBatchExitWork) {
            EXPECT_TRUE(text_contains(log, "Work Size: Memory over! Try again!")) << log;
            EXPECT_FALSE(text_contains(log, "job.nc")) << "refused before the program was cut: " << log;
            EXPECT_EQ(read_file(f.in_start("out.dmf")), kOldOutput);
            if (file != "out.dmf") {
                EXPECT_FALSE(fs::exists(f.in_start(file)));
            }
        } else {
            ADD_FAILURE() << output << " at width " << width << ": exit code " << rc << "\n" << log;
            return false;
        }
        f.expect_no_temporaries(output);
        decided = true;
        return rc == 0;
    };
    double saved = 20, refused = 80;
    bool decided = false;
    ASSERT_TRUE(attempt(saved, "out.dmfz", decided)) << "a small work is saved";
    ASSERT_FALSE(attempt(refused, "out.dmfz", decided)) << "a work past the limit is refused";
    ASSERT_TRUE(decided);
    while (refused - saved > 0.2) {
        const double middle = (saved + refused) / 2;
        const bool ok = attempt(middle, "out.dmfz", decided);
        ASSERT_TRUE(decided) << middle;
        (ok ? saved : refused) = middle;
    }
    for (const char* output : {"out.dmf", "out.dmfz", "out.stl", "out.stl,b", "out.wrl", "out.wrl,z"}) {
        SCOPED_TRACE(output);
        EXPECT_TRUE(attempt(saved, output, decided)) << "saved at width " << saved;
        EXPECT_FALSE(attempt(refused, output, decided)) << "refused at width " << refused;
    }
}

}  // namespace
