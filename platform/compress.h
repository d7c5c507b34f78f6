// LZMS compression of a whole buffer in the container that compressed work files use: a
// 24-byte header, then the data in blocks, each compressed on its own.
//
//   offset size
//    0      4   signature 0x0A 0x51 0xE5 0xC0 (so the first byte is a line feed, which no plain
//               work file starts with)
//    4      1   check byte: the sum, modulo 256, of header bytes 5 to 23
//    5      1   algorithm: 5, LZMS
//    6      2   header size: 24 (uint16, little-endian)
//    8      8   uncompressed size in bytes (uint64, little-endian)
//   16      8   block size in bytes, 1 MiB to 4 MiB (uint64, little-endian)
//   24      -   the blocks: every block but the last holds `block size` bytes of data, the last
//               one the rest; each is a uint32 little-endian stored size followed by that many
//               bytes: the LZMS data, or the data itself when the stored size equals the
//               block's data size (data that does not shrink)
//
// Nothing follows the last block. The codec is wimlib's LZMS compressor and decompressor.
// Every block is compressed on its own, so blocks are compressed in parallel and written in
// order: the bytes do not depend on the number of threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

constexpr int kCompressOk = 1;
constexpr int kCompressNoService = -1;  // no LZMS compressor or decompressor can be made
constexpr int kCompressFailed = -2;     // the data is not a valid container, or the codec failed
constexpr int kCompressNoMemory = -9;
constexpr int kCompressStopped = -4;    // the caller's writer refused the bytes, or it asked to stop

constexpr uint8_t kCompressFirstByte = 0x0A;
constexpr size_t kCompressHeaderBytes = 24;
constexpr uint8_t kCompressAlgorithmLzms = 5;
constexpr uint64_t kCompressMinBlock = uint64_t(1) << 20;
constexpr uint64_t kCompressMaxBlock = uint64_t(4) << 20;
constexpr uint64_t kCompressDefaultBlock = kCompressMinBlock;

// Why a container was refused.
enum class CompressFault {
    none,
    header,      // shorter than the header, or the wrong signature or header size
    check,       // the check byte does not match the header
    algorithm,   // an algorithm other than LZMS
    blockSize,   // a block size outside 1 to 4 MiB
    tooBig,      // the uncompressed size passes the caller's limit
    truncated,   // a block runs past the end, or is missing
    blockLength, // a stored size of 0 or above its block's data size
    trailing,    // bytes after the last block
    codec,       // the LZMS data does not decompress
    memory,
    claim,       // the data's own header claims another size than the container
};

// What decompress_buffer asks once the first block is decompressed, before the output for the
// rest is allocated: that block's data and the uncompressed size the container claims. Returns
// CompressFault::none to go on, else the fault that refuses the container (claim, memory).
using DecompressCheck = std::function<CompressFault(std::span<const uint8_t> first, uint64_t total)>;

// Whether LZMS compressors and decompressors can be made here (1 or 0).
int compress_available();

// A container written while its data is made: the data comes block by block from `read`, the
// container's bytes go out in order through `write`, and no more than a few blocks per thread
// are held at any time, whatever the size.
struct CompressStream {
    uint64_t total = 0;                     // bytes of uncompressed data
    uint64_t blockSize = kCompressDefaultBlock;
    int threads = 1;                        // compressing threads; 1 compresses on the caller's
    // Fills `out` with the data from `offset` on. With more than one thread it is called from
    // several threads at once, each for a block of its own.
    std::function<void(uint64_t offset, std::span<uint8_t> out)> read;
    // Takes the next bytes of the container, on the caller's thread; false stops the stream.
    std::function<bool(std::span<const uint8_t> bytes)> write;
    // Asked on the caller's thread between blocks; true stops the stream. May be empty.
    std::function<bool()> stop;
};

// Compresses a stream. Returns kCompressOk; kCompressStopped when `write` refused or `stop`
// asked; kCompressFailed for a bad block size or a codec failure; kCompressNoMemory when not
// even one thread's compressor and blocks can be had (more threads are only taken as memory
// allows); kCompressNoService. Nothing is written after a failure.
int compress_stream(const CompressStream& stream);

// Memory one compressing thread holds: its LZMS compressor, its data block and two blocks of
// compressed bytes.
uint64_t compress_thread_bytes(uint64_t blockSize = kCompressDefaultBlock);

// The threads worth starting for `total` bytes: at most one per block, `cores` and 8, and only as
// many beyond the first as `available` bytes hold with their compressors, blocks, stack and
// allocator room; at least 1.
int compress_threads_for(uint64_t total, uint64_t blockSize, unsigned cores, uint64_t available);

// Compresses `in` into `out` as a container with blocks of `blockSize` bytes (1 to 4 MiB).
// Returns kCompressOk; kCompressFailed for a bad block size or a codec failure;
// kCompressNoMemory; kCompressNoService. `out` is empty on failure.
int compress_buffer(std::span<const uint8_t> in, std::vector<uint8_t>& out,
                    uint64_t blockSize = kCompressDefaultBlock);

// Decompresses a whole container into `out`. Every size in it is checked against the input
// before anything is allocated, and the uncompressed size against `maxBytes`; with `check`, the
// first block's data is checked against that size before the rest is allocated. Returns
// kCompressOk; kCompressFailed (see `fault`) for a container that is not valid;
// kCompressNoMemory; kCompressNoService. `out` is empty on failure.
int decompress_buffer(std::span<const uint8_t> in, uint64_t maxBytes, std::vector<uint8_t>& out,
                      CompressFault* fault = nullptr, const DecompressCheck& check = {});

// The check byte of a 24-byte header.
uint8_t compress_check_byte(const uint8_t* header);
