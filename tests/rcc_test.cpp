// Clock and reset controller driver on the virtual board: the clock readout, the clock gates,
// the reset pulses, the reset sources, the status flags and the clock interrupts.
#include "board_fixture.h"

#include "veltra/board/models/clock_controller.h"

namespace veltra::test {
namespace {

using board::R;
using board::W;
using ::testing::ElementsAre;

constexpr uint32_t kRcc = 0x40021000;
constexpr uint32_t kCtrl = 0x00;
constexpr uint32_t kCfg = 0x04;
constexpr uint32_t kClkint = 0x08;
constexpr uint32_t kApb2prst = 0x0C;
constexpr uint32_t kApb1prst = 0x10;
constexpr uint32_t kAhbpclken = 0x14;
constexpr uint32_t kApb2pclken = 0x18;
constexpr uint32_t kApb1pclken = 0x1C;
constexpr uint32_t kLsctrl = 0x20;
constexpr uint32_t kCtrlsts = 0x24;
constexpr uint32_t kAhbprst = 0x28;
constexpr uint32_t kCfg2 = 0x2C;
constexpr uint32_t kCfg3 = 0x30;
constexpr uint32_t kEmcctrl = 0x34;

// Where the tests put the RCC_ClocksType record: free RAM above the image's stack.
constexpr uint32_t kRecord = 0x20003000;

struct Clocks {
    uint32_t sysclk, hclk, pclk1, pclk2, adc_pll, adc_hclk;
    bool operator==(const Clocks&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Clocks& c)
{
    return os << "{SYSCLK " << c.sysclk << ", HCLK " << c.hclk << ", PCLK1 " << c.pclk1
              << ", PCLK2 " << c.pclk2 << ", ADC PLL " << c.adc_pll << ", ADC HCLK "
              << c.adc_hclk << "}";
}

class RccTest : public DriversBoard {
protected:
    board::ClockController& rcc() { return chip.rcc(); }
    uint32_t reg(uint32_t offset) { return rcc().peek(offset); }
    void set_reg(uint32_t offset, uint32_t v) { rcc().poke(offset, v); }

    // Runs RCC_GetClocksFreqValue on a record in board RAM prefilled with a pattern, and
    // reads the record back.
    Clocks clocks()
    {
        const uint32_t fill[6] = {0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5,
                                  0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5};
        chip.write_memory(kRecord, fill, sizeof fill);
        call("RCC_GetClocksFreqValue", {kRecord});
        Clocks c;
        chip.read_memory(kRecord, &c, sizeof c);
        return c;
    }
};

// ---- clock readout ------------------------------------------------------------------------------

TEST_F(RccTest, ReadoutOfTheStartUpTreeReadsCfgEightTimesAndCfg2Twice)
{
    // PLL x8 from HSI, switched to and confirmed, APB1 /2; CFG2 as the start-up leaves it.
    set_reg(kCfg, 0x00054402);
    set_reg(kCfg2, 0x00003800);
    chip.trace().clear();

    EXPECT_EQ(clocks(), (Clocks{64000000, 64000000, 32000000, 64000000, 64000000, 64000000}));

    std::vector<board::BusAccess> expected(8, R(kRcc + kCfg, 0x00054402));
    expected.push_back(R(kRcc + kCfg2, 0x00003800));
    expected.push_back(R(kRcc + kCfg2, 0x00003800));
    EXPECT_EQ(chip.trace().entries(), expected);
}

// ---- clock gates ----------------------------------------------------------------------------------

TEST_F(RccTest, ThreeApb2ClocksInOneWriteKeepTheOtherBits)
{
    set_reg(kApb2pclken, 0x00000100);
    call("RCC_EnableAPB2PeriphClk", {0x00004000 | 0x00000004 | 0x00000001, 1});
    EXPECT_THAT(chip.trace().entries(),
                ElementsAre(R(kRcc + kApb2pclken, 0x00000100), W(kRcc + kApb2pclken, 0x00004105)));
}

TEST_F(RccTest, Apb1ResetPulseSetsThenClears)
{
    set_reg(kApb1prst, 0x00000001);
    call("RCC_EnableAPB1PeriphReset", {0x10000000});
    EXPECT_THAT(chip.trace().entries(),
                ElementsAre(R(kRcc + kApb1prst, 0x00000001), W(kRcc + kApb1prst, 0x10000001),
                            R(kRcc + kApb1prst, 0x10000001), W(kRcc + kApb1prst, 0x00000001)));
}

} // namespace
} // namespace veltra::test
