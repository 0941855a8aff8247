#include "output_queue.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>

#include "stop_signal.h"

namespace veltra::cli {

void OutputQueue::append(const uint8_t* bytes, size_t size)
{
    const size_t room = limit_ - std::min(limit_, buffer_.size());
    const size_t kept = std::min(room, size);
    buffer_.append(reinterpret_cast<const char*>(bytes), kept);
    if (kept < size && dropped_ == 0) began_ = true;
    dropped_ += size - kept;
}

bool OutputQueue::may_block(int fd)
{
    if (target_ == Target::Socket) return false; // sent with MSG_DONTWAIT
    if (fd != examined_fd_) {
        struct stat st {};
        examined_fd_ = fd;
        regular_file_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    }
    // Checked each time: the terminal's link switches a shared descriptor to non-blocking.
    // One open for reading only is written at once, and fails.
    const int flags = ::fcntl(fd, F_GETFL);
    return !regular_file_ && flags >= 0 && !(flags & O_NONBLOCK) && (flags & O_ACCMODE) != O_RDONLY;
}

OutputQueue::Result OutputQueue::flush(int fd)
{
    size_t sent = 0;
    Result result = Result::Sent;
    const bool blocking = !buffer_.empty() && may_block(fd);
    while (sent < buffer_.size()) {
        const char* p = buffer_.data() + sent;
        size_t n = buffer_.size() - sent;
        if (blocking) {
            // A pipe or terminal that blocks: the board waits for its reader as long as it
            // takes, but never past a stop signal. Once it is writable, a write of up to
            // PIPE_BUF bytes goes through without blocking.
            if (!wait_until_ready(fd, POLLOUT, -1)) {
                result = Result::Waiting;
                break;
            }
            n = std::min<size_t>(n, PIPE_BUF);
        }
        const ssize_t done = target_ == Target::Socket ? ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT)
                                                       : ::write(fd, p, n);
        if (done > 0) {
            sent += size_t(done);
            continue;
        }
        // A blocking writer interrupted by a stop signal gives up; any other interruption
        // goes on.
        if (done < 0 && errno == EINTR && !stop_signal()) continue;
        // EIO: a pseudo-terminal whose reader has closed it (another may open it).
        if (done < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == EIO)) {
            result = Result::Waiting;
            break;
        }
        result = Result::Gone;
        break;
    }
    buffer_.erase(0, sent);
    return result;
}

size_t OutputQueue::discard()
{
    const size_t n = buffer_.size();
    buffer_.clear();
    return n;
}

bool OutputQueue::dropping_began()
{
    const bool b = began_;
    began_ = false;
    return b;
}

std::optional<uint64_t> OutputQueue::dropped_report(bool final)
{
    if (dropped_ == 0 || (!final && buffer_.size() > limit_ / 2)) return std::nullopt;
    const uint64_t n = dropped_;
    dropped_ = 0;
    return n;
}

void report_drops(OutputQueue& queue, bool final, const std::function<void(const std::string&)>& report)
{
    if (queue.dropping_began())
        report(fmt::format("UART1: the host is not reading; {} bytes wait, further output is "
                           "dropped until it reads again",
                           queue.limit()));
    if (auto n = queue.dropped_report(final))
        report(fmt::format("UART1: {} bytes of output dropped: the host did not read them", *n));
}

} // namespace veltra::cli
