// The Cortex-M0 nested vectored interrupt controller (NVIC, 0xE000E100): enable, pending and
// priority state of the 32 device interrupts.
#pragma once

#include <cstdint>

#include "veltra/board/peripheral.h"

namespace veltra::board {

class Nvic : public RegisterBlock {
public:
    Nvic();

    bool enabled(uint32_t irq) const;
    // Priority byte of device interrupt irq (bits 7..6 implemented).
    uint8_t priority(uint32_t irq) const;

protected:
    uint32_t read_register(uint32_t offset) override;
    void write_register(uint32_t offset, uint32_t value) override;
};

} // namespace veltra::board
