// Power cuts during the boot swap: what each cut leaves in the option bytes, the boot that
// follows, and torn operations that repeat exactly with their seed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "board_fixture.h"
#include "console.h"
#include "veltra/board/chip.h"
#include "veltra/board/models/flash_controller.h"
#include "veltra/board/models/option_bytes.h"
#include "veltra/board/models/uart.h"

namespace veltra::test {
namespace {

using board::Chip;
using CutAt = board::FlashController::CutAt;
using ::testing::HasSubstr;

const std::string kArea0Banner = "\r\nboot start in Flash 0x8000000 area !\r\n";
const std::string kArea1Banner = "\r\nboot start in Flash 0x8010000 area !\r\n";

constexpr uint32_t kRdp1 = 0x00, kUser5 = 0x28;
constexpr uint32_t kObOberr = 0x1, kObRdprt1 = 0x2;

// A board with both boot-swap images, powered on, its area-0 image waiting for 0x55.
class PowerLoss : public ::testing::Test {
protected:
    void SetUp() override { new_board(); }

    // A new board, in the factory state, tearing with this seed.
    void new_board(uint64_t seed = 1)
    {
        board = std::make_unique<Chip>();
        cut.reset();
        chip().load_elf(firmware_path("area0_image.elf"));
        chip().load_elf(firmware_path("area1_image.elf"));
        chip().flash().set_tear_seed(seed);
        chip().on_power_cut = [this](const board::PowerCut& c) { cut = c; };
        chip().power_on();
        ASSERT_TRUE(run_until_uart1_shows(chip(), kArea0Banner));
    }
    Chip& chip() { return *board; }

    // Sends the command byte with a cut armed at operation n, and runs until the board has
    // come back from the cut and shown `banner` (the boot that follows the cut).
    void swap_with_cut(uint8_t command, uint64_t n, CutAt at, const std::string& banner)
    {
        chip().flash().arm_power_cut(n, at);
        chip().uart(1).receive({command});
        board::RunLimits limits;
        limits.max_time_ps = 50'000'000'000ull; // 50 ms: the swap takes well under 1 ms
        limits.stop_when = [this] { return cut.has_value(); };
        chip().run(limits);
        ASSERT_TRUE(cut) << "no power cut at operation " << n;
        ASSERT_TRUE(run_until_uart1_shows(chip(), banner)) << "after the cut: " << uart1_text(chip());
    }

    void to_area_one()
    {
        const size_t from = uart1_text(chip()).size();
        chip().uart(1).receive({0x55});
        ASSERT_TRUE(run_until_uart1_shows(chip(), kArea1Banner, from));
    }

    uint32_t word(uint32_t offset) { return chip().option_bytes().peek(offset); }
    uint32_t ob_register() { return chip().flash().peek(board::FlashController::kOb); }

    std::unique_ptr<Chip> board;
    std::optional<board::PowerCut> cut;
};

// Each operation of the swap from area 0 to area 1, cut as it starts: the cells hold what the
// operations before it did, and the boot that follows reads them.
TEST_F(PowerLoss, CutAtEachOperationOfTheSwapToAreaOne)
{
    struct Case {
        uint64_t operation;
        const char* interrupted;
        uint32_t rdp1, user5;
        bool level1;
        uint32_t boot;
    };
    const Case cases[] = {
        {1, "erase of the option-byte block", 0x00005AA5, 0xFFFFFFFF, false, 0x08000000},
        {2, "programming RDP1", 0xFFFFFFFF, 0xFFFFFFFF, true, 0x08000000},
        {3, "programming RESERVED0", 0x00005AA5, 0xFFFFFFFF, false, 0x08000000},
        {4, "programming USER5", 0x00005AA5, 0xFFFFFFFF, false, 0x08000000},
        {5, "programming RESERVED5", 0x00005AA5, 0x0000807F, false, 0x08010000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "cut at operation " << c.operation);
        new_board();
        // RAM the image wrote before the cut: the cut loses it.
        const uint32_t ram = 0x20001000;
        chip().write_word(ram, 0xCAFEF00D);

        swap_with_cut(0x55, c.operation, CutAt::Start,
                      c.boot == 0x08010000 ? kArea1Banner : kArea0Banner);
        EXPECT_EQ(cut->operations, c.operation);
        EXPECT_THAT(cut->interrupted, HasSubstr(c.interrupted));
        EXPECT_THAT(cut->interrupted, HasSubstr("had not started"));
        EXPECT_EQ(word(kRdp1), c.rdp1);
        EXPECT_EQ(word(kUser5), c.user5);
        EXPECT_EQ((ob_register() & kObRdprt1) != 0, c.level1);
        EXPECT_EQ(ob_register() & kObOberr, 0u);
        EXPECT_EQ(chip().boot_address(), c.boot);
        EXPECT_EQ(chip().reset_cause(), board::ResetCause::PowerOn);
        EXPECT_EQ(chip().read_word(ram), 0u);
        // The count starts again with the power-on; the image that started swaps on.
        EXPECT_EQ(chip().flash().operations_started(), 0u);
    }
}

// A cut in the middle of programming RDP1 leaves some of its bits programmed: the entry's
// complement no longer matches, so the next power-on loads it as erased, with OBERR: level 1.
TEST_F(PowerLoss, TornProgrammingLeavesSomeBitsProgrammedAndADamagedEntry)
{
    new_board(7);
    swap_with_cut(0x55, 2, CutAt::Middle, kArea0Banner);
    const uint32_t torn = word(kRdp1);
    // Only bits that programming pulls to 0 may be 0, and some but not all of them are.
    EXPECT_EQ(torn & 0x00005AA5u, 0x00005AA5u) << std::hex << torn;
    EXPECT_NE(torn, 0xFFFFFFFFu);
    EXPECT_NE(torn, 0x00005AA5u);
    EXPECT_THAT(cut->interrupted, HasSubstr(fmt::format("RDP1 holds {:#010x}", torn)));
    EXPECT_EQ(ob_register() & (kObOberr | kObRdprt1), kObOberr | kObRdprt1);
    EXPECT_EQ(chip().boot_address(), 0x08000000u);

    // The image swaps again with no cut, from level 1 (the damaged RDP1): its RDP1 = 0xA5 takes
    // the protection away, so the reset that loads it erases main flash first, images and all.
    chip().uart(1).receive({0x55});
    chip().run({.max_time_ps = 50'000'000'000});
    EXPECT_EQ(word(kRdp1), 0x00005AA5u);
    EXPECT_EQ(ob_register() & (kObOberr | kObRdprt1), 0u);
    EXPECT_TRUE(chip().flash().erased_by_last_load());
    EXPECT_EQ(chip().read_word(0x08000000), 0xFFFFFFFFu);
    EXPECT_EQ(chip().read_word(0x08010000), 0xFFFFFFFFu);
}

// A cut in the middle of the block erase of the swap back, over a block with every word
// programmed: each word is erased or as it was, some of each, as the report counts them.
TEST_F(PowerLoss, TornEraseLeavesEachWordErasedOrAsItWas)
{
    to_area_one();
    // Valid entries (value 0x00, complement 0xFF) and programmed reserved words, leaving RDP1
    // and USER5 as the swap wrote them.
    for (uint32_t offset = 0x08; offset < 0x70; offset += 4)
        if (offset != kUser5 && offset != kUser5 + 4) chip().option_bytes().poke(offset, offset % 8 == 0 ? 0x0000FF00 : 0);
    chip().option_bytes().poke(0x04, 0); // RESERVED5 (0x2C) alone stays erased
    const std::array<uint32_t, board::OptionBytes::kWords> before = chip().option_bytes().words();
    const uint64_t erase = chip().flash().operations_started() + 1;
    chip().flash().set_tear_seed(3);
    swap_with_cut(0xAA, erase, CutAt::Middle, "\r\n"); // either image may start
    const auto after = chip().option_bytes().words();
    unsigned erased = 0;
    std::string kept; // the words the report names as not erased
    for (unsigned i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "word " << i);
        EXPECT_TRUE(after[i] == 0xFFFFFFFF || after[i] == before[i]) << std::hex << after[i];
        erased += after[i] == 0xFFFFFFFF && before[i] != 0xFFFFFFFF;
        if (after[i] != 0xFFFFFFFF)
            kept += (kept.empty() ? "" : ", ") + std::string(board::OptionBytes::word_name(4 * i));
    }
    EXPECT_GT(erased, 0u);
    EXPECT_LT(erased, after.size() - 1);
    EXPECT_THAT(cut->interrupted, HasSubstr(fmt::format("erase of the option-byte block) torn: {} "
                                                        "of its 27 programmed words erased, "
                                                        "not erased: {}",
                                                        erased, kept)));
    // The boot logic follows what is left of USER5.
    EXPECT_EQ(chip().boot_address(), after[kUser5 / 4] == 0x0000807F ? 0x08010000u : 0x08000000u);
    EXPECT_EQ(ob_register() & kObOberr, 0u); // whole words: no entry is damaged
}

// Chip::power_cut() while an operation is still in progress tears it, as a cut at a time does:
// an operation that is still BUSY, and one whose armed cut in its middle has fired although
// its status reads have run out before the chip cut. With nothing in progress, nothing is torn.
TEST_F(PowerLoss, PowerCutTearsTheOperationInProgress)
{
    using F = board::FlashController;
    const board::PowerCut idle = chip().power_cut();
    EXPECT_EQ(idle.interrupted, "no flash operation in progress");
    EXPECT_EQ(word(kRdp1), 0x00005AA5u);

    for (const bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "armed cut in the middle" : "operation still busy");
        new_board();
        auto& flash = chip().flash();
        for (uint32_t key : {F::kKey1, F::kKey2}) chip().bus_write(0x40022004, key);
        for (uint32_t key : {F::kKey1, F::kKey2}) chip().bus_write(0x40022008, key);
        chip().bus_write(0x40022010, 0x210); // OPTPG, keeping OPTWE
        if (armed)
            flash.arm_power_cut(1, CutAt::Middle);
        else
            flash.set_operations_never_finish(true);
        chip().bus_write(0x1FFFFC28, 0x7F); // USER5
        for (int read = 0; read < 4; ++read) chip().bus_read(0x4002200C);
        const board::PowerCut torn = chip().power_cut();
        EXPECT_EQ(torn.operations, 1u);
        EXPECT_THAT(torn.interrupted,
                    HasSubstr("programming USER5 (0x1ffffc28) with 0x0000007f) torn"));
        EXPECT_NE(word(kUser5), 0xFFFFFFFFu);
        EXPECT_NE(word(kUser5), 0x0000807Fu);
        EXPECT_EQ(chip().boot_address(), 0x08000000u); // the damaged USER5 loads as erased
        EXPECT_EQ(ob_register() & kObOberr, kObOberr);
    }
}

// Main flash tears the same way, under the driver: power fails while a page erase or the
// second word of a double-word programming is still in progress.
class PowerLossMainFlash : public DriversBoard {
protected:
    static constexpr uint32_t kPage = 0x0801FC00; // a page drivers.elf never reaches

    uint32_t word_at(uint32_t address) { return chip.read_word(address); }
    std::string cut_in_progress(const std::string& function, const std::vector<uint32_t>& args)
    {
        call("FLASH_Unlock");
        chip.flash().set_operations_never_finish(true);
        EXPECT_EQ(call(function, args, 30'000'000), 7u) << "FLASH_TIMEOUT: still in progress";
        return chip.power_cut().interrupted;
    }
};

TEST_F(PowerLossMainFlash, APageEraseLeavesEachWordErasedOrProgrammed)
{
    const std::vector<uint8_t> zeros(512, 0x00);
    chip.write_memory(kPage, zeros.data(), zeros.size());
    const std::string interrupted = cut_in_progress("FLASH_EraseOnePage", {kPage});
    unsigned erased = 0;
    for (uint32_t a = kPage; a < kPage + 512; a += 4) {
        const uint32_t w = word_at(a);
        EXPECT_TRUE(w == 0 || w == 0xFFFFFFFF) << std::hex << a << ": " << w;
        erased += w == 0xFFFFFFFF;
    }
    EXPECT_GT(erased, 0u);
    EXPECT_LT(erased, 128u);
    EXPECT_THAT(interrupted, HasSubstr(fmt::format("erase of the page at 0x0801fc00) torn: {} of "
                                                   "its 128 programmed words erased",
                                                   erased)));
}

TEST_F(PowerLossMainFlash, ADoubleWordProgrammingTearsItsSecondWord)
{
    const std::string interrupted =
        cut_in_progress("FLASH_ProgramdoubleWord", {kPage, 0x11223344, 0x55667788});
    EXPECT_EQ(word_at(kPage), 0x11223344u); // the first word was finished before the second began
    const uint32_t torn = word_at(kPage + 4);
    EXPECT_EQ(torn & 0x55667788u, 0x55667788u) << std::hex << torn;
    EXPECT_NE(torn, 0xFFFFFFFFu);
    EXPECT_NE(torn, 0x55667788u);
    EXPECT_THAT(interrupted, HasSubstr(fmt::format("programming 0x0801fc04 with 0x55667788) torn: "
                                                   "0x0801fc04 holds {:#010x}",
                                                   torn)));
}

// A cut in the middle of an operation leaves some but not all of its bits or words done; an
// operation of a single bit is either done or not.
TEST(TearGenerator, AnOperationCutInItsMiddleIsDoneInPartOnly)
{
    bool single_done = false, single_not_done = false;
    for (uint64_t seed = 1; seed <= 64; ++seed) {
        board::TearGenerator generator(seed);
        for (size_t n : {2u, 3u}) {
            const std::vector<bool> done = generator.finished_items(n);
            const auto count = size_t(std::count(done.begin(), done.end(), true));
            EXPECT_NE(count, 0u) << "seed " << seed << ", " << n << " items";
            EXPECT_NE(count, n) << "seed " << seed << ", " << n << " items";
        }
        (generator.finished_items(1)[0] ? single_done : single_not_done) = true;
    }
    EXPECT_TRUE(single_done && single_not_done);
}

// The same seed tears the same way: two boards cut at the same point end up identical, and
// another seed tears otherwise.
TEST_F(PowerLoss, TheSameSeedGivesTheSameBoard)
{
    using Board = std::pair<std::array<uint32_t, board::OptionBytes::kWords>, std::vector<uint8_t>>;
    const auto cut_board = [this](uint64_t seed) {
        new_board(seed);
        swap_with_cut(0x55, 4, CutAt::Middle, kArea0Banner); // programming USER5
        return Board{chip().option_bytes().words(),
                     std::vector<uint8_t>(chip().flash_array(), chip().flash_array() + 128 * 1024)};
    };
    const Board first = cut_board(11), second = cut_board(11), other = cut_board(12);
    EXPECT_EQ(first.first, second.first);
    EXPECT_EQ(first.second, second.second);
    EXPECT_NE(first.first[kUser5 / 4], 0xFFFFFFFFu);
    EXPECT_NE(first.first[kUser5 / 4], 0x0000807Fu);
    EXPECT_NE(first.first[kUser5 / 4], other.first[kUser5 / 4]);
}

} // namespace
} // namespace veltra::test
