// GPIO driver, pin data, pin lock, EXTI routing, pin remap and AFIO settings, on the virtual
// board: the real Thumb functions against the port and AFIO models, checked on the register
// trace, on what they return and on the pads.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"

#include <fmt/format.h>

#include <array>

#include "veltra/board/models/afio.h"
#include "veltra/board/models/gpio_port.h"

namespace veltra::test {

namespace reg = board::reg;
using Gpio = reg::GPIO_Module; // register offsets inside a port

namespace {

using board::BusAccess;
using board::R;
using board::W;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Where the tests put a GPIO_InitType record: free RAM above the image's stack.
constexpr uint32_t kRecord = 0x20003000;

class GpioData : public DriversBoard {
protected:
    void SetUp() override
    {
        DriversBoard::SetUp();
        call("RCC_EnableAPB2PeriphClk", {0x3D, 1}); // the four ports and AFIO
        chip.trace().clear();
    }

    board::RegisterBlock& model_at(uint32_t address)
    {
        return static_cast<board::RegisterBlock&>(*chip.block_at(address));
    }
    uint32_t reg(uint32_t address) { return model_at(address).peek(address & 0x3FF); }
    void set_reg(uint32_t address, uint32_t value) { model_at(address).poke(address & 0x3FF, value); }

    // GPIO_InitPeripheral with a record of (pin, mode, pull, slew, current, alternate).
    void init(uint32_t port, std::array<uint32_t, 6> record)
    {
        chip.write_memory(kRecord, record.data(), sizeof record);
        call("GPIO_InitPeripheral", {port, kRecord});
    }
};

// ---- pin data -------------------------------------------------------------------------------

TEST_F(GpioData, EachWriterIsOneStoreToItsRegister)
{
    struct Case {
        const char* function;
        std::vector<uint32_t> args;
        BusAccess store;
    };
    const Case cases[] = {
        {"GPIO_SetBits", {reg::GPIOB::kBase, 0x0001}, W(reg::GPIOB::PBSC, 0x00000001)},
        {"GPIO_ResetBits", {reg::GPIOB::kBase, 0x0001}, W(reg::GPIOB::PBC, 0x0001)},
        {"GPIO_SetBits", {reg::GPIOA::kBase, 0xFFFF}, W(reg::GPIOA::PBSC, 0x0000FFFF)},
        {"GPIO_WriteBit", {reg::GPIOC::kBase, 0x1000, 1}, W(reg::GPIOC::PBSC, 0x1000)},
        {"GPIO_WriteBit", {reg::GPIOC::kBase, 0x1000, 0}, W(reg::GPIOC::PBC, 0x1000)},
        {"GPIO_WriteBit", {reg::GPIOC::kBase, 0x1000, 2}, W(reg::GPIOC::PBSC, 0x1000)}, // not Bit_RESET
        {"GPIO_Write", {reg::GPIOD::kBase, 0xA5A5}, W(reg::GPIOD::POD, 0xA5A5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function + (" 0x" + fmt::format("{:x}", c.args[1])));
        chip.trace().clear();
        call(c.function, c.args);
        EXPECT_THAT(chip.trace().entries(), ElementsAre(c.store));
    }
}

TEST_F(GpioData, WritersDriveOnlyTheNamedPinsOfAnOutput)
{
    init(reg::GPIOB::kBase, {0x0003, 0x01, 0, 0, 1, 15}); // PB0 and PB1 push-pull outputs
    auto& b = chip.gpio('B');
    call("GPIO_SetBits", {reg::GPIOB::kBase, 0x0003});
    call("GPIO_ResetBits", {reg::GPIOB::kBase, 0x0001});
    EXPECT_FALSE(b.level(0));
    EXPECT_TRUE(b.level(1)) << "PB1 stays high";
    call("GPIO_WriteBit", {reg::GPIOB::kBase, 0x0001, 1});
    EXPECT_TRUE(b.level(0));
    call("GPIO_Write", {reg::GPIOB::kBase, 0x0002});
    EXPECT_EQ(reg(reg::GPIOB::POD), 0x0002u);
    EXPECT_FALSE(b.level(0));
}

// The readers return Bit_SET (1) or Bit_RESET (0), never the masked bits themselves.
TEST_F(GpioData, ReadersReportThePadsAndTheLatch)
{
    // PC1 and PC2 inputs driven from outside; PC4 an output whose latch is high.
    init(reg::GPIOC::kBase, {0x0006, 0x00, 0, 0, 1, 15});
    init(reg::GPIOC::kBase, {0x0010, 0x01, 0, 0, 1, 15});
    auto& c = chip.gpio('C');
    c.set_input_level(1, false);
    c.set_input_level(2, true);
    call("GPIO_SetBits", {reg::GPIOC::kBase, 0x0010});

    struct Case {
        const char* function;
        uint32_t pin;
        uint32_t result;
        uint32_t reg;
    };
    const Case cases[] = {
        {"GPIO_ReadInputDataBit", 0x0006, 1, Gpio::PID}, // either pin high is enough
        {"GPIO_ReadInputDataBit", 0x0004, 1, Gpio::PID},
        {"GPIO_ReadInputDataBit", 0x0002, 0, Gpio::PID},
        {"GPIO_ReadInputDataBit", 0x0010, 1, Gpio::PID}, // an output reads its own level
        {"GPIO_ReadInputData", 0, 0x0014, Gpio::PID},
        {"GPIO_ReadOutputDataBit", 0x0014, 1, Gpio::POD},
        {"GPIO_ReadOutputDataBit", 0x0004, 0, Gpio::POD}, // high at the pad, but not from the latch
        {"GPIO_ReadOutputData", 0, 0x0010, Gpio::POD},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(fmt::format("{}(0x{:04x})", k.function, k.pin));
        chip.trace().clear();
        EXPECT_EQ(call(k.function, {reg::GPIOC::kBase, k.pin}), k.result);
        ASSERT_EQ(chip.trace().size(), 1u);
        EXPECT_EQ(chip.trace().entries()[0].address, reg::GPIOC::kBase + k.reg);
    }

    c.set_input_level(2, false);
    EXPECT_EQ(call("GPIO_ReadInputDataBit", {reg::GPIOC::kBase, 0x0006}), 0u) << "both inputs low now";
}

TEST_F(GpioData, TogglePinTwiceLeavesTheLatchAsItWas)
{
    init(reg::GPIOD::kBase, {0x0800, 0x01, 0, 0, 1, 15}); // PD11, the LED3 pin
    set_reg(reg::GPIOD::POD, 0x0001);
    chip.trace().clear();
    call("GPIO_TogglePin", {reg::GPIOD::kBase, 0x0800});
    EXPECT_TRUE(chip.gpio('D').level(11));
    call("GPIO_TogglePin", {reg::GPIOD::kBase, 0x0800});
    EXPECT_FALSE(chip.gpio('D').level(11));
    EXPECT_THAT(chip.trace().entries(),
                ElementsAre(R(reg::GPIOD::POD, 0x0001), W(reg::GPIOD::POD, 0x0801),
                            R(reg::GPIOD::POD, 0x0801), W(reg::GPIOD::POD, 0x0001)));
}

// ---- pin lock -------------------------------------------------------------------------------

TEST_F(GpioData, PinLockRunsTheKeySequenceAndTheLockHolds)
{
    call("GPIO_ConfigPinLock", {reg::GPIOA::kBase, 0x0600});
    // The reads return what the port shows: the lock takes at the first one.
    EXPECT_THAT(chip.trace().entries(),
                ElementsAre(W(reg::GPIOA::PLOCK, 0x00010600), W(reg::GPIOA::PLOCK, 0x00000600),
                            W(reg::GPIOA::PLOCK, 0x00010600), R(reg::GPIOA::PLOCK, 0x00000600),
                            R(reg::GPIOA::PLOCK, 0x00010600)));
    EXPECT_EQ(chip.gpio('A').locked_pins(), 0x0600);
}

TEST_F(GpioData, LockedPinKeepsItsConfigurationThroughInitPeripheral)
{
    // PA9 on UART1's function, as the console sets it up, then locked.
    init(reg::GPIOA::kBase, {0x0200, 0x02, 1, 0, 1, 5});
    call("GPIO_ConfigPinLock", {reg::GPIOA::kBase, 0x0200});
    const uint32_t before[] = {reg(reg::GPIOA::PMODE), reg(reg::GPIOA::PUPD), reg(reg::GPIOA::AFH),
                               reg(reg::GPIOA::POTYPE), reg(reg::GPIOA::SR), reg(reg::GPIOA::DS)};

    // PA8 and PA9 as open-drain outputs, pull-down, slow, high drive: only PA8 takes it.
    init(reg::GPIOA::kBase, {0x0300, 0x11, 2, 1, 0, 15});
    EXPECT_EQ(reg(reg::GPIOA::PMODE), (before[0] & ~0x30000u) | 0x10000u);
    EXPECT_EQ(reg(reg::GPIOA::PUPD), (before[1] & ~0x30000u) | 0x20000u);
    EXPECT_EQ(reg(reg::GPIOA::POTYPE), before[3] | 0x0100u);
    EXPECT_EQ(reg(reg::GPIOA::SR), before[4] | 0x0100u);
    EXPECT_EQ(reg(reg::GPIOA::DS), before[5] & ~0x0100u);
    EXPECT_EQ((reg(reg::GPIOA::PMODE) >> 18) & 3, 2u) << "PA9 stays on its alternate function";
    EXPECT_EQ((reg(reg::GPIOA::AFH) >> 4) & 0xF, 5u);
    EXPECT_EQ((reg(reg::GPIOA::PUPD) >> 18) & 3, 1u);

    // Remapping a locked pin does not take either; a reset of the port unlocks it.
    call("GPIO_ConfigPinRemap", {0, 9, 7});
    EXPECT_EQ(reg(reg::GPIOA::AFH), before[2]);
    call("GPIO_DeInit", {reg::GPIOA::kBase});
    call("GPIO_ConfigPinRemap", {0, 9, 7});
    EXPECT_EQ((reg(reg::GPIOA::AFH) >> 4) & 0xF, 7u);
}

TEST_F(GpioData, PinDrivenFromOutsideIsReadBack)
{
    // PB5 as an input with pull-up: it reads high undriven, then whatever the outside drives.
    init(reg::GPIOB::kBase, {0x0020, 0x00, 1, 0, 1, 15});
    auto& b = chip.gpio('B');
    const std::pair<int, uint32_t> steps[] = {{-1, 1}, {0, 0}, {1, 1}, {0, 0}, {-1, 1}};
    for (const auto& [outside, expected] : steps) {
        if (outside < 0)
            b.release_input(5);
        else
            b.set_input_level(5, outside == 1);
        EXPECT_EQ(call("GPIO_ReadInputDataBit", {reg::GPIOB::kBase, 0x0020}), expected) << "outside " << outside;
    }
}

// ---- EXTI routing ---------------------------------------------------------------------------

TEST_F(GpioData, ExtiLineRoutingOrsTheOneHotPortBit)
{
    struct Case {
        const char* what;
        const char* function;
        std::vector<uint32_t> args;
        uint32_t reg;
        uint32_t before, after;
    };
    const Case cases[] = {
        {"port C on line 5", "GPIO_ConfigEXTILine", {2, 5}, reg::AFIO::EXTI_CFG2, 0x0000, 0x0040},
        {"port A added to line 5", "GPIO_ConfigEXTILine", {0, 5}, reg::AFIO::EXTI_CFG2, 0x0040, 0x0050},
        {"port B on line 4 keeps line 5", "GPIO_ConfigEXTILine", {1, 4}, reg::AFIO::EXTI_CFG2, 0x0050, 0x0052},
        {"port D on line 15", "GPIO_ConfigEXTILine", {3, 15}, reg::AFIO::EXTI_CFG4, 0x0000, 0x8000},
        {"line 5 cleared", "GPIO_ClearEXTILine", {5}, reg::AFIO::EXTI_CFG2, 0xFFFF, 0xFF0F},
        {"line 12 cleared", "GPIO_ClearEXTILine", {12}, reg::AFIO::EXTI_CFG4, 0xFFFF, 0xFFF0},
        {"line 15 cleared, the last one", "GPIO_ClearEXTILine", {15}, reg::AFIO::EXTI_CFG4, 0xFFFF, 0x0FFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_reg(c.reg, c.before);
        chip.trace().clear();
        call(c.function, c.args);
        EXPECT_THAT(chip.trace().entries(), ElementsAre(R(c.reg, c.before), W(c.reg, c.after)));
    }
}

TEST_F(GpioData, LineNumbersAboveFifteenWriteNothing)
{
    // Lines 16 and up would index past the four routing registers into the filter enables.
    set_reg(reg::AFIO::DIGEFT_CFG1, 0xFFFFFFFF);
    for (uint32_t line : {16u, 19u, 255u}) {
        call("GPIO_ConfigEXTILine", {0, line});
        call("GPIO_ClearEXTILine", {line});
    }
    EXPECT_THAT(chip.trace().entries(), IsEmpty());
    EXPECT_EQ(reg(reg::AFIO::DIGEFT_CFG1), 0xFFFFFFFFu);
}

TEST_F(GpioData, OneHotRoutingOfPortBReachesTheLineDecoderAsPortC)
{
    // The line decoder reads the port index: the one-hot bit of port B (0x2) selects port C,
    // and the port-index routing of GPIO_InitPeripheral is the one that selects port B.
    call("GPIO_ConfigEXTILine", {1, 3});
    EXPECT_EQ(chip.afio().exti_source(3), 'C');
    call("GPIO_ClearEXTILine", {3});
    init(reg::GPIOB::kBase, {0x0008, 0x10110000, 0, 0, 1, 15});
    EXPECT_EQ(chip.afio().exti_source(3), 'B');
}

// ---- pin remap and AFIO settings --------------------------------------------------------------

TEST_F(GpioData, PinRemapSetsOnlyTheAlternateFunctionNumber)
{
    struct Case {
        std::vector<uint32_t> args; // port, pin, function
        uint32_t reg;
        uint32_t before, after;
    };
    const Case cases[] = {
        {{1, 10, 4}, reg::GPIOB::AFH, 0xFFFFFFFF, 0xFFFFF4FF},
        {{1, 8, 0}, reg::GPIOB::AFH, 0x11111111, 0x11111110},
        {{0, 3, 7}, reg::GPIOA::AFL, 0x00000000, 0x00007000},
        {{2, 7, 9}, reg::GPIOC::AFL, 0x0FFFFFFF, 0x9FFFFFFF},
        {{3, 15, 2}, reg::GPIOD::AFH, 0xFFFFFFFF, 0x2FFFFFFF},
        {{9, 0, 6}, reg::GPIOD::AFL, 0xFFFFFFFF, 0xFFFFFFF6}, // any other port number is port D
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("port {} pin {}", c.args[0], c.args[1]));
        set_reg(c.reg, c.before);
        chip.trace().clear();
        call("GPIO_ConfigPinRemap", c.args);
        EXPECT_THAT(chip.trace().entries(), ElementsAre(R(c.reg, c.before), W(c.reg, c.after)));
    }
}

TEST_F(GpioData, AfioCfgSettingsKeepTheOtherFields)
{
    struct Case {
        const char* function;
        std::vector<uint32_t> args;
        uint32_t before, after;
    };
    const Case cases[] = {
        {"AFIO_ConfigADCExternalTrigRemap", {11}, 0x00E0001F, 0x00E0581F},
        {"AFIO_ConfigADCExternalTrigRemap", {0}, 0x00E0781F, 0x00E0001F},
        {"AFIO_ConfigADCExternalTrigRemap", {15}, 0x00000000, 0x00007800},
        {"AFIO_ConfigSPINSSMode", {0x00400000, 1}, 0x00000000, 0x00400000},
        {"AFIO_ConfigSPINSSMode", {0x00400000, 0}, 0x00E0781F, 0x00A0781F},
        {"AFIO_ConfigSPINSSMode", {0x00200000, 2}, 0x0000001F, 0x0020001F}, // any non-zero mode
        {"AFIO_ConfigIOFlitNum", {0x05}, 0x00E0781F, 0x00E07805},
        {"AFIO_ConfigIOFlitNum", {31}, 0x00000000, 0x0000001F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{}({})", c.function, c.args[0]));
        set_reg(reg::AFIO::CFG, c.before);
        chip.trace().clear();
        call(c.function, c.args);
        EXPECT_THAT(chip.trace().entries(), ElementsAre(R(reg::AFIO::CFG, c.before), W(reg::AFIO::CFG, c.after)));
    }
}

TEST_F(GpioData, DigitalFilterEnablesSitInTheirPortsHalf)
{
    struct Case {
        uint32_t port, pins, cmd;
        uint32_t reg;
        uint32_t before, after;
    };
    const Case cases[] = {
        {1, 0x0001, 1, reg::AFIO::DIGEFT_CFG1, 0x00000000, 0x00010000},
        {0, 0x8001, 1, reg::AFIO::DIGEFT_CFG1, 0x00010000, 0x00018001},
        {0, 0x8001, 0, reg::AFIO::DIGEFT_CFG1, 0xFFFFFFFF, 0xFFFF7FFE},
        {3, 0x8000, 0, reg::AFIO::DIGEFT_CFG2, 0xFFFFFFFF, 0x7FFFFFFF},
        {2, 0x0003, 1, reg::AFIO::DIGEFT_CFG2, 0x80000000, 0x80000003},
        {2, 0x0003, 2, reg::AFIO::DIGEFT_CFG2, 0x0000000F, 0x0000000C}, // only ENABLE enables
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("port {} pins 0x{:04x} cmd {}", c.port, c.pins, c.cmd));
        set_reg(c.reg, c.before);
        chip.trace().clear();
        call("AFIO_DIGEFTEnable", {c.port, c.pins, c.cmd});
        EXPECT_THAT(chip.trace().entries(), ElementsAre(R(c.reg, c.before), W(c.reg, c.after)));
    }
    chip.trace().clear();
    call("AFIO_DIGEFTEnable", {4, 0xFFFF, 1});
    EXPECT_THAT(chip.trace().entries(), IsEmpty()) << "port number 4 names no port";
}

} // namespace
} // namespace veltra::test
