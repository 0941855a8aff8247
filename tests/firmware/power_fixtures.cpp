// Code for the low-power tests of drivers.elf: a sleeper woken by a timer.
#include "core_cm0.h"
#include "veltra.h"
#include "veltra_pwr.h"

extern "C" {

// bench_sleep_seconds(n): HCLK down to 8 MHz (SYSCLK /8), SysTick on the core clock
// interrupting once a second, then n sleeps in sleep mode through PWR_EnterSLEEPMode, each
// ended by the SysTick interrupt (whose handler returns at once). SysTick is off again and
// HCLK back at SYSCLK on return. Returns n.
uint32_t bench_sleep_seconds(uint32_t n)
{
    RCC->CFG = (RCC->CFG & ~RCC_CFG_AHBPRES) | RCC_CFG_AHBPRES_DIV8;
    SysTick->LOAD = 8000000 - 1;
    SysTick->VAL = 0;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
    for (uint32_t i = 0; i < n; ++i) PWR_EnterSLEEPMode(PWR_SLEEP_NOW, PWR_SLEEPENTRY_WFI);
    SysTick->CTRL = 0;
    RCC->CFG = (RCC->CFG & ~RCC_CFG_AHBPRES) | RCC_CFG_AHBPRES_DIV1;
    return n;
}

} // extern "C"
