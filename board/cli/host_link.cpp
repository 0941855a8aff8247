#include "host_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <stdexcept>

namespace veltra::cli {
namespace {

std::runtime_error sys_error(const std::string& what)
{
    return std::runtime_error(fmt::format("{}: {}", what, std::strerror(errno)));
}

void set_nonblocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) throw sys_error("fcntl");
}

// Reads whatever is there without blocking. Returns false at end of file or on a hang-up.
bool read_available(int fd, std::vector<uint8_t>& out)
{
    uint8_t buf[512];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.insert(out.end(), buf, buf + n);
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        return false; // EIO on a pty whose other side closed, ECONNRESET...
    }
}

void write_all(int fd, const uint8_t* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return; // the reader went away: the bytes are lost on the host side only
        }
    }
}

class TerminalLink : public HostLink {
public:
    TerminalLink()
    {
        if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios raw = saved_;
            raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
            raw.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN); // ISIG stays: Ctrl-C stops the board
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) restore_ = true;
        }
        set_nonblocking(STDIN_FILENO);
    }
    ~TerminalLink() override
    {
        if (restore_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    std::vector<uint8_t> poll_input() override
    {
        std::vector<uint8_t> in;
        if (open_ && !read_available(STDIN_FILENO, in)) open_ = false;
        return in;
    }
    void output(const uint8_t* bytes, size_t size) override { write_all(STDOUT_FILENO, bytes, size); }
    std::vector<int> input_fds() const override
    {
        return open_ ? std::vector<int>{STDIN_FILENO} : std::vector<int>{};
    }
    std::string description() const override { return "UART1 on this terminal"; }

private:
    termios saved_{};
    bool restore_ = false;
    bool open_ = true;
};

class PtyLink : public HostLink {
public:
    PtyLink()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0) throw sys_error("posix_openpt");
        if (grantpt(master_) != 0 || unlockpt(master_) != 0) throw sys_error("pseudo-terminal");
        const char* name = ptsname(master_);
        if (!name) throw sys_error("ptsname");
        name_ = name;
        termios t;
        if (tcgetattr(master_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(master_, TCSANOW, &t);
        }
        set_nonblocking(master_);
    }
    ~PtyLink() override { ::close(master_); }
    std::vector<uint8_t> poll_input() override
    {
        std::vector<uint8_t> in;
        read_available(master_, in); // EIO while no program holds the slave side: just no input
        return in;
    }
    void output(const uint8_t* bytes, size_t size) override { write_all(master_, bytes, size); }
    std::vector<int> input_fds() const override { return {master_}; }
    std::string description() const override { return "UART1 on " + name_; }

private:
    int master_ = -1;
    std::string name_;
};

class TcpLink : public HostLink {
public:
    explicit TcpLink(uint16_t port) : port_(port)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0) throw sys_error("socket");
        const int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // loopback only: the board is no server
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw sys_error(fmt::format("bind 127.0.0.1:{}", port));
        if (::listen(listener_, 1) != 0) throw sys_error("listen");
        if (port_ == 0) {
            socklen_t len = sizeof addr;
            getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
            port_ = ntohs(addr.sin_port);
        }
        set_nonblocking(listener_);
    }
    ~TcpLink() override
    {
        if (client_ >= 0) ::close(client_);
        ::close(listener_);
    }
    std::vector<uint8_t> poll_input() override
    {
        std::vector<uint8_t> in;
        if (client_ < 0) {
            client_ = ::accept(listener_, nullptr, nullptr);
            if (client_ < 0) return in;
            set_nonblocking(client_);
        }
        if (!read_available(client_, in)) {
            ::close(client_); // the host hung up: wait for the next one
            client_ = -1;
        }
        return in;
    }
    void output(const uint8_t* bytes, size_t size) override
    {
        if (client_ >= 0) write_all(client_, bytes, size); // nobody connected: the line is idle
    }
    std::vector<int> input_fds() const override
    {
        return {client_ >= 0 ? client_ : listener_};
    }
    std::string description() const override { return fmt::format("UART1 on tcp 127.0.0.1:{}", port_); }

private:
    uint16_t port_;
    int listener_ = -1;
    int client_ = -1;
};

class OutputOnlyLink : public HostLink {
public:
    std::vector<uint8_t> poll_input() override { return {}; }
    void output(const uint8_t* bytes, size_t size) override { write_all(STDOUT_FILENO, bytes, size); }
    std::vector<int> input_fds() const override { return {}; }
    std::string description() const override { return "UART1 output on stdout, input from the script"; }
};

class NullLink : public HostLink {
public:
    std::vector<uint8_t> poll_input() override { return {}; }
    void output(const uint8_t*, size_t) override {}
    std::vector<int> input_fds() const override { return {}; }
    std::string description() const override { return "UART1 not attached"; }
};

} // namespace

std::unique_ptr<HostLink> make_terminal_link() { return std::make_unique<TerminalLink>(); }
std::unique_ptr<HostLink> make_pty_link() { return std::make_unique<PtyLink>(); }
std::unique_ptr<HostLink> make_tcp_link(uint16_t port) { return std::make_unique<TcpLink>(port); }
std::unique_ptr<HostLink> make_output_only_link() { return std::make_unique<OutputOnlyLink>(); }
std::unique_ptr<HostLink> make_null_link() { return std::make_unique<NullLink>(); }

} // namespace veltra::cli
