// The host's side of the board program's links, for tests: loopback TCP sockets and reads with
// a deadline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace veltra::test {

// Connects to 127.0.0.1:port, retrying while the board starts up. Returns the socket or -1.
int connect_loopback(uint16_t port);
// A loopback port the kernel has free at this moment.
uint16_t free_port();
// Reads from fd until `text` has arrived, the other side closes, or `seconds` pass; returns
// what arrived.
std::string read_until(int fd, const std::string& text, int seconds = 20);
// Reads `count` bytes (or until the connection ends or 20 s pass); returns how many arrived.
size_t read_bytes(int fd, size_t count);

} // namespace veltra::test
