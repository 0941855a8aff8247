/// \file
/// General-purpose timer (TIM2, 0x40013400): its counter in virtual time and channel 4 capturing
/// its internal input, the divided HSE, as scheduled events.
///
/// Registers the model gives behaviour (the others are plain storage):
/// ```
///   0x00 CTRL1   CNTEN (0) runs the counter, C4SEL (19) gives channel 4 its internal input
///   0x08 STS     flags 0..12, cleared by writing 0, kept by writing 1; CC4ITF (3), CC4OCF (12)
///   0x1C CCMOD2  CC4SEL (9..8, 01: input capture on its own input), IC4PSC (11..10)
///   0x24 CCEN    CC4EN (12)
///   0x34 CCDAT4  the capture; read only while channel 4 is an input
///   0x40 PSC     the prescaler: the counter counts at the timer clock / (PSC + 1)
///   0x44 AR      the reload value: the counter counts from 0 up to AR, then starts at 0 again
///   0x48 CNT     the counter, bits 15..0
/// ```
///
/// The timer clock: TIM2 sits on APB2. Its counter is clocked by PCLK2 while the APB2 divider
/// is 1 and by twice PCLK2 when the divider is 2 or more, as timers on a divided APB usually
/// are. At the start-up's clocks (PCLK2 = 64 MHz, undivided) that is 64 MHz.
///
/// Channel 4's internal input is the HSE divided by 16 (500 kHz from the 8 MHz crystal). The
/// start-up's HSE check reads 20 periods of this signal in counts (tmp) and takes
/// 20480000 / tmp as the HSE in kHz: one period is then 1024000 / f_kHz counts, that is
/// f_cnt / f_sig = 1.024e9 / f_HSE, so f_sig = f_cnt * f_HSE / 1.024e9. With the counter at
/// 64 MHz (PSC = 0) f_sig = f_HSE / 16: an 8000 kHz HSE gives 128 counts a period, 2560 in 20,
/// and reads as 8000. The check is right only at a 64 MHz timer clock.
///
/// Choices of this model:
/// - Reset values: every register 0 but AR (0xFFFF). A reset of any kind (power-on, system,
///   the APB2PRST pulse) returns every register to them and stops the counter.
/// - The counter runs while CTRL1.CNTEN is set, the timer's bus clock is on (RCC APB2PCLKEN bit
///   13) and the timer is not held in reset (APB2PRST bit 13), and the core is not in stop or
///   power-down mode (hold_clock). CNT is computed from virtual time, not stepped: it counts
///   up only (CTRL1's direction and centre-aligned bits are stored, not used), from AR to 0;
///   a count above AR (a write of CNT, or AR lowered) goes on up to 0xFFFF first. AR = 0 holds
///   it at 0. PSC and AR take effect at once (no preload and no update event: EVTGEN, the
///   update flag, the other channels, DINTEN and DMA are stored only). A write of CNT sets the
///   count and keeps the prescaler's phase; a change of PSC, AR or the timer clock keeps the
///   count and the phase of the last tick; the counter starting starts the phase.
/// - The clock controller tells the timer when its clocks or gates may have changed
///   (clocks_changed); a poke of RCC registers by a test is seen at the timer's next access.
/// - Channel 4 captures while the counter runs, CTRL1.C4SEL is set, CCMOD2.CC4SEL = 01 and
///   CCEN.CC4EN is set, on the rising edges of its input (the polarity bit is not looked at).
///   The edges of the divided HSE come at the multiples of its period from time 0 (its phase
///   is of no consequence), while CTRL.HSERDF shows the HSE running, at its frequency on the
///   board (ClockController::set_hse_hz). The capture prescaler IC4PSC captures every 1st, 2nd,
///   4th or 8th edge; its count starts again whenever the capture, its prescaler or its input
///   changes. Only the next capturing edge is a scheduled event; with the capture off, or no
///   HSE, nothing is scheduled.
/// - A capture writes the counter's value at the edge to CCDAT4 and sets STS.CC4ITF (bit 3); a
///   capture while CC4ITF is still set also sets the overcapture flag CC4OCF (bit 12). An edge
///   due by the time of an access takes effect before the access.
/// - A test may instead set the channel's input as a sequence of counter values
///   (set_channel4_captures): captured at reads of STS, as described there, in place of the
///   timed input.
/// \ingroup board_models
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <functional>
#include <vector>

#include "veltra/board/peripheral.h"
#include "veltra/board/signal.h"

namespace veltra::board {

/// \addtogroup board_models
/// @{

/// The state of a timer beyond its registers (see model_state.h).
struct TimerState {
    uint64_t anchor_ps_ = 0;     ///< when the counter held anchor_count_
    uint32_t anchor_count_ = 0;  ///< the counter then
    bool counting_ = false;      ///< the counter runs
    uint64_t timer_hz_ = 0;      ///< its clock from then on
    uint32_t prescale_ = 1;      ///< its prescaler from then on
    uint32_t ar_ = 0xFFFF;       ///< its reload value from then on
    bool held_ = false;          ///< its clock stopped

    /// Channel 4 on the timed input: the settings it was planned with, the last edge it
    /// counted from and the next capturing edge (numbered from time 0).
    bool ch4_on_ = false;
    uint32_t ch4_hse_hz_ = 0;    ///< the HSE's frequency it was planned with
    unsigned ch4_every_ = 1;     ///< edges per capture
    uint64_t next_edge_ = 0;     ///< the number of the next captured edge
    uint64_t next_edge_ps_ = 0;  ///< and its time
    Scheduler::EventId edge_event_; ///< the next captured edge

    bool sequence_set_ = false;  ///< a test set the values captures show
    std::vector<uint16_t> captures_; ///< those values
    size_t next_capture_ = 0;    ///< the next of them
    size_t captures_made_ = 0;   ///< captures so far
    unsigned reads_before_capture_ = 0; ///< status reads before the next capture
    /// Every member, for a file.
    auto fields()
    {
        return std::tie(anchor_ps_, anchor_count_, counting_, timer_hz_, prescale_, ar_, held_, ch4_on_, ch4_hse_hz_,
                        ch4_every_, next_edge_, next_edge_ps_, edge_event_, sequence_set_, captures_, next_capture_,
                        captures_made_, reads_before_capture_);
    }
    bool operator==(const TimerState&) const = default; ///< every member equal
};

/// A timer's model: the counter in virtual time and channel 4's capture of its internal input,
/// which the system clock start-up uses to measure the HSE. Its registers are described with
/// the header, timer.h.
class Timer : public WithState<RegisterBlock, TimerState> {
public:
    /// Its one timed event: channel 4's capturing edge.
    void on_event(unsigned kind) override;
    /// The timer of this instance name ("TIM2") at its base address.
    Timer(const char* name, uint32_t base);

    /// The timer clock, before the prescaler (unconnected: the port's bus clock).
    ClockInput timer_clock_hz;
    /// The HSE's frequency while it runs, 0 while it does not (unconnected: no HSE).
    ClockInput hse_hz;
    /// The clocks or the gates may have changed: the counter and channel 4 follow from now on.
    void clocks_changed() override;
    /// The peripheral clocks stop (stop and power-down mode) or run again: a held counter keeps
    /// its value and channel 4 sees no edge.
    void hold_clock(bool held);

    /// The counter as a read of CNT would show it now (no side effect).
    uint32_t counter() const { return count_at(port().now_ps()); }

    /// \name Test controls
    /// @{

    /// The edges on channel 4's internal input, as the counter values the channel captures at
    /// them, in order, in place of the timed input. Captures happen while the channel is set
    /// up to capture them: at each read of STS once `reads_before_first` reads have passed,
    /// one value (or 2, 4 or 8 with the capture prescaler) is used up. The sequence is the
    /// board's signal: it survives resets of the timer.
    void set_channel4_captures(std::vector<uint16_t> values, unsigned reads_before_first = 0);
    /// Values of the sequence not yet captured.
    size_t channel4_captures_left() const { return captures_.size() - next_capture_; }
    /// Number of captures made since the sequence was set (or the board was built).
    size_t channel4_captures_made() const { return captures_made_; }

    /// Every register keeps its value until the next edge or write, but CNT while the counter
    /// runs, and STS while a test's sequence is the input (its reads capture).
    bool read_is_stable(uint32_t offset) const override;

    /// @}
protected:
    uint32_t read_register(uint32_t offset) override;
    void write_register(uint32_t offset, uint32_t value) override;
    void on_reset(ResetKind kind) override;

private:
    /// \name Counter
    /// @{
    bool counter_runs() const;
    uint32_t count_at(uint64_t time_ps) const;
    uint64_t ticks_until(uint64_t time_ps) const;
    uint64_t tick_time(uint64_t ticks) const;
    void write_counter(uint32_t value);
    /// @}

    /// \name Channel 4
    /// @{
    bool channel4_set_up() const;
    void plan_channel4();
    void schedule_edge(uint64_t edge);
    void channel4_edge();
    void capture(uint32_t value);
    void catch_up();
    /// Takes the settings as they are now (after catching up with the edges due).
    void refresh();
    /// @}

    /// \name Test's sequence
    /// @{
    uint32_t read_status();
    void capture_from_sequence();

    /// The counter: anchor_count_ at anchor_ps_, and since then counting_ at timer_hz_ /
    /// prescale_ up to ar_ (the settings it was last given).
    /// @}
};


/// @}

} // namespace veltra::board
