// The LZMS block container: exact round trips across block edges, the refusal of every
// malformed container before anything is allocated or decompressed, and the stream packed on
// several threads: the same bytes for every thread count, a bounded number of blocks held, and
// a stop or a refused write that ends it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

#include "platform/byteorder.h"
#include "platform/compress.h"

namespace {

// Bytes that compress (repeating rows of heights) with a little noise, or noise alone.
std::vector<uint8_t> sample(size_t size, bool noise, uint32_t seed = 7)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) out[i] = noise ? uint8_t(rng()) : uint8_t((i % 400) < 4 ? rng() : i % 13);
    return out;
}

void refix_check(std::vector<uint8_t>& c) { c[4] = compress_check_byte(c.data()); }

TEST(CompressContainer, RoundTripsExactlyAcrossBlockEdges) {
    const uint64_t mib = uint64_t(1) << 20;
    struct Case { size_t size; bool noise; uint64_t block; };
    const Case cases[] = {
        {0, false, mib},            // no block at all
        {1, false, mib},            // one byte cannot shrink: stored
        {172, false, mib},
        {mib, false, mib},          // exactly one block
        {mib + 1, false, mib},      // a second block of one byte
        {2 * mib + 12345, false, mib},
        {4 * mib + 100, false, 4 * mib},  // the largest block size
        {mib + 300, true, mib},     // noise: stored blocks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, block " << c.block << (c.noise ? " noise" : ""));
        std::vector<uint8_t> in = sample(c.size, c.noise), packed, out;
        ASSERT_EQ(compress_buffer(in, packed, c.block), kCompressOk);
        ASSERT_GE(packed.size(), kCompressHeaderBytes);
        EXPECT_EQ(packed[0], kCompressFirstByte);
        EXPECT_EQ(packed[5], kCompressAlgorithmLzms);
        EXPECT_EQ(le_get_u64(packed.data() + 8), c.size);
        EXPECT_EQ(le_get_u64(packed.data() + 16), c.block);
        if (c.noise) {
            EXPECT_EQ(packed.size(), kCompressHeaderBytes + 8 + c.size);  // two stored blocks
        } else if (c.size > 1000) {
            EXPECT_LT(packed.size(), c.size / 2);
        }
        CompressFault fault = CompressFault::memory;
        ASSERT_EQ(decompress_buffer(packed, c.size, out, &fault), kCompressOk);
        EXPECT_EQ(fault, CompressFault::none);
        EXPECT_TRUE(out == in);
    }
}

TEST(CompressContainer, BlockSizeOutsideOneToFourMiBIsNotWritten) {
    std::vector<uint8_t> in = sample(1000, false), out;
    EXPECT_EQ(compress_buffer(in, out, (uint64_t(1) << 20) - 1), kCompressFailed);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(compress_buffer(in, out, (uint64_t(4) << 20) + 1), kCompressFailed);
    EXPECT_TRUE(out.empty());
}

TEST(CompressContainer, MalformedContainersAreRefused) {
    const uint64_t mib = uint64_t(1) << 20;
    const std::vector<uint8_t> in = sample(2 * mib + 5000, false);
    std::vector<uint8_t> good;
    ASSERT_EQ(compress_buffer(in, good), kCompressOk);
    const size_t firstBlock = le_get_u32(good.data() + kCompressHeaderBytes);
    ASSERT_LT(firstBlock, mib);  // compressed, not stored

    using Edit = void (*)(std::vector<uint8_t>&);
    struct Case { const char* what; Edit edit; uint64_t limit; CompressFault fault; };
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& c) { c.clear(); }, 0, CompressFault::header},
        {"shorter than the header", [](std::vector<uint8_t>& c) { c.resize(23); }, 0, CompressFault::header},
        {"signature", [](std::vector<uint8_t>& c) { c[1] ^= 1; }, 0, CompressFault::header},
        {"header size", [](std::vector<uint8_t>& c) { le_put_u16(c.data() + 6, 32); refix_check(c); }, 0,
         CompressFault::header},
        {"check byte", [](std::vector<uint8_t>& c) { c[4] ^= 0x40; }, 0, CompressFault::check},
        {"size changed, check byte not", [](std::vector<uint8_t>& c) { c[8] ^= 1; }, 0, CompressFault::check},
        {"algorithm", [](std::vector<uint8_t>& c) { c[5] = 4; refix_check(c); }, 0, CompressFault::algorithm},
        {"block below 1 MiB", [](std::vector<uint8_t>& c) { le_put_u64(c.data() + 16, 65536); refix_check(c); }, 0,
         CompressFault::blockSize},
        {"block above 4 MiB", [](std::vector<uint8_t>& c) { le_put_u64(c.data() + 16, uint64_t(5) << 20); refix_check(c); },
         0, CompressFault::blockSize},
        {"size past the limit", [](std::vector<uint8_t>&) {}, 2 * (uint64_t(1) << 20), CompressFault::tooBig},
        {"size of 2^63", [](std::vector<uint8_t>& c) { le_put_u64(c.data() + 8, uint64_t(1) << 63); refix_check(c); },
         uint64_t(1) << 40, CompressFault::tooBig},
        {"size of 2^63 with no limit: its blocks are missing",
         [](std::vector<uint8_t>& c) { le_put_u64(c.data() + 8, uint64_t(1) << 63); refix_check(c); }, 0,
         CompressFault::truncated},
        {"a block more than the data holds",
         [](std::vector<uint8_t>& c) { le_put_u64(c.data() + 8, le_get_u64(c.data() + 8) + (uint64_t(1) << 20)); refix_check(c); },
         0, CompressFault::truncated},
        {"last block cut short", [](std::vector<uint8_t>& c) { c.pop_back(); }, 0, CompressFault::truncated},
        {"cut inside a size word", [](std::vector<uint8_t>& c) { c.resize(kCompressHeaderBytes + 2); }, 0,
         CompressFault::truncated},
        {"stored size 0", [](std::vector<uint8_t>& c) { le_put_u32(c.data() + kCompressHeaderBytes, 0); }, 0,
         CompressFault::blockLength},
        {"stored size above the block",
         [](std::vector<uint8_t>& c) { le_put_u32(c.data() + kCompressHeaderBytes, (1u << 20) + 1); }, 0,
         CompressFault::blockLength},
        {"trailing byte", [](std::vector<uint8_t>& c) { c.push_back(0); }, 0, CompressFault::trailing},
        {"a block fewer than the data holds",
         [](std::vector<uint8_t>& c) { le_put_u64(c.data() + 8, le_get_u64(c.data() + 8) - 5000); refix_check(c); },
         0, CompressFault::trailing},
        {"garbage LZMS data", [](std::vector<uint8_t>& c) {
             for (size_t i = kCompressHeaderBytes + 4; i < kCompressHeaderBytes + 200; ++i) c[i] = uint8_t(i * 37);
         }, 0, CompressFault::codec},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good, out{1, 2, 3};
        c.edit(bad);
        CompressFault fault = CompressFault::none;
        EXPECT_EQ(decompress_buffer(bad, c.limit ? c.limit : UINT64_MAX, out, &fault), kCompressFailed);
        EXPECT_EQ(fault, c.fault);
        EXPECT_TRUE(out.empty());
    }
}

// The check of the first block comes before the rest is allocated or decompressed: a refusal
// there gives its own fault even when a later block is broken, and the check sees the first
// block's data with the size the container claims.
TEST(CompressContainer, TheFirstBlockIsCheckedBeforeTheRest) {
    const uint64_t mib = uint64_t(1) << 20;
    const std::vector<uint8_t> in = sample(3 * mib + 100, false);
    std::vector<uint8_t> good;
    ASSERT_EQ(compress_buffer(in, good), kCompressOk);
    // The second block's LZMS data made garbage.
    std::vector<uint8_t> brokenLater = good;
    const size_t second = kCompressHeaderBytes + 4 + le_get_u32(good.data() + kCompressHeaderBytes);
    ASSERT_LT(le_get_u32(good.data() + second), mib) << "the second block is compressed";
    for (size_t i = second + 4; i < second + 200; ++i) brokenLater[i] = uint8_t(i * 37);

    struct Case { const char* what; bool brokenTail; CompressFault answer; int rc; CompressFault fault; };
    const Case cases[] = {
        {"accepted", false, CompressFault::none, kCompressOk, CompressFault::none},
        {"accepted, then a broken block", true, CompressFault::none, kCompressFailed, CompressFault::codec},
        {"another size claimed", true, CompressFault::claim, kCompressFailed, CompressFault::claim},
        {"cannot be held", true, CompressFault::memory, kCompressNoMemory, CompressFault::memory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        size_t seen = 0;
        uint64_t claimed = 0;
        bool firstBytesMatch = false;
        const DecompressCheck check = [&](std::span<const uint8_t> first, uint64_t total) {
            ++calls;
            seen = first.size();
            claimed = total;
            firstBytesMatch = std::equal(first.begin(), first.end(), in.begin());
            return c.answer;
        };
        std::vector<uint8_t> out;
        CompressFault fault = CompressFault::none;
        EXPECT_EQ(decompress_buffer(c.brokenTail ? brokenLater : good, UINT64_MAX, out, &fault, check), c.rc);
        EXPECT_EQ(fault, c.fault);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen, size_t(mib));
        EXPECT_EQ(claimed, in.size());
        EXPECT_TRUE(firstBytesMatch);
        EXPECT_EQ(out.empty(), c.rc != kCompressOk);
        if (c.rc == kCompressOk) {
            EXPECT_TRUE(out == in);
        }
    }
}

TEST(CompressContainer, TheCodecIsAvailable) {
    EXPECT_EQ(compress_available(), 1);
}

} // namespace

// A stream of `in` with `threads`, collected; `read` records the blocks it was asked for.
struct Collected {
    std::vector<uint8_t> bytes;
    int rc = 0;
    int writes = 0;
    std::atomic<int> reads{0};
    int most_unwritten = 0;  // the most blocks read and not yet written, seen at a write
};

void stream_into(Collected& c, std::span<const uint8_t> in, int threads, uint64_t block = uint64_t(1) << 20,
                 std::function<bool(int)> accept = {}, std::function<bool()> stop = {})
{
    CompressStream s;
    s.total = in.size();
    s.blockSize = block;
    s.threads = threads;
    s.read = [&](uint64_t offset, std::span<uint8_t> out) {
        std::copy_n(in.begin() + std::ptrdiff_t(offset), out.size(), out.begin());
        ++c.reads;
    };
    s.write = [&](std::span<const uint8_t> bytes) {
        if (accept && !accept(c.writes)) return false;
        // The header is the first write; each write after it is one block.
        c.most_unwritten = std::max(c.most_unwritten, c.reads.load() - (c.writes - 1));
        ++c.writes;
        c.bytes.insert(c.bytes.end(), bytes.begin(), bytes.end());
        return true;
    };
    s.stop = std::move(stop);
    c.rc = compress_stream(s);
}

// The container's bytes are the same for every thread count, and so is what they decompress to.
TEST(CompressStream, TheBytesDoNotDependOnTheThreads) {
    const uint64_t mib = uint64_t(1) << 20;
    struct Case { size_t size; bool noise; uint64_t block; };
    const Case cases[] = {
        {0, false, mib}, {1, false, mib}, {mib, false, mib}, {3 * mib + 77, false, mib},
        {3 * mib + 5, true, mib},  // stored blocks
        {5 * mib + 3, false, 4 * mib},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> in = sample(c.size, c.noise, 11);
        std::vector<uint8_t> serial;
        ASSERT_EQ(compress_buffer(in, serial, c.block), kCompressOk);
        for (int threads : {1, 3, 20}) {
            SCOPED_TRACE(testing::Message() << c.size << " bytes, " << threads << " threads");
            Collected got;
            stream_into(got, in, threads, c.block);
            ASSERT_EQ(got.rc, kCompressOk);
            EXPECT_TRUE(got.bytes == serial);
            EXPECT_EQ(got.reads.load(), int((c.size + c.block - 1) / c.block)) << "every block is read once";
            std::vector<uint8_t> back;
            ASSERT_EQ(decompress_buffer(got.bytes, c.size, back), kCompressOk);
            EXPECT_TRUE(back == in);
        }
    }
}

// However many blocks there are, no more are held than two per thread: a block is read only into
// a free slot, and the slots go round in block order.
TEST(CompressStream, HoldsNoMoreThanTwoBlocksPerThread) {
    const std::vector<uint8_t> in = sample(12 * (size_t(1) << 20) + 1, false, 5);
    for (int threads : {1, 2, 4}) {
        Collected got;
        // A slow writer lets the threads run ahead as far as they can.
        stream_into(got, in, threads, uint64_t(1) << 20, [](int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return true;
        });
        ASSERT_EQ(got.rc, kCompressOk) << threads;
        EXPECT_LE(got.most_unwritten, std::max(2 * threads, 1)) << threads << " threads";
        EXPECT_GE(got.most_unwritten, 1) << threads << " threads";
    }
}

// A writer that refuses, or a stop asked, ends the stream at once: nothing is written after it.
TEST(CompressStream, ARefusedWriteOrAStopEndsTheStream) {
    const std::vector<uint8_t> in = sample(12 * (size_t(1) << 20), false, 9);
    struct Case { const char* what; int refuse_at; int stop_at; };
    const Case cases[] = {
        {"the header refused", 0, -1},
        {"the third block refused", 3, -1},
        {"stop before the first block", -1, 0},
        {"stop before the fifth block", -1, 4},
    };
    for (const Case& c : cases) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << threads << " threads");
            Collected got;
            int asked = 0;
            stream_into(
                got, in, threads, uint64_t(1) << 20, [&](int n) { return n != c.refuse_at; },
                [&] { return asked++ == c.stop_at; });
            EXPECT_EQ(got.rc, kCompressStopped);
            const int wanted = c.refuse_at >= 0 ? c.refuse_at : c.stop_at + 1;  // the header is write 0
            EXPECT_EQ(got.writes, wanted);
            if (c.stop_at >= 0) {
                EXPECT_EQ(asked, c.stop_at + 1) << "nothing is asked after the stop";
            }
        }
    }
}

// Threads: no more than the blocks, the cores and 8, and beyond the first only as many as the
// memory holds with what each takes.
TEST(CompressStream, ThreadsFollowTheBlocksTheCoresAndTheMemory) {
    const uint64_t mib = uint64_t(1) << 20;
    const uint64_t each = compress_thread_bytes(mib) + (uint64_t(72) << 20);
    struct Case { const char* what; uint64_t total; unsigned cores; uint64_t available; int want; };
    const Case cases[] = {
        {"one block", mib, 8, UINT64_MAX, 1},
        {"three blocks", 3 * mib, 8, UINT64_MAX, 3},
        {"the cores", 100 * mib, 3, UINT64_MAX, 3},
        {"at most 8", 100 * mib, 15, UINT64_MAX, 8},
        {"the memory of five", 100 * mib, 15, 5 * each + 1, 5},
        {"no memory: the caller's thread", 100 * mib, 15, 0, 1},
        {"nothing to pack", 0, 8, UINT64_MAX, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(compress_threads_for(c.total, mib, c.cores, c.available), c.want) << c.what;
    EXPECT_GT(compress_thread_bytes(mib), 3 * mib) << "the compressor's own memory counts";
}
