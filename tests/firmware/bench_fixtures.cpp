// Small routines compiled for the target that prove the virtual board itself: argument
// passing, register access order and width, and the faults the board must catch. They are part
// of drivers.elf only.
#include <stdint.h>

extern "C" {

// Six arguments: four in r0-r3, two on the stack. Weighted so that any swap changes the sum.
uint32_t bench_weighted_sum(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f)
{
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f;
}

// A 64-bit result comes back in r0 (low) and r1 (high).
uint64_t bench_widen(uint32_t low, uint32_t high)
{
    return (static_cast<uint64_t>(high) << 32) | low;
}

// Writes a word, a halfword and a byte, then polls the word until bit 0 reads clear, at most
// `limit` times. Returns the number of polls.
uint32_t bench_poll(volatile uint32_t* reg, uint32_t value, uint32_t limit)
{
    reg[0] = value;
    *reinterpret_cast<volatile uint16_t*>(reg + 1) = static_cast<uint16_t>(value);
    *reinterpret_cast<volatile uint8_t*>(reg + 2) = static_cast<uint8_t>(value);
    uint32_t polls = 0;
    while (polls < limit) {
        ++polls;
        if ((reg[0] & 1u) == 0) break;
    }
    return polls;
}

// Never returns, but is no branch to itself: the board must stop it by its instruction budget.
void bench_runaway(void)
{
    volatile uint32_t spin = 0;
    for (;;) spin = spin + 1;
}

// Reads the word at an address: with an unmapped address the board must fault.
uint32_t bench_load(const volatile uint32_t* address) { return *address; }

// udiv is an ARMv7-M instruction; the Cortex-M0 has no divider and faults on it.
__attribute__((naked)) uint32_t bench_udiv(uint32_t, uint32_t)
{
    __asm volatile(
        ".inst.w 0xfbb0f0f1\n\t" // udiv r0, r0, r1
        "bx lr\n\t");
}

} // extern "C"

extern "C" {

// Counts down in registers only: the same instructions, and no bus access, on every call.
void bench_count_down(uint32_t n)
{
    while (n != 0) {
        __asm volatile("" : "+r"(n));
        --n;
    }
}

} // extern "C"

extern "C" {

// Polls a register until one of the bits of mask reads set; returns the register's value.
uint32_t bench_wait_flag(const volatile uint32_t* reg, uint32_t mask)
{
    uint32_t v;
    while (!((v = *reg) & mask)) {
    }
    return v;
}

} // extern "C"

extern "C" {

// Counts in RAM while it polls: at each read of the register the core's registers are the
// same, but memory is not (the count goes up), so no iteration repeats the one before.
__attribute__((naked)) uint32_t bench_wait_flag_counting(const volatile uint32_t*, uint32_t,
                                                          volatile uint32_t*)
{
    __asm volatile(
        ".syntax unified\n\t"
        "1: ldr r3, [r2]\n\t"
        "adds r3, #1\n\t"
        "str r3, [r2]\n\t"
        "movs r3, #0\n\t"
        "ldr r3, [r0]\n\t"
        "tst r3, r1\n\t"
        "beq 1b\n\t"
        "mov r0, r3\n\t"
        "bx lr\n\t"
        ".syntax divided\n\t");
}

} // extern "C"
