// Starting a program of the build in a folder of its own, for tests: its exit code and its
// standard output.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "test_util.h"

struct Outcome {
    int rc = -1000;  // exit code, or minus the signal that ended the process
    std::string out;
    std::string err;  // its standard error
};

// Starts a program in `cwd` with `args` (argv[0] first) and a small environment; its standard
// output and standard error are kept.
inline Outcome spawn(const std::string& cwd, const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    TempDir capture;
    const std::string out_path = capture.file("stdout"), err_path = capture.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    Outcome o;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        o.rc = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -999;
    }
    posix_spawn_file_actions_destroy(&actions);
    o.out = read_file(out_path);
    o.err = read_file(err_path);
    return o;
}

// The environment a program of the build runs in under test: a plain path, the C locale in
// UTF-8, no sound device, and the sanitizers' options handed on.
inline std::vector<std::string> program_env()
{
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "SDL_AUDIODRIVER=dummy"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    return env;
}

// A program of the build started in the background in a folder, in `program_env()`, its
// standard output discarded and its standard error the test's. A child still running when
// `stop` is called or the object goes is killed.
struct BackgroundChild {
    pid_t pid = -1;
    int rc = -1000;  // exit code, or minus the signal that ended the process

    BackgroundChild() = default;
    BackgroundChild(const BackgroundChild&) = delete;
    BackgroundChild& operator=(const BackgroundChild&) = delete;
    ~BackgroundChild() { stop(); }

    // Starts `args` (argv[0] the program) in `cwd`; false when it could not be started.
    bool start_in(const std::string& cwd, std::vector<std::string> args)
    {
        std::vector<std::string> env = program_env();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const bool started = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!started) pid = -1;
        return started;
    }
    // Waits for the child to end; its exit code (the last one when it has already been waited for).
    int wait()
    {
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
            rc = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -999;
        pid = -1;
        return rc;
    }
    void stop()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            wait();
        }
    }
};
