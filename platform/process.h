// Processes: other programs started by an argument list, never through a shell.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// Starts argv[0] (looked up on PATH when it holds no '/') with the arguments as given, each one
// word, in the folder `dir` (the current folder when empty). Returns the process id, or -1 when
// argv is empty or the program cannot be started (not found, not executable, no such folder).
pid_t proc_spawn(const std::vector<std::string>& argv, const std::string& dir = {});

// Waits for a started process to end. Returns its exit status (0-255), 128 + the signal number
// when a signal ended it, or -1 when `pid` is no child of this process.
int proc_wait(pid_t pid);

// Collects the processes started earlier that have ended, so that none stays a zombie; those
// still running are left alone. Returns how many were collected.
int proc_reap(std::vector<pid_t>& started);
