// Power controller (PWR, 0x40007000).
#pragma once

#include "veltra/board/peripheral.h"

namespace veltra::board {

class PowerController : public RegisterBlock {
public:
    PowerController();
};

} // namespace veltra::board
