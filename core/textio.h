// Paths, output files and the log: joining folders and names, finding definition files by the
// search order, opening output files (creating a missing folder), the append-only velmor.log.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "core/host.h"

// Where the program and its settings are.
struct AppPaths {
    std::string settingsName = "velmor.ini";  // as the command line gave it
    std::string settingsPath;                 // the settings file actually read
    std::string currentDir;                   // current folder at start-up, ending in '/'
    std::string programDir;                   // folder of the program, ending in '/'
    std::string programPath;                  // the program's own path
    std::string helpPath;                     // HELP/index.htm
};

// The open log, between txt_log_open and txt_log_close.
struct LogState {
    std::string logPath;
    FILE* file = nullptr;
};

// out = name when the folder is empty, else folder + separator (unless it ends in one) + name.
std::string txt_path_join(std::string_view folder, std::string_view name);

// Finds a definition or model file: a name with a separator is made absolute and not tested;
// otherwise folder/name, then the current folder, then the program folder (not tested). A
// candidate counts when it is a readable regular file or exists as something else (a folder, a
// FIFO), which its reader then refuses.
std::string txt_resolve_file(const AppPaths& paths, std::string_view folder, std::string_view name);

// Opens a file for writing ("w", emptied) or appending ("a") as a regular file only: a
// symbolic link, a folder, a FIFO or a device in its place is refused and left as it is, and
// nothing blocks. When its folder is missing, creates that one folder and tries again. On
// failure returns null and, with `warn`, shows "Write protect" captioned with the path.
FILE* txt_open_output_file(bool append, std::string_view path, std::string_view folder, MessageHost* warn);

// Writes text to an output file. False when the text was not written whole or the stream has
// failed before (a failed stream is never taken for a good one again).
bool txt_write_output(FILE* f, std::string_view text);

// Flushes and closes an output file and sets it to null. False when a write or the close
// failed, so that what is lost in the buffer is not taken for written. A null file is true.
bool txt_close_output_file(FILE*& f);

// Opens velmor.log in `logDir` (the current folder when empty) for appending; a log that does
// not open leaves `file` null and every later write does nothing.
void txt_log_open(LogState& log, std::string_view logDir);

// The time-stamped head of a log entry: "2024/03/02 09:05:03：text" (full-width colon).
std::string txt_log_head(const std::tm& local, std::string_view text);

// Writes the head with the local time now; the caller completes the line.
void txt_log_write(LogState& log, std::string_view text);

// Writes text as it stands (the rest of an entry).
void txt_log_append(LogState& log, std::string_view text);

void txt_log_close(LogState& log);

// A symbolic link named as an argument is replaced by the file it points to. Returns true
// when the path was replaced.
bool cfg_resolve_shortcut(std::string& path);

// The path as it exists on disk (the case of each name as stored); 1 and `out` filled when it
// exists and fits `outSize` - 1 bytes, else 0.
int txt_long_path_name(std::string_view path, std::string& out, size_t outSize);

// The index of the last `c` in the text, never inside a double-byte CP932 character; npos when
// absent. Text that is valid UTF-8 is scanned byte by byte, since no ASCII byte stands inside
// a UTF-8 character.
size_t txt_strrchr_dbcs(std::string_view text, char c);

// printf of one double under the "C" locale.
std::string txt_format_double(const char* format, double value);

// fopen with the stored-path rules (both separators, case-insensitive fallback when reading).
FILE* txt_fopen(std::string_view path, const char* mode);
