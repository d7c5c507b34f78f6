// The memory this process can have now: the /proc lines it is read from, and the room an
// address-space limit leaves.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/memory_status.h"

namespace {

TEST(MemoryStatus, KibLinesOfProcFiles)
{
    const std::string meminfo = "MemTotal:       24000000 kB\nMemFree:         1000 kB\nMemAvailable:   20983272 kB\n";
    struct Case { const char* text; const char* key; uint64_t want; };
    const Case cases[] = {
        {meminfo.c_str(), "MemAvailable", uint64_t(20983272) * 1024},
        {meminfo.c_str(), "MemTotal", uint64_t(24000000) * 1024},
        {meminfo.c_str(), "Mem", UINT64_MAX},                 // a key is matched whole
        {meminfo.c_str(), "SwapFree", UINT64_MAX},            // missing
        {"MemAvailable:\tx kB\n", "MemAvailable", UINT64_MAX},  // no number
        {"MemAvailable: 99999999999999999999 kB\n", "MemAvailable", UINT64_MAX},  // beyond 64 bits
        {"VmPeak:  900 kB\nVmSize:\t  812 kB\n", "VmSize", 812 * 1024},
        {"", "VmSize", UINT64_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(mem_parse_kib_line(c.text, c.key), c.want) << c.key << " in " << c.text;
}

TEST(MemoryStatus, RoomUnderAnAddressSpaceLimit)
{
    EXPECT_EQ(mem_room_under_limit(UINT64_MAX, 5000), UINT64_MAX);
    EXPECT_EQ(mem_room_under_limit(8000, 5000), 3000u);
    EXPECT_EQ(mem_room_under_limit(5000, 5000), 0u);
    EXPECT_EQ(mem_room_under_limit(4000, 5000), 0u);
}

// Under a limit the process's own figure is at most what the limit leaves; the system's is
// known here.
TEST(MemoryStatus, TheLimitOfThisProcessCounts)
{
    const uint64_t free_now = mem_available_now();
    ASSERT_NE(free_now, UINT64_MAX) << "/proc/meminfo names the available memory";
    ASSERT_GT(free_now, 0u);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A limit 64 MiB above what the process holds now (a sanitizer build holds much).
        struct rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        const uint64_t before = mem_available_now();
        FILE* f = std::fopen("/proc/self/status", "rb");
        std::string status;
        char buffer[4096];
        size_t n = 0;
        while (f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) status.append(buffer, n);
        if (f) std::fclose(f);
        const uint64_t size = mem_parse_kib_line(status, "VmSize");
        if (size == UINT64_MAX) ::_exit(3);
        limit.rlim_cur = size + (uint64_t(64) << 20);
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(4);
        const uint64_t under = mem_available_now();
        ::_exit(under <= (uint64_t(64) << 20) && under > 0 && under <= before ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the room under the limit is what counts";
}

}  // namespace
