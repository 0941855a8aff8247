/* drivers.elf: the whole driver library at the start of main flash, for calling its functions
   one by one on the virtual board. RAM: data, bss, then a 2 KiB stack. */
INCLUDE memory.ld

MEMORY
{
    FLASH (rx)  : ORIGIN = 0x08000000, LENGTH = 128K
    RAM   (rwx) : ORIGIN = 0x20000000, LENGTH = 16K
}
REGION_ALIAS("DATA_RAM", RAM);
REGION_ALIAS("BSS_RAM", RAM);
REGION_ALIAS("STACK_RAM", RAM);
STACK_SIZE = 0x800;

INCLUDE sections.ld
