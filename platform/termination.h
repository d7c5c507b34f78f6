// The signals that ask the program to end (SIGTERM, SIGINT, SIGHUP). Their handler only records
// the first signal and wakes the event loop through a pipe; the window platform and the runs
// poll for it and end the program the way Exit does. A second signal ends the process at once.
#pragma once

// Installs the handlers; once, at start-up, before the event loop exists.
void term_install_handlers();

// The first end signal received, 0 while none came.
int term_signal_pending();

// The read end of the wake pipe, readable once a signal came; -1 when there is none.
int term_wake_fd();

// Reads the wake pipe empty.
void term_drain_wake();

// The signal's name ("SIGTERM", "SIGINT", "SIGHUP"), or "signal".
const char* term_signal_name(int signal);
