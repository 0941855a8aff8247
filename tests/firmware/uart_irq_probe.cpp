// uart_irq_probe.elf: UART1 received through its interrupt. The handler takes each word and
// each LIN break the moment it arrives and queues what it saw; main, which never touches
// UART1's receiver, prints the queue on the console:
//   "rx 0x55\n", with " PE", " FE", " NE", " ORE" for the errors flagged with the word;
//   "break\n" for a LIN break.
// UART1 runs 115200 baud, 8 data bits with even parity, LIN break detection on.
#include <stdint.h>
#include <stdio.h>

#include "core_cm0.h"
#include "log.h"
#include "veltra_uart.h"

namespace {

constexpr uint32_t kBreak = 0x80000000u; // queue entry of a LIN break
constexpr uint32_t kErrors = UART_STS_PEF | UART_STS_FEF | UART_STS_NEF | UART_STS_OREF;
constexpr unsigned kQueueSize = 16;
static_assert((kErrors & 0x1FF) == 0 && (kBreak & kErrors) == 0, "queue entry: word, errors, break");

// Written by the handler only (head) and by main only (tail).
volatile uint32_t queue[kQueueSize];
volatile unsigned head, tail;

void put(uint32_t entry)
{
    const unsigned next = (head + 1) % kQueueSize;
    if (next == tail) return; // main is behind: drop rather than overwrite
    queue[head] = entry;
    head = next;
}

void print(uint32_t entry)
{
    if (entry == kBreak) {
        printf("break\n");
        return;
    }
    printf("rx 0x%02X%s%s%s%s\n", static_cast<unsigned>(entry & 0x1FF),
           (entry & UART_STS_PEF) ? " PE" : "", (entry & UART_STS_FEF) ? " FE" : "",
           (entry & UART_STS_NEF) ? " NE" : "", (entry & UART_STS_OREF) ? " ORE" : "");
}

} // namespace

// Entries of the handler that return at once, leaving the word unread and RXDNE set, the way
// a handler with a bug would; tests set it. The line stays high, so the handler runs again.
extern "C" {
extern volatile uint32_t uart1_entries_to_skip;
volatile uint32_t uart1_entries_to_skip = 0;
}

extern "C" void UART1_IRQHandler(void)
{
    if (uart1_entries_to_skip != 0) {
        uart1_entries_to_skip = uart1_entries_to_skip - 1;
        return;
    }
    if (UART_GetIntStatus(UART1, UART_INT_LINBDF) == SET) {
        UART_ClrIntPendingBit(UART1, UART_INT_LINBDF);
        put(kBreak);
    }
    if (UART_GetIntStatus(UART1, UART_INT_RXDNE) == SET) {
        // The error flags belong to this word: read them before the word, clear them after.
        uint32_t errors = 0;
        if (UART_GetFlagStatus(UART1, UART_STS_PEF) == SET) errors |= UART_STS_PEF;
        if (UART_GetFlagStatus(UART1, UART_STS_FEF) == SET) errors |= UART_STS_FEF;
        if (UART_GetFlagStatus(UART1, UART_STS_NEF) == SET) errors |= UART_STS_NEF;
        if (UART_GetFlagStatus(UART1, UART_STS_OREF) == SET) errors |= UART_STS_OREF;
        const uint32_t data = UART_ReceiveData(UART1);
        if (errors != 0) UART_ClrFlag(UART1, errors);
        put(data | errors);
    }
}

int main(void)
{
    log_init();
    UART_InitType init;
    UART_StructInit(&init);
    init.BaudRate = 115200;
    init.Parity = UART_CTRL1_PCEN;
    UART_Init(UART1, &init);
    UART_EnableLIN(UART1, ENABLE);
    UART_ConfigInt(UART1, UART_INT_RXDNE, ENABLE);
    UART_ConfigInt(UART1, UART_INT_LINBDF, ENABLE);
    NVIC->ISER[0] = 1u << UART1_IRQn;
    __enable_irq();
    printf("ready\n");
    for (;;) {
        while (tail == head) {
        }
        print(queue[tail]);
        tail = (tail + 1) % kQueueSize;
    }
}
