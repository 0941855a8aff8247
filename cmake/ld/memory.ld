/* The Veltra chip's memories as the linker sees them. The virtual board models the same sizes
   (board/include/veltra/board/memory_map.h). */
MAIN_FLASH_ORIGIN = 0x08000000;
MAIN_FLASH_SIZE   = 128K;
SRAM_ORIGIN       = 0x20000000;
SRAM_SIZE         = 16K;
/* The two boot areas of the boot-swap scheme: the boot logic starts the image at
   0x08000000 (area 0) or at 0x08010000 (area 1). */
BOOT_AREA_SIZE    = 64K;
