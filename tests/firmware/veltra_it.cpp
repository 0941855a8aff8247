// Core exception handlers of drivers.elf, the same as the example programs': the fault handler
// spins so that the board reports where the core stopped; the others return at once.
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
