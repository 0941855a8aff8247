// Start-up of a benchmark image for QEMU's microbit machine (a Cortex-M0 with flash at 0 and
// 16 KiB of RAM at 0x20000000): runs the workload BENCH_RUN (given by the build) for the number
// of rounds the link gives (the address of the symbol bench_rounds), then ends QEMU through
// semihosting. The workloads set up all their RAM themselves: nothing is copied or cleared.
#include <stdint.h>

#ifndef BENCH_RUN
#error "BENCH_RUN names the workload's entry point"
#endif

extern "C" {
uint32_t BENCH_RUN(uint32_t rounds);
extern const uint8_t bench_rounds[]; // its address is the count: --defsym=bench_rounds=N
extern uint32_t __stack_top[];

[[noreturn]] void bench_reset(void)
{
    BENCH_RUN(uint32_t(reinterpret_cast<uintptr_t>(bench_rounds)));
    // SYS_EXIT (0x18) with ADP_Stopped_ApplicationExit (0x20026).
    for (;;) asm volatile("movs r0, #0x18\n\tldr r1, =0x20026\n\tbkpt 0xAB" : : : "r0", "r1", "memory");
}

void bench_fault(void)
{
    for (;;) {
    }
}

__attribute__((section(".vectors"), used)) void (*const bench_vectors[16])(void) = {
    reinterpret_cast<void (*)(void)>(__stack_top), bench_reset, bench_fault, bench_fault,
    bench_fault, bench_fault, bench_fault, bench_fault, bench_fault, bench_fault, bench_fault,
    bench_fault, bench_fault, bench_fault, bench_fault, bench_fault,
};
}
