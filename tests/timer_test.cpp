// The TIM2 model as the start-up's HSE check uses it: channel 4 capturing the sequence a test
// sets, only while the channel is set up for it; the status flags; the reset pulse.
#include "board_fixture.h"

#include "veltra/board/models/timer.h"

namespace veltra::test {
namespace {

constexpr uint32_t kApb2Prst = 0x4002100C;
constexpr uint32_t kApb2Pclken = 0x40021018;
constexpr uint32_t kTim2 = 0x40013400;
constexpr uint32_t kCtrl1 = kTim2 + 0x00;
constexpr uint32_t kSts = kTim2 + 0x08;
constexpr uint32_t kCcmod2 = kTim2 + 0x1C;
constexpr uint32_t kCcen = kTim2 + 0x24;
constexpr uint32_t kCcdat4 = kTim2 + 0x34;
constexpr uint32_t kAr = kTim2 + 0x44;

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
        write(kApb2Pclken, kTim2Clock);
        write(kCcmod2, ccmod2);
        write(kCcen, kCc4En);
        write(kCtrl1, kCntEnC4Sel);
    }
    board::Chip chip;
};

TEST_F(Tim2Capture, ResetValues)
{
    for (uint32_t offset = 0; offset < 0x9C; offset += 4)
        EXPECT_EQ(read(kTim2 + offset), offset == 0x44 ? 0xFFFFu : 0u) << std::hex << offset;
}

TEST_F(Tim2Capture, EachStatusReadCapturesTheNextValue)
{
    chip.tim2().set_channel4_captures({0x1000, 0x1080, 0x1100});
    arm();
    for (uint32_t expected : {0x1000u, 0x1080u, 0x1100u}) {
        EXPECT_EQ(read(kSts), kCc4Itf);
        write(kSts, 0);
        EXPECT_EQ(read(kCcdat4), expected);
    }
    EXPECT_EQ(read(kSts), 0u) << "the sequence is used up";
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
        write(kApb2Pclken, c.pclken);
        write(kCcmod2, c.ccmod2);
        write(kCcen, c.ccen);
        write(kCtrl1, c.ctrl1);
        EXPECT_EQ(read(kSts), 0u);
        EXPECT_EQ(chip.tim2().channel4_captures_left(), 1u);
    }
}

TEST_F(Tim2Capture, StatusFlagsClearByWritingZeroAndShowOvercapture)
{
    chip.tim2().set_channel4_captures({1, 2});
    arm();
    EXPECT_EQ(read(kSts), kCc4Itf);
    EXPECT_EQ(read(kSts), kCc4Itf | kCc4Ocf) << "a second capture before the flag was cleared";
    EXPECT_EQ(read(kCcdat4), 2u);
    write(kSts, kCc4Ocf); // 0 clears, 1 keeps
    EXPECT_EQ(read(kSts), kCc4Ocf);
    write(kSts, 0);
    EXPECT_EQ(read(kSts), 0u);
}

TEST_F(Tim2Capture, PrescalerCapturesEveryNthEdge)
{
    chip.tim2().set_channel4_captures({10, 20, 30, 40, 50, 60, 70, 80});
    arm(kCc4Input | 0x00000800); // IC4PSC = 2: every fourth edge
    EXPECT_EQ(read(kSts), kCc4Itf);
    EXPECT_EQ(read(kCcdat4), 40u);
    write(kSts, 0);
    EXPECT_EQ(read(kSts), kCc4Itf);
    EXPECT_EQ(read(kCcdat4), 80u);
}

TEST_F(Tim2Capture, CaptureRegisterIsReadOnlyInCaptureMode)
{
    arm();
    write(kCcdat4, 0x5555);
    EXPECT_EQ(read(kCcdat4), 0u);
}

TEST_F(Tim2Capture, ResetPulseRestoresEveryRegisterButKeepsTheSignal)
{
    chip.tim2().set_channel4_captures({7, 8});
    arm();
    EXPECT_EQ(read(kSts), kCc4Itf);
    write(kAr, 0x1234);
    write(kApb2Prst, kTim2Clock);
    write(kApb2Prst, 0);
    for (uint32_t a : {kCtrl1, kSts, kCcmod2, kCcen, kCcdat4}) EXPECT_EQ(read(a), 0u) << std::hex << a;
    EXPECT_EQ(read(kAr), 0xFFFFu);
    EXPECT_EQ(chip.tim2().channel4_captures_left(), 1u);
    arm();
    EXPECT_EQ(read(kSts), kCc4Itf);
    EXPECT_EQ(read(kCcdat4), 8u);
}

} // namespace
} // namespace veltra::test
