// General-purpose timer: the counter computed from virtual time, channel 4's captures of the
// divided HSE as one scheduled event at a time (see the header for the model's choices).
#include "veltra/board/models/timer.h"

#include "veltra/board/register_facts.h"

namespace veltra::board {

namespace {
using Regs = reg::TIM_Module;

constexpr uint32_t kCtrl1 = Regs::CTRL1;
constexpr uint32_t kSts = Regs::STS;
constexpr uint32_t kCcmod2 = Regs::CCMOD2;
constexpr uint32_t kCcen = Regs::CCEN;
constexpr uint32_t kCcdat4 = Regs::CCDAT4;
constexpr uint32_t kPsc = Regs::PSC;
constexpr uint32_t kAr = Regs::AR;
constexpr uint32_t kCnt = Regs::CNT;

constexpr uint32_t kCntEn = Regs::CTRL1_CNTEN;
constexpr uint32_t kC4Sel = Regs::CTRL1_C4SEL;
constexpr uint32_t kCc4Itf = Regs::STS_CC4ITF;
constexpr uint32_t kCc4Ocf = 1u << 12;      // channel 4 overcapture, beyond the register description
constexpr uint32_t kStsFlags = 0x00001FFF; // flags 12..0, each cleared by writing 0
constexpr uint32_t kCc4SelMask = Regs::CCMOD2_CC4SEL;
constexpr uint32_t kCc4SelInput = Regs::CCMOD2_CC4SEL_INPUT_OWN;
constexpr uint32_t kIc4PscShift = Regs::CCMOD2_IC4PSC_Pos;
constexpr uint32_t kCc4En = Regs::CCEN_CC4EN;
constexpr uint32_t kCounterMask = 0xFFFF;

constexpr uint64_t kPsPerSecond = 1'000'000'000'000;
// Channel 4's internal input is the HSE divided by this.
constexpr uint64_t kHseDivider = 16;

using u128 = unsigned __int128;

// The count `ticks` counter clocks after `start`, counting up to `ar` and from 0 again (a count
// above ar goes on to 0xFFFF first).
uint32_t count_after(uint32_t start, uint64_t ticks, uint32_t ar)
{
    uint64_t c = start;
    if (c > ar) {
        const uint64_t to_wrap = uint64_t(kCounterMask) + 1 - c;
        if (ticks < to_wrap) return uint32_t(c + ticks);
        ticks -= to_wrap;
        c = 0;
    }
    return uint32_t((c + ticks % (uint64_t(ar) + 1)) % (uint64_t(ar) + 1));
}

// Edges of the divided HSE: edge n at n divided periods from time 0, at the first picosecond
// at or after it.
uint64_t edge_time(uint64_t edge, uint32_t hse_hz)
{
    const u128 scaled = u128(edge) * kHseDivider * kPsPerSecond;
    return uint64_t((scaled + hse_hz - 1) / hse_hz);
}
// The last edge at or before time_ps (0: none yet).
uint64_t edges_by(uint64_t time_ps, uint32_t hse_hz)
{
    return uint64_t(u128(time_ps) * hse_hz / (kHseDivider * kPsPerSecond));
}

} // namespace

Timer::Timer(const char* name, uint32_t base) : WithState(name, base, 0x400)
{
    define(kCtrl1, "CTRL1", 0);
    define(kSts, {.name = "STS", .writable = 0, .w0c = kStsFlags, .on_read = [this] { return read_status(); }});
    define(kCcmod2, "CCMOD2", 0);
    define(kCcen, "CCEN", 0);
    // Read only in capture mode.
    define(kCcdat4, {.name = "CCDAT4",
                     .writable = 0xFFFF,
                     .on_write = [this](uint32_t v) {
                         if ((peek(kCcmod2) & kCc4SelMask) == 0) store(kCcdat4, v);
                     }});
    define(kPsc, "PSC", 0, 0xFFFF);
    define(kAr, "AR", 0xFFFF, 0xFFFF);
    define(kCnt, {.name = "CNT",
                  .writable = kCounterMask,
                  .on_read = [this] { return counter(); },
                  .on_write = [this](uint32_t v) { write_counter(v); }});
}

// ---- counter --------------------------------------------------------------------------------------

bool Timer::counter_runs() const
{
    return (peek(kCtrl1) & kCntEn) && !held_ && (!attached() || port().clock_on());
}

uint64_t Timer::ticks_until(uint64_t time_ps) const
{
    if (!counting_ || time_ps <= anchor_ps_) return 0;
    return uint64_t(u128(time_ps - anchor_ps_) * timer_hz_ / (u128(kPsPerSecond) * prescale_));
}

// When the counter's clock ticks for the ticks-th time after the anchor.
uint64_t Timer::tick_time(uint64_t ticks) const
{
    const u128 scaled = u128(ticks) * kPsPerSecond * prescale_;
    return anchor_ps_ + uint64_t((scaled + timer_hz_ - 1) / timer_hz_);
}

uint32_t Timer::count_at(uint64_t time_ps) const
{
    return counting_ ? count_after(anchor_count_, ticks_until(time_ps), ar_) : anchor_count_;
}

void Timer::write_counter(uint32_t v)
{
    const uint64_t now = port().now_ps();
    if (counting_) anchor_ps_ = tick_time(ticks_until(now)); // the prescaler keeps its phase
    else anchor_ps_ = now;
    anchor_count_ = v & kCounterMask;
    value(kCnt) = anchor_count_;
}

// ---- settings -------------------------------------------------------------------------------------

uint32_t Timer::read_register(uint32_t offset)
{
    catch_up();
    return RegisterBlock::read_register(offset);
}

void Timer::write_register(uint32_t offset, uint32_t v)
{
    catch_up();
    RegisterBlock::write_register(offset, v);
    refresh();
}

void Timer::clocks_changed()
{
    catch_up();
    refresh();
}

void Timer::hold_clock(bool held)
{
    catch_up();
    held_ = held;
    refresh();
}

void Timer::refresh()
{
    const bool runs = counter_runs();
    uint64_t hz = 0;
    if (runs) hz = timer_clock_hz.connected() ? timer_clock_hz.hz() : port().clock_hz();
    const bool counting = runs && hz != 0;
    const uint32_t prescale = (peek(kPsc) & 0xFFFF) + 1;
    const uint32_t ar = peek(kAr) & kCounterMask;
    if (counting != counting_ || (counting && (hz != timer_hz_ || prescale != prescale_)) || ar != ar_) {
        const uint64_t now = port().now_ps();
        const uint32_t count = count_at(now);
        // Running on: from the last tick, so the phase stays. Starting: from now.
        anchor_ps_ = counting_ && counting ? tick_time(ticks_until(now)) : now;
        anchor_count_ = count;
        value(kCnt) = count;
        counting_ = counting;
        timer_hz_ = hz;
        prescale_ = prescale;
        ar_ = ar;
    }
    plan_channel4();
}

void Timer::on_reset(ResetKind)
{
    port().cancel(edge_event_);
    anchor_ps_ = port().now_ps();
    anchor_count_ = 0;
    counting_ = false;
    timer_hz_ = 0;
    prescale_ = 1;
    ar_ = peek(kAr);
    held_ = false;
    ch4_on_ = false;
    ch4_hse_hz_ = 0;
    ch4_every_ = 1;
}

bool Timer::read_is_stable(uint32_t offset) const
{
    if (offset == kCnt) return !counting_;
    if (offset == kSts) return !sequence_set_;
    return true;
}

// ---- channel 4 ------------------------------------------------------------------------------------

bool Timer::channel4_set_up() const
{
    return (peek(kCtrl1) & kC4Sel) && (peek(kCcmod2) & kCc4SelMask) == kCc4SelInput &&
           (peek(kCcen) & kCc4En);
}

void Timer::plan_channel4()
{
    const bool on = !sequence_set_ && counting_ && channel4_set_up();
    const uint32_t hse = on ? hse_hz.hz() : 0;
    const unsigned every = 1u << ((peek(kCcmod2) >> kIc4PscShift) & 3u);
    if (on == ch4_on_ && hse == ch4_hse_hz_ && every == ch4_every_) return;
    port().cancel(edge_event_);
    ch4_on_ = on;
    ch4_hse_hz_ = hse;
    ch4_every_ = every;
    if (on && hse) schedule_edge(edges_by(port().now_ps(), hse) + every);
}

void Timer::schedule_edge(uint64_t edge)
{
    next_edge_ = edge;
    next_edge_ps_ = edge_time(edge, ch4_hse_hz_);
    edge_event_ = port().schedule(next_edge_ps_, 0u);
}

void Timer::on_event(unsigned)
{
    edge_event_ = {};
    channel4_edge();
}

void Timer::channel4_edge()
{
    capture(count_at(next_edge_ps_));
    schedule_edge(next_edge_ + ch4_every_);
}

void Timer::capture(uint32_t v)
{
    poke(kCcdat4, v);
    uint32_t sts = peek(kSts);
    if (sts & kCc4Itf) sts |= kCc4Ocf;
    poke(kSts, sts | kCc4Itf);
    ++captures_made_;
}

// An edge due by now happens before the access that sees it (events otherwise run between
// blocks of code).
void Timer::catch_up()
{
    while (edge_event_ && next_edge_ps_ <= port().now_ps()) {
        port().cancel(edge_event_);
        channel4_edge();
    }
}

// ---- test's sequence --------------------------------------------------------------------------------

void Timer::set_channel4_captures(std::vector<uint16_t> values, unsigned reads_before_first)
{
    sequence_set_ = true;
    captures_ = std::move(values);
    next_capture_ = 0;
    captures_made_ = 0;
    reads_before_capture_ = reads_before_first;
    refresh();
}

void Timer::capture_from_sequence()
{
    const size_t edges = size_t(1) << ((peek(kCcmod2) >> kIc4PscShift) & 3u);
    if (channel4_captures_left() < edges) {
        next_capture_ = captures_.size();
        return;
    }
    next_capture_ += edges;
    capture(captures_[next_capture_ - 1]);
}

uint32_t Timer::read_status()
{
    if (sequence_set_ && counter_runs() && channel4_set_up() && channel4_captures_left() > 0) {
        if (reads_before_capture_ > 0) --reads_before_capture_;
        else capture_from_sequence();
    }
    return peek(kSts);
}

} // namespace veltra::board
