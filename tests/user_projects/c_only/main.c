/* Echoes each line UART1 receives, from a buffer in the zero-initialised data. The kit's
 * start-up supplies every exception handler; the program defines none. */
#include <stdint.h>
#include <stdio.h>

#include "log.h"
#include "veltra_uart.h"

#ifndef RXBUF_SIZE
#define RXBUF_SIZE 256
#endif

static char rxbuf[RXBUF_SIZE];
static unsigned rxlen;
static const char *name = "c-only"; /* initialised data */

int main(void)
{
    log_init();
    SystemCoreClockUpdate();
    printf("%s: SystemCoreClock %lu Hz, buffer %u bytes\n", name, (unsigned long)SystemCoreClock,
           (unsigned)sizeof rxbuf);
    for (;;) {
        while (UART_GetFlagStatus(UART1, UART_STS_RXDNE) != SET) {
        }
        const char c = (char)UART_ReceiveData(UART1);
        if (c == '\r') {
            rxbuf[rxlen] = '\0';
            printf("line \"%s\", %u bytes\n", rxbuf, rxlen);
            rxlen = 0;
        } else if (rxlen < sizeof rxbuf - 1) {
            rxbuf[rxlen++] = c;
        }
    }
}
