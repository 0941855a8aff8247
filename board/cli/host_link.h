// What UART1 of the virtual board is attached to on the host: the terminal, a pseudo-terminal,
// a TCP port on loopback, or nothing. A link moves raw bytes both ways and never blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veltra::cli {

class HostLink {
public:
    virtual ~HostLink() = default;
    // Bytes the host has sent since the last call (empty when none).
    virtual std::vector<uint8_t> poll_input() = 0;
    // Bytes the firmware sent.
    virtual void output(const uint8_t* bytes, size_t size) = 0;
    // File descriptors to wait on for input (for pacing), may be empty.
    virtual std::vector<int> input_fds() const = 0;
    // One line for the board's report, e.g. "UART1 on /dev/pts/3".
    virtual std::string description() const = 0;
};

// stdin/stdout. On a terminal, input is switched to raw bytes (no line editing, no echo) for
// the run and restored afterwards; Ctrl-C still stops the board.
std::unique_ptr<HostLink> make_terminal_link();
// A new pseudo-terminal; any serial program can open its slave side.
std::unique_ptr<HostLink> make_pty_link();
// Listens on 127.0.0.1:port; one client at a time, a closed connection waits for the next.
std::unique_ptr<HostLink> make_tcp_link(uint16_t port);
// Output to stdout, no input (the script drives the input).
std::unique_ptr<HostLink> make_output_only_link();
// Neither input nor output.
std::unique_ptr<HostLink> make_null_link();

} // namespace veltra::cli
