// Busy-wait loops of the shapes firmware is made of, written out instruction by instruction so
// that the tests know the code the board sees: counters stepping down or up to a bound, with and
// without NOPs, and loops the board must run in full (a store, a peripheral read, a shift, a
// step too large to reason about). Each returns in r0 what its loop left. Part of drivers.elf.
#include <stdint.h>

#define LOOP_FIXTURE(name, body)                                                                    \
    extern "C" __attribute__((naked, used)) uint32_t name(uint32_t, uint32_t, uint32_t)             \
    {                                                                                               \
        __asm volatile(".syntax unified\n\t" body);                                                 \
    }

// subs/bne: n passes (n > 0).
LOOP_FIXTURE(loop_subs_bne, "1: subs r0, #1\n\t"
                            "bne 1b\n\t"
                            "bx lr\n\t")

// cmp/beq with the decrement apart: n passes; returns at once for 0.
LOOP_FIXTURE(loop_cmp_beq, "1: cmp r0, #0\n\t"
                           "beq 2f\n\t"
                           "subs r0, #1\n\t"
                           "b 1b\n\t"
                           "2: bx lr\n\t")

// An up-counter to the bound in r0 (unsigned, bcc); returns the count.
LOOP_FIXTURE(loop_up_to_bound, "movs r3, #0\n\t"
                               "1: adds r3, #1\n\t"
                               "cmp r3, r0\n\t"
                               "bcc 1b\n\t"
                               "movs r0, r3\n\t"
                               "bx lr\n\t")

// Counts up by r1 while below r0 as signed numbers (blt): the bound is passed, not met.
LOOP_FIXTURE(loop_up_by_step, "movs r3, #0\n\t"
                              "1: adds r3, r3, r1\n\t"
                              "cmp r3, r0\n\t"
                              "blt 1b\n\t"
                              "movs r0, r3\n\t"
                              "bx lr\n\t")

// NOPs around the decrement, the flags set before the last of them.
LOOP_FIXTURE(loop_with_nops, "1: nop\n\t"
                             "subs r0, #1\n\t"
                             "nop\n\t"
                             "nop\n\t"
                             "bne 1b\n\t"
                             "bx lr\n\t")

// Down by 3 while not negative (bge): ends below zero, where N and V decide.
LOOP_FIXTURE(loop_signed_down, "1: subs r0, #3\n\t"
                               "bge 1b\n\t"
                               "bx lr\n\t")

// Up from r0 until it equals r1, through the wrap of 32 bits or the sign if the values cross it.
LOOP_FIXTURE(loop_up_to_equal, "1: adds r0, #1\n\t"
                               "cmp r0, r1\n\t"
                               "bne 1b\n\t"
                               "bx lr\n\t")

// Two counters meeting in the middle: both operands of the compare step.
LOOP_FIXTURE(loop_meet, "1: adds r0, #1\n\t"
                        "subs r1, #1\n\t"
                        "cmp r0, r1\n\t"
                        "bcc 1b\n\t"
                        "bx lr\n\t")

// A second counter and a copy of the first (r2 follows r0 one pass late); returns r1 + r2.
LOOP_FIXTURE(loop_copy_and_count, "movs r1, #0\n\t"
                                  "1: adds r1, #2\n\t"
                                  "mov r2, r0\n\t"
                                  "subs r0, #1\n\t"
                                  "bne 1b\n\t"
                                  "adds r0, r1, r2\n\t"
                                  "bx lr\n\t")

// Copies of copies: r12 follows r0 three passes late, so the registers step evenly only from
// the fourth pass on. Returns r12.
LOOP_FIXTURE(loop_copies_of_copies, "movs r3, #0\n\t"
                                    "movs r2, #0\n\t"
                                    "mov r12, r2\n\t"
                                    "1: mov r12, r3\n\t"
                                    "mov r3, r2\n\t"
                                    "mov r2, r0\n\t"
                                    "subs r0, #1\n\t"
                                    "bne 1b\n\t"
                                    "mov r0, r12\n\t"
                                    "bx lr\n\t")

// High registers: the bound r1 in r8, r12 counting up by it (ADD, MOV and CMP on high
// registers); returns r12.
LOOP_FIXTURE(loop_high_registers, "mov r3, r8\n\t"
                                  "mov r8, r1\n\t"
                                  "movs r2, #0\n\t"
                                  "mov r12, r2\n\t"
                                  "1: add r12, r1\n\t"
                                  "subs r0, #1\n\t"
                                  "cmp r0, r8\n\t"
                                  "bhi 1b\n\t"
                                  "mov r0, r12\n\t"
                                  "mov r8, r3\n\t"
                                  "bx lr\n\t")

// The branch tests the flags of a MOVS (N and Z), the carry left by the SUBS before it.
LOOP_FIXTURE(loop_move_sets_flags, "1: subs r1, r0, #1\n\t"
                                   "movs r0, r1\n\t"
                                   "bne 1b\n\t"
                                   "bx lr\n\t")

// Up from r0 until it equals r1, the pass closed by a block of a NOP that sets no flags (the
// body of a while loop placed after its test).
LOOP_FIXTURE(loop_nop_block_closes, "1: adds r0, #1\n\t"
                                    "cmp r0, r1\n\t"
                                    "bne 2f\n\t"
                                    "bx lr\n\t"
                                    "2: nop\n\t"
                                    "b 1b\n\t")

// Never leaves: NOPs until an interrupt (the tests end it by time).
LOOP_FIXTURE(loop_idle_forever, "1: nop\n\t"
                                "nop\n\t"
                                "b 1b\n\t")

// ---- loops the board runs in full -----------------------------------------------------------------

// Stores the counter to the word at r1 on every pass.
LOOP_FIXTURE(loop_storing, "1: str r0, [r1]\n\t"
                           "subs r0, #1\n\t"
                           "bne 1b\n\t"
                           "bx lr\n\t")

// Reads the register at r1 on every pass (a counting peripheral: each read differs).
LOOP_FIXTURE(loop_reading, "1: ldr r2, [r1]\n\t"
                           "subs r0, #1\n\t"
                           "bne 1b\n\t"
                           "movs r0, r2\n\t"
                           "bx lr\n\t")

// Sums the counter into r2 while it counts down: r2's step changes every pass.
LOOP_FIXTURE(loop_running_sum, "movs r2, #0\n\t"
                               "1: add r2, r0\n\t"
                               "subs r0, #1\n\t"
                               "bne 1b\n\t"
                               "movs r0, r2\n\t"
                               "bx lr\n\t")

// The branch that closes the loop starts a block of its own (the b to the next instruction ends
// the one before): a pass from it tests the flags the pass before left.
LOOP_FIXTURE(loop_tests_flags_of_the_pass_before, "1: subs r0, #1\n\t"
                                                  "b 2f\n\t"
                                                  "2: bne 1b\n\t"
                                                  "bx lr\n\t")

// Halves r0 until it is zero: a shift, no constant step.
LOOP_FIXTURE(loop_halving, "1: lsrs r0, r0, #1\n\t"
                           "bne 1b\n\t"
                           "bx lr\n\t")

// Counts up by r1 while below r0 (unsigned), r1 too large a step to reason about.
LOOP_FIXTURE(loop_large_step, "movs r3, #0\n\t"
                              "1: adds r3, r3, r1\n\t"
                              "cmp r3, r0\n\t"
                              "bcc 1b\n\t"
                              "movs r0, r3\n\t"
                              "bx lr\n\t")
