// Sleep, stop and power-down on the board, entered through the real entry functions of
// veltra_pwr: what each mode lets wake the core, and the wake-up from power-down, which
// restarts the chip through reset.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"

#include <functional>


#include "veltra/board/exceptions.h"
#include "veltra/board/models/clock_controller.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/power_controller.h"
#include "veltra/board/models/system_control.h"
#include "veltra/board/sleep_report.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using board::PowerMode;
using board::StopReason;

class LowPowerModes : public DriversBoard {
protected:
    void SetUp() override
    {
        DriversBoard::SetUp();
        ASSERT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
        chip.on_sleep = [this](const board::SleepRecord& s) { entered.push_back(s.mode); };
    }

    // Something outside the core that may wake it.
    // Irq: device interrupt `irq`, enabled in the NVIC and held back by PRIMASK (the image has
    // no handler for it), so that it wakes the core without being taken.
    enum class Source { SysTick, Nmi, ExtiEvent, WakeUpPin, Irq };
    void prepare(Source s, int irq)
    {
        if (s == Source::Irq) {
            chip.bus_write(reg::NVIC::ISER, 1u << irq);
            chip.set_reg(board::CoreRegister::PRIMASK, 1);
        }
        chip.gpio('A').set_input_level(0, false);
        chip.gpio('A').set_input_level(1, false);
        if (s == Source::ExtiEvent) {
            // Line 1 (routed to port A after reset) raises an event on a rising edge of PA1,
            // an input.
            chip.bus_write((reg::GPIOA::PMODE), 0xEBFFFFF3);
            chip.bus_write(reg::EXTI::EMASK, 0x2);
            chip.bus_write(reg::EXTI::RT_CFG, 0x2);
        }
        if (s == Source::WakeUpPin) chip.bus_write(reg::PWR::CTRLSTS, 0x00000900); // PA0, rising
    }
    void fire(Source s, int irq)
    {
        switch (s) {
        case Source::Irq: chip.exceptions().set_pending(board::exception::kFirstInterrupt + irq); break;
        case Source::SysTick: chip.exceptions().set_pending(board::exception::kSysTick); break;
        case Source::Nmi: chip.exceptions().set_pending(board::exception::kNmi); break;
        case Source::ExtiEvent: chip.gpio('A').set_input_level(1, true); break;
        case Source::WakeUpPin: chip.gpio('A').set_input_level(0, true); break;
        }
    }

    std::vector<PowerMode> entered;
};

struct WakeCase {
    const char* what;
    const char* function;
    std::vector<uint32_t> args;
    PowerMode mode;
    int source; // LowPowerModes::Source
    const char* woken_by; // "" stays asleep
    int irq = -1;         // for Source::Irq
};

// Each mode, entered through its driver function, against each kind of wake-up source. Stop
// mode stops the clocks: SysTick cannot wake it, an EXTI event or NMI can. Power-down only
// answers the wake-up pins.
TEST_F(LowPowerModes, EachModeWakesOnlyOnTheSourcesThatReachIt)
{
    using S = Source;
    const WakeCase cases[] = {
        {"sleep, WFI, SysTick", "PWR_EnterSLEEPMode", {0, 1}, PowerMode::Sleep, int(S::SysTick),
         "interrupt SysTick"},
        {"sleep, WFI, an event is no interrupt", "PWR_EnterSLEEPMode", {0, 1}, PowerMode::Sleep,
         int(S::ExtiEvent), ""},
        {"sleep, WFE, EXTI event", "PWR_EnterSLEEPMode", {0, 2}, PowerMode::Sleep,
         int(S::ExtiEvent), "event (EXTI line 1)"},
        {"sleep, WFE, SysTick taken", "PWR_EnterSLEEPMode", {0, 2}, PowerMode::Sleep,
         int(S::SysTick), "interrupt SysTick"},
        {"stop, WFE, EXTI event", "PWR_EnterSTOPMode", {2}, PowerMode::Stop, int(S::ExtiEvent),
         "event (EXTI line 1)"},
        {"stop, WFE, SysTick is clocked", "PWR_EnterSTOPMode", {2}, PowerMode::Stop,
         int(S::SysTick), ""},
        {"stop, WFI, SysTick is clocked", "PWR_EnterSTOPMode", {1}, PowerMode::Stop,
         int(S::SysTick), ""},
        {"stop, WFI, NMI", "PWR_EnterSTOPMode", {1}, PowerMode::Stop, int(S::Nmi),
         "interrupt NMI"},
        {"stop, WFI, wake-up pin", "PWR_EnterSTOPMode", {1}, PowerMode::Stop, int(S::WakeUpPin),
         "wake-up pin PA0"},
        {"stop, WFI, PVD", "PWR_EnterSTOPMode", {1}, PowerMode::Stop, int(S::Irq),
         "interrupt IRQ 1 (PVD)", 1},
        {"stop, WFI, RCC is clocked", "PWR_EnterSTOPMode", {1}, PowerMode::Stop, int(S::Irq), "", 5},
        {"stop, WFI, EXTI0_1", "PWR_EnterSTOPMode", {1}, PowerMode::Stop, int(S::Irq),
         "interrupt IRQ 6 (EXTI0_1)", 6},
        {"stop, WFI, EXTI4_15", "PWR_EnterSTOPMode", {1}, PowerMode::Stop, int(S::Irq),
         "interrupt IRQ 8 (EXTI4_15)", 8},
        {"stop, WFI, SAC is clocked", "PWR_EnterSTOPMode", {1}, PowerMode::Stop, int(S::Irq), "", 9},
        {"sleep, WFI, SAC", "PWR_EnterSLEEPMode", {0, 1}, PowerMode::Sleep, int(S::Irq),
         "interrupt IRQ 9 (SAC)", 9},
        {"power-down, WFI, NMI", "PWR_EnterPDMode", {1}, PowerMode::PowerDown, int(S::Nmi), ""},
        {"power-down, WFE, EXTI event", "PWR_EnterPDMode", {2}, PowerMode::PowerDown,
         int(S::ExtiEvent), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chip.power_on();
        ASSERT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
        entered.clear();
        const auto source = Source(c.source);
        prepare(source, c.irq);
        auto r = start(c.function, c.args);
        ASSERT_EQ(r.reason, StopReason::Sleeping) << chip.describe(r.pc);
        EXPECT_EQ(entered, std::vector<PowerMode>{c.mode});

        fire(source, c.irq);
        r = resume();
        ASSERT_TRUE(chip.last_sleep());
        EXPECT_EQ(chip.last_sleep()->woken_by, c.woken_by);
        if (*c.woken_by) {
            EXPECT_EQ(r.reason, StopReason::Breakpoint) << "the entry returns once woken";
            EXPECT_EQ(chip.scb().peek(0x10) & 0x4, 0u) << "no deep sleep left behind";
        } else {
            EXPECT_EQ(r.reason, StopReason::Sleeping);
        }
    }
}

// The first WFE of SEV, WFE, WFE uses up an event that came before the call: the entry still
// sleeps until a new one.
TEST_F(LowPowerModes, AnEventFromBeforeTheEntryDoesNotEndTheSleep)
{
    chip.signal_event("earlier");
    ASSERT_EQ(start("PWR_EnterSTOPMode", {2}).reason, StopReason::Sleeping);
    chip.signal_event("now");
    EXPECT_EQ(resume().reason, StopReason::Breakpoint);
    EXPECT_EQ(chip.last_sleep()->woken_by, "event (now)");
}

// An event wakes one WFE and is used up by it: the WFE after it sleeps again.
TEST_F(LowPowerModes, AnEventWakesOneWfeOnly)
{
    constexpr uint32_t kCode = 0x20002000;
    const uint16_t code[] = {0xBF20, 0xBF20, 0xE7FE}; // wfe; wfe; b .
    chip.write_memory(kCode, code, sizeof code);
    chip.invalidate_code(kCode, kCode + sizeof code);
    chip.set_reg(board::CoreRegister::PC, kCode);
    auto r = chip.run({.max_instructions = 1000});
    ASSERT_EQ(r.reason, StopReason::Sleeping);
    EXPECT_EQ(r.pc, kCode + 2);
    chip.signal_event("first");
    r = chip.run({.max_instructions = 1000});
    ASSERT_EQ(r.reason, StopReason::Sleeping);
    EXPECT_EQ(r.pc, kCode + 4);
    chip.signal_event("second");
    EXPECT_EQ(chip.run({.max_instructions = 1000}).reason, StopReason::Stuck);
}

// With SCR.SEVONPEND an interrupt becoming pending is an event: it wakes WFE even while the
// NVIC keeps the interrupt disabled.
TEST_F(LowPowerModes, SevOnPendMakesAPendingInterruptAnEventForWfe)
{
    constexpr uint32_t kCode = 0x20002000;
    const uint16_t code[] = {0xBF20, 0xE7FE}; // wfe; b .
    chip.write_memory(kCode, code, sizeof code);
    chip.invalidate_code(kCode, kCode + sizeof code);
    chip.bus_write(reg::SCB::SCR, reg::SCB_Type::SCR_SEVONPEND);
    chip.set_reg(board::CoreRegister::PC, kCode);
    ASSERT_EQ(chip.run({.max_instructions = 1000}).reason, StopReason::Sleeping);
    chip.bus_write(reg::NVIC::ISPR, 1u << 20); // TIM2's interrupt, not enabled
    const auto r = chip.run({.max_instructions = 1000});
    EXPECT_EQ(r.reason, StopReason::Stuck);
    EXPECT_EQ(r.pc, kCode + 2) << "past the WFE";
}

// A wake-up pin ends power-down through a system reset: the entry never returns, the image
// starts again, and the power controller shows why (DBGPDF and WKUPF) while the clock
// controller records no new reset cause.
TEST_F(LowPowerModes, WakeUpFromPowerDownRestartsThroughReset)
{
    chip.bus_write(reg::PWR::CTRLSTS, 0x00000900);
    chip.pwr().poke(0x04, 0x00000901); // a stale WKUPF, which the entry clears
    const uint32_t causes = chip.bus_read(reg::RCC::CTRLSTS);
    const unsigned resets = chip.reset_count();

    ASSERT_EQ(start("PWR_EnterPDMode", {1}).reason, StopReason::Sleeping);
    EXPECT_EQ(chip.pwr().peek(0x04) & 0x1, 0u) << "stale WKUPF cleared on entry";
    EXPECT_EQ(chip.pwr().peek(0x00) & 0x2, 0x2u) << "PDSTP";

    chip.gpio('A').set_input_level(0, true);
    const auto r = resume(2'000'000);
    EXPECT_EQ(r.reason, StopReason::Stuck) << "back in main's idle loop, not returned";
    EXPECT_EQ(chip.stuck_in(), "main");
    EXPECT_EQ(chip.reset_count(), resets + 1);
    EXPECT_EQ(chip.reset_cause(), board::ResetCause::WakeUp);
    EXPECT_EQ(chip.last_sleep()->mode, PowerMode::PowerDown);
    EXPECT_EQ(chip.last_sleep()->woken_by, "wake-up pin PA0");
    EXPECT_EQ(chip.bus_read(reg::PWR::CTRLSTS), 0x00000003u) << "DBGPDF and WKUPF, pins disabled";
    EXPECT_EQ(chip.bus_read(reg::PWR::CTRL), 0u);
    EXPECT_EQ(chip.bus_read(reg::SCB::SCR), 0u);
    EXPECT_EQ(chip.bus_read(reg::RCC::CTRLSTS), causes);
    EXPECT_EQ(call("PWR_GetFlagStatus", {0x20000002}), 1u);
}

// Stop mode stops HCLK: SysTick holds its count, so a core in stop mode with only SysTick
// running has nothing that can wake it and the run ends at once; after a wake-up pin has
// woken it, SysTick counts on from where it stopped.
TEST_F(LowPowerModes, SysTickHoldsItsCountInStopMode)
{
    chip.bus_write(reg::PWR::CTRLSTS, 0x00000900);
    chip.bus_write(reg::SysTick::LOAD, 100000);
    chip.bus_write(reg::SysTick::CTRL, 0x7);
    const auto r = start("PWR_EnterSTOPMode", {1});
    ASSERT_EQ(r.reason, StopReason::Sleeping);
    const uint64_t asleep_at = chip.now_ps();
    const uint32_t count = chip.bus_read(reg::SysTick::VAL);
    EXPECT_EQ(resume().reason, StopReason::Sleeping);
    EXPECT_EQ(chip.now_ps(), asleep_at) << "no time passes with nothing to wait for";
    EXPECT_EQ(chip.bus_read(reg::SysTick::VAL), count);

    chip.gpio('A').set_input_level(0, true);
    EXPECT_EQ(resume().reason, StopReason::Breakpoint);
    EXPECT_LT(chip.bus_read(reg::SysTick::VAL), count) << "counting again";

    // A call from the bench abandons a stop-mode sleep: HCLK runs again.
    ASSERT_EQ(start("PWR_EnterSTOPMode", {1}).reason, StopReason::Sleeping);
    const uint32_t held = chip.bus_read(reg::SysTick::VAL);
    call("PWR_EnterSLEEPMode", {0, 1}); // woken at SysTick's next zero
    EXPECT_EQ(chip.last_sleep()->woken_by, "interrupt SysTick");
    EXPECT_NE(chip.bus_read(reg::SysTick::VAL), held);
}

// Stop mode stops the peripheral clocks too: TIM2 holds its count and channel 4 schedules no
// edge of the HSE, so the run ends at once; woken, the counter goes on.
TEST_F(LowPowerModes, Tim2HoldsItsCountAndCapturesNothingInStopMode)
{
    chip.bus_write(reg::PWR::CTRLSTS, 0x00000900);
    start_hse(chip);
    chip.bus_write(reg::RCC::APB2PCLKEN, chip.bus_read(reg::RCC::APB2PCLKEN) | 0x00002000);
    chip.bus_write(reg::TIM2::CCMOD2, 0x00000100);
    chip.bus_write(reg::TIM2::CCEN, 0x00001000);
    chip.bus_write(reg::TIM2::CTRL1, 0x00080001); // capturing the HSE / 16
    ASSERT_EQ(start("PWR_EnterSTOPMode", {1}).reason, StopReason::Sleeping);
    const uint64_t asleep_at = chip.now_ps();
    const uint32_t count = chip.bus_read(reg::TIM2::CNT);
    EXPECT_EQ(resume().reason, StopReason::Sleeping);
    EXPECT_EQ(chip.now_ps(), asleep_at) << "no edge to wait for";
    EXPECT_EQ(chip.bus_read(reg::TIM2::CNT), count);
    chip.gpio('A').set_input_level(0, true);
    EXPECT_EQ(resume().reason, StopReason::Breakpoint);
    EXPECT_NE(chip.bus_read(reg::TIM2::CNT), count) << "counting again";

    // A call from the bench abandons a stop-mode sleep: the clocks run again.
    ASSERT_EQ(start("PWR_EnterSTOPMode", {1}).reason, StopReason::Sleeping);
    const uint32_t held = chip.bus_read(reg::TIM2::CNT);
    call("SystemCoreClockUpdate");
    chip.advance_time(1'000'000);
    EXPECT_NE(chip.bus_read(reg::TIM2::CNT), held);
}

// The report of sleeps leaves out a sleep exactly like the one before it and says how many it
// left out; a sleep that ends another way is reported in full.
TEST_F(LowPowerModes, SleepReportLeavesOutRepeatsOnly)
{
    std::vector<std::string> lines;
    board::SleepReport report([&](uint64_t, const std::string& line) { lines.push_back(line); },
                              [&](uint32_t a) { return chip.describe(a); });
    chip.on_sleep = [&](const board::SleepRecord& s) { report.entered(s); };
    chip.on_wake = [&](const board::SleepRecord& s) { report.woke(s); };
    for (uint32_t source : {board::exception::kSysTick, board::exception::kSysTick,
                            board::exception::kNmi, board::exception::kSysTick}) {
        ASSERT_EQ(start("PWR_EnterSLEEPMode", {0, 1}).reason, StopReason::Sleeping);
        chip.exceptions().set_pending(source);
        ASSERT_EQ(resume().reason, StopReason::Breakpoint);
    }
    report.flush();
    const std::string enters =
        "core enters " + board::describe_sleep(*chip.last_sleep(), [&](uint32_t a) {
            return chip.describe(a);
        });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         enters, "core wakes from sleep mode: interrupt SysTick",
                         "core slept and woke like that 1 more time", enters,
                         "core wakes from sleep mode: interrupt NMI", enters,
                         "core wakes from sleep mode: interrupt SysTick"}));
}

// A sleeper woken once a second by SysTick: ten virtual seconds pass, and the core executes
// only the few instructions of each wake-up, none while it sleeps.
TEST_F(LowPowerModes, TimerWokenSleeperSpendsTenVirtualSecondsWithoutExecuting)
{
    std::vector<std::string> wakes;
    chip.on_wake = [&](const board::SleepRecord& s) { wakes.push_back(s.woken_by); };
    const uint64_t t0 = chip.now_ps();
    const uint64_t i0 = chip.instructions();
    EXPECT_EQ(call("bench_sleep_seconds", {10}, 20'000), 10u);
    const uint64_t elapsed = chip.now_ps() - t0;
    EXPECT_GE(elapsed, 10'000'000'000'000ull);
    EXPECT_LT(elapsed, 10'001'000'000'000ull);
    // Awake at 8 MHz, ten seconds would be tens of millions of instructions.
    EXPECT_LT(chip.instructions() - i0, 2'000u);
    EXPECT_EQ(wakes, std::vector<std::string>(10, "interrupt SysTick"));
    EXPECT_EQ(entered, std::vector<PowerMode>(10, PowerMode::Sleep));
}

} // namespace
} // namespace veltra::test
