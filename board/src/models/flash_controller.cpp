#include "veltra/board/models/flash_controller.h"

namespace veltra::board {

FlashController::FlashController() : RegisterBlock("FLASH", 0x40022000, 0x400) {}

} // namespace veltra::board

namespace veltra::board {

// Without a programming model every store into main flash is lost.
void FlashController::store_to_array(uint32_t, unsigned, uint32_t) {}

} // namespace veltra::board
