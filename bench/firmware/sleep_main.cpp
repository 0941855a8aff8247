// The sleeping workload of the benchmark: the core waits in WFI for the system timer, which
// wakes it about four times a second at 64 MHz (the longest reload), counts the tick and
// sleeps again.
#include "veltra.h"

volatile uint32_t bench_ticks;

extern "C" {
void NMI_Handler(void) {}
void HardFault_Handler(void)
{
    for (;;) {
    }
}
void SVC_Handler(void) {}
void PendSV_Handler(void) {}
void SysTick_Handler(void) { bench_ticks = bench_ticks + 1; }
}

int main()
{
    SysTick->LOAD = 0x00FFFFFFu;
    SysTick->VAL = 0;
    SysTick->CTRL = SysTick_CTRL_ENABLE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_CLKSOURCE_Msk;
    for (;;) __WFI();
}
