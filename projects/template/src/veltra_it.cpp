// The core exception handlers every image provides; the start-up's vector table names them.
// This application enables no interrupt: the returning handlers do nothing, and a hard fault
// parks the core where a debugger finds it.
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
