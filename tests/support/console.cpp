#include "console.h"

#include <gtest/gtest.h>

#include "veltra/board/models/uart.h"

namespace veltra::test {

std::string uart1_text(board::Chip& chip)
{
    std::string s;
    for (const auto& f : chip.uart(1).sent()) s += char(f.value & 0xFF);
    return s;
}

namespace {
bool step(board::Chip& chip, uint64_t slice_ps)
{
    board::RunLimits limits;
    limits.max_time_ps = slice_ps;
    const auto r = chip.run(limits);
    if (r.reason == board::StopReason::Fault) {
        ADD_FAILURE() << "core fault: " << chip.fault()->message;
        return false;
    }
    if (r.reason == board::StopReason::Stuck) {
        ADD_FAILURE() << "core stuck in " << chip.stuck_in() << " at " << chip.describe(r.pc);
        return false;
    }
    return true;
}
} // namespace

bool run_until_uart1_shows(board::Chip& chip, const std::string& text, size_t from,
                           uint64_t max_time_ps)
{
    const uint64_t end = chip.now_ps() + max_time_ps;
    while (chip.now_ps() < end) {
        if (uart1_text(chip).find(text, from) != std::string::npos) return true;
        if (!step(chip, 100'000'000)) return false; // 100 us slices
    }
    return uart1_text(chip).find(text, from) != std::string::npos;
}

void run_for(board::Chip& chip, uint64_t time_ps)
{
    const uint64_t end = chip.now_ps() + time_ps;
    while (chip.now_ps() < end)
        if (!step(chip, std::min<uint64_t>(end - chip.now_ps(), 100'000'000))) return;
}

} // namespace veltra::test
