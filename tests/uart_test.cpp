// UART driver on the virtual board: reset pulses, the frame format and baud-rate divider of
// UART_Init, the defaults record, enable, data in and out, and the flag query; the interrupt
// codes, flag clearing, the mode switches and the two-write field setters.
#include "board_fixture.h"
#include "function_stub.h"
#include "veltra/board/register_facts.h"

#include "veltra/board/models/clock_controller.h"
#include "veltra/board/models/uart.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using board::R;
using board::W;
using ::testing::ElementsAre;
using ::testing::IsEmpty;


// Free RAM above the image's stack, for the records the functions take by pointer.
constexpr uint32_t kRecord = 0x20003000;

struct InitRecord {
    uint32_t baud, word_length, stop_bits, parity, mode;
};

class UartDriver : public DriversBoard {
protected:
    // As a firmware does first: the bus clocks of the five UARTs on (a UART without its clock
    // ignores every access). The trace starts empty after it.
    void SetUp() override
    {
        DriversBoard::SetUp();
        call("RCC_EnableAPB2PeriphClk", {0x00004000 | 0x00008000, 1});              // UART1, UART2
        call("RCC_EnableAPB1PeriphClk", {0x00040000 | 0x00080000 | 0x00100000, 1}); // UART3-5
        chip.trace().clear();
    }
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
        {"UART1, PCLK2 64 MHz, 115200: 34 + 12/16", reg::UART1::kBase, 32'000'000, 64'000'000, 115200, 0x22C},
        {"UART3, PCLK1 32 MHz, 115200: 17 + 6/16", reg::UART3::kBase, 32'000'000, 64'000'000, 115200, 0x116},
        {"UART1, PCLK2 48 MHz, 9600: 312 + 8/16", reg::UART1::kBase, 24'000'000, 48'000'000, 9600, 0x1388},
        {"UART4 on PCLK1 48 MHz, 9600", reg::UART4::kBase, 48'000'000, 64'000'000, 9600, 0x1388},
        // 18.98 rounds to 19 + 0/16, not to 18 + 0/16 (0x120, a line 5.5% fast).
        {"UART1, PCLK2 35 MHz, 115200: 98/100 carries", reg::UART1::kBase, 32'000'000, 35'000'000, 115200,
         0x130},
        {"UART2, 18.97: 97/100 carries", reg::UART2::kBase, 8'000'000, 34'965'504, 115200, 0x130},
        {"UART5, 18.96: 96/100 rounds to 15/16", reg::UART5::kBase, 34'947'072, 8'000'000, 115200, 0x12F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip.power_on();
        FixedClocks clocks(chip, c.pclk1, c.pclk2);
        init(c.uart, {c.baud, 0, 0, 0, 0x06});
        EXPECT_EQ(clocks.calls(), 1u);
        EXPECT_THAT(chip.trace().entries(),
                    ElementsAre(R(c.uart + reg::UART_Module::CTRL2, 0), W(c.uart + reg::UART_Module::CTRL2, 0), R(c.uart + reg::UART_Module::CTRL1, 0),
                                W(c.uart + reg::UART_Module::CTRL1, 0x06), W(c.uart + reg::UART_Module::BRCF, c.brcf)));
    }
}

TEST_F(UartDriver, DivisorFromTheRealClockReadout)
{
    // The clock tree after start-up: PLL x8 from HSI, PCLK2 = 64 MHz, PCLK1 = 32 MHz.
    chip.rcc().poke(reg::RCC::CFG - reg::RCC::kBase, 0x00054402);
    init(reg::UART1::kBase, {115200, 0, 0, 0, 0x06});
    EXPECT_EQ(uart(reg::UART1::kBase).peek(reg::UART_Module::BRCF), 0x22Cu);
    // The clocks are read after the frame format is written and before the divider.
    const auto& t = chip.trace().entries();
    ASSERT_GE(t.size(), 6u);
    EXPECT_EQ(t[3], W(reg::UART1::CTRL1, 0x06));
    EXPECT_EQ(t.back(), W(reg::UART1::BRCF, 0x22C));
    for (size_t i = 4; i + 1 < t.size(); ++i)
        EXPECT_TRUE(t[i].is_read() && t[i].address >= reg::RCC::kBase && t[i].address < reg::RCC::kBase + 0x400)
            << "access " << i << ": " << t[i];
    init(reg::UART3::kBase, {115200, 0, 0, 0, 0x06});
    EXPECT_EQ(uart(reg::UART3::kBase).peek(reg::UART_Module::BRCF), 0x116u);
    EXPECT_GT(chip.trace().reads_of(reg::RCC::CFG), 0u);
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
        uart(reg::UART1::kBase).poke(reg::UART_Module::CTRL1, c.ctrl1_before);
        uart(reg::UART1::kBase).poke(reg::UART_Module::CTRL2, c.ctrl2_before);
        init(reg::UART1::kBase, c.record);
        const auto writes = chip.trace().entries();
        ASSERT_EQ(writes.size(), 5u);
        EXPECT_EQ(writes[1], W(reg::UART1::CTRL2, c.ctrl2_after));
        EXPECT_EQ(writes[3], W(reg::UART1::CTRL1, c.ctrl1_after));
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
        uart(reg::UART2::kBase).poke(reg::UART_Module::CTRL1, c.before);
        chip.trace().clear();
        call("UART_Enable", {reg::UART2::kBase, c.cmd});
        EXPECT_THAT(chip.trace().entries(),
                    ElementsAre(R(reg::UART2::CTRL1, c.before), W(reg::UART2::CTRL1, c.after)));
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
        {"UART1", reg::UART1::kBase, reg::RCC::APB2PRST, 0x00004000}, {"UART2", reg::UART2::kBase, reg::RCC::APB2PRST, 0x00008000},
        {"UART3", reg::UART3::kBase, reg::RCC::APB1PRST, 0x00040000}, {"UART4", reg::UART4::kBase, reg::RCC::APB1PRST, 0x00080000},
        {"UART5", reg::UART5::kBase, reg::RCC::APB1PRST, 0x00100000},
        {"TIM2 is no UART", reg::TIM2::kBase, 0, 0},   {"nor is a null pointer", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip.trace().clear();
        call("UART_DeInit", {c.uart});
        if (!c.bit) {
            EXPECT_THAT(chip.trace().entries(), IsEmpty());
            continue;
        }
        const uint32_t reg = c.reset_register;
        EXPECT_THAT(chip.trace().entries(),
                    ElementsAre(R(reg, 0), W(reg, c.bit), R(reg, c.bit), W(reg, 0)));
    }
}

TEST_F(UartDriver, DeInitReturnsTheUartToItsResetState)
{
    uart(reg::UART4::kBase).poke(reg::UART_Module::CTRL1, 0x200F);
    uart(reg::UART4::kBase).poke(reg::UART_Module::BRCF, 0x22C);
    uart(reg::UART4::kBase).poke(reg::UART_Module::STS, 0x2200);
    call("UART_DeInit", {reg::UART4::kBase});
    EXPECT_EQ(uart(reg::UART4::kBase).peek(reg::UART_Module::CTRL1), 0u);
    EXPECT_EQ(uart(reg::UART4::kBase).peek(reg::UART_Module::BRCF), 0u);
    EXPECT_EQ(uart(reg::UART4::kBase).peek(reg::UART_Module::STS), 0x0180u) << "idle transmitter, nothing received";
}

// ---- data and flags ---------------------------------------------------------------------------------

// [send data] (quoted by the API reference)
TEST_F(UartDriver, SendDataWritesNineBitsOnceWithoutLookingAtAFlag)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x1A5, 0x1A5}, {0x2A5, 0x0A5}, {0xFFFFFFFF, 0x1FF}, {0, 0}};
    for (const auto& [data, written] : cases) {
        SCOPED_TRACE(::testing::Message() << "Data 0x" << std::hex << data);
        chip.trace().clear();
        call("UART_SendData", {reg::UART1::kBase, data});
        EXPECT_THAT(chip.trace().entries(), ElementsAre(W(reg::UART1::DAT, written)));
    }
}
// [send data]

TEST_F(UartDriver, ReceiveDataReturnsDatAndFreesIt)
{
    uart(reg::UART3::kBase).poke(reg::UART_Module::DAT, 0x1A5);
    uart(reg::UART3::kBase).poke(reg::UART_Module::STS, 0x0180 | 0x0200); // idle transmitter, a received word
    EXPECT_EQ(call("UART_ReceiveData", {reg::UART3::kBase}), 0x1A5u);
    EXPECT_THAT(chip.trace().entries(), ElementsAre(R(reg::UART3::DAT, 0x1A5)));
    EXPECT_EQ(uart(reg::UART3::kBase).peek(reg::UART_Module::STS) & 0x0200, 0u) << "RXDNE cleared by the read";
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
        uart(reg::UART1::kBase).poke(reg::UART_Module::STS, c.sts);
        chip.trace().clear();
        EXPECT_EQ(call("UART_GetFlagStatus", {reg::UART1::kBase, c.flags}), c.expected);
        EXPECT_THAT(chip.trace().entries(), ElementsAre(R(reg::UART1::STS, c.sts)));
    }
}


// ---- interrupt sources and flags --------------------------------------------------------------

TEST_F(UartDriver, HeaderConstantsHoldTheirRegisterLayout)
{
    std::vector<uint32_t> values(15);
    chip.read_memory(chip.address_of("uart_header_constants"), values.data(), 4 * values.size());
    EXPECT_THAT(values, ElementsAre(0x0628, 0x0929, 0x072A, 0x082B, 0x0C2C, 0x0B4D, // CTRL1, CTRL2
                                    0x0D66, 0x0E66, 0x0F66, // CTRL3.ERRIEN with OREF, NEF, FEF
                                    0x0000, 0x0100,         // IrDA normal, low power
                                    0x0000, 0x0080,         // idle line, address mark
                                    0x0000, 0x4000));       // LIN break 10, 11 bits
}

TEST_F(UartDriver, ConfigIntSwitchesTheEnableBitInTheCodesRegister)
{
    struct Case {
        const char* what;
        uint32_t code, cmd, offset, before, after;
    };
    const Case cases[] = {
        {"RXDNE on: CTRL1 bit 9 and nothing else", 0x0929, 1, reg::UART_Module::CTRL1, 0, 0x0200},
        {"RXDNE off: bit 9 only", 0x0929, 0, reg::UART_Module::CTRL1, 0x3FFF, 0x3DFF},
        {"IDLEF on: CTRL1 bit 8", 0x0628, 1, reg::UART_Module::CTRL1, 0x000D, 0x010D},
        {"PEF on: CTRL1 bit 12", 0x0C2C, 1, reg::UART_Module::CTRL1, 0, 0x1000},
        {"LINBDF on: CTRL2 bit 13", 0x0B4D, 1, reg::UART_Module::CTRL2, 0x1000, 0x3000},
        {"LINBDF off", 0x0B4D, 0, reg::UART_Module::CTRL2, 0x706F, 0x506F},
        {"register field 3: CTRL3 bit 6", 0x0D66, 1, reg::UART_Module::CTRL3, 0x0008, 0x0048},
        {"register field 0 is CTRL3 too", 0x0006, 1, reg::UART_Module::CTRL3, 0, 0x0040},
        {"register field 7 is CTRL3 too", 0x00E7, 1, reg::UART_Module::CTRL3, 0, 0x0080},
        {"register field 5 is CTRL3 too", 0x00A6, 1, reg::UART_Module::CTRL3, 0, 0x0040},
        {"enable position 17: all five bits count", 0x0031, 1, reg::UART_Module::CTRL1, 0, 0x00020000},
        {"any Cmd but DISABLE enables", 0x082B, 2, reg::UART_Module::CTRL1, 0, 0x0800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uart(reg::UART1::kBase).poke(c.offset, c.before);
        chip.trace().clear();
        call("UART_ConfigInt", {reg::UART1::kBase, c.code, c.cmd});
        EXPECT_THAT(chip.trace().entries(),
                    ElementsAre(R(reg::UART1::kBase + c.offset, c.before), W(reg::UART1::kBase + c.offset, c.after)));
    }
}

TEST_F(UartDriver, GetIntStatusNeedsTheEnableBitAndTheFlag)
{
    struct Case {
        const char* what;
        uint32_t code, offset, control, sts;
        uint32_t expected; // 1 SET, 0 RESET
    };
    const Case cases[] = {
        {"TXC flagged, TXCIEN clear", 0x082B, reg::UART_Module::CTRL1, 0x0000, 0x0180, 0},
        {"TXC flagged and enabled", 0x082B, reg::UART_Module::CTRL1, 0x0800, 0x0180, 1},
        {"TXCIEN set, TXC clear", 0x082B, reg::UART_Module::CTRL1, 0x0800, 0x0080, 0},
        {"RXDNE flagged, every other enable set", 0x0929, reg::UART_Module::CTRL1, 0x3DFF, 0x0200, 0},
        {"RXDNE enabled, every other flag set", 0x0929, reg::UART_Module::CTRL1, 0x0200, 0xF9C0, 0},
        {"LINBDF through CTRL2", 0x0B4D, reg::UART_Module::CTRL2, 0x2000, 0x0800, 1},
        {"overrun through CTRL3.ERRIEN", 0x0D66, reg::UART_Module::CTRL3, 0x0040, 0x2000, 1},
        {"framing error code, only noise flagged", 0x0F66, reg::UART_Module::CTRL3, 0x0040, 0x4000, 0},
        {"flag position 32 names no flag", 0x2029, reg::UART_Module::CTRL1, 0x0200, 0xFBC0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uart(reg::UART2::kBase).poke(c.offset, c.control);
        uart(reg::UART2::kBase).poke(reg::UART_Module::STS, c.sts);
        chip.trace().clear();
        EXPECT_EQ(call("UART_GetIntStatus", {reg::UART2::kBase, c.code}), c.expected);
        EXPECT_THAT(chip.trace().entries(),
                    ElementsAre(R(reg::UART2::kBase + c.offset, c.control), R(reg::UART2::STS, c.sts)))
            << "the enable bit first, then STS, both always";
    }
}

TEST_F(UartDriver, ClearingWritesZeroOnlyInTheNamedFlags)
{
    struct Case {
        const char* what;
        const char* function;
        uint32_t argument, written;
    };
    const Case cases[] = {
        {"RXDNE | OREF", "UART_ClrFlag", 0x0200 | 0x2000, 0xD9C0},
        {"PEF", "UART_ClrFlag", 0x1000, 0xEBC0},
        {"no flag: 1 in all nine flags", "UART_ClrFlag", 0, 0xFBC0},
        {"every bit", "UART_ClrFlag", 0xFFFFFFFF, 0},
        {"PEF code", "UART_ClrIntPendingBit", 0x0C2C, 0xFFFFEFFF},
        {"LINBDF code", "UART_ClrIntPendingBit", 0x0B4D, 0xFFFFF7FF},
        {"FEF code", "UART_ClrIntPendingBit", 0x0F66, 0xFFFF7FFF},
        {"flag position 31, the register's last bit", "UART_ClrIntPendingBit", 0x1F29, 0x7FFFFFFF},
        {"flag position 32: nothing cleared", "UART_ClrIntPendingBit", 0x2029, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip.trace().clear();
        call(c.function, {reg::UART3::kBase, c.argument});
        EXPECT_THAT(chip.trace().entries(), ElementsAre(W(reg::UART3::STS, c.written)));
    }
}

TEST_F(UartDriver, ClearingOneFlagKeepsTheOthers)
{
    // Every clearable flag set; the transmitter idle (TXDE, TXC).
    uart(reg::UART1::kBase).poke(reg::UART_Module::STS, 0xFBC0);
    call("UART_ClrIntPendingBit", {reg::UART1::kBase, 0x0C2C});
    EXPECT_EQ(uart(reg::UART1::kBase).peek(reg::UART_Module::STS), 0xEBC0u) << "PEF cleared, the others kept";
    call("UART_ClrFlag", {reg::UART1::kBase, 0x0200 | 0x2000});
    EXPECT_EQ(uart(reg::UART1::kBase).peek(reg::UART_Module::STS), 0xC9C0u) << "RXDNE and OREF cleared too";
}

// ---- switches and field setters ---------------------------------------------------------------

TEST_F(UartDriver, SwitchesAreOneReadModifyWrite)
{
    struct Case {
        const char* function;
        std::vector<uint32_t> arguments; // after UARTx
        uint32_t offset, before, after;
    };
    const Case cases[] = {
        {"UART_EnableDMA", {0x0030, 1}, reg::UART_Module::CTRL3, 0x0188, 0x01B8},
        {"UART_EnableDMA", {0x0010, 0}, reg::UART_Module::CTRL3, 0x01F8, 0x01E8},
        {"UART_EnableRcvWakeUp", {1}, reg::UART_Module::CTRL1, 0x000F, 0x004F},
        {"UART_EnableRcvWakeUp", {0}, reg::UART_Module::CTRL1, 0x3FFF, 0x3FBF},
        {"UART_EnableRcvWakeUp", {0}, reg::UART_Module::CTRL1, 0x000F, 0x000F}, // never sets it on the way
        {"UART_EnableLIN", {2}, reg::UART_Module::CTRL2, 0x0005, 0x1005},
        {"UART_EnableLIN", {0}, reg::UART_Module::CTRL2, 0x706F, 0x606F},
        {"UART_EnableHalfDuplex", {1}, reg::UART_Module::CTRL3, 0x0100, 0x0108},
        {"UART_EnableHalfDuplex", {0}, reg::UART_Module::CTRL3, 0x01F8, 0x01F0},
        {"UART_EnableIrDA", {1}, reg::UART_Module::CTRL3, 0x0100, 0x0180},
        {"UART_EnableIrDA", {0}, reg::UART_Module::CTRL3, 0x01F8, 0x0178},
        {"UART_SendBreak", {}, reg::UART_Module::CTRL1, 0x000D, 0x200D},
        {"UART_SendBreak", {}, reg::UART_Module::CTRL1, 0x200D, 0x200D}, // a pending break stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.function << ", before 0x" << std::hex << c.before);
        uart(reg::UART5::kBase).poke(c.offset, c.before);
        std::vector<uint32_t> args{reg::UART5::kBase};
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        chip.trace().clear();
        call(c.function, args);
        EXPECT_THAT(chip.trace().entries(),
                    ElementsAre(R(reg::UART5::kBase + c.offset, c.before), W(reg::UART5::kBase + c.offset, c.after)));
    }
}

TEST_F(UartDriver, FieldSettersClearTheFieldThenOrTheValueIn)
{
    struct Case {
        const char* what;
        const char* function;
        uint32_t offset, before, argument;
        uint32_t cleared, after;
    };
    const Case cases[] = {
        {"address 0xA to 5", "UART_SetAddr", reg::UART_Module::CTRL2, 0x700A, 5, 0x7000, 0x7005},
        {"address 0x25 reaches the stop bits", "UART_SetAddr", reg::UART_Module::CTRL2, 0x000A, 0x25, 0, 0x0025},
        {"address-mark wake-up", "UART_ConfigWakeUpMode", reg::UART_Module::CTRL1, 0x004D, 0x80, 0x004D, 0x00CD},
        {"idle-line wake-up", "UART_ConfigWakeUpMode", reg::UART_Module::CTRL1, 0x00CD, 0, 0x004D, 0x004D},
        {"LIN 11-bit break", "UART_ConfigLINBreakDetectLength", reg::UART_Module::CTRL2, 0x1000, 0x4000, 0x1000,
         0x5000},
        {"LIN 10-bit break", "UART_ConfigLINBreakDetectLength", reg::UART_Module::CTRL2, 0x706F, 0, 0x306F, 0x306F},
        {"prescaler 0x34 over 0x12", "UART_SetPrescaler", reg::UART_Module::GTP, 0xAB12, 0x34, 0xAB00, 0xAB34},
        {"prescaler 0", "UART_SetPrescaler", reg::UART_Module::GTP, 0x00FF, 0, 0, 0},
        // IrDA mode: only IRDALP is cleared; half-duplex, DMA, ERRIEN and IRDAMEN stay.
        {"IrDA normal", "UART_ConfigIrDAMode", reg::UART_Module::CTRL3, 0x01F8, 0, 0x00F8, 0x00F8},
        {"IrDA low power", "UART_ConfigIrDAMode", reg::UART_Module::CTRL3, 0x00F8, 0x0100, 0x00F8, 0x01F8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uart(reg::UART4::kBase).poke(c.offset, c.before);
        chip.trace().clear();
        call(c.function, {reg::UART4::kBase, c.argument});
        const uint32_t reg = reg::UART4::kBase + c.offset;
        EXPECT_THAT(chip.trace().entries(), ElementsAre(R(reg, c.before), W(reg, c.cleared),
                                                        R(reg, c.cleared), W(reg, c.after)));
    }
}

TEST_F(UartDriver, IrDAModeAndEnableInEitherOrderEndInTheSelectedMode)
{
    struct Case {
        const char* what;
        bool mode_first;
        uint32_t mode, after;
    };
    const Case cases[] = {
        {"low power, then on", true, 0x0100, 0x0180},
        {"on, then low power", false, 0x0100, 0x0180},
        {"normal, then on", true, 0, 0x0080},
        {"on, then normal", false, 0, 0x0080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Low power left over from earlier, half-duplex and receive DMA on.
        uart(reg::UART1::kBase).poke(reg::UART_Module::CTRL3, 0x0128);
        if (c.mode_first) call("UART_ConfigIrDAMode", {reg::UART1::kBase, c.mode});
        call("UART_EnableIrDA", {reg::UART1::kBase, 1});
        if (!c.mode_first) call("UART_ConfigIrDAMode", {reg::UART1::kBase, c.mode});
        EXPECT_EQ(uart(reg::UART1::kBase).peek(reg::UART_Module::CTRL3), c.after | 0x0028);
    }
}


// ---- receive errors on the board -----------------------------------------------------------------

TEST_F(UartDriver, ReceiveErrorsShowInTheFlagsUntilClrFlagClearsThem)
{
    using Kind = board::Uart::HostFrame::Kind;
    struct Case {
        const char* what;
        uint32_t parity;
        std::vector<board::Uart::HostFrame> frames;
        uint32_t flag, data, clear_write;
    };
    const Case cases[] = {
        {"parity error", 0x10, {{Kind::BadParity, 0x55}}, 0x1000, 0x55, 0xEBC0},
        {"overrun: the second and third bytes are lost", 0,
         {{Kind::Word, 0x01}, {Kind::Word, 0x02}, {Kind::Word, 0x03}}, 0x2000, 0x01, 0xDBC0},
        {"framing error", 0, {{Kind::BadStop, 0xA5}}, 0x8000, 0xA5, 0x7BC0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip.power_on();
        call("RCC_EnableAPB2PeriphClk", {0x00004000, 1});
        put_record({115200, 0, 0, c.parity, 0x06});
        call("UART_Init", {reg::UART1::kBase, kRecord});
        call("UART_Enable", {reg::UART1::kBase, 1});
        uart(reg::UART1::kBase).receive_frames(c.frames);
        chip.advance_time(c.frames.size() * uart(reg::UART1::kBase).frame_time_ps());

        EXPECT_EQ(call("UART_GetFlagStatus", {reg::UART1::kBase, c.flag}), 1u);
        EXPECT_EQ(call("UART_GetFlagStatus", {reg::UART1::kBase, 0x0200}), 1u) << "RXDNE";
        EXPECT_EQ(call("UART_ReceiveData", {reg::UART1::kBase}), c.data);
        EXPECT_EQ(call("UART_GetFlagStatus", {reg::UART1::kBase, c.flag}), 1u) << "reading DAT keeps it";
        chip.trace().clear();
        call("UART_ClrFlag", {reg::UART1::kBase, c.flag});
        EXPECT_THAT(chip.trace().entries(), ElementsAre(W(reg::UART1::STS, c.clear_write)));
        EXPECT_EQ(call("UART_GetFlagStatus", {reg::UART1::kBase, c.flag}), 0u);
        EXPECT_EQ(call("UART_GetFlagStatus", {reg::UART1::kBase, 0xF800}), 0u) << "no error flag left";
    }
}

} // namespace
} // namespace veltra::test
