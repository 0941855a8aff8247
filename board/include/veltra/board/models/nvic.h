// The Cortex-M0 nested vectored interrupt controller (NVIC, 0xE000E100): enable, pending and
// priority state of the 32 device interrupts.
#pragma once

#include <cstdint>

#include "veltra/board/peripheral.h"

namespace veltra::board {

class ExceptionModel;

class Nvic : public RegisterBlock {
public:
    explicit Nvic(ExceptionModel& exceptions);

    bool enabled(uint32_t irq) const;
    // Priority byte of device interrupt irq (bits 7..6 implemented).
    uint8_t priority(uint32_t irq) const;

private:
    uint32_t pending_mask() const;
    void set_pending_mask(uint32_t bits, bool pending);

    ExceptionModel& exceptions_;
};

} // namespace veltra::board
