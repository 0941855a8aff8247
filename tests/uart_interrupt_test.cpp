// UART1's receive interrupt on the board: uart_irq_probe.elf takes every word and LIN break in
// its UART1 handler, while its main loop never touches the receiver, and prints what the
// handler saw. Driven from the side (the chip) and from veltra-board's --send.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "board_fixture.h"
#include "console.h"
#include "subprocess.h"
#include "test_folder.h"

#include "veltra/board/exceptions.h"
#include "veltra/board/models/uart.h"

namespace veltra::test {
namespace {

using ::testing::HasSubstr;
using Kind = board::Uart::HostFrame::Kind;

constexpr uint32_t kUart1Exception = 16 + 26;

class UartInterrupt : public ::testing::Test {
protected:
    void SetUp() override
    {
        chip.load_elf(firmware_path("uart_irq_probe.elf"));
        chip.power_on();
        ASSERT_TRUE(run_until_uart1_shows(chip, "ready\r\n"));
    }
    size_t handler_entries() const
    {
        size_t n = 0;
        for (const auto& e : chip.exceptions().taken()) n += e.number == kUart1Exception;
        return n;
    }

    board::Chip chip;
};

TEST_F(UartInterrupt, TheHandlerTakesEachWordWhenItArrives)
{
    const size_t from = uart1_text(chip).size();
    chip.uart(1).receive({0x55});
    ASSERT_TRUE(run_until_uart1_shows(chip, "rx 0x55\r\n", from));
    EXPECT_EQ(handler_entries(), 1u);

    // Back to back: each word has its own entry, none is lost.
    chip.uart(1).receive({0x01, 0x02, 0x03});
    ASSERT_TRUE(run_until_uart1_shows(chip, "rx 0x01\r\nrx 0x02\r\nrx 0x03\r\n", from));
    EXPECT_EQ(handler_entries(), 4u);
}

TEST_F(UartInterrupt, AHandlerThatLeavesTheWordUnreadIsEnteredAgain)
{
    const uint32_t skip = 2;
    chip.write_memory(chip.address_of("uart1_entries_to_skip"), &skip, sizeof skip);
    const size_t from = uart1_text(chip).size();
    chip.uart(1).receive({0x66});
    ASSERT_TRUE(run_until_uart1_shows(chip, "rx 0x66\r\n", from));
    EXPECT_EQ(handler_entries(), 3u) << "RXDNE keeps the line high until the word is read";
    run_for(chip, 1'000'000'000);
    EXPECT_EQ(handler_entries(), 3u) << "and not once more after";
}

TEST_F(UartInterrupt, TheHandlerSeesTheErrorsOfItsWordAndClearsThem)
{
    const size_t from = uart1_text(chip).size();
    chip.uart(1).receive_frames({{Kind::BadParity, 0x41}, {Kind::Word, 0x42}, {Kind::BadStop, 0x43},
                                 {Kind::Noisy, 0x44}, {Kind::Break, 0, 13}, {Kind::Word, 0x45}});
    ASSERT_TRUE(run_until_uart1_shows(
        chip, "rx 0x41 PE\r\nrx 0x42\r\nrx 0x43 FE\r\nrx 0x44 NE\r\nbreak\r\nrx 0x45\r\n", from))
        << uart1_text(chip).substr(from);
}

TEST(UartInterruptProgram, SendErrorsAndABreakFromTheCommandLine)
{
    const TestFolder folder("uart_irq_");
    const auto r = run_program({std::string(VELTRA_BIN_DIR) + "/veltra-board", "--factory",
                                "--no-save", "--state", folder / "board.state",
                                firmware_path("uart_irq_probe.elf"), "--expect", "ready\\r\\n",
                                "--send", "parity-error:0x55", "--send", "framing-error:0x56",
                                "--send", "noise:0x57", "--send", "break", "--send", "0x58",
                                "--expect", "rx 0x58\\r\\n"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "ready\r\nrx 0x55 PE\r\nrx 0x56 FE\r\nrx 0x57 NE\r\nbreak\r\nrx 0x58\r\n");
    EXPECT_THAT(r.err, HasSubstr("host sends parity-error:0x55"));
}

TEST(UartInterruptProgram, RefusesAnErrorWithoutBytes)
{
    const TestFolder folder("uart_irq_");
    for (const char* arg : {"parity-error:", "framing-error:", "noise:"}) {
        SCOPED_TRACE(arg);
        const auto r = run_program({std::string(VELTRA_BIN_DIR) + "/veltra-board", "--no-save",
                                    "--state", folder / "board.state",
                                    "--send", arg});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_THAT(r.err, HasSubstr("no bytes after the colon"));
    }
}

} // namespace
} // namespace veltra::test
