// The gating half of the clock controller model: what the clock enables, the reset registers,
// the reset-cause flags, the clock interrupt register, the LED clock done flag and the EMC
// detectors do to the rest of the board.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"

#include "veltra/board/models/clock_controller.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using ::testing::HasSubstr;

constexpr uint32_t kRcc = reg::RCC::kBase;
constexpr uint32_t kClkint = reg::RCC::CLKINT;
constexpr uint32_t kApb2prst = reg::RCC::APB2PRST;
constexpr uint32_t kApb1prst = reg::RCC::APB1PRST;
constexpr uint32_t kAhbpclken = reg::RCC::AHBPCLKEN;
constexpr uint32_t kApb2pclken = reg::RCC::APB2PCLKEN;
constexpr uint32_t kCtrlsts = reg::RCC::CTRLSTS;
constexpr uint32_t kCfg3 = reg::RCC::CFG3;
constexpr uint32_t kEmcctrl = reg::RCC::EMCCTRL;

constexpr uint32_t kGpioa = reg::GPIOA::kBase;
constexpr uint32_t kFlash = reg::FLASH::kBase;

class ClockGatingTest : public DriversBoard {
protected:
    board::RegisterBlock& block(const char* name)
    {
        auto* b = dynamic_cast<board::RegisterBlock*>(chip.block_named(name));
        if (!b) throw std::runtime_error(std::string("no register block ") + name);
        return *b;
    }

    // Whether the last traced access was marked as reaching an unclocked block.
    bool last_access_clock_off() const
    {
        return !chip.trace().empty() && chip.trace().entries().back().clock_off;
    }

    // Runs the core until it has gone through a pending reset (the image idles in main).
    void run_through_reset()
    {
        const unsigned resets = chip.reset_count();
        chip.run({.max_instructions = 200000});
        ASSERT_EQ(chip.reset_count(), resets + 1);
    }
};

// ---- reset pulses -----------------------------------------------------------------------------------

// A pulse puts exactly the named peripherals back into their reset state; their neighbours keep
// what they hold.
TEST_F(ClockGatingTest, ResetPulseReturnsItsPeripheralToItsResetState)
{
    const struct {
        const char* function;
        uint32_t mask;
        const char* reset;
        const char* untouched;
    } cases[] = {
        {"RCC_EnableAPB2PeriphReset", 0x00000004, "GPIOA", "GPIOB"},
        {"RCC_EnableAPB2PeriphReset", 0x00000020, "GPIOD", "GPIOC"},
        {"RCC_EnableAPB2PeriphReset", 0x00000001, "AFIO", "EXTI"},
        {"RCC_EnableAPB2PeriphReset", 0x00004000, "UART1", "UART2"},
        {"RCC_EnableAPB2PeriphReset", 0x00002000, "TIM2", "TIM3"},
        {"RCC_EnableAPB1PeriphReset", 0x00080000, "UART4", "UART3"},
        {"RCC_EnableAPB1PeriphReset", 0x10000000, "PWR", "UART5"},
        {"RCC_EnableAHBPeriphReset", 0x00001000, "ADC", "CRC"},
        {"RCC_EnableRTCReset", 0, "RTC", "IWDG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reset);
        board::RegisterBlock& target = block(c.reset);
        board::RegisterBlock& other = block(c.untouched);
        const uint32_t reset_value = target.peek(0);
        target.poke(0, 0x5A5A5A5A);
        other.poke(0, 0x5A5A5A5A);
        if (c.mask)
            call(c.function, {c.mask});
        else
            call(c.function);
        EXPECT_EQ(target.peek(0), reset_value);
        EXPECT_EQ(other.peek(0), 0x5A5A5A5Au);
    }
}

TEST_F(ClockGatingTest, BlockHeldInResetLeavesItInItsResetState)
{
    board::RegisterBlock& gpioa = block("GPIOA");
    const uint32_t reset_value = gpioa.peek(0x14);
    call("RCC_EnableAPB2PeriphClk", {0x00000004, 1});

    chip.bus_write(kApb2prst, 0x00000004); // hold GPIOA in reset
    chip.bus_write(kGpioa + 0x14, 0x0000FFFF);
    EXPECT_TRUE(last_access_clock_off()) << "a held block is marked";
    chip.bus_write(kApb2prst, 0x00000000); // release
    EXPECT_EQ(gpioa.peek(0x14), reset_value);

    chip.bus_read(kGpioa + 0x14);
    EXPECT_FALSE(last_access_clock_off());
}

// Reset bits without a peripheral are not stored and reset nothing.
TEST_F(ClockGatingTest, ResetBitsWithoutAPeripheralReadAsZero)
{
    chip.bus_write(kApb1prst, 0x00000200); // comparator filter: clock gate only
    EXPECT_EQ(chip.bus_read(kApb1prst), 0u);
    chip.bus_write(kRcc + 0x28, 0x00000055); // AHBPRST: DMA, SRAM, FLITF, CRC
    EXPECT_EQ(chip.bus_read(kRcc + 0x28), 0u);
}

// ---- clock gates ---------------------------------------------------------------------------------------

TEST_F(ClockGatingTest, AccessToAnUnclockedPeripheralIsMarkedInTheTrace)
{
    call("bench_load", {kGpioa + 0x10});
    ASSERT_EQ(chip.trace().size(), 1u);
    EXPECT_TRUE(chip.trace().entries()[0].clock_off);
    EXPECT_THAT(chip.trace().dump(), HasSubstr("[clock off]"));

    call("RCC_EnableAPB2PeriphClk", {0x00000004, 1});
    call("bench_load", {kGpioa + 0x10});
    EXPECT_FALSE(last_access_clock_off());
    EXPECT_THAT(to_string(chip.trace().entries().back()), ::testing::Not(HasSubstr("clock off")));

    // Switching the clock off again marks the next access again.
    call("RCC_EnableAPB2PeriphClk", {0x00000004, 0});
    call("bench_load", {kGpioa + 0x10});
    EXPECT_TRUE(last_access_clock_off());
}

// The core's accesses to a block without its clock reach nothing, as on silicon: GPIOB's bit
// set register leaves PB0 low, its output register reads 0 whatever it holds, and the report
// says it once for the block, with the bit to set. With the clock on, the same write works.
TEST_F(ClockGatingTest, ABlockWithoutItsClockIgnoresTheCore)
{
    board::RegisterBlock& gpiob = block("GPIOB");
    std::vector<std::string> said;
    chip.on_clock_off_access = [&](const std::string& line) { said.push_back(line); };

    call("GPIO_SetBits", {reg::GPIOB::kBase, 0x0001});
    EXPECT_EQ(gpiob.peek(reg::GPIO_Module::POD) & 0x1u, 0u) << "the write did not take effect";
    EXPECT_TRUE(last_access_clock_off());
    gpiob.poke(reg::GPIO_Module::POD, 0x00000005);
    EXPECT_EQ(call("bench_load", {reg::GPIOB::POD}), 0u) << "a read returns 0";
    call("GPIO_SetBits", {reg::GPIOB::kBase, 0x0002});
    EXPECT_EQ(gpiob.peek(reg::GPIO_Module::POD), 0x00000005u);
    EXPECT_THAT(said, ::testing::ElementsAre("GPIOB written while its clock is off (RCC APB2PCLKEN bit 3)"))
        << "once for the block";

    call("RCC_EnableAPB2PeriphClk", {0x00000008, 1}); // RCC_APB2_PERIPH_GPIOB
    call("GPIO_SetBits", {reg::GPIOB::kBase, 0x0001});
    EXPECT_EQ(gpiob.peek(reg::GPIO_Module::POD) & 0x1u, 0x1u);
    EXPECT_EQ(call("bench_load", {reg::GPIOB::POD}), gpiob.peek(reg::GPIO_Module::POD));

    // A block held in reset by its reset bit is as unreachable, and said so.
    call("RCC_EnableAPB2PeriphClk", {0x00008000, 1}); // UART2
    chip.bus_write(kApb2prst, 0x00008000);
    EXPECT_EQ(call("bench_load", {reg::UART2::BRCF}), 0u);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[1], "UART2 read while it is held in reset (RCC APB2PRST bit 15)");
    EXPECT_EQ(chip.clock_off_accesses(), said);
}

TEST_F(ClockGatingTest, BlocksWithoutAGateAreNeverMarked)
{
    for (uint32_t address : {kRcc, 0x40010400u /* EXTI */, 0x40002800u /* RTC */, kFlash,
                             0x40007000u /* PWR */, 0xE000ED00u /* SCB */}) {
        SCOPED_TRACE(::testing::Message() << std::hex << address);
        chip.bus_read(address);
        EXPECT_FALSE(last_access_clock_off());
    }
}

// The flash interface and the SRAM are clocked from reset; the rest of the AHB is not.
TEST_F(ClockGatingTest, AhbGatesAfterReset)
{
    EXPECT_EQ(chip.bus_read(kAhbpclken), 0x00000014u);
    chip.bus_read(kFlash);
    EXPECT_FALSE(last_access_clock_off());
    chip.bus_read(0x40020800); // ADC
    EXPECT_TRUE(last_access_clock_off());
    EXPECT_EQ(chip.bus_read(kApb2pclken), 0u);
}

// ---- reset sources owned by the clock controller ---------------------------------------------------

TEST_F(ClockGatingTest, RamParityErrorResetsOnlyWhenEnabled)
{
    EXPECT_FALSE(chip.rcc().ram_parity_error());
    EXPECT_EQ(chip.bus_read(kClkint) & 0x20, 0x20u) << "flag set without the reset";

    call("RCC_EnableRAMParityErrorReset", {1});
    ASSERT_TRUE(chip.rcc().ram_parity_error());
    run_through_reset();
    EXPECT_EQ(call("RCC_GetFlagStatus", {0x61}), 1u);
    EXPECT_EQ(call("RCC_GetFlagStatus", {0x65}), 0u) << "not a software reset";
    EXPECT_EQ(chip.bus_read(kClkint), 0u) << "CLKINT is reset by the reset";
}

TEST_F(ClockGatingTest, EmcDetectorResetsWhenDetectAndResetAreBothOn)
{
    constexpr uint32_t GB0 = 0x100, GB1 = 0x200, GBN2 = 0x40;
    call("RCC_EnableEMCDetect", {GB0 | GBN2, 1});
    call("RCC_EnableEMCReset", {GB1 | GBN2, 1});
    EXPECT_FALSE(chip.rcc().emc_disturbance(GB0)) << "detector on, reset off";
    EXPECT_FALSE(chip.rcc().emc_disturbance(GB1)) << "reset on, detector off";

    ASSERT_TRUE(chip.rcc().emc_disturbance(GBN2));
    run_through_reset();
    EXPECT_EQ(call("RCC_GetFlagStatus", {0x69}), 1u); // GBN
    EXPECT_EQ(call("RCC_GetFlagStatus", {0x6A}), 0u); // GB
    EXPECT_EQ(chip.bus_read(kEmcctrl), 0u);
}

TEST_F(ClockGatingTest, RemoveBitClearsTheCausesWhichAreReadOnly)
{
    chip.bus_write(kCtrlsts, 0x00000001);
    EXPECT_EQ(chip.bus_read(kCtrlsts), 0x00000001u);
    chip.rcc().set_reset_causes(0x00000040); // as if the watchdog had reset the chip
    EXPECT_EQ(chip.bus_read(kCtrlsts), 0x00000041u);
    chip.bus_write(kCtrlsts, 0xFFFFFFFE); // flags are read only
    EXPECT_EQ(chip.bus_read(kCtrlsts), 0x00000040u);
}

// ---- clock interrupts ------------------------------------------------------------------------------------

TEST_F(ClockGatingTest, ReadyFlagsSetOnlyWhileTheirInterruptIsEnabled)
{
    chip.rcc().raise_clock_interrupts(0x000000BD);
    EXPECT_EQ(chip.bus_read(kClkint), 0x000000A0u) << "RAM parity and clock security only";
    chip.bus_write(kClkint, 0x00A00000); // clear both
    EXPECT_EQ(chip.bus_read(kClkint), 0u);

    chip.bus_write(kClkint, 0x00000400); // HSI ready interrupt on
    chip.rcc().raise_clock_interrupts(0x000000BD);
    EXPECT_EQ(chip.bus_read(kClkint), 0x000004A4u);
    // Clear bits read as 0; reserved bits and flags ignore writes.
    chip.bus_write(kClkint, 0xFF04C2FF);
    EXPECT_EQ(chip.bus_read(kClkint), 0x000040A0u);
}

// ---- LED clock generator -----------------------------------------------------------------------------------

TEST_F(ClockGatingTest, LedClockDoneAfterItsCyclesOfVirtualTime)
{
    // /32, 200 clock cycles and 55 low-level cycles: 255 x 32 x 125 ns = 1.02 ms.
    constexpr uint32_t kSequence = 0xC8370800;
    chip.bus_write(kCfg3, kSequence | 0x1);
    EXPECT_EQ(call("RCC_GetFlagStatus", {0x82}), 0u);
    chip.advance_time(1'020'000'000);
    EXPECT_EQ(call("RCC_GetFlagStatus", {0x82}), 1u);
    EXPECT_EQ(chip.bus_read(kCfg3), kSequence | 0x5);

    chip.bus_write(kCfg3, kSequence); // off: the flag clears
    EXPECT_EQ(call("RCC_GetFlagStatus", {0x82}), 0u);
    chip.bus_write(kCfg3, kSequence | 0x1); // a new sequence takes its time again
    EXPECT_EQ(call("RCC_GetFlagStatus", {0x82}), 0u);
}

// GCLKSEL picks the source: from the HSE the sequence runs at the HSE's frequency.
TEST_F(ClockGatingTest, LedClockRunsAtItsSourceFrequency)
{
    chip.rcc().set_hse_hz(16000000);
    // /32, 200 + 55 cycles: 8160 source periods.
    const struct {
        uint32_t source; // GCLKSEL
        uint64_t sequence_ps;
    } cases[] = {{0x0, 1'020'000'000}, {0x2, 510'000'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source ? "HSE at 16 MHz" : "HSI");
        chip.bus_write(kCfg3, 0);
        chip.bus_write(kCfg3, 0xC8370801 | c.source);
        chip.advance_time(c.sequence_ps - 50'000'000); // the calls take a few microseconds
        EXPECT_EQ(call("RCC_GetFlagStatus", {0x82}), 0u);
        chip.advance_time(50'000'000);
        EXPECT_EQ(call("RCC_GetFlagStatus", {0x82}), 1u);
    }
}

TEST_F(ClockGatingTest, LedClockWithoutADividerNeverFinishes)
{
    chip.bus_write(kCfg3, 0x01020001); // enabled, prescaler code 0
    chip.advance_time(1'000'000'000'000);
    EXPECT_EQ(call("RCC_GetFlagStatus", {0x82}), 0u);
}

} // namespace
} // namespace veltra::test
