// What the keys typed on the board's own terminal mean. Every key goes to UART1 as the byte the
// terminal sends, but two: Ctrl-C stops the board (as SIGINT does), and Ctrl-A is the escape
// key, which sends the key after it as it is, so that a firmware can be sent the two:
// Ctrl-A Ctrl-C sends 0x03, Ctrl-A Ctrl-A sends 0x01 (as picocom and QEMU's console have it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltra::cli {

class TerminalKeys {
public:
    static constexpr uint8_t kEscape = 0x01; // Ctrl-A
    static constexpr uint8_t kStop = 0x03;   // Ctrl-C

    struct Keys {
        std::vector<uint8_t> to_uart; // in the order typed
        bool stop = false;            // Ctrl-C came (what was typed after it is dropped)
    };
    // The bytes read from the terminal; an escape key at their end applies to the next read.
    Keys typed(const uint8_t* bytes, size_t size);

private:
    bool escaped_ = false;
};

} // namespace veltra::cli
