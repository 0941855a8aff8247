// An image that prints numbered lines on UART1 for ever, at 1 Mbit/s: a host that stops
// reading, a closed pipe or a TCP client that comes and goes meet it while output flows.
#include <stdint.h>
#include <stdio.h>

#include "log.h"
#include "veltra_uart.h"

int main(void)
{
    log_init();
    UART_InitType init;
    UART_StructInit(&init);
    init.BaudRate = 1000000;
    init.Mode = UART_CTRL1_RXEN | UART_CTRL1_TXEN;
    UART_Init(UART1, &init);

    for (uint32_t line = 0;; ++line) printf("flood line %lu\n", (unsigned long)line);
}
