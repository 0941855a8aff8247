#include "veltra/board/models/systick.h"

namespace veltra::board {

SysTick::SysTick() : WithState("SysTick", reg::SysTick::kBase, 0x10)
{
    define(kCsr, {.name = "CTRL",
                  .writable = kEnable | kTickInt | kClkSource,
                  .read_clears = kCountFlag,
                  .on_write = [this](uint32_t v) { write_csr(v); }});
    define(kRvr, {.name = "LOAD", .writable = kCounterMask, .on_write = [this](uint32_t v) {
                      const uint32_t now_value = current();
                      store(kRvr, v);
                      if (running()) restart(now_value);
                  }});
    define(kCvr, {.name = "VAL",
                  .writable = 0,
                  .on_read = [this] { return current(); },
                  .on_write = [this](uint32_t) {
                      value(kCsr) &= ~kCountFlag;
                      value(kCvr) = 0;
                      if (running()) restart(0);
                  }});
    define(kCalib, "CALIB", 0, 0);
}

void SysTick::on_reset(ResetKind)
{
    held_ = false;
    port().cancel(zero_event_);
    anchor_ps_ = 0;
    anchor_value_ = 0;
}

uint64_t SysTick::period_ps() const
{
    const uint32_t hz = port().clock_hz();
    return 1'000'000'000'000ull / (hz ? hz : 1);
}

uint32_t SysTick::value_after(uint64_t cycles) const
{
    const uint64_t v = anchor_value_;
    if (cycles <= v) return uint32_t(v - cycles);
    const uint64_t reload = peek(kRvr) & kCounterMask;
    if (reload == 0) return 0;
    const uint64_t k = (cycles - v) % (reload + 1); // clocks since the last zero
    return k == 0 ? 0 : uint32_t(reload + 1 - k);
}

uint32_t SysTick::current() const
{
    if (!running()) return peek(kCvr);
    const uint64_t now = port().now_ps();
    const uint64_t cycles = anchor_period_ps_ ? (now - anchor_ps_) / anchor_period_ps_ : 0;
    return value_after(cycles);
}

void SysTick::restart(uint32_t v)
{
    port().cancel(zero_event_);
    anchor_ps_ = port().now_ps();
    anchor_value_ = v & kCounterMask;
    anchor_period_ps_ = period_ps();
    schedule_zero();
}

void SysTick::schedule_zero()
{
    // Clocks until the next step from 1 to 0.
    uint64_t cycles = anchor_value_;
    if (cycles == 0) {
        const uint64_t reload = peek(kRvr) & kCounterMask;
        if (reload == 0) return; // stays at 0
        cycles = reload + 1;
    }
    zero_ps_ = anchor_ps_ + cycles * anchor_period_ps_;
    zero_event_ = port().schedule(zero_ps_, 0u);
}

void SysTick::on_event(unsigned) { reached_zero(); }

void SysTick::reached_zero()
{
    zero_event_ = {};
    value(kCsr) |= kCountFlag;
    if (peek(kCsr) & kTickInt) on_exception_request();
    anchor_ps_ = zero_ps_; // the zero happened when it was due, whenever the event ran
    anchor_value_ = 0;
    anchor_period_ps_ = period_ps();
    schedule_zero();
}

void SysTick::hold_clock(bool held)
{
    if (held == held_) return;
    if (held) {
        value(kCvr) = current(); // the count as HCLK stops
        port().cancel(zero_event_);
        held_ = true;
    } else {
        held_ = false;
        if (running()) restart(peek(kCvr));
    }
}

void SysTick::write_csr(uint32_t v)
{
    const bool was_running = running();
    const uint32_t now_value = current();
    store(kCsr, v);
    if (running() && !was_running) {
        restart(now_value);
    } else if (!running() && was_running) {
        value(kCvr) = now_value; // the counter stops where it is
        port().cancel(zero_event_);
    }
}

} // namespace veltra::board
