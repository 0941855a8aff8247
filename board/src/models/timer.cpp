// General-purpose timer, as far as the start-up's HSE check uses it: channel 4 in input capture
// on its internal input.
//
// Choices of this model:
// - Reset values: every register 0 but AR (0xFFFF). A reset of any kind (power-on, system,
//   the APB2PRST pulse) returns every register to them.
// - Channel 4 captures while the timer's bus clock is on (RCC APB2PCLKEN bit 13, and the timer
//   not held in reset by APB2PRST bit 13), the counter
//   runs (CTRL1.CNTEN), channel 4 takes its internal input (CTRL1.C4SEL) in input-capture mode
//   on its own input (CCMOD2.CC4SEL = 01) and the capture is on (CCEN.CC4EN). Its input is the
//   sequence a test sets (set_channel4_captures); the counter itself is not modelled, the
//   sequence holds the counter values at the edges. The polarity bit is not looked at: every
//   value of the sequence is a capturing edge.
// - A capture writes CCDAT4 and sets STS.CC4ITF (bit 3); a capture while CC4ITF is still set
//   also sets the overcapture flag CC4OCF (bit 12). The STS flags clear by writing 0 and keep
//   by writing 1. In capture mode CCDAT4 is read only.
// - The capture prescaler CCMOD2.IC4PSC uses up 1, 2, 4 or 8 values of the sequence per capture
//   and captures the last of them.
#include "veltra/board/models/timer.h"


namespace veltra::board {

namespace {
constexpr uint32_t kCtrl1 = 0x00;
constexpr uint32_t kSts = 0x08;
constexpr uint32_t kCcmod2 = 0x1C;
constexpr uint32_t kCcen = 0x24;
constexpr uint32_t kCcdat4 = 0x34;
constexpr uint32_t kAr = 0x44;

constexpr uint32_t kCntEn = 1u << 0;
constexpr uint32_t kC4Sel = 1u << 19;
constexpr uint32_t kCc4Itf = 1u << 3;
constexpr uint32_t kCc4Ocf = 1u << 12;
constexpr uint32_t kStsFlags = 0x00001FFF;
constexpr uint32_t kCc4SelMask = 0x00000300;
constexpr uint32_t kCc4SelInput = 0x00000100;
constexpr uint32_t kIc4PscShift = 10;
constexpr uint32_t kCc4En = 1u << 12;

} // namespace

Timer::Timer(const char* name, uint32_t base) : RegisterBlock(name, base, 0x400)
{
    define(kSts, {.name = "STS", .writable = 0, .w0c = kStsFlags, .on_read = [this] { return read_status(); }});
    define(kAr, "AR", 0xFFFF, 0xFFFF);
    // Read only in capture mode.
    define(kCcdat4, {.name = "CCDAT4",
                     .writable = 0xFFFF,
                     .on_write = [this](uint32_t v) {
                         if ((peek(kCcmod2) & kCc4SelMask) == 0) store(kCcdat4, v);
                     }});
}

void Timer::set_channel4_captures(std::vector<uint16_t> values, unsigned reads_before_first)
{
    captures_ = std::move(values);
    next_capture_ = 0;
    captures_made_ = 0;
    reads_before_capture_ = reads_before_first;
}

bool Timer::channel4_capturing() const
{
    if (!attached() || !port().clock_on()) return false;
    const uint32_t ctrl1 = peek(kCtrl1);
    return (ctrl1 & kCntEn) && (ctrl1 & kC4Sel) &&
           (peek(kCcmod2) & kCc4SelMask) == kCc4SelInput && (peek(kCcen) & kCc4En);
}

void Timer::capture_channel4()
{
    const size_t edges = size_t(1) << ((peek(kCcmod2) >> kIc4PscShift) & 3u);
    if (channel4_captures_left() < edges) {
        next_capture_ = captures_.size();
        return;
    }
    next_capture_ += edges;
    poke(kCcdat4, captures_[next_capture_ - 1]);
    uint32_t sts = peek(kSts);
    if (sts & kCc4Itf) sts |= kCc4Ocf;
    poke(kSts, sts | kCc4Itf);
    ++captures_made_;
}

uint32_t Timer::read_status()
{
    if (channel4_capturing() && channel4_captures_left() > 0) {
        if (reads_before_capture_ > 0) --reads_before_capture_;
        else capture_channel4();
    }
    return peek(kSts);
}

} // namespace veltra::board
