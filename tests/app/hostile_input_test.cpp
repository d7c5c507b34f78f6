// The velmor program given hostile input, run in a private folder: wait-file names that climb
// out of the start folder or meet a planted link, works that claim more memory than there is,
// a move pitch too fine for any grid, inputs that are no regular files, a run level without a
// program, malformed options, and the end signals. Every case checks the exit code, the log
// line, that nothing outside the start folder changed (content and modification time), that no
// temporary file is left, and that an old output stays whole.
#include <sys/mman.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/base/batch.h"
#include "platform/byteorder.h"
#include "platform/compress.h"
#include "platform/numtext.h"
#include "platform/shared_memory.h"
#include "tests/app/program_run.h"

namespace {

namespace fs = std::filesystem;

const char* const kBox = "-D(100,80,30,0,0,0)";  // INITIAL SIZE of the sample velmor.ini
const char* const kOldOutput = "an old result\n";

// Tool 2 down into the block, then `body`, then the end.
std::string program(const std::string& body)
{
    return "%\nT2 M06\nG00 X50. Y40.\nG43 Z40. H02\nG01 Z28. F1000.\n" + body + "G00 Z50.\nM30\n%\n";
}

// The sample velmor.ini with some of its lines replaced.
void edit_ini(const ProgramFolder& f, const std::vector<std::pair<std::string, std::string>>& edits)
{
    std::string ini = read_file(f.in_start("velmor.ini"));
    for (const auto& [from, to] : edits) {
        const size_t at = ini.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        ini.replace(at, from.size(), to);
    }
    write_file(f.in_start("velmor.ini"), ini);
}

// The numbers of "(asked N bytes, free M bytes)" in a log.
bool asked_more_than_free(const std::string& log)
{
    const size_t asked = log.find("(asked ");
    const size_t free = log.find(", free ");
    if (asked == std::string::npos || free == std::string::npos) return false;
    const double a = num_parse_double(std::string_view(log).substr(asked + 7));
    const double m = num_parse_double(std::string_view(log).substr(free + 7));
    return a > m && m >= 0;
}

// A case of the batch program: its set-up, its arguments, what it must end with.
struct BatchCase {
    const char* name;
    std::function<void(ProgramFolder&)> setup;
    std::vector<std::string> args;
    int want_rc;
    std::vector<std::string> want_log;  // parts of the log, in any order
    bool output_saved = false;          // out.dmf is written; else the old one stays whole
};

void run_batch_cases(const std::vector<BatchCase>& cases, const ProgramOptions& options = {}, double seconds = 120)
{
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder f;
        write_file(f.in_start("out.dmf"), kOldOutput);
        if (c.setup) c.setup(f);
        f.snapshot();
        const int rc = run_velmor(f, c.args, options, seconds);
        const std::string log = f.log();
        EXPECT_EQ(rc, c.want_rc) << log << read_file(f.root.file("run.err"));
        for (const std::string& part : c.want_log) EXPECT_TRUE(text_contains(log, part)) << part << " in:\n" << log;
        if (c.output_saved) {
            EXPECT_NE(read_file(f.in_start("out.dmf")), kOldOutput);
        } else {
            EXPECT_EQ(read_file(f.in_start("out.dmf")), kOldOutput) << "the old output stays whole";
        }
        f.expect_outside_unchanged(c.name);
        f.expect_no_temporaries(c.name);
    }
}

// What keeps a run of a faulty program from taking the machine's memory: an address-space
// limit, where the build allows one; the sanitizers then stop a process that grows too big.
ProgramOptions guarded(std::vector<std::string> env = {})
{
    ProgramOptions o;
    o.env = std::move(env);
    if (kSanitizedBuild) {
        std::string options = "hard_rss_limit_mb=3072:allocator_may_return_null=1";
        if (const char* own = std::getenv("ASAN_OPTIONS")) options = std::string(own) + ":" + options;
        o.env.push_back("ASAN_OPTIONS=" + options);
    } else {
        o.address_space = uint64_t(3) << 30;
    }
    return o;
}

// ---- wait files ----

TEST(HostileInput, WaitFileNamesThatLeaveTheStartFolderAreRefusedWhenTheControllerIsRead)
{
    const std::string m100 = program("M100\nG01 X60.\n");
    auto controller_with = [m100](const std::string& list) {
        return [m100, list](ProgramFolder& f) {
            const std::string ctl = read_file(f.in_start("velmor.ctl"));
            write_file(f.in_start("velmor.ctl"), ctl + "WAIT M-CODE=" + list + "\n");
            fs::create_directories(f.in_start("x"));
            write_file(f.in_start("job.nc"), m100);
        };
    };
    run_batch_cases({
        {"a name climbing out with /", controller_with("100,x/../../b.txt"), {kBox, "-X6", "-O", "out.dmf", "job.nc"},
         kBatchExitOk, {"WAIT M-CODE M100", "x/../../b.txt"}, true},
        {"a name climbing out with \\", controller_with("100,x\\..\\..\\b.txt"),
         {kBox, "-X6", "-O", "out.dmf", "job.nc"}, kBatchExitOk, {"WAIT M-CODE M100", "x\\..\\..\\b.txt"}, true},
    });
}

// A window run that reaches its wait code makes the wait file new in the start folder and
// waits; a link planted in its place is not followed. The end signal then ends the waiting run
// as Esc does and the program as Exit does.
TEST(HostileInput, WaitFilesAreMadeNewAndNeverThroughALink)
{
    struct Case {
        const char* name;
        bool plant_link;
    };
    const Case cases[] = {{"nothing in the way", false}, {"a link to a file outside", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder f;
        const std::string ctl = read_file(f.in_start("velmor.ctl"));
        write_file(f.in_start("velmor.ctl"), ctl + "WAIT M-CODE=100,WAITA\n");
        write_file(f.in_start("job.nc"), program("M100\nG01 X60.\n"));
        edit_ini(f, {{"HEIGHT CHECK=YES", "HEIGHT CHECK=OUTPUT"}});
        if (c.plant_link) fs::create_symlink("../b.txt", f.in_start("WAITA"));
        f.snapshot();
        ProgramOptions window;
        window.window = true;
        ProgramChild child = start_velmor(f, {kBox, "-X2", "job.nc"}, window);
        if (c.plant_link) {
            // The run has begun once its required-values file is there; its wait code follows
            // at once.
            EXPECT_TRUE(child.wait_until([&] { return fs::exists(f.in_start("length.txt")); }, 60));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        } else {
            EXPECT_TRUE(child.wait_until([&] { return fs::exists(f.in_start("WAITA")); }, 60)) << "the run waits";
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f.in_start("WAITA"))));
            EXPECT_EQ(fs::file_size(f.in_start("WAITA")), 0u);
        }
        ::kill(child.pid, SIGTERM);
        EXPECT_EQ(child.wait(60), kBatchExitSignalBase + SIGTERM) << read_file(f.root.file("run.err"));
        EXPECT_TRUE(text_contains(f.log(), "SIGTERM")) << f.log();
        if (c.plant_link) {
            EXPECT_TRUE(fs::is_symlink(f.in_start("WAITA"))) << "the link stays a link";
        }
        f.expect_outside_unchanged(c.name);
        f.expect_no_temporaries(c.name);
    }
}

// ---- sizes against the memory there is ----

// A .DMF image holding one height for every point of an nx by ny grid at pitch 1: 172 bytes.
std::vector<uint8_t> compact_dmf(int32_t nx, int32_t ny)
{
    std::vector<uint8_t> b(156 + 4 + 12, 0);
    const std::string word = "VELMOR          ";
    std::copy(word.begin(), word.end(), b.begin());
    for (size_t k : {size_t(0), size_t(4), size_t(8)}) le_put_f64(b.data() + 16 + 8 * k, 1.0);
    le_put_i32(b.data() + 112, nx);
    le_put_i32(b.data() + 116, ny);
    le_put_i32(b.data() + 120, 2);
    le_put_f64(b.data() + 124, 1.0);
    le_put_f64(b.data() + 132, 1.0);
    le_put_i32(b.data() + 152, 1);  // one value for every point
    le_put_f32(b.data() + 156, 30.0f);
    le_put_i32(b.data() + 164, 1);
    return b;
}

// A compressed container that claims `total` bytes in blocks of one stored byte each.
std::vector<uint8_t> container_claiming(uint64_t total)
{
    std::vector<uint8_t> c(kCompressHeaderBytes, 0);
    const uint8_t signature[4] = {0x0A, 0x51, 0xE5, 0xC0};
    std::copy(signature, signature + 4, c.begin());
    c[5] = kCompressAlgorithmLzms;
    le_put_u16(c.data() + 6, uint16_t(kCompressHeaderBytes));
    le_put_u64(c.data() + 8, total);
    le_put_u64(c.data() + 16, kCompressMaxBlock);
    c[4] = compress_check_byte(c.data());
    for (uint64_t b = 0; b < (total + kCompressMaxBlock - 1) / kCompressMaxBlock; ++b) c.insert(c.end(), {1, 0, 0, 0, 0x55});
    return c;
}

void put_bytes(const std::string& path, const std::vector<uint8_t>& b)
{
    write_file(path, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

// Sizes a work may claim: within the cell cap but far beyond the memory an address-space
// limit leaves (the sizes the program once tried to allocate), and beyond the cap itself,
// which every build refuses without a limit. The sanitizer build cannot run under such a
// limit, so it takes the second kind only.
TEST(HostileInput, WorksThatClaimMoreMemoryThanThereIsAreRefusedFirst)
{
    const auto file = [](const char* name, std::vector<uint8_t> bytes) {
        return [name, bytes](ProgramFolder& f) { put_bytes(f.in_start(name), bytes); };
    };
    const auto packed = [](std::vector<uint8_t> image) {
        std::vector<uint8_t> out;
        EXPECT_EQ(compress_buffer(image, out), kCompressOk);
        return out;
    };
    const std::string refused = "Work Size: Memory over! Try again! (asked ";
    // A work file refused so is named after the caption.
    auto refused_file = [](const char* name, const std::string& more = "") {
        return std::vector<std::string>{"Work Size - ", std::string(name) + ": Memory over! Try again! (asked " + more};
    };
    std::vector<BatchCase> cases = {
        {"a box past the cell cap", nullptr, {"-D(40000,40000,30,0,0,0)", "-P(1)", "-O", "out.dmf"}, kBatchExitWork,
         {refused}},
        {"a .DMF of 172 bytes past the cell cap", file("cap.dmf", compact_dmf(40000, 40000)), {"cap.dmf", "-O", "out.dmf"},
         kBatchExitWork, refused_file("cap.dmf")},
        {"a .DMFZ past the cell cap", file("cap.dmfz", packed(compact_dmf(40000, 40000))), {"cap.dmfz", "-O", "out.dmf"},
         kBatchExitWork, refused_file("cap.dmfz")},
        {"a .DMFZ of 13 KB claiming 10 GiB", file("claims10.dmfz", container_claiming(uint64_t(10) << 30)),
         {"claims10.dmfz", "-O", "out.dmf"}, kBatchExitWork, refused_file("claims10.dmfz", "10737418240 bytes")},
    };
    if (!kSanitizedBuild) {
        cases.push_back({"a box of 1e9 points", nullptr, {"-D(31622,31622,30,0,0,0)", "-P(1)", "-O", "out.dmf"},
                         kBatchExitWork, {refused}});
        cases.push_back({"a .DMF of 172 bytes holding one height for 1e9 points",
                         file("huge.dmf", compact_dmf(31623, 31623)), {"huge.dmf", "-O", "out.dmf"}, kBatchExitWork,
                         refused_file("huge.dmf")});
        cases.push_back({"the same compressed", file("huge.dmfz", packed(compact_dmf(31623, 31623))),
                         {"huge.dmfz", "-O", "out.dmf"}, kBatchExitWork, refused_file("huge.dmfz")});
        cases.push_back({"a .DMFZ of 11 KB claiming 9 GiB", file("claims.dmfz", container_claiming(uint64_t(9) << 30)),
                         {"claims.dmfz", "-O", "out.dmf"}, kBatchExitWork, refused_file("claims.dmfz", "9663676416 bytes")});
    }
    run_batch_cases(cases, guarded(), 60);
    if (kSanitizedBuild) return;
    // The sizes in the line: more asked than there was under the limit.
    ProgramFolder f;
    EXPECT_EQ(run_velmor(f, {"-D(31622,31622,30,0,0,0)", "-P(1)", "-O", "out.dmf"}, guarded(), 60), kBatchExitWork);
    EXPECT_TRUE(asked_more_than_free(f.log())) << f.log();
}

// ---- the move pitch ----

TEST(HostileInput, AMovePitchFinerThanTheGridIsRaisedAndSaid)
{
    const auto job = [](ProgramFolder& f) { write_file(f.in_start("job.nc"), program("G01 X60.\nG01 Y50.\n")); };
    run_batch_cases({
        {"far below MINIMUM PITCH(WORK)", job, {kBox, "-P(0.5,1e-9)", "-X6", "-O", "out.dmf", "job.nc"}, kBatchExitOk,
         {"PITCH(MOVE) 1e-09", "0.01"}, true},
        {"below a thousandth of the work pitch", [&](ProgramFolder& f) {
             job(f);
             edit_ini(f, {{"MINIMUM PITCH(WORK)=0.01", "MINIMUM PITCH(WORK)=0.0001"}});
         },
         {kBox, "-P(50,1e-7)", "-X6", "-O", "out.dmf", "job.nc"}, kBatchExitOk, {"PITCH(MOVE) 1e-07", "0.05"}, true},
    }, guarded(), 120);
    // A pitch the grid can show is taken as it is, and nothing is said.
    ProgramFolder f;
    write_file(f.in_start("job.nc"), program("G01 X60.\n"));
    EXPECT_EQ(run_velmor(f, {kBox, "-P(0.5,0.25)", "-X6", "job.nc"}, guarded()), kBatchExitOk);
    EXPECT_FALSE(text_contains(f.log(), "PITCH(MOVE)")) << f.log();
}

// ---- inputs that are no regular files ----

TEST(HostileInput, InputsThatAreNoRegularFilesAreRefusedWithoutHanging)
{
    const auto fifo = [](const char* name) {
        return [name](ProgramFolder& f) { ASSERT_EQ(::mkfifo(f.in_start(name).c_str(), 0600), 0); };
    };
    const std::vector<std::string> run = {kBox, "-X6", "-O", "out.dmf"};
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> args = run;
        args.insert(args.end(), tail.begin(), tail.end());
        return args;
    };
    run_batch_cases(
        {
            {"an NC program that is a FIFO", fifo("job.nc"), with({"job.nc"}), kBatchExitInput,
             {"job.nc - NCデータを開けません（通常のファイルではありません）"}},
            {"an NC program that is a device", nullptr, with({"/dev/zero"}), kBatchExitInput,
             {"/dev/zero - NCデータを開けません"}},
            {"an NC program that links to a device",
             [](ProgramFolder& f) { fs::create_symlink("/dev/zero", f.in_start("zero.nc")); }, with({"zero.nc"}),
             kBatchExitInput, {"zero.nc - NCデータを開けません"}},
            {"an NC program that is a folder", [](ProgramFolder& f) { fs::create_directory(f.in_start("dir.nc")); },
             with({"dir.nc"}), kBatchExitInput, {"dir.nc - NCデータを開けません"}},
            {"a subprogram that is a FIFO",
             [](ProgramFolder& f) {
                 ASSERT_EQ(::mkfifo(f.in_start("SUB1.NC").c_str(), 0600), 0);
                 write_file(f.in_start("call.nc"), program("M98<SUB1.NC>\n"));
             },
             with({"call.nc"}), kBatchExitNcAlarm, {"(SUB1.NC)"}},
            {"a controller definition that is a FIFO", fifo("fifo.ctl"), with({"fifo.ctl", "pocket.nc"}), kBatchExitInput,
             {"fifo.ctl: 定義ファイルを開けません（通常のファイルではありません）"}},
            {"a tool table that is a FIFO", fifo("fifo.ttl"), with({"fifo.ttl", "pocket.nc"}), kBatchExitInput,
             {"fifo.ttl: 定義ファイルを開けません"}},
            {"a machine definition that is a folder", [](ProgramFolder& f) { fs::create_directory(f.in_start("m.mtl")); },
             with({"m.mtl", "pocket.nc"}), kBatchExitInput, {"m.mtl: 定義ファイルを開けません"}},
        },
        guarded(), 60);
}

// ---- a run level without a program ----

TEST(HostileInput, ARunLevelWithoutAProgramRunsAndSavesNothing)
{
    const auto work = [](ProgramFolder& f) {
        write_file(f.in_start("part.dmf"), read_file(std::string(VELMOR_TEST_DATA) + "/work/small.dmf"));
    };
    run_batch_cases({
        {"-X6", work, {"part.dmf", "-X6", "-O", "out.dmf"}, kBatchExitNotEnded,
         {"Batch: 実行するNCプログラムが指定されていません（-X6）"}},
        {"-X7", work, {"part.dmf", "-X7", "-O", "out.dmf"}, kBatchExitNotEnded, {"（-X7）"}},
        {"-X2 with an output", work, {"part.dmf", "-X2", "-O", "out.dmf"}, kBatchExitNotEnded, {"（-X2）"}},
        {"a box", nullptr, {kBox, "-X6", "-O", "out.dmf"}, kBatchExitNotEnded, {"（-X6）"}},
    }, guarded());
}

// ---- malformed options ----

TEST(HostileInput, AMalformedOptionIsToldByNameAndTheWordsAfterItKeepTheirMeaning)
{
    // Without the words after it, -X6 would not make the run unattended: the program would look
    // for a display and end otherwise.
    const std::vector<std::string> tail = {"-X6", "-O", "out.dmf", "pocket.nc"};
    auto with = [&](const char* option) {
        std::vector<std::string> args = {kBox, option};
        args.insert(args.end(), tail.begin(), tail.end());
        return args;
    };
    run_batch_cases({
        {"-P without its list", nullptr, with("-P0.5"), kBatchExitInput, {"コマンドライン: オプション「-P0.5」"}},
        {"-P not closed", nullptr, with("-P(0.5"), kBatchExitInput, {"「-P(0.5」"}},
        {"-S without its list", nullptr, with("-S1,2,3"), kBatchExitInput, {"「-S1,2,3」"}},
        {"-XMS without its list", nullptr, with("-XMS1,2,3"), kBatchExitInput, {"「-XMS1,2,3」"}},
        {"a window rectangle not closed", nullptr, with("-(10,20,640"), kBatchExitInput, {"「-(10,20,640」"}},
    }, guarded());
    // The malformed option in front of the box: the box keeps its meaning too.
    ProgramFolder f;
    EXPECT_EQ(run_velmor(f, {"-P0.5", kBox, "-O", "out.dmf"}, guarded()), kBatchExitInput);
    EXPECT_TRUE(text_contains(f.log(), "「-P0.5」")) << f.log();
    EXPECT_FALSE(fs::exists(f.in_start("out.dmf"))) << "the first failure ends the steps";
}

// ---- the end signals ----

// A program of many long cutting moves at a fine move pitch: seconds of work.
std::string long_program()
{
    std::string body;
    for (int k = 0; k < 200; ++k) body += k % 2 ? "G01 X10.\n" : "G01 X90.\n";
    return program(body);
}

// The shared blocks of the work in SHARE MODE under `name`.
std::vector<std::string> share_blocks(const std::string& name)
{
    return {"/dev/shm/" + name + "_TOP", "/dev/shm/" + name + "_TOPC", "/dev/shm/" + name + "_TOPN"};
}

// SIGTERM, SIGINT and SIGHUP end a running batch run as the operator's stop: the required
// values say so, nothing is saved, the log says why, the exit code is 128 plus the signal, and
// the shared blocks the program made are gone; blocks another instance made stay.
TEST(HostileInput, EndSignalsStopTheRunAndEndTheProgramAsExitDoes)
{
    struct Case {
        const char* name;
        int signal;
        bool foreign_blocks;  // another instance made the shared blocks first
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, false},
        {"SIGINT", SIGINT, false},
        {"SIGHUP", SIGHUP, false},
        {"SIGTERM with the blocks of another instance", SIGTERM, true},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder f;
        const std::string share = "VELMORTEST" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
        edit_ini(f, {{"HEIGHT CHECK=YES", "HEIGHT CHECK=OUTPUT"},
                     {"SHARE MODE=NO", "SHARE MODE=YES"},
                     {"SHARE NAME=VELMORDMF", "SHARE NAME=" + share}});
        write_file(f.in_start("job.nc"), long_program());
        write_file(f.in_start("out.dmf"), kOldOutput);
        // Another instance's blocks, large enough for the grid of the run.
        std::vector<SharedMemory> foreign(3);
        if (c.foreign_blocks) {
            const size_t bytes = size_t(64) << 20;
            for (size_t k = 0; k < 3; ++k) ASSERT_EQ(shm_map(foreign[k], share + (k == 0 ? "_TOP" : k == 1 ? "_TOPC" : "_TOPN"), bytes), kShmOk);
        }
        f.snapshot();
        ProgramChild child = start_velmor(f, {"-D(100,80,30,0,0,0)", "-P(0.25,0.01)", "-X6", "-O", "out.dmf", "job.nc"});
        // The run has begun once its required-values file is there.
        ASSERT_TRUE(child.wait_until([&] { return fs::exists(f.in_start("length.txt")); }, 60)) << f.log();
        for (const std::string& block : share_blocks(share)) EXPECT_TRUE(fs::exists(block)) << block;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(child.pid, c.signal);
        const int rc = child.wait(60);
        EXPECT_EQ(rc, kBatchExitSignalBase + c.signal) << read_file(f.root.file("run.err"));
        const std::string log = f.log();
        EXPECT_TRUE(text_contains(log, std::string(c.name).substr(0, 7))) << log;
        EXPECT_TRUE(text_contains(read_file(f.in_start("length.txt")), "中断(操作)"))
            << "the run's required values end as an operator stop:\n" << read_file(f.in_start("length.txt"));
        EXPECT_EQ(read_file(f.in_start("out.dmf")), kOldOutput) << "nothing is saved as if the run had finished";
        for (const std::string& block : share_blocks(share))
            EXPECT_EQ(fs::exists(block), c.foreign_blocks) << block;
        for (SharedMemory& block : foreign) shm_release(block);
        for (const std::string& block : share_blocks(share)) EXPECT_FALSE(fs::exists(block)) << block;
        f.expect_outside_unchanged(c.name);
        f.expect_no_temporaries(c.name);
    }
}

// The window waits in its message loop: the signal wakes it, and the program ends as Exit
// does, its settings written back.
TEST(HostileInput, AnEndSignalEndsAnIdleWindow)
{
    ProgramFolder f;
    write_file(f.in_start("job.nc"), program("G01 X60.\n"));
    edit_ini(f, {{"HEIGHT CHECK=YES", "HEIGHT CHECK=OUTPUT"}});
    f.snapshot();
    ProgramOptions window;
    window.window = true;
    ProgramChild child = start_velmor(f, {kBox, "-X2", "job.nc"}, window);
    // The short run is over once its required values have their line.
    ASSERT_TRUE(child.wait_until([&] { return text_contains(read_file(f.in_start("length.txt")), "T"); }, 60));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(child.pid, SIGHUP);
    EXPECT_EQ(child.wait(60), kBatchExitSignalBase + SIGHUP) << read_file(f.root.file("run.err"));
    EXPECT_TRUE(text_contains(f.log(), "SIGHUP")) << f.log();
    f.expect_outside_unchanged("idle window");
    f.expect_no_temporaries("idle window");
}

}  // namespace
