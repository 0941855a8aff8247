// One GPIO port (GPIOA 0x40010800, GPIOB 0x40010C00, GPIOC 0x40011000, GPIOD 0x40011C00).
#pragma once

#include "veltra/board/peripheral.h"

namespace veltra::board {

class GpioPort : public RegisterBlock {
public:
    GpioPort(char port, uint32_t base);
    char port() const { return port_; }

private:
    char port_;
};

} // namespace veltra::board
