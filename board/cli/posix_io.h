// Small helpers over the POSIX calls the host links (UART1's terminal, pty and TCP port, the
// GDB port) share.
#pragma once

#include <string>
#include <stdexcept>

namespace veltra::cli {

// what, followed by the text of the current errno.
std::runtime_error sys_error(const std::string& what);

// Switches fd to non-blocking I/O; throws sys_error("fcntl") when it cannot.
void set_nonblocking(int fd);

} // namespace veltra::cli
