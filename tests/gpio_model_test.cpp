// The GPIO port, AFIO and EXTI models against the register behaviour they promise, driven
// over the bus the way the CPU would reach them, and through their test controls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "veltra/board/chip.h"
#include "veltra/board/models/afio.h"
#include "veltra/board/models/exti.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/register_facts.h"

namespace veltra::test {

namespace reg = board::reg;
using Gpio = reg::GPIO_Module; // register offsets inside a port

namespace {

using board::GpioPort;
using board::PinChange;
using board::ResetKind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class GpioModel : public ::testing::Test {
protected:
    uint32_t rd(uint32_t address) { return chip.bus_read(address); }
    void wr(uint32_t address, uint32_t value) { chip.bus_write(address, value); }

    // Sets one pin's 2-bit PMODE and PUPD fields, the way a driver would.
    void configure(uint32_t port, unsigned pin, uint32_t mode, uint32_t pull = 0, bool open_drain = false)
    {
        wr(port + Gpio::PMODE, (rd(port + Gpio::PMODE) & ~(3u << 2 * pin)) | mode << 2 * pin);
        wr(port + Gpio::PUPD, (rd(port + Gpio::PUPD) & ~(3u << 2 * pin)) | pull << 2 * pin);
        wr(port + Gpio::POTYPE, (rd(port + Gpio::POTYPE) & ~(1u << pin)) | uint32_t(open_drain) << pin);
    }

    board::Chip chip;
    GpioPort& a = chip.gpio('A');
    GpioPort& b = chip.gpio('B');
    GpioPort& d = chip.gpio('D');
};

TEST_F(GpioModel, EveryRegisterStartsAtItsResetValue)
{
    struct Case {
        uint32_t port;
        uint32_t offset;
        uint32_t value;
    };
    const Case cases[] = {
        // Port A: PA13/PA14 on the serial-wire debug function, pulled up / down.
        {reg::GPIOA::kBase, Gpio::PMODE, 0xEBFFFFFF}, {reg::GPIOA::kBase, Gpio::PUPD, 0x24000000}, {reg::GPIOA::kBase, Gpio::AFH, 0xF00FFFFF},
        {reg::GPIOA::kBase, Gpio::AFL, 0xFFFFFFFF},   {reg::GPIOA::kBase, Gpio::SR, 0x0000FFFF},   {reg::GPIOA::kBase, Gpio::POTYPE, 0},
        {reg::GPIOA::kBase, Gpio::POD, 0},            {reg::GPIOA::kBase, Gpio::PLOCK, 0},         {reg::GPIOA::kBase, Gpio::DS, 0},
        {reg::GPIOA::kBase, Gpio::PBSC, 0},           {reg::GPIOA::kBase, Gpio::PBC, 0},
        // The other ports: every pin parked.
        {reg::GPIOB::kBase, Gpio::PMODE, 0xFFFFFFFF}, {reg::GPIOB::kBase, Gpio::PUPD, 0},          {reg::GPIOB::kBase, Gpio::AFH, 0xFFFFFFFF},
        {reg::GPIOC::kBase, Gpio::PMODE, 0xFFFFFFFF}, {reg::GPIOC::kBase, Gpio::AFL, 0xFFFFFFFF},  {reg::GPIOC::kBase, Gpio::SR, 0x0000FFFF},
        {reg::GPIOD::kBase, Gpio::PMODE, 0xFFFFFFFF}, {reg::GPIOD::kBase, Gpio::AFH, 0xFFFFFFFF},  {reg::GPIOD::kBase, Gpio::PID, 0},
        // AFIO and EXTI.
        {reg::AFIO::kBase, 0x00, 0}, {reg::AFIO::kBase, 0x08, 0}, {reg::AFIO::kBase, 0x14, 0}, {reg::AFIO::kBase, 0x18, 0}, {reg::AFIO::kBase, 0x1C, 0},
        {reg::EXTI::kBase, 0x00, 0}, {reg::EXTI::kBase, 0x04, 0}, {reg::EXTI::kBase, 0x08, 0}, {reg::EXTI::kBase, 0x0C, 0}, {reg::EXTI::kBase, 0x10, 0},
        {reg::EXTI::kBase, 0x14, 0}, {reg::EXTI::kBase, 0x18, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rd(c.port + c.offset), c.value) << std::hex << "register at 0x" << c.port + c.offset;
}

TEST_F(GpioModel, ReservedBitsReadAsZero)
{
    wr(reg::GPIOB::POTYPE, 0xFFFFFFFF);
    wr(reg::GPIOB::SR, 0xFFFFFFFF);
    wr(reg::GPIOB::POD, 0xFFFFFFFF);
    wr(reg::GPIOB::DS, 0xFFFFFFFF);
    wr(reg::GPIOB::PID, 0xFFFFFFFF);
    EXPECT_EQ(rd(reg::GPIOB::POTYPE), 0x0000FFFFu);
    EXPECT_EQ(rd(reg::GPIOB::SR), 0x0000FFFFu);
    EXPECT_EQ(rd(reg::GPIOB::POD), 0x0000FFFFu);
    EXPECT_EQ(rd(reg::GPIOB::DS), 0x0000FFFFu);
    EXPECT_EQ(rd(reg::GPIOB::PID), 0u) << "PID is read only; parked pins read 0";

    wr(reg::AFIO::CFG, 0xFFFFFFFF);
    wr(reg::AFIO::kBase + 0x04, 0xFFFFFFFF);
    wr(reg::AFIO::EXTI_CFG2, 0xFFFFFFFF);
    EXPECT_EQ(rd(reg::AFIO::CFG), 0x00E0781Fu);
    EXPECT_EQ(rd(reg::AFIO::kBase + 0x04), 0u);
    EXPECT_EQ(rd(reg::AFIO::EXTI_CFG2), 0x0000FFFFu);
}

// Each mode decides what drives the pad; PID shows the pad (0 in analog mode).
TEST_F(GpioModel, PadFollowsLatchInOutputModesAndTheOutsideInInputMode)
{
    struct Case {
        const char* what;
        uint32_t mode, pull;
        bool open_drain, latch;
        int outside; // -1 undriven
        bool pad, pid;
    };
    const Case cases[] = {
        {"input, driven high", 0, 0, false, false, 1, true, true},
        {"input, driven low, pull-up", 0, 1, false, true, 0, false, false},
        {"input, undriven, pull-up", 0, 1, false, false, -1, true, true},
        {"input, undriven, pull-down", 0, 2, false, true, -1, false, false},
        {"input, undriven, no pull", 0, 0, false, true, -1, false, false},
        {"push-pull output, latch 1", 1, 0, false, true, 0, true, true},
        {"push-pull output, latch 0", 1, 1, false, false, 1, false, false},
        {"open-drain output, latch 0", 1, 1, true, false, 1, false, false},
        {"open-drain output, latch 1, pull-up", 1, 1, true, true, -1, true, true},
        {"open-drain output, latch 1, pulled low outside", 1, 1, true, true, 0, false, false},
        {"alternate function, no peripheral, latch 1", 2, 0, false, true, 0, true, true},
        {"analog, driven high", 3, 1, false, true, 1, true, false},
        {"analog, undriven: pulls are off", 3, 1, false, true, -1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.outside < 0)
            b.release_input(6);
        else
            b.set_input_level(6, c.outside == 1);
        wr(reg::GPIOB::POD, uint32_t(c.latch) << 6);
        configure(reg::GPIOB::kBase, 6, c.mode, c.pull, c.open_drain);
        EXPECT_EQ(b.level(6), c.pad);
        EXPECT_EQ(rd(reg::GPIOB::PID), uint32_t(c.pid) << 6);
    }
}

TEST_F(GpioModel, AlternateFunctionPinCarriesThePeripheralOfItsSelectedFunction)
{
    // PA9 on function 5, as the console sets it up; UART1 drives its TX line idle high.
    wr(reg::GPIOA::AFH, (rd(reg::GPIOA::AFH) & ~0xF0u) | 0x50u);
    configure(reg::GPIOA::kBase, 9, 2, 1);
    a.drive_alternate(9, 5, true);
    EXPECT_TRUE(a.level(9));
    a.drive_alternate(9, 5, false);
    EXPECT_FALSE(a.level(9));
    EXPECT_EQ(rd(reg::GPIOA::PID) & 0x200u, 0u);

    // A peripheral on another function of the pin does not reach it.
    a.drive_alternate(9, 4, true);
    EXPECT_FALSE(a.level(9));
    // Selecting function 4 connects that one instead.
    wr(reg::GPIOA::AFH, (rd(reg::GPIOA::AFH) & ~0xF0u) | 0x40u);
    EXPECT_TRUE(a.level(9));
    // The peripheral's signal does not reach a pin in output mode.
    configure(reg::GPIOA::kBase, 9, 1);
    EXPECT_FALSE(a.level(9));
}

TEST_F(GpioModel, SetAndClearRegistersActOnTheOutputLatch)
{
    wr(reg::GPIOB::POD, 0x00F0);
    wr(reg::GPIOB::PBSC, 0x0003);
    EXPECT_EQ(rd(reg::GPIOB::POD), 0x00F3u);
    wr(reg::GPIOB::PBSC, 0x00100000);
    EXPECT_EQ(rd(reg::GPIOB::POD), 0x00E3u) << "bit 16+n clears pin n";
    wr(reg::GPIOB::PBSC, 0x01000000 | 0x0100);
    EXPECT_EQ(rd(reg::GPIOB::POD), 0x01E3u) << "set wins when one write names a pin twice";
    wr(reg::GPIOB::PBC, 0xFFFF0021);
    EXPECT_EQ(rd(reg::GPIOB::POD), 0x01C2u) << "PBC clears only the pins of its low half";
    chip.bus_write(reg::GPIOB::PBSC + 2, 0x0080, 2);
    EXPECT_EQ(rd(reg::GPIOB::POD), 0x0142u) << "a halfword store to the clear half";
    EXPECT_EQ(rd(reg::GPIOB::PBSC), 0u);
    EXPECT_EQ(rd(reg::GPIOB::PBC), 0u);
}

class GpioLock : public GpioModel {
protected:
    // The port's key sequence: three writes and the read that completes it.
    void key_sequence(uint32_t port, uint32_t pins)
    {
        wr(port + Gpio::PLOCK, 0x10000 | pins);
        wr(port + Gpio::PLOCK, pins);
        wr(port + Gpio::PLOCK, 0x10000 | pins);
        rd(port + Gpio::PLOCK);
    }
};

TEST_F(GpioLock, KeySequenceFreezesTheLockedPinsConfiguration)
{
    configure(reg::GPIOA::kBase, 9, 2, 1);
    key_sequence(reg::GPIOA::kBase, 0x0600);
    EXPECT_EQ(rd(reg::GPIOA::PLOCK), 0x00010600u);
    EXPECT_EQ(a.locked_pins(), 0x0600);

    const uint32_t pmode = rd(reg::GPIOA::PMODE);
    wr(reg::GPIOA::PMODE, 0);
    EXPECT_EQ(rd(reg::GPIOA::PMODE), pmode & 0x003C0000u) << "pins 9 and 10 keep their mode";
    wr(reg::GPIOA::PUPD, 0);
    EXPECT_EQ(rd(reg::GPIOA::PUPD), 0x00040000u);
    wr(reg::GPIOA::AFH, 0);
    EXPECT_EQ(rd(reg::GPIOA::AFH), 0x00000FF0u);
    for (uint32_t reg : {Gpio::POTYPE, Gpio::SR, Gpio::DS}) {
        const uint32_t before = rd(reg::GPIOA::kBase + reg);
        wr(reg::GPIOA::kBase + reg, 0xFFFF & ~before);
        EXPECT_EQ(rd(reg::GPIOA::kBase + reg) & 0x0600, before & 0x0600) << "register +0x" << std::hex << reg;
        EXPECT_EQ(rd(reg::GPIOA::kBase + reg) & ~0x0600u, ~before & 0xF9FFu) << "register +0x" << std::hex << reg;
    }
    // A halfword store to a locked field is kept out as well.
    chip.bus_write(reg::GPIOA::AFH, 0, 2);
    EXPECT_EQ(rd(reg::GPIOA::AFH) & 0x00000FF0u, 0x00000FF0u);
    // The data registers still drive a locked pin; PLOCK itself no longer changes.
    wr(reg::GPIOA::PBSC, 0x0200);
    EXPECT_EQ(rd(reg::GPIOA::POD), 0x0200u);
    key_sequence(reg::GPIOA::kBase, 0x0001);
    wr(reg::GPIOA::PLOCK, 0);
    EXPECT_EQ(rd(reg::GPIOA::PLOCK), 0x00010600u);
}

// What PLOCK reads at each step and whether the pins end up locked, for whole and broken
// sequences. A read is written as R; the value after it is what that read returns.
TEST_F(GpioLock, OnlyTheWholeSequenceEndedByAReadLocks)
{
    constexpr uint64_t R = 1ull << 40; // a read of PLOCK, returning the low 32 bits
    struct Case {
        const char* what;
        std::vector<uint64_t> steps;
        uint16_t locked;
    };
    const Case cases[] = {
        {"set, clear, set, read, read", {0x10600, 0x0600, 0x10600, R | 0x0600, R | 0x10600}, 0x0600},
        {"a read between the writes changes nothing", {0x10600, R | 0x0600, 0x0600, 0x10600, R | 0x0600}, 0x0600},
        {"restarted after a stray write", {0x10001, 0x10002, 0x0002, 0x10002, R | 0x0002}, 0x0002},
        {"no completing read", {0x10600, 0x0600, 0x10600}, 0},
        {"pin bits differ", {0x10600, 0x0600, 0x10400, R | 0x0400}, 0},
        {"key clear missing", {0x10600, 0x10600, 0x10600, R | 0x0600}, 0},
        {"key set first missing", {0x0600, 0x10600, 0x0600, R | 0x0600}, 0},
        {"a write before the read", {0x10600, 0x0600, 0x10600, 0x10600, R | 0x0600, R | 0x0600}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& port_c = chip.gpio('C');
        port_c.reset(ResetKind::Peripheral);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const uint64_t step = c.steps[i];
            if (step & R)
                EXPECT_EQ(rd(reg::GPIOC::PLOCK), uint32_t(step)) << "read at step " << i + 1;
            else
                wr(reg::GPIOC::PLOCK, uint32_t(step));
        }
        EXPECT_EQ(port_c.locked_pins(), c.locked);
        // Locked pins keep their reset mode (3) when 0 is written.
        uint32_t kept = 0;
        for (unsigned pin = 0; pin < 16; ++pin)
            if ((c.locked >> pin) & 1) kept |= 3u << 2 * pin;
        wr(reg::GPIOC::PMODE, 0);
        EXPECT_EQ(rd(reg::GPIOC::PMODE), kept);
    }
}

TEST_F(GpioLock, ResetPulseUnlocksAndRestoresTheResetState)
{
    configure(reg::GPIOB::kBase, 0, 1);
    wr(reg::GPIOB::PBSC, 1);
    key_sequence(reg::GPIOB::kBase, 0x0001);
    ASSERT_EQ(b.locked_pins(), 0x0001);
    ASSERT_TRUE(b.level(0));

    b.reset(ResetKind::Peripheral);
    EXPECT_EQ(b.locked_pins(), 0);
    EXPECT_EQ(rd(reg::GPIOB::PLOCK), 0u);
    EXPECT_EQ(rd(reg::GPIOB::PMODE), 0xFFFFFFFFu);
    EXPECT_EQ(rd(reg::GPIOB::POD), 0u);
    EXPECT_FALSE(b.level(0));
    wr(reg::GPIOB::PMODE, 0x1);
    EXPECT_EQ(rd(reg::GPIOB::PMODE), 0x1u);
}

TEST_F(GpioModel, PortDHasNoPinsOneToThree)
{
    EXPECT_EQ(d.available_pins(), 0xFFF1);
    EXPECT_EQ(b.available_pins(), 0xFFFF);
    // Its registers store every field; the pins without a pad just never show a level.
    wr(reg::GPIOD::PMODE, 0x55555555);
    EXPECT_EQ(rd(reg::GPIOD::PMODE), 0x55555555u);
    wr(reg::GPIOD::POD, 0xFFFF);
    EXPECT_EQ(rd(reg::GPIOD::PID), 0xFFF1u);
    EXPECT_EQ(d.levels(), 0xFFF1);
    for (unsigned pin : {1u, 2u, 3u}) {
        EXPECT_THAT([&] { d.level(pin); },
                    ::testing::ThrowsMessage<std::out_of_range>(HasSubstr("GPIOD has no pin")));
        EXPECT_THROW(d.set_input_level(pin, true), std::out_of_range);
    }
    EXPECT_THROW(b.level(16), std::out_of_range);
    for (const auto& c : d.changes()) EXPECT_TRUE(c.pin == 0 || c.pin >= 4) << int(c.pin);
}

TEST_F(GpioModel, EveryPadChangeIsRecordedWithItsTime)
{
    // PB0 as an LED output, driven by the set and clear registers; PB5 an input.
    configure(reg::GPIOB::kBase, 0, 1);
    configure(reg::GPIOB::kBase, 5, 0);
    chip.advance_time(1000);
    const uint64_t t0 = chip.now_ps();
    wr(reg::GPIOB::PBSC, 0x1);
    chip.advance_time(500);
    wr(reg::GPIOB::PBSC, 0x1); // already high: no change
    b.set_input_level(5, true);
    chip.advance_time(250);
    wr(reg::GPIOB::PBC, 0x1);
    b.reset(ResetKind::Peripheral); // PB5 parked: the outside level stays, pulls are off

    EXPECT_THAT(b.changes(), ElementsAre(PinChange{t0, 'B', 0, true}, PinChange{t0 + 500, 'B', 5, true},
                                         PinChange{t0 + 750, 'B', 0, false}));
    b.clear_changes();
    EXPECT_TRUE(b.changes().empty());
    b.set_input_level(5, false);
    EXPECT_THAT(b.changes(), ElementsAre(PinChange{t0 + 750, 'B', 5, false}));
}

TEST_F(GpioModel, ResetReturnsAPinToItsParkedLevel)
{
    configure(reg::GPIOC::kBase, 12, 1);
    wr(reg::GPIOC::PBSC, 0x1000);
    auto& c = chip.gpio('C');
    ASSERT_TRUE(c.level(12));
    chip.system_reset();
    EXPECT_FALSE(c.level(12));
    ASSERT_FALSE(c.changes().empty());
    EXPECT_EQ(c.changes().back(), (PinChange{chip.now_ps(), 'C', 12, false}));
}

// ---- EXTI -----------------------------------------------------------------------------------

class ExtiModel : public GpioModel {
protected:
    void route(unsigned line, uint32_t port_index)
    {
        const uint32_t reg = reg::AFIO::EXTI_CFG1 + 4 * (line / 4);
        const unsigned shift = 4 * (line % 4);
        wr(reg, (rd(reg) & ~(0xFu << shift)) | port_index << shift);
    }
    board::Exti& exti = chip.exti();
};

TEST_F(ExtiModel, LineDecoderReadsThePortIndex)
{
    auto& afio = chip.afio();
    EXPECT_EQ(afio.exti_source(5), 'A') << "a field at reset selects port A";
    const std::pair<uint32_t, std::optional<char>> cases[] = {
        {0, 'A'}, {1, 'B'}, {2, 'C'}, {3, 'D'}, {4, std::nullopt}, {5, std::nullopt}, {8, std::nullopt}};
    for (const auto& [field, port] : cases) {
        route(5, field);
        EXPECT_EQ(afio.exti_source(5), port) << "field " << field;
        EXPECT_EQ(afio.exti_source(4), 'A') << "neighbour line untouched";
    }
    EXPECT_EQ(afio.exti_source(16), std::nullopt);
}

TEST_F(ExtiModel, SelectedEdgeOfTheRoutedPinSetsPending)
{
    // PC5 as an input on line 5, rising edge, interrupt unmasked.
    auto& c = chip.gpio('C');
    configure(reg::GPIOC::kBase, 5, 0);
    route(5, 2);
    wr(reg::EXTI::IMASK, 1u << 5);
    wr(reg::EXTI::RT_CFG, 1u << 5);

    c.set_input_level(5, false);
    EXPECT_EQ(exti.pending(), 0u);
    b.set_input_level(5, true); // PB5 is not the routed pin
    EXPECT_EQ(exti.pending(), 0u);
    c.set_input_level(5, true);
    EXPECT_EQ(rd(reg::EXTI::PEND), 1u << 5);

    wr(reg::EXTI::PEND, 0);
    EXPECT_EQ(exti.pending(), 1u << 5) << "writing 0 keeps a pending bit";
    wr(reg::EXTI::PEND, 1u << 5);
    EXPECT_EQ(exti.pending(), 0u) << "writing 1 clears it";

    c.set_input_level(5, false); // falling edge, not selected
    EXPECT_EQ(exti.pending(), 0u);
    wr(reg::EXTI::FT_CFG, 1u << 5);
    c.set_input_level(5, true);
    c.set_input_level(5, false);
    EXPECT_EQ(exti.pending(), 1u << 5);

    // A masked interrupt leaves the pending bit alone.
    wr(reg::EXTI::PEND, 1u << 5);
    wr(reg::EXTI::IMASK, 0);
    c.set_input_level(5, true);
    EXPECT_EQ(exti.pending(), 0u);
}

TEST_F(ExtiModel, AnOutputPinsOwnLevelIsAnEdgeToo)
{
    // The input buffer sees a pin in output mode, so setting its latch triggers the line.
    configure(reg::GPIOA::kBase, 3, 1);
    wr(reg::EXTI::IMASK, 1u << 3);
    wr(reg::EXTI::RT_CFG, 1u << 3);
    wr(reg::GPIOA::PBSC, 1u << 3);
    EXPECT_EQ(exti.pending(), 1u << 3);
}

TEST_F(ExtiModel, SoftwareTriggerSetsPendingOfAnUnmaskedLine)
{
    wr(reg::EXTI::SWIE, 0x3);
    EXPECT_EQ(exti.pending(), 0u) << "both lines masked";
    wr(reg::EXTI::SWIE, 0);
    wr(reg::EXTI::IMASK, 0x2);
    wr(reg::EXTI::SWIE, 0x3);
    EXPECT_EQ(exti.pending(), 0x2u);
    wr(reg::EXTI::PEND, 0x2);
    EXPECT_EQ(exti.pending(), 0u);
    EXPECT_EQ(rd(reg::EXTI::SWIE), 0x1u) << "clearing pending ends the line's software trigger";
}

TEST_F(GpioModel, AfioResetPulseClearsRoutingAndSettings)
{
    wr(reg::AFIO::CFG, 0x0020581F);
    wr(reg::AFIO::EXTI_CFG2, 0x0020);
    wr(reg::AFIO::DIGEFT_CFG1, 0x00010000);
    chip.afio().reset(ResetKind::Peripheral);
    for (uint32_t offset : {0x00u, 0x08u, 0x0Cu, 0x10u, 0x14u, 0x18u, 0x1Cu})
        EXPECT_EQ(rd(reg::AFIO::kBase + offset), 0u) << "AFIO +0x" << std::hex << offset;
}

} // namespace
} // namespace veltra::test
