// The core asleep: which low-power mode a WFI or WFE enters, what wakes the core, and the
// restart that ends power-down (the choices are in low_power.h). SleepState keeps the state;
// the chip does what entry and wake-up do to the clocks and the power controller.
#include "veltra/board/sleep_state.h"

#include "veltra/board/chip.h"
#include "veltra/board/exceptions.h"
#include "veltra/board/models/power_controller.h"
#include "veltra/board/models/system_control.h"
#include "veltra/board/models/systick.h"
#include "veltra/board/models/timer.h"

namespace veltra::board {

WakeInputs SleepState::inputs(uint32_t taken, uint32_t waking) const
{
    WakeInputs in;
    in.event = event_;
    in.event_source = event_source_;
    in.taken = taken;
    in.waking = waking;
    in.wake_up_pin = wake_up_pin_;
    return in;
}

void SleepState::fall_asleep(const SleepRecord& record)
{
    last_ = record;
    wait_ = record.entry == SleepEntry::Wfe ? Wait::Event : Wait::Interrupt;
    wake_up_pin_ = "";
}

const SleepRecord& SleepState::wake(const std::string& woken_by, uint64_t now_ps)
{
    if (wait_ == Wait::Event) event_ = false;
    wait_ = Wait::None;
    wake_up_pin_ = "";
    last_->woken_by = woken_by;
    last_->woken_ps = now_ps;
    return *last_;
}

WakeInputs Chip::wake_inputs() const
{
    return sleep_.inputs(exceptions_->preemption_pending() ? exceptions_->highest_pending() : 0,
                         exceptions_->wakes_core() ? exceptions_->highest_pending() : 0);
}

void Chip::enter_sleep(SleepEntry entry)
{
    // What would end a plain sleep at once keeps the core from sleeping at all.
    WakeInputs now = wake_inputs();
    now.wake_up_pin = "";
    SleepRecord plain;
    plain.entry = entry;
    if (!wake_reason(plain, now).empty()) return;

    SleepRecord s;
    if (scb().sleep_deep())
        s.mode = pwr().power_down_selected() ? PowerMode::PowerDown : PowerMode::Stop;
    s.entry = entry;
    s.pc = pc();
    s.entered_ps = time_ps_;
    sleep_.fall_asleep(s);
    if (s.mode != PowerMode::Sleep) { // HCLK and the peripheral clocks stop
        systick().hold_clock(true);
        tim2().hold_clock(true);
    }
    if (on_sleep) on_sleep(*sleep_.last());
}

void Chip::wake(const std::string& woken_by)
{
    const bool by_pin = sleep_.woken_by_pin();
    const SleepRecord& stay = sleep_.wake(woken_by, time_ps_);
    systick().hold_clock(false);
    tim2().hold_clock(false);
    if (on_wake) on_wake(stay);
    if (stay.mode == PowerMode::PowerDown) {
        system_reset(ResetCause::WakeUp);
        pwr().woke_from_power_down(by_pin);
    }
}

void Chip::abandon_sleep()
{
    sleep_.abandon();
    systick().hold_clock(false);
    tim2().hold_clock(false);
}

void Chip::signal_event(const char* source) { sleep_.set_event(source); }

void Chip::wake_up_pin_edge(const char* pad) { sleep_.pin_edge(pad); }

} // namespace veltra::board
