/// \file
/// One GPIO port (GPIOA 0x40010800, GPIOB 0x40010C00, GPIOC 0x40011000, GPIOD 0x40011C00):
/// the configuration, data and lock registers of 16 pins, and the pads they drive.
///
/// Registers and reset values (ports B to D; port A differs only where its serial-wire debug
/// pins PA13 (SWDIO) and PA14 (SWCLK) come out of reset on alternate function 0):
/// ```
///   0x00 PMODE   0xFFFFFFFF  2 bits per pin: 0 input, 1 output, 2 alternate function, 3 analog
///                            (port A: 0xEBFFFFFF, PA13 and PA14 alternate function)
///   0x04 POTYPE  0x00000000  bit n: 0 push-pull, 1 open-drain
///   0x08 SR      0x0000FFFF  bit n: 0 fast, 1 slow slew
///   0x0C PUPD    0x00000000  2 bits per pin: 0 none, 1 pull-up, 2 pull-down, 3 (reserved) none
///                            (port A: 0x24000000, PA13 pulled up, PA14 pulled down)
///   0x10 PID     levels      read only: the level of each pad, 0 for a pin in analog mode
///   0x14 POD     0x00000000  output latch
///   0x18 PBSC    reads 0     write 1 in bit n (n < 16) sets POD bit n, in bit 16+n clears it;
///                            when both name one pin, the set wins
///   0x1C PLOCK   0x00000000  pin bits 0..15 and the lock key, bit 16 (below)
///   0x20 AFL     0xFFFFFFFF  alternate-function number of pins 0..7, 4 bits each
///   0x24 AFH     0xFFFFFFFF  pins 8..15 (port A: 0xF00FFFFF, PA13 and PA14 on function 0)
///   0x28 PBC     reads 0     write 1 in bit n clears POD bit n
///   0x2C DS      0x00000000  bit n: 0 high, 1 low drive strength
/// ```
/// Bits 16..31 of POTYPE, SR, PID, POD and DS are reserved and read as zero. The reset state of
/// every other pin is the parked state: analog, push-pull, no pull, latch 0, slow, high drive,
/// no alternate function (15).
///
/// Lock: the key sequence is three writes of PLOCK with the same pin bits, the key bit set,
/// then clear, then set again, followed by a read of PLOCK. That read completes the sequence:
/// it still returns the key bit as 0 (the lock was not active when it was read), and from then
/// on PLOCK reads the key bit as 1 with the locked pins, ignores writes, and the locked pins'
/// fields in PMODE, POTYPE, SR, PUPD, AFL, AFH and DS keep their values whatever is written.
/// This is why the driver reads PLOCK twice: the second read shows the lock. POD, PBSC and
/// PBC still drive a locked pin. A write that breaks the sequence starts it anew (from its
/// first step when it carries the key); reads before the third write change nothing. Only a
/// reset (power-on, system, or the port's reset pulse through the clock controller) unlocks.
/// Until a lock takes, PLOCK reads back the pin bits of the last write, and its key bit reads 0.
///
/// Pads: a pin in input mode takes the level the outside world drives (set_input_level); an
/// undriven input follows its pull resistor, and reads low without one. A pin in output mode
/// drives its POD bit. A pin in alternate-function mode drives the signal of the peripheral
/// that owns the selected function on it (drive_alternate: UART1 drives its TX line on PA9 with
/// function 5), and its POD bit while no peripheral drives that function. Open-drain drives low
/// for a 0 and lets the pad float (outside level, then pull) for a 1. In analog mode the digital
/// input is off (PID reads 0) and the pulls are disconnected: the pad is what the outside
/// drives, else low. Input filters (AFIO DIGEFT) are not modelled: a level reaches PID at once.
///
/// Port D has no pins 1 to 3 (the package does not bond them out): their register bits store
/// what is written, as on every port, but they have no pad, their PID bits read 0, and the
/// test controls refuse them.
///
/// Every change of a pad's level is recorded with the virtual time (changes()), including those
/// a reset causes, and told to the record's listeners as it happens. An input level change of a pin whose EXTI line is routed to this port (AFIO)
/// is passed to the EXTI block as an edge.
/// \ingroup board_models
#pragma once

#include <array>
#include <cstdint>
#include <tuple>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "veltra/board/peripheral.h"
#include "veltra/board/signal.h"
#include "veltra/board/register_facts.h"
#include "veltra/board/record.h"

namespace veltra::board {

/// \addtogroup board_models
/// @{

/// One change of a pad's level.
struct PinChange {
    uint64_t time_ps; ///< virtual time of the change
    char port;        ///< 'A' to 'D'
    uint8_t pin;      ///< 0 to 15
    bool high;        ///< the new level
    bool operator==(const PinChange&) const = default; ///< the same change at the same time
};

/// The state of a GPIO port beyond its registers (see model_state.h).
struct GpioState {
    uint16_t levels_ = 0;    ///< pad levels
    uint16_t inputs_ = 0;    ///< what PID shows
    uint16_t locked_ = 0;    ///< pins whose configuration PLOCK locked
    /// Lock key sequence: the next step expected (0 none yet, 1 key clear, 2 key set again,
    /// 3 the completing read) and the pin bits of the sequence.
    int lock_step_ = 0;
    uint16_t lock_pins_ = 0; ///< the pin bits of the lock sequence
    std::array<std::optional<bool>, 16> outside_{}; ///< what the outside world drives
    std::map<std::pair<unsigned, unsigned>, bool> alternate_; ///< (pin, function) -> level
    /// Every member, for a file.
    auto fields() { return std::tie(levels_, inputs_, locked_, lock_step_, lock_pins_, outside_, alternate_); }
    bool operator==(const GpioState&) const = default; ///< every member equal
};

/// One GPIO port's model: its registers, the level of each pad (driven by the port, a
/// peripheral or the outside world) and the record of every change. Its registers and pads
/// are described with the header, gpio_port.h.
class GpioPort : public WithState<RegisterBlock, GpioState> {
public:
    /// The block's register offsets and masks, from the register description.
    using Regs = reg::GPIO_Module;

    static constexpr uint32_t kPmode = Regs::PMODE;          ///< PMODE: pin mode
    static constexpr uint32_t kPotype = Regs::POTYPE;        ///< POTYPE: output type
    static constexpr uint32_t kSr = Regs::SR;                ///< SR: slew rate
    static constexpr uint32_t kPupd = Regs::PUPD;            ///< PUPD: pull-up / pull-down
    static constexpr uint32_t kPid = Regs::PID;              ///< PID: input data
    static constexpr uint32_t kPod = Regs::POD;              ///< POD: output data
    static constexpr uint32_t kPbsc = Regs::PBSC;            ///< PBSC: bit set / clear
    static constexpr uint32_t kPlock = Regs::PLOCK;          ///< PLOCK: configuration lock
    static constexpr uint32_t kAfl = Regs::AFL;              ///< AFL: alternate function, pins 0 to 7
    static constexpr uint32_t kAfh = Regs::AFH;              ///< AFH: alternate function, pins 8 to 15
    static constexpr uint32_t kPbc = Regs::PBC;              ///< PBC: bit clear
    static constexpr uint32_t kDs = Regs::DS;                ///< DS: drive strength
    static constexpr uint32_t kLockKey = Regs::PLOCK_PLOCKK; ///< PLOCK's lock key bit

    /// Port 'A' to 'D' at its base address.
    GpioPort(char port, uint32_t base);
    char port() const { return port_; } ///< 'A' to 'D'

    /// Pins the port has, one bit each: all 16, except port D, which lacks pins 1 to 3.
    static uint16_t available_pins(char port) { return port == 'D' ? 0xFFF1 : 0xFFFF; }
    uint16_t available_pins() const { return available_pins(port_); } ///< of this port

    /// \name Pads (test controls; each throws std::out_of_range for a pin the port lacks)
    /// @{

    /// The pad's level now.
    bool level(unsigned pin) const;
    /// All pads at once, bit n = pin n (pins the port lacks read 0).
    uint16_t levels() const { return levels_; }
    /// The outside world drives the pin high or low, or lets go of it.
    void set_input_level(unsigned pin, bool high);
    /// The outside world lets go of the pin: the port's pull or output decides its level.
    void release_input(unsigned pin);
    /// Told of every drive from outside (set_input_level(), release_input()) with the pin and
    /// its level (none: let go), after the pad took it: what drives the board from outside
    /// keeps its drives for running through that stretch again.
    std::function<void(unsigned pin, std::optional<bool> level)> on_outside_drive;
    /// A peripheral's output for alternate function `function` (0..15) on the pin, or its end.
    void drive_alternate(unsigned pin, unsigned function, bool high);
    /// The peripheral of alternate function `function` stops driving the pin.
    void release_alternate(unsigned pin, unsigned function);

    /// To the external-interrupt lines: every change of an input's level (PID), with the port,
    /// the pin and the new level. The connection table routes it through AFIO.
    Output<char, unsigned, bool> on_input_edge;
    /// To the blocks that watch pads (the power controller's wake-up pins): every change of a
    /// pad's level, with the port, the pin and the new level.
    Output<char, unsigned, bool> on_pad_change;

    /// Pins whose configuration is locked until the next reset.
    uint16_t locked_pins() const { return locked_; }

    /// Every change of a pad's level since construction or clear_changes(), in time order; only
    /// the latest ones when the owner keeps the record bounded (change_record().keep_latest()).
    const std::vector<PinChange>& changes() const { return changes_.entries(); }
    void clear_changes() { changes_.clear(); } ///< forgets the changes recorded so far
    /// The record itself: what it keeps, and listeners told of each change as it happens.
    Record<PinChange>& change_record() { return changes_; }

    /// @}
protected:
    uint32_t read_register(uint32_t offset) override;
    void write_register(uint32_t offset, uint32_t value) override;
    void on_reset(ResetKind kind) override;

private:
    void check_pin(unsigned pin, const char* control) const;
    void write_plock(uint32_t value);
    /// Bits of a configuration register that belong to locked pins.
    uint32_t locked_bits(uint32_t offset) const;
    bool pad_level(unsigned pin) const;
    /// Recomputes every pad and PID; records changes and passes input edges to EXTI.
    void update_pads();

    char port_;
    Record<PinChange> changes_;
};


/// @}

} // namespace veltra::board
