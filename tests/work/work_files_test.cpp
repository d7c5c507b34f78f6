// Work files on disk: .DMF and .DMFZ saves and loads, refusal of broken compressed files with
// the held work unchanged, no temporary file in the current folder, the same-grid check, the
// messages, saves into a full disk that leave the old file as it was, a compressed file of an
// earlier build that reads and is written again byte for byte, and saves stopped between blocks.
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/byteorder.h"
#include "platform/compress.h"
#include "tests/test_util.h"
#include "tests/work/work_test_util.h"
#include "work/work_files.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& path)
{
    std::string s = read_file(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

void put_bytes(const std::string& path, const std::vector<uint8_t>& b)
{
    write_file(path, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

// A shaped work whose heights do not repeat, so that its files do not shrink much.
void make_rough(TestWork& w, int32_t nx, int32_t ny)
{
    ASSERT_EQ(w.define_block({0, 0, 0}, {double(nx - 1), double(ny - 1), 10}, 1.0), 1);
    std::mt19937 rng(11);
    for (uint32_t i = 0; i < w.grid.cellCount; ++i) {
        w.grid.heights[i] = float(rng() % 100000) * 0.0001f;
        w.grid.paint[i] = uint8_t(rng());
        if (!w.grid.lines.empty()) w.grid.lines[i] = int32_t(rng() % 5000);
    }
    w.grid.shape = 2;
}

DmfSettings save_settings(int level, int intValues)
{
    DmfSettings s;
    s.dmf_save_level = level;
    s.dmf_int_values = intValues;
    return s;
}

size_t entries_in(const std::string& dir)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

// Runs the body with the current folder changed to `dir`.
template <class Body>
void in_folder(const std::string& dir, Body&& body)
{
    std::string back = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
    body();
    std::filesystem::current_path(back);
}

TEST(WorkFiles, CompressedSavesRoundTripExactlyWithoutATemporaryFile) {
    for (int level : {1, 2, 3}) {
        for (int intValues : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "save level " << level << " int " << intValues);
            TempDir dir;
            TestWork src;
            make_rough(src, 60, 40);
            DmfState state;
            const DmfSettings settings = save_settings(level, intValues);
            std::vector<uint8_t> plain;
            ASSERT_EQ(dmf_encode(src.grid, state, level, intValues, plain), kDmfOk);

            in_folder(dir.path, [&] {
                ASSERT_EQ(work_save_file(src.grid, state, settings, kSaveDmf, "work.dmfz", 0), kWorkFileOk);
                EXPECT_EQ(entries_in(dir.path), 1u);  // the target alone
                std::vector<uint8_t> packed = bytes_of("work.dmfz");
                ASSERT_FALSE(packed.empty());
                EXPECT_EQ(packed[0], 0x0A);
                EXPECT_EQ(dmf_is_compressed("work.dmfz"), 1);
                std::vector<uint8_t> image;
                ASSERT_EQ(dmf_decompress_image(packed, UINT64_MAX, image), kWorkFileOk);
                EXPECT_TRUE(image == plain);

                TestWork dst;
                DmfState readState;
                ASSERT_EQ(work_load_dmf("work.dmfz", dst.grid, dst.state, readState, dst.display, dst.define,
                                        DmfSettings{}, dst.nc.link()),
                          kWorkFileOk);
                EXPECT_EQ(entries_in(dir.path), 1u);
                std::vector<uint8_t> again;
                ASSERT_EQ(dmf_encode(dst.grid, readState, level, intValues, again), kDmfOk);
                EXPECT_TRUE(again == plain);
            });
        }
    }
}

TEST(WorkFiles, TheNameChoosesCompressionAndTheFirstByteIsBelieved) {
    TempDir dir;
    TestWork src;
    make_rough(src, 20, 10);
    DmfState state;
    const DmfSettings settings = save_settings(3, 0);
    struct Case { const char* name; bool compressed; };
    const Case cases[] = {{"a.dmfz", true}, {"b.DMFZ", true}, {"c.DmFz", true}, {"d.dmf", false}, {"e.dmz", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(work_save_file(src.grid, state, settings, kSaveDmf, dir.file(c.name), 0), kWorkFileOk);
        EXPECT_EQ(dmf_is_compressed(dir.file(c.name)), c.compressed ? 1 : 0);
        EXPECT_EQ(dmf_name_is_compressed(c.name), c.compressed);
    }
    EXPECT_EQ(bytes_of(dir.file("d.dmf"))[0], 'V');
    EXPECT_EQ(dmf_is_compressed(dir.file("missing.dmf")), 0);

    // A compressed file under a .DMF name loads; a plain one under a .DMFZ name is broken.
    std::filesystem::copy_file(dir.file("a.dmfz"), dir.file("packed.dmf"));
    std::filesystem::copy_file(dir.file("d.dmf"), dir.file("plain.dmfz"));
    TestWork dst;
    DmfState readState;
    EXPECT_EQ(work_load_dmf(dir.file("packed.dmf"), dst.grid, dst.state, readState, dst.display, dst.define,
                            DmfSettings{}, dst.nc.link()),
              kWorkFileOk);
    EXPECT_EQ(heights_of(dst.grid), heights_of(src.grid));
    const WorkSnapshot loaded(dst.grid);
    EXPECT_EQ(work_load_dmf(dir.file("plain.dmfz"), dst.grid, dst.state, readState, dst.display, dst.define,
                            DmfSettings{}, dst.nc.link()),
              kWorkFileBroken);
    EXPECT_TRUE(WorkSnapshot(dst.grid) == loaded);
}

TEST(WorkFiles, BrokenCompressedFilesAreRefusedWithTheWorkUnchanged) {
    TempDir dir;
    TestWork src;
    make_rough(src, 30, 20);
    DmfState state;
    std::vector<uint8_t> plain, good;
    ASSERT_EQ(dmf_encode(src.grid, state, 3, 0, plain), kDmfOk);
    ASSERT_EQ(dmf_compress_image(plain, good), kWorkFileOk);
    auto refix = [](std::vector<uint8_t>& c) { c[4] = compress_check_byte(c.data()); };
    // A container that is sound but holds a .DMF image shorter than its sizes say.
    std::vector<uint8_t> shortImage(plain.begin(), plain.end() - 1), packedShort;
    ASSERT_EQ(dmf_compress_image(shortImage, packedShort), kWorkFileOk);
    std::vector<uint8_t> tenBytes(plain.begin(), plain.begin() + 10), packedTen;
    ASSERT_EQ(dmf_compress_image(tenBytes, packedTen), kWorkFileOk);

    struct Case { const char* what; std::vector<uint8_t> bytes; };
    std::vector<Case> cases;
    auto edited = [&](const char* what, auto edit) {
        std::vector<uint8_t> b = good;
        edit(b);
        cases.push_back({what, b});
    };
    edited("bad check byte", [](std::vector<uint8_t>& c) { c[4] ^= 0x11; });
    edited("wrong algorithm", [&](std::vector<uint8_t>& c) { c[5] = 3; refix(c); });
    edited("truncated block", [](std::vector<uint8_t>& c) { c.resize(c.size() - 7); });
    edited("uncompressed size larger than the blocks", [&](std::vector<uint8_t>& c) {
        le_put_u64(c.data() + 8, le_get_u64(c.data() + 8) + 100);
        refix(c);
    });
    edited("uncompressed size smaller than the block", [&](std::vector<uint8_t>& c) {
        le_put_u64(c.data() + 8, 100);
        refix(c);
    });
    edited("block size past 4 MiB", [&](std::vector<uint8_t>& c) {
        le_put_u64(c.data() + 16, uint64_t(64) << 20);
        refix(c);
    });
    edited("trailing bytes", [](std::vector<uint8_t>& c) { c.insert(c.end(), 3, 0); });
    edited("header only", [](std::vector<uint8_t>& c) { c.resize(kCompressHeaderBytes); });
    edited("first byte alone", [](std::vector<uint8_t>& c) { c.resize(1); });
    cases.push_back({"image one byte short", packedShort});
    cases.push_back({"image of ten bytes", packedTen});

    TestWork held;
    make_rough(held, 9, 7);
    const WorkSnapshot before(held.grid);
    for (const char* name : {"bad.dmfz", "bad.dmf"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " as " << name);
            put_bytes(dir.file(name), c.bytes);
            DmfState readState;
            EXPECT_EQ(work_load_dmf(dir.file(name), held.grid, held.state, readState, held.display, held.define,
                                    DmfSettings{}, held.nc.link()),
                      kWorkFileBroken);
            EXPECT_TRUE(WorkSnapshot(held.grid) == before);
        }
    }
    RecordingMessageHost host;
    work_report_load_result(host, kWorkFileBroken);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Broken Data?");
    EXPECT_EQ(host.boxes[0].caption, "Warning");
}

TEST(WorkFiles, LoadsThatCannotBeHeldOrReadKeepTheWork) {
    TempDir dir;
    TestWork held;
    make_rough(held, 9, 7);
    const WorkSnapshot before(held.grid);
    DmfState state;
    // A grid the memory limit does not allow.
    TestWork big;
    make_rough(big, 200, 100);
    ASSERT_EQ(work_save_file(big.grid, state, save_settings(1, 0), kSaveDmf, dir.file("big.dmf"), 0), kWorkFileOk);
    held.grid.config.memoryLimit = 100000;
    EXPECT_EQ(work_load_dmf(dir.file("big.dmf"), held.grid, held.state, state, held.display, held.define,
                            DmfSettings{}, held.nc.link()),
              kWorkFileNoResources);
    EXPECT_TRUE(WorkSnapshot(held.grid) == before);
    EXPECT_EQ(work_load_dmf(dir.file("none.dmf"), held.grid, held.state, state, held.display, held.define,
                            DmfSettings{}, held.nc.link()),
              kWorkFileWriteError);
    EXPECT_TRUE(WorkSnapshot(held.grid) == before);
}

uint64_t g_available = UINT64_MAX;
uint64_t fake_available() { return g_available; }

// Small files that claim grids the memory cannot hold are refused from what they claim, before
// the grid is allocated or the compressed data decompressed: a compact .DMF holding one height
// for a huge grid, a .DMFZ whose container claims more than there is, and a .DMFZ whose first
// block shows a grid that cannot be held beside its image. The held work stays whole and the
// refusal says what was asked.
TEST(WorkFiles, ClaimedSizesAreCheckedAgainstTheMemoryThereIsBeforeReading) {
    TempDir dir;
    DmfState state;
    TestWork one(4);
    ASSERT_EQ(one.define_block({0, 0, 0}, {3, 3, 1}, 1.0), 1);
    std::vector<uint8_t> compact;
    ASSERT_EQ(dmf_encode(one.grid, state, 1, 0, compact), kDmfOk);
    ASSERT_EQ(compact.size(), kDmfHeaderBytes + 4 + kDmfTrailerBytes) << "one height for every point";
    le_put_i32(compact.data() + 112, 31623);  // nx
    le_put_i32(compact.data() + 116, 31623);  // ny: 1e9 points
    std::vector<uint8_t> packedCompact;
    ASSERT_EQ(dmf_compress_image(compact, packedCompact), kWorkFileOk);

    // A container that claims 9 GiB in blocks of one stored byte each: decompressing it would
    // allocate the claim first.
    std::vector<uint8_t> claims(kCompressHeaderBytes);
    const uint64_t claim = uint64_t(9) << 30, block = kCompressMaxBlock;
    for (size_t k = 0; k < 4; ++k) claims[k] = packedCompact[k];  // the signature
    claims[5] = kCompressAlgorithmLzms;
    le_put_u16(claims.data() + 6, uint16_t(kCompressHeaderBytes));
    le_put_u64(claims.data() + 8, claim);
    le_put_u64(claims.data() + 16, block);
    claims[4] = compress_check_byte(claims.data());
    for (uint64_t b = 0; b < claim / block; ++b) claims.insert(claims.end(), {1, 0, 0, 0, 0x55});

    // A shaped grid whose image is honest but whose layers do not fit beside it.
    TestWork big(4);
    make_rough(big, 300, 200);
    std::vector<uint8_t> image, packedBig;
    ASSERT_EQ(dmf_encode(big.grid, state, 1, 0, image), kDmfOk);
    ASSERT_EQ(dmf_compress_image(image, packedBig), kWorkFileOk);
    const uint64_t bigLayers = work_layer_bytes(big.grid.config, 300, 200);

    TestWork held(4);
    make_rough(held, 9, 7);
    held.grid.config.memoryAvailable = fake_available;
    const WorkSnapshot before(held.grid);
    const uint64_t heldBytes = work_held_bytes(held.grid);
    struct Case {
        const char* what;
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t available;  // what the machine has now
        uint64_t asked;      // what the refusal says was asked
    };
    const Case cases[] = {
        {"compact .DMF of 1e9 points", "compact.dmf", compact, uint64_t(4) << 30,
         work_layer_bytes(held.grid.config, 31623, 31623)},
        {"compact .DMFZ of 1e9 points", "compact.dmfz", packedCompact, uint64_t(4) << 30,
         work_layer_bytes(held.grid.config, 31623, 31623)},
        {"container claiming 9 GiB", "claims.dmfz", claims, uint64_t(4) << 30, claim},
        {"layers that do not fit beside the image", "big.dmfz", packedBig, image.size() + bigLayers - heldBytes - 1,
         bigLayers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_bytes(dir.file(c.name), c.bytes);
        g_available = c.available;
        DmfState readState;
        EXPECT_EQ(work_load_dmf(dir.file(c.name), held.grid, held.state, readState, held.display, held.define,
                                DmfSettings{}, held.nc.link()),
                  kWorkFileNoResources);
        EXPECT_TRUE(WorkSnapshot(held.grid) == before);
        EXPECT_EQ(held.state.refused.bytes, c.asked);
        EXPECT_GT(held.state.refused.bytes, held.state.refused.available);
        EXPECT_LE(held.state.refused.available, c.available + heldBytes);
        RecordingMessageHost host;
        work_report_load_result(host, kWorkFileNoResources, &held.state.refused);
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text.rfind("Memory over! Try again! (asked " + std::to_string(c.asked) + " bytes, free ", 0),
                  0u)
            << host.boxes[0].text;
    }
    // With the memory there, the honest file loads.
    g_available = image.size() + bigLayers;
    DmfState readState;
    EXPECT_EQ(work_load_dmf(dir.file("big.dmfz"), held.grid, held.state, readState, held.display, held.define,
                            DmfSettings{}, held.nc.link()),
              kWorkFileOk);
    EXPECT_EQ(held.grid.nx, 300);
}

// A compressed image longer than its own header says is refused, the held work whole.
TEST(WorkFiles, CompressedImageRunningPastItsClaimIsRefused) {
    TempDir dir;
    TestWork src(4);
    make_rough(src, 30, 20);
    DmfState state;
    std::vector<uint8_t> image;
    ASSERT_EQ(dmf_encode(src.grid, state, 1, 0, image), kDmfOk);
    image.insert(image.end(), 3 * kCompressMinBlock, 0x20);  // more than the header says
    std::vector<uint8_t> packed;
    ASSERT_EQ(dmf_compress_image(image, packed), kWorkFileOk);
    put_bytes(dir.file("long.dmfz"), packed);
    TestWork held;
    make_rough(held, 9, 7);
    const WorkSnapshot before(held.grid);
    DmfState readState;
    std::vector<uint8_t> bytes;
    DmfImage read;
    EXPECT_EQ(dmf_read_file(dir.file("long.dmfz"), readState, held.grid, true, bytes, read), kWorkFileBroken);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(work_load_dmf(dir.file("long.dmfz"), held.grid, held.state, readState, held.display, held.define,
                            DmfSettings{}, held.nc.link()),
              kWorkFileBroken);
    EXPECT_TRUE(WorkSnapshot(held.grid) == before);
}

TEST(WorkFiles, MessagesOfLoadsAndSaves) {
    struct Case { bool save; int rc; const char* text; const char* caption; };
    const Case cases[] = {
        {true, kWorkFileWriteError, "Write Error", "Disk Over?"},
        {true, kWorkFileBroken, "Write Error", "Disk Over?"},
        {true, kWorkFileNoResources, "Please close some applications and try again!", "Resource Over!"},
        {true, kWorkFileNoService, "Please run on Windows 8 or later.", "Compress DMF?"},
        {false, kWorkFileBroken, "Broken Data?", "Warning"},
        {false, kWorkFileNoResources, "Memory over! Try again!", "Work Size"},
        {false, kWorkFileNoService, "Please run on Windows 8 or later.", "Compressed DMF?"},
        {false, kWorkFileWriteError, "The file cannot be read.", "Warning"},
    };
    for (const Case& c : cases) {
        RecordingMessageHost host;
        if (c.save) work_report_save_result(host, c.rc);
        else work_report_load_result(host, c.rc);
        ASSERT_EQ(host.boxes.size(), 1u) << c.rc;
        EXPECT_EQ(host.boxes[0].text, c.text);
        EXPECT_EQ(host.boxes[0].caption, c.caption);
    }
    RecordingMessageHost quiet;
    work_report_save_result(quiet, kWorkFileOk);
    work_report_load_result(quiet, kWorkFileOk);
    EXPECT_TRUE(quiet.boxes.empty());
}

TEST(WorkFiles, WithoutTheCodecCompressedFilesAreRefusedAndPlainOnesServe) {
    TempDir dir;
    TestWork src;
    make_rough(src, 12, 8);
    DmfState ok;
    ASSERT_EQ(work_save_file(src.grid, ok, save_settings(2, 0), kSaveDmf, dir.file("a.dmfz"), 0), kWorkFileOk);
    DmfState missing;
    missing.cab_state = 0;
    write_file(dir.file("b.dmfz"), "old");
    EXPECT_EQ(work_save_file(src.grid, missing, save_settings(2, 0), kSaveDmf, dir.file("b.dmfz"), 0),
              kWorkFileNoService);
    EXPECT_EQ(read_file(dir.file("b.dmfz")), "old");
    EXPECT_EQ(work_save_file(src.grid, missing, save_settings(2, 0), kSaveDmf, dir.file("c.dmf"), 0), kWorkFileOk);

    TestWork held;
    make_rough(held, 5, 5);
    const WorkSnapshot before(held.grid);
    EXPECT_EQ(work_load_dmf(dir.file("a.dmfz"), held.grid, held.state, missing, held.display, held.define,
                            DmfSettings{}, held.nc.link()),
              kWorkFileNoService);
    EXPECT_TRUE(WorkSnapshot(held.grid) == before);
    EXPECT_EQ(work_load_dmf(dir.file("c.dmf"), held.grid, held.state, missing, held.display, held.define,
                            DmfSettings{}, held.nc.link()),
              kWorkFileOk);
    EXPECT_EQ(held.grid.nx, 12);
    // The first test is kept: a state that found the codec keeps it.
    DmfState fresh;
    EXPECT_EQ(dmf_cab_available(fresh), 1);
    EXPECT_EQ(fresh.cab_state, 1);
}

TEST(WorkFiles, SameGridCheck) {
    TempDir dir;
    TestWork w;
    ASSERT_EQ(w.define_block({10, 20, 0}, {19, 24, 3}, 1.0), 1);
    DmfState state;
    ASSERT_EQ(work_save_file(w.grid, state, save_settings(1, 0), kSaveDmf, dir.file("same.dmf"), 0), kWorkFileOk);
    ASSERT_EQ(work_save_file(w.grid, state, save_settings(1, 0), kSaveDmf, dir.file("same.dmfz"), 0), kWorkFileOk);
    const std::vector<uint8_t> base = bytes_of(dir.file("same.dmf"));

    struct Case { const char* what; size_t at; double value; bool isInt; int want; };
    const Case cases[] = {
        {"the same", 0, 0, false, 0},
        {"origin 0.0009 off", 16 + 9 * 8, 10.0009, false, 0},
        {"origin 0.0011 off", 16 + 9 * 8, 10.0011, false, 2},
        {"origin Y 0.0011 off", 16 + 10 * 8, 19.9989, false, 2},
        {"Z origin differs", 16 + 11 * 8, 55.0, false, 0},
        {"another nx", 112, 11, true, 3},
        {"another ny", 116, 7, true, 3},
        {"first pitch one bit off", 124, std::nextafter(1.0, 2.0), false, 4},
        {"second pitch differs", 132, 2.0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = base;
        if (c.at && c.isInt) le_put_i32(b.data() + c.at, int32_t(c.value));
        else if (c.at) le_put_f64(b.data() + c.at, c.value);
        if (c.isInt) b.resize(b.size() + 4096);  // long enough for the other size
        put_bytes(dir.file("other.dmf"), b);
        EXPECT_EQ(dmf_same_grid_check(w.grid, state, dir.file("other.dmf")), c.want);
    }
    EXPECT_EQ(dmf_same_grid_check(w.grid, state, dir.file("same.dmfz")), 0);
    EXPECT_EQ(dmf_same_grid_check(w.grid, state, dir.file("none.dmf")), 1);
    write_file(dir.file("short.dmf"), "VELMOR    ");
    EXPECT_EQ(dmf_same_grid_check(w.grid, state, dir.file("short.dmf")), 1);
}

// Every save kind into a disk that fills up after 8 KiB: each reports a write error, and the
// file it would have replaced keeps every byte.
TEST(WorkFiles, SavesIntoAFullDiskFailAndKeepThePreviousFile) {
    TempDir dir;
    TestWork src;
    make_rough(src, 100, 80);
    struct Case { int kind; const char* name; };
    const Case cases[] = {
        {kSaveDmf, "w.dmf"},         {kSaveDmf, "w.dmfz"},          {kSaveStlText, "t.stl"},
        {kSaveStlIntel, "i.stl"},    {kSaveStlMotorola, "m.stl"},   {kSaveVrmlFacets, "f.wrl"},
        {kSaveVrmlPoints, "p.wrl"},
    };
    for (const Case& c : cases) write_file(dir.file(c.name), std::string(3000, char('a' + c.kind)) + c.name);
    const size_t entries = entries_in(dir.path);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{8192, 8192};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
        DmfState state;
        int failures = 0;
        for (size_t k = 0; k < std::size(cases); ++k) {
            int rc = work_save_file(src.grid, state, save_settings(3, 0), cases[k].kind, dir.file(cases[k].name), 0);
            if (rc != kWorkFileWriteError) failures |= 1 << k;
        }
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bit k: case k did not report a write error";
    for (const Case& c : cases)
        EXPECT_EQ(read_file(dir.file(c.name)), std::string(3000, char('a' + c.kind)) + c.name) << c.name;
    EXPECT_EQ(entries_in(dir.path), entries);

    // The same saves without the limit replace every file.
    DmfState state;
    for (const Case& c : cases) {
        EXPECT_EQ(work_save_file(src.grid, state, save_settings(3, 0), c.kind, dir.file(c.name), 0), kWorkFileOk);
        EXPECT_GT(read_file(dir.file(c.name)).size(), 8192u) << c.name;
    }
    EXPECT_EQ(entries_in(dir.path), entries);
    // A device is not a file to replace.
    EXPECT_EQ(work_save_file(src.grid, state, save_settings(1, 0), kSaveDmf, "/dev/full", 0), kWorkFileWriteError);
}

// A compressed work file of five blocks (a pocket cut at pitch 0.125, SAVE_LEVEL 3, float
// heights) written by an earlier build, before the blocks were packed on several threads: it
// still loads, and saving the work it holds writes the same bytes with any number of threads.
TEST(WorkFiles, ACompressedFileOfAnEarlierBuildLoadsAndIsWrittenAgainTheSame) {
    const std::string fixture = std::string(VELMOR_TEST_DATA) + "/work/pocket_five_blocks.dmfz";
    const std::vector<uint8_t> earlier = bytes_of(fixture);
    ASSERT_EQ(le_get_u64(earlier.data() + 16), uint64_t(1) << 20);
    ASSERT_EQ((le_get_u64(earlier.data() + 8) + (1 << 20) - 1) >> 20, 5u) << "five blocks";
    TestWork w;
    DmfState state;
    ASSERT_EQ(work_load_dmf(fixture, w.grid, w.state, state, w.display, w.define, DmfSettings{}, w.nc.link()),
              kWorkFileOk);
    EXPECT_EQ(w.grid.nx, 801);
    EXPECT_EQ(w.grid.ny, 641);
    EXPECT_DOUBLE_EQ(w.grid.pitch, 0.125);
    EXPECT_EQ(w.grid.topZ, 30.0);
    EXPECT_LT(*std::min_element(w.grid.heights, w.grid.heights + w.grid.cellCount), 30.0f) << "the pocket is cut";
    TempDir dir;
    for (int threads : {1, 2, 3, 8}) {
        SaveControl control;
        control.threads = threads;
        const std::string out = dir.file("again" + std::to_string(threads) + ".dmfz");
        ASSERT_EQ(work_save_file(w.grid, state, save_settings(3, 0), kSaveDmf, out, 0, control), kWorkFileOk);
        EXPECT_TRUE(bytes_of(out) == earlier) << threads << " threads";
    }
}

// A save stopped between blocks, or at its last question right before the rename, leaves the old
// file as it was and no temporary beside it, in every kind.
TEST(WorkFiles, ASaveStoppedBetweenBlocksKeepsTheOldFile) {
    TempDir dir;
    TestWork src;
    make_rough(src, 500, 300);  // every kind writes more than one block
    struct Case { int kind; const char* name; };
    const Case cases[] = {
        {kSaveDmf, "w.dmf"},         {kSaveDmf, "w.dmfz"},          {kSaveStlText, "t.stl"},
        {kSaveStlIntel, "i.stl"},    {kSaveStlMotorola, "m.stl"},   {kSaveVrmlFacets, "f.wrl"},
        {kSaveVrmlPoints, "p.wrl"},
    };
    for (const Case& c : cases) {
        // A save that is never stopped: how often it asks, the last time right before the rename.
        int questions = 0;
        SaveControl counting;
        counting.stop = [&] { return ++questions < 0; };
        DmfState counted;
        ASSERT_EQ(work_save_file(src.grid, counted, save_settings(3, 0), c.kind, dir.file(c.name), 0, counting),
                  kWorkFileOk);
        ASSERT_GE(questions, 3) << c.name;
        for (int stop_at : {0, 1, questions - 1}) {
            SCOPED_TRACE(testing::Message() << c.name << ", stopped at the question " << stop_at);
            write_file(dir.file(c.name), std::string("old ") + c.name);
            const size_t entries = entries_in(dir.path);
            int asked = 0;
            SaveControl control;
            control.threads = 2;
            control.stop = [&] { return asked++ == stop_at; };
            DmfState state;
            EXPECT_EQ(work_save_file(src.grid, state, save_settings(3, 0), c.kind, dir.file(c.name), 0, control),
                      kWorkFileStopped);
            EXPECT_EQ(asked, stop_at + 1) << "nothing is asked after the stop";
            EXPECT_EQ(read_file(dir.file(c.name)), std::string("old ") + c.name);
            EXPECT_EQ(entries_in(dir.path), entries) << "no temporary is left";
        }
    }
}

// The image made in pieces, at any offset and length, is the image made whole: pieces that
// begin and end inside the header, a height, the paint, a line number and the trailer.
TEST(WorkFiles, AnImageMadeInPiecesIsTheWholeImage) {
    TestWork w;
    make_rough(w, 13, 7);
    for (int level : {1, 2, 3}) {
        for (int intValues : {0, 1}) {
            DmfState state;
            std::vector<uint8_t> whole;
            ASSERT_EQ(dmf_encode(w.grid, state, level, intValues, whole), kDmfOk);
            ASSERT_EQ(whole.size(), dmf_image_size(w.grid, level));
            const size_t n = 13 * 7;
            const size_t paint = 156 + 4 * n, lines = paint + n;
            struct Piece { size_t at, length; };
            const Piece pieces[] = {
                {0, 1}, {0, 156}, {10, 150}, {155, 2}, {157, 3}, {158, 9}, {paint - 2, 5}, {paint + 1, 7},
                {lines - 1, 6}, {whole.size() - 13, 13}, {whole.size() - 5, 5}, {3, whole.size() - 3},
            };
            for (const Piece& p : pieces) {
                if (p.at + p.length > whole.size()) continue;
                std::vector<uint8_t> part(p.length, 0xEE);
                dmf_encode_range(w.grid, state, level, intValues, p.at, part);
                EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + std::ptrdiff_t(p.at)))
                    << "level " << level << " int " << intValues << ": " << p.length << " bytes at " << p.at;
            }
        }
    }
}

} // namespace
