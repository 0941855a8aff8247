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
    if (::listen(listener_, 1) != 0) throw sys_error("--gdb: listen");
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
    if (client_ >= 0) ::close(client_);
    ::close(listener_);
}

void GdbPort::close_client(const std::string& why)
{
    ::close(client_);
    client_ = -1;
    if (report) report(why);
}

void GdbPort::send(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size() && client_ >= 0) {
        // No SIGPIPE when GDB has gone: that would stop the board.
        const ssize_t n = ::send(client_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{client_, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        } else {
            close_client("GDB: connection lost");
        }
    }
}

void GdbPort::serve()
{
    if (client_ < 0) {
        client_ = ::accept(listener_, nullptr, nullptr);
        if (client_ < 0) return;
        set_nonblocking(client_);
        const int one = 1;
        setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        server_.connect();
        if (report) report("GDB: connected");
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(client_, buf, sizeof buf);
        if (n > 0) {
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
    if (client_ >= 0 && server_.closing()) close_client("GDB: connection closed");
}

} // namespace veltra::cli
