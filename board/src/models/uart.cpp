#include "veltra/board/models/uart.h"

#include <string>

namespace veltra::board {

Uart::Uart(int number, uint32_t base)
    : RegisterBlock("UART" + std::to_string(number), base, 0x400), number_(number)
{
}

// Without a line model the host's bytes wait forever.
void Uart::receive(const std::vector<uint8_t>& bytes)
{
    rx_queue_.insert(rx_queue_.end(), bytes.begin(), bytes.end());
}

bool Uart::rx_idle() const { return rx_queue_.empty(); }

} // namespace veltra::board
