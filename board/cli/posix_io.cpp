#include "posix_io.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace veltra::cli {

std::runtime_error sys_error(const std::string& what)
{
    return std::runtime_error(fmt::format("{}: {}", what, std::strerror(errno)));
}

void set_nonblocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) throw sys_error("fcntl");
}

} // namespace veltra::cli
