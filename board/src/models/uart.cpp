#include "veltra/board/models/uart.h"

#include <algorithm>
#include <bit>
#include <string>

#include "veltra/board/register_facts.h"


namespace veltra::board {

namespace {

using Regs = reg::UART_Module;

constexpr uint32_t kCtrl1 = Regs::CTRL1, kCtrl2 = Regs::CTRL2, kCtrl3 = Regs::CTRL3, kSts = Regs::STS,
                   kDat = Regs::DAT, kBrcf = Regs::BRCF, kGtp = Regs::GTP;

// CTRL1
constexpr uint32_t kUen = Regs::CTRL1_UEN, kRxen = Regs::CTRL1_RXEN, kTxen = Regs::CTRL1_TXEN,
                   kPsel = Regs::CTRL1_PSEL, kPcen = Regs::CTRL1_PCEN, kWordLength9 = Regs::CTRL1_WL,
                   kRcvwu = Regs::CTRL1_RCVWU, kWum = Regs::CTRL1_WUM, kIdleien = Regs::CTRL1_IDLEIEN,
                   kRxdneien = Regs::CTRL1_RXDNEIEN, kTxdeien = Regs::CTRL1_TXDEIEN,
                   kTxcien = Regs::CTRL1_TXCIEN, kPeien = Regs::CTRL1_PEIEN, kSdbrk = Regs::CTRL1_SDBRK;
// CTRL2
constexpr uint32_t kAddr = Regs::CTRL2_ADDR, kStopBits = Regs::CTRL2_STPB,
                   kStopHalf = Regs::CTRL2_STPB_STOP0_5, kStopTwo = Regs::CTRL2_STPB_STOP2,
                   kLinmen = Regs::CTRL2_LINMEN, kLinbdien = Regs::CTRL2_LINBDIEN,
                   kLinbdl = Regs::CTRL2_LINBDL;
// CTRL3
constexpr uint32_t kHdmen = Regs::CTRL3_HDMEN, kErrien = Regs::CTRL3_ERRIEN;
// STS
constexpr uint32_t kIdlef = Regs::STS_IDLEF, kTxde = Regs::STS_TXDE, kTxc = Regs::STS_TXC,
                   kRxdne = Regs::STS_RXDNE, kLinbdf = Regs::STS_LINBDF, kPef = Regs::STS_PEF,
                   kOref = Regs::STS_OREF, kNef = Regs::STS_NEF, kFef = Regs::STS_FEF;
// Writing 0 clears every flag but TXDE, which shows whether the data register is empty.
constexpr uint32_t kStsClearedByZero = kIdlef | kTxc | kRxdne | kLinbdf | kPef | kOref | kNef | kFef;
constexpr uint32_t kStsReset = kTxde | kTxc;

constexpr uint32_t kDataBits = Regs::DAT_DATV;
constexpr uint32_t kSmallestDivider = 16; // BRCF of a divider of 1
constexpr unsigned kLinBreakBits = 13;    // a break sent in LIN mode
constexpr unsigned kShortLinBreak = 10, kLongLinBreak = 11; // detection lengths (CTRL2.LINBDL)

} // namespace

Uart::Uart(int number, uint32_t base)
    : WithState("UART" + std::to_string(number), base, 0x400), number_(number)
{
    keep_irq_level_in(line_was_high_);
    define(kCtrl1, "CTRL1", 0, 0x3FFF);
    define(kCtrl2, "CTRL2", 0, 0x706F);
    define(kCtrl3, "CTRL3", 0, 0x01F8);
    define(kSts, "STS", kStsReset, 0, 0, kStsClearedByZero);
    define(kDat, "DAT", 0, kDataBits); // holds the received word; writes go to the transmitter
    define(kBrcf, "BRCF", 0, 0xFFFF);
    define(kGtp, "GTP", 0, 0xFFFF);
}

// ---- line facts ---------------------------------------------------------------------------------

uint32_t Uart::bus_clock_hz() const { return port().clock_hz(); }

uint32_t Uart::baud_rate() const
{
    return bus_clock_hz() / std::max(peek(kBrcf), kSmallestDivider);
}

uint64_t Uart::frame_time_ps() const
{
    const uint32_t ctrl1 = peek(kCtrl1);
    const uint32_t data_bits = (ctrl1 & kWordLength9) ? 9 : 8;
    const uint32_t parity_bits = (ctrl1 & kPcen) ? 1 : 0;
    uint32_t stop_halves = 2;
    switch (peek(kCtrl2) & kStopBits) {
    case kStopHalf: stop_halves = 1; break;
    case kStopTwo: stop_halves = 4; break;
    case kStopHalf | kStopTwo: stop_halves = 3; break;
    default: break;
    }
    const uint64_t half_bits = 2 * (1 + data_bits + parity_bits) + stop_halves;
    // One bit is BRCF bus clocks (16 samples of DIVI + DIVD/16 clocks each).
    const uint64_t divider = std::max(peek(kBrcf), kSmallestDivider);
    const uint64_t hz = std::max<uint32_t>(bus_clock_hz(), 1);
    return half_bits * divider * 1'000'000'000'000ull / (2 * hz);
}

Uart::Frame Uart::line_frame(uint16_t data, uint64_t start, uint64_t end) const
{
    const uint32_t ctrl1 = peek(kCtrl1);
    const unsigned data_bits = (ctrl1 & kWordLength9) ? 9 : 8;
    Frame f{data, end, start};
    f.line_bits = data;
    f.line_bit_count = uint8_t(data_bits);
    if (ctrl1 & kPcen) {
        const bool odd = (ctrl1 & kPsel) != 0;
        const bool parity = (std::popcount(unsigned(data)) % 2 == 1) != odd;
        f.line_bits |= uint16_t(parity) << data_bits;
        ++f.line_bit_count;
    }
    f.bit_ps = bit_time_ps();
    return f;
}

uint64_t Uart::bit_time_ps() const
{
    const uint64_t divider = std::max(peek(kBrcf), kSmallestDivider);
    const uint64_t hz = std::max<uint32_t>(bus_clock_hz(), 1);
    return divider * 1'000'000'000'000ull / hz;
}

uint64_t Uart::duration_ps(const HostFrame& frame) const
{
    if (frame.kind == HostFrame::Kind::Break) return (frame.break_bits + 1) * bit_time_ps();
    return frame_time_ps();
}

bool Uart::clocked() const { return port().clock_on(); }

bool Uart::transmitter_runs() const
{
    return (peek(kCtrl1) & (kUen | kTxen)) == (kUen | kTxen) && clocked();
}

bool Uart::receiver_runs() const
{
    return (peek(kCtrl1) & (kUen | kRxen)) == (kUen | kRxen) && clocked();
}

uint64_t Uart::now() const { return port().now_ps(); }

uint32_t Uart::data_mask() const { return (peek(kCtrl1) & kWordLength9) ? 0x1FF : 0xFF; }

void Uart::set_flags(uint32_t flags, bool on)
{
    uint32_t& sts = value(kSts);
    sts = on ? (sts | flags) : (sts & ~flags);
}

// ---- registers ----------------------------------------------------------------------------------

uint32_t Uart::read_register(uint32_t offset)
{
    advance();
    const uint32_t v = RegisterBlock::read_register(offset);
    // DAT reads the receive data register and frees it.
    if (offset == kDat) {
        set_flags(kRxdne, false);
        update_interrupt();
    }
    return v;
}

void Uart::write_register(uint32_t offset, uint32_t v)
{
    // Settle everything up to now under the old settings; the write may then start a waiting
    // word or the receiver.
    advance();
    if (offset == kDat)
        transmit(uint16_t(v & kDataBits));
    else
        RegisterBlock::write_register(offset, v);
    advance();
}

void Uart::on_reset(ResetKind kind)
{
    held_.reset();
    txde_due_ = txc_due_ = false;
    break_waits_ = false;
    break_end_ps_.reset();
    next_arrival_ps_.reset();
    echoes_.clear();
    idle_at_ps_.reset();
    received_since_idle_ = false;
    set_irq(false); // the enables are 0 again
    port().cancel(event_);
    scheduled_ps_.reset();
    if (kind == ResetKind::PowerOn) {
        // A new board: nothing on the line, nothing sent yet.
        sent_.clear();
        data_register_free_ps_ = line_free_ps_ = 0;
    }
    // Otherwise a frame already on the line finishes, and line_free_ps_ keeps the next one
    // behind it.
}

void Uart::advance()
{
    if (!attached()) return;
    const uint64_t t = now();
    advance_transmitter(t);
    advance_receiver(t);
    update_interrupt();
    schedule_next_change();
}

// ---- transmitter --------------------------------------------------------------------------------

void Uart::transmit(uint16_t word)
{
    const bool waiting = held_ || txde_due_;
    if (waiting) return; // the data register is full: this word is dropped
    if (transmitter_runs()) {
        start_frame(word, now());
    } else {
        held_ = word;
        set_flags(kTxde | kTxc, false);
    }
}

void Uart::start_frame(uint16_t word, uint64_t not_before)
{
    const uint64_t start = std::max(not_before, line_free_ps_);
    const uint64_t end = start + frame_time_ps();
    const uint16_t data = uint16_t(word & data_mask());
    sent_.add(line_frame(data, start, end));
    data_register_free_ps_ = start;
    line_free_ps_ = end;
    set_flags(kTxc, false);
    txc_due_ = true;
    if (start > now()) {
        set_flags(kTxde, false);
        txde_due_ = true;
    } else {
        set_flags(kTxde, true);
    }
    if (peek(kCtrl3) & kHdmen) echoes_.push_back({end, {HostFrame::Kind::Word, data}});
    if (on_transmit) on_transmit(uint8_t(data), end);
}

void Uart::start_break(uint64_t not_before)
{
    const uint32_t ctrl1 = peek(kCtrl1);
    // A frame of zeros, its stop bit too (start, data, parity, stop), or a LIN break.
    const unsigned low_bits = (peek(kCtrl2) & kLinmen)
                                  ? kLinBreakBits
                                  : 2 + ((ctrl1 & kWordLength9) ? 9 : 8) + ((ctrl1 & kPcen) ? 1 : 0);
    const HostFrame brk{HostFrame::Kind::Break, 0, low_bits};
    const uint64_t start = std::max(not_before, line_free_ps_);
    const uint64_t end = start + duration_ps(brk);
    Frame f{0, end, start, true};
    f.line_bit_count = uint8_t(low_bits - 1); // low after the first, like data bits of 0
    f.bit_ps = bit_time_ps();
    sent_.add(f);
    line_free_ps_ = end;
    set_flags(kTxc, false);
    txc_due_ = true;
    break_end_ps_ = end;
    if (peek(kCtrl3) & kHdmen) echoes_.push_back({end, brk});
}

void Uart::advance_transmitter(uint64_t t)
{
    if (txde_due_ && t >= data_register_free_ps_) {
        set_flags(kTxde, true);
        txde_due_ = false;
    }
    if (txc_due_ && t >= line_free_ps_) {
        set_flags(kTxc, true);
        txc_due_ = false;
    }
    if (break_end_ps_ && t >= *break_end_ps_) {
        value(kCtrl1) &= ~kSdbrk;
        break_end_ps_.reset();
    }
    if (!transmitter_runs()) {
        // A break asked for now goes out once the transmitter runs.
        if ((peek(kCtrl1) & kSdbrk) && !break_end_ps_) break_waits_ = true;
        return;
    }
    if (held_) {
        const uint16_t word = *held_;
        held_.reset();
        start_frame(word, t);
    }
    if ((peek(kCtrl1) & kSdbrk) && !break_end_ps_) {
        break_waits_ = false;
        start_break(t);
    }
}

// ---- receiver -----------------------------------------------------------------------------------

void Uart::receive(const std::vector<uint8_t>& bytes)
{
    receive_words(std::vector<uint16_t>(bytes.begin(), bytes.end()));
}

void Uart::receive_words(const std::vector<uint16_t>& words)
{
    std::vector<HostFrame> frames;
    for (uint16_t w : words) frames.push_back({HostFrame::Kind::Word, w});
    receive_frames(frames);
}

void Uart::receive_frames(const std::vector<HostFrame>& frames)
{
    if (on_host_frames) on_host_frames(frames);
    advance();
    for (HostFrame f : frames) {
        f.word &= kDataBits;
        host_queue_.push_back(f);
    }
    advance(); // starts the first arrival if the receiver runs
}

bool Uart::rx_idle() const { return host_queue_.empty() && !(peek(kSts) & kRxdne); }

bool Uart::muted() const { return peek(kCtrl1) & kRcvwu; }

void Uart::wake() { value(kCtrl1) &= ~kRcvwu; }

void Uart::advance_receiver(uint64_t t)
{
    if (!receiver_runs()) {
        // A frame on its way is abandoned; the host sends it again from the start. The
        // receiver hears nothing of its own frames either.
        next_arrival_ps_.reset();
        echoes_.clear();
        idle_at_ps_.reset();
        return;
    }
    if (!host_queue_.empty() && !next_arrival_ps_) {
        // The first frame starts now: the line is no longer idle.
        next_arrival_ps_ = t + duration_ps(host_queue_.front());
        idle_at_ps_.reset();
    }
    // Whatever is due by t, earliest first: host frames, own frames coming back, the idle line.
    for (;;) {
        const uint64_t never = UINT64_MAX;
        const uint64_t host = next_arrival_ps_ ? *next_arrival_ps_ : never;
        const uint64_t echo = echoes_.empty() ? never : echoes_.front().time_ps;
        const uint64_t idle = idle_at_ps_ ? *idle_at_ps_ : never;
        const uint64_t first = std::min({host, echo, idle});
        if (first > t) return;
        if (first == host) {
            const HostFrame frame = host_queue_.front();
            host_queue_.pop_front();
            arrive(frame);
            if (host_queue_.empty()) {
                next_arrival_ps_.reset();
                idle_at_ps_ = host + frame_time_ps();
            } else {
                // The next frame follows back to back.
                next_arrival_ps_ = host + duration_ps(host_queue_.front());
            }
        } else if (first == echo) {
            const HostFrame frame = echoes_.front().frame;
            echoes_.pop_front();
            arrive(frame);
        } else {
            idle_at_ps_.reset();
            line_idle();
        }
    }
}

void Uart::line_idle()
{
    if (muted()) {
        if (!(peek(kCtrl1) & kWum)) wake(); // idle-line wake-up; no IDLEF for it
        return;
    }
    if (received_since_idle_) set_flags(kIdlef, true);
    received_since_idle_ = false;
}

void Uart::arrive(const HostFrame& frame)
{
    using Kind = HostFrame::Kind;
    const uint32_t ctrl1 = peek(kCtrl1);
    const uint32_t ctrl2 = peek(kCtrl2);
    uint16_t word = uint16_t(frame.word & data_mask());
    uint32_t errors = 0;
    switch (frame.kind) {
    case Kind::Word: break;
    case Kind::BadParity: errors = (ctrl1 & kPcen) ? kPef : 0; break;
    case Kind::BadStop: errors = kFef; break;
    case Kind::Noisy: errors = kNef; break;
    case Kind::Break: {
        const unsigned detected = (ctrl2 & kLinbdl) ? kLongLinBreak : kShortLinBreak;
        if ((ctrl2 & kLinmen) && frame.break_bits >= detected) {
            set_flags(kLinbdf, true);
            return;
        }
        // Seen as a word of zeros whose stop bit is low.
        word = 0;
        errors = kFef;
        break;
    }
    }

    if (muted()) {
        const uint16_t address_mark = (ctrl1 & kWordLength9) ? 0x100 : 0x80;
        const bool our_address = (ctrl1 & kWum) && (word & address_mark) &&
                                 (word & kAddr) == (ctrl2 & kAddr);
        if (!our_address) return; // a muted receiver ignores the frame
        wake();
    }
    if (peek(kSts) & kRxdne) {
        set_flags(kOref, true); // overrun: the new word is lost
        return;
    }
    value(kDat) = word;
    set_flags(kRxdne | errors, true);
    received_since_idle_ = true;
}

// ---- interrupt ----------------------------------------------------------------------------------

bool Uart::interrupt_line() const
{
    const uint32_t ctrl1 = peek(kCtrl1), ctrl2 = peek(kCtrl2), ctrl3 = peek(kCtrl3);
    const uint32_t sts = peek(kSts);
    uint32_t enabled = 0; // the STS flags whose interrupt is on
    if (ctrl1 & kIdleien) enabled |= kIdlef;
    if (ctrl1 & kRxdneien) enabled |= kRxdne;
    if (ctrl1 & kTxdeien) enabled |= kTxde;
    if (ctrl1 & kTxcien) enabled |= kTxc;
    if (ctrl1 & kPeien) enabled |= kPef;
    if (ctrl2 & kLinbdien) enabled |= kLinbdf;
    if (ctrl3 & kErrien) enabled |= kOref | kNef | kFef;
    return (sts & enabled) != 0;
}

void Uart::update_interrupt() { set_irq(interrupt_line()); }

// ---- time --------------------------------------------------------------------------------------

std::optional<uint64_t> Uart::next_change_ps() const
{
    std::optional<uint64_t> next;
    auto consider = [&next](bool due, uint64_t t) {
        if (due && (!next || t < *next)) next = t;
    };
    consider(txde_due_, data_register_free_ps_);
    consider(txc_due_, line_free_ps_);
    consider(break_end_ps_.has_value(), break_end_ps_.value_or(0));
    consider(next_arrival_ps_.has_value(), next_arrival_ps_.value_or(0));
    consider(!echoes_.empty(), echoes_.empty() ? 0 : echoes_.front().time_ps);
    consider(idle_at_ps_.has_value(), idle_at_ps_.value_or(0));
    return next;
}

void Uart::schedule_next_change()
{
    const std::optional<uint64_t> next = next_change_ps();
    if (next == scheduled_ps_) return;
    port().cancel(event_);
    scheduled_ps_ = next;
    if (next) event_ = port().schedule(*next, 0u);
}

void Uart::on_event(unsigned)
{
    event_ = {};
    scheduled_ps_.reset();
    advance();
}

} // namespace veltra::board
