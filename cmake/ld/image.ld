/* A firmware writer's image (veltra_add_image without LINKER_SCRIPT). Main flash holds the
   code from its first address, or from the start of one boot area; SRAM is the image's
   whole:
     SRAM_ORIGIN ..                  initialised data, then zero-initialised data
     ..                              free
     .. SRAM_ORIGIN + SRAM_SIZE      the stack block CSTACK of STACK_SIZE bytes, so word 0 of
                                     the vector table is the end of SRAM
   Set on the linker's command line (veltra_add_image does):
     STACK_SIZE  bytes of the stack, a multiple of 8 (1 KiB when not set)
     IMAGE_AREA  0 or 1: the image lies in that 64 KiB boot area; not set: in all of main
                 flash
   When the data do not fit below the stack, the link fails with "region `SRAM_BELOW_STACK'
   overflowed by N bytes": N is how much RAM is missing. */
INCLUDE memory.ld

STACK_SIZE = DEFINED(STACK_SIZE) ? STACK_SIZE : 0x400;
IMAGE_FLASH_ORIGIN = DEFINED(IMAGE_AREA) ? MAIN_FLASH_ORIGIN + IMAGE_AREA * BOOT_AREA_SIZE
                                         : MAIN_FLASH_ORIGIN;
IMAGE_FLASH_SIZE = DEFINED(IMAGE_AREA) ? BOOT_AREA_SIZE : MAIN_FLASH_SIZE;

MEMORY
{
    FLASH (rx)            : ORIGIN = IMAGE_FLASH_ORIGIN, LENGTH = IMAGE_FLASH_SIZE
    SRAM_BELOW_STACK (rw) : ORIGIN = SRAM_ORIGIN, LENGTH = SRAM_SIZE - STACK_SIZE
    STACK (rw)            : ORIGIN = SRAM_ORIGIN + SRAM_SIZE - STACK_SIZE, LENGTH = STACK_SIZE
}
REGION_ALIAS("DATA_RAM", SRAM_BELOW_STACK);
REGION_ALIAS("BSS_RAM", SRAM_BELOW_STACK);
REGION_ALIAS("STACK_RAM", STACK);

INCLUDE sections.ld

ASSERT(STACK_SIZE > 0 && STACK_SIZE < SRAM_SIZE && STACK_SIZE % 8 == 0,
       "STACK_SIZE must be a multiple of 8 bytes, above 0 and below the size of SRAM")
ASSERT(CSTACK_end == SRAM_ORIGIN + SRAM_SIZE, "the stack must end at the end of SRAM")
