// System clock start-up. Placeholder until the clock tree set-up lands: the core runs from the
// reset clock.
#include "system_veltra.h"

extern "C" {

uint32_t SystemCoreClock = 8000000;

void SystemInit(void)
{
}

void SystemCoreClockUpdate(void)
{
}

} // extern "C"
