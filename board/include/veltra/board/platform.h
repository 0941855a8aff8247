/// \file
/// The chip as two tables: the platform table (board/src/platform_table.h) holds every block on
/// the bus with its address window, its model, the bus clock it runs on, its bits in the clock
/// controller's enable and reset registers and its interrupt line; the connection table
/// (board/src/connection_table.h) holds every wire between the models and from the models to
/// the core. Chip::build_platform makes one model per platform row and gives it its Port;
/// Chip::wire_models then connects the connection rows in order.
///
/// How a model reaches the rest of the chip, in one style: it never holds another model or the
/// chip, it only has ends that the tables connect.
/// - Its Port (peripheral.h), from its platform row: virtual time, timed events, a system
///   reset request, whether its bus clock is on and how fast it runs.
/// - Its interrupt line, from its platform row: a level the model sets with
///   Peripheral::set_irq(bool). The NVIC latches a rising line as pending, and a handler that
///   returns while the line is still high finds its interrupt pending again, as the Cortex-M0's
///   NVIC does with a level-sensitive line. A source that is an edge pulses the line (the
///   clock controller's ready interrupt). Two blocks may share a line (UART3 and UART4). A
///   model that holds its line keeps the level in its state struct (keep_irq_level_in), so
///   that a snapshot holds it.
/// - Its Outputs (signal.h), which tell whatever the connection table connects: another
///   model's input (a member function: GPIO pins to AFIO, AFIO to the EXTI lines, pads to the
///   power controller's wake-up pins), every block on the bus (the clock controller's reset
///   pulses, each block hearing its own reset bit, and its clock changes), or the core (code
///   the flash controller changed, its power cut, a wake-up pin, an EXTI event).
/// - Its ClockInputs (signal.h), for a clock another block gives beyond its bus clock (TIM2's
///   timer clock and the HSE): a row connects the source. A change of any clock reaches every
///   block through Peripheral::clocks_changed(), which the clock controller's output fans out.
/// - Its Links (signal.h), for another block's narrow interface where the two share state
///   (the SCB's ICSR and the exception state the NVIC keeps): a row connects the block that
///   implements it.
/// The core's exception logic is the NVIC model's (models/nvic.h): it reaches the core through
/// ExceptionCore (exceptions.h), which the chip gives it when it builds it; SysTick's
/// exception request and the links between the SCB and the NVIC are rows of the connection
/// table.
///
/// A new model is its file pair (its header in models/, taking the block's register offsets
/// and masks from register_facts.h, and its .cpp), its row in the platform table with a Model
/// value below and the line in Chip::build_platform that makes it, and a connection row for
/// each of its outputs and clock inputs. A model connected wrongly (a row naming no block, or
/// a block of another model) stops the chip's construction with the row named.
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
