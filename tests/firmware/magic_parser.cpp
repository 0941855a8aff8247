// A command parser with a planted fault, for the fuzzer's and the coverage report's tests: it
// prints "parser ready", then reads UART1 byte by byte, looking for the 4-byte sequence "VLT!".
// Each byte of it is compared on a line of its own (the "step" comments name them), so that
// coverage shows how far an input got. The full sequence stores to an address where nothing is
// (a bus error: HardFault, whose default handler spins). Any other byte starts the search over.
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

} // namespace

int main(void)
{
    log_init();
    printf("parser ready\n");
    unsigned matched = 0;
    for (;;) {
        while (UART_GetFlagStatus(UART1, UART_STS_RXDNE) == RESET) {
        }
        matched = advance(matched, uint8_t(UART_ReceiveData(UART1)));
        if (matched == 4) {
            *reinterpret_cast<volatile uint32_t*>(0x30000000) = 1; // the planted fault
        }
    }
}
