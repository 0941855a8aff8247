/// \file
/// Timed events in virtual time. Models schedule what they will do (a UART frame ends, a byte
/// from the host arrives, an oscillator becomes ready, a timer compares) and the core runs
/// exactly up to the next event, then lets it happen. Whoever drives the board from outside (a
/// script's deadline) schedules stops the same way: the core runs up to them too, but they
/// change nothing on the chip.
/// \ingroup board_chip
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace veltra::board {

/// \addtogroup board_chip
/// @{

/// The chip's timed events, in virtual time (see the header, scheduler.h).
class Scheduler {
public:
    /// What an event does when it is due.
    using Action = std::function<void()>;
    /// Names one scheduled event; a default EventId names none.
    struct EventId {
        uint64_t time_ps = 0;  ///< when it is due
        uint64_t sequence = 0; ///< 0: no event
        explicit operator bool() const { return sequence != 0; } ///< it names an event
    };

    /// The action runs once virtual time reaches time_ps. Events due at the same time run in
    /// the order they were scheduled.
    EventId at(uint64_t time_ps, Action action);
    /// An instant an observer outside the chip waits for: the core stops there like at any
    /// event and the action runs (it asks the chip to stop, say). Such an event changes nothing
    /// the core could see, so it neither wakes a sleeping core nor ends a branch to itself: a
    /// core with only these ahead sleeps or spins for ever (see next_chip_event()).
    EventId stop_at(uint64_t time_ps, Action action);
    /// Forgets the event (no effect on one already run or cancelled). Clears the id.
    void cancel(EventId& id);
    /// When the earliest event is due, or nothing when none is scheduled.
    std::optional<uint64_t> next_time() const
    {
        if (events_.empty()) return std::nullopt;
        return events_.begin()->first.first;
    }
    /// When the earliest event that may change the chip is due (stop_at() events left out).
    std::optional<uint64_t> next_chip_event() const;
    /// When the earliest event is due, UINT64_MAX when none is scheduled.
    uint64_t earliest() const { return events_.empty() ? UINT64_MAX : events_.begin()->first.first; }
    /// Runs every event due at or before now_ps, earliest first (an action may schedule more;
    /// those run too when they are due by now_ps).
    void run_due(uint64_t now_ps);
    size_t size() const { return events_.size(); } ///< events scheduled and not yet run
    void clear() { events_.clear(); }               ///< forgets every event

private:
    struct Event {
        Action action;
        bool stop_only = false; ///< from stop_at()
    };
    EventId add(uint64_t time_ps, Event event);
    std::map<std::pair<uint64_t, uint64_t>, Event> events_;
    uint64_t next_sequence_ = 1;
};


/// @}

} // namespace veltra::board
