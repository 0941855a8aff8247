// Flash controller (FLASH, 0x40022000) and the main flash array it programs and erases.
#pragma once

#include "veltra/board/peripheral.h"

namespace veltra::board {

class FlashController : public RegisterBlock {
public:
    FlashController();

    // A store by the CPU into main flash. The array is read-only to the CPU: the controller
    // decides what the cells hold afterwards (programming, or an error flag).
    void store_to_array(uint32_t address, unsigned width, uint32_t value);
};

} // namespace veltra::board
