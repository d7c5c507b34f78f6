// How busy the processors are: the running count of /proc/loadavg and the processors this
// process may use.
#include <gtest/gtest.h>

#include <string>

#include "platform/processor_load.h"

namespace {

TEST(ProcessorLoad, RunningCountOfLoadavg)
{
    struct Case { const char* text; int32_t want; };
    const Case cases[] = {
        {"1.00 0.90 0.80 3/250 1234\n", 3},
        {"26.01 30.52 28.00 41/1310 99999\n", 41},
        {"0.00 0.00 0.00 0/1 1", 0},
        {"1.00  0.90 0.80 7/250 1234\n", 7},    // more than one blank between fields
        {"1.00 0.90 0.80 x/250 1234\n", -1},     // no number
        {"1.00 0.90 0.80 3 250 1234\n", -1},     // no total after it
        {"1.00 0.90 0.80 -3/250 1234\n", -1},
        {"1.00 0.90 0.80 99999999999/250\n", -1},  // beyond 32 bits
        {"1.00 0.90\n", -1},
        {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(cpu_parse_loadavg_running(c.text), c.want) << '"' << c.text << '"';
}

// The system's count holds the test's own thread, which runs while it reads, and reading again
// reads the file anew.
TEST(ProcessorLoad, TheSystemsReadyThreads)
{
    EXPECT_GE(cpu_usable_count(), 1);
    ReadyThreadsReader reader;
    for (int i = 0; i < 3; ++i) EXPECT_GE(reader.read(), 1) << "read " << i;
}

}  // namespace
