// UART1 on the terminal the board was started from: stdin's keys in, stdout (StdoutWriter)
// out.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fmt/format.h>

#include "host_link.h"
#include "posix_io.h"
#include "stdout_writer.h"
#include "terminal_keys.h"

namespace veltra::cli {
namespace {

// Typed bytes the firmware has not taken yet. A terminal is read as keys come, so that Ctrl-C
// is seen however busy UART1's receiver is; a pipe or file on stdin is read only while this
// has room, its bytes waiting on their own side.
constexpr size_t kMaxWaiting = 64 * 1024;
// What one poll_input() hands to UART1 at most.
constexpr size_t kHandedAtOnce = 4096;

class TerminalLink : public HostLink {
public:
    explicit TerminalLink(std::shared_ptr<StdoutWriter> out) : out_(std::move(out))
    {
        stdin_flags_ = fcntl(STDIN_FILENO, F_GETFL);
        open_ = stdin_flags_ >= 0;
        tty_ = open_ && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0;
        if (tty_) {
            termios raw = saved_;
            raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
            raw.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
            // Ctrl-C comes as a byte, so that Ctrl-A can send it to UART1 (terminal_keys.h);
            // Ctrl-\ and Ctrl-Z keep their signals.
            raw.c_cc[VINTR] = _POSIX_VDISABLE;
            // With O_NONBLOCK a read returns EAGAIN while no key waits, and 0 only at a
            // hang-up: a read of 0 bytes ends the input.
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) restore_ = true;
        }
        if (open_) set_nonblocking(STDIN_FILENO);
    }
    ~TerminalLink() override
    {
        // As found: the shell that started the board shares this file description.
        if (restore_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        if (stdin_flags_ >= 0) fcntl(STDIN_FILENO, F_SETFL, stdin_flags_);
    }
    std::vector<uint8_t> poll_input(bool take_input) override
    {
        out_->flush();
        out_->report_if_due([this](const std::string& l) { report(l); });
        read_keys();
        if (!take_input || waiting_.empty()) return {};
        const size_t n = std::min(waiting_.size(), kHandedAtOnce);
        std::vector<uint8_t> in(waiting_.begin(), waiting_.begin() + long(n));
        waiting_.erase(waiting_.begin(), waiting_.begin() + long(n));
        return in;
    }
    void output(const uint8_t* bytes, size_t size) override { out_->uart(bytes, size); }
    std::vector<int> wait_fds(bool) const override
    {
        if (!open_ || (!tty_ && waiting_.size() >= kMaxWaiting)) return {};
        return {STDIN_FILENO};
    }
    std::string description() const override { return "UART1 on this terminal"; }
    void finish() override
    {
        out_->flush();
        if (dropped_)
            report(fmt::format("UART1: {} typed bytes dropped: the firmware did not take them", dropped_));
    }

private:
    void read_keys()
    {
        if (!open_ || (!tty_ && waiting_.size() >= kMaxWaiting)) return;
        std::vector<uint8_t> bytes;
        const bool more = read_available(STDIN_FILENO, bytes);
        if (!more) open_ = false;
        if (!tty_) {
            waiting_.insert(waiting_.end(), bytes.begin(), bytes.end());
            return;
        }
        const TerminalKeys::Keys keys = keys_.typed(bytes.data(), bytes.size());
        const size_t room = kMaxWaiting - std::min(kMaxWaiting, waiting_.size());
        const size_t kept = std::min(room, keys.to_uart.size());
        waiting_.insert(waiting_.end(), keys.to_uart.begin(), keys.to_uart.begin() + long(kept));
        dropped_ += keys.to_uart.size() - kept;
        // The board stops as on SIGINT, by the same path (report, state saved, exit 130).
        if (keys.stop) std::raise(SIGINT);
    }

    std::shared_ptr<StdoutWriter> out_;
    termios saved_{};
    bool tty_ = false;
    bool restore_ = false;
    int stdin_flags_ = -1;
    bool open_ = true;
    TerminalKeys keys_;
    std::vector<uint8_t> waiting_;
    uint64_t dropped_ = 0;
};

} // namespace

std::unique_ptr<HostLink> make_terminal_link(std::shared_ptr<StdoutWriter> out)
{
    return std::make_unique<TerminalLink>(std::move(out));
}

} // namespace veltra::cli
