// UART1's output towards one host file descriptor, which never holds the board: what the
// reader does not take at once waits here, up to a limit; past it, bytes are dropped and
// counted, so that a pseudo-terminal nobody reads or a TCP client that never reads costs a
// bounded amount of memory and no time. The one exception is stdout into a pipe (or another
// blocking descriptor), whose reader sets the pace, as for any program: it holds the board
// until it reads, but never past a stop signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace veltra::cli {

class OutputQueue {
public:
    static constexpr size_t kDefaultLimit = 64 * 1024;
    // Sockets are written with send() so that a client gone away raises no SIGPIPE.
    enum class Target { File, Socket };
    explicit OutputQueue(Target target, size_t limit = kDefaultLimit) : target_(target), limit_(limit) {}

    enum class Result {
        Sent,    // everything handed to the host
        Waiting, // the reader takes nothing now; the rest waits (or was dropped past the limit)
        Gone,    // the reader has gone (a closed pipe or connection)
    };
    // Queues `bytes`, dropping what exceeds the limit; flush() sends them.
    void append(const uint8_t* bytes, size_t size);
    // Queues a few bytes of the board's own that must not be cut (a terminal's control
    // sequence), past the limit if need be.
    void append_whole(const std::string& bytes) { buffer_ += bytes; }
    // Sends what waits. A descriptor in blocking mode that is not a regular file (stdout
    // into a pipe) is waited for until it takes everything, or until a stop signal
    // (stop_signal.h): from then on it gets only what it takes at once.
    Result flush(int fd);
    // Throws away what waits (its reader went away); returns how many bytes that was.
    size_t discard();
    size_t waiting() const { return buffer_.size(); }

    // True once when an episode of dropping begins (the queue is full).
    bool dropping_began();
    // The number of bytes dropped, once the episode of dropping is over (the reader has taken
    // half of what waited) or `final` is set; nothing while it goes on or when nothing was
    // dropped. Each episode is reported once.
    std::optional<uint64_t> dropped_report(bool final);
    size_t limit() const { return limit_; }

private:
    // The descriptor blocks on writes (a pipe, a terminal; not a regular file, not a socket).
    bool may_block(int fd);

    Target target_;
    size_t limit_;
    std::string buffer_;
    uint64_t dropped_ = 0;
    bool began_ = false;
    int examined_fd_ = -1;
    bool regular_file_ = false;
};

// The report of an episode of dropped output: where it begins, and at its end (or `final`)
// how much.
void report_drops(OutputQueue& queue, bool final, const std::function<void(const std::string&)>& report);

} // namespace veltra::cli
