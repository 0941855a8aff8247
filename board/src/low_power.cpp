#include "veltra/board/low_power.h"

#include <fmt/format.h>

#include "veltra/board/models/nvic.h"

namespace veltra::board {

namespace {

// Exceptions whose source runs without the clocks that stop mode switches off: NMI, the PVD
// interrupt and the three EXTI interrupts.
bool wakes_from_stop(uint32_t number)
{
    using namespace exception;
    return number == kNmi || number == kFirstInterrupt + 1 ||
           (number >= kFirstInterrupt + 6 && number <= kFirstInterrupt + 8);
}

std::string interrupt(uint32_t number)
{
    return fmt::format("interrupt {}", Nvic::name_of(number));
}

} // namespace

const char* mode_name(PowerMode mode)
{
    switch (mode) {
    case PowerMode::Sleep: return "sleep";
    case PowerMode::Stop: return "stop";
    case PowerMode::PowerDown: return "power-down";
    }
    return "?";
}

std::string wake_reason(const SleepRecord& sleep, const WakeInputs& in)
{
    if (*in.wake_up_pin) return fmt::format("wake-up pin {}", in.wake_up_pin);
    if (sleep.mode == PowerMode::PowerDown) return {};

    const bool stop = sleep.mode == PowerMode::Stop;
    if (sleep.entry == SleepEntry::Wfe) {
        if (in.event) return fmt::format("event ({})", in.event_source);
        if (in.taken && (!stop || wakes_from_stop(in.taken))) return interrupt(in.taken);
        return {};
    }
    if (in.waking && (!stop || wakes_from_stop(in.waking))) return interrupt(in.waking);
    return {};
}

} // namespace veltra::board
