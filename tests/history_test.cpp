// Running through the chip's history again: what came from outside during it (a pin driven, a
// power cut and the cut its owner armed then) comes again at its instant, and the owner hears
// of each cut once in the timeline.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "board_fixture.h"
#include "test_folder.h"

#include "veltra/board/chip.h"
#include "veltra/board/history.h"
#include "veltra/board/models/gpio_port.h"

namespace veltra::test {
namespace {

constexpr uint64_t kMs = 1'000'000'000ull;

std::string bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(History, RunningThroughItAgainGivesPinDrivesAndMakesEachCutOnce)
{
    board::Chip chip;
    chip.load_elf(firmware_path("led_blink.elf"));
    chip.set_fast_forward(true);
    // The owner, as the board program does: it counts each cut and arms the next one 3 ms on.
    std::vector<uint64_t> cuts_told;
    unsigned power_ons_told = 0;
    chip.on_power_cut = [&](const board::PowerCut& cut) {
        cuts_told.push_back(cut.time_ps);
        chip.schedule_power_cut(cut.time_ps + 3 * kMs);
    };
    chip.on_reset = [&](board::ResetKind kind, uint32_t) { power_ons_told += kind == board::ResetKind::PowerOn; };
    chip.power_on();
    const uint64_t t0 = chip.now_ps();
    chip.schedule_power_cut(t0 + 5 * kMs);

    board::History history(chip, {.interval_instructions = 20'000});
    const auto run_ms = [&](uint64_t ms) {
        board::RunLimits limits;
        limits.max_time_ps = ms * kMs;
        history.run(limits);
        history.note();
    };
    run_ms(2);
    chip.gpio('A').set_input_level(0, true);
    run_ms(4); // the cut at 5 ms
    chip.gpio('A').set_input_level(1, false);
    run_ms(1);
    chip.gpio('A').release_input(0);
    run_ms(3); // the cut at 8 ms
    ASSERT_EQ(cuts_told.size(), 2u);
    EXPECT_GE(cuts_told[0], t0 + 5 * kMs);
    EXPECT_GE(cuts_told[1], cuts_told[0] + 3 * kMs);
    const std::vector<uint64_t> first_told = cuts_told;
    ASSERT_EQ(power_ons_told, 3u);
    const uint64_t end = chip.instructions();
    TestFolder folder("history");
    chip.write_snapshot(chip.snapshot(), folder / "first.snap");

    // Back to the start and forward again to the same instruction.
    ASSERT_EQ(history.continue_back(), board::ReverseStop::HistoryStart);
    ASSERT_LT(chip.instructions(), end);
    board::RunLimits limits;
    limits.max_instructions = end - chip.instructions();
    history.run(limits);
    history.note();
    ASSERT_EQ(chip.instructions(), end);
    chip.write_snapshot(chip.snapshot(), folder / "again.snap");
    EXPECT_TRUE(bytes_of(folder / "again.snap") == bytes_of(folder / "first.snap")) << "the same chip as the first time";
    EXPECT_EQ(cuts_told, first_told) << "each cut is told once";
    EXPECT_EQ(power_ons_told, 3u);

    // From between the two cuts, on past the history's end: the cut there is new, and told.
    history.go_to(history.start() + (end - history.start()) * 2 / 3);
    run_ms(6);
    ASSERT_EQ(cuts_told.size(), 3u);
    EXPECT_EQ(std::vector<uint64_t>(cuts_told.begin(), cuts_told.begin() + 2), first_told);
    EXPECT_GE(cuts_told[2], cuts_told[1] + 3 * kMs);
    EXPECT_EQ(power_ons_told, 4u);
    EXPECT_FALSE(chip.gpio('A').level(1)) << "PA1 still held low from outside";
}

} // namespace
} // namespace veltra::test
