@ A stub a debugger loads into SRAM and runs: it erases the option bytes, programs RDP1 with
@ 0xA5 (read-out protection level 0) and resets the chip, as an attacker would to lift level 1
@ with main flash intact. The option-byte load at the reset erases main flash instead.
    .syntax unified
    .thumb
    .text
    .global stub
    .type stub, %function
stub:
    ldr r0, =0x40022000     @ FLASH
    ldr r1, =0x56454C54     @ the key pair
    ldr r2, =0xA9BAB3AB
    str r1, [r0, #0x04]     @ KEY: main flash unlocked
    str r2, [r0, #0x04]
    str r1, [r0, #0x08]     @ OPTKEY: option-byte writing enabled (CTRL.OPTWE)
    str r2, [r0, #0x08]
    ldr r3, =0x220          @ CTRL: OPTER (OPTWE written as 1 keeps it)
    str r3, [r0, #0x10]
    ldr r3, =0x260          @ OPTER | START
    str r3, [r0, #0x10]
1:  ldr r3, [r0, #0x0C]     @ STS.BUSY
    lsls r3, r3, #31
    bne 1b
    ldr r3, =0x210          @ CTRL: OPTPG
    str r3, [r0, #0x10]
    ldr r1, =0x1FFFFC00     @ RDP1
    movs r3, #0xA5
    str r3, [r1]
    movs r3, #0
    mvns r3, r3
    str r3, [r1, #4]        @ its reserved word
2:  ldr r3, [r0, #0x0C]
    lsls r3, r3, #31
    bne 2b
    ldr r1, =0xE000ED0C     @ AIRCR
    ldr r2, =0x05FA0004     @ VECTKEY | SYSRESETREQ
    str r2, [r1]
3:  b 3b
    .ltorg
