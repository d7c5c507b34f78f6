// How busy the processors are now.
#include "platform/processor_load.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <charconv>
#include <thread>

// Measures processor supply and demand: the affinity mask tells how many processors are available,
// and ReadyThreadsReader passes each fresh reading of its open descriptor to
// cpu_parse_loadavg_running.
int32_t cpu_usable_count()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return int32_t(n);
    }
    // Reached when the mask cannot be read; hardware_concurrency may return 0 for unknown, hence
    // the 1.
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? int32_t(n) : 1;
}

int32_t cpu_parse_loadavg_running(std::string_view text)
{
    // The fourth field: running/total.
    size_t at = 0;
    for (int field = 0; field < 3; ++field) {
        at = text.find(' ', at);
        if (at == std::string_view::npos) return -1;
        while (at < text.size() && text[at] == ' ') ++at;
    }
    int32_t running = -1;
    const char* const begin = text.data() + at;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), running);
    // A slash must follow the digits: "3/250" gives 3, but a text that stops after "3" is
    // rejected, as more digits might be missing.
    if (error != std::errc() || end == begin || end == text.data() + text.size() || *end != '/' || running < 0)
        return -1;
    return running;
}

ReadyThreadsReader::ReadyThreadsReader() : fd(::open("/proc/loadavg", O_RDONLY | O_CLOEXEC)) {}

ReadyThreadsReader::~ReadyThreadsReader()
{
    if (fd >= 0) ::close(fd);
}

int32_t ReadyThreadsReader::read()
{
    if (fd < 0) return -1;
    char text[128];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    if (n <= 0) return -1;
    return cpu_parse_loadavg_running(std::string_view(text, size_t(n)));
}
