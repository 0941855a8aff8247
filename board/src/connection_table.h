// The connection table: every wire between the models, and from the models to the core, one
// row each. Chip::wire_models connects the rows in order once the platform table has built the
// blocks. platform.h tells how the two tables make the chip.
#pragma once

#include <string_view>
#include <type_traits>

#include "veltra/board/chip.h"
#include "veltra/board/models/afio.h"
#include "veltra/board/models/clock_controller.h"
#include "veltra/board/models/exti.h"
#include "veltra/board/models/flash_controller.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/nvic.h"
#include "veltra/board/models/power_controller.h"
#include "veltra/board/models/system_control.h"
#include "veltra/board/models/systick.h"
#include "veltra/board/models/timer.h"

namespace veltra::board::connection_table {

// Connects an output of `from` to an input of `to`, the block the row names; `to` is nullptr
// for a row that reaches the core ("core"), whose inputs are the chip's.
using Wire = void (*)(Peripheral& from, Peripheral* to, Chip& chip);

struct Connection {
    const char* from; // a block's name, or a prefix ending in '*' ("GPIO*": every port)
    const char* to;   // a block's name, "core", or "*" (every block on the bus, in bus order)
    Wire wire;
};

namespace detail {

template <class>
struct Owner;
template <class C, class M>
struct Owner<M C::*> {
    using type = C;
};
// The class a member pointer belongs to: the model (or Chip) a row's end is.
template <auto Member>
using OwnerOf = typename Owner<decltype(Member)>::type;

// A row's end as its model; a row naming a block of another model throws std::bad_cast when
// the chip is built.
template <class T>
T& end_of(Peripheral* block, Chip& chip)
{
    if constexpr (std::is_same_v<T, Chip>) return chip;
    else return dynamic_cast<T&>(*block);
}

} // namespace detail

// An output (a member Output) of the `from` block to an input (a member function) of the `to`
// block or of the core.
template <auto Out, auto In>
void link(Peripheral& from, Peripheral* to, Chip& chip)
{
    auto& input = detail::end_of<detail::OwnerOf<In>>(to, chip);
    auto& output = detail::end_of<detail::OwnerOf<Out>>(&from, chip).*Out;
    output.connect([&input](auto... args) { (input.*In)(args...); });
}

// A clock the `from` block gives (a member function returning hertz) to a ClockInput of `to`.
template <auto Source, auto Input>
void clock(Peripheral& from, Peripheral* to, Chip& chip)
{
    auto& source = detail::end_of<detail::OwnerOf<Source>>(&from, chip);
    (detail::end_of<detail::OwnerOf<Input>>(to, chip).*Input).connect([&source] {
        return (source.*Source)();
    });
}

// A Link (a member Link<Interface>) of the `from` block to the `to` block, which implements
// the interface.
template <auto Member>
void attach(Peripheral& from, Peripheral* to, Chip& chip)
{
    auto& link = detail::end_of<detail::OwnerOf<Member>>(&from, chip).*Member;
    link.connect(dynamic_cast<std::remove_reference_t<decltype(*link)>&>(*to));
}

// The clock controller's timer clock of the bus the `to` block sits on, to its ClockInput.
template <auto Input>
void timer_clock(Peripheral& from, Peripheral* to, Chip& chip)
{
    auto& rcc = dynamic_cast<ClockController&>(from);
    auto& block = detail::end_of<detail::OwnerOf<Input>>(to, chip);
    (block.*Input).connect([&rcc, bus = block.port().wiring().bus] { return rcc.timer_clock_hz(bus); });
}

// The clock controller's reset pulses to a block: it resets when its own reset bit pulses.
inline void reset_pulses(Peripheral& from, Peripheral* to, Chip&)
{
    const Wiring wiring = to->port().wiring();
    if (wiring.reset_bit < 0) return;
    dynamic_cast<ClockController&>(from).on_reset_pulse.connect([to, wiring](Bus bus, uint32_t bits) {
        if (bus == wiring.bus && (bits >> wiring.reset_bit & 1u)) to->reset(ResetKind::Peripheral);
    });
}

// A reset output (a member Output<>) of the `from` block to the `to` block.
template <auto Out>
void reset_by(Peripheral& from, Peripheral* to, Chip& chip)
{
    (detail::end_of<detail::OwnerOf<Out>>(&from, chip).*Out).connect([to] { to->reset(ResetKind::Peripheral); });
}

// from, to, wire.
inline const Connection kConnections[] = {
    // Pins: a port's input changes reach the EXTI line AFIO routes from that port; its pads'
    // changes reach the power controller's wake-up pins.
    {"GPIO*", "AFIO", link<&GpioPort::on_input_edge, &Afio::pin_changed>},
    {"AFIO", "EXTI", link<&Afio::on_line_change, &Exti::line_changed>},
    {"GPIO*", "PWR", link<&GpioPort::on_pad_change, &PowerController::pad_changed>},

    // Clocks: every block hears that the clock tree may have changed. TIM2 counts at the APB2
    // timer clock; channel 4 takes the HSE divided down.
    {"RCC", "*", link<&ClockController::on_clocks_changed, &Peripheral::clocks_changed>},
    {"RCC", "TIM2", timer_clock<&Timer::timer_clock_hz>},
    {"RCC", "TIM2", clock<&ClockController::hse_running_hz, &Timer::hse_hz>},

    // Resets: a reset bit of the clock controller resets the blocks wired to it; LSCTRL.RTCRST
    // resets the RTC domain.
    {"RCC", "*", reset_pulses},
    {"RCC", "RTC", reset_by<&ClockController::on_rtc_domain_reset>},

    // The core's exception logic, in the NVIC: SysTick's request pends its exception there; the
    // SCB's ICSR shows and changes the NVIC's exception state, and the NVIC reads the SCB's
    // priorities and SCR.
    {"SysTick", "NVIC", link<&SysTick::on_exception_request, &Nvic::systick_request>},
    {"SCB", "NVIC", attach<&SystemControlBlock::exceptions>},
    {"NVIC", "SCB", attach<&Nvic::settings>},

    // To the core: code the flash controller changed is translated again; an armed power cut
    // fires inside a store or START, and the chip cuts once the access is over; wake-up pins
    // and EXTI events reach the sleeping core.
    {"FLASH", "core", link<&FlashController::on_code_changed, &Chip::invalidate_code>},
    {"FLASH", "core", link<&FlashController::on_power_fail, &Chip::request_power_cut>},
    {"PWR", "core", link<&PowerController::on_wake_up_pin, &Chip::wake_up_pin_edge>},
    {"EXTI", "core", link<&Exti::on_event, &Chip::signal_event>},
};

// The block's name matches the row's end: the name itself, or a prefix ending in '*'.
constexpr bool matches(std::string_view pattern, std::string_view name)
{
    if (pattern.ends_with('*')) return name.starts_with(pattern.substr(0, pattern.size() - 1));
    return pattern == name;
}

} // namespace veltra::board::connection_table
