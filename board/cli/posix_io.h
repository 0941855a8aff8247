// Small helpers over the POSIX calls the host links (UART1's terminal, pty and TCP port, the
// GDB port) share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltra::cli {

// Puts /dev/null on standard input, output and error where they are closed, before anything
// else is opened: a file the board opens must never become fd 1 or 2 and get UART1's text or
// the board's report.
void open_null_onto_closed_standard_descriptors();

// what, followed by the text of the current errno.
std::runtime_error sys_error(const std::string& what);

// Switches fd to non-blocking I/O; throws sys_error("fcntl") when it cannot.
void set_nonblocking(int fd);

// Reads what fd has now without blocking (fd is non-blocking), at most about `limit` bytes,
// appended to `out`. Returns false at end of file or on an error that ends the input (EIO on
// a pseudo-terminal whose other side closed, ECONNRESET...).
bool read_available(int fd, std::vector<uint8_t>& out, size_t limit = 4096);

// Writes all of `bytes` to fd (the board's report on stderr), waiting while fd takes nothing
// (a pipe whose reader is slow), but never past a stop signal: from then on only what fd takes
// at once is written, the rest dropped. Returns whether everything was written.
bool write_until_stop(int fd, const std::string& bytes);

} // namespace veltra::cli
