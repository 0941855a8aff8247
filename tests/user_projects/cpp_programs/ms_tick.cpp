// A millisecond tick from SysTick_Config; main sleeps between ticks and reports every 100 ms.
#include <stdint.h>
#include <stdio.h>

#include "log.h"
#include "veltra.h"

namespace {
volatile uint32_t milliseconds;
}

void SysTick_Handler(void) { milliseconds = milliseconds + 1; }

int main()
{
    log_init();
    if (SysTick_Config(SystemCoreClock / 1000) != 0) {
        printf("SysTick_Config refused %lu\n", static_cast<unsigned long>(SystemCoreClock / 1000));
        for (;;) {
        }
    }
    for (uint32_t next = 100;; next += 100) {
        while (milliseconds < next) {
            __WFI();
        }
        printf("%lu ms\n", static_cast<unsigned long>(milliseconds));
    }
}
