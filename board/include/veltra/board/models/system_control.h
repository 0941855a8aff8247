/// \file
/// The Cortex-M0 system control block (SCB, 0xE000ED00): CPUID, ICSR, AIRCR, SCR, CCR, SHP,
/// SHCSR.
/// \ingroup board_models
#pragma once

#include <cstdint>

#include "veltra/board/exceptions.h"
#include "veltra/board/peripheral.h"
#include "veltra/board/signal.h"

namespace veltra::board {

/// \addtogroup board_models
/// @{

/// The system control block's model: ICSR shows and changes the exception state the NVIC
/// keeps, AIRCR requests the system reset, SCR selects the sleep behaviour; the NVIC reads the
/// priorities and SCR through ExceptionSettings.
class SystemControlBlock final : public RegisterBlock, public ExceptionSettings {
public:
    /// The SCB of this core at 0xE000ED00.
    SystemControlBlock();

    /// The exception state that ICSR shows and changes: the NVIC's (the connection table
    /// connects it).
    Link<ExceptionStatus> exceptions;

    /// Priority of SVCall, PendSV or SysTick as SHPR2/SHPR3 hold it (two bits implemented,
    /// bits 7..6 of each byte).
    uint8_t priority_of(uint32_t exception) const override;
    bool sleep_on_exit() const override; ///< SCR.SLEEPONEXIT
    bool sleep_deep() const;             ///< SCR.SLEEPDEEP
    bool sev_on_pend() const override;   ///< SCR.SEVONPEND

private:
    uint32_t read_icsr() const;
    void write_icsr(uint32_t value);
};


/// @}

} // namespace veltra::board
