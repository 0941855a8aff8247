/// \file
/// The Cortex-M0 system control block (SCB, 0xE000ED00): CPUID, ICSR, AIRCR, SCR, CCR, SHP,
/// SHCSR.
/// \ingroup board_models
#pragma once

#include <cstdint>

#include "veltra/board/peripheral.h"

namespace veltra::board {

/// \addtogroup board_models
/// @{

class ExceptionModel;

/// The system control block's model: ICSR shows and changes the exception model's state,
/// AIRCR requests the system reset, SCR selects the sleep behaviour.
class SystemControlBlock : public RegisterBlock {
public:
    /// The SCB of this core, whose exception state lives in `exceptions`.
    explicit SystemControlBlock(ExceptionModel& exceptions);

    /// Priority of SVCall, PendSV or SysTick as SHPR2/SHPR3 hold it (two bits implemented,
    /// bits 7..6 of each byte).
    uint8_t priority_of(uint32_t exception) const;
    bool sleep_on_exit() const; ///< SCR.SLEEPONEXIT
    bool sleep_deep() const;    ///< SCR.SLEEPDEEP
    bool sev_on_pend() const;   ///< SCR.SEVONPEND

private:
    uint32_t read_icsr() const;
    void write_icsr(uint32_t value);

    ExceptionModel& exceptions_;
};


/// @}

} // namespace veltra::board
