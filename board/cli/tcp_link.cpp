// UART1 on a TCP port on loopback, one client at a time (socat, telnet, a test's socket).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <stdexcept>

#include "host_link.h"
#include "output_queue.h"
#include "posix_io.h"
#include "stop_signal.h"

namespace veltra::cli {
namespace {

class TcpLink : public HostLink {
public:
    TcpLink(uint16_t port, bool wait) : port_(port), wait_(wait)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) throw sys_error("--uart1 tcp: socket");
        const int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // loopback only: the board is no server
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            const int err = errno;
            ::close(listener_);
            if (err == EADDRINUSE)
                throw std::runtime_error(fmt::format(
                    "--uart1 tcp:{}: port {} on 127.0.0.1 is in use by another program", port, port));
            errno = err;
            throw sys_error(fmt::format("--uart1 tcp:{}: cannot listen on 127.0.0.1:{}", port, port));
        }
        if (::listen(listener_, 4) != 0) {
            const int err = errno;
            ::close(listener_);
            errno = err;
            throw sys_error(fmt::format("--uart1 tcp:{}: listen", port));
        }
        set_nonblocking(listener_);
    }
    ~TcpLink() override
    {
        if (client_ >= 0) ::close(client_);
        ::close(listener_);
    }
    bool wait_for_host() override
    {
        if (!wait_) return true;
        report(fmt::format("UART1: the chip stays at reset until a client connects to 127.0.0.1:{}", port_));
        while (client_ < 0) {
            if (stop_signal()) return false;
            wait_until_ready(listener_, POLLIN, 100);
            accept_clients();
        }
        return true;
    }
    std::vector<uint8_t> poll_input(bool take_input) override
    {
        accept_clients();
        std::vector<uint8_t> in;
        if (client_ < 0) {
            report_drops(queue_, false, [this](const std::string& l) { report(l); });
            return in;
        }
        if (queue_.flush(client_) == OutputQueue::Result::Gone) {
            drop_client();
            return in;
        }
        report_drops(queue_, false, [this](const std::string& l) { report(l); });
        if (take_input && !read_available(client_, in)) drop_client();
        return in;
    }
    // While no client is there, output waits for the next one (up to the queue's limit).
    void output(const uint8_t* bytes, size_t size) override { queue_.append(bytes, size); }
    std::vector<int> wait_fds(bool take_input) const override
    {
        if (client_ < 0 || !take_input) return {listener_};
        return {client_, listener_};
    }
    std::string description() const override { return fmt::format("UART1 on tcp 127.0.0.1:{}", port_); }
    void finish() override
    {
        if (client_ >= 0) queue_.flush(client_);
        const size_t unsent = queue_.discard();
        if (unsent)
            report(client_ >= 0
                       ? fmt::format("UART1: {} bytes of output never read by the TCP client", unsent)
                       : fmt::format("UART1: {} bytes of output never sent: no TCP client came for them",
                                     unsent));
        report_drops(queue_, true, [this](const std::string& l) { report(l); });
    }

private:
    void accept_clients()
    {
        for (;;) {
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &len,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            const std::string who = fmt::format("{}:{}", inet_ntoa(peer.sin_addr), ntohs(peer.sin_port));
            if (client_ >= 0) {
                refuse(fd, who);
                continue;
            }
            // A small send buffer: a client that stops reading is noticed within about a
            // second of UART output instead of megabytes later.
            const int sndbuf = 16 * 1024;
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
            client_ = fd;
            client_name_ = who;
            report(queue_.waiting()
                       ? fmt::format("TCP client {} connected; the {} bytes of output held for it "
                                     "go to it first",
                                     who, queue_.waiting())
                       : fmt::format("TCP client {} connected", who));
        }
    }
    // One line for the client turned away, so that it knows why it was closed.
    void refuse(int fd, const std::string& who)
    {
        const std::string why = fmt::format("veltra-board: UART1 on 127.0.0.1:{} has a client already "
                                            "({}); try again when it leaves\r\n",
                                            port_, client_name_);
        ::send(fd, why.data(), why.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
        report(fmt::format("TCP client {} refused: UART1 has a client already ({})", who, client_name_));
    }
    void drop_client()
    {
        ::close(client_);
        client_ = -1;
        report(fmt::format("TCP client {} left; waiting for the next one (output is held for it, up "
                           "to {} KiB)",
                           client_name_, queue_.limit() / 1024));
    }

    uint16_t port_;
    bool wait_;
    int listener_ = -1;
    int client_ = -1;
    std::string client_name_;
    OutputQueue queue_{OutputQueue::Target::Socket};
};

} // namespace

std::unique_ptr<HostLink> make_tcp_link(uint16_t port, bool wait) { return std::make_unique<TcpLink>(port, wait); }

} // namespace veltra::cli
