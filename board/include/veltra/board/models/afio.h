/// \file
/// Alternate-function I/O (AFIO, 0x40010000): the source port of each external-interrupt line,
/// the ADC trigger line, the SPI NSS modes, the input filter count and the per-pin digital
/// input filters.
///
/// Registers and reset values (all reset to 0, by every reset and by the AFIO reset pulse
/// through the clock controller):
/// ```
///   0x00 CFG          bits 4..0 input filter count, bits 14..11 EXTI line of the ADC
///                     trigger, bits 21..23 NSS mode of SPI1..SPI3; the other bits are
///                     reserved and read as zero
///   0x04 (reserved)   reads as zero, ignores writes
///   0x08 EXTI_CFG[0]  lines 0..3, a 4-bit field each at bits 4(n mod 4)+3..4(n mod 4)
///   0x0C EXTI_CFG[1]  lines 4..7
///   0x10 EXTI_CFG[2]  lines 8..11
///   0x14 EXTI_CFG[3]  lines 12..15; bits 16..31 of the four are reserved, read as zero
///   0x18 DIGEFT_CFG1  digital input filter enables, port A pins at bits 0..15, port B 16..31
///   0x1C DIGEFT_CFG2  port C pins at bits 0..15, port D 16..31
/// ```
///
/// Line routing. Firmware fills a source field in two ways: GPIO_InitPeripheral writes the
/// port index (0 port A, 1 port B, 2 port C, 3 port D) and GPIO_DeInitPin compares the field
/// with it, while GPIO_ConfigEXTILine ORs in a one-hot port bit (0x1 port A, 0x2 port B,
/// 0x4 port C, 0x8 port D, the layout of the AFIO_EXTI_CFGx_EXTIn_Pxn definitions). The line
/// decoder reads the field as a port index: 0 to 3 select ports A to D, and any other value
/// connects the line to no pin. It routes the index because that is the encoding of the one
/// call that sets a line up completely (pin, source, mask and trigger bits: GPIO_InitPeripheral
/// with GPIO_MODE_EXTI), the encoding GPIO_DeInitPin releases lines by, and the only one in
/// which the field's reset value, 0, names a port (port A), as GPIO_DeInitPin assumes. A field
/// written with GPIO_ConfigEXTILine therefore reaches the port whose index equals its value:
/// 0x1 routes port B, 0x2 port C, 0x4 and 0x8 (and two bits ORed, such as 0x5) no pin.
/// Line n always listens to pin n of the selected port. The filter settings are stored only: the pads reach
/// PID unfiltered.
/// \ingroup board_models
#pragma once

#include <optional>

#include "veltra/board/peripheral.h"
#include "veltra/board/signal.h"
#include "veltra/board/register_facts.h"

namespace veltra::board {

/// \addtogroup board_models
/// @{

/// The alternate-function block's model: the source port of each EXTI line, the input filters
/// and the remap settings. Its registers are described with the header, afio.h.
class Afio : public RegisterBlock {
public:
    /// The block's register offsets and masks, from the register description.
    using Regs = reg::AFIO_Module;

    static constexpr uint32_t kCfg = Regs::CFG;                ///< CFG
    static constexpr uint32_t kExtiCfg0 = Regs::EXTI_CFG1;     ///< EXTI_CFG[i] at kExtiCfg0 + 4 * i
    static constexpr uint32_t kDigeftCfg1 = Regs::DIGEFT_CFG1; ///< DIGEFT_CFG1: filters of ports A and B
    static constexpr uint32_t kDigeftCfg2 = Regs::DIGEFT_CFG2; ///< DIGEFT_CFG2: filters of ports C and D

    /// The block at AFIO's address (0x40010000), with its registers declared.
    Afio();

    /// The port ('A' to 'D') whose pin `line` drives EXTI line `line` (0..15), or none.
    std::optional<char> exti_source(unsigned line) const;

    /// The input of a GPIO pin changed (the ports' on_input_edge): the line of the same number
    /// hears it when this block routes the pin's port to it.
    void pin_changed(char port, unsigned pin, bool high);
    /// To EXTI: the input of line `line` (0..15) changed to `high`.
    Output<unsigned, bool> on_line_change;
};


/// @}

} // namespace veltra::board
