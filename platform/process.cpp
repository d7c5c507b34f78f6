// Processes started with posix_spawnp.
#include "platform/process.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

// Starts programs directly from argument lists and collects their exit statuses. An id from
// proc_spawn must later go to proc_wait or proc_reap, since an ended child stays a zombie until
// waitpid collects it.
extern char** environ;

pid_t proc_spawn(const std::vector<std::string>& argv, const std::string& dir)
{
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // posix_spawnp wants non-const pointers; these point into argv, which outlives the call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    if (!dir.empty() && posix_spawn_file_actions_addchdir_np(&actions, dir.c_str()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int proc_wait(pid_t pid)
{
    int status = 0;
    pid_t got;
    do {
        // A signal handled during the wait gives EINTR, which says nothing about the child.
        got = waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int proc_reap(std::vector<pid_t>& started)
{
    int reaped = 0;
    for (size_t i = 0; i < started.size();) {
        int status = 0;
        pid_t got = waitpid(started[i], &status, WNOHANG);
        // ECHILD means the id is no longer a child to wait for, so it leaves the list uncounted.
        if (got == started[i] || (got < 0 && errno == ECHILD)) {
            started.erase(started.begin() + static_cast<long>(i));
            if (got > 0) ++reaped;
        } else {
            ++i;
        }
    }
    return reaped;
}
