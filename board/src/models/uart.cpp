#include "veltra/board/models/uart.h"

#include <algorithm>
#include <bit>
#include <string>


namespace veltra::board {

namespace {

constexpr uint32_t kCtrl1 = 0x00, kCtrl2 = 0x04, kCtrl3 = 0x08, kSts = 0x0C, kDat = 0x10,
                   kBrcf = 0x14, kGtp = 0x18;

// CTRL1
constexpr uint32_t kUen = 0x0001, kRxen = 0x0002, kTxen = 0x0004, kPsel = 0x0008, kPcen = 0x0010,
                   kWordLength9 = 0x0020;
// CTRL2
constexpr uint32_t kStopBits = 0x0060, kStopHalf = 0x0020, kStopTwo = 0x0040;
// STS
constexpr uint32_t kTxde = 0x0080, kTxc = 0x0100, kRxdne = 0x0200, kOref = 0x2000;
constexpr uint32_t kStsClearedByZero = 0xFB40; // every flag but TXDE
constexpr uint32_t kStsReset = kTxde | kTxc;

constexpr uint32_t kDataBits = 0x01FF;
constexpr uint32_t kSmallestDivider = 16; // BRCF of a divider of 1

} // namespace

Uart::Uart(int number, uint32_t base)
    : RegisterBlock("UART" + std::to_string(number), base, 0x400), number_(number)
{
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
    const uint64_t divider = std::max(peek(kBrcf), kSmallestDivider);
    f.bit_ps = divider * 1'000'000'000'000ull / std::max<uint32_t>(bus_clock_hz(), 1);
    return f;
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
    // DAT reads the receive data register and frees it.
    if (offset == kDat) set_flags(kRxdne, false);
    return RegisterBlock::read_register(offset);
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
    next_arrival_ps_.reset();
    if (kind == ResetKind::PowerOn) {
        // A new board: nothing on the line, nothing sent yet.
        sent_.clear();
        data_register_free_ps_ = line_free_ps_ = 0;
    }
    // Otherwise a frame already on the line finishes, and line_free_ps_ keeps the next one
    // behind it.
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
    sent_.push_back(line_frame(data, start, end));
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
    if (on_transmit) on_transmit(uint8_t(data), end);
}

void Uart::advance()
{
    if (!attached()) return;
    const uint64_t t = now();
    if (txde_due_ && t >= data_register_free_ps_) {
        set_flags(kTxde, true);
        txde_due_ = false;
    }
    if (txc_due_ && t >= line_free_ps_) {
        set_flags(kTxc, true);
        txc_due_ = false;
    }
    if (held_ && transmitter_runs()) {
        const uint16_t word = *held_;
        held_.reset();
        start_frame(word, t);
    }
    advance_receiver(t);
}

// ---- receiver -----------------------------------------------------------------------------------

void Uart::receive(const std::vector<uint8_t>& bytes)
{
    receive_words(std::vector<uint16_t>(bytes.begin(), bytes.end()));
}

void Uart::receive_words(const std::vector<uint16_t>& words)
{
    advance();
    for (uint16_t w : words) host_queue_.push_back(uint16_t(w & kDataBits));
    advance(); // starts the first arrival if the receiver runs
}

bool Uart::rx_idle() const { return host_queue_.empty() && !(peek(kSts) & kRxdne); }

void Uart::advance_receiver(uint64_t t)
{
    if (!receiver_runs()) {
        // A byte on its way is abandoned; the host sends it again from the start.
        next_arrival_ps_.reset();
        return;
    }
    if (host_queue_.empty()) return;
    if (!next_arrival_ps_) next_arrival_ps_ = t + frame_time_ps();
    while (!host_queue_.empty() && *next_arrival_ps_ <= t) {
        deliver(host_queue_.front());
        host_queue_.pop_front();
        if (host_queue_.empty())
            next_arrival_ps_.reset();
        else
            *next_arrival_ps_ += frame_time_ps();
    }
}

void Uart::deliver(uint16_t word)
{
    if (peek(kSts) & kRxdne) {
        set_flags(kOref, true); // overrun: the new word is lost
        return;
    }
    value(kDat) = word & data_mask();
    set_flags(kRxdne, true);
}

} // namespace veltra::board
