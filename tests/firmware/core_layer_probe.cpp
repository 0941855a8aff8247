// core_layer_probe.elf: the core access layer's functions, one wrapper each for the tests to
// call by name, and handlers that count their entries and note their order, so that the tests
// see real interrupts taken (or not) on the board. Linked with the kit's layout for a
// firmware writer's image (all of SRAM, the stack at its top).
//
// The handlers are defined in C++ without extern "C": the device header's declarations give
// them C linkage, so they land in the vector table.
#include <stdint.h>

#include "veltra.h"

namespace {

constexpr unsigned kOrderSize = 8;

} // namespace

extern "C" {

// Exception number (16 + n for device interrupt n) of each handler entry, in order.
volatile uint32_t probe_order[kOrderSize];
volatile uint32_t probe_order_count;
// Entries of SysTick_Handler since the last SysTick_Config.
volatile uint32_t probe_ticks;

} // extern "C"

namespace {

void note(uint32_t exception_number)
{
    if (probe_order_count < kOrderSize) probe_order[probe_order_count] = exception_number;
    probe_order_count = probe_order_count + 1;
}

} // namespace

void TIM3_IRQHandler(void) { note(16 + TIM3_IRQn); }
void SPI1_IRQHandler(void) { note(16 + SPI1_IRQn); }
void UART5_IRQHandler(void) { note(16 + UART5_IRQn); }
void NMI_Handler(void) { note(2); }
void PendSV_Handler(void) { note(14); }
void SysTick_Handler(void)
{
    probe_ticks = probe_ticks + 1;
    note(15);
}

// Each wrapper passes its arguments straight on (an IRQn arrives as its 32-bit pattern in r0),
// then goes on with more code, as a program would: an exception the call made pending is taken
// on the way, before the wrapper returns to the test.
extern "C" {

__attribute__((noinline)) void probe_go_on(void) { __ISB(); }

__attribute__((used)) void probe_enable(uint32_t irq) { NVIC_EnableIRQ(IRQn_Type(int32_t(irq)));
    probe_go_on(); }
__attribute__((used)) void probe_disable(uint32_t irq) { NVIC_DisableIRQ(IRQn_Type(int32_t(irq)));
    probe_go_on(); }
__attribute__((used)) uint32_t probe_get_enable(uint32_t irq)
{
    return NVIC_GetEnableIRQ(IRQn_Type(int32_t(irq)));
}
__attribute__((used)) void probe_set_pending(uint32_t irq)
{
    NVIC_SetPendingIRQ(IRQn_Type(int32_t(irq)));
    probe_go_on();
}
__attribute__((used)) void probe_clear_pending(uint32_t irq)
{
    NVIC_ClearPendingIRQ(IRQn_Type(int32_t(irq)));
    probe_go_on();
}
__attribute__((used)) uint32_t probe_get_pending(uint32_t irq)
{
    return NVIC_GetPendingIRQ(IRQn_Type(int32_t(irq)));
}
__attribute__((used)) void probe_set_priority(uint32_t irq, uint32_t priority)
{
    NVIC_SetPriority(IRQn_Type(int32_t(irq)), priority);
}
__attribute__((used)) uint32_t probe_get_priority(uint32_t irq)
{
    return NVIC_GetPriority(IRQn_Type(int32_t(irq)));
}
__attribute__((used)) uint32_t probe_systick_config(uint32_t ticks)
{
    probe_ticks = 0;
    return SysTick_Config(ticks);
}

// Makes two exceptions pending while PRIMASK masks them, then unmasks: both are taken, in the
// order their priorities give. Returns PRIMASK as it read while masked.
__attribute__((used)) uint32_t probe_pend_together(uint32_t a, uint32_t b)
{
    probe_order_count = 0;
    __set_PRIMASK(1);
    const uint32_t masked = __get_PRIMASK();
    NVIC_SetPendingIRQ(IRQn_Type(int32_t(a)));
    NVIC_SetPendingIRQ(IRQn_Type(int32_t(b)));
    __set_PRIMASK(0);
    __ISB();
    return masked;
}

__attribute__((used)) uint32_t probe_get_primask(void) { return __get_PRIMASK(); }
__attribute__((used)) void probe_set_primask(uint32_t value)
{
    __set_PRIMASK(value);
    probe_go_on();
}

// The stack pointer as __get_MSP reads it, and MSP written and read back (and restored before
// anything is pushed: the function is a leaf that keeps everything in registers).
__attribute__((used)) uint32_t probe_get_msp(void) { return __get_MSP(); }
__attribute__((used)) uint32_t probe_msp_minus_sp(void)
{
    uint32_t sp;
    __asm volatile("mov %0, sp" : "=r"(sp));
    return __get_MSP() - sp;
}
__attribute__((used)) uint32_t probe_set_msp_and_back(uint32_t value)
{
    const uint32_t old = __get_MSP();
    __set_MSP(value);
    const uint32_t seen = __get_MSP();
    __set_MSP(old);
    return seen;
}
__attribute__((used)) uint32_t probe_psp_round_trip(uint32_t value)
{
    __set_PSP(value);
    return __get_PSP();
}
__attribute__((used)) uint32_t probe_get_control(void) { return __get_CONTROL(); }
__attribute__((used)) uint32_t probe_rev(uint32_t value) { return __REV(value); }
__attribute__((used)) uint32_t probe_rev16(uint32_t value) { return __REV16(value); }
__attribute__((used, noinline)) void probe_breakpoint(void) { __BKPT(0x2A); }

} // extern "C"

int main(void)
{
    for (;;) {
        __WFI();
    }
}
