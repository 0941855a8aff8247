#include "veltra/board/scheduler.h"

namespace veltra::board {

Scheduler::EventId Scheduler::add(uint64_t time_ps, Event event)
{
    const EventId id{time_ps, next_sequence_++};
    events_.emplace(std::make_pair(id.time_ps, id.sequence), std::move(event));
    return id;
}

Scheduler::EventId Scheduler::at(uint64_t time_ps, Action action) { return add(time_ps, {std::move(action)}); }

Scheduler::EventId Scheduler::stop_at(uint64_t time_ps, Action action)
{
    return add(time_ps, {std::move(action), true});
}

void Scheduler::cancel(EventId& id)
{
    if (id) events_.erase({id.time_ps, id.sequence});
    id = {};
}

std::optional<uint64_t> Scheduler::next_chip_event() const
{
    // Stops are few (a script's one deadline): the scan passes at most those.
    for (const auto& [key, event] : events_)
        if (!event.stop_only) return key.first;
    return std::nullopt;
}

void Scheduler::run_due(uint64_t now_ps)
{
    while (!events_.empty() && events_.begin()->first.first <= now_ps) {
        auto node = events_.extract(events_.begin());
        node.mapped().action();
    }
}

} // namespace veltra::board
