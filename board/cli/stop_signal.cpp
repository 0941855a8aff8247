#include "stop_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace veltra::cli {
namespace {

volatile std::sig_atomic_t caught = 0;
// The self-pipe: the handler writes one byte into it, so that the read end stays readable.
int wake_pipe[2] = {-1, -1};

constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM};

void on_signal(int sig)
{
    if (caught) return;
    caught = sig;
    if (wake_pipe[1] >= 0) {
        const int saved = errno; // the interrupted code may look at errno next
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);
        errno = saved;
    }
}

} // namespace

void catch_stop_signals()
{
    if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART
    for (int sig : kStopSignals) sigaction(sig, &sa, nullptr);
}

int stop_signal() { return caught; }

int stop_signal_fd() { return wake_pipe[0]; }

int poll_until_stop(std::vector<pollfd>& fds, int timeout_ms)
{
    for (auto& p : fds) p.revents = 0;
    if (stop_signal()) timeout_ms = 0; // what is ready now, no waiting
    fds.push_back({stop_signal_fd(), POLLIN, 0});
    const int n = ::poll(fds.data(), fds.size(), timeout_ms);
    const bool woken = fds.back().revents != 0;
    fds.pop_back();
    if (n <= 0) return 0;
    return n - (woken ? 1 : 0);
}

bool wait_until_ready(int fd, short events, int timeout_ms)
{
    std::vector<pollfd> fds{{fd, events, 0}};
    return poll_until_stop(fds, timeout_ms) > 0 && fds[0].revents != 0;
}

} // namespace veltra::cli
