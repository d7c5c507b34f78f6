// Files and paths: both separators, the case-insensitive fallback for names written on Windows,
// extension compare, the program folder and the current folder.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

// True for '/' and for '\', which stored paths written on Windows use.
inline bool path_is_separator(char c) { return c == '/' || c == '\\'; }

// The path with every '\' turned into '/'.
std::string path_from_stored(std::string_view path);

// True when the path holds a separator of either kind.
bool path_has_separator(std::string_view path);

// The folder of the running program from /proc/self/exe, absolute, ending in '/'.
std::string path_program_dir();

// The current folder, absolute, ending in '/'; empty when it cannot be had.
std::string path_current_dir();

// The absolute form of a path: a relative one is completed from the current folder; "." and
// ".." are folded. Nothing is tested on disk.
std::string path_absolute(std::string_view path);

// When `path` does not exist but a file whose name differs only in case is in its folder,
// that file's path; otherwise `path` unchanged (separators made '/').
std::string path_find_case_insensitive(std::string_view path);

// Opens a regular file for binary reading; links are followed. Anything else (a folder, a
// FIFO, a device) is refused at once without blocking: null with errno EISDIR or EINVAL.
FILE* path_open_regular(const std::string& path);

// fopen with the stored-path rules: '\' is a separator and, for reading, a file whose name
// differs only in case is opened when the exact name is missing. Reading opens regular files
// only (path_open_regular), so that an input that never ends or never comes cannot hang a read.
FILE* path_fopen(std::string_view path, const char* mode);

// True when the path ends in `ext` (with its dot), without regard to case.
bool path_ext_is(std::string_view path, std::string_view ext);

// True when the path names an existing regular file that can be opened for reading.
bool path_readable(std::string_view path);

// True when the path (links followed, the case-insensitive fallback tried) names something
// that exists but is no regular file: a folder, a FIFO, a device.
bool path_exists_not_regular(std::string_view path);
