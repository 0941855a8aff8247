/* Boot-swap demo, area-1 image: linked at 0x08010000, the second half of main flash. RAM has
   the same fixed layout as the area-0 image:
     0x20000000 .. 0x200000C7  initialised data
     0x200000C8 .. 0x2000011F  zero-initialised data
     0x20000120 .. 0x2000051F  CSTACK (1 KiB), word 0 of the vector table 0x20000520. */
INCLUDE memory.ld

MEMORY
{
    FLASH (rx)      : ORIGIN = 0x08010000, LENGTH = 64K
    DATA_RAM (rw)   : ORIGIN = 0x20000000, LENGTH = 0xC8
    BSS_RAM (rw)    : ORIGIN = 0x200000C8, LENGTH = 0x58
    STACK_RAM (rw)  : ORIGIN = 0x20000120, LENGTH = 0x400
}
STACK_SIZE = 0x400;

INCLUDE sections.ld

ASSERT(CSTACK_end == 0x20000520, "the area-1 stack must end at 0x20000520")
