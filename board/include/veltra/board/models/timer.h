// General-purpose timer (TIM2, 0x40013400).
#pragma once

#include "veltra/board/peripheral.h"

namespace veltra::board {

class Timer : public RegisterBlock {
public:
    Timer(const char* name, uint32_t base);
};

} // namespace veltra::board
