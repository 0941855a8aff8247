// UART1's receive interrupt on the board: uart_irq_probe.elf takes every word and LIN break in
// its UART1 handler, while its main loop never touches the receiver, and prints what the
// handler saw. Driven from the side (the chip) and from veltra-board's --send.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "board_fixture.h"
#include "console.h"
#include "subprocess.h"

#include "veltra/board/exceptions.h"
#include "veltra/board/models/uart.h"

namespace veltra::test {
namespace {

using ::testing::HasSubstr;

TEST(UartInterruptProgram, RefusesAnErrorWithoutBytes)
{
    for (const char* arg : {"parity-error:", "framing-error:", "noise:"}) {
        SCOPED_TRACE(arg);
        const auto r = run_program({std::string(VELTRA_BIN_DIR) + "/veltra-board", "--no-save",
                                    "--state", ::testing::TempDir() + "/uart_irq.state",
                                    "--send", arg});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_THAT(r.err, HasSubstr("no bytes after the colon"));
    }
}

} // namespace
} // namespace veltra::test
