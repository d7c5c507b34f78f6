// How busy the processors are now, for the cutting workers to follow: the processors this
// process may run on, and how many threads of the whole system are ready to run.
#pragma once
#include <cstdint>
#include <string_view>

// Processors this process may run on (its affinity mask), at least 1.
int32_t cpu_usable_count();

// The threads ready to run in the whole system, the running count of /proc/loadavg ("1.00 0.90
// 0.80 3/250 1234" gives 3): read through a descriptor kept open between reads, which is read
// again from its start each time. -1 when the file does not read.
struct ReadyThreadsReader {
    int fd = -1;
    ReadyThreadsReader();
    ~ReadyThreadsReader();
    ReadyThreadsReader(const ReadyThreadsReader&) = delete;
    ReadyThreadsReader& operator=(const ReadyThreadsReader&) = delete;
    int32_t read();
};

// The running count of a /proc/loadavg text, or -1 when it does not read.
int32_t cpu_parse_loadavg_running(std::string_view text);
