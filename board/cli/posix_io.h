// Small helpers over the POSIX calls the host links (UART1's terminal, pty and TCP port, the
// GDB port) share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltra::cli {

// what, followed by the text of the current errno.
std::runtime_error sys_error(const std::string& what);

// Switches fd to non-blocking I/O; throws sys_error("fcntl") when it cannot.
void set_nonblocking(int fd);

// Reads what fd has now without blocking (fd is non-blocking), at most about `limit` bytes,
// appended to `out`. Returns false at end of file or on an error that ends the input (EIO on
// a pseudo-terminal whose other side closed, ECONNRESET...).
bool read_available(int fd, std::vector<uint8_t>& out, size_t limit = 4096);

} // namespace veltra::cli
