#include "veltra/board/models/gpio_port.h"

#include <string>

namespace veltra::board {

GpioPort::GpioPort(char port, uint32_t base)
    : RegisterBlock(std::string("GPIO") + port, base, 0x400), port_(port)
{
}

} // namespace veltra::board
