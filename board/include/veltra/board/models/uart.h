// One UART (UART1 0x40013800, UART2 0x40013C00 on APB2; UART3..5 0x40000400.. on APB1).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "veltra/board/peripheral.h"

namespace veltra::board {

class Uart : public RegisterBlock {
public:
    Uart(int number, uint32_t base);
    int number() const { return number_; }

    // ---- host side of the line ----
    struct Frame {
        uint16_t value;   // data bits of the frame
        uint64_t time_ps; // when the frame had fully left the transmitter
    };
    // Every frame the UART sent since power-on, in order.
    const std::vector<Frame>& sent() const { return sent_; }
    // Called for each frame once it has fully left the line. Survives resets.
    std::function<void(uint8_t byte, uint64_t time_ps)> on_transmit;
    // Bytes the host sends: they arrive one after the other at the line rate.
    void receive(const std::vector<uint8_t>& bytes);
    // True when every byte the host sent has been taken from the data register.
    bool rx_idle() const;

private:
    int number_;
    std::vector<Frame> sent_;
    std::vector<uint8_t> rx_queue_;
};

} // namespace veltra::board
