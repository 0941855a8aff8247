/// \file
/// Report lines about the core's sleeps, which the board program prints: each entry with its
/// mode and instruction, each wake-up with what woke the core. An image that sleeps the same way over and over (a
/// timer tick every millisecond) would bury everything else, so a sleep exactly like the one
/// before it (same entry, woken by the same source) is not reported again; how many there were
/// is reported before the next different line, and when the run ends.
/// \ingroup board_chip
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "veltra/board/low_power.h"

namespace veltra::board {

/// \addtogroup board_chip
/// @{

/// The report lines of the core's sleeps, with repeats folded (see the header,
/// sleep_report.h).
class SleepReport {
public:
    /// Takes one report line and the virtual time it belongs to.
    using Line = std::function<void(uint64_t time_ps, const std::string& line)>;
    /// Names an address ("0x08000120 <PWR_EnterSTOPMode+0x16>").
    using Describe = std::function<std::string(uint32_t address)>;
    /// A report that writes through `line` and names addresses with `describe`.
    SleepReport(Line line, Describe describe)
        : line_(std::move(line)), describe_(std::move(describe))
    {
    }

    /// "core enters stop mode (WFE at ...)", at the sleep's entry time.
    void entered(const SleepRecord& sleep);
    /// "core wakes from stop mode: event (EXTI line 1)", at its wake-up time.
    void woke(const SleepRecord& sleep);
    /// Reports the repeats not yet reported, and an entry held back.
    void flush();

private:
    Line line_;
    Describe describe_;
    std::string last_entry_;
    std::string last_wake_;
    std::optional<std::pair<uint64_t, std::string>> held_entry_;
    uint64_t repeats_ = 0;
    uint64_t last_repeat_ps_ = 0;
};


/// @}

} // namespace veltra::board
