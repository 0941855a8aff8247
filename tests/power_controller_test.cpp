// The power controller model: its register bits, the flags and their clear bits, the
// supervisor outputs, the write protection of CTRL2 and CTRL4, and the wake-up pins watching
// the GPIO pads.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"

#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/power_controller.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {


class PowerControllerModel : public ::testing::Test {
protected:
    void SetUp() override { chip.power_on(); }
    uint32_t rd(uint32_t address) { return chip.bus_read(address); }
    void wr(uint32_t address, uint32_t v) { chip.bus_write(address, v); }
    // The power controller's reset pulse through the clock controller.
    void pulse_reset()
    {
        wr(reg::RCC::APB1PRST, 0x10000000);
        wr(reg::RCC::APB1PRST, 0);
    }
    board::PowerController& pwr() { return chip.pwr(); }
    board::Chip chip;
};

TEST_F(PowerControllerModel, WritesReachOnlyTheDefinedBits)
{
    struct Case {
        uint32_t address;
        uint32_t after_all_ones; // what reads back after writing 0xFFFFFFFF
    };
    const Case cases[] = {
        {reg::PWR::CTRL, 0x03FF0FF3},     {reg::PWR::CTRLSTS, 0x00000B00}, {reg::PWR::CTRL2, 0x00007FFF},
        {reg::PWR::CTRL3, 0x0FFF0280},    {reg::PWR::CTRL4, 0x00000007},   {reg::PWR::CTRL5, 0x0000000C},
        {reg::PWR::CTRL6, 0x0000000C},    {reg::PWR::DBG_CTRL, 0x001FD707},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.address);
        EXPECT_EQ(rd(c.address), c.address == reg::PWR::CTRL4 ? 0x00000004u : 0u) << "reset value";
        wr(c.address, 0xFFFFFFFF);
        EXPECT_EQ(rd(c.address), c.after_all_ones);
        wr(c.address, 0);
        EXPECT_EQ(rd(c.address), c.address == reg::PWR::CTRL4 ? 0x00000004u : 0u) << "RUNF reads 1";
    }
}

struct ProtectionCase {
    const char* what;
    uint32_t address;
    uint32_t settings;      // written first
    uint32_t key_write;     // then this word
    bool protects;
    uint32_t after_key;     // what the register reads after the key write
};

// The key write protects the register and leaves its settings; a protected register ignores
// writes until the block's reset. A wrong key is an ordinary write.
TEST_F(PowerControllerModel, KeyWriteProtectsTheRegisterUntilReset)
{
    const ProtectionCase cases[] = {
        {"CTRL2 key", reg::PWR::CTRL2, 0x00002F5A, 0xA5000000, true, 0x00002F5A},
        {"CTRL2 key with other settings", reg::PWR::CTRL2, 0x00002F5A, 0xA5000400, true, 0x00002F5A},
        {"CTRL2 wrong key", reg::PWR::CTRL2, 0x00002F5A, 0x5A000400, false, 0x00000400},
        {"CTRL2 key one bit off", reg::PWR::CTRL2, 0x00002F5A, 0xA4000400, false, 0x00000400},
        {"CTRL4 key", reg::PWR::CTRL4, 0x00000003, 0x5AA50000, true, 0x00000007},
        {"CTRL4 word one bit off the key", reg::PWR::CTRL4, 0x00000003, 0x5AA50001, false, 0x00000005},
        {"CTRL4 key in the high half only", reg::PWR::CTRL4, 0x00000003, 0x5AA40000, false, 0x00000004},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pulse_reset();
        wr(c.address, c.settings);
        wr(c.address, c.key_write);
        EXPECT_EQ(rd(c.address), c.after_key);
        EXPECT_EQ(c.address == reg::PWR::CTRL2 ? pwr().ctrl2_protected() : pwr().ctrl4_protected(),
                  c.protects);
        wr(c.address, 0x00000001);
        EXPECT_EQ(rd(c.address), c.protects ? c.after_key : (c.address == reg::PWR::CTRL4 ? 0x5u : 0x1u))
            << "a later write";
        pulse_reset();
        EXPECT_FALSE(pwr().ctrl2_protected() || pwr().ctrl4_protected());
        wr(c.address, 0x00000001);
        EXPECT_EQ(rd(c.address), c.address == reg::PWR::CTRL4 ? 0x5u : 0x1u) << "writable after the reset";
    }
    // The protections are separate.
    pulse_reset();
    wr(reg::PWR::CTRL2, 0xA5000000);
    wr(reg::PWR::CTRL4, 0x00000002);
    EXPECT_EQ(rd(reg::PWR::CTRL4), 0x00000006u);
    // A system reset lifts them too.
    chip.system_reset();
    EXPECT_FALSE(pwr().ctrl2_protected());
}

TEST_F(PowerControllerModel, SupervisorOutputsFollowTheSupplyWhileTheirDetectorIsOn)
{
    pwr().supply_below_pvd(true);
    pwr().supply_below_lvr(true);
    EXPECT_EQ(rd(reg::PWR::CTRLSTS) & 0x4, 0u) << "PVD off";
    EXPECT_EQ(rd(reg::PWR::CTRL2) & 0x8000, 0u) << "LVR off";
    wr(reg::PWR::CTRL, 0x00000010);
    wr(reg::PWR::CTRL2, 0x00000400);
    EXPECT_EQ(rd(reg::PWR::CTRLSTS) & 0x4, 0x4u);
    EXPECT_EQ(rd(reg::PWR::CTRL2) & 0x8000, 0x8000u);
    wr(reg::PWR::CTRLSTS, 0);
    wr(reg::PWR::CTRL2, 0x00008400);
    EXPECT_EQ(rd(reg::PWR::CTRLSTS) & 0x4, 0x4u) << "PVDO is read only";
    pwr().supply_below_pvd(false);
    pwr().supply_below_lvr(false);
    EXPECT_EQ(rd(reg::PWR::CTRLSTS) & 0x4, 0u);
    EXPECT_EQ(rd(reg::PWR::CTRL2) & 0x8000, 0u) << "LVRO is read only";
}

struct WakeUpPinCase {
    const char* what;
    uint32_t ctrlsts; // enables and polarity
    char port;
    unsigned pin;
    bool from, to; // the pad's level before and after
    bool wakes;
};

TEST_F(PowerControllerModel, AnEnabledWakeUpPinSetsWkupfOnItsEdge)
{
    const WakeUpPinCase cases[] = {
        {"PA0 rising", 0x00000900, 'A', 0, false, true, true},
        {"PA0 falling, rising selected", 0x00000900, 'A', 0, true, false, false},
        {"PA0 falling", 0x00000100, 'A', 0, true, false, true},
        {"PA0 rising, falling selected", 0x00000100, 'A', 0, false, true, false},
        {"PC13 rising", 0x00000A00, 'C', 13, false, true, true},
        {"PC13 with only pin 1 enabled", 0x00000900, 'C', 13, false, true, false},
        {"PA0 with only pin 2 enabled", 0x00000A00, 'A', 0, false, true, false},
        {"PA1 is no wake-up pin", 0x00000B00, 'A', 1, false, true, false},
        {"PC0 is no wake-up pin", 0x00000B00, 'C', 0, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chip.power_on();
        board::GpioPort& port = chip.gpio(c.port);
        port.set_input_level(c.pin, c.from);
        wr(reg::PWR::CTRLSTS, c.ctrlsts);
        EXPECT_EQ(rd(reg::PWR::CTRLSTS) & 0x1, 0u) << "enabling is no edge";
        port.set_input_level(c.pin, c.to);
        EXPECT_EQ(rd(reg::PWR::CTRLSTS) & 0x1, c.wakes ? 1u : 0u);
    }
}

TEST_F(PowerControllerModel, ClearBitsClearTheirFlagOnlyAndReadZero)
{
    wr(reg::PWR::CTRLSTS, 0x00000900);
    chip.gpio('A').set_input_level(0, true);
    pwr().woke_from_power_down(false);
    ASSERT_EQ(rd(reg::PWR::CTRLSTS) & 0x3, 0x3u);
    wr(reg::PWR::CTRL, 0x00000004);
    EXPECT_EQ(rd(reg::PWR::CTRLSTS) & 0x3, 0x2u) << "CLRWKUPF clears WKUPF only";
    EXPECT_EQ(rd(reg::PWR::CTRL), 0u);
    wr(reg::PWR::CTRL, 0x80000008);
    EXPECT_EQ(rd(reg::PWR::CTRLSTS) & 0x3, 0u) << "CLRDBGPDF";
    EXPECT_EQ(rd(reg::PWR::CTRL), 0u) << "bit 31 is reserved";
    wr(reg::PWR::CTRLSTS, 0x00000903);
    EXPECT_EQ(rd(reg::PWR::CTRLSTS), 0x00000900u) << "the flags are read only";
}

} // namespace
} // namespace veltra::test
