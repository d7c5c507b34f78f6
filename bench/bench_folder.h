// A benchmark's private temporary folder (under TMPDIR, else /tmp), removed with the object, and
// the small linear congruential generator that makes the benchmarks' programs repeatable.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

struct BenchFolder {
    std::string dir;  // empty when no folder could be made

    BenchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmor-bench-XXXXXX";
        if (char* made = mkdtemp(pattern.data())) dir = made;
    }
    ~BenchFolder()
    {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    std::string file(const std::string& name) const { return dir + "/" + name; }
};

// A number from 0 to n - 1.
struct BenchRandom {
    uint32_t seed;
    int32_t next(int32_t n)
    {
        seed = seed * 1664525u + 1013904223u;
        return int32_t((seed >> 8) % uint32_t(n));
    }
};
