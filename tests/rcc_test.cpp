// Clock and reset controller driver on the virtual board: the clock readout, the clock gates,
// the reset pulses, the reset sources, the status flags, the clock interrupts, the default
// state, the oscillators and their bounded waits, the PLL, the switch and the selections. Every
// expectation is written in the register values the hardware defines.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"

#include <optional>
#include <ostream>

#include "veltra/board/models/clock_controller.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using board::BusAccess;
using board::R;
using board::W;
using ::testing::ElementsAre;

constexpr uint32_t kRcc = reg::RCC::kBase;
// The registers as offsets in the block: the fixture reads and sets them on the model.
constexpr uint32_t kCtrl = reg::RCC::CTRL - kRcc;
constexpr uint32_t kCfg = reg::RCC::CFG - kRcc;
constexpr uint32_t kClkint = reg::RCC::CLKINT - kRcc;
constexpr uint32_t kApb2prst = reg::RCC::APB2PRST - kRcc;
constexpr uint32_t kApb1prst = reg::RCC::APB1PRST - kRcc;
constexpr uint32_t kAhbpclken = reg::RCC::AHBPCLKEN - kRcc;
constexpr uint32_t kApb2pclken = reg::RCC::APB2PCLKEN - kRcc;
constexpr uint32_t kApb1pclken = reg::RCC::APB1PCLKEN - kRcc;
constexpr uint32_t kLsctrl = reg::RCC::LSCTRL - kRcc;
constexpr uint32_t kCtrlsts = reg::RCC::CTRLSTS - kRcc;
constexpr uint32_t kAhbprst = reg::RCC::AHBPRST - kRcc;
constexpr uint32_t kCfg2 = reg::RCC::CFG2 - kRcc;
constexpr uint32_t kCfg3 = reg::RCC::CFG3 - kRcc;
constexpr uint32_t kEmcctrl = reg::RCC::EMCCTRL - kRcc;

constexpr uint32_t DISABLE = 0;
constexpr uint32_t ENABLE = 1;

// Where the tests put the RCC_ClocksType record: free RAM above the image's stack.
constexpr uint32_t kRecord = 0x20003000;

struct Clocks {
    uint32_t sysclk, hclk, pclk1, pclk2, adc_pll, adc_hclk; // the record's field order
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

    // Runs RCC_GetClocksFreqValue on a record in board RAM prefilled with a pattern, so that
    // a field the function leaves alone shows, and reads the record back.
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

    // Calls `function` with the trace cleared and checks that it did exactly one
    // read-modify-write of the RCC register at `offset`: the written word is the word read
    // with `set` bits set and `clear` bits cleared.
    void expect_one_rmw(const char* function, const std::vector<uint32_t>& args, uint32_t offset,
                        uint32_t set, uint32_t clear)
    {
        chip.trace().clear();
        call(function, args);
        const auto& t = chip.trace().entries();
        ASSERT_EQ(t.size(), 2u) << chip.trace().dump();
        EXPECT_EQ(t[0], R(kRcc + offset, t[0].value)) << chip.trace().dump();
        EXPECT_EQ(t[1], W(kRcc + offset, (t[0].value | set) & ~clear)) << chip.trace().dump();
    }

    // Same for a pulse: two read-modify-writes of one register, the first sets `mask`, the
    // second clears it again.
    void expect_pulse(const char* function, const std::vector<uint32_t>& args, uint32_t offset,
                      uint32_t mask)
    {
        chip.trace().clear();
        call(function, args);
        const auto& t = chip.trace().entries();
        ASSERT_EQ(t.size(), 4u) << chip.trace().dump();
        EXPECT_EQ(t[0], R(kRcc + offset, t[0].value)) << chip.trace().dump();
        EXPECT_EQ(t[1], W(kRcc + offset, t[0].value | mask)) << chip.trace().dump();
        EXPECT_EQ(t[2], R(kRcc + offset, t[2].value)) << chip.trace().dump();
        EXPECT_EQ(t[3], W(kRcc + offset, t[2].value & ~mask)) << chip.trace().dump();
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

    // Nothing but the eight reads of CFG and two of CFG2; no write, no other register.
    std::vector<BusAccess> expected(8, R(kRcc + kCfg, 0x00054402));
    expected.push_back(R(kRcc + kCfg2, 0x00003800));
    expected.push_back(R(kRcc + kCfg2, 0x00003800));
    EXPECT_EQ(chip.trace().entries(), expected);
}

struct ReadoutCase {
    const char* what;
    uint32_t cfg;
    uint32_t cfg2;
    Clocks expected;
};

TEST_F(RccTest, ReadoutDecodesEveryField)
{
    const ReadoutCase cases[] = {
        {"reset state: HSI, nothing divided, PLL fields 0 (x3)", 0x00000000, 0x00000000,
         {8000000, 8000000, 8000000, 8000000, 24000000, 8000000}},
        {"HSE selected", 0x00000008, 0, {8000000, 8000000, 8000000, 8000000, 24000000, 8000000}},
        {"LSI, AHB /512", 0x000040F8, 0, {32000, 62, 62, 62, 24000000, 62}},
        {"LSI, AHB /2, APB1 /16, APB2 /4", 0x00006F88, 0, {32000, 16000, 1000, 4000, 24000000, 16000}},
        {"largest PLL: x18, /1, /1", 0x000F4002, 0,
         {144000000, 144000000, 144000000, 144000000, 144000000, 144000000}},
        {"PLL x18 /4 /4, divisions in order", 0x00FF4002, 0,
         {9000000, 9000000, 9000000, 9000000, 9000000, 9000000}},
        {"PLL x7 /3 /2: 56 MHz / 3 truncates", 0x00644002, 0,
         {9333333, 9333333, 9333333, 9333333, 9333333, 9333333}},
        {"PLL from HSE", 0x01054002, 0,
         {64000000, 64000000, 64000000, 64000000, 64000000, 64000000}},
        {"switch status with bit 15 (0x8000) reads as 8 MHz", 0x00058000, 0,
         {8000000, 8000000, 8000000, 8000000, 64000000, 8000000}},
        {"switch status 0x8008", 0x00058008, 0,
         {8000000, 8000000, 8000000, 8000000, 64000000, 8000000}},
        {"switch status 0xC000", 0x0005C000, 0,
         {8000000, 8000000, 8000000, 8000000, 64000000, 8000000}},
        {"switch status 0xC008", 0x0005C008, 0,
         {8000000, 8000000, 8000000, 8000000, 64000000, 8000000}},
        {"switch request alone (SCLKSW = PLL, status HSI)", 0x00050002, 0,
         {8000000, 8000000, 8000000, 8000000, 64000000, 8000000}},
        {"ADC HCLK /16 (code 7), ADC PLL /12 (code 6)", 0x00054002, 0x00000067,
         {64000000, 64000000, 64000000, 64000000, 5333333, 4000000}},
        {"ADC HCLK code 8 = /32, ADC PLL code 11 = /256", 0x00054002, 0x000001B8,
         {64000000, 64000000, 64000000, 64000000, 250000, 2000000}},
        {"ADC HCLK code 15 = /32, ADC PLL code 15 = /256", 0x00054002, 0x000000FF,
         {64000000, 64000000, 64000000, 64000000, 250000, 2000000}},
        {"ADC PLL clock disabled (bit 8 clear) still reported", 0x00054002, 0x00000010,
         {64000000, 64000000, 64000000, 64000000, 32000000, 64000000}},
        {"ADC fields ignore the bits above them", 0x00054002, 0xFFFFFE00,
         {64000000, 64000000, 64000000, 64000000, 64000000, 64000000}},
        {"PLL off and not selected: ADC PLL clock from its fields", 0x00140000, 0x00000000,
         {8000000, 8000000, 8000000, 8000000, 28000000, 8000000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_reg(kCfg, c.cfg);
        set_reg(kCfg2, c.cfg2);
        EXPECT_EQ(clocks(), c.expected);
    }
}

// The AHB field below 8 never divides (indices 1..7 of the shared table hold APB shifts); the
// APB fields 0..3 do not divide; every other value halves once per step, /64 skipping /32.
TEST_F(RccTest, ReadoutPrescalerFieldsOverTheirWholeRange)
{
    const uint32_t ahb_divisor[16] = {1, 1, 1, 1, 1, 1, 1, 1, 2, 4, 8, 16, 64, 128, 256, 512};
    const uint32_t apb_divisor[8] = {1, 1, 1, 1, 2, 4, 8, 16};
    constexpr uint32_t kPll64 = 0x00054002;
    for (uint32_t ahb = 0; ahb < 16; ++ahb) {
        SCOPED_TRACE(::testing::Message() << "AHB field " << ahb);
        set_reg(kCfg, kPll64 | ahb << 4);
        set_reg(kCfg2, 0);
        const Clocks c = clocks();
        EXPECT_EQ(c.sysclk, 64000000u);
        EXPECT_EQ(c.hclk, 64000000u / ahb_divisor[ahb]);
        EXPECT_EQ(c.pclk1, c.hclk);
        EXPECT_EQ(c.pclk2, c.hclk);
        EXPECT_EQ(c.adc_hclk, c.hclk);
    }
    for (uint32_t apb = 0; apb < 8; ++apb) {
        SCOPED_TRACE(::testing::Message() << "APB field " << apb);
        set_reg(kCfg, kPll64 | apb << 8 | ((7 - apb) << 11));
        const Clocks c = clocks();
        EXPECT_EQ(c.hclk, 64000000u);
        EXPECT_EQ(c.pclk1, 64000000u / apb_divisor[apb]);
        EXPECT_EQ(c.pclk2, 64000000u / apb_divisor[7 - apb]);
    }
}

// The ADC prescalers divide (6, 10 and 12 are no powers of two): every code of both fields,
// with the ADC PLL clock enable (CFG2 bit 8) off and on.
TEST_F(RccTest, ReadoutAdcPrescalerFieldsOverTheirWholeRange)
{
    const uint32_t adc_hclk_divisor[16] = {1, 2, 4, 6, 8, 10, 12, 16, 32, 32, 32, 32, 32, 32, 32, 32};
    const uint32_t adc_pll_divisor[16] = {1,  2,  4,   6,   8,   10,  12,  16,
                                          32, 64, 128, 256, 256, 256, 256, 256};
    set_reg(kCfg, 0x00054002); // PLL x8 = 64 MHz, selected
    for (uint32_t code = 0; code < 16; ++code) {
        for (const uint32_t enable : {0x000u, 0x100u}) {
            SCOPED_TRACE(::testing::Message() << "code " << code << " enable 0x" << std::hex
                                              << enable);
            // The two fields get different codes, so a swapped field shows.
            const uint32_t pll_code = 15 - code;
            set_reg(kCfg2, enable | pll_code << 4 | code);
            const Clocks c = clocks();
            EXPECT_EQ(c.adc_hclk, 64000000u / adc_hclk_divisor[code]);
            EXPECT_EQ(c.adc_pll, 64000000u / adc_pll_divisor[pll_code]);
        }
    }
}

TEST_F(RccTest, ReadoutIgnoresThePllBypassBit)
{
    set_reg(kCtrl, 0x00400000 | 0x03000000); // PLL bypass, PLL on and ready
    set_reg(kCfg, 0x00004002);                // multiplier field 0, PLL selected
    set_reg(kCfg2, 0);
    chip.trace().clear();
    EXPECT_EQ(clocks(), (Clocks{24000000, 24000000, 24000000, 24000000, 24000000, 24000000}));
    EXPECT_EQ(chip.trace().reads_of(kRcc + kCtrl), 0u);
}

// ---- clock gates ----------------------------------------------------------------------------------

TEST_F(RccTest, ThreeApb2ClocksInOneWriteKeepTheOtherBits)
{
    set_reg(kApb2pclken, 0x00002000); // TIM2 already on
    call("RCC_EnableAPB2PeriphClk", {0x00004000 | 0x00000004 | 0x00000001, ENABLE});
    EXPECT_THAT(chip.trace().entries(),
                ElementsAre(R(kRcc + kApb2pclken, 0x00002000), W(kRcc + kApb2pclken, 0x00006005)));
    EXPECT_EQ(reg(kApb2pclken), 0x00006005u);
}

struct GateCase {
    const char* function;
    uint32_t offset;
    uint32_t mask;
};

const GateCase kGates[] = {
    {"RCC_EnableAHBPeriphClk", kAhbpclken, 0x00001841},  // ADC, SAC, CRC, DMA
    {"RCC_EnableAPB2PeriphClk", kApb2pclken, 0x0000C03C}, // GPIOA..D, UART1, UART2
    {"RCC_EnableAPB1PeriphClk", kApb1pclken, 0x101C0200}, // UART3..5, COMPFILT, PWR
};

// Every value of Cmd but DISABLE switches on: 2 included.
TEST_F(RccTest, ClockGatesEnableOnAnyCmdButDisable)
{
    for (const auto& g : kGates) {
        SCOPED_TRACE(g.function);
        expect_one_rmw(g.function, {g.mask, ENABLE}, g.offset, g.mask, 0);
        EXPECT_EQ(reg(g.offset) & g.mask, g.mask);
        expect_one_rmw(g.function, {g.mask, DISABLE}, g.offset, 0, g.mask);
        EXPECT_EQ(reg(g.offset) & g.mask, 0u);
        expect_one_rmw(g.function, {g.mask, 2}, g.offset, g.mask, 0);
        EXPECT_EQ(reg(g.offset) & g.mask, g.mask);
    }
}

TEST_F(RccTest, ZeroMaskStillWritesTheRegisterBack)
{
    set_reg(kAhbpclken, 0x00000055);
    set_reg(kApb2pclken, 0x00004005);
    set_reg(kApb1pclken, 0x10000000);
    set_reg(kEmcctrl, 0x00100100);
    const struct {
        const char* function;
        uint32_t cmd;
        uint32_t offset;
        uint32_t value;
    } cases[] = {
        {"RCC_EnableAHBPeriphClk", ENABLE, kAhbpclken, 0x00000055},
        {"RCC_EnableAHBPeriphClk", DISABLE, kAhbpclken, 0x00000055},
        {"RCC_EnableAPB2PeriphClk", ENABLE, kApb2pclken, 0x00004005},
        {"RCC_EnableAPB2PeriphClk", DISABLE, kApb2pclken, 0x00004005},
        {"RCC_EnableAPB1PeriphClk", ENABLE, kApb1pclken, 0x10000000},
        {"RCC_EnableAPB1PeriphClk", DISABLE, kApb1pclken, 0x10000000},
        {"RCC_EnableEMCDetect", ENABLE, kEmcctrl, 0x00100100},
        {"RCC_EnableEMCReset", DISABLE, kEmcctrl, 0x00100100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.function << " Cmd " << c.cmd);
        chip.trace().clear();
        call(c.function, {0, c.cmd});
        EXPECT_THAT(chip.trace().entries(),
                    ElementsAre(R(kRcc + c.offset, c.value), W(kRcc + c.offset, c.value)));
    }
}

// ---- reset pulses -------------------------------------------------------------------------------

TEST_F(RccTest, ResetPulsesSetThenClearWithTwoReadModifyWrites)
{
    set_reg(kApb2prst, 0x00002000); // TIM2 held in reset by someone else: stays so
    const struct {
        const char* function;
        uint32_t mask;
        uint32_t offset;
    } cases[] = {
        {"RCC_EnableAPB2PeriphReset", 0x00004005, kApb2prst}, // UART1, GPIOA, AFIO
        {"RCC_EnableAPB1PeriphReset", 0x10180000, kApb1prst}, // PWR, UART4, UART5
        {"RCC_EnableAHBPeriphReset", 0x00001800, kAhbprst},   // ADC, SAC
        // Bits that have no reset in the header still go out on the bus.
        {"RCC_EnableAPB1PeriphReset", 0x00000200, kApb1prst}, // comparator filter
        {"RCC_EnableAHBPeriphReset", 0x00000001, kAhbprst},   // DMA
        {"RCC_EnableAHBPeriphReset", 0x00000004, kAhbprst},   // SRAM
        {"RCC_EnableAHBPeriphReset", 0x00000010, kAhbprst},   // FLITF
        {"RCC_EnableAHBPeriphReset", 0x00000040, kAhbprst},   // CRC
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.function << " " << std::hex << c.mask);
        expect_pulse(c.function, {c.mask}, c.offset, c.mask);
        EXPECT_EQ(reg(c.offset) & c.mask, 0u) << "left in reset";
    }
    EXPECT_EQ(reg(kApb2prst), 0x00002000u);
}

TEST_F(RccTest, ResetPulsesLeaveTheClockGatesAlone)
{
    set_reg(kApb2pclken, 0x00004005);
    call("RCC_EnableAPB2PeriphReset", {0x00004005});
    call("RCC_EnableAPB1PeriphReset", {0x10000000});
    call("RCC_EnableAHBPeriphReset", {0x00001000});
    EXPECT_TRUE(accesses(kRcc + kAhbpclken, 12).empty());
    EXPECT_EQ(reg(kApb2pclken), 0x00004005u);
}

TEST_F(RccTest, RtcResetAndResetFlagRemovalArePulses)
{
    expect_pulse("RCC_EnableRTCReset", {}, kLsctrl, 0x00004000);
    expect_pulse("RCC_ClearResetFlag", {}, kCtrlsts, 0x00000001);
}

// ---- reset sources --------------------------------------------------------------------------------

// The lockup and RAM parity resets enable on exactly ENABLE; 2 disables.
TEST_F(RccTest, LockupAndRamParityResetsEnableOnlyOnExactlyEnable)
{
    const struct {
        const char* function;
        uint32_t offset;
        uint32_t bit;
    } cases[] = {
        {"RCC_EnableLockupReset", kCtrl, 0x04000000},
        {"RCC_EnableRAMParityErrorReset", kClkint, 0x00004000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        expect_one_rmw(c.function, {ENABLE}, c.offset, c.bit, 0);
        EXPECT_EQ(reg(c.offset) & c.bit, c.bit);
        expect_one_rmw(c.function, {2}, c.offset, 0, c.bit);
        EXPECT_EQ(reg(c.offset) & c.bit, 0u);
        expect_one_rmw(c.function, {ENABLE}, c.offset, c.bit, 0);
        expect_one_rmw(c.function, {DISABLE}, c.offset, 0, c.bit);
        EXPECT_EQ(reg(c.offset) & c.bit, 0u);
    }
}

TEST_F(RccTest, EmcDetectAndResetBits)
{
    constexpr uint32_t GB0 = 0x100, GB3 = 0x800, GBN0 = 0x10, GBN3 = 0x80;
    expect_one_rmw("RCC_EnableEMCReset", {GB0, ENABLE}, kEmcctrl, 0x00100000, 0); // bit 20
    expect_one_rmw("RCC_EnableEMCDetect", {GB0, ENABLE}, kEmcctrl, 0x00000100, 0); // bit 8
    expect_one_rmw("RCC_EnableEMCReset", {GBN3 | GBN0, 2}, kEmcctrl, 0x00090000, 0);
    expect_one_rmw("RCC_EnableEMCDetect", {GB3 | GBN3, 2}, kEmcctrl, 0x00000880, 0);
    EXPECT_EQ(reg(kEmcctrl), 0x00190980u);
    expect_one_rmw("RCC_EnableEMCReset", {GB0, DISABLE}, kEmcctrl, 0, 0x00100000);
    expect_one_rmw("RCC_EnableEMCDetect", {GBN3, DISABLE}, kEmcctrl, 0, 0x00000080);
    EXPECT_EQ(reg(kEmcctrl), 0x00090900u);
}

// ---- status flags -----------------------------------------------------------------------------------

struct FlagCase {
    uint8_t code;
    uint32_t offset; // register the code selects
    unsigned bit;
};

const FlagCase kFlags[] = {
    {0x21, kCtrl, 1},     {0x22, kCtrl, 2},     {0x31, kCtrl, 17},    {0x39, kCtrl, 25},
    {0x41, kLsctrl, 1},   {0x61, kCtrlsts, 1},  {0x62, kCtrlsts, 2},  {0x63, kCtrlsts, 3},
    {0x64, kCtrlsts, 4},  {0x65, kCtrlsts, 5},  {0x66, kCtrlsts, 6},  {0x67, kCtrlsts, 7},
    {0x68, kCtrlsts, 8},  {0x69, kCtrlsts, 9},  {0x6A, kCtrlsts, 10}, {0x6B, kCtrlsts, 11},
    {0x7D, kCtrlsts, 29}, {0x82, kCfg3, 2},
    // Selectors 0 and 4 to 7 all read CFG3.
    {0x02, kCfg3, 2},     {0x00, kCfg3, 0},     {0x9F, kCfg3, 31},    {0xA2, kCfg3, 2},
    {0xC2, kCfg3, 2},     {0xE3, kCfg3, 3},
};

// Each code reads its register once and returns its bit: set the bit alone, then every bit
// but that one. The reset causes are set through the model (they are not plain storage).
TEST_F(RccTest, FlagCodesSelectRegisterAndBit)
{
    for (const auto& f : kFlags) {
        SCOPED_TRACE(::testing::Message() << "code 0x" << std::hex << int(f.code));
        for (const bool set : {true, false}) {
            const uint32_t pattern = set ? (1u << f.bit) : ~(1u << f.bit);
            if (f.offset == kCtrlsts)
                rcc().set_reset_causes(pattern);
            else
                set_reg(f.offset, pattern);
            chip.trace().clear();
            const uint32_t result = call("RCC_GetFlagStatus", {f.code});
            const auto& t = chip.trace().entries();
            ASSERT_EQ(t.size(), 1u) << chip.trace().dump();
            EXPECT_EQ(t[0], R(kRcc + f.offset, t[0].value));
            EXPECT_EQ(result, (t[0].value >> f.bit) & 1u) << chip.trace().dump();
            if (f.offset == kCtrlsts || f.offset == kCfg3) {
                EXPECT_EQ(result, set ? 1u : 0u);
            }
        }
    }
}

// ---- clock interrupts ---------------------------------------------------------------------------------

TEST_F(RccTest, ConfigIntMovesTheFlagsToTheEnableBits)
{
    // LSI, HSI, HSE, PLL ready and RAM parity: enables at bits 8, 10, 11, 12, 13.
    expect_one_rmw("RCC_ConfigInt", {0x3D, ENABLE}, kClkint, 0x00003D00, 0);
    EXPECT_EQ(reg(kClkint), 0x00003D00u);
    expect_one_rmw("RCC_ConfigInt", {0x04 | 0x10, DISABLE}, kClkint, 0, 0x00001400);
    EXPECT_EQ(reg(kClkint), 0x00002900u);
    expect_one_rmw("RCC_ConfigInt", {0x10, 2}, kClkint, 0x00001000, 0);
    EXPECT_EQ(reg(kClkint), 0x00003900u);
}

TEST_F(RccTest, IntStatusReadsTheFlagsWhateverTheEnables)
{
    call("RCC_ConfigInt", {0x10, ENABLE}); // PLL ready interrupt on
    rcc().raise_clock_interrupts(0x10 | 0x80); // PLL ready, clock security
    call("RCC_ConfigInt", {0x10, DISABLE});
    ASSERT_EQ(reg(kClkint) & 0xFF, 0x90u);

    const struct {
        uint32_t flags;
        uint32_t expected;
    } cases[] = {{0x10, 1}, {0x80, 1}, {0x01, 0}, {0x2C, 0}, {0x01 | 0x80, 1}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << c.flags);
        chip.trace().clear();
        EXPECT_EQ(call("RCC_GetIntStatus", {c.flags}), c.expected);
        EXPECT_THAT(chip.trace().entries(), ElementsAre(R(kRcc + kClkint, 0x00000090)));
    }
}

TEST_F(RccTest, ClrIntPendingBitClearsFlagsAndKeepsTheEnables)
{
    call("RCC_ConfigInt", {0x1D, ENABLE});
    rcc().raise_clock_interrupts(0x1D | 0x80);
    ASSERT_EQ(reg(kClkint), 0x00001D9Du);

    chip.trace().clear();
    call("RCC_ClrIntPendingBit", {0x00100000 | 0x00800000}); // PLL ready, clock security
    EXPECT_THAT(chip.trace().entries(),
                ElementsAre(R(kRcc + kClkint, 0x00001D9D), W(kRcc + kClkint, 0x00901D9D)));
    EXPECT_EQ(reg(kClkint), 0x00001D0Du);
    EXPECT_EQ(call("RCC_GetIntStatus", {0x10}), 0u);
    EXPECT_EQ(call("RCC_GetIntStatus", {0x08}), 1u);
}

// ---- reset causes on the board ------------------------------------------------------------------------

class RccResetFlagsTest : public RccTest {
protected:
    uint32_t flag(uint8_t code) { return call("RCC_GetFlagStatus", {code}); }

    // A software reset the way firmware requests it: the key and SYSRESETREQ into AIRCR. The
    // board performs it when the core runs next; the image starts and idles in main.
    void software_reset()
    {
        chip.bus_write(0xE000ED0C, 0x05FA0004);
        const unsigned resets = chip.reset_count();
        chip.run({.max_instructions = 200000});
        ASSERT_EQ(chip.reset_count(), resets + 1);
    }
};

constexpr uint8_t kPinRstF = 0x63, kPorRstF = 0x64, kSftRstF = 0x65;

TEST_F(RccResetFlagsTest, PowerOnSetsOnlyThePowerOnFlag)
{
    EXPECT_EQ(flag(kPorRstF), 1u);
    EXPECT_EQ(flag(kSftRstF), 0u);
    EXPECT_EQ(flag(kPinRstF), 0u);
}

TEST_F(RccResetFlagsTest, SoftwareResetSetsSftrstfAndClearResetFlagRemovesIt)
{
    software_reset();
    EXPECT_EQ(flag(kSftRstF), 1u);
    EXPECT_EQ(flag(kPorRstF), 1u) << "causes accumulate until removed";
    EXPECT_EQ(flag(kPinRstF), 0u);

    call("RCC_ClearResetFlag");
    EXPECT_EQ(flag(kSftRstF), 0u);
    EXPECT_EQ(flag(kPorRstF), 0u);
    EXPECT_EQ(reg(kCtrlsts), 0u);

    // The next software reset is reported on its own.
    software_reset();
    EXPECT_EQ(flag(kSftRstF), 1u);
    EXPECT_EQ(flag(kPorRstF), 0u);
}

TEST_F(RccResetFlagsTest, PinResetSetsPinrstf)
{
    call("RCC_ClearResetFlag");
    chip.system_reset();
    EXPECT_EQ(flag(kPinRstF), 1u);
    EXPECT_EQ(flag(kSftRstF), 0u);
    EXPECT_EQ(flag(kPorRstF), 0u);
}

// ---- default state ------------------------------------------------------------------------------------

// From a controller with every writable CTRL and CFG bit set, each step shows what it clears,
// in order; LSCTRL and CFG3 are not touched and nothing waits for the HSI.
TEST_F(RccTest, DeInitClearsStepByStepAndTouchesNothingElse)
{
    set_reg(kCtrl, 0x05FD0087);
    set_reg(kCfg, 0xFFFF3FF0);
    set_reg(kCfg2, 0xFFFFFFFF);
    set_reg(kClkint, 0x00007F00);
    set_reg(kLsctrl, 0x00003801);
    set_reg(kCfg3, 0xFFFF0F0B);
    chip.trace().clear();
    call("RCC_DeInit");
    EXPECT_THAT(chip.trace().entries(),
                ElementsAre(R(kRcc + kCtrl, 0x05FD0087), W(kRcc + kCtrl, 0x05FD0087),
                            R(kRcc + kCfg, 0xFFFF3FF0), W(kRcc + kCfg, 0x21FF0000),
                            R(kRcc + kCtrl, 0x05FD0087), W(kRcc + kCtrl, 0x04F40087),
                            R(kRcc + kCtrl, 0x04F40087), W(kRcc + kCtrl, 0x04B40087),
                            R(kRcc + kCfg, 0x21FF0000), W(kRcc + kCfg, 0x20000000),
                            W(kRcc + kCfg2, 0x00003800), W(kRcc + kClkint, 0x00BD0000)));
    EXPECT_EQ(reg(kClkint), 0u);
}

// ---- one read-modify-write per call -----------------------------------------------------------------

struct RmwCase {
    const char* function;
    std::vector<uint32_t> args;
    uint32_t offset;
    uint32_t set, clear; // the bits the write sets and clears
};

// Each case runs from a register of all zeros and one of all ones, so that both the bits set
// and the bits cleared show; arguments are written unmasked. Every bit of a field is cleared
// by at least one row (mostly the one with argument 0), so a mask short of the field shows.
TEST_F(RccTest, SettersAreOneReadModifyWriteOfTheirField)
{
    const RmwCase cases[] = {
        {"RCC_SetHseReadyDelay", {0x00200000}, kCtrl, 0x00200000, 0x00100000},
        {"RCC_SetHseReadyDelay", {0}, kCtrl, 0, 0x00300000},
        {"RCC_EnableClockSecuritySystem", {ENABLE}, kCtrl, 0x00080000, 0},
        {"RCC_EnableClockSecuritySystem", {2}, kCtrl, 0x00080000, 0},
        {"RCC_EnableClockSecuritySystem", {DISABLE}, kCtrl, 0, 0x00080000},
        {"RCC_SetHsiCalibValue", {0x0B}, kCtrl, 0x000000B0, 0x00000040},
        {"RCC_SetHsiCalibValue", {0x1F}, kCtrl, 0x000001F0, 0}, // above 15: bit 8 too
        {"RCC_SetHsiCalibValue", {0}, kCtrl, 0, 0x000000F0},
        {"RCC_EnableHsi", {ENABLE}, kCtrl, 0x00000001, 0},
        {"RCC_EnableHsi", {2}, kCtrl, 0, 0x00000001},
        {"RCC_EnablePll", {ENABLE}, kCtrl, 0x01000000, 0},
        {"RCC_EnablePll", {2}, kCtrl, 0, 0x01000000},
        {"RCC_EnablePllClockOut", {ENABLE}, kCtrl, 0x00800000, 0},
        {"RCC_EnablePllClockOut", {2}, kCtrl, 0, 0x00800000},
        {"RCC_EnableLsi", {ENABLE}, kLsctrl, 0x00000001, 0},
        {"RCC_EnableLsi", {2}, kLsctrl, 0, 0x00000001},
        {"RCC_SetLsiCalibValue", {0x15}, kLsctrl, 0x00000054, 0x00000028},
        {"RCC_SetLsiCalibValue", {0x3F}, kLsctrl, 0x000000FC, 0}, // above 31: bit 7 too
        {"RCC_SetLsiCalibValue", {0}, kLsctrl, 0, 0x0000007C},
        {"RCC_ConfigRtcClk", {0x1000}, kLsctrl, 0x00001000, 0x00000800},
        {"RCC_ConfigRtcClk", {0}, kLsctrl, 0, 0x00001800},
        {"RCC_EnableRtcClk", {ENABLE}, kLsctrl, 0x00002000, 0},
        {"RCC_EnableRtcClk", {2}, kLsctrl, 0, 0x00002000},
        {"RCC_ConfigSysclk", {2}, kCfg, 0x00000002, 0x00000005},
        {"RCC_ConfigSysclk", {0x12}, kCfg, 0x00000012, 0x00000005}, // reaches AHBPRES
        {"RCC_ConfigSysclk", {0}, kCfg, 0, 0x00000007},
        {"RCC_ConfigHclk", {0x90}, kCfg, 0x00000090, 0x00000060},
        {"RCC_ConfigHclk", {0}, kCfg, 0, 0x000000F0},
        {"RCC_ConfigPclk1", {0x500}, kCfg, 0x00000500, 0x00000200},
        {"RCC_ConfigPclk1", {0}, kCfg, 0, 0x00000700},
        {"RCC_ConfigPclk2", {0x400}, kCfg, 0x00002000, 0x00001800}, // the APB2 field, not APB1
        {"RCC_ConfigPclk2", {0x700}, kCfg, 0x00003800, 0},
        {"RCC_ConfigPclk2", {0}, kCfg, 0, 0x00003800},
        {"RCC_ConfigMcoClkPre", {0x70000000}, kCfg, 0x70000000, 0x80000000},
        {"RCC_ConfigMcoClkPre", {0x80000000}, kCfg, 0x80000000, 0x70000000},
        {"RCC_ConfigMco", {0x0A000000}, kCfg, 0x0A000000, 0x04000000},
        {"RCC_ConfigMco", {0x10000000}, kCfg, 0x10000000, 0x0E000000}, // reaches MCOPRES
        {"RCC_ConfigTim1Clk", {0x80000000}, kCfg2, 0x80000000, 0},
        {"RCC_ConfigTim1Clk", {0}, kCfg2, 0, 0x80000000},
        {"RCC_ConfigTim6Clk", {0x40000000}, kCfg2, 0x40000000, 0},
        {"RCC_ConfigTim6Clk", {0}, kCfg2, 0, 0x40000000},
        {"RCC_ConfigLCDClk", {0x08000000}, kCfg2, 0x08000000, 0},
        {"RCC_ConfigLCDClk", {0}, kCfg2, 0, 0x08000000},
        {"RCC_ConfigAdc1mClk", {0x400, 0x7800}, kCfg2, 0x00007C00, 0x00008000},
        {"RCC_ConfigAdc1mClk", {0, 0}, kCfg2, 0, 0x0000FC00},
        {"RCC_ConfigADCClksrc", {0x04000000}, kCfg2, 0x04000000, 0x02000000},
        {"RCC_ConfigADCClksrc", {0}, kCfg2, 0, 0x06000000},
        {"RCC_ConfigAdcPllClk", {0x120, ENABLE}, kCfg2, 0x00000120, 0x000000D0},
        {"RCC_ConfigAdcPllClk", {0x1C0, 2}, kCfg2, 0x000001C0, 0x00000030},
        {"RCC_ConfigAdcPllClk", {0x120, DISABLE}, kCfg2, 0, 0x000001F0}, // off, divider 0
        {"RCC_ConfigAdcHclk", {5}, kCfg2, 0x00000005, 0x0000000A},
        {"RCC_ConfigAdcHclk", {0}, kCfg2, 0, 0x0000000F},
        {"RCC_EnableLEDClk", {ENABLE}, kCfg3, 0x00000001, 0},
        {"RCC_EnableLEDClk", {2}, kCfg3, 0, 0x00000001},
        {"RCC_ConfigLEDClk", {0x2, 0xA00}, kCfg3, 0x00000A02, 0x00000500},
        {"RCC_ConfigLEDClk", {0, 0}, kCfg3, 0, 0x00000F02},
        {"RCC_EnableLEDDMARequest", {ENABLE}, kCfg3, 0x00000008, 0},
        {"RCC_EnableLEDDMARequest", {2}, kCfg3, 0, 0x00000008},
        {"RCC_SetLEDLowLevelCycles", {0}, kCfg3, 0x00020000, 0x00FD0000}, // raised to 2
        {"RCC_SetLEDLowLevelCycles", {1}, kCfg3, 0x00020000, 0x00FD0000},
        {"RCC_SetLEDLowLevelCycles", {3}, kCfg3, 0x00030000, 0x00FC0000},
        {"RCC_SetLEDLowLevelCycles", {0xFD}, kCfg3, 0x00FD0000, 0x00020000},
        {"RCC_SetLEDClockCycles", {0}, kCfg3, 0, 0xFF000000}, // no minimum
        {"RCC_SetLEDClockCycles", {0x81}, kCfg3, 0x81000000, 0x7E000000},
    };
    for (const auto& c : cases) {
        for (const uint32_t before : {0x00000000u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(::testing::Message() << c.function << " arg 0x" << std::hex
                                              << c.args[0] << " from 0x" << before);
            set_reg(c.offset, before);
            expect_one_rmw(c.function, c.args, c.offset, c.set, c.clear);
        }
    }
}

// HSEEN and HSEBP are cleared, then set as the mode asks, in one write; any value but the
// three constants leaves both clear. The model keeps bypass and enable together.
TEST_F(RccTest, ConfigHseWritesEnableAndBypassTogether)
{
    const struct {
        uint32_t before; // HSEEN, HSEBP before the call
        uint32_t mode;
        uint32_t after;
    } cases[] = {
        {0x00000000, 0x00010000, 0x00010000}, // enable
        {0x00010000, 0x00040000, 0x00050000}, // bypass after enable: both set
        {0x00050000, 0x00000000, 0x00000000}, // disable: both cleared in one write
        {0x00050000, 0x00010000, 0x00010000}, // enable leaves bypass
        {0x00000000, 0x00040000, 0x00050000}, // bypass from off
        {0x00050000, 0x00050000, 0x00000000}, // not a mode
        {0x00010000, 0x00000001, 0x00000000}, // not a mode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "mode 0x" << c.mode << " from 0x"
                                          << c.before);
        chip.power_on();
        set_reg(kCtrl, 0x00000087 | c.before);
        chip.trace().clear();
        call("RCC_ConfigHse", {c.mode});
        EXPECT_THAT(chip.trace().entries(), ElementsAre(R(kRcc + kCtrl, 0x00000087 | c.before),
                                                        W(kRcc + kCtrl, 0x00000087 | c.after)));
        EXPECT_EQ(reg(kCtrl) & 0x00050000, c.after);
    }
}

// CFG is read once, then CTRL's bypass bit is updated, then CFG written: the bypass leaves the
// multiplier at code 0, and the next call with a multiplier clears the bypass again.
TEST_F(RccTest, ConfigPllSetsTheBypassOrTheMultiplierCtrlFirst)
{
    set_reg(kCfg, 0xFFFF3FF0);
    const struct {
        const char* what;
        std::vector<uint32_t> args; // source, multiplier, pre-divider, output divider
        std::vector<BusAccess> expected;
    } steps[] = {
        {"HSE, bypass, /2, /1",
         {0x01000000, 0x00400000, 0x00100000, 0x00000000},
         {R(kRcc + kCfg, 0xFFFF3FF0), R(kRcc + kCtrl, 0x00000087), W(kRcc + kCtrl, 0x00400087),
          W(kRcc + kCfg, 0xFF103FF0)}},
        {"HSE, x8, /2, /1",
         {0x01000000, 0x00050000, 0x00100000, 0x00000000},
         {R(kRcc + kCfg, 0xFF103FF0), R(kRcc + kCtrl, 0x00400087), W(kRcc + kCtrl, 0x00000087),
          W(kRcc + kCfg, 0xFF153FF0)}},
        {"HSI, x18, /4, /4",
         {0x00000000, 0x000F0000, 0x00300000, 0x00C00000},
         {R(kRcc + kCfg, 0xFF153FF0), R(kRcc + kCtrl, 0x00000087), W(kRcc + kCtrl, 0x00000087),
          W(kRcc + kCfg, 0xFEFF3FF0)}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        chip.trace().clear();
        call("RCC_ConfigPll", s.args);
        EXPECT_EQ(chip.trace().entries(), s.expected) << chip.trace().dump();
    }
}

// ---- the system clock switch ------------------------------------------------------------------------

// RCC_ConfigSysclk only asks for the switch; the status that RCC_GetSysclkSrc reports changes
// once the source is ready, and the chip runs at the clock the status shows.
TEST_F(RccTest, SwitchHappensOnceTheSourceIsReadyAndTheStatusConfirmsIt)
{
    auto status = [&] { return call("RCC_GetSysclkSrc"); };

    call("RCC_ConfigSysclk", {1}); // HSE, still off
    EXPECT_EQ(status(), 0x00000000u) << "not ready: the old clock stays";
    call("RCC_ConfigHse", {0x00010000});
    ASSERT_EQ(call("RCC_WaitHseStable"), 1u);
    EXPECT_EQ(status(), 0x00000008u);

    call("RCC_ConfigPll", {0x00000000, 0x00050000, 0, 0}); // HSI x8
    rcc().set_switch_reads(2);
    chip.trace().clear();
    call("RCC_ConfigSysclk", {2});
    EXPECT_THAT(chip.trace().entries(),
                ElementsAre(R(kRcc + kCfg, 0x00050009), W(kRcc + kCfg, 0x0005000A)))
        << "returns without waiting";
    EXPECT_EQ(status(), 0x00000008u) << "PLL off";
    call("RCC_EnablePll", {ENABLE});
    for (int polls = 0; call("RCC_GetFlagStatus", {0x39}) == 0; ++polls)
        ASSERT_LT(polls, 100) << "the PLL does not lock";
    EXPECT_EQ(status(), 0x00000008u) << "switching";
    EXPECT_EQ(status(), 0x00000008u) << "switching";
    EXPECT_EQ(status(), 0x00004000u);
    EXPECT_EQ(rcc().hclk_hz(), 64000000u);
    rcc().set_switch_reads(0);

    call("RCC_ConfigSysclk", {3});
    EXPECT_EQ(status(), 0x00004000u) << "LSI off";
    EXPECT_EQ(rcc().hclk_hz(), 64000000u) << "the chip stays on the PLL";
    call("RCC_EnableLsi", {ENABLE});
    ASSERT_EQ(call("RCC_WaitLsiStable"), 1u);
    EXPECT_EQ(status(), 0x00004008u);
    EXPECT_EQ(rcc().hclk_hz(), 32000u);

    call("RCC_ConfigSysclk", {0});
    EXPECT_EQ(status(), 0x00000000u);
    EXPECT_EQ(rcc().hclk_hz(), 8000000u);
}

// Whatever else CFG holds, the source reported is its three status bits, 15, 14 and 3.
TEST_F(RccTest, SysclkSourceIsTheThreeStatusBitsOfCfg)
{
    const struct {
        uint32_t cfg, status;
    } cases[] = {{0xFFFFFFFF, 0x0000C008}, {0xFFFF3FF7, 0x00000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "CFG 0x" << std::hex << c.cfg);
        set_reg(kCfg, c.cfg);
        chip.trace().clear();
        EXPECT_EQ(call("RCC_GetSysclkSrc"), c.status);
        EXPECT_THAT(chip.trace().entries(), ElementsAre(R(kRcc + kCfg, c.cfg)));
    }
}

// With the board's HSE started in virtual time, the delay RCC_SetHseReadyDelay sets is what
// RCC_WaitHseStable sees: the first read showing HSERDF comes 1 ms after the enabling write.
TEST_F(RccTest, HseWaitSeesTheReadyDelaySetBeforeTheEnable)
{
    rcc().set_hse_timed_startup(true);
    call("SystemInit"); // 64 MHz
    call("RCC_SetHseReadyDelay", {0x00100000});
    chip.trace().clear();
    call("RCC_ConfigHse", {0x00010000});
    EXPECT_EQ(call("RCC_WaitHseStable"), 1u);

    const auto& t = chip.trace().entries();
    ASSERT_TRUE(t.size() > 2 && t[1].is_write()) << chip.trace().dump();
    const uint64_t enabled_ps = t[1].time_ps;
    uint64_t last_clear_ps = 0, first_set_ps = 0;
    for (const auto& a : t) {
        if (!a.is_read() || a.address != kRcc + kCtrl) continue;
        if (a.value & 0x00020000) {
            first_set_ps = a.time_ps;
            break;
        }
        last_clear_ps = a.time_ps;
    }
    EXPECT_LT(last_clear_ps - enabled_ps, 1'000'000'000u);
    EXPECT_GE(first_set_ps - enabled_ps, 1'000'000'000u);
}

// The same loop takes eight times the virtual time once HCLK drops from 64 MHz to 8 MHz,
// whether the system clock goes back to the HSI or the AHB prescaler divides it by 8.
TEST_F(RccTest, SlowerHclkMakesTheSameLoopTakeLongerInVirtualTime)
{
    const struct {
        const char* how;
        const char* function;
        uint32_t arg;
    } ways[] = {{"system clock back to HSI", "RCC_ConfigSysclk", 0},
                {"AHB /8", "RCC_ConfigHclk", 0xA0}};
    auto loop_time = [&] {
        const uint64_t start = chip.now_ps();
        call("bench_count_down", {1000});
        return chip.now_ps() - start;
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.how);
        chip.power_on();
        call("SystemInit");
        ASSERT_EQ(rcc().hclk_hz(), 64000000u);
        const uint64_t at_64mhz = loop_time();
        call(w.function, {w.arg});
        ASSERT_EQ(rcc().hclk_hz(), 8000000u);
        EXPECT_EQ(loop_time(), 8 * at_64mhz);
    }
}

// ---- bounded oscillator waits ---------------------------------------------------------------------

enum class Osc { Hse, Hsi, Lsi };

// The bound in flag reads scales with the system clock: the full constant at 64 MHz and 48 MHz
// (64 / 48 truncates to 1), proportionally fewer below. Above 64 MHz the scale factor is 0 and
// counts as 1; on the LSI the HSI and LSI bounds come out 0 and count as 1 poll. Each wait reads
// the flag up to the bound and once more; only that last read decides.
TEST_F(RccTest, OscillatorWaitsPollUpToTheirBoundAndDecideOnTheLastRead)
{
    const struct {
        const char* function;
        Osc osc;
    } waits[] = {{"RCC_WaitHseStable", Osc::Hse},
                 {"RCC_WaitHsiStable", Osc::Hsi},
                 {"RCC_WaitLsiStable", Osc::Lsi}};
    const struct {
        const char* what;
        uint32_t cfg; // poked: the switch status and the PLL fields give SYSCLK
        unsigned hse_bound, rc_bound;
    } clocks[] = {
        {"64 MHz", 0x00054002, 4096, 768},  {"48 MHz", 0x00034002, 4096, 768},
        {"32 MHz", 0x00014002, 2048, 384},  {"8 MHz", 0x00000000, 512, 96},
        {"144 MHz", 0x000F4002, 4096, 768}, {"32 kHz (LSI)", 0x00004008, 2, 1},
    };
    for (const auto& w : waits) {
        for (const auto& c : clocks) {
            const unsigned bound = w.osc == Osc::Hse ? c.hse_bound : c.rc_bound;
            const uint32_t flag_reg = w.osc == Osc::Lsi ? kLsctrl : kCtrl;
            const struct {
                const char* what;
                std::optional<unsigned> clear_reads; // reads that show the flag clear
                uint32_t result;
                size_t flag_reads;
            } readiness[] = {
                {"never ready", std::nullopt, 0, bound + 1},
                {"ready just after the bound", bound, 1, bound + 1},
                {"ready at once", 0, 1, 2},
            };
            for (const auto& r : readiness) {
                SCOPED_TRACE(::testing::Message() << w.function << " at " << c.what << ", "
                                                  << r.what);
                rcc().set_hsi_startup_reads(w.osc == Osc::Hsi ? r.clear_reads : 0);
                rcc().set_hse_startup_reads(w.osc == Osc::Hse ? r.clear_reads : 0);
                rcc().set_lsi_startup_reads(w.osc == Osc::Lsi ? r.clear_reads : 0);
                chip.power_on(); // the HSI starts again
                if (w.osc == Osc::Hse) chip.bus_write(kRcc + kCtrl, 0x00010087);
                if (w.osc == Osc::Lsi) chip.bus_write(kRcc + kLsctrl, 0x00000001);
                set_reg(kCfg, c.cfg);
                chip.trace().clear();
                EXPECT_EQ(call(w.function), r.result);
                EXPECT_EQ(chip.trace().reads_of(kRcc + flag_reg), r.flag_reads);
                EXPECT_TRUE(chip.trace().writes_to(kRcc + kCtrl).empty());
                EXPECT_TRUE(chip.trace().writes_to(kRcc + kLsctrl).empty());
            }
        }
    }
}

} // namespace
} // namespace veltra::test
