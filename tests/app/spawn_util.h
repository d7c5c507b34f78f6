// Starting a program of the build in a folder of its own, for tests: its exit code and its
// standard output.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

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
