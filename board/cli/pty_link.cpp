// UART1 on a new pseudo-terminal, for any serial program (picocom, screen, pyserial) to open.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fmt/format.h>

#include "host_link.h"
#include "output_queue.h"
#include "posix_io.h"

namespace veltra::cli {
namespace {

// A program that opens a serial port often throws away what its input holds right after it
// opens it (pyserial does; so does setting the port raw with TCSAFLUSH): output that waited
// for it goes out once it has had this long.
constexpr std::chrono::milliseconds kSettle{100};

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
        // The master side shows a hang-up while no program has the slave side open, but only
        // once one has had it: the board opens and closes it once itself.
        const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave >= 0) ::close(slave);
        set_nonblocking(master_);
    }
    ~PtyLink() override { ::close(master_); }
    std::vector<uint8_t> poll_input(bool take_input) override
    {
        std::vector<uint8_t> in;
        note_comings_and_goings();
        if (!settled()) {
            report_drops(queue_, false, [this](const std::string& l) { report(l); });
            return in;
        }
        queue_.flush(master_);
        report_drops(queue_, false, [this](const std::string& l) { report(l); });
        if (take_input && !read_available(master_, in)) note_comings_and_goings();
        return in;
    }
    void output(const uint8_t* bytes, size_t size) override { queue_.append(bytes, size); }
    std::vector<int> wait_fds(bool take_input) const override
    {
        // While nobody has it open the master is always "ready" (a hang-up): not waited on.
        if (!take_input || !settled()) return {};
        return {master_};
    }
    std::string description() const override { return "UART1 on " + name_; }
    void finish() override
    {
        note_comings_and_goings();
        if (present_) queue_.flush(master_);
        const size_t unsent = queue_.discard();
        if (unsent) report(fmt::format("UART1: {} bytes of output never read from {}", unsent, name_));
        report_drops(queue_, true, [this](const std::string& l) { report(l); });
    }

private:
    bool settled() const
    {
        return present_ && std::chrono::steady_clock::now() - arrived_ >= kSettle;
    }
    void note_comings_and_goings()
    {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 0) < 0) return;
        const bool there = !(p.revents & POLLHUP);
        if (there == present_) return;
        present_ = there;
        if (there) {
            arrived_ = std::chrono::steady_clock::now();
            report(queue_.waiting()
                       ? fmt::format("UART1: a program opened {}; the {} bytes of output held meanwhile "
                                     "go to it",
                                     name_, queue_.waiting())
                       : fmt::format("UART1: a program opened {}", name_));
        } else {
            report(fmt::format("UART1: the program on {} closed it; output is held until one opens "
                               "it again (up to {} KiB)",
                               name_, queue_.limit() / 1024));
        }
    }

    int master_ = -1;
    std::string name_;
    bool present_ = false; // a program has the slave side open
    std::chrono::steady_clock::time_point arrived_{};
    OutputQueue queue_{OutputQueue::Target::File};
};

} // namespace

std::unique_ptr<HostLink> make_pty_link() { return std::make_unique<PtyLink>(); }

} // namespace veltra::cli
