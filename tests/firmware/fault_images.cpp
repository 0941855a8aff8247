// Images that each fault in one way, for the board's fault reports: built once per kind with
// one of FAULT_BUS_ERROR, FAULT_UNALIGNED, FAULT_UNDEFINED, FAULT_BAD_RETURN,
// FAULT_STACK_OVERFLOW, FAULT_NULL_CALL, FAULT_DEFAULT_HANDLER or FAULT_OWN_HANDLER defined. Each prints a line on
// UART1 first (so a report's last bus accesses show the console's polling), then faults. The
// start-up's own HardFault_Handler serves: it loops, where the board finds the core.
//
// The tests find the source line a report must name by the "fault line:" markers below.
#include <stdint.h>
#include <stdio.h>

#include "log.h"
#include "veltra.h"

// Each kind's image calls one of these; the others stay unused (external, so no warning).
volatile uint32_t sink;
uint32_t words[2];
void (*volatile callback)(void) = nullptr;

__attribute__((noinline)) void read_nowhere(void)
{
    sink = *reinterpret_cast<volatile uint32_t*>(0x60000000); // fault line: bus error
}

__attribute__((noinline)) void store_unaligned(uint8_t* p)
{
    *reinterpret_cast<volatile uint32_t*>(p + 1) = 5; // fault line: unaligned
}

__attribute__((noinline)) void run_undefined(void)
{
    __asm volatile("udf #7"); // fault line: undefined
}

// Each call keeps 64 bytes of its own on the stack, deeper than any stack of this chip.
volatile uint32_t deepest = 0xFFFFFFFF;
__attribute__((noinline)) uint32_t recurse(uint32_t depth) // fault line: stack overflow begins
{
    volatile uint32_t frame[16];
    frame[depth % 16] = depth;
    if (depth == deepest) return 0;
    return recurse(depth + 1) + frame[(depth + 1) % 16];
} // fault line: stack overflow ends

__attribute__((noinline)) void call_null(void)
{
    callback(); // fault line: null call
}

#if defined(FAULT_BAD_RETURN)
// Returns to thread mode with the EXC_RETURN of a return to handler mode.
extern "C" __attribute__((naked)) void SVC_Handler(void)
{
    __asm volatile("ldr r0, =0xFFFFFFF1\n\tbx r0\n\t.ltorg"); // fault line: bad return
}
#endif

#if defined(FAULT_OWN_HANDLER)
// The application's own handler of UART1's interrupt, which never returns: not the default.
void UART1_IRQHandler(void)
{
    for (;;) { // fault line: own handler
    }
}
#endif

int main(void)
{
    log_init();
    printf("fault image\n");
#if defined(FAULT_BUS_ERROR)
    read_nowhere();
#elif defined(FAULT_UNALIGNED)
    store_unaligned(reinterpret_cast<uint8_t*>(words));
#elif defined(FAULT_UNDEFINED)
    run_undefined();
#elif defined(FAULT_BAD_RETURN)
    __asm volatile("svc #0");
#elif defined(FAULT_STACK_OVERFLOW)
    sink = recurse(0);
#elif defined(FAULT_NULL_CALL)
    call_null();
#elif defined(FAULT_DEFAULT_HANDLER) || defined(FAULT_OWN_HANDLER)
    // UART1's interrupt, taken by the start-up's default handler or by the application's own.
    NVIC_EnableIRQ(UART1_IRQn);
    NVIC_SetPendingIRQ(UART1_IRQn);
#endif
    for (;;) {
    }
}
