#include "sleep_report.h"

#include <fmt/format.h>

namespace veltra::cli {

void SleepReport::entered(uint64_t time_ps, const std::string& entry)
{
    if (entry == last_entry_ && !last_wake_.empty()) {
        held_entry_ = {time_ps, entry}; // a repeat, unless it ends differently
        return;
    }
    flush();
    line_(time_ps, "core enters " + entry);
    last_entry_ = entry;
    last_wake_.clear();
}

void SleepReport::woke(uint64_t time_ps, const std::string& wake)
{
    if (held_entry_ && wake == last_wake_) {
        held_entry_.reset();
        ++repeats_;
        last_repeat_ps_ = time_ps;
        return;
    }
    flush();
    line_(time_ps, "core wakes from " + wake);
    last_wake_ = wake;
}

void SleepReport::flush()
{
    if (repeats_) {
        line_(last_repeat_ps_, fmt::format("core slept and woke like that {} more time{}", repeats_,
                                           repeats_ == 1 ? "" : "s"));
        repeats_ = 0;
    }
    if (held_entry_) {
        line_(held_entry_->first, "core enters " + held_entry_->second);
        held_entry_.reset();
    }
}

} // namespace veltra::cli
