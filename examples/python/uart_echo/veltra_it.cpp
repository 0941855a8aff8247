// Core exception handlers of the echo image: a fault spins, so that the board reports where
// the core stopped (a BoardFault in Python); the others return at once.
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
