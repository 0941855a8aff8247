// Clock and reset controller (RCC, 0x40021000).
//
// The model is split in two sources: clock_controller.cpp holds the oscillators, the PLL, the
// clock selection and the bus frequencies; clock_gating.cpp holds the peripheral clock enables,
// the reset pulses and the reset-cause flags.
#pragma once

#include "veltra/board/peripheral.h"

namespace veltra::board {

class ClockController : public RegisterBlock {
public:
    ClockController();

    // Bus clocks as the registers set them up, in hertz. Called for every block of executed
    // code: keep them cheap.
    uint32_t sysclk_hz() const;
    uint32_t hclk_hz() const;
    uint32_t pclk1_hz() const;
    uint32_t pclk2_hz() const;

protected:
    uint32_t read_register(uint32_t offset) override;
    void write_register(uint32_t offset, uint32_t value) override;
    void on_reset(ResetKind kind) override;

private:
    // ---- clock tree (clock_controller.cpp) ----

    // ---- gating, reset pulses, reset flags (clock_gating.cpp) ----
    // Each returns true when it handled the register.
    bool read_gating_register(uint32_t offset, uint32_t& value);
    bool write_gating_register(uint32_t offset, uint32_t value);
    void reset_gating(ResetKind kind);
};

} // namespace veltra::board
