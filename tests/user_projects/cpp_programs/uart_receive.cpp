// UART1 received through its interrupt. The handler is a plain C++ function: veltra.h
// declares it with C linkage, so it takes its place in the vector table.
#include <stdint.h>
#include <stdio.h>

#include "log.h"
#include "veltra_uart.h"

namespace {

constexpr unsigned kRingSize = 32;
volatile uint8_t ring[kRingSize];
volatile unsigned head, tail; // written by the handler only, by main only

} // namespace

// [handler] (quoted by the API reference)
void UART1_IRQHandler(void)
{
    if (UART_GetIntStatus(UART1, UART_INT_RXDNE) == SET) {
        ring[head % kRingSize] = uint8_t(UART_ReceiveData(UART1));
        head = head + 1;
    }
}
// [handler]

int main()
{
    log_init();
    UART_ConfigInt(UART1, UART_INT_RXDNE, ENABLE);
    NVIC_SetPriority(UART1_IRQn, 1);
    NVIC_EnableIRQ(UART1_IRQn);
    printf("ready\n");
    for (;;) {
        // Sleep until a byte is there; masked, so that one arriving between the check and the
        // WFI still wakes it.
        __disable_irq();
        while (tail == head) {
            __WFI();
            __enable_irq();
            __disable_irq();
        }
        __enable_irq();
        printf("got '%c'\n", ring[tail % kRingSize]);
        tail = tail + 1;
    }
}
