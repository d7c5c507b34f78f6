// Explicit little- and big-endian encoding of fixed-width values in byte buffers, whatever the
// host's own order and layout.
#pragma once
#include <bit>
#include <cstdint>

// Writes byte by byte through shifts, so `p` needs no alignment, just room for two bytes: 0x1234
// is stored as 34 12.
inline void le_put_u16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void le_put_u32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}
inline void le_put_u64(uint8_t* p, uint64_t v)
{
    for (int k = 0; k < 8; ++k) p[k] = uint8_t(v >> (8 * k));
}
// The conversion to unsigned wraps, so -1 is stored as FF FF FF FF and le_get_i32 gives -1 back.
inline void le_put_i32(uint8_t* p, int32_t v) { le_put_u32(p, uint32_t(v)); }
// Copies the bit pattern, not the numeric value: 1.0f is stored as 00 00 80 3F.
inline void le_put_f32(uint8_t* p, float v) { le_put_u32(p, std::bit_cast<uint32_t>(v)); }
inline void le_put_f64(uint8_t* p, double v) { le_put_u64(p, std::bit_cast<uint64_t>(v)); }

inline uint16_t le_get_u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t le_get_u32(const uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would
    // reach the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// The low half comes first, so eight bytes must be readable.
inline uint64_t le_get_u64(const uint8_t* p) { return uint64_t(le_get_u32(p)) | (uint64_t(le_get_u32(p + 4)) << 32); }
inline int32_t le_get_i32(const uint8_t* p) { return int32_t(le_get_u32(p)); }
inline float le_get_f32(const uint8_t* p) { return std::bit_cast<float>(le_get_u32(p)); }
inline double le_get_f64(const uint8_t* p) { return std::bit_cast<double>(le_get_u64(p)); }

inline void be_put_u32(uint8_t* p, uint32_t v)
{
    // The shift starts at 24, so 0x12345678 is stored as 12 34 56 78.
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (24 - 8 * k));
}
inline void be_put_f32(uint8_t* p, float v) { be_put_u32(p, std::bit_cast<uint32_t>(v)); }
inline uint32_t be_get_u32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
