// The board program's lines about the core's sleeps: each entry with its mode and instruction,
// each wake-up with what woke the core. An image that sleeps the same way over and over (a
// timer tick every millisecond) would bury everything else, so a sleep exactly like the one
// before it (same entry, woken by the same source) is not reported again; how many there were
// is reported before the next different line, and when the run ends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace veltra::cli {

class SleepReport {
public:
    using Line = std::function<void(uint64_t time_ps, const std::string& line)>;
    explicit SleepReport(Line line) : line_(std::move(line)) {}

    // "stop mode (WFE at ...)"
    void entered(uint64_t time_ps, const std::string& entry);
    // "stop mode: event (EXTI line 1)"
    void woke(uint64_t time_ps, const std::string& wake);
    // Reports the repeats not yet reported, and an entry held back.
    void flush();

private:
    Line line_;
    std::string last_entry_;
    std::string last_wake_;
    std::optional<std::pair<uint64_t, std::string>> held_entry_;
    uint64_t repeats_ = 0;
    uint64_t last_repeat_ps_ = 0;
};

} // namespace veltra::cli
