#include "veltra/board/scheduler.h"

namespace veltra::board {

Scheduler::EventId Scheduler::at(uint64_t time_ps, Action action)
{
    const EventId id{time_ps, next_sequence_++};
    events_.emplace(std::make_pair(id.time_ps, id.sequence), std::move(action));
    return id;
}

void Scheduler::cancel(EventId& id)
{
    if (id) events_.erase({id.time_ps, id.sequence});
    id = {};
}

void Scheduler::run_due(uint64_t now_ps)
{
    while (!events_.empty() && events_.begin()->first.first <= now_ps) {
        auto node = events_.extract(events_.begin());
        node.mapped()();
    }
}

} // namespace veltra::board
