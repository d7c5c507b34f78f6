// The memory this process can have now.
#include "platform/memory_status.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include "platform/paths.h"

namespace {

// The text of a /proc file, which reports no size of its own; empty when it does not read.
std::string read_proc_text(const char* path)
{
    std::string text;
    FILE* f = path_open_regular(path);
    if (!f) return text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (size_t(1) << 20)) text.append(buffer, n);
    std::fclose(f);
    return text;
}

}  // namespace

uint64_t mem_parse_kib_line(std::string_view text, std::string_view key)
{
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') continue;
        line.remove_prefix(key.size() + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        uint64_t kib = 0;
        const auto [end_of_number, error] = std::from_chars(line.data(), line.data() + line.size(), kib);
        if (error != std::errc() || end_of_number == line.data() || kib > UINT64_MAX / 1024) return UINT64_MAX;
        return kib * 1024;
    }
    return UINT64_MAX;
}

uint64_t mem_room_under_limit(uint64_t limitBytes, uint64_t sizeBytes)
{
    if (limitBytes == UINT64_MAX) return UINT64_MAX;
    return limitBytes > sizeBytes ? limitBytes - sizeBytes : 0;
}

uint64_t mem_available_now()
{
    uint64_t available = mem_parse_kib_line(read_proc_text("/proc/meminfo"), "MemAvailable");
    struct rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const uint64_t size = mem_parse_kib_line(read_proc_text("/proc/self/status"), "VmSize");
        // Without its present size the whole limit is the most the process could have.
        available = std::min(available, mem_room_under_limit(uint64_t(limit.rlim_cur), size == UINT64_MAX ? 0 : size));
    }
    return available;
}
