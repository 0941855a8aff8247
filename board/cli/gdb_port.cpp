#include "gdb_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <stdexcept>

#include "posix_io.h"
#include "stop_signal.h"

namespace veltra::cli {

GdbPort::GdbPort(board::Chip& chip, uint16_t port) : server_(chip), port_(port)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw sys_error("socket");
    const int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // the debug port is for this machine only
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const auto error = sys_error(fmt::format("--gdb: bind 127.0.0.1:{}", port));
        ::close(listener_);
        throw error;
    }
    if (::listen(listener_, 4) != 0) throw sys_error("--gdb: listen");
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    set_nonblocking(listener_);
    server_.report = [this](const std::string& line) {
        if (report) report(line);
    };
}

GdbPort::~GdbPort()
{
    for (const Closing& c : closing_) ::close(c.fd);
    if (client_ >= 0) ::close(client_);
    ::close(listener_);
}

namespace {

// How long a debugger turned away has to send its first packet, and a closing connection
// to close its side.
constexpr auto kClosingWait = std::chrono::seconds(5);
// What one serve() takes from the debugger at most.
constexpr size_t kServedAtOnce = 64 * 1024;
// Its answer, in the protocol's textual error form, which GDB prints.
constexpr const char* kPortInUse = "E.the board's debug port is in use by another debugger: one at a time";

std::string framed(const std::string& payload)
{
    uint8_t sum = 0;
    for (char c : payload) sum = uint8_t(sum + uint8_t(c));
    return fmt::format("${}#{:02x}", payload, sum);
}

} // namespace

void GdbPort::close_client(const std::string& why, bool lingering)
{
    if (lingering) {
        ::shutdown(client_, SHUT_WR);
        closing_.push_back({client_, true, {}, std::chrono::steady_clock::now() + kClosingWait});
    } else {
        ::close(client_);
    }
    client_ = -1;
    if (report) report(why);
    server_.disconnect();
}

void GdbPort::send(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size() && client_ >= 0) {
        // No SIGPIPE when GDB has gone: that would stop the board.
        const ssize_t n = ::send(client_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A debugger that stops reading holds the board here, but never past a stop
            // signal: the board ends its run and the rest is not sent.
            if (stop_signal()) return;
            wait_until_ready(client_, POLLOUT, -1);
        } else {
            close_client("GDB: connection lost");
        }
    }
}

void GdbPort::accept_connections()
{
    for (;;) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        set_nonblocking(fd);
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (client_ < 0) {
            client_ = fd;
            server_.connect();
            continue;
        }
        closing_.push_back({fd, false, {}, std::chrono::steady_clock::now() + kClosingWait});
        if (report) report("GDB: a second debugger connected and is turned away: one debugger at a time");
    }
}

void GdbPort::serve_closing()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = closing_.begin(); it != closing_.end();) {
        char buf[512];
        ssize_t n;
        while ((n = ::read(it->fd, buf, sizeof buf)) > 0)
            if (!it->answered && it->received.size() < 64 * 1024) it->received.append(buf, size_t(n));
        // A debugger turned away: its first whole packet ("$...#xx") gets the answer.
        const size_t dollar = it->received.find('$');
        const size_t hash = dollar == std::string::npos ? dollar : it->received.find('#', dollar);
        if (!it->answered && hash != std::string::npos && it->received.size() >= hash + 3) {
            const std::string answer = "+" + framed(kPortInUse);
            [[maybe_unused]] const ssize_t sent = ::send(it->fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::shutdown(it->fd, SHUT_WR);
            it->answered = true;
        }
        const bool gone = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        if (gone || now >= it->deadline) {
            ::close(it->fd);
            it = closing_.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<int> GdbPort::wait_fds() const
{
    std::vector<int> fds{listener_};
    if (client_ >= 0) fds.push_back(client_);
    for (const Closing& c : closing_) fds.push_back(c.fd);
    return fds;
}

void GdbPort::serve()
{
    accept_connections();
    if (!closing_.empty()) serve_closing();
    if (client_ < 0) return;
    char buf[4096];
    // A debugger that floods the port is served in bounded rounds, and not at all past a stop
    // signal: the board's run ends at once.
    for (size_t taken = 0; taken < kServedAtOnce && !stop_signal();) {
        const ssize_t n = ::read(client_, buf, sizeof buf);
        if (n > 0) {
            taken += size_t(n);
            server_.receive(std::string_view(buf, size_t(n)));
            send(server_.take_output());
            if (client_ < 0) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        close_client("GDB: disconnected");
        return;
    }
    send(server_.take_output()); // stop replies of the last run
    if (client_ >= 0 && server_.closing()) close_client("GDB: connection closed", true);
}

} // namespace veltra::cli
