#include "terminal_keys.h"

namespace veltra::cli {

TerminalKeys::Keys TerminalKeys::typed(const uint8_t* bytes, size_t size)
{
    Keys keys;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = bytes[i];
        if (escaped_) {
            escaped_ = false;
            keys.to_uart.push_back(b);
        } else if (b == kEscape) {
            escaped_ = true;
        } else if (b == kStop) {
            keys.stop = true;
            break;
        } else {
            keys.to_uart.push_back(b);
        }
    }
    return keys;
}

} // namespace veltra::cli
