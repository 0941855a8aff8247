#include "veltra/board/models/option_bytes.h"

#include "veltra/board/memory_map.h"

namespace veltra::board {

// A new chip comes with every option word erased.
OptionBytes::OptionBytes()
    : RegisterBlock("OBT", memory_map::kOptionBytesBase, memory_map::kOptionBytesSize)
{
    for (uint32_t offset = 0; offset < memory_map::kOptionBytesSize; offset += 4)
        poke(offset, 0xFFFFFFFF);
}

} // namespace veltra::board
