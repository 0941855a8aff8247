/// \file
/// The Cortex-M0 system timer (SysTick, 0xE000E010) as Arm publishes it.
///
/// Registers:
/// ```
///   0x00 CSR    ENABLE (0), TICKINT (1), CLKSOURCE (2), COUNTFLAG (16, read only, cleared by a
///               read of CSR and by any write to CVR)
///   0x04 RVR    RELOAD, bits 23..0
///   0x08 CVR    CURRENT, bits 23..0: reads the counter; any write clears it and COUNTFLAG
///   0x0C CALIB  0 read only: no ten-millisecond value
/// ```
///
/// Choices of this model:
/// - The counter counts down at HCLK while ENABLE is set, with either CLKSOURCE (the chip's
///   reference clock for the timer is HCLK too; the bit is stored). From 0 it reloads RVR at
///   the next clock; the
///   step from 1 to 0 sets COUNTFLAG and, with TICKINT, makes SysTick (exception 15) pending
///   in the NVIC (on_exception_request).
///   With RVR = 0 the counter stops at 0 after its reload.
/// - The counter is computed from virtual time; each zero is a scheduled event, so a sleeping
///   core wakes on time. HCLK is taken when the counter is started, written or reaches zero: a
///   clock change in between takes effect from then on.
/// - In stop and power-down mode HCLK stops, and so does the counter: it keeps its value and
///   nothing is scheduled until the core wakes (hold_clock).
/// - Every reset returns the registers to 0 (the counter stopped).
/// \ingroup board_models
#pragma once

#include "veltra/board/peripheral.h"
#include "veltra/board/register_facts.h"
#include "veltra/board/signal.h"

namespace veltra::board {

/// \addtogroup board_models
/// @{

/// The state of SysTick beyond its registers (see model_state.h).
struct SysTickState {
    uint64_t anchor_ps_ = 0;        ///< when the counter held anchor_value_
    uint32_t anchor_value_ = 0;     ///< the counter then
    uint64_t anchor_period_ps_ = 0; ///< the length of a count from then on
    uint64_t zero_ps_ = 0;          ///< when the scheduled zero is due
    Scheduler::EventId zero_event_; ///< the scheduled zero
    bool held_ = false;             ///< HCLK stopped
    /// Every member, for a file.
    auto fields() { return std::tie(anchor_ps_, anchor_value_, anchor_period_ps_, zero_ps_, zero_event_, held_); }
    bool operator==(const SysTickState&) const = default; ///< every member equal
};

/// The system timer's model: a 24-bit counter running down at HCLK in virtual time, whose
/// request pends the SysTick exception in the NVIC. Its behaviour is described with the header,
/// systick.h.
class SysTick : public WithState<RegisterBlock, SysTickState> {
public:
    /// Its one timed event: the counter reaches zero.
    void on_event(unsigned kind) override;
    /// The block's register offsets and masks, from the register description.
    using Regs = reg::SysTick_Type;

    static constexpr uint32_t kCsr = Regs::CTRL,                 ///< CSR (SysTick->CTRL): control and status
                              kRvr = Regs::LOAD,                 ///< RVR (SysTick->LOAD): reload value
                              kCvr = Regs::VAL,                  ///< CVR (SysTick->VAL): current value
                              kCalib = Regs::CALIB;              ///< CALIB: calibration
    static constexpr uint32_t kEnable = Regs::CTRL_ENABLE,       ///< CSR.ENABLE
                              kTickInt = Regs::CTRL_TICKINT,     ///< CSR.TICKINT
                              kClkSource = Regs::CTRL_CLKSOURCE, ///< CSR.CLKSOURCE
                              kCountFlag = Regs::CTRL_COUNTFLAG; ///< CSR.COUNTFLAG
    static constexpr uint32_t kCounterMask = Regs::LOAD_RELOAD;  ///< the counter's 24 bits

    /// The timer of this core at 0xE000E010.
    SysTick();

    /// The counter stepped from 1 to 0 with TICKINT set: the SysTick exception request (the
    /// connection table connects it to the NVIC).
    Output<> on_exception_request;

    /// The counter as a read of CVR would show it now (no side effect).
    uint32_t current() const;
    /// HCLK stops (deep sleep) or runs again: a held counter keeps its value.
    void hold_clock(bool held);

protected:
    void on_reset(ResetKind kind) override;

private:
    bool running() const { return (peek(kCsr) & kEnable) && !held_; }
    uint64_t period_ps() const;
    /// The counter `cycles` clock periods after the anchor.
    uint32_t value_after(uint64_t cycles) const;
    /// Takes the counter as it is now as the new anchor and schedules its next zero.
    void restart(uint32_t value);
    void schedule_zero();
    void reached_zero();
    void write_csr(uint32_t value);
};


/// @}

} // namespace veltra::board
