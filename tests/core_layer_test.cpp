// The core access layer on the board (core_layer_probe.elf): the interrupt controller's
// functions through real interrupts taken or not, their register accesses, the system timer's
// set-up and its period, and the intrinsics.
#include "board_fixture.h"


#include "veltra/board/exceptions.h"

namespace veltra::test {
namespace {

using board::BusAccess;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Interrupt numbers as IRQn_Type has them (negative: system exceptions), passed in r0.
constexpr uint32_t kNmi = uint32_t(-14), kHardFault = uint32_t(-13), kSvc = uint32_t(-5),
                   kPendSv = uint32_t(-2), kSysTick = uint32_t(-1);
constexpr uint32_t kTim3 = 16, kSpi1 = 25, kUart5 = 28;

// Exception numbers the probe's handlers note: 16 + n for device interrupt n.
constexpr uint32_t kExcNmi = 2, kExcPendSv = 14, kExcSysTick = 15, kExcTim3 = 32, kExcSpi1 = 41,
                   kExcUart5 = 44;

constexpr uint32_t kIser = 0xE000E100, kIcer = 0xE000E180, kIspr = 0xE000E200,
                   kIcpr = 0xE000E280, kIcsr = 0xE000ED04, kShpr2 = 0xE000ED1C,
                   kShpr3 = 0xE000ED20;
constexpr uint32_t kSystCsr = 0xE000E010, kSystRvr = 0xE000E014, kSystCvr = 0xE000E018;

class CoreLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        chip.load_elf(firmware_path("core_layer_probe.elf"));
        chip.power_on();
        ASSERT_EQ(run_to(chip, "main").reason, board::StopReason::Breakpoint);
        chip.trace().clear();
    }

    uint32_t call(const std::string& function, const std::vector<uint32_t>& args = {})
    {
        try {
            return chip.call(function, args, 100000);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return 0xDEADBEEF;
        }
    }
    uint32_t var(const char* name) const { return chip.read_word(chip.address_of(name)); }
    void set_var(const char* name, uint32_t v) { chip.write_word(chip.address_of(name), v); }

    // The exceptions the probe's handlers noted since the last clear, in order.
    std::vector<uint32_t> order() const
    {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < std::min(var("probe_order_count"), 8u); ++i)
            v.push_back(chip.read_word(chip.address_of("probe_order") + 4 * i));
        return v;
    }
    void clear_order() { set_var("probe_order_count", 0); }

    // The core-space accesses of the trace as (write?, address, value), reads of the priority
    // and pending words included.
    std::vector<std::tuple<bool, uint32_t, uint32_t>> core_accesses() const
    {
        std::vector<std::tuple<bool, uint32_t, uint32_t>> v;
        for (const BusAccess& a : chip.trace().in_range(0xE000E000, 0xE000F000))
            v.emplace_back(a.is_write(), a.address, a.value);
        return v;
    }

    board::Chip chip;
};

// ---- enabling and pending ---------------------------------------------------------------------

TEST_F(CoreLayer, EnableWritesOneBitToIserAndThePendingInterruptIsTaken)
{
    call("probe_set_pending", {kTim3});
    EXPECT_THAT(order(), IsEmpty()) << "disabled: not taken";
    EXPECT_EQ(call("probe_get_pending", {kTim3}), 1u);
    chip.trace().clear();
    call("probe_enable", {kTim3});
    EXPECT_THAT(core_accesses(), ElementsAre(std::make_tuple(true, kIser, 1u << 16)));
    EXPECT_THAT(order(), ElementsAre(kExcTim3));
    EXPECT_EQ(call("probe_get_pending", {kTim3}), 0u);
    EXPECT_EQ(call("probe_get_enable", {kTim3}), 1u);
    EXPECT_EQ(call("probe_get_enable", {kSpi1}), 0u);
}

TEST_F(CoreLayer, ADisabledInterruptStaysPendingUntilItIsEnabledAgain)
{
    call("probe_enable", {kSpi1});
    chip.trace().clear();
    call("probe_disable", {kSpi1});
    EXPECT_THAT(core_accesses(), ElementsAre(std::make_tuple(true, kIcer, 1u << 25)));
    EXPECT_EQ(call("probe_get_enable", {kSpi1}), 0u);

    call("probe_set_pending", {kSpi1});
    EXPECT_THAT(order(), IsEmpty());
    EXPECT_EQ(call("probe_get_pending", {kSpi1}), 1u);
    EXPECT_EQ(chip.bus_read(kIspr), 1u << 25);

    call("probe_enable", {kSpi1});
    EXPECT_THAT(order(), ElementsAre(kExcSpi1));
    EXPECT_EQ(chip.bus_read(kIspr), 0u);
}

TEST_F(CoreLayer, ClearPendingTakesTheInterruptAwayBeforeItRuns)
{
    call("probe_set_pending", {kUart5});
    chip.trace().clear();
    call("probe_clear_pending", {kUart5});
    EXPECT_THAT(core_accesses(), ElementsAre(std::make_tuple(true, kIcpr, 1u << 28)));
    EXPECT_EQ(call("probe_get_pending", {kUart5}), 0u);
    call("probe_enable", {kUart5});
    EXPECT_THAT(order(), IsEmpty());
}

// The system exceptions' pending state lives in SCB->ICSR: one write of the one bit, which
// pends (or unpends) that exception alone.
TEST_F(CoreLayer, SystemExceptionsArePendedAndClearedThroughIcsr)
{
    struct Case {
        const char* name;
        uint32_t irq, set_bit, clear_bit, exception;
    };
    const Case cases[] = {
        {"PendSV", kPendSv, 0x10000000, 0x08000000, kExcPendSv},
        {"SysTick", kSysTick, 0x04000000, 0x02000000, kExcSysTick},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_order();
        call("probe_set_primask", {1});
        chip.trace().clear();
        call("probe_set_pending", {c.irq});
        EXPECT_THAT(core_accesses(), ElementsAre(std::make_tuple(true, kIcsr, c.set_bit)));
        EXPECT_EQ(call("probe_get_pending", {c.irq}), 1u);
        chip.trace().clear();
        call("probe_clear_pending", {c.irq});
        EXPECT_THAT(core_accesses(), ElementsAre(std::make_tuple(true, kIcsr, c.clear_bit)));
        EXPECT_EQ(call("probe_get_pending", {c.irq}), 0u);
        call("probe_set_primask", {0});
        EXPECT_THAT(order(), IsEmpty()) << "cleared before it was unmasked";

        call("probe_set_pending", {c.irq});
        EXPECT_THAT(order(), ElementsAre(c.exception));
    }

    // NMI is taken at once, PRIMASK or not; HardFault and SVCall cannot be pended this way.
    clear_order();
    call("probe_set_primask", {1});
    call("probe_set_pending", {kNmi});
    EXPECT_THAT(order(), ElementsAre(kExcNmi));
    call("probe_set_primask", {0});
    chip.trace().clear();
    for (uint32_t irq : {kHardFault, kSvc}) {
        call("probe_set_pending", {irq});
        call("probe_clear_pending", {irq});
        call("probe_enable", {irq});
        EXPECT_EQ(call("probe_get_pending", {irq}), 0u);
        EXPECT_EQ(call("probe_get_enable", {irq}), 0u);
    }
    EXPECT_THAT(core_accesses(), IsEmpty()) << "nothing written or read for them";
}

// ---- priorities -------------------------------------------------------------------------------

// Each priority lands in the top two bits of its own byte, the other bytes of the word kept.
TEST_F(CoreLayer, SetPriorityWritesTheTopBitsOfTheRightByteAndGetPriorityReadsThemBack)
{
    struct Case {
        const char* name;
        uint32_t irq, priority, word, expected; // the word preloaded with 0x40 in every byte
    };
    const Case cases[] = {
        {"TIM3, IP[4] byte 0", kTim3, 3, 0xE000E410, 0x404040C0},
        {"SPI1, IP[6] byte 1", kSpi1, 2, 0xE000E418, 0x40408040},
        {"UART5, IP[7] byte 0", kUart5, 0, 0xE000E41C, 0x40404000},
        {"priority 6 keeps its low bits", kUart5, 6, 0xE000E41C, 0x40404080},
        {"SVCall, SHPR2 byte 3", kSvc, 2, kShpr2, 0x80000000},
        {"PendSV, SHPR3 byte 2", kPendSv, 3, kShpr3, 0x40C00000},
        {"SysTick, SHPR3 byte 3", kSysTick, 0, kShpr3, 0x00400000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t preload = c.word == kShpr2 ? 0x40000000 : c.word == kShpr3 ? 0x40400000 : 0x40404040;
        chip.bus_write(c.word, preload);
        chip.trace().clear();
        call("probe_set_priority", {c.irq, c.priority});
        EXPECT_THAT(core_accesses(), ElementsAre(std::make_tuple(false, c.word, preload),
                                                 std::make_tuple(true, c.word, c.expected)));
        EXPECT_EQ(chip.bus_read(c.word), c.expected);
        EXPECT_EQ(call("probe_get_priority", {c.irq}), c.priority & 3u);
    }
    // NMI and HardFault keep their fixed priorities: nothing is written.
    chip.trace().clear();
    for (uint32_t irq : {kNmi, kHardFault}) {
        call("probe_set_priority", {irq, 3});
        EXPECT_EQ(call("probe_get_priority", {irq}), 0u);
    }
    EXPECT_THAT(core_accesses(), IsEmpty());
}

// Two exceptions pending at the same moment are taken in the order of their priorities; at
// equal priorities the lower exception number goes first.
TEST_F(CoreLayer, PrioritiesDecideWhichOfTwoPendingInterruptsRunsFirst)
{
    struct Case {
        const char* name;
        uint32_t a, priority_a, b, priority_b;
        std::vector<uint32_t> order;
    };
    const Case cases[] = {
        {"TIM3 above SPI1", kTim3, 1, kSpi1, 2, {kExcTim3, kExcSpi1}},
        {"SPI1 above TIM3", kTim3, 3, kSpi1, 0, {kExcSpi1, kExcTim3}},
        {"equal: the lower number first", kSpi1, 2, kTim3, 2, {kExcTim3, kExcSpi1}},
        {"UART5 above TIM3 by one step", kTim3, 2, kUart5, 1, {kExcUart5, kExcTim3}},
        {"PendSV above a device interrupt", kSpi1, 1, kPendSv, 0, {kExcPendSv, kExcSpi1}},
        {"SysTick below a device interrupt", kSysTick, 3, kUart5, 2, {kExcUart5, kExcSysTick}},
    };
    for (uint32_t irq : {kTim3, kSpi1, kUart5}) call("probe_enable", {irq});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        call("probe_set_priority", {c.a, c.priority_a});
        call("probe_set_priority", {c.b, c.priority_b});
        EXPECT_EQ(call("probe_pend_together", {c.a, c.b}), 1u) << "PRIMASK read while masked";
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(call("probe_get_primask"), 0u);
    }
}

// ---- system timer -----------------------------------------------------------------------------

TEST_F(CoreLayer, SysTickConfigWritesReloadPriorityCounterAndControl)
{
    chip.bus_write(kShpr3, 0x00400000); // PendSV's byte must survive
    chip.trace().clear();
    EXPECT_EQ(call("probe_systick_config", {64000}), 0u);
    EXPECT_THAT(core_accesses(), ElementsAre(std::make_tuple(true, kSystRvr, 63999u),
                                             std::make_tuple(false, kShpr3, 0x00400000u),
                                             std::make_tuple(true, kShpr3, 0xC0400000u),
                                             std::make_tuple(true, kSystCvr, 0u),
                                             std::make_tuple(true, kSystCsr, 7u)));

    // Reloads the 24-bit counter cannot hold are refused, and nothing is written.
    for (uint32_t ticks : {0u, 0x1000001u, 0xFFFFFFFFu}) {
        chip.trace().clear();
        EXPECT_EQ(call("probe_systick_config", {ticks}), 1u) << ticks;
        EXPECT_THAT(core_accesses(), IsEmpty()) << ticks;
    }
    chip.trace().clear();
    EXPECT_EQ(call("probe_systick_config", {0x1000000u}), 0u) << "the largest reload";
    EXPECT_EQ(chip.bus_read(kSystRvr), 0xFFFFFFu);
}

// SysTick_Config(64000) at 64 MHz: the handler runs once a millisecond, while main sleeps.
TEST_F(CoreLayer, SysTickConfigGivesThePeriodItAsksFor)
{
    for (const uint32_t ticks : {64000u, 6400u}) {
        SCOPED_TRACE(ticks);
        ASSERT_EQ(call("probe_systick_config", {ticks}), 0u);
        // Back to main's sleep loop; each stop is an entry of SysTick_Handler.
        chip.set_reg(board::CoreRegister::PC, chip.address_of("main"));
        const uint32_t handler = chip.address_of("SysTick_Handler");
        std::vector<uint64_t> entries;
        for (int i = 0; i < 6; ++i) {
            const auto r = chip.run({.max_instructions = 1'000'000, .until = handler});
            ASSERT_EQ(r.reason, board::StopReason::Breakpoint);
            entries.push_back(chip.now_ps());
            chip.run({.max_instructions = 1, .single_step = true});
        }
        const uint64_t period_ps = uint64_t(ticks) * 1'000'000 / 64; // 15.625 ns per clock
        for (size_t i = 1; i < entries.size(); ++i)
            EXPECT_EQ(entries[i] - entries[i - 1], period_ps) << "entry " << i;
        EXPECT_EQ(var("probe_ticks"), 5u) << "ticks counted by the handler before the last entry";
    }
}

// ---- intrinsics -------------------------------------------------------------------------------

TEST_F(CoreLayer, PrimaskReadsWhatWasWrittenAndMasksInterrupts)
{
    EXPECT_EQ(call("probe_get_primask"), 0u);
    call("probe_enable", {kTim3});
    call("probe_set_primask", {1});
    EXPECT_EQ(call("probe_get_primask"), 1u);
    EXPECT_EQ(chip.reg(board::CoreRegister::PRIMASK) & 1u, 1u);
    call("probe_set_pending", {kTim3});
    EXPECT_THAT(order(), IsEmpty()) << "masked";
    call("probe_set_primask", {0});
    EXPECT_THAT(order(), ElementsAre(kExcTim3));
}

TEST_F(CoreLayer, StackPointersReadAndWrite)
{
    // MSP is the stack pointer thread mode runs on, in the stack block at the top of SRAM.
    EXPECT_EQ(call("probe_msp_minus_sp"), 0u);
    const uint32_t msp = call("probe_get_msp");
    EXPECT_GT(msp, chip.address_of("CSTACK_start"));
    EXPECT_LE(msp, 0x20004000u);
    EXPECT_EQ(call("probe_set_msp_and_back", {0x20001230}), 0x20001230u);
    EXPECT_EQ(call("probe_psp_round_trip", {0x20002000}), 0x20002000u);
    EXPECT_EQ(call("probe_get_control"), 0u) << "thread mode on the main stack";
}

TEST_F(CoreLayer, ByteReversal)
{
    struct Case {
        uint32_t in, rev, rev16;
    };
    const Case cases[] = {
        {0x12345678, 0x78563412, 0x34127856},
        {0x000000FF, 0xFF000000, 0x0000FF00},
        {0x80000001, 0x01000080, 0x00800100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call("probe_rev", {c.in}), c.rev) << std::hex << c.in;
        EXPECT_EQ(call("probe_rev16", {c.in}), c.rev16) << std::hex << c.in;
    }
}

// BKPT with its immediate; with no debugger attached the core takes a HardFault.
TEST_F(CoreLayer, BreakpointIsABkptInstructionThatFaultsWithoutADebugger)
{
    uint16_t insn = 0;
    chip.read_memory(chip.address_of("probe_breakpoint"), &insn, 2);
    EXPECT_EQ(insn, 0xBE2A);
    try {
        chip.call("probe_breakpoint", {}, 100000);
        ADD_FAILURE() << "the call returned";
    } catch (const board::FaultError&) {
    }
    EXPECT_EQ(chip.stuck_in(), "HardFault_Handler");
    EXPECT_THAT(chip.exceptions().hard_fault_cause(), HasSubstr("BKPT"));
}

} // namespace
} // namespace veltra::test
