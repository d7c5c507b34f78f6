// Whole files: reading one into memory, and replacing one safely. A replaced file is written
// as a new file beside its target and renamed over it only when every write, the flush and the
// close succeeded, so a failed save leaves the old file whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Results of the file helpers, in the work-file codes.
constexpr int kFileOk = 1;
constexpr int kFileFailed = 0;       // cannot open, read or write (disk full, no access, ...)
constexpr int kFileNoResources = -9; // the system ran out of memory or buffers
constexpr int kFileStopped = -4;     // the caller asked to stop before the rename: the target is untouched

// Reads the whole file at `path` (stored-path rules of path_fopen) into `out`. A file longer
// than `maxBytes` is not read. Returns kFileOk; kFileFailed when it does not open or read, or
// is not a regular file; kFileNoResources when it is longer than maxBytes or the memory cannot
// be had. `out` is empty on failure.
int file_read_all(std::string_view path, uint64_t maxBytes, std::vector<uint8_t>& out);

// Reads up to `count` bytes from the start of the file; fewer when it is shorter, none when it
// does not open.
size_t file_read_head(std::string_view path, uint8_t* out, size_t count);

// Temporary files beside a target are named ".<name>.<pid>.XXXXXX" after the target's name and
// the process that made them, so that one left behind by a process that was killed can be told
// from one being written. Creates one exclusively (mkstemp: O_CREAT|O_EXCL, mode 0600, no link
// followed) in the folder of `target` (a path, not '\'-converted), after removing the stale
// temporaries of that target (file_temp_sweep). Returns the open descriptor and its path in
// `made`, or -1 with errno set and `made` empty.
int file_temp_beside(const std::string& target, std::string& made);

// Removes the temporaries of `target`, named as above, whose process is gone: regular files of
// this user only. Those of a live process (or one of another user), and every other name, stay.
void file_temp_sweep(const std::string& target);

// A file being written beside the one it replaces.
struct FileReplace {
    std::string target;     // the file that is replaced (a symbolic link is followed)
    std::string temp;       // the new file beside it, made with file_temp_beside
    FILE* stream = nullptr; // open on `temp` for binary writing
    int error = 0;          // errno of the first failure, 0 while all is well
};

// Makes the new file beside `target` (whose '\' count as separators). Returns kFileOk, or the
// failure code with nothing made: the folder cannot be written, or `target` exists and is not a
// regular file.
int file_replace_open(FileReplace& f, std::string_view target);

// Writes `count` bytes; after a failure every later write does nothing. Returns true while
// every write so far succeeded.
bool file_replace_write(FileReplace& f, const void* data, size_t count);
bool file_replace_puts(FileReplace& f, std::string_view text);

// Moves to `offset` from the start of the new file (to patch a count written before).
bool file_replace_seek(FileReplace& f, long offset);

// Flushes, syncs and closes the new file and renames it over the target. Returns kFileOk, or
// after any failure (also one of an earlier write) removes the new file and returns
// kFileNoResources for exhausted memory or buffers, else kFileFailed; the target is untouched.
// `stop`, when given, is asked once more after the sync, which may take long, right before the
// rename: true removes the new file and returns kFileStopped.
int file_replace_commit(FileReplace& f, const std::function<bool()>& stop = {});

// Closes and removes the new file; the target is untouched. Safe to call twice.
void file_replace_abandon(FileReplace& f);

// The result code of a system error number.
int file_error_code(int error);

// Replaces `target` by `bytes` as above.
int file_replace_all(std::string_view target, const void* bytes, size_t count);
