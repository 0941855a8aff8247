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

#include "output_queue.h"
#include "posix_io.h"

namespace veltra::cli {
namespace {

// Reads whatever is there without blocking. Returns false at end of file or on a hang-up.
bool read_available(int fd, std::vector<uint8_t>& out)
{
    uint8_t buf[512];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.insert(out.end(), buf, buf + n);
            // Input is bounded per call: a host that floods the board is read slice by slice.
            if (out.size() >= 4096) return true;
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        return false; // EIO on a pty whose other side closed, ECONNRESET...
    }
}

// The report of an episode of dropped output: where it begins, and at its end how much.
void report_drops(OutputQueue& queue, bool final, const std::function<void(const std::string&)>& report)
{
    if (queue.dropping_began())
        report(fmt::format("UART1: the host is not reading; {} bytes wait, further output is "
                           "dropped until it reads again",
                           queue.limit()));
    if (auto n = queue.dropped_report(final))
        report(fmt::format("UART1: {} bytes of output dropped: the host did not read them", *n));
}

// Output to stdout: the terminal, a pipe or a file. A closed pipe raises SIGPIPE, which stops
// the board (see stop_signal.h); what is written after that is dropped.
class StdoutOutput {
public:
    void output(const uint8_t* bytes, size_t size)
    {
        if (!gone_) queue_.append(bytes, size);
    }
    void flush()
    {
        if (!gone_ && queue_.flush(STDOUT_FILENO) == OutputQueue::Result::Gone) gone_ = true;
    }
    void finish(const std::function<void(const std::string&)>& report)
    {
        flush();
        const size_t unsent = queue_.discard();
        if (unsent) report(fmt::format("UART1: {} bytes of output not written: stdout took no more", unsent));
        report_drops(queue_, true, report);
    }
    void report_if_due(const std::function<void(const std::string&)>& report)
    {
        report_drops(queue_, false, report);
    }

private:
    OutputQueue queue_{OutputQueue::Target::File};
    bool gone_ = false;
};

class TerminalLink : public HostLink {
public:
    TerminalLink()
    {
        stdin_flags_ = fcntl(STDIN_FILENO, F_GETFL);
        if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios raw = saved_;
            raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
            raw.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN); // ISIG stays: Ctrl-C stops the board
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) restore_ = true;
        }
        if (stdin_flags_ >= 0) set_nonblocking(STDIN_FILENO);
    }
    ~TerminalLink() override
    {
        // As found: the shell that started the board shares this file description.
        if (restore_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        if (stdin_flags_ >= 0) fcntl(STDIN_FILENO, F_SETFL, stdin_flags_);
    }
    std::vector<uint8_t> poll_input(bool take_input) override
    {
        out_.flush();
        out_.report_if_due([this](const std::string& l) { report(l); });
        std::vector<uint8_t> in;
        if (take_input && open_ && !read_available(STDIN_FILENO, in)) open_ = false;
        return in;
    }
    void output(const uint8_t* bytes, size_t size) override { out_.output(bytes, size); }
    std::vector<int> input_fds() const override
    {
        return open_ ? std::vector<int>{STDIN_FILENO} : std::vector<int>{};
    }
    std::string description() const override { return "UART1 on this terminal"; }
    void finish() override { out_.finish([this](const std::string& l) { report(l); }); }

private:
    termios saved_{};
    bool restore_ = false;
    int stdin_flags_ = -1;
    bool open_ = true;
    StdoutOutput out_;
};

class PtyLink : public HostLink {
public:
    PtyLink()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0) throw sys_error("--uart1 pty: posix_openpt");
        if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
            ::close(master_);
            throw sys_error("--uart1 pty: pseudo-terminal");
        }
        const char* name = ptsname(master_);
        if (!name) {
            ::close(master_);
            throw sys_error("--uart1 pty: ptsname");
        }
        name_ = name;
        termios t;
        if (tcgetattr(master_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(master_, TCSANOW, &t);
        }
        set_nonblocking(master_);
    }
    ~PtyLink() override { ::close(master_); }
    std::vector<uint8_t> poll_input(bool take_input) override
    {
        queue_.flush(master_);
        report_drops(queue_, false, [this](const std::string& l) { report(l); });
        std::vector<uint8_t> in;
        if (take_input) read_available(master_, in); // EIO while no program holds the slave side: just no input
        return in;
    }
    // A pseudo-terminal never goes away on its own: a reader may come at any time.
    void output(const uint8_t* bytes, size_t size) override { queue_.append(bytes, size); }
    std::vector<int> input_fds() const override { return {master_}; }
    std::string description() const override { return "UART1 on " + name_; }
    void finish() override
    {
        queue_.flush(master_);
        const size_t unsent = queue_.discard();
        if (unsent) report(fmt::format("UART1: {} bytes of output never read from {}", unsent, name_));
        report_drops(queue_, true, [this](const std::string& l) { report(l); });
    }

private:
    int master_ = -1;
    std::string name_;
    OutputQueue queue_{OutputQueue::Target::File};
};

class TcpLink : public HostLink {
public:
    explicit TcpLink(uint16_t port) : port_(port)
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
    std::vector<uint8_t> poll_input(bool take_input) override
    {
        accept_clients();
        std::vector<uint8_t> in;
        if (client_ < 0) return in;
        if (queue_.flush(client_) == OutputQueue::Result::Gone) {
            drop_client();
            return in;
        }
        report_drops(queue_, false, [this](const std::string& l) { report(l); });
        if (take_input && !read_available(client_, in)) drop_client();
        return in;
    }
    void output(const uint8_t* bytes, size_t size) override
    {
        // Nobody connected: the line is idle and its bytes reach no one.
        if (client_ >= 0) queue_.append(bytes, size);
    }
    std::vector<int> input_fds() const override
    {
        if (client_ < 0) return {listener_};
        return {client_, listener_};
    }
    std::string description() const override { return fmt::format("UART1 on tcp 127.0.0.1:{}", port_); }
    void finish() override
    {
        if (client_ >= 0) {
            queue_.flush(client_);
            const size_t unsent = queue_.discard();
            if (unsent) report(fmt::format("UART1: {} bytes of output never read by the TCP client", unsent));
        }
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
                ::close(fd);
                report(fmt::format("TCP client {} refused: UART1 has a client already ({})", who,
                                   client_name_));
                continue;
            }
            // A small send buffer: a client that stops reading is noticed within about a
            // second of UART output instead of megabytes later.
            const int sndbuf = 16 * 1024;
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
            client_ = fd;
            client_name_ = who;
            report(fmt::format("TCP client {} connected", who));
        }
    }
    void drop_client()
    {
        const size_t unsent = queue_.discard();
        report_drops(queue_, true, [this](const std::string& l) { report(l); });
        ::close(client_);
        client_ = -1;
        report(unsent ? fmt::format("TCP client {} left ({} bytes of output undelivered); waiting "
                                    "for the next one",
                                    client_name_, unsent)
                      : fmt::format("TCP client {} left; waiting for the next one", client_name_));
    }

    uint16_t port_;
    int listener_ = -1;
    int client_ = -1;
    std::string client_name_;
    OutputQueue queue_{OutputQueue::Target::Socket};
};

class OutputOnlyLink : public HostLink {
public:
    std::vector<uint8_t> poll_input(bool) override
    {
        out_.flush();
        out_.report_if_due([this](const std::string& l) { report(l); });
        return {};
    }
    void output(const uint8_t* bytes, size_t size) override { out_.output(bytes, size); }
    std::vector<int> input_fds() const override { return {}; }
    std::string description() const override { return "UART1 output on stdout, input from the script"; }
    void finish() override { out_.finish([this](const std::string& l) { report(l); }); }

private:
    StdoutOutput out_;
};

class NullLink : public HostLink {
public:
    std::vector<uint8_t> poll_input(bool) override { return {}; }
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
