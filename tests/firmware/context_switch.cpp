// context_switch.elf: the core of a preemptive kernel, written for the board's tests. Two
// threads run on the process stack: SVC starts the first one, and PendSV, which SysTick pends on
// every tick, switches between them. UART1's receive interrupt checks the exception number it
// runs under, and the reporting thread reads CONTROL and both stack pointers.
//
// Console output (all of it from main or from thread B):
//   "context switch\n"
//   "main on the process stack: CONTROL 0x2, sp 0x... = psp 0x..., msp 0x...\n"
//   "main back on the main stack: CONTROL 0x0, sp 0x... = msp\n"
//   "B: CONTROL 0x2, sp = psp yes, psp in B's stack yes, msp 0x... (main's at SVC 0x...), IPSR 0\n"
//   "B: first switch took N cycles\n"
//   "tick N: A M steps, SysTick at V\n"            every 10 ticks
//   "rx 0xHH: IPSR 42, xPSR 0x..., EPSR 0x0\n"      for each byte UART1 received
//
// SysTick ticks every 64000 cycles (1 ms at 64 MHz) at priority 0x40, PendSV runs at the lowest
// priority (0xC0), UART1 at 0. Thread A steps once per slice it gets (count_step), thread B polls
// and prints; the threads take turns on every tick.
#include <stdint.h>
#include <stdio.h>

#include "core_cm0.h"
#include "log.h"
#include "veltra_uart.h"

namespace {

constexpr uint32_t kTickCycles = 64000;
constexpr uint32_t kStackWords = 256;
constexpr uint32_t kExcReturnThreadPsp = 0xFFFFFFFD;
constexpr unsigned kQueueSize = 16;

struct Thread {
    uint32_t* sp; // the saved r4-r11 on top of the exception frame
};

struct Received {
    uint32_t byte, ipsr, xpsr, epsr;
};

} // namespace

extern "C" {

// Shared with the handlers written in assembly below, and read by the tests.
alignas(8) uint32_t stack_a[kStackWords];
alignas(8) uint32_t stack_b[kStackWords];
alignas(8) uint32_t stack_probe[32];
Thread threads[2];
volatile uint32_t current_thread;
volatile uint32_t ticks;
volatile uint32_t switches;
volatile uint32_t a_steps;
volatile uint32_t msp_at_svc;
volatile uint32_t switch_started_at; // SysTick's counter when thread A pended the first switch
volatile uint32_t first_switch_cycles;
volatile bool never = false;

// Written by the UART1 handler only (head) and by thread B only (tail).
Received received[kQueueSize];
volatile unsigned rx_head, rx_tail;

// Saves the stack pointer of the thread that ran, picks the other one and returns its stack
// pointer. Called by PendSV_Handler with interrupts enabled (SysTick may preempt it).
uint32_t* switch_to_next(uint32_t* saved)
{
    threads[current_thread].sp = saved;
    current_thread = current_thread ^ 1u;
    switches = switches + 1;
    return threads[current_thread].sp;
}

// Starts thread 0: its saved r4-r11 go back into the registers, PSP is set to its exception
// frame, and the return to thread mode on the process stack pops that frame.
__attribute__((naked)) void SVC_Handler(void)
{
    __asm volatile(
        ".syntax unified\n\t"
        "mrs r0, msp\n\t"
        "ldr r1, =msp_at_svc\n\t"
        "str r0, [r1]\n\t"
        "ldr r0, =threads\n\t"
        "ldr r0, [r0]\n\t"
        "adds r0, #16\n\t"
        "ldmia r0!, {r4-r7}\n\t"
        "mov r8, r4\n\t"
        "mov r9, r5\n\t"
        "mov r10, r6\n\t"
        "mov r11, r7\n\t"
        "msr psp, r0\n\t"
        "subs r0, #32\n\t"
        "ldmia r0!, {r4-r7}\n\t"
        "ldr r0, =0xFFFFFFFD\n\t"
        "bx r0\n\t"
        ".ltorg\n\t");
}

// The context switch: r4-r11 of the thread that ran go below its exception frame on its own
// stack, switch_to_next picks the other thread, whose r4-r11 come back, and the return pops
// its frame from the process stack.
__attribute__((naked)) void PendSV_Handler(void)
{
    __asm volatile(
        ".syntax unified\n\t"
        "mrs r0, psp\n\t"
        "subs r0, #32\n\t"
        "mov r1, r0\n\t"
        "stmia r1!, {r4-r7}\n\t"
        "mov r4, r8\n\t"
        "mov r5, r9\n\t"
        "mov r6, r10\n\t"
        "mov r7, r11\n\t"
        "stmia r1!, {r4-r7}\n\t"
        "push {r3, lr}\n\t"
        "bl switch_to_next\n\t"
        "pop {r2, r3}\n\t"
        "mov lr, r3\n\t"
        "adds r0, #16\n\t"
        "ldmia r0!, {r4-r7}\n\t"
        "mov r8, r4\n\t"
        "mov r9, r5\n\t"
        "mov r10, r6\n\t"
        "mov r11, r7\n\t"
        "msr psp, r0\n\t"
        "subs r0, #32\n\t"
        "ldmia r0!, {r4-r7}\n\t"
        "bx lr\n\t");
}

void SysTick_Handler(void)
{
    ticks = ticks + 1;
    SCB->ICSR = SCB_ICSR_PENDSVSET_Msk;
}

void UART1_IRQHandler(void)
{
    uint32_t ipsr, xpsr, epsr;
    __asm volatile("mrs %0, ipsr" : "=r"(ipsr));
    __asm volatile("mrs %0, xpsr" : "=r"(xpsr));
    __asm volatile("mrs %0, epsr" : "=r"(epsr));
    const uint32_t byte = UART_ReceiveData(UART1);
    const unsigned next = (rx_head + 1) % kQueueSize;
    if (next == rx_tail) return; // thread B is behind: drop rather than overwrite
    received[rx_head] = Received{byte, ipsr, xpsr, epsr};
    rx_head = next;
}

void NMI_Handler(void) {}

void HardFault_Handler(void)
{
    for (;;) {
    }
}

// Pends PendSV from thread mode: the store is the instruction after which the core switches.
__attribute__((naked, noinline)) void pend_switch(void)
{
    __asm volatile(
        "ldr r0, =0xE000ED04\n\t" // SCB->ICSR
        "ldr r1, =0x10000000\n\t" // PENDSVSET
        "str r1, [r0]\n\t"
        "dsb\n\t"
        "isb\n\t"
        "bx lr\n\t"
        ".ltorg\n\t");
}

// One step of thread A's work; the tests put breakpoints here.
__attribute__((noinline)) void count_step(void) { a_steps = a_steps + 1; }

// Code that no path reaches; the tests put breakpoints here.
__attribute__((noinline)) void never_called(void)
{
    for (;;) {
        a_steps = 0;
    }
}

} // extern "C"

namespace {

uint32_t read_control()
{
    uint32_t v;
    __asm volatile("mrs %0, control" : "=r"(v));
    return v;
}
uint32_t read_msp()
{
    uint32_t v;
    __asm volatile("mrs %0, msp" : "=r"(v));
    return v;
}
uint32_t read_psp()
{
    uint32_t v;
    __asm volatile("mrs %0, psp" : "=r"(v));
    return v;
}
uint32_t read_sp()
{
    uint32_t v;
    __asm volatile("mov %0, sp" : "=r"(v));
    return v;
}
uint32_t read_ipsr()
{
    uint32_t v;
    __asm volatile("mrs %0, ipsr" : "=r"(v));
    return v;
}

void wait_for_next_tick()
{
    const uint32_t seen = ticks;
    while (ticks == seen) {
    }
}

[[noreturn]] void thread_a(void)
{
    // The first switch is this thread's own request; thread B measures how long it took.
    switch_started_at = SysTick->VAL;
    pend_switch();
    for (;;) {
        count_step();
        if (never) never_called();
        wait_for_next_tick();
    }
}

[[noreturn]] void thread_b(void)
{
    const uint32_t arrived_at = SysTick->VAL;
    // The counter counts down; the switch happens well within one tick.
    first_switch_cycles = switch_started_at >= arrived_at ? switch_started_at - arrived_at
                                                          : switch_started_at + kTickCycles - arrived_at;
    const uint32_t control = read_control(), sp = read_sp(), psp = read_psp(), msp = read_msp();
    const uintptr_t bottom = reinterpret_cast<uintptr_t>(stack_b);
    const bool in_own_stack = psp >= bottom && psp < bottom + sizeof stack_b;
    printf("B: CONTROL 0x%lx, sp = psp %s, psp in B's stack %s, msp 0x%08lx (main's at SVC 0x%08lx), "
           "IPSR %lu\n",
           static_cast<unsigned long>(control), sp == psp ? "yes" : "no", in_own_stack ? "yes" : "no",
           static_cast<unsigned long>(msp), static_cast<unsigned long>(msp_at_svc),
           static_cast<unsigned long>(read_ipsr()));
    printf("B: first switch took %lu cycles\n", static_cast<unsigned long>(first_switch_cycles));
    uint32_t reported = 0;
    for (;;) {
        while (rx_tail != rx_head) {
            const Received& r = received[rx_tail];
            printf("rx 0x%02lX: IPSR %lu, xPSR 0x%08lx, EPSR 0x%lx\n", static_cast<unsigned long>(r.byte),
                   static_cast<unsigned long>(r.ipsr), static_cast<unsigned long>(r.xpsr),
                   static_cast<unsigned long>(r.epsr));
            rx_tail = (rx_tail + 1) % kQueueSize;
        }
        const uint32_t now = ticks;
        if (now / 10 != reported) {
            reported = now / 10;
            printf("tick %lu: A %lu steps, SysTick at %lu\n", static_cast<unsigned long>(now),
                   static_cast<unsigned long>(a_steps), static_cast<unsigned long>(SysTick->VAL));
        }
    }
}

// A thread's first context: the exception frame that the first return into it pops, and below
// it the r4-r11 that the switch restores.
void prepare(Thread& t, uint32_t* stack, void (*entry)(void))
{
    uint32_t* sp = stack + kStackWords;
    *--sp = 0x01000000;                                        // xPSR: Thumb
    *--sp = reinterpret_cast<uintptr_t>(entry) & ~1u;          // return address
    *--sp = 0xFFFFFFFF;                                        // lr: a thread never returns
    *--sp = 0x12121212;                                        // r12
    for (uint32_t r = 4; r-- > 0;) *--sp = 0x01010101u * r;    // r3 .. r0
    for (uint32_t r = 11; r >= 4; --r) *--sp = 0x01010101u * r; // r11 .. r4
    t.sp = sp;
}

// Runs a few instructions of main on the process stack: MSR CONTROL selects it, and the ISB
// makes the instructions after it use it.
void visit_the_process_stack()
{
    uint32_t sp_on_psp, psp, msp, control;
    uint32_t* top = stack_probe + sizeof stack_probe / sizeof stack_probe[0];
    __asm volatile(
        "msr psp, %[top]\n\t"
        "movs r0, #2\n\t"
        "msr control, r0\n\t"
        "isb\n\t"
        "mov %[sp_on_psp], sp\n\t"
        "mrs %[psp], psp\n\t"
        "mrs %[msp], msp\n\t"
        "mrs %[control], control\n\t"
        "movs r0, #0\n\t"
        "msr control, r0\n\t"
        "isb\n\t"
        : [sp_on_psp] "=&l"(sp_on_psp), [psp] "=&l"(psp), [msp] "=&l"(msp), [control] "=&l"(control)
        : [top] "l"(top)
        : "r0", "memory");
    printf("main on the process stack: CONTROL 0x%lx, sp 0x%08lx = psp 0x%08lx, msp 0x%08lx\n",
           static_cast<unsigned long>(control), static_cast<unsigned long>(sp_on_psp),
           static_cast<unsigned long>(psp), static_cast<unsigned long>(msp));
    const uint32_t sp = read_sp();
    printf("main back on the main stack: CONTROL 0x%lx, sp 0x%08lx %s msp\n",
           static_cast<unsigned long>(read_control()), static_cast<unsigned long>(sp),
           sp == read_msp() ? "=" : "!=");
}

} // namespace

int main(void)
{
    log_init();
    printf("context switch\n");
    visit_the_process_stack();

    UART_ConfigInt(UART1, UART_INT_RXDNE, ENABLE);
    NVIC->ISER[0] = 1u << UART1_IRQn;

    prepare(threads[0], stack_a, thread_a);
    prepare(threads[1], stack_b, thread_b);
    SysTick->LOAD = kTickCycles - 1;
    SysTick->VAL = 0;
    SCB->SHP[1] = 0x40u << 24 | 0xC0u << 16; // SysTick 0x40, PendSV 0xC0
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
    __enable_irq();
    __asm volatile("svc #0");
    for (;;) {
    }
}
