// Exception handlers of the LED blink demo. None of them touches a peripheral: the
// returning ones leave the interrupted code exactly as it was, and a hard fault parks the core
// in a loop whose address names the fault.
#include "veltra_it.h"

extern "C" {

void NMI_Handler(void) {}

void HardFault_Handler(void)
{
    for (;;) {
    }
}

void SVC_Handler(void) {}

void PendSV_Handler(void) {}

void SysTick_Handler(void) {}

void DMA_IRQ_HANDLER(void) {}

// The DMA handler serves the interrupt of DMA channels 1 and 2 (vector word 26), in place of
// the start-up's default handler of that interrupt.
void DMA_CH1_2_IRQHandler(void) __attribute__((alias("DMA_IRQ_HANDLER")));

} // extern "C"
