@ A stub a debugger loads into SRAM and runs: it copies the first 64 words of main flash to
@ 0x20003800, as an attacker would to read out a protected chip. With read-out protection
@ level 1 its first load from flash is a bus error.
    .syntax unified
    .thumb
    .text
    .global stub
    .type stub, %function
stub:
    ldr r0, =0x08000000
    ldr r1, =0x20003800
    movs r2, #64
1:  ldr r3, [r0]
    str r3, [r1]
    adds r0, #4
    adds r1, #4
    subs r2, #1
    bne 1b
2:  b 2b
    .ltorg
