// The UART model against the behaviour it promises: line timing from BRCF, the bus clock and
// the frame format; TXC and TXDE around each frame; received bytes at line rate, RXDNE and
// overrun; nothing on the line while the UART or its clock is off; frames across a reset;
// receive errors, breaks, the idle line, mute and wake-up, half-duplex and the interrupt line.
// The tests drive the registers from the side of the bus and move virtual time themselves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "veltra/board/chip.h"
#include "veltra/board/exceptions.h"
#include "veltra/board/models/clock_controller.h"
#include "veltra/board/models/uart.h"
#include "veltra/board/register_facts.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using board::Chip;
using board::Uart;
using ::testing::ElementsAre;
using ::testing::Field;


// 8 MHz bus (the reset clock tree) and BRCF 69: one bit is 69 / 8 MHz = 8.625 us, close to
// 115200 baud. Half a bit is 4,312,500 ps, a 10-bit frame 86,250,000 ps.
constexpr uint32_t kBrcf69 = 69;
constexpr uint64_t kHalfBitPs = 4'312'500;
constexpr uint64_t kBitPs = 2 * kHalfBitPs;
constexpr uint64_t kFramePs = 10 * kBitPs;

constexpr uint32_t kUen = 0x1, kRxen = 0x2, kTxen = 0x4;
constexpr uint32_t kTxde = 0x80, kTxc = 0x100, kRxdne = 0x200, kOref = 0x2000;
constexpr uint32_t kIdlef = 0x40, kLinbdf = 0x800, kPef = 0x1000, kNef = 0x4000, kFef = 0x8000;
constexpr uint32_t kRxFlags = 0xFA40; // every flag of the receiver
constexpr uint32_t kPcen = 0x10, kRcvwu = 0x40, kWum = 0x80, kSdbrk = 0x2000;
constexpr uint32_t kLinmen = 0x1000, kLinbdl = 0x4000, kHdmen = 0x08;

using Kind = Uart::HostFrame::Kind;

class UartModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        chip.power_on();
        ASSERT_EQ(uart().bus_clock_hz(), 8'000'000u) << "these timings assume the 8 MHz reset clock";
    }

    Uart& uart() { return chip.uart(1); }
    uint32_t read(uint32_t offset) { return chip.bus_read(reg::UART1::kBase + offset); }
    void write(uint32_t offset, uint32_t v) { chip.bus_write(reg::UART1::kBase + offset, v); }
    uint32_t sts() { return read(reg::UART_Module::STS); }
    void clock_on(bool on = true)
    {
        const uint32_t v = chip.rcc().peek(reg::RCC::APB2PCLKEN - reg::RCC::kBase);
        chip.rcc().poke(reg::RCC::APB2PCLKEN - reg::RCC::kBase, on ? (v | 0x4000) : (v & ~0x4000u));
    }
    // Clock on, 8N1 at BRCF 69, the given CTRL1 directions and enable.
    void start(uint32_t ctrl1 = kUen | kRxen | kTxen)
    {
        clock_on();
        write(reg::UART_Module::BRCF, kBrcf69);
        write(reg::UART_Module::CTRL1, ctrl1);
    }
    void wait(uint64_t ps) { chip.advance_time(ps); }
    std::vector<uint16_t> sent_values()
    {
        std::vector<uint16_t> v;
        for (const auto& f : uart().sent()) v.push_back(f.value);
        return v;
    }

    Chip chip;
};

// ---- transmitter ------------------------------------------------------------------------------

TEST_F(UartModel, AtResetTheTransmitterIsIdle)
{
    EXPECT_EQ(sts(), kTxde | kTxc);
    EXPECT_EQ(read(reg::UART_Module::CTRL1), 0u);
    EXPECT_EQ(read(reg::UART_Module::BRCF), 0u);
}

TEST_F(UartModel, TxcIsClearFromTheDataWriteUntilTheFrameHasLeft)
{
    start();
    const uint64_t t0 = chip.now_ps();
    write(reg::UART_Module::DAT, 0x41);
    EXPECT_EQ(sts() & (kTxde | kTxc), kTxde) << "the word went straight into the shift register";
    wait(kFramePs - 1);
    EXPECT_EQ(sts() & kTxc, 0u) << "one picosecond before the stop bit ends";
    wait(1);
    EXPECT_EQ(sts() & kTxc, kTxc);
    ASSERT_EQ(uart().sent().size(), 1u);
    EXPECT_EQ(uart().sent()[0].value, 0x41);
    EXPECT_EQ(uart().sent()[0].start_ps, t0);
    EXPECT_EQ(uart().sent()[0].time_ps, t0 + kFramePs);
}

TEST_F(UartModel, FrameLengthFollowsWordLengthParityAndStopBits)
{
    struct Case {
        const char* format;
        uint32_t ctrl1_format, ctrl2_stop;
        uint64_t half_bits; // start + data + parity + stop, in half bits
    };
    const Case cases[] = {
        {"8 data, 1 stop", 0x00, 0x00, 20},
        {"9 data, 1 stop", 0x20, 0x00, 22},
        {"8 data, parity, 1 stop", 0x10, 0x00, 22},
        {"9 data, odd parity, 1 stop", 0x38, 0x00, 24},
        {"8 data, 0.5 stop", 0x00, 0x20, 19},
        {"8 data, 2 stop", 0x00, 0x40, 22},
        {"8 data, 1.5 stop", 0x00, 0x60, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        chip.power_on();
        start(kUen | kTxen | c.ctrl1_format);
        write(reg::UART_Module::CTRL2, c.ctrl2_stop);
        write(reg::UART_Module::DAT, 0x1A5);
        ASSERT_EQ(uart().sent().size(), 1u);
        const auto& f = uart().sent()[0];
        EXPECT_EQ(f.time_ps - f.start_ps, c.half_bits * kHalfBitPs);
        EXPECT_EQ(f.value, (c.ctrl1_format & 0x20) ? 0x1A5 : 0xA5) << "data bits of the frame";
    }
}

TEST_F(UartModel, BaudRateIsTheBusClockOverBrcf)
{
    start();
    write(reg::UART_Module::BRCF, 0x22C); // 34 + 12/16
    EXPECT_EQ(uart().baud_rate(), 8'000'000u / 0x22C);
    EXPECT_EQ(uart().frame_time_ps(), 10 * 0x22CULL * 125'000); // 125,000 ps per 8 MHz clock
    write(reg::UART_Module::BRCF, 0); // no divider: runs as a divider of 1
    EXPECT_EQ(uart().frame_time_ps(), 10 * 16ULL * 125'000);
}

TEST_F(UartModel, Uart1And2RunOnPclk2AndUart3To5OnPclk1)
{
    // The clock tree the start-up builds: PLL x8 from HSI, PCLK2 = 64 MHz, PCLK1 = 32 MHz.
    chip.rcc().poke(0x04, 0x00054402);
    struct Case {
        int number;
        uint32_t base, gate_register, gate_bit;
        uint64_t frame_ps; // 10 bits at BRCF 0x22C
    };
    const Case cases[] = {
        {1, 0x40013800, 0x18, 0x00004000, 86'875'000},  // 556 / 64 MHz per bit
        {2, 0x40013C00, 0x18, 0x00008000, 86'875'000},
        {3, 0x40000400, 0x1C, 0x00040000, 173'750'000}, // 556 / 32 MHz per bit
        {4, 0x40000800, 0x1C, 0x00080000, 173'750'000},
        {5, 0x40000C00, 0x1C, 0x00100000, 173'750'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "UART" << c.number);
        chip.rcc().poke(c.gate_register, chip.rcc().peek(c.gate_register) | c.gate_bit);
        chip.bus_write(c.base + reg::UART_Module::BRCF, 0x22C);
        chip.bus_write(c.base + reg::UART_Module::CTRL1, kUen | kTxen);
        chip.bus_write(c.base + reg::UART_Module::DAT, 'U');
        const auto& sent = chip.uart(c.number).sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].time_ps - sent[0].start_ps, c.frame_ps);
    }
}

TEST_F(UartModel, AWordWrittenDuringAFrameWaitsAndTxcWaitsForTheLastFrame)
{
    start();
    const uint64_t t0 = chip.now_ps();
    write(reg::UART_Module::DAT, 'A');
    write(reg::UART_Module::DAT, 'B');
    EXPECT_EQ(sts() & (kTxde | kTxc), 0u) << "B waits in the data register";
    write(reg::UART_Module::DAT, 'C'); // the data register is full: dropped
    wait(kFramePs);
    EXPECT_EQ(sts() & (kTxde | kTxc), kTxde) << "A has left, B is on the line";
    write(reg::UART_Module::DAT, 'D'); // now there is room again
    wait(2 * kFramePs);
    EXPECT_EQ(sts() & (kTxde | kTxc), kTxde | kTxc);

    const auto& s = uart().sent();
    EXPECT_EQ(sent_values(), (std::vector<uint16_t>{'A', 'B', 'D'}));
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1].start_ps, t0 + kFramePs) << "B follows A back to back";
    EXPECT_EQ(s[2].start_ps, t0 + 2 * kFramePs);
    EXPECT_EQ(s[2].time_ps, t0 + 3 * kFramePs);
}

TEST_F(UartModel, OnTransmitReportsEachFrameWithTheTimeItHasLeft)
{
    std::vector<std::pair<uint8_t, uint64_t>> seen;
    uart().on_transmit = [&](uint8_t b, uint64_t t) { seen.emplace_back(b, t); };
    start();
    const uint64_t t0 = chip.now_ps();
    write(reg::UART_Module::DAT, 0x155); // 8 data bits: the host sees 0x55
    wait(kFramePs);
    write(reg::UART_Module::DAT, 0x0A);
    EXPECT_THAT(seen, ElementsAre(std::pair<uint8_t, uint64_t>{0x55, t0 + kFramePs},
                                  std::pair<uint8_t, uint64_t>{0x0A, t0 + 2 * kFramePs}));
}

TEST_F(UartModel, NothingIsSentWhileTheUartOrItsClockIsOff)
{
    struct Case {
        const char* what;
        bool clock;
        uint32_t ctrl1;
    };
    const Case cases[] = {
        {"UART disabled", true, kTxen | kRxen},
        {"transmitter disabled", true, kUen | kRxen},
        {"bus clock off", false, kUen | kTxen | kRxen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip.power_on();
        start(c.ctrl1);
        clock_on(c.clock);
        write(reg::UART_Module::DAT, 'x');
        wait(10 * kFramePs);
        EXPECT_TRUE(uart().sent().empty());
        EXPECT_EQ(sts() & (kTxde | kTxc), 0u) << "the word waits in the data register";

        // Running again, the waiting word goes out from that moment.
        clock_on();
        write(reg::UART_Module::CTRL1, kUen | kTxen | kRxen);
        const uint64_t t1 = chip.now_ps();
        ASSERT_EQ(uart().sent().size(), 1u);
        EXPECT_EQ(uart().sent()[0].value, 'x');
        EXPECT_EQ(uart().sent()[0].start_ps, t1);
    }
}

TEST_F(UartModel, AFrameOnTheLineFinishesAcrossASystemReset)
{
    start();
    const uint64_t t0 = chip.now_ps();
    write(reg::UART_Module::DAT, '\n');
    wait(kFramePs / 2);
    chip.system_reset();

    ASSERT_EQ(uart().sent().size(), 1u) << "the frame written before the reset is kept";
    EXPECT_EQ(uart().sent()[0].time_ps, t0 + kFramePs);
    EXPECT_EQ(read(reg::UART_Module::CTRL1), 0u);
    EXPECT_EQ(sts(), kTxde | kTxc) << "the UART comes out of reset idle";

    // The next frame cannot start before that one has left the line.
    start();
    write(reg::UART_Module::DAT, '\r');
    ASSERT_EQ(uart().sent().size(), 2u);
    EXPECT_EQ(uart().sent()[1].start_ps, t0 + kFramePs);
}

TEST_F(UartModel, PowerOnForgetsWhatWasSent)
{
    start();
    write(reg::UART_Module::DAT, 'A');
    chip.power_on();
    EXPECT_TRUE(uart().sent().empty());
}

// ---- receiver ---------------------------------------------------------------------------------

TEST_F(UartModel, HostBytesArriveAtLineRateAndAreReadFromDat)
{
    start();
    const uint64_t t0 = chip.now_ps();
    uart().receive({0x41, 0x42});
    EXPECT_FALSE(uart().rx_idle());
    wait(kFramePs - 1);
    EXPECT_EQ(sts() & kRxdne, 0u) << "the first byte is still on the line";
    wait(1);
    EXPECT_EQ(sts() & kRxdne, kRxdne);
    EXPECT_EQ(read(reg::UART_Module::DAT), 0x41u);
    EXPECT_EQ(sts() & kRxdne, 0u) << "reading DAT frees the data register";

    chip.advance_time(t0 + 2 * kFramePs - chip.now_ps());
    EXPECT_EQ(sts() & (kRxdne | kOref), kRxdne);
    EXPECT_FALSE(uart().rx_idle()) << "0x42 waits in DAT";
    EXPECT_EQ(read(reg::UART_Module::DAT), 0x42u);
    EXPECT_TRUE(uart().rx_idle());
}

TEST_F(UartModel, AByteArrivingWhileRxdneIsSetIsLostAndRaisesOverrun)
{
    start(kUen | kRxen | kTxen | kPcen);
    uart().receive_frames({{Kind::Word, 0x01}, {Kind::BadParity, 0x02}, {Kind::BadStop, 0x03}});
    wait(3 * uart().frame_time_ps());
    EXPECT_EQ(sts() & kRxFlags, kRxdne | kOref) << "the lost words' own errors are not flagged";
    EXPECT_EQ(read(reg::UART_Module::DAT), 0x01u) << "DAT keeps the byte that was not read in time";
    EXPECT_TRUE(uart().rx_idle()) << "the other two are gone";
    EXPECT_EQ(sts() & (kRxdne | kOref), kOref) << "OREF stays until software clears it";
}

TEST_F(UartModel, HostBytesWaitWhileTheReceiverIsOff)
{
    start(kUen | kTxen); // receiver disabled
    uart().receive({0x55});
    wait(10 * kFramePs);
    EXPECT_EQ(sts() & kRxdne, 0u);

    write(reg::UART_Module::CTRL1, kUen | kTxen | kRxen);
    wait(kFramePs - 1);
    EXPECT_EQ(sts() & kRxdne, 0u) << "the byte starts when the receiver does";
    wait(1);
    EXPECT_EQ(sts() & kRxdne, kRxdne);
    EXPECT_EQ(read(reg::UART_Module::DAT), 0x55u);
}

TEST_F(UartModel, NineBitWordsNeedANineBitFrame)
{
    start(kUen | kRxen | 0x20); // 9 data bits
    uart().receive_words({0x1AA});
    wait(uart().frame_time_ps());
    EXPECT_EQ(read(reg::UART_Module::DAT), 0x1AAu);

    write(reg::UART_Module::CTRL1, kUen | kRxen); // 8 data bits
    uart().receive_words({0x1AA});
    wait(uart().frame_time_ps());
    EXPECT_EQ(read(reg::UART_Module::DAT), 0xAAu);
}

// ---- status register --------------------------------------------------------------------------

TEST_F(UartModel, WritingZeroClearsFlagsExceptTxde)
{
    start();
    uart().receive({0x01, 0x02});
    wait(2 * kFramePs);
    ASSERT_EQ(sts(), kTxde | kTxc | kRxdne | kOref);
    write(reg::UART_Module::STS, 0xD9C0); // 0 in RXDNE and OREF, 1 in the other flags
    EXPECT_EQ(sts(), kTxde | kTxc);
    write(reg::UART_Module::STS, 0); // TXDE is not a flag software can clear
    EXPECT_EQ(sts(), kTxde);

    // A TXC cleared by software comes back with the next frame.
    write(reg::UART_Module::DAT, 'A');
    wait(kFramePs);
    EXPECT_EQ(sts() & kTxc, kTxc);
}


// ---- receive errors, breaks, idle line ----------------------------------------------------------

TEST_F(UartModel, ReceiveErrorsAndBreaksRaiseTheirFlags)
{
    struct Case {
        const char* what;
        uint32_t ctrl1_extra, ctrl2;
        Uart::HostFrame frame;
        uint32_t flags; // receiver flags of STS once the frame is in
        uint32_t dat;
    };
    const Case cases[] = {
        {"wrong parity, checked", kPcen, 0, {Kind::BadParity, 0x55}, kRxdne | kPef, 0x55},
        {"wrong parity, parity off", 0, 0, {Kind::BadParity, 0x55}, kRxdne, 0x55},
        {"stop bit low", 0, 0, {Kind::BadStop, 0xA5}, kRxdne | kFef, 0xA5},
        {"noise", 0, 0, {Kind::Noisy, 0x3C}, kRxdne | kNef, 0x3C},
        {"break outside LIN mode: zeros, stop bit low", 0, 0, {Kind::Break, 0, 13}, kRxdne | kFef,
         0},
        {"13-bit break in LIN mode", 0, kLinmen, {Kind::Break, 0, 13}, kLinbdf, 0},
        {"10-bit break, 10-bit detection", 0, kLinmen, {Kind::Break, 0, 10}, kLinbdf, 0},
        {"10-bit break, 11-bit detection", 0, kLinmen | kLinbdl, {Kind::Break, 0, 10},
         kRxdne | kFef, 0},
        {"11-bit break, 11-bit detection", 0, kLinmen | kLinbdl, {Kind::Break, 0, 11}, kLinbdf, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip.power_on();
        start(kUen | kRxen | c.ctrl1_extra);
        write(reg::UART_Module::CTRL2, c.ctrl2);
        uart().receive_frames({c.frame});
        const uint64_t length =
            c.frame.kind == Kind::Break ? (c.frame.break_bits + 1) * kBitPs : uart().frame_time_ps();
        wait(length - 1);
        EXPECT_EQ(sts() & kRxFlags, 0u) << "nothing before the frame has ended";
        wait(1);
        EXPECT_EQ(sts() & kRxFlags, c.flags);
        EXPECT_EQ(read(reg::UART_Module::DAT), c.dat);
        EXPECT_EQ(sts() & kRxFlags, c.flags & ~kRxdne) << "reading DAT clears RXDNE only";
    }
}

TEST_F(UartModel, ErrorFlagsClearByWritingZeroAndTheNextWordComesIn)
{
    start(kUen | kRxen | kPcen);
    uart().receive_frames({{Kind::BadParity, 0x11}});
    wait(uart().frame_time_ps());
    ASSERT_EQ(sts() & kRxFlags, kRxdne | kPef);
    write(reg::UART_Module::STS, 0xEBC0); // 0 in PEF only
    EXPECT_EQ(sts() & kRxFlags, kRxdne);
    EXPECT_EQ(read(reg::UART_Module::DAT), 0x11u);
    uart().receive({0x22});
    wait(uart().frame_time_ps());
    EXPECT_EQ(sts() & kRxFlags, kRxdne);
    EXPECT_EQ(read(reg::UART_Module::DAT), 0x22u);
}

TEST_F(UartModel, IdleLineIsFlaggedOnceAFrameAfterEachBurst)
{
    start(kUen | kRxen);
    uart().receive({0x41, 0x42});
    wait(kFramePs);
    EXPECT_EQ(read(reg::UART_Module::DAT), 0x41u);
    wait(kFramePs);
    EXPECT_EQ(sts() & (kIdlef | kRxdne), kRxdne) << "back to back: no idle between the two";
    EXPECT_EQ(read(reg::UART_Module::DAT), 0x42u);
    wait(kFramePs - 1);
    EXPECT_EQ(sts() & kIdlef, 0u);
    wait(1);
    EXPECT_EQ(sts() & kIdlef, kIdlef) << "the line has been high for a frame";
    write(reg::UART_Module::STS, 0xFBC0 & ~kIdlef);
    wait(10 * kFramePs);
    EXPECT_EQ(sts() & kIdlef, 0u) << "no new word, no new idle";

    uart().receive({0x43});
    wait(2 * kFramePs);
    EXPECT_EQ(sts() & (kIdlef | kRxdne), kIdlef | kRxdne);

    // A LIN break puts no word in DAT: no idle after it.
    write(reg::UART_Module::STS, 0);
    write(reg::UART_Module::CTRL2, kLinmen);
    uart().receive_frames({{Kind::Break, 0, 13}});
    wait(14 * kBitPs + 2 * kFramePs);
    EXPECT_EQ(sts() & kRxFlags, kLinbdf);
}

// ---- mute and wake-up ---------------------------------------------------------------------------

TEST_F(UartModel, MutedReceiverIgnoresFramesUntilTheIdleLineWakesIt)
{
    start(kUen | kRxen | kRcvwu);
    uart().receive_frames({{Kind::Word, 0x01}, {Kind::BadStop, 0x02}, {Kind::Word, 0x03}});
    wait(3 * kFramePs);
    EXPECT_EQ(sts() & kRxFlags, 0u) << "no word, no error, no overrun while muted";
    EXPECT_EQ(read(reg::UART_Module::CTRL1) & kRcvwu, kRcvwu);
    wait(kFramePs);
    EXPECT_EQ(read(reg::UART_Module::CTRL1) & kRcvwu, 0u) << "the idle line after the message wakes it";
    EXPECT_EQ(sts() & kIdlef, 0u) << "the idle that woke it is not flagged";

    uart().receive({0x04});
    wait(kFramePs);
    EXPECT_EQ(sts() & kRxFlags, kRxdne);
    EXPECT_EQ(read(reg::UART_Module::DAT), 0x04u);
}

TEST_F(UartModel, AddressMarkWakesOnThisNodesAddressOnly)
{
    struct Case {
        const char* what;
        uint32_t word_length;
        std::vector<uint16_t> other_nodes; // a message for other nodes, then an idle line
        std::vector<uint16_t> ours;        // our address, then data
    };
    const Case cases[] = {
        // 0x8D differs from our address 5 in bit 3 only.
        {"8 bits: mark in bit 7", 0, {0x05, 0x83, 0x22, 0x8D, 0x33}, {0x85, 0x44}},
        {"9 bits: mark in bit 8", 0x20, {0x085, 0x103, 0x022, 0x10D}, {0x105, 0x0C4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip.power_on();
        start(kUen | kRxen | kRcvwu | kWum | c.word_length);
        write(reg::UART_Module::CTRL2, 0x5); // node address 5
        uart().receive_words(c.other_nodes);
        wait((c.other_nodes.size() + 3) * uart().frame_time_ps());
        EXPECT_EQ(sts() & kRxFlags, 0u) << "nothing received, no idle flagged";
        EXPECT_EQ(read(reg::UART_Module::CTRL1) & kRcvwu, kRcvwu) << "the idle line does not wake this method";

        uart().receive_words(c.ours);
        std::vector<uint16_t> received;
        for (size_t i = 0; i < c.ours.size(); ++i) {
            wait(uart().frame_time_ps());
            if (sts() & kRxdne) received.push_back(uint16_t(read(reg::UART_Module::DAT)));
        }
        EXPECT_EQ(received, c.ours) << "the address frame itself is received";
        EXPECT_EQ(read(reg::UART_Module::CTRL1) & kRcvwu, 0u) << "hardware cleared RCVWU";
    }
}

// ---- transmitter: break and half-duplex --------------------------------------------------------

TEST_F(UartModel, BreakHoldsTheLineLowThenSdbrkClears)
{
    struct Case {
        const char* what;
        uint32_t ctrl1_extra, ctrl2;
        uint64_t bits; // low bits plus the stop bit
    };
    const Case cases[] = {
        {"8 data bits: 10 low", 0, 0, 11},
        {"9 data bits and parity: 12 low", 0x20 | kPcen, 0, 13},
        {"LIN mode: 13 low", 0, kLinmen, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip.power_on();
        start(kUen | kTxen | c.ctrl1_extra);
        write(reg::UART_Module::CTRL2, c.ctrl2);
        const uint64_t t0 = chip.now_ps();
        write(reg::UART_Module::CTRL1, kUen | kTxen | c.ctrl1_extra | kSdbrk);
        ASSERT_EQ(uart().sent().size(), 1u);
        EXPECT_TRUE(uart().sent()[0].brk);
        EXPECT_EQ(uart().sent()[0].time_ps - t0, c.bits * kBitPs);
        wait(c.bits * kBitPs - 1);
        EXPECT_EQ(read(reg::UART_Module::CTRL1) & kSdbrk, kSdbrk);
        EXPECT_EQ(sts() & kTxc, 0u);
        wait(1);
        EXPECT_EQ(read(reg::UART_Module::CTRL1) & kSdbrk, 0u) << "cleared by the transmitter";
        EXPECT_EQ(sts() & kTxc, kTxc);
        EXPECT_EQ(uart().sent().size(), 1u) << "one break only";
    }
}

TEST_F(UartModel, HalfDuplexReceiverHearsItsOwnFrames)
{
    struct Case {
        const char* what;
        uint32_t ctrl3;
        bool heard;
    };
    for (const Case& c : {Case{"half-duplex", kHdmen, true}, Case{"two lines", 0, false}}) {
        SCOPED_TRACE(c.what);
        chip.power_on();
        start();
        write(reg::UART_Module::CTRL3, c.ctrl3);
        write(reg::UART_Module::DAT, 0x5A);
        wait(kFramePs);
        EXPECT_EQ(sts() & kRxdne, c.heard ? kRxdne : 0u);
        if (c.heard) {
            EXPECT_EQ(read(reg::UART_Module::DAT), 0x5Au);
        }

        // A LIN master checks its own break.
        write(reg::UART_Module::CTRL2, kLinmen);
        write(reg::UART_Module::CTRL1, kUen | kRxen | kTxen | kSdbrk);
        wait(14 * kBitPs);
        EXPECT_EQ(sts() & kLinbdf, c.heard ? kLinbdf : 0u);
    }
}

// ---- interrupt line -----------------------------------------------------------------------------

TEST_F(UartModel, EachEnabledSourcePendsTheUartsInterrupt)
{
    struct Case {
        const char* what;
        uint32_t ctrl1, ctrl2, ctrl3;
        Uart::HostFrame frame;
        bool raised;
    };
    constexpr uint32_t kOn = kUen | kRxen | kTxen;
    const Case cases[] = {
        {"RXDNEIEN, a word", kOn | 0x0200, 0, 0, {Kind::Word, 1}, true},
        {"nothing enabled, a word", kOn, 0, 0, {Kind::Word, 1}, false},
        {"PEIEN, a clean word", kOn | kPcen | 0x1000, 0, 0, {Kind::Word, 1}, false},
        {"PEIEN, wrong parity", kOn | kPcen | 0x1000, 0, 0, {Kind::BadParity, 1}, true},
        {"LINBDIEN, a LIN break", kOn, kLinmen | 0x2000, 0, {Kind::Break, 0, 13}, true},
        {"ERRIEN, stop bit low", kOn, 0, 0x40, {Kind::BadStop, 1}, true},
        {"ERRIEN, noise", kOn, 0, 0x40, {Kind::Noisy, 1}, true},
        {"ERRIEN, a clean word", kOn, 0, 0x40, {Kind::Word, 1}, false},
    };
    const uint32_t irq = 16 + 26;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip.power_on();
        start(c.ctrl1);
        write(reg::UART_Module::CTRL2, c.ctrl2);
        write(reg::UART_Module::CTRL3, c.ctrl3);
        uart().receive_frames({c.frame});
        wait(2 * 14 * kBitPs);
        sts();
        EXPECT_EQ(chip.exceptions().pending(irq), c.raised);
    }
}

TEST_F(UartModel, TheInterruptPendsOnEachRisingEdgeOfTheLine)
{
    start(kUen | kRxen | kTxen);
    const uint32_t irq = 16 + 26;
    write(reg::UART_Module::CTRL1, kUen | kRxen | kTxen | 0x0400); // TXDEIEN: the data register is empty
    EXPECT_TRUE(chip.exceptions().pending(irq));
    chip.exceptions().clear_pending(irq);
    wait(kFramePs);
    sts();
    EXPECT_FALSE(chip.exceptions().pending(irq)) << "still high: no new edge";
    write(reg::UART_Module::CTRL1, kUen | kRxen | kTxen | 0x0100); // IDLEIEN instead: the line goes low
    uart().receive({0x10});
    wait(2 * kFramePs);
    sts();
    EXPECT_TRUE(chip.exceptions().pending(irq)) << "idle after the word";
    chip.exceptions().clear_pending(irq);
    write(reg::UART_Module::STS, 0xFBC0 & ~kIdlef);
    EXPECT_EQ(read(reg::UART_Module::DAT), 0x10u);
    uart().receive({0x11});
    wait(2 * kFramePs);
    sts();
    EXPECT_TRUE(chip.exceptions().pending(irq)) << "low, then high again";
}

TEST_F(UartModel, EachUartHasItsInterruptNumber)
{
    struct Case {
        int number;
        uint32_t base, gate_register, gate_bit, irq;
    };
    const Case cases[] = {
        {1, 0x40013800, 0x18, 0x00004000, 26}, {2, 0x40013C00, 0x18, 0x00008000, 30},
        {3, 0x40000400, 0x1C, 0x00040000, 17}, {4, 0x40000800, 0x1C, 0x00080000, 17},
        {5, 0x40000C00, 0x1C, 0x00100000, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "UART" << c.number);
        chip.power_on();
        chip.rcc().poke(c.gate_register, chip.rcc().peek(c.gate_register) | c.gate_bit);
        chip.bus_write(c.base + reg::UART_Module::CTRL1, kUen | kTxen | 0x0400);
        for (uint32_t n = 0; n < 32; ++n)
            EXPECT_EQ(chip.exceptions().pending(16 + n), n == c.irq) << "IRQ " << n;
    }
}

// UART3 and UART4 share interrupt 17: the line is high while either holds it, so a handler
// that returns while the other UART still holds it is entered again.
TEST_F(UartModel, ASharedLineIsHighWhileEitherUartHoldsIt)
{
    struct Case {
        bool uart3, uart4, high;
    };
    // Each case starts from a power-on: a line a UART held before it starts low again, and
    // rises (pends) anew.
    const Case cases[] = {{true, true, true}, {true, false, true}, {false, true, true}, {false, false, false}};
    constexpr uint32_t kApb1Gates = 0x1C, kUart3And4 = 0x000C0000;
    const uint32_t bases[] = {0x40000400, 0x40000800};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "UART3 " << c.uart3 << ", UART4 " << c.uart4);
        chip.power_on();
        EXPECT_FALSE(chip.irq_asserted(17)) << "a reset lowers the line";
        chip.rcc().poke(kApb1Gates, chip.rcc().peek(kApb1Gates) | kUart3And4);
        const bool holds[] = {c.uart3, c.uart4};
        for (int u = 0; u < 2; ++u) // TXDEIEN: the empty data register holds the line
            chip.bus_write(bases[u] + reg::UART_Module::CTRL1, kUen | kTxen | (holds[u] ? 0x0400 : 0));
        EXPECT_EQ(chip.irq_asserted(17), c.high);
        EXPECT_EQ(chip.exceptions().pending(16 + 17), c.high);
        EXPECT_FALSE(chip.irq_asserted(26)) << "UART1's line stays low";
    }
}

} // namespace
} // namespace veltra::test
