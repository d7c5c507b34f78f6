// What the definition readers keep about their files: whether each was read and the last-write
// time it had then, so that the reload watch can tell an outside change from the program's own.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

enum DefFileIndex : int32_t {
    kDefToolTable = 0,
    kDefHolderFile = 1,
    kDefController = 2,
    kDefMachine = 3,
};

struct DefFileStatus {
    // Per file: 1 read, -1 its reader did not open it, 0 not read or the missing file already told.
    std::array<int32_t, 4> def_file_status{};
    // Per file: the last-write time taken when it was read, nanoseconds since the epoch; 0 none.
    std::array<int64_t, 4> def_file_time{};
};

// The last-write time of a file in nanoseconds since the epoch; 0 when it cannot be had.
int64_t def_file_write_time(std::string_view path);
