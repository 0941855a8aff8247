// Core exception handlers of the boot-swap demo. None of them touches a peripheral: the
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

} // extern "C"
