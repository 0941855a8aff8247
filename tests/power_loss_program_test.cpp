// The board program's power cuts: the options, the report of each cut, and a state file that
// holds the board as a cut left it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "board_program.h"

namespace veltra::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class PowerLossProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fresh_test_folder("power_loss_");
        state = (dir / "board.state").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    ProgramRun board(std::vector<std::string> args) { return run_board_program(std::move(args)); }
    ProgramRun new_board(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--state", state, "--factory", firmware_path("area0_image.elf"),
                                   firmware_path("area1_image.elf")});
        return board(args);
    }

    std::filesystem::path dir;
    std::string state;
};

TEST_F(PowerLossProgram, HelpDocumentsThePowerCutsAndBadValuesAreRefused)
{
    const auto help = board({"--help"});
    for (const char* word : {"--power-cut-at", "--power-cut-after", "N[:torn]", "--power-cycles",
                             "--seed", "some of its bits programmed", "some of its words erased"})
        EXPECT_THAT(help.out, HasSubstr(word));

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--power-cut-after", "0"}, "--power-cut-after 0: use N or N:torn"},
        {{"--power-cut-after", "2:tron"}, "--power-cut-after 2:tron: use N or N:torn"},
        {{"--power-cut-after", ":torn"}, "--power-cut-after :torn: use N or N:torn"},
        {{"--power-cut-at", "soon"}, "--power-cut-at soon: not a duration"},
        {{"--power-cycles", "0"}, "--power-cycles 0: the number of times the cuts are made"},
        {{"--seed", "-1"}, "--seed -1: not a whole number of 64 bits"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--no-save", firmware_path("area0_image.elf")});
        const auto r = board(args);
        EXPECT_EQ(r.exit_code, 1) << c.message;
        EXPECT_THAT(r.err, HasSubstr(c.message));
    }
}

// A write torn in the swap is reported and saved; the next run's power-on loads the damaged
// entry (level 1, OBERR), and the image's swap from there, back to level 0, has the chip erase
// main flash at its reset: the board has no image left to boot.
TEST_F(PowerLossProgram, ATornWriteIsSavedAndTheNextPowerOnShowsWhatLoads)
{
    const auto cut = new_board({"--show-option-bytes", "--seed", "5", "--expect", "0x8000000 area !",
                                "--send", "0x55", "--power-cut-after", "2:torn", "--expect",
                                "0x8000000 area !"});
    ASSERT_EQ(cut.exit_code, 0) << cut.err;
    EXPECT_THAT(cut.err, HasSubstr("power cut (2 flash write or erase operations started since "
                                   "power-on): operation 2 (programming RDP1 (0x1ffffc00) with "
                                   "0x000000a5) torn: RDP1 holds 0x"));
    EXPECT_THAT(cut.err, HasSubstr("power cuts made: 1 of 1"));

    const auto next = board({"--state", state, "--show-option-bytes", "--expect", "0x8000000 area !",
                             "--send", "0x55", "--expect", "0x8010000 area !"});
    EXPECT_EQ(next.exit_code, 4) << next.err;
    const std::string first_boot = next.err.substr(0, next.err.find("host sends"));
    EXPECT_THAT(first_boot, HasSubstr("power-on: boot logic starts the image at 0x08000000"));
    EXPECT_THAT(first_boot,
                HasSubstr("read-out protection level 1, OBERR set: damaged RDP1 loaded as erased"));
    const std::string swap = next.err.substr(next.err.find("host sends"));
    EXPECT_THAT(swap, HasSubstr("system reset (software request): boot logic starts the image at "
                                "0x08010000 (USER5 = 0x7f)\n"));
    EXPECT_THAT(swap, HasSubstr("read-out protection removed (level 0 loaded after level 1): the chip "
                                "erased all of main flash before it booted"));
    EXPECT_THAT(swap, HasSubstr("flash at 0x08010000 is erased"));
    EXPECT_THAT(next.err, Not(HasSubstr("power cut")));
}

// Cuts at a time come after each power-on, as often as --power-cycles says, and tear nothing
// while no operation runs.
TEST_F(PowerLossProgram, CutsAtATimeRepeatForEachPowerCycle)
{
    const auto r = new_board({"--power-cut-at", "1ms", "--power-cycles", "3", "--expect",
                              "0x8000000 area !"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const char* at : {"1.000 ms", "2.000 ms", "3.000 ms"})
        EXPECT_THAT(r.err, HasSubstr(std::string(at) +
                                     "] power cut (0 flash write or erase operations started since "
                                     "power-on): no flash operation in progress"));
    EXPECT_THAT(r.err, Not(HasSubstr("4.000 ms] power cut")));
    EXPECT_THAT(r.err, HasSubstr("power cuts made: 3 of 3"));
}

} // namespace
} // namespace veltra::test
