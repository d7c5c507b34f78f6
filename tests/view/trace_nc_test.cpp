// The traced path as an NC program: the golden texts of two strokes with a pen-up between them,
// with and without a start character, the single-precision products, and the writes that fail
// and leave an older file whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "tests/test_util.h"
#include "view/trace_nc.h"

namespace {

const std::vector<TracePoint> kTwoStrokes = {{1, 2, 3}, {4, 5, 6}, {7.5f, -8.25f, 0}, {10, 10, -1.5f}};
const std::vector<uint8_t> kTwoStrokePens = {1, 0, 1, 0};

std::string slurp(const std::string& path) { return read_file(path); }

std::vector<std::string> names_in(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

TEST(TraceNc, GoldenPrograms)
{
    const std::string body = "G92X0Y0Z250000\n"
                             "G00X1000Y2000\n"
                             "Z8000\n"
                             "G01X1000Y2000Z3000\n"
                             "X4000Y5000Z6000\n"
                             "G00Z250000\n"
                             "X7500Y-8250\n"
                             "Z5000\n"
                             "G01X7500Y-8250Z0\n"
                             "X10000Y10000Z-1500\n"
                             "G00Z250000\n"
                             "X0Y0\n";
    struct Case {
        const char* name;
        std::vector<TracePoint> points;
        std::vector<uint8_t> pens;
        char start;
        int32_t units;
        double controlZ;
        std::string want;
    };
    const Case cases[] = {
        {"percent", kTwoStrokes, kTwoStrokePens, '%', 1000, 250.0, "%\n" + body + "%\n"},
        {"blank start", kTwoStrokes, kTwoStrokePens, ' ', 1000, 250.0, body},
        {"one point, 100 a millimetre", {{0.5f, 0.25f, -2}}, {0}, '%', 100, 12.345,
         "%\nG92X0Y0Z1234\nG00X50Y25\nZ300\nG01X50Y25Z-200\nG00Z1234\nX0Y0\n%\n"},
        // 2.3f is a little below 2.3: in double the product truncates to 2299, in single it is 2300.
        {"products in single precision", {{2.3f, 0, 0}}, {1}, ' ', 1000, 0.0,
         "G92X0Y0Z0\nG00X2300Y0\nZ5000\nG01X2300Y0Z0\nG00Z0\nX0Y0\n"},
        {"no records", {}, {}, '%', 1000, 250.0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view_trace_nc_text(c.points, c.pens, c.start, c.units, c.controlZ), c.want) << c.name;
}

TEST(TraceNc, WritesBesideAndReplaces)
{
    TempDir dir;
    const std::string path = dir.file("TRACE.NC");
    write_file(path, "OLD\n");
    EXPECT_EQ(view_write_trace_nc(path, {}, {}, '%', 1000, 250), 0) << "an empty list writes nothing";
    EXPECT_EQ(slurp(path), "OLD\n");
    ASSERT_EQ(view_write_trace_nc(path, kTwoStrokes, kTwoStrokePens, ' ', 1000, 250), kFileOk);
    EXPECT_EQ(slurp(path), view_trace_nc_text(kTwoStrokes, kTwoStrokePens, ' ', 1000, 250));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"TRACE.NC"}) << "no temporary file is left";
}

// A missing folder, and a write that stops at a file-size limit: the failure is reported and an
// older file of that name stays byte for byte.
TEST(TraceNc, FailedWritesLeaveTheOlderFile)
{
    TempDir dir;
    EXPECT_NE(view_write_trace_nc(dir.file("missing/TRACE.NC"), kTwoStrokes, kTwoStrokePens, '%', 1000, 250), kFileOk);

    const std::string path = dir.file("TRACE.NC");
    const std::string old = "OLD PROGRAM\n";
    write_file(path, old);
    std::vector<TracePoint> many(5000, TracePoint{123.456f, 78.9f, -1.25f});
    std::vector<uint8_t> pens(many.size(), 1);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(view_write_trace_nc(path, many, pens, '%', 1000, 250) == kFileOk ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the write past the limit fails";
    EXPECT_EQ(slurp(path), old);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"TRACE.NC"});
}
