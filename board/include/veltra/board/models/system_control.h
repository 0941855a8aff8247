// The Cortex-M0 system control block (SCB, 0xE000ED00): CPUID, ICSR, AIRCR, SCR, CCR, SHP,
// SHCSR.
#pragma once

#include "veltra/board/peripheral.h"

namespace veltra::board {

class SystemControlBlock : public RegisterBlock {
public:
    SystemControlBlock();

protected:
    void write_register(uint32_t offset, uint32_t value) override;
};

} // namespace veltra::board
