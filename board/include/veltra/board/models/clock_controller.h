// Clock and reset controller (RCC, 0x40021000).
#pragma once

#include "veltra/board/peripheral.h"

namespace veltra::board {

class ClockController : public RegisterBlock {
public:
    ClockController();

    // Bus clocks as the registers set them up, in hertz.
    uint32_t sysclk_hz() const;
    uint32_t hclk_hz() const;
    uint32_t pclk1_hz() const;
    uint32_t pclk2_hz() const;
};

} // namespace veltra::board
