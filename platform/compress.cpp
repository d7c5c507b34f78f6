// The block container of compressed work files over wimlib's LZMS codec.
#include "platform/compress.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <wimlib.h>

#include "platform/byteorder.h"

namespace {

constexpr uint8_t kSignature[4] = {0x0A, 0x51, 0xE5, 0xC0};

int refuse(CompressFault* out, CompressFault why, std::vector<uint8_t>& data)
{
    if (out) *out = why;
    data.clear();
    data.shrink_to_fit();
    return why == CompressFault::memory ? kCompressNoMemory : kCompressFailed;
}

bool grow(std::vector<uint8_t>& v, size_t size)
{
    try {
        v.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

struct Compressor {
    wimlib_compressor* handle = nullptr;
    ~Compressor() { wimlib_free_compressor(handle); }
};
struct Decompressor {
    wimlib_decompressor* handle = nullptr;
    ~Decompressor() { wimlib_free_decompressor(handle); }
};

constexpr int kMaxThreads = 8;
// Address space a compressing thread takes beside its buffers: its stack and the allocator's
// arena of the thread, which an address-space limit counts although little of it is used.
constexpr uint64_t kThreadAddressBytes = uint64_t(72) << 20;

void put_header(uint8_t* h, uint64_t total, uint64_t blockSize)
{
    std::fill(h, h + kCompressHeaderBytes, uint8_t(0));
    for (int k = 0; k < 4; ++k) h[k] = kSignature[k];
    h[5] = kCompressAlgorithmLzms;
    le_put_u16(h + 6, uint16_t(kCompressHeaderBytes));
    le_put_u64(h + 8, total);
    le_put_u64(h + 16, blockSize);
    h[4] = compress_check_byte(h);
}

// One block as the container stores it, into `out` (room for 4 + size bytes): the size word,
// then the LZMS data, or the data itself when compressing does not make it smaller. Returns
// the bytes put.
size_t pack_block(wimlib_compressor* c, const uint8_t* in, size_t size, uint8_t* out)
{
    size_t packed = size > 1 ? wimlib_compress(in, size, out + 4, size - 1, c) : 0;
    if (packed == 0) {
        std::copy(in, in + size, out + 4);
        packed = size;
    }
    le_put_u32(out, uint32_t(packed));
    return 4 + packed;
}

// What one compressing thread holds: its compressor and data block, and two slots of packed
// blocks waiting for the writer.
struct ThreadUnit {
    Compressor compressor;
    std::vector<uint8_t> data;
};

// A packed block on its way to the writer. Slot k takes the blocks k, k + slots, k + 2 slots
// ... in turn, so a thread never takes a slot that an earlier block still needs.
struct Slot {
    enum State { free, busy, done };
    std::vector<uint8_t> bytes;
    size_t size = 0;
    uint64_t expect = 0;  // the block this slot takes next
    State state = free;
};

// Makes as many units and slots as memory allows, up to `wanted`. Returns the number made (0
// with `rc` set when not even one could be had).
int make_units(int wanted, uint64_t blockSize, std::vector<ThreadUnit>& units, std::vector<Slot>& slots, int& rc)
{
    units = std::vector<ThreadUnit>(size_t(wanted));
    int made = 0;
    rc = kCompressOk;
    for (; made < wanted; ++made) {
        ThreadUnit& u = units[size_t(made)];
        const int created = wimlib_create_compressor(WIMLIB_COMPRESSION_TYPE_LZMS, size_t(blockSize), 0, &u.compressor.handle);
        if (created != 0) {
            if (made == 0) rc = created == WIMLIB_ERR_NOMEM ? kCompressNoMemory : kCompressNoService;
            break;
        }
        if (!grow(u.data, size_t(blockSize))) {
            if (made == 0) rc = kCompressNoMemory;
            break;
        }
    }
    units.resize(size_t(made));
    if (made == 0) return 0;
    for (int k = 0; k < 2 * made; ++k) {
        Slot s;
        if (!grow(s.bytes, size_t(blockSize) + 4)) break;
        s.expect = uint64_t(k);
        slots.push_back(std::move(s));
    }
    if (slots.empty()) {
        units.clear();
        rc = kCompressNoMemory;
        return 0;
    }
    // Every thread beyond the slots would only wait.
    made = std::min<int>(made, int(slots.size()));
    units.resize(size_t(made));
    return made;
}

// The blocks on the caller's thread alone.
int stream_serial(const CompressStream& s, uint64_t blocks, ThreadUnit& unit, Slot& slot)
{
    for (uint64_t b = 0; b < blocks; ++b) {
        if (s.stop && s.stop()) return kCompressStopped;
        const uint64_t from = b * s.blockSize;
        const size_t size = size_t(std::min(s.blockSize, s.total - from));
        s.read(from, std::span<uint8_t>(unit.data.data(), size));
        const size_t packed = pack_block(unit.compressor.handle, unit.data.data(), size, slot.bytes.data());
        if (!s.write(std::span<const uint8_t>(slot.bytes.data(), packed))) return kCompressStopped;
    }
    return kCompressOk;
}

// Threads take the blocks in order and pack them into the slots; the caller writes the slots
// in block order and hands each slot on to the block after next.
class ParallelStream {
public:
    ParallelStream(const CompressStream& s, uint64_t blocks, std::vector<ThreadUnit>& units, std::vector<Slot>& slots)
        : s_(s), blocks_(blocks), units_(units), slots_(slots)
    {
    }

    // Returns kCompressOk, kCompressStopped, or -1 when no thread could be started.
    int run()
    {
        std::vector<std::thread> threads;
        for (size_t k = 0; k < units_.size(); ++k) {
            try {
                threads.emplace_back([this, k] { pack(units_[k]); });
            } catch (const std::system_error&) {
                break;
            }
        }
        if (threads.empty()) return -1;
        const int rc = write_in_order();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads) t.join();
        return rc;
    }

private:
    void pack(ThreadUnit& unit)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (quit_ || next_ >= blocks_) return;
            const uint64_t b = next_++;
            Slot& slot = slots_[size_t(b % slots_.size())];
            changed_.wait(lock, [&] { return quit_ || (slot.state == Slot::free && slot.expect == b); });
            if (quit_) return;
            slot.state = Slot::busy;
            lock.unlock();
            const uint64_t from = b * s_.blockSize;
            const size_t size = size_t(std::min(s_.blockSize, s_.total - from));
            s_.read(from, std::span<uint8_t>(unit.data.data(), size));
            const size_t packed = pack_block(unit.compressor.handle, unit.data.data(), size, slot.bytes.data());
            lock.lock();
            slot.size = packed;
            slot.state = Slot::done;
            changed_.notify_all();
        }
    }

    int write_in_order()
    {
        for (uint64_t b = 0; b < blocks_; ++b) {
            if (s_.stop && s_.stop()) return kCompressStopped;
            Slot& slot = slots_[size_t(b % slots_.size())];
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return slot.state == Slot::done && slot.expect == b; });
            }
            // The slot is the writer's until it is handed on: no thread touches a done slot.
            if (!s_.write(std::span<const uint8_t>(slot.bytes.data(), slot.size))) return kCompressStopped;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                slot.state = Slot::free;
                slot.expect = b + slots_.size();
            }
            changed_.notify_all();
        }
        return kCompressOk;
    }

    const CompressStream& s_;
    const uint64_t blocks_;
    std::vector<ThreadUnit>& units_;
    std::vector<Slot>& slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t next_ = 0;
    bool quit_ = false;
};

} // namespace

uint8_t compress_check_byte(const uint8_t* header)
{
    unsigned sum = 0;
    for (size_t k = 5; k < kCompressHeaderBytes; ++k) sum += header[k];
    return uint8_t(sum);
}

int compress_available()
{
    Compressor c;
    Decompressor d;
    if (wimlib_create_compressor(WIMLIB_COMPRESSION_TYPE_LZMS, kCompressMinBlock, 0, &c.handle) != 0) return 0;
    if (wimlib_create_decompressor(WIMLIB_COMPRESSION_TYPE_LZMS, kCompressMinBlock, &d.handle) != 0) return 0;
    return 1;
}

uint64_t compress_thread_bytes(uint64_t blockSize)
{
    return wimlib_get_compressor_needed_memory(WIMLIB_COMPRESSION_TYPE_LZMS, size_t(blockSize), 0) + blockSize +
           2 * (blockSize + 4);
}

int compress_threads_for(uint64_t total, uint64_t blockSize, unsigned cores, uint64_t available)
{
    if (blockSize == 0) return 1;
    const uint64_t blocks = (total + blockSize - 1) / blockSize;
    uint64_t n = std::min<uint64_t>({blocks, uint64_t(std::max(cores, 1u)), uint64_t(kMaxThreads)});
    const uint64_t perThread = compress_thread_bytes(blockSize) + kThreadAddressBytes;
    n = std::min(n, available / perThread);
    return int(std::max<uint64_t>(n, 1));
}

int compress_stream(const CompressStream& s)
{
    if (s.blockSize < kCompressMinBlock || s.blockSize > kCompressMaxBlock || !s.read || !s.write) return kCompressFailed;
    const uint64_t blocks = (s.total + s.blockSize - 1) / s.blockSize;
    const int wanted = int(std::clamp<uint64_t>(std::min<uint64_t>(uint64_t(std::max(s.threads, 1)), blocks), 1, kMaxThreads));
    std::vector<ThreadUnit> units;
    std::vector<Slot> slots;
    int rc = kCompressOk;
    if (make_units(wanted, s.blockSize, units, slots, rc) == 0) return rc;

    uint8_t header[kCompressHeaderBytes];
    put_header(header, s.total, s.blockSize);
    if (!s.write(std::span<const uint8_t>(header, sizeof header))) return kCompressStopped;
    if (units.size() > 1) {
        ParallelStream parallel(s, blocks, units, slots);
        rc = parallel.run();
        if (rc != -1) return rc;
    }
    return stream_serial(s, blocks, units[0], slots[0]);
}

int compress_buffer(std::span<const uint8_t> in, std::vector<uint8_t>& out, uint64_t blockSize)
{
    out.clear();
    if (blockSize < kCompressMinBlock || blockSize > kCompressMaxBlock) return kCompressFailed;
    // The worst case, every block stored: the data, the header and one size word per block.
    const uint64_t blocks = (in.size() + blockSize - 1) / blockSize;
    try {
        out.reserve(kCompressHeaderBytes + size_t(blocks) * 4 + in.size());
    } catch (const std::bad_alloc&) {
        return kCompressNoMemory;
    }
    CompressStream s;
    s.total = in.size();
    s.blockSize = blockSize;
    s.read = [&](uint64_t offset, std::span<uint8_t> to) {
        std::copy_n(in.begin() + std::ptrdiff_t(offset), to.size(), to.begin());
    };
    s.write = [&](std::span<const uint8_t> bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return true;
    };
    const int rc = compress_stream(s);
    if (rc != kCompressOk) {
        out.clear();
        out.shrink_to_fit();
    }
    return rc;
}

int decompress_buffer(std::span<const uint8_t> in, uint64_t maxBytes, std::vector<uint8_t>& out,
                      CompressFault* fault, const DecompressCheck& check)
{
    out.clear();
    if (fault) *fault = CompressFault::none;
    if (in.size() < kCompressHeaderBytes) return refuse(fault, CompressFault::header, out);
    const uint8_t* h = in.data();
    for (int k = 0; k < 4; ++k)
        if (h[k] != kSignature[k]) return refuse(fault, CompressFault::header, out);
    if (le_get_u16(h + 6) != kCompressHeaderBytes) return refuse(fault, CompressFault::header, out);
    if (h[4] != compress_check_byte(h)) return refuse(fault, CompressFault::check, out);
    if (h[5] != kCompressAlgorithmLzms) return refuse(fault, CompressFault::algorithm, out);
    uint64_t total = le_get_u64(h + 8);
    uint64_t blockSize = le_get_u64(h + 16);
    if (blockSize < kCompressMinBlock || blockSize > kCompressMaxBlock) return refuse(fault, CompressFault::blockSize, out);
    if (total > maxBytes || total > SIZE_MAX) return refuse(fault, CompressFault::tooBig, out);

    // Walk the block sizes first: a container whose blocks do not fill the input exactly is
    // refused before the output is allocated.
    uint64_t blocks = (total + blockSize - 1) / blockSize;
    size_t at = kCompressHeaderBytes;
    for (uint64_t b = 0; b < blocks; ++b) {
        uint64_t size = std::min(blockSize, total - b * blockSize);
        if (in.size() - at < 4) return refuse(fault, CompressFault::truncated, out);
        uint32_t stored = le_get_u32(in.data() + at);
        if (stored == 0 || stored > size) return refuse(fault, CompressFault::blockLength, out);
        if (in.size() - at - 4 < stored) return refuse(fault, CompressFault::truncated, out);
        at += 4 + stored;
    }
    if (at != in.size()) return refuse(fault, CompressFault::trailing, out);

    Decompressor d;
    int rc = wimlib_create_decompressor(WIMLIB_COMPRESSION_TYPE_LZMS, size_t(blockSize), &d.handle);
    if (rc == WIMLIB_ERR_NOMEM) return refuse(fault, CompressFault::memory, out);
    if (rc != 0) {
        if (fault) *fault = CompressFault::codec;
        return kCompressNoService;
    }
    at = kCompressHeaderBytes;
    for (uint64_t b = 0; b < blocks; ++b) {
        size_t from = size_t(b * blockSize);
        size_t size = size_t(std::min(blockSize, total - b * blockSize));
        // The first block alone comes out before the data can say whether the claimed size is
        // its own and whether it can be held; only then is the whole output allocated.
        if (b <= 1 && !grow(out, b == 0 ? size : size_t(total))) return refuse(fault, CompressFault::memory, out);
        uint32_t stored = le_get_u32(in.data() + at);
        const uint8_t* data = in.data() + at + 4;
        if (stored == size) {
            std::copy(data, data + size, out.data() + from);
        } else if (wimlib_decompress(data, stored, out.data() + from, size, d.handle) != 0) {
            return refuse(fault, CompressFault::codec, out);
        }
        at += 4 + stored;
        if (b == 0 && check) {
            const CompressFault why = check(std::span<const uint8_t>(out.data(), size), total);
            if (why != CompressFault::none) return refuse(fault, why, out);
        }
    }
    return kCompressOk;
}
