@ Lines whose only code ends a block of the core's, for the coverage tests: written in assembly,
@ one instruction a line, so that the line table is what it looks like here whatever the
@ compiler. main calls step three times and falls asleep.
    .syntax unified
    .thumb
    .text
    .global main
    .type main, %function
main:
    movs r4, #3
again:
    bl step              @ the call: the block's last instruction, 4 bytes
    subs r4, #1
    bne again            @ the branch back: the block's last instruction, 2 bytes
asleep:
    wfi
    b asleep
    .size main, .-main

    .type step, %function
step:
    bx lr                @ the whole block
    .size step, .-step
