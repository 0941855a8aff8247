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
#include <tuple>
#include <utility>
#include <vector>

namespace veltra::board {

/// \addtogroup board_chip
/// @{

/// Something on the chip whose timed events are plain data: an event names its target and a
/// number the target gives it meaning, so that the pending events can be saved and put back
/// with the chip's state (see snapshot.h).
class EventTarget {
public:
    virtual ~EventTarget() = default;
    /// The event numbered `kind` that this target scheduled is due.
    virtual void on_event(unsigned kind) = 0;
};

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
        bool operator==(const EventId&) const = default;          ///< names the same event
    };

    /// The action runs once virtual time reaches time_ps. Events due at the same time run in
    /// the order they were scheduled.
    EventId at(uint64_t time_ps, Action action);
    /// An instant an observer outside the chip waits for: the core stops there like at any
    /// event and the action runs (it asks the chip to stop, say). Such an event changes nothing
    /// the core could see, so it neither wakes a sleeping core nor ends a branch to itself: a
    /// core with only these ahead sleeps or spins for ever (see next_chip_event()).
    EventId stop_at(uint64_t time_ps, Action action);
    /// An event as plain data: when it is due, target (a number add_target() gave) hears
    /// on_event(kind). The chip's own models schedule only these, so that a snapshot can hold
    /// them.
    EventId at_target(uint64_t time_ps, uint16_t target, uint16_t kind);
    /// Registers a target of events; the number it returns names it in at_target(). The chip
    /// registers the same targets in the same order, so the numbers mean the same on any chip.
    uint16_t add_target(EventTarget* target);

    /// One pending event of a target, as a snapshot holds it.
    struct SavedEvent {
        uint64_t time_ps = 0;  ///< when it is due
        uint64_t sequence = 0; ///< its place among the events due at the same time
        uint16_t target = 0;   ///< the number add_target() gave its target
        uint16_t kind = 0;     ///< what it is to its target
        /// Every member, for a file.
        auto fields() { return std::tie(time_ps, sequence, target, kind); }
        bool operator==(const SavedEvent&) const = default; ///< the same event
    };
    /// The pending events of the chip, as data.
    struct Saved {
        std::vector<SavedEvent> events; ///< earliest first
        uint64_t next_sequence = 1;     ///< the sequence number the next event gets
        /// Every member, for a file.
        auto fields() { return std::tie(events, next_sequence); }
        bool operator==(const Saved&) const = default; ///< the same events and numbering
    };
    /// The pending events of the targets. An event scheduled with at() (an action no snapshot
    /// can hold) makes it throw std::logic_error; stop_at() events belong to an observer
    /// outside the chip and are left out.
    Saved save() const;
    /// Replaces the events of the targets by the saved ones (observers' stop_at() events stay).
    void restore(const Saved& saved);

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
        Action action;          ///< empty for an event of a target
        bool stop_only = false; ///< from stop_at()
        uint16_t target = 0, kind = 0;
    };
    EventId add(uint64_t time_ps, Event event, uint64_t sequence);
    void run(Event& event);
    std::map<std::pair<uint64_t, uint64_t>, Event> events_;
    uint64_t next_sequence_ = 1;
    // An observer's stops are numbered apart (above every event of the chip), so that putting
    // back a snapshot's events, with their numbers, never meets one of them.
    static constexpr uint64_t kObserverSequences = uint64_t(1) << 63;
    uint64_t next_stop_sequence_ = kObserverSequences;
    std::vector<EventTarget*> targets_;
};


/// @}

} // namespace veltra::board
