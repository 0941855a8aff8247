#include "veltra/board/models/afio.h"

namespace veltra::board {

Afio::Afio() : RegisterBlock("AFIO", 0x40010000, 0x400) {}

} // namespace veltra::board
