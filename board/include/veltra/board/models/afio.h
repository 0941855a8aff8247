// Alternate-function I/O (AFIO, 0x40010000).
#pragma once

#include "veltra/board/peripheral.h"

namespace veltra::board {

class Afio : public RegisterBlock {
public:
    Afio();
};

} // namespace veltra::board
