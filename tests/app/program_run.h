// The velmor program run by a test as a child process: in a private folder beside a folder it
// must never touch, with a small environment, an optional address-space limit, a time limit
// that ends a hung program, and signals sent while it runs.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"

// A program of the sanitizer build cannot run under an address-space limit (its shadow memory
// is reserved as address space at start-up).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

constexpr int kProgramHung = -1000;  // the program did not end within its time limit

// How a child is started.
struct ProgramOptions {
    std::vector<std::string> env;  // added to the base environment
    uint64_t address_space = 0;    // RLIMIT_AS in bytes; 0 none
    bool window = false;           // the window on the off-screen toolkit
};

// A private folder `root`: `start` in it, where the program runs (the sample definition files
// copied in, the message file left out), and beside it files of its own (b.txt, outside/keep.dmf), which no run may
// change. The program's standard output and error go to root/run.out and root/run.err.
struct ProgramFolder {
    TempDir root;
    std::string start, runtime;

    ProgramFolder()
    {
        namespace fs = std::filesystem;
        start = root.file("start");
        runtime = root.file("runtime");
        fs::create_directories(start);
        fs::create_directories(root.file("outside"));
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        const std::string samples = std::string(VELMOR_TEST_DATA) + "/../../samples/";
        // Without the message file the program speaks Japanese, the texts the cases name.
        for (const auto& e : fs::directory_iterator(samples))
            if (e.path().filename() != "velmor.mes") fs::copy_file(e.path(), start + "/" + e.path().filename().string());
        write_file(root.file("b.txt"), "outside text\n");
        write_file(root.file("outside/keep.dmf"), "an old work file\n");
    }
    std::string in_start(const std::string& name) const { return start + "/" + name; }
    std::string log() const { return read_file(in_start("velmor.log")); }

    // What the folders hold now, for the checks after a run.
    struct Entry {
        std::string content;  // a file's bytes, a link's target
        std::filesystem::file_time_type time;
        bool link = false;
    };
    static std::map<std::string, Entry> entries_of(const std::string& dir, const std::set<std::string>& skip = {})
    {
        namespace fs = std::filesystem;
        std::map<std::string, Entry> out;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it) {
            const fs::directory_entry& e = *it;
            if (skip.count(e.path().filename().string()) && it.depth() == 0) {
                it.disable_recursion_pending();
                continue;
            }
            Entry entry;
            const fs::file_status st = fs::symlink_status(e.path());
            entry.link = fs::is_symlink(st);
            if (entry.link) entry.content = fs::read_symlink(e.path()).string();
            else if (fs::is_regular_file(st)) entry.content = read_file(e.path().string());
            if (!entry.link) entry.time = fs::last_write_time(e.path(), ec);
            out[fs::relative(e.path(), dir).string()] = entry;
        }
        return out;
    }
    // Everything of the root but the start folder and what the test keeps of the run.
    std::map<std::string, Entry> outside_now() const
    {
        return entries_of(root.path, {"start", "runtime", "run.out", "run.err"});
    }
    void snapshot()
    {
        outside_before_ = outside_now();
        start_before_ = entries_of(start);
    }
    // Every file outside the start folder as it was, by content and modification time.
    void expect_outside_unchanged(const std::string& what) const
    {
        const auto now = outside_now();
        EXPECT_EQ(now.size(), outside_before_.size()) << what << ": files appeared or went outside";
        for (const auto& [name, before] : outside_before_) {
            auto it = now.find(name);
            ASSERT_NE(it, now.end()) << what << ": " << name << " went";
            EXPECT_EQ(it->second.content, before.content) << what << ": " << name;
            EXPECT_EQ(it->second.link, before.link) << what << ": " << name;
            EXPECT_TRUE(it->second.time == before.time) << what << ": " << name << " was written";
        }
    }
    // No temporary file of a save or a report is left in the start folder: nothing new whose
    // name starts with a dot or ends in a random suffix of six characters.
    void expect_no_temporaries(const std::string& what) const
    {
        for (const auto& [name, entry] : entries_of(start)) {
            if (start_before_.count(name)) continue;
            const std::string base = std::filesystem::path(name).filename().string();
            const size_t dot = base.rfind('.');
            const bool random_suffix = dot != std::string::npos && base.size() - dot == 7 &&
                                       base.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", dot) != std::string::npos;
            EXPECT_FALSE(base.front() == '.' || random_suffix) << what << ": " << name << " left behind";
        }
    }
    // A file of the start folder as it was before the run.
    std::string before(const std::string& name) const
    {
        auto it = start_before_.find(name);
        return it == start_before_.end() ? std::string() : it->second.content;
    }

private:
    std::map<std::string, Entry> outside_before_, start_before_;
};

// A started program.
struct ProgramChild {
    pid_t pid = -1;

    // Its exit code, minus the signal that ended it, or kProgramHung after it was killed for
    // running past `seconds`.
    int wait(double seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            int status = 0;
            const pid_t got = ::waitpid(pid, &status, WNOHANG);
            if (got == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -999;
            }
            if (got < 0) return -999;
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                pid = -1;
                return kProgramHung;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Waits until `ready` holds (true) or the program ended or `seconds` passed (false).
    bool wait_until(const std::function<bool()>& ready, double seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (ready()) return true;
            siginfo_t info{};
            if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) return ready();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    ~ProgramChild()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Starts velmor in the start folder. The environment is small: a path, a UTF-8 language with
// a comma locale for numbers, the sanitizers' options of the test itself, and `options.env`.
inline ProgramChild start_velmor(const ProgramFolder& f, const std::vector<std::string>& args,
                                 const ProgramOptions& options = {})
{
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "LC_NUMERIC=de_DE.UTF-8"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    if (options.window) {
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("XDG_RUNTIME_DIR=" + f.runtime);
    }
    env.insert(env.end(), options.env.begin(), options.env.end());
    std::vector<std::string> argv = {VELMOR_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv, cenv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (std::string& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    const std::string out = f.root.file("run.out"), err = f.root.file("run.err");

    ProgramChild child;
    child.pid = ::fork();
    if (child.pid == 0) {
        if (::chdir(f.start.c_str()) != 0) ::_exit(126);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (o >= 0) ::dup2(o, 1);
        if (e >= 0) ::dup2(e, 2);
        // The test runner may ignore or block signals; the program starts with the defaults.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGTERM, SIGINT, SIGHUP}) ::signal(s, SIG_DFL);
        if (options.address_space > 0) {
            const struct rlimit limit{options.address_space, options.address_space};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
        }
        ::execve(cargv[0], cargv.data(), cenv.data());
        ::_exit(127);
    }
    return child;
}

// velmor run to its end, unattended.
inline int run_velmor(const ProgramFolder& f, const std::vector<std::string>& args, const ProgramOptions& options = {},
                      double seconds = 120)
{
    ProgramChild child = start_velmor(f, args, options);
    return child.wait(seconds);
}

inline bool text_contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
