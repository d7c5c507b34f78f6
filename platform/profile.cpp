// Profile-file reader.
#include "platform/profile.h"

#include <cstdio>
#include <optional>

#include "platform/numtext.h"
#include "platform/textcode.h"

namespace {

std::string_view trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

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
    return trim(t.substr(1, close - 1));
}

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
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

} // namespace

bool profile_load(ProfileFile& profile, const std::string& path)
{
    profile.lines.clear();
    profile.loaded = false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string data;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) return false;
    if (data.size() >= 3 && data.compare(0, 3, "\xEF\xBB\xBF") == 0) data.erase(0, 3);
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        profile.lines.push_back(std::move(line));
        start = end + 1;
    }
    profile.loaded = true;
    return true;
}

std::string profile_get_string(const ProfileFile& profile, std::string_view section, std::string_view key,
                               std::string_view fallback, size_t bufferSize)
{
    std::optional<std::string_view> value = find_value(profile, section, key);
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
