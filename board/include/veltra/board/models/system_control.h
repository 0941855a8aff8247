// The Cortex-M0 system control block (SCB, 0xE000ED00): CPUID, ICSR, AIRCR, SCR, CCR, SHP,
// SHCSR.
#pragma once

#include <cstdint>

#include "veltra/board/peripheral.h"

namespace veltra::board {

class ExceptionModel;

class SystemControlBlock : public RegisterBlock {
public:
    explicit SystemControlBlock(ExceptionModel& exceptions);

    // Priority of SVCall, PendSV or SysTick as SHPR2/SHPR3 hold it (two bits implemented,
    // bits 7..6 of each byte).
    uint8_t priority_of(uint32_t exception) const;
    bool sleep_on_exit() const;
    bool sleep_deep() const;
    bool sev_on_pend() const;

private:
    uint32_t read_icsr() const;
    void write_icsr(uint32_t value);

    ExceptionModel& exceptions_;
};

} // namespace veltra::board
