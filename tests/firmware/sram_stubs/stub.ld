/* A stub a debugger loads into SRAM: its code, constants and all, from 0x20003000. */
MEMORY
{
    STUB (rwx) : ORIGIN = 0x20003000, LENGTH = 2K
}
ENTRY(stub)
SECTIONS
{
    .text : { *(.text .text.*) } > STUB
    /DISCARD/ : { *(.ARM.attributes) }
}
