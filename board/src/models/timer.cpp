#include "veltra/board/models/timer.h"

namespace veltra::board {

Timer::Timer(const char* name, uint32_t base) : RegisterBlock(name, base, 0x400) {}

} // namespace veltra::board
