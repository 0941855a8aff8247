// Option-byte block (OBT, 0x1FFFFC00): 14 value words, each followed by a reserved word.
#pragma once

#include "veltra/board/peripheral.h"

namespace veltra::board {

class OptionBytes : public RegisterBlock {
public:
    OptionBytes();

    // Low byte of the USER5 value word, read by the boot logic at every reset.
    uint8_t user5() const { return static_cast<uint8_t>(peek(0x28)); }
};

} // namespace veltra::board
