#include "uart_host.h"

#include <fmt/format.h>

#include "report.h"
#include "veltra/board/chip.h"

namespace veltra::python {

UartHost::UartHost(board::Chip& chip, int number, Report& report)
    : chip_(chip), number_(number), report_(report)
{
    chip_.uart(number_).on_transmit = [this](uint8_t byte, uint64_t) { received(byte); };
}

UartHost::~UartHost() { chip_.uart(number_).on_transmit = nullptr; }

void UartHost::send(const std::string& bytes, board::Uart::HostFrame::Kind kind)
{
    using Kind = board::Uart::HostFrame::Kind;
    if (bytes.empty()) return;
    std::vector<board::Uart::HostFrame> frames;
    for (const char c : bytes) frames.push_back({kind, uint8_t(c)});
    chip_.uart(number_).receive_frames(frames);
    const char* how = kind == Kind::BadParity ? " with a wrong parity bit"
                      : kind == Kind::BadStop ? " with a low stop bit (framing error)"
                      : kind == Kind::Noisy   ? " through noise"
                                              : "";
    const std::string to = number_ == 1 ? "" : fmt::format(" to UART{}", number_);
    report_.add(chip_.now_ps(), fmt::format("host sends {}{}{}", describe_bytes(bytes), how, to));
}

void UartHost::send_break(unsigned bits)
{
    board::Uart::HostFrame frame;
    frame.kind = board::Uart::HostFrame::Kind::Break;
    frame.break_bits = bits;
    chip_.uart(number_).receive_frames({frame});
    const std::string to = number_ == 1 ? "" : fmt::format(" to UART{}", number_);
    report_.add(chip_.now_ps(), fmt::format("host sends a break of {} bit times{}", bits, to));
}

std::string UartHost::take(size_t count)
{
    count = std::min(count, unread_.size());
    std::string out = unread_.substr(0, count);
    unread_.erase(0, count);
    return out;
}

std::string UartHost::tail() const
{
    if (tail_.size() < kTailSize) return tail_;
    return tail_.substr(tail_next_) + tail_.substr(0, tail_next_);
}

void UartHost::arm(const std::string& literal)
{
    literal_ = literal;
    armed_ = true;
    met_ = false;
}

void UartHost::received(uint8_t byte)
{
    if (tail_.size() < kTailSize) {
        tail_.push_back(char(byte));
    } else {
        tail_[tail_next_] = char(byte);
        tail_next_ = (tail_next_ + 1) % kTailSize;
    }
    if (unread_.size() >= kUnreadLimit) {
        // Half at a time, so that dropping costs little per byte.
        const size_t drop = kUnreadLimit / 2;
        if (!dropped_)
            report_.add(chip_.now_ps(),
                        fmt::format("UART{} output nobody reads passes {} KiB: the oldest bytes "
                                    "are dropped",
                                    number_, kUnreadLimit / 1024));
        unread_.erase(0, drop);
        dropped_ += drop;
    }
    unread_.push_back(char(byte));
    if (!armed_ || met_) return;
    // A match the unread bytes did not hold before can only end at the byte just received.
    const bool ends_in_literal =
        unread_.size() >= literal_.size() &&
        unread_.compare(unread_.size() - literal_.size(), literal_.size(), literal_) == 0;
    if (literal_.empty() || ends_in_literal) {
        met_ = true;
        chip_.request_stop();
    }
}

} // namespace veltra::python
