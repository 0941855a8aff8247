// A command parser with a planted fault, for the fuzzer's and the coverage report's tests: it
// prints "parser ready", then reads UART1 byte by byte, looking for the 4-byte sequence "VLT!".
// Each byte of it is compared on a line of its own (the "step" comments name them), so that
// coverage shows how far an input got. The full sequence stores to an address where nothing is
// (a bus error: HardFault, whose default handler spins). Any other byte starts the search over.
//
// Built with STRAY_COMMANDS (the stray_commands image), two more bytes do harm the core itself
// never notices, only a fuzzer that watches for it: 'R' recurses deep enough to take the stack
// pointer below the stack block into the RAM beneath it, and returns; 'F' stores into the
// image's own flash without the flash controller's programming mode (the controller refuses
// it, with PGERR).
#include <stdint.h>
#include <stdio.h>

#include "log.h"
#include "veltra_uart.h"

namespace {

// How many bytes of the sequence the input has matched after `byte`.
unsigned advance(unsigned matched, uint8_t byte)
{
    switch (matched) {
    case 0:
        return byte == 'V' ? 1u : 0u; // step 1
    case 1:
        return byte == 'L' ? 2u : 0u; // step 2
    case 2:
        return byte == 'T' ? 3u : 0u; // step 3
    default:
        return byte == '!' ? 4u : 0u; // step 4
    }
}

#ifdef STRAY_COMMANDS
volatile uint32_t depth_sink;

// 64 bytes of stack per call.
[[gnu::noinline]] uint32_t recurse(uint32_t n)
{
    volatile uint32_t frame[12];
    frame[0] = n;
    if (n) frame[1] = recurse(n - 1);
    return frame[0] + frame[1];
}
#endif

} // namespace

int main(void)
{
    log_init();
    printf("parser ready\n");
    unsigned matched = 0;
    for (;;) {
        while (UART_GetFlagStatus(UART1, UART_STS_RXDNE) == RESET) {
        }
        const uint8_t byte = uint8_t(UART_ReceiveData(UART1));
#ifdef STRAY_COMMANDS
        if (byte == 'R') depth_sink = recurse(40); // 2.5 KiB of stack: past its 1 KiB
        if (byte == 'F') *reinterpret_cast<volatile uint32_t*>(0x08000400) = 0;
#endif
        matched = advance(matched, byte);
        if (matched == 4) {
            *reinterpret_cast<volatile uint32_t*>(0x30000000) = 1; // the planted fault
        }
    }
}
