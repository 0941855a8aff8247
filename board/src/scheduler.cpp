#include "veltra/board/scheduler.h"

#include <stdexcept>

namespace veltra::board {

Scheduler::EventId Scheduler::add(uint64_t time_ps, Event event, uint64_t sequence)
{
    const EventId id{time_ps, sequence};
    events_.emplace(std::make_pair(id.time_ps, id.sequence), std::move(event));
    return id;
}

Scheduler::EventId Scheduler::at(uint64_t time_ps, Action action)
{
    return add(time_ps, {std::move(action)}, next_sequence_++);
}

Scheduler::EventId Scheduler::stop_at(uint64_t time_ps, Action action)
{
    return add(time_ps, {std::move(action), true}, next_stop_sequence_++);
}

Scheduler::EventId Scheduler::at_target(uint64_t time_ps, uint16_t target, uint16_t kind)
{
    if (target >= targets_.size()) throw std::out_of_range("Scheduler::at_target: no such target");
    return add(time_ps, {{}, false, target, kind}, next_sequence_++);
}

uint16_t Scheduler::add_target(EventTarget* target)
{
    targets_.push_back(target);
    return uint16_t(targets_.size() - 1);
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

void Scheduler::run(Event& event)
{
    if (event.action) event.action();
    else targets_[event.target]->on_event(event.kind);
}

void Scheduler::run_due(uint64_t now_ps)
{
    while (!events_.empty() && events_.begin()->first.first <= now_ps) {
        auto node = events_.extract(events_.begin());
        run(node.mapped());
    }
}

Scheduler::Saved Scheduler::save() const
{
    Saved saved;
    saved.next_sequence = next_sequence_;
    for (const auto& [key, event] : events_) {
        if (event.stop_only) continue;
        if (event.action)
            throw std::logic_error("a snapshot cannot hold an event scheduled as an action (Scheduler::at); "
                                   "events of the chip are data (Scheduler::at_target)");
        saved.events.push_back({key.first, key.second, event.target, event.kind});
    }
    return saved;
}

void Scheduler::restore(const Saved& saved)
{
    std::erase_if(events_, [](const auto& e) { return !e.second.stop_only; });
    for (const SavedEvent& e : saved.events) {
        if (e.target >= targets_.size()) throw std::out_of_range("snapshot: an event of an unknown target");
        add(e.time_ps, {{}, false, e.target, e.kind}, e.sequence);
    }
    next_sequence_ = saved.next_sequence;
}

} // namespace veltra::board
