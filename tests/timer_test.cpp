// The TIM2 model as the start-up's HSE check uses it: channel 4 capturing the sequence a test
// sets, only while the channel is set up for it; the status flags; the reset pulse.
#include "board_fixture.h"
#include "registers.h"

#include "veltra/board/models/timer.h"

namespace veltra::test {
namespace {

constexpr uint32_t kTim2Clock = 0x00002000;
constexpr uint32_t kCntEnC4Sel = 0x00080001;
constexpr uint32_t kCc4Input = 0x00000100;
constexpr uint32_t kCc4En = 0x00001000;
constexpr uint32_t kCc4Itf = 0x00000008;
constexpr uint32_t kCc4Ocf = 0x00001000;

class Tim2Capture : public ::testing::Test {
protected:
    void SetUp() override { chip.power_on(); }
    uint32_t read(uint32_t address) { return chip.bus_read(address); }
    void write(uint32_t address, uint32_t value) { chip.bus_write(address, value); }
    // Channel 4 capturing its internal input on every edge, counter running, clock on.
    void arm(uint32_t ccmod2 = kCc4Input)
    {
        write(reg::rcc::APB2PCLKEN, kTim2Clock);
        write(reg::tim2::CCMOD2, ccmod2);
        write(reg::tim2::CCEN, kCc4En);
        write(reg::tim2::CTRL1, kCntEnC4Sel);
    }
    board::Chip chip;
};

TEST_F(Tim2Capture, ResetValues)
{
    for (uint32_t offset = 0; offset < 0x9C; offset += 4)
        EXPECT_EQ(read(reg::tim2::kBase + offset), offset == 0x44 ? 0xFFFFu : 0u) << std::hex << offset;
}

TEST_F(Tim2Capture, EachStatusReadCapturesTheNextValue)
{
    chip.tim2().set_channel4_captures({0x1000, 0x1080, 0x1100});
    arm();
    for (uint32_t expected : {0x1000u, 0x1080u, 0x1100u}) {
        EXPECT_EQ(read(reg::tim2::STS), kCc4Itf);
        write(reg::tim2::STS, 0);
        EXPECT_EQ(read(reg::tim2::CCDAT4), expected);
    }
    EXPECT_EQ(read(reg::tim2::STS), 0u) << "the sequence is used up";
    EXPECT_EQ(chip.tim2().channel4_captures_made(), 3u);
}

// Nothing is captured unless every part of the set-up is in place.
TEST_F(Tim2Capture, CapturesOnlyWhenClockedRunningAndSetUp)
{
    struct Case {
        const char* name;
        uint32_t pclken, ctrl1, ccmod2, ccen;
    };
    const Case cases[] = {
        {"clock off", 0, kCntEnC4Sel, kCc4Input, kCc4En},
        {"counter stopped", kTim2Clock, 0x00080000, kCc4Input, kCc4En},
        {"pin input, not the internal one", kTim2Clock, 0x00000001, kCc4Input, kCc4En},
        {"channel 4 an output", kTim2Clock, kCntEnC4Sel, 0x00000000, kCc4En},
        {"capture off", kTim2Clock, kCntEnC4Sel, kCc4Input, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chip.power_on();
        chip.tim2().set_channel4_captures({0x1234});
        write(reg::rcc::APB2PCLKEN, c.pclken);
        write(reg::tim2::CCMOD2, c.ccmod2);
        write(reg::tim2::CCEN, c.ccen);
        write(reg::tim2::CTRL1, c.ctrl1);
        EXPECT_EQ(read(reg::tim2::STS), 0u);
        EXPECT_EQ(chip.tim2().channel4_captures_left(), 1u);
    }
}

TEST_F(Tim2Capture, StatusFlagsClearByWritingZeroAndShowOvercapture)
{
    chip.tim2().set_channel4_captures({1, 2});
    arm();
    EXPECT_EQ(read(reg::tim2::STS), kCc4Itf);
    EXPECT_EQ(read(reg::tim2::STS), kCc4Itf | kCc4Ocf) << "a second capture before the flag was cleared";
    EXPECT_EQ(read(reg::tim2::CCDAT4), 2u);
    write(reg::tim2::STS, kCc4Ocf); // 0 clears, 1 keeps
    EXPECT_EQ(read(reg::tim2::STS), kCc4Ocf);
    write(reg::tim2::STS, 0);
    EXPECT_EQ(read(reg::tim2::STS), 0u);
}

TEST_F(Tim2Capture, PrescalerCapturesEveryNthEdge)
{
    chip.tim2().set_channel4_captures({10, 20, 30, 40, 50, 60, 70, 80});
    arm(kCc4Input | 0x00000800); // IC4PSC = 2: every fourth edge
    EXPECT_EQ(read(reg::tim2::STS), kCc4Itf);
    EXPECT_EQ(read(reg::tim2::CCDAT4), 40u);
    write(reg::tim2::STS, 0);
    EXPECT_EQ(read(reg::tim2::STS), kCc4Itf);
    EXPECT_EQ(read(reg::tim2::CCDAT4), 80u);
}

TEST_F(Tim2Capture, CaptureRegisterIsReadOnlyInCaptureMode)
{
    arm();
    write(reg::tim2::CCDAT4, 0x5555);
    EXPECT_EQ(read(reg::tim2::CCDAT4), 0u);
}

TEST_F(Tim2Capture, ResetPulseRestoresEveryRegisterButKeepsTheSignal)
{
    chip.tim2().set_channel4_captures({7, 8});
    arm();
    EXPECT_EQ(read(reg::tim2::STS), kCc4Itf);
    write(reg::tim2::AR, 0x1234);
    write(reg::rcc::APB2PRST, kTim2Clock);
    write(reg::rcc::APB2PRST, 0);
    for (uint32_t a : {reg::tim2::CTRL1, reg::tim2::STS, reg::tim2::CCMOD2, reg::tim2::CCEN, reg::tim2::CCDAT4}) EXPECT_EQ(read(a), 0u) << std::hex << a;
    EXPECT_EQ(read(reg::tim2::AR), 0xFFFFu);
    EXPECT_EQ(chip.tim2().channel4_captures_left(), 1u);
    arm();
    EXPECT_EQ(read(reg::tim2::STS), kCc4Itf);
    EXPECT_EQ(read(reg::tim2::CCDAT4), 8u);
}

} // namespace
} // namespace veltra::test
