// Code for the exception tests of drivers.elf: interrupted code whose every register and flag is
// live across the exception, so that a frame stacked or unstacked wrongly shows.
#include <stdint.h>

extern "C" {

// bench_interrupted(icsr, bits, out, flags): sets r0-r3, r12, lr and the APSR flags to known
// values, then raises an exception: by writing `bits` to `icsr`, or with SVC when icsr is 0.
// Right after it, in the interrupted code, it records r0, r1, r2, r3, APSR, r12, lr, sp, r4,
// r5, r6 (11 words) at `out`. The stores of the record are no peripheral accesses: the ICSR
// write is the routine's only one. The push of five registers leaves sp 4 bytes off an 8-byte
// boundary, so the exception frame needs the alignment word.
__attribute__((naked)) void bench_interrupted(volatile uint32_t*, uint32_t, uint32_t*, uint32_t)
{
    __asm volatile(
        "push {r4-r7, lr}\n\t"
        "mov r7, r2\n\t"
        "mov r6, r0\n\t"
        "mov r5, r1\n\t"
        "mov r4, r3\n\t"
        "ldr r1, =0xACACACAC\n\t"
        "mov r12, r1\n\t"
        "ldr r1, =0xAEAEAEAE\n\t"
        "mov lr, r1\n\t"
        "ldr r0, =0xA0A0A0A0\n\t"
        "ldr r1, =0xA1A1A1A1\n\t"
        "ldr r2, =0xA2A2A2A2\n\t"
        "ldr r3, =0xA3A3A3A3\n\t"
        "cmp r6, #0\n\t"
        "beq 2f\n\t"
        "msr APSR_nzcvq, r4\n\t"
        "str r5, [r6]\n\t" // pends the exception: taken at the end of this block
        "b 3f\n\t"
        "2:\n\t"
        "msr APSR_nzcvq, r4\n\t"
        "svc #0\n\t"
        "b 3f\n\t"
        "3:\n\t"
        "str r0, [r7, #0]\n\t"
        "str r1, [r7, #4]\n\t"
        "str r2, [r7, #8]\n\t"
        "str r3, [r7, #12]\n\t"
        "mrs r0, APSR\n\t"
        "str r0, [r7, #16]\n\t"
        "mov r0, r12\n\t"
        "str r0, [r7, #20]\n\t"
        "mov r0, lr\n\t"
        "str r0, [r7, #24]\n\t"
        "mov r0, sp\n\t"
        "str r0, [r7, #28]\n\t"
        "str r4, [r7, #32]\n\t"
        "str r5, [r7, #36]\n\t"
        "str r6, [r7, #40]\n\t"
        "pop {r4-r7, pc}\n\t"
        ".ltorg\n\t");
}

// An exception handler that leaves every register the frame restores changed: r0-r3, r12 and
// the flags (Z and C set). It keeps r4-r11 and returns through EXC_RETURN in lr.
__attribute__((naked)) void bench_clobbering_handler(void)
{
    __asm volatile(
        "movs r3, #0xFF\n\t"
        "mov r12, r3\n\t"
        "movs r2, #0x77\n\t"
        "movs r1, #0x66\n\t"
        "cmp r3, #0\n\t"
        "movs r0, #0\n\t"
        "bx lr\n\t");
}

} // extern "C"
