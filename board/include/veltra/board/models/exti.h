// External interrupt and event lines (EXTI, 0x40010400).
#pragma once

#include "veltra/board/peripheral.h"

namespace veltra::board {

class Exti : public RegisterBlock {
public:
    Exti();
};

} // namespace veltra::board
