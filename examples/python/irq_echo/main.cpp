// irq_echo.elf: an interrupt-driven echo on UART1, tested from Python
// (examples/python/test_uart_echo.py).
//
// UART1 runs 115200 baud, 8 data bits with even parity. After the banner "echo ready\r\n" the
// core only sleeps (WFI): UART1's interrupt takes each word as it arrives and queues the
// reply, and sends the queue from the same interrupt while the data register is empty (TXDE).
// - A clean word comes back as it came, in upper case while PA0 is high (PA0 is an input
//   with a pull-down: a "shift" key the host drives).
// - A word with a wrong parity bit comes back as "[parity error]" and lights LED1 (PB0),
//   which stays lit until the next reset.
// - A reply that finds the queue full is dropped: the host sent faster than the line returns.
#include <stdint.h>
#include <stdio.h>

#include "core_cm0.h"
#include "log.h"
#include "veltra_gpio.h"
#include "veltra_rcc.h"
#include "veltra_uart.h"

namespace {

constexpr unsigned kQueueSize = 64;
constexpr char kParityError[] = "[parity error]";

// Written and read by the interrupt handler only.
uint8_t queue[kQueueSize];
unsigned head, tail;

void put(uint8_t byte)
{
    const unsigned next = (head + 1) % kQueueSize;
    if (next == tail) return; // full
    queue[head] = byte;
    head = next;
}

uint8_t shifted(uint8_t byte)
{
    const bool shift = GPIO_ReadInputDataBit(GPIOA, GPIO_PIN_0) != 0;
    return (shift && byte >= 'a' && byte <= 'z') ? uint8_t(byte - 'a' + 'A') : byte;
}

void init_pins()
{
    RCC_EnableAPB2PeriphClk(RCC_APB2_PERIPH_GPIOA | RCC_APB2_PERIPH_GPIOB, ENABLE);
    GPIO_InitType init;
    GPIO_InitStruct(&init);
    init.Pin = GPIO_PIN_0;
    init.GPIO_Mode = GPIO_MODE_INPUT;
    init.GPIO_Pull = GPIO_PULL_DOWN;
    GPIO_InitPeripheral(GPIOA, &init);

    GPIO_InitStruct(&init);
    init.Pin = GPIO_PIN_0;
    init.GPIO_Mode = GPIO_MODE_OUTPUT_PP;
    GPIO_InitPeripheral(GPIOB, &init);
}

} // namespace

extern "C" void UART1_IRQHandler(void)
{
    if (UART_GetFlagStatus(UART1, UART_STS_RXDNE) == SET) {
        // The parity flag belongs to this word: read it before the word, clear it after.
        const bool parity_error = UART_GetFlagStatus(UART1, UART_STS_PEF) == SET;
        const uint8_t word = static_cast<uint8_t>(UART_ReceiveData(UART1));
        if (parity_error) {
            UART_ClrFlag(UART1, UART_STS_PEF);
            for (const char* c = kParityError; *c != '\0'; ++c) put(static_cast<uint8_t>(*c));
            GPIO_SetBits(GPIOB, GPIO_PIN_0);
        } else {
            put(shifted(word));
        }
        UART_ConfigInt(UART1, UART_INT_TXDE, ENABLE);
    }
    if (UART_GetIntStatus(UART1, UART_INT_TXDE) == SET) {
        if (head == tail) {
            UART_ConfigInt(UART1, UART_INT_TXDE, DISABLE);
        } else {
            UART_SendData(UART1, queue[tail]);
            tail = (tail + 1) % kQueueSize;
        }
    }
}

int main(void)
{
    log_init();
    init_pins();
    UART_InitType init;
    UART_StructInit(&init);
    init.BaudRate = 115200;
    init.Parity = UART_CTRL1_PCEN;
    UART_Init(UART1, &init);
    printf("echo ready\n");

    UART_ConfigInt(UART1, UART_INT_RXDNE, ENABLE);
    NVIC_EnableIRQ(UART1_IRQn);
    __enable_irq();
    for (;;) {
        __WFI();
    }
}
