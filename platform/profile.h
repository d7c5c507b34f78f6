// Profile files (velmor.ini): sections in square brackets and "key=value" lines, read with the
// rules users of such files expect: sections and keys without regard to case, blanks trimmed,
// one pair of surrounding quotes dropped, the first match wins, CR LF accepted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ProfileFile {
    std::vector<std::string> lines;  // the file's lines without their line ends
    bool loaded = false;             // the file was opened and read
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
