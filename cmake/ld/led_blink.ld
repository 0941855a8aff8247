/* LED blink demo: linked at the start of main flash. RAM follows from the image's own sizes:
   initialised data, zero-initialised data, then the 1 KiB stack block CSTACK, whose end is
   word 0 of the vector table. */
INCLUDE memory.ld

MEMORY
{
    FLASH (rx)  : ORIGIN = 0x08000000, LENGTH = 128K
    RAM   (rw)  : ORIGIN = 0x20000000, LENGTH = 16K
}
REGION_ALIAS("DATA_RAM", RAM);
REGION_ALIAS("BSS_RAM", RAM);
REGION_ALIAS("STACK_RAM", RAM);
STACK_SIZE = 0x400;

INCLUDE sections.ld
