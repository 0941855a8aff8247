// The platform table itself, for platform.cpp and the compile-time check against the device
// header (device_header_check.cpp).
#pragma once

#include <string_view>

#include "veltra/board/platform.h"

namespace veltra::board::platform_table {


using enum Model;

inline constexpr Wiring core() { return {Bus::Core, -1, -1, -1}; }
inline constexpr Wiring ahb(int gate, int reset, int irq) { return {Bus::Ahb, int8_t(gate), int8_t(reset), int8_t(irq)}; }
inline constexpr Wiring apb1(int gate, int irq) { return {Bus::Apb1, int8_t(gate), int8_t(gate), int8_t(irq)}; }
inline constexpr Wiring apb2(int gate, int irq) { return {Bus::Apb2, int8_t(gate), int8_t(gate), int8_t(irq)}; }
inline constexpr Wiring ungated(Bus bus, int irq) { return {bus, -1, -1, int8_t(irq)}; }
// A block behind no clock gate that its bus's reset register still resets.
inline constexpr Wiring reset_only(Bus bus, int reset, int irq) { return {bus, -1, int8_t(reset), int8_t(irq)}; }

// name, base, size, model, wiring (bus, clock-gate bit, reset bit, interrupt line).
// APB blocks have the same bit in their bus's enable and reset registers.
inline constexpr PlatformRow kPlatform[] = {
    // System memory: the option-byte window and the identification areas.
    {"OBT", 0x1FFFFC00, 0x70, FlashOptionBytes, ungated(Bus::Ahb, -1)},
    {"UCID", 0x1FFFF4D0, 0x10, Identification, ungated(Bus::Ahb, -1)},
    {"UID", 0x1FFFF500, 0x0C, Identification, ungated(Bus::Ahb, -1)},
    {"DBGMCU_ID", 0x1FFFF510, 0x04, Identification, ungated(Bus::Ahb, -1)},

    // AHB
    // The flash interface's FLITFEN gates its clock only in sleep mode: while the core runs,
    // the controller always answers (the core fetches its code through it).
    {"FLASH", 0x40022000, 0x400, FlashController, ungated(Bus::Ahb, 4)},
    {"RCC", 0x40021000, 0x400, ClockController, ungated(Bus::Ahb, 5)},
    {"DMA", 0x40020000, 0x400, Plain, ahb(0, -1, 10)},
    {"ADC", 0x40020800, 0x400, Plain, ahb(12, 12, 21)},
    {"CRC", 0x40023000, 0x400, Plain, ahb(6, -1, -1)},
    {"SAC", 0x40024000, 0x400, Plain, ahb(11, 11, 9)},
    {"SAC_SRAM512B", 0x40024400, 0x200, Plain, ahb(11, 11, -1)},

    // APB1
    // The power controller answers whatever PWREN says: the clock start-up sets its reset-pin
    // filter before any clock is switched on, in every image. APB1PRST bit 28 resets it.
    {"PWR", 0x40007000, 0x400, PowerController, reset_only(Bus::Apb1, 28, 1)},
    {"BEEPER", 0x40000000, 0x400, Plain, apb1(5, -1)},
    {"UART3", 0x40000400, 0x400, Uart, apb1(18, 17)},
    {"UART4", 0x40000800, 0x400, Uart, apb1(19, 17)},
    {"UART5", 0x40000C00, 0x400, Uart, apb1(20, 28)},
    {"TIM6", 0x40001000, 0x400, Plain, apb1(4, 19)},
    {"CAN", 0x40001C00, 0x400, Plain, apb1(26, 15)},
    {"DAC", 0x40002000, 0x400, Plain, apb1(27, -1)},
    {"COMP", 0x40002400, 0x400, Plain, apb1(8, 31)},
    {"RTC", 0x40002800, 0x400, Plain, ungated(Bus::Apb1, 2)},
    {"WWDG", 0x40002C00, 0x400, Plain, apb1(11, 0)},
    {"IWDG", 0x40003000, 0x400, Plain, ungated(Bus::Apb1, -1)},
    {"LCD", 0x40003C00, 0x400, Plain, apb1(10, 29)},
    {"I2C1", 0x40005400, 0x400, Plain, apb1(21, 23)},
    {"I2C2", 0x40005800, 0x400, Plain, apb1(22, 24)},

    // APB2
    {"AFIO", 0x40010000, 0x400, Afio, apb2(0, -1)},
    {"EXTI", 0x40010400, 0x400, Exti, ungated(Bus::Apb2, -1)},
    {"GPIOA", 0x40010800, 0x400, GpioPort, apb2(2, -1)},
    {"GPIOB", 0x40010C00, 0x400, GpioPort, apb2(3, -1)},
    {"GPIOC", 0x40011000, 0x400, GpioPort, apb2(4, -1)},
    {"GPIOD", 0x40011C00, 0x400, GpioPort, apb2(5, -1)},
    {"SPI1", 0x40012000, 0x400, Plain, apb2(9, 25)},
    {"TIM4", 0x40012400, 0x400, Plain, apb2(17, 12)},
    {"TIM5", 0x40012800, 0x400, Plain, apb2(18, 18)},
    {"TIM1", 0x40012C00, 0x400, Plain, apb2(12, 13)},
    {"TIM3", 0x40013000, 0x400, Plain, apb2(16, 16)},
    {"TIM2", 0x40013400, 0x400, Timer, apb2(13, 20)},
    {"UART1", 0x40013800, 0x400, Uart, apb2(14, 26)},
    {"UART2", 0x40013C00, 0x400, Uart, apb2(15, 30)},
    {"SPI3", 0x40014000, 0x400, Plain, apb2(11, 27)},
    {"SPI2", 0x40014400, 0x400, Plain, apb2(10, 22)},

    // The core's system control space.
    {"SysTick", 0xE000E010, 0x10, SysTick, core()},
    {"NVIC", 0xE000E100, 0x400, Nvic, core()},
    {"SCB", 0xE000ED00, 0x100, SystemControl, core()},
};

// The row of a block, by name.
constexpr const PlatformRow& row(std::string_view name)
{
    for (const auto& r : kPlatform)
        if (name == r.name) return r;
    throw "no such block"; // not a constant expression: a check naming a wrong block fails to build
}

} // namespace veltra::board::platform_table
