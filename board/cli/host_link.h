// What UART1 of the virtual board is attached to on the host: the terminal, a pseudo-terminal,
// a TCP port on loopback, or nothing. A link moves raw bytes both ways and never blocks the
// board: output the host does not take at once (or while no host is there) waits in a bounded
// queue (OutputQueue), then is dropped, with report lines saying when and how much.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veltra::cli {

class StdoutWriter;

class HostLink {
public:
    virtual ~HostLink() = default;
    // Before power-on: returns once the host is there for a link that waits for it
    // (tcp:PORT,wait), at once for the others; false when a stop signal came first.
    virtual bool wait_for_host() { return true; }
    // Bytes the host has sent since the last call (empty when none, or when not
    // `take_input`: they then wait, on the host side or in the link). Also sends output that
    // waited and takes note of hosts that come and go.
    virtual std::vector<uint8_t> poll_input(bool take_input) = 0;
    // Bytes the firmware sent: queued, and handed to the host by the next poll_input() or
    // finish().
    virtual void output(const uint8_t* bytes, size_t size) = 0;
    // File descriptors whose readiness poll_input() should serve (to wait on while pacing or
    // halted), may be empty; with `take_input` false, only those that need serving even while
    // UART1 takes no input (a listener, the terminal's keys).
    virtual std::vector<int> wait_fds(bool take_input) const = 0;
    // One line for the board's report, e.g. "UART1 on /dev/pts/3".
    virtual std::string description() const = 0;
    // The end of the run: sends what waits if the host takes it now, reports what is lost.
    virtual void finish() {}

    // Where the link's own report lines go (the board's report).
    void set_reporter(std::function<void(const std::string&)> reporter) { reporter_ = std::move(reporter); }

protected:
    void report(const std::string& line) const
    {
        if (reporter_) reporter_(line);
    }

private:
    std::function<void(const std::string&)> reporter_;
};

// stdin and stdout (through `out`). On a terminal, input is switched to raw bytes (no line
// editing, no echo) for the run, and the keys mean what terminal_keys.h says (Ctrl-C stops
// the board); the terminal's settings and stdin's blocking mode are put back as they were
// found when the link goes.
std::unique_ptr<HostLink> make_terminal_link(std::shared_ptr<StdoutWriter> out);
// A new pseudo-terminal; any serial program can open its slave side. Programs that open and
// close it are reported; output waits while none has it open.
std::unique_ptr<HostLink> make_pty_link();
// Listens on 127.0.0.1:port (1 to 65535); one client at a time: a second one is sent a line
// saying why and closed, with a report line; a client that leaves is reported and the next
// one may connect. With `wait`, wait_for_host() waits for the first client. Throws
// std::runtime_error naming the option when the port cannot be had (in use...).
std::unique_ptr<HostLink> make_tcp_link(uint16_t port, bool wait);
// Output to stdout (through `out`), no input (the script drives the input).
std::unique_ptr<HostLink> make_output_only_link(std::shared_ptr<StdoutWriter> out);
// Neither input nor output.
std::unique_ptr<HostLink> make_null_link();

} // namespace veltra::cli
