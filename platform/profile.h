// Profile files (velmor.ini): sections in square brackets and "key=value" lines, read with the
// rules users of such files expect: sections and keys without regard to case, blanks trimmed,
// one pair of surrounding quotes dropped, the first match wins, CR LF accepted. A write changes
// only its own line and keeps every other byte of the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ProfileFile {
    std::vector<std::string> lines;     // the file's lines without their line ends
    std::vector<std::string> lineEnds;  // each line's own end: "\r\n", "\n", "\r", or "" for a last line without one
    bool bom = false;                   // the file began with a UTF-8 byte-order mark
    bool loaded = false;                // the file was opened and read
};

// Reads the file; a missing or unreadable file gives an empty profile (every read gets its default).
bool profile_load(ProfileFile& profile, const std::string& path);

// The value of `key` in `section`, cut to `bufferSize` - 1 bytes; `fallback` when the section or
// the key is missing (cut the same way).
std::string profile_get_string(const ProfileFile& profile, std::string_view section, std::string_view key,
                               std::string_view fallback, size_t bufferSize = 256);

// The integer at the start of the value (decimal, optional sign); `fallback` when the key is
// missing, 0 when the value does not start with a number.
int32_t profile_get_int(const ProfileFile& profile, std::string_view section, std::string_view key,
                        int32_t fallback);

// True when the key is present in the section.
bool profile_has_key(const ProfileFile& profile, std::string_view section, std::string_view key);

// Reads the file before writes: true with the file's lines, or with an empty profile when there
// is no file; false when a file is there but cannot be read, which must not be replaced.
bool profile_load_for_write(ProfileFile& profile, const std::string& path);

// Sets `key` in `section` to `value` in memory, as the private-profile write does: the first
// key line of that name in the first section of that name (both without regard to case) keeps
// its text up to the "=" and the blanks after it and takes the new value; a missing key is
// added after the last key line of its section; a missing section is added at the end with the
// key. New lines end like the file's first line (LF for a file without line ends). Returns
// false, changing nothing, for an empty section or key, a "]" in the section, a "=" in the
// key, or a line break in any of the three.
bool profile_set_string(ProfileFile& profile, std::string_view section, std::string_view key, std::string_view value);

// The file's bytes: its lines with their own line ends, after the byte-order mark it had.
std::string profile_text(const ProfileFile& profile);

// Writes the profile over `path` safely: into a new file beside it (beside the file a symbolic
// link points to), flushed to disk, read back and compared, given the old file's mode and owner,
// then renamed over it. Returns 1, or 0 when any step failed; the old file is then untouched
// and the new one removed.
int profile_save(const ProfileFile& profile, const std::string& path);

// One write to a file: reads `path` (a missing file is empty), sets the key and saves. Returns
// 1, or 0 when the file exists but cannot be read, the key cannot be stored or the save failed.
int profile_write_string(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view value);
