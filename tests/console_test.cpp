// The board console on the virtual board: log_init's set-up of the pins and UART1, fputc's
// line-feed rule, and C library output reaching UART1 one frame after the other.
#include "board_fixture.h"

#include "veltra/board/models/clock_controller.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/uart.h"

namespace veltra::test {
namespace {

using board::GpioPort;

constexpr uint32_t kUart1 = 0x40013800;
constexpr uint32_t kUartCtrl1 = 0x00, kUartCtrl2 = 0x04, kUartSts = 0x0C, kUartDat = 0x10,
                   kUartBrcf = 0x14;
constexpr uint32_t kGpioA = 0x40010800;
constexpr uint32_t kRcc = 0x40021000, kRccApb2pclken = 0x18;
constexpr uint32_t kTxc = 0x0100;

// A board that has run drivers.elf's start-up up to main, as an application starts: the
// console's data initialised, its line-feed state zero, and the clock tree the system clock
// start-up builds (PLL x8 from HSI: PCLK2 = 64 MHz).
class Console : public DriversBoard {
protected:
    void SetUp() override
    {
        DriversBoard::SetUp();
        boot();
    }

    // [boot to main] (quoted by the API reference)
    void boot()
    {
        chip.power_on();
        board::RunLimits limits;
        limits.until = chip.address_of("main");
        limits.max_instructions = 5'000'000;
        const auto r = chip.run(limits);
        ASSERT_EQ(r.reason, board::StopReason::Breakpoint)
            << "start-up did not reach main (pc " << chip.describe(r.pc) << ")";
        ASSERT_EQ(chip.rcc().pclk2_hz(), 64'000'000u) << "the start-up's clock tree";
        chip.trace().clear();
    }
    // [boot to main]

    board::Uart& uart1() { return chip.uart(1); }
    std::vector<uint16_t> wire()
    {
        std::vector<uint16_t> bytes;
        for (const auto& f : uart1().sent()) bytes.push_back(f.value);
        return bytes;
    }
    std::string wire_text()
    {
        std::string s;
        for (const auto& f : uart1().sent()) s += char(f.value);
        return s;
    }

    // Every data write to UART1 came after the previous frame had fully left the line.
    void expect_each_write_after_the_previous_frame()
    {
        std::vector<uint64_t> write_times;
        for (const auto& a : chip.trace().entries())
            if (a.is_write() && a.address == kUart1 + kUartDat) write_times.push_back(a.time_ps);
        const auto& frames = uart1().sent();
        ASSERT_EQ(write_times.size(), frames.size());
        for (size_t i = 1; i < frames.size(); ++i)
            EXPECT_GE(write_times[i], frames[i - 1].time_ps)
                << "frame " << i << " written while frame " << i - 1 << " was on the line";
    }
};

TEST_F(Console, LogInitSetsUpPa9Pa10AndUart1)
{
    call("log_init");

    GpioPort& a = chip.gpio('A');
    EXPECT_EQ((a.peek(GpioPort::kAfh) >> 4) & 0xF, 5u) << "PA9 alternate function";
    EXPECT_EQ((a.peek(GpioPort::kAfh) >> 8) & 0xF, 5u) << "PA10 alternate function";
    EXPECT_EQ((a.peek(GpioPort::kPmode) >> 18) & 3, 2u) << "PA9 mode";
    EXPECT_EQ((a.peek(GpioPort::kPmode) >> 20) & 3, 2u) << "PA10 mode";
    EXPECT_EQ((a.peek(GpioPort::kPupd) >> 18) & 3, 1u) << "PA9 pull-up";
    EXPECT_EQ((a.peek(GpioPort::kPupd) >> 20) & 3, 1u) << "PA10 pull-up";
    EXPECT_EQ(a.peek(GpioPort::kPotype) & 0x600, 0u) << "push-pull";
    EXPECT_EQ(a.peek(GpioPort::kSr) & 0x600, 0u) << "fast slew";
    EXPECT_EQ(a.peek(GpioPort::kDs) & 0x600, 0x600u) << "low drive";
    EXPECT_THAT(chip.trace().writes_to(kGpioA + GpioPort::kAfh),
                ::testing::ElementsAre(0xF00FFF5Fu, 0xF00FF55Fu))
        << "PA9 first, then PA10";

    EXPECT_EQ(chip.rcc().peek(kRccApb2pclken) & 0x4005, 0x4005u);
    EXPECT_EQ(uart1().peek(kUartBrcf), 0x22Cu);
    EXPECT_EQ(uart1().peek(kUartCtrl1), 0x0007u) << "enabled, receiver and transmitter, 8N1";
    EXPECT_EQ(uart1().peek(kUartCtrl2) & 0x60, 0u) << "one stop bit";

    // Clocks first, then the pins, then the UART, enabled last.
    const auto& t = chip.trace().entries();
    auto first = [&](uint32_t base, uint32_t size) {
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i].address >= base && t[i].address < base + size) return i;
        return t.size();
    };
    const size_t clock_write = [&] {
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i].is_write() && t[i].address == kRcc + kRccApb2pclken) return i;
        return t.size();
    }();
    EXPECT_LT(clock_write, first(kGpioA, 0x400));
    EXPECT_LT(first(kGpioA, 0x400), first(kUart1, 0x400));
    EXPECT_EQ(t.back(), board::W(kUart1 + kUartCtrl1, 0x0007));
    EXPECT_TRUE(uart1().sent().empty()) << "log_init sends nothing";
}

TEST_F(Console, LineFeedsGetTheirCarriageReturn)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> given, sent;
    };
    const Case cases[] = {
        {"a bare line feed", {0x41, 0x0A}, {0x41, 0x0D, 0x0A}},
        {"carriage return and line feed unchanged", {0x41, 0x0D, 0x0A}, {0x41, 0x0D, 0x0A}},
        {"two line feeds", {0x0A, 0x0A}, {0x0D, 0x0A, 0x0D, 0x0A}},
        {"two carriage returns and a line feed", {0x0D, 0x0D, 0x0A}, {0x0D, 0x0D, 0x0A}},
        {"a carriage return alone", {0x41, 0x0D}, {0x41, 0x0D}},
        {"a character between the two", {0x0D, 0x41, 0x0A}, {0x0D, 0x41, 0x0D, 0x0A}},
        {"the first character after start-up", {0x0A}, {0x0D, 0x0A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boot();
        call("log_init");
        for (uint16_t ch : c.given) EXPECT_EQ(call("fputc", {ch, 0}), ch);
        EXPECT_EQ(wire(), c.sent);
        expect_each_write_after_the_previous_frame();
    }
}

TEST_F(Console, FputcSendsTheLowByteAndReturnsItsArgument)
{
    call("log_init");
    EXPECT_EQ(call("fputc", {0x141, 0}), 0x141u);
    EXPECT_EQ(call("fputc", {0x10A, 0}), 0x10Au) << "0x10A is no line feed";
    EXPECT_EQ(wire(), (std::vector<uint16_t>{0x41, 0x0A}));
}

TEST_F(Console, FputcWaitsForTheFrameToLeaveBeforeEachWrite)
{
    call("log_init");
    chip.trace().clear();
    call("fputc", {'A', 0});
    call("fputc", {'\n', 0});
    // Every write to DAT follows a status read that showed TXC set.
    const auto& t = chip.trace().entries();
    unsigned writes = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (!(t[i].is_write() && t[i].address == kUart1 + kUartDat)) continue;
        ++writes;
        ASSERT_GT(i, 0u);
        EXPECT_EQ(t[i - 1].address, kUart1 + kUartSts);
        EXPECT_TRUE(t[i - 1].is_read() && (t[i - 1].value & kTxc)) << "write " << writes;
    }
    EXPECT_EQ(writes, 3u);
    EXPECT_GT(chip.trace().reads_of(kUart1 + kUartSts), 3u) << "the second and third waited";
    expect_each_write_after_the_previous_frame();
}

TEST_F(Console, PrintfLineArrivesOnUart1ByteForByte)
{
    call("log_init");
    chip.trace().clear();
    const std::string line = "value 42 = 0x002A\n";
    EXPECT_EQ(call("console_print_value", {42}), line.size()) << "every character counted";
    EXPECT_EQ(wire_text(), "value 42 = 0x002A\r\n");
    expect_each_write_after_the_previous_frame();

    call("console_puts");
    EXPECT_EQ(wire_text(), "value 42 = 0x002A\r\nok\r\n");
}

// Bytes above 0x7F (UTF-8 text, and every such byte on its own) go through printf and fputc
// unchanged: no sign, no mask, no line-feed rule on a byte that only ends in 0x0A.
TEST_F(Console, BytesAbove0x7fReachUart1Unchanged)
{
    std::string given = "Gr\xC3\xBC\xC3\x9F" "e, 25 \xC2\xB0" "C \xE2\x86\x92 ok\n";
    for (int b = 0x80; b <= 0xFF; ++b) given += char(b);
    given += "\n";
    std::string sent = given;
    for (size_t at = 0; (at = sent.find('\n', at)) != std::string::npos; at += 2) sent.insert(at, "\r");

    constexpr uint32_t kText = 0x20003000; // free RAM above the image's stack
    chip.write_memory(kText, given.c_str(), given.size() + 1);
    call("log_init");
    EXPECT_EQ(call("console_print_text", {kText}), given.size());
    EXPECT_EQ(wire_text(), sent);
}

} // namespace
} // namespace veltra::test
