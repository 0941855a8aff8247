/// \file
/// The Cortex-M0 nested vectored interrupt controller (NVIC, 0xE000E100): enable, pending and
/// priority state of the 32 device interrupts.
/// \ingroup board_models
#pragma once

#include <cstdint>

#include "veltra/board/peripheral.h"

namespace veltra::board {

/// \addtogroup board_models
/// @{

class ExceptionModel;

/// The interrupt controller's model: its registers show and change the exception model's
/// state of the device interrupts.
class Nvic : public RegisterBlock {
public:
    /// The NVIC of this core, whose pending state lives in `exceptions`.
    explicit Nvic(ExceptionModel& exceptions);

    /// Device interrupt irq is enabled (ISER); false for irq 32 and above.
    bool enabled(uint32_t irq) const;
    /// Priority byte of device interrupt irq (bits 7..6 implemented).
    uint8_t priority(uint32_t irq) const;

private:
    uint32_t pending_mask() const;
    void set_pending_mask(uint32_t bits, bool pending);

    ExceptionModel& exceptions_;
};


/// @}

} // namespace veltra::board
