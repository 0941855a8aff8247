#include "posix_io.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "stop_signal.h"

namespace veltra::cli {

void open_null_onto_closed_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor is this one.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

std::runtime_error sys_error(const std::string& what)
{
    return std::runtime_error(fmt::format("{}: {}", what, std::strerror(errno)));
}

void set_nonblocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) throw sys_error("fcntl");
}

bool read_available(int fd, std::vector<uint8_t>& out, size_t limit)
{
    uint8_t buf[512];
    const size_t start = out.size();
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.insert(out.end(), buf, buf + n);
            // Input is bounded per call: a host that floods the board is read slice by slice.
            if (out.size() - start >= limit) return true;
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        return false;
    }
}

} // namespace veltra::cli

namespace veltra::cli {

bool write_until_stop(int fd, const std::string& bytes)
{
    // A descriptor open for reading only would never become writable.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        if (!wait_until_ready(fd, POLLOUT, -1)) return false;
        // Writable: up to PIPE_BUF bytes go into a pipe without blocking.
        const size_t n = std::min<size_t>(bytes.size() - done, PIPE_BUF);
        const ssize_t w = ::write(fd, bytes.data() + done, n);
        if (w > 0) done += size_t(w);
        else if (w < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        else return false;
    }
    return true;
}

} // namespace veltra::cli
