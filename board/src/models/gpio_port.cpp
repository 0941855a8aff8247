#include "veltra/board/models/gpio_port.h"

#include <fmt/format.h>

#include <stdexcept>
#include <string>


namespace veltra::board {

namespace {

constexpr unsigned kPins = 16;

enum PinMode : unsigned {
    kInput = GpioPort::Regs::PMODE_INPUT,
    kOutput = GpioPort::Regs::PMODE_OUTPUT,
    kAlternate = GpioPort::Regs::PMODE_AF,
    kAnalog = GpioPort::Regs::PMODE_ANALOG,
};

constexpr uint32_t field2(uint32_t reg, unsigned pin) { return (reg >> (2 * pin)) & 3u; }
constexpr bool bit(uint32_t reg, unsigned pin) { return (reg >> pin) & 1u; }

// Spreads a pin set into a mask of fields `width` bits wide, pins [first, first + count).
constexpr uint32_t spread(uint16_t pins, unsigned width, unsigned first, unsigned count)
{
    uint32_t mask = 0;
    for (unsigned n = 0; n < count; ++n)
        if (bit(pins, first + n)) mask |= ((1u << width) - 1) << (width * n);
    return mask;
}

} // namespace

GpioPort::GpioPort(char port, uint32_t base)
    : WithState(std::string("GPIO") + port, base, 0x400), port_(port)
{
    // Port A keeps its serial-wire debug pins usable out of reset: PA13 (SWDIO, pulled up)
    // and PA14 (SWCLK, pulled down) on alternate function 0.
    const bool a = port == 'A';
    define(kPmode, "PMODE", a ? 0xEBFFFFFF : 0xFFFFFFFF);
    define(kPotype, "POTYPE", 0, 0xFFFF);
    define(kSr, "SR", 0xFFFF, 0xFFFF);
    define(kPupd, "PUPD", a ? 0x24000000 : 0);
    define(kPid, "PID", 0, 0);
    define(kPod, "POD", 0, 0xFFFF);
    define(kPbsc, {.name = "PBSC", .writable = 0, .write_only = true});
    define(kPlock, "PLOCK", 0, 0);
    define(kAfl, "AFL", 0xFFFFFFFF);
    define(kAfh, "AFH", a ? 0xF00FFFFF : 0xFFFFFFFF);
    define(kPbc, {.name = "PBC", .writable = 0, .write_only = true});
    define(kDs, "DS", 0, 0xFFFF);
    update_pads(); // levels at construction: nothing to record yet
}

// ---- registers ----------------------------------------------------------------------------------

uint32_t GpioPort::read_register(uint32_t offset)
{
    if (offset == kPlock && lock_step_ == 3) {
        // The read that completes the key sequence: it sees the register before the lock.
        const uint32_t before = value(kPlock);
        locked_ = lock_pins_;
        value(kPlock) = kLockKey | lock_pins_;
        lock_step_ = 0;
        return before;
    }
    return RegisterBlock::read_register(offset);
}

void GpioPort::write_register(uint32_t offset, uint32_t v)
{
    switch (offset) {
    case kPbsc: {
        const uint32_t set = v & 0xFFFF;
        const uint32_t clear = (v >> 16) & ~set;
        value(kPod) = (value(kPod) & ~clear) | set;
        break;
    }
    case kPbc:
        value(kPod) &= ~(v & 0xFFFF);
        break;
    case kPlock:
        write_plock(v);
        break;
    case kPmode:
    case kPotype:
    case kSr:
    case kPupd:
    case kAfl:
    case kAfh:
    case kDs: {
        const uint32_t keep = locked_bits(offset);
        const uint32_t old = value(offset);
        value(offset) = (old & keep) | (masked_write(offset, v) & ~keep);
        break;
    }
    default:
        RegisterBlock::write_register(offset, v);
        break;
    }
    update_pads();
}

uint32_t GpioPort::locked_bits(uint32_t offset) const
{
    switch (offset) {
    case kPmode:
    case kPupd:
        return spread(locked_, 2, 0, 16);
    case kPotype:
    case kSr:
    case kDs:
        return locked_;
    case kAfl:
        return spread(locked_, 4, 0, 8);
    case kAfh:
        return spread(locked_, 4, 8, 8);
    default:
        return 0;
    }
}

void GpioPort::write_plock(uint32_t v)
{
    if (locked_) return; // frozen until reset
    const auto pins = uint16_t(v & 0xFFFF);
    const bool key = (v & kLockKey) != 0;
    value(kPlock) = pins; // the key bit reads 0 until the lock takes

    const bool continues = pins == lock_pins_ && ((lock_step_ == 1 && !key) || (lock_step_ == 2 && key));
    if (continues) {
        ++lock_step_; // after the third write, the next read completes the sequence
        return;
    }
    // The first step, or a write that breaks the sequence: a write with the key starts anew.
    lock_step_ = key ? 1 : 0;
    lock_pins_ = pins;
}

void GpioPort::on_reset(ResetKind)
{
    locked_ = 0;
    lock_step_ = 0;
    lock_pins_ = 0;
    // The outside world and the other peripherals' outputs are not part of the port: they
    // stay as they are.
    update_pads();
}

// ---- pads ---------------------------------------------------------------------------------------

bool GpioPort::pad_level(unsigned pin) const
{
    const uint32_t pmode = peek(kPmode);
    const unsigned mode = field2(pmode, pin);
    const auto& outside = outside_[pin];
    if (mode == kAnalog) return outside.value_or(false);

    const unsigned pull = field2(peek(kPupd), pin);
    const bool floating = outside ? *outside : pull == Regs::PUPD_PULL_UP;
    if (mode == kInput) return floating;

    bool drive = bit(peek(kPod), pin);
    if (mode == kAlternate) {
        const uint32_t af = pin < 8 ? peek(kAfl) : peek(kAfh);
        const unsigned function = (af >> (4 * (pin % 8))) & 0xF;
        if (auto it = alternate_.find({pin, function}); it != alternate_.end()) drive = it->second;
    }
    const bool open_drain = bit(peek(kPotype), pin);
    return (open_drain && drive) ? floating : drive;
}

void GpioPort::update_pads()
{
    const uint16_t available = available_pins();
    uint16_t levels = 0;
    uint16_t inputs = 0;
    const uint32_t pmode = peek(kPmode);
    for (unsigned pin = 0; pin < kPins; ++pin) {
        if (!bit(available, pin) || !pad_level(pin)) continue;
        levels |= uint16_t(1u << pin);
        if (field2(pmode, pin) != kAnalog) inputs |= uint16_t(1u << pin);
    }
    poke(kPid, inputs);

    const uint16_t changed = levels ^ levels_;
    const uint16_t input_edges = inputs ^ inputs_;
    levels_ = levels;
    inputs_ = inputs;
    if (!attached()) return;
    for (unsigned pin = 0; pin < kPins; ++pin) {
        if (bit(changed, pin)) {
            changes_.add({Peripheral::port().now_ps(), port_, uint8_t(pin), bit(levels, pin)});
            on_pad_change(port_, pin, bit(levels, pin));
        }
        if (bit(input_edges, pin)) on_input_edge(port_, pin, bit(inputs, pin));
    }
}

void GpioPort::check_pin(unsigned pin, const char* control) const
{
    if (pin >= kPins || !bit(available_pins(), pin))
        throw std::out_of_range(fmt::format("{}: GPIO{} has no pin {}", control, port_, pin));
}

bool GpioPort::level(unsigned pin) const
{
    check_pin(pin, "level");
    return bit(levels_, pin);
}

void GpioPort::set_input_level(unsigned pin, bool high)
{
    check_pin(pin, "set_input_level");
    outside_[pin] = high;
    update_pads();
    if (on_outside_drive) on_outside_drive(pin, high);
}

void GpioPort::release_input(unsigned pin)
{
    check_pin(pin, "release_input");
    outside_[pin].reset();
    update_pads();
    if (on_outside_drive) on_outside_drive(pin, std::nullopt);
}

void GpioPort::drive_alternate(unsigned pin, unsigned function, bool high)
{
    check_pin(pin, "drive_alternate");
    if (function > 15)
        throw std::out_of_range(fmt::format("drive_alternate: no alternate function {}", function));
    alternate_[{pin, function}] = high;
    update_pads();
}

void GpioPort::release_alternate(unsigned pin, unsigned function)
{
    check_pin(pin, "release_alternate");
    alternate_.erase({pin, function});
    update_pads();
}

} // namespace veltra::board
