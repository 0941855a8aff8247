#include "stop_signal.h"

#include <csignal>

namespace veltra::cli {
namespace {

volatile std::sig_atomic_t caught = 0;

constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM};

void on_signal(int sig)
{
    if (!caught) caught = sig;
}

} // namespace

void catch_stop_signals()
{
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART
    for (int sig : kStopSignals) sigaction(sig, &sa, nullptr);
}

int stop_signal() { return caught; }

} // namespace veltra::cli
