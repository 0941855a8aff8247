// UART pieces of drivers.elf for the tests: the values of the driver header's selection
// constants, so the tests can hold them against the register layout they stand for.
#include "veltra_uart.h"

extern "C" {

// In this order: the interrupt-source codes IDLEF, RXDNE, TXDE, TXC, PEF, LINBDF, OREF, NEF,
// FEF, then the IrDA modes NORMAL and LOWPOWER, the wake-up methods IDLELINE and ADDRMASK, the
// LIN break lengths 10B and 11B.
extern const uint32_t uart_header_constants[];
__attribute__((used)) const uint32_t uart_header_constants[] = {
    UART_INT_IDLEF,       UART_INT_RXDNE,         UART_INT_TXDE,     UART_INT_TXC,
    UART_INT_PEF,         UART_INT_LINBDF,        UART_INT_OREF,     UART_INT_NEF,
    UART_INT_FEF,         UART_IRDAMODE_NORMAL,   UART_IRDAMODE_LOWPOWER,
    UART_WUM_IDLELINE,    UART_WUM_ADDRMASK,      UART_LINBDL_10B,   UART_LINBDL_11B,
};

} // extern "C"
