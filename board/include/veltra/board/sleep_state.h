/// \file
/// The core's sleep as a state: awake, or waiting in WFI or WFE; the event register WFE reads;
/// the wake-up pin edge seen while asleep; the record of the last stay. The chip owns one and
/// does what entry and wake-up do to the clocks and the power controller (sleep.cpp).
/// \ingroup board_chip
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "veltra/board/low_power.h"

namespace veltra::board {

/// \addtogroup board_chip
/// @{

/// Whether the core sleeps, what it waits for, and what it has to wake on.
class SleepState {
public:
    /// What a sleeping core waits for.
    enum class Wait : int {
        None,      ///< awake
        Interrupt, ///< WFI, or sleep-on-exit: an exception that may be taken (or would be)
        Event,     ///< WFE: an exception or an event
    };

    /// The core sleeps.
    bool asleep() const { return wait_ != Wait::None; }
    /// What it waits for.
    Wait waiting() const { return wait_; }
    /// The last stay in a low-power mode; empty until the core first sleeps.
    const std::optional<SleepRecord>& last() const { return last_; }

    /// SEV, an exception entry or return, or an EXTI line set the event register.
    void set_event(const char* source)
    {
        event_ = true;
        event_source_ = source;
    }
    /// WFE: the event register was set (and is now clear): the core goes on without sleeping.
    bool take_event() { return std::exchange(event_, false); }
    /// An enabled wake-up pin saw its edge (pad: "PA0"): noted only while the core sleeps.
    void pin_edge(const char* pad)
    {
        if (asleep()) wake_up_pin_ = pad;
    }
    /// What may wake the core now, with the exceptions the caller knows: the one that would be
    /// taken and the one that would wake a WFI (0: none).
    WakeInputs inputs(uint32_t taken, uint32_t waking) const;

    /// The core falls asleep as `record` says (entry, mode, PC, instant).
    void fall_asleep(const SleepRecord& record);
    /// The core wakes at now_ps, woken_by says by what; the record of the stay. Waking from
    /// WFE uses the event up.
    const SleepRecord& wake(const std::string& woken_by, uint64_t now_ps);
    /// The wake came from the wake-up pin (asked before wake()).
    bool woken_by_pin() const { return *wake_up_pin_ != 0; }
    /// Awake again without a wake-up (a call from the bench starts afresh); the event stays.
    void abandon()
    {
        wait_ = Wait::None;
        wake_up_pin_ = "";
    }
    /// The event register (SEV, exception entry and return, an EXTI line set it; WFE reads it).
    bool event() const { return event_; }
    /// What set the event register last.
    const char* event_source() const { return event_source_; }
    /// The wake-up pin whose edge came while the core slept ("" when none).
    const char* wake_up_pin() const { return wake_up_pin_; }
    /// Puts the whole state back (from a snapshot; the names must outlive the state).
    void restore(Wait wait, bool event, const char* event_source, const char* wake_up_pin,
                 std::optional<SleepRecord> last)
    {
        wait_ = wait;
        event_ = event;
        event_source_ = event_source;
        wake_up_pin_ = wake_up_pin;
        last_ = std::move(last);
    }
    /// Awake, no event, no pin edge (a reset; the record of the last stay stays).
    void reset()
    {
        wait_ = Wait::None;
        event_ = false;
        wake_up_pin_ = "";
    }

private:
    Wait wait_ = Wait::None;
    bool event_ = false;           // the event register
    const char* event_source_ = ""; // what set it last
    const char* wake_up_pin_ = "";  // the wake-up pin whose edge came while the core slept
    std::optional<SleepRecord> last_;
};

/// @}

} // namespace veltra::board
