// GPIO driver, pin configuration, on the virtual board: the real Thumb functions against the
// port, AFIO and EXTI models, checked on the register trace and on the models' state.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"

#include "veltra/board/models/afio.h"
#include "veltra/board/models/exti.h"
#include "veltra/board/models/gpio_port.h"

namespace veltra::test {

namespace reg = board::reg;
using Gpio = reg::GPIO_Module; // register offsets inside a port

namespace {

using board::R;
using board::W;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// GPIO_InitType as the firmware lays it out: six 32-bit words.
struct InitRecord {
    uint32_t pin, mode, pull, slew, current, alternate;
    bool operator==(const InitRecord&) const = default;
};

// Where the tests put the record: free RAM above the image's stack.
constexpr uint32_t kRecord = 0x20003000;

// The defaults as the literal values they must be.
constexpr InitRecord kDefaults{0xFFFF, 0, 0, 0, 1, 15};

class GpioDriver : public DriversBoard {
protected:
    void SetUp() override
    {
        DriversBoard::SetUp();
        // The calling order of the driver: clocks of the four ports and AFIO first.
        call("RCC_EnableAPB2PeriphClk", {0x3D, 1});
        chip.trace().clear();
    }

    void init(uint32_t port, const InitRecord& record)
    {
        chip.write_memory(kRecord, &record, sizeof record);
        call("GPIO_InitPeripheral", {port, kRecord});
    }
    void deinit_pin(uint32_t port, uint32_t pins) { call("GPIO_DeInitPin", {port, pins}); }

    // Every access of the driver to a port or AFIO reached a clocked block, out of reset.
    void TearDown() override
    {
        size_t unclocked = 0;
        const board::BusAccess* first = nullptr;
        for (const auto& access : chip.trace().entries()) {
            const uint32_t a = access.address;
            const bool gpio_or_afio = a >= reg::AFIO::kBase && a < reg::GPIOD::kBase + 0x400 && (a < reg::EXTI::kBase || a >= reg::GPIOA::kBase);
            if (gpio_or_afio && access.clock_off && !unclocked++) first = &access;
        }
        EXPECT_EQ(unclocked, 0u) << "first: " << *first;
    }

    board::GpioPort& port(char name) { return chip.gpio(name); }
    uint32_t reg(uint32_t address) { return model_at(address).peek(address & 0x3FF); }
    void set_reg(uint32_t address, uint32_t value) { model_at(address).poke(address & 0x3FF, value); }

    board::RegisterBlock& model_at(uint32_t address)
    {
        return static_cast<board::RegisterBlock&>(*chip.block_at(address));
    }
};

TEST_F(GpioDriver, InitStructFillsTheDefaultsAndTouchesNoRegister)
{
    const InitRecord junk{0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5};
    chip.write_memory(kRecord, &junk, sizeof junk);
    call("GPIO_InitStruct", {kRecord});
    InitRecord r;
    chip.read_memory(kRecord, &r, sizeof r);
    EXPECT_EQ(r, kDefaults);
    EXPECT_THAT(chip.trace().entries(), IsEmpty());
}

TEST_F(GpioDriver, NoPinTouchesNothing)
{
    // Bits 16..31 name no pin of a port: they are ignored, not shifted into other fields.
    for (uint32_t pins : {0x00000000u, 0xFFFF0000u, 0x80000000u}) {
        SCOPED_TRACE(pins);
        init(reg::GPIOB::kBase, {pins, 0x10330012, 1, 1, 1, 7});
        deinit_pin(reg::GPIOA::kBase, pins);
        EXPECT_THAT(chip.trace().entries(), IsEmpty());
    }
}

TEST_F(GpioDriver, HighPinBitsDoNotChangeWhatIsWritten)
{
    init(reg::GPIOB::kBase, {0x0001, 0x10330012, 1, 1, 1, 7});
    const auto one_pin = chip.trace().entries();
    chip.gpio('B').reset(board::ResetKind::Peripheral);
    chip.afio().reset(board::ResetKind::Peripheral);
    chip.exti().reset(board::ResetKind::System);
    chip.trace().clear();
    init(reg::GPIOB::kBase, {0xFFFF0001, 0x10330012, 1, 1, 1, 7});
    EXPECT_EQ(chip.trace().entries(), one_pin);
}

TEST_F(GpioDriver, DefaultsRecordMakesEveryPinAnInputAndKeepsTypeAndAlternateFunction)
{
    set_reg(reg::GPIOB::POTYPE, 0x0000A5A5);
    set_reg(reg::GPIOB::AFL, 0x12345678);
    set_reg(reg::GPIOB::AFH, 0x9ABCDEF0);
    set_reg(reg::GPIOB::PUPD, 0x55555555);
    init(reg::GPIOB::kBase, kDefaults);

    EXPECT_EQ(reg(reg::GPIOB::PMODE), 0u);
    EXPECT_EQ(reg(reg::GPIOB::PUPD), 0u);
    EXPECT_EQ(reg(reg::GPIOB::SR), 0u);
    EXPECT_EQ(reg(reg::GPIOB::DS), 0x0000FFFFu);
    EXPECT_EQ(reg(reg::GPIOB::POTYPE), 0x0000A5A5u);
    EXPECT_EQ(reg(reg::GPIOB::AFL), 0x12345678u);
    EXPECT_EQ(reg(reg::GPIOB::AFH), 0x9ABCDEF0u);

    // One read-modify-write of each register per pin, pin 0 first; nothing else.
    const auto t = accesses(reg::GPIOB::kBase);
    ASSERT_EQ(t.size(), 16u * 8);
    EXPECT_THAT(std::vector(t.begin(), t.begin() + 8),
                ElementsAre(R(reg::GPIOB::PMODE, 0xFFFFFFFF), W(reg::GPIOB::PMODE, 0xFFFFFFFC),
                            R(reg::GPIOB::PUPD, 0x55555555), W(reg::GPIOB::PUPD, 0x55555554),
                            R(reg::GPIOB::SR, 0x0000FFFF), W(reg::GPIOB::SR, 0x0000FFFE),
                            R(reg::GPIOB::DS, 0x00000000), W(reg::GPIOB::DS, 0x00000001)));
    EXPECT_EQ(chip.trace().writes_to(reg::GPIOB::PMODE).back(), 0u);
    EXPECT_THAT(chip.trace().writes_to(reg::GPIOB::POTYPE), IsEmpty());
    EXPECT_THAT(chip.trace().writes_to(reg::GPIOB::AFL), IsEmpty());
    EXPECT_THAT(chip.trace().writes_to(reg::GPIOB::AFH), IsEmpty());
    EXPECT_THAT(accesses(reg::AFIO::kBase), IsEmpty());
    EXPECT_THAT(accesses(reg::EXTI::kBase), IsEmpty());
}

TEST_F(GpioDriver, InputModeKeepsOpenDrainAndAlternateFunctionOfAPin)
{
    init(reg::GPIOB::kBase, {0x0008, 0x12, 0, 0, 1, 7}); // PB3 alternate-function open-drain, function 7
    ASSERT_EQ(reg(reg::GPIOB::AFL), 0xFFFF7FFFu);
    ASSERT_EQ(reg(reg::GPIOB::POTYPE), 0x0008u);
    chip.trace().clear();

    init(reg::GPIOB::kBase, {0x0008, 0x00, 0, 0, 1, 15});
    EXPECT_EQ(reg(reg::GPIOB::PMODE), 0xFFFFFF3Fu);
    EXPECT_EQ(reg(reg::GPIOB::POTYPE), 0x0008u);
    EXPECT_EQ(reg(reg::GPIOB::AFL), 0xFFFF7FFFu);
    EXPECT_THAT(chip.trace().writes_to(reg::GPIOB::POTYPE), IsEmpty());
    EXPECT_THAT(chip.trace().writes_to(reg::GPIOB::AFL), IsEmpty());
}

TEST_F(GpioDriver, AnalogModeWritesTheAlternateFunctionOnlyWhenOneIsNamed)
{
    struct Case {
        uint32_t alternate;
        uint32_t afh;
        size_t afh_writes;
    };
    const Case cases[] = {{15, 0xFFFFFFFF, 0}, {5, 0xFFFFF5FF, 1}, {0, 0xFFFFF0FF, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alternate);
        set_reg(reg::GPIOC::AFH, 0xFFFFFFFF);
        set_reg(reg::GPIOC::POTYPE, 0x0400);
        chip.trace().clear();
        init(reg::GPIOC::kBase, {0x0400, 0x03, 0, 1, 0, c.alternate}); // PC10 analog
        EXPECT_EQ(reg(reg::GPIOC::AFH), c.afh);
        EXPECT_EQ(chip.trace().writes_to(reg::GPIOC::AFH).size(), c.afh_writes);
        EXPECT_EQ(reg(reg::GPIOC::POTYPE), 0x0400u) << "analog keeps the output type";
        EXPECT_EQ((reg(reg::GPIOC::PMODE) >> 20) & 3, 3u);
    }
}

TEST_F(GpioDriver, ConsoleTxPinPA9OnAlternateFunction5)
{
    InitRecord r = kDefaults;
    r.pin = 0x0200;
    r.mode = 0x02; // alternate function, push-pull
    r.pull = 1;
    r.alternate = 5;
    init(reg::GPIOA::kBase, r);

    // Field by field, from port A's reset state.
    EXPECT_EQ((reg(reg::GPIOA::AFH) >> 4) & 0xF, 5u);
    EXPECT_EQ((reg(reg::GPIOA::POTYPE) >> 9) & 1, 0u);
    EXPECT_EQ((reg(reg::GPIOA::PMODE) >> 18) & 3, 2u);
    EXPECT_EQ((reg(reg::GPIOA::PUPD) >> 18) & 3, 1u);
    EXPECT_EQ((reg(reg::GPIOA::SR) >> 9) & 1, 0u);
    EXPECT_EQ((reg(reg::GPIOA::DS) >> 9) & 1, 1u);
    // In the order the steps go, each one read-modify-write; PA13/PA14 keep their reset set-up.
    EXPECT_THAT(accesses(reg::GPIOA::kBase),
                ElementsAre(R(reg::GPIOA::AFH, 0xF00FFFFF), W(reg::GPIOA::AFH, 0xF00FFF5F),
                            R(reg::GPIOA::POTYPE, 0x0000), W(reg::GPIOA::POTYPE, 0x0000),
                            R(reg::GPIOA::PMODE, 0xEBFFFFFF), W(reg::GPIOA::PMODE, 0xEBFBFFFF),
                            R(reg::GPIOA::PUPD, 0x24000000), W(reg::GPIOA::PUPD, 0x24040000),
                            R(reg::GPIOA::SR, 0x0000FFFF), W(reg::GPIOA::SR, 0x0000FDFF),
                            R(reg::GPIOA::DS, 0x00000000), W(reg::GPIOA::DS, 0x00000200)));
    InitRecord after;
    chip.read_memory(kRecord, &after, sizeof after);
    EXPECT_EQ(after, r) << "the record is only read";

    // The console applies the same record to PA10 next; PA9 keeps its set-up.
    r.pin = 0x0400;
    init(reg::GPIOA::kBase, r);
    EXPECT_EQ(reg(reg::GPIOA::AFH), 0xF00FF55Fu);
    EXPECT_EQ(reg(reg::GPIOA::PMODE), 0xEBEBFFFFu);
    EXPECT_EQ(reg(reg::GPIOA::PUPD), 0x24140000u);
    EXPECT_EQ(reg(reg::GPIOA::DS), 0x00000600u);

    // On the pad, PA9 now carries what UART1 drives on function 5.
    port('A').drive_alternate(9, 5, true);
    EXPECT_TRUE(port('A').level(9));
}

// The last pin of AFL, the first and the last of AFH: each function lands in its own four bits
// and every other pin's field keeps its number.
TEST_F(GpioDriver, AlternateFunctionLandsInThePinsOwnFieldOfAflOrAfh)
{
    struct Case {
        uint32_t pin;
        uint32_t mode;
        uint32_t alternate;
        uint32_t afl, afh;
    };
    const Case cases[] = {
        {7, 0x02, 0x5, 0x51234567, 0x89ABCDEF},
        {8, 0x12, 0xA, 0x01234567, 0x89ABCDEA},
        {15, 0x02, 0x6, 0x01234567, 0x69ABCDEF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "PB" << c.pin);
        set_reg(reg::GPIOB::AFL, 0x01234567);
        set_reg(reg::GPIOB::AFH, 0x89ABCDEF);
        chip.trace().clear();
        init(reg::GPIOB::kBase, {1u << c.pin, c.mode, 0, 0, 1, c.alternate});
        EXPECT_EQ(reg(reg::GPIOB::AFL), c.afl);
        EXPECT_EQ(reg(reg::GPIOB::AFH), c.afh);
        const uint32_t written = c.pin < 8 ? reg::GPIOB::AFL : reg::GPIOB::AFH;
        const uint32_t other = c.pin < 8 ? reg::GPIOB::AFH : reg::GPIOB::AFL;
        EXPECT_EQ(chip.trace().writes_to(written).size(), 1u);
        EXPECT_THAT(chip.trace().writes_to(other), IsEmpty());
    }
}

// PA14 leaves reset with pull-down (code 2). Setting pull-up or no pull replaces the whole
// two-bit field: neither a leftover bit nor the reserved code 3 remains, and PA13's pull-up stays.
TEST_F(GpioDriver, ChangingThePullReplacesTheWholeField)
{
    struct Case {
        const char* what;
        uint32_t pull;
        uint32_t pupd;
    };
    const Case cases[] = {
        {"pull-up", 1, 0x14000000},
        {"no pull", 0, 0x04000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        port('A').reset(board::ResetKind::Peripheral);
        ASSERT_EQ(reg(reg::GPIOA::PUPD), 0x24000000u) << "PA13 pull-up, PA14 pull-down";
        chip.trace().clear();
        init(reg::GPIOA::kBase, {0x4000, 0x00, c.pull, 0, 1, 15});
        EXPECT_THAT(chip.trace().writes_to(reg::GPIOA::PUPD), ElementsAre(c.pupd));
    }
}

TEST_F(GpioDriver, ExtiCodeOnPC5RoutesTheLineAndSetsItsTriggers)
{
    set_reg(reg::GPIOC::POTYPE, 0x0020);
    set_reg(reg::GPIOC::AFL, 0xFF3FFFFF);
    set_reg(reg::EXTI::EMASK, 0x00000020); // both cleared by the call
    set_reg(reg::EXTI::FT_CFG, 0x00000021);
    set_reg(reg::AFIO::EXTI_CFG2, 0x0000F00F); // lines 4 and 7 stay
    init(reg::GPIOC::kBase, {0x0020, 0x10110000, 0, 0, 1, 15});

    EXPECT_EQ((reg(reg::GPIOC::PMODE) >> 10) & 3, 0u) << "PC5 is an input";
    EXPECT_EQ(reg(reg::GPIOC::POTYPE), 0x0020u);
    EXPECT_EQ(reg(reg::GPIOC::AFL), 0xFF3FFFFFu);
    EXPECT_EQ(reg(reg::AFIO::EXTI_CFG2), 0x0000F02Fu);
    EXPECT_EQ(reg(reg::EXTI::IMASK), 0x20u);
    EXPECT_EQ(reg(reg::EXTI::EMASK), 0x00u);
    EXPECT_EQ(reg(reg::EXTI::RT_CFG), 0x20u);
    EXPECT_EQ(reg(reg::EXTI::FT_CFG), 0x01u);
    EXPECT_THAT(chip.trace().writes_to(reg::GPIOC::POTYPE), IsEmpty());
    EXPECT_THAT(chip.trace().writes_to(reg::GPIOC::AFL), IsEmpty());

    // The routing comes after the pin, each register one read-modify-write, IMASK first.
    std::vector<board::BusAccess> routing = accesses(reg::AFIO::kBase);
    const auto exti = accesses(reg::EXTI::kBase);
    routing.insert(routing.end(), exti.begin(), exti.end());
    EXPECT_THAT(routing, ElementsAre(R(reg::AFIO::EXTI_CFG2, 0xF00F), W(reg::AFIO::EXTI_CFG2, 0xF02F), R(reg::EXTI::IMASK, 0),
                                     W(reg::EXTI::IMASK, 0x20), R(reg::EXTI::EMASK, 0x20), W(reg::EXTI::EMASK, 0), R(reg::EXTI::RT_CFG, 0),
                                     W(reg::EXTI::RT_CFG, 0x20), R(reg::EXTI::FT_CFG, 0x21), W(reg::EXTI::FT_CFG, 0x01)));
    EXPECT_EQ(chip.trace().entries().front(), R(reg::GPIOC::PMODE, 0xFFFFFFFF)) << "the pin comes first";

    // And the line works: a rising edge on PC5 leaves line 5 pending.
    port('C').set_input_level(5, false);
    port('C').set_input_level(5, true);
    EXPECT_EQ(chip.exti().pending(), 0x20u);
}

TEST_F(GpioDriver, ExtiRoutingWritesThePortIndex)
{
    struct Case {
        uint32_t port;
        uint32_t index;
    };
    // Any block that is not port A, B or C is routed as port D.
    const Case cases[] = {{reg::GPIOA::kBase, 0}, {reg::GPIOB::kBase, 1}, {reg::GPIOC::kBase, 2}, {reg::GPIOD::kBase, 3}, {reg::SPI1::kBase, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        set_reg(reg::AFIO::EXTI_CFG1, 0xFFFF);
        set_reg(reg::AFIO::EXTI_CFG4, 0xFFFF);
        init(c.port, {0x8001, 0x10000000 | 0x00300000 | 0x00030000, 0, 0, 1, 15});
        EXPECT_EQ(reg(reg::AFIO::EXTI_CFG1), 0xFFF0u | c.index);
        EXPECT_EQ(reg(reg::AFIO::EXTI_CFG4), 0x0FFFu | c.index << 12);
        EXPECT_EQ(reg(reg::EXTI::IMASK), 0x8001u);
        EXPECT_EQ(reg(reg::EXTI::EMASK), 0x8001u);
        EXPECT_EQ(reg(reg::EXTI::RT_CFG), 0x8001u);
        EXPECT_EQ(reg(reg::EXTI::FT_CFG), 0x8001u);
    }
}

TEST_F(GpioDriver, ModeWithoutExtiFlagLeavesTheExtiBlocksAlone)
{
    init(reg::GPIOB::kBase, {0x0030, 0x00330001, 0, 0, 1, 15}); // line bits without GPIO_MODE_EXTI
    EXPECT_THAT(accesses(reg::AFIO::kBase), IsEmpty());
    EXPECT_THAT(accesses(reg::EXTI::kBase), IsEmpty());
    EXPECT_EQ((reg(reg::GPIOB::PMODE) >> 8) & 0xF, 0x5u) << "PMODE still from bits 1..0";
    EXPECT_THAT(chip.trace().writes_to(reg::GPIOB::POTYPE), IsEmpty()) << "not an exact output code";
}

TEST_F(GpioDriver, FieldValuesAreShiftedInUnmasked)
{
    // Pull 5, slew 2, drive 2 and function 0x15 on PB3 and PB9: each pin's own field is
    // cleared and the whole value ORed in at its shift, so the wide bits reach the next pin.
    for (uint32_t offset : {Gpio::PUPD, Gpio::SR, Gpio::DS, Gpio::AFL, Gpio::AFH}) set_reg(reg::GPIOB::kBase + offset, 0);
    init(reg::GPIOB::kBase, {0x0208, 0x02, 5, 2, 2, 0x15});
    EXPECT_THAT(chip.trace().writes_to(reg::GPIOB::PUPD), ElementsAre(0x00000140u, 0x00140140u));
    EXPECT_THAT(chip.trace().writes_to(reg::GPIOB::SR), ElementsAre(0x0010u, 0x0410u));
    EXPECT_THAT(chip.trace().writes_to(reg::GPIOB::DS), ElementsAre(0x0010u, 0x0410u));
    EXPECT_THAT(chip.trace().writes_to(reg::GPIOB::AFL), ElementsAre(0x00015000u));
    EXPECT_THAT(chip.trace().writes_to(reg::GPIOB::AFH), ElementsAre(0x00000150u));

    // Analog mode compares the whole number with 15: 0x1F names a function and is written.
    set_reg(reg::GPIOC::AFH, 0);
    init(reg::GPIOC::kBase, {0x0400, 0x03, 0, 1, 0, 0x1F}); // PC10
    EXPECT_THAT(chip.trace().writes_to(reg::GPIOC::AFH), ElementsAre(0x00001F00u));
}

TEST_F(GpioDriver, SeveralPinsAreConfiguredOneAtATimeInAscendingOrder)
{
    init(reg::GPIOD::kBase, {0x0810, 0x01, 0, 0, 1, 15}); // PD4 and PD11, the LED pin, push-pull outputs
    EXPECT_THAT(chip.trace().writes_to(reg::GPIOD::PMODE), ElementsAre(0xFFFFFDFFu, 0xFF7FFDFFu));
    EXPECT_THAT(chip.trace().writes_to(reg::GPIOD::POTYPE), ElementsAre(0u, 0u));
    EXPECT_THAT(chip.trace().writes_to(reg::GPIOD::DS), ElementsAre(0x0010u, 0x0810u));
    chip.bus_write(reg::GPIOD::POD, 0x0800);
    EXPECT_TRUE(port('D').level(11)) << "the output drives its latch";
}

// ---- parking pins -----------------------------------------------------------------------------

TEST_F(GpioDriver, DeInitPinParksAPinStepByStep)
{
    // PB13 as a pulled-up open-drain output, latch high, function 9, line 13 routed to port C.
    set_reg(reg::GPIOB::PMODE, 0x04000000);
    set_reg(reg::GPIOB::POTYPE, 0x2000);
    set_reg(reg::GPIOB::PUPD, 0x04000000);
    set_reg(reg::GPIOB::POD, 0x2000);
    set_reg(reg::GPIOB::SR, 0x0000);
    set_reg(reg::GPIOB::DS, 0x2000);
    set_reg(reg::GPIOB::AFH, 0x00900000);
    set_reg(reg::AFIO::EXTI_CFG4, 0x0020);
    deinit_pin(reg::GPIOB::kBase, 0x2000);

    EXPECT_THAT(chip.trace().entries(),
                ElementsAre(R(reg::GPIOB::PMODE, 0x04000000), W(reg::GPIOB::PMODE, 0x0C000000),
                            R(reg::GPIOB::POTYPE, 0x2000), W(reg::GPIOB::POTYPE, 0x0000),
                            R(reg::GPIOB::PUPD, 0x04000000), W(reg::GPIOB::PUPD, 0x00000000),
                            R(reg::GPIOB::POD, 0x2000), W(reg::GPIOB::POD, 0x0000),
                            R(reg::GPIOB::SR, 0x0000), W(reg::GPIOB::SR, 0x2000),
                            R(reg::GPIOB::DS, 0x2000), W(reg::GPIOB::DS, 0x0000),
                            R(reg::GPIOB::AFH, 0x00900000), W(reg::GPIOB::AFH, 0x00F00000),
                            R(reg::AFIO::EXTI_CFG4, 0x0020)));
    EXPECT_FALSE(port('B').level(13));
}

TEST_F(GpioDriver, DeInitPinPutsTheDebugPinsBackOnSerialWire)
{
    // PA13 and PA14 taken over as outputs, then parked.
    init(reg::GPIOA::kBase, {0x6000, 0x11, 2, 0, 0, 3});
    set_reg(reg::GPIOA::POD, 0x6000);
    chip.trace().clear();
    deinit_pin(reg::GPIOA::kBase, 0x6000);

    EXPECT_EQ((reg(reg::GPIOA::PMODE) >> 26) & 0xF, 0xAu) << "both in alternate-function mode";
    EXPECT_EQ((reg(reg::GPIOA::AFH) >> 20) & 0xFF, 0x00u) << "both on function 0";
    EXPECT_EQ((reg(reg::GPIOA::PUPD) >> 26) & 0xF, 0x9u) << "PA13 pulled up, PA14 pulled down";
    // Which is where port A comes out of reset.
    EXPECT_EQ(reg(reg::GPIOA::PMODE), 0xEBFFFFFFu);
    EXPECT_EQ(reg(reg::GPIOA::PUPD), 0x24000000u);
    EXPECT_EQ(reg(reg::GPIOA::AFH), 0xF00FFFFFu);
    EXPECT_EQ(reg(reg::GPIOA::POTYPE) & 0x6000, 0u);
    EXPECT_EQ(reg(reg::GPIOA::POD) & 0x6000, 0u);
    EXPECT_EQ(reg(reg::GPIOA::SR) & 0x6000, 0x6000u);
    EXPECT_EQ(reg(reg::GPIOA::DS) & 0x6000, 0u);
    // PA13: analog first, the mode cleared in one write and set to 2 in a second.
    const auto pmode = chip.trace().writes_to(reg::GPIOA::PMODE);
    ASSERT_EQ(pmode.size(), 6u);
    EXPECT_EQ((pmode[0] >> 26) & 3, 3u);
    EXPECT_EQ((pmode[1] >> 26) & 3, 0u);
    EXPECT_EQ((pmode[2] >> 26) & 3, 2u);
}

TEST_F(GpioDriver, DeInitPinOnPA14ParksThenRestoresTheDebugFunctionStepByStep)
{
    // PA14 taken over as an open-drain output, latch high, function 3, its line 14 armed.
    set_reg(reg::GPIOA::PMODE, 0xDBFFFFFF);
    set_reg(reg::GPIOA::POTYPE, 0x4000);
    set_reg(reg::GPIOA::PUPD, 0x04000000);
    set_reg(reg::GPIOA::POD, 0x4000);
    set_reg(reg::GPIOA::SR, 0xBFFF);
    set_reg(reg::GPIOA::DS, 0x4000);
    set_reg(reg::GPIOA::AFH, 0xF30FFFFF);
    for (uint32_t r : {reg::EXTI::IMASK, reg::EXTI::EMASK, reg::EXTI::RT_CFG, reg::EXTI::FT_CFG}) set_reg(r, 0x4000);
    deinit_pin(reg::GPIOA::kBase, 0x4000);

    // The parking steps, then the mode cleared and set to alternate function in two writes,
    // the pull-down, function 0, and the release of line 14 (its field reads 0: port A).
    EXPECT_THAT(chip.trace().entries(),
                ElementsAre(R(reg::GPIOA::PMODE, 0xDBFFFFFF), W(reg::GPIOA::PMODE, 0xFBFFFFFF),
                            R(reg::GPIOA::POTYPE, 0x4000), W(reg::GPIOA::POTYPE, 0x0000),
                            R(reg::GPIOA::PUPD, 0x04000000), W(reg::GPIOA::PUPD, 0x04000000),
                            R(reg::GPIOA::POD, 0x4000), W(reg::GPIOA::POD, 0x0000),
                            R(reg::GPIOA::SR, 0xBFFF), W(reg::GPIOA::SR, 0xFFFF),
                            R(reg::GPIOA::DS, 0x4000), W(reg::GPIOA::DS, 0x0000),
                            R(reg::GPIOA::PMODE, 0xFBFFFFFF), W(reg::GPIOA::PMODE, 0xCBFFFFFF),
                            R(reg::GPIOA::PMODE, 0xCBFFFFFF), W(reg::GPIOA::PMODE, 0xEBFFFFFF),
                            R(reg::GPIOA::PUPD, 0x04000000), W(reg::GPIOA::PUPD, 0x24000000),
                            R(reg::GPIOA::AFH, 0xF30FFFFF), W(reg::GPIOA::AFH, 0xF00FFFFF),
                            R(reg::AFIO::EXTI_CFG4, 0), R(reg::AFIO::EXTI_CFG4, 0), W(reg::AFIO::EXTI_CFG4, 0),
                            R(reg::EXTI::IMASK, 0x4000), W(reg::EXTI::IMASK, 0), R(reg::EXTI::EMASK, 0x4000), W(reg::EXTI::EMASK, 0),
                            R(reg::EXTI::RT_CFG, 0x4000), W(reg::EXTI::RT_CFG, 0), R(reg::EXTI::FT_CFG, 0x4000), W(reg::EXTI::FT_CFG, 0)));
}

TEST_F(GpioDriver, DeInitPinParksPB13LikeAnyOtherPin)
{
    init(reg::GPIOB::kBase, {0x2000, 0x02, 1, 0, 1, 0});
    deinit_pin(reg::GPIOB::kBase, 0x2000);
    EXPECT_EQ((reg(reg::GPIOB::PMODE) >> 26) & 3, 3u);
    EXPECT_EQ((reg(reg::GPIOB::AFH) >> 20) & 0xF, 0xFu);
    EXPECT_EQ((reg(reg::GPIOB::PUPD) >> 26) & 3, 0u);
}

TEST_F(GpioDriver, DeInitPinReleasesTheExtiLineOnlyWhenThisPortOwnsIt)
{
    struct Case {
        const char* what;
        uint32_t field;
        uint32_t cfg_after;
        uint32_t bits_after;
    };
    const Case cases[] = {
        {"line 3 routed to port A", 0x0, 0x0777, 0x88},
        {"line 3 routed to port B", 0x1, 0x0777, 0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_reg(reg::AFIO::EXTI_CFG1, 0x0777 | c.field << 12);
        for (uint32_t r : {reg::EXTI::IMASK, reg::EXTI::EMASK, reg::EXTI::RT_CFG, reg::EXTI::FT_CFG}) set_reg(r, 0x88);
        chip.trace().clear();
        deinit_pin(reg::GPIOB::kBase, 0x0008);
        EXPECT_EQ(reg(reg::AFIO::EXTI_CFG1), c.cfg_after);
        for (uint32_t r : {reg::EXTI::IMASK, reg::EXTI::EMASK, reg::EXTI::RT_CFG, reg::EXTI::FT_CFG}) EXPECT_EQ(reg(r), c.bits_after);
        EXPECT_EQ(accesses(reg::EXTI::kBase).size(), c.bits_after == 0x88 ? 0u : 8u);
    }
    // The release order: the routing field, then IMASK, EMASK, RT_CFG, FT_CFG.
    std::vector<board::BusAccess> release = accesses(reg::AFIO::kBase);
    const auto exti = accesses(reg::EXTI::kBase);
    release.insert(release.end(), exti.begin(), exti.end());
    EXPECT_THAT(release, ElementsAre(R(reg::AFIO::EXTI_CFG1, 0x1777), R(reg::AFIO::EXTI_CFG1, 0x1777),
                                     W(reg::AFIO::EXTI_CFG1, 0x0777), R(reg::EXTI::IMASK, 0x88), W(reg::EXTI::IMASK, 0x80),
                                     R(reg::EXTI::EMASK, 0x88), W(reg::EXTI::EMASK, 0x80), R(reg::EXTI::RT_CFG, 0x88),
                                     W(reg::EXTI::RT_CFG, 0x80), R(reg::EXTI::FT_CFG, 0x88), W(reg::EXTI::FT_CFG, 0x80)));
}

TEST_F(GpioDriver, DeInitPinOnPortAReleasesEveryLineWhoseFieldReadsZero)
{
    // Nothing ever routed line 4; its field reads 0, which is port A.
    set_reg(reg::EXTI::IMASK, 0x30);
    set_reg(reg::EXTI::RT_CFG, 0x30);
    set_reg(reg::AFIO::EXTI_CFG2, 0x0020);
    deinit_pin(reg::GPIOA::kBase, 0x0030);
    EXPECT_EQ(reg(reg::EXTI::IMASK), 0x20u) << "line 4 released, line 5 belongs to port C";
    EXPECT_EQ(reg(reg::EXTI::RT_CFG), 0x20u);
    EXPECT_EQ(reg(reg::AFIO::EXTI_CFG2), 0x0020u);
}

// ---- reset pulses -------------------------------------------------------------------------------

TEST_F(GpioDriver, DeInitPulsesThePortsResetInTheClockController)
{
    struct Case {
        uint32_t port;
        uint32_t bit;
    };
    const Case cases[] = {{reg::GPIOA::kBase, 0x04}, {reg::GPIOB::kBase, 0x08}, {reg::GPIOC::kBase, 0x10}, {reg::GPIOD::kBase, 0x20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        chip.trace().clear();
        call("GPIO_DeInit", {c.port});
        EXPECT_THAT(chip.trace().entries(), ElementsAre(R(reg::RCC::APB2PRST, 0), W(reg::RCC::APB2PRST, c.bit),
                                                        R(reg::RCC::APB2PRST, c.bit), W(reg::RCC::APB2PRST, 0)));
    }
    chip.trace().clear();
    call("GPIO_DeInit", {reg::SPI1::kBase});
    EXPECT_THAT(chip.trace().entries(), IsEmpty()) << "not a port: nothing happens";
}

TEST_F(GpioDriver, AfioInitDefaultPulsesTheAfioReset)
{
    call("GPIO_AFIOInitDefault");
    EXPECT_THAT(chip.trace().entries(), ElementsAre(R(reg::RCC::APB2PRST, 0), W(reg::RCC::APB2PRST, 0x01),
                                                    R(reg::RCC::APB2PRST, 0x01), W(reg::RCC::APB2PRST, 0)));
}

TEST_F(GpioDriver, DeInitReturnsExactlyThatPortToItsResetStateAndUnlocksIt)
{
    // PB0 as an LED output, lit and locked; PC12 lit too.
    init(reg::GPIOB::kBase, {0x0001, 0x01, 0, 0, 1, 15});
    init(reg::GPIOC::kBase, {0x1000, 0x01, 0, 0, 1, 15});
    chip.bus_write(reg::GPIOB::kBase + 0x18, 0x0001);
    chip.bus_write(reg::GPIOC::kBase + 0x18, 0x1000);
    for (uint32_t w : {0x10001u, 0x00001u, 0x10001u}) chip.bus_write(reg::GPIOB::PLOCK, w);
    chip.bus_read(reg::GPIOB::PLOCK);
    ASSERT_EQ(port('B').locked_pins(), 0x0001);
    ASSERT_TRUE(port('B').level(0));

    call("GPIO_DeInit", {reg::GPIOB::kBase});
    EXPECT_EQ(port('B').locked_pins(), 0);
    const std::pair<uint32_t, uint32_t> reset_values[] = {
        {Gpio::PMODE, 0xFFFFFFFF}, {Gpio::POTYPE, 0}, {Gpio::SR, 0xFFFF}, {Gpio::PUPD, 0}, {Gpio::POD, 0},
        {Gpio::PLOCK, 0},          {Gpio::AFL, 0xFFFFFFFF},        {Gpio::AFH, 0xFFFFFFFF}, {Gpio::DS, 0}};
    for (const auto& [offset, value] : reset_values)
        EXPECT_EQ(reg(reg::GPIOB::kBase + offset), value) << "GPIOB +0x" << std::hex << offset;
    EXPECT_FALSE(port('B').level(0)) << "the LED goes out";
    EXPECT_TRUE(port('C').level(12)) << "another port keeps its state";
    EXPECT_EQ(reg(reg::GPIOC::POD), 0x1000u);
}

TEST_F(GpioDriver, AfioInitDefaultClearsRoutingAndSettingsButNotTheExtiBlock)
{
    init(reg::GPIOC::kBase, {0x0020, 0x10110000, 0, 0, 1, 15}); // PC5 on line 5
    chip.bus_write(reg::AFIO::kBase + 0x00, 0x0020581F);
    chip.bus_write(reg::AFIO::kBase + 0x18, 0x00010001);
    chip.bus_write(reg::AFIO::kBase + 0x1C, 0x80000000);
    call("GPIO_AFIOInitDefault");
    for (uint32_t offset : {0x00u, 0x08u, 0x0Cu, 0x10u, 0x14u, 0x18u, 0x1Cu})
        EXPECT_EQ(reg(reg::AFIO::kBase + offset), 0u) << "AFIO +0x" << std::hex << offset;
    EXPECT_EQ(reg(reg::EXTI::IMASK), 0x20u);
    EXPECT_EQ(reg(reg::EXTI::RT_CFG), 0x20u);
}

} // namespace
} // namespace veltra::test
