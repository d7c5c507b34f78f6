// The block container of compressed work files over wimlib's LZMS codec.
#include "platform/compress.h"

#include <algorithm>
#include <new>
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

int compress_buffer(std::span<const uint8_t> in, std::vector<uint8_t>& out, uint64_t blockSize)
{
    out.clear();
    if (blockSize < kCompressMinBlock || blockSize > kCompressMaxBlock) return kCompressFailed;
    Compressor c;
    int rc = wimlib_create_compressor(WIMLIB_COMPRESSION_TYPE_LZMS, size_t(blockSize), 0, &c.handle);
    if (rc == WIMLIB_ERR_NOMEM) return kCompressNoMemory;
    if (rc != 0) return kCompressNoService;

    // The worst case, every block stored: the data, the header and one size word per block.
    uint64_t blocks = (in.size() + blockSize - 1) / blockSize;
    if (!grow(out, kCompressHeaderBytes + size_t(blocks) * 4 + in.size())) {
        out.clear();
        return kCompressNoMemory;
    }
    uint8_t* h = out.data();
    for (int k = 0; k < 4; ++k) h[k] = kSignature[k];
    h[5] = kCompressAlgorithmLzms;
    le_put_u16(h + 6, uint16_t(kCompressHeaderBytes));
    le_put_u64(h + 8, in.size());
    le_put_u64(h + 16, blockSize);
    h[4] = compress_check_byte(h);

    size_t at = kCompressHeaderBytes;
    for (size_t from = 0; from < in.size(); from += size_t(blockSize)) {
        size_t size = std::min<size_t>(size_t(blockSize), in.size() - from);
        uint8_t* sizeWord = out.data() + at;
        uint8_t* data = sizeWord + 4;
        // Only a result smaller than the block counts as compressed; anything else is stored.
        size_t packed = size > 1 ? wimlib_compress(in.data() + from, size, data, size - 1, c.handle) : 0;
        if (packed == 0) {
            std::copy(in.begin() + std::ptrdiff_t(from), in.begin() + std::ptrdiff_t(from + size), data);
            packed = size;
        }
        le_put_u32(sizeWord, uint32_t(packed));
        at += 4 + packed;
    }
    out.resize(at);
    return kCompressOk;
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
