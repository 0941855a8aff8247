// The core asleep: which low-power mode a WFI or WFE enters, what wakes the core, and the
// restart that ends power-down (the choices are in low_power.h).
#include "veltra/board/chip.h"
#include "veltra/board/exceptions.h"
#include "veltra/board/models/power_controller.h"
#include "veltra/board/models/system_control.h"
#include "veltra/board/models/systick.h"
#include "veltra/board/models/timer.h"

namespace veltra::board {

WakeInputs Chip::wake_inputs() const
{
    WakeInputs in;
    in.event = event_register_;
    in.event_source = event_source_;
    in.taken = exceptions_->preemption_pending() ? exceptions_->highest_pending() : 0;
    in.waking = exceptions_->wakes_core() ? exceptions_->highest_pending() : 0;
    in.wake_up_pin = wake_up_pin_;
    return in;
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
    last_sleep_ = s;
    sleep_ = entry == SleepEntry::Wfe ? Sleep::ForEvent : Sleep::ForInterrupt;
    if (s.mode != PowerMode::Sleep) { // HCLK and the peripheral clocks stop
        systick().hold_clock(true);
        tim2().hold_clock(true);
    }
    wake_up_pin_ = "";
    if (on_sleep) on_sleep(*last_sleep_);
}

void Chip::wake(const std::string& woken_by)
{
    const bool by_pin = *wake_up_pin_ != 0;
    if (sleep_ == Sleep::ForEvent) event_register_ = false;
    sleep_ = Sleep::Awake;
    wake_up_pin_ = "";
    last_sleep_->woken_by = woken_by;
    last_sleep_->woken_ps = time_ps_;
    systick().hold_clock(false);
    tim2().hold_clock(false);
    if (on_wake) on_wake(*last_sleep_);
    if (last_sleep_->mode == PowerMode::PowerDown) {
        system_reset(ResetCause::WakeUp);
        pwr().woke_from_power_down(by_pin);
    }
}

void Chip::abandon_sleep()
{
    sleep_ = Sleep::Awake;
    wake_up_pin_ = "";
    systick().hold_clock(false);
    tim2().hold_clock(false);
}

void Chip::signal_event(const char* source) { set_event(source); }

void Chip::wake_up_pin_edge(const char* pad)
{
    if (sleep_ != Sleep::Awake) wake_up_pin_ = pad;
}

} // namespace veltra::board
