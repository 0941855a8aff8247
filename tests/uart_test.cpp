// UART driver on the virtual board: reset pulses, the frame format and baud-rate divider of
// UART_Init, the defaults record, enable, data in and out, and the flag query.
#include "board_fixture.h"
#include "function_stub.h"

#include "veltra/board/models/clock_controller.h"
#include "veltra/board/models/uart.h"

namespace veltra::test {
namespace {

using board::R;
using board::W;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t kUart1 = 0x40013800, kUart2 = 0x40013C00, kUart3 = 0x40000400,
                   kUart4 = 0x40000800, kUart5 = 0x40000C00;
constexpr uint32_t kCtrl1 = 0x00, kCtrl2 = 0x04, kSts = 0x0C, kDat = 0x10, kBrcf = 0x14;
constexpr uint32_t kRcc = 0x40021000, kApb2prst = 0x0C, kApb1prst = 0x10, kCfg = 0x04;

// Free RAM above the image's stack, for the records the functions take by pointer.
constexpr uint32_t kRecord = 0x20003000;

struct InitRecord {
    uint32_t baud, word_length, stop_bits, parity, mode;
};

class UartDriver : public DriversBoard {
protected:
    board::Uart& uart(uint32_t base)
    {
        return static_cast<board::Uart&>(*chip.block_at(base));
    }
    void put_record(const InitRecord& r) { chip.write_memory(kRecord, &r, sizeof r); }
    // UART_Init with a record in board RAM; the trace starts empty.
    void init(uint32_t base, const InitRecord& r)
    {
        put_record(r);
        chip.trace().clear();
        call("UART_Init", {base, kRecord});
    }
};

// Reports fixed bus clocks in place of the clock readout, so that any bus frequency can be set.
class FixedClocks {
public:
    FixedClocks(board::Chip& chip, uint32_t pclk1, uint32_t pclk2)
        : stub_(chip, "RCC_GetClocksFreqValue", [pclk1, pclk2](board::Chip& c, const FunctionStub::Arguments& args) {
              const uint32_t hclk = std::max(pclk1, pclk2);
              const uint32_t record[6] = {hclk, hclk, pclk1, pclk2, hclk, hclk};
              c.write_memory(args[0], record, sizeof record);
              return 0u;
          })
    {
    }
    unsigned calls() const { return stub_.calls(); }

private:
    FunctionStub stub_;
};

// ---- baud-rate divider ----------------------------------------------------------------------------

TEST_F(UartDriver, DivisorFromTheBusClockOfEachUart)
{
    struct Case {
        const char* what;
        uint32_t uart;
        uint32_t pclk1, pclk2, baud;
        uint32_t brcf;
    };
    const Case cases[] = {
        {"UART1, PCLK2 64 MHz, 115200: 34 + 12/16", kUart1, 32'000'000, 64'000'000, 115200, 0x22C},
        {"UART3, PCLK1 32 MHz, 115200: 17 + 6/16", kUart3, 32'000'000, 64'000'000, 115200, 0x116},
        {"UART1, PCLK2 48 MHz, 9600: 312 + 8/16", kUart1, 24'000'000, 48'000'000, 9600, 0x1388},
        {"UART4 on PCLK1 48 MHz, 9600", kUart4, 48'000'000, 64'000'000, 9600, 0x1388},
        // 18.98 rounds to 19 + 0/16, not to 18 + 0/16 (0x120, a line 5.5% fast).
        {"UART1, PCLK2 35 MHz, 115200: 98/100 carries", kUart1, 32'000'000, 35'000'000, 115200,
         0x130},
        {"UART2, 18.97: 97/100 carries", kUart2, 8'000'000, 34'965'504, 115200, 0x130},
        {"UART5, 18.96: 96/100 rounds to 15/16", kUart5, 34'947'072, 8'000'000, 115200, 0x12F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip.power_on();
        FixedClocks clocks(chip, c.pclk1, c.pclk2);
        init(c.uart, {c.baud, 0, 0, 0, 0x06});
        EXPECT_EQ(clocks.calls(), 1u);
        EXPECT_THAT(chip.trace().entries(),
                    ElementsAre(R(c.uart + kCtrl2, 0), W(c.uart + kCtrl2, 0), R(c.uart + kCtrl1, 0),
                                W(c.uart + kCtrl1, 0x06), W(c.uart + kBrcf, c.brcf)));
    }
}

TEST_F(UartDriver, DivisorFromTheRealClockReadout)
{
    // The clock tree after start-up: PLL x8 from HSI, PCLK2 = 64 MHz, PCLK1 = 32 MHz.
    chip.rcc().poke(kCfg, 0x00054402);
    init(kUart1, {115200, 0, 0, 0, 0x06});
    EXPECT_EQ(uart(kUart1).peek(kBrcf), 0x22Cu);
    // The clocks are read after the frame format is written and before the divider.
    const auto& t = chip.trace().entries();
    ASSERT_GE(t.size(), 6u);
    EXPECT_EQ(t[3], W(kUart1 + kCtrl1, 0x06));
    EXPECT_EQ(t.back(), W(kUart1 + kBrcf, 0x22C));
    for (size_t i = 4; i + 1 < t.size(); ++i)
        EXPECT_TRUE(t[i].is_read() && t[i].address >= kRcc && t[i].address < kRcc + 0x400)
            << "access " << i << ": " << t[i];
    init(kUart3, {115200, 0, 0, 0, 0x06});
    EXPECT_EQ(uart(kUart3).peek(kBrcf), 0x116u);
    EXPECT_GT(chip.trace().reads_of(kRcc + kCfg), 0u);
}

// ---- frame format -----------------------------------------------------------------------------------

TEST_F(UartDriver, InitReplacesOnlyTheFieldsItOwns)
{
    struct Case {
        const char* what;
        uint32_t ctrl1_before, ctrl2_before;
        InitRecord record;
        uint32_t ctrl1_after, ctrl2_after;
    };
    const Case cases[] = {
        // Enabled, muted, both wake-up bits, every interrupt enable and a break, with an old
        // 9-bit odd-parity transmit-only format: the new format replaces bits 5..1 only.
        {"enabled UART keeps UEN, wake-up, interrupt enables and SDBRK", 0x3BFD, 0x704A,
         {115200, 0, 0x20, 0, 0x02}, 0x3BC3, 0x702A},
        {"every field of the record from reset", 0, 0, {9600, 0x20, 0x60, 0x18, 0x06}, 0x3E, 0x60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixedClocks clocks(chip, 8'000'000, 8'000'000);
        uart(kUart1).poke(kCtrl1, c.ctrl1_before);
        uart(kUart1).poke(kCtrl2, c.ctrl2_before);
        init(kUart1, c.record);
        const auto writes = chip.trace().entries();
        ASSERT_EQ(writes.size(), 5u);
        EXPECT_EQ(writes[1], W(kUart1 + kCtrl2, c.ctrl2_after));
        EXPECT_EQ(writes[3], W(kUart1 + kCtrl1, c.ctrl1_after));
    }
}

TEST_F(UartDriver, StructInitFillsTheDefaultsAndTouchesNoRegister)
{
    put_record({0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5, 0xA5A5A5A5});
    call("UART_StructInit", {kRecord});
    InitRecord r;
    chip.read_memory(kRecord, &r, sizeof r);
    EXPECT_EQ(r.baud, 9600u);
    EXPECT_EQ(r.word_length, 0u);
    EXPECT_EQ(r.stop_bits, 0u);
    EXPECT_EQ(r.parity, 0u);
    EXPECT_EQ(r.mode, 0x06u);
    EXPECT_THAT(chip.trace().entries(), IsEmpty());
}

// ---- enable, reset ----------------------------------------------------------------------------------

TEST_F(UartDriver, EnableSetsUenForAnythingButDisable)
{
    struct Case {
        uint32_t before, cmd, after;
    };
    const Case cases[] = {{0x020C, 1, 0x020D}, {0x020C, 2, 0x020D}, {0x020D, 0, 0x020C},
                          {0x020C, 0, 0x020C}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "CTRL1 " << std::hex << c.before << ", Cmd " << c.cmd);
        uart(kUart2).poke(kCtrl1, c.before);
        chip.trace().clear();
        call("UART_Enable", {kUart2, c.cmd});
        EXPECT_THAT(chip.trace().entries(),
                    ElementsAre(R(kUart2 + kCtrl1, c.before), W(kUart2 + kCtrl1, c.after)));
    }
}

TEST_F(UartDriver, DeInitPulsesTheResetOfItsInstanceOnly)
{
    struct Case {
        const char* what;
        uint32_t uart;
        uint32_t reset_register, bit; // bit 0: no access at all
    };
    const Case cases[] = {
        {"UART1", kUart1, kApb2prst, 0x00004000}, {"UART2", kUart2, kApb2prst, 0x00008000},
        {"UART3", kUart3, kApb1prst, 0x00040000}, {"UART4", kUart4, kApb1prst, 0x00080000},
        {"UART5", kUart5, kApb1prst, 0x00100000},
        {"TIM2 is no UART", 0x40013400, 0, 0},   {"nor is a null pointer", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip.trace().clear();
        call("UART_DeInit", {c.uart});
        if (!c.bit) {
            EXPECT_THAT(chip.trace().entries(), IsEmpty());
            continue;
        }
        const uint32_t reg = kRcc + c.reset_register;
        EXPECT_THAT(chip.trace().entries(),
                    ElementsAre(R(reg, 0), W(reg, c.bit), R(reg, c.bit), W(reg, 0)));
    }
}

TEST_F(UartDriver, DeInitReturnsTheUartToItsResetState)
{
    uart(kUart4).poke(kCtrl1, 0x200F);
    uart(kUart4).poke(kBrcf, 0x22C);
    uart(kUart4).poke(kSts, 0x2200);
    call("UART_DeInit", {kUart4});
    EXPECT_EQ(uart(kUart4).peek(kCtrl1), 0u);
    EXPECT_EQ(uart(kUart4).peek(kBrcf), 0u);
    EXPECT_EQ(uart(kUart4).peek(kSts), 0x0180u) << "idle transmitter, nothing received";
}

// ---- data and flags ---------------------------------------------------------------------------------

TEST_F(UartDriver, SendDataWritesNineBitsOnceWithoutLookingAtAFlag)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x1A5, 0x1A5}, {0x2A5, 0x0A5}, {0xFFFFFFFF, 0x1FF}, {0, 0}};
    for (const auto& [data, written] : cases) {
        SCOPED_TRACE(::testing::Message() << "Data 0x" << std::hex << data);
        chip.trace().clear();
        call("UART_SendData", {kUart1, data});
        EXPECT_THAT(chip.trace().entries(), ElementsAre(W(kUart1 + kDat, written)));
    }
}

TEST_F(UartDriver, ReceiveDataReturnsDatAndFreesIt)
{
    uart(kUart3).poke(kDat, 0x1A5);
    uart(kUart3).poke(kSts, 0x0180 | 0x0200); // idle transmitter, a received word
    EXPECT_EQ(call("UART_ReceiveData", {kUart3}), 0x1A5u);
    EXPECT_THAT(chip.trace().entries(), ElementsAre(R(kUart3 + kDat, 0x1A5)));
    EXPECT_EQ(uart(kUart3).peek(kSts) & 0x0200, 0u) << "RXDNE cleared by the read";
}

TEST_F(UartDriver, GetFlagStatusIsSetWhenAnyOfTheFlagsIs)
{
    struct Case {
        uint32_t sts, flags;
        uint32_t expected; // 1 SET, 0 RESET
    };
    const Case cases[] = {
        {0x2000, 0x0200 | 0x2000, 1}, // RXDNE | OREF with only OREF set
        {0x2000, 0x0200 | 0x1000, 0}, // RXDNE | PEF: neither
        {0x0180, 0x0100, 1},          // TXC of an idle transmitter
        {0x0180, 0x0200, 0},          // RXDNE
        {0xFBC0, 0, 0},               // an empty mask is never set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "STS 0x" << std::hex << c.sts << ", flags 0x" << c.flags);
        uart(kUart1).poke(kSts, c.sts);
        chip.trace().clear();
        EXPECT_EQ(call("UART_GetFlagStatus", {kUart1, c.flags}), c.expected);
        EXPECT_THAT(chip.trace().entries(), ElementsAre(R(kUart1 + kSts, c.sts)));
    }
}

} // namespace
} // namespace veltra::test
