/// \file
/// The chip as one table: every block on the bus with its address window, its model, the bus
/// clock it runs on, its bits in the clock controller's enable and reset registers and its
/// interrupt line. The chip is built from this table (Chip::build_platform); a new model is a
/// row here, a Model value below, its case in Chip::build_platform, and its own files, which
/// take the block's register offsets and masks from register_facts.h.
/// \ingroup board_bus
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "veltra/board/peripheral.h"

namespace veltra::board {

/// \addtogroup board_bus
/// @{

/// The model class that serves a row of the platform table.
enum class Model : uint8_t {
    FlashController,  ///< the flash controller's registers
    FlashOptionBytes, ///< the option-byte window the flash controller also owns
    ClockController,  ///< ClockController
    PowerController,  ///< PowerController
    GpioPort, ///< port letter from the name's fifth character (GPIOA..GPIOD)
    Afio,             ///< Afio
    Exti,             ///< Exti
    Uart, ///< number from the name's fifth character (UART1..UART5)
    Timer,            ///< Timer
    SystemControl,    ///< SystemControlBlock
    Nvic,             ///< Nvic
    SysTick,          ///< SysTick
    Identification, ///< read-only words seeded from the name's first three characters
    Plain,          ///< a plain register file: no behaviour of its own, every access still traced
};

/// One block of the chip.
struct PlatformRow {
    const char* name; ///< the instance name of the device header ("UART1")
    uint32_t base;    ///< its base address
    uint32_t size;    ///< its window in bytes
    Model model;      ///< the model that serves it
    Wiring wiring;    ///< its bus, clock gate, reset bit and interrupt line
};

/// Every block of the chip, in the order the chip resets them.
std::span<const PlatformRow> platform();


/// @}

} // namespace veltra::board
