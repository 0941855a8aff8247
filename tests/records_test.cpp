// The models' records over long runs: a record its owner bounds keeps only its latest entries,
// however long the run, while its listeners hear of every entry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "board_fixture.h"
#include "veltra/board/chip.h"
#include "veltra/board/exceptions.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/uart.h"
#include "veltra/board/record.h"

namespace veltra::test {
namespace {

// Runs the chip until `entries` have come to a bounded record, and checks at every entry that
// the record stays within its bound, and at the end that it holds the latest ones.
template <typename Entry>
void check_bound(board::Chip& chip, board::Record<Entry>& record, uint64_t entries)
{
    ASSERT_EQ(record.mode(), board::Record<Entry>::Mode::Latest);
    const size_t capacity = record.capacity();
    uint64_t heard = 0;
    size_t largest = 0;
    std::deque<Entry> latest; // what a listener saw last
    const auto id = record.listen([&](const Entry& e) {
        ++heard;
        largest = std::max(largest, record.entries().size());
        latest.push_back(e);
        if (latest.size() > capacity) latest.pop_front();
    });
    board::RunLimits limits;
    limits.max_instructions = 500'000'000;
    limits.stop_when = [&] { return heard >= entries; };
    chip.run(limits);
    record.unlisten(id);

    ASSERT_GE(heard, entries) << "the run stopped early";
    EXPECT_EQ(record.total(), heard) << "every entry counts, kept or not";
    EXPECT_LE(largest, capacity);
    const std::vector<Entry>& kept = record.entries();
    EXPECT_GE(kept.size(), capacity / 2);
    ASSERT_LE(kept.size(), latest.size());
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), latest.end() - std::ptrdiff_t(kept.size())))
        << "the kept entries are the latest, in order";
}

TEST(Records, UartFramesOfAFloodStayWithinTheirBound)
{
    board::Chip chip;
    chip.load_elf(firmware_path("uart_flood.elf"));
    chip.power_on();
    // Fifty times the bound: the oldest entries went many times over.
    chip.uart(1).sent_record().keep_latest(64);
    check_bound(chip, chip.uart(1).sent_record(), 64 * 50);
}

TEST(Records, PadChangesOfTheBlinkingLedsStayWithinTheirBound)
{
    board::Chip chip;
    chip.load_elf(firmware_path("led_blink.elf"));
    chip.power_on();
    // An odd bound: trimming keeps its lower half.
    chip.gpio('B').change_record().keep_latest(3);
    check_bound(chip, chip.gpio('B').change_record(), 12);
}

TEST(Records, ExceptionsTakenForHoursKeepOnlyTheLatestFewThousand)
{
    // The exception record is bounded by the model itself (8192 entries): a SysTick every 64
    // cycles goes three times past it.
    constexpr uint32_t kSystCsr = 0xE000E010, kSystRvr = 0xE000E014;
    board::Chip chip;
    chip.load_elf(firmware_path("drivers.elf"));
    chip.power_on();
    ASSERT_EQ(run_to(chip, "main").reason, board::StopReason::Breakpoint);
    chip.bus_write(kSystRvr, 63);
    chip.bus_write(kSystCsr, 0x7); // core clock, interrupt, on
    check_bound(chip, chip.exceptions().taken_record(), 3 * 8192);
    EXPECT_EQ(chip.exceptions().taken_record().capacity(), 8192u);
    EXPECT_EQ(chip.exceptions().taken().back().number, 15u) << "SysTick";
}

} // namespace
} // namespace veltra::test
