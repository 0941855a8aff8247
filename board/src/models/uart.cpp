#include "veltra/board/models/uart.h"

#include <string>

namespace veltra::board {

Uart::Uart(int number, uint32_t base)
    : RegisterBlock("UART" + std::to_string(number), base, 0x400), number_(number)
{
}

} // namespace veltra::board
