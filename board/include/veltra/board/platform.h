// The chip as one table: every block on the bus with its address window, its model, the bus
// clock it runs on, its bits in the clock controller's enable and reset registers and its
// interrupt line. The chip is built from this table (Chip::build_platform); a new model is a
// row here, a Model value below, its case in Chip::build_platform, and its own files, which
// take the block's register offsets and masks from register_facts.h.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "veltra/board/peripheral.h"

namespace veltra::board {

enum class Model : uint8_t {
    FlashController,  // the flash controller's registers
    FlashOptionBytes, // the option-byte window the flash controller also owns
    ClockController,
    PowerController,
    GpioPort, // port letter from the name's fifth character (GPIOA..GPIOD)
    Afio,
    Exti,
    Uart, // number from the name's fifth character (UART1..UART5)
    Timer,
    SystemControl,
    Nvic,
    SysTick,
    Identification, // read-only words seeded from the name's first three characters
    Plain,          // a plain register file: no behaviour of its own, every access still traced
};

struct PlatformRow {
    const char* name;
    uint32_t base;
    uint32_t size;
    Model model;
    Wiring wiring;
};

// Every block of the chip, in the order the chip resets them.
std::span<const PlatformRow> platform();

} // namespace veltra::board
