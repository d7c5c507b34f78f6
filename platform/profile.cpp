// Profile-file reader.
#include "platform/profile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_io.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/textcode.h"

namespace {

// Reads and edits profile text while keeping its layout. profile_load splits the file into lines
// and their separate line ends, the getters search those lines through find_value, and
// profile_set_string alters or inserts lines in memory. profile_save joins them again through
// profile_text and replaces the file by a rename. Lookups and writes share trim, section_of and
// equal_nocase, so a write finds the same key line that a read would. Writes start from
// profile_load_for_write, which keeps an unreadable file from being taken for an empty one.
std::string_view trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Folds only ASCII a to z, whatever the locale; other bytes, such as those of accented UTF-8
// letters, must match exactly.
bool equal_nocase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// The section name of a "[name]" line, or nothing for other lines.
std::optional<std::string_view> section_of(std::string_view line)
{
    std::string_view t = trim(line);
    if (t.empty() || t[0] != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // Text after the closing bracket is ignored: "[ Main ] x" gives "Main".
    return trim(t.substr(1, close - 1));
}

// The returned view points into profile.lines or a part of one line, so it must not be kept across
// a change to the profile.
std::optional<std::string_view> find_value(const ProfileFile& profile, std::string_view section, std::string_view key)
{
    bool inSection = false;
    bool seenSection = false;
    for (const std::string& line : profile.lines) {
        if (std::optional<std::string_view> name = section_of(line)) {
            // Only the first section of a name is searched.
            if (inSection) return std::nullopt;
            inSection = !seenSection && equal_nocase(*name, section);
            if (inSection) seenSection = true;
            continue;
        }
        if (!inSection) continue;
        std::string_view t = trim(line);
        if (t.empty() || t[0] == ';') continue;
        size_t eq = t.find('=');
        if (eq == std::string_view::npos) continue;
        if (!equal_nocase(trim(t.substr(0, eq)), key)) continue;
        std::string_view value = trim(t.substr(eq + 1));
        // The size test keeps a lone quote from counting as both ends. Blanks inside the quotes
        // survive, since trimming came before.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

} // namespace

bool profile_load(ProfileFile& profile, const std::string& path)
{
    // Reset first, so that a failed load leaves nothing of an earlier file behind.
    profile.lines.clear();
    profile.lineEnds.clear();
    profile.bom = false;
    profile.loaded = false;
    // A settings file that is no regular file (a FIFO, a device) would hang or never end.
    FILE* f = path_open_regular(path);
    if (!f) return false;
    std::string data;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) return false;
    if (data.size() >= 3 && data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        data.erase(0, 3);
        profile.bom = true;
    }
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        bool newline = end != std::string::npos;
        // A last line without a newline ends at data.size(), which puts start past the end and
        // stops the loop. A file that does end in a newline gives no extra empty line.
        if (!newline) end = data.size();
        std::string line = data.substr(start, end - start);
        std::string lineEnd = newline ? "\n" : "";
        // The CR moves from the text to the line end, so "a=1" followed by CR LF is stored as
        // "a=1" and "\r\n", and can be written back byte for byte.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            lineEnd.insert(0, "\r");
        }
        profile.lines.push_back(std::move(line));
        profile.lineEnds.push_back(std::move(lineEnd));
        start = end + 1;
    }
    profile.loaded = true;
    return true;
}

std::string profile_get_string(const ProfileFile& profile, std::string_view section, std::string_view key,
                               std::string_view fallback, size_t bufferSize)
{
    std::optional<std::string_view> value = find_value(profile, section, key);
    // One byte is set aside, so 256 allows 255 bytes of text. The test keeps a size of 0 from
    // wrapping round to a huge limit.
    size_t max = bufferSize > 0 ? bufferSize - 1 : 0;
    return text_cut_bytes(value ? *value : fallback, max);
}

int32_t profile_get_int(const ProfileFile& profile, std::string_view section, std::string_view key, int32_t fallback)
{
    std::optional<std::string_view> value = find_value(profile, section, key);
    if (!value) return fallback;
    return num_parse_int(*value);
}

bool profile_has_key(const ProfileFile& profile, std::string_view section, std::string_view key)
{
    return find_value(profile, section, key).has_value();
}

namespace {

// Where a write goes: the first section of the name, its first line of the key, and the line
// after which a missing key is added.
struct WritePlace {
    // SIZE_MAX in these fields means that no such line was found.
    size_t sectionLine = SIZE_MAX;
    size_t keyLine = SIZE_MAX;
    size_t lastKeyLine = SIZE_MAX;  // the section line when the section has no key lines
};

WritePlace find_write_place(const ProfileFile& profile, std::string_view section, std::string_view key)
{
    WritePlace place;
    for (size_t i = 0; i < profile.lines.size(); ++i) {
        const std::string& line = profile.lines[i];
        if (std::optional<std::string_view> name = section_of(line)) {
            if (place.sectionLine != SIZE_MAX) break;  // only the first section of the name
            if (equal_nocase(*name, section)) place.sectionLine = place.lastKeyLine = i;
            continue;
        }
        if (place.sectionLine == SIZE_MAX) continue;
        std::string_view t = trim(line);
        if (t.empty() || t[0] == ';') continue;
        size_t eq = t.find('=');
        if (eq == std::string_view::npos) continue;
        place.lastKeyLine = i;
        if (equal_nocase(trim(t.substr(0, eq)), key)) {
            place.keyLine = i;
            break;
        }
    }
    return place;
}

// The line end new lines take: the file's first one, LF without any.
std::string file_line_end(const ProfileFile& profile)
{
    for (const std::string& end : profile.lineEnds)
        if (!end.empty()) return end;
    return "\n";
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Inserts a line after line `after` (before everything when SIZE_MAX), ending the line before
// it when that one had no end.
void insert_line(ProfileFile& profile, size_t after, std::string text, const std::string& lineEnd)
{
    // Both lists are paired by index, so they must be equally long before the insertions below.
    profile.lineEnds.resize(profile.lines.size(), lineEnd);
    size_t at = after == SIZE_MAX ? 0 : after + 1;
    // Without this, a line added after an unterminated "a=1" would be saved joined to it, as
    // "a=1b=2".
    if (at > 0 && profile.lineEnds[at - 1].empty()) profile.lineEnds[at - 1] = lineEnd;
    profile.lines.insert(profile.lines.begin() + ptrdiff_t(at), std::move(text));
    profile.lineEnds.insert(profile.lineEnds.begin() + ptrdiff_t(at), lineEnd);
}

bool write_all(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // write may take only part of the bytes; the next round goes on from there.
        done += size_t(n);
    }
    return true;
}

// The written file holds exactly `bytes`.
bool read_back_equal(int fd, std::string_view bytes)
{
    struct stat st;
    // The size is compared first because the loop below would not notice extra bytes after the
    // expected ones.
    if (::fstat(fd, &st) != 0 || st.st_size != off_t(bytes.size())) return false;
    char buffer[65536];
    size_t done = 0;
    while (done < bytes.size()) {
        size_t want = std::min(sizeof buffer, bytes.size() - done);
        // pread takes its own offset, since the writes left the descriptor's position at the end
        // of the file.
        ssize_t n = ::pread(fd, buffer, want, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || std::string_view(buffer, size_t(n)) != bytes.substr(done, size_t(n))) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

bool profile_load_for_write(ProfileFile& profile, const std::string& path)
{
    if (profile_load(profile, path)) return true;
    struct stat st;
    // lstat looks at the link itself, so a symbolic link to a missing file counts as present and
    // is refused. An error other than ENOENT, such as a folder that may not be searched, is
    // refused too.
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool profile_set_string(ProfileFile& profile, std::string_view section, std::string_view key, std::string_view value)
{
    if (trim(section).empty() || trim(key).empty()) return false;
    // A line break would split the entry into several lines when the file is next read; like the
    // other checks, this comes before the profile is touched.
    if (has_line_break(section) || has_line_break(key) || has_line_break(value)) return false;
    if (section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos) return false;
    std::string lineEnd = file_line_end(profile);
    WritePlace place = find_write_place(profile, section, key);
    std::string keyLine = std::string(key) + "=" + std::string(value);
    if (place.keyLine != SIZE_MAX) {
        std::string& line = profile.lines[place.keyLine];
        // For "Size = 10" and the value 20, keep ends at 7, so "Size = " stays and the line
        // becomes "Size = 20".
        size_t keep = line.find('=') + 1;
        while (keep < line.size() && (line[keep] == ' ' || line[keep] == '\t')) ++keep;
        line = line.substr(0, keep) + std::string(value);
    } else if (place.sectionLine != SIZE_MAX) {
        insert_line(profile, place.lastKeyLine, std::move(keyLine), lineEnd);
    } else {
        size_t last = profile.lines.empty() ? SIZE_MAX : profile.lines.size() - 1;
        insert_line(profile, last, "[" + std::string(section) + "]", lineEnd);
        insert_line(profile, last == SIZE_MAX ? 0 : last + 1, std::move(keyLine), lineEnd);
    }
    return true;
}

std::string profile_text(const ProfileFile& profile)
{
    std::string out = profile.bom ? "\xEF\xBB\xBF" : "";
    std::string lineEnd = file_line_end(profile);
    for (size_t i = 0; i < profile.lines.size(); ++i) {
        out += profile.lines[i];
        // Lines beyond the end of lineEnds take the file's usual line end.
        out += i < profile.lineEnds.size() ? profile.lineEnds[i] : lineEnd;
    }
    return out;
}

int profile_save(const ProfileFile& profile, const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    // Renaming over the link would replace the link itself, so the file it leads to becomes the
    // target.
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (ec) return 0;
        target = resolved;
    }
    struct stat old;
    bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) return 0;

    std::string bytes = profile_text(profile);
    std::string temp;
    // rename works only within one file system, hence a temporary file beside the target.
    int fd = file_temp_beside(target.string(), temp);
    if (fd < 0) return 0;
    // The content must be on disk before the rename, or a crash could leave the real name on an
    // incomplete file.
    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0 && read_back_equal(fd, bytes);
    if (ok) {
        // The mask drops the file type and keeps the permission bits; a new file gets 0644.
        ok = ::fchmod(fd, existed ? (old.st_mode & 07777) : 0644) == 0;
        if (ok && existed) (void)!::fchown(fd, old.st_uid, old.st_gid);  // only a privileged writer can keep another owner
    }
    // close can report a late write error, so its result counts before the old file is replaced.
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return 0;
    }
    // Flushing the folder makes the rename itself last through a crash. A failure here does not
    // change the result, since the file has already been replaced.
    int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 1;
}

int profile_write_string(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view value)
{
    ProfileFile profile;
    if (!profile_load_for_write(profile, path)) return 0;
    if (!profile_set_string(profile, section, key, value)) return 0;
    return profile_save(profile, path);
}
