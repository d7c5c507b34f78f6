// Definition files: their read status and last-write times, and the small helpers every
// definition reader shares (line reading, keyword matching, bounded number conversions).
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Index of a definition file in DefFileState.
enum DefFileIndex : int32_t {
    kDefFileToolTable = 0,
    kDefFileHolder = 1,  // the holder file named by the tool table's own ATL line
    kDefFileController = 2,
    kDefFileMachine = 3,
};

struct DefFileState {
    // 1 read, -1 its reader did not open it, 0 not read (or the missing file has been told).
    std::array<int32_t, 4> def_file_status{};
    // Last-write time taken when the file was read, nanoseconds since the epoch.
    std::array<int64_t, 4> def_file_time{};
    // Its size in bytes then; -1 when not taken.
    std::array<int64_t, 4> def_file_size{-1, -1, -1, -1};
};

// Opens a definition file for reading with the stored-path rules; null when it does not open
// or is not a regular file (a folder named by mistake).
FILE* txt_open_def_file(std::string_view path);

// Reads one line as the definition readers see it: at most bufferSize - 1 bytes, up to and
// including a line feed; a CR LF pair is read as one line feed, as a text-mode read on the
// system the files come from gives it. A line longer than that is split. False at the end of
// the file when nothing was read.
bool txt_read_def_line(FILE* file, std::string& line, size_t bufferSize);

// The last-write time of a file in nanoseconds since the epoch; 0 when it cannot be had.
int64_t def_file_write_time(std::string_view path);

// Takes the last-write time of an open file; false (and `time` unchanged) when it has none.
// With `size`, its size in bytes is taken too.
bool txt_file_write_time(FILE* file, int64_t& time, int64_t* size = nullptr);

// Records the last-write time and size of the file at `path` as read for `file` (a kDefFile
// index); 0 and -1 when it cannot be had.
void def_file_record(DefFileState& files, int32_t file, std::string_view path);

// True when the file at `path` now has another last-write time or size than recorded for `file`;
// false when it cannot be examined.
bool def_file_changed(const DefFileState& files, int32_t file, std::string_view path);

// True when `keyword` stands at `pos` of the line, without regard to ASCII case.
bool txt_keyword_at(std::string_view line, int32_t pos, std::string_view keyword);

// The value truncated toward zero and limited to the int32 range (NaN gives 0).
int32_t txt_trunc_int(double value);

// A double narrowed to float32, limited to the float range (NaN gives 0), so that a value that
// overflows single precision stays finite.
float txt_to_float_bounded(double value);

// The text from `pos` to the line feed (or the end), without trailing blanks, tabs or CR.
std::string txt_rest_of_line(std::string_view line, int32_t pos);
