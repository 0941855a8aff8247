// The signals that end a process by default, caught so that the board stops cleanly instead:
// the run ends at its next slice, the board reports, saves its state, puts the terminal back
// and exits with 128 + the signal's number.
#pragma once

namespace veltra::cli {

// SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM. A blocking system call
// that one of them interrupts returns EINTR (no automatic restart), so that no write to a
// reader that never reads can hold the board past a signal.
void catch_stop_signals();

// The first stop signal caught, 0 while none.
int stop_signal();

} // namespace veltra::cli
