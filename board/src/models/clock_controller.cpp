#include "veltra/board/models/clock_controller.h"

namespace veltra::board {

ClockController::ClockController() : RegisterBlock("RCC", 0x40021000, 0x400) {}

// Until the clock tree is modelled the chip runs from the 8 MHz internal oscillator.
uint32_t ClockController::sysclk_hz() const { return 8000000; }
uint32_t ClockController::hclk_hz() const { return sysclk_hz(); }
uint32_t ClockController::pclk1_hz() const { return hclk_hz(); }
uint32_t ClockController::pclk2_hz() const { return hclk_hz(); }

uint32_t ClockController::read_register(uint32_t offset)
{
    uint32_t v;
    if (read_gating_register(offset, v)) return v;
    return RegisterBlock::read_register(offset);
}

void ClockController::write_register(uint32_t offset, uint32_t value)
{
    if (write_gating_register(offset, value)) return;
    RegisterBlock::write_register(offset, value);
}

void ClockController::on_reset(ResetKind kind) { reset_gating(kind); }

} // namespace veltra::board
