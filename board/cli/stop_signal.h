// The signals that end a process by default, caught so that the board stops cleanly instead:
// the run ends at its next slice, the board reports, saves its state, puts the terminal back
// and exits with 128 + the signal's number.
#pragma once

#include <poll.h>

#include <vector>

namespace veltra::cli {

// SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM. A blocking system call
// that one of them interrupts returns EINTR (no automatic restart), so that no write to a
// reader that never reads can hold the board past a signal.
void catch_stop_signals();

// The first stop signal caught, 0 while none.
int stop_signal();

// A descriptor that is readable from the moment a stop signal is caught on (-1 before
// catch_stop_signals()): a wait that polls it with its own descriptors wakes on a stop signal
// even when the signal came just before the wait began.
int stop_signal_fd();

// poll(2) on `fds` for at most `timeout_ms` (-1: no limit), woken by a stop signal as well
// (stop_signal_fd()). Returns the number of `fds` ready; 0 on a timeout, a stop signal or an
// interruption. The revents of `fds` are set.
int poll_until_stop(std::vector<pollfd>& fds, int timeout_ms);
// The same for one descriptor: whether it is ready for `events`.
bool wait_until_ready(int fd, short events, int timeout_ms);

} // namespace veltra::cli
