// What the program knows of the system; see sys_info.h.
#include "app/base/sys_info.h"

#include <sys/resource.h>
#include <sys/utsname.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <thread>

#include "platform/window.h"

namespace {

constexpr uint64_t kSysFileMaxBytes = 1u << 20;

// The text of a system file; the files of /proc tell no size, so it is read to its end.
std::string read_text(const char* path)
{
    std::string out;
    FILE* f = std::fopen(path, "rb");
    if (!f) return out;
    char buffer[4096];
    size_t got = 0;
    while (out.size() < kSysFileMaxBytes && (got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, got);
    std::fclose(f);
    return out;
}

// Calls `each` with every line of `text` (without its line end).
template <class Each>
void for_each_line(std::string_view text, Each each)
{
    while (!text.empty()) {
        const size_t end = text.find('\n');
        each(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// An os-release value: in double quotes with the backslash escapes of the shell, in single
// quotes as it stands, or bare.
std::string os_release_value(std::string_view v)
{
    v = trim(v);
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') return std::string(v.substr(1, v.size() - 2));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        v = v.substr(1, v.size() - 2);
        std::string out;
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i] == '\\' && i + 1 < v.size()) ++i;
            out += v[i];
        }
        return out;
    }
    return std::string(v);
}

// The kilobytes of a "Key:   1234 kB" line of /proc files; 0 when the key is missing.
uint64_t kb_of(std::string_view text, std::string_view key)
{
    uint64_t out = 0;
    for_each_line(text, [&](std::string_view line) {
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') return;
        const std::string_view v = trim(line.substr(key.size() + 1));
        uint64_t n = 0;
        const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
        if (r.ec == std::errc()) out = n;
    });
    return out;
}

// The user address space of a process of this build, in kilobytes: 128 TiB for a 64-bit
// program, 4 GiB for a 32-bit one, or the address-space limit when one is set lower.
uint64_t address_space_kb()
{
    uint64_t kb = sizeof(void*) == 8 ? (uint64_t(1) << 37) : (uint64_t(1) << 22);
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) kb = std::min<uint64_t>(kb, limit.rlim_cur / 1024);
    return kb;
}

}  // namespace

std::string sys_os_text(std::string_view os_release, std::string_view kernel_release)
{
    std::string name;
    bool found = false;
    for_each_line(os_release, [&](std::string_view line) {
        line = trim(line);
        if (found || line.substr(0, 12) != "PRETTY_NAME=") return;
        name = os_release_value(line.substr(12));
        found = true;
    });
    if (!found && !os_release.empty()) name = "Linux";
    const std::string release(trim(kernel_release));
    if (name.empty()) return release;
    return release.empty() ? name : name + " " + release;
}

void sys_os_description(int32_t& code, int32_t& build, std::string& description, std::string& service_pack)
{
    code = kSysVersionCode;
    build = kSysBuild;
    service_pack = "     ";
    std::string os = read_text("/etc/os-release");
    if (os.empty()) os = read_text("/usr/lib/os-release");
    utsname u{};
    const std::string release = uname(&u) == 0 ? std::string(u.release) : std::string();
    description = sys_os_text(os.empty() ? std::string_view("NAME=Linux\n") : std::string_view(os), release);
}

int32_t sys_processor_count()
{
    return std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
}

int32_t sys_list_other_windows(Platform& platform)
{
    const int32_t own = platform.window_exists() ? 1 : 0;
    return std::max(0, platform.window_count() - own);
}

MemoryStatus sys_memory_from_text(std::string_view meminfo, std::string_view self_status, uint64_t address_space)
{
    MemoryStatus m;
    m.total_physical = kb_of(meminfo, "MemTotal");
    m.available_physical = kb_of(meminfo, "MemAvailable");
    if (m.available_physical == 0) m.available_physical = kb_of(meminfo, "MemFree");
    m.total_page_file = m.total_physical + kb_of(meminfo, "SwapTotal");
    m.available_page_file = m.available_physical + kb_of(meminfo, "SwapFree");
    m.total_virtual = address_space;
    const uint64_t used = kb_of(self_status, "VmSize");
    m.available_virtual = address_space > used ? address_space - used : 0;
    return m;
}

MemoryStatus sys_memory_status()
{
    return sys_memory_from_text(read_text("/proc/meminfo"), read_text("/proc/self/status"), address_space_kb());
}
