// The LED blink demo image on the board: its pattern seen on the pads of PB0 (LED1), PC12
// (LED2) and PD11 (LED3), its set-up, and its functions called one by one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <unicorn/unicorn.h>

#include "board_fixture.h"
#include "veltra/board/chip.h"
#include "veltra/board/models/clock_controller.h"
#include "veltra/board/models/flash_controller.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/register_facts.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using board::PinChange;
using ::testing::IsEmpty;

constexpr uint32_t kPauseCount = 0x28FFFF;
// Between two LED changes that belong to one step of the pattern there are a few dozen
// instructions; a pause is millions.
constexpr uint64_t kPauseAtLeastPs = 1'000'000'000; // 1 ms

using Leds = std::array<bool, 3>; // LED1, LED2, LED3 lit

class LedBlink : public ::testing::Test {
protected:
    void SetUp() override
    {
        chip.load_elf(firmware_path("led_blink.elf"));
        chip.power_on();
    }

    // Changes of the three LED pads so far, in time order.
    std::vector<PinChange> led_changes()
    {
        std::vector<PinChange> all;
        const std::pair<char, uint8_t> leds[] = {{'B', 0}, {'C', 12}, {'D', 11}};
        for (const auto& [port, pin] : leds)
            for (const PinChange& c : chip.gpio(port).changes())
                if (c.pin == pin) all.push_back(c);
        std::stable_sort(all.begin(), all.end(),
                         [](const PinChange& a, const PinChange& b) { return a.time_ps < b.time_ps; });
        return all;
    }

    // Runs until `count` LED changes have happened.
    void run_until_changes(size_t count)
    {
        board::RunLimits limits;
        limits.max_instructions = 400'000'000;
        // Only the LED pins of ports B, C and D change: counting their records is enough.
        limits.stop_when = [&] {
            return chip.gpio('B').changes().size() + chip.gpio('C').changes().size() +
                       chip.gpio('D').changes().size() >= count;
        };
        const auto r = chip.run(limits);
        ASSERT_GE(led_changes().size(), count) << "stopped: " << int(r.reason) << " at " << chip.describe(r.pc);
    }

    // The changes grouped into steps of the pattern: a new step starts after a pause.
    std::vector<std::vector<PinChange>> steps()
    {
        std::vector<std::vector<PinChange>> out;
        uint64_t last = 0;
        for (const PinChange& c : led_changes()) {
            if (out.empty() || c.time_ps - last >= kPauseAtLeastPs) out.emplace_back();
            out.back().push_back(c);
            last = c.time_ps;
        }
        return out;
    }

    static Leds lit_after(Leds leds, const std::vector<PinChange>& step)
    {
        for (const PinChange& c : step) leds[c.port == 'B' ? 0 : c.port == 'C' ? 1 : 2] = c.high;
        return leds;
    }

    // Virtual time one call of Delay(count) takes.
    uint64_t delay_ps(uint32_t count)
    {
        const uint64_t t0 = chip.now_ps();
        chip.call("Delay", {count});
        return chip.now_ps() - t0;
    }

    board::Chip chip;
};

TEST_F(LedBlink, AllThreeLightBeforeTheFirstPause)
{
    run_until_changes(5);
    const auto first = steps().front();
    // LedOn for LED1, LED2, LED3, then the first pass: LED2 toggles off, LED3 goes out.
    ASSERT_EQ(first.size(), 5u);
    const std::pair<char, bool> expected[] = {{'B', true}, {'C', true}, {'D', true}, {'C', false}, {'D', false}};
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].port, expected[i].first) << "change " << i;
        EXPECT_EQ(first[i].high, expected[i].second) << "change " << i;
    }
}

TEST_F(LedBlink, FirstSixPausesShowThePatternAndItRepeats)
{
    // Thirteen steps: twelve pauses, each ended by the next step. The first step has five
    // changes, the second one, the third two, and each later pass 2 + 1 + 2.
    run_until_changes(24);
    const auto all = steps();
    ASSERT_GE(all.size(), 13u);

    const Leds pattern[6] = {
        {true, false, false}, {false, false, false}, {true, false, true},
        {true, true, false},  {false, true, false},  {true, true, true},
    };
    // The ports each step drives, in order: after the start-up step, LED2 toggles before
    // LED3 goes out, LED1 goes out, then LED1 lights before LED3.
    const std::string order[3] = {"CD", "B", "BD"};
    const uint64_t pause = delay_ps(kPauseCount);
    Leds leds{};
    for (size_t k = 0; k < 12; ++k) {
        SCOPED_TRACE(::testing::Message() << "pause " << k + 1);
        leds = lit_after(leds, all[k]);
        EXPECT_EQ(leds, pattern[k % 6]);
        std::string ports;
        for (const PinChange& c : all[k]) ports += c.port;
        EXPECT_EQ(ports, k == 0 ? "BCDCD" : order[k % 3]);
        // Each pause is one Delay of 0x28FFFF passes, plus the few instructions around it.
        const uint64_t gap = all[k + 1].front().time_ps - all[k].back().time_ps;
        EXPECT_GE(gap, pause);
        EXPECT_LT(gap, pause + delay_ps(100));
    }
}

// The pause the README gives: at 64 MHz with two flash wait states, one Delay(0x28FFFF) lasts
// 419.84 ms (10 cycles a pass: 8 for cmp, a taken bne, subs and b, 2 for the branch back to a
// line the prefetch buffer no longer holds), the same to the picosecond with its passes jumped
// over.
TEST_F(LedBlink, APauseLasts419Point84MsJumpedOverOrNot)
{
    run_until_changes(5); // past SystemInit
    EXPECT_EQ(chip.rcc().hclk_hz(), 64'000'000u);
    EXPECT_EQ(chip.flash().wait_states(), 2u);
    EXPECT_EQ(delay_ps(1001) - delay_ps(1000), 10 * 15'625u) << "10 cycles a pass";
    const uint64_t in_full = delay_ps(kPauseCount);
    EXPECT_EQ((in_full + 5'000'000) / 10'000'000, 41'984u) << in_full << " ps";
    chip.set_fast_forward(true);
    const uint64_t passes = chip.skipped_loop_passes();
    EXPECT_EQ(delay_ps(kPauseCount), in_full);
    EXPECT_GT(chip.skipped_loop_passes() - passes, kPauseCount / 2) << "jumped over";
}

// The argument of every call main makes to Delay, seen at its BL instructions. When a run
// slice ends at the block after a BL, the board starts the next slice from the BL again (it
// has no effect the second time); such a repeat, with no instruction of main in between, is
// not a call.
struct DelayCalls {
    uint32_t delay;
    std::vector<uint32_t> args;
    uint64_t last = 0; // the instruction of main seen last

    static void on_instruction(uc_engine* uc, uint64_t address, uint32_t size, void* user)
    {
        auto* self = static_cast<DelayCalls*>(user);
        const bool repeat = address == self->last;
        self->last = address;
        if (size != 4 || repeat) return;
        uint16_t hw[2];
        uc_mem_read(uc, address, hw, sizeof hw);
        if ((hw[0] & 0xF800) != 0xF000 || (hw[1] & 0xD000) != 0xD000) return; // not a BL
        // Thumb BL: offset S:I1:I2:imm10:imm11:0, I1 = !(J1 ^ S), I2 = !(J2 ^ S).
        const uint32_t s = (hw[0] >> 10) & 1, j1 = (hw[1] >> 13) & 1, j2 = (hw[1] >> 11) & 1;
        const uint32_t i1 = !(j1 ^ s), i2 = !(j2 ^ s);
        uint32_t offset = (s << 24) | (i1 << 23) | (i2 << 22) | ((hw[0] & 0x3FFu) << 12) | ((hw[1] & 0x7FFu) << 1);
        if (s) offset |= 0xFE000000u;
        if (uint32_t(address) + 4 + offset != self->delay) return;
        uint32_t r0 = 0;
        uc_reg_read(uc, UC_ARM_REG_R0, &r0);
        self->args.push_back(r0);
    }
};

TEST_F(LedBlink, EveryPauseIsOneDelayOf0x28FFFFPasses)
{
    const auto main_fn = chip.images().front().symbol("main");
    ASSERT_TRUE(main_fn.has_value());
    DelayCalls calls{chip.address_of("Delay") & ~1u, {}, 0};
    uc_hook hook;
    ASSERT_EQ(uc_hook_add(chip.engine(), &hook, UC_HOOK_CODE, reinterpret_cast<void*>(DelayCalls::on_instruction),
                          &calls, main_fn->address, main_fn->address + main_fn->size - 1),
              UC_ERR_OK);
    run_until_changes(24); // twelve pauses
    uc_hook_del(chip.engine(), hook);
    ASSERT_GE(calls.args.size(), 12u);
    for (size_t k = 0; k < calls.args.size(); ++k) EXPECT_EQ(calls.args[k], kPauseCount) << "pause " << k + 1;
}

TEST_F(LedBlink, SetsUpTheThreeClocksAndPushPullOutputs)
{
    chip.trace().clear();
    run_until_changes(5);
    // The three port clocks, one call each, in LED order; port A is not switched on.
    const auto enables = chip.trace().writes_to(reg::RCC::APB2PCLKEN);
    ASSERT_EQ(enables.size(), 3u);
    EXPECT_EQ(enables[0] & 0x3C, 0x08u);
    EXPECT_EQ(enables[1] & 0x3C, 0x18u);
    EXPECT_EQ(enables[2] & 0x3C, 0x38u);

    struct Case {
        uint32_t port;
        unsigned pin;
    };
    const Case cases[] = {{reg::GPIOB::kBase, 0}, {reg::GPIOC::kBase, 12}, {reg::GPIOD::kBase, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.port << " pin " << std::dec << c.pin);
        const uint32_t pmode = chip.bus_read(c.port + reg::GPIO_Module::PMODE);
        EXPECT_EQ((pmode >> 2 * c.pin) & 3, 1u) << "general-purpose output";
        EXPECT_EQ(pmode | (3u << 2 * c.pin), 0xFFFFFFFFu) << "every other pin stays parked";
        EXPECT_EQ((chip.bus_read(c.port + reg::GPIO_Module::POTYPE) >> c.pin) & 1, 0u) << "push-pull";
        EXPECT_EQ((chip.bus_read(c.port + reg::GPIO_Module::PUPD) >> 2 * c.pin) & 3, 0u) << "no pull";
        EXPECT_EQ((chip.bus_read(c.port + reg::GPIO_Module::SR) >> c.pin) & 1, 0u) << "fast slew";
        EXPECT_EQ((chip.bus_read(c.port + reg::GPIO_Module::DS) >> c.pin) & 1, 1u) << "low drive";
    }
}

class LedBlinkFunctions : public LedBlink {
protected:
    void SetUp() override
    {
        LedBlink::SetUp();
        ASSERT_EQ(run_to(chip, "main").reason, board::StopReason::Breakpoint);
        chip.trace().clear();
    }
};

TEST_F(LedBlinkFunctions, LedInitIgnoresAPointerThatIsNoPort)
{
    for (uint32_t not_a_port : {reg::SPI1::kBase, 0u, reg::GPIOA::kBase + 4}) {
        chip.call("LedInit", {not_a_port, 0x0001});
        EXPECT_THAT(chip.trace().entries(), IsEmpty()) << std::hex << not_a_port;
    }
}

TEST_F(LedBlinkFunctions, LedInitOnPortAEnablesItsClockAndMakesAnOutput)
{
    chip.call("LedInit", {reg::GPIOA::kBase, 0x0020}); // PA5
    EXPECT_EQ(chip.bus_read(reg::RCC::APB2PCLKEN) & 0x3C, 0x04u);
    EXPECT_EQ((chip.bus_read(reg::GPIOA::PMODE) >> 10) & 3, 1u);
    EXPECT_EQ((chip.bus_read(reg::GPIOA::DS) >> 5) & 1, 1u);
}

TEST_F(LedBlinkFunctions, DelayMakesExactlyCountPasses)
{
    // Each pass costs the same: the time of n passes is n times the time of one, beyond
    // the fixed cost of a call that makes none.
    const uint64_t none = delay_ps(0);
    const uint64_t one = delay_ps(1) - none;
    ASSERT_GT(one, 0u);
    for (uint32_t n : {2u, 7u, 1000u}) EXPECT_EQ(delay_ps(n) - none, n * one) << n << " passes";
    // Delay(0) returns at once: a test and a return, no pass.
    EXPECT_LT(none, one * 2);
}

} // namespace
} // namespace veltra::test
