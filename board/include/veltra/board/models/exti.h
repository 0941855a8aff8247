/// \file
/// External interrupt and event lines (EXTI, 0x40010400). Lines 0 to 15 listen to pin n of the
/// port that AFIO routes to them; the other bits of each register belong to lines without a
/// source on this board and are plain storage.
///
/// Registers (all reset to 0):
/// ```
///   0x00 EMASK   event mask: 1 lets a selected edge of the line be an event for the core (WFE)
///   0x04 IMASK   interrupt mask: 1 lets the line set its pending bit
///   0x08 FT_CFG  falling-edge trigger enable
///   0x0C RT_CFG  rising-edge trigger enable
///   0x10 PEND    pending: set by a selected edge on a line whose IMASK bit is 1, or by SWIE;
///                writing 1 clears a bit (and the line's SWIE bit), writing 0 keeps it
///   0x14 SWIE    software trigger: writing 1 to a clear bit of a line whose IMASK bit is 1
///                sets its pending bit; the bit reads 1 until its pending bit is cleared or 0
///                is written to it
///   0x18 TS_SEL  plain storage
/// ```
/// The pending bits reach no interrupt line: the platform table gives EXTI none (the NVIC's
/// EXTI interrupts stay unraised), and the shipped firmware enables no interrupt. Tests read
/// them with pending().
/// \ingroup board_models
#pragma once

#include <functional>

#include "veltra/board/peripheral.h"
#include "veltra/board/signal.h"
#include "veltra/board/register_facts.h"

namespace veltra::board {

/// \addtogroup board_models
/// @{

/// The external interrupt and event lines' model: edges of the pin lines AFIO routes, pending
/// bits, interrupts and events. Its registers are described with the header, exti.h.
class Exti : public RegisterBlock {
public:
    /// The block's register offsets and masks, from the register description.
    using Regs = reg::EXTI_Module;

    static constexpr uint32_t kEmask = Regs::EMASK;  ///< EMASK: event mask
    static constexpr uint32_t kImask = Regs::IMASK;  ///< IMASK: interrupt mask
    static constexpr uint32_t kFtCfg = Regs::FT_CFG; ///< FT_CFG: falling-edge trigger
    static constexpr uint32_t kRtCfg = Regs::RT_CFG; ///< RT_CFG: rising-edge trigger
    static constexpr uint32_t kPend = Regs::PEND;    ///< PEND: pending
    static constexpr uint32_t kSwie = Regs::SWIE;    ///< SWIE: software interrupt
    static constexpr uint32_t kTsSel = Regs::TS_SEL; ///< TS_SEL

    /// The block at EXTI's address (0x40010400), with its registers declared.
    Exti();

    /// The input of line `line` (0..15) went high (rising) or low: AFIO routes the pin that
    /// drives the line here.
    void line_changed(unsigned line, bool rising);
    /// To the core: a selected edge of a line whose EMASK bit is set is an event for WFE
    /// ("EXTI line 3").
    Output<const char*> on_event;

    uint32_t pending() const { return peek(kPend); } ///< the PEND bits, one per line
};


/// @}

} // namespace veltra::board
