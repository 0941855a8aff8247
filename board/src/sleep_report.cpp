#include "veltra/board/sleep_report.h"

#include <fmt/format.h>

namespace veltra::board {

void SleepReport::entered(const SleepRecord& sleep)
{
    const uint64_t time_ps = sleep.entered_ps;
    const std::string entry = describe_sleep(sleep, describe_);
    if (entry == last_entry_) {
        held_entry_ = {time_ps, entry}; // a repeat, unless it ends differently
        return;
    }
    flush();
    line_(time_ps, "core enters " + entry);
    last_entry_ = entry;
    last_wake_.clear();
}

void SleepReport::woke(const SleepRecord& sleep)
{
    const uint64_t time_ps = sleep.woken_ps;
    const std::string wake = fmt::format("{} mode: {}", mode_name(sleep.mode), sleep.woken_by);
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

} // namespace veltra::board
