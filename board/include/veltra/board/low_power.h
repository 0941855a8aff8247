/// \file
/// The low-power modes of the chip: which one a WFI or WFE enters, what may wake the core from
/// it, and what did.
///
/// Choices of this model:
/// - The mode follows SCB->SCR and the power controller when the core stops: SLEEPDEEP clear is
///   sleep, SLEEPDEEP set with PWR CTRL PDSTP clear is stop, with PDSTP set power-down.
///   Sleep-on-exit enters the same modes.
/// - A WFI finds a pending interrupt that may wake it, or a WFE finds the event register set
///   (then cleared) or an exception that is taken: the core does not sleep at all.
/// - Sleep: WFI wakes on a pending exception whose priority would preempt what runs, PRIMASK
///   or not; WFE wakes on an event (SEV, an exception entry or return, an EXTI line with its
///   event mask bit, an interrupt becoming pending while SCR SEVONPEND is set) or on an
///   exception that is taken.
/// - Stop: the clocks stop, so only what lives without them wakes the core: the EXTI lines'
///   interrupts (device interrupts 6 to 8) and the PVD interrupt (1), NMI, an event and the
///   wake-up pins. SysTick holds its count in stop and power-down. Interrupts of the other
///   clocked blocks (timers, UARTs), which the board keeps running, stay pending and are taken
///   once something else has woken the core.
/// - Power-down: only an enabled wake-up pin's edge (or the reset pin) wakes the chip, and it
///   restarts through reset: the wake-up is a system reset (the clock controller records no
///   new reset cause), after which the power controller shows DBGPDF and WKUPF. Execution does
///   not resume after the wait instruction. SRAM keeps its contents on the board; firmware
///   that relies on that would fail on silicon.
/// - A wake-up pin's edge wakes the core from sleep and stop too (WFI or WFE) and execution
///   goes on after the wait instruction; it is no interrupt and no event.
/// \ingroup board_chip
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

namespace veltra::board {

/// \addtogroup board_chip
/// @{

/// The low-power mode a sleeping core is in.
enum class PowerMode : uint8_t {
    Sleep,     ///< SLEEPDEEP clear: the core stops, the clocks run
    Stop,      ///< SLEEPDEEP set, PDSTP clear
    PowerDown, ///< SLEEPDEEP set, PDSTP set: the wake-up restarts the chip
};
/// How the core went to sleep.
enum class SleepEntry : uint8_t {
    Wfi,         ///< a WFI
    Wfe,         ///< a WFE
    SleepOnExit, ///< the last handler returned with SCR.SLEEPONEXIT set
};

/// "sleep", "stop", "power-down".
const char* mode_name(PowerMode mode);

/// One stay of the core in a low-power mode.
struct SleepRecord {
    PowerMode mode = PowerMode::Sleep; ///< the mode it slept in
    SleepEntry entry = SleepEntry::Wfi; ///< how it went to sleep
    uint32_t pc = 0;       ///< where the core goes on when it resumes (after WFI or WFE, or the
                           ///< thread code a handler returned to)
    uint64_t entered_ps = 0; ///< virtual time it went to sleep
    uint64_t woken_ps = 0;   ///< virtual time it woke (0 while it sleeps)
    std::string woken_by;  ///< what woke it ("interrupt SysTick", "event (SEV)", "wake-up pin
                           ///< PA0"); empty while it sleeps
    /// Every member, for a snapshot file.
    auto fields() { return std::tie(mode, entry, pc, entered_ps, woken_ps, woken_by); }
    bool operator==(const SleepRecord&) const = default; ///< every member equal
};

/// What could wake a sleeping core at one moment, as the chip sees it.
struct WakeInputs {
    bool event = false;          ///< the event register is set
    uint32_t taken = 0;          ///< the pending exception that would be entered now, 0 none
    uint32_t waking = 0;         ///< the pending exception that would wake WFI (PRIMASK not
                                 ///< considered), 0 none
    const char* event_source = ""; ///< what set the event register last
    const char* wake_up_pin = "";  ///< the pad of the wake-up pin whose edge came, "" none
};

/// What wakes the core from `sleep` now; empty when nothing does.
std::string wake_reason(const SleepRecord& sleep, const WakeInputs& in);

/// "stop mode (WFE at 0x08000120 <PWR_EnterSTOPMode+0x16>)", with describe() naming addresses.
template <class Describe> std::string describe_sleep(const SleepRecord& sleep, Describe describe)
{
    const char* how = sleep.entry == SleepEntry::Wfi   ? "WFI at "
                      : sleep.entry == SleepEntry::Wfe ? "WFE at "
                                                       : "sleep-on-exit, returning to ";
    const uint32_t at = sleep.entry == SleepEntry::SleepOnExit ? sleep.pc : sleep.pc - 2;
    return std::string(mode_name(sleep.mode)) + " mode (" + how + describe(at) + ")";
}


/// @}

} // namespace veltra::board
