#include "veltra/board/models/exti.h"

namespace veltra::board {

Exti::Exti() : RegisterBlock("EXTI", 0x40010400, 0x400) {}

} // namespace veltra::board
