// The memory this process can have now, for the size checks made before a large allocation: the
// system's available memory, and no more than the room left under the process's address-space
// limit.
#pragma once
#include <cstdint>
#include <string_view>

// Bytes of memory this process can have now: MemAvailable of /proc/meminfo, lowered to what
// RLIMIT_AS leaves above the process's present size (VmSize of /proc/self/status). UINT64_MAX
// when neither is known.
uint64_t mem_available_now();

// The value of a "Key:   123 kB" line of a /proc text in bytes, or UINT64_MAX when the key is
// missing or its number does not read.
uint64_t mem_parse_kib_line(std::string_view text, std::string_view key);

// What an address-space limit of `limitBytes` leaves to a process of `sizeBytes` (0 when it is
// already at or above it); UINT64_MAX for no limit.
uint64_t mem_room_under_limit(uint64_t limitBytes, uint64_t sizeBytes);
