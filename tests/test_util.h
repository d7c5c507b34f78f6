// Small helpers for tests: a private temporary folder and file writing.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// A folder made with mkdtemp under $TMPDIR, removed with everything in it.
struct TempDir {
    std::string path;  // without a trailing '/'
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmor-test-XXXXXX";
        if (char* made = mkdtemp(pattern.data())) path = made;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(std::string_view name) const { return path + "/" + std::string(name); }
    std::string dir() const { return path + "/"; }
};

inline void write_file(const std::string& path, std::string_view bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The id of a process that has ended and been reaped: no process of that id runs now (until the
// system hands the id out again, which takes a full round of ids).
inline pid_t ended_process_id()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    return child;
}

// The name of a temporary file that process `pid` made beside `target`.
inline std::string temp_name_of(std::string_view target, pid_t pid, std::string_view tail = "Ab3xYz")
{
    return "." + std::string(target) + "." + std::to_string(pid) + "." + std::string(tail);
}

// A message about a file as "caption: text" (a box as the tests record it, or a log entry): the
// file's name follows the caption, "Warning - /w/a.dmf: Broken Data?".
inline std::string about_file(std::string_view captioned, std::string_view path)
{
    const size_t colon = captioned.find(": ");
    if (colon == std::string_view::npos) return std::string(captioned) + " - " + std::string(path);
    return std::string(captioned.substr(0, colon)) + " - " + std::string(path) + std::string(captioned.substr(colon));
}
