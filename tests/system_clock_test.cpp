// The system clock start-up of system_veltra on drivers.elf: the register sequence from reset to
// main, the HSI time-out, SystemCoreClockUpdate on every clock source, and the HSE check with
// TIM2.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"

#include <optional>


#include "veltra/board/memory_map.h"

#include "veltra/board/models/clock_controller.h"
#include "veltra/board/models/timer.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using board::R;
using board::StopReason;
using board::W;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

uint32_t system_core_clock(const board::Chip& chip)
{
    return chip.read_word(chip.address_of("SystemCoreClock"));
}

// ---- from reset to main -----------------------------------------------------------------------

// drivers.elf, powered on, with the clock controller's timing set for the test before the
// reset: the HSI ready at once, the PLL locking on the third read, the switch shown on the
// second read of CFG.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        chip.load_elf(firmware_path("drivers.elf"));
        chip.rcc().set_hsi_startup_reads(0);
        chip.rcc().set_pll_lock_reads(2);
        chip.rcc().set_switch_reads(1);
    }
    board::RunResult boot()
    {
        chip.power_on();
        return run_to(chip, "main", 100000);
    }
    board::Chip chip;
};

TEST_F(StartUp, ReachesMainThroughTheStartUpSequence)
{
    ASSERT_EQ(boot().reason, StopReason::Breakpoint);
    const std::vector<board::BusAccess> expected = {
        // SystemInit: NRST filter width, then the filter on.
        R(reg::PWR::CTRL3, 0x00000000), W(reg::PWR::CTRL3, 0x07FF0000),
        R(reg::PWR::CTRL3, 0x07FF0000), W(reg::PWR::CTRL3, 0x0FFF0000),
        // The clock controller's default state.
        R(reg::RCC::CTRL, 0x00000087), W(reg::RCC::CTRL, 0x00000087),
        R(reg::RCC::CFG, 0x00000000), W(reg::RCC::CFG, 0x00000000),
        R(reg::RCC::CTRL, 0x00000087), W(reg::RCC::CTRL, 0x00000087),
        R(reg::RCC::CTRL, 0x00000087), W(reg::RCC::CTRL, 0x00000087),
        R(reg::RCC::CFG, 0x00000000), W(reg::RCC::CFG, 0x00000000),
        W(reg::RCC::CFG2, 0x00003800),
        W(reg::RCC::CLKINT, 0x00BD0000),
        // Prefetch on.
        R(reg::FLASH::AC, 0x00000000), W(reg::FLASH::AC, 0x00000010),
        // SetSysClock: HSI on, one poll (ready), the check.
        R(reg::RCC::CTRL, 0x00000087), W(reg::RCC::CTRL, 0x00000087),
        R(reg::RCC::CTRL, 0x00000087),
        R(reg::RCC::CTRL, 0x00000087),
        // Two wait states (the prefetch buffer now shows running, bit 5).
        R(reg::FLASH::AC, 0x00000030), W(reg::FLASH::AC, 0x00000030),
        R(reg::FLASH::AC, 0x00000030), W(reg::FLASH::AC, 0x00000032),
        // AHB /1, APB2 /1, APB1 /2.
        R(reg::RCC::CFG, 0x00000000), W(reg::RCC::CFG, 0x00000000),
        R(reg::RCC::CFG, 0x00000000), W(reg::RCC::CFG, 0x00000000),
        R(reg::RCC::CFG, 0x00000000), W(reg::RCC::CFG, 0x00000400),
        // PLL output divider 1; source, pre-divider and multiplier cleared; HSI x8.
        R(reg::RCC::CFG, 0x00000400), W(reg::RCC::CFG, 0x00000400),
        R(reg::RCC::CFG, 0x00000400), W(reg::RCC::CFG, 0x00000400),
        R(reg::RCC::CFG, 0x00000400), W(reg::RCC::CFG, 0x00050400),
        // PLL on, wait for the lock.
        R(reg::RCC::CTRL, 0x00000087), W(reg::RCC::CTRL, 0x01000087),
        R(reg::RCC::CTRL, 0x01000087), R(reg::RCC::CTRL, 0x01000087), R(reg::RCC::CTRL, 0x03000087),
        // Switch to the PLL, wait for the status.
        R(reg::RCC::CFG, 0x00050400), W(reg::RCC::CFG, 0x00050400),
        R(reg::RCC::CFG, 0x00050400), W(reg::RCC::CFG, 0x00050402),
        R(reg::RCC::CFG, 0x00050402), R(reg::RCC::CFG, 0x00054402),
    };
    EXPECT_THAT(chip.trace().entries(), ElementsAreArray(expected));

    EXPECT_EQ(system_core_clock(chip), 64000000u);
    EXPECT_EQ(chip.rcc().sysclk_hz(), 64000000u);
    EXPECT_EQ(chip.rcc().hclk_hz(), 64000000u);
    EXPECT_EQ(chip.rcc().pclk1_hz(), 32000000u);
    EXPECT_EQ(chip.rcc().pclk2_hz(), 64000000u);
}

// At reset the fields the default state clears are 0 already, so the sequence above cannot show
// which bits each step clears, nor the order of the two CTRL updates. Here CTRL and CFG start
// with every writable bit set (the switch and its status at HSI): each step leaves its own
// value on the bus.
TEST_F(StartUp, DefaultStateClearsItsFieldsWhateverTheyHeld)
{
    chip.power_on();
    // HSI on and ready, trim 8; HSEEN, HSEBP, CLKSSEN, HSERDTIM, PLLBP, PLLOUTEN, PLLEN,
    // LKUPRSTEN set.
    chip.rcc().poke(0x00, 0x05FD0087);
    // MCOPRES, MCO, the PLL fields with source HSE, every prescaler at its last code.
    chip.rcc().poke(0x04, 0xFFFF3FF0);
    chip.trace().clear();
    ASSERT_EQ(run_to(chip, "main", 100000).reason, StopReason::Breakpoint);

    const std::vector<board::BusAccess> expected = {
        R(reg::PWR::CTRL3, 0x00000000), W(reg::PWR::CTRL3, 0x07FF0000),
        R(reg::PWR::CTRL3, 0x07FF0000), W(reg::PWR::CTRL3, 0x0FFF0000),
        // HSI on.
        R(reg::RCC::CTRL, 0x05FD0087), W(reg::RCC::CTRL, 0x05FD0087),
        // CFG keeps bit 29 and the PLL fields only.
        R(reg::RCC::CFG, 0xFFFF3FF0), W(reg::RCC::CFG, 0x21FF0000),
        // PLL, clock security and HSE off; then the PLL bypass off.
        R(reg::RCC::CTRL, 0x05FD0087), W(reg::RCC::CTRL, 0x04F40087),
        R(reg::RCC::CTRL, 0x04F40087), W(reg::RCC::CTRL, 0x04B40087),
        // The PLL fields cleared.
        R(reg::RCC::CFG, 0x21FF0000), W(reg::RCC::CFG, 0x20000000),
        W(reg::RCC::CFG2, 0x00003800),
        W(reg::RCC::CLKINT, 0x00BD0000),
        R(reg::FLASH::AC, 0x00000000), W(reg::FLASH::AC, 0x00000010),
        // SetSysClock.
        R(reg::RCC::CTRL, 0x04B40087), W(reg::RCC::CTRL, 0x04B40087),
        R(reg::RCC::CTRL, 0x04B40087),
        R(reg::RCC::CTRL, 0x04B40087),
        R(reg::FLASH::AC, 0x00000030), W(reg::FLASH::AC, 0x00000030),
        R(reg::FLASH::AC, 0x00000030), W(reg::FLASH::AC, 0x00000032),
        R(reg::RCC::CFG, 0x20000000), W(reg::RCC::CFG, 0x20000000),
        R(reg::RCC::CFG, 0x20000000), W(reg::RCC::CFG, 0x20000000),
        R(reg::RCC::CFG, 0x20000000), W(reg::RCC::CFG, 0x20000400),
        // The PLL set-up leaves bit 29 and APB1 /2 alone.
        R(reg::RCC::CFG, 0x20000400), W(reg::RCC::CFG, 0x20000400),
        R(reg::RCC::CFG, 0x20000400), W(reg::RCC::CFG, 0x20000400),
        R(reg::RCC::CFG, 0x20000400), W(reg::RCC::CFG, 0x20050400),
        R(reg::RCC::CTRL, 0x04B40087), W(reg::RCC::CTRL, 0x05B40087),
        R(reg::RCC::CTRL, 0x05B40087), R(reg::RCC::CTRL, 0x05B40087), R(reg::RCC::CTRL, 0x07B40087),
        R(reg::RCC::CFG, 0x20050400), W(reg::RCC::CFG, 0x20050400),
        R(reg::RCC::CFG, 0x20050400), W(reg::RCC::CFG, 0x20050402),
        R(reg::RCC::CFG, 0x20050402), R(reg::RCC::CFG, 0x20054402),
    };
    EXPECT_THAT(chip.trace().entries(), ElementsAreArray(expected));
    EXPECT_EQ(chip.rcc().hclk_hz(), 64000000u);
    EXPECT_EQ(chip.rcc().pclk1_hz(), 32000000u);
}

// SetSysClock polls HSIRDF at most 768 times and reads CTRL once more; a HSI that is not ready
// by then leaves the core in SetSysClock, before main.
TEST_F(StartUp, HsiReadyFlagDecidesWhetherMainIsReached)
{
    // Reads of CTRL before the poll: three in SystemInit, one in SetSysClock's HSIEN update.
    constexpr unsigned kEarlier = 4;
    struct Case {
        const char* name;
        std::optional<unsigned> startup_reads;
        bool reaches_main;
    };
    const Case cases[] = {
        {"ready at once", 0, true},
        {"ready at the last poll", kEarlier + 767, true},
        {"ready at the read after the polls", kEarlier + 768, true},
        {"ready one read too late", kEarlier + 769, false},
        {"never ready", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chip.rcc().set_hsi_startup_reads(c.startup_reads);
        chip.trace().clear();
        const auto r = boot();
        if (c.reaches_main) {
            EXPECT_EQ(r.reason, StopReason::Breakpoint);
            EXPECT_EQ(system_core_clock(chip), 64000000u);
            continue;
        }
        ASSERT_EQ(r.reason, StopReason::Stuck);
        EXPECT_EQ(chip.stuck_in(), "SetSysClock");
        EXPECT_EQ(chip.trace().reads_of(reg::RCC::CTRL), kEarlier + 768 + 1);
        // Nothing after the HSI check: no wait states, no PLL.
        EXPECT_EQ(chip.trace().writes_to(reg::FLASH::AC), std::vector<uint32_t>{0x00000010});
        EXPECT_EQ(chip.rcc().sysclk_hz(), 8000000u);
    }
}

// The PLL wait has no bound: the core keeps polling, and only the instruction budget ends it.
TEST_F(StartUp, PllThatNeverLocksKeepsTheCoreInSetSysClock)
{
    chip.rcc().set_pll_lock_reads(std::nullopt);
    chip.power_on();
    board::RunLimits limits;
    limits.until = chip.address_of("main");
    limits.max_instructions = 200000;
    const auto r = chip.run(limits);
    EXPECT_EQ(r.reason, StopReason::InstructionLimit);
    EXPECT_THAT(chip.describe(r.pc), HasSubstr("SetSysClock"));
    EXPECT_GT(chip.trace().reads_of(reg::RCC::CTRL), 10000u);
    EXPECT_EQ(chip.rcc().sysclk_hz(), 8000000u);
}

// The NRST filter register keeps its defined bits only, and returns to 0 at every reset.
TEST(PowerControllerModel, Ctrl3KeepsItsDefinedBits)
{
    board::Chip chip;
    chip.power_on();
    EXPECT_EQ(chip.bus_read(reg::PWR::CTRL3), 0u);
    chip.bus_write(reg::PWR::CTRL3, 0xFFFFFFFF);
    EXPECT_EQ(chip.bus_read(reg::PWR::CTRL3), 0x0FFF0280u);
    chip.system_reset();
    EXPECT_EQ(chip.bus_read(reg::PWR::CTRL3), 0u);
}

// ---- SystemCoreClockUpdate --------------------------------------------------------------------

// Register work the way a firmware writer's code would do it, through the bus.
void rmw(board::Chip& chip, uint32_t address, uint32_t clear, uint32_t set)
{
    chip.bus_write(address, (chip.bus_read(address) & ~clear) | set);
}

void wait_for(board::Chip& chip, uint32_t address, uint32_t mask, uint32_t value)
{
    for (int i = 0; i < 100; ++i)
        if ((chip.bus_read(address) & mask) == value) return;
    ADD_FAILURE() << "register " << std::hex << address << " never showed " << value;
}

class CoreClockUpdate : public StartUp {
protected:
    void SetUp() override
    {
        StartUp::SetUp();
        ASSERT_EQ(boot().reason, StopReason::Breakpoint);
    }
    void switch_to(uint32_t sw, uint32_t status)
    {
        rmw(chip, reg::RCC::CFG, 0x7, sw);
        wait_for(chip, reg::RCC::CFG, 0xC008, status);
    }
};

TEST_F(CoreClockUpdate, FollowsTheClockTree)
{
    struct Case {
        const char* name;
        std::function<void()> set_up;
        uint32_t hz;
        size_t cfg_reads;
    };
    // Every AHB prescaler code on the start-up's 64 MHz PLL: codes below 8 do not divide, 8 to 15
    // divide by 2, 4, 8, 16, 64, 128, 256 and 512.
    const uint32_t ahb_hz[16] = {64000000, 64000000, 64000000, 64000000, 64000000, 64000000,
                                 64000000, 64000000, 32000000, 16000000, 8000000,  4000000,
                                 1000000,  500000,   250000,   125000};
    std::vector<Case> cases;
    for (uint32_t code = 0; code < 16; ++code)
        cases.push_back({"PLL x8 with an AHB prescaler code",
                         [&, code] { rmw(chip, reg::RCC::CFG, 0xF0, code << 4); }, ahb_hz[code], 6});
    const Case others[] = {
        {"HSI", [&] { switch_to(0, 0x0000); }, 8000000, 2},
        {"HSE",
         [&] {
             rmw(chip, reg::RCC::CTRL, 0, 0x00010000);
             wait_for(chip, reg::RCC::CTRL, 0x00020000, 0x00020000);
             switch_to(1, 0x0008);
         },
         8000000, 2},
        {"LSI",
         [&] {
             rmw(chip, reg::RCC::LSCTRL, 0, 0x1);
             wait_for(chip, reg::RCC::LSCTRL, 0x2, 0x2);
             switch_to(3, 0x4008);
         },
         32000, 2},
        {"PLL x18 /2 /2 with AHB /4",
         [&] {
             switch_to(0, 0x0000);
             rmw(chip, reg::RCC::CTRL, 0x01000000, 0);
             rmw(chip, reg::RCC::CFG, 0x01FF00F0, 0x005F0090);
             rmw(chip, reg::RCC::CTRL, 0, 0x01000000);
             wait_for(chip, reg::RCC::CTRL, 0x02000000, 0x02000000);
             switch_to(2, 0x4000);
         },
         9000000, 6},
    };
    cases.insert(cases.end(), std::begin(others), std::end(others));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(::testing::Message() << c.name << " (row " << i << ")");
        chip.power_on();
        ASSERT_EQ(run_to(chip, "main", 100000).reason, StopReason::Breakpoint);
        c.set_up();
        chip.trace().clear();
        chip.call("SystemCoreClockUpdate");
        EXPECT_EQ(system_core_clock(chip), c.hz);
        EXPECT_EQ(chip.rcc().hclk_hz(), c.hz) << "the chip runs at what the firmware computes";
        EXPECT_EQ(chip.trace().reads_of(reg::RCC::CFG), c.cfg_reads);
        EXPECT_EQ(chip.trace().size(), c.cfg_reads) << "reads CFG only, writes nothing";
    }
}

// ---- HSE_Frequency_Detection ------------------------------------------------------------------

// Counter values at capture edges: `count` captures, `step` counts apart, wrapping at 0x10000.
std::vector<uint16_t> captures(uint32_t first, uint32_t step, int count)
{
    std::vector<uint16_t> v;
    for (int i = 0; i < count; ++i) v.push_back(uint16_t(first + uint32_t(i) * step));
    return v;
}

std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class HseCheck : public DriversBoard {
protected:
    uint32_t tim2(uint32_t offset) const
    {
        return static_cast<const board::RegisterBlock&>(
                   *chip.block_named("TIM2")).peek(offset);
    }
    // TIM2 reset and unclocked, whatever it was before.
    void expect_tim2_left_reset_and_unclocked()
    {
        EXPECT_EQ(chip.bus_read(reg::RCC::APB2PCLKEN) & 0x2000, 0u) << "TIM2 clock still on";
        EXPECT_EQ(chip.bus_read(reg::RCC::APB2PRST) & 0x2000, 0u) << "TIM2 still held in reset";
        for (uint32_t offset : {0x00u, 0x08u, 0x1Cu, 0x24u, 0x34u, 0x40u})
            EXPECT_EQ(tim2(offset), 0u) << "TIM2 register at +" << std::hex << offset;
    }
};

TEST_F(HseCheck, AcceptsOnlyASetOfCapturesInTheWindow)
{
    // A set whose last period wraps: 0xFF00 then 0x0100 counts as 0x0200; 19 periods of 108
    // and that one sum to 2564, 20480000 / 2564 = 7987 kHz.
    const auto wrapping = captures(0xFF00 - 19 * 108, 108, 20) + std::vector<uint16_t>{0x0100};
    // 19 periods of 135 (2565 counts, 7984 kHz alone), then a capture equal to the one before:
    // a full turn of 0x10000, so the set measures 300 kHz and is rejected.
    const auto repeated = captures(0x1000, 135, 20) + std::vector<uint16_t>{0x1000 + 19 * 135};
    struct Case {
        const char* name;
        std::vector<uint16_t> values;
        unsigned delay; // status reads before the first capture
        uint32_t result;
        size_t polls;
    };
    const Case cases[] = {
        {"128 apart: 8000 kHz", captures(0x1000, 128, 21), 0, 1, 21},
        {"2560 apart: 400 kHz, rejected", captures(0x1000, 2560, 21), 0, 0, 90000},
        {"wrapping", wrapping, 0, 1, 21},
        {"equal captures: a full counter turn", repeated, 0, 0, 90000},
        {"no capture at all", {}, 0, 0, 90000},
        {"a rejected set, then an accepted one",
         captures(0x1000, 2560, 21) + captures(0x1000, 128, 21), 0, 1, 42},
        {"accepted in the very last poll", captures(0x1000, 128, 21), 90000 - 21, 1, 90000},
        {"one capture short of a set", captures(0x1000, 128, 20), 0, 0, 90000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chip.power_on();
        chip.trace().clear();
        chip.tim2().set_channel4_captures(c.values, c.delay);
        EXPECT_EQ(call("HSE_Frequency_Detection", {}, 5'000'000), c.result);
        EXPECT_EQ(chip.trace().reads_of(reg::TIM2::STS), c.polls);
        EXPECT_EQ(chip.trace().reads_of(reg::TIM2::CCDAT4), std::min<size_t>(c.values.size(), c.polls));
        expect_tim2_left_reset_and_unclocked();
    }
}

// The set-up of TIM2 keeps channel 3 and clears the rest of channel 4, and the end resets TIM2
// and switches its clock off, even when the application had TIM2 running.
TEST_F(HseCheck, SetsUpAndResetsTim2InTheOrderGiven)
{
    chip.bus_write(reg::RCC::APB2PCLKEN, 0x00002000);
    chip.bus_write(reg::TIM2::CTRL1, 0x00000081);
    chip.bus_write(reg::TIM2::CCMOD2, 0x0000FFF1);
    chip.bus_write(reg::TIM2::CCEN, 0x00003111);
    chip.bus_write(reg::TIM2::PSC, 0x00000007);
    chip.bus_write(reg::RCC::APB2PCLKEN, 0x00002004);
    chip.tim2().set_channel4_captures(captures(0x1000, 128, 21));
    chip.trace().clear();

    EXPECT_EQ(call("HSE_Frequency_Detection"), 1u);
    const auto& t = chip.trace().entries();
    const std::vector<board::BusAccess> set_up = {
        R(reg::RCC::APB2PCLKEN, 0x00002004), W(reg::RCC::APB2PCLKEN, 0x00002004),
        R(reg::TIM2::CTRL1, 0x00000081),     W(reg::TIM2::CTRL1, 0x00080081),
        R(reg::TIM2::CCEN, 0x00003111),      W(reg::TIM2::CCEN, 0x00002111),
        R(reg::TIM2::CCMOD2, 0x0000FFF1),    R(reg::TIM2::CCEN, 0x00002111),
        W(reg::TIM2::CCMOD2, 0x00000DF1),    W(reg::TIM2::CCEN, 0x00001111),
        R(reg::TIM2::CCMOD2, 0x00000DF1),    W(reg::TIM2::CCMOD2, 0x000001F1),
        R(reg::TIM2::CTRL1, 0x00080081),     W(reg::TIM2::CTRL1, 0x00080081),
    };
    ASSERT_GE(t.size(), set_up.size() + 7);
    EXPECT_THAT(std::vector<board::BusAccess>(t.begin(), t.begin() + long(set_up.size())),
                ElementsAreArray(set_up));
    // One capture: the flag, the clear of every flag, the value.
    EXPECT_EQ(t[set_up.size()], R(reg::TIM2::STS, 0x00000008));
    EXPECT_EQ(t[set_up.size() + 1], W(reg::TIM2::STS, 0x00000000));
    EXPECT_EQ(t[set_up.size() + 2], R(reg::TIM2::CCDAT4, 0x00001000));
    const std::vector<board::BusAccess> end = {
        W(reg::TIM2::CTRL1, 0x00000000),
        R(reg::RCC::APB2PRST, 0x00000000),   W(reg::RCC::APB2PRST, 0x00002000),
        R(reg::RCC::APB2PRST, 0x00002000),   W(reg::RCC::APB2PRST, 0x00000000),
        R(reg::RCC::APB2PCLKEN, 0x00002004), W(reg::RCC::APB2PCLKEN, 0x00000004),
    };
    EXPECT_THAT(std::vector<board::BusAccess>(t.end() - long(end.size()), t.end()),
                ElementsAreArray(end));
    expect_tim2_left_reset_and_unclocked();
}


// ---- HSE_Frequency_Detection on the board's HSE -------------------------------------------------

// The start-up's clocks (timer clock 64 MHz), the HSE started and running at `hse_hz`, and
// HSE_Frequency_Detection called and run in slices of `slice` instructions (0: in one piece).
struct Detection {
    uint32_t result;
    uint64_t instructions, time_ps;
    std::vector<board::BusAccess> captures; // the reads of CCDAT4
    size_t events_left;                     // scheduled events after the call
    bool operator==(const Detection&) const = default;
};

Detection detect_hse(uint32_t hse_hz, uint64_t slice = 0, bool started = true)
{
    board::Chip chip;
    chip.load_elf(firmware_path("drivers.elf"));
    chip.rcc().set_hse_hz(hse_hz);
    chip.power_on();
    chip.call("SystemInit");
    if (started) start_hse(chip);
    const size_t events = chip.scheduler().size();
    chip.trace().clear();
    chip.set_reg(board::CoreRegister::SP, chip.read_word(board::memory_map::kFlashBase) & ~7u);
    chip.set_reg(board::CoreRegister::LR, board::memory_map::kCallReturn | 1u);
    chip.set_reg(board::CoreRegister::PC, chip.address_of("HSE_Frequency_Detection"));
    const uint64_t i0 = chip.instructions(), t0 = chip.now_ps();
    for (int runs = 0;; ++runs) {
        const auto r = chip.run({.max_instructions = slice ? slice : 20'000'000,
                                 .until = board::memory_map::kCallReturn});
        if (r.reason == StopReason::Breakpoint) break;
        if (r.reason != StopReason::InstructionLimit || !slice || runs > 10'000'000) {
            ADD_FAILURE() << "stopped by " << int(r.reason) << " at " << chip.describe(r.pc);
            break;
        }
    }
    return Detection{chip.reg(board::CoreRegister::R0), chip.instructions() - i0, chip.now_ps() - t0,
                     chip.trace().in_range(reg::TIM2::CCDAT4, reg::TIM2::CCDAT4 + 4),
                     chip.scheduler().size() - events};
}

// 8 MHz measures 8000 kHz; the window is 7200 to 8800 kHz. The measurement takes 20 periods
// of HSE / 16 in counts at 64 MHz, so 7.3 MHz reads 7298 or 7301 and 8.75 MHz 8748 or 8752.
TEST(HseDetection, AcceptsTheBoardsHseOnlyWithinTenPercent)
{
    struct Case {
        const char* name;
        uint32_t hse_hz;
        bool started;
        uint32_t result;
    };
    const Case cases[] = {
        {"8 MHz", 8'000'000, true, 1},
        {"7 MHz", 7'000'000, true, 0},
        {"9 MHz", 9'000'000, true, 0},
        {"7.3 MHz, just inside", 7'300'000, true, 1},
        {"8.75 MHz, just inside", 8'750'000, true, 1},
        {"7.1 MHz, just outside", 7'100'000, true, 0},
        {"8.9 MHz, just outside", 8'900'000, true, 0},
        {"8 MHz, not started", 8'000'000, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Detection d = detect_hse(c.hse_hz, 0, c.started);
        EXPECT_EQ(d.result, c.result);
        EXPECT_EQ(d.events_left, 0u) << "TIM2 stopped and reset leaves no edge pending";
        if (c.result) {
            // One set of 21 captures, 128 counts apart at 8 MHz.
            ASSERT_EQ(d.captures.size(), 21u);
            if (c.hse_hz == 8'000'000) {
                for (size_t j = 1; j < 21; ++j)
                    EXPECT_EQ(uint16_t(d.captures[j].value - d.captures[j - 1].value), 128u) << j;
            }
        } else if (c.started) {
            EXPECT_GT(d.captures.size(), 21u) << "rejected sets, measured again and again";
        } else {
            EXPECT_TRUE(d.captures.empty());
        }
    }
}

// The result, the instruction count, the time and every capture are the same whether the
// call runs in one piece or in many small runs.
TEST(HseDetection, RunsTheSameWhateverTheSlicing)
{
    for (uint32_t hse_hz : {8'000'000u, 7'000'000u}) {
        SCOPED_TRACE(hse_hz);
        const Detection whole = detect_hse(hse_hz);
        for (uint64_t slice : {1u, 7u, 1000u}) {
            SCOPED_TRACE(slice);
            EXPECT_EQ(detect_hse(hse_hz, slice), whole);
        }
    }
}

} // namespace
} // namespace veltra::test
