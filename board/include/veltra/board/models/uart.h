// One UART (UART1 0x40013800, UART2 0x40013C00 on APB2; UART3..5 0x40000400.. on APB1).
#pragma once

#include "veltra/board/peripheral.h"

namespace veltra::board {

class Uart : public RegisterBlock {
public:
    Uart(int number, uint32_t base);
    int number() const { return number_; }

private:
    int number_;
};

} // namespace veltra::board
