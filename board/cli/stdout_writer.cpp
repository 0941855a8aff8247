#include "stdout_writer.h"

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fmt/format.h>

#include "stop_signal.h"

namespace veltra::cli {
namespace {

// Cursor saved, one row down (scrolling at the bottom), column 0, row cleared.
constexpr const char* kToStatusRow = "\0337\033D\r\033[K";
constexpr const char* kBackFromStatusRow = "\0338";
// Makes sure a row exists below the cursor without moving it: down (scrolling at the bottom of
// the screen), then up again.
constexpr const char* kRowBelow = "\033D\033[A";

// UART1's bytes the queue holds before they go out within the slice: a long stretch of the
// run writes them as it goes, not only at its end.
constexpr size_t kFlushAt = 4096;

bool same_terminal(int a, int b)
{
    struct stat sa {}, sb {};
    return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

} // namespace

StdoutWriter::StdoutWriter(int fd) : fd_(fd)
{
    termios t{};
    terminal_ = isatty(fd_) && tcgetattr(fd_, &t) == 0;
    onlcr_ = terminal_ && (t.c_oflag & OPOST) && (t.c_oflag & ONLCR);
    shares_stderr_ = terminal_ && same_terminal(fd_, STDERR_FILENO);
}

void StdoutWriter::emit(const std::string& bytes)
{
    if (gone_ || bytes.empty()) return;
    queue_.append(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    at_line_start_ = bytes.back() == '\n';
}

void StdoutWriter::uart(const uint8_t* bytes, size_t size)
{
    if (gone_ || size == 0) return;
    if (status_shown_) erase_status();
    std::string out;
    out.reserve(size + 1);
    for (size_t i = 0; i < size; ++i) {
        const char c = char(bytes[i]);
        if (held_cr_) {
            held_cr_ = false;
            if (c == '\n') {
                out += '\n';
                continue;
            }
            out += '\r';
        }
        if (c == '\r' && onlcr_) held_cr_ = true;
        else out += c;
    }
    if (!out.empty()) emit(out);
    if (held_cr_) at_line_start_ = false;
    if (queue_.waiting() >= kFlushAt) flush();
}

void StdoutWriter::line(const std::string& text)
{
    end_line_in_progress();
    emit(text + line_end());
}

void StdoutWriter::set_status(const std::string& text)
{
    if (!terminal_ || text == status_) return;
    status_ = text;
    if (status_shown_ && status_.empty()) erase_status();
    status_shown_ = false; // drawn again with the new text
}

void StdoutWriter::show_status()
{
    if (!terminal_ || gone_ || status_shown_ || status_.empty()) return;
    queue_.append_whole(std::string(kRowBelow) + kToStatusRow + status_ + kBackFromStatusRow);
    status_shown_ = true;
}

void StdoutWriter::erase_status()
{
    queue_.append_whole(std::string(kToStatusRow) + kBackFromStatusRow);
    status_shown_ = false;
}

void StdoutWriter::end_line_in_progress()
{
    if (held_cr_) {
        held_cr_ = false;
        emit("\r");
    }
    if (!at_line_start_) emit(line_end());
}

void StdoutWriter::flush()
{
    if (!gone_ && queue_.flush(fd_) == OutputQueue::Result::Gone) gone_ = true;
}

void StdoutWriter::make_room_for_report()
{
    if (!shares_stderr_ || gone_) return;
    if (status_shown_) erase_status();
    end_line_in_progress();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        flush();
        if (gone_ || queue_.waiting() == 0 || stop_signal()) return;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::milliseconds(0)) return;
        wait_until_ready(fd_, POLLOUT,
                         int(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1);
    }
}

void StdoutWriter::finish(const Reporter& report)
{
    if (terminal_ && !gone_) {
        if (!status_.empty()) {
            show_status();
            // Below the status line, at the start of a row of its own.
            queue_.append_whole("\033D\033D\r");
            status_shown_ = false;
            status_.clear();
            held_cr_ = false;
            at_line_start_ = true;
        } else {
            end_line_in_progress();
        }
    } else if (held_cr_) {
        held_cr_ = false;
        emit("\r");
    }
    flush();
    const size_t unsent = queue_.discard();
    if (unsent) report(fmt::format("UART1: {} bytes of output not written: stdout took no more", unsent));
    report_drops(queue_, true, report);
}

void StdoutWriter::report_if_due(const Reporter& report) { report_drops(queue_, false, report); }

} // namespace veltra::cli
