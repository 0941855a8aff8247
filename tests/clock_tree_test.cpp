// The clock-tree half of the clock controller model, through the bus as firmware sees it:
// reset values, ready flags after their start-up reads, the switch status, the protection of
// the running clock, and the bus frequencies the chip runs at.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"


#include <optional>

#include "veltra/board/exceptions.h"
#include "veltra/board/models/clock_controller.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

class ClockTree : public ::testing::Test {
protected:
    void SetUp() override { chip.power_on(); }
    board::ClockController& rcc() { return chip.rcc(); }
    uint32_t read(uint32_t address) { return chip.bus_read(address); }
    void write(uint32_t address, uint32_t value) { chip.bus_write(address, value); }
    void set_bits(uint32_t address, uint32_t bits) { write(address, read(address) | bits); }
    void clear_bits(uint32_t address, uint32_t bits) { write(address, read(address) & ~bits); }
    // Reads of `address` until `flag` shows set, at most `limit`; returns how many showed it
    // clear, or nullopt if it never set.
    std::optional<unsigned> clear_reads(uint32_t address, uint32_t flag, unsigned limit = 1000)
    {
        for (unsigned n = 0; n < limit; ++n)
            if (read(address) & flag) return n;
        return std::nullopt;
    }
    // Runs a count-down loop in SRAM (subs r0, #1; bne .-2; b .) from `turns` within `limits`:
    // the core's instructions, no bus access.
    void run_count_down(uint32_t turns, const board::RunLimits& limits)
    {
        const uint16_t loop[] = {0x3801, 0xD1FD, 0xE7FE};
        chip.write_memory(0x20001000, loop, sizeof loop);
        chip.set_reg(board::CoreRegister::R0, turns);
        chip.set_reg(board::CoreRegister::PC, 0x20001000);
        chip.run(limits);
    }
    // The system clock on the PLL at HSI x8 with PCLK1 = HCLK / 2, as the start-up leaves it.
    void start_up_tree()
    {
        write(reg::RCC::CFG, 0x00050400);
        set_bits(reg::RCC::CTRL, 0x01000000);
        ASSERT_TRUE(clear_reads(reg::RCC::CTRL, 0x02000000));
        write(reg::RCC::CFG, 0x00050402);
        ASSERT_EQ(read(reg::RCC::CFG) & 0xC008, 0x4000u);
    }
    board::Chip chip;
};

TEST_F(ClockTree, ResetValues)
{
    EXPECT_EQ(read(reg::RCC::CTRL), 0x00000087u);
    EXPECT_EQ(read(reg::RCC::CFG), 0x00000000u);
    EXPECT_EQ(read(reg::RCC::LSCTRL), 0x00000000u);
    EXPECT_EQ(read(reg::RCC::CFG2), 0x00003800u);
    EXPECT_EQ(rcc().sysclk_hz(), 8000000u);
    EXPECT_EQ(rcc().hclk_hz(), 8000000u);
    EXPECT_EQ(rcc().pclk1_hz(), 8000000u);
    EXPECT_EQ(rcc().pclk2_hz(), 8000000u);

    // Everything back after a system reset.
    start_up_tree();
    write(reg::RCC::CFG2, 0);
    chip.system_reset();
    EXPECT_EQ(read(reg::RCC::CTRL), 0x00000087u);
    EXPECT_EQ(read(reg::RCC::CFG), 0x00000000u);
    EXPECT_EQ(read(reg::RCC::CFG2), 0x00003800u);
    EXPECT_EQ(rcc().hclk_hz(), 8000000u);
}

// Each ready flag shows clear for the set number of reads of its register after the enable,
// then set; "never" keeps it clear; switching the oscillator off clears it at once.
TEST_F(ClockTree, ReadyFlagsFollowTheirEnableAfterTheStartUpReads)
{
    struct Case {
        const char* name;
        uint32_t address;
        uint32_t enable, ready;
        void (board::ClockController::*set)(std::optional<unsigned>);
    };
    const Case cases[] = {
        {"HSE", reg::RCC::CTRL, 0x00010000, 0x00020000, &board::ClockController::set_hse_startup_reads},
        {"PLL", reg::RCC::CTRL, 0x01000000, 0x02000000, &board::ClockController::set_pll_lock_reads},
        {"LSI", reg::RCC::LSCTRL, 0x00000001, 0x00000002, &board::ClockController::set_lsi_startup_reads},
    };
    for (const auto& c : cases) {
        for (std::optional<unsigned> reads : {std::optional<unsigned>(0), std::optional<unsigned>(5),
                                              std::optional<unsigned>()}) {
            SCOPED_TRACE(::testing::Message() << c.name << " after "
                                              << (reads ? std::to_string(*reads) : "never"));
            chip.power_on();
            (rcc().*c.set)(reads);
            EXPECT_EQ(read(c.address) & c.ready, 0u) << "off: not ready";
            set_bits(c.address, c.enable);
            EXPECT_EQ(clear_reads(c.address, c.ready), reads);
            clear_bits(c.address, c.enable);
            EXPECT_EQ(read(c.address) & c.ready, 0u) << "off again: not ready";
        }
    }
}

TEST_F(ClockTree, HsiStartsAgainAtEveryReset)
{
    rcc().set_hsi_startup_reads(3);
    chip.system_reset();
    EXPECT_EQ(clear_reads(reg::RCC::CTRL, 0x00000002), 3u);
    EXPECT_EQ(read(reg::RCC::CTRL) & 0x00000006, 0x00000006u) << "the 24 MHz output is ready with it";
    rcc().set_hsi_startup_reads(std::nullopt);
    chip.system_reset();
    EXPECT_EQ(clear_reads(reg::RCC::CTRL, 0x00000002), std::nullopt);
}

TEST_F(ClockTree, PllLocksOnlyWhileItsInputRuns)
{
    write(reg::RCC::CFG, 0x01050000); // PLL from HSE, HSE off
    set_bits(reg::RCC::CTRL, 0x01000000);
    EXPECT_EQ(clear_reads(reg::RCC::CTRL, 0x02000000, 50), std::nullopt);

    set_bits(reg::RCC::CTRL, 0x00010000); // HSE on: ready after 2 reads, then the PLL after 2 more
    ASSERT_TRUE(clear_reads(reg::RCC::CTRL, 0x02000000, 50));
    clear_bits(reg::RCC::CTRL, 0x00010000);
    EXPECT_EQ(read(reg::RCC::CTRL) & 0x02000000, 0u) << "lock lost with its input";
}

TEST_F(ClockTree, SwitchStatusFollowsTheSwitchOnceTheSourceIsReady)
{
    write(reg::RCC::CFG, 0x00000001); // HSE, which is off
    EXPECT_EQ(read(reg::RCC::CFG) & 0xC008, 0x0000u);
    set_bits(reg::RCC::CTRL, 0x00010000);
    ASSERT_TRUE(clear_reads(reg::RCC::CTRL, 0x00020000));
    EXPECT_EQ(read(reg::RCC::CFG) & 0xC008, 0x0008u) << "switched at the first read once HSE runs";

    rcc().set_switch_reads(2);
    write(reg::RCC::CFG, 0x00000000);
    EXPECT_EQ(read(reg::RCC::CFG) & 0xC008, 0x0008u);
    EXPECT_EQ(read(reg::RCC::CFG) & 0xC008, 0x0008u);
    EXPECT_EQ(read(reg::RCC::CFG) & 0xC008, 0x0000u);

    rcc().set_switch_reads(0);
    write(reg::RCC::CFG, 0x00000007); // no source
    EXPECT_EQ(read(reg::RCC::CFG) & 0xC008, 0x0000u);
    write(reg::RCC::CFG, 0x00000003); // LSI, off
    EXPECT_EQ(read(reg::RCC::CFG) & 0xC008, 0x0000u);
    set_bits(reg::RCC::LSCTRL, 0x1);
    ASSERT_TRUE(clear_reads(reg::RCC::LSCTRL, 0x2));
    EXPECT_EQ(read(reg::RCC::CFG) & 0xC008, 0x4008u);
    EXPECT_EQ(rcc().sysclk_hz(), 32000u);
}

TEST_F(ClockTree, TheOscillatorDrivingSysclkCannotBeSwitchedOff)
{
    clear_bits(reg::RCC::CTRL, 0x00000001);
    EXPECT_EQ(read(reg::RCC::CTRL) & 0x00000003, 0x00000003u) << "HSI drives SYSCLK";

    start_up_tree();
    clear_bits(reg::RCC::CTRL, 0x01000001);
    EXPECT_EQ(read(reg::RCC::CTRL) & 0x03000003, 0x03000003u) << "PLL from HSI drives SYSCLK";

    write(reg::RCC::CFG, 0x00050400); // back to HSI
    clear_bits(reg::RCC::CTRL, 0x01000000);
    EXPECT_EQ(read(reg::RCC::CTRL) & 0x03000000, 0u) << "the PLL may stop once it drives nothing";
}

TEST_F(ClockTree, BusFrequenciesFollowTheRegisters)
{
    struct Case {
        const char* name;
        uint32_t cfg; // written after the start-up tree
        uint32_t sysclk, hclk, pclk1, pclk2;
    };
    const Case cases[] = {
        {"start-up tree", 0x00050402, 64000000, 64000000, 32000000, 64000000},
        {"AHB /2", 0x00050482, 64000000, 32000000, 16000000, 32000000},
        {"AHB field below 8 divides nothing", 0x00050472, 64000000, 64000000, 32000000,
         64000000},
        {"AHB /512, APB2 /16", 0x000538F2, 64000000, 125000, 125000, 7812},
        {"APB fields below 4 divide nothing", 0x00051B02, 64000000, 64000000, 64000000,
         64000000},
        {"back on HSI, APB1 /8", 0x00050600, 8000000, 8000000, 1000000, 8000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chip.power_on();
        start_up_tree();
        write(reg::RCC::CFG, c.cfg);
        EXPECT_EQ(rcc().sysclk_hz(), c.sysclk);
        EXPECT_EQ(rcc().hclk_hz(), c.hclk);
        EXPECT_EQ(rcc().pclk1_hz(), c.pclk1);
        EXPECT_EQ(rcc().pclk2_hz(), c.pclk2);
    }
}

// With CTRL.PLLBP the PLL passes its input through unmultiplied: the pre-divider and the
// output divider still divide. The switch status stays on the PLL throughout.
TEST_F(ClockTree, PllBypassPassesItsInputThroughAndBackToTheMultiplier)
{
    start_up_tree();
    const struct {
        const char* what;
        uint32_t cfg;
        bool bypass;
        uint32_t sysclk;
    } cases[] = {
        {"x8", 0x00054402, false, 64000000},
        {"bypass", 0x00054402, true, 8000000},
        {"bypass, /2 before", 0x00154402, true, 4000000},
        {"bypass, /2 before, /4 after", 0x00D54402, true, 1000000},
        {"bypass off again: x8 /2 /4", 0x00D54402, false, 8000000},
        {"x8 again", 0x00054402, false, 64000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(reg::RCC::CFG, c.cfg & ~0xC008u);
        if (c.bypass)
            set_bits(reg::RCC::CTRL, 0x00400000);
        else
            clear_bits(reg::RCC::CTRL, 0x00400000);
        EXPECT_EQ(read(reg::RCC::CFG) & 0xC008, 0x4000u);
        EXPECT_EQ(rcc().sysclk_hz(), c.sysclk);
        EXPECT_EQ(rcc().hclk_hz(), c.sysclk);
    }
}

// In bypass the HSE pins take an external clock: it still starts only with HSEEN, gets ready
// as the crystal would, and runs the chip at the frequency on the pins.
TEST_F(ClockTree, HseBypassIsAnExternalClockStartedByHseen)
{
    rcc().set_hse_hz(12000000);
    set_bits(reg::RCC::CTRL, 0x00040000); // bypass alone
    EXPECT_EQ(clear_reads(reg::RCC::CTRL, 0x00020000, 50), std::nullopt);
    set_bits(reg::RCC::CTRL, 0x00010000);
    EXPECT_EQ(clear_reads(reg::RCC::CTRL, 0x00020000), 2u);
    EXPECT_EQ(read(reg::RCC::CTRL) & 0x00070000, 0x00070000u);
    write(reg::RCC::CFG, 0x00000001);
    EXPECT_EQ(read(reg::RCC::CFG) & 0xC008, 0x0008u);
    EXPECT_EQ(rcc().hclk_hz(), 12000000u);
    write(reg::RCC::CFG, 0x01050002 & ~0x3u); // PLL from HSE x8, still on HSE
    set_bits(reg::RCC::CTRL, 0x01000000);
    ASSERT_TRUE(clear_reads(reg::RCC::CTRL, 0x02000000));
    write(reg::RCC::CFG, 0x01050002);
    EXPECT_EQ(rcc().sysclk_hz(), 96000000u) << "the PLL multiplies the external clock";
}

// Every field the clock functions set is kept as written; trims and the PLL clock output do
// not move the clocks.
TEST_F(ClockTree, EverySelectionAndPrescalerFieldKeepsItsValue)
{
    const struct {
        const char* what;
        uint32_t address;
        uint32_t written;
    } cases[] = {
        {"CTRL: HSI on, trim, CSS, HSE ready delay, PLL output, lockup reset", reg::RCC::CTRL, 0x04B800F1},
        {"CFG: clock output, its divider, PLL fields, prescalers, no source", reg::RCC::CFG, 0xFFFF3FF7},
        {"CFG2: every field", reg::RCC::CFG2, 0xCE00FDFF},
        {"LSCTRL: trim, RTC source and enable", reg::RCC::LSCTRL, 0x0000387C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chip.power_on();
        write(c.address, c.written);
        EXPECT_EQ(read(c.address) & c.written, c.written);
        EXPECT_EQ(rcc().sysclk_hz(), 8000000u);
    }
}

// Timed, the HSE gets ready the delay HSERDTIM selects after HSEEN, in virtual time; its
// ready interrupt comes then, whether or not anything reads CTRL.
TEST_F(ClockTree, TimedHseGetsReadyAfterTheReadyDelayItsFieldSelects)
{
    auto run_for = [&](uint64_t ps) { run_count_down(0xFFFFFFFF, {.max_time_ps = ps}); };
    const struct {
        uint32_t hserdtim;
        uint64_t delay_ps;
    } cases[] = {{0x00000000, 500'000'000},
                 {0x00100000, 1'000'000'000},
                 {0x00200000, 1'500'000'000},
                 {0x00300000, 2'500'000'000}};
    rcc().set_hse_timed_startup(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "HSERDTIM 0x" << std::hex << c.hserdtim);
        chip.power_on();
        write(reg::RCC::CLKINT, 0x00000800); // HSE ready interrupt on
        write(reg::RCC::CTRL, 0x00010087 | c.hserdtim);
        run_for(c.delay_ps - 1'000'000);
        EXPECT_EQ(read(reg::RCC::CTRL) & 0x00020000, 0u) << "1 us before the delay";
        EXPECT_FALSE(chip.exceptions().pending(16 + 5));
        run_for(2'000'000);
        EXPECT_EQ(rcc().peek(0x08) & 0x08, 0x08u) << "on time, without a read of CTRL";
        EXPECT_TRUE(chip.exceptions().pending(16 + 5));
        EXPECT_EQ(read(reg::RCC::CTRL) & 0x00020000, 0x00020000u) << "1 us after it";
    }
    rcc().set_hse_startup_reads(std::nullopt);
    chip.power_on();
    write(reg::RCC::CTRL, 0x00010087);
    run_for(3'000'000'000);
    EXPECT_EQ(read(reg::RCC::CTRL) & 0x00020000, 0u) << "never";
}

// A test may set a state with a poke: the firmware reads it, and the chip runs at it.
TEST_F(ClockTree, PokedStateIsWhatTheChipRunsAt)
{
    rcc().poke(0x04, 0x00054402);
    EXPECT_EQ(read(reg::RCC::CFG), 0x00054402u);
    EXPECT_EQ(rcc().hclk_hz(), 64000000u);
    EXPECT_EQ(rcc().pclk1_hz(), 32000000u);
    rcc().poke(0x00, 0x00020083); // HSE ready flag, as a test would force it
    EXPECT_EQ(read(reg::RCC::CTRL), 0x00020083u);
}

TEST_F(ClockTree, ReadyInterruptFlagSetsWhenEnabledAndMakesRccIrqPending)
{
    write(reg::RCC::CLKINT, 0x00000800); // HSE ready interrupt on
    set_bits(reg::RCC::CTRL, 0x00010000);
    ASSERT_TRUE(clear_reads(reg::RCC::CTRL, 0x00020000));
    EXPECT_EQ(read(reg::RCC::CLKINT) & 0xFF, 0x08u);
    EXPECT_TRUE(chip.exceptions().pending(16 + 5));
    write(reg::RCC::CLKINT, 0x00080800); // clear it
    EXPECT_EQ(read(reg::RCC::CLKINT) & 0xFF, 0x00u);

    // Interrupt off: no flag.
    chip.power_on();
    set_bits(reg::RCC::LSCTRL, 0x1);
    ASSERT_TRUE(clear_reads(reg::RCC::LSCTRL, 0x2));
    EXPECT_EQ(read(reg::RCC::CLKINT) & 0xFF, 0x00u);
    EXPECT_FALSE(chip.exceptions().pending(16 + 5));
}

// Virtual time runs at HCLK: the same loop takes eight times less time at 64 MHz than at 8.
TEST_F(ClockTree, VirtualTimeRunsAtHclk)
{
    auto time_loop = [&] {
        const uint64_t t0 = chip.now_ps();
        run_count_down(10000, {.max_instructions = 100000});
        return chip.now_ps() - t0;
    };
    const uint64_t at_8mhz = time_loop();
    start_up_tree();
    const uint64_t at_64mhz = time_loop();
    EXPECT_EQ(at_8mhz, 8 * at_64mhz);
}

} // namespace
} // namespace veltra::test
