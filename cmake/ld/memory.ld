/* The Veltra chip's memories as the linker sees them. The virtual board models the same sizes
   (board/include/veltra/board/memory_map.h). */
MAIN_FLASH_ORIGIN = 0x08000000;
MAIN_FLASH_SIZE   = 128K;
SRAM_ORIGIN       = 0x20000000;
SRAM_SIZE         = 16K;
